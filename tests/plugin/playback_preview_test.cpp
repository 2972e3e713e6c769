#include <playback/preview_playback.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// At 1000 Hz and 120 bpm one beat is 500 samples and the 20 ms ramp is 20 samples.
constexpr double testRate = 1000.0;
constexpr int previewRampLength = 20;

// Sample i of every channel holds a value that identifies i (and the channel).
SharedAudioBuffer makeRamp (int numChannels, int numSamples)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer->setSample (ch, i, (float)(ch + 1) * 0.001f * (float)(i % 1000) + 0.0001f);

    return buffer;
}

SharedAudioBuffer makeConstant (int numChannels, int numSamples, float value)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (ch), value, numSamples);

    return buffer;
}

HostTransport hostAt (double ppq, bool playing, double bpm = 120.0, int num = 4, int den = 4)
{
    HostTransport t;
    t.ppqPosition = ppq;
    t.isPlaying = playing;
    t.bpm = bpm;
    t.timeSigNumerator = num;
    t.timeSigDenominator = den;
    return t;
}

PreviewPlayback makePlaying (SharedAudioBuffer audio, bool looping = true)
{
    PreviewPlayback p (std::move (audio));
    p.setSampleRate (testRate);
    p.setLooping (looping);
    p.start (false);
    return p;
}

juce::AudioBuffer<float> render (PreviewPlayback& p, int numSamples, const HostTransport& host = {},
                                 int numChannels = 2)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();
    p.render (out, host);
    return out;
}
} // namespace

//==============================================================================
TEST (PreviewPlaybackChannels, SourceChannelsMapOntoTheFirstTwoOutputs)
{
    struct Case
    {
        int sourceChannels, outputChannels;
        int expectedSourceForOutput1;
        float level;
    };

    const Case cases[] = {
        {1, 2, 0, PreviewPlayback::monoLevel}, // mono plays on both at -2 dB
        {2, 2, 1, 1.0f},                       // stereo channel for channel at unity
        {3, 2, 1, 1.0f},                       // only the first two of three
        {2, 3, 1, 1.0f},                       // a third output stays empty
        {2, 1, -1, 1.0f},                      // one output: channel 0 only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceChannels) + " source / " + juce::String (c.outputChannels) +
                      " outputs");
        auto audio = makeRamp (c.sourceChannels, 500);
        auto p = makePlaying (audio);
        const auto out = render (p, 64, {}, c.outputChannels);

        for (int i = 0; i < 64; ++i)
        {
            ASSERT_FLOAT_EQ (out.getSample (0, i), c.level * audio->getSample (0, i));

            if (c.expectedSourceForOutput1 >= 0)
            {
                ASSERT_FLOAT_EQ (out.getSample (1, i),
                                 c.level * audio->getSample (c.expectedSourceForOutput1, i));
            }
        }

        for (int ch = 2; ch < c.outputChannels; ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 0, 64), 0.0f);
    }
}

TEST (PreviewPlaybackChannels, RenderAddsToWhatIsAlreadyInTheBlock)
{
    auto p = makePlaying (makeConstant (2, 100, 0.25f));
    juce::AudioBuffer<float> out (2, 10);
    out.clear();
    juce::FloatVectorOperations::fill (out.getWritePointer (0), 0.5f, 10);
    p.render (out, {});
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 0.75f);
    EXPECT_FLOAT_EQ (out.getSample (1, 3), 0.25f);
}

//==============================================================================
TEST (PreviewPlaybackFree, LoopingWrapsToTheStart)
{
    auto audio = makeRamp (2, 100);
    auto p = makePlaying (audio, true);
    const auto out = render (p, 250);

    for (int i = 0; i < 250; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), audio->getSample (0, i % 100));

    EXPECT_EQ (p.getPosition(), 50);
    EXPECT_TRUE (p.isPlaying());
}

