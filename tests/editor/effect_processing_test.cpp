/*
 * Runs the tone box, grain stretch, reverb and panner over short synthetic buffers and compares
 * the output with values worked out by hand, with the input or with another run. Where an effect
 * has a separate core, the core is tested first with explicit settings, then the effect class,
 * which gets its settings from its value tree and from the region given to process. Processing
 * overwrites the buffer, so tests that need the input copy it beforehand. PlainRegion leaves the
 * parameters at their stored positions, while SweepRegion moves the first one along the audio. The
 * impulse tests use real files on disk, which the fixtures delete after each test.
 */
#include <editor/convolution_effect.h>
#include <editor/convolution_effect_shaping.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/grain_stretch_effect.h>
#include <editor/grain_stretch_effect_core.h>
#include <editor/panner_effect.h>
#include <editor/reverb_effect.h>
#include <editor/reverb_processor.h>

#include <common/sv_test_support.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

#include <sys/stat.h>

namespace fxprocessingtest
{
constexpr double pi = juce::MathConstants<double>::pi;

juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
{
    // The buffer's memory is not initialised by this constructor, so each channel is filled
    // completely below.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

    return buffer;
}

/** Writes a 16-bit WAV file with the given channels and length; sample i of channel c is
    value (c, i).
*/
template <typename ValueAt>
void writeTestWav (const juce::File& file, int numChannels, int numSamples, double rate, ValueAt value)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end. Without the deletion a second write to
    // the same path would append to the old audio, and the tests do rewrite files.
    file.deleteFile();
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (c, i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned)numChannels, 16, {}, 0));
    // On success the writer owns the stream. Its destructor at the end of this function completes
    // the WAV header, so the file can be read only after the return.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}
} // namespace fxprocessingtest

using namespace fxprocessingtest;

//==============================================================================
TEST (ToneBoxWaveshaper, EachModeGivesItsCurveAtKnownPoints)
{
    using namespace ToneBoxShaping;

    // Saturation at full drive drives M to its limit of 60, where the curve is
    // (1 - r) / (1 + r) with r = (44 / 76)^16.
    const auto r = std::pow (44.0 / 76.0, 16.0);
    // r is about 0.00016, so this is about 0.9997: even full drive stays just below 1.
    const auto saturatedTop = (float)((1.0 - r) / (1.0 + r));

    // Full-wave rectification multiplies by 11 d + 1: at d = 1 the sample -0.5 gives 0.5 * 12 = 6,
    // and at d = 0.5 the sample 0.25 gives 0.25 * 6.5 = 1.625. The half-wave mode cuts negative
    // samples at (d - 1)^9 before its gain: at d = 0.5 that floor is about -0.00195, so -0.3 comes
    // out as about -0.0186. At drive 0 both rectifiers and the square root return a negative
    // sample with its sign.
    const struct
    {
        int mode;
        float x, drive, expected;
    } cases[] = {
        {hardClip, 0.5f, 0.0f, 0.5f}, // drive 0: the threshold is 1, so -1..1 passes
        {hardClip, -0.99f, 0.0f, -0.99f},
        {hardClip, 1.5f, 0.0f, 1.0f},
        {hardClip, -3.0f, 0.0f, -1.0f},
        {hardClip, 0.5f, 0.5f, 1.0f}, // T = 0.5005^4, far below 0.5: clipped and scaled to 1
        {wavefolder, 0.1f, 0.5f, (float)std::sin (1.0)}, // K = 10
        {wavefolder, 0.3f, 0.0f, (float)std::sin (0.3)},
        {halfWaveRect, 0.25f, 0.0f, 0.25f},
        {halfWaveRect, -0.25f, 0.0f, -0.25f}, // (d - 1)^9 = -1 is below the sample
        {halfWaveRect, -0.3f, 0.5f, (float)(std::pow (-0.5, 9.0) * 9.5)},
        {fullWaveRect, -0.5f, 0.0f, -0.5f},
        {fullWaveRect, -0.5f, 1.0f, 6.0f},
        {fullWaveRect, 0.25f, 0.5f, 0.25f * 6.5f},
        {squareRoot, 0.25f, 1.0f, 6.0f}, // sqrt (0.25) times 12
        {squareRoot, -0.4f, 0.0f, -0.4f},
        {saturation, 5.0f, 1.0f, saturatedTop},
        {saturation, -5.0f, 1.0f, -saturatedTop},
        {9, 5.0f, 1.0f, saturatedTop}, // an unknown mode saturates
        {-1, -5.0f, 1.0f, -saturatedTop},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " x " + juce::String (c.x) + " d " + juce::String (c.drive));
        EXPECT_NEAR (shapeSample (c.mode, c.x, c.drive), c.expected, 1.0e-5f);
    }
}

TEST (ToneBoxWaveshaper, SaturationIsOddAroundItsOffsetAndBounded)
{
    using namespace ToneBoxShaping;

    // Inputs reach twice full scale, because the bound of 1 has to hold outside -1..1 as well.
    for (float drive : {0.0f, 0.3f, 1.0f})
        for (float x = -2.0f; x <= 2.0f; x += 0.05f)
        {
            const auto y = shapeSample (saturation, x, drive);
            EXPECT_TRUE (std::isfinite (y));
            EXPECT_LE (std::abs (y), 1.0f);
        }

    // The curve rises through the small offset of 0.001.
    EXPECT_LT (shapeSample (saturation, -0.2f, 0.5f), shapeSample (saturation, 0.2f, 0.5f));
    // An input of -0.001 cancels the offset exactly, so the curve is read at its zero.
    EXPECT_NEAR (shapeSample (saturation, -0.001f, 0.7f), 0.0f, 1.0e-6f);
}

