// The list box through the real script host: its rows from the description, the script and
// bindings, the events of its component as the toolkit delivers mouse and keys, its painting and
// its MIDI learn.

#include "../ui/ui_test_models.h"

#include <oe-shell/engine/row_script.h>

#include <controls/builtin_controls.h>
#include <controls/js_list_box_control.h>
#include <controls/js_list_box_model.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using OndrelEngine::NodeContainer;

namespace
{
/** The script's helpers: `listen` notes the list's four events in `heard`, and the trigger
    functions "act.clicked", "act.double" and "act.returned" (what an action names) note what
    they are given; `thrown` gives what a statement threw. */
const std::string listBoxHelpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.heard = [];"
    "globalThis.listen = b => ['rowClicked', 'rowDoubleClicked', 'returnPressed', 'selectionChanged'].forEach("
    "  n => b.on(n, r => heard.push(n + ' ' + r)));"
    "['clicked', 'double', 'returned'].forEach("
    "  n => _registerTriggerFunction(globalThis, 'act', n, v => heard.push('act.' + n + ' ' + v)));"
    "globalThis.thrown = f => { try { f(); return 'nothing'; }"
    "  catch (e) { return e.constructor.name + ': ' + e.message; } };"
    "'ready'";

/** A script environment with the built-in controls, and the list boxes' components on the
    desktop. */
class ListBoxTest : public ::testing::Test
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
        ASSERT_EQ (run (listBoxHelpers), "ready");
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Loads a window holding the control of the YAML flow map; gives what the load gave. */
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  children:\n    - " + node + "\n";
        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + e }");
    }

    /** The model with that id, also as the script's global "m". */
    JSListBoxModel* modelWithId (const std::string& id)
    {
        if (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m") != "object")
            return nullptr;

        return modelOfGlobalM();
    }

    JSListBoxModel* modelOfGlobalM()
    {
        return oeuitest::onScriptThread (
            *container,
            [] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value = context->Global()
                                 ->Get (context, v8::String::NewFromUtf8Literal (isolate, "m"))
                                 .ToLocalChecked();
                return dynamic_cast<JSListBoxModel*> (UiModelBase::fromJs (value));
            });
    }

    /** The control on the desktop at 0, 0, 120 by 110 (five rows). */
    template <typename Control = JSListBoxControl> Control* show (JSListBoxModel& model)
    {
        Control* made = nullptr;

        // A control of a class of the test's own is made as the model's own would be.
        if constexpr (std::is_same_v<Control, JSListBoxControl>)
            made = dynamic_cast<Control*> (model.createControl());
        else
        {
            made = new Control (model, nullptr);
            made->applyModel();
            model.setControl (made);
        }

        controls.emplace_back (made);
        made->setBounds (0, 0, 120, 110);
        made->addToDesktop (0);
        made->setVisible (true);
        return made;
    }

    /** A press and release in the middle of the row, as the platform layer delivers them. */
    void click (JSListBoxControl& control, int row, bool right = false)
    {
        const juce::Point<float> position (60.0f, (float)row * 22.0f + 11.0f);
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;

        for (const auto modifiers : {juce::ModifierKeys (button), juce::ModifierKeys()})
        {
            juce::ModifierKeys::currentModifiers = modifiers;
            time += 20;
            control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                                 modifiers, juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, time);
        }

        // Far away and later, so the next click is no double click.
        time += 5000;
    }

    /** What the script heard, once it heard that many things; then forgets it. */
    std::string heard (size_t count)
    {
        const auto counted =
            svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** The rows the list shows and the row it selects, as "a,b,c @1". */
    static std::string shown (JSListBoxControl& control)
    {
        std::string text;
        auto* rows = control.juce::ListBox::getModel();

        for (int row = 0; rows != nullptr && row < rows->getNumRows(); ++row)
            text += (row > 0 ? "," : "") + control.getModel().getItem (row).value_or ("?");

        return text + " @" + std::to_string (control.getSelectedRow());
    }

    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<JSListBoxControl>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

struct ListCase
{
    const char* given;
    const char* expected;
};

/** A processor side with one automatable instrument parameter "mode": an integer 0 to 2 whose
    steps are named Low, Mid and High, at Mid first. */
class ModeOwner : public oeuitest::EngineUiContextOwner
{
public:
    ModeOwner()
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (*engine.getInstrument(),
                                       {engine_test::controlRow ("Mode", OndrelEngine::ParameterType::Integer, 0, 1,
                                                                 2, 0, nullptr, "Low|Mid|High")});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters().front().get();
        entry.parameter->automatable = true;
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

class ListBoxParameterTest : public ListBoxTest
{
protected:
    void SetUp() override { start (oeuitest::startEngineScripts (owner)); }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    ModeOwner owner;
};

/** A list box that notes the learn menus it would show instead of showing them. */
class MenuNotingListBox : public JSListBoxControl
{
public:
    using JSListBoxControl::JSListBoxControl;

    std::vector<juce::PopupMenu> menus;

protected:
    void showMenu (juce::PopupMenu menu, std::function<void (int)>) override { menus.push_back (std::move (menu)); }
};
} // namespace

//==============================================================================
TEST_F (ListBoxTest, TheRowsAndLooksOfADescription)
{
    // What reads back: the rows, then the margin, the three cell colours, the three actions and
    // the scroll bar's background, track and thumb.
    const char* const readBack = "[m.items.join('/'), m.horizontalMargin, m.cellColor, m.cellColorSelected,"
                                 " m.textColorSelected, m.rowClickedAction, m.rowDoubleClickedAction,"
                                 " m.returnKeyAction, m.scrollbar.background, m.scrollbar.track,"
                                 " m.scrollbar.thumb].join()";
    const ListCase cases[] = {
        {"{list_box: ~}", ",0,666666,999999,FFFFFF,,,,,,0000FF"},
        {"{list_box: ~, items: [a, b, c], value: [x, y]}", "a/b/c,0,666666,999999,FFFFFF,,,,,,0000FF"},
        {"{list_box: ~, value: [x, y]}", "x/y,0,666666,999999,FFFFFF,,,,,,0000FF"},
        {"{list_box: ~, value: 2}", ",0,666666,999999,FFFFFF,,,,,,0000FF"},
        {"{list_box: ~, horizontal_margin: 6, cell_color: 112233, cell_color_selected: red,"
         " text_color_selected: '0', row_clicked_action: act.clicked, row_double_clicked_action: act.double,"
         " return_key_action: act.returned}",
         ",6,112233,red,0,act.clicked,act.double,act.returned,,,0000FF"},
        // The nested map wins over the flat keys, which count only without it.
        {"{list_box: ~, scrollbar: {background: '01', thumb: '03'}, scrollbar.track: '02'}",
         ",0,666666,999999,FFFFFF,,,,01,,03"},
        {"{list_box: ~, scrollbar.background: '01', scrollbar.track: '02', scrollbar.thumb: '03'}",
         ",0,666666,999999,FFFFFF,,,,01,02,03"},
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        const auto id = "d" + std::to_string (index++);
        std::string node = c.given;
        node.insert (node.size() - 1, ", id: " + id);
        ASSERT_EQ (load (node), "true");
        ASSERT_NE (modelWithId (id), nullptr);
        EXPECT_EQ (run (readBack), c.expected);
    }

    // The list takes the keyboard when clicked, so that its keys reach it; nothing is selected.
    auto* model = modelWithId ("d" + std::to_string (index - 1));
    ASSERT_NE (model, nullptr);
    EXPECT_TRUE (model->getWantsKeyboardFocus());
    EXPECT_TRUE (model->getClickGrabsKeyboardFocus());
    EXPECT_EQ (model->getSelectedRow(), -1);
    EXPECT_TRUE (model->isMidiLearnEnabled());
}

TEST_F (ListBoxTest, ScriptRowsAreCopiesAndOnlyAnArrayReplacesThem)
{
    ASSERT_EQ (run ("globalThis.m = ui.ListBox({items: ['one', 2, true], horizontalMargin: 3,"
                    " cellColor: 'FF0000', rowClickedAction: 'act.clicked', scrollbar: {thumb: '00FF00'}}); 'ok'"),
               "ok");
    auto* model = modelOfGlobalM();
    ASSERT_NE (model, nullptr);

    const ListCase cases[] = {
        {"m.items.join('/')", "one/2/true"},
        {"[m.horizontalMargin, m.cellColor, m.rowClickedAction, m.scrollbar.thumb, m.scrollbar.track].join()",
         "3,FF0000,act.clicked,00FF00,"},
        // A copy: changing it changes no row.
        {"m.items.push('four'); m.items.length", "3"},
        {"m.scrollbar === m.scrollbar", "true"},
        {"thrown(() => { m.items = 'abc'; })", "TypeError: Expected an array"},
        {"m.items.join('/')", "one/2/true"},
        {"m.items = ['x', 7]; m.items.join('/')", "x/7"},
        {"m.scrollbar.track = 'AABBCC'; m.cellColorSelected = 123; [m.scrollbar.track, m.cellColorSelected].join()",
         "AABBCC,123"},
        // An options object's rows must be an array; anything else leaves none, without an error.
        {"ui.ListBox({items: 'abc'}).items.length", "0"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (c.given), c.expected) << c.given;

    // The list shows what the script gave, keeping its selection while it is in range.
    auto* control = show (*model);
    control->selectRow (1);
    EXPECT_EQ (shown (*control), "x,7 @1");
    ASSERT_EQ (run ("m.items = ['p', 'q', 'r']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return shown (*control) == "p,q,r @1"; })) << shown (*control);
    ASSERT_EQ (run ("m.items = ['p']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return shown (*control) == "p @-1"; })) << shown (*control);
    EXPECT_EQ (model->getSelectedRow(), 1) << "the model keeps the row the list cannot show";
}

TEST_F (ListBoxTest, EventsPostTheirBindingFirstAndTheSameRowAgainPostsNothing)
{
    ASSERT_EQ (load ("{list_box: ~, id: e1, items: [a, b, c, d, e], row_clicked_action: act.clicked,"
                     " row_double_clicked_action: act.double, return_key_action: act.returned}"),
               "true");
    auto* model = modelWithId ("e1");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");
    auto* control = show (*model);

    click (*control, 3);
    EXPECT_EQ (heard (3), "selectionChanged 3 | act.clicked 3 | rowClicked 3");
    EXPECT_EQ (model->getSelectedRow(), 3);

    // The same row again is a click, not a change of selection.
    click (*control, 3);
    EXPECT_EQ (heard (2), "act.clicked 3 | rowClicked 3");

    control->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (heard (2), "act.returned 3 | returnPressed 3");

    // Two quick presses on one row: the double click comes after the clicks.
    const juce::Point<float> row1 (60.0f, 33.0f);

    for (const auto modifiers : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys(),
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, row1, modifiers,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time);
    }

    time += 5000;
    EXPECT_EQ (heard (7), "selectionChanged 1 | act.clicked 1 | rowClicked 1 | act.clicked 1 | rowClicked 1 |"
                          " act.double 1 | rowDoubleClicked 1");

    // Without action names only the events are posted.
    ASSERT_EQ (run ("m.rowClickedAction = ''; m.returnKeyAction = ''; 'ok'"), "ok");
    click (*control, 4);
    control->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (heard (3), "selectionChanged 4 | rowClicked 4 | returnPressed 4");
}

//==============================================================================
TEST_F (ListBoxParameterTest, StepNamesAreTheRowsAndAChosenRowMovesTheParameter)
{
    ASSERT_EQ (load ("{list_box: ~, id: p1, value&: instrument.mode}"), "true");
    auto* model = modelWithId ("p1");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run ("m.items.join('/')"), "Low/Mid/High");
    EXPECT_EQ (model->getSelectedRow(), 1);
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");

    auto* control = show (*model);
    EXPECT_EQ (shown (*control), "Low,Mid,High @1");

    // The user's row goes to the parameter, and its echo posts nothing more.
    click (*control, 2);
    EXPECT_EQ (heard (2), "selectionChanged 2 | rowClicked 2");
    EXPECT_DOUBLE_EQ (owner.entry.parameter->getValue(), 2.0);

    // The engine's change selects its step and is reported once; it is not written back.
    owner.changeFromEngine (0.0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return shown (*control) == "Low,Mid,High @0"; }))
        << shown (*control);
    EXPECT_EQ (heard (1), "selectionChanged 0");
    EXPECT_DOUBLE_EQ (owner.entry.parameter->getValue(), 0.0);
}

TEST_F (ListBoxTest, ABoundNumberSelectsTheNearestRowHalvesUpward)
{
    ASSERT_EQ (run ("_registerBinding('ui', 'row', 0); 'ok'"), "ok");
    ASSERT_EQ (load ("{list_box: ~, id: n1, value&: ui.row}"), "true");
    auto* model = modelWithId ("n1");
    ASSERT_NE (model, nullptr);

    // A number bound without rows of its own is one row with its text.
    EXPECT_EQ (run ("m.items.length"), "1");
    EXPECT_EQ (model->getSelectedRow(), 0);
    ASSERT_EQ (run ("listen(m); 'ok'"), "ok");

    const ListCase cases[] = {
        {"2.4", "selectionChanged 2"},
        {"2.5", "selectionChanged 3"},
        {"2.6", "selectionChanged 3"}, // the same row: nothing posted
        {"-1", "selectionChanged -1"},
        {"-0.5", "selectionChanged 0"},
        // A number past any row an int could hold is no row (not a wrapped one).
        {"1e300", "selectionChanged -1"},
        {"-0.5", "selectionChanged 0"},
        {"-0.6", "selectionChanged -1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_EQ (run (std::string ("_updateBinding('ui', 'row', ") + c.given + "); 'ok'"), "ok");
        EXPECT_EQ (model->getSelectedRow(), std::stoi (std::string (c.expected).substr (17)));
    }

    EXPECT_EQ (heard (7), "selectionChanged 2 | selectionChanged 3 | selectionChanged -1 | selectionChanged 0 |"
                          " selectionChanged -1 | selectionChanged 0 | selectionChanged -1");
    EXPECT_EQ (run ("m.items.length"), "1") << "each change replaces the one row, adding none";
}

//==============================================================================
TEST (ListBoxRows, TheTextAreaKeepsFourPixelsAndTheMarginOnEachSide)
{
    struct Geometry
    {
        int width, height, margin;
        juce::Rectangle<float> expected;
    };

    const Geometry cases[] = {
        {120, 22, 0, {4.0f, 0.0f, 112.0f, 22.0f}},
        {120, 22, 10, {14.0f, 0.0f, 92.0f, 22.0f}},
        {30, 22, 10, {14.0f, 0.0f, 2.0f, 22.0f}},
        // Nothing is ever narrower than nothing.
        {20, 22, 10, {14.0f, 0.0f, 0.0f, 22.0f}},
        {6, -3, 0, {4.0f, 0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (JSListBoxControl::rowTextArea (c.width, c.height, c.margin), c.expected)
            << c.width << " " << c.height << " " << c.margin;
}

TEST_F (ListBoxTest, RowsArePaintedInTheirColoursAndLongTextEndsInAnEllipsis)
{
    ASSERT_EQ (load ("{list_box: ~, id: r1, horizontal_margin: 10, cell_color: FF000000,"
                     " cell_color_selected: FF0000FF, text_color: FFFF0000, text_color_selected: FF00FF00,"
                     " items: [WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW, W]}"),
               "true");
    auto* model = modelWithId ("r1");
    ASSERT_NE (model, nullptr);
    auto* control = show (*model);
    control->selectRow (1);

    juce::Image image (juce::Image::ARGB, 120, 110, true);
    {
        juce::Graphics g (image);
        control->paintEntireComponent (g, true);
    }

    // Where a row's text pixels lie: the columns with any red (or green) in the row.
    const auto inkColumns = [&image] (int row, bool green)
    {
        juce::Range<int> columns;

        for (int y = row * 22; y < row * 22 + 22; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                const auto ink = green ? pixel.getGreen() : pixel.getRed();

                if (ink > 40)
                    columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (x + 1).getUnionWith (x);
            }

        return columns;
    };

    // The long text stays inside 14 .. 106 and reaches its end (the ellipsis); the selected row
    // has its own text and cell colours.
    const auto longText = inkColumns (0, false);
    EXPECT_GE (longText.getStart(), 14);
    EXPECT_LE (longText.getEnd(), 106);
    EXPECT_GE (longText.getEnd(), 96);
    EXPECT_EQ (image.getPixelAt (2, 11), juce::Colour (0xff000000));

    const auto selectedText = inkColumns (1, true);
    EXPECT_GE (selectedText.getStart(), 14);
    EXPECT_LT (selectedText.getEnd(), 40);
    EXPECT_TRUE (inkColumns (1, false).isEmpty());
    EXPECT_EQ (image.getPixelAt (2, 33), juce::Colour (0xff0000ff));

    // A cell colour that is no colour keeps the one in use.
    ASSERT_EQ (run ("m.cellColor = 'no colour'; 'ok'"), "ok");
    svtest::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (control->getCellColour(), juce::Colour (0xff000000));

    // A row past the rows (the list asks while they shrink) is only its cell.
    juce::Image past (juce::Image::ARGB, 120, 22, true);
    {
        juce::Graphics g (past);
        control->getRowModel().paintListBoxItem (5, g, 120, 22, false);
    }
    for (int x = 0; x < 120; x += 7)
        EXPECT_EQ (past.getPixelAt (x, 11), juce::Colour (0xff000000)) << x;
}

//==============================================================================
TEST_F (ListBoxParameterTest, ARightClickOnARowOffersMidiLearnWhileEnabled)
{
    const ListCase cases[] = {
        {"{list_box: ~, id: l1, value&: instrument.mode}", "1"},
        {"{list_box: ~, id: l2, value&: instrument.mode, midi_learn: {enabled: false}}", "0"},
        // Rows bound alone carry no row number to learn.
        {"{list_box: ~, id: l3, items&: instrument.mode}", "0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_EQ (load (c.given), "true");
        const std::string given = c.given;
        auto* model = modelWithId (given.substr (given.find ("id: ") + 4, 2));
        ASSERT_NE (model, nullptr);
        auto* control = show<MenuNotingListBox> (*model);

        click (*control, 0, true);
        EXPECT_EQ (std::to_string (control->menus.size()), c.expected);

        if (!control->menus.empty())
        {
            juce::PopupMenu::MenuItemIterator first (control->menus.front());
            ASSERT_TRUE (first.next());
            EXPECT_EQ (first.getItem().text, "Mode");
        }

        // A left click offers nothing.
        click (*control, 1);
        EXPECT_EQ (std::to_string (control->menus.size()), c.expected);
        controls.clear();
    }
}
