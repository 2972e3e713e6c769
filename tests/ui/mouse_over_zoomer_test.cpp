// The hover zoom: the transform of a zoom amount, full size at once while the pointer is inside,
// five steps back to normal once it has left, and the end of the zoom. The timer is driven by
// calling its callback; where the pointer is comes from placing the component around or away
// from it.

#include <ui/sv_mouse_over_zoomer.h>

#include <gtest/gtest.h>

#include <vector>

namespace mouseoverzoomertest
{
TEST (MouseOverZoomer, AZoomScalesTheComponentAboutItsCentreByTheAmountInPixels)
{
    juce::Component parent, zoomed;
    parent.addAndMakeVisible (zoomed);
    zoomed.setBounds (10, 20, 100, 40);

    MouseOverZoomer zoomer (zoomed, zoomed, MouseOverZoomer::zoomOnDragHover);
    std::vector<float> told;
    zoomer.onZoomChanged = [&told] (float fraction) { told.push_back (fraction); };

    zoomer.applyZoom (3.0f);

    const auto shown = zoomed.getBounds().toFloat().transformedBy (zoomed.getTransform());
    EXPECT_NEAR (shown.getWidth(), 103.0f, 0.01f);
    EXPECT_NEAR (shown.getHeight(), 41.2f, 0.01f);
    EXPECT_NEAR (shown.getCentreX(), 60.0f, 0.01f);
    EXPECT_NEAR (shown.getCentreY(), 40.0f, 0.01f);
    EXPECT_EQ (zoomed.getBounds(), juce::Rectangle<int> (10, 20, 100, 40)) << "the layout is unchanged";
    EXPECT_EQ (told, std::vector<float>{1.0f});
}

TEST (MouseOverZoomer, GrowsAtOnceWhileThePointerIsInsideAndShrinksInFiveStepsAfterwards)
{
    // A component without parent is placed in screen coordinates: one covering any pointer
    // position, then one far from it.
    juce::Component watched;
    watched.setBounds (-100000, -100000, 200000, 200000);
    MouseOverZoomer zoomer (watched, watched, MouseOverZoomer::zoomOnHover);
    std::vector<float> told;
    zoomer.onZoomChanged = [&told] (float fraction) { told.push_back (fraction); };

    zoomer.timerCallback();
    EXPECT_FLOAT_EQ (zoomer.getZoom(), zoomer.getMaximumZoom());
    EXPECT_EQ (zoomer.getTimerInterval(), 100);

    zoomer.timerCallback(); // still inside: nothing changes
    EXPECT_EQ (told.size(), 1u);

    watched.setBounds (-300000, -300000, 100, 40);
    std::vector<float> zooms;

    for (int i = 0; i < 5; ++i)
    {
        zoomer.timerCallback();
        zooms.push_back (zoomer.getZoom());
        EXPECT_EQ (zoomer.getTimerInterval(), 33);
    }

    ASSERT_EQ (zooms.size(), 5u);
    EXPECT_NEAR (zooms[0], 2.4f, 0.001f);
    EXPECT_NEAR (zooms[3], 0.6f, 0.001f);
    EXPECT_EQ (zooms[4], 0.0f) << "exactly back to none";

    zoomer.timerCallback();
    EXPECT_FALSE (zoomer.isTimerRunning());
    EXPECT_TRUE (watched.getTransform().isIdentity());
    EXPECT_EQ (told.back(), 0.0f);
}

TEST (MouseOverZoomer, InDragModeAPlainHoverStartsNothing)
{
    juce::Component parent, watched;
    parent.addAndMakeVisible (watched);
    watched.setBounds (0, 0, 50, 20);
    MouseOverZoomer dragOnly (watched, watched, MouseOverZoomer::zoomOnDragHover);
    MouseOverZoomer hover (watched, watched, MouseOverZoomer::zoomOnHover);

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent enter (mouse, {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &watched, &watched,
                                  juce::Time::getCurrentTime(), {5.0f, 5.0f}, juce::Time::getCurrentTime(), 0,
                                  false);
    dragOnly.mouseEnter (enter);
    hover.mouseEnter (enter);

    EXPECT_FALSE (dragOnly.isTimerRunning()) << "no drag container, no drag";
    EXPECT_TRUE (hover.isTimerRunning());
}
} // namespace mouseoverzoomertest
