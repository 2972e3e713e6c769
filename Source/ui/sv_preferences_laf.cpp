/*
 * Gives the preferences pages their look: buttons, switches, text editors, combo boxes, bar
 * sliders, tabs and property rows. Colours arrive in two ways. applyPreferencesColours() copies
 * scheme colours into this object's colour table, where findColour() looks them up, while most
 * drawing methods read SvColours directly as they paint. After a scheme change the stored copies
 * keep their old values until applyPreferencesColours() runs again, so call it and then repaint.
 */
#include "sv_preferences_laf.h"

#include "sv_colour_scheme.h"
#include "sv_custom_icons.h"

namespace
{
/** The tick of the icon registry, drawn in an "on" switch. */
constexpr int preferencesTickIconId = -927;
} // namespace

//==============================================================================
SvPreferencesLAF::SvPreferencesLAF (int labelWidthToUse) : labelWidth (labelWidthToUse)
{
    applyPreferencesColours();
}

// Stores the present values of the scheme colours, and may be called repeatedly, as each call
// overwrites the last.
void SvPreferencesLAF::applyPreferencesColours()
{
    using namespace SvColours;
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::ComboBox::backgroundColourId, preferencesPropertyBg);
    setColour (juce::ComboBox::textColourId, preferencesPropertyEnabledText);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::PopupMenu::backgroundColourId, preferencesPropertyBg);
    setColour (juce::PopupMenu::textColourId, preferencesPropertyEnabledText);
    // The highlighted row swaps roles: a text colour becomes its background and the normal
    // background becomes its text, so the two must contrast.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, preferencesPropertyDisabledText);
    setColour (juce::PopupMenu::highlightedTextColourId, preferencesPropertyBg);
    setColour (juce::PropertyComponent::backgroundColourId, preferencesBg);
    setColour (juce::PropertyComponent::labelTextColourId, preferencesPropertyTitleText);
    setColour (juce::BooleanPropertyComponent::outlineColourId, transparent);
    setColour (juce::BooleanPropertyComponent::backgroundColourId, transparent);
    setColour (juce::TextButton::textColourOnId, preferencesPropertyEnabledText);
    setColour (juce::TextButton::buttonColourId, preferencesTextButtonBg);
    // A fixed colour, the one entry besides the transparent ones that does not follow the scheme.
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF32CD32));
    setColour (juce::ListBox::backgroundColourId, preferencesPropertyBg);
    setColour (juce::ListBox::textColourId, preferencesPropertyEnabledText);
}

// Builds the font from the typeface this look-and-feel picks for it. A font made from a typeface
// starts at a default height, so the requested height is put back. Without a typeface the font is
// returned as it came.
juce::Font SvPreferencesLAF::resolveFont (const juce::Font& font)
{
    if (auto face = getTypefaceForFont (font))
        return juce::Font (face).withHeight (font.getHeight());

    return font;
}

//==============================================================================
void SvPreferencesLAF::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool isHighlighted,
                                             bool)
{
    // The colour handed in by the button is ignored, so a background colour set on a single button
    // has no effect here, and pressing it changes nothing either.
    const auto fill = isHighlighted ? SvColours::preferencesTextButtonBg.contrasting (0.05f)
                                    : SvColours::preferencesTextButtonBg;
    g.setColour (fill);
    g.fillRoundedRectangle (g.getClipBounds().toFloat(), 3.0f);
}

juce::Font SvPreferencesLAF::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (15.0f);
}

void SvPreferencesLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (resolveFont (font));
    // Looked up in this object, not in the button, and the same whether the button is toggled on
    // or off.
    g.setColour (findColour (juce::TextButton::textColourOnId));

    // The vertical indent is 30% of the height, but at most 4 pixels: a button 24 high gets 4, one
    // 10 high gets 3.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;

    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbouring button gets a smaller indent. For 80 x 24 the corner size is
    // 12, giving 2 + 12 / 2 = 8 on a free side and 2 + 12 / 4 = 5 on a joined one; the 15-pixel
    // font caps both at 9.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // Very narrow buttons have no room between the indents: at width 8 each side takes 4, leaving
    // 0, and the text is skipped.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

// Draws the switch as a filled field holding a box and a word for its state. The button's own text
// is not drawn, so its caption has to appear elsewhere, such as in the property's label.
void SvPreferencesLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    using namespace SvColours;
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto on = button.getToggleState();

    g.setColour (preferencesPropertyBg);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)h, 3.0f);

    // The font height follows the button up to 15, and the box is a tenth larger. At height 24 the
    // box is 16.5 wide and starts at y = 3.75, which centres it.
    const auto fontHeight = (float)juce::jmin (h, 15);
    const auto box = fontHeight * 1.1f;
    const juce::Rectangle<float> boxArea (4.0f, ((float)h - box) / 2.0f, box, box);

    g.setColour (on ? preferencesToggleOn : preferencesToggleOff);
    g.fillRoundedRectangle (boxArea, 2.0f);
    g.setColour (preferencesToggleBorder);
    g.drawRoundedRectangle (boxArea, 2.0f, 1.0f);

    // Without an icon registry the tick is left out, and the box colour and the word still show
    // the state.
    if (on)
        if (auto* icons = SvCustomIcons::getInstance())
        {
            // The tick sits 2 pixels inside the box on each side, hence 4 less in size and x = 4 +
            // 2. The clamp keeps tiny buttons from giving a negative size.
            const auto tickSide = juce::jmax (0.0f, box - 4.0f);
            icons->drawIcon (g, preferencesTickIconId, {6.0f, boxArea.getY() + 2.0f, tickSide, tickSide},
                             &preferencesToggleBorder);
        }

    g.setFont (resolveFont (juce::Font (fontHeight)));
    g.setColour (on ? preferencesPropertyEnabledText : preferencesPropertyDisabledText);

    // The box starts at 4, so the text begins about 6 pixels after its right edge: a box of 16.5
    // ends at 20.5 and the text starts at 26.
    const auto textX = (int)box + 10;
    g.drawFittedText (on ? "Enabled" : "Disabled", textX, 0, w - textX - 2, h, juce::Justification::centredLeft, 10);
}

