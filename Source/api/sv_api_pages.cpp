/*
 * Turns the description of a paged list into a request address and reads one page of that list
 * from the answer. downloadPage() gets the bare address from makeSpecificationUrl(), adds the page
 * number and size, sends the request through the shared sender and appends the parsed items to the
 * caller's vector. Counts, tag ids and related data flow back through the caller's arguments only
 * after a successful answer, so a failed page leaves them as they were.
 */
#include "sv_api_pages.h"
#include "api_answer_xml.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

//==============================================================================
SvItemPageRequests::SvItemPageRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

SvURL SvItemPageRequests::makeSpecificationUrl (const GenericApi::DownloadSpecification* pagedList) const
{
    if (pagedList == nullptr)
        return {};

    // The type code picks the case and the dynamic_cast confirms it. A description whose code and
    // class disagree leaves the switch and gets the same empty address as an unknown code, instead
    // of being read as the wrong type.
    switch (pagedList->getTypeCode())
    {
        case 100:
            if (auto* library =
                    dynamic_cast<const GenericApi::UserLocalSampleDatabaseSpecification*> (pagedList))
                return sender.apiUrl ("/api/cloud_items.xml")
                    .withParameter ("since", juce::String (library->since));
            break;

        case 101:
            if (auto* product = dynamic_cast<const GenericApi::ProductSpecification*> (pagedList))
                return sender.apiUrl ("/api/products/" + juce::String (product->productId) + ".xml");
            break;

        case 102:
            if (auto* search = dynamic_cast<const GenericApi::SearchSpecification*> (pagedList))
            {
                auto url = sender.apiUrl ("/api/cloud_items/search.xml").withParameter ("q", search->query);

                // An empty seed is left out altogether rather than sent as an empty parameter.
                if (search->seed.isNotEmpty())
                    url = url.withParameter ("seed", search->seed);

                for (const auto& [name, value] : search->extraParameters)
                    url = url.withParameter (name, value);

                // Both match parameters travel together or not at all. Kind rhythm sends
                // match[feature]=rhythm, and a kind that is neither noMatch nor rhythm sends
                // harmony, so a new kind needs its own branch here.
                if (search->matchKind != GenericApi::SearchSpecification::noMatch)
                    url = url.withParameter ("match[sha]", search->matchSha)
                              .withParameter ("match[feature]",
                                              search->matchKind == GenericApi::SearchSpecification::rhythm
                                                  ? "rhythm"
                                                  : "harmony");

                return url;
            }
            break;

        case 103:
            if (auto* order = dynamic_cast<const GenericApi::OrderSpecification*> (pagedList))
                return sender.apiUrl ("/api/shop/order.xml")
                    .withParameter ("order_id", juce::String (order->orderId));
            break;

        case 104:
            if (auto* collection =
                    dynamic_cast<const GenericApi::SvCollectionLocalSampleDatabaseSpecification*> (pagedList))
                return sender
                    .apiUrl ("/api/collections/" + collection->collectionUuid.toDashedString() + "/items.xml")
                    .withParameter ("since", juce::String (collection->since));
            break;

        default:
            break;
    }

    return {};
}

int SvItemPageRequests::downloadPage (int page, int& pagesCount, int& totalCount,
                                      std::vector<CloudItemData>& items,
                                      GenericApi::DownloadSpecification& pagedList,
                                      std::set<juce::Uuid>* tagUuids)
{
    const auto url = SvApiRequestSender::addPagingParameters (makeSpecificationUrl (&pagedList), page,
                                                              pagedList.getPageSize());
    // The list itself decides between POST and GET; the choice sets the verb and the flag passed
    // along with the address.
    const bool post = pagedList.usePost();

    int status = 0;
    const auto xml = sender.requestXml (url, post, status, nullptr, post ? "POST" : "GET");

    // A refusal or a missing page may come with an XML body (an error document, or a page a
    // proxy made up); it is still a failure, and none of its items count.
    const auto outcome = ServerOutcome::fromStatus (status);

    if (xml == nullptr || outcome != ServerOutcome::success)
        return outcome;

    const auto info = readItemPageXml (*xml, items);

    // A negative count means there is nothing to take over, so the caller keeps its earlier value:
    // with pagesCount at 7, a page that reads as -1 leaves 7, while a page that reads as 0 sets 0.
    if (info.pagesCount >= 0)
        pagesCount = info.pagesCount;

    if (info.totalCount >= 0)
        totalCount = info.totalCount;

    if (tagUuids != nullptr)
        tagUuids->insert (info.tagUuids.begin(), info.tagUuids.end());

    // The related data is stored in the search description itself, which is why pagedList is taken
    // by non-const reference. Without hasRelated, the data of an earlier page stays.
    if (auto* search = dynamic_cast<GenericApi::SearchSpecification*> (&pagedList);
        search != nullptr && info.hasRelated)
        search->related = info.related;

    const auto expected = info.itemsOnPage;

    if (expected != -1 && expected != (int)items.size())
        logAnalyticsEvent ("sv_api", __LINE__, Criticality::warning,
                           "SonivaultApi: invalid number of items, expected " + juce::String (expected) +
                               " got " + juce::String ((int)items.size()));

    return ServerOutcome::success;
}
