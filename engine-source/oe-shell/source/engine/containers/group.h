#pragma once

#include <engine/containers/mapping.h>

#include <cstdint>

namespace OndrelEngine
{

class VoicePool;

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

    /** Keeps the engine context, unsets the output gain and rebuilds a stale lookup. */
    void prepare (EngineContext& engineContext) noexcept;

    /** The voice pool the instrument shares with its groups (set when the group joins it). */
    void setVoicePool (VoicePool* pool) noexcept { voicePool = pool; }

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
    int32_t meterHold = 0;
    int32_t modulationTargets[maxVoiceModules]{};
    VoicePool* voicePool = nullptr;

private:
    bool editList (ModuleList& list, int32_t row, const ValueRef& ref);
    void countTargetsFrom (int32_t position) noexcept;
};

} // namespace OndrelEngine
