#pragma once

#include "editor_track.h"

#include <database/cloud_item_lite.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/displayed_track_list.h>
#include <editor/editor_audio.h>
#include <editor/editor_audio_loader.h>
#include <editor/editor_session_data.h>
#include <editor/editor_types.h>
#include <editor/recent_files_list.h>
#include <editor/session_mix_job.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_file_based_document.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <sync/sv_purchase_actions.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class SessionMixJob;

//==============================================================================
/**
    The loop editor's document: one session of exactly eight tracks, its tempo, key and mode,
    the soloed tracks, the tracks the editor shows, the current mixdown and the records of the
    items the tracks use.

    The state is a value tree of type "editorSession" whose children 0 to 7 are the track
    states, so every track edit is a change of the document. Edits never render: whatever changes
    what is heard restarts a 20 ms loading watch, and once the audio loader has settled the
    listeners hear sessionContentChanged() once for the whole burst.

    Sessions are saved as "*.svsession" XML files; the list of recent sessions is kept in
    "recentSessions.txt" in the account data folder.

    The session is what its tracks and their audio regions reach of it (EditorTrackSession):
    the undo manager, the item records, the loader, the key and mode.

    Message thread only, except where a member says otherwise: the mixdown operations are called
    by the render thread while it holds the message-thread lock, and the listener list may be
    changed from any thread.
*/
class EditorSession : public juce::Timer,
                      public SvFileBasedDocument,
                      public juce::ValueTree::Listener,
                      public EditorTrackSession
{
public:
    //==============================================================================
    /**
        The audio player the session belongs to, as the session reaches it: the view it shows,
        its tempo and its current preview player. The player implements it and hands itself to
        setAudioPlayer(); without one the session applies a loaded tempo itself.
    */
    class AudioPlayerLink
    {
    public:
        virtual ~AudioPlayerLink() = default;

        /** Whether the audio player component is visible. */
        virtual bool isPlayerVisible() = 0;

        /** Invokes the "Enable audition" command asynchronously (it shows the player). */
        virtual void enableAudition() = 0;

        /** Shows the compact single-track view (true) or the full multitrack editor (false). */
        virtual void setEditorOpen (bool compact) = 0;

        /** Sets the player's "userTempo"; the player then passes its tempo to setTempo(). */
        virtual void setUserTempo (double bpm) = 0;

        /** Stops and releases the current preview player. */
        virtual void releasePreviewPlayer() = 0;

        /** Invokes the "Stop" command synchronously. */
        virtual void stopPlayback() = 0;

        /** True while the render thread plays through the DAW plug-in's remote player. */
        virtual bool isUsingRemotePlayer() = 0;
    };

    //==============================================================================
    /**
        Builds the eight cleared tracks, tempo 120, the item-record store and the audio loader,
        loads the recent sessions and clears the session, which leaves it unchanged.

        The services are copied; the message bus must outlive the session (the session handles
        messages 2 and 19 on it when there is one).
    */
    explicit EditorSession (const AppServices& services);

    /** Unregisters from the bus and the state tree, destroys the tracks before the loader. */
    ~EditorSession() override;

    /** Hands the windows that the session's and its tracks' file flows show (choosers,
        questions, alerts, the wait cursor) to the session and to each track; nullptr shows none.
        Not owned: they must outlive the session.
    */
    void useDocumentWindows (SvDocumentWindows* windows);

    //==============================================================================
    /** Told about the session's content, on the message thread. A listener may remove itself or
        others while it is being called.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Loading settled after a change of what must be heard, or a session was loaded. */
        virtual void sessionContentChanged (EditorSession& session) = 0;

        /** A session was loaded from a file or a tree (after sessionContentChanged()). */
        virtual void sessionLoaded (EditorSession&) {}

        /** A new mixdown was accepted. */
        virtual void mixdownReady (EditorSession&) {}

        /** Every track was cleared by clearSession(). */
        virtual void sessionCleared (EditorSession&) {}

        /** The front of the mix to come can be played while its audio is still being stretched
            (getProvisionalMix()).
        */
        virtual void provisionalMixReady (EditorSession&) {}
    };

    /** Adds a listener, once; null is ignored. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener. Any thread, also from inside a callback. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** The audio player, or null (the default). It must outlive the session or be reset first. */
    void setAudioPlayer (AudioPlayerLink* player) noexcept { audioPlayer = player; }

    /** The services the session was given. */
    const AppServices& getServices() const noexcept { return services; }

    /** The services' undo manager, through which track and session edits go; may be null. */
    juce::UndoManager* getUndoManager() override { return services.undoManager; }

    /** The session's state tree (children 0 to 7 are the track states). */
    juce::ValueTree& getState() noexcept { return state; }

    //==============================================================================
    /** The track at index 0 to 7; null out of range. */
    EditorTrack* getTrack (int index) override;

    /** Always 8. */
    int getNumTracks() override { return getMaxTracks(); }

    /** The track's index, or -1 when it is not one of this session's tracks. */
    int indexOfTrack (const EditorTrack* track) const;

    /** Always 8. */
    static constexpr int getMaxTracks() noexcept { return 8; }

    /** The loader that gives the tracks and their regions their audio. */
    EditorAudioLoader& getAudioLoader() noexcept { return *audioLoader; }

    /** The records of the items the session uses, saved with the session. */
    CloudItemLiteDb& getItemRecords() noexcept { return *itemRecords; }

    //==============================================================================
    /** Writes "tempo" (no undo step), then setTimebase() with the current sample rate and bpm. */
    void setTempo (double bpm);

    /** The current output sample rate and tempo; {0, 120} for a new session. */
    SessionTimebase getTimebase() const noexcept { return timebase; }

    /**
        Nothing when both values equal the stored ones. Otherwise stores the timebase, gives it to
        every track whose own differs, drops every track's rendered audio and restarts the loading
        watch. The render thread calls it with the audio device's sample rate.
    */
    void setTimebase (SessionTimebase newTimebase);

    //==============================================================================
    /** The key: 0 to 11 (0 is C), -1 for none. An integer property reads as v mod 12 (-1 above
        127); a text property is a key name ("C#", "Db", "B#", ...; exact case).
    */
    int getKey() override;

    /** Sets the key (-1 for none) through the undo manager; every track re-evaluates its
        key-locked transposition. Nothing when the key is the same.
    */
    void setKey (int keyIndex) override;

    /** Moves the key by semitones; nothing without a key. */
    void transposeKey (int semitones);

    /** 0 major ("Major"), 1 minor ("Minor"), 2 none (anything else, or no property). */
    int getMode() override;

    /** Writes "Major", "Minor" or "-" through the undo manager; tracks re-evaluate as for setKey(). */
    void setMode (int newMode);

    /** True when any track is key-locked. */
    bool anyTrackKeyLocked() override;

    /** The key that the item's tags name (the tag catalogue's key table); -1 without one. */
    int getItemKey (const CloudItemLite& item) override;

    /** The scale of the item's tags: 0 major, 1 minor, 2 unknown. */
    int getItemMode (const CloudItemLite& item) override;

    //==============================================================================
    // What the audio regions use; the loader calls go to the session's loader.

    /** The item's record in the session's item records; the empty record when unknown. */
    CloudItemLite getItem (const juce::Uuid& uuid) override;

    /** True when the item's own file can be played from disk. */
    bool hasLocalAudio (const juce::Uuid& uuid) override;

    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item,
                       const AudioProcessingSpec& spec, EditorAudioRange range) override;
    void flush (const juce::Uuid& uuid) override;
    void removeClient (EditorAudioLoader::Client* client) override;
    void regionAudioInProgress() override;

    //==============================================================================
    /** Solos the track (emptying the set first when exclusive) and marks it modified. A track
        already soloed stays where it is; soloing never removes an index. Nothing for a track of
        another session.
    */
    void soloTrack (EditorTrack* track, bool exclusive);

    /** Takes the track out of the solo set and marks it modified. */
    void removeSoloTrack (EditorTrack* track);

    /** Appends the index unless present (emptying the set first when exclusive). */
    void addSoloIndex (int index, bool exclusive);

    /** Removes the index; nothing when it is absent. */
    void removeSoloIndex (int index);

    /** Empties the solo set. */
    void clearSolo();

    bool isTrackSoloed (const EditorTrack* track) const;
    bool isTrackIndexSoloed (int index) const;
    bool hasSoloedTracks() const noexcept { return !soloSet.empty(); }

    /** The soloed track indices, in the order they were soloed. */
    const std::vector<int>& getSoloedIndices() const noexcept { return soloSet; }

    /** With a solo set: the track is soloed. Without: the track exists and is not muted. */
    bool isTrackAudible (const EditorTrack* track) const;

    //==============================================================================
    /** Decides between the compact and the full editor and tells the audio player. */
    void updateEditorMode();

    /** Shows the audio player (when hidden) with the given view. */
    void setEditorMode (bool compact);

    /** Whether the compact single-track view can show the session. */
    bool canUseCompactView() const;

    //==============================================================================
    /** A track is used when it is not loading, has an audio source and at least one region. */
    static bool isTrackUsed (const EditorTrack& track);

    /** The unmuted tracks that are used or have audio to export. */
    int countAudibleUsedTracks() const;

    /** True while the audio loader has work that a track or region waits for. */
    bool isLoading() const;

    /** True while the loader works for the session or a track waits for its audio: the content
        has not settled, and the listeners hear of it again once it has.
    */
    bool isWaitingForAudio() const;

    /** True when a track that is not loading was modified since it was cleared, or when more
        than one track has a source.
    */
    bool isModified() const;

    /** Every track's and every audio region's source uuid (null uuids included). */
    std::set<juce::Uuid> getUsedItemUuids() const;

    /** Sets "session_modified", "session_using_auto_key", "session_tracks_used",
        "session_effects_used" and "using_remote_player".
    */
    void getAnalyticsProperties (juce::StringPairArray& properties) const;

    //==============================================================================
    /** Stores the item's record, makes the item the track's source and drops the records of
        items no longer used. A record with the null uuid is not stored and leaves the track
        without a source. Nothing for a track of another session.
    */
    void setTrackSource (EditorTrack* track, const CloudItemLite& item);

    /** The record of the track's source item; the empty record for a null track. */
    CloudItemLite getItemRecord (const EditorTrack* track) const;

    /** Drops the loader's audio of the item, then every track of that source reloads. */
    void reloadItem (const juce::Uuid& uuid);

    /** Restarts the 20 ms loading watch; the listeners will hear of the changed content once
        loading settles, also when no mix job was made since they last heard.
    */
    void restartLoadingTimer();

    /** Clears every track and the solo set, forgets the document file, tells the listeners
        (sessionCleared()), clears the undo history and the changed flag.
    */
    void clearSession();

    //==============================================================================
    /** The tracks the editor shows (minimum 2, maximum 8); stored in "displayedTracks". */
    DisplayedTrackList& getDisplayedTracks() noexcept { return displayedTracks; }

    /** Writes the displayed tracks' text form as "displayedTracks" through the undo manager. */
    void storeDisplayedTracks();

    //==============================================================================
    // The document.

    /** "Sonivault Sessions" in the user's Documents folder, created when missing (a numbered
        sibling when a file has that name); a folder created here is handed to
        onSessionsFolderCreated.
    */
    juce::File getDefaultDirectory() override;

    /** Told of the sessions folder when getDefaultDirectory() has just created it, on the
        message thread; the application registers it as a folder of the user's own content.
        Unset, the folder is only created.
    */
    std::function<void (const juce::File&)> onSessionsFolderCreated;

    /** The last document's file name with its extension; "untitled" without one. */
    juce::String getDocumentTitle() override;

    /**
        Reads a session file. With "show_confirmation_dialog_if_unsaved_session" on, unsaved
        changes are put to the user first ("User cancelled" when not saved or discarded). A file
        that is not XML or whose root is not "editorSession" fails with "preset file format is
        invalid" and leaves the session as it was.
    */
    juce::Result loadDocument (const juce::File& file) override;

    /** Writes createSaveTree() as XML. */
    juce::Result saveDocument (const juce::File& file) override;

    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    /** A deep copy of the state with a copy of the item records appended as the last child. */
    juce::ValueTree createSaveTree() const;

    /** A deep copy of the state without the item records. */
    juce::ValueTree createStateCopy() const;

    /** Loads a tree held in memory (no question to the user): refused with "preset file format
        is invalid" unless it is an "editorSession" tree.
    */
    juce::Result loadFromTree (const juce::ValueTree& tree);

    /** Restores a session kept in the saved workspace; a failure leaves the session as it was. */
    void loadSessionFromTree (const juce::ValueTree& tree);

    /** Opens a session file, showing failures; a success goes to the front of the recent list. */
    juce::Result openSessionFile (const juce::File& file);

    /** Asks for a session file and opens it. */
    juce::Result openSessionWithChooser();

    /** Stores the last document's folder as the option "session_last_save_location". */
    void rememberSaveLocation();

    //==============================================================================
    // Recent sessions: at most 10 full paths, most recent first.

    /** The recent sessions' file: "recentSessions.txt" in the account data folder. */
    static juce::File getRecentSessionsFile();

    /** Replaces the list by the lines of "recentSessions.txt" (a missing file is an empty list). */
    void loadRecentSessions();

    /** Puts the size back to 10, then loadRecentSessions(). */
    void reloadRecentSessions();

    /** Drops missing entries and writes the list, one path per line, CR LF, no byte-order mark. */
    void saveRecentSessions();

    /** Drops every entry whose file does not exist. */
    void removeMissingRecentSessions();

    /** Puts the file at the front of the list and saves it. */
    void addRecentSession (const juce::File& file);

    const RecentFilesList& getRecentSessions() const noexcept { return recentSessions; }

    //==============================================================================
    // The mixdown. The render thread calls createMixJob() and acceptMixJob() while it holds the
    // message-thread lock; the accessors belong to the message thread.

    /** A job for the current audible tracks; clears the mix-notified flag. */
    std::unique_ptr<SessionMixJob> createMixJob();

    /** Adopts the job's render when no track changed meanwhile, telling the listeners
        (mixdownReady()). @returns false for a null or overtaken job
    */
    bool acceptMixJob (SessionMixJob* job);

    /** A mix exists and every track took part in it. */
    bool isMixReady() const;

    /** {0, the length of the longest used audible track's loop} in beats. */
    juce::Range<double> getMixRange() const;

    /**
        The front of the mix to come, while the one loading track's audio is still being
        stretched: given only when the mix rendered from that audio is bound to hold the same
        samples, from its first frame on (times the track's gain). That is one track with a source
        (every other track empty), not muted, without effects, at the session's rate, its loop from 0 with
        no offset, not soloed away; one audio region at position 0 with no start offset, at full
        volume, without fades, not muted, over the whole source. Anything else (several tracks,
        an edited track) gives an empty one, and the mix comes when it is rendered, as ever.
        Message thread, or the render thread holding the message-thread lock.
    */
    ProvisionalMix getProvisionalMix() const;

    /** Whether a mix made now continues this growing audio's front: when the session's one track
        with a source holds, in its one region, the audio the growing audio became (itself, or
        its copy scaled to a peak of 1). Same threads as getProvisionalMix().
    */
    ProvisionalContinuation getContinuationOf (const GrowingAudio& growing) const;

    /** Every track drops its rendered audio; the loading watch restarts. */
    void clearRenderedAudio();

    /** The mix at a gain (the mix itself for exactly 1); cached per gain. Empty without a mix. */
    EditorAudio::Ptr getMixWithGain (float gain);

    /** The peak-normalised mix, made once per accepted mix. Empty without a mix. */
    EditorAudio::Ptr getNormalisedMix();

    /** The name an export of the mix gets: the one audible item's name without extension,
        "multitrack" for several, "audio" for none.
    */
    juce::String getExportBaseName() const;

    //==============================================================================
    /** The loading watch: tells the listeners once the loader is idle. */
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;

    /** The message that a library item's file has finished downloading. */
    using ItemDownloadedMessage = SimpleMessageManager::Message<2, juce::Uuid>;

    /** The message that an item was bought; the session reloads it unless its automatic
        download was started (that download's own message follows).
    */
    using ItemPurchasedMessage = SvMessage::PurchaseInformationMessage;

    /** How often the loading watch looks at the loader. */
    static constexpr int loadingWatchIntervalMs = 20;

    /** Ticks of a busy loader after which its status is logged. */
    static constexpr int loadingCountLimit = 100;

