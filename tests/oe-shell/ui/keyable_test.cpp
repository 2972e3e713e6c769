// The key handling mixin: the text a script receives for a key, the description's flag words,
// and the way from a key press on a control to the script.

#include "mixin_test_models.h"

#include <engine/edition.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <string>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
// Fixture for the tests that go through a script. The notes live in the script's global array
// "heard", and a key press is not assumed to have been noted when offerKey() returns. So a test
// waits with heardCount() before it compares heard().
class KeyScriptTest : public oeuitest::ScriptHostTest
{
protected:
    /** What the script noted of key presses so far, in order. */
    std::string heard() { return evaluate (container, "globalThis.heard.join(' | ')"); }

    /** Waits until the script noted that many key presses. */
    bool heardCount (int count)
    {
        // The script's answer comes back as text, so the number is compared as text too. The match
        // is exact: with three notes present, waiting for two fails, which also catches a key that
        // was told twice.
        return eventually (
            [&] { return evaluate (container, "globalThis.heard.length") == std::to_string (count); });
    }

    /** A box and its control, with a trigger function "keys.got" and a "keyPressed" listener
        that both note what they receive. */
    std::unique_ptr<mixintest::MixinTestControl> boxWithListeners (const std::string& yaml)
    {
        // The functions look up "heard" when they are called, so a second call of this helper in
        // one test starts again with an empty array.
        evaluate (container,
                  "globalThis.heard = [];"
                  "_registerTriggerFunction(globalThis, 'keys', 'got', t => heard.push('trigger ' + t));");
        auto* model = mixintest::loadBox (container, yaml);

        // ASSERT macros need a function returning void, so a failed load is handed on as an empty
        // pointer and the calling test asserts on it.
        if (model == nullptr)
            return {};

        // loadBox() has stored the script object as the global "box", so the listener can only be
        // added after it.
        evaluate (container, "box.on('keyPressed', t => heard.push('listener ' + t));");
        return mixintest::makeControl (*model);
    }
};

const juce::KeyPress ctrlShiftS (
    's', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 'S');
} // namespace

