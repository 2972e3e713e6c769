/*
 * Renders a SamplePlayerVoice block by block and compares its output with known ramp values scaled
 * by the fade gains, so a wrong frame and a wrong level both show. Tests give the voice a sound,
 * send it a command such as stop, resume or jump, then render again; the head and its fades move
 * on with the rendered samples, so the order and size of the renders belong to each case. A stub
 * controller supplies the loop flag and counts finished sounds. Releasing a sound also needs the
 * message loop pumped, and the later tests raise the number of readable frames between renders.
 */
#include "audition_test_helpers.h"

#include <audition/z_sample_player_voice.h>
#include <common/sv_test_support.h>

using namespace auditiontest;

namespace
{
struct FakeController : public SamplePlayerController
{
    bool isLooping() const noexcept override { return looping; }
    void voiceFinished (SamplePlayerVoice&) noexcept override { ++numFinished; }

    bool looping = false;
    int numFinished = 0;
};

class SamplePlayerVoiceTest : public ::testing::Test
{
protected:
    // Successive calls continue from where the head stopped, which lets a test place it with a
    // first render. The sample count comes first here, while renderInto and the voice itself take
    // the output count first.
    Rendered render (int numSamples, int numOutputs = 2)
    {
        return renderInto (numOutputs, numSamples,
                           [this] (float* const* out, int numOut, int n) { voice.render (out, numOut, n); });
    }

    // Declared before the voice, so it is built first and destroyed last. The voice refers to this
    // object rather than a copy: tests change the loop flag after construction and read the count
    // afterwards.
    FakeController controller;
    SamplePlayerVoice voice{controller};
};

constexpr float tolerance = 1.0e-5f;
} // namespace

//==============================================================================
TEST_F (SamplePlayerVoiceTest, StartsFromTheBeginningAtFullLevelAtOnce)
{
    voice.setSound (makeRampSound (4000), true);
    ASSERT_TRUE (voice.isPlaying());

    const auto out = render (64);

    // Compared without any gain from output 0 on: a sound set to play at once has no fade-in,
    // unlike one that is resumed.
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ (out.at (0, i), rampValue (i)) << i;
        EXPECT_FLOAT_EQ (out.at (1, i), rampValue (i)) << i;
    }

    EXPECT_EQ (voice.getCurrentHeadPosition(), 64);
    EXPECT_EQ (voice.getRenderedPosition(), 64);
}

TEST_F (SamplePlayerVoiceTest, AGivenSoundWaitsSilentlyAndFadesInWhenResumed)
{
    voice.setSound (makeRampSound (4000), false, 1000);
    EXPECT_FALSE (voice.isPlaying());
    EXPECT_EQ (voice.getCurrentHeadPosition(), 1000);

    // Rendering a waiting voice writes zeros and leaves the head at 1000, so the later resume
    // loses no frames.
    const auto before = render (16);
    EXPECT_EQ (before.at (0, 0), 0.0f);
    EXPECT_EQ (before.at (0, 15), 0.0f);
    EXPECT_EQ (voice.getCurrentHeadPosition(), 1000);

    voice.resume();
    const auto out = render (600);

    // The points straddle the end of the fade: 439 is still below full level, 440 is the first
    // sample at it, and 599 shows that the level then holds.
    for (int k : {0, 1, 220, 439, 440, 441, 599})
        EXPECT_NEAR (out.at (0, k), fadeInGain (k) * rampValue (1000 + k), tolerance) << k;
}

