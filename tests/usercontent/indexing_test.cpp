// The folder scanner: new roots, folders and files recorded from real temporary trees, files
// committed in batches, names compared exactly, ignored, hidden and linked entries, pipes and
// sockets, the one-pass folder listing and what new file items hold, abandoned scans, folders
// recorded elsewhere, the library's own folder and roots whose drive is gone.

#include <common/sv_scoped_app_option.h>
#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_regular_file.h>
#include <foundation/z_file_logger.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_uc_folder_listing.h>
#include <usercontent/sv_uc_indexing.h>
#include <usercontent/sv_user_content_taggers.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Scans temporary folder trees with UcIndexing and reads the outcome from the database items, the
// removal queue, the counters, the log and the notifications. The fixture's addRoot and rescan
// both go through startScan, which has finished when it returns, so a test can look at the results
// straight away with itemAt or resultsOf. The usual course is to add a root, change the disk, scan
// again and compare. The attribute named here holds the hash of a root's tree; tests read its
// absence as a scan that was not completed. Folder listing and root availability are tested
// without the scanner.
const juce::Identifier hashAttribute ("_ucIndexingHash");

/** A log channel that keeps its lines, records formatted as they would be written. */
class RecordingLog : public SvLogger
{
public:
    void log (const juce::String& text) override { add (text); }
    void logWarning (const juce::String& text) override { add (text); }
    void logError (const juce::String& text) override { add (text); }
    void logEvent (const LogEvent& event) override { add (event.formatProperties()); }

    // Searches everything kept since the last clear. A test that expects a line to be absent
    // therefore has to clear the log before the scan in question.
    bool contains (const juce::String& fragment) const
    {
        const std::lock_guard<std::mutex> guard (mutex);

        for (const auto& line : lines)
            if (line.contains (fragment))
                return true;

        return false;
    }

    /** The results line of the last scan of the folder's files; empty when none. */
    juce::String resultsOf (const juce::String& folderPath) const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto opening = "scanChildFiles for folder: " + folderPath;
        int start = lines.size();

        // Walks back from the newest line to the latest opening for this folder. The index is
        // lowered before it is tested, so an empty log or an unknown folder ends at -1 and the
        // answer is an empty string. The whole line is compared, so a scan of /t/A/Sub is not
        // mistaken for one of /t/A.
        while (--start >= 0 && lines[start] != opening)
        {
        }

        // Takes the first results line after the opening, whichever folder wrote it. This relies
        // on a folder's results being logged before the files of another folder are begun.
        if (start >= 0)
            for (int i = start + 1; i < lines.size(); ++i)
                if (lines[i].startsWith ("scanChildFiles results:"))
                    return lines[i];

        return {};
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        lines.clear();
    }

private:
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        lines.add (text);
    }

    // Mutable so that the const readers can lock it. It is not recursive, so a method that holds
    // it must not call another method of this class that locks.
    mutable std::mutex mutex;
    juce::StringArray lines;
};

class CountingOwner : public UcIndexing::Owner
{
public:
    void clearCustomImageCache() override { ++clears; }
    int clears = 0;
};

/** Notes the transaction each new file item is made in: the database numbers every
    transaction afresh, so the counts per number are the sizes of the batches.
*/
class TransactionRecordingTagger : public QuickTagger
{
public:
    // Keeps only a reference to the test's vector. The scanner that owns the tagger outlives the
    // test body, so nothing may be tagged once that body has returned.
    explicit TransactionRecordingTagger (std::vector<int>& numbersToFill) : numbers (numbersToFill) {}

    void tagItem (CloudItem& item) override
    {
        // Reads the number while the item is being tagged, as the batch's transaction is still
        // open then. One entry is added per file, in the order of tagging.
        numbers.push_back (item.getDatabase()->getDb().getOpenTransactionNumber());
    }

private:
    std::vector<int>& numbers;
};

//==============================================================================
class IndexingTest : public ::testing::Test
{
protected:
    IndexingTest()
    {
        // Runs after the members are built but before SetUp makes the scanner, so the scanner
        // starts with this ignore list whatever the stored settings say.
        ignoredFiles = std::make_unique<svtest::ScopedAppOption> (SettingsKeys::ignoredFiles, "*.asd");
    }

    // The scanner was handed the database, the queue, the log and the counters, so it has to go
    // before they do.
    ~IndexingTest() override { scanner.reset(); }

    void SetUp() override
    {
        scanner = std::make_unique<UcIndexing> (owner, database, bus, *zel::getAppOptions(), queue, log,
                                                metrics, counts);
    }

    // Creates the folders on the way, so a test can name a deep file without calling makeFolder
    // first. The content is a placeholder and not a playable sound.
    juce::File writeFile (const juce::String& relativePath, const juce::String& content = "RIFF")
    {
        const auto file = disk / relativePath;
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }

    juce::File makeFolder (const juce::String& relativePath)
    {
        const auto folder = disk / relativePath;
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }

    /** Adds the folder as a new root; answers the root's uuid. */
    juce::Uuid addRoot (const juce::File& folder)
    {
        // A null root uuid marks the folder as a new root, and the 1 forces the scan. If the
        // scanner refuses the folder, the lookup finds no item and a null uuid is returned; for a
        // folder that is already a root it finds the existing item.
        scanner->startScan ({folder.getFullPathName(), juce::Uuid::null(), 1});
        return database.findItemByPath (folder.getFullPathName(), nullptr);
    }

