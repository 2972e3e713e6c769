// Tempo and pitch changes of editor audio: exact output lengths with the hits where the new
// tempo puts them, transposition by frequency, the tempo limits and their texts, the peak
// limit, stretches running side by side, and the progressive stretch whose front is handed out
// while the rest is stretched.

#include <editor/time_stretch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace stretchtest
{
// Used both to build the sources and to turn frames of a result back into seconds. At this rate a
// beat at 120 bpm is 22050 frames.
constexpr double rate = 44100.0;

/** A loop of short decaying noise bursts, one on every beat, the first on sample 0. */
juce::AudioBuffer<float> makeClickLoop (double tempo, int beats, int channels)
{
    // Kept fractional so that the total length is rounded once, from the whole product. Eight
    // beats at 120 bpm give 176400 frames; zero beats give a buffer with channels but no samples.
    const auto beatFrames = rate * 60.0 / tempo;
    juce::AudioBuffer<float> loop (channels, (int) std::lround (beatFrames * beats));
    loop.clear();
    // The fixed seed makes loops of the same shape identical on every call, so a failing
    // comparison can be repeated.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int beat = 0; beat < beats; ++beat)
    {
        // Rounded from the product for each beat, not added up, so rounding errors cannot build up
        // towards the end of the loop.
        const auto start = (int) std::lround (beat * beatFrames);

        for (int i = 0; i < 200; ++i)
        {
            // The burst starts at up to 0.8 and has decayed to about 0.005 after 200 frames (a
            // factor of e^-5), so each beat has one sharp start. The value is drawn outside the
            // channel loop, which makes all channels equal.
            const auto value = 0.8f * std::exp (-(float) i / 40.0f) * noise (random);

            for (int channel = 0; channel < channels; ++channel)
                loop.setSample (channel, start + i, value);
        }
    }

    return loop;
}

// The amplitude may exceed 1, since float samples are not clipped; the peak tests depend on that.
// The tone starts at phase 0 in every channel, and a fraction of a frame in the length is dropped.
juce::AudioBuffer<float> makeSine (double frequency, double seconds, float amplitude, int channels = 1)
{
    juce::AudioBuffer<float> sine (channels, (int) (rate * seconds));

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (channel, i,
                            amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return sine;
}

/** Where the bursts start: the first sample above a third of the peak after at least 50 ms
    below it.
*/
std::vector<double> onsetSecondsOf (const juce::AudioBuffer<float>& audio)
{
    // Relative to the result's own peak, so a change of level does not move the onsets. Channel 0
    // alone is measured.
    const auto threshold = audio.getMagnitude (0, 0, audio.getNumSamples()) / 3.0f;
    const auto quietFrames = (int) (0.05 * rate);
    std::vector<double> onsets;
    // Starting one quiet span (2205 frames) before the audio lets a hit on sample 0 count: 0 -
    // (-2205) just reaches the required gap.
    int lastLoud = -quietFrames;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (std::abs (audio.getSample (0, i)) > threshold)
        {
            if (i - lastLoud >= quietFrames)
                onsets.push_back (i / rate);

            // Moved on by every loud sample, not only by onsets, so the gap is measured from the
            // end of a burst and its noisy decay is not counted as further hits.
            lastLoud = i;
        }
    }

    return onsets;
}

/** The frequency of a tone, from the rising zero crossings of the middle half of a channel. */
double frequencyOf (const juce::AudioBuffer<float>& audio)
{
    // Leaving out the outer quarters keeps the start and end of the stretched tone from disturbing
    // the measurement. For 88200 frames the window runs from 22050 to 66150.
    const auto first = audio.getNumSamples() / 4;
    const auto last = 3 * audio.getNumSamples() / 4;
    // crossings counts whole periods, not crossings: the first one found only marks where counting
    // starts.
    int firstCrossing = -1, lastCrossing = -1, crossings = 0;

    for (int i = first + 1; i < last; ++i)
    {
        // The strict test on one side and the inclusive one on the other count a sample of exactly
        // zero once.
        if (audio.getSample (0, i - 1) < 0.0f && audio.getSample (0, i) >= 0.0f)
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;

            lastCrossing = i;
        }
    }

    // Periods divided by the time they span, so 440 periods over 44000 frames give 441 Hz. With
    // fewer than two crossings there is no period to measure, and returning 0 avoids a division by
    // zero.
    return crossings > 0 ? crossings * rate / (lastCrossing - firstCrossing) : 0.0;
}

