#pragma once

#include "module_test_kit.h"

#include <engine/audio_bus.h>
#include <engine/effect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

// What the tests of the equalisers and crossovers share: effects made by type with rows set by
// text, generated tones and their levels, and the gain of a response at a frequency.
namespace equaliser_rig
{
using namespace OndrelEngine;
using Audio = std::vector<std::vector<float>>;

constexpr double pi = 3.141592653589793;

/** An effect of a registered type with rows set by text, made without a bus. */
inline std::unique_ptr<Effect> makeEffect (const char* type, const std::vector<std::string>& rows = {})
{
    std::unique_ptr<Effect> effect (dynamic_cast<Effect*> (Module::create (type, nullptr)));

    if (effect != nullptr)
    {
        std::string error;
        EXPECT_TRUE (module_kit::setRows (*effect, rows, error)) << error;
    }

    return effect;
}

/** Two channels of a sine of the given peak (a frequency of 0 gives a constant). */
inline Audio tone (float peak, double frequency, int frames, double rate = 48000.0)
{
    Audio audio (2, std::vector<float> (static_cast<size_t> (frames)));

    for (int i = 0; i < frames; ++i)
        audio[0][static_cast<size_t> (i)] = audio[1][static_cast<size_t> (i)] =
            frequency == 0.0 ? peak : peak * static_cast<float> (std::sin (2.0 * pi * frequency * i / rate));

    return audio;
}

/** The RMS of channel 0 from a frame to the end. */
inline double rmsFrom (const Audio& audio, int from)
{
    double sum = 0.0;
    const auto& channel = audio[0];

    for (size_t i = static_cast<size_t> (from); i < channel.size(); ++i)
        sum += static_cast<double> (channel[i]) * channel[i];

    return std::sqrt (sum / static_cast<double> (channel.size() - static_cast<size_t> (from)));
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The gain in dB of an effect (made fresh with the rows) for a tone, measured over the second
    half of a quarter second. */
inline double toneGain (const char* type, const std::vector<std::string>& rows, double frequency,
                        float peak = 0.25f, double rate = 48000.0)
{
    auto effect = makeEffect (type, rows);
    module_kit::TestContext context (rate);
    const int frames = static_cast<int> (rate / 4);
    const auto input = tone (peak, frequency, frames, rate);
    const auto result = module_kit::runEffect (*effect, context, input);
    return decibels (rmsFrom (result.output, frames / 2) / rmsFrom (input, frames / 2));
}

/** The response of an impulse response at a frequency given as a fraction of the sample rate. */
inline std::complex<double> responseAt (const std::vector<double>& impulse, double fraction)
{
    std::complex<double> sum = 0.0;

    for (size_t i = 0; i < impulse.size(); ++i)
        sum += impulse[i] * std::polar (1.0, -2.0 * pi * fraction * static_cast<double> (i));

    return sum;
}
} // namespace equaliser_rig