TEST (PreviewPlaybackFree, WithoutLoopingItPlaysOnceThenPauses)
{
    auto audio = makeRamp (2, 100);
    auto p = makePlaying (audio, false);
    const auto out = render (p, 250);

    EXPECT_FLOAT_EQ (out.getSample (0, 99), audio->getSample (0, 99));
    EXPECT_EQ (out.getMagnitude (0, 100, 150), 0.0f);
    EXPECT_EQ (p.getState(), PreviewPlayback::paused);
    EXPECT_FALSE (p.isSounding());
    EXPECT_FLOAT_EQ (p.getCurrentGain(), 1.0f);

    // Nothing further comes out while paused.
    EXPECT_EQ (render (p, 50).getMagnitude (0, 50), 0.0f);
}

TEST (PreviewPlaybackFree, HostPlayingWrapsEvenWithoutLooping)
{
    auto audio = makeRamp (2, 1900); // shorter than the one-bar loop of 2000 samples
    auto p = makePlaying (audio, false);
    const auto out = render (p, 64, hostAt (3.95, true));

    // h = 3.95 beats: target 1975 mod 1900 = 75, 25 samples left to the loop end.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, 75));
    EXPECT_FLOAT_EQ (out.getSample (0, 24), audio->getSample (0, 99));
    EXPECT_FLOAT_EQ (out.getSample (0, 25), audio->getSample (0, 0));
    EXPECT_TRUE (p.isPlaying());
}

//==============================================================================
TEST (PreviewPlaybackLoopLength, BarsChosenFromTheDuration)
{
    struct Case
    {
        double duration, bpm;
        int num, den;
        double expectedBeats;
    };

    const Case cases[] = {
        {1.9, 120.0, 4, 4, 4.0},   // under one bar of 2 s
        {3.5, 120.0, 4, 4, 8.0},   // two bars
        {7.9, 120.0, 4, 4, 16.0},  // four bars
        {2.0, 120.0, 4, 4, 8.0},   // exactly one bar is not longer than the preview plus tolerance
        {1.975, 120.0, 4, 4, 4.0}, // the bar is longer than the preview by more than 20 ms
        {1.985, 120.0, 4, 4, 8.0}, // longer by less than the tolerance
        {8.5, 120.0, 4, 4, 32.0},  // two four-bar groups
        {16.0, 120.0, 4, 4, 48.0}, // a whole number of groups still needs the tolerance
        {30.0, 120.0, 4, 4, 64.0}, {1.0, 90.0, 3, 4, 3.0}, // a 3/4 bar at 90 bpm lasts 2 s
        {2.5, 90.0, 6, 8, 6.0},                            // 6/8 counts three quarter notes per bar
        {1.0, 0.0, 4, 4, 0.0},                             // no tempo: no grid
        {1.0, 120.0, 0, 4, 0.0},   {1.0, std::nan (""), 4, 4, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.duration) + " s at " + juce::String (c.bpm) + " bpm");
        EXPECT_DOUBLE_EQ (PreviewPlayback::getLoopLengthInBeats (c.duration, c.bpm, c.num, c.den),
                          c.expectedBeats);
    }
}

//==============================================================================
TEST (PreviewPlaybackSync, PositionFollowsTheHostAtSeveralTempos)
{
    struct Case
    {
        double bpm, ppq;
        int expectedIndex;
    };

    // A 2.6 s preview: at 120 bpm the loop is two bars (8 beats, 4000 samples).
    const Case cases[] = {
        {120.0, 0.0, 0},           {120.0, 1.0, 500},
        {120.0, 5.5, 2750 % 2600}, // past the preview's end inside the loop
        {120.0, 9.0, 500},         // second time round the loop
        {60.0, 1.25, 1250},        // 1000 samples per beat
        {140.0, 2.0, 857},         // 2 / 140 * 60 * 1000 = 857.14
        {120.0, -0.5, 2600 - 250}, // pre-roll: h = -0.5 beats
        {120.0, 0.001, 0},         // 0.5 samples rounds to even
        {120.0, 0.003, 2},         // 1.5 samples rounds to even
    };

    auto audio = makeRamp (2, 2600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm at " + juce::String (c.ppq));
        auto p = makePlaying (audio);
        p.setPosition (1300); // far from every target
        const auto out = render (p, 8, hostAt (c.ppq, true, c.bpm));
        EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, c.expectedIndex));
        EXPECT_FLOAT_EQ (out.getSample (1, 1), audio->getSample (1, (c.expectedIndex + 1) % 2600));
        EXPECT_DOUBLE_EQ (p.getTempo(), c.bpm);
    }
}

