#pragma once

#include "sv_carousel_tile_factory.h"
#include "sv_carousel_tile_parts.h"

#include <foundation/sv_app_services.h>

#include <functional>
#include <memory>

class BackgroundLoadingRemoteImage;
class GenericApi;
class MouseOverZoomer;

namespace Sv
{
class AppearOnMouseOver;
}

//==============================================================================
/**
    The tiles of store grids and carousels, one per linkable item, and their factory. Every tile
    owns what it shows; its image loads in the background. Message thread only.
*/

/** The image styles of store tiles (see BackgroundLoadingRemoteImage). */
namespace StoreTileImages
{
inline constexpr int plainStyle = 0;
inline constexpr int coverStyle = 9;
inline constexpr int collectionCardStyle = 4;
inline constexpr int authorStyle = 10;

/** A remote image of the address in the style, showing the default cover until it has loaded
    and kept on disk.
*/
std::unique_ptr<BackgroundLoadingRemoteImage> makeTileImage (const juce::String& address, int style);

/** makeTileImage() for a collection's cover, fetched the way the client fetches every collection
    cover (GenericApi::downloadCollectionImage()): a private cover on the web service answers
    only a request that carries the user's authorization. Without a client (null), a plain
    remote image. The client must outlive the image cache's downloads.
*/
std::unique_ptr<BackgroundLoadingRemoteImage>
makeCollectionCoverImage (GenericApi* api, const juce::String& address, int style);

/** What a tile shows for an item that names no image at all: a remote image of an empty address
    stays empty, so the tile gets the style's default cover, made a child of the image that
    follows its size (and its zoom). Null when there is an address. The caller owns it and must
    delete it before the image.
*/
std::unique_ptr<juce::Component> makeCoverForNoImage (juce::Component& image, const juce::String& address,
                                                      int style);
} // namespace StoreTileImages

//==============================================================================
/** The plain tile of the base factory: the item's image under a 20-pixel strip, in a red outline. */
class SimpleTile : public juce::Component
{
public:
    explicit SimpleTile (const SvPageLinkableItem& item);
    ~SimpleTile() override;

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    BackgroundLoadingRemoteImage& getImage() const noexcept { return *image; }
    juce::Rectangle<int> getOutline() const noexcept { return outline; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    const SvPageLinkableItem item;
    juce::Rectangle<int> outline;
    std::unique_ptr<BackgroundLoadingRemoteImage> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleTile)
};

//==============================================================================
/**
    A pack's cover tile: the square cover at the top, the title and the label line below it, and
    the pack demo buttons over the cover while the pointer is over the tile.
*/
class CoverTile : public juce::Component
{
public:
    CoverTile (const AppServices& services, const SvPageLinkableItem& item);
    ~CoverTile() override;

    /** The cover's address: the image, else the big cover, else the cover. */
    static juce::String imageAddressOf (const SvPageLinkableItem& item);

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    CarouselTitleComp& getTitle() noexcept { return title; }
    CarouselLabelComp& getLabel() noexcept { return label; }
    DemoPlayInfoButton& getDemoButtons() noexcept { return *demoButtons; }
    CarouselImageButtonOverlay& getOverlay() noexcept { return *overlay; }

    void resized() override;

private:
    const AppServices services;
    const SvPageLinkableItem item;
    CarouselTitleComp title;
    std::unique_ptr<DemoPlayInfoButton> demoButtons;
    CarouselLabelComp label;
    std::unique_ptr<Sv::AppearOnMouseOver> demoButtonsAppear;
    std::unique_ptr<CarouselImageButtonOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverTile)
};

//==============================================================================
/** Makes cover tiles 238 x 305, 16 apart; a large one spans two rows (296 x 626). */
class ProductCoverTileFactory : public CarouselTileFactory
{
public:
    explicit ProductCoverTileFactory (const AppServices& services);

    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override;
    int getTileGap() const override { return 16; }
    int getTileHeight() const override { return 305; }

    /** A tile (gap + 280) wide and two rows with their gap high. */
    std::unique_ptr<juce::Component> createLargeTile (const SvPageLinkableItem& item);

    static constexpr int tileWidth = 238;

private:
    const AppServices services;
};

//==============================================================================
/**
    A collection's tile: its cover at the top, zooming slightly while the pointer is over the
    tile, then its name and its author; the large form adds the description's first sentence in
    at most three lines. A click opens the collection (bus message 8, no usage record).

    onDeleted runs first thing when the tile is destroyed; it must be set.
*/
class CleanCollectionTile : public juce::Button
{
public:
    CleanCollectionTile (const AppServices& services, const SvPageLinkableItem& item, bool large,
                         std::function<void()> onDeleted);
    ~CleanCollectionTile() override;

    /** The boxes of the lines of a tile of that size (see resized()). */
    struct Layout
    {
        juce::Rectangle<int> image, title, author, description;
    };

    static Layout computeLayout (int width, int height, bool large);

    /** The description shown by the large form: the subtitle's first sentence, without markup. */
    static juce::String descriptionTextOf (const SvPageLinkableItem& item);

    const SvPageLinkableItem& getItem() const noexcept { return item; }
    bool isLarge() const noexcept { return large; }
    BackgroundLoadingRemoteImage& getImage() const noexcept { return *image; }
    MouseOverZoomer& getZoomer() const noexcept { return *zoomer; }
    const Layout& getLayout() const noexcept { return layout; }
    const juce::TextLayout& getDescriptionLayout() const noexcept { return descriptionLayout; }

    /** The default cover shown over the image when the item names none; null otherwise. */
    juce::Component* getCoverForNoImage() const noexcept { return coverForNoImage.get(); }

    void resized() override;
    void paintButton (juce::Graphics& g, bool, bool) override;

private:
    std::function<void()> onDeleted;
    const bool large;
    const SvPageLinkableItem item;
    std::unique_ptr<BackgroundLoadingRemoteImage> image;
    std::unique_ptr<juce::Component> coverForNoImage; // a child of the image
    std::unique_ptr<MouseOverZoomer> zoomer;
    juce::Font titleFont, authorFont, descriptionFont;
    Layout layout;
    juce::TextLayout descriptionLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanCollectionTile)
};

/** Opens a collection: its address posted as bus message 8, without a usage record. Nothing
    happens without a bus or for a null identifier.
*/
void openCollectionFromTile (SimpleMessageManager* messageBus, const juce::Uuid& collectionId);
