#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_tail.h>

#include <algorithm>
#include <cstdint>

namespace OndrelEngine
{

/** A normalised row read as a float held to 0..1 (NaN giving 0). */
inline float unitValue (double value) noexcept
{
    return static_cast<float> (clampNormalised (value));
}

/** A block's length held to the engine block, which no effect buffer exceeds. */
inline int32_t effectBlockLength (int32_t frames) noexcept
{
    return std::clamp (frames, 0, static_cast<int32_t> (EngineContext::engineBlockSize));
}

/** The start of a block of an effect on channels 0 and 1 that follows the tail rule: the frames
    to process, or 0 when it leaves the bus alone (not prepared, fewer than two channels, or idle
    without input). `restart` tells the first block after idle, where ramps jump to their
    targets. */
inline int32_t startStereoBlock (const Effect& effect, EffectTail& tail, const AudioBus& bus, int32_t frames,
                                 bool& restart) noexcept
{
    restart = false;
    const int32_t n = effectBlockLength (frames);

    if (effect.context == nullptr || n == 0 || bus.channels < 2)
        return 0;

    return tail.startBlock (bus, n, restart) ? n : 0;
}

} // namespace OndrelEngine
