// The text box through the real script host: its model's defaults, readers, accessors and
// bindings, and its component typed into as the toolkit delivers typed keys.

#include "../ui/ui_test_models.h"

#include <oe-shell/engine/row_script.h>

#include <controls/builtin_controls.h>
#include <controls/js_text_box_control.h>
#include <controls/js_text_box_model.h>

#include <engine/edition.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OndrelEngine::NodeContainer;

namespace
{
/** The script's textBoxHelpers: `heard` notes the box's events and the trigger function "box.typed"
    (what a text-changed action names); `thrown` gives what a statement threw, without the
    model's suffix. */
const std::string textBoxHelpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.heard = [];"
    "globalThis.listen = b => ['text', 'enterPressed', 'focusLost'].forEach("
    "  n => b.on(n, t => heard.push(n + ' ' + t)));"
    "_registerTriggerFunction(globalThis, 'box', 'typed', v => heard.push('typed ' + typeof v + ' ' + v));"
    "globalThis.thrown = f => { try { f(); return 'nothing'; }"
    "  catch (e) { return typeof e + ': ' + String(e).split(' for control')[0]; } };"
    "'ready'";

/** A script environment with the built-in controls, and the text boxes' components on the
    desktop. */
class TextBoxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OndrelControls::installInScriptHost(); }

    void SetUp() override { start (std::make_unique<NodeContainer>()); }

    void TearDown() override
    {
        controls.clear();
        container.reset();
    }

    void start (std::unique_ptr<NodeContainer> made)
    {
        container = std::move (made);
        ASSERT_EQ (run (textBoxHelpers), "ready");
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Loads a window holding the control of the YAML flow map; gives what the load gave or
        threw (with the model's suffix). */
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  children:\n    - " + node + "\n";
        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + e }");
    }

    /** The model with that id, also as the script's global "m". */
    JSTextBoxModel* modelWithId (const std::string& id)
    {
        if (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m") != "object")
            return nullptr;

        return oeuitest::onScriptThread (
            *container,
            [] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value = context->Global()
                                 ->Get (context, v8::String::NewFromUtf8Literal (isolate, "m"))
                                 .ToLocalChecked();
                return dynamic_cast<JSTextBoxModel*> (UiModelBase::fromJs (value));
            });
    }

    /** The model's component on the desktop, 200 by 30, holding the keyboard focus. */
    JSTextBoxControl* show (JSTextBoxModel& model)
    {
        auto* made = dynamic_cast<JSTextBoxControl*> (model.createControl());
        controls.emplace_back (made);

        if (made == nullptr)
            return nullptr;

        made->setBounds (0, 0, 200, 30);
        made->addToDesktop (0);
        made->setVisible (true);
        made->grabKeyboardFocus();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([made] { return made->hasKeyboardFocus (true); }));
        return made;
    }

    /** Types the characters into the focused component, as the toolkit delivers typed keys,
        one at a time: the editor tells its listeners of a change later, reading its text then. */
    static void type (JSTextBoxControl& control, const std::string& characters)
    {
        for (const auto character : characters)
        {
            control.getPeer()->handleKeyPress (juce::KeyPress (character, {}, (juce::juce_wchar)character));
            svtest::pumpMessagesUntil (
                [&control]
                { return control.getModel().getValues().text == control.getText().toStdString(); });
        }
    }

    static void pressReturn (JSTextBoxControl& control)
    {
        control.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** What the script heard, once it heard that many things (or what it heard after a while). */
    std::string heard (size_t count)
    {
        svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); });
        return run ("heard.join(' | ')");
    }

    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<JSTextBoxControl>> controls;
};

struct TextBoxExpectation
{
    const char* expression;
    const char* expected;
};

/** A processor side with one instrument parameter, "level" (0 to 1000, 250 at first). */
class LevelOwner : public oeuitest::EngineUiContextOwner
{
public:
    LevelOwner()
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Level", OndrelEngine::ParameterType::Real, 0, 250, 1000)});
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

    /** The engine changes the parameter, and the message thread's poll carries the change. */
    void changeFromEngine (double value)
    {
        entry.parameter->setValue (value);
        ++entry.changeCount;
        context.load()->pollParameterChanges();
    }