    // With force 0 an unchanged tree is skipped by comparing its hash with the stored one; with 1
    // it is scanned regardless. The folder may also lie below the root whose uuid is given.
    void rescan (const juce::File& folder, const juce::Uuid& root, int force)
    {
        scanner->startScan ({folder.getFullPathName(), root, force});
    }

    // Answers an invalid item for a path that is not recorded, which is how the tests check that
    // something was left out.
    CloudItem itemAt (const juce::File& file)
    {
        return CloudItem::forUuid (database, database.findItemByPath (file.getFullPathName(), nullptr));
    }

    // A set makes the comparison independent of the order of the children, but it also hides two
    // items of the same name. Where duplicates matter, the tests look at the counts in the results
    // line too.
    std::set<juce::String> namesBelow (const juce::File& folder, int kind)
    {
        std::set<juce::String> names;

        for (const auto& child : itemAt (folder).getChildren (kind))
            names.insert (child.getName());

        return names;
    }

    juce::String resultsOf (const juce::File& folder) const
    {
        return log.resultsOf (folder.getFullPathName());
    }

    // Declared first and so destroyed last: the ignore list stays in force until the other members
    // have gone.
    std::unique_ptr<svtest::ScopedAppOption> ignoredFiles;
    svtest::TempFolder disk;
    svtest::RecordingNotify notify;
    // Has to stay above the database, which is given its address, because members are built in the
    // order of declaration and destroyed in reverse.
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SimpleMessageManager bus;
    UserContentQueue queue{*zel::getAppOptions(), database, [] {}};
    RecordingLog log;
    UcMetrics metrics;
    user_content::UiStats counts;
    CountingOwner owner;
    std::unique_ptr<UcIndexing> scanner;
};

//==============================================================================
TEST_F (IndexingTest, NewRootRecordsItsTreeAndIsMarkedAsRoot)
{
    const auto root = makeFolder ("Samples");
    writeFile ("Samples/kick.wav");
    writeFile ("Samples/Drums/snare.wav");
    writeFile ("Samples/Drums/Deep/hat.wav");

    const auto rootUuid = addRoot (root);
    ASSERT_FALSE (rootUuid.isNull());

    const auto rootItem = CloudItem::forUuid (database, rootUuid);
    EXPECT_EQ (rootItem.getParentUuid(), SpecialUuids::rootItem);
    EXPECT_EQ (rootItem.getAttribute ("localUserContentRoot"), root.getFullPathName());
    EXPECT_TRUE (rootItem.getAttribute ("oc_added_timestamp").isNotEmpty());
    EXPECT_TRUE (rootItem.getAttribute ("oc_added_machine_name").isNotEmpty());
    // A SHA-256 digest has 32 bytes, written as 64 hex digits. Its presence shows that the scan
    // reached its end.
    EXPECT_EQ (rootItem.getAttribute (hashAttribute).length(), 64);

    EXPECT_EQ (namesBelow (root, CloudItem::filesOnly), std::set<juce::String> ({"kick.wav"}));
    EXPECT_EQ (namesBelow (disk / "Samples/Drums", CloudItem::allChildren),
               std::set<juce::String> ({"snare.wav", "Deep"}));

    const auto hat = itemAt (disk / "Samples/Drums/Deep/hat.wav");
    ASSERT_TRUE (hat.isValid());
    EXPECT_TRUE (hat.testFlagBit (CloudItemFlags::USER_CONTENT));
    EXPECT_TRUE (hat.testFlagBit (CloudItemFlags::ANALYSE_HASH));

    EXPECT_EQ (counts.totalFilesKnown.load(), 3);
    EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 3);
    EXPECT_EQ (metrics.filesAdded.load(), 3);
    // The root counts as an added folder as well: Samples, Drums and Deep.
    EXPECT_EQ (metrics.directoriesAdded.load(), 3);
    EXPECT_TRUE (notify.shown.empty());
}

TEST_F (IndexingTest, FilesAreCommittedFiftyPerTransaction)
{
    const auto root = makeFolder ("Many");

    for (int i = 0; i < 120; ++i)
        writeFile ("Many/sample" + juce::String (i) + ".wav");

    std::vector<int> transactionOfEachFile;
    scanner->addTagger (std::make_unique<TransactionRecordingTagger> (transactionOfEachFile));
    // Added on purpose: the scan below has to cope with having been given a null tagger.
    scanner->addTagger (nullptr);
    addRoot (root);

    ASSERT_EQ (transactionOfEachFile.size(), 120u);
    std::vector<int> batchSizes;
    std::set<int> numbers;

    for (size_t i = 0; i < transactionOfEachFile.size(); ++i)
    {
        EXPECT_NE (transactionOfEachFile[i], -1) << "file " << i << " was written outside a transaction";

        // A new batch begins wherever the number differs from that of the file before. For numbers
        // 7, 7, 8 the sizes grow to 1, 2 and then 2, 1.
        if (i == 0 || transactionOfEachFile[i] != transactionOfEachFile[i - 1])
            batchSizes.push_back (0);

        ++batchSizes.back();
        numbers.insert (transactionOfEachFile[i]);
    }

    EXPECT_EQ (batchSizes, std::vector<int> ({50, 50, 20}));
    // Three runs could still come from two transactions if the first number returned later. Three
    // distinct numbers rule that out.
    EXPECT_EQ (numbers.size(), 3u);
}

