#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cstdint>

namespace OndrelEngine
{

/** The start of a block of an effect that always renders both of the bus's first two channels
    and follows the tail rule: false when it leaves the bus alone (not prepared, a channel
    missing, no frames, or idle without input). Otherwise a channel that carried nothing is
    zeroed (it holds no samples worth reading) and both are marked used. `restart` tells the
    first block after idle, where smoothed values jump to their targets. An effect whose buffers
    hold one engine block passes `effectBlockLength (frames)` and processes that many. */
inline bool startPairBlock (const Effect& effect, EffectTail& tail, AudioBus& bus, int32_t frames,
                            bool& restart) noexcept
{
    restart = false;
    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    if (effect.context == nullptr || left == nullptr || right == nullptr || frames <= 0)
        return false;

    if (!tail.startBlock (bus, frames, restart))
        return false;

    if ((bus.usedMask & 1u) == 0)
        std::fill_n (left, frames, 0.0f);

    if ((bus.usedMask & 2u) == 0)
        std::fill_n (right, frames, 0.0f);

    bus.usedMask |= 3u;
    return true;
}

} // namespace OndrelEngine
