// The font mixin: the alignment names, the rebuild of what a control draws with, and the
// script's and the description's font values.

#include <ui/has_font.h>
#include <ui/ui_assets.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <string>

TEST (FontAlignment, OnlyTheElevenNamesAreKnown)
{
    struct Case
    {
        const char* name;
        int flags; // -1: not in the table
    };

    const Case cases[] = {
        {"centered left", 33}, {"centered right", 34}, {"left", 1},          {"right", 2},
        {"center", 36},        {"top left", 9},        {"top right", 10},    {"top center", 12},
        {"bottom left", 17},   {"bottom right", 18},   {"bottom center", 20},
        // Near misses: other spellings, other case, a lone edge, blanks around a name.
        {"centre", -1},        {"Center", -1},         {"middle", -1},       {"top", -1},
        {"bottom", -1},        {"centered", -1},       {" left", -1},        {"", -1},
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
    const juce::ScopedJuceInitialiser_GUI gui;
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
        {"ffffff", "center", 0xffffffff, 36},
        {"red", "bottom center", 0xffff0000, 20},
        {"zz", "left", 0xffff0000, 1},
        {"00000000", "Center", 0x00000000, 1},
        {"FF0000", "middle", 0xffff0000, 1},
        {"", "centered left", 0xffff0000, 33},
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
    const juce::ScopedJuceInitialiser_GUI gui;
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

    // No assets, no font cache: the font stays, the colour still follows.
    values.fontSize = 30.0;
    values.textColor = "blue";
    auto* const before = look.font;
    look.rebuild (nullptr, values);
    EXPECT_EQ (look.font, before);
    EXPECT_EQ (look.textColour, juce::Colours::blue);
}
