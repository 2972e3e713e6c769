/*
 * Runs one modulation routing for one voice. Starting a routing binds it to the address of a float
 * that holds the source's value, and each apply reads that float anew, bends it through the curve,
 * smooths it, scales it by depth and adds or multiplies it into the destination. Freezing swaps
 * the live address for a copy held in the state itself. The bound addresses point into the voice,
 * its zone, its event or the controller tables, so these must stay in place while the routing
 * runs. Depth, offset and smoothing time are read from the routing on every apply, whereas the
 * multiply and curve switches are latched at the start.
 */
#include <engine/modulation/routing_voice_state.h>

#include <engine/containers/container_host.h>
#include <engine/containers/group.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/modulation/mod_source.h>
#include <engine/random.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
// Curve mappings: bipolar values (-1..1) and unipolar ones (0..1) onto the 128 entries, and
// octaves from note 60 (-5..5.6) at one entry a semitone.
constexpr float bipolarOffset = 63.5001f, bipolarScale = 63.5f;
// The small offset keeps truncation from landing one entry low when a product rounds just under a
// whole number: 1 gives 127.001, entry 127, and 0 gives entry 0.
constexpr float unipolarOffset = 0.001f, unipolarScale = 127.0f;
// One octave up gives 72.001, entry 72, and -5 gives entry 0.
constexpr float octaveOffset = 60.001f, octaveScale = 12.0f;

/** A draw of the engine generator scaled by 2^-31 (0..1), or by 2^-30 less 1 (-1..1). */
float drawRandomFraction() noexcept
{
    // The mask keeps 31 bits, so the double stays below 1, but the conversion to float can round
    // the highest draws up to exactly 1.
    return static_cast<float> (static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 2147483648.0));
}

float drawRandomBipolar() noexcept
{
    return static_cast<float> (static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 1073741824.0) -
                               1.0);
}

// Null when the voice has no group or the group no host; the caller then stays on its held 0.
// Channel -1 is passed when the routing ignores the MIDI channel or there is no event to take it
// from.
const float* controllerValues (const RoutingVoiceView& voice, const ModRouting& routing) noexcept
{
    if (voice.group == nullptr)
        return nullptr;

    const auto* host = findContainerHost (voice.group);

    if (host == nullptr)
        return nullptr;

    const int32_t channel = routing.useMidiChannel != 0 && voice.event != nullptr ? voice.event->channel : -1;
    return host->getControllerValues (channel);
}
} // namespace

// The view mostly holds addresses inside the voice, so start can set the voice's amplitude
// envelope and freeze flag through it. The slot count is clamped to the voice's maximum, which
// bounds the later slot lookup.
RoutingVoiceView RoutingVoiceView::of (Voice& voice) noexcept
{
    RoutingVoiceView view;
    view.group = voice.group;
    view.event = voice.event;
    view.zone = voice.zone;
    view.controls = &voice.controls;
    view.slots = voice.modSlots;
    view.slotCount = std::clamp (voice.modSourceCount, 0, Voice::maxModSources);
    view.ampEnvelope = &voice.ampEnvelope;
    view.freezeOnRelease = &voice.freezeOnRelease;
    return view;
}

void RoutingVoiceState::start (const ModRouting& newRouting, Voice& voice, float* newDestination,
                               float newBlockTime, bool multiply) noexcept
{
    start (newRouting, RoutingVoiceView::of (voice), newDestination, newBlockTime, multiply);
}