//==============================================================================
class ToneBoxImpulseFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused path. The folder itself is made, with its parents,
        // by the createDirectory call below.
        root = juce::File::createTempFile ("impulses");
        impulses = root.getChildFile ("assets").getChildFile ("impulses");
        impulses.getChildFile ("tonebox").createDirectory();
    }

    // Takes away the files that tests put beside the assets folder as well, since these are below
    // root too.
    void TearDown() override { root.deleteRecursively(); }

    juce::File root, impulses;
};

TEST_F (ToneBoxImpulseFiles, OnlyNamesInsideTheFolderOrOfRegularFilesAreAccepted)
{
    const auto outside = root.getChildFile ("elsewhere/x.wav");
    outside.getParentDirectory().createDirectory();
    // Plain text is enough here: locating an impulse judges the path and the kind of file, and the
    // content matters only when it is read.
    outside.replaceWithText ("any content");
    const auto missingOutside = root.getChildFile ("elsewhere/gone.wav").getFullPathName();
    const auto pipe = impulses.getChildFile ("tonebox/pipe.wav");
    // The pipe lies where a relative name is allowed, so only its kind can get it refused. That
    // has to be found out without opening it, or the test would hang.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A relative name has to stay inside the impulses folder once its ".." parts are resolved, but
    // the file need not exist: "tonebox/../Room.wav" becomes "Room.wav", while three steps up from
    // tonebox end in root. An absolute name may lie elsewhere, but only if a regular file is
    // there. Backslashes count as separators, unlike in preset names, and names with a drive
    // letter are refused. The empty name means no impulse and is not a refusal.
    const struct
    {
        juce::String name;
        juce::String expectedPath; // empty: no file
        bool refused;
    } cases[] = {
        {"", "", false},
        {"tonebox/Space.wav", impulses.getChildFile ("tonebox/Space.wav").getFullPathName(), false},
        {"tonebox\\Space.wav", impulses.getChildFile ("tonebox/Space.wav").getFullPathName(), false},
        {"tonebox/../Room.wav", impulses.getChildFile ("Room.wav").getFullPathName(), false},
        {"../secret.wav", "", true},
        {"..\\..\\secret.wav", "", true},
        {"tonebox/../../../secret.wav", "", true},
        {"..", "", true},
        {"tonebox/..", "", true},
        {"~/secret.wav", "", true},
        {"tonebox", "", true},                 // a folder
        {"tonebox/pipe.wav", "", true},        // opening a pipe waits for a writer
        {pipe.getFullPathName(), "", true},
        {"/dev/zero", "", true},               // a device never ends
        {root.getFullPathName(), "", true},
        {outside.getFullPathName(), outside.getFullPathName(), false}, // the user's own file
        {missingOutside, "", true},
        {"C:\\Users\\me\\ir.wav", "", true},
        {"D:ir.wav", "", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto location = ToneBoxShaping::locateImpulse (c.name, impulses);
        EXPECT_EQ (location.refused, c.refused);
        // A refused name must also come with an empty file, so a caller that looks only at the
        // file cannot open it.
        EXPECT_EQ (location.file.getFullPathName(), c.expectedPath);
    }
}

TEST_F (ToneBoxImpulseFiles, ReadingFillsTwoChannelsAndStopsAtTheLimit)
{
    const auto mono = impulses.getChildFile ("tonebox/mono.wav");
    writeTestWav (mono, 1, 300, 8000.0, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; });

    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    ASSERT_TRUE (ToneBoxShaping::readImpulseFile (mono, buffer, rate));
    EXPECT_EQ (rate, 8000.0);
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 300);
    // 16-bit samples are steps of 1/32768, about 0.00003, which the tolerance has to allow for.
    // The one channel of the file appears in both channels of the buffer.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (1, 0), 0.5f, 1.0e-4f);

    // A long file is cut at the limit: 0.01 s at 8 kHz.
    ASSERT_TRUE (ToneBoxShaping::readImpulseFile (mono, buffer, rate, 0.01));
    // The buffer held 300 samples from the first read, so the second read also has to shrink it.
    EXPECT_EQ (buffer.getNumSamples(), 80);

    const auto empty = impulses.getChildFile ("tonebox/empty.wav");
    // A WAV file with a valid header and no samples: it opens as audio but gives nothing to
    // convolve with.
    writeTestWav (empty, 2, 0, 44100.0, [] (int, int) { return 0.0f; });
    const auto notWav = impulses.getChildFile ("tonebox/text.wav");
    notWav.replaceWithText ("not audio");

    // Four ways to fail: no samples, no WAV data, no such file and a folder.
    for (const auto& file : {empty, notWav, impulses.getChildFile ("missing.wav"), impulses})
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_FALSE (ToneBoxShaping::readImpulseFile (file, buffer, rate));
    }
}

//==============================================================================
TEST (GrainStretcherFade, FollowsTheSineQuarterUpToTheEnd)
{
    // The expected values are those of a table with entries sin (k pi / 30) for k = 0..15, read at
    // 15 x with linear interpolation. For x = 0.5 the position is 7.5, so entries 7 and 8 are
    // averaged: about 0.7061, a little less than the true sine of 0.7071. For x = 1 the position
    // is 15, where no next entry exists.
    const struct
    {
        float x, expected;
    } cases[] = {
        {0.0f, 0.0f},
        {1.0f / 15.0f, (float)std::sin (pi / 30.0)},
        {0.5f, (float)((std::sin (7.0 * pi / 30.0) + std::sin (8.0 * pi / 30.0)) / 2.0)},
        {14.0f / 15.0f, (float)std::sin (14.0 * pi / 30.0)},
        {1.0f, 1.0f}, // the last table entry, not one past it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (GrainStretcher::fadeGain (c.x), c.expected, 1.0e-5f);
    }
}

