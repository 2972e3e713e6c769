#pragma once

#include <foundation/sv_rex_library.h>
#include <foundation/sv_waveform_preview_data.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <vector>

class GenericApi;
class SqliteDB;
class SvLogger;

//==============================================================================
/**
    The one worker behind the waveform preview cache, and the only thread that writes its rows.

    The cache hands it jobs from any thread: compute a preview from a local file, mark a hash as
    having no preview, note that a preview was read (its generation is renewed, so trimming keeps
    it), or ask the web service. Requests to the service are collected and sent in one batch per
    pass.

    Rows carry a "generation" in the column lastTouched: the generation advances once per 101
    writes, and trimming removes the oldest generation first. A hash that the service had no
    preview for is written with -1, which every trim removes, so that it is asked for again later.

    The thread is started by the owner (startThread()) and stopped by the destructor; every wait
    of the thread ends at once when it is told to exit.
*/
class WaveformPreviewQueue : public juce::Thread
{
public:
    /** How long the thread waits, in milliseconds. Tests shorten them. */
    struct Timing
    {
        int idleWaitMs = 1000;         ///< with no job left, before looking again
        int failedWaitMs = 5000;       ///< after the service failed (outcome 1)
        int noConnectionWaitMs = 1000; ///< after no answer (outcome 3), before the one retry
    };

    /** The band limits of the previews' colours, in Hz. */
    static constexpr std::array<double, 2> crossoverFrequencies =
        WaveformPreviewData::defaultCrossoverFrequencies;

    /** A content hash as the service and the logs write it: lower-case hex digits. */
    static juce::String hashToHex (const juce::MemoryBlock& hash);

    /** A file of this many sample frames or fewer is too short for a preview. */
    static constexpr int shortestUsableLength = 256;

    /** Borrows the cache's database (whose "cachedata" table must exist), its log and the web
        client; all three must outlive the queue. Does not start the thread.
    */
    WaveformPreviewQueue (SqliteDB& database, SvLogger& log, GenericApi& api, Timing timing);
    WaveformPreviewQueue (SqliteDB& database, SvLogger& log, GenericApi& api);

    /** Stops the thread (see stopThreadOrCrash()); jobs not yet run are dropped. */
    ~WaveformPreviewQueue() override;

    //==============================================================================
    // Jobs: each call only appends a job and returns; any thread. Appending does not wake the
    // thread, so a job waits at most one idle wait.

    /** Computes the preview of the audio file and stores it under the hash, unless the hash is
        stored already. An unreadable or too short file is stored as unavailable (state 2).
    */
    void requestLocalCalculation (const juce::MemoryBlock& hash, const juce::File& audioFile);

    /** Stores the hash as unavailable (state 2). */
    void markUnavailable (const juce::MemoryBlock& hash);

    /** Moves the hash's row to the current generation, so that trimming keeps it longer. */
    void touch (const juce::MemoryBlock& hash);

    /** Asks the web service for the hash's preview in the next batch. */
    void requestFromApi (const juce::Uuid& item, const juce::MemoryBlock& hash);

    //==============================================================================
    // Used by the queue's thread. Public so that tests can run them on their own thread while the
    // queue's thread is not running; never call them while it is.

    /** True when the hash has a row. A failing statement is reported and answers false. */
    bool isCached (const juce::MemoryBlock& hash);

    /** Writes the blob for the hash in the current generation, replacing any row, and counts the
        write toward the next generation. False when the write failed.
    */
    bool storePreview (const juce::MemoryBlock& hash, const juce::MemoryBlock& blob);

    /** Writes the missing marker (blob 2, generation -1) for a hash that has no row yet. A hash
        that has a row keeps it, and nothing is reported. False only when the write failed.
    */
    bool storeApiMissing (const juce::MemoryBlock& hash);

    /** Sends one batch of the pending service requests and stores the answers; see the class
        comment. Waits after a failed request, ending at once when the thread is told to exit.
    */
    void processApiRequests();

    /** Runs the queued jobs until none is left; false when there was none. */
    bool runPendingJobs();

    /** The generation that writes get now (-1 until the thread has read it from the table). */
    int getTouchGeneration() const noexcept { return touchGeneration; }

    /** Reads the generation from the table, as the thread does when it starts. */
    void initialiseTouchGeneration();

    /** The number of service requests waiting for an answer. */
    size_t getNumPendingApiRequests() const noexcept { return pendingApiRequests.size(); }

    //==============================================================================
    /** @internal */
    void run() override;

private:
    struct ApiRequest
    {
        juce::Uuid item;
        juce::MemoryBlock hash;
        juce::String waveformText; // empty until the service answered it
    };

    /** Waits on the thread's event; false when the thread was told to exit. */
    bool waitUnlessExiting (int milliseconds);

    void addJob (std::function<void()> job);
    void calculateLocally (const juce::MemoryBlock& hash, const juce::File& audioFile);
    void storeApiPreview (const ApiRequest& request);
    void countWrite() noexcept;

    SqliteDB& database;
    SvLogger& log;
    GenericApi& api;
    const Timing timing;

    juce::CriticalSection jobLock;
    std::deque<std::function<void()>> jobs; // guarded by jobLock

    // The queue's thread alone uses these.
    std::vector<ApiRequest> pendingApiRequests;
    int touchGeneration = -1;
    int writeCount = 0;
    RexLibraryReference rexLibrary; // REX loops decode only while the library is started
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPreviewQueue)
};
