#pragma once

#include <database/cloud_item_lite.h>
#include <editor/audio_region.h>
#include <editor/audio_region_factory.h>
#include <editor/editor_audio.h>
#include <editor/editor_audio_loader.h>
#include <editor/editor_track_data.h>
#include <editor/effect_region_factory.h>
#include <editor/region_sequence.h>
#include <foundation/sv_preset_based_document.h>

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class EditorEffect;
class EditorTrack;
class EditorTrackEffect;

//==============================================================================
/**
    What a live track uses of the session that owns it: everything its audio regions use
    (undo manager, item cache, loader), plus the session key and mode, the item tags' key and
    mode, and a look at the session's other tracks. The session implements it and outlives its
    tracks. Message thread only.
*/
class EditorTrackSession : public AudioRegionSession
{
public:
    /** The session key, 0 … 11, or −1 when it is not known. */
    virtual int getKey() = 0;

    /** −1 clears the key; any other index is kept modulo 12. */
    virtual void setKey (int keyIndex) = 0;

    /** The session mode: 0 major, 1 minor, 2 unknown. */
    virtual int getMode() = 0;

    /** The key of the item from its tags, 0 … 11, or −1 when none is known. */
    virtual int getItemKey (const CloudItemLite& item) = 0;

    /** The mode of the item from its tags: 0 major, 1 minor, 2 unknown. */
    virtual int getItemMode (const CloudItemLite& item) = 0;

    /** True when any track of the session has its key lock on. */
    virtual bool anyTrackKeyLocked() = 0;

    /** The session's tracks, positions 0 … getNumTracks() − 1; null outside. */
    virtual int getNumTracks() = 0;
    virtual EditorTrack* getTrack (int index) = 0;
};

