/*
 * Drives a draggable number box by handing built mouse and wheel events straight to its handlers,
 * then checks the value, the text, the editor and the calls made. A test subclass opens the
 * protected options and writes its hooks into the same string log as the listeners, so one list
 * shows the order of both. Synchronous notifications are in the log at once, while asynchronous
 * ones arrive only through svtest::deliverPendingMessages; several tests therefore deliver
 * messages before they expect silence. Many tests leave the box at its default range of 0 to 10
 * and its default drag extent, and their expected numbers depend on both.
 */
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/z_adjustable_box.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A box whose protected options a test can set, and which records its own drag hooks into the
    same log as the listeners, so the order of hooks and listener calls shows.
*/
class TestAdjustableBox : public ZAdjustableBox
{
public:
    // The log is not owned and has to outlive the box. Without one the hooks record nothing, which
    // leaves only listener calls in a test's log.
    explicit TestAdjustableBox (juce::StringArray* logToUse = nullptr) : log (logToUse) {}

    void setSuffix (const juce::String& suffix) { textSuffix = suffix; }
    void setSkew (double skew) { skewFactor = skew; }
    void setFullDragExtent (double pixels) { pixelsForFullDragExtent = pixels; }
    void setWheelEnabled (bool shouldBeEnabled) { scrollWheelEnabled = shouldBeEnabled; }
    void setEditableOnDoubleClick (bool shouldBeEditable) { editableOnDoubleClick = shouldBeEditable; }

    using ZAdjustableBox::valueChanged;

protected:
    void startedDragging() override { record ("box started"); }
    void stoppedDragging() override { record ("box stopped"); }
    void valueChanged() override { record ("box changed"); }

private:
    void record (const juce::String& entry)
    {
        if (log != nullptr)
            log->add (entry);
    }

    juce::StringArray* log;
};

/** Writes every call into a shared log under its own name; may delete a box when called. */
class RecordingBoxListener : public ZAdjustableBox::Listener
{
public:
    RecordingBoxListener (juce::String listenerName, juce::StringArray& logToUse)
        : name (std::move (listenerName)), log (logToUse)
    {
    }

    void adjustableBoxValueChanged (ZAdjustableBox* box) override
    {
        // Written before the deletion below, because the box pointer is dead once reset has run.
        log.add (name + " changed " + juce::String (box->getValue()));

        if (boxToDelete != nullptr)
            boxToDelete->reset();
    }

    void adjustableBoxDragStarted (ZAdjustableBox*) override { log.add (name + " started"); }
    void adjustableBoxDragEnded (ZAdjustableBox*) override { log.add (name + " ended"); }

    // Points at the test's owning pointer rather than at the box, so the test can see afterwards
    // that it became null. Null here means that the listener deletes nothing.
    std::unique_ptr<TestAdjustableBox>* boxToDelete = nullptr;

private:
    const juce::String name;
    juce::StringArray& log;
};

// The target is both the event component and the original one, so positions are local to the box.
// Each event carries the press point along with the current one, from which the distance of a drag
// follows. The times are fixed, and moved tells whether the mouse counts as dragged since the
// press.
juce::MouseEvent makeBoxMouseEvent (juce::Component& target, juce::Point<float> downAt,
                                    juce::Point<float> now, juce::ModifierKeys mods, bool moved)
{
    const juce::Time pressTime (1000);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (2000), downAt, pressTime, 1, moved);
}

/** Presses at a point, drags by (dx, dy) and releases, with the given keys held throughout. */
void dragBox (ZAdjustableBox& box, juce::Point<float> downAt, float dx, float dy, int keys = 0)
{
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier | keys);
    const auto to = downAt.translated (dx, dy);

    box.mouseDown (makeBoxMouseEvent (box, downAt, downAt, held, false));
    box.mouseDrag (makeBoxMouseEvent (box, downAt, to, held, true));
    box.mouseUp (makeBoxMouseEvent (box, downAt, to, juce::ModifierKeys (keys), true));
}

// The time is a parameter because the box ignores a wheel event that repeats the time of the one
// before. The buttons stand for mouse buttons held while the wheel turns.
juce::MouseEvent makeWheelEvent (juce::Component& target, juce::int64 timeMs, int buttons = 0)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                             juce::ModifierKeys (buttons), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                             juce::Time (timeMs), {}, juce::Time (timeMs), 0, false);
}