    ParameterEntry entry;
};

/** The text box tests in a script environment whose UI context has the "level" parameter. */
class TextBoxParameterTest : public TextBoxTest
{
protected:
    void SetUp() override { start (oeuitest::startEngineScripts (owner)); }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    LevelOwner owner;
};

/** The play edition for as long as it lives. */
struct TextBoxPlayEdition
{
    TextBoxPlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
    ~TextBoxPlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
};
} // namespace

//==============================================================================
TEST_F (TextBoxTest, AScriptBoxStartsWithTheDefaultsAndItsAccessorsConvertAndCheck)
{
    ASSERT_EQ (run ("globalThis.b = ui.TextBox({}); 'ok'"), "ok");

    const TextBoxExpectation defaults[] = {
        {"[b.text, b.placeholder, b.unit, b.passwordCharacter, b.keyDownAction, "
         "b.textChangedAction].join('|')",
         "|||||"},
        {"[b.placeholderColor, b.highlightTextColor, b.highlightColor, b.caretColor].join()",
         "FFAAAAAA,FFFFFFFF,FF000000,FF000000"},
        {"[b.maxLength, b.highlightStart, b.highlightEnd].join()", "0,0,0"},
        {"[b.multiLine, b.readOnly, b.focusLostUpdate].join()", "false,false,true"},
        {"b.acceptedDataType", "string"},
        {"b.minValue === -Number.MAX_VALUE && b.maxValue === Number.MAX_VALUE", "true"},
        {"[b.backgroundColor, b.textColor, b.textAlign].join()", "white,black,left"},
        {"[b.wantsKeyboardFocus, b.clickGrabsKeyboardFocus, b.width, b.height].join()", "true,true,20,20"},
    };

    for (const auto& c : defaults)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run (c.expression), c.expected);
    }

    const TextBoxExpectation writes[] = {
        {"b.acceptedDataType = 'int'; b.acceptedDataType", "integer"},
        {"b.acceptedDataType = 'float'; b.acceptedDataType", "float"},
        {"thrown(() => { b.acceptedDataType = 'Integer'; })",
         "string: Error: acceptedDataType needs to be one of: 'integer', 'float' or 'string'!"},
        {"thrown(() => { b.acceptedDataType = ''; }) + ' ' + b.acceptedDataType",
         "string: Error: acceptedDataType needs to be one of: 'integer', 'float' or 'string'! float"},
        // Stored whatever its length; the component applies only one character.
        {"b.passwordCharacter = '**'; b.passwordCharacter", "**"},
        {"b.maxLength = 4.7; b.maxLength", "4"},
        {"b.minValue = '3'; b.maxValue = 1e400; [b.minValue, b.maxValue].join()", "3,Infinity"},
        {"b.multiLine = 1; b.readOnly = ''; [b.multiLine, b.readOnly].join()", "true,false"},
        {"b.text = 42; typeof b.text + ' ' + b.text", "string 42"},
        {"b.highlightStart = 5; b.highlightEnd = '2'; [b.highlightStart, b.highlightEnd].join()", "5,2"},
        {"b.keyDownAction = 'k.down'; b.textChangedAction = 'box.typed'; b.keyDownAction + "
         "b.textChangedAction",
         "k.downbox.typed"},
        // An object's text that reads the box while it converts.
        {"b.placeholder = { toString: () => 'from ' + b.text }; b.placeholder", "from 42"},
        // A conversion that throws stores nothing and the script gets its exception.
        {"thrown(() => { b.unit = { toString() { throw 'no unit'; } }; }) + ' [' + b.unit + ']'",
         "string: no unit []"},
    };

    for (const auto& c : writes)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run (c.expression), c.expected);
    }
}

