#include <common/sv_allocation_counter.h>

#include <editor/delay_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace delayeffecttest
{
EditorAudio::Ptr makeAudio (int numChannels, int numSamples, double rate = 44100.0, double tempo = 120.0)
{
    AudioProcessingSpec spec;
    spec.timebase.sampleRate = rate;
    spec.timebase.tempo = tempo;
    return EditorAudio::create (numChannels, numSamples, spec, AudioSourceKind::localFile);
}

/** A delay on its own tree: free time at position 0 (10 ms), the filters wide open (low-pass
    at its top, high-pass at its bottom), no feedback, wet only.
*/
struct Delay
{
    Delay()
    {
        delay.cutoffLowPass.setNormalisedValue (1.0);
        delay.cutoffHighPass.setNormalisedValue (0.0);
        delay.time.setNormalisedValue (0.0);
        delay.feedback.setNormalisedValue (0.0);
        delay.mix.setNormalisedValue (1.0);
    }

    void setSync (double position) { delay.delaySync.getValueObject() = position; }
    void setMode (double position) { delay.delayMode.getValueObject() = position; }

    DelayEffect delay{juce::ValueTree ("DELAY"), nullptr};
};

/** A four-beat region with no modulation of its own. */
struct PlainRegion
{
    EditorEffectRegion region{juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, nullptr};
};

/** What enters a delay line for an input: the input through the low-pass, then the high-pass,
    as the effect sets them up (resonance 0, drive 1, ceiling 2).
*/
std::vector<float> enteringSignal (const DelayEffect& delay, const std::vector<float>& input, float rate)
{
    ZFilter_SVF_TwoPole_TanDrive lowPass ("lp"), highPass ("hp");

    for (auto* f : {&lowPass, &highPass})
    {
        f->sampleRate = rate;
        f->inverseSampleRate = 1.0f / rate;
    }

    highPass.lowPassGain = 0.0f;
    highPass.highPassGain = 1.0f;
    lowPass.setCutoffAndResonance (delay.cutoffLowPass.getRealValue(), 0.0f);
    highPass.setCutoffAndResonance (delay.cutoffHighPass.getRealValue(), 0.0f);

    std::vector<float> out;

    for (auto x : input)
        out.push_back (highPass.processSample (lowPass.processSample (x)));

    return out;
}

std::vector<float> impulse (int numSamples)
{
    std::vector<float> v ((size_t) numSamples, 0.0f);
    v[0] = 1.0f;
    return v;
}

std::vector<float> channelOf (const EditorAudio& audio, int channel)
{
    const auto* p = audio.getSamples().getReadPointer (channel);
    return {p, p + audio.getNumSamples()};
}

void fill (EditorAudio& audio, int channel, const std::vector<float>& v)
{
    std::copy (v.begin(), v.end(), audio.getSamplesForWriting().getWritePointer (channel));
}

/** Checks that out[i] is in[i - delay] (0 before it) to a small tolerance. */
void expectDelayedCopy (const std::vector<float>& out, const std::vector<float>& in, int delay)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto expected = (int) i >= delay ? in[i - (size_t) delay] : 0.0f;
        ASSERT_NEAR (out[i], expected, 1.0e-6f) << "sample " << i;
    }
}

int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i]) > 1.0e-6f)
            return (int) i;

    return -1;
}
} // namespace delayeffecttest

using namespace delayeffecttest;

TEST (DelayEffectTime, FreeAndSyncedTimesAndTheirTexts)
{
    const struct
    {
        double sync;
        float time;
        double secondsPerBeat;
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, 0.0f, 0.5, 0.01, "10.0ms"},
        {0.0, 1.0f, 0.5, 1.0, "1000.0ms"},
        {0.0, 0.5f, 0.5, 0.071875, "71.9ms"},
        {0.0, 0.25f, 0.5, 0.01 + 0.99 / 256.0, "13.9ms"},
        {0.0, 1.5f, 0.5, 1.0, "1000.0ms"}, // limited to 0..1
        {1.0, 7.0f / 12.0f, 0.5, 0.5, "1/4"},
        {1.0, 1.0f, 0.5, 2.0, "1/1"},
        {1.0, 0.25f, 0.5, 0.125, "1/16"},
        {1.0, 9.0f / 12.0f, 0.5, 1.0, "2/4"},   // stored as written, not reduced
        {1.0, 6.0f / 12.0f, 0.5, 0.375, "3/16"},
        {1.0, 0.5f / 12.0f, 0.5, 0.0625, "1/32"}, // a half rounds away from zero
        {1.0, 2.0f / 12.0f, 0.6, 0.6 / 6.0, "1/24"},
        {1.0, -1.0f, 0.5, 0.03125, "1/64"},
        {0.3, 0.25f, 0.5, 0.125, "1/16"}, // any position above 0 is synced
        // Without a usable tempo the synced time is the free time of the same value.
        {1.0, 0.5f, 0.0, 0.071875, "3/16"},
        {1.0, 0.5f, -1.0, 0.071875, "3/16"},
        {1.0, 0.5f, std::numeric_limits<double>::infinity(), 0.071875, "3/16"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sync) + " " + juce::String (c.time) + " " + juce::String (c.secondsPerBeat));
        Delay d;
        d.setSync (c.sync);
        d.delay.time.setNormalisedValue (c.time);
        EXPECT_EQ (d.delay.isTempoSynced(), c.sync != 0.0);
        EXPECT_NEAR (d.delay.getDelayTimeSeconds (c.time, c.secondsPerBeat), c.seconds, 1.0e-6);
        EXPECT_EQ (d.delay.getTimeText(), c.text);
    }

    Delay d;
    ASSERT_EQ (d.delay.syncBeats.size(), DelayEffect::getNoteValues().size());
    EXPECT_DOUBLE_EQ (d.delay.syncBeats[2], 1.0 / 6.0);
    EXPECT_DOUBLE_EQ (d.delay.syncBeats[9], 2.0);
}

