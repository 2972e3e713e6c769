#pragma once

#include "editor_region_component.h"
#include "editor_ruler_model.h"
#include "region_component_map.h"

#include <editor/region_sequence.h>
#include <zel/gui/zel_ruler.h>
#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class EditorTrack;
class EditorTrackSession;

//==============================================================================
/**
    The contract of a lane's editing tool: the lane hands it the mouse gestures of its area
    (never a right-button press or release) and shows its cursor while it is current.
*/
class ToolOperations : public juce::MouseListener
{
public:
    /** The cursor the lane shows while the tool is current. */
    virtual juce::MouseCursor getMouseCursor() = 0;
};

//==============================================================================
/**
    One lane of the loop editor: shows the regions of one RegionSequence on the editor's time
    axis, keeps a selection of regions and a time range, draws the view cursors, the time range
    and the beat grid over the regions, and hands every mouse gesture to the current tool.

    The model counts in beats and the axis in seconds; the lane converts at its owner's tempo
    and stores every time it keeps quantised to 1/96000 beat.

    The lane keeps the component it shows each region with, from the first layout until the
    region or the lane goes (RegionComponentMap). Regions outside the view only have their
    components hidden; components are placed, never rebuilt, when the view moves. The lane and
    its components are buffered to images.

    Message thread only. The owner, view and cursors must outlive the lane.
*/
class RegionSequenceEditor : public juce::Component,
                             public zel::DataViewController::Listener,
                             public RegionSequence::Listener,
                             public zel::DataViewCursors::Listener,
                             public juce::ChangeListener,
                             public zel::DataViewRuler::Listener,
                             public BeatBarRulerModel::Listener
{
public:
    /** The tools, by the identifiers the editor's tool commands use. */
    enum ToolId
    {
        dragToolId = 1,
        slipToolId = 2,
        splitToolId = 3,
        muteToolId = 4,
        volumeToolId = 5,
        reverseToolId = 6,
        pitchToolId = 7,
        drawToolId = 8
    };

    /** The lane's context-menu commands. */
    enum CommandIds
    {
        cutCommand = 5307,
        copyCommand = 5308,
        pasteCommand = 5309,
        resetAutomationCommand = 5313,
        resetSequenceCommand = 5314,
        duplicateRegionCommand = 90109,
        eraseCommand = 90116,
        splitCommand = 90117,
        revealCommand = 90130
    };

    /** The pixel height of the context menu's items. */
    static constexpr int menuItemHeight = 19;

    /** Cursor 1 of the view's cursors: where the next edit goes. */
    static constexpr int editCursorId = 1;

    //==============================================================================
    /** What a lane needs of the editor that hosts it. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The editor tempo in beats per minute; times pass unconverted while it is 0 or less. */
        virtual double getTempo() const = 0;

        /** The track whose regions the editor shows, or null. */
        virtual EditorTrack* getShownTrack() const = 0;

        /** Whether the editor shows its compact face. */
        virtual bool isCompact() const = 0;

        /** The editor's grid. */
        virtual BeatBarRulerModel& getRulerModel() = 0;

        /** The undo manager the session and tracks write through; lanes begin transactions on it. */
        virtual juce::UndoManager* getUndoManager() = 0;

        /** Where the context menu's commands come from; null for none. */
        virtual juce::ApplicationCommandManager* getCommandManager() = 0;

        /** A beat snapped to the grid (direction as for DataViewController::snap()). */
        virtual double snapBeat (double beats, int direction) = 0;

        /** Starts playback at a time in seconds (a click on the ruler). */
        virtual void playFrom (double seconds) = 0;

        /** A gesture changed the sequence: "Reset to auto" may now apply. */
        virtual void updateResetToAuto() = 0;

        /** Whether a gesture of the view, such as a drag on the ruler, is under way. */
        virtual bool isViewGestureActive() const { return false; }

        /** Ends that gesture, telling the view's listeners. */
        virtual void endViewGesture() {}

        /** Recomputes the length of the view from the shown content (after a duplicate). */
        virtual void updateViewLength() {}

        /** Scrolls the view while a tool's drag reaches the editor's left or right edge, and
            keeps the drag repeating while the pointer stays there. True when it scrolled.
        */
        virtual bool autoScroll (const juce::MouseEvent& event)
        {
            juce::ignoreUnused (event);
            return false;
        }
    };

    /** Told when the lane's current tool changes. */
    class ToolListener
    {
    public:
        virtual ~ToolListener() = default;
        virtual void toolChanged (int newToolId) = 0;
    };

    //==============================================================================
    RegionSequenceEditor (Owner& owner, zel::DataViewController& view, zel::DataViewCursors& cursors);
    ~RegionSequenceEditor() override;

    //==============================================================================
    /** Shows another sequence (or none): the selection is cleared and every region gets its
        component. Not owned; it must outlive the lane or tell it that it goes.
    */
    void setRegionSequence (RegionSequence* sequence);
    RegionSequence* getRegionSequence() const noexcept { return sequence; }

    //==============================================================================
    /** Asks for a tool. While a button is down the change waits for the release. A temporary
        choice remembers the tool to come back to with restoreTool().
    */
    void setTool (int toolId, bool temporary);
    void restoreTool();

    /** The current tool, by identifier (anything not listed counts as the drag tool). */
    int getCurrentToolId() const noexcept { return currentTool; }
    ToolOperations& getCurrentTool();

    /** Puts a tool in the slot of an identifier; null is ignored. The lane starts with tools
        that do nothing but show their cursor.
    */
    void setToolOperation (int toolId, std::unique_ptr<ToolOperations> tool);

    void addToolListener (ToolListener* listener);
    void removeToolListener (ToolListener* listener);

    //==============================================================================
    /** Dims every region's component (the lane is not the one being edited). */
    void setRegionsDimmed (bool shouldBeDimmed);
    bool areRegionsDimmed() const noexcept { return regionsDimmed; }

    juce::SelectedItemSet<EditorRegion*>& getSelection() noexcept { return selection; }
    void deselectAll();

    /** The region under a point of the lane, or null. */
    EditorRegion* getRegionAt (juce::Point<int> position) const;

    /** The component the lane shows the region with, or null while it made none. */
    RegionComponent* getComponentFor (const EditorRegion& region) const;

    /** The region's component on this lane, made on the first call (RegionComponent::create())
        and kept until the region or the lane goes; not yet placed or shown. Null for a region
        of a kind that has none.
    */
    RegionComponent* makeComponentFor (EditorRegion& region);

    //==============================================================================
    /** Pixel x as beats, snapped through the view when asked. */
    double xToBeats (int x, bool snap) const;

    /** Seconds of a pixel and pixel of a time in seconds, for the lane's width. */
    double xToSeconds (double x) const;
    double secondsToX (double seconds) const;

    double beatsToSeconds (double beats) const;
    double secondsToBeats (double seconds) const;

    /** The owner's beat snapping, direction 0. */
    double snapBeat (double beats);

    /** A range at least 1/64 beat long whose start snaps earlier and end later: while snapping
        is on, each end lands on the ruler's grid line on its side, however far that line is.
    */
    juce::Range<double> snapRange (double start, double end);

    /** The stored form of a time in beats: rounded to 1/96000. */
    static double quantise (double beats);

    //==============================================================================
    /** Shows the edit cursor at a time (seconds), snapped. */
    void showEditCursorAt (double seconds);
    void hideEditCursor();

    bool isCompact() const;

    /** The session of the shown track, or null. */
    EditorTrackSession* getSession() const;

    //==============================================================================
    bool hasTimeRange() const noexcept { return timeRangeActive; }
    void clearTimeRange() noexcept { timeRangeActive = false; }
    void setTimeRange (double start, double end);
    void setTimeRange (juce::Range<double> range) { setTimeRange (range.getStart(), range.getEnd()); }
    void setTimeRangeStart (double start);
    void setTimeRangeEnd (double end);

    /** The time range in beats, in ascending order. */
    juce::Range<double> getTimeRange() const;

    /** The whole content of the shown track, from the view's start to its last beat. */
    void selectAllTime();

    //==============================================================================
    /** Places or hides every region's component for the current view. */
    void updateLayout();
    void layoutRegion (EditorRegion* region);

    /** Places a region for a visible range in seconds, half transparent as a ghost. */
    void layoutRegionInRange (juce::Range<double> seconds, EditorRegion* region, bool ghost);

    //==============================================================================
    /** The context menu for a right click at a point: selects the region there when nothing is
        selected, then offers the lane's commands for what is selected.
    */
    juce::PopupMenu makeContextMenu (juce::Point<int> position);

    /** Whether a menu has an item that can be chosen. */
    static bool hasEnabledItem (const juce::PopupMenu& menu);

    /** The editor that hosts the lane. */
    Owner& getOwner() noexcept { return owner; }

    /** The owned copies that paste inserts. */
    const juce::OwnedArray<EditorRegion>& getClipboard() const noexcept { return clipboard; }

    //==============================================================================
    /*  The lane's editing commands. Each does nothing without a sequence, begins its own step
        on the undo manager and leaves no two regions of the lane overlapping.
    */

    /** Moves the selection, or the part of the lane inside the time range, to the clipboard. */
    void cutSelection();

    /** Copies the selection, or the part inside the time range, to the clipboard; the lane and
        its history stay exactly as they were.
    */
    void copySelection();

    /** Removes the selection, or the part inside the time range, as one unnamed step. */
    void eraseSelection();

    /** Inserts the clipboard at the edit cursor; the pasted regions win over those there. */
    void paste();

    /** Splits at both ends of the time range, or else at the edit cursor. */
    void split();

    /** Duplicates the time range when there is one, else the selection. */
    void duplicate();
    void duplicateSelection();
    void duplicateTimeRange();

    /** Empties the lane and puts back its factory's default region, as one step. */
    void resetRegionSequence();

    /** Resets the modulation of every selected effect region. */
    void resetAutomation();

    //==============================================================================
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override {}
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** @internal */
    void paint (juce::Graphics&) override {}
    /** @internal */
    void paintOverChildren (juce::Graphics&) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress&) override;
    /** @internal */
    void resized() override;

    /** @internal */
    void visibleRangeChanged() override;
    /** @internal */
    void sequenceChanged (RegionSequence&) override;
    /** @internal */
    void regionAboutToBeRemoved (RegionSequence&, EditorRegion&) override;
    /** @internal */
    void sequenceBeingDeleted (RegionSequence&) override;
    /** @internal */
    void cursorMoved (zel::DataViewCursors::Cursor&) override {}
    /** @internal */
    void cursorsChanged() override;
    /** @internal */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** @internal */
    void rulerClicked (double x, int width) override;
    /** @internal */
    void gridChanged() override;

