/*
 * Draws single controls with the look into transparent images and compares chosen pixels with
 * fixed colours, then checks the labels, alert windows and fonts that the look hands out. Handlers
 * and drawing methods are mostly called directly, so few tests need a real window. The later tests
 * count references to the shared look and tooltip window; these counts belong to the whole
 * process, so a holder left over from an earlier test would upset them. The last test saves
 * pictures for viewing by eye.
 */
#include <zel/gui/zel_look_and_feel.h>

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace look_and_feel_test
{
/** Each channel within a few levels: gradients and anti-aliasing round differently. */
::testing::AssertionResult isNear (juce::Colour actual, juce::Colour expected, int tolerance = 4)
{
    // The limit is inclusive: with the default tolerance a channel may be off by 4 but not by 5.
    // Alpha is compared like the colours.
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed()) &&
        close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
}

// The last argument clears the image to transparent, which lets the tests read alpha 0 as "nothing
// was drawn here".
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

/** Every test draws with its own look; components use it as theirs. */
class LookAndFeelZLTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a colour set on the look in one test does
    // not reach the next. As a member it also outlives the components declared in a test body.
    zel::LookAndFeelZL look;
};

TEST_F (LookAndFeelZLTest, ButtonsAreSilverWhateverTheirColourAndDarkerWhenHighlightedOrPressed)
{
    // The two effects multiply: highlighted gives 0.9, pressed gives 0.8, and both together 0.9 *
    // 0.8 = 0.72.
    const struct
    {
        bool highlighted, down;
        float k;
    } cases[]{{false, false, 1.0f}, {true, false, 0.9f}, {false, true, 0.8f}, {true, true, 0.72f}};

    juce::TextButton button;
    button.setLookAndFeel (&look);
    button.setSize (100, 30);

    for (const auto& c : cases)
    {
        auto image = blankImage (100, 30);
        juce::Graphics g (image);
        // Red is passed as the button's colour just to show that it has no influence: the pixels
        // below must come out silver.
        look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);

        // 0xc0 is 192, so a pressed button starts near 154 at the top and ends near 108 at the
        // bottom, 0.7 of that. Row 28 is not exactly the end of the gradient, hence the wider
        // tolerance there.
        const auto top = juce::Colour (0xffc0c0c0).withMultipliedBrightness (c.k);
        EXPECT_TRUE (isNear (image.getPixelAt (50, 1), top)) << "k " << c.k;
        EXPECT_TRUE (isNear (image.getPixelAt (50, 28), top.withMultipliedBrightness (0.7f), 12))
            << "k " << c.k;
        EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0) << "the pill leaves a pixel free at its edges";
    }

    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelZLTest, ToggleButtonsAreYellowWhenOnAndDarkGreyWhenOff)
{
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&look);
    toggle.setSize (60, 20);

    for (const bool on : {true, false})
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        auto image = blankImage (60, 20);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);

        // x 5 lies in the body and x 0 on the outline, so the two checks tell the fill colour from
        // the border colour.
        EXPECT_EQ (image.getPixelAt (5, 10), on ? juce::Colour (0xffffff00) : juce::Colour (0xff555555));
        EXPECT_EQ (image.getPixelAt (0, 10), on ? juce::Colours::white : juce::Colour (0xff202020));
    }

    toggle.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelZLTest, ToggleButtonShowsTheFocusOutlineWhenAChildHasTheFocus)
{
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&look);
    // Magenta is neither of the outline colours used without focus, white and 0xff202020, so
    // finding it at the edge proves the focus branch was taken.
    toggle.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff00ff));
    toggle.setBounds (0, 0, 60, 20);

    juce::Component child;
    child.setWantsKeyboardFocus (true);
    child.setBounds (20, 5, 10, 10);
    toggle.addAndMakeVisible (child);

    // A component can take the keyboard focus only while it is showing in a native window, so this
    // test needs the desktop where the other drawing tests do not.
    toggle.addToDesktop (0);
    toggle.setVisible (true);
    child.grabKeyboardFocus();
    // The window system grants focus by way of messages, so they are pumped until the child has it
    // or 5 seconds have passed.
    svtest::pumpMessagesUntil ([&] { return child.hasKeyboardFocus (false); }, 5000);

    // Without a focused child the drawing below would show the ordinary outline, which says
    // nothing about the look, so the test is skipped and not failed.
    if (!child.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no window the keyboard focus";

    auto image = blankImage (60, 20);
    {
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);
    }
    // The focus sits in the child and not in the toggle itself, so the look has to count children
    // in. The body keeps its "off" colour: focus changes the outline alone.
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xffff00ff));
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colour (0xff555555));

    toggle.removeFromDesktop();
    toggle.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelZLTest, TreeViewBoxIsAnOddDarkSquareWithSilverBars)
{
    const juce::Colour silver (0xffc0c0c0), dark (0xff2e2d2c);

    // A 20 x 20 area: s = 11 at (4, 4), centre 5, bars 6 pixels long.
    for (const bool open : {true, false})
    {
        auto image = blankImage (20, 20);
        juce::Graphics g (image);
        // The red background colour passed in must not show: the inside is expected to be the
        // fixed dark colour.
        look.drawTreeviewPlusMinusBox (g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::Colours::red, open, true);

        // The square covers pixels 4 to 14 in both directions, since 4 + 11 - 1 = 14. Pixels 3 and
        // 15 are therefore the first ones outside, and 4 + 5 = 9 is the middle where the bars
        // cross.
        EXPECT_EQ (image.getPixelAt (4, 4), silver) << "outline";
        EXPECT_EQ (image.getPixelAt (14, 14), silver) << "outline";
        EXPECT_EQ (image.getPixelAt (3, 9).getAlpha(), 0) << "nothing outside the square";
        EXPECT_EQ (image.getPixelAt (15, 9).getAlpha(), 0) << "nothing outside the square";
        EXPECT_EQ (image.getPixelAt (5, 5), dark);
        EXPECT_EQ (image.getPixelAt (9, 9), silver) << "middle of the bars";
        EXPECT_EQ (image.getPixelAt (7, 9), silver) << "horizontal bar";
        // (9, 7) is on the vertical bar but off the horizontal one, so it alone tells a plus from
        // a minus.
        EXPECT_EQ (image.getPixelAt (9, 7), open ? dark : silver) << "vertical bar only when closed";
    }

    // A 5 x 30 area: 3.5 rounds to 4, made odd: s = 5 at (0, 12).
    auto image = blankImage (5, 30);
    juce::Graphics g (image);
    look.drawTreeviewPlusMinusBox (g, {0.0f, 0.0f, 5.0f, 30.0f}, juce::Colours::red, false, false);
    // The spare height is 30 - 5 = 25, half of it 12.5, cut to 12. The square thus covers rows 12
    // to 16, and rows 11 and 17 must stay empty.
    EXPECT_EQ (image.getPixelAt (0, 12), silver);
    EXPECT_EQ (image.getPixelAt (4, 16), silver);
    EXPECT_EQ (image.getPixelAt (2, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 17).getAlpha(), 0);
}

