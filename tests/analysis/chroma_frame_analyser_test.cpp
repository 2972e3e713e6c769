/*
 * Drives ChromaAnalyser with synthetic tones, noise and silence and checks the per-frame results
 * it appends to a FeatureSeriesMap. The analyser is prepared first; process then takes blocks,
 * lowers the sample rate and adds frames once a warm-up is over, and flush tops the tracks up to
 * the length of series 5 and restarts the stream. makeTone and makeNoise supply the signals, feed
 * cuts them into blocks, and strongestChroma and meanFrom read the resulting tracks. The expected
 * frame counts follow from the decimation factor, the warm-up and the hop.
 */
#include <common/sv_allocation_counter.h>

#include <analysis/sv_chroma_analyser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace chroma_frame_test
{
using namespace SvAnalysis;

// At 44.1 kHz the decimation factor is 8, so one block becomes 128 reduced samples, exactly one
// hop. The eighth block completes the warm-up, and from there n blocks give n - 7 frames. Changing
// this size shifts the frame counts expected below.
constexpr int blockSize = 1024;
constexpr int firstChromaTrack = 56;
// Tracks 56 to 67 hold the twelve pitch classes from A upwards. The tests read 73 as the
// harmonicity, and 74 and 75 as the odd and even shares.
const int chromaResultTracks[] = {56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 72, 73, 74, 75};

struct Partial
{
    // Multiple of the fundamental frequency; 1 is the fundamental itself.
    int harmonic;
    float amplitude;
};

/** numChannels copies of a sum of harmonics of f0 (the same on every channel). */
std::vector<std::vector<float>> makeTone (double rate, int numSamples, int numChannels, double f0,
                                          const std::vector<Partial>& partials)
{
    std::vector<float> samples ((size_t)numSamples, 0.0f);

    for (const auto& p : partials)
        for (int i = 0; i < numSamples; ++i)
            samples[(size_t)i] += p.amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * f0 *
                                                                 p.harmonic * (double)i / rate);

    return std::vector<std::vector<float>> ((size_t)numChannels, samples);
}

// The fixed seed repeats the same noise on every run with one standard library, but
// std::normal_distribution may give other values with another library, so tests should not rely on
// exact samples. The result has a single channel.
std::vector<std::vector<float>> makeNoise (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> distribution (0.0f, 0.3f);
    std::vector<float> samples ((size_t)numSamples);

    for (auto& s : samples)
        s = distribution (random);

    return {samples};
}

/** Feeds the channels to the analyser in blocks of blockSize samples. */
void feed (ChromaAnalyser& analyser, const std::vector<std::vector<float>>& channels,
           FeatureSeriesMap& series)
{
    std::vector<const float*> pointers;

    for (const auto& c : channels)
        pointers.push_back (c.data());

    // The block refers to the local pointer array and to the caller's samples, so it must not be
    // kept after this function returns.
    const juce::dsp::AudioBlock<const float> all (pointers.data(), pointers.size(), channels[0].size());

    // Only whole blocks are fed. One second at 44.1 kHz gives 43 blocks, and the last 44100 -
    // 44032 = 68 samples are left out.
    for (size_t start = 0; start + blockSize <= channels[0].size(); start += blockSize)
        analyser.process (all.getSubBlock (start, blockSize), series);
}

// The strict comparison keeps the lowest index on a tie. An all-zero frame therefore also returns
// 0, the index of A, so this result alone does not tell A from silence.
int strongestChroma (const FeatureSeriesMap& series, size_t frame)
{
    int best = 0;

    for (int c = 1; c < 12; ++c)
        if (series.at (firstChromaTrack + c)[frame] > series.at (firstChromaTrack + best)[frame])
            best = c;

    return best;
}

