/*
 * Draws the heading row of a home page section, its link buttons and the divider between sections.
 * The fonts are resolved once, and the same font objects serve for measuring and for drawing, so
 * the widths that resized() hands out match the text painted later. A click on a button goes
 * through the context's link handler, which the header merely passes on.
 */
#include "sv_home_page_header.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <cmath>

namespace
{
/** The heading face at a height, resolved here so that the widths measured in resized() are
    those drawn whichever look and feel is installed.
*/
juce::Font homePageHeadingFont (const juce::String& style, float height)
{
    // The embedded face wins; the lookup by name below is the fallback when none is found.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    return juce::Font ("Montserrat", style, height);
}

int homePageTextWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, since a width cut down to whole pixels could be too narrow for the text: 75.3
    // becomes 76.
    return (int)std::ceil (font.getStringWidthFloat (text));
}
} // namespace

//==============================================================================
SvUrlButton::SvUrlButton (const HomePageContext* contextToUse, const juce::String& textToShow,
                          const juce::String& linkToFollow)
    : juce::Button ("SvUrlButton - " + linkToFollow), font (homePageHeadingFont ("Semibold", 14.0f)),
      context (contextToUse), text (textToShow), link (linkToFollow)
{
}

int SvUrlButton::getPreferredWidth() const
{
    // A text 75.3 wide gives 76 + 2 * 10 = 96.
    return homePageTextWidth (font, text) + 2 * margin;
}

void SvUrlButton::clicked()
{
    // Context, bus and handler may each be absent; the click is then dropped silently.
    if (context != nullptr && context->messageBus != nullptr && context->launchLink != nullptr)
        context->launchLink (*context->messageBus, link, "explore page header buttons");
}

void SvUrlButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::explorePageHeaderButtonBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (SvColours::explorePageHeaderTextFg);
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
HomePageHeader::HomePageHeader (const HomePageContext* contextToUse, const juce::String& title,
                                bool shouldShowAllPacks, bool shouldShowAllCollections)
    : context (contextToUse), showAllCollections (shouldShowAllCollections),
      showAllPacks (shouldShowAllPacks),
      collectionsButton (contextToUse, "Collections", "sonivault://collections"),
      packsButton (contextToUse, "Packs", "sonivault://products")
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, SvColours::explorePageHeaderTextFg);
    titleLabel.setFont (homePageHeadingFont ("Bold", 30.0f));
    addAndMakeVisible (titleLabel);

    seeAllLabel.setColour (juce::Label::textColourId, SvColours::explorePageHeaderTextFg);
    seeAllLabel.setFont (homePageHeadingFont ("Bold", 14.0f));
    addChildComponent (seeAllLabel);
    // The caption belongs to the buttons, so it shows as soon as one of them does.
    seeAllLabel.setVisible (showAllCollections || showAllPacks);

    addChildComponent (collectionsButton);
    collectionsButton.setVisible (showAllCollections);
    addChildComponent (packsButton);
    packsButton.setVisible (showAllPacks);

    // Fixes the height alone; the width stays whatever the parent gives.
    setSize (getWidth(), headerHeight);
}

void HomePageHeader::paint (juce::Graphics&)
{
    titleLabel.setColour (juce::Label::textColourId, SvColours::explorePageHeaderTextFg);
    seeAllLabel.setColour (juce::Label::textColourId, SvColours::explorePageHeaderTextFg);
}

void HomePageHeader::resized()
{
    // The room left is the area's width; what is placed on the right comes off its right end.
    juce::Rectangle<int> area (0, 30, juce::jmax (getWidth() - 29, 0), juce::jmax (getHeight() - 60, 0));

    // In a header 800 wide the row is 771 wide and 28 high; a title 200 wide leaves 571 for what
    // stands on the right.
    const auto titleWidth =
        juce::jmin (area.getWidth(), homePageTextWidth (titleLabel.getFont(), titleLabel.getText()));
    titleLabel.setBounds (area.removeFromLeft (titleWidth));

    // Placed from the right end inwards, so the first entry, Collections, ends up rightmost and
    // Packs to its left.
    for (auto [shown, button] : {std::pair<bool, SvUrlButton*>{showAllCollections, &collectionsButton},
                                 {showAllPacks, &packsButton}})
    {
        if (!shown)
            continue;

        // A hidden button takes no room, while a shown one also takes a gap of 10 on its left.
        // With 60 left, a button that prefers 96 gets 60 and its neighbours 0.
        button->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), button->getPreferredWidth())));
        area.removeFromRight (juce::jmin (area.getWidth(), 10));
    }

    if (!showAllCollections && !showAllPacks)
        return;

    // A tenth is added to the measured width and the result cut to whole pixels: 51 becomes 56.
    const auto captionWidth = (int)(homePageTextWidth (seeAllLabel.getFont(), seeAllLabel.getText()) * 1.1);
    seeAllLabel.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), captionWidth)));
}

//==============================================================================
SeparatorRow::SeparatorRow()
{
    setSize (getWidth(), 40);
}

void SeparatorRow::paint (juce::Graphics& g)
{
    // At the row's own height of 40 the line lies at y = 14, a little above the middle.
    const auto y = (float)getHeight() * 0.35f;
    g.setColour (juce::Colour (0xff3b3a3a));
    g.drawLine (0.0f, y, (float)getWidth(), y, 1.0f);
}
