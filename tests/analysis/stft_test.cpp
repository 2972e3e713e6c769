/*
 * Drives Stft with noise, sines, constants and impulses, and compares its frames, spectrograms and
 * resynthesised audio with results derived by hand. TestSignal owns the samples and lends them out
 * as blocks, which Stft averages over the channels, windows and transforms. Two helpers work
 * backwards from a frame, one recovering its samples through an inverse transform and the other
 * reading an impulse's position from a phase. The spectrogram tests build on the single-frame
 * ones, and the resynthesis tests close the loop from samples to frames and back. Scaling mode and
 * window normalisation both change the expected magnitudes, so each expected value has to match
 * the settings in use.
 */
#include <common/sv_allocation_counter.h>

#include <analysis/sv_stft.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace stft_test
{
using namespace SvAnalysis;

/** Owns the samples of a few channels and hands out blocks over them. */
struct TestSignal
{
    std::vector<std::vector<float>> channels;
    // Points into the buffers of channels. Changing sample values is fine, but resizing a channel
    // or copying the whole signal would leave these pointing at the old buffers.
    std::vector<const float*> pointers;

    TestSignal (int numChannels, int numSamples)
        : channels ((size_t)numChannels, std::vector<float> ((size_t)numSamples))
    {
        for (auto& c : channels)
            pointers.push_back (c.data());
    }

    juce::dsp::AudioBlock<const float> block() const
    {
        // Without channels there is no first channel to ask for a length, so the block is given 0
        // samples.
        return {pointers.data(), pointers.size(), channels.empty() ? 0 : channels[0].size()};
    }

    void fillNoise (unsigned seed)
    {
        // A fixed seed repeats the same samples on each run. The generator carries on from channel
        // to channel, so the channels differ and a missing average would show.
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);

        for (auto& c : channels)
            for (auto& s : c)
                s = distribution (random);
    }

    void fillSine (double cyclesPerSample)
    {
        // The phase is computed in double from the sample index, not accumulated, so long signals
        // don't drift off their bin. All channels get the same sine, and averaging leaves it
        // unchanged.
        for (auto& c : channels)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = (float)std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (double)i);
    }
};

/** The frame an Stft built: its unscaled full spectrum turned back into samples. */
std::vector<float> recoverFrame (Stft& stft, const juce::dsp::AudioBlock<const float>& block, int offset)
{
    const auto n = stft.getFftSize();
    // Stays set on the caller's Stft after the return. Without it the bins would carry a division
    // that the inverse transform doesn't undo.
    stft.setScalingMode (Stft::ScalingMode::none);
    // Layout 0 asks for all N bins, including the mirrored upper half that the complex inverse
    // needs.
    const auto frame = stft.complexFrame (block, offset, 0, 44100.0);

    std::vector<std::complex<float>> bins (frame.values, frame.values + frame.numBins), samples ((size_t)n);
    // The transform takes the size as a power of two, so 2048 becomes order 11. The samples are
    // used as they come out, with no further division by N.
    juce::dsp::FFT inverse (juce::roundToInt (std::log2 (n)));
    inverse.perform (bins.data(), samples.data(), true);

    std::vector<float> result;

    // The frame was built from real samples, so the imaginary parts hold just rounding errors.
    for (const auto& s : samples)
        result.push_back (s.real());

    return result;
}

float powerPeakIndex (const SpectrumFrame& frame)
{
    // On a tie the lowest index wins.
    return (float)(std::max_element (frame.values, frame.values + frame.numBins) - frame.values);
}

/** Where an impulse sat in the frame, read from the phase of the lowest bin of a layout-2 frame. */
int impulsePosition (const std::complex<float>* frame, int fftSize)
{
    // An impulse at position p turns bin 1 by -p / N of a circle. For p = 1500 and N = 2048 that
    // is -0.732 turns, which arg reports as +0.268. Negating gives -0.268, adding 1 gives 0.732,
    // and times 2048 that is 1500 again.
    auto turns = -std::arg (frame[0]) / juce::MathConstants<float>::twoPi;

    if (turns < 0.0f)
        turns += 1.0f;

    // An impulse at position 0 may come out a hair below a full turn and round to fftSize, which
    // the remainder maps back to 0.
    return juce::roundToInt (turns * (float)fftSize) % fftSize;
}

