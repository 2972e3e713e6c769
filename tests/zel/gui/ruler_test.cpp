/*
 * Checks how a ruler turns presses and drags into scrolling, zooming, clicks and undo steps of its
 * controller, and how it serves ticks for painting and snapping. Most tests call the mouse
 * handlers with events whose times and points are made up, so press lengths and distances are
 * exact and nothing waits. A press opens a view gesture on the controller, drags change the
 * visible range, and the release closes the gesture, which becomes one undo step if the view
 * changed. Ticks come from a model that records each request, so the tests can tell when the ruler
 * asked and for which window. The last test repeats a drag with a real window and a real pointer.
 */
#include <common/sv_test_support.h>

#include <zel/gui/zel_ruler.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace ruler_test
{

using zel::DataViewController;
using zel::DataViewRuler;

/** A tick at every whole unit from 0, a major one with a label at every fifth; remembers its last request. */
struct UnitRulerModel : public zel::DataViewRulerModel
{
    // Both ends count, so [0, 50] yields 51 ticks and [10, 20] yields 11. Nothing lies below 0,
    // and the width is only recorded. Whole numbers of this size are exact in a double, so neither
    // the repeated addition nor the fmod test drifts.
    zel::DataViewSnapLocations getSnapLocations (int width, double start, double length) override
    {
        lastRequest = {width, start, length};
        ++requests;
        zel::DataViewSnapLocations result;

        for (auto p = std::ceil (juce::jmax (0.0, start)); p <= start + length; p += 1.0)
        {
            const auto major = std::fmod (p, 5.0) == 0.0;
            result.locations.add ({p, major, major ? juce::String (p, 0) : juce::String()});
        }

        return result;
    }

    // The model offers no snap position of its own, so the positions that the ruler returns in
    // these tests come from the tick lists.
    std::optional<double> getSnapLocation (double, int) override { return std::nullopt; }

    struct Request
    {
        int width;
        double start, length;
    };

    Request lastRequest{};
    // Lets a test see that no request was made, which `lastRequest` alone could not show.
    int requests = 0;
};

struct ClickRecorder : public DataViewRuler::Listener
{
    void rulerClicked (double x, int width) override { clicks.push_back ({x, width}); }
    std::vector<std::pair<double, int>> clicks;
};

// Release times are offsets from this, so a press of exactly 299 or 300 milliseconds can be made
// without waiting.
const juce::Time pressTime (1'700'000'000'000LL);

// Event time is the press time plus the offset, and the event counts as dragged when the two
// points differ. Every event of one gesture must pass the same `downPosition`.
juce::MouseEvent rulerEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                             int millisecondsAfterPress = 1000)
{
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c,
        pressTime + juce::RelativeTime::milliseconds (millisecondsAfterPress), downPosition, pressTime, 1,
        position != downPosition);
}

/** A 500-pixel ruler over data [0, 100] showing [0, 50]: 0.1 units per pixel. */
struct RulerFixture : public ::testing::Test
{
    RulerFixture()
    {
        controller.setRangeEnd (100.0);
        controller.setVisibleRange (0.0, 50.0);
        ruler.setSize (500, 30);
    }

    /** Presses at `from`, drags through each point of `path` and releases at the last one. */
    void drag (juce::Point<float> from, std::vector<juce::Point<float>> path, int pressMilliseconds = 1000)
    {
        // The press is at time 0, the drags share one time halfway, and the release comes at the
        // full press length, which is what separates a click from a longer press.
        ruler.mouseDown (rulerEvent (ruler, from, from, 0));

        for (const auto& p : path)
            ruler.mouseDrag (rulerEvent (ruler, p, from, pressMilliseconds / 2));

        // An empty path makes a press and release on the spot.
        const auto end = path.empty() ? from : path.back();
        ruler.mouseUp (rulerEvent (ruler, end, from, pressMilliseconds));
    }

    DataViewController controller;
    UnitRulerModel model;
    // Comes after the controller and the model because it is built from them, and so is destroyed
    // before them.
    DataViewRuler ruler{controller, model};
};

