#pragma once

// A voice that drives one per-voice module as the engine's voices do: started, rendered in
// engine blocks at a given pitch while the engine's sample clock moves on, then ended; and the
// measurements the oscillator tests make on what it rendered.

#include "module_test_kit.h"

#include <engine/dsp/fft_holder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace oscillator_test
{
class TestVoice
{
public:
    TestVoice (OndrelEngine::Filter& module, OndrelEngine::EngineContext& engineContext,
               float pitchOctaves = 0.0f)
        : filter (module), context (engineContext), arena (4096)
    {
        voice->arena = arena.data();
        voice->arenaCapacity = static_cast<int32_t> (arena.size());
        voice->controls.pitch = pitchOctaves;
    }

    void start() { filter.startVoice (state, *voice, context.samplePeriod); }

    /** Renders `input` (channel-major) in engine blocks; `channels` goes in as the voice's channel
        count, which every block starts from, as a voice's do, and comes out as the module left it
        in the last block. The output has at least two channels. */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int& channels)
    {
        const int voiceChannels = channels;

        const int frames = static_cast<int> (input.front().size());
        std::vector<std::vector<float>> output (std::max<size_t> (input.size(), 2),
                                                std::vector<float> (static_cast<size_t> (frames), 0.0f));

        for (int offset = 0; offset < frames; offset += OndrelEngine::EngineContext::engineBlockSize)
        {
            const int block = std::min (OndrelEngine::EngineContext::engineBlockSize, frames - offset);

            for (auto& channel : work->channels)
                std::fill (std::begin (channel), std::end (channel), 0.0f);

            for (size_t c = 0; c < input.size(); ++c)
                std::copy_n (input[c].data() + offset, block, work->channels[c]);

            channels = voiceChannels;
            filter.processVoice (state, *work, block, channels);
            context.sampleClock.fetch_add (static_cast<uint32_t> (block));

            for (size_t c = 0; c < output.size(); ++c)
                std::copy_n (work->channels[c], block, output[c].data() + offset);
        }

        return output;
    }

    /** Renders silence of one channel. */
    std::vector<float> renderSilence (int frames)
    {
        int channels = 1;
        return render ({std::vector<float> (static_cast<size_t> (frames), 0.0f)}, channels)[0];
    }

    /** One block in place on whatever the work buffers hold; allocates nothing. */
    void processBlock (int frames, int& channels) { filter.processVoice (state, *work, frames, channels); }

    void end() { filter.endVoice (state); }

    void* state = nullptr;

private:
    OndrelEngine::Filter& filter;
    OndrelEngine::EngineContext& context;
    std::vector<uint8_t> arena;
    std::unique_ptr<OndrelEngine::Voice> voice = std::make_unique<OndrelEngine::Voice>();
    std::unique_ptr<OndrelEngine::VoiceWorkBuffers> work = std::make_unique<OndrelEngine::VoiceWorkBuffers>();
};

/** The pitch in octaves (relative to middle C, 261.6256 Hz) of a frequency. */
inline float pitchOf (double hertz)
{
    return static_cast<float> (std::log2 (hertz / 261.6255653));
}

/** The frequency of a periodic signal from its rising zero crossings (interpolated) after `skip`
    samples; 0 with fewer than two crossings. */
inline double measureFrequency (const std::vector<float>& samples, double sampleRate, size_t skip = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = std::max<size_t> (skip, 1); i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double at = static_cast<double> (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            first = crossings == 0 ? at : first;
            last = at;
            ++crossings;
        }
    }

    return crossings >= 2 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

/** The power spectrum (one value per bin, 0 to size/2) of the samples under a Hann window,
    zero-padded to `size` (a power of two). */
inline std::vector<double> powerSpectrum (const std::vector<float>& samples, int size)
{
    std::vector<float> data (static_cast<size_t> (size), 0.0f);
    const size_t count = std::min (samples.size(), data.size());

    for (size_t i = 0; i < count; ++i)
        data[i] = samples[i] * static_cast<float> (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (count - 1)));

    OndrelEngine::FftHolder fft (size);
    fft.forward (data.data());
    std::vector<double> power (static_cast<size_t> (size / 2 + 1));
    power[0] = static_cast<double> (data[0]) * data[0];
    power[static_cast<size_t> (size / 2)] = static_cast<double> (data[1]) * data[1];

    for (int k = 1; k < size / 2; ++k)
        power[static_cast<size_t> (k)] =
            static_cast<double> (data[static_cast<size_t> (2 * k)]) * data[static_cast<size_t> (2 * k)] +
            static_cast<double> (data[static_cast<size_t> (2 * k + 1)]) *
                data[static_cast<size_t> (2 * k + 1)];

    return power;
}

/** The energy of a spectrum away from the harmonics of `fundamental` (and from DC): every bin
    farther than `band` Hz from each multiple of it. */
inline double nonHarmonicEnergy (const std::vector<double>& power, int size, double sampleRate,
                                 double fundamental, double band)
{
    double energy = 0.0;

    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hertz = static_cast<double> (k) * sampleRate / size;
        const double nearest = std::round (hertz / fundamental) * fundamental;

        if (std::abs (hertz - nearest) > band)
            energy += power[k];
    }

    return energy;
}
} // namespace oscillator_test
