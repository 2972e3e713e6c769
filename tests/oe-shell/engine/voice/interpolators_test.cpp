#include <engine/voice/interpolators.h>
#include <engine/voice/sinc_kernel.h>

#include "../dsp/dsp_test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
using State = SampleReaderState;

const double pi = 3.14159265358979323846;

/** Stands in for a voice: feeds the reader's buffer from an interleaved array the way a voice
    refills it from a chunk (32 frames, or all that is left when that is at most 64), with the
    quality's read gain. */
struct FrameSource
{
    std::vector<float> frames;
    int channels = 1;
    float gain = 1.0f;
    /** Frames handed to the reader so far. */
    size_t next = 0;
    State reader;

    FrameSource (std::vector<float> interleaved, int channelCount, int quality, float readGain = 1.0f)
        : frames (std::move (interleaved)), channels (channelCount), gain (readGain)
    {
        reader.channels = channels;
        reader.outChannels = std::min (channels, State::maxChannels);
        reader.quality = quality;
        refill (this);
        Interpolators::prime (reader, true);
    }

    size_t totalFrames() const { return frames.size() / static_cast<size_t> (channels); }

    static bool refill (void* owner) noexcept
    {
        auto& source = *static_cast<FrameSource*> (owner);
        const int left = static_cast<int> (source.totalFrames() - source.next);

        if (left < 1)
            return false;

        int count = left <= 64 ? left : 32;
        count = std::min (count, Interpolators::maxRefillFrames (source.channels));
        float* destination = Interpolators::startRefill (source.reader, count);

        for (int i = 0; i < count * source.channels; ++i)
            destination[i] =
                source.frames[source.next * static_cast<size_t> (source.channels) + static_cast<size_t> (i)] *
                source.gain;

        source.next += static_cast<size_t> (count);
        return true;
    }

    /** Renders up to total frames in calls of callFrames, channel by channel; stops at the end of
        the data. */
    std::vector<std::vector<float>> render (int total, float ratio, int callFrames = 64)
    {
        const int outChannels = reader.outChannels;
        std::vector<std::vector<float>> out (static_cast<size_t> (outChannels));
        std::vector<std::vector<float>> call (static_cast<size_t> (outChannels),
                                              std::vector<float> (static_cast<size_t> (2 * callFrames)));
        std::vector<float*> pointers;

        for (auto& channel : call)
            pointers.push_back (channel.data());

        const Interpolators::InputFeed feed{&FrameSource::refill, this};

        for (int done = 0; done < total;)
        {
            const int wanted = std::min (callFrames, total - done);
            const int produced = Interpolators::render (reader, feed, pointers.data(), wanted, ratio);

            for (int c = 0; c < outChannels; ++c)
                out[static_cast<size_t> (c)].insert (out[static_cast<size_t> (c)].end(),
                                                     call[static_cast<size_t> (c)].begin(),
                                                     call[static_cast<size_t> (c)].begin() + produced);

            done += produced;

            if (produced < wanted)
                break;
        }

        return out;
    }
};

std::vector<float> sine (size_t frames, double cyclesPerFrame, double amplitude = 0.8)
{
    std::vector<float> values (frames);

    for (size_t i = 0; i < frames; ++i)
        values[i] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * cyclesPerFrame * static_cast<double> (i)));

    return values;
}

double rms (const std::vector<float>& values, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (values[i]) * values[i];

    return std::sqrt (sum / static_cast<double> (to - from));
}

const char* nameOf (int quality)
{
    static const char* const names[] = {"Eco", "Mid", "High", "Lagrange", "Hermite", "Sinc 8", "Vintage"};
    return names[quality];
}
} // namespace

TEST (Interpolators, AtUnitRatioAndPhaseZeroTheSamplesComeThroughUnchanged)
{
    // A stereo run long enough for several refills, rendered in uneven calls.
    const auto noise = dsp_test::noise (2 * 300, 7);

    const struct
    {
        int quality;
        int latency;     // output frames before the first sample frame sounds
        float tolerance; // 0: bit for bit
    } cases[] = {
        {State::eco, 0, 0.0f},
        {State::lagrange, 1, 0.0f},
        {State::hermite, 1, 0.0f},
        {State::sinc8, 1, 0.0f},
        // The area integrator rebuilds each value from differences, so it rounds.
        {State::vintage, 1, 1.0e-6f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.quality));
        FrameSource source (noise, 2, c.quality);
        const auto out = source.render (400, 1.0f, 37);

        // The history interpolators hold back the last frames they need as look-ahead.
        ASSERT_GE (out[0].size(), 300u - 4u);

        for (size_t n = 0; n < out[0].size(); ++n)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const float expected =
                    n < static_cast<size_t> (c.latency) ? 0.0f : noise[(n - c.latency) * 2 + channel];

                if (c.tolerance == 0.0f)
                    ASSERT_EQ (out[channel][n], expected) << "frame " << n << " channel " << channel;
                else
                    ASSERT_NEAR (out[channel][n], expected, c.tolerance)
                        << "frame " << n << " channel " << channel;
            }
        }
    }
}