//==============================================================================
TEST_F (RulerFixture, VerticalDragZoomsPastADeadZoneOf40Pixels)
{
    controller.setOverscrollAfter (0.5); // lets the zoom reach the drag's own ceiling of 1.1

    struct Case
    {
        float dy; // positive is down
        double expectedZoom;
    };

    // Zoom is the visible share of the data, here 50 / 100 = 0.5 at the start. Each pixel beyond
    // the 40 is one step of 1.04: up shows more, down shows less. So 50 pixels up are 10 steps,
    // about 0.74, while 400 up would be 360 steps and stops at the ceiling.
    const Case cases[]{
        {-40.0f, 0.5},
        {40.0f, 0.5},
        {-41.0f, 0.5 * 1.04},
        {41.0f, 0.5 / 1.04},
        {-50.0f, 0.5 * std::pow (1.04, 10)},
        {-400.0f, 1.1},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.dy);
        // Each case starts from 0.5 again, because the view keeps the zoom of the previous drag.
        controller.setVisibleRange (0.0, 50.0);
        const juce::Point<float> from (250.0f, 15.0f);
        drag (from, {from.translated (0.0f, tc.dy)});
        EXPECT_NEAR (controller.getZoom(), tc.expectedZoom, 1e-6);
    }
}

TEST_F (RulerFixture, DragKeepsTheGrabbedPositionUnderThePointer)
{
    const juce::Point<float> from (250.0f, 15.0f); // position 25
    drag (from, {{200.0f, 15.0f}, {150.0f, 15.0f}});
    // With 0.1 units per pixel, 150 pixels are 15 units, so the start is 25 - 15 = 10. The stop at
    // pixel 200 adds nothing of its own, since each move is worked out from the grabbed position.
    EXPECT_NEAR (controller.getVisibleStart(), 10.0, 1e-9) << "25 now shows at pixel 150";
    EXPECT_NEAR (controller.getVisibleEnd(), 60.0, 1e-9);

    controller.setVisibleRange (0.0, 50.0);
    drag (from, {{250.0f, 65.0f}}); // 10 steps down: narrower, still 25 at pixel 250
    const auto length = controller.getVisibleLength();
    EXPECT_NEAR (length, 50.0 / std::pow (1.04, 10), 1e-4);
    // Pixel 250 is the middle of the ruler, so 25 must be the middle of the narrower view: a
    // length of about 33.8 starts near 8.1.
    EXPECT_NEAR (controller.getVisibleStart() + length * 0.5, 25.0, 1e-6);
}

TEST_F (RulerFixture, EachChangingGestureIsOneNamedUndoStep)
{
    juce::UndoManager undo;
    controller.setUndoManager (&undo);
    const juce::Point<float> from (250.0f, 15.0f);

    // Passes through a sideways move and a zoom of 15 steps before returning, so the view does
    // change on the way and only the net result is nil.
    drag (from, {{300.0f, 15.0f}, {250.0f, 70.0f}, from});
    EXPECT_FALSE (undo.canUndo()) << "a drag that ends where it began leaves no step";

    // Ends 100 pixels to the right and 45 up, which is 5 zoom steps, so a single undo has to take
    // back both a scroll and a zoom.
    drag (from, {{260.0f, 15.0f}, {300.0f, 15.0f}, {350.0f, -30.0f}});
    ASSERT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.getUndoDescription(), "Mouse move or zoom");
    // Kept so that the redo can be compared with the exact range the drag reached.
    const auto after = controller.getVisibleRange();
    EXPECT_NE (after, juce::Range<double> (0.0, 50.0));

    undo.undo();
    EXPECT_EQ (controller.getVisibleRange(), juce::Range<double> (0.0, 50.0));
    EXPECT_FALSE (undo.canUndo()) << "the whole gesture was one step";

    undo.redo();
    EXPECT_EQ (controller.getVisibleRange(), after);
}

TEST_F (RulerFixture, WithoutAnUndoManagerDragsStillScroll)
{
    drag ({250.0f, 15.0f}, {{150.0f, 15.0f}});
    EXPECT_NEAR (controller.getVisibleStart(), 10.0, 1e-9);
}

/** The gesture notices of a controller. */
struct GestureRecorder : public DataViewController::Listener
{
    void visibleRangeChanged() override {}
    void viewGestureStarted() override { ++started; }
    void viewGestureEnded (juce::Range<double> rangeAtStart) override { endedWith.push_back (rangeAtStart); }
    int started = 0;
    std::vector<juce::Range<double>> endedWith;
};

