#include "dev_server_routes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <map>

// The product catalogue, shop pages, favourite products, prices and purchases.
//
// Web site port: the catalogue archive GET /cloud/products.xml.gz (gzip) and its MD5 checksum
// /cloud/products.xml.gz.md5 (lower-case hex digits, no line end), the first page of changes
// GET /cloud/products.xml?page&per_page&since, the paged change list GET /api/cloud/products
// ?since&page (pages counted from 0, two products a page, a "paging" block telling
// "more_pages"), and the shop's product pages GET /products/<id>.xml, whose cover names an
// image of this port's /images/ route.
//
// API port, signed-in users only: GET /api/shop/tags.xml, POST /api/products/<id>/favourite.xml
// and unfavourite.xml, GET /api/products/favourites.xml, GET /api/products.xml?view ("new",
// "popular"; any other view is an empty list), GET /api/products/price.xml?product_id and POST
// /api/shop/buy.xml: with product_id and skip_items=true it answers an order (whose items GET
// /api/shop/order.xml?order_id lists a page at a time), with product_id alone the product's
// items, with cloud_item[uuid][] the items named (those of the product listings too, at the
// price the listings give them). Purchases keep a points ledger: the price is
// taken off the account's points_balance, a balance that does not cover it is refused with 402
// and an "error" answer holding a "message", and price.xml prices a pack from what the user
// already owns. An unknown product answers 404. Every route takes the fault switches.
//
// The catalogue is the stand-in's own, made up by the team: 45 packs of five labels and a score of
// genres, their covers drawn by the image routes; a change time per product ("updated_at",
// seconds, also its release date) lets the change lists answer "since", and one product is deleted.