TEST (DelayEffectProcess, MixZeroLeavesTheInputWhateverTheRest)
{
    juce::Random random (5);

    for (double mode : {0.0, 1.0})
        for (int channels : {1, 2})
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (channels));
            Delay d;
            d.setMode (mode);
            d.delay.mix.setNormalisedValue (0.0);
            d.delay.feedback.setNormalisedValue (0.9);
            d.delay.time.setNormalisedValue (0.1);
            d.delay.cutoffLowPass.setNormalisedValue (0.3);
            auto audio = makeAudio (channels, 3000);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 3000; ++i)
                    audio->getSamplesForWriting().setSample (c, i, random.nextFloat() - 0.5f);

            const auto before = audio->getSamples();
            PlainRegion plain;
            d.delay.process (*audio, 0, plain.region);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_EQ (audio->getSamples().getSample (c, i), before.getSample (c, i));
        }
}

TEST (DelayEffectProcess, StereoEchoesArriveOneSampleAfterTheDelayAndRepeatByTheFeedback)
{
    // 10 ms at 44.1 kHz is 441 samples: the echo of sample 0 is at 442, a repeat at 884.
    const int a = 441, n = 2000;

    for (float feedback : {0.0f, 0.5f})
    {
        SCOPED_TRACE (feedback);
        Delay d;
        d.delay.cutoffLowPass.setNormalisedValue (0.6);
        d.delay.cutoffHighPass.setNormalisedValue (0.2);
        d.delay.feedback.setNormalisedValue (feedback);
        auto audio = makeAudio (2, n);
        fill (*audio, 0, impulse (n));
        PlainRegion plain;
        d.delay.process (*audio, 0, plain.region);

        const auto entering = enteringSignal (d.delay, impulse (n), 44100.0f);
        std::vector<float> expected ((size_t) n, 0.0f);

        // Repeat k comes (a + 1) k samples late, scaled by the feedback k - 1 times.
        for (int i = a + 1; i < n; ++i)
        {
            auto gain = 1.0f;

            for (int late = a + 1; late <= i; late += a + 1, gain *= feedback)
                expected[(size_t) i] += gain * entering[(size_t) (i - late)];
        }

        expectDelayedCopy (channelOf (*audio, 0), expected, 0);

        // The other channel is an echo of its own input, which is silent.
        EXPECT_EQ (firstNonZero (channelOf (*audio, 1)), -1);
    }
}

TEST (DelayEffectProcess, PingPongCrossesFromLeftToRight)
{
    const int a = 441, n = 2000;

    for (int inputChannel : {0, 1})
    {
        SCOPED_TRACE (inputChannel);
        Delay d;
        d.setMode (1.0);
        auto audio = makeAudio (2, n);
        fill (*audio, inputChannel, impulse (n));
        PlainRegion plain;
        d.delay.process (*audio, 0, plain.region);

        // Both inputs enter the left line: the left echo at a + 1, the right one a later.
        const auto entering = enteringSignal (d.delay, impulse (n), 44100.0f);
        expectDelayedCopy (channelOf (*audio, 0), entering, a + 1);
        expectDelayedCopy (channelOf (*audio, 1), entering, 2 * a + 1);
    }

    // The right echo returns into the left line scaled by the feedback squared.
    Delay d;
    d.setMode (1.0);
    d.delay.feedback.setNormalisedValue (0.5);
    auto audio = makeAudio (2, n);
    fill (*audio, 0, impulse (n));
    PlainRegion plain;
    d.delay.process (*audio, 0, plain.region);
    const auto entering = enteringSignal (d.delay, impulse (n), 44100.0f);
    const auto left = channelOf (*audio, 0);
    for (int k : {0, 10})
        EXPECT_NEAR (left[(size_t) (3 * a + 2 + k)], entering[(size_t) (2 * a + 1 + k)] + entering[(size_t) k] * 0.25f, 1.0e-6f);
}

