// The pad: what a press and a release write into the UI note slot (once each, whatever the note
// and velocity hold), the callbacks of a press, and when the pad is drawn pressed.

#include "controls_test_support.h"

#include <controls/js_pad_control.h>
#include <controls/js_pad_model.h>

#include <string>
#include <vector>

using namespace oecontrolstest;

namespace
{
// The fixture's owner records each word a pad writes and holds the notes the engine is said to
// sound, so the tests drive a pad by mouse, script or note state and compare both ends.
class PadTest : public ButtonScriptTest
{
protected:
    // Gives nullptr when the YAML makes no model, so every test asserts on the result before using
    // it.
    JSPadControl* showPad (const std::string& yaml)
    {
        auto* model = load<JSPadModel> ("pad", yaml);
        return model != nullptr ? show<JSPadControl> (*model) : nullptr;
    }

    bool looksPressed (JSPadControl& pad) { return pad.getState() == juce::Button::buttonDown; }
};

uint32_t word (int note, int velocity)
{
    // The velocity takes the low eight bits and the note the bits above: word (36, 100) is 9316.
    // Unclamped, a velocity of 300 would give 9516, which is also word (37, 44).
    return static_cast<uint32_t> (note * 256 + velocity);
}
} // namespace

//==============================================================================
TEST_F (PadTest, APressAndAReleaseWriteTheSlotOnceEach)
{
    // The toolkit hands the press to the pad and to its own mouse listener: one write.
    auto* pad = showPad ("{pad: ~, width: 40, height: 40}");
    ASSERT_NE (pad, nullptr);

    press (*pad);
    // The YAML names neither note nor velocity, so 63 and 60 are the pad's defaults.
    EXPECT_EQ (owner.words, std::vector<uint32_t> ({word (63, 60)}));
    EXPECT_FALSE (pad->isReleased());
    release (*pad);
    EXPECT_EQ (owner.words, std::vector<uint32_t> ({word (63, 60), word (63, 0)}));
    EXPECT_TRUE (pad->isReleased());
}

TEST_F (PadTest, NotesAndVelocitiesOutsideTheMidiRangeDoNotSpillIntoTheSlot)
{
    struct Case
    {
        int note;
        int velocity;
        std::vector<uint32_t> written;
    };

    // A velocity is clamped to 0 to 127, while a note outside that range writes nothing at all,
    // for the press or for the release.
    const Case cases[] = {
        {36, 100, {word (36, 100), word (36, 0)}},
        {0, 1, {word (0, 1), word (0, 0)}},
        {127, 127, {word (127, 127), word (127, 0)}},
        {36, 300, {word (36, 127), word (36, 0)}}, // would otherwise raise the note by one
        {36, -5, {word (36, 0), word (36, 0)}},    // velocity 0: plays nothing
        {128, 60, {}},
        {-1, 60, {}},
        {1000, 60, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.note) + " at " + std::to_string (c.velocity));
        // The owner is shared by all cases, so words left from the last one would fail the
        // comparison.
        owner.words.clear();
        auto* pad = showPad ("{pad: ~, width: 40, height: 40}");
        ASSERT_NE (pad, nullptr);
        run ("box.midiNote = " + std::to_string (c.note) + "; box.velocity = " + std::to_string (c.velocity));

        press (*pad);
        release (*pad);
        leave (*pad);
        EXPECT_EQ (owner.words, c.written);
        controls.clear();
    }
}

TEST_F (PadTest, APressPostsItsCallbacksAndTheReleaseRunsTheAction)
{
    // The group 'pads' and the name 'hit' together make the "pads.hit" that the YAML gives as its
    // action.
    run ("_registerTriggerFunction(globalThis, 'pads', 'hit', () => note('action'))");
    auto* pad = showPad ("{pad: ~, width: 40, height: 40, action: pads.hit}");
    ASSERT_NE (pad, nullptr);
    run ("for (const name of ['mouseDown', 'mouseUp', 'click']) box.on(name, () => note(name))");

    press (*pad);
    EXPECT_EQ (heardAfter (2), "mouseDown | click") << "a pad's click is its press";
    release (*pad);
    EXPECT_EQ (heardAfter (1), "action") << "no mouseUp";
}

