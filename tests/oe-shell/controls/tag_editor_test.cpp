// The tag editor through the real script host: its lists from the description, the script and
// bindings, the flowing layout and growth of its component, and what clicks on its tags select
// and post.

#include "tag_test_support.h"

#include <controls/js_tag_editor_control.h>
#include <controls/js_tag_editor_model.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
struct TextCase
{
    std::string given;
    const char* expected;
};

class TagEditorTest : public tagtest::TagTest
{
protected:
    /** Loads the editor (id "e") and shows its control. */
    JSTagEditorControl* showEditor (const std::string& node)
    {
        std::string withId = node;
        withId.insert (withId.size() - 1, ", id: e");

        if (load (withId) != "true")
            return nullptr;

        auto* model = modelWithId<JSTagEditorModel> ("e");
        return model != nullptr ? show<JSTagEditorControl> (*model) : nullptr;
    }

    /** Waits until the control shows that many tags. */
    static bool showsTags (const JSTagEditorControl& control, int count)
    {
        return svtest::pumpMessagesUntil ([&] { return control.getNumTags() == count; }, 5000);
    }
};
} // namespace

//==============================================================================
TEST_F (TagEditorTest, TheListsOfADescriptionAndOfOptions)
{
    const char* const readBack = "[m.tags.join('/'), m.value.join('/'), m.action, m.removeAction, m.editable].join()";

    const TextCase descriptions[] = {
        {"{tag_editor: ~}", ",,,,false"},
        {"{tag_editor: ~, tags: [a, b], value: [1, 0.5], action: act.toggled, remove_action: act.removed,"
         " editable: true}",
         "a/b,1/0.5,act.toggled,act.removed,true"},
        // What is no list of texts or numbers, or no flag, keeps the value.
        {"{tag_editor: ~, tags: a, value: [1, x], editable: maybe}", ",,,,false"},
    };

    int index = 0;

    for (const auto& c : descriptions)
    {
        SCOPED_TRACE (c.given);
        const auto id = "d" + std::to_string (index++);
        std::string node = c.given;
        node.insert (node.size() - 1, ", id: " + id);
        ASSERT_EQ (load (node), "true");
        ASSERT_EQ (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m"), "object");
        EXPECT_EQ (run (readBack), c.expected);
    }

    const TextCase options[] = {
        {"{tags: ['x', 2], value: ['1', true], removeAction: 5, editable: 1}", "x/2,1/1,,5,true"},
        // An options object's lists must be arrays; anything else is passed over.
        {"{tags: 'abc', value: 3, action: 'act.toggled'}", ",,act.toggled,,false"},
    };

    for (const auto& c : options)
    {
        SCOPED_TRACE (c.given);
        ASSERT_EQ (run (std::string ("globalThis.m = ui.TagEditor(") + c.given + "); 'made'"), "made");
        EXPECT_EQ (run (readBack), c.expected);
    }

    // The script's lists must be arrays: anything else throws and changes nothing.
    const TextCase assignments[] = {
        {"thrown(() => { m.tags = 'abc'; })", "TypeError: Expected an array"},
        {"thrown(() => { m.value = 5; })", "TypeError: Expected an array"},
        {readBack, ",,act.toggled,,false"},
        {"m.tags = ['p', 'q']; m.value = [1]; m.tags.push('r'); m.editable = 'yes'; " + std::string (readBack),
         "p/q,1,act.toggled,,true"},
    };

    for (const auto& c : assignments)
        EXPECT_EQ (run (c.given), c.expected) << c.given;
}

TEST_F (TagEditorTest, TagsFlowLeftToRightWithTheirMarginsAndZeroHighByDefault)
{
    struct LayoutCase
    {
        const char* node;
        int height, border;
    };

    const LayoutCase cases[] = {
        {"{tag_editor: ~, width: 300, height: 40, tags: [a, bb, ccc], tag: {height: 20, border_size: 2}}", 20, 2},
        {"{tag_editor: ~, width: 300, height: 40, tags: [a, bb, ccc], tag: {height: 16}}", 16, 0},
        {"{tag_editor: ~, width: 300, height: 40, tags: [a, bb, ccc]}", 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        controls.clear();
        auto* control = showEditor (c.node);
        ASSERT_NE (control, nullptr);
        ASSERT_EQ (control->getNumTags(), 3);

        int x = c.border;

        for (int i = 0; i < 3; ++i)
        {
            const auto text = std::string ((size_t)i + 1, (char)('a' + i));
            const auto width = fittedWidth (text, c.height);
            EXPECT_EQ (control->getTag (i)->getBounds(), juce::Rectangle<int> (x, c.border, width, c.height)) << i;
            x += width + 2 * c.border;
        }

        EXPECT_EQ (control->getHeight(), 40) << "one row grows nothing";
    }
}

TEST_F (TagEditorTest, ARowThatReachesTheDeclaredWidthGrowsTheComponentByOneRow)
{
    const auto share = [] (const char* text) { return fittedWidth (text, 20) + 4; };
    const auto wide = share ("Apple") + share ("Pear");

    struct GrowthCase
    {
        int width;
        std::vector<std::string> tags;
        int height;
    };

    // Rows of tags 20 high with a border of 2: 24 pixels each.
    const GrowthCase cases[] = {
        {wide + 1, {"Apple", "Pear"}, 24},
        {wide, {"Apple", "Pear"}, 48},
        {wide - 1, {"Apple", "Pear", "Apple", "Pear"}, 24 + 3 * 24},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        controls.clear();
        std::string tags;

        for (const auto& tag : c.tags)
            tags += (tags.empty() ? "" : ", ") + tag;

        auto* control = showEditor ("{tag_editor: ~, width: " + std::to_string (c.width) +
                                    ", height: 24, tag: {height: 20, border_size: 2}, tags: [" + tags + "]}");
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getHeight(), c.height);
        EXPECT_EQ (control->getWidth(), c.width);

        // A control made again for the model (whose tag font is then already the control's) is
        // given the declared bounds once built, and grows all the same.
        controls.clear();
        auto* model = modelWithId<JSTagEditorModel> ("e");
        ASSERT_NE (model, nullptr);
        control = show<JSTagEditorControl> (*model);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getHeight(), c.height) << "made again";

        // Setting the tags again starts from the declared height.
        ASSERT_EQ (run ("m.tags = ['Fig']; 'ok'"), "ok");
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getHeight() == 24; }, 5000))
            << control->getHeight();
    }
}

