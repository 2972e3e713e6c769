/*
 * Keeps a visible window on a data range, together with a selection and a set of cursors that
 * report to the same controller. A method that moves the window first saves the old edges, then
 * writes the wanted ones and hands over to constrainAndNotify(), which fits them to the length and
 * scroll limits and calls listeners only if the result differs from the saved edges. Selection
 * edges are filtered and snapped through the controller before listeners hear of them. A cursor
 * move goes to the controller first, which may make the window jump after a followed cursor, and
 * then to the cursor listeners. View gestures bracket a series of window changes, and a change
 * from outside a gesture step ends the running gesture first.
 */
#include "zel_time_axis.h"

#include <zel/zel_listener_calls.h>

#include <algorithm>
#include <cmath>

namespace zel
{

//==============================================================================
DataViewSelection::DataViewSelection (DataViewController& owner) : controller (&owner) {}

juce::Range<double> DataViewSelection::getRange() const
{
    // The edges are stored in the order the user set them, so anchor 8 and end 3 are swapped here
    // and read as 3 to 8. Filtering could bring them out of order, hence the jmax.
    const auto first = filter (anchor < end ? anchor : end);
    const auto second = filter (anchor < end ? end : anchor);
    return {first, juce::jmax (first, second)};
}

void DataViewSelection::moveEdge (double position, double& edge, double& otherEdge)
{
    const auto filtered = filter (position);

    // An inactive selection must go on even when the position equals its stored edge, because the
    // move still has to activate it. The comparison uses the position before snapping, so a move
    // that snaps back to the same edge is still announced.
    if (active && filtered == edge)
        return;

    edge = controller->snap (filtered, 0);

    // The first move of an inactive selection puts both edges at one point, so that it starts
    // empty instead of stretching from an edge left over from earlier.
    if (!active)
        otherEdge = edge;

    active = true;
    controller->sendSelectionChanged();
}

void DataViewSelection::setAnchor (double position)
{
    moveEdge (position, anchor, end);
}

void DataViewSelection::setEnd (double position)
{
    moveEdge (position, end, anchor);
}

void DataViewSelection::setRange (juce::Range<double>& range, bool shouldBeActive)
{
    const auto start = filter (range.getStart());
    // The filtered range is written back into the caller's variable, which thus learns what was
    // really set. No snapping happens here, unlike in moveEdge().
    range = {start, juce::jmax (filter (range.getEnd()), start)};

    if (range == getRange() && shouldBeActive == active)
        return;

    anchor = range.getStart();
    end = range.getEnd();
    active = shouldBeActive;
    controller->sendSelectionChanged();
}

void DataViewSelection::clear()
{
    if (!active)
        return;

    // Only the flag drops; the edges stay stored and getRange() still returns them.
    active = false;
    controller->sendSelectionChanged();
}

//==============================================================================
DataViewSelectionAction::DataViewSelectionAction (DataViewSelection& s)
    : selection (&s), oldRange (s.getRange()), oldActive (s.isActive()), newRange (oldRange),
      newActive (oldActive)
{
}

bool DataViewSelectionAction::perform()
{
    // setRange() overwrites its argument with the filtered range, so it gets a copy and the stored
    // range stays the same for a later redo.
    auto range = newRange;
    selection->setRange (range, newActive);
    return true;
}

bool DataViewSelectionAction::undo()
{
    auto range = oldRange;
    selection->setRange (range, oldActive);
    return true;
}

//==============================================================================
DataViewController::DataViewController() : selection (std::make_unique<DataViewSelection> (*this)) {}

DataViewController::~DataViewController() = default;

void DataViewController::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void DataViewController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DataViewController::sendRegionChanged (double start, double end)
{
    // The region is only passed on; the controller stores nothing of it.
    zel::callListeners (listeners, [start, end] (Listener& l) { l.regionChanged (start, end); });
}

void DataViewController::sendVisibleRangeChanged()
{
    zel::callListeners (listeners, [] (Listener& l) { l.visibleRangeChanged(); });
}

void DataViewController::sendSelectionChanged()
{
    zel::callListeners (listeners, [] (Listener& l) { l.selectionChanged(); });
}

//==============================================================================
void DataViewController::addSnapLocationProvider (DataViewSnapLocationProvider* provider)
{
    snapProviders.removeIf ([] (const auto& ref) { return ref.get() == nullptr; });

    for (const auto& ref : snapProviders)
        if (provider != nullptr && ref.get() == provider)
            return;

    snapProviders.add (provider);
}

double DataViewController::getSnapDistance()
{
    // The radius is a share of the visible length, so it covers the same distance on screen at
    // every zoom.
    return (visibleEnd - visibleStart) * snapDistanceFraction;
}

bool DataViewController::isSnapActive() const
{
    const auto toggled = juce::ModifierKeys::getCurrentModifiersRealtime().testFlags (snapToggleModifiers);
    // Holding a toggle modifier inverts the default: it turns snapping off where it is on by
    // default, and on where it is off.
    return snapEnabledByDefault != toggled;
}

double DataViewController::snap (double position, int direction)
{
    if (!isSnapActive())
        return position;

    const auto radius = getSnapDistance();
    auto bestDistance = std::numeric_limits<double>::max();
    auto best = position;

    for (const auto& ref : snapProviders)
    {
        auto* provider = ref.get();

        if (provider == nullptr || !provider->snapEnabled)
            continue;

        if (const auto location = provider->getSnapLocation (position, direction))
        {
            const auto distance = std::abs (*location - position);

            // A radius of zero or less means no limit, not no snapping. With radius 2 and position
            // 50, locations 51.5 and 49 both qualify and 49 wins; 53 is skipped.
            if (radius > 0.0 && distance > radius)
                continue;

            // Strictly smaller, so that on a tie the provider registered first keeps its location.
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = *location;
            }
        }
    }

