#include <common/sv_test_support.h>
#include <ui/sv_appear_on_mouse_over.h>

namespace
{
/** A window holding the watched component on the left and the target to its right, outside it. */
class HoverFixture  : public ::testing::Test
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

    void TearDown() override
    {
        window.removeFromDesktop();
    }

    /** Moves the pointer as a user would, so that the components get their enter and exit events. */
    void moveMouseTo (juce::Point<int> screenPosition)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        mouse.setScreenPosition (screenPosition.toFloat());
        svtest::pumpMessagesFor (50);
    }

    juce::Component window, watched, target;
};
} // namespace

TEST_F (HoverFixture, TargetShowsWhileThePointerIsOverTheWatchedComponent)
{
    Sv::AppearOnMouseOver hover (watched, target);

    moveMouseTo (watched.getScreenBounds().getCentre());

    if (! watched.isMouseOver (true))
        GTEST_SKIP() << "this X server does not move the pointer";

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return target.isVisible(); }));

    // Travelling onto the target, which lies outside the watched component, hides it again.
    moveMouseTo (target.getScreenBounds().getCentre());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return ! target.isVisible(); }));
}

TEST_F (HoverFixture, ADeletedTargetIsForgotten)
{
    auto doomed = std::make_unique<juce::Component>();
    window.addChildComponent (*doomed);

    Sv::AppearOnMouseOver hover (watched, *doomed);
    doomed.reset();

    moveMouseTo (watched.getScreenBounds().getCentre());
    moveMouseTo ({ 5, 5 });
    svtest::pumpMessagesFor (200);   // the timer would fire here; nothing may touch the dead target
}
