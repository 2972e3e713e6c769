#pragma once

#include <engine/filter.h>
#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{
/** Rows 1 and 2 of every synthesis oscillator's table (row 0 is moduleTypeRow of its type name). */
inline constexpr Param oscillatorBypassParam{
    "Bypass", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch,
    "Off|On", nullptr};
inline constexpr Param oscillatorRoutingsParam{
    "ModRoutings", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
    nullptr,       nullptr};

//==============================================================================
/** The common part of the voice-level synthesis oscillators: the "Bypass" row, the "ModRoutings"
    list of routings that modulate the module (owned by it), and the modulation sums, which lie at
    the start of each voice's state, one float per modulation target of the table in target order.

    A voice's state comes from the voice's arena; when the arena cannot hold it the voice keeps
    no state and the oscillator leaves that voice unchanged. */
class VoiceOscillator : public Filter
{
public:
    explicit VoiceOscillator (void* owner) noexcept : Filter (owner) {}

    /** Row 2 inserts a ModRouting at the slot, or with no module removes the routing there and
        destroys it; anything else, or a slot outside the list, is refused. Other rows are stored
        by the base. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    int32_t getNumModulatableParameters() const noexcept override { return numTargets; }

    /** The sum of modulation target `index` inside a voice's state; null for a voice without
        state or an index that is no target. */
    float* getModulationDestination (void* slotState, int32_t index) noexcept override;

    static constexpr int32_t bypassRow = 1;
    static constexpr int32_t routingsRow = 2;

    int32_t bypass = 0;
    ModuleList routings;

protected:
    /** Installs a table whose rows 1 and 2 are the two above, applying the defaults; the storage
        of rows 0 to 2 may be null. */
    void bindParameters (const Param* table, void* const* storage) noexcept;

    int32_t numTargets = 0;
};
} // namespace OndrelEngine
