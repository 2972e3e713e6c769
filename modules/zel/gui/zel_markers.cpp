/*
 * Keeps a row of child components in step with the markers a model reports for the controller's
 * visible range. A resize, a range change or a change of markers leads to update(), which drops
 * stale components, makes missing ones and lays the row out again. Positions become pixels through
 * the visible start and length, and presses and drags go the opposite way, through the
 * controller's snapping, before they reach the model or the marker. Components hold their marker
 * weakly, while the bar and the markers hold plain pointers to the model, which therefore has to
 * outlive them.
 */
#include "zel_markers.h"

#include <zel/zel_listener_calls.h>

#include <algorithm>
#include <cmath>

namespace zel
{

namespace
{
/** More markers than this in view are not shown: their labels would be unreadable anyway. */
constexpr size_t markerBarMaximumMarkers = 200;

/** A marker does not move until the pointer has left this many pixels around the press. */
constexpr int markerDragThreshold = 4;

/** Two markers at least this far apart keep the minimum width of the left one's label. */
constexpr int markerMinimumLabelGap = 11;

} // namespace

//==============================================================================
void DataViewMarkerModel::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void DataViewMarkerModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DataViewMarkerModel::sendMarkersChanged()
{
    zel::callListeners (listeners, [] (Listener& l) { l.markersChanged(); });
}

void DataViewMarkerModel::sendMarkerRemoved (DataViewMarker& marker)
{
    zel::callListeners (listeners, [&marker] (Listener& l) { l.markerRemoved (marker); });
}

//==============================================================================
DataViewMarker::DataViewMarker (DataViewMarkerModel* m, bool isDraggableMarker, bool isDoubleClickableMarker)
    : draggable (isDraggableMarker), doubleClickable (isDoubleClickableMarker), model (m)
{
}

// The subclass part is already gone here, so a listener may compare the marker's address but must
// not ask for its label or position.
DataViewMarker::~DataViewMarker()
{
    if (model != nullptr)
        model->sendMarkerRemoved (*this);

    // Cleared only after the notification: markerRemoved() finds the component by comparing
    // getMarker() with this marker, and that would already be null if the references were cleared
    // first.
    masterReference.clear();
}

std::unique_ptr<DataViewMarkerComponent> DataViewMarker::createComponent (DataViewMarkerBar& bar)
{
    return std::make_unique<DataViewMarkerComponent> (*this, bar);
}

void DataViewMarker::doubleClicked()
{
    if (model != nullptr)
        model->markerDoubleClicked (*this);
}

void DataViewMarker::sendChanged()
{
    // The updater belongs to the marker, so a call still queued when the marker goes is dropped.
    updater.callOnMessageThread (
        [this]
        {
            if (model != nullptr)
                model->markerChanged (*this);
        });
}

//==============================================================================
DataViewMarkerComponent::DataViewMarkerComponent (DataViewMarker& m, DataViewMarkerBar& b)
    : marker (&m), bar (&b)
{
    // Decided once, at construction. Double clicks pass to the bar as well, so a marker needs to
    // be draggable for mouseDoubleClick() to be reached.
    if (!m.isDraggable())
        setInterceptsMouseClicks (false, false);
}

// Uses the same font height as paint(), so that the measured label fits. The 2 extra pixels are
// the space paint() leaves for the line, and 10 is the width layOut() may cut down to.
std::pair<int, int> DataViewMarkerComponent::getPreferredSize (int height)
{
    const auto label = marker != nullptr ? marker->getLabel() : juce::String();
    const juce::Font font ((float)juce::jmax (1, height - 1));
    return {(int)std::ceil (font.getStringWidthFloat (label)) + 2, 10};
}

int DataViewMarkerComponent::getAnchorOffset (int barWidth, double visibleLength, double visibleStart)
{
    juce::ignoreUnused (barWidth, visibleLength, visibleStart);
    return 0;
}

void DataViewMarkerComponent::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

// Remembers where the component stood at the press, because it moves under the pointer during the
// drag.
void DataViewMarkerComponent::mouseDown (const juce::MouseEvent&)
{
    dragStartX = getX();
    dragging = false;
}

void DataViewMarkerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (marker == nullptr || !marker->isDraggable() || dragStartX == std::numeric_limits<int>::min())
        return;

