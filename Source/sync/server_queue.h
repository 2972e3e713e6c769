#pragma once

#include "cloud_item_inbound_synchroniser.h"
#include "server_disk_queue.h"

#include <database/sv_server_queue_interface.h>
#include <foundation/lock_free_call_queue.h>
#include <foundation/sv_status_reporter.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CloudItem;
class GenericApi;
class LocalSampleDatabase;
class ProductInformationDatabase;
class SimpleMessageManager;
class SvAccountInformation;
class SvCollections;
class SvPackFavourites;

//==============================================================================
/**
    The outbound synchronisation service: every local edit the web service must learn about goes
    through here.

    Any thread hands an action to addAction(). The memory-queue thread ("sv server memory queue")
    writes pending actions into server_queue.db in batches, one transaction per batch, and wakes
    the processors. One processor thread per priority ("sv queue 2", "sv queue 4", "sv queue 8")
    performs the stored actions of its priority through the cloud API client, oldest first: rows
    that succeeded or were rejected are deleted, the others are retried after growing, jittered
    waits, and one that keeps failing goes to the back of its priority so that the rows behind
    it get their turn. An action is deleted from the disk only after it was performed, so once it has reached
    server_queue.db it is sent at least once, whatever happens to the process; an orderly stop
    also writes the actions still in memory.

    Messages about refused edits collect in one error log per priority (in ServerQueueLogs); after
    a pass that wrote any, the log is copied aside and handed to the user with an "Open Log" alert.

    It is the queue the library's items ask about (ServerQueueInterface); the start-up attaches it
    to the main library.

    Construct and destroy on the message thread (the status items are made and deleted there);
    construction starts every thread and destruction stops them all. No operation throws.
*/
class ServerQueue : public ServerQueueInterface
{
public:
    //==============================================================================
    /** The waits of the queue's threads. The defaults are the application's; tests shorten them. */
    struct Timing
    {
        int memoryQueueWaitMs = 2500; ///< longest idle wait of the memory-queue thread
        int passWaitMs = 2000;        ///< a processor's wait after a pass
        int disabledWaitMs = 10000;   ///< a processor's wait while the client or sync is off
        int retryStepMs = 500; ///< one step of a retry wait (a retry of a seconds takes 2a - 10 + r steps)

        /** How often in a row the oldest action of a priority may fail (outcome 1, an unknown
            outcome, or a cancel nobody asked for) before it is put at the back of its priority,
            where its count starts again. A row that the web service keeps refusing would
            otherwise hold every later edit of its priority back for good; it is never dropped,
            since it is the user's edit. Waits for a missing connection (outcome 3) do not count.
        */
        int maxFailedAttempts = 8;

        /** Told of every wait a processor begins after an action that did not get through: the
            priority, the outcome, and for outcomes 1 and 3 the jittered wait in retryStepMs steps
            (0 for the pause after a cancel nobody asked for, which lasts passWaitMs). Runs on
            the processor thread.
        */
        std::function<void (int priority, int outcome, int steps)> onRetryWait;

        int inboundIntervalMs = 2000;       ///< least time between two inbound syncs
        int inboundShortWaitMs = 300;       ///< the wait of a pass that comes too early for one
        int inboundActiveWaitMs = 32500;    ///< the wait after an inbound sync while the user is active
        int inboundIdleWaitMs = 900000;     ///< the same wait while the user is away
        int inboundBackoffStepSeconds = 30; ///< a failed inbound sync waits this times the multiplier
        int inboundRetryWaitMs = 5500;      ///< the wait before a failed page is asked for again
    };

    /** Everything the queue is built from. Only the client is required. */
    struct Setup
    {
        GenericApi* api = nullptr;
        LocalSampleDatabase* localDatabase = nullptr;
        SvCollections* collections = nullptr;
        SimpleMessageManager* messageBus = nullptr;
        SvAccountInformation* accountInformation = nullptr;
        SvPackFavourites* packFavourites = nullptr;
        ProductInformationDatabase* productDatabase = nullptr;

        /** Whether the priority-8 processor brings the service's changes in after its passes
            (it needs localDatabase). The application's queue does; a queue built for one
            service's test need not.
        */
        bool inboundSync = false;

        /** The collections the inbound sync keeps current; null leaves collections alone. */
        InboundCollectionStore* inboundCollections = nullptr;

