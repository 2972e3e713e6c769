/*
 * Drives three filters block by block through a simulated voice and checks the values they leave
 * in the voice's event parameters, or send to a MIDI controller. The usual path is to make a
 * filter from text rows, start a voice on it, write a routing sum, process 64 samples and read the
 * event. The sums belong to the started voice and fall back to their resting value with each
 * processed block, so a test writes them after start() and again before any block that needs them.
 * The follower and waveform fixtures derive from the shaper's, and so share its rig.
 */
#include "per_voice_rig.h"

#include <modules/filter_mod_shaper.h>

#include <engine/edition.h>

#include <engine/containers/mapping.h>
#include <engine/containers/zone.h>
#include <engine/stream_chunk.h>
#include <engine/streamed_sample.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
// GoogleTest builds a new fixture for each test, so controller writes, the sample clock and group
// settings last for one test. Cases looped inside a single test do share them.
struct ShaperTest : ::testing::Test
{
    // Declared before the rig, so it is constructed first and destroyed last.
    module_kit::ScopedModuleTypes types;
    Rig rig;
};

// The curve's argument is x = 2 × Input - 1 + routed sum. For Lin with 0.75 and 0.25 that is 0.5 +
// 0.25 = 0.75, written as it is. Log gives 1 at x = 1, and Exp reaches 9 there, so results are not
// confined to -1..1.
TEST_F (ShaperTest, CurvesBendTheInputIntoTheChosenEventParameter)
{
    struct Case
    {
        const char* curve;
        double input;
        // Stored in the voice's routing sum 0 before the block, standing in for a modulation
        // source.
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
        // Parameters are passed by address, so the variable must have the row's own type: a double
        // here, an int32_t for the choice rows further down.
        shaper->setParameter (FilterModShaper::inputRow, {&c.input, 0});
        RigVoice voice (rig);
        // The sums can be reached once start() has given the voice its state; before that there is
        // nothing to write the routing into.
        voice.start (*shaper);
        *voice.sum (*shaper, 0) = c.routed;
        voice.process (*shaper, constant ({0.25f}, 64), 0, 64);
        EXPECT_NEAR (voice.event.userValues[3], c.expected, 1e-5f);
        // The integer twin holds the value in millionths, cut toward zero: 0.75 becomes 750000.
        // Exact comparison works because both sides start from the same float.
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
    // Slots run from 0 to 7, so 8 is the first value too high and -1 the first too low. The
    // extremes of int32_t would expose an offset added before the limit is applied, as that could
    // overflow.
    const struct
    {
        int32_t output;
        int slot;
    } cases[] = {{8, 7}, {1000000, 7}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 7}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        // Input=100 is a percentage, so x = 2 × 1 - 1 = 1 and the slot receives 1, which differs
        // from the 0 an untouched slot holds.
        auto shaper = makeFilter ("FilterModShaper", {"Input=100"});
        shaper->setParameter (FilterModShaper::outputRow, {&c.output, 0});
        RigVoice voice (rig);
        voice.start (*shaper);
        voice.process (*shaper, constant ({0.0f}, 64), 0, 64);
        EXPECT_EQ (voice.event.userValues[c.slot], 1.0f);
        // The host's list is not cleared between cases, so this also covers the cases before it.
        EXPECT_TRUE (rig.host.controllerWrites.empty());
    }
}

TEST_F (ShaperTest, BypassWritesNothingAndStillClearsTheSum)
{
    // The same input produces 1 when the filter runs, so the 0 expected below shows that the write
    // was skipped and not that the result happened to be 0.
    auto shaper = makeFilter ("FilterModShaper", {"Bypass=On", "Input=100"});
    RigVoice voice (rig);
    voice.start (*shaper);
    *voice.sum (*shaper, 0) = 0.5f;
    voice.process (*shaper, constant ({0.0f}, 64), 0, 64);
    EXPECT_EQ (voice.event.userValues[0], 0.0f);
    // If a bypassed block left the sum alone, routings would pile up and the first block after
    // bypass would jump.
    EXPECT_EQ (*voice.sum (*shaper, 0), 0.0f);
}

