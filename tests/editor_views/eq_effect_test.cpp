/*
 * Checks an equaliser at two levels: one band filter run on plain buffers, then the whole effect
 * run through its stored parameters and a render region. Expected values are either magnitudes
 * known for a probe frequency or the output of a plain JUCE filter. That reference takes its
 * coefficients from makeCoefficients, so it checks state, timing and routing, while the magnitude
 * tables check the coefficients themselves. A band is used in a fixed order: prepare, then its
 * parameters, then processing. Band gains are linear factors at the filter level and decibels at
 * the effect level.
 */
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/eq_band.h>
#include <editor/eq_effect.h>
#include <editor_views/effect_editor_factory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The sine tests use buffers of 44100 samples, one second at this rate, so a probe at a whole
// number of hertz fits a whole number of cycles.
constexpr double eqTestRate = 44100.0;

// Phase is computed from the sample index instead of being accumulated, so no rounding error
// builds up along the buffer. Each channel gets the same sine, starting at zero. Callers divide
// the measured level by the default amplitude of 0.5 to get the filter's gain.
void fillEqTestSine (juce::AudioBuffer<float>& buffer, double frequency, double rate, float amplitude = 0.5f)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (
                channel, i,
                amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
}

/** The amplitude of a steady sine over the second half of a channel. */
float steadySineAmplitude (const juce::AudioBuffer<float>& buffer, int channel)
{
    // The first half is skipped because a filter starting from silence needs time to settle. With
    // 44100 samples the measured part is 22050 long, which is 10 whole cycles at 20 Hz and 500 at
    // 1 kHz, so no partial cycle biases the RMS.
    const auto half = buffer.getNumSamples() / 2;
    // A sine's RMS is its peak divided by the square root of two: a peak of 0.5 reads as about
    // 0.3536, and the multiplication restores 0.5. This holds for a pure sine only, not for noise.
    return buffer.getRMSLevel (channel, half, buffer.getNumSamples() - half) *
           juce::MathConstants<float>::sqrt2;
}

// The gain here is a linear factor, not decibels: 2.0 doubles the amplitude at the centre of a
// bell, about +6 dB. Note the argument order of q before gain.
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

struct BandTypeCase
{
    // The band itself stays at 1000 Hz with a q of 0.707 in each row; probe is the frequency in Hz
    // at which the response is measured. The expected value is a ratio of output to input
    // amplitude.
    const char* what;
    int type;
    double gain, probe, expected, tolerance;
};