TEST (GrainStretcherProcess, StretchZeroKeepsTheAudioOutsideTheFades)
{
    // 100 Hz at 44.1 kHz, soft: grains every 441 samples, fading over the first 220.
    const int length = 4410;
    auto audio = constantBuffer (2, length, 0.5f);

    GrainStretcher stretcher;
    GrainStretcher::Settings settings;
    settings.sampleRate = 44100.0;
    settings.stretch = 0.0f;
    settings.grainFreq = 100.0f;
    settings.hard = false;
    stretcher.process (audio, settings);

    for (int i = 0; i < length; ++i)
    {
        // The place within the current grain: 44100 / 100 = 441 samples per grain, of which 441 /
        // 2 = 220 are the fade.
        const auto q = i % 441;
        // The old grain fades out while the new one fades in, and at stretch 0 both read the same
        // value. At q = 0 the gains are 1 and 0; at q = 110 both are about 0.7061, so 0.5 becomes
        // about 0.706. The very first grain follows the same rule, so something fades out there
        // too.
        const auto expected = q < 220 ? 0.5f * (GrainStretcher::fadeGain (1.0f - (float)q / 220.0f) +
                                                GrainStretcher::fadeGain ((float)q / 220.0f))
                                      : 0.5f;
        ASSERT_NEAR (audio.getSample (1, i), expected, 1.0e-6f) << i;
    }

    // Two equal signals add with the gains of the fade: about 1.414 in its middle.
    EXPECT_NEAR (audio.getSample (0, 441 + 110), 0.5f * 1.41227f, 1.0e-4f);
}

TEST (GrainStretcherProcess, FullStretchRepeatsTheStartInEveryGrain)
{
    // Six whole grains. The ramp written below has a different value at each position, so an
    // output sample tells where it was read from.
    const int length = 441 * 6;
    juce::AudioBuffer<float> audio (1, length);

    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, (float)i / (float)length);

    // The stretcher works in place, so the input has to be copied before the call.
    const auto original = audio;

    GrainStretcher stretcher;
    GrainStretcher::Settings settings;
    settings.sampleRate = 44100.0;
    settings.stretch = 100.0f;
    settings.grainFreq = 100.0f;
    stretcher.process (audio, settings);

    // Samples in the fade are a mix of two grains and are left out. Behind it the match is exact:
    // in grain 3, sample 3 * 441 + 300 = 1623 has to equal input sample 300.
    for (int grain = 1; grain < 6; ++grain)
        for (int q = 220; q < 441; ++q)
            ASSERT_EQ (audio.getSample (0, grain * 441 + q), original.getSample (0, q)) << grain << " " << q;
}

TEST (GrainStretcherProcess, HardGrainsFadeOverATenthAndAutomationChangesTheRate)
{
    const int length = 2000;
    // With a constant signal it does not matter where a grain reads from, so the fades alone can
    // change a sample.
    auto audio = constantBuffer (1, length, 1.0f);

    GrainStretcher stretcher;
    GrainStretcher::Settings settings;
    settings.sampleRate = 44100.0;
    settings.grainFreq = 100.0f;
    // A hard fade takes a tenth of the grain, 441 / 10 = 44 samples. At the first sample of a fade
    // the old grain still has gain 1 and the new one 0, so that sample remains exactly 1 and the
    // expected range begins one later.
    settings.hard = true;
    stretcher.process (audio, settings);

    // Fades of 44 samples at 0, 441, 882, ...: only they differ from 1.
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (audio.getSample (0, i) != 1.0f, (i % 441) > 0 && (i % 441) < 44) << i;

    // Grain frequency automated to 200 Hz: the first grain was started at 100 Hz, so the next
    // one comes at 441, then every 220 samples with fades of 22.
    auto automated = constantBuffer (1, length, 1.0f);
    std::vector<float> frequencies ((size_t)length, 200.0f);
    // The settings hold only a pointer: the vector needs one value per sample and has to live
    // until process returns.
    settings.grainFreqPerSample = frequencies.data();
    stretcher.process (automated, settings);

    // At 200 Hz a grain has 44100 / 200 = 220 whole samples, so the starts after 441 are 661 and
    // 881. Five samples in is inside the fade of 22, thirty samples in is behind it.
    for (int grainStart : {441, 661, 881})
    {
        SCOPED_TRACE (grainStart);
        EXPECT_NE (automated.getSample (0, grainStart + 5), 1.0f);
        EXPECT_EQ (automated.getSample (0, grainStart + 30), 1.0f);
    }
}

TEST (GrainStretcherProcess, ReadStepFollowsTheStretch)
{
    EXPECT_DOUBLE_EQ (GrainStretcher::readStepFor (0.0f), 1.0);
    EXPECT_NEAR (GrainStretcher::readStepFor (50.0f), 1.0 / std::sqrt (32.0), 1.0e-9);
    // Stretch counts as full slightly before 100. A step of 0 means the reading place does not
    // move on, which is why full stretch repeats the start.
    EXPECT_DOUBLE_EQ (GrainStretcher::readStepFor (99.9f), 0.0);
}

