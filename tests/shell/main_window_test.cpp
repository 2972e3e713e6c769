// The main window on a real (virtual) X display: where it starts, what it stores when it moves
// or changes size, snapping to screen edges, and that its close button asks the application.

#include <common/sv_test_support.h>
#include <shell/sv_main_window.h>
#include <shell/sv_window_bounds.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
/** Stands in for the application object: counts the quit requests the window makes. */
class RecordingApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "MainWindowTest"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    // Only counts. Nothing shuts down, so a test can check the window after it has asked to quit.
    void systemRequestedQuit() override { ++numQuitRequests; }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    int numQuitRequests = 0;
};

juce::Rectangle<int> getPrimaryArea()
{
    // The user area leaves out desktop panels, so bounds tested against it must avoid those too.
    // The result is dereferenced at once, so the tests need a display.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

zel::AppOptions& options()
{
    return *zel::getAppOptions();
}

class MainWindowTest : public ::testing::Test
{
protected:
    // An empty var clears what an earlier test stored. The options object is reached through a
    // global getter and outlives each fixture, so values would otherwise carry over.
    void SetUp() override
    {
        options().setValue (SettingsKeys::windowSize, juce::var());
        options().setValue (SettingsKeys::sonivault_always_on_top, juce::var());
        options().setValue (SettingsKeys::sonivault_snaps_to_screen_edges, juce::var());
        options().setValue (SettingsKeys::snap_to_screen_edge_width, juce::var());
    }

    void TearDown() override
    {
        // The window goes before the options are cleared, because an open window reacts to option
        // changes and writes its own bounds back.
        window.reset();
        SetUp();
    }

    // Options that must apply from the start have to be set before this call. The new window is
    // built before the assignment destroys an old one, so tests that reopen reset the pointer
    // first to avoid two windows at once.
    MainWindow& openWindow()
    {
        window = std::make_unique<MainWindow> ("Sonivault", nullptr, application);
        return *window;
    }

    // The text is "x y width height", but it mixes two rectangles: the position is the window's
    // and the size is the content's.
    juce::String storedWindowSize() const { return options().getValue (SettingsKeys::windowSize).toString(); }

    // Declared before the window that is given it, so it is destroyed after the window.
    RecordingApplication application;
    std::unique_ptr<MainWindow> window;
};
} // namespace

/** The window shows the content at the expected place, except that it is moved up as far as
    needed for the title bar and the border to end on the screen too.
*/
static void expectContentPlacedWithinArea (const MainWindow& w, juce::Rectangle<int> content,
                                           juce::Rectangle<int> area)
{
    EXPECT_TRUE (area.contains (w.getBounds())) << w.getBounds().toString() << " on " << area.toString();
    EXPECT_EQ (w.getContent()->getWidth(), content.getWidth());
    EXPECT_EQ (w.getContent()->getHeight(), content.getHeight());
    EXPECT_EQ (w.getX(), content.getX());
    // With the area ending at 1000, a window 640 high and content expected at y 380, the window
    // must sit at min (380, 360) = 360. Only y may shift; x has to match exactly.
    EXPECT_EQ (w.getY(), juce::jmin (content.getY(), area.getBottom() - w.getHeight()));
}

TEST_F (MainWindowTest, FirstStartFillsNinetyFivePercentOfThePrimaryAreaWithTheWholeWindowOnIt)
{
    auto& w = openWindow();
    const auto area = getPrimaryArea();
    const auto expected = WindowBounds::getDefault (area);

    expectContentPlacedWithinArea (w, expected, area);
    // The stored position is the one after any upward shift, while the size stays the default
    // content size without the border.
    EXPECT_EQ (
        storedWindowSize(),
        juce::Rectangle<int> (w.getX(), w.getY(), expected.getWidth(), expected.getHeight()).toString());
    EXPECT_TRUE (w.isVisible());
}

TEST_F (MainWindowTest, AStoredPlaceThatWouldLeaveTheWindowOffTheScreenIsMovedOntoIt)
{
    const auto area = getPrimaryArea();
    // The content alone would stick out 100 pixels to the right (800 - 700) and 300 below (600 -
    // 300), so the place needs correcting on both axes while the size is kept.
    const juce::Rectangle<int> stored (area.getRight() - 700, area.getBottom() - 300, 800, 600);
    options().setValue (SettingsKeys::windowSize, stored.toString());

    auto& w = openWindow();

    EXPECT_TRUE (area.contains (w.getBounds())) << w.getBounds().toString() << " on " << area.toString();
    EXPECT_EQ (w.getContent()->getWidth(), 800);
    EXPECT_EQ (w.getContent()->getHeight(), 600);
    EXPECT_EQ (w.getBounds().getBottomRight(), area.getBottomRight());
}

TEST_F (MainWindowTest, StoresWindowPositionAndContentSizeOnMoveAndResize)
{
    auto& w = openWindow();

    w.setTopLeftPosition (100, 120);
    EXPECT_EQ (
        storedWindowSize(),
        juce::Rectangle<int> (100, 120, w.getContent()->getWidth(), w.getContent()->getHeight()).toString());

    // This sets the outer size. The content gets less, and that smaller size is what must be
    // stored.
    w.setSize (700, 650);
    const auto* content = w.getContent();
    EXPECT_LT (content->getWidth(), 700); // the border and the title bar take their share
    EXPECT_EQ (storedWindowSize(),
               juce::Rectangle<int> (100, 120, content->getWidth(), content->getHeight()).toString());
}