namespace
{
using namespace DevServerAnswers;

struct ShopProduct
{
    int id;
    const char* title;
    const char* label;
    const char* genre;
    const char* description;
    bool inCloudShop, free, deleted;
    juce::int64 updatedAt;
    int price, gbpPence;
};

const ShopProduct shopProducts[] = {
    {101, "Dusty Tape Drums", "Harbour Lane Audio", "Hip Hop", "Breaks bounced through a worn cassette deck.",
     true, false, false, 1700000100, 120, 1999},
    {102, "Glass Harmonics", "Harbour Lane Audio", "Ambient", "Bowed wine glasses and struck bottles.", true,
     false, false, 1700000200, 90, 1499},
    {103, "Night Market Percussion", "Copperfield Sounds", "World",
     "Pans, bells and crates from a street market.", true, true, false, 1700000300, 0, 0},
    {104, "Low Orbit Bass", "Copperfield Sounds", "Electronic", "Sub basses and growls from a modular rack.",
     true, false, false, 1700000400, 150, 2499},
    {105, "Retired Organ Loops", "Harbour Lane Audio", "Soul", "Withdrawn from the shop.", false, false, true,
     1700000500, 80, 999},
    // The rest of the shop, for the packs grid: released over three years before the first change
    // time above, so that the change lists of the first five stay as they were.
    {106, "Velvet Rooftop House", "Harbour Lane Audio", "House",
     "Warm chords and shuffled hats for late sets.", true, false, false, 1600000000, 60, 999},
    {107, "Basement Techno Tools", "Copperfield Sounds", "Techno", "Rumbling kicks and metallic loops.", true,
     false, false, 1616800100, 130, 1499},
    {108, "Sunday Soul Keys", "Marlowe Street Records", "Soul", "Rhodes and Wurlitzer phrases in every key.",
     true, false, false, 1633600200, 110, 1999},
    {109, "Tape Saturated Breaks", "Harbour Lane Audio", "Hip Hop", "Chopped drum breaks with cassette grit.",
     true, false, false, 1650400300, 90, 2499},
    {110, "Cloud Drift Pads", "Northlight Samples", "Ambient", "Evolving textures for slow scenes.", true,
     false, false, 1667200400, 70, 2999},
    {111, "Desert Caravan Percussion", "Copperfield Sounds", "World", "Darbuka, riq and frame drum grooves.",
     true, true, false, 1684000500, 0, 0},
    {112, "Modular Acid Lines", "Northlight Samples", "Electronic",
     "Squelching basslines from a patched rack.", true, false, false, 1604800600, 120, 1499},
    {113, "Brass Section Hits", "Marlowe Street Records", "Funk",
     "Stabs and swells from a five-piece horn line.", true, false, false, 1621600700, 100, 1999},
    {114, "Lo-Fi Study Beats", "Harbour Lane Audio", "Lo-Fi", "Dusty drums and detuned keys.", true, false,
     false, 1638400800, 80, 2499},
    {115, "Deep Garage Vocals", "Kestrel Audio", "UK Garage", "Chopped vocal phrases and ad-libs.", true,
     false, false, 1655200900, 60, 2999},
    {116, "Orchestral Ostinatos", "Northlight Samples", "Cinematic",
     "Strings and woodwinds in driving patterns.", true, false, false, 1672001000, 130, 999},
    {117, "Trap Hi-Hat Rolls", "Kestrel Audio", "Trap", "Rolls, stutters and triplet hats.", true, false,
     false, 1688801100, 110, 1499},
    {118, "Dub Chamber Echoes", "Copperfield Sounds", "Dub", "Spring reverb skanks and tape delays.", true,
     false, false, 1609601200, 90, 1999},
    {119, "Afro House Grooves", "Marlowe Street Records", "House", "Layered percussion and chants.", true,
     false, false, 1626401300, 70, 2499},
    {120, "Analog Synthwave", "Northlight Samples", "Electronic", "Retro leads and gated drums.", true, false,
     false, 1643201400, 140, 2999},
    {121, "Jungle Amen Edits", "Kestrel Audio", "Drum & Bass", "Classic breaks cut at 170 BPM.", true, false,
     false, 1660001500, 120, 999},
    {122, "Gospel Choir Phrases", "Marlowe Street Records", "Soul",
     "Full choir swells and call-and-response.", true, false, false, 1676801600, 100, 1499},
    {123, "Minimal Click Kit", "Copperfield Sounds", "Techno", "Tiny percussive sounds for tight grooves.",
     true, false, false, 1693601700, 80, 1999},
    {124, "Acoustic Guitar Loops", "Harbour Lane Audio", "Pop", "Strummed and picked steel-string parts.",
     true, true, false, 1614401800, 0, 0},
    {125, "Neon Future Bass", "Kestrel Audio", "Electronic", "Supersaw chords and vocal chops.", true, false,
     false, 1631201900, 130, 2999},
    {126, "Cumbia Rhythm Section", "Copperfield Sounds", "Latin", "Guacharaca, bass and accordion loops.",
     true, false, false, 1648002000, 110, 999},
    {127, "Jazz Trio Sessions", "Marlowe Street Records", "Jazz", "Brushed drums, upright bass and piano.",
     true, false, false, 1664802100, 90, 1499},
    {128, "Industrial Textures", "Northlight Samples", "Cinematic", "Metal scrapes and machine drones.", true,
     false, false, 1681602200, 70, 1999},
    {129, "Reggaeton Dembow", "Kestrel Audio", "Latin", "Dembow drums and plucked melodies.", true, false,
     false, 1602402300, 140, 2499},
    {130, "Boom Bap Essentials", "Harbour Lane Audio", "Hip Hop", "Hard snares and crate-dug samples.", true,
     false, false, 1619202400, 120, 2999},
    {131, "Ethereal Vocal Textures", "Northlight Samples", "Ambient", "Breathy vocal pads and whispers.",
     true, false, false, 1636002500, 100, 999},
    {132, "Disco Strings", "Marlowe Street Records", "Disco", "Sweeping string lines and octave bass.", true,
     false, false, 1652802600, 80, 1499},
    {133, "Dubstep Growl Bass", "Kestrel Audio", "Dubstep", "Resampled growls and wobbles.", true, false,
     false, 1669602700, 60, 1999},
    {134, "Balearic Guitars", "Harbour Lane Audio", "House", "Nylon-string melodies for sunset sets.", true,
     false, false, 1686402800, 130, 2499},
    {135, "Tribal Techno Drums", "Copperfield Sounds", "Techno", "Toms, congas and rolling kicks.", true,
     false, false, 1607202900, 110, 2999},
    {136, "Bedroom Pop Keys", "Northlight Samples", "Pop", "Toy pianos and soft synths.", true, false, false,
     1624003000, 90, 999},
    {137, "Liquid Drum & Bass", "Kestrel Audio", "Drum & Bass", "Smooth breaks and airy pads.", true, true,
     false, 1640803100, 0, 0},
    {138, "Kalimba Dreams", "Copperfield Sounds", "World", "Thumb piano melodies and rhythms.", true, false,
     false, 1657603200, 140, 1999},
    {139, "Electro Funk Machines", "Marlowe Street Records", "Funk",
     "Talkbox leads and drum-machine grooves.", true, false, false, 1674403300, 120, 2499},
    {140, "Granular Piano", "Northlight Samples", "Ambient", "Piano notes stretched into clouds.", true,
     false, false, 1691203400, 100, 2999},
    {141, "Grime Rhythms", "Kestrel Audio", "Grime", "Square-wave basses and sparse drums.", true, false,
     false, 1612003500, 80, 999},
    {142, "Steel Drum Carnival", "Copperfield Sounds", "World", "Steelpan melodies and chords.", true, false,
     false, 1628803600, 60, 1499},
    {143, "Old School Electro", "Harbour Lane Audio", "Electronic", "808 grooves and vocoder phrases.", true,
     false, false, 1645603700, 130, 1999},
    {144, "Blues Harmonica", "Marlowe Street Records", "Blues", "Bends, trills and riffs in every key.", true,
     false, false, 1662403800, 110, 2499},
    {145, "Hyperpop Glitches", "Kestrel Audio", "Pop", "Pitched vocals and bit-crushed drums.", true, false,
     false, 1679203900, 90, 2999},
};

constexpr int changePageSize = 2;

const ShopProduct* findShopProduct (int id)
{
    for (auto& product : shopProducts)
        if (product.id == id && !product.deleted)
            return &product;

    return nullptr;
}

} // namespace