TEST_F (SamplePlayerVoiceTest, StopFadesOutOver441SamplesThenTheVoiceStops)
{
    voice.setSound (makeRampSound (4000), true);
    render (100);

    voice.stop();
    const auto out = render (500);

    // The head keeps moving while it fades, so output k reads frame 100 + k rather than repeating
    // the frame where stop was called.
    for (int k : {0, 100, 439})
        EXPECT_NEAR (out.at (0, k), fadeOutGain (k) * rampValue (100 + k), tolerance) << k;

    // The gain falls by 1/441 per sample, starting with the first: sample 439 still has 1/441 left
    // and sample 440 is the first at zero.
    EXPECT_GT (out.at (0, 439), 0.0f);

    for (int k = 440; k < 500; ++k)
        ASSERT_EQ (out.at (0, k), 0.0f) << k;

    // isPlaying() is read after one further block, so the test does not depend on whether the
    // voice reports the stop within the block where its fade ended.
    render (1);
    EXPECT_FALSE (voice.isPlaying());
}

TEST_F (SamplePlayerVoiceTest, AJumpCrossfadesFromTheOldPlaceToTheNewOne)
{
    voice.setSound (makeRampSound (4000), true);
    render (100);

    voice.jumpTo (3000);
    const auto out = render (500);

    for (int k : {0, 1, 220, 439, 440, 499})
    {
        // Both places advance together during the crossfade. At k = 220 the old one reads frame
        // 320 at 220/441 and the new one frame 3220 at 221/441, so the gains add up to 1.
        const float expected = fadeOutGain (k) * rampValue (100 + k) + fadeInGain (k) * rampValue (3000 + k);
        EXPECT_NEAR (out.at (0, k), expected, tolerance) << k;
    }

    // The reported head belongs to the new place from the jump on: 3000 + 500, not 100 + 500.
    EXPECT_EQ (voice.getCurrentHeadPosition(), 3500);
}

TEST_F (SamplePlayerVoiceTest, AJumpAtOrPastTheEndFadesOutUnlessLooping)
{
    struct Case
    {
        bool looping;
        int position;
    };

    // Position 4000 is the first one past the last frame. 90000 shows that a looping jump goes to
    // frame 0 and is not reduced by the length: 90000 modulo 4000 would start at 2000 and leave
    // the head at 2500 instead of 500.
    for (const auto& c : {Case{false, 4000}, Case{false, 90000}, Case{true, 4000}, Case{true, 90000}})
    {
        SCOPED_TRACE ((c.looping ? "looping, jump to " : "not looping, jump to ") +
                      std::to_string (c.position));

        FakeController ctl;
        ctl.looping = c.looping;
        SamplePlayerVoice v (ctl);
        v.setSound (makeRampSound (4000), true);
        renderInto (2, 100, [&v] (float* const* out, int n, int s) { v.render (out, n, s); });

        v.jumpTo (c.position);
        const auto out = renderInto (2, 500, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });

        if (c.looping)
        {
            // Frame 0 fades in while the old place fades out.
            EXPECT_NEAR (out.at (0, 220),
                         fadeOutGain (220) * rampValue (320) + fadeInGain (220) * rampValue (220), tolerance);
            EXPECT_EQ (v.getCurrentHeadPosition(), 500);
        }
        else
        {
            // Nothing fades in here, so only the old place is heard: frame 100 + 220 = 320 on its
            // way down.
            EXPECT_NEAR (out.at (0, 220), fadeOutGain (220) * rampValue (320), tolerance);
            EXPECT_EQ (out.at (0, 499), 0.0f);
            renderInto (2, 1, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });
            EXPECT_FALSE (v.isPlaying());
        }
    }
}

TEST_F (SamplePlayerVoiceTest, ALoopingSoundWrapsToFrameZeroWithoutACrossfade)
{
    controller.looping = true;
    voice.setSound (makeRampSound (100), true);

    const auto out = render (250);

    // One block of 250 crosses the end twice, after outputs 99 and 199, and each wrap must land on
    // frame 0 at full level.
    for (int i = 0; i < 250; ++i)
        ASSERT_FLOAT_EQ (out.at (0, i), rampValue (i % 100)) << i;

    EXPECT_TRUE (voice.isPlaying());
    EXPECT_EQ (controller.numFinished, 0);
}

