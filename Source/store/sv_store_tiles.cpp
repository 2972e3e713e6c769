/*
 * Builds the tiles of store grids and carousels from linkable items: plain, cover and collection
 * tiles, with the helpers that make their images. Constructors choose the image address and create
 * the children; resized() then divides the tile's area from top to bottom, giving each part at
 * most what is left. A collection tile also prepares its fonts and description layout there, and
 * painting only draws them. Clicks on a collection tile go out through the message bus, while a
 * cover tile hands its links to its child components.
 */
#include "sv_store_tiles.h"

#include "sv_product_images.h"
#include "sv_store_text.h"

#include <browser/sv_custom_url_handler.h>
#include <ui/sv_appear_on_mouse_over.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_mouse_over_zoomer.h>
#include <ui/sv_remote_image.h>

namespace
{
constexpr int coverTileHeight = 305;
constexpr int coverTileGap = 16;
constexpr int largeCoverExtraWidth = 280;
constexpr int collectionDescriptionLines = 3;

// The order of the candidates is their priority. When all are empty the result is empty too, which
// makeCoverForNoImage() takes as the sign to add a default cover.
juce::String firstNonEmpty (std::initializer_list<const juce::String*> candidates)
{
    for (auto* candidate : candidates)
        if (candidate->isNotEmpty())
            return *candidate;

    return {};
}
} // namespace

//==============================================================================
std::unique_ptr<BackgroundLoadingRemoteImage> StoreTileImages::makeTileImage (const juce::String& address,
                                                                              int style)
{
    return std::make_unique<BackgroundLoadingRemoteImage> (SvURL (address), style, 1, 1);
}

std::unique_ptr<BackgroundLoadingRemoteImage>
StoreTileImages::makeCollectionCoverImage (GenericApi* api, const juce::String& address, int style)
{
    if (api == nullptr)
        return makeTileImage (address, style);

    return std::make_unique<BackgroundLoadingRemoteImage> (SvURL (address), style, 1, 1,
                                                           ProductImages::fetchCollectionCoverThrough (*api));
}

namespace
{
/** A default cover that keeps the size of the component it lies in. */
class CoverFillingParent : public DefaultCoverImage
{
public:
    using DefaultCoverImage::DefaultCoverImage;

    // JUCE calls this when the parent's size changes, so the tile only has to resize the image and
    // the cover follows.
    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
    }
};
} // namespace

std::unique_ptr<juce::Component> StoreTileImages::makeCoverForNoImage (juce::Component& image,
                                                                       const juce::String& address, int style)
{
    if (address.isNotEmpty())
        return nullptr;

    auto cover = std::make_unique<CoverFillingParent> (nullptr, style);
    // Clicks must fall through to the tile, as this cover lies on top of its image.
    cover->setInterceptsMouseClicks (false, false);
    image.addAndMakeVisible (*cover);
    // parentSizeChanged() reports later changes only, so the image's present size is taken over
    // here. The image holds the cover as a child without owning it.
    cover->setBounds (image.getLocalBounds());
    return cover;
}

//==============================================================================
SimpleTile::SimpleTile (const SvPageLinkableItem& itemToShow)
    : item (itemToShow), image (StoreTileImages::makeTileImage (
                             firstNonEmpty ({&item.image, &item.coverImage}), StoreTileImages::plainStyle))
{
    addAndMakeVisible (*image);
}

SimpleTile::~SimpleTile() = default;

void SimpleTile::resized()
{
    const auto w = getWidth(), h = getHeight();
    outline = {1, 1, juce::jmax (w - 2, 0), juce::jmax (h - 2, 0)};

    const auto inner = juce::jmax (h - 4, 0);
    // The strip is taken before the image gets any height. A 100 x 100 tile leaves the image 96 x
    // 76 at (2, 22); at a height of 24 or less the strip uses up everything and the image has no
    // height.
    const auto strip = juce::jmin (inner, 20);
    image->setBounds (2, 2 + strip, juce::jmax (w - 4, 0), inner - strip);
}

void SimpleTile::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (outline, 1);
}