TEST_F (ShaperTest, AFullArenaLeavesTheVoiceUntouched)
{
    auto shaper = makeFilter ("FilterModShaper", {"Input=100"});
    // The second argument is the key and the third leaves the arena no room, so start() cannot
    // place the voice's state.
    RigVoice voice (rig, 60, 0);
    voice.start (*shaper);
    EXPECT_EQ (voice.state, nullptr);
    EXPECT_EQ (voice.sum (*shaper, 0), nullptr) << "no routing can write anywhere";
    // Processing a voice without state has to be harmless: the event keeps its 0 although
    // Input=100 would give 1.
    voice.process (*shaper, constant ({0.5f}, 64), 0, 64);
    EXPECT_EQ (voice.event.userValues[0], 0.0f);
}

//==============================================================================
struct FollowerTest : ShaperTest
{
    /** Runs blocks of a constant level and returns the event parameter written last. */
    float follow (Filter& follower, RigVoice& voice, float level, int blocks, int channels = 1)
    {
        // One entry per channel, as constant() takes a level for each channel and repeats it over
        // the block.
        std::vector<float> values (static_cast<size_t> (channels), level);
        const auto input = constant (values, 64);

        for (int i = 0; i < blocks; ++i)
            voice.process (follower, input, 0, 64);

        // Slot 0 is where a follower with an untouched "Dest" writes. The envelope stays in the
        // voice, so a second call with the same voice carries on where the first stopped.
        return voice.event.userValues[0];
    }
};

// With a range of 0 the level itself comes out. Otherwise the result is (dB + range) / range, held
// at 0 from below: 0.0316228 is -30 dB, so a range of 60 gives (-30 + 60) / 60 = 0.5. RMS carries
// a factor of 1.414, which brings a full-scale sine to about 1.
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
        // Fifty blocks are 3200 samples, enough for the shortest times to settle. The tolerance
        // has a fixed and a proportional part because the expected values reach down to almost 0.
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
    // One block is enough for the whole step, from an envelope that starts at 0.
    EXPECT_NEAR (follow (*fast, fastVoice, 1.0f, 1), 1.0f, 1e-6f);

    auto slow = makeFilter ("FilterEnvFollower", {"Attack=1 s"});
    RigVoice slowVoice (rig);
    slowVoice.start (*slow);
    // exp (-1.1) is about 0.333 s, or 15977 samples at 48 kHz, so the first block should reach
    // about 64 / 15977 = 0.004.
    const float tau = std::exp (6.7f - 7.8f);
    EXPECT_NEAR (follow (*slow, slowVoice, 1.0f, 1), 64.0f / (tau * 48000.0f), 1e-4f);

    // A routed attack time counts: the sum at the top makes the fast one slow.
    RigVoice routed (rig);
    // A second voice on the same filter starts from its own empty envelope, although fastVoice has
    // already reached 1.
    routed.start (*fast);
    *routed.sum (*fast, 0) = 1.0f;
    // A sum of 1 on an attack position of 0 gives the longest attack, whose first block reaches
    // about 0.004 and so stays under the limit.
    EXPECT_LT (follow (*fast, routed, 1.0f, 1), 0.01f);
    EXPECT_EQ (*routed.sum (*fast, 0), 0.0f);

    // Releasing after the step falls by the release time's law (its constant is 10 × the attack's).
    const float held = follow (*slow, slowVoice, 1.0f, 2000);
    // Continues from the held envelope. The release constant is exp (-2.15), about 0.116 s or 5590
    // samples, so one block takes off about 64 / 5590, or 1.1 %.
    const float released = follow (*slow, slowVoice, 0.0f, 1);
    const float releaseTau = std::exp (6.7f * 0.5f - 5.5f);
    EXPECT_NEAR (released, held * (1.0f - 64.0f * (1.0f - std::exp (-1.0f / (releaseTau * 48000.0f)))),
                 1e-4f);
}

