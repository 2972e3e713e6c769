#include "per_voice_rig.h"

#include <modules/filter_mod_shaper.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
struct ShaperTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;
    Rig rig;
};

TEST_F (ShaperTest, CurvesBendTheInputIntoTheChosenEventParameter)
{
    struct Case
    {
        const char* curve;
        double input;
        float routed;
        float expected;
    };

    const Case cases[] = {
        {"Lin", 0.5, 0.0f, 0.0f},           {"Lin", 0.0, 0.0f, -1.0f},
        {"Lin", 0.75, 0.25f, 0.75f},        // the routing adds to 2 × Input - 1
        {"Log", 0.5, 0.0f, -1.0f},          // x = 0 is below the floor
        {"Log", 1.0, 0.0f, 1.0f},           // ln 1 = 0
        {"Log", 0.5, 1.0f / 1250.0f, 0.0f}, // 1/1250 is the curve's zero
        {"Exp", 1.0, 0.0f, 9.0f},           {"Exp", 0.5, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.curve << " " << c.input << " + " << c.routed);
        auto shaper =
            makeFilter ("FilterModShaper", {std::string ("Curve=") + c.curve, "Output=Event Param 3"});
        ASSERT_NE (shaper, nullptr);
        shaper->setParameter (FilterModShaper::inputRow, {&c.input, 0});
        RigVoice voice (rig);
        voice.start (*shaper);
        *voice.sum (*shaper, 0) = c.routed;
        voice.process (*shaper, constant ({0.25f}, 64), 0, 64);
        EXPECT_NEAR (voice.event.userValues[3], c.expected, 1e-5f);
        EXPECT_EQ (voice.event.userIntegers[3],
                   static_cast<int32_t> (voice.event.userValues[3] * 1000000.0f));
        EXPECT_EQ (*voice.sum (*shaper, 0), 0.0f) << "the routing sum starts again each block";
        EXPECT_EQ (voice.work->channels[0][63], 0.25f) << "the audio passes";
    }
}

// An "Output" of a state text outside the eight parameters would write past the event's values or,
// below 0, into a MIDI controller through the voice.
TEST_F (ShaperTest, OutputsBeyondTheEightParametersAreHeldToThem)
{
    const struct
    {
        int32_t output;
        int slot;
    } cases[] = {{8, 7}, {1000000, 7}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 7}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        auto shaper = makeFilter ("FilterModShaper", {"Input=100"});
        shaper->setParameter (FilterModShaper::outputRow, {&c.output, 0});
        RigVoice voice (rig);
        voice.start (*shaper);
        voice.process (*shaper, constant ({0.0f}, 64), 0, 64);
        EXPECT_EQ (voice.event.userValues[c.slot], 1.0f);
        EXPECT_TRUE (rig.host.controllerWrites.empty());
    }
}

TEST_F (ShaperTest, BypassWritesNothingAndStillClearsTheSum)
{
    auto shaper = makeFilter ("FilterModShaper", {"Bypass=On", "Input=100"});
    RigVoice voice (rig);
    voice.start (*shaper);
    *voice.sum (*shaper, 0) = 0.5f;
    voice.process (*shaper, constant ({0.0f}, 64), 0, 64);
    EXPECT_EQ (voice.event.userValues[0], 0.0f);
    EXPECT_EQ (*voice.sum (*shaper, 0), 0.0f);
}

TEST_F (ShaperTest, AFullArenaLeavesTheVoiceUntouched)
{
    auto shaper = makeFilter ("FilterModShaper", {"Input=100"});
    RigVoice voice (rig, 60, 0);
    voice.start (*shaper);
    EXPECT_EQ (voice.state, nullptr);
    EXPECT_EQ (voice.sum (*shaper, 0), nullptr) << "no routing can write anywhere";
    voice.process (*shaper, constant ({0.5f}, 64), 0, 64);
    EXPECT_EQ (voice.event.userValues[0], 0.0f);
}

//==============================================================================
struct FollowerTest : ShaperTest
{
    /** Runs blocks of a constant level and returns the event parameter written last. */
    float follow (Filter& follower, RigVoice& voice, float level, int blocks, int channels = 1)
    {
        std::vector<float> values (static_cast<size_t> (channels), level);
        const auto input = constant (values, 64);

        for (int i = 0; i < blocks; ++i)
            voice.process (follower, input, 0, 64);

        return voice.event.userValues[0];
    }
};