//==============================================================================
namespace fxprocessingtest
{
/** Runs the engine as the reverb effect sets it for one mix, over a stereo impulse at `at`. */
juce::AudioBuffer<float> reverbImpulseResponse (float mix, int at, int length, int numChannels = 2)
{
    // A new engine for each call, so gains start at zero and no tail of an earlier run is heard.
    ReverbProcessor engine;
    juce::AudioBuffer<float> audio (numChannels, length);
    audio.clear();

    for (int c = 0; c < numChannels; ++c)
        audio.setSample (c, at, 1.0f);

    // The two levels cross over with a plateau: at mix 0.25, u is 0.5 and the wet gain 0.25 while
    // dry is still 1; at 0.5 both are 1; at 0.75 wet is 1 and dry 0.25.
    const auto u = juce::jlimit (0.0f, 1.0f, 2.0f * mix);
    const auto dry = std::pow (juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - mix)), 2.0f);

    for (int start = 0; start < length; start += 128)
    {
        // The last block may be shorter: 600 samples make four blocks of 128 and one of 88.
        const auto count = juce::jmin (128, length - start);
        engine.setGains (dry, u * u, 0.0f);
        engine.setInputGain (0.015f);
        engine.setFilterTone (0.5f);
        // The feedback works out as 0.5 * 0.28 + 0.7 = 0.84, the value the tone test passes
        // directly.
        engine.setDampingAndFeedback (0.2f, 0.5f * 0.28f + 0.7f);
        engine.updateToneFilter();

        if (numChannels == 2)
            engine.processStereo (audio.getWritePointer (0, start), audio.getWritePointer (1, start), count);
        else
            engine.processMono (audio.getWritePointer (0, start), count);
    }

    return audio;
}

double reverbEnergy (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    // Sums the squares from `from` up to but not including `to`. A result of exactly 0 therefore
    // means silence in that range, which the tests use to show that no echo has come yet.
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += (double)audio.getSample (channel, i) * audio.getSample (channel, i);

    return sum;
}
} // namespace fxprocessingtest

TEST (ReverbProcessorMix, DryOnlyBothOrWetOnly)
{
    // The impulse comes after the 441-sample ramp from the engine's silent start; the first
    // echo arrives 1116 samples later (the shortest comb).
    const int at = 1000, length = 12000;

    const auto dryOnly = reverbImpulseResponse (0.0f, at, length);
    const auto both = reverbImpulseResponse (0.5f, at, length);
    const auto wetOnly = reverbImpulseResponse (1.0f, at, length);

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        EXPECT_EQ (dryOnly.getSample (c, at), 1.0f);
        // Compared with exactly 0: a wet gain of 0 must shut the echoes out completely, not just
        // make them quiet.
        EXPECT_EQ (reverbEnergy (dryOnly, c, at + 1, length), 0.0);

        EXPECT_FLOAT_EQ (both.getSample (c, at), 1.0f);
        // The range ends just before the first echo, so it also catches a comb line that is too
        // short.
        EXPECT_EQ (reverbEnergy (both, c, at + 1, at + 1116), 0.0);
        EXPECT_GT (reverbEnergy (both, c, at + 1116, length), 1.0e-6);

        EXPECT_EQ (wetOnly.getSample (c, at), 0.0f);
        EXPECT_EQ (reverbEnergy (wetOnly, c, 0, at + 1116), 0.0);
        // Mix 0.5 and 1 both give the wet path full level.
        EXPECT_NEAR (reverbEnergy (wetOnly, c, at + 1116, length), reverbEnergy (both, c, at + 1116, length),
                     1.0e-9);
    }

    // The right channel's lines are 23 samples longer: the two wet channels differ.
    EXPECT_NE (wetOnly.getSample (0, at + 1116), wetOnly.getSample (1, at + 1116));
}

TEST (ReverbProcessorMix, GainsRampOverFourHundredFortyOneSamples)
{
    const auto dryOnly = reverbImpulseResponse (0.0f, 220, 600);
    // The gain rises by 1/441 before each sample is scaled, so sample 220 has had 221 steps. It
    // lies in the second block, where the same gains were set again: repeating a target must not
    // restart the ramp.
    EXPECT_NEAR (dryOnly.getSample (0, 220), 221.0f / 441.0f, 1.0e-5f);

    const auto lateImpulse = reverbImpulseResponse (0.0f, 440, 600);
    // Sample 440 has had 441 steps, so the ramp ends exactly here.
    EXPECT_FLOAT_EQ (lateImpulse.getSample (0, 440), 1.0f);
}

TEST (ReverbProcessorMix, MonoUsesTheFirstChannelsLinesAndStaysFinite)
{
    // 40000 samples are about 0.9 s, long enough for the feedback to go round many times and show
    // if the level runs away.
    const auto mono = reverbImpulseResponse (1.0f, 1000, 40000, 1);
    const auto stereo = reverbImpulseResponse (1.0f, 1000, 40000, 2);

    // The stereo pair feeds the combs twice the mono input, and the left wet path runs through
    // the same lines as the mono one: at mix 1 (no dry) the left channel is twice the mono one.
    for (int i = 0; i < 40000; i += 97)
    {
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
        ASSERT_NEAR (mono.getSample (0, i) * 2.0f, stereo.getSample (0, i), 1.0e-6f) << i;
    }
}

