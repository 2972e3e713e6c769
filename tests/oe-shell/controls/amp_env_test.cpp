// The amplitude envelope editor through the real script host: the "AmpEnv" class (defaults,
// stage and curve objects and their conversions), the YAML and description readers with the
// entries they pass over, stage values bound to an engine's parameters (range, proportion,
// callbacks, an empty range), and the editor's columns, handle places, drags and host gestures.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_amp_env_control.h>
#include <controls/js_amp_env_model.h>

#include <common/sv_message_pump.h>
#include <engine/edition.h>
#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>
#include <oe-shell/scripting/script_test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ampenvtest
{
/** The processor's side: an engine with "Attack" (20 to 5000 at 2510, shown in the host),
    "Level" (0 to 1), "Flat" (5 to 5) and "Span" (0 to 8 at 4); it records the host gestures. */
class EnvelopeOwner : public oeuitest::EngineUiContextOwner
{
public:
    // Builds the instrument, adds the four rows and then publishes them; rows added after the
    // rebuild would not be among the published parameters. The tests address them by position: 0
    // is attack, 1 level, 2 flat and 3 span. The numbers of a row are its minimum, its value and
    // its maximum.
    EnvelopeOwner()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(),
                                       {controlRow ("Attack", ParameterType::Real, 20, 2510, 5000),
                                        controlRow ("Level", ParameterType::Real, 0, 0.5, 1),
                                        controlRow ("Flat", ParameterType::Real, 5, 5, 5),
                                        controlRow ("Span", ParameterType::Real, 0, 4, 8)});
        engine.rebuildPublishedParameters();

        // The index of an entry is also the id under which getParameterEntry finds it, so the
        // order has to be that of the published parameters.
        for (size_t i = 0; i < numEntries; ++i)
        {
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
        }

        // Never dereferenced: the owner is the one who reaches the host parameter.
        entries[0].parameter->automatable = true;
        // The address only has to be something other than null. Entry 0 alone gets one, so
        // attack's drags show up as gestures and host writes, while those of the level must not.
        entries[0].hostParameter = reinterpret_cast<AudioProcessorParameterExposed*> (&entries[0]);
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        // An id below 0 is ruled out before the cast to size_t, where it would turn into a huge
        // index. Ids outside 0 to 3 give null.
        return id >= 0 && id < (int32_t)numEntries ? &entries[(size_t)id] : nullptr;
    }

    // Compares with the parameter's key, which is in lower case: the row "Attack" is found as
    // "attack".
    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    void setHostParameterValue (ParameterEntry& entry, float normalisedValue) override
    {
        // As the host parameter does: the engine written, the change counted.
        hostWrites.push_back (normalisedValue);
        // Takes a proportion from 0 to 1 and lets the parameter work out the plain value: 0.25 of
        // attack's range gives 20 + 4980 * 0.25 = 1265.
        entry.parameter->setNormalizedValue (normalisedValue);
        ++entry.changeCount;
    }

    // Begin and end go into one list, so a test can check their order as well as their number.
    void beginHostGesture (ParameterEntry& entry) override { gestures.push_back ("begin " + entry.parameter->key); }
    void endHostGesture (ParameterEntry& entry) override { gestures.push_back ("end " + entry.parameter->key); }

    // The id is used as it is, without a range check, so it must lie from 0 to 3.
    double valueOf (int id) const { return entries[id].parameter->getValue(); }

    static constexpr size_t numEntries = 4;
    ParameterEntry entries[numEntries];
    std::vector<std::string> gestures;
    std::vector<float> hostWrites;
};

/** The editor's side, noting what reaches it. */
struct NotingListener : JSAmpEnvModel::Listener
{
    void stageValueChanged (int stage) override { heard.push_back ("value " + std::to_string (stage)); }
    void stageAppearanceChanged() override { heard.push_back ("look"); }
    void curveChanged() override { heard.push_back ("curve"); }

    std::vector<std::string> heard;
};

