// Files of library items on disk (DirectoryInformationCache::getFile() and CloudItem::getFile()):
// catalogue, cloud and user-content folders, names from the service that try to step out of
// the library, chains that break or loop, and the cache's own bookkeeping (what is stored, what
// empties it, expiry).
//
// Rows are written with plain SQL, so that hostile names and broken chains can be made.

#include "library_test_rows.h"

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace folderpathcachetest
{
class FolderPathCacheTest : public ::testing::Test
{
protected:
    juce::Uuid add (const juce::Uuid& parent, const juce::String& name, bool isDirectory,
                    juce::uint64 flags = 0, const juce::Uuid& uuid = juce::Uuid())
    {
        EXPECT_TRUE (svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, flags));
        return uuid;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    juce::File folderOnDisk (const juce::Uuid& topFolder)
    {
        return library.get().getChildFile (item (topFolder).getFolderName());
    }

    DirectoryInformationCache& paths() { return db.getFolderPaths(); }

    static constexpr juce::uint64 userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

    svtest::TempFolder library, userFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, library.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        {}, {}, nullptr, true, nullptr, &notifier, LocalSampleDatabase::FolderFigures::leftOut};
    const juce::Uuid root = SpecialUuids::rootItem;
};

//==============================================================================
TEST_F (FolderPathCacheTest, FilesOfCatalogueAndUserContentFolders)
{
    ASSERT_TRUE (db.isReady());

    const auto pack = add (root, "Drums Pack", true);
    const auto kicks = add (pack, "Kicks", true);
    const auto kick = add (kicks, "Kick 01.wav", false);
    const auto top = add (pack, "top.wav", false);

    // A user-content root hangs below a catalogue folder but lies where the user's folder is.
    const auto mine = add (root, "My Samples", true);
    const auto ucRoot = add (mine, "Beats", true, userContent);
    item (ucRoot).setAttribute (DatabaseIds::localUserContentRoot, userFolder.get().getFullPathName());
    const auto ucSub = add (ucRoot, "Sub", true, userContent);
    const auto ucFile = add (ucSub, "beat.wav", false, userContent);
    const auto noRootAttribute = add (mine, "Unplaced", true, userContent);
    const auto inUnplaced = add (noRootAttribute, "lost.wav", false, userContent);

    struct Case
    {
        const char* label;
        juce::Uuid uuid;
        juce::File expected;
    };

    const Case cases[] = {
        {"file in a folder below the root", top, folderOnDisk (pack).getChildFile ("top.wav")},
        {"nested file", kick, folderOnDisk (pack).getChildFile ("Kicks/Kick 01.wav")},
        {"top folder: its name and uuid group", pack, folderOnDisk (pack)},
        {"nested folder", kicks, folderOnDisk (pack).getChildFile ("Kicks")},
        {"user-content root", ucRoot, userFolder.get()},
        {"file below a user-content root", ucFile, userFolder.get().getChildFile ("Sub/beat.wav")},
        {"user-content root without its path", noRootAttribute, {}},
        {"file below it", inUnplaced, {}},
        {"the root has no place of its own", root, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (paths().getFile (item (c.uuid)), c.expected);
        EXPECT_EQ (item (c.uuid).getFile(), c.expected);
    }

    EXPECT_TRUE (folderOnDisk (pack).getFileName().endsWith (
        "(" + pack.toDashedString().fromLastOccurrenceOf ("-", false, false) + ")"));
}

TEST_F (FolderPathCacheTest, NamesThatAreNoPlainFileNameGiveNoFile)
{
    const auto pack = add (root, "Pack", true);

    // Each hostile name as a top folder, a nested folder and a file; nothing may come out,
    // least of all a place outside the library.
    for (const juce::String name : {"..", ".", "", "a/b", "../../etc", "/abs"})
    {
        SCOPED_TRACE (name.toStdString());
        const auto topFolder = add (root, name, true);
        const auto inTop = add (topFolder, "x.wav", false);
        const auto nested = add (pack, name, true);
        const auto inNested = add (nested, "y.wav", false);
        const auto fileNamed = add (pack, name, false);

        for (const auto& uuid : {topFolder, inTop, nested, inNested, fileNamed})
            EXPECT_EQ (item (uuid).getFile(), juce::File());
    }

    // ".." in a name that is otherwise plain is just a name.
    const auto dots = add (pack, "..loops..", true);
    EXPECT_EQ (item (dots).getFile(), folderOnDisk (pack).getChildFile ("..loops.."));
    EXPECT_TRUE (item (dots).getFile().isAChildOf (library.get()));
}

TEST_F (FolderPathCacheTest, BrokenAndLoopingChainsAndOtherDatabases)
{
    const auto pack = add (root, "Pack", true);
    const auto orphanFile = add (juce::Uuid(), "orphan.wav", false);
    const auto orphanFolder = add (juce::Uuid(), "Lost", true);
    const auto inOrphan = add (orphanFolder, "in lost.wav", false);

    const juce::Uuid a, b, self;
    add (b, "A", true, 0, a);
    add (a, "B", true, 0, b);
    add (self, "Self", true, 0, self);
    const auto inLoop = add (a, "in loop.wav", false);
    const auto belowLoop = add (add (b, "Hanging", true), "deep.wav", false);

    for (const auto& uuid : {orphanFile, orphanFolder, inOrphan, a, b, self, inLoop, belowLoop})
    {
        EXPECT_EQ (item (uuid).getFile(), juce::File());
        EXPECT_TRUE (paths().getFolderPathParts (item (uuid), true).empty());
    }

    // A folder off the tree is answered every time, never stored.
    const auto stored = paths().getCache().getNumEntries();
    EXPECT_EQ (paths().getFolderPath (item (inOrphan), true), "/in lost.wav");
    EXPECT_EQ (paths().getCache().getNumEntries(), stored);

    EXPECT_EQ (CloudItem().getFile(), juce::File());

    // Items of another database (a collection, a request database) have no place in the library.
    CloudItemNotifier otherNotifier;
    LocalSampleDatabase other{juce::File(), juce::File(), nullptr, false, nullptr, &otherNotifier};
    ASSERT_TRUE (svtest::insertLibraryRow (other.getDb(), pack, root, "Pack", true));
    EXPECT_EQ (CloudItem::forUuid (other, pack).getFile(), juce::File());
    EXPECT_EQ (CloudItem::forUuid (other, pack).getFolderPath(), "/ROOT/Pack");
}

TEST_F (FolderPathCacheTest, PathPartsFromTheRootDown)
{
    const auto pack = add (root, "Pack", true);
    const auto kicks = add (pack, "Kicks", true);
    const auto kick = add (kicks, "kick.wav", false);

    using Uuids = std::vector<juce::Uuid>;
    EXPECT_EQ (paths().getFolderPathParts (item (kicks), false), (Uuids{root, pack}));
    EXPECT_EQ (paths().getFolderPathParts (item (kicks), true), (Uuids{root, pack, kicks}));
    EXPECT_EQ (paths().getFolderPathParts (item (kick), false), (Uuids{root, pack, kicks}));
    EXPECT_EQ (paths().getFolderPathParts (item (kick), true), (Uuids{root, pack, kicks, kick}));
    EXPECT_EQ (paths().getFolderPath (item (kick), true), "/ROOT/Pack/Kicks/kick.wav");
    EXPECT_EQ (paths().getFolderPath (item (kick), false), "/ROOT/Pack/Kicks");
}

TEST_F (FolderPathCacheTest, FollowsTheLibraryLocation)
{
    const auto pack = add (root, "Pack", true);
    const auto kick = add (pack, "kick.wav", false);
    ASSERT_EQ (item (kick).getFile(), folderOnDisk (pack).getChildFile ("kick.wav"));
    ASSERT_GT (paths().getCache().getNumEntries(), 0);

    // The same text keeps what is known; another one forgets it and answers from there.
    const auto clears = paths().getNumClears();
    zel::getAppOptions()->setValue (SettingsKeys::libraryLocation, library.get().getFullPathName());
    EXPECT_EQ (paths().getNumClears(), clears);
    EXPECT_GT (paths().getCache().getNumEntries(), 0);

    svtest::TempFolder moved;
    {
        const svtest::ScopedAppOption newLocation (SettingsKeys::libraryLocation,
                                                   moved.get().getFullPathName());
        // The options announce a change once it has been saved, on the message thread.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paths().getNumClears() == clears + 1; }));
        EXPECT_EQ (item (kick).getFile(),
                   moved.get().getChildFile (item (pack).getFolderName()).getChildFile ("kick.wav"));

        const svtest::ScopedAppOption relative (SettingsKeys::libraryLocation, "relative/place");
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return item (kick).getFile() == juce::File(); }));
    }

    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return item (kick).getFile() == folderOnDisk (pack).getChildFile ("kick.wav"); }));
}

