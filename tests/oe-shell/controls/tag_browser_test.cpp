// The tag browser through the real script host: grouping into header tags, the grid of columns
// filled top to bottom, and the selection in click order written through "value" (a script
// binding, an instrument value that takes the picks) and posted to the script.

#include "tag_test_support.h"

#include <oe-shell/engine/row_script.h>

#include <controls/js_tag_browser_control.h>
#include <controls/js_tag_browser_model.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class TagBrowserTest : public tagtest::TagTest
{
protected:
    /** Loads the browser (id "b") and shows its control. */
    JSTagBrowserControl* showBrowser (const std::string& node)
    {
        std::string withId = node;
        withId.insert (withId.size() - 1, ", id: b");

        if (load (withId) != "true")
            return nullptr;

        auto* model = modelWithId<JSTagBrowserModel> ("b");
        return model != nullptr ? show<JSTagBrowserControl> (*model) : nullptr;
    }

    /** The tags as "[Header] tag tag~": a header in brackets, "~" on a tag that ends its group. */
    static std::string describe (const JSTagBrowserControl& control)
    {
        std::string text;

        for (int i = 0; i < control.getNumTags(); ++i)
        {
            const auto* tag = control.getTag (i);
            const auto name = tag->getText().toStdString();
            text += (i > 0 ? " " : "") + (tag->isHeader() ? "[" + name + "]" : name) + (tag->endsGroup ? "~" : "");
        }

        return text;
    }
};

/** A processor side with two instrument values: "mode", one automatable integer 0 to 2 at 1, and
    "picks", four integers that start at -1 (no pick), as a script's array of picks would. */
class ValuesOwner : public oeuitest::EngineUiContextOwner
{
public:
    ValuesOwner()
    {
        using PT = OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        auto& script = engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Mode", PT::Integer, 0, 1, 2, 0, nullptr, "Low|Mid|High"),
             engine_test::controlRow ("Picks", PT::Integer, -1, -1, 127, 0, nullptr, nullptr, 4)});
        std::fill (std::begin (script.storage[1].integers), std::end (script.storage[1].integers), -1);
        picksStorage = script.storage[1].integers;
        engine.rebuildPublishedParameters();

        for (size_t i = 0; i < 2; ++i)
        {
            entries[i].parameter = engine.getPublishedParameters()[i].get();
            entries[i].processor = this;
        }

        mode().automatable = true;
        instruments.push_back (&engine);
    }

    OndrelEngine::OEParameter& mode() { return *entries[0].parameter; }

    std::vector<int> picks() const { return {picksStorage, picksStorage + 4}; }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        for (auto& entry : entries)
            if (entry.parameter->index == id)
                return &entry;

        return nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry.parameter->key == name)
                return &entry;

        return nullptr;
    }

    ParameterEntry entries[2];
    const int32_t* picksStorage = nullptr;
};

class TagBrowserParameterTest : public TagBrowserTest
{
protected:
    void SetUp() override { start (oeuitest::startEngineScripts (owner)); }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    ValuesOwner owner;
};
} // namespace

