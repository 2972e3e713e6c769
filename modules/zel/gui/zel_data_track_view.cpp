/*
 * Turns pointer gestures into selection changes and keeps the selection handles and cursor lines
 * aligned with the visible range. A gesture's state lives in dragging and pendingSelectionAction:
 * the first drag event captures the old selection, later ones move its end, and mouseUp completes
 * the undo step or treats the gesture as a click. Layout and range changes recompute the pixel
 * places of handles and cursors, which painting then reuses. Channels lie at the back, handles
 * above them, and cursor lines are painted last.
 */
#include "zel_data_track_view.h"

#include <cmath>

namespace zel
{

namespace
{
// Within this many pixels of either edge, dragging scrolls the view that way.
constexpr int autoScrollMargin = 10;
constexpr int autoScrollIntervalMs = 100;
// The share of the visible length scrolled per drag event: a view 50 units long moves by 1.
constexpr double autoScrollFraction = 0.02;
constexpr int handleWidth = 5;
} // namespace

//==============================================================================
/**
    Keeps, for each cursor, where it is drawn, and repaints the columns it leaves and enters.

    It holds pointers to the cursors: the cursor set keeps their addresses for its whole life,
    and the entries are rebuilt whenever a cursor is made, so no entry outlives its cursor's slot.
*/
class DataTrackView::CursorOverlay : private DataViewCursors::Listener
{
public:
    /** An x of -1 means that the cursor is not drawn. */
    struct Entry
    {
        int x = -1;
        int lastDrawnX = -1;
        const DataViewCursors::Cursor* cursor = nullptr;
    };

    // Builds the entries without placing them. Each x stays -1 until the first update, which a
    // layout, a visible range change or a cursor callback brings.
    CursorOverlay (DataTrackView& trackToDrawOn, DataViewCursors& cursorSet)
        : track (trackToDrawOn), cursors (cursorSet)
    {
        rebuild();
        cursors.addListener (this);
    }

    ~CursorOverlay() override { cursors.removeListener (this); }

    /** Recomputes each cursor's column and repaints the columns that changed. */
    void update()
    {
        const auto width = track.getWidth();

        for (auto& entry : entries)
        {
            const auto x = entry.cursor->isInView() && width > 0 ? entry.cursor->getX (width) : -1;

            if (x == entry.x)
                continue;

            // The old column must be repainted to erase the line and the new one to draw it.
            // Either may be -1, which repaintColumn ignores.
            repaintColumn (entry.x);
            repaintColumn (x);
            entry.x = x;
        }
    }

    // Draws at the columns stored by the last update and does not recompute them, so whatever
    // moves a cursor on screen must call update first.
    void paint (juce::Graphics& g)
    {
        for (auto& entry : entries)
        {
            if (entry.x < 0)
                continue;

            g.setColour (entry.cursor->getColour());
            g.fillRect (entry.x, 0, 1, track.getHeight());
            entry.lastDrawnX = entry.x;
        }
    }

private:
    void cursorMoved (DataViewCursors::Cursor&) override { update(); }

    void cursorsChanged() override
    {
        rebuild();
        update();
    }

    // Matches entries by cursor address and carries the old column over, so that the update that
    // follows still knows which column to erase. New cursors start at -1.
    void rebuild()
    {
        std::vector<Entry> rebuilt;

        for (const auto& cursor : cursors.getCursors())
        {
            Entry entry;
            entry.cursor = &cursor;

            for (const auto& old : entries)
                if (old.cursor == &cursor)
                    entry = old;

            rebuilt.push_back (entry);
        }

        entries = std::move (rebuilt);
    }

    void repaintColumn (int x)
    {
        if (x >= 0)
            track.repaint (x, 0, 1, track.getHeight());
    }

    DataTrackView& track;
    DataViewCursors& cursors;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CursorOverlay)
};

//==============================================================================
DataTrackView::SelectionHandle::SelectionHandle (DataTrackView& owner, DataViewSelection& selectionToMark,
                                                 bool marksTheAnchor)
    : track (owner), selection (selectionToMark), isAnchor (marksTheAnchor)
{
    setInterceptsMouseClicks (false, false);
}