TEST_F (SamplePlayerVoiceTest, TheEndOfASoundStopsTheVoiceAndTellsTheControllerOnce)
{
    voice.setSound (makeRampSound (100), true);

    const auto out = render (250);
    // The last frame is expected at full level, since a sound that runs out gets no fade, unlike
    // one that is stopped.
    EXPECT_FLOAT_EQ (out.at (0, 99), rampValue (99));
    EXPECT_EQ (out.at (0, 100), 0.0f);
    EXPECT_EQ (out.at (0, 249), 0.0f);

    // Renders past the end once more, so a voice that reported its end again on a later block
    // would raise the count above 1.
    render (512);
    EXPECT_FALSE (voice.isPlaying());
    EXPECT_EQ (controller.numFinished, 1);

    // Playing on after the end starts the sound again rather than "playing" silence for ever.
    voice.resume();
    const auto again = render (10);
    EXPECT_FLOAT_EQ (again.at (0, 0), rampValue (0));
    EXPECT_TRUE (voice.isPlaying());
}

TEST_F (SamplePlayerVoiceTest, PlayDuringTheFadeOutAfterStopTurnsTheFadeRound)
{
    voice.setSound (makeRampSound (4000), true);
    render (100);

    voice.stop();
    render (200); // gain now 241/441
    voice.resume();
    const auto out = render (600);

    // The turned fade starts from the level reached and spreads the missing 200/441 over a new 441
    // samples. The first one is therefore 0.54649 + 0.00103 = 0.54752, read from frame 300 because
    // the head moved on during the fade-out.
    EXPECT_NEAR (out.at (0, 0), (241.0f / 441.0f + (200.0f / 441.0f) / 441.0f) * rampValue (300), tolerance);
    EXPECT_NEAR (out.at (0, 599), rampValue (899), tolerance);
    EXPECT_TRUE (voice.isPlaying());
}

TEST_F (SamplePlayerVoiceTest, ChannelsMapOntoTheFirstTwoOutputs)
{
    struct Case
    {
        int soundChannels;
        int numOutputs;
        float expected[4]; // per output, for frame 0
    };

    // Channel c of the sound holds c + 1 at every frame.
    const Case cases[] = {
        {1, 2, {1.0f, 1.0f}}, // mono plays on both outputs
        {2, 2, {1.0f, 2.0f}},
        {3, 2, {1.0f, 2.0f}},             // the third channel is not played
        {2, 1, {1.0f}},                   // a single output gets channel 0
        {3, 4, {1.0f, 2.0f, 0.0f, 0.0f}}, // outputs beyond the second stay silent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.soundChannels) + " channels on " + std::to_string (c.numOutputs) +
                      " outputs");

        FakeController ctl;
        SamplePlayerVoice v (ctl);
        v.setSound (makeSound (c.soundChannels, 50, [] (int channel, int) { return (float)(channel + 1); }),
                    true);

        const auto out =
            renderInto (c.numOutputs, 8, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });

        // The channels are constant, so the output frame chosen does not matter. The loop stops at
        // numOutputs, so entries of expected left out of a shorter list are not read.
        for (int output = 0; output < c.numOutputs; ++output)
            EXPECT_FLOAT_EQ (out.at (output, 3), c.expected[output]) << "output " << output;
    }
}

TEST_F (SamplePlayerVoiceTest, ReleaseLetsGoOfTheSoundOnlyOnceTheFadeHasEnded)
{
    voice.setSound (makeRampSound (4000), true);
    render (100);

    voice.fadeOutAndRelease();
    // Gives the release tick several chances to run while nothing is rendered. The fade cannot
    // advance, so dropping the sound now would cut it off while still audible.
    svtest::pumpMessagesFor (3 * SamplePlayerVoice::releaseTickMs);
    EXPECT_TRUE (voice.hasSound()) << "the fade has not run yet";

    render (441);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !voice.hasSound(); }));
}