//==============================================================================
TEST_F (TagBrowserTest, GroupTextsGiveHeadersAndTheLastTagOfAGroupSpansTwoRows)
{
    struct GroupCase
    {
        const char* tags;
        const char* expected;
    };

    const GroupCase cases[] = {
        {"['Fruit|', 'Fruit|Apple', 'Fruit|Pear', 'Veg|', 'Veg|Leek']", "[Fruit] Apple Pear~ [Veg] Leek"},
        // The first text of a group gives the header alone: Apple is not shown.
        {"['Fruit|Apple', 'Fruit|Pear']", "[Fruit] Pear"},
        {"['a', 'b']", "a b"},
        {"['a', 'Fruit|', 'Fruit|Fig']", "a~ [Fruit] Fig"},
        // An empty group name is the group before any header: its tags are plain.
        {"['|x', '|y']", "x y"},
        // Empty texts and empty names give no tag; the name is what follows the first bar.
        {"['', 'a', 'G|', 'G|', 'A|b|c', 'A|d|e']", "a~ [G]~ [A] d|e"},
    };

    auto* control = showBrowser ("{tag_browser: ~, width: 200, height: 200, tag: {height: 22}}");
    ASSERT_NE (control, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tags);
        ASSERT_EQ (run (std::string ("m.tags = ") + c.tags + "; 'ok'"), "ok");
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return describe (*control) == c.expected; }, 5000))
            << describe (*control);
    }

    // The Fruit/Veg list keeps one tag per text, so the tags' indices are the texts'.
    ASSERT_EQ (run ("m.tags = ['Fruit|', 'Fruit|Apple', 'Fruit|Pear', 'Veg|', 'Veg|Leek']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getNumTags() == 5; }, 5000));
    EXPECT_TRUE (control->getTag (0)->isHeader());
    EXPECT_TRUE (control->getTag (3)->isHeader());
    EXPECT_EQ (control->getTag (4)->getText(), "Leek");
}

TEST_F (TagBrowserTest, ColumnsFillTopToBottomInRowsOfTagHeightAndThree)
{
    struct RowsCase
    {
        int height, tagHeight, rows;
    };

    const RowsCase rowCases[] = {
        {100, 22, 4}, {75, 22, 3}, {74, 22, 2}, {10, 22, 0}, {100, 0, 0}, {100, -5, 0}, {0, 22, 0},
    };

    for (const auto& c : rowCases)
        EXPECT_EQ (JSTagBrowserControl::numRowsFor (c.height, c.tagHeight), c.rows)
            << c.height << " / " << c.tagHeight;

    // Four rows of (100 - 3 × 2) / 4 pixels, 2 apart; the fifth tag opens the second column.
    auto* control = showBrowser ("{tag_browser: ~, width: 200, height: 100, tags: [a, b, c, d, e],"
                                 " tag: {height: 22}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (control->getNumTags(), 5);
    const auto step = (100.0 - 3 * 2) / 4 + 2;

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto bounds = control->getTag (i)->getBounds();
        const auto text = std::string (1, (char)('a' + i));
        EXPECT_EQ (bounds.getX(), i < 4 ? 0 : 100);
        EXPECT_NEAR (bounds.getY(), (i % 4) * step, 1.0);
        EXPECT_EQ (bounds.getWidth(), fittedWidth (text, 22));
        // The grid places in fractions of a pixel and rounds the edges; the button is the height.
        EXPECT_NEAR (bounds.getHeight(), 22, 1);
        EXPECT_EQ (control->getTag (i)->getTagButton().getHeight(), 22);
    }

    // The tag before a header takes two rows, so the header starts a row lower; the browser
    // keeps its size.
    ASSERT_EQ (run ("m.tags = ['Fruit|', 'Fruit|Apple', 'Fruit|Pear', 'Veg|', 'Veg|Leek']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getNumTags() == 5; }, 5000));
    const auto rows = [&] (int i) { return (int)std::lround (control->getTag (i)->getY() / step); };
    EXPECT_EQ (std::vector<int> ({rows (0), rows (1), rows (2), rows (3)}), std::vector<int> ({0, 1, 2, 0}));
    EXPECT_EQ (control->getTag (3)->getX(), 100) << "the rows after Pear's two are the next column's";
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    // Without a tag height the grid has no rows of its own: every tag is 0 high.
    ASSERT_EQ (run ("m.tag.height = 0; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getTag (0)->getHeight() == 0; }, 5000));
}

TEST_F (TagBrowserTest, ClicksSelectInClickOrderAndEveryChangeIsWrittenAndPosted)
{
    ASSERT_EQ (run ("_registerBinding('ui', 'sel', []); 'ok'"), "ok");
    auto* control = showBrowser ("{tag_browser: ~, width: 200, height: 100, tags: [a, b, c, d], value&: ui.sel,"
                                 " tag: {height: 22}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (control->getNumTags(), 4);

    // Without a "value" callback the binding still receives the list.
    click (control->getTag (2)->getTagButton());
    EXPECT_EQ (heard (1), "sel [2]");
    click (control->getTag (2)->getTagButton());
    EXPECT_EQ (heard (1), "sel []");

    ASSERT_EQ (run ("m.on('value', v => heard.push('value ' + JSON.stringify(v) + ' ' + Array.isArray(v))); 'ok'"),
               "ok");

    struct ClickCase
    {
        int tag;
        const char* value;
        const char* heard;
        const char* selected;
    };

    const ClickCase clicks[] = {
        {3, "3", "sel [3] | value [3] true", "3"},
        {1, "3,1", "sel [3,1] | value [3,1] true", "1,3"},
        {3, "1", "sel [1] | value [1] true", "1"},
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.tag);
        click (control->getTag (c.tag)->getTagButton());
        EXPECT_EQ (heard (2), c.heard);
        EXPECT_EQ (run ("m.value.join()"), c.value);
        EXPECT_EQ (tagtest::selectedTags (*control), c.selected);
    }

    // An index held twice loses its first occurrence only.
    ASSERT_EQ (run ("m.value = [1, 0, 1]; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return tagtest::selectedTags (*control) == "0,1"; }, 2000));
    click (control->getTag (1)->getTagButton());
    EXPECT_EQ (heard (2), "sel [0,1] | value [0,1] true");

    // New tags show the value again.
    ASSERT_EQ (run ("m.value = [2]; m.tags = ['x', 'y', 'z']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getTag (0)->getText() == "x"; }, 5000));
    EXPECT_EQ (tagtest::selectedTags (*control), "2");
}

TEST_F (TagBrowserTest, APlainValueEntryStoresTheList)
{
    ASSERT_EQ (load ("{tag_browser: ~, id: b, width: 200, height: 100, tags: [a, b, c], tag: {height: 22}}"), "true");
    auto* model = modelWithId<JSTagBrowserModel> ("b");
    ASSERT_NE (model, nullptr);

    // An entry of the property table that holds its own value, as the table is filled before
    // the control exists.
    oeuitest::onScriptThread (*container,
                              [model] (v8::Isolate*)
                              {
                                  model->getProperties()["value"] = UiProperty (std::vector<double>());
                                  return true;
                              });

    auto* control = show<JSTagBrowserControl> (*model);
    ASSERT_NE (control, nullptr);
    click (control->getTag (2)->getTagButton());
    click (control->getTag (0)->getTagButton());

    const auto* entry = model->findBoundProperty ("value");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (std::get<std::vector<double>> (entry->getStoredValue()), std::vector<double> ({2.0, 0.0}));
    EXPECT_EQ (run ("m.value.join()"), "2,0");
}

TEST_F (TagBrowserTest, TheScriptsListsMustBeArrays)
{
    ASSERT_EQ (load ("{tag_browser: ~, id: e1, tags: [a, b], value: [1]}"), "true");
    ASSERT_EQ (run ("globalThis.m = ui.getControlById('e1'); 'ok'"), "ok");

    struct ErrorCase
    {
        const char* given;
        const char* expected;
    };

    const ErrorCase cases[] = {
        {"thrown(() => { m.tags = 'a|b'; })", "TypeError: Expected an array"},
        {"thrown(() => { m.value = 1; })", "TypeError: Expected an array"},
        {"thrown(() => { m.value = undefined; })", "TypeError: Expected an array"},
        {"[m.tags.join(), m.value.join()].join(' ')", "a,b 1"},
        {"m.value = ['2', 'x']; m.value.map(String).join()", "2,NaN"},
        {"ui.TagBrowser({tags: 'a', value: 2}).tags.length", "0"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (c.given), c.expected) << c.given;
}

//==============================================================================
// Bound to an instrument value, the picks are passed on to it as they change, and the browser
// shows what the value holds: one value takes the newest pick, a value of several elements one
// pick an element, as many as it has, and -1 where no pick reaches.
TEST_F (TagBrowserParameterTest, AValueBoundToAnInstrumentValueTakesThePicks)
{
    auto* modes = showBrowser ("{tag_browser: ~, width: 200, height: 100, tags: [Low, Mid, High],"
                               " value&: instrument.mode, tag: {height: 22}}");
    ASSERT_NE (modes, nullptr);
    ASSERT_EQ (modes->getNumTags(), 3);
    ASSERT_EQ (
        run ("globalThis.modes = m; m.on('value', v => heard.push('mode ' + JSON.stringify(v))); 'ok'"),
        "ok");

    // The value's one index is the pick shown.
    EXPECT_EQ (run ("modes.value.join()"), "1");
    EXPECT_EQ (tagtest::selectedTags (*modes), "1");

    struct ModeClick
    {
        int tag;
        const char* heard; // the callback: the list as the click left it
        double mode;       // the instrument value afterwards
        const char* value; // what the browser holds then, read back
        const char* selected;
    };

    // A pick switched on is the newest; one switched off leaves the value as it is. Read back,
    // the value selects its index without switching the others off.
    const ModeClick modeClicks[] = {
        {0, "mode [1,0]", 0.0, "0", "0,1"},
        {2, "mode [0,2]", 2.0, "2", "0,1,2"},
        {2, "mode []", 2.0, "", "0,1"},
    };

    for (const auto& c : modeClicks)
    {
        SCOPED_TRACE (c.heard);
        click (modes->getTag (c.tag)->getTagButton());
        EXPECT_EQ (heard (1), c.heard);
        EXPECT_DOUBLE_EQ (owner.mode().getValue(), c.mode);
        EXPECT_EQ (run ("modes.value.join()"), c.value);
        EXPECT_EQ (tagtest::selectedTags (*modes), c.selected);
    }

    // Four elements: the picks in order from the first, -1 after the last pick; a fifth pick finds
    // no element, and the browser holds what the value holds. Ten tags, so that indices up to 9
    // name one.
    auto* picks =
        showBrowser ("{tag_browser: ~, width: 400, height: 100, tags: [a, b, c, d, e, f, g, h, i, j],"
                     " value&: instrument.picks, tag: {height: 22}}");
    ASSERT_NE (picks, nullptr);
    ASSERT_EQ (run ("m.on('value', v => heard.push('picks ' + JSON.stringify(v))); 'ok'"), "ok");
    EXPECT_EQ (run ("m.value.join()"), "") << "elements of -1 are no picks";
    EXPECT_EQ (tagtest::selectedTags (*picks), "");

    struct PicksClick
    {
        int tag;
        const char* heard;
        std::vector<int> picks; // the instrument value's elements afterwards
        const char* value;
    };

    const PicksClick picksClicks[] = {
        {3, "picks [3]", {3, -1, -1, -1}, "3"},
        {7, "picks [3,7]", {3, 7, -1, -1}, "3,7"},
        {3, "picks [7]", {7, -1, -1, -1}, "7"},
        {0, "picks [7,0]", {7, 0, -1, -1}, "7,0"},
        {5, "picks [7,0,5]", {7, 0, 5, -1}, "7,0,5"},
        {9, "picks [7,0,5,9]", {7, 0, 5, 9}, "7,0,5,9"},
        {8, "picks [7,0,5,9,8]", {7, 0, 5, 9}, "7,0,5,9"},
    };

    for (const auto& c : picksClicks)
    {
        SCOPED_TRACE (c.heard);
        click (picks->getTag (c.tag)->getTagButton());
        EXPECT_EQ (heard (1), c.heard);
        EXPECT_EQ (owner.picks(), c.picks);
        EXPECT_EQ (run ("m.value.join()"), c.value);
    }
}