    return best;
}

//==============================================================================
DataViewController::Limits DataViewController::getScrollLimits() const
{
    const auto length = rangeEnd - rangeStart;
    // A data range of 0 to 100 with overscroll 0.1 before and 0.2 after gives limits of -10 and
    // 120.
    const auto lo = rangeStart - length * overscrollBefore;
    return {lo, juce::jmax (rangeEnd + length * overscrollAfter, lo)};
}

void DataViewController::constrainVisibleRange()
{
    const auto limits = getScrollLimits();

    // An empty data range has no meaningful lengths to enforce; only the scroll limits apply.
    if (rangeEnd > rangeStart)
    {
        // Length corrections keep the start and move the end. The scroll limits come last and win,
        // so a window can end up shorter than the minimum when the limits leave no more room.
        const auto length = visibleEnd - visibleStart;

        if (length < minimumVisibleLength)
            visibleEnd = visibleStart + minimumVisibleLength;

        if (length > maximumVisibleLength)
            visibleEnd = visibleStart + maximumVisibleLength;

        if (visibleEnd - visibleStart > limits.hi - limits.lo)
        {
            visibleStart = limits.lo;
            visibleEnd = limits.hi;
        }
    }

    // From here the window is shifted with its length kept: 90 to 120 under an upper limit of 100
    // becomes 70 to 100. The lower limit is tested second and so has the last word; with an empty
    // data range at 0 and no overscroll, 5 to 15 ends as 0 to 10.
    const auto length = visibleEnd - visibleStart;

    if (visibleEnd > limits.hi)
    {
        visibleEnd = limits.hi;
        visibleStart = limits.hi - length;
    }

    if (visibleStart < limits.lo)
    {
        visibleStart = limits.lo;
        visibleEnd = limits.lo + length;
    }
}

void DataViewController::constrainAndNotify (double startOnEntry, double endOnEntry, bool endsGesture)
{
    constrainVisibleRange();

    if (visibleStart == startOnEntry && visibleEnd == endOnEntry)
        return;

    // The gesture ends before listeners hear of the new window. The data range setters pass false,
    // so they leave a running gesture open.
    if (endsGesture)
        endGestureBeforeChange (startOnEntry, endOnEntry);

    sendVisibleRangeChanged();
}

void DataViewController::endGestureBeforeChange (double startOnEntry, double endOnEntry)
{
    if (!isOutsideGestureStep())
        return;

    // The gesture's listeners see where it left the view, not where the code took it, so that
    // what they record of the gesture leaves this change out.
    const auto newStart = visibleStart, newEnd = visibleEnd;
    visibleStart = startOnEntry;
    visibleEnd = endOnEntry;
    endViewGesture();
    // The new edges are put back whatever listeners did to the window during the call.
    visibleStart = newStart;
    visibleEnd = newEnd;
}

void DataViewController::beginViewGesture()
{
    // Ending a gesture that is still running keeps starts and ends paired for listeners.
    endViewGesture();
    gestureStartRange = getVisibleRange();
    zel::callListeners (listeners, [] (Listener& l) { l.viewGestureStarted(); });
}

