// The product catalogue, price and shop requests of the cloud API client.

#include "sv_api_products.h"
#include <foundation/sv_safe_image_reading.h>
#include "api_answer_xml.h"
#include "cloud_item_xml.h"
#include "sv_api_detail.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

namespace
{
// A full chunk of archiveChunkBytes is larger than this buffer, so JUCE writes it straight to the
// file; only shorter reads collect here until the buffer fills or is flushed.
constexpr int archiveFileBufferBytes = 32768;
constexpr int archiveChunkBytes = 65536;

/** An integer child, or the fallback when the child is missing. */
int productChildInt (const juce::XmlElement& element, const char* name, int fallback)
{
    auto* child = sv_api_detail::childIgnoringCase (element, name);
    // The fallback stands for a missing child only. A child that is there but holds no digits
    // reads as 0, so with a fallback of -1 an empty id element gives 0 and an absent one gives -1.
    return child != nullptr ? child->getAllSubText().getIntValue() : fallback;
}

// __LINE__ expands here, so the warnings sent through this helper all carry the same line number;
// the text has to tell which request they came from.
void postShopWarning (const juce::String& text)
{
    logAnalyticsEvent ("sv_api", __LINE__, Criticality::warning, text);
}

using DirectRead = sv_api_detail::BodyRead;

/**
    GETs an address without the client's parameters or token and reads the body, at most
    maxBytes of it. Only a complete body of status 200 counts: addresses read this way are not
    the API's, so nothing longer than the caller expects is kept in memory.
*/
DirectRead readDirect (const SvURL& address, int maxBytes, juce::MemoryBlock& body)
{
    SvWebInputStream stream (address, false);
    stream.withConnectionTimeout (SvProductRequests::directReadTimeoutMs);

    // Other success codes count as failures too: a 204 or 206 answer is dropped before its body is
    // read.
    if (!stream.connect() || stream.getStatusCode() != 200)
        return DirectRead::failed;

    return sv_api_detail::readCappedBody (stream, maxBytes, body);
}

// Null stands for a failed connection, a status other than 200, a short or oversized body and a
// text the reader gives no document for; callers cannot tell these apart.
std::unique_ptr<juce::XmlElement> readDirectXml (const SvURL& address)
{
    juce::MemoryBlock body;

    if (readDirect (address, SvProductRequests::maxXmlAnswerBytes, body) != DirectRead::complete)
        return nullptr;

    return readBoundedXml (body.toString());
}
} // namespace

//==============================================================================
juce::String PackPriceInfo::toString() const
{
    const auto flag = [] (bool value) { return juce::String (value ? "true" : "false"); };

    return "originalPrice " + juce::String (originalPrice) + "; priceNowForUser " +
           juce::String (priceNowForUser) + "; pointsSpentOnSeparateItems " +
           juce::String (pointsSpentOnSeparateItems) + "; priceIfItemsBoughtSeparately " +
           juce::String (priceIfItemsBoughtSeparately) + "; isPartialPurchase " + flag (isPartialPurchase) +
           "; isPurchasedAlready " + flag (isPurchasedAlready);
}

//==============================================================================
SvProductRequests::SvProductRequests (SvApiRequestSender& senderToUse, const SvURL& productShopHost)
    : sender (senderToUse), shopHost (productShopHost)
{
}

SvURL SvProductRequests::productPageUrl (int productId) const
{
    // Product 42 gives /products/42.xml on the shop host, not on the API address that
    // favouriteProduct() and the price request use.
    return shopHost.withNewSubPath ("/products/" + juce::String (productId) + ".xml");
}

