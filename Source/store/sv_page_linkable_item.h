#pragma once

#include <juce_core/juce_core.h>

class ProductInformationDatabase;

//==============================================================================
/**
    One entry of a page row: a link with the texts and image that show it.

    Page rows read their entries from XML; a store search fills the product, collection and
    title of the entries it links to its results. Only what the sidebar widgets use is read from
    XML so far; a product number is kept but not looked up.
*/
struct SvPageLinkableItem
{
    /** Reads an item element: "id" (product number, -1 when absent), "url" the link, "img" the
        image, "icon" the icon name (the image when absent), "demo", "text" then "title" as the
        title ("title" wins), "subtitle".

        An item without a link, or without both title and image, is logged as the WARNING
        "invalid SvPageLinkableItem" and kept all the same.
    */
    static SvPageLinkableItem fromXml (const juce::XmlElement& element);

    int productId = -1;
    /** Where the product's details are read; not owned, may be null. */
    ProductInformationDatabase* productInformation = nullptr;
    /** The collection, for a collection; null for a product. */
    juce::Uuid collectionId{juce::Uuid::null()};
    /** The name shown on the item's tile or entry. */
    juce::String title;
    juce::String link, image, iconName, demoLink, subtitle;
};
