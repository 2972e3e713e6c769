#pragma once

#include <cstdint>

namespace OndrelEngine
{
class Instrument;
class Module;
class ParameterChangeCallback;
class ScriptRuntime;
struct EngineContext;

struct Voice;

/** One script event of the runtime's fixed pool. A note event also carries what its voices read
    when they start and while they play. */
struct ScriptEvent
{
    /** The callback an event runs; the engine posts some kinds itself. */
    enum Kind : int32_t
    {
        noteOn = 1,
        release = 2,
        controller = 3,
        waitReachedZero = 4,
        stateChanged = 8,
        ioChanged = 9,
        structureChanged = 10,
        chordChanged = 11,
        sectionChanged = 12
    };

    /** Positive while the event is in use; its low 9 bits are the event's slot in the pool. */
    int32_t id = 0;
    int32_t kind = 0;
    /** The engine's frame clock when the event was taken. */
    uint32_t time = 0;
    int32_t parameters[4] = {};
    /** A held event is never stolen when the pool runs dry. */
    bool held = false;
    ScriptEvent* next = nullptr;
    /** The runtime whose pool holds the event (kept when the event is cleared). */
    ScriptRuntime* runtime = nullptr;

    /** A note event on the runtime's active list: found by its id until it is retired. */
    bool active = false;
    /** Its release was dispatched: it retires once its last voice ends. */
    bool released = false;
    ScriptEvent* nextActive = nullptr;
    ScriptEvent* previousActive = nullptr;

    //==============================================================================================
    // The note record.

    /** For a release the identifier of its note event; for controllers the controller number. */
    int32_t related = 0;
    /** Velocity 1..127, or the controller's value. */
    int32_t value = 0;
    int32_t channel = 0;
    int32_t note = 0;
    int32_t releaseVelocity = 64;
    /** The engine frame clock at note-on. */
    uint32_t noteOnClock = 0;
    /** Frames to wait before sounding. */
    int32_t startDelayFrames = 0;
    /** Seconds into the zone to start at. */
    float startOffset = 0.0f;
    /** Seconds of a fixed duration (0: none), and the fade at its end (negative: a normal
        release). */
    float duration = 0.0f;
    float endFade = -1.0f;
    /** Fade-in per 64 frames (0 or less: none). */
    float fadeInStep = 0.0f;
    bool fadeInApplied = false;
    /** The voices end once silent. */
    bool dying = false;
    bool reverse = false;
    /** Linear factor, offset of the pan (-0.5..0.5), tune in octaves. */
    float volume = 1.0f;
    float pan = 0.0f;
    float tune = 0.0f;
    /** Event parameters 0..7, as floats and as integers × 1000000. */
    float userValues[8] = {};
    int32_t userIntegers[8] = {};
    /** Added to a group's "Alternate Mapping" when above 0. */
    int32_t mappingOffset = 0;
    /** Mark bits the scripts set; a selector -m names the active events sharing a bit with m. */
    uint32_t marks = 0;
    /** A release that starts no release-trigger voices. */
    bool releaseStartsNothing = false;
    /** 129 while the note is held only by the sustain pedal. */
    int32_t source = 0;
    /** The voices' envelopes run on past their sustain. */
    bool noSustain = false;
    /** The voices sounding the note, linked through Voice::nextOfEvent. */
    Voice* voices = nullptr;
    /** Which groups hear the note: 0 every group, 1 none, 2 those whose bit is set. */
    int32_t groupMode = 0;
    uint8_t groupBits[320 / 8] = {};

    /** Whether group (0-based) hears the event. */
    bool reachesGroup (int group) const noexcept
    {
        if (groupMode == 0)
            return true;

        if (groupMode != 2 || group < 0 || group >= 320)
            return false;

        return (groupBits[group / 8] >> (group % 8) & 1) != 0;
    }
};

/** Allows or disallows group (0-based; below 0: every group) for event, of groupCount groups. */
void setGroupAllowed (ScriptEvent& event, int32_t groupCount, int32_t group, bool allow) noexcept;

/** Keys of the instrument's on-screen keyboard as the scripts colour and name them. */
struct KeyboardDisplay
{
    static constexpr int numKeys = 128;
    static constexpr int maxNameLength = 12;

