// The background, click, scroll-and-zoom and MIDI learn mixins on one model and one control, as
// the real controls combine them: what only the combination can get wrong. One description or
// options object feeds every mixin, one control hears every mixin, its mouse events are routed
// between the click mixin and the learn menu, and the model's teardown silences all of them.

#include "ui_test_models.h"

#include <ui/can_midi_learn.h>
#include <ui/can_scroll_and_zoom.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace allmixinstest
{
class AllMixinsModel;
class AllMixinsControl;

using MK = juce::ModifierKeys;
using Items = std::vector<std::string>;

/** The menu's items as "id text +" (enabled) or "id text -". */
Items menuItemsOf (const juce::PopupMenu& menu)
{
    Items items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isEnabled ? " +" : " -"));
    }

    return items;
}

//==============================================================================
/** A model with bounds and all four mixins, bounds first, as a knob-like control combines them:
    "AllMixinsBox" on the user interface object, YAML type "test_all_mixins_box". Its binding
    step points the learn mixin at "value" when the description binds it. */
class AllMixinsModel : public UiModelBase,
                       public HasBounds<AllMixinsModel>,
                       public HasBackground<AllMixinsModel>,
                       public Clickable<AllMixinsModel>,
                       public CanScrollAndZoom<AllMixinsModel>,
                       public CanMIDILearn<AllMixinsModel>
{
public:
    AllMixinsModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        createBorderObject();
        createLearnObject();
    }

    juce::Component* createControl() override;

    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        HasBounds::readFromJs (options, keys);
        HasBackground::readFromJs (options, keys);
        Clickable::readFromJs (options, keys);
        CanMIDILearn::readFromJs (options, keys);
        bindValue (keys);
        return true;
    }

    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        const auto read = readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
                          HasBackground::readFromYaml (node, keys) && Clickable::readFromYaml (node, keys) &&
                          CanMIDILearn::readFromYaml (node, keys);
        bindValue (keys);
        return read;
    }

    void bindValue (const BoundKeys& keys)
    {
        if (keys.count ("value&") > 0)
            setLearnProperty (findBoundProperty ("value"));
    }

    static void setUpMixins (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        HasBounds::initTemplate (isolate, type);
        HasBackground::initTemplate (isolate, type);
        Clickable::initTemplate (isolate, type);
        CanMIDILearn::initTemplate (isolate, type);
    }

    static void forgetIsolate (v8::Isolate* isolate)
    {
        HasBackground::forgetIsolate (isolate);
        CanMIDILearn::forgetIsolate (isolate);
    }

    static inline const bool added =
        oeuitest::ScriptModelClass<AllMixinsModel>::add ("AllMixinsBox", "test_all_mixins_box", &setUpMixins) &&
        JSUiWrapper::addModelClass ({{}, &AllMixinsModel::forgetIsolate});
};

using BackgroundListener = HasBackground<AllMixinsModel>::Listener;
using ClickListener = Clickable<AllMixinsModel>::Listener;
using ClickHandler = Clickable<AllMixinsModel>::Handler;
using ScrollListener = CanScrollAndZoom<AllMixinsModel>::Listener;

/** The learn side with the menu caught instead of shown: what it offered, and the choice to make. */
struct CaughtMenuLearnUi : CanMIDILearn<AllMixinsModel>::Ui
{
    using Ui::Ui;

    void showMenu (juce::PopupMenu menu, std::function<void (int)> chosen) override
    {
        shown.push_back (menuItemsOf (menu));
        choose = std::move (chosen);
    }

    std::vector<Items> shown;
    std::function<void (int)> choose;
};