TEST_F (TextBoxTest, ScriptOptionsAreReadAndARejectedOneThrows)
{
    struct Case
    {
        const char* options;
        const char* error;
        const char* expression;
        const char* expected;
    };

    const Case cases[] = {
        {"{id: 'o1', text: 'a', maxLength: 3, multiLine: true, readOnly: 1, acceptedDataType: 'int', "
         "minValue: -5,"
         " maxValue: '9', focusLostUpdate: false, highlightStart: 1, highlightEnd: 2, keyDownAction: 'k',"
         " textChangedAction: 'box.typed', unit: 'Hz', placeholder: 'p', caretColor: 'red'}",
         "nothing",
         "[m.text, m.maxLength, m.multiLine, m.readOnly, m.acceptedDataType, m.minValue, m.maxValue,"
         " m.focusLostUpdate, m.highlightStart, m.highlightEnd, m.keyDownAction, m.textChangedAction, m.unit,"
         " m.placeholder, m.caretColor].join()",
         "a,3,true,true,integer,-5,9,false,1,2,k,box.typed,Hz,p,red"},
        // The options spell the placeholder colour with a capital H.
        {"{id: 'o2', placeHolderColor: 'FF112233'}", "nothing", "m.placeholderColor", "FF112233"},
        {"{id: 'o3', placeholderColor: 'FF112233'}", "nothing", "m.placeholderColor", "FFAAAAAA"},
        // A rejected value throws in place of the new object; unlike a description, the options
        // reject the empty type too.
        {"{id: 'o4', unit: 'Hz', passwordCharacter: 'ab', readOnly: true, x: 7}",
         "string: Error: passwordCharacter can only be one character!", "typeof m", "undefined"},
        {"{id: 'o5', acceptedDataType: '', minValue: 3}",
         "string: Error: acceptedDataType needs to be one of: 'integer', 'float' or 'string'!", "typeof m",
         "undefined"},
        {"{id: 'o6', passwordCharacter: '*'}", "nothing", "m.passwordCharacter", "*"},
        // An option whose conversion throws is passed over.
        {"{id: 'o7', unit: { toString() { throw 'no unit'; } }, placeholder: 'p', maxLength: 2}", "nothing",
         "[m.unit, m.placeholder, m.maxLength].join()", ",p,2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options);
        EXPECT_EQ (run (std::string ("globalThis.m = undefined; thrown(() => { m = ui.TextBox(") + c.options +
                        "); })"),
                   c.error);
        EXPECT_EQ (run (c.expression), c.expected);
    }

    // The class's own constructor reads nothing but the type and the id.
    EXPECT_EQ (run ("const made = new (ui.TextBox({}).constructor)({id: 'n1', text: 'a'}); [made.id, "
                    "made.text].join()"),
               "n1,");
}

TEST_F (TextBoxTest, TheDescriptionIsReadUntilTheFirstRejectedValue)
{
    struct Case
    {
        const char* node;
        const char* loaded;
        const char* expression;
        const char* expected;
    };

    const Case cases[] = {
        {"{text_box: ~, id: y1, text: hi, placeholder: type, unit: Hz, placeholder_color: FF010203,"
         " highlight_text_color: FF040506, highlight_color: FF070809, caret_color: FF0A0B0C, maxLength: 8,"
         " password_character: '*', multi_line: yes, read_only: true, accepted_data_type: float, min_value: "
         "-2.5,"
         " max_value: 10, focus_lost_update: false, highlight_start: 1, highlight_end: 3, key_down_action: k,"
         " text_changed_action: box.typed, x: 4}",
         "true",
         "[m.text, m.placeholder, m.unit, m.placeholderColor, m.highlightTextColor, m.highlightColor,"
         " m.caretColor, m.maxLength, m.passwordCharacter, m.multiLine, m.readOnly, m.acceptedDataType,"
         " m.minValue, m.maxValue, m.focusLostUpdate, m.highlightStart, m.highlightEnd, m.keyDownAction,"
         " m.textChangedAction, m.x].join()",
         "hi,type,Hz,FF010203,FF040506,FF070809,FF0A0B0C,8,*,true,true,float,-2.5,10,false,1,3,k,box.typed,"
         "4"},
        {"{text_box: ~, id: y2, accepted_data_type: int}", "true", "m.acceptedDataType", "integer"},
        // In a description the empty type keeps the type.
        {"{text_box: ~, id: y3, accepted_data_type: ''}", "true", "m.acceptedDataType", "string"},
        {"{text_box: ~, id: y4, unit: Hz, password_character: '**', multi_line: true, x: 7}",
         "string: Error: passwordCharacter can only be one character! for control with id: y4 of type: "
         "text_box",
         "[m.unit, m.passwordCharacter, m.multiLine, m.x].join()", "Hz,,false,0"},
        {"{text_box: ~, id: y5, accepted_data_type: Integer, min_value: 3}",
         "string: Error: acceptedDataType needs to be one of: 'integer', 'float' or 'string'! for control "
         "with id: "
         "y5 of type: text_box",
         "[m.acceptedDataType, m.minValue === -Number.MAX_VALUE].join()", "string,true"},
        // Values of the wrong kind keep the defaults.
        {"{text_box: ~, id: y6, maxLength: abc, min_value: [1], multi_line: maybe, text: {a: 1}}", "true",
         "[m.maxLength, m.minValue === -Number.MAX_VALUE, m.multiLine, m.text].join()", "0,true,false,"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        EXPECT_EQ (load (c.node), c.loaded);
        const std::string node = c.node;
        const auto idAt = node.find ("id: ") + 4;
        ASSERT_NE (modelWithId (node.substr (idAt, 2)), nullptr);
        EXPECT_EQ (run (c.expression), c.expected);
    }
}

//==============================================================================
TEST_F (TextBoxTest, TypingPassesTheFilterAndReportsToTheScript)
{
    ASSERT_EQ (load ("{text_box: ~, id: k1, accepted_data_type: integer, max_value: 100, "
                     "text_changed_action: box.typed}"),
               "true");
    auto* model = modelWithId ("k1");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);

    // The minus goes first only; letters and points never go into a whole number.
    type (*control, "-1a2.-0");
    EXPECT_EQ (control->getText(), "-120");
    EXPECT_EQ (run ("m.text"), "-120");

    // Return reports the text and its value, and gives the focus up, which reports again.
    pressReturn (*control);
    EXPECT_EQ (heard (8), "text - | text -1 | text -12 | text -120 | enterPressed -120 | typed number -120"
                          " | focusLost -120 | typed number -120");
}

TEST_F (TextBoxTest, ReturnAndFocusLossReportOnlyWhatTheBoxAsksFor)
{
    struct Case
    {
        const char* node;
        const char* scriptText;
        const char* expected;
        size_t count;
    };

    const Case cases[] = {
        // A text the script set is shown unfiltered; letters give an integer box no value.
        {"{text_box: ~, id: r1, accepted_data_type: integer, text_changed_action: box.typed}", "x1",
         "enterPressed x1 | focusLost x1", 2},
        {"{text_box: ~, id: r2, accepted_data_type: float, text_changed_action: box.typed, "
         "focus_lost_update: false}",
         "2.75", "enterPressed 2.75 | typed number 2.75", 2},
        {"{text_box: ~, id: r3, text_changed_action: box.typed, focus_lost_update: false}", "abc",
         "enterPressed abc | typed string abc", 2},
        // Without an action nothing is posted beside the events.
        {"{text_box: ~, id: r4, accepted_data_type: integer}", "42", "enterPressed 42 | focusLost 42", 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        ASSERT_EQ (load (c.node), "true");
        const std::string node = c.node;
        auto* model = modelWithId (node.substr (node.find ("id: ") + 4, 2));
        ASSERT_NE (model, nullptr);
        auto* control = show (*model);
        ASSERT_NE (control, nullptr);

        ASSERT_EQ (run (std::string ("heard = []; listen(m); m.text = '") + c.scriptText + "'; 'ok'"), "ok");
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getText() == c.scriptText; }));
        pressReturn (*control);
        EXPECT_EQ (heard (c.count), c.expected);
        svtest::pumpMessagesFor (50);
        EXPECT_EQ (run ("heard.length"), std::to_string (c.count))
            << "nothing more: " << run ("heard.join(' | ')");

        // The window system may hand the focus back to a box it took it from; with one box on
        // the desktop at a time, no box reports into the next case.
        controls.clear();
    }
}

