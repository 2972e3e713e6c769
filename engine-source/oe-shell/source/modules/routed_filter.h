#pragma once

#include <engine/filter.h>
#include <engine/voice/voice.h>

#include <cstdint>
#include <new>

namespace OndrelEngine
{

/** The creator that the type table holds for a module class whose constructor takes the parent. */
template <typename Type> Module* constructModule (const char*, void* owner)
{
    return new (std::nothrow) Type (owner);
}

/** Rows 1 and 2 of a per-voice module's table (row 0 is moduleTypeRow of its type name). */
inline constexpr Param filterBypassParam{
    "Bypass", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch,
    "Off|On", nullptr};
inline constexpr Param filterRoutingsParam{
    "ModRoutings", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
    nullptr,       nullptr};

/** A per-voice module with the common header rows ("Bypass", its own "ModRoutings") whose voice
    state begins with one float modulation sum per modulation target of its table, so that the
    routings of the voice can write into them. The state itself comes from the voice's arena when
    the voice starts; a voice whose arena is full leaves the module without state, and the module
    then lets the voice through unchanged. */
class RoutedFilter : public Filter
{
public:
    explicit RoutedFilter (void* owner) noexcept : Filter (owner) {}

    /** Row 2 takes routings only: a routing is inserted at the slot, a null reference removes and
        destroys the routing there. Every other row goes to the base. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    int32_t getNumModulatableParameters() const noexcept override { return modulationTargets; }

    /** The sum of target `index` at the start of the state; null without state or target. */
    float* getModulationDestination (void* slotState, int32_t index) noexcept override;

    int32_t bypass = 0;
    ModuleList modRoutings;

protected:
    /** Installs the table (rows 1 and 2 stored by this base, the others from `storage`, which
        has one entry a row) with its defaults applied, and counts its modulation targets. */
    bool bindRows (const Param* table, void* const* storage);

    /** Takes a zeroed State from the voice's arena into slotState, with its modulation sums at
        their start values; null (slotState too) when the arena cannot hold it. State begins with
        `float sums[...]`, one a target. */
    template <typename State> State* startState (void*& slotState, Voice& voice) noexcept
    {
        slotState = voice.allocate (static_cast<int32_t> (sizeof (State)));

        if (slotState == nullptr)
            return nullptr;

        auto* state = new (slotState) State{};
        resetModulationSums (parameters, state->sums);
        return state;
    }

    int32_t modulationTargets = 0;
};

} // namespace OndrelEngine
