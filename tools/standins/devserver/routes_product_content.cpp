#include "dev_server_routes.h"

#include <algorithm>
#include <vector>

// The items of one shop product, as a product's content page downloads them: GET
// /api/products/<id>.xml (signed-in users) with "page" (from 1) and "per_page" (1500 unless
// given, at most 5000). The answer lists the page's items ("cloud_item", each below the
// library root, as a page database is flat), then "total_items_on_page" and a "paging_meta" with
// "pages_count", "total_count" and the tags of every item of the product. An unknown or deleted
// product answers 404.
//
// Which items: a product that sells packs of the demo catalogue lists those packs' items, in the
// catalogue's order, with their preview links as the store search gives them. Any other product
// lists a pack of its own of demoProductPackSize items that borrow the catalogue's sounds (so
// that they play too), named after the product; the pack of demoInstrumentProductId, the
// catalogue's one instrument pack, carries the instrument tag. DevServer::Options::
// extraProductItems more generated items follow in every listing, for a page that must show
// many. The items are offered as the store search offers them (addDemoItemPrice): the
// catalogue's loops sold alone, its one-shots only with their pack.
//
// Also here: the demo user's own items of the public collection demoSharedCollectionUuid.
// They are user content (flag bit 8), so the collection holds items that only its owner sees.

namespace
{
using namespace DevServerAnswers;
using DemoItem = DemoCatalogue::Item;

constexpr int productListingPageSize = 1500, productListingLargestPage = 5000;

/** The fixed uuid of every library's root folder, as the program writes it. */
const char* const pageDatabaseRootUuid = "00000000-7001-0000-f17e-88123cbdb46b";

const char* const productInstrumentContentTag = "3ad1b8df-d05b-4193-88ff-c5c14722f269";
const char* const productWavTag = "02a70241-d07a-40ad-b4bd-b6b963097e67";
const char* const productAudioFilesTag = "21fc4739-4222-42c9-91b6-6a27603a4fc7";

juce::String generatedProductItemUuid (int productId, int index)
{
    return juce::String::formatted ("5e7c0a12-%04d-4000-8000-%012d", productId % 10000, index);
}

/** An item that sounds like a catalogue item (same hash, so same previews) under a name and a
    uuid of its own.
*/
DemoItem borrowedCatalogueItem (int productId, int index, const juce::String& name)
{
    const auto& all = DemoCatalogue::items();
    auto item = all[(size_t)((productId * 7 + index) % (int)all.size())];
    item.uuid = generatedProductItemUuid (productId, index + 1);
    item.parentUuid = pageDatabaseRootUuid;
    item.productId = productId;
    item.name = name;
    return item;
}

/** Every item a product lists, in listing order; empty for a product the shop does not sell. */
std::vector<DemoItem> listedProductItems (int productId, const juce::String& title, int extraItems)
{
    std::vector<DemoItem> list;

    for (const auto& item : DemoCatalogue::items())
        if (item.productId == productId)
            list.push_back (item);

    if (list.empty())
    {
        for (int i = 0; i < demoProductPackSize; ++i)
        {
            auto item = borrowedCatalogueItem (productId, i, title + juce::String::formatted (" %02d", i + 1));

            if (productId == demoInstrumentProductId)
                item.tagUuids = {productInstrumentContentTag, productAudioFilesTag, productWavTag};

            list.push_back (std::move (item));
        }
    }

    for (int i = 0; i < extraItems; ++i)
        list.push_back (borrowedCatalogueItem (productId, demoProductPackSize + i,
                                      title + " Extra " + juce::String (i + 1).paddedLeft ('0', 5)));

    for (auto& item : list)
        item.parentUuid = pageDatabaseRootUuid;

    return list;
}

std::unique_ptr<juce::XmlElement> productItemRecord (DevServerContext& context, const std::string& user,
                                              const httplib::Request& req, const DemoItem& item)
{
    auto element = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*element, "uuid", item.uuid);
    addTextChild (*element, "parent_uuid", item.parentUuid);
    addTextChild (*element, "directory", "false");
    addTextChild (*element, "name", item.name);
    addTextChild (*element, "bpm", item.bpm > 0 ? juce::String (juce::roundToInt (item.bpm)) : juce::String());

    addTextChild (*element, "flags", demoItemFlags (item));

    auto* data = element->createNewChildElement ("cloud_data");
    addTextChild (*data, "fingerprint", item.sha);

    if (context.addDemoPreview != nullptr)
        context.addDemoPreview (user, req, item, *data);

    auto* tags = element->createNewChildElement ("tags");

    for (const auto& uuid : item.tagUuids)
        addTextChild (*tags->createNewChildElement ("tag"), "uuid", uuid);

    auto* audio = element->createNewChildElement ("audio_attributes");

    for (const auto& [name, value] : item.audio)
    {
        auto* attribute = audio->createNewChildElement ("attribute");
        attribute->setAttribute ("name", name);
        attribute->addTextElement (juce::String (value));
    }

    addDemoItemPrice (*element, item);
    return element;
}

int productListingNumber (const httplib::Request& req, const char* name, int fallback, int lowest, int highest)
{
    const auto text = parameter (req, name);

    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9)
        return fallback;

    return juce::jlimit (lowest, highest, std::atoi (text.c_str()));
}

