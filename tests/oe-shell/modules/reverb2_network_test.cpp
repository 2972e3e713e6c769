#include <modules/reverb2_network.h>

#include <engine/random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** The lines whose gains close a feedback loop in each network type (types 6 and 7 run lines 0..7
    as allpasses, type 2 closes its three loops on lines 2, 5 and 8). */
std::vector<int> feedbackLines (int type)
{
    if (type == 2)
        return {2, 5, 8};

    std::vector<int> lines;

    for (int k = (type == 6 || type == 7) ? 8 : 0; k < 16; ++k)
        lines.push_back (k);

    return lines;
}

void setUp (Reverb2Network& network, int type, float coefficient, int32_t length)
{
    network.type = type;
    network.coefficient = coefficient;

    for (auto& l : network.lengths)
        l = length;
}

/** The Time value whose decay base (2 − x) × x is b. */
double timeForBase (double b)
{
    return 1.0 - std::sqrt (1.0 - b);
}
} // namespace

// At the longest Time every loop passes its signal at exactly ±1 whatever its length, so only
// the filters shorten the tail; the polarity flag makes every feedback gain negative.
TEST (Reverb2Network, LongestTimeGivesUnitGainsOnEveryFeedbackLine)
{
    for (int type = 0; type < 8; ++type)
    {
        for (const bool negative : {false, true})
        {
            SCOPED_TRACE (::testing::Message() << "type " << type << (negative ? " negative" : ""));
            Reverb2Network network;
            setUp (network, type, 0.6f, 3187);
            network.setLineGains (1.0, 0.5, negative, false);
            const float sigma = negative ? -1.0f : 1.0f;

            for (const int k : feedbackLines (type))
            {
                EXPECT_EQ (network.lines[k].highGain, sigma) << "line " << k;
                EXPECT_EQ (network.lines[k].lowGain, sigma) << "line " << k;
            }

            if (type == 6 || type == 7)
            {
                for (int k = 0; k < 8; ++k)
                    EXPECT_FLOAT_EQ (network.lines[k].highGain, 0.42f) << "allpass " << k;
            }
        }
    }
}

// Bypass, and Time 0 without a raised low band, silence every loop (Bypass whatever Low Mult);
// at Time 0 a raised Low Mult keeps only the low band, blended toward -1. The allpass
// coefficients of types 6 and 7 stay.
TEST (Reverb2Network, BypassAndZeroTimeOpenEveryLoop)
{
    struct Case
    {
        double time, lowMult;
        bool bypassed;
        float low;
    } cases[] = {{0.0, 0.3, false, 0.0f},
                 {0.0, 0.5, false, 0.0f},
                 {0.0, 0.9, false, -0.6f},
                 {0.8, 0.9, true, 0.0f},
                 {1.0, 1.0, true, 0.0f}};

    for (const auto& c : cases)
    {
        for (int type = 0; type < 8; ++type)
        {
            SCOPED_TRACE (::testing::Message()
                          << "type " << type << " time " << c.time << " low mult " << c.lowMult);
            Reverb2Network network;
            setUp (network, type, 0.5f, 2000);
            network.setLineGains (c.time, c.lowMult, true, c.bypassed);

            for (const int k : feedbackLines (type))
            {
                EXPECT_EQ (network.lines[k].highGain, 0.0f) << "line " << k;
                EXPECT_NEAR (network.lines[k].lowGain, c.low, 1.0e-6f) << "line " << k;
            }

            if (type == 6 || type == 7)
            {
                EXPECT_FLOAT_EQ (network.lines[0].highGain, 0.35f);
            }
        }
    }
}

