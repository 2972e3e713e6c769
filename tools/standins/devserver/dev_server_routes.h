#pragma once

// What the route groups of the stand-in web service share: the fault wrapper, the token check
// and the stored state. Each group of routes lives in its own file and registers itself from
// DevServer::start through one of the functions at the end.

#include "demo_catalogue.h"

#include <httplib.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

//==============================================================================
/**
    The stand-in service's state: one value tree per user name (and one named "_shared" for what
    every user sees), kept in memory and saved as XML in the data folder after each change, so
    what the application sends can be read back, also after a restart.

    Every access runs under one lock; handlers keep their work inside the callbacks short.
*/
class DevServerStore
{
public:
    /** An empty folder (juce::File()) keeps everything in memory only. */
    explicit DevServerStore (const juce::File& dataFolder);

    /** Runs the function with the user's tree (created empty, of type "user", when new) under
        the lock; the tree is saved afterwards when the function answers true.
    */
    bool modify (const std::string& user, const std::function<bool (juce::ValueTree&)>& change);

    /** Runs the function with the user's tree under the lock, without saving. */
    void read (const std::string& user, const std::function<void (const juce::ValueTree&)>& reader);

    /** The folder the state is kept in; juce::File() when in memory only. */
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::ValueTree& treeFor (const std::string& user);
    void save (const std::string& user, const juce::ValueTree& tree) const;

    const juce::File folder;
    std::mutex lock;
    std::map<std::string, juce::ValueTree> trees;
};

//==============================================================================
/** What a route group gets from the server. */
struct DevServerContext
{
    /** Wraps a handler so that the fault switches apply to its path. Wrap every route. */
    std::function<httplib::Server::Handler (httplib::Server::Handler)> withFaults;

    /** The user whose "Authorization: Token <token>" header the request carries, if any. */
    std::function<std::optional<std::string> (const httplib::Request&)> authenticatedUser;

    DevServerStore& store;

    /** Where the demo catalogue's generated previews are read from. */
    juce::File demoPreviewFolder;

    /** The plain HTTP port that serves the news pages (addNewsImageRoute); the news answers
        point at it. Set once bound, before any request is answered.
    */
    int webPagePort = 0;

    /** The web site (token) port, whose /images/ route draws the store pages' pictures; the
        layouts name it. Set once bound, before any request is answered.
    */
    int webSitePort = 0;

    /** Writes a line to the server's log. */
    std::function<void (const std::string&)> log;

    /** Waits the milliseconds, or less when the server stops meanwhile. */
    std::function<void (int)> waitUnlessStopping;

    /** Waits while the library's pages are held (DevServer::Options::holdLibraryPages), or
        until the server stops.
    */
    std::function<void()> waitWhileLibraryPagesHeld;

    /** See DevServer::Options::extraLibraryItems and libraryPageDelayMs. */
    int extraLibraryItems = 0;
    int libraryPageDelayMs = 0;

    /** See DevServer::Options::extraProductItems. */
    int extraProductItems = 0;

    /** Adds a demo catalogue item's preview links to a "cloud_data" element, as the item's
        preview route answers them for the user: "ogg" (the plain preview, empty unless the item
        is in the user's library) and "noised", both signed. False, adding nothing, when the
        item's previews were not generated. Set by the cloud item routes.
    */
    std::function<bool (const std::string& user, const httplib::Request&, const DemoCatalogue::Item&,
                        juce::XmlElement& cloudData)>
        addDemoPreview;

    /** An item of a collection as the library listing describes one, for the user: the user's
        own item, else a store item; it lies in the root folder, as a collection's items do, and
        carries "added_to_collection_at" (milliseconds since 1970). Null when the service knows
        no item of that uuid. Set by the cloud item routes.
    */
    std::function<std::unique_ptr<juce::XmlElement> (const std::string& user, const httplib::Request&,
                                                     const juce::String& uuid, juce::int64 addedAt)>
        describeCollectionItem;
};