// Runs a script host on top of the owner's engine and keeps one envelope at a time as the global
// "box", with its editor in control when a test shows it.
class AmpEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The built-in controls are registered before the scripts start, so that the script side
        // finds AmpEnv among them.
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        // The globals ui and heard are used by the tests: ui holds the factories, and heard
        // collects what a script callback received.
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; globalThis.heard = []; 'ready'"), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        // The editor goes first, while the model it shows and the script host that owns the model
        // still exist.
        control.reset();
        oeuitest::stopEngineScripts (container, owner);
    }

    // The result comes back as text, so a script's number 0.5 is compared with "0.5".
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** The envelope of the YAML as the global "box". */
    JSAmpEnvModel* load (const std::string& yaml) { return oeuitest::loadBox<JSAmpEnvModel> (*container, "amp_env", yaml); }

    // Evaluates a factory expression and returns the native model behind the new object. The
    // global holds the only reference the test makes to it, so a pointer from an earlier call
    // should not be used after the next one.
    JSAmpEnvModel* make (const std::string& expression)
    {
        run ("globalThis.box = " + expression + "; 0");
        return oeuitest::box<JSAmpEnvModel> (*container);
    }

    JSAmpEnvControl& show (JSAmpEnvModel& model)
    {
        // Drops the editor shown before. The cast is to a reference, so a control of another type
        // throws here instead of yielding a null pointer, and the result is good until the next
        // show or TearDown.
        control.reset (model.createControl());
        return dynamic_cast<JSAmpEnvControl&> (*control);
    }

    // The condition never becomes true, so the pump runs for its full time. That gives a late or
    // doubled message the chance to arrive before a test claims that none came.
    void deliverMessages() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    EnvelopeOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::unique_ptr<juce::Component> control;
};

/** Every script-visible field of one stage object, joined. */
std::string readStage (const std::string& stage)
{
    // Builds a script array such as [box.attack.text, box.attack.visible, ...].join(). An empty
    // image path leaves nothing between its two commas, which is the ",," in the expected texts.
    const auto s = "box." + stage + ".";
    return "[" + s + "text, " + s + "visible, " + s + "value, " + s + "size, " + s + "cornerRadius, " + s + "color, " +
           s + "textColor, " + s + "imagePath, " + s + "min, " + s + "max].join()";
}

//==============================================================================
TEST_F (AmpEnvTest, AFreshEnvelopeHasItsStagesAndCurve)
{
    struct Case
    {
        const char* stage;
        const char* expected;
    };

    // The fields come in the order in which readStage lists them. Two stages stand out: hold
    // starts hidden, and sustain starts with the value 1.
    const Case cases[] = {
        {"attack", "A,true,0,10,10,black,green,,0,1"},  {"hold", "H,false,0,10,10,black,green,,0,1"},
        {"decay", "D,true,0,10,10,black,green,,0,1"},   {"sustain", "S,true,1,10,10,black,green,,0,1"},
        {"release", "R,true,0,10,10,black,green,,0,1"},
    };

    // The same from a script's factory and from an empty YAML node.
    for (const auto* made : {"script", "yaml"})
    {
        SCOPED_TRACE (made);
        // Both ways have to meet the same table, so a default changed in only one of the two
        // readers fails here.
        auto* model = std::string (made) == "script" ? make ("ui.AmpEnv({})") : load ("amp_env: ~");
        ASSERT_NE (model, nullptr);

        for (const auto& c : cases)
            EXPECT_EQ (run (readStage (c.stage)), c.expected) << c.stage;

        EXPECT_EQ (run ("[box.curve.color, box.curve.thickness].join()"), "black,2");

        // A stage's value is kept apart from the place of its handle: sustain reads 1 above, while
        // the decay level that goes with it is still 0 here.
        const auto stages = model->getStages();
        EXPECT_EQ (stages[JSAmpEnvModel::release].level, 1.0);
        EXPECT_EQ (stages[JSAmpEnvModel::sustain].position, 1.0);
        EXPECT_EQ (stages[JSAmpEnvModel::decay].level, 0.0);
    }
}

TEST_F (AmpEnvTest, TheConstructorTakesExactlyOneObject)
{
    // ui.AmpEnv is a factory, so the test gets at the class itself through the constructor of an
    // object it made.
    ASSERT_EQ (run ("globalThis.AmpEnv = ui.AmpEnv({}).constructor; typeof AmpEnv"), "function");

    // The value of the catch block is the exception, so run returns its text. Calling the class
    // without new is refused with the same message as a wrong number of arguments.
    for (const auto* call : {"new AmpEnv()", "new AmpEnv({}, {})", "AmpEnv({})"})
        EXPECT_EQ (run (std::string ("try { ") + call + "; 'made' } catch (e) { e }"),
                   "Argument Error: Expected exactly 1 Object arguments")
            << call;

    // With the right number of arguments but no object among them, the message is a different one.
    EXPECT_EQ (run ("try { new AmpEnv(5); 'made' } catch (e) { e }"), "Type Error: Expected exactly 1 Object argument");
}