// Neither smooth nor inertial, so the event looks like one from a notched wheel.
juce::MouseWheelDetails makeWheel (float deltaX, float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}
} // namespace

//==============================================================================
TEST (AdjustableBoxRange, DecimalPlacesFollowTheInterval)
{
    // The places are those the interval itself needs, seven at most: 0.25 needs two, 100 needs
    // none, and the sign of -0.01 makes no difference. An interval of 0 means no steps, so all
    // seven are shown.
    const struct
    {
        double minimum, maximum, interval;
        int places;
    } cases[] = {
        {10.0, 999.0, 0.01, 2},   {-12.0, 12.0, 1.0, 0},     {0.0, 10.0, 0.0, 7},     {0.0, 10.0, 0.5, 1},
        {0.0, 10.0, 0.25, 2},     {0.0, 10.0, 0.001, 3},     {0.0, 1000.0, 100.0, 0}, {0.0, 10.0, -0.01, 2},
        {0.0, 1.0, 0.0000001, 7}, {0.0, 1.0, 0.00000003, 7}, // finer than seven places: all seven
    };

    for (const auto& c : cases)
    {
        // Nine decimals, so that the interval 0.00000003 does not read as zero in the trace.
        SCOPED_TRACE (juce::String (c.interval, 9).toStdString());
        ZAdjustableBox box;
        box.setRange (c.minimum, c.maximum, c.interval);
        EXPECT_EQ (box.getNumDecimalPlacesToDisplay(), c.places);
        EXPECT_EQ (box.getMinimum(), c.minimum);
        EXPECT_EQ (box.getMaximum(), c.maximum);
    }
}

TEST (AdjustableBoxRange, ValuesSnapFromTheMinimumThenStayInTheRange)
{
    // Steps are counted from the minimum, not from zero. With a minimum of 0.25 and an interval of
    // 0.5, the value 1.0 lies 1.5 steps up; the half goes upwards to 2 steps, which is 1.25.
    // Likewise 3.3 is 6.6 steps of 0.5 from 0 and becomes 7 steps, 3.5. The limits are applied
    // after the snapping.
    const struct
    {
        double minimum, maximum, interval, attempted, expected;
    } cases[] = {
        {0.0, 10.0, 0.5, 3.3, 3.5},     {0.0, 10.0, 0.5, 3.2, 3.0},   {0.0, 10.0, 0.5, -1.0, 0.0},
        {0.0, 10.0, 0.5, 11.0, 10.0},   {0.25, 10.0, 0.5, 1.0, 1.25}, {0.0, 10.0, 0.0, 3.14159, 3.14159},
        {0.0, 10.0, 3.0, 10.6, 10.0},   // the nearest step, 12, lies outside: the limit wins
        {5.0, 1.0, 0.0, 3.0, 5.0},      // reversed range: always the minimum
        {3.0, 3.0, 0.0, 7.0, 3.0},      // empty range too
        {10.0, 999.0, 0.01, 0.0, 10.0}, // typed text without a number reads 0, then is limited
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attempted);
        ZAdjustableBox box;
        box.setRange (c.minimum, c.maximum, c.interval);
        box.setValue (c.attempted, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ (box.getValue(), c.expected);
    }
}

TEST (AdjustableBoxRange, ANewRangeConstrainsTheValueWithoutTellingListeners)
{
    juce::StringArray log;
    // The box logs its own hook too, so a range change has to be silent for the subclass as well
    // as for the listener.
    TestAdjustableBox box (&log);
    RecordingBoxListener listener ("a", log);
    box.addListener (&listener);

    box.setValue (7.3, juce::dontSendNotification);
    // The held 7.3 lies above the new maximum and becomes 5; the second range then pulls 5 down to
    // 4.
    box.setRange (0.0, 5.0, 1.0);
    EXPECT_EQ (box.getValue(), 5.0);

    box.setRange (2.0, 4.0, 0.5);
    EXPECT_EQ (box.getValue(), 4.0);

    // Delivered first, so that an asynchronous notification would show in the log as well.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (", ");
}