TEST_F (TagEditorTest, ClicksKeepOneTagSelectedAndPostEveryIndex)
{
    auto* control = showEditor ("{tag_editor: ~, width: 300, height: 24, tags: [a, b, c], action: act.toggled,"
                                " tag: {height: 20}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (control->getNumTags(), 3);

    struct ClickCase
    {
        int tag;
        const char* selected;
        const char* heard;
    };

    // A second tag deselects the first; the selected tag clicked again deselects itself and is
    // posted all the same.
    const ClickCase clicks[] = {
        {0, "0", "toggled 0"},
        {2, "2", "toggled 2"},
        {2, "", "toggled 2"},
        {1, "1", "toggled 1"},
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.tag);
        click (control->getTag (c.tag)->getTagButton());
        EXPECT_EQ (tagtest::selectedTags (*control), c.selected);
        EXPECT_EQ (heard (1), c.heard);
    }

    // The clicks left the model's value alone; without an action only the display changes.
    EXPECT_EQ (run ("m.value.length"), "0");
    ASSERT_EQ (run ("m.action = ''; 'ok'"), "ok");
    click (control->getTag (0)->getTagButton());
    EXPECT_EQ (tagtest::selectedTags (*control), "0");
    EXPECT_TRUE (heardNothing());
}

TEST_F (TagEditorTest, TheValueAddsSelectionsAndAnEmptyValueClearsThem)
{
    auto* control = showEditor ("{tag_editor: ~, width: 300, height: 24, tags: [a, b, c], tag: {height: 20}}");
    ASSERT_NE (control, nullptr);
    click (control->getTag (0)->getTagButton());

    const TextCase cases[] = {
        {"[2]", "0,2"},
        {"[]", ""},
        {"[1.7]", "1"},
        {"[]", ""},
        {"[-1, 99, NaN, 'x', 3]", ""},
        {"[-0.5, 2.999]", "0,2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_EQ (run (std::string ("m.value = ") + c.given + "; 'ok'"), "ok");
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return tagtest::selectedTags (*control) == c.expected; }, 2000))
            << tagtest::selectedTags (*control);
    }

    // A rebuild selects nothing until the value is set again. An empty text gives no tag, so
    // the value's indices are the tags' then, not the texts'.
    ASSERT_EQ (run ("m.tags = ['', 'x', 'y']; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getTag (0)->getText() == "x"; }, 5000));
    EXPECT_EQ (control->getNumTags(), 2);
    EXPECT_EQ (tagtest::selectedTags (*control), "");
    ASSERT_EQ (run ("m.value = [1]; 'ok'"), "ok");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return tagtest::selectedTags (*control) == "1"; }, 2000));
    EXPECT_EQ (control->getTag (1)->getText(), "y");
}

