#pragma once

#include "module_test_kit.h"

#include <gtest/gtest.h>

#include <engine/containers/group.h>
#include <engine/module.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace voice_rig
{
/** One voice of a prepared group running one voice-level module block by block, with the voice's
    arena, pitch and the module's modulation sums in the test's hands. */
struct VoiceRig
{
    explicit VoiceRig (OndrelEngine::Filter& module, double sampleRate = 48000.0, int arenaBytes = -1,
                       float pitch = 0.0f, uint8_t arenaFill = 0)
        : filter (module), testContext (sampleRate)
    {
        group->prepare (testContext.context);
        voice->group = group.get();
        voice->key = 60;
        voice->controls.pitch = pitch;
        arena.assign (
            static_cast<size_t> (arenaBytes < 0 ? std::max (4096, filter.getVoiceStateBytes()) : arenaBytes),
            arenaFill);
        voice->arena = arena.data();
        voice->arenaCapacity = static_cast<int32_t> (arena.size());
        filter.prepare (testContext.context, 1, 1, 1);
        filter.startVoice (state, *voice, testContext.context.samplePeriod);
    }

    ~VoiceRig() { filter.endVoice (state); }

    /** The sum of modulation target `target` in the voice's state (null without a state). */
    float* sum (int32_t target) { return filter.getModulationDestination (state, target); }

    /** Runs the input (channel-major) in blocks of `block` frames; `beforeBlock` (if any) is
        called with the block's first frame before each block. Returns the output. */
    template <typename BeforeBlock>
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int block,
                                         BeforeBlock&& beforeBlock)
    {
        std::vector<std::vector<float>> output = input;
        const int frames = static_cast<int> (input.front().size());

        for (int offset = 0; offset < frames; offset += block)
        {
            const int n = std::min (block, frames - offset);
            int channels = static_cast<int> (input.size());
            beforeBlock (offset);

            for (int c = 0; c < channels; ++c)
                std::memcpy (work->channels[c], input[static_cast<size_t> (c)].data() + offset,
                             sizeof (float) * static_cast<size_t> (n));

            filter.processVoice (state, *work, n, channels);

            for (size_t c = 0; c < input.size(); ++c)
                std::memcpy (output[c].data() + offset, work->channels[c],
                             sizeof (float) * static_cast<size_t> (n));
        }

        return output;
    }

    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int block = 64)
    {
        return run (input, block, [] (int) {});
    }

    OndrelEngine::Filter& filter;
    module_kit::TestContext testContext;
    std::unique_ptr<OndrelEngine::Group> group = std::make_unique<OndrelEngine::Group> (nullptr);
    std::unique_ptr<OndrelEngine::Voice> voice = std::make_unique<OndrelEngine::Voice>();
    std::unique_ptr<OndrelEngine::VoiceWorkBuffers> work = std::make_unique<OndrelEngine::VoiceWorkBuffers>();
    std::vector<uint8_t> arena;
    void* state = nullptr;
};

/** Stores a number into a row found by name (Normalized and Real rows take a double, Integer
    rows its integer part). */
inline void setRow (OndrelEngine::Module& module, const char* name, double value)
{
    const int32_t row = OndrelEngine::Module::findParameter (module.parameters, name, -1);
    ASSERT_GE (row, 0) << name;

    if (module.parameters[row].type == OndrelEngine::ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (row, {&integer, 0});
    }
    else
    {
        module.setParameter (row, {&value, 0});
    }
}

/** `frames` frames of silence with `value` at frame 0, on `channels` channels. */
inline std::vector<std::vector<float>> impulse (int frames, int channels = 1, float value = 1.0f)
{
    std::vector<std::vector<float>> audio (static_cast<size_t> (channels),
                                           std::vector<float> (static_cast<size_t> (frames), 0.0f));

    for (auto& channel : audio)
        channel[0] = value;

    return audio;
}

/** A sine of `frequency` at amplitude 1 on `channels` channels. */
inline std::vector<std::vector<float>> sine (double frequency, double sampleRate, int frames,
                                             int channels = 1)
{
    std::vector<std::vector<float>> audio (static_cast<size_t> (channels),
                                           std::vector<float> (static_cast<size_t> (frames), 0.0f));

    for (auto& channel : audio)
        for (int i = 0; i < frames; ++i)
            channel[static_cast<size_t> (i)] =
                static_cast<float> (std::sin (2.0 * M_PI * frequency * i / sampleRate));

    return audio;
}

/** The amplitude of the component at `frequency` in signal[from, from + length): a projection onto
    sine and cosine, exact when the span holds whole periods. */
inline double amplitudeAt (const std::vector<float>& signal, double frequency, double sampleRate, int from,
                           int length)
{
    double sineSum = 0.0, cosineSum = 0.0;

    for (int i = from; i < from + length; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / sampleRate;
        sineSum += signal[static_cast<size_t> (i)] * std::sin (phase);
        cosineSum += signal[static_cast<size_t> (i)] * std::cos (phase);
    }

    return 2.0 * std::sqrt (sineSum * sineSum + cosineSum * cosineSum) / length;
}

/** The gain in dB that the module gives a steady sine of `frequency` (one second; the second half
    is measured). */
inline double gainInDecibels (OndrelEngine::Filter& module, double frequency, double sampleRate = 48000.0)
{
    const int frames = static_cast<int> (sampleRate);
    VoiceRig rig (module, sampleRate);
    const auto output = rig.run (sine (frequency, sampleRate, frames));
    return 20.0 * std::log10 (amplitudeAt (output[0], frequency, sampleRate, frames / 2, frames / 2));
}

/** The centre (signed first moment) of signal[from, to): where an echo lies, in frames; for a
    filtered impulse, its delay at low frequencies. */
inline double centreOf (const std::vector<float>& signal, int from, int to)
{
    double weighted = 0.0, total = 0.0;

    for (int i = std::max (from, 0); i < std::min (to, static_cast<int> (signal.size())); ++i)
    {
        weighted += i * static_cast<double> (signal[static_cast<size_t> (i)]);
        total += signal[static_cast<size_t> (i)];
    }

    return total != 0.0 ? weighted / total : -1.0;
}

/** The sum of signal[from, to): the size of an echo. */
inline double sumOf (const std::vector<float>& signal, int from, int to)
{
    double total = 0.0;

    for (int i = std::max (from, 0); i < std::min (to, static_cast<int> (signal.size())); ++i)
        total += signal[static_cast<size_t> (i)];

    return total;
}

inline std::unique_ptr<OndrelEngine::Filter> makeFilter (const char* typeName)
{
    return std::unique_ptr<OndrelEngine::Filter> (
        dynamic_cast<OndrelEngine::Filter*> (OndrelEngine::Module::create (typeName, nullptr)));
}
} // namespace voice_rig
