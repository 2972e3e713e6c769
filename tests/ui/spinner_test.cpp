/*
 * Checks the spinner first as a plain drawing function and then as a component with a timer. The
 * ring tests pin down its geometry, its gradient and its rotation through pixels, which makes
 * drawSpinner() the reference that the component's own painting is compared with. The component
 * tests mostly call timerCallback() by hand, so the angle advances by a known number of ticks, and
 * the last one lets the real timer run. The angle moves on only while the spinner is visible, so
 * tests that need it to turn show the spinner first.
 */
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_spinner.h>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Draws on a clear image, so any pixel with an alpha above 0 belongs to the ring.
juce::Image renderSpinner (juce::Rectangle<float> bounds, float angle, juce::Colour colour, int width,
                           int height)
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);
    drawSpinner (g, bounds, angle, colour);
    return image;
}

// Calls paint() directly, which works for a hidden spinner as well and adds nothing to the image
// but the spinner's own drawing.
juce::Image paintSpinner (TransparentSpinner& spinner)
{
    auto image = imagecheck::makeClearImage (spinner.getWidth(), spinner.getHeight());
    juce::Graphics g (image);
    spinner.paint (g);
    return image;
}
} // namespace

//==============================================================================
TEST (SpinnerRing, ThicknessAndRadiusFollowTheWidthAlone)
{
    // The ring is 3 thick up to a width of 30 and 5 thick above it, as 30.5 shows. The radius is
    // half the width less the thickness: 30 / 2 - 3 = 12 and 31 / 2 - 5 = 10.5.
    const struct
    {
        juce::Rectangle<float> bounds;
        float thickness, radius;
    } cases[] = {
        {{0.0f, 0.0f, 30.0f, 30.0f}, 3.0f, 12.0f},
        {{0.0f, 0.0f, 31.0f, 31.0f}, 5.0f, 10.5f},
        {{0.0f, 0.0f, 30.5f, 30.5f}, 5.0f, 10.25f},
        {{0.0f, 0.0f, 16.0f, 16.0f}, 3.0f, 5.0f},
        {{0.0f, 0.0f, 60.0f, 60.0f}, 5.0f, 25.0f},
        {{10.0f, 20.0f, 30.0f, 80.0f}, 3.0f, 12.0f}, // height plays no part
        {{10.0f, 20.0f, 40.0f, 10.0f}, 5.0f, 15.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString());
        const auto ring = getSpinnerRingGeometry (c.bounds);
        EXPECT_FLOAT_EQ (ring.thickness, c.thickness);
        EXPECT_FLOAT_EQ (ring.radius, c.radius);
        // The height does count here: the centre is that of the whole rectangle, even though the
        // ring's size ignores it.
        EXPECT_EQ (ring.centre, c.bounds.getCentre());
    }
}

TEST (SpinnerRing, PaintsTheRingOfThatThicknessAndRadius)
{
    // Along the middle row: the ring covers the centre-distances radius +- thickness / 2.
    const struct
    {
        int width;
        // Pixel column x covers x to x + 1. Columns that the ring's edge crosses, such as 1 and 4
        // at a width of 30, are in neither list, as their alpha depends on antialiasing.
        std::initializer_list<int> painted, clear; // columns of the middle row
    } cases[] = {
        {30, {2, 3, 26, 27}, {0, 5, 6, 15, 24, 29}},       // from 1.5 to 4.5 and 25.5 to 28.5
        {31, {3, 4, 5, 6, 24, 27}, {0, 1, 8, 15, 22, 30}}, // from 2.5 to 7.5 and 23.5 to 28.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto size = (float)c.width;
        const auto image =
            renderSpinner ({0.0f, 0.0f, size, size}, 0.0f, juce::Colours::white, c.width, c.width);
        // Row 15 for both widths, next to or through the centre, where the ring's band is crossed
        // almost at a right angle.
        const int row = c.width / 2;

        for (int x : c.painted)
            EXPECT_GT (image.getPixelAt (x, row).getAlpha(), 0) << "column " << x;

        for (int x : c.clear)
            EXPECT_EQ (image.getPixelAt (x, row).getAlpha(), 0) << "column " << x;
    }
}