TEST (Interpolators, EcoAtUnitRatioSettlesAPhaseOfOneHalfAt018)
{
    FrameSource source (sine (40000, 0.001), 1, State::eco);
    source.reader.phase = 0.5f;

    float previous = source.reader.phase;
    const auto out = source.render (64, 1.0f);
    ASSERT_EQ (out[0].size(), 64u);
    EXPECT_LT (source.reader.phase, previous);
    EXPECT_GT (source.reader.phase, 0.18f);

    // The step is 1 + 0.001 × (0.18 − phase): the distance to 0.18 shrinks by 0.1 % a frame.
    const double expectedDistance = 0.32 * std::pow (0.999, 64.0);
    EXPECT_NEAR (source.reader.phase - 0.18, expectedDistance, 2.0e-4);

    previous = source.reader.phase;
    source.render (20000, 1.0f);
    EXPECT_LT (source.reader.phase, previous);
    EXPECT_NEAR (source.reader.phase, 0.18f, 1.0e-3f);
}

TEST (Interpolators, FractionalPositionsFollowASlowSine)
{
    // Upsampling a slow sine by 1 / 0.37: each output must lie on the sine at its source position,
    // (n + 1) × ratio − 1 − latency (the history interpolators sound one frame later). "Vintage"
    // holds its last value while upsampling, by design, so it has no place here.
    const double frequency = 0.01;
    const float ratio = 0.37f;
    const auto input = sine (3000, frequency);

    const struct
    {
        int quality;
        int latency;
        double tolerance;
    } cases[] = {
        {State::eco, 0, 1.0e-3},
        {State::lagrange, 1, 5.0e-6},
        {State::hermite, 1, 2.0e-5},
        {State::sinc8, 1, 5.0e-4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.quality));
        FrameSource source (input, 1, c.quality);
        const auto out = source.render (7000, ratio);
        ASSERT_GT (out[0].size(), 6000u);

        double worst = 0.0;

        for (size_t n = 20; n < out[0].size(); ++n)
        {
            const double position =
                static_cast<double> (n + 1) * static_cast<double> (ratio) - 1.0 - c.latency;
            const double expected = 0.8 * std::sin (2.0 * pi * frequency * position);
            worst = std::max (worst, std::abs (out[0][n] - expected));
        }

        EXPECT_LT (worst, c.tolerance);
    }
}

TEST (Interpolators, EcoStepsOverWholeRefillsAtHighRatios)
{
    // A voice far above its root moves on several frames per output frame, at the highest ratios
    // past whole refills. On a ramp (the right channel falling at half the rate) every output must
    // still be the ramp at its source position, (n + 1) × ratio − 1, until the data runs out.
    const size_t frames = 6000;

    for (const int channels : {1, 2})
        for (const float ratio : {1.7f, 9.3f, 40.5f, 70.25f})
        {
            SCOPED_TRACE ("channels " + std::to_string (channels) + ", ratio " + std::to_string (ratio));
            std::vector<float> ramp;

            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    ramp.push_back (c == 0 ? static_cast<float> (i) : -0.5f * static_cast<float> (i));

            FrameSource source (ramp, channels, State::eco);
            const auto out = source.render (10000, ratio);
            const double expectedCount = static_cast<double> (frames) / ratio;
            EXPECT_GT (static_cast<double> (out[0].size()), expectedCount - 3.0);
            EXPECT_LT (static_cast<double> (out[0].size()), expectedCount + 2.0) << "the data ran out";

            for (int c = 0; c < channels; ++c)
                for (size_t n = 0; n < out[0].size(); ++n)
                {
                    const double position = static_cast<double> (n + 1) * static_cast<double> (ratio) - 1.0;
                    const double expected = c == 0 ? position : -0.5 * position;
                    ASSERT_NEAR (out[static_cast<size_t> (c)][n], expected, 0.02)
                        << "output " << n << ", channel " << c;
                }
        }
}

