// The toggle through the real script host: what a description and a script give it, its bound
// value and radio group against instrument parameters and script bindings, the callbacks the
// script hears, its notifications, and its component: clicks, the learn menu and what it draws.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_toggle_control.h>
#include <controls/js_toggle_model.h>
#include <ui/window_proxy_model.h>

#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>
#include <ui/ui_assets.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace toggletest
{
using OndrelEngine::testing::eventually;
using MK = juce::ModifierKeys;

/** An assets folder with the pictures the tests draw. */
struct ToggleAssets
{
    ToggleAssets()
    {
        folder.createDirectory();

        // A filmstrip of 100 x 200: the upper frame red, the lower blue.
        juce::Image strip (juce::Image::ARGB, 100, 200, true);
        {
            juce::Graphics g (strip);
            g.fillAll (juce::Colours::red);
            g.setColour (juce::Colours::blue);
            g.fillRect (0, 100, 100, 100);
        }
        write ("strip.png", strip);

        // A state picture of 64 x 64 in green, and the same in yellow as its double-resolution form.
        write ("state.png", filled (64, juce::Colours::lime));
        write ("big.png", filled (64, juce::Colours::magenta));
        write ("big@2x.png", filled (64, juce::Colours::yellow));
        write ("grey.png", filled (20, juce::Colours::grey));
    }

    ~ToggleAssets() { folder.deleteRecursively(); }

    static juce::Image filled (int size, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics (image).fillAll (colour);
        return image;
    }

    void write (const char* name, const juce::Image& image)
    {
        juce::FileOutputStream out (folder.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    UiAssets assets{(folder.createDirectory(), folder)};
};

/** The processor's side: the assets above and an engine with "Switch" (0 or 1, 0 at first) and
    "Choice" (0 to 2, 1 at first), both shown in the host. */
class ToggleOwner : public oeuitest::EngineUiContextOwner
{
public:
    explicit ToggleOwner (UiAssets& assetsToUse) : assets (assetsToUse)
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(),
                                       {controlRow ("Switch", ParameterType::Integer, 0, 0, 1),
                                        controlRow ("Choice", ParameterType::Integer, 0, 1, 2)});
        engine.rebuildPublishedParameters();

        for (size_t i = 0; i < 2; ++i)
        {
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
            entries[i].parameter->automatable = true;
        }

        entries[1].parameter->setValue (1.0);
        instruments.push_back (&engine);
    }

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

    UiAssets* getUiAssets() override { return &assets; }

    double valueOf (size_t index) const { return entries[index].parameter->getValue(); }

    /** The engine changes a parameter, as a controller or the instrument's script would; the
        bindings hear of it at the next poll. */
    void engineSets (size_t index, double plain)
    {
        entries[index].parameter->setValue (plain);
        ++entries[index].changeCount;
        context.load()->pollParameterChanges();
    }

    UiAssets& assets;
    std::array<ParameterEntry, 2> entries;
};

/** A component whose learn menu is caught instead of shown. */
class CaughtMenuToggle : public JSToggleControl
{
public:
    using JSToggleControl::JSToggleControl;

    int numMenus = 0;

protected:
    void showMenu (juce::PopupMenu, std::function<void (int)>) override { ++numMenus; }
};

/** Counts what reaches the component's side of a model. */
struct CountingListener : JSToggleModel::Listener
{
    void textChanged() override { ++texts; }
    void valueChanged() override { ++values; }
    void appearanceChanged() override { ++appearances; }

    int texts = 0, values = 0, appearances = 0;
};

class ToggleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (
            run (
                "globalThis.heard = [];"
                "globalThis.listen = (name, toggle) => {"
                "  for (const event of ['value', 'radio_value', 'mouseDown', 'mouseUp', 'click'])"
                "    toggle.on(event, (...a) => heard.push(name + ' ' + event + ' ' + a.map(String).join()));"
                "}; 'ready'"),
            "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** A toggle from a YAML control node, kept as the script's global of that name. */
    JSToggleModel* load (const std::string& name, const std::string& yaml)
    {
        return oeuitest::onScriptThread (
            *container,
            [name, yaml] (v8::Isolate* isolate) -> JSToggleModel*
            {
                auto context = isolate->GetCurrentContext();
                auto* made = ControlTypeRegistry::create ("toggle", isolate, YAML::Load (yaml));

                if (made == nullptr)
                    return nullptr;

                context->Global()
                    ->Set (context, PropertyMixin::scriptString (isolate, name), made->getJsObject())
                    .Check();
                return dynamic_cast<JSToggleModel*> (made);
            });
    }

    /** The model a script expression gives. */
    JSToggleModel* modelOf (const std::string& expression)
    {
        return oeuitest::onScriptThread (
            *container,
            [expression] (v8::Isolate* isolate) -> JSToggleModel*
            {
                auto context = isolate->GetCurrentContext();
                v8::Local<v8::Script> script;
                v8::Local<v8::Value> result;

                if (!v8::Script::Compile (context, PropertyMixin::scriptString (isolate, expression))
                         .ToLocal (&script) ||
                    !script->Run (context).ToLocal (&result))
                    return nullptr;

                return dynamic_cast<JSToggleModel*> (UiModelBase::fromJs (result));
            });
    }

    /** The script's reading of each expression over `t`, joined by " | ". */
    std::string readAll (const std::vector<std::string>& expressions)
    {
        std::string joined = "[";

        for (size_t i = 0; i < expressions.size(); ++i)
            joined += (i > 0 ? ", " : "") + std::string ("String(") + expressions[i] + ")";

        return run (joined + "].join(' | ')");
    }

    /** The model's component on the desktop. */
    CaughtMenuToggle& show (JSToggleModel& model)
    {
        controls.push_back (std::make_unique<CaughtMenuToggle> (model, &disc.assets));
        auto& control = *controls.back();
        control.addToDesktop (0);

        // Windows of one program that overlap take no clicks beneath the top one: side by side.
        control.setTopLeftPosition (150 * (int)controls.size(), 100);
        control.setVisible (true);
        return control;
    }

    /** What the script heard, once it heard that many. */
    std::string heardAfter (int count)
    {
        const auto counted = eventually ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** One mouse event through the window, as the platform layer delivers it. */
    void mouse (juce::Component& control, juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;

        // The toolkit asks the display where the pointer is while a button is held.
        juce::Desktop::setMousePosition (control.localPointToGlobal (position).roundToInt());
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                             modifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    /** A press and a release at the position with the keys held; then the pointer leaves and
        time passes, so that the next press is no double click. */
    void click (juce::Component& control, juce::Point<float> position, int button, int keys = 0)
    {
        mouse (control, position, MK (keys | button));
        mouse (control, position, MK (keys));
        leave (control);
    }

    void leave (juce::Component& control)
    {
        mouse (control, {-50.0f, -50.0f}, {});
        time += 2000;
        juce::ModifierKeys::currentModifiers = {};
    }

    ToggleAssets disc;
    ToggleOwner owner{disc.assets};
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<CaughtMenuToggle>> controls;
    /** One clock for all the tests: the toolkit compares a press with the presses before it. */
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

//==============================================================================
// A toggle from a bare description and one from an empty options object start alike: the
// defaults of every own property, the filmstrip object's, and those of the mixins the toggle sets.
TEST_F (ToggleTest, ANewToggleHasItsDefaults)
{
    const std::vector<std::string> expressions = {
        "t.text",
        "t.onColor",
        "t.offColor",
        "t.onColorHover",
        "t.offColorHover",
        "t.textColorOn",
        "t.textColorOff",
        "t.textColorOnHover",
        "t.textColorOffHover",
        "[t.onImage, t.onImagePressed, t.onImageHovered, t.offImage, "
        "t.offImagePressed, t.offImageHovered, t.disabledImage].join('/')",
        "t.radioIndex",
        "t.radioValue",
        "t.drawTick",
        "t.fitToText",
        "t.value",
        "[t.filmstrip.path, t.filmstrip.direction, t.filmstrip.inverted, t.filmstrip.width, "
        "t.filmstrip.height].join('/')",
        "t.filmstrip === t.filmstrip",
        "[t.x, t.y, t.width, t.height].join('/')",
        "[t.fontSize, t.textColor, t.textAlign].join('/')",
        "t.midiLearn.enabled",
        "t.constructor.name"};
    const std::string expected =
        " | 00ffffff | 00ffffff | 00ffffff | 00ffffff | ff000000 | ffffff | ff7fffd4 | "
        "fff0ffff | ////// | -1 | -1 | true | false | false | /vertical/false/-1/-1 | "
        "true | 0/0/20/20 | 15/ffffff/center | true | toggle";

    auto* described = load ("t", "{toggle: ~}");
    ASSERT_NE (described, nullptr);
    EXPECT_EQ (readAll (expressions), expected);
    EXPECT_FALSE (described->isInRadioMode());

    auto* scripted = modelOf ("globalThis.t = OndrelEngine.UI.Toggle({}); t");
    ASSERT_NE (scripted, nullptr);
    EXPECT_EQ (readAll (expressions), expected);
    EXPECT_FALSE (scripted->isInRadioMode());
}

// What descriptions and options give: each key of the right kind is taken, a value that is not
// (a map for a text, a word for a number or a flag) keeps the default; the filmstrip from its map
// or its dotted keys, a direction of neither kind kept out; "modified_click_action" over
// "action"; options only from own properties, converted as the script converts.
TEST_F (ToggleTest, DescriptionsAndOptionsFillTheToggle)
{
    struct Case
    {
        const char* name;
        const char* source; // a YAML node, or a script expression making the toggle
        const char* read;   // expressions over t
        const char* expected;
    };

    const char* ownKeys =
        "[t.text, t.onColor, t.offImage, t.radioIndex, t.radioValue, t.drawTick, t.fitToText, "
        "t.value].join('/')";
    const char* filmstrip = "[t.filmstrip.path, t.filmstrip.direction, t.filmstrip.inverted, "
                            "t.filmstrip.width, t.filmstrip.height].join('/')";

    const Case cases[] = {
        {"own keys",
         "{toggle: ~, text: Hi, on_color: red, off_image: off.svg, radio_index: 2, radio_value: 0x3,"
         " draw_tick: no, fit_to_text: yes, value: true}",
         ownKeys, "Hi/red/off.svg/2/3/false/true/true"},
        {"values of the wrong kind",
         "{toggle: ~, text: {a: 1}, on_color: [1], radio_index: two, radio_value: 1.5,"
         " draw_tick: maybe, value: [true]}",
         ownKeys, "/00ffffff//-1/-1/true/false/false"},
        {"a filmstrip map",
         "{toggle: ~, filmstrip: {path: toggle_switch_2_way_png, direction: horizontal,"
         " inverted: true, width: 32, height: 64}}",
         filmstrip, "toggle_switch_2_way_png/horizontal/true/32/64"},
        {"dotted filmstrip keys",
         "{toggle: ~, filmstrip.path: p.png, filmstrip.direction: Horizontal,"
         " filmstrip.width: wide}",
         filmstrip, "p.png/vertical/false/-1/-1"},
        {"action alone", "{toggle: ~, action: ui.flip}", "t.modifiedClickAction", "ui.flip"},
        {"action and modified_click_action", "{toggle: ~, action: ui.flip, modified_click_action: ui.other}",
         "t.modifiedClickAction", "ui.other"},
        {"learning switched off", "{toggle: ~, midi_learn: {enabled: false}}", "t.midiLearn.enabled",
         "false"},
        {"options",
         "OndrelEngine.UI.Toggle({text: 7, radioIndex: '4', radioValue: 2.9, drawTick: 0, value: 'yes',"
         " onImage: null, width: 40})",
         "[t.text, t.radioIndex, t.radioValue, t.drawTick, t.value, t.onImage, t.width].join('/')",
         "7/4/2/false/true/null/40"},
        {"inherited options", "OndrelEngine.UI.Toggle(Object.create({text: 'inherited', value: true}))",
         "[t.text, t.value].join('/')", "/false"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string source (c.source);
        const auto* model = source.rfind ("{toggle", 0) == 0 ? load ("t", source)
                                                             : modelOf ("globalThis.t = " + source + "; t");
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (run (c.read), c.expected);
    }
}

// A script's assignments: the display only for the value (nothing posted, no binding written),
// numbers stored without recomputing the group; the filmstrip's direction refused with its error
// unless it is one of the two words, exactly, and every filmstrip assignment tells the
// component, the refused one too.
TEST_F (ToggleTest, ScriptAssignmentsChangeTheModelAndTellTheComponentOnly)
{
    auto* model = modelOf ("globalThis.t = OndrelEngine.UI.Toggle({'value&': 'instrument.switch',"
                           " radioIndex: 1}); listen('t', t); t");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (heardAfter (1), "t value false") << "the binding's first reading";
    CountingListener counter;
    model->setToggleListener (&counter);

    EXPECT_EQ (run ("t.value = 1; t.radioValue = 1; [t.value, t.radioValue].join()"), "true,1");
    EXPECT_EQ (owner.valueOf (0), 0.0) << "the assignment wrote the binding";
    EXPECT_EQ (run ("t.radioIndex = 5; t.value"), "true") << "the group's state was recomputed";
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (run ("heard.length"), "0");
    EXPECT_EQ (counter.values, 1);

    model->clearToggleListener();
    auto* described = load ("d", "{toggle: ~, id: flip}");
    ASSERT_NE (described, nullptr);
    described->setToggleListener (&counter);

    struct Direction
    {
        const char* text;
        const char* afterwards;
        bool refused;
    };

    for (const auto& d :
         {Direction{"horizontal", "horizontal", false}, Direction{"Vertical", "horizontal", true},
          Direction{"diagonal", "horizontal", true}, Direction{"vertical", "vertical", false}})
    {
        SCOPED_TRACE (d.text);
        const auto before = counter.appearances;
        EXPECT_EQ (
            run (std::string ("(() => { try { d.filmstrip.direction = '") + d.text +
                 "'; return 'taken'; } catch (e) { return e; } })()"),
            d.refused
                ? "Error: Direction must either be 'vertical' or 'horizontal' for control with id: flip of "
                  "type: toggle"
                : "taken");
        EXPECT_EQ (run ("d.filmstrip.direction"), d.afterwards);
        svtest::pumpMessagesUntil ([&] { return counter.appearances == before + 1; }, 5000);
        EXPECT_EQ (counter.appearances, before + 1);
    }

    EXPECT_EQ (run ("d.filmstrip.width = '12'; d.filmstrip.inverted = 1; d.filmstrip.path = 5;"
                    " [d.filmstrip.width, d.filmstrip.inverted, d.filmstrip.path].join()"),
               "12,true,5");
    described->clearToggleListener();
}

// Changes made on the script thread before the message thread runs reach the component once per
// kind; a change made on the message thread reaches it at once.
TEST_F (ToggleTest, ABurstOfChangesReachesTheComponentOncePerKind)
{
    auto* model = load ("t", "{toggle: ~}");
    ASSERT_NE (model, nullptr);
    CountingListener counter;
    model->setToggleListener (&counter);

    // evaluate, unlike run, keeps the message thread away until the script is done.
    OndrelEngine::testing::evaluate (*container,
                                     "t.onColor = 'red'; t.drawTick = false; t.filmstrip.width = 3;"
                                     "t.text = 'a'; t.text = 'b'; t.value = true; t.value = false;");
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (counter.appearances, 1);
    EXPECT_EQ (counter.texts, 1);
    EXPECT_EQ (counter.values, 1);

    model->notifyAppearanceChanged();
    model->notifyAppearanceChanged();
    EXPECT_EQ (counter.appearances, 3);
    model->clearToggleListener();
}

//==============================================================================
// A toggle bound to a parameter starts with its value; a click writes 1 or 0 and the script
// hears "value"; the engine's change shows and is heard, and is not written back.
TEST_F (ToggleTest, ABoundValueFollowsItsParameterAndClicksWriteIt)
{
    owner.engineSets (0, 1.0);
    auto* model = modelOf ("globalThis.t = OndrelEngine.UI.Toggle({'value&': 'instrument.switch', width: 60,"
                           " height: 30}); listen('t', t); t");
    ASSERT_NE (model, nullptr);
    EXPECT_TRUE (model->getValue());
    EXPECT_EQ (model->getLearnProperty(), model->findBoundProperty ("value"));
    EXPECT_EQ (heardAfter (1), "t value true") << "the binding's first reading";
    auto& control = show (*model);
    EXPECT_TRUE (control.getToggleState());

    click (control, {30.0f, 15.0f}, MK::leftButtonModifier);
    EXPECT_EQ (owner.valueOf (0), 0.0);
    EXPECT_FALSE (control.getToggleState());
    EXPECT_EQ (heardAfter (4), "t mouseDown left | t mouseUp  | t click  | t value false");

    click (control, {30.0f, 15.0f}, MK::leftButtonModifier);
    EXPECT_EQ (owner.valueOf (0), 1.0);
    EXPECT_EQ (heardAfter (4), "t mouseDown left | t mouseUp  | t click  | t value true");

    const auto changes = owner.entries[0].changeCount.load();
    owner.engineSets (0, 0.0);
    EXPECT_FALSE (model->getValue());
    EXPECT_FALSE (control.getToggleState());
    EXPECT_EQ (heardAfter (1), "t value false");
    EXPECT_EQ (owner.entries[0].changeCount.load(), changes + 1) << "the change was written back";
}

// Three toggles of one group bound to "Choice" (1 at first): the second shows on; a click on the
// first selects it, writes the parameter and posts "radio_value" and "value", and the others
// follow the parameter off; a click on the selected toggle changes and posts nothing; the
// engine's choice moves the selection.
TEST_F (ToggleTest, ARadioGroupOfThreeSharesOneBoundSelection)
{
    std::vector<JSToggleModel*> models;
    std::vector<CaughtMenuToggle*> shown;

    for (int i = 0; i < 3; ++i)
    {
        const auto name = "r" + std::to_string (i);
        models.push_back (modelOf ("globalThis." + name +
                                   " = OndrelEngine.UI.Toggle({radioIndex: " + std::to_string (i) +
                                   ", 'radio_value&': 'instrument.choice', width: 40, height: 20});"
                                   " listen('" +
                                   name + "', " + name + "); " + name));
        ASSERT_NE (models.back(), nullptr);
        EXPECT_TRUE (models.back()->isInRadioMode());
        EXPECT_EQ (models.back()->getLearnProperty(), models.back()->findBoundProperty ("radio_value"));
        shown.push_back (&show (*models.back()));
    }

    EXPECT_EQ (heardAfter (1), "r1 value true") << "only the selected toggle switched on as it was made";

    const auto states = [&]
    {
        std::string text;

        for (size_t i = 0; i < 3; ++i)
            text +=
                std::string (models[i]->getValue() ? "1" : "0") + (shown[i]->getToggleState() ? "1" : "0");

        return text;
    };

    EXPECT_EQ (states(), "001100");

    click (*shown[0], {20.0f, 10.0f}, MK::leftButtonModifier);
    EXPECT_EQ (owner.valueOf (1), 0.0);
    EXPECT_EQ (states(), "110000");
    EXPECT_EQ (heardAfter (6), "r0 mouseDown left | r0 mouseUp  | r0 click  | r1 value false | "
                               "r0 radio_value 0 | r0 value true");

    click (*shown[0], {20.0f, 10.0f}, MK::leftButtonModifier);
    EXPECT_EQ (states(), "110000");
    EXPECT_EQ (owner.valueOf (1), 0.0);
    EXPECT_EQ (heardAfter (3), "r0 mouseDown left | r0 mouseUp  | r0 click ")
        << "the selected toggle switched off";

    owner.engineSets (1, 2.0);
    EXPECT_EQ (states(), "000011");
    const auto heard = heardAfter (2);
    EXPECT_NE (heard.find ("r0 value false"), std::string::npos) << heard;
    EXPECT_NE (heard.find ("r2 value true"), std::string::npos) << heard;
}

// A group bound to a script binding: binding "radio_index&" alone is radio mode too; the
// selection a click makes reaches the binding, and the group follows it.
TEST_F (ToggleTest, ARadioGroupOnAScriptBindingFollowsIt)
{
    run ("_registerBinding('ui', 'mode', 0); _registerBinding('ui', 'slot', 2);"
         "_registerTriggerFunction(globalThis, 'ui', 'mode', (v) => _updateBinding('ui', 'mode', v));");
    auto* byIndex = load ("a", "{toggle: ~, radio_index&: ui.slot, radio_value: 2}");
    ASSERT_NE (byIndex, nullptr);
    EXPECT_TRUE (byIndex->isInRadioMode());
    EXPECT_TRUE (byIndex->getValue()) << "its index is the radio value";

    auto* first = load ("b", "{toggle: ~, radio_index: 0, radio_value&: ui.mode, width: 40, height: 20}");
    auto* second = load ("c", "{toggle: ~, radio_index: 1, radio_value&: ui.mode, width: 40, height: 20}");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (first->getValue());
    EXPECT_FALSE (second->getValue());

    auto& control = show (*second);
    click (control, {20.0f, 10.0f}, MK::leftButtonModifier);
    EXPECT_TRUE (eventually ([&] { return !first->getValue(); })) << "the group did not follow the binding";
    EXPECT_TRUE (second->getValue());

    run ("_updateBinding('ui', 'mode', 0)");
    EXPECT_TRUE (eventually ([&] { return first->getValue() && !second->getValue(); }));
}

//==============================================================================
// Which presses switch the toggle: a plain left click, with Shift or Ctrl too; not Alt, the right
// or the middle button (the right one offers the learn menu); not a press dragged out and
// released outside. The click mixin hears each press and release once, and the click only
// without a drag.
TEST_F (ToggleTest, OnlyAPlainLeftClickReleasedOverTheToggleSwitchesIt)
{
    auto* model = modelOf ("globalThis.t = OndrelEngine.UI.Toggle({'value&': 'instrument.switch', width: 60,"
                           " height: 30}); listen('t', t); t");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (heardAfter (1), "t value false");
    auto& control = show (*model);
    const juce::Point<float> middle (30.0f, 15.0f);

    struct Case
    {
        const char* name;
        int button, keys;
        bool switches, menu;
        const char* heard;
    };

    const Case cases[] = {
        {"left", MK::leftButtonModifier, 0, true, false, "t mouseDown left | t mouseUp  | t click "},
        {"left with shift", MK::leftButtonModifier, MK::shiftModifier, true, false,
         "t mouseDown left,shift | t mouseUp  | t click shift"},
        {"left with ctrl", MK::leftButtonModifier, MK::ctrlModifier, true, false,
         "t mouseDown left,ctrl,command | t mouseUp  | t click ctrl,command"},
        {"left with alt", MK::leftButtonModifier, MK::altModifier, false, false,
         "t mouseDown left,alt | t mouseUp  | t click alt"},
        {"right", MK::rightButtonModifier, 0, false, true, "t mouseDown right | t mouseUp  | t click "},
        {"middle", MK::middleButtonModifier, 0, false, false, "t mouseDown middle | t mouseUp  | t click "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = model->getValue();
        const auto menus = control.numMenus;
        click (control, middle, c.button, c.keys);
        EXPECT_EQ (model->getValue(), c.switches ? !before : before);
        EXPECT_EQ (control.getToggleState(), model->getValue());
        EXPECT_EQ (owner.valueOf (0), model->getValue() ? 1.0 : 0.0);
        EXPECT_EQ (control.numMenus - menus, c.menu ? 1 : 0);
        EXPECT_EQ (heardAfter (c.switches ? 4 : 3),
                   std::string (c.heard) +
                       (c.switches ? std::string (" | t value ") + (model->getValue() ? "true" : "false")
                                   : std::string()));
    }

    // Dragged out and released outside: nothing; dragged out and back: the value, but no click.
    const auto before = model->getValue();
    mouse (control, middle, MK (MK::leftButtonModifier));
    mouse (control, {200.0f, 15.0f}, MK (MK::leftButtonModifier));
    mouse (control, {200.0f, 15.0f}, {});
    leave (control);
    EXPECT_EQ (model->getValue(), before);
    EXPECT_EQ (heardAfter (2), "t mouseDown left | t mouseUp ");

    mouse (control, middle, MK (MK::leftButtonModifier));
    mouse (control, {200.0f, 15.0f}, MK (MK::leftButtonModifier));
    mouse (control, middle, MK (MK::leftButtonModifier));
    mouse (control, middle, {});
    leave (control);
    EXPECT_EQ (model->getValue(), !before);
    EXPECT_EQ (heardAfter (3),
               std::string ("t mouseDown left | t mouseUp  | t value ") + (!before ? "true" : "false"));
}

//==============================================================================
/** The component drawn into an image at its own size. */
juce::Image snapshotOf (juce::Component& control)
{
    return control.createComponentSnapshot (control.getLocalBounds(), true, 1.0f);
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
           std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
}

// A filmstrip of 100 x 200 on a 50 x 50 toggle: on shows the upper frame stretched over it, off
// the lower, inverted the other way round; a horizontal strip is cut along.
TEST_F (ToggleTest, TheFilmstripShowsTheFrameOfTheState)
{
    struct Case
    {
        const char* filmstrip;
        bool on;
        juce::Colour shown;
    };

    const Case cases[] = {
        {"{path: strip.png}", true, juce::Colours::red},
        {"{path: strip.png}", false, juce::Colours::blue},
        {"{path: strip.png, inverted: true}", true, juce::Colours::blue},
        {"{path: strip.png, inverted: true}", false, juce::Colours::red},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.filmstrip) + (c.on ? " on" : " off"));
        auto* model = load ("t", std::string ("{toggle: ~, width: 50, height: 50, value: ") +
                                     (c.on ? "true" : "false") + ", filmstrip: " + c.filmstrip + "}");
        ASSERT_NE (model, nullptr);
        auto& control = show (*model);
        const auto shot = snapshotOf (control);

        for (const auto point : {juce::Point<int> (1, 1), {25, 25}, {48, 48}})
            EXPECT_TRUE (near (shot.getPixelAt (point.x, point.y), c.shown))
                << point.toString() << " " << shot.getPixelAt (point.x, point.y).toString();

        controls.clear();
    }
}

// The state pictures, centred at their own size, the double-resolution one at half of it; the
// disabled picture whatever the state; with the defaults and no pictures the fill is clear.
TEST_F (ToggleTest, StatePicturesAreDrawnCentredAtTheirSize)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        bool retina;
        juce::Rectangle<int> picture;
        juce::Colour colour;
    };

    const Case cases[] = {
        {"on picture",
         "{toggle: ~, width: 100, height: 80, value: true, on_image: state.png, off_image: grey.png}",
         false,
         {18, 8, 64, 64},
         juce::Colours::lime},
        {"off picture",
         "{toggle: ~, width: 100, height: 80, on_image: state.png, off_image: grey.png}",
         false,
         {40, 30, 20, 20},
         juce::Colours::grey},
        {"double resolution",
         "{toggle: ~, width: 100, height: 80, value: true, on_image: big.png}",
         true,
         {34, 24, 32, 32},
         juce::Colours::yellow},
        {"disabled",
         "{toggle: ~, width: 100, height: 80, enabled: false, value: true, on_image: state.png,"
         " disabled_image: grey.png}",
         false,
         {40, 30, 20, 20},
         juce::Colours::grey},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        disc.assets.setRetina (c.retina);
        auto* model = load ("t", c.yaml);
        ASSERT_NE (model, nullptr);
        auto& control = show (*model);
        const auto shot = snapshotOf (control);

        for (int y = 0; y < shot.getHeight(); y += 2)
            for (int x = 0; x < shot.getWidth(); x += 2)
            {
                const auto inside = c.picture.contains (x, y);
                const auto pixel = shot.getPixelAt (x, y);

                if (inside != near (pixel, c.colour))
                {
                    ADD_FAILURE() << x << ", " << y << ": " << pixel.toString();
                    x = y = 1000;
                }
            }

        controls.clear();
    }

    disc.assets.setRetina (false);
}

// The colour mode: the fill of the state (a text that is no colour gives the fallback green), the
// tick box at x 4, and the label colours of the state as the component reads them, aquamarine and
// azure when highlighted.
TEST_F (ToggleTest, TheColourModeFillsAndColoursTheLabelByState)
{
    auto* model =
        load ("t", "{toggle: ~, width: 120, height: 24, value: true, on_color: nonsense, off_color: FF0000FF,"
                   " draw_tick: false}");
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);
    EXPECT_TRUE (near (snapshotOf (control).getPixelAt (110, 2), juce::Colour (0xff008000)));

    run ("t.value = false");
    svtest::pumpMessagesUntil ([&] { return !control.getToggleState(); }, 5000);
    EXPECT_TRUE (near (snapshotOf (control).getPixelAt (110, 2), juce::Colour (0xff0000ff)));

    auto* plain = load ("p", "{toggle: ~, width: 120, height: 24}");
    ASSERT_NE (plain, nullptr);
    auto& defaults = show (*plain);
    const auto fills = defaults.getFillColours();
    const auto labels = defaults.getTextColours();

    for (const auto highlighted : {false, true})
        for (const auto on : {false, true})
            EXPECT_EQ (fills.forState (on, highlighted).getAlpha(), 0);

    EXPECT_EQ (labels.forState (true, false), juce::Colour (0xff000000));
    EXPECT_EQ (labels.forState (false, false), juce::Colour (0xffffffff));
    EXPECT_EQ (labels.forState (true, true), juce::Colour (0xff7fffd4));
    EXPECT_EQ (labels.forState (false, true), juce::Colour (0xfff0ffff));

    // With the tick box, its outline starts 4 pixels in; without, the fill reaches the edge.
    const auto ticked = snapshotOf (defaults);
    int firstInk = -1;

    for (int x = 0; x < 20 && firstInk < 0; ++x)
        if (ticked.getPixelAt (x, 12).getAlpha() > 0)
            firstInk = x;

    // The outline's stroke is centred on x 4, so its ink begins half a pixel before it.
    EXPECT_TRUE (firstInk == 3 || firstInk == 4) << firstInk;
}

//==============================================================================
/** The processor's side for the generated window: an engine with "Mute" and "Solo" (switches,
    both shown in the host) and "Hidden" (a switch the host does not show). */
class SwitchesOwner : public oeuitest::EngineUiContextOwner
{
public:
    SwitchesOwner()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(),
                                       {controlRow ("Mute", ParameterType::Integer, 0, 0, 1),
                                        controlRow ("Hidden", ParameterType::Integer, 0, 0, 1),
                                        controlRow ("Solo", ParameterType::Integer, 0, 0, 1)});
        engine.rebuildPublishedParameters();

        for (size_t i = 0; i < entries.size(); ++i)
        {
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
            entries[i].parameter->automatable = entries[i].parameter->key != "hidden";
        }

        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id >= 0 && id < (int32_t)entries.size() ? &entries[(size_t)id] : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    std::array<ParameterEntry, 3> entries;
};

