#include "sv_uc_worker.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <database/sv_wal_writeback.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <cstdlib>

namespace
{
const char* const workerSourceName = "sv_uc_worker";

/** The analysis speed at which the user has switched analysis off. */
constexpr int analysisSpeedPaused = 3;

/** The analysis speed at which the pool runs on a quarter of the processors. */
constexpr int analysisSpeedLowCpu = 2;

/** Flagged items fetched at once at full speed (reduced speed fetches a quarter of the CPUs). */
constexpr int fullSpeedFetchSize = 1000;

/** How long the feed rests between passes, and while the pool finishes its last jobs; the pool's
    call for more work ends either wait early.
*/
constexpr int feedPassWaitMs = 40;
constexpr int busyPoolWaitMs = 100;

/** The pool's limits for dropping its jobs when the feed ends: a long first try for analyses
    that are slow to notice they were interrupted, then one shorter.
*/
constexpr int firstJobRemovalLimitMs = 30000;
constexpr int secondJobRemovalLimitMs = 10000;

/** Finished analyses counted before the library's change counter moves. */
constexpr juce::int64 itemsPerContentVersionBump = 500;

/** Flag writes per transaction: short enough that other threads get the database in between. */
constexpr size_t flagBatchSize = 2000;

/**
    Counts the items a run of scans or removals changes and moves the library's change counter
    once per 500 of them, and once more at the end for the rest, so views refresh once per batch
    rather than once per item.
*/
class ChangedItemsBatch
{
public:
    explicit ChangedItemsBatch (LocalSampleDatabase& databaseToTell) : database (databaseToTell) {}

    ~ChangedItemsBatch()
    {
        if (changedSinceBump > 0)
            database.incrementContentVersion();
    }

    void add (juce::int64 changedItems)
    {
        changedSinceBump += std::abs (changedItems);

        if (changedSinceBump > itemsPerBump)
        {
            database.incrementContentVersion();
            changedSinceBump = 0;
        }
    }

private:
    static constexpr juce::int64 itemsPerBump = 500;

    LocalSampleDatabase& database;
    juce::int64 changedSinceBump = 0;

    JUCE_DECLARE_NON_COPYABLE (ChangedItemsBatch)
};

juce::int64 workerFlagMask (int bit)
{
    return (juce::int64)CloudItemFlags::mask (bit);
}

juce::String parentPathOf (const juce::String& path)
{
    return juce::File (path).getParentDirectory().getFullPathName();
}
} // namespace

//==============================================================================
UcWorkerThread::UcWorkerThread (LocalSampleDatabase& databaseToUse, ArchiveDatabase& archive,
                                zel::AppOptions& appOptions, SvAccountInformation* accountInformation,
                                SvLogger& logger, UserContentQueue& workQueue, UcIndexing& scanner,
                                UcAnalysisPoolInterface* pool, user_content::UiStats& sharedCounts,
                                UcMetrics& sharedMetrics)
    : juce::Thread ("UcWorkerThread"), database (databaseToUse), archiveDatabase (archive),
      options (appOptions), account (accountInformation), log (logger), queue (workQueue), indexer (scanner),
      analysisPool (pool), counts (sharedCounts), metrics (sharedMetrics),
      millisecondClock ([] { return juce::Time::getMillisecondCounter(); })
{
    metrics.reset();
    queue.setStopCheck ([this] { return threadShouldExit(); });
    startTimer (40);
}

UcWorkerThread::~UcWorkerThread()
{
    // The timer and the asynchronous update belong to the message thread: they must not fire
    // into a half-destroyed object while the thread is being stopped.
    stopTimer();
    cancelPendingUpdate();

    stopThreadOrCrash (*this);

    // The loop may have asked for an update between the cancel and its end.
    cancelPendingUpdate();

    // The scanner asks the queue whether to stop; the check it holds points into this object.
    queue.setStopCheck ([] { return false; });

    {
        const juce::ScopedLock sl (statusLock);
        metrics.report (true, counts);
    }

    statusCallback = nullptr;
    uiStatusCallback = nullptr;
    currentScanItem.reset();
}