// first must lie below the number of values, or the division is by zero. 43 blocks at 44.1 kHz
// give 36 frames, so starting at frame 8 averages 28 of them.
float meanFrom (const std::vector<float>& values, size_t first)
{
    return std::accumulate (values.begin() + (long)first, values.end(), 0.0f) /
           (float)(values.size() - first);
}

// The track may not exist before the first frame, and a const map has no operator[], hence the
// lookup with find.
size_t numChromaFrames (const FeatureSeriesMap& series)
{
    const auto it = series.find (firstChromaTrack);
    return it != series.end() ? it->second.size() : 0;
}

// From this frame on the 2048-sample frame holds only the signal, not the start-up zeros.
constexpr size_t firstFullFrame = 8;

//==============================================================================
TEST (ChromaAnalyser, DecimatesToAtMostAQuarterOfTheCdRate)
{
    struct Case
    {
        double rate;
        int factor;
        double effectiveRate;
    };

    // The factor is the smallest power of two that brings the rate down to 5512.5 Hz or less.
    // 48000 / 8 = 6000 is still too high, so it takes 16 and ends at 3000; rates already low
    // enough keep factor 1.
    const Case cases[] = {
        {44100.0, 8, 5512.5}, {48000.0, 16, 3000.0}, {22050.0, 4, 5512.5},
        {11025.0, 2, 5512.5}, {5512.5, 1, 5512.5},   {4000.0, 1, 4000.0},
    };

    ChromaAnalyser analyser;

    // One analyser serves all cases, so every prepare call must replace the factor and rate set by
    // the one before.
    for (const auto& c : cases)
    {
        analyser.prepare (c.rate, blockSize, 2);
        EXPECT_EQ (analyser.getDecimationFactor(), c.factor) << c.rate;
        EXPECT_EQ (analyser.getEffectiveSampleRate(), c.effectiveRate) << c.rate;
    }
}

TEST (ChromaAnalyser, FirstFrameFollowsTheWarmUpThenOnePerHop)
{
    // 1024 reduced samples fill the first frame, then every 128 more give one.
    struct Case
    {
        double rate;
        int numBlocks;
        size_t expectedFrames;
    };

    // 20 blocks at 48 kHz are 20 * 1024 / 16 = 1280 reduced samples: one frame after 1024, then
    // 256 / 128 = 2 more. Without decimation, the second block alone adds 1024 / 128 = 8.
    const Case cases[] = {
        {44100.0, 7, 0},  {44100.0, 8, 1},  {44100.0, 20, 13}, {48000.0, 15, 0},
        {48000.0, 16, 1}, {48000.0, 20, 3}, {5512.5, 1, 1},    {5512.5, 2, 9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.numBlocks << " blocks");

        ChromaAnalyser analyser;
        analyser.prepare (c.rate, blockSize, 1);
        FeatureSeriesMap series;
        feed (analyser, makeTone (c.rate, c.numBlocks * blockSize, 1, 440.0, {{1, 0.5f}}), series);

        EXPECT_EQ (numChromaFrames (series), c.expectedFrames);

        // operator[] creates a missing track as an empty one, so the cases that expect no frames
        // pass whether or not the analyser has made the tracks.
        for (const auto track : chromaResultTracks)
            EXPECT_EQ (series[track].size(), c.expectedFrames) << "track " << track;
    }
}