TEST_F (RulerFixture, APressIsOneGestureOfTheControllerFromDownToUp)
{
    GestureRecorder gestures;
    controller.addListener (&gestures);
    const juce::Point<float> from (250.0f, 15.0f);

    ruler.mouseDown (rulerEvent (ruler, from, from, 0));
    EXPECT_TRUE (controller.isViewGestureActive());
    ruler.mouseDrag (rulerEvent (ruler, {150.0f, 15.0f}, from, 500));
    // 65 pixels down are past the dead zone, so this move zooms after the previous one scrolled,
    // all within one gesture.
    ruler.mouseDrag (rulerEvent (ruler, {150.0f, 80.0f}, from, 600));
    EXPECT_TRUE (controller.isViewGestureActive()) << "the ruler's own moves do not end it";
    EXPECT_TRUE (gestures.endedWith.empty());

    ruler.mouseUp (rulerEvent (ruler, {150.0f, 80.0f}, from, 1000));
    EXPECT_FALSE (controller.isViewGestureActive());
    EXPECT_EQ (gestures.started, 1);
    // The end notice carries the range from before the press, not the one on show at the release.
    EXPECT_EQ (gestures.endedWith, std::vector<juce::Range<double>>{juce::Range<double> (0.0, 50.0)});
    // The recorder is a local and goes before the fixture's controller, so it must not stay
    // registered.
    controller.removeListener (&gestures);
}

TEST_F (RulerFixture, AGestureEndedElsewhereKeepsItsStepAndTheRestOfThePressMovesNothing)
{
    // Each entry runs in the middle of a press: the first ends the gesture and leaves the view
    // alone, the second moves the view itself.
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions{
        {"ended outright (a strong wheel turn)", [this] { controller.endViewGesture(); }},
        {"a scroll made by code (a zoom command)", [this] { controller.zoomIn(); }},
    };

    juce::UndoManager undo;
    controller.setUndoManager (&undo);
    const juce::Point<float> from (250.0f, 15.0f);

    for (const auto& [name, interrupt] : interruptions)
    {
        SCOPED_TRACE (name);
        // Cleared for each case, so that the later check for no further undo counts only this
        // case's steps.
        undo.clearUndoHistory();
        controller.setVisibleRange (0.0, 50.0);

        ruler.mouseDown (rulerEvent (ruler, from, from, 0));
        ruler.mouseDrag (rulerEvent (ruler, {150.0f, 15.0f}, from, 200)); // shows [10, 60]
        interrupt();
        EXPECT_FALSE (controller.isViewGestureActive());
        const auto afterInterruption = controller.getVisibleRange();

        // 200 pixels left and 75 down would both scroll and zoom if the press still had hold of
        // the view.
        ruler.mouseDrag (rulerEvent (ruler, {50.0f, 90.0f}, from, 400));
        ruler.mouseUp (rulerEvent (ruler, {50.0f, 90.0f}, from, 1000));
        EXPECT_EQ (controller.getVisibleRange(), afterInterruption);

        ASSERT_TRUE (undo.canUndo());
        EXPECT_EQ (undo.getUndoDescription(), "Mouse move or zoom");
        undo.undo();
        EXPECT_EQ (controller.getVisibleRange(), juce::Range<double> (0.0, 50.0));
        EXPECT_FALSE (undo.canUndo()) << "the drag up to the interruption is one step, the rest none";
        undo.redo();
        // In the zoom case this differs from `afterInterruption`: the step closed at [10, 60],
        // before the zoom was applied.
        EXPECT_EQ (controller.getVisibleRange(), juce::Range<double> (10.0, 60.0))
            << "the step holds the drag, not what interrupted it";
    }

    // The controller belongs to the fixture and outlives this local undo manager, so it is
    // detached first.
    controller.setUndoManager (nullptr);
}