TEST (DelayEffectProcess, MonoPingPongRunsAsStereo)
{
    const int n = 2000;
    juce::Random random (11);
    std::vector<float> input ((size_t) n);

    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    std::vector<float> outputs[2];

    for (double mode : {0.0, 1.0})
    {
        Delay d;
        d.setMode (mode);
        d.delay.feedback.setNormalisedValue (0.7);
        d.delay.mix.setNormalisedValue (0.5);
        auto audio = makeAudio (1, n);
        fill (*audio, 0, input);
        PlainRegion plain;
        d.delay.process (*audio, 0, plain.region);
        outputs[(int) mode] = channelOf (*audio, 0);
    }

    EXPECT_EQ (outputs[1], outputs[0]);
    EXPECT_NE (outputs[0], input);
}

TEST (DelayEffectProcess, SyncedDelaysFollowTheTempoAndWrapAroundTheLine)
{
    const struct
    {
        double tempo;
        float time;
        int expectedDelay; // where the echo of sample 0 arrives
    } cases[] = {
        {120.0, 0.0f, 1379}, // 1/64 at 120 BPM: 0.03125 s, 1378.125 samples
        {600.0, 7.0f / 12.0f, 4411}, // 1/4 at 600 BPM: 0.1 s
        // A whole note at 10 BPM is 24 s, 1058400 samples: 9824 beyond two 524288-sample lines.
        {10.0, 1.0f, 9825},
        // Far slower, the delay is limited before it is rounded and wraps out of this block.
        {1.0e-300, 1.0f, -1},
        // No usable tempo: the free time of the same value, 10 ms.
        {0.0, 0.0f, 442},
        {-60.0, 0.0f, 442},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f, 442},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM");
        Delay d;
        d.setSync (1.0);
        d.delay.time.setNormalisedValue (c.time);
        auto audio = makeAudio (2, 12000, 44100.0, c.tempo);
        fill (*audio, 0, impulse (12000));
        PlainRegion plain;
        d.delay.process (*audio, 0, plain.region);
        EXPECT_EQ (firstNonZero (channelOf (*audio, 0)), c.expectedDelay);
    }
}

TEST (DelayEffectProcess, AutomationMovesTimeFeedbackAndMixPerSample)
{
    const int n = 4000;

    // A modulation that only shifts a parameter: start 1.0 adds 0.5 over the whole region.
    struct Shifted
    {
        int parameter;
        int expectedEcho;        // where the echo of sample 0 arrives
        float expectedRepeat;    // the repeat's gain at twice that
    } cases[] = {
        {0, 3171, 0.0f},   // time 0.5: 71.875 ms, 3169.69 samples
        {1, 442, 0.5f},    // feedback 0.5
        {2, 442, 0.0f},    // mix 1.5, limited to 1: no change
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        Delay d;
        EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &d.delay);

        for (int p = 0; p < 3; ++p)
            region.getParameterPoint (p)->setKind (EffectModulationSettings::None);

        auto* point = region.getParameterPoint (c.parameter);
        point->setKind (EffectModulationSettings::Sweep);
        point->setStart (1.0);
        point->setAmount (0.0);

        auto audio = makeAudio (1, n);
        fill (*audio, 0, impulse (n));
        d.delay.process (*audio, 0, region);
        const auto out = channelOf (*audio, 0);
        const auto entering = enteringSignal (d.delay, impulse (n), 44100.0f);
        EXPECT_EQ (firstNonZero (out), c.expectedEcho);
        EXPECT_NEAR (out[(size_t) c.expectedEcho], entering[0], 1.0e-6f);

        if (2 * c.expectedEcho < n)
        {
            EXPECT_NEAR (out[(size_t) (2 * c.expectedEcho)],
                         entering[(size_t) c.expectedEcho] + c.expectedRepeat * entering[0], 1.0e-6f);
        }
    }

    // The mix sweeping from 0 to 1 over a constant input, which the high-pass keeps out of the
    // line once it settles: the output follows the dry gain min (2 - 2m, 1) along the region.
    Delay d;
    d.delay.mix.setNormalisedValue (0.0);
    d.delay.cutoffHighPass.setNormalisedValue (0.5);
    EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &d.delay);
    region.getParameterPoint (0)->setKind (EffectModulationSettings::None);
    region.getParameterPoint (1)->setKind (EffectModulationSettings::None);
    region.getParameterPoint (2)->setKind (EffectModulationSettings::Sweep);
    region.getParameterPoint (2)->setStart (0.5);
    region.getParameterPoint (2)->setAmount (1.0);

    auto audio = makeAudio (1, 40000);
    audio->getSamplesForWriting().getWritePointer (0)[0] = 0.0f;
    juce::FloatVectorOperations::fill (audio->getSamplesForWriting().getWritePointer (0), 0.5f, 40000);
    d.delay.process (*audio, 0, region);

    for (int i : {100, 15000, 20000, 30000, 35000, 39999})
    {
        SCOPED_TRACE (i);
        const auto m = (float) i / 40000.0f;
        EXPECT_NEAR (audio->getSamples().getSample (0, i), 0.5f * juce::jmin (2.0f - 2.0f * m, 1.0f), 2.0e-3f);
    }
}