//==============================================================================
TEST (Stft, LoadsTheBlockAtTheFrameOffsetAveragedAndWindowed)
{
    struct Case
    {
        const char* name;
        int frameOffset, blockStart, blockLength, numChannels;
        WindowType window;
        int normalisation;
        // The stretch of the frame that must hold samples; the rest must be zero. With offset 1500
        // a 2048-sample block fills 2048 - 1500 = 548 places.
        int firstFilled, numFilled;
    };

    const Case cases[] = {
        {"late offset fills only the end", 1500, 0, 2048, 1, WindowType::rectangular, 0, 1500, 548},
        {"short block leaves the end zero", 0, 0, 1000, 1, WindowType::rectangular, 0, 0, 1000},
        {"negative offset counts as 0", -300, 0, 2048, 1, WindowType::rectangular, 0, 0, 2048},
        {"offset past the frame loads nothing", 2100, 0, 2048, 1, WindowType::rectangular, 0, 2048, 0},
        {"block start inside the samples", 100, 700, 500, 1, WindowType::rectangular, 0, 100, 500},
        {"two channels averaged without a window", 0, 0, 2048, 2, WindowType::rectangular, 0, 0, 2048},
        {"two channels averaged under a window", 300, 0, 2048, 2, WindowType::hann, 0, 300, 1748},
        {"three channels under a scaled window", 0, 0, 1200, 3, WindowType::blackmanHarris, 2, 0, 1200},
    };

    constexpr int n = 2048;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Longer than any block taken from it and full of noise, so reading past a block's end
        // would put visible samples where zeros are expected.
        TestSignal signal (c.numChannels, 4096);
        signal.fillNoise (7);

        Stft stft (n, 1024, c.window, c.normalisation);
        const auto block = signal.block().getSubBlock ((size_t)c.blockStart, (size_t)c.blockLength);
        const auto frame = recoverFrame (stft, block, c.frameOffset);

        // Stays at 1 for the rectangular type, for which Stft keeps no window.
        std::vector<float> window ((size_t)n, 1.0f);

        if (c.window != WindowType::rectangular)
            fillWindow (window.data(), n, c.window, c.normalisation);

        for (int k = 0; k < n; ++k)
        {
            float expected = 0.0f;

            if (k >= c.firstFilled && k < c.firstFilled + c.numFilled)
            {
                for (const auto& channel : signal.channels)
                    expected += channel[(size_t)(c.blockStart + k - c.firstFilled)];

                // The window is indexed by the place in the frame, not in the block: with offset
                // 300 the first sample is weighted by window[300].
                expected *= window[(size_t)k] / (float)c.numChannels;
            }

            ASSERT_NEAR (frame[(size_t)k], expected, 2.0e-5f) << "position " << k;
        }
    }
}

TEST (Stft, WindowIsBuiltOnceAndRectangularMeansNone)
{
    EXPECT_EQ (Stft (2048, 1024, WindowType::rectangular, 0).getWindow(), nullptr);

    for (const auto type : {WindowType::blackmanHarris, WindowType::hamming, WindowType::triangular})
        for (const int normalisation : {0, 1, 2})
        {
            Stft stft (1024, 512, type, normalisation);
            std::vector<float> expected (1024);
            fillWindow (expected.data(), 1024, type, normalisation);

            // Has to stop the test here, since the next check reads 1024 values through this
            // pointer. The comparison is exact because both sides should come from the same window
            // computation.
            ASSERT_NE (stft.getWindow(), nullptr);
            EXPECT_EQ (std::vector<float> (stft.getWindow(), stft.getWindow() + 1024), expected)
                << "type " << (int)type << ", normalisation " << normalisation;
        }
}

