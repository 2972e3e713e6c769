// The row hover tracker: a row hears of the pointer entering and leaving it once each, also while
// the pointer crosses the row's own children, and every row hears the pointer leave the list.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <ui/sv_listbox_mouse_enter_handler.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rowhovertest
{
/** A list of three rows of 30 pixels (the middle one with a child), and a fourth row of no height. */
class RowHoverTest : public ::testing::Test
{
protected:
    // Puts the window on the desktop last, when the rows and their handlers are already in place.
    // Later steps depend on the window having a peer, so the fixture asserts that it really shows.
    void SetUp() override
    {
        window.setBounds (50, 50, 300, 200);
        list.setBounds (0, 0, 200, 150);
        window.addAndMakeVisible (list);

        for (int i = 0; i < 4; ++i)
        {
            auto& row = rows.emplace_back (std::make_unique<juce::Component>());
            // Rows start at y 0, 30, 60 and 90 of the list. The last gets height 0, so no point
            // lies inside it.
            row->setBounds (0, i * 30, 200, i == 3 ? 0 : 30);
            list.addAndMakeVisible (*row);
            // The callbacks append to events in the order they fire, which is what lets a step
            // check order as well as count.
            handlers.push_back (std::make_unique<ListboxMouseEnterHandler> (
                list, *row, [this, i] { events.add ("enter " + juce::String (i)); },
                [this, i] { events.add ("exit " + juce::String (i)); }));
        }

        // Within the list the child covers x 120 to 159 and y 35 to 54, so (130, 45) hits it and
        // (100, 45) hits the bare row.
        child.setBounds (120, 5, 40, 20);
        rows[1]->addAndMakeVisible (child);

        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window.isShowing(); }));
    }

    void TearDown() override
    {
        // The handlers refer to the list and the rows, so they go first, while both still exist.
        handlers.clear();
        window.removeFromDesktop();
    }

    // The point is in window coordinates. The list sits at the window's origin, so the same
    // numbers count within the list.
    void moveTo (juce::Point<int> inWindow)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = window.localPointToGlobal (inWindow).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        // Empty modifiers mean no button is held, so this is a move and not a drag. The time grows
        // by one for each event.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (onScreen), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                ++time);
    }

    juce::Component window, list, child;
    std::vector<std::unique_ptr<juce::Component>> rows;
    std::vector<std::unique_ptr<ListboxMouseEnterHandler>> handlers;
    juce::StringArray events;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace rowhovertest

using namespace rowhovertest;

TEST_F (RowHoverTest, EntersAndLeavesRowsOnceEachAndEveryRowHearsTheListLeft)
{
    struct Step
    {
        const char* label;
        juce::Point<int> to;
        juce::StringArray heard;
    };

    // The steps build on each other, since each starts where the pointer was left.
    for (const auto& step : std::vector<Step>{
             {"into row 0", {10, 10}, {"enter 0"}},
             {"along row 0", {150, 20}, {}},
             {"on to row 1", {10, 40}, {"exit 0", "enter 1"}},
             {"over row 1's child", {130, 45}, {}},
             {"off the child inside row 1", {100, 45}, {}},
             {"below the rows, still in the list", {10, 130}, {"exit 1"}},
             {"where the empty row lies", {10, 90}, {}},
             {"back into row 2", {10, 70}, {"enter 2"}},
             {"out of the list", {250, 180}, {"exit 0", "exit 1", "exit 2", "exit 3"}},
         })
    {
        SCOPED_TRACE (step.label);
        events.clear();
        moveTo (step.to);
        EXPECT_EQ (events, step.heard) << events.joinIntoString (", ");
    }
}