TEST_F (LookAndFeelZLTest, ComboBoxOutlineAndArrowFollowItsState)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (100, 20);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff00ff00));

    for (const bool enabled : {true, false})
    {
        box.setEnabled (enabled);
        auto image = blankImage (100, 20);
        juce::Graphics g (image);
        // The button area is the 20 pixels from x 80 to the right edge; the arrow pixel checked
        // below lies inside it.
        look.drawComboBox (g, 100, 20, false, 80, 0, 20, 20, box);

        EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xff00ff00)) << "1-pixel outline";
        // The image stores colours multiplied by alpha: 0x10 at alpha 0x80 is kept as about 8 and
        // comes back as 15 or 16, so one level of difference is allowed.
        EXPECT_TRUE (isNear (image.getPixelAt (1, 10), juce::Colour (0x80101010), 1))
            << "fill inside the outline";
        // Comparing the result with the flag covers both cases: the grey must be there when
        // enabled and must be missing when disabled.
        EXPECT_EQ (image.getPixelAt (88, 6) == juce::Colour (0xff808080), enabled)
            << "arrow only when enabled";
    }

    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelZLTest, HorizontalSliderHasElevenTicksAndAThinTrackFilledToTheValue)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setSize (102, 20);

    auto image = blankImage (102, 20);
    {
        juce::Graphics g (image);
        // The value position is 50 on a track from 0 to 102. The width of 102 makes the ticks fall
        // exactly 10 pixels apart, as (102 - 2) / 10 = 10.
        look.drawLinearSliderBackground (g, 0, 0, 102, 20, 50.0f, 0.0f, 102.0f,
                                         juce::Slider::LinearHorizontal, slider);
    }

    // Ticks at x + 1.5, x + 11.5, ... x + 101.5: the strong ones at both ends and in the middle.
    for (int i = 0; i <= 10; ++i)
    {
        // The pixel column is the tick position without its half: tick 3 at 31.5 is read at column
        // 31.
        const auto column = 1 + 10 * i;
        const bool major = i == 0 || i == 5 || i == 10;
        EXPECT_TRUE (isNear (image.getPixelAt (column, 2),
                             juce::Colour (0xff808080).withAlpha (major ? 0.6f : 0.2f), 8))
            << "tick " << i;
        // Half a step further on there must be a gap. For the last tick this is x 106, beyond the
        // image, where getPixelAt returns transparent black.
        EXPECT_EQ (image.getPixelAt (column + 5, 2).getAlpha(), 0) << "between ticks " << i;
    }

    // The track is rows 8 to 11; up to the value it is the fill colour at 0.7 brightness (not hot).
    EXPECT_EQ (image.getPixelAt (25, 9), juce::Colour (0xffffff00).withMultipliedBrightness (0.7f));
    EXPECT_EQ (image.getPixelAt (75, 9), juce::Colour (0xff555555));
    EXPECT_EQ (image.getPixelAt (75, 13).getAlpha(), 0);

    auto bar = blankImage (20, 50);
    {
        juce::Graphics g (bar);
        look.drawLinearSlider (g, 0, 0, 20, 50, 25.0f, 0.0f, 50.0f, juce::Slider::LinearBarVertical, slider);
    }
    // The value sits at y 25 and this pixel is below it, in the part a vertical bar fills.
    EXPECT_EQ (bar.getPixelAt (10, 45), juce::Colour (0xff1a1a1a)) << "vertical bars are only filled";

    slider.setLookAndFeel (nullptr);
}