TEST_F (IndexingTest, NamesDifferingOnlyInCaseAreDifferentEntries)
{
    const auto root = makeFolder ("Case");
    // Needs a temporary folder on a file system that tells letter case apart; elsewhere the second
    // write would replace the first file.
    writeFile ("Case/Kick.wav", "one");
    writeFile ("Case/kick.wav", "two");
    makeFolder ("Case/Drums");

    const auto rootUuid = addRoot (root);
    EXPECT_EQ (namesBelow (root, CloudItem::filesOnly), std::set<juce::String> ({"Kick.wav", "kick.wav"}));

    // A rescan matches each file with its own item: nothing is added again.
    rescan (root, rootUuid, 1);
    EXPECT_EQ (resultsOf (root),
               "scanChildFiles results: ignored: [0] unchanged: [2] added: [0] removed: [0] changed: [0]");

    // A folder renamed only in letter case is a new folder; the old one goes to the archive.
    const auto oldFolder = itemAt (disk / "Case/Drums");
    ASSERT_TRUE ((disk / "Case/Drums").moveFileTo (disk / "Case/drums"));
    rescan (root, rootUuid, 1);

    // The old item was fetched before the rename, because its path no longer leads to anything on
    // disk. Paths are compared exactly, so Drums counts as vanished and drums as new.
    EXPECT_TRUE (queue.isQueuedForRemoval (oldFolder.getUuid()));
    EXPECT_TRUE (itemAt (disk / "Case/drums").isValid());
}

TEST_F (IndexingTest, IgnoredHiddenAndLinkedFilesGetNoItem)
{
    const auto root = makeFolder ("Mixed");
    const auto real = writeFile ("Mixed/real.wav");
    writeFile ("Mixed/real.asd");
    writeFile ("Mixed/REAL.ASD");
    writeFile ("Mixed/.hidden.wav");
    // In juce the object is the target and the argument is the link to be made, so link.wav points
    // to real.wav. The false refuses to replace an existing entry.
    ASSERT_TRUE (real.createSymbolicLink (disk / "Mixed/link.wav", false));

    addRoot (root);

    EXPECT_EQ (namesBelow (root, CloudItem::filesOnly), std::set<juce::String> ({"real.wav"}));
    // The three ignored files are real.asd, REAL.ASD, since patterns disregard case, and
    // .hidden.wav. The link appears in none of the five counts, only in the log line checked next.
    EXPECT_EQ (resultsOf (root),
               "scanChildFiles results: ignored: [3] unchanged: [0] added: [1] removed: [0] changed: [0]");
    EXPECT_TRUE (log.contains ("Skipping symbolic link: " + (disk / "Mixed/link.wav").getFullPathName()));
}

TEST_F (IndexingTest, PipesSocketsAndLinksToNothingGetNoItemAndTheScanEnds)
{
    using namespace std::chrono_literals;
    const svtest::SpecialFileTree tree (disk / "Specials");
    ASSERT_TRUE (tree.isMade());
    const auto root = tree.getFolder();

    juce::Uuid rootUuid;
    // Opening a pipe for reading blocks until something opens it for writing, so a scanner that
    // tried to read one would hang the test. The time limit turns that into a failure, and the
    // second callback is there to free a reader that is stuck.
    ASSERT_TRUE (svtest::endsWithin (
        120s, [&] { rootUuid = addRoot (root); }, [&] { tree.releaseBlockedReaders(); }))
        << "the scan waited on a special file";

    // The pipe and the socket are passed over as ignored; every link (to a device, to nothing,
    // in a loop, and to a real file) is skipped as links are, in no class. juce takes a socket
    // for a folder: it is no folder item either.
    EXPECT_EQ (namesBelow (root, CloudItem::allChildren), std::set<juce::String> ({"kick.wav", "snare.wav"}));
    EXPECT_EQ (resultsOf (root),
               "scanChildFiles results: ignored: [2] unchanged: [0] added: [2] removed: [0] changed: [0]");
    EXPECT_TRUE (log.contains ("Skipping special file: " + (tree / "pipe.wav").getFullPathName()));
    EXPECT_TRUE (log.contains ("Skipping special file: " + (tree / "socket.wav").getFullPathName()));

    // A recorded file replaced by a pipe of the same name counts as gone.
    const auto snare = itemAt (tree / "snare.wav");
    ASSERT_TRUE ((tree / "snare.wav").deleteFile());
    ASSERT_EQ (::mkfifo ((tree / "snare.wav").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (svtest::endsWithin (
        120s, [&] { rescan (root, rootUuid, 1); }, [&] { tree.releaseBlockedReaders(); }));

    EXPECT_TRUE (queue.isQueuedForRemoval (snare.getUuid()));
    // The replaced snare.wav counts twice: its item as removed and the new pipe as ignored, next
    // to the first pipe and the socket. kick.wav is the one unchanged file.
    EXPECT_EQ (resultsOf (root),
               "scanChildFiles results: ignored: [3] unchanged: [1] added: [0] removed: [1] changed: [0]");
}

TEST_F (IndexingTest, RescanReconcilesVanishedChangedAndDeferredFiles)
{
    const auto root = makeFolder ("Kit");
    const auto kept = writeFile ("Kit/kept.wav");
    const auto touched = writeFile ("Kit/touched.wav");
    const auto deferred = writeFile ("Kit/deferred.wav");
    const auto gone = writeFile ("Kit/gone.wav");
    const auto rootUuid = addRoot (root);

    const auto goneItem = itemAt (gone);
    const auto touchedItem = itemAt (touched);
    const auto deferredItem = itemAt (deferred);
    // New files start out flagged for analysis. The flag has to be cleared here, or finding it set
    // after the rescan would prove nothing.
    touchedItem.finishAnalysis (false);
    itemAt (kept).finishAnalysis (false);
    deferredItem.deferAnalysis();

    ASSERT_TRUE (gone.deleteFile());
    // A full hour makes the change certain to show, however coarse the file system's time stamps
    // are.
    ASSERT_TRUE (
        touched.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));
    // Taken after the items were prepared, so that only the effect of the rescan is measured.
    const auto awaitingBefore = counts.totalFilesAwaitingAnalysis.load();

    rescan (root, rootUuid, 1);

    // The deferred file counts as unchanged along with kept.wav, because its file is the same,
    // although its analysis is requested again.
    EXPECT_EQ (resultsOf (root),
               "scanChildFiles results: ignored: [0] unchanged: [2] added: [0] removed: [1] changed: [1]");
    EXPECT_TRUE (queue.isQueuedForRemoval (goneItem.getUuid()));
    EXPECT_TRUE (goneItem.isValid()) << "vanished items are only queued for archiving here";

    // These objects were fetched before the rescan, so they are read again before their flags are
    // checked.
    touchedItem.refresh();
    deferredItem.refresh();
    EXPECT_TRUE (touchedItem.testFlagBit (CloudItemFlags::ANALYSE_HASH));
    EXPECT_TRUE (deferredItem.testFlagBit (CloudItemFlags::ANALYSE_HASH));
    EXPECT_FALSE (deferredItem.testFlagBit (CloudItemFlags::DEFERRED_HASH));
    EXPECT_FALSE (itemAt (kept).testFlagBit (CloudItemFlags::ANALYSE_HASH));
    // Two more files wait: the touched one and the deferred one. Queueing gone.wav for removal
    // does not lower the figure yet.
    EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), awaitingBefore + 2);
}