    uint32_t colours[numKeys] = {};
    uint8_t types[numKeys] = {};
    char names[numKeys][maxNameLength + 1] = {};
    uint32_t changeCount = 0;
};

/** The instrument's script interpreter and event scheduler, one per instrument.

    It turns MIDI into events (note-on, release, controller) taken from a fixed pool of 512 and
    dispatches them. Without a script handler notes and releases go to the instrument's groups and
    controllers into the instrument's controller state. A note event stays active, found by its id,
    until its release was dispatched and its last voice ended; then it returns to the pool. It also
    holds the host chord and section variables, the MIDI drag data, the transport-jumped flag, the
    change callback and the keyboard display.

    Runs on the thread that dispatches (the audio thread under the render lock); never allocates.
*/
class ScriptRuntime
{
public:
    static constexpr int eventPoolSize = 512;

    /** Hears what the runtime would hand to scripts. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void eventDispatched (const ScriptEvent& event) = 0;
        virtual void midiProcessed (int status, int data1, int data2, float offset) = 0;
    };

    ScriptRuntime();

    ScriptRuntime (const ScriptRuntime&) = delete;
    ScriptRuntime& operator= (const ScriptRuntime&) = delete;

    //==============================================================================
    void setInstrument (Instrument* owner) noexcept { instrument = owner; }
    Instrument* getInstrument() const noexcept { return instrument; }

    /** Called when the instrument is prepared for playback: every event returns to the pool
        (the instrument has freed the voices first) and the timing is recomputed. */
    void prepare (EngineContext* context) noexcept;

    /** Recomputes the tempo-derived values from the engine context. */
    void updateTiming() noexcept;

    /** Tempo-derived values, kept by updateTiming. */
    double beatsPerSecond = 2.0;
    double barLengthBeats = 4.0;
    double quarterMicroseconds = 500000.0;
    EngineContext* getEngineContext() const noexcept { return engineContext; }

    void setListener (Listener* newListener) noexcept { listener = newListener; }

    //==============================================================================
    /** A cleared event with a new id and the current frame clock, taken from the free list. With
        the free list empty it prints "NO FREE EVENTS - STEALING" and reuses the oldest queued
        event that is not held; null when every queued event is held. */
    ScriptEvent* allocateEvent() noexcept;

    /** Queues an event taken with allocateEvent, to run at the next scheduler step. */
    void queueEvent (ScriptEvent* event) noexcept;

    /** Runs the handler of the event's kind. Without a script handler a note-on and a release go
        to the instrument's groups and a controller to its controller state. A note-on then stays
        active; every other event returns to the pool, and so does a released note without
        voices. */
    void dispatchEvent (ScriptEvent* event) noexcept;

    /** Runs the queued events and those falling due, then returns how many of frames may be
        rendered before the next scheduled event (all of them while nothing is scheduled). */
    int runScheduler (int frames) noexcept;

    /** The event in use that carries id, or null (a stale id finds nothing). */
    ScriptEvent* findEvent (int32_t id) noexcept;

    /** The voice pool unlinked the last voice of event. A note whose release was dispatched
        returns to the pool (event must not be used afterwards). */
    void voicesEnded (ScriptEvent& event, bool dying) noexcept;

    /** Active note events, newest first. */
    ScriptEvent* getFirstActiveEvent() const noexcept { return activeEvents; }
    int getNumActiveEvents() const noexcept;

    /** An event parameter by number (1..8 user values, 9 group allowed, 10 alternate mapping,
        11 channel, 12 note, 13 age in microseconds, 14 pan, 15 play position, 16 start offset,
        17 source, 18 tune, 19 velocity, 20 volume, 24 reverse, 25 one-shot, 27 release
        velocity); another number prints the script error and gives 0, as does a stale id. */
    int32_t getEventParameter (int32_t id, int32_t parameter, int32_t index) noexcept;

    /** Sets an event parameter of the events a selector names (an id, 0 every active event, -m
        by marks). An unknown number prints the script error and changes nothing. */
    void setEventParameter (int32_t selector, int32_t parameter, int32_t value, int32_t index) noexcept;

