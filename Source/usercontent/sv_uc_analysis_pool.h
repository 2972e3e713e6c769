#pragma once

#include "sv_deep_tagger.h"
#include "sv_uc_analysis_pool_interface.h"

#include <analysis/sv_feature_analyser.h>
#include <database/cloud_item.h>
#include <database/sv_archived_item_data.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class ArchiveDatabase;
class LocalSampleDatabase;
class ServerQueueInterface;
class SvLogger;
class UcMetrics;

//==============================================================================
/**
    The tags an AI classification produced for items the user only previews: the tags are shown
    but never written to the library. Owned by user content and shared with the analysis pool,
    which fills it while processing results; readers take the lock.
*/
struct UcPreviewTags
{
    juce::CriticalSection lock;
    std::map<juce::Uuid, std::vector<juce::Uuid>> tagsByItem; ///< guarded by lock
};

//==============================================================================
/** How one analysis ended. Values are stored and compared as plain ints. */
enum class UcAnalysisStatus : int
{
    invalid = 0,             ///< no such item
    cancelled = 1,           ///< the job was asked to stop
    fileReadError = 2,       ///< the file could not be read, or a tagger failed
    fileNotFound = 3,        ///< no file, or a folder
    restoredFromArchive = 4, ///< the archive knew the content
    completed = 5            ///< the tagger chain ran to its end
};

/** The text result processing logs for a status: "invalid", "cancelled", "file read error",
    "file not found", "restored from archive", "completed"; "invalid" for any other value.
*/
juce::String getAnalysisStatusText (UcAnalysisStatus status);

//==============================================================================
/** What one finished analysis produced, waiting in the pool until the worker applies it. */
struct UcAnalysisResult
{
    CloudItem item;                                             ///< the null item for an unknown uuid
    ArchivedItemData data = ArchivedItemData::getEmptyRecord(); ///< hash, kind 2, tags, attributes
    UcAnalysisStatus status = UcAnalysisStatus::invalid;
    juce::uint64 flags = 0; ///< the request bits this analysis covered; 0 for failures
};

//==============================================================================
/**
    The context one pool thread analyses with: the tagger chain and the tracker file that names
    the item in hand, so that a file whose analysis kills the process is known at the next start.

    Used by one job at a time (it leaves the pool's idle list while in use), so nothing here is
    locked.
*/
class UcAnalyser
{
public:
    /** Stores the references and opens (creating when missing) the tracker file for writing. */
    UcAnalyser (LocalSampleDatabase& database, ArchiveDatabase& archiveDatabase, SvLogger& logger,
                const juce::String& trackerPath);

    /** Deletes the taggers, then closes the tracker file. */
    ~UcAnalyser();

    /** Writes the item's uuid (32 lower-case hex digits), a blank and its folder path at the start
        of the tracker file, each ending in a zero byte: what a crash of the process leaves behind.

        The marks are written straight to the file, never synced to the disk: the tracker names
        the file whose analysis ended the process, and the system keeps what was written when a
        process dies. A sync per mark (two per file) held every analysis thread up on a busy disk.
    */
    void markTrackerBusy (const juce::Uuid& uuid, const juce::String& folderPath);

    /** Writes 16 zero bytes at the start of the tracker file, so that its first string reads as
        empty: nothing was in hand when the process ended.
    */
    void markTrackerIdle();

    LocalSampleDatabase& database;
    ArchiveDatabase& archiveDatabase;
    SvLogger& logger;
    const juce::String trackerPath;
    std::unique_ptr<juce::FileOutputStream> trackerStream; ///< null when the file did not open
    DeepTaggerChain taggers;

    /** The feature extractor of this thread, built with the analyser; the feature and AI taggers
        of the chain borrow it. Declared last so that it goes first.
    */
    SvAnalysis::FeatureAnalyser featureAnalyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcAnalyser)
};

//==============================================================================
/**
    Analyses the user's own files in the background, one pool thread per logical processor.

    The user-content worker queues flagged items; each job fingerprints the item's file (SHA-256),
    restores earlier analysis from the archive when the content is known there, and otherwise runs
    its analyser's tagger chain. Results wait here until the worker calls processResults(), which
    writes them to the library in one transaction.

    Lifecycle: construct (threads start, no analysers yet), set the work-wanted callback, then on
    the worker thread checkDecodeTrackers() (which creates the analysers) and createTaggers(). Jobs
    that run before the analysers exist end without a result; their items keep their request bits.

    Locking: one reentrant lock guards inProgress, results, the idle analysers, the counters, the
    busy flag and the rate. It is taken before the thread pool's own lock, never after it.

    Tests reach the result-processing steps through UcAnalysisPoolTestAccess (a friend declared
    below, defined by the tests in tests/usercontent/analysis_pool_test_access.h).
*/
class UcAnalysisPool : public UcAnalysisPoolInterface
{
public:
    /** Makes one tagger for an analyser; may throw (the tagger is then left out, with a record). */
    using DeepTaggerMaker = std::function<std::unique_ptr<DeepTagger> (UcAnalyser&)>;

