#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace svsdk
{

//==============================================================================
/**
    What the search box needs of the product catalogue: products whose names match a text, their
    names, and opening a product or a list of matching products.
*/
class ProductInformationProvider
{
public:
    virtual ~ProductInformationProvider() = default;

    /** The ids of products that match the text, best first, at most maxResults of them. */
    virtual std::vector<juce::String> findProducts (const juce::String& text, int maxResults) = 0;

    /** The name shown for a product. */
    virtual juce::String getProductName (const juce::String& productId) = 0;

    /** Opens a product's page. */
    virtual void openProduct (const juce::String& productId) = 0;

    /** Opens the list of every product that matches the text. */
    virtual void showProductsMatching (const juce::String& text) = 0;
};

} // namespace svsdk
