// The web service's XML answers as the request classes hand them on: the answer's text through the
// bounded reader with its default limits, then every reader that turns an answer into the
// program's values (a page of items and each item on it, the previews of one item and of many,
// the news image, the version check, a cloud-data field, the shop's tags, a pack's price, the
// paging of a list), and a token answer's text through the reader of the
// refusal for too many devices. Each reads what it is given without a crash or a sanitizer's
// report, and keeps to the counts the answer gives it.

#include "sv_fuzz_input.h"

#include <api/api_answer_xml.h>
#include <api/cloud_item_xml.h>
#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_bounded_xml_reader.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // As the request sender reads an answer: within the XML reader's size, ill-formed UTF-8
    // replaced.
    juce::MemoryInputStream stream (data, size, false);
    juce::String text;

    if (readTextWithinSize (stream, XmlReadLimits().maxBytes, text).failed())
        return 0;

    LimitsExceededNotice notice;

    if (readLimitsExceeded (text, notice))
        require (notice.description.contains ("LIMITS EXCEEDED:"));

    const auto answer = readBoundedXml (text);

    if (answer == nullptr)
        return 0;

    const auto children = answer->getNumChildElements();

    std::vector<CloudItemData> items;
    const auto page = readItemPageXml (*answer, items);
    require ((int) items.size() <= children);

    for (auto* child : answer->getChildIterator())
        if (!child->isTextElement())
            readCloudItemXml (child);

    SvURL address;
    bool noised = false;
    readPreviewXml (*answer, address, noised);

    int withoutData = 0;
    const auto links = readPreviewLinksXml (*answer, withoutData);
    require (withoutData >= 0 && (int) links.size() + withoutData <= children);

    readNewsImageXml (*answer);
    readClientVersionXml (*answer);

    readCloudDataFieldXml (*answer, "waveform");
    readPackPriceXml (*answer);
    readMorePagesXml (*answer);

    int withoutUuid = 0;
    const auto tagUuids = readShopTagUuidsXml (*answer, withoutUuid);
    require ((int) tagUuids.size() + withoutUuid == children);
    juce::ignoreUnused (page);
    return 0;
}
