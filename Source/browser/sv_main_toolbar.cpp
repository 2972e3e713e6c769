/*
 * Draws a bar whose right end holds a rounded badge with an abbreviated count. A new count is
 * turned into text and handed to the badge, and the bar then lays itself out again, because the
 * badge's width follows from its text. The badge paints nothing and takes no width while its text
 * is empty.
 */
#include "sv_main_toolbar.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr float countBadgeFontHeight = 12.0f;
constexpr int countBadgeMargin = 6;
} // namespace

//==============================================================================
MainToolbar::CountBadge::CountBadge()
{
    setName ("countBadge");
    setInterceptsMouseClicks (false, false);
}

void MainToolbar::CountBadge::setText (const juce::String& newText)
{
    text = newText;
    ++repaintRequests;
    repaint();
}

int MainToolbar::CountBadge::getPreferredWidth (int height) const
{
    if (text.isEmpty())
        return 0;

    const juce::Font font (countBadgeFontHeight, juce::Font::bold);
    // The height is the least width, so short text gives a circle rather than a squeezed pill. At
    // height 18, text 30 wide gives 30 + 12 = 42, and text 5 wide gives 18.
    return juce::jmax (height, juce::roundToInt (font.getStringWidthFloat (text)) + 2 * countBadgeMargin);
}

void MainToolbar::CountBadge::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const auto area = getLocalBounds().toFloat();
    g.setColour (SvColours::searchBadgeBg);
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
    g.setColour (SvColours::mainToolbarBg);
    g.setFont (juce::Font (countBadgeFontHeight, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
MainToolbar::MainToolbar()
{
    setName ("MainToolbar");
    addAndMakeVisible (badge);
}

MainToolbar::~MainToolbar() = default;

juce::String MainToolbar::formatCount (int count)
{
    // Integer division drops the remainder, so 12999 becomes "12k". Smaller thousands go through a
    // double to keep one decimal: 1500 becomes "1.5k".
    if (count >= 10000)
        return juce::String (count / 1000) + "k";

    if (count >= 1000)
        return juce::String ((double)count * 0.001, 1) + "k";

    return juce::String (count);
}

void MainToolbar::setCount (int count)
{
    if (count == lastCount)
        return;

    lastCount = count;
    countText = formatCount (count);
    badge.setText (countText);
    // The bar's own size has not changed, so nothing else would fit the badge to the new text.
    resized();
}

void MainToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::mainToolbarBg);
}

void MainToolbar::resized()
{
    const auto badgeHeight = juce::jmin (getHeight(), 18);
    const auto badgeWidth = badge.getPreferredWidth (badgeHeight);
    badge.setBounds (getWidth() - badgeWidth - countBadgeMargin, (getHeight() - badgeHeight) / 2, badgeWidth,
                     badgeHeight);
}
