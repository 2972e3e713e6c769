#pragma once

#include "convolution_effect_shaping.h"
#include "editor_effect.h"
#include "effect_value.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <map>

//==============================================================================
/**
    The ToneBox: a distortion-and-cabinet effect. The audio is tilted by two shelves, shaped by
    one of six waveshapers, convolved with an impulse response read from a WAV file, tilted back,
    brought to its output gain and mixed with the dry signal. Drive follows automation per
    sample, mix per block of 128 samples.

    The impulse is named by "impulseFileName": a path inside the impulses folder of the assets
    (which it must not leave), or a full path to a regular file. It is read again only when that name, or the
    file's size or modification time, changes.

    Threads: the filters, the mixer and the processing spec are set up anew by every process()
    call, so no state carries from one region to the next. The convolution's background queue
    lives as long as the effect.
*/
class ConvolutionEffect : public EditorEffect
{
public:
    ConvolutionEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~ConvolutionEffect() override;

    /**
        Processes the first two channels in place, in blocks of at most 128 samples: dry copy,
        pre-shelves, waveshaper, 10 Hz high-pass, the convolution (skipped when no impulse could
        be read, or its name was refused), post-shelves, the gain 2 * gain^2, then the linear
        dry/wet mix. Other channels stay as they are.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    /** The "impulses" folder of the assets, which relative impulse names start from. */
    static juce::File getImpulsesFolder();

    /** "impulseFileName" resolved by ToneBoxShaping::locateImpulse, the rule processing uses
        too. Returns the impulses folder itself when there is no impulse: an empty name, or one
        that was refused (it leaves the folder, or names no regular file).
    */
    juce::File getImpulseFile() const;

    /** Stores a file inside the impulses folder as its path relative to the folder and any other
        file as its full path, in "impulseFileName", without the undo manager; no file stores an
        empty name.
    */
    void setImpulseFile (const juce::File& file);

    /** "waveshape" as an int, 0 when absent. */
    int getWaveshape() const;

    //==============================================================================
    /** The waveshape modes by number, for the editor's selector. */
    const std::map<int, juce::String> waveshapeNames;

    RangeMappedEffectValue drive;
    RangeMappedEffectValue mix;
    RangeMappedEffectValue tone;
    RangeMappedEffectValue gain;

    /** The last impulse read, two channels. Render thread. */
    juce::AudioBuffer<float> impulseBuffer;

private:
    /** A biquad without a lock: the render thread is its only user. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        void setCoefficients (const std::array<float, 6>& c) noexcept;
        void processSamples (float* samples, int numSamples) noexcept;
    };

    /** What identifies the impulse in the convolution: a changed file is read again. */
    struct ImpulseKey
    {
        juce::String path;
        juce::int64 size = -1;
        juce::int64 modified = 0;

        bool operator== (const ImpulseKey& other) const
        {
            return path == other.path && size == other.size && modified == other.modified;
        }
    };

    bool refreshImpulse();
    void setUpFilters (double sampleRate, int numChannels);

    juce::dsp::ConvolutionMessageQueue convolutionQueue;
    juce::dsp::Convolution convolution;
    juce::dsp::DryWetMixer<float> mixer;

    // Render thread only.
    std::array<std::array<Biquad, 2>, 5> filters; // pre A, pre B, post high-pass, post A, post B
    ImpulseKey loadedImpulse;
    bool impulseLoaded = false;
    bool convolutionNeedsPrepare = true;
    double preparedSampleRate = 0.0;
    juce::String refusedImpulseName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEffect)
};
