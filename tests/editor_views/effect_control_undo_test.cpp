// Undo of the effect editors' control gestures on a track of a session: each drag, click,
// double click or wheel move is one step of its own, so undoing it leaves the step before it
// (adding the effect, another knob's move) in place.

#include "effects_dock_test_support.h"
#include "skinned_control_test_support.h"

#include <common/sv_test_support.h>

#include <editor/compressor_two_effect.h>
#include <editor/delay_effect.h>
#include <editor/eq_effect.h>
#include <editor/filter_effect.h>
#include <editor_views/delay_effect_editor.h>
#include <editor_views/eq_controls.h>
#include <editor_views/eq_editor.h>
#include <editor_views/film_strip_slider.h>
#include <editor_views/filter_effect_editor.h>
#include <editor_views/four_image_button.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** A track on a session with an undo manager; effects are added as the dock adds them. */
struct ControlUndoFixture : public ::testing::Test
{
    // The members are already built when this body runs, so the session can be given the address
    // of the track.
    ControlUndoFixture() { session.tracks = {&track}; }

    /** Adds an effect of the type in an "add effect" step, as the dock does. */
    EditorEffect& addEffect (const char* type)
    {
        // Without a new transaction the insertion would join whatever step was open before. The
        // name given here is what getUndoDescription returns while this step is on top, and the
        // tests rely on it to tell that only the adding is left to undo.
        session.undoManager.beginNewTransaction ("add effect");
        auto* effect = docktest::addNamedEffect (track, type, "A");
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_NE (effect, nullptr);
        return *effect;
    }

    juce::UndoManager& undo() { return session.undoManager; }

    // Must stay above the track: members are built in the order of declaration, and the track's
    // initialiser takes the session's address. In reverse, the track is destroyed while the
    // session still exists.
    docktest::DockTestSession session;
    EditorTrack track{&session};
};

std::unique_ptr<EqEffectEditor> makeEqEditor (EditorEffect& effect)
{
    // The callers hold the effect by its base type, while the editor needs the equaliser itself.
    auto* eq = dynamic_cast<EqEffect*> (&effect);
    EXPECT_NE (eq, nullptr);
    auto editor = std::make_unique<EqEffectEditor> (*eq);
    editor->refreshNowIfPending();
    return editor;
}

// Sends a press without a release, so it suits controls that act on mouse down. A control that
// waits for mouse up would do nothing here; clickOtherEnd sends both.
void pressOn (juce::Component& component)
{
    const juce::Point<float> at (3.0f, 3.0f);
    component.mouseDown (skintest::mouseEventOn (component, at, at));
}

/** Presses a component at a point, drags it by an offset and lets go. */
void dragOn (juce::Component& component, juce::Point<float> at, juce::Point<float> offset)
{
    // The last argument is the place of the press and stays the same through all three events,
    // while the current position moves by the offset. The release ends the gesture.
    component.mouseDown (skintest::mouseEventOn (component, at, at));
    component.mouseDrag (skintest::mouseEventOn (component, at + offset, at));
    component.mouseUp (skintest::mouseEventOn (component, at + offset, at));
}

/** A click on a vertical switch at the end away from the option it shows, so that it moves. */
void clickOtherEnd (juce::Slider& selector)
{
    // The size is fixed first so that the two heights mean something: in 47 pixels, y = 45 is near
    // the bottom and y = 2 near the top. A switch at 1 shows its option at the top, so it is
    // clicked at 45; one at 0 is clicked at 2.
    selector.setSize (80, 47);
    const juce::Point<float> at (40.0f, selector.getValue() > 0.5 ? 45.0f : 2.0f);
    selector.mouseDown (skintest::mouseEventOn (selector, at, at));
    selector.mouseUp (skintest::mouseEventOn (selector, at, at));
}
} // namespace