void RoutingVoiceState::start (const ModRouting& newRouting, const RoutingVoiceView& voice,
                               float* newDestination, float newBlockTime, bool multiply) noexcept
{
    routing = &newRouting;
    destination = newDestination;
    multiplies = newRouting.multiplies || multiply;
    curveActive = newRouting.curveActive != 0;
    blockTime = newBlockTime;
    // Differs from every half time of 0 or more, so the first smoothing step computes its
    // coefficient for the new block time.
    coefficientHalfTime = -1.0f;
    newRouting.startVoice (newBlockTime);
    heldValue = 0.0f;
    // Any case below that finds nothing to bind leaves this in place and reads 0. As the pointer
    // can lead into this very object, the state must not change its address while running.
    source = &heldValue;
    curveOffset = bipolarOffset;
    curveScale = bipolarScale;

    // Only ever set here, never cleared, so one such routing among several is enough.
    if (newRouting.freezeInRelease != 0 && voice.freezeOnRelease != nullptr)
        *voice.freezeOnRelease = true;

    if (voice.controls == nullptr)
    {
        // Nothing to read: the routing holds 0.
        lastRaw = smoothed = curveOutput = 0.0f;
        // Since lastRaw matches the held 0, apply never consults the curve and the result stays 0
        // even if the curve's entry for 0 is something else.
        return;
    }

    auto& controls = *voice.controls;
    const auto useUnipolarCurve = [this]
    {
        curveOffset = unipolarOffset;
        curveScale = unipolarScale;
    };

    const int32_t kind = newRouting.source;

    switch (kind)
    {
        case ModRouting::constantSource:
            heldValue = 1.0f;
            useUnipolarCurve();
            break;

        case ModRouting::randomSource:
            heldValue = drawRandomBipolar();
            break;

        case ModRouting::randomPositiveSource:
            heldValue = drawRandomFraction();
            useUnipolarCurve();
            break;

        case ModRouting::pitchBendSource:
        case ModRouting::aftertouchSource:
        case ModRouting::controllerSource:
        {
            int32_t index = ContainerHost::pitchBendValue;

            if (kind != ModRouting::pitchBendSource)
            {
                useUnipolarCurve();
                index = kind == ModRouting::aftertouchSource ? ContainerHost::aftertouchValue
                                                             : std::clamp (newRouting.cc, 0, 127);
            }

            // With no table the source stays on the held 0.
            if (const auto* values = controllerValues (voice, newRouting))
                source = values + index;

            break;
        }

        case ModRouting::keySource:
            // A routing onto a voice-level module follows the voice's pitch as it is modulated.
            source = newRouting.keyFollowsPitch ? &controls.pitch : &controls.keyValue;
            curveOffset = octaveOffset;
            curveScale = octaveScale;
            break;

        case ModRouting::velocitySource:
            source = &controls.velocityValue;
            useUnipolarCurve();
            break;

        case ModRouting::releaseTimerSource:
            source = &controls.releaseTimerValue;
            useUnipolarCurve();
            break;

        case ModRouting::glideSource:
            source = &controls.glideValue;
            curveOffset = octaveOffset;
            curveScale = octaveScale;
            break;

        case ModRouting::releaseVelocitySource:
            source = &controls.releaseVelocityValue;
            break;

        case ModRouting::velocityInZoneSource:
            if (voice.zone != nullptr && voice.event != nullptr)
            {
                const int32_t range = voice.zone->highVel - voice.zone->lowVel;

                // Gives -1 at the zone's lowest velocity and 0 at its highest: for a zone of 40 to
                // 100, a value of 70 gives -30 / 60 = -0.5. A zone of a single velocity has range
                // 0 and keeps 0 rather than dividing by it.
                if (range >= 1)
                    heldValue = static_cast<float> (voice.event->value - voice.zone->highVel) /
                                static_cast<float> (range);
            }
            break;

        case ModRouting::zoneParameter1Source:
        case ModRouting::zoneParameter2Source:
            if (voice.zone != nullptr)
                source = kind == ModRouting::zoneParameter1Source ? &voice.zone->zoneParameter1
                                                                  : &voice.zone->zoneParameter2;
            break;

        default:
            if (kind >= ModRouting::eventParameterSource && kind < ModRouting::eventParameterSource + 4)
            {
                if (voice.event != nullptr)
                    source = &voice.event->userValues[kind - ModRouting::eventParameterSource];
            }
            else if (kind >= ModRouting::firstModSource &&
                     kind < ModRouting::firstModSource + ModRouting::numModSources)
            {
                // A source the voice does not run ("Mod 17", "Mod 18", or past the group's
                // sources) reads 0.
                const int32_t slotIndex = kind - ModRouting::firstModSource;

                if (slotIndex < voice.slotCount && voice.slots != nullptr)
                {
                    auto& slot = voice.slots[slotIndex];
                    source = &slot.value;

                    // The first sustaining slot that qualifies wins, as the pointer must still be
                    // null; later routings leave it alone.
                    if (multiplies && newRouting.isGroupRouting() && slot.holdsAtSustain() &&
                        voice.ampEnvelope != nullptr && *voice.ampEnvelope == nullptr)
                        *voice.ampEnvelope = &slot;
                }
            }
            // Any other number (a state text may hold one) reads 0.
            break;
    }

    // Smoothing begins at the present value, so a new voice does not glide up from 0.
    const float raw = *source;
    lastRaw = raw;
    curveOutput = curveActive ? curveValue (raw) : 0.0f;
    smoothed = curveActive ? curveOutput : raw;
}