/**
    A control attached to every mixin of its model. Its own mouse operations route the events:
    a right press that the learn side answers with a menu is that menu and nothing else (no press,
    release or click reaches the script); every other event goes to the click handler. The learn
    side's release is given the event only for its Alt-click reset: its click sender stays empty,
    as the click handler already sends the click. Wheel and magnify go to scroll and pinch. It
    notes the deliveries it was given.
*/
class AllMixinsControl : public juce::Component,
                         public UiModelBase::Listener,
                         public BackgroundListener,
                         public ClickListener,
                         public ScrollListener
{
public:
    AllMixinsControl (AllMixinsModel& modelToShow, UiAssets* assets) : shown (modelToShow), learn (&modelToShow)
    {
        UiModelBase::Listener::component = this;
        ClickListener::component = this;
        BackgroundListener::model = &shown;
        clicks.clickable = &shown;
        setSize (100, 100);

        applyModelBackground (assets);
        shown.setBackgroundListener (this);
        shown.applyClickSettings (*this);
        shown.setClickListener (this);
        shown.setControl (this);
        shown.setListener (this);
    }

    ~AllMixinsControl() override
    {
        shown.setBackgroundListener (nullptr);
        shown.setClickListener (nullptr);
        shown.setControl (nullptr);
        shown.setListener (nullptr);
    }

    void paint (juce::Graphics& g) override { paintBackground (g, *this); }
    bool hitTest (int x, int y) override { return hitTestWithMask (x, y); }

    void mouseDown (const juce::MouseEvent& event) override
    {
        learnMenuShown = event.mods.isRightButtonDown() && learn.offerLearnMenu();

        if (!learnMenuShown)
            clicks.mouseDown (event);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        if (std::exchange (learnMenuShown, false))
            return;

        clicks.mouseUp (event);
        learn.mouseUp (event);
    }

    void mouseDoubleClick (const juce::MouseEvent& event) override { clicks.mouseDoubleClick (event); }
    void mouseEnter (const juce::MouseEvent& event) override { clicks.mouseEnter (event); }
    void mouseExit (const juce::MouseEvent& event) override { clicks.mouseExit (event); }

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override
    {
        shown.scroll (modifierCodesOf (event.mods), wheel.deltaX, wheel.deltaY, event.x, event.y);
    }

    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override
    {
        shown.pinch (modifierCodesOf (event.mods), scaleFactor, event.x, event.y);
    }

    void backgroundChanged (UiAssets* assets, bool repaint) override
    {
        ++numImageDeliveries;
        BackgroundListener::backgroundChanged (assets, repaint);
    }

    void coloursChanged (UiAssets* assets, bool repaint) override
    {
        ++numColourDeliveries;
        BackgroundListener::coloursChanged (assets, repaint);
    }

    void clickFlagsChanged (bool intercepts, bool allowChildren) override
    {
        ++numFlagDeliveries;
        ClickListener::clickFlagsChanged (intercepts, allowChildren);
    }

    void mouseCursorChanged (std::string name) override
    {
        ++numCursorDeliveries;
        ClickListener::mouseCursorChanged (name);
    }

    void clickMaskChanged (UiAssets* assets, const std::string& mask) override
    {
        masksSeen.push_back (mask);
        ClickListener::clickMaskChanged (assets, mask);
    }

    int deliveries() const
    {
        return numImageDeliveries + numColourDeliveries + numFlagDeliveries + numCursorDeliveries +
               (int)masksSeen.size();
    }

    AllMixinsModel& shown;
    ClickHandler clicks;
    CaughtMenuLearnUi learn;
    bool learnMenuShown = false;
    int numImageDeliveries = 0, numColourDeliveries = 0, numFlagDeliveries = 0, numCursorDeliveries = 0;
    std::vector<std::string> masksSeen;
};

juce::Component* AllMixinsModel::createControl()
{
    auto* context = getUiContext();
    return new AllMixinsControl (*this, context != nullptr ? context->getAssets() : nullptr); // owned by the caller
}

//==============================================================================
/** An assets folder with a white square carrying a black disc in its middle, and a red panel. */
struct AllMixinsAssets
{
    AllMixinsAssets()
    {
        folder.createDirectory();
        folder.getChildFile ("disc.svg")
            .replaceWithText (
                "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                "<rect x='0' y='0' width='100' height='100' fill='#ffffff'/>"
                "<circle cx='50' cy='50' r='30' fill='#000000'/></svg>");
        folder.getChildFile ("panel.svg")
            .replaceWithText ("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                              "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>");
    }

    ~AllMixinsAssets() { folder.deleteRecursively(); }

    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    UiAssets assets{(folder.createDirectory(), folder)};
};

/** The processor's side: the assets above and an engine with "Cutoff" (0 to 1000, 250 at first),
    shown in the host. */
class AllMixinsOwner : public oeuitest::EngineUiContextOwner
{
public:
    explicit AllMixinsOwner (UiAssets& assetsToUse) : assets (assetsToUse)
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(), {controlRow ("Cutoff", ParameterType::Real, 0, 250, 1000)});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters()[0].get();
        entry.processor = this;
        entry.parameter->automatable = true;
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override { return id == 0 ? &entry : nullptr; }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return entry.parameter->key == name ? &entry : nullptr;
    }

    UiAssets* getUiAssets() override { return &assets; }

    double cutoff() const { return entry.parameter->getValue(); }

    UiAssets& assets;
    ParameterEntry entry;
};

