#pragma once

#include <engine/filter.h>
#include <engine/voice/voice.h>

#include <cstdint>

namespace OndrelEngine
{

/** Rows 1 and 2 of every voice-level module's table (row 0 is moduleTypeRow of the type name). */
inline constexpr Param voiceBypassParam{
    "Bypass", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch,
    "Off|On", nullptr};
inline constexpr Param voiceModRoutingsParam{
    "ModRoutings", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
    nullptr,       nullptr};

//==============================================================================
/** A voice-level module with the common header rows: "Bypass" and its own "ModRoutings" list.
    Its per-voice state comes from the voice's arena and begins with one float a modulation
    target (in the table's target order), which the routings write and the module puts back to
    its start after each block. */
class RoutedFilter : public Filter
{
public:
    explicit RoutedFilter (void* owner) noexcept : Filter (owner) {}
    ~RoutedFilter() override;

    /** Row 2 takes routings only: one is inserted at the slot, a null reference removes and
        destroys the routing there; other children and slots outside the list are refused. Every
        other row goes to the base. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    int32_t getNumModulatableParameters() const noexcept override { return targetCount; }

    /** The sum of target `index` at the start of the voice's state; null without a state. */
    float* getModulationDestination (void* slotState, int32_t index) noexcept override;

    static constexpr int32_t bypassRow = 1;
    static constexpr int32_t modRoutingsRow = 2;

    int32_t bypass = 0;     ///< row 1
    ModuleList modRoutings; ///< row 2

protected:
    /** Installs the table (defaults applied) and counts its modulation targets. */
    bool bindRows (const Param* table, void* const* storage) noexcept;

    /** A zeroed block of `bytes` from the voice's arena, or null when the arena cannot hold it. */
    static void* takeCleared (Voice& voice, int32_t bytes) noexcept;

    int32_t targetCount = 0;
};

//==============================================================================
/** A normalised value plus its modulation sum, held to 0..1 (NaN giving 0): stored rows are
    outside input, and a modulation never takes a row beyond its own range. */
inline double modulatedNormalised (double stored, float sum) noexcept
{
    return clampNormalised (stored + static_cast<double> (sum));
}

/** The number of channels a module may touch in the voice's work buffers. */
inline int usableChannels (int channels) noexcept
{
    return channels < 0
               ? 0
               : (channels > VoiceWorkBuffers::maxChannels ? VoiceWorkBuffers::maxChannels : channels);
}

/** Filter states this small are stored as exactly 0, so that a decaying state never turns
    denormal. */
inline float flushTiny (float state) noexcept
{
    return state > 1.0e-8f || state < -1.0e-8f ? state : 0.0f;
}

} // namespace OndrelEngine
