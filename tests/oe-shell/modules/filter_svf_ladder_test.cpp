#include "filter_test_rig.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/filter_svf_ladder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
using StateVariableTest = FilterTest;
using LadderTest = FilterTest;

// The morph: Low/High at -100 % is the low-pass, +100 % the high-pass, 0 % with Notch/Peak at
// 100 % the band-pass, and 0 % with Notch/Peak at 0 % half low-pass plus half high-pass, a notch
// at the cutoff. Measured a decade below, at and a decade above a 500 Hz cutoff.
TEST_F (StateVariableTest, MorphFromLowThroughBandOrNotchToHigh)
{
    struct Case
    {
        const char* what;
        double lowHigh; // normalised: 0 is -100 %
        double notchPeak;
        double belowDb, atDb, aboveDb;
    } cases[] = {
        {"low-pass", 0.0, 1.0, 0.0, -6.0, -40.0},
        {"high-pass", 1.0, 1.0, -40.0, -6.0, 0.0},
        {"band-pass", 0.5, 1.0, -20.1, -6.0, -20.1},
        {"notch", 0.5, 0.0, -6.0, -60.0, -6.0},
    };

    const double cutoff = 500.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig ("FilterStateVariable");
        rig.set ("Cutoff", cutoffPosition (cutoff));
        rig.set ("Low/High", c.lowHigh);
        rig.set ("Notch/Peak", c.notchPeak);
        const double below = gainDb (rig, cutoff / 10.0);
        const double at = gainDb (rig, cutoff);
        const double above = gainDb (rig, cutoff * 10.0);

        if (c.atDb < -50.0)
            EXPECT_LT (at, -30.0);
        else
            EXPECT_NEAR (at, c.atDb, 1.0);

        EXPECT_NEAR (below, c.belowDb, std::abs (c.belowDb) > 20.0 ? 2.0 : 0.3);
        EXPECT_NEAR (above, c.aboveDb, std::abs (c.aboveDb) > 20.0 ? 2.0 : 0.3);
    }
}

// At full resonance a silent voice oscillates from its first block (the seeded integrators), and
// the energy-raised damping keeps it bounded and sustained over ten seconds, mono and stereo, at
// low, middle and high cutoffs.
TEST_F (StateVariableTest, SelfOscillationStartsSilentAndStaysBounded)
{
    const int frames = 48000 * 10;

    for (double hertz : {100.0, 1000.0, 10000.0})
    {
        for (int channels : {1, 2})
        {
            SCOPED_TRACE (::testing::Message() << hertz << " Hz, " << channels << " channels");
            FilterRig rig ("FilterStateVariable");
            rig.set ("Cutoff", cutoffPosition (hertz));
            rig.set ("Resonance", 1.0);
            rig.set ("Low/High", 0.5);
            rig.start();
            const std::vector<std::vector<float>> silence (
                static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), 0.0f));
            const auto out = rig.run (silence);

            for (const auto& channel : out)
            {
                const auto first = level (channel, 0, 64);
                const auto all = level (channel, 0, channel.size());
                const auto last = level (channel, channel.size() - 48000, channel.size());
                EXPECT_GT (first.peak, 1.0e-3);
                EXPECT_TRUE (all.finite);
                EXPECT_LT (all.peak, 4.0);
                EXPECT_GT (last.rms, 0.01);
            }
        }
    }
}

// Parameter changes ramp over exactly 64 samples whatever the block length; the first block after
// a start takes the values at once.
TEST_F (StateVariableTest, CoefficientsRampOverSixtyFourSamples)
{
    for (int blockLength : {64, 16})
    {
        SCOPED_TRACE (blockLength);
        FilterRig rig ("FilterStateVariable");
        rig.set ("Cutoff", 0.3);
        rig.start();
        auto& core = rig.state<StateVariableCore>();
        const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, blockLength, 48000.0);
        rig.run (noise, blockLength);
        const float before = core.f;
        EXPECT_GT (before, 0.0f);

        // The value a fresh voice takes at once is where the ramp ends.
        FilterRig fresh ("FilterStateVariable");
        fresh.set ("Cutoff", 0.6);
        fresh.start();
        fresh.run (noise, blockLength);
        const float after = fresh.state<StateVariableCore>().f;

        rig.set ("Cutoff", 0.6);
        rig.run (noise, blockLength);
        EXPECT_NEAR (core.f, before + (after - before) * static_cast<float> (blockLength) / 64.0f, 1.0e-5f);
    }
}

