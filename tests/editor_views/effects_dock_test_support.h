#pragma once

// A loop editor track with a session of its own (so that its effect list follows undo and
// redo), and the small stand-ins the effect frames and the dock need around it.

#include <editor/editor_track.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>
#include <editor_views/effects_dock.h>

#include <gtest/gtest.h>

#include <vector>

namespace docktest
{
/** Just enough of a session for tracks without audio: an undo manager and a track list. */
class DockTestSession : public EditorTrackSession
{
public:
    juce::UndoManager* getUndoManager() override { return &undoManager; }
    CloudItemLite getItem (const juce::Uuid&) override { return {}; }
    bool hasLocalAudio (const juce::Uuid&) override { return false; }
    void requestAudio (EditorAudioLoader::Client*, const CloudItemLite&, const AudioProcessingSpec&, EditorAudioRange) override {}
    void flush (const juce::Uuid&) override {}
    void removeClient (EditorAudioLoader::Client*) override {}
    int getKey() override { return -1; }
    void setKey (int) override {}
    int getMode() override { return 2; }
    int getItemKey (const CloudItemLite&) override { return -1; }
    int getItemMode (const CloudItemLite&) override { return 2; }
    bool anyTrackKeyLocked() override { return false; }
    int getNumTracks() override { return (int) tracks.size(); }
    EditorTrack* getTrack (int index) override
    {
        return juce::isPositiveAndBelow (index, (int) tracks.size()) ? tracks[(size_t) index] : nullptr;
    }

    juce::UndoManager undoManager;
    std::vector<EditorTrack*> tracks;
};

/** Records what the dock asks of the loop editor. */
struct RecordingLoopEditor : public EffectsDock::LoopEditor
{
    void showEffectLane (EditorTrackEffect* entry) override
    {
        lane = entry;
        ++laneCalls;
    }

    void showRegionEditor (EditorTrack* track) override
    {
        regionEditorTrack = track;
        ++regionEditorCalls;
    }

    EditorTrackEffect* lane = nullptr;
    EditorTrack* regionEditorTrack = reinterpret_cast<EditorTrack*> (1); // "never called"
    int laneCalls = 0, regionEditorCalls = 0;
};

/** Adds an effect of the type to the track, named by its preset name so tests can tell
    effects of one type apart.
*/
inline EditorEffect* addNamedEffect (EditorTrack& track, const char* type, const juce::String& name)
{
    auto effect = createEffect (juce::ValueTree (type), track.getUndoManager(), name, {});
    auto* raw = effect.get();
    track.addEffect (effect.release());
    return raw;
}

/** The preset names of the track's effects in order, e.g. "A B C". */
inline juce::String effectNames (const EditorTrack& track)
{
    juce::StringArray names;

    for (int i = 0; i < track.getNumEffects(); ++i)
        names.add (track.getEffectEntry (i)->getEffect()->getPresetName());

    return names.joinIntoString (" ");
}
} // namespace docktest