        /** Where the inbound sync moves the old favourites; null: they are not moved. */
        FavouritesCollectionStore* favouritesCollections = nullptr;

        /** The catalogue the inbound sync hands the server time to; may be null. */
        InboundCatalogue* catalogue = nullptr;

        /** A catalogue the queue keeps for its lifetime; used when catalogue is null. */
        std::unique_ptr<InboundCatalogue> ownedCatalogue;

        /** Where the inbound sync hands the user's favourite packs; null leaves them alone. */
        InboundPackFavourites* inboundPackFavourites = nullptr;

        /** Whether the user is at the application: the inbound sync then comes round every
            inboundActiveWaitMs, otherwise every inboundIdleWaitMs. Called on the processor
            thread, so it must be safe there; empty counts the user as always active. Whoever
            notices the user coming back calls wakeInboundProcessor(), so that the long wait
            does not delay the changes the user is waiting for.
        */
        std::function<bool()> isUserActive;

        /** Where the inbound timestamps are kept; empty for the account's data folder. */
        juce::File inboundTimestampFolder;

        /** The disk queue to use; null opens server_queue.db in the account's data folder. */
        std::unique_ptr<ServerDiskQueue> diskQueue;

        /** Where the server error logs go; empty for getErrorLogFolder(). */
        juce::File errorLogFolder;

        /** Opens a server error log for the user; null for the system's default program. */
        std::function<void (const juce::File&)> openFile;

        Timing timing;
    };

    //==============================================================================
    /** The queue of the application: server_queue.db in the account's data folder, with the
        inbound sync on, paced by isUserActive (see Setup::isUserActive), handing the user's
        favourite packs to inboundPackFavourites (null: they are not fetched), the service's
        collections to inboundCollections and the old favourites to favouritesCollections (null:
        left alone; see Setup). Starts all threads. Message thread.
    */
    ServerQueue (GenericApi& api, LocalSampleDatabase& localDatabase, SvCollections& collections,
                 SimpleMessageManager& messageBus, SvAccountInformation& accountInformation,
                 SvPackFavourites& packFavourites, ProductInformationDatabase& productDatabase,
                 std::function<bool()> isUserActive = {},
                 InboundPackFavourites* inboundPackFavourites = nullptr,
                 InboundCollectionStore* inboundCollections = nullptr,
                 FavouritesCollectionStore* favouritesCollections = nullptr);

    /** A queue built from a setup; starts all threads. Message thread. */
    explicit ServerQueue (Setup setup);

    /** Stops the memory-queue thread first (its last round writes the pending actions to the
        disk), then the processors, then closes the disk queue. Message thread.
    */
    ~ServerQueue() override;

    //==============================================================================
    /** Takes the action over and returns at once; it reaches the disk within one round of the
        memory-queue thread, or with the store of the batch open on the calling thread (see
        ScopedStoreBatch), whichever comes first. Null is ignored. Any thread.
    */
    void addAction (std::unique_ptr<ServerQueueAction> action);

    /** Takes the action over as addAction() does, then writes it, with every action handed over
        before it, to the disk on the calling thread before returning: for an edit the user sees
        done at once, which must still be queued when the process is killed right after it.
        Blocks for one transaction of the disk queue (and for a write of the memory-queue thread
        that is running). When the disk queue could not be opened the actions stay in memory, as
        with addAction(). Null is ignored. Any thread.
    */
    void addActionAndStore (std::unique_ptr<ServerQueueAction> action);

    /** Lets a loop of edits, each of which stores its action with addActionAndStore(), store them
        all at once: while a batch is open on a thread, addActionAndStore() there only takes the
        action over (as addAction() does, without waking the memory-queue thread) and leaves the
        write to the batch, which stores every queue used in it, in one transaction each, when
        store() is called and when it ends. So a paste onto a thousand items costs one write, not
        a thousand; the loop must store before it shows its edits done (or commits the library
        transaction that holds them). Other threads are not affected.

        addAction() inside a batch does not wake the memory-queue thread either: its action is
        written with the batch's, so a loop mixing both kinds of edits still writes once.

        Batches nest on a thread: only the outermost one writes, its store() and its end; a
        nested one does nothing of its own. Use a batch on the thread that opened it, in a scope
        (or on a thread that works for it while it waits, through Joining); the queues used in
        it must outlive it.
    */
    class ScopedStoreBatch
    {
    public:
        ScopedStoreBatch();