// Needs no script host: describeKeyPress() is called directly. Ctrl, shift and alt come out in
// that order however the flags were combined, and letters are written in upper case, so 'a'
// without modifiers reads "A".
TEST (KeyText, ModifiersComeFirstInTheirOrder)
{
    using KP = juce::KeyPress;
    using MK = juce::ModifierKeys;

    struct Case
    {
        KP key;
        const char* expected;
    };

    const Case cases[] = {
        {KP ('s', MK (MK::ctrlModifier | MK::shiftModifier), 'S'), "ctrl + shift + S"},
        {KP ('a', MK (MK::altModifier | MK::shiftModifier | MK::ctrlModifier), 'a'),
         "ctrl + shift + alt + A"},
        {KP ('a', MK(), 'a'), "A"},
        {KP (KP::returnKey), "return"},
        {KP (KP::escapeKey), "escape"},
        {KP (KP::leftKey, MK (MK::altModifier), 0), "alt + cursor left"},
        {KP (KP::F5Key), "F5"},
        {KP (KP::numberPad7), "numpad 7"},
        // A slash typed with shift on some layouts is still the slash alone.
        {KP ('7', MK (MK::shiftModifier), '/'), "/"},
        {KP (KP::numberPadDivide, MK (MK::ctrlModifier), '/'), "ctrl + numpad /"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeKeyPress (c.key), c.expected);
}

TEST (KeyYaml, OnlyYamlBooleanWordsSetTheFlag)
{
    // One flag text; the expected value has three states because a refused text differs from one
    // that says false.
    struct Case
    {
        const char* yaml;
        int expected; // -1: the flag is left alone
    };

    // Words count in lower case, capitalised or all upper case, so "yEs" is refused. Numbers,
    // null, sequences and a missing key are refused as well.
    const Case cases[] = {
        {"{consume_event: Yes}", 1},     {"{consume_event: YES}", 1},
        {"{consume_event: y}", 1},       {"{consume_event: true}", 1},
        {"{consume_event: On}", 1},      {"{consume_event: off}", 0},
        {"{consume_event: N}", 0},       {"{consume_event: FALSE}", 0},
        {"{consume_event: yEs}", -1},    {"{consume_event: maybe}", -1},
        {"{consume_event: 1}", -1},      {"{consume_event: ~}", -1},
        {"{consume_event: [true]}", -1}, {"{}", -1},
    };

    for (const auto& c : cases)
    {
        // Both starting values are tried, since a flag left alone could not be told from one set
        // to the value it already had.
        for (const bool before : {false, true})
        {
            bool flag = before;
            // The return value tells whether the node was understood. For "{}" the lookup gives an
            // undefined node, which has to be refused like a wrong word.
            EXPECT_EQ (readYamlFlag (YAML::Load (c.yaml)["consume_event"], flag), c.expected != -1) << c.yaml;
            EXPECT_EQ (flag, c.expected == -1 ? before : c.expected == 1) << c.yaml;
        }
    }
}

TEST_F (KeyScriptTest, OptionsAndAccessorsConvertWhatTheyAreGiven)
{
    struct Case
    {
        const char* options;
        const char* expected; // keyPressAction|consumeEvent
    };

    // Values convert as JavaScript does it: 5 becomes the text "5", and the string 'false' is not
    // empty and therefore true. Inherited properties are ignored, as the Object.create case shows.
    // A symbol has no implicit text form and leaves the action empty without failing the
    // construction.
    const Case cases[] = {
        {"{}", "|false"},
        {"{keyPressAction: 5, consumeEvent: 'false'}", "5|true"},
        {"{keyPressAction: 'keys.got', consumeEvent: 0}", "keys.got|false"},
        {"{consumeEvent: {}}", "|true"},
        {"Object.create({keyPressAction: 'keys.got', consumeEvent: true})", "|false"},
        {"{keyPressAction: Symbol('no')}", "|false"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (
            evaluate (container, "(b => b.keyPressAction + '|' + b.consumeEvent)(OndrelEngine.UI.MixinBox(" +
                                     std::string (c.options) + "))"),
            c.expected)
            << c.options;

    // Assigning to a property converts in the same way but reports a symbol with a TypeError. The
    // refused assignment leaves the earlier value, so the action still reads "12" at the end.
    EXPECT_EQ (evaluate (container,
                         "const b = OndrelEngine.UI.MixinBox({keyPressAction: 'a.b'});"
                         "b.consumeEvent = 1; const one = b.consumeEvent;"
                         "b.consumeEvent = ''; const empty = b.consumeEvent;"
                         "b.keyPressAction = 12;"
                         "let refused; try { b.keyPressAction = Symbol('no'); } catch (e) { refused = e "
                         "instanceof TypeError; }"
                         "[one, empty, typeof b.keyPressAction, b.keyPressAction, refused].join()"),
               "true,false,string,12,true");
}

TEST_F (KeyScriptTest, TheDescriptionsKeys)
{
    // Scalars are taken as text, so 12 reads back as "12", while a sequence or null gives no
    // action. The flag follows the YAML words here and not JavaScript's rules: 1 leaves it false,
    // although the same number assigned by a script sets it.
    const mixintest::DescriptionCase cases[] = {
        {"{test_mixin_box: ~}", "|false"},
        {"{test_mixin_box: ~, key_press_action: 12, consume_event: Yes}", "12|true"},
        {"{test_mixin_box: ~, key_press_action: [keys.got], consume_event: maybe}", "|false"},
        {"{test_mixin_box: ~, key_press_action: ~, consume_event: 1}", "|false"},
    };

    // The helper stores each new box under the same global name, so this expression reads the box
    // of the current case.
    mixintest::expectDescriptionsReadBack (
        container, cases,
        [&] { return evaluate (container, "box.keyPressAction + '|' + box.consumeEvent"); });
}

TEST_F (KeyScriptTest, TheTriggerFunctionHearsAKeyBeforeTheListenerAndTheFlagAnswers)
{
    // The action is named as "keys.got", the two names the helper registered the function under,
    // joined by a dot.
    auto control = boxWithListeners ("{test_mixin_box: ~, key_press_action: keys.got, consume_event: true}");
    ASSERT_NE (control, nullptr);

    EXPECT_TRUE (control->offerKey (ctrlShiftS));
    ASSERT_TRUE (heardCount (2));
    EXPECT_EQ (heard(), "trigger ctrl + shift + S | listener ctrl + shift + S");

    // The answer is the flag at the moment of the press, whatever the script does with the key.
    evaluate (container,
              "heard.length = 0; box.consumeEvent = false;"
              "box.on('keyPressed', t => { heard.push('listener ' + t); box.consumeEvent = true; });");
    // The new listener sets the flag to true while handling this key, yet the answer is still
    // false. Only two notes are expected because the second box.on() for the event takes the place
    // of the first listener.
    EXPECT_FALSE (control->offerKey (juce::KeyPress (juce::KeyPress::F5Key)));
    ASSERT_TRUE (heardCount (2));
    EXPECT_EQ (heard(), "trigger F5 | listener F5");

    // Releases never reach the script.
    EXPECT_FALSE (control->offerKeyState (false));
}

TEST_F (KeyScriptTest, AModelWithoutTheKeysOnlyTellsItsListener)
{
    // The function "keys.got" is registered here too, but the description names no action, so it
    // must stay silent.
    auto control = boxWithListeners ("{test_mixin_box: ~}");
    ASSERT_NE (control, nullptr);

    EXPECT_FALSE (control->offerKey (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (heardCount (1));
    EXPECT_EQ (heard(), "listener return");

    // A name without a registered function calls nothing; a throwing function does not change the
    // answer, and the listener still hears the key.
    evaluate (container, "heard.length = 0; box.keyPressAction = 'keys.missing';"
                         "_registerTriggerFunction(globalThis, 'keys', 'throws', () => { throw 'no'; });");
    // The flag has not been set in this test so far, so the answer is false with or without a
    // function behind the name.
    EXPECT_FALSE (control->offerKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    evaluate (container, "box.keyPressAction = 'keys.throws'; box.consumeEvent = true;");
    EXPECT_TRUE (control->offerKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Counts both escape presses, one with the unknown name and one with the throwing function;
    // each leaves just the listener's note.
    ASSERT_TRUE (heardCount (2));
    EXPECT_EQ (heard(), "listener escape | listener escape");
}

TEST_F (KeyScriptTest, ABoundFlagOverridesTheDescriptionAndFollowsItsSource)
{
    evaluate (container, "_registerBinding('keys', 'swallow', 0);");
    // The key with the trailing "&" names the binding. Its source holds 0, so the flag must read
    // false although the plain key beside it says true.
    auto control =
        boxWithListeners ("{test_mixin_box: ~, consume_event: true, consume_event&: keys.swallow}");
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (evaluate (container, "box.consumeEvent"), "false");
    EXPECT_FALSE (control->offerKey (ctrlShiftS));

    // The update changes the flag of the existing box, and the next key press is answered with the
    // new value.
    evaluate (container, "_updateBinding('keys', 'swallow', 'yes');");
    EXPECT_EQ (evaluate (container, "box.consumeEvent"), "true");
    EXPECT_TRUE (control->offerKey (ctrlShiftS));

    // A binding whose source the script never registered leaves the description's flag.
    ASSERT_NE (
        mixintest::loadBox (container, "{test_mixin_box: ~, consume_event: true, consume_event&: keys.none}"),
        nullptr);
    EXPECT_EQ (evaluate (container, "box.consumeEvent"), "true");
}

TEST_F (KeyScriptTest, AConsumingTextBoxKeepsTypedKeysFromItselfAndItsParents)
{
    // Stands for the components around the text box: it counts the keys that reach it and takes
    // them.
    struct Parent : juce::Component
    {
        bool keyPressed (const juce::KeyPress&) override
        {
            ++keysSeen;
            return true;
        }

        int keysSeen = 0;
    };

    for (const bool consume : {true, false})
    {
        SCOPED_TRACE (consume ? "consuming" : "passing on");
        Parent parent;
        parent.setSize (200, 100);
        auto control = boxWithListeners (std::string ("{test_mixin_box: ~, consume_event: ") +
                                         (consume ? "true" : "false") + "}");
        ASSERT_NE (control, nullptr);
        control->setBounds (0, 0, 200, 100);
        // Without these two settings the text box would keep the return key for itself, and the
        // parent would count nothing in either round.
        control->setReturnKeyStartsNewLine (false);
        control->setEscapeAndReturnKeysConsumed (false);
        parent.addAndMakeVisible (*control);
        // The window gives the components a peer, through which keys are delivered below, and it
        // must be visible before the control can take the focus.
        parent.addToDesktop (0);
        parent.setVisible (true);
        control->grabKeyboardFocus();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->hasKeyboardFocus (true); }));

        // Delivered as the toolkit delivers a typed key: to the focused component, then its parents.
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        // The control's key listener is asked before the text box itself. When it consumes the
        // key, no "a" is inserted; when it passes the key on, the text box inserts the letter and
        // takes it, so only return travels on to the parent.
        peer->handleKeyPress (juce::KeyPress ('a', {}, 'a'));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (heardCount (2));
        EXPECT_EQ (heard(), "listener A | listener return");
        EXPECT_EQ (control->getText(), consume ? "" : "a");
        EXPECT_EQ (parent.keysSeen, consume ? 0 : 1)
            << "the return key is the one a text box leaves to its parents";
        parent.removeFromDesktop();
    }
}

TEST (KeyPlayEdition, KeysAreNeverConsumedAndTheFlagDoesNotExist)
{
    // Switches the edition for one test and back again in the destructor, so a failed ASSERT,
    // which returns early, cannot leave the play edition set for later tests.
    struct PlayEditionScope
    {
        PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
        ~PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    };

    JSUiWrapper::installInScriptHost();
    // Declared outside the inner block, so the container and the control are gone before the
    // edition changes back.
    const PlayEditionScope edition;
    {
        NodeContainer container;
        auto* model = mixintest::loadBox (
            container, "{test_mixin_box: ~, key_press_action: keys.got, consume_event: yes}");
        ASSERT_NE (model, nullptr);
        // The assignment expression yields true by itself, whatever becomes of the value. It is
        // made so that the press below also shows that a property added by the script has no
        // effect on the answer.
        EXPECT_EQ (evaluate (container,
                             "[box.keyPressAction, 'consumeEvent' in box, box.consumeEvent = true].join()"),
                   "keys.got,false,true");

        evaluate (container,
                  "globalThis.heard = [];"
                  "_registerTriggerFunction(globalThis, 'keys', 'got', t => heard.push('trigger ' + t));"
                  "box.on('keyPressed', t => heard.push('listener ' + t));");
        auto control = mixintest::makeControl (*model);
        // Neither "consume_event: yes" in the description nor the assigned property makes this
        // true, but the function and the listener are still told.
        EXPECT_FALSE (control->offerKey (ctrlShiftS));
        EXPECT_TRUE (eventually (
            [&]
            {
                return evaluate (container, "heard.join(' | ')") ==
                       "trigger ctrl + shift + S | listener ctrl + shift + S";
            }));
    }
}
