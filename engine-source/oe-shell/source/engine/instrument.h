#pragma once

#include <engine/containers/container_host.h>
#include <engine/module.h>
#include <engine/script_runtime.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OndrelEngine
{
class AudioRenderLock;
class SamplePool;
struct EngineContext;

/** The root module of an instrument: the instrument-wide rows, the eight child lists (groups,
    mappings, voice groups, FX buses, wavetables, MIDI files, data files, scripts), the MIDI
    controller assignments, the attached meters and the script runtime.

    Edits by value path run on the script host's thread; a structural edit (a child list, or a row
    flagged as needing the render lock) of a prepared instrument holds the engine's render lock
    while it changes the tree. prepare, handleMidi, render and advance run on the audio thread
    under the render lock that the engine instance holds.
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

    /** parent is the engine's sample pool for the root of a loaded tree; the instrument never
        looks at it (attachToPool gives it the pool it uses). */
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

    const ControllerAssignment& getController (int32_t controller) const noexcept
    {
        return controllers[controller];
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
    /** Prepares for playback with context, or with the current one when null. */
    void prepare (EngineContext* context) noexcept;
    bool isPrepared() const noexcept { return engineContext != nullptr; }

    /** Audio thread, under the render lock: one MIDI message. A controller with an assignment sets
        its row instead of reaching the scripts. */
    void handleMidi (int status, int data1, int data2, float offset) noexcept;

    /** Audio thread, under the render lock: a slice of the current block (0 frames ends the
        block's event processing). No group sounds yet: the output buses stay silent. */
    void render (int offset, int frames) noexcept;

    /** Audio thread, under the render lock: once per block after rendering. */
    void advance (int frames) noexcept;

    /** The engine instance's lock, given after a load; null for an instrument that was not. */
    void setRenderLock (AudioRenderLock* lock) noexcept { renderLock = lock; }
    AudioRenderLock* getRenderLock() const noexcept { return renderLock; }

    /** The pool the instrument's samples and overviews live in (the engine instance's). */
    void attachToPool (SamplePool* samplePool) noexcept;
    SamplePool* getPool() const noexcept { return pool; }

    EngineContext* getEngineContext() const noexcept { return engineContext; }
    ScriptRuntime& getScriptRuntime() noexcept { return runtime; }

    /** Counts changes made from outside a module's own code (learned controllers, scripts). */
    uint32_t parameterChangeCount = 0;

    /** The instrument's additional state, empty when there is nothing to save. */
    std::vector<uint8_t> getAdditionalState (int option) const;

    /** The first voice group's voice count (0 without one). */
    int getVoiceCount() const noexcept;

    //==============================================================================
    // What the containers ask of the instrument that holds them.
    bool isGroupSoloActive() const noexcept override { return groupSolo != 0; }
    bool isBusSoloActive() const noexcept override { return busSolo != 0; }
    void groupSoloChanged() override { updateGroupSolo(); }
    void busSoloChanged() override { updateBusSolo(); }
    void conditionsChanged() override { conditionRangesDirty = true; }
    void forgetModule (Module& module) override { assignController (-1, &module, 0); }
    void mappingsBecameDirty() override { mappingsDirty = true; }
    void countChange() override { ++parameterChangeCount; }
    float getPitchBendRangeOctaves() const noexcept override { return bendRangeOctaves; }
    float getPitchModRangeOctaves() const noexcept override
    {
        return getPitchModRangeRow() < 0 ? 0.0f : modRangeOctaves;
    }

private:
    bool setListChild (List list, const ValueRef& ref);
    void updateVoicesEntry() noexcept;
    void updateGroupSolo() noexcept;
    void updateBusSolo() noexcept;
    void rebuildPending() noexcept;
    void numberFxBusses() noexcept;
    bool isInside (const Module* module, const Module* ancestor) const noexcept;
    void destroyChild (Module* child);

    ScriptRuntime runtime;
    int32_t version = 0;
    ControllerAssignment controllers[numControllers];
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

    struct Meter
    {
        std::unique_ptr<ModuleMeter> meter;
        Module* module = nullptr;
    };
    std::vector<Meter> meters;
};
} // namespace OndrelEngine