TEST_F (ControlUndoFixture, EachControlGestureIsUndoneAloneAndTheEffectStays)
{
    // One row per gesture: a label for failure messages, the type of effect to add, the name the
    // undo step must carry, and the gesture itself.
    struct Case
    {
        const char* what;
        const char* type;
        const char* stepName;
        // The undo manager is for rows that build a bare control and have to hand it one. Rows
        // that open a whole editor leave the parameter unnamed.
        std::function<void (EditorEffect&, juce::UndoManager*)> gesture;
    };

    // Each control or editor is local to its gesture and is gone when the lambda returns. The undo
    // and redo that follow therefore work on the effect's state with no control left to help.
    const Case cases[] = {
        {"film strip knob drag", "COMPRESSOR_TWO", "turn knob",
         [] (EditorEffect& e, juce::UndoManager* um)
         {
             FilmStripSlider knob ("amount", &dynamic_cast<CompressorTwoEffect&> (e).compressionAmount, {},
                                   72, um);
             knob.setSize (72, 72);
             skintest::dragKnobUp (knob, 50.0f);
         }},
        {"film strip knob double click", "COMPRESSOR_TWO", "turn knob",
         [] (EditorEffect& e, juce::UndoManager* um)
         {
             auto& speed = dynamic_cast<CompressorTwoEffect&> (e).speed;
             // The default is moved so that the double click has somewhere to go. If the speed
             // already stood at its default, the state would not change and the check after the
             // gesture would fail.
             speed.setDefaultValue (0.4f);
             FilmStripSlider knob ("speed", &speed, {}, 50, um);
             knob.setSize (50, 50);
             skintest::doubleClickKnob (knob);
         }},
        {"four-image button click", "COMPRESSOR_TWO", "switch button",
         [] (EditorEffect& e, juce::UndoManager* um)
         {
             FourImageButton button ("Presence", dynamic_cast<CompressorTwoEffect&> (e).presence, {}, {}, {},
                                     {}, um);
             button.triggerClick();
             // triggerClick only posts a message, so the button has not switched when it returns.
             // The messages have to be pumped before the button goes out of scope.
             ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return button.getToggleState(); }));
         }},
        {"equaliser knob drag", "Eq", "turn knob",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             skintest::dragKnobUp (editor->getGainKnob (0), 40.0f);
         }},
        {"equaliser knob double click", "Eq", "turn knob",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             skintest::doubleClickKnob (editor->getFrequencyKnob (0));
         }},
        {"band switch click", "Eq", "switch band",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             pressOn (editor->getBandControl (2).getOnOffButton());
         }},
        {"filter type choice", "Eq", "change band type",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             pressOn (editor->getBandControl (1).getTypeSelector());
             // The popup is there only after the press on the selector. A failed ASSERT leaves
             // just this lambda; the loop below goes on to its own checks.
             ASSERT_NE (editor->getFilterTypePopup(), nullptr);
             pressOn (editor->getFilterTypePopup()->getButton (4)); // closes the popup
         }},
        {"equaliser point drag", "Eq", "move eq point",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             // The drag is given in pixels, so the graph needs its real size before the point is
             // moved. The offset goes 30 to the right and 20 up, since y grows downwards.
             editor->setSize (EqEffectEditor::editorWidth, EqEffectEditor::editorHeight);
             editor->refreshNowIfPending();
             dragOn (editor->getGraph().getPoint (1), {12.0f, 12.0f}, {30.0f, -20.0f});
         }},
        {"equaliser point wheel", "Eq", "change q",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             auto editor = makeEqEditor (e);
             auto& point = editor->getGraph().getPoint (0);
             // The braces zero the fields, so the event carries a vertical movement alone.
             juce::MouseWheelDetails wheel{};
             wheel.deltaY = 0.5f;
             point.mouseWheelMove (skintest::mouseEventOn (point, {3.0f, 3.0f}, {3.0f, 3.0f}), wheel);
         }},
        {"delay sync switch", "DELAY", "switch option",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             DelayEffect::Editor editor (dynamic_cast<DelayEffect&> (e));
             clickOtherEnd (editor.getSyncSelector());
         }},
        {"delay mode switch", "DELAY", "switch option",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             DelayEffect::Editor editor (dynamic_cast<DelayEffect&> (e));
             clickOtherEnd (editor.getModeSelector());
         }},
        {"filter mode switch", "FILTER_SIMPLE", "switch option",
         [] (EditorEffect& e, juce::UndoManager*)
         {
             FilterEffect::Editor editor (dynamic_cast<FilterEffect&> (e));
             clickOtherEnd (editor.getModeSelector());
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& effect = addEffect (c.type);
        // The whole state is compared as text, so a property that an undo leaves behind shows up
        // even if it is not the one the gesture was meant to change.
        const auto added = effect.getState().toXmlString();

        // The gesture gets the effect's undo manager, while the checks below read the session's.
        // The step can only appear there if both are the same object.
        c.gesture (effect, effect.getUndoManager());
        const auto changed = effect.getState().toXmlString();
        ASSERT_NE (changed, added) << "the gesture edits the effect";
        // A gesture that opened no transaction of its own would have been written into "add
        // effect". The description would then be unchanged, and one undo would remove the effect
        // as well.
        EXPECT_EQ (undo().getUndoDescription(), c.stepName);

        // One Undo takes back the gesture only.
        ASSERT_TRUE (undo().undo());
        ASSERT_EQ (track.getNumEffects(), 1) << "the effect stays";
        // The same object must still be there, not an equal one made anew, because the effect
        // reference is used again below.
        EXPECT_EQ (track.getEffectEntry (0)->getEffect(), &effect);
        EXPECT_EQ (effect.getState().toXmlString(), added);
        EXPECT_EQ (undo().getUndoDescription(), "add effect");

        // The redo must bring back everything the gesture changed in one go.
        ASSERT_TRUE (undo().redo());
        EXPECT_EQ (effect.getState().toXmlString(), changed);

        // Both steps undone: the track is empty again for the next case.
        ASSERT_TRUE (undo().undo());
        // This undo takes the effect off the track, so the effect reference must not be used from
        // here on.
        ASSERT_TRUE (undo().undo());
        ASSERT_EQ (track.getNumEffects(), 0);
        // Both steps could still be redone at this point. Clearing them and delivering what is
        // still queued keeps this case from reaching into the next one.
        undo().clearUndoHistory();
        svtest::deliverPendingMessages();
    }
}

