// The worker's loop and its moves: the start-up pass over the library's flags, the order in which
// queued work is served, resting while analysis cannot run, and renames applied to the rows.

#include "worker_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <zel/zel_settings_keys.h>

#include <set>

namespace
{
// Runs a real worker against the fixture's in-memory library and checks what it leaves behind in
// row flags, counters, status reports and queued scans. Tests seed rows and install their
// callbacks first, then start the worker and pump the message loop until it settles or a condition
// holds, because work and reports arrive from another thread. Where a different worker is needed,
// the wake pointer is cleared before the old one is destroyed, and makeWorker sets it again. The
// move test never starts the loop: it calls processMove on the test thread and reads the queue
// itself.
class WorkerTest : public workertest::WorkerFixture
{
protected:
    // Replaces the whole flag word instead of adding bits, so callers must pass userContentFlag
    // too if the row is to keep it.
    void setFlags (const juce::Uuid& item, juce::uint64 flags)
    {
        auto* statement = database.getDb().prepare ("update CLOUDITEMS set syncFlag = ? where itemuuid = ?");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, (juce::int64)flags);
        statement->bindUuid (2, item);
        statement->step();
    }

    // Touches the disk only. A test that also wants the folder recorded in the library has to add
    // a row of the same name with addFolder.
    juce::File makeFolderOnDisk (const juce::String& name)
    {
        const auto folder = rootFolder.getChildFile (name);
        folder.createDirectory();
        return folder;
    }
};

//==============================================================================
TEST_F (WorkerTest, StartUpTurnsDeferredHashesIntoHashRequestsOnFilesOnly)
{
    // The folder carries the deferred flag as well, so a start-up pass that ignored the difference
    // between folders and files would be caught below.
    const auto folder = addRow ("Old", true, userContentFlag | deferredHashFlag, root);
    const auto deferred = {addFile ("a.wav", folder, deferredHashFlag),
                           addFile ("b.aif", folder, deferredHashFlag)};
    const auto plain = addFile ("c.wav", folder);

    std::vector<user_content::Status> reported;
    // Set before the thread starts, so that the first status change is not missed.
    worker->setStatusCallback ([&reported] (user_content::Status status, bool)
                               { reported.push_back (status); });

    startWorker();
    ASSERT_TRUE (waitUntilSettled());

    for (auto& file : deferred)
    {
        EXPECT_EQ (flagsOf (file) & deferredHashFlag, 0u);
        EXPECT_NE (flagsOf (file) & analyseHashFlag, 0u);
    }

    // Masking with both bits checks two things at once: the folder keeps its deferred bit and has
    // gained no hash request.
    EXPECT_EQ (flagsOf (folder) & (deferredHashFlag | analyseHashFlag), deferredHashFlag);

    // Never analysed: flagged for analysis, but it had no deferred hash to turn into a request.
    EXPECT_EQ (flagsOf (plain) & (analyseFeaturesFlag | analyseBpmNoReplaceFlag),
               analyseFeaturesFlag | analyseBpmNoReplaceFlag);

    // Without an analysis pool the flagged files wait, and the worker says it is paused.
    EXPECT_EQ (worker->getStatus(), user_content::Paused);
    // Two deferred files and one plain one; the folder and the root are not counted.
    EXPECT_EQ (counts.totalFilesKnown.load(), 3);
    EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 3);
    // The worker can settle before its report has been delivered, so the messages are pumped until
    // one arrives.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&reported] { return !reported.empty(); }));
    EXPECT_EQ (reported.back(), user_content::Paused);
}

