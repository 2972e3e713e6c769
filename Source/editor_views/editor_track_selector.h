#pragma once

#include "sv_loop_editor_component.h"

#include <editor/editor_render_thread.h>
#include <editor/editor_session.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EditorSessionActionManager;

//==============================================================================
/**
    The strip of track rows of the multi-track view: one row for each displayed track of the
    session, in the user's order, then the "+" button that shows the next hidden track.

    A click on a row selects its track for editing; a row dragged onto another place reorders the
    displayed tracks as one undo step ("track_reorder"). While audio plays the selector moves the
    rows' play heads and feeds their level meters, which it decays every 33 ms, and it gives each
    row its track's latest render for the waveform.

    Which tracks are displayed, and in which order, is the session's DisplayedTrackList; the
    selector lays itself out again whenever that list tells its listeners.

    Message thread only. The session, the editor and (when given) the render thread and the
    action manager must outlive the selector.
*/
class EditorTrackSelector : public juce::Component,
                            public LoopEditorComponent::EditorListener,
                            public EditorRenderThread::RenderThreadListener,
                            public juce::AsyncUpdater,
                            public EditorSession::Listener,
                            public juce::Timer,
                            public juce::DragAndDropTarget,
                            public DisplayedTrackList::Listener
{
public:
    class TrackControl;

    /** Told when a track is selected through the selector (null: none). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void trackSelected (EditorTrack* track) = 0;
    };

    /** Bus message 46: a match search was set; the selector shows the first empty track. */
    using ShowEmptyTrackMessage = SimpleMessageManager::MessageNoContent<46>;

    /** Bus message 59: reveals an item (its uuid and the product id its record keeps). */
    using RevealItemMessage = SimpleMessageManager::Message<59, std::pair<juce::Uuid, int>>;

    /** The services give the message bus (message 46; none: not handled), the tag catalogue
        (row labels) and the library database (label colours); the session's undo manager
        records the edits. The render thread and the action manager may be null.
    */
    EditorTrackSelector (const AppServices& services, EditorSession& session, LoopEditorComponent& editor,
                         EditorRenderThread* renderThread, EditorSessionActionManager* actionManager);
    ~EditorTrackSelector() override;

    //==============================================================================
    /** Tells the editor to edit the track, then every listener, from the last added. */
    void selectTrack (EditorTrack* track);

    /** Selects the session's track at that index; nothing for an index it does not have. */
    void selectTrack (int trackIndex);

    /** Selects the first displayed track (none for an empty list). */
    void selectFirstDisplayedTrack();

    EditorTrack* getSelectedTrack() const;

    /** The session index of the selected track; -1 when none is selected. */
    int getSelectedTrackIndex() const;

    /** The session indices of the displayed tracks, in display order. */
    std::vector<int> getTrackIndicesInDisplayOrder() const;

    /** Select the displayed track after (before) the selected one, wrapping at the ends; nothing
        when the selected track is not displayed.
    */
    void selectNextTrack();
    void selectPreviousTrack();

    /**
        The track a step away from the current one in the display order, wrapping at both ends:
        step 1 takes the entry after it (the first after the last), step -1 the entry before it
        (the last before the first). Nothing when the current track is not listed, so that no
        selection or a stale one never jumps to an arbitrary track.
    */
    static std::optional<int> findSteppedTrack (const std::vector<int>& displayOrder, int currentTrack,
                                                int step);

    /** Appends the track to the displayed list when it is not displayed, and lays out. */
    void showTrack (EditorTrack* track);

    /** Switches to the multi-track view when the compact one shows, then clicks the row of the
        first track without a source (showing it when hidden); nothing more when every track has
        a source.
    */
    void showFirstEmptyTrack();

    /** Moves a track before another (-1: to the end) as one undo step "track_reorder". */
    void moveTrackBefore (int movedTrack, int beforeTrack);

    void setDropMarkerVisible (bool visible);
    void setDropMarkerTrack (int trackIndex);
    bool isDropMarkerVisible() const noexcept { return dropMarkerVisible; }
    int getDropMarkerTrack() const noexcept { return dropMarkerTrack; }

    /** The render thread's play state (2 = playing), as the audition player relays it. */
    void setPlayerState (int state) noexcept { playerState = state; }
    int getPlayerState() const noexcept { return playerState; }

    /** Fewer than the maximum number of tracks are displayed. */
    bool canAddTrack() const;

    /** Reveals the lowest hidden track, selects it and lays out (when a track can be added). */
    void addTrack();

    /** Moves the rows' play heads and feeds their meters for a play position in samples since
        playback started.
    */
    void updatePlayPositions (juce::int64 position);

    /** The position in seconds, within the track's loop, that a play position in seconds of
        playback stands for; nothing when the loop has no positive, finite length.
    */
    static std::optional<double> wrapIntoLoop (double loopOffsetSeconds, double loopStartSeconds,
                                               double loopEndSeconds, double playedSeconds);

    /** The track index before which a row dropped at x lands; -1 after the last row. */
    int getDropTrackIndex (int x) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    EditorSession& getSession() const noexcept { return session; }
    DisplayedTrackList& getDisplayedTracks() const noexcept { return session.getDisplayedTracks(); }
    LoopEditorComponent& getEditor() const noexcept { return editor; }
    const AppServices& getServices() const noexcept { return services; }
    juce::UndoManager* getUndoManager() const { return session.getUndoManager(); }

    /** Row i shows the session's track i. */
    TrackControl* getRow (int trackIndex) const noexcept { return rows[trackIndex]; }
    juce::Button& getAddButton() const noexcept { return *addButton; }

    /** Builds the "Add to collection" entries for an item; without one the rows offer none. */
    std::function<juce::PopupMenu (const CloudItemLite& item)> makeCollectionMenu;

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;

    // LoopEditorComponent::EditorListener
    void selectedTrackChanged (EditorTrack* newTrack) override;

    // EditorRenderThread::RenderThreadListener
    void playerChanged() override {}
    void playStateChanged (int) override {}
    void renderCompleted() override { triggerAsyncUpdate(); }

    // juce::AsyncUpdater
    void handleAsyncUpdate() override;

    // EditorSession::Listener
    void sessionContentChanged (EditorSession&) override {}
    void sessionLoaded (EditorSession&) override;
    void sessionCleared (EditorSession&) override;

    // juce::Timer
    void timerCallback() override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // DisplayedTrackList::Listener
    void displayedTracksChanged (DisplayedTrackList&) override { resized(); }

private:
    class AddNewTrackButton;
    class MoveTrackBeforeUndoableAction;

    TrackControl* findRowOf (juce::Component* component) const;

    const AppServices services;
    EditorSession& session;
    LoopEditorComponent& editor;
    EditorRenderThread* renderThread;
    EditorSessionActionManager* actionManager;
    juce::OwnedArray<TrackControl> rows;
    std::unique_ptr<juce::Button> addButton;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    bool dropMarkerVisible = false;
    int dropMarkerTrack = 0;
    int playerState = 0;
    std::unique_ptr<SimpleHandlerNoContent<ShowEmptyTrackMessage>> emptyTrackHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTrackSelector)
};
