// The bounds mixin on a test model class that combines it with the base's test model: its YAML
// and options readers, its script accessors and "setBounds", its bindings, and the road of a
// change to the control's component on the message thread.

#include "ui_test_models.h"

#include <oe-shell/engine/row_script.h>
#include <ui/has_bounds.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_context.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>

using namespace oeuitest;
using OndrelEngine::NodeContainer;

namespace
{
template <bool startsWithoutSize> class BoundsTestModel;

/** A control of a model with bounds, made as the real ones are: it attaches its bounds listener in
    its constructor and detaches it in its destructor. It counts the notices it was given. */
template <typename Model> class BoundsTestControl : public TestControl, public HasBounds<Model>::Listener
{
public:
    explicit BoundsTestControl (Model& shown) : TestControl (shown)
    {
        HasBounds<Model>::Listener::model = &shown;
        shown.attachBoundsListener (*this, *this);
    }

    ~BoundsTestControl() override { static_cast<Model&> (TestControl::model).setBoundsListener (nullptr); }

    void boundsChanged (int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override
    {
        ++numNotices;
        HasBounds<Model>::Listener::boundsChanged (newX, newY, newWidth, newHeight);
    }

    std::atomic<int> numNotices{0};
};

/** The test model with bounds, as a control model combines its mixins: "BoundsBox" in scripts
    and "test_bounds_box" in YAML; with startsWithoutSize, as the knob's model does, it starts at
    0 by 0 ("ZeroBoundsBox", "test_bounds_zero"). */
template <bool startsWithoutSize>
class BoundsTestModel : public TestModel, public HasBounds<BoundsTestModel<startsWithoutSize>>
{
public:
    using Bounds = HasBounds<BoundsTestModel>;

    BoundsTestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : TestModel (description, isolateToUse)
    {
        if (startsWithoutSize)
        {
            this->width = 0;
            this->height = 0;
        }
    }

    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        Bounds::readFromJs (options, keys);
        return true;
    }

    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        return readBaseFromYaml (node, keys) && Bounds::readFromYaml (node, keys);
    }

    juce::Component* createControl() override
    {
        boundsControl = new BoundsTestControl<BoundsTestModel> (*this); // owned by the control tree
        return boundsControl;
    }

    BoundsTestControl<BoundsTestModel>* boundsControl = nullptr;

    static inline const bool added = ScriptModelClass<BoundsTestModel>::add (
        startsWithoutSize ? "ZeroBoundsBox" : "BoundsBox",
        startsWithoutSize ? "test_bounds_zero" : "test_bounds_box",
        [] (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
        { Bounds::initTemplate (isolate, type); });
};

using BoundsBox = BoundsTestModel<false>;
using ZeroBoundsBox = BoundsTestModel<true>;

// Referenced, so that both classes are set up in every script environment.
const bool classesAdded = BoundsBox::added && ZeroBoundsBox::added;

/** The script's helpers: the bounds of a model as "x,y,width,height", and of the model with an
    id; what a statement threw, as its type and text. */
const std::string helpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.b = m => [m.x, m.y, m.width, m.height].join();"
    "globalThis.byId = id => b(ui.getControlById(id));"
    "globalThis.thrown = f => { try { f(); return 'nothing'; } catch (e) { return typeof e + ': ' + e; } };"
    "'ready'";

class HasBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (classesAdded);
        JSUiWrapper::installInScriptHost();
        container = std::make_unique<NodeContainer>();
        ASSERT_EQ (run (helpers), "ready");
    }

    void TearDown() override { container.reset(); }

    std::string run (const std::string& script) { return evaluateDelivering (*container, script); }

    /** Loads a window holding the controls of the YAML lines (each a flow map); gives what the
        load gave or threw. */
    std::string load (const std::vector<std::string>& children)
    {
        std::string yaml = "window:\n  children:\n";

        for (const auto& child : children)
            yaml += "    - " + child + "\n";

        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + e }");
    }

    /** The model of a script global, on the script thread. */
    template <typename Model> Model* modelOf (const std::string& global)
    {
        return onScriptThread (
            *container,
            [global] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value =
                    context->Global()
                        ->Get (context, v8::String::NewFromUtf8 (isolate, global.c_str()).ToLocalChecked())
                        .ToLocalChecked();
                return dynamic_cast<Model*> (UiModelBase::fromJs (value));
            });
    }

    std::unique_ptr<NodeContainer> container;
};

/** A processor's side of the UI context with one instrument parameter, "panel_width" (0 to 1000,
    250 at first), for the script environment that loads into its engine. */
