#include "key_test_signals.h"

#include <analysis/sv_key_detector.h>

#include <gtest/gtest.h>

#include <thread>

namespace keydetectortest
{
using namespace SvAnalysis;

KeyDetection detect (const juce::AudioBuffer<float>& buffer, int sampleRate, int blockLength = 4096)
{
    int error = -1;
    auto detector = KeyDetector::create (sampleRate, buffer.getNumChannels(), error);
    EXPECT_EQ (error, KeyDetector::noError);

    if (detector == nullptr)
        return {};

    for (int start = 0; start < buffer.getNumSamples(); start += blockLength)
    {
        std::vector<const float*> channels;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.push_back (buffer.getReadPointer (c, start));

        detector->process (channels.data(), std::min (blockLength, buffer.getNumSamples() - start));
    }

    return detector->finish();
}

/** Every major and minor triad must be strongest at its own key: this pins down which of the
    library's 24 strengths belongs to which key. */
TEST (KeyDetector, EachTriadIsStrongestAtItsOwnKey)
{
    for (int minor = 0; minor < 2; ++minor)
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            const auto name = KeyDetector::getKeyName (tonic, minor != 0);
            SCOPED_TRACE (name.toStdString());
            const auto d = detect (
                keysignals::makeChord (keysignals::triad (60 + tonic, minor != 0), 44100.0, 2.0), 44100);

            ASSERT_EQ (d.evaluated.size(), 24u);
            EXPECT_EQ (d.best.tonic, tonic);
            EXPECT_EQ (d.best.minor, minor != 0);
            EXPECT_EQ (d.best.name, name);
            EXPECT_EQ (d.evaluated[(size_t)(12 * minor + tonic)].name, name);
            EXPECT_FLOAT_EQ (d.evaluated[(size_t)(12 * minor + tonic)].probability, d.best.probability);
            EXPECT_FLOAT_EQ (d.tuningFrequency, 440.0f);
            EXPECT_GT (d.numFrames, 1);
        }
}

TEST (KeyDetector, TheBlockLengthFedDoesNotChangeTheResult)
{
    const auto audio = keysignals::makeChord (keysignals::triad (62, true), 44100.0, 2.5);
    int error = 0;
    const auto preferred = KeyDetector::create (44100, 1, error)->getPreferredBlockLength();
    const auto reference = detect (audio, 44100, preferred);

    for (auto blockLength : {1, 1000, 16384, audio.getNumSamples()})
    {
        const auto d = detect (audio, 44100, blockLength);
        ASSERT_EQ (d.numFrames, reference.numFrames) << blockLength;

        for (size_t i = 0; i < 24; ++i)
            EXPECT_FLOAT_EQ (d.evaluated[i].probability, reference.evaluated[i].probability)
                << blockLength << " " << i;
    }
}

TEST (KeyDetector, ShortLowRateAndStereoSoundsAreJudged)
{
    struct Case
    {
        const char* what;
        int rate;
        double seconds;
        int channels;
    };

    // Shorter than one detector frame; 22050 Hz (raised inside to a usable rate); stereo.
    for (const auto& c :
         {Case{"short", 44100, 0.3, 1}, Case{"22050 Hz", 22050, 2.0, 1}, Case{"32000 Hz", 32000, 2.0, 1},
          Case{"96000 Hz", 96000, 2.0, 1}, Case{"stereo", 48000, 2.0, 2}})
    {
        SCOPED_TRACE (c.what);
        const auto d = detect (
            keysignals::makeChord (keysignals::triad (64, false), c.rate, c.seconds, c.channels), c.rate);
        EXPECT_EQ (d.best.tonic, 4);
        EXPECT_FALSE (d.best.minor);
        EXPECT_GE (d.numFrames, 1);
    }
}

TEST (KeyDetector, RefusesUnusableFormatsAndIsUsedUpByFinish)
{
    int error = -1;
    EXPECT_EQ (KeyDetector::create (4000, 1, error), nullptr);
    EXPECT_EQ (error, KeyDetector::unsupportedSampleRate);
    EXPECT_EQ (KeyDetector::create (44100, 0, error), nullptr);
    EXPECT_EQ (error, KeyDetector::unsupportedChannelCount);

    auto detector = KeyDetector::create (44100, 1, error);
    ASSERT_NE (detector, nullptr);
    EXPECT_EQ (error, KeyDetector::noError);
    EXPECT_GT (detector->getPreferredBlockLength(), 0);

    // Nothing fed: all strengths 0, no frames.
    const auto empty = detector->finish();
    EXPECT_EQ (empty.numFrames, 0);
    ASSERT_EQ (empty.evaluated.size(), 24u);
    EXPECT_FLOAT_EQ (empty.best.probability, 0.0f);

    EXPECT_TRUE (detector->finish().evaluated.empty());
}

/** The strengths average the last minute of frames: in a longer sound, what came before that no
    longer counts, however strong it was. */
TEST (KeyDetector, ASoundLongerThanTheAverageIsJudgedOnItsLastMinute)
{
    constexpr int rate = 22050;
    int error = 0;
    const auto frameLength = KeyDetector::create (rate, 1, error)->getPreferredBlockLength();

    // Whole frames of F sharp major, then a little more than the average's length of D minor.
    const auto before = keysignals::makeChord (keysignals::triad (66, false), rate, 20.0);
    const auto after = keysignals::makeChord (keysignals::triad (62, true), rate, 63.0);
    const auto beforeLength = before.getNumSamples() / frameLength * frameLength;
    juce::AudioBuffer<float> whole (1, beforeLength + after.getNumSamples());
    whole.copyFrom (0, 0, before, 0, 0, beforeLength);
    whole.copyFrom (0, beforeLength, after, 0, 0, after.getNumSamples());

    const auto d = detect (whole, rate, 1000);
    const auto lastMinuteAlone = detect (after, rate, 1000);
    EXPECT_EQ (d.best.name, "D minor");
    EXPECT_EQ (d.numFrames, beforeLength / frameLength + lastMinuteAlone.numFrames);

    // Only the first frames after the change still hear the old sound in the decimator's filter.
    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR (d.evaluated[i].probability, lastMinuteAlone.evaluated[i].probability, 2.0e-3) << i;
}

/** The library shares its key profiles between instances; detectors on several threads at once
    must still each find what one alone finds. */
TEST (KeyDetector, DetectorsOnSeveralThreadsDoNotDisturbEachOther)
{
    std::vector<juce::AudioBuffer<float>> sounds;
    std::vector<KeyDetection> alone;

    for (int t = 0; t < 8; ++t)
    {
        sounds.push_back (keysignals::makeChord (keysignals::triad (60 + t, t % 2 == 1), 22050.0, 6.0));
        alone.push_back (detect (sounds.back(), 22050, 512));
    }

    std::vector<KeyDetection> together (sounds.size());
    std::vector<std::thread> threads;

    for (size_t t = 0; t < sounds.size(); ++t)
        threads.emplace_back ([&, t] { together[t] = detect (sounds[t], 22050, 512); });

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < sounds.size(); ++t)
        for (size_t i = 0; i < 24; ++i)
            EXPECT_FLOAT_EQ (together[t].evaluated[i].probability, alone[t].evaluated[i].probability)
                << t << " " << i;
}
} // namespace keydetectortest