TEST_F (WorkerTest, FlagsOutdatedAnalysisInTransactionsOfAtMost2000)
{
    std::vector<juce::Uuid> files;

    {
        // Without a surrounding transaction SQLite would commit each of the 4500 inserts
        // separately. The block ends it before the worker begins its own transactions on the same
        // connection.
        const ScopedTransaction transaction (database.getDb());

        for (int i = 0; i < 4500; ++i)
            files.push_back (addFile ("f" + juce::String (i) + ".wav", root));
    }

    // Installed before the start, so the very first batch is counted.
    workertest::LibraryWriteRecorder recorder (database.getDb().getManagementConnection()->getHandle());
    startWorker();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !worker->isStarting(); }));

    const auto perCommit = recorder.getUpdatesPerCommit();
    // An ASSERT, because the next check forms an iterator three places past the beginning.
    ASSERT_GE (perCommit.size(), 3u);
    // 4500 files split into 2000 + 2000 + 500. Later commits may follow and are held only to the
    // upper limit.
    EXPECT_EQ (std::vector<int> (perCommit.begin(), perCommit.begin() + 3),
               (std::vector<int>{2000, 2000, 500}));

    for (auto updates : perCommit)
        EXPECT_LE (updates, 2000);

    // ASSERT stops at the first unflagged file instead of reporting up to 4500 failures.
    for (auto& file : files)
        ASSERT_EQ (flagsOf (file) & analyseFeaturesFlag, analyseFeaturesFlag);
}

TEST_F (WorkerTest, RexFilesAreFlaggedForAnalysisOnlyWhenTheUserAllowsIt)
{
    const auto rex = addFile ("break.rex", root);
    const auto wav = addFile ("break.wav", root);

    for (const bool allowed : {false, true})
    {
        SCOPED_TRACE (allowed ? "allowed" : "not allowed");
        const svtest::ScopedAppOption option (SettingsKeys::analyse_rex_files, allowed);
        // Takes both rows back to never analysed. The first round leaves the wav flagged, and
        // without this the second round's check would pass on that old bit.
        setFlags (rex, userContentFlag);
        setFlags (wav, userContentFlag);

        // The queue's callback wakes the worker through this pointer, so it must be null before
        // the worker it points to is destroyed. A new worker is needed in each round because the
        // flagging happens at start-up.
        workerForWakes = nullptr;
        worker.reset();
        makeWorker();
        startWorker();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !worker->isStarting(); }));

        EXPECT_EQ ((flagsOf (rex) & analyseFeaturesFlag) != 0, allowed);
        EXPECT_NE (flagsOf (wav) & analyseFeaturesFlag, 0u);
    }
}

TEST_F (WorkerTest, RestsWhileIdleOrPausedAndWakesWhenTold)
{
    std::vector<juce::String> metricsLines;
    metrics.setLineSink ([&metricsLines] (const juce::String& line) { metricsLines.push_back (line); });

    // A failed ASSERT in here returns from the lambda only; the test itself goes on.
    const auto expectResting = [this] (user_content::Status expected)
    {
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_EQ (worker->getStatus(), expected);

        // Every pass reads the metrics clock once. A resting loop sleeps at least 500 ms between
        // passes, so a short look sees at most the pass in hand end; a spinning one, hundreds.
        const auto passesBefore = metricsClockReads.load();
        svtest::pumpMessagesFor (300);
        EXPECT_LE (metricsClockReads.load() - passesBefore, 2);

        // It sleeps on its event: a wake brings the next pass.
        const auto passesAfter = metricsClockReads.load();
        worker->wake();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return metricsClockReads.load() > passesAfter; }));
    };

    startWorker();
    expectResting (user_content::Idle);

    // A count left over from work that has gone is corrected by the next idle pass.
    counts.totalFilesAwaitingAnalysis = 7;
    // The counter is changed behind the worker's back, so it has to be woken to look again.
    worker->wake();
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([this] { return counts.totalFilesAwaitingAnalysis.load() == 0; }));

    // A file awaiting analysis that nothing can analyse must not keep the worker busy.
    addFile ("new.wav", root, analyseHashFlag);
    // addFile writes the row straight into the database and not through the queue, whose callback
    // would otherwise wake the worker.
    worker->wake();
    // Waits for the new status first, since the worker may still count as settled from its idle
    // rest.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return worker->getStatus() == user_content::Paused; }));
    expectResting (user_content::Paused);
    EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 1);

    workerForWakes = nullptr;
    // Destroying the worker here makes it write its closing metrics line before the check, which
    // expects that one line for the whole run.
    worker.reset();
    ASSERT_EQ (metricsLines.size(), 1u);
    EXPECT_TRUE (metricsLines[0].contains ("sonivault_closing_now=true"));
}