    // The whole travel since the press, not the step since the last event, so rounding and
    // snapping do not add up over a long drag.
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);

    // A travel of 4 pixels is still ignored and 5 starts the drag. After that, small distances
    // count too, so the marker can be brought back to where it began.
    if (!dragging && std::abs (dx) <= markerDragThreshold)
        return;

    dragging = true;

    auto& controller = bar->getController();
    const auto barWidth = juce::jmax (1, bar->getWidth());
    // With a visible range of 0 to 20 on a bar 400 pixels wide, a start at x 100 and a travel of
    // 10 give 20 / 400 * 110 = 5.5 before snapping.
    const auto position =
        controller.getVisibleStart() + controller.getVisibleLength() / barWidth * (dragStartX + dx);
    // The component is not moved here; it follows when the bar next runs update(), for example on
    // markersChanged().
    marker->setPosition (controller.snap (position, 0));
}

void DataViewMarkerComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && marker != nullptr && marker->isDoubleClickable())
        marker->doubleClicked();
}

void DataViewMarkerComponent::paint (juce::Graphics& g)
{
    if (marker == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    g.fillAll (colour.withAlpha ((juce::uint8)26));
    g.setColour (colour);

    if (h > 0)
        g.fillRect (0, 0, 1, h);

    g.setFont ((float)juce::jmax (1, h - 1));

    // A component cut to 1 pixel shows just its line; one cut to 10 has 8 pixels left for a
    // shortened label.
    if (w > 2)
        g.drawText (marker->getLabel(), 2, 0, w - 2, h, juce::Justification::right, true);
}

//==============================================================================
DataViewMarkerBar::DataViewMarkerBar (DataViewController& c, DataViewMarkerModel& m, int gestures)
    : controller (&c), model (&m), interactionFlags (gestures)
{
    // Registering does not fill the bar: components first appear with a resize or a notification.
    controller->addListener (this);
    model->addListener (this);
}

DataViewMarkerBar::~DataViewMarkerBar()
{
    controller->removeListener (this);
    model->removeListener (this);
}

void DataViewMarkerBar::update()
{
    auto markers = model->getMarkersInRange (*controller);
    tooManyMarkers = markers.size() > markerBarMaximumMarkers;

    // With 201 markers or more the set is emptied, so the loop below removes every component.
    if (tooManyMarkers)
        markers.clear();

    // Runs backwards because remove() deletes the component and shifts the later ones down.
    for (int i = components.size(); --i >= 0;)
    {
        auto* marker = components.getUnchecked (i)->getMarker();

        if (marker == nullptr || markers.count (marker) == 0)
            components.remove (i);
    }

    for (auto* marker : markers)
    {
        const auto shown = std::any_of (components.begin(), components.end(),
                                        [marker] (auto* c) { return c->getMarker() == marker; });

        if (shown || marker == nullptr)
            continue;

        // A marker that returns null is left out now and asked again at the next update.
        if (auto component = marker->createComponent (*this))
        {
            addAndMakeVisible (*component);
            placeComponent (*component);
            components.add (component.release());
        }
    }

    // The bar paints the "too many markers" text itself, so it has to be redrawn when that state
    // changes.
    repaint();
    layOut();
}

void DataViewMarkerBar::placeComponent (DataViewMarkerComponent& component)
{
    auto* marker = component.getMarker();
    const auto length = controller->getVisibleLength();

    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones; the component then keeps its bounds.
    if (marker == nullptr || !(length > 0.0))
        return;

    const auto start = controller->getVisibleStart();
    // With start 10, length 20 and width 400, position 15 lands at x 100. The limits keep a
    // far-off marker within the range of int before rounding.
    const auto x = juce::roundToInt (
        juce::jlimit (-1.0e9, 1.0e9, (marker->getPosition() - start) * getWidth() / length));
    const auto offset = component.getAnchorOffset (getWidth(), length, start);
    component.setBounds (x - offset, 0, component.getPreferredSize (getHeight()).first, getHeight());
}

void DataViewMarkerBar::sortComponents()
{
    std::stable_sort (components.begin(), components.end(),
                      [] (auto* a, auto* b) { return a->getX() < b->getX(); });
}

void DataViewMarkerBar::layOut()
{
    sortComponents();

    // Placing again also restores the full width of labels cut by an earlier layout, so they can
    // grow back after zooming in.
    for (auto* component : components)
        placeComponent (*component);

    // Positions may have changed places. The sort is stable, so markers at the same x keep their
    // order.
    sortComponents();

    // A label that would run into its right neighbour is cut: to its minimum width when there
    // is room for that, to a bare line otherwise.
    for (int i = 0; i + 1 < components.size(); ++i)
    {
        auto& left = *components.getUnchecked (i);
        const auto& right = *components.getUnchecked (i + 1);

        // Checking the next component is enough: in x order, the ones after it start no further
        // left.
        if (left.getRight() > right.getX())
        {
            const auto gap = right.getX() - left.getX();
            // Starts at 100 and 111 leave a gap of 11, enough for the minimum width; starts at 100
            // and 108 leave a bare line.
            const auto width = gap >= markerMinimumLabelGap ? left.getPreferredSize (getHeight()).second : 1;
            left.setSize (width, left.getHeight());
        }
    }
}

void DataViewMarkerBar::resized()
{
    update();
}

void DataViewMarkerBar::visibleRangeChanged()
{
    update();
}

void DataViewMarkerBar::markersChanged()
{
    update();
}

void DataViewMarkerBar::markerRemoved (DataViewMarker& marker)
{
    for (int i = components.size(); --i >= 0;)
        if (components.getUnchecked (i)->getMarker() == &marker)
            components.remove (i);
}

//==============================================================================
void DataViewMarkerBar::mouseMove (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && (interactionFlags & altClickAddsMarker) != 0)
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    else
        setMouseCursor (getParentComponent() != nullptr ? getParentComponent()->getMouseCursor()
                                                        : juce::MouseCursor::NormalCursor);
}