TEST (DelayEffectProcess, EveryCallStartsSilentAndAllocatesNothingOnceGrown)
{
    const int n = 6000;
    juce::Random random (3);
    juce::AudioBuffer<float> input (2, n);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    auto render = [&] (DelayEffect& effect, int channels, double rate)
    {
        auto audio = makeAudio (channels, n, rate);

        for (int c = 0; c < channels; ++c)
            audio->getSamplesForWriting().copyFrom (c, 0, input, c, 0, n);

        PlainRegion plain;
        effect.process (*audio, 0, plain.region);
        return audio;
    };

    for (double mode : {0.0, 1.0})
    {
        SCOPED_TRACE (mode);
        Delay used, fresh;

        for (auto* d : {&used, &fresh})
        {
            d->setMode (mode);
            d->delay.feedback.setNormalisedValue (0.8);
            d->delay.mix.setNormalisedValue (0.6);
        }

        // Grown for a higher rate and fewer channels, then more channels, then back: each pass
        // gives what a delay never used before gives.
        render (used.delay, 1, 96000.0);
        render (used.delay, 2, 48000.0);
        const auto first = render (used.delay, 2, 44100.0);
        const auto expected = render (fresh.delay, 2, 44100.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (first->getSamples().getSample (c, i), expected->getSamples().getSample (c, i));

        // A delay just short of a whole line reads first the slots just below the top, which
        // the call before wrote: they are silent again, as for a delay never used before.
        Delay never;
        never.setMode (mode);
        never.delay.feedback.setNormalisedValue (0.8);
        never.delay.mix.setNormalisedValue (0.6);

        for (auto* d : {&used, &never})
        {
            d->setSync (1.0);
            d->delay.time.setNormalisedValue (1.0);
        }

        const auto nearlyTwoLines = 2.0 * 524288.0 - 100.0; // a whole note, in samples at 44.1 kHz
        const auto tempo = 4.0 * 60.0 * 44100.0 / nearlyTwoLines;
        auto renderAt = [&] (DelayEffect& effect)
        {
            auto audio = makeAudio (2, n, 44100.0, tempo);

            for (int c = 0; c < 2; ++c)
                audio->getSamplesForWriting().copyFrom (c, 0, input, c, 0, n);

            PlainRegion plain;
            effect.process (*audio, 0, plain.region);
            return audio;
        };

        const auto wrapped = renderAt (used.delay);
        const auto wrappedFresh = renderAt (never.delay);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (wrapped->getSamples().getSample (c, i), wrappedFresh->getSamples().getSample (c, i)) << c << " " << i;

        // A new delay grows its lines on its first call, and only then.
        auto audio = makeAudio (2, n);
        PlainRegion plain;
        Delay unused;
        EXPECT_GT (svtest_alloc::countAllocationsDuring ([&] { unused.delay.process (*audio, 0, plain.region); }), 0);
        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { used.delay.process (*audio, 0, plain.region); }), 0);

        // Following modulations allocates nothing either.
        EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &used.delay);

        for (int p = 0; p < 3; ++p)
        {
            region.getParameterPoint (p)->setKind (EffectModulationSettings::Sine);
            region.getParameterPoint (p)->setAmount (0.2);
        }

        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { used.delay.process (*audio, 0, region); }), 0);
    }
}

TEST (DelayEffectProcess, ABlockWithoutChannelsSamplesOrRateIsLeftAlone)
{
    Delay d;
    PlainRegion plain;

    for (auto audio : {makeAudio (0, 100), makeAudio (2, 0), makeAudio (2, 100, 0.0)})
    {
        if (audio->getNumSamples() > 0 && audio->getNumChannels() > 0)
            fill (*audio, 0, impulse (100));

        const auto before = audio->getSamples();
        d.delay.process (*audio, 0, plain.region);

        for (int c = 0; c < audio->getNumChannels(); ++c)
            for (int i = 0; i < audio->getNumSamples(); ++i)
                EXPECT_EQ (audio->getSamples().getSample (c, i), before.getSample (c, i));
    }
}