void DataTrackView::SelectionHandle::updatePosition()
{
    const auto& controller = selection.getController();
    const auto start = controller.getVisibleStart();
    const auto length = controller.getVisibleEnd() - start;
    const auto width = track.getWidth();
    const auto height = track.getHeight();

    if (!selection.isActive() || height < 1 || !(length > 0.0))
    {
        setVisible (false);
        return;
    }

    // The range holds both edges through the position filter, in ascending order.
    const auto range = selection.getRange();
    const bool anchorFirst = selection.getAnchor() < selection.getEnd();
    // After a leftward drag from 80 to 30 the range is 30 to 80 and anchorFirst is false, so the
    // anchor's handle takes the range's end, 80, and the other handle takes 30.
    const auto position = isAnchor == anchorFirst ? range.getStart() : range.getEnd();
    const auto exactX = (position - start) * width / length;

    // Far-off edges are tested before rounding, which only holds values an int can.
    if (!std::isfinite (exactX) || exactX < -1.0 || exactX >= width)
    {
        setVisible (false);
        return;
    }

    const auto x = juce::roundToInt (exactX);

    // Rounding can still leave the track: in a width of 100, 99.7 becomes 100 and -0.8 becomes -1,
    // and both hide the handle, while -0.4 becomes 0 and shows it.
    if (x < 0 || x >= width)
    {
        setVisible (false);
        return;
    }

    setBounds (x - handleWidth / 2, 0, handleWidth, height);
    setVisible (true);
}

void DataTrackView::SelectionHandle::paint (juce::Graphics& g)
{
    // A bright centre line with small tabs at both ends, readable over any plot.
    const auto centre = (float)(getWidth() / 2);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.fillRect (centre, 0.0f, 1.0f, (float)getHeight());
    g.fillRect (0.0f, 0.0f, (float)getWidth(), 3.0f);
    g.fillRect (0.0f, (float)getHeight() - 3.0f, (float)getWidth(), 3.0f);
}

//==============================================================================
DataTrackView::DataTrackView (DataViewController& controllerToFollow, DataViewCursors* cursorSet)
    : controller (controllerToFollow), selection (controllerToFollow.getSelection()), cursors (cursorSet)
{
    if (cursors != nullptr)
        cursorOverlay = std::make_unique<CursorOverlay> (*this, *cursors);

    for (const bool isAnchor : {true, false})
    {
        selectionHandles.push_back (std::make_unique<SelectionHandle> (*this, selection, isAnchor));
        // Added without being made visible; updatePosition shows a handle once its edge has a
        // place in the track.
        addChildComponent (*selectionHandles.back());
    }

    // Registered last, since the callbacks use the handles and the overlay made above.
    controller.addListener (this);
}

DataTrackView::~DataTrackView()
{
    controller.removeListener (this);
}

DataChannelView& DataTrackView::addChannel (DataChannelSource* source)
{
    auto* channel = channels.add (std::make_unique<DataChannelView> (controller, source));

    // Channels go below the handles so that the selection's edges stay on top.
    addAndMakeVisible (*channel, 0);
    // Called directly because the track's own size has not changed, so JUCE would not call it.
    resized();
    return *channel;
}

double DataTrackView::xToPosition (double x) const
{
    const auto start = controller.getVisibleStart();
    const auto width = getWidth();

    if (width <= 0)
        return start;

    // An x outside the track extrapolates: with 10 to 20 visible over 100 pixels, x -10 gives 9.
    // Drags that leave the track rely on this.
    return start + x * (controller.getVisibleEnd() - start) / width;
}

//==============================================================================
void DataTrackView::resized()
{
    const auto numChannels = channels.size();
    const auto width = getWidth();
    auto remaining = getHeight();
    auto y = 0;

    for (int i = 0; i < numChannels; ++i)
    {
        // The last channel takes what integer division leaves over: a height of 100 for three
        // channels gives 33, 33 and 34. Without channels the loop never runs, so nothing is
        // divided by zero.
        const auto height =
            i < numChannels - 1 ? juce::jmin (remaining, getHeight() / numChannels) : remaining;
        channels[i]->setBounds (0, y, width, height);
        y += height;
        remaining -= height;
    }

    updateSelectionHandles();

    if (cursorOverlay != nullptr)
        cursorOverlay->update();
}

void DataTrackView::paintOverChildren (juce::Graphics& g)
{
    if (cursorOverlay != nullptr)
        cursorOverlay->paint (g);
}

void DataTrackView::updateSelectionHandles()
{
    for (auto& handle : selectionHandles)
        handle->updatePosition();
}