//==============================================================================
void UcWorkerThread::setStatusCallback (StatusCallback callback)
{
    statusCallback = std::move (callback);
}

void UcWorkerThread::setUiStatusCallback (UiStatusCallback callback)
{
    uiStatusCallback = std::move (callback);
}

bool UcWorkerThread::isBusy() const
{
    const auto current = status.load();
    return current >= user_content::Starting && current <= user_content::Analysing;
}

void UcWorkerThread::setMillisecondClock (std::function<juce::uint32()> clock)
{
    millisecondClock =
        clock != nullptr ? std::move (clock) : [] { return juce::Time::getMillisecondCounter(); };
}

//==============================================================================
bool UcWorkerThread::isSettled() const
{
    const auto current = getStatus();

    // The status reads Paused as soon as the user pauses, while the feed still drops its jobs:
    // it rests only once that pass has ended.
    return !isStarting() && !analysing.load() && queue.getNextTaskKind() == UserContentQueue::analysisTask &&
           (current == user_content::Idle || current == user_content::Paused);
}

void UcWorkerThread::run()
{
    setPriority (juce::Thread::Priority::low);

    // Give the rest of the application's start a head start; any queued work wakes us earlier.
    wait (5000);

    if (threadShouldExit())
        return;

    const ConnectionRetirer databaseRetirer (database.getDb());
    const ConnectionRetirer archiveRetirer (archiveDatabase);

    // A scan writes many pages; checkpointing every 1000 of them would stall it. A log let grow
    // much further stalls it too: each page of a longer file is new to the page cache, and the
    // last connection's close syncs and deletes all of it (a first index of 20,000 files writes
    // 150 MB of log: 10,000 pages is about a quarter of that). A batch of new files goes in with
    // one statement whose undo record (some hundred kilobytes) would otherwise go to a temporary
    // file of its own, made and deleted for every batch.
    for (const auto* pragma : {"pragma wal_autocheckpoint=10000", "pragma temp_store=memory"})
    {
        auto* statement = database.getDb().prepare (pragma);
        StatementResetter resetter (statement);
        statement->step();
    }

    oneTimeStartup();

    log.log ("**************************************\n");
    log.log ("Worker thread Starting...");
    status = user_content::Starting;

    while (!threadShouldExit())
    {
        const auto kind = queue.getNextTaskKind();

        if (kind == UserContentQueue::scanTask)
        {
            processScanQueue();
        }
        else if (kind == UserContentQueue::moveTask)
        {
            if (auto move = queue.takeNextMove())
            {
                setStatus (user_content::Moving);
                processMove (*move);
            }
        }
        else if (kind == UserContentQueue::removalTask)
        {
            setStatus (user_content::Archiving);
            processRemovals();
        }
        else
        {
            if (queue.hasWork())
            {
                runAnalysis();
            }
            else
            {
                setStatus (user_content::Idle);

                // Nothing carries an analysis flag any more, so a non-zero count is stale.
                if (counts.totalFilesAwaitingAnalysis.load() > 0)
                    updateUserContentFileCountsFromDB();
            }
        }

        {
            const juce::ScopedLock sl (statusLock);
            metrics.report (false, counts);
        }

        if (threadShouldExit())
            break;

        // After a scan, move or removal the next pass comes at once: it finds the next piece of
        // work or settles the status, which would otherwise still read Scanning or Archiving for
        // the whole long wait below.
        if (kind != UserContentQueue::analysisTask)
            continue;

        // Going straight on only makes sense while analysis can make progress: an idle or paused
        // worker would otherwise spin over the same waiting items without ever sleeping. A feed
        // that ended while still Analysing either gave way to indexing work or found nothing
        // left; either way the next pass decides at once, rather than showing Analysing through
        // the long wait below.
        const auto current = status.load();

        if (current != user_content::Idle && current != user_content::Paused)
            continue;

        // A wake during the short wait means new work: take it now rather than after the long one.
        if (wait (500))
        {
            wokeAfterTimeout = false;
            continue;
        }

        if (threadShouldExit())
            break;

        wokeAfterTimeout = !wait (5000);
    }

    log.log ("Worker thread shutting down. Status:" + juce::String (status.load()) + "\n");
}