// Queues two removals, then adds a scan from within the log callback when the first removal
// reports completion. The scan must overtake the second removal, which shows in the second file
// still being recorded when the scan ends.
TEST_F (WorkerTest, ScanQueuedDuringRemovalsRunsBeforeTheRemainingOnes)
{
    const auto fresh = makeFolderOnDisk ("Fresh");
    addFolder ("Fresh", root);
    const auto goneFolder = addFolder ("Gone", root);
    addFile ("inside.wav", goneFolder);
    const auto goneFile = addFile ("gone.wav", root);

    queue.queueRemoval (goneFolder);
    queue.queueRemoval (goneFile);

    std::atomic<bool> scanQueued{false}, scanCompleted{false}, fileRecordedAtScan{false};

    log.onLine = [&] (const juce::String& line)
    {
        // The exchange lets only the first completion line queue a scan; the second removal may
        // log the same text.
        if (line.contains ("archival Complete.") && !scanQueued.exchange (true))
            queue.addScanInstruction (fresh.getFullPathName(), 1);
    };

    scanOwner.onScanCompleted = [&]
    {
        // Stored before scanCompleted, so that whoever sees the scan as completed also sees this
        // result.
        fileRecordedAtScan = database.containsItem (goneFile);
        scanCompleted = true;
    };

    startWorker();
    // Waiting for the file to go as well proves that the overtaken removal is still carried out.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return scanCompleted.load() && !database.containsItem (goneFile); }));

    EXPECT_TRUE (scanQueued.load());
    EXPECT_TRUE (fileRecordedAtScan.load());
    EXPECT_FALSE (database.containsItem (goneFolder));
}

TEST_F (WorkerTest, StatusWidgetsAreShownTheFolderBeingScanned)
{
    const auto folder = makeFolderOnDisk ("Kicks");
    addFolder ("Kicks", root);
    addFile ("old.wav", root, analyseHashFlag);

    // Keeps a signal given before anyone waits, so it does not matter whether the widget update or
    // the end of the scan comes first.
    juce::WaitableEvent folderShown;
    std::vector<std::pair<user_content::Status, juce::File>> shown;

    worker->setUiStatusCallback (
        [&] (user_content::Status status, const user_content::UiStats& stats, const juce::File& scanned)
        {
            shown.emplace_back (status, scanned);

            // The count of 1 is old.wav, the only file recorded; the scanned folder is empty.
            if (status == user_content::Scanning && scanned == folder && stats.totalFilesKnown.load() == 1)
                folderShown.signal();
        });

    // The scan is held at its end until the message thread has shown it.
    std::atomic<bool> shownDuringScan{false};
    // Blocks the worker thread while waitUntilSettled pumps messages on the test thread. If the
    // folder is never shown, the wait ends after 10 seconds with false and the test fails instead
    // of hanging.
    scanOwner.onScanCompleted = [&] { shownDuringScan = folderShown.wait (10000); };

    queue.addScanInstruction (folder.getFullPathName(), 1);
    startWorker();
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_TRUE (shownDuringScan.load());

    // Once the scan is over the folder is no longer shown.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&shown] { return !shown.empty() && shown.back().first == user_content::Paused; }));
    EXPECT_EQ (shown.back().second, juce::File());
}

