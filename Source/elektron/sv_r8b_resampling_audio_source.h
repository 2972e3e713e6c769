#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

struct soxr;

namespace elektron::midi_rpc
{
/**
    Converts the rate of one channel of another source on the fly, handing out the converted
    samples in whatever block lengths its reader asks for. Each call pulls whole blocks from the
    input until it has produced what was asked; the surplus waits for the next call.

    The conversion is libsoxr's at its very high quality (28-bit), at least what the samples'
    16 bits need.
*/
class R8bResamplingAudioSource : public juce::AudioSource
{
public:
    /** The input is not owned. */
    R8bResamplingAudioSource (juce::PositionableAudioSource* input, double inputSampleRate);
    ~R8bResamplingAudioSource() override;

    /** Makes a new converter from the input rate to this rate, prepares the input for blocks of
        this length at its own rate and switches its looping off.
    */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    /** Fills channel 0 only; other channels keep their content. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    struct ResamplerDeleter
    {
        void operator() (soxr* resampler) const;
    };

    juce::PositionableAudioSource* input;
    double inputSampleRate;
    double outputSampleRate = 0.0;
    int blockSize = 0;
    std::vector<double> outputQueue;
    std::unique_ptr<soxr, ResamplerDeleter> resampler;

    // Room for one block's input and output, kept between calls.
    juce::AudioBuffer<float> inputBlock;
    std::vector<double> inputSamples;
    std::vector<double> converted;

    JUCE_DECLARE_NON_COPYABLE (R8bResamplingAudioSource)
};
} // namespace elektron::midi_rpc