//==============================================================================
void UcWorkerThread::oneTimeStartup()
{
    const ScopedLogTimer timer ("UcWorkerThread oneTimeStartup", 10000, &log);

    // Deferred hashes are no longer computed later: every such file gets a hash request instead.
    const auto deferredHash = workerFlagMask (CloudItemFlags::DEFERRED_HASH);

    if (database.hasFilesWithAllFlags (deferredHash))
    {
        const ScopedTransaction transaction (database.getDb());
        database.replaceFlagsOnFiles (deferredHash, workerFlagMask (CloudItemFlags::ANALYSE_HASH));
    }

    flagItemsForReanalysis();

    if (analysisPool != nullptr)
    {
        analysisPool->checkDecodeTrackers();
        analysisPool->createTaggers();
    }

    updateUserContentFileCountsFromDB();
    starting = false;
}

void UcWorkerThread::flagItemsForReanalysis()
{
    const ScopedLogTimer timer ("UcWorkerThread::flagItemsForReanalysis", 1000, &log);

    const auto addFlags = [this] (const std::vector<juce::Uuid>& items, juce::int64 flags)
    {
        for (size_t start = 0; start < items.size() && !threadShouldExit(); start += flagBatchSize)
        {
            const ScopedTransaction transaction (database.getDb());
            const auto end = std::min (items.size(), start + flagBatchSize);

            for (auto i = start; i < end; ++i)
            {
                auto* statement = database.getDb().prepare (
                    "UPDATE clouditems SET syncFlag=syncFlag | :newFlag WHERE itemuuid=:uuid");
                StatementResetter resetter (statement);
                statement->bindInt64 (1, flags);
                statement->bindUuid (2, items[i]);
                statement->step();
            }
        }
    };

    const auto logFlagged = [this] (size_t count, const juce::String& purpose)
    {
        log.logEvent (
            LogEvent ({}, Criticality::info,
                      "Flagged " + juce::String ((juce::int64)count) + " CloudItems for " + purpose + ".",
                      __FILE__, __LINE__));
    };

    // REX files are analysed only while the user allows it; the list is read from our options.
    auto extensions = zel::getSupportedAudioExtensions (false);

    if (!static_cast<bool> (options.getValue (SettingsKeys::analyse_rex_files)))
    {
        extensions.removeString ("rex");
        extensions.removeString ("rx2");
    }

    const auto outdated = database.getUserFilesNeedingAnalysis (extensions, this);
    addFlags (outdated, workerFlagMask (CloudItemFlags::ANALYSE_FEATURES) |
                            workerFlagMask (CloudItemFlags::ANALYSE_BPM_NOREPLACE));
    logFlagged (outdated.size(), "re-analysis");

    const auto unhashed = database.getUserFilesWithoutFingerprint (this);
    addFlags (unhashed, workerFlagMask (CloudItemFlags::ANALYSE_HASH));
    logFlagged (unhashed.size(), "re-hash");
}

void UcWorkerThread::updateUserContentFileCountsFromDB()
{
    user_content::UiStats fresh;

    {
        const ScopedLogTimer timer (
            "UcWorkerThread::updateUserContentFileCountsFromDB database.countUserContentFiles()", 1000, &log);
        fresh.totalFilesKnown = database.countUserContentFiles();
    }

    {
        const ScopedLogTimer timer ("UcWorkerThread::updateUserContentFileCountsFromDB "
                                    "database.countItemsWithFlag (CloudItemFlags::analysisFlags)",
                                    1000, &log);
        fresh.totalFilesAwaitingAnalysis = database.countItemsWithFlag (
            (juce::int64)CloudItemFlags::analysisMask(), LibraryFlagQueries::foldersAndFiles);
    }

    const ScopedLogTimer timer ("UcWorkerThread::updateUserContentFileCountsFromDB lock and assign", 1000,
                                &log);
    const juce::ScopedLock sl (statusLock);
    counts = fresh;
}

//==============================================================================
void UcWorkerThread::setStatus (user_content::Status newStatus)
{
    const auto previous = status.exchange (newStatus);

    if (newStatus != user_content::Scanning)
    {
        const juce::ScopedLock sl (statusLock);
        currentScanItem.reset();
    }

    if (previous != newStatus)
    {
        updateUserContentFileCountsFromDB();
        triggerAsyncUpdate();
    }
}