//==============================================================================
void SvPreferencesLAF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.setColour (SvColours::preferencesPropertyBg);
    g.fillRoundedRectangle (g.getClipBounds().toFloat(), 3.0f);
}

void SvPreferencesLAF::drawTextEditorOutline (juce::Graphics& g, int, int, juce::TextEditor&)
{
    // The outline has the background's colour, so an editor shows no visible border, focused or
    // not.
    g.setColour (SvColours::preferencesPropertyBg);
    g.drawRoundedRectangle (g.getClipBounds().toFloat().reduced (1.0f), 3.0f, 1.0f);
}

//==============================================================================
juce::Font SvPreferencesLAF::getPopupMenuFont()
{
    return juce::Font (15.0f);
}

void SvPreferencesLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // Asked of the box, so a colour set on a single combo box wins over the one stored here. The
    // arrow below takes its colour from the scheme.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 3.0f);

    const auto side = (float)juce::jmin (width, height);
    // The arrow, 11 wide and 6 high, is centred in a square at the right end. For 120 x 24 the
    // square starts at 96, the arrow at x = 102.5 and y = 9.
    const auto x0 = (float)width - side + (side - 11.0f) / 2.0f;
    const auto top = ((float)height - 6.0f) / 2.0f;

    juce::Path arrow;
    arrow.addTriangle (x0, top, x0 + 11.0f, top, x0 + 5.5f, top + 6.0f);
    g.setColour (box.isEnabled() ? SvColours::preferencesPropertyEnabledText
                                 : SvColours::preferencesPropertyDisabledText);
    g.fillPath (arrow);
}

//==============================================================================
void SvPreferencesLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float, float, juce::Slider::SliderStyle style, juce::Slider&)
{
    // Only the bar style is drawn; a slider of another linear style shows no track or thumb from
    // this method.
    if (style != juce::Slider::LinearBar)
        return;

    g.setColour (SvColours::preferencesTrackColour);
    g.fillRoundedRectangle ((float)x, (float)y, (float)width, (float)height, 3.0f);

    // JUCE gives the bar's end as a position in the component: the bar runs from x to it.
    const auto barWidth = juce::jmax (0.0f, sliderPos - (float)x);
    // The right-hand corners are rounded only when the bar fills the track. With x = 0 and width
    // 100, a position of 40 gives a bar with a straight right end, and 100 one that matches the
    // track's rounded end.
    const auto full = barWidth >= (float)width;

    juce::Path bar;
    bar.addRoundedRectangle ((float)x, (float)y, barWidth, (float)height, 3.0f, 3.0f, true, full, true, full);
    g.setColour (SvColours::preferencesSliderColour);
    g.fillPath (bar);
}

//==============================================================================
void SvPreferencesLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    using namespace SvColours;
    const auto area = g.getClipBounds().toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path shape;
    // Only the top corners are rounded, so the tab stands flat on the page below. The radius is at
    // most half of each side.
    shape.addRoundedRectangle (x, y, w, h, juce::jmin (w / 2.0f, 3.0f), juce::jmin (h / 2.0f, 3.0f), true, true,
                               false, false);

    // The front tab is filled with the page background colour, so it merges with the page; the
    // others get a different fill and a thin edge.
    if (button.getToggleState())
    {
        g.setColour (preferencesBg);
        g.fillPath (shape);
    }
    else
    {
        g.setColour (preferencesToggleOff);
        g.fillPath (shape);

        juce::Path edge;
        // The edge is moved down by 1 but keeps the full height, so its bottom line falls just
        // below the clip and only the sides and top show.
        edge.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), h, 3.0f, 3.0f, true, true, false,
                                  false);
        g.setColour (preferencesBg);
        g.strokePath (edge, juce::PathStrokeType (1.0f));
    }

    g.setColour (preferencesTabText);
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

// Left empty on purpose to replace the inherited drawing, which would put a shadow and a line
// behind the front tab.
void SvPreferencesLAF::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) {}

//==============================================================================
juce::Rectangle<int> SvPreferencesLAF::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The label takes the first labelWidth pixels and the editor the rest, less a margin of 1 at
    // the right, 1 above and 2 below. With a label of 120, a row of 300 x 25 gives the editor 179
    // x 22 at (120, 1).
    return {labelWidth, 1, component.getWidth() - labelWidth - 1, component.getHeight() - 3};
}