//==============================================================================
TEST (TimeStretch, HitsLandOnTheNewBeatsAndTheLengthIsExact)
{
    const struct
    {
        double sourceTempo, targetTempo;
        double semitones;
        int channels;
    } cases[] = {
        { 120.0, 100.0, 0.0, 2 }, // slower: beats 0.6 s apart
        { 120.0, 150.0, 0.0, 1 }, // faster: 0.4 s
        { 120.0, 100.0, 3.0, 2 }, // transposed as well
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceTempo) + " -> " + juce::String (c.targetTempo) + " bpm, "
                      + juce::String (c.semitones) + " semitones");
        const int beats = 8;
        const auto source = makeClickLoop (c.sourceTempo, beats, c.channels);
        juce::AudioBuffer<float> result;

        ASSERT_EQ (stretchAudio (&source, c.sourceTempo, result, c.targetTempo, rate, c.semitones), "");

        EXPECT_EQ (result.getNumChannels(), c.channels);
        // The length scales by source tempo over target tempo and is rounded down: 176400 frames
        // become 211680 at 100 bpm and 141120 at 150 bpm. Transposing must not change it.
        EXPECT_EQ (result.getNumSamples(), (int) std::floor (source.getNumSamples() * c.sourceTempo / c.targetTempo));

        const auto onsets = onsetSecondsOf (result);
        const auto beatSeconds = 60.0 / c.targetTempo;
        // Stops the test here on a lost or doubled hit, because the loop below indexes one onset
        // per beat.
        ASSERT_EQ ((int) onsets.size(), beats);
        EXPECT_LT (onsets[0], 0.002) << "the first hit stays at the start";

        // Each hit is compared with its absolute time, so a drift that grows from beat to beat
        // would show. At 100 bpm the last one belongs at 7 x 0.6 = 4.2 s, give or take 4 ms.
        for (int beat = 0; beat < beats; ++beat)
            EXPECT_NEAR (onsets[(size_t) beat], beat * beatSeconds, 0.004) << "beat " << beat;
    }
}

TEST (TimeStretch, SemitonesMoveTheFrequency)
{
    const struct
    {
        // The ratio is 2^(semitones / 12): 7 semitones give 2^(7/12), about 1.4983.
        double semitones, expectedRatio;
    } cases[] = {
        { 12.0, 2.0 },
        { -12.0, 0.5 },
        { 7.0, 1.4983 },
    };

    const auto source = makeSine (441.0, 2.0, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        juce::AudioBuffer<float> result;
        // Equal tempi leave the transposition as the sole change, hence the unchanged length
        // expected below.
        ASSERT_EQ (stretchAudio (&source, 120.0, result, 120.0, rate, c.semitones), "");

        EXPECT_EQ (result.getNumSamples(), source.getNumSamples());
        EXPECT_NEAR (frequencyOf (result) / 441.0, c.expectedRatio, 0.005);
    }
}

TEST (TimeStretch, TempoLimitsAndMissingInput)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto source = makeSine (441.0, 0.1, 0.5);

    const struct
    {
        bool withSource;
        double sourceTempo, targetTempo, sampleRate;
        // The error text, or empty where the call must succeed. The rows pin both ends of the
        // tempo range: 6 is refused and 6.01 accepted, 5000 accepted and 5001 refused.
        const char* expected;
    } cases[] = {
        { true, 6.0, 120.0, rate, "bpm too extreme" },
        { true, 120.0, 6.0, rate, "bpm too extreme" },
        { true, 6.01, 120.0, rate, "" },
        { true, 5000.0, 4999.0, rate, "" },
        { true, 5001.0, 120.0, rate, "bpm too extreme" },
        { true, 120.0, 5001.0, rate, "bpm too extreme" },
        { true, 0.0, 120.0, rate, "bpm too extreme" },
        { true, -120.0, 120.0, rate, "bpm too extreme" },
        { true, nan, 120.0, rate, "bpm too extreme" },
        { false, 120.0, 100.0, rate, "Cannot load file" },
        { false, 6.0, 100.0, rate, "bpm too extreme" }, // the tempi are checked first
        { true, 120.0, 100.0, 0.0, "sample rate not positive" },
        // 0.1 s at a factor of 5000 / 7 would last 71 s: allowed. A 2 s source would last
        // more than 900 s and is refused before anything is made.
        { true, 5000.0, 7.0, rate, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceTempo) + " -> " + juce::String (c.targetTempo) + " at "
                      + juce::String (c.sampleRate) + (c.withSource ? "" : ", no source"));
        // A shape that no successful row produces from the mono source, so an untouched
        // destination can be told from a rewritten one.
        juce::AudioBuffer<float> result (3, 17);
        const auto error = stretchAudio (c.withSource ? &source : nullptr, c.sourceTempo, result, c.targetTempo,
                                         c.sampleRate, 0.0);
        EXPECT_EQ (error, c.expected);

        if (error.isEmpty())
        {
            // Rounding down matters in these rows: 4410 frames at 6.01 -> 120 bpm come to 220.87
            // and give 220, and at 5000 -> 4999 bpm 4410.88 gives 4410.
            EXPECT_EQ (result.getNumSamples(), (int) std::floor (source.getNumSamples() * c.sourceTempo / c.targetTempo));
        }
        else
        {
            EXPECT_EQ (result.getNumChannels(), 3) << "the destination is left as it was";
            EXPECT_EQ (result.getNumSamples(), 17);
        }
    }
}

