#include "time_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** Rubber Band's R3 ("finer") engine, offline, the channels analysed together, one thread.

    R3 is chosen over R2 ("faster") for what loops are made of. Stretching a click loop by 1.2,
    R3 keeps every hit within 1 ms of its new beat where R2 is up to 7 ms off, and R2 leaves
    some 30 dB more smeared energy behind each hit; transposed tones come out with a cleaner
    spectrum as well. R3 runs at roughly 5 to 11 times real time on a 30 s stereo loop against
    R2's 17 to 45, which still turns a long loop around in a few seconds on one core, and editor
    loops are mostly far shorter.

    The channels are processed together so that a stereo loop does not wander in the panorama.
    Threading is off because the loader's pool already runs several stretches side by side; a
    stretcher with threads of its own would only oversubscribe the machine.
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

/** The stretch of both entry points. An engine failure leaves the destination at its size, since
    a reader may hold it, and sets engineFailed.
*/
juce::String stretchInto (const juce::AudioBuffer<float>* source, double sourceTempo,
                          juce::AudioBuffer<float>& destination, double targetTempo, double sampleRate,
                          double semitones, const StretchProgress& onProgress, float& peak, bool& engineFailed)
{
    peak = 0.0f;
    engineFailed = false;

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

    int reported = 0;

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

        auto report = [&]
        {
            if (outPos > reported && onProgress)
                onProgress (outPos);

            reported = outPos;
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
            report();
        }

        // After the last block the engine gives its tail until it answers -1. With threading
        // off nothing is pending behind a 0, so a 0 ends the wait as well.
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            collect (available);
            report();
        }
    }
    catch (const std::exception& e)
    {
        engineFailed = true;
        return "stretching failed: " + juce::String (e.what());
    }

    for (int channel = 0; channel < numChannels; ++channel)
        peak = std::max (peak, destination.getMagnitude (channel, 0, numOutputFrames));

    // A shorter engine output leaves silence at the end, never a longer or shifted one: what is
    // left is final as well.
    if (reported < numOutputFrames && onProgress)
        onProgress (numOutputFrames);

    return {};
}
} // namespace

juce::String stretchAudio (const juce::AudioBuffer<float>* source, double sourceTempo,
                           juce::AudioBuffer<float>& destination, double targetTempo, double sampleRate,
                           double semitones)
{
    float peak = 0.0f;
    bool engineFailed = false;
    const auto error = stretchInto (source, sourceTempo, destination, targetTempo, sampleRate, semitones, {}, peak,
                                    engineFailed);

    if (engineFailed)
        destination.setSize (destination.getNumChannels(), 0);
    else if (error.isEmpty() && peak > 1.0f)
        destination.applyGain (1.0f / peak);

    return error;
}

juce::String stretchAudioProgressively (const juce::AudioBuffer<float>* source, double sourceTempo,
                                        juce::AudioBuffer<float>& destination, double targetTempo,
                                        double sampleRate, double semitones, const StretchProgress& onProgress,
                                        float& peak)
{
    bool engineFailed = false;
    return stretchInto (source, sourceTempo, destination, targetTempo, sampleRate, semitones, onProgress, peak,
                        engineFailed);
}