//==============================================================================
CoverTile::CoverTile (const AppServices& servicesToUse, const SvPageLinkableItem& itemToShow)
    : services (servicesToUse), item (itemToShow), title (services, item.title, item.link),
      demoButtons (createTileDemoButtons (services, item.demoLink, item.link)),
      label (services, item.subtitle, item.secondaryLink)
{
    demoButtonsAppear = std::make_unique<Sv::AppearOnMouseOver> (*this, *demoButtons);
    // Collection covers go through the API client, which can send the user's authorization; other
    // covers are loaded directly from their address.
    auto cover = item.isCollection()
                     ? StoreTileImages::makeCollectionCoverImage (services.api, imageAddressOf (item),
                                                                  StoreTileImages::coverStyle)
                     : StoreTileImages::makeTileImage (imageAddressOf (item), StoreTileImages::coverStyle);
    overlay = createImageButtonOverlay (services, std::move (cover), item.link);

    // Carousels and grids of covers sit on the store's dark background: the lines take the
    // light colours meant for it.
    title.setAlternativeLook (true);
    label.setAlternativeLook (true);

    addAndMakeVisible (*overlay);
    addAndMakeVisible (label);
    addAndMakeVisible (title);
    // Added last so that the buttons lie above the cover, and without being made visible: the
    // watcher created above shows them when the pointer arrives.
    addChildComponent (*demoButtons);
}

CoverTile::~CoverTile()
{
    // The watcher refers to the buttons and to this tile.
    demoButtonsAppear.reset();
}

juce::String CoverTile::imageAddressOf (const SvPageLinkableItem& item)
{
    return firstNonEmpty ({&item.image, &item.coverImageBig, &item.coverImage});
}

// At 238 x 305 the cover is 238 high, the title sits at 243 with 14 pixels and the label at 262
// with 12. When the tile is no taller than it is wide, the cover takes the whole height and both
// lines shrink to nothing at the bottom edge.
void CoverTile::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmax (0, juce::jmin (w, h));
    overlay->setBounds (0, 0, w, s);
    demoButtons->setBounds (DemoPlayInfoButton::computePlacement (overlay->getBounds()));

    const auto g1 = juce::jmin (h - s, 5);
    const auto t = juce::jmin (h - s - g1, 14);
    title.setBounds (0, s + g1, w, t);

    const auto rest = h - s - g1 - t;
    const auto g2 = juce::jmin (rest, 5);
    label.setBounds (0, s + g1 + t + g2, w, juce::jmin (rest - g2, 12));
}

//==============================================================================
ProductCoverTileFactory::ProductCoverTileFactory (const AppServices& servicesToUse) : services (servicesToUse)
{
}

std::unique_ptr<juce::Component> ProductCoverTileFactory::createTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<CoverTile> (services, item);
    tile->setSize (tileWidth, getTileHeight());
    return tile;
}

std::unique_ptr<juce::Component> ProductCoverTileFactory::createLargeTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<CoverTile> (services, item);
    // With a gap of 16 and rows of 305 this is 296 x 626, so a large tile lines up with two rows
    // of normal ones. setSize() also triggers the first layout.
    tile->setSize (getTileGap() + largeCoverExtraWidth, 2 * getTileHeight() + getTileGap());
    return tile;
}

static_assert (coverTileHeight == 305 && coverTileGap == 16, "the grid's rows are laid out for these");

//==============================================================================
void openCollectionFromTile (SimpleMessageManager* messageBus, const juce::Uuid& collectionId)
{
    if (messageBus == nullptr || collectionId.isNull())
        return;

    // The address is made here from an identifier, not taken from server text.
    messageBus->post<InternalLinkMessage> (SvURL (makeCollectionLink (collectionId)));
}

CleanCollectionTile::CleanCollectionTile (const AppServices& services, const SvPageLinkableItem& itemToShow,
                                          bool largeForm, std::function<void()> onDeletedToCall)
    : juce::Button ("CollectionTileButton"), onDeleted (std::move (onDeletedToCall)), large (largeForm),
      item (itemToShow)
{
    jassert (onDeleted != nullptr); // both creators pass one

    auto* bus = services.messageBus;
    const auto collectionId = item.collectionId;
    // The handler captures the bus pointer and the identifier by value and uses nothing of the
    // tile. It does not own the bus, which therefore has to exist for as long as the tile can be
    // clicked.
    onClick = [bus, collectionId] { openCollectionFromTile (bus, collectionId); };

    const auto address = firstNonEmpty ({&item.image, &item.coverImage});
    image = StoreTileImages::makeCollectionCoverImage (services.api, address, StoreTileImages::coverStyle);
    // The image covers the top of the button and would otherwise take the clicks meant for it.
    image->setInterceptsMouseClicks (false, false);
    coverForNoImage = StoreTileImages::makeCoverForNoImage (*image, address, StoreTileImages::coverStyle);
    addAndMakeVisible (*image);

    zoomer = std::make_unique<MouseOverZoomer> (*this, *image, MouseOverZoomer::zoomOnHover);
}

