// New user-content and cloud-storage items, and the items' state on the web service: what each
// creation writes, which creations are refused, and what reaches the sync queue in which order.

#include "library_test_rows.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_server_queue_interface.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace cloudstoragetest
{
// The CloudItemFlags names are bit numbers, not masks, so they go through this before being
// combined or stored in a row. testFlagBit takes the bare number.
constexpr juce::uint64 flag (int bit)
{
    return CloudItemFlags::mask (bit);
}

/** Stands in for the sync queue: records what the items hand it. */
struct RecordingQueue : public ServerQueueInterface
{
    // Each call adds one entry to both lists, so created[i] and createdTags[i] belong to the same
    // call until one list is cleared alone. The item is left as it was: a synced bit seen after
    // queueing was not set here.
    void queueItemCreation (const CloudItem& item, const std::vector<juce::Uuid>& tags) override
    {
        created.push_back (item.getUuid());
        createdTags.push_back (tags);
    }

    void queueItemRemoval (LocalSampleDatabase* database, const juce::Uuid& item) override
    {
        removed.push_back (item);
        removedFrom = database;
    }

    std::vector<juce::Uuid> created, removed;
    std::vector<std::vector<juce::Uuid>> createdTags;
    LocalSampleDatabase* removedFrom = nullptr;
};

/** The main library with a library location on disk, and a usage-event log to read back. */
class CloudStorageItemsTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a library
    // that is not ready.
    void SetUp() override { ASSERT_TRUE (db.isReady()); }

    // Puts the row in without CloudItem's create functions, so a test can begin with any mix of
    // flags, even with a parent that has no row yet. A default-constructed juce::Uuid is a fresh
    // random one, not null, so each call makes a distinct item.
    juce::Uuid addRow (const juce::Uuid& parent, const juce::String& name, bool isDirectory,
                       juce::uint64 flags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, flags);
        return uuid;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    /** A file on disk outside the library, with some content. */
    juce::File diskFile (const juce::String& name)
    {
        const auto file = outside.get().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("audio"));
        return file;
    }

    /** Writes out the usage-event log and counts its lines that contain the text. */
    int countLogLines (const juce::String& containing)
    {
        // Destroying the manager is what ends the log, and the fixture makes no new one. Call this
        // after the last action whose events matter.
        analytics.reset();
        int count = 0;

        for (auto& line : svtest::readLines (logFolder / "app.log"))
            if (line.contains (containing))
                ++count;

        return count;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The folders come before the option and the log manager that use their paths, and
    // the notifier before the database that is given its address.
    svtest::TempFolder libraryFolder, outside, logFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    RecordingQueue queue;
};

