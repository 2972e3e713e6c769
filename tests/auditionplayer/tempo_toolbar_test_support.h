/*
 * Stands in for a track session with fixed answers: it holds no tracks or audio, and its only
 * state is the undo manager.
 */
#pragma once

#include <editor/editor_track.h>

#include <juce_data_structures/juce_data_structures.h>

/** The least session a live editor track needs to tell its listeners about changes: an undo
    manager and nothing to load.
*/
class TempoToolbarTrackSession : public EditorTrackSession
{
public:
    juce::UndoManager* getUndoManager() override { return &undoManager; }
    CloudItemLite getItem (const juce::Uuid&) override { return {}; }
    bool hasLocalAudio (const juce::Uuid&) override { return false; }
    /* The client never gets a callback, so code under test must not wait for audio. */
    void requestAudio (EditorAudioLoader::Client*, const CloudItemLite&, const AudioProcessingSpec&,
                       EditorAudioRange) override
    {
    }
    void flush (const juce::Uuid&) override {}
    void removeClient (EditorAudioLoader::Client*) override {}

    int getKey() override { return -1; }
    void setKey (int) override {}
    int getMode() override { return 2; }
    int getItemKey (const CloudItemLite&) override { return -1; }
    int getItemMode (const CloudItemLite&) override { return 2; }
    bool anyTrackKeyLocked() override { return false; }
    int getNumTracks() override { return 0; }
    /* Null for every index, in step with a track count of 0. */
    EditorTrack* getTrack (int) override { return nullptr; }

private:
    /* Held by value, so the pointer handed out lasts only as long as the session. */
    juce::UndoManager undoManager;
};
