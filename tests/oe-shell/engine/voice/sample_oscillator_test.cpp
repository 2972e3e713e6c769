/*
 * Checks the sample oscillator's resampler on whole buffers and its static maths helpers on tables
 * of edge values. The resampler tests feed constants, an irregular signal and sines, then compare
 * the output with what the ratio and the latency predict, leaving out the first frames where the
 * start-up would show. The maths tests need no object or shared state: each passes plain numbers,
 * including NaN and values beyond the range, and expects a limited result.
 */
#include <engine/voice/sample_oscillator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr double twoPi = 6.283185307179586;

// Runs one block through a new resampler, so no history carries over from an earlier call. The
// right channel is null on both sides, which makes this the mono path. The input must hold about
// frames × ratio frames; taken, when given, receives how many were consumed.
std::vector<float> resample (const std::vector<float>& input, double ratio, int frames, int* taken = nullptr)
{
    SampleOscResampler resampler;
    std::vector<float> out (static_cast<size_t> (frames));
    const int used = resampler.process (out.data(), nullptr, frames, input.data(), nullptr,
                                        static_cast<int> (input.size()), ratio);

    if (taken != nullptr)
        *taken = used;

    return out;
}
} // namespace

//==============================================================================
TEST (SampleOscResamplerTest, PassesDcAtUnityGainAndTakesInputAtTheRatio)
{
    for (double ratio : {0.25, 0.5, 1.0, 1.7, 3.0, 16.0})
    {
        SCOPED_TRACE (ratio);
        // 4096 frames cover the largest case: 200 outputs at ratio 16 take about 3200.
        const std::vector<float> ones (4096, 1.0f);
        int taken = 0;
        const auto out = resample (ones, ratio, 200, &taken);
        EXPECT_NEAR (taken, 200 * ratio, 1.0);

        // A delay of two input frames spans 2 / 0.25 = 8 output frames at the slowest ratio, so
        // the comparison starts there.
        for (int i = 8; i < 200; ++i)
            ASSERT_NEAR (out[static_cast<size_t> (i)], 1.0f, 1e-5f) << "frame " << i;
    }
}

TEST (SampleOscResamplerTest, AtRatioOneRepeatsTheInputTwoFramesLate)
{
    std::vector<float> input (64);

    // The i % 5 term drops by 0.4 every fifth frame, so an interpolator that smoothed at ratio 1
    // would fail the comparison below.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (std::sin (0.37 * static_cast<double> (i)) + 0.1 * static_cast<double> (i % 5));

    const auto out = resample (input, 1.0, 60);

    for (size_t i = 2; i < 60; ++i)
        ASSERT_FLOAT_EQ (out[i], input[i - 2]) << "frame " << i;
}

TEST (SampleOscResamplerTest, PlaysASineAtTheRatioWithoutSteps)
{
    // Read faster or slower, a sine of 128 input frames a period stays a sine of 128 / ratio
    // output frames, once the resampler's fixed latency is allowed for.
    std::vector<float> input (1024);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (std::sin (twoPi * static_cast<double> (i) / 128.0));

    for (double ratio : {1.7, 1.25, 2.5})
    {
        SCOPED_TRACE (ratio);
        // About 900 of the 1024 input frames get used, whatever the ratio.
        const auto out = resample (input, ratio, static_cast<int> (900 / ratio));
        double best = 1.0e9;

        // The delay is in input frames and isn't assumed: each candidate is scored by its worst
        // frame and the best score is kept. One delay has to fit all the compared frames, so a
        // jump anywhere in the output raises every score.
        for (double delay = 0.0; delay <= 4.0; delay += 0.005)
        {
            double worst = 0.0;

            for (size_t i = 16; i < out.size(); ++i)
                worst = std::max (worst, std::abs (out[i] - std::sin (twoPi * (static_cast<double> (i) * ratio - delay) / 128.0)));

            best = std::min (best, worst);
        }

        EXPECT_LT (best, 0.004);
    }
}

TEST (SampleOscResamplerTest, StereoChannelsKeepTheirOwnSignalAndMonoFeedsBoth)
{
    // 40 outputs at ratio 1.3 need about 52 input frames, within the 64 given.
    std::vector<float> left (64, 0.5f), right (64, -0.25f);
    std::vector<float> outLeft (40), outRight (40);
    SampleOscResampler stereo;
    stereo.process (outLeft.data(), outRight.data(), 40, left.data(), right.data(), 64, 1.3);
    EXPECT_NEAR (outLeft[30], 0.5f, 1e-5f);
    EXPECT_NEAR (outRight[30], -0.25f, 1e-5f);

    SampleOscResampler mono;
    // outRight still holds about -0.25 from the stereo run, so reading 0.5 proves that the mono
    // run wrote it.
    mono.process (outLeft.data(), outRight.data(), 40, left.data(), nullptr, 64, 1.3);
    EXPECT_NEAR (outRight[30], 0.5f, 1e-5f);
}