    /** Bit 1 and bits 32 to 43 of the flag word: everything an analysis may be asked to do. */
    static constexpr juce::uint64 analysisRequestMask = CloudItemFlags::analysisMask();

    /** What a file never hashed before must run when the archive does not know its content:
        tempo (wide), key, instrument rules, features and the AI classification.
    */
    static constexpr juce::uint64 archiveMissMask = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_WIDE) |
                                                    CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH) |
                                                    CloudItemFlags::mask (CloudItemFlags::ANALYSIS_BIT_40) |
                                                    CloudItemFlags::mask (CloudItemFlags::ANALYSE_FEATURES) |
                                                    CloudItemFlags::mask (CloudItemFlags::ANALYSE_AI);

    static constexpr juce::uint64 analyseHashFlag = CloudItemFlags::mask (CloudItemFlags::ANALYSE_HASH);
    static constexpr juce::uint64 previewAiFlag = CloudItemFlags::mask (CloudItemFlags::PREVIEW_AI);
    static constexpr juce::uint64 analysisFailedFlag =
        CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR);
    static constexpr juce::uint64 waitingStorageFlag =
        CloudItemFlags::mask (CloudItemFlags::UPLOAD_WHEN_HASHED);
    static constexpr juce::uint64 cloudStorageFlag = CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);
    static constexpr juce::uint64 deferredHashFlag = CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH);
    static constexpr juce::uint64 userContentFlag = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);

    /** The kind of the analysis data the pool builds. */
    static constexpr int analysisDataKind = 2;

    /** The analysis-version attribute an archived record must reach to be restored as it is. */
    static constexpr float currentAnalysisVersion = SvAnalysis::FeatureAnalyser::analyserVersion;

    //==============================================================================
    /**
        Starts one low-priority thread per logical processor and names them.

        @param ucStats       the user-content statistics this pool adds its busy time and counts to
        @param serverQueue   where cloud-storage items go once fingerprinted; may be null
        @param previewTags   the preview tag map, owned by the caller
        @param numLogicalCpus  the processors to size for (tests give their own); at least 1 thread
        @param trackerParent   the folder that holds "analysis_decode_trackers"; the per-user data
                               folder when it is the default File()
        None of the references is owned; all must outlive the pool.
    */
    UcAnalysisPool (LocalSampleDatabase& database, ArchiveDatabase& archiveDatabase, SvLogger& logger,
                    UcMetrics& ucStats, ServerQueueInterface* serverQueue, UcPreviewTags& previewTags,
                    int numLogicalCpus = juce::SystemStats::getNumCpus(),
                    const juce::File& trackerParent = {});

    /** Removes every job, interrupting running ones, waiting at most 20000 ms; unprocessed results
        are dropped (their items keep their request bits).
    */
    ~UcAnalysisPool() override;

    //==============================================================================
    /** Marks as failed the items named by tracker files of a run that ended mid-analysis, deletes
        every tracker file, then creates the analysers. Call once, before createTaggers().
    */
    void checkDecodeTrackers() override;

    /** One idle analyser per pool thread, each with its tracker file in the folder (a free
        sibling name when the file exists). Called by checkDecodeTrackers().
    */
    void createAnalysers (const juce::File& folder);

    /** Gives every idle analyser its chain from the makers set with setTaggerMakers(), in their
        order; without makers the chains stay empty and jobs only hash and restore. A maker that
        throws is left out with an error record. Call once, after checkDecodeTrackers().
    */
    void createTaggers() override;

    /** The tagger makers createTaggers() uses. Set before the worker starts. */
    void setTaggerMakers (std::vector<DeepTaggerMaker> makers);

    //==============================================================================
    /** Queues the item at the back. False when it is already queued or awaits processing, does
        not exist, or is store content that may not be analysed (then marked failed, with a
        warning). Any thread.
    */
    bool queueItem (const juce::Uuid& uuid) override;

    /** Queues the item and moves its job to the front unless it has started: the newest request
        runs first. No store-content check. Any thread.
    */
    void queueItemFirst (const juce::Uuid& uuid) override;

    /** queueItem() for each, under the pool lock; true when at least one was queued. */
    bool queueItems (const std::vector<juce::Uuid>& uuids);

    /** queueItemFirst() for each, under the pool lock; the last of the list ends up first. */
    void queueItemsFirst (const std::vector<juce::Uuid>& uuids);

    /** True while the item has a live job or a result not yet processed. Any thread. */
    bool isQueuedOrFinished (const juce::Uuid& uuid) const;

    //==============================================================================
    /** Writes every finished result to the library in one transaction and returns the counters
        since the previous call (which are reset; the rate is not). On the worker thread.
    */
    UcAnalysisStats processResults() override;

    //==============================================================================
    /** True while fewer jobs are queued or running than 2 per thread (at full speed) or a quarter
        of the processors, at least 1 (reduced).
    */
    bool wantsMoreWork() const override;

    bool isFullSpeed() const override;

    /** No effect when unchanged; switching to reduced speed drops the queued jobs; any change
        restarts the rate window.
    */
    void setFullSpeed (bool shouldRunAtFullSpeed) override;

    /** Restarts the items-per-second window: start now, nothing counted, rate 0. */
    void resetRate() override;

    /** Drops the jobs that have not started; running ones finish. Waits at most 10000 ms. */
    void clearQueue();

    /** Removes every job, interrupting running ones, waiting at most 20000 ms; when they do not
        all stop, posts a record and ends the process: a job that ignores its stop flag would
        otherwise outlive the databases it writes.
    */
    void cleanOut();

    int getNumLogicalCpus() const override { return numCpus; }

    /** The number of pool threads (and of analysers once they exist). */
    int getNumThreads() const;

    bool isBusy() const override;

    bool removeAllJobs (bool interruptRunningJobs, int timeoutMs) override;

    void setWorkWanted (std::function<void()> callback) override;

    /** The items-per-second of the current window. */
    double getRate() const;

    //==============================================================================
    /** One item's analysis, run on a pool thread. Its name is "Analyse:" and the item's name. */
    class UcAnalysisJob : public juce::ThreadPoolJob
    {
    public:
        /** Adds the item to the pool's in-progress set. */
        UcAnalysisJob (UcAnalysisPool& pool, const CloudItem& item);

        /** Removes the item from the in-progress set; an analyser still held is destroyed. */
        ~UcAnalysisJob() override;

        /** Takes an idle analyser (none: ends without a result), analyses, stores the result and
            gives the analyser back. Always finishes.
        */
        JobStatus runJob() override;

        const CloudItem item;

    private:
        UcAnalysisPool& pool;
        std::unique_ptr<UcAnalyser> analyser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcAnalysisJob)
    };

