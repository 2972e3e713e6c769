/*
 * Drives an AdjustableBox by handing its mouse, wheel and text-editor callbacks hand-made events,
 * then checks the stored value, the formatted text and the order in which listeners are told. Most
 * cases share a fixture whose 80 by 20 box runs from 0 to 10 in steps of 0.5, and several replace
 * that range to get round numbers. Changes sent synchronously are checked at once, while
 * asynchronous ones need the message loop pumped until they arrive. The last two cases put real
 * windows on the desktop, because pointer hiding and keyboard focus need them.
 */
#include <common/sv_message_pump.h>

#include <zel/gui/zel_adjustable_box.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Records what a box tells its listeners, in order. */
struct BoxRecorder : zel::AdjustableBox::Listener
{
    // Without a shared log, events refers to the recorder's own array. With one, several recorders
    // write into the same array, which shows their order relative to each other, and the tag tells
    // them apart.
    explicit BoxRecorder (zel::AdjustableBox& b, juce::String tagToUse = "",
                          juce::StringArray* sharedLog = nullptr)
        : box (b), tag (tagToUse), events (sharedLog != nullptr ? *sharedLog : ownEvents)
    {
        box.addListener (this);
    }

    // Unregisters itself, so the box must outlive the recorder. In the fixture tests the box is a
    // member and the recorder a local, which gives that order.
    ~BoxRecorder() override { box.removeListener (this); }

    void adjustableBoxValueChanged (zel::AdjustableBox* b) override
    {
        // The value is read back from the box inside the callback, so the log shows what a
        // listener would see at that moment. Whole numbers print without decimals: 6.0 is logged
        // as "changed 6".
        events.add (tag + "changed " + juce::String (b->getValue()));
    }

    void adjustableBoxDragStarted (zel::AdjustableBox*) override { events.add (tag + "start"); }
    void adjustableBoxDragEnded (zel::AdjustableBox*) override { events.add (tag + "end"); }

    zel::AdjustableBox& box;
    juce::String tag;
    juce::StringArray ownEvents;
    juce::StringArray& events;
};

// Builds an event whose position and press position are both relative to the box. It counts as
// dragged only when the two differ, so an event back at the start reports no drag. The time
// defaults to the press time, 1000 ms; wheel tests must pass their own, because the box compares
// event times.
juce::MouseEvent boxMouseEvent (zel::AdjustableBox& box, juce::Point<float> position,
                                juce::Point<float> downPosition,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                juce::Time time = juce::Time (1000))
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &box, &box,
                             time, downPosition, juce::Time (1000), 1, position != downPosition);
}

/** Presses at the centre, drags by (dx, dy) and releases. */
void dragBoxBy (zel::AdjustableBox& box, float dx, float dy, juce::ModifierKeys extraMods = {})
{
    // The centre of an 80 by 20 box, which is the size the fixture sets.
    const juce::Point<float> start (40.0f, 10.0f);
    const auto mods = extraMods.withFlags (juce::ModifierKeys::leftButtonModifier);
    box.mouseDown (boxMouseEvent (box, start, start, mods));
    box.mouseDrag (boxMouseEvent (box, start + juce::Point<float> (dx, dy), start, mods));
    // The release carries only the extra modifiers, since the left button is no longer down by
    // then.
    box.mouseUp (boxMouseEvent (box, start + juce::Point<float> (dx, dy), start, extraMods));
}

struct AdjustableBoxTest : ::testing::Test
{
    AdjustableBoxTest()
    {
        box.setSize (80, 20);
        box.setRange (0.0, 10.0, 0.5);
    }

    zel::AdjustableBox box{"box"};
};

TEST_F (AdjustableBoxTest, ValuesAreRoundedToTheIntervalAndClamped)
{
    // With a step of 0.5, 3.3 is 6.6 steps and rounds to 7, giving 3.5, while 3.2 is 6.4 steps and
    // rounds to 6, giving 3.0. 9.8 rounds up onto the maximum; 12 and -1 are clamped.
    const std::pair<double, double> cases[] = {
        {3.3, 3.5}, {3.2, 3.0}, {12.0, 10.0}, {-1.0, 0.0}, {9.8, 10.0}};

    for (const auto& [set, stored] : cases)
    {
        box.setValue (set, juce::dontSendNotification);
        EXPECT_EQ (stored, box.getValue()) << set;
    }

    // The value is still 10 from the last case, so narrowing the range must itself pull the stored
    // value down to 2.
    box.setRange (2.0, 2.0);
    EXPECT_EQ (2.0, box.getValue()) << "an empty range holds its minimum";
}

