/*
 * Feeds small hand-made tracks, one value per frame, to a FeatureSummariser and checks the
 * attributes it derives for the whole sound. Tracks are keyed by track number and results by
 * attribute id, two separate numberings that the tests tie together. The result map is input as
 * well as output: several tests seed it with timing or level attributes that the summarise calls
 * read back. Some calls also rewrite the tracks or the long-term spectrum in place, so these are
 * checked after the call too. Periodicity is compared with a separate plain transform, while the
 * other expected values are worked out by hand.
 */
#include <analysis/sv_feature_summaries.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace summariestest
{
// One frame covers 1024 samples at 44100 Hz, so there are about 43.07 frames per second and a
// frame lasts about 23.2 ms.
constexpr double framesPerSecond = 44100.0 / 1024.0;
constexpr double secondsPerFrame = 1024.0 / 44100.0;

std::vector<float> sineTrack (int length, double hz, double offset = 0.0)
{
    // Frame k stands for the time k / framesPerSecond, so a 5 Hz sine repeats about every 8.6
    // frames.
    std::vector<float> track ((size_t)length);

    for (int k = 0; k < length; ++k)
        track[(size_t)k] =
            (float)(offset + std::sin (juce::MathConstants<double>::twoPi * hz * k / framesPerSecond));

    return track;
}

std::vector<float> noiseTrack (int length, unsigned seed)
{
    // The seed is fixed so that the bounds and comparisons below meet the same noise on each run.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> track ((size_t)length);

    for (auto& v : track)
        v = uniform (random);

    return track;
}

// The periodicity worked out independently: a plain DFT in double precision of the mean-free window.
double referencePeriodicity (const std::vector<float>& window)
{
    // The mean is taken over the whole window, although at most 1024 frames enter the transform.
    // With 1800 frames, the last 776 affect the result only through the mean.
    double mean = 0.0;

    for (auto v : window)
        mean += v;

    mean /= (double)window.size();
    const auto used = std::min<size_t> (window.size(), 1024);
    // Bins 0 to 512 are the non-negative frequencies of a 1024-point transform. A window shorter
    // than that simply contributes fewer terms, which equals padding it with zeros after the mean
    // is removed.
    std::vector<double> power (513);

    for (size_t k = 0; k < power.size(); ++k)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < used; ++n)
            sum += (window[n] - mean) *
                   std::polar (1.0, -juce::MathConstants<double>::twoPi * (double)(k * n) / 1024.0);

        power[k] = std::norm (sum);
    }

    double total = 0.0, band = 0.0, entropy = 0.0;

    for (auto p : power)
        total += p;

    // A bin is 43.07 / 1024, or about 0.042 Hz, wide, so bins 24 to 284 span roughly 1.01 to 11.94
    // Hz.
    for (size_t k = 24; k < 285; ++k)
        band += power[k];

    // Entropy of the power shares inside the band. Bins without power are skipped, because the
    // logarithm of zero would turn the sum into NaN.
    for (size_t k = 24; k < 285; ++k)
        if (power[k] > 0.0)
            entropy -= power[k] / band * std::log (power[k] / band);

    // The logarithm of the 261 bins is the largest possible entropy, so the quotient lies between
    // 0 for a single bin and 1 for a flat band.
    entropy /= std::log (285.0 - 24.0);
    // The result nears 1 only if the power is both concentrated in few bins and mostly inside the
    // band. The window must have power in the band, since both band and total are divisors.
    return (1.0 - entropy) * band / total;
}

/** A summariser without a file: the sample search finds nothing and keeps the frame times. */
struct SummariserSetup
{
    // The reader has to stay declared before the summariser: members are initialised in
    // declaration order, and the summariser is built from the reader.
    AnalysisFileReader reader;
    SvAnalysis::FeatureSummariser summariser{reader, [] { return false; }};
};