//==============================================================================
TEST (Stft, PowerSpectrumLayoutsPutASineAtItsBin)
{
    struct Case
    {
        // Layout 0 holds all N bins, layout 1 the N / 2 + 1 bins from 0 Hz to Nyquist, and layout
        // 2 the same without 0 Hz. Bin 100 therefore sits at index 100 in layout 1 and at 99 in
        // layout 2.
        int fftSize, layout, numBins;
        double bin; // the sine's frequency in bins of the transform
        int peakIndex;
        float peakFrequency;
    };

    constexpr double rate = 44100.0;

    const Case cases[] = {
        {2048, 1, 1025, 100.0, 100, 100.0f * 44100.0f / 2048.0f},
        {2048, 2, 1024, 100.0, 99, 100.0f * 44100.0f / 2048.0f},
        {1024, 1, 513, 37.0, 37, 37.0f * 44100.0f / 1024.0f},
        {1024, 2, 512, 37.0, 36, 37.0f * 44100.0f / 1024.0f},
        {1024, 0, 1024, 37.0, 37, 37.0f * 44100.0f / 1024.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "N " << c.fftSize << ", layout " << c.layout);

        TestSignal signal (1, c.fftSize);
        // A whole number of periods fits the frame, so without a window no energy leaks into
        // neighbouring bins. In layout 0 the sine also appears mirrored, at 1024 - 37 = 987, and
        // an exact tie goes to 37.
        signal.fillSine (c.bin / c.fftSize);

        Stft stft (c.fftSize, c.fftSize / 2, WindowType::rectangular, 0);
        const auto power = stft.powerSpectrum (signal.block(), c.layout, rate);

        EXPECT_EQ (power.numBins, c.numBins);
        EXPECT_EQ (power.numBins, stft.getNumBins (c.layout));
        EXPECT_EQ (power.fftSize, c.fftSize);
        EXPECT_EQ (power.binLayout, c.layout);
        EXPECT_EQ (power.sampleRate, rate);
        EXPECT_EQ (powerPeakIndex (power), c.peakIndex);
        EXPECT_NEAR (power.getFrequency (c.peakIndex), c.peakFrequency, 1.0e-2f);

        // An unwindowed sine of whole periods has |X| = N / 2 at its bin; the power is divided by the
        // bin count.
        const auto expectedPeak = (float)(c.fftSize / 2) * (float)(c.fftSize / 2) / (float)c.numBins;
        // For 2048 points this is 1024 * 1024 / 1024 = 1024 in layout 2, and slightly less, about
        // 1023, in layout 1 with its 1025 bins. The tolerance scales with the peak.
        EXPECT_NEAR (power.values[c.peakIndex], expectedPeak, expectedPeak * 1.0e-4f);
    }
}

TEST (Stft, NyquistEndsTheLayoutWithoutZeroHertz)
{
    constexpr int n = 2048;
    TestSignal alternating (1, n), constant (1, n);

    for (int i = 0; i < n; ++i)
    {
        // Flipping the sign on every sample is a cosine at half the sample rate, the highest
        // frequency the transform can hold.
        alternating.channels[0][(size_t)i] = (i & 1) != 0 ? -1.0f : 1.0f;
        constant.channels[0][(size_t)i] = 1.0f;
    }

    Stft stft (n, 1024, WindowType::rectangular, 0);

    // Everything at Nyquist: |X| = N, in the last bin of layout 2.
    const auto nyquist = stft.powerSpectrum (alternating.block(), 2, 44100.0);
    EXPECT_EQ (powerPeakIndex (nyquist), n / 2 - 1);
    // 2048 * 2048 / 1024 = 4096. Nyquist has no mirrored partner to share its energy with, so its
    // magnitude is N where an ordinary sine has N / 2.
    EXPECT_NEAR (nyquist.values[n / 2 - 1], (float)n * (float)n / (float)(n / 2), 1.0f);
    EXPECT_FLOAT_EQ (nyquist.getFrequency (n / 2 - 1), 22050.0f);

    // Everything at 0 Hz: layout 1 keeps it in bin 0, layout 2 has nowhere to put it.
    const auto withZero = stft.powerSpectrum (constant.block(), 1, 44100.0);
    EXPECT_NEAR (withZero.values[0], (float)n * (float)n / (float)(n / 2 + 1), 1.0f);

    const auto withoutZero = stft.powerSpectrum (constant.block(), 2, 44100.0);
    EXPECT_NEAR (getTotal (withoutZero), 0.0f, 1.0e-3f);
}

TEST (Stft, WindowNormalisationScalesTheFrame)
{
    // A constant 1 through the window lands in bin 0 as the window's sum.
    constexpr int n = 1024;
    TestSignal ones (2, n);

    for (auto& c : ones.channels)
        std::fill (c.begin(), c.end(), 1.0f);

    // The symmetric Hann window over n points sums to (n - 1) / 2, here 511.5. Normalisation 1
    // raises the sum to n, and 2 to the geometric mean of both, about 723.7.
    const auto hannSum = (float)(n - 1) / 2.0f;
    const std::pair<int, float> cases[] = {
        {0, hannSum},
        {1, (float)n},
        {2, std::sqrt ((float)n * hannSum)},
    };

    for (const auto& [normalisation, windowSum] : cases)
    {
        Stft stft (n, n, WindowType::hann, normalisation);
        const auto frame = stft.complexFrame (ones.block(), 0, 1, 44100.0);

        // The default scaling divides the complex bins by the layout's 513 bins, giving about
        // 0.997, 1.996 and 1.411 for the three cases.
        EXPECT_NEAR (frame.values[0].real(), windowSum / (float)(n / 2 + 1), 1.0e-3f)
            << "normalisation " << normalisation;
        EXPECT_NEAR (frame.values[0].imag(), 0.0f, 1.0e-4f);
    }
}