TEST (PreviewPlaybackSync, OneSampleOfDriftIsLeftAlone)
{
    auto audio = makeRamp (2, 2600);

    for (int drift : {-2, -1, 0, 1, 2})
    {
        SCOPED_TRACE (drift);
        auto p = makePlaying (audio);
        p.setPosition (500 + drift);
        const auto out = render (p, 4, hostAt (1.0, true));
        const auto expected = std::abs (drift) <= 1 ? 500 + drift : 500;
        EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, expected));
    }
}

TEST (PreviewPlaybackSync, LoopWrapsAtTheBarLineInsideABlock)
{
    auto audio = makeRamp (2, 3500); // two-bar loop of 4000 samples
    auto p = makePlaying (audio);
    p.setPosition (3990);

    // h = 7.98 beats: 10 samples to the loop end. The target 3990 wraps to 490 in the preview.
    const auto out = render (p, 32, hostAt (7.98, true));

    EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, 490));
    EXPECT_FLOAT_EQ (out.getSample (0, 9), audio->getSample (0, 499));
    EXPECT_FLOAT_EQ (out.getSample (0, 10), audio->getSample (0, 0));
    EXPECT_FLOAT_EQ (out.getSample (0, 31), audio->getSample (0, 21));
    EXPECT_EQ (p.getPosition(), 22);
}

TEST (PreviewPlaybackSync, ABeatOffsetShiftsTheHostPosition)
{
    auto audio = makeRamp (2, 3500);
    auto p = makePlaying (audio);
    p.setBeatOffset (4);
    const auto out = render (p, 4, hostAt (1.0, true));
    EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, 2500));
}

TEST (PreviewPlaybackSync, UnusableHostTempoPlaysFreely)
{
    auto audio = makeRamp (2, 1000);

    for (double bpm : {0.0, -10.0, std::nan ("")})
    {
        auto p = makePlaying (audio);
        p.setPosition (300);
        const auto out = render (p, 16, hostAt (2.0, true, bpm));
        EXPECT_FLOAT_EQ (out.getSample (0, 0), audio->getSample (0, 300));
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 16)));
    }
}

//==============================================================================
TEST (PreviewPlaybackTransport, HostStartResumesAndHostStopPauses)
{
    auto audio = makeConstant (2, 5000, 1.0f);
    PreviewPlayback p (audio);
    p.setSampleRate (testRate);
    p.start (false);

    // Host stops (it was never seen playing, so first start it).
    render (p, 8, hostAt (0.0, true));
    EXPECT_TRUE (p.isPlaying());

    auto out = render (p, 40, hostAt (0.1, false));
    EXPECT_EQ (p.getState(), PreviewPlayback::paused);

    // Fade-out over the ramp, then silence.
    for (int i = 0; i < previewRampLength; ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.0f - (float)(i + 1) / previewRampLength, 1.0e-5f);

    EXPECT_EQ (out.getMagnitude (0, previewRampLength, 40 - previewRampLength), 0.0f);

    out = render (p, 40, hostAt (0.0, true));
    EXPECT_TRUE (p.isPlaying());

    for (int i = 0; i < previewRampLength; ++i)
        ASSERT_NEAR (out.getSample (0, i), (float)(i + 1) / previewRampLength, 1.0e-5f);

    EXPECT_FLOAT_EQ (out.getSample (0, 30), 1.0f);
}

TEST (PreviewPlaybackTransport, AStoppedPlaybackIsNotResumedByTheHost)
{
    PreviewPlayback p (makeConstant (2, 100, 1.0f));
    p.setSampleRate (testRate);
    p.start (false);
    p.stop();

    // The fade-out runs past the end of a non-looping preview.
    p.setLooping (false);
    p.setPosition (95);
    render (p, 40);
    render (p, 8, hostAt (0.0, true));

    EXPECT_TRUE (p.isStopped());
    EXPECT_EQ (render (p, 8, hostAt (0.1, true)).getMagnitude (0, 8), 0.0f);
}

