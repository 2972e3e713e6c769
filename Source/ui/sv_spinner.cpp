/*
 * Draws a gradient ring and turns it with a timer. The component and drawSpinner() both end in
 * drawSpinnerRing(): the former passes the transform stored by its last tick, the latter builds
 * one from the caller's angle, so both look alike.
 */
#include "sv_spinner.h"

TransparentSpinner::TransparentSpinner (juce::Colour ringColour) : colour (ringColour)
{
    startTimer (tickIntervalMs);
}

TransparentSpinner::~TransparentSpinner()
{
    stopTimer();
}

void TransparentSpinner::paint (juce::Graphics& g)
{
    drawSpinnerRing (g, getLocalBounds().toFloat(), rotation, colour);
}

void TransparentSpinner::timerCallback()
{
    if (!isVisible())
        return;

    // Wrapping before the step keeps the angle small however long the spinner runs.
    if (angle > 0.0f)
        angle -= juce::MathConstants<float>::twoPi;

    // Runs 0, 0.1, then 0.1 - 6.283 + 0.1 = -6.083, and climbs past 0 again.
    angle += 0.1f;
    // Built anew from the present size, so after a resize the ring turns about the new centre from
    // the next tick on.
    rotation = juce::AffineTransform::rotation (angle, (float)getWidth() / 2.0f, (float)getHeight() / 2.0f);
    repaint();
}

//==============================================================================
SpinnerRingGeometry getSpinnerRingGeometry (juce::Rectangle<float> bounds)
{
    const auto width = bounds.getWidth();
    // A width of 40 gives thickness 5 and radius 15, so the outer edge lies 17.5 from the centre;
    // a width of exactly 30 gives 3 and 12.
    const auto thickness = width > 30.0f ? 5.0f : 3.0f;
    return {bounds.getCentre(), thickness, (width - 2.0f * thickness) / 2.0f};
}

void drawSpinner (juce::Graphics& g, juce::Rectangle<float> bounds, float angle, juce::Colour colour)
{
    const auto centre = bounds.getCentre();
    drawSpinnerRing (g, bounds, juce::AffineTransform::rotation (angle, centre.x, centre.y), colour);
}

void drawSpinnerRing (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::AffineTransform& rotation,
                      juce::Colour colour)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (rotation);

    const auto head = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 1.5f));
    const auto tail = colour.withAlpha ((juce::uint8)26);
    g.setGradientFill (juce::ColourGradient (head, bounds.getX(), bounds.getY(), tail, bounds.getX(),
                                             bounds.getBottom(), false));

    const auto ring = getSpinnerRingGeometry (bounds);
    juce::Path circle;
    circle.addCentredArc (ring.centre.x, ring.centre.y, ring.radius, ring.radius, 0.0f, 0.0f,
                          juce::MathConstants<float>::twoPi, true);

    juce::Path outline;
    juce::PathStrokeType (ring.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (outline, circle);
    g.fillPath (outline);
}
