/*
 * Plays one borrowed audio buffer at a pitch set by the note. startNote() copies the buffer
 * pointer out of the sound and works out the step per output sample; renderNextBlock() then moves
 * through the buffer until the note is ended. A hard stop ends it at once in stopNote(), while a
 * tail-off only starts the fade and leaves renderNextBlock() to free the voice.
 */
#include "sample_voices.h"

#include <cmath>

//==============================================================================
void SimpleSampleSound::setSource (const juce::AudioBuffer<float>* newBuffer, int newMidiRootNote) noexcept
{
    buffer = newBuffer;
    midiRootNote = newMidiRootNote;
}

//==============================================================================
void SimpleSampleVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound* sound, int)
{
    position = 0.0;
    tailOff = false;
    velocity = noteVelocity;

    auto* sampleSound = dynamic_cast<SimpleSampleSound*> (sound);
    // A sound of another type leaves source null, so the voice renders nothing; the root then
    // equals the note and the ratio is 1.
    source = sampleSound != nullptr ? sampleSound->getBuffer() : nullptr;

    const auto root = sampleSound != nullptr ? sampleSound->getMidiRootNote() : midiNoteNumber;
    // With root 60, note 72 gives 2.0 (an octave up, twice the speed) and note 48 gives 0.5.
    pitchRatio = std::pow (2.0, (midiNoteNumber - root) / 12.0);

    // A 10 ms release ramp; the note itself starts at full velocity without an attack fade.
    gain.reset ((int)std::floor (juce::jmax (0.0, getSampleRate()) * 0.01));
    // Setting current and target together skips any ramp now, but the length set by reset() stays
    // for stopNote(): 441 steps at 44100 Hz.
    gain.setCurrentAndTargetValue (velocity);
}

void SimpleSampleVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        gain.setTargetValue (0.0f);
        tailOff = true;
        return;
    }

    gain.setCurrentAndTargetValue (0.0f);
    tailOff = false;
    source = nullptr; // the audio may be retired as soon as the note is gone
    clearCurrentNote();
}

void SimpleSampleVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (source == nullptr || !isVoiceActive())
        return;

    const auto length = source->getNumSamples();
    const auto numSourceChannels = source->getNumChannels();
    const auto numOutputs = juce::jmin (2, output.getNumChannels());

    if (length <= 0 || numSourceChannels <= 0)
        return;

    const float* sources[2] = {source->getReadPointer (0),
                               source->getReadPointer (numSourceChannels > 1 ? 1 : 0)};

    for (int i = 0; i < numSamples; ++i)
    {
        // The gain already holds the velocity, so a velocity of 0.5 plays at 0.25. It advances
        // even past the end of the audio, which lets a release there still finish.
        const auto g = gain.getNextValue() * velocity;
        const auto index = (int)position;

        // Past the end the voice stays silent but keeps its note until released.
        if (position >= 0.0 && index + 1 < length)
        {
            // At position 10.25 the output is 0.75 of sample 10 plus 0.25 of sample 11, which is
            // why index + 1 must also lie inside the buffer.
            const auto frac = (float)(position - index);

            for (int ch = 0; ch < numOutputs; ++ch)
            {
                const auto* src = sources[ch];
                output.addSample (ch, startSample + i,
                                  (frac * src[index + 1] + (1.0f - frac) * src[index]) * g);
            }

            position += pitchRatio;
        }

        if (tailOff && g == 0.0f)
        {
            tailOff = false;
            source = nullptr;
            clearCurrentNote();
            break;
        }
    }
}
