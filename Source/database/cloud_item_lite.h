#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

struct CloudItemData;

//==============================================================================
/**
    A small, self-contained summary of one item, which needs no row in the library: what a drag,
    a purchase or a collection action carries from one part of the application to another, and
    what a saved editor document keeps of each item it uses (see toValueTree()).

    A plain value: copy it freely, on any thread.
*/
struct CloudItemLite
{
    /** The item's uuid; null for a record that names no item. */
    juce::Uuid uuid = juce::Uuid::null();

    /** The item's name. */
    juce::String name;

    /** The item's "fingerprint" attribute, also the name of its preview file. */
    juce::String hash;

    /** The item's tempo; 0 when it has none. */
    double bpm = 0.0;

    /** The item's price in points: above 0 for an item that must be bought before it can be
        used, -1 when the item is not for sale.
    */
    int points = -1;

    /** The uuids of the item's tags, in the item's order. */
    std::vector<juce::Uuid> tags;

    /** The product (pack) the item belongs to; -1 when none. */
    int productId = -1;

    /** True for a folder. */
    bool directory = false;

    /** True when the item must be bought before it is exported. */
    bool needsPurchase() const noexcept { return points > 0; }

    //==============================================================================
    /**
        The record of a full item record, as the web service or a library row describes it.

        A record that cannot name a usable item gives the default record (null uuid): one without
        uuid, without name, or a file without parent. The tempo is the record's decimal text; a
        missing "points" attribute gives 0, a missing "product_id" -1.
    */
    static CloudItemLite fromData (const CloudItemData& data);

    /**
        The record as a tree of type "CloudItemLite" with the properties "uuid" (dashed lower-case
        text), "name", "hash", "bpm", "points", "productId" and "directory", in this order, and
        one child of type "tag" per tag (property "uuid"), in the tags' order.

        The form is stored in saved documents and in the browsing history, so it must not change.
    */
    juce::ValueTree toValueTree() const;

    /**
        Reads a tree written by toValueTree(), from a document that may be old, hand-edited or
        damaged.

        A missing property reads as an empty juce::var would (0, false, the empty text), not as
        the defaults of a new record: a tree without "points" gives 0, not -1. A "uuid" that is
        not a dashed uuid gives the null uuid; a tag child whose "uuid" cannot be read is
        skipped, so a damaged tag never turns into a tag of some other uuid. Tag children are
        read whatever their type.
    */
    static CloudItemLite fromValueTree (const juce::ValueTree& tree);

    /** Every field equal (tags in the same order); needsPurchase() follows from them. */
    bool operator== (const CloudItemLite& other) const;
    bool operator!= (const CloudItemLite& other) const { return !operator== (other); }

    //==============================================================================
    /**
        The uuid written in a record's "uuid" property: exactly the dashed 8-4-4-4-12 form, in
        either case. Anything else (empty, truncated, extra characters, not hexadecimal) gives
        no uuid: juce::Uuid's own parser would read a uuid out of any text that holds a few hex
        digits.
    */
    static std::optional<juce::Uuid> readUuid (const juce::var& property);

    /** The type and property names of the tree form. */
    struct Ids
    {
        static inline const juce::Identifier record{"CloudItemLite"};
        static inline const juce::Identifier tag{"tag"};
        static inline const juce::Identifier uuid{"uuid"};
        static inline const juce::Identifier name{"name"};
        static inline const juce::Identifier hash{"hash"};
        static inline const juce::Identifier bpm{"bpm"};
        static inline const juce::Identifier points{"points"};
        static inline const juce::Identifier productId{"productId"};
        static inline const juce::Identifier directory{"directory"};
    };
};
