/*
 * Checks the equaliser band in two ways. The first tests compare magnitudes, taken from the
 * coefficients, from a steady sine sent through the band and from the graph curve, with known
 * values. The later ones send noise or a constant through EqBandFilter and compare it sample by
 * sample, mostly with a juce::IIRFilter that starts from zero state. Those calls go through one
 * helper that runs prepare, setParameters and processBuffer in that order, so reusing one band
 * across calls shows whether anything is carried over.
 */
#include <editor/eq_band.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double eqTestRate = 44100.0;

// Each channel starts at phase zero. The product is worked out in double and narrowed only after
// the sine, so the phase stays accurate over a whole second of samples.
void fillEqTestSine (juce::AudioBuffer<float>& buffer, double frequency, double rate, float amplitude = 0.5f)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
}

/** The amplitude of a steady sine over the second half of a channel. */
float steadySineAmplitude (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Skipping the first half lets the filter's start-up transient die away. For the 44100-sample
    // buffers the measured half is 0.5 s, which holds a whole number of cycles for each probe
    // used: 10 at 20 Hz, 7500 at 15 kHz. A partial cycle would bias the RMS.
    const auto half = buffer.getNumSamples() / 2;
    return buffer.getRMSLevel (channel, half, buffer.getNumSamples() - half) * juce::MathConstants<float>::sqrt2;
}

// The gain is a linear factor, not decibels: a bell with 0.25 is expected to scale its centre
// frequency to a quarter.
EqBandFilter::Parameters eqTestBand (int type, double frequency, double q, double gain, bool on = true)
{
    EqBandFilter::Parameters p;
    p.on = on;
    p.type = type;
    p.frequency = frequency;
    p.q = q;
    p.gain = gain;
    return p;
}

// One table row: probe is in Hz, expected is a linear magnitude, and tolerance is the absolute
// error allowed on the coefficients.
struct BandTypeCase
{
    const char* what;
    int type;
    double gain, probe, expected, tolerance;
};

