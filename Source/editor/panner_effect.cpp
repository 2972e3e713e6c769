/*
 * Scales the two channels of a region by equal-power gains taken from one automatable position.
 * The name, type, colour, parameter count and edge crossfades come from one shared identity
 * record, so the tree's own type matters only to isStandIn(), which turns process() into a
 * pass-through.
 */
#include "panner_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

#include <cmath>

namespace
{
const EffectIdentity& pannerIdentity()
{
    static const auto& identity = requireEffectIdentity ("PANNER");
    return identity;
}
} // namespace

PannerEffect::PannerEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, pannerIdentity().numAutomatableParameters),
      pan ("pan", "Pan", state, undoManager, "", true, {0.0f, 1.0f, 0.0f, 1.0f})
{
    // The default is handed over in normalised form, so the real centre 0.5 is converted first.
    pan.setDefaultValue (pan.toNormalised (0.5f));
}

PannerEffect::~PannerEffect() = default;

bool PannerEffect::isStandIn() const
{
    return state.getType().toString() != pannerIdentity().type;
}

void PannerEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() != 2 || numSamples <= 0 || isStandIn())
        return;

    const juce::ScopedNoDenormals noDenormals;
    // Spreads the automation over numSamples steps, so the loop must draw exactly one value per
    // sample and share it between both channels.
    pan.startModulation (region.getParameterPoint (0), region.getLength(), numSamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // The clamp keeps both square roots real. At p = 0.5 each gain is 0.7071 / 0.7071 = 1; at
        // p = 0 the left gain is about 1.414 and the right 0.
        const auto p = juce::jlimit (0.0f, 1.0f, pan.getNextRealValue());
        left[i] *= std::sqrt (1.0f - p) / panNormaliser;
        right[i] *= std::sqrt (p) / panNormaliser;
    }
}

bool PannerEffect::crossfadesAtRegionEdges() const
{
    return pannerIdentity().crossfadesAtRegionEdges;
}
juce::String PannerEffect::getName() const
{
    return pannerIdentity().name;
}
juce::Identifier PannerEffect::getType() const
{
    return pannerIdentity().type;
}
juce::Colour PannerEffect::getColour() const
{
    return pannerIdentity().getColour();
}
juce::String PannerEffect::getParameterName (int index) const
{
    return pannerIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> PannerEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<PannerEffect> (state.createCopy(), undoManagerToUse);
}