TEST_F (TextBoxTest, TheModelsLookSelectionPasswordAndFlagsReachTheEditor)
{
    ASSERT_EQ (
        load ("{text_box: ~, id: h1, text: abcdefgh, text_align: right, text_color: FF00FF00, margin: 5}"),
        "true");
    auto* model = modelWithId ("h1");
    ASSERT_NE (model, nullptr);
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getText(), "abcdefgh");
    EXPECT_EQ (control->getJustificationType(), juce::Justification (juce::Justification::right));
    EXPECT_EQ (control->juce::Component::findColour (juce::TextEditor::textColourId),
               juce::Colour (0xff00ff00));
    EXPECT_EQ (control->getBorder(), juce::BorderSize<int> (5));

    // An end before the start selects nothing, at the start.
    ASSERT_EQ (run ("m.highlightStart = 5; m.highlightEnd = 2; 'ok'"), "ok");
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getHighlightedRegion() == juce::Range<int> (5, 5); }));
    ASSERT_EQ (run ("m.highlightEnd = 7; 'ok'"), "ok");
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getHighlightedRegion() == juce::Range<int> (5, 7); }));

    // One character masks; the empty text and a longer one leave the mask as it was.
    for (const auto* character : {"*", "", "##"})
    {
        SCOPED_TRACE (character);
        ASSERT_EQ (
            run (std::string ("m.passwordCharacter = '") + character + "'; m.readOnly = !m.readOnly; 'ok'"),
            "ok");
        const auto readOnly = run ("m.readOnly") == "true";
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return control->isReadOnly() == readOnly; }));
        EXPECT_EQ (control->getPasswordCharacter(), (juce::juce_wchar)'*');
    }

    ASSERT_EQ (run ("m.multiLine = true; 'ok'"), "ok");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return control->isMultiLine(); }));
    EXPECT_TRUE (control->getReturnKeyStartsNewLine());
}

