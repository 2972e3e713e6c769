// The font mixin: the alignment names, the rebuild of what a control draws with, and the
// script's and the description's font values.

#include "mixin_test_models.h"

#include <ui/ui_assets.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

namespace
{
class FontScriptTest : public oeuitest::ScriptHostTest
{
protected:
    /** The five values of the script value the expression gives, joined by "|". */
    std::string fontOf (const std::string& expression)
    {
        return evaluate (container,
                         "(b => [b.font, b.fontSize, b.fontKerning, b.textColor, b.textAlign].join('|'))(" +
                             expression + ")");
    }
};
} // namespace

TEST (FontAlignment, OnlyTheElevenNamesAreKnown)
{
    struct Case
    {
        const char* name;
        int flags; // -1: not in the table
    };

    const Case cases[] = {
        {"centered left", 33},
        {"centered right", 34},
        {"left", 1},
        {"right", 2},
        {"center", 36},
        {"top left", 9},
        {"top right", 10},
        {"top center", 12},
        {"bottom left", 17},
        {"bottom right", 18},
        {"bottom center", 20},
        // Near misses: other spellings, other case, a lone edge, blanks around a name.
        {"centre", -1},
        {"Center", -1},
        {"middle", -1},
        {"top", -1},
        {"bottom", -1},
        {"centered", -1},
        {" left", -1},
        {"", -1},
    };

    for (const auto& c : cases)
    {
        int flags = -1;
        EXPECT_EQ (findTextAlignment (c.name, flags), c.flags != -1) << c.name;
        EXPECT_EQ (flags, c.flags) << c.name;
    }

    EXPECT_EQ (textAlignTable().size(), 11u);
}

TEST (FontLook, ARebuildTakesOnlyWhatItUnderstands)
{
    svtest::TempFolder root;
    UiAssets assets (root.get());

    struct Case
    {
        const char* textColor;
        const char* textAlign;
        juce::uint32 expectedColour;
        int expectedJustification;
    };

    // Each rebuild starts from the previous case's look: a colour or an alignment that is not
    // understood keeps what the look had.
    const Case cases[] = {
        {"ffffff", "center", 0xffffffff, 36}, {"red", "bottom center", 0xffff0000, 20},
        {"zz", "left", 0xffff0000, 1},        {"00000000", "Center", 0x00000000, 1},
        {"FF0000", "middle", 0xffff0000, 1},  {"", "centered left", 0xffff0000, 33},
    };

    FontLook look;
    EXPECT_EQ (look.textColour.getARGB(), 0u);
    EXPECT_EQ (look.font, &sharedDefaultUiFont());
    EXPECT_EQ (look.justification.getFlags(), 36);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.textColor) + " / " + c.textAlign);
        FontValues values;
        values.textColor = c.textColor;
        values.textAlign = c.textAlign;
        look.rebuild (&assets, values);
        EXPECT_EQ (look.textColour.getARGB(), c.expectedColour);
        EXPECT_EQ (look.justification.getFlags(), c.expectedJustification);
    }
}

TEST (FontLook, TheFontComesFromTheCacheAndStaysWithoutAssets)
{
    svtest::TempFolder root;
    UiAssets assets (root.get());
    FontLook look;
    FontValues values;

    look.rebuild (&assets, values);
    auto* const defaultLook = look.font;
    EXPECT_EQ (defaultLook, makeUiFont (assets, "", 15.0f, 0.0f));
    EXPECT_FLOAT_EQ (defaultLook->getHeight(), 15.0f);

    values.fontSize = 20.0;
    values.fontKerning = 0.25;
    look.rebuild (&assets, values);
    EXPECT_EQ (look.font, makeUiFont (assets, "", 20.0f, 0.25f));
    EXPECT_FLOAT_EQ (look.font->getHeight(), 20.0f);

    // A size or kerning the script made NaN, or one beyond a float, would reach the toolkit
    // unclamped: the font stays.
    for (const auto& [size, kerning] : {std::pair{std::nan (""), 0.0}, std::pair{1e300, 0.0},
                                        std::pair{12.0, std::nan ("")}, std::pair{12.0, -HUGE_VAL}})
    {
        values.fontSize = size;
        values.fontKerning = kerning;
        look.rebuild (&assets, values);
        EXPECT_EQ (look.font, makeUiFont (assets, "", 20.0f, 0.25f)) << size << " / " << kerning;
    }

    // No assets, no font cache: the font stays, the colour still follows.
    values.fontSize = 30.0;
    values.textColor = "blue";
    auto* const before = look.font;
    look.rebuild (nullptr, values);
    EXPECT_EQ (look.font, before);
    EXPECT_EQ (look.textColour, juce::Colours::blue);
}