float RoutingVoiceState::apply() noexcept
{
    if (routing == nullptr || destination == nullptr)
        return 0.0f;

    float wanted = *source;

    if (curveActive)
    {
        if (wanted != lastRaw)
        {
            lastRaw = wanted;
            curveOutput = curveValue (wanted);
        }

        wanted = curveOutput;
    }

    // Each call covers a fixed share of the remaining distance: from 0 towards 1 with a
    // coefficient of 0.25 it reaches about 0.25, then 0.44.
    if (smoothed != wanted)
        smoothed += (wanted - smoothed + 1e-8f) * smoothingCoefficient();

    const float scaled = smoothed * routing->depthFactor;

    // With depth 0.5 and offset 0.5, a source of 0 halves the destination and a source of 1 leaves
    // it as it is.
    if (multiplies)
        *destination = (scaled + routing->offsetTerm) * *destination;
    else
        *destination += scaled;

    // This is the destination's new total, not this routing's share of it.
    return *destination;
}

void RoutingVoiceState::freeze() noexcept
{
    if (routing == nullptr || routing->freezeInRelease == 0)
        return;

    // The value must be copied before the pointer moves, or the live reading would be lost. A
    // second call copies the held value onto itself, and apply goes on smoothing towards it.
    heldValue = *source;
    source = &heldValue;
}

float RoutingVoiceState::curveValue (float raw) const noexcept
{
    // Clamped before the conversion, which a value outside int's range (or NaN) would not survive.
    const float position = raw * curveScale + curveOffset;
    constexpr int32_t last = ModRouting::curvePoints - 1;
    // NaN fails the first comparison and takes entry 0. With the unipolar mapping, 0.5 gives
    // 63.501 and so entry 63.
    const int32_t index =
        position >= 0.0f ? (position < static_cast<float> (last) ? static_cast<int32_t> (position) : last)
                         : 0;
    // Written to the routing, which its voices share, so it shows the latest lookup by any of
    // them.
    routing->lastCurveIndex = index;
    const auto entry = static_cast<float> (routing->curve[index]);
    return std::isfinite (entry) ? entry : 0.0f;
}

float RoutingVoiceState::smoothingCoefficient() noexcept
{
    // Recomputed only when the routing's "Smooth" changed; 10 s or more hold the start value.
    const float half = routing->halfSmoothingTime;

    if (half != coefficientHalfTime)
    {
        coefficientHalfTime = half;
        // A block of 0.002 with a half time of 0.01 gives 0.2. A half time of 0 makes the division
        // infinite, and the limit of 1 then means no smoothing.
        coefficient = half >= 5.0f ? 0.0f : std::min (1.0f, blockTime / half);
    }

    return coefficient;
}

} // namespace OndrelEngine