TEST (SpinnerRing, TheBrightHeadTurnsWithTheAngle)
{
    const juce::Colour colour (0xff405080);
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 30.0f, 30.0f);
    // Both points lie inside the band, which runs from 1.5 to 4.5 at the top and from 25.5 to 28.5
    // at the bottom.
    const juce::Point<int> top (15, 2), bottom (15, 27);

    const auto upright = renderSpinner (bounds, 0.0f, colour, 30, 30);
    const auto head = upright.getPixelAt (top.x, top.y);
    const auto tail = upright.getPixelAt (bottom.x, bottom.y);

    // The head is the colour, brighter and nearly opaque; the tail fades towards alpha 26.
    EXPECT_GT (head.getAlpha(), 220);
    EXPECT_LT (tail.getAlpha(), 60);
    EXPECT_GT (tail.getAlpha(), 0);
    EXPECT_GT (head.getBrightness(), colour.getBrightness() + 0.1f);
    EXPECT_NEAR (head.getHue(), colour.getHue(), 0.02f);

    // Half a turn puts the head at the bottom.
    const auto turned = renderSpinner (bounds, juce::MathConstants<float>::pi, colour, 30, 30);
    EXPECT_NEAR (turned.getPixelAt (bottom.x, bottom.y).getAlpha(), head.getAlpha(), 3);
    EXPECT_NEAR (turned.getPixelAt (top.x, top.y).getAlpha(), tail.getAlpha(), 3);
}

TEST (SpinnerRing, TurnsAboutTheCentreOfBoundsAnywhereInTheImage)
{
    const juce::Colour colour (0xffffc708);
    const auto atOrigin = renderSpinner ({0.0f, 0.0f, 31.0f, 31.0f}, 1.3f, colour, 31, 31);
    const auto moved = renderSpinner ({40.0f, 20.0f, 31.0f, 31.0f}, 1.3f, colour, 80, 60);

    // The gradient's edges round a little differently once moved; a ring turned about any other
    // point would be far off.
    EXPECT_TRUE (imagecheck::alphasAreClose (moved.getClippedImage ({40, 20, 31, 31}), atOrigin, 2));
    // The intersection equals the ink bounds only if the ring has left nothing outside its own
    // square.
    EXPECT_EQ (imagecheck::getInkBounds (moved).getIntersection ({40, 20, 31, 31}),
               imagecheck::getInkBounds (moved));
}

TEST (SpinnerRing, LeavesTheGraphicsStateAsItWas)
{
    auto image = imagecheck::makeClearImage (40, 40);
    juce::Graphics g (image);
    g.setColour (juce::Colours::green);
    drawSpinner (g, {0.0f, 0.0f, 20.0f, 20.0f}, 0.7f, juce::Colours::red);

    // Neither the gradient nor the rotation may leak into what the caller draws next.
    g.fillRect (30, 30, 5, 5);
    EXPECT_EQ (image.getPixelAt (32, 32), juce::Colours::green);
}

//==============================================================================
TEST (TransparentSpinner, StartsUprightWithItsTimerRunning)
{
    const juce::Colour colour (0xff3e3e3e);
    TransparentSpinner spinner (colour);
    spinner.setSize (30, 30);

    EXPECT_EQ (spinner.getAngle(), 0.0f);
    EXPECT_TRUE (spinner.isTimerRunning());
    EXPECT_EQ (spinner.getTimerInterval(), TransparentSpinner::tickIntervalMs);
    EXPECT_EQ (TransparentSpinner::tickIntervalMs, 30);
    EXPECT_TRUE (imagecheck::imagesAreEqual (
        paintSpinner (spinner), renderSpinner ({0.0f, 0.0f, 30.0f, 30.0f}, 0.0f, colour, 30, 30)));
}

