/*
 * Paints a push button in layers, each over the last: outer rectangle in the border colour, focus
 * outline, body, then a state picture. The border is no stroke but the rim of the outer rectangle
 * that the inset body leaves uncovered. stateColour works out the body's colour beforehand, and
 * roundedButtonPath shapes all three rectangles so that joined buttons meet with square corners.
 */
#include <controls/js_trigger_laf.h>

#include <ui/ui_assets.h>

namespace
{
/** A rounded rectangle whose corners stay square on the sides where the button joins a
    neighbour. */
juce::Path roundedButtonPath (const juce::Button& button, float x, float y, float width, float height,
                              float corner)
{
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path path;
    // A corner is round only if neither of its two sides is joined: a button connected on the left
    // alone gets square top-left and bottom-left corners and keeps the right ones round.
    path.addRoundedRectangle (x, y, width, height, corner, corner, !(left || top), !(right || top),
                              !(left || bottom), !(right || bottom));
    return path;
}
} // namespace

//==============================================================================
juce::Colour JSTriggerLaF::stateColour (juce::Colour buttonColour, bool focused, bool enabled, bool highlighted,
                                        bool down) const
{
    if (dumb)
        return buttonColour;

    auto colour = buttonColour.withMultipliedSaturation (focused ? 1.3f : 1.0f)
                      .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // A fully transparent body gets no veil, which would otherwise show up as a faint rectangle on
    // hover, for example over a button made of pictures alone.
    if ((down || highlighted) && colour.getAlpha() != 0)
    {
        const auto veil = colour.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
        // Out of 255, 51 is a veil of 20 percent and 25 one of about 10. A pressed opaque white
        // button thus turns to grey 204.
        colour = colour.overlaidWith (veil.withAlpha (static_cast<juce::uint8> (down ? 51 : 25)));
    }

    return colour;
}

void JSTriggerLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto body = stateColour (backgroundColour, button.hasKeyboardFocus (true), button.isEnabled(),
                                   shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const auto width = static_cast<float> (button.getWidth()) - 1.0f;
    const auto height = static_cast<float> (button.getHeight()) - 1.0f;

    if (width <= 0.0f || height <= 0.0f)
        return;

    g.setColour (borderColour);
    g.fillPath (roundedButtonPath (button, 0.5f, 0.5f, width, height, cornerRadius));

    // Only the button itself shows the outline: a focused child draws its own.
    if (button.hasKeyboardFocus (false))
    {
        // Puts the stroke's outer edge on the outer rectangle's edge. For a button 100 wide and a
        // line of 2, the path runs from 1.5 to 98.5 and the stroke covers 0.5 to 99.5.
        const auto inset = (focusLineWidth + 1.0f) * 0.5f;
        g.setColour (focusColour);
        g.strokePath (roundedButtonPath (button, inset, inset, width - focusLineWidth, height - focusLineWidth,
                                         focusCornerRadius),
                      juce::PathStrokeType (focusLineWidth, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
    }

    // Drawn after the outline, so an opaque body hides whatever part of the focus line is wider
    // than the border.
    g.setColour (body);
    g.fillPath (roundedButtonPath (button, borderWidth + 0.5f, borderWidth + 0.5f, width - 2.0f * borderWidth,
                                   height - 2.0f * borderWidth, cornerRadius));

    g.setColour (juce::Colours::white);

    auto* picture = normalImage;

    if (shouldDrawButtonAsDown && downImage != nullptr)
        picture = downImage;
    else if (shouldDrawButtonAsHighlighted && hoverImage != nullptr)
        picture = hoverImage;

    if (picture == nullptr || picture->drawable == nullptr)
        return;

    // The picture covers the whole button, border included.
    const auto bounds = picture->drawable->getDrawableBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // The shift to the origin must come before the scaling, or the picture's own offset would be
    // scaled too. Bounds of 50 by 20 on a button of 100 by 40 give a factor of 2 both ways.
    picture->drawable->draw (g, 1.0f,
                             juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                 .scaled (static_cast<float> (button.getWidth()) / bounds.getWidth(),
                                          static_cast<float> (button.getHeight()) / bounds.getHeight()));
}

juce::Font JSTriggerLaF::getTextButtonFont (juce::TextButton&, int)
{
    return font;
}