        /** Stores, as store() does, and closes the batch. */
        ~ScopedStoreBatch();

        /** Writes every action handed over in the batch so far (with the others pending in the
            same queues) to the disk; nothing in a nested batch. Blocks like addActionAndStore().
        */
        void store();

        /** The thread's outermost open batch, or null. */
        static ScopedStoreBatch* getCurrent() noexcept;

        /** Makes a batch of another thread the current one of the calling thread while it
            lives: for work done on behalf of that thread while it waits for the work to end
            (an undo, which runs on the undo thread while the undoing thread waits), whose
            actions then join that thread's batch instead of each being stored at once. The
            batch's thread must not use the batch meanwhile. Null joins nothing.
        */
        class Joining
        {
        public:
            explicit Joining (ScopedStoreBatch* batchOfTheWaitingThread) noexcept;
            ~Joining();

        private:
            ScopedStoreBatch* const previous;

            JUCE_DECLARE_NON_COPYABLE (Joining)
        };

    private:
        friend class ServerQueue;

        void noteQueue (ServerQueue* queue);

        ScopedStoreBatch* const outer;
        std::vector<ServerQueue*> queues; // the queues with actions to store, in order of first use

        JUCE_DECLARE_NON_COPYABLE (ScopedStoreBatch)
    };

    /** Takes several actions over at once: they are written to the disk in the same batch, in
        vector order. Any thread.
    */
    void addActions (std::vector<std::unique_ptr<ServerQueueAction>> actions);

    /** Queues a ServerQueueActionCreateItem built from the item as it stands. Any thread. */
    void queueItemCreation (const CloudItem& item, const std::vector<juce::Uuid>& tags) override;

    /** Queues a ServerQueueActionRemoveItem for the item. Any thread. */
    void queueItemRemoval (LocalSampleDatabase* database, const juce::Uuid& item) override;

    /** Asks the memory-queue thread to drop every queued download (ServerDiskQueue::cancelDownloads),
        to tell every watched item of the library that it changed, and to interrupt the running
        download. Rows of the other priorities stay. Returns at once; the request is dropped when
        the command queue is full. One calling thread at a time (the sample browser's commands).
    */
    void cancelAllDownloads();

    /** True when the disk holds no download (priority 4) row. Any thread. */
    bool hasNoPendingDownloads();

    /** Ends the waits of all three processors. Any thread. */
    void wakeProcessors();

    /** Ends the wait of the priority-8 processor. Any thread. */
    void wakeInboundProcessor();

    /** The sample browser's "resync": the next inbound sync fetches the whole library again,
        after the cloud-storage folder was removed, and the catalogue starts over. Any thread.
    */
    void requestInboundReset();

    /** The sample browser's "resync Collections": the next collection sync fetches every
        collection. Any thread.
    */
    void requestFullCollectionSync();

    /** The progress of the running inbound download, 0 to 1. Any thread. */
    double getInboundProgress() const;

    /** The synchroniser of the inbound sync; null when the queue does not sync inbound. */
    CloudItemInboundSynchroniser* getInboundSynchroniser() const noexcept;

    /** The library timestamp after the latest inbound sync. Any thread. */
    juce::int64 getLastLibraryTimestamp() const;

    /** True once an inbound sync has brought the library in: at once for an account whose
        library arrived in an earlier run (its stored timestamp is not 0), and for a queue that
        does not sync inbound, which has nothing to wait for. It stays true for the rest of the
        run, also while a resync fetches everything again. Any thread.
    */
    bool isInitialSyncComplete() const;

    /** The number of actions handed over but not yet written to the disk. Any thread. */
    int getNumPendingInMemory() const;

    //==============================================================================
    ServerDiskQueue& getDiskQueue() noexcept { return *diskQueue; }
    GenericApi& getApi() noexcept { return *api; }
    LocalSampleDatabase* getLocalDatabase() const noexcept { return localDatabase; }

    /** The memory-queue thread's status item ("Saving changes" during large batches). */
    SvStatusReporter::Item& getMemoryQueueStatus() noexcept;

    /** The folder ServerQueueLogs in the per-user data folder. */
    static juce::File getErrorLogFolder();

    /** The error log's file name of a priority: 2 "tagTypeChange.log", 4 "download.log",
        8 "cloudItem.log", any other "unknown.log".
    */
    static juce::String getErrorLogName (int priority);