CleanCollectionTile::~CleanCollectionTile()
{
    // The callback runs while all members still exist. After it, the zoomer and the default cover
    // go before the image, since the zoomer was given a reference to it and the cover is its
    // child.
    if (onDeleted != nullptr)
        onDeleted();

    descriptionLayout = {};
    zoomer.reset();
    coverForNoImage.reset();
    image.reset();
}

CleanCollectionTile::Layout CleanCollectionTile::computeLayout (int width, int height, bool largeForm)
{
    Layout boxes;
    const auto w = juce::jmax (0, width), h = juce::jmax (0, height);
    const auto s = juce::jmin (w, h);
    boxes.image = {0, 0, w, s};

    // Each line takes what is left, down to nothing; no box starts below the tile.
    auto y = s;
    // Places one line below the previous one and moves y to its bottom, so the calls must follow
    // the order on screen. In a small 200 x 210 tile, 10 pixels remain under the image: the gap
    // takes 6, the title 4, and the author gets an empty box at 210.
    const auto nextLine = [&y, h, w] (int gap, int maxHeight)
    {
        y += juce::jmin (gap, h - y);
        const juce::Rectangle<int> box (0, y, w, juce::jmin (maxHeight, h - y));
        y = box.getBottom();
        return box;
    };

    if (!largeForm)
    {
        boxes.title = nextLine (6, 13);
        boxes.author = nextLine (3, 13);
        return boxes;
    }

    boxes.title = nextLine (8, 14);
    boxes.author = nextLine (3, 14);

    // The description keeps 5 pixels above it and up to 10 below. A 296 x 626 tile has 291 left
    // after the author, giving a box at 340 that is 276 high; with 12 left, the margins use
    // everything and its height is 0.
    const auto remaining = h - y;
    const auto e = juce::jmin (remaining, 5);
    boxes.description = {0, y + e, w, remaining - e - juce::jmin (remaining - e, 10)};
    return boxes;
}

juce::String CleanCollectionTile::descriptionTextOf (const SvPageLinkableItem& item)
{
    // The sentence is cut before the tags are removed, so markup counts towards the cap and the ".
    // " is looked for in the raw text. "Big <b>drums</b>. And more." is first cut to "Big
    // <b>drums</b>." and then becomes "Big drums."
    return stripMarkup (firstSentenceOf (capStoreText (item.subtitle)));
}

void CleanCollectionTile::resized()
{
    // Without a width there is nothing to wrap the text to, so the previous boxes and description
    // layout stay as they are.
    if (getWidth() == 0)
        return;

    layout = computeLayout (getWidth(), getHeight(), large);
    image->setBounds (layout.image);

    const auto sans = juce::Font::getDefaultSansSerifFontName();
    titleFont = juce::Font (sans, 14.0f, juce::Font::bold);
    authorFont = juce::Font (large ? 14.0f : 12.0f);

    if (large)
    {
        descriptionFont = juce::Font (13.0f);
        // Wrapping the text is done once per size change instead of on each repaint. The item is
        // const, so a new size is the only thing that calls for a new layout.
        descriptionLayout =
            layoutTextWithEllipsis (descriptionFont, layout.description.toFloat(), descriptionTextOf (item),
                                    SvColours::collectionSearchSecondaryText, collectionDescriptionLines,
                                    juce::Justification::centredLeft);
    }
}

// The two button states are ignored, as the hover effect comes from the zoomer. The fonts and
// boxes used here are those set by the last resized().
void CleanCollectionTile::paintButton (juce::Graphics& g, bool, bool)
{
    // The tiles fill the grids of the collection search and results pages, on their dark
    // ground: the lines take the light colours meant for it, as the cover tiles do.
    g.setColour (SvColours::homePageAltPackName);
    g.setFont (titleFont);
    g.drawText (capStoreText (item.title), layout.title, juce::Justification::centredLeft, false);

    g.setColour (SvColours::homePageAltPackLabel);
    g.setFont (authorFont);
    g.drawText (capStoreText (item.author), layout.author, juce::Justification::centredLeft, false);

    if (large)
        descriptionLayout.draw (g, layout.description.toFloat());
}