TEST_F (SamplePlayerVoiceTest, ReleaseOfAVoiceThatStoppedDuringItsFadeStillLetsGo)
{
    // The sound ends 100 samples into the fade: the ramp is left unfinished, yet the voice must
    // not hold its sound (and tick) for ever.
    voice.setSound (makeRampSound (1000), true);
    render (900);

    voice.fadeOutAndRelease();
    render (150);
    ASSERT_FALSE (voice.isPlaying());

    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !voice.hasSound(); }));
}

//==============================================================================
namespace
{
/** A ramp sound still being made: frames at or past the ready count hold a value far above any
    ramp value, so an output that reads one shows it.
*/
struct GrowingRampSound : public PlayerAudio
{
    static constexpr float unmade = 5.0f;

    explicit GrowingRampSound (int numFrames)
    {
        buffer.setSize (2, numFrames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (channel, i, unmade);
    }

    // Fills frames from the current ready count up to numFrames. Repeating the same count writes
    // nothing, which the table test relies on when it grows to its first step twice.
    void growTo (int numFrames)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = ready.load(); i < numFrames; ++i)
                buffer.setSample (channel, i, rampValue (i));

        // Stored after both channels are written: the inner loops start from the old count, and a
        // reader that sees the new count must find those frames filled.
        ready = numFrames;
    }

    int getNumReadableFrames() const noexcept override { return ready.load(); }

    std::atomic<int> ready{0};
};
} // namespace

TEST_F (SamplePlayerVoiceTest, AGrowingSoundPlaysWhatIsReadyAndWaitsWithoutAStep)
{
    struct Step
    {
        int growTo;     // frames ready before the render
        int jumpTo;     // -1: no jump
        int numFrames;  // frames rendered
        int heldAt;     // the head's place after the render: a waiting head holds at the frame
                        // its fade ended on, the last ready one, and plays it when it goes on
    };

    // In the first case 3000 ready frames let the head reach 2999. Growing to 3500 leaves it
    // waiting there, and with all 8000 it moves on 1000 frames to 3999. In the looping case 999 +
    // 1500 = 2499, which wraps at 2000 to 499.
    const struct
    {
        const char* name;
        int length;
        bool looping;
        std::vector<Step> steps;
    } cases[] = {
        {"the ready frames end inside a block, then the rest comes at once", 8000, false,
         {{3000, -1, 4000, 2999}, {3500, -1, 256, 2999}, {8000, -1, 1000, 3999}}},
        {"more frames come while the head fades out", 8000, false,
         {{3000, -1, 2700, 2700}, {3900, -1, 1500, 3899}, {8000, -1, 500, 4399}}},
        {"a jump past the ready frames waits there", 8000, false,
         {{3000, -1, 100, 100}, {3000, 5000, 1000, 5000}, {8000, -1, 600, 5600}}},
        {"completed while waiting, then looping at the full length", 2000, true,
         {{1000, -1, 1500, 999}, {2000, -1, 1500, 499}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeController ctl;
        ctl.looping = c.looping;
        SamplePlayerVoice v (ctl);
        auto sound = std::make_shared<GrowingRampSound> (c.length);
        sound->growTo (c.steps.front().growTo);
        v.setSound (sound, true);

        std::vector<float> out;

        for (const auto& step : c.steps)
        {
            sound->growTo (step.growTo);

            if (step.jumpTo >= 0)
                v.jumpTo (step.jumpTo);

            const auto block = renderInto (2, step.numFrames, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });
            // Blocks are joined so that the step check below also covers the boundaries between
            // renders, where a wait or a resume could click.
            out.insert (out.end(), block.channels[0].begin(), block.channels[0].end());
            EXPECT_TRUE (v.isPlaying()) << "waiting is not stopping";

            EXPECT_EQ (v.getCurrentHeadPosition(), step.heldAt);
        }

        // Never a frame that was not made, and no step larger than a fade at full level plus the
        // ramp's own slope, except the sound's own wrap at its end.
        const auto largestStep = rampValue (c.length) / (float) SamplePlayerVoice::fadeLength + 2.0e-4f;
        int silentRun = 0, longestSilence = 0;

        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_LT (out[i], 1.0f) << "frame " << i << " read before it was made";
            silentRun = out[i] == 0.0f ? silentRun + 1 : 0;
            longestSilence = std::max (longestSilence, silentRun);

            // The wrap is recognised by an output exactly equal to frame 0 at full level; its drop
            // from the end of the ramp is exempt from the step limit.
            const auto wrap = c.looping && i > 0 && out[i] == rampValue (0);

            if (i > 0 && !wrap)
            {
                ASSERT_LE (std::abs (out[i] - out[i - 1]), largestStep) << "a step at output frame " << i;
            }
        }

        EXPECT_GT (longestSilence, 0) << "the head waited";
    }
}