double summaryAttribute (const SvAnalysis::AnalysisResultMap& results, int id)
{
    // A missing attribute becomes NaN, which fails both equality and tolerance checks, so an
    // attribute that was never written can't pass as an expected zero.
    const auto found = results.find (id);
    return found == results.end() ? std::nan ("") : (double)found->second;
}
} // namespace summariestest

using namespace summariestest;

//==============================================================================
TEST (FeatureSummariser, PeriodicityRewardsOneClearPulseRateBetweenOneAndTwelveHertz)
{
    struct Case
    {
        const char* name;
        std::vector<float> track;
        float atLeast, atMost;
    };

    // Equal bounds of 0 demand exactly zero. The 0.2 Hz drift falls near bin 5 and the 18 Hz
    // flutter near bin 428, both well outside the band, so their clear pulses must still score
    // low. The 5 Hz case carries an offset of 2, which would swamp the total power if the mean
    // were left in.
    const Case cases[] = {
        {"empty", {}, 0.0f, 0.0f},
        {"constant", std::vector<float> (500, 0.25f), 0.0f, 0.0f},
        {"a single value", {3.0f}, 0.0f, 0.0f},
        {"pulse at 5 Hz", sineTrack (1024, 5.0, 2.0), 0.5f, 1.0f},
        {"pulse at 2 Hz over a short track", sineTrack (300, 2.0), 0.3f, 1.0f},
        {"noise", noiseTrack (1024, 7), 0.0f, 0.1f},
        {"slow drift at 0.2 Hz", sineTrack (1024, 0.2), 0.0f, 0.1f},
        {"flutter at 18 Hz", sineTrack (1024, 18.0), 0.0f, 0.1f},
    };

    SummariserSetup setup;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto periodicity = setup.summariser.getPeriodicity (c.track, 0);
        EXPECT_GE (periodicity, c.atLeast);
        EXPECT_LE (periodicity, c.atMost);
    }
}

TEST (FeatureSummariser, PeriodicityAgreesWithAPlainTransformOfTheWindow)
{
    // A pulse buried in noise, shorter than the transform and longer than it.
    for (int length : {700, 1024, 1800})
    {
        SCOPED_TRACE (length);
        auto track = noiseTrack (length, 11);
        const auto pulse = sineTrack (length, 4.0);

        // The offset of 3 makes the agreement depend on removing the mean, and the halved noise
        // leaves the pulse dominant without making the spectrum trivial.
        for (size_t i = 0; i < track.size(); ++i)
            track[i] = 0.5f * track[i] + pulse[i] + 3.0f;

        SummariserSetup setup;
        EXPECT_NEAR (setup.summariser.getPeriodicity (track, 0), referencePeriodicity (track), 1.0e-3);
    }
}

TEST (FeatureSummariser, PeriodicityWindowFollowsTheStartOnlyOnLongTracks)
{
    SummariserSetup setup;
    auto& summariser = setup.summariser;

    // Short tracks are judged whole, wherever the sound starts.
    const auto shortTrack = sineTrack (100, 6.0);
    EXPECT_EQ (summariser.getPeriodicity (shortTrack, 60), summariser.getPeriodicity (shortTrack, 0));

    // Noise before frame 952, a pulse after it: a start of 2000 is moved back to 952 so that the
    // window still holds 2048 frames, all of them from the pulse.
    auto longTrack = noiseTrack (952, 3);
    const auto pulse = sineTrack (2048, 3.0);
    longTrack.insert (longTrack.end(), pulse.begin(), pulse.end());
    ASSERT_EQ (longTrack.size(), 3000u);

    const auto fromStart = summariser.getPeriodicity (longTrack, 2000);
    EXPECT_FLOAT_EQ (fromStart, summariser.getPeriodicity (pulse, 0));
    EXPECT_FLOAT_EQ (summariser.getPeriodicity (longTrack, 952), fromStart);
    // From frame 0, the first 1024 frames hold 952 of noise and just 72 of pulse, so the score
    // must drop.
    EXPECT_LT (summariser.getPeriodicity (longTrack, 0), fromStart);
}