void DataViewMarkerBar::mouseDown (const juce::MouseEvent& e)
{
    const auto width = juce::jmax (1, getWidth());
    // Stored before the button is examined, because the menu's answer arrives later and still
    // needs this position.
    clickPosition = controller->getVisibleStart() +
                    juce::roundToInt (e.mouseDownPosition.x) * controller->getVisibleLength() / width;

    if (e.mods.isRightButtonDown())
    {
        if ((interactionFlags & rightClickOpensMenu) != 0)
            showPopupMenu();

        return;
    }

    if (!e.mods.isLeftButtonDown())
        return;

    const auto clicks = e.getNumberOfClicks();
    const auto altAdds = e.mods.isAltDown() && (interactionFlags & altClickAddsMarker) != 0;

    // The first press of a double click counts as 1, so with both the single and double click
    // flags set a double click adds two markers.
    if ((clicks == 1 && ((interactionFlags & singleClickAddsMarker) != 0 || altAdds)) ||
        (clicks == 2 && (interactionFlags & doubleClickAddsMarker) != 0))
        addMarkerAtClick();
}

void DataViewMarkerBar::addMarkerAtClick()
{
    model->addMarker (controller->snap (clickPosition, 0));
}

void DataViewMarkerBar::showPopupMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add Marker");

    // The call returns at once, and the bar may be deleted while the menu is open, hence the safe
    // pointer. Closing the menu without a choice gives 0.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeBar = juce::Component::SafePointer<DataViewMarkerBar> (this)] (int result)
                        {
                            if (safeBar != nullptr && result == 1)
                                safeBar->addMarkerAtClick();
                        });
}

void DataViewMarkerBar::paintOverChildren (juce::Graphics& g)
{
    if (!tooManyMarkers)
        return;

    g.setColour (juce::Colours::grey);
    g.drawText ("too many markers to display: zoom in", getLocalBounds(), juce::Justification::centred, true);
}

} // namespace zel