TEST_F (AdjustableBoxTest, OnlyRealChangesAreNotifiedAndInTheAskedWay)
{
    juce::StringArray log;
    BoxRecorder first (box, "first ", &log), second (box, "second ", &log);

    box.setValue (3.3, juce::sendNotificationSync);
    EXPECT_EQ (juce::StringArray ({"second changed 3.5", "first changed 3.5"}), log)
        << "synchronous, most recently added listener first";

    log.clear();
    // Neither of these two calls changes the value: 3.5 is already stored, and 3.4 is 6.8 steps,
    // which rounds to 7 and gives 3.5 again. The comparison therefore has to come after rounding.
    box.setValue (3.5, juce::sendNotificationSync);
    box.setValue (3.4, juce::sendNotificationSync); // rounds to the same value
    box.setValue (4.0, juce::dontSendNotification);
    EXPECT_TRUE (log.isEmpty());

    box.setValue (6.0, juce::sendNotificationAsync);
    EXPECT_TRUE (log.isEmpty()) << "asynchronous: not yet";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return log.size() == 2; }));
    EXPECT_EQ (juce::StringArray ({"second changed 6", "first changed 6"}), log);
}

TEST_F (AdjustableBoxTest, TakesOverChangesOfASharedValueSilently)
{
    BoxRecorder recorder (box);
    // 7.2 is not a multiple of 0.5, so the box has to settle on 7.0 by itself. A juce::Value
    // reports changes through the message loop, hence the pumping after each change.
    juce::Value shared (7.2);
    box.getValueObject().referTo (shared);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return box.getValue() == 7.0; }));

    shared = 12.0;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return box.getValue() == 10.0; }));
    // Pumps a little longer before checking for silence, because a notification still in the queue
    // would otherwise go unnoticed.
    svtest::pumpMessagesFor (50);
    EXPECT_TRUE (recorder.events.isEmpty());

    box.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (1.0, static_cast<double> (shared.getValue())) << "the box writes through to the shared value";
}

// The proportion is the linear one raised to the skew factor: 2.5 of 10 is 0.25, and its square
// root is 0.5. The way back raises to 1 / 0.5, so 0.25 becomes 0.0625, or 0.625 in a range of 10.
TEST (AdjustableBoxMapping, SkewMapsProportionsBothWays)
{
    zel::AdjustableBox box;
    box.setRange (0.0, 10.0);
    box.setSkewFactor (0.5);

    EXPECT_DOUBLE_EQ (0.5, box.valueToProportion (2.5));
    EXPECT_DOUBLE_EQ (0.625, box.proportionToValue (0.25));
    EXPECT_DOUBLE_EQ (0.0, box.proportionToValue (0.0));

    for (double v : {0.0, 0.1, 3.0, 10.0})
        EXPECT_NEAR (v, box.proportionToValue (box.valueToProportion (v)), 1.0e-12) << v;
}

TEST (AdjustableBoxText, FormatsPercentagesNumbersAndSuffixes)
{
    zel::AdjustableBox box;

    box.setRange (0.0, 1.0);
    box.setShowAsPercentage (true, true);
    EXPECT_EQ (juce::String ("50%"), box.getTextFromValue (0.5));
    EXPECT_EQ (juce::String ("OFF"), box.getTextFromValue (0.0));
    // 99.9 is rounded to the nearest whole percent, so 100% can appear just below the maximum.
    EXPECT_EQ (juce::String ("100%"), box.getTextFromValue (0.999));
    box.setShowAsPercentage (true, false);
    EXPECT_EQ (juce::String ("0%"), box.getTextFromValue (0.0));

    box.setShowAsPercentage (false);
    box.setRange (0.0, 300.0);
    box.setTextSuffix (" bpm");
    box.setDecimalPlaces (0);
    EXPECT_EQ (juce::String ("121 bpm"), box.getTextFromValue (120.5));
    // Formatting does not clamp: -2.5 lies outside the range of 0 to 300 and is still written as
    // it is.
    EXPECT_EQ (juce::String ("-3 bpm"), box.getTextFromValue (-2.5)) << "halves away from zero";
    box.setDecimalPlaces (2);
    EXPECT_EQ (juce::String ("120.25 bpm"), box.getTextFromValue (120.25));

    // The callback replaces the whole formatting, so neither the suffix nor the two decimal places
    // set above show up in the result.
    box.textFromValue = [] (double v) { return "x" + juce::String (v); };
    EXPECT_EQ (juce::String ("x2"), box.getTextFromValue (2.0));
}

