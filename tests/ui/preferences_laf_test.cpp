// The look of the settings windows: its colours, taken once; its switches, flat tabs and bar
// sliders, checked pixel by pixel on transparent images; the label column of its rows.

#include "colour_table_guard.h"
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_preferences_laf.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using imagecheck::coloursAreClose;

// Whatever the callback does not paint keeps an alpha of 0, which is how the tests recognise
// rounded corners and styles that draw nothing. The callback runs before this returns, so it may
// capture locals by reference.
juce::Image preferencesDrawInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);
    paint (g);
    return image;
}

int preferencesCountClose (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The area is in image coordinates. A tolerance of 30 lets slightly blended text pixels count
    // along with the fully covered ones.
    return imagecheck::countPixels (image.getClippedImage (area),
                                    [colour] (juce::Colour p) { return coloursAreClose (p, colour, 30); });
}

// Calls the look-and-feel directly instead of painting the button, with the highlighted and down
// flags off, so only the text and the toggle state can change the picture. The button is as large
// as the image.
juce::Image drawSwitch (SvPreferencesLAF& laf, const juce::String& text, bool on)
{
    juce::ToggleButton button (text);
    button.setSize (160, 25);
    button.setToggleState (on, juce::dontSendNotification);
    return preferencesDrawInto (160, 25, [&] (juce::Graphics& g) { laf.drawToggleButton (g, button, false, false); });
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, so the
// calling test carries on and still does its clean-up.
void savePreferencesPicture (const juce::Image& image, const char* name)
{
    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    // An existing file would be appended to, not replaced.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

//==============================================================================
TEST (PreferencesLookAndFeel, ColoursAreTakenFromTheTableOnceAtConstruction)
{
    svtest::ColourTableGuard guard;
    // Two different values that the cases below repeat as literals, so a colour id fed from the
    // wrong entry shows up.
    SvColours::preferencesBg = juce::Colour (0xFF102030);
    SvColours::preferencesPropertyBg = juce::Colour (0xFF405060);

    SvPreferencesLAF laf (350);

    // Stands before the table is changed again: the expected colours are copied here, so they hold
    // what the table contained when the instance was made.
    const struct
    {
        int id;
        juce::Colour expected;
    } cases[] = {
        {juce::PropertyComponent::backgroundColourId, juce::Colour (0xFF102030)},
        {juce::ComboBox::backgroundColourId, juce::Colour (0xFF405060)},
        {juce::ListBox::backgroundColourId, juce::Colour (0xFF405060)},
        {juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF405060)},
        {juce::PopupMenu::highlightedBackgroundColourId, SvColours::preferencesPropertyDisabledText},
        {juce::PropertyComponent::labelTextColourId, SvColours::preferencesPropertyTitleText},
        {juce::BooleanPropertyComponent::backgroundColourId, juce::Colours::transparentBlack},
        {juce::TextButton::buttonOnColourId, juce::Colour (0xFF32CD32)},
        {juce::TextButton::buttonColourId, SvColours::preferencesTextButtonBg},
    };

    // A later scheme does not reach an instance that exists already.
    SvColours::preferencesBg = juce::Colours::red;
    SvColours::preferencesPropertyBg = juce::Colours::green;

    for (const auto& c : cases)
        EXPECT_EQ (laf.findColour (c.id), c.expected) << juce::String::toHexString (c.id);

    // A new instance does pick up the change. This shows that the table really was altered, and
    // that the first instance kept its colours because it had read them at construction.
    SvPreferencesLAF reopened (350);
    EXPECT_EQ (reopened.findColour (juce::PropertyComponent::backgroundColourId), juce::Colours::red);
}

TEST (PreferencesLookAndFeel, TextIsLiberationSansFifteenPixelsHigh)
{
    SvPreferencesLAF laf (192);
    juce::TextButton button ("OK");

    for (const auto& font : {laf.getTextButtonFont (button, 40), laf.getPopupMenuFont()})
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
        EXPECT_FALSE (font.isBold());
        // The name is taken from the typeface that is really used; the name in the font is only a
        // request and could be met by a substitute.
        auto face = laf.getTypefaceForFont (font);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "Liberation Sans");
    }
}

TEST (PreferencesLookAndFeel, RowsKeepTheLabelColumnOfTheOwner)
{
    // The smallest concrete row: refresh() is pure virtual in the base class, and 25 is the
    // preferred height.
    struct Row : juce::PropertyComponent
    {
        Row() : juce::PropertyComponent ("Row", 25) {}
        void refresh() override {}
    };

    // Two widths, so that a fixed label column could not pass.
    for (const auto labelWidth : {192, 350})
    {
        SvPreferencesLAF laf (labelWidth);
        Row row;
        row.setSize (500, 25);
        // The content starts where the label column ends and leaves 1 pixel on the right: for 192
        // it is 500 - 192 - 1 = 307 wide and ends at 499. Vertically, 1 pixel stays free above and
        // 2 below, 1 + 22 + 2 = 25.
        EXPECT_EQ (laf.getPropertyComponentContentPosition (row),
                   juce::Rectangle<int> (labelWidth, 1, 500 - labelWidth - 1, 22));
    }
}

