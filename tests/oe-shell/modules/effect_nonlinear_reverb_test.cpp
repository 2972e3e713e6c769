/*
 * Checks a gated reverb whose echoes must stop dead rather than fade out. A small rig sets Time,
 * prepares the module and feeds it mono input block by block, keeping the left output. The tests
 * then compare loop lengths and echo spans at several sample rates, look for the exact sample
 * where sound ends, and see which settings empty the ring. The rig keeps its module between runs,
 * so a later run hears what an earlier one left behind. The last test bypasses the rig and
 * compares rendered settings with stored references.
 */
#include "dynamics_rig.h"
#include "kit/module_test_kit.h"

#include <engine/engine_context.h>
#include <modules/effect_nonlinear_reverb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr int block = EngineContext::engineBlockSize;

// A failed assertion returns from this helper only, so the calling test carries on. Being a void
// function, it can also be used from the rig's constructor, where ASSERT_TRUE itself would not
// compile.
void setNumber (Module& module, int row, double value)
{
    ASSERT_TRUE (module.setParameter (row, ValueRef{&value, 0}));
}

// Time is set before prepare, so the module is prepared with the tested length already in place.
// The context is declared first and therefore outlives the reverb prepared with it.
struct GatedRig
{
    explicit GatedRig (double rate, double time = 0.4) : context (rate), bus (2)
    {
        setNumber (reverb, EffectNonLinearReverb::timeRow, time);
        reverb.prepare (context.context);
    }

    /** Runs the mono input (into both sides) through in blocks; returns the left output. */
    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> output (input.size());

        for (size_t start = 0; start < input.size(); start += block)
        {
            const int n = static_cast<int> (std::min<size_t> (block, input.size() - start));
            auto& audio = bus.bus;
            // The mask is rebuilt for each block: a block of pure zeros goes in as unused, and one
            // non-zero sample marks both sides (3u). Echoes during silence must therefore come
            // from the reverb's own state.
            audio.usedMask = 0;

            for (int i = 0; i < n; ++i)
            {
                audio.channelPointers[0][i] = audio.channelPointers[1][i] = input[start + i];

                if (input[start + i] != 0.0f)
                    audio.usedMask = 3u;
            }

            reverb.process (audio, n);
            // The output is copied whatever the mask says after processing. Both channels are then
            // zeroed over the full block, so a shorter last block has no old samples behind it.
            std::copy_n (audio.channelPointers[0], n, output.data() + start);
            std::fill_n (audio.channelPointers[0], block, 0.0f);
            std::fill_n (audio.channelPointers[1], block, 0.0f);
        }

        return output;
    }

    module_kit::TestContext context;
    module_kit::TestBus bus;
    EffectNonLinearReverb reverb{nullptr};
};
} // namespace

//==============================================================================
TEST (EffectNonLinearReverb, LoopsGrowWithTheRateAndEchoSpansFollowTime)
{
    // A span is the loop length times the whole repeats that fit in m, the Time in samples. With m
    // = 22050 and a loop of 959, 22 repeats give 21098 while 23 would need 22057. Loops double at
    // 96 kHz but do not shrink at 11025 Hz, where no repeat fits and the span is 0.
    struct Case
    {
        double rate, time;
        int32_t loop0, loop3, span0, span3;
    };

    const Case cases[] = {
        {44100.0, 0.0, 959, 1477, 959, 1477},           // 35 ms: m = 1543, every section once
        {44100.0, 1.0, 959, 1477, 959 * 22, 1477 * 14}, // half a second: m = 22050
        {96000.0, 1.0, 1918, 2954, 1918 * 25, 2954 * 16},
        {192000.0, 1.0, 3836, 5908, 3836 * 25, 5908 * 16},
        {11025.0, 0.0, 959, 1477, 0, 0}, // m = 385: shorter than every loop
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, time " << c.time);
        GatedRig rig (c.rate, c.time);
        EXPECT_EQ (rig.reverb.getLoopLength (0), c.loop0);
        EXPECT_EQ (rig.reverb.getLoopLength (3), c.loop3);
        EXPECT_EQ (rig.reverb.getEchoSpan (0), c.span0);
        EXPECT_EQ (rig.reverb.getEchoSpan (3), c.span3);
    }
}

