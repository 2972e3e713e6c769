#pragma once

#include <engine/containers/container_support.h>
#include <engine/containers/mapping.h>
#include <engine/voice/voice.h>

#include <cstdint>

namespace OndrelEngine
{

class PlayHost;
class VoicePool;
class Zone;
struct ScriptEvent;

/** Told when the zone of a group's newest voice changes (a waveform display follows it). */
class ZoneWatcher
{
public:
    virtual ~ZoneWatcher() = default;
    virtual void zoneChanged (Zone& zone) noexcept = 0;

    /** The zone shown now. */
    Zone* currentZone = nullptr;
};

/** A mapping that plays: it owns the conditions that decide whether it takes a note, the
    modulation sources, routings and per-voice modules its voices use, and its zones. The
    instrument keeps its groups in its "Groups" list.

    Each list takes only its own kind of child (conditions, "ModSource…" modules, routings,
    "Filter…" modules, zones); another type is refused, so a state text naming one fails. */
class Group : public Mapping
{
public:
    explicit Group (void* parent) noexcept;
    ~Group() override;

    //==============================================================================
    /** Stores a row, then: "Volume" and "Mute" recompute the gain; "Tune" the tune in octaves;
        "Release Timer" its reciprocal; "Solo" of a prepared group makes the instrument recompute
        its solo state. List rows edit their list; removed children are forgotten by the instrument
        and destroyed. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The group is audible when "Solo" is "On", or when "Mute" is "Off" and no group is soloed or
        "Solo" is "Ignore". Its gain is then 8 × Volume³, exactly 1 within 0.001 of 0.5; else 0. */
    void updateGain (bool soloActive) noexcept;

    /** Keeps the engine context, the instrument it plays in and the voice pool, unsets the output
        gain, rebuilds a stale lookup and prepares the per-voice modules with the pool's size, the
        "Max Voices" of the group's voice group (the first when its number is out of range) and
        each module's ordinal among the group's modules of its type. */
    void prepare (EngineContext& engineContext, PlayHost* instrument = nullptr,
                  VoicePool* pool = nullptr) noexcept;

    /** The voice pool the instrument shares with its groups (set when the group joins it). */
    void setVoicePool (VoicePool* pool) noexcept { voicePool = pool; }

    /** One note event: starts a voice on every zone that holds its key and velocity, or, for its
        note-off (isRelease), releases the group's voices of the event; a "Release Trigger" group
        does the opposite and plays only on note-offs. Audio thread. */
    void handleNote (ScriptEvent& note, bool isRelease) noexcept;

    /** Renders the group's voices for frames (at most 64) into its output bus from offset, returning
        the voices that ended to the pool. Audio thread. */
    void render (int offset, int frames) noexcept;

    /** Whether the "Conditions" chain lets a note through with the instrument's condition state
        (an empty chain always does). */
    bool conditionsPass (const int32_t* state) const noexcept;

    //==============================================================================
    enum Row : int32_t
    {
        nameRow = 1,
        activeRow,
        volumeRow,
        panRow,
        tuneRow,
        trackingRow,
        outputRow,
        voiceGroupRow,
        voicesRow,
        qualityRow,
        releaseTriggerRow,
        releaseTimerRow,
        sampleStartRow,
        loopFollowsStartRow,
        mappingShiftRow,
        alternateMappingRow,
        deglitchStartRow,
        muteRow,
        soloRow,
        conditionsRow,
        modSourcesRow,
        modRoutingsRow,
        filtersRow,
        zonesRow
    };

    enum Solo : int32_t
    {
        soloOff = 0,
        soloOn = 1,
        soloIgnore = 2
    };

    static const Param table[];

    /** Per-voice modules whose modulation targets are counted (a voice runs the first 16). */
    static constexpr int32_t maxVoiceModules = 16;

    /** The number of a module's modulation targets: its rows of type Normalized and those flagged
        as modulation destinations, after the three header rows. */
    static int32_t countModulationTargets (const Module& module) noexcept;

    /** The per-voice memory the group's modules take from a voice's scratch pool: the sum of their
        extra state sizes, with 8 bytes between two modules that take some. */
    int32_t getVoiceStateBytes() const noexcept;

    //==============================================================================
    double volume = 0.5, pan = 0.5, tune = 0.0, tracking = 100.0, releaseTimer = 0.0, sampleStart = 0.0;
    int32_t output = 0, voiceGroup = 0, voices = 0, quality = 3, releaseTrigger = 0, loopFollowsStart = 0;
    int32_t mappingShift = 0, alternateMapping = 0, deglitchStart = 0, mute = 0, solo = 0;
    ModuleList conditions, modSources, modRoutings, filters;

    // Derived from the rows.
    float gain = 1.0f;
    double tuneOctaves = 0.0;
    double releaseTimerReciprocal = 0.0;
    /** Smoothed output gain; -1 until the first block after prepare. */
    float outputGain = -1.0f;
    float previousOutputGain = -1.0f;
    /** Samples a meter keeps showing the last position once the voices have ended. */
    int32_t meterHold = 0;
    /** What an attached meter shows: the newest voice's playback position as a fraction of its
        sample (0..1), held for an eighth of a second after the last voice, then 0. */
    float meterPosition = 0.0f;
    int32_t modulationTargets[maxVoiceModules]{};
    VoicePool* voicePool = nullptr;
    PlayHost* playHost = nullptr;
    /** Newest first, linked through Voice::nextInGroup; "Voices" counts them. */
    Voice* firstVoice = nullptr;
    ZoneWatcher* zoneWatcher = nullptr;
    /** Counts the voices the group started. */
    uint32_t playCount = 0;
    VoiceWorkBuffers work;

    /** What the voices read at each update: the pan (0..1), the instrument's tune in octaves and
        the sample start (0..1). */
    float getPanModulation() const noexcept { return static_cast<float> (limitRowReal (pan, 0.0, 1.0, 0.5)); }
    float getTuneModulation() const noexcept;
    float getSampleStartModulation() const noexcept
    {
        return static_cast<float> (clampNormalised (sampleStart));
    }

private:
    bool editList (ModuleList& list, int32_t row, const ValueRef& ref);
    void countTargetsFrom (int32_t position) noexcept;
    /** Prepares one per-voice module with the pool's size and the voice budget of this group. */
    void prepareModule (Module& module, int ordinal) noexcept;
    void makeRoomForVoiceStates() noexcept;
};

} // namespace OndrelEngine
