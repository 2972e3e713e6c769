/*
 * Turns server answers, already parsed as XML or still JSON text, into the structs and values the
 * API layer works with. The readers are independent functions without shared state; they look
 * children up by name and replace absent numbers with a fallback. Where a missing section matters,
 * the reader reports it through its return value or a counter instead of failing. Some readers
 * write into arguments owned by the caller, and what those hold beforehand then matters.
 */
#include "api_answer_xml.h"
#include "cloud_item_xml.h"
#include "sv_api_detail.h"

#include <foundation/sv_bounded_json_reader.h>

#include <limits>

namespace
{
/** The integer text of the first child of that name (letter case ignored); the fallback when
    there is none.
*/
int childNumber (const juce::XmlElement& element, const char* name, int whenMissing)
{
    // The fallback covers only an absent child. A child that is present but empty or not numeric
    // reads as 0.
    auto* child = sv_api_detail::childIgnoringCase (element, name);
    return child != nullptr ? child->getAllSubText().getIntValue() : whenMissing;
}
} // namespace

//==============================================================================
ClientVersion ClientVersion::fromString (const juce::String& text)
{
    // "2.1" becomes 2.1.0 and an empty text 0.0.0, since missing parts count as 0; parts after the
    // third are ignored.
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    const auto part = [&parts] (int index)
    {
        if (index >= parts.size())
            return 0;

        // Reads leading digits only, so "7b2" gives 7 and "beta" gives 0. The text's terminating
        // null also ends the loop.
        auto p = parts[index].getCharPointer();
        constexpr auto largest = std::numeric_limits<int>::max();
        int value = 0;

        // More digits than an int holds give the largest value.
        while (*p >= '0' && *p <= '9')
        {
            const auto digit = (int)(p.getAndAdvance() - '0');
            // The test comes before the multiplication, so the int cannot overflow. With value
            // 214748364, a digit of 7 still fits and gives 2147483647, while 8 exceeds the limit
            // of 214748363 and gives the largest value. Once there, further digits leave it
            // unchanged.
            value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
        }

        return value;
    };

    return {part (0), part (1), part (2)};
}

juce::String ClientVersion::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

//==============================================================================
GenericApi::NewsImage readNewsImageXml (const juce::XmlElement& answer)
{
    GenericApi::NewsImage image;
    // An id of -1 marks a missing id, while missing sizes read as 0.
    image.id = childNumber (answer, "id", -1);
    image.name = sv_api_detail::namedChildText (answer, "name");
    image.url = sv_api_detail::namedChildText (answer, "url");
    image.width = childNumber (answer, "width", 0);
    image.height = childNumber (answer, "height", 0);
    return image;
}

ClientVersionInfo readClientVersionXml (const juce::XmlElement& answer)
{
    const auto text = [&answer] (const char* name) { return sv_api_detail::namedChildText (answer, name); };

    ClientVersionInfo info;
    info.message = text ("message");
    info.earliestSupportedVersion = ClientVersion::fromString (text ("earliest_supported_version"));
    info.latestVersion = ClientVersion::fromString (text ("latest_version"));
    info.yourVersion = ClientVersion::fromString (text ("your_version"));
    // Only the exact lower-case text counts; "True" or "1" reads as false.
    info.upgrade = text ("upgrade") == "true";
    return info;
}

//==============================================================================
bool readPreviewXml (const juce::XmlElement& answer, SvURL& address, bool& noised)
{
    auto* cloudData = sv_api_detail::childIgnoringCase (answer, "cloud_data");

    // On false, address and noised are left untouched.
    if (cloudData == nullptr)
        return false;

    // Preview addresses are signed: their query is split off here and escaped again, the same
    // way, when the preview is fetched.
    const auto plain = sv_api_detail::namedChildText (*cloudData, "ogg");

    if (plain.isNotEmpty())
    {
        address = SvURL (plain);
    }
    else
    {
        // The flag is only ever raised here, not cleared, so the caller must pass it in as false
        // to be able to rely on it afterwards.
        noised = true;
        address = SvURL (sv_api_detail::namedChildText (*cloudData, "noised"));
    }

    return true;
}

std::vector<PreviewLink> readPreviewLinksXml (const juce::XmlElement& answer, int& entriesWithoutData)
{
    std::vector<PreviewLink> links;
    entriesWithoutData = 0;

    for (auto* element : answer.getChildIterator())
    {
        auto* cloudData = sv_api_detail::childIgnoringCase (*element, "cloud_data");

        if (cloudData == nullptr)
        {
            // Skipped entries make the list shorter than the answer, so links have to be matched
            // by uuid and not by position.
            ++entriesWithoutData;
            continue;
        }

        PreviewLink link;
        link.uuid = sv_api_detail::namedChildText (*element, "uuid");

        auto text = sv_api_detail::namedChildText (*cloudData, "ogg");

        if (text.isEmpty())
        {
            // The noised text stands in only when there is no plain one, and the link records
            // which of the two it carries.
            link.noised = true;
            text = sv_api_detail::namedChildText (*cloudData, "noised");
        }

        // Kept exactly as given: the preview cache hands the address on unchanged.
        link.address = SvURL::createWithoutParsing (text);
        links.push_back (std::move (link));
    }

    return links;
}