//==============================================================================
TEST_F (CloudStorageItemsTest, EachCreationWritesItsFlagsNameAndDonorFile)
{
    const auto parentUuid =
        addRow (SpecialUuids::rootItem, "Storage", true, flag (CloudItemFlags::CLOUD_STORAGE));
    const auto parent = item (parentUuid);
    const auto sourceFile = diskFile ("kick.wav");
    const auto folderOnDisk = outside / "Loops";
    ASSERT_TRUE (folderOnDisk.createDirectory());

    // A downloaded, hashed source whose file lies where its donor attribute says.
    const auto source =
        item (addRow (SpecialUuids::rootItem, "Kick.wav", false, flag (CloudItemFlags::SYNCED)));
    source.setAttribute (DatabaseIds::fingerprint, "0123456789abcdef");
    source.setAttribute (DatabaseIds::donorFile, sourceFile.getFullPathName());

    const auto state1 = flag (CloudItemFlags::LOCAL_FILE_STATE_0);
    const auto storage = flag (CloudItemFlags::CLOUD_STORAGE);
    const auto userContent = flag (CloudItemFlags::USER_CONTENT);
    const auto waitsForHash = flag (CloudItemFlags::UPLOAD_WHEN_HASHED);
    const auto hashRequest = flag (CloudItemFlags::ANALYSE_HASH);

    // The creation is a function so that it runs in the loop under its own trace, not while the
    // table is built. An empty donorFile means the attribute must read back empty.
    struct Case
    {
        const char* what;
        std::function<CloudItem()> create;
        juce::uint64 flags;
        const char* name;
        bool isDirectory;
        juce::String donorFile;
    };

    // Files from disk ask for a hash and folders do not, though a cloud-storage folder still
    // carries the waiting bit. An empty name argument takes the name on disk. Neither copy of the
    // hashed source asks for a hash, and of the two only the cloud-storage copy takes over the
    // donor path.
    const std::vector<Case> cases{
        {"user-content file from disk",
         [&] { return CloudItem::createUserContentItemFromFile (db, sourceFile, parent, {}); },
         userContent | state1 | hashRequest,
         "kick.wav",
         false,
         {}},
        {"user-content folder from disk",
         [&] { return CloudItem::createUserContentItemFromFile (db, folderOnDisk, parent, {}); },
         userContent,
         "Loops",
         true,
         {}},
        {"cloud-storage file from disk",
         [&] { return CloudItem::createCloudStorageItemFromFile (db, sourceFile, parent, {}); },
         storage | waitsForHash | hashRequest | state1, "kick.wav", false, sourceFile.getFullPathName()},
        {"cloud-storage file from disk, named",
         [&] { return CloudItem::createCloudStorageItemFromFile (db, sourceFile, parent, "Boom.wav"); },
         storage | waitsForHash | hashRequest | state1, "Boom.wav", false, sourceFile.getFullPathName()},
        {"cloud-storage folder from disk",
         [&] { return CloudItem::createCloudStorageItemFromFile (db, folderOnDisk, parent, {}); },
         storage | waitsForHash,
         "Loops",
         true,
         {}},
        {"cloud-storage copy: stands for the source's file",
         [&] { return CloudItem::createCloudStorageCopy (db, source, parent, "Copy.wav"); }, storage | state1,
         "Copy.wav", false, sourceFile.getFullPathName()},
        {"user-content copy",
         [&] { return CloudItem::createUserContentCopy (db, source, parent, "Copy.wav"); },
         userContent | state1,
         "Copy.wav",
         false,
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto created = c.create();
        ASSERT_TRUE (created.isValid());

        // Read back from the rows, not from the handle that wrote them.
        const auto stored = item (created.getUuid());
        // The whole value is compared, so a surplus bit fails as surely as a missing one.
        EXPECT_EQ (stored.getSyncFlag(), c.flags) << describeSyncFlags (stored.getSyncFlag());
        EXPECT_EQ (stored.getName(), c.name);
        EXPECT_EQ (stored.isDirectory(), c.isDirectory);
        EXPECT_EQ (stored.getParentUuid(), parentUuid);
        EXPECT_EQ (stored.getAttribute (DatabaseIds::donorFile), c.donorFile);
    }
}

TEST_F (CloudStorageItemsTest, CopiesAreRefusedWhileTheSourceIsUnfinishedOrWouldHoldItself)
{
    const auto folder =
        item (addRow (SpecialUuids::rootItem, "Storage", true, flag (CloudItemFlags::SYNCED)));
    // Gives the file sources a fingerprint, so that a refusal comes from the flag under test and
    // not from a missing hash.
    const auto hashed = [&] (juce::uint64 flags)
    {
        const auto source = item (addRow (folder.getUuid(), "Kick.wav", false, flags));
        source.setAttribute (DatabaseIds::fingerprint, "0123456789abcdef");
        return source;
    };

    struct Case
    {
        const char* what;
        CloudItem source, parent;
    };

    const std::vector<Case> cases{
        {"key analysis still to do",
         hashed (flag (CloudItemFlags::SYNCED) | flag (CloudItemFlags::ANALYSE_PITCH)), folder},
        {"a folder into itself", folder, folder},
        {"a purchasable catalogue file",
         hashed (flag (CloudItemFlags::SYNCED) | flag (CloudItemFlags::PURCHASABLE)), folder},
        {"the null item", CloudItem(), folder},
    };

    // Counted after the table is built, because hashed() inserts a row for each file case. A count
    // taken earlier would differ at the end even with every copy refused.
    const auto itemsBefore = db.getItemCount();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (CloudItem::createUserContentCopy (db, c.source, c.parent, "Copy").isNull());
        EXPECT_TRUE (CloudItem::createCloudStorageCopy (db, c.source, c.parent, "Copy").isNull());
    }

    EXPECT_EQ (db.getItemCount(), itemsBefore);
}