//==============================================================================
TEST (PreferencesLookAndFeel, ASwitchShowsItsStateWordAndNotItsText)
{
    SvPreferencesLAF laf (192);
    // Starts to the right of the box, which ends at 20.5, so pixels of the box or the tick are not
    // counted as text.
    const juce::Rectangle<int> wordArea (26, 0, 132, 25);

    const struct
    {
        bool on;
        juce::Colour box, word, otherWord;
    } cases[] = {
        {true, SvColours::preferencesToggleOn, SvColours::preferencesPropertyEnabledText,
         SvColours::preferencesPropertyDisabledText},
        {false, SvColours::preferencesToggleOff, SvColours::preferencesPropertyDisabledText,
         SvColours::preferencesPropertyEnabledText},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on ? "on" : "off");
        const auto image = drawSwitch (laf, "Dragging hides Sonivault", c.on);

        // The box (16.5 square from (4, 4.25)), clear of its outline and of the tick.
        EXPECT_TRUE (coloursAreClose (image.getPixelAt (5, 19), c.box, 2)) << image.getPixelAt (5, 19).toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (150, 3), SvColours::preferencesPropertyBg) << "the row behind";
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255) << "rounded corners";

        EXPECT_GT (preferencesCountClose (image, wordArea, c.word), 15);

        // White cannot come from edges of the greyer "Disabled"; the other way round it can.
        if (!c.on)
        {
            EXPECT_EQ (preferencesCountClose (image, wordArea, c.otherWord), 0);
        }

        // What the button says does not matter: only the state word is drawn.
        EXPECT_TRUE (imagecheck::imagesAreEqual (image, drawSwitch (laf, "Normalize", c.on)));
    }

    // On and off must differ, otherwise the comparison above would also hold for a switch that
    // ignores its state.
    EXPECT_FALSE (imagecheck::imagesAreEqual (drawSwitch (laf, "", true), drawSwitch (laf, "", false)));
}

TEST (PreferencesLookAndFeel, TabsAreFlatWithTheFrontOneInTheWindowColour)
{
    SvPreferencesLAF laf (350);
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    // The look-and-feel is declared before the bar and so outlives it, even if the ASSERT below
    // ends the test before the reset at its end.
    bar.setLookAndFeel (&laf);
    // Black is each tab's own colour. The fills expected below are different, so a tab painted in
    // the colour it was given would fail.
    bar.addTab ("General", juce::Colours::black, -1);
    bar.addTab ("Audio", juce::Colours::black, -1);
    bar.setBounds (0, 0, 240, 30);
    bar.setCurrentTabIndex (0);

    auto* front = bar.getTabButton (0);
    auto* back = bar.getTabButton (1);
    ASSERT_TRUE (front != nullptr && back != nullptr);
    // At a scale of 1 one pixel is one unit of the bar, so the bounds of a tab can be used
    // directly as image coordinates.
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);

    const struct
    {
        const char* what;
        juce::TabBarButton* tab;
        juce::Colour fill;
    } cases[] = {{"front", front, SvColours::preferencesBg}, {"back", back, SvColours::preferencesToggleOff}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto b = c.tab->getBounds();
        // Near the bottom left, inside the outline and away from the centred text, so only the
        // fill is sampled.
        EXPECT_TRUE (coloursAreClose (image.getPixelAt (b.getX() + 6, b.getBottom() - 2), c.fill, 2));
        EXPECT_LT (image.getPixelAt (b.getX(), b.getY()).getAlpha(), 200) << "rounded at the top";
        EXPECT_EQ (image.getPixelAt (b.getX(), b.getBottom() - 1).getAlpha(), 255) << "square at the bottom";
        EXPECT_GT (preferencesCountClose (image, b, SvColours::preferencesTabText), 10) << "its text";
    }

    // Only the tab behind has an outline, in the window colour.
    const auto b = back->getBounds();
    // The outline can share this pixel with the fill, which is why the tolerance is as wide as 40.
    EXPECT_TRUE (coloursAreClose (image.getPixelAt (b.getX() + 1, b.getCentreY()), SvColours::preferencesBg, 40));
    EXPECT_EQ (image.getPixelAt (front->getX() + 1, front->getBounds().getCentreY()), SvColours::preferencesBg);

    savePreferencesPicture (image, "preferences_laf_tabs.png");
    // Detaches the look-and-feel while both objects still exist.
    bar.setLookAndFeel (nullptr);
}

