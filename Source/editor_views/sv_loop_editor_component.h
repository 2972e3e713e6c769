#pragma once

#include "editor_beat_ruler.h"
#include "editor_context.h"
#include "editor_file_name_strip.h"
#include "editor_play_cursor.h"
#include "editor_region_sequence_editor.h"
#include "editor_ruler_model.h"
#include "loop_marker_bar.h"
#include "preset_folder.h"
#include "effects_dock.h"

#include <audition/sv_audition_player_tempo.h>
#include <editor/editor_session.h>

#include <zel/gui/zel_ruler.h>
#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class LoopEditorCommands;

//==============================================================================
/**
    The loop editor's body: a time view of the session's current track. In the full (multi-track)
    view a bar and beat ruler and the loop marker bar lie on top; below them the track's regions
    on the main lane and, while the effects dock shows one, an effect's automation lane over it.
    The play cursor runs over everything; the name of the item the track plays with its preview
    quality shows along the bottom edge (the file-name strip). The compact view shows the lanes
    only. The editor also keeps the start cursor from which playback starts.

    The time axis counts in seconds at the shown track's playing tempo (the session tempo times
    the track's tempo multiplier); tracks, regions and markers count in beats. The ruler, the
    marker bar and the lanes share the axis and the editor's one grid model.

    The loop markers of the track and of the bar are kept in step both ways: a marker drag writes
    the track's loop as one "move markers" undo step per reported step (a drag of the whole loop
    reports once, on release), and a change of the track moves the markers. Model notifications
    only schedule a refresh (1 ms or 100 ms), which waits while a mouse button is down.

    It owns the effects dock of the selected track: made when effects are first shown for that
    track and handed to the window's dock area over the message bus; released when another
    track is selected (the new track gets its own dock, shown at once when it has effects or the
    old one was showing). A dock that others still hold when the editor goes no longer calls it.

    The audition player makes it over an EditorContext and tells it the tempo through its tempo
    source; the editor tells the player of each track it shows, so that an active solo goes
    with the shown track and the player takes the track's item.

    Message thread only. The session must outlive the component.
*/
class LoopEditorComponent : public juce::Component,
                            public juce::ApplicationCommandTarget,
                            public EffectsDock::LoopEditor,
                            public RegionSequenceEditor::Owner,
                            private EditorSession::Listener,
                            private EditorTrack::Listener,
                            private AuditionPlayerTempo::Listener,
                            private LoopMarkerBar::Listener,
                            private BeatBarRulerModel::Listener,
                            private LoopEditorGridSettings::Listener,
                            private zel::DataViewController::Listener,
                            private juce::Timer
{
public:
    /** An editor on its own, as tools and tests make it: commands and a dock only once they
        are given (setCommandManager(), setDockServices()), nobody told of the tracks shown, and
        the session's tempo read whenever the view refreshes, since nothing announces it.
    */
    explicit LoopEditorComponent (EditorSession& session);

    /** The editor as the audition player makes it: its commands registered with the context's
        command manager, its dock over the context's services, its tempo told by the tempo
        source, and the context's undo history cleared. The player (may be null) hears of
        every track shown. The player, the tempo source and the context's services must
        outlive the editor.
    */
    LoopEditorComponent (EditorSession& session, const EditorContext& context,
                         EditorAuditionPlayer* player, AuditionPlayerTempo* tempoSource);

    ~LoopEditorComponent() override;

    //==============================================================================
    /** Told when another track becomes current (or none). */
    class EditorListener
    {
    public:
        virtual ~EditorListener() = default;

        /** The selected track changed; null when the session has no track at that index. */
        virtual void selectedTrackChanged (EditorTrack* newTrack) = 0;

        /** The visible time range changed. */
        virtual void editorViewChanged() {}
    };

    /** Null and duplicates are ignored. Listeners are told from the last added to the first,
        under the list's lock; one may remove itself while it is told.
    */
    void addEditorListener (EditorListener* listener);
    void removeEditorListener (EditorListener* listener);

    /** The session index of the current track (0 at start). */
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex; }

    /** The current track; null for an index the session does not have. */
    EditorTrack* getCurrentTrack() const;

    /** Makes another track current; an index the session does not have is refused. */
    void setCurrentTrackIndex (int index);

    /** Shows a track of the session, or none (null, or a track the session does not hold): the
        old track's dock goes, the new one's effects open when it has any, the markers and lanes
        follow it, "Zoom all" is invoked and the editor listeners are told. The shown track again
        does nothing.
    */
    void setTrack (EditorTrack* track);

    /** The shown track; the same as getCurrentTrack(). */
    EditorTrack* getTrack() const { return getCurrentTrack(); }

    /** The start cursor, in seconds; nothing while it is hidden. */
    std::optional<double> getStartCursor() const noexcept { return startCursor; }
    void setStartCursor (std::optional<double> seconds);

    /** The compact view is shown (true) or the multi-track editor: the lanes are shown again,
        the main lane's selection cleared, the compact margins applied and "Zoom all" invoked.
    */
    void setCompact (bool compact);
    bool isCompact() const noexcept override { return compact; }

    /** The view margins: none in compact mode (and "Zoom all" pads nothing), else a fifth of the
        length on either side; then "Zoom all" is invoked asynchronously.
    */
    void setCompactMargins (bool compact);

    //==============================================================================
    /** The lane of the current track's regions. */
    RegionSequenceEditor& getMainLane() noexcept { return *mainLane; }

    /** The lane of the effect whose automation the dock shows (hidden otherwise). */
    RegionSequenceEditor& getEffectLane() noexcept { return *effectLane; }

    /** The lane the region commands work on: the effect lane while it is visible and shows a
        sequence, else the main lane.
    */
    RegionSequenceEditor& getActiveLane() noexcept;

    /** The ruler over the lane. */
    zel::DataViewRuler& getRuler() noexcept { return ruler; }

    /** The loop start, loop end and play offset of the shown track. */
    LoopMarkerBar& getMarkerBar() noexcept { return *markerBar; }

    /** The play position over the whole editor. */
    LoopEditorPlayCursor& getPlayCursor() noexcept { return playCursor; }

    /** The track patterns ("editorpreset" files, factory and user folders). */
    PresetFolder& getPatternFolder() noexcept { return *patterns; }

    /** The shown track's pattern document, or null without a track. */
    PresetBasedDocument* getPatternDocument() const { return getCurrentTrack(); }

    /** Lists the patterns from other folders than the usual ones. */
    void setPatternFolders (const juce::File& userFolder, const juce::File& factoryFolder);

    /** The editor's commands; null until a command manager was given. */
    LoopEditorCommands* getCommands() const noexcept { return commands.get(); }

    /** The cursors of the editor's time axis (0 the play position, 1 the edit cursor). */
    zel::DataViewCursors& getCursors() noexcept { return cursors; }

    /** The manager the editor registers its commands with and where the lane's context menu
        finds them; null (the default) for none. Not owned; it must outlive the editor.
    */
    void setCommandManager (juce::ApplicationCommandManager* manager);

    /** Makes the time axis cover the current track: the union of its region and automation
        sequences and its loop end, at least 4 beats, plus 16 beats; 0 without a track.
    */
    void updateViewLength();

    /** The tempo the view converts at (60 before a tempo is known). */
    double getTempo() const override { return tempo; }

    /** Takes the tempo source's tempo (without one, the session's) times the shown track's
        multiplier, keeping the visible beats in view when it changed. The tempo source calls it
        whenever its tempo changes.
    */
    void tempoChanged() override;

    /** The services the editor was made with (empty for an editor on its own). */
    const EditorContext& getContext() const noexcept { return context; }

    /** Visible span over the view's total length; 1 when the length is 0. */
    double getZoom() const;

    /** Zooms to a share of the total length about the zoom anchor. */
    void setZoom (double fraction);

    /** The name of the grid the ruler shows ("AUTO" in automatic mode). */
    juce::String getShownGridName() const { return rulerModel.getGridName(); }

    /** Snapping to the grid: with the flag set positions snap unless Shift is held; with it
        clear they snap only while Shift is held. The same as setting it on getGridSettings().
    */
    void setSnapEnabled (bool enabled);
    bool isSnapEnabled() const noexcept { return gridSettings.isSnapEnabled(); }
    bool isSnapActive() const;

    /** The editor's snapping, which its time axis follows: regions, markers, the edit cursor
        and drawn ranges snap through it. The grid toolbar shows and sets it.
    */
    LoopEditorGridSettings& getGridSettings() noexcept { return gridSettings; }

    /** Narrows the view by 15 % of its span at each side (ending a ruler drag first), then
        centres it on the zoom anchor.
    */
    void zoomIn();

    /** Widens the view by 30 % of its span at each side. */
    void zoomOut();

    /** Shows the loop and the main sequence (0 to 4 beats without a track), padded by a tenth
        and 20 pixels' worth on each side unless the margins are compact.
    */
    void zoomAll();

    /** The waveform zoom flag, a toggle; the lanes draw the same either way. */
    void toggleWaveformZoom();
    bool isWaveformZoomed() const noexcept { return waveformZoomed; }

    /** Scrolls while a drag reaches an edge: x from 0 to 9 scrolls left by 2 % of the span,
        x from width - 10 to width - 1 extends the end by 2 %; then the drag repeats every
        100 ms. False (nothing moved) elsewhere.
    */
    bool autoScroll (const juce::MouseEvent& event) override;

    /** Where playback starts for a view position, in seconds from the loop start: the position
        is taken relative to the play offset and folded into the loop.
        @param seconds  a view position
    */
    double mapPlayPosition (double seconds) const;

    /** The visible range in beats. */
    juce::Range<double> getVisibleBeats() const
    {
        return {toBeats (viewRange.getVisibleStart()), toBeats (viewRange.getVisibleEnd())};
    }

    /** The view range of the content: from the view's start to the end of the track's content
        or its loop end, whichever is later; (0, 0) without a track.
    */
    juce::Range<double> getViewContentRange() const;
    juce::Range<double> getContentRangeInBeats() const;

    /** The current track. */
    EditorTrack* getShownTrack() const override { return getCurrentTrack(); }

    /** The session's undo manager, which tracks and regions write through. */
    juce::UndoManager* getUndoManager() override { return session.getUndoManager(); }

    /** @internal */
    juce::ApplicationCommandManager* getCommandManager() override { return commandManager; }

    /** A beat snapped through the time axis at the session tempo. */
    double snapBeat (double beats, int direction) override;

    /** Starts playback at a view position (a click on the ruler, a double click on a region):
        the audition player is asked to play from where playback starts for it
        (mapPlayPosition()), and the start cursor is left where the play cursor then starts.
        Without a track only the start cursor moves, to the time as it is.
    */
    void playFrom (double seconds) override;

    /** Tells the command manager that "Reset to auto" may have changed. */
    void updateResetToAuto() override;

    /** A gesture of the time axis, such as a drag on the ruler, is under way. */
    bool isViewGestureActive() const override;

    /** Ends that gesture: the ruler records what its drag did so far as one undo step and
        leaves the rest of the press alone.
    */
    void endViewGesture() override;

    //==============================================================================
    /** The range of the waveform the editor shows, on the axis of the current track's length. */
    zel::DataViewController& getViewRange() noexcept { return viewRange; }

    /** The one grid model of the editor's ruler and lanes; the grid toolbar drives it. Its
        tempo follows the session's.
    */
    BeatBarRulerModel& getRulerModel() noexcept override { return rulerModel; }

    /** Where zooming keeps its centre: the edit cursor when it is visible inside the view,
        else the middle of the loop when the whole loop lies inside the view, else the middle of
        the view.
    */
    double getZoomCentre() const;

    /** The same rule for given positions, so that it can be checked on its own. */
    static double findZoomCentre (juce::Range<double> view, std::optional<double> editCursor,
                                  juce::Range<double> loop);

    /** The sample rate of the play positions. */
    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    /** Moves the play cursor to the play offset plus a number of samples, wrapped into the loop,
        and shows the effect editors of the dock the modulation of the region under it (or
        clears them). Nothing without a track.
    */
    void setPlayPosition (int samples);

    /** Cursor 1, set by the lanes. */
    double getEditCursorPosition();
    bool isEditCursorVisible();
    void hideEditCursor();

    //==============================================================================
    /** Opens the effects dock for the selected track; false when it cannot (no track, or no
        dock has been given to the editor yet).
    */
    bool openEffectsDock();

    /** Takes any effects dock away. */
    void showNoEffectsDock();

    /** What opens and closes the dock: the opener answers whether it could. Both may be empty;
        without an opener the editor shows its own dock (showEffectsDock()).
    */
    void setEffectsDock (std::function<bool (EditorTrack&)> opener, std::function<void()> closer);

    /** The services the editor's own effects dock works with: its message bus and undo manager.
        Without a message bus the editor cannot show a dock.
    */
    void setDockServices (const AppServices& services);

    /**
        Shows the effects dock of the selected track: the first time for a track the dock is made,
        then the bus gets message 6 and message 34 carrying the dock, and the track's first effect
        is selected in it.
        @returns false without a selected track or a message bus
    */
    bool showEffectsDock();

    /** The dock of the selected track, or null before it was first shown or after the selected
        track changed while no dock was showing.
    */
    EffectsDock* getEffectsDock() const noexcept { return effectsDock.get(); }

    /** Selects an effect entry of the selected track in its dock (when there is one). */
    void selectEffectEntry (EditorTrackEffect* entry);

    /** The effect entry whose automation lane is shown, or null (the lane is hidden). */
    EditorTrackEffect* getShownEffectLane() const noexcept { return shownEffectLane; }

    /** The track whose region editor is shown, or null. */
    EditorTrack* getRegionEditorTrack() const noexcept { return regionEditorTrack; }

    /** Bus message 6, posted when the effects dock is shown. */
    using EffectsShownMessage = SimpleMessageManager::MessageNoContent<6>;

    //==============================================================================
    /** Shows the effects of the selected track: the dock opens, then the drag tool is chosen.
        False without a track that names an item.
    */
    bool showEffects();

    /** Posts that the dock closes and hides the effect lane. */
    void hideEffects();

    /** The dock exists and is showing. */
    bool isEffectsVisible() const;

    /** Shows the entry's automation lane, or hides the lane for null; the main lane's regions
        are dimmed while it shows.
    */
    void showEffectLane (EditorTrackEffect* entry) override;

    /** Shows the region editor of a track in the editor's main view, or clears it for null. */
    void showRegionEditor (EditorTrack* track) override;

    //==============================================================================
    /** The editing tools, by the commands that choose them. */
    enum ToolCommands
    {
        dragToolCommand = 90102,
        splitToolCommand = 90101,
        slipToolCommand = 90103,
        muteToolCommand = 90104,
        reverseToolCommand = 90106,
        pitchToolCommand = 90107,
        pencilToolCommand = 90108,
        zoomAllCommand = 90122
    };

    /** The command of the current tool; the drag tool at start. */
    int getCurrentTool() const noexcept { return currentTool; }

    /** The strip that names the current item and its quality. */
    EditorFileNameAndQualityComponent& getFileNameStrip() noexcept { return fileNameStrip; }

    /** Gives the file-name strip the current track's item name (from its item record) and the
        highest source kind of its regions; an empty name and full quality without an item.
    */
    void updateFileNameStrip();

    /** Where the commands the editor does not have go: the commands of the context's next
        command target (the audition player) and of the targets it leads on to, up to the editor
        itself, offered as one target that ends the chain, so that a chain coming back to the
        editor does not go round. Null when the context has no next target.
    */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /** The seven tools (the current one ticked) and "Zoom all". */
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    /** @internal */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    /** A tool command makes its tool current; "Zoom all" shows the whole length. */
    bool perform (const InvocationInfo&) override;

    /** Selects a tool by its command on both lanes and ticks it alone; slip, reverse and pitch
        close the effects first.
    */
    void selectTool (int toolCommand);

    /** Enables "Reset to auto" exactly when the shown track was changed since it was cleared. */
    void updateResetToAutoCommand();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

    /** Whether a refresh is waiting (for tests). */
    bool isRefreshPending() const { return isTimerRunning(); }

    /** Runs a waiting refresh now unless a mouse button is down. */
    void refreshNow() { timerCallback(); }

