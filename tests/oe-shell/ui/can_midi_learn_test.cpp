// The scroll and zoom mixin and the MIDI learn mixin: the events a wheel and a pinch give the
// script, the learn flag's keys and accessors, and the learn menu against a real engine.

#include "ui_test_models.h"

#include <ui/can_midi_learn.h>
#include <ui/can_scroll_and_zoom.h>

#include <engine/edition.h>
#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
/** A model with both mixins, as the slice editor and the knob combine them: "LearnKnob" on the
    user interface object, YAML type "test_learn_knob". Its binding step points the learn mixin
    at "value" when the description binds it. */
class LearnTestModel : public UiModelBase,
                       public CanScrollAndZoom<LearnTestModel>,
                       public CanMIDILearn<LearnTestModel>
{
public:
    LearnTestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        // Both readers run on an already constructed model, so script finds a midiLearn object
        // even when the options or the description say nothing about learning.
        createLearnObject();
    }

    // The model has no component of its own. Tests that need the mouse build a Ui on the model and
    // hand it events made by hand.
    juce::Component* createControl() override { return nullptr; }

    // Unlike the YAML reader, this one reports success whatever the options held: a learn setting
    // that can't be used leaves the default and doesn't stop the knob from being made. bindValue
    // comes last, so that its lookup sees what the readers bound.
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        CanMIDILearn::readFromJs (options, keys);
        bindValue (keys);
        return true;
    }

    // If the base reader fails, the learn settings are not read, because of the short circuit.
    // bindValue runs in either case, and the caller gets the combined result of the two readers.
    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        const auto read = readBaseFromYaml (node, keys) && CanMIDILearn::readFromYaml (node, keys);
        bindValue (keys);
        return read;
    }

    // The key set holds the names as the description writes them, with the trailing "&" of a
    // binding, while the property is looked up without it. With no "value&" key the learn property
    // stays null, which is how the unbound case below gets its refusal.
    void bindValue (const BoundKeys& keys)
    {
        if (keys.count ("value&") > 0)
            setLearnProperty (findBoundProperty ("value"));
    }

    // Static, so that its address can be given to the class registration below. Only the learn
    // mixin puts something on the template here; scrolling and pinching reach the script as
    // events.
    static void setUpMixins (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        CanMIDILearn::initTemplate (isolate, type);
    }

    // Runs during static initialisation, before any test asks for the type. The second
    // registration happens only if the first returned true, and it adds just the learn mixin's
    // per-isolate hook, with the set-up part left empty.
    static inline const bool added =
        oeuitest::ScriptModelClass<LearnTestModel>::add ("LearnKnob", "test_learn_knob", &setUpMixins) &&
        JSUiWrapper::addModelClass ({{}, &CanMIDILearn::forgetIsolate});
};

class LearnScriptTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once, before it constructs the first fixture and with it the container
    // member, so the UI classes are installed before a script host starts.
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    /** The model behind the script expression's value, or null. */
    LearnTestModel* modelOf (const std::string& expression)
    {
        // V8 objects may only be touched with their isolate entered, so the work goes to the
        // script thread and the caller waits for its result. The expression is captured by copy.
        // Its last statement supplies the value, which is why the callers' scripts end in the bare
        // name of the knob.
        return oeuitest::onScriptThread (
            container,
            [expression] (v8::Isolate* isolate) -> LearnTestModel*
            {
                auto context = isolate->GetCurrentContext();
                v8::Local<v8::Script> script;
                v8::Local<v8::Value> value;

                // A syntax error leaves Compile's result empty and a thrown exception leaves Run's
                // result empty. Either one gives null here, which the tests catch with ASSERT_NE.
                if (!v8::Script::Compile (context, v8::String::NewFromUtf8 (isolate, expression.c_str()).ToLocalChecked())
                         .ToLocal (&script) ||
                    !script->Run (context).ToLocal (&value))
                    return nullptr;

                // Null also comes back when the value belongs to a model of another class.
                return dynamic_cast<LearnTestModel*> (UiModelBase::fromJs (value));
            });
    }

    /** A knob loaded from a YAML control node, kept as the global "knob". */
    LearnTestModel* loadKnob (const std::string& yaml)
    {
        auto* made = oeuitest::onScriptThread (
            container,
            [yaml] (v8::Isolate* isolate) -> UiModelBase*
            {
                auto context = isolate->GetCurrentContext();
                auto* model = ControlTypeRegistry::create ("test_learn_knob", isolate, YAML::Load (yaml));

                // The global keeps the script object reachable after this task ends and lets later
                // scripts address it. A second load overwrites it, so a test that needs two knobs
                // at once must keep the other under another name.
                if (model != nullptr)
                    context->Global()->Set (context, v8::String::NewFromUtf8Literal (isolate, "knob"), model->getJsObject()).Check();

                return model;
            });
        return dynamic_cast<LearnTestModel*> (made);
    }

    /** What the script's listeners noted so far, joined. */
    std::string heard() { return evaluate (container, "globalThis.heard.join(' | ')"); }

    // Events are delivered by tasks on the script thread, so the count is polled until it matches
    // instead of being read once right after the send.
    bool heardCount (int count)
    {
        return eventually ([&] { return evaluate (container, "globalThis.heard.length") == std::to_string (count); });
    }

    // Made anew for each test, so globals such as "heard" and "knob", and registered bindings,
    // don't carry over to the next one.
    NodeContainer container;
};

