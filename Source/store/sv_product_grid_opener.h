#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    What opens a page of products listed by id: the sample browser, which pushes a product grid
    page of those products, in the order given, with the title as its tab. Views below the
    browser find it as the services record's sample browser component. Message thread.
*/
class ProductGridOpener
{
public:
    virtual ~ProductGridOpener() = default;

    /** Opens a grid page of the products with that title as the current tab; an empty list
        opens an empty page.
    */
    virtual void openProductsById (const std::vector<int>& productIds, const juce::String& title) = 0;
};