// The per-pass gain is b^(L / 4200) of the table length L (type 2: of the loop's three lengths
// together), and Low Mult either scales the low band or blends it toward ±1.
TEST (Reverb2Network, LoopGainsFollowTableLengthsAndLowMult)
{
    const double time = timeForBase (0.25);

    struct Case
    {
        int type;
        int32_t lengths[3];
        double lowMult;
        bool negative;
        float high, low;
    } cases[] = {
        {0, {4200, 4200, 4200}, 0.5, false, 0.25f, 0.25f},
        {1, {2100, 2100, 2100}, 0.5, false, 0.5f, 0.5f},
        {0, {2100, 2100, 2100}, 0.5, true, -0.5f, -0.5f},
        {0, {4200, 4200, 4200}, 0.0, false, 0.25f, 0.0f},
        {0, {4200, 4200, 4200}, 0.25, false, 0.25f, 0.75f * 0.25f},
        {0, {4200, 4200, 4200}, 1.0, false, 0.25f, 0.75f + 0.25f * 0.25f},
        {1, {4200, 4200, 4200}, 1.0, true, -0.25f, -0.75f - 0.25f * 0.25f},
        {2, {1000, 1100, 2100}, 0.5, false, 0.25f, 0.25f},
        {2, {700, 700, 700}, 0.5, false, 0.5f, 0.5f},
        // The networks without per-line loops take the base itself.
        {4, {100, 100, 100}, 0.5, false, 0.25f, 0.25f},
        {7, {6400, 6400, 6400}, 0.5, true, -0.25f, -0.25f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "type " << c.type << " first length " << c.lengths[0] << " low mult " << c.lowMult);
        Reverb2Network network;
        setUp (network, c.type, 0.5f, 0);

        for (int k = 0; k < 16; ++k)
            network.lengths[k] = c.lengths[k % 3];

        network.setLineGains (time, c.lowMult, c.negative, false);
        const int line = feedbackLines (c.type).front();
        EXPECT_NEAR (network.lines[line].highGain, c.high, 1.0e-5f);
        EXPECT_NEAR (network.lines[line].lowGain, c.low, 1.0e-5f);
    }
}

// The line operations read `delay` behind the write position across the ring's wrap.
TEST (Reverb2Network, LineOperationsReadTheirDistanceAcrossTheWrap)
{
    ReverbLine line;
    line.setSize (10);
    line.delay = 7;
    std::vector<float> out;

    for (int i = 0; i < 30; ++i)
        out.push_back (line.delayed (static_cast<float> (i + 1)));

    for (int i = 7; i < 30; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)], static_cast<float> (i - 6)) << i;

    // An allpass of coefficient g answers an impulse with -g, then (1 - g²) after the delay.
    ReverbLine allpass;
    allpass.setSize (10);
    allpass.delay = 3;
    allpass.highGain = 0.5f;
    std::vector<float> response;

    for (int i = 0; i < 8; ++i)
        response.push_back (allpass.allpass (i == 0 ? 1.0f : 0.0f));

    EXPECT_FLOAT_EQ (response[0], -0.5f);
    EXPECT_FLOAT_EQ (response[3], 0.75f);
    EXPECT_FLOAT_EQ (response[6], 0.375f);
    EXPECT_EQ (response[1], 0.0f);
}

