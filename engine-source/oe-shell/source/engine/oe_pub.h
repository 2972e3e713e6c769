#pragma once

#include <engine/bounded_queue.h>
#include <engine/content.h>
#include <engine/engine_output.h>
#include <engine/oe_parameter.h>
#include <engine/value_path.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace OndrelEngine
{
class AudioRenderLock;
class Instrument;
class Module;
class OEParameterChangeCallback;
class SamplePool;
class StreamServer;
struct AudioBus;
struct EngineContext;

/** The host's transport as the engine instance takes it once per host block. */
struct TransportInfo
{
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    /** Quarter-note position of the current bar's start. */
    double barStart = 0.0;
    /** Quarter-note position of the block's first frame. */
    double position = 0.0;
    bool playing = false;
};

/** The engine instance: one instrument with its timing and output context, sample pool and disk
    streaming server, render lock, content and published parameters. The plug-in shell drives it
    from the host's callbacks; the script host loads instruments into it.

    Threads:
    - audio thread: render, advance, updateTransport, sendMidiEvent, getActiveBusMask. None of them
      waits for the render lock, allocates or does I/O;
    - host set-up thread: setSampleRate, setupOutputBuses, setPreloadTime, preloadSamples,
      prepareAndReleaseLoadLock;
    - script host thread: construction, connectContent, loading, note, chord and section events.
    sendMidiEvent, setChord and setSection called off the audio thread are queued (a fixed queue,
    no lock) and handled at the start of the next engine block; on the audio thread sendMidiEvent
    is handled at once.

    A load takes the render lock and keeps it until the instance is prepared, so the audio thread
    renders silence meanwhile (but keeps the clock and the beat position moving).
*/
class OEPub
{
public:
    /** The shell: told of a published parameter that the engine itself changed (a learned
        controller, a script). Called on the thread that made the change, audio thread included. */
    class ParameterChangeListener
    {
    public:
        virtual ~ParameterChangeListener() = default;

        virtual void parameterChanged (OEParameter* parameter) = 0;

        /** The published parameters were made anew (a load, a script added, removed or
            recompiled): those of the build before are detached. Called at the end of
            rebuildPublishedParameters, on the thread that rebuilt them, while the caller keeps
            the audio thread away. */
        virtual void publishedParametersRebuilt() {}

        /** A script renamed published parameters: what the host shows as their names changed.
            Called on the thread that renamed them (the script host's), never the audio thread. */
        virtual void publishedParametersRenamed() {}
    };

    //==============================================================================
    /** An instance with the default instrument and no content. */
    OEPub();

    /** Stops the streaming server, then tears down the instrument, pool, buses, published
        parameters and content, in that order. Never call it while the instance may be rendered. */
    ~OEPub();

    /** A new instance with the source's sample rate, tempo, offline and streaming-thread flags
        and default transport; its own lock (not held) and change callback, no content and no
        instrument until its user connects content and loads one. */
    static std::unique_ptr<OEPub> createWithSettingsOf (const OEPub& source);

    //==============================================================================
    /** Content to read from; the instance owns both. Set before connectContent. */
    void setBlobAccess (std::unique_ptr<IBlobAccess> access);
    void setContentManager (std::unique_ptr<IContentManager> manager);

    /** Connects the blob access and content manager (making a content manager when none is set),
        renews the pool and streaming server, and reads the default instrument again. False, and
        nothing changed, without a blob access. */
    bool connectContent();

    /** The host renders offline (non-realtime); the streaming server follows it. */
    void setOffline (bool isOffline);
    bool isOffline() const noexcept { return offline; }

    /** Whether a streaming server made by connectContent runs a thread of its own. */
    void setUseStreamingThread (bool shouldUseThread) noexcept { useStreamingThread = shouldUseThread; }

    //==============================================================================
    /** Ignored for rate <= 0 (or not finite) or the current rate; else stores the rate and its
        period and recomputes the beat timing. */
    void setSampleRate (float rate);

    /** Posts "on io_changed" for output index + 1 (state 1) to the instrument's scripts. */
    void postOutputChanged (int index);

    /** Builds the output buses from a zero-terminated array of channel counts (at most 16 buses,
        8 channels each). With channelPointers, bus i uses the pointers that follow those of the
        buses before it and is marked as fully used; without, each bus gets its own 64 frames. */
    void setupOutputBuses (float* const* channelPointers, const int* channelCounts);

    /** Writes max(seconds, 0.001) into the sample pool's "Preload" row. */
    void setPreloadTime (double seconds);

    /** Refreshes the pool's preloads; with wait, waits (bounded) while the server is busy. */
    void preloadSamples (bool wait);

    /** Prepares the instrument for the engine context, then releases the load lock when this
        instance holds it. The shell's make-active path does both steps. */
    void prepareAndReleaseLoadLock();

    /** Prepares the instrument for the engine context (the first half of the above). */
    void prepareInstrument();

    /** Releases the render lock when this instance holds it for a load; else nothing. */
    void releaseLoadLock();

    /** True while the instance holds its render lock for a load. */
    bool holdsLoadLock() const noexcept { return loadLockHeld.load (std::memory_order_acquire); }

    //==============================================================================
    /** Audio thread. Renders frameCount frames at offsetInBlock of the current engine block
        (at most 64 frames in all); offset 0 starts a block. Writes nothing while the render lock
        is held elsewhere; offline it first waits for the lock, up to a bound. */
    void render (int offsetInBlock, int frameCount) noexcept;

    /** Audio thread. Ends a block: the instrument's ramps and effect buses (when the lock is
        free), then the clock and beat position move by frameCount in every case. */
    void advance (int frameCount) noexcept;

    /** Audio thread, once per host block: tempo, time signature, bar grid, play state and jumps.
        A tempo <= 0 or not finite keeps the last tempo. Stopping sends one All Notes Off. */
    void updateTransport (const TransportInfo& transport) noexcept;

    /** One MIDI message. On the audio thread it goes to the instrument at once; from any other
        thread it is queued for the start of the next engine block (dropped when the queue of
        midiQueueSize entries is full). */
    void sendMidiEvent (int status, int data1, int data2, float offset) noexcept;

    /** The host's chord and section tracks: sets the "HOST_CHORD…" / "HOST_SECTION…" script
        variables and posts the change to the scripts, at the start of the next engine block. */
    void setChord (int chord, int next, int length) noexcept;
    void setSection (int section, int next, int length) noexcept;

    /** Bit i is set when output bus i carries signal in the current block. */
    int getActiveBusMask() const noexcept;

    /** The instrument's additional state bytes (empty without an instrument). */
    std::vector<uint8_t> getAdditionalState (int option) const;

    //==============================================================================
    /** Loads an instrument by a name the content lists, else from nameOrState as a state text.
        Takes the render lock (unless this instance already holds it) and keeps it, success or
        not, until the instance is prepared. On failure the old instrument stays and errorText
        holds the message (also printed). */
    bool loadInstrument (const std::string& nameOrState, std::string& errorText);
    bool loadInstrument (const std::string& nameOrState);

    /** Replaces the instrument by one read from stateText, without the lock, the sample index or
        the version check; the caller holds the load lock. Keeps the old one on failure. */
    void loadInstrumentState (const char* stateText);

    /** Keeps every load (loadInstrument, loadInstrumentState, connectContent) from starting
        while the result is held, after waiting for one in progress on another thread: the
        published parameters and the instrument stay as they are meanwhile. For readers of the
        instrument's structure off the loading thread (the plug-in state); never the audio
        thread. The holder may load itself. */
    std::unique_lock<std::recursive_mutex> holdOffLoads() const { return std::unique_lock<std::recursive_mutex> (loadMutex); }

    /** The name or state text of the last load request. */
    const std::string& getLastLoadRequest() const noexcept { return lastLoadRequest; }

    //==============================================================================
    /** The shell sets itself when it makes the instance active; null to stop listening. */
    void setParameterChangeListener (ParameterChangeListener* listener) noexcept;
    ParameterChangeListener* getParameterChangeListener() const noexcept;

    /** The published parameters, in index order (empty until the instrument publishes some). */
    const std::vector<std::unique_ptr<OEParameter>>& getPublishedParameters() const noexcept
    {
        return published;
    }

    /** The published parameter bound to a key; of two with the same key, the later one. Null when
        none has it. */
    OEParameter* findPublishedParameter (const std::string& key) const;

    /** The instrument's script modules whose rows from row 5 on are published, in order. */
    const std::vector<Module*>& getPublishedModules() const noexcept { return publishedModules; }

    /** For each published parameter: its row counted from row 5, and its module. */
    const std::vector<std::pair<int, Module*>>& getPublishedRows() const noexcept { return publishedRows; }

    /** Makes one parameter for every row from row 5 on of every module in the instrument's
        "Scripts", in order, and hands the modules to the change callback. Every load does it; the
        caller keeps the audio thread away (holds the render lock). The parameters of earlier
        builds stay allocated, detached from their modules, until the instance goes. */
    void rebuildPublishedParameters();

    /** Takes up what the scripts changed of their published controls since the last call (a
        name, a category, hidden parts, a range or a default set at run time, on the audio thread
        as a rule): each changed parameter takes its control's declaration
        (OEParameter::takeDeclaration); the listener then hears that names changed, once, and a
        parameter whose range moved its normalised value. Any thread but the audio thread;
        without waitForLoad it does nothing while a load runs on another thread (the plug-in's
        timer calls it so), else it waits for the load to end.
        @returns whether the host has something new to show */
    bool updatePublishedDeclarations (bool waitForLoad = false);

    //==============================================================================
    // Value paths: "/"-separated row names from the instrument, an element index after a row that
    // is not a scalar; see value_path.h. Reads run on the caller's thread without the render lock:
    // the pointers they hand out point into live module storage and stay valid until the next
    // structural change. Failures print "Expected index in path", "Invalid index in path" or
    // "Path not found" and the path.

    /** What path addresses. A module (kind 4) comes as its state text, kept by the instance until
        it hands out the next one or goes. The empty path and "/" give the whole instrument, after
        printing "Path not found" and the path. */
    bool resolveValueAtPath (const char* path, PathValue& out);

    /** As resolveValueAtPath for kind and count only: nothing is written out, pointer stays null. */
    bool describeValueAtPath (const char* path, PathValue& out);

    /** value as the addressed row shows it; empty for a module, a list, the whole instrument or a
        path not found (that last one printing nothing). */
    std::string valueToStringAtPath (const char* path, double value);

    /** Writes a value as resolveValueAtPath describes it (count elements for numbers, one text or
        module state text) through Instrument::setValueAtPath. Adding, removing or recompiling a
        script rebuilds the published parameters. */
    bool writeValueAtPath (const char* path, const PathValue& value);

    /** Assigns a MIDI controller (0 to 119) to the addressed row; -1 clears the controllers of
        the addressed module (of every module for a path not found). A path not found clears
        controller. */
    void assignMidiControllerAtPath (int controller, const char* path);

    /** The controller 1 to 119 assigned to the published parameter's row, else 0. */
    int getMidiControllerOfParameter (int publishedIndex) const;

    /** Arms MIDI learn for the published parameter's row: the next controller 1 to 119 that
        arrives drives it (Instrument::assignController with controller 0). A row controllers may
        not change leaves the table alone; a parameter without module cancels a pending learn. An
        index outside the published parameters changes nothing. Any thread but the audio thread. */
    void learnMidiController (int publishedIndex);

    //==============================================================================
    // Offline rendering, drag data and overviews.

    /** One MIDI message with a time: ticks of 960 per quarter note when rendering. */
    struct TimedMidiEvent
    {
        uint8_t status = 0;
        uint8_t data1 = 0;
        uint8_t data2 = 0;
        uint8_t spare = 0;
        uint32_t time = 0;
    };

    /** Renders the events into a WAVE file of 32-bit floats, two channels at the engine's rate,
        in blocks of 64 frames: each event goes to the instrument at the start of the block that
        holds its frame. Without untilSilent the file ends with the first block that starts at or
        past the length, faded out; with it, rendering goes on until a block past the length ends
        with no bus sounding, but never more than untilSilentLimitSeconds past the length.

        The file is written beside path under a temporary name and renamed over path only when
        every byte was written, so a failure never replaces a good file; what a render killed
        mid-write left beside path goes with the next render of it. False without an
        instrument, without events (the play edition renders without) or when the file cannot
        be written.

        Changes this instance for good (its outputs, clock and beat position) and releases its
        load lock: meant for an instance from createWithSettingsOf that goes afterwards. */
    bool renderAudioFile (const std::string& path, const std::vector<TimedMidiEvent>& events,
                          bool untilSilent, uint16_t lengthInBeats);

    /** Seeks to the start of stream and writes the 44-byte header of a float WAVE file of frames
        frames and channels channels at the engine's rate; false when it cannot. */
    bool writeWaveHeader (std::FILE* stream, int frames, int channels) const;

    /** The events the first script with an "on midi_drag" handler produces, sorted by time (equal
        times keep their order). The handler runs on the audio thread at the start of its next
        block; when no block starts within a short while (the instance is not being rendered), it
        runs here under the render lock. Empty without an instrument or when no script produced
        events. */
    std::vector<TimedMidiEvent> getMidiDragData();

    /** Writes an overview (SampleOverview bytes, sizeFor (points)) of the zone's sample from
        position start to end (fractions of the sample, held to 0..1) into destination, from the
        stored overview or from the audio in memory; points is held to SampleOverview::maxPoints.
        option is the bytes' gain (0 or less: fit the peak, or 1 for a stored overview). Returns
        end, or 0 when no overview could be made (destination is then left alone). */
    float getWaveformOverview (uint8_t* destination, int points, int zoneId, float start, float end,
                               float option);

    /** Rendering until silent stops this long past the length. */
    static constexpr double untilSilentLimitSeconds = 60.0;
    /** Elements of the drag data storage a handler writes into. */
    static constexpr int midiDragDataSize = 65536;

    //==============================================================================
    Instrument* getInstrument() const noexcept { return instrument.get(); }
    EngineContext& getEngineContext() noexcept { return *engineContext; }
    const EngineContext& getEngineContext() const noexcept { return *engineContext; }
    AudioRenderLock& getRenderLock() noexcept { return *renderLock; }
    SamplePool* getSamplePool() const noexcept { return samplePool.get(); }
    OEParameterChangeCallback& getChangeCallback() noexcept { return *changeCallback; }

    /** The instrument's current voice count (0 before the first load). */
    int getVoiceCount() const noexcept;

    /** Events from other threads that may wait for the next block; more are dropped. */
    static constexpr size_t midiQueueSize = 1024;
    static constexpr int maxOutputBuses = 16;

private:
    /** Creating an instance without the default instrument (createWithSettingsOf). */
    struct NoInstrument
    {
    };
    explicit OEPub (NoInstrument);

    struct QueuedEvent
    {
        enum class Kind : uint8_t
        {
            midi,
            chord,
            section
        };

        Kind kind = Kind::midi;
        int a = 0, b = 0, c = 0;
        float offset = 0.0f;
    };

    void createPoolAndServer (bool withContent);
    std::unique_ptr<Instrument> readInstrument (const char* stateText);
    void readDefaultInstrument();
    void installInstrument (std::unique_ptr<Instrument> loaded);
    void writePublishedValue (OEParameter& parameter);
    bool changesScripts (const char* path);
    char* keepText (char* text) noexcept;
    void linkSamples (const std::vector<SampleIndexEntry>& sampleIndex);
    void takeLoadLock();
    void handleQueuedEvents() noexcept;
    void applyHostVariables (const QueuedEvent& event) noexcept;
    void freeOutputBuses();
    bool isAudioThread() const noexcept;
    bool fail (const char* message, std::string& errorText);

    std::unique_ptr<EngineContext> engineContext;
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<SamplePool> samplePool;
    std::unique_ptr<AudioRenderLock> renderLock;
    double lastBarStart = 0.0;
    /** Written by the loading and set-up threads, read by the audio thread. */
    std::atomic<bool> loadLockHeld{false};
    /** Held by a load from start to end, and by holdOffLoads(). */
    mutable std::recursive_mutex loadMutex;
    bool offline = false;
    /** Audio thread: the 1 ms steps an offline block may still wait for the render lock. */
    int offlineLockWaitBudget = 0;
    std::unique_ptr<ContentAdapter> contentAdapter;
    std::unique_ptr<IContentManager> contentManager;
    std::unique_ptr<BlobAccessAdapter> blobAdapter;
    std::unique_ptr<IBlobAccess> blobAccess;
    bool useStreamingThread = true;
    std::string lastLoadRequest;
    TransportInfo defaultTransport;
    std::vector<std::unique_ptr<OEParameter>> published;
    /** Earlier builds, detached: their holders may still call them. */
    std::vector<std::unique_ptr<OEParameter>> retiredParameters;
    std::vector<Module*> publishedModules;
    /** Per published module, its script's declaration changes as last taken up. */
    std::vector<uint32_t> declarationChangesSeen;
    std::vector<std::pair<int, Module*>> publishedRows;
    std::map<std::string, OEParameter*> publishedKeys;
    /** The last module state text handed out by resolveValueAtPath (a freeText buffer). */
    char* textBuffer = nullptr;
    std::unique_ptr<OEParameterChangeCallback> changeCallback;
    std::atomic<ParameterChangeListener*> listener{nullptr};

    /** Owned: at most maxOutputBuses records. */
    std::unique_ptr<AudioBus[]> outputBuses;
    int numOutputBuses = 0;

    /** The thread that last rendered: events from it are handled at once, others are queued. */
    std::atomic<std::thread::id> audioThread{};
    BoundedQueue<QueuedEvent, midiQueueSize> queuedEvents;

    EngineOutput::WriterReference outputWriter;

    // Offline rendering, drag data and overviews.
    /** Runs a drag data request waiting for the audio thread; called at the start of a block. */
    void runPendingDragRequest() noexcept;

    enum DragRequest : int
    {
        dragIdle,
        dragRequested,
        dragRunning,
        dragDone
    };

    std::atomic<int> dragRequestState{dragIdle};
    int32_t* dragRequestStorage = nullptr;

    OEPub (const OEPub&) = delete;
    OEPub& operator= (const OEPub&) = delete;
};
} // namespace OndrelEngine