TEST (AdjustableBoxRange, SkewedMappingRoundTrips)
{
    // The proportion is the value's share of the range raised to the skew. On the default range
    // 2.5 is a share of 0.25, and its square root, for a skew of 0.5, is 0.5; 5.0 is a share of
    // 0.5, and its square, for a skew of 2, is 0.25. The ends map to 0 and 1 whatever the skew.
    const struct
    {
        double skew, value, proportion;
    } cases[] = {
        {1.0, 2.5, 0.25}, {0.5, 2.5, 0.5}, {2.0, 5.0, 0.25}, {0.5, 0.0, 0.0}, {0.5, 10.0, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skew);
        TestAdjustableBox box;
        box.setSkew (c.skew);
        EXPECT_DOUBLE_EQ (box.getSkewFactor(), c.skew);
        EXPECT_DOUBLE_EQ (box.valueToProportionOfLength (c.value), c.proportion);
        EXPECT_DOUBLE_EQ (box.proportionOfLengthToValue (c.proportion), c.value);
    }
}

//==============================================================================
TEST (AdjustableBoxDrag, RightAndUpRaiseTheValueByTheDragExtent)
{
    const juce::Point<float> at (50.0f, 10.0f);
    // The change is (dx - dy) / extent times the length of the range, since y grows downwards: 408
    // / 4080 of 10 is 1. Ctrl makes it a fifth, 0.2. In the key box 25 / 600 of 24 is exactly one
    // step, while 12 pixels come to 0.48 and snap back to 0.
    const struct
    {
        const char* name;
        double minimum, maximum, interval, extent, start;
        juce::Point<float> downAt;
        float dx, dy;
        int keys;
        double expected;
    } cases[] = {
        {"408 right", 0.0, 10.0, 0.0, 4080.0, 0.0, at, 408.0f, 0.0f, 0, 1.0},
        {"408 right, fine", 0.0, 10.0, 0.0, 4080.0, 0.0, at, 408.0f, 0.0f, juce::ModifierKeys::ctrlModifier,
         0.2},
        {"408 up", 0.0, 10.0, 0.0, 4080.0, 0.0, at, 0.0f, -408.0f, 0, 1.0},
        {"right and down cancel", 0.0, 10.0, 0.0, 4080.0, 3.0, at, 408.0f, 408.0f, 0, 3.0},
        {"left from 5", 0.0, 10.0, 0.0, 4080.0, 5.0, at, -408.0f, 0.0f, 0, 4.0},
        {"past the end", 0.0, 10.0, 0.0, 4080.0, 5.0, at, 9000.0f, 0.0f, 0, 10.0},
        {"past the start", 0.0, 10.0, 0.0, 4080.0, 5.0, at, 0.0f, 9000.0f, 0, 0.0},
        {"whole pixels", 0.0, 10.0, 0.0, 4080.0, 0.0, {10.4f, 5.4f}, 408.0f, 0.0f, 0, 1.0},
        {"key box: 25 px is one step", -12.0, 12.0, 1.0, 600.0, 0.0, at, 25.0f, 0.0f, 0, 1.0},
        {"key box: 12 px rounds to 0", -12.0, 12.0, 1.0, 600.0, 0.0, at, 12.0f, 0.0f, 0, 0.0},
        {"volume: 800 px is the range", -60.0, 12.0, 1.0, 800.0, -60.0, at, 800.0f, 0.0f, 0, 12.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestAdjustableBox box;
        box.setBounds (0, 0, 100, 20);
        // The range has to come before the value: a start of -60 would otherwise be limited to the
        // default minimum and the volume row would begin in the wrong place.
        box.setRange (c.minimum, c.maximum, c.interval);
        box.setFullDragExtent (c.extent);
        box.setValue (c.start, juce::dontSendNotification);

        dragBox (box, c.downAt, c.dx, c.dy, c.keys);
        EXPECT_NEAR (box.getValue(), c.expected, 1e-12);
    }
}

TEST (AdjustableBoxDrag, HooksThenListenersHearTheDragAndEachChange)
{
    juce::StringArray log;
    TestAdjustableBox box (&log);
    RecordingBoxListener first ("a", log), second ("b", log);
    box.addListener (&first);
    box.addListener (&second);

    // With the default range and extent 408 pixels are worth exactly 1. The release comes at the
    // point of the last drag, so it adds no second change.
    dragBox (box, {50.0f, 10.0f}, 408.0f, 0.0f);

    // At each stage the box's own hook comes first, then the listeners from the newest to the
    // oldest, so b is heard before a.
    const juce::StringArray expected{"box started", "b started",   "a started", "box changed", "b changed 1",
                                     "a changed 1", "box stopped", "b ended",   "a ended"};
    EXPECT_EQ (log, expected) << log.joinIntoString (", ");
}

TEST (AdjustableBoxDrag, MouseDownsThatCannotDragLeaveTheValueAlone)
{
    // Each press is followed by a drag of 408 pixels, which on a plain box would add 1.
    const struct
    {
        const char* name;
        bool enabled;
        bool parentEnabled;
        double minimum, maximum;
        double expected;
    } cases[] = {
        {"disabled box", false, true, 0.0, 10.0, 3.0},
        {"disabled parent", true, false, 0.0, 10.0, 3.0},
        {"empty range", true, true, 3.0, 3.0, 3.0},
        {"plain box", true, true, 0.0, 10.0, 4.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray log;
        juce::Component parent;
        TestAdjustableBox box;
        RecordingBoxListener listener ("a", log);
        parent.addAndMakeVisible (box);
        box.setRange (c.minimum, c.maximum, 0.0);
        box.setValue (3.0, juce::dontSendNotification);
        box.addListener (&listener);
        box.setEnabled (c.enabled);
        // A component counts as disabled while a parent is, so this row has to act like the
        // disabled box although its own flag is on.
        parent.setEnabled (c.parentEnabled);

        dragBox (box, {50.0f, 10.0f}, 408.0f, 0.0f);
        EXPECT_DOUBLE_EQ (box.getValue(), c.expected);

        // The rows that keep the starting 3 must not log a start or an end either: the press
        // itself is refused, not just the movement.
        if (c.expected == 3.0)
        {
            EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (", ");
        }
    }
}

TEST (AdjustableBoxDrag, AltClickReturnsToItsValueOnlyWhenAskedAndInRange)
{
    // Alt alone jumps to the return value and starts no drag. That takes a return value that was
    // set and lies inside -60 to 12, and no Ctrl; if one of these fails, the press begins an
    // ordinary drag and leaves the value at 6 until the mouse moves.
    const struct
    {
        const char* name;
        bool returnValueSet;
        double returnValue;
        int keys;
        double expectedAfterClick;
        bool dragStarted;
        double expectedAfterDrag; // 40 pixels on: 3.6 steps, or 0.72 with Ctrl
    } cases[] = {
        {"Alt", true, -4.0, juce::ModifierKeys::altModifier, -4.0, false, -4.0},
        {"Alt with Ctrl is a fine drag", true, -4.0,
         juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier, 6.0, true, 7.0},
        {"no return value: a drag", false, -4.0, juce::ModifierKeys::altModifier, 6.0, true, 10.0},
        {"return value out of range: a drag", true, 50.0, juce::ModifierKeys::altModifier, 6.0, true, 10.0},
        {"no Alt: a drag", true, -4.0, 0, 6.0, true, 10.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray log;
        TestAdjustableBox box;
        RecordingBoxListener listener ("a", log);
        box.setRange (-60.0, 12.0, 1.0);
        box.setFullDragExtent (800.0);
        box.setValue (6.0, juce::dontSendNotification);
        box.addListener (&listener);

        if (c.returnValueSet)
            box.setDoubleClickReturnValue (c.returnValue);

        const juce::Point<float> at (50.0f, 10.0f);
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier | c.keys);
        box.mouseDown (makeBoxMouseEvent (box, at, at, held, false));
        EXPECT_DOUBLE_EQ (box.getValue(), c.expectedAfterClick);
        EXPECT_EQ (log.contains ("a started"), c.dragStarted);

        // Moving on after the click must not pull the value back to where the last drag began.
        box.mouseDrag (makeBoxMouseEvent (box, at, at.translated (40.0f, 0.0f), held, true));
        // 40 of 800 pixels on a range of 72 is 3.6, so 6 becomes 9.6 and snaps to 10. With Ctrl it
        // is 0.72, and 6.72 snaps to 7. After a jump the value stays at -4, because no drag is
        // under way.
        EXPECT_DOUBLE_EQ (box.getValue(), c.expectedAfterDrag);
        box.mouseUp (makeBoxMouseEvent (box, at, at, {}, true));

        // The log is read only after the messages, so the change made by the jump is found whether
        // it is sent at once or later.
        svtest::deliverPendingMessages();
        EXPECT_EQ (log.contains ("a changed -4"), !c.dragStarted) << log.joinIntoString (", ");
    }
}

TEST (AdjustableBoxDrag, DeletingTheBoxMidDragEndsTheDragForListeners)
{
    juce::StringArray log;
    // Built without a log, so the list holds listener calls only.
    auto box = std::make_unique<TestAdjustableBox>();
    RecordingBoxListener listener ("a", log);
    box->addListener (&listener);

    const juce::Point<float> at (50.0f, 10.0f);
    box->mouseDown (makeBoxMouseEvent (*box, at, at, juce::ModifierKeys::leftButtonModifier, false));
    // The button is still held here. A listener that heard the start must also hear an end, or it
    // would wait for one that can no longer come; no change is logged, as the mouse never moved.
    box.reset();

    const juce::StringArray expected{"a started", "a ended"};
    EXPECT_EQ (log, expected) << log.joinIntoString (", ");
}

//==============================================================================
TEST (AdjustableBoxWheel, StepsByAProportionAndAtLeastOneInterval)
{
    // A wheel delta of 1 moves 0.15 of the range. In the key box 0.1 gives 0.1 * 0.15 * 24 = 0.36,
    // less than an interval, so it is raised to one whole step. The larger of the two deltas
    // counts, and a sideways one has its sign turned round: -0.1 beats 0.05 and raises the value.
    // In the row that starts at 9, 1.5 more would be 10.5, so the maximum holds it at 10.
    const struct
    {
        const char* name;
        double minimum, maximum, interval, start;
        float deltaX, deltaY;
        bool reversed;
        double expected;
    } cases[] = {
        {"key box: 0.36 becomes one step", -12.0, 12.0, 1.0, 0.0, 0.0f, 0.1f, false, 1.0},
        {"key box reversed", -12.0, 12.0, 1.0, 0.0, 0.0f, 0.1f, true, -1.0},
        {"sideways wheel counts when larger, to the left raises", -12.0, 12.0, 1.0, 0.0, -0.1f, 0.05f, false,
         1.0},
        {"sideways to the right lowers", -12.0, 12.0, 1.0, 0.0, 0.1f, 0.0f, false, -1.0},
        {"upright wheel wins a tie", -12.0, 12.0, 1.0, 0.0, -0.1f, -0.1f, false, -1.0},
        {"continuous, the single-precision factor", 0.0, 10.0, 0.0, 0.0, 0.0f, 1.0f, false,
         10.0 * (double)0.15f},
        {"a large step stops at the end", 0.0, 10.0, 0.0, 9.0, 0.0f, 1.0f, false, 10.0},
        {"tempo box: one hundredth at least", 10.0, 999.0, 0.01, 120.0, 0.0f, 0.00001f, false, 120.01},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestAdjustableBox box;
        box.setRange (c.minimum, c.maximum, c.interval);
        box.setValue (c.start, juce::dontSendNotification);

        box.mouseWheelMove (makeWheelEvent (box, 5000), makeWheel (c.deltaX, c.deltaY, c.reversed));
        // The tolerance is finer than the gap between 0.15f and 0.15 as a double, which comes to
        // about 6e-8 on a range of 10, so the continuous row tells the two factors apart.
        EXPECT_NEAR (box.getValue(), c.expected, 1e-9);
    }
}

TEST (AdjustableBoxWheel, DuplicateTimesHeldButtonsAndTheSwitchStopIt)
{
    juce::StringArray log;
    TestAdjustableBox box (&log);
    RecordingBoxListener listener ("a", log);
    box.setRange (-12.0, 12.0, 1.0);
    box.addListener (&listener);
    const auto notch = makeWheel (0.0f, 0.1f);

    box.mouseWheelMove (makeWheelEvent (box, 5000), notch);
    // The same event time again: the box takes it for a repeat of the event before and stays at 1.
    box.mouseWheelMove (makeWheelEvent (box, 5000), notch);
    EXPECT_EQ (box.getValue(), 1.0);

    box.mouseWheelMove (makeWheelEvent (box, 5001), notch);
    EXPECT_EQ (box.getValue(), 2.0);

    // The time is new in each of the following events, so the held button, the switch and the
    // disabled state are refused on their own account and not as repeats.
    box.mouseWheelMove (makeWheelEvent (box, 5002, juce::ModifierKeys::leftButtonModifier), notch);
    EXPECT_EQ (box.getValue(), 2.0);

    box.setWheelEnabled (false);
    box.mouseWheelMove (makeWheelEvent (box, 5003), notch);
    EXPECT_EQ (box.getValue(), 2.0);

    // Switched on again first, so that only the disabled state can stop the last event.
    box.setWheelEnabled (true);
    box.setEnabled (false);
    box.mouseWheelMove (makeWheelEvent (box, 5004), notch);
    EXPECT_EQ (box.getValue(), 2.0);

    // Each step that moved was its own drag, reported synchronously.
    const juce::StringArray expected{"box started", "a started",   "box changed", "a changed 1",
                                     "box stopped", "a ended",     "box started", "a started",
                                     "box changed", "a changed 2", "box stopped", "a ended"};
    EXPECT_EQ (log, expected) << log.joinIntoString (", ");
}

TEST (AdjustableBoxWheel, AtTheEndOrOnAnEmptyRangeNothingHappens)
{
    // Each row turns the wheel towards a limit that the value already sits on, or on a range
    // without length. The log must stay empty, so not even a drag start may be announced for a
    // step that cannot move.
    const struct
    {
        double minimum, maximum, start;
        float deltaY;
    } cases[] = {
        {0.0, 10.0, 10.0, 1.0f},
        {0.0, 10.0, 0.0, -1.0f},
        {4.0, 4.0, 4.0, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        juce::StringArray log;
        TestAdjustableBox box (&log);
        box.setRange (c.minimum, c.maximum, 1.0);
        box.setValue (c.start, juce::dontSendNotification);

        box.mouseWheelMove (makeWheelEvent (box, 5000), makeWheel (0.0f, c.deltaY));
        EXPECT_EQ (box.getValue(), c.start);
        EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (", ");
    }
}

//==============================================================================
TEST (AdjustableBoxText, TypedTextReadsTheLeadingNumber)
{
    // Spaces and plus signs in front are skipped, then digits, a leading minus and one decimal
    // point are read until something else comes. So "12,5" stops at the comma, "1.25.5" at the
    // second point and "1e3" at the letter, as exponents are not understood. Text without a number
    // gives 0.
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        {"+ 120 BPM", 120.0}, {"120", 120.0},     {"  -3.5 BPM", -3.5}, {"++ +7", 7.0},
        {"12,5", 12.0},       {"1.25.5", 1.25},   {"abc", 0.0},         {"", 0.0},
        {"BPM", 0.0},         {"7 BPM BPM", 7.0}, {"  42  ", 42.0},     {"-", 0.0},
        {"1e3", 1.0},         {"120 bpm", 120.0},
    };

    TestAdjustableBox box;
    // The space belongs to the suffix; the display code puts none in between by itself.
    box.setSuffix (" BPM");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (box.getValueFromText (c.text), c.expected);
    }
}

TEST (AdjustableBoxText, DisplayRoundsToTheDecimalsOfTheInterval)
{
    // Halves go to the even neighbour: 2.5 shows as 2, 3.5 as 4 and -2.5 as -2. The value is only
    // formatted, not snapped to the range's steps, so 0.75 with an interval of 0.5 shows as 0.8.
    // The suffix follows the rounded number unchanged.
    const struct
    {
        double interval, value;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {0.01, 120.0, " BPM", "120.00 BPM"}, {0.01, 99.999, "", "100.00"}, {1.0, 2.5, "", "2"},
        {1.0, 3.5, " st", "4 st"},           {1.0, -2.5, "", "-2"},        {1.0, -4.0, " dB", "-4 dB"},
        {0.0, 1.5, "", "1.5000000"},         {0.5, 0.75, "", "0.8"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        TestAdjustableBox box;
        box.setRange (-100.0, 1000.0, c.interval);
        box.setSuffix (c.suffix);
        EXPECT_EQ (box.getTextFromValue (c.value), juce::String (c.expected));
    }
}

//==============================================================================
TEST (AdjustableBoxListeners, NewestFirstOnceEachAndStopWhenTheBoxIsDeleted)
{
    juce::StringArray log;
    auto box = std::make_unique<TestAdjustableBox>();
    RecordingBoxListener a ("a", log), b ("b", log), c ("c", log);
    box->addListener (&a);
    box->addListener (&b);
    // Adding a again has no effect: it is still called once, and in its old place as the first one
    // added, which puts it last.
    box->addListener (&a);
    box->addListener (&c);

    box->setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (log, juce::StringArray ({"c changed 2", "b changed 2", "a changed 2"}));

    log.clear();
    box->removeListener (&c);
    // b deletes the box from inside its callback while a is still waiting for its turn. The round
    // has to stop there, since a would otherwise be handed a pointer to a deleted box.
    b.boxToDelete = &box;
    box->setValue (3.0, juce::sendNotificationSync);
    EXPECT_TRUE (box == nullptr);
    EXPECT_EQ (log, juce::StringArray ({"b changed 3"}));
}

TEST (AdjustableBoxListeners, AsynchronousChangesArriveOnceFromTheMessageLoop)
{
    juce::StringArray log;
    TestAdjustableBox box;
    RecordingBoxListener a ("a", log);
    box.addListener (&a);

    // Both changes wait for the message loop and are merged into one call, in which the listener
    // reads the value of that moment, 4.
    box.setValue (2.0, juce::sendNotificationAsync);
    box.setValue (4.0, juce::sendNotificationAsync);
    // A synchronous request for the value already held neither notifies nor brings the waiting
    // call forward, so the log is still empty afterwards.
    box.setValue (4.0, juce::sendNotificationSync); // unchanged: nothing to tell
    EXPECT_TRUE (log.isEmpty());

    svtest::deliverPendingMessages();
    EXPECT_EQ (log, juce::StringArray ({"a changed 4"}));
}

TEST (AdjustableBoxListeners, ASharedValueIsFollowedSilently)
{
    juce::StringArray log;
    TestAdjustableBox box (&log);
    RecordingBoxListener a ("a", log);
    box.addListener (&a);
    box.setRange (0.0, 10.0, 1.0);

    juce::Value shared (3.0);
    // From here on the box and the test hold the same underlying value, and 3 can be read from the
    // box without waiting for messages.
    box.getValueObject().referTo (shared);
    EXPECT_EQ (box.getValue(), 3.0);

    shared = 6.0;
    // juce::Value tells its listeners asynchronously, so this delivers the change to the box and
    // would also bring out a call wrongly passed on to the listeners.
    svtest::deliverPendingMessages();
    EXPECT_EQ (box.getValue(), 6.0);
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (", ");

    // A change from the box reaches the other holder, and an unchanged one is no change.
    box.setValue (8.2, juce::sendNotificationSync);
    // 8.2 is snapped to the interval of 1 before it is shared, so the other holder sees 8.
    EXPECT_EQ ((double)shared.getValue(), 8.0);
    box.setValue (6.0, juce::sendNotificationSync);
    // The box also hears of its own writes through the shared value; delivering the messages shows
    // that this adds no entries to the log.
    svtest::deliverPendingMessages();
    EXPECT_EQ (log, juce::StringArray ({"box changed", "a changed 8", "box changed", "a changed 6"}));
}

//==============================================================================
namespace
{
// The ways an edit can end in the test below. Return, a click elsewhere and a loss of focus take
// the typed text; Escape and hiding throw it away.
enum class EditEnd
{
    returnKey,
    escapeKey,
    clickElsewhere,
    focusLost,
    hide
};
} // namespace

TEST (AdjustableBoxEditor, ReturnClickOrFocusLossTakeTheTextEscapeDoesNot)
{
    // Typed text goes through the same reading, snapping and limits as other values: "fast" reads
    // as 0 and is raised to the minimum 10, 5000 is cut to 999, and 140.556 becomes the nearest
    // hundredth, 140.56. Rows that discard the text expect the starting 100.
    const struct
    {
        const char* name;
        EditEnd end;
        const char* typed;
        double expected;
    } cases[] = {
        {"Return", EditEnd::returnKey, "+ 120 BPM", 120.0},
        {"Return, no number", EditEnd::returnKey, "fast", 10.0},
        {"Return, comma", EditEnd::returnKey, "99,5", 99.0},
        {"Return, above the range", EditEnd::returnKey, "5000", 999.0},
        {"click elsewhere", EditEnd::clickElsewhere, "140.556", 140.56},
        {"focus lost", EditEnd::focusLost, "90", 90.0},
        {"Escape", EditEnd::escapeKey, "140", 100.0},
        {"hide", EditEnd::hide, "140", 100.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray log;
        TestAdjustableBox box;
        RecordingBoxListener listener ("a", log);
        box.setName ("tempo");
        box.setSuffix (" BPM");
        box.setBounds (0, 0, 80, 24);
        box.setRange (10.0, 999.0, 0.01);
        box.setValue (100.0, juce::dontSendNotification);
        box.addListener (&listener);

        box.mouseDoubleClick (makeBoxMouseEvent (box, {5.0f, 5.0f}, {5.0f, 5.0f}, {}, false));
        auto* editor = box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getName(), "tempo");
        EXPECT_EQ (editor->getParentComponent(), &box);
        EXPECT_EQ (editor->getBounds(), box.getLocalBounds());
        // Compared as a number, so the decimals shown do not matter here; the suffix is left out
        // so that only the number is edited.
        EXPECT_DOUBLE_EQ (editor->getText().getDoubleValue(), 100.0);
        EXPECT_FALSE (editor->getText().contains ("BPM"));
        // The whole text is selected, so the first key typed replaces the old value.
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, editor->getText().length()));
        // The box is modal, not the editor. Passing false asks whether it is modal at all, not
        // whether it is the foremost modal component.
        EXPECT_TRUE (box.isCurrentlyModal (false));

        box.showEditor(); // a second request keeps the open editor
        EXPECT_EQ (box.getCurrentTextEditor(), editor);

        editor->setText (c.typed, false);

        // The handlers are called directly, so no row depends on real keyboard focus or on a
        // window.
        switch (c.end)
        {
            case EditEnd::returnKey:
                box.textEditorReturnKeyPressed (*editor);
                break;
            case EditEnd::escapeKey:
                box.textEditorEscapeKeyPressed (*editor);
                break;
            case EditEnd::clickElsewhere:
                // JUCE calls this on a modal component when the user clicks outside it.
                box.inputAttemptWhenModal();
                break;
            case EditEnd::focusLost:
                box.textEditorFocusLost (*editor);
                break;
            case EditEnd::hide:
                box.hideEditor();
                break;
        }

        EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
        EXPECT_FALSE (box.isCurrentlyModal (false));
        EXPECT_EQ (box.getNumChildComponents(), 0);
        EXPECT_DOUBLE_EQ (box.getValue(), c.expected);

        EXPECT_TRUE (log.isEmpty()); // typed values are announced from the message loop
        svtest::deliverPendingMessages();
        // Exactly one entry for a value that was taken, so closing the editor must not submit the
        // text a second time. A final 100 marks the rows that discard it and announce nothing.
        EXPECT_EQ (log.size(), c.expected != 100.0 ? 1 : 0) << log.joinIntoString (", ");
    }
}

