#pragma once

#include <engine/containers/container_host.h>
#include <engine/containers/peak_meter.h>
#include <engine/module.h>
#include <engine/script_runtime.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice_pool.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrelEngine
{
class AudioRenderLock;
class Mapping;
class Wavetable;
class SamplePool;
struct AudioBus;
struct EngineContext;

/** The root module of an instrument: the instrument-wide rows, the eight child lists (groups,
    mappings, voice groups, FX buses, wavetables, MIDI files, data files, scripts), the MIDI
    controller assignments, the attached meters and the script runtime.

    Edits by value path run on the script host's thread; a structural edit (a child list, or a row
    flagged as needing the render lock) of a prepared instrument holds the engine's render lock
    while it changes the tree. handleMidi, render and advance run on the audio thread under the
    render lock that the engine instance holds; prepare runs under that lock too, from the thread
    that loads or edits.
*/
class Instrument final : public Module, public ContainerHost
{
public:
    /** Rows common to both editions. The drum edition has "Pitch Mod Range" at row 20; the lists
        follow it (see getListRow). */
    enum Row : int32_t
    {
        rowModule,
        rowName,
        rowBlobNumber,
        rowBlobPath,
        rowVolume,
        rowTune,
        rowOutput,
        rowVoices,
        rowSustainPedal,
        rowGlide,
        rowDefaultKeyswitch,
        rowPitchBendRange,
        rowActiveEvents,
        rowScriptDefines,
        rowOverviewSize,
        rowSimultaneousMax,
        rowVersion,
        rowEditorData,
        rowGroupSolo,
        rowBusSolo,
        rowPitchModRange
    };

    enum class List : int32_t
    {
        groups,
        mappings,
        voiceGroups,
        fxBusses,
        wavetables,
        midiFiles,
        dataFiles,
        scripts
    };

    static constexpr int numLists = 8;
    static constexpr int numControllers = 120;
    static constexpr int maxScriptGroups = 320;

    /** The parameter ramps that may run at once. */
    static constexpr int maxRamps = 8;
    /** MIDI messages "Simultaneous Max" may hold back (one slot stays free in the ring). */
    static constexpr int midiRingSize = 128;
    /** Voices the pool holds beyond the first voice group's "Max Voices" and its tenth. */
    static constexpr int voiceReserve = 10;
    /** The scratch arena of each voice. */
    static constexpr int minimumVoiceArenaBytes = 4096;

    /** Controller state entries: 0..127 MIDI controllers, 128 pitch bend, 129 channel
        aftertouch. */
    static constexpr int numControllerValues = 130;
    static constexpr int pitchBendController = 128;
    /** What conditions test: 0..128 as above (the global copy), then 130 the keyswitch note,
        131 the alternate position and 132 the random position. */
    static constexpr int conditionStateSize = 133;

    /** parent is the engine's sample pool for the root of a loaded tree: zones read with the tree
        bind their samples there until attachToPool gives the instrument the pool it uses. */
    explicit Instrument (void* parent);
    ~Instrument() override;

    /** Makes "Instrument" known to the module factory (once per process; cheap to repeat). */
    static void registerType();

    //==============================================================================
    /** The row of a child list in the current edition's table. */
    static int32_t getListRow (List list) noexcept;

    /** The row of "Pitch Mod Range", or -1 in the play edition. */
    static int32_t getPitchModRangeRow() noexcept;

    const ModuleList& getList (List list) const noexcept { return lists[static_cast<int> (list)]; }

    /** Stores a row and applies its side effects (gain, tuning, version, list rules, solo). */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The packed version "major.minor.patch" as major << 24 | minor << 16 | patch; other
        characters are skipped, components beyond the third ignored. */
    static int32_t parseVersion (const char* text) noexcept;

    int32_t getVersion() const noexcept { return version; }
    float getGain() const noexcept { return gain; }
    double getTuneOctaves() const noexcept { return tuneOctaves; }
    float getBendRangeOctaves() const noexcept { return bendRangeOctaves; }
    float getModRangeOctaves() const noexcept { return modRangeOctaves; }

    //==============================================================================
    /** Controllers 0 to 119: assigns (module, row) to it; 0 arms MIDI learn for the next
        controller 1 to 119 that arrives. The row must be a scalar numeric row that controllers may
        change, else false. A null module clears the controller. -1: forgets every assignment and
        meter of module and its descendants (every one when null). Other numbers: false. */
    bool assignController (int32_t controller, Module* module, int32_t row);

    struct ControllerAssignment
    {
        Module* module = nullptr;
        int32_t row = 0;
    };

    /** A copy of the controller's entry (controller 0 to 119): always a pair that was assigned
        as a whole, whichever thread changes the table meanwhile. */
    ControllerAssignment getController (int32_t controller) const noexcept
    {
        const auto* entry = controllers[controller].load (std::memory_order_acquire);
        return entry != nullptr ? *entry : ControllerAssignment{};
    }

    /** Takes ownership of a meter that displays module. */
    void addMeter (std::unique_ptr<ModuleMeter> meter, Module* module);
    int getNumMeters() const noexcept { return static_cast<int> (meters.size()); }

    /** The module's path from the instrument ("Groups/0/Zones/3/"); empty for the instrument and
        for a module that cannot be found in its parent's lists. */
    std::string getModulePath (const Module* module) const;

    //==============================================================================
    /** The guarded edit at a value path. valueType is a ParameterType; values points at the values
        (8-byte doubles, 4-byte integers, text pointers); a non-negative count is the slot to set, a
        negative one sets -count values from slot 0. A text may set a child list slot (a state
        text to insert, null to remove). Prints the message and the path on failure; the instrument
        is left unchanged then, and the render lock is always released. */
    bool setValueAtPath (const char* path, int32_t valueType, const void* values, int32_t count);

    /** Ends an edit: rebuilds what it marked, releases the render lock taken for it (telling the
        streaming server and the scripts), and prints message and path when given (false then). */
    bool finishEdit (const char* message, const char* path);

    /** 0 not held, 1 held for an edit, 2 held and rebuilt. */
    int32_t getLockState() const noexcept { return lockState; }

    //==============================================================================
    /** Prepares for playback with context, or with the current one when null: finishes the ramps,
        empties the "Simultaneous Max" queue, returns every voice to the pool and prepares the
        groups, mappings, script runtime (unless an edit is rebuilding) and FX buses. Given a
        context it also grows the voice pool to the first voice group's "Max Voices" + a tenth +
        voiceReserve, so it then runs off the audio thread (the host's set-up or an edit holding
        the render lock). */
    void prepare (EngineContext* context) noexcept;
    bool isPrepared() const noexcept { return engineContext != nullptr; }

    /** Audio thread, under the render lock: one MIDI message. A controller with an assignment sets
        its row instead of reaching the scripts. */
    void handleMidi (int status, int data1, int data2, float offset) noexcept;

    /** Audio thread, under the render lock: a slice of the current block (0 frames ends the
        block's event processing). Every group renders between the due script events. */
    void render (int offset, int frames) noexcept;

    /** Audio thread, under the render lock: once per block after rendering: the parameter ramps
        and the FX buses, then, with a meter attached to the instrument, the peaks of its main
        output (the bus its "Output" names), falling as a bus's meter falls. */
    void advance (int frames) noexcept;

    /** Hands a note-on or a release to the groups its note reaches, after moving the keyswitch,
        alternate and random positions for a note-on. A release reaches the groups through its
        note event (found by its related id), which gets the release velocity. */
    void dispatchToGroups (ScriptEvent& event) noexcept;

    /** Stores a controller's value (0..127, or controller 128 pitch bend -8192..8191) with its
        normalised form (normalized, or value / 127 when 0; pitch bend always value / 8191) in
        the global copy and the channel's. Controllers 130 to 132 are the groups' condition
        state (the current keyswitch note, alternate position and random position), which a
        script's controller event sets, held to 0..127. */
    void setControllerValue (int32_t controller, int32_t value, int32_t channel, float normalized) noexcept;

    //==============================================================================
    /** A control message of a controller past the instrument's own (from 133, "CC_FIRST_CV", on)
        that a script sent. */
    struct ControlMessage
    {
        int32_t controller = 0, value = 0, channel = 0;
    };

    static constexpr int controlQueueSize = 64;

    /** Audio thread: queues a control message for whoever reads them; false, dropping it, while
        controlQueueSize messages wait. */
    bool queueControlMessage (const ControlMessage& message) noexcept;

    /** One reader thread at a time: takes the oldest queued message; false when none waits. */
    bool takeControlMessage (ControlMessage& message) noexcept;

    /** A voice-level module's controller change: value 0..1, its integer form trunc (value ×
        127.999), on channel 0. */
    void setControllerValue (int32_t controller, float value) noexcept;

    /** The integer value of a controller (global copy for channel -1). */
    int32_t getControllerValue (int32_t controller, int32_t channel = -1) const noexcept;
    /** The normalised value of a controller (global copy for channel -1). */
    float getNormalizedController (int32_t controller, int32_t channel = -1) const noexcept;

    /** The normalised controller block for modulation (controllers 0..1, pitch bend -1..1 at 128,
        channel aftertouch at 129) of a channel, or of all channels for one outside 0..15. It stays
        at its address for the instrument's life. */
    const float* getControllerValues (int32_t channel) const noexcept override;

    static_assert (PlayHost::conditionStateSize == conditionStateSize, "the groups test the same condition state");
    static_assert (ContainerHost::numControllerValues == numControllerValues, "modulation reads the same block");

    /** conditionStateSize integers, see there. */
    const int32_t* getConditionState() const noexcept { return conditionState; }

    /** Recomputes the keyswitch range, the highest alternate position and the random count, and
        numbers the random conditions; unprepared it only marks them stale. */
    void updateConditionRanges() noexcept;

    /** Makes note the current keyswitch when it lies within the keyswitch range. */
    void selectKeyswitch (int32_t note) noexcept
    {
        if (note >= keyswitchLow && note <= keyswitchHigh)
            conditionState[conditionStateSize - 3] = note;
    }

    int32_t getKeyswitchLow() const noexcept { return keyswitchLow; }
    int32_t getKeyswitchHigh() const noexcept { return keyswitchHigh; }
    int32_t getHighestAlternate() const noexcept { return highestAlternate; }
    int32_t getRandomCount() const noexcept { return randomCount; }

    /** A smoothed change of a Normalized row: an existing ramp of that row gets the new target,
        else a ramp starts from the current value while fewer than maxRamps run; otherwise (and for
        rows of another type or with flags bit 2) the value is set at once. */
    void rampParameter (Module& module, int32_t row, double target) noexcept;
    int getNumRamps() const noexcept { return numRamps; }

    /** The bus that an "Output" code names: -n FX bus n, 1..n engine output n, anything else the
        instrument's "Output" (limited to the outputs). isFxBus tells the first case. Null when
        the engine has no output. */
    AudioBus* findOutputBus (int32_t output, bool& isFxBus) noexcept;

    /** The instrument's voices; its groups take theirs from it. */
    VoicePool& getVoicePool() noexcept { return voicePool; }

    /** What the instrument's groups, voices and voice pool ask of it while they play. */
    PlayHost& getPlayHost() noexcept { return playHost; }

    /** Stand-alone mapping number (1-based) of "Mappings", or null. */
    Mapping* getMapping (int32_t number) noexcept;

    /** Wavetable index (from 0) of "Wavetables", or null. */
    Wavetable* getWavetable (int32_t index) noexcept;

    /** The engine instance's lock, given after a load; null for an instrument that was not. */
    void setRenderLock (AudioRenderLock* lock) noexcept { renderLock = lock; }
    AudioRenderLock* getRenderLock() const noexcept { return renderLock; }

    /** The pool the instrument's samples and overviews live in (the engine instance's); the
        zones bind their samples in it. */
    void attachToPool (SamplePool* samplePool) noexcept;
    SamplePool* getPool() const noexcept { return pool; }

    EngineContext* getEngineContext() const noexcept { return engineContext; }
    ScriptRuntime& getScriptRuntime() noexcept { return runtime; }

    /** Counts changes made from outside a module's own code (learned controllers, scripts). */
    uint32_t parameterChangeCount = 0;
    /** Set by every convolution reverb made in the instrument; read by the plug-in shell. */
    uint8_t usesConvolution = 0;

    /** The instrument's additional state, empty when there is nothing to save. */
    std::vector<uint8_t> getAdditionalState (int option) const;

    /** Reads additional state: true when every chunk was understood. A malformed or unknown
        chunk stops reading with false; what was read before stays applied. */
    bool setAdditionalState (const uint8_t* data, size_t size);

    /** The first voice group's voice count (0 without one). */
    int getVoiceCount() const noexcept;

    //==============================================================================
    // What the containers ask of the instrument that holds them.
    bool isGroupSoloActive() const noexcept override { return groupSolo != 0; }
    bool isBusSoloActive() const noexcept override { return busSolo != 0; }
    void groupSoloChanged() override { updateGroupSolo (false); }
    void busSoloChanged() override { updateBusSolo (false); }
    void conditionsChanged() override { updateConditionRanges(); }
    void forgetModule (Module& module) override { assignController (-1, &module, 0); }
    void mappingsBecameDirty() override { mappingsDirty = true; }
    void countChange() override { ++parameterChangeCount; }
    float getPitchBendRangeOctaves() const noexcept override { return bendRangeOctaves; }
    float getPitchModRangeOctaves() const noexcept override
    {
        return getPitchModRangeRow() < 0 ? 0.0f : modRangeOctaves;
    }
    SamplePool* getSamplePool() const noexcept override;
    RetiredStorage* getRetiredStorage() const noexcept override;

    /** The group solo state is force, or when false, on while any group's "Solo" is "On"; every
        group's gain follows. */
    void updateGroupSolo (bool force) noexcept;
    /** The same for the FX buses and "Bus Solo". */
    void updateBusSolo (bool force) noexcept;

    /** Rebuilds the groups and mappings marked stale (a finished edit runs it). */
    void rebuildPending() noexcept;

private:
    struct ParameterRamp
    {
        Module* module = nullptr;
        int32_t row = 0;
        double current = 0.0;
        double target = 0.0;
    };

    struct QueuedMidi
    {
        int32_t status = 0, data1 = 0, data2 = 0;
        float offset = 0.0f;
    };

    /** The instrument as its playing groups see it. */
    class GroupHost final : public PlayHost
    {
    public:
        explicit GroupHost (Instrument& instrument) noexcept : owner (instrument) {}

        const int32_t* getConditionState() const noexcept override { return owner.getConditionState(); }
        Mapping* getMapping (int32_t number) noexcept override { return owner.getMapping (number); }
        Wavetable* getWavetable (int32_t index) noexcept override { return owner.getWavetable (index); }
        AudioBus* findOutputBus (int32_t output, bool& isFxBus) noexcept override
        {
            return owner.findOutputBus (output, isFxBus);
        }
        float getMasterGain() const noexcept override { return owner.getGain(); }
        float getTuneOctaves() const noexcept override { return static_cast<float> (owner.getTuneOctaves()); }
        int32_t getInstrumentVersion() const noexcept override { return owner.getVersion(); }
        void eventVoicesEnded (ScriptEvent& event, bool dying) noexcept override
        {
            owner.runtime.voicesEnded (event, dying);
        }
        void setControllerValue (int32_t controller, float value) noexcept override
        {
            owner.setControllerValue (controller, value);
        }

    private:
        Instrument& owner;
    };

    bool setListChild (List list, const ValueRef& ref);
    void updateVoicesEntry() noexcept;
    void dispatchMidi (const QueuedMidi& message) noexcept;
    void finishRamps() noexcept;
    void storeRampValue (const ParameterRamp& ramp) noexcept;
    void resetControllerState() noexcept;
    void growVoicePool() noexcept;
    void numberFxBusses() noexcept;
    bool isInside (const Module* module, const Module* ancestor) const noexcept;
    void destroyChild (Module* child);
    /** The kept pair (module, row), made the first time it is asked for. Never the audio thread. */
    const ControllerAssignment* internAssignment (Module* module, int32_t rowIndex);

    ScriptRuntime runtime;
    int32_t version = 0;
    /** The controller table is read and written by the audio thread (a learn completes there)
        and written from the message thread (the learn menu, state loads) without a common lock,
        so an entry is one atomic pointer to an immutable (module, row) pair: a reader sees a
        whole pair or none, never a module with another entry's row. Null is the empty entry. */
    std::atomic<const ControllerAssignment*> controllers[numControllers] = {};
    /** Every pair ever assigned, at most once each, kept until the instrument goes so that a
        pointer the audio thread loaded stays valid. Grown off the audio thread only. */
    std::deque<ControllerAssignment> assignmentPairs;
    std::mutex assignmentPairsLock;
    EngineContext* engineContext = nullptr;
    SamplePool* pool = nullptr;
    float gain = 1.0f;
    AudioRenderLock* renderLock = nullptr;
    int32_t lockState = 0;
    uint32_t lockPosition = 0;
    bool mappingsDirty = false;
    bool rebuilding = false;
    bool conditionRangesDirty = true;

    char* name = nullptr;
    int32_t blobNumber = 1;
    char* blobPath = nullptr;
    double volume = 0.629961;
    double tune = 0.0;
    int32_t output = 1;
    int32_t defaultKeyswitch = 36;
    int32_t pitchBendRange = 12;
    int32_t overviewSize = 0;
    int32_t simultaneousMax = 0;
    char* versionText = nullptr;
    char* editorData = nullptr;
    int32_t groupSolo = 0;
    int32_t busSolo = 0;
    int32_t pitchModRange = 12;
    /** "Voices" shows this until a voice group exists. */
    int32_t noVoices = 0;

    double tuneOctaves = 0.0;
    float bendRangeOctaves = 1.0f;
    float modRangeOctaves = 1.0f;

    ModuleList lists[numLists];

    VoicePool voicePool;
    GroupHost playHost{*this};

    ParameterRamp ramps[maxRamps];
    int numRamps = 0;
    double rampCoefficient = 3000.0 / 44100.0;

    int32_t conditionState[conditionStateSize] = {};
    float globalNormalized[numControllerValues] = {};
    int32_t channelValues[16][numControllerValues] = {};
    float channelNormalized[16][numControllerValues] = {};

    int32_t keyswitchLow = 127;
    int32_t keyswitchHigh = 0;
    int32_t highestAlternate = 0;
    int32_t randomCount = 0;

    /** A ring of one writer (the audio thread) and one reader: each side moves its own count. */
    ControlMessage controlQueue[controlQueueSize];
    std::atomic<uint32_t> controlWritten{0}, controlRead{0};

    QueuedMidi midiRing[midiRingSize];
    int midiRead = 0;
    int midiWrite = 0;
    int dispatchedInBlock = 0;

    int32_t timingChangeCount = 0;

    /** What a meter attached to the instrument shows: its main output's peaks. Audio thread. */
    PeakMeter outputLevels;

    struct Meter
    {
        std::unique_ptr<ModuleMeter> meter;
        Module* module = nullptr;
    };
    std::vector<Meter> meters;
};
} // namespace OndrelEngine
