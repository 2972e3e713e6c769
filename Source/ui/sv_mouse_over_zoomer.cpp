/*
 * Polls the pointer on a timer to grow and shrink a component. An entry only starts the timer;
 * from then on timerCallback() decides, so a departing pointer needs no event of its own. The
 * field zoom carries the state between ticks, while applyZoom() just draws the amount it is given.
 */
#include "sv_mouse_over_zoomer.h"

MouseOverZoomer::MouseOverZoomer (juce::Component& watchedToUse, juce::Component& zoomedToUse, int modeToUse)
    : mode (modeToUse), watched (watchedToUse), zoomed (zoomedToUse)
{
    watched.addMouseListener (this, true);
}

MouseOverZoomer::~MouseOverZoomer()
{
    watched.removeMouseListener (this);
    stopTimer();
}

void MouseOverZoomer::mouseEnter (const juce::MouseEvent&)
{
    if (mode == zoomOnHover)
    {
        startTimer (startIntervalMs);
    }
    else if (mode == zoomOnDragHover)
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&watched))
            if (container->isDragAndDropActive())
                startTimer (startIntervalMs);
    }
}

void MouseOverZoomer::timerCallback()
{
    const auto bounds = watched.getScreenBounds();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    if (bounds.contains (mouse))
    {
        // Later ticks inside skip this, so the 100 ms period stays. A pointer returning
        // mid-shrink, say at 1.8, goes straight back to 3.
        if (zoom < maximumZoom)
        {
            zoom = maximumZoom;
            applyZoom (zoom);
            startTimer (100);
        }
    }
    else if (zoom > 0.0f)
    {
        // Five steps from the maximum; a remainder left by rounding counts as none.
        zoom = zoom - step < 0.001f ? 0.0f : zoom - step;
        applyZoom (zoom);
        startTimer (33);
    }
    else
    {
        zoom = 0.0f;

        if (onZoomChanged != nullptr)
            onZoomChanged (0.0f);

        zoomed.setTransform ({});
        stopTimer();
    }
}

void MouseOverZoomer::applyZoom (float amount)
{
    if (onZoomChanged != nullptr)
        onZoomChanged (amount / maximumZoom);

    // getBounds() leaves the transform out, so repeated calls do not compound.
    const auto area = zoomed.getBounds().toFloat();

    if (area.getWidth() <= 0.0f)
        return;

    const auto scale = (area.getWidth() + amount) / area.getWidth();
    const auto centre = area.getCentre();
    // The translation puts the centre back where it was: c * scale + c * (1 - scale) = c. Width 60
    // and amount 3 give scale 1.05.
    zoomed.setTransform (juce::AffineTransform::scale (scale).translated (centre.x * (1.0f - scale),
                                                                          centre.y * (1.0f - scale)));
}
