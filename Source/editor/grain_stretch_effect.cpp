/*
 * Feeds a GrainStretcher from the effect's stored parameters. Each call starts the modulation of
 * stretch and grain frequency, gathers their fixed values and, where they are modulated, one value
 * per sample, then hands all of it to the stretcher, which rewrites the buffer in place.
 */
#include "grain_stretch_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

namespace
{
const EffectIdentity& grainStretchIdentity()
{
    static const auto& identity = requireEffectIdentity ("GRAINSTRETCH");
    return identity;
}

/** Fills the per-sample values of an automated parameter; the vector only grows. */
const float* grainStretchAutomation (EffectValue& value, std::vector<float>& values, int numSamples)
{
    // Null tells the stretcher to keep the fixed value for the whole call.
    if (!value.isModulated())
        return nullptr;

    if ((int)values.size() < numSamples)
        values.resize ((size_t)numSamples);

    // Steps the modulation through the whole block, so this may run only once per
    // startModulation().
    for (int i = 0; i < numSamples; ++i)
        values[(size_t)i] = value.getNextRealValue();

    return values.data();
}
} // namespace

GrainStretchEffect::GrainStretchEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, grainStretchIdentity().numAutomatableParameters),
      stretch ("stretch", "stretch", state, undoManager, "", true, {0.0f, 100.0f, 0.0f, 1.0f}),
      grainFreq ("grainFreq", "Grain Frequency", state, undoManager, "Hz", true, {10.0f, 200.0f, 0.0f, 0.5f}),
      grainHard ("grainHard", "Hard", state, undoManager)
{
}

GrainStretchEffect::~GrainStretchEffect() = default;

void GrainStretchEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numSamples = buffer.getNumSamples();
    const auto rate = audio.getSpec().timebase.sampleRate;

    // Written as a negated comparison so that a NaN rate is turned away too. An infinite rate
    // passes and ends up as a grain period of one sample.
    if (numSamples <= 0 || buffer.getNumChannels() <= 0 || !(rate > 0.0))
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto regionLength = region.getLength();
    stretch.startModulation (region.getParameterPoint (0), regionLength, numSamples);
    grainFreq.startModulation (region.getParameterPoint (1), regionLength, numSamples);

    GrainStretcher::Settings settings;
    settings.sampleRate = rate;
    // The fixed values are read before the arrays are filled, so before getNextRealValue() has
    // moved through the block. They set up the first grain.
    settings.stretch = stretch.getRealValue();
    settings.grainFreq = grainFreq.getRealValue();
    settings.hard = isHard();
    // Each parameter needs its own vector, since both pointers must stay valid until
    // stretcher.process() returns.
    settings.stretchPerSample = grainStretchAutomation (stretch, stretchValues, numSamples);
    settings.grainFreqPerSample = grainStretchAutomation (grainFreq, grainFreqValues, numSamples);

    stretcher.process (buffer, settings);
}

bool GrainStretchEffect::crossfadesAtRegionEdges() const
{
    return grainStretchIdentity().crossfadesAtRegionEdges;
}
juce::String GrainStretchEffect::getName() const
{
    return grainStretchIdentity().name;
}
juce::Identifier GrainStretchEffect::getType() const
{
    return grainStretchIdentity().type;
}
juce::Colour GrainStretchEffect::getColour() const
{
    return grainStretchIdentity().getColour();
}
juce::String GrainStretchEffect::getParameterName (int index) const
{
    return grainStretchIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> GrainStretchEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<GrainStretchEffect> (state.createCopy(), undoManagerToUse);
}