// Builds an event at (5, 5) with no buttons, clicks or drag, so that handlers can be called
// directly without moving a real pointer. The component is both the target and the origin of the
// event.
juce::MouseEvent mouseEventOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            {5.0f, 5.0f},
            {},
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            {5.0f, 5.0f},
            now,
            0,
            false};
}

TEST_F (LookAndFeelZLTest, SliderTextBoxesFollowTheSliderStyleAndKeepTheWheelFromTheSlider)
{
    // The expectations by slider style: only the vertical bar gets the label class of its own and
    // the smaller font, while both bar styles get a translucent editor background.
    const struct
    {
        juce::Slider::SliderStyle style;
        bool verticalBar;
        juce::uint8 editorAlpha;
        float fontHeight;
    } cases[]{{juce::Slider::LinearBarVertical, true, 0xb2, 10.0f},
              {juce::Slider::LinearBar, false, 0xb2, 13.0f},
              {juce::Slider::LinearHorizontal, false, 0xff, 13.0f},
              {juce::Slider::RotaryVerticalDrag, false, 0xff, 13.0f}};

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::TextBoxBelow);
        slider.setLookAndFeel (&look);
        // The alpha of 0x40 is there to be replaced, not multiplied: a bar's editor must get
        // 0xb2102030 and the other styles 0xff102030.
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x40102030));
        slider.setRange (0.0, 10.0, 1.0);
        // The middle of the range leaves room in both directions, so a wheel step that reached the
        // slider would change the value and not be stopped at a limit.
        slider.setValue (5.0);
        slider.setBounds (0, 0, 60, 120);

        // The look returns a plain pointer that the caller has to delete, as a slider does with
        // its own box.
        std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
        // The two checks are opposites, so a box must be exactly one of the two classes; this also
        // fails if one class is derived from the other.
        EXPECT_EQ (dynamic_cast<zel::SliderLabelCompVerticalBar*> (box.get()) != nullptr, c.verticalBar);
        EXPECT_EQ (dynamic_cast<zel::LookAndFeelZL::SliderLabelComp*> (box.get()) != nullptr, !c.verticalBar);
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xffc0c0c0));
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId),
                   c.verticalBar ? juce::Colour (0xff505050) : juce::Colour (0x00000000));
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId),
                   juce::Colour (0x00102030).withAlpha (c.editorAlpha));
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), c.fontHeight);

        // A plain label passes the wheel on to its parent, the slider, which would change its value.
        slider.addAndMakeVisible (*box);
        juce::MouseWheelDetails wheel{0.0f, 1.0f, false, false, false};
        box->mouseWheelMove (mouseEventOn (*box), wheel);
        EXPECT_EQ (slider.getValue(), 5.0);

        // Adding a child by reference does not hand over ownership. The box leaves the slider here
        // and is then deleted by its unique_ptr.
        slider.removeChildComponent (box.get());
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelZLTest, VerticalBarTextBoxBrightensWhileTheMouseIsOverIt)
{
    zel::SliderLabelCompVerticalBar box;
    box.mouseEnter (mouseEventOn (box));
    EXPECT_EQ (box.findColour (juce::Label::textColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (box.findColour (juce::Label::outlineColourId), juce::Colour (0xffc0c0c0));

    box.mouseExit (mouseEventOn (box));
    // Leaving sets a dimmer text and outline than hovering. These are not the 0xffc0c0c0 and
    // 0xff505050 that the look gives to a vertical bar's box when it creates one.
    EXPECT_EQ (box.findColour (juce::Label::textColourId), juce::Colour (0xffadadad));
    EXPECT_EQ (box.findColour (juce::Label::outlineColourId), juce::Colour (0xff2e2d2c));
}

TEST_F (LookAndFeelZLTest, TooltipIsTranslucentBlackEvenWhenTooSmallForItsText)
{
    look.setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff00ff00));

    auto image = blankImage (3, 3);
    juce::Graphics g (image);
    look.drawTooltip (g, "a tip that cannot fit", 3, 3);

    // In a 3 x 3 tooltip the outline takes the outer ring and leaves (1, 1) as the one inner
    // pixel, which shows the background alone: black at alpha 0xcc, or 80 percent.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xcc000000)) << "no text drawn in a 0 x 0 area";
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff00ff00));
}