//==============================================================================
void DataTrackView::mouseDrag (const juce::MouseEvent& event)
{
    // Small jitters during a press are ignored here, so dragging stays false and mouseUp handles
    // the gesture as a click.
    if (!event.mouseWasDraggedSinceMouseDown())
        return;

    if (!dragging)
    {
        // Must come before setAnchor and setEnd, so that the action's old state is the selection
        // as it was before the drag.
        if (controller.getUndoManager() != nullptr)
            pendingSelectionAction = std::make_unique<DataViewSelectionAction> (selection);

        // Starts from where the button went down, not from where the pointer is by the time the
        // movement counts as a drag.
        const auto downPosition = xToPosition (juce::roundToInt (event.getMouseDownX()));
        selection.setAnchor (downPosition);
        selection.setEnd (downPosition);
        stopFollowing();
        dragging = true;
        return;
    }

    selection.setEnd (xToPosition (event.x));

    const auto length = controller.getVisibleEnd() - controller.getVisibleStart();

    if (event.x >= getWidth() - autoScrollMargin)
    {
        // Auto-repeat makes JUCE keep sending drag events while the pointer rests near the edge,
        // so scrolling goes on. Each repeat also runs setEnd above, which extends the selection
        // into the newly visible part.
        beginDragAutoRepeat (autoScrollIntervalMs);
        controller.setVisibleEnd (controller.getVisibleEnd() + autoScrollFraction * length);
    }
    else if (event.x <= autoScrollMargin)
    {
        beginDragAutoRepeat (autoScrollIntervalMs);
        controller.setVisibleStart (controller.getVisibleStart() - autoScrollFraction * length);
    }
}

void DataTrackView::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
        finishSelectionDrag (event);
    else
        clickedWithoutDrag (event);
}

void DataTrackView::finishSelectionDrag (const juce::MouseEvent& event)
{
    selection.setEnd (xToPosition (event.x));
    dragging = false;

    // Null when there was no undo manager as the drag began; the selection then stays changed
    // without an undo step.
    if (pendingSelectionAction == nullptr)
        return;

    auto action = std::move (pendingSelectionAction);
    action->setNewState (selection.getRange(), selection.isActive());

    // A drag that ends with the same range and active state adds no undo step.
    if (action->getOldActive() == action->getNewActive() && action->getOldRange() == action->getNewRange())
        return;

    if (auto* undoManager = controller.getUndoManager())
    {
        undoManager->beginNewTransaction ("Change selection");
        // The undo manager takes ownership, hence release. The selection already holds the new
        // state when perform runs the action.
        undoManager->perform (action.release());
    }
}

void DataTrackView::clickedWithoutDrag (const juce::MouseEvent& event)
{
    // Reads the keys as they are now, not as stored in the event. A click with one of them held
    // leaves both selection and cursor alone.
    const auto keys = juce::ModifierKeys::getCurrentModifiersRealtime();

    if (keys.isShiftDown() || keys.isCtrlDown() || keys.isAltDown())
        return;

    if (auto* undoManager = controller.getUndoManager())
    {
        // Made before clear so that it captures the selection that undoing has to bring back.
        auto action = std::make_unique<DataViewSelectionAction> (selection);
        selection.clear();
        action->setNewState (selection.getRange(), selection.isActive());

        // Recorded even when nothing was selected, so that every deselecting click is one step.
        undoManager->beginNewTransaction ("Deselect all");
        undoManager->perform (action.release());
    }
    else
    {
        selection.clear();
    }

    moveCursorToClick (event);
}

void DataTrackView::moveCursorToClick (const juce::MouseEvent& event)
{
    if (cursors != nullptr)
        cursors->getCursor (0).setPosition (xToPosition (event.x));
}

void DataTrackView::stopFollowing()
{
    controller.stopFollowing();
}

//==============================================================================
void DataTrackView::visibleRangeChanged()
{
    updateSelectionHandles();

    if (cursorOverlay != nullptr)
        cursorOverlay->update();

    repaint();
}

void DataTrackView::selectionChanged()
{
    updateSelectionHandles();
    repaint();
}

void DataTrackView::regionChanged (double start, double end)
{
    const auto visibleStart = controller.getVisibleStart();
    const auto length = controller.getVisibleEnd() - visibleStart;

    if (!(length > 0.0) || getWidth() <= 0)
        return;

    const auto toX = [&] (double position) { return (position - visibleStart) * getWidth() / length; };
    // Sorting the edges lets start and end come in either order, and clamping keeps far-off values
    // within what an int holds. With 0 to 10 visible over 100 pixels, a region from 9 to 2
    // repaints pixels 18 to 92. One wholly to the right clamps to 102 and 106, outside the track.
    const auto x1 = juce::jlimit (-4.0, getWidth() + 4.0, juce::jmin (toX (start), toX (end))) - 2.0;
    const auto x2 = juce::jlimit (-4.0, getWidth() + 4.0, juce::jmax (toX (start), toX (end))) + 2.0;

    // NaN passes through jlimit unchanged, so it is caught here before the conversion to int.
    if (!std::isfinite (x1) || !std::isfinite (x2))
        return;

    const auto left = (int)std::floor (x1);
    repaint (left, 0, (int)std::ceil (x2) - left, getHeight());
}

} // namespace zel