TEST (Interpolators, DownsamplingQualitiesPassALowSineAndDampAToneAboveTheNewNyquist)
{
    // Ratio 2: the output's Nyquist frequency is a quarter of the source rate. A tone at 0.4 of
    // the source rate would alias to 0.2 of the output rate; a tone at 0.01 must pass.
    const float ratio = 2.0f;
    const int outputFrames = 4000;

    const struct
    {
        int quality;
        float readGain;
        double highGainAtMost;
    } cases[] = {
        {State::mid, 0.5f, 0.35},
        {State::high, 0.25f, 0.02},
        {State::sinc8, 1.0f, 0.02},
        // Integrating over each output's span damps less than a low-pass, but still damps.
        {State::vintage, 1.0f, 0.12},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.quality));

        for (const double frequency : {0.01, 0.4})
        {
            SCOPED_TRACE (frequency);
            const auto input = sine (static_cast<size_t> (outputFrames * ratio + 200), frequency);
            FrameSource source (input, 1, c.quality, c.readGain);
            const auto out = source.render (outputFrames, ratio);
            ASSERT_EQ (out[0].size(), static_cast<size_t> (outputFrames));

            // The pitch is kept: the source is consumed at the ratio.
            EXPECT_NEAR (static_cast<double> (source.next), outputFrames * ratio, 70.0);

            const double gain = rms (out[0], 200, out[0].size()) / (0.8 / std::sqrt (2.0));

            if (frequency < 0.1)
                EXPECT_NEAR (gain, 1.0, 0.01);
            else
                EXPECT_LT (gain, c.highGainAtMost);
        }
    }
}

TEST (Interpolators, Sinc8SwitchesBetweenItsTwoPathsWithoutAStep)
{
    // Pitch modulation moves the ratio across 1.001 between calls: the downsampling path starts
    // from the history the other path kept, and the other path takes over again at once.
    const double frequency = 0.01;
    FrameSource source (sine (6000, frequency), 1, State::sinc8);
    std::vector<float> out;

    for (const float ratio : {0.9995f, 1.0015f, 0.9995f, 1.2f, 0.98f})
    {
        const auto part = source.render (640, ratio);
        ASSERT_EQ (part[0].size(), 640u);
        out.insert (out.end(), part[0].begin(), part[0].end());
    }

    // A sine of amplitude 0.8 moves at most 2 pi f 0.8 per source frame, 1.2 source frames per
    // output frame here.
    const double largestStep = 2.0 * pi * frequency * 0.8 * 1.2 * 1.05;

    for (size_t n = 20; n < out.size(); ++n)
        ASSERT_LT (std::abs (out[n] - out[n - 1]), largestStep) << n;
}

TEST (Interpolators, RefillsHoldTheHistoryFrameAndAsManyFramesAsFit)
{
    const struct
    {
        int channels;
        int maxFrames;
    } cases[] = {{1, 127}, {2, 63}, {8, 15}, {64, 1}, {65, 0}};

    for (const auto& c : cases)
        EXPECT_EQ (Interpolators::maxRefillFrames (c.channels), c.maxFrames) << c.channels;

    State reader;
    reader.channels = 2;
    float* first = Interpolators::startRefill (reader, 3);
    EXPECT_EQ (first, reader.input + 2);
    EXPECT_EQ (reader.fill, 6);
    EXPECT_EQ (reader.input[0], 0.0f); // nothing was buffered: a silent history frame

    for (int i = 0; i < 6; ++i)
        first[i] = static_cast<float> (i + 1);

    reader.readIndex = 6;
    Interpolators::startRefill (reader, 2);
    EXPECT_EQ (reader.readIndex, 0);
    EXPECT_EQ (reader.fill, 4);
    EXPECT_EQ (reader.input[0], 5.0f); // the last frame is the new history frame
    EXPECT_EQ (reader.input[1], 6.0f);
}

TEST (SincKernel, TableIsAWindowedSincThroughTheReferenceRows)
{
    const auto& table = SincKernel::getTable();

    // Row 0: the point itself, nothing from its neighbours (this is what makes phase 0 a copy).
    EXPECT_EQ (table[0][0], 1.0f);
    EXPECT_EQ (table[0][1], 0.0f);
    EXPECT_EQ (table[0][2], 0.0f);
    EXPECT_EQ (table[0][3], 0.0f);

    const float row1[] = {0.99988341f, -0.0058968686f, 0.0012432176f, -0.00015020381f};
    const float row64[] = {0.59564519f, -0.11442523f, 0.02010013f, -0.0012823327f};

    for (int tap = 0; tap < 4; ++tap)
    {
        EXPECT_NEAR (table[1][tap], row1[tap], 2.0e-7f) << tap;
        EXPECT_NEAR (table[64][tap], row64[tap], 2.0e-7f) << tap;
    }

    // Every row against a Blackman window of half-width 4 over sin (pi x) / (pi x).
    double worst = 0.0;

    for (int k = 0; k < SincKernel::rows; ++k)
    {
        for (int tap = 0; tap < 4; ++tap)
        {
            const double x = tap + k / 128.0;
            double expected = 0.0;

            if (x < 4.0)
            {
                const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
                expected = sinc * (0.42 + 0.5 * std::cos (pi * x / 4.0) + 0.08 * std::cos (pi * x / 2.0));
            }

            worst = std::max (worst, std::abs (table[k][tap] - expected));
        }
    }

    EXPECT_LT (worst, 0.004);
}
