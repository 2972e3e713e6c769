#pragma once

#include "sv_waveform_preview_queue.h"

#include <api/generic_api.h>
#include <database/cloud_item.h>
#include <foundation/sv_waveform_preview_data.h>

#include <juce_events/juce_events.h>

#include <memory>

class LocalSampleDatabase;
class SqliteDB;
class SvDebugLogger;

//==============================================================================
/**
    Keeps the small waveform previews of library items (200 columns each), keyed by the SHA-256
    of each item's audio (its "fingerprint"), in a database file of its own.

    Reads are answered at once from the file, on the message thread. A preview that is missing is
    computed from the item's file, or fetched from the web service, by the cache's queue
    (WaveformPreviewQueue), the only thread that writes; whoever shows the preview polls
    getDataFromCache() until it arrives. The cache's own thread ("Waveform Preview Cache Cleanup")
    trims the file from time to time, oldest previews first, below 50000 rows.

    With "--no-waveforms" on the command line (in any letter case) or the option
    "disable_waveforms" on, the cache is inert: the file and table are still made, but no thread
    runs, every read answers state 0 and nothing is requested.
*/
class WaveformPreviewCache : private juce::Thread, private juce::Timer, private GenericApi::Listener
{
public:
    /** Timing that tests shorten; the defaults are the application's. */
    struct Setup
    {
        WaveformPreviewQueue::Timing queueTiming;
        int firstTrimDelayMs = 30000;  ///< from construction to the first trim
        int trimIntervalMs = 3600000;  ///< from the end of one trim to the next
        int onlineTrimDelayMs = 5000;  ///< from the client going online to the next trim
        juce::StringArray commandLine; ///< looked through for "--no-waveforms"
    };

    /** Opens (or creates) the cache file and, unless disabled, starts the queue's thread, the trim
        timer and listening to the client's online state. The client is borrowed and must outlive the
        cache; items name their own library, so the main library is not kept. A file that cannot be opened or
       prepared leaves the cache inert. Message thread.
    */
    WaveformPreviewCache (GenericApi& api, LocalSampleDatabase& library, const juce::File& databaseFile,
                          Setup setup);

    /** The same with the application's timing and command line. */
    WaveformPreviewCache (GenericApi& api, LocalSampleDatabase& library, const juce::File& databaseFile);

    /** Stops the trim and the queue (waiting for each, see stopThreadOrCrash()) and closes the
        file. Message thread.
    */
    ~WaveformPreviewCache() override;

    //==============================================================================
    /** The value of "spectrum_waveforms_2" that asks for no waveforms at all. */
    static constexpr int noWaveformsMode = 3;

    /** The number of rows that a trim brings the file below. */
    static constexpr int rowLimit = 50000;

    /** True when the command-line parameters ask for no waveforms ("--no-waveforms", any case). */
    static bool isDisabledByCommandLine (const juce::StringArray& parameters);

    /** The 32 raw bytes of a "fingerprint" text of exactly 64 hexadecimal digits (either case);
        an empty block for any other text, which names no preview.
    */
    static juce::MemoryBlock hashFromFingerprint (const juce::String& fingerprint);

    /** False when the cache is inert (disabled, or its file could not be prepared). */
    bool isEnabled() const noexcept { return enabled; }

    //==============================================================================
    /** The stored preview of a hash: state 0 when there is none yet (or the cache is inert or the
        read failed), 1 with the columns, 2 when none can be had. Message thread.
    */
    WaveformPreviewData getDataFromCache (const juce::MemoryBlock& hash);

    /**
        Arranges for the item's preview to be computed from its file or fetched from the web
        service, and returns at once; the result only arrives in the file, to be polled with
        getDataFromCache(). Nothing happens while the cache is inert. Message thread.

        @param hash  the item's 32-byte fingerprint; asked of the service only when it is exactly
                     32 bytes
    */
    void requestPreview (const CloudItem& item, const juce::MemoryBlock& hash);

    /** What a waveform component of an item starts with. An invalid item means the component has
        nothing to show and asks for nothing.
    */
    struct ComponentContent
    {
        CloudItem item;
        juce::MemoryBlock hash; // empty while the item's analysis has still to compute it
        WaveformPreviewData preview;
    };

    /**
        Decides what the waveform component of an item starts with: nothing for a folder, an item
        without a valid fingerprint, the waveform option set to "no preview" (3) or an inert
        cache; the item without hash while its analysis is still to run; otherwise the item, its
        hash and its stored preview (a preview read is touched, so that trimming keeps it; a miss
        is logged). The user interface makes the component from it. Message thread.
    */
    ComponentContent prepareComponent (const CloudItem& item);

    //==============================================================================
    /** One trim of the file: removes the rows of hashes the service had no preview for, then
        whole generations, oldest first, until fewer than rowLimit rows remain. Ends early when
        the thread is told to exit, when a delete fails, or when a pass removes nothing.

        @returns false when a delete failed: the trim is abandoned until the client next goes
                 online
        Called by the cache's thread; tests call it on their own thread instead.
    */
    bool trim();

    /** The queue, for tests. */
    WaveformPreviewQueue* getQueue() noexcept { return queue.get(); }

    /** The cache's database, for tests. */
    SqliteDB& getDatabase() noexcept { return *database; }

private:
    void run() override;
    void timerCallback() override;
    void onlineStateChanged (bool online) override;

    juce::Result prepareTable();
    int countRows();

    GenericApi& api;
    const Setup setup;

    bool enabled = false;
    bool listening = false;
    std::unique_ptr<SqliteDB> database;
    std::unique_ptr<SvDebugLogger> log;
    std::unique_ptr<WaveformPreviewQueue> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPreviewCache)
};
