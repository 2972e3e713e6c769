// The trigger: its script class (errors, defaults, accessors, options), its description keys and
// bindings, the coalesced update of its control, what the control takes from the model, and the
// click path to the script.

#include "controls_test_support.h"

#include <controls/js_trigger_control.h>
#include <controls/js_trigger_model.h>

#include <atomic>
#include <future>
#include <string>

using namespace oecontrolstest;

namespace
{
/** Reads what a script object of the trigger class shows, as one text. */
const char* const describeTrigger =
    "globalThis.describe = (t) => [t.action, t.text, t.isDumb, t.images.normal, t.images.hover, t.images.down,"
    " t.keyboardFocus.color, t.keyboardFocus.lineWidth, t.keyboardFocus.cornerRadius, t.textColor,"
    " t.wantsKeyboardFocus, t.clickGrabsKeyboardFocus].join('|'); 'ok'";

/** Counts the updates the model brings to its control and notes the text each one finds. */
struct CountingListener : JSTriggerModel::Listener
{
    explicit CountingListener (JSTriggerModel& modelToWatch) : model (modelToWatch) {}

    void triggerChanged() override
    {
        ++updates;
        lastText = model.getTriggerValues().text;
    }

    JSTriggerModel& model;
    std::atomic<int> updates{0};
    std::string lastText;
};

class TriggerTest : public ButtonScriptTest
{
protected:
    void SetUp() override
    {
        ButtonScriptTest::SetUp();
        ASSERT_EQ (run (describeTrigger), "ok");
    }
};
} // namespace

//==============================================================================
TEST_F (TriggerTest, TheClassRefusesAnythingButOneObject)
{
    for (const auto* className : {"Trigger", "Pad"})
    {
        SCOPED_TRACE (className);
        run (std::string ("globalThis.T = ui.") + className + "({}).constructor");

        const std::pair<const char*, const char*> cases[] = {
            {"new T()", "Argument Error: Expected exactly 1 Object arguments"},
            {"new T({}, {})", "Argument Error: Expected exactly 1 Object arguments"},
            {"T({})", "Argument Error: Expected exactly 1 Object arguments"},
            {"new T(5)", "Type Error: Expected exactly 1 Object argument"},
            {"new T('text')", "Type Error: Expected exactly 1 Object argument"},
        };

        for (const auto& [call, error] : cases)
        {
            SCOPED_TRACE (call);
            EXPECT_EQ (run (std::string ("try { ") + call + "; 'made' } catch (e) { typeof e + ': ' + e }"),
                       std::string ("string: ") + error);
        }

        EXPECT_EQ (run (std::string ("try { ui.") + className + "(5); 'made' } catch (e) { String(e) }"),
                   "Type Error: Expected exactly 1 Object argument");
        EXPECT_EQ (run ("new T({}) instanceof T"), "true");
    }
}

TEST_F (TriggerTest, ANewTriggerHasItsDefaults)
{
    // Text colour white and both focus flags set, unlike the other controls.
    EXPECT_EQ (run ("describe(ui.Trigger({}))"), "||false||||80FF00FF|2|0|white|true|true");
    EXPECT_EQ (run ("describe(ui.Pad({}))"), "||false||||80FF00FF|2|0|white|true|true");
    EXPECT_EQ (run ("const p = ui.Pad({}); [p.midiNote, p.velocity, p.padState].join()"), "63,60,false");
    EXPECT_EQ (run ("ui.Pad({}) instanceof ui.Trigger({}).constructor"), "true") << "a pad is a trigger";
}

