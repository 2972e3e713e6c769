#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CloudItem;
struct CloudItemLite;

//==============================================================================
/**
    The reference to one item that players, result cells and purchase requests pass around by
    value: enough to show, play or buy the item without holding the library open.

    A reference whose uuid is null names no item. The product id tells a store item (1 or more)
    from the user's own content, whose covers come from the user-content image cache instead of
    the catalogue.
*/
struct ItemReference
{
    /** The item; null for a reference that names no item. */
    juce::Uuid uuid = juce::Uuid::null();

    /** The item's name. */
    juce::String name;

    /** The audio fingerprint, also the key of the item's preview file. */
    juce::String hash;

    /** The item's tempo; 0 or less for none. */
    double bpm = 0.0;

    /** The price in points; -1 when the item is sold only with its pack or not at all. */
    int points = -1;

    /** The uuids of the item's tags, in the item's order. */
    std::vector<juce::Uuid> tags;

    /** The product (pack) the item belongs to; -1 for an item that is not a store item. */
    int productId = -1;

    /** True for a folder. */
    bool directory = false;

    /** The item's flag word (CloudItemFlags names its bits). */
    juce::uint64 flags = 0;

    //==============================================================================
    /** True when the reference names user content rather than a product of the catalogue. */
    bool isUserContent() const noexcept { return productId < 1; }

    /** True when both references name the same item, whatever else differs: a player keeps
        playing an item whose record has been refreshed.
    */
    bool isSameItem (const ItemReference& other) const noexcept { return uuid == other.uuid; }

    /** Every field equal; a refreshed record with a new name or price is a different value. */
    bool operator== (const ItemReference& other) const;
    bool operator!= (const ItemReference& other) const { return !operator== (other); }

    //==============================================================================
    /** The reference of a library record; its flags are unknown to the record and stay 0. */
    static ItemReference fromLite (const CloudItemLite& record);

    /** The library record of the reference's fields; the flags have no place there. */
    CloudItemLite toLite() const;

    /** The reference of a library item as it stands now, its flags included. An invalid item
        gives the reference of no item (null uuid, points -1). Reads the database; any thread.
    */
    static ItemReference forItem (const CloudItem& item);
};