// Each row is checked on the coefficients and on a sine run through the band's audio path.
TEST (EqBandFilter, BandTypesShapeTheSpectrum)
{
    // Some of the expected numbers can be worked out by hand. A second-order cut has a magnitude
    // equal to q at its own frequency, hence 0.7071. Far below a low cut the level falls with the
    // square of the frequency ratio: (20 / 1000) squared is 0.0004. A shelf reaches the square
    // root of its gain at its frequency, so a gain of 4 gives 2 there.
    const BandTypeCase cases[] = {
        {"LowCut is -3 dB at its frequency", EqBandFilter::lowCut, 1.0, 1000.0, 0.7071, 0.002},
        {"LowCut tends to 0 far below", EqBandFilter::lowCut, 1.0, 20.0, 0.0004, 0.0002},
        {"LowCut passes far above", EqBandFilter::lowCut, 1.0, 15000.0, 1.0, 0.01},
        {"LowCut ignores the gain", EqBandFilter::lowCut, 8.0, 1000.0, 0.7071, 0.002},
        {"HighCut is -3 dB at its frequency", EqBandFilter::highCut, 1.0, 1000.0, 0.7071, 0.002},
        {"HighCut passes far below", EqBandFilter::highCut, 1.0, 20.0, 1.0, 0.001},
        {"HighCut tends to 0 far above", EqBandFilter::highCut, 1.0, 15000.0, 0.004, 0.003},
        {"HighCut ignores the gain", EqBandFilter::highCut, 0.1, 1000.0, 0.7071, 0.002},
        {"Bell boosts at its frequency", EqBandFilter::bell, 2.0, 1000.0, 2.0, 0.002},
        {"Bell cuts at its frequency", EqBandFilter::bell, 0.25, 1000.0, 0.25, 0.002},
        {"Bell leaves far frequencies", EqBandFilter::bell, 2.0, 20.0, 1.0, 0.01},
        {"Bell at unity gain is flat", EqBandFilter::bell, 1.0, 3000.0, 1.0, 1.0e-5},
        {"LowShelf lifts the lows", EqBandFilter::lowShelf, 4.0, 20.0, 4.0, 0.02},
        {"LowShelf leaves the highs", EqBandFilter::lowShelf, 4.0, 15000.0, 1.0, 0.01},
        {"LowShelf is half way at its frequency", EqBandFilter::lowShelf, 4.0, 1000.0, 2.0, 0.01},
        {"HighShelf lifts the highs", EqBandFilter::highShelf, 4.0, 15000.0, 4.0, 0.05},
        {"HighShelf leaves the lows", EqBandFilter::highShelf, 4.0, 20.0, 1.0, 0.01},
        {"shelf at unity gain is flat", EqBandFilter::highShelf, 1.0, 5000.0, 1.0, 1.0e-5},
        {"an unknown type is a bell", 9, 2.0, 1000.0, 2.0, 0.002},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Evaluates the coefficients without running audio, so a failure here points at the
        // design, while a failure only in the sine check below points at the processing.
        const auto coefficients = EqBandFilter::makeCoefficients (c.type, eqTestRate, 1000.0, 0.707, c.gain);
        EXPECT_NEAR (getBiquadMagnitude (coefficients, c.probe, eqTestRate), c.expected, c.tolerance);

        // A new band for each row keeps filter history and earlier parameters from leaking into
        // the next case.
        EqBandFilter band;
        band.prepare (eqTestRate, 44100, 2);
        band.setParameters (eqTestBand (c.type, 1000.0, 0.707, c.gain));

        juce::AudioBuffer<float> buffer (2, 44100);
        fillEqTestSine (buffer, c.probe, eqTestRate);
        band.processBuffer (buffer);

        // The audio check is looser because it measures a float signal over a finite time. A row
        // with a tolerance of 1.0e-5 is allowed 0.00102 here.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (steadySineAmplitude (buffer, channel) / 0.5f, c.expected,
                         c.tolerance * 2.0 + 1.0e-3);
    }
}