void UcWorkerThread::processScanQueue()
{
    ChangedItemsBatch changedItems (database);

    // A scan commits a batch every millisecond or two: have the log written as it grows, not
    // all at the next checkpoint.
    const WalWriteback writeback (database.getDb().getState() == SqliteDB::State::openOnFile
                                      ? database.getDb().getPath()
                                      : juce::String());

    while (!threadShouldExit())
    {
        auto instruction = queue.takeNextScanInstruction();

        if (instruction == nullptr)
            break;

        {
            const juce::ScopedLock sl (statusLock);
            currentScanItem = std::make_unique<ScanInstruction> (*instruction);
        }

        setStatus (user_content::Scanning);

        const auto knownBefore = counts.totalFilesKnown.load();
        indexer.startScan (*instruction);
        changedItems.add (counts.totalFilesKnown.load() - knownBefore);
    }
}

void UcWorkerThread::processRemovals()
{
    ChangedItemsBatch changedItems (database);

    while (!threadShouldExit())
    {
        juce::Uuid next;

        {
            // Scans and moves come first: a folder that reappeared must not be archived.
            const juce::ScopedLock ql (queue.getLock());

            if (queue.getNextTaskKind() != UserContentQueue::removalTask)
                break;

            next = queue.takeNextRemoval();
        }

        if (next.isNull())
            break;

        const auto knownBefore = counts.totalFilesKnown.load();
        processArchiveEntry (next);
        changedItems.add (counts.totalFilesKnown.load() - knownBefore);
    }
}

void UcWorkerThread::runAnalysis()
{
    struct AnalysisPass
    {
        explicit AnalysisPass (std::atomic<bool>& flagToUse) : flag (flagToUse) { flag = true; }
        ~AnalysisPass() { flag = false; }
        std::atomic<bool>& flag;
    } const pass (analysing);

    if (analysisPool == nullptr)
    {
        setStatus (user_content::Paused);
        return;
    }

    auto& pool = *analysisPool;
    const auto analysisSpeed = [this] { return (int)options.getValue (SettingsKeys::analysis_speed); };

    // Only a running analysis is expected to be woken by its pool; a paused one sleeps on purpose.
    if (wokeAfterTimeout && analysisSpeed() != analysisSpeedPaused)
        logAnalyticsEvent (workerSourceName, __LINE__, Criticality::info,
                           "UcWorkerThread::run was woken after a time out but had analysis work to do, this "
                           "is a sign something didn't notify");

    juce::int64 finishedSum = 0, changedSum = 0;

    const auto applySummary = [&] (const UcAnalysisStats& summary)
    {
        {
            const juce::ScopedLock sl (statusLock);
            counts.totalFilesAwaitingAnalysis -= summary.finished;
            counts.filesSkipped += summary.deferred;
            counts.totalFilesKnown -= summary.invalidItems;
            counts.analysisRate = summary.rate;
        }

        // Views refresh once per batch of finished items rather than once per item.
        finishedSum += summary.finished;

        if (finishedSum > itemsPerContentVersionBump)
        {
            database.incrementContentVersion();
            finishedSum = 0;
        }

        // Only ever raised here: the status callback clears it once it has been reported, and a
        // change that has not been reported yet must not be forgotten by a later quiet call.
        changedSum += summary.applied;

        if (changedSum > 0)
            changed = true;
    };

    pool.resetRate();

    while (queue.getNextTaskKind() == UserContentQueue::analysisTask && !threadShouldExit())
    {
        if (analysisSpeed() == analysisSpeedPaused)
        {
            pool.resetRate();
            setStatus (user_content::Paused);
            break;
        }

        setStatus (user_content::Analysing);

        // Leaving full speed drops the waiting jobs, so the reduced backlog holds at once.
        const bool shouldRunAtFullSpeed = analysisSpeed() != analysisSpeedLowCpu;

        if (shouldRunAtFullSpeed != pool.isFullSpeed())
            pool.setFullSpeed (shouldRunAtFullSpeed);

        // The user's own requests go to the front of the pool, ahead of anything fetched below.
        // The queue's lock is released before the pool's is taken.
        for (const auto& requested : queue.takeAllAnalysisRequests())
            pool.queueItemFirst (requested);

        if (pool.wantsMoreWork())
        {
            applySummary (pool.processResults());

            const auto fetchSize =
                pool.isFullSpeed() ? fullSpeedFetchSize : std::max (1, pool.getNumLogicalCpus() / 4);
            const auto fetched = queue.takeAnalysisBatch (fetchSize);

            if (fetched.empty())
            {
                if (!pool.isBusy())
                    break;

                wait (busyPoolWaitMs);
            }

            for (const auto& uuid : fetched)
                pool.queueItem (uuid);
        }

        wait (feedPassWaitMs);
        applySummary (pool.processResults());
    }

    // Unfinished items keep their flags and are fetched again by a later call.
    if (!pool.removeAllJobs (true, firstJobRemovalLimitMs))
        pool.removeAllJobs (true, secondJobRemovalLimitMs);

    if (!threadShouldExit())
        applySummary (pool.processResults());

    if (finishedSum > 0)
        database.incrementContentVersion();
}