TEST (EffectNonLinearReverb, ConstantInputEndsExactlyAtAnyRate)
{
    // The longest Time at rates where 0.7 s of ring is shorter than the layout and above.
    for (const double rate : {11025.0, 16000.0, 44100.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        GatedRig rig (rate, 1.0);
        setNumber (rig.reverb, EffectNonLinearReverb::dryRow, 0.0);
        // At 11025 Hz this asks for at least 10351 frames, more than the 7717 that 0.7 s would
        // give.
        EXPECT_GE (rig.reverb.getRingSize(), 4838 + static_cast<int32_t> (0.5 * rate) + 1);

        const auto on = static_cast<size_t> (rate);
        // One second of constant input is followed by two of silence, longer than the latest end
        // allowed below, so a late ending is still seen.
        std::vector<float> input (3 * on, 0.0f);
        std::fill_n (input.begin(), on, 0.25f);
        const auto output = rig.run (input);

        float heard = 0.0f;

        for (size_t i = 0; i < on; ++i)
            heard = std::max (heard, std::abs (output[i]));

        EXPECT_GT (heard, 0.01f) << "the onset echoes";

        size_t lastSounding = 0;

        // The comparison is with exact zero, so even a tiny residue counts as sound.
        for (size_t i = 0; i < output.size(); ++i)
            if (output[i] != 0.0f)
                lastSounding = i;

        int32_t longest = 0;

        for (int k = 0; k < EffectNonLinearReverb::numSections; ++k)
            longest = std::max (longest, rig.reverb.getEchoSpan (k));

        // the input chain's allpasses ring for a while before their output stays below one
        // integer step; from then on every section empties exactly
        const size_t settle = static_cast<size_t> (0.3 * rate);
        EXPECT_GT (lastSounding, on + static_cast<size_t> (longest) / 2) << "the echoes outlast the input";
        EXPECT_LT (lastSounding, on + static_cast<size_t> (longest) + settle) << "and then end exactly";
    }
}

TEST (EffectNonLinearReverb, OnlyTimeClearsTheRing)
{
    struct Case
    {
        int row;
        double value;
        bool clears;
    };

    const Case cases[] = {
        {EffectNonLinearReverb::timeRow, 0.2, true},       {EffectNonLinearReverb::lowCutRow, 0.5, false},
        {EffectNonLinearReverb::highCutRow, 0.2, false},   {EffectNonLinearReverb::dryRow, 0.5, false},
        {EffectNonLinearReverb::wetRow, 0.9, false},       {EffectNonLinearReverb::mixRow, 0.6, false},
        {EffectNonLinearReverb::inputTrimRow, 0.5, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row);
        GatedRig rig (48000.0, 1.0);
        setNumber (rig.reverb, EffectNonLinearReverb::dryRow, 0.0);
        std::vector<float> burst (4096, 0.0f);
        std::fill_n (burst.begin(), 64, 0.5f);
        rig.run (burst);

        setNumber (rig.reverb, c.row, c.value);
        // Checked before any audio runs: the change itself must start the rebuild, and the blocks
        // processed next must finish it.
        EXPECT_EQ (rig.reverb.isRebuilding(), c.clears);

        // with silence in, the echoes of the burst either go on or have been cleared away
        const auto later = rig.run (std::vector<float> (6000, 0.0f));
        float tail = 0.0f;

        // Only the last 1000 samples count, which leaves the rebuild 5000 samples to complete. The
        // input is silent here, so raising Dry adds nothing to the tail.
        for (size_t i = 5000; i < later.size(); ++i)
            tail = std::max (tail, std::abs (later[i]));

        EXPECT_FALSE (rig.reverb.isRebuilding()) << "the rebuild finishes";

        if (c.clears)
            EXPECT_EQ (tail, 0.0f);
        else
            EXPECT_GT (tail, 1.0e-4f);
    }
}

TEST (EffectNonLinearReverb, GoldenOutputs)
{
    // Settings are given as text here, such as "Time=500", not as the 0 to 1 numbers passed to
    // setNumber.
    dynamics_rig::expectGoldenSettings ({
        {"EffectNonLinearReverb", "default", {}},
        {"EffectNonLinearReverb", "short_bright", {"Time=60", "High Cut=20", "Low Cut=20"}},
        {"EffectNonLinearReverb", "long_wet", {"Time=500", "Mix=90", "Input Trim=-6"}},
    });
}