private:
    enum class ClipboardMode
    {
        cut,
        copy,
        erase
    };

    void clipboardOperation (ClipboardMode mode);
    void copyTimeRange (double start, double end);
    void addDuplicates (std::vector<std::unique_ptr<EditorRegion>> copies, double shift);
    void showDuplicated (double startBeats, double endBeats, juce::Range<double> visibleBefore);
    void applyPendingTool();
    void updateTemporarySplitSwitch (const juce::ModifierKeys& mods);
    void showContextMenu (juce::Point<int> position);
    void detachSequence();

    // Declared first, so that it is destroyed last: whatever the lane deletes as it goes (the
    // clipboard's regions, a tool's snapshots) still finds it there to take its components out.
    RegionComponentMap components;
    zel::DataViewController& view;
    Owner& owner;
    juce::UndoManager* undoManager;
    RegionSequence* sequence = nullptr;
    int changeCountAtMouseDown = 0;
    bool timeRangeActive = false;
    double timeRangeStart = 0.0, timeRangeEnd = 0.0;
    juce::SelectedItemSet<EditorRegion*> selection;
    zel::DataViewCursors& cursors;
    juce::OwnedArray<EditorRegion> clipboard;
    double clipboardStart = 0.0;
    std::array<std::unique_ptr<ToolOperations>, 8> tools;
    int currentTool = dragToolId;
    int pendingTool = 0;
    int toolBeforeSwitch = 0;
    bool mouseIsDown = false;
    bool regionsDimmed = false;
    juce::ListenerList<ToolListener, juce::Array<ToolListener*, juce::CriticalSection>> toolListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionSequenceEditor)
};