TEST_F (RulerFixture, AnUndoDuringAPressTakesTheViewAndLeavesNoNewStep)
{
    juce::UndoManager undo;
    controller.setUndoManager (&undo);
    const juce::Point<float> from (250.0f, 15.0f);
    drag (from, {{150.0f, 15.0f}}); // [0, 50] to [10, 60]

    ruler.mouseDown (rulerEvent (ruler, from, from, 0));
    // This press grabs 35, as the view starts at 10, and moves it to pixel 200, which puts the
    // start at 15. That change is still open when the undo comes.
    ruler.mouseDrag (rulerEvent (ruler, {200.0f, 15.0f}, from, 200));
    // Takes back the finished first drag and drops the open one with it: the view returns to [0,
    // 50], not to [10, 60].
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (controller.getVisibleRange(), juce::Range<double> (0.0, 50.0));
    // The release must record nothing, because a new action in a juce::UndoManager discards the
    // steps waiting to be redone.
    ruler.mouseUp (rulerEvent (ruler, {200.0f, 15.0f}, from, 1000));

    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (undo.canRedo()) << "the undone step can still be redone";
    controller.setUndoManager (nullptr);
}

TEST (DataViewRulerLifetime, ARulerGoneMidPressEndsTheGestureAndAStepOutlivingItsViewDoesNothing)
{
    juce::UndoManager undo;
    UnitRulerModel model;
    // Held by pointer so that it can be destroyed below while the undo manager still holds a step
    // that refers to the view.
    auto controller = std::make_unique<DataViewController>();
    controller->setRangeEnd (100.0);
    controller->setVisibleRange (0.0, 50.0);
    controller->setUndoManager (&undo);
    const juce::Point<float> from (250.0f, 15.0f);

    {
        // The inner scope destroys the ruler while its second press is still down. The first press
        // is complete and leaves the only step.
        DataViewRuler ruler (*controller, model);
        ruler.setSize (500, 30);
        ruler.mouseDown (rulerEvent (ruler, from, from, 0));
        ruler.mouseDrag (rulerEvent (ruler, {150.0f, 15.0f}, from, 500));
        ruler.mouseUp (rulerEvent (ruler, {150.0f, 15.0f}, from, 1000));
        ruler.mouseDown (rulerEvent (ruler, from, from, 0));
        ruler.mouseDrag (rulerEvent (ruler, {350.0f, 15.0f}, from, 500));
    }

    // No release was ever sent for the second press, so the ruler's destruction has to have closed
    // the gesture.
    EXPECT_FALSE (controller->isViewGestureActive());
    undo.undo();
    EXPECT_EQ (controller->getVisibleRange(), juce::Range<double> (0.0, 50.0));
    EXPECT_FALSE (undo.canUndo()) << "the press cut short left no step";

    // The step is now left without a view. juce::UndoManager clears its history when an action
    // reports failure, so the undo can only follow the redo if the step reports success while
    // doing nothing.
    controller.reset();
    EXPECT_TRUE (undo.redo());
    EXPECT_TRUE (undo.undo());
}

TEST_F (RulerFixture, PressesUnder300MillisecondsAreClicks)
{
    ClickRecorder first, second;
    ruler.addListener (&first);
    ruler.addListener (&second);

    // The limit itself is excluded: 299 milliseconds is a click and 300 is not.
    const std::vector<std::pair<int, bool>> cases{{0, true}, {299, true}, {300, false}, {2000, false}};

    for (const auto& [milliseconds, isClick] : cases)
    {
        SCOPED_TRACE (milliseconds);
        first.clicks.clear();
        second.clicks.clear();
        drag ({123.0f, 10.0f}, {{127.0f, 10.0f}}, milliseconds);

        // Asserted rather than expected, because front() below needs an element.
        ASSERT_EQ (first.clicks.size(), isClick ? 1u : 0u);
        ASSERT_EQ (second.clicks.size(), first.clicks.size());

        if (isClick)
        {
            // The click reports the release point, 127, and not the press at 123, together with
            // the ruler's width.
            EXPECT_EQ (first.clicks.front(), (std::pair<double, int> (127.0, 500)))
                << "a quick drag counts too";
        }
    }

    // Both recorders are locals that end before the fixture's ruler, so they are taken off its
    // list.
    ruler.removeListener (&first);
    ruler.removeListener (&second);
}