// A filter whose numerator equals its denominator passes the signal unchanged at all frequencies,
// which is stricter than probing a few of them. JUCE divides the coefficients by the leading
// denominator term and leaves that term out, so entries 0 to 2 are the numerator, 3 and 4 the rest
// of the denominator, and entry 0 is compared with 1.
TEST (EqBandFilter, UnityBellAndShelvesHaveEqualNumeratorAndDenominator)
{
    for (const auto type :
         {(int)EqBandFilter::bell, (int)EqBandFilter::lowShelf, (int)EqBandFilter::highShelf})
    {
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
    // Fatal, because the lines below index the result up to element 3.
    ASSERT_EQ (lowCut.size(), 4u);
    // The slope of a low cut gives the limits: 20 Hz is a hundredth of 2 kHz, so about 0.0001 is
    // left, and 200 Hz is a tenth, so about 0.01 is left.
    EXPECT_LT (lowCut[0], 1.0e-3);
    EXPECT_LT (lowCut[1], 0.02);
    EXPECT_NEAR (lowCut[2], 0.7071, 0.002);
    EXPECT_NEAR (lowCut[3], 1.0, 0.01);

    const auto bell = computeEqBandResponse ("Bell", 2000.0, 1.0, 3.0, 4, 1, 3.0f);
    EXPECT_NEAR (bell[2], 3.0, 0.003);

    const auto other = computeEqBandResponse ("Something", 2000.0, 1.0, 3.0, 4, 1, 3.0f);
    EXPECT_EQ (other, bell) << "any other name is a bell";

    // Index 2 is the 2 kHz point, the shelf's own frequency, where a gain of 4 has reached its
    // square root, 2.
    const auto highShelf = computeEqBandResponse ("HighShelf", 2000.0, 0.707, 4.0, 4, 1, 3.0f);
    EXPECT_NEAR (highShelf[0], 1.0, 0.01);
    EXPECT_NEAR (highShelf[2], 2.0, 0.02);

    const auto highCut = computeEqBandResponse ("HighCut", 2000.0, 0.707, 1.0, 4, 1, 3.0f);
    EXPECT_NEAR (highCut[0], 1.0, 0.001);
    EXPECT_NEAR (highCut[2], 0.7071, 0.002);

    // Asking for zero points must give an empty result.
    EXPECT_TRUE (computeEqBandResponse ("Bell", 2000.0, 1.0, 3.0, 0, 1, 3.0f).empty());
}

//==============================================================================
/** The band's output beside a plain JUCE filter with the same coefficients run over every sample. */
struct EqBandReference
{
    // The reference has no history and holds its final coefficients from sample 0. The band
    // matches only if it also starts silent and applies its values at once, without a ramp. The
    // input must be the audio as it was before processing. A failed assertion leaves only this
    // helper, so the calling test carries on.
    static void expectFilteredFromFirstSample (const juce::AudioBuffer<float>& input,
                                               const juce::AudioBuffer<float>& output,
                                               const EqBandFilter::Parameters& p, double rate)
    {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            // Created inside the loop because a filter remembers past samples; sharing one would
            // carry the end of one channel into the start of the next.
            juce::IIRFilter reference;
            reference.setCoefficients (
                EqBandFilter::makeCoefficients (p.type, rate, p.frequency, p.q, p.gain));

            // The filter works in place, so it runs on a copy and the caller's input stays usable.
            juce::HeapBlock<float> expected ((size_t)input.getNumSamples());
            std::copy_n (input.getReadPointer (channel), input.getNumSamples(), expected.get());
            reference.processSamples (expected.get(), input.getNumSamples());

            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (channel, i), expected[i], 1.0e-6f)
                    << "channel " << channel << ", sample " << i;
        }
    }
};

// Noise has energy across the whole spectrum, so a wrong frequency, gain or type shows up in the
// samples. The fixed seed makes runs repeatable. nextFloat lies in 0 to 1 with 1 excluded, so
// samples lie from -1 up to but not including 1. Channels differ because one generator runs on
// through them.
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
    // Works on a copy, since the tests still need the unfiltered input for the reference.
    auto buffer = input;
    // The band is prepared again on each call although the object is kept. That is what lets the
    // tests look for state or coefficients left over from the previous call.
    band.prepare (eqTestRate, buffer.getNumSamples(), buffer.getNumChannels());
    band.setParameters (p);
    band.processBuffer (buffer);
    return buffer;
}

TEST (EqBandFilter, CallsValuesApplyFromItsFirstSample)
{
    EqBandFilter band;
    const auto input = makeEqTestNoise (1, 100, 7);

    const auto bell = eqTestBand (EqBandFilter::bell, 500.0, 1.0, 3.0);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, bell), bell,
                                                    eqTestRate);

    // A new frequency, gain or type is heard from the first sample of the next call, though the
    // previous call ended part way through a check interval.
    const auto louder = eqTestBand (EqBandFilter::bell, 2000.0, 2.0, 0.2);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, louder), louder,
                                                    eqTestRate);

    // Only the type differs from the call before. A band that looked for changes in frequency, q
    // and gain alone would keep the old bell coefficients and fail here.
    const auto cut = eqTestBand (EqBandFilter::lowCut, 2000.0, 2.0, 0.2);
    EqBandReference::expectFilteredFromFirstSample (input, runEqBandCall (band, input, cut), cut, eqTestRate);
}