using MK = juce::ModifierKeys;
} // namespace

TEST (ModifierCodes, ButtonsThenKeysInTheirOrder)
{
    // Flags go in and script codes come out: 0, 1 and 2 for the left, middle and right buttons, 3
    // for Shift, 4 for Ctrl, 5 for Command and 6 for Alt. The result is ascending however the
    // flags were combined: Alt, Shift, left and right give {0, 2, 3, 6}.
    struct Case
    {
        int flags;
        std::vector<int> codes;
    };

    // Where the command flag is the Ctrl key, a held Ctrl gives both codes.
    const auto ctrl = MK (MK::ctrlModifier).isCommandDown() ? std::vector<int>{4, 5} : std::vector<int>{4};

    const Case cases[] = {
        {0, {}},
        {MK::leftButtonModifier, {0}},
        {MK::middleButtonModifier | MK::shiftModifier, {1, 3}},
        {MK::rightButtonModifier | MK::altModifier, {2, 6}},
        {MK::ctrlModifier, ctrl},
        {MK::altModifier | MK::shiftModifier | MK::leftButtonModifier | MK::rightButtonModifier, {0, 2, 3, 6}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (modifierCodesOf (MK (c.flags)), c.codes) << c.flags;
}

TEST_F (LearnScriptTest, WheelAndPinchReachTheScriptAsTheyCame)
{
    auto* model = modelOf ("globalThis.heard = []; globalThis.knob = OndrelEngine.UI.LearnKnob({});"
                           "knob.on('scroll', e => heard.push('scroll ' + JSON.stringify(e)));"
                           "knob.on('pinch', e => heard.push('pinch ' + JSON.stringify(e))); knob");
    ASSERT_NE (model, nullptr);

    struct Case
    {
        std::function<void()> send;
        const char* expected;
    };

    // The codes become an object with one true entry per held modifier, and those not held are
    // absent instead of false. In {3, 9, 3, 6} the repeated 3 sets "shift" once, 9 matches no
    // modifier and is dropped, and 6 sets "alt". Likewise -1 and 7 vanish from the last case while
    // 0, 1 and 2 name the buttons.
    const Case cases[] = {
        {[&] { model->scroll ({}, 0.0, -0.25, 10, 20); },
         R"(scroll {"dx":0,"dy":-0.25,"mouseX":10,"mouseY":20,"modifierKeys":{}})"},
        {[&] { model->scroll ({3, 9, 3, 6}, 0.125, 0.0, 0, 7); },
         R"(scroll {"dx":0.125,"dy":0,"mouseX":0,"mouseY":7,"modifierKeys":{"shift":true,"alt":true}})"},
        {[&] { model->pinch ({4, 5}, 1.05, 3, 4); },
         R"(pinch {"scaleFactor":1.05,"mouseX":3,"mouseY":4,"modifierKeys":{"ctrl":true,"command":true}})"},
        {[&] { model->pinch ({-1, 0, 1, 2, 7}, 0.95, -2, 5); },
         R"(pinch {"scaleFactor":0.95,"mouseX":-2,"mouseY":5,"modifierKeys":{"left":true,"middle":true,"right":true}})"},
    };

    for (const auto& c : cases)
    {
        // The list is emptied before each send, so that a count of one can only come from this
        // case's event.
        evaluate (container, "heard.length = 0;");
        c.send();
        ASSERT_TRUE (heardCount (1)) << c.expected;
        EXPECT_EQ (heard(), c.expected);
    }

    // Every call is its own event: nothing is merged.
    evaluate (container, "heard.length = 0;");
    // The two calls are identical on purpose: if equal events were folded into one, the count
    // would stay at 1 and the wait would fail.
    model->scroll ({}, 1, 0, 0, 0);
    model->scroll ({}, 1, 0, 0, 0);
    ASSERT_TRUE (heardCount (2));
}

TEST_F (LearnScriptTest, NoListenerAndAModelThatWentHearNothing)
{
    auto* model = modelOf ("globalThis.heard = []; globalThis.knob = OndrelEngine.UI.LearnKnob({}); knob");
    ASSERT_NE (model, nullptr);
    // Posted before the on() calls further down and run in that order, these two find no listener.
    // Had they been kept for later delivery, "heard" would not be empty at the end.
    model->scroll ({0}, 1, 1, 1, 1);
    model->pinch ({0}, 2, 1, 1);

    // A task that finds its model torn down builds nothing and calls nobody. The posts of this
    // thread run in order, before the reading that follows them.
    evaluate (container, "knob.on('scroll', e => heard.push('scroll')); knob.on('pinch', e => heard.push('pinch'));");
    // Teardown belongs on the script thread, and the returned value makes this thread wait for it.
    // The calls that follow therefore surely meet a model that is already torn down, though its
    // object still exists.
    oeuitest::onScriptThread (container,
                              [model] (v8::Isolate*)
                              {
                                  model->beginTeardown();
                                  return true;
                              });
    model->scroll ({}, 1, 1, 1, 1);
    model->pinch ({}, 2, 1, 1);
    EXPECT_EQ (heard(), "");
}

TEST_F (LearnScriptTest, TheLearnFlagFromOptionsAndDescriptions)
{
    struct Case
    {
        const char* options;
        const char* expected;
    };

    // The flag follows JavaScript truthiness, so 0 and '' switch learning off while 'no' leaves it
    // on. Only own properties count: an inherited "enabled" or "midiLearn" is ignored. A value
    // that isn't a usable object, a getter that throws or a proxy whose trap throws leaves the
    // default, true, and the knob is still made.
    const Case options[] = {
        {"{}", "true"},
        {"{midiLearn: {enabled: 0}}", "false"},
        {"{midiLearn: {enabled: 'no'}}", "true"},
        {"{midiLearn: {enabled: ''}}", "false"},
        {"{midiLearn: {}}", "true"},
        {"{midiLearn: null}", "true"},
        {"{midiLearn: undefined}", "true"},
        {"{midiLearn: 5}", "true"},
        {"{midiLearn: Object.create({enabled: false})}", "true"},
        {"Object.create({midiLearn: {enabled: false}})", "true"},
        {"{midiLearn: {get enabled() { throw 1; }}}", "true"},
        {"{midiLearn: new Proxy({}, {getOwnPropertyDescriptor() { throw 2; }})}", "true"},
    };

    for (const auto& c : options)
        EXPECT_EQ (evaluate (container, "OndrelEngine.UI.LearnKnob(" + std::string (c.options) + ").midiLearn.enabled"),
                   c.expected)
            << c.options;

    // Here the YAML reading of a boolean decides, not truthiness: false and Off switch learning
    // off, while "maybe" and 0 are no YAML booleans and leave the default. So 0 means off in
    // script options but not in a description. A midi_learn that is no map is ignored as a whole.
    const Case descriptions[] = {
        {"{test_learn_knob: ~}", "true"},
        {"{test_learn_knob: ~, midi_learn: {enabled: false}}", "false"},
        {"{test_learn_knob: ~, midi_learn: {enabled: Off}}", "false"},
        {"{test_learn_knob: ~, midi_learn: {enabled: maybe}}", "true"},
        {"{test_learn_knob: ~, midi_learn: {enabled: 0}}", "true"},
        {"{test_learn_knob: ~, midi_learn: false}", "true"},
        {"{test_learn_knob: ~, midi_learn: [false]}", "true"},
    };

    for (const auto& c : descriptions)
    {
        // A malformed learn setting must not cost the control itself, so each of these
        // descriptions has to give a knob.
        ASSERT_NE (loadKnob (c.options), nullptr) << c.options;
        EXPECT_EQ (evaluate (container, "knob.midiLearn.enabled"), c.expected) << c.options;
    }
}

TEST_F (LearnScriptTest, ABoundFlagFollowsItsSource)
{
    // The source has to exist with its value before the knobs are made, since they take that value
    // while being read. The description also says "enabled: true", so a false flag afterwards
    // shows that the binding wins over the plain value.
    evaluate (container, "_registerBinding('learn', 'on', false);");
    auto* described = loadKnob ("{test_learn_knob: ~, midi_learn: {enabled: true, enabled&: learn.on}}");
    ASSERT_NE (described, nullptr);
    EXPECT_FALSE (described->isMidiLearnEnabled()) << "the binding is read once as the knob is made";

    auto* scripted = modelOf ("globalThis.scripted = OndrelEngine.UI.LearnKnob({midiLearn: {'enabled&': 'learn.on'}}); scripted");
    ASSERT_NE (scripted, nullptr);
    EXPECT_FALSE (scripted->isMidiLearnEnabled());

    // The source changes from false to the number 1, which counts as true by the same truthiness
    // as the options. Both knobs have followed by the time evaluate returns, so no polling is
    // needed.
    evaluate (container, "_updateBinding('learn', 'on', 1);");
    EXPECT_TRUE (described->isMidiLearnEnabled());
    EXPECT_TRUE (scripted->isMidiLearnEnabled());

    // Without the binding key the flag stays what it was read as.
    auto* plain = loadKnob ("{test_learn_knob: ~, midi_learn: {enabled: false}}");
    ASSERT_NE (plain, nullptr);
    evaluate (container, "_updateBinding('learn', 'on', 1);");
    EXPECT_FALSE (plain->isMidiLearnEnabled());
}

TEST_F (LearnScriptTest, TheLearnSettingsObject)
{
    auto* model = modelOf ("globalThis.knob = OndrelEngine.UI.LearnKnob({}); knob");
    ASSERT_NE (model, nullptr);

    // Assigning to knob.midiLearn doesn't replace the settings object, so a reference taken
    // earlier stays the live one and "same" is true. Then 0 is stored as false and 'no' as true,
    // which gives "true,false,true".
    EXPECT_EQ (evaluate (container,
                         "const first = knob.midiLearn; knob.midiLearn = {enabled: false};"
                         "const same = first === knob.midiLearn;"
                         "knob.midiLearn.enabled = 0; const off = knob.midiLearn.enabled;"
                         "knob.midiLearn.enabled = 'no'; [same, off, knob.midiLearn.enabled].join()"),
               "true,false,true");

    // NaN is falsy in JavaScript, so it switches the flag off like 0 does. The check reads the
    // model, to show that the script's write arrives there.
    evaluate (container, "knob.midiLearn.enabled = NaN;");
    EXPECT_FALSE (model->isMidiLearnEnabled());

    // A settings object kept after its model was torn down reads and writes nothing.
    evaluate (container, "globalThis.kept = knob.midiLearn;");
    oeuitest::onScriptThread (container,
                              [model] (v8::Isolate*)
                              {
                                  model->beginTeardown();
                                  return true;
                              });
    // The write is ignored without throwing, and the read gives undefined, not a stale true or
    // false. String() turns that into text that can be compared.
    EXPECT_EQ (evaluate (container, "kept.enabled = true; String(kept.enabled)"), "undefined");
}

TEST_F (LearnScriptTest, AnUnboundOrDisabledControlOffersNoMenu)
{
    auto* unbound = loadKnob ("{test_learn_knob: ~}");
    ASSERT_NE (unbound, nullptr);
    EXPECT_EQ (unbound->getLearnProperty(), nullptr);

    // The Ui needs only the model to decide on a menu; no component or mouse event is involved.
    // With a null learn property it has to refuse.
    CanMIDILearn<LearnTestModel>::Ui ui (unbound);
    EXPECT_FALSE (ui.offerLearnMenu());

    // A value bound to a script binding is no automatable parameter.
    evaluate (container, "_registerBinding('ui', 'level', 0.5);");
    // This knob does have a learn property, as the assertion below shows, so the refusal has to
    // come from what the property is bound to and not from a missing one.
    auto* bound = loadKnob ("{test_learn_knob: ~, value&: ui.level}");
    ASSERT_NE (bound, nullptr);
    ASSERT_NE (bound->getLearnProperty(), nullptr);
    CanMIDILearn<LearnTestModel>::Ui boundUi (bound);
    EXPECT_FALSE (boundUi.offerLearnMenu());
}

//==============================================================================
namespace
{
/** The texts and enabled flags of a menu's items, in order: "1 Name -", "2 Learn MIDI CC... +". */
std::vector<std::string> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::string> items;

    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called. It doesn't descend into submenus by default.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isEnabled ? " +" : " -"));
    }

    return items;
}

// A bare engine with one voice group and two script controls. Their order gives the parameter
// numbers used below: 0 is Cutoff, from 0 to 100, and 1 is Resonance, from 0 to 1.
struct LearnEngine
{
    LearnEngine()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        script = &engine_test::RowScript::addTo (
            *pub.getInstrument(), {controlRow ("Cutoff", ParameterType::Real, 0, 0, 100),
                                   controlRow ("Resonance", ParameterType::Real, 0, 0, 1)});
        // The controls were added after the load, so the published parameters have to be rebuilt
        // before the menu can address them by number.
        pub.rebuildPublishedParameters();
    }

    // Status 0xb4 is a control change on MIDI channel 5. The Ui tests further down send 0xb0,
    // channel 1, and learning takes either.
    void controller (int number, int value) { pub.getInstrument()->handleMidi (0xb4, number, value, 0.0f); }

    OndrelEngine::OEPub pub;
    engine_test::RowScript* script = nullptr;
};
} // namespace