TEST (ReverbProcessorTone, HalfIsFlatAndTheEndsShelve)
{
    // A steady sine through the wet path only: compare its level after the tone filter for
    // three tones against the flat setting.
    const auto levelFor = [] (float tone, double frequency)
    {
        // Each measurement gets its own engine, so the tail of one tone or frequency cannot leak
        // into the next.
        ReverbProcessor engine;
        const int length = 44100;
        juce::AudioBuffer<float> audio (1, length);

        for (int i = 0; i < length; ++i)
            audio.setSample (0, i, (float)std::sin (2.0 * pi * frequency * i / 44100.0));

        for (int start = 0; start < length; start += 128)
        {
            // Dry gain 0 keeps the input itself out of the measurement.
            engine.setGains (0.0f, 1.0f, 0.0f);
            engine.setInputGain (0.015f);
            engine.setFilterTone (tone);
            engine.setDampingAndFeedback (0.2f, 0.84f);
            engine.updateToneFilter();
            engine.processMono (audio.getWritePointer (0, start), juce::jmin (128, length - start));
        }

        // The RMS level of the second half only, by which time the gain ramp is over and the combs
        // have built up.
        return std::sqrt (reverbEnergy (audio, 0, length / 2, length) / (length / 2));
    };

    // The combs pass some frequencies more strongly than others, so levels are compared only at
    // the same frequency.
    const auto flatLow = levelFor (0.5f, 300.0);
    const auto flatHigh = levelFor (0.5f, 8000.0);
    // A cut of 12 dB is a factor of about 0.25, so half the flat level leaves room for a shelf
    // that is not fully reached at 300 Hz.
    EXPECT_LT (levelFor (1.0f, 300.0), flatLow * 0.5); // lows cut by up to 12 dB
    EXPECT_GT (levelFor (1.0f, 8000.0), flatHigh * 0.8);
    EXPECT_LT (levelFor (0.0f, 8000.0), flatHigh * 0.5); // highs cut
    EXPECT_GT (levelFor (0.0f, 300.0), flatLow * 0.5);
}

//==============================================================================
namespace fxprocessingtest
{
EditorAudio::Ptr makeEditorAudio (int numChannels, int numSamples, double rate = 44100.0)
{
    // The callers fill or clear the samples before they process them.
    AudioProcessingSpec spec;
    spec.timebase.sampleRate = rate;
    spec.timebase.tempo = 120.0;
    return EditorAudio::create (numChannels, numSamples, spec, AudioSourceKind::localFile);
}

/** A region of four beats without modulation of its own (no effect behind it). */
struct PlainRegion
{
    PlainRegion()
        : region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, nullptr)
    {
    }
    EditorEffectRegion region;
};

/** A region of the effect whose first parameter sweeps from its stored position upwards by
    the amount over the region.
*/
struct SweepRegion
{
    // The region is given the address of the effect, so tests declare the effect first and it
    // lives longer than the region.
    SweepRegion (EditorEffect& effect, double amount)
        : region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &effect)
    {
        auto* point = region.getParameterPoint (0);
        point->setKind (EffectModulationSettings::Sweep);
        point->setStart (0.5);
        point->setAmount (amount);

        // Starts at 1 to leave the sweep alone. The other parameters are switched off so that they
        // stay at their stored positions.
        for (int i = 1; i < effect.getNumAutomatableParameters(); ++i)
            region.getParameterPoint (i)->setKind (EffectModulationSettings::None);
    }

    EditorEffectRegion region;
};

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, float amplitude, double rate = 44100.0)
{
    // Channels get the same wave with the same phase, beginning at 0.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float)std::sin (2.0 * pi * frequency * i / rate));
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    // Looks at `from` up to but not including `to`; an empty range gives 0.
    float peak = 0.0f;

    for (int i = from; i < to; ++i)
        peak = juce::jmax (peak, std::abs (buffer.getSample (channel, i)));

    return peak;
}
} // namespace fxprocessingtest

