#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The application's busy indicator: a ring filled with a gradient from a bright head to a faded
    tail, turning by 0.1 radian every 30 ms while the component is visible.

    It has no background of its own, so it can sit over any panel. The colour is fixed at
    construction: a spinner made before a colour scheme change keeps the old colour.
*/
class TransparentSpinner : public juce::Component, public juce::Timer
{
public:
    /** Starts the timer at once; the ring only moves while the component is visible. */
    explicit TransparentSpinner (juce::Colour colour);
    ~TransparentSpinner() override;

    //==============================================================================
    /** The current angle in radians: 0 at construction, then within (0.1 - 2 pi, 0.1]. */
    float getAngle() const noexcept { return angle; }

    /** The period of the timer started by the constructor. */
    static constexpr int tickIntervalMs = 30;

    //==============================================================================
    /** Paints the ring over the whole component at the current angle. */
    void paint (juce::Graphics& g) override;

    /** One step of the turn: does nothing while the component is not visible (it then continues
        from the same angle when shown again); otherwise moves the angle on by 0.1 radian, first
        taking 2 pi off an angle above 0, and repaints. Called by the timer on the message thread.
    */
    void timerCallback() override;

private:
    //==============================================================================
    const juce::Colour colour;
    float angle = 0.0f;
    juce::AffineTransform rotation; // by the angle about the component's centre, as of the last tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentSpinner)
};

//==============================================================================
/** The size of the spinner's ring for some bounds: only the width counts. */
struct SpinnerRingGeometry
{
    juce::Point<float> centre; // the centre of the bounds
    float thickness;           // 5 when the width is above 30, else 3
    float radius;              // (width - 2 * thickness) / 2, measured to the middle of the stroke
};

/** The ring geometry that drawSpinnerRing() uses for the bounds. A height smaller than the width
    lets the ring stick out above and below the bounds.
*/
SpinnerRingGeometry getSpinnerRingGeometry (juce::Rectangle<float> bounds);

/**
    Paints the busy ring inside the bounds, turned by the angle (radians, clockwise on screen)
    about the bounds' centre. For components that show a spinner without owning one, such as
    list rows, which keep the angle themselves.
*/
void drawSpinner (juce::Graphics& g, juce::Rectangle<float> bounds, float angle, juce::Colour colour);

/**
    The painter behind TransparentSpinner and drawSpinner(): fills the ring of the bounds with a
    vertical gradient from the colour made brighter (brightness times 1.5, at most 1) at the top
    of the unrotated bounds to the colour at alpha 26/255 at their bottom, all drawn with the
    rotation applied. The gradient turns with the ring, so the head travels round as the angle
    changes. The graphics context's state is unchanged afterwards.
*/
void drawSpinnerRing (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::AffineTransform& rotation,
                      juce::Colour colour);