TEST (LearnMenu, LearnShowAndRemoveTheController)
{
    LearnEngine engine;
    using Items = std::vector<std::string>;

    EXPECT_EQ (itemsOf (MidiLearnMenu::build (engine.pub, 0)), (Items{"1 Cutoff -", "2 Learn MIDI CC... +"}));

    // Applying the choice only arms parameter 0. The next control change is then both learned and
    // carried out: 74 is assigned, and its value 127, the top of the MIDI range, puts Cutoff at
    // its maximum of 100.
    MidiLearnMenu::apply (engine.pub, 0, MidiLearnMenu::learnOrShowController);
    engine.controller (74, 127);
    EXPECT_DOUBLE_EQ (engine.script->storage[0].numbers[0], 100.0);

    EXPECT_EQ (itemsOf (MidiLearnMenu::build (engine.pub, 0)),
               (Items{"1 Cutoff -", "2 MIDI CC 74 -", "3 Assign new CC...  +", "4 Remove Assignment +"}));

    // A new controller beside the old one; the menu shows the lower one.
    MidiLearnMenu::apply (engine.pub, 0, MidiLearnMenu::assignNew);
    engine.controller (20, 0);
    // With both 20 and 74 assigned the query answers 20. Sending 74 again shows that the older
    // assignment still drives the parameter.
    EXPECT_EQ (engine.pub.getMidiControllerOfParameter (0), 20);
    engine.controller (74, 127);
    EXPECT_DOUBLE_EQ (engine.script->storage[0].numbers[0], 100.0);

    // A dismissed menu changes nothing; removing on one parameter removes every assignment.
    MidiLearnMenu::apply (engine.pub, 1, MidiLearnMenu::learnOrShowController);
    engine.controller (21, 64);
    MidiLearnMenu::apply (engine.pub, 1, MidiLearnMenu::dismissed);
    EXPECT_EQ (engine.pub.getMidiControllerOfParameter (1), 21);

    MidiLearnMenu::apply (engine.pub, 0, MidiLearnMenu::removeAssignment);
    // A result of 0 means that no controller is assigned.
    EXPECT_EQ (engine.pub.getMidiControllerOfParameter (0), 0);
    EXPECT_EQ (engine.pub.getMidiControllerOfParameter (1), 0);
    EXPECT_EQ (itemsOf (MidiLearnMenu::build (engine.pub, 1)), (Items{"1 Resonance -", "2 Learn MIDI CC... +"}));
}

