/*
 * Draws and lays out the small controls the Elektron pages are made of. The flat button computes
 * where its text and glyph go and paints from that result; the drag target turns a drag's entry
 * into a delayed click, through a timer it stops after one tick. The portal owns the option rows
 * and stacks them, while its height is left to the page that holds it. The look-and-feel narrows
 * an option row's content to a square at the right and draws just a box and a tick there.
 */
#include "sv_elektron_sidebar_controls.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>

namespace
{
constexpr int tickIconId = -927;
}

juce::Font makeElektronSidebarFont (float height)
{
    const juce::Font named ("Montserrat", "SemiBold", height);

    // A font made from a typeface does not carry the wanted height, so it is set again here.
    // Without an embedded face the font is looked up by name.
    if (auto face = findEmbeddedTypeface (named))
        return juce::Font (face).withHeight (height);

    return named;
}

//==============================================================================
ElektronSidebarButton::ElektronSidebarButton (const juce::String& buttonText, int iconCodePoint)
    : juce::Button (buttonText), font (makeElektronSidebarFont (13.0f)), icon (iconCodePoint)
{
    setButtonText (buttonText);
}

void ElektronSidebarButton::setIcon (int iconCodePoint)
{
    icon = iconCodePoint;
    repaint();
}

// With an icon, the text moves right of centre by half the height less the margin u, and the icon
// ends u px before the text. For a 120 x 30 button and 50 px of text: u = 9, the text starts at 35
// + 15 - 9 = 41, and the icon is 12 px square at x = 20, y = 9, so it ends at 32.
ElektronSidebarButton::Placement ElektronSidebarButton::getPlacement (float textWidth) const
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();

    if (icon < 1)
        return {{(width - textWidth) / 2.0f, 0.0f, textWidth, height}, {}};

    const auto u = (float)(int)(0.3f * height);
    const auto textX = (width - textWidth) / 2.0f + height / 2.0f - u;
    auto side = height - 2.0f * u;

    if (side < 1.0f)
        side = 0.0f;

    return {{textX, 0.0f, textWidth, height}, {textX + u - height, u, side, side}};
}

void ElektronSidebarButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    auto background = juce::Colour (SvColours::sidebarElektronButtonBg);

    // The cap keeps the brightness in range: 0.9 * 1.25 would give 1.125.
    if (isHighlighted)
        background = background.withBrightness (juce::jmin (1.0f, background.getBrightness() * 1.25f));

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto shown = getButtonText();
    const auto placement = getPlacement (font.getStringWidthFloat (shown));
    g.setColour (SvColours::sidebarElektronButtonFg);
    g.setFont (font);
    g.drawText (shown, placement.text, juce::Justification::centred, false);

    if (icon >= 1 && !placement.icon.isEmpty())
        drawIconFontGlyph (g, (juce::juce_wchar)icon, placement.icon);
}

//==============================================================================
UnderlinedTextButtonDragTarget::UnderlinedTextButtonDragTarget (const juce::String& buttonText,
                                                                const juce::String& shortButtonText,
                                                                juce::Justification textJustification)
    : UnderlinedTextButton (buttonText, shortButtonText, textJustification),
      zoomer (*this, *this, MouseOverZoomer::zoomOnDragHover)
{
}

UnderlinedTextButtonDragTarget::~UnderlinedTextButtonDragTarget()
{
    // Drops a click that is still pending before the zoomer and the button itself are destroyed.
    stopTimer();
}

void UnderlinedTextButtonDragTarget::itemDragEnter (const SourceDetails&)
{
    zoomer.startTimer (MouseOverZoomer::startIntervalMs);
    // A second entry restarts the countdown: a drag that comes back after 600 ms waits the full
    // second again.
    startTimer (dragOpenDelayMs);
}

void UnderlinedTextButtonDragTarget::timerCallback()
{
    // A juce::Timer repeats until it is stopped; without this the button would click itself every
    // second.
    stopTimer();
    triggerClick();
}

//==============================================================================
void ViewPortal::addRow (std::unique_ptr<juce::Component> row)
{
    // The row has to be added before the move, which leaves the pointer null. Adding a child does
    // not change the portal's size, so resized() is called by hand to place it.
    addAndMakeVisible (*row);
    rows.push_back (std::move (row));
    resized();
}

void ViewPortal::resized()
{
    int y = 0;

    for (auto& row : rows)
    {
        // Three rows start at y = 0, 30 and 60 and end at 85; rows beyond the portal's own height
        // are clipped.
        row->setBounds (0, y, getWidth(), rowHeight);
        y += rowHeight + rowGap;
    }
}

//==============================================================================
ElektronSidebarPreferencesLAF::ElektronSidebarPreferencesLAF() : SvPreferencesLAF (200) {}

void ElektronSidebarPreferencesLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int,
                                                  int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 3.0f);

    // The arrow is centred in a square at the right edge: a 200 x 25 box gives the square x = 175
    // to 200 and a triangle from 182 to 193, 9.5 to 15.5 px down.
    const auto side = (float)juce::jmin (width, height);
    const auto square = juce::Rectangle<float> ((float)width - side, 0.0f, side, side);
    const auto triangle = juce::Rectangle<float> (11.0f, 6.0f).withCentre (square.getCentre());
    juce::Path arrow;
    arrow.addTriangle (triangle.getX(), triangle.getY(), triangle.getRight(), triangle.getY(),
                       triangle.getCentreX(), triangle.getBottom());

    auto colour = juce::Colour (SvColours::sidebarElektronListFg);

    if (!box.isEnabled())
        colour = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.5f));

    g.setColour (colour);
    g.fillPath (arrow);
}

juce::Font ElektronSidebarPreferencesLAF::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f);
}

void ElektronSidebarPreferencesLAF::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                                     juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 3.0f);
}

void ElektronSidebarPreferencesLAF::drawPropertyComponentLabel (juce::Graphics& g, int, int height,
                                                                juce::PropertyComponent& component)
{
    const auto content = getPropertyComponentContentPosition (component);
    auto colour = component.findColour (juce::PropertyComponent::labelTextColourId);

    if (!component.isEnabled())
        colour = colour.withMultipliedAlpha (0.6f);

    g.setColour (colour);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (component.getName(), 10, 0, juce::jmax (0, content.getX() - 5), height,
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int>
ElektronSidebarPreferencesLAF::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // A square as wide as the row is high has room for the box and tick but not for a caption;
    // drawToggleButton() draws no text either, so the switch's "Enabled" is not seen.
    const auto side = component.getHeight();
    return {component.getWidth() - side, 0, side, side};
}

void ElektronSidebarPreferencesLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                                      bool)
{
    const auto on = button.getToggleState();
    // The 17.6 px box is centred vertically: in a 25 px row it starts at 3.7.
    const auto box = juce::Rectangle<float> (4.0f, ((float)button.getHeight() - 17.6f) / 2.0f, 17.6f, 17.6f);
    g.setColour (on ? SvColours::preferencesToggleOn : SvColours::preferencesToggleOff);
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (SvColours::preferencesToggleBorder);
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    // The tick is inset 2 px from the box's left and right sides but starts 4 px below its top, so
    // it ends level with the bottom edge: 7.7 + 13.6 = 21.3 in a 25 px row.
    if (on)
        drawIconFontGlyphAtSize (g, tickIconId,
                                 juce::Rectangle<float> (6.0f, box.getY() + 2.0f + 2.0f, 13.6f, 13.6f),
                                 SvColours::preferencesToggleBorder);
}
