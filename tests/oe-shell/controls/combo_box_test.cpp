// The combo box through the real script host: the model's defaults and readers (with the YAML
// library's faults), the "ComboBox" class as scripts meet it, the binding groups against an
// engine's parameters and a script's state, and the component choosing and showing items.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_combo_box_control.h>
#include <controls/js_combo_box_model.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <engine/edition.h>
#include <engine/oe_pub.h>
#include <oe-shell/engine/row_script.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace comboboxtest
{
/** The processor's side: an engine with "Wave", whose steps are named Saw, Square and Noise
    (0 to 2, 1 at first), and "Level" (0 to 100) without names. */
class ComboOwner : public oeuitest::EngineUiContextOwner
{
public:
    // The order matters: the instrument must be loaded before rows can be added to it, and the
    // published list is rebuilt before the entries take pointers from it.
    ComboOwner()
    {
        using engine_test::controlRow;
        using OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        // The three numbers are the lowest value, the starting value and the highest, so Wave
        // starts at 1 and Level at 40. The binding tests below count on that 40.
        engine_test::RowScript::addTo (*engine.getInstrument(), {controlRow ("Wave", ParameterType::Real, 0, 1, 2),
                                                                 controlRow ("Level", ParameterType::Real, 0, 40, 100)});
        engine.rebuildPublishedParameters();

        for (size_t i = 0; i < 2; ++i)
        {
            // The entry only borrows the parameter, which the engine's published list holds. The
            // index in that list serves as the parameter id, so Wave has to stay first and Level
            // second.
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
        }

        // The names go straight onto the published parameter, after the rebuild. Name 0 belongs to
        // value 0, so Square is the name of the starting value 1.
        entries[0].parameter->stepNames = {"Saw", "Square", "Noise"};
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        // Only 0 and 1 are valid ids. Everything else, negative ids included, gives nullptr; the
        // lower bound is tested before the cast to size_t, which would turn -1 into a huge index.
        return id >= 0 && id < 2 ? &entries[(size_t)id] : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        // The key must match exactly, upper and lower case included; an unknown name falls through
        // to nullptr.
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    /** The engine changes the parameter, and the message thread's poll carries the change. */
    void changeFromEngine (int id, double value)
    {
        // The value is stored first, then the change count is raised, and the poll comes last so
        // that it finds both. The context pointer is used unchecked, so call this only while a
        // context is set.
        entries[id].parameter->setValue (value);
        ++entries[id].changeCount;
        context.load()->pollParameterChanges();
    }

    // Reads the engine's own parameter and not the model, so a test can tell a value that was
    // written through from one that is merely shown.
    double valueOf (int id) const { return entries[id].parameter->getValue(); }

    ParameterEntry entries[2];
};

// Each test gets a fresh owner, script host and component list. Tests drive the control by
// evaluating script text and comparing the text that comes back, and reach into the native model
// or component only where script cannot look.
class ComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controls are installed before the host starts, so that the scripts below find the
        // combo box among the classes of OndrelEngine.UI.
        OndrelControls::installInScriptHost();
        container = oeuitest::startEngineScripts (owner);
        // The trailing 'ready' is the value of the whole script, so a throw in an earlier
        // statement fails the assertion. The helper "thrown" gives 'nothing' when its function
        // returns normally, marks a TypeError by a prefix, and cuts the message at " for control",
        // which keeps the expected texts free of control names.
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; globalThis.heard = [];"
                        "globalThis.thrown = f => { try { f(); return 'nothing'; }"
                        "  catch (e) { return (e instanceof TypeError ? 'TypeError: ' : '') +"
                        "    String(e instanceof Error ? e.message : e).split(' for control')[0]; } };"
                        "_registerBinding('state', 'kits', ['Rock', 'Jazz']);"
                        "'ready'"),
                   "ready");
    }

    void TearDown() override
    {
        // The components are destroyed while the script host still runs, because they were created
        // from models that scripts hold.
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    // The result is the value of the last expression as text. Statements whose value does not
    // matter therefore end in "; 0".
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Loads a window holding the control (YAML lines, id "c"), as the global "c"; gives
        "loaded" or what the load threw. */
    std::string load (const std::string& childYaml)
    {
        // The list dash and its space end at column six, and each line break in the child gets six
        // spaces, so all its top-level keys line up. "combobox:\nid: c" becomes "- combobox:" with
        // "id: c" right under "combobox", two keys of one map.
        std::string yaml = "window:\n  children:\n    - ";

        for (const auto character : childYaml)
            yaml += character == '\n' ? std::string ("\n      ") : std::string (1, character);

        // When the load throws, the assignment to c is skipped: the global still holds whatever an
        // earlier load left there, and the error's text is returned in place of "loaded".
        return run ("try { ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    "); globalThis.c = ui.getControlById('c'); 'loaded' } catch (e) { String(e) }");
    }

    JSComboBoxModel* model (const std::string& expression)
    {
        // The expression travels through the global "m", since the native callback can only look
        // up a value. The global also keeps the script object reachable until the next call
        // replaces it, so the returned pointer should not be used beyond that without another
        // reference.
        run ("globalThis.m = " + expression + "; 0");
        return oeuitest::onScriptThread (
            *container,
            [] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value =
                    context->Global()->Get (context, v8::String::NewFromUtf8Literal (isolate, "m")).ToLocalChecked();
                // Gives nullptr when the object's native model is of another kind; callers assert
                // on that before they use it.
                return dynamic_cast<JSComboBoxModel*> (UiModelBase::fromJs (value));
            });
    }

    /** The model's component, 100 x 24. */
    JSComboBoxControl* show (JSComboBoxModel& combo)
    {
        auto* made = dynamic_cast<JSComboBoxControl*> (combo.createControl());
        // The fixture owns the component from here on, and the pointer handed back is good until
        // TearDown clears the list. Callers must not delete it.
        controls.emplace_back (made);

        if (made != nullptr)
            made->setBounds (0, 0, 100, 24);

        return made;
    }

    /** What the script heard once it heard that many things. */
    std::string heard (size_t count)
    {
        // The wait may run out before enough was heard. The list is returned all the same, so a
        // missing or surplus report shows up in the caller's comparison as text.
        svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); });
        return run ("heard.join(' | ')");
    }

    // Members are destroyed in reverse order: components first, then the container, and last the
    // owner with the engine they refer to.
    ComboOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<JSComboBoxControl>> controls;
};