/** A script environment whose UI context has the assets and the engine; the script notes what
    its trigger functions ("clicks.<name>") and listeners hear in `heard`. */
class AllMixinsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (AllMixinsModel::added);
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("globalThis.heard = [];"
                        "globalThis.note = (what, args) => heard.push(what + ' ' + JSON.stringify(args));"
                        "for (const name of ['down', 'clicked', 'double'])"
                        "  _registerTriggerFunction(globalThis, 'clicks', name, (...a) => note(name, a));"
                        "'ready'"),
                   "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return evaluate (*container, source); }

    /** A box from a YAML control node, kept as the global "box". */
    AllMixinsModel* loadBox (const std::string& yaml)
    {
        return oeuitest::loadBox<AllMixinsModel> (*container, "test_all_mixins_box", yaml);
    }

    /** The model behind the global "box". */
    AllMixinsModel* box() { return oeuitest::box<AllMixinsModel> (*container); }

    /** The model's control on the desktop, the script listening to every event of it. */
    AllMixinsControl* showBox (AllMixinsModel& model)
    {
        controls.emplace_back (static_cast<AllMixinsControl*> (model.createControl()));
        auto* control = controls.back().get();
        control->addToDesktop (0);
        control->setVisible (true);
        run ("for (const name of ['mouseDown', 'mouseUp', 'click', 'doubleClick', 'scroll', 'pinch'])"
             "  box.on(name, (...a) => note(name, a));");
        return control;
    }

    /** Every mixin's values as the script reads them, then the base's enabled flag:
        "x,width|background,border width,border colour|mask,cursor|learning|enabled". */
    std::string values (AllMixinsModel& model)
    {
        return run ("[[box.x, box.width].join(), [box.backgroundColor, box.border.width, box.border.color].join(),"
                    " [box.clickMask, box.mouseCursorType].join(), box.midiLearn.enabled].join('|')") +
               "|" + (model.isEnabled() ? "enabled" : "disabled");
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
    void mouse (AllMixinsControl& control, juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    /** A press and release at the position with the keys held (the button is gone at the release). */
    void click (AllMixinsControl& control, juce::Point<float> position, int button, int keys = 0)
    {
        mouse (control, position, MK (keys | button));
        mouse (control, position, MK (keys));
    }

    /** Lets time pass with the pointer off the control, so that the next press is no double click. */
    void pause (AllMixinsControl& control)
    {
        mouse (control, {-50.0f, -50.0f}, {});
        time += 2000;
        juce::ModifierKeys::currentModifiers = {};
    }

    AllMixinsAssets disc;
    AllMixinsOwner owner{disc.assets};
    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<AllMixinsControl>> controls;
    /** One clock for all the tests: the toolkit compares a press with the presses before it. */
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

//==============================================================================
TEST_F (AllMixinsTest, OneDescriptionFeedsEveryMixinItsOwnKeysOnly)
{
    struct Case
    {
        const char* yaml;
        const char* expected; // x,width|background,border width,border colour|mask,cursor|learning|enabled
    };

    // Neighbouring names: the bounds' "width" and the border's, the base's "enabled" and the
    // learn settings'; each key reaches only its own mixin.
    const Case cases[] = {
        {"{test_all_mixins_box: ~}", "0,20|,0,00FFFFFF|,normal|true|enabled"},
        {"{test_all_mixins_box: ~, x: 5, width: 80, enabled: false, background_color: FF112233,"
         " border: {width: 3, color: FF445566}, click_mask: disc.svg, mouse_cursor_type: wait,"
         " midi_learn: {enabled: false}}",
         "5,80|FF112233,3,FF445566|disc.svg,wait|false|disabled"},
        {"{test_all_mixins_box: ~, width: 80}", "0,80|,0,00FFFFFF|,normal|true|enabled"},
        {"{test_all_mixins_box: ~, border: {width: 7}}", "0,20|,7,00FFFFFF|,normal|true|enabled"},
        {"{test_all_mixins_box: ~, border.width: 4, width: 9}", "0,9|,4,00FFFFFF|,normal|true|enabled"},
        {"{test_all_mixins_box: ~, enabled: false}", "0,20|,0,00FFFFFF|,normal|true|disabled"},
        {"{test_all_mixins_box: ~, midi_learn: {enabled: false}}", "0,20|,0,00FFFFFF|,normal|false|enabled"},
    };

    for (const auto& c : cases)
    {
        auto* model = loadBox (c.yaml);
        ASSERT_NE (model, nullptr) << c.yaml;
        EXPECT_EQ (values (*model), c.expected) << c.yaml;
    }
}

TEST_F (AllMixinsTest, OneOptionsObjectFeedsEveryMixinItsOwnKeysOnly)
{
    struct Case
    {
        const char* options;
        const char* expected; // x,width|background,border width,border colour|mask,cursor|learning|enabled
    };

    const Case cases[] = {
        {"{x: 5, width: 80, enabled: false, backgroundColor: 'FF112233', border: {width: 3, color: 'FF445566'},"
         " clickMask: 'disc.svg', mouseCursorType: 'wait', midiLearn: {enabled: false}}",
         "5,80|FF112233,3,FF445566|disc.svg,wait|false|disabled"},
        {"{width: 80}", "0,80|,0,00FFFFFF|,normal|true|enabled"},
        {"{border: {width: 7}}", "0,20|,7,00FFFFFF|,normal|true|enabled"},
        {"{enabled: false}", "0,20|,0,00FFFFFF|,normal|true|disabled"},
        {"{midiLearn: {enabled: false}}", "0,20|,0,00FFFFFF|,normal|false|enabled"},
        // Another mixin's options object is no learn settings, nor the other way round.
        {"{border: {enabled: false}, midiLearn: {width: 7}}", "0,20|,0,00FFFFFF|,normal|true|enabled"},
    };

    for (const auto& c : cases)
    {
        run (std::string ("globalThis.box = OndrelEngine.UI.AllMixinsBox(") + c.options + ")");
        auto* model = box();
        ASSERT_NE (model, nullptr) << c.options;
        EXPECT_EQ (values (*model), c.expected) << c.options;
    }
}

TEST_F (AllMixinsTest, EveryMixinReachesItsListenerThroughTheOneControl)
{
    run ("_registerBinding('look', 'intercepts', true);");
    auto* model = loadBox ("{test_all_mixins_box: ~, intercepts_mouse_clicks&: look.intercepts}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    const auto images = control->numImageDeliveries, colours = control->numColourDeliveries,
               flags = control->numFlagDeliveries;

    run ("box.backgroundColor = 'FFFF0000'; box.backgroundImage = 'panel.svg'; box.clickMask = 'disc.svg';"
         "_updateBinding('look', 'intercepts', false);");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return control->numImageDeliveries > images && control->numColourDeliveries > colours &&
                   control->numFlagDeliveries > flags && !control->masksSeen.empty();
        }));

    EXPECT_EQ (control->backgroundColour, juce::Colour (0xffff0000));
    EXPECT_NE (control->backgroundDrawable, nullptr);
    EXPECT_NE (control->maskImage, nullptr);
    bool intercepts = true, childrenToo = false;
    control->getInterceptsMouseClicks (intercepts, childrenToo);
    EXPECT_FALSE (intercepts);

    control->mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {12.0f, 34.0f},
                                               MK (MK::shiftModifier), juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation,
                                               juce::MouseInputSource::defaultRotation,
                                               juce::MouseInputSource::defaultTiltX,
                                               juce::MouseInputSource::defaultTiltY, control, control,
                                               juce::Time::getCurrentTime(), {12.0f, 34.0f},
                                               juce::Time::getCurrentTime(), 0, false),
                             juce::MouseWheelDetails{0.25f, -0.5f, false, false, false});
    EXPECT_EQ (heardAfter (1), R"(scroll [{"dx":0.25,"dy":-0.5,"mouseX":12,"mouseY":34,"modifierKeys":{"shift":true}}])");
}