//==============================================================================
TEST_F (CloudStorageItemsTest, UnsyncedCloudFoldersAreCreatedFromTheTopDown)
{
    const auto storage = flag (CloudItemFlags::CLOUD_STORAGE);
    const auto top =
        addRow (SpecialUuids::rootItem, "Storage", true, storage | flag (CloudItemFlags::SYNCED));
    // Neither folder has the synced bit, but top does. The walk from the file passes inner and
    // outer and stops at top, which is why top is not in the queue below.
    const auto outer = addRow (top, "Outer", true, storage);
    const auto inner = addRow (outer, "Inner", true, storage);
    const auto file = item (addRow (inner, "Kick.wav", false, storage));
    const juce::Uuid tag;
    ASSERT_TRUE (file.assignTag (tag));

    file.addToServer (queue);

    EXPECT_EQ (queue.created, (std::vector<juce::Uuid>{outer, inner, file.getUuid()}));
    EXPECT_EQ (queue.createdTags.back(), (std::vector<juce::Uuid>{tag}));

    for (const auto& uuid : {outer, inner, file.getUuid()})
        EXPECT_TRUE (item (uuid).isSynced()) << "marked when queued, not when the service confirms";

    // Once on the service nothing is queued again.
    file.addToServer (queue);
    // The first call marked outer, the parent of inner, as synced, so this adds nothing and the
    // count stays at three.
    item (inner).addParentToServer (queue);
    EXPECT_EQ (queue.created.size(), 3u);

    // The file finds inner unsynced and inner finds outer unsynced, which makes two lines. The
    // parent of outer is top, already synced, so it adds none, and neither does the second round
    // of calls.
    EXPECT_EQ (countLogLines ("Tried to add item to server before parent item was added to server."), 2)
        << "once for each item whose parent was not on the service";
}

TEST_F (CloudStorageItemsTest, WalkUpToTheServiceEndsAtAParentOutsideTheStorageOrALoop)
{
    const auto storage = flag (CloudItemFlags::CLOUD_STORAGE);

    // A user-content folder is never created on the service for a file below it.
    const auto local = addRow (SpecialUuids::rootItem, "Mine", true, flag (CloudItemFlags::USER_CONTENT));
    // The parent is as unsynced as the folders of the previous test; what keeps it out of the
    // queue is that it is not cloud storage. The file itself is still queued.
    const auto below = item (addRow (local, "Kick.wav", false, storage));
    below.addToServer (queue);
    EXPECT_EQ (queue.created, (std::vector<juce::Uuid>{below.getUuid()}));

    // Two folders naming each other as parent: each is created once and the walk ends.
    const juce::Uuid first, second;
    svtest::insertLibraryRow (db.getDb(), first, second, "First", true, storage);
    svtest::insertLibraryRow (db.getDb(), second, first, "Second", true, storage);
    const auto looped = item (addRow (first, "Snare.wav", false, storage));
    // Drops the entry of the first half. createdTags keeps its own, so the two lists no longer
    // line up, which is harmless while this test reads no tags.
    queue.created.clear();
    looped.addToServer (queue);
    // From Snare.wav the walk meets first, then second, whose parent is first again. It ends
    // there, and the queue is filled from the far end: second, first, then the file.
    EXPECT_EQ (queue.created, (std::vector<juce::Uuid>{second, first, looped.getUuid()}));
}

