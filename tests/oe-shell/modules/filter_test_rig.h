#pragma once

#include "module_test_kit.h"

#include <engine/filter.h>
#include <engine/module.h>
#include <engine/voice/voice.h>
#include <modules/module_types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace filter_rig
{
/** One per-voice filter of a registered type in one voice with an arena, run block by block with
    any block length and channel count, its modulation sums and its state reachable. */
struct FilterRig
{
    explicit FilterRig (const char* type, double rate = 48000.0) : context (rate)
    {
        module.reset (OndrelEngine::Module::create (type, nullptr));
        filter = dynamic_cast<OndrelEngine::Filter*> (module.get());
        arena.assign (4096, 0xa5);
        voice.arena = arena.data();
        voice.arenaCapacity = static_cast<int32_t> (arena.size());
    }

    /** Sets a numeric row by name, in its own storage form (normalised for Normalized rows). */
    void set (const char* row, double value)
    {
        const int32_t index = OndrelEngine::Module::findParameter (module->parameters, row, -1);
        ASSERT_GE (index, 0) << row;

        if (module->parameters[index].type == OndrelEngine::ParameterType::Integer)
        {
            const auto integer = static_cast<int32_t> (value);
            module->setParameter (index, {&integer, 0});
        }
        else
        {
            module->setParameter (index, {&value, 0});
        }
    }

    void start()
    {
        voice.arenaUsed = 0;
        filter->startVoice (slot, voice, context.context.samplePeriod);
    }

    /** The slot's state as the module's own record. */
    template <typename State> State& state() { return *static_cast<State*> (slot); }

    float* sum (int32_t target) { return filter->getModulationDestination (slot, target); }

    /** Runs one block of the work buffers in place. */
    void processBlock (int frames, int channels)
    {
        filter->processVoice (slot, work, frames, channels);
        lastChannelCount = channels;
    }

    /** Runs channel-major audio through in blocks of `blockSize`; the result has the input's
        shape. `beforeBlock` (block index) may change rows or sums first. */
    template <typename BeforeBlock>
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockSize,
                                         BeforeBlock beforeBlock)
    {
        auto output = input;
        const int channels = static_cast<int> (input.size());
        const int frames = static_cast<int> (input.front().size());

        for (int offset = 0, block = 0; offset < frames; offset += blockSize, ++block)
        {
            const int count = std::min (blockSize, frames - offset);
            beforeBlock (block);

            for (int c = 0; c < channels; ++c)
                std::memcpy (work.channels[c], input[static_cast<size_t> (c)].data() + offset,
                             sizeof (float) * static_cast<size_t> (count));

            processBlock (count, channels);

            for (int c = 0; c < channels; ++c)
                std::memcpy (output[static_cast<size_t> (c)].data() + offset, work.channels[c],
                             sizeof (float) * static_cast<size_t> (count));
        }

        return output;
    }

    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockSize = 64)
    {
        return run (input, blockSize, [] (int) {});
    }

    std::vector<float> runMono (const std::vector<float>& input, int blockSize = 64)
    {
        return run (std::vector<std::vector<float>>{input}, blockSize).front();
    }

    module_kit::TestContext context;
    std::unique_ptr<OndrelEngine::Module> module;
    OndrelEngine::Filter* filter = nullptr;
    OndrelEngine::Voice voice;
    std::vector<uint8_t> arena;
    std::unique_ptr<OndrelEngine::VoiceWorkBuffers> workStorage =
        std::make_unique<OndrelEngine::VoiceWorkBuffers>();
    OndrelEngine::VoiceWorkBuffers& work = *workStorage;
    void* slot = nullptr;
    int lastChannelCount = 0;
};

/** A sine of amplitude 0.5. */
inline std::vector<float> sine (double frequency, double rate, int frames)
{
    std::vector<float> out (static_cast<size_t> (frames));

    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t> (i)] =
            static_cast<float> (0.5 * std::sin (2.0 * M_PI * frequency * i / rate));

    return out;
}

/** The gain in dB of the filter at `frequency`: a sine of amplitude 0.5 runs until the filter has
    settled (`settleSeconds`), then the output's component at that frequency is measured over
    whole periods of the following quarter second. */
inline double gainDb (FilterRig& rig, double frequency, double settleSeconds = 0.5)
{
    const double rate = rig.context.context.sampleRate;
    const int settle = static_cast<int> (settleSeconds * rate);
    const int periods = std::max (1, static_cast<int> (0.25 * frequency));
    const int window = static_cast<int> (std::round (periods * rate / frequency));
    rig.start();
    const auto out = rig.runMono (sine (frequency, rate, settle + window));
    double re = 0.0, im = 0.0;

    for (int i = settle; i < settle + window; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / rate;
        re += out[static_cast<size_t> (i)] * std::sin (phase);
        im += out[static_cast<size_t> (i)] * std::cos (phase);
    }

    const double amplitude = 2.0 * std::sqrt (re * re + im * im) / window;
    return 20.0 * std::log10 (amplitude / 0.5);
}

/** The largest magnitude and the RMS of a range of samples, and whether all were finite. */
struct Level
{
    double peak = 0.0;
    double rms = 0.0;
    bool finite = true;
};

inline Level level (const std::vector<float>& samples, size_t from, size_t to)
{
    Level result;
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
    {
        const double x = samples[i];
        result.finite = result.finite && std::isfinite (x);
        result.peak = std::max (result.peak, std::abs (x));
        sum += x * x;
    }

    result.rms = to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
    return result;
}

/** The normalised Cutoff position of a frequency in Hz (20 Hz × 1250^x). */
inline double cutoffPosition (double hertz)
{
    return std::log (hertz / 20.0) / std::log (1250.0);
}

/** Registers the module types for the life of the test. */
class FilterTest : public ::testing::Test
{
protected:
    module_kit::ScopedModuleTypes types;
};
} // namespace filter_rig