//==============================================================================
TEST (PannerEffectProcess, CentreKeepsUnityHardLeftSilencesTheRightAndMonoPasses)
{
    // The gains are sqrt (1 - p) and sqrt (p) divided by sqrt (0.5), which makes the centre
    // exactly 1. At p = 0.25 they are about 1.2247 and 0.7071; their squares add up to 2 at each
    // position, so the power stays the same.
    const struct
    {
        double pan;
        float leftGain, rightGain;
    } cases[] = {
        {0.5, 1.0f, 1.0f},
        {0.0, 1.41421356f, 0.0f},
        {1.0, 0.0f, 1.41421356f},
        {0.25, (float)(std::sqrt (0.75) / 0.70710677), (float)(std::sqrt (0.25) / 0.70710677)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        PannerEffect panner (juce::ValueTree ("PANNER"), nullptr);
        panner.pan.setNormalisedValue (c.pan);
        auto audio = makeEditorAudio (2, 256);
        fillSine (audio->getSamplesForWriting(), 440.0, 0.5f);
        // auto drops the reference, so this is a copy of the samples and is not overwritten by
        // process.
        const auto original = audio->getSamples();

        PlainRegion plain;
        panner.process (*audio, 0, plain.region);

        for (int i = 0; i < 256; i += 17)
        {
            EXPECT_NEAR (audio->getSamples().getSample (0, i), original.getSample (0, i) * c.leftGain,
                         1.0e-6f);
            EXPECT_NEAR (audio->getSamples().getSample (1, i), original.getSample (1, i) * c.rightGain,
                         1.0e-6f);
        }
    }

    PannerEffect panner (juce::ValueTree ("PANNER"), nullptr);
    auto mono = makeEditorAudio (1, 256);
    fillSine (mono->getSamplesForWriting(), 440.0, 0.5f);
    const auto original = mono->getSamples();
    PlainRegion plain;
    panner.process (*mono, 0, plain.region);

    // Mono has no side to move to, so it has to come through bit for bit.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono->getSamples().getSample (0, i), original.getSample (0, i));
}

TEST (PannerEffectProcess, AutomationMovesThePositionEverySample)
{
    PannerEffect panner (juce::ValueTree ("PANNER"), nullptr);
    panner.pan.setNormalisedValue (0.0);
    SweepRegion sweep (panner, 1.0); // 0 at the start, up to 1 at the end

    const int length = 1000;
    auto audio = makeEditorAudio (2, length);
    // A reference to the effect's own working buffer, so the checks after process read the output
    // through it.
    auto& samples = audio->getSamplesForWriting();

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (samples.getWritePointer (c), 1.0f, length);

    panner.process (*audio, 0, sweep.region);

    for (int i : {0, 250, 500, 999})
    {
        SCOPED_TRACE (i);
        // The sweep spans the audio given to process, here 1000 samples, and not the 2 s that four
        // beats last at 120 bpm. At i = 250 p is 0.25, so the left gain is about 1.2247.
        const auto p = (double)i / length;
        EXPECT_NEAR (samples.getSample (0, i), std::sqrt (1.0 - p) / 0.70710677, 1.0e-4);
        EXPECT_NEAR (samples.getSample (1, i), std::sqrt (p) / 0.70710677, 1.0e-4);
    }
}

//==============================================================================
TEST (GrainStretchEffectProcess, StretchZeroAndFullThroughTheEffect)
{
    for (const double stretch : {0.0, 1.0})
    {
        SCOPED_TRACE (stretch);
        GrainStretchEffect effect (juce::ValueTree ("GRAINSTRETCH"), nullptr);
        effect.stretch.setNormalisedValue (stretch);
        effect.grainFreq.setNormalisedValue (effect.grainFreq.toNormalised (100.0f));

        // The period comes from the value as it maps back, 441 samples or a hair below.
        const auto period = (int)(44100.0 / effect.grainFreq.getRealValue());
        // The cast drops the fraction, so 440.99 becomes 440. One sample of error per grain would
        // add up, so the checks use this period and not a fixed 441.
        ASSERT_NEAR (period, 441, 1);
        // Half a period is the fade of soft grains, which the effect uses here without being told.
        const auto fade = period / 2;

        const int length = period * 8;
        auto audio = makeEditorAudio (2, length);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                audio->getSamplesForWriting().setSample (c, i, (float)i / (float)length);

        const auto original = audio->getSamples();
        PlainRegion plain;
        effect.process (*audio, 0, plain.region);

        // Begins after the first grain, where both stretch settings expect the same samples and
        // could not be told apart.
        for (int grain = 1; grain < 8; ++grain)
            for (int q = fade; q < period; q += 7)
            {
                // Stretch 0 copies the audio onto itself; full stretch repeats the start.
                const auto expected =
                    stretch == 0.0 ? original.getSample (0, grain * period + q) : original.getSample (0, q);
                ASSERT_FLOAT_EQ (audio->getSamples().getSample (1, grain * period + q), expected)
                    << grain << " " << q;
            }
    }
}

//==============================================================================
TEST (ReverbEffectProcess, MixZeroHalfAndOne)
{
    const int at = 1000, length = 6000;

    // Builds a new effect for each mix, so the runs share no tail. The samples are returned as a
    // copy, because the audio object goes away with the lambda.
    const auto run = [&] (double mixPosition, int numChannels)
    {
        ReverbEffect reverb (juce::ValueTree ("REVERB1"), nullptr);
        reverb.mix.setNormalisedValue (mixPosition);
        reverb.size.setNormalisedValue (0.5);
        reverb.tone.setNormalisedValue (0.5);
        auto audio = makeEditorAudio (numChannels, length);
        audio->getSamplesForWriting().clear();

        for (int c = 0; c < numChannels; ++c)
            audio->getSamplesForWriting().setSample (c, at, 1.0f);

        PlainRegion plain;
        reverb.process (*audio, 0, plain.region);
        return audio->getSamples();
    };

    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        const auto dry = run (0.0, numChannels);
        const auto both = run (0.5, numChannels);
        const auto wet = run (1.0, numChannels);

        EXPECT_EQ (dry.getSample (0, at), 1.0f);
        EXPECT_EQ (reverbEnergy (dry, 0, at + 1, length), 0.0);
        EXPECT_FLOAT_EQ (both.getSample (0, at), 1.0f);
        EXPECT_GT (reverbEnergy (both, 0, at + 1, length), 1.0e-6);
        EXPECT_EQ (wet.getSample (0, at), 0.0f);
        // At mix 0.5 and 1 the wet part is at full level, so the echoes have to carry the same
        // energy with and without the dry signal.
        EXPECT_NEAR (reverbEnergy (wet, 0, at + 1, length), reverbEnergy (both, 0, at + 1, length), 1.0e-9);
    }
}

TEST (ReverbEffectProcess, MixAutomationIsReadPerBlock)
{
    ReverbEffect reverb (juce::ValueTree ("REVERB1"), nullptr);
    reverb.mix.setNormalisedValue (0.0);
    // An amount of 0 leaves the first parameter where it is. The region is made this way to get
    // points tied to the effect, of which the second is then set up as a square.
    SweepRegion sweep (reverb, 0.0);
    auto* mixPoint = sweep.region.getParameterPoint (1);
    mixPoint->setKind (EffectModulationSettings::Square); // mix 0, then 1 from half a period
    mixPoint->setPeriod (4.0);                            // the region's length: 1 from its middle on
    mixPoint->setAmount (1.0);
    mixPoint->setStart (0.5);

    const int length = 128 * 40;
    auto audio = makeEditorAudio (1, length);
    // With a constant input the dry gain can be read straight from the output level.
    juce::FloatVectorOperations::fill (audio->getSamplesForWriting().getWritePointer (0), 0.5f, length);

    reverb.process (*audio, 0, sweep.region);

    // Dry at first; from the block at the middle on the dry signal ramps out over 441 samples.
    EXPECT_FLOAT_EQ (audio->getSamples().getSample (0, length / 2 - 1), 0.5f);
    // 600 samples are more than the ramp of 441, so the dry part is gone and what remains is wet
    // signal.
    EXPECT_LT (std::abs (audio->getSamples().getSample (0, length / 2 + 600)), 0.1f);
}

