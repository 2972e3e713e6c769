/*
 * Runs whole buffers of noise or a constant through FilterEffect and holds the result to a filter
 * object set up by hand, to a second effect, or to fixed limits. Processing overwrites the audio
 * in place, so tests that need the dry signal copy it first. Many comparisons are exact and rely
 * on the noise being the same for the same arguments. The region passed to process decides whether
 * the cutoff is modulated.
 */
#include <common/sv_allocation_counter.h>

#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/filter_effect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace filtereffecttest
{
// The seed is fixed, so two calls with the same arguments give identical audio. Tests that compare
// two separately made buffers depend on this. Samples lie between -amplitude and +amplitude.
EditorAudio::Ptr makeNoise (int numChannels, int numSamples, double rate = 44100.0, float amplitude = 0.5f)
{
    AudioProcessingSpec spec;
    spec.timebase.sampleRate = rate;
    spec.timebase.tempo = 120.0;
    auto audio = EditorAudio::create (numChannels, numSamples, spec, AudioSourceKind::localFile);
    juce::Random random (21);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio->getSamplesForWriting().setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return audio;
}

// A region given null where the modulation tests pass the effect's address, so the cutoff stays at
// its stored value.
struct PlainRegion
{
    EditorEffectRegion region{juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, nullptr};
};

/** A filter effect at a cutoff of 1 kHz, some resonance and no drive. */
struct Filter
{
    Filter()
    {
        filter.cutoff.setNormalisedValue (filter.cutoff.toNormalised (1000.0f));
        filter.resonance.setNormalisedValue (0.4);
        filter.drive.setNormalisedValue (0.0);
    }

    FilterEffect filter{juce::ValueTree ("FILTER_SIMPLE"), nullptr};
};

/** A filter set up by hand: the reference the effect's output is held to. */
std::unique_ptr<ZFilter_SVF_TwoPole_TanDrive> referenceFilter (float rate, float lp, float bp, float hp,
                                                               float drive, float ceiling)
{
    // The inverse rate is a separate field and has to be kept in step with the rate. The cutoff
    // and resonance are not set here: callers do that before the first sample.
    auto f = std::make_unique<ZFilter_SVF_TwoPole_TanDrive> ("reference");
    f->sampleRate = rate;
    f->inverseSampleRate = 1.0f / rate;
    f->lowPassGain = lp;
    f->bandPassGain = bp;
    f->highPassGain = hp;
    f->drive = drive;
    f->ceiling = ceiling;
    return f;
}
} // namespace filtereffecttest

using namespace filtereffecttest;

TEST (FilterEffectProcess, EachModeRoutesItsOutputAndOtherPositionsAreLowPass)
{
    // The switch points are not those of rounding to the nearest of three positions: 0.7 * 2 = 1.4
    // would round to the band-pass, yet 0.7 must give the high-pass. NaN and negative positions
    // fall back to the low-pass.
    const struct
    {
        double position;
        float lp, bp, hp;
    } cases[] = {
        {0.0, 1, 0, 0},
        {0.2, 1, 0, 0},
        {0.5, 0, 1, 0}, // index 1: band-pass only
        {0.6, 0, 1, 0},
        {0.7, 0, 0, 1},
        {1.0, 0, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1, 0, 0},
        {-3.0, 1, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        Filter f;
        f.filter.mode.getValueObject() = c.position;
        auto audio = makeNoise (2, 2000);
        // Plain auto makes a copy, which keeps the dry input after process overwrites the buffer.
        const auto input = audio->getSamples();
        PlainRegion plain;
        f.filter.process (*audio, 0, plain.region);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The reference carries state from sample to sample, so each channel needs a new one.
            // Its gain of 1 and its ceiling are those of drive 0, which the Filter fixture sets.
            auto reference = referenceFilter (44100.0f, c.lp, c.bp, c.hp, 1.0f, FilterEffect::getDriveCeiling (0.0f));
            reference->setCutoffAndResonance (f.filter.cutoff.getRealValue(), 0.4f);

            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ (audio->getSamples().getSample (ch, i), reference->processSample (input.getSample (ch, i)))
                    << ch << " " << i;
        }
    }
}