TEST (AdjustableBoxEditor, DoubleClickOpensNothingWhenNotEditable)
{
    TestAdjustableBox box;
    box.setEditableOnDoubleClick (false);
    box.mouseDoubleClick (makeBoxMouseEvent (box, {5.0f, 5.0f}, {5.0f, 5.0f}, {}, false));
    EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
    // A box left modal without an editor would block input to the other components, so this is
    // checked as well.
    EXPECT_FALSE (box.isCurrentlyModal (false));
}

TEST (AdjustableBoxEditor, DeletingTheBoxWhileEditingLeavesNoModalState)
{
    auto box = std::make_unique<TestAdjustableBox>();
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The modal manager is shared by the whole process, so the test compares with the count it
    // found rather than with zero.
    const auto before = modal.getNumModalComponents();
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (modal.getNumModalComponents(), before + 1);

    box.reset();
    // The manager finishes ended modal components from the message loop, so the count is taken
    // after it has run.
    svtest::deliverPendingMessages();
    EXPECT_EQ (modal.getNumModalComponents(), before);
}

//==============================================================================
TEST (AdjustableBoxPaint, WhiteTextCentredOnBlack)
{
    TestAdjustableBox box;
    box.setSize (80, 24);
    box.setRange (-12.0, 12.0, 1.0);
    box.setValue (-7.0, juce::dontSendNotification);

    auto image = imagecheck::makeClearImage (80, 24);
    {
        juce::Graphics g (image);
        box.paint (g);
    }

    // The image started clear, so opaque black in two opposite corners shows that the box fills
    // its own background.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (79, 23), juce::Colour (0xff000000));

    const auto white = imagecheck::countPixels (image, [] (juce::Colour c)
                                                { return c.getAlpha() == 255 && c.getBrightness() > 0.5f; });
    EXPECT_GT (white, 0);

    // The ink sits in the middle: as much room to its left as to its right, within a pixel or two.
    auto textOnly = imagecheck::makeClearImage (80, 24);
    // The box paints every pixel, so the text is first copied alone onto a clear image. The low
    // threshold of 0.2 keeps the dim edges of the letters, which would otherwise narrow the ink.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                textOnly.setPixelAt (x, y, juce::Colours::white);

    const auto ink = imagecheck::getInkBounds (textOnly);
    ASSERT_FALSE (ink.isEmpty());
    // Compares the gap on the left with the gap on the right, as they match when the text is
    // centred.
    EXPECT_NEAR (ink.getX(), 80 - ink.getRight(), 2);
}