TEST_F (LookAndFeelZLTest, AlertBoxShowsTheBannerOnlyWithAnIcon)
{
    const juce::SharedResourcePointer<zel::IconFontSet> icons;
    // The banner's width and pixels are read below, so a missing image has to stop the test here.
    ASSERT_TRUE (icons->imageA.isValid());

    for (const auto icon : {juce::MessageBoxIconType::NoIcon, juce::MessageBoxIconType::InfoIcon})
    {
        juce::AlertWindow alert ("Title", "Message", icon);
        alert.setLookAndFeel (&look);
        alert.setSize (400, 200);

        // An empty layout keeps message text out of the picture, so the checked pixels come from
        // the outline, background and banner.
        juce::TextLayout layout;
        auto image = blankImage (400, 200);
        {
            juce::Graphics g (image);
            look.drawAlertBox (g, alert, {20, 20, 360, 100}, layout);
        }

        EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::white) << "outline";

        // The banner is wider than the alert: its right part shows at the top-right corner.
        const auto bannerPixel = icons->imageA.getPixelAt (icons->imageA.getWidth() - 5, 5);
        const auto backgroundPixel = juce::Colour (0xff2e2e2e);
        // The banner is aligned to the right: x 395 of the 400-pixel alert shows x 645 of the
        // 650-pixel image, both 5 pixels from the right edge.
        EXPECT_EQ (image.getPixelAt (395, 5),
                   icon == juce::MessageBoxIconType::NoIcon ? backgroundPixel : bannerPixel);

        alert.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelZLTest, AlertButtonsGetReturnEscapeAndDistinctFirstLetters)
{
    // Looks up a button by its text and asks whether the key triggers it. A missing button records
    // a failure of its own, because the returned false would otherwise satisfy an EXPECT_FALSE.
    const auto has =
        [] (const std::unique_ptr<juce::AlertWindow>& alert, const juce::String& text, juce::KeyPress key)
    {
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == text)
                return button->isRegisteredForShortcut (key);

        ADD_FAILURE() << "no button " << text;
        return false;
    };
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

    // With two buttons the first takes Return and the second Escape. First letters are compared
    // without regard to case, so "Save" claims the s and "skip" is left with Escape only.
    std::unique_ptr<juce::AlertWindow> two (
        look.createAlertWindow ("t", "m", "Save", "skip", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
    ASSERT_EQ (two->getNumButtons(), 2);
    EXPECT_TRUE (has (two, "Save", returnKey));
    EXPECT_TRUE (has (two, "Save", juce::KeyPress ('s')));
    EXPECT_TRUE (has (two, "skip", escapeKey));
    EXPECT_FALSE (has (two, "skip", juce::KeyPress ('s'))) << "the same letter goes to the first button only";

    // With three buttons none is the default: Return does nothing for "Yes", the first two answer
    // to their letters, and the last has Escape but no letter.
    std::unique_ptr<juce::AlertWindow> three (look.createAlertWindow (
        "t", "m", "Yes", "No", "Cancel", juce::MessageBoxIconType::NoIcon, 3, nullptr));
    ASSERT_EQ (three->getNumButtons(), 3);
    EXPECT_TRUE (has (three, "Yes", juce::KeyPress ('y')));
    EXPECT_FALSE (has (three, "Yes", returnKey));
    EXPECT_TRUE (has (three, "No", juce::KeyPress ('n')));
    EXPECT_TRUE (has (three, "Cancel", escapeKey));
    EXPECT_FALSE (has (three, "Cancel", juce::KeyPress ('c')));

    // A single button takes both keys, so either one closes the alert.
    std::unique_ptr<juce::AlertWindow> one (
        look.createAlertWindow ("t", "m", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
    EXPECT_TRUE (has (one, "OK", returnKey));
    EXPECT_TRUE (has (one, "OK", escapeKey));
}

TEST_F (LookAndFeelZLTest, FontsResolveToTheEmbeddedFaces)
{
    const auto fontAwesome = look.getTypefaceForFont (juce::Font ("FontAwesome", 12.0f, juce::Font::plain));
    ASSERT_NE (fontAwesome, nullptr);
    EXPECT_EQ (fontAwesome->getName(), "FontAwesome");

    // The base font is the bold one, so this lookup covers the bold face and the plain "Segoe UI"
    // below covers the regular one.
    const auto bold = look.getTypefaceForFont (look.getBaseFont());
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getName(), "Inter") << "the stand-in for Segoe UI";
    EXPECT_EQ (bold->getStyle(), "Bold");

    const auto regular = look.getTypefaceForFont (juce::Font ("Segoe UI", 12.0f, juce::Font::plain));
    ASSERT_NE (regular, nullptr);
    EXPECT_EQ (regular->getStyle(), "Regular");
}

TEST (IconFontSet, HoldsTheEmbeddedImagesAndIconFonts)
{
    const zel::IconFontSet icons;
    EXPECT_EQ (icons.imageA.getBounds(), juce::Rectangle<int> (650, 70));
    EXPECT_EQ (icons.imageB.getBounds(), juce::Rectangle<int> (513, 150));
    ASSERT_NE (icons.fontAwesome, nullptr);
    ASSERT_NE (icons.entypo, nullptr);
    EXPECT_EQ (icons.fontAwesome->getName(), "FontAwesome");
    EXPECT_EQ (icons.entypo->getName(), "fontello")
        << "Debian's Entypo keeps the name of the tool that made it";
}

TEST (LookAndFeelZLSharedFont, IsTheSharedLooksBaseFontRaisedAndHoldsTheLookForTheCallOnly)
{
    // The rise is added to the base height of 12, so 1.5 gives 13.5.
    const struct
    {
        float rise, height;
    } cases[] = {{0.0f, 12.0f}, {1.0f, 13.0f}, {1.5f, 13.5f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rise);
        const auto font = zel::LookAndFeelZL::getSharedFont (c.rise);
        EXPECT_EQ (font.getTypefaceName(), "Segoe UI");
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
    }

    // Each call on its own makes a look and deletes it again, with its tooltip window.
    const auto made = zel::detail::getSharedLookConstructionCount();
    zel::LookAndFeelZL::getSharedFont (0.0f);
    zel::LookAndFeelZL::getSharedFont (0.0f);
    EXPECT_EQ (zel::detail::getSharedLookConstructionCount(), made + 2);
    EXPECT_EQ (zel::detail::getSharedLookReferenceCount(), 0);
    {
        const juce::SharedResourcePointer<juce::TooltipWindow> tooltips;
        // The one reference is the pointer declared here. A look still alive from the calls above
        // would hold another and make it 2.
        EXPECT_EQ (tooltips.getReferenceCount(), 1);
    }

    // A look held elsewhere is used, and the count left as it was.
    {
        const juce::SharedResourcePointer<zel::LookAndFeelZL> held;
        const auto madeWhileHeld = zel::detail::getSharedLookConstructionCount();
        EXPECT_FLOAT_EQ (zel::LookAndFeelZL::getSharedFont (1.5f).getHeight(), 13.5f);
        EXPECT_EQ (zel::detail::getSharedLookConstructionCount(), madeWhileHeld);
        // The call takes a reference of its own and gives it back, leaving just the one in "held".
        EXPECT_EQ (zel::detail::getSharedLookReferenceCount(), 1);
    }

    // The result is the caller's own copy.
    auto first = zel::LookAndFeelZL::getSharedFont (0.0f);
    // Changing this copy must not reach the font behind the next call, which still has to be 12
    // high and bold.
    first.setHeight (30.0f);
    first.setTypefaceStyle ("Regular");
    const auto next = zel::LookAndFeelZL::getSharedFont (0.0f);
    EXPECT_FLOAT_EQ (next.getHeight(), 12.0f);
    EXPECT_EQ (next.getTypefaceStyle(), "Bold");

    // The framework look's popup menus take it raised by 1.5.
    zel::LookAndFeelZL look;
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.5f);
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), "Segoe UI");
}