private:
    class EditorMarkerView;
    class DockLink;
    class NextTargetChain;

    std::shared_ptr<EffectsDock> makeEffectsDock (EditorTrack& track);

    void sessionContentChanged (EditorSession&) override;
    void sessionCleared (EditorSession&) override;

    void loopMarkersChanged (EditorTrack&) override;
    void trackChanged (EditorTrack&) override;
    void effectsChanged (EditorTrack&) override;
    void effectChanged (EditorTrack&, EditorTrackEffect*) override;
    void trackContentReplaced (EditorTrack&) override;

    void markerMoved (LoopMarkerBar&, LoopMarkerBar::Marker&) override;
    void gridChanged() override;
    void gridSettingsChanged (LoopEditorGridSettings&) override;
    void visibleRangeChanged() override;
    void timerCallback() override;

    void showTrack (int index);
    void listenTo (EditorTrack* track);
    void syncMarkersFromTrack();
    void setLanesVisible (bool hasContent);
    bool trackHasContent (bool countLoading) const;
    void scheduleRefresh (bool slow);
    void invokeZoomAllLater();
    void applyColours();
    double toSeconds (double beats) const noexcept { return tempo > 0.0 ? beats * 60.0 / tempo : beats; }
    double toBeats (double seconds) const noexcept { return tempo > 0.0 ? seconds * tempo / 60.0 : seconds; }
    static int laneToolForCommand (int commandID);

    EditorSession& session;
    EditorContext context;
    EditorAuditionPlayer* player = nullptr;
    AuditionPlayerTempo* tempoSource = nullptr;
    BeatBarRulerModel rulerModel;
    LoopEditorGridSettings gridSettings;
    zel::DataViewController viewRange;
    zel::DataViewCursors cursors{viewRange};
    LoopEditorRuler ruler{viewRange, rulerModel};
    std::unique_ptr<EditorMarkerView> markerView;
    std::unique_ptr<LoopMarkerBar> markerBar;
    LoopEditorPlayCursor playCursor{cursors, viewRange};
    std::unique_ptr<RegionSequenceEditor> mainLane, effectLane;
    juce::ApplicationCommandManager* commandManager = nullptr;
    std::unique_ptr<LoopEditorCommands> commands;
    std::unique_ptr<NextTargetChain> nextTargetChain;
    std::unique_ptr<PresetFolder> patterns;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> coloursChangedHandler;
    EditorTrack* listenedTrack = nullptr;
    double tempo = 60.0, sampleRate = 0.0;
    bool syncingMarkers = false, compactMargins = false, waveformZoomed = false;
    std::function<bool (EditorTrack&)> dockOpener;
    std::function<void()> dockCloser;
    std::optional<AppServices> dockServices;
    std::shared_ptr<EffectsDock> effectsDock;
    juce::Array<DockLink*> dockLinks; // not owned: each goes with its dock
    EditorTrackEffect* shownEffectLane = nullptr;
    EditorTrack* regionEditorTrack = nullptr;
    juce::Array<EditorListener*, juce::CriticalSection> editorListeners; // told from the last to the first
    int currentTool = dragToolCommand;
    int currentTrackIndex = 0; // -1: no track shown
    std::optional<double> startCursor;
    bool compact = true;
    EditorFileNameAndQualityComponent fileNameStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorComponent)
};