TEST (PreferencesLookAndFeel, OnlyBarSlidersDraw)
{
    // The slider is only there to be passed along and keeps its default style; the style argument
    // decides what is drawn.
    SvPreferencesLAF laf (350);
    juce::Slider slider;
    const int w = 200, h = 20;

    // Turns a fraction into the pixel position the draw call expects, within limits of 0 and 200:
    // 0.5 becomes 100.
    const auto draw = [&] (juce::Slider::SliderStyle style, float fraction)
    {
        return preferencesDrawInto (w, h, [&] (juce::Graphics& g)
                                    { laf.drawLinearSlider (g, 0, 0, w, h, (float)w * fraction, 0.0f, (float)w, style, slider); });
    };

    // The vertical bar is in this list too: of the styles tried here, only the horizontal bar
    // leaves ink.
    for (const auto style : {juce::Slider::LinearHorizontal, juce::Slider::LinearVertical,
                             juce::Slider::TwoValueHorizontal, juce::Slider::LinearBarVertical})
        EXPECT_TRUE (imagecheck::getInkBounds (draw (style, 0.5f)).isEmpty()) << (int)style;

    // The value ends at 100, so column 50 shows the value, 150 the track, and 99 is the last
    // filled column. That one has to be full even in row 0, where a rounded end would leave a
    // hole.
    const auto half = draw (juce::Slider::LinearBar, 0.5f);
    EXPECT_TRUE (coloursAreClose (half.getPixelAt (50, 10), SvColours::preferencesSliderColour, 4));
    EXPECT_TRUE (coloursAreClose (half.getPixelAt (150, 10), SvColours::preferencesTrackColour, 2));
    EXPECT_TRUE (coloursAreClose (half.getPixelAt (99, 0), SvColours::preferencesSliderColour, 4))
        << "square where the value ends";
    EXPECT_LT (half.getPixelAt (0, 0).getAlpha(), 200) << "rounded at the start";

    // At the maximum the value reaches the end of the track, so its right-hand corners have to
    // follow the track's rounding.
    const auto full = draw (juce::Slider::LinearBar, 1.0f);
    EXPECT_TRUE (coloursAreClose (full.getPixelAt (199, 10), SvColours::preferencesSliderColour, 4));
    EXPECT_LT (full.getPixelAt (199, 0).getAlpha(), 200) << "all four corners rounded at the maximum";

    // A picture of the controls: two switches over the two bars.
    auto picture = imagecheck::makeClearImage (200, 100);
    {
        juce::Graphics g (picture);
        // The drawn images have transparent corners, which need the window colour behind them to
        // look as they do in use.
        g.fillAll (SvColours::preferencesBg);
        // The switches are 25 high and take rows 5 to 30 and 35 to 60; the bar takes 65 to 85.
        g.drawImageAt (drawSwitch (laf, "On", true), 0, 5);
        g.drawImageAt (drawSwitch (laf, "Off", false), 0, 35);
        g.drawImageAt (half, 0, 65);
    }
    savePreferencesPicture (picture, "preferences_laf_controls.png");
}

TEST (PreferencesLookAndFeel, ButtonsAndComboBoxesAreFlat)
{
    SvPreferencesLAF laf (350);
    juce::TextButton button ("RESET");
    button.setSize (100, 30);

    // The flags are highlighted, then down. This button is pressed but not hovered and still gets
    // the unchanged colour, so pressing alone has no effect; only the hover call below shifts it.
    const auto plain = preferencesDrawInto (100, 30, [&] (juce::Graphics& g)
                                            { laf.drawButtonBackground (g, button, juce::Colours::red, false, true); });
    const auto hover = preferencesDrawInto (100, 30, [&] (juce::Graphics& g)
                                            { laf.drawButtonBackground (g, button, juce::Colours::red, true, false); });
    EXPECT_EQ (plain.getPixelAt (50, 15), SvColours::preferencesTextButtonBg) << "the given colour is ignored";
    EXPECT_EQ (hover.getPixelAt (50, 15), SvColours::preferencesTextButtonBg.contrasting (0.05f));

    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setSize (120, 24);
    // Draws the box afresh at each call, so the result follows the enabled state of that moment.
    // The button rectangle is passed as zeros, so the arrow's position cannot come from it.
    const auto arrowOf = [&]
    {
        const auto image = preferencesDrawInto (120, 24, [&] (juce::Graphics& g)
                                                { laf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
        return image.getPixelAt (107, 10); // inside the triangle, which spans 102.5 to 113.5 at its top
    };

    EXPECT_TRUE (coloursAreClose (arrowOf(), SvColours::preferencesPropertyEnabledText, 40));
    box.setEnabled (false);
    EXPECT_TRUE (coloursAreClose (arrowOf(), SvColours::preferencesPropertyDisabledText, 40));
    // Detached before the box and the look-and-feel go out of scope.
    box.setLookAndFeel (nullptr);
}