TEST (LookAndFeelZLSharedFont, OffTheMessageThreadMakesNoLook)
{
    const auto made = zel::detail::getSharedLookConstructionCount();
    juce::Font font;
    // -1 cannot be a real count, so it would show that the worker never wrote its result.
    int referencesDuringCall = -1;

    std::thread worker (
        [&]
        {
            font = zel::LookAndFeelZL::getSharedFont (1.5f);
            // Read right after the call has returned, still on the worker, so it shows that the
            // call left no reference to a look behind.
            referencesDuringCall = zel::detail::getSharedLookReferenceCount();
        });
    // Joining first makes the worker's writes to both variables visible to the checks below.
    worker.join();

    EXPECT_EQ (font.getTypefaceName(), "Segoe UI");
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (font.getHeight(), 13.5f);
    EXPECT_EQ (zel::detail::getSharedLookConstructionCount(), made);
    // The font still has the right name, style and height, so away from the message thread it is
    // made without going through a look.
    EXPECT_EQ (referencesDuringCall, 0);
}

TEST (LookAndFeelZL, SharesOneTooltipWindowBetweenInstances)
{
    const juce::SharedResourcePointer<juce::TooltipWindow> tooltips;
    {
        zel::LookAndFeelZL first, second;
        // One reference is the pointer above and each look adds one. Once both looks are gone, the
        // count has to fall back to 1.
        EXPECT_EQ (tooltips.getReferenceCount(), 3);
    }
    EXPECT_EQ (tooltips.getReferenceCount(), 1);
}