//==============================================================================
namespace
{
/** A processor's side of the UI context: "Cutoff" (0 to 1000, 250 at first) is shown in the host,
    "Hidden" is not. Without engine it lists no engine instance. */
class LearnOwner : public UiContextOwner
{
public:
    LearnOwner()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(), {controlRow ("Cutoff", ParameterType::Real, 0, 250, 1000),
                                                                 controlRow ("Hidden", ParameterType::Real, 0, 0, 1)});
        engine.rebuildPublishedParameters();

        // The pointers are taken after the rebuild, which makes the published parameters. The
        // entries only borrow them from the engine, so another rebuild would call for filling the
        // entries again.
        for (size_t i = 0; i < 2; ++i)
        {
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
        }

        entries[0].parameter->automatable = true;
        instruments.push_back (&engine);
    }

    // The parameter's number is its index in the array, and anything other than 0 and 1 gives
    // null.
    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id == 0 || id == 1 ? &entries[(size_t)id] : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    void setParametersDirty (bool) override {}
    bool areParametersDirty() const override { return false; }
    void setHostParameterValue (ParameterEntry&, float) override {}
    void beginHostGesture (ParameterEntry&) override {}
    void endHostGesture (ParameterEntry&) override {}
    // The result is a reference, so the empty answer has to be a member that lives as long as the
    // owner and can't be a temporary.
    const std::vector<OndrelEngine::OEPub*>& getInstruments() const override
    {
        return withoutEngine ? noInstruments : instruments;
    }
    UiAssets* getUiAssets() override { return nullptr; }
    void uiContextChanged (UiContext* newContext) override { context = newContext; }

    double cutoff() const { return entries[0].parameter->getValue(); }

    OndrelEngine::OEPub engine;
    ParameterEntry entries[2];
    std::vector<OndrelEngine::OEPub*> instruments, noInstruments;
    std::atomic<bool> withoutEngine{false};
    std::atomic<UiContext*> context{nullptr};
};