TEST_F (SamplePlayerVoiceTest, AGrowingSoundPlaysOnExactlyWhereItWaited)
{
    auto sound = std::make_shared<GrowingRampSound> (8000);
    sound->growTo (3000);
    voice.setSound (sound, true);

    const auto first = render (3200);

    // The fade is placed to end on the last ready frame, so it must begin before the frames run
    // out: with a fade of 441, outputs 0 to 2558 are at full level.
    for (int i = 0; i < 3000 - SamplePlayerVoice::fadeLength; ++i)
        ASSERT_FLOAT_EQ (first.at (0, i), rampValue (i)) << "full level before the fade, frame " << i;

    for (int i = 3000; i < 3200; ++i)
        ASSERT_EQ (first.at (0, i), 0.0f) << i;

    sound->growTo (8000);
    const auto resumed = render (600);

    // Frame 2999 is read a second time. The fade-out ended on it in silence, so going on from 3000
    // would skip a frame that was not heard.
    for (int k : {0, 1, 220, 439, 440, 599})
        EXPECT_NEAR (resumed.at (0, k), fadeInGain (k) * rampValue (2999 + k), tolerance) << k;

    // A stop while waiting ends the voice as for any sound.
    voice.stop();
    render (600);
    render (1);
    EXPECT_FALSE (voice.isPlaying());
}

TEST_F (SamplePlayerVoiceTest, ASoundTakenInPlaceGoesOnWhereTheHeadIsAndRampsToItsOwnLevel)
{
    const struct
    {
        const char* name;
        float fromLevel;
    } cases[] = {
        {"the same frames", 1.0f},
        {"a copy at half the level", 2.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeController ctl;
        SamplePlayerVoice v (ctl);
        v.setSound (makeRampSound (4000), true);
        renderInto (2, 1000, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });

        // The new sound holds the ramp divided by fromLevel, and the voice starts it with a gain
        // near fromLevel, so the product matches what was playing before.
        v.continueWithSound (makeSound (2, 4000, [&c] (int, int i) { return rampValue (i) / c.fromLevel; }), c.fromLevel);
        const auto out = renderInto (2, 600, [&v] (float* const* o, int n, int s) { v.render (o, n, s); });

        // Where the old sound left off, its level carried over and ramped to the new one's own.
        for (int k : {0, 1, 220, 440, 441, 599})
        {
            // For fromLevel 2 the gain at k = 0 is 2 - 1/441, giving about 0.9989 of the ramp
            // after the division by 2. By k = 440 it is 1, leaving the copy at its own half level.
            // For fromLevel 1 it stays at 1 throughout.
            const auto level = k >= 440 ? 1.0f : c.fromLevel + (1.0f - c.fromLevel) * (float) (k + 1) / 441.0f;
            EXPECT_NEAR (out.at (0, k), level * rampValue (1000 + k) / c.fromLevel, tolerance) << k;
        }

        EXPECT_EQ (v.getCurrentHeadPosition(), 1600);
    }
}