//==============================================================================
void UcWorkerThread::processMove (const MoveInstruction& move)
{
    log.log ("moving: " + move.from + " to " + move.to);

    // Without a usable record of either end, the scans of both folders work out what happened.
    const auto scanBothParents = [this, &move]
    {
        queue.addScanInstruction (parentPathOf (move.from), 1);
        queue.addScanInstruction (parentPathOf (move.to), 1);
    };

    const auto oldUuid = database.findItemByPath (move.from, nullptr);

    if (oldUuid.isNull())
    {
        scanBothParents();
        return;
    }

    const auto oldItem = CloudItem::forUuid (database, oldUuid);
    const auto newUuid = database.findItemByPath (move.to, nullptr);

    if (!newUuid.isNull())
    {
        // The target is recorded already (the watcher saw it appear first): it inherits what the
        // user and the analysis gave the old item, and the scans remove the old one.
        applyArchiveDataToCloudItem (CloudItem::forUuid (database, newUuid),
                                     ArchivedItemData::fromItem (oldItem));

        scanBothParents();
        return;
    }

    const auto oldParent = oldItem.getParentUuid();
    const auto newParent = database.findItemByPath (parentPathOf (move.to), nullptr);

    // Re-parenting under the null uuid would leave the item reachable from nowhere; the scans
    // record the new folder first and find the file there.
    if (newParent.isNull())
    {
        scanBothParents();
        return;
    }

    {
        const ScopedLogTimer timer ("processMove txn", 10000, &log);
        const ScopedTransaction transaction (database.getDb());
        oldItem.setNameAndParent (move.to, newParent);
    }

    if (auto* notifier = database.getNotifier())
    {
        notifier->itemChanged (oldParent, 2);
        notifier->itemChanged (newParent, 2);
        notifier->itemChanged (oldUuid, 1);
    }
}

//==============================================================================
void UcWorkerThread::handleAsyncUpdate()
{
    notifyUi();

    const auto current = status.load();

    if ((current == user_content::Idle || current == user_content::Paused) && statusCallback != nullptr)
        statusCallback ((user_content::Status)current, changed.exchange (false));
}

void UcWorkerThread::timerCallback()
{
    const auto current = status.load();

    if (current == user_content::Scanning || current == user_content::Archiving ||
        current == user_content::Analysing)
        notifyUi();
}

void UcWorkerThread::notifyUi()
{
    const auto reported =
        analysisPool != nullptr && analysisPool->isBusy() ? user_content::Analysing : getStatus();

    user_content::UiStats copy;
    juce::String scanPath;

    {
        const juce::ScopedLock sl (statusLock);
        copy = counts;

        if (currentScanItem != nullptr)
            scanPath = currentScanItem->path;
    }

    if (uiStatusCallback == nullptr)
        return;

    uiStatusCallback (reported, copy,
                      reported == user_content::Scanning && juce::File::isAbsolutePath (scanPath)
                          ? juce::File (scanPath)
                          : juce::File());
}