void DataViewController::endViewGesture()
{
    if (!gestureStartRange.has_value())
        return;

    // The start range is copied and the gesture closed before the calls, so a listener that moves
    // the view or ends the gesture again does not trigger a second end.
    const auto rangeAtStart = *gestureStartRange;
    gestureStartRange.reset();
    zel::callListeners (listeners, [rangeAtStart] (Listener& l) { l.viewGestureEnded (rangeAtStart); });
}

void DataViewController::stopFollowing()
{
    if (followedCursorId == noCursor)
        return;

    followedCursorId = noCursor;
    zel::callListeners (listeners, [] (Listener& l) { l.followingStopped(); });
}

//==============================================================================
void DataViewController::setVisibleRange (double start, double end)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    visibleStart = start;
    visibleEnd = end;
    constrainAndNotify (oldStart, oldEnd);
}

void DataViewController::setVisibleStart (double start)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    const auto lo = getScrollLimits().lo;
    const auto latest = visibleEnd - minimumVisibleLength;

    // The end stays put: in a window of 0 to 10 with minimum length 2, a start of 9 becomes 8.
    // When no start satisfies both bounds, jlimit would get reversed limits, so the start is left
    // alone.
    if (latest >= lo)
        visibleStart = juce::jlimit (lo, latest, start);

    constrainAndNotify (oldStart, oldEnd);
}

void DataViewController::setVisibleEnd (double end)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    const auto hi = getScrollLimits().hi;
    const auto earliest = visibleStart + minimumVisibleLength;

    if (earliest <= hi)
        visibleEnd = juce::jlimit (earliest, hi, end);

    constrainAndNotify (oldStart, oldEnd);
}

double DataViewController::getZoom() const
{
    const auto length = rangeEnd - rangeStart;
    // Zoom is the share of the data range in view, so smaller means closer in. An empty range
    // counts as 1 to avoid dividing by zero.
    return length == 0.0 ? 1.0 : (visibleEnd - visibleStart) / length;
}

void DataViewController::setZoom (double zoom)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;

    if (zoom != getZoom())
    {
        // The largest zoom shows the data plus both overscroll areas, 1.3 for overscrolls of 0.1
        // and 0.2. The start stays fixed and only the end moves.
        zoom = juce::jlimit (0.00001, 1.0 + overscrollBefore + overscrollAfter, zoom);
        auto length = zoom * (rangeEnd - rangeStart);

        if (length > maximumVisibleLength)
            length = maximumVisibleLength;
        else if (length < minimumVisibleLength)
            length = minimumVisibleLength;

        visibleEnd = visibleStart + length;
    }

    constrainAndNotify (oldStart, oldEnd);
}

void DataViewController::centreOn (double position)
{
    // Following stops first, or the next move of the followed cursor could pull the window away
    // again.
    stopFollowing();

    const auto halfLength = (visibleEnd - visibleStart) / 2.0;
    setVisibleRange (position - halfLength, position + halfLength);
}

void DataViewController::placePositionAtPixel (int width, double pixel, double position)
{
    stopFollowing();

    if (width < 1)
        return;

    const auto length = visibleEnd - visibleStart;
    // With 0 to 100 shown over 200 pixels, putting position 60 at pixel 50 gives a start of 60 -
    // 0.5 * 50 = 35 and a window of 35 to 135, before the limits apply.
    const auto start = position - (length / width) * pixel;
    setVisibleRange (start, start + length);
}

void DataViewController::zoomIn()
{
    stopFollowing();

    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    const auto step = 0.15 * (visibleEnd - visibleStart);

    // Each side loses 15 percent, so 0 to 100 becomes 15 to 85. The step itself is compared with
    // the minimum length: at a minimum of 10, a length of 60 gives a step of 9 and the window
    // stays.
    if (step > minimumVisibleLength)
    {
        visibleStart += step;
        visibleEnd -= step;
    }

    constrainVisibleRange();
    constrainAndNotify (oldStart, oldEnd);
}

void DataViewController::zoomOut()
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    const auto step = 0.3 * (visibleEnd - visibleStart);

    // Each side gains 30 percent, so 0 to 100 becomes -30 to 130. If that exceeds the maximum
    // length, the excess is cut from the end.
    if (step < maximumVisibleLength)
    {
        visibleStart -= step;
        visibleEnd += step;
    }

    constrainAndNotify (oldStart, oldEnd);
}

