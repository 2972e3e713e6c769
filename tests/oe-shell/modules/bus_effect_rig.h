#pragma once

#include "module_test_kit.h"

#include <engine/effect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace bus_rig
{
/** An effect on a test bus of its own, fed and read block by block. */
template <typename EffectType> struct BusRig
{
    explicit BusRig (int channels = 2, double rate = 48000.0) : context (rate), testBus (channels) {}

    /** Sets rows through their text ("Mode=LP24"); fails the test on an unknown row. */
    void set (const std::vector<std::string>& rows)
    {
        std::string error;
        EXPECT_TRUE (module_kit::setRows (effect, rows, error)) << error;
    }

    void setNumber (int32_t row, double value) { effect.setParameter (row, {&value, 0}); }

    void setInteger (int32_t row, int32_t value) { effect.setParameter (row, {&value, 0}); }

    void prepare() { effect.prepare (context.context); }

    /** One block: every channel gets source (channel, frame) and is flagged when the source says
        so; returns nothing, the bus holds the output. */
    void block (int frames, const std::function<float (int, int64_t)>& source, uint32_t flags)
    {
        auto& bus = testBus.bus;

        for (int c = 0; c < bus.channels; ++c)
            for (int i = 0; i < frames; ++i)
                bus.channelPointers[c][i] = source (c, position + i);

        bus.usedMask = flags;
        effect.process (bus, frames);
        position += frames;
    }

    /** Runs `frames` frames in full blocks and gathers every channel's output. */
    std::vector<std::vector<float>> run (int64_t frames, const std::function<float (int, int64_t)>& source,
                                         uint32_t flags)
    {
        auto& bus = testBus.bus;
        std::vector<std::vector<float>> out (static_cast<size_t> (bus.channels));

        for (int64_t done = 0; done < frames;)
        {
            const int n = static_cast<int> (std::min<int64_t> (64, frames - done));
            block (n, source, flags);

            for (int c = 0; c < bus.channels; ++c)
                out[static_cast<size_t> (c)].insert (out[static_cast<size_t> (c)].end(),
                                                     bus.channelPointers[c], bus.channelPointers[c] + n);

            done += n;
        }

        return out;
    }

    float sample (int channel, int index) const { return testBus.bus.channelPointers[channel][index]; }

    module_kit::TestContext context;
    module_kit::TestBus testBus;
    EffectType effect{nullptr};
    int64_t position = 0;
};

inline std::function<float (int, int64_t)> sine (double frequency, double rate, double amplitude = 0.5)
{
    return [=] (int, int64_t i)
    {
        return static_cast<float> (
            amplitude * std::sin (2.0 * 3.141592653589793 * frequency * static_cast<double> (i) / rate));
    };
}

inline float silence (int, int64_t)
{
    return 0.0f;
}

/** The level of a steady output relative to a steady sine of `amplitude`, in dB, from the RMS of
    the last `tail` frames of a channel (a whole number of the sine's periods). */
inline double levelDb (const std::vector<float>& output, size_t tail, double amplitude)
{
    double sum = 0.0;

    for (size_t i = output.size() - tail; i < output.size(); ++i)
        sum += static_cast<double> (output[i]) * output[i];

    const double level = std::sqrt (2.0 * sum / static_cast<double> (tail));
    return 20.0 * std::log10 (std::max (level, 1.0e-12) / amplitude);
}
} // namespace bus_rig