TEST_F (FolderPathCacheTest, WhatIsStoredAndWhatEmptiesIt)
{
    const auto pack = add (root, "Pack", true);
    const auto kicks = add (pack, "Kicks", true);
    const auto kick = add (kicks, "kick.wav", false);
    auto& cache = paths().getCache();
    cache.clear();

    // Only folders, each on a chain that reaches the root.
    item (kick).getFile();
    EXPECT_EQ (cache.getNumEntries(), 3);
    EXPECT_FALSE (cache.lookup (root).isEmpty());
    EXPECT_FALSE (cache.lookup (kicks).isEmpty());
    EXPECT_TRUE (cache.lookup (kick).isEmpty());

    // The second question is one hit, without building anything.
    const auto hits = cache.getHits();
    item (kick).getFile();
    EXPECT_EQ (cache.getHits(), hits + 1);

    // A folder's own change leaves the map; a change of some folder's children empties it.
    notifier.itemChanged (pack, 1);
    notifier.handlePendingChanges();
    EXPECT_EQ (cache.getNumEntries(), 3);

    const auto fullClears = cache.getFullClears();
    notifier.itemChanged (pack, 2);
    notifier.handlePendingChanges();
    EXPECT_EQ (cache.getNumEntries(), 0);
    EXPECT_EQ (cache.getFullClears(), fullClears + 1);

    // invalidate() forgets a folder and everything below it.
    item (kick).getFile();
    paths().invalidate (item (pack));
    EXPECT_EQ (cache.getNumEntries(), 1);
    EXPECT_FALSE (cache.lookup (root).isEmpty());

    // Stored entries go on the tenth tick after they were stored, used or not.
    item (kick).getFile();
    ASSERT_EQ (cache.getNumEntries(), 3);

    for (int tick = 1; tick <= 9; ++tick)
    {
        cache.timerCallback();
        item (kick).getFile();
    }

    EXPECT_EQ (cache.getNumEntries(), 3);
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 0);
    EXPECT_EQ (cache.getHits(), 0) << "the counters start again after each tick";
    EXPECT_TRUE (cache.lookup (kicks).isEmpty());
}
} // namespace folderpathcachetest