//==============================================================================
TEST (FeatureSummariser, LevelStatisticsDescribeLoudnessWidthAndTransients)
{
    SummariserSetup setup;
    SvAnalysis::FeatureSeriesMap tracks;
    // Track 0 is the level that the others are related to: track 1 gives the width, track 2 the
    // peak, and tracks 3 and 4 the transients and thumps.
    tracks[0] = {0.1f, 0.2f, 0.5f, 0.4f, 0.3f, 0.1f};
    tracks[1] = {0.0f, 0.1f, 0.1f, 0.1f, 0.0f, 0.05f};
    tracks[2] = {0.2f, 0.5f, 0.9f, 0.7f, 0.5f, 0.2f};
    tracks[3] = {0.0f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f};
    tracks[4] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0015f};

    // Attribute 6 is the length in seconds, by which the centroid is divided to give attribute 13.
    SvAnalysis::AnalysisResultMap results{{6, 0.5}};
    setup.summariser.summariseLevels (tracks, results);

    // Five-frame means: 0.3 and 0.3, so the maximum RMS is 0.3 and frames above 0.12 are loud.
    const double maximumRms = (0.2 + 0.5 + 0.4 + 0.3 + 0.1) / 5.0;
    EXPECT_NEAR (summaryAttribute (results, 24), maximumRms, 1e-6);
    EXPECT_NEAR (summaryAttribute (results, 23), 1.6 / 6.0, 1e-6);
    EXPECT_NEAR (summaryAttribute (results, 21), 0.9, 1e-6);
    // Widths are ratios of summed levels, not means of per-frame ratios. Frames 1 to 4 lie above
    // 0.12 and give 0.3 / 1.4 for the loud part; frames 0 and 5 give 0.05 / 0.2 for the quiet
    // part.
    EXPECT_NEAR (summaryAttribute (results, 26), 0.35 / 1.6, 1e-6);
    EXPECT_NEAR (summaryAttribute (results, 27), 0.3 / 1.4, 1e-6);
    EXPECT_NEAR (summaryAttribute (results, 28), 0.05 / 0.2, 1e-6);

    // Each frame index is weighted by its level: 4.1 / 1.6 is about 2.56 frames, or 0.0595 s.
    // Divided by the length of 0.5 s, this gives about 0.119.
    const double centroid = (0.2 + 1.0 + 1.2 + 1.2 + 0.5) / 1.6 * secondsPerFrame;
    EXPECT_NEAR (summaryAttribute (results, 12), centroid, 1e-6);
    EXPECT_NEAR (summaryAttribute (results, 13), centroid / 0.5, 1e-6);

    // Transients are measured against the maximum RMS, thumps alike; both tracks are rescaled in place.
    EXPECT_NEAR (summaryAttribute (results, 29), 0.6 / maximumRms, 1e-5);
    EXPECT_NEAR (tracks[3][1], 0.6 / maximumRms, 1e-5);
    EXPECT_NEAR (summaryAttribute (results, 31), 0.0015 / maximumRms, 1e-6);
    EXPECT_EQ (results.count (30), 1u);
    EXPECT_EQ (results.count (32), 1u);
}

