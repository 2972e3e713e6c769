#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    Small painters shared by the pages and toolbars of the browser. Each reads the colour table
    while it paints, so a scheme change shows at the next repaint.
*/

//==============================================================================
/**
    Draws a page's background artwork along its right-hand side, with the artwork's black shown
    in the scheme's explorePageBg. Call it from paint() after filling the page with its own
    colour.

    The artwork covers a band as wide as the page and 2000 pixels high, starting where the
    artwork's right edge meets the page's (or at 0 for artwork wider than the page); it is scaled
    to cover that band, aspect ratio kept, centred, and whatever overflows is cut by the page's
    clip.

    @param background  the page's artwork, or null for none (then nothing is drawn); it is not
                       changed, a recoloured copy is drawn
*/
void paintPageBackground (const juce::Drawable* background, juce::Graphics& g, int pageWidth);

//==============================================================================
/** The width a toolbar button needs for its text alone: the text in the default typeface at
    height 12, bold, rounded up, plus 7 pixels of padding on either side.
*/
int getToolbarButtonTextWidth (const juce::String& text);

/**
    The width the filter toolbar gives a button: getToolbarButtonTextWidth() of its name, plus 23
    (the 20-pixel icon and its 3-pixel gap) when it shows an icon.

    @param iconId  the icon the button is painted with (see paintToolbarButton()); 0 for none
*/
int getToolbarButtonIdealWidth (const juce::Button& button, int iconId);

/**
    Paints a rounded toolbar button with an optional icon left of its text.

    The colours are filterToolbarButtonBg and filterToolbarButtonFg, or their "On" pair while the
    button is toggled on. An enabled button's background is contrasted by 0.15 while pressed and
    by 0.1 under the mouse; a disabled button draws both colours at alpha 0.3.

    @param iconId  0 for no icon; below -1 an icon of the icon registry (SvCustomIcons); any other
                   value a code point of the icon font. A button without text shows its icon
                   20 x 20, centred; with text, the icon sits 7 pixels in from the left and the
                   text is centred in what is left to its right, with an ellipsis when too long.
*/
void paintToolbarButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown, const juce::String& text,
                         int iconId, juce::Rectangle<int> bounds, bool isToggledOn, bool isEnabled);
