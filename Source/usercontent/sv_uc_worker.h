#pragma once

#include "sv_uc_analysis_pool_interface.h"
#include "sv_uc_indexing.h"
#include "sv_uc_queue.h"
#include "sv_uc_utils.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class ArchiveDatabase;
class CloudItem;
class LocalSampleDatabase;
class SvAccountInformation;
class SvLogger;

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The one background thread that keeps the library's record of the user's folders up to date.

    It takes work from the queue in a fixed order: folder scans, then renames and moves, then the
    archiving of vanished items, and only when none of these waits, analysis. It keeps the shared
    counts and an activity status for the status widgets, and reports metrics.

    Create, start and destroy it on the message thread: its notifications to the status widgets
    run there (a 40 ms timer and an asynchronous update).
*/
class UcWorkerThread : public juce::Thread, private juce::AsyncUpdater, private juce::Timer
{
public:
    /** @param analysisPool  null when there is no analysis pool: analysis then counts as paused
        The account is kept for the cloud-storage work that shares this thread; it may be null.
    */
    UcWorkerThread (LocalSampleDatabase& database, ArchiveDatabase& archiveDatabase, zel::AppOptions& options,
                    SvAccountInformation* account, SvLogger& log, UserContentQueue& queue,
                    UcIndexing& indexer, UcAnalysisPoolInterface* analysisPool, user_content::UiStats& counts,
                    UcMetrics& metrics);

    /** Stops the thread (20 s limit) and writes the closing metrics line. */
    ~UcWorkerThread() override;

    //==============================================================================
    using StatusCallback = std::function<void (user_content::Status, bool changed)>;
    using UiStatusCallback =
        std::function<void (user_content::Status, const user_content::UiStats&, const juce::File&)>;

    /** Called on the message thread while the status is Idle or Paused, with the changed flag. */
    void setStatusCallback (StatusCallback callback);

    /** Called on the message thread with a copy of the counts and, while scanning, the folder. */
    void setUiStatusCallback (UiStatusCallback callback);

    /** True while the status is Starting to Analysing. */
    bool isBusy() const;

    /** The current status. Any thread. */
    user_content::Status getStatus() const { return (user_content::Status)status.load(); }

    /** False until the one-time start-up pass has finished. */
    bool isStarting() const { return starting.load(); }

    /** True when the worker rests, idle or paused, with no scan, move or removal queued. From its
        first pass until the queued indexing work is done its status stays between Starting and
        Archiving, so with everything queued before it starts this can only mean the work is done.
    */
    bool isSettled() const;

    /** Wakes the loop from any of its waits. Any thread. */
    void wake() { notify(); }

    //==============================================================================
    /** Archives and removes one vanished item (a folder in 3 s slices). Worker thread; public for tests. */
    void processArchiveEntry (const juce::Uuid& uuid);

    /** The first folder without child folders reached by following the first child folder. */
    CloudItem findFirstLeafFolder (const CloudItem& folder);

    /** Applies one rename or move to the library rows (never to the disk). Worker thread; public for tests.
     */
    void processMove (const MoveInstruction& move);

    /** Replaces the millisecond counter used for the archiving slices; tests give their own. */
    void setMillisecondClock (std::function<juce::uint32()> clock);

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void oneTimeStartup();
    void flagItemsForReanalysis();
    void updateUserContentFileCountsFromDB();
    void setStatus (user_content::Status newStatus);
    void processScanQueue();
    void processRemovals();
    void runAnalysis();
    void notifyUi();

    LocalSampleDatabase& database;
    ArchiveDatabase& archiveDatabase;
    zel::AppOptions& options;
    SvAccountInformation* account;
    SvLogger& log;
    UserContentQueue& queue;
    UcIndexing& indexer;
    UcAnalysisPoolInterface* analysisPool;
    user_content::UiStats& counts;
    UcMetrics& metrics;

    juce::CriticalSection statusLock;
    StatusCallback statusCallback;
    UiStatusCallback uiStatusCallback;
    std::unique_ptr<ScanInstruction> currentScanItem;
    std::atomic<int> status{user_content::Idle};
    std::atomic<bool> changed{false};
    std::atomic<bool> starting{true};
    std::atomic<bool> analysing{false};
    bool wokeAfterTimeout = false;
    std::function<juce::uint32()> millisecondClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcWorkerThread)
};