TEST (ChromaAnalyser, StrongestChromaIsTheTonesPitchClassAndEqualsTheHarmonicity)
{
    struct Case
    {
        const char* name;
        double rate;
        int numChannels;
        double frequency;
        int pitchClass; // 0 A, 1 Bb, ... 11 Ab
    };

    const Case cases[] = {
        {"A4 mono", 44100.0, 1, 440.0, 0},
        {"A4 stereo", 44100.0, 2, 440.0, 0},
        {"C4", 44100.0, 1, 261.6256, 3},
        {"G4", 44100.0, 2, 391.9954, 10},
        {"Eb5", 44100.0, 1, 622.2540, 6},
        {"A4 at 48 kHz", 48000.0, 2, 440.0, 0},
        {"A4 without decimation", 5512.5, 1, 440.0, 0},
        // The tuning follows the peaks in thirds of a semitone: two thirds sharp is still the note,
        // one third flat is read as the note below tuned two thirds sharp.
        {"A4 two thirds of a semitone sharp", 44100.0, 1, 440.0 * std::exp2 (2.0 / 36.0), 0},
        {"A4 one third of a semitone flat", 44100.0, 1, 440.0 * std::exp2 (-1.0 / 36.0), 11},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ChromaAnalyser analyser;
        analyser.prepare (c.rate, blockSize, c.numChannels);
        FeatureSeriesMap series;
        feed (analyser, makeTone (c.rate, (int)c.rate, c.numChannels, c.frequency, {{1, 0.5f}}), series);

        // Without this check the loop below could run zero times and the case would pass untested.
        // The 48 kHz case is the shortest, with 16 frames.
        ASSERT_GT (numChromaFrames (series), firstFullFrame);

        // The first frame comes after 1024 reduced samples, so a 2048-sample frame is filled 1024
        // / 128 = 8 hops later.
        for (auto frame = firstFullFrame; frame < numChromaFrames (series); ++frame)
        {
            ASSERT_EQ (strongestChroma (series, frame), c.pitchClass) << "frame " << frame;

            const auto strongest = series[firstChromaTrack + c.pitchClass][frame];
            // The comparison is exact because the harmonicity is expected to be the strongest
            // chroma value itself, not a separately rounded one.
            EXPECT_EQ (strongest, series[73][frame]) << "frame " << frame;
            EXPECT_GT (strongest, 0.5f) << "frame " << frame;
            // A single pure tone has nothing in any other pitch class.
            EXPECT_FLOAT_EQ (series[72][frame], 1.0f) << "frame " << frame;
        }
    }
}

TEST (ChromaAnalyser, SilenceAndNearSilenceGiveZeroFrames)
{
    const std::pair<const char*, float> cases[] = {{"digital silence", 0.0f},
                                                   {"far below the floor", 1.0e-6f}};

    for (const auto& [name, amplitude] : cases)
    {
        SCOPED_TRACE (name);

        ChromaAnalyser analyser;
        analyser.prepare (44100.0, blockSize, 2);
        FeatureSeriesMap series;
        feed (analyser, makeTone (44100.0, 30 * blockSize, 2, 440.0, {{1, amplitude}}), series);

        // Silent input must still add a frame per hop, 30 - 7 = 23 here, so that the tracks keep
        // their place in time.
        ASSERT_EQ (numChromaFrames (series), 23u);

        for (const auto track : chromaResultTracks)
            for (const auto v : series[track])
                ASSERT_EQ (v, 0.0f) << "track " << track;
    }
}

TEST (ChromaAnalyser, HarmonicsFoldIntoTheFundamentalAndSetTheOddAndEvenShares)
{
    // A3 with one strong overtone: the overtone's semitone (E5 for the 3rd, A4 for the 2nd) is moved
    // into A, and the share of the moved energy names the overtone's parity.
    struct Case
    {
        const char* name;
        std::vector<Partial> partials;
        bool expectOddAbove, expectEvenAbove;
    };

    // The pure tone has to stay first: it sets the baselines that the later cases are compared
    // with.
    const Case cases[] = {
        {"pure tone", {{1, 0.5f}}, false, false},
        {"strong 2nd harmonic", {{1, 0.5f}, {2, 0.4f}}, false, true},
        {"strong 3rd harmonic", {{1, 0.5f}, {3, 0.4f}}, true, false},
        {"strong 2nd and 3rd", {{1, 0.5f}, {2, 0.4f}, {3, 0.4f}}, true, true},
    };

    float pureOdd = 0.0f, pureEven = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ChromaAnalyser analyser;
        analyser.prepare (44100.0, blockSize, 1);
        FeatureSeriesMap series;
        feed (analyser, makeTone (44100.0, 44032, 1, 220.0, c.partials), series);

        for (auto frame = firstFullFrame; frame < numChromaFrames (series); ++frame)
            ASSERT_EQ (strongestChroma (series, frame), 0) << "frame " << frame;

        const auto odd = meanFrom (series[74], firstFullFrame);
        const auto even = meanFrom (series[75], firstFullFrame);

        if (c.partials.size() == 1)
        {
            pureOdd = odd;
            pureEven = even;
            continue;
        }

        // Comparing the two booleans tests both directions: an overtone must raise its own share
        // by more than 0.1 and must not raise the other share by that much.
        EXPECT_EQ (odd > pureOdd + 0.1f, c.expectOddAbove) << "odd " << odd << " against " << pureOdd;
        EXPECT_EQ (even > pureEven + 0.1f, c.expectEvenAbove) << "even " << even << " against " << pureEven;
    }
}