TEST (EqBandFilter, ChannelNewInACallIsFilteredFromItsFirstSample)
{
    EqBandFilter band;
    const auto p = eqTestBand (EqBandFilter::highShelf, 3000.0, 0.7, 4.0);
    // A mono call first, so that the band already holds these parameters when the second channel
    // appears.
    runEqBandCall (band, makeEqTestNoise (1, 45, 1), p);

    // The parameters are the same as in the mono call, so nothing has changed that would prompt an
    // update. The filter added for channel 1 must still receive the current coefficients, or that
    // channel would come out wrong.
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
    // A constant level leaves the low cut with non-zero history at the end of the call. If that
    // history survived, the second run would already differ at sample 0.
    juce::AudioBuffer<float> constant (1, 77);

    for (int i = 0; i < 77; ++i)
        constant.setSample (0, i, 0.5f);

    const auto first = runEqBandCall (band, constant, p);
    const auto second = runEqBandCall (band, constant, p);

    // Exact equality is fair here because both runs do the same arithmetic on the same input.
    for (int i = 0; i < 77; ++i)
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i)) << i;
}

TEST (EqBandFilter, BandThatIsOffLeavesTheAudio)
{
    EqBandFilter band;
    // The values passed below would clearly change noise if the band ran. The comparison is exact,
    // so the samples must be left alone, not merely come out close.
    const auto input = makeEqTestNoise (2, 64, 11);
    const auto output =
        runEqBandCall (band, input, eqTestBand (EqBandFilter::lowCut, 5000.0, 4.0, 1.0, false));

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

    // Prepared for the 100 samples that are processed, not for the 200 in the buffer.
    band.prepare (eqTestRate, 100, 2);
    band.setParameters (p);
    // The last two arguments are the start and the length: samples 50 to 149 are filtered, and the
    // 50 on either side must stay bit for bit the same.
    band.process (buffer.getArrayOfWritePointers(), 2, 50, 100);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

        for (int i = 150; i < 200; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
    }

    // The middle is cut out of both buffers so that the reference starts silent at sample 50. The
    // match then also shows that the samples before the range do not feed the filter's history.
    juce::AudioBuffer<float> middleIn (2, 100), middleOut (2, 100);

    for (int channel = 0; channel < 2; ++channel)
    {
        middleIn.copyFrom (channel, 0, original, channel, 50, 100);
        middleOut.copyFrom (channel, 0, buffer, channel, 50, 100);
    }

    EqBandReference::expectFilteredFromFirstSample (middleIn, middleOut, p, eqTestRate);
}
//==============================================================================
struct EqBandSetting
{
    int type;
    // Gain is in decibels here and comes before q, unlike in eqTestBand, which takes q first and
    // then a linear gain.
    float hz, db, q;
    bool on = true;
};

/** An equaliser built without undo, with the region its processing is handed. */
class EqEffectTest : public ::testing::Test
{
protected:
    void setBand (int band, const EqBandSetting& s)
    {
        // Parameters store a knob position from 0 to 1, so real units are converted first. The
        // frequency range is skewed: 1000 Hz is stored as roughly 0.405.
        eq.getFrequency (band).setNormalisedValue (eq.getFrequency (band).toNormalised (s.hz));
        eq.getGain (band).setNormalisedValue (eq.getGain (band).toNormalised (s.db));
        eq.getQ (band).setNormalisedValue (eq.getQ (band).toNormalised (s.q));
        // The five types are spread evenly over 0 to 1, so index 3 is stored as 0.75 and index 4
        // as 1.0.
        eq.getBandType (band).getValueObject() = s.type * 0.25; // as the editor writes a choice
        eq.getBandEnabled (band).getValueObject() = s.on;
    }

    void setMasterDecibels (float db)
    {
        eq.getMasterGain().setNormalisedValue (eq.getMasterGain().toNormalised (db));
    }

    /** The band's parameters as the processing call derives them from the stored values. */
    EqBandFilter::Parameters readBand (int band) const
    {
        // Reads the values back instead of reusing the ones that were set, because the trip
        // through a stored position can round them and the reference comparison is tight. Decibels
        // become a factor by 10^(dB / 20), so 6 dB gives about 1.995. The on flag is not read and
        // stays true, so this suits only bands that are switched on.
        return eqTestBand (eq.getBandType (band).getIndex(), eq.getFrequency (band).getRealValue(),
                           eq.getQ (band).getRealValue(),
                           std::pow (10.0f, eq.getGain (band).getRealValue() * 0.05f));
    }