TEST (Stft, PowerOfABadSampleIsZero)
{
    TestSignal signal (1, 2048);
    signal.fillNoise (3);
    // Each bin sums over all samples, so one NaN reaches the whole spectrum. The power must then
    // read as 0 in each bin, not pass the NaN on to the descriptors.
    signal.channels[0][500] = std::numeric_limits<float>::quiet_NaN();

    Stft stft (2048, 1024, WindowType::rectangular, 0);
    const auto power = stft.powerSpectrum (signal.block(), 2, 44100.0);

    for (int k = 0; k < power.numBins; ++k)
        ASSERT_EQ (power.values[k], 0.0f) << "bin " << k;
}

TEST (Stft, FrameTransformsAllocateNothing)
{
    TestSignal signal (2, 2048);
    signal.fillNoise (11);
    // Signal and Stft are built before counting starts, so their own buffers don't count. There is
    // no warm-up call: even the first transform has to do without allocating.
    Stft stft (2048, 128, WindowType::blackmanHarris, 2);
    float sink = 0.0f;

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int i = 0; i < 4; ++i)
            {
                // Adding a value from each result to sink keeps the transforms in use, and the
                // final check confirms that the values were finite.
                sink += stft.powerSpectrum (signal.block(), 2, 44100.0).values[3];
                sink += stft.complexFrame (signal.block(), 100 * i, 1, 44100.0).values[5].real();
            }
        });

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (std::isfinite (sink));
}

//==============================================================================
TEST (Stft, SpectrogramFramesStartOneHopMinusTheFrameBeforeTheBuffer)
{
    // An impulse shows which frames see it and where: frame i starts at hop - N + i * hop.
    struct Case
    {
        const char* name;
        int length, maxLength, impulseAt;
        std::vector<int> expectedPositions; // per frame, -1 where the frame does not hold the impulse
    };

    // With N 2048 and hop 1024 the frames start at -1024, 0, 1024 and so on, so an impulse at 1500
    // sits at 1500 in frame 1 and at 476 in frame 2. The frame count is the length over the hop,
    // rounded up, plus one: 4096 gives 5, 2500 gives 4 and a single sample gives 2.
    const Case cases[] = {
        {"whole buffer", 4096, 1 << 30, 1500, {-1, 1500, 476, -1, -1}},
        {"impulse in the first frame's second half", 4096, 1 << 30, 20, {1044, 20, -1, -1, -1}},
        {"impulse near the end", 4096, 1 << 30, 4000, {-1, -1, -1, 1952, 928}},
        {"limited length", 4096, 2500, 2400, {-1, -1, 1376, 352}},
        {"samples past the limit are not read", 4096, 2500, 2600, {-1, -1, -1, -1}},
        {"one sample", 1, 1 << 30, 0, {1024, 0}},
    };

    constexpr int n = 2048, hop = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        TestSignal signal (2, c.length);
        // Both channels get the impulse so that their average is still 1.
        signal.channels[0][(size_t)c.impulseAt] = 1.0f;
        signal.channels[1][(size_t)c.impulseAt] = 1.0f;

        Stft stft (n, hop, WindowType::rectangular, 0);
        const auto spectrogram = stft.spectrogram (signal.block(), 22050.0, c.maxLength);

        EXPECT_EQ (spectrogram.getFftSize(), n);
        EXPECT_EQ (spectrogram.getBinLayout(), 2);
        EXPECT_EQ (spectrogram.getSampleRate(), 22050.0);
        // Must stop on a mismatch, since the loop below indexes expectedPositions by frame.
        ASSERT_EQ (spectrogram.getNumFrames(), (int)c.expectedPositions.size());

        for (int i = 0; i < spectrogram.getNumFrames(); ++i)
        {
            const auto* frame = spectrogram.getFrame (i);

            if (c.expectedPositions[(size_t)i] < 0)
            {
                // A frame of nothing but zeros transforms to exact zeros, so no tolerance is
                // needed.
                EXPECT_EQ (std::abs (frame[0]), 0.0f) << "frame " << i;
                continue;
            }

            // A unit impulse has magnitude 1 in every bin, divided by the 1024 bins.
            EXPECT_NEAR (std::abs (frame[0]), 1.0f / 1024.0f, 1.0e-6f) << "frame " << i;
            EXPECT_NEAR (std::abs (frame[n / 2 - 1]), 1.0f / 1024.0f, 1.0e-6f) << "frame " << i;
            // The magnitude is the same wherever the impulse sits, so the position has to come
            // from the phase.
            EXPECT_EQ (impulsePosition (frame, n), c.expectedPositions[(size_t)i]) << "frame " << i;
        }
    }
}