TEST (TransparentSpinner, EachTickTurnsByATenthOfARadianWithinOneTurn)
{
    TransparentSpinner spinner (juce::Colours::white);
    spinner.setSize (24, 24);
    // A hidden spinner ignores its ticks, so without this the angle would stay at 0.
    spinner.setVisible (true);

    spinner.timerCallback();
    EXPECT_FLOAT_EQ (spinner.getAngle(), 0.1f);

    // Above 0, a whole turn comes off before the step.
    spinner.timerCallback();
    // The angle was 0.1, which is above 0, so it becomes 0.1 - 2 pi + 0.1, about -6.08.
    EXPECT_NEAR (spinner.getAngle(), 0.2f - twoPi, 1.0e-5f);

    spinner.timerCallback();
    EXPECT_NEAR (spinner.getAngle(), 0.3f - twoPi, 1.0e-5f);

    // Then it grows by 0.1 until it is above 0 again, and wraps once more.
    int ticksToPositive = 0;

    // The limit of 100 ends the loop if the angle should stop growing.
    while (spinner.getAngle() <= 0.0f && ticksToPositive < 100)
    {
        const auto before = spinner.getAngle();
        spinner.timerCallback();
        EXPECT_NEAR (spinner.getAngle() - before, 0.1f, 1.0e-4f);
        ++ticksToPositive;
    }

    // The start is about -5.983. After 59 steps the angle is still about -0.083, and the 60th
    // takes it to about 0.017.
    EXPECT_EQ (ticksToPositive, 60); // from 0.3 - 2 pi
    EXPECT_GT (spinner.getAngle(), 0.0f);
    EXPECT_LE (spinner.getAngle(), 0.1f);

    const auto positive = spinner.getAngle();
    spinner.timerCallback();
    EXPECT_NEAR (spinner.getAngle(), positive - twoPi + 0.1f, 1.0e-5f);

    // However long it runs, the angle stays within (0.1 - 2 pi, 0.1].
    for (int i = 0; i < 5000; ++i)
    {
        spinner.timerCallback();
        ASSERT_GT (spinner.getAngle(), 0.1f - twoPi - 1.0e-4f) << "tick " << i;
        ASSERT_LE (spinner.getAngle(), 0.1f + 1.0e-4f) << "tick " << i;
    }
}

TEST (TransparentSpinner, PaintsTheRingAtItsAngleAboutItsCentre)
{
    const juce::Colour colour (0xff85d6ff);
    TransparentSpinner spinner (colour);
    // Higher than wide, so the ring's centre is at (15.5, 20) and a spinner turning about the
    // centre of a square would show up.
    spinner.setSize (31, 40);
    spinner.setVisible (true);

    const auto upright = paintSpinner (spinner);

    for (int tick = 1; tick <= 20; ++tick)
    {
        spinner.timerCallback();

        // Compares after 5, 10, 15 and 20 ticks. These are 0.5 to 2 radians from the start, less
        // than a full turn, so none of them can look like the upright image.
        if (tick % 5 != 0)
            continue;

        SCOPED_TRACE (tick);
        const auto painted = paintSpinner (spinner);
        const auto expected = renderSpinner ({0.0f, 0.0f, 31.0f, 40.0f}, spinner.getAngle(), colour, 31, 40);
        EXPECT_TRUE (imagecheck::imagesAreEqual (painted, expected));
        EXPECT_FALSE (imagecheck::imagesAreEqual (painted, upright));
    }
}

TEST (TransparentSpinner, AHiddenSpinnerHoldsItsAngleAndContinuesWhenShown)
{
    TransparentSpinner spinner (juce::Colours::white);
    spinner.setSize (30, 30);

    // Components start hidden.
    spinner.timerCallback();
    EXPECT_EQ (spinner.getAngle(), 0.0f);

    spinner.setVisible (true);
    spinner.timerCallback();
    spinner.timerCallback();
    // Two ticks have brought the angle to 0.2 - 2 pi. It is negative, so the next step is a plain
    // 0.1 without a wrap, as the last check of this test relies on.
    const auto shownAngle = spinner.getAngle();
    const auto shownImage = paintSpinner (spinner);

    spinner.setVisible (false);

    for (int i = 0; i < 10; ++i)
        spinner.timerCallback();

    // Compared exactly, since a hidden spinner's ticks must not touch the angle at all.
    EXPECT_EQ (spinner.getAngle(), shownAngle);
    EXPECT_TRUE (imagecheck::imagesAreEqual (paintSpinner (spinner), shownImage));

    spinner.setVisible (true);
    spinner.timerCallback();
    // The ten hidden ticks are not made up for: the angle goes on by a single step.
    EXPECT_NEAR (spinner.getAngle(), shownAngle + 0.1f, 1.0e-5f);
}

TEST (TransparentSpinner, ItsTimerTurnsItWhileVisible)
{
    TransparentSpinner spinner (juce::Colours::white);
    spinner.setSize (30, 30);
    spinner.setVisible (true);

    // Here the messages are pumped so that the timer itself delivers the tick. One is enough, as
    // it takes the angle from 0 to 0.1.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return spinner.getAngle() != 0.0f; }));
}