// One table row. The setup is YAML in the tests that call load() and script in the others;
// readBack is a script expression that gets wrapped in String(), so numbers, flags and undefined
// can all be compared as text.
struct Expectation
{
    const char* what;
    const char* setup;
    const char* readBack;
    const char* expected;
};

/** Sides as text, left top right bottom. */
const char* const sidesOf = "globalThis.sides = p => [p.left, p.top, p.right, p.bottom].join(' '); 0";

TEST_F (ComboBoxTest, YamlNodesAreReadWithTheirDefaultsAndPaddingForms)
{
    // The helper is a global of the script context, so one definition serves every load in this
    // test.
    run (sidesOf);

    // A value of -1 stands for no choice. In a padding map, "other" fills each side that is not
    // named, so left 6 with other 2 reads "6 2 2 2", and without it the rest are 0. The YAML key
    // is level_separator while the script property is spelt levelSeperator; both spellings are
    // part of what the cases hold fast.
    const Expectation cases[] = {
        {"defaults", "combobox:\nid: c",
         "[c.value, c.items.length, c.levelSeperator, sides(c.padding), c.width, c.height, c.textColor, c.textAlign,"
         " c.popup.backgroundColor, c.popup.itemSelectedTextColor, c.subPopup.itemHighlightedBackgroundColor,"
         " c.popup.separatorHeight, c.popup.checkmarkFloat, c.popup.font, c.subPopup.fontSize,"
         " c.backgroundColorHover, c.scrollWheelEnabled, c.stretchText].join()",
         "-1,0,,0 0 0 0,20,20,black,left,FF999999,FF333333,FFAAAAAA,2,right,Arial,15,00FFFFFF,true,false"},
        {"a scalar padding", "combobox:\nid: c\npadding: 4", "sides(c.padding)", "4 4 4 4"},
        {"a padding map with other", "combobox:\nid: c\npadding:\n  other: 2\n  left: 6", "sides(c.padding)",
         "6 2 2 2"},
        {"a padding map without other", "combobox:\nid: c\npadding:\n  left: 6", "sides(c.padding)", "6 0 0 0"},
        {"paddings inside the pop-up maps",
         "combobox:\nid: c\npopup:\n  padding: 3\n  checkmark_padding:\n    top: 5\nsub_popup:\n  padding:\n    other: 1",
         "[sides(c.popup.padding), sides(c.popup.checkmarkPadding), sides(c.subPopup.padding)].join()",
         "3 3 3 3,0 5 0 0,1 1 1 1"},
        {"a whole value", "combobox:\nid: c\nvalue: 3", "c.value", "3"},
        {"a value that is no whole number", "combobox:\nid: c\nvalue: 2.5", "c.value", "-1"},
        {"a value that is a word", "combobox:\nid: c\nvalue: two", "c.value", "-1"},
        {"items and a level separator", "combobox:\nid: c\nitems: [A|x, B]\nlevel_separator: '|'",
         "[c.items.join('/'), c.levelSeperator].join()", "A|x/B,|"},
        {"a sub-menu image falls back to the pop-up's",
         "combobox:\nid: c\nimages:\n  popup_checkmark_image: tick.svg\n  sub_popup_submenu_selection_image: arrow.svg",
         "[c.images.subPopupCheckmarkImage, c.images.subPopupSubmenuSelectionImage].join()", "tick.svg,arrow.svg"},
        {"one pop-up key changes only itself", "combobox:\nid: c\npopup:\n  item_text_color: FF123456",
         "[c.popup.itemTextColor, c.popup.backgroundColor, c.subPopup.itemTextColor].join()",
         "FF123456,FF999999,FF000000"},
        {"the sub-pop-up's own keys", "combobox:\nid: c\nsub_popup:\n  corner_radius: 7\n  text_align: right",
         "[c.subPopup.cornerRadius, c.subPopup.textAlign, c.popup.cornerRadius].join()", "7,right,0"},
        {"box flags and texts",
         "combobox:\nid: c\nstretch_text: true\nstyle_submenu: yes\nscroll_wheel_enabled: false\n"
         "background_color_clicked: FF010203\nitem_reselected_action: again",
         "[c.stretchText, c.styleSubmenu, c.scrollWheelEnabled, c.backgroundColorClicked, c.itemReselectedAction]"
         ".join()",
         "true,true,false,FF010203,again"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A failed load ends the whole test, because the read-back would otherwise look at the
        // control of the case before; a wrong read-back only marks its own case.
        ASSERT_EQ (load (c.setup), "loaded");
        EXPECT_EQ (run (std::string ("String(") + c.readBack + ")"), c.expected);
    }
}

TEST_F (ComboBoxTest, YamlLibraryFaultsBecomeScriptErrorsAndKeepWhatWasRead)
{
    struct Case
    {
        const char* what;
        const char* yaml;
        const char* readBack;
        const char* expected;
    };

    // Each of these makes the YAML library throw inside the reader; the load reports it as a
    // script error naming the node, and the fields read before the fault keep their values.
    const Case cases[] = {
        {"a scalar images", "combobox:\nid: c\nvalue: 2\nitems: [a, b, c]\nimages: none\npopup:\n  font: Mono",
         "[c.value, c.items.length, c.popup.font].join()", "2,3,Arial"},
        {"a scalar popup", "combobox:\nid: c\nvalue: 1\nimages:\n  arrow_icon: a.svg\npopup: flat",
         "[c.value, c.images.arrowIcon].join()", "1,a.svg"},
        {"a scalar sub_popup", "combobox:\nid: c\npopup:\n  font: Mono\nsub_popup: flat", "c.popup.font", "Mono"},
        {"a scalar midi_learn", "combobox:\nid: c\nvalue: 1\nmidi_learn: off", "c.value", "1"},
        {"a map among the items", "combobox:\nid: c\nvalue: 1\nitems: [a, {b: c}]", "[c.value, c.items.length].join()",
         "1,0"},
    };

    // Together the cases pin down the reading order: value and items come before images, images
    // before popup, and popup before sub_popup. The first case shows it, where the fault in images
    // leaves the pop-up font at Arial although Mono is given later. The item list is replaced only
    // once it was read whole, so [a, {b: c}] leaves 0 items and not 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = load (c.yaml);
        EXPECT_NE (result.find ("Failed to read combobox from YAML Node"), std::string::npos) << result;
        EXPECT_NE (result.find ("id: c"), std::string::npos) << result;

        // The half-read model is kept by the loader's window; read it through the window.
        EXPECT_EQ (run (std::string ("try { globalThis.c = ui.getControlById('c'); String(") + c.readBack +
                        ") } catch (e) { 'no control: ' + e }"),
                   c.expected);
    }
}