TEST_F (IndexingTest, UnchangedTreeIsSkippedUntilSomethingBelowChanges)
{
    const auto root = makeFolder ("Stable");
    writeFile ("Stable/a.wav");
    writeFile ("Stable/Sub/b.wav");
    const auto rootUuid = addRoot (root);
    const auto rowsBefore = database.getItemCount();
    const auto clearsBefore = owner.clears;

    log.clear();
    // Unforced, so the hash stored by addRoot is compared with a fresh one. They agree, and the
    // scan ends before it lists files, adds rows or clears the image cache.
    rescan (root, rootUuid, 0);

    EXPECT_TRUE (log.contains ("Directory Structure save reindex"));
    EXPECT_FALSE (log.contains ("scanChildFiles for folder"));
    EXPECT_EQ (database.getItemCount(), rowsBefore);
    EXPECT_EQ (owner.clears, clearsBefore);

    // The hash covers the paths in the whole tree, so an addition two levels below the root is
    // enough to change it.
    writeFile ("Stable/Sub/Deeper/c.wav");
    log.clear();
    rescan (root, rootUuid, 0);

    EXPECT_FALSE (log.contains ("Directory Structure save reindex"));
    EXPECT_TRUE (itemAt (disk / "Stable/Sub/Deeper/c.wav").isValid());
    // The cache is cleared once per scan and not once per folder, although the scan went through
    // three of them.
    EXPECT_EQ (owner.clears, clearsBefore + 1);

    // A forced scan of a folder below the root neither computes nor stores a hash.
    writeFile ("Stable/Sub/d.wav");
    rescan (disk / "Stable/Sub", rootUuid, 1);
    EXPECT_TRUE (itemAt (disk / "Stable/Sub/d.wav").isValid());
    EXPECT_TRUE (itemAt (disk / "Stable/Sub").getAttribute (hashAttribute).isEmpty());
}

TEST_F (IndexingTest, AbandonedScanStoresNoHash)
{
    const auto root = makeFolder ("Big");

    for (int folder = 0; folder < 3; ++folder)
        for (int file = 0; file < 3; ++file)
            writeFile ("Big/F" + juce::String (folder) + "/s" + juce::String (file) + ".wav");

    // The worker is asked to stop while the scan is half way through the tree.
    int checks = 0;
    // The first five checks answer no and the sixth and later ones yes, which stops the scan part
    // of the way through nine files. The callback refers to a local variable while the queue
    // belongs to the fixture, so it has to be replaced before the test ends.
    queue.setStopCheck ([&checks] { return ++checks > 5; });
    const auto rootUuid = addRoot (root);

    ASSERT_FALSE (rootUuid.isNull());
    // Storing a hash here would make the next unforced scan skip the tree and leave the remaining
    // files unrecorded for good.
    EXPECT_TRUE (CloudItem::forUuid (database, rootUuid).getAttribute (hashAttribute).isEmpty());
    EXPECT_LT (counts.totalFilesKnown.load(), 9);

    // The next unforced scan therefore runs and completes the tree, and only then is the hash kept.
    queue.setStopCheck ([] { return false; });
    log.clear();
    rescan (root, rootUuid, 0);

    EXPECT_FALSE (log.contains ("Directory Structure save reindex"));
    EXPECT_EQ (counts.totalFilesKnown.load(), 9);
    const auto completeHash = CloudItem::forUuid (database, rootUuid).getAttribute (hashAttribute);
    EXPECT_EQ (completeHash.length(), 64);

    // A root waiting for removal ends the scan at its first folder: the old hash stays.
    writeFile ("Big/F0/late.wav");
    // late.wav has changed the tree, so the hash comparison alone would let this scan run. Only
    // the pending removal can keep the file out.
    queue.queueRemoval (rootUuid);
    rescan (root, rootUuid, 0);

    EXPECT_FALSE (itemAt (disk / "Big/F0/late.wav").isValid());
    EXPECT_EQ (CloudItem::forUuid (database, rootUuid).getAttribute (hashAttribute), completeHash);
}