//==============================================================================
class ToneBoxProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder the effect itself looks in, since the effect is not handed one.
        impulses = ConvolutionEffect::getImpulsesFolder();
        impulses.getChildFile ("tonebox").createDirectory();
        svtest::deliverPendingMessages();
    }

    // Removes the whole folder, so the place getImpulsesFolder gives while testing must hold
    // nothing but test files.
    void TearDown() override { impulses.deleteRecursively(); }

    /** A tone box that passes signals within -1..1 unchanged but for its 10 Hz high-pass. */
    std::unique_ptr<ConvolutionEffect> makeClean (double mix = 1.0)
    {
        auto effect = std::make_unique<ConvolutionEffect> (juce::ValueTree ("Convolution"), nullptr);
        effect->getState().setProperty ("waveshape", ToneBoxShaping::hardClip, nullptr);
        // At drive 0 the hard clip threshold is 1, so signals in range are not shaped.
        effect->drive.setNormalisedValue (0.0);
        effect->tone.setNormalisedValue (0.5);
        // The position sqrt (0.5), about 0.707, is unity gain: the tests expect 0.5 in to come out
        // as 0.5.
        effect->gain.setNormalisedValue (std::sqrt (0.5));
        effect->mix.setNormalisedValue (mix);
        return effect;
    }

    /** An impulse with the direct sound and one echo, `echo` samples later at half its level. */
    void writeEchoImpulse (const juce::File& file, int echo, int length = 400)
    {
        // The length does not depend on the echo, so impulses with different echoes make files of
        // equal size. The test for reading again needs that. The echo has to lie below the length
        // to be in the file at all.
        writeTestWav (file, 1, length, 44100.0,
                      [echo] (int, int i) { return i == 0 ? 0.8f : (i == echo ? 0.4f : 0.0f); });
    }

    /** Where a click at `at` comes out again after the direct sound: the largest later peak. */
    static int echoAfter (const juce::AudioBuffer<float>& out, int at)
    {
        // Skips five samples so that the click itself is not counted, and returns -1 if nothing
        // later exceeds 0.05, which ignores the faint tail of the high-pass. A click at 300 with
        // its echo at 400 gives 100.
        int best = -1;
        float bestLevel = 0.0f;

        for (int i = at + 5; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > bestLevel)
            {
                bestLevel = std::abs (out.getSample (0, i));
                best = i - at;
            }

        return bestLevel > 0.05f ? best : -1;
    }

    juce::AudioBuffer<float> clickThrough (ConvolutionEffect& effect, int numChannels = 2, int at = 300)
    {
        // Long enough for the click at 300 followed by the whole impulse of 400 samples.
        auto audio = makeEditorAudio (numChannels, 1024);
        audio->getSamplesForWriting().clear();

        for (int c = 0; c < numChannels; ++c)
            audio->getSamplesForWriting().setSample (c, at, 0.9f);

        PlainRegion plain;
        effect.process (*audio, 0, plain.region);
        return audio->getSamples();
    }

    juce::File impulses;
};

TEST_F (ToneBoxProcess, HardClipAtDriveZeroPassesInRangeAndClipsTheRest)
{
    for (const float amplitude : {0.5f, 2.0f})
    {
        SCOPED_TRACE (amplitude);
        auto effect = makeClean();
        auto audio = makeEditorAudio (2, 4410);
        fillSine (audio->getSamplesForWriting(), 1000.0, amplitude);
        PlainRegion plain;
        effect->process (*audio, 0, plain.region);

        // The 10 Hz high-pass lets a clipped wave overshoot a little.
        EXPECT_NEAR (peakOf (audio->getSamples(), 0, 2000, 4410), juce::jmin (amplitude, 1.0f), 0.03f);
        // Measured from sample 2000 so that the high-pass has settled: 0.5 stays 0.5, and 2 is cut
        // to 1.
        EXPECT_NEAR (peakOf (audio->getSamples(), 1, 2000, 4410), juce::jmin (amplitude, 1.0f), 0.03f);
    }
}

TEST_F (ToneBoxProcess, GainZeroLeavesOnlyTheDryShare)
{
    writeEchoImpulse (impulses.getChildFile ("tonebox/echo.wav"), 100);

    // The six modes and one unknown number: whatever the shaper and the impulse make of the
    // signal, gain 0 has to remove it. At mix 0.3 the dry share is 0.7, so 0.8 comes out as 0.56.
    for (const int mode : {0, 1, 2, 3, 4, 5, 9})
    {
        SCOPED_TRACE (mode);
        ConvolutionEffect effect (juce::ValueTree ("Convolution"), nullptr);
        effect.getState().setProperty ("waveshape", mode, nullptr);
        effect.getState().setProperty ("impulseFileName", "tonebox/echo.wav", nullptr);
        effect.drive.setNormalisedValue (0.7);
        effect.tone.setNormalisedValue (0.2);
        effect.gain.setNormalisedValue (0.0);
        effect.mix.setNormalisedValue (0.3);

        auto audio = makeEditorAudio (2, 1000);
        fillSine (audio->getSamplesForWriting(), 300.0, 0.8f);
        const auto original = audio->getSamples();
        PlainRegion plain;
        effect.process (*audio, 0, plain.region);

        for (int i = 0; i < 1000; i += 13)
            ASSERT_NEAR (audio->getSamples().getSample (1, i), 0.7f * original.getSample (1, i), 1.0e-5f)
                << i;
    }
}

