/*
 * Checks a reverb effect by setting its rows by index and then reading either its internal
 * coefficients or the audio it renders. Coefficient tests need no audio, while the others send
 * samples through a rig that splits them into engine blocks, processes them on one stereo bus and
 * writes the result over the input vectors. The rig keeps its state between runs, so a test can
 * settle the effect, change a row and watch the following blocks. The last tests compare reference
 * renders and the parameter rows of each edition.
 */
#include "dynamics_rig.h"
#include "edition_rows.h"
#include "kit/module_test_kit.h"

#include <engine/engine_context.h>
#include <modules/effect_reverb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr int block = EngineContext::engineBlockSize;

// The value is passed by address, so its C++ type has to match the row's storage: double here for
// normalized rows, int32_t in setInteger. A failed assertion leaves this helper but not the
// calling test, which carries on with the row unset.
void setNumber (Module& module, int row, double value)
{
    ASSERT_TRUE (module.setParameter (row, ValueRef{&value, 0}));
}

void setInteger (Module& module, int row, int32_t value)
{
    ASSERT_TRUE (module.setParameter (row, ValueRef{&value, 0}));
}

/** A prepared reverb at rate on a stereo bus of one block, run block by block. */
struct ReverbRig
{
    // Preparing in the constructor body means the context, bus and reverb all exist by then. Rows
    // set afterwards therefore act on an already prepared effect.
    explicit ReverbRig (double rate = 48000.0) : context (rate), bus (2) { reverb.prepare (context.context); }

    /** Runs left and right (equal lengths) through in blocks; silent blocks as the bus gives them. */
    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t start = 0; start < left.size(); start += block)
        {
            // The last block may be shorter, so lengths need not be multiples of the block size.
            const int n = static_cast<int> (std::min<size_t> (block, left.size() - start));
            auto& audio = bus.bus;
            // The mask starts at zero for each block and becomes 3, both channels, as soon as
            // either side holds a non-zero sample. A silent block thus reaches the effect as
            // unused, which is what lets it go idle.
            audio.usedMask = 0;
            std::copy_n (left.data() + start, n, audio.channelPointers[0]);
            std::copy_n (right.data() + start, n, audio.channelPointers[1]);

            for (int i = 0; i < n; ++i)
                if (left[start + i] != 0.0f || right[start + i] != 0.0f)
                    audio.usedMask = 3u;

            reverb.process (audio, n);
            // Copying back in place turns the caller's vectors into the output, so input needed
            // again must be kept elsewhere.
            std::copy_n (audio.channelPointers[0], n, left.data() + start);
            std::copy_n (audio.channelPointers[1], n, right.data() + start);
            // Clears the whole block, not just n frames, so that a later direct call to process
            // finds silence on the bus.
            std::fill_n (audio.channelPointers[0], block, 0.0f);
            std::fill_n (audio.channelPointers[1], block, 0.0f);
        }
    }

    module_kit::TestContext context;
    module_kit::TestBus bus;
    EffectReverb reverb{nullptr};
};

// Sums squares over from up to, but not including, to; the end is clamped to the vector, and an
// empty range gives 0.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < std::min (to, x.size()); ++i)
        sum += static_cast<double> (x[i]) * x[i];

    return sum;
}
} // namespace

//==============================================================================
TEST (EffectReverb, TimeSetsFeedbackAndAllpassesTogether)
{
    struct Case
    {
        double time;
        int32_t bypass;
        float feedback, lineCoefficient, inputCoefficient;
    };

    // The a in the notes fits 1 - (1 - time)²: time 0.2 gives 1 - 0.64 = 0.36. Time 0.04 gives
    // 0.0784, where feedback is still zero although the line coefficient already equals a.
    const Case cases[] = {
        {1.0, 0, 0.99999f, 0.7f, 0.6f},      {0.0, 0, 0.0f, 0.0f, 0.2f},
        {0.04, 0, 0.0f, 0.0784f, 0.2f},                                  // a = 0.0784 < 0.1
        {0.2, 0, 0.288886f, 0.396589f, 0.46f}, // a = 0.36 {1.0, 1, 0.0f, 0.0f, 0.2f}, // Bypass on takes the feedback away
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " bypass " << c.bypass);
        // This reverb is not prepared, so the expected coefficients have to come from setting the
        // rows alone.
        EffectReverb reverb (nullptr);
        setInteger (reverb, EffectReverb::bypassRow, c.bypass);
        setNumber (reverb, EffectReverb::timeRow, c.time);
        EXPECT_NEAR (reverb.feedback, c.feedback, 1.0e-4f);
        EXPECT_NEAR (reverb.lineCoefficient, c.lineCoefficient, 1.0e-4f);
        EXPECT_NEAR (reverb.inputCoefficient, c.inputCoefficient, 1.0e-4f);
    }
}