    static EditorAudio::Ptr makeAudio (const juce::AudioBuffer<float>& samples, double rate)
    {
        auto audio = EditorAudio::create (samples.getNumChannels(), samples.getNumSamples(),
                                          {{rate, 120.0}, 0.0, false}, AudioSourceKind::localFile);
        // Copies the samples, so processing the audio cannot alter the test's input.
        audio->getSamplesForWriting().makeCopyOf (samples);
        return audio;
    }

    // Takes the effect as an argument so that a clone can be run as well as the fixture's own
    // equaliser. The audio and region are built afresh for each call, so the effect is the only
    // thing that can carry state from one call to the next. The result is returned by value and
    // outlives both.
    juce::AudioBuffer<float> process (EditorEffect& effect, const juce::AudioBuffer<float>& input,
                                      double rate = eqTestRate)
    {
        auto audio = makeAudio (input, rate);
        EditorEffectRegion renderRegion (juce::ValueTree ("effectregion"), nullptr, &effect);
        effect.process (*audio, 0, renderRegion);
        return audio->getSamples();
    }

    // Starts from a bare state tree. Until a test sets it, the master gain reads -36 dB, so tests
    // that compare levels set it first.
    EqEffect eq{juce::ValueTree ("Eq"), nullptr};
};

TEST_F (EqEffectTest, IdentityAndParameters)
{
    EXPECT_EQ (eq.getName(), "Eq");
    EXPECT_EQ (eq.getType(), juce::Identifier ("Eq"));
    EXPECT_EQ (eq.getState().getType(), juce::Identifier ("Eq"));
    EXPECT_EQ (eq.getColour(), juce::Colour (0xfff6a076));
    EXPECT_TRUE (eq.crossfadesAtRegionEdges());
    EXPECT_EQ (eq.getNumAutomatableParameters(), 0);

    // With no automatable parameters there is no valid index; negative and large ones get the same
    // placeholder name.
    for (const auto index : {-1, 0, 1, 2, 5})
        EXPECT_EQ (eq.getParameterName (index), "?") << index;

    EXPECT_EQ (EffectEditorFactory::getEditorWidth (eq), 503);
    EXPECT_EQ (EqEffect::getTypeNames(),
               juce::StringArray ({"Bell", "LowShelf", "HighShelf", "LowCut", "HighCut"}));

    for (int band = 0; band < EqEffect::numBands; ++band)
    {
        // Bands are counted from 0 in code but from 1 in ids and labels, so band 0 owns freq_1.
        const auto n = juce::String (band + 1);
        SCOPED_TRACE (n.toStdString());
        EXPECT_EQ (eq.getFrequency (band).getId(), "freq_" + n);
        EXPECT_EQ (eq.getFrequency (band).getLabel(), "Freq " + n);
        EXPECT_EQ (eq.getFrequency (band).getUnitSuffix(), "Hz");
        EXPECT_EQ (eq.getGain (band).getId(), "gain_" + n);
        EXPECT_EQ (eq.getGain (band).getLabel(), "Gain " + n);
        EXPECT_EQ (eq.getGain (band).getUnitSuffix(), "db");
        EXPECT_EQ (eq.getQ (band).getId(), "q_" + n);
        EXPECT_EQ (eq.getQ (band).getLabel(), "q " + n);
        EXPECT_EQ (eq.getBandType (band).getId(), "type_" + n);
        EXPECT_EQ (eq.getBandType (band).getLabel(), "Type " + n);
        EXPECT_EQ (eq.getBandEnabled (band).getId(), "bandEnabled_" + n);
        EXPECT_EQ (eq.getBandEnabled (band).getLabel(), "BandEnabled " + n);
        EXPECT_TRUE (eq.getState().getChildWithName ("freq_" + n).isValid());

        // Nothing is written: a new equaliser reads every position as 0.
        EXPECT_FALSE (eq.getState().getChildWithName ("freq_" + n).hasProperty ("value"));
        // Position 0 is the bottom of each range, which gives these values: 20 Hz, -36 dB, a q of
        // 0.1, the first type and a band that is off.
        EXPECT_FLOAT_EQ (eq.getFrequency (band).getRealValue(), 20.0f);
        EXPECT_FLOAT_EQ (eq.getGain (band).getRealValue(), -36.0f);
        EXPECT_FLOAT_EQ (eq.getQ (band).getRealValue(), 0.1f);
        EXPECT_EQ (eq.getBandType (band).getIndex(), 0);
        EXPECT_FALSE (eq.getBandEnabled (band).isOn());
    }

    // The master gain's id has no number after the underscore, which keeps it distinct from the
    // bands' gain_1, gain_2 and so on.
    EXPECT_EQ (eq.getMasterGain().getId(), "gain_");
    EXPECT_EQ (eq.getMasterGain().getLabel(), "Gain");
    EXPECT_FLOAT_EQ (eq.getMasterGain().getRealValue(), -36.0f);

    // The skew puts 1 kHz well below the middle of the knob.
    EXPECT_NEAR (eq.getFrequency (0).fromNormalised (0.5f), 20.0f + 19980.0f * std::pow (0.5f, 1.0f / 0.3f),
                 0.01f);
}

