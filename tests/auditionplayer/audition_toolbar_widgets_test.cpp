// The shared parts of the audition toolbars: where a button puts its text and icon at each size,
// the title's text area, and the backgrounds and toggle bar they paint.

#include <auditionplayer/sv_audition_toolbar_widgets.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
// The two ids take different branches in the button's layout: at 40 by 30 the negative one gets a
// 20-pixel icon box, while the positive one gets 17, a size that changes with the button's height.
constexpr int toolbarWidgetsRegistryIcon = -5;
constexpr int toolbarWidgetsFontIcon = 0xF023;

// Paints the widget without a window into an image of the widget's own size, so setSize must come
// first. Each call paints afresh and shows the state the widget has at that moment.
juce::Image paintToolbarWidget (juce::Component& component)
{
    auto image = imagecheck::makeClearImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace

//==============================================================================
TEST (AuditionToolbarButtonLayout, TextAndIconPlacesBySize)
{
    // Worked example, "tall with icon": the height of 30 reserves a square from x 50 to 80. A
    // 17-pixel icon centred there starts at 65 - 8.5 = 56.5, and at 6.5 + 1 = 7.5 down. The text
    // runs from 11 to 47, which leaves 3 pixels before the square. Lit, the icon grows by 2 around
    // the same centre, so it starts at 55.5, 6.5.
    const struct
    {
        const char* name;
        const char* text;
        int iconId, width, height;
        bool lit, showsText;
        juce::Rectangle<int> textArea;
        juce::Rectangle<float> iconArea;
    } cases[] = {
        {"text only", "EDIT", AuditionToolbarButtonHelper::noIcon, 60, 30, false, true, {0, 0, 60, 30}, {}},
        // 25 pixels or narrower: only the icon, centred.
        {"narrow", "EDIT", toolbarWidgetsRegistryIcon, 25, 30, false, false, {}, {2.5f, 5.0f, 20.0f, 20.0f}},
        {"narrow without icon", "EDIT", AuditionToolbarButtonHelper::noIcon, 25, 30, false, false, {}, {}},
        {"registry icon",
         "",
         toolbarWidgetsRegistryIcon,
         40,
         30,
         false,
         false,
         {},
         {10.0f, 5.0f, 20.0f, 20.0f}},
        {"font icon, tall",
         "",
         toolbarWidgetsFontIcon,
         40,
         30,
         false,
         false,
         {},
         {11.5f, 6.5f, 17.0f, 17.0f}},
        {"font icon, short",
         "",
         toolbarWidgetsFontIcon,
         40,
         20,
         false,
         false,
         {},
         {14.0f, 4.0f, 12.0f, 12.0f}},
        {"lit icon", "", toolbarWidgetsRegistryIcon, 40, 30, true, false, {}, {9.0f, 4.0f, 22.0f, 22.0f}},
        // Text and icon: the icon in a square at the right, one pixel low; the text left of it.
        {"short with icon",
         "FX",
         toolbarWidgetsFontIcon,
         80,
         20,
         false,
         true,
         {6, 0, 51, 20},
         {64.0f, 5.0f, 12.0f, 12.0f}},
        {"tall with icon",
         "FX",
         toolbarWidgetsFontIcon,
         80,
         30,
         false,
         true,
         {11, 0, 36, 30},
         {56.5f, 7.5f, 17.0f, 17.0f}},
        {"tall with icon, lit",
         "FX",
         toolbarWidgetsFontIcon,
         80,
         30,
         true,
         true,
         {11, 0, 36, 30},
         {55.5f, 6.5f, 19.0f, 19.0f}},
        // Too narrow for the margins: they shrink to what is left.
        {"cramped",
         "FX",
         toolbarWidgetsFontIcon,
         28,
         26,
         false,
         true,
         {0, 0, 0, 26},
         {6.5f, 5.5f, 17.0f, 17.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The button is never given a size: getLayout works from the width, height and lit flag
        // passed in, so one row needs no component state beyond its text and icon id.
        const AuditionPlayerToolbarButton button (c.text, c.iconId);
        const auto layout = button.getLayout (c.width, c.height, c.lit);
        EXPECT_EQ (layout.showsText, c.showsText);

        // Rows without text leave textArea empty as a filler, so it is compared only where text is
        // shown.
        if (c.showsText)
        {
            EXPECT_EQ (layout.textArea, c.textArea);
        }

        // Exact comparison of floats works here because every expected value is a whole or a half,
        // which binary floats hold exactly. Rows without an icon expect an empty rectangle.
        EXPECT_EQ (layout.iconArea, c.iconArea);
    }
}

TEST (AuditionToolbarButtonLayout, IdealWidthMakesRoomForTheIcon)
{
    const AuditionPlayerToolbarButton plain ("", AuditionToolbarButtonHelper::noIcon);
    const AuditionPlayerToolbarButton icon ("", toolbarWidgetsFontIcon);
    // With no text only the fixed extra remains: 17 pixels, and 21 more for the font icon at
    // height 30.
    EXPECT_EQ (plain.getIdealWidth (30), 17);
    EXPECT_EQ (icon.getIdealWidth (30), 38);

    const AuditionPlayerToolbarButton edit ("EDIT", AuditionToolbarButtonHelper::noIcon);
    const auto textWidth = juce::Font (14.0f, juce::Font::bold).getStringWidthFloat ("EDIT");
    EXPECT_EQ (edit.getIdealWidth (30), juce::roundToInt (textWidth + 17.0f));
}

TEST (AuditionToolbarLabel, CentredTitlesIgnoreTheIndent)
{
    // The last row has an indent wider than the label: the left edge stays at 15 and the width
    // stops at 0 instead of becoming 10 - 15 = -5.
    const struct
    {
        juce::Justification justification;
        int indent, width;
        juce::Rectangle<int> area;
    } cases[] = {
        {juce::Justification::left, 15, 100, {15, 0, 85, 20}},
        {juce::Justification::centred, 15, 100, {0, 0, 100, 20}},
        {juce::Justification::left, 15, 10, {15, 0, 0, 20}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        AuditionPlayerToolbarLabel label ("Bpm", c.justification, c.indent);
        label.setSize (c.width, 20);
        EXPECT_EQ (label.getTextArea(), c.area);
    }
}

//==============================================================================
TEST (AuditionToolbarPainting, LitBackgroundsAreContrastedAndToggledButtonsShowABar)
{
    const auto background = SvColours::editorToolbarBg;
    const auto lit = background.contrasting (0.2f);
    // If the two colours were equal, the pixel checks below could not tell a lit fill from a plain
    // one.
    ASSERT_NE (lit, background);

    {
        auto image = imagecheck::makeClearImage (4, 4);
        juce::Graphics g (image);
        fillToolbarButtonBackground (g, true);
        EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (2, 2), lit, 1));
        // Painted over the lit fill in the same image, so the plain fill must cover it completely.
        fillToolbarButtonBackground (g, false);
        EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (2, 2), background, 1));
    }

    // A dark foreground, so that the bar shows on the light default background.
    const auto savedForeground = SvColours::editorToolbarFg;
    // This colour is shared by everything that paints with the scheme, so it is put back at the
    // end. The checks in between are EXPECTs, which carry on after a failure; a failing ASSERT
    // would return before the restore and leak the dark colour into later tests.
    SvColours::editorToolbarFg = juce::Colour (0xff272b2d);

    AuditionPlayerToolbarButton button ("EDIT");
    button.setClickingTogglesState (true);
    button.setSize (60, 30);

    // Counts foreground-coloured pixels in the bottom two rows of the 30-pixel-high button. A
    // full-width bar gives 60 * 2 = 120, and 0 before toggling shows that the text does not reach
    // these rows.
    const auto bar = [&]
    {
        const auto image = paintToolbarWidget (button);
        return imagecheck::countPixels (
            image.getClippedImage ({0, 28, 60, 2}),
            [] (juce::Colour p) { return imagecheck::coloursAreClose (p, juce::Colour (0xff272b2d), 2); });
    };

    EXPECT_EQ (bar(), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (bar(), 120);

    // The text is drawn, centred: ink on both sides of the middle, none at the edges.
    const auto image = paintToolbarWidget (button);
    const auto ink = [] (juce::Colour p) { return p.getPerceivedBrightness() < 0.5f; };
    // The areas stop at row 28 to keep the bar, which has the same dark colour and is still on,
    // out of the count. The middle of the button is x 30.
    EXPECT_GT (imagecheck::countPixels (image.getClippedImage ({15, 0, 15, 28}), ink), 10);
    EXPECT_GT (imagecheck::countPixels (image.getClippedImage ({30, 0, 15, 28}), ink), 10);
    EXPECT_EQ (imagecheck::countPixels (image.getClippedImage ({0, 0, 8, 28}), ink), 0);

    // Painted while the dark foreground is still set, since the ink test counts dark pixels. This
    // button is not toggled, so its full height can be checked.
    AuditionPlayerToolbarButtonWithDropDown key ("KEY");
    key.setSize (50, 20);
    const auto keyImage = paintToolbarWidget (key);
    EXPECT_GT (imagecheck::countPixels (keyImage, ink), 10);
    EXPECT_EQ (imagecheck::countPixels (keyImage.getClippedImage ({0, 0, 8, 20}), ink), 0);

    SvColours::editorToolbarFg = savedForeground;
}
