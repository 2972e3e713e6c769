/*
 * Answers title searches from the product database and opens what was found by two routes. A
 * single product goes out as an internal link over the message bus, while a list of matches is
 * handed directly to the browser component, whose page title repeats the search text.
 */
#include "sv_product_information_provider.h"

#include "sv_product_grid_opener.h"
#include <browser/sv_custom_url_handler.h>

#include <api/product_information_database.h>

SvProductInformationProvider::SvProductInformationProvider (const SystemContext& servicesToUse)
    : services (servicesToUse)
{
}

SvProductInformationProvider::~SvProductInformationProvider() = default;

void SvProductInformationProvider::selectProduct (juce::int32 productId)
{
    if (services.messageManager == nullptr)
        return;

    launchCustomUrl (*services.messageManager, makeProductLink (productId, juce::Uuid::null()), selectionOrigin);
}

juce::String SvProductInformationProvider::getProductTitle (juce::int32 productId)
{
    if (services.productDatabase == nullptr)
        return {};

    return ProductInfo (productId, *services.productDatabase).getProductTitle();
}

void SvProductInformationProvider::showProductsMatching (const juce::String& text)
{
    // The page opens even when nothing matches: its title says what was looked for.
    const auto ids = findProducts (text, maxListedProducts);

    // Casting null gives null, so this one test covers a browser that is gone and one that is no
    // ProductGridOpener.
    if (auto* opener = dynamic_cast<ProductGridOpener*> (services.sampleBrowser.getComponent()))
        opener->openProductsById (ids, matchingPageTitle + text);
}

std::vector<juce::int32> SvProductInformationProvider::findProducts (const juce::String& text, int maxCount)
{
    // Counts of zero or below end here, so the database is asked for at least one id.
    if (services.productDatabase == nullptr || maxCount <= 0)
        return {};

    return services.productDatabase->findProductIdsByTitle (text, maxCount);
}
