/*
 * Builds store tiles that size and lay out themselves, so a carousel can place them by width
 * alone. A factory creates a tile and calls setSize(), which runs resized() and fixes the boxes.
 * Both banners compose the same child components through their base class and differ in the rows
 * they cut from their height. The collection card is a button that paints its own text: resized()
 * computes the boxes and the description layout, and paintButton() draws from these stored
 * results, so layout has to come first.
 */
#include "sv_banner_tiles.h"

#include "sv_store_text.h"
#include "sv_store_tiles.h"

#include <ui/sv_appear_on_mouse_over.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_remote_image.h>

#include <cmath>

namespace
{
constexpr int mainBannerImageHeight = 247;
// Each title starts 5 pixels below its image: 247 + 5 = 252 here, 140 + 5 = 145 for the small
// banner.
constexpr int mainBannerTitleY = 252;
constexpr int miniBannerImageHeight = 140;
constexpr int miniBannerTitleY = 145;
constexpr int collectionListIconId = -952;
constexpr int collectionCoverSide = 150;
constexpr int collectionAuthorSide = 40;
constexpr float collectionTitleHeight = 19.0f;

/** The part of the span [y, y + height) that lies within [0, limit), as (y, height). */
juce::Rectangle<int> tileRow (int width, int y, int height, int limit)
{
    // The inner jmax keeps the upper limit from falling below 0, as jlimit() needs an ordered
    // range. With a limit of 260, a row at 252 that is 14 high is cut to 8, and a row at 265 moves
    // to 260 with height 0.
    const auto top = juce::jlimit (0, juce::jmax (0, limit), y);
    return {0, top, juce::jmax (0, width), juce::jlimit (0, juce::jmax (0, limit - top), height)};
}

int textWidthInDefaultFont (const juce::String& text)
{
    // Rounded up so that a box of this width is not a fraction too narrow for its text.
    return (int)std::ceil (juce::Font().getStringWidthFloat (text));
}
} // namespace

//==============================================================================
ProductBannerTileBase::ProductBannerTileBase (const AppServices& servicesToUse,
                                              const SvPageLinkableItem& itemToShow)
    : services (servicesToUse), item (itemToShow), title (services, item.title, item.link),
      demoButtons (createTileDemoButtons (services, item.demoLink, item.link))
{
    // Refers to the tile and the demo buttons, so both must exist by now; the buttons are created
    // in the initialiser list.
    demoButtonsAppear = std::make_unique<Sv::AppearOnMouseOver> (*this, *demoButtons);
    overlay = createImageButtonOverlay (
        services, StoreTileImages::makeTileImage (imageAddressOf (item), StoreTileImages::coverStyle),
        item.link);

    // Banners sit in the store's carousels, on its dark background: the title takes the light
    // colour meant for it, as cover tiles do.
    title.setAlternativeLook (true);

    // Child order is stacking order: the demo buttons come last to lie above the overlay. They are
    // added without being made visible, which is left to the mouse-over helper.
    addAndMakeVisible (*overlay);
    addAndMakeVisible (title);
    addChildComponent (*demoButtons);
}

ProductBannerTileBase::~ProductBannerTileBase()
{
    // The helper was given this tile and its buttons, so it goes first. Left to member order, the
    // overlay, declared after it, would be destroyed before it.
    demoButtonsAppear.reset();
}

juce::String ProductBannerTileBase::imageAddressOf (const SvPageLinkableItem& item)
{
    // With both addresses empty the result is empty too; no placeholder is chosen here.
    return item.image.isNotEmpty() ? item.image : item.bannerImage;
}

void ProductBannerTileBase::placeImage (juce::Rectangle<int> imageBox)
{
    overlay->setBounds (imageBox);
    // The buttons are children of the tile, not of the overlay, so both boxes are in tile
    // coordinates and have to be updated together.
    demoButtons->setBounds (DemoPlayInfoButton::computePlacement (imageBox));
}

//==============================================================================
ProductMainBannerTile::ProductMainBannerTile (const AppServices& servicesToUse,
                                              const SvPageLinkableItem& itemToShow)
    : ProductBannerTileBase (servicesToUse, itemToShow), label (services, item.subtitle, item.secondaryLink)
{
    label.setAlternativeLook (true);
    addAndMakeVisible (label);
}