void DataViewController::scrollStep (bool towardsStart, bool extendOnly)
{
    // The length is saved before the leading edge moves, and the trailing edge is then set from
    // it: 100 to 200 goes to 98 to 200 and then 98 to 198. A leading edge stopped by the scroll
    // limit therefore stops the trailing one too. Listeners can be called once for each edge.
    const auto length = visibleEnd - visibleStart;
    const auto step = 0.02 * length;

    if (towardsStart)
    {
        setVisibleStart (visibleStart - step);

        if (!extendOnly)
            setVisibleEnd (visibleStart + length);
    }
    else
    {
        setVisibleEnd (visibleEnd + step);

        if (!extendOnly)
            setVisibleStart (visibleEnd - length);
    }
}

void DataViewController::setRangeStart (double start)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    rangeStart = start;
    constrainAndNotify (oldStart, oldEnd, false);
}

void DataViewController::setRangeEnd (double end)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;
    rangeEnd = end;
    constrainAndNotify (oldStart, oldEnd, false);
}

void DataViewController::cursorMoved (int cursorId, double position)
{
    const auto oldStart = visibleStart, oldEnd = visibleEnd;

    if (cursorId == followedCursorId &&
        (position < visibleStart || position >= juce::jmax (visibleEnd, visibleStart)))
    {
        // The window has not moved yet, so the gesture can end here without putting old edges back
        // for its listeners.
        if (isOutsideGestureStep())
            endViewGesture();

        const auto length = visibleEnd - visibleStart;
        // The cursor lands at the share 1 - followJumpFraction of the window: with a fraction of
        // 0.9, a cursor reaching 100 in a window of 0 to 100 moves it to 90 to 190. The jump does
        // not go before the start of the data.
        visibleStart = juce::jmax (position - (1.0 - followJumpFraction) * length, rangeStart);
        visibleEnd = visibleStart + length;
        sendVisibleRangeChanged();
    }

    constrainAndNotify (oldStart, oldEnd);
}

//==============================================================================
DataViewCursors::Cursor::Cursor (int cursorId, DataViewCursors& cursorSet) : id (cursorId), owner (&cursorSet)
{
}

void DataViewCursors::Cursor::setPosition (double newPosition, juce::NotificationType notification)
{
    if (newPosition == position)
        return;

    position = newPosition;

    if (notification == juce::dontSendNotification)
        return;

    // The controller goes first, so that cursor listeners find the window already moved when they
    // work out where to draw. Without notification, following is skipped as well.
    owner->controller->cursorMoved (id, newPosition);
    zel::callListeners (owner->listeners, [this] (Listener& l) { l.cursorMoved (*this); });
}

void DataViewCursors::Cursor::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;

    colour = newColour;
    owner->sendCursorsChanged();
}

void DataViewCursors::Cursor::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == visible)
        return;

    visible = shouldBeVisible;
    owner->sendCursorsChanged();
}

bool DataViewCursors::Cursor::isInView() const
{
    const auto& c = *owner->controller;
    // A cursor exactly at the visible end is out of view, matching the test that makes a followed
    // cursor jump.
    return visible && c.getVisibleStart() <= position && position < c.getVisibleEnd();
}

int DataViewCursors::Cursor::getX (int width) const
{
    const auto& c = *owner->controller;
    const auto length = c.getVisibleLength();

    // The negated comparison also rejects a NaN length.
    if (width < 1 || !(length > 0.0))
        return 0;

    const auto x = (position - c.getVisibleStart()) / (length / width);
    constexpr auto limit = static_cast<double> (std::numeric_limits<int>::max());
    // Clamping comes before rounding because a deeply zoomed view can put the cursor beyond what
    // int holds. The result is not limited to the width: it is negative for a cursor left of the
    // view.
    return juce::roundToInt (juce::jlimit (-limit, limit, x));
}

//==============================================================================
DataViewCursors::DataViewCursors (DataViewController& c) : controller (&c) {}

DataViewCursors::~DataViewCursors() = default;

DataViewCursors::Cursor& DataViewCursors::getCursor (int id)
{
    for (auto& cursor : cursors)
        if (cursor.getId() == id)
            return cursor;

    // A cursor is made on the first request for its id, so ids stay unique. Listeners hear of it
    // before the caller has the reference and can set it up.
    auto& cursor = cursors.emplace_back (id, *this);
    sendCursorsChanged();
    return cursor;
}

void DataViewCursors::sendCursorsChanged()
{
    zel::callListeners (listeners, [] (Listener& l) { l.cursorsChanged(); });
}

bool DataViewCursors::hasCursorZero() const
{
    // Asks without side effects, whereas getCursor (0) would create the cursor.
    return std::any_of (cursors.begin(), cursors.end(), [] (const Cursor& c) { return c.getId() == 0; });
}

void DataViewCursors::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void DataViewCursors::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

} // namespace zel