// Each row is checked on the coefficients and on a sine run through the band's audio path.
TEST (EqBandFilter, BandTypesShapeTheSpectrum)
{
    // The rows assume a band at 1 kHz with a Q of 0.707. A second-order cut falls with the square
    // of the frequency ratio, so the low cut at 20 Hz gives (20 / 1000)^2 = 0.0004. A shelf
    // reaches the square root of its gain at its own frequency, so a gain of 4 reads 2 there.
    const BandTypeCase cases[] = {
        { "LowCut is -3 dB at its frequency", EqBandFilter::lowCut, 1.0, 1000.0, 0.7071, 0.002 },
        { "LowCut tends to 0 far below", EqBandFilter::lowCut, 1.0, 20.0, 0.0004, 0.0002 },
        { "LowCut passes far above", EqBandFilter::lowCut, 1.0, 15000.0, 1.0, 0.01 },
        { "LowCut ignores the gain", EqBandFilter::lowCut, 8.0, 1000.0, 0.7071, 0.002 },
        { "HighCut is -3 dB at its frequency", EqBandFilter::highCut, 1.0, 1000.0, 0.7071, 0.002 },
        { "HighCut passes far below", EqBandFilter::highCut, 1.0, 20.0, 1.0, 0.001 },
        { "HighCut tends to 0 far above", EqBandFilter::highCut, 1.0, 15000.0, 0.004, 0.003 },
        { "HighCut ignores the gain", EqBandFilter::highCut, 0.1, 1000.0, 0.7071, 0.002 },
        { "Bell boosts at its frequency", EqBandFilter::bell, 2.0, 1000.0, 2.0, 0.002 },
        { "Bell cuts at its frequency", EqBandFilter::bell, 0.25, 1000.0, 0.25, 0.002 },
        { "Bell leaves far frequencies", EqBandFilter::bell, 2.0, 20.0, 1.0, 0.01 },
        { "Bell at unity gain is flat", EqBandFilter::bell, 1.0, 3000.0, 1.0, 1.0e-5 },
        { "LowShelf lifts the lows", EqBandFilter::lowShelf, 4.0, 20.0, 4.0, 0.02 },
        { "LowShelf leaves the highs", EqBandFilter::lowShelf, 4.0, 15000.0, 1.0, 0.01 },
        { "LowShelf is half way at its frequency", EqBandFilter::lowShelf, 4.0, 1000.0, 2.0, 0.01 },
        { "HighShelf lifts the highs", EqBandFilter::highShelf, 4.0, 15000.0, 4.0, 0.05 },
        { "HighShelf leaves the lows", EqBandFilter::highShelf, 4.0, 20.0, 1.0, 0.01 },
        { "shelf at unity gain is flat", EqBandFilter::highShelf, 1.0, 5000.0, 1.0, 1.0e-5 },
        { "an unknown type is a bell", 9, 2.0, 1000.0, 2.0, 0.002 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto coefficients = EqBandFilter::makeCoefficients (c.type, eqTestRate, 1000.0, 0.707, c.gain);
        EXPECT_NEAR (getBiquadMagnitude (coefficients, c.probe, eqTestRate), c.expected, c.tolerance);

        // A new band for each row, so no row hears the filter state or settings of the one before.
        EqBandFilter band;
        band.prepare (eqTestRate, 44100, 2);
        band.setParameters (eqTestBand (c.type, 1000.0, 0.707, c.gain));

        juce::AudioBuffer<float> buffer (2, 44100);
        fillEqTestSine (buffer, c.probe, eqTestRate);
        band.processBuffer (buffer);

        // Dividing by 0.5 undoes the sine's amplitude and so doubles any measuring error. The
        // allowance is wider to match: a row with 0.002 gets 0.005 here, and the flat rows with
        // 1.0e-5 get about 0.001.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (steadySineAmplitude (buffer, channel) / 0.5f, c.expected, c.tolerance * 2.0 + 1.0e-3);
    }
}

TEST (EqBandFilter, UnityBellAndShelvesHaveEqualNumeratorAndDenominator)
{
    for (const auto type : { (int) EqBandFilter::bell, (int) EqBandFilter::lowShelf, (int) EqBandFilter::highShelf })
    {
        // JUCE stores b0, b1, b2, a1, a2, already divided by a0. With b0 = 1, b1 = a1 and b2 = a2
        // the numerator cancels the denominator, so the filter passes audio unchanged at every
        // frequency, not just at the probed ones.
        const auto c = EqBandFilter::makeCoefficients (type, 32000.0, 440.0, 2.0, 1.0);
        EXPECT_NEAR (c.coefficients[0], 1.0f, 1.0e-6f) << type;
        EXPECT_NEAR (c.coefficients[1], c.coefficients[3], 1.0e-6f) << type;
        EXPECT_NEAR (c.coefficients[2], c.coefficients[4], 1.0e-6f) << type;
    }
}

TEST (EqBandFilter, GraphResponseIsDesignedAt44100OnALogScale)
{
    // A width of 3 puts the points at 20 Hz, 200 Hz, 2 kHz and 20 kHz.
    const auto lowCut = computeEqBandResponse ("LowCut", 2000.0, 0.707, 1.0, 4, 1, 3.0f);
    // An ASSERT, because the lines below index up to 3 and must not run on a shorter result.
    ASSERT_EQ (lowCut.size(), 4u);
    // By the square law the expected values are about (20 / 2000)^2 = 0.0001 here and (200 /
    // 2000)^2 = 0.01 at the next point, both under their bounds.
    EXPECT_LT (lowCut[0], 1.0e-3);
    EXPECT_LT (lowCut[1], 0.02);
    EXPECT_NEAR (lowCut[2], 0.7071, 0.002);
    EXPECT_NEAR (lowCut[3], 1.0, 0.01);

    const auto bell = computeEqBandResponse ("Bell", 2000.0, 1.0, 3.0, 4, 1, 3.0f);
    EXPECT_NEAR (bell[2], 3.0, 0.003);

    const auto other = computeEqBandResponse ("Something", 2000.0, 1.0, 3.0, 4, 1, 3.0f);
    EXPECT_EQ (other, bell) << "any other name is a bell";

    const auto highShelf = computeEqBandResponse ("HighShelf", 2000.0, 0.707, 4.0, 4, 1, 3.0f);
    EXPECT_NEAR (highShelf[0], 1.0, 0.01);
    EXPECT_NEAR (highShelf[2], 2.0, 0.02);

    const auto highCut = computeEqBandResponse ("HighCut", 2000.0, 0.707, 1.0, 4, 1, 3.0f);
    EXPECT_NEAR (highCut[0], 1.0, 0.001);
    EXPECT_NEAR (highCut[2], 0.7071, 0.002);

    // Asking for zero points gives an empty result.
    EXPECT_TRUE (computeEqBandResponse ("Bell", 2000.0, 1.0, 3.0, 0, 1, 3.0f).empty());
}

//==============================================================================
/** The band's output beside a plain JUCE filter with the same coefficients run over every sample. */
struct EqBandReference
{
    // The reference has its coefficients before its first sample and no history, so the output
    // matches only if the band also started silent with the call's own values. ASSERT_NEAR needs a
    // void function, and a failure leaves only this function: the calling test carries on.
    static void expectFilteredFromFirstSample (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                               const EqBandFilter::Parameters& p, double rate)
    {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            // One juce::IIRFilter holds the state of a single channel, so each channel gets its
            // own.
            juce::IIRFilter reference;
            reference.setCoefficients (EqBandFilter::makeCoefficients (p.type, rate, p.frequency, p.q, p.gain));

            juce::HeapBlock<float> expected ((size_t) input.getNumSamples());
            std::copy_n (input.getReadPointer (channel), input.getNumSamples(), expected.get());
            reference.processSamples (expected.get(), input.getNumSamples());

            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (channel, i), expected[i], 1.0e-6f) << "channel " << channel << ", sample " << i;
        }
    }
};

