#pragma once

#include <engine/audio_bus.h>

#include <cstdint>

namespace OndrelEngine
{

class Effect;
class EffectBus;
class Instrument;

/** The FX bus that holds an effect (its parent), or null for an effect made without one. */
EffectBus* owningBus (const Effect& effect) noexcept;

/** The instrument above an effect's bus, or null. */
Instrument* owningInstrument (const Effect& effect) noexcept;

/** The bus an effect reads as its side input: the FX bus after its own in the instrument's list,
    or, after the last one, the instrument output its "Output" row names. Null when the effect is
    not on a bus of an instrument. Audio thread; allocates nothing. */
const AudioBus* nextBusOf (const Effect& effect) noexcept;

/** The bus a sending effect writes to by its output code (an instrument output or an FX bus),
    with `scale` set to the instrument's gain for an instrument output and to 1 otherwise. Null
    when the effect is not on a bus of an instrument. Audio thread; allocates nothing. */
AudioBus* sendDestination (const Effect& effect, int32_t outputCode, float& scale) noexcept;

//==============================================================================
/** One effect's share of its bus's sidechain listener count: while an effect listens, its bus
    keeps running its effects whenever the next bus carries signal. An effect says whether it
    listens after each change of its source row; the count moves by one only when that answer
    changes, and the effect's listening ends with the object, so an effect that is removed,
    replaced or destroyed while listening lowers the count again. */
class SidechainListener
{
public:
    SidechainListener() noexcept = default;
    ~SidechainListener() { stop(); }

    SidechainListener (const SidechainListener&) = delete;
    SidechainListener& operator= (const SidechainListener&) = delete;

    /** Raises (listening) or lowers (not listening) the count of `effect`'s bus, once per change. */
    void listen (const Effect& effect, bool listening) noexcept;

    /** Lowers the count if this effect listens. */
    void stop() noexcept;

    bool isListening() const noexcept { return active; }

private:
    EffectBus* bus = nullptr;
    bool active = false;
};

//==============================================================================
/** The first two channels of a bus for processing, and a silent stand-in for a bus that has
    fewer (or a side input channel without signal). */
struct StereoChannels
{
    float* left = nullptr;
    float* right = nullptr;
};

/** Channels 0 and 1 of `bus` to process in place; a missing channel points at `spare` (at least
    `frames` floats), which is zeroed. */
StereoChannels writableChannels (AudioBus& bus, float* spare, int frames) noexcept;

/** Channels 0 and 1 of a side input to read: a channel without signal in this block, or missing,
    reads `silence` (at least `frames` zeros). */
const float* sideChannel (const AudioBus& bus, int channel, const float* silence) noexcept;

} // namespace OndrelEngine
