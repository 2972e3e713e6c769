#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace svsdk
{

//==============================================================================
/**
    What the search box needs of the product catalogue: products whose titles match a text,
    their titles, and opening a product or the list of every matching product.
*/
class ProductInformationProvider
{
public:
    virtual ~ProductInformationProvider() = default;

    /** Opens the product's page. */
    virtual void selectProduct (juce::int32 productId) = 0;

    /** The product's title; empty for the unset id -1 or an unknown product. */
    virtual juce::String getProductTitle (juce::int32 productId) = 0;

    /** Opens the list of every product that matches the text, even when none does. */
    virtual void showProductsMatching (const juce::String& text) = 0;

    /** The ids of at most maxCount products that match the text, newest first. */
    virtual std::vector<juce::int32> findProducts (const juce::String& text, int maxCount) = 0;
};

} // namespace svsdk