juce::String demoShopProductTitle (int productId)
{
    const auto* product = findShopProduct (productId);
    return product != nullptr ? juce::String (product->title) : juce::String();
}

int demoListedItemPoints (int productId)
{
    const auto* product = findShopProduct (productId);

    if (product == nullptr)
        return -1;

    // A tenth of the pack's price, so that a handful of sounds costs less than the pack and the
    // whole listing more; a free pack's sounds are free too.
    return product->free ? 0 : juce::jmax (1, product->price / 10);
}

juce::String demoItemFlags (const DemoCatalogue::Item& item)
{
    return item.soldAlone && findShopProduct (item.productId) != nullptr ? "32" : "0";
}

void addDemoItemPrice (juce::XmlElement& record, const DemoCatalogue::Item& item)
{
    const auto* product = findShopProduct (item.productId);

    if (product == nullptr)
        return;

    auto* attributes = record.getChildByName ("attributes");

    if (attributes == nullptr)
        attributes = record.createNewChildElement ("attributes");

    const auto points = item.soldAlone ? demoListedItemPoints (item.productId) : product->price;

    for (const auto& [name, value] : {std::pair<const char*, int> ("points", points),
                                      std::pair<const char*, int> ("product_id", item.productId)})
    {
        auto* attribute = attributes->createNewChildElement ("attribute");
        attribute->setAttribute ("name", name);
        attribute->addTextElement (juce::String (value));
    }
}