    /** Fades the voices of event (or the event itself without voices) by a step per engine block
        of blockSize × 1000000 / (timeCode × sampleRate); with stop the event ends after it. */
    void fadeOutEvent (ScriptEvent& event, int32_t timeCode, bool stop) noexcept;

    /** Runs the pending state-change events and those falling due within frames. */
    int checkStateChanges (int frames) noexcept;

    /** One MIDI message from the instrument. */
    void processMidi (int status, int data1, int data2, float offset) noexcept;

    int getNumFreeEvents() const noexcept;
    int getNumQueuedEvents() const noexcept;

    //==============================================================================
    /** The engine's own parameter changes go through this (null until an engine instance installs
        its callback after a load). */
    ParameterChangeCallback* getChangeCallback() const noexcept { return changeCallback; }
    void setChangeCallback (ParameterChangeCallback* callback) noexcept { changeCallback = callback; }

    /** Tells the change callback (when installed) that the engine itself changed a row. */
    void notifyParameterChanged (Module* module, int row) noexcept;

    /** Set by the engine instance when the host position jumps off the bar grid while playing. */
    bool transportJumped = false;

    /** The instrument's "Sustain Pedal", "Glide", "Active Events" and "Script Defines" rows live
        here, where the scripts use them. */
    int32_t sustainPedal = 1;
    int32_t glide = 0;
    int32_t activeEventCount = 0;
    char* scriptDefines = nullptr;

    /** Groups the scripts address (the instrument's group count, at most 320). */
    int32_t groupCount = 0;
    /** The script running now and the MIDI file the scripts read, or null. */
    Module* currentScript = nullptr;
    Module* currentMidiFile = nullptr;

    /** The built-in integer variable of that name ("HOST_CHORD", "HOST_CHORD_NEXT",
        "HOST_CHORD_LENGTH", "HOST_SECTION", "HOST_SECTION_NEXT", "HOST_SECTION_LENGTH"), or null. */
    int32_t* findHostVariable (const char* name) noexcept;

    void setHostChord (int chord, int next, int length) noexcept;
    void setHostSection (int section, int next, int length) noexcept;

    /** "MIDI_DRAG_DATA": a caller may lend other storage for the duration of a handler and must
        restore the runtime's own (one element) afterwards. */
    void setMidiDragData (int32_t* storage, int count) noexcept;
    void restoreMidiDragData() noexcept;
    int32_t* getMidiDragData() const noexcept { return midiDragData; }
    int getMidiDragDataCount() const noexcept { return midiDragDataCount; }

    KeyboardDisplay& getKeyboardDisplay() noexcept { return keyboard; }

private:
    ScriptEvent* popList (ScriptEvent*& head) noexcept;
    /** At most frames: the frames before the next scheduled event falls due. */
    int framesUntilNextScheduled (int frames) const noexcept;
    void release (ScriptEvent* event) noexcept;
    void activate (ScriptEvent& event) noexcept;
    void retire (ScriptEvent& event) noexcept;
    void noteOn (int channel, int note, int velocity, float offset) noexcept;
    void noteOff (int channel, int note, int velocity) noexcept;
    void releaseNote (ScriptEvent& note, int velocity) noexcept;
    void controller (int channel, int number, int value) noexcept;
    template <typename Function> void forEachSelected (int32_t selector, Function&& function) noexcept;

    Instrument* instrument = nullptr;
    EngineContext* engineContext = nullptr;
    Listener* listener = nullptr;
    ParameterChangeCallback* changeCallback = nullptr;

    ScriptEvent events[eventPoolSize];
    ScriptEvent* freeList = nullptr;
    /** Newest first. */
    ScriptEvent* activeEvents = nullptr;
    ScriptEvent* delayedEvents = nullptr;
    /** Waiting for the next scheduler step, oldest first. */
    ScriptEvent* queuedHead = nullptr;
    ScriptEvent* queuedTail = nullptr;
    /** The part of the next id above the slot bits. */
    int32_t nextEventSerial = 1;

    int32_t hostChord[3] = {};
    int32_t hostSection[3] = {};
    int32_t ownMidiDragData[1] = {};
    int32_t* midiDragData = ownMidiDragData;
    int midiDragDataCount = 1;

    KeyboardDisplay keyboard;
};
} // namespace OndrelEngine
