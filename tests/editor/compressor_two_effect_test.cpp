// The one-knob compressor on whole blocks: what its knobs do to steady material, the presence
// switch, the peak stages, non-finite input and the debug channel, and that passes repeat.

#include <editor/compressor_two_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>

#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace compressortest
{
constexpr double rate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A compressor with its knobs set, and the region its passes take. */
struct Compressor
{
    explicit Compressor (float amount = 0.5f, float speedValue = 0.5f, float presenceValue = 0.0f)
    {
        effect.compressionAmount.setNormalisedValue (amount);
        effect.speed.setNormalisedValue (speedValue);
        effect.presence.setNormalisedValue (presenceValue);
    }

    /** One pass over a copy of the input; the copy is returned. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, double sampleRate = rate)
    {
        auto audio = EditorAudio::create (input.getNumChannels(), input.getNumSamples(),
                                          {{sampleRate, 120.0}, 0.0, false}, AudioSourceKind::localFile);
        auto& samples = audio->getSamplesForWriting();

        for (int c = 0; c < input.getNumChannels(); ++c)
            samples.copyFrom (c, 0, input, c, 0, input.getNumSamples());

        effect.process (*audio, 0, region);
        return audio->getSamples();
    }

    CompressorTwoEffect effect{juce::ValueTree ("COMPRESSOR_TWO"), nullptr};
    EditorEffectRegion region{juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr,
                              &effect};
};

/** Stereo audio whose sample i of channel c is value (c, i). */
juce::AudioBuffer<float> makeSignal (int numSamples, const std::function<float (int, int)>& value, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (c, i));

    return buffer;
}

float sine (double hz, int i, double sampleRate = rate)
{
    return (float)std::sin (twoPi * hz * i / sampleRate);
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    double sum = 0.0;

    for (int i = start; i < start + count; ++i)
        sum += (double)buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return std::sqrt (sum / count);
}

/** The magnitude of one frequency in a range of a channel (a single-bin Fourier sum). */
double magnitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double hz, int start, int count)
{
    double re = 0.0, im = 0.0;

    for (int i = start; i < start + count; ++i)
    {
        re += buffer.getSample (channel, i) * std::cos (twoPi * hz * i / rate);
        im += buffer.getSample (channel, i) * std::sin (twoPi * hz * i / rate);
    }

    return 2.0 * std::sqrt (re * re + im * im) / count;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t)a.getNumSamples()) != 0)
            return false;

    return true;
}

/** The "Compressor" channel's lines after its banner, without their time stamps. */
juce::StringArray compressorChannelTexts()
{
    juce::StringArray texts;

    for (auto& line : svtest::readLines (SvDebugLogger::getChannelFile ("Compressor")))
        texts.add (line.fromFirstOccurrenceOf (" ", false, false));

    texts.remove (0);
    return texts;
}

/** Debug logging on for the compressors made while it lives, the channel file new. */
struct ScopedCompressorChannel
{
    ScopedCompressorChannel()
    {
        SvDebugLogger::getChannelFile ("Compressor").deleteFile();
        zel::getAppOptions()->setValue (SettingsKeys::debug_logging, true);
    }

    ~ScopedCompressorChannel()
    {
        zel::getAppOptions()->setValue (SettingsKeys::debug_logging, false);
        SvDebugLogger::getChannelFile ("Compressor").deleteFile();
    }
};
} // namespace compressortest

using namespace compressortest;