// A mono voice leaves the right channel's states as they were; a third channel passes unchanged;
// the channel count is kept. The same holds for the ladder.
TEST_F (StateVariableTest, ChannelsBeyondTheSecondPassAndMonoKeepsTheRightSide)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 3, 1024, 48000.0);

    for (const char* type : {"FilterStateVariable", "FilterLadder"})
    {
        SCOPED_TRACE (type);
        FilterRig rig (type);
        rig.set ("Cutoff", 0.4);
        rig.set ("Resonance", 0.5);
        rig.start();
        const auto out = rig.run (noise);
        EXPECT_EQ (out[2], noise[2]);
        EXPECT_NE (out[1], noise[1]);
        EXPECT_EQ (rig.lastChannelCount, 3);

        FilterRig mono (type);
        mono.set ("Cutoff", 0.4);
        mono.start();
        mono.run ({noise[0]});
        const auto bytes = static_cast<size_t> (mono.filter->getVoiceStateBytes());
        const auto* words = static_cast<const float*> (mono.slot);

        if (type == std::string ("FilterStateVariable"))
        {
            const auto& core = mono.state<StateVariableCore>();
            EXPECT_EQ (core.channel[1].low, 0.0f);
            EXPECT_EQ (core.channel[1].band, 0.0f);
            EXPECT_EQ (core.channel[1].high, 0.0f);
            EXPECT_EQ (core.decimator[1].held, 0.0f);
            EXPECT_NE (core.channel[0].low, 0.0f);
        }
        else
        {
            const auto& state = mono.state<FilterLadder::VoiceState>();
            EXPECT_EQ (state.channel[1].s4, 0.0f);
            EXPECT_EQ (state.interpolator[1].held, 0.0f);
            EXPECT_NE (state.channel[0].s4, 0.0f);
        }

        EXPECT_GT (bytes, 0u);
        EXPECT_NE (words, nullptr);
    }
}

// At or below 85 % resonance the ladder starts from silent stages; above it each voice starts from
// its own draw of the engine's generator, so two voices started one after the other differ and
// sound without input.
TEST_F (LadderTest, RandomSeedAboveEightyFivePercent)
{
    const std::vector<std::vector<float>> silence (1, std::vector<float> (4096, 0.0f));

    auto render = [&] (double resonance)
    {
        FilterRig rig ("FilterLadder");
        rig.set ("Resonance", resonance);
        rig.start();
        return rig.run (silence).front();
    };

    resetEngineRandom();
    EXPECT_LT (level (render (0.85), 0, 4096).peak, 1.0e-6);
    const auto first = render (0.95);
    const auto second = render (0.95);
    EXPECT_GT (level (first, 0, 64).peak, 1.0e-6);
    EXPECT_NE (first, second);

    resetEngineRandom();
    EXPECT_EQ (render (0.95), first) << "the seed comes from the shared generator";
}

// Full resonance stays bounded and finite over ten seconds in every mode, from the seed alone and
// with loud noise at the input, at cutoffs from 100 Hz to the top of the range.
TEST_F (LadderTest, SelfOscillationStaysBounded)
{
    const int frames = 48000 * 10;
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, frames, 48000.0);
    const std::vector<std::vector<float>> silence (1,
                                                   std::vector<float> (static_cast<size_t> (frames), 0.0f));

    for (int mode = FilterLadder::highPass; mode <= FilterLadder::highPass6; ++mode)
    {
        for (double cutoff : {cutoffPosition (100.0), cutoffPosition (1000.0), 1.0})
        {
            for (const auto* input : {&silence, &noise})
            {
                SCOPED_TRACE (::testing::Message() << "mode " << mode << ", cutoff " << cutoff
                                                   << (input == &noise ? ", noise" : ", silence"));
                FilterRig rig ("FilterLadder");
                rig.set ("Mode", mode);
                rig.set ("Cutoff", cutoff);
                rig.set ("Resonance", 1.0);
                rig.start();
                const auto out = rig.run (*input).front();
                const auto all = level (out, 0, out.size());
                EXPECT_TRUE (all.finite);
                EXPECT_LT (all.peak, 20.0);
            }
        }
    }
}