/** The learn Ui with the menu caught instead of shown: what it offered, and the choice to make. */
struct CaughtMenuUi : CanMIDILearn<LearnTestModel>::Ui
{
    using Ui::Ui;

    // The callback is kept and not called, so a test decides when the choice falls, even after the
    // model has gone. A newer menu replaces the callback of the one before, while "shown" keeps
    // them all, so its size counts the menus offered.
    void showMenu (juce::PopupMenu menu, std::function<void (int)> chosen) override
    {
        shown.push_back (itemsOf (menu));
        choose = std::move (chosen);
    }

    std::vector<std::vector<std::string>> shown;
    std::function<void (int)> choose;
};

class LearnUiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    void SetUp() override
    {
        // The owner is registered before the container is made for the same engine, so that the
        // script side can find it. Evaluating 'ready' waits until the script host answers, and
        // only then is the context expected to have been handed to the owner.
        UiContextOwner::registerForEngine (&owner.engine, &owner);
        NodeContainer::Options options;
        options.targetEngine = &owner.engine;
        container = std::make_unique<NodeContainer> (std::move (options));
        ASSERT_EQ (evaluate (*container, "'ready'"), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        // The container goes first, while its owner is still registered, so whatever its shutdown
        // reports still finds the owner. Passing null then removes the registration before the
        // owner is destroyed.
        container.reset();
        UiContextOwner::registerForEngine (&owner.engine, nullptr);
    }

    LearnTestModel* knob (const std::string& yaml)
    {
        return dynamic_cast<LearnTestModel*> (oeuitest::onScriptThread (
            *container,
            [yaml] (v8::Isolate* isolate) -> UiModelBase*
            {
                auto context = isolate->GetCurrentContext();
                auto* model = ControlTypeRegistry::create ("test_learn_knob", isolate, YAML::Load (yaml));

                if (model != nullptr)
                    context->Global()->Set (context, v8::String::NewFromUtf8Literal (isolate, "knob"), model->getJsObject()).Check();

                return model;
            }));
    }

    // Builds one event that serves as press and as release: the same spot and time for both
    // positions, a click count of 1 and no drag, so that a press and release pair is a plain
    // click. Only the modifiers differ between calls.
    juce::MouseEvent press (int modifiers)
    {
        const auto now = juce::Time::getCurrentTime();
        return {juce::Desktop::getInstance().getMainMouseSource(),
                {4.0f, 4.0f},
                juce::ModifierKeys (modifiers),
                juce::MouseInputSource::defaultPressure,
                juce::MouseInputSource::defaultOrientation,
                juce::MouseInputSource::defaultRotation,
                juce::MouseInputSource::defaultTiltX,
                juce::MouseInputSource::defaultTiltY,
                &component,
                &component,
                now,
                {4.0f, 4.0f},
                now,
                1,
                false};
    }

    void controller (int number, int value) { owner.engine.getInstrument()->handleMidi (0xb0, number, value, 0.0f); }

    LearnOwner owner;
    std::unique_ptr<NodeContainer> container;
    juce::Component component;
};