//==============================================================================
TEST (CompressorTwoEffect, KnobsMapToThresholdAndTime)
{
    const struct
    {
        float knob, thresholdDb, timeMs;
    } cases[] = {{0.0f, -10.0f, 1.0f}, {0.5f, -22.5f, 16.0f}, {1.0f, -60.0f, 61.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EXPECT_FLOAT_EQ (CompressorTwoEffect::thresholdDecibels (c.knob), c.thresholdDb);
        EXPECT_FLOAT_EQ (CompressorTwoEffect::speedMilliseconds (c.knob), c.timeMs);
    }
}

TEST (CompressorTwoEffect, AmountZeroPassesSteadyMaterialAndOneEvensOutLoudAndQuiet)
{
    // A loud second and a quiet one, a tenth of its level: at amount 0 the normalised level stays
    // under the threshold, so the block comes back as it went in; at amount 1 both halves are
    // limited to the same level, and the makeup gain restores the input's loudness.
    const int half = (int)rate;
    const auto input = makeSignal (2 * half, [half] (int c, int i)
                                   { return (i < half ? 0.5f : 0.05f) * sine (c == 0 ? 220.0 : 330.0, i); });
    const auto inputLoudness = CompressorTwoEffect::sumOfChannelRms (input);

    const struct
    {
        float amount;
        double minRatio, maxRatio;
    } cases[] = {{0.0f, 9.9, 10.1}, {1.0f, 0.9, 1.2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        Compressor compressor (c.amount);
        const auto output = compressor.run (input);

        for (int channel = 0; channel < 2; ++channel)
        {
            // Past the detectors' settling time at each half's start.
            const auto ratio = rms (output, channel, half / 4, half / 2) / rms (output, channel, half + half / 4, half / 2);
            EXPECT_GT (ratio, c.minRatio);
            EXPECT_LT (ratio, c.maxRatio);
        }

        // Restored before the peak stages, which take a little off the limiter's onset.
        EXPECT_NEAR (CompressorTwoEffect::sumOfChannelRms (output), inputLoudness, inputLoudness * 0.03);

        if (c.amount == 0.0f)
        {
            EXPECT_LT (largestDifference (output, input), 1.0e-4f);
        }
    }
}

TEST (CompressorTwoEffect, PresenceAboveOneHalfLiftsTheMidsAgainstTheBass)
{
    // Bass with a quiet 1.5 kHz line on top: the presence layer boosts the mids before the
    // compression and adds them back cut on the dry path, so their share of the output grows.
    const auto input = makeSignal ((int)rate, [] (int, int i) { return 0.3f * sine (100.0, i) + 0.03f * sine (1500.0, i); });
    const auto share = [] (const juce::AudioBuffer<float>& b)
    { return magnitudeAt (b, 0, 1500.0, 4800, 38400) / magnitudeAt (b, 0, 100.0, 4800, 38400); };

    const auto withoutPresence = Compressor (0.0f, 0.5f, 0.0f).run (input);
    EXPECT_NEAR (share (withoutPresence), 0.1, 0.005);

    const struct
    {
        float presence;
        bool on;
    } cases[] = {{0.0f, false}, {0.5f, false}, {0.51f, true}, {1.0f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presence);
        const auto output = Compressor (0.0f, 0.5f, c.presence).run (input);

        if (c.on)
            EXPECT_GT (share (output), 1.3 * share (withoutPresence));
        else
            EXPECT_TRUE (sameSamples (output, withoutPresence));
    }
}

TEST (CompressorTwoEffect, OutputStaysInsideFullScaleAroundSpikes)
{
    // Spikes far above the material survive the limiting (it follows the mean square) and the
    // makeup gain; the clip and the soft peak limiter bring them inside full scale.
    juce::Random random (61);
    const auto input = makeSignal ((int)rate / 2, [&random] (int, int i)
                                   { return i % 4000 == 2000 ? 40.0f : (random.nextFloat() - 0.5f) * 0.4f; });

    for (float speedValue : {0.0f, 1.0f})
    {
        SCOPED_TRACE (speedValue);
        const auto output = Compressor (0.0f, speedValue).run (input);
        auto peak = 0.0f;

        for (int c = 0; c < 2; ++c)
            peak = std::max (peak, output.getMagnitude (c, 0, output.getNumSamples()));

        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (peak, 0.9f);
    }
}

TEST (CompressorTwoEffect, SoftPeakLimiterBendsOnlyWhatItsEnvelopeCovers)
{
    // One spike in steady material: it comes out at exactly full scale with its sign; its
    // envelope falls by 1 / 288 per sample on both sides ((1 ms + 5 ms) x 48 kHz), and the
    // samples it covers are bent, keeping their signs, inside full scale, while those beyond its
    // reach are untouched. Below full scale nothing is bent at all.
    const int n = 2000, spikeAt = 1000;
    const auto steady = [] (int i) { return i % 2 == 0 ? 0.5f : -0.5f; };

    for (float spike : {1.8f, -1.8f, 1.3f, 0.99f, -0.99f})
    {
        SCOPED_TRACE (spike);
        const auto reach = (int)((std::abs (spike) - 1.0f) * 288.0f);
        auto buffer = makeSignal (n, [=] (int, int i) { return i == spikeAt ? spike : steady (i); }, 1);
        std::vector<float> envelope ((size_t)n);
        CompressorTwoEffect::softLimitPeaks (buffer, envelope.data(), 1.0f, rate);

        EXPECT_FLOAT_EQ (buffer.getSample (0, spikeAt), std::abs (spike) < 1.0f ? spike : spike > 0.0f ? 1.0f : -1.0f);

        for (int i = 0; i < n; ++i)
        {
            const auto distance = std::abs (i - spikeAt);
            const auto out = buffer.getSample (0, i);

            if (distance == 0)
                continue;

            if (distance < reach - 1)
            {
                EXPECT_LE (std::abs (out), 1.0f) << i;
                EXPECT_EQ (out > 0.0f, steady (i) > 0.0f) << i;

                if (distance <= 10)
                {
                    EXPECT_NE (out, steady (i)) << i;
                }
            }
            else if (distance > reach + 1)
            {
                EXPECT_EQ (out, steady (i)) << i;
            }
        }
    }
}

TEST (CompressorTwoEffect, MakeupGainScalesToTheTargetAndLeavesSilenceAlone)
{
    Compressor compressor;
    auto level = makeSignal (480, [] (int c, int) { return c == 0 ? 0.25f : -0.25f; });
    compressor.effect.applyAutoMakeupGain (level, 1.0);
    EXPECT_FLOAT_EQ (level.getSample (0, 7), 0.5f);
    EXPECT_FLOAT_EQ (level.getSample (1, 9), -0.5f);

    auto silence = makeSignal (480, [] (int, int) { return 0.0f; });
    compressor.effect.applyAutoMakeupGain (silence, 1.0);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (silence.getMagnitude (c, 0, 480), 0.0f);
}

TEST (CompressorTwoEffect, RepeatedPassesGiveTheSameOutputWhateverCameBetween)
{
    // Each pass starts its detectors, filters and buffers afresh: the same block gives the same
    // samples on a used effect as on a new one, after a longer block, a mono one or another rate.
    juce::Random random (5);
    const auto input = makeSignal (9600, [&random] (int, int i)
                                   { return 0.4f * sine (700.0, i) + (random.nextFloat() - 0.5f) * 0.3f; });
    const auto longer = makeSignal (30000, [] (int, int i) { return 0.9f * sine (90.0, i); });
    const auto mono = makeSignal (500, [] (int, int i) { return 0.2f * sine (3000.0, i); }, 1);

    for (float presenceValue : {0.0f, 1.0f})
    {
        SCOPED_TRACE (presenceValue);
        const auto fresh = Compressor (0.7f, 0.3f, presenceValue).run (input);

        Compressor used (0.7f, 0.3f, presenceValue);
        EXPECT_TRUE (sameSamples (used.run (input), fresh));
        used.run (longer);
        EXPECT_TRUE (sameSamples (used.run (input), fresh));
        used.run (mono);
        used.run (input, 44100.0);
        EXPECT_TRUE (sameSamples (used.run (input), fresh));

        auto copy = used.effect.clone (nullptr);
        auto audio = EditorAudio::create (2, input.getNumSamples(), {{rate, 120.0}, 0.0, false}, AudioSourceKind::localFile);
        audio->getSamplesForWriting().makeCopyOf (input);
        copy->process (*audio, 0, used.region);
        EXPECT_TRUE (sameSamples (audio->getSamples(), fresh));
    }
}

TEST (CompressorTwoEffect, BlocksItCannotCompressComeBackUnchanged)
{
    // No rate to set its time constants, too quiet to normalise, or too short to matter much:
    // none of them may divide by zero.
    const auto quiet = makeSignal (4800, [] (int, int i) { return 0.0004f * sine (440.0, i); });
    const auto ramp = makeSignal (3, [] (int c, int i) { return (c == 0 ? 0.1f : -0.2f) * (float)(i + 1); });

    const struct
    {
        const char* what;
        const juce::AudioBuffer<float>& input;
        double sampleRate;
    } unchanged[] = {{"rate 0", ramp, 0.0}, {"negative rate", quiet, -48000.0}, {"quiet", quiet, rate}};

    for (const auto& c : unchanged)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (sameSamples (Compressor (1.0f, 0.5f, 1.0f).run (c.input, c.sampleRate), c.input));
    }

    const auto threeSamples = Compressor (1.0f, 0.0f, 1.0f).run (ramp);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (std::isfinite (threeSamples.getSample (c, i)));
            EXPECT_LE (std::abs (threeSamples.getSample (c, i)), 1.0f);
        }
}

