/*
 * Replaces a block with a tape-like stop by reading a copy of it at a steadily falling speed.
 * process() leaves the opening samples as they are, writes the slowing part and clears what
 * follows. Name, type, colour and the edge crossfade flag come from one shared identity entry,
 * looked up on first use.
 */
#include "vinyl_stop_effect.h"

#include "editor_audio.h"
#include "effect_factory_support.h"
#include "stop_reverse_effect.h"

#include <algorithm>

namespace
{
const EffectIdentity& vinylStopIdentity()
{
    static const auto& identity = requireEffectIdentity ("TAPESTOP");
    return identity;
}
} // namespace

// The base is built first and takes the tree, so brakeTime attaches to state and not to the
// moved-from argument.
VinylStopEffect::VinylStopEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, vinylStopIdentity().numAutomatableParameters),
      brakeTime ("brakeTime", "Brake Time", state, undoManager, "s", false, {0.1f, 10.0f, 0.05f, 0.25f})
{
}

VinylStopEffect::~VinylStopEffect() = default;

void VinylStopEffect::process (EditorAudio& audio, int, const EditorEffectRegion&)
{
    auto& block = audio.getSamplesForWriting();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto sampleRate = audio.getSpec().timebase.sampleRate;
    const auto brakeSeconds = (double)brakeTime.getRealValue();
    const auto startSeconds = std::min (0.2 * brakeSeconds, 0.2);
    // A brake time of 0.5 s at 48000 Hz starts at about sample 4800 and brakes over about 19200;
    // from 1 s up the start stays at 0.2 s.
    const auto start = (int)(startSeconds * sampleRate);
    const auto brakeLength = (int)((brakeSeconds - startSeconds) * sampleRate);

    // The speed falls by 1 / brakeLength per sample: a braking of no samples has no speed to
    // fall (a rate of 0 gives one).
    if (numChannels <= 0 || brakeLength <= 0 || start >= numSamples)
        return;

    // The read head falls behind the write position, so reading from the block itself would pick
    // up samples already rewritten.
    copy.makeCopyOf (block, true);
    const auto end = (int)std::min ((juce::int64)start + brakeLength, (juce::int64)numSamples);
    const auto step = 1.0 / brakeLength;
    auto x = (double)start;
    auto speed = 1.0;

    for (int i = start; i < end; ++i)
    {
        // Full level down to a speed of 0.1, then a linear fade: a speed of 0.05 gives 0.5.
        const auto gain = (float)std::min (10.0 * speed, 1.0);

        for (int c = 0; c < numChannels; ++c)
            block.getWritePointer (c)[i] = readInterpolated (copy.getReadPointer (c), numSamples, x) * gain;

        x += speed;
        speed -= step;
    }

    if (end < numSamples)
        block.clear (end, numSamples - end);
}

bool VinylStopEffect::crossfadesAtRegionEdges() const
{
    return vinylStopIdentity().crossfadesAtRegionEdges;
}
juce::String VinylStopEffect::getName() const
{
    return vinylStopIdentity().name;
}
juce::Identifier VinylStopEffect::getType() const
{
    return vinylStopIdentity().type;
}
juce::Colour VinylStopEffect::getColour() const
{
    return vinylStopIdentity().getColour();
}
juce::String VinylStopEffect::getParameterName (int index) const
{
    return vinylStopIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> VinylStopEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    // The tree is copied deeply, so changes to the clone's state do not reach this effect.
    return std::make_unique<VinylStopEffect> (state.createCopy(), undoManagerToUse);
}