TEST_F (TriggerTest, AccessorsConvertAsTheScriptEngineDoes)
{
    struct Case
    {
        const char* assignment;
        const char* read;
        const char* expected;
    };

    const Case cases[] = {
        {"t.text = 5", "t.text", "5"},
        {"t.text = {toString: () => 'made'}", "t.text", "made"},
        {"t.action = 'demo.reset'", "t.action", "demo.reset"},
        {"t.isDumb = 'yes'", "t.isDumb", "true"},
        {"t.isDumb = 0", "t.isDumb", "false"},
        {"t.images.hover = 3", "t.images.hover", "3"},
        {"t.images.down = 'down.png'", "t.images.down", "down.png"},
        {"t.keyboardFocus.color = 'red'", "t.keyboardFocus.color", "red"},
        {"t.keyboardFocus.lineWidth = 4.7", "t.keyboardFocus.lineWidth", "4"},
        {"t.keyboardFocus.cornerRadius = '7'", "t.keyboardFocus.cornerRadius", "7"},
        {"t.keyboardFocus.lineWidth = 'wide'", "t.keyboardFocus.lineWidth", "0"},
        {"t.images = {}", "typeof t.images.normal", "string"},
        {"t.midiNote = 36.9", "t.midiNote", "36"},
        {"t.velocity = '100'", "t.velocity", "100"},
        {"t.padState = 1", "t.padState", "true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        EXPECT_EQ (run (std::string ("(() => { const t = ui.Pad({}); ") + c.assignment + "; return String(" + c.read +
                        "); })()"),
                   c.expected);
    }

    EXPECT_EQ (run ("(() => { const t = ui.Trigger({}); t.keyboardFocus.lineWidth = 4; return "
                    "t.keyboardFocus === t.keyboardFocus && t.images === t.images; })()"),
               "true")
        << "each model keeps one object of each kind";
    EXPECT_EQ (run ("(() => { const t = ui.Trigger({}); try { t.text = Symbol(); } catch (e) {} return t.text; })()"),
               "")
        << "a value that does not convert stores nothing";
}

TEST_F (TriggerTest, OptionsCountOnlyAsOwnProperties)
{
    EXPECT_EQ (run ("describe(ui.Trigger({action: 'a.b', text: 'Go', isDumb: true,"
                    " images: {normal: 'n.png', hover: 'h.png', down: 'd.png'},"
                    " keyboardFocus: {color: 'FF00FF00', lineWidth: 3, cornerRadius: 5}, textColor: 'black'}))"),
               "a.b|Go|true|n.png|h.png|d.png|FF00FF00|3|5|black|true|true");
    EXPECT_EQ (run ("describe(ui.Trigger(Object.create({text: 'inherited', action: 'x.y'},"
                    " {images: {value: Object.create({normal: 'inherited.png'}, {hover: {value: 'own.png',"
                    " enumerable: true}}), enumerable: true}})))"),
               "||false||own.png||80FF00FF|2|0|white|true|true");
    EXPECT_EQ (run ("describe(ui.Trigger({images: null, keyboardFocus: 7}))"), "||false||||80FF00FF|2|0|white|true|true");
    EXPECT_EQ (run ("const p = ui.Pad({midiNote: 36, velocity: 99.5, padState: 'on', text: 'Kick'});"
                    "[p.midiNote, p.velocity, p.padState, p.text].join()"),
               "36,99,true,Kick");
    EXPECT_EQ (run ("(() => { const t = new (ui.Trigger({}).constructor)({text: 'ignored', id: 'plain'});"
                    " return t.text + '|' + t.id; })()"),
               "|plain")
        << "the class itself takes only the type and the id";
}

TEST_F (TriggerTest, DescriptionKeysPreferTheirMaps)
{
    struct Case
    {
        const char* yaml;
        const char* expected;
    };

    const Case cases[] = {
        {"{trigger: ~}", "||false||||80FF00FF|2|0|white|true|true"},
        {"{trigger: ~, action: demo.reset, text: Reset, is_dumb: true}", "demo.reset|Reset|true||||80FF00FF|2|0|white|true|true"},
        {"{trigger: ~, images: {normal: n.png, hover: h.png}, images.hover: ignored.png, images.down: ignored.png}",
         "||false|n.png|h.png||80FF00FF|2|0|white|true|true"},
        {"{trigger: ~, images.normal: n.png, images.down: d.png}", "||false|n.png||d.png|80FF00FF|2|0|white|true|true"},
        {"{trigger: ~, keyboard_focus: {color: red, lineWidth: 4}, keyboard_focus.cornerRadius: 9}",
         "||false||||red|4|0|white|true|true"},
        {"{trigger: ~, keyboard_focus.color: blue, keyboard_focus.lineWidth: 1, keyboard_focus.cornerRadius: 3}",
         "||false||||blue|1|3|white|true|true"},
        {"{trigger: ~, action: [not, text], is_dumb: maybe, keyboard_focus: {lineWidth: wide}}",
         "||false||||80FF00FF|2|0|white|true|true"},
        {"{trigger: ~, text_color: black, wants_keyboard_focus: false}", "||false||||80FF00FF|2|0|black|false|true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        ASSERT_NE (load<JSTriggerModel> ("trigger", c.yaml), nullptr);
        EXPECT_EQ (run ("describe(box)"), c.expected);
    }

    ASSERT_NE (load<JSTriggerModel> ("pad", "{pad: ~, midi_note: 36, velocity: 110, pad_state: true, text: Kick}"),
               nullptr);
    EXPECT_EQ (run ("[box.midiNote, box.velocity, box.padState, box.text].join()"), "36,110,true,Kick");
    ASSERT_NE (load<JSTriggerModel> ("pad", "{pad: ~, midi_note: [36], velocity: loud}"), nullptr);
    EXPECT_EQ (run ("[box.midiNote, box.velocity].join()"), "63,60");
}

TEST_F (TriggerTest, BoundKeysFollowTheirBindings)
{
    run ("_registerBinding('look', 'caption', 'One'); _registerBinding('look', 'ink', 'red');"
         "_registerBinding('look', 'act', 'demo.first'); _registerBinding('look', 'down', 'd1.png')");
    ASSERT_NE (load<JSTriggerModel> ("trigger", "{trigger: ~, text&: look.caption, images.down&: look.down,"
                                                " action&: look.act}"),
               nullptr);
    EXPECT_EQ (run ("[box.text, box.images.down, box.action].join()"), "One,d1.png,demo.first");

    run ("_updateBinding('look', 'caption', 'Two'); _updateBinding('look', 'act', 'demo.second')");
    EXPECT_TRUE (OndrelEngine::testing::eventually ([&] { return run ("box.text + box.action") == "Twodemo.second"; }));

    // Only the text colour is bound: its change re-reads the trigger's values too and brings
    // them to the control (unbound ones keep what the script gave them).
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~, text: Plain, text_color&: look.ink}");
    ASSERT_NE (model, nullptr);
    CountingListener listener (*model);
    model->setTriggerListener (&listener);
    run ("box.text = 'Scripted'");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.updates.load() == 1; }));
    run ("_updateBinding('look', 'ink', 'blue')");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.updates.load() == 2; }));
    EXPECT_EQ (run ("box.textColor + box.text"), "blueScripted");
    model->setTriggerListener (nullptr);
}

