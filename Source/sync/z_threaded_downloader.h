#pragma once

#include <api/generic_api.h>
#include <database/cloud_item.h>
#include <foundation/lock_free_call_queue.h>
#include <foundation/sv_message_manager.h>
#include <network/curl_worker_thread.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>

class LocalSampleDatabase;

//==============================================================================
/**
    Downloads the file of one catalogue item into the user's library, on the calling thread.

    It asks the web service for the item's download address, downloads it to CloudItem::getFile()
    and, whatever the outcome, records in the item's local-file state whether the file is now
    there, so that no failure leaves an item marked as downloading.

    Blocks until the transfer ends; never call it on the message thread.
*/
class NonThreadedDownloadTask
{
public:
    /** Told after each block with (bytes so far, total length or less than 1 when the server
        announced none); answer false to abort the transfer.
    */
    using ProgressFunction = std::function<bool (int bytesDone, int totalBytes)>;

    /** @param apiToUse  the cloud API client, which must outlive the task */
    explicit NonThreadedDownloadTask (GenericApi& apiToUse) noexcept : api (apiToUse) {}

    /**
        Downloads the item's file. True when the file exists (and is not a folder) at the end.

        Fails without a request when the item is not valid or has no place inside the library
        (a WARNING is logged for the latter), and when the address the service gives is not a web
        address (an "ERR: " line goes to the API log). A failed transfer logs a WARNING naming
        the address without its secret parameters.
    */
    bool download (const CloudItem& item);

    /** Called as the transfer goes on; when empty, the transfer goes on until the calling
        thread is asked to exit.
    */
    ProgressFunction progress;

    /** What the API client reported about the last transfer; "User triggered abort" as the error
        text when the progress function stopped it.
    */
    RequestError result;

    /** Whether the local-file state is written inside a database transaction. */
    bool recordInTransaction = false;

private:
    static bool forwardProgress (void* context, int bytesDone, int totalBytes);
    bool recordLocalFile (const CloudItem& item) const;

    GenericApi& api;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NonThreadedDownloadTask)
};

//==============================================================================
/**
    Downloads library items one after the other on a thread of its own ("sv downloader") and
    tells its listeners, on the message thread, how each one goes.

    Every owner that downloads in the background (the drag-out overlay, the item actions, the
    editor, the local API's prefetch) has its own downloader. Items are handed over with
    addItem() and taken in the order given; cancelAll() ends the transfer in progress, even one
    that has stalled, and drops the waiting items.

    Statuses told to the listeners (with the progress as a fraction):
    - statusNoLength: still downloading, the server announced no length (the last fraction)
    - statusDownloading: still downloading (bytes so far over the item's "file_size")
    - statusFinished: the file is in the library (1.0); message 2 of the bus follows
    - statusFailed: failed or aborted (1.0)

    A finished item is also announced on the message bus (ServerQueueItemDownloaded).
*/
class ZThreadedDownloader : private juce::Thread, private juce::AsyncUpdater
{
public:
    enum Status : int
    {
        statusNoLength = 1,
        statusDownloading = 2,
        statusFinished = 3,
        statusFailed = 4
    };

    /** Starts the thread at once. The client, the database and the bus must outlive the
        downloader.
    */
    ZThreadedDownloader (GenericApi& api, LocalSampleDatabase& database, SimpleMessageManager& messages);

    /** Ends a transfer in progress (stalled or not) within about a second, stops the thread,
        and releases every item still waiting without telling anyone. Statuses not yet delivered
        are dropped. Never call it from a listener: it must not run while statuses are delivered.
    */
    ~ZThreadedDownloader() override;

    //==============================================================================
    /** Queues an item. False for an item that is not valid, and when the queue of handed-over
        items is full (1023 waiting), in which case the item is dropped. Any thread.
    */
    bool addItem (const CloudItem& item);

    /** Ends the transfer in progress (it reports statusFailed) and drops the items waiting,
        without status. Items added afterwards are downloaded as usual. Any thread; returns at
        once.
    */
    void cancelAll();

    /** The bytes done of the current item over its "file_size"; 0 when the size is not known.
        Any thread.
    */
    double getProgress() const noexcept;

    //==============================================================================
    /** Told on the message thread about the items' progress. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One item's status (see Status) and progress (0 to 1). */
        virtual void threadedDownloaderStatusChanged (const juce::Uuid& item, int status,
                                                      double progress) = 0;
    };

    /** Any thread; the newest listener is told first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    //==============================================================================
    void run() override;
    void handleAsyncUpdate() override;

    void downloadFront();
    void postStatus (const juce::Uuid& item, int status, double progress);
    void cancelTransfersOfThread();
    double fractionDone() const noexcept;

    /** Set by cancelAll() on any thread, cleared by the thread at the start of each pass. */
    std::atomic<bool> abortRequested{false};

    /** Written by the thread, read by getProgress() on any thread. */
    std::atomic<int> currentSize{0}, currentDone{0};

    GenericApi& api;
    LocalSampleDatabase& database;
    SimpleMessageManager& messages;

    /** Keeps the network worker alive, so that its transfers can be cancelled from here. */
    CurlWorkerThread::ScopedReference network;

    /** Owner threads to the downloader thread. The queue takes one writer only: producerLock
        makes the writers of any number of threads take turns.
    */
    LockFreeCallQueue commands{32768};
    juce::CriticalSection producerLock;

    /** The downloader thread to the message thread. */
    LockFreeCallQueue events{65536};

    /** Touched by the downloader thread only. */
    std::deque<CloudItem> queue;
    CloudItem current;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZThreadedDownloader)
};