TEST_F (AmpEnvTest, StageAndCurveObjectsConvertWhatTheScriptAssigns)
{
    ASSERT_NE (make ("ui.AmpEnv({})"), nullptr);

    struct Case
    {
        const char* assignment;
        const char* readBack;
        const char* expected;
    };

    // Whole-number fields are cut toward zero, so 12.7 becomes 12 and -3.9 becomes -3. A minimum
    // above the maximum is kept as assigned, and assigning a number to the stage leaves the stage
    // object in place. The cases share one envelope and run in this order.
    const Case cases[] = {
        {"box.attack.size = 12.7", "box.attack.size", "12"},
        {"box.attack.size = -3.9", "box.attack.size", "-3"},
        {"box.decay.cornerRadius = 4.7", "box.decay.cornerRadius", "4"},
        {"box.curve.thickness = 3.9", "box.curve.thickness", "3"},
        {"box.curve.color = 0xff", "box.curve.color", "255"},
        {"box.hold.visible = 'yes'", "box.hold.visible", "true"},
        {"box.release.text = 7", "box.release.text", "7"},
        {"box.attack.min = '3'; box.attack.max = 1", "[box.attack.min, box.attack.max].join()", "3,1"},
        {"box.attack = 5", "box.attack === box.attack && typeof box.attack.size", "number"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        EXPECT_EQ (run (std::string (c.assignment) + "; " + c.readBack), c.expected);
    }
}

TEST_F (AmpEnvTest, AScriptsValueIsShownOnlyAndTellsTheEditorTwice)
{
    auto* model = make ("ui.AmpEnv({})");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("box.on('sustain.value', v => heard.push(v)); 0"), "0");
    NotingListener listener;
    model->setEnvelopeListener (&listener);

    // Reading back in the same script gives the new value at once; what the editor hears is
    // checked only after the messages were delivered.
    EXPECT_EQ (run ("box.sustain.value = 0.3; box.sustain.value"), "0.3");
    deliverMessages();

    const auto stages = model->getStages();
    EXPECT_EQ (stages[JSAmpEnvModel::sustain].level, 0.0) << "the placement stays";
    EXPECT_EQ (stages[JSAmpEnvModel::decay].level, 0.0);
    // The script listens to sustain.value, but its own assignment must not come back to it as an
    // event.
    EXPECT_EQ (run ("heard.join()"), "");
    // One assignment gives two notices, first the value with sustain's index 3 and then the
    // appearance.
    EXPECT_EQ (listener.heard, (std::vector<std::string> {"value 3", "look"}));

    listener.heard.clear();
    EXPECT_EQ (run ("box.curve.thickness = 4; box.attack.color = 'red'; 0"), "0");
    deliverMessages();
    // The thickness belongs to the curve and the colour to a stage, so each reaches the editor
    // through its own callback.
    EXPECT_EQ (listener.heard, (std::vector<std::string> {"curve", "look"}));
    // The listener is a local variable, so the model must let go of it before the test returns.
    model->setEnvelopeListener (nullptr);
}

