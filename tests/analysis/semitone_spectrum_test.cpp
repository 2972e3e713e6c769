#include <analysis/sv_running_median.h>
#include <analysis/sv_semitone_spectrum.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace semitone_test
{
using namespace SvAnalysis;

SpectrumFrame makeFrame (const std::vector<float>& values, int fftSize, int binLayout, double sampleRate)
{
    return {values.data(), fftSize, (int)values.size(), binLayout, sampleRate};
}

float naiveMedian (std::vector<float> v)
{
    std::sort (v.begin(), v.end());
    const auto mid = v.size() / 2;
    return (v.size() & 1) != 0 ? v[mid] : (v[mid - 1] + v[mid]) * 0.5f;
}

// With 4 Hz bins, 440 Hz (bin 110 of layout 1) lies far above the crossover (about 206 Hz), where each
// input bin is shared between the two semitone bins around its pitch.
constexpr int fineFftSize = 8192;
constexpr double fineRate = 32768.0;
} // namespace semitone_test

using namespace semitone_test;

//==============================================================================
TEST (RunningMedian, FollowsTheMedianOfTheLastValuesFed)
{
    std::mt19937 random (29);
    std::uniform_int_distribution<int> small (-4, 4); // many repeated values stress the sorted copy

    for (const int length : {1, 2, 3, 8, 36})
    {
        RunningMedian median (length);
        std::vector<float> fed ((size_t)length, 0.0f);

        for (int i = 0; i < 400; ++i)
        {
            const auto v = (float)small (random) * 0.5f;
            median.feed (v);
            fed.push_back (v);
            ASSERT_FLOAT_EQ (median.getMedian(), naiveMedian ({fed.end() - length, fed.end()}))
                << "length " << length << ", value " << i;
        }

        median.reset();
        EXPECT_EQ (median.getMedian(), 0.0f);
        median.feed (7.0f);
        EXPECT_EQ (median.getMedian(), length == 1 ? 7.0f : (length == 2 ? 3.5f : 0.0f));
    }
}

//==============================================================================
TEST (SemitoneMapping, RebuildsOnlyWhenTheFrameShapeChanges)
{
    std::vector<float> values (1024, 0.0f);
    SemitoneMapping mapping;
    mapping.prepare (0, 100, makeFrame (values, 2048, 2, 44100.0));
    ASSERT_EQ (mapping.binPitches.size(), 1024u);
    ASSERT_EQ (mapping.binPositions.size(), 300u);

    // Bin 19 of layout 2 is bin 20 of the transform, 430.66 Hz: just below A4 (note 69, semitone bin 207).
    EXPECT_NEAR (mapping.binPitches[19], (12.0 * std::log2 (44100.0 * 20 / 2048 / 440.0) + 69.0) * 3.0,
                 1.0e-3);
    EXPECT_NEAR (mapping.binPositions[207], 2048.0 * 440.0 / 44100.0 - 1.0, 1.0e-4);

    // A marker survives a second prepare of the same shape: nothing was rebuilt.
    mapping.binPitches[0] = 12345.0f;
    mapping.binPositions[0] = 12345.0f;
    mapping.prepare (0, 100, makeFrame (values, 2048, 2, 44100.0));
    EXPECT_EQ (mapping.binPitches[0], 12345.0f);
    EXPECT_EQ (mapping.binPositions[0], 12345.0f);

    mapping.prepare (0, 100, makeFrame (values, 2048, 2, 48000.0));
    EXPECT_NE (mapping.binPitches[0], 12345.0f);
    EXPECT_NE (mapping.binPositions[0], 12345.0f);
    EXPECT_NEAR (mapping.binPositions[207], 2048.0 * 440.0 / 48000.0 - 1.0, 1.0e-4);

    mapping.prepare (12, 100, makeFrame (values, 2048, 2, 48000.0));
    EXPECT_EQ (mapping.binPositions.size(), 264u);
}

TEST (SemitoneSpectrum, SilentFrameGivesSilence)
{
    std::vector<float> values (1024, 0.0f);
    SemitoneMapping mapping;
    const auto result = computeSemitoneSpectrum (mapping, makeFrame (values, 2048, 2, 44100.0), 0, 100);

    EXPECT_EQ (result.lowNote, 0);
    EXPECT_EQ (result.highNote, 100);
    EXPECT_EQ (result.binsPerSemitone, 3);
    ASSERT_EQ (result.values.size(), 300u);
    EXPECT_TRUE (
        std::all_of (result.values.begin(), result.values.end(), [] (float v) { return v == 0.0f; }));
}