//==============================================================================
TEST_F (RulerFixture, FollowsTheVisibleRangeAndKeepsItsTicksAtZeroWidth)
{
    EXPECT_EQ (ruler.getSnapLocations().locations.size(), 51);

    controller.setVisibleRange (10.0, 20.0);
    EXPECT_EQ (model.lastRequest.width, 500);
    EXPECT_DOUBLE_EQ (model.lastRequest.start, 10.0);
    EXPECT_EQ (ruler.getSnapLocations().locations.size(), 11);

    // Taken before the width drops to zero, so neither the resize nor the range change after it
    // may ask the model.
    const auto requests = model.requests;
    ruler.setSize (0, 30);
    controller.setVisibleRange (30.0, 60.0);
    EXPECT_EQ (model.requests, requests);
    // Still the first tick of [10, 20]; the range [30, 60] never replaced it.
    EXPECT_EQ (ruler.getSnapLocations().locations.getFirst().position, 10.0);
}

TEST_F (RulerFixture, SnapLocationsHonourTheDirection)
{
    struct Case
    {
        double position;
        int direction;
        std::optional<double> expected;
    };

    // Direction -1 takes the tick at or before the position, 1 the one at or after, and 0 the
    // nearest, with a tie such as 12.5 going down. A position on a tick returns itself. Below 0
    // there is no earlier tick, so -0.5 with -1 gives nothing.
    const Case cases[]{
        {12.4, -1, 12.0}, {12.4, 1, 13.0}, {12.4, 0, 12.0}, {12.6, 0, 13.0},          {12.5, 0, 12.0},
        {13.0, -1, 13.0}, {0.0, -1, 0.0},  {49.5, 1, 50.0}, {-0.5, -1, std::nullopt},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.position) + " " + juce::String (tc.direction));
        EXPECT_EQ (ruler.getSnapLocation (tc.position, tc.direction), tc.expected);
    }
}

TEST_F (RulerFixture, SnapOutsideTheViewAsksForAWindowCentredThere)
{
    EXPECT_EQ (ruler.getSnapLocation (80.4, 0), std::optional<double> (80.0));
    EXPECT_EQ (model.lastRequest.width, 500);
    // The window is as long as the view and centred on the position: 80.4 - 25 = 55.4.
    EXPECT_DOUBLE_EQ (model.lastRequest.start, 55.4);
    EXPECT_DOUBLE_EQ (model.lastRequest.length, 50.0);
    // The ticks fetched for the far window run up to 105 and serve only that one answer; the list
    // for [0, 50] is not replaced.
    EXPECT_EQ (ruler.getSnapLocations().locations.getLast().position, 50.0) << "the shown ticks stay";
}

TEST_F (RulerFixture, SnapsTheControllerOnceRegistered)
{
    // Cleared for the same reason as in any snapping test: the modifier state is global, and a key
    // held during the run could change the outcome. It is restored at the end.
    const juce::ModifierKeys saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_DOUBLE_EQ (controller.snap (12.3, 0), 12.3) << "the ruler does not register itself";
    controller.addSnapLocationProvider (&ruler);
    EXPECT_DOUBLE_EQ (controller.snap (12.3, 0), 12.0);
    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (RulerFixture, PaintsTicksAndLabels)
{
    controller.setVisibleRange (0.0, 20.0); // 25 pixels per unit, a label every 125 pixels
    ruler.setSize (500, 30);

    auto image = ruler.createComponentSnapshot (ruler.getLocalBounds(), true, 1.0f);
    // Pixel 125 is unit 5, which is major, and pixel 150 is unit 6, which is minor. Sampling both
    // near the top and near the bottom tells the long tick from the short one.
    EXPECT_EQ (image.getPixelAt (125, 2), juce::Colour (0xff808080)) << "a major tick runs from the top";
    EXPECT_EQ (image.getPixelAt (150, 28), juce::Colour (0xff808080)) << "a minor tick at the bottom";
    EXPECT_NE (image.getPixelAt (150, 5), juce::Colour (0xff808080)) << "but not at the top";

    ruler.setLabelsOnly (true);
    auto labelsOnly = ruler.createComponentSnapshot (ruler.getLocalBounds(), true, 1.0f);
    // The pixel that held the minor tick is sampled again; no label is near it, so it must be
    // fully transparent.
    EXPECT_EQ (labelsOnly.getPixelAt (150, 28).getAlpha(), 0) << "no ticks, no background";

    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    // The normal ruler goes on top and the labels-only one below it, over a filled band that shows
    // through where it is transparent.
    juce::Image both (juce::Image::ARGB, 500, 60, true);
    {
        juce::Graphics g (both);
        g.drawImageAt (image, 0, 0);
        g.setColour (juce::Colour (0xff406080));
        g.fillRect (0, 30, 500, 30);
        g.drawImageAt (labelsOnly, 0, 30);
    }
    juce::FileOutputStream out (folder.getChildFile ("ruler.png"));
    // The stream opens at the end of an existing file, so it is rewound and cut to nothing before
    // the picture is written.
    out.setPosition (0);
    out.truncate();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (both, out));
}

