#include <ui/sv_tag_button_widths.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The width of a text in the default typeface at height 14, bold, rounded up. The faces come
    from fontconfig, so the figures are the font's own, not fixed numbers.
*/
int boldWidth (const juce::String& text)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);
    return (int)std::ceil (font.getStringWidthFloat (text));
}
} // namespace

TEST (TagButtonWidths, MeasureTheUpperCaseTextInTheDefaultBoldFont)
{
    const struct
    {
        const char* text;
        int rowHeight;
        const char* shown;      // the whole text in upper case
        const char* shortShown; // its first three characters in upper case
    } cases[] = {
        {"house", 30, "HOUSE", "HOU"}, {"Deep House", 20, "DEEP HOUSE", "DEE"},
        {"wiii", 21, "WIII", "WII"},   {"lo", 24, "LO", "LO"},
        {"808", 29, "808", "808"},     {"ambient pads", 1, "AMBIENT PADS", "AMB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (c.rowHeight));

        // A third of the row, truncated: 20 gives 6, 29 gives 9.
        const auto third = (int)((float)c.rowHeight * 0.33333334f);
        EXPECT_EQ (third, c.rowHeight / 3);

        EXPECT_EQ (tagButtonWidth (c.text, c.rowHeight), boldWidth (c.shown) + third + 40);
        EXPECT_EQ (shortTagButtonWidth (c.text, c.rowHeight),
                   boldWidth (c.shortShown) + boldWidth ("...") + third + 20);
    }

    // The table tells the cases apart only where upper case changes the width.
    EXPECT_NE (boldWidth ("HOUSE"), boldWidth ("house"));
}

TEST (TagButtonWidths, AnEmptyTextIsOnlyThePadding)
{
    for (const int rowHeight : {0, 20, 30, 31})
    {
        SCOPED_TRACE (rowHeight);
        EXPECT_EQ (tagButtonWidth ({}, rowHeight), rowHeight / 3 + 40);
        EXPECT_EQ (shortTagButtonWidth ({}, rowHeight), boldWidth ("...") + rowHeight / 3 + 20);
    }
}