//==============================================================================
int SvProductRequests::downloadProductsArchive (const juce::File& target)
{
    const auto address = sender.getWebBaseUrl().withNewSubPath ("/cloud/products.xml.gz");
    int status = 0;

    // Captures by reference, so it reports the status at the time of the call: still 0 when
    // offline, the server's answer once connect() has been tried.
    const auto cannotDownload = [&]
    {
        sender.log (1, "cannot download product information database " + juce::String (status) + " from " +
                           address.toString (true));
        return ServerOutcome::fromStatus (status);
    };

    if (sender.isOffline())
        return cannotDownload();

    // Opened here rather than through SvURL::createInputStream, which gives no stream at all
    // when the transfer failed before the answer started: a body that broke off early must be
    // told from a complete one by the bytes that arrived, like one that broke off later.
    SvWebInputStream stream (address, false);
    stream.withConnectionTimeout (directReadTimeoutMs);
    const bool connected = stream.connect();
    status = stream.getStatusCode();

    if (!connected || status != 200)
        return cannotDownload();

    // Negative when the server announced no length; the check after the transfer then has only the
    // stream's error state to go by.
    const auto announced = stream.getTotalLength();

    // The archive goes to a hidden file beside the target, which becomes the target only once
    // the whole body is in: the importer must never see a short archive, which would read as
    // a catalogue that lost its last products.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 written = 0;

    {
        // The enclosing block closes this file before the temporary one replaces the target; an
        // open file could not be moved on Windows.
        juce::FileOutputStream out (temporary.getFile(), archiveFileBufferBytes);

        if (out.failedToOpen())
        {
            sender.log (0, "cannot save product information database");
            return ServerOutcome::rejected;
        }

        juce::HeapBlock<char> buffer ((size_t)archiveChunkBytes);

        for (;;)
        {
            const auto got = stream.read (buffer, archiveChunkBytes);

            // The end of the body and a broken connection both end the loop here; they are told
            // apart after the file is closed, by the stream's error state and the byte count.
            if (got <= 0)
                break;

            // Returning from here leaves the target untouched, and the TemporaryFile deletes its
            // partial file when it goes out of scope.
            if (!out.write (buffer, (size_t)got))
            {
                sender.log (0, "cannot save product information database");
                return ServerOutcome::rejected;
            }

            written += got;
        }

        // The last bytes may still sit in the stream's buffer. Flushing before the status is read
        // brings out a write error, such as a full disk, that would otherwise show only in the
        // destructor, where nobody could report it.
        out.flush();

        if (out.getStatus().failed())
        {
            sender.log (0, "cannot save product information database");
            return ServerOutcome::rejected;
        }
    }

    // With 5000 bytes announced and 4096 written, the transfer counts as broken even if the stream
    // reports no error. With no length announced, any byte count passes as long as the stream has
    // no error. A broken transfer gives failed, while trouble with the local file gives rejected.
    if (stream.isError() || (announced >= 0 && written != announced))
    {
        sender.log (1, "product information database transfer broke off after " + juce::String (written) +
                           " of " + (announced >= 0 ? juce::String (announced) : juce::String ("unknown")) +
                           " bytes from " + address.toString (true));
        return ServerOutcome::failed;
    }

    // Says only that the transfer is complete; the log may still show a failed save right after
    // it, when the target cannot be replaced.
    sender.log (2, "downloaded product information database");

    if (!temporary.overwriteTargetFileWithTemporary())
    {
        sender.log (0, "cannot save product information database");
        return ServerOutcome::rejected;
    }

    return ServerOutcome::success;
}

int SvProductRequests::getProductsArchiveMd5 (juce::String* md5)
{
    // A null md5 is answered like a missing connection, and nothing is sent.
    if (md5 == nullptr || sender.isOffline())
        return ServerOutcome::noConnection;

    // The text is assigned whatever the status turns out to be, so the former value is lost even
    // when the request fails; look at the outcome before using it.
    int status = 0;
    *md5 = sender.requestText (sender.getWebBaseUrl().withNewSubPath ("/cloud/products.xml.gz.md5"), false,
                               status, nullptr, "GET");
    return ServerOutcome::fromStatus (status);
}

