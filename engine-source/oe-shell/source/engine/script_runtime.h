#pragma once

#include <engine/script/script_context.h>
#include <engine/script/script_interpreter.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace OndrelEngine
{
class Instrument;
class Module;
class ModuleMeter;
struct ScriptControl;
class Script;
class ParameterChangeCallback;
class ScriptRuntime;
class DataFile;
class MidiFile;
class Zone;
struct EngineContext;
struct ScriptCallContext;
struct ScriptVariable;
struct ModSourceVoiceState;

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
    /** The first script slot whose callback the event runs (events a script makes start behind
        it). */
    int32_t scriptSlot = 0;
    /** A script ignored the event: it reaches no later script and no group. */
    bool ignored = false;
    /** A release callback for this note is queued. */
    bool releasePending = false;
    /** A note a script tied to another (released with it): that note's id, else 0. */
    int32_t parentId = 0;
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
    /** Octaves from this note's pitch to the pitch of the note it glides from (the "Glide"
        routing source), 0 when it does not glide; set when the note reaches the groups. */
    float glide = 0.0f;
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

/** An event's group allowance (its mode and bit set) as the scripts change it. */
struct BitMask
{
    /** Allows or disallows group (0-based; below 0: every group) of groupCount for event. */
    static void set (ScriptEvent& event, int32_t groupCount, int32_t group, bool allow) noexcept
    {
        setGroupAllowed (event, groupCount, group, allow);
    }
};

/** Keys of the instrument's on-screen keyboard as the scripts colour and name them. */
struct KeyboardDisplay
{
    static constexpr int numKeys = 128;
    static constexpr int maxNameLength = 12;

    /** The colour index in bits 0 to 4 and the key type in bit 5 ("NI_KEY_TYPE_CONTROL"). A key
        no script coloured has "KEY_COLOR_NONE" (16): the keyboard's own colours, not red (0). */
    static constexpr uint32_t noColour = 16;

    KeyboardDisplay() noexcept
    {
        for (auto& colour : colours)
            colour = noColour;
    }

    uint32_t colours[numKeys];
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
    /** "Off", "On" (every note glides from the note played before it) or "Auto" (only a note
        played while another is held). */
    int32_t glide = 0;

    enum GlideMode : int32_t
    {
        glideOff = 0,
        glideOn = 1,
        glideAuto = 2
    };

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

    //==============================================================================
    // What the builtins do to events and notes.

    /** The event whose callback runs now (null outside a callback). */
    ScriptEvent* getCurrentEvent() const noexcept { return currentEvent; }

    /** Takes a free event and queues it behind the current one, starting at the script after the
        running one; null when no event is free. The caller sets its kind and record. */
    ScriptEvent* takeEvent() noexcept;

    /** Queues the release callback of a note event unless one is pending for it. */
    void releaseNote (ScriptEvent& note) noexcept;

    /** Creates a note event behind the running script: a note outside 0..127 is clamped and the
        excess goes into the tune in twelfths of an octave; the start waits startMicroseconds.
        length -1 ties the note to the current note (released with it), -2 flags it (no release
        follows), a positive length releases it after that many microseconds, 0 leaves it held.
        The result is the new event's id, or 0 when no event is free. */
    int32_t createNote (int32_t note, int32_t velocity, int32_t startMicroseconds, int32_t length) noexcept;

    /** Sends a controller (type and controller number, 128 pitch bend, 129 channel pressure, 130
        to 132 the groups' keyswitch, alternate and random positions). In direct mode controllers
        up to 129 go to the instrument at once; otherwise, and for 130 to 132 always, they become
        a queued controller event; controllers above 132 go into the instrument's queue of
        control messages (Instrument::queueControlMessage). Negative numbers reach nothing. */
    void sendController (int32_t type, int32_t controller, int32_t value, bool direct) noexcept;

    /** Queues one "on pgs_changed" event unless one is pending, or in direct mode counts the
        change and sets the change flag. */
    void notePersistenceChange (bool direct) noexcept;
    /** Counted persistence changes and the change flag notePersistenceChange sets. */
    int32_t persistenceChangeCount = 0;
    bool persistenceChanged = false;

    /** Keeps the current event from later scripts and from the groups (an id other than the
        current event's ignores that event when it is queued or waiting). */
    void ignoreEvent (int32_t id) noexcept;

    /** Prints the active and the delayed events. */
    void printEvents() noexcept;

    /** Ends the waits of the callbacks waiting on behalf of event id: they resume at the start of
        the next engine block (at once when the block is just starting), or with atOnce at the
        frame the call is made at, within the block. False when none waits. */
    bool endDelay (int32_t id, bool atOnce) noexcept;

    //==============================================================================
    // What the script modules ask of the runtime.

    /** Drops every waiting callback and queued event: the programs they belong to are about to
        change. Active notes keep sounding, and a created note's delayed release still falls due. */
    void reset() noexcept;

    /** Runs a callback of script (at slot in "Scripts") from address with event as the current
        event (null: none); a callback that waits resumes later on its own. direct marks a callback
        started outside event processing (a control change). */
    ScriptRunResult runCallback (Script& script, int32_t slot, int32_t address, ScriptEvent* event,
                                 bool direct) noexcept;

    /** Any thread: a control of a script was changed from outside and waits for its callback. */
    void controlChangePending() noexcept { pendingControls.fetch_add (1); }

    /** Audio thread: runs the callbacks of the controls changed from outside (only those asking
        for synchronous handling when onlySynchronous). */
    void runPendingControls (bool onlySynchronous) noexcept;

    /** True while the runtime runs callbacks on the calling thread. */
    bool isDispatching() const noexcept
    {
        return dispatchThread.load (std::memory_order_acquire) == std::this_thread::get_id();
    }

    /** Returns an event taken with allocateEvent that was never queued. */
    void returnEvent (ScriptEvent* event) noexcept
    {
        if (event != nullptr)
            release (event);
    }

    /** Runs the first "on midi_drag" among the scripts with "MIDI_DRAG_DATA" on storage (count
        elements, pairs of time and status << 16 | data1 << 8 | data2); false when no script has
        one. */
    bool runMidiDrag (int32_t* storage, int count) noexcept;

    /** Sets the sample pool's purging mode, and asks for a forced pass. */
    void purge (bool purging, bool force) noexcept;

    /** The state "purge_group" asks for without changing anything. */
    static constexpr int32_t askPurgeState = -9999999;

    /** Purges (state 0) or loads again (any other state) group `group` of "Groups", or with -1
        every group and the instrument's own purge flag; askPurgeState only asks. A purged group
        fades out the voices it plays, starts none until it is loaded again, and keeps no sample
        data resident: the pool's next preload refresh (asked for here) releases the regions only
        its zones needed, and loading the group brings them back. Returns the state afterwards:
        1 loaded, 0 purged; for -1 whether the instrument's purge flag is clear; 0 for a group
        that does not exist. */
    int32_t changePurge (int32_t group, int32_t state) noexcept;

    /** Set by "purge_group (-1, 0)", cleared by loading the instrument again. */
    bool instrumentPurged = false;

    /** The scripts of the instrument's "Scripts" row (0 without an instrument). */
    int32_t getNumScripts() const noexcept;
    Script* getScript (int32_t slot) const noexcept;

    /** The frame clock within the current block. */
    uint32_t now() const noexcept;

    /** Microseconds as frames at the current rate (at least 1 for a positive time). */
    int32_t microsecondsToFrames (int64_t microseconds) const noexcept;

    int getNumWaitingCallbacks() const noexcept;

    /** True when a waiting callback (not a delayed release) falls due at or before the clock. */
    bool hasWaitDueBy (uint32_t clock) const noexcept;

    //==============================================================================
    // Structure lookups for the builtins.

    /** The engine frame clock at the last timer reset of the scripts. */
    uint32_t timerBase = 0;
    /** The scripts' performance-view, child-note auto-release and state-recall flags.
        recallingState is set on the thread running callbacks while a callback runs for a
        control change that a recalled parameter state made ("RECALLING_PARAMETER_STATE"). */
    bool performanceView = false;
    bool autoReleaseChildNotes = false;
    bool recallingState = false;

    /** While one lives (on the thread that restores a plug-in state), control changes count as
        coming from a recalled parameter state: their callbacks, now or when the audio thread
        runs them, see "RECALLING_PARAMETER_STATE" 1. */
    class RecallScope
    {
    public:
        explicit RecallScope (ScriptRuntime& owner) noexcept : runtime (owner)
        {
            runtime.recallScopes.fetch_add (1);
        }
        ~RecallScope() { runtime.recallScopes.fetch_sub (1); }

        RecallScope (const RecallScope&) = delete;
        RecallScope& operator= (const RecallScope&) = delete;

    private:
        ScriptRuntime& runtime;
    };

    /** Any thread: a RecallScope lives. */
    bool isRecallingParameters() const noexcept { return recallScopes.load() > 0; }

    /** The scripts' place in the current MIDI file: the cursor (track entry, event index, -1 when
        none) and a copy of the current event's 8 bytes. */
    struct MidiCursor
    {
        int32_t track = -1;
        int32_t index = -1;
        int32_t position = 0;
        uint8_t byteTwo = 0, byteOne = 0, status = 0, trackByte = 0;

        /** Position and status to 0, the other bytes kept. */
        void clearEvent() noexcept { position = 0; status = 0; }
        void clearAll() noexcept { position = 0; byteTwo = byteOne = status = trackByte = 0; }
    };

    MidiCursor midiCursor;

    /** The selected keys (bit n % 8 of byte n / 8) and the second counter the keyboard watches. */
    uint8_t selectedKeys[16] = {};
    uint32_t keySelectionChangeCount = 0;

    /** Sets the colour bits (colour 0..31, -1 keeps them) and at most 12 characters of the name (null
        keeps it) of keys first..last; nothing unless 0 <= first <= last <= 127. Counts the change. */
    void updateKeys (int32_t first, int32_t last, int32_t colour, const char* name) noexcept;
    /** One key's colour, or its bit in the selected keys; keys outside 0..127 are ignored. */
    void setKeyColour (int32_t key, int32_t colour) noexcept;
    void setKeySelected (int32_t key, bool selected) noexcept;

    /** The zone identifier of the first zone whose sample is named `name` (group index × 1000000 +
        zone index + 1; -(mapping index × 1000000 + zone index + 1) for a mapping's), or 0. */
    int32_t findZone (const char* name) const noexcept;
    /** The zone an identifier names, or null. */
    Zone* zoneById (int32_t zoneId) const noexcept;
    /** Group (negative: mapping -group - 1) zone count for zone < 1, else the 1-based zone's length
        in microseconds at the current tempo; -1 out of range. */
    int32_t zoneInfo (int32_t group, int32_t zone) const noexcept;
    /** Mode 1: the start, mode 2: the length of slice `slice` of a zone in microseconds; 0 without. */
    int32_t sliceTiming (int32_t zoneId, int32_t mode, int32_t slice) const noexcept;

    /** The data file named `name` when one is, else the one at `index`, else null. */
    DataFile* findDataFile (const char* name, int32_t index) const noexcept;
    /** The MIDI file named `name` when one is (its index through `index`), else the one at index. */
    MidiFile* findMidiFile (const char* name, int32_t& index) const noexcept;
    /** In track t (entry t + 1) of the current MIDI file, from event `start` (byPosition: from the
        first event at or after position `start`), the first event whose command is `command` on
        `channel` (any when negative): it becomes current, result its position; -1 when none. */
    int32_t findMidiEvent (int32_t track, int32_t channel, int32_t start, int32_t command,
                           bool byPosition) noexcept;

    /** The module a script address names: `container` -1 the instrument, a group index, or
        "M_BUS", "M_MAPPING", "M_VGROUP", "M_MIDI", "M_DATA", "M_SCRIPT" plus an index; `child` -1
        the container itself, else a group's filter (0..1023), "M_COND", "M_MOD_SRC" or "M_ZONE" plus
        an index (a bus's effect 0..1023, a mapping's zone); `routing` -1 that module, else the
        group's modulation routing of that index. Null when any part names nothing. `shifted`
        tells whether scripts number the module's rows one lower (never for the engine's modules). */
    Module* resolveModule (int32_t container, int32_t child, int32_t routing, bool& shifted) const noexcept;
    /** Reads (write false) or writes one value of a module's numeric row `parameter` as the scripts
        see it, value × 1000000 rounded; an array row reads all its values into `variable` (when
        given) and gives the first. Writes skip rows that rebuild the rendering. 0 when nothing is
        read. */
    int32_t moduleParameter (Module& module, int32_t parameter, int32_t value, ScriptVariable* variable,
                             bool write) noexcept;
    /** Every value of an array row from or into `count` integers; the number moved. */
    int32_t moduleParameters (Module& module, int32_t parameter, int32_t* values, int32_t count, bool write) noexcept;

    /** Attaches a level meter to the module a script address names (resolveModule's, the module
        itself: the instrument's own meter shows its main output, a bus's its output peaks, a
        dynamics effect's its gain reduction); its display starts from nothing. False, changing
        nothing, without a meter or when the address names no module. */
    bool attachMeter (ModuleMeter* meter, int32_t container, int32_t child) noexcept;

    /** Binds a waveform control to group `group` (-1: none) and to that group's first zone (none
        when it has no zones); zoneFor binds it to the zone of an identifier (zoneById's; none
        when that names nothing) and to the group holding it. setWaveform sets what of the zone's
        sample it shows: start and end (millionths of the sample, held to 0..1000000) and the
        overview's gain (millionths; 0 or less: fit the peak). Each writes the binding as the
        control's row text, which the user interface reads to draw the zone's overview:
        "group G zone Z start S end E gain O". False, changing nothing, for a control that is not
        a waveform or a group out of range. */
    bool attachWaveform (ScriptControl& control, int32_t group) noexcept;
    bool attachWaveformZone (ScriptControl& control, int32_t zoneId) noexcept;
    bool setWaveform (ScriptControl& control, int32_t start, int32_t end, int32_t gain) noexcept;

    /** Reorders the effects of FX bus `chain` ("M_BUS" + index, or the index): position k takes the
        effect now at slot slots[k], for up to 64 slots ending at the first one that is out of
        range or repeated; the effects not named follow in their order. */
    void changeEffectOrder (int32_t chain, const int32_t* slots, int32_t count) noexcept;

    /** Clears a voice's modulation slot and starts it again from its source (without a source it
        is only cleared). */
    void restartModSource (ModSourceVoiceState& slot) noexcept;

    /** Writes the real of a cell with `digits` (0..10) digits after the point as the cell's text. */
    static void formatReal (ScriptCallContext& context, int32_t cellIndex, int32_t digits) noexcept;

    /** The destination of routing `routing` (1-based) of group `group`, as the scripts encode it. */
    void setModDestination (int32_t group, int32_t routing, int32_t module, int32_t target,
                            bool invert) noexcept;

private:
    ScriptEvent* popList (ScriptEvent*& head) noexcept;
    /** At most frames: the frames before the next scheduled event falls due. */
    int framesUntilNextScheduled (int frames) const noexcept;
    void release (ScriptEvent* event) noexcept;
    void activate (ScriptEvent& event) noexcept;
    void retire (ScriptEvent& event) noexcept;
    void noteOn (int channel, int note, int velocity, float offset) noexcept;
    void noteOff (int channel, int note, int velocity) noexcept;
    void dispatchRelease (ScriptEvent& note, int velocity) noexcept;
    void controller (int channel, int number, int value) noexcept;
    /** Sets the note's glide from the note played before it, and remembers the note. */
    void startGlide (ScriptEvent& note) noexcept;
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
    /** The pitch (octaves from note 60) of the last note that reached the groups. */
    float lastNotePitch = 0.0f;
    bool hasLastNote = false;
    /** The part of the next id above the slot bits. */
    int32_t nextEventSerial = 1;

    int32_t hostChord[3] = {};
    int32_t hostSection[3] = {};
    int32_t ownMidiDragData[1] = {};
    int32_t* midiDragData = ownMidiDragData;
    int midiDragDataCount = 1;

    KeyboardDisplay keyboard;
    ScriptEvent* currentEvent = nullptr;

    /** A callback waiting to resume, or a note's release falling due. */
    struct Timer
    {
        uint32_t due = 0;
        bool isRelease = false;
        Script* script = nullptr;
        int32_t slot = 0;
        ScriptPosition position;
        /** The event the callback ran for, and the built-in variables it saw. */
        int32_t eventId = 0;
        int32_t eventNote = 0;
        int32_t eventVelocity = 0;
        /** Its wait was ended early ("end_delay"): it shows no delay left. */
        bool ended = false;
        Timer* next = nullptr;
    };

    Timer* takeTimer() noexcept;
    void dropTimers (bool releasesToo) noexcept;
    void schedule (Timer* timer) noexcept;
    void runDueTimers() noexcept;
    void runQueued() noexcept;
    void runScripts (ScriptEvent& event) noexcept;
    void lendVariables (ScriptCallContext& context, int32_t id, int32_t note, int32_t velocity) noexcept;
    ScriptRunResult resumeTimer (Timer& timer) noexcept;
    void releaseTiedNotes (int32_t parent) noexcept;

    Timer timers[eventPoolSize];
    Timer* freeTimers = nullptr;
    /** Soonest first. */
    Timer* scheduled = nullptr;
    int32_t runningSlot = -1;
    int dispatchDepth = 0;
    std::atomic<std::thread::id> dispatchThread{};

    /** Marks the calling thread as the one running callbacks while it lives. */
    struct DispatchScope
    {
        explicit DispatchScope (ScriptRuntime& owner) noexcept : runtime (owner)
        {
            if (runtime.dispatchDepth++ == 0)
                runtime.dispatchThread.store (std::this_thread::get_id(), std::memory_order_release);
        }

        ~DispatchScope()
        {
            if (--runtime.dispatchDepth == 0)
                runtime.dispatchThread.store (std::thread::id(), std::memory_order_release);
        }

        ScriptRuntime& runtime;
    };
    bool persistencePending = false;
    int32_t lastPersistenceCount = 0;
    std::atomic<int32_t> pendingControls{0};
    std::atomic<int32_t> recallScopes{0};

    int32_t eventIdValue = 0;
    int32_t eventNoteValue = 0;
    int32_t eventVelocityValue = 0;
    ScriptVariable eventIdVariable;
    ScriptVariable eventNoteVariable;
    ScriptVariable eventVelocityVariable;
    ScriptVariable hostVariables[6];
    ScriptVariable midiDragVariable;
};
} // namespace OndrelEngine
