// Removing vanished items: what a removed file carried goes to the archive by its content hash,
// folders are emptied leaf by leaf within a bounded slice of time, and the counts follow. The
// worker's loop is not started: each removal is handed over directly, as the loop would.

#include "worker_fixture.h"

#include <algorithm>
#include <map>

namespace
{
class ArchivingTest : public workertest::WorkerFixture
{
protected:
    juce::int64 countArchiveFiles()
    {
        auto* statement = archive.prepare ("select count(*) from FILES");
        StatementResetter resetter (statement);
        return statement->step() && !statement->done ? statement->getInt64 (0) : -1;
    }

    /** A clock that moves on by the step every time it is read. */
    void useSteppingClock (juce::uint32 step)
    {
        worker->setMillisecondClock ([this, step] { return fakeMilliseconds += step; });
    }

    std::atomic<juce::uint32> fakeMilliseconds{1000};
};

//==============================================================================
TEST_F (ArchivingTest, RemovedFileKeepsWhatItCarriedOnlyWhenThereIsSomethingToKeep)
{
    const juce::Uuid tag ("5e5e5e5e-0000-4000-8000-000000000001");

    struct Case
    {
        const char* name;
        bool hashed;          // has a content hash, tag and attribute worth archiving
        juce::uint64 flags;   // extra flag bits
        int archivedFiles;    // FILES rows afterwards
        int awaitingDecrease; // drop of the awaiting-analysis count
    };

    const Case cases[] = {
        {"tagged and hashed", true, 0, 1, 0},
        {"tagged, hashed, awaiting analysis", true, analyseHashFlag, 1, 0},
        {"nothing known, awaiting hash", false, analyseHashFlag, 0, 1},
        {"nothing known, nothing awaited", false, 0, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto hash =
            juce::String ("hash-") + juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz");
        const auto file = addFile ("kick.wav", root, c.flags);
        const auto item = itemOf (file);

        if (c.hashed)
        {
            item.setAttribute (DatabaseIds::fingerprint, hash);
            item.setAttribute ("comment", "dusty");
            item.assignTag (tag);
        }

        counts.totalFilesKnown = 10;
        counts.totalFilesAwaitingAnalysis = 5;
        const auto filesArchivedBefore = metrics.filesArchived.load();
        const auto archiveRowsBefore = countArchiveFiles();

        worker->processArchiveEntry (file);

        EXPECT_FALSE (database.containsItem (file));
        EXPECT_EQ (counts.totalFilesKnown.load(), 9);
        EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 5 - c.awaitingDecrease);
        EXPECT_EQ (metrics.filesArchived.load(), filesArchivedBefore + 1);
        EXPECT_EQ (countArchiveFiles(), archiveRowsBefore + c.archivedFiles);

        if (c.hashed)
        {
            const auto archived = archive.getArchivedData (hash);
            EXPECT_EQ (archived.tags, std::set<juce::Uuid>{tag});
            ASSERT_EQ (archived.attributes.count ("comment"), 1u);
            EXPECT_EQ (archived.attributes.at ("comment").toString(), "dusty");
            EXPECT_EQ (archived.attributes.count (DatabaseIds::localUserContentRoot.toString()), 0u);
        }
    }

    // A single file is no folder report.
    EXPECT_TRUE (log.linesContaining ("Skipped:").isEmpty());
}

TEST_F (ArchivingTest, NestedFoldersAreEmptiedLeafByLeafAndTheTopGoesLast)
{
    const auto top = addFolder ("Drums", root);
    const auto first = addFolder ("Kicks", top);
    const auto second = addFolder ("Snares", top);
    const auto inner = addFolder ("Deep", first);
    const auto files = std::vector<juce::Uuid>{addFile ("k1.wav", first), addFile ("k2.wav", inner),
                                               addFile ("s1.wav", second), addFile ("loose.wav", top)};

    std::map<juce::int64, juce::Uuid> uuidOfRow;

    for (auto& uuid : {top, first, second, inner, files[0], files[1], files[2], files[3]})
        uuidOfRow[rowIdOf (uuid)] = uuid;

    counts.totalFilesKnown = 4;
    useSteppingClock (0);
    const auto topPath = itemOf (top).getFolderPath();
    workertest::LibraryWriteRecorder recorder (database.getDb().getManagementConnection()->getHandle());

    worker->processArchiveEntry (top);

    std::vector<juce::Uuid> removed;

    for (auto row : recorder.getDeletedRows())
        removed.push_back (uuidOfRow.at (row));

    ASSERT_EQ (removed.size(), 8u);

    const auto position = [&removed] (const juce::Uuid& uuid)
    { return std::find (removed.begin(), removed.end(), uuid) - removed.begin(); };

    // A folder goes only after everything below it; the first child folder's branch goes first.
    EXPECT_LT (position (files[1]), position (inner));
    EXPECT_LT (position (inner), position (first));
    EXPECT_LT (position (files[0]), position (first));
    EXPECT_LT (position (first), position (files[2]));
    EXPECT_LT (position (files[2]), position (second));
    EXPECT_EQ (removed.back(), top);

    EXPECT_EQ (metrics.directoriesArchived.load(), 4);
    EXPECT_EQ (metrics.filesArchived.load(), 4);
    EXPECT_EQ (counts.totalFilesKnown.load(), 0);
    EXPECT_FALSE (database.containsItem (top));

    const auto reports = log.linesContaining ("archival Complete.");
    ASSERT_EQ (reports.size(), 1);
    EXPECT_EQ (reports[0],
               "Skipped: 4 and Archiving: 0 files in 0 seconds.. Item [" + topPath + "] archival Complete.");
    EXPECT_FALSE (queue.isQueuedForRemoval (top));
}

TEST_F (ArchivingTest, LargeFolderIsFinishedInLaterSlices)
{
    const auto folder = addFolder ("Loops", root);
    const int numFiles = 12;

    for (int i = 0; i < numFiles; ++i)
        addFile ("loop" + juce::String (i) + ".wav", folder);

    // Every reading of the clock is a second later: a slice ends after a few files.
    useSteppingClock (1000);
    counts.totalFilesKnown = numFiles;

    worker->processArchiveEntry (folder);

    const auto left = itemOf (folder).getChildCount();
    EXPECT_GT (left, 0);
    EXPECT_LT (left, numFiles);
    EXPECT_EQ (counts.totalFilesKnown.load(), left);
    const auto reAdded = log.linesContaining ("re-added to archive queue.");
    ASSERT_EQ (reAdded.size(), 1);
    EXPECT_TRUE (
        reAdded[0].startsWith ("Skipped: " + juce::String (numFiles - left) + " and Archiving: 0 files in "));
    EXPECT_TRUE (reAdded[0].endsWith (" seconds.. Item [Loops] re-added to archive queue."));
    EXPECT_EQ (queue.takeNextRemoval(), folder);

    // The following calls go on where the last stopped, until the folder itself goes.
    for (int call = 0; call < numFiles && database.containsItem (folder); ++call)
    {
        worker->processArchiveEntry (folder);

        if (database.containsItem (folder))
        {
            EXPECT_EQ (queue.takeNextRemoval(), folder);
        }
    }

    EXPECT_FALSE (database.containsItem (folder));
    EXPECT_TRUE (queue.takeNextRemoval().isNull());
    EXPECT_EQ (metrics.filesArchived.load(), numFiles);
    EXPECT_EQ (metrics.directoriesArchived.load(), 1);
    EXPECT_EQ (counts.totalFilesKnown.load(), 0);
    EXPECT_EQ (log.linesContaining ("archival Complete.").size(), 1);
}

TEST_F (ArchivingTest, EmptyFolderAndVanishedItem)
{
    const auto empty = addFolder ("Empty", root);
    const auto gone = juce::Uuid();
    counts.totalFilesKnown = 3;

    worker->processArchiveEntry (empty);

    EXPECT_FALSE (database.containsItem (empty));
    EXPECT_EQ (metrics.directoriesArchived.load(), 1);

    worker->processArchiveEntry (gone);
    worker->processArchiveEntry (empty); // removed already: the second removal finds nothing

    EXPECT_EQ (metrics.directoriesArchived.load(), 1);
    EXPECT_EQ (metrics.filesArchived.load(), 0);
    EXPECT_EQ (counts.totalFilesKnown.load(), 3);
    EXPECT_TRUE (database.containsItem (root));
    EXPECT_EQ (countArchiveFiles(), 0);
    EXPECT_TRUE (log.getLines().isEmpty());
}
} // namespace
