#pragma once

#include <engine/audio/buffer_ops.h>
#include <engine/audio_bus.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** An effect whose output rings on after its input stops (echoes, grains, resonances, reverb,
    distortion filters) keeps its tail running while that can be heard: call it for a block that
    came in silent, and a sample above 1e-6 left on `left` or `right` reloads the tail. A null
    channel is not read. */
inline void holdTailWhileRinging (EffectTail& tail, const float* left, const float* right,
                                  int32_t frames) noexcept
{
    if ((left != nullptr && peak (left, frames) > 1.0e-6f) ||
        (right != nullptr && peak (right, frames) > 1.0e-6f))
        tail.counter = tail.length;
}

/** The same on the bus's first two channels, reading only those set in `channelMask`. */
inline void holdTailWhileRinging (EffectTail& tail, const AudioBus& bus, uint32_t channelMask,
                                  int32_t frames) noexcept
{
    holdTailWhileRinging (tail, (channelMask & 1u) != 0 ? bus.channelPointers[0] : nullptr,
                          (channelMask & 2u) != 0 ? bus.channelPointers[1] : nullptr, frames);
}

} // namespace OndrelEngine