TEST_F (ComboBoxTest, ScriptObjectsAreReadFromTheirOwnProperties)
{
    run (sidesOf);

    // Script objects follow other rules than YAML. A value of 2.9 is cut to 2, where YAML turns
    // 2.5 into -1, and a missing sub-menu image does not borrow the pop-up's. Calling ui.ComboBox
    // reads the object, while "new" on the constructor leaves value at -1 and the items empty.
    const Expectation cases[] = {
        {"items and value", "ui.ComboBox({id: 'c', items: ['a', 2, null], value: 2.9})",
         "[c.items.join('/'), c.value].join()", "a/2/null,2"},
        {"items that are no array keep the list", "ui.ComboBox({id: 'c', items: 'abc'})", "c.items.length", "0"},
        {"the separator is kept as one character", "ui.ComboBox({id: 'c', levelSeperator: '::'})", "c.levelSeperator",
         ":"},
        {"a number padding", "ui.ComboBox({id: 'c', padding: 3})", "sides(c.padding)", "3 3 3 3"},
        {"an object padding", "ui.ComboBox({id: 'c', padding: {left: 5}})", "sides(c.padding)", "5 0 0 0"},
        {"the sub-pop-up alone",
         "ui.ComboBox({id: 'c', subPopup: {itemTextColor: 'FF0000FF', checkmarkPadding: {other: 2}}})",
         "[c.subPopup.itemTextColor, sides(c.subPopup.checkmarkPadding), c.popup.itemTextColor,"
         " sides(c.popup.checkmarkPadding)].join()",
         "FF0000FF,2 2 2 2,FF000000,0 0 0 0"},
        {"no fallback of the sub-menu images", "ui.ComboBox({id: 'c', images: {popupCheckmarkImage: 't.svg'}})",
         "[c.images.popupCheckmarkImage, c.images.subPopupCheckmarkImage].join()", "t.svg,"},
        {"inherited keys are not read", "ui.ComboBox(Object.create({value: 3, items: ['x']}))",
         "[c.value, c.items.length].join()", "-1,0"},
        {"null nested objects count as absent", "ui.ComboBox({id: 'c', popup: null, images: undefined, value: 1})",
         "[c.value, c.popup.font].join()", "1,Arial"},
        {"new keeps the constructor's defaults", "new (ui.ComboBox({}).constructor)({id: 'c', items: ['x'], value: 0})",
         "[c.value, c.items.length].join()", "-1,0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each setup is an expression whose result becomes c. If it throws, the text is no longer
        // "object" and the test stops before a stale c is read.
        ASSERT_EQ (run (std::string ("globalThis.c = ") + c.setup + "; typeof c"), "object");
        EXPECT_EQ (run (std::string ("String(") + c.readBack + ")"), c.expected);
    }
}

TEST_F (ComboBoxTest, ThePlayEditionReadsNoCheckmarkSideFromScripts)
{
    for (const auto edition : {OndrelEngine::Edition::drum, OndrelEngine::Edition::play})
    {
        // The edition is set before the object is built, because the key is dropped or taken while
        // the object is being read. In the play edition the side then stays at its default,
        // "right".
        OndrelEngine::setEdition (edition);
        const auto side = run ("String(ui.ComboBox({popup: {checkmarkFloat: 'left'}, subPopup: {checkmarkFloat: 'left'}})"
                               ".popup.checkmarkFloat)");
        // The edition is shared by the whole process. It is put back before the check, so the
        // following pass and later tests start from drum.
        OndrelEngine::setEdition (OndrelEngine::Edition::drum);
        EXPECT_EQ (side, edition == OndrelEngine::Edition::play ? "right" : "left");
    }
}

TEST_F (ComboBoxTest, AccessorsConvertAndNestedObjectsAreLiveViews)
{
    ASSERT_EQ (run ("globalThis.c = ui.ComboBox({id: 'c', items: ['a', 'b']}); typeof c"), "object");

    // All cases work on the same object, in this order, and later ones rely on what earlier ones
    // left: the refused text assignment still finds "1,x" from the case before it. Reordering or
    // removing a case changes the expected texts.
    const Expectation cases[] = {
        {"items are copied on every read", "c.items.push('z')", "[c.items.length, c.items !== c.items].join()",
         "2,true"},
        {"numbers become texts", "c.items = [1, 'x']", "typeof c.items[0] + c.items.join()", "string1,x"},
        {"a text is no array", "", "thrown(() => { c.items = 'abc' }) + ' ' + c.items.join()",
         "TypeError: Expected an array 1,x"},
        {"value by 32-bit integer", "c.value = 2.9", "c.value", "2"},
        {"the separator keeps one character", "c.levelSeperator = '//'", "c.levelSeperator", "/"},
        {"an empty separator", "c.levelSeperator = ''", "c.levelSeperator", ""},
        {"flags by truth", "c.stretchText = 'yes'; c.styleSubmenu = 0", "[c.stretchText, c.styleSubmenu].join()",
         "true,false"},
        {"the same nested objects", "", "[c.popup === c.popup, c.popup.padding === c.popup.padding].join()",
         "true,true"},
        {"nested setters write the model", "c.popup.padding.left = 7.8; c.subPopup.fontSize = '12.5'",
         "[c.popup.padding.left, c.subPopup.padding.left, c.subPopup.fontSize, c.popup.fontSize].join()",
         "7,0,12.5,15"},
        {"a key without an accessor stays the object's own", "c.subPopup.separatorHeight = 9",
         "[c.subPopup.separatorHeight, c.popup.separatorHeight].join()", "9,2"},
        {"read-only nested objects", "c.popup = 5; c.padding = 1", "[typeof c.popup, typeof c.padding].join()",
         "object,object"},
        {"images", "c.images.arrowIcon = 'down.svg'", "[c.images.arrowIcon, c.images.arrowIconPressed].join()",
         "down.svg,"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The setup's own result is dropped, and only the read-back decides. An empty setup
        // becomes a lone "; 0", which is valid script.
        run (std::string (c.setup) + "; 0");
        EXPECT_EQ (run (std::string ("String(") + c.readBack + ")"), c.expected);
    }

    // A nested object kept after its combo box went reaches nothing.
    ASSERT_EQ (run ("globalThis.kept = ui.ComboBox({}).popup; 0"), "0");
    oeuitest::onScriptThread (*container,
                              [] (v8::Isolate* isolate)
                              {
                                  // Collection is asked for several times, since an object may
                                  // only become collectable after the one that held it was cleaned
                                  // up in an earlier pass. It runs on the script thread, where the
                                  // isolate is in use.
                                  for (int pass = 0; pass < 4; ++pass)
                                      isolate->LowMemoryNotification();

                                  return true;
                              });
    // Both the write and the read go through accessors whose model is gone. The write must do
    // nothing and the read must give undefined, without touching freed memory.
    EXPECT_EQ (run ("kept.font = 'Mono'; String(kept.font)"), "undefined");
}

TEST_F (ComboBoxTest, ValueBoundToAParameterWithNamesFillsTheItems)
{
    // The YAML gives neither items nor a value. The items come from the step names, and value 1 is
    // the parameter's starting value.
    ASSERT_EQ (load ("combobox:\nid: c\nvalue&: instrument.wave"), "loaded");
    EXPECT_EQ (run ("[c.items.join('/'), c.value].join()"), "Saw/Square/Noise,1");

    auto* combo = model ("c");
    ASSERT_NE (combo, nullptr);
    // The listener is added after the load, so the first value taken from the binding is not in
    // the list.
    run ("c.on('value', v => heard.push('value ' + v)); 0");

    // The engine moves the parameter: value follows and the script hears it.
    owner.changeFromEngine (0, 2.0);
    // The list is never emptied during a test, so each expected text repeats the earlier reports
    // and the count passed in is the total so far.
    EXPECT_EQ (heard (1), "value 2");
    EXPECT_EQ (run ("String(c.value)"), "2");

    // A value between steps is rounded to the nearest index.
    owner.changeFromEngine (0, 0.6);
    EXPECT_EQ (heard (2), "value 2 | value 1");
    EXPECT_EQ (run ("String(c.value)"), "1");

    // Script-bound items win over the parameter's names.
    ASSERT_EQ (load ("combobox:\nid: c\nvalue&: instrument.wave\nitems&: state.kits"), "loaded");
    EXPECT_EQ (run ("c.items.join('/')"), "Rock/Jazz");
}

TEST_F (ComboBoxTest, BindingGroupsReReadTheirFields)
{
    run (sidesOf);

    // A binding on one field rebuilds its whole group from the bound values. Binding padding.left
    // to Level gives 40 on the left and 0 on the other sides, although the YAML set 4 everywhere;
    // binding the items alone resets value from 2 to -1 in the same way. The image case compares
    // only the first three characters, so the number of decimals written after "40." does not
    // matter.
    const Expectation cases[] = {
        {"padding.left alone gives 0 elsewhere", "combobox:\nid: c\npadding: 4\npadding.left&: instrument.level",
         "sides(c.padding)", "40 0 0 0"},
        {"items alone sets value to -1", "combobox:\nid: c\nvalue: 2\nitems&: state.kits", "c.value", "-1"},
        {"the pop-up corner radius binds the pop-up alone",
         "combobox:\nid: c\nsub_popup:\n  corner_radius: 3\npopup.corner_radius&: instrument.level",
         "[c.popup.cornerRadius, c.subPopup.cornerRadius].join()", "40,3"},
        {"a bound sub-menu checkmark image leaves the pop-up's",
         "combobox:\nid: c\nimages:\n  popup_checkmark_image: t.svg\nimages.sub_popup_checkmark_image&: instrument.level",
         "[c.images.popupCheckmarkImage, c.images.subPopupCheckmarkImage.slice(0, 3)].join()", "t.svg,40."},
        {"no binding keeps the reader's fields", "combobox:\nid: c\nvalue: 2\npadding: 1", "[c.value, sides(c.padding)].join()",
         "2,1 1 1 1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (load (c.setup), "loaded");
        EXPECT_EQ (run (std::string ("String(") + c.readBack + ")"), c.expected);
    }
}

TEST_F (ComboBoxTest, TheUsersChoiceIsStoredWrittenAndReportedOnce)
{
    ASSERT_EQ (load ("combobox:\nid: c\nvalue&: instrument.wave"), "loaded");
    auto* combo = model ("c");
    ASSERT_NE (combo, nullptr);
    run ("c.on('value', v => heard.push('value ' + v)); 0");
    auto* box = show (*combo);
    ASSERT_NE (box, nullptr);
    // Component ids are the value plus 1, because JUCE keeps id 0 for "nothing selected". Value 1
    // is therefore id 2, shown as Square.
    EXPECT_EQ (box->getSelectedId(), 2);
    EXPECT_EQ (box->getDisplayLabel()->getText(), "Square");

    // The user picks Noise: stored, written to the parameter, reported once.
    box->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (heard (1), "value 2");
    EXPECT_DOUBLE_EQ (owner.valueOf (0), 2.0);
    EXPECT_EQ (combo->getSettings().value, 2);

    // Choosing it again writes nothing more.
    box->setSelectedId (3, juce::sendNotificationSync);
    // The condition is never true, so the pump runs for its full time and gives a surplus report
    // the chance to arrive before the list is checked.
    svtest::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (run ("heard.join(' | ')"), "value 2");

    // The script's value is shown, neither written nor reported.
    run ("c.value = 0; 0");
    svtest::pumpMessagesUntil ([box] { return box->getSelectedId() == 1; });
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (owner.valueOf (0), 2.0);
    EXPECT_EQ (run ("heard.join(' | ')"), "value 2");

    // A value outside the items selects nothing.
    run ("c.value = 7; 0");
    svtest::pumpMessagesUntil ([box] { return box->getSelectedId() == 0; });
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_EQ (box->getDisplayLabel()->getText(), "");
}

TEST_F (ComboBoxTest, NestedItemsShowTheirLastPartAndTickTheirPath)
{
    // Value counts the flat list and not the menu's rows: 1 is "Drums|Snare", though the menu
    // nests it under Drums.
    ASSERT_EQ (load ("combobox:\nid: c\nvalue: 1\nlevel_separator: '|'\nitems: [Drums|Kick, Drums|Snare, Bass]"),
               "loaded");
    auto* combo = model ("c");
    ASSERT_NE (combo, nullptr);
    auto* box = show (*combo);
    ASSERT_NE (box, nullptr);

    // The box's own text carries the marker "sub|" in front of the item's last part. The display
    // label shows the part alone, so users never see the marker.
    EXPECT_EQ (box->getText(), "sub|Snare");
    EXPECT_EQ (box->getDisplayLabel()->getText(), "Snare");
    EXPECT_EQ (box->getSubItemMarker(), "sub|");

    // The iterator stays on the top level, where the first entry is the Drums heading. It is
    // ticked because the chosen Snare lies beneath it.
    juce::PopupMenu::MenuItemIterator it (*box->getRootMenu());
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Drums");
    EXPECT_TRUE (it.getItem().isTicked);

    // An empty list clears the shown text.
    run ("c.items = []; 0");
    svtest::pumpMessagesUntil ([box] { return box->getDisplayLabel()->getText().isEmpty(); });
    EXPECT_EQ (box->getDisplayLabel()->getText(), "");
}

TEST_F (ComboBoxTest, LabelsAndTheArrowAreLaidOutInTheBox)
{
    ASSERT_EQ (run ("globalThis.c = ui.ComboBox({id: 'c', items: ['a']}); typeof c"), "object");
    auto* combo = model ("c");
    ASSERT_NE (combo, nullptr);
    auto* box = show (*combo);
    ASSERT_NE (box, nullptr);
    box->resized();

    // In a box of 100 x 24 the label starts at x 1 and is 90 wide, so it ends at 91 and leaves 9
    // pixels on the right.
    EXPECT_EQ (box->getDisplayLabel()->getBounds(), juce::Rectangle<int> (1, 3, 90, 22));

    // The box's own label, which holds the full menu text, lies under it and stays hidden.
    int ownLabels = 0;

    // The own label is found by walking the children and skipping the display label.
    for (auto* child : box->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label != box->getDisplayLabel())
        {
            ++ownLabels;
            EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 3, 90, 22));
            EXPECT_FALSE (label->isVisible());
        }

    // Without this count the checks inside the loop would pass unnoticed if no such label existed.
    EXPECT_EQ (ownLabels, 1);
}

// A right press is the MIDI learn menu's: no pop-up opens and nothing is chosen; a left press
// opens the pop-up.
TEST_F (ComboBoxTest, ARightPressOpensNoPopUp)
{
    ASSERT_EQ (load ("combobox:\nid: c\nvalue: 0\nitems: [a, b]"), "loaded");
    auto* combo = model ("c");
    ASSERT_NE (combo, nullptr);
    auto* box = show (*combo);
    ASSERT_NE (box, nullptr);
    // The pop-up needs a component that is on screen, so the box gets its own desktop window with
    // no style flags.
    box->addToDesktop (0);
    box->setVisible (true);

    // Builds a single click by hand and passes it straight to mouseDown. The press position is
    // also given as the mouse-down position, and the last argument says the mouse was not dragged.
    const auto press = [box] (juce::ModifierKeys mods, float x)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {x, 10.0f}, mods, 1.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, box, box, now, {x, 10.0f}, now, 1, false);
        box->mouseDown (event);
    };

    press (juce::ModifierKeys::rightButtonModifier, 10.0f);
    // Waits for the unwanted pop-up for a limited time. The wait ends early if one opens, and the
    // next line then fails.
    svtest::pumpMessagesUntil ([box] { return box->isPopupActive(); }, 200);
    EXPECT_FALSE (box->isPopupActive());
    EXPECT_EQ (combo->getSettings().value, 0);

    press (juce::ModifierKeys::leftButtonModifier, 20.0f);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([box] { return box->isPopupActive(); }));
    box->hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    // Closing finishes through messages. Waiting here keeps the menu from outliving the box that
    // TearDown destroys, or from reaching into the next test.
    svtest::pumpMessagesUntil ([box] { return !box->isPopupActive(); });
}