TEST (EffectReverb, TailGrowsWithTimeAndNoneBuildsWithoutFeedback)
{
    struct Case
    {
        double time;
        bool tailAfterOneSecond;
    };

    const Case cases[] = {{0.0, false}, {0.04, false}, {0.5, true}, {1.0, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        ReverbRig rig;
        setNumber (rig.reverb, EffectReverb::timeRow, c.time);
        setNumber (rig.reverb, EffectReverb::dryRow, 0.0);
        // Two seconds at 48 kHz: the first half second counts as early, the whole second one as
        // late.
        std::vector<float> left (96000), right (96000);
        left[0] = 1.0f;
        rig.run (left, right);

        const double early = energy (left, 0, 24000) + energy (right, 0, 24000);
        const double late = energy (left, 48000, 96000) + energy (right, 48000, 96000);
        EXPECT_GT (early, 1.0e-3) << "the impulse passes";

        // The limits are relative to the early energy: a tail must keep more than a thousandth of
        // it, about -30 dB, and a missing tail must stay under a millionth, about -60 dB.
        if (c.tailAfterOneSecond)
            EXPECT_GT (late, 1.0e-3 * early);
        else
            EXPECT_LT (late, 1.0e-6 * early);
    }
}

TEST (EffectReverb, PreDelaySetsTheFirstWetSample)
{
    struct Case
    {
        double preDelay;
        int firstWet; // int (48000 × 0.2 × x²)
    };

    // The square law makes half the setting a quarter of the delay: 9600 × 0.25 = 2400 samples.
    const Case cases[] = {{0.0, 0}, {0.5, 2400}, {1.0, 9600}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preDelay);
        ReverbRig rig;
        setNumber (rig.reverb, EffectReverb::preDelayRow, c.preDelay);
        setNumber (rig.reverb, EffectReverb::dryRow, 0.0);
        // a lead-in at the start of a block makes the bus come back from idle with the new distance
        std::vector<float> left (16384), right (16384);
        left[0] = 1.0f;
        rig.run (left, right);

        // Stays -1 if nothing is heard, which matches no case and fails the comparison.
        int first = -1;

        for (int i = 0; i < static_cast<int> (left.size()) && first < 0; ++i)
            if (std::abs (left[i]) > 1.0e-6f || std::abs (right[i]) > 1.0e-6f)
                first = i;

        EXPECT_EQ (first, c.firstWet);
    }
}

TEST (EffectReverb, PreDelayChangeDipsTheHighCutAroundTheJump)
{
    ReverbRig rig;
    // back from idle the coefficient starts at 1 and settles on its target
    std::vector<float> left (200 * block, 0.3f), right (200 * block, 0.3f);
    rig.run (left, right);
    const int32_t before = rig.reverb.preDelayDistance;
    const float target = rig.reverb.highCutTarget;
    // Exact equality is intended: the ramp has to land on its target, so that any later movement
    // comes from the row change.
    ASSERT_EQ (rig.reverb.highCutNow, target);

    setNumber (rig.reverb, EffectReverb::preDelayRow, 0.8);
    // 0.2 × 0.64 = 0.128 s, or 6144 samples.
    const int32_t wanted = static_cast<int32_t> (48000.0f * (0.2 * 0.8 * 0.8));
    const float r = rig.reverb.minuteFactor;

    int jumpBlock = -1;
    float previous = rig.reverb.highCutNow;

    for (int b = 0; b < 400; ++b)
    {
        // Taken before the block runs, because the coefficient may already be rising again once
        // the block that jumps has finished.
        const float atStart = rig.reverb.highCutNow;
        std::vector<float> l (block, 0.3f), rr (block, 0.3f);
        rig.run (l, rr);

        if (jumpBlock < 0)
        {
            if (rig.reverb.preDelayDistance == wanted)
            {
                jumpBlock = b;
                EXPECT_LT (atStart, r) << "the jump waits for the dip";
            }
            else
            {
                // Until the jump, the old distance must hold and the coefficient must fall in
                // every block.
                EXPECT_EQ (rig.reverb.preDelayDistance, before);
                EXPECT_LT (rig.reverb.highCutNow, previous) << "block " << b;
            }
        }

        previous = rig.reverb.highCutNow;
    }

    // Rejects both no jump at all (-1) and a jump in the first block, which would leave no time
    // for the dip.
    ASSERT_GT (jumpBlock, 0);
    EXPECT_NEAR (rig.reverb.highCutNow, target, 1.0e-4f) << "the coefficient ramps back";
}