//==============================================================================
TEST_F (AmpEnvTest, TheReadersTakeStageMapsAndPassOverWhatIsNoMap)
{
    struct Case
    {
        const char* name;
        const char* yaml;      // null: the script description below
        const char* script;
        const char* read;
        const char* expected;
    };

    // The two readers differ on purpose in these cases: YAML refuses 12.5 for a whole-number field
    // and keeps the default 10, while a description cuts it to 12. The corner radius keeps its
    // fraction in both, although an assignment cuts it. A refused field does not spoil its
    // neighbours: "min: low" stays 0 and "max: 3" is taken.
    const Case cases[] = {
        {"a fractional YAML corner radius stays", "amp_env: ~\nattack: {corner_radius: 4.7}", nullptr,
         "box.attack.cornerRadius", "4.7"},
        {"a fractional description corner radius stays", nullptr, "{attack: {cornerRadius: 4.7}}",
         "box.attack.cornerRadius", "4.7"},
        {"a YAML size of 12.5 is refused", "amp_env: ~\nattack: {size: 12.5}", nullptr, "box.attack.size", "10"},
        {"a description size is cut", nullptr, "{attack: {size: 12.5}}", "box.attack.size", "12"},
        {"a word for a number is refused", "amp_env: ~\ndecay: {min: low, max: 3}", nullptr,
         "[box.decay.min, box.decay.max].join()", "0,3"},
        {"release without sustain", "amp_env: ~\nrelease: {text: Rel, visible: false}", nullptr,
         "[box.release.text, box.release.visible, box.sustain.text].join()", "Rel,false,S"},
        {"a stage as a scalar is passed over", "amp_env: ~\nattack: 5\nhold: {text: X}", nullptr,
         "[box.attack.text, box.hold.text].join()", "A,X"},
        {"a stage as a list is passed over", "amp_env: ~\nattack: [1, 2]\ncurve: 3", nullptr,
         "[box.attack.text, box.curve.thickness].join()", "A,2"},
        {"a null stage and curve are passed over", nullptr, "{attack: null, curve: undefined, hold: {text: 'X'}}",
         "[box.attack.text, box.curve.color, box.hold.text].join()", "A,black,X"},
        {"the YAML curve", "amp_env: ~\ncurve: {color: red, thickness: 3}", nullptr,
         "[box.curve.color, box.curve.thickness].join()", "red,3"},
        {"the YAML curve refuses a fraction", "amp_env: ~\ncurve: {thickness: 3.5}", nullptr, "box.curve.thickness",
         "2"},
        {"the description's curve cuts one", nullptr, "{curve: {thickness: 3.5, color: 'blue'}}",
         "[box.curve.color, box.curve.thickness].join()", "blue,3"},
        {"inherited stage keys are not read", nullptr, "{attack: Object.create({text: 'Z'})}", "box.attack.text", "A"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Exactly one of yaml and script is set in each case, and a null yaml selects the
        // description.
        auto* model = c.yaml != nullptr ? load (c.yaml) : make (std::string ("ui.AmpEnv(") + c.script + ")");
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (run (c.read), c.expected);
    }
}

TEST_F (AmpEnvTest, AStagesValuePlacesItsHandleWhenRead)
{
    for (const auto* yaml : {"amp_env: ~\nsustain: {value: 0.4}\nattack: {value: 0.2}", "script"})
    {
        SCOPED_TRACE (yaml);
        auto* model = std::string (yaml) == "script" ? make ("ui.AmpEnv({sustain: {value: 0.4}, attack: {value: 0.2}})")
                                                     : load (yaml);
        ASSERT_NE (model, nullptr);
        // Unlike a value assigned later by a script, one that is read at the start also places the
        // handle. Attack's 0.2 becomes a position. Sustain's 0.4 becomes a level, and decay shares
        // it because the decay ends at the height of the sustain.
        const auto stages = model->getStages();
        EXPECT_EQ (stages[JSAmpEnvModel::sustain].level, 0.4);
        EXPECT_EQ (stages[JSAmpEnvModel::decay].level, 0.4);
        EXPECT_EQ (stages[JSAmpEnvModel::sustain].position, 1.0) << "sustain moves levels only";
        EXPECT_EQ (stages[JSAmpEnvModel::attack].position, 0.2);
    }
}

//==============================================================================
TEST_F (AmpEnvTest, ABoundStageTakesTheParametersRangeAndReportsOnlyNewProportions)
{
    // The key "value&" binds the stage to a parameter. The parameter's range of 20 to 5000
    // replaces the 0 and 1 given here, and the stage's value is the place in that range: (2510 -
    // 20) / 4980 = 0.5.
    auto* model = load ("amp_env: ~\nattack: {min: 0, max: 1, value&: instrument.attack}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run ("[box.attack.min, box.attack.max, box.attack.value].join()"), "20,5000,0.5");

    ASSERT_EQ (run ("box.on('attack.value', v => heard.push(v)); 0"), "0");
    NotingListener listener;
    model->setEnvelopeListener (&listener);

    // The parameter moves: the stage follows and the script hears the new proportion.
    owner.context.load()->setParameterValue (0, 1265.0);
    // The callback reaches the script later, so the test asks repeatedly. 1265 lies at (1265 - 20)
    // / 4980 = 0.25.
    EXPECT_TRUE (OndrelEngine::testing::eventually ([this] { return run ("heard.join()") == "0.25"; }));
    EXPECT_NEAR (model->getStage (JSAmpEnvModel::attack).position, 0.25, 1e-9);

    // The same proportion again: the editor is told, the script hears nothing.
    listener.heard.clear();
    // Refreshes without a change in the parameter, so the two listeners can be told apart.
    model->refreshStageValue (JSAmpEnvModel::attack);
    EXPECT_EQ (listener.heard, (std::vector<std::string> {"value 0"}));
    EXPECT_EQ (run ("heard.join()"), "0.25");

    // A drag to 0.75 writes the plain value and posts nothing.
    model->setStageValue (JSAmpEnvModel::attack, 0.75, true);
    // 20 + 4980 * 0.75 = 3755. The script's list still ends with 0.25 below, because in the drum
    // edition a drag is not reported to the script.
    EXPECT_NEAR (owner.valueOf (0), 3755.0, 0.01);
    deliverMessages();
    EXPECT_EQ (run ("heard.join()"), "0.25");
    model->setEnvelopeListener (nullptr);
}

TEST_F (AmpEnvTest, AStageBoundToAScriptBindingKeepsItsOwnRangeTheRightWayRound)
{
    ASSERT_EQ (run ("_registerBinding('env', 'time', 0.25); 0"), "0");
    // A script binding brings no range with it, so the one in the YAML holds. It is given as 1 to
    // 0 and put in order, and 0.25 then lies at 0.25 of 0 to 1.
    ASSERT_NE (load ("amp_env: ~\nattack: {min: 1, max: 0, value&: env.time}"), nullptr);
    EXPECT_EQ (run ("[box.attack.min, box.attack.max, box.attack.value].join()"), "0,1,0.25");
}

TEST_F (AmpEnvTest, ABoundSustainMovesTheSustainAndDecayLevels)
{
    auto* model = load ("amp_env: ~\nsustain: {value&: instrument.level}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run ("box.sustain.value"), "0.5");

    // The levels are read right after the call, without delivering messages, so the model has to
    // follow the parameter within it.
    owner.context.load()->setParameterValue (1, 0.25);
    const auto stages = model->getStages();
    EXPECT_EQ (stages[JSAmpEnvModel::sustain].level, 0.25);
    EXPECT_EQ (stages[JSAmpEnvModel::decay].level, 0.25);
    // Sustain sets only the height of the decay handle; its sideways place belongs to decay's own
    // value.
    EXPECT_EQ (stages[JSAmpEnvModel::decay].position, 0.0);
}

TEST_F (AmpEnvTest, AStageWithAnEmptyRangeHoldsZeroAndADragWritesNothing)
{
    auto* model = load ("amp_env: ~\nrelease: {value: 0.3, value&: instrument.flat}");
    ASSERT_NE (model, nullptr);
    // In a range from 5 to 5 a proportion would mean dividing by 0, so the stage holds 0. The
    // plain value 0.3 from the YAML gives way to the binding.
    EXPECT_EQ (run ("[box.release.min, box.release.max, box.release.value].join()"), "5,5,0");

    model->setStageValue (JSAmpEnvModel::release, 0.6, true);
    EXPECT_EQ (model->getStage (JSAmpEnvModel::release).value, 0.0);
    // The drag to 0.6 must reach neither the stage nor the parameter.
    EXPECT_EQ (owner.valueOf (2), 5.0);
}

/** The edition for one case, the drum edition again after it. */
struct EditionForCase
{
    // The edition is a setting shared by the whole process. The destructor sets it back even when
    // an ASSERT leaves the test early, so the next test does not run under the wrong edition. It
    // goes back to drum and not to the edition found before.
    explicit EditionForCase (OndrelEngine::Edition edition) { OndrelEngine::setEdition (edition); }
    ~EditionForCase() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
};

// The drum edition holds a bound value's place in the parameter's range and reports only the
// changes that come from the binding; the play edition takes the bound value itself, writes a
// drag's value unmapped and reports the drag too. Both show the parameter's range.
TEST_F (AmpEnvTest, ThePlayEditionKeepsBoundValuesUnmappedAndReportsDrags)
{
    struct Case
    {
        const char* name;
        OndrelEngine::Edition edition;
        double read;       // the stage's value with the parameter at 4
        double moved;      // after the parameter moved to 6
        double dragged;    // the parameter after a drag to 0.25
        const char* heard; // what the script heard of both
    };

    // Span runs from 0 to 8. In the drum edition 4 reads as 4 / 8 = 0.5 and 6 as 0.75, and a drag
    // to 0.25 writes 0.25 * 8 = 2. In the play edition 4 and 6 are kept as they are, and the drag
    // writes 0.25 itself.
    const Case cases[] = {
        {"drum", OndrelEngine::Edition::drum, 0.5, 0.75, 2.0, "0.75"},
        {"play", OndrelEngine::Edition::play, 4.0, 6.0, 0.25, "6,0.25"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the envelope is loaded, so that reading the binding, following the parameter
        // and dragging happen under the same edition.
        const EditionForCase edition (c.edition);
        auto* context = owner.context.load();
        // The drag of the case before left another value in the parameter, so each case puts it
        // back to 4.
        context->setParameterValue (3, 4.0);

        auto* model = load ("amp_env: ~\ndecay: {value&: instrument.span}");
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (run ("[box.decay.min, box.decay.max].join()"), "0,8");
        EXPECT_DOUBLE_EQ (model->getStage (JSAmpEnvModel::decay).value, c.read);

        // Each case its own list: the earlier case's envelope still follows the parameter.
        const auto heard = std::string ("heard_") + c.name;
        ASSERT_EQ (run ("globalThis." + heard + " = []; box.on('decay.value', v => " + heard + ".push(v)); 0"), "0");

        context->setParameterValue (3, 6.0);
        EXPECT_DOUBLE_EQ (model->getStage (JSAmpEnvModel::decay).value, c.moved);

        model->setStageValue (JSAmpEnvModel::decay, 0.25, true);
        EXPECT_NEAR (owner.valueOf (3), c.dragged, 1e-6);
        // The handle's place is the dragged proportion in both editions; only the value that is
        // written differs.
        EXPECT_DOUBLE_EQ (model->getStage (JSAmpEnvModel::decay).position, 0.25);
        // First waits until the expected text is there, then delivers what is left and compares
        // again, so that a callback sent twice is noticed too.
        EXPECT_TRUE (OndrelEngine::testing::eventually ([&] { return run (heard + ".join()") == c.heard; }))
            << run (heard + ".join()");
        deliverMessages();
        EXPECT_EQ (run (heard + ".join()"), c.heard) << "each change heard once";
    }
}

TEST_F (AmpEnvTest, StageAndCurveObjectsKeptAfterTheirModelWentReachNothing)
{
    // The script keeps only the stage of one envelope and the curve of another, and nothing refers
    // to the two envelopes themselves.
    ASSERT_EQ (run ("globalThis.a = ui.AmpEnv({}).attack; globalThis.c = ui.AmpEnv({}).curve; 0"), "0");

    // The isolate is used on the script thread, where the scripts run. Each notification asks V8
    // for a full collection; several are made because an object let go in one pass may free others
    // only in the next.
    oeuitest::onScriptThread (*container,
                              [] (v8::Isolate* isolate)
                              {
                                  for (int pass = 0; pass < 4; ++pass)
                                      isolate->LowMemoryNotification();

                                  return true;
                              });

    // Assignments are ignored and reads give undefined. typeof turns that into a word, since join
    // would print undefined as nothing.
    EXPECT_EQ (run ("a.size = 5; c.thickness = 4; [typeof a.size, typeof a.text, typeof c.color].join()"),
               "undefined,undefined,undefined");
}

//==============================================================================
namespace
{
// Makes a left-button event as JUCE would send it to the component. Both positions are relative to
// that component, and the distance between them is what the handle sees as the drag.
juce::MouseEvent mouseOn (juce::Component& component, juce::Point<float> at, juce::Point<float> pressedAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            pressedAt,
            now,
            1,
            dragged};
}

/** Presses the handle, drags it by (dx, dy) in the steps given and releases it. */
void drag (PointHandle& handle, std::initializer_list<juce::Point<float>> steps)
{
    const juce::Point<float> start (2.0f, 2.0f);
    handle.mouseDown (mouseOn (handle, start, start, false));
    auto last = start;

    for (const auto step : steps)
    {
        // Each step counts from the press and not from the step before: the steps 30 and 75 end 75
        // pixels from the start, not 105.
        last = start + step;
        handle.mouseDrag (mouseOn (handle, last, start, true));
    }

    // Releases at the last point reached, so letting go adds no movement of its own.
    handle.mouseUp (mouseOn (handle, last, start, true));
}
} // namespace

TEST_F (AmpEnvTest, TheColumnsFollowTheWidthAndWhetherHoldShows)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        std::array<int, 5> x, width;
    };

    // Handles at 0: attack, hold and decay columns start at the left.
    const Case cases[] = {
        {"hold hidden, 500 wide", "amp_env: ~\nwidth: 500\nheight: 100", {0, 0, 0, 250, 375}, {125, 125, 220, 125, 125}},
        {"hold shown, 500 wide", "amp_env: ~\nwidth: 500\nheight: 100\nhold: {visible: true}", {0, 0, 0, 300, 400},
         {100, 100, 90, 100, 100}},
        {"hold shown, 499 wide", "amp_env: ~\nwidth: 499\nheight: 100\nhold: {visible: true}", {0, 0, 0, 297, 396},
         {99, 99, 89, 99, 99}},
        {"hold hidden, 499 wide", "amp_env: ~\nwidth: 499\nheight: 100", {0, 0, 0, 248, 372}, {124, 124, 218, 124, 124}},
        {"sliding columns", "amp_env: ~\nwidth: 500\nheight: 100\nattack: {value: 0.5}\n"
                            "hold: {visible: true, value: 0.5}",
         {50, 100, 100, 300, 400}, {100, 100, 90, 100, 100}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* model = load (c.yaml);
        ASSERT_NE (model, nullptr);
        auto& editor = show (*model);

        // The index follows the order of the stages: attack, hold, decay, sustain, release.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (editor.getRegion (i).getX(), c.x[(size_t)i]) << "stage " << i;
            EXPECT_EQ (editor.getRegion (i).getWidth(), c.width[(size_t)i]) << "stage " << i;
        }
    }
}

TEST_F (AmpEnvTest, ThePlayEditionMovesHoldAndDecayOnByTheHandleBeforeThem)
{
    struct PlayEdition
    {
        // Set for the whole test and put back to drum when the object goes, also after a failed
        // ASSERT.
        PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
        ~PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } edition;

    struct Case
    {
        const char* name;
        const char* yaml;
        // The three sizes differ, so an offset shows which handles it comes from. With hold shown,
        // hold starts at 12 and decay at 12 + 7 = 19. With hold hidden, hold stays at 0 and decay
        // starts at 5.
        std::array<int, 3> x;
    };

    // Attack 12 square, hold 7, decay 5; every value 0.
    const Case cases[] = {
        {"hold shown", "amp_env: ~\nwidth: 500\nheight: 100\nattack: {size: 12}\nhold: {size: 7, visible: true}\n"
                       "decay: {size: 5}",
         {0, 12, 19}},
        {"hold hidden", "amp_env: ~\nwidth: 500\nheight: 100\nattack: {size: 12}\nhold: {size: 7}\ndecay: {size: 5}",
         {0, 0, 5}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* model = load (c.yaml);
        ASSERT_NE (model, nullptr);
        auto& editor = show (*model);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (editor.getRegion (i).getX(), c.x[(size_t)i]) << "stage " << i;

        // Sustain keeps its fixed column in this edition too: 3 * 100 with hold shown and 2 * 125
        // without.
        EXPECT_EQ (editor.getRegion (JSAmpEnvModel::sustain).getX(), std::string (c.name) == "hold shown" ? 300 : 250);
    }
}

TEST_F (AmpEnvTest, HandlesSitAtTheirColumnsEdgesAndTheCurveRunsThroughEveryCentre)
{
    // Clear handles, so that the curve shows at their centres.
    std::string yaml = "amp_env: ~\nwidth: 500\nheight: 100\ncurve: {color: red}";

    // The first two digits of these colours are the alpha, so the handles and their letters are
    // fully transparent and hide no part of the line.
    for (const auto* stage : JSAmpEnvModel::stageNames)
        yaml += std::string ("\n") + stage + ": {color: 00000000, text_color: 00000000}";

    auto* model = load (yaml);
    ASSERT_NE (model, nullptr);
    auto& editor = show (*model);

    // Sustain at the right edge of its column and, its map read with the value 1, at the top;
    // release at the left edge and at the bottom; attack at the top of its column.
    EXPECT_EQ (editor.getRegion (JSAmpEnvModel::sustain).getHandle().getBounds(), juce::Rectangle<int> (115, 0, 10, 10));
    // Handles are 10 square in a column 125 wide and 100 high, so the right edge puts them at 125
    // - 10 = 115 and the bottom at 100 - 10 = 90.
    EXPECT_EQ (editor.getRegion (JSAmpEnvModel::release).getHandle().getBounds(), juce::Rectangle<int> (0, 90, 10, 10));
    EXPECT_EQ (editor.getRegion (JSAmpEnvModel::attack).getHandle().getBounds(), juce::Rectangle<int> (0, 0, 10, 10));

    // A release value of 1 puts its handle at the right edge minus its size.
    run ("box.release.value = 1; 0");
    // The editor moves the handle when the model's notice is delivered, so its place is read only
    // after that.
    deliverMessages();
    EXPECT_EQ (editor.getRegion (JSAmpEnvModel::release).getHandle().getX(), 115);

    // The curve (red, 2 wide) passes through every centre, the hidden hold handle's (the
    // attack's) too, and on to the last one.
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), false);
    // The red part of a pixel is 0 where nothing red was drawn. Asking for more than 0 also
    // accepts the softened edge of the line.
    const auto isRed = [&snapshot] (juce::Point<float> at) { return snapshot.getPixelAt ((int)at.x, (int)at.y).getRed() > 0; };

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (isRed (editor.handleCentre (i))) << "stage " << i;

    // Halfway between two centres the line is the only thing that can be red, which shows that it
    // really joins them.
    EXPECT_TRUE (isRed ((editor.handleCentre (3) + editor.handleCentre (4)) / 2.0f));
    EXPECT_FALSE (isRed ({250.0f, 50.0f})) << "nothing off the line";

    EXPECT_EQ (editor.getCurveColour(), juce::Colour (0xffff0000));
}

