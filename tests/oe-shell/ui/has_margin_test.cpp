// The margin mixin: the description's "margin" forms, the script's margin object and options,
// and the binding of the margin family.

#include "mixin_test_models.h"

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <string>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

namespace
{
class MarginScriptTest : public oeuitest::ScriptHostTest
{
protected:
    /** The four sides of the script value the expression gives, as "left top right bottom". */
    std::string sidesOf (const std::string& expression)
    {
        return evaluate (container,
                         "(m => [m.left, m.top, m.right, m.bottom].join(' '))((" + expression + ").margin)");
    }
};

std::string showMargins (const Margins& margins)
{
    return std::to_string (margins.left) + " " + std::to_string (margins.top) + " " +
           std::to_string (margins.right) + " " + std::to_string (margins.bottom);
}
} // namespace

TEST (MarginYaml, EveryFormOfTheMarginEntry)
{
    struct Case
    {
        const char* yaml;
        const char* expected; // left top right bottom
    };

    // A scalar is all four sides; a map starts every side at "other" (0 without one) and lets
    // each named side override it. Integers go through yaml-cpp, whose base follows the prefix
    // and which refuses a text with anything after the number.
    const Case cases[] = {
        {"{}", "0 0 0 0"},
        {"{margin: 6}", "6 6 6 6"},
        {"{margin: -5}", "-5 -5 -5 -5"},
        {"{margin: 0x10}", "16 16 16 16"},
        {"{margin: 010}", "8 8 8 8"},
        {"{margin: 5px}", "0 0 0 0"},
        {"{margin: 4.5}", "0 0 0 0"},
        {"{margin: ~}", "0 0 0 0"},
        {"{margin: [1, 2]}", "0 0 0 0"},
        {"{margin: 99999999999}", "0 0 0 0"},
        {"{margin: {other: 2, left: 10}}", "10 2 2 2"},
        {"{margin: {left: 10}}", "10 0 0 0"},
        {"{margin: {left: abc}}", "0 0 0 0"},
        {"{margin: {other: abc, top: 3}}", "0 3 0 0"},
        {"{margin: {other: 0x4, bottom: 010, right: [1]}}", "4 4 4 8"},
        {"{margin: {other: 1, left: 2, top: 3, right: 4, bottom: 5}}", "2 3 4 5"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (showMargins (marginsFromYaml (YAML::Load (c.yaml))), c.expected) << c.yaml;
}

TEST_F (MarginScriptTest, OptionsSetTheSidesInTheirOrder)
{
    struct Case
    {
        const char* options;
        const char* expected; // left top right bottom
    };

    // The number of "margin" first (an object counts as 0), then its own "other", then its own
    // sides, each through ToInt32. Only own properties count, and a value whose reading throws
    // keeps what the step before gave.
    const Case cases[] = {
        {"{}", "0 0 0 0"},
        {"{margin: 4}", "4 4 4 4"},
        {"{margin: '4'}", "4 4 4 4"},
        {"{margin: 3.9}", "3 3 3 3"},
        {"{margin: -5}", "-5 -5 -5 -5"},
        {"{margin: 'wide'}", "0 0 0 0"},
        {"{margin: 2 ** 32 + 7}", "7 7 7 7"},
        {"{margin: null}", "0 0 0 0"},
        {"{margin: undefined}", "0 0 0 0"},
        {"{margin: {left: 3}}", "3 0 0 0"},
        {"{margin: {other: 2, top: 7}}", "2 7 2 2"},
        {"{margin: {other: '6', right: 'x'}}", "6 6 0 6"},
        {"{margin: Object.create({left: 3})}", "0 0 0 0"},
        {"Object.create({margin: 9})", "0 0 0 0"},
        {"{margin: {other: 2, get left() { throw 'no'; }}}", "2 2 2 2"},
        {"{get margin() { throw 'no'; }}", "0 0 0 0"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (sidesOf ("OndrelEngine.UI.MixinBox(" + std::string (c.options) + ")"), c.expected)
            << c.options;
}

TEST_F (MarginScriptTest, TheDescriptionReachesTheSidesThroughTheLoader)
{
    ASSERT_NE (mixintest::loadBox (container, "{test_mixin_box: ~, margin: {other: 0x2, left: 010}}"),
               nullptr);
    EXPECT_EQ (sidesOf ("box"), "8 2 2 2");

    ASSERT_NE (mixintest::loadBox (container, "{test_mixin_box: ~, margin: 5px}"), nullptr);
    EXPECT_EQ (sidesOf ("box"), "0 0 0 0");
}

TEST_F (MarginScriptTest, TheMarginObjectIsOneReadOnlyObjectWithFourSides)
{
    EXPECT_EQ (
        evaluate (container,
                  "const b = OndrelEngine.UI.MixinBox({margin: 1});"
                  "const first = b.margin;"
                  "b.margin = 12;"
                  "b.margin.other = 30;"
                  "b.margin.left = 12;"
                  "b.margin.top = '40';"
                  "b.margin.right = {};"
                  "let strict; try { (function () { 'use strict'; b.margin = 3; })(); } catch (e) {"
                  " strict = e instanceof TypeError; }"
                  "[first === b.margin, strict,"
                  " b.margin.left, b.margin.top, b.margin.right, b.margin.bottom, b.margin.other].join()"),
        "true,true,12,40,0,1,30");
}

TEST_F (MarginScriptTest, EveryWriteReachesTheControlWithItsOwnCopy)
{
    auto* model = mixintest::modelOf (container, "globalThis.box = OndrelEngine.UI.MixinBox({margin: 2})");
    ASSERT_NE (model, nullptr);
    auto control = mixintest::makeControl (*model);
    EXPECT_EQ (control->getBorder(), juce::BorderSize<int> (2)) << "the control applies the margins it finds";

    // Each write posts its own call, the same value twice included, and each call carries the
    // sides as that write left them, whatever the script changed since.
    evaluate (container, "box.margin.left = 12; box.margin.left = 12; box.margin.bottom = -1;");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->marginsSeen.size() == 3; }));
    EXPECT_EQ (control->marginsSeen[0], (Margins{12, 2, 2, 2}));
    EXPECT_EQ (control->marginsSeen[1], (Margins{12, 2, 2, 2}));
    EXPECT_EQ (control->marginsSeen[2], (Margins{12, 2, 2, -1}));
    EXPECT_EQ (control->getBorder(), juce::BorderSize<int> (2, 12, -1, 2));

    // Without a control a write only changes the model; the posted call finds nobody.
    control.reset();
    EXPECT_EQ (evaluate (container, "box.margin.top = 9; box.margin.top"), "9");
    svtest::pumpMessagesFor (20);
}

TEST_F (MarginScriptTest, BoundValuesDecideEverySideOnEachChange)
{
    // "margin&" gives every side, "margin.left&" the left one; a plain "other" next to a binding
    // is not in the property table, so the first reload replaces it.
    evaluate (container, "_registerBinding('sizes', 'all', 5); _registerBinding('sizes', 'left', 1);");
    auto* model = mixintest::loadBox (container, "{test_mixin_box: ~, margin&: sizes.all,"
                                                 " margin: {other: 3, left&: sizes.left}}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (sidesOf ("box"), "1 5 5 5");

    evaluate (container, "box.margin.top = 40; _updateBinding('sizes', 'left', 7);");
    EXPECT_EQ (sidesOf ("box"), "7 5 5 5") << "the reload replaces what the script set";

    evaluate (container, "_updateBinding('sizes', 'all', 0x10);");
    EXPECT_EQ (sidesOf ("box"), "7 16 16 16");

    // A source that does not exist binds nothing; the description's values stay.
    ASSERT_NE (mixintest::loadBox (container, "{test_mixin_box: ~, margin: {other: 3, left&: nowhere.left}}"),
               nullptr);
    EXPECT_EQ (sidesOf ("box"), "3 3 3 3");
}

TEST_F (MarginScriptTest, AMarginObjectKeptAfterItsModelWentDoesNothing)
{
    evaluate (container, "globalThis.kept = OndrelEngine.UI.MixinBox({margin: 4}).margin; kept.left");
    EXPECT_EQ (evaluate (container, "kept.left"), "4");

    const auto before = mixintest::MixinTestModel::numAlive.load();
    ASSERT_TRUE (OndrelEngine::testing::eventually (
        [&]
        {
            oeuitest::onScriptThread (container,
                                      [] (v8::Isolate* isolate)
                                      {
                                          isolate->LowMemoryNotification();
                                          return true;
                                      });
            return mixintest::MixinTestModel::numAlive.load() < before;
        }));

    EXPECT_EQ (evaluate (container, "kept.left = 8; [typeof kept.left, typeof kept.top].join()"),
               "undefined,undefined");
}