TEST_F (EqEffectTest, LowCutAndHighCutAreMinus3DecibelsAt1kHz)
{
    for (const auto type : {(int)EqBandFilter::lowCut, (int)EqBandFilter::highCut})
    {
        SCOPED_TRACE (EqEffect::getTypeNames()[type].toStdString());
        setBand (0, {type, 1000.0f, 0.0f, 0.707f});
        // Without this the default of -36 dB would be added to the -3 dB being measured.
        setMasterDecibels (0.0f);

        juce::AudioBuffer<float> input (2, 44100);
        fillEqTestSine (input, 1000.0, eqTestRate);

        // Runs a clone instead of the original, so the stored settings must survive cloning for
        // the level to be right.
        const auto output = process (*eq.clone (nullptr), input);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (steadySineAmplitude (output, channel) / 0.5f), -3.0f,
                         0.05f);
    }
}

TEST_F (EqEffectTest, ChangeIsHeardInTheNextCallFromItsFirstSample)
{
    setMasterDecibels (0.0f);
    setBand (0, {EqBandFilter::bell, 1000.0f, 12.0f, 1.0f});

    // Not a multiple of the check interval, so the first call ends part way through one.
    const auto input = makeEqTestNoise (2, 1000, 21);
    const auto before = process (eq, input);
    // The other bands are off and the master is at 0 dB, so the output of the whole effect can be
    // compared with a single filter.
    EqBandReference::expectFilteredFromFirstSample (input, before, readBand (0), eqTestRate);

    const EqBandSetting changes[] = {
        {EqBandFilter::bell, 4000.0f, -12.0f, 3.0f},   // values of the same type
        {EqBandFilter::lowCut, 4000.0f, -12.0f, 3.0f}, // the type only
        {EqBandFilter::highShelf, 300.0f, 9.0f, 0.5f},
    };

    // The same equaliser is used throughout, so each step has the previous step's coefficients and
    // history to get rid of.
    for (const auto& change : changes)
    {
        setBand (0, change);
        SCOPED_TRACE (EqEffect::getTypeNames()[change.type].toStdString());
        EqBandReference::expectFilteredFromFirstSample (input, process (eq, input), readBand (0), eqTestRate);
    }
}

TEST_F (EqEffectTest, BandsRunInOrderAndMasterGainFollows)
{
    // The bands are set out of order, with band 1 left off between two active ones. Processing has
    // to follow the band index and step over the gap.
    setBand (0, {EqBandFilter::lowShelf, 200.0f, 6.0f, 0.707f});
    setBand (2, {EqBandFilter::highCut, 8000.0f, 0.0f, 0.707f});
    setBand (1, {EqBandFilter::bell, 1000.0f, 6.0f, 2.0f, false});
    setMasterDecibels (-6.0f);

    const auto input = makeEqTestNoise (1, 300, 8);
    const auto output = process (eq, input);

    auto expected = input;

    // Band 1 is left out of the expected chain; its 6 dB boost at 1 kHz would show if the effect
    // ran it.
    for (const auto band : {0, 2})
    {
        juce::IIRFilter reference;
        const auto p = readBand (band);
        reference.setCoefficients (
            EqBandFilter::makeCoefficients (p.type, eqTestRate, p.frequency, p.q, p.gain));
        // Filters in place, so the second pass takes the first one's output, as in the effect's
        // own chain.
        reference.processSamples (expected.getWritePointer (0), expected.getNumSamples());
    }

    // The master factor is 10^(dB / 20), about 0.501 for -6 dB, applied once after the last band.
    const auto master = std::pow (10.0f, eq.getMasterGain().getRealValue() * 0.05f);
    EXPECT_FLOAT_EQ (eq.getLastMasterGainFactor(), master);

    for (int i = 0; i < expected.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), expected.getSample (0, i) * master, 1.0e-5f) << i;
}

