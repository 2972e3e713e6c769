#pragma once

#include <juce_core/juce_core.h>

class ProductInformationDatabase;
struct SvCollectionRow;

namespace juce
{
class ValueTree;
}

//==============================================================================
/**
    One entry of a page row: a product, a collection or a bare link, with the texts and images
    that show it.

    Page rows read their entries from XML; a product number is looked up in the catalogue; the
    web service's collection records and a saved product grid (JSON) give the others.
*/
struct SvPageLinkableItem
{
    /** Reads an item element: "id" (product number, -1 when absent; a product's fields are
        filled first), "url" the link, "img" the image, "icon" the icon name (the image when
        absent), "demo", "text" then "title" as the title ("title" wins), "subtitle".

        An item without a link, or without both title and image, is logged as the WARNING
        "invalid SvPageLinkableItem" and kept all the same.
    */
    static SvPageLinkableItem fromXml (const juce::XmlElement& element,
                                       ProductInformationDatabase* products = nullptr);

    /** A product's item: its links and the catalogue's texts and images. */
    static SvPageLinkableItem fromProduct (int productId, ProductInformationDatabase& products);

    /** A collection of the web service: its link, name, description, author and images. */
    static SvPageLinkableItem fromCollection (const SvCollectionRow& collection);

    /** Fills the product's fields from the catalogue; -1 only logs "product not found". The demo
        link plays the product's demo song, and stays empty when the catalogue names none.
    */
    void setProduct (int newProductId, ProductInformationDatabase& products);

    /** The image by kind: the item's own image when set, otherwise 1 the cover, 2 the big cover
        (else the cover), 3 the cover, big cover or banner, any other kind the banner. */
    juce::String getImage (int kind) const;

    /** The saved form: an object; anything but an object reads as an empty item. */
    juce::var toJson() const;
    static SvPageLinkableItem fromJson (const juce::var& json);

    /** The same form as a tree of type "SvPageLinkableItem", one property per key (a product
        grid's saved state holds its items so); a tree of any other type reads as an empty item.
    */
    juce::ValueTree toValueTree() const;
    static SvPageLinkableItem fromValueTree (const juce::ValueTree& tree);

    bool isCollection() const noexcept { return !collectionId.isNull(); }
    bool isProduct() const noexcept    { return productId != -1; }

    /** The collection, for a collection; null for anything else. */
    juce::Uuid collectionId{juce::Uuid::null()};
    int productId = -1;
    /** Where the product's details were read; not owned, may be null. */
    ProductInformationDatabase* productInformation = nullptr;

    juce::String link, secondaryLink;
    juce::String image, coverImage, coverImageBig, bannerImage;
    /** The name shown on the item's tile or entry. */
    juce::String title;
    juce::String subtitle, iconName, demoLink, author, authorImage;
    /** Milliseconds since 1970; 0 when not set. */
    juce::int64 releasedAt = 0;
};