// The generated window of an instrument with two switches the host shows: a window of two cells
// holding a filmstrip toggle each, bound to its parameter, which a click on the toggle switches.
TEST (AutoGeneratedWindow, ItsTogglesShowTheirStripAndSwitchTheirParameters)
{
    OndrelControls::registerBuiltInControls();
    SwitchesOwner owner;
    auto container = oeuitest::startEngineScripts (owner);
    ASSERT_EQ (oeuitest::evaluateDelivering (*container, "OndrelEngine.UI.autoGenerate()"), "true");

    struct Window
    {
        int width = 0, height = 0;
        std::vector<JSToggleModel*> toggles;
    };

    const auto window = oeuitest::onScriptThread (
        *container,
        [] (v8::Isolate* isolate)
        {
            Window found;
            auto* wrapper = JSUiWrapper::forIsolate (isolate);
            auto* model =
                wrapper != nullptr ? dynamic_cast<WindowProxyModel*> (wrapper->getWindowModel()) : nullptr;

            if (model == nullptr)
                return found;

            found.width = model->getWidth();
            found.height = model->getHeight();

            for (auto* child : model->getChildren())
                found.toggles.push_back (dynamic_cast<JSToggleModel*> (child));

            return found;
        });

    EXPECT_EQ (window.width, 128);
    EXPECT_EQ (window.height, 64);
    ASSERT_EQ (window.toggles.size(), 2u);

    for (auto* toggle : window.toggles)
    {
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getText (JSToggleModel::Text::filmstripPath), "toggle_switch_2_way_png");
        EXPECT_TRUE (toggle->isFilmstripVertical());
    }

    UiAssets assets (juce::File::getSpecialLocation (juce::File::tempDirectory));
    std::unique_ptr<JSToggleControl> solo (new JSToggleControl (*window.toggles[1], &assets));
    EXPECT_EQ (solo->getBounds(), juce::Rectangle<int> (80, 16, 32, 32));
    solo->addToDesktop (0);
    solo->setVisible (true);

    // The strip's off frame (the lower one) shows until the click, then the on frame.
    const auto strip = EnhancedImage::load (assets, "toggle_switch_2_way_png");
    ASSERT_NE (strip, nullptr);
    const auto frameShown = [&] (int frame)
    {
        const auto shot = solo->createComponentSnapshot (solo->getLocalBounds(), true, 1.0f);
        int same = 0;

        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                same += shot.getPixelAt (x, y) == strip->image.getPixelAt (x, y + 32 * frame) ? 1 : 0;

        return same;
    };

    EXPECT_EQ (frameShown (1), 32 * 32);

    const auto time = juce::Time::currentTimeMillis();
    const auto press = [&] (MK modifiers, juce::int64 at)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        juce::Desktop::setMousePosition (solo->localPointToGlobal (juce::Point<int> (16, 16)));
        solo->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, {16.0f, 16.0f},
                                           modifiers, juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, at);
    };

    press (MK (MK::leftButtonModifier), time);
    press (MK(), time + 20);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (owner.entries[2].parameter->getValue(), 1.0);
    EXPECT_EQ (owner.entries[0].parameter->getValue(), 0.0);
    EXPECT_EQ (frameShown (0), 32 * 32);

    solo.reset();
    oeuitest::stopEngineScripts (container, owner);
}
} // namespace toggletest