using Items = std::vector<std::string>;
} // namespace

TEST_F (LearnUiTest, ARightClickLearnsShowsAndRemovesTheController)
{
    auto* model = knob ("{test_learn_knob: ~, value&: instrument.cutoff}");
    ASSERT_NE (model, nullptr);
    CaughtMenuUi ui (model);

    ui.mouseDown (press (MK::rightButtonModifier));
    ASSERT_EQ (ui.shown.size(), 1u);
    EXPECT_EQ (ui.shown[0], (Items{"1 Cutoff -", "2 Learn MIDI CC... +"}));

    // Nothing is armed until an item is chosen.
    controller (74, 127);
    EXPECT_EQ (owner.engine.getMidiControllerOfParameter (0), 0);
    ui.choose (MidiLearnMenu::learnOrShowController);
    // The same message as before the choice now takes effect: 74 is assigned and 127 takes Cutoff
    // to its maximum of 1000.
    controller (74, 127);
    EXPECT_EQ (owner.engine.getMidiControllerOfParameter (0), 74);
    EXPECT_NEAR (owner.cutoff(), 1000.0, 1e-6);

    ui.mouseDown (press (MK::rightButtonModifier | MK::shiftModifier));
    ASSERT_EQ (ui.shown.size(), 2u);
    EXPECT_EQ (ui.shown[1], (Items{"1 Cutoff -", "2 MIDI CC 74 -", "3 Assign new CC...  +", "4 Remove Assignment +"}));
    ui.choose (MidiLearnMenu::removeAssignment);
    EXPECT_EQ (owner.engine.getMidiControllerOfParameter (0), 0);

    // Left presses offer nothing.
    ui.mouseDown (press (MK::leftButtonModifier));
    EXPECT_EQ (ui.shown.size(), 2u);
}

