// The knob's model through the real script host: the "Knob" class as scripts meet it (its
// constructor's errors, defaults, accessors and their conversions, the direction errors), the
// YAML reader and the binding groups against an engine's parameters, the three roads of the
// value, the coalesced notifications and the sub-objects a script keeps after the knob went.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_knob_model.h>

#include <common/sv_message_pump.h>
#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>
#include <oe-shell/scripting/script_test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace knobmodeltest
{
using OndrelEngine::testing::evaluate;


/** The processor's side: an engine with "Cutoff" (20 to 20000, shown in the host), "Reverse"
    (100 down to 0) and "Wheel" (0 to 1). */
class KnobOwner : public oeuitest::EngineUiContextOwner
{
public:
    // The steps build on each other: the state is loaded before getInstrument() is dereferenced,
    // and the parameters are rebuilt before the entries point at them. A row's three numbers are
    // its start, initial value and end, so Cutoff begins at 1000, Reverse at 50 and Wheel at 1.
    KnobOwner()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(),
                                       {controlRow ("Cutoff", ParameterType::Real, 20, 1000, 20000),
                                        controlRow ("Reverse", ParameterType::Real, 100, 50, 0),
                                        controlRow ("Wheel", ParameterType::Real, 0, 1, 1)});
        engine.rebuildPublishedParameters();

        for (size_t i = 0; i < 3; ++i)
        {
            // The entry holds a raw pointer that does not keep the parameter alive, so the
            // published list must not be rebuilt while the entries are in use. The position in the
            // list serves as the id: 0 is Cutoff, 1 Reverse and 2 Wheel.
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
        }

        entries[0].parameter->automatable = true;
        instruments.push_back (&engine);
    }

    // An id outside 0 to 2 gives null. The sign is checked first, because the cast to size_t would
    // turn -1 into a huge index.
    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id >= 0 && id < 3 ? &entries[(size_t)id] : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    // Reads the engine's parameter itself, so a test can tell what was written there from what the
    // knob shows. The id is used as an index unchecked and must be 0 to 2.
    double valueOf (int id) const { return entries[id].parameter->getValue(); }

    ParameterEntry entries[3];
};

// Starts a script host with the three parameters for each test. run() and loadKnob() work from the
// script's side, while knob() hands out the native model behind a script object. The calls of one
// test share the script globals ui, heard, k and box.
class KnobModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        // Script callbacks record what they receive in heard. A failed check here keeps the test
        // body from running, so the tests can use the context without testing it for null.
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; globalThis.heard = []; 'ready'"), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override { oeuitest::stopEngineScripts (container, owner); }

    /** Runs a script, delivering the message thread's tasks meanwhile. */
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Loads a window whose one child is the YAML of a knob (or slider) with the id "k"; gives
        the error the load threw, or "loaded". */
    std::string loadKnob (const std::string& childYaml)
    {
        std::string yaml = "window:\n  children:\n    - ";

        // The child's first line follows the list dash, so each further line is indented by six
        // spaces to stay in the same map: "id: k" lines up with "knob:".
        for (const auto character : childYaml)
            yaml += character == '\n' ? std::string ("\n      ") : std::string (1, character);

        // The global k is set only after a successful load. After an error it still holds the
        // previous control, so a test that wants the partly read one has to fetch it by its id.
        return run ("try { ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    "); globalThis.k = ui.getControlById('k'); 'loaded' } catch (e) { String(e) }");
    }

    // The result is stored in the global box, which also keeps the script object reachable while
    // the test uses the model. The caller does not own the pointer, and the next call replaces the
    // object in box.
    JSKnobModel* knob (const std::string& expression)
    {
        run ("globalThis.box = " + expression + "; 0");
        return oeuitest::box<JSKnobModel> (*container);
    }

    /** Delivers what was posted to the message thread so far. */
    void deliverMessages() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    // Declared before the container and therefore destroyed after it, so the owner is still there
    // while the container goes.
    KnobOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
};