class PanelOwner : public oeuitest::EngineUiContextOwner
{
public:
    PanelOwner()
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Panel Width", OndrelEngine::ParameterType::Real, 0, 250, 1000)});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters().front().get();
        entry.processor = this;
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id == entry.parameter->index ? &entry : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return name == entry.parameter->key ? &entry : nullptr;
    }

    ParameterEntry entry;
};

/** The bounds tests in a script environment whose UI context belongs to a PanelOwner. */
class HasBoundsParameterTest : public HasBoundsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (classesAdded);
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run (helpers), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        oeuitest::stopEngineScripts (container, owner);
    }

    PanelOwner owner;
};
} // namespace

TEST_F (HasBoundsTest, YamlBoundsAreRoundedNumbersAndAnythingElseKeepsTheCurrentValue)
{
    struct Case
    {
        std::string node;
        std::string expectedBounds;
    };

    const auto intMax = std::to_string (std::numeric_limits<int32_t>::max());
    const auto intMin = std::to_string (std::numeric_limits<int32_t>::min());

    const Case cases[] = {
        {"{test_bounds_box: ~}", "0,0,20,20"},
        {"{test_bounds_zero: ~}", "0,0,0,0"},
        {"{test_bounds_zero: ~, width: 30}", "0,0,30,0"},
        {"{test_bounds_box: ~, x: 1, y: 2, width: 3, height: 4}", "1,2,3,4"},
        // Halves away from zero, the rest to the nearest.
        {"{test_bounds_box: ~, x: 10.5, y: -10.5, width: 99.4, height: 0.5}", "11,-11,99,1"},
        {"{test_bounds_box: ~, x: -0.4, y: 2.5e1, width: '7', height: -5}", "0,25,7,-5"},
        // What the number reading refuses keeps the value.
        {"{test_bounds_box: ~, y: abc, height: [1, 2]}", "0,0,20,20"},
        {"{test_bounds_box: ~, x: {a: 1}, y: ~, width: true, height: 5px}", "0,0,20,20"},
        {"{test_bounds_box: ~, x: , width: ''}", "0,0,20,20"},
        // "x" is first read as an integer, which takes base prefixes; a number that reads decides.
        {"{test_bounds_box: ~, x: 0x10, width: 0x10}", "16,0,20,20"},
        {"{test_bounds_box: ~, x: 010, width: 010}", "10,0,10,20"},
        // Infinities and not-a-number keep the value; beyond 32 bits the value is clamped.
        {"{test_bounds_box: ~, x: .inf, y: -.inf, width: .nan, height: .NaN}", "0,0,20,20"},
        {"{test_bounds_zero: ~, x: +.inf, height: .Inf}", "0,0,0,0"},
        {"{test_bounds_box: ~, x: 1e12, y: -1e12, width: 99999999999, height: 2147483647.6}",
         intMax + "," + intMin + "," + intMax + "," + intMax},
        {"{test_bounds_box: ~, x: -2147483648.4, y: 2147483646.6}", intMin + ",2147483647,20,20"},
    };

    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.node);
        const auto id = "c" + std::to_string (index);
        auto node = c.node;
        node.insert (1, "id: " + id + ", ");

        ASSERT_EQ (load ({node}), "true");
        EXPECT_EQ (run ("byId('" + id + "')"), c.expectedBounds);
    }
}

