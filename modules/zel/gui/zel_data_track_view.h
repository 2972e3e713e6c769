#pragma once

#include <zel/gui/zel_data_channel.h>
#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zel
{

//==============================================================================
/**
    A track of one or more channels stacked top to bottom along a controller's axis.

    Dragging selects a span (scrolling the view when the pointer nears either edge), recorded as
    one undoable "Change selection" step when the controller has an undo manager; a click without
    Shift, Ctrl or Alt clears the selection ("Deselect all") and moves cursor 0 there. Handles
    mark the selection's two edges and a line marks each cursor in view.

    Registers with the controller (and the cursor set, when given) for its whole life. Message
    thread only.
*/
class DataTrackView : public juce::Component, public DataViewController::Listener
{
public:
    /** Follows controller; cursors (may be null) are drawn over the channels and cursor 0 follows
        clicks. Both must outlive the track.
    */
    explicit DataTrackView (DataViewController& controller, DataViewCursors* cursors = nullptr);

    /** Stops listening and drops a gesture still in progress. */
    ~DataTrackView() override;

    //==============================================================================
    /** Adds a channel below the others showing source (not owned, may be null; it must outlive
        the channel) and lays the channels out again. Returns the new channel, owned by the track.
    */
    DataChannelView& addChannel (DataChannelSource* source);

    /** The number of channels. */
    int getNumChannels() const noexcept { return channels.size(); }

    /** A channel by index from the top, or null outside the range. */
    DataChannelView* getChannel (int index) const noexcept { return channels[index]; }

    /** The axis position shown at pixel x of this track. */
    double xToPosition (double x) const;

    /** Moves cursor 0 (made when missing) to the click's position, without snapping; does
        nothing without a cursor set. Override to give clicks another meaning.
    */
    virtual void moveCursorToClick (const juce::MouseEvent& event);

    //==============================================================================
    /** One edge of the selection, drawn as a thin bar over the channels. Clicks pass through to
        the track, so that a drag starting on an edge still selects.
    */
    class SelectionHandle : public juce::Component
    {
    public:
        /** Marks the selection's anchor when isAnchor, its end otherwise. */
        SelectionHandle (DataTrackView& track, DataViewSelection& selection, bool isAnchor);

        /** Shows the handle over its edge's pixel, or hides it when the selection is inactive or
            the edge lies outside the track.
        */
        void updatePosition();

        /** Whether this handle marks the anchor (or else the end). */
        bool marksAnchor() const noexcept { return isAnchor; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        DataTrackView& track;
        DataViewSelection& selection;
        bool isAnchor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionHandle)
    };

    /** The handles of the selection's anchor and end, in that order. */
    const std::vector<std::unique_ptr<SelectionHandle>>& getSelectionHandles() const noexcept
    {
        return selectionHandles;
    }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& event) override;
    /** @internal */
    void visibleRangeChanged() override;
    /** @internal */
    void regionChanged (double start, double end) override;
    /** @internal */
    void selectionChanged() override;

private:
    class CursorOverlay;

    void updateSelectionHandles();
    void stopFollowing();
    void clickedWithoutDrag (const juce::MouseEvent& event);
    void finishSelectionDrag (const juce::MouseEvent& event);

    DataViewController& controller;
    DataViewSelection& selection;
    std::unique_ptr<CursorOverlay> cursorOverlay;
    DataViewCursors* cursors;
    std::vector<std::unique_ptr<SelectionHandle>> selectionHandles;
    bool dragging = false;
    juce::OwnedArray<DataChannelView> channels;
    std::unique_ptr<DataViewSelectionAction> pendingSelectionAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataTrackView)
};

} // namespace zel