TEST_F (FontScriptTest, OptionsAndAccessorsConvertWhatTheyAreGiven)
{
    struct Case
    {
        const char* options;
        const char* expected; // font|fontSize|fontKerning|textColor|textAlign
    };

    // Texts through the script's string conversion, numbers through its number conversion;
    // nothing is checked, and only own properties count.
    const Case cases[] = {
        {"{}", "|15|0|ffffff|center"},
        {"{font: 12, fontSize: '18', fontKerning: 0.5}", "12|18|0.5|ffffff|center"},
        {"{fontSize: 'big', textColor: undefined, textAlign: 'middle'}", "|NaN|0|undefined|middle"},
        {"{textColor: 'FF0000', textAlign: 'bottom center'}", "|15|0|FF0000|bottom center"},
        {"Object.create({font: 'Inter', fontSize: 30})", "|15|0|ffffff|center"},
        {"{font: Symbol('no'), get fontSize() { throw 'no'; }, textAlign: 'left'}", "|15|0|ffffff|left"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (fontOf ("OndrelEngine.UI.MixinBox(" + std::string (c.options) + ")"), c.expected)
            << c.options;

    EXPECT_EQ (
        evaluate (
            container,
            "const b = OndrelEngine.UI.MixinBox({});"
            "b.font = 12; b.fontSize = '18'; b.textAlign = 'middle';"
            "let refused; try { b.textColor = Symbol('no'); } catch (e) { refused = e instanceof TypeError; }"
            "[typeof b.font, b.font, typeof b.fontSize, b.fontSize, b.textAlign, b.textColor, "
            "refused].join()"),
        "string,12,number,18,middle,ffffff,true");
}

TEST_F (FontScriptTest, TheDescriptionsValuesAreKeptAsGiven)
{
    // Scalars are texts whatever they look like; sizes decode as yaml-cpp decodes a double.
    // Anything else keeps the value.
    const mixintest::DescriptionCase cases[] = {
        {"{test_mixin_box: ~}", "|15|0|ffffff|center"},
        {"{test_mixin_box: ~, font: 12, font_size: 20.5, font_kerning: -0.1, text_color: zz, text_align: "
         "Center}",
         "12|20.5|-0.1|zz|Center"},
        {"{test_mixin_box: ~, font: ~, font_size: abc, font_kerning: [1], text_color: {a: 1}, text_align: "
         "[left]}",
         "|15|0|ffffff|center"},
        {"{test_mixin_box: ~, font_size: .inf, text_color: 00000000}", "|Infinity|0|00000000|center"},
    };

    mixintest::expectDescriptionsReadBack (container, cases, [&] { return fontOf ("box"); });
}

TEST_F (FontScriptTest, EveryChangeRebuildsTheControlFromItsOwnCopy)
{
    auto* model = mixintest::modelOf (
        container, "globalThis.box = OndrelEngine.UI.MixinBox({textColor: 'red', textAlign: 'top left'})");
    ASSERT_NE (model, nullptr);

    // The control applies the model's values when it is made; the model was not told anything yet.
    auto control = mixintest::makeControl (*model);
    EXPECT_EQ (control->fontsSeen.size(), 1u);
    EXPECT_EQ (control->FontListener::textColour, juce::Colours::red);
    EXPECT_EQ (control->getJustificationType().getFlags(), 9);

    // Two writes of the same value post two calls; each carries all five values as its write
    // left them. Texts that are not understood leave the look as it was.
    evaluate (container,
              "box.fontSize = 20; box.fontSize = 20; box.textAlign = 'middle'; box.textColor = 'blue';");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->fontsSeen.size() == 5; }));
    EXPECT_EQ (control->fontsSeen[1].fontSize, 20.0);
    EXPECT_EQ (control->fontsSeen[2].fontSize, 20.0);
    EXPECT_EQ (control->fontsSeen[2].textAlign, "top left");
    EXPECT_EQ (control->fontsSeen[3].textAlign, "middle");
    EXPECT_EQ (control->fontsSeen[3].textColor, "red");
    EXPECT_EQ (control->fontsSeen[4].textColor, "blue");
    EXPECT_EQ (control->getJustificationType().getFlags(), 9);
    EXPECT_EQ (control->FontListener::textColour, juce::Colours::blue);
    EXPECT_EQ (evaluate (container, "box.textAlign"), "middle");

    // A change after the control went changes the model and posts a call that finds nobody.
    control.reset();
    EXPECT_EQ (evaluate (container, "box.font = 'Inter'; box.font"), "Inter");
    svtest::pumpMessagesFor (20);
}

TEST_F (FontScriptTest, ABoundSizeFollowsItsSourceWhileTheTypefaceStays)
{
    evaluate (container, "_registerBinding('look', 'size', 22);");
    auto* model = mixintest::loadBox (
        container, "{test_mixin_box: ~, font: Inter, font_size: 9, font_size&: look.size}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (fontOf ("box"), "Inter|22|0|ffffff|center") << "the binding is read once as the box is made";

    evaluate (container, "box.font = 'Mono'; _updateBinding('look', 'size', 30);");
    EXPECT_EQ (fontOf ("box"), "Mono|30|0|ffffff|center");

    // Without any of the five "&" keys nothing is bound and nothing posted before a change.
    ASSERT_NE (mixintest::loadBox (container, "{test_mixin_box: ~, font_size: 9}", "plain"), nullptr);
    auto* plain = mixintest::modelOf (container, "plain");
    auto control = mixintest::makeControl (*plain);
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (control->fontsSeen.size(), 1u);
}