struct MasterGainCase
{
    float db, factor;
};

TEST_F (EqEffectTest, MasterGain)
{
    // The bands are all off, so only the master gain acts. The outer rows are the ends of its
    // range, where -36 dB gives about 0.0158 and +36 dB about 63.1. The tolerance is scaled by the
    // factor so that it stays relative to the output level.
    const MasterGainCase cases[] = {{0.0f, 1.0f}, {-36.0f, 0.015849f}, {6.0f, 1.995262f}, {36.0f, 63.0957f}};
    const auto input = makeEqTestNoise (2, 64, 3);

    for (const auto& c : cases)
    {
        setMasterDecibels (c.db);
        const auto output = process (eq, input);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (output.getSample (channel, i), input.getSample (channel, i) * c.factor,
                             1.0e-5f * c.factor)
                    << c.db << " dB";
    }
}

TEST_F (EqEffectTest, BandsThatAreOffLeaveTheAudioAndItsClearFlag)
{
    for (int band = 0; band < EqEffect::numBands; ++band)
        setBand (band, {EqBandFilter::lowCut, 5000.0f, 12.0f, 4.0f, false});

    // The comparison below is exact, so 0 dB must leave the samples bit for bit unchanged.
    setMasterDecibels (0.0f);

    const auto input = makeEqTestNoise (2, 100, 13);
    const auto output = process (eq, input);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i));

    auto silent = EditorAudio::create (2, 100, {{eqTestRate, 120.0}, 0.0, false}, AudioSourceKind::localFile);
    // clear both zeroes the samples and sets JUCE's flag that marks the buffer as silent. The flag
    // lets later steps skip work.
    silent->getSamplesForWriting().clear();
    EditorEffectRegion region (juce::ValueTree ("effectregion"), nullptr, &eq);

    // Changing the gain of silence gives silence, so the flag must survive even when the master is
    // not at 0 dB.
    setMasterDecibels (-12.0f);
    eq.process (*silent, 0, region);
    EXPECT_TRUE (silent->getSamples().hasBeenCleared());

    // With a band on, the samples are opened for writing, and JUCE drops the flag then whatever
    // values are written.
    setBand (3, {EqBandFilter::bell, 500.0f, 3.0f, 1.0f});
    eq.process (*silent, 0, region);
    EXPECT_FALSE (silent->getSamples().hasBeenCleared());
}

TEST_F (EqEffectTest, FrequencyIsKeptBelowNyquist)
{
    setMasterDecibels (0.0f);
    // 20 kHz is above the 16 kHz Nyquist limit of 32 kHz audio, where a filter cannot be designed.
    // At 44.1 kHz the same limit would be 21609 Hz, above the top of the knob, so it would not
    // act.
    setBand (0, {EqBandFilter::highCut, 20000.0f, 0.0f, 0.707f});

    const auto input = makeEqTestNoise (1, 200, 17);
    // The limit applies while processing and does not rewrite the stored value. readBand still
    // returns about 20 kHz, so the expected frequency is replaced by hand.
    auto expected = readBand (0);
    expected.frequency = 15680.0; // 0.49 of 32 kHz
    EqBandReference::expectFilteredFromFirstSample (input, process (eq, input, 32000.0), expected, 32000.0);
}

