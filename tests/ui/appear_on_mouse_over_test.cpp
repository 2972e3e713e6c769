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
