/*
 * Checks DirtyResampler against references built from JUCE's own low-pass filter, for
 * downsampling, equal rates and upsampling. The tests that call process() first set the output
 * rate with its block size, then the input rate, and feed in a repeatable mono signal. When
 * downsampling, the reference filters the source first and then takes every third sample; in the
 * other two cases it filters after the copy or the interpolation. The expected cut-offs equal half
 * the lower rate minus 4000 Hz, for example 14700 / 2 - 4000 = 3350.
 */
#include <analysis/sv_dirty_resampler.h>

#include <gtest/gtest.h>

#include <cmath>

namespace resamplertest
{
using SvAnalysis::DirtyResampler;

// The generator is seeded afresh on every call, so equal lengths give equal signals and a shorter
// source is the beginning of a longer one.
juce::AudioBuffer<float> makeSource (int length)
{
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (1, length);

    // The sine swings by 0.5 and the noise adds at most 0.05 either way. The noise spreads energy
    // over the whole band, so a missing filter pass shows in the output.
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float)(0.5 * std::sin (0.05 * i)) + 0.1f * (random.nextFloat() - 0.5f));

    return buffer;
}

/** The two filter passes the converter should make, done with JUCE's own low-pass. */
std::vector<float> lowPassTwice (const float* samples, int length, double fs, double fc)
{
    std::vector<float> result (samples, samples + length);

    // A new filter per pass starts with empty state, and the second pass works on the result of
    // the first.
    for (int stage = 0; stage < 2; ++stage)
    {
        juce::IIRFilter filter;
        filter.setCoefficients (juce::IIRCoefficients::makeLowPass (fs, fc));
        filter.processSamples (result.data(), length);
    }

    return result;
}

// fs is the rate the filters run at, the higher of the two: the input rate when downsampling, the
// output rate when upsampling. Only channel 0 is compared, with the same five coefficients
// expected in each stage.
void expectCoefficientsOf (const DirtyResampler& resampler, double fs, double fc)
{
    const auto expected = juce::IIRCoefficients::makeLowPass (fs, fc);

    for (int stage = 0; stage < resampler.getNumStagesPerChannel(); ++stage)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (resampler.getFilter (0, stage).getCoefficients().coefficients[i],
                         expected.coefficients[i], 1.0e-6f)
                << "stage " << stage << " coefficient " << i;
}

TEST (DirtyResampler, DownsamplesByThreeThroughTheFilteredInput)
{
    DirtyResampler resampler;
    resampler.setOutputRate (14700.0, 1024);
    resampler.setInputRate (44100.0);

    EXPECT_TRUE (resampler.isDownsampling());
    EXPECT_DOUBLE_EQ (resampler.getRatio(), 3.0);
    EXPECT_DOUBLE_EQ (resampler.getCutOffFrequency(), 3350.0);
    EXPECT_EQ (resampler.getNumInputSamples (1024), 3072);
    expectCoefficientsOf (resampler, 44100.0, 3350.0);

    // Two consecutive blocks: the filter state must carry from the first into the second.
    const auto source = makeSource (2 * 3072 + 100);
    // Copying a buffer that owns its samples duplicates them, so this copy is independent of the
    // views below, which point into source.
    const auto original = source;
    // The reference filters all 6144 samples in one run, so filters cleared between the blocks
    // would show up from output 1024 on.
    const auto filtered = lowPassTwice (source.getReadPointer (0), 2 * 3072, 44100.0, 3350.0);
    juce::AudioBuffer<float> output (1, 2048);

    for (int block = 0; block < 2; ++block)
    {
        // The view refers to source's own memory, which JUCE takes as a non-const pointer. Block 1
        // starts at 3072 and is 3172 long, so it ends exactly at the 6244 samples of source.
        auto* in = const_cast<float*> (source.getReadPointer (0));
        juce::AudioBuffer<float> input (&in, 1, block * 3072, 3072 + 100);
        auto* out = output.getWritePointer (0);
        juce::AudioBuffer<float> outputView (&out, 1, block * 1024, 1024);
        resampler.process (input, outputView, 1024);
    }

    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (output.getSample (0, i), filtered[(size_t)(3 * i)], 1.0e-5f) << "output " << i;

    // The caller's input is read, never filtered in place.
    for (int i = 0; i < source.getNumSamples(); ++i)
        ASSERT_EQ (source.getSample (0, i), original.getSample (0, i)) << i;
}

TEST (DirtyResampler, EqualRatesCopyAndThenFilter)
{
    DirtyResampler resampler;
    resampler.setOutputRate (44100.0, 1024);
    resampler.setInputRate (44100.0);

    EXPECT_FALSE (resampler.isDownsampling());
    EXPECT_DOUBLE_EQ (resampler.getRatio(), 1.0);
    EXPECT_DOUBLE_EQ (resampler.getCutOffFrequency(), 18050.0);

    const auto source = makeSource (1024);
    const auto expected = lowPassTwice (source.getReadPointer (0), 1024, 44100.0, 18050.0);
    juce::AudioBuffer<float> output (1, 1024);
    resampler.process (source, output, 1024);

    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (output.getSample (0, i), expected[(size_t)i], 1.0e-5f) << i;
}