TEST (TimeStretch, AnOutputLongerThanFifteenMinutesIsRefused)
{
    const auto source = makeSine (441.0, 2.0, 0.5); // 2 s x 5000 / 7 = 1428 s
    juce::AudioBuffer<float> result (1, 5);

    EXPECT_EQ (stretchAudio (&source, 5000.0, result, 7.0, rate, 0.0), "stretched audio too long");
    EXPECT_EQ (result.getNumSamples(), 5);
}

TEST (TimeStretch, EmptyInputGivesEmptyOutput)
{
    // The second buffer has no channels either, so nothing may rely on a first channel being
    // there.
    const juce::AudioBuffer<float> cases[] = { juce::AudioBuffer<float> (2, 0), juce::AudioBuffer<float> (0, 0) };

    for (const auto& source : cases)
    {
        // Starts out filled with a different shape, so the result has to be emptied and given the
        // source's channel count. The transposition below is asked for to cover that setting on
        // empty input too.
        juce::AudioBuffer<float> result (1, 100);
        EXPECT_EQ (stretchAudio (&source, 120.0, result, 100.0, rate, 3.0), "");
        EXPECT_EQ (result.getNumChannels(), source.getNumChannels());
        EXPECT_EQ (result.getNumSamples(), 0);
    }
}

TEST (TimeStretch, OnlyAPeakAboveOneIsScaledDown)
{
    const struct
    {
        float amplitude;
        // The upper bound for the loud tone leaves room for float rounding. The quiet tone gets 10
        // % either way, as stretching may shift its peak a little, while normalising would lift it
        // to 1 and fail.
        float lowestPeak, highestPeak;
    } cases[] = {
        { 1.5f, 0.999f, 1.0001f }, // scaled so the peak is 1
        { 0.5f, 0.45f, 0.55f },    // left at its level, not normalised
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amplitude);
        const auto source = makeSine (441.0, 1.0, c.amplitude, 2);
        juce::AudioBuffer<float> result;
        ASSERT_EQ (stretchAudio (&source, 100.0, result, 120.0, rate, 2.0), "");

        const auto peak = std::max (result.getMagnitude (0, 0, result.getNumSamples()),
                                    result.getMagnitude (1, 0, result.getNumSamples()));
        EXPECT_GE (peak, c.lowestPeak);
        EXPECT_LE (peak, c.highestPeak);
    }
}

TEST (TimeStretch, ParallelCallsGiveTheSameResultAsOne)
{
    const auto source = makeClickLoop (120.0, 4, 2);
    juce::AudioBuffer<float> alone;
    // The reference is made before any thread starts, so it cannot be affected by a call running
    // beside it.
    ASSERT_EQ (stretchAudio (&source, 120.0, alone, 90.0, rate, -2.0), "");

    // Both vectors get their full size before the threads start. Each thread then writes only its
    // own element and nothing is reallocated, so no lock is needed.
    std::vector<juce::AudioBuffer<float>> results (4);
    std::vector<juce::String> errors (results.size());
    std::vector<std::thread> threads;

    // The index is captured by value because the loop goes on changing it while the threads run.
    // The rest is captured by reference and outlives the joins below.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back ([&, i] { errors[i] = stretchAudio (&source, 120.0, results[i], 90.0, rate, -2.0); });

    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (errors[i], "");
        ASSERT_EQ (results[i].getNumSamples(), alone.getNumSamples());

        // Compared exactly, without a tolerance: any state shared between the calls that leaked
        // into the samples would show up here.
        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < alone.getNumSamples(); ++s)
                ASSERT_EQ (results[i].getSample (channel, s), alone.getSample (channel, s)) << "sample " << s;
    }
}