//==============================================================================
/** Runs xdotool with the arguments, keeping the message loop going so that the window receives
    the events meanwhile; returns whether it ran and succeeded.
*/
bool runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;

    // A program that cannot be started counts as a failure, which is how the test below finds out
    // that xdotool is absent.
    if (!process.start (command))
        return false;

    svtest::pumpMessagesUntil ([&] { return !process.isRunning(); });
    // Asks again whether the process has ended, because the wait can also finish without its
    // condition coming true, and an exit code means something only after the end.
    return !process.isRunning() && process.getExitCode() == 0;
}

TEST (DataViewRulerOnScreen, ARealDragZoomsAndLeavesOneUndoStep)
{
    if (!runXdotool ({"version"}))
        GTEST_SKIP() << "xdotool is not installed";

    DataViewController controller;
    controller.setRangeEnd (100.0);
    controller.setVisibleRange (0.0, 50.0);
    juce::UndoManager undo;
    controller.setUndoManager (&undo);
    UnitRulerModel model;
    DataViewRuler ruler (controller, model);
    // The random number keeps the window search from matching a window of another run. The search
    // pattern anchors the name at both ends for the same reason.
    const auto title = "ruler drag " + juce::String (juce::Random::getSystemRandom().nextInt64());
    ruler.setName (title);
    ruler.setBounds (100, 100, 500, 30);
    ruler.addToDesktop (0);
    ruler.setVisible (true);

    // The component shows at once, but the display maps its window only once the request has
    // reached it: a press sent before then lands on the root window.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return runXdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}); }))
        << "the window never became viewable";

    // Press at the middle, drag 60 pixels down through a point on the way, release.
    const auto centre = ruler.getScreenBounds().getCentre();
    const auto x = juce::String (centre.x);
    // The whole gesture is one command, so the button is pressed and released by the same run.
    // Each --sync waits for the pointer to arrive before going on. The stop at 30 pixels is still
    // inside the dead zone.
    ASSERT_TRUE (runXdotool ({"mousemove", "--sync", x, juce::String (centre.y), "mousedown", "1",
                              "mousemove", "--sync", x, juce::String (centre.y + 30), "mousemove", "--sync",
                              x, juce::String (centre.y + 60), "mouseup", "1"}));
    // xdotool may return before the window has handled the release, so the test waits for the step
    // itself.
    const auto undone = svtest::pumpMessagesUntil ([&] { return undo.canUndo(); });
    // Done before the assertion, which leaves the test on failure, so the window is closed either
    // way.
    ruler.removeFromDesktop();
    ASSERT_TRUE (undone) << "the gesture was not recorded";

    // 60 pixels down are 20 steps past the dead zone; the grabbed position stays at the middle.
    EXPECT_NEAR (controller.getZoom(), 0.5 / std::pow (1.04, 20), 1e-5);
    // The tolerance is one pixel of the original scale, 0.1 units, since the real pointer rests on
    // whole pixels.
    EXPECT_NEAR (controller.getVisibleStart() + controller.getVisibleLength() / 2.0, 25.0, 0.1);
    EXPECT_EQ (undo.getUndoDescription(), "Mouse move or zoom");

    undo.undo();
    EXPECT_EQ (controller.getVisibleRange(), juce::Range<double> (0.0, 50.0));
    EXPECT_FALSE (undo.canUndo());
}

} // namespace ruler_test