int SvProductRequests::getAllShopTagUuids (std::vector<juce::Uuid>* uuids)
{
    // The ids are appended without clearing the vector, so a caller that reuses one keeps its
    // earlier entries.
    if (uuids == nullptr)
        return ServerOutcome::noConnection;

    int status = 0;

    if (auto xml = sender.requestXml (sender.apiUrl ("/api/shop/tags.xml"), false, status, nullptr, "GET"))
    {
        int withoutUuid = 0;

        for (const auto& uuid : readShopTagUuidsXml (*xml, withoutUuid))
            uuids->push_back (uuid);

        // One warning for each tag without a uuid: three such tags give three equal lines.
        for (int i = 0; i < withoutUuid; ++i)
            postShopWarning ("missing uuid (getAllShopTagUuids)");
    }

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
juce::String SvProductRequests::getProductDescription (int productId)
{
    // An empty result may mean offline, a failed page or a page without a description; only the
    // failed page is logged here.
    if (sender.isOffline())
        return {};

    const auto address = productPageUrl (productId);

    if (auto xml = readDirectXml (address))
        return sv_api_detail::namedChildText (*xml, "description");

    sender.log (1, "failed to download xml for " + address.toString (true));
    return {};
}

juce::Image SvProductRequests::getProductCoverImage (int productId)
{
    if (sender.isOffline())
        return {};

    const auto address = productPageUrl (productId);
    const auto xml = readDirectXml (address);

    if (xml == nullptr)
    {
        sender.log (1, "failed to download xml for " + address.toString (true));
        return {};
    }

    // Empty when the page names no cover.
    const auto cover = sv_api_detail::namedChildText (*xml, "cover");

    // The cover's address is whatever the shop page names: it is fetched over https only, so
    // neither the request nor the image can be read or changed on the way.
    if (SvURL::isProbablyAWebsiteURL (cover))
    {
        const SvURL coverUrl (cover);

        // An address with another scheme falls through to the log line at the end. Once the scheme
        // is https the method returns from inside this block, so a cover that fails to load gives
        // an empty image without that line, and an oversized one gets its own message.
        if (coverUrl.getScheme().equalsIgnoreCase ("https"))
        {
            juce::MemoryBlock body;
            const auto read = readDirect (coverUrl, maxCoverBytes, body);

            if (read == DirectRead::tooLarge)
                sender.log (1, "refused a cover image larger than " + juce::String (maxCoverBytes) +
                                   " bytes from " + coverUrl.toLogString());

            // Bodies of four bytes or fewer never reach the image decoder.
            if (read == DirectRead::complete && body.getSize() > 4)
                return readImageSafely (body.getData(), body.getSize());

            return {};
        }
    }

    sender.log (1, "failed to download image for " + cover);
    return {};
}

//==============================================================================
int SvProductRequests::favouriteProduct (int productId, bool favourite)
{
    // Product 42 with favourite false gives /api/products/42/unfavourite.xml.
    const auto path =
        "/api/products/" + juce::String (productId) + (favourite ? "/favourite.xml" : "/unfavourite.xml");
    return sender.sendForOutcome (sender.apiUrl (path), true, "POST");
}

int SvProductRequests::getFavouriteProducts (std::vector<FavouriteProduct>* products)
{
    if (products == nullptr)
        return ServerOutcome::rejected;

    int status = 0;
    const auto xml =
        sender.requestXml (sender.apiUrl ("/api/products/favourites.xml"), true, status, nullptr, "GET");

    // Any other status returns before the XML is looked at, so an error document cannot add
    // entries.
    if (status != 200)
        return ServerOutcome::fromStatus (status);

    if (xml != nullptr)
    {
        for (auto* element : xml->getChildIterator())
        {
            FavouriteProduct product;
            product.productId = productChildInt (*element, "id", -1);

            // Skips elements without an id, which read as -1, so one incomplete entry does not
            // cost the rest of the list.
            if (product.productId < 0)
                continue;

            // A missing time reads as 0, and the product is kept.
            product.favouritedAt =
                sv_api_detail::namedChildText (*element, "favourited_at").getLargeIntValue();
            products->push_back (product);
        }
    }

    return ServerOutcome::success;
}

int SvProductRequests::getProductIdsForView (const juce::String& viewName, std::vector<int>* productIds)
{
    if (productIds == nullptr)
        return ServerOutcome::failed;

    int status = 0;
    const auto xml = sender.requestXml (sender.apiUrl ("/api/products.xml").withParameter ("view", viewName),
                                        false, status, nullptr, "GET");

    // Without XML the result is noConnection, whatever status the server sent.
    if (xml == nullptr)
        return ServerOutcome::noConnection;

    for (auto* element : xml->getChildIterator())
    {
        const auto id = sv_api_detail::namedChildText (*element, "id");

        // Keeps positive ids only: "17" is appended, while "0", "abc" or a missing id is passed
        // over. Order and duplicates stay as in the answer.
        if (id.isNotEmpty() && id.getIntValue() > 0)
            productIds->push_back (id.getIntValue());
    }

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
ShopResult SvProductRequests::buyItems (const juce::StringArray& itemUuids, std::vector<CloudItemData>& items)
{
    auto address = sender.apiUrl ("/api/shop/buy.xml");

    // The same parameter name is added once per uuid, so two items travel as two
    // cloud_item[uuid][] entries in one purchase.
    for (const auto& uuid : itemUuids)
        address.addParameter ("cloud_item[uuid][]", uuid);

    ShopResult result;
    int status = 0;

    if (auto xml = sender.requestXml (address, true, status, &result.error, "POST"))
        for (auto* element : xml->getChildIterator())
            items.push_back (readCloudItemXml (element));

    // The outcome comes from the status alone, not from the number of items read; details of a
    // refusal are in result.error, which was handed to the sender.
    result.outcome = ServerOutcome::fromStatus (status);
    return result;
}

ShopResult SvProductRequests::buyProduct (int productId, int& orderId)
{
    // Same address as buyProductItems(), but with skip_items set: this call reads just the order's
    // id, while the other reads the bought items from the answer.
    const auto address = sender.apiUrl ("/api/shop/buy.xml")
                             .withParameter ("product_id", juce::String (productId))
                             .withParameter ("skip_items", "true");

    ShopResult result;
    int status = 0;

    if (auto xml = sender.requestXml (address, true, status, &result.error, "POST"))
    {
        // orderId changes only when XML came. An answer without an id sets it to -1 and makes the
        // outcome failed even with status 200, so success always comes with an id the answer
        // named.
        orderId = productChildInt (*xml, "id", -1);
        result.outcome = orderId == -1 ? (int)ServerOutcome::failed : ServerOutcome::fromStatus (status);
    }
    else
    {
        result.outcome = ServerOutcome::fromStatus (status);
    }

    return result;
}

int SvProductRequests::buyProductItems (int productId, std::vector<CloudItemData>* items)
{
    if (items == nullptr)
        return ServerOutcome::failed;

    const auto address =
        sender.apiUrl ("/api/shop/buy.xml").withParameter ("product_id", juce::String (productId));

    RequestError error;
    int status = 0;
    const auto xml = sender.requestXml (address, true, status, &error, "POST");

    // No XML means noConnection here, whereas buyProduct() derives its outcome from the status in
    // that case.
    if (xml == nullptr)
        return ServerOutcome::noConnection;

    // Every child of the answer is read as an item and appended behind what the vector already
    // holds.
    for (auto* element : xml->getChildIterator())
        items->push_back (readCloudItemXml (element));

    return ServerOutcome::fromStatus (status);
}

int SvProductRequests::getPackPriceInfo (int productId, PackPriceInfo* info)
{
    // These two checks come before info is reset, so an offline call leaves the caller's old
    // prices in place. Once a request is to be sent, info is reset first, and a failed one leaves
    // default values instead of the prices of another product.
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    if (info == nullptr)
        return ServerOutcome::rejected;

    *info = PackPriceInfo();

    const auto address =
        sender.apiUrl ("/api/products/price.xml").withParameter ("product_id", juce::String (productId));
    int status = 0;

    // The product id travels in the query: a GET body has no defined meaning, and servers and
    // proxies may drop it, which would price some other product or none.
    if (auto xml = sender.requestXml (address, false, status, nullptr, "GET"))
    {
        *info = readPackPriceXml (*xml);

        // A negative amount is only reported: the values stay in info as read, and the outcome
        // still follows the status.
        if (info->originalPrice < 0 || info->priceNowForUser < 0 || info->pointsSpentOnSeparateItems < 0 ||
            info->priceIfItemsBoughtSeparately < 0)
            postShopWarning ("pack pricing error for " + juce::String (productId));
    }
    else
    {
        postShopWarning ("pack price could not be obtained");
    }

    // Written after a failed request too; the line then shows the default values.
    sender.log (2, info->toString());
    return ServerOutcome::fromStatus (status);
}

//==============================================================================
int SvProductRequests::getCloudProductsXml (juce::int64 since, std::unique_ptr<juce::XmlElement>& answer)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    // Asks for page 1 with a page size of 200 and nothing beyond it; getCloudProductsSince() is
    // the call that goes through the pages.
    const auto address = SvApiRequestSender::addPagingParameters (
                             sender.getWebBaseUrl().withNewSubPath ("/cloud/products.xml"), 1, 200)
                             .withParameter ("since", juce::String (since));

    // Replaces whatever answer held before, with null when the read fails. The read goes out
    // without the client's token and is capped at maxXmlAnswerBytes.
    answer = readDirectXml (address);
    return answer != nullptr ? ServerOutcome::success : ServerOutcome::noConnection;
}

int SvProductRequests::getCloudProductsSince (juce::int64 since,
                                              std::function<bool (const juce::XmlElement&)> onProduct)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    const auto address = sender.getWebBaseUrl()
                             .withNewSubPath ("api/cloud/products")
                             .withParameter ("since", juce::String (since));
    // The sender does the paging and hands the elements to onProduct, so the address carries just
    // the since parameter here.
    return sender.forEachPagedElement (address, onProduct);
}