TEST_F (LearnUiTest, NoMenuWithoutLearningAnAutomatableParameterOrAnEngine)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        bool withoutEngine;
    };

    // Each case takes away one condition and leaves the others alone: the learn flag, a parameter
    // shown in the host, the value binding, or an engine in the owner's list. The right press is
    // the one that opens a menu in the test above.
    const Case cases[] = {
        {"learning disabled", "{test_learn_knob: ~, value&: instrument.cutoff, midi_learn: {enabled: false}}", false},
        {"a parameter the host does not see", "{test_learn_knob: ~, value&: instrument.hidden}", false},
        {"no value binding", "{test_learn_knob: ~}", false},
        {"no engine instance", "{test_learn_knob: ~, value&: instrument.cutoff}", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        owner.withoutEngine = c.withoutEngine;
        auto* model = knob (c.yaml);
        ASSERT_NE (model, nullptr);
        CaughtMenuUi ui (model);
        ui.mouseDown (press (MK::rightButtonModifier));
        EXPECT_TRUE (ui.shown.empty());
    }

    owner.withoutEngine = false;
}

TEST_F (LearnUiTest, AChoiceMadeAfterTheModelWentChangesNothing)
{
    auto* model = knob ("{test_learn_knob: ~, value&: instrument.cutoff}");
    ASSERT_NE (model, nullptr);
    CaughtMenuUi ui (model);
    ui.mouseDown (press (MK::rightButtonModifier));
    ASSERT_EQ (ui.shown.size(), 1u);

    oeuitest::onScriptThread (*container,
                              [model] (v8::Isolate*)
                              {
                                  model->beginTeardown();
                                  return true;
                              });
    // A menu can stay open longer than the control it belongs to, so the callback has to check
    // that its model is still there before it arms anything.
    ui.choose (MidiLearnMenu::learnOrShowController);
    EXPECT_EQ (owner.engine.getInstrument()->getController (0).module, nullptr);
}

