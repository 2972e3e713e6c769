#include "convolution_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_data_folders.h>

namespace
{
const EffectIdentity& toneBoxIdentity()
{
    static const auto& identity = requireEffectIdentity ("Convolution");
    return identity;
}

const juce::Identifier toneBoxImpulseNameId{"impulseFileName"};
const juce::Identifier toneBoxWaveshapeId{"waveshape"};
constexpr int toneBoxBlockSize = 128;
constexpr float toneBoxFilterQ = 0.7f;
} // namespace

//==============================================================================
void ConvolutionEffect::Biquad::setCoefficients (const std::array<float, 6>& c) noexcept
{
    // The designs give b0, b1, b2, a0, a1, a2.
    const auto a0 = c[3];
    b0 = c[0] / a0;
    b1 = c[1] / a0;
    b2 = c[2] / a0;
    a1 = c[4] / a0;
    a2 = c[5] / a0;
    z1 = z2 = 0.0f;
}

void ConvolutionEffect::Biquad::processSamples (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        samples[i] = y;
    }
}

//==============================================================================
ConvolutionEffect::ConvolutionEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, toneBoxIdentity().numAutomatableParameters),
      waveshapeNames{{0, "Saturation"},     {1, "Wavefolder"},     {2, "Hard Clip"},
                     {3, "Half Wave Rect"}, {4, "Full Wave Rect"}, {5, "Square Root"}},
      drive ("drive", "Drive", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      mix ("mix", "Mix", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      tone ("tone", "Tone", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      gain ("gain", "Gain", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      convolution (juce::dsp::Convolution::Latency{0}, convolutionQueue)
{
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

ConvolutionEffect::~ConvolutionEffect() = default;

//==============================================================================
juce::File ConvolutionEffect::getImpulsesFolder()
{
    return zel::getAssetsFolder().getChildFile ("impulses");
}

juce::File ConvolutionEffect::getImpulseFile() const
{
    const auto folder = getImpulsesFolder();
    const auto location = ToneBoxShaping::locateImpulse (state[toneBoxImpulseNameId].toString(), folder);
    return location.file == juce::File() ? folder : location.file;
}

void ConvolutionEffect::setImpulseFile (const juce::File& file)
{
    const auto folder = getImpulsesFolder();
    juce::String name;

    if (file != juce::File())
        name = file.isAChildOf (folder) ? file.getRelativePathFrom (folder) : file.getFullPathName();

    state.setProperty (toneBoxImpulseNameId, name, nullptr);
}

int ConvolutionEffect::getWaveshape() const
{
    return (int)state.getProperty (toneBoxWaveshapeId, 0);
}

//==============================================================================
bool ConvolutionEffect::refreshImpulse()
{
    const auto name = state[toneBoxImpulseNameId].toString();
    const auto location = ToneBoxShaping::locateImpulse (name, getImpulsesFolder());

    if (location.refused)
    {
        // Once per name, not once per region.
        if (name != refusedImpulseName)
        {
            refusedImpulseName = name;
            SV_LOG_EVENT ({}, Criticality::warning,
                          "tone box impulse refused: it leaves the impulses folder or names no regular file")
                .withAdditionalData (name)
                .post();
        }

        impulseLoaded = false;
        return false;
    }

    refusedImpulseName.clear();

    if (location.file == juce::File())
    {
        impulseLoaded = false;
        return false;
    }

    const ImpulseKey key{location.file.getFullPathName(), location.file.getSize(),
                         location.file.getLastModificationTime().toMilliseconds()};

    if (impulseLoaded && key == loadedImpulse)
        return true;

    double fileRate = 0.0;

    if (!ToneBoxShaping::readImpulseFile (location.file, impulseBuffer, fileRate))
    {
        impulseLoaded = false;
        return false;
    }

    convolution.loadImpulseResponse (juce::AudioBuffer<float> (impulseBuffer), fileRate,
                                     juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes,
                                     juce::dsp::Convolution::Normalise::yes);
    loadedImpulse = key;
    impulseLoaded = true;
    convolutionNeedsPrepare = true;
    return true;
}

void ConvolutionEffect::setUpFilters (double sampleRate, int numChannels)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    // -24 dB to +24 dB; the post shelves undo the pre shelves' tilt around the shaper.
    const auto g = juce::Decibels::decibelsToGain (tone.getRealValue() * 48.0f - 24.0f);
    const auto nyquistSafe = [sampleRate] (float frequency)
    { return juce::jmin (frequency, (float)sampleRate * 0.45f); };

    const std::array<std::array<float, 6>, 5> designs{{
        Designs::makeLowShelf (sampleRate, nyquistSafe (300.0f), toneBoxFilterQ, g),
        Designs::makeHighShelf (sampleRate, nyquistSafe (800.0f), toneBoxFilterQ, 1.0f / g),
        Designs::makeHighPass (sampleRate, nyquistSafe (10.0f), toneBoxFilterQ),
        Designs::makeLowShelf (sampleRate, nyquistSafe (300.0f), toneBoxFilterQ, 1.0f / g),
        Designs::makeHighShelf (sampleRate, nyquistSafe (800.0f), toneBoxFilterQ, g),
    }};

    for (size_t f = 0; f < designs.size(); ++f)
        for (int c = 0; c < numChannels; ++c)
            filters[f][(size_t)c].setCoefficients (designs[f]);
}

void ConvolutionEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto rate = audio.getSpec().timebase.sampleRate;

    if (numSamples <= 0 || numChannels <= 0 || !(rate > 0.0))
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto convolve = refreshImpulse();

    const juce::dsp::ProcessSpec spec{rate, (juce::uint32)toneBoxBlockSize, 2};
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix.getRealValue()));
    mixer.prepare (spec);

    if (convolve)
    {
        // prepare() builds a new engine (and installs the impulse just handed over); with the
        // same impulse and rate a reset gives the same fresh state without building one.
        if (convolutionNeedsPrepare || preparedSampleRate != rate)
        {
            convolution.prepare (spec);
            preparedSampleRate = rate;
            convolutionNeedsPrepare = false;
        }
        else
        {
            convolution.reset();
        }
    }

    setUpFilters (rate, numChannels);

    const auto mode = getWaveshape();
    const auto regionLength = region.getLength();
    drive.startModulation (region.getParameterPoint (0), regionLength, numSamples);
    mix.startModulation (region.getParameterPoint (1), regionLength, numSamples);
    const auto outputGain = 2.0f * gain.getRealValue() * gain.getRealValue();

    const auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t)numChannels);

    for (int start = 0; start < numSamples; start += toneBoxBlockSize)
    {
        const auto count = juce::jmin (toneBoxBlockSize, numSamples - start);
        auto block = whole.getSubBlock ((size_t)start, (size_t)count);

        mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix.getNextRealValue()));
        mix.skipSamples (count - 1);
        mixer.pushDrySamples (block);

        for (int c = 0; c < numChannels; ++c)
        {
            filters[0][(size_t)c].processSamples (block.getChannelPointer ((size_t)c), count);
            filters[1][(size_t)c].processSamples (block.getChannelPointer ((size_t)c), count);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto d = drive.getNextRealValue();

            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = block.getChannelPointer ((size_t)c);
                samples[i] = ToneBoxShaping::shapeSample (mode, samples[i], d);
            }
        }

        for (int c = 0; c < numChannels; ++c)
            filters[2][(size_t)c].processSamples (block.getChannelPointer ((size_t)c), count);

        if (convolve)
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int c = 0; c < numChannels; ++c)
        {
            filters[3][(size_t)c].processSamples (block.getChannelPointer ((size_t)c), count);
            filters[4][(size_t)c].processSamples (block.getChannelPointer ((size_t)c), count);
        }

        block.multiplyBy (outputGain);
        mixer.mixWetSamples (block);
    }
}

//==============================================================================
bool ConvolutionEffect::crossfadesAtRegionEdges() const
{
    return toneBoxIdentity().crossfadesAtRegionEdges;
}
juce::String ConvolutionEffect::getName() const
{
    return toneBoxIdentity().name;
}
juce::Identifier ConvolutionEffect::getType() const
{
    return toneBoxIdentity().type;
}
juce::Colour ConvolutionEffect::getColour() const
{
    return toneBoxIdentity().getColour();
}
juce::String ConvolutionEffect::getParameterName (int index) const
{
    return toneBoxIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> ConvolutionEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<ConvolutionEffect> (state.createCopy(), undoManagerToUse);
}