//==============================================================================
TEST (PreviewPlaybackGain, StartAndStopRampLinearlyOverTwentyMilliseconds)
{
    PreviewPlayback p (makeConstant (2, 1000, 1.0f));
    p.setSampleRate (testRate);
    p.start (true);
    auto out = render (p, 30);

    for (int i = 0; i < previewRampLength; ++i)
        ASSERT_FLOAT_EQ (out.getSample (1, i), (float)(i + 1) / previewRampLength);

    EXPECT_EQ (out.getSample (0, previewRampLength - 1), 1.0f); // the last step lands exactly
    EXPECT_EQ (out.getSample (0, 29), 1.0f);

    p.stop();
    EXPECT_TRUE (p.isSounding());
    out = render (p, 30);
    EXPECT_EQ (out.getSample (0, previewRampLength - 1), 0.0f);
    EXPECT_FALSE (p.isSounding());
    EXPECT_EQ (render (p, 10).getMagnitude (0, 10), 0.0f);
}

TEST (PreviewPlaybackGain, StartWithoutFadeIsImmediateAndSampleRateFinishesAFade)
{
    PreviewPlayback p (makeConstant (2, 1000, 1.0f));
    p.setSampleRate (testRate);
    p.start (false);
    EXPECT_FLOAT_EQ (render (p, 1).getSample (0, 0), 1.0f);

    p.stop();
    p.setSampleRate (48000.0);
    EXPECT_FALSE (p.isRamping());
    EXPECT_EQ (p.getCurrentGain(), 0.0f);
    EXPECT_DOUBLE_EQ (p.getDuration(), 1000.0 / 48000.0);

    p.setSampleRate (0.0);
    EXPECT_DOUBLE_EQ (p.getSampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ (p.getDuration(), 1000.0 / 48000.0);
}

TEST (PreviewPlaybackGain, CrossfadeCopyKeepsTheOldPositionWhileTheCurrentFadesIn)
{
    auto audio = makeRamp (2, 1000);
    auto current = makePlaying (audio);
    current.setPosition (100);

    PreviewPlayback copy (nullptr);
    copy = current;
    copy.stop();
    current.restartGainRampFromSilence();
    current.setPosition (600);

    juce::AudioBuffer<float> out (2, previewRampLength);
    out.clear();
    copy.render (out, {});
    current.render (out, {});

    for (int i = 0; i < previewRampLength; ++i)
    {
        const auto in = (float)(i + 1) / previewRampLength;
        ASSERT_NEAR (out.getSample (0, i),
                     (1.0f - in) * audio->getSample (0, 100 + i) + in * audio->getSample (0, 600 + i),
                     1.0e-5f);
    }

    EXPECT_FALSE (copy.isSounding());
    EXPECT_EQ (copy.getAudio(), current.getAudio());
}

//==============================================================================
TEST (PreviewPlaybackBeatOffset, JumpsAreWholeFourBeatGroups)
{
    struct Case
    {
        int previewSamples, playingPosition, beatOffset, requested;
        bool reset;
        int expectedOffset;
    };

    // 500 samples per beat; an 8-beat preview has B = 8.
    const Case cases[] = {
        {4000, 1200, 0, 2600, false, 4}, // host in group 0 beat 2, asks for group 1
        {4000, 1200, 0, 600, false, 0},  // same group: no shift
        {4000, 1200, 4, 600, false, 4},  // host beat 6 (group 1) back to group 0: -4 wraps to 4
        {4000, 3200, 0, 200, false, 4},  // host beat 6 to group 0
        {4000, 1200, 4, 2600, true, 0},  // reset
        {200, 100, 3, 150, false, 0},    // shorter than a beat: B = 0
        {1950, 100, 0, 1800, false, 0},  // 3.9 beats count as B = 4: any group is group 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.playingPosition) + " -> " + juce::String (c.requested));
        PreviewPlayback p (makeConstant (1, c.previewSamples, 0.1f));
        p.setSampleRate (testRate);
        p.setPosition (c.playingPosition);
        p.setBeatOffset (c.beatOffset);
        p.applyBeatOffsetFor (c.requested, c.reset);
        EXPECT_EQ (p.getBeatOffset(), c.expectedOffset);
    }
}