TEST_F (LearnUiTest, TheReleaseSendsTheClickAndAnAltClickResets)
{
    auto* model = knob ("{test_learn_knob: ~, value&: instrument.cutoff, midi_learn: {enabled: false}}");
    ASSERT_NE (model, nullptr);
    CaughtMenuUi ui (model);
    int clicks = 0;
    ui.clickSender = [&clicks] (const juce::ModifierKeys&) { ++clicks; };

    struct Case
    {
        const char* name;
        int modifiers;
        bool resets;
    };

    // Learning is off: the reset does not depend on it.
    const Case cases[] = {
        {"a plain left release", MK::leftButtonModifier, false},
        {"Alt with the right button", MK::rightButtonModifier | MK::altModifier, false},
        {"Alt with the left button", MK::leftButtonModifier | MK::altModifier, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts at 600, away from the initial 250, so a reset and an untouched value
        // can't be confused.
        owner.entries[0].parameter->setValue (600.0);
        const auto before = clicks;

        // The press itself never resets in this edition.
        ui.mouseDown (press (c.modifiers));
        EXPECT_NEAR (owner.cutoff(), 600.0, 1e-6);

        ui.mouseUp (press (c.modifiers));
        // The release sends its click in each case, with or without a reset. The counter runs on
        // across the cases, hence the comparison with the count taken before.
        EXPECT_EQ (clicks, before + 1);
        EXPECT_NEAR (owner.cutoff(), c.resets ? 250.0 : 600.0, 1e-6);
    }

    // One case pressed the right button too, and it offered no menu because learning is off for
    // this knob.
    EXPECT_TRUE (ui.shown.empty());
}

TEST_F (LearnUiTest, ThePlayEditionResetsOnThePressAndItsEventsHaveNoPosition)
{
    struct PlayEditionScope
    {
        // The edition is a global setting, so a scope object puts it back even when an assertion
        // leaves the test early. It returns to the drum edition by name and doesn't remember what
        // was set before.
        PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
        ~PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    };

    // Set before the knob is made, so that reading the description, the mouse handling and the
    // events all happen under the play edition.
    const PlayEditionScope edition;
    auto* model = knob ("{test_learn_knob: ~, value&: instrument.cutoff}");
    ASSERT_NE (model, nullptr);
    CaughtMenuUi ui (model);
    int clicks = 0;
    ui.clickSender = [&clicks] (const juce::ModifierKeys&) { ++clicks; };

    owner.entries[0].parameter->setValue (600.0);
    // Here the press alone takes the value from 600 back to its initial 250, where the other
    // edition waits for the release.
    ui.mouseDown (press (MK::leftButtonModifier | MK::altModifier));
    EXPECT_NEAR (owner.cutoff(), 250.0, 1e-6);
    ui.mouseUp (press (MK::leftButtonModifier | MK::altModifier));
    EXPECT_EQ (clicks, 0) << "no release in this edition";

    // The right press still offers the menu.
    ui.mouseDown (press (MK::rightButtonModifier));
    EXPECT_EQ (ui.shown.size(), 1u);

    // The options key is the description's.
    EXPECT_EQ (evaluate (*container, "[OndrelEngine.UI.LearnKnob({midi_learn: {enabled: false}}).midiLearn.enabled,"
                                     " OndrelEngine.UI.LearnKnob({midiLearn: {enabled: false}}).midiLearn.enabled].join()"),
               "false,true");

    evaluate (*container, "globalThis.heard = []; knob.on('scroll', e => heard.push(JSON.stringify(e)));"
                          "knob.on('pinch', e => heard.push(JSON.stringify(e)));");
    // The calls still pass the position 30, 40. The expected texts lack mouseX and mouseY and
    // otherwise have the same form as in the other edition.
    model->scroll ({6}, 1.5, -2, 30, 40);
    model->pinch ({}, 0.5, 30, 40);
    ASSERT_TRUE (eventually ([&] { return evaluate (*container, "heard.length") == "2"; }));
    EXPECT_EQ (evaluate (*container, "heard.join(' | ')"),
               R"({"dx":1.5,"dy":-2,"modifierKeys":{"alt":true}} | {"scaleFactor":0.5,"modifierKeys":{}})");
}