TEST_F (WorkerTest, RemovalsTellViewsToRefreshOncePer500ChangedFiles)
{
    {
        const ScopedTransaction transaction (database.getDb());

        for (int i = 0; i < 1200; ++i)
            queue.queueRemoval (addFile ("r" + juce::String (i) + ".wav", root));
    }

    // Read after the rows are added and before the start, so the difference covers just the
    // worker's own changes.
    const auto versionBefore = database.getContentVersion();
    startWorker();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return queue.getNextTaskKind() == UserContentQueue::analysisTask; }));

    // Cuts short the rest after the last removal, which the loop would otherwise sleep out.
    worker->wake();
    ASSERT_TRUE (waitUntilSettled());

    // 501 and 1002 changed files each complete a batch; the last 198 make the closing one.
    EXPECT_EQ (database.getContentVersion() - versionBefore, 3);
    // Files in the last, partly filled batch are counted too.
    EXPECT_EQ (metrics.filesArchived.load(), 1200);
}

/** Analyses the items it is given by clearing their analysis flags when asked for results, and
    counts what it is asked.
*/
class ClearingAnalysisPool : public UcAnalysisPoolInterface
{
public:
    explicit ClearingAnalysisPool (LocalSampleDatabase& databaseToClear) : database (databaseToClear) {}

    // The fixed answers describe a pool that is never busy and always wants more, so nothing on
    // the pool's side holds analysis back.
    bool isBusy() const override { return false; }
    void checkDecodeTrackers() override { ++preparations; }
    void createTaggers() override {}
    void queueItemFirst (const juce::Uuid& uuid) override { queueItem (uuid); }
    bool wantsMoreWork() const override { return true; }
    bool isFullSpeed() const override { return true; }
    void setFullSpeed (bool) override {}
    void resetRate() override {}
    int getNumLogicalCpus() const override { return 8; }
    bool removeAllJobs (bool, int) override { return true; }
    // Drops the callback, so this pool never asks the worker for more; the test has to wake it.
    void setWorkWanted (std::function<void()>) override {}

    bool queueItem (const juce::Uuid& uuid) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        queued.push_back (uuid);
        ++itemsQueued;
        return true;
    }

    // Empties the list, so an item is reported once: with one file queued, the first call answers
    // finished 1 and applied 1, the next 0 and 0.
    UcAnalysisStats processResults() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        UcAnalysisStats stats;

        for (const auto& uuid : queued)
        {
            workertest::clearAnalysisRequests (database, uuid);
            ++stats.finished;
            ++stats.applied;
        }

        queued.clear();
        return stats;
    }

    std::atomic<int> preparations{0}, itemsQueued{0};

private:
    LocalSampleDatabase& database;
    std::mutex lock;
    std::vector<juce::Uuid> queued;
};

TEST_F (WorkerTest, AnalysisRunsOnlyWhileTheUserLetsIt)
{
    // A local, and so destroyed before the fixture's worker member would be. That is why the test
    // ends by stopping the worker itself.
    ClearingAnalysisPool pool (database);
    const auto file = addFile ("new.wav", root, analyseHashFlag);
    std::vector<std::pair<user_content::Status, bool>> reported;

    {
        // Set before the worker starts, so no file can reach the pool early, and in force until
        // the end of this block.
        const svtest::ScopedAppOption paused (SettingsKeys::analysis_speed, 3);
        workerForWakes = nullptr;
        worker.reset();
        makeWorker (&pool);
        worker->setStatusCallback ([&reported] (user_content::Status status, bool changed)
                                   { reported.emplace_back (status, changed); });
        startWorker();

        ASSERT_TRUE (waitUntilSettled());
        EXPECT_EQ (worker->getStatus(), user_content::Paused);
        EXPECT_EQ (pool.preparations.load(), 1);
        EXPECT_EQ (pool.itemsQueued.load(), 0);
        EXPECT_NE (flagsOf (file) & analyseHashFlag, 0u);
    }

    // Switched on again: the next wake-up feeds the pool, and the worker goes idle once it is done.
    worker->wake();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return worker->getStatus() == user_content::Idle; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&reported] { return !reported.empty() && reported.back().first == user_content::Idle; }));

    EXPECT_EQ (flagsOf (file) & analyseHashFlag, 0u);
    EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 0);
    EXPECT_TRUE (reported.back().second);
    // Still 1: resuming feeds the pool without preparing it a second time.
    EXPECT_EQ (pool.preparations.load(), 1);

    // The worker uses the pool until it has stopped.
    workerForWakes = nullptr;
    worker.reset();
}