TEST_F (PadTest, APadIsLitWhileTheEngineHoldsItsNoteOrItsStateIsSet)
{
    auto* pad = showPad ("{pad: ~, midi_note: 38, width: 40, height: 40}");
    ASSERT_NE (pad, nullptr);
    EXPECT_FALSE (looksPressed (*pad));

    // Changing the held notes does nothing until the callbacks run, which is when the pad compares
    // them with its own note.
    owner.held = {38};
    owner.runNoteStateCallbacks();
    EXPECT_TRUE (looksPressed (*pad));

    // Pressed and released while the engine still holds the note: it stays down.
    press (*pad);
    release (*pad);
    EXPECT_TRUE (looksPressed (*pad));
    leave (*pad);

    owner.held = {40};
    owner.runNoteStateCallbacks();
    EXPECT_FALSE (looksPressed (*pad));

    run ("box.padState = true");
    // A state set by a script reaches the control through a message, so the test pumps until it
    // shows.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return looksPressed (*pad); }));
    owner.runNoteStateCallbacks();
    EXPECT_TRUE (looksPressed (*pad)) << "the state lights it whatever the notes";
    run ("box.padState = false");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !looksPressed (*pad); }));

    // A new note counts from the next note-state change.
    run ("box.midiNote = 40");
    // Nothing is expected to change here, so there is no condition to wait for, only a fixed time
    // in which a wrong repaint could show.
    svtest::pumpMessagesFor (30);
    EXPECT_FALSE (looksPressed (*pad));
    owner.runNoteStateCallbacks();
    EXPECT_TRUE (looksPressed (*pad));

    run ("box.midiNote = 200");
    // Cut to seven bits, 200 becomes 72. Holding 72 proves that the pad does not match a wrapped
    // note.
    owner.held = {200 % 128, 200 - 128};
    owner.runNoteStateCallbacks();
    EXPECT_FALSE (looksPressed (*pad)) << "a note outside 0 to 127 never sounds";
}

TEST_F (PadTest, ANewControlStartsLitAndBoundKeysFollowTheirBindings)
{
    // Held before the pad exists, and no callback runs before the first check: the control must
    // read the note state as it is made.
    owner.held = {36};
    run ("_registerBinding('kit', 'note', 36); _registerBinding('kit', 'lit', false)");
    auto* pad = showPad ("{pad: ~, midi_note&: kit.note, pad_state&: kit.lit, width: 40, height: 40}");
    ASSERT_NE (pad, nullptr);
    EXPECT_TRUE (looksPressed (*pad));

    run ("_updateBinding('kit', 'note', 41)");
    ASSERT_TRUE (OndrelEngine::testing::eventually ([&] { return run ("box.midiNote") == "41"; }));
    svtest::pumpMessagesFor (30);
    EXPECT_TRUE (looksPressed (*pad)) << "the note binding relights nothing by itself";

    run ("_updateBinding('kit', 'lit', true)");
    // With no note held, only the bound state can keep the pad lit, and clearing it later must put
    // the pad out.
    owner.held.clear();
    owner.runNoteStateCallbacks();
    svtest::pumpMessagesFor (30);
    EXPECT_TRUE (looksPressed (*pad));
    run ("_updateBinding('kit', 'lit', false)");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !looksPressed (*pad); }));

    press (*pad);
    release (*pad);
    EXPECT_EQ (owner.words, std::vector<uint32_t> ({word (41, 60), word (41, 0)}));
}

TEST_F (PadTest, EachPadKeepsOneNoteStateCallbackWhileItLives)
{
    const auto before = owner.numCallbacks();
    // Neither pad is shown, so the callback comes with the script object and not with a control.
    // The WeakRef leaves the second pad free to be collected.
    run ("globalThis.kept = ui.Pad({}); globalThis.ref = new WeakRef(ui.Pad({}))");
    EXPECT_EQ (owner.numCallbacks(), before + 2);

    ASSERT_TRUE (OndrelEngine::testing::eventually (
        [&]
        {
            oeuitest::onScriptThread (*container,
                                      [] (v8::Isolate* isolate)
                                      {
                                          // Asks V8 for a full collection on every poll, since one
                                          // pass may come too early to free the pad and drop its
                                          // callback.
                                          isolate->LowMemoryNotification();
                                          return true;
                                      });
            return owner.numCallbacks() == before + 1;
        }));
    owner.runNoteStateCallbacks(); // the kept pad's, and none of the one that went
}