// Scaling multiplies the result by voice gain × 1.414, and "Volume" also by the group's gain. For
// the third case that is 0.5 × 0.5 × 1.414 × 3.375, about 1.19, so the output may pass 1.
TEST_F (FollowerTest, ModInputAndScalingFollowTheRoutedValueAndTheVoiceVolume)
{
    const struct Case
    {
        const char* mode;
        const char* scaling;
        float expected;
        // Defaults to 0, so the rows that leave it out run without the decibel mapping.
        int32_t range = 0;
    } cases[] = {
        // The routed input 0.5; voice volume 0.5; group gain 8 × 0.75³.
        {"Mod Input", "None", 0.5f},
        {"Mod Input", "Pre-Fade Vol", 0.5f * 0.5f * 1.414f},
        {"Mod Input", "Volume", 0.5f * 0.5f * 1.414f * 8.0f * 0.421875f},
        {"Mod Input", "None", 0.5f, 60},                                     // the range maps levels only
        {"Peak", "Volume", 0.25f * 0.5f * 0.5f * 1.414f * 8.0f * 0.421875f}, // the input is a factor here
    };
    const double groupVolume = 0.75;
    // Set on the rig's group and so in force for all the cases; those without "Volume" scaling
    // must come out unaffected by it.
    rig.group->setParameter (Module::findParameter (rig.group->parameters, "Volume", -1), {&groupVolume, 0});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << ", " << c.scaling);
        auto follower = makeFilter ("FilterEnvFollower", {std::string ("Mode=") + c.mode,
                                                          std::string ("Scaling=") + c.scaling, "Attack=0"});
        follower->setParameter (FilterEnvFollower::rangeRow, {&c.range, 0});
        RigVoice voice (rig);
        voice.start (*follower);
        voice.voice->controls.gain = 0.5f;
        float value = 0.0f;

        // Twenty blocks let the envelope of the Peak case settle. The Mod Input cases have their
        // value from the first block.
        for (int block = 0; block < 20; ++block)
        {
            *voice.sum (*follower, 2) *= 0.5f; // a multiplying routing onto "Dest"
            value = follow (*follower, voice, 0.25f, 1);
            // Sum 2 rests at 1 because its routings multiply. Without the return to 1 the next
            // block would start from 0.5 and end at 0.25.
            EXPECT_EQ (*voice.sum (*follower, 2), 1.0f);
        }

        EXPECT_NEAR (value, c.expected, 1e-4f);
    }
}

