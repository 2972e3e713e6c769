/*
 * Paints the action buttons into off-screen images and judges them by their pixels: the fill, the
 * place of the label, the hover colour, the busy label and the turning ring. The tests paint
 * through paintButton, reduce the picture to a rectangle of matching pixels with inkWhere, and
 * compare that with positions worked out from the text width. The enabled state decides which look
 * is painted, so setEnabled (false) is the way the tests reach the busy look. Timer steps are made
 * by calling timerCallback directly, which keeps the angle independent of real time.
 */
#include <common/sv_test_support.h>
#include <ui/sv_action_buttons.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include "desktop_snapshot.h"
#include "image_checks.h"

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

// A background of middle brightness, so both ends of the ring's gradient differ from it.
const juce::Colour buttonBg (0xff806020);
const juce::Colour buttonFg (0xffffffff);

template <typename ButtonType>
juce::Image paintButton (ButtonType& button, bool isMouseOver = false, bool isDown = false)
{
    // The image starts clear, so whatever the button leaves unpainted stays transparent; the check
    // of the rounded corners reads that alpha.
    auto image = imagecheck::makeClearImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    button.paintButton (g, isMouseOver, isDown);
    return image;
}

/** The bounds of the pixels that the condition picks, looking only a margin in from the edges
    (3 pixels keep the rounded corners of a whole button out).
*/
R inkWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& condition, int margin = 3)
{
    const auto inner = image.getBounds().reduced (margin);
    // Matches are marked at their own coordinates on an image of the full size, so the result is
    // in the coordinates of the input and not of the reduced area.
    auto marked = imagecheck::makeClearImage (image.getWidth(), image.getHeight());

    for (int y = inner.getY(); y < inner.getBottom(); ++y)
        for (int x = inner.getX(); x < inner.getRight(); ++x)
            if (condition (image.getPixelAt (x, y)))
                marked.setPixelAt (x, y, juce::Colours::black);

    return imagecheck::getInkBounds (marked);
}

// Ring and text both count here, so a caller that wants one of them has to crop or paint over the
// other.
bool isNotBackground (juce::Colour c)
{
    return !imagecheck::coloursAreClose (c, buttonBg, 3);
}

// The wide tolerance takes in the paler edge pixels of the letters, so the measured width comes
// close to the font's own. The background stays out: even its strongest channel, red at 0x80, is
// 127 away from white.
bool isText (juce::Colour c)
{
    return imagecheck::coloursAreClose (c, buttonFg, 60);
}

// Measures idle labels as well as busy ones. The font has to match the one the button draws with,
// and rounding up gives whole pixels for the box positions built from it.
int busyTextWidth (const juce::String& text)
{
    return (int)std::ceil (juce::Font (16.0f).boldened().getStringWidthFloat (text));
}
} // namespace

//==============================================================================
TEST (ActionButton, FillsItsColourAndCentresItsLabelContrastedOnHoverOnly)
{
    ActionButton button ("BUY ALL", buttonBg, buttonFg);
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_EQ (button.getLabel(), "BUY ALL");
    button.setSize (200, 40);

    const auto normal = paintButton (button);
    // Half way down the left edge lies clear of both the rounded corners and the centred label, so
    // this pixel shows the plain fill.
    EXPECT_EQ (normal.getPixelAt (5, 20), buttonBg);
    EXPECT_LT (normal.getPixelAt (0, 0).getAlpha(), 64) << "the corners are rounded";

    const auto text = inkWhere (normal, isText);
    ASSERT_FALSE (text.isEmpty());
    // The gap to the left of the ink is compared with the gap to its right; they agree when the
    // label is centred.
    EXPECT_NEAR (text.getX(), 200 - text.getRight(), 2) << "centred horizontally";
    EXPECT_TRUE (text.getY() > 8 && text.getBottom() < 32) << "centred vertically: " << text.toString();
    EXPECT_NEAR (text.getWidth(), busyTextWidth ("BUY ALL"), 3) << "bold, 16 pixels";

    EXPECT_EQ (paintButton (button, true).getPixelAt (5, 20), buttonBg.contrasting (0.1f));
    EXPECT_TRUE (imagecheck::imagesAreEqual (paintButton (button, false, true), normal))
        << "pressing does not change the look";
}

//==============================================================================
TEST (ActionButtonWithSpinner, TurnsOnItsTimerAndAClickMakesItBusyUntilEnabledAgain)
{
    ActionButtonWithSpinner button ("BUY ALL", "Buying...", buttonBg, buttonFg);
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_EQ (button.getTimerInterval(), 30);
    EXPECT_EQ (button.getAngle(), 0.0f);

    // No messages are delivered during these calls, so the running timer cannot add steps of its
    // own: three steps of 0.1 give 0.3, up to float rounding.
    for (int i = 0; i < 3; ++i)
        button.timerCallback();

    EXPECT_NEAR (button.getAngle(), 0.3f, 1.0e-5f);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Stopped here so that finding it running after the click proves that the click started it.
    button.stopTimer();
    EXPECT_FALSE (button.isBusy());

    button.triggerClick();
    // triggerClick only posts a message, so neither the handler nor the busy state can be expected
    // before the messages are delivered.
    svtest::deliverPendingMessages();
    EXPECT_EQ (clicks, 1) << "the owner still hears the click";
    EXPECT_FALSE (button.isEnabled());
    EXPECT_TRUE (button.isBusy());
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_EQ (button.getTimerInterval(), 30);

    // Busy, it cannot be clicked again until whoever started the work enables it.
    button.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (clicks, 1);

    button.setEnabled (true);
    EXPECT_FALSE (button.isBusy());

    // A disabled parent makes it look busy as well.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    // The button's own flag is still on here; isEnabled in JUCE also asks the parents.
    EXPECT_TRUE (button.isBusy());
}

