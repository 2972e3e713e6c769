#pragma once

#include "sv_linkable_item_view.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    A sidebar list of items, one 60-pixel band per item with its cover, title and label and a
    10-pixel gap below each band, so that the list is 70 pixels high per item. Numbered, it shows
    a chart: each band starts with its position (1, 2, ...) and has a background behind its texts.
    Every click goes through followPageLink(). Message thread only.
*/
class SidebarCoverList : public SvLinkableItemViewBase
{
public:
    static constexpr int bandHeight = 60, bandGap = 10, numberWidth = 24, coverWidth = 60;

    /** A band's position, drawn on a dark rounded tab. */
    class NumberLabel : public juce::Component
    {
    public:
        explicit NumberLabel (int position);

        const juce::String& getText() const noexcept { return text; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        const juce::String text;
    };

    /** The light rounded area behind a numbered band's texts. */
    class ChartBackground : public juce::Component
    {
    public:
        /** @internal */
        void paint (juce::Graphics& g) override;
    };

    SidebarCoverList (const AppServices& services, const std::vector<SvPageLinkableItem>& items,
                      bool numbered);
    ~SidebarCoverList() override;

    bool isNumbered() const noexcept { return numbered; }

    /** One of each per entry while numbered, none otherwise. */
    int getNumNumberLabels() const noexcept { return numberLabels.size(); }
    NumberLabel* getNumberLabel (int index) const noexcept { return numberLabels[index]; }
    ChartBackground* getChartBackground (int index) const noexcept { return chartBackgrounds[index]; }

private:
    void rebuildNumbers();
    void layoutEntries() override;

    const bool numbered;
    juce::OwnedArray<NumberLabel> numberLabels;
    juce::OwnedArray<ChartBackground> chartBackgrounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarCoverList)
};

//==============================================================================
/**
    An item's image across the whole width of the sidebar, as tall as its design size's aspect
    ratio makes it, opening the item's link on a click (through followPageLink()).

    A design width or height that is not above 0 gives no ratio, and so no height; a ratio above
    maxAspectRatio is held there, so that a wrong size from the service cannot make one widget
    thousands of pixels tall. Message thread only.
*/
class SidebarFullWidthImage : public juce::Component
{
public:
    static constexpr float maxAspectRatio = 4.0f;

    SidebarFullWidthImage (const AppServices& services, const SvPageLinkableItem& item, int imageWidth,
                           int imageHeight);
    ~SidebarFullWidthImage() override;

    /** Height over width of the design size, 0 without a usable size. */
    float getAspectRatio() const noexcept { return aspectRatio; }

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    ImageButtonOverlay& getOverlay() noexcept { return *overlay; }

    /** @internal Keeps the width and takes the height from the ratio. */
    void resized() override;

private:
    const AppServices services;
    const SvPageLinkableItem item;
    const int imageWidth, imageHeight;
    const float aspectRatio;
    std::unique_ptr<ImageButtonOverlay> overlay;
    bool resizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarFullWidthImage)
};