TEST_F (MainWindowTest, ReopensAtTheStoredBoundsOfTheLastRun)
{
    {
        auto& w = openWindow();
        w.setTopLeftPosition (40, 50);
        w.setSize (820, 640);
    }

    // Read before the window is reopened, since opening writes the option again. Were outer and
    // content size confused, the size would change by the border on every restart and the last
    // comparison would fail.
    const auto stored = storedWindowSize();
    window.reset();
    auto& reopened = openWindow();

    EXPECT_EQ (reopened.getPosition(), juce::Point<int> (40, 50));
    EXPECT_EQ (
        juce::Rectangle<int> (40, 50, reopened.getContent()->getWidth(), reopened.getContent()->getHeight())
            .toString(),
        stored);
}

TEST_F (MainWindowTest, UnusableStoredBoundsFallBackToTheDefault)
{
    const auto area = getPrimaryArea();
    const auto expected = WindowBounds::getDefault (area);

    // The first four cases each break a single rule and are otherwise usable. Exactly 200, and
    // exactly 30 pixels from the bottom, already count as unusable.
    const juce::String cases[] = {
        "50 60 200 800",                                     // width not above 200
        "50 60 800 200",                                     // height not above 200
        juce::String (area.getRight() - 10) + " 60 800 600", // in the last 30 pixels
        "60 " + juce::String (area.getBottom() - 30) + " 800 600",
        "-5000 -5000 800 600", // on no screen
        "not a size",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        options().setValue (SettingsKeys::windowSize, text);
        auto& w = openWindow();

        expectContentPlacedWithinArea (w, expected, area);
        // Closed before the next text is stored, so the old window cannot overwrite it.
        window.reset();
    }
}

TEST_F (MainWindowTest, NeverSmallerThanTheContentMinimum)
{
    auto& w = openWindow();

    // Goes through the window's constrainer, which a plain setSize would bypass.
    w.setBoundsConstrained ({10, 10, 100, 100});

    EXPECT_GE (w.getWidth(), MainContentComponent::minimumWidth);
    EXPECT_GE (w.getHeight(), MainContentComponent::minimumHeight);
    // The order is top, left, bottom, right: the bottom border is the thicker one.
    EXPECT_EQ (w.getBorderThickness(), juce::BorderSize<int> (2, 2, 4, 2));
}

TEST_F (MainWindowTest, CloseButtonAsksTheApplicationToQuit)
{
    auto& w = openWindow();

    w.closeButtonPressed();

    EXPECT_EQ (application.numQuitRequests, 1);
    EXPECT_TRUE (w.isVisible()); // the application decides; the window does not close itself
}

TEST_F (MainWindowTest, FollowsTheAlwaysOnTopOption)
{
    options().setValue (SettingsKeys::sonivault_always_on_top, true);
    auto& w = openWindow();
    EXPECT_TRUE (w.isAlwaysOnTop());

    options().setValue (SettingsKeys::sonivault_always_on_top, false);
    // Waits with the message loop running, so the change may arrive after setValue has returned.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&w] { return !w.isAlwaysOnTop(); }));
}

TEST_F (MainWindowTest, SnapsToTheLeftEdgeAndGivesTheSizeBackWhenDraggedAway)
{
    options().setValue (SettingsKeys::sonivault_snaps_to_screen_edges, true);
    options().setValue (SettingsKeys::windowSize, "200 150 800 600");
    auto& w = openWindow();
    const auto area = getPrimaryArea();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    // The snap follows the mouse, as during a drag of the title bar: a first step of the drag
    // away from the edges, then one with the mouse at the left edge.
    const auto moveMouseTo = [&mouse] (juce::Point<int> target)
    {
        juce::Desktop::setMousePosition (target);
        // The pointer moves asynchronously under X, so the window may be moved only once the new
        // position is reported. The reported position is fractional and is rounded to compare.
        return svtest::pumpMessagesUntil ([&] { return mouse.getScreenPosition().roundToInt() == target; },
                                          5000);
    };

    // Only this first move may skip the test. Once the pointer is known to move, later failures
    // count as errors.
    if (!moveMouseTo (area.getCentre()))
        GTEST_SKIP() << "the X server does not move the pointer";

    w.setTopLeftPosition (220, 160);
    // Outer size before the snap, to be compared after the drag away.
    const auto sizeBefore = w.getWidth();
    const auto heightBefore = w.getHeight();
    EXPECT_FALSE (w.isSnapped());

    // Halfway down the edge, so that the top and bottom edges and the corners play no part.
    ASSERT_TRUE (moveMouseTo (area.getPosition() + juce::Point<int> (1, area.getHeight() / 2)));
    w.setTopLeftPosition (area.getX() + 5, area.getY() + 40);

    EXPECT_TRUE (w.isSnapped());
    // The offsets of 5 and 40 pixels are gone: the window takes the full height at the left edge,
    // at its minimum width.
    EXPECT_EQ (w.getBounds(),
               juce::Rectangle<int> (area.getX(), area.getY(), WindowBounds::minimumWidth, area.getHeight()));

    // The mouse leaves the edge first; the window move that follows is what ends the snap.
    ASSERT_TRUE (moveMouseTo (area.getCentre()));
    w.setTopLeftPosition (300, 200);

    EXPECT_FALSE (w.isSnapped());
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (300, 200, sizeBefore, heightBefore));
}