TEST_F (TriggerTest, ABurstOfChangesReachesTheControlOnce)
{
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~}");
    ASSERT_NE (model, nullptr);
    CountingListener listener (*model);
    model->setTriggerListener (&listener);

    run ("box.text = 'a'; box.images.normal = 'n.png'; box.keyboardFocus.lineWidth = 4; box.text = 'last'");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.updates.load() > 0; }));
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (listener.updates.load(), 1);
    EXPECT_EQ (listener.lastText, "last");

    run ("box.action = 'demo.other'");
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (listener.updates.load(), 1) << "the action is stored only";

    run ("box.isDumb = true");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.updates.load() == 2; }))
        << "a change after the delivery posts the next one";

    model->setTriggerListener (nullptr);
    run ("box.text = 'unseen'");
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (listener.updates.load(), 2) << "without a control nothing is delivered";
}

TEST_F (TriggerTest, TheControlDrawsWithTheModelsValues)
{
    auto* model = load<JSTriggerModel> ("trigger",
                                        "{trigger: ~, width: 90, height: 30, text: Reset, background_color: FF336699,"
                                        " corner_radius: 6, border: {width: 2, color: FFFF0000}, is_dumb: true,"
                                        " keyboard_focus: {color: FF00FF00, lineWidth: 3, cornerRadius: 4},"
                                        " text_color: FFFFFF00, font_size: 21}");
    ASSERT_NE (model, nullptr);
    auto* control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);
    auto& look = control->getLook();

    EXPECT_EQ (control->getButtonText(), "Reset");
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (0, 0, 90, 30));
    EXPECT_EQ (control->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff336699));
    EXPECT_EQ (control->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffff00));
    EXPECT_EQ (look.borderColour, juce::Colour (0xffff0000));
    EXPECT_EQ (look.focusColour, juce::Colour (0xff00ff00));
    EXPECT_FLOAT_EQ (look.borderWidth, 2.0f);
    EXPECT_FLOAT_EQ (look.cornerRadius, 6.0f);
    EXPECT_FLOAT_EQ (look.focusLineWidth, 3.0f);
    EXPECT_FLOAT_EQ (look.focusCornerRadius, 4.0f);
    EXPECT_FLOAT_EQ (look.font.getHeight(), 21.0f);
    EXPECT_TRUE (look.dumb);
    EXPECT_EQ (&control->getLookAndFeel(), &look);
    EXPECT_TRUE (control->getWantsKeyboardFocus());

    run ("box.text = 'Again'; box.keyboardFocus.lineWidth = 4; box.keyboardFocus.color = 'not a colour';"
         " box.cornerRadius = 9; box.backgroundColor = 'FF000000'");
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getButtonText() == "Again" && look.cornerRadius == 9.0f; }));
    EXPECT_FLOAT_EQ (look.focusLineWidth, 4.0f);
    EXPECT_EQ (look.focusColour, juce::Colour (0xff00ff00)) << "a colour that does not convert keeps the last";
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->findColour (juce::TextButton::buttonColourId) == juce::Colour (0xff000000); }));

    // Painted: the border at the edge, the body in the middle, at the dumb colour.
    const auto image = control->createComponentSnapshot (control->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (1, 15), juce::Colour (0xffff0000));
}