namespace
{
/** The address of the web site port the request came in on, for the covers it names. */
juce::String shopOrigin (const httplib::Request& req)
{
    return "https://" + juce::String (req.get_header_value ("Host"));
}

/** Which demo catalogue pack's demo song a product plays: the first pack it sells, else one
    chosen by its id, so that every product has one.
*/
int demoSongPackOf (int productId)
{
    const auto& packs = DemoCatalogue::packs();

    for (size_t p = 0; p < packs.size(); ++p)
        if (packs[p].productId == productId)
            return (int)p;

    return productId % (int)packs.size();
}

/** Where the web site serves a product's demo song (the route is in addProductSiteRoutes). */
juce::String demoSongPath (int productId)
{
    return "/audio/demo-songs/" + juce::String (productId) + ".ogg";
}

/** A catalogue record as the archive and the change lists carry it. */
std::unique_ptr<juce::XmlElement> productRecord (const ShopProduct& product, const juce::String& origin)
{
    auto element = std::make_unique<juce::XmlElement> ("product");
    addTextChild (*element, "id", juce::String (product.id));

    if (product.deleted)
    {
        addTextChild (*element, "deleted", "true");
        return element;
    }

    const auto cover = origin + "/images/products/" + juce::String (product.id);
    addTextChild (*element, "title", product.title);
    addTextChild (*element, "techspec", "24-bit WAV, 44.1 kHz");
    addTextChild (*element, "cover", cover + ".png");
    addTextChild (*element, "cover_big", cover + "-big.png");
    addTextChild (*element, "banner", cover + "-banner.png");
    addTextChild (*element, "demo_song", origin + demoSongPath (product.id));
    addTextChild (*element, "description", product.description);
    addTextChild (*element, "short_description", product.description);
    addTextChild (*element, "released_at", juce::Time (product.updatedAt * 1000).toISO8601 (true));
    addTextChild (*element, "label_name", product.label);
    addTextChild (*element, "main_genre", product.genre);
    addTextChild (*element->createNewChildElement ("genres"), "genre", product.genre);
    addTextChild (*element->createNewChildElement ("content_types"), "content_type",
                  product.id == demoInstrumentProductId ? "Sonivault Ravu" : "loops");
    addTextChild (*element, "cloud_shop", product.inCloudShop ? "true" : "false");
    addTextChild (*element, "label_id", juce::String (shopLabelId (product.label)));
    addTextChild (*element, "free", product.free ? "true" : "false");
    return element;
}

/** The archive and its checksum, made once per port: every download of a run gets the same
    bytes, and the covers it names are served by the port the archive came from.
*/
struct CatalogueArchive
{
    juce::MemoryBlock gzip;
    std::string md5;
};

const CatalogueArchive& catalogueArchive (int port)
{
    static std::mutex lock;
    static std::map<int, CatalogueArchive> archives; // one per port served in this process; nodes never move

    const std::lock_guard<std::mutex> guard (lock);

    if (auto found = archives.find (port); found != archives.end())
        return found->second;

    juce::XmlElement root ("products");

    for (auto& product : shopProducts)
        if (!product.deleted)
            root.addChildElement (
                productRecord (product, "https://127.0.0.1:" + juce::String (port)).release());

    CatalogueArchive result;
    {
        juce::MemoryOutputStream out (result.gzip, false);
        juce::GZIPCompressorOutputStream zipped (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipped << root.toString();
    }
    result.md5 = juce::MD5 (result.gzip).toHexString().toStdString();
    return archives.emplace (port, std::move (result)).first->second;
}

/** The products changed after a server time (seconds), deleted ones included, oldest first. */
std::vector<const ShopProduct*> changedSince (juce::int64 since)
{
    std::vector<const ShopProduct*> result;

    for (auto& product : shopProducts)
        if (product.updatedAt > since)
            result.push_back (&product);

    std::stable_sort (result.begin(), result.end(),
                      [] (const ShopProduct* a, const ShopProduct* b)
                      { return a->updatedAt < b->updatedAt; });
    return result;
}

juce::int64 sinceParameter (const httplib::Request& req)
{
    return juce::String (parameter (req, "since")).getLargeIntValue();
}

int productIdParameter (const httplib::Request& req)
{
    return juce::String (parameter (req, "product_id")).getIntValue();
}

/** The id of a /api/products/<id>/... path, -1 when the segment is not a plain number. */
int productIdFromPath (const httplib::Request& req)
{
    if (req.matches.size() < 2)
        return -1;

    const auto text = juce::String (req.matches[1].str());
    return text.containsOnly ("0123456789") && text.length() < 9 ? text.getIntValue() : -1;
}

/** Each product's two items cost points of their own: the free pack's are free, and one item
    is sold only with its pack (-1).
*/
int shopItemPoints (int productId, int index)
{
    switch (productId)
    {
        case 101: return index == 1 ? 20 : 25;
        case 102: return index == 1 ? -1 : 12;
        case 103: return 0;
        case 104: return index == 1 ? 30 : 35;
        default: return 10;
    }
}

constexpr int itemsPerProduct = 2;

juce::String productItemUuid (int productId, int index)
{
    return juce::String::formatted ("5e1f0000-0000-4000-8000-%06d%06d", productId, index);
}

/** The product and index a product item's uuid was made from; false for any other uuid. */
bool parseProductItemUuid (const juce::String& uuid, int& productId, int& index)
{
    const auto text = uuid.toLowerCase();

    if (!text.startsWith ("5e1f0000-0000-4000-8000-") || text.length() != 36)
        return false;

    productId = text.substring (24, 30).getIntValue();
    index = text.substring (30).getIntValue();
    return findShopProduct (productId) != nullptr && index >= 1 && index <= itemsPerProduct &&
           productItemUuid (productId, index) == text;
}

/** Two items per product, with uuids of their own made from the product id; they lie in the
    library's root folder and carry their price as the "points" attribute.
*/
std::unique_ptr<juce::XmlElement> productItem (int productId, int index)
{
    auto item = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*item, "uuid", productItemUuid (productId, index));
    addTextChild (*item, "parent_uuid", "00000000-7001-0000-f17e-88123cbdb46b");
    addTextChild (*item, "name",
                  "Product " + juce::String (productId) + " item " + juce::String (index) + ".wav");
    addTextChild (*item, "directory", "false");

    auto* attributes = item->createNewChildElement ("attributes");
    const auto attribute = [attributes] (const char* name, const juce::String& value)
    {
        auto* element = attributes->createNewChildElement ("attribute");
        element->setAttribute ("name", name);
        element->addTextElement (value);
    };
    attribute ("points", juce::String (shopItemPoints (productId, index)));
    attribute ("product_id", juce::String (productId));
    attribute ("file_size", juce::String (1000 * index));
    return item;
}

/** An item a product's listing names (GET /api/products/<id>.xml): a demo catalogue pack's
    own or one of the generated ones, with the product that sells it. Nothing for any other
    uuid, the demo account's own items among them.
*/
std::optional<DemoCatalogue::Item> findListedShopItem (const juce::String& uuid, int extraItems)
{
    if (const auto* item = DemoCatalogue::findByUuid (uuid.toLowerCase()))
        return findShopProduct (item->productId) != nullptr ? std::optional<DemoCatalogue::Item> (*item)
                                                            : std::nullopt;

    auto borrowed = findBorrowedSoundItem (uuid.toLowerCase(), extraItems);

    if (!borrowed.has_value() || findShopProduct (borrowed->productId) == nullptr)
        return std::nullopt;

    return borrowed;
}

/** A bought listed item as the purchase answer gives it: in the library's root folder, its
    sound's fingerprint and its price and product as attributes.
*/
std::unique_ptr<juce::XmlElement> listedShopItemRecord (const DemoCatalogue::Item& listed)
{
    auto item = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*item, "uuid", listed.uuid);
    addTextChild (*item, "parent_uuid", "00000000-7001-0000-f17e-88123cbdb46b");
    addTextChild (*item, "name", listed.name);
    addTextChild (*item, "directory", "false");
    addTextChild (*item->createNewChildElement ("cloud_data"), "fingerprint", listed.sha);

