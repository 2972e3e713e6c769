/*
 * Runs the reverb engine over a region's audio in place. The region supplies automation points for
 * size and mix, which are stepped through the buffer block by block; each block turns them into
 * engine targets before its samples are processed. Name, type, colour and the other identity
 * answers come from one shared lookup.
 */
#include "reverb_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

namespace
{
const EffectIdentity& reverbIdentity()
{
    // Looked up on the first call and then reused; the constructor already needs it for the base
    // class.
    static const auto& identity = requireEffectIdentity ("REVERB1");
    return identity;
}

constexpr int reverbBlockSize = 128;
} // namespace

ReverbEffect::ReverbEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, reverbIdentity().numAutomatableParameters),
      tone ("tone", "Tone", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      size ("size", "Size", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f}),
      mix ("mix", "Mix", state, undoManager, "", false, {0.0f, 1.0f, 0.0f, 1.0f})
{
}

ReverbEffect::~ReverbEffect() = default;

void ReverbEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto regionLength = region.getLength();
    size.startModulation (region.getParameterPoint (0), regionLength, numSamples);
    mix.startModulation (region.getParameterPoint (1), regionLength, numSamples);
    const auto toneValue = tone.getRealValue();

    for (int start = 0; start < numSamples; start += reverbBlockSize)
    {
        const auto count = juce::jmin (reverbBlockSize, numSamples - start);

        const auto s = size.getNextRealValue();
        // Reading a value consumes one sample, so count - 1 more are skipped to reach the next
        // block: 1 + 127 for a full one, 1 + 43 for the last of 300 samples.
        size.skipSamples (count - 1);
        const auto t = mix.getNextRealValue();
        mix.skipSamples (count - 1);

        const auto wet = juce::jlimit (0.0f, 1.0f, 2.0f * t);
        // At t = 0.75 wet is 1 and dryRoot 0.5, so dry is 0.25; at t = 0.25 dry is 1 and wet * wet
        // is 0.25.
        const auto dryRoot = juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - t));
        const auto dry = dryRoot * dryRoot;

        engine.setGains (dry, wet * wet, 0.0f);
        engine.setInputGain (0.015f);
        engine.setFilterTone (toneValue);

        ReverbProcessor::Parameters parameters;
        parameters.roomSize = s;
        parameters.damping = 0.5f;
        parameters.wetLevel = wet * wet;
        parameters.dryLevel = dry;
        parameters.width = 1.0f;
        parameters.tone = toneValue;
        engine.setParameters (parameters);

        // Over s from 0 to 1 the feedback runs from 0.7 to 0.98; staying below 1 lets the comb
        // loops decay.
        engine.setDampingAndFeedback (0.5f * 0.4f, s * 0.28f + 0.7f);
        // Has to follow setFilterTone(), whose stored tone it reads.
        engine.updateToneFilter();

        if (numChannels == 2)
            engine.processStereo (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start),
                                  count);
        else
            engine.processMono (buffer.getWritePointer (0, start), count);
    }
}

bool ReverbEffect::crossfadesAtRegionEdges() const
{
    return reverbIdentity().crossfadesAtRegionEdges;
}
juce::String ReverbEffect::getName() const
{
    return reverbIdentity().name;
}
juce::Identifier ReverbEffect::getType() const
{
    return reverbIdentity().type;
}
juce::Colour ReverbEffect::getColour() const
{
    return reverbIdentity().getColour();
}
juce::String ReverbEffect::getParameterName (int index) const
{
    return reverbIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> ReverbEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    // The copied tree keeps the clone's edits apart from this effect; the engine is not copied, so
    // the clone's delay lines start silent.
    return std::make_unique<ReverbEffect> (state.createCopy(), undoManagerToUse);
}
