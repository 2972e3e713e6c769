/*
 * Checks the spectrogram containers and the steps that split a sound into harmonic and percussive
 * parts. The steps form a chain: a complex spectrogram becomes power, the power is median filtered
 * along time and along frequency, the two results become a soft mask, and the mask or its
 * complement scales the complex values. Each step is first tested alone on small hand-made frames,
 * with a plainly written median as reference. The last test runs the whole chain on a tone with
 * clicks, and another checks that the mask steps reuse the storage of their results.
 */
#include <common/sv_allocation_counter.h>

#include <analysis/sv_analysis_exceptions.h>
#include <analysis/sv_spectrogram.h>

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace spectrogram_test
{
using namespace SvAnalysis;

// With an FFT size of 8, bin layout 1 holds five values per frame and layout 2 holds four. A row
// in frames must not be longer than that, or the copy would run into the next frame or past the
// end.
Spectrogram makeReal (int fftSize, int binLayout, const std::vector<std::vector<float>>& frames)
{
    Spectrogram s (fftSize, binLayout, 44100.0);
    s.resize ((int)frames.size());

    for (size_t f = 0; f < frames.size(); ++f)
        std::copy (frames[f].begin(), frames[f].end(), s.getFrame ((int)f));

    return s;
}

// The vector is taken by value because sorting reorders it. An even count averages the two middle
// values.
float sortedMedian (std::vector<float> v)
{
    std::sort (v.begin(), v.end());
    const auto mid = v.size() / 2;
    return (v.size() & 1) != 0 ? v[mid] : (v[mid - 1] + v[mid]) * 0.5f;
}

/** The median filter's feeding rule written out plainly: the whole fed sequence, then the last L values at
    each read. */
float referenceMedian (const std::vector<float>& input, int length, int outputIndex, int lead)
{
    // A full window of zeros comes first, so the earliest reads already have enough values behind
    // them.
    std::vector<float> fed ((size_t)length, 0.0f); // the starting zeros

    for (auto v : input)
        fed.push_back (std::isnan (v) ? 0.0f : v);

    // Reading runs lead values ahead of the output index, so the last outputs need that many zeros
    // after the input.
    fed.resize (fed.size() + (size_t)lead, 0.0f);
    // For length 3, lead 1 and output 0, end is 5 and the window is fed[2] to fed[4]: one starting
    // zero and inputs 0 and 1, centred on input 0. An even length leans forward: length 4 with
    // lead 2 covers one value back and two ahead.
    const auto end = (size_t)length + (size_t)(lead + outputIndex + 1);
    return sortedMedian ({fed.begin() + (long)(end - (size_t)length), fed.begin() + (long)end});
}
} // namespace spectrogram_test

using namespace spectrogram_test;

//==============================================================================
TEST (Spectrogram, GrowsByPowersOfTwoInAlignedStorageAndKeepsItsFrames)
{
    Spectrogram s (8, 2, 44100.0);
    // Three frames of four values make 12, and the next power of two is 16. Alignment is checked
    // against 64 bytes, here and again after growing, since the new block has to keep it.
    s.resize (3);
    EXPECT_EQ (s.getValuesPerFrame(), 4);
    EXPECT_EQ (s.getNumValues(), 12u);
    EXPECT_EQ (s.getCapacity(), 16u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s.getValues()) % 64, 0u);

    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (s.getValues()[i], 0.0f);

    // Values start at 1 so that no stored value can be mistaken for a zero fill.
    for (size_t i = 0; i < 12; ++i)
        s.getValues()[i] = (float)i + 1.0f;

    s.resize (5); // grows to 32: the first three frames move along, the new ones are zero
    EXPECT_EQ (s.getCapacity(), 32u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s.getValues()) % 64, 0u);

    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ (s.getValues()[i], i < 12 ? (float)i + 1.0f : 0.0f) << i;

    s.resize (1); // shrinking keeps the storage; growing again brings back zeros, not old values
    s.resize (4);
    EXPECT_EQ (s.getCapacity(), 32u);
    EXPECT_EQ (s.getFrame (0)[3], 4.0f);
    // This position held 5 before the shrink, so the zero shows that reused storage is cleared.
    EXPECT_EQ (s.getFrame (1)[0], 0.0f);

    ComplexSpectrogram c (8, 1, 44100.0);
    c.resize (2);
    EXPECT_EQ (c.getValuesPerFrame(), 5);
    EXPECT_EQ (c.getCapacity(), 16u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (c.getValues()) % 64, 0u);

    // Moving hands over the storage: the source is left with no frames and a null pointer, which
    // the checks below read on purpose.
    ComplexSpectrogram moved (std::move (c));
    EXPECT_EQ (moved.getNumFrames(), 2);
    EXPECT_EQ (c.getNumFrames(), 0);
    EXPECT_EQ (c.getValues(), nullptr);
}