TEST_F (FollowerTest, PeakAndRmsSettleOnTheLevelAndRangeMapsDecibels)
{
    const struct Case
    {
        const char* mode;
        int32_t range;
        float level;
        float expected;
    } cases[] = {
        {"Peak", 0, 0.0f, 1.0e-8f},                                  // silence settles on the floor
        {"Peak", 0, 0.5f, 0.5f},         {"Peak", 0, -0.25f, 0.25f}, // a magnitude
        {"RMS", 0, 0.5f, 0.5f * 1.414f}, {"Peak", 60, 1.0f, 1.0f},   // full scale is the top of the range
        {"Peak", 60, 0.001f, 0.0f},                                  // -60 dB its bottom
        {"Peak", 60, 0.0316228f, 0.5f},  {"Peak", 60, 0.0f, 0.0f},   // below the range: 0, not negative
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " range " << c.range << " level " << c.level);
        auto follower =
            makeFilter ("FilterEnvFollower", {std::string ("Mode=") + c.mode, "Attack=0", "Release=0"});
        follower->setParameter (FilterEnvFollower::rangeRow, {&c.range, 0});
        RigVoice voice (rig);
        voice.start (*follower);
        EXPECT_NEAR (follow (*follower, voice, c.level, 50), c.expected, 1e-4f + 1e-4f * c.expected);
    }
}

TEST_F (FollowerTest, AttackAndReleaseSetHowFastTheEnvelopeMoves)
{
    // The shortest attack reaches a step within one block; the longest (0.33 s) moves by about
    // 64 / (0.33 s × 48 kHz) of it per block.
    auto fast = makeFilter ("FilterEnvFollower", {"Attack=0"});
    RigVoice fastVoice (rig);
    fastVoice.start (*fast);
    EXPECT_NEAR (follow (*fast, fastVoice, 1.0f, 1), 1.0f, 1e-6f);

    auto slow = makeFilter ("FilterEnvFollower", {"Attack=1 s"});
    RigVoice slowVoice (rig);
    slowVoice.start (*slow);
    const float tau = std::exp (6.7f - 7.8f);
    EXPECT_NEAR (follow (*slow, slowVoice, 1.0f, 1), 64.0f / (tau * 48000.0f), 1e-4f);

    // A routed attack time counts: the sum at the top makes the fast one slow.
    RigVoice routed (rig);
    routed.start (*fast);
    *routed.sum (*fast, 0) = 1.0f;
    EXPECT_LT (follow (*fast, routed, 1.0f, 1), 0.01f);
    EXPECT_EQ (*routed.sum (*fast, 0), 0.0f);

    // Releasing after the step falls by the release time's law (its constant is 10 × the attack's).
    const float held = follow (*slow, slowVoice, 1.0f, 2000);
    const float released = follow (*slow, slowVoice, 0.0f, 1);
    const float releaseTau = std::exp (6.7f * 0.5f - 5.5f);
    EXPECT_NEAR (released, held * (1.0f - 64.0f * (1.0f - std::exp (-1.0f / (releaseTau * 48000.0f)))),
                 1e-4f);
}

TEST_F (FollowerTest, ModInputAndScalingFollowTheRoutedValueAndTheVoiceVolume)
{
    const struct Case
    {
        const char* mode;
        const char* scaling;
        float expected;
    } cases[] = {
        // The routed input 0.5; voice volume 0.5; group gain 8 × 0.75³.
        {"Mod Input", "None", 0.5f},
        {"Mod Input", "Pre-Fade Vol", 0.5f * 0.5f * 1.414f},
        {"Mod Input", "Volume", 0.5f * 0.5f * 1.414f * 8.0f * 0.421875f},
        {"Peak", "Volume", 0.25f * 0.5f * 0.5f * 1.414f * 8.0f * 0.421875f}, // the input is a factor here
    };
    const double groupVolume = 0.75;
    rig.group->setParameter (Module::findParameter (rig.group->parameters, "Volume", -1), {&groupVolume, 0});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << ", " << c.scaling);
        auto follower = makeFilter ("FilterEnvFollower", {std::string ("Mode=") + c.mode,
                                                          std::string ("Scaling=") + c.scaling, "Attack=0"});
        RigVoice voice (rig);
        voice.start (*follower);
        voice.voice->controls.gain = 0.5f;
        float value = 0.0f;

        for (int block = 0; block < 20; ++block)
        {
            *voice.sum (*follower, 2) *= 0.5f; // a multiplying routing onto "Dest"
            value = follow (*follower, voice, 0.25f, 1);
            EXPECT_EQ (*voice.sum (*follower, 2), 1.0f);
        }

        EXPECT_NEAR (value, c.expected, 1e-4f);
    }
}