TEST_F (ToneBoxProcess, TheImpulseIsConvolvedAndReadAgainOnlyWhenItChanges)
{
    const auto file = impulses.getChildFile ("tonebox/echo.wav");
    writeEchoImpulse (file, 100);

    auto effect = makeClean();
    effect->setImpulseFile (file);
    // A file inside the folder is stored by its relative name, which stays valid if the folder
    // moves.
    EXPECT_EQ (effect->getState()["impulseFileName"].toString(), "tonebox/echo.wav");
    EXPECT_EQ (effect->getImpulseFile(), file);

    EXPECT_EQ (echoAfter (clickThrough (*effect), 300), 100);
    EXPECT_EQ (echoAfter (clickThrough (*effect, 1), 300), 100); // mono audio too

    // The same size and time: the effect keeps the impulse it has.
    const auto modified = file.getLastModificationTime();
    writeEchoImpulse (file, 200);
    // Writing gave the file a new time. With the old one back, size and time look unchanged
    // although the content differs, so the echo at 100 can only come from the impulse held in
    // memory.
    file.setLastModificationTime (modified);
    EXPECT_EQ (echoAfter (clickThrough (*effect), 300), 100);

    // A newer file is read again.
    file.setLastModificationTime (modified + juce::RelativeTime::seconds (5.0));
    EXPECT_EQ (echoAfter (clickThrough (*effect), 300), 200);

    // Another name is read at once.
    writeEchoImpulse (impulses.getChildFile ("tonebox/other.wav"), 150);
    effect->getState().setProperty ("impulseFileName", "tonebox/other.wav", nullptr);
    EXPECT_EQ (echoAfter (clickThrough (*effect), 300), 150);

    // A copy for the render thread reads the impulse of its own.
    const auto copy = effect->clone (nullptr);
    // clone returns the base type, hence the cast. The copy has only the name from the copied
    // state to go by.
    EXPECT_EQ (echoAfter (clickThrough (*dynamic_cast<ConvolutionEffect*> (copy.get())), 300), 150);
}

TEST_F (ToneBoxProcess, AMissingRefusedOrEmptyImpulseSkipsOnlyTheConvolution)
{
    // A file outside the folder, reached by a relative name, is not read.
    const auto outside = impulses.getParentDirectory().getChildFile ("outside.wav");
    // A valid impulse, so nothing but the way it is named can keep it from being used.
    writeEchoImpulse (outside, 100);
    writeTestWav (impulses.getChildFile ("tonebox/empty.wav"), 1, 0, 44100.0, [] (int, int) { return 0.0f; });

    // In turn a refused name, an absent file, a file without samples and no name at all.
    for (const juce::String name : {"../outside.wav", "tonebox/missing.wav", "tonebox/empty.wav", ""})
    {
        SCOPED_TRACE (name);
        auto effect = makeClean();
        effect->getState().setProperty ("impulseFileName", name, nullptr);
        const auto out = clickThrough (*effect);

        EXPECT_EQ (echoAfter (out, 300), -1);
        EXPECT_NEAR (out.getSample (0, 300), 0.9f, 0.01f); // the rest of the chain still runs
    }

    // The same file chosen by the user is stored by its full path and used.
    auto effect = makeClean();
    // An absolute path to an existing regular file is accepted, while the relative name of this
    // same file was refused above.
    effect->setImpulseFile (outside);
    EXPECT_EQ (effect->getState()["impulseFileName"].toString(), outside.getFullPathName());
    EXPECT_EQ (echoAfter (clickThrough (*effect), 300), 100);
    // It lies beside the impulses folder, so TearDown does not remove it.
    outside.deleteFile();

    // No file stores no name, which stands for the folder itself.
    effect->setImpulseFile ({});
    EXPECT_EQ (effect->getState()["impulseFileName"].toString(), "");
    EXPECT_EQ (effect->getImpulseFile(), impulses);
    EXPECT_EQ (effect->getWaveshape(), ToneBoxShaping::hardClip);
    // Without the property the effect falls back to saturation, as the shaper does for an unknown
    // mode.
    effect->getState().removeProperty ("waveshape", nullptr);
    EXPECT_EQ (effect->getWaveshape(), ToneBoxShaping::saturation);
}

TEST_F (ToneBoxProcess, DriveAutomationRaisesTheDriveAlongTheRegion)
{
    auto effect = makeClean();
    effect->getState().setProperty ("waveshape", ToneBoxShaping::fullWaveRect, nullptr);
    // The drive is the tone box's first parameter, the one the sweep moves.
    SweepRegion sweep (*effect, 1.0); // drive 0 at the start up to 1 at the end

    const int length = 8192;
    auto audio = makeEditorAudio (1, length);
    // A quiet sine, since the gain of about 12 at the end brings it to only about 0.12.
    fillSine (audio->getSamplesForWriting(), 1000.0, 0.01f);
    effect->process (*audio, 0, sweep.region);

    // Full-wave rectification multiplies by 11 d + 1: about 1 at the start, about 12 at the end,
    // where the high-pass takes the rectified wave's mean away (which leaves about half).
    const auto& out = audio->getSamples();
    // After 200 of 8192 samples d is about 0.024 and the factor about 1.27, so the peak may reach
    // about 0.0127, still within the tolerance.
    EXPECT_NEAR (peakOf (out, 0, 0, 200), 0.01f, 0.003f);
    // In the last 200 samples d is at least 0.975, so the factor is above 11.7. The bound of 0.04
    // leaves room for what the high-pass takes away.
    EXPECT_GT (peakOf (out, 0, length - 200, length), 0.04f);
}
