#pragma once

#include "editor_types.h"

#include <database/cloud_item_lite.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_rex_library.h>
#include <foundation/z_file_logger.h>
#include <sync/sv_preview_agent.h>
#include <zel/zel_multi_async_updater.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

class GrowingAudio;

class EditorAudio;
class PendingCallback;

//==============================================================================
/** A span of an item's audio in beats (seconds for audio without a tempo). (0, 0) asks for the
    whole file as it is, without processing.
*/
struct EditorAudioRange
{
    double from = 0.0;
    double to = 0.0;

    /** True for (0, 0): the whole file, unprocessed. */
    bool isWholeFile() const noexcept { return from == 0.0 && to == 0.0; }

    bool operator== (const EditorAudioRange& other) const noexcept
    {
        return from == other.from && to == other.to;
    }
    bool operator!= (const EditorAudioRange& other) const noexcept { return !operator== (other); }
};

//==============================================================================
/** True when the file exists (a folder does not count) and its extension, in lower case, is one
    of the REX loop extensions: RexLibrary::canHandle().
*/
bool isRexFile (const juce::File& file);

//==============================================================================
/**
    Gives the loop editor's tracks and audio regions the audio of their items: whole, or cut to a
    range of beats and processed to the session's sample rate and tempo, a transposition and a
    direction.

    Every request becomes a cache entry keyed by item, processing format and range; entries of one
    item share its raw audio, which is read from the item's own file or from its preview (fetched
    through the preview agent when it is not on disk). Files are read and audio is processed on
    the loader's own pool of 4 threads; clients hear the answer on the message thread.

    A failure (a file that does not load, a download that failed) is kept for 5 s: every request
    in that time is answered with it at once, so a client that asks again cannot make the loader
    read a broken file in a loop. The next request after that tries again.

    Every member is for the message thread, except the preview agent's callback.
*/
class EditorAudioLoader : public juce::Timer, public PreviewDownloadAgent::Listener
{
public:
    //==============================================================================
    /** A track or region that asks for audio. A client must call removeClient() before it goes:
        after that it is never called again, not even for an answer that was already on its way.
    */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** The name the loader's log uses for this client. */
        virtual juce::String getClientName() = 0;

        /**
            The answer to a request, on the message thread.

            @param message      empty on success; else "audio not available: " and the failure
            @param errorCode    0 on success; 2 the file could not be loaded, 3 a download error,
                                4 the item has no preview yet, 5 any other error
            @param itemUuid     the item the answer is for
            @param processed    the audio cut and processed to the request; empty for a whole-file
                                request and on failure
            @param raw          the item's audio as read from its file; may be empty on failure
            @param audioRange   the part of the source the processed audio covers, in beats
                                ((0, 0) when none)
            @param entryRange   the range of the cache entry that answers, which may be wider than
                                the one asked for
        */
        virtual void audioAvailable (const juce::String& message, int errorCode, const juce::Uuid& itemUuid,
                                     std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                                     EditorAudioRange audioRange, EditorAudioRange entryRange) = 0;