TEST (SemitoneSpectrum, SharesHighInputBinsBetweenTheTwoNearestSemitoneBins)
{
    struct Case
    {
        int inputBin;
        float frequency;
    };

    for (const auto& c : {Case{110, 440.0f}, Case{111, 444.0f}, Case{200, 800.0f}})
    {
        std::vector<float> values (fineFftSize / 2 + 1, 0.0f);
        values[(size_t)c.inputBin] = 1.0f;
        SemitoneMapping mapping;
        const auto result =
            computeSemitoneSpectrum (mapping, makeFrame (values, fineFftSize, 1, fineRate), 0, 100);

        const auto pitch = (12.0 * std::log2 (c.frequency / 440.0) + 69.0) * 3.0;
        const auto lower = (size_t)std::floor (pitch);
        const auto share = (float)(pitch - std::floor (pitch));

        EXPECT_NEAR (result.values[lower], 1.0f - share, 1.0e-4f) << c.frequency;
        EXPECT_NEAR (result.values[lower + 1], share, 1.0e-4f) << c.frequency;

        float total = 0.0f;

        for (auto v : result.values)
            total += v;

        EXPECT_NEAR (total, 1.0f, 1.0e-5f) << "nothing else receives power at " << c.frequency;
    }

    // Exactly on A4's bin: all of it there, none in the next.
    std::vector<float> values (fineFftSize / 2 + 1, 0.0f);
    values[110] = 1.0f;
    SemitoneMapping mapping;
    const auto result =
        computeSemitoneSpectrum (mapping, makeFrame (values, fineFftSize, 1, fineRate), 0, 100);
    EXPECT_EQ (result.values[207], 1.0f);
    EXPECT_EQ (result.values[208], 0.0f);
}

TEST (SemitoneSpectrum, InterpolatesLowBinsCubically)
{
    // On a ramp y = i the four-point cubic comes to k + 2u^3 - 3u^2 + 2u at position k + u: exact at the
    // input bins and half way between them, bowed in between.
    std::vector<float> ramp (1024);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i;

    SemitoneMapping mapping;
    const auto frame = makeFrame (ramp, 2048, 2, 44100.0);
    const auto result = computeSemitoneSpectrum (mapping, frame, 0, 100);

    // The crossover of a 2048-point frame at 44.1 kHz is about 1108 Hz: semitone bins below 254.
    for (size_t s = 0; s < 254; ++s)
    {
        const auto t = mapping.binPositions[s];

        const auto k = std::floor ((double)t);
        const auto u = t - k;

        if (t >= 1.0f)
            EXPECT_NEAR (result.values[s], k + 2 * u * u * u - 3 * u * u + 2 * u, 1.0e-3) << s;
        else
            EXPECT_GE (result.values[s], 0.0f) << "neighbours below the frame count as 0, bin " << s;
    }

    // A single peak between two input bins: the cubic reaches into the negative beside it, clamped to 0.
    std::vector<float> peak (1024, 0.0f);
    peak[10] = 1.0f;
    const auto peaked = computeSemitoneSpectrum (mapping, makeFrame (peak, 2048, 2, 44100.0), 0, 100);
    EXPECT_TRUE (
        std::all_of (peaked.values.begin(), peaked.values.end(), [] (float v) { return v >= 0.0f; }));
    EXPECT_GT (*std::max_element (peaked.values.begin(), peaked.values.begin() + 254), 0.5f);
}

TEST (SemitoneSpectrum, CoarseFramesNeverReadOutsideTheFrame)
{
    // With 64 points at 44.1 kHz the crossover lies far above note 100: every bin but the last is a
    // low bin and the upper ones interpolate past the top of the frame.
    std::vector<float> values (32, 1.0f);
    SemitoneMapping mapping;
    const auto result = computeSemitoneSpectrum (mapping, makeFrame (values, 64, 2, 44100.0), 0, 100);

    ASSERT_EQ (result.values.size(), 300u);
    EXPECT_EQ (result.values[299], 0.0f);

    for (auto v : result.values)
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f);
}

//==============================================================================
TEST (SemitoneSpectrum, NormaliseDividesByTheMeanOfTheUnchangedWindow)
{
    struct Case
    {
        float value, expected;
    };

    for (const auto& c : {Case{2.5f, 1.0f}, Case{0.05f, 0.5f}, Case{0.0f, 0.0f}})
    {
        SemitoneSpectrum s{0, 100, 3, std::vector<float> (300, c.value)};
        s.normalise();

        for (auto v : s.values)
            ASSERT_FLOAT_EQ (v, c.expected) << c.value;
    }

    // Uneven values: each inner value against the mean of the original values around it; both ends
    // against the first window's mean.
    std::vector<float> input (300);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.2f + (float)((i * 37) % 11) + (float)i * 0.05f;

    SemitoneSpectrum s{0, 100, 3, input};
    s.normalise();

    auto windowMean = [&input] (int first)
    {
        double sum = 0.0;

        for (int i = first; i < first + 72; ++i)
            sum += input[(size_t)i];

        return std::max (sum / 72.0, 0.1);
    };

    for (int k = 0; k < 300; ++k)
    {
        const auto divisor = k < 36 || k >= 264 ? windowMean (0) : windowMean (k - 35);
        ASSERT_NEAR (s.values[(size_t)k], input[(size_t)k] / divisor, 1.0e-5) << k;
    }
}

