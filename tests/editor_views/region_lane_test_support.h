#pragma once

// What the region lane tests share: a small owner for a lane, a region session that never
// loads audio, regions on a sequence, and synthesised mouse events.

#include <editor/audio_region.h>
#include <editor/region_sequence.h>
#include <editor_views/editor_region_sequence_editor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>

namespace lanetest
{
/** Hands out an undo manager and answers audio requests only when a test gives the audio. */
class QuietRegionSession : public AudioRegionSession
{
public:
    juce::UndoManager* getUndoManager() override { return &undoManager; }
    CloudItemLite getItem (const juce::Uuid& uuid) override
    {
        CloudItemLite record;
        record.uuid = uuid;
        return record;
    }
    bool hasLocalAudio (const juce::Uuid&) override { return false; }
    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec&,
                       EditorAudioRange range) override
    {
        // Answered at once with the whole of the given audio, as the loader would from its cache.
        if (audio != nullptr)
            client->audioAvailable ({}, 0, item.uuid, audio, audio, {0.0, audio->getLengthInBeats()}, range);
    }
    void flush (const juce::Uuid&) override {}
    void removeClient (EditorAudioLoader::Client*) override {}

    juce::UndoManager undoManager;

    /** What requests get; null leaves regions waiting. */
    EditorAudio::Ptr audio;
};

/** A loop of `beats` beats at 120 bpm and 48 kHz: a decaying tone on every beat, the second
    channel quieter, so that waveforms show the beats.
*/
inline EditorAudio::Ptr makeBeatLoop (double beats, int numChannels = 2)
{
    AudioProcessingSpec spec;
    spec.timebase = {48000.0, 120.0};
    const auto samplesPerBeat = 24000;
    auto audio = EditorAudio::create (numChannels, (int)(beats * samplesPerBeat), spec, AudioSourceKind::localFile);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < audio->getNumSamples(); ++i)
        {
            const auto inBeat = i % samplesPerBeat;
            const auto envelope = std::exp (-inBeat / 3000.0);
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / 48000.0);
            audio->getSamplesForWriting().setSample (channel, i,
                                                     (float)(envelope * tone * (channel == 0 ? 0.9 : 0.5)));
        }

    return audio;
}

/** The editor as lanes see it, with what the lane asked of it recorded. */
class TestLaneOwner : public RegionSequenceEditor::Owner
{
public:
    explicit TestLaneOwner (juce::UndoManager* um) : undoManager (um) {}

    double getTempo() const override { return tempo; }
    EditorTrack* getShownTrack() const override { return track; }
    bool isCompact() const override { return compact; }
    BeatBarRulerModel& getRulerModel() override { return rulerModel; }
    juce::UndoManager* getUndoManager() override { return undoManager; }
    juce::ApplicationCommandManager* getCommandManager() override { return commands; }
    double snapBeat (double beats, int) override { return std::round (beats); }
    void playFrom (double seconds) override { playedFrom = seconds; }
    void updateResetToAuto() override { ++resetToAutoUpdates; }
    bool isViewGestureActive() const override { return gestureActive; }
    void endViewGesture() override
    {
        gestureActive = false;
        ++gesturesEnded;
    }
    bool autoScroll (const juce::MouseEvent& event) override
    {
        ++autoScrolls;
        return onAutoScroll != nullptr && onAutoScroll (event);
    }

    double tempo = 120.0;
    EditorTrack* track = nullptr;
    bool compact = false;
    BeatBarRulerModel rulerModel;
    juce::UndoManager* undoManager;
    juce::ApplicationCommandManager* commands = nullptr;
    double playedFrom = -1.0;
    int resetToAutoUpdates = 0;
    bool gestureActive = false;
    int gesturesEnded = 0;
    int autoScrolls = 0;
    std::function<bool (const juce::MouseEvent&)> onAutoScroll; // may scroll the lane's view
};

/** A "region" tree for an audio region at a place, in beats. */
inline juce::ValueTree makeRegionTree (double position, double length)
{
    juce::ValueTree tree (RegionIds::region);
    tree.setProperty (RegionIds::playbackPosition, position, nullptr);
    tree.setProperty (RegionIds::length, length, nullptr);
    return tree;
}

/** Adds an audio region of the session to a sequence and returns it; with an item, the region
    plays that item from the start offset (beats).
*/
inline AudioRegion& addAudioRegion (RegionSequence& sequence, AudioRegionSession& session, double position,
                                    double length, const juce::Uuid& item = juce::Uuid::null(), double offset = 0.0)
{
    auto tree = makeRegionTree (position, length);

    if (!item.isNull())
    {
        tree.setProperty (AudioRegionIds::sourceUuid, item.toDashedString(), nullptr);
        tree.setProperty (AudioRegionIds::startOffset, offset, nullptr);
    }

    auto region = std::make_unique<AudioRegion> (tree, &session, SessionTimebase{48000.0, 120.0});
    auto& ref = *region;
    sequence.addRegion (std::move (region), true);
    return ref;
}

/** A mouse event at a point of a component, as JUCE would deliver it. */
inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys mods = {}, juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, now, downPosition, now, 1, false);
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};
} // namespace lanetest