TEST_F (IndexingTest, LinkLeadingBackToAnAncestorIsNotEntered)
{
    const auto root = makeFolder ("Loop");
    writeFile ("Loop/a.wav");
    writeFile ("Loop/Sub/b.wav");
    ASSERT_TRUE (root.createSymbolicLink (disk / "Loop/Sub/back", false));

    // A link to a folder elsewhere is followed, with its warning.
    writeFile ("Elsewhere/x.wav");
    ASSERT_TRUE ((disk / "Elsewhere").createSymbolicLink (disk / "Loop/Sub/across", false));

    const auto rootUuid = addRoot (root);

    ASSERT_FALSE (rootUuid.isNull());
    EXPECT_FALSE (itemAt (disk / "Loop/Sub/back").isValid());
    EXPECT_TRUE (itemAt (disk / "Loop/Sub/across/x.wav").isValid());
    EXPECT_TRUE (
        log.contains ("Warning: Found symbolic link at [" + (disk / "Loop/Sub/back").getFullPathName()));
    // a.wav, b.wav and the x.wav reached through the link across. Had the link back been followed,
    // a.wav and b.wav would have been found again below it.
    EXPECT_EQ (counts.totalFilesKnown.load(), 3);
    // Leaving out the looping link does not count as abandoning the scan, so the hash is stored.
    EXPECT_EQ (CloudItem::forUuid (database, rootUuid).getAttribute (hashAttribute).length(), 64);
}

/** The kind the scanner gave a listed file when it looked at each one through juce::File. */
UcFolderListing::Kind kindByLookingAt (const juce::File& file)
{
    // Has to come first: the checks below look through a link at its target, so a link to nothing
    // would be reported as gone and a link to a sound as regular.
    if (file.isSymbolicLink())
        return UcFolderListing::Kind::link;

    if (!file.exists())
        return UcFolderListing::Kind::gone;

    return isRegularFile (file) ? UcFolderListing::Kind::regular : UcFolderListing::Kind::special;
}

TEST (FolderListing, ListsWhatJuceListsInTheScannersOrder)
{
    svtest::TempFolder disk;
    const svtest::SpecialFileTree tree (disk / "Specials");
    ASSERT_TRUE (tree.isMade());
    const auto folder = tree.getFolder();

    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Sub").createSymbolicLink (folder.getChildFile ("link to sub"), false));
    // Whichever of its two lists juce puts this link in, the kind expected of it is link, because
    // kindByLookingAt asks about that before anything else.
    ASSERT_TRUE (
        (tree / "socket.wav").createSymbolicLink (folder.getChildFile ("link to socket.wav"), false));
    ASSERT_TRUE (folder.getChildFile (".hidden.wav").replaceWithText ("RIFF"));
    ASSERT_TRUE (folder.getChildFile ("...").replaceWithText ("dots only"));
    ASSERT_TRUE (folder.getChildFile (juce::String (juce::CharPointer_UTF8 ("m\u00fcnze \u00e9t\u00e9.wav")))
                     .replaceWithText ("RIFF"));

    // What the scanner made of two juce listings: the folders juce lists, less the sockets and
    // devices, which go to the end of the files, the last first.
    auto subfolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");

    // Going backwards keeps the indexes still to be visited valid while entries are removed. It
    // also fixes the order: with sockets at positions 1 and 3, the one from 3 is appended first.
    // The listing must reproduce exactly that.
    for (int i = subfolders.size(); --i >= 0;)
        if (!isRealFolder (subfolders.getReference (i)))
            files.add (subfolders.removeAndReturn (i));

    // Guards against a tree that was not set up properly, where two nearly empty lists would agree
    // without showing much.
    ASSERT_GE (files.size(), 8);

    // With false the type of each entry is looked up separately, as is needed on file systems that
    // do not report it. Both ways must give the same list in the same order.
    for (const bool useReportedTypes : {true, false})
    {
        SCOPED_TRACE (useReportedTypes ? "types as reported" : "every type looked up");
        const auto listing = listFolderForScan (folder, useReportedTypes);

        EXPECT_EQ (listing.subfolders, subfolders);
        // An ASSERT, because the loop below uses the listing's indexes on the expected files.
        ASSERT_EQ (listing.files.size(), (size_t)files.size());

        for (size_t i = 0; i < listing.files.size(); ++i)
        {
            const auto& expected = files.getReference ((int)i);
            EXPECT_EQ (listing.files[i].file, expected);
            EXPECT_EQ (listing.files[i].kind, kindByLookingAt (expected)) << expected.getFileName();
        }
    }

    EXPECT_TRUE (listFolderForScan (folder.getChildFile ("missing")).files.empty());
}

/** Notes, for each new file item, whether its attributes were complete when it was tagged. */
class CompletenessRecordingTagger : public QuickTagger
{
public:
    explicit CompletenessRecordingTagger (std::map<juce::String, bool>& completeToFill)
        : complete (completeToFill)
    {
    }