//==============================================================================
TEST (SampleOscMathTest, MappingLevelAndPositionEdges)
{
    struct MappingCase
    {
        int row, count, index;
    };

    // Rows count from 1 and indices from 0; a row outside 1..count, or an empty list, gives -1.
    for (const auto& c : {MappingCase{1, 3, 0}, MappingCase{3, 3, 2}, MappingCase{0, 3, -1},
                          MappingCase{-7, 3, -1}, MappingCase{4, 3, -1}, MappingCase{1, 0, -1}})
        EXPECT_EQ (SampleOsc::mappingIndex (c.row, c.count), c.index) << c.row << " of " << c.count;

    struct LevelCase
    {
        float mix, level;
    };

    // "Mix" 1 with a zone gain of 2 is limited before squaring; 0.5 with gain 1 gives 0.25.
    for (const auto& c : {LevelCase{2.0f, 1.0f}, LevelCase{0.5f, 0.25f}, LevelCase{0.0f, 0.0f},
                          LevelCase{-1.0f, 0.0f}, LevelCase{std::nanf (""), 0.0f}})
        EXPECT_FLOAT_EQ (SampleOsc::levelTarget (c.mix), c.level) << c.mix;

    struct PositionCase
    {
        double position;
        int64_t frame;
    };

    // Positions run linearly between the two frames: 100 + 0.5 × 900 = 550. Beyond 0..1 they stop
    // at the nearer end, and NaN falls back to the first frame.
    for (const auto& c : {PositionCase{0.0, 100}, PositionCase{0.5, 550}, PositionCase{1.0, 1000},
                          PositionCase{7.0, 1000}, PositionCase{-2.0, 100}, PositionCase{std::nan (""), 100}})
        EXPECT_EQ (SampleOsc::framePosition (c.position, 100, 1000), c.frame) << c.position;
}

TEST (SampleOscMathTest, GrainCrossfadeLengthAndTravel)
{
    struct FadeCase
    {
        double h, equalPower;
        float incoming, outgoing;
    };

    // A plain smoothstep without "Equal Power Fade"; 100 % lifts the middle to 0.707 each.
    for (const auto& c : {FadeCase{0.0, 0.0, 0.0f, 1.0f}, FadeCase{0.5, 0.0, 0.5f, 0.5f},
                          FadeCase{0.25, 0.0, 0.15625f, 0.84375f}, FadeCase{1.0, 0.0, 1.0f, 0.0f},
                          FadeCase{0.5, 100.0, 0.707f, 0.707f}, FadeCase{1.0, 100.0, 1.0f, 0.0f}})
    {
        // No expected weight is negative, so an output left unwritten fails.
        float incoming = -1.0f, outgoing = -1.0f;
        SampleOsc::grainWeights (c.h, c.equalPower, incoming, outgoing);
        EXPECT_NEAR (incoming, c.incoming, 1e-3f) << c.h << " at " << c.equalPower;
        EXPECT_NEAR (outgoing, c.outgoing, 1e-3f) << c.h << " at " << c.equalPower;
    }

    // 0.1 ms at 48 kHz is 4.8 frames. The checks below fit scale × 10^(4 × size): size 0.75 gives
    // 4.8 × 1000 = 4800 frames, and size 1 gives 48000.
    const double scale = 48000.0 * 0.0001;
    EXPECT_NEAR (SampleOsc::grainLength (0.0, scale, scale), scale, 1e-9) << "0.1 ms";
    EXPECT_NEAR (SampleOsc::grainLength (0.75, scale, scale), 48000.0 * 0.1, 0.5) << "100 ms";
    EXPECT_NEAR (SampleOsc::grainLength (1.0, scale, scale), 48000.0, 1.0) << "1 s";
    EXPECT_NEAR (SampleOsc::grainLength (9.0, scale, scale), SampleOsc::grainLength (1.5, scale, scale), 1e-6)
        << "sizes are limited to 1.5";
    EXPECT_DOUBLE_EQ (SampleOsc::grainLength (-3.0, scale, scale), scale);
    EXPECT_DOUBLE_EQ (SampleOsc::grainLength (std::nan (""), scale, scale), scale);

    // "Sample Speed" 0.5 stands still, 0.25 walks backwards at the unity rate, 0.75 forwards.
    EXPECT_DOUBLE_EQ (SampleOsc::grainStep (0.5, 0.9, 1.0), 0.0);
    EXPECT_DOUBLE_EQ (SampleOsc::grainStep (0.25, 0.9, 1.0), -0.9);
    // The last argument multiplies the step: 0.9 × 2 = 1.8.
    EXPECT_DOUBLE_EQ (SampleOsc::grainStep (0.75, 0.9, 2.0), 1.8);
}

TEST (SampleOscMathTest, DeGlitchKeepsGrainStartsWholePeriodsApart)
{
    // Two periods of A4 at 48 kHz.
    EXPECT_NEAR (SampleOsc::deGlitchPeriod (48000.0, 69.0, 0.0), 2.0 * 48000.0 / 440.0, 0.01);
    // 81 − 12 = 69, so the period is again about 218.18 frames.
    EXPECT_NEAR (SampleOsc::deGlitchPeriod (48000.0, 81.0, 12.0), 2.0 * 48000.0 / 440.0, 0.01)
        << "the zone's tune lowers the note";

    struct AlignCase
    {
        double target, position, period, aligned;
    };

    // The distance from position is rounded to whole periods: 1070 is 0.7 periods ahead and moves
    // to 1100, while 1030 is 0.3 ahead and falls back to 1000. It works backwards too, 930 giving
    // 900. A period of 0 leaves the target unchanged.
    for (const auto& c : {AlignCase{1030.0, 1000.0, 100.0, 1000.0}, AlignCase{1070.0, 1000.0, 100.0, 1100.0},
                          AlignCase{930.0, 1000.0, 100.0, 900.0}, AlignCase{1300.0, 1000.0, 100.0, 1300.0},
                          AlignCase{1234.5, 1000.0, 0.0, 1234.5}})
        EXPECT_DOUBLE_EQ (SampleOsc::alignToPeriod (c.target, c.position, c.period), c.aligned)
            << c.target << " from " << c.position;
}
