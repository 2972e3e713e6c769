#pragma once

// What the module tests' rigs share: modules made by type name with rows set by text, rows set by
// stored value, a per-voice module run block by block through a voice's work buffers, a stereo
// sine, and the amplitude of one frequency in a signal.

#include "module_test_kit.h"

#include <engine/filter.h>
#include <engine/module.h>
#include <engine/voice/voice.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace module_rig
{
/** A module of a registered type, as `Type`, with rows set by their texts ("Mode=Pan"); null when
    the type is unknown or not a `Type`. A row that does not take its text fails the test. */
template <typename Type>
std::unique_ptr<Type> makeModule (const char* typeName, const std::vector<std::string>& rows = {})
{
    std::unique_ptr<OndrelEngine::Module> module (OndrelEngine::Module::create (typeName, nullptr));
    auto* typed = dynamic_cast<Type*> (module.get());

    if (typed == nullptr)
        return nullptr;

    module.release();
    std::string error;
    EXPECT_TRUE (module_kit::setRows (*typed, rows, error)) << typeName << ": " << error;
    return std::unique_ptr<Type> (typed);
}

/** Stores a number into a row found by name, in its own storage form (normalised for Normalized
    rows, the integer part for Integer rows); returns the module's answer. An unknown row fails
    the test. */
inline bool setValue (OndrelEngine::Module& module, const char* row, double value, int32_t slot = 0)
{
    const int32_t index = OndrelEngine::Module::findParameter (module.parameters, row, -1);

    if (index < 0)
    {
        ADD_FAILURE() << "no row " << row;
        return false;
    }

    if (module.parameters[index].type == OndrelEngine::ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        return module.setParameter (index, {&integer, slot});
    }

    return module.setParameter (index, {&value, slot});
}

/** Runs channel-major input through a started per-voice module in blocks of `blockSize`: each
    block is copied into the work buffers, processed with the input's channel count and copied
    out. `beforeBlock (offset)` runs before each block. Returns the output (the input's shape) and
    leaves in `channels` the count the module gave in the last block. */
template <typename BeforeBlock>
std::vector<std::vector<float>> runBlocks (OndrelEngine::Filter& filter, void* state,
                                           OndrelEngine::VoiceWorkBuffers& work,
                                           const std::vector<std::vector<float>>& input, int blockSize,
                                           BeforeBlock&& beforeBlock, int& channels)
{
    auto output = input;
    const int inputChannels = static_cast<int> (input.size());
    const int frames = static_cast<int> (input.front().size());

    for (int offset = 0; offset < frames; offset += blockSize)
    {
        const int count = std::min (blockSize, frames - offset);
        beforeBlock (offset);

        for (int c = 0; c < inputChannels; ++c)
            std::memcpy (work.channels[c], input[static_cast<size_t> (c)].data() + offset,
                         sizeof (float) * static_cast<size_t> (count));

        channels = inputChannels;
        filter.processVoice (state, work, count, channels);

        for (int c = 0; c < inputChannels; ++c)
            std::memcpy (output[static_cast<size_t> (c)].data() + offset, work.channels[c],
                         sizeof (float) * static_cast<size_t> (count));
    }

    return output;
}

/** Two channels of a sine of the given peak, the sine taken in double precision and scaled as a
    float. */
inline std::vector<std::vector<float>> stereoTone (float peak, double frequency, int frames, double rate)
{
    std::vector<std::vector<float>> audio (2, std::vector<float> (static_cast<size_t> (frames)));

    for (int i = 0; i < frames; ++i)
        audio[0][static_cast<size_t> (i)] = audio[1][static_cast<size_t> (i)] =
            peak * static_cast<float> (std::sin (2.0 * 3.141592653589793 * frequency * i / rate));

    return audio;
}

/** The level of a gain in dB. */
inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The amplitude of the frequency `hz` in samples [from, from + count) (a single-bin DFT, exact
    when the span holds whole periods). */
inline double amplitudeAt (const std::vector<float>& samples, double hz, double sampleRate, size_t from,
                           size_t count)
{
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double> (i) / sampleRate;
        re += samples[from + i] * std::cos (phase);
        im += samples[from + i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (count);
}

/** Runs `work`; where the build counts allocations (not the sanitizer builds), expects it to make
    none, as rendering must not. */
template <typename Work> void expectNoAllocations (Work&& work)
{
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (work), 0);
#else
    work();
#endif
}
} // namespace module_rig
