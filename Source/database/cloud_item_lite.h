#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    A small, self-contained summary of one item, which needs no row in the library: what a drag,
    a purchase or a collection action carries from one part of the application to another.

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
};
