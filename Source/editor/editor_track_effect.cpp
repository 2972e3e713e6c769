/*
 * Constructs an effect entry from a new effect, a stored tree or an effect with a lane. Each
 * constructor binds the region factory to the entry and its track, then makes a sequence on that
 * factory and the undo manager.
 */
#include "editor_track_effect.h"

#include "effect_factory.h"

EditorTrackEffect::EditorTrackEffect (std::unique_ptr<EditorEffect> effectToUse, juce::UndoManager* undoManagerToUse,
                                      EffectLaneTrack* trackToUse)
    : undoManager (undoManagerToUse), track (trackToUse), effect (std::move (effectToUse)), regionFactory (this, track)
{
    // Made in the body because regionFactory is declared after sequence, so it is not yet
    // constructed when sequence is initialised.
    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);
}

// Copying a ValueTree copies only the handle, so state refers to the caller's own node.
EditorTrackEffect::EditorTrackEffect (const juce::ValueTree& storedState, juce::UndoManager* undoManagerToUse,
                                      EffectLaneTrack* trackToUse)
    : state (storedState), undoManager (undoManagerToUse), track (trackToUse), regionFactory (this, track)
{
    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);
}

EditorTrackEffect::EditorTrackEffect (std::unique_ptr<EditorEffect> effectToUse, std::unique_ptr<RegionSequence> lane,
                                      juce::UndoManager* undoManagerToUse, EffectLaneTrack* trackToUse)
    : undoManager (undoManagerToUse), track (trackToUse), effect (std::move (effectToUse)), regionFactory (this, track)
{
    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);
    juce::ignoreUnused (lane);
}

EditorTrackEffect::~EditorTrackEffect() = default;

std::unique_ptr<EditorTrackEffect> EditorTrackEffect::clone (bool) const
{
    return {};
}

void EditorTrackEffect::render (EditorAudio&)
{
}

void EditorTrackEffect::adoptRegions()
{
}
