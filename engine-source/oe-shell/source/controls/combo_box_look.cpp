/*
 * Works out in whole pixels where the parts of a combo box and its pop-up entries go. The
 * functions keep no state and draw nothing; those that place the arrow, tick and checkmark share
 * one test for the edge.
 */
#include "combo_box_look.h"

#include <algorithm>
#include <cmath>

namespace ComboBoxLook
{
bool sitsAtRightEdge (int justification)
{
    // Compares whole values, not single flags: centredLeft (33) contains left but still gives
    // false.
    return justification == juce::Justification::left || justification == juce::Justification::centred;
}

juce::Point<int> idealItemSize (const juce::String& text, bool isSeparator, int standardHeight, int boxWidth,
                                juce::Font font)
{
    int width = 0;
    int height = 0;

    if (isSeparator)
    {
        width = 50;
        height = standardHeight > 0 ? standardHeight / 10 : 10;
    }
    else
    {
        if (standardHeight > 0)
        {
            // For a standard height of 26 the limit is about 20, so a 24 high font is measured at
            // 20.
            const auto limit = (float)standardHeight * popupFontFactor;

            if (font.getHeight() > limit)
                font.setHeight (limit);

            height = standardHeight;
        }
        else
        {
            height = juce::roundToInt (font.getHeight() * 1.3f);
        }

        width = (int)((double)height * 2.5 + std::ceil (font.getStringWidthFloat (text)));
    }

    width = std::max (width, boxWidth);

    // Applied after the raise to boxWidth, so the result can be narrower than the box: 100 becomes
    // 80.
    if (standardHeight == -1)
        width = (int)((double)width * 0.8);

    return {width, height};
}

juce::Rectangle<int> separatorLine (int w, int h, int padding, int lineHeight)
{
    return {padding, h / 2, std::max (0, w - 2 * padding), lineHeight};
}

int checkmarkImageX (int w, int iw, int justification, bool checkmarkOnRight, int checkmarkPaddingLeft)
{
    if (! checkmarkOnRight)
        return checkmarkPaddingLeft;

    return sitsAtRightEdge (justification) ? w - iw - 10 : iw;
}

juce::Rectangle<int> tickSquare (int w, int h, int justification, bool checkmarkOnRight,
                                 juce::Point<int> checkmarkPadding)
{
    // In an item 200 wide this is 178, leaving 10 free right of the 12 wide square.
    auto x = sitsAtRightEdge (justification) ? w - 22 : 12;

    if (! checkmarkOnRight)
        x = checkmarkPadding.x + 10;

    return {x, h / 2 - 6 + checkmarkPadding.y, 12, 12};
}

juce::Rectangle<int> itemTextArea (int w, int h, juce::BorderSize<int> padding)
{
    return {padding.getLeft() + 5, padding.getTop(), w - padding.getLeftAndRight() - 10,
            h - padding.getTopAndBottom()};
}

juce::Rectangle<int> arrowImageArea (int width, int height, int imageWidth, bool retina, int justification)
{
    // A 20 wide retina image counts as 10, so at the right edge of a 200 wide box x is 180.
    const auto w = retina ? imageWidth / 2 : imageWidth;
    const auto x = sitsAtRightEdge (justification) ? width - w - 10 : w;
    return {x, height / 2 - 1, 10, 6};
}
} // namespace ComboBoxLook