TEST_F (CloudStorageItemsTest, ServerStateFollowsTheSyncedBitAndTheHash)
{
    const auto storage = flag (CloudItemFlags::CLOUD_STORAGE);
    const auto top =
        addRow (SpecialUuids::rootItem, "Storage", true, storage | flag (CloudItemFlags::SYNCED));

    // Removal: only what is on the service is taken off it.
    const auto local = item (addRow (top, "Local.wav", false, storage));
    local.removeFromServer (queue);
    EXPECT_TRUE (queue.removed.empty());

    const auto synced = item (addRow (top, "Synced.wav", false, storage | flag (CloudItemFlags::SYNCED)));
    synced.removeFromServer (queue);
    EXPECT_EQ (queue.removed, (std::vector<juce::Uuid>{synced.getUuid()}));
    EXPECT_EQ (queue.removedFrom, &db);
    // The bit is gone from the row as soon as the removal is queued, as this queue never confirms
    // anything.
    EXPECT_FALSE (item (synced.getUuid()).isSynced());

    // Upload once hashed: nothing before the hash exists.
    const auto waiting =
        item (addRow (top, "Waiting.wav", false, storage | flag (CloudItemFlags::UPLOAD_WHEN_HASHED)));
    // Without a fingerprint the call must leave the waiting bit set, or the later call would have
    // nothing to tell it that an upload is due.
    waiting.addToServerWhenHashed (queue);
    EXPECT_TRUE (queue.created.empty());
    EXPECT_TRUE (item (waiting.getUuid()).testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED));

    waiting.setAttribute (DatabaseIds::fingerprint, "0123456789abcdef");
    waiting.addToServerWhenHashed (queue);
    EXPECT_EQ (queue.created, (std::vector<juce::Uuid>{waiting.getUuid()}));
    const auto stored = item (waiting.getUuid());
    EXPECT_FALSE (stored.testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED));
    EXPECT_TRUE (stored.isSynced());
}

TEST_F (CloudStorageItemsTest, ItemsAreLocalOnlyUntilAQueueIsAttached)
{
    const auto file = item (addRow (SpecialUuids::rootItem, "Kick.wav", false, 0));
    EXPECT_TRUE (CloudItem().isLocalOnly());
    EXPECT_TRUE (file.isLocalOnly());

    // The handle was made before the queue was attached, yet its answer changes, so the state must
    // not be fixed when a handle is created.
    db.setServerQueue (&queue);
    EXPECT_FALSE (file.isLocalOnly());
    // The queue is declared after the database and is destroyed first. Detaching it here keeps the
    // database from holding a dangling pointer while it shuts down.
    db.setServerQueue (nullptr);
    EXPECT_TRUE (file.isLocalOnly());
}

//==============================================================================
TEST_F (CloudStorageItemsTest, SessionDocumentsAndAudioFilesGoByTheStoredName)
{
    struct Case
    {
        const char* name;
        bool session, audio;
    };

    // The session ending is matched with its case, the audio ending without. The bare name "flac"
    // counts as audio, so no dot is needed, while "kick.wav.txt" fails because the audio ending is
    // not at the end.
    const Case cases[]{
        {"groove.svsession", true, false},
        {"groove.SVSESSION", false, false},
        {"kick.WAV", false, true},
        {"kick.wav.txt", false, false},
        {"flac", false, true},
        {"archive.zip", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No file is written for the row, so the answers have to come from the name alone.
        const auto file = item (addRow (SpecialUuids::rootItem, c.name, false, 0));
        EXPECT_EQ (file.isSessionDocument(), c.session);
        EXPECT_EQ (file.isAudioFile (false), c.audio);
    }

    EXPECT_FALSE (CloudItem().isAudioFile (false));
    EXPECT_FALSE (CloudItem().isSessionDocument());
}

TEST_F (CloudStorageItemsTest, SetNameAndParentTakesTheFileNameOfThePath)
{
    const auto from = addRow (SpecialUuids::rootItem, "From", true, 0);
    const auto to = addRow (SpecialUuids::rootItem, "To", true, 0);
    const auto file = item (addRow (from, "kick.wav", false, 0));

    // The last part of the path becomes the name, and the parent comes from the second argument.
    // The "To" in the path merely shares the row's name; no such folder is made on disk here.
    file.setNameAndParent ((outside / "To").getChildFile ("Kick 2.wav").getFullPathName(), to);

    // Every handle shows the row as it now is.
    EXPECT_EQ (file.getName(), "Kick 2.wav");
    EXPECT_EQ (file.getParentUuid(), to);
    // A fresh handle shows that the change reached the row and not just the handle that made it.
    EXPECT_EQ (item (file.getUuid()).getName(), "Kick 2.wav");
    EXPECT_EQ (item (file.getUuid()).getParentUuid(), to);
}
} // namespace cloudstoragetest
