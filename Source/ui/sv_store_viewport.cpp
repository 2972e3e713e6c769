/*
 * Routes wheel events by the component they hit, then by the larger of their two deltas.
 */
#include "sv_store_viewport.h"

#include <cmath>

void SvStoreViewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (event.eventComponent == this)
    {
        // Deltas of 0.5 and 0.2 scroll here as 0.5 and 0; equal deltas go to the parent.
        if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        {
            auto horizontalOnly = wheel;
            horizontalOnly.deltaY = 0.0f;
            juce::Viewport::mouseWheelMove (event, horizontalOnly);
        }
        else
        {
            // Calling past juce::Viewport keeps the row from using up the event itself.
            juce::Component::mouseWheelMove (event, wheel);
        }

        return;
    }

    if (event.eventComponent != nullptr && event.eventComponent == getViewedComponent())
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (event.getEventRelativeTo (parent), wheel);
}