TEST (CompressorTwoEffect, NonFiniteInputBecomesZeroWithOneWarningNamingItsChannel)
{
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    const ScopedCompressorChannel channel;
    Compressor compressor;

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    auto input = makeSignal (4800, [] (int, int i) { return 0.3f * sine (440.0, i); });
    const int bad[] = {10, 11, 500, 4799};
    input.setSample (1, bad[0], nan);
    input.setSample (1, bad[1], inf);
    input.setSample (1, bad[2], -inf);
    input.setSample (1, bad[3], nan);

    auto scrubbed = input;

    for (auto i : bad)
        scrubbed.setSample (1, i, 0.0f);

    const auto output = compressor.run (input);
    EXPECT_TRUE (sameSamples (output, Compressor().run (scrubbed)));

    const juce::String warning ("CompressorTwoEffect 4 incomming nans detected in c1");
    const auto recorded = svtest::usageLogLinesWith (logFolder.get(), "incomming nans");
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_TRUE (recorded[0].contains (warning)) << recorded[0];
    EXPECT_TRUE (recorded[0].contains ("WARNING")) << recorded[0];
    EXPECT_TRUE (compressorChannelTexts().contains (warning));
}

TEST (CompressorTwoEffect, DebugChannelTracesEveryStageAndASilentPassStopsEarly)
{
    const ScopedCompressorChannel channel;

    {
        Compressor compressor (0.5f, 0.5f, 0.0f);
        const auto zeros = makeSignal (480, [] (int, int) { return 0.0f; });
        EXPECT_TRUE (sameSamples (compressor.run (zeros), zeros));

        EXPECT_EQ (compressorChannelTexts(),
                   juce::StringArray ({"apply", "1 magnitude for channel 0: 0", "1 magnitude for channel 1: 0",
                                       "2 magnitude for channel 0: 0", "2 magnitude for channel 1: 0"}));
    }

    SvDebugLogger::getChannelFile ("Compressor").deleteFile();

    {
        Compressor compressor (0.5f, 0.5f, 1.0f);
        compressor.run (makeSignal (480, [] (int, int i) { return 0.5f * sine (1000.0, i); }, 1));

        juce::StringArray tags;

        for (auto& line : compressorChannelTexts())
            tags.add (line.upToFirstOccurrenceOf (" ", false, false));

        EXPECT_EQ (tags, juce::StringArray ({"apply", "1", "2", "autoMakeupGain", "3", "4dry", "5dry", "6", "7presence",
                                             "autoMakeupGain", "8", "9", "10"}));
    }
}

TEST (CompressorTwoEffect, AllCompressorsShareOneChannelUntilTheLastGoes)
{
    const ScopedCompressorChannel channel;
    const auto file = SvDebugLogger::getChannelFile ("Compressor");
    const auto sound = makeSignal (480, [] (int, int i) { return 0.5f * sine (1000.0, i); }, 1);

    {
        auto first = std::make_unique<Compressor>();
        Compressor second;
        first.reset();
        second.run (sound);
        EXPECT_TRUE (compressorChannelTexts().contains ("apply"));
    }

    // The last one took the channel with it; a new one opens a new channel when logging is on,
    // and none when it is off.
    file.deleteFile();
    zel::getAppOptions()->setValue (SettingsKeys::debug_logging, false);
    Compressor quiet;
    quiet.run (sound);
    EXPECT_FALSE (file.existsAsFile());
}