// Expects the knob in the global k. join() writes an empty text as nothing, so an unset image
// shows up as two commas in a row.
const std::string readAll = "[k.value, k.min, k.max, k.stepSize, k.direction, k.minRotation, k.maxRotation, "
                            "k.inverted, k.scrollWheelEnabled, k.image, k.thumbImage, k.width, k.height, "
                            "k.filmstrip.path, k.filmstrip.direction, k.filmstrip.count, k.filmstrip.width, "
                            "k.filmstrip.height, k.sliderBounds.x, k.sliderBounds.y, k.sliderBounds.width, "
                            "k.sliderBounds.height].join()";

//==============================================================================
TEST_F (KnobModelTest, TheConstructorTakesExactlyOneObjectAndTellsTheScriptOtherwise)
{
    ASSERT_EQ (run ("globalThis.Knob = ui.Knob({}).constructor; typeof Knob"), "function");

    struct Case
    {
        const char* call;
        const char* answer;
    };

    // The errors are thrown as plain strings, hence the typeof in front of each answer. For the
    // class, a wrong number of arguments or a call without new gives the argument error, and an
    // argument that is no object gives the type error. The factory gives the type error even when
    // called with nothing.
    const Case cases[] = {
        {"new Knob()", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new Knob({}, {})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"Knob({})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new Knob(5)", "string: Type Error: Expected exactly 1 Object argument"},
        {"ui.Knob(5)", "string: Type Error: Expected exactly 1 Object argument"},
        {"ui.Knob()", "string: Type Error: Expected exactly 1 Object argument"},
        {"new Knob({id: 'n'})", "made"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        EXPECT_EQ (run (std::string ("try { ") + c.call + "; 'made' } catch (e) { typeof e + ': ' + e }"), c.answer);
    }

    EXPECT_EQ (run ("'still running'"), "still running");
}

TEST_F (KnobModelTest, AFreshKnobHasItsDefaultsAndNewReadsOnlyTypeAndId)
{
    // The gaps in the expected text are the image, the thumb image and the filmstrip path. The
    // frame count and sizes start at -1, while width, height and slider bounds start at 0.
    EXPECT_EQ (run ("globalThis.k = ui.Knob({id: 'k'}); " + readAll),
               "0,0,100,0,vertical,-120,120,false,true,,,0,0,,horizontal,-1,-1,-1,0,0,0,0");

    // A script's own construction reads the type and the id only; the factory reads the rest.
    EXPECT_EQ (run ("globalThis.k = new (ui.Knob({}).constructor)({id: 'n', type: 'slider', min: 5, max: 9}); "
                    "[k.id, k.min, k.max].join()"),
               "n,0,100");
    EXPECT_EQ (run ("globalThis.k = ui.Knob({id: 'f', min: 5, max: 9, stepSize: 0.5, value: 7, inverted: 1}); "
                    "[k.min, k.max, k.stepSize, k.value, k.inverted].join()"),
               "5,9,0.5,7,true");
    EXPECT_EQ (run ("String(ui.Knob({value: 'many'}).value)"), "0") << "not a number: no value";
}

TEST_F (KnobModelTest, OnlyTheTypeSliderMakesASlider)
{
    struct Case
    {
        const char* description;
        bool slider;
    };

    // The type is compared exactly, so 'Slider' with a capital makes an ordinary knob, as does a
    // description without a type.
    const Case cases[] = {{"{type: 'slider'}", true}, {"{type: 'Slider'}", false}, {"{type: 'knob'}", false}, {"{}", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto* model = knob (std::string ("ui.Knob(") + c.description + ")");
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->isSlider(), c.slider);
    }

    // In YAML the child's key decides the type, with no separate type entry.
    ASSERT_EQ (loadKnob ("slider:\nid: k"), "loaded");
    auto* loaded = knob ("k");
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (loaded->isSlider());
    ASSERT_EQ (loadKnob ("knob:\nid: k"), "loaded");
    EXPECT_FALSE (knob ("k")->isSlider());
}

TEST_F (KnobModelTest, AccessorsConvertWhatTheScriptAssigns)
{
    ASSERT_EQ (run ("globalThis.k = ui.Knob({id: 'k', type: 'knob'}); 0"), "0");

    struct Case
    {
        const char* assignment;
        const char* readBack;
        const char* expected;
    };

    // The cases run on one knob, and some lean on earlier ones: the NaN case reads back the 42 set
    // before it, and the height case the x of 4. Whole-number fields cut towards zero, so 2.9
    // becomes 2 and -1.5 becomes -1. Unlike value, max accepts a NaN.
    const Case cases[] = {
        {"k.value = '42'", "k.value", "42"},
        {"k.value = NaN", "k.value", "42"}, // not a value: ignored
        {"k.min = -5", "k.min", "-5"},
        {"k.max = 'x'", "k.max", "NaN"},
        {"k.stepSize = 2.5", "k.stepSize", "2.5"},
        {"k.inverted = 'yes'", "k.inverted", "true"},
        {"k.scrollWheelEnabled = 0", "k.scrollWheelEnabled", "false"},
        {"k.minRotation = 0.1", "k.minRotation", "0.10000000149011612"}, // single precision
        {"k.maxRotation = 270", "k.maxRotation", "270"},
        {"k.image = 5", "k.image", "5"},
        {"k.thumbImage = 'thumb.png'", "k.thumbImage", "thumb.png"},
        {"k.direction = 'horizontal'", "k.direction", "horizontal"},
        {"k.direction = 'vertical'", "k.direction", "vertical"},
        {"k.filmstrip.path = 'strip.png'", "k.filmstrip.path", "strip.png"},
        {"k.filmstrip.count = 2.9", "k.filmstrip.count", "2"},
        {"k.filmstrip.width = -1.5", "k.filmstrip.width", "-1"},
        {"k.filmstrip.height = '64'", "k.filmstrip.height", "64"},
        {"k.filmstrip.direction = 'vertical'", "k.filmstrip.direction", "vertical"},
        {"k.sliderBounds.x = 4.7", "k.sliderBounds.x", "4"},
        {"k.sliderBounds.height = 140", "[k.sliderBounds.x, k.sliderBounds.height].join()", "4,140"},
        {"k.filmstrip = 5", "typeof k.filmstrip", "object"}, // read-only: the object stays
        {"k.sliderBounds = null", "k.sliderBounds === k.sliderBounds", "true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        EXPECT_EQ (run (std::string (c.assignment) + "; String(" + c.readBack + ")"), c.expected);
    }
}

TEST_F (KnobModelTest, DirectionsOtherThanVerticalOrHorizontalAreRefused)
{
    const std::string suffix = " for control with id: k of type: knob";
    const std::string knobError = JSKnobModel::directionError + suffix;
    const std::string filmstripError = JSKnobModel::filmstripDirectionError + suffix;
    // Set away from the default of vertical, so that a refused assignment can be seen to leave the
    // earlier value in place.
    ASSERT_EQ (run ("globalThis.k = ui.Knob({id: 'k', type: 'knob'}); k.direction = 'horizontal'; 0"), "0");

    struct Case
    {
        const char* script;
        std::string error;
        const char* after;
        const char* expected;
    };

    // Assigning a bad filmstrip direction gives the control's own message; the filmstrip message
    // comes from reading a description. The last case gives no filmstrip direction at all, which
    // is refused too. The getters record in heard what the reader touched.
    const Case cases[] = {
        {"k.direction = 'Vertical'", knobError, "k.direction", "horizontal"},
        {"k.direction = ' vertical'", knobError, "k.direction", "horizontal"},
        {"k.filmstrip.direction = 'diagonal'", knobError, "k.filmstrip.direction", "horizontal"},
        // Readers stop at the error: what follows is not even looked at.
        {"ui.Knob({id: 'k', type: 'knob', get max() { heard.push('max'); return 7; }, direction: 'up', "
         "get filmstrip() { heard.push('filmstrip'); }, get x() { heard.push('x'); }})",
         knobError, "heard.splice(0).join()", "max"},
        {"ui.Knob({id: 'k', type: 'knob', filmstrip: {path: 'a.png', get count() { heard.push('count'); }}, "
         "get sliderBounds() { heard.push('sliderBounds'); }, get x() { heard.push('x'); }})",
         filmstripError, "heard.splice(0).join()", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        EXPECT_EQ (run (std::string ("try { ") + c.script + "; 'no error' } catch (e) { String(e) }"), c.error);
        // In the getter cases splice(0) empties heard while reading it, so the next case starts
        // with nothing recorded.
        EXPECT_EQ (run (std::string ("String(") + c.after + ")"), c.expected);
    }

    // A filmstrip object with a valid direction passes, and takes its numbers.
    EXPECT_EQ (run ("k = ui.Knob({filmstrip: {path: 'a.png', direction: 'vertical', count: 64}}); "
                    "[k.filmstrip.direction, k.filmstrip.count].join()"),
               "vertical,64");
    // A filmstrip of null counts as not given, so no direction is demanded and the count keeps its
    // default.
    EXPECT_EQ (run ("k = ui.Knob({filmstrip: null, sliderBounds: undefined}); k.filmstrip.count"), "-1");
}

//==============================================================================
TEST_F (KnobModelTest, TheYamlReaderTakesNestedAndFlatGroups)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        const char* readBack;
        const char* expected;
    };

    // Unlike a script's filmstrip object, the flat keys may leave out the direction, which then
    // stays horizontal. A frame width of 40.9 is cut to 40, but a count of 2.5 is not taken at
    // all. A range of 10 to 0 stays as written on an unbound knob; with a value binding it becomes
    // 0 to 10.
    const Case cases[] = {
        {"nested maps", "knob:\nid: k\nfilmstrip:\n  path: strip.png\n  direction: vertical\n  count: 64\n"
                        "  width: 40.9\n  height: -1.5\nslider_bounds:\n  x: 4\n  y: 8",
         "[k.filmstrip.path, k.filmstrip.direction, k.filmstrip.count, k.filmstrip.width, k.filmstrip.height, "
         "k.sliderBounds.x, k.sliderBounds.y, k.sliderBounds.width].join()",
         "strip.png,vertical,64,40,-1,4,8,0"},
        {"flat keys, no direction", "knob:\nid: k\nfilmstrip.path: strip.png\nfilmstrip.count: 64\nslider_bounds.width: 16",
         "[k.filmstrip.path, k.filmstrip.direction, k.filmstrip.count, k.sliderBounds.width].join()",
         "strip.png,horizontal,64,16"},
        {"numbers, flags and texts",
         "knob:\nid: k\nvalue: 30\nmin: 10\nmax: 0\nstep_size: 5\ninverted: yes\nscrollwheel_enabled: false\n"
         "image: knob.svg\nthumb_image: thumb.svg\nmin_rotation: -150\nmax_rotation: 150\ndirection: horizontal",
         "[k.value, k.min, k.max, k.stepSize, k.inverted, k.scrollWheelEnabled, k.image, k.thumbImage, "
         "k.minRotation, k.maxRotation, k.direction].join()",
         "30,10,0,5,true,false,knob.svg,thumb.svg,-150,150,horizontal"},
        {"a count that is no integer keeps the default", "knob:\nid: k\nfilmstrip.count: 2.5", "k.filmstrip.count", "-1"},
        {"a value that is no number keeps the default", "knob:\nid: k\nvalue: .nan", "k.value", "0"},
        {"the release action fills the modified-click action", "knob:\nid: k\nmouse_up_action: clicks.up",
         "k.modifiedClickAction", "clicks.up"},
        {"a modified-click action given too wins",
         "knob:\nid: k\nmodified_click_action: clicks.modified\nmouse_up_action: clicks.up", "k.modifiedClickAction",
         "clicks.modified"},
        {"midi learn", "knob:\nid: k\nmidi_learn:\n  enabled: false", "k.midiLearn.enabled", "false"},
        {"a plain value binding orders the range", "knob:\nid: k\nmin: 10\nmax: 0\nvalue&: state.level",
         "[k.min, k.max].join()", "0,10"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each load sets k to its own knob, so no case sees the settings of another. A failed load
        // ends the test, since k would still be the knob of the case before.
        ASSERT_EQ (loadKnob (c.yaml), "loaded");
        EXPECT_EQ (run (std::string ("String(") + c.readBack + ")"), c.expected);
    }
}

TEST_F (KnobModelTest, TheYamlReaderStopsAtABadDirectionAndKeepsTheModel)
{
    const std::string suffix = " for control with id: k of type: knob";

    EXPECT_EQ (loadKnob ("knob:\nid: k\nmin: 3\nfilmstrip.direction: up\nimage: knob.svg\nx: 9"),
               JSKnobModel::filmstripDirectionError + suffix);
    // The control stays reachable with what was read before the error: min is 3, while image and x
    // keep their defaults. It is fetched by id because the failed load skipped setting k.
    EXPECT_EQ (run ("k = ui.getControlById('k'); [k.min, k.image, k.x].join()"), "3,,0");

    EXPECT_EQ (loadKnob ("knob:\nid: k\nimage: knob.svg\ndirection: Horizontal\nx: 9"),
               JSKnobModel::directionError + suffix);
    EXPECT_EQ (run ("k = ui.getControlById('k'); [k.image, k.direction, k.x].join()"), "knob.svg,vertical,0");
}

TEST_F (KnobModelTest, AValueBoundToAParameterTakesItsOrderedRangeAndInversion)
{
    ASSERT_EQ (loadKnob ("knob:\nid: k\nvalue&: instrument.cutoff"), "loaded");
    EXPECT_EQ (run ("[k.min, k.max, k.inverted].join()"), "20,20000,false");
    EXPECT_NEAR (std::stod (run ("k.value")), 1000.0, 0.01);

    ASSERT_EQ (loadKnob ("knob:\nid: k\nvalue&: instrument.reverse"), "loaded");
    // Reverse runs from 100 down to 0. The knob gets the ends in rising order and carries the
    // direction in its inverted flag instead.
    EXPECT_EQ (run ("[k.min, k.max, k.inverted].join()"), "0,100,true");
    EXPECT_NEAR (std::stod (run ("k.value")), 50.0, 0.01);

    // A bound key of the range wins over what the parameter gives when its group is re-read.
    ASSERT_EQ (loadKnob ("knob:\nid: k\nvalue&: instrument.reverse\nmin&: instrument.wheel"), "loaded");
    // Wheel starts at 1, yet after the load the minimum is still the 0 from Reverse; only the
    // change to 0.5 brings the bound minimum in. Maximum and inversion keep coming from Reverse.
    EXPECT_EQ (run ("[k.min, k.max, k.inverted].join()"), "0,100,true");
    owner.context.load()->setParameterValue (2, 0.5);
    EXPECT_EQ (run ("[k.min, k.max, k.inverted].join()"), "0.5,100,true");
}

TEST_F (KnobModelTest, ABoundScrollWheelFlagOpensTheRangeGroupAndFollowsItsParameter)
{
    // No value, min or max is given, so the flag's own binding has to be enough to make the knob
    // follow Wheel, which starts at 1 and reads as true.
    ASSERT_EQ (loadKnob ("knob:\nid: k\nscrollwheel_enabled&: instrument.wheel"), "loaded");
    EXPECT_EQ (run ("String(k.scrollWheelEnabled)"), "true");

    owner.context.load()->setParameterValue (2, 0.0);
    EXPECT_EQ (run ("String(k.scrollWheelEnabled)"), "false");
}

//==============================================================================
TEST_F (KnobModelTest, TheValueTravelsThreeRoadsEachReportedOnce)
{
    ASSERT_EQ (loadKnob ("knob:\nid: k\nvalue&: instrument.cutoff"), "loaded");
    ASSERT_EQ (run ("k.on('value', v => heard.push(Math.round(v))); 0"), "0");
    auto* model = knob ("k");
    ASSERT_NE (model, nullptr);

    // The user: the parameter changes once, the script hears once, a repeat does nothing.
    model->setValue (5000.0, true);
    model->setValue (5000.0, true);
    EXPECT_NEAR (owner.valueOf (0), 5000.0, 0.01);
    // The script is told asynchronously, so the check polls. A second report of the repeated 5000
    // would also spoil the later comparisons with 5000,250.
    EXPECT_TRUE (OndrelEngine::testing::eventually ([this] { return run ("heard.join()") == "5000"; }));
    EXPECT_EQ (model->getSettings().value, 5000.0) << "the knob keeps its own value, not the parameter's rounding";

    // The parameter (host automation, the engine): the knob follows and the script hears it.
    owner.context.load()->setParameterValue (0, 250.0);
    EXPECT_NEAR (model->getSettings().value, 250.0, 0.01);
    EXPECT_TRUE (OndrelEngine::testing::eventually ([this] { return run ("heard.join()") == "5000,250"; }));

    // The script: shown, but neither written nor reported.
    EXPECT_EQ (run ("k.value = 700; k.value"), "700");
    // The parameter keeps the 250 from the step before, so the script's 700 changes the knob alone
    // and the two now differ.
    EXPECT_NEAR (owner.valueOf (0), 250.0, 0.01);
    EXPECT_EQ (run ("heard.join()"), "5000,250");

    // Not a number: nothing at all.
    model->setValue (std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_EQ (run ("k.value"), "700");
}

//==============================================================================
namespace
{
/** The control's side, counting what reaches it and what the model held then. */
struct CountingListener : JSKnobModel::Listener
{
    // The model is held by reference and read at the moment of each call, so a merged notification
    // records the latest state, not the one that caused it. The model has to outlive the listener.
    explicit CountingListener (JSKnobModel& modelToWatch) : model (modelToWatch) {}

    void knobValueChanged() override { values.push_back (model.getSettings().value); }
    // Max stands in for the settings as a whole, since it is the one the burst changes.
    void knobSettingsChanged() override { settings.push_back (model.getSettings().max); }
    void knobImagesChanged() override { images.push_back (model.getSettings().image); }

    JSKnobModel& model;
    std::vector<double> values, settings;
    std::vector<std::string> images;
};
} // namespace

TEST_F (KnobModelTest, ABurstOfChangesFromTheScriptReachesTheControlOncePerKind)
{
    auto* model = knob ("ui.Knob({id: 'k'})");
    ASSERT_NE (model, nullptr);
    CountingListener listener (*model);
    // The model is given the address of an object on the stack, so the listener has to be taken
    // off again before the test returns.
    model->setKnobListener (&listener);

    // The message thread waits meanwhile, so all thirty changes are made before it runs.
    ASSERT_EQ (evaluate (*container, "for (let i = 0; i < 10; ++i) { box.image = 'p' + i; box.max = 100 + i; "
                                     "box.value = i; } 'done'"),
               "done");
    // The wait condition is never met, so the pump runs for its full time and would deliver
    // surplus notifications too.
    deliverMessages();

    // Ten changes of each kind arrive as one call per kind, with the state after the last pass: i
    // is 9, so p9, 100 + 9 = 109 and 9.
    EXPECT_EQ (listener.images, std::vector<std::string> ({"p9"}));
    EXPECT_EQ (listener.settings, std::vector<double> ({109.0}));
    EXPECT_EQ (listener.values, std::vector<double> ({9.0}));

    // On the message thread a notification acts at once.
    model->notify (JSKnobModel::Change::value);
    // The count goes from one to two without any pumping, so the call did not wait in the queue.
    EXPECT_EQ (listener.values.size(), 2u);

    // One posted before the control goes finds no control.
    ASSERT_EQ (evaluate (*container, "box.value = 3; 'done'"), "done");
    // The notification for the 3 may still be waiting when the listener is removed. Delivering it
    // must then do nothing, so the count stays at two.
    model->setKnobListener (nullptr);
    deliverMessages();
    EXPECT_EQ (listener.values.size(), 2u);
}

TEST_F (KnobModelTest, SubObjectsKeptAfterTheirKnobWentReachNothing)
{
    // Only the sub-objects are kept in globals; the knobs are temporaries that no script variable
    // refers to.
    ASSERT_EQ (run ("globalThis.f = ui.Knob({}).filmstrip; globalThis.b = ui.Knob({}).sliderBounds; 0"), "0");

    oeuitest::onScriptThread (*container,
                              [] (v8::Isolate* isolate)
                              {
                                  // Each notification asks V8 for a full collection. Several
                                  // passes give objects that become free only through an earlier
                                  // pass a chance to go too.
                                  for (int pass = 0; pass < 4; ++pass)
                                      isolate->LowMemoryNotification();

                                  return true;
                              });

    // Assignments to the kept objects throw nothing, and reads give undefined. With the knob still
    // alive typeof f.count would be number, so the answer also shows that a sub-object does not
    // keep its knob alive.
    EXPECT_EQ (run ("f.count = 5; b.x = 3; [typeof f.count, typeof f.path, typeof b.x].join()"),
               "undefined,undefined,undefined");
}
} // namespace knobmodeltest
