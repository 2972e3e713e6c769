#pragma once

#include <engine/audio_bus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace OndrelEngine
{

/** Peak levels that fall by a fixed factor per block, for buses and effects that show a meter.
    One level takes every channel; more levels take one channel each. */
struct PeakMeter
{
    static constexpr int maxLevels = AudioBus::maxChannels;

    double levels[maxLevels]{};
    int numLevels = 2;

    /** The per-block decay factor for a rate per sample: 1 - 0.2 × rate × frames. */
    static double decayFactor (int frames, float rate) noexcept
    {
        return 1.0 - 0.2 * static_cast<double> (rate) * frames;
    }

    /** Decays every level, then raises it to the bus's sampled peak (samples 0, 1, 2, 4 … below
        frames) × gain. Returns the sum of the levels. */
    double update (const AudioBus& bus, int frames, float rate, float gain) noexcept
    {
        decay (frames, rate);
        const int count = std::clamp (numLevels, 1, maxLevels);

        for (int channel = 0; channel < std::min (bus.channels, static_cast<int> (AudioBus::maxChannels)); ++channel)
        {
            if ((bus.usedMask & (1u << channel)) == 0 || bus.channelPointers[channel] == nullptr)
                continue;

            const float* samples = bus.channelPointers[channel];
            float largest = frames > 0 ? std::abs (samples[0]) : 0.0f;

            for (int i = 1; i < frames; i *= 2)
                largest = std::max (largest, std::abs (samples[i]));

            auto& level = levels[count == 1 ? 0 : channel];

            if (count == 1 || channel < count)
                level = std::max (level, static_cast<double> (largest * gain));
        }

        return sum();
    }

    /** Decays every level without input; returns the sum of the levels. */
    double decay (int frames, float rate) noexcept
    {
        const double factor = decayFactor (frames, rate);

        for (int i = 0; i < std::clamp (numLevels, 1, maxLevels); ++i)
            levels[i] = levels[i] * factor + 1e-10;

        return sum();
    }

    void clear() noexcept { std::fill (std::begin (levels), std::end (levels), 0.0); }

    /** Takes as many levels as the attached meter shows (one takes every channel); a meter
        without values leaves the count as it is. */
    void fitTo (int meterValues) noexcept
    {
        if (meterValues > 0)
            numLevels = std::min (meterValues, static_cast<int> (maxLevels));
    }

    double sum() const noexcept
    {
        double total = 0.0;

        for (int i = 0; i < std::clamp (numLevels, 1, maxLevels); ++i)
            total += levels[i];

        return total;
    }
};

} // namespace OndrelEngine