TEST_F (AllMixinsTest, AWheelThroughTheWindowReachesScroll)
{
    auto* model = loadBox ("{test_all_mixins_box: ~}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);

    juce::ModifierKeys::currentModifiers = MK (MK::altModifier);
    time += 20;
    control->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {30.0f, 40.0f}, time,
                                          juce::MouseWheelDetails{0.0f, 0.75f, false, false, false});
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_EQ (heardAfter (1), R"(scroll [{"dx":0,"dy":0.75,"mouseX":30,"mouseY":40,"modifierKeys":{"alt":true}}])");
}

TEST_F (AllMixinsTest, PressesGoToTheClickMixinUnlessARightPressOpensTheLearnMenu)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        int button;
        bool menu;
        const char* heard; // the script's notes for one press and release
    };

    const Case cases[] = {
        {"a left click on a learnable box", "{test_all_mixins_box: ~, value&: instrument.cutoff}",
         MK::leftButtonModifier, false,
         R"(down [["left"]] | mouseDown [["left"]] | mouseUp [] | clicked [[]] | click [[]])"},
        {"a right click on a learnable box", "{test_all_mixins_box: ~, value&: instrument.cutoff}",
         MK::rightButtonModifier, true, ""},
        {"a right click with learning off", "{test_all_mixins_box: ~, value&: instrument.cutoff, midi_learn: {enabled: false}}",
         MK::rightButtonModifier, false,
         R"(down [["right"]] | mouseDown [["right"]] | mouseUp [] | clicked [[]] | click [[]])"},
        {"a right click on an unbound box", "{test_all_mixins_box: ~}", MK::rightButtonModifier, false,
         R"(down [["right"]] | mouseDown [["right"]] | mouseUp [] | clicked [[]] | click [[]])"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* model = loadBox (std::string (c.yaml).insert (std::string (c.yaml).size() - 1,
                                                            ", mouse_down_action: clicks.down,"
                                                            " modified_click_action: clicks.clicked"));
        ASSERT_NE (model, nullptr);
        auto* control = showBox (*model);
        const juce::Point<float> middle (50.0f, 50.0f);

        click (*control, middle, c.button);
        EXPECT_EQ (control->learn.shown.size(), c.menu ? 1u : 0u);

        // A left click after it shows, by its notes alone, what the first gesture sent.
        pause (*control);
        click (*control, middle, MK::leftButtonModifier);
        const std::string left = R"(down [["left"]] | mouseDown [["left"]] | mouseUp [] | clicked [[]] | click [[]])";
        EXPECT_EQ (heardAfter (c.menu ? 5 : 10), *c.heard != 0 ? std::string (c.heard) + " | " + left : left);
        pause (*control);
        controls.clear();
    }
}

