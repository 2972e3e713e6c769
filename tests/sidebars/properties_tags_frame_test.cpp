// The tags panel inside the properties sidebar's frame: the selection's tags show as chips in the
// rows of their categories, a tag added by Return reaches every selected item, "Manage Tags"
// switches the frame to its tag page, and a row that grows moves the panels below it.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>

#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <browser/sv_tag_shortcut_map.h>
#include <sidebars/properties/sv_tags_panel.h>

#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace propertiestagsframetest
{
// These two tags hang directly below the tag tree root and so serve as the categories. The tests
// expect Instruments in row 0 of the panel and Genres in row 1.
const juce::Uuid instruments ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid genres ("cb9aa318-458b-41b7-a733-0688a46bf347");

// Stands in for a list of items: a test stores the selection in `selected`, and the frame gets it
// back through getSelectedItems().
class ChosenItems : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // Ignores the integer argument and hands out a copy of the whole list.
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

/** The sidebar over a temporary library of two files, with a catalogue of a few tags. */
class PropertiesTagsFrameTest : public ::testing::Test
{
protected:
    // Fills the catalogue and both service structs before the sidebar is built from them, so the
    // pointers set here are in place when its constructor runs. The wait at the end means that
    // each test starts with a frame that is already showing.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);

        auto& tags = *catalogue.get();
        tags.addTag (svtagtest::makeTag (instruments, SpecialUuids::tagTreeRoot, "Instruments",
                                         juce::Colour (0xffffb4a1)), false);
        tags.addTag (svtagtest::makeTag (genres, SpecialUuids::tagTreeRoot, "Genres", juce::Colour (0xfff883ff)),
                     false);

        // Each child takes its colour from its parent's catalogue entry, so both categories have
        // to be added before this loop.
        for (auto [uuid, parent, name] : {std::tuple{kick, instruments, "Kick"}, std::tuple{snare, instruments, "Snare"},
                                          std::tuple{house, genres, "House"}})
            tags.addTag (svtagtest::makeTag (uuid, parent, name, tags.getTag (parent).colour), false);

        tags.enableSortOrders();

        appServices.options = zel::getAppOptions();
        appServices.selectionManager = &selectionManager;
        appServices.database = &db;
        services.localDatabase = &db;
        services.itemNotifier = &notifier;
        services.itemOperations = &operations;
        services.tagShortcuts = &shortcuts;
        services.tagManager = &tags;
        services.tagLookAndFeel = &lookAndFeel;
        services.messageManager = &bus;

        // Both files go directly below the root item with the USER_CONTENT bit set, and `files`
        // keeps their order: index 0 is a.wav and index 1 is b.wav.
        for (auto* name : {"a.wav", "b.wav"})
        {
            const juce::Uuid uuid;
            ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, false,
                                                   CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)));
            files.push_back (CloudItem::forUuid (db, uuid));
        }

        browser.setBounds (20, 20, 340, 700);
        sidebar = std::make_unique<PropertiesSidebar> (appServices, services, browser);
        sidebar->setBounds (0, 0, 340, 700);
        browser.addAndMakeVisible (*sidebar);
        // The browser has no parent, and JUCE counts a component as showing only if it or its
        // topmost parent has a window. Without this call the sidebar inside it could not be
        // showing.
        browser.addToDesktop (0);
        browser.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return frame().isShowingForLoading(); }));
    }

    // The order matters: the background work that uses the database and browser gets time to
    // finish, then the sidebar goes while its services still exist, then the window. The undo
    // thread lets go of the database last, before the `db` member is destroyed.
    void TearDown() override
    {
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        sidebar.reset();
        browser.removeFromDesktop();
        undoThread->setDatabase (nullptr);
    }

    PropertiesSidebar::SidebarInner& frame() { return sidebar->getInner(); }

    // The frame returns its tags section as a more general type, hence the cast. EXPECT is used
    // because the ASSERT macros of gtest cannot appear in a function that returns a value.
    PropertiesSidebarTags& panel()
    {
        auto* tags = dynamic_cast<PropertiesSidebarTags*> (&frame().getTagsSection());
        EXPECT_NE (tags, nullptr);
        return *tags;
    }

    // Stores the items first, because the frame is handed only the provider and has to ask it for
    // the selection.
    void select (std::vector<CloudItem> items)
    {
        provider.selected = std::move (items);
        frame().selectionChanged (&provider);
    }

    // Looks the item up again by uuid, so that the answer comes from the database and not from an
    // item object the test already holds.
    bool hasTag (const CloudItem& item, const juce::Uuid& tag)
    {
        const auto tags = CloudItem::forUuid (db, item.getUuid()).getTagUuids();
        return std::find (tags.begin(), tags.end(), tag) != tags.end();
    }

    // Gives one string per chip, the tag name and its state number. With two files selected, a tag
    // on both reads "Kick 1" and a tag on one of them reads "House 2".
    juce::StringArray chipsOfRow (int row)
    {
        juce::StringArray names;

        for (auto* chip : panel().getRow (row).getSelector().getChips())
            names.add (chip->getTagName() + " " + juce::String (chip->getState()));

        return names;
    }

    // Members are built in this order and destroyed in reverse, so each must follow what it is
    // built from: the database needs the folder and notifier, `operations` the database, browser
    // and undo manager, and `provider` the operations.
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtagtest::HandMadeCatalogue catalogue;
    SimpleMessageManager bus;
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
    SelectionManager selectionManager;
    juce::Component browser;
    juce::UndoManager undoManager;
    SvItemsBackgroundOperationManager operations{db, browser, undoManager};
    ChosenItems provider{&operations};
    TagShortcutMap shortcuts;
    AppServices appServices;
    SystemContext services;
    std::unique_ptr<PropertiesSidebar> sidebar;
    std::vector<CloudItem> files;
    // A default-constructed juce::Uuid is a new random id, not a null one, so the three tags
    // differ from each other and from run to run.
    const juce::Uuid kick, snare, house;
};
} // namespace propertiestagsframetest

