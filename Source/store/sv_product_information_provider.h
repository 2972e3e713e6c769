#pragma once

#include <browser/sv_system_context.h>
#include <svsdk/sv_product_information_provider_interface.h>

//==============================================================================
/**
    The search box's way into the store catalogue: products matched by title in the product
    information database, opened through the application's internal product links, and listed
    on a product grid page of the sample browser.

    Holds a copy of the services record; the product database, the message bus and the browser
    are reached through it when asked, so a missing one gives empty answers and opens nothing.
    Message thread.
*/
class SvProductInformationProvider : public svsdk::ProductInformationProvider
{
public:
    explicit SvProductInformationProvider (const SystemContext& services);
    ~SvProductInformationProvider() override;

    /** Follows "sonivault://product/" + the id, telling the link handler it came from here. */
    void selectProduct (juce::int32 productId) override;

    /** The product's "title"; empty for -1 or a product the catalogue lacks. */
    juce::String getProductTitle (juce::int32 productId) override;

    /** Opens the grid page "Products matching " + the text, listing up to maxListedProducts. */
    void showProductsMatching (const juce::String& text) override;

    /** Enabled products whose title, or a word of it, begins with the text, newest first. */
    std::vector<juce::int32> findProducts (const juce::String& text, int maxCount) override;

    /** What the link handler's usage record names as the origin of a chosen product. */
    static constexpr const char* selectionOrigin = "search SearchBox product_selected";

    /** The title of the page of matching products is this followed by the text. */
    static constexpr const char* matchingPageTitle = "Products matching ";

    static constexpr int maxListedProducts = 100000;

private:
    SystemContext services;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProductInformationProvider)
};