TEST (ChromaAnalyser, HarmonicToneIsMoreHarmonicThanNoise)
{
    // Each signal gets its own analyser and series, so the tone leaves no state behind for the
    // noise.
    const auto harmonicity = [] (const std::vector<std::vector<float>>& channels)
    {
        ChromaAnalyser analyser;
        analyser.prepare (44100.0, blockSize, 1);
        FeatureSeriesMap series;
        feed (analyser, channels, series);
        return meanFrom (series[73], firstFullFrame);
    };

    const auto tone = harmonicity (makeTone (44100.0, 44032, 1, 220.0, {{1, 0.5f}, {2, 0.25f}, {3, 0.15f}}));
    const auto noise = harmonicity (makeNoise (44032, 5));

    EXPECT_GT (tone, 0.5f);
    EXPECT_LT (noise, 0.2f);
}

//==============================================================================
TEST (ChromaAnalyser, FlushCatchesUpWithTheFrameCountAndStartsAfresh)
{
    struct Case
    {
        const char* name;
        int numBlocks;
        size_t numFrames; // the length of series 5 when flushing
    };

    // Before the flush the cases hold 0, 13, 0 and 2 frames. The flush has to add 3, 7, 40 and 0.
    const Case cases[] = {
        {"shorter than the warm-up", 3, 3},
        {"longer sound", 20, 20},
        {"nothing fed", 0, 40},
        {"already caught up", 9, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ChromaAnalyser analyser;
        analyser.prepare (44100.0, blockSize, 2);
        FeatureSeriesMap series;
        // Series 5 stands in for another analysis that has already produced this many frames; its
        // length is the target for the flush.
        series[5].assign (c.numFrames, 1.0f);

        if (c.numBlocks > 0)
            feed (analyser, makeTone (44100.0, c.numBlocks * blockSize, 2, 440.0, {{1, 0.5f}}), series);

        const auto framesBefore = numChromaFrames (series);
        analyser.flush (series);

        // The maximum states that a flush only appends: frames already present stay even if series
        // 5 is shorter.
        EXPECT_EQ (numChromaFrames (series), std::max (framesBefore, c.numFrames));

        for (const auto track : chromaResultTracks)
            EXPECT_EQ (series[track].size(), numChromaFrames (series)) << "track " << track;

        // The flush runs the tone's tail out: the frames that still hold some of it find A.
        if (c.numBlocks > 0)
            EXPECT_EQ (strongestChroma (series, numChromaFrames (series) - 1), 0);
        else
            for (const auto track : chromaResultTracks)
                for (const auto v : series[track])
                    ASSERT_EQ (v, 0.0f) << "track " << track;

        // Afresh: the next stream waits for its own warm-up again.
        const auto framesAfterFlush = numChromaFrames (series);
        // Seven blocks are 896 reduced samples, short of the 1024 needed, and the eighth completes
        // them. Samples left over from before the flush would make a frame appear too early.
        feed (analyser, makeTone (44100.0, 7 * blockSize, 2, 440.0, {{1, 0.5f}}), series);
        EXPECT_EQ (numChromaFrames (series), framesAfterFlush);
        feed (analyser, makeTone (44100.0, blockSize, 2, 440.0, {{1, 0.5f}}), series);
        EXPECT_EQ (numChromaFrames (series), framesAfterFlush + 1);
    }
}

TEST (ChromaAnalyser, PreparingAgainGivesWhatAFreshAnalyserGives)
{
    struct Case
    {
        const char* name;
        double earlierRate;
        int earlierBlockSize;
    };

    // The earlier stream is left in the middle, without a flush, so that the decimator holds its state.
    const Case cases[] = {
        {"same rate and block size", 44100.0, blockSize},
        {"same rate, smaller blocks", 44100.0, blockSize / 16},
        {"other factor", 48000.0, blockSize},
        {"no decimator", 5512.5, blockSize},
    };

    const auto tone = makeTone (44100.0, 24 * blockSize, 2, 440.0, {{1, 0.5f}, {3, 0.2f}});

    ChromaAnalyser fresh;
    fresh.prepare (44100.0, blockSize, 2);
    FeatureSeriesMap expected;
    feed (fresh, tone, expected);
    // Guards the comparison below, which would also succeed between two empty results.
    ASSERT_GT (numChromaFrames (expected), 0u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ChromaAnalyser analyser;
        analyser.prepare (c.earlierRate, c.earlierBlockSize, 2);
        FeatureSeriesMap earlier;
        const auto noise = makeNoise (c.earlierBlockSize, 7)[0];
        const float* pointers[] = {noise.data(), noise.data()};

        // Twelve blocks stop at different points: 1536 reduced samples in the first case, past the
        // warm-up, but only 96 with the 64-sample blocks, less than one hop.
        for (int i = 0; i < 12; ++i)
            analyser.process (juce::dsp::AudioBlock<const float> (pointers, 2, noise.size()), earlier);

        analyser.prepare (44100.0, blockSize, 2);
        FeatureSeriesMap series;
        feed (analyser, tone, series);

        // Whole tracks are compared for exact equality, so even a small remainder of the earlier
        // noise in the filters would fail the test.
        for (const auto track : chromaResultTracks)
            EXPECT_EQ (series[track], expected[track]) << "track " << track;
    }
}

TEST (ChromaAnalyser, ProcessingAndFlushingAllocateNothing)
{
    ChromaAnalyser analyser;
    analyser.prepare (44100.0, blockSize, 2);

    FeatureSeriesMap series;
    series[5].assign (60, 1.0f);

    // operator[] creates the map entries and reserve gives them room for more than the 60 frames
    // to come. Otherwise the growth of the result tracks would be counted as allocations of the
    // analyser.
    for (const auto track : chromaResultTracks)
        series[track].reserve (200);

    const auto tone = makeTone (44100.0, 40 * blockSize, 2, 440.0, {{1, 0.5f}, {3, 0.2f}});
    const float* pointers[] = {tone[0].data(), tone[1].data()};
    const juce::dsp::AudioBlock<const float> all (pointers, 2, tone[0].size());

    // The blocks are cut here instead of through feed, because feed builds a vector of pointers
    // and that would be counted. The tone is also made beforehand, and the expectations are
    // checked afterwards.
    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (size_t start = 0; start < all.getNumSamples(); start += blockSize)
                analyser.process (all.getSubBlock (start, blockSize), series);

            analyser.flush (series);
        });

    EXPECT_EQ (allocations, 0);
    // Shows that the counted section did real work: 40 blocks give 33 frames and the flush adds 27
    // to reach the length of series 5.
    EXPECT_EQ (numChromaFrames (series), 60u);
}
} // namespace chroma_frame_test