TEST (FeatureSummariser, LevelStatisticsOfQuietMonoAndEmptyTracks)
{
    SummariserSetup setup;

    // A mono sound has no side level, so no width anywhere; a very quiet one has its transients
    // measured against -48 dB rather than its own noise.
    SvAnalysis::FeatureSeriesMap mono;
    mono[0] = {0.001f, 0.002f, 0.001f};
    mono[1] = {0.0f, 0.0f, 0.0f};
    mono[2] = {0.003f, 0.004f, 0.002f};
    mono[3] = {0.0f, 0.002f, 0.0f};
    mono[4] = {0.0f, 0.0f, 0.0f};

    // A length of zero must give a normalised centroid of 0 instead of a division by zero;
    // attribute 13 is in the list below for that reason.
    SvAnalysis::AnalysisResultMap results{{6, 0.0}};
    setup.summariser.summariseLevels (mono, results);

    for (int id : {26, 27, 28, 13})
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (summaryAttribute (results, id), 0.0);
    }

    // The three levels average 0.00133, which would give a ratio of 1.5. Measured against the
    // floor of 0.00398, the ratio is about 0.5.
    EXPECT_NEAR (summaryAttribute (results, 29), 0.002 / 0.003981071, 1e-5);

    // Without any tracks the call returns normally and writes nothing, not even zeros.
    SvAnalysis::FeatureSeriesMap empty;
    SvAnalysis::AnalysisResultMap untouched;
    setup.summariser.summariseLevels (empty, untouched);
    EXPECT_TRUE (untouched.empty());
}