TEST (AdjustableBoxText, ReadsTypedText)
{
    zel::AdjustableBox box;
    box.setRange (0.0, 1.0);
    box.setShowAsPercentage (true);
    EXPECT_DOUBLE_EQ (0.25, box.getValueFromText (" 25 "));

    box.setShowAsPercentage (false);
    box.setTextSuffix (" bpm");

    // Parsing drops surrounding spaces, the suffix and leading plus signs, then reads the number
    // at the front, so "12kHz" gives 12 and text without a number gives 0. The result is not
    // clamped: the range here is still 0 to 1, yet 120 comes back. Limiting it is left to whoever
    // stores the value.
    const std::pair<const char*, double> cases[] = {
        {"+120 bpm", 120.0}, {"++99.5", 99.5}, {"-7", -7.0}, {"abc", 0.0}, {"12kHz", 12.0}, {" 3 bpm ", 3.0},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ (expected, box.getValueFromText (text)) << text;

    box.valueFromText = [] (const juce::String&) { return 42.0; };
    EXPECT_EQ (42.0, box.getValueFromText ("1"));
}

TEST (AdjustableBoxText, UnboundedValuesAreWrittenWithoutIntegerConversion)
{
    zel::AdjustableBox box;
    box.setDecimalPlaces (0);
    const auto infinity = std::numeric_limits<double>::infinity();

    EXPECT_EQ (juce::String (infinity), box.getTextFromValue (infinity));
    // The number is beyond the 32-bit integer limit of 2147483647, so rounding to zero decimals
    // must not pass through an int.
    EXPECT_EQ (juce::String ("12345678901"), box.getTextFromValue (12345678901.2));
}

TEST_F (AdjustableBoxTest, DraggingRightAndUpRaisesTheProportion)
{
    // Giving no step also drops the fixture's 0.5, without which the expected 60.58 below would be
    // rounded to 60.5.
    box.setRange (0.0, 100.0);
    box.setDragSensitivity (250.0);

    struct Case
    {
        float dx, dy;
        bool ctrl;
        double expected;
    };

    // Travel combines both axes as signed squares, with right and up positive. For (30, -40) that
    // is the root of 900 + 1600, or 50 pixels. For (40, 30) the downward part counts against it:
    // the root of 1600 - 900 is about 26.46 pixels, which over 250 adds about 10.58 to the 50.
    const Case cases[] = {
        {30.0f, -40.0f, false, 70.0}, // 50 pixels of travel over 250: +0.2 of the range
        {30.0f, -40.0f, true, 54.0},  // Ctrl: five times finer
        {-30.0f, 40.0f, false, 30.0}, // left and down lower it
        {40.0f, 30.0f, false, 50.0 + 100.0 * std::sqrt (700.0) / 250.0}, // right 40 outweighs down 30
        {0.0f, -1000.0f, false, 100.0},                                  // clamped at the ends
        {0.0f, 0.0f, false, 50.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        box.setValue (50.0, juce::dontSendNotification);
        dragBoxBy (box, c.dx, c.dy, c.ctrl ? juce::ModifierKeys::ctrlModifier : 0);
        EXPECT_NEAR (c.expected, box.getValue(), 1.0e-4);
        EXPECT_FALSE (box.isDragging());
    }
}

TEST_F (AdjustableBoxTest, ADragIsOneGestureWithSynchronousChanges)
{
    box.setRange (0.0, 100.0);
    BoxRecorder recorder (box);
    const juce::Point<float> start (40.0f, 10.0f);

    box.mouseDown (boxMouseEvent (box, start, start));
    EXPECT_TRUE (box.isDragging());
    // The box has a single thumb, reported as index 0 during a drag and as -1 otherwise.
    EXPECT_EQ (0, box.getThumbBeingDragged());
    box.mouseDrag (boxMouseEvent (box, start + juce::Point<float> (25.0f, 0.0f), start));
    box.mouseDrag (boxMouseEvent (box, start + juce::Point<float> (50.0f, 0.0f), start));
    box.mouseUp (boxMouseEvent (box, start + juce::Point<float> (50.0f, 0.0f), start, {}));

    // 25 pixels at the default sensitivity of 250 are a tenth of the range, and 50 pixels are a
    // fifth. Nothing is pumped before this check, so the changes must have been sent from within
    // mouseDrag.
    EXPECT_EQ (juce::StringArray ({"start", "changed 10", "changed 20", "end"}), recorder.events);
    EXPECT_EQ (-1, box.getThumbBeingDragged());
}

TEST_F (AdjustableBoxTest, NotifyOnReleaseTellsOnceAndOnlyForAChange)
{
    box.setRange (0.0, 100.0);
    box.setNotifyOnRelease (true);
    BoxRecorder recorder (box);
    const juce::Point<float> start (40.0f, 10.0f);

    box.mouseDown (boxMouseEvent (box, start, start));
    box.mouseDrag (boxMouseEvent (box, start + juce::Point<float> (50.0f, 0.0f), start));
    box.mouseDrag (boxMouseEvent (box, start, start)); // back where it started
    box.mouseUp (boxMouseEvent (box, start, start, {}));
    // Gives a wrongly posted change time to arrive. The value went to 20 and came back to 0, so
    // comparing it with the value at the press must find no difference.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (juce::StringArray ({"start", "end"}), recorder.events);

    recorder.events.clear();
    dragBoxBy (box, 25.0f, 0.0f);
    EXPECT_EQ (10.0, box.getValue());
    EXPECT_EQ (juce::StringArray ({"start", "end"}), recorder.events)
        << "told after the gesture, not during it";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ (juce::String ("changed 10"), recorder.events[2]);
}

TEST_F (AdjustableBoxTest, AltClickResetsOnlyToAValueInRange)
{
    box.setValue (8.0, juce::dontSendNotification);
    BoxRecorder recorder (box);
    const juce::Point<float> start (40.0f, 10.0f);
    const auto altClick =
        juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    box.setResetValue (2.0);
    box.mouseDown (boxMouseEvent (box, start, start, altClick));
    EXPECT_FALSE (box.isDragging());
    box.mouseUp (boxMouseEvent (box, start, start, juce::ModifierKeys::altModifier));
    EXPECT_EQ (2.0, box.getValue());
    // The reset is notified asynchronously. Only the presence of the change is checked, not what
    // else was logged around it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.events.contains ("changed 2"); }));

    box.setResetValue (20.0);
    box.mouseDown (boxMouseEvent (box, start, start, altClick));
    EXPECT_TRUE (box.isDragging()) << "a reset value outside the range starts a drag instead";
    box.mouseUp (boxMouseEvent (box, start, start, {}));
    EXPECT_EQ (2.0, box.getValue());

    // 5 lies in the range, so the added Shift is the only reason left for this press to start a
    // drag.
    box.setResetValue (5.0);
    const auto altShiftClick = altClick.withFlags (juce::ModifierKeys::shiftModifier);
    box.mouseDown (boxMouseEvent (box, start, start, altShiftClick));
    EXPECT_TRUE (box.isDragging()) << "only Alt on its own resets";
    box.mouseUp (boxMouseEvent (box, start, start, {}));
}

TEST_F (AdjustableBoxTest, DisabledOrEmptyBoxesIgnoreTheMouse)
{
    BoxRecorder recorder (box);
    box.setValue (5.0, juce::dontSendNotification);

    box.setEnabled (false);
    dragBoxBy (box, 100.0f, 0.0f);
    EXPECT_EQ (5.0, box.getValue());

    // Enabled again, so that the empty range alone has to stop the second drag. The recorder spans
    // both drags and must not even see a "start".
    box.setEnabled (true);
    box.setRange (5.0, 5.0);
    dragBoxBy (box, 100.0f, 0.0f);
    EXPECT_EQ (5.0, box.getValue());
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (AdjustableBoxTest, WheelMovesAtLeastOneIntervalOncePerEvent)
{
    box.setValue (5.0, juce::dontSendNotification);
    BoxRecorder recorder (box);
    const juce::Point<float> centre (40.0f, 10.0f);

    juce::MouseWheelDetails small{};
    small.deltaY = 0.01f; // 0.0015 of the range: far less than the 0.5 interval

    // No button is passed, because the helper's default left button would make the box ignore the
    // wheel. The tiny movement is raised to one whole step, 5.0 to 5.5, and the second event has
    // the same time and is dropped.
    box.mouseWheelMove (boxMouseEvent (box, centre, centre, {}, juce::Time (2000)), small);
    box.mouseWheelMove (boxMouseEvent (box, centre, centre, {}, juce::Time (2000)), small);
    EXPECT_EQ (5.5, box.getValue()) << "the same event time counts once";
    EXPECT_EQ (juce::StringArray ({"start", "changed 5.5", "end"}), recorder.events);

    juce::MouseWheelDetails reversedLeft{};
    reversedLeft.deltaX = 1.0f; // horizontal wheel: to the right lowers, reversed raises
    reversedLeft.isReversed = true;
    box.mouseWheelMove (boxMouseEvent (box, centre, centre, {}, juce::Time (3000)), reversedLeft);
    // A full unit of wheel movement is 0.15 of the range, so 1.5 is added to 5.5. With the
    // direction wrong the result would be 4.0.
    EXPECT_EQ (7.0, box.getValue());

    box.mouseWheelMove (
        boxMouseEvent (box, centre, centre, juce::ModifierKeys::leftButtonModifier, juce::Time (4000)),
        small);
    EXPECT_EQ (7.0, box.getValue()) << "ignored while a button is held";

    box.setWheelEnabled (false);
    // The later event time matters: a repeated one would be dropped anyway and would prove nothing
    // about the disabled wheel.
    box.mouseWheelMove (boxMouseEvent (box, centre, centre, {}, juce::Time (5000)), small);
    EXPECT_EQ (7.0, box.getValue());
}

TEST_F (AdjustableBoxTest, TypingCommitsOnReturnAndCancelsOnEscape)
{
    // A step of 0 turns rounding off, so 120.25 is stored unchanged and the editor can show it in
    // full.
    box.setRange (0.0, 200.0, 0.0);
    box.setTextSuffix (" bpm");
    box.setValue (120.25, juce::dontSendNotification);
    BoxRecorder recorder (box);

    box.mouseDoubleClick (boxMouseEvent (box, {}, {}));
    auto* editor = box.getCurrentEditor();
    ASSERT_NE (nullptr, editor);
    EXPECT_EQ (juce::String ("box"), editor->getName());
    EXPECT_EQ (juce::String ("120.25"), editor->getText()) << "the full value, not the display text";
    EXPECT_EQ (box.getLocalBounds(), editor->getBounds());
    EXPECT_TRUE (box.isCurrentlyModal (false));

    editor->setText ("+140 bpm");
    box.textEditorReturnKeyPressed (*editor);
    EXPECT_EQ (nullptr, box.getCurrentEditor());
    EXPECT_FALSE (box.isCurrentlyModal (false));
    EXPECT_EQ (140.0, box.getValue());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.events.size() == 1; }));

    box.showEditor();
    // Committing "abc" would store 0, so a value still at 140 shows that Escape discarded the
    // text.
    box.getCurrentEditor()->setText ("abc");
    box.textEditorEscapeKeyPressed (*box.getCurrentEditor());
    EXPECT_EQ (nullptr, box.getCurrentEditor());
    EXPECT_EQ (140.0, box.getValue());

    box.showEditor();
    box.getCurrentEditor()->setText ("abc");
    box.inputAttemptWhenModal(); // a click elsewhere commits; no number gives 0
    EXPECT_EQ (nullptr, box.getCurrentEditor());
    EXPECT_EQ (0.0, box.getValue());

    box.setEditOnDoubleClick (false);
    box.mouseDoubleClick (boxMouseEvent (box, {}, {}));
    EXPECT_EQ (nullptr, box.getCurrentEditor());
}