private:
    friend struct UcAnalysisPoolTestAccess;

    //==============================================================================
    // Jobs (sv_uc_analysis_pool.cpp)
    UcAnalysisJob* createJob (const juce::Uuid& uuid, bool checkStoreContent);
    UcAnalysisResult analyseAndHash (UcAnalyser& analyser, const CloudItem& item, juce::ThreadPoolJob& job);
    UcAnalysisResult runTaggers (UcAnalyser& analyser, const CloudItem& item, const juce::String& path,
                                 ArchivedItemData data, juce::uint64 flags, juce::ThreadPoolJob& job);
    std::unique_ptr<UcAnalyser> takeAnalyser();
    void returnAnalyser (std::unique_ptr<UcAnalyser> analyser);
    void addResult (UcAnalysisResult result);
    int getFeedThreshold() const;

    //==============================================================================
    // Result processing (sv_uc_analysis_pool_results.cpp), on the worker thread
    void applyResult (CloudItem& item, const UcAnalysisResult& result);
    void deferItem (CloudItem& item);
    void storeFingerprint (CloudItem& item, const juce::String& hash, const juce::File& file,
                           bool clearHashFlag);

    //==============================================================================
    std::unique_ptr<juce::ThreadPool> threadPool; // first made, last gone: its threads run the jobs

    std::function<void()> workWanted;      // guarded by lock; called with it held, so only signals
    std::set<juce::Uuid> inProgress;       // guarded by lock: items with a live job
    std::vector<UcAnalysisResult> results; // guarded by lock: finished, not yet processed
    std::atomic<int> fullSpeed{1};         // 1 full speed, 0 reduced; written under lock
    juce::CriticalSection lock;            // reentrant: result processing queues items holding it

    LocalSampleDatabase& database;
    ArchiveDatabase& archiveDatabase;
    SvLogger& logger;
    UcMetrics& ucStats;
    ServerQueueInterface* serverQueue;
    UcPreviewTags& previewTags;

    // Guarded by lock.
    bool busy = false;
    juce::uint32 rateStart = 0;
    int rateCount = 0;
    int finished = 0, applied = 0, deferred = 0, invalidItems = 0, failed = 0;
    int reserved = 0;
    double rate = 0.0;
    std::vector<std::unique_ptr<UcAnalyser>> idleAnalysers;

    const int numCpus;
    const juce::File trackerParent;
    std::vector<DeepTaggerMaker> taggerMakers; // set before the worker starts, read by it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcAnalysisPool)
};