TEST (SharedLookAndFeelZLDeathTest, IsNotDeletedAgainAfterTheShutdownSweep)
{
    // The child exits with 0 only if three steps hold: the look takes the window's count to 2, the
    // sweep clears both pointers to the look and brings the count to 1, and dropping the last
    // holder leaves it at 1.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // In a child process: the sweep deletes every juce::DeletedAtShutdown object of the process.
    // Each deletion of a look releases its reference to the shared tooltip window, so a second
    // deletion shows in the window's reference count.
    EXPECT_EXIT (
        {
            const juce::SharedResourcePointer<juce::TooltipWindow> tooltips;
            auto holder = std::make_unique<juce::SharedResourcePointer<zel::LookAndFeelZL>>();
            const juce::WeakReference<juce::LookAndFeel> look (holder->get());
            const bool heldByTheLook = tooltips.getReferenceCount() == 2;

            juce::DeletedAtShutdown::deleteAll();
            const bool sweptAway =
                look == nullptr && holder->get() == nullptr && tooltips.getReferenceCount() == 1;

            holder.reset(); // the last holder
            const bool deletedOnce = tooltips.getReferenceCount() == 1;
            std::exit (heldByTheLook && sweptAway && deletedOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
// Returns nothing because the ASSERT macros need a void function. A failed one leaves this
// function only, and the calling test carries on.
void writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    // A FileOutputStream continues at the end of an existing file, so an old picture has to go
    // first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << name;
}

/** The standard controls side by side, drawn with the look, for a person to look at. */
class ControlsUnderTheLook : public juce::Component
{
public:
    explicit ControlsUnderTheLook (juce::LookAndFeel& look)
    {
        // Set on the parent alone: children without a look of their own use that of their parent.
        setLookAndFeel (&look);

        for (auto* c :
             std::initializer_list<juce::Component*>{&plain, &pressed, &on, &off, &combo, &slider, &tabs})
            addAndMakeVisible (c);

        on.setToggleState (true, juce::dontSendNotification);
        pressed.setToggleState (true, juce::dontSendNotification);
        combo.addItemList ({"Kick", "Snare", "Hat"}, 1);
        // Item IDs start at 1 as given to addItemList, so ID 2 selects "Snare".
        combo.setSelectedId (2, juce::dontSendNotification);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.35, juce::dontSendNotification);
        tabs.addTab ("Loops", juce::Colour (0xff505050), 0);
        tabs.addTab ("One shots", juce::Colour (0xff505050), 1);

        plain.setBounds (10, 10, 120, 26);
        pressed.setBounds (140, 10, 120, 26);
        on.setBounds (10, 50, 80, 22);
        off.setBounds (100, 50, 80, 22);
        combo.setBounds (10, 86, 170, 24);
        slider.setBounds (10, 124, 250, 24);
        tabs.setBounds (10, 160, 250, 26);
        // The controls end at x 260; the space from 280 on is left for what paint draws directly.
        setSize (460, 200);
    }

    // Detaches the look, which belongs to the caller, before the child components are destroyed.
    ~ControlsUnderTheLook() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2e2d2c));

        auto& look = getLookAndFeel();
        // Tree boxes and tooltips are drawn through the look directly, since no child component
        // here would show them. The first box is closed and the second open.
        look.drawTreeviewPlusMinusBox (g, {280.0f, 10.0f, 20.0f, 20.0f}, juce::Colours::white, false, false);
        look.drawTreeviewPlusMinusBox (g, {310.0f, 10.0f, 20.0f, 20.0f}, juce::Colours::white, true, false);

        // The tooltip is drawn from (0, 0), so the origin is moved to its place; the saved state
        // puts the origin back when paint ends.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (280, 50);
        look.drawTooltip (g, "Drag to the arrangement", 160, 22);
    }

