/*
 * Draws a strip of ticks and labels for a controller's visible range, and turns drags on it into
 * zooming and scrolling. Ticks are fetched from the model when the size or the range changes and
 * kept in snapLocations, which painting and in-view snap queries both read. A press stores its
 * starting range, zoom and grabbed position, and each drag event works from those stored values.
 * The undo step is recorded when the controller reports the end of the gesture, so ends caused by
 * mouse-up and by other code take the same path. The flag ownsGesture ties this together: while it
 * is false, drags move nothing and an ending gesture records nothing.
 */
#include "zel_ruler.h"

#include <zel/zel_listener_calls.h>

#include <cmath>
#include <utility>
#include <vector>

namespace zel
{

namespace
{
/** Pixels of vertical drag that leave the zoom alone, so that a sideways drag does not zoom. */
constexpr int rulerZoomDeadZone = 40;

/** Presses shorter than this count as clicks. */
constexpr int rulerClickMilliseconds = 300;

/** Vertical drags never widen the view past this zoom. */
constexpr double rulerMaximumDragZoom = 1.1;

const juce::Colour rulerTickColour{0xff808080};
} // namespace

//==============================================================================
DataViewRuler::UndoableMouseDragAction::UndoableMouseDragAction (DataViewController& c, double start,
                                                                 double end)
    : controller (&c), oldStart (start), oldEnd (end)
{
}

// A step whose view is gone does nothing; failing it would make the manager drop the whole history.
bool DataViewRuler::UndoableMouseDragAction::perform()
{
    if (auto* c = controller.get())
        c->setVisibleRange (newStart, newEnd);

    return true;
}

bool DataViewRuler::UndoableMouseDragAction::undo()
{
    if (auto* c = controller.get())
        c->setVisibleRange (oldStart, oldEnd);

    return true;
}

//==============================================================================
DataViewRuler::DataViewRuler (DataViewController& c, DataViewRulerModel& m) : controller (&c), model (&m)
{
    controller->addListener (this);
    // A new component has zero width, so this returns early; the first ticks arrive through
    // resized().
    refresh();
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

DataViewRuler::~DataViewRuler()
{
    // Leaving the listeners comes first, so that ending the gesture below cannot call
    // viewGestureEnded() on a ruler that is being destroyed.
    controller->removeListener (this);
    pendingDragAction.reset();

    if (std::exchange (ownsGesture, false))
        controller->endViewGesture();
}

void DataViewRuler::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void DataViewRuler::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void DataViewRuler::refresh()
{
    if (getWidth() < 1)
        return;

    snapLocations =
        model->getSnapLocations (getWidth(), controller->getVisibleStart(), controller->getVisibleLength());
    repaint();
}

void DataViewRuler::setLabelsOnly (bool shouldDrawLabelsOnly)
{
    labelsOnly = shouldDrawLabelsOnly;
    repaint();
}

void DataViewRuler::resized()
{
    refresh();
}

void DataViewRuler::visibleRangeChanged()
{
    refresh();
}

void DataViewRuler::viewGestureEnded (juce::Range<double>)
{
    // Clearing the flag before recording means one press records at most one step, and later drag
    // events of that press return early.
    if (std::exchange (ownsGesture, false))
        recordDragAction();
}

void DataViewRuler::recordDragAction()
{
    // Taking the action out leaves the member null on every path; the early returns below delete
    // the action with the local pointer.
    auto action = std::move (pendingDragAction);
    auto* undoManager = controller->getUndoManager();

    // An undo or redo that scrolls the view ends the gesture too; it cannot take a new step.
    if (action == nullptr || undoManager == nullptr || undoManager->isPerformingUndoRedo())
        return;

    const auto start = controller->getVisibleStart();
    // The end is kept at or after the start, as in mouseDown(), so that the two ranges can be
    // compared exactly by isUnchanged().
    action->setNewRange (start, juce::jmax (start, controller->getVisibleEnd()));

    if (action->isUnchanged())
        return;

    // A transaction of its own makes each drag a separate undo step. The undo manager takes
    // ownership of the released action.
    undoManager->beginNewTransaction ("Mouse move or zoom");
    undoManager->perform (action.release()); // shows the range that is already shown
}

//==============================================================================
void DataViewRuler::mouseDown (const juce::MouseEvent& e)
{
    // Replaces a gesture whose mouse-up never came, without a step for it.
    pendingDragAction.reset();
    // The flag is down while beginViewGesture() runs, so an earlier gesture that ends during that
    // call is not recorded as this ruler's step. It goes up only once the new gesture is under
    // way.
    ownsGesture = false;
    controller->beginViewGesture();
    ownsGesture = true;

    const auto start = controller->getVisibleStart();
    const auto end = juce::jmax (start, controller->getVisibleEnd());

    if (controller->getUndoManager() != nullptr)
        pendingDragAction = std::make_unique<UndoableMouseDragAction> (*controller, start, end);

    const auto width = juce::jmax (1, getWidth());
    // The axis position under the pointer, which mouseDrag() keeps there. With a start of 10, a
    // length of 20, a width of 400 and x at 100, this is 10 + 20 / 400 * 100 = 15.
    dragAnchorPosition = controller->getVisibleStart() +
                         controller->getVisibleLength() / width * juce::roundToInt (e.mouseDownPosition.x);
    dragStartZoom = controller->getZoom();
}

void DataViewRuler::mouseDrag (const juce::MouseEvent& e)
{
    if (!ownsGesture)
        return;

    const DataViewController::ScopedGestureStep step (*controller);
    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);

    // Screen y grows downwards, so the sign is turned to make an upward drag positive. Counting
    // starts at the edge of the dead zone, so the zoom does not jump there: 40 pixels up give 0
    // steps, 41 give 1 and 90 down give -50.
    const auto up = -dy;
    const auto steps =
        std::abs (up) < rulerZoomDeadZone ? 0 : (up > 0 ? 1 : -1) * (std::abs (up) - rulerZoomDeadZone);
    // The factor applies to the zoom at mouse-down rather than the current one, so events do not
    // compound and dragging back restores the first zoom. One step up multiplies it by 1.04.
    const auto zoom = (double)std::pow (1.04f, (float)steps) * dragStartZoom;

    // The zoom is set before the placement, because it changes which position lies under a given
    // pixel.
    controller->setZoom (juce::jlimit (0.0, rulerMaximumDragZoom, zoom));
    controller->placePositionAtPixel (getWidth(), juce::roundToInt (e.mouseDownPosition.x) + dx,
                                      dragAnchorPosition);
}

void DataViewRuler::mouseUp (const juce::MouseEvent& e)
{
    // Ending the gesture records its step, in viewGestureEnded().
    if (ownsGesture)
        controller->endViewGesture();

    pendingDragAction.reset();

    if (e.getLengthOfMousePress() < rulerClickMilliseconds)
    {
        const auto x = (double)e.x;
        const auto width = getWidth();

        // Clicks are reported after the gesture has ended, and also when it was ended from
        // elsewhere during the press.
        zel::callListeners (listeners, [x, width] (Listener& l) { l.rulerClicked (x, width); });
    }
}

//==============================================================================
juce::Colour DataViewRuler::getRulerColour (int colourId) const
{
    // A look and feel of the kit defines these; any other one would assert on the lookup.
    if (isColourSpecified (colourId) || getLookAndFeel().isColourSpecified (colourId))
        return findColour (colourId);

    return colourId == backgroundColourId ? juce::Colour (0xff2a2a2a) : juce::Colours::white;
}

void DataViewRuler::paint (juce::Graphics& g)
{
    drawBackground (g);
    g.setColour (getRulerColour (foregroundColourId));

    const auto& locations = snapLocations.locations;
    const auto width = (double)getWidth();
    const auto start = controller->getVisibleStart();
    const auto length = controller->getVisibleLength();

    // Written as a negation so that a NaN length is refused too; toX() divides by it.
    if (!(length > 0.0))
        return;

    const auto toX = [&] (double position) { return (position - start) * width / length; };

    // Walking backwards finds each tick's next major one in a single pass.
    std::vector<double> widthsToNextMajor ((size_t)locations.size());
    // The right edge stands in for the major tick after the last one. With a width of 300 and
    // ticks at 0 (major), 50 (minor) and 100 (major), the widths come out as 100, 50 and 200.
    auto nextMajorX = width;

    for (int i = locations.size(); --i >= 0;)
    {
        const auto x = toX (locations.getReference (i).position);
        widthsToNextMajor[(size_t)i] = nextMajorX - x;

        if (locations.getReference (i).major)
            nextMajorX = x;
    }

    for (int i = 0; i < locations.size(); ++i)
    {
        const auto x = toX (locations.getReference (i).position);
        const auto widthToNextMajor = widthsToNextMajor[(size_t)i];
        const auto widthToNext =
            i + 1 < locations.size() ? toX (locations.getReference (i + 1).position) - x : widthToNextMajor;

        drawTick (g, (float)x, locations.getReference (i), (float)widthToNextMajor, (float)widthToNext);
    }
}

void DataViewRuler::drawBackground (juce::Graphics& g)
{
    if (!labelsOnly)
        g.fillAll (getRulerColour (backgroundColourId));
}

void DataViewRuler::drawTick (juce::Graphics& g, float x, const DataViewSnapLocation& location,
                              float widthToNextMajor, float widthToNext)
{
    // Passed for the sake of overrides; this drawing does not need it.
    juce::ignoreUnused (widthToNext);
    const auto h = (float)getHeight();

    if (!labelsOnly)
    {
        g.setColour (rulerTickColour);
        g.drawVerticalLine (juce::roundToInt (x), location.major ? 0.0f : 0.66f * h, h);
    }

    // The label fills the upper two thirds, above the minor ticks. With labels only, it moves down
    // to the lower two thirds.
    if (location.major)
        drawLabel (g, location.label, {x, labelsOnly ? 0.33f * h : 0.0f, widthToNextMajor, 0.66f * h});
}

void DataViewRuler::drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    if (labelsOnly)
    {
        const auto plateWidth = juce::Font().getStringWidthFloat (text);
        // The cast selects the overload that takes alpha from 0 to 255; 178 is about 70 percent.
        g.setColour (getRulerColour (backgroundColourId).withAlpha ((juce::uint8)178));
        g.fillRect (area.withWidth (plateWidth));
    }