TEST (ActionButtonWithSpinner, ShowsTheLabelOrTheBusyLabelBesideTheRingCentredTogether)
{
    const struct
    {
        const char* label;
        const char* busyLabel;
        int w, h;
    } cases[] = {
        {"BUY ALL", "Buying...", 200, 40},
        {"BUY ALL", "", 200, 40}, // only the ring, centred in a 26-pixel span
        {"EXPORT", "Downloading", 240, 31},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.busyLabel) + " in " + juce::String (c.w) + "x" + juce::String (c.h));
        ActionButtonWithSpinner button (c.label, c.busyLabel, buttonBg, buttonFg);
        button.setSize (c.w, c.h);

        const auto idle = paintButton (button);
        const auto label = inkWhere (idle, isText);
        ASSERT_FALSE (label.isEmpty());
        EXPECT_NEAR (label.getX(), c.w - label.getRight(), 2);
        EXPECT_NEAR (label.getWidth(), busyTextWidth (c.label), 3);

        button.setEnabled (false);
        const auto busy = paintButton (button);

        const int textWidth = busyTextWidth (c.busyLabel);
        // The busy content is the text, a gap of 10 and a ring box of 16, centred as one span.
        // With a text width of 0 in 200x40 the span starts at (200 - 26) / 2 = 87, so the ring box
        // lies at 97, 12. A height of 31 gives y = 15 / 2 = 7 in whole numbers.
        const int spanX = (c.w - (textWidth + 26)) / 2;
        const R ringBox (spanX + textWidth + 10, (c.h - 16) / 2, 16, 16);

        // The crop lies well inside the button, so no margin is needed, and the bounds found are
        // relative to the ring box.
        const auto ring = inkWhere (busy.getClippedImage (ringBox), isNotBackground, 0);
        EXPECT_FALSE (ring.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (1, 1, 14, 14).contains (ring)) << ring.toString();

        // Outside the ring box there is only the busy label, left-aligned at the span's start.
        auto outsideRing = busy.createCopy();
        // A new Graphics draws in opaque black, the colour that the condition below leaves out. It
        // paints on a copy because juce images share their pixels when assigned.
        juce::Graphics (outsideRing).fillRect (ringBox);
        const auto rest = inkWhere (outsideRing, [] (juce::Colour x)
                                    { return isNotBackground (x) && x != juce::Colours::black; });

        if (textWidth == 0)
        {
            EXPECT_TRUE (rest.isEmpty()) << rest.toString();
            // The gap stays even without text, so the ring sits right of the button's middle: 97
            // to 113 in a width of 200.
            EXPECT_EQ (ringBox.getX(), (c.w - 26) / 2 + 10);
        }
        else
        {
            ASSERT_FALSE (rest.isEmpty());
            EXPECT_NEAR (rest.getX(), spanX, 2);
            EXPECT_LE (rest.getRight(), spanX + textWidth + 1);
        }
    }
}

TEST (ActionButtonWithSpinner, TheRingTurnsWithTheAngle)
{
    ActionButtonWithSpinner button ("BUY ALL", "", buttonBg, buttonFg);
    button.stopTimer();
    button.setSize (200, 40);
    button.setEnabled (false);
    // The ring box for a text width of 0, as worked out in the layout test above.
    const R ringBox (97, 12, 16, 16);

    const auto before = paintButton (button).getClippedImage (ringBox).createCopy();

    // Eight steps of 0.1 turn the ring by 0.8, enough for the gradient to look different.
    for (int i = 0; i < 8; ++i)
        button.timerCallback();

    const auto after = paintButton (button).getClippedImage (ringBox).createCopy();
    EXPECT_FALSE (imagecheck::imagesAreEqual (before, after)) << "the gradient turned with the ring";

    // The ring turns about its own centre, so it stays in its box.
    for (const auto* image : {&before, &after})
    {
        const auto ring = inkWhere (*image, isNotBackground, 0);
        EXPECT_FALSE (ring.isEmpty());
        EXPECT_TRUE (R (1, 1, 14, 14).contains (ring)) << ring.toString();
    }
}

//==============================================================================
TEST (ActionButtonScreenshot, BusyBuyButtonOnAPanel)
{
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        struct Panel : public juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (SvColours::dialogBg); }
        } panel;

        panel.setSize (520, 80);
        ActionButton idle ("BUY ALL", SvColours::dialogPrimaryButtonBg, SvColours::dialogPrimaryButtonFg);
        ActionButtonWithSpinner busy ("BUY ALL", "Buying...", SvColours::dialogPrimaryButtonBg,
                                      SvColours::dialogPrimaryButtonFg);
        idle.setBounds (20, 20, 220, 40);
        busy.setBounds (280, 20, 220, 40);
        panel.addAndMakeVisible (idle);
        panel.addAndMakeVisible (busy);
        busy.setEnabled (false);

        const auto image = svtest::snapshotOnDesktop (panel, "action_button_busy.png");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (5, 5), SvColours::dialogBg);
        // The busy button covers x 280 to 500 and y 20 to 60, so this point is 5 pixels inside its
        // left edge at half height, away from corners and label.
        EXPECT_EQ (image.getPixelAt (285, 40), SvColours::dialogPrimaryButtonBg);
    }

    // The inner block has destroyed the components by now, and lookAndFeel is still alive, so
    // nothing is left pointing at it when it goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