namespace
{
/** One pop-up column as the toolkit lays it out: the window's background, then each item at
    its ideal height, clipped to its own area. Gives the items' areas in the image. */
std::vector<juce::Rectangle<int>> drawPopupColumn (juce::Graphics& g, JSComboBoxControl& box,
                                                   const juce::PopupMenu& menu, juce::Point<int> origin, int width)
{
    // Two passes are needed: the background lies under the items and must know their total height,
    // so all heights are added up before anything is drawn.
    std::vector<juce::Rectangle<int>> areas;
    int y = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        int idealWidth = 0, idealHeight = 0;
        // The 22 is the standard height handed to the box, which decides the real height of each
        // row and gives separators one of their own.
        box.getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 22, idealWidth, idealHeight);
        areas.emplace_back (origin.x, origin.y + y, width, idealHeight);
        y += idealHeight;
    }

    {
        // The saved state puts the origin back at the end of the block. Without it the offsets of
        // the background and the items would add up.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (origin);
        box.drawPopupMenuBackground (g, width, y);
    }

    size_t index = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        const auto& item = it.getItem();
        const auto area = areas[index];
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        g.reduceClipRegion (0, 0, area.getWidth(), area.getHeight());
        // The flag after isEnabled is the highlight, always false here, so the pixels show the
        // resting and ticked colours and never the hover ones.
        box.drawPopupMenuItem (g, {0, 0, area.getWidth(), area.getHeight()}, item.isSeparator, item.isEnabled, false,
                               item.isTicked, item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
    }

    return areas;
}