TEST (Spectrogram, PowerIsTheSquaredMagnitudeAndRejectsNaN)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    ComplexSpectrogram x (4, 3, 48000.0);
    x.resize (2);
    // Infinity is valid input and gives infinite power; only NaN is refused. The first value gives
    // 3 * 3 + 4 * 4 = 25.
    const std::complex<float> input[] = {{3, 4},      {-1, 0}, {0, 0.5f}, {0, 0},
                                         {inf, -inf}, {1, 1},  {2, -2},   {0, 0}};
    std::copy (std::begin (input), std::end (input), x.getValues());

    const auto power = getPowerSpectrogram (x);
    EXPECT_EQ (power.getFftSize(), 4);
    EXPECT_EQ (power.getBinLayout(), 3);
    EXPECT_EQ (power.getSampleRate(), 48000.0);
    ASSERT_EQ (power.getNumFrames(), 2);
    const float expected[] = {25, 1, 0.25f, 0, inf, 2, 8, 0};

    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (power.getValues()[i], expected[i]) << i;

    // One NaN part is enough: 1 + NaN is NaN, and the call throws instead of returning a result.
    x.getValues()[6] = {1.0f, nan};
    EXPECT_THROW (getPowerSpectrogram (x), SpecException);
}

//==============================================================================
TEST (MedianFilter, FollowsItsWindowRuleInBothDirections)
{
    std::mt19937 random (2029);
    std::uniform_real_distribution<float> value (0.0f, 10.0f);

    struct Case
    {
        int numFrames, length;
    };

    // Lengths odd and even; spectrograms longer and shorter than half a length.
    for (const auto& c : {Case{12, 1}, Case{12, 3}, Case{12, 4}, Case{12, 7}, Case{3, 9}, Case{1, 5}})
    {
        std::vector<std::vector<float>> frames ((size_t)c.numFrames, std::vector<float> (5));

        for (auto& frame : frames)
            for (auto& v : frame)
                v = value (random);

        // A NaN counts as 0 in the reference. Frame 0, value 1 lies in windows of both directions,
        // so both have to replace it.
        frames[0][1] = std::numeric_limits<float>::quiet_NaN();
        const auto s = makeReal (8, 1, frames);
        const auto half = c.length / 2;

        const auto alongTime = medianFilter (s, c.length, true);
        ASSERT_EQ (alongTime.getNumFrames(), c.numFrames);

        for (int v = 0; v < 5; ++v)
        {
            // Filtering along time treats each bin as its own sequence across the frames.
            std::vector<float> column;

            for (auto& frame : frames)
                column.push_back (frame[(size_t)v]);

            // The lead is half the length but at most the number of frames. For 3 frames and
            // length 9 it is 3 instead of 4; at most three of the nine values are then non-zero,
            // so the median is 0.
            for (int t = 0; t < c.numFrames; ++t)
                ASSERT_FLOAT_EQ (alongTime.getFrame (t)[v],
                                 referenceMedian (column, c.length, t, std::min (c.numFrames, half)))
                    << "frames " << c.numFrames << ", length " << c.length << ", value " << v << ", frame "
                    << t;
        }

        if (half > 5)
            continue;

        const auto alongFrequency = medianFilter (s, c.length, false);

        // Each frame is filtered on its own, starting again from zeros; values of the previous
        // frame must not reach into its first windows.
        for (int t = 0; t < c.numFrames; ++t)
            for (int b = 0; b < 5; ++b)
                ASSERT_FLOAT_EQ (alongFrequency.getFrame (t)[b],
                                 referenceMedian (frames[(size_t)t], c.length, b, half))
                    << "frames " << c.numFrames << ", length " << c.length << ", frame " << t << ", value "
                    << b;
    }
}

