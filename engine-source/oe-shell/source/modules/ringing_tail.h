#pragma once

#include <engine/audio/buffer_ops.h>
#include <engine/audio_bus.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** An effect whose output rings on after its input stops (echoes, grains, resonances) keeps its
    tail running while that can be heard: call it for a block that came in silent, and a sample
    above 1e-6 left on one of the first two channels in `channelMask` reloads the tail. */
inline void holdTailWhileRinging (EffectTail& tail, const AudioBus& bus, uint32_t channelMask,
                                  int32_t frames) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if ((channelMask & (1u << c)) != 0 && peak (bus.channelPointers[c], frames) > 1.0e-6f)
            tail.counter = tail.length;
    }
}

} // namespace OndrelEngine