TEST (FilterEffectProcess, DriveRaisesTheInputGainOrLowersTheCeiling)
{
    // The rows fit two straight lines in decibels that meet at 0.2. Below it the ceiling falls
    // from +6 dB to 0 dB, so 0.1 gives +3 dB; above it the gain climbs to +18 dB, so 0.6 gives 18
    // * 0.4 / 0.8 = +9 dB. Drives outside 0 to 1 act like the nearest end.
    const struct
    {
        float drive, gain, ceiling;
    } cases[] = {
        {0.0f, 1.0f, 1.9952623f}, // +6 dB
        {0.1f, 1.0f, 1.4125375f}, // +3 dB
        {0.2f, 1.0f, 1.0f},
        {0.6f, 2.8183829f, 1.0f}, // +9 dB
        {1.0f, 7.9432823f, 1.0f}, // +18 dB
        {-1.0f, 1.0f, 1.9952623f},
        {2.0f, 7.9432823f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        EXPECT_NEAR (FilterEffect::getDriveGain (c.drive), c.gain, 1.0e-5f);
        EXPECT_NEAR (FilterEffect::getDriveCeiling (c.drive), c.ceiling, 1.0e-5f);
    }

    // A loud DC through the open low-pass: soft-limited near +6 dB with drive 0, at 1 with
    // drive 1.
    for (auto [drive, limit] : {std::pair{0.0, 1.9952623f * std::tanh (8.0f / 1.9952623f)}, std::pair{1.0, 1.0f}})
    {
        SCOPED_TRACE (drive);
        Filter f;
        f.filter.cutoff.setNormalisedValue (1.0);
        f.filter.resonance.setNormalisedValue (0.0);
        f.filter.drive.setNormalisedValue (drive);
        auto audio = makeNoise (1, 2000);
        // The noise only supplies a buffer of the right size. At drive 0 the level of 8 gives
        // 1.9952623 * tanh (4.01), about 1.994; at drive 1 it is far into saturation and gives 1.
        juce::FloatVectorOperations::fill (audio->getSamplesForWriting().getWritePointer (0), 8.0f, 2000);
        PlainRegion plain;
        f.filter.process (*audio, 0, plain.region);
        // The last sample is read so that the low-pass has settled on the constant.
        EXPECT_NEAR (audio->getSamples().getSample (0, 1999), limit, 1.0e-3f);
    }
}

TEST (FilterEffectProcess, TheCutoffFollowsItsModulationSampleBySample)
{
    const int n = 4000;
    Filter f;
    f.filter.cutoff.setNormalisedValue (0.2);
    // This region is given the effect, so it has a modulation point to set. Point 0 drives the
    // cutoff, as the comparison below requires.
    EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &f.filter);
    auto* point = region.getParameterPoint (0);
    point->setKind (EffectModulationSettings::Sweep);
    point->setStart (0.5);
    point->setAmount (0.7); // from 0.2 at the start to 0.9 at the end

    auto audio = makeNoise (2, n);
    const auto input = audio->getSamples();
    f.filter.process (*audio, 0, region);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto reference = referenceFilter (44100.0f, 1, 0, 0, 1.0f, FilterEffect::getDriveCeiling (0.0f));

        for (int i = 0; i < n; ++i)
        {
            // The sweep is linear over the region: 0.2 at sample 0, 0.55 at sample 2000 and just
            // under 0.9 at sample 3999.
            const auto position = juce::jlimit (0.0, 1.0, 0.2 + 0.7 * i * (4.0 / n) / 4.0);
            reference->setCutoffAndResonance (f.filter.cutoff.fromNormalised ((float) position), 0.4f);
            ASSERT_NEAR (audio->getSamples().getSample (ch, i), reference->processSample (input.getSample (ch, i)), 1.0e-5f)
                << ch << " " << i;
        }
    }

    // A point of the kind None leaves the cutoff where it is stored.
    point->setKind (EffectModulationSettings::None);
    auto unmodulated = makeNoise (2, n);
    auto plainAudio = makeNoise (2, n);
    f.filter.process (*unmodulated, 0, region);
    PlainRegion plain;
    f.filter.process (*plainAudio, 0, plain.region);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (unmodulated->getSamples().getSample (ch, i), plainAudio->getSamples().getSample (ch, i));
}

TEST (FilterEffectProcess, EveryCallStartsSilentAndAllocatesNothingOnceGrown)
{
    // One effect is run before the comparison and the other is not. The high resonance makes the
    // filter ring longer, so state kept between calls would be easier to detect.
    Filter used, fresh;
    used.filter.resonance.setNormalisedValue (0.9);
    fresh.filter.resonance.setNormalisedValue (0.9);
    PlainRegion plain;

    auto mono = makeNoise (1, 3000);
    used.filter.process (*mono, 0, plain.region);
    auto stereo = makeNoise (2, 3000);
    used.filter.process (*stereo, 0, plain.region);

    auto again = makeNoise (2, 3000);
    auto expected = makeNoise (2, 3000);
    // Only process runs inside the counted lambda. The buffers are made beforehand, because their
    // own allocations would be counted too.
    EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { used.filter.process (*again, 0, plain.region); }), 0);
    fresh.filter.process (*expected, 0, plain.region);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (again->getSamples().getSample (ch, i), expected->getSamples().getSample (ch, i));

    // Following a modulation allocates nothing either.
    EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &used.filter);
    region.getParameterPoint (0)->setKind (EffectModulationSettings::Sine);
    region.getParameterPoint (0)->setAmount (0.3);
    // This is the first modulated pass of this effect, so whatever it needs to follow the cutoff
    // must already be there from the plain passes. The audio was filtered above, which does not
    // matter as only the count is checked.
    EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { used.filter.process (*again, 0, region); }), 0);
}

TEST (FilterEffectProcess, TheTopCutoffAtALowSessionRateStaysFinite)
{
    // The rates put the 16 kHz cutoff at, above and far above half the rate: 16000, 11025 and 4000
    // Hz.
    for (double mode : {0.0, 0.5, 1.0})
        for (double rate : {32000.0, 22050.0, 8000.0})
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (rate));
            Filter f;
            f.filter.mode.getValueObject() = mode;
            f.filter.cutoff.setNormalisedValue (1.0); // 16 kHz: half the rate or more
            f.filter.resonance.setNormalisedValue (1.0);
            auto audio = makeNoise (2, 5000, rate, 1.0f);
            PlainRegion plain;
            f.filter.process (*audio, 0, plain.region);

            // Each sample is tested for being finite before the peak is taken, since a NaN can
            // slip through the comparisons of a peak search.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 5000; ++i)
                    ASSERT_TRUE (std::isfinite (audio->getSamples().getSample (ch, i)));

            // With drive 0 the ceiling is about 1.995, so 2 leaves only a small margin above it,
            // even at full resonance.
            EXPECT_LE (audio->getSamples().getMagnitude (0, 5000), 2.0f);
        }
}