TEST (TimeStretch, AProgressiveStretchIsTheWholeStretchDeliveredFromTheStart)
{
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> source;
        double sourceTempo, targetTempo, semitones;
    } cases[] = {
        { "2 s of clicks, 120 -> 100", makeClickLoop (120.0, 4, 2), 120.0, 100.0, 0.0 },
        { "8 beats of clicks, 120 -> 100, +3 semitones", makeClickLoop (120.0, 8, 2), 120.0, 100.0, 3.0 },
        { "faster, 120 -> 140", makeClickLoop (120.0, 8, 2), 120.0, 140.0, 0.0 },
        { "mono", makeClickLoop (120.0, 4, 1), 120.0, 100.0, 0.0 },
        { "a loud tone whose stretch peaks above 1", makeSine (441.0, 2.0, 1.5f, 2), 100.0, 120.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> whole;
        ASSERT_EQ (stretchAudio (&c.source, c.sourceTempo, whole, c.targetTempo, rate, c.semitones), "");

        juce::AudioBuffer<float> progressive, seen;
        std::vector<int> counts;
        // The channel pointer array seen at the first report. A reader handed the front of the
        // buffer would be left with stale pointers if it moved later.
        const float* const* sizedAt = nullptr;

        // Every frame as it was when it was reported, to compare with what it is in the end.
        auto onProgress = [&] (int count)
        {
            // By the first report the destination already has its final size, so the snapshot can
            // take its shape from it.
            if (counts.empty())
            {
                sizedAt = progressive.getArrayOfReadPointers();
                seen.setSize (progressive.getNumChannels(), progressive.getNumSamples());
                seen.clear();
            }

            EXPECT_EQ (progressive.getArrayOfReadPointers(), sizedAt) << "not reallocated after the first report";
            // A report is a running total from the start, so the new frames lie between the
            // previous count and this one. Reports of 1000 and then 2500 would copy frames 1000 to
            // 2499.
            const auto from = counts.empty() ? 0 : counts.back();
            ASSERT_GT (count, from);
            ASSERT_LE (count, progressive.getNumSamples());

            for (int channel = 0; channel < progressive.getNumChannels(); ++channel)
                seen.copyFrom (channel, from, progressive, channel, from, count - from);

            counts.push_back (count);
        };

        // Receives the peak of the unscaled samples, from which the gain below is derived.
        float peak = 0.0f;
        ASSERT_EQ (stretchAudioProgressively (&c.source, c.sourceTempo, progressive, c.targetTempo, rate, c.semitones,
                                              onProgress, peak),
                   "");

        ASSERT_EQ (progressive.getNumSamples(), whole.getNumSamples());
        ASSERT_EQ (progressive.getNumChannels(), whole.getNumChannels());
        ASSERT_GE (counts.size(), 4u);
        EXPECT_EQ (counts.back(), whole.getNumSamples()) << "the last report is the whole length";
        // For four beats at 120 -> 100 bpm the whole is 105840 frames, so the first report may
        // cover at most 26460.
        EXPECT_LE (counts.front(), whole.getNumSamples() / 4) << "the front is handed out early";

        // The samples are never scaled in place; the caller scales a copy as stretchAudio does.
        const auto gain = peak > 1.0f ? 1.0f / peak : 1.0f;
        // Ties the reported peak to the source: only the tone of amplitude 1.5 exceeds 1, while
        // the bursts stay below 0.8 and must not be scaled.
        EXPECT_EQ (peak > 1.0f, c.source.getMagnitude (0, c.source.getNumSamples()) > 1.0f);

        for (int channel = 0; channel < whole.getNumChannels(); ++channel)
        {
            // Two checks for each frame: the snapshot shows that a reported frame was final, and
            // the scaled sample shows that both functions compute the same audio, bit for bit.
            for (int i = 0; i < whole.getNumSamples(); ++i)
            {
                ASSERT_EQ (seen.getSample (channel, i), progressive.getSample (channel, i))
                    << "frame " << i << " changed after it was reported";
                ASSERT_EQ (progressive.getSample (channel, i) * gain, whole.getSample (channel, i)) << "frame " << i;
            }
        }
    }
}

TEST (TimeStretch, AProgressiveStretchReportsNothingForNothing)
{
    // Zero beats make two channels without samples, which succeeds but has nothing to report. The
    // other two calls fail on the tempo and on the missing source.
    const auto empty = makeClickLoop (120.0, 0, 2);
    const auto clicks = makeClickLoop (120.0, 2, 2);
    // One counter over all three calls, so a report from any of them fails the test.
    int reports = 0;
    float peak = 0.0f;
    juce::AudioBuffer<float> result;
    const auto count = [&reports] (int) { ++reports; };

    EXPECT_EQ (stretchAudioProgressively (&empty, 120.0, result, 100.0, rate, 0.0, count, peak), "");
    EXPECT_EQ (stretchAudioProgressively (&clicks, 3.0, result, 100.0, rate, 0.0, count, peak), "bpm too extreme");
    EXPECT_EQ (stretchAudioProgressively (nullptr, 120.0, result, 100.0, rate, 0.0, count, peak), "Cannot load file");
    EXPECT_EQ (reports, 0);
}
} // namespace stretchtest