//==============================================================================
struct DemoOwnItem
{
    const char* uuid;
    const char* name;
};

const DemoOwnItem demoOwnItems[] = {
    {"0a3e5c71-6b2d-4f18-9e40-7c1d2b3a4e01", "Kitchen Field Recording.wav"},
    {"0a3e5c71-6b2d-4f18-9e40-7c1d2b3a4e02", "Hallway Clap Take 2.wav"},
};

/** One of those items as the item routes know it: the user's own (product 0), sounding like a
    catalogue item so that it plays.
*/
DemoItem demoOwnItem (int index)
{
    auto item = DemoCatalogue::items()[(size_t)(index * 13 + 5) % DemoCatalogue::items().size()];
    item.uuid = demoOwnItems[index].uuid;
    item.parentUuid = pageDatabaseRootUuid;
    item.productId = 0;
    item.name = demoOwnItems[index].name;
    return item;
}
} // namespace

std::vector<juce::String> demoOwnCollectionItemUuids()
{
    std::vector<juce::String> uuids;

    for (const auto& item : demoOwnItems)
        uuids.emplace_back (item.uuid);

    return uuids;
}

std::optional<DemoCatalogue::Item> findBorrowedSoundItem (const juce::String& uuid, int extraItems)
{
    for (int i = 0; i < (int)std::size (demoOwnItems); ++i)
        if (uuid.equalsIgnoreCase (demoOwnItems[i].uuid))
            return demoOwnItem (i);

    // Only the generated items have uuids of their own; the demo packs' items are the catalogue's.
    const auto prefix = generatedProductItemUuid (0, 0).substring (0, 9);

    if (uuid.length() != 36 || !uuid.startsWith (prefix))
        return std::nullopt;

    const auto productId = uuid.substring (9, 13).getIntValue();
    const auto title = demoShopProductTitle (productId);

    if (title.isEmpty())
        return std::nullopt;

    for (auto& item : listedProductItems (productId, title, extraItems))
        if (item.uuid == uuid)
            return item;

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> describeDemoOwnItem (const juce::String& uuid, juce::int64 addedAt)
{
    for (int i = 0; i < (int)std::size (demoOwnItems); ++i)
    {
        const auto& own = demoOwnItems[i];

        if (!uuid.equalsIgnoreCase (own.uuid))
            continue;

        auto element = std::make_unique<juce::XmlElement> ("cloud_item");
        addTextChild (*element, "uuid", own.uuid);
        addTextChild (*element, "parent_uuid", pageDatabaseRootUuid);
        addTextChild (*element, "name", own.name);
        addTextChild (*element, "directory", "false");
        addTextChild (*element, "description", {});
        addTextChild (*element, "bpm", {});
        addTextChild (*element, "flags", "256");
        addTextChild (*element->createNewChildElement ("cloud_data"), "fingerprint", demoOwnItem (i).sha);

        auto* tags = element->createNewChildElement ("tags");
        addTextChild (*tags->createNewChildElement ("tag"), "uuid", productAudioFilesTag);
        addTextChild (*tags->createNewChildElement ("tag"), "uuid", productWavTag);

        auto* attributes = element->createNewChildElement ("attributes");
        auto* added = attributes->createNewChildElement ("attribute");
        added->setAttribute ("name", "added_to_collection_at");
        added->addTextElement (juce::String (addedAt));
        return element;
    }

    return nullptr;
}

void addProductContentRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Get (
        R"(/api/products/(\d+)\.xml)",
        userRoute (
            context,
            [&context] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto idText = juce::String (req.matches[1].str());
                const auto productId = idText.length() < 9 ? idText.getIntValue() : -1;
                const auto title = productId > 0 ? demoShopProductTitle (productId) : juce::String();

                if (title.isEmpty())
                    return answerError (res, 404, "no such product");

                const auto items = listedProductItems (productId, title, context.extraProductItems);
                const int page = productListingNumber (req, "page", 1, 1, 1 << 20);
                const int perPage = productListingNumber (req, "per_page", productListingPageSize, 1, productListingLargestPage);
                const int total = (int)items.size();

                juce::XmlElement root ("cloud_items");
                int onPage = 0;

                for (int i = (page - 1) * perPage; i < total && i < page * perPage; ++i, ++onPage)
                    root.addChildElement (productItemRecord (context, user, req, items[(size_t)i]).release());

                addTextChild (root, "total_items_on_page", juce::String (onPage));

                auto* meta = root.createNewChildElement ("paging_meta");
                addTextChild (*meta, "pages_count", juce::String ((total + perPage - 1) / perPage));
                addTextChild (*meta, "total_count", juce::String (total));

                std::vector<juce::String> tagUuids;

                for (const auto& item : items)
                    for (const auto& tag : item.tagUuids)
                        if (std::find (tagUuids.begin(), tagUuids.end(), tag) == tagUuids.end())
                            tagUuids.push_back (tag);

                auto* tags = meta->createNewChildElement ("tags");

                for (const auto& uuid : tagUuids)
                    addTextChild (*tags->createNewChildElement ("tag"), "uuid", uuid);

                answerXml (res, root);
            }));
}
