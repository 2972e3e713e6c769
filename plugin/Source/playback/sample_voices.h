#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The sampler's sound: the loaded preview's audio and its MIDI root note.

    One sound lives for the whole life of the synthesiser and is pointed at each
    new preview by the audio thread, so that loading a preview never adds or
    removes sounds (which would allocate or free inside the synthesiser's lock).
    Without audio it applies to no note, exactly as if no sound were loaded.
*/
class SimpleSampleSound : public juce::SynthesiserSound
{
public:
    SimpleSampleSound() = default;

    /** Points the sound at new audio (null for none). The buffer must outlive its use here.
        Audio thread only, and only after every voice has been stopped: voices keep a
        pointer to the buffer while they play.
    */
    void setSource (const juce::AudioBuffer<float>* newBuffer, int newMidiRootNote) noexcept;

    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer; }
    int getMidiRootNote() const noexcept { return midiRootNote; }

    bool appliesToNote (int) override { return buffer != nullptr; }
    bool appliesToChannel (int) override { return buffer != nullptr; }

private:
    const juce::AudioBuffer<float>* buffer = nullptr;
    int midiRootNote = 60;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSampleSound)
};

//==============================================================================
/**
    A sampler voice: plays the sound's audio from its start, pitched by the
    distance of the note from the sound's root note (linear interpolation), at
    velocity squared, and fades out over 10 ms when released with tail-off.

    A mono source sounds on both outputs at full level. A note held past the end
    of the audio goes silent but keeps its voice until it is released.
*/
class SimpleSampleVoice : public juce::SynthesiserVoice
{
public:
    SimpleSampleVoice() = default;

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    //==============================================================================
    /** Read position in source samples (fractional). */
    double getPosition() const noexcept { return position; }

    /** Source samples advanced per output sample: 2 ^ ((note - root) / 12). */
    double getPitchRatio() const noexcept { return pitchRatio; }

    /** True while the note is being released with a fade. */
    bool isTailingOff() const noexcept { return tailOff; }

private:
    bool tailOff = false;
    float velocity = 0.0f;
    const juce::AudioBuffer<float>* source = nullptr;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain{0.0f};
    double position = 0.0;
    double pitchRatio = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSampleVoice)
};
