/*
 * Finds the buses around an effect by climbing from the effect to its FX bus and on to the
 * instrument, and counts the effects listening to a side input. The bus lookups share owningBus
 * and owningInstrument and pass a missing parent on as null. The last two functions replace absent
 * channels with caller-supplied buffers, so processing loops need no null checks.
 */
#include <modules/effect_side_input.h>

#include <engine/containers/effect_bus.h>
#include <engine/effect.h>
#include <engine/instrument.h>

#include <algorithm>

namespace OndrelEngine
{

EffectBus* owningBus (const Effect& effect) noexcept
{
    // The static_cast relies on the parent pointer addressing a Module; the dynamic_cast then
    // gives null when that module is not an EffectBus.
    return effect.parent != nullptr ? dynamic_cast<EffectBus*> (static_cast<Module*> (effect.parent))
                                    : nullptr;
}

Instrument* owningInstrument (const Effect& effect) noexcept
{
    auto* bus = owningBus (effect);
    return bus != nullptr && bus->parent != nullptr
               ? dynamic_cast<Instrument*> (static_cast<Module*> (bus->parent))
               : nullptr;
}

const AudioBus* nextBusOf (const Effect& effect) noexcept
{
    auto* bus = owningBus (effect);
    auto* instrument = owningInstrument (effect);

    if (bus == nullptr || instrument == nullptr)
        return nullptr;

    const auto& buses = instrument->getList (Instrument::List::fxBusses);
    // Position codes count down from -1 for the first FX bus, so -3 means index 2.
    int32_t index = -bus->positionCode - 1;

    // The position code is rewritten on every list change; a bus not (yet) in its place is
    // looked up.
    if (index < 0 || index >= buses.size() || buses[index] != bus)
    {
        index = -1;

        for (int32_t i = 0; i < buses.size(); ++i)
            if (buses[i] == bus)
                index = i;

        if (index < 0)
            return nullptr;
    }

    if (index + 1 < buses.size())
        return &static_cast<EffectBus*> (buses[index + 1])->bus;

    bool isFxBus = false;
    return instrument->findOutputBus (0, isFxBus);
}

AudioBus* sendDestination (const Effect& effect, int32_t outputCode, float& scale) noexcept
{
    // Set before the early return, so the caller's scale is defined even when the result is null.
    scale = 1.0f;
    auto* instrument = owningInstrument (effect);

    if (instrument == nullptr)
        return nullptr;

    bool isFxBus = false;
    auto* destination = instrument->findOutputBus (outputCode, isFxBus);

    if (!isFxBus)
        scale = instrument->getGain();

    return destination;
}

//==============================================================================
void SidechainListener::listen (const Effect& effect, bool listening) noexcept
{
    if (listening == active)
        return;

    if (listening)
    {
        // The bus is remembered so that stop() lowers the same counter that was raised, whatever
        // the effect's parent is by then. It must stay alive until stop() has run.
        bus = owningBus (effect);
        active = true;

        if (bus != nullptr)
            ++bus->sidechainListeners;

        return;
    }

    stop();
}

void SidechainListener::stop() noexcept
{
    if (!active)
        return;

    if (bus != nullptr && bus->sidechainListeners > 0)
        --bus->sidechainListeners;

    bus = nullptr;
    active = false;
}

//==============================================================================
StereoChannels writableChannels (AudioBus& bus, float* spare, int frames) noexcept
{
    StereoChannels out;
    out.left = bus.channels > 0 ? bus.channelPointers[0] : nullptr;
    out.right = bus.channels > 1 ? bus.channelPointers[1] : nullptr;

    if (out.left == nullptr || out.right == nullptr)
    {
        // With both channels missing, left and right point to the same buffer, so a caller must
        // read both inputs of a frame before writing either output.
        std::fill_n (spare, frames, 0.0f);

        if (out.left == nullptr)
            out.left = spare;

        if (out.right == nullptr)
            out.right = spare;
    }

    return out;
}

const float* sideChannel (const AudioBus& bus, int channel, const float* silence) noexcept
{
    // The range test comes first, so neither the mask nor the pointer array is consulted for a
    // channel the bus lacks. Channel 1 tests mask bit 2.
    if (channel >= bus.channels || (bus.usedMask & (1u << channel)) == 0 ||
        bus.channelPointers[channel] == nullptr)
        return silence;

    return bus.channelPointers[channel];
}

} // namespace OndrelEngine