TEST_F (TextBoxTest, ThePlaceholderAndTheUnitArePaintedInTheirPlaces)
{
    const auto snapshot = [] (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    };

    // Text is antialiased, so a colour is told by its hue, not by exact pixels.
    enum Hue
    {
        red,
        blue
    };

    const auto hasPixelOf = [] (const juce::Image& image, juce::Rectangle<int> area, Hue hue)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                const auto mine = hue == red ? pixel.getRed() : pixel.getBlue();
                const auto other = hue == red ? pixel.getBlue() : pixel.getRed();

                if (pixel.getAlpha() > 0 && mine > 2 * other)
                    return true;
            }

        return false;
    };

    // An empty box shows its placeholder 4 pixels from the left, without background.
    ASSERT_EQ (load ("{text_box: ~, id: p1, background_color: FFFF0000, placeholder: Name, "
                     "placeholder_color: FF0000FF}"),
               "true");
    auto* model = modelWithId ("p1");
    ASSERT_NE (model, nullptr);
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);

    const auto area = control->getPlaceholderArea();
    EXPECT_EQ (area.getX(), 4);
    EXPECT_GT (area.getWidth(), 0);
    auto image = snapshot (*control);
    EXPECT_FALSE (hasPixelOf (image, image.getBounds(), red));
    EXPECT_TRUE (hasPixelOf (image, area, blue));

    // With text the background is filled and the placeholder gone.
    ASSERT_EQ (run ("m.text = 'x'; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getText() == "x"; }));
    EXPECT_TRUE (control->getPlaceholderArea().isEmpty());
    image = snapshot (*control);
    EXPECT_TRUE (hasPixelOf (image, {0, 0, 2, 2}, red));
    EXPECT_FALSE (hasPixelOf (image, image.getBounds(), blue));

    // The unit ends 5 pixels from the right; the background is drawn over it, so only a
    // transparent one lets it show.
    for (const auto* background : {"FFFF0000", "00000000"})
    {
        SCOPED_TRACE (background);
        const std::string id = background[0] == 'F' ? "u1" : "u2";
        ASSERT_EQ (load ("{text_box: ~, id: " + id +
                         ", unit: Hz, text_color: FF0000FF, background_color: " + background + "}"),
                   "true");
        auto* unitModel = modelWithId (id);
        ASSERT_NE (unitModel, nullptr);
        auto* unitControl = show (*unitModel);
        ASSERT_NE (unitControl, nullptr);

        const auto unitArea = unitControl->getUnitArea();
        EXPECT_EQ (unitArea.getRight(), 200 - 5);
        EXPECT_GT (unitArea.getWidth(), 0);
        const auto unitImage = snapshot (*unitControl);
        EXPECT_EQ (hasPixelOf (unitImage, unitArea, blue), juce::String (background) == "00000000");
        controls.clear();
    }
}

//==============================================================================
TEST_F (TextBoxParameterTest, ATextBoundToAnInstrumentValueIsWrittenAsTypedAndFollowsTheEngine)
{
    ASSERT_EQ (load ("{text_box: ~, id: t1, accepted_data_type: integer, text&: instrument.level}"), "true");
    auto* model = modelWithId ("t1");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run ("Number(m.text)"), "250");
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);

    // Each typed text goes to the parameter as the user typed it, and stays in the box as typed.
    control->selectAll();
    type (*control, "40");
    EXPECT_EQ (control->getText(), "40");
    EXPECT_NEAR (owner.entry.parameter->getValue(), 40.0, 1.0e-3);
    EXPECT_EQ (heard (2), "text 4 | text 40");

    // The engine's change shows in the box, is reported once, and is not written back.
    ASSERT_EQ (run ("heard = []; 'ok'"), "ok");
    owner.changeFromEngine (125.0);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getText().getDoubleValue() == 125.0; }));
    EXPECT_EQ (heard (1), "text " + control->getText().toStdString());
    EXPECT_DOUBLE_EQ (owner.entry.parameter->getValue(), 125.0);
}