    auto* attributes = item->createNewChildElement ("attributes");
    const auto attribute = [attributes] (const char* name, const juce::String& value)
    {
        auto* element = attributes->createNewChildElement ("attribute");
        element->setAttribute ("name", name);
        element->addTextElement (value);
    };
    attribute ("points", juce::String (demoListedItemPoints (listed.productId)));
    attribute ("product_id", juce::String (listed.productId));
    return item;
}

//==============================================================================
// The points ledger: the account's "points_balance" (the field me.xml answers) and what the
// user owns, under "shop_owned" ("item" children with "uuid", "product" children with "id")
// and "shop_orders" ("order" children with "id" and "product_id").

int pointsBalanceOf (const juce::ValueTree& userTree)
{
    return userTree.getChildWithName ("account").getProperty ("points_balance", "0").toString().getIntValue();
}

void setPointsBalance (juce::ValueTree& userTree, int balance)
{
    userTree.getOrCreateChildWithName ("account", nullptr)
        .setProperty ("points_balance", juce::String (balance), nullptr);
}

bool ownsItem (const juce::ValueTree& userTree, const juce::String& uuid)
{
    return userTree.getChildWithName ("shop_owned").getChildWithProperty ("uuid", uuid).isValid();
}

bool ownsProduct (const juce::ValueTree& userTree, int productId)
{
    for (const auto& entry : userTree.getChildWithName ("shop_owned"))
        if (entry.hasType ("product") && (int)entry["id"] == productId)
            return true;

    return false;
}

void addOwned (juce::ValueTree& userTree, const char* type, const juce::Identifier& key, const juce::var& value)
{
    auto owned = userTree.getOrCreateChildWithName ("shop_owned", nullptr);
    juce::ValueTree entry (type);
    entry.setProperty (key, value, nullptr);
    owned.appendChild (entry, nullptr);
}

/** The user's price of a pack: what its owned items cost is taken off, those its listing names
    among them.
*/
struct LedgerPrice
{
    int original = 0, spentOnItems = 0, now = 0;
    bool partial = false, owned = false;
};

LedgerPrice ledgerPrice (const juce::ValueTree& userTree, const ShopProduct& product, int extraItems)
{
    LedgerPrice price;
    price.original = product.price;
    price.owned = ownsProduct (userTree, product.id);

    for (int index = 1; index <= itemsPerProduct; ++index)
        if (ownsItem (userTree, productItemUuid (product.id, index)))
            price.spentOnItems += juce::jmax (0, shopItemPoints (product.id, index));

    for (const auto& entry : userTree.getChildWithName ("shop_owned"))
        if (entry.hasType ("item"))
            if (const auto listed = findListedShopItem (entry["uuid"].toString(), extraItems);
                listed.has_value() && listed->productId == product.id)
                price.spentOnItems += juce::jmax (0, demoListedItemPoints (product.id));

    price.partial = !price.owned && price.spentOnItems > 0;
    price.now = price.owned ? 0 : juce::jmax (0, product.price - price.spentOnItems);
    return price;
}

/** A refused purchase: the status and an "error" answer whose "message" tells why. */
void refusePurchase (httplib::Response& res, int status, const juce::String& message)
{
    juce::XmlElement root ("error");
    addTextChild (root, "message", message);
    answerXml (res, root, status);
}
} // namespace

//==============================================================================
std::vector<ShopProductSummary> liveShopProducts()
{
    std::vector<ShopProductSummary> list;

    for (auto& product : shopProducts)
        if (!product.deleted)
            list.push_back ({product.id, product.title, product.label, product.genre, product.free});

    return list;
}

int shopLabelId (const juce::String& labelName)
{
    return labelName.hashCode() & 0xffff;
}

//==============================================================================
bool setDevServerPointsBalance (DevServerStore& store, const std::string& user, int balance)
{
    if (balance < 0)
        return false;

    store.modify (user,
                  [balance] (juce::ValueTree& tree)
                  {
                      setPointsBalance (tree, balance);
                      return true;
                  });
    return true;
}

namespace
{
juce::int64 shopNowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}
} // namespace