// "Dest" of a state text outside the eight parameters reaches past the event's values or, below
// 0, a MIDI controller; "Output CC" above 127 would be the pitch bend or the aftertouch.
TEST_F (FollowerTest, DestinationsAndControllersAreHeldToTheirRanges)
{
    const struct Case
    {
        int32_t dest, outputCc;
        int slot;
        int32_t controller; ///< -1: none written
    } cases[] = {
        {3, 0, 3, -1},    {8, 0, 7, -1},          {-1, 0, 0, -1}, {INT32_MIN, 5, 0, 5},
        {0, 128, 0, 127}, {0, INT32_MAX, 0, 127}, {0, -3, 0, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Dest " << c.dest << ", Output CC " << c.outputCc);
        rig.host.controllerWrites.clear();
        auto follower = makeFilter ("FilterEnvFollower", {"Mode=Mod Input"});
        follower->setParameter (FilterEnvFollower::destRow, {&c.dest, 0});
        follower->setParameter (FilterEnvFollower::outputCcRow, {&c.outputCc, 0});
        RigVoice voice (rig);
        voice.start (*follower);
        *voice.sum (*follower, 2) = 0.75f;
        voice.process (*follower, constant ({0.0f}, 64), 0, 64);
        EXPECT_EQ (voice.event.userValues[c.slot], 0.75f);

        if (c.controller < 0)
        {
            EXPECT_TRUE (rig.host.controllerWrites.empty());
        }
        else
        {
            ASSERT_EQ (rig.host.controllerWrites.size(), 1u);
            EXPECT_EQ (rig.host.controllerWrites[0].first, c.controller);
            EXPECT_EQ (rig.host.controllerWrites[0].second, 0.75f);
        }
    }
}

TEST_F (FollowerTest, TheLoudestVoiceOfABlockDrivesTheController)
{
    auto follower = makeFilter ("FilterEnvFollower", {"Mode=Mod Input", "Output CC=20"});
    RigVoice loud (rig), quiet (rig), louder (rig);

    for (auto* voice : {&loud, &quiet, &louder})
        voice->start (*follower);

    auto block = [&] (RigVoice& voice, float input)
    {
        *voice.sum (*follower, 2) = input;
        voice.process (*follower, constant ({0.0f}, 64), 0, 64);
    };

    block (loud, 0.8f);
    block (quiet, 0.3f);
    block (louder, 0.9f);
    ASSERT_EQ (rig.host.controllerWrites.size(), 2u) << "the quieter voice does not write";
    EXPECT_EQ (rig.host.controllerWrites[1].second, 0.9f);

    rig.context.context.sampleClock += 64; // the next block: its first voice writes whatever it has
    block (quiet, 0.3f);
    ASSERT_EQ (rig.host.controllerWrites.size(), 3u);
    EXPECT_EQ (rig.host.controllerWrites[2].second, 0.3f);

    // Beyond -1..1 the controller takes the limit.
    rig.context.context.sampleClock += 64;
    block (loud, 7.0f);
    EXPECT_EQ (rig.host.controllerWrites.back().second, 1.0f);
}

TEST_F (FollowerTest, BypassClearsTheEnvelope)
{
    auto follower = makeFilter ("FilterEnvFollower", {"Attack=0", "Release=1 s"});
    RigVoice voice (rig);
    voice.start (*follower);
    EXPECT_NEAR (follow (*follower, voice, 1.0f, 4), 1.0f, 1e-5f);

    const int32_t on = 1, off = 0;
    follower->setParameter (1, {&on, 0});
    *voice.sum (*follower, 0) = 0.3f;
    voice.event.userValues[0] = -5.0f;
    follow (*follower, voice, 1.0f, 1);
    EXPECT_EQ (voice.event.userValues[0], -5.0f) << "nothing is written while bypassed";
    EXPECT_EQ (*voice.sum (*follower, 0), 0.0f);
    EXPECT_EQ (*voice.sum (*follower, 2), 1.0f);

    follower->setParameter (1, {&off, 0});
    EXPECT_LT (follow (*follower, voice, 0.0f, 1), 1.0e-6f) << "the envelope starts again from 0";
}
} // namespace