TEST_F (AllMixinsTest, DragsDoubleClicksAndPinchesOfALearnableBoxReachTheScriptOnce)
{
    auto* model = loadBox ("{test_all_mixins_box: ~, value&: instrument.cutoff, mouse_down_action: clicks.down,"
                           " modified_click_action: clicks.clicked, double_click_action: clicks.double}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    const juce::Point<float> middle (50.0f, 50.0f);

    // Press, drag and release with Ctrl: no click.
    mouse (*control, middle, MK (MK::leftButtonModifier | MK::ctrlModifier));
    mouse (*control, {80.0f, 70.0f}, MK (MK::leftButtonModifier | MK::ctrlModifier));
    mouse (*control, {80.0f, 70.0f}, MK (MK::ctrlModifier));
    EXPECT_EQ (heardAfter (3), R"(down [["left","ctrl","command"]] | mouseDown [["left","ctrl","command"]] | mouseUp [])");
    pause (*control);

    // A double click: each press and release, then the double click, once each.
    click (*control, middle, MK::leftButtonModifier);
    click (*control, middle, MK::leftButtonModifier);
    EXPECT_EQ (heardAfter (12), R"(down [["left"]] | mouseDown [["left"]] | mouseUp [] | clicked [[]] | click [[]] | )"
                                R"(down [["left"]] | mouseDown [["left"]] | mouseUp [] | clicked [[]] | click [[]] | )"
                                "double [] | doubleClick []");
    pause (*control);

    // A magnify gesture through the window.
    juce::ModifierKeys::currentModifiers = MK (MK::shiftModifier);
    time += 20;
    control->getPeer()->handleMagnifyGesture (juce::MouseInputSource::InputSourceType::mouse, {20.0f, 30.0f}, time,
                                              1.5f);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (heardAfter (1), R"(pinch [{"scaleFactor":1.5,"mouseX":20,"mouseY":30,"modifierKeys":{"shift":true}}])");
    EXPECT_TRUE (control->learn.shown.empty());
}

TEST_F (AllMixinsTest, TheLearnMenuOfTheControlLearnsTheControllerAndAnAltClickResetsOnce)
{
    auto* model = loadBox ("{test_all_mixins_box: ~, value&: instrument.cutoff, modified_click_action: clicks.clicked}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    const juce::Point<float> middle (50.0f, 50.0f);

    click (*control, middle, MK::rightButtonModifier);
    ASSERT_EQ (control->learn.shown.size(), 1u);
    EXPECT_EQ (control->learn.shown[0], (Items{"1 Cutoff -", "2 Learn MIDI CC... +"}));
    control->learn.choose (MidiLearnMenu::learnOrShowController);
    owner.engine.getInstrument()->handleMidi (0xb0, 74, 127, 0.0f);
    EXPECT_EQ (owner.engine.getMidiControllerOfParameter (0), 74);
    EXPECT_NEAR (owner.cutoff(), 1000.0, 1e-6);

    // The Alt-click resets through the learn side and clicks through the click side, once.
    pause (*control);
    click (*control, middle, MK::leftButtonModifier, MK::altModifier);
    EXPECT_NEAR (owner.cutoff(), 250.0, 1e-6);
    EXPECT_EQ (heardAfter (4), R"(mouseDown [["left","alt"]] | mouseUp [] | clicked [["alt"]] | click [["alt"]])");
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (run ("heard.length"), "0");
}

TEST_F (AllMixinsTest, TheMaskDecidesHitsOverAPaintedBackground)
{
    auto* model = loadBox ("{test_all_mixins_box: ~, background_color: FFFF0000, click_mask: disc.svg}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);

    struct Case
    {
        int width, height, x, y;
        bool hit;
    };

    const Case cases[] = {
        // 1:1: the disc alone takes clicks, the red corners do not.
        {100, 100, 50, 50, true},
        {100, 100, 25, 50, true},
        {100, 100, 5, 5, false},
        {100, 100, 95, 50, false},
        // 2:1: the square fitted to the height and centred; the bands beside it take clicks.
        {200, 100, 100, 50, true},
        {200, 100, 10, 50, true},
        {200, 100, 190, 95, true},
        {200, 100, 55, 5, false},
        {200, 100, 145, 50, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);

        if (control->getWidth() != c.width || control->getHeight() != c.height)
        {
            control->setSize (c.width, c.height);
            const auto drawn = control->masksSeen.size();
            run ("box.clickMask = 'disc.svg'");
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->masksSeen.size() == drawn + 1; }));
        }

        // The background is painted where the mask refuses clicks too.
        const auto painted = control->createComponentSnapshot (control->getLocalBounds(), false, 1.0f);
        EXPECT_EQ (painted.getPixelAt (c.x, c.y).getRed(), 255);
        EXPECT_EQ (control->hitTest (c.x, c.y), c.hit);
    }

    // Through the window: a press on a refused corner reaches nothing, one on the disc clicks.
    control->setSize (100, 100);
    const auto drawn = control->masksSeen.size();
    run ("box.clickMask = 'disc.svg'");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->masksSeen.size() == drawn + 1; }));
    click (*control, {5.0f, 5.0f}, MK::leftButtonModifier);
    pause (*control);
    click (*control, {50.0f, 50.0f}, MK::leftButtonModifier);
    EXPECT_EQ (heardAfter (3), R"(mouseDown [["left"]] | mouseUp [] | click [[]])");
}

