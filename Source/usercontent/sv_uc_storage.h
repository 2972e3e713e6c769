#pragma once

#include "sv_uc_dialog_host.h"

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class LocalSampleDatabase;
class ServerQueueInterface;
class SvAccountInformation;

//==============================================================================
/** One thing to copy into cloud storage: a library item, or a file or folder on disk. */
struct UcStorageEntry
{
    juce::Uuid uuid;   ///< null when the entry is a path
    juce::String path; ///< empty when the entry is an item
};

/** A request carried out by the cloud storage thread. */
struct UcStorageJob
{
    enum Kind
    {
        copyIntoStorage = 0,
        deleteFromStorage = 1
    };

    int kind = copyIntoStorage;
    juce::Uuid target;                   ///< copy: the destination folder
    std::vector<UcStorageEntry> entries; ///< copy: what to copy, in the user's order
    std::vector<juce::Uuid> items;       ///< delete: the items to delete
};

/** The storage figures of one copy job, in bytes and items. */
struct UcStorageCapacity
{
    juce::int64 capacity = 0, used = 0;
    int notAdded = 0, attempted = 0;

    bool isFull() const noexcept { return capacity < used; }
};

//==============================================================================
/**
    The thread ("Cloud Storage analysis Thread") that copies the user's things into cloud storage
    and deletes them from it.

    A copy makes cloud storage items in the library and queues their creation on the web
    service; the analysis pool hashes, analyses and uploads the new files afterwards. The
    questions (duplicate names, storage full, top-up) are asked on the message thread.

    The thread runs only while jobs are queued; each request starts it again.
*/
class UcStorage : public juce::Thread, private juce::Timer
{
public:
    /** Only the database is required; without an account the capacity counts as unlimited,
        without a server queue nothing is queued on the web service.
        @param wake  tells the worker thread that new items wait for analysis
    */
    UcStorage (LocalSampleDatabase& database, SvAccountInformation* account, ServerQueueInterface* serverQueue,
               std::function<void()> wake);

    /** Stops the thread (20 s limit) and drops the dialog and the pending jobs. */
    ~UcStorage() override;

    /** Downloads a catalogue item's file; true when it is on disk afterwards. Set by the manager
        when there is a cloud API; without it catalogue items not on disk are skipped.
    */
    void setDownloader (std::function<bool (const CloudItem&)> downloader);

    /** Replaces where the storage capacity and use are read (the account's by default); tests
        give their own figures.
    */
    void setStorageFigures (std::function<std::pair<juce::int64, juce::int64>()> capacityAndUsed);

    /** Where the progress dialog is shown; none at first (no dialog then). Message thread. */
    void setDialogHost (UcDialogHost* host);

    //==============================================================================
    /** Copies the entries into the folder, asking first when names clash. A folder copied into
        itself or below itself is refused with a notice, and nothing is copied. Message thread.
    */
    void addToCloudStorage (const CloudItem& target, const std::vector<UcStorageEntry>& entries);

    /** Deletes the cloud storage items among these (never the cloud storage folder itself) from
        the library and the web service. Message thread.
    */
    void deleteFromCloudStorage (const std::vector<CloudItem>& items);

    //==============================================================================
    /** The name for a copy in the folder: the name itself when free, else with "(copy)" before
        the extension as many times as needed ("kick(copy).wav", "kick(copy)(copy).wav").
    */
    juce::String uniqueChildName (const CloudItem& folder, const juce::String& name) const;

    /** The entry names equal (case-sensitive) to a name of one of the folder's children, in entry
        order.
    */
    juce::StringArray findDuplicateNames (const CloudItem& folder, const std::vector<UcStorageEntry>& entries) const;

    /** True when copying the entry into the folder would copy the folder into itself: the entry
        is the folder, or a folder above it (as a library item or on disk).
    */
    bool wouldCopyIntoItself (const CloudItem& target, const UcStorageEntry& entry) const;

    /** Counts a path for the progress: a file as one, a folder as everything below it. Folder
        links are followed once: a link back into the walk is not entered again.
    */
    static int countPathsBelow (const juce::File& path);

    /** "Kb", "Mb", "Gb", "Tb" in steps of 1024 with the given decimals; no unit below 1024. */
    static juce::String formatByteSize (juce::int64 bytes, int decimals);

    //==============================================================================
    /** Runs the queued jobs on the calling thread, as the thread does. */
    void runPendingJobs();

    /** Leaves queued jobs for runPendingJobs() instead of starting the thread; for tests. */
    void keepJobsForCaller (bool shouldKeep) noexcept { runsJobsInline = shouldKeep; }

    /** The number of jobs waiting. Any thread. */
    int getNumPendingJobs() const;

    /** What the progress dialog is to show. Any thread. */
    struct ProgressState
    {
        bool show = false;
        juce::String title, message;
        int total = 0, done = 0;
        bool cancelled = false;
    };

    ProgressState getProgressState() const;

    /** Marks the file list of a copy as started: the dialog appears at the next tick, 250 ms
        later. Public for tests; the copy job calls it.
    */
    void beginProgress (int total);
    void endProgress();

    /** What the 250 ms timer does: shows, updates or hides the dialog. Message thread; public so
        that tests can tick it.
    */
    void progressTick();

    /** The progress timer's period now; 0 while it is stopped. */
    int getProgressTimerInterval() const;

private:
    void run() override;
    void timerCallback() override;

    void queueJob (std::unique_ptr<UcStorageJob> job);
    void queueCopy (const juce::Uuid& target, std::vector<UcStorageEntry> entries);
    std::unique_ptr<UcStorageJob> takeNextJob();
    void processCopyJob (const UcStorageJob& job);
    void processDeleteJob (const UcStorageJob& job);
    void copyItemToCloudStorage (const CloudItem& target, UcStorageCapacity& capacity, const CloudItem& item,
                                 const juce::String& name);
    void copyLibraryItem (const CloudItem& item, const CloudItem& target, UcStorageCapacity& capacity,
                          const juce::String& name);
    void addPathToCloudStorage (const CloudItem& target, const juce::File& path, UcStorageCapacity& capacity,
                                const juce::String& name, std::vector<juce::String>& foldersInWalk);
    void reportChildrenChanged (const CloudItem& folder);
    bool isCancelled() const;
    bool isAvailableLocally (const CloudItem& item) const;
    juce::int64 getCapacity() const;
    juce::int64 getUsed() const;

    void offerStorageTopUp (const juce::String& capacityText);
    void offerStorageUpgrade (const juce::String& capacityText, int notAdded);

    LocalSampleDatabase& database;
    SvAccountInformation* account;
    ServerQueueInterface* serverQueue;
    std::function<void()> wake;
    std::function<bool (const CloudItem&)> downloader;
    std::function<std::pair<juce::int64, juce::int64>()> storageFigures;

    mutable juce::CriticalSection jobLock;
    std::deque<std::unique_ptr<UcStorageJob>> jobs;

    mutable juce::CriticalSection progressLock;
    ProgressState progress;
    bool dialogShown = false;
    UcDialogHost* dialogHost = nullptr;

    // Answers and posted calls that arrive after destruction look at this first.
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool> (true);
    bool runsJobsInline = false;

    // One "Analysis incomplete" notice until the thread runs out of jobs.
    std::atomic<bool> analysisNoticeShown{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcStorage)
};
