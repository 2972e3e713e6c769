#pragma once

// Small audio files made by the tests themselves, for code that reads audio from disk.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace svtest
{
/** Audio whose every sample is given by the function of its channel and index. */
inline juce::AudioBuffer<float> makeTestAudio (int numChannels, int numSamples,
                                               const std::function<float (int channel, int index)>& sample)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, sample (c, i));

    return audio;
}

/** Seeded noise with a slow swell and a sine on top, so that columns differ in level and colour. */
inline juce::AudioBuffer<float> makeVariedAudio (int numChannels, int numSamples, double sampleRate)
{
    juce::Random random (4711);
    return makeTestAudio (numChannels, numSamples,
                          [&] (int channel, int i)
                          {
                              const auto swell = 0.5 + 0.5 * std::sin (i * 0.00003 + channel);
                              const auto tone =
                                  std::sin (juce::MathConstants<double>::twoPi * 3000.0 * i / sampleRate);
                              return (float)(swell * (0.3 * (2.0 * random.nextDouble() - 1.0) + 0.4 * tone));
                          });
}

/** Writes the audio as a WAV file of the given bit depth; a failure is a test failure. */
inline bool writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                          int bitsPerSample)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk())
    {
        ADD_FAILURE() << "cannot create " << file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        ADD_FAILURE() << "the WAV writer refused " << file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace svtest