// "Dest" of a state text outside the eight parameters reaches past the event's values or, below
// 0, a MIDI controller; "Output CC" above 127 would be the pitch bend or the aftertouch.
TEST_F (FollowerTest, DestinationsAndControllersAreHeldToTheirRanges)
{
    // An "Output CC" of 0 or below switches the controller off, while values above 127 are pulled
    // down to 127. The event parameter is written in either case, independently of the controller.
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
        // The host outlives the cases, and the exact count below needs an empty list.
        rig.host.controllerWrites.clear();
        // In this mode the output is the routed value itself, with no envelope to wait for, so one
        // silent block yields exactly 0.75.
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

// Voices of one follower share a controller. While the sample clock stands still they count as the
// same block, and a voice writes when it exceeds what was written before: 0.8 writes, 0.3 does
// not, 0.9 does.
TEST_F (FollowerTest, TheLoudestVoiceOfABlockDrivesTheController)
{
    auto follower = makeFilter ("FilterEnvFollower", {"Mode=Mod Input", "Output CC=20"});
    RigVoice loud (rig), quiet (rig), louder (rig);

    // All three start before the first block runs, so starting a voice cannot disturb the
    // comparison between them.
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
    // 0.3 lies below the 0.9 of the block before, so this write shows that the maximum is dropped
    // when the clock moves on.
    EXPECT_EQ (rig.host.controllerWrites[2].second, 0.3f);

    // Beyond -1..1 the controller takes the limit.
    rig.context.context.sampleClock += 64;
    block (loud, 7.0f);
    EXPECT_EQ (rig.host.controllerWrites.back().second, 1.0f);
}

TEST_F (FollowerTest, BypassClearsTheEnvelope)
{
    // The long release matters: an envelope kept through the bypass would still be close to 1
    // after one block, and the last check could not pass.
    auto follower = makeFilter ("FilterEnvFollower", {"Attack=0", "Release=1 s"});
    RigVoice voice (rig);
    voice.start (*follower);
    EXPECT_NEAR (follow (*follower, voice, 1.0f, 4), 1.0f, 1e-5f);

    const int32_t on = 1, off = 0;
    // Row 1 is the bypass switch, set by its number.
    follower->setParameter (1, {&on, 0});
    *voice.sum (*follower, 0) = 0.3f;
    // A marker no level can produce, so a write during bypass would show.
    voice.event.userValues[0] = -5.0f;
    follow (*follower, voice, 1.0f, 1);
    EXPECT_EQ (voice.event.userValues[0], -5.0f) << "nothing is written while bypassed";
    EXPECT_EQ (*voice.sum (*follower, 0), 0.0f);
    // Clearing means the resting value, which is 0 for a sum that adds and 1 for this one that
    // multiplies.
    EXPECT_EQ (*voice.sum (*follower, 2), 1.0f);

    follower->setParameter (1, {&off, 0});
    EXPECT_LT (follow (*follower, voice, 0.0f, 1), 1.0e-6f) << "the envelope starts again from 0";
}
// The edition in force when the module is created decides its parameter table. The drum edition
// scales 0.5 by 0.25 × 1.414, about 0.177; the play edition passes 0.5 on whatever the voice's
// gain.
TEST_F (FollowerTest, ThePlayEditionHasNoScalingAndNeverScales)
{
    const struct Case
    {
        Edition edition;
        float expected;
    } cases[] = {{Edition::drum, 0.5f * 0.25f * 1.414f}, {Edition::play, 0.5f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edition == Edition::play ? "play" : "drum");
        setEdition (c.edition);
        std::unique_ptr<Filter> follower (
            dynamic_cast<Filter*> (Module::create ("FilterEnvFollower", nullptr)));
        // Put back before the assertion, because a failing ASSERT leaves the test at once and the
        // edition would stay changed for the tests that follow.
        setEdition (Edition::drum);
        ASSERT_NE (follower, nullptr);
        // "Scaling" is the last row, so dropping it shortens the table without moving the others:
        // "Output CC" is row 8 in both editions.
        EXPECT_EQ (follower->parameterCount, c.edition == Edition::play ? 9 : 10);
        EXPECT_EQ (Module::findParameter (follower->parameters, "Output CC", -1), 8);

        // A state text's "Scaling" finds no row in the play edition.
        const int32_t modInput = FilterEnvFollower::modInputMode, preFade = FilterEnvFollower::preFadeScaling;
        follower->setParameter (FilterEnvFollower::modeRow, {&modInput, 0});
        const int32_t scalingRow = Module::findParameter (follower->parameters, "Scaling", -1);
        EXPECT_EQ (scalingRow, c.edition == Edition::play ? -1 : 9);

        // -1 means that no row has this name, and it must not be used as a row number.
        if (scalingRow >= 0)
            follower->setParameter (scalingRow, {&preFade, 0});
        RigVoice voice (rig);
        voice.start (*follower);
        voice.voice->controls.gain = 0.25f;
        *voice.sum (*follower, 2) = 0.5f;
        voice.process (*follower, constant ({0.0f}, 64), 0, 64);
        EXPECT_NEAR (voice.event.userValues[0], c.expected, 1e-6f);
    }
}

//==============================================================================
/** A mapping of one zone whose sample is resident: channel 0 a ramp frame / 1000, channel 1 its
    negative. */
struct WaveformTest : ShaperTest
{
    void SetUp() override
    {
        // Makes it the host's first mapping, and the only one, which a filter asking for the
        // second relies on.
        rig.host.mappings.push_back (&mapping);
        zone = new Zone (&mapping);
        // The parameter is given the address of a Module pointer, so the Zone pointer is first
        // copied into one of that type.
        Module* child = zone;
        ASSERT_TRUE (
            mapping.setParameter (Module::findParameter (mapping.parameters, "Zones", -1), {&child, 0}));
    }

    /** Binds a sample of `channels` channels at `rate`, resident over frames from..to. */
    void bindSample (int channels, float rate = 48000.0f, int32_t from = 0, int32_t to = frames)
    {
        // Replaces the sample of an earlier call. The zone points at the old one until the end of
        // this function, so no voice may play in between.
        sample = std::make_unique<StreamedSample> ("wave", nullptr);
        sample->frames = frames;
        sample->channels = static_cast<uint16_t> (channels);
        sample->sampleRate = rate;
        data.assign (static_cast<size_t> (frames * channels), 0.0f);

        // Samples are interleaved, frame by frame: with two channels, frame 64 has 0.064 at index
        // 128 and -0.064 at index 129.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                data[static_cast<size_t> (i * channels + c)] =
                    (c % 2 == 0 ? 1.0f : -1.0f) * static_cast<float> (i) / 1000.0f;

        auto* chunk = new StreamChunk (sample.get(), from, to);
        // The chunk's data begins at its own first frame, not the sample's. The offset counts
        // floats and is therefore added before the cast to bytes.
        chunk->data = reinterpret_cast<uint8_t*> (data.data() + from * channels);
        // Four bytes per float: 300 mono frames are 1200 bytes.
        chunk->bytes = (to - from) * channels * 4;
        chunk->isFloat = true;
        // The memory belongs to the fixture's vector, which the next bindSample() overwrites.
        chunk->borrowed = true;
        chunk->state = StreamChunk::loaded;
        sample->preloads = chunk;
        zone->sample = sample.get();
        zone->end = frames;
    }

    /** The event parameters 0 and 1 after each of `blocks` blocks. */
    std::vector<std::pair<float, float>> play (Filter& waveform, int blocks, int key = 60)
    {
        RigVoice voice (rig, key);
        // -9 lies outside the ramp's -1..1, so a parameter that was not written can be told from
        // one that received 0.
        voice.event.userValues[0] = voice.event.userValues[1] = -9.0f;
        voice.start (waveform);
        std::vector<std::pair<float, float>> values;

        for (int i = 0; i < blocks; ++i)
        {
            voice.process (waveform, constant ({0.25f}, 64), 0, 64);
            values.emplace_back (voice.event.userValues[0], voice.event.userValues[1]);
            EXPECT_EQ (voice.work->channels[0][10], 0.25f);
        }

        // Ends the voice on the filter while its state still exists; the same filter may be played
        // again by a later call.
        waveform.endVoice (voice.state);
        return values;
    }

    // Equal to the ramp's divisor, so a value read back is the position as a fraction of the
    // sample: 0.5 is frame 500.
    static constexpr int32_t frames = 1000;
    Mapping mapping{nullptr};
    Zone* zone = nullptr;
    std::unique_ptr<StreamedSample> sample;
    std::vector<float> data;
};

// A block writes the value at its starting position and then advances, so the first result is the
// start frame itself. At 24000 Hz in a 48000 Hz rig a block covers 64 × 0.5 = 32 frames.
TEST_F (WaveformTest, PlaysTheZoneSampleAtItsRateIntoTheEventParameters)
{
    const struct Case
    {
        const char* what;
        std::vector<std::string> rows;
        float rate;
        double framesPerBlock, startFrame;
    } cases[] = {
        {"Speed 100 %: the sample's own rate", {"Keytrack=Off"}, 48000.0f, 64.0, 0.0},
        {"a sample at half the rate", {"Keytrack=Off"}, 24000.0f, 32.0, 0.0},
        {"Speed 0 freezes at the start position",
         {"Keytrack=Off", "Speed=0", "Start Pos=50"},
         48000.0f,
         0.0,
         500.0},
        {"Speed 400 %", {"Keytrack=Off", "Speed=400"}, 48000.0f, 256.0, 0.0},
        {"key tracking with the root at 60: one semitone down",
         {},
         48000.0f,
         64.0 * std::exp2 (-1.0 / 12.0),
         0.0},
        {"a fraction of a frame interpolates", {"Keytrack=Off", "Start Pos=10.05"}, 48000.0f, 64.0, 100.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bindSample (1, c.rate);
        auto waveform = makeFilter ("FilterModWaveform", c.rows);
        const auto values = play (*waveform, 3);

        // The tolerance is a tenth of a frame on this ramp, so frame 100.5 read without
        // interpolation, as 0.1 or 0.101, would fail.
        for (size_t block = 0; block < values.size(); ++block)
            EXPECT_NEAR (values[block].first,
                         (c.startFrame + c.framesPerBlock * static_cast<double> (block)) / 1000.0, 1e-4)
                << "block " << block;

        EXPECT_EQ (values[0].second, -9.0f) << "a mono sample writes only the first";
    }

    bindSample (2);
    auto stereo = makeFilter ("FilterModWaveform", {"Keytrack=Off"});
    // The second block starts at frame 64, where channel 1 holds the negated ramp.
    EXPECT_NEAR (play (*stereo, 2)[1].second, -0.064f, 1e-6f);
}

TEST_F (WaveformTest, WritesNothingWithoutAZoneOrWithTooManyChannels)
{
    bindSample (3);
    auto waveform = makeFilter ("FilterModWaveform");
    EXPECT_EQ (play (*waveform, 1)[0].first, -9.0f) << "three channels";

    bindSample (1);
    auto beyond = makeFilter ("FilterModWaveform", {"Mapping=2"});
    EXPECT_EQ (play (*beyond, 1)[0].first, -9.0f) << "no second mapping";

    // "As Played" looks one key below the played note.
    zone->setParameter (Module::findParameter (zone->parameters, "Low Key", -1),
                        {std::array<int32_t, 1>{60}.data(), 0});
    zone->setParameter (Module::findParameter (zone->parameters, "High Key", -1),
                        {std::array<int32_t, 1>{60}.data(), 0});
    // The zone's keys changed after the mapping had taken it in, so the mapping is rebuilt before
    // the next lookup.
    mapping.rebuild();
    EXPECT_EQ (play (*waveform, 1, 60)[0].first, -9.0f);
    // Note 61 looks up key 60, the zone's single key, while note 60 looked up 59 and found
    // nothing.
    EXPECT_NE (play (*waveform, 1, 61)[0].first, -9.0f);

    // A Key far outside the keys (a state text's) is held to them.
    const int32_t huge = INT32_MAX;
    waveform->setParameter (FilterModWaveform::keyRow, {&huge, 0});
    EXPECT_EQ (play (*waveform, 1, 60)[0].first, -9.0f);
}

// The fifth block would start at 192 + 64 = 256, past the loop's end, and goes back by the loop's
// length of 100 to 156. The sixth comes to 220 and goes back to 120.
TEST_F (WaveformTest, FollowsTheLoopAndReadsMissingRegionsAsZero)
{
    bindSample (1, 48000.0f, 0, 300);
    const auto setInteger = [&] (const char* row, int32_t value) {
        zone->setParameter (Module::findParameter (zone->parameters, row, -1), {&value, 0});
    };
    setInteger ("Loop", 1);
    setInteger ("Loop Start", 100);
    setInteger ("Loop End", 200);

    auto waveform = makeFilter ("FilterModWaveform", {"Keytrack=Off"});
    const auto values = play (*waveform, 6);
    const double expected[] = {0, 64, 128, 192, 256 - 100, 220 - 100}; // wrapped into 100..199

    for (size_t block = 0; block < values.size(); ++block)
        EXPECT_NEAR (values[block].first, expected[block] / 1000.0, 1e-5) << "block " << block;

    // Without the loop, a start at 50 % stays on frame 500, beyond the 300 resident frames.
    setInteger ("Loop", 0);
    auto past = makeFilter ("FilterModWaveform", {"Keytrack=Off", "Start Pos=50"});
    // Absent audio is written as 0, unlike an absent zone, which leaves the -9 in place.
    EXPECT_EQ (play (*past, 1)[0].first, 0.0f) << "frame 500 is not resident";
}

} // namespace