TEST (MedianFilter, RemovesOutliersOfTheirNeighbourhood)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto s = makeReal (8, 1, {{0, 0, 0, 0, 0}, {1, 5, nan, 2, 1}, {0, 0, 0, 0, 0}});

    // A window of one value returns the input itself, so the only change is the NaN turning into
    // 0.
    const auto same = medianFilter (s, 1, true);
    EXPECT_EQ (std::vector<float> (same.getFrame (1), same.getFrame (1) + 5),
               std::vector<float> ({1, 5, 0, 2, 1}));

    // In frame 1 the window over time holds 0, the value and 0, so whatever appears in one frame
    // only vanishes.
    const auto impulse = medianFilter (s, 3, true);
    EXPECT_TRUE (
        std::all_of (impulse.getValues(), impulse.getValues() + 15, [] (float v) { return v == 0.0f; }));

    // A steady tone: one strong bin over a floor in every frame.
    const auto tone = makeReal (8, 1, {{1, 1, 9, 1, 1}, {1, 1, 9, 1, 1}});
    // At the peak the window is 1, 9, 1 and the median 1. At bin 0 it is 0, 1, 1, so the zero
    // beyond the edge does not lower the result.
    const auto flattened = medianFilter (tone, 3, false);

    for (int t = 0; t < 2; ++t)
        EXPECT_EQ (std::vector<float> (flattened.getFrame (t), flattened.getFrame (t) + 5),
                   std::vector<float> ({1, 1, 1, 1, 1}));
}

//==============================================================================
TEST (SoftMask, GivesTheShareOfTheSecondArgument)
{
    const auto a = makeReal (8, 1, {{0, 0, 2, 3, 1}});
    const auto b = makeReal (8, 1, {{0, 4, 0, 1, 1}});
    // Each value is b / (a + b): 3 and 1 give 1 / 4 = 0.25. Where both are 0 the mask is 0 and not
    // the NaN of a division by zero.
    const auto mask = getSoftMask (a, b);
    EXPECT_EQ (std::vector<float> (mask.getValues(), mask.getValues() + 5),
               std::vector<float> ({0, 1, 0, 0.25f, 0.5f}));

    // Mismatched sizes are no error: the shorter count wins and the rest stays 0.
    const auto longer = makeReal (8, 1, {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
    // The result has the two frames of the first argument. Value 1 of frame 0 is 4 / (1 + 4) =
    // 0.8, and frame 1 has no partner in b.
    const auto partial = getSoftMask (longer, b);
    ASSERT_EQ (partial.getNumFrames(), 2);
    EXPECT_EQ (partial.getFrame (0)[1], 0.8f);
    EXPECT_TRUE (
        std::all_of (partial.getFrame (1), partial.getFrame (1) + 5, [] (float v) { return v == 0.0f; }));
}

TEST (ApplyMask, ScalesRealAndImaginaryByTheMaskOrItsComplement)
{
    ComplexSpectrogram x (8, 1, 44100.0);
    x.resize (1);
    const std::complex<float> input[] = {{1, -2}, {3, 4}, {-5, 6}, {7, 8}, {0.5f, 0.5f}};
    std::copy (std::begin (input), std::end (input), x.getValues());

    struct Case
    {
        std::vector<float> mask;
        bool complement;
        std::vector<float> gains;
    };

    // The complement scales by 1 - mask, so 0.25 becomes 0.75. These gains are exact in binary,
    // which allows comparison without a tolerance.
    for (const auto& c :
         {Case{{1, 1, 1, 1, 1}, false, {1, 1, 1, 1, 1}}, Case{{1, 1, 1, 1, 1}, true, {0, 0, 0, 0, 0}},
          Case{{0.25f, 0, 1, 0.5f, 0.75f}, false, {0.25f, 0, 1, 0.5f, 0.75f}},
          Case{{0.25f, 0, 1, 0.5f, 0.75f}, true, {0.75f, 1, 0, 0.5f, 0.25f}}})
    {
        const auto result = applyMask (x, makeReal (8, 1, {c.mask}), c.complement);
        ASSERT_EQ (result.getNumFrames(), 1);

        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (result.getValues()[i], input[i] * c.gains[i])
                << i << (c.complement ? " complement" : "");
    }
}

TEST (SpectrogramMaskSteps, AllocateNothingOnceTheirResultsHaveRoom)
{
    ComplexSpectrogram x (1024, 1, 44100.0);
    x.resize (40);
    std::fill (x.getValues(), x.getValues() + x.getNumValues(), std::complex<float> (1.0f, -1.0f));

    Spectrogram power, mask;
    ComplexSpectrogram masked;
    // This first round gives the empty results their storage, so it has to run before the counting
    // starts.
    getPowerSpectrogram (x, power);
    getSoftMask (power, power, mask);
    applyMask (x, mask, true, masked);

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                getPowerSpectrogram (x, power);
                getSoftMask (power, power, mask);
                applyMask (x, mask, i == 1, masked);
            }
        });

    EXPECT_EQ (allocations, 0);
    // Power is 2 everywhere, so the mask is 2 / (2 + 2) = 0.5 and its complement is the same. Bin
    // 512 of frame 39 is the very last value.
    EXPECT_EQ (masked.getFrame (39)[512], std::complex<float> (0.5f, -0.5f));
}

