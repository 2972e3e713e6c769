#include "key_test_signals.h"

#include <analysis/sv_key_detector.h>

#include <gtest/gtest.h>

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
        const auto count = std::min (blockLength, buffer.getNumSamples() - start);
        std::vector<const float*> channels;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.push_back (buffer.getReadPointer (c, start));

        detector->process (channels.data(), count);
    }

    return detector->finish();
}

TEST (KeyDetector, Probe)
{
    for (int minor = 0; minor < 2; ++minor)
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            auto d = detect (keysignals::makeChord (keysignals::triad (60 + tonic, minor != 0), 44100.0, 3.0), 44100);
            int best = 0;
            for (int i = 0; i < 24; ++i)
                if (d.evaluated[i].probability > d.evaluated[best].probability)
                    best = i;
            printf ("tonic %d minor %d -> index %d  frames %d  p=%f\n", tonic, minor, best, d.numFrames, d.evaluated[best].probability);
        }
}
} // namespace keydetectortest