TEST_F (TriggerTest, TheControlShowsTheStatePicturesAndHitsThroughItsMask)
{
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~, width: 40, height: 20, click_mask: mask.svg,"
                                                   " images: {normal: normal.svg, down: down.svg, hover: missing.svg}}");
    ASSERT_NE (model, nullptr);
    auto* control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);
    auto& look = control->getLook();
    ASSERT_NE (look.normalImage, nullptr);
    ASSERT_NE (look.downImage, nullptr);
    EXPECT_EQ (look.hoverImage, nullptr) << "a picture the assets do not hold";

    control->setState (juce::Button::buttonDown);
    EXPECT_EQ (control->createComponentSnapshot (control->getLocalBounds()).getPixelAt (20, 10),
               juce::Colour (0xffffff00));
    control->setState (juce::Button::buttonOver);
    EXPECT_EQ (control->createComponentSnapshot (control->getLocalBounds()).getPixelAt (20, 10),
               juce::Colour (0xff00ff00));

    EXPECT_FALSE (control->hitTest (5, 10)) << "white in the mask";
    EXPECT_TRUE (control->hitTest (30, 10)) << "black in the mask";

    run ("box.images.down = ''");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return look.downImage == nullptr; }));
}

TEST_F (TriggerTest, TheControlLetsGoOfTheModelFirst)
{
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~, text: Kept}");
    ASSERT_NE (model, nullptr);
    auto* control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (model->getTriggerListener(), control);
    EXPECT_EQ (model->getControl(), control);

    controls.clear();
    EXPECT_EQ (model->getTriggerListener(), nullptr);
    EXPECT_EQ (model->getControl(), nullptr);

    run ("box.text = 'Later'");
    svtest::pumpMessagesFor (50);
    control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getButtonText(), "Later") << "a new control shows what changed meanwhile";
}

