#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

class CloudItem;
class LocalSampleDatabase;

namespace zel
{
class AppOptions;
}

//==============================================================================
/** A folder to scan. */
struct ScanInstruction
{
    juce::String path; ///< the folder's full path
    juce::Uuid
        rootUuid;  ///< the user-content root holding the folder; null for a folder that is to become a root
    int force = 0; ///< 0: an unchanged listing hash may skip the scan; 1: scan regardless
};

/** A file or folder whose name or place changed. */
struct MoveInstruction
{
    juce::String from; ///< the old full path
    juce::String to;   ///< the new full path
};

//==============================================================================
/**
    The hand-over point between the threads that notice folder work (the manager and its
    watchers on the message thread, the library commands, the scanner) and the one worker thread
    that does it: pending scans, moves, removals and analysis requests.

    Any thread may add; only the worker takes. Each operation holds the lock for its list work
    only, and the wake function is always called after the lock is released, so that waking the
    worker can never deadlock with a thread that holds the lock.

    Paths are compared exactly: on this system Kick.wav and kick.wav are two files.

    Create and destroy on the message thread (the library-folder warning uses a timer).
*/
class UserContentQueue : private juce::Timer
{
public:
    /** @param wake  called after every addition, outside the lock; notifies the worker */
    UserContentQueue (zel::AppOptions& options, LocalSampleDatabase& database, std::function<void()> wake);
    ~UserContentQueue() override;

    //==============================================================================
    /** Queues the first, forced scan of a folder that is to become a root; tells the user when
        the path is missing or not a folder.
    */
    void addRoot (const juce::String& folderPath);

    /** Queues a scan of a folder below a recorded root unless a queued scan already covers it
        (same folder or an ancestor, and forced when this one is). Folders of the library itself
        are refused with a warning at most every 10 s; folders under no root are dropped.
    */
    void addScanInstruction (const juce::String& folderPath, int force);

    /** Queues a rename or move. */
    void addMove (const juce::String& oldPath, const juce::String& newPath);

    /** Queues an item (file, folder or root) for archiving and removal; duplicates allowed. */
    void queueRemoval (const juce::Uuid& item);

    /** Queues the removal of a root; nothing when the uuid is not a user-content root. */
    void removeRoot (const juce::Uuid& root);

    /** removeRoot() of the item recorded at this path. */
    void removeRootAtPath (const juce::String& folderPath);

    /** True when the uuid waits among the removals. */
    bool isQueuedForRemoval (const juce::Uuid& item) const;

    /** Asks for the item's analysis now, when it carries an analysis flag. */
    void queueForAnalysis (const CloudItem& item);

    //==============================================================================
    /** Which list the worker serves next. */
    enum TaskKind
    {
        scanTask = 0,
        moveTask = 1,
        removalTask = 2,
        analysisTask = 3
    };

    /** scanTask while scans are queued, else moveTask while moves are, else removalTask while
        removals are, else analysisTask.
    */
    int getNextTaskKind() const;

    /** The first queued scan, removed from the queue; null when none. */
    std::unique_ptr<ScanInstruction> takeNextScanInstruction();

    /** The first queued move, removed from the queue; null when none. */
    std::unique_ptr<MoveInstruction> takeNextMove();

    /** The first queued removal, removed from the queue; the null uuid when none. */
    juce::Uuid takeNextRemoval();

    /** Up to count uuids: the latest analysis requests first, then library items carrying an
        analysis flag (queried after the lock is released). A uuid may appear twice.
    */
    std::vector<juce::Uuid> takeAnalysisBatch (int count);

    /** Up to 12 library items carrying an analysis flag. */
    std::vector<juce::Uuid> getPendingAnalysisItems();

    bool hasAnalysisRequests() const;

    /** Every analysis request, latest first; the list is emptied. */
    std::vector<juce::Uuid> takeAllAnalysisRequests();

    /** True when analysis requests are queued or the library has an item with an analysis flag. */
    bool hasWork();

    //==============================================================================
    /** The scanner asks this between files and folders; false until the worker installs its own. */
    bool shouldStop() const;

    /** Installs the stop check (the worker's threadShouldExit). */
    void setStopCheck (std::function<bool()> check);

    /** The lock of the lists; the worker takes it to look at several lists at once. */
    juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    void timerCallback() override;
    void wakeWorker();
    bool isRecordedFolder (const juce::String& path);

    zel::AppOptions& options;
    LocalSampleDatabase& database;
    const std::function<void()> wake;
    std::function<bool()> stopCheck;

    mutable juce::CriticalSection lock;
    bool libraryWarningShown = false;
    juce::OwnedArray<ScanInstruction> scans;
    juce::OwnedArray<MoveInstruction> moves;
    juce::Array<juce::Uuid> removals;
    std::vector<juce::Uuid> analysisRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContentQueue)
};