TEST_F (TagEditorTest, EditableTagsPostTheirRemovalAndKeepTheTag)
{
    auto* control = showEditor ("{tag_editor: ~, width: 300, height: 24, tags: [a, b], editable: true,"
                                " remove_action: act.removed, action: act.toggled, tag: {height: 20, cancel: {x: 2}}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (control->getNumTags(), 2);

    // The "X" was fitted at the first layout, and every tag is wider by it from then on.
    const auto fittedX = fittedWidth ("X", 20);
    EXPECT_EQ (run ("m.tag.cancel.width"), std::to_string (fittedX));

    for (int i = 0; i < 2; ++i)
    {
        auto* tag = control->getTag (i);
        ASSERT_NE (tag->getCancelButton(), nullptr);
        EXPECT_EQ (tag->getWidth(), fittedWidth (i == 0 ? "a" : "b", 20) + 2 + fittedX);
    }

    click (*control->getTag (1)->getCancelButton());
    EXPECT_EQ (heard (1), "removed 1");
    EXPECT_EQ (control->getNumTags(), 2);
    EXPECT_EQ (tagtest::selectedTags (*control), "");

    ASSERT_EQ (run ("m.removeAction = ''; 'ok'"), "ok");
    click (*control->getTag (0)->getCancelButton());
    EXPECT_TRUE (heardNothing());

    // Not editable: the tags are rebuilt without "X".
    ASSERT_EQ (run ("m.editable = false; 'ok'"), "ok");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getNumTags() == 2 && control->getTag (0)->getCancelButton() == nullptr; }, 5000));
}

TEST_F (TagEditorTest, BoundEditableRebuildsTheTagsABoundActionDoesNot)
{
    ASSERT_EQ (run ("_registerBinding('ed', 'editable', false); _registerBinding('ed', 'action', 'act.toggled');"
                    " _registerBinding('ed', 'tags', ['a', 'b']); 'ok'"),
               "ok");
    auto* control = showEditor ("{tag_editor: ~, width: 300, height: 24, tags&: ed.tags, editable&: ed.editable,"
                                " action&: ed.action, tag: {height: 20}}");
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (control->getNumTags(), 2);
    EXPECT_EQ (control->getTag (0)->getCancelButton(), nullptr);

    run ("_updateBinding('ed', 'editable', true)");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->getNumTags() == 2 && control->getTag (0)->getCancelButton() != nullptr; }, 5000));

    auto* first = control->getTag (0);
    run ("_updateBinding('ed', 'action', 'act.removed')");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return run ("m.action") == "act.removed"; }, 5000));
    EXPECT_EQ (control->getTag (0), first) << "the tags stay";
    click (first->getTagButton());
    EXPECT_EQ (heard (1), "removed 0");

    run ("_updateBinding('ed', 'tags', ['p', 'q', 'r'])");
    EXPECT_TRUE (showsTags (*control, 3));
}

TEST_F (TagEditorTest, SizesTooLargeToAddUpStopAtTheLargestSize)
{
    ASSERT_EQ (load ("{tag_editor: ~, id: e, width: 300, height: 24, tags: [a, b], editable: true,"
                     " tag: {height: 20}}"),
               "true");
    auto* model = modelWithId<JSTagEditorModel> ("e");
    ASSERT_NE (model, nullptr);

    // Inside a window, as the editor shows it: a desktop window cannot be that large.
    juce::Component window;
    auto* control = dynamic_cast<JSTagEditorControl*> (model->createControl());
    controls.emplace_back (control);
    ASSERT_NE (control, nullptr);
    window.addAndMakeVisible (control);
    constexpr auto largest = std::numeric_limits<int>::max();

    struct SizeCase
    {
        const char* style;
        int width, height;
    };

    // A script may give any int: the tags' widths and the rows the component grows by are summed
    // without wrapping round to a negative size (which the component would take as 0).
    // (A width of 0 is not checked.) Each tag alone is wider than the component: a row each.
    const SizeCase cases[] = {
        {"m.tag.cancel.x = 2147483647; m.tag.cancel.width = 2147483647", largest, 24 + 2 * 20},
        {"m.tag.cancel.x = 0; m.tag.cancel.width = 0; m.tag.height = 1500000000", largest, largest},
        {"m.tag.cancel.width = 0; m.tag.height = 20; m.tag.borderSize = 2147483647", 0, largest},
        {"m.tag.borderSize = 0; m.tag.cancel.x = 2147483647", largest, 24 + 2 * 20},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        ASSERT_EQ (run (std::string (c.style) + "; 'ok'"), "ok");
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->getHeight() == c.height; }, 5000))
            << control->getHeight();

        ASSERT_EQ (control->getNumTags(), 2);

        for (int i = 0; i < 2 && c.width != 0; ++i)
            EXPECT_EQ (control->getTag (i)->getPreferredWidth(), c.width) << i;
    }
}