TEST_F (TriggerTest, AClickRunsTheActionThenTheClickCallback)
{
    run ("globalThis.receiver = {name: 'demo'};"
         "_registerTriggerFunction(receiver, 'demo', 'reset', function () { note('action ' + this.name + ' '"
         " + arguments.length); });"
         "_registerTriggerFunction(receiver, 'demo.more', 'deep', function () { note('deep'); });"
         // registered without an object: such a function is never called, not even with no `this`
         "_registerTriggerFunction(undefined, 'loose', 'reset', function () { note('loose ' + typeof this); });"
         "_registerTriggerFunction(null, 'none', 'reset', function () { note('none ' + typeof this); });");

    struct Case
    {
        const char* yaml;
        const char* heard;
        int count;
    };

    const Case cases[] = {
        {"{trigger: ~, action: demo.reset, width: 40, height: 20}", "action demo 0 | click", 2},
        {"{trigger: ~, width: 40, height: 20}", "click", 1},
        {"{trigger: ~, action: demo.missing, width: 40, height: 20}", "click", 1},
        {"{trigger: ~, action: reset, width: 40, height: 20}", "click", 1},
        {"{trigger: ~, action: loose.reset, width: 40, height: 20}", "click", 1},
        {"{trigger: ~, action: none.reset, width: 40, height: 20}", "click", 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        auto* model = load<JSTriggerModel> ("trigger", c.yaml);
        ASSERT_NE (model, nullptr);
        auto* control = show<JSTriggerControl> (*model);
        ASSERT_NE (control, nullptr);
        run ("box.on('click', () => note('click'))");

        press (*control);
        release (*control);
        EXPECT_EQ (heardAfter (c.count), c.heard);
        leave (*control);
        controls.clear();
    }
}

TEST_F (TriggerTest, AQueuedActionRunsAfterItsModelWent)
{
    run ("_registerTriggerFunction(globalThis, 'demo', 'reset', () => note('action'))");
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~, action: demo.reset, width: 40, height: 20}");
    ASSERT_NE (model, nullptr);
    auto* control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);

    // The script thread waits while the click queues its call behind it; the model's teardown
    // begins before the queue runs.
    std::promise<void> clicked;
    auto wait = clicked.get_future().share();
    auto tornDown = oeuitest::postToScriptThread (*container,
                                                  [wait, model] (v8::Isolate*)
                                                  {
                                                      wait.wait();
                                                      model->beginTeardown();
                                                      return !model->isAlive();
                                                  });
    press (*control);
    release (*control);
    controls.clear();
    clicked.set_value();

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return tornDown.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_TRUE (tornDown.get());
    EXPECT_EQ (heardAfter (1), "action");
}

TEST_F (TriggerTest, KeptSubObjectsOfAModelThatWentDoNothing)
{
    run ("globalThis.kept = (() => { const t = ui.Trigger({images: {normal: 'n.png'}}); globalThis.ref = new WeakRef(t);"
         " return [t.images, t.keyboardFocus]; })()");
    ASSERT_TRUE (OndrelEngine::testing::eventually (
        [&]
        {
            oeuitest::onScriptThread (*container,
                                      [] (v8::Isolate* isolate)
                                      {
                                          isolate->LowMemoryNotification();
                                          return true;
                                      });
            return run ("ref.deref() === undefined") == "true";
        }));
    EXPECT_EQ (run ("kept[0].normal = 'x.png'; kept[1].lineWidth = 9; [typeof kept[0].normal, typeof kept[1].lineWidth].join()"),
               "undefined,undefined");
}

TEST_F (TriggerTest, ThePlayEditionHasNoDumbFlag)
{
    TearDown();
    const PlayEditionScope play;
    SetUp();

    EXPECT_EQ (run ("'isDumb' in ui.Trigger({})"), "false");
    auto* model = load<JSTriggerModel> ("trigger", "{trigger: ~, is_dumb: true, key_press_action: demo.key}");
    ASSERT_NE (model, nullptr);
    EXPECT_FALSE (model->getTriggerValues().dumb);
    EXPECT_EQ (run ("String(box.keyPressAction || '')"), "") << "no key reading in the play edition";

    auto* control = show<JSTriggerControl> (*model);
    ASSERT_NE (control, nullptr);
    EXPECT_FALSE (control->getLook().dumb);
}

TEST_F (TriggerTest, ADescriptionsTriggerIsFoundByItsId)
{
    EXPECT_EQ (run ("try { OndrelEngine.UI.loadUIfromYAML('window:\\n  children:\\n    - trigger:\\n      id: reset\\n"
                    "      text: Reset\\n'); OndrelEngine.UI.getControlById('reset').text } catch (e) { 'threw ' + e }"),
               "Reset");
}