TEST (EffectReverb, SilenceAfterTheTailLeavesTheBusAlone)
{
    ReverbRig rig;
    setNumber (rig.reverb, EffectReverb::timeRow, 0.3);
    std::vector<float> left (4 * 48000), right (4 * 48000);
    left[0] = 1.0f;
    rig.run (left, right);

    // the last blocks: the effect has returned without writing
    auto& audio = rig.bus.bus;
    audio.usedMask = 0;
    rig.reverb.process (audio, block);
    EXPECT_EQ (audio.usedMask, 0u);
}

TEST (EffectReverb, GoldenOutputs)
{
    // Rows are given as text in display units, so Time=20 means seconds, unlike the 0 to 1 values
    // setNumber takes.
    dynamics_rig::expectGoldenSettings ({
        {"EffectReverb", "default", {}},
        {"EffectReverb", "long_no_predelay", {"Time=20", "Pre Delay=0", "Damping=5"}},
        {"EffectReverb", "short_low_damping", {"Time=0.5", "Low Damping=400", "Low Cut=100", "Mix=80"}},
    });
}

// Each edition's rows: they differ only in Time's flags, so the play edition shows the longest
// Time as its 60 s where the drum edition shows it as endless; a value path finds the same rows.
TEST (EffectReverb, EachEditionListsItsRowsAndShowsTheLongestTime)
{
    using edition_rows::Row;
    using PT = ParameterType;
    using PK = ParameterKind;
    // Order matters: each entry's position is its row index, which the play[3] change and the path
    // checks below rely on.
    std::vector<Row> drum = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "EffectReverb"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
        {"Time", "s", 0.1, 60, 0.5, PT::Normalized, PK::Frequency, 0x8u},
        {"Pre Delay", "ms", 0, 200, 0.283, PT::Normalized, PK::SquareLaw},
        {"Low Cut", "Hz", 20, 2000, 0.5, PT::Normalized, PK::Frequency},
        {"High Cut", "kHz", 2, 20, 0.7, PT::Normalized, PK::Frequency},
        {"Damping", "kHz", 2, 20, 0.7, PT::Normalized, PK::Frequency},
        {"Dry", "dB", -100, 0, 1, PT::Normalized, PK::Fader},
        {"Wet", "dB", -100, 0, 0.629960525, PT::Normalized, PK::Fader},
        {"Low Damping", "Hz", 20, 2000, 0, PT::Normalized, PK::Frequency},
        {"Mix", "%", 0, 100, 0.5, PT::Normalized, PK::Decimals0},
        {"Input Trim", "dB", -100, 0, 1, PT::Normalized, PK::Fader},
    };
    auto play = drum;
    play[3].flags = 0u;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool isPlay = edition == Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        // The edition is switched before the reverb is constructed and stays in force for all
        // checks of this pass.
        const edition_rows::ScopedEdition scoped (edition);
        EffectReverb reverb (nullptr);
        edition_rows::expectRows (reverb, isPlay ? play : drum);
        edition_rows::expectPaths (reverb, {{"Time", 3}, {"Input Trim", 12}});

        char longest[256] = {};
        Param::formatValue (reverb.parameters[EffectReverb::timeRow], longest, 1.0);
        const std::string shown (longest);
        // Comparing with the edition flag tests presence and absence at once: drum must show inf
        // and no 60, play the reverse.
        EXPECT_EQ (shown.find ("inf") != std::string::npos, !isPlay) << shown;
        EXPECT_EQ (shown.find ("60") != std::string::npos, isPlay) << shown;
    }
}
