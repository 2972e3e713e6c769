/*
 * Bends a block of audio in place so that it slows to a stop and runs backwards. process() copies
 * the block, then writes each output sample from that copy at a moving fractional position, using
 * readInterpolated() while the speed changes and whole-sample reads in the tail. The remaining
 * methods answer from one shared identity record, which the constructor also asks for its
 * parameter count.
 */
#include "stop_reverse_effect.h"

#include "editor_audio.h"
#include "effect_factory_support.h"

namespace
{
const EffectIdentity& stopReverseIdentity()
{
    // The lookup runs once, on first use; later calls reuse the reference.
    static const auto& identity = requireEffectIdentity ("STOPREVERSE");
    return identity;
}
} // namespace

StopAndReverseEffect::StopAndReverseEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, stopReverseIdentity().numAutomatableParameters)
{
}

StopAndReverseEffect::~StopAndReverseEffect() = default;

float readInterpolated (const float* samples, int numSamples, double position) noexcept
{
    const auto last = numSamples - 1;
    const auto x = juce::jlimit (0.0, (double)last, position);
    const auto k = (int)x;

    if (k >= last)
        return samples[last];

    // Position 2.25 gives three quarters of samples[2] plus one quarter of samples[3].
    return samples[k] + (samples[k + 1] - samples[k]) * (float)(x - k);
}

void StopAndReverseEffect::process (EditorAudio& audio, int, const EditorEffectRegion&)
{
    auto& block = audio.getSamplesForWriting();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto start = (int)(numSamples * 0.1);
    const auto length = (int)(numSamples * 0.8);

    // The speed falls by 2 / length per sample: a gesture of no samples has no speed to fall.
    if (numChannels <= 0 || length <= 0)
        return;

    // The head returns over samples the loop has already overwritten, so reading must come from a
    // copy.
    copy.makeCopyOf (block, true);
    const auto end = start + length;
    // With 1000 samples, start is 100, length 800 and step 0.0025: the speed reaches 0 after 400
    // samples, near position 300, and about -1 at the end, with x back near 101.
    const auto step = 2.0 / length;
    auto x = (double)start;
    auto speed = 1.0;

    for (int i = start; i < end; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            block.getWritePointer (c)[i] = readInterpolated (copy.getReadPointer (c), numSamples, x);

        x += speed;
        speed -= step;
    }

    // The tail runs backwards from where the head stopped, and holds at the copy's first sample.
    const auto from = (int)x;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* source = copy.getReadPointer (c);
        auto* target = block.getWritePointer (c);

        for (int i = end; i < numSamples; ++i)
            target[i] = source[juce::jlimit (0, numSamples - 1, from - (i - end))];
    }
}

bool StopAndReverseEffect::crossfadesAtRegionEdges() const
{
    return stopReverseIdentity().crossfadesAtRegionEdges;
}
juce::String StopAndReverseEffect::getName() const
{
    return stopReverseIdentity().name;
}
juce::Identifier StopAndReverseEffect::getType() const
{
    return stopReverseIdentity().type;
}
juce::Colour StopAndReverseEffect::getColour() const
{
    return stopReverseIdentity().getColour();
}
juce::String StopAndReverseEffect::getParameterName (int index) const
{
    return stopReverseIdentity().getParameterName (index);
}

// The tree is copied deeply, so the clone shares no state with this effect.
std::unique_ptr<EditorEffect> StopAndReverseEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<StopAndReverseEffect> (state.createCopy(), undoManagerToUse);
}
