#pragma once

#include <database/sv_preview_request_interface.h>
#include <foundation/lock_free_call_queue.h>
#include <foundation/z_file_logger.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>

class GenericApi;
class PreviewDownloadLinkCache;

//==============================================================================
/**
    Fetches the audio previews of store items into the folder "preview_cache" of the user data
    folder, one at a time on its own thread ("sv Preview Agent"), so that players can read them
    from disk.

    Requesters queue an item (uuid and content fingerprint); the agent takes the item's download
    link from the link cache, downloads the preview, stores it as <fingerprint>.ogg (or
    <fingerprint>.noise.ogg when the service only hands out the watermarked one) and tells every
    listener on the message thread how the download ended.

    The application's own players use primaryQueue, the local API uses secondaryQueue; the
    secondary queue is only served while the primary one is empty.

    At start every noised preview of an earlier run is deleted; once per run, at the first idle
    moment two minutes after start, clean previews older than 45 days and noised ones older than
    two days are deleted too.
*/
class PreviewDownloadAgent : public juce::Thread,
                             public juce::Timer,
                             public juce::AsyncUpdater,
                             public PreviewRequestInterface
{
public:
    //==============================================================================
    /** How a download ended. */
    enum State : int
    {
        downloaded = 0,
        unavailable = 1, ///< the preview download answered 400 to 499
        failed = 2       ///< anything else, a missing link included
    };

    /** What listeners are told of every finished download. */
    struct DownloadResult
    {
        juce::File file; ///< the file written; empty unless the preview was stored
        juce::String fingerprint;
        bool noised = false;
        int state = failed;
    };

    /** Told of every finished download on the message thread; picks its own by fingerprint. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void previewDownloadFinished (const DownloadResult& result) = 0;
    };

    //==============================================================================
    /**
        The record of one download: the item and where to get it, filled in with what the
        download found. The local API builds one on its own stack and runs downloadPreview()
        itself.
    */
    struct Request
    {
        juce::Uuid uuid = juce::Uuid::null();
        juce::String fingerprint;
        PreviewDownloadLinkCache* linkCache = nullptr;
        GenericApi* api = nullptr;
        int statusCode = 0;        ///< the HTTP status of the preview download; 0 until one came
        juce::String serverOutput; ///< the body of a failed answer, or "No server output available"
        juce::File file;           ///< the cache file written
        bool noised = false;       ///< set from the link
        SvLogger* log = nullptr;   ///< receives every record of the download; may be null
    };

    //==============================================================================
    /**
        The waiting downloads of one kind of requester. The front entry is the one being
        downloaded (or about to be); it stays queued until its download has ended and is never
        cancelled.

        Requests for an item already queued only count one more requester, so cancelling a
        neighbour that was asked for twice keeps it queued for the other requester.
    */
    class RequestQueue
    {
    public:
        /** The number of queued entries, the one being downloaded included. Any thread. */
        int getNumEntries() const;

        /** The queue's own lock; hold it to read several things consistently. */
        const juce::CriticalSection& getLock() const noexcept { return lock; }

        /** How many requesters the first entry for the item has; 0 when it is not queued. */
        int getNumRequesters (const juce::Uuid& item) const;

        /** The queued items, front first. */
        juce::Array<juce::Uuid> getQueuedItems() const;

    private:
        friend class PreviewDownloadAgent;

        struct Entry
        {
            juce::Uuid uuid;
            juce::String fingerprint;
            int requesters = 1;
        };

        explicit RequestQueue (PreviewDownloadAgent& ownerAgent) : owner (ownerAgent) {}

        /** Copies the front entry; false when the queue is empty. */
        bool copyFront (Entry& front) const;

        /** Drops the front entry if it is still this item. */
        void removeFrontIf (const juce::Uuid& item);

        std::deque<Entry> entries;
        juce::CriticalSection lock;
        juce::Uuid lastAcceptedItem; // a fresh random uuid, so the first request is always new
        int repeatCount = 0;
        PreviewDownloadAgent& owner;

        JUCE_DECLARE_NON_COPYABLE (RequestQueue)
    };

    //==============================================================================
    /** Milliseconds since 1970; the clean-up of old previews reads it. */
    using Clock = std::function<juce::int64()>;

    /**
        Makes the cache folder, starts the thread and the clean-up timer, and deletes every noised
        preview left from earlier runs. Message thread. The client and the link cache are borrowed
        and must outlive the agent; an empty clock reads the system time.
    */
    PreviewDownloadAgent (GenericApi& api, PreviewDownloadLinkCache& linkCache, Clock clock = {});

    /** Stops the thread (see stopThreadOrCrash()); results not yet delivered are dropped. */
    ~PreviewDownloadAgent() override;

    //==============================================================================
    /**
        Queues the download of an item's preview. Any thread.

        Without replaceQueue, an item already queued only gains a requester. With replaceQueue,
        every queued entry is dropped first (their requesters are not told), unless the front
        entry is this very item, which then is left to finish and nothing is added.

        The twelfth request in a row for the same item is refused: something is asking in a loop.
    */
    void addRequest (RequestQueue& queue, const juce::Uuid& item, const juce::String& fingerprint,
                     bool replaceQueue);

    /** A library item's request (CloudItemSharedObject::requestPreview()): queued on
        primaryQueue, where the application's own requests go; mode 0 is addRequest() without
        replaceQueue, any other mode with it. Any thread.
    */
    void requestPreview (const juce::Uuid& item, const juce::String& previewName, int mode) override;

    /** Withdraws one requester of a queued item; the entry goes once none is left. The front
        entry (being downloaded) is never cancelled. Any thread.
    */
    void cancelRequest (RequestQueue& queue, const juce::Uuid& item);

    /** Null and already present listeners are ignored. Any thread; waits while a result is being
        delivered.
    */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** The folder "preview_cache" of the user data folder. */
    static juce::File getPreviewCacheFolder();

    /**
        The cache file of a preview: <fingerprint>.noise.ogg when noised, else <fingerprint>.ogg,
        in the cache folder. Any thread.

        The fingerprint becomes a file name, so it must be a plain hexadecimal text of 15 to 128
        characters; anything else (a short text, a path separator, dots) gives an empty File and
        nothing can be stored for it.
    */
    static juce::File getPreviewCacheFile (const juce::String& fingerprint, bool noised);

    /**
        Downloads one preview on the calling thread: asks the request's link cache for the link,
        fetches it and stores the body as the cache file (a body longer than maxPreviewBytes
        fails, and nothing is stored). Fills in the request's status, server output, file and
        noised flag. Touches nothing of an agent, so any thread may call it.

        @returns a State: downloaded, unavailable (400 to 499) or failed
    */
    static int downloadPreview (Request& request);

    /** Deletes a cached preview that does not decode; a file outside the cache folder is left
        alone. Any thread.
    */
    void removeCorruptPreviewFile (const juce::File& file);

    /**
        Deletes the files of the cache folder that match the wildcard and were last written more
        than the given number of days ago. Files that cannot be deleted are reported and skipped.
    */
    void deleteFilesOlderThan (const juce::String& wildcard, int days);

    //==============================================================================
    /** Sets the clean-up flag, stops the timer and wakes the thread, which deletes old previews
        at its next idle moment.
    */
    void timerCallback() override;

    /** Delivers the queued results to the listeners. Message thread. */
    void handleAsyncUpdate() override;

    //==============================================================================
    RequestQueue primaryQueue{*this};
    RequestQueue secondaryQueue{*this};

    /** How many requests in a row for one item are accepted. */
    static constexpr int maxRepeatedRequests = 11;

    /** The delay before the clean-up of old previews, once per run. */
    static constexpr int cleanupDelayMs = 120000;

    /** The largest preview downloaded. A preview is an Ogg Vorbis rendition of one catalogue
        sample, a loop or a one-shot, a few megabytes for the longest; the bound is the one the
        streamed previews have, and a longer body is refused before it is all held in memory.
    */
    static constexpr juce::int64 maxPreviewBytes = 64 * 1024 * 1024;

private:
    //==============================================================================
    void run() override;
    void serve (RequestQueue& queue, const RequestQueue::Entry& entry);
    void deliver (const DownloadResult& result);
    void logEvent (const LogEvent& event);

    SvDebugLogger log{"PreviewDownloadAgent"};
    std::atomic<bool> cleanupPending{false};

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    LockFreeCallQueue results{8192};

    PreviewDownloadLinkCache& linkCache;
    GenericApi& api;
    const Clock clock;
    const juce::File cacheFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewDownloadAgent)
};