private:
    juce::TextButton plain{"Download"}, pressed{"Favourite"};
    juce::ToggleButton on{"Loop"}, off{"Sync"};
    juce::ComboBox combo;
    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::TabbedButtonBar tabs{juce::TabbedButtonBar::TabsAtTop};
};

TEST_F (LookAndFeelZLTest, ScreenshotOfTheStandardControls)
{
    ControlsUnderTheLook controls (look);
    // A snapshot paints the component and its children into an image without opening a window.
    const auto image = controls.createComponentSnapshot (controls.getLocalBounds(), true, 1.0f);

    // The front tab is a gradient: its top is brighter than its bottom.
    EXPECT_GT (image.getPixelAt (40, 163).getBrightness(), image.getPixelAt (40, 183).getBrightness());

    writeScreenshot (image, "zel_look_and_feel.png");

    std::unique_ptr<juce::AlertWindow> alert (
        look.createAlertWindow ("Export finished", "The loop was written to the export folder.", "OK", {}, {},
                                juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    // Set explicitly so that the snapshot is drawn with the fixture's look, and cleared again
    // below before the alert is deleted.
    alert->setLookAndFeel (&look);
    alert->setSize (420, 160);
    writeScreenshot (alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f),
                     "zel_alert_box.png");
    alert->setLookAndFeel (nullptr);
}
} // namespace look_and_feel_test
