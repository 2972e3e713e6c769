#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The measures of the combo box and its pop-up menus, kept apart from the component so that
    they can be checked without a display: item sizes, where the checkmark, the tick, the
    separator line, the entry text and the box's arrow image go.

    Justifications are JUCE's flags as the "text_align" names give them; "left" (1) and
    "center" (36) both put the arrow and the checkmark at the right edge, every other value at
    the left.
*/
namespace ComboBoxLook
{
/** Height of a text measured in the pop-up: the pop-up font is brought down to this share of
    the standard item height when it is taller. */
inline constexpr float popupFontFactor = 0.7692308f;

/** The grey of an inactive entry, in both styles. */
inline constexpr juce::uint32 inactiveTextArgb = 0xFF666666;

/** Whether a justification puts the arrow and the checkmark at the right edge. */
bool sitsAtRightEdge (int justification);

/** An entry's ideal size in the pop-up of a box boxWidth wide. A separator is 50 wide and a
    tenth of the standard height high (10 without one); an entry is the standard height high
    (its text measured in font brought down to popupFontFactor of that height when taller, or
    1.3 font heights without a standard height) and 2.5 heights plus its text wide. Both are
    raised to boxWidth; a standard height of exactly -1 takes 0.8 of the width. */
juce::Point<int> idealItemSize (const juce::String& text, bool isSeparator, int standardHeight, int boxWidth,
                                juce::Font font);

/** The separator line in an item w x h: inset by padding on both sides (never a negative
    width), from the middle of the item down by lineHeight. */
juce::Rectangle<int> separatorLine (int w, int h, int padding, int lineHeight);

/** The left edge of a checkmark image iw wide in an item w wide: at checkmarkPaddingLeft unless
    the checkmark floats right; floating right, w - iw - 10 at the right edge, else iw. */
int checkmarkImageX (int w, int iw, int justification, bool checkmarkOnRight, int checkmarkPaddingLeft);

/** The 12 x 12 square the built-in tick is fitted into, in an item w x h. */
juce::Rectangle<int> tickSquare (int w, int h, int justification, bool checkmarkOnRight,
                                 juce::Point<int> checkmarkPadding);

/** Where an entry's text goes in an item w x h with the group's padding. */
juce::Rectangle<int> itemTextArea (int w, int h, juce::BorderSize<int> padding);

/** The rectangle the box's arrow image is stretched into, in a box width x height: 10 x 6, just
    below the middle, imageWidth (halved for a double-resolution image) in from the edge its
    justification puts it at. */
juce::Rectangle<int> arrowImageArea (int width, int height, int imageWidth, bool retina, int justification);
} // namespace ComboBoxLook
