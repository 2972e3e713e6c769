#include "sv_viewport_with_listener.h"

namespace Sv
{

ViewportWithListener::ViewportWithListener (const juce::String& name)
    : juce::Viewport (name)
{
}

ViewportWithListener::~ViewportWithListener() = default;

void ViewportWithListener::addAreaListener (ViewportAreaListener* listener)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    areaListeners.add (listener);
}

void ViewportWithListener::removeAreaListener (ViewportAreaListener* listener)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    areaListeners.remove (listener);
}

void ViewportWithListener::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    juce::Viewport::visibleAreaChanged (newVisibleArea);

    // The list is walked from the last added to the first and stays correct when a listener
    // removes itself, or another one, while it is being called.
    areaListeners.call ([this] (ViewportAreaListener& l) { l.visibleAreaChanged (*this); });
}

} // namespace Sv