TEST_F (AllMixinsTest, AfterTheTeardownNothingPostedReachesTheModelOrItsControl)
{
    auto* model = loadBox ("{test_all_mixins_box: ~, value&: instrument.cutoff, mouse_down_action: clicks.down}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    svtest::pumpMessagesFor (50);
    const auto deliveriesBefore = control->deliveries();

    oeuitest::onScriptThread (*container,
                              [model] (v8::Isolate*)
                              {
                                  model->beginTeardown();
                                  return true;
                              });

    // Every mixin posts once more: a store of each background kind, a mask, a wheel, a pinch, a
    // press and release through the window, a right press whose menu is chosen late.
    model->setBackgroundValues (model->getBackgroundValues());
    model->notifyListener (BackgroundChange::colours);
    model->notifyListener (BackgroundChange::image);
    model->postClickMaskChanged();
    model->scroll ({}, 1.0, 1.0, 5.0, 5.0);
    model->pinch ({}, 2.0, 5.0, 5.0);
    click (*control, {50.0f, 50.0f}, MK::leftButtonModifier);
    model->sendDoubleClick();
    control->learn.offerLearnMenu();

    if (control->learn.choose)
        control->learn.choose (MidiLearnMenu::learnOrShowController);

    svtest::pumpMessagesFor (100);
    EXPECT_EQ (control->deliveries(), deliveriesBefore);
    // Neither the model's own listeners nor its actions hear anything.
    EXPECT_EQ (run ("heard.join(' | ')"), "");
    EXPECT_EQ (owner.engine.getInstrument()->getController (0).module, nullptr);

    // The control detaches from a model that is going.
    controls.clear();
    EXPECT_EQ (model->getBackgroundListener(), nullptr);
    EXPECT_EQ (model->getClickListener(), nullptr);
}
} // namespace allmixinstest