// The low-pass modes feed twice the input into the feedback path, which keeps the passband up as
// the resonance rises; the high-pass modes feed none.
TEST_F (LadderTest, PassbandLevelAndEachModesSlope)
{
    struct Case
    {
        int mode;
        double passbandHz;
    } cases[] = {{FilterLadder::lowPass24, 100.0},
                 {FilterLadder::lowPass12, 100.0},
                 {FilterLadder::highPass, 10000.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        FilterRig open ("FilterLadder"), resonant ("FilterLadder");

        for (auto* rig : {&open, &resonant})
        {
            rig->set ("Mode", c.mode);
            rig->set ("Cutoff", cutoffPosition (1000.0));
        }

        resonant.set ("Resonance", 0.8);
        EXPECT_NEAR (gainDb (open, c.passbandHz), 0.0, 1.5);
        EXPECT_NEAR (gainDb (resonant, c.passbandHz), gainDb (open, c.passbandHz), 3.0);
    }

    // Each low-pass output adds a pole: one octave well above the cutoff falls by about 6 dB per
    // stage.
    const int modes[] = {FilterLadder::lowPass6, FilterLadder::lowPass12, FilterLadder::lowPass18,
                         FilterLadder::lowPass24};

    for (int stage = 0; stage < 4; ++stage)
    {
        SCOPED_TRACE (modes[stage]);
        FilterRig rig ("FilterLadder");
        rig.set ("Mode", modes[stage]);
        rig.set ("Cutoff", cutoffPosition (200.0));
        EXPECT_NEAR (gainDb (rig, 3200.0) - gainDb (rig, 1600.0), -6.0 * (stage + 1), 1.5 * (stage + 1));
    }
}

// The ladder's stage coefficient ramps over 64 samples after a change; a started voice takes it
// at once.
TEST_F (LadderTest, CoefficientsRampOverSixtyFourSamples)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 64, 48000.0);
    FilterRig rig ("FilterLadder");
    rig.set ("Cutoff", 0.3);
    rig.start();
    auto& state = rig.state<FilterLadder::VoiceState>();
    rig.run (noise);
    const float g0 = state.g;

    FilterRig fresh ("FilterLadder");
    fresh.set ("Cutoff", 0.5);
    fresh.start();
    fresh.run (noise);
    const float g1 = fresh.state<FilterLadder::VoiceState>().g;
    EXPECT_GT (g1, g0);

    rig.set ("Cutoff", 0.5);
    rig.run ({std::vector<float> (noise[0].begin(), noise[0].begin() + 16)}, 16);
    EXPECT_NEAR (state.g, g0 + (g1 - g0) * 0.25f, 1.0e-6f);
    rig.run ({std::vector<float> (noise[0].begin(), noise[0].begin() + 16)}, 16);
    EXPECT_NEAR (state.g, g0 + (g1 - g0) * (0.25f + 0.75f * 0.25f), 1.0e-6f);
}

// The play edition's ladder has six modes: no "HP6", and a stored 6 plays as the last mode there,
// "LP24" (feeding the input into the feedback, as the low-passes do).
TEST_F (LadderTest, PlayEditionHasNoSeventhMode)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 2048, 48000.0);
    auto render = [&] (int mode)
    {
        FilterRig rig ("FilterLadder");
        rig.set ("Mode", mode);
        rig.set ("Resonance", 0.5);
        rig.start();
        return rig.run (noise).front();
    };

    const auto drumHP6 = render (FilterLadder::highPass6);
    setEdition (Edition::play);
    FilterRig play ("FilterLadder");
    const int32_t modeRow = FilterLadder::modeRow;
    const auto playMode = play.module->parameters[modeRow];
    const auto playSix = render (FilterLadder::highPass6);
    const auto playLP24 = render (FilterLadder::lowPass24);
    setEdition (Edition::drum);

    EXPECT_EQ (playMode.maximum, 5.0);
    EXPECT_STREQ (playMode.items, "HP|BP|LP6|LP12|LP18|LP24");
    EXPECT_EQ (playSix, playLP24);
    EXPECT_NE (drumHP6, playSix);
    FilterRig drum ("FilterLadder");
    EXPECT_EQ (drum.module->parameters[modeRow].maximum, 6.0);
}

// The feedback saturator is 0 at 0 and bounded.
TEST (LadderSaturator, ZeroAtZeroAndBounded)
{
    EXPECT_FLOAT_EQ (FilterLadder::saturate (0.0f) + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (FilterLadder::saturate (1.0e3f), 0.81f);
    EXPECT_FLOAT_EQ (FilterLadder::saturate (-1.0e3f), -1.19f);
}
} // namespace
