#pragma once

#include <engine/containers/wavetable.h>
#include <engine/module.h>
#include <engine/voice/play_host.h>

#include <cmath>

namespace OndrelEngine
{

/** 32.703197 Hz, the pitch of MIDI note 24, from which the oscillators' pitch law counts. */
inline constexpr float oscillatorLowestNote = 32.703197f;

/** The phase increment per sample of an oscillator: `baseIncrement` (the lowest note over the
    sample rate) × 2^(pitch + tuneSum) × 64^tune, with the voice's pitch and the Tune row's
    modulation sum in octaves and the stored Tune row held to 0..1. Below 0 or not a number it
    is 0, so that a wild modulation stops the oscillator instead of running it backwards. */
inline float tunedIncrement (float pitch, float tuneSum, double tune, float baseIncrement) noexcept
{
    const float f =
        std::exp (0.6931472f * (pitch + tuneSum) + 4.158883f * static_cast<float> (clampNormalised (tune))) *
        baseIncrement;
    return f >= 0.0f ? f : 0.0f;
}

/** The level law of the oscillators' Mix (and Sub) rows, taking the modulated value: silent at or
    below 0 (and for NaN), full from 1 up, squared between. */
inline float squaredGain (float value) noexcept
{
    if (!(value > 0.0f))
        return 0.0f;

    return value > 1.0f ? 1.0f : value * value;
}

/** The tables of the host's wavetable `index` that a wavetable-reading oscillator can play; null
    without a host, for an index the host does not have, and for tables without a wave or shorter
    than two samples. */
inline const WaveTableBlock* playableWaves (PlayHost* host, int32_t index) noexcept
{
    auto* source = host != nullptr && index >= 0 ? host->getWavetable (index) : nullptr;
    const auto* tables = source != nullptr ? source->getTables() : nullptr;
    return tables != nullptr && tables->numWaves > 0 && tables->topLength >= 2 ? tables : nullptr;
}

} // namespace OndrelEngine