        /**
            The front of a stretch that will answer this client's request, while the rest is
            still being stretched; on the message thread, at most once per request, before its
            answer, and only to the clients the request has at the time. A client that withdraws
            (or is flushed) before hears nothing.

            The answer that follows holds the same frames: the growing audio itself when the
            stretch peaks at 1 or below, else a copy scaled to a peak of 1. On a failure the
            answer is a failure as usual, and the growing audio never completes.

            @param itemUuid  the item the request is for
            @param growing   the stretch, final below its ready frames; keep it as long as needed
        */
        virtual void audioInProgress (const juce::Uuid& itemUuid, std::shared_ptr<const GrowingAudio> growing)
        {
            juce::ignoreUnused (itemUuid, growing);
        }
    };

    //==============================================================================
    /** Milliseconds of wall-clock time; the age of kept failures is measured with it. Called on
        the message thread and on the loader's pool threads.
    */
    using Clock = std::function<juce::int64()>;

    /**
        Starts the pool, the 15 s clean-up timer and listens to the services' preview agent.
        The services are copied; the database and the preview agent (either may be null) must
        outlive the loader. An empty clock reads the system time.
    */
    explicit EditorAudioLoader (const AppServices& services, Clock clock = {});

    /** Stops listening, waits for the pool's running jobs and deletes every entry. No client is
        called from here.
    */
    ~EditorAudioLoader() override;

    //==============================================================================
    /**
        Asks for the item's audio in the given format and range ((0, 0) for the whole raw file).

        The client's earlier requests are withdrawn first: a client waits for one answer at a
        time. The answer comes through Client::audioAvailable, from inside this call when the
        audio is cached (or a failure is being kept), otherwise later.
    */
    void requestAudio (Client* client, const CloudItemLite& item, const AudioProcessingSpec& spec,
                       EditorAudioRange range);

    /** Withdraws the client from every entry and drops the answers queued for it. */
    void removeClient (Client* client);

    /** Forgets all audio of the item, its entries and their clients; a running job's result is
        dropped. The next request reads the item again.
    */
    void flush (const juce::Uuid& item);

    /** Deletes the entries that no client waits for, and cancels their downloads. */
    void clearUnused();

    /** True while a job is queued or running or its result has not been handled yet, an answer
        waits to be delivered or an entry waits for its processing.
    */
    bool isBusy() const;

    /**
        True while a client still waits for something: a file is being read, an answer waits to
        be delivered, or an entry that has clients waits for its processing. Unlike isBusy(), a
        stretch that nobody waits for any more (its client has asked for another item since)
        does not count; it goes on in the background and keeps its result for later requests.
    */
    bool isBusyForClients() const;

    /** Writes one status line (entries, jobs, pending answers) to the loader's log. */
    void logStatus();

    //==============================================================================
    /** Every 15 s: clearUnused(). */
    void timerCallback() override;

    /** A preview download ended: the entries of that preview load it or report the failure. */
    void previewDownloadFinished (const PreviewDownloadAgent::DownloadResult& result) override;

    //==============================================================================
    /** True when the item is a REX loop: it carries the REX tag, or its name ends with "rx2" or
        "rex" (in any case).
    */
    static bool isRexItem (const CloudItemLite& item);

    /** The text of a failure code: 2 "could not load file", 3 "download error", 4 "file has no
        preview yet", any other non-zero code "an error occurred"; 0 has none.
    */
    static juce::String getErrorText (int errorCode);

    /** How long a failure is kept before the next request tries again. */
    static constexpr juce::int64 errorHoldMs = 5000;

    /** Audio beyond this many seconds of a file is not loaded. */
    static constexpr int maxFileSeconds = 900;

    //==============================================================================
    /** Where an item's audio may be on disk: its own file for an item of the library that can be
        played from disk, else its clean and its watermarked preview in the preview cache.
    */
    struct AudioSourceLocations
    {
        juce::File localFile, previewFile, watermarkedPreviewFile;

        /** The locations of the item. */
        static AudioSourceLocations forItem (const CloudItemLite& item, const AppServices& services);

        /** True when one of the three exists as a file. */
        bool anyExists() const;

        /** The first location that exists as a file; when none does, the local file if there is
            one, else the clean preview.
        */
        juce::File choose() const;

        /** The kind of source a chosen file is. */
        AudioSourceKind getKind (const juce::File& chosen) const;
    };

private:
    //==============================================================================
    struct CachedRawAudio;
    struct CacheEntry;
    struct JobTicket;
    class LoadJob;
    class ProcessJob;

    std::vector<std::unique_ptr<PendingCallback>> pendingCallbacks; // in order of queueing
    std::vector<std::unique_ptr<CacheEntry>> entries;               // in order of creation
    zel::MultiAsyncUpdater messageQueue;
    juce::ThreadPool pool{4};
    const AppServices services;
    const Clock clock;
    SvDebugLogger log{"EditorAudioLoader"};
    RexLibraryReference rexLibrary;
    juce::AudioFormatManager formatManager;
    bool dispatching = false; // a walk of pendingCallbacks is running
    int jobsInFlight = 0;     // jobs added to the pool whose result has not been handled yet
    int loadJobsInFlight = 0; // the load jobs among them

    juce::int64 now() const;
    CacheEntry* findOrCreateEntry (const CloudItemLite& item, const AudioProcessingSpec& spec,
                                   EditorAudioRange range);
    CacheEntry* findEntry (juce::uint64 entryId) const;
    std::shared_ptr<CachedRawAudio> getOrCreateRawAudio (const CacheEntry& entry);
    void serviceEntry (CacheEntry& entry);
    void startDownload (CacheEntry& entry, CachedRawAudio& raw);
    void queueCallbacks (const CacheEntry& entry, const juce::String& message, int errorCode,
                         std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                         EditorAudioRange audioRange);
    void dispatchPendingCallbacks();
    void loadFinished (juce::uint64 rawId);
    void processFinished (juce::uint64 entryId, const std::shared_ptr<JobTicket>& ticket,
                          std::shared_ptr<EditorAudio> result, EditorAudioRange audioRange);
    void processInProgress (juce::uint64 entryId, const std::shared_ptr<JobTicket>& ticket,
                            std::shared_ptr<const GrowingAudio> growing);
    void downloadFinished (const juce::String& name, int state);
    void logEntries();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorAudioLoader)
};