TEST (SemitoneSpectrum, SmoothingSpreadsOneBinOverTheKernel)
{
    SemitoneSpectrum impulse{0, 100, 3, std::vector<float> (300, 0.0f)};
    impulse.values[150] = 1.0f;
    const auto smoothed = smoothSemitoneSpectrum (impulse);

    EXPECT_EQ (smoothed.lowNote, 0);
    EXPECT_EQ (smoothed.highNote, 100);
    ASSERT_EQ (smoothed.values.size(), 300u);

    for (int m = 0; m < 300; ++m)
    {
        if (m < 133 || m > 168)
        {
            ASSERT_EQ (smoothed.values[(size_t)m], 0.0f) << m;
            continue;
        }

        const auto k = 168 - m;
        ASSERT_NEAR (smoothed.values[(size_t)m], 0.11785113 * std::exp (-0.17453292 * (k - 18) * (k - 18)),
                     1.0e-7)
            << m;
    }

    EXPECT_NEAR (smoothed.values[150], 0.11785113f, 1.0e-7f);

    // At the ends the spectrum counts as zero beyond its edges.
    SemitoneSpectrum flat{0, 100, 3, std::vector<float> (300, 1.0f)};
    const auto flatSmoothed = smoothSemitoneSpectrum (flat);
    EXPECT_LT (flatSmoothed.values[0], flatSmoothed.values[150]);
    EXPECT_LT (flatSmoothed.values[299], flatSmoothed.values[150]);
}

TEST (ChromaSeries, AppendsOneValueToEachOfItsSeries)
{
    FeatureSeriesMap series;
    series[3].push_back (9.0f); // unrelated series stay as they are

    appendChromaFrame (series, {1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.25f, 0.5f, 0.75f);
    appendChromaFrame (series, {}, 0.0f, 0.0f, 0.0f);
    appendChromaFrame (series, {1.0f, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0f, 2.0f, 3.0f);

    EXPECT_EQ (series.size(), 17u);
    EXPECT_EQ (series[3], std::vector<float> ({9.0f}));
    EXPECT_EQ (series[56], std::vector<float> ({1.0f, 0.0f, 1.0f}));
    EXPECT_EQ (series[57], std::vector<float> ({0.0f, 0.0f, 3.0f}));

    for (int id = 58; id <= 67; ++id)
        EXPECT_EQ (series[id], std::vector<float> ({0.0f, 0.0f, 0.0f})) << id;

    EXPECT_EQ (series[72], std::vector<float> ({1.0f, 0.0f, 0.75f}));
    EXPECT_EQ (series[73], std::vector<float> ({0.25f, 0.0f, 1.0f}));
    EXPECT_EQ (series[74], std::vector<float> ({0.5f, 0.0f, 2.0f}));
    EXPECT_EQ (series[75], std::vector<float> ({0.75f, 0.0f, 3.0f}));
    EXPECT_EQ (series.count (68), 0u);
}

TEST (SemitoneSpectrum, ConvertsBetweenBinsNotesAndFrequencies)
{
    struct Case
    {
        int lowNote, binsPerSemitone;
        float bin, note, frequency;
    };

    const Case cases[] = {
        {0, 3, 63.0f, 21.0f, 27.5f},   // A0, the chroma analyser's first semitone
        {0, 3, 207.0f, 69.0f, 440.0f}, // A4
        {0, 3, 243.0f, 81.0f, 880.0f}, // an octave up: 36 bins
        {0, 3, 208.0f, 69.0f + 1.0f / 3.0f, 440.0f * std::exp2 (1.0f / 36.0f)},
        {21, 1, 48.0f, 69.0f, 440.0f}, // a piano-range axis
        {21, 1, 0.0f, 21.0f, 27.5f},
    };

    for (const auto& c : cases)
    {
        SemitoneSpectrum axis;
        axis.lowNote = c.lowNote;
        axis.binsPerSemitone = c.binsPerSemitone;

        SCOPED_TRACE (testing::Message() << "low note " << c.lowNote << ", bin " << c.bin);
        EXPECT_FLOAT_EQ (axis.getNoteOfBin (c.bin), c.note);
        EXPECT_NEAR (axis.getFrequencyOfBin (c.bin), c.frequency, c.frequency * 1.0e-5f);
        EXPECT_NEAR (axis.getBinOfFrequency (c.frequency), c.bin, 1.0e-3f);
    }
}