    void tagItem (CloudItem& item) override
    {
        // Checks at the moment of tagging, when a tagger may already want to read these
        // attributes. Looking at the item after the scan would not reveal that they were written
        // too late.
        complete[item.getName()] = item.getAttribute (DatabaseIds::fileSize).isNotEmpty() &&
                                   item.getAttribute (DatabaseIds::lastModifiedDate).isNotEmpty() &&
                                   item.getAttribute (DatabaseIds::addedDate).isNotEmpty();
    }

private:
    std::map<juce::String, bool>& complete;
};

/** The names of a folder item's children in the order their rows were written. */
std::vector<juce::String> namesInRowOrder (LocalSampleDatabase& database, const CloudItem& folder)
{
    std::vector<juce::String> names;
    auto* statement =
        database.getDb().prepare ("SELECT name FROM CLOUDITEMS WHERE parentuuid = ? ORDER BY rowid");
    StatementResetter resetter (statement);
    // Parameters are numbered from 1 but result columns from 0, as in SQLite.
    statement->bindUuid (1, folder.getUuid());

    while (statement->step() && !statement->done)
        names.push_back (statement->getText (0));

    return names;
}

TEST_F (IndexingTest, NewFileItemsHoldWhatTheOneFileAtATimePathWrites)
{
    struct Case
    {
        juce::String name;
        size_t size;
        bool getsItem;
    };

    // Six of the eight get an item. Sizes range from nothing to 1048576 bytes, and the name
    // outside ASCII has fewer characters than bytes. The hidden file is ignored, and the size
    // given for the link is not used.
    const std::vector<Case> cases{
        {"empty.wav", 0, true},
        {"header.wav", 44, true},
        {"large.wav", 1 << 20, true},
        {"dated.wav", 10, true},
        {juce::String (juce::CharPointer_UTF8 ("gr\u00fc\u00dfe \u65e5\u672c.wav")), 12, true},
        {"unreadable.wav", 16, true},
        {".hidden.wav", 8, false},
        {"link.wav", 0, false},
    };

    const auto makeTree = [&] (const juce::String& folderName)
    {
        const auto folder = makeFolder (folderName);

        for (const auto& c : cases)
        {
            const auto file = folder.getChildFile (c.name);

            if (c.name == "link.wav")
            {
                EXPECT_TRUE (folder.getChildFile ("header.wav").createSymbolicLink (file, false));
                continue;
            }

            // juce writes no file for no data.
            juce::MemoryBlock content (c.size, true);
            EXPECT_TRUE (c.size == 0 ? file.create().wasOk()
                                     : file.replaceWithData (content.getData(), content.getSize()));
        }

        // Months count from 0 in juce, so this is 29 February 2004, a leap day, in local time. An
        // old date also tells the file's own time from the moment of adding.
        EXPECT_TRUE (
            folder.getChildFile ("dated.wav").setLastModificationTime (juce::Time (2004, 1, 29, 13, 14, 15)));
        // Without any permissions the file cannot be opened by an ordinary user. Its item must
        // still be complete, since size and time come from the directory and not from the content.
        EXPECT_EQ (::chmod (folder.getChildFile ("unreadable.wav").getFullPathName().toRawUTF8(), 0), 0);
        return folder;
    };

    std::map<juce::String, bool> completeWhenTagged;
    scanner->addTagger (std::make_unique<CompletenessRecordingTagger> (completeWhenTagged));

    // The format tagger writes the batch's tags together.
    svtagtest::HandMadeCatalogue tagCatalogue;
    // A default-constructed juce Uuid is a new random one, not a null one.
    const juce::Uuid wavTag;
    tagCatalogue.add (wavTag, SpecialUuids::tagTreeRoot, "WAV");
    scanner->addTagger (std::make_unique<AutoTaggerLocal> (*tagCatalogue.get(), database));

    // The same files once with the entry types the file system reports and once with every type
    // looked up, as on a file system that reports none.
    std::vector<std::vector<juce::String>> rowOrders;

    for (const bool useReportedTypes : {true, false})
    {
        SCOPED_TRACE (useReportedTypes ? "types as reported" : "every type looked up");
        const auto folder = makeTree (useReportedTypes ? "Reported" : "Unknown");
        scanner->setUseReportedEntryTypes (useReportedTypes);
        // Both trees use the same file names, so entries left from the first pass could hide a
        // missing tagging in the second.
        completeWhenTagged.clear();
        addRoot (folder);

        const auto folderItem = itemAt (folder);
        rowOrders.push_back (namesInRowOrder (database, folderItem));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto file = folder.getChildFile (c.name);
            const auto item = itemAt (file);
            ASSERT_EQ (item.isValid(), c.getsItem);

            if (!c.getsItem)
                continue;

            // The one-file-at-a-time path, which looks at the file through juce::File, is the
            // reference for every stored value but the moment of adding.
            const auto reference = CloudItem::createUserContentItemFromFile (database, file, CloudItem(),
                                                                             {SpecialUuids::rootItem});
            ASSERT_TRUE (reference.isValid());

            EXPECT_EQ (item.getSyncFlag(), reference.getSyncFlag());
            EXPECT_EQ (item.isDirectory(), reference.isDirectory());
            EXPECT_EQ (item.getName(), reference.getName());
            EXPECT_EQ (item.getAttribute (DatabaseIds::fileSize), juce::String ((juce::int64)c.size));

            const auto attributes = item.getObject()->getAttributes();
            const auto referenceAttributes = reference.getObject()->getAttributes();
            // Comparing the number of attributes catches an extra or a missing one that the named
            // comparisons below would not see.
            ASSERT_EQ (attributes.size(), referenceAttributes.size());

            for (const auto* name : {&DatabaseIds::fileSize, &DatabaseIds::lastModifiedDate})
            {
                const auto value = item.getObject()->getAttribute (*name);
                const auto referenceValue = reference.getObject()->getAttribute (*name);
                // Two juce variants can be equal although one holds an int and the other an int64
                // or a string, so the type needs a check of its own.
                EXPECT_TRUE (value.hasSameTypeAs (referenceValue)) << name->toString();
                EXPECT_EQ (value, referenceValue) << name->toString();
            }

            EXPECT_EQ ((juce::int64)item.getObject()->getAttribute (DatabaseIds::lastModifiedDate),
                       file.getLastModificationTime().toMilliseconds());
            EXPECT_TRUE (item.getObject()->getAttribute (DatabaseIds::addedDate).isInt64());
            // For a name that was never tagged, the lookup inserts false, so a skipped file fails
            // here as well.
            EXPECT_TRUE (completeWhenTagged[c.name]);
            EXPECT_EQ (item.getTagUuids(), std::vector<juce::Uuid> ({wavTag}));
        }

        EXPECT_EQ (
            resultsOf (folder),
            "scanChildFiles results: ignored: [1] unchanged: [0] added: [6] removed: [0] changed: [0]");

        // The folder's file figure counts every new item once; the count cache catches up on
        // a thread of its own.
        auto& figures = database.getChildInfo();
        const auto limit = juce::Time::getMillisecondCounter() + 60000;

        const std::map<juce::Uuid, int> wavFigure{{wavTag, 6}};

        // Waits up to a minute for both figures, since they may not arrive together. If time runs
        // out, the checks after the loop report the values reached.
        while ((figures.getChildCount (folderItem) != 6 ||
                figures.getTagCountMapForChildren (folderItem) != wavFigure) &&
               juce::Time::getMillisecondCounter() < limit)
            juce::Thread::sleep (5);

        EXPECT_EQ (figures.getChildCount (folderItem), 6);
        EXPECT_EQ (figures.getTagCountMapForChildren (folderItem), wavFigure);
    }

    // Both ways list the folder alike, so the rows are written in the same order.
    ASSERT_EQ (rowOrders.size(), 2u);
    EXPECT_EQ (rowOrders[0].size(), 6u);
    EXPECT_EQ (rowOrders[0], rowOrders[1]);

    // The format tagger refers to the catalogue, which goes first.
    scanner.reset();
}

