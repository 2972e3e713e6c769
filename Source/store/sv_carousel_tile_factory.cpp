#include "sv_carousel_tile_factory.h"

// Placeholder until the plain tile is built.
std::unique_ptr<juce::Component> CarouselTileFactory::createTile (const SvPageLinkableItem&)
{
    return {};
}