TEST_F (EqEffectTest, AudioWithoutASampleRateGetsOnlyTheMasterGain)
{
    setBand (0, {EqBandFilter::lowCut, 1000.0f, 0.0f, 0.707f});
    setMasterDecibels (-6.0f);
    const auto input = makeEqTestNoise (2, 100, 19);
    const auto factor = std::pow (10.0f, eq.getMasterGain().getRealValue() * 0.05f);

    // A band is on, but no filter can be designed for these rates, so it must be skipped while the
    // master gain still applies. NaN makes any ordered comparison false, so a test such as "rate
    // <= 0" would let it through.
    for (const auto rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const auto output = process (eq, input, rate);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 100; ++i)
                ASSERT_FLOAT_EQ (output.getSample (channel, i), input.getSample (channel, i) * factor)
                    << rate;
    }
}

TEST_F (EqEffectTest, CloneIsADeepCopyWithTheGivenUndoManager)
{
    setBand (1, {EqBandFilter::highShelf, 2500.0f, 5.0f, 1.5f});

    // Declared before the copy so that it is destroyed after it; the copy keeps a pointer to it.
    juce::UndoManager undo;
    auto copy = eq.clone (&undo);
    auto* copiedEq = dynamic_cast<EqEffect*> (copy.get());
    ASSERT_NE (copiedEq, nullptr);
    EXPECT_EQ (copiedEq->getUndoManager(), &undo);
    // isEquivalentTo compares contents, while == asks whether two ValueTrees share the same
    // underlying node. Together the two checks show equal content in separate storage.
    EXPECT_TRUE (copiedEq->getState().isEquivalentTo (eq.getState()));
    EXPECT_FALSE (copiedEq->getState() == eq.getState());
    EXPECT_EQ (copiedEq->getBandType (1).getIndex(), (int)EqBandFilter::highShelf);
    EXPECT_TRUE (copiedEq->getBandEnabled (1).isOn());

    // Changing the copy must leave the original alone and must be recorded in the undo manager
    // given to clone.
    copiedEq->getQ (1).setNormalisedValue (0.9);
    EXPECT_NE (eq.getQ (1).getNormalisedValue(), 0.9);
    EXPECT_TRUE (undo.canUndo());
    EXPECT_EQ (eq.clone (nullptr)->getUndoManager(), nullptr);
}

TEST_F (EqEffectTest, EqListenersHearEveryChangeLastFirst)
{
    struct Recorder : EqEffect::EqListener
    {
        Recorder (std::vector<int>& callsToUse, int idToUse) : calls (callsToUse), id (idToUse) {}
        void eqChanged() override
        {
            calls.push_back (id);

            if (onCall)
                onCall();
        }

        // The recorders share one list, so it shows the order across listeners as well as the
        // number of calls.
        std::vector<int>& calls;
        int id;
        std::function<void()> onCall;
    };

    std::vector<int> calls;
    // These are locals while the equaliser belongs to the fixture and outlives them, so each must
    // be removed before the test ends.
    Recorder first (calls, 1), second (calls, 2), third (calls, 3);

    eq.addEqListener (&first);
    // Added twice on purpose, followed by a null. Neither may have an effect: 2 appears once in
    // the expected calls.
    eq.addEqListener (&second);
    eq.addEqListener (&second);
    eq.addEqListener (nullptr);
    eq.addEqListener (&third);

    // Removing itself during the walk skips nobody.
    third.onCall = [&] { eq.removeEqListener (&third); };
    // One change gives one call per listener. Walking from the last to the first means that
    // removing the current one does not shift those still to be called.
    eq.getFrequency (0).setNormalisedValue (0.4);
    EXPECT_EQ (calls, (std::vector<int>{3, 2, 1}));

    calls.clear();
    // A property that belongs to no band still counts as a change. The third listener removed
    // itself in the previous round, so only two are left.
    eq.getState().setProperty ("_muted", true, nullptr);
    EXPECT_EQ (calls, (std::vector<int>{2, 1}));

    eq.removeEqListener (&first);
    eq.removeEqListener (&second);
    calls.clear();
    eq.getFrequency (0).setNormalisedValue (0.5);
    EXPECT_TRUE (calls.empty());
}
} // namespace
