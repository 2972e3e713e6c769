// The export and buy windows' button: its colour set per kind, the disabled look, and where the
// price goes.

#include <ui/sv_audition_button.h>

#include "colour_table_guard.h"
#include "image_checks.h"

#include <gtest/gtest.h>

namespace auditionbuttontest
{
/** Opaque, distinct colours for every button colour, so each can be told apart on the image. */
void useDistinctButtonColours()
{
    using namespace SvColours;
    // These assignments write straight into the shared colour table. Each test here creates a
    // ColourTableGuard before it calls this function.
    dialogButtonPrimaryBg = juce::Colour (0xff102030);
    dialogButtonPrimaryBorder = juce::Colour (0xff112233);
    dialogButtonPrimaryFg = juce::Colour (0xffa0b0c0);
    dialogButtonSecondaryBg = juce::Colour (0xff302010);
    dialogButtonSecondaryBorder = juce::Colour (0xff332211);
    dialogButtonSecondaryFg = juce::Colour (0xffc0b0a0);
    dialogButtonAlternateBg = juce::Colour (0xff203010);
    dialogButtonAlternateBorder = juce::Colour (0xff223311);
    dialogButtonAlternateFg = juce::Colour (0xffb0c0a0);
}

juce::Image paintButton (juce::Component& button)
{
    // The image starts clear, so the alpha read back from a pixel is what the button itself
    // painted. Passing true makes JUCE ignore an alpha set on the component, so a fade seen in the
    // image comes from the painted colours.
    auto image = imagecheck::makeClearImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    button.paintEntireComponent (g, true);
    return image;
}

bool hasInkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The match is exact, alpha included. Blended pixels at the edges of letters do not count, but
    // one pixel fully covered by the text is enough. The right and bottom bounds are exclusive.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}

//==============================================================================
TEST (AuditionButton, EachKindFillsOutlinesAndLabelsInItsOwnColours)
{
    svtest::ColourTableGuard guard;
    useDistinctButtonColours();

    struct Case
    {
        // A plain int, so that the table can also hold 7, a value outside the named kinds. Such a
        // button is drawn in the secondary colours, yet getKind() still returns 7.
        int kind;
        juce::Colour fill, outline, text;
    };

    using namespace SvColours;
    // The rows copy the colours at this point, so the table has to come after
    // useDistinctButtonColours().
    const Case cases[] = {
        {AuditionButton::buyKind, dialogButtonPrimaryBg, dialogButtonPrimaryBorder, dialogButtonPrimaryFg},
        {AuditionButton::cancelKind, dialogButtonSecondaryBg, dialogButtonSecondaryBorder,
         dialogButtonSecondaryFg},
        {AuditionButton::alternateKind, dialogButtonAlternateBg, dialogButtonAlternateBorder,
         dialogButtonAlternateFg},
        {7, dialogButtonSecondaryBg, dialogButtonSecondaryBorder, dialogButtonSecondaryFg},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        AuditionButton button ("CANCEL", c.kind);
        button.setSize (110, 34);
        EXPECT_EQ (button.getKind(), c.kind);
        // Without a price argument the button reports -1, which stands for no price.
        EXPECT_EQ (button.getPrice(), -1);

        const auto image = paintButton (button);
        // At x = 3 and half the height the pixel is inside the outline and left of the label area,
        // which begins at x = 6, so it shows plain fill. The pixel at (55, 0) is the middle of the
        // top edge. The label area is the button less 6 pixels on each side: 110 - 12 = 98 by 34 -
        // 12 = 22.
        EXPECT_EQ (image.getPixelAt (3, 17), c.fill);
        EXPECT_EQ (image.getPixelAt (55, 0), c.outline);
        EXPECT_TRUE (hasInkOf (image, {6, 6, 98, 22}, c.text)) << "the label in the text colour";
    }
}

TEST (AuditionButton, ADisabledButtonOrParentFadesFillAndText)
{
    svtest::ColourTableGuard guard;
    useDistinctButtonColours();

    // JUCE's isEnabled() is false for a component whose parent is disabled, so both rounds must
    // give the same picture although the button's own flag is cleared in one of them.
    for (const bool disableParent : {false, true})
    {
        SCOPED_TRACE (disableParent ? "parent disabled" : "button disabled");
        juce::Component parent;
        AuditionButton button ("BUY", AuditionButton::buyKind);
        parent.setSize (127, 34);
        parent.addAndMakeVisible (button);
        button.setBounds (parent.getLocalBounds());
        (disableParent ? static_cast<juce::Component&> (parent) : button).setEnabled (false);

        const auto image = paintButton (button);
        // The fill is opaque, so the faded alpha is 0.4 x 255 = 102.
        EXPECT_EQ (image.getPixelAt (3, 17).getAlpha(),
                   SvColours::dialogButtonPrimaryBg.withMultipliedAlpha (0.4f).getAlpha());
        // Faded text over a fill of 40 % cannot reach the opaque text colour, so the exact
        // comparison in hasInkOf finds no pixel.
        EXPECT_FALSE (hasInkOf (image, {6, 6, 115, 22}, SvColours::dialogButtonPrimaryFg))
            << "no text at full strength";
    }
}

TEST (AuditionButton, APriceTakesTheRightEndWithTheIconAndTheLabelKeepsTheRest)
{
    svtest::ColourTableGuard guard;
    useDistinctButtonColours();
    AuditionButton button ("BUY ALL", AuditionButton::buyKind);
    button.setSize (127, 34);

    auto layout = button.getLayout();
    // 127 - 2 x 6 = 115 and 34 - 2 x 6 = 22.
    EXPECT_EQ (layout.label, juce::Rectangle<float> (6, 6, 115, 22)) << "no price: the whole inset area";
    EXPECT_TRUE (layout.price.isEmpty());
    EXPECT_TRUE (layout.icon.isEmpty());
    // This probes the slot that the price will use further down. It has no text ink yet, so the
    // ink found there after setPrice comes from the price.
    EXPECT_FALSE (hasInkOf (paintButton (button), {89, 6, 14, 22}, SvColours::dialogButtonPrimaryFg));

    button.setPrice (12);
    EXPECT_EQ (button.getPrice(), 12);
    layout = button.getLayout();
    // The slots are cut from the right end of the inset area, which lies at 6 + 115 = 121. The
    // icon takes 18, giving 103, the price 12 takes 14, giving 89, and a gap of 6 leaves the label
    // ending at 83, a width of 77.
    EXPECT_EQ (layout.icon, juce::Rectangle<float> (103, 6, 18, 22));
    EXPECT_EQ (layout.price, juce::Rectangle<float> (89, 6, 14, 22));
    EXPECT_EQ (layout.label, juce::Rectangle<float> (6, 6, 77, 22)) << "ends 6 pixels before the price";
    EXPECT_TRUE (hasInkOf (paintButton (button), {89, 6, 14, 22}, SvColours::dialogButtonPrimaryFg))
        << "the price is drawn in its slot";

    button.setPrice (0);
    EXPECT_FALSE (button.getLayout().price.isEmpty()) << "a price of 0 is still shown";

    // The inset area is now 20 - 12 = 8 wide, less than the icon's 18. The icon takes all of it,
    // and the price and label get a width of zero rather than a negative one.
    button.setSize (20, 34);
    layout = button.getLayout();
    EXPECT_EQ (layout.icon.getWidth(), 8.0f) << "a narrow button gives the icon what there is";
    EXPECT_EQ (layout.price.getWidth(), 0.0f);
    EXPECT_EQ (layout.label.getWidth(), 0.0f);
}

TEST (AuditionButton, EveryStyleEnabledAndDisabledPaintsItsFillOutlineAndLabel)
{
    svtest::ColourTableGuard guard;
    useDistinctButtonColours();
    using namespace SvColours;

    const struct
    {
        int style;
        juce::Colour fill, outline, text;
    } styles[] = {
        {0, dialogButtonPrimaryBg, dialogButtonPrimaryBorder, dialogButtonPrimaryFg},
        {1, dialogButtonSecondaryBg, dialogButtonSecondaryBorder, dialogButtonSecondaryFg},
        {2, dialogButtonAlternateBg, dialogButtonAlternateBorder, dialogButtonAlternateFg},
    };

    for (const auto& s : styles)
    {
        for (const bool enabled : {true, false})
        {
            SCOPED_TRACE (juce::String ("style ") + juce::String (s.style) + (enabled ? " enabled" : " disabled"));
            // The third argument is the price. It gives the price slot a width, so the loop over
            // the two areas below has something to look at in both.
            AuditionButton button ("EXPORT", s.style, 3);
            button.setSize (127, 34);
            button.setEnabled (enabled);
            const auto image = paintButton (button);

            // Fill at 40 % and outline at 30 % when disabled; full strength otherwise.
            const auto fill = image.getPixelAt (3, 17);
            const auto outline = image.getPixelAt (40, 0);
            // The expected alphas are 0.4 x 255 = 102 for the fill and 0.44 x 255 = 112 for the
            // edge. The 0.2 in the sum below is half of the fill's 0.4.
            EXPECT_NEAR (fill.getAlpha(), enabled ? 255 : 102, 2);
            // The top edge's pixel is the outline over half a pixel of fill: 0.3 + 0.7 * 0.2.
            EXPECT_NEAR (outline.getAlpha(), enabled ? 255 : 112, 3);
            // Setting the alpha back to 255 leaves just the colour to compare. The tolerance
            // covers rounding at low alpha and the fill mixed into the edge pixel, since fill and
            // outline of one set differ by at most 3 in a channel.
            EXPECT_TRUE (imagecheck::coloursAreClose (fill.withAlpha ((juce::uint8)255), s.fill, 3));
            EXPECT_TRUE (imagecheck::coloursAreClose (outline.withAlpha ((juce::uint8)255), s.outline, 3));

            // The label and the price are drawn in both states, at full strength only when enabled.
            const auto layout = button.getLayout();
            for (const auto area : {layout.label, layout.price})
            {
                // The layout is in floats, and rounding outwards keeps partly covered pixels in
                // the clipped part.
                const auto part = image.getClippedImage (area.getSmallestIntegerContainer());
                // More than 10 pixels clearly different from the fill mean that something is
                // drawn, whatever its strength. The next check then requires full-strength text
                // when enabled and none of it when disabled.
                EXPECT_GT (imagecheck::countPixels (part, [fill] (juce::Colour p) { return !imagecheck::coloursAreClose (p, fill, 24); }), 10);
                EXPECT_EQ (imagecheck::countPixels (part, [&s] (juce::Colour p) { return imagecheck::coloursAreClose (p, s.text, 3); }) > 0,
                           enabled);
            }
        }
    }

    AuditionButton priced ("BUY ONE", 0, 12);
    EXPECT_EQ (priced.getPrice(), 12) << "a price given at construction is shown";
    // The constructor turns -7 into -1, so callers have one value to compare with.
    EXPECT_EQ (AuditionButton ("BUY", 0, -7).getPrice(), -1) << "any negative price means none";
}

} // namespace auditionbuttontest
