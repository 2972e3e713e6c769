#pragma once

#include <cstdint>

namespace OndrelEngine
{
class Group;
class ModRouting;
class Zone;
struct ModSourceVoiceState;
struct ScriptEvent;
struct Voice;
struct VoiceControls;

/** What a routing's sources read of a voice, and what binding marks in it. */
struct RoutingVoiceView
{
    /** Reaches the instrument's controller values; null: they read 0. */
    const Group* group = nullptr;
    const ScriptEvent* event = nullptr;
    const Zone* zone = nullptr;
    /** Needed: without it a routing holds 0. */
    VoiceControls* controls = nullptr;
    /** The voice's started modulation slots ("Mod 1" is the first). */
    ModSourceVoiceState* slots = nullptr;
    int32_t slotCount = 0;
    ModSourceVoiceState** ampEnvelope = nullptr;
    bool* freezeOnRelease = nullptr;

    /** The view of a voice (its slots up to modSourceCount). */
    static RoutingVoiceView of (Voice& voice) noexcept;
};

/** One voice's binding of one ModRouting: where its value comes from, how it is shaped and
    smoothed, and the float inside the voice it adds to or multiplies. Bound at a voice's start,
    evaluated at every control update; it never allocates.

    The routing's depth, offset and smoothing time are read at every evaluation, so edits reach
    playing voices; the source, destination and multiplying are fixed when it is bound. */
struct RoutingVoiceState
{
    const ModRouting* routing = nullptr;
    /** The source value (a slot's output, a controller, the key…), read at every evaluation. */
    const float* source = nullptr;
    /** A constant, a value fixed at the start, or a frozen copy of the source lives here. */
    float heldValue = 0.0f;
    /** The value after the curve and the smoothing. */
    float smoothed = 0.0f;
    /** The source value the curve output was looked up for. */
    float lastRaw = 0.0f;
    float curveOutput = 0.0f;
    /** Maps the source's range onto the curve's 128 entries: index = value × scale + offset. */
    float curveOffset = 63.5001f;
    float curveScale = 63.5f;
    float* destination = nullptr;
    bool multiplies = false;
    bool curveActive = false;

    /** Binds the routing for voice: its source by the routing's "Source" (drawing random values
        from the engine generator; a source the voice does not have reads 0), its destination
        (null: none). `multiply` makes it multiply whatever the routing's own flag says (a custom
        destination code asks for it). A group routing whose source is a started envelope and
        that multiplies makes that envelope the voice's amplitude envelope when none is set yet;
        "Freeze In Release" marks the voice for freezing. blockTime is the time between
        evaluations (64 frames), which scales the smoothing. Reads voice.modSourceCount, so the
        slots are started first. */
    void start (const ModRouting& routing, Voice& voice, float* destination, float blockTime,
                bool multiply = false) noexcept;

    /** The same for what view shows of a voice. */
    void start (const ModRouting& routing, const RoutingVoiceView& view, float* destination, float blockTime,
                bool multiply = false) noexcept;

    /** Adds the shaped, smoothed source value × depth into the destination, or for a multiplying
        routing multiplies the destination by it plus the routing's offset term. Returns the new
        destination value (0 without a destination). */
    float apply() noexcept;

    /** When the routing has "Freeze In Release": reads a copy of the current source value from
        now on (the smoothing still moves toward it). */
    void freeze() noexcept;

    /** The curve entry for a raw source value (also shown by the routing's editor); an entry that
        is not a finite number reads 0. */
    float curveValue (float raw) const noexcept;

private:
    float smoothingCoefficient() noexcept;

    float blockTime = 0.001f;
    float coefficient = 0.0f;
    float coefficientHalfTime = -1.0f;
};
} // namespace OndrelEngine