//==============================================================================
TEST (FeatureSummariser, EnvelopeTimingFollowsThePresentAndLoudFrames)
{
    struct Case
    {
        const char* name;
        float peak;
        std::vector<float> rms;
        double start, end, attack, decay;
    };

    const double f = secondsPerFrame;
    // In the first case 0.02 counts as present but 0.001 does not, so the sound runs from frame 2
    // to frame 5. Frames 3 and 4 are loud, which leaves one frame of attack before them and one of
    // decay after them. If no frame is loud, or the loud frames touch both ends, attack and decay
    // are 0.
    const Case cases[] = {
        {"rise, hold and fall",
         1.0f,
         {0.0f, 0.0f, 0.02f, 0.5f, 0.5f, 0.1f, 0.001f, 0.0f},
         2 * f,
         5 * f,
         f,
         f},
        {"never loud", 1.0f, {0.1f, 0.2f, 0.1f}, 0.0, 2 * f, 0.0, 0.0},
        {"loud from the first frame", 1.0f, {0.9f, 0.3f, 0.9f, 0.0f}, 0.0, 2 * f, 0.0, 0.0},
        {"nothing present", 1.0f, {0.0f, 0.003f, 0.0f}, 0.0, 0.75, 0.0, 0.0},
        {"too quiet to time", 3.0e-4f, {0.1f, 0.2f, 0.1f}, 0.0, 0.0, 0.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SummariserSetup setup;
        SvAnalysis::FeatureSeriesMap tracks;
        tracks[0] = c.rms;
        // Attribute 6 supplies the end time when nothing is present, hence the 0.75 in that case.
        // Attribute 21 is the peak; at 3.0e-4 all the timings are 0, whatever the levels in track
        // 0.
        SvAnalysis::AnalysisResultMap results{{6, 0.75}, {21, (double)c.peak}};

        setup.summariser.summariseEnvelope (tracks, results);

        EXPECT_NEAR (summaryAttribute (results, 8), c.start, 1e-9);
        EXPECT_NEAR (summaryAttribute (results, 9), c.end, 1e-9);
        EXPECT_NEAR (summaryAttribute (results, 7), c.end - c.start, 1e-9);
        EXPECT_NEAR (summaryAttribute (results, 10), c.attack, 1e-9);
        EXPECT_NEAR (summaryAttribute (results, 11), c.decay, 1e-9);
    }
}

//==============================================================================
namespace summariestest
{
/** Tracks 0 to 75 of the given length, each holding its own track number, and weights of 1. */
SvAnalysis::FeatureSeriesMap numberedTracks (int length)
{
    SvAnalysis::FeatureSeriesMap tracks;

    for (int track = 0; track <= 75; ++track)
        tracks[track] = std::vector<float> ((size_t)length, (float)track);

    // Track 5 holds the frame weights and must be set after the loop, which would otherwise leave
    // it at 5. Because the other tracks are constant, a mean that lands under the wrong id reveals
    // which track it came from.
    tracks[5] = std::vector<float> ((size_t)length, 1.0f);
    return tracks;
}
} // namespace summariestest

TEST (FeatureSummariser, FeatureStatisticsLandUnderTheirAttributeIds)
{
    SummariserSetup setup;
    auto tracks = numberedTracks (40);
    SvAnalysis::AnalysisResultMap results{{6, 2.0},  {7, 1.5},  {8, 0.25}, {9, 1.75},
                                          {10, 0.1}, {11, 0.4}, {12, 0.9}};
    std::vector<float> longTerm (1024, 8.0f);

    setup.summariser.summariseFeatures (tracks, results, longTerm);

    // Constant tracks: the mean is the track number, nothing moves, so nothing repeats.
    struct Triple
    {
        // A track number followed by the three attribute ids that its statistics are stored under.
        int track, mean, deviation, periodicity;
    };

    // Single-valued features keep their three ids side by side, such as 62, 63 and 64. Grouped
    // features store all means first, then all deviations, then all periodicities, so the ids are
    // a group size apart: 12 for chroma (159, 171, 183), 6 for energy bands (89, 95, 101) and 13
    // for MFCCs (107, 120, 133).
    const Triple triples[] = {
        {15, 62, 63, 64},    {16, 65, 66, 67},    {6, 33, 34, 35},     {7, 36, 37, 38},
        {8, 39, 40, 41},     {12, 42, 43, 44},    {13, 45, 46, 47},    {9, 48, 49, 50},
        {10, 51, 52, 53},    {11, 54, 55, 56},    {14, 57, 58, 59},    {22, 83, 84, 85},
        {23, 86, 87, 88},    {17, 68, 69, 70},    {18, 71, 72, 73},    {19, 74, 75, 76},
        {21, 77, 78, 79},    {20, 80, 81, 82},    {56, 159, 171, 183}, {61, 164, 176, 188},
        {67, 170, 182, 194}, {72, 211, 212, 213}, {73, 214, 215, 216}, {74, 217, 218, 219},
        {75, 220, 221, 222}, {24, 89, 95, 101},   {29, 94, 100, 106},  {30, 107, 120, 133},
        {42, 119, 132, 145}};

    for (const auto& t : triples)
    {
        SCOPED_TRACE (t.mean);
        EXPECT_FLOAT_EQ ((float)summaryAttribute (results, t.mean), (float)t.track);
        EXPECT_EQ (summaryAttribute (results, t.deviation), 0.0);
        EXPECT_EQ (summaryAttribute (results, t.periodicity), 0.0);
    }

    // The chroma values are 56 to 67 in every frame.
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 196), 56.0f); // min
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 195), 67.0f); // max
    // The spread across the twelve values uses a divisor of 11, giving about 3.61.
    EXPECT_NEAR (summaryAttribute (results, 197), std::sqrt (143.0 / 11.0), 1e-4);
    // The expected value is 1, the entropy of twelve equal shares. Track 71 was filled with 71
    // beforehand, so this also shows that the summary replaces it.
    EXPECT_NEAR (tracks[71][0], -std::log (1.0 / 12.0) / std::log (12.0), 2e-3); // nearly even
    EXPECT_EQ (tracks[68].size(), 40u);

    for (int id = 207; id <= 210; ++id)
        EXPECT_EQ (summaryAttribute (results, id), 0.0) << id;

    // MFCC changes of 43 + m in every frame: their weighted RMS.
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 146), 43.0f);
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 158), 55.0f);

    // Logarithms of the timing attributes, a millisecond added so that zero stays finite.
    const std::vector<std::pair<int, double>> logarithms = {{14, 2.0}, {15, 1.5}, {16, 0.25}, {17, 1.75},
                                                            {18, 0.1}, {19, 0.4}, {20, 0.9}};

    // The logarithm of attribute n is stored under n + 8: attribute 6, with the value 2.0, gives
    // log10(2.001), about 0.301, under 14.
    for (const auto& [id, value] : logarithms)
        EXPECT_NEAR (summaryAttribute (results, id), std::log10 (value + 0.001), 1e-12) << id;

    // The long-term spectrum is divided by the total frame energy of 40.
    EXPECT_FLOAT_EQ (longTerm[0], 0.2f);
    EXPECT_FLOAT_EQ (longTerm[1023], 0.2f);
}

