/*
 * Lays out and paints two sidebar widgets: a list of covers with texts, optionally numbered as a
 * chart, and a single image that spans the width. Both take the width they are given and work out
 * their own height from it or from the number of entries. In the list, the number and background
 * arrays run parallel to the inherited entries, so they must be filled before a layout reads them
 * by index.
 */
#include "sv_sidebar_widgets.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr float cornerRadius = 3.0f;
constexpr int listHeightBudget = 100000;

void fillRounded (juce::Graphics& g, const juce::Component& component, juce::Colour colour)
{
    const auto area = component.getLocalBounds().toFloat();
    g.setColour (colour);
    // The radius never exceeds half the shorter side: a tab squeezed to 4 pixels high gets a
    // radius of 2 instead of 3.
    g.fillRoundedRectangle (area,
                            juce::jmin (cornerRadius, juce::jmin (area.getWidth(), area.getHeight()) / 2.0f));
}

float aspectRatioOf (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0.0f;

    // 300 x 150 gives 0.5, while 100 x 1000 gives 10 and is held at 4.
    return juce::jlimit (0.0f, SidebarFullWidthImage::maxAspectRatio, (float)height / (float)width);
}
} // namespace

//==============================================================================
SidebarCoverList::NumberLabel::NumberLabel (int position) : text (juce::String (position))
{
    setInterceptsMouseClicks (false, false);
}

void SidebarCoverList::NumberLabel::paint (juce::Graphics& g)
{
    fillRounded (g, *this, SvColours::sidebarChartNumberBg);
    g.setColour (SvColours::sidebarChartNumberFg);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds().reduced (1, 4), juce::Justification::centredTop, false);
}

void SidebarCoverList::ChartBackground::paint (juce::Graphics& g)
{
    fillRounded (g, *this, SvColours::sidebarChartBg);
}

//==============================================================================
SidebarCoverList::SidebarCoverList (const AppServices& servicesToUse,
                                    const std::vector<SvPageLinkableItem>& items, bool shouldBeNumbered)
    : SvLinkableItemViewBase (servicesToUse, items, ViewOptions{140, 140, true, true, false}),
      numbered (shouldBeNumbered)
{
    // A base constructor cannot reach this class's layoutEntries(), so numbers and positions are
    // set up here. An unnumbered list returns early from rebuildNumbers() and depends on the
    // layout call that follows.
    rebuildNumbers();
    layoutEntries();
}

SidebarCoverList::~SidebarCoverList() = default;

void SidebarCoverList::rebuildNumbers()
{
    if (!numbered)
        return;

    numberLabels.clear();
    chartBackgrounds.clear();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        addAndMakeVisible (numberLabels.add (std::make_unique<NumberLabel> ((int)i + 1)));
        addAndMakeVisible (chartBackgrounds.add (std::make_unique<ChartBackground>()));
    }

    layoutEntries();
}

void SidebarCoverList::layoutEntries()
{
    const auto width = getWidth();
    auto y = 0;
    auto budget = listHeightBudget;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = *entries[i];
        // Each full band uses 70 of the budget. After 1428 entries 40 remain, so the next band is
        // 40 high, and later ones have no height and add only their gap.
        const auto band = juce::jmin (bandHeight, juce::jmax (0, budget));
        auto x = 0;

        if (numbered)
        {
            const auto numberArea = juce::jmin (width, numberWidth);
            numberLabels[(int)i]->setBounds (0, y, numberArea, band);
            x = numberArea < width ? numberArea + 1 : numberArea;
        }

        // Numbered at width 200, the tab covers 0 to 24, the cover 25 to 85, the background the
        // remaining 115, and the texts start at 89. In a narrow sidebar the cover shrinks to
        // nothing first.
        const auto cover = juce::jlimit (0, coverWidth, width - x);
        entry.overlay->setBounds (x, y, cover, band);
        const auto rightOfCover = x + cover;
        const auto rest = width - rightOfCover;

        if (numbered)
        {
            auto* background = chartBackgrounds[(int)i];
            background->setBounds (rightOfCover, y, rest, band);
            // The backgrounds were added after the entries' own components and would otherwise be
            // drawn over the texts.
            background->toBack();
        }

        const auto textX = juce::jmin (width, rightOfCover + 4);
        const auto textWidth = juce::jmax (0, rest - 4);
        entry.title->setBounds (textX, y + 4, textWidth, 28);
        entry.label->setBounds (textX, y + 42, textWidth, 12);

        y += band + bandGap;
        budget -= band + bandGap;
    }

    setSize (width, y);
}

//==============================================================================
SidebarFullWidthImage::SidebarFullWidthImage (const AppServices& servicesToUse,
                                              const SvPageLinkableItem& itemToShow, int designWidth,
                                              int designHeight)
    : services (servicesToUse), item (itemToShow), imageWidth (designWidth), imageHeight (designHeight),
      aspectRatio (aspectRatioOf (designWidth, designHeight))
{
    overlay = std::make_unique<ImageButtonOverlay> (
        services, createStoreImage (services, item.image, 0, false), item.link);
    addAndMakeVisible (*overlay);
}

SidebarFullWidthImage::~SidebarFullWidthImage() = default;

void SidebarFullWidthImage::resized()
{
    if (resizing)
        return;

    // setSize() calls resized() again when the height changes. The guard ends that nested call at
    // once, and the outer one then places the overlay in the final bounds.
    const juce::ScopedValueSetter<bool> guard (resizing, true);
    setSize (getWidth(), juce::roundToInt ((float)getWidth() * aspectRatio));
    overlay->setBounds (getLocalBounds());
}
