// The two gesture effects that re-read a region at a changing speed: stop-and-reverse and the
// tape stop. Ramps make the read positions visible: sample i of the input holds i (plus an
// offset), so an output sample tells where the read head was.

#include <editor/compressor_two_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/stop_reverse_effect.h>
#include <editor/vinyl_stop_effect.h>

#include <common/sv_allocation_counter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace gesturetest
{
/** Stereo ramps: channel 0 holds offset + i, channel 1 its negative. */
juce::AudioBuffer<float> makeRamp (int numSamples, float offset = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        buffer.setSample (0, i, offset + (float)i);
        buffer.setSample (1, i, -(offset + (float)i));
    }

    return buffer;
}

/** An effect of the class and the region its passes take. */
template <typename Effect> struct Gesture
{
    Gesture() = default;

    explicit Gesture (float brakeSeconds)
    {
        if constexpr (std::is_same_v<Effect, VinylStopEffect>)
            effect.brakeTime.setNormalisedValue (effect.brakeTime.toNormalised (brakeSeconds));
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, double sampleRate)
    {
        auto audio = EditorAudio::create (input.getNumChannels(), input.getNumSamples(),
                                          {{sampleRate, 120.0}, 0.0, false}, AudioSourceKind::localFile);
        audio->getSamplesForWriting().makeCopyOf (input);
        effect.process (*audio, 0, region);
        return audio->getSamples();
    }

    Effect effect{juce::ValueTree (std::is_same_v<Effect, VinylStopEffect> ? "TAPESTOP" : "STOPREVERSE"), nullptr};
    EditorEffectRegion region{juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr,
                              &effect};
};

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