using namespace propertiestagsframetest;

TEST_F (PropertiesTagsFrameTest, SelectionTagsShowAndReturnAppliesATagToEveryItem)
{
    files[0].assignTag (kick);
    files[1].assignTag (kick);
    files[0].assignTag (house);
    select (files);

    // The chips appear only after messages have been handled, so the test waits for one chip in
    // each row before it compares names and states.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return chipsOfRow (0).size() == 1 && chipsOfRow (1).size() == 1; }));
    EXPECT_EQ (chipsOfRow (0), juce::StringArray ({"Kick 1"}));
    EXPECT_EQ (chipsOfRow (1), juce::StringArray ({"House 2"})) << "only one of the two items has it";

    auto& selector = panel().getRow (0).getSelector();
    selector.showEditor();
    // The text is lower case while the tag is named "Snare", so the match must not depend on case.
    // The `false` keeps the editor from announcing the change, and the next line calls the Return
    // handler directly.
    selector.getEditor()->setText ("snare", false);
    selector.textEditorReturnKeyPressed (*selector.getEditor());

    // The tag is applied in the background, so the wait ends only when no operation is running and
    // both files have the tag in the database.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return !operations.isRunning() && hasTag (files[0], snare) && hasTag (files[1], snare);
        }));
}

TEST_F (PropertiesTagsFrameTest, ManageTagsShowsTheTagPageAndAGrowingRowMovesThePanelsBelow)
{
    sidebar->resized();
    auto& section = panel();
    // Panel 2 is the one right below the tags section, with a gap of 8 pixels that has to survive
    // the row's growth.
    auto* attributes = frame().getColumnPanels()[2];
    EXPECT_EQ (section.getY(), 132);
    EXPECT_EQ (attributes->getY(), section.getBottom() + 8);
    const auto emptyHeight = section.getHeight();

    // Many tags on the selection give the instrument row more chip lines.
    for (int i = 0; i < 12; ++i)
    {
        const juce::Uuid tag;
        // All twelve tags share the Instruments parent, so their chips land in one row and have to
        // wrap onto further lines.
        catalogue.get()->addTag (svtagtest::makeTag (tag, instruments, "Instrument " + juce::String (i)), false);
        files[0].assignTag (tag);
    }

    select ({files[0]});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return section.getHeight() > emptyHeight; }));
    // The panels below may move later than the section grows, so their position gets a wait of its
    // own.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return attributes->getY() == section.getBottom() + 8; }));
    // The frame ends 10 pixels below panel 3, so its own height has to follow the taller row too.
    EXPECT_EQ (frame().getHeight(), frame().getColumnPanels()[3]->getBottom() + 10);

    // triggerClick() posts the click as a message instead of running it at once, hence the wait
    // for the page.
    section.getManageButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sidebar->isManagingTags(); }));
    EXPECT_TRUE (frame().getManageTagsPage().isVisible());
    EXPECT_FALSE (section.isVisible());
}