TEST_F (ControlUndoFixture, KnobMovesInARowAreStepsOfTheirOwnAndAnEditAfterUndoKeepsTheEarlierSteps)
{
    auto& compressor = dynamic_cast<CompressorTwoEffect&> (addEffect ("COMPRESSOR_TWO"));
    // Unlike in the test above, both knobs stay alive during the undos, so they are attached to
    // their values while these are set back.
    FilmStripSlider amount ("amount", &compressor.compressionAmount, {}, 72, &undo());
    FilmStripSlider speed ("speed", &compressor.speed, {}, 50, &undo());
    amount.setSize (72, 72);
    speed.setSize (50, 50);
    const auto amountBefore = compressor.compressionAmount.getNormalisedValue();
    const auto speedBefore = compressor.speed.getNormalisedValue();

    skintest::dragKnobUp (amount, 50.0f);
    // Kept as the reference for later: undoing the speed's moves must leave the amount at exactly
    // this value.
    const auto amountMoved = compressor.compressionAmount.getNormalisedValue();
    skintest::dragKnobUp (speed, 25.0f);
    ASSERT_NE (amountMoved, amountBefore);
    ASSERT_NE (compressor.speed.getNormalisedValue(), speedBefore);

    // Undo takes back the speed knob only.
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (compressor.speed.getNormalisedValue(), speedBefore);
    EXPECT_DOUBLE_EQ (compressor.compressionAmount.getNormalisedValue(), amountMoved);

    // A new move after that Undo is a step of its own; the amount's move and the adding are
    // still there to undo one by one.
    skintest::dragKnobUp (speed, 10.0f);
    // The new move has dropped the undone 25 pixel move from the redo side, so the history is add,
    // amount, speed. This undo returns to the speed before either move, and the next one reaches
    // the amount.
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (compressor.speed.getNormalisedValue(), speedBefore);
    EXPECT_DOUBLE_EQ (compressor.compressionAmount.getNormalisedValue(), amountMoved);
    ASSERT_TRUE (undo().undo());
    EXPECT_DOUBLE_EQ (compressor.compressionAmount.getNormalisedValue(), amountBefore);
    EXPECT_EQ (track.getNumEffects(), 1);
    EXPECT_EQ (undo().getUndoDescription(), "add effect");
}