void seedDemoFavouritePacks (juce::ValueTree& userTree)
{
    // Marked a day apart, the most recent last, so that the client lists them newest first.
    const std::pair<int, juce::int64> demoFavourites[] = {
        {101, 1766000000}, {104, 1766086400}, {103, 1766172800}};

    auto list = userTree.getOrCreateChildWithName ("product_favourites", nullptr);

    for (const auto& [id, markedAt] : demoFavourites)
    {
        if (findShopProduct (id) == nullptr || list.getChildWithProperty ("id", id).isValid())
            continue;

        juce::ValueTree entry ("product");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("favourited_at", markedAt, nullptr);
        list.appendChild (entry, nullptr);
    }
}

//==============================================================================
void addProductSiteRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    // Each product's demo song: its pack's, generated with the previews; 404 for a product the
    // shop does not sell or a song the build did not make.
    server.Get (R"(/audio/demo-songs/(\d{1,6})\.ogg)",
                context.withFaults (
                    [&context] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto productId = std::atoi (req.matches[1].str().c_str());
                        juce::MemoryBlock song;

                        if (findShopProduct (productId) == nullptr ||
                            !context.demoPreviewFolder
                                 .getChildFile (DemoCatalogue::demoSongFileName (demoSongPackOf (productId)))
                                 .loadFileAsData (song) ||
                            song.getSize() == 0)
                        {
                            res.status = 404;
                            res.set_content ("no demo song", "text/plain");
                            return;
                        }

                        res.set_content (static_cast<const char*> (song.getData()), song.getSize(), "audio/ogg");
                    }));

    server.Get ("/cloud/products.xml.gz",
                context.withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto& archive = catalogueArchive (req.local_port);
                        res.set_content (static_cast<const char*> (archive.gzip.getData()),
                                         archive.gzip.getSize(), "application/gzip");
                    }));

    server.Get (
        "/cloud/products.xml.gz.md5",
        context.withFaults ([] (const httplib::Request& req, httplib::Response& res)
                            { res.set_content (catalogueArchive (req.local_port).md5, "text/plain"); }));

    server.Get ("/cloud/products.xml",
                context.withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto page =
                            juce::jmax (1, juce::String (parameter (req, "page")).getIntValue());
                        const auto perPage =
                            juce::jlimit (1, 500, juce::String (parameter (req, "per_page")).getIntValue());
                        const auto changed = changedSince (sinceParameter (req));
                        const auto origin = shopOrigin (req);

                        juce::XmlElement root ("products");

                        for (size_t i = (size_t)((page - 1) * perPage);
                             i < changed.size() && i < (size_t)(page * perPage); ++i)
                            root.addChildElement (productRecord (*changed[i], origin).release());

                        answerXml (res, root);
                    }));

    server.Get ("/api/cloud/products",
                context.withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto page =
                            juce::jmax (0, juce::String (parameter (req, "page")).getIntValue());
                        const auto changed = changedSince (sinceParameter (req));
                        const auto first = (size_t)page * changePageSize;
                        const auto origin = shopOrigin (req);

                        juce::XmlElement root ("products");

                        for (size_t i = first; i < changed.size() && i < first + changePageSize; ++i)
                            root.addChildElement (productRecord (*changed[i], origin).release());

                        auto* paging = root.createNewChildElement ("paging");
                        addTextChild (*paging, "more_pages",
                                      first + changePageSize < changed.size() ? "true" : "false");
                        answerXml (res, root);
                    }));

    server.Get (R"(/products/(\d+)\.xml)",
                context.withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto* product = findShopProduct (productIdFromPath (req));

                        if (product == nullptr)
                            return answerError (res, 404, "product not found");

                        answerXml (res, *productRecord (*product, shopOrigin (req)));
                    }));
}

void addShopRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    auto* ctx = &context;

    server.Get ("/api/shop/tags.xml",
                userRoute (*ctx,
                           [] (const std::string&, const httplib::Request&, httplib::Response& res)
                           {
                               juce::XmlElement root ("tags");

                               // The store lists the tags its catalogue's items carry.
                               for (const auto& uuid : DemoCatalogue::tagUuids())
                               {
                                   auto* tag = root.createNewChildElement ("tag");
                                   addTextChild (*tag, "uuid", uuid);
                               }

                               answerXml (res, root);
                           }));

    const auto favouriteRoute = [ctx] (bool favourite)
    {
        return userRoute (
            *ctx,
            [ctx, favourite] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto id = productIdFromPath (req);

                if (findShopProduct (id) == nullptr)
                    return answerError (res, 404, "product not found");

                ctx->store.modify (user,
                                   [&] (juce::ValueTree& tree)
                                   {
                                       auto list =
                                           tree.getOrCreateChildWithName ("product_favourites", nullptr);
                                       auto existing = list.getChildWithProperty ("id", id);

                                       if (favourite && !existing.isValid())
                                       {
                                           juce::ValueTree entry ("product");
                                           entry.setProperty ("id", id, nullptr);
                                           entry.setProperty ("favourited_at", shopNowSeconds(), nullptr);
                                           list.appendChild (entry, nullptr);
                                           return true;
                                       }

                                       if (!favourite && existing.isValid())
                                       {
                                           list.removeChild (existing, nullptr);
                                           return true;
                                       }

                                       return false;
                                   });

                juce::XmlElement answer ("product");
                addTextChild (answer, "id", juce::String (id));
                answerXml (res, answer);
            });
    };

    server.Post (R"(/api/products/(\d+)/favourite\.xml)", favouriteRoute (true));
    server.Post (R"(/api/products/(\d+)/unfavourite\.xml)", favouriteRoute (false));

    server.Get ("/api/products/favourites.xml",
                userRoute (*ctx,
                           [ctx] (const std::string& user, const httplib::Request&, httplib::Response& res)
                           {
                               juce::XmlElement root ("products");

                               ctx->store.read (
                                   user,
                                   [&root] (const juce::ValueTree& tree)
                                   {
                                       for (auto entry : tree.getChildWithName ("product_favourites"))
                                       {
                                           auto* product = root.createNewChildElement ("product");
                                           addTextChild (*product, "id", entry["id"].toString());
                                           addTextChild (*product, "favourited_at",
                                                         entry["favourited_at"].toString());
                                       }
                                   });

                               answerXml (res, root);
                           }));

    server.Get ("/api/products.xml",
                userRoute (*ctx,
                           [] (const std::string&, const httplib::Request& req, httplib::Response& res)
                           {
                               const auto view = parameter (req, "view");
                               std::vector<int> ids;

                               if (view == "new")
                                   ids = {104, 103};
                               else if (view == "popular")
                                   ids = {101, 102, 104};

                               juce::XmlElement root ("products");

                               for (auto id : ids)
                                   addTextChild (*root.createNewChildElement ("product"), "id",
                                                 juce::String (id));

                               answerXml (res, root);
                           }));

    server.Get ("/api/products/price.xml",
                userRoute (*ctx,
                           [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                           {
                               const auto* product = findShopProduct (productIdParameter (req));

                               if (product == nullptr)
                                   return answerError (res, 404, "product not found");

                               LedgerPrice price;
                               ctx->store.read (user, [&] (const juce::ValueTree& tree)
                                                { price = ledgerPrice (tree, *product, ctx->extraProductItems); });

                               juce::XmlElement root ("price");
                               addTextChild (root, "originalPrice", juce::String (price.original));
                               addTextChild (root, "priceNowForUser", juce::String (price.now));
                               addTextChild (root, "pointsSpentOnSeparateItems", juce::String (price.spentOnItems));
                               addTextChild (root, "priceIfItemsBoughtSeparately",
                                             juce::String (product->price * 2));
                               addTextChild (root, "isPartialPurchase", price.partial ? "true" : "false");
                               addTextChild (root, "isPurchasedAlready", price.owned ? "true" : "false");

                               auto* prices = root.createNewChildElement ("prices");
                               auto* usd = prices->createNewChildElement ("price");
                               usd->setAttribute ("currency", "usd");
                               usd->addTextElement (juce::String (product->gbpPence * 1.25 / 100.0, 2));
                               auto* gbp = prices->createNewChildElement ("price");
                               gbp->setAttribute ("currency", "gbp");
                               gbp->addTextElement (juce::String (product->gbpPence / 100.0, 2));
                               answerXml (res, root);
                           }));

    // Purchases debit the buyer's points; a purchase the balance does not cover is refused
    // (402) and changes nothing.
    server.Post (
        "/api/shop/buy.xml",
        userRoute (*ctx,
                   [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto uuids = parameters (req, "cloud_item[uuid][]");

                       if (!uuids.empty())
                       {
                           std::vector<std::pair<int, int>> wanted; // product, index
                           std::vector<DemoCatalogue::Item> wantedListed;

                           for (auto& uuid : uuids)
                           {
                               int productId = 0, index = 0;

                               if (parseProductItemUuid (uuid, productId, index))
                               {
                                   if (shopItemPoints (productId, index) < 0)
                                       return refusePurchase (res, 422, "this item is only sold with its pack");

                                   wanted.emplace_back (productId, index);
                               }
                               else if (auto listed = findListedShopItem (uuid, ctx->extraProductItems))
                               {
                                   if (!listed->soldAlone)
                                       return refusePurchase (res, 422, "this item is only sold with its pack");

                                   wantedListed.push_back (std::move (*listed));
                               }
                               else
                                   return refusePurchase (res, 404, "item not found");
                           }

                           int status = 200;
                           ctx->store.modify (user,
                                              [&] (juce::ValueTree& tree)
                                              {
                                                  int cost = 0;

                                                  for (auto& [productId, index] : wanted)
                                                      if (!ownsItem (tree, productItemUuid (productId, index)))
                                                          cost += shopItemPoints (productId, index);

                                                  for (auto& listed : wantedListed)
                                                      if (!ownsItem (tree, listed.uuid))
                                                          cost += demoListedItemPoints (listed.productId);

                                                  if (cost > pointsBalanceOf (tree))
                                                  {
                                                      status = 402;
                                                      return false;
                                                  }

                                                  setPointsBalance (tree, pointsBalanceOf (tree) - cost);

                                                  for (auto& [productId, index] : wanted)
                                                      if (!ownsItem (tree, productItemUuid (productId, index)))
                                                          addOwned (tree, "item", "uuid",
                                                                    productItemUuid (productId, index));

                                                  for (auto& listed : wantedListed)
                                                      if (!ownsItem (tree, listed.uuid))
                                                          addOwned (tree, "item", "uuid", listed.uuid);

                                                  return true;
                                              });

                           if (status != 200)
                               return refusePurchase (res, status, "not enough points");

                           juce::XmlElement root ("cloud_items");

                           for (auto& [productId, index] : wanted)
                               root.addChildElement (productItem (productId, index).release());

                           for (auto& listed : wantedListed)
                               root.addChildElement (listedShopItemRecord (listed).release());

                           return answerXml (res, root);
                       }

                       const auto* product = findShopProduct (productIdParameter (req));

                       if (product == nullptr)
                           return refusePurchase (res, 404, "product not found");

                       int status = 200, orderId = 0;
                       ctx->store.modify (user,
                                          [&] (juce::ValueTree& tree)
                                          {
                                              const auto price = ledgerPrice (tree, *product, ctx->extraProductItems);

                                              if (price.owned)
                                                  status = 422;
                                              else if (price.now > pointsBalanceOf (tree))
                                                  status = 402;

                                              if (status != 200)
                                                  return false;

                                              setPointsBalance (tree, pointsBalanceOf (tree) - price.now);
                                              addOwned (tree, "product", "id", product->id);

                                              for (int index = 1; index <= itemsPerProduct; ++index)
                                                  if (!ownsItem (tree, productItemUuid (product->id, index)))
                                                      addOwned (tree, "item", "uuid",
                                                                productItemUuid (product->id, index));

                                              orderId = (int)tree.getProperty ("last_order_id", 7000) + 1;
                                              tree.setProperty ("last_order_id", orderId, nullptr);
                                              juce::ValueTree order ("order");
                                              order.setProperty ("id", orderId, nullptr);
                                              order.setProperty ("product_id", product->id, nullptr);
                                              tree.getOrCreateChildWithName ("shop_orders", nullptr)
                                                  .appendChild (order, nullptr);
                                              return true;
                                          });

                       if (status == 402)
                           return refusePurchase (res, status, "not enough points");

                       if (status != 200)
                           return refusePurchase (res, status, "you already own this pack");

                       if (parameter (req, "skip_items") == "true")
                       {
                           juce::XmlElement order ("order");
                           addTextChild (order, "id", juce::String (orderId));
                           return answerXml (res, order);
                       }

                       juce::XmlElement root ("cloud_items");

                       for (int index = 1; index <= itemsPerProduct; ++index)
                           root.addChildElement (productItem (product->id, index).release());

                       answerXml (res, root);
                   }));

    // The items of one of the user's orders, one item a page.
    server.Get ("/api/shop/order.xml",
                userRoute (*ctx,
                           [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                           {
                               const auto orderId = juce::String (parameter (req, "order_id")).getIntValue();
                               int productId = -1;

                               ctx->store.read (user,
                                                [&] (const juce::ValueTree& tree)
                                                {
                                                    const auto order = tree.getChildWithName ("shop_orders")
                                                                           .getChildWithProperty ("id", orderId);

                                                    if (order.isValid())
                                                        productId = (int)order["product_id"];
                                                });

                               if (productId < 0)
                                   return answerError (res, 404, "order not found");

                               const auto page = juce::jmax (1, juce::String (parameter (req, "page")).getIntValue());
                               juce::XmlElement root ("cloud_items");
                               auto* meta = root.createNewChildElement ("paging_meta");
                               addTextChild (*meta, "pages_count", juce::String (itemsPerProduct));
                               addTextChild (*meta, "total_count", juce::String (itemsPerProduct));

                               if (page <= itemsPerProduct)
                               {
                                   addTextChild (root, "total_items_on_page", "1");
                                   root.addChildElement (productItem (productId, page).release());
                               }
                               else
                               {
                                   addTextChild (root, "total_items_on_page", "0");
                               }

                               answerXml (res, root);
                           }));
}
