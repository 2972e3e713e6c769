#pragma once

#include <cstdint>

namespace OndrelEngine
{
class Instrument;
class Module;
class ParameterChangeCallback;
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

    int32_t id = 0;
    int32_t kind = 0;
    /** The engine's frame clock when the event was taken. */
    uint32_t time = 0;
    int32_t parameters[4] = {};
    /** A held event is never stolen when the pool runs dry. */
    bool held = false;
    ScriptEvent* next = nullptr;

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

    So far it holds what the engine instance and the instrument use: the event pool and its lists,
    the host chord and section variables, the MIDI drag data, the transport-jumped flag, the change
    callback and the keyboard display. No script runs yet: dispatching an event tells the listener
    and returns the event to the pool.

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

    /** Called when the instrument is prepared for playback. */
    void prepare (EngineContext* context) noexcept;
    EngineContext* getEngineContext() const noexcept { return engineContext; }

    void setListener (Listener* newListener) noexcept { listener = newListener; }

    //==============================================================================
    /** A cleared event with a new id and the current frame clock, taken from the free list. With
        the free list empty it prints "NO FREE EVENTS - STEALING" and reuses the oldest queued
        event that is not held; null when every queued event is held. */
    ScriptEvent* allocateEvent() noexcept;

    /** Queues an event taken with allocateEvent, to run at the next scheduler step. */
    void queueEvent (ScriptEvent* event) noexcept;

    /** Runs the handler of the event's kind and returns the event to the pool. */
    void dispatchEvent (ScriptEvent* event) noexcept;

    /** Runs the queued events, then returns how many of frames may be rendered before the next
        scheduled event (all of them while nothing is scheduled). */
    int runScheduler (int frames) noexcept;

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
    void release (ScriptEvent* event) noexcept;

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
    int32_t nextEventId = 1;

    int32_t hostChord[3] = {};
    int32_t hostSection[3] = {};
    int32_t ownMidiDragData[1] = {};
    int32_t* midiDragData = ownMidiDragData;
    int midiDragDataCount = 1;

    KeyboardDisplay keyboard;
};
} // namespace OndrelEngine