TEST_F (IndexingTest, OrphanedFileIsMovedWithItsTags)
{
    const auto root = makeFolder ("Orphans");
    writeFile ("Orphans/A/x.wav");
    makeFolder ("Orphans/B");
    addRoot (root);

    auto item = itemAt (disk / "Orphans/A/x.wav");
    const auto uuid = item.getUuid();
    const juce::Uuid tag;
    ASSERT_TRUE (item.assignTag (tag));
    // Taken before the repair, to show that the file is moved and not counted as a new one.
    const auto known = counts.totalFilesKnown.load();

    const auto folderB = itemAt (disk / "Orphans/B");
    // Only the destination path is given; nothing was written to Orphans/B, and the file on disk
    // stays in A. The item is then found by its old uuid under the new parent, with its tag, so it
    // has not been deleted and made anew.
    scanner->repairOrphanedFile (folderB, (disk / "Orphans/B/x.wav").getFullPathName(), item);

    const auto moved = CloudItem::forUuid (database, uuid);
    ASSERT_TRUE (moved.isValid());
    EXPECT_EQ (moved.getParentUuid(), folderB.getUuid());
    EXPECT_EQ (moved.getTagUuids(), std::vector<juce::Uuid> ({tag}));
    EXPECT_EQ (counts.totalFilesKnown.load(), known);
    // The moved file is put up for analysis again.
    EXPECT_TRUE (queue.hasAnalysisRequests());
}

//==============================================================================
TEST_F (IndexingTest, FolderRecordedUnderAnotherParentEndsTheScan)
{
    makeFolder ("Outer");
    writeFile ("Outer/Inner/kick.wav");
    const auto innerRoot = addRoot (disk / "Outer/Inner");
    ASSERT_FALSE (innerRoot.isNull());
    notify.shown.clear();

    // The scan of Outer comes upon Inner, which is already a root. It leaves Inner where it is and
    // stops, so Outer keeps its item but gets no hash, and a later unforced scan will not be
    // skipped.
    const auto outerRoot = addRoot (disk / "Outer");

    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_EQ (notify.shown[0].title, "Cannot add folder twice");
    EXPECT_EQ (notify.shown[0].message,
               "Folder: " + (disk / "Outer/Inner").getFullPathName() +
                   " has already been added with name: Inner.\r\nTo add Inner under this "
                   "new folder instead - first remove the original and then rescan this "
                   "new folder. Tags will be retained.");
    EXPECT_EQ (CloudItem::forUuid (database, innerRoot).getParentUuid(), SpecialUuids::rootItem);
    ASSERT_FALSE (outerRoot.isNull());
    EXPECT_TRUE (CloudItem::forUuid (database, outerRoot).getAttribute (hashAttribute).isEmpty());

    // Adding a recorded root again is refused before anything is scanned.
    notify.shown.clear();
    addRoot (disk / "Outer/Inner");
    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_TRUE (notify.shown[0].message.startsWith ("this folder has already been added"));
}