TEST_F (AmpEnvTest, DragsMoveHandlesWithinTheirRangeAndWriteBoundValuesOnce)
{
    // The two bindings differ in one respect: attack is shown in the host and the level is not.
    // The gesture counts below rest on that.
    auto* model = load ("amp_env: ~\nwidth: 500\nheight: 100\nattack: {value&: instrument.attack}\n"
                        "sustain: {value&: instrument.level}");
    ASSERT_NE (model, nullptr);
    auto& editor = show (*model);
    auto& attack = editor.getRegion (JSAmpEnvModel::attack).getHandle();
    // The first case starts from here: 2510 is the middle of attack's range.
    ASSERT_FLOAT_EQ (attack.x, 0.5f);

    struct Case
    {
        const char* name;
        std::initializer_list<juce::Point<float>> steps;
        float expected;
    };

    // Each case starts where the one before ended, and 300 pixels cover the whole range: 0.5 - 75
    // / 300 = 0.25, then 0.25 + 150 / 300 = 0.75. The next two would pass 1 and 0 and are held
    // there, and the last one ends at 75 / 300 = 0.25.
    const Case cases[] = {
        {"left by 75 pixels", {{-75.0f, 0.0f}}, 0.25f},
        {"right by 150", {{150.0f, 0.0f}}, 0.75f},
        {"right by 300 stops at 1", {{300.0f, 0.0f}}, 1.0f},
        {"left past 0 stops there", {{-400.0f, 0.0f}}, 0.0f},
        {"back to 0.25 in steps", {{30.0f, 0.0f}, {75.0f, 0.0f}}, 0.25f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drag (attack, c.steps);
        EXPECT_FLOAT_EQ (attack.x, c.expected);
        // The parameter gets the plain value, 20 plus the proportion of 4980, while the stage
        // checked on the next line keeps the proportion itself.
        EXPECT_NEAR (owner.valueOf (0), 20.0 + 4980.0 * c.expected, 0.01);
        EXPECT_NEAR (model->getStage (JSAmpEnvModel::attack).value, c.expected, 1e-6);
    }

    EXPECT_NEAR (owner.valueOf (0), 1265.0, 0.01);

    // Every drag of a host-shown parameter is one gesture.
    EXPECT_EQ (owner.gestures.size(), 10u);
    // The five drags left ten entries, a begin and an end for each, named by the parameter's key.
    EXPECT_EQ (owner.gestures.front(), "begin attack");
    EXPECT_EQ (owner.gestures.back(), "end attack");

    // A handle held at its end and dragged further writes nothing, but each drag is a gesture.
    drag (attack, {{400.0f, 0.0f}});
    // Counted after the first drag has brought the handle to 1, so that only the second one, which
    // cannot move it further, is measured.
    const auto writes = owner.hostWrites.size();
    drag (attack, {{50.0f, 0.0f}});
    EXPECT_EQ (owner.hostWrites.size(), writes);
    // Ten entries from the table and two for each of the two drags since.
    EXPECT_EQ (owner.gestures.size(), 14u);

    // Sustain all the way up stops at 0.1 from the top, the level at 0.9; decay follows.
    auto& sustain = editor.getRegion (JSAmpEnvModel::sustain).getHandle();
    drag (sustain, {{0.0f, -500.0f}});
    // y is measured downward from the top, so the level is 1 - y: a handle stopped at 0.1 means
    // 0.9.
    EXPECT_FLOAT_EQ (sustain.y, 0.1f);
    EXPECT_NEAR (owner.valueOf (1), 0.9, 1e-6);
    EXPECT_NEAR (model->getStage (JSAmpEnvModel::decay).level, 0.9, 1e-6);
    // The handle on screen has to follow as well, not only the level in the model, although decay
    // itself was not dragged.
    EXPECT_FLOAT_EQ (editor.getRegion (JSAmpEnvModel::decay).getHandle().y, 0.1f);
    EXPECT_EQ (owner.gestures.size(), 14u) << "the level is no host-shown parameter";
}

TEST_F (AmpEnvTest, AScriptsDecayValueMovesItsHandleSidewaysAtTheSustainLevel)
{
    auto* model = load ("amp_env: ~\nwidth: 500\nheight: 100\nsustain: {value: 0.6}");
    ASSERT_NE (model, nullptr);
    auto& editor = show (*model);

    // Assigned by the script after the editor is shown, so the change reaches the handle through
    // the listener and not while the control is built.
    run ("box.decay.value = 0.5; 0");
    deliverMessages();

    auto& decay = editor.getRegion (JSAmpEnvModel::decay);
    EXPECT_FLOAT_EQ (decay.getHandle().x, 0.5f);
    // The sustain value 0.6 stands 0.4 below the top, and a new decay value must not disturb that
    // height.
    EXPECT_NEAR (decay.getHandle().y, 0.4f, 1e-6);
    // With hold hidden and a width of 500 the decay column is 220 wide, so 0.5 gives 110.
    EXPECT_EQ (decay.getX(), 110) << "the column slides by half its width";
}
} // namespace ampenvtest