// Looks for one pixel of exactly this colour, alpha included. Blended edge pixels do not count, so
// the drawing must cover at least one pixel fully; an empty area gives false.
bool holdsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                return true;

    return false;
}
} // namespace

// The open pop-up with its sub-menu, drawn as the toolkit draws it, in both styles: the image of
// each goes to the test output folder, and the pixels show which style each entry took.
TEST_F (ComboBoxTest, APopUpWithASubMenuDrawsInBothStyles)
{
    // Eight-digit colour texts in the YAML put alpha first, so FF203040 there is 0xff203040 here.
    // The two backgrounds differ, which lets a single pixel tell the styles apart.
    const juce::Colour popupBackground (0xff203040), subBackground (0xff405060), selected (0xffe0a458),
        selectedText (0xff101010), inactive (0xff666666), separator (0xffff0000);

    for (const auto styleSubmenu : {false, true})
    {
        SCOPED_TRACE (styleSubmenu ? "sub-menu style" : "pop-up style");
        // Value 1 is Snare. Only popup sets the selected text colour FF101010, while both maps
        // share the selected background, so the check on Snare holds in either style.
        const auto yaml = std::string ("combobox:\nid: c\nvalue: 1\nlevel_separator: '|'\n"
                                       "items: ['Drums|Kick', 'Drums|Snare', '{{separator}}', 'Bass', 'Empty|{{separator}}']\n"
                                       "style_submenu: ") +
                          (styleSubmenu ? "true" : "false") +
                          "\npopup:\n  background_color: FF203040\n  item_selected_background_color: FFE0A458\n"
                          "  item_selected_text_color: FF101010\n  separator_color: FFFF0000\n  separator_height: 1\n"
                          "sub_popup:\n  background_color: FF405060\n  item_selected_background_color: FFE0A458\n";
        ASSERT_EQ (load (yaml), "loaded");
        auto* combo = model ("c");
        ASSERT_NE (combo, nullptr);
        auto* box = show (*combo);
        ASSERT_NE (box, nullptr);

        // The pop-up the toolkit shows ticks the chosen item; the path's entries are ticked already.
        auto root = *box->getRootMenu();

        // The iterator also enters the sub-menus, as the chosen item may be nested. Entries with
        // id 0 cannot be chosen and keep the tick they have.
        for (juce::PopupMenu::MenuItemIterator it (root, true); it.next();)
            if (it.getItem().itemID != 0)
                it.getItem().isTicked = it.getItem().itemID == box->getSelectedId();

        juce::PopupMenu::MenuItemIterator first (root);
        ASSERT_TRUE (first.next());
        ASSERT_NE (first.getItem().subMenu, nullptr);
        const auto& subMenu = *first.getItem().subMenu;

        juce::Image shot (juce::Image::ARGB, 240, 120, true);
        std::vector<juce::Rectangle<int>> rows, subRows;
        {
            // The inner block ends the drawing context before the image is written and its pixels
            // are read. The columns are 100 wide and start at 0 and 120, so they cannot overlap.
            juce::Graphics g (shot);
            rows = drawPopupColumn (g, *box, root, {0, 0}, 100);
            subRows = drawPopupColumn (g, *box, subMenu, {120, 0}, 100);
        }

        const auto file = svtest::getTestOutputFolder().getChildFile (
            juce::String ("combo_box_popup_") + (styleSubmenu ? "sub_menu_style" : "popup_style") + ".png");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
        // replaces the picture of an earlier run, where the new one would otherwise be appended.
        ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));

        ASSERT_EQ (rows.size(), 4u);    // Drums, the separator, Bass, Empty
        ASSERT_EQ (subRows.size(), 2u); // Kick, Snare
        // Heights of 22 and 2 place Bass at y 24 and Empty at 46, directly below the separator and
        // Bass.
        EXPECT_EQ (rows[0].getHeight(), 22);
        EXPECT_EQ (rows[1].getHeight(), 2);

        // The ticked path: Drums in the pop-up style, with its tick at w - 22; Snare selected.
        EXPECT_EQ (shot.getPixelAt (2, 2), selected);
        EXPECT_TRUE (holdsColour (shot, {78, 5, 12, 12}, selectedText));
        EXPECT_EQ (shot.getPixelAt (122, subRows[1].getY() + 2), selected);

        // The entry that is not chosen takes the style the sub-menus are drawn in.
        EXPECT_EQ (shot.getPixelAt (122, subRows[0].getY() + 2), styleSubmenu ? subBackground : popupBackground);
        EXPECT_EQ (shot.getPixelAt (2, rows[2].getY() + 2), popupBackground);

        // The separator line, and the disabled sub-menu of separators alone written in grey.
        EXPECT_TRUE (holdsColour (shot, rows[1], separator));
        EXPECT_TRUE (holdsColour (shot, rows[3], inactive));
    }
}
} // namespace comboboxtest