TEST_F (IndexingTest, FoldersThatCannotBecomeRootsGetNoItem)
{
    const auto library = makeFolder ("Library");
    writeFile ("Library/Product (1)/a.wav");
    // In force until the end of the test. It makes Library the application's own sample folder,
    // which is the only reason for refusing it.
    const svtest::ScopedAppOption location (SettingsKeys::libraryLocation, library.getFullPathName());

    struct Case
    {
        juce::File folder;
        juce::String title, message;
    };

    const auto missing = disk / "missing";
    const Case cases[] = {
        {library, "Unsuitable folder", "You cannot add the Sonivault sample folder as user content"},
        {missing, "Cannot add user content", "Path not found: " + missing.getFullPathName()},
    };

    for (const auto& c : cases)
    {
        notify.shown.clear();
        const auto rowsBefore = database.getItemCount();

        EXPECT_TRUE (addRoot (c.folder).isNull()) << c.title;
        // Refusal has to come before the first row is written, or a folder that was never accepted
        // would stay in the library.
        EXPECT_EQ (database.getItemCount(), rowsBefore) << c.title;
        ASSERT_EQ (notify.shown.size(), 1u) << c.title;
        EXPECT_EQ (notify.shown[0].title, c.title);
        EXPECT_EQ (notify.shown[0].message, c.message);
    }
}

TEST_F (IndexingTest, EmptyMountPointOfARecordedRootIsNotScanned)
{
    const auto root = makeFolder ("Drive");
    const auto file = writeFile ("Drive/a.wav");
    writeFile ("Drive/Sub/b.wav");
    const auto rootUuid = addRoot (root);
    const auto fileItem = itemAt (file);
    const auto subItem = itemAt (disk / "Drive/Sub");

    // The drive is unplugged: its mount point stays behind as an empty folder.
    ASSERT_TRUE (root.deleteRecursively());
    ASSERT_TRUE (root.createDirectory().wasOk());
    // Forced, so the hash plays no part. Taking the empty folder at face value would make every
    // recorded file count as vanished and send them all to the archive, though they are still on
    // the drive.
    rescan (root, rootUuid, 1);

    EXPECT_FALSE (queue.isQueuedForRemoval (fileItem.getUuid()));
    EXPECT_FALSE (queue.isQueuedForRemoval (subItem.getUuid()));
    EXPECT_TRUE (log.contains ("not available"));
}

TEST (RootFolderAvailability, EmptyFolderCountsOnlyWhenNothingIsRecorded)
{
    svtest::TempFolder disk;
    CloudItemNotifier notifier;
    LocalSampleDatabase database (juce::File(), juce::File(), nullptr, true, nullptr, &notifier);

    const auto full = disk / "full";
    const auto empty = disk / "empty";
    // A hidden entry is enough to show that the folder holds something, although the scanner would
    // give that file no item.
    ASSERT_TRUE (full.getChildFile (".only-hidden").create().wasOk());
    ASSERT_TRUE (empty.createDirectory().wasOk());

    const auto withChildren = CloudItem::forUuid (database, SpecialUuids::rootItem);
    const auto childless =
        CloudItem::createUserContentItemFromFile (database, empty, withChildren, {SpecialUuids::rootItem});
    ASSERT_GT (withChildren.getChildCount(), 0);
    ASSERT_EQ (childless.getChildCount(), 0);

    struct Case
    {
        const char* name;
        juce::File folder;
        // Refers to one of the two items above, which therefore have to outlive the table.
        const CloudItem& root;
        bool available;
    };

    const Case cases[] = {
        {"missing folder", disk / "missing", childless, false},
        {"a file, not a folder", full.getChildFile (".only-hidden"), childless, false},
        {"empty, items recorded", empty, withChildren, false},
        {"empty, nothing recorded", empty, childless, true},
        {"hidden entry only, items recorded", full, withChildren, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (isUserContentRootFolderAvailable (c.root, c.folder), c.available) << c.name;
}

TEST_F (IndexingTest, OnlyTheFirstOverlongPathIsLeftOut)
{
    const auto longName = [] (juce::juce_wchar character, int count)
    { return juce::String::repeatedString (juce::String::charToString (character), count); };

    // The limit is in bytes: two-byte characters reach it at half the character count.
    const auto multiByte = "/a/b/" + longName (0xe9, PATH_MAX / 2);
    const auto shortPath = (disk / "short").getFullPathName();

    EXPECT_FALSE (scanner->checkPathTooLong (shortPath));
    EXPECT_TRUE (scanner->getLongPathNote().isEmpty());
    EXPECT_TRUE (scanner->checkPathTooLong (multiByte));
    // The note holds the folder of the path without the overlong name, after three dots.
    EXPECT_EQ (scanner->getLongPathNote(), ".../a/b/");
    // This path is too long as well, but a note is already held: the answer is false, and the note
    // goes on naming the first path.
    EXPECT_FALSE (scanner->checkPathTooLong ("/c/d/" + longName ('x', PATH_MAX)));
    EXPECT_EQ (scanner->getLongPathNote(), ".../a/b/");
}
} // namespace