/** The first sample index of channel 0 where the two differ, or the length. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (0, i) != b.getSample (0, i))
            return i;

    return a.getNumSamples();
}
} // namespace gesturetest

using namespace gesturetest;

//==============================================================================
TEST (LinearReader, InterpolatesInsideAndHoldsAtTheEdges)
{
    const float samples[] = {1.0f, 3.0f, 7.0f};

    const struct
    {
        double position;
        float expected;
    } cases[] = {{0.0, 1.0f}, {0.5, 2.0f}, {1.25, 4.0f}, {2.0, 7.0f}, {2.7, 7.0f}, {9.0, 7.0f}, {-0.5, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_FLOAT_EQ (readInterpolated (samples, 3, c.position), c.expected);
    }

    EXPECT_FLOAT_EQ (readInterpolated (samples, 1, 0.7), 1.0f);
}

//==============================================================================
TEST (StopAndReverseEffect, ThousandSamplesStopHalfWayAndPlayBackReversed)
{
    const auto input = makeRamp (1000);
    const auto output = Gesture<StopAndReverseEffect>().run (input, 48000.0);

    // The first tenth is untouched.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;

    // The gesture: the head starts at full speed from 100, stops at the middle of the gesture
    // (sample 500), at about a quarter of the gesture's length further on, and runs back to
    // about 101.
    EXPECT_FLOAT_EQ (output.getSample (0, 100), 100.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 101), 101.0f);
    EXPECT_NEAR (output.getSample (0, 500), 300.0f, 1.0f);
    EXPECT_NEAR (output.getSample (0, 899), 101.0f, 1.0f);

    for (int i = 101; i < 900; ++i)
    {
        const auto step = output.getSample (0, i) - output.getSample (0, i - 1);
        const auto speed = 1.0f - 2.0f * (float)(i - 1 - 100) / 800.0f;
        ASSERT_NEAR (step, speed, 1.0e-3f) << i;
    }

    // The tail: the audio backwards from where the head ended, one sample per sample.
    const auto from = output.getSample (0, 900);
    EXPECT_NEAR (from, 101.0f, 1.0f);
    EXPECT_EQ (from, std::floor (from));

    for (int i = 900; i < 1000; ++i)
        ASSERT_EQ (output.getSample (0, i), from - (float)(i - 900)) << i;

    // Every channel takes the same gesture.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (output.getSample (1, i), -output.getSample (0, i)) << i;
}

TEST (StopAndReverseEffect, ShortBlocksReadOnlyTheirOwnSamples)
{
    // Every output sample is one of the input's or lies between two of them: an offset ramp
    // shows a read before the first sample or after the last as a value out of its range.
    for (int n = 1; n <= 64; ++n)
    {
        SCOPED_TRACE (n);
        const auto input = makeRamp (n, 10.0f);
        const auto output = Gesture<StopAndReverseEffect>().run (input, 48000.0);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_GE (output.getSample (0, i), 10.0f) << i;
            ASSERT_LE (output.getSample (0, i), 10.0f + (float)(n - 1)) << i;
        }

        // A block whose gesture would last no sample is left as it is.
        if ((int)(n * 0.8) == 0)
        {
            EXPECT_TRUE (sameSamples (output, input));
        }
    }
}

//==============================================================================
TEST (VinylStopEffect, BrakingStartsAFifthOfTheBrakeTimeInAtMostAfterAFifthOfASecond)
{
    // At 1 kHz, so that a second is 1000 samples. The head moves at full speed for its first
    // step, so the first sample it changes is the one after.
    const struct
    {
        float brakeSeconds;
        int start;
    } cases[] = {{0.1f, 20}, {0.5f, 100}, {1.0f, 200}, {2.0f, 200}, {10.0f, 200}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.brakeSeconds);
        const auto input = makeRamp (20000, 1.0f);
        const auto output = Gesture<VinylStopEffect> (c.brakeSeconds).run (input, 1000.0);
        EXPECT_EQ (firstDifference (output, input), c.start + 2);
    }
}

TEST (VinylStopEffect, HeadSlowsToAStopFadesOutAndTheRestIsSilent)
{
    // 0.5 s at 1 kHz: the braking starts at 100 and lasts 400 samples, over which the head
    // covers about 200 samples, fading over the last 40.
    const auto input = makeRamp (1000);
    const auto output = Gesture<VinylStopEffect> (0.5f).run (input, 1000.0);

    for (int i = 100; i < 460; ++i)
    {
        const auto speed = 1.0f - (float)(i - 1 - 100) / 400.0f;

        if (i > 100)
        {
            ASSERT_NEAR (output.getSample (0, i) - output.getSample (0, i - 1), speed, 1.0e-3f) << i;
        }
    }

    EXPECT_NEAR (output.getSample (0, 459), 300.0f, 2.0f);

    for (int i = 461; i < 500; ++i)
    {
        const auto gain = 10.0f * (1.0f - (float)(i - 100) / 400.0f);
        ASSERT_LT (std::abs (output.getSample (0, i)), std::abs (output.getSample (0, i - 1))) << i;
        ASSERT_NEAR (output.getSample (0, i), gain * 300.0f, 6.0f) << i;
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (output.getMagnitude (c, 500, 500), 0.0f);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (output.getSample (1, i), -output.getSample (0, i)) << i;
}

TEST (VinylStopEffect, ShorterRegionsEndStillMoving)
{
    // A brake time of 2 s at 1 kHz: the braking runs from 200 to 2000.
    const struct
    {
        int length;
        bool silentEnd;
    } cases[] = {{150, false}, {600, false}, {1999, false}, {2000, false}, {2500, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        const auto input = makeRamp (c.length, 1.0f);
        const auto output = Gesture<VinylStopEffect> (2.0f).run (input, 1000.0);

        if (c.length <= 200)
        {
            EXPECT_TRUE (sameSamples (output, input));
        }

        const auto last = output.getSample (0, c.length - 1);
        EXPECT_EQ (last == 0.0f, c.silentEnd);

        for (int i = 0; i < juce::jmin (c.length, 2000); ++i)
        {
            ASSERT_GE (output.getSample (0, i), 0.0f) << i;
            ASSERT_LE (output.getSample (0, i), (float)c.length) << i;
        }
    }
}

//==============================================================================
TEST (GestureEffects, RateZeroAndTinyBlocksLeaveTheAudioAsItIs)
{
    // With no rate the tape stop brakes over no samples; a one-sample block gives
    // stop-and-reverse no gesture; the compressor has no time constant. None divides by zero.
    struct Case
    {
        const char* what;
        int length;
        double sampleRate;
        std::function<juce::AudioBuffer<float> (const juce::AudioBuffer<float>&, double)> run;
    };

    const auto tapeStop = [] (const juce::AudioBuffer<float>& in, double r) { return Gesture<VinylStopEffect> (0.5f).run (in, r); };
    const auto stopReverse = [] (const juce::AudioBuffer<float>& in, double r) { return Gesture<StopAndReverseEffect>().run (in, r); };

    const Case cases[] = {
        {"tape stop, rate 0", 1000, 0.0, tapeStop},
        {"tape stop, 3 samples", 3, 48000.0, tapeStop},
        {"stop and reverse, 1 sample", 1, 48000.0, stopReverse},
        {"stop and reverse, no samples", 0, 48000.0, stopReverse},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = makeRamp (c.length, 0.25f);
        EXPECT_TRUE (sameSamples (c.run (input, c.sampleRate), input));
    }

    // Three samples still make a gesture of two: it starts at the first sample, takes one step
    // at full speed and ends where it began.
    const auto three = Gesture<StopAndReverseEffect>().run (makeRamp (3, 0.25f), 48000.0);
    EXPECT_FLOAT_EQ (three.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (three.getSample (0, 1), 1.25f);
    EXPECT_FLOAT_EQ (three.getSample (0, 2), 1.25f);
}

TEST (GestureEffects, RepeatedPassesAndClonesGiveTheSameOutput)
{
    const auto input = makeRamp (4800, 3.0f);
    const auto longer = makeRamp (9600);

    Gesture<StopAndReverseEffect> stopReverse;
    Gesture<VinylStopEffect> tapeStop (0.3f);
    const auto stopReverseFirst = stopReverse.run (input, 8000.0);
    const auto tapeStopFirst = tapeStop.run (input, 8000.0);

    stopReverse.run (longer, 8000.0);
    tapeStop.run (longer, 8000.0);

    EXPECT_TRUE (sameSamples (stopReverse.run (input, 8000.0), stopReverseFirst));
    EXPECT_TRUE (sameSamples (tapeStop.run (input, 8000.0), tapeStopFirst));

    auto clone = tapeStop.effect.clone (nullptr);
    auto audio = EditorAudio::create (2, 4800, {{8000.0, 120.0}, 0.0, false}, AudioSourceKind::localFile);
    audio->getSamplesForWriting().makeCopyOf (input);
    clone->process (*audio, 0, tapeStop.region);
    EXPECT_TRUE (sameSamples (audio->getSamples(), tapeStopFirst));
}

//==============================================================================
TEST (GestureEffects, ASecondPassAtASizeSeenBeforeAllocatesNothing)
{
    // The render thread's rule: the first pass at a block size may grow the effect's buffers,
    // every later one at that size or a smaller one allocates nothing.
    juce::Random random (17);
    auto noise = makeRamp (48000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, (random.nextFloat() - 0.5f) * (i % 9000 < 30 ? 6.0f : 0.8f));

    const AudioProcessingSpec spec{{48000.0, 120.0}, 0.0, false};
    auto full = EditorAudio::create (2, 48000, spec, AudioSourceKind::localFile);
    auto part = EditorAudio::create (2, 20000, spec, AudioSourceKind::localFile);

    CompressorTwoEffect plainCompressor (juce::ValueTree ("COMPRESSOR_TWO"), nullptr);
    CompressorTwoEffect presenceCompressor (juce::ValueTree ("COMPRESSOR_TWO"), nullptr);
    presenceCompressor.presence.setNormalisedValue (1.0);
    presenceCompressor.compressionAmount.setNormalisedValue (0.8);
    StopAndReverseEffect stopReverse (juce::ValueTree ("STOPREVERSE"), nullptr);
    VinylStopEffect tapeStop (juce::ValueTree ("TAPESTOP"), nullptr);
    tapeStop.brakeTime.setNormalisedValue (tapeStop.brakeTime.toNormalised (0.5f));

    const struct
    {
        const char* what;
        EditorEffect& effect;
    } cases[] = {{"compressor", plainCompressor},
                 {"compressor with presence", presenceCompressor},
                 {"stop and reverse", stopReverse},
                 {"tape stop", tapeStop}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr,
                                   &c.effect);
        const auto pass = [&] (EditorAudio& audio)
        {
            auto& samples = audio.getSamplesForWriting();

            for (int channel = 0; channel < 2; ++channel)
                samples.copyFrom (channel, 0, noise, channel, 0, samples.getNumSamples());

            c.effect.process (audio, 0, region);
        };

        pass (*full);
        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { pass (*full); }), 0);
        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { pass (*part); }), 0);
        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { pass (*full); }), 0);
    }
}