TEST_F (HasBoundsTest, OptionsAndAccessorsTakeTheScriptsInt32Conversion)
{
    struct Case
    {
        const char* name;
        std::string script;
        std::string expected;
    };

    const Case cases[] = {
        {"defaults", "b(ui.BoundsBox({}))", "0,0,20,20"},
        {"a model that starts without size", "b(ui.ZeroBoundsBox({}))", "0,0,0,0"},
        {"options: truncated, texts read, NaN 0, negatives kept",
         "b(ui.BoundsBox({x: 3.9, y: '12', width: -5, height: 'abc'}))", "3,12,-5,0"},
        {"options: wrapped to 32 bits", "b(ui.BoundsBox({x: 2**32 + 7, y: -1.9, width: null, height: true}))",
         "7,-1,0,1"},
        {"options: inherited keys do not count", "b(ui.BoundsBox(Object.create({x: 5, width: 7})))",
         "0,0,20,20"},
        {"options: a key whose reading throws keeps the value",
         "b(ui.BoundsBox({get x() { throw 'no'; }, y: 4, width: {valueOf() { throw 'no'; }}}))", "0,4,20,20"},
        {"writes",
         "const m1 = ui.BoundsBox({}); m1.x = 4.7; m1.y = '-3'; m1.width = 'wide'; m1.height = 2**31; b(m1)",
         "4,-3,0,-2147483648"},
        {"a write whose conversion throws changes nothing",
         "const m2 = ui.BoundsBox({x: 9}); [thrown(() => { m2.x = {valueOf() { throw 'no'; }}; }), "
         "b(m2)].join(' ')",
         "string: no 9,0,20,20"},
        {"reads are numbers", "const m3 = ui.BoundsBox({x: 2}); typeof m3.x + ' ' + (m3.x + 1)", "number 3"},
        {"setBounds stores all four and gives undefined",
         "const m4 = ui.BoundsBox({}); String(m4.setBounds(1, 2, 3, 4)) + ' ' + b(m4)", "undefined 1,2,3,4"},
        {"setBounds takes the whole int32 range",
         "const m5 = ui.BoundsBox({}); m5.setBounds(-2147483648, 2147483647, -1, 0); b(m5)",
         "-2147483648,2147483647,-1,0"},
        {"setBounds lives on the prototype, the accessors on the instance",
         "const m6 = ui.BoundsBox({}); [Object.getPrototypeOf(m6).hasOwnProperty('setBounds'),"
         " ['x', 'y', 'width', 'height'].every(k => m6.hasOwnProperty(k)), m6.setBounds.name].join()",
         "true,true,setBounds"},
        {"setBounds on another object is refused by the engine",
         "const m7 = ui.BoundsBox({}); try { m7.setBounds.call({}, 1, 2, 3, 4); 'called' } catch (e) { e "
         "instanceof "
         "TypeError }",
         "true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (run ("{" + c.script + "}"), c.expected);
    }
}

TEST_F (HasBoundsTest, SetBoundsWithoutFourInt32ValuesThrowsItsTextAndChangesNothing)
{
    const std::string argumentError = "string: Argument Error: Expected exactly 4 Integer arguments";
    const std::string typeError = "string: Type Error: Expected exactly 4 Integer arguments";

    struct Case
    {
        const char* arguments;
        std::string expected;
    };

    const Case cases[] = {
        {"", argumentError},
        {"1, 2, 3", argumentError},
        {"1, 2, 3, 4, 5", argumentError},
        {"1.5, 2", argumentError},
        {"4.5, 1, 1, 1", typeError},
        {"1, '4', 1, 1", typeError},
        {"1, 1, 2147483648, 1", typeError},
        {"1, 1, 1, -2147483649", typeError},
        {"1, 1, 1, true", typeError},
        {"NaN, 1, 1, 1", typeError},
        {"1, 1, 1, undefined", typeError},
        {"1, 1, 1, {valueOf() { return 1; }}", typeError},
    };

    ASSERT_EQ (run ("globalThis.m = ui.BoundsBox({x: 5, y: 6, width: 7, height: 8}); b(m)"), "5,6,7,8");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        EXPECT_EQ (run (std::string ("thrown(() => m.setBounds(") + c.arguments + "))"), c.expected);
        EXPECT_EQ (run ("b(m)"), "5,6,7,8");
    }
}

TEST_F (HasBoundsTest, OneBindingKeyBindsTheBoundsAndTheBoundValueFollowsItsSource)
{
    ASSERT_EQ (run ("_registerBinding('panel', 'size', 100); _registerBinding('panel', 'left', 3); 'ok'"),
               "ok");

    ASSERT_EQ (load ({"{test_bounds_box: ~, id: w, x: 5, y: 6, width: 40, height: 8, width&: panel.size}",
                      "{test_bounds_box: ~, id: l, x&: panel.left, y: 2}",
                      "{test_bounds_box: ~, id: u, x: 7, width: 30, width&: nothing.there}"}),
               "true");

    // The bound value wins at once; the other members keep what the description gave them.
    EXPECT_EQ (run ("[byId('w'), byId('l'), byId('u')].join(' ')"), "5,6,100,8 3,2,20,20 7,0,30,20");

    // A change of the source reaches only the bound member; a number is truncated.
    EXPECT_EQ (run ("_updateBinding('panel', 'size', 64.9); _updateBinding('panel', 'left', -2.5);"
                    "[byId('w'), byId('l')].join(' ')"),
               "5,6,64,8 -2,2,20,20");

    // A script write stays until the source changes again.
    EXPECT_EQ (run ("const w = ui.getControlById('w'); w.width = 1; w.x = 2; const before = byId('w');"
                    "_updateBinding('panel', 'size', 50); before + ' ' + byId('w')"),
               "2,6,1,8 2,6,50,8");

    // Options objects bind the same way.
    EXPECT_EQ (run ("b(ui.BoundsBox({x: 1, 'height&': 'panel.size'}))"), "1,0,20,50");
}