private:
    //==============================================================================
    class PrivateImplementation;

    RecentFilesList recentSessions;
    juce::File lastDocument;
    SvDebugLogger logger{"EditorSession"};
    const AppServices services;
    AudioPlayerLink* audioPlayer = nullptr;
    bool mixNotified = false;
    std::unique_ptr<PrivateImplementation> privateImplementation;
    std::unique_ptr<EditorAudioLoader> audioLoader;
    int loadingCount = 0;
    SessionTimebase timebase{0.0, 60.0};
    EditorAudio::Ptr mix, mixAtGain, normalisedMix;
    float mixGain = 0.0f;
    juce::ValueTree state{EditorSessionIds::session};
    juce::OwnedArray<EditorTrack> tracks;
    std::vector<int> soloSet;
    std::unique_ptr<CloudItemLiteDb> itemRecords;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock
    std::unique_ptr<SimpleHandler<ItemPurchasedMessage>> purchaseHandler;
    std::unique_ptr<SimpleHandler<ItemDownloadedMessage>> downloadHandler;
    DisplayedTrackList displayedTracks{2, 8};

    void callListeners (void (Listener::*callback) (EditorSession&));
    void dropRenderedAudio();
    void updateTrackTranspositions();
    juce::Result applyStateTree (juce::ValueTree tree);
    void relinkItems (juce::ValueTree& tree);
    int readKey() const;
    int readMode() const;
    bool isTrackKeyLocked (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSession)
};
