/*
 * Paints two flat text buttons, one of which swaps its label for a busy label and a turning ring
 * while it is disabled. Both use the same background painter and bold font, so they look alike at
 * rest. In the spinner button a click disables it, which selects the busy branch of paintButton().
 * A timer running since construction advances the angle and repaints, and paintSpinner() turns the
 * ring by that angle.
 */
#include "sv_action_buttons.h"

namespace
{
constexpr int spinnerSide = 16;
constexpr int spinnerGap = 10;

juce::Font actionButtonFont()
{
    return juce::Font (16.0f).boldened();
}

void paintActionButtonBackground (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour,
                                  bool isMouseOverButton)
{
    // A fully transparent colour is left alone on hover: contrasting() lays a faint black or white
    // over it, so a box would appear where none is meant to be.
    g.setColour (isMouseOverButton && colour.getAlpha() != 0 ? colour.contrasting (0.1f) : colour);
    g.fillRoundedRectangle (bounds.toFloat(), 3.0f);
}
} // namespace

//==============================================================================
ActionButton::ActionButton (const juce::String& labelToUse, juce::Colour backgroundColourToUse,
                            juce::Colour textColourToUse)
    : juce::Button ({}), label (labelToUse), backgroundColour (backgroundColourToUse),
      textColour (textColourToUse)
{
}

ActionButton::~ActionButton() = default;

void ActionButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    paintActionButtonBackground (g, getLocalBounds(), backgroundColour, isMouseOverButton);

    g.setColour (textColour);
    g.setFont (actionButtonFont());
    g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
ActionButtonWithSpinner::ActionButtonWithSpinner (const juce::String& labelToUse,
                                                  const juce::String& busyLabelToUse,
                                                  juce::Colour backgroundColourToUse,
                                                  juce::Colour textColourToUse)
    : juce::Button ({}), label (labelToUse), busyLabel (busyLabelToUse),
      backgroundColour (backgroundColourToUse), textColour (textColourToUse)
{
    startTimer (tickIntervalMs);
}

ActionButtonWithSpinner::~ActionButtonWithSpinner()
{
    stopTimer();
}

void ActionButtonWithSpinner::clicked()
{
    // JUCE calls clicked() before the button's listeners and onClick, so they find the button
    // already busy, and work that finishes at once can enable it again from there.
    setEnabled (false);
    startTimer (tickIntervalMs);
}

void ActionButtonWithSpinner::timerCallback()
{
    // At 0.1 radians every 30 ms a full turn takes about 63 ticks, a little under two seconds.
    angle += angleStep;

    // Every tick, busy or not: a parent being disabled or enabled does not repaint this button,
    // so the ring must not wait for its own enabled state to change.
    repaint();
}

void ActionButtonWithSpinner::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const int w = getWidth();
    const int h = getHeight();

    paintActionButtonBackground (g, getLocalBounds(), backgroundColour, isMouseOverButton);

    const auto font = actionButtonFont();
    g.setColour (textColour);
    g.setFont (font);

    if (isEnabled())
    {
        g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // The busy label and the ring are centred together as one span.
    const int textWidth = (int)std::ceil (font.getStringWidthFloat (busyLabel));
    // With a button 200 wide and a label 80 wide, the span is 80 + 10 + 16 = 106 and starts at 47.
    // The text covers 47 to 127 and the ring 137 to 153, leaving 47 on both sides.
    const int span = textWidth + spinnerGap + spinnerSide;
    const int spanX = (w - span) / 2;

    g.drawText (busyLabel, juce::Rectangle<int> (spanX, 0, span - spinnerSide - spinnerGap, h),
                juce::Justification::centredLeft, true);
    paintSpinner (g, spanX + span - spinnerSide, (h - spinnerSide) / 2, spinnerSide, spinnerSide);
}

void ActionButtonWithSpinner::paintSpinner (juce::Graphics& g, int x, int y, int width, int height)
{
    const auto w = (float)width;
    const auto h = (float)height;

    juce::Graphics::ScopedSaveState state (g);
    // The rotation is about the box's own centre and comes before the move to (x, y); the other
    // way round the ring would swing about a point elsewhere.
    g.addTransform (
        juce::AffineTransform::rotation (angle, w / 2.0f, h / 2.0f).translated ((float)x, (float)y));

    // The ring is a full circle, so only this gradient, which turns with the transform, makes the
    // rotation visible.
    g.setGradientFill (juce::ColourGradient (backgroundColour.withMultipliedBrightness (1.5f), w / 2.0f, 0.0f,
                                             backgroundColour.withMultipliedBrightness (0.5f), 0.0f, h / 2.0f,
                                             false));

    juce::Path circle;
    circle.addCentredArc (w / 2.0f, h / 2.0f, (w - 6.0f) / 2.0f, (w - 6.0f) / 2.0f, 0.0f, 0.0f,
                          juce::MathConstants<float>::twoPi, true);

    juce::Path ring;
    juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (ring, circle, {}, 1.0f);
    g.fillPath (ring);
}