//==============================================================================
ItemPageInfo readItemPageXml (const juce::XmlElement& answer, std::vector<CloudItemData>& items)
{
    // Items are appended without clearing the vector, so successive pages can be collected into
    // one list. The caller empties it when a fresh list is wanted.
    ItemPageInfo info;

    for (auto* child : answer.getChildIterator())
    {
        if (sv_api_detail::hasTagNameIgnoringCase (*child, "paging_meta"))
        {
            // The fallback of -1 fails the test, so a missing or negative count leaves the field
            // at its default instead of overwriting it.
            if (const auto pages = childNumber (*child, "pages_count", -1); pages >= 0)
                info.pagesCount = pages;

            if (const auto total = childNumber (*child, "total_count", -1); total >= 0)
                info.totalCount = total;

            // The uuids sit two levels down: each child of tags is a tag whatever its name, and
            // its uuid children are collected.
            if (auto* tags = sv_api_detail::childIgnoringCase (*child, "tags"))
                for (auto* tag : tags->getChildIterator())
                    for (auto* uuid : tag->getChildIterator())
                        if (sv_api_detail::hasTagNameIgnoringCase (*uuid, "uuid"))
                            info.tagUuids.insert (juce::Uuid (uuid->getAllSubText()));

            // Set whenever paging data is present, even if it lists nothing related, so an empty
            // list can be told from an answer without paging data. Clearing makes a later paging
            // element replace the related entries, whereas tag uuids accumulate.
            info.hasRelated = true;
            info.related.clear();

            for (auto* related : child->getChildIterator())
            {
                if (!sv_api_detail::hasTagNameIgnoringCase (*related, "related"))
                    continue;

                for (auto* entry : related->getChildIterator())
                {
                    // The entry's tag name decides how its id is read: collections are identified
                    // by a uuid, everything else by a product number, with -1 when the attribute
                    // is missing. This match is case-sensitive, unlike the element lookups around
                    // it.
                    if (entry->getTagName().contains ("collection"))
                        info.related.push_back (ProductOrCollectionId::forCollection (
                            sv_api_detail::uuidFromText (entry->getStringAttribute ("id"))));
                    else
                        info.related.push_back (
                            ProductOrCollectionId::forProduct (entry->getIntAttribute ("id", -1)));
                }
            }
        }
        else if (sv_api_detail::hasTagNameIgnoringCase (*child, "total_items_on_page"))
        {
            info.itemsOnPage = child->getAllSubText().getIntValue();
        }
        else
        {
            // Any child not recognised above is taken as an item, so a new kind of metadata
            // element needs its own branch before this one.
            items.push_back (readCloudItemXml (child));
        }
    }

    return info;
}

//==============================================================================
bool readLimitsExceeded (const juce::String& answerText, LimitsExceededNotice& notice)
{
    juce::var answer;

    // Text that is not a JSON object is simply not a limits notice. The notice is written only
    // after the marker is found, so a false result leaves it unchanged.
    if (readBoundedJson (answerText, answer).failed() || !answer.isObject())
        return false;

    const auto description = answer["error_description"].toString();
    const juce::String marker ("LIMITS EXCEEDED:");

    if (!description.contains (marker))
        return false;

    // For "LIMITS EXCEEDED: Quota reached URL: abc" the rest is " Quota reached URL: abc", which
    // gives the message "Quota reached" and the link "abc" after trimming.
    const auto rest = description.fromFirstOccurrenceOf (marker, false, false);
    const bool hasLink = rest.contains ("URL:");

    notice.description = description;
    notice.message = (hasLink ? rest.upToFirstOccurrenceOf ("URL:", false, false) : rest).trim();
    notice.link = (hasLink ? rest.fromLastOccurrenceOf ("URL:", false, false) : rest).trim();
    return true;
}

//==============================================================================
std::optional<juce::String> readCloudDataFieldXml (const juce::XmlElement& answer, const char* field)
{
    // An empty optional means that cloud_data itself is absent, which callers can tell apart from
    // a section whose field has no text.
    if (auto* cloudData = sv_api_detail::childIgnoringCase (answer, "cloud_data"))
        return sv_api_detail::namedChildText (*cloudData, field);

    return std::nullopt;
}

std::vector<juce::Uuid> readShopTagUuidsXml (const juce::XmlElement& answer, int& entriesWithoutUuid)
{
    std::vector<juce::Uuid> uuids;
    // Reset first, so the counter describes this answer alone; together with the size of the
    // returned list it adds up to the number of children.
    entriesWithoutUuid = 0;

    for (auto* tag : answer.getChildIterator())
    {
        if (auto* uuid = sv_api_detail::childIgnoringCase (*tag, "uuid"))
            uuids.push_back (juce::Uuid (uuid->getAllSubText()));
        else
            ++entriesWithoutUuid;
    }

    return uuids;
}

PackPriceInfo readPackPriceXml (const juce::XmlElement& answer)
{
    PackPriceInfo info;
    // -1 stands for a missing price, keeping it distinct from a price of 0.
    info.originalPrice = childNumber (answer, "originalPrice", -1);
    info.priceNowForUser = childNumber (answer, "priceNowForUser", -1);
    info.pointsSpentOnSeparateItems = childNumber (answer, "pointsSpentOnSeparateItems", -1);
    info.priceIfItemsBoughtSeparately = childNumber (answer, "priceIfItemsBoughtSeparately", -1);
    info.isPartialPurchase = sv_api_detail::namedChildText (answer, "isPartialPurchase") == "true";
    info.isPurchasedAlready = sv_api_detail::namedChildText (answer, "isPurchasedAlready") == "true";

    if (auto* prices = sv_api_detail::childIgnoringCase (answer, "prices"))
    {
        for (auto* price : prices->getChildIterator())
        {
            // The first entry in this currency wins. Without one, gbpPrice keeps its default.
            if (price->getStringAttribute ("currency") == "gbp")
            {
                info.gbpPrice = price->getAllSubText().getFloatValue();
                break;
            }
        }
    }

    return info;
}

bool readMorePagesXml (const juce::XmlElement& paging)
{
    // Expects the paging element itself, because the lookup starts at its direct children. Any
    // text other than an exact "true" means there are no more pages.
    return sv_api_detail::namedChildText (paging, "more_pages") == "true";
}
