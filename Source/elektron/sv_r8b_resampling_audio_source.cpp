/*
 * Converts one channel of an input source from its own rate to the reader's with libsoxr.
 * prepareToPlay must run before audio is asked for, as it makes the converter and sizes the
 * buffers. getNextAudioBlock then pulls input blocks, widens them to double, converts them and
 * appends the result to outputQueue, from whose front the reader is served. After releaseResources
 * there is no converter and silence is given.
 */
#include "sv_r8b_resampling_audio_source.h"

#include <soxr.h>

#include <cmath>

namespace elektron::midi_rpc
{
void R8bResamplingAudioSource::ResamplerDeleter::operator() (soxr* resampler) const
{
    soxr_delete (resampler);
}

R8bResamplingAudioSource::R8bResamplingAudioSource (juce::PositionableAudioSource* inputToUse,
                                                    double inputRate)
    : input (inputToUse), inputSampleRate (inputRate)
{
}

R8bResamplingAudioSource::~R8bResamplingAudioSource() = default;

void R8bResamplingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    blockSize = samplesPerBlockExpected;
    outputSampleRate = sampleRate;

    // Both sides are interleaved doubles, which for a single channel is a plain array.
    const auto ioSpec = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto qualitySpec = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    resampler.reset (
        soxr_create (inputSampleRate, outputSampleRate, 1, &error, &ioSpec, &qualitySpec, nullptr));

    if (error != nullptr)
    {
        juce::Logger::writeToLog (juce::String ("Cannot make the resampler: ") + error);
        // An empty resampler is what makes getNextAudioBlock give silence instead of calling
        // libsoxr.
        resampler.reset();
    }

    inputBlock.setSize (1, juce::jmax (1, blockSize));
    inputSamples.resize ((size_t)juce::jmax (1, blockSize));
    // One block's output at the ratio of the rates, plus 64 spare: 512 samples from 44100 to 48000
    // Hz give ceil (557.3) + 64 = 622.
    converted.resize ((size_t)std::ceil (juce::jmax (1, blockSize) * outputSampleRate / inputSampleRate) +
                      64);

    input->prepareToPlay (blockSize, inputSampleRate);
    input->setLooping (false);
}

void R8bResamplingAudioSource::releaseResources()
{
    input->releaseResources();
    resampler.reset();
}

void R8bResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto wanted = (size_t)juce::jmax (0, info.numSamples);

    if (wanted == 0)
        return;

    // Without a converter (a rate it refused) nothing could ever be produced: give silence.
    if (resampler == nullptr)
    {
        info.buffer->clear (0, info.startSample, info.numSamples);
        return;
    }

    size_t produced = 0;

    while (produced < wanted)
    {
        inputBlock.clear();
        input->getNextAudioBlock (juce::AudioSourceChannelInfo (&inputBlock, 0, blockSize));

        const auto* samples = inputBlock.getReadPointer (0);

        for (int i = 0; i < blockSize; ++i)
            inputSamples[(size_t)i] = samples[i];

        // One input block may need more than one call when the output room is short.
        size_t consumed = 0;

        while (consumed < (size_t)blockSize)
        {
            size_t inputDone = 0;
            size_t outputDone = 0;
            soxr_process (resampler.get(), inputSamples.data() + consumed, (size_t)blockSize - consumed,
                          &inputDone, converted.data(), converted.size(), &outputDone);
            // Only the first outputDone values are new; those behind them are left from earlier
            // calls.
            outputQueue.insert (outputQueue.end(), converted.begin(),
                                converted.begin() + (std::ptrdiff_t)outputDone);
            produced += outputDone;
            consumed += inputDone;

            // Without progress on either side the same call would repeat for ever.
            if (inputDone == 0 && outputDone == 0)
                break;
        }
    }

    auto* destination = info.buffer->getWritePointer (0, info.startSample);

    for (size_t i = 0; i < wanted; ++i)
        destination[i] = (float)outputQueue[i];

    // Removes exactly what was handed out, so the remaining samples keep their order.
    outputQueue.erase (outputQueue.begin(), outputQueue.begin() + (std::ptrdiff_t)wanted);
}
} // namespace elektron::midi_rpc