namespace DevServerAnswers
{
/** Answers 401 (and nothing else) when the request carries no known token; otherwise the
    user name.
*/
std::optional<std::string> requireUser (DevServerContext& context, const httplib::Request& req,
                                        httplib::Response& res);

/** What a route of a signed-in user does, given the user name. */
using UserHandler =
    std::function<void (const std::string& user, const httplib::Request&, httplib::Response&)>;

/** Wraps a handler in the fault switches and the token check (see requireUser), so that it
    only runs for a signed-in user.
*/
httplib::Server::Handler userRoute (DevServerContext& context, UserHandler handler);

/** Sets an XML body (with the XML declaration) and status 200 unless the status was set. */
void answerXml (httplib::Response& res, const juce::XmlElement& root, int status = 200);

/** An "errors" answer holding one "error" with the message, with the status. */
void answerError (httplib::Response& res, int status, const juce::String& message);

/** Adds a child element holding the text. */
void addTextChild (juce::XmlElement& parent, const char* name, const juce::String& value);

/** The value of a request parameter (query or form body); empty when absent. */
std::string parameter (const httplib::Request& req, const char* name);

/** Every value of a repeated parameter such as "cloud_item[uuid][]", in request order. */
std::vector<std::string> parameters (const httplib::Request& req, const char* name);
} // namespace DevServerAnswers

//==============================================================================
// Route groups. Each adds its routes to the API port's server.

/** The client version check. */
void addClientRoutes (httplib::SSLServer& server, DevServerContext& context);

/** Single items, their previews, downloads and cloud data. */
void addCloudItemRoutes (httplib::SSLServer& server, DevServerContext& context);

/** The store's item search over a demo catalogue of the stand-in's own. */
void addSearchRoutes (httplib::SSLServer& server, DevServerContext& context);

/** Tags, and collections. */
void addTagAndCollectionRoutes (httplib::SSLServer& server, DevServerContext& context);

/** The account record, layouts, server time and news. The news routes belong to the token
    (web site) port, so they are added there too.
*/
void addAccountRoutes (httplib::SSLServer& server, DevServerContext& context);
void addWebSiteRoutes (httplib::SSLServer& server, DevServerContext& context);

/** Gives the user's account record the demo figures, once per store: later changes stay. */
void seedDemoAccount (DevServerStore& store, const std::string& user);

/** Adds a demo account's collections to its tree (the account seeding calls it, once): its
    favourites list, two collections of its own and one of demoGuestAuthor that it follows, each
    holding catalogue items; all but the favourites list have a cover of demoCoverSize pixels
    square, drawn here. A collection the tree holds already is left as it is.
*/
void seedDemoCollections (juce::ValueTree& userTree, const std::string& user);

/** Adds a demo account's favourite packs to its tree (the account seeding calls it, once): three
    packs of the catalogue, each marked at a time of its own so that their order is fixed. A pack
    the list holds already is left as it is.
*/
void seedDemoFavouritePacks (juce::ValueTree& userTree);

/** Gives the tree, once, the collections of other demo authors that every user finds
    in the collection search and the bulk lookup (never in a user's own list unless followed):
    public and curated ones with genre tags, descriptions holding markup and entities, covers
    and author pictures drawn here, versions as raised by earlier changes, and one cover only
    reachable through the private image link. The server seeds them when it has demo accounts.
*/
void seedDemoAuthorCollections (juce::ValueTree& sharedTree);

/** The same for the server's store, in the tree the collection routes read them from. */
void seedDemoAuthorCollections (DevServerStore& store);

/** The number of collections seedDemoAuthorCollections gives. */
inline constexpr int demoAuthorCollectionCount = 48;

/** The other demo authors' collections that anyone may see (public and curated ones) holding at
    least one of the items (lower-case uuids), in the order they were seeded, at most maxCount.
*/
std::vector<juce::String> publicCollectionsHolding (DevServerStore& store, const std::set<juce::String>& itemUuids,
                                                    size_t maxCount);

/** A change of another author's collection, as the author would make it on the service: the
    fields given (name, description; empty leaves a field) change and its version goes up by
    one. False when the shared tree has no such collection.
*/
bool changeDemoAuthorCollection (DevServerStore& store, const juce::String& uuid, const juce::String& name,
                                 const juce::String& description);

/** The author of the collection a demo account follows. */
inline constexpr const char* demoGuestAuthor = "guest_curator";

/** The side of the demo collections' covers, in pixels. */
inline constexpr int demoCoverSize = 96;

/** The web site's images: GET /images/<path>.png answers a small PNG of its own for each path. */
void addImageRoutes (httplib::SSLServer& server, DevServerContext& context);