TEST_F (TextBoxParameterTest, BoundRulesFollowTheirSourceAndATypeThatNamesNoneIsIgnored)
{
    ASSERT_EQ (load ("{text_box: ~, id: b1, accepted_data_type: integer, max_value&: instrument.level,"
                     " accepted_data_type&: instrument.level, highlight_end&: instrument.level}"),
               "true");
    auto* model = modelWithId ("b1");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run ("[m.maxValue, m.acceptedDataType, m.highlightEnd].join()"), "250,integer,250");

    // The bound maximum holds typing to it.
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);
    type (*control, "2509");
    EXPECT_EQ (control->getText(), "250");

    // The bound range end selects as far as the text goes.
    owner.changeFromEngine (750.0);
    EXPECT_EQ (run ("[m.maxValue, m.acceptedDataType, m.highlightEnd].join()"), "750,integer,750");
    EXPECT_EQ (control->getHighlightedRegion(), juce::Range<int> (0, 3));

    control->moveCaretToEnd();
    type (*control, "9");
    EXPECT_EQ (control->getText(), "250") << "2509 is still above 750";
    control->setText ("75", false);
    control->moveCaretToEnd();
    type (*control, "0");
    EXPECT_EQ (control->getText(), "750");

    // A script's options spell the length's binding key as its accessor, which reaches the
    // property table in snake case.
    EXPECT_EQ (run ("ui.TextBox({'maxLength&': 'instrument.level'}).maxLength"), "750");
}

//==============================================================================
TEST_F (TextBoxTest, ThePlayEditionTypesNoMinusHoldsOnlyToTheMaximumAndReportsDecimalsAsInts)
{
    controls.clear();
    container.reset();
    const TextBoxPlayEdition edition;
    start (std::make_unique<NodeContainer>());

    ASSERT_EQ (load ("{text_box: ~, id: e1, accepted_data_type: float, min_value: 10, max_value: 100,"
                     " text_changed_action: box.typed, focus_lost_update: false}"),
               "true");
    auto* model = modelWithId ("e1");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);

    // Below the minimum is typed; the minus is not.
    type (*control, "-2.7");
    EXPECT_EQ (control->getText(), "2.7");
    pressReturn (*control);
    EXPECT_EQ (heard (5), "text 2 | text 2. | text 2.7 | enterPressed 2.7 | typed number 2");

    controls.clear();
    container.reset();
}