//==============================================================================
TEST_F (WorkerTest, MovesChangeRowsOnlyWhenBothEndsAreRecorded)
{
    const auto folderA = addFolder ("A", root);
    const auto folderB = addFolder ("B", root);
    const auto diskA = makeFolderOnDisk ("A");
    const auto diskB = makeFolderOnDisk ("B");
    const auto diskC = makeFolderOnDisk ("C"); // on disk, not yet recorded
    const juce::Uuid tag ("5e5e5e5e-0000-4000-8000-000000000002");

    struct Case
    {
        const char* description;
        const char* fromFolder;
        const char* fromName;
        const char* toFolder;
        const char* toName;
        bool oldRecorded, targetRecorded;
        const char* expectedFolder; // where the old row ends up; nullptr: no row
        const char* expectedName;
        // Folders expected in the scan queue, as a set because neither order nor repeats matter.
        std::set<juce::String> scannedFolders;
    };

    // The wav files exist as rows only, never on disk. In the fourth case the old row stays in A,
    // and both A and C are queued so that scanning can sort out the move.
    const Case cases[] = {
        {"rename in place", "A", "r1.wav", "A", "r2.wav", true, false, "A", "r2.wav", {}},
        {"into another recorded folder", "A", "m.wav", "B", "m.wav", true, false, "B", "m.wav", {}},
        {"old path unknown", "A", "u.wav", "B", "u.wav", false, false, nullptr, nullptr, {"A", "B"}},
        {"new folder not recorded", "A", "o.wav", "C", "o.wav", true, false, "A", "o.wav", {"A", "C"}},
        {"target recorded already", "A", "t.wav", "B", "t2.wav", true, true, "A", "t.wav", {"A", "B"}},
    };

    // Has no entry for C, so a case that records its target in C or expects a row there would
    // throw from at().
    const std::map<juce::String, juce::Uuid> folderRows{{"A", folderA}, {"B", folderB}};
    const std::map<juce::String, juce::File> folderFiles{{"A", diskA}, {"B", diskB}, {"C", diskC}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Null has to be asked for, as a default-constructed juce::Uuid is a random one.
        juce::Uuid oldItem = juce::Uuid::null(), target = juce::Uuid::null();

        if (c.oldRecorded)
        {
            oldItem = addFile (c.fromName, folderRows.at (c.fromFolder));
            itemOf (oldItem).setAttribute (DatabaseIds::fingerprint, juce::String ("hash-") + c.fromName);
            itemOf (oldItem).assignTag (tag);
        }

        if (c.targetRecorded)
            target = addFile (c.toName, folderRows.at (c.toFolder));

        worker->processMove ({folderFiles.at (c.fromFolder).getChildFile (c.fromName).getFullPathName(),
                              folderFiles.at (c.toFolder).getChildFile (c.toName).getFullPathName()});

        if (c.expectedFolder != nullptr)
        {
            const auto moved = itemOf (oldItem);
            EXPECT_EQ (moved.getName(), c.expectedName);
            EXPECT_EQ (moved.getParentUuid(), folderRows.at (c.expectedFolder));
        }

        if (c.targetRecorded)
        {
            // The target was added without a tag, so this one must have been carried over from the
            // old row, which itself stays where it was.
            EXPECT_EQ (itemOf (target).getTagUuids(), std::vector<juce::Uuid>{tag});
        }

        std::set<juce::String> scanned;

        // Taking the scans out also empties the queue for the next case.
        for (auto& scan : takeQueuedScans())
        {
            EXPECT_EQ (scan.force, 1);
            scanned.insert (juce::File (scan.path).getFileName());
        }

        EXPECT_EQ (scanned, c.scannedFolders);
    }
}
} // namespace