TEST (Stft, EmptyBufferGivesAnEmptySpectrogram)
{
    Stft stft (2048, 1024, WindowType::triangular, 0);

    // Two ways to be empty: no channels at all, and one channel without samples. Both must give no
    // frames, yet keep the size, layout and rate, and resynthesise to nothing.
    const TestSignal noChannels (0, 0), noSamples (1, 0);

    for (const auto* signal : {&noChannels, &noSamples})
    {
        const auto spectrogram = stft.spectrogram (signal->block(), 11025.0, 1 << 30);
        EXPECT_EQ (spectrogram.getNumFrames(), 0);
        EXPECT_EQ (spectrogram.getFftSize(), 2048);
        EXPECT_EQ (spectrogram.getBinLayout(), 2);
        EXPECT_EQ (spectrogram.getSampleRate(), 11025.0);
        EXPECT_EQ (stft.resynthesise (spectrogram).getNumSamples(), 0);
    }

    TestSignal signal (1, 4096);
    // A length limit of 0 counts as empty even though the buffer holds samples.
    EXPECT_EQ (stft.spectrogram (signal.block(), 11025.0, 0).getNumFrames(), 0);
}

TEST (Stft, ResynthesisOverlapAddsTheFramesBackInPlace)
{
    // Triangular frames at half overlap sum to 1, so inside the buffer (where every frame is whole
    // and a sine of whole periods per frame has no 0 Hz part to lose) the signal comes back scaled:
    // by 2 / N when the frames were divided by their N / 2 bins, by 1 / N when the inverse is.
    constexpr int n = 2048, hop = 1024;
    TestSignal signal (1, 4096);
    // 64 whole periods per frame, which puts the sine exactly on a bin.
    signal.fillSine (64.0 / n);

    const std::pair<Stft::ScalingMode, float> cases[] = {
        {Stft::ScalingMode::byBinCount, 2.0f / (float)n},
        {Stft::ScalingMode::resynthesisByLength, 1.0f / (float)n},
        {Stft::ScalingMode::none, 1.0f},
    };

    for (const auto& [mode, gain] : cases)
    {
        SCOPED_TRACE ((int)mode);

        Stft stft (n, hop, WindowType::triangular, 0);
        stft.setScalingMode (mode);

        const auto spectrogram = stft.spectrogram (signal.block(), 44100.0, 1 << 30);
        ASSERT_EQ (spectrogram.getNumFrames(), 5);

        const auto output = stft.resynthesise (spectrogram);
        ASSERT_EQ (output.getNumChannels(), 1);
        // Five frames at this hop span (5 + 1) * 1024 = 6144 samples. Dropping the 2048 of a frame
        // leaves 4096, the length of the input.
        ASSERT_EQ (output.getNumSamples(), 6 * hop - n);

        // Samples 1024 to 3071 are covered by frames 1 to 3, which lie wholly inside the buffer.
        // Frames 0 and 4 reach half outside it, so the first and last hop are left out.
        for (int i = hop; i < 3 * hop; ++i)
            ASSERT_NEAR (output.getSample (0, i), signal.channels[0][(size_t)i] * gain, gain * 1.0e-3f)
                << "sample " << i;
    }
}

TEST (Stft, ResynthesisLengthFollowsTheFrameCount)
{
    // The length is (frames + 1) * 1024 - 2048, or one hop for each frame after the first. A
    // single frame therefore gives no samples at all.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1024}, {5, 4096}, {9, 8192}};

    for (const auto& [numFrames, expectedLength] : cases)
    {
        ComplexSpectrogram spectrogram (2048, 2, 44100.0);
        // The frames' contents play no part here, as just the output length is checked.
        spectrogram.resize (numFrames);

        Stft stft (2048, 1024, WindowType::rectangular, 0);
        EXPECT_EQ (stft.resynthesise (spectrogram).getNumSamples(), expectedLength) << numFrames << " frames";
    }
}
} // namespace stft_test