// A modulated tap reaches its target delay at the block's end, unless the glide would be faster
// than its rate limits allow (the delay grows by at most half a sample and shrinks by at most
// one sample per sample).
TEST (Reverb2Network, ModulatedTapReachesItsTargetWithinTheRateLimits)
{
    struct Case
    {
        float change;   ///< target minus the current delay
        float expected; ///< the change of the delay after 64 reads
    } cases[] = {{0.0f, 0.0f},   {10.0f, 10.0f},   {-12.5f, -12.5f}, {31.0f, 31.0f},
                 {60.0f, 32.0f}, {-60.0f, -60.0f}, {-70.0f, -64.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        FloatBuffer buffer;
        buffer.setSize (200, 3);
        ModulatedTap tap;
        tap.bind (buffer);

        // A hundred samples of delay first.
        for (int i = 0; i < 100; ++i)
            buffer.push (0.0f);

        auto delay = [&]
        {
            int d = tap.index - buffer.position;
            return static_cast<float> (d < 0 ? d + buffer.getSize() : d) + tap.fraction;
        };

        const float before = delay();
        tap.setTarget (before + c.change, 1.0f / 64.0f);

        for (int i = 0; i < 64; ++i)
        {
            buffer.push (0.0f);
            tap.read();
        }

        EXPECT_NEAR (delay() - before, c.expected, 1.0e-3f);
    }
}

// The random glide wanders inside 0..range, moving 20 % to 80 % of the range at each new point.
TEST (Reverb2Network, RandomGlideStaysInsideItsRange)
{
    for (const float range : {0.5f, 7.0f, 69.0f})
    {
        SCOPED_TRACE (range);
        resetEngineRandom();
        RandomGlide glide;
        glide.range = range;
        glide.increment = 0.013f;
        float low = range, high = 0.0f;

        for (int i = 0; i < 20000; ++i)
        {
            const float v = glide.next (64);
            low = std::min (low, v);
            high = std::max (high, v);
            ASSERT_GE (v, -1.0e-4f * range);
            ASSERT_LE (v, range * 1.0001f);
        }

        EXPECT_LT (low, 0.2f * range);
        EXPECT_GT (high, 0.8f * range);
    }

    RandomGlide still;
    EXPECT_EQ (still.next (64), 0.0f) << "without a range it stays put";
}

// With every line ten samples long, all coefficients 0 and the filters open, an impulse into the
// diffused input reaches each tap once, at a time that shows the network's path and its order of
// reads and writes: a line written before it is read within a sample is heard one sample earlier.
TEST (Reverb2Network, AnImpulseReachesEachTapAlongItsPath)
{
    struct Case
    {
        int type, tap;
        int arrival;
        float level;
    } cases[] = {
        {0, 5, 10, 0.25f},                     // read, then written with the input
        {1, 0, 10, 0.25f},                     // the comb's own read
        {2, 0, 0, 0.3f},                       // the loop's input
        {2, 2, 20, 0.3f},                      // two delays on
        {3, 3, 39, 0.25f},                     // three sections, then a line written before its read
        {3, 7, 78, 0.25f},                     // and again through the second half
        {3, 15, 79, 0.25f},                    // the line read at the sample's start
        {4, 8, 10, 0.5f},                      // the Hadamard lines
        {5, 7, 0, 1.0f},                       // the lattice's through path
        {5, 3, 40, 1.0f},                      // four delays of the cascade
        {5, 9, 10, 0.3535f}, {6, 3, 40, 1.0f}, // the end of the first chain
        {6, 8, 50, 0.5f},                      // which feeds the four-line network
        {7, 0, 10, 0.25f},                     // the allpass of a feedback path
        {7, 8, 20, 0.25f},                     // and the line it writes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << " tap " << c.tap);
        Reverb2Network network;
        network.type = c.type;
        network.coefficient = 0.0f;

        for (int k = 0; k < 16; ++k)
        {
            auto& line = network.lines[k];
            line.setSize (64);
            line.delay = 10;
            line.crossover = line.damping = 1.0f;
            line.lowGain = 1.0f;
            line.highGain = (c.type == 6 || c.type == 7) && k < 8 ? 0.0f : 1.0f;
        }

        network.leftGains[c.tap] = 1.0f;
        std::vector<float> output;

        for (int b = 0; b < 2; ++b)
        {
            float left[64] = {}, right[64] = {};
            left[0] = b == 0 ? 1.0f : 0.0f;
            network.process (left, right, 64, false);
            output.insert (output.end(), left, left + 64);
        }

        int first = -1;

        for (size_t i = 0; i < output.size() && first < 0; ++i)
            if (std::abs (output[i]) > 1.0e-3f)
                first = static_cast<int> (i);

        ASSERT_EQ (first, c.arrival);
        EXPECT_NEAR (output[static_cast<size_t> (first)], c.level, 1.0e-5f);
    }
}