void ProductMainBannerTile::resized()
{
    // At the factory's height of 310 the image takes 0 to 247, the title 252 to 266 and the label
    // 271 to 283. The label is placed from the title's actual bottom, so the title's bounds must
    // be set first.
    const auto w = getWidth(), h = getHeight();
    placeImage (tileRow (w, 0, mainBannerImageHeight, h));
    title.setBounds (tileRow (w, mainBannerTitleY, 14, h));
    label.setBounds (tileRow (w, title.getBottom() + 5, 12, h));
}

//==============================================================================
MiniBannerTile::MiniBannerTile (const AppServices& servicesToUse, const SvPageLinkableItem& itemToShow)
    : ProductBannerTileBase (servicesToUse, itemToShow)
{
}

void MiniBannerTile::resized()
{
    const auto w = getWidth(), h = getHeight();
    placeImage (tileRow (w, 0, miniBannerImageHeight, h));
    // At the factory's height of 160 just 15 of the 28 pixels asked for remain below 145; a taller
    // tile gives the title its full height.
    title.setBounds (tileRow (w, miniBannerTitleY, 28, h));
}

//==============================================================================
DescriptiveCollectionTile::DescriptiveCollectionTile (const AppServices& servicesToUse,
                                                      const SvPageLinkableItem& itemToShow)
    : juce::Button ("btnCollection-" + capStoreText (itemToShow.title)), services (servicesToUse),
      item (itemToShow)
{
    cover = StoreTileImages::makeCollectionCoverImage (services.api,
                                                       item.image.isNotEmpty() ? item.image : item.coverImage,
                                                       StoreTileImages::collectionCardStyle);
    authorImage = StoreTileImages::makeTileImage (item.authorImage, StoreTileImages::authorStyle);

    for (auto* image : {cover.get(), authorImage.get()})
    {
        // The pictures let clicks fall through to the button beneath; otherwise the areas they
        // cover would not open the collection.
        image->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*image);
    }

    // The handler captures the bus pointer and a copy of the id rather than the tile, so it does
    // not depend on the tile's members. The bus itself must outlive any click.
    auto* bus = services.messageBus;
    const auto collectionId = item.collectionId;
    onClick = [bus, collectionId] { openCollectionFromTile (bus, collectionId); };
}

// Defined here because the header only forward-declares the image class, and unique_ptr needs the
// complete type to delete it.
DescriptiveCollectionTile::~DescriptiveCollectionTile() = default;

DescriptiveCollectionTile::Layout DescriptiveCollectionTile::computeLayout (int width, int height,
                                                                            const juce::String& authorName)
{
    Layout boxes;
    const auto w = juce::jmax (0, width), h = juce::jmax (0, height);
    const auto cardHeight = juce::jmin (h, 260);
    boxes.card = {0, h - cardHeight, w, cardHeight};
    boxes.cover = {(w - collectionCoverSide) / 2, 0, collectionCoverSide, collectionCoverSide};
    boxes.authorImage = {(w - collectionAuthorSide) / 2, collectionCoverSide + 1 - collectionAuthorSide / 2,
                         collectionAuthorSide, collectionAuthorSide};
    boxes.title = {10, 179, juce::jmax (0, w - 20), 25};

    const auto nameWidth = textWidthInDefaultFont (authorName);
    const auto byWidth = textWidthInDefaultFont ("by");
    // The 23 is the 15 wide icon, 5 pixels before "by" and 3 after it.
    const auto lineWidth = nameWidth + byWidth + 23;
    constexpr int lineY = 209, lineHeight = 20;

    if (lineWidth <= w - 20)
    {
        // Centres the whole line between the 10 pixel margins. At width 260, with a name 100 wide
        // and "by" 14 wide, the line is 137 wide: the icon starts at 61, "by" at 81 and the name
        // at 98, ending at 198.
        const auto x = 10 + (w - 20 - lineWidth) / 2;
        boxes.icon = juce::Rectangle<int> (x, lineY, 15, lineHeight).toFloat();
        boxes.by = {x + 20, lineY, byWidth, lineHeight};
        boxes.authorName = {boxes.by.getRight() + 3, lineY, nameWidth, lineHeight};
    }
    else
    {
        // The icon and "by" boxes stay empty, which is how paintButton() recognises the short
        // form. The name gets the full row and is cut with an ellipsis if still too long.
        boxes.authorName = {10, lineY, juce::jmax (0, w - 20), lineHeight};
    }

    boxes.description =
        juce::Rectangle<int> (10, 239, juce::jmax (0, w - 20), juce::jmax (0, h - 249)).toFloat();
    return boxes;
}

