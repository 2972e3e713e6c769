#pragma once

// Pure readers of the web service's answers: no request, no log, no state. The request classes
// send and decide; these only turn an answer into values, so each can be tested on its own.

#include "generic_api.h"
#include "preview_link.h"
#include "product_or_collection_id.h"

#include <optional>
#include <set>
#include <vector>

//==============================================================================
/** The news image of the web site: id, name, url, width and height as the answer's children
    give them (letter case ignored); id -1 and sizes 0 where a child is missing.
*/
GenericApi::NewsImage readNewsImageXml (const juce::XmlElement& answer);

/** The service's answer to the client version check. Missing children read as empty texts, so
    as version 0.0.0 and no upgrade.
*/
ClientVersionInfo readClientVersionXml (const juce::XmlElement& answer);

//==============================================================================
/** Reads the preview of one item from the answer's cloud_data child: its plain ("ogg") address,
    or, when that is missing or empty, the noised one with noised set. Answers false, leaving
    both outputs alone, when there is no cloud_data child.
*/
bool readPreviewXml (const juce::XmlElement& answer, SvURL& address, bool& noised);

/** Reads a bulk preview answer, one link per child in order; each address is kept exactly as
    given. A child without cloud_data gives no link and is counted in entriesWithoutData.
*/
std::vector<PreviewLink> readPreviewLinksXml (const juce::XmlElement& answer, int& entriesWithoutData);

/** The text of a field of the answer's "cloud_data" child, empty when the field is missing;
    nothing when there is no "cloud_data" child. Names are matched ignoring letter case.
*/
std::optional<juce::String> readCloudDataFieldXml (const juce::XmlElement& answer, const char* field);

//==============================================================================
/** The shop's tag list: the uuid of each child that has a "uuid" child, in order; every other
    child (text among them) is counted in entriesWithoutUuid.
*/
std::vector<juce::Uuid> readShopTagUuidsXml (const juce::XmlElement& answer, int& entriesWithoutUuid);

/** A pack's price for the user: each price -1 and each flag false where its child is missing
    (a flag is true only as "true"); the pound price from the first "gbp" entry of "prices".
*/
PackPriceInfo readPackPriceXml (const juce::XmlElement& answer);

//==============================================================================
/** Whether a list's "paging" element says more pages follow: its "more_pages" is "true". */
bool readMorePagesXml (const juce::XmlElement& paging);

/** What a page of an item list says besides its items. */
struct ItemPageInfo
{
    int pagesCount = -1;  ///< the number of pages; -1 when the page does not say
    int totalCount = -1;  ///< the number of items over all pages; -1 when the page does not say
    int itemsOnPage = -1; ///< the announced number of items of this page; -1 when not announced

    std::set<juce::Uuid> tagUuids; ///< every tag the page's items use

    /** Whether the page had a paging block, whose related list replaces the one a search kept. */
    bool hasRelated = false;

    /** The products and collections related to a search: a "collection" element names a
        collection by its id attribute (a null uuid when it has none), any other a product (-1
        when it has no id).
    */
    std::vector<ProductOrCollectionId> related;
};

/** Reads one page of an item list: every child but the paging block ("paging_meta") and the
    announced count ("total_items_on_page") is an item (see readCloudItemXml()) and is appended
    to items. Where a page has several paging blocks, the last number given wins.
*/
ItemPageInfo readItemPageXml (const juce::XmlElement& answer, std::vector<CloudItemData>& items);

//==============================================================================
/** The service's "LIMITS EXCEEDED" refusal of a token request. */
struct LimitsExceededNotice
{
    juce::String description; ///< the whole error_description
    juce::String message;     ///< the text for the user
    juce::String link;        ///< the address after "URL:"; the message again when there is none
};

/** True, with the notice filled, when a token answer is a JSON object whose error_description
    holds "LIMITS EXCEEDED:"; false for any other text, and for one that breaks the default
    JsonReadLimits.
*/
bool readLimitsExceeded (const juce::String& answerText, LimitsExceededNotice& notice);
