#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    Enlarges a component slightly while the pointer (or, in the drag mode, a drag) rests over a
    watched component, and lets it shrink back in small steps once the pointer has left.

    The zoom is a transform about the zoomed component's centre that widens it by the zoom amount
    in pixels, and heightens it in proportion; its bounds, and so the layout around it, stay as
    they are. The timer drives it: at full size it looks again every 100 ms; after the pointer
    has gone the amount drops by the step every 33 ms, and at 0 the transform is removed and the
    timer stops.

    Both components must outlive the zoomer. Message thread only.
*/
class MouseOverZoomer : private juce::MouseListener, public juce::Timer
{
public:
    enum Mode
    {
        zoomOnHover = 0,    ///< entering the watched component starts the zoom
        zoomOnDragHover = 1 ///< only a drag entering it does (its owner also starts the timer)
    };

    /** The period of the first look after an entry. */
    static constexpr int startIntervalMs = 41;

    /** Watches the component and its children. */
    MouseOverZoomer (juce::Component& watched, juce::Component& zoomed, int mode);

    /** Stops watching and stops the timer; the zoomed component keeps its current transform. */
    ~MouseOverZoomer() override;

    /** The current zoom amount in pixels, 0 to getMaximumZoom(). */
    float getZoom() const noexcept { return zoom; }

    /** The amount the zoomed component grows by at full size. */
    float getMaximumZoom() const noexcept { return maximumZoom; }

    /** Gives the zoomed component the transform of that amount, after telling onZoomChanged the
        amount as a fraction of the maximum.
    */
    void applyZoom (float amount);

    /** Told the zoom as a fraction of the maximum whenever it is applied, and 0 at the end. */
    std::function<void (float)> onZoomChanged;

    /** @internal Grows at once while the pointer is inside, else shrinks by a step, else ends. */
    void timerCallback() override;

    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;

private:
    float zoom = 0.0f;
    const float maximumZoom = 3.0f;
    const float step = 0.6f;
    const int mode;
    juce::Component& watched;
    juce::Component& zoomed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseOverZoomer)
};