//==============================================================================
TEST (HarmonicPercussiveSeparation, SplitsASteadyToneFromClicks)
{
    constexpr double rate = 44100.0;
    constexpr int order = 10, size = 1 << order, hop = 256, numSamples = 44100;

    std::vector<float> signal ((size_t)numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal[(size_t)i] =
            0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float)i / (float)rate);

    // Clicks come every 8192 samples, which is 32 hops. A click falls into at most four
    // overlapping frames, so the time median, 43 frames long, sees far more frames without a click
    // than with one.
    for (int i = 2048; i < numSamples; i += 8192)
        signal[(size_t)i] += 1.0f;

    juce::dsp::FFT fft (order);
    // Only frames that lie fully inside the signal count: (44100 - 1024) / 256 + 1 gives 169.
    const auto numFrames = (numSamples - size) / hop + 1;
    ComplexSpectrogram x (size, 1, rate);
    x.resize (numFrames);
    std::vector<std::complex<float>> in ((size_t)size), out ((size_t)size);

    for (int f = 0; f < numFrames; ++f)
    {
        for (int i = 0; i < size; ++i)
        {
            // The window fades each frame out at its ends, which keeps the tone from leaking into
            // distant bins where only clicks should be measured.
            const auto hann =
                0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float)i / (float)size);
            in[(size_t)i] = signal[(size_t)(f * hop + i)] * hann;
        }

        fft.perform (in.data(), out.data(), false);
        // The transform of a real signal mirrors itself above half the size, so the first 513 of
        // the 1024 bins hold everything.
        std::copy (out.begin(), out.begin() + x.getValuesPerFrame(), x.getFrame (f));
    }

    // Lengths as the pitch analysis derives them from its rate, made odd.
    const auto power = getPowerSpectrogram (x);
    // 44100 / 1024 rounds to 43, already odd, and 245760 / 44100 rounds to 6, which the lowest bit
    // turns into 7.
    const auto timeLength = juce::roundToInt (rate / 1024.0) | 1;
    const auto frequencyLength = juce::roundToInt (245760.0 / rate) | 1;
    // The argument order decides the meaning of the mask. The median along time keeps steady tones
    // and the one along frequency keeps clicks; with the latter second, the mask is the percussive
    // share and its complement the harmonic one.
    const auto mask =
        getSoftMask (medianFilter (power, timeLength, true), medianFilter (power, frequencyLength, false));
    const auto harmonic = applyMask (x, mask, true);
    const auto percussive = applyMask (x, mask, false);

    // Both bin and frame ranges include their last index, and std::norm gives the squared
    // magnitude.
    auto energy = [] (const ComplexSpectrogram& s, int firstBin, int lastBin, int firstFrame, int lastFrame)
    {
        double sum = 0.0;

        for (int f = firstFrame; f <= lastFrame; ++f)
            for (int b = firstBin; b <= lastBin; ++b)
                sum += std::norm (s.getFrame (f)[b]);

        return sum;
    };

    // 1000 * 1024 / 44100 is 23.2, so the tone peaks at bin 23; the neighbours on both sides are
    // included because the window spreads it.
    const auto toneBin = juce::roundToInt (1000.0 * size / rate);
    const auto lastFrame = numFrames - 1;
    EXPECT_GT (energy (harmonic, toneBin - 1, toneBin + 1, 0, lastFrame),
               20.0 * energy (percussive, toneBin - 1, toneBin + 1, 0, lastFrame));

    // Far above the tone only the clicks have energy, in the frames that hold one.
    EXPECT_GT (energy (percussive, 300, 500, 0, lastFrame), 20.0 * energy (harmonic, 300, 500, 0, lastFrame));
}
