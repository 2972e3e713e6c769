#pragma once

#include "sv_page_linkable_item.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    Makes the tiles of a carousel or a store grid, one per item, and says how they are spaced.
    This base makes plain image tiles 180 wide. Message thread only.
*/
class CarouselTileFactory
{
public:
    /** A new tile for the item, or null when the item has none. */
    virtual std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item);

    virtual ~CarouselTileFactory() = default;

    /** Pixels between neighbouring tiles. */
    virtual int getTileGap() const { return 5; }

    /** The height of every tile. */
    virtual int getTileHeight() const { return 200; }
};
