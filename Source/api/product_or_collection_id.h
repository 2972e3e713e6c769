#pragma once

#include <juce_core/juce_core.h>

/**
    Names either a store product (by its product id) or a collection (by its uuid, with the
    product id -1). Search pages list the products and collections related to their results this
    way.
*/
struct ProductOrCollectionId
{
    juce::Uuid collectionUuid = juce::Uuid::null();
    int productId = -1;

    static ProductOrCollectionId forProduct (int id) { return {juce::Uuid::null(), id}; }
    static ProductOrCollectionId forCollection (const juce::Uuid& uuid) { return {uuid, -1}; }

    bool isCollection() const noexcept { return productId == -1; }

    bool operator== (const ProductOrCollectionId& other) const noexcept
    {
        return productId == other.productId && collectionUuid == other.collectionUuid;
    }

    bool operator!= (const ProductOrCollectionId& other) const noexcept { return !operator== (other); }

    bool operator<(const ProductOrCollectionId& other) const noexcept
    {
        if (productId != other.productId)
            return productId < other.productId;

        return collectionUuid < other.collectionUuid;
    }
};
