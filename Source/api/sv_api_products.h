#pragma once

#include "sv_api_request_sender.h"

//==============================================================================
/**
    The product catalogue, price and shop requests of the cloud API client: the catalogue
    archive and its changes, the shop's product pages and covers, the user's favourite products,
    pack prices and purchases with the user's points.

    The catalogue requests read the web site directly (no token, no client parameters); the
    product pages come from the product shop host, an installation setting given at
    construction. Every request blocks its calling thread; the contracts are those of the
    GenericApi operations of the same names.
*/
class SvProductRequests
{
public:
    /** The sender must outlive this object. */
    SvProductRequests (SvApiRequestSender& sender, const SvURL& productShopHost);

    //==============================================================================
    int downloadProductsArchive (const juce::File& target);
    int getProductsArchiveMd5 (juce::String* md5);
    int getAllShopTagUuids (std::vector<juce::Uuid>* uuids);
    juce::String getProductDescription (int productId);
    juce::Image getProductCoverImage (int productId);
    int favouriteProduct (int productId, bool favourite);
    int getFavouriteProducts (std::vector<FavouriteProduct>* products);
    int getProductIdsForView (const juce::String& viewName, std::vector<int>* productIds);
    ShopResult buyItems (const juce::StringArray& itemUuids, std::vector<CloudItemData>& items);
    ShopResult buyProduct (int productId, int& orderId);
    int buyProductItems (int productId, std::vector<CloudItemData>* items);
    int getPackPriceInfo (int productId, PackPriceInfo* info);
    int getCloudProductsXml (juce::int64 since, std::unique_ptr<juce::XmlElement>& answer);
    int getCloudProductsSince (juce::int64 since, std::function<bool (const juce::XmlElement&)> onProduct);

    //==============================================================================
    /** The largest product page or catalogue change answer read; a longer body is refused. */
    static constexpr int maxXmlAnswerBytes = 4 * 1024 * 1024;

    /** The largest cover image read; a longer body is refused. */
    static constexpr int maxCoverBytes = 8 * 1024 * 1024;

    /** The connection time-out of the direct reads. */
    static constexpr int directReadTimeoutMs = 6000;

private:
    SvApiRequestSender& sender;
    const SvURL shopHost;

    SvURL productPageUrl (int productId) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProductRequests)
};
