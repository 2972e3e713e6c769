#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sv
{

//==============================================================================
/**
    A viewport that tells its listeners whenever its visible area moves, so that widgets inside
    a scrolling page (carousels that load their tiles lazily, self-moving banners) can follow
    what the user sees.

    Listeners are called from the last added to the first; one may remove itself, or another,
    during the call. Message thread only.
*/
class ViewportWithListener : public juce::Viewport
{
public:
    class ViewportAreaListener
    {
    public:
        virtual ~ViewportAreaListener() = default;

        virtual void visibleAreaChanged (ViewportWithListener& viewport) = 0;
    };

    explicit ViewportWithListener (const juce::String& name = {});
    ~ViewportWithListener() override;

    /** Adds a listener (not owned); adding one twice has no effect. */
    void addAreaListener (ViewportAreaListener* listener);

    /** Removes a listener; safe during a call to the listeners. */
    void removeAreaListener (ViewportAreaListener* listener);

    /** @internal */
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    juce::ListenerList<ViewportAreaListener> areaListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportWithListener)
};

} // namespace Sv