//==============================================================================
/**
    One track of the loop editor: a source library item, the audio regions cut from it, a
    chain of effects, loop markers, volume, transposition with a key lock, a tempo multiplier
    and a mute flag, all held in one value tree.

    The tree is the only truth. Setters write it through the session's undo manager; the tree
    callbacks do the follow-up work (render invalidation, rebuilding effect entries on undo and
    redo, telling the listeners), so an undo restores everything a setter did.

    Renders are cached at three levels (see invalidateRender()): the full render of every region
    and effect from beat 0 to the end of the content, one pass of the loop cut out of it, and
    whether that loop was mixed. The session reads and sets the level for its render jobs, which
    work on detached copies (createCopy()) on the render thread.

    A track without a session is detached: no undo manager, no audio loading, no key matching,
    and it does not listen to its own state; it keeps the audio and renders it shares with the
    track it was copied from.

    Threads: live tracks belong to the message thread. renderInto() runs on the render thread,
    on a detached copy; it writes no tree and takes no lock. The listener list may be changed
    from any thread.
*/
class EditorTrack : private juce::ValueTree::Listener,
                    private RegionSequence::Listener,
                    public EditorAudioLoader::Client,
                    public PresetBasedDocument,
                    public EffectLaneTrack,
                    public AudioLaneTrack
{
public:
    /** Loop lengths and content spans longer than this are not rendered. */
    static constexpr double maxRenderSeconds = 900.0;

    static constexpr double defaultVolumeDecibels = -4.0;

    //==============================================================================
    /** Builds the state with its defaults. The session (may be null: a detached track) is not
        owned and must outlive the track.
    */
    explicit EditorTrack (EditorTrackSession* session);

    /** Withdraws from the session's loader, then releases effects, regions and caches. */
    ~EditorTrack() override;

    EditorTrackSession* getSession() const noexcept { return session; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    //==============================================================================
    juce::ValueTree getState() const noexcept { return state; }

    bool getMute() const;
    void setMute (bool shouldBeMuted);

    /** "volume"/"value" in dB. */
    double getVolume() const;
    void setVolume (double decibels);

    /** The gain the track's audio is mixed with at a volume: 0 at -100 dB and below. */
    static float getMixGain (double decibels) noexcept;

    /** "transpose"/"value" in semitones. */
    double getTranspose() const override;

    /** Writes the transposition and hands it to the regions (reloading their audio when asked);
        while no track of the session is key-locked, the session key moves along.
    */
    void setTranspose (double semitones, bool rerender);

    /** Gives every audio region the track's transposition, unless a new source is awaited. */
    void applyTransposeToRegions (bool rerender);

    bool isKeyLocked() const;

    /** On: writes the lock and matches the session key (from the source item's key when asked).
        Off: writes it and transposes back to 0. Nothing when unchanged.
    */
    void setKeyLock (bool on, bool useSourceKey);

    /** For a key-locked track with a session: the shift that brings the source item's key to
        the session key (the relative major or minor when the modes differ), −6 … +5.
    */
    void matchSessionKey (bool rerender, bool useSourceKey);

    double getTempoMultiplier() const;

    /** Refused when not positive or unchanged; then the regions take the new timing. */
    void setTempoMultiplier (double multiplier);

    //==============================================================================
    /** Loop markers in beats; divided by the tempo multiplier when inTrackBeats is set. */
    double getLoopStart (bool inTrackBeats = false) const;
    double getLoopEnd (bool inTrackBeats = false) const;
    double getLoopOffset() const;
    void setLoopStart (double beats);
    void setLoopEnd (double beats);
    void setLoopOffset (double beats);

    /** (start, the larger of start and end). */
    juce::Range<double> getLoopRange() const;

    /** From the lowest to the highest beat over the regions, the loop markers and every effect
        lane; (0, 0) without a sequence.
    */
    juce::Range<double> getContentRange() const;

    /** Where a new effect region goes: the loop range. */
    juce::Range<double> getEffectRegionSpan() const override { return getLoopRange(); }

    /** The source length in beats (4 without source audio). */
    double getSourceLengthInBeats() const override;

    /** The loop end a new source gets: whole bars, or 1, 2 or 4 beats for a short source
        unless another track of the session runs longer than a bar.
    */
    double getDefaultLoopEnd() const;

    /** Loop markers back to 0, 0 and the default end; the modified flag is kept. */
    void resetLoopMarkers();

    /** Transposition, volume, tempo and mute back to their defaults. */
    void resetToDefaults();

    //==============================================================================
    juce::Uuid getSourceUuid() const override;
    void setSourceUuid (const juce::Uuid& uuid);

    /** True when the track names no source item. */
    bool hasNoSource() const { return getSourceUuid().isNull(); }

    /** The state's "mute", read as a boolean. */
    bool isMuted() const { return getMute(); }

    /** The source item's record in the session's item cache; empty without one. */
    CloudItemLite getSourceItem() const;
    juce::String getSourceName() const;

    /** Points the track at another item. An edited track with regions keeps them and re-points
        them; otherwise the content is rebuilt for the new source once its audio arrives.
    */
    void setSourceItem (const juce::Uuid& uuid, bool matchKey);

    /** The user's reset: default content for the current source, or a clear without one. */
    void resetTrack();

    /** Everything back to an empty track naming no item. */
    void clearTrack();

    /** Drops the source audio and asks for it and every region's audio again. */
    void reloadSourceAudio();

    bool isModifiedSinceClear() const;
    void setModifiedSinceClear();
    void clearModified();

    bool isAwaitingNewSource() const noexcept { return awaitingNewSource; }

    /** True while the source audio or any region's audio is awaited. */
    bool isLoadingAudio() const;

    /** The loader's error for the last source request; empty after a success. */
    juce::String getLoadError() const { return loadError; }

    /** False while a new source is awaited or without source audio; true with regions; else
        the argument.
    */
    bool hasPlayableContent (bool whenNoRegions) const;

    /** The highest source kind over the audio regions; 0 without regions. */
    int getMaxSourceKind() const;

    EditorAudio::Ptr getSourceAudio() const override { return sourceAudio; }

    /** The track's regions. */
    RegionSequence& getSequence() noexcept { return *sequence; }
    const RegionSequence& getSequence() const noexcept { return *sequence; }

    //==============================================================================
    /** (sample rate, tempo × multiplier). */
    SessionTimebase getRenderFormat() const;

    /** The timing the track's regions count in: getRenderFormat(). */
    SessionTimebase getRegionTiming() const override { return getRenderFormat(); }

    /** Stores the session's sample rate and tempo when either differs; the regions follow
        unless a new source is awaited.
    */
    void setRenderFormat (double sampleRate, double tempo);

    /** Gives every audio region the track's sample rate and tempo. */
    void updateRegionFormats();

    /** How much of the render is valid: 0 nothing, 1 the full render, 2 the loop too, 3 it was
        mixed.
    */
    int getRenderStage() const noexcept { return renderStage; }
    void setRenderStage (int stage) noexcept { renderStage = stage; }

    /** Level 0 drops every render but the normalised source; level 1 drops the loop and its
        normalised copy; level 2 drops nothing. The stage becomes the level.
    */
    void invalidateRender (int level);

    EditorAudio::Ptr getFullRender() const { return fullRender; }
    EditorAudio::Ptr getLoopRender() const { return loopRender; }

    /** Takes over a copy's full render and loop render (after a render job). */
    void adoptRenders (const EditorTrack& renderedCopy);

    /**
        Renders the regions and effects from beat 0 to the end of the content when needed, cuts
        one pass of the loop from the offset, and adds it, tiled from the mix's start and scaled
        by the volume, into the mix. A muted track renders and cuts but adds nothing. A loop
        that does not end after its start, or a span longer than maxRenderSeconds, adds
        nothing. Render thread, on a detached copy.
    */
    void renderInto (EditorAudio& mix);

    //==============================================================================
    /**
        A WAV file of the source audio or (processed) of the loop render, peak-normalised when
        asked: folder/name.wav when both are given, else the generated name. Reuses the file
        the audio was last written to. Empty when the render is not complete, the audio is
        missing or the file cannot be written.
    */
    juce::File getOrWriteToSpecifiedFolder (const juce::File& folder, bool processed, bool normalise,
                                            const juce::String& fileName, bool overwrite);

    /** A WAV file of the loop render for dragging out of a track row, reused while unchanged;
        empty unless the render is complete and made from the item's own file.
    */
    juce::File getOrWriteEditFile();

    /** "<name>[_processed][_normalize].wav" in the folder (the generated folder when empty),
        which is created when missing; empty when it cannot be.
    */
    juce::File makeGeneratedFile (const juce::File& folder, bool processed, bool normalise);

    /** The first free "<name>_edit_.wav" in the generated folder; empty when it cannot be made. */
    juce::File makeEditFile();

    /** The legal file name made from the source name, cut before its last "."; "editor" when
        nothing is left.
    */
    juce::String getGeneratedBaseName() const;

    /** The "_generated_" folder of the library location; empty when none is set. */
    static juce::File getGeneratedFolder();

    //==============================================================================
    /** A new detached track with copies of the regions and effects, the same settings, render
        stage and shared audio and renders. Message thread.
    */
    std::unique_ptr<EditorTrack> createCopy() const;

    //==============================================================================
    int getNumEffects() const noexcept { return effects.size(); }

    /** Appends an entry made from the effect (taken over) and its state; null is ignored. */
    void addEffect (EditorEffect* effect);

    /** Inserts the entry (taken over) and its state at the index (−1 appends); null is ignored. */
    void insertEffectEntry (EditorTrackEffect* entry, int index);

    /** Removes that child of "effects"; the entry follows through the tree callback. */
    void removeEffectStateAt (int index);

    EditorTrackEffect* findEffectEntry (const EditorEffect* effect) const;
    int indexOfEffect (const EditorEffect* effect) const;
    EditorTrackEffect* getEffectEntry (int index) const;
    int indexOfEffectEntry (const EditorTrackEffect* entry) const;

    /** Drops the renders, then removes every effect. */
    void clearEffects();

    /** The "effects" child, made (undoable) when missing. */
    juce::ValueTree getEffectsState();

    juce::ValueTree getTempoState() const;
    juce::ValueTree getVolumeState() const;
    juce::ValueTree getTransposeState() const;
    juce::ValueTree getLoopMarkersState() const;

    /** The child with all its properties removed, or a new empty one when missing (undoable). */
    juce::ValueTree resetStateChild (const juce::Identifier& type);

    //==============================================================================
    /** Applies a stored state, as EditorTrackData::read() reads it: as a preset, the track
        keeps its source, mute, volume, transposition and key lock and takes regions, markers,
        effects and tempo. A state without regions that names an item gets the item's default
        content once its audio is in; without an item, or when the audio cannot be loaded, the
        stored state stays as it was read (no region is made, no "effects" child added).
    */
    void loadFromTree (const juce::ValueTree& tree, bool asPreset);

    /** Applies a stored state already read, as loadFromTree() does; the record is not changed
        (a preset's volume and transposition are set on copies).
    */
    void applyStoredData (const EditorTrackData& data, bool asPreset);

    /** Loads a track preset; "preset file format is invalid" when the file is not one. */
    juce::String readPresetFile (const juce::File& file);

    /** Writes the whole state as XML; the writer's error text, empty on success. */
    juce::String writePresetFile (const juce::File& file);

    /** The file name, without extension, of the last preset loaded. */
    juce::String getPresetName() const { return presetName; }

    //==============================================================================
    /** Observers of a track, told on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A loop marker moved. */
        virtual void loopMarkersChanged (EditorTrack&) {}

        /** Volume, mute, transposition, tempo, a track property or the regions changed. */
        virtual void trackChanged (EditorTrack&) {}

        /** An effect was added, removed or moved, or the effects were cleared. */
        virtual void effectsChanged (EditorTrack&) {}

        /** Something inside one effect's state changed. */
        virtual void effectChanged (EditorTrack&, EditorTrackEffect*) {}

        /** The content was rebuilt: new source, clear, preset load, failed source load. */
        virtual void trackContentReplaced (EditorTrack&) {}

        /** The track is being deleted. Sent first in its destructor, while it is still whole: a
            listener that may outlive it must forget it here and must not call it afterwards
            (removing itself now is allowed but not needed).
        */
        virtual void trackBeingDeleted (EditorTrack&) {}
    };

    /** Null and duplicates are ignored. Any thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** "AudioTrack_" and the source name. */
    juce::String getClientName() override;

    /** The loader's answer to the source request. */
    void audioAvailable (const juce::String& message, int errorCode, const juce::Uuid& itemUuid,
                         std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                         EditorAudioRange audioRange, EditorAudioRange entryRange) override;

    //==============================================================================
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override { return {}; }
    void setLastDocumentOpened (const juce::File&) override {}

private:
    //==============================================================================
    void setSource (const juce::Uuid& uuid);
    void replaceSource (const juce::Uuid& uuid);
    void requestSourceAudio();
    void buildDefaultContent();
    void removeAllRegions();
    void writeChild (const juce::Identifier& child, const juce::Identifier& property, const juce::var& value);
    juce::var readChild (const juce::Identifier& child, const juce::Identifier& property,
                         const juce::var& fallback) const;
    int indexOfEffectTree (const juce::ValueTree& tree) const;
    int effectIndexContaining (const juce::ValueTree& tree) const;
    void deleteAllEffectEntries();
    void insertEntryObject (EditorTrackEffect* entry, int index);

    template <typename Callback>
    void callListeners (Callback&& callback);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void sequenceChanged (RegionSequence& changed) override;
    void regionAboutToBeRemoved (RegionSequence& changed, EditorRegion& region) override;

    //==============================================================================
    juce::String presetName;
    const juce::Identifier sourceUuidId { EditorTrackIds::sourceUuid };
    EditorAudio::Ptr sourceAudio, fullRender, loopRender, normalisedSource, normalisedLoop;
    SessionTimebase renderFormat { 0.0, 60.0 };
    juce::ValueTree state { EditorTrackIds::editorTrack };
    juce::UndoManager* undoManager = nullptr;
    EditorTrackSession* session = nullptr;
    std::unique_ptr<RegionFactory> regionFactory;
    std::unique_ptr<RegionSequence> sequence;
    juce::OwnedArray<EditorTrackEffect> effects;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    int renderStage = 0;
    bool awaitingNewSource = false;
    bool loadingSourceAudio = false;
    bool restoringStoredContent = false; // a stored track awaits its item: a failure keeps it
    juce::String loadError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTrack)
};
