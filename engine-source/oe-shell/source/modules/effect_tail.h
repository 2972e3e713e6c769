#pragma once

#include <engine/audio_bus.h>

#include <cstdint>

namespace OndrelEngine
{

/** How a bus effect with a tail follows its bus's signal: signal on channel 0 or 1 reloads the
    counter with the tail length; a silent block counts the counter down and is still processed
    while the counter has not gone below 0; after that the effect leaves the bus alone (idle). */
struct EffectTail
{
    /** -1 while idle. */
    int32_t counter = -1;
    /** Samples processed after the signal stops, set by the effect's prepare. */
    int32_t length = 0;

    /** Call at the start of every block: false when the effect leaves the bus alone. `wasIdle`
        tells the first block processed after idle (or after prepare). */
    bool startBlock (const AudioBus& bus, int32_t frames, bool& wasIdle) noexcept
    {
        wasIdle = counter < 0;

        if ((bus.usedMask & 3u) != 0)
        {
            counter = length;
            return true;
        }

        if (counter < 0)
            return false;

        counter -= frames;
        return true;
    }
};

/** Bits of the channels an effect on the first two channels reads and writes: 0 and 1, or only
    0 on a mono bus. */
inline uint32_t stereoChannelMask (const AudioBus& bus) noexcept
{
    return bus.channels >= 2 ? 3u : (bus.channels == 1 ? 1u : 0u);
}

} // namespace OndrelEngine