    // The clamps keep the inset from giving a negative size when ticks are close together or the
    // ruler is very low.
    const auto textArea = juce::Rectangle<float> (area.getX() + 3.0f, area.getY() + 2.0f,
                                                  juce::jmax (0.0f, area.getWidth() - 6.0f),
                                                  juce::jmax (0.0f, area.getHeight() - 4.0f));
    g.setColour (getRulerColour (foregroundColourId));
    g.drawText (text, textArea, juce::Justification::left, false);
}

//==============================================================================
std::optional<double> DataViewRuler::getSnapLocation (double position, int direction)
{
    const auto start = controller->getVisibleStart();
    const auto length = controller->getVisibleLength();
    // The end is exclusive. Only inside this range do the cached ticks apply.
    const auto inView = start <= position && position < juce::jmax (controller->getVisibleEnd(), start);

    // This local owns the model's answer while candidates refers to it. For position 100 and
    // length 20, the model is asked for 90 to 110.
    const auto elsewhere = inView ? DataViewSnapLocations()
                                  : model->getSnapLocations (getWidth(), position - length / 2.0, length);
    const auto& candidates = inView ? snapLocations.locations : elsewhere.locations;

    std::optional<double> best;
    auto bestDistance = 0.0;

    for (const auto& location : candidates)
    {
        // A tick exactly at the position passes for either direction, and direction 0 accepts both
        // sides.
        if ((direction < 0 && location.position > position) ||
            (direction > 0 && location.position < position))
            continue;

        const auto distance = std::abs (location.position - position);

        // The strict comparison keeps the earlier tick on a tie: with ticks at 1 and 2, position
        // 1.5 and direction 0 give 1. Without a candidate, the result stays empty.
        if (!best || distance < bestDistance)
        {
            best = location.position;
            bestDistance = distance;
        }
    }

    return best;
}

} // namespace zel
