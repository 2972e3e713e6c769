#pragma once

// What the tests of the library maintenance pages (duplicate report, library check) share: a
// library file with a message bus and a tag catalogue, rows written with plain SQL, and a look
// at which report rows a snapshot of a page shows.

#include <database/library_test_rows.h>
#include <ui/image_checks.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_tag_manager_api_interface.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace svmaintenancetest
{

/** A tag service that refuses the download, so the catalogue holds only the tags added here. */
struct RefusingTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

class MaintenanceFixture : public ::testing::Test
{
protected:
    MaintenanceFixture()
    {
        services.database = &library;
        services.tagManager = &tags;
        services.messageBus = &bus;
    }

    /** Adds a catalogue tag under the top of the tree. */
    void addCatalogueTag (const juce::Uuid& uuid, const juce::String& name)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.name = name;
        tags.addTag (tag, false);
    }

    /** Adds a library row; returns its uuid. */
    juce::Uuid addItem (const juce::String& name, const juce::Uuid& parent, bool isDirectory = false,
                        juce::uint64 flags = 0, const juce::Uuid& uuid = {})
    {
        svtest::insertLibraryRow (library.getDb(), uuid, parent, name, isDirectory, flags);
        return uuid;
    }

    /** Sets one attribute of an item. */
    void setAttribute (const juce::Uuid& item, const juce::Identifier& name, const juce::var& value)
    {
        const auto rowId = CloudItem::forUuid (library, item).getRowId();
        ASSERT_TRUE (library.setAttributeValue (rowId, name, value));
    }

    /** Runs fixed SQL of the test on the calling thread's connection. */
    void execute (const juce::String& sql)
    {
        auto* statement = library.getDb().prepare (sql);
        StatementResetter resetter (statement);

        while (statement->step() && !statement->done)
        {
        }

        ASSERT_FALSE (statement->failed) << sql << ": " << statement->errorText;
    }

    svtest::TempFolder folder;
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{
        folder / "local.db", folder / "child_info_cache.db", nullptr, false, &bus, &notifier};
    RefusingTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    AppServices services;
};

/** A right-button click in the middle of the component, as its list passes it on to the page. */
inline juce::MouseEvent rightClickOn (juce::Component& component)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (mouse, centre, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, centre, now, 1,
                             false);
}

/**
    Which list rows of a page's snapshot hold drawn text: for each row from the top of the list
    (rows of rowHeight pixels, the list starting at listTop), whether pixels in the dialog's text
    colour appear in it. Rows below the snapshot are left out.
*/
inline std::vector<bool> findInkedRows (const juce::Image& snapshot, int listTop, int rowHeight, int numRows)
{
    std::vector<bool> inked;

    for (int row = 0; row < numRows; ++row)
    {
        const auto top = listTop + row * rowHeight;

        if (top + rowHeight > snapshot.getHeight())
            break;

        const auto band = snapshot.getClippedImage ({0, top, snapshot.getWidth(), rowHeight});
        inked.push_back (imagecheck::countPixels (
                             band, [] (juce::Colour c)
                             { return imagecheck::coloursAreClose (c, SvColours::dialogTextBody, 40); }) > 0);
    }

    return inked;
}

} // namespace svmaintenancetest