TEST (FeatureSummariser, StatisticsAreWeightedByFrameEnergy)
{
    SummariserSetup setup;
    auto tracks = numberedTracks (3);
    // The weights add up to 4, so the mean is (1 * 2 + 3 * 4) / 4 = 3.5 and the variance is (1 *
    // 2.25 + 3 * 0.25) / 4 = 0.75.
    tracks[5] = {1.0f, 3.0f, 0.0f};
    tracks[6] = {2.0f, 4.0f, 100.0f};
    SvAnalysis::AnalysisResultMap results;
    std::vector<float> longTerm (1024, 0.0f);

    setup.summariser.summariseFeatures (tracks, results, longTerm);

    // The silent third frame does not count, however large its value.
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 33), 3.5f);
    EXPECT_FLOAT_EQ ((float)summaryAttribute (results, 34), std::sqrt (0.75f));
    EXPECT_FLOAT_EQ (longTerm[0], 0.0f);
}

TEST (FeatureSummariser, SilenceGivesZeroStatistics)
{
    SummariserSetup setup;
    auto tracks = numberedTracks (20);
    // With all weights at zero there is nothing to divide by, so the statistics must come out as 0
    // rather than NaN, and the long-term spectrum must be cleared from 5 to 0.
    tracks[5] = std::vector<float> (20, 0.0f);
    SvAnalysis::AnalysisResultMap results;
    std::vector<float> longTerm (1024, 5.0f);

    setup.summariser.summariseFeatures (tracks, results, longTerm);

    for (int id = 33; id <= 59; ++id)
        EXPECT_EQ (summaryAttribute (results, id), 0.0) << id;

    for (int id = 89; id <= 158; ++id)
        EXPECT_EQ (summaryAttribute (results, id), 0.0) << id;

    EXPECT_EQ (longTerm[10], 0.0f);
}

TEST (FeatureSummariser, UnusableTracksStopTheSummaryWithWhatWasWrittenKept)
{
    struct Case
    {
        const char* name;
        int track;
        std::vector<float> values;
        const char* error;
        // Two attribute ids that bracket the failure: the first is stored before the unusable
        // track is reached, the second would have come from that track.
        int writtenBefore, notWritten;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ids are not written in numeric order: 65, from track 16, is already there when track 6 fails
    // before writing 33. The lists with bad values have four entries to match the weights, so the
    // size check can't fire in their place.
    const Case cases[] = {
        {"not a number", 6, {1.0f, nan, 2.0f, 1.0f}, "bad value", 65, 33},
        {"infinite", 9, {inf, 1.0f, 2.0f, 1.0f}, "bad value", 45, 48},
        {"infinite change of a coefficient", 43, {inf, 1.0f, 2.0f, 1.0f}, "bad value", 107, 146},
        {"too short", 7, {1.0f, 2.0f}, "container size mismatch", 33, 36},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SummariserSetup setup;
        auto tracks = numberedTracks (4);
        tracks[c.track] = c.values;
        SvAnalysis::AnalysisResultMap results;
        std::vector<float> longTerm (1024, 0.0f);

        try
        {
            setup.summariser.summariseFeatures (tracks, results, longTerm);
            // Reached only if the call returns normally; without it, a missing exception would go
            // unreported here.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.error);
        }

        // The results are not rolled back on an exception, so a caller that catches it is left
        // with a partly filled map.
        EXPECT_EQ (results.count (c.writtenBefore), 1u);
        EXPECT_EQ (results.count (c.notWritten), 0u);
    }
}
