#pragma once

#include "module_rig.h"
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
    return module_rig::makeModule<Effect> (type, rows);
}

/** Two channels of a sine of the given peak (a frequency of 0 gives a constant). */
inline Audio tone (float peak, double frequency, int frames, double rate = 48000.0)
{
    if (frequency == 0.0)
        return Audio (2, std::vector<float> (static_cast<size_t> (frames), peak));

    return module_rig::stereoTone (peak, frequency, frames, rate);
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

using module_rig::decibels;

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

/** One row of a table of tone gains: the rows, the tone, the gain in dB expected and its
    tolerance. */
struct ToneGainCase
{
    const char* what;
    std::vector<std::string> rows;
    double frequency;
    double expectedDb;
    double tolerance;
};

/** The response of an impulse response at a frequency given as a fraction of the sample rate. */
inline std::complex<double> responseAt (const std::vector<double>& impulse, double fraction)
{
    std::complex<double> sum = 0.0;

    for (size_t i = 0; i < impulse.size(); ++i)
        sum += impulse[i] * std::polar (1.0, -2.0 * pi * fraction * static_cast<double> (i));

    return sum;
}
} // namespace equaliser_rig