juce::String DescriptiveCollectionTile::descriptionTextOf (const SvPageLinkableItem& item)
{
    // The sentence is cut before the markup is stripped, so the sentence search sees the text with
    // its markup.
    return stripMarkup (firstSentenceOf (capStoreText (item.subtitle)));
}

void DescriptiveCollectionTile::resized()
{
    // The author goes through the same capStoreText() call as in paintButton(), so the measured
    // width belongs to the text drawn.
    layout = computeLayout (getWidth(), getHeight(), capStoreText (item.author));
    cover->setBounds (layout.cover);
    authorImage->setBounds (layout.authorImage);

    // These must stay default fonts as long as computeLayout() measures with one, or the author
    // line's boxes would no longer fit.
    authorFont = juce::Font();
    byFont = juce::Font();
    descriptionFont = juce::Font();

    // As many lines as the box holds, at least one.
    const auto lines = juce::jmax (1, (int)(layout.description.getHeight() / descriptionFont.getHeight()));
    // Done here rather than on each repaint; a hover change alone repaints without laying the text
    // out again. A box 61 high with a font 14 high gives 4 lines.
    descriptionLayout = layoutTextWithEllipsis (descriptionFont, layout.description, descriptionTextOf (item),
                                                SvColours::homePageCollectionSecondaryText, lines,
                                                juce::Justification::centredTop);
}

void DescriptiveCollectionTile::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    g.setColour (mouseOver ? SvColours::homePageCollectionBgHover : SvColours::homePageCollectionBg);
    // The area above the card is left unpainted. The cover and author picture are child
    // components, so they are drawn over this after the method returns.
    g.fillRect (layout.card);

    g.setColour (SvColours::homePageCollectionTitleText);
    g.setFont (juce::Font (collectionTitleHeight));
    g.drawText (capStoreText (item.title), layout.title, juce::Justification::centred, true);

    // If there is no icon instance the icon is skipped, but its space stays and the rest of the
    // line does not shift.
    if (!layout.icon.isEmpty())
        if (auto* icons = SvCustomIcons::getInstance())
        {
            const auto colour = SvColours::homePageCollectionListIconFg;
            icons->drawIcon (g, collectionListIconId, layout.icon, &colour);
        }

    g.setColour (SvColours::homePageCollectionAuthorNameText);
    g.setFont (authorFont);
    g.drawText (capStoreText (item.author), layout.authorName, juce::Justification::centred, true);

    if (!layout.by.isEmpty())
    {
        g.setColour (SvColours::homePageCollectionSecondaryText);
        g.setFont (byFont);
        g.drawText ("by", layout.by, juce::Justification::centred, false);
    }

    descriptionLayout.draw (g, layout.description);
}

//==============================================================================
std::unique_ptr<juce::Component> ProductMainBannerTileFactory::createTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<ProductMainBannerTile> (services, item);
    // The size must be set before the tile is returned: the strip reads tile widths to place
    // neighbours and does not resize tiles.
    tile->setSize (494, getTileHeight());
    return tile;
}

std::unique_ptr<juce::Component> ProductMiniBannerTileFactory::createTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<MiniBannerTile> (services, item);
    tile->setSize (300, getTileHeight());
    return tile;
}

std::unique_ptr<juce::Component> DescriptiveCollectionTileFactory::createTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<DescriptiveCollectionTile> (services, item);
    // Triggers resized(), so the boxes and the description layout exist before the first paint.
    tile->setSize (260, getTileHeight());
    return tile;
}