// The same seed gives the same noise. One generator runs on through the channels, so they differ
// from each other and a mix-up between them would show.
juce::AudioBuffer<float> makeEqTestNoise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

/** One processing call as the equaliser makes it. */
juce::AudioBuffer<float> runEqBandCall (EqBandFilter& band, const juce::AudioBuffer<float>& input,
                                        const EqBandFilter::Parameters& p)
{
    // Works on a copy, since processing is in place and the callers still need the dry input for
    // the reference.
    auto buffer = input;
    band.prepare (eqTestRate, buffer.getNumSamples(), buffer.getNumChannels());
    band.setParameters (p);
    band.processBuffer (buffer);
    return buffer;
}

TEST (EqBandFilter, CallsValuesApplyFromItsFirstSample)
{
    // The same band serves all three calls, so coefficients or state left from an earlier one
    // would break the match.
    EqBandFilter band;
    const auto input = makeEqTestNoise (1, 100, 7);

    const auto bell = eqTestBand (EqBandFilter::bell, 500.0, 1.0, 3.0);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, bell), bell, eqTestRate);

    // A new frequency, gain or type is heard from the first sample of the next call, though the
    // previous call ended part way through a check interval.
    const auto louder = eqTestBand (EqBandFilter::bell, 2000.0, 2.0, 0.2);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, louder), louder, eqTestRate);

    const auto cut = eqTestBand (EqBandFilter::lowCut, 2000.0, 2.0, 0.2);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, cut), cut, eqTestRate);
}

TEST (EqBandFilter, ChannelNewInACallIsFilteredFromItsFirstSample)
{
    EqBandFilter band;
    const auto p = eqTestBand (EqBandFilter::highShelf, 3000.0, 0.7, 4.0);
    // Gives the first channel a history before the stereo call. There, one channel has been used
    // and the other is new, and both must come out as if fresh.
    runEqBandCall (band, makeEqTestNoise (1, 45, 1), p);

    const auto stereo = makeEqTestNoise (2, 100, 2);
    EqBandReference::expectFilteredFromFirstSample (stereo, runEqBandCall (band, stereo, p), p, eqTestRate);

    // Back to one channel drops the second filter.
    runEqBandCall (band, makeEqTestNoise (1, 10, 3), p);
    EXPECT_EQ (band.getNumChannels(), 1);
}

TEST (EqBandFilter, EveryCallStartsFromSilentState)
{
    EqBandFilter band;
    const auto p = eqTestBand (EqBandFilter::lowCut, 300.0, 0.707, 1.0);
    juce::AudioBuffer<float> constant (1, 77);

    // A constant makes leftover state easy to see: a low cut lets the initial step through and
    // then decays, so a second call that kept its state would not start with the step again.
    for (int i = 0; i < 77; ++i)
        constant.setSample (0, i, 0.5f);

    const auto first = runEqBandCall (band, constant, p);
    const auto second = runEqBandCall (band, constant, p);

    for (int i = 0; i < 77; ++i)
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i)) << i;
}

TEST (EqBandFilter, BandThatIsOffLeavesTheAudio)
{
    EqBandFilter band;
    const auto input = makeEqTestNoise (2, 64, 11);
    // A low cut at 5 kHz would change noise plainly if it ran, so exact equality shows that the
    // band was bypassed.
    const auto output = runEqBandCall (band, input, eqTestBand (EqBandFilter::lowCut, 5000.0, 4.0, 1.0, false));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i));
}

TEST (EqBandFilter, ProcessFiltersOnlyTheViewsRange)
{
    EqBandFilter band;
    const auto p = eqTestBand (EqBandFilter::bell, 800.0, 1.0, 4.0);
    auto buffer = makeEqTestNoise (2, 200, 5);
    const auto original = buffer;

    band.prepare (eqTestRate, 100, 2);
    band.setParameters (p);
    // Start 50 and count 100 cover samples 50 to 149. The count matches the block size given to
    // prepare.
    band.process (buffer.getArrayOfWritePointers(), 2, 50, 100);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

        for (int i = 150; i < 200; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
    }

    // The processed range is cut out so that the reference starts at its first sample. Had the
    // band begun at sample 0 of the buffer, its state at sample 50 would differ and the comparison
    // would fail.
    juce::AudioBuffer<float> middleIn (2, 100), middleOut (2, 100);

    for (int channel = 0; channel < 2; ++channel)
    {
        middleIn.copyFrom (channel, 0, original, channel, 50, 100);
        middleOut.copyFrom (channel, 0, buffer, channel, 50, 100);
    }

    EqBandReference::expectFilteredFromFirstSample (middleIn, middleOut, p, eqTestRate);
}
} // namespace
