/*
 * Builds a SimpleTile with a fixed width and the virtual getTileHeight(), so a subclass's height
 * applies here too.
 */
#include "sv_carousel_tile_factory.h"

#include "sv_store_tiles.h"

namespace
{
constexpr int simpleTileWidth = 180;
}

std::unique_ptr<juce::Component> CarouselTileFactory::createTile (const SvPageLinkableItem& item)
{
    auto tile = std::make_unique<SimpleTile> (item);
    tile->setSize (simpleTileWidth, getTileHeight());
    return tile;
}
