/*
 * Draws a rounded button whose colour trio comes from its kind and whose right-hand end holds a
 * price and icon when the price is 0 or more. A paint picks the trio, fades it if the button is
 * disabled, fills and outlines the panel, then asks getLayout() where the label, price and icon
 * go. The price is the shared state: it decides both how getLayout() splits the width and whether
 * paintButton() draws the two extra areas, so the two tests of it must stay the same.
 */
#include "sv_audition_button.h"

#include "sv_colour_scheme.h"
#include "sv_custom_icons.h"

namespace
{
struct AuditionButtonColours
{
    // Callers fill this by position, so the order fill, outline, text must match each braced list
    // below. The colour table lists its dialogButton entries as Bg, Fg, Border instead, and since
    // all three are the same type, a swap would compile unnoticed.
    juce::Colour fill, outline, text;
};

// Returns copies of the current scheme colours, so the caller can fade them for one paint without
// altering the shared variables. It takes an int rather than a Kind because the constructor
// accepts unknown values.
AuditionButtonColours auditionButtonColoursFor (int kind)
{
    switch (kind)
    {
        case AuditionButton::buyKind:
            return {SvColours::dialogButtonPrimaryBg, SvColours::dialogButtonPrimaryBorder,
                    SvColours::dialogButtonPrimaryFg};
        case AuditionButton::alternateKind:
            return {SvColours::dialogButtonAlternateBg, SvColours::dialogButtonAlternateBorder,
                    SvColours::dialogButtonAlternateFg};
        // cancelKind (1) has no case of its own and lands here together with unknown values.
        default:
            return {SvColours::dialogButtonSecondaryBg, SvColours::dialogButtonSecondaryBorder,
                    SvColours::dialogButtonSecondaryFg};
    }
}

// Sizes in logical pixels. With a price showing, the insets, icon, price slot and gap take 12 + 18
// + 14 + 6 = 50 of the button's width before the label gets any.
constexpr float auditionButtonInset = 6.0f;
constexpr float auditionButtonIconWidth = 18.0f;
constexpr float auditionButtonPriceWidth = 14.0f;
constexpr float auditionButtonLabelGap = 6.0f;
} // namespace

// The juce::Button base gets an empty name, and the label is set separately as the button text
// that paintButton() reads back. A price below -1 is stored as -1, while 0 is kept and is drawn as
// a real price.
AuditionButton::AuditionButton (const juce::String& label, int kindToUse, int priceToShow)
    : juce::Button ({}), kind (kindToUse), price (juce::jmax (-1, priceToShow))
{
    setButtonText (label);
}

void AuditionButton::setPrice (int newPrice)
{
    // Setting the same price again costs no repaint. Going from -1 to 0 or more, or back, also
    // moves the label, which needs no extra step because the layout is worked out afresh at each
    // paint.
    if (price == newPrice)
        return;

    price = newPrice;
    repaint();
}

// Cuts areas off the right edge in turn, leaving the remainder to the label. At 120 x 30 with a
// price, the inset leaves x 6 to 114: the icon gets 96 to 114, the price 82 to 96, the gap 76 to
// 82 and the label 6 to 76. Without a price the label gets the full 6 to 114.
AuditionButton::Layout AuditionButton::getLayout() const
{
    Layout layout;
    auto area = getLocalBounds().toFloat().reduced (auditionButtonInset);

    if (price >= 0)
    {
        // The order of the cuts sets who keeps space on a narrow button. At width 40 the inset
        // leaves 28: the icon takes 18, the price the remaining 10, and the gap and label get 0.
        // Limiting each cut to the width left keeps the sizes from going negative.
        layout.icon = area.removeFromRight (juce::jmin (auditionButtonIconWidth, area.getWidth()));
        layout.price = area.removeFromRight (juce::jmin (auditionButtonPriceWidth, area.getWidth()));
        area.removeFromRight (juce::jmin (auditionButtonLabelGap, area.getWidth()));
    }

    layout.label = area;
    return layout;
}

// The two flags for mouse over and button down are ignored, so a hovered or pressed button looks
// the same as an idle one.
void AuditionButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto colours = auditionButtonColoursFor (kind);

    // isEnabled() is false when any parent is disabled too, so a disabled window greys its
    // buttons without touching them.
    if (!isEnabled())
        colours = {colours.fill.withMultipliedAlpha (0.4f), colours.outline.withMultipliedAlpha (0.3f),
                   colours.text.withMultipliedAlpha (0.3f)};

    // A 1-pixel line is centred on its path, so pulling the panel in by half a pixel puts the
    // outline wholly inside the bounds, covering 0 to 1 at the left edge, instead of having its
    // outer half clipped.
    const auto panel = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (colours.fill);
    g.fillRoundedRectangle (panel, 3.0f);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (panel, 3.0f, 1.0f);

    const auto layout = getLayout();
    // Label and price both draw in this colour, and the icon is handed the same one below, so all
    // three fade together when the button is disabled.
    g.setColour (colours.text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // The last argument lets a label too wide for its area end in an ellipsis.
    g.drawText (getButtonText(), layout.label, juce::Justification::centred, true);

    if (price >= 0)
    {
        // Squeezed rather than cut: a price wider than its slot must still be read whole.
        g.drawFittedText (juce::String (price), layout.price.getSmallestIntegerContainer(),
                          juce::Justification::centred, 1, 0.5f);

        // The icon is optional: if there is no icon registry instance, the price is still drawn
        // and its icon area stays blank.
        if (auto* icons = SvCustomIcons::getInstance())
            icons->drawIcon (g, pointsIconId, layout.icon, &colours.text);
    }
}
