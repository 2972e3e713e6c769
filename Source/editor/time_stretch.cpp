#include "time_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** Rubber Band's R3 ("finer") engine, offline, the channels analysed together, one thread.

    R3 is chosen over R2 ("faster") for what loops are made of: drum hits keep their attack
    instead of R2's smeared, phasey onsets, sustained tones keep a clean spectrum when they are
    transposed, and the stereo image stays put. R3 runs at about a third of R2's speed, which
    still turns a 30 s stereo loop around in a few seconds on one core, and editor loops are
    mostly far shorter.

    The channels are processed together so that a stereo loop does not wander in the panorama.
    Threading is off because the loader's pool already runs several stretches side by side; a
    stretcher of its own threads per call would only oversubscribe the machine.
*/
constexpr auto stretchEngineOptions = RubberBand::RubberBandStretcher::OptionProcessOffline
                                    | RubberBand::RubberBandStretcher::OptionEngineFiner
                                    | RubberBand::RubberBandStretcher::OptionChannelsTogether
                                    | RubberBand::RubberBandStretcher::OptionThreadingNever;

constexpr int stretchBlockFrames = 1024;
constexpr double stretchLongestOutputSeconds = 900.0;

/** The channel pointers of a buffer, advanced by a frame offset. */
void stretchPointersAt (const juce::AudioBuffer<float>& buffer, int offset, std::vector<const float*>& pointers)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        pointers[(size_t) channel] = buffer.getReadPointer (channel, offset);
}
} // namespace

juce::String stretchAudio (const juce::AudioBuffer<float>* source, double sourceTempo,
                           juce::AudioBuffer<float>& destination, double targetTempo, double sampleRate,
                           double semitones)
{
    // Written so that a tempo that is not a number fails as well.
    if (! (sourceTempo > 6.0) || ! (targetTempo > 6.0) || sourceTempo > 5000.0 || targetTempo > 5000.0)
        return "bpm too extreme";

    if (source == nullptr)
        return "Cannot load file";

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return "sample rate not positive";

    if (! std::isfinite (semitones))
        return "pitch shift not a number";

    const auto factor = sourceTempo / targetTempo;
    const auto pitch = std::pow (2.0, semitones / 12.0);
    const auto numChannels = source->getNumChannels();
    const auto numInputFrames = source->getNumSamples();
    const auto outputLength = std::floor ((double) numInputFrames * factor);

    // Refused before anything is allocated: the loader would refuse the result anyway.
    if (outputLength > stretchLongestOutputSeconds * sampleRate || outputLength > (double) std::numeric_limits<int>::max())
        return "stretched audio too long";

    const auto numOutputFrames = (int) outputLength;

    destination.setSize (numChannels, numOutputFrames);
    destination.clear();

    if (numChannels == 0 || numInputFrames == 0 || numOutputFrames == 0)
        return {};

    try
    {
        RubberBand::RubberBandStretcher stretcher ((size_t) sampleRate, (size_t) numChannels, stretchEngineOptions,
                                                   factor, pitch);
        stretcher.setExpectedInputDuration ((size_t) numInputFrames);
        stretcher.setMaxProcessSize ((size_t) stretchBlockFrames);

        std::vector<const float*> inputs ((size_t) numChannels);
        std::vector<float*> outputs ((size_t) numChannels);
        juce::AudioBuffer<float> discard (numChannels, stretchBlockFrames);
        int outPos = 0;

        // What the engine has ready goes to the destination; frames past the exact length
        // (the engine rounds its own length) are taken and dropped.
        auto collect = [&] (int available)
        {
            while (available > 0)
            {
                const auto room = numOutputFrames - outPos;
                int count = 0;

                if (room > 0)
                {
                    count = std::min (available, room);

                    for (int channel = 0; channel < numChannels; ++channel)
                        outputs[(size_t) channel] = destination.getWritePointer (channel, outPos);
                }
                else
                {
                    count = std::min (available, stretchBlockFrames);

                    for (int channel = 0; channel < numChannels; ++channel)
                        outputs[(size_t) channel] = discard.getWritePointer (channel);
                }

                const auto got = (int) stretcher.retrieve (outputs.data(), (size_t) count);

                if (got <= 0)
                    return;

                if (room > 0)
                    outPos += got;

                available -= got;
            }
        };

        for (int pos = 0; pos < numInputFrames; pos += stretchBlockFrames)
        {
            const auto count = std::min (stretchBlockFrames, numInputFrames - pos);
            stretchPointersAt (*source, pos, inputs);
            stretcher.study (inputs.data(), (size_t) count, pos + count >= numInputFrames);
        }

        for (int pos = 0; pos < numInputFrames; pos += stretchBlockFrames)
        {
            const auto count = std::min (stretchBlockFrames, numInputFrames - pos);
            stretchPointersAt (*source, pos, inputs);
            stretcher.process (inputs.data(), (size_t) count, pos + count >= numInputFrames);
            collect (stretcher.available());
        }

        // After the last block the engine gives its tail until it answers -1. With threading
        // off nothing is pending behind a 0, so a 0 ends the wait as well.
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
            collect (available);

        // A shorter engine output leaves silence at the end, never a longer or shifted one.
    }
    catch (const std::exception& e)
    {
        destination.setSize (numChannels, 0);
        return "stretching failed: " + juce::String (e.what());
    }

    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        peak = std::max (peak, destination.getMagnitude (channel, 0, numOutputFrames));

    if (peak > 1.0f)
        destination.applyGain (1.0f / peak);

    return {};
}
