#include <common/sv_test_support.h>
#include <ui/sv_appear_on_mouse_over.h>

namespace
{
/** A window holding the watched component on the left and the target to its right, outside it. */
class HoverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (100, 100, 300, 100);
        window.addAndMakeVisible (watched);
        window.addChildComponent (target);
        watched.setBounds (0, 0, 100, 100);
        target.setBounds (150, 0, 100, 100);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override { window.removeFromDesktop(); }

    /** The pointer's enter and exit events are delivered by hand: pointer warps on a virtual X
        server do not reliably produce them. Where the pointer is still matters, because the
        hover helper asks the system for it.
    */
    static juce::MouseEvent eventAt (juce::Component& component, juce::Point<int> screenPosition)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        mouse.setScreenPosition (screenPosition.toFloat());
        auto local = component.getLocalPoint (nullptr, screenPosition).toFloat();

        return juce::MouseEvent (mouse, local, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                 juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 0, false);
    }

    juce::Component window, watched, target;
};
} // namespace

TEST_F (HoverFixture, TargetShowsOnEnterAndHidesOnceThePointerHasLeftTheWatchedArea)
{
    Sv::AppearOnMouseOver hover (watched, target);

    hover.mouseEnter (eventAt (watched, watched.getScreenBounds().getCentre()));
    EXPECT_TRUE (target.isVisible());

    // Travelling onto the target, which lies outside the watched component, hides it again.
    hover.mouseExit (eventAt (watched, target.getScreenBounds().getCentre()));
    EXPECT_TRUE (target.isVisible()); // not at once: the pointer may just be crossing over
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !target.isVisible(); }));
}

TEST_F (HoverFixture, StaysWhileThePointerIsStillInsideTheWatchedArea)
{
    Sv::AppearOnMouseOver hover (watched, target);

    hover.mouseEnter (eventAt (watched, watched.getScreenBounds().getCentre()));
    hover.mouseExit (eventAt (watched, watched.getScreenBounds().getCentre().translated (10, 10)));
    svtest::pumpMessagesFor (300);

    EXPECT_TRUE (target.isVisible());
}

TEST_F (HoverFixture, ADeletedTargetIsForgotten)
{
    auto doomed = std::make_unique<juce::Component>();
    window.addChildComponent (*doomed);

    Sv::AppearOnMouseOver hover (watched, *doomed);
    doomed.reset();

    hover.mouseEnter (eventAt (watched, watched.getScreenBounds().getCentre()));
    hover.mouseExit (eventAt (watched, {5, 5}));
    svtest::pumpMessagesFor (300); // the timer would fire here; nothing may touch the dead target
}

//==============================================================================
namespace
{
/**
    A cover with a title inside it and, over it, the target as a sibling (as a store tile places
    its buttons), in a window on the desktop with room to the right of the cover. The pointer is
    moved by events handed to the window's peer, the path the windowing system's events take, so
    the hover helper hears of entering and leaving from the component tree itself.
*/
class HoverTreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (100, 100, 300, 200);
        window.addAndMakeVisible (cover);
        cover.setBounds (0, 0, 200, 200);
        cover.addAndMakeVisible (title);
        title.setBounds (20, 20, 60, 20);
        window.addChildComponent (target);
        target.setBounds (40, 70, 117, 65);
        window.addToDesktop (0);
        window.setVisible (true);
        svtest::pumpMessagesUntil ([&] { return window.isShowing(); });
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** Moves the pointer to a point of the window, by the system and through the peer. */
    void moveTo (juce::Point<int> inWindow)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = window.localPointToGlobal (inWindow).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (onScreen), {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    juce::Component window, cover, title, target;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (HoverTreeFixture, MovingOverTheCoverItsChildrenAndTheTargetKeepsTheTargetShown)
{
    Sv::AppearOnMouseOver hover (cover, target);
    moveTo ({250, 100}); // start outside
    ASSERT_FALSE (target.isVisible());

    moveTo ({100, 20});
    EXPECT_TRUE (target.isVisible());

    // The route over the title (a child of the cover) and onto the target (over the cover, not a
    // child of it): each step leaves one component for another, yet the pointer never leaves the
    // cover's area.
    const juce::Point<int> route[] = {{30, 30}, {100, 30}, {60, 90}, {100, 100}, {150, 180}};

    for (auto point : route)
    {
        moveTo (point);
        svtest::pumpMessagesFor (150); // longer than the leave check's interval
        EXPECT_TRUE (target.isVisible()) << "at " << point.toString();
    }

    EXPECT_TRUE (target.isShowing());
    EXPECT_EQ (window.getIndexOfChildComponent (&target), window.getNumChildComponents() - 1); // in front
}

TEST_F (HoverTreeFixture, LeavingTheCoversAreaHidesTheTargetAndComingBackShowsItAgain)
{
    Sv::AppearOnMouseOver hover (cover, target);

    // Leaving straight from the cover, and leaving from the target that lies over it.
    const juce::Point<int> lastInside[] = {{100, 20}, {100, 100}};

    for (auto inside : lastInside)
    {
        SCOPED_TRACE ("last inside at " + inside.toString());
        moveTo ({100, 20});
        moveTo (inside);
        ASSERT_TRUE (target.isVisible());

        moveTo ({250, 100});
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !target.isVisible(); }));
    }
}

TEST_F (HoverTreeFixture, ADeletedCoverLeavesNothingBehind)
{
    window.removeChildComponent (&cover);
    auto doomedCover = std::make_unique<juce::Component>();
    window.addAndMakeVisible (*doomedCover);
    doomedCover->setBounds (0, 0, 200, 200);

    auto hover = std::make_unique<Sv::AppearOnMouseOver> (*doomedCover, target);
    moveTo ({100, 20});
    ASSERT_TRUE (target.isVisible());
    moveTo ({250, 100});

    // Gone while the leave check is pending: the check no longer has an area to keep the
    // target for, and the helper's own end must not reach for the cover.
    doomedCover.reset();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !target.isVisible(); }));
    hover.reset();
}

TEST_F (HoverTreeFixture, ThePointerOnTheCoversLastHalfPixelOfAScaledDisplayIsStillOverIt)
{
    Sv::AppearOnMouseOver hover (cover, target);
    auto& desktop = juce::Desktop::getInstance();
    desktop.setGlobalScaleFactor (2.0f);
    svtest::deliverPendingMessages();

    moveTo ({100, 20});
    ASSERT_TRUE (target.isVisible());

    // The pointer leaves, then comes back before the leave check runs, to half a logical pixel
    // inside the cover's right edge, where a whole physical pixel of a doubled display lies.
    moveTo ({250, 100});
    const auto edge = cover.getScreenBounds().toFloat().getTopRight().translated (-0.5f, 50.0f);
    desktop.getMainMouseSource().setScreenPosition (edge);
    const auto seen = desktop.getMainMouseSource().getScreenPosition();
    svtest::pumpMessagesFor (250);
    const auto stillShown = target.isVisible();

    desktop.setGlobalScaleFactor (1.0f);
    svtest::deliverPendingMessages();

    if (seen != edge)
        GTEST_SKIP() << "the display cannot place the pointer between logical pixels";

    EXPECT_TRUE (stillShown);
}
