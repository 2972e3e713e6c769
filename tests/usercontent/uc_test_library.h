#pragma once

// A small in-memory library with user-content rows written directly, and a capture of the
// usage-event log, for the user-content tests.

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <foundation/z_crash_submitter.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>

#include <memory>

namespace uctest
{
constexpr juce::uint64 userContentFlag = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
constexpr juce::uint64 analyseHashFlag = CloudItemFlags::mask (CloudItemFlags::ANALYSE_HASH);

/** The main library, in memory, holding exactly the rows a test adds. */
class TestLibrary
{
public:
    TestLibrary() : database (juce::File(), juce::File(), nullptr, true, nullptr, &notifier) {}

    /** Adds a row below the parent and answers its uuid. */
    juce::Uuid addRow (const juce::Uuid& parent, const juce::String& name, bool isDirectory,
                       juce::uint64 flags = userContentFlag)
    {
        const auto uuid = juce::Uuid();
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isDirectory, flags);
        return uuid;
    }

    juce::Uuid addFolder (const juce::Uuid& parent, const juce::String& name,
                          juce::uint64 flags = userContentFlag)
    {
        return addRow (parent, name, true, flags);
    }

    juce::Uuid addFile (const juce::Uuid& parent, const juce::String& name,
                        juce::uint64 flags = userContentFlag)
    {
        return addRow (parent, name, false, flags);
    }

    /** A user-content root for a folder on disk: a child of the top item with its path recorded
        as the indexer records it.
    */
    juce::Uuid addRoot (const juce::File& folder)
    {
        const auto uuid = addFolder (SpecialUuids::rootItem, folder.getFileName());
        const auto rowId = CloudItem::forUuid (database, uuid).getRowId();
        EXPECT_TRUE (
            database.setAttributeValue (rowId, DatabaseIds::localUserContentRoot, folder.getFullPathName()));
        return uuid;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }

    CloudItemNotifier notifier;
    LocalSampleDatabase database;
};

/** Collects what is written to the usage-event log while it lives. */
class UsageLogCapture
{
public:
    UsageLogCapture() : manager (std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault")) {}

    /** Ends the capture (writing everything queued) and answers the lines that contain the text. */
    juce::StringArray finishAndFind (const juce::String& text)
    {
        manager.reset();
        juce::StringArray found;

        for (const auto& line : svtest::readLines (folder / "app.log"))
            if (line.contains (text))
                found.add (line);

        return found;
    }

    /** The message field of a line, which comes last. */
    static juce::String messageOf (const juce::String& line)
    {
        return line.fromFirstOccurrenceOf (";; message=", false, false);
    }

private:
    svtest::TempFolder folder;
    std::unique_ptr<SvAnalyticsManager> manager;
};

/** The stand-in web service's system tags, loaded into an offline catalogue. */
class StandInSystemTags
{
public:
    StandInSystemTags() : manager (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {})
    {
        const auto document =
            juce::parseXML (svtest::getRepositoryAssetsFolder().getChildFile ("devserver/system_tags.xml"));

        if (document != nullptr)
            for (const auto& tag : svsdk::TagManager::readTagDocument (*document))
                manager.addTag (tag, false);
    }

    svsdk::TagManager& get() noexcept { return manager; }

    juce::Uuid uuidOf (const juce::String& name) const
    {
        const auto tag = manager.findTagByName (name);
        EXPECT_TRUE (manager.containsTag (tag)) << "no system tag " << name;
        return tag;
    }

    /** The tags' names, sorted, for readable comparisons. */
    juce::StringArray namesOf (const std::set<juce::Uuid>& tags) const
    {
        juce::StringArray names;

        for (const auto& tag : tags)
            names.add (manager.containsTag (tag) ? manager.getTag (tag).name : tag.toDashedString());

        names.sort (false);
        return names;
    }

private:
    svtagtest::RefusingTagService service;
    svsdk::TagManager manager;
};
} // namespace uctest