TEST_F (HasBoundsTest, AnInstrumentValueThatDoesNotExistIsReportedAndThePlainValueKept)
{
    EXPECT_EQ (
        load ({"{test_bounds_box: ~, id: a, x: 12, x&: instrument.missing}",
               "{test_bounds_box: ~, id: b, width: 3}"}),
        "string: Tried to bind to instrument property missing but it doesn't exist. for control with id: a "
        "of type: test_bounds_box");
    EXPECT_EQ (run ("byId('a') + ' ' + byId('b')"), "12,0,20,20 0,0,3,20");
}

TEST_F (HasBoundsTest, AChangeReachesTheControlsBoundsOnTheMessageThread)
{
    ASSERT_EQ (run ("globalThis.m = ui.BoundsBox({}); m.setBounds(1, 2, 3, 4); 'ok'"), "ok");
    auto* model = modelOf<BoundsBox> ("m");
    ASSERT_NE (model, nullptr);

    // Changes made before the control exists post nothing; the control shows the latest bounds.
    std::unique_ptr<juce::Component> control (model->createControl());
    auto& shown = *model->boundsControl;
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (model->getBoundsListener(), &shown);

    // Every change tells the control, even one that changes nothing; the last one wins.
    ASSERT_EQ (run ("m.x = 10; m.x = 10; m.setBounds(10, 20, 30, 40); 'ok'"), "ok");
    EXPECT_EQ (shown.numNotices.load(), 3);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getBounds() == juce::Rectangle<int> (10, 20, 30, 40); }));

    // A negative size shows as none.
    ASSERT_EQ (run ("m.width = -5; 'ok'"), "ok");
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getBounds() == juce::Rectangle<int> (10, 20, 0, 40); }));

    // A task still pending when the control goes finds no control; the model keeps its values.
    ASSERT_EQ (run ("m.setBounds(7, 7, 7, 7); 'ok'"), "ok");
    control.reset();
    EXPECT_EQ (model->getControl(), nullptr);
    EXPECT_EQ (model->getBoundsListener(), nullptr);
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (run ("m.x = 8; b(m)"), "8,7,7,7");
}

TEST_F (HasBoundsParameterTest, ABoundInstrumentValueWinsAndItsChangesReachTheControlOnTheMessageThread)
{
    ASSERT_EQ (load ({"{test_bounds_box: ~, id: w, x: 5, width: 100, width&: instrument.panel_width}"}),
               "true");
    EXPECT_EQ (run ("globalThis.m = ui.getControlById('w'); b(m)"), "5,0,250,20");

    auto* model = modelOf<BoundsBox> ("m");
    ASSERT_NE (model, nullptr);
    std::unique_ptr<juce::Component> control (model->createControl());
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (5, 0, 250, 20));

    // The engine's change reaches the binding at the message thread's poll, which tells the
    // control there; the members the binding does not hold keep their values.
    ASSERT_EQ (run ("m.x = 9; m.height = 30; 'ok'"), "ok");
    owner.entry.parameter->setValue (400.7);
    ++owner.entry.changeCount;
    owner.context.load()->pollParameterChanges();
    EXPECT_EQ (model->boundsControl->numNotices.load(), 3);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getBounds() == juce::Rectangle<int> (9, 0, 400, 30); }));
    EXPECT_EQ (run ("b(m)"), "9,0,400,30");
}

TEST_F (HasBoundsTest, AFactoryGivenANodeThatIsNoMapMakesAModelWithoutIdAndThrowsNothing)
{
    // The loader only hands maps to the factories; any other caller may not.
    for (const auto* yaml : {"5", "[test_bounds_box, 1]", "~"})
    {
        SCOPED_TRACE (yaml);
        EXPECT_EQ (onScriptThread (*container,
                                   [yaml] (v8::Isolate* isolate)
                                   {
                                       try
                                       {
                                           auto* made = ControlTypeRegistry::create (
                                               "test_bounds_box", isolate, YAML::Load (yaml));
                                           auto* box = dynamic_cast<BoundsBox*> (made);
                                           return box == nullptr
                                                      ? std::string ("none")
                                                      : "[" + box->getId() + "] " +
                                                            box->getBounds().toString().toStdString();
                                       }
                                       catch (const std::exception& failure)
                                       {
                                           return std::string ("threw ") + failure.what();
                                       }
                                   }),
                   "[] 0 0 20 20");
    }
}
