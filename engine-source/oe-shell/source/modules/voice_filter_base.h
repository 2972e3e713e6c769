#pragma once

#include <engine/filter.h>
#include <engine/module.h>
#include <engine/voice/voice.h>

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

/** Rows 1 and 2 of every per-voice module table (row 0 is moduleTypeRow of the type name). */
inline constexpr Param voiceBypassParam{
    "Bypass", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch,
    "Off|On", nullptr};
inline constexpr Param voiceModRoutingsParam{
    "ModRoutings", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
    nullptr,       nullptr};

/** A per-voice module with the two header rows every one of them has ("Bypass" and its own
    "ModRoutings" list) and a per-voice state that begins with the modulation sums of its table's
    targets, taken from the voice's arena when the voice starts.

    A subclass keeps its whole per-voice record in one struct whose first member is the float
    array of sums (one a target, in target order), reports the struct's size through
    getVoiceStateBytes and takes it with takeVoiceState. When the arena cannot hold it the slot
    stays null: the module then passes the voice's audio unchanged and offers no destinations. */
class VoiceFilterBase : public Filter
{
public:
    explicit VoiceFilterBase (void* owner) noexcept : Filter (owner) {}

    /** Destroys the routings of the list. */
    ~VoiceFilterBase() override;

    /** Row 2 inserts a ModRouting at the value's slot, or, with no module, removes the one there
        and destroys it; anything but a routing is refused. Other rows are stored by the base. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The number of modulation targets of the table. */
    int32_t getNumModulatableParameters() const noexcept override { return targetCount; }

    /** The sum of target `index` at the start of the slot's state; null without a state or for an
        index that is not a target. */
    float* getModulationDestination (void* slotState, int32_t index) noexcept override;

    //==============================================================================
    static constexpr int32_t bypassRow = 1;
    static constexpr int32_t modRoutingsRow = 2;

    int32_t bypass = 0;     ///< row 1
    ModuleList modRoutings; ///< row 2

protected:
    /** Installs the table with the header rows' storage taken from this base and applies the
        defaults; `storage` gives the rows from 3 on (its first three entries are ignored). */
    bool bindParameters (const Param* table, void* const* storage);

    /** Takes `bytes` from the voice's arena into the slot and zeroes them; null (and a null slot)
        when the arena cannot hold them. */
    static void* takeVoiceState (void*& slotState, Voice& voice, int32_t bytes) noexcept;

    /** Puts the sums back to their start values (after a block, bypassed or not). */
    void resetSums (float* sums) const noexcept { resetModulationSums (parameters, sums); }

    bool isBypassed() const noexcept { return bypass != 0; }

    int32_t targetCount = 0;
};

//==============================================================================
// Small numeric helpers shared by the filters of this family. Stored rows are outside input, so
// every comparison that picks a clamp is written so that NaN takes the clamp.

/** `value` held to 0..1, NaN giving 0. */
inline float clampUnit (float value) noexcept
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

/** `value` when below `limit`, else `limit` (also for NaN). */
inline float belowOr (float value, float limit) noexcept
{
    return value < limit ? value : limit;
}

/** States whose magnitude is not above 1e-8 become exactly 0, so that a decaying filter never
    runs on denormal numbers. */
inline void flushTiny (float& state) noexcept
{
    if (std::abs (state) <= 1.0e-8f)
        state = 0.0f;
}

} // namespace OndrelEngine
