#pragma once

#include <juce_core/juce_core.h>

class ProductInformationDatabase;

//==============================================================================
/** A product or collection that a store search linked to its results, for the page's lists of
    related packs and collections.
*/
struct SvPageLinkableItem
{
    int productId = -1;
    /** Where the product's details are read; not owned, may be null. */
    ProductInformationDatabase* productInformation = nullptr;
    /** The collection, for a collection; null for a product. */
    juce::Uuid collectionId{juce::Uuid::null()};
    /** The name shown on the item's tile. */
    juce::String title;
};
