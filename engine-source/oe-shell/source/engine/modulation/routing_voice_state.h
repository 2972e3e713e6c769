#pragma once

#include <cstdint>

namespace OndrelEngine
{
class ModRouting;
struct ModSourceVoiceState;
struct Voice;

/** One voice's binding of one ModRouting: where its value comes from, how it is shaped and
    smoothed, and the float inside the voice it adds to or multiplies. Bound at a voice's start,
    evaluated at every control update.

    Owned by the modulation work; the voice calls bind and evaluate. */
struct RoutingVoiceState
{
    const ModRouting* routing = nullptr;
    /** The source value (a slot's output, a controller, the key…), read at every evaluation. */
    const float* source = nullptr;
    /** A constant or frozen copy of the source lives here. */
    float heldValue = 0.0f;
    float smoothed = 0.0f;
    float* destination = nullptr;
    bool multiplies = false;

    /** Binds the routing for voice: its source by the routing's "Source" (drawing random values
        from the engine generator), its destination (null: none). A routing whose source is a slot
        that holds at its sustain and that multiplies its destination makes that slot the voice's
        amplitude envelope when none is set yet. blockFactor scales the smoothing to the call. */
    void bind (const ModRouting& routing, Voice& voice, float* destination, float blockFactor) noexcept;

    /** Adds (or offsets and multiplies) the shaped, smoothed source value into the destination. */
    void evaluate() noexcept;

    /** "Freeze In Release": reads a copy of the current source value from now on. */
    void freeze() noexcept;
};
} // namespace OndrelEngine
