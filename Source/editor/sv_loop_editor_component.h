#pragma once

#include "editor_file_name_strip.h"
#include "editor_region_sequence_editor.h"
#include "editor_ruler_model.h"
#include <editor/editor_session.h>
#include <editor/effects_dock.h>

#include <zel/gui/zel_ruler.h>
#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

//==============================================================================
/**
    The loop editor's body in its simplest form: it follows the session's current track, shows
    that track's regions on its lane below a bar and beat ruler, shows the name of the item the
    track plays with its preview quality (the file-name strip along the bottom edge) and keeps
    the start cursor from which playback starts.

    The time axis counts in seconds at the session tempo; the ruler and the lane share it and
    the editor's one grid model.

    It owns the effects dock of the selected track: made when effects are first shown for that
    track and handed to the window's dock area over the message bus; released when another
    track is selected (the new track gets its own dock, shown at once if the old one was).

    Message thread only. The session must outlive the component.
*/
class LoopEditorComponent : public juce::Component,
                            public juce::ApplicationCommandTarget,
                            public EffectsDock::LoopEditor,
                            public RegionSequenceEditor::Owner,
                            private EditorSession::Listener
{
public:
    explicit LoopEditorComponent (EditorSession& session);
    ~LoopEditorComponent() override;

    //==============================================================================
    /** Told when another track becomes current (or none). */
    class EditorListener
    {
    public:
        virtual ~EditorListener() = default;

        /** The selected track changed; null when the session has no track at that index. */
        virtual void selectedTrackChanged (EditorTrack* newTrack) = 0;
    };

    /** Null and duplicates are ignored. */
    void addEditorListener (EditorListener* listener);
    void removeEditorListener (EditorListener* listener);

    /** The session index of the current track (0 at start). */
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex; }

    /** The current track; null for an index the session does not have. */
    EditorTrack* getCurrentTrack() const;

    /** Makes another track current; an index the session does not have is refused. */
    void setCurrentTrackIndex (int index);

    /** The start cursor, in seconds; nothing while it is hidden. */
    std::optional<double> getStartCursor() const noexcept { return startCursor; }
    void setStartCursor (std::optional<double> seconds);

    /** The compact view is shown (true) or the multi-track editor. */
    void setCompact (bool compact);
    bool isCompact() const noexcept override { return compact; }

    //==============================================================================
    /** The lane of the current track's regions. */
    RegionSequenceEditor& getMainLane() noexcept { return *mainLane; }

    /** The ruler over the lane. */
    zel::DataViewRuler& getRuler() noexcept { return ruler; }

    /** The cursors of the editor's time axis (0 the play position, 1 the edit cursor). */
    zel::DataViewCursors& getCursors() noexcept { return cursors; }

    /** Where the lane's context menu finds its commands; null (the default) for none. Not owned. */
    void setCommandManager (juce::ApplicationCommandManager* manager) noexcept { commandManager = manager; }

    /** Makes the time axis cover the current track's content at the session tempo, and shows
        all of it the first time there is something to show.
    */
    void updateViewLength();

    /** The session tempo, which the lanes convert at. */
    double getTempo() const override;

    /** The current track. */
    EditorTrack* getShownTrack() const override { return getCurrentTrack(); }

    /** The session's undo manager, which tracks and regions write through. */
    juce::UndoManager* getUndoManager() override { return session.getUndoManager(); }

    /** @internal */
    juce::ApplicationCommandManager* getCommandManager() override { return commandManager; }

    /** A beat snapped through the time axis at the session tempo. */
    double snapBeat (double beats, int direction) override;

    /** Moves the start cursor to the time (playback starts there). */
    void playFrom (double seconds) override;

    /** Tells the command manager that "Reset to auto" may have changed. */
    void updateResetToAuto() override;

    /** A drag on the ruler is under way. */
    bool isViewGestureActive() const override;

    //==============================================================================
    /** The range of the waveform the editor shows, on the axis of the current track's length. */
    zel::DataViewController& getViewRange() noexcept { return viewRange; }

    /** The one grid model of the editor's ruler and lanes; the grid toolbar drives it. Its
        tempo follows the session's.
    */
    BeatBarRulerModel& getRulerModel() noexcept override { return rulerModel; }

    /** Where zooming keeps its centre: the play position when it lies in the view, else the
        middle of the loop when the loop overlaps the view, else the middle of the view.
    */
    double getZoomCentre() const;

    /** The same rule for given positions, so that it can be checked on its own. */
    static double findZoomCentre (juce::Range<double> view, std::optional<double> playPosition,
                                  juce::Range<double> loop);

    /** Where the play cursor is now; nothing while the editor does not show one. */
    void setPlayPosition (std::optional<double> position) { playPosition = position; }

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
    /** Shows the entry's automation lane, or hides the lane for null. */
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

    /** @internal */
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    /** The seven tools (the current one ticked) and "Zoom all". */
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    /** @internal */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    /** A tool command makes its tool current; "Zoom all" shows the whole length. */
    bool perform (const InvocationInfo&) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void sessionContentChanged (EditorSession&) override;
    void sessionCleared (EditorSession&) override;

    void showCurrentTrackOnLane();
    static int laneToolForCommand (int commandID);

    EditorSession& session;
    BeatBarRulerModel rulerModel;
    zel::DataViewController viewRange;
    zel::DataViewCursors cursors{viewRange};
    zel::DataViewRuler ruler{viewRange, rulerModel};
    std::unique_ptr<RegionSequenceEditor> mainLane;
    juce::ApplicationCommandManager* commandManager = nullptr;
    bool viewShownOnce = false;
    std::optional<double> playPosition;
    std::function<bool (EditorTrack&)> dockOpener;
    std::function<void()> dockCloser;
    std::optional<AppServices> dockServices;
    std::shared_ptr<EffectsDock> effectsDock;
    EditorTrackEffect* shownEffectLane = nullptr;
    EditorTrack* regionEditorTrack = nullptr;
    juce::Array<EditorListener*> editorListeners;
    int currentTool = dragToolCommand;
    int currentTrackIndex = 0;
    std::optional<double> startCursor;
    bool compact = true;
    EditorFileNameAndQualityComponent fileNameStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorComponent)
};