TEST (DirtyResampler, UpsamplingInterpolatesBetweenSourceSamples)
{
    DirtyResampler resampler;
    resampler.setOutputRate (44100.0, 1024);
    resampler.setInputRate (22050.0);

    EXPECT_FALSE (resampler.isDownsampling());
    EXPECT_DOUBLE_EQ (resampler.getRatio(), 0.5);
    expectCoefficientsOf (resampler, 44100.0, 7025.0);

    // 1024 outputs at ratio 0.5 reach position 511.5, whose right neighbour is source sample 512,
    // so 600 samples are enough.
    const auto source = makeSource (600);
    std::vector<float> interpolated;

    for (int i = 0; i < 1024; ++i)
    {
        // Output 5 sits at source position 2.5: k is 2 and the value lies half way between samples
        // 2 and 3.
        const auto k = i / 2;
        const auto v = source.getSample (0, k);
        interpolated.push_back (i % 2 == 0 ? v : v + (source.getSample (0, k + 1) - v) * 0.5f);
    }

    const auto expected = lowPassTwice (interpolated.data(), 1024, 44100.0, 7025.0);
    juce::AudioBuffer<float> output (1, 1024);
    resampler.process (source, output, 1024);

    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (output.getSample (0, i), expected[(size_t)i], 1.0e-5f) << i;
}

TEST (DirtyResampler, AShortSourceWritesItsLastSampleOnceAndLeavesTheRest)
{
    DirtyResampler resampler;
    resampler.setOutputRate (14700.0, 1024);
    resampler.setInputRate (44100.0);

    const auto source = makeSource (100);
    const auto filtered = lowPassTwice (source.getReadPointer (0), 100, 44100.0, 3350.0);
    juce::AudioBuffer<float> output (1, 1024);
    output.clear();
    // The source stays well below 1, so a 7 that is still there afterwards proves that the
    // position was not written.
    juce::FloatVectorOperations::fill (output.getWritePointer (0), 7.0f, 1024);

    resampler.process (source, output, 1024);

    // Output 33 sits on input 99, the last one; nothing after it is written.
    for (int i = 0; i < 33; ++i)
        ASSERT_NEAR (output.getSample (0, i), filtered[(size_t)(3 * i)], 1.0e-5f) << i;

    EXPECT_NEAR (output.getSample (0, 33), filtered[99], 1.0e-5f);

    for (int i = 34; i < 1024; ++i)
        ASSERT_EQ (output.getSample (0, i), 7.0f) << i;
}

TEST (DirtyResampler, NoSetUpWithoutABlockSizeOrUsableRates)
{
    DirtyResampler resampler;
    EXPECT_EQ (resampler.getNumChannels(), 1);
    EXPECT_EQ (resampler.getNumStagesPerChannel(), 2);

    // With a block size of 0 both rates are known, yet the ratio stays 1 and the cut-off 0.
    resampler.setOutputRate (14700.0, 0);
    resampler.setInputRate (44100.0);
    EXPECT_FALSE (resampler.isDownsampling());
    EXPECT_DOUBLE_EQ (resampler.getRatio(), 1.0);
    EXPECT_DOUBLE_EQ (resampler.getCutOffFrequency(), 0.0);

    // Giving the block size later, at the same rate, still sets the filters up.
    resampler.setOutputRate (14700.0, 1024);
    EXPECT_TRUE (resampler.isDownsampling());
    EXPECT_DOUBLE_EQ (resampler.getRatio(), 3.0);
    expectCoefficientsOf (resampler, 44100.0, 3350.0);

    DirtyResampler slow;
    slow.setOutputRate (5.0, 1024);
    slow.setInputRate (44100.0);
    EXPECT_DOUBLE_EQ (slow.getCutOffFrequency(), 0.0); // below 10 Hz nothing is set up
}

TEST (DirtyResampler, HalvesAreRoundedToEven)
{
    DirtyResampler resampler;
    resampler.setOutputRate (32000.0, 1024);
    resampler.setInputRate (48000.0); // ratio 1.5

    // Only the 4.5 case tells the rounding rules apart: rounding halves up would give 5, rounding
    // to even gives 4.
    EXPECT_EQ (resampler.getNumInputSamples (1), 2); // 1.5
    EXPECT_EQ (resampler.getNumInputSamples (3), 4); // 4.5
    EXPECT_EQ (resampler.getNumInputSamples (5), 8); // 7.5
    EXPECT_EQ (resampler.getNumInputSamples (1024), 1536);
}
} // namespace resamplertest