/** The news pages on the plain web page port: GET /images/news/<name>.png answers the bytes the
    image routes answer for that path. No fault switch applies.
*/
void addNewsImageRoute (httplib::Server& server);

/** The product catalogue (archive, checksum, change lists) and the shop's product pages, on the
    web site port.
*/
void addProductSiteRoutes (httplib::SSLServer& server, DevServerContext& context);

/** Shop tags, favourite products, prices and purchases, on the API port. */
void addShopRoutes (httplib::SSLServer& server, DevServerContext& context);

/** A product of the shop's catalogue, as the store pages name it. */
struct ShopProductSummary
{
    int id;
    juce::String title, label, genre;
    bool free;
};

/** The shop's live products (the deleted one left out), in catalogue order. */
std::vector<ShopProductSummary> liveShopProducts();

/** A label's number as the catalogue records give it ("label_id"). */
int shopLabelId (const juce::String& labelName);

/** The store's pages: "home", "free", "charts" and "label/<id>" for each label of the catalogue,
    in the page description form, their pictures on the web site at the origin
    ("https://127.0.0.1:<port>"). Null for a name the stand-in has no page of.
*/
std::unique_ptr<juce::XmlElement> storePageLayout (const juce::String& name, const juce::String& imageOrigin);

/** The sidebar layouts store pages name (GET /api/layouts/sidebar/<name>): "labels.xml", which
    every label's page names: a list of the labels and a picture of its own leading to the packs
    grid. Null for another name.
*/
std::unique_ptr<juce::XmlElement> storeSidebarLayout (const juce::String& name, const juce::String& imageOrigin);

/** The collection list the home page's "Collections" carousel names: the other demo authors'
    curated collections, paged as every collection list.
*/
inline constexpr const char* curatedCollectionsPath = "/api/collections/curated.xml";

/** Sets the user's points balance, which purchases debit; false for a negative balance. */
bool setDevServerPointsBalance (DevServerStore& store, const std::string& user, int balance);

/** The title of a product the shop sells; empty for an unknown or deleted one. */
juce::String demoShopProductTitle (int productId);

/** The points each item of a product's listing (GET /api/products/<id>.xml) costs alone, which
    POST /api/shop/buy.xml charges for it: 0 in a free pack; -1 for an unknown or deleted product.
*/
int demoListedItemPoints (int productId);

/** How the shop offers a demo catalogue item, alike in the store search and a product's listing:
    an item sold alone is flagged purchasable ("flags" 32) and its "points" are
    demoListedItemPoints of its product; an item sold only with its pack is not flagged and its
    "points" are the pack's price, which the program's pack-only button names. Both carry their
    "product_id". An item of no product the shop sells has flags 0 and no price.
*/
juce::String demoItemFlags (const DemoCatalogue::Item& item);
void addDemoItemPrice (juce::XmlElement& record, const DemoCatalogue::Item& item);

/** The items of each shop product (routes_product_content.cpp): GET /api/products/<id>.xml. */
void addProductContentRoutes (httplib::SSLServer& server, DevServerContext& context);

/** The catalogue's instrument pack: its content type is "Sonivault Ravu" and its items carry the
    instrument content tag.
*/
inline constexpr int demoInstrumentProductId = 140;

/** The items of the pack of a product that sells none of the demo catalogue's packs. */
inline constexpr int demoProductPackSize = 12;

/** An item that sounds like a catalogue item under a uuid of its own (its sha is the sound it
    borrows), so that the item routes know it and serve its previews: one a product's listing
    (GET /api/products/<id>.xml) names, with its product, or one of the demo account's own items
    of its public collection, with product 0. Nothing for any other uuid.
*/
std::optional<DemoCatalogue::Item> findBorrowedSoundItem (const juce::String& uuid, int extraItems);

/** The demo account's public collection that also holds items of the account's own. */
inline constexpr const char* demoSharedCollectionUuid = "c2a95f38-7e16-4b0d-9c43-8f5e21a6d047";

/** The uuids of those own items (lower case), and one of them as the collection's item listing
    describes it (user content, flag bit 8), given when it was added; null for another uuid.
*/
std::vector<juce::String> demoOwnCollectionItemUuids();
std::unique_ptr<juce::XmlElement> describeDemoOwnItem (const juce::String& uuid, juce::int64 addedAt);