TEST_F (AdjustableBoxTest, ValueLabelFollowsTheValue)
{
    zel::AdjustableBox labelled ("labelled", true);
    labelled.setRange (0.0, 10.0, 0.5);
    labelled.setDecimalPlaces (1);
    labelled.setTextSuffix (" dB");
    labelled.setValue (3.3, juce::dontSendNotification);

    // Relies on the label being the box's first child.
    auto* label = dynamic_cast<juce::Label*> (labelled.getChildComponent (0));
    ASSERT_NE (nullptr, label);
    EXPECT_EQ (juce::String ("3.5 dB"), label->getText());

    labelled.getValueObject() = 8.0;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return label->getText() == "8.0 dB"; }));
}

TEST (AdjustableBoxOnScreen, DragHidesThePointerAndBringsItBackToTheCentre)
{
    zel::AdjustableBox box ("on screen");
    box.setRange (0.0, 100.0);
    box.setValue (50.0, juce::dontSendNotification);
    box.setBounds (100, 100, 80, 20);
    box.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    box.setVisible (true);
    auto* peer = box.getPeer();
    ASSERT_NE (nullptr, peer);

    // Real events through the window, so that JUCE's mouse source is the one dragging.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto start = juce::Time::currentTimeMillis();
    // Positions are relative to the window, which is the box itself, so they equal positions in
    // the box. Press and release come from the modifiers: the first event with the button flag
    // presses and the next one without it releases.
    const auto send = [&] (juce::Point<float> position, juce::ModifierKeys mods, int atMs)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, start + atMs);
    };

    const juce::ModifierKeys button (juce::ModifierKeys::leftButtonModifier);
    send ({10.0f, 10.0f}, {}, 0);
    send ({10.0f, 10.0f}, button, 10);
    EXPECT_TRUE (box.isDragging());
    EXPECT_TRUE (source.isUnboundedMouseMovementEnabled()) << "the pointer is hidden and unbounded";

    send ({35.0f, 10.0f}, button, 20);
    // 25 pixels over the default 250 add a tenth of the range to the starting 50.
    EXPECT_EQ (60.0, box.getValue());

    send ({35.0f, 10.0f}, {}, 30);
    EXPECT_FALSE (box.isDragging());
    EXPECT_FALSE (source.isUnboundedMouseMovementEnabled());
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return juce::Desktop::getMousePosition() == box.getScreenBounds().getCentre(); }))
        << "the pointer comes back at the centre of the box";

    box.removeFromDesktop();
}

TEST (AdjustableBoxOnScreen, TypingCommitsWhenTheFocusMovesElsewhere)
{
    juce::Component window;
    zel::AdjustableBox box ("typed");
    juce::TextButton other ("other");
    box.setRange (0.0, 100.0);
    window.addAndMakeVisible (box);
    window.addAndMakeVisible (other);
    box.setBounds (10, 10, 80, 20);
    other.setBounds (100, 10, 80, 20);
    other.setWantsKeyboardFocus (true);
    window.setBounds (100, 100, 200, 40);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return box.isShowing(); }));

    box.showEditor();
    auto* editor = box.getCurrentEditor();
    ASSERT_NE (nullptr, editor);
    // The editor must really hold the focus first, otherwise moving it to the button would not be
    // a loss that can commit the text.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return editor->hasKeyboardFocus (false); }));

    editor->setText ("42");
    svtest::pumpMessagesFor (20);
    EXPECT_NE (nullptr, box.getCurrentEditor()) << "typing inside the box does not commit";

    other.grabKeyboardFocus();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return box.getCurrentEditor() == nullptr; }));
    EXPECT_EQ (42.0, box.getValue());
    EXPECT_FALSE (box.isCurrentlyModal (false));

    window.removeFromDesktop();
}
} // namespace