    //==============================================================================
    /**
        The thread that performs the stored actions of one priority, oldest first.

        A pass performs rows until the priority is empty, an interruption was asked for, the
        thread must exit or a row the pass put at the back comes round again; then the pass's error log is
       handed to the user when it has lines, and the thread waits (passWaitMs) until the next pass or a
       wake-up.
    */
    class QueueProcessor : public juce::Thread
    {
    public:
        QueueProcessor (ServerQueue& owner, int priority);
        ~QueueProcessor() override;

        void run() override;

        /** A second database whose connection this thread gives back at its end; null here. */
        virtual SqliteDB* getThreadDatabase() { return nullptr; }

        /** Runs after every pass over the rows, on this thread; nothing here. */
        virtual void afterQueuePass() {}

        int getPriority() const noexcept { return priority; }
        int getBackoffMultiplier() const noexcept { return backoffMultiplier.load(); }
        /** The processor's status item: the running action and the progress of the pass. */
        SvStatusReporter::Item& getStatus() noexcept { return *status; }

        /** Set to end the running pass: the running action's progress polls answer false. Cleared
            at the end of the pass.
        */
        std::atomic<bool> interruptRequested{false};

    protected:
        ServerQueue& queue;

        /** Waits about the given seconds (between 5 less and 4.5 more), unless woken. */
        void waitWithJitter (int seconds, int outcome);

        std::atomic<int> backoffMultiplier{1}; // shared by the retries and the inbound back-off

    private:
        const int priority;
        std::atomic<int> highWaterCount{0}; // also updated from the progress polls of download jobs
        juce::Random random;
        juce::int64 failingRowId = -1;
        int failedAttempts = 0;
        juce::int64 movedRowId = -1; // the row this pass put at the back, where the pass ends
        std::unique_ptr<SvStatusReporter::Item> status;
        std::unique_ptr<SimpleFileLogger> errorLog;

        void processPass();
        bool processNext();
        bool registerFailure (ServerQueueAction& action, const juce::String& reason);
        void updateHighWaterCount (int count);
        double progressFraction (int count, double progress) const;
        void handErrorLogToUser();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueueProcessor)
    };

    //==============================================================================
    /**
        The priority-8 processor: after each pass over its rows it brings the service's changes
        to the library and the collections in, at most every inboundIntervalMs, then waits
        inboundActiveWaitMs (inboundIdleWaitMs while the user is away) unless woken. A failed sync backs off,
       longer each time it fails again (up to 5 steps); one that succeeds resets the back-off and posts
       message 33.
    */
    class CloudItemQueueProcessor : public QueueProcessor
    {
    public:
        CloudItemQueueProcessor (ServerQueue& owner, const Setup& setup);
        ~CloudItemQueueProcessor() override;

        SqliteDB* getThreadDatabase() override;
        void afterQueuePass() override;

        /** Null for a queue that does not sync inbound. */
        CloudItemInboundSynchroniser* getSynchroniser() noexcept { return synchroniser.get(); }

        std::atomic<juce::int64> lastLibraryTimestamp{0};
        std::atomic<bool> initialSyncComplete{false}; // set by the processor's thread, never cleared
        std::atomic<bool> resetRequested{false}, removeCloudStorage{false};

    private:
        void removeCloudStorageFolder();

        LocalSampleDatabase* database;
        InboundCatalogue* catalogue;
        SimpleMessageManager* messageBus;
        std::function<bool()> isUserActive;
        std::unique_ptr<CloudItemInboundSynchroniser> synchroniser; // null when not syncing inbound
        juce::int64 lastStepMs = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemQueueProcessor)
    };

private:
    //==============================================================================
    class MemoryQueue;

    GenericApi* api;
    LocalSampleDatabase* localDatabase;
    SvCollections* collections;
    SvAccountInformation* accountInformation;
    SvPackFavourites* packFavourites;
    ProductInformationDatabase* productDatabase;
    const Timing timing;
    const juce::File errorLogFolder;
    std::function<void (const juce::File&)> openFile;

    std::unique_ptr<InboundCatalogue> ownedCatalogue; // outlives the processors that use it
    std::unique_ptr<MemoryQueue> memoryQueue;
    std::unique_ptr<ServerDiskQueue> diskQueue;
    std::unique_ptr<QueueProcessor> processor2, processor4;

    std::unique_ptr<CloudItemQueueProcessor> inboundProcessor;

    void start (const Setup& setup);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerQueue)
};
