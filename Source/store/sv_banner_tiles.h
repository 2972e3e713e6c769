#pragma once

#include "sv_carousel_tile_factory.h"
#include "sv_carousel_tile_parts.h"

#include <foundation/sv_app_services.h>

#include <memory>

class BackgroundLoadingRemoteImage;

namespace Sv
{
class AppearOnMouseOver;
}

//==============================================================================
/**
    The banner tiles of a pack (a large one for the self-moving carousel, a small one for
    "banner_minimal" sliders) and the described collection card, each with its factory.
    Message thread only.
*/

/** What both banner tiles share: the banner image with its demo buttons and the title. */
class ProductBannerTileBase : public juce::Component
{
public:
    ~ProductBannerTileBase() override;

    /** The banner's address: the image, else the banner image. */
    static juce::String imageAddressOf (const SvPageLinkableItem& item);

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    CarouselTitleComp& getTitle() noexcept { return title; }
    DemoPlayInfoButton& getDemoButtons() noexcept { return *demoButtons; }
    CarouselImageButtonOverlay& getOverlay() noexcept { return *overlay; }

protected:
    ProductBannerTileBase (const AppServices& services, const SvPageLinkableItem& item);

    /** Gives the overlay its box and centres the demo buttons on it. */
    void placeImage (juce::Rectangle<int> imageBox);

    const AppServices services;
    const SvPageLinkableItem item;
    CarouselTitleComp title;
    std::unique_ptr<DemoPlayInfoButton> demoButtons;
    std::unique_ptr<Sv::AppearOnMouseOver> demoButtonsAppear;
    std::unique_ptr<CarouselImageButtonOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductBannerTileBase)
};

/** The large banner (494 x 310): the image 247 high, the title and the label line below. */
class ProductMainBannerTile : public ProductBannerTileBase
{
public:
    ProductMainBannerTile (const AppServices& services, const SvPageLinkableItem& item);

    CarouselLabelComp& getLabel() noexcept { return label; }

    void resized() override;

private:
    CarouselLabelComp label;
};

/** The small banner (300 x 160): the image 140 high and the title below. */
class MiniBannerTile : public ProductBannerTileBase
{
public:
    MiniBannerTile (const AppServices& services, const SvPageLinkableItem& item);

    void resized() override;
};

//==============================================================================
/**
    A collection card (260 x 310): a card filling the bottom 260 pixels with the cover above it
    overhanging its top edge, the author's picture on the cover's lower edge, the name, the
    author line ("by" and the name behind a list icon, or the name alone when that is too wide)
    and the description's first sentence. A click opens the collection (bus message 8, no usage
    record).
*/
class DescriptiveCollectionTile : public juce::Button
{
public:
    DescriptiveCollectionTile (const AppServices& services, const SvPageLinkableItem& item);
    ~DescriptiveCollectionTile() override;

    /** The boxes of a card of that size for the author name (the name's and the "by" widths are
        measured in the default font).
    */
    struct Layout
    {
        juce::Rectangle<int> card, cover, authorImage, title, by, authorName;
        juce::Rectangle<float> icon, description;
    };

    static Layout computeLayout (int width, int height, const juce::String& authorName);

    /** The description shown: the subtitle's first sentence, without markup. */
    static juce::String descriptionTextOf (const SvPageLinkableItem& item);

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    const Layout& getLayout() const noexcept { return layout; }
    BackgroundLoadingRemoteImage& getCover() const noexcept { return *cover; }
    BackgroundLoadingRemoteImage& getAuthorImage() const noexcept { return *authorImage; }
    const juce::TextLayout& getDescriptionLayout() const noexcept { return descriptionLayout; }

    void resized() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool) override;

private:
    const AppServices services;
    const SvPageLinkableItem item;
    std::unique_ptr<BackgroundLoadingRemoteImage> cover, authorImage;
    juce::Font authorFont, byFont, descriptionFont;
    Layout layout;
    juce::TextLayout descriptionLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptiveCollectionTile)
};

//==============================================================================
/** Makes large banner tiles 494 x 310, 16 apart. */
class ProductMainBannerTileFactory : public CarouselTileFactory
{
public:
    explicit ProductMainBannerTileFactory (const AppServices& servicesToUse) : services (servicesToUse) {}

    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override;
    int getTileGap() const override { return 16; }
    int getTileHeight() const override { return 310; }

private:
    const AppServices services;
};

/** Makes small banner tiles 300 x 160, 16 apart. */
class ProductMiniBannerTileFactory : public CarouselTileFactory
{
public:
    explicit ProductMiniBannerTileFactory (const AppServices& servicesToUse) : services (servicesToUse) {}

    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override;
    int getTileGap() const override { return 16; }
    int getTileHeight() const override { return 160; }

private:
    const AppServices services;
};

/** Makes collection cards 260 x 310, 16 apart. */
class DescriptiveCollectionTileFactory : public CarouselTileFactory
{
public:
    explicit DescriptiveCollectionTileFactory (const AppServices& servicesToUse) : services (servicesToUse) {}

    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override;
    int getTileGap() const override { return 16; }
    int getTileHeight() const override { return 310; }

private:
    const AppServices services;
};
