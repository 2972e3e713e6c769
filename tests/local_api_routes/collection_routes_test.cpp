// The collection routes over a running local API: the store's collections (a real collections
// store with its own item databases), collections only the stand-in web service knows, the
// items route's uuid check and session item, and the cover routes with good and hostile names.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_collection_routes.h>

#include <collections/sv_collection_image_library.h>
#include <collections/sv_collections.h>
#include <sync/sv_account_information.h>

#include <future>

namespace routestest
{
class CollectionRoutesTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        // A failed ASSERT in the base SetUp() only returns from that function, so without this
        // check the code below would use members that were never made.
        if (HasFatalFailure())
            return;

        // The store is constructed with a reference to the account, so the account is made first
        // and released last.
        account = std::make_unique<SvAccountInformation> (*client.api, bus);
        collections =
            std::make_unique<SvCollections> (storeFolder.get().getChildFile ("localCollections.db"), bus,
                                             *tags.get(), database, *client.api, *account, false);
        services = context();
        // The pointer has to be set before the handlers are built from these services, or they
        // would be built without a store.
        services.collections = collections.get();

        addRoute ("/api/v1/localCollections$", std::make_unique<GetAllLocalCollections> (services));
        addRoute ("/api/v1/collection/*/info$", std::make_unique<GetCollectionInfo> (services));
        addRoute ("/api/v1/collection/*/items$", std::make_unique<GetCollectionItems> (services));
        // One handler class serves both routes: with false it answers the picture itself, with
        // true a JSON object with the "filepath" of the cached file.
        addRoute ("/api/v1/collection/*/image$", std::make_unique<GetCollectionImage> (services, false));
        addRoute ("/api/v1/collection/*/imgpath$", std::make_unique<GetCollectionImage> (services, true));
    }

    void TearDown() override
    {
        // The sessions (and the database uses their items hold) go before the store.
        api.reset();
        // Work queued for the message thread while the server went down is run here, while the
        // store still exists. A test that has already reset the server can pass through here
        // again, since resetting an empty pointer does nothing.
        svtest::deliverPendingMessages();
        collections.reset();
        account.reset();
        LocalApiRoutesFixture::TearDown();
    }

    /** A collection of the local store with one file and one folder in its own database. */
    SvCollectionRow storeCollection (const juce::Uuid& id, const juce::String& name, bool deleted = false)
    {
        // The row is returned so that a test can change it and store it again under the same id,
        // as the cover test does.
        SvCollectionRow row;
        row.id = id;
        row.versionNumber = 3;
        row.deleted = deleted;
        row.name = name;
        row.description = "Kicks I like";
        row.author = "alice";
        row.authorImageUrl = "https://example.invalid/alice.png";
        row.owned = true;
        row.favourited = false;
        row.shared = SvCollectionRow::curatedVisibility;
        row.keywords = {"dark", "punchy"};
        row.position = 4;
        // The second tag is not in the catalogue, so the tests also see how an unknown tag is
        // reported.
        row.tags = {items.kickTag, items.unknownTag};
        // ASSERT macros work only in functions that return void, so this one uses EXPECT, and
        // ADD_FAILURE with a return below.
        EXPECT_TRUE (collections->storeRow (row));

        // A deleted collection gets its row only, because the store lends no database for it.
        if (!deleted)
        {
            // The lease lasts to the end of this block, and the database pointer taken from it is
            // used only within it.
            SvCollections::CollectionDatabaseLease lease (*collections, id);
            auto* itemsDatabase = lease.getDatabase();

            if (itemsDatabase == nullptr)
            {
                ADD_FAILURE() << "no database for " << name;
                return row;
            }

            auto& db = itemsDatabase->getDb();
            // The folder hangs under the root item and both files under the folder. The sample has
            // the uuid of an item in the main library, while "notes.txt" exists in this database
            // alone; the ownership checks rest on that.
            svtest::insertLibraryRow (db, items.pack, SpecialUuids::rootItem, "Demo pack", true);
            svtest::insertLibraryRow (db, items.storeSample, items.pack, "demo 1.wav", false);
            svtest::insertLibraryRow (db, notInLibrary, items.pack, "notes.txt", false);
        }

        return row;
    }

    /** A GET that runs on another thread while this one delivers the message thread's work. */
    localapitest::Answer getPumping (const juce::String& target)
    {
        // A direct get() would block this thread until the answer came, and the message-thread
        // work behind that answer could not run. The zero wait only polls, so the pump keeps
        // delivering messages between checks.
        auto answer = std::async (std::launch::async, [this, target] { return get (target); });
        svtest::pumpMessagesUntil (
            [&answer] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
        return answer.get();
    }

    // Sorted, so that a comparison does not depend on the order of the entries. An entry without
    // "uuid" throws and fails the test.
    static std::vector<std::string> uuidsOf (const nlohmann::json& entries)
    {
        std::vector<std::string> uuids;

        for (auto& entry : entries)
            uuids.push_back (entry.at ("uuid").get<std::string>());

        std::sort (uuids.begin(), uuids.end());
        return uuids;
    }

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the store's database file lies in this folder.
    svtest::TempFolder storeFolder;
    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<SvCollections> collections;
    LocalApiRouteServices services;

    const juce::Uuid collectionA = uuidOf ("c0000000-0000-4000-8000-0000000000a1");
    const juce::Uuid collectionB = uuidOf ("c0000000-0000-4000-8000-0000000000b2");
    const juce::Uuid deletedCollection = uuidOf ("c0000000-0000-4000-8000-0000000000d3");
    const juce::Uuid notInLibrary = uuidOf ("e0000000-0000-4000-8000-000000000001");
};

//==============================================================================
TEST_F (CollectionRoutesTest, AnEmptyStoreListsNothing)
{
    const auto answer = get ("/api/v1/localCollections");
    EXPECT_EQ (answer.status(), 200);
    EXPECT_EQ (json (answer), nlohmann::json::array());
}

TEST_F (CollectionRoutesTest, TheBodyOfALocalCollectionUsesTextsForYesAndNo)
{
    storeCollection (collectionA, "Favourite kicks");
    storeCollection (deletedCollection, "Gone", true);

    const auto list = json (get ("/api/v1/localCollections"));
    ASSERT_EQ (list.size(), 1u) << list.dump(); // the deleted collection is not listed

    const auto& body = list[0];
    // The collection's id is written as 32 digits without hyphens, while the uuids of its tags
    // below carry them.
    EXPECT_EQ (body.at ("id"), "c00000000000400080000000000000a1");
    EXPECT_EQ (body.at ("name"), "Favourite kicks");
    EXPECT_EQ (body.at ("description"), "Kicks I like");
    EXPECT_EQ (body.at ("versionNumber"), 3);
    // This and the other yes-or-no members are the texts "true" and "false", not JSON booleans, so
    // a client comparing with a boolean would find no match.
    EXPECT_EQ (body.at ("deleted"), "false");
    EXPECT_EQ (body.at ("author"), "alice");
    EXPECT_EQ (body.at ("authorImageUrl"), "https://example.invalid/alice.png");
    // The row never set this time, and it is reported as 0 rather than left out.
    EXPECT_EQ (body.at ("itemsUpdatedAt"), 0);
    EXPECT_EQ (body.at ("userOwned"), "true");
    EXPECT_EQ (body.at ("favourited"), "false");
    // The visibility goes out as its number: curated is 2 here, and a public collection gives 1 in
    // the web service test.
    EXPECT_EQ (body.at ("shared"), 2);
    // The two keywords are joined by a semicolon into one text, not sent as an array.
    EXPECT_EQ (body.at ("keywords"), "dark;punchy");
    EXPECT_EQ (body.at ("order"), 4);
    // A tag missing from the catalogue is still listed under its uuid, in the row's order.
    ASSERT_EQ (body.at ("tags").size(), 2u);
    EXPECT_EQ (body.at ("tags")[0].at ("name"), "Kick");
    EXPECT_EQ (body.at ("tags")[1].at ("uuid"), items.unknownTag.toDashedString().toStdString());

    // The info route answers the same object as the list, so a member added to one has to appear
    // in the other. The dashed form of the id is used here and the undashed one below.
    EXPECT_EQ (json (get ("/api/v1/collection/c0000000-0000-4000-8000-0000000000a1/info")), body);

    // A deleted collection still answers its info, marked deleted.
    const auto deleted = get ("/api/v1/collection/" + deletedCollection.toString() + "/info");
    EXPECT_EQ (deleted.status(), 200);
    EXPECT_EQ (json (deleted).at ("deleted"), "true");
}

TEST_F (CollectionRoutesTest, ItemsOfALocalCollectionComeFromTheStoreWithOwnershipAndTags)
{
    storeCollection (collectionA, "Favourite kicks");
    storeCollection (deletedCollection, "Gone", true);

    const auto plain = json (get ("/api/v1/collection/" + collectionA.toDashedString() + "/items"));
    ASSERT_EQ (plain.size(), 2u) << plain.dump(); // files only, not the folder

    for (auto& entry : plain)
    {
        // Without the query parameter the member is absent, not an empty array.
        EXPECT_FALSE (entry.contains ("tags"));
        const bool isSample = entry.at ("uuid") == items.storeSample.toDashedString().toStdString();
        EXPECT_EQ (entry.at ("name"), isSample ? "demo 1.wav" : "notes.txt");
        // Ownership is that of the library item with the same uuid, so the sample counts as
        // bought, and the file known only to the collection's database as not owned.
        EXPECT_EQ (entry.at ("ownership"), isSample ? "BoughtContent" : "NotOwned");
        EXPECT_EQ (entry.at ("isAudio"), isSample);
    }

    // Tags in any letter case; an item the collection's database holds untagged has none.
    for (auto word : {"true", "TRUE"})
    {
        const auto tagged =
            json (get ("/api/v1/collection/" + collectionA.toString() + "/items?tags=" + word));
        ASSERT_EQ (tagged.size(), 2u);

        for (auto& entry : tagged)
            EXPECT_EQ (entry.at ("tags"), nlohmann::json::array()) << entry.dump();
    }

    // Only the word "true" switches the tags on; "yes" gives the same form as no parameter at all.
    EXPECT_FALSE (
        json (get ("/api/v1/collection/" + collectionA.toString() + "/items?tags=yes"))[0].contains ("tags"));

    // The store gives no database for a deleted collection: its items are an empty list.
    const auto deleted = get ("/api/v1/collection/" + deletedCollection.toString() + "/items");
    EXPECT_EQ (deleted.status(), 200);
    EXPECT_EQ (json (deleted), nlohmann::json::array());
}

TEST_F (CollectionRoutesTest, TheItemsRouteTakesOnlyWellFormedUuids)
{
    storeCollection (collectionA, "Favourite kicks");

    // Accepted are 32 hexadecimal digits without hyphens, or with them in the usual 8-4-4-4-12
    // places, in either letter case. The refused ids with braces or misplaced hyphens also hold 32
    // digits, so counting digits is not enough to tell them apart.
    const struct
    {
        juce::String id;
        int status;
    } cases[] = {
        {"c00000000000400080000000000000a1", 200},     {"C00000000000400080000000000000A1", 200},
        {"c0000000-0000-4000-8000-0000000000a1", 200}, {"{c0000000-0000-4000-8000-0000000000a1}", 400},
        {"c000000-00000-4000-8000-0000000000a1", 400}, // a hyphen at position 7
        {"c0000000-0000-4000-80000000000000a1", 400},  {"not-a-uuid", 400},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto answer = get ("/api/v1/collection/" + c.id + "/items");
        EXPECT_EQ (answer.status(), c.status);

        if (c.status == 400)
        {
            // The exact text is part of the answer clients see, so a change of wording fails here.
            EXPECT_EQ (text (answer), "Collection ID invalid, should be a UUID");
        }
    }
}

TEST_F (CollectionRoutesTest, ASessionKeepsOneCollectionAtATime)
{
    // Two collections on the service only: their items are downloaded once per session item,
    // so an item added on the service shows only once the session loads the collection again.
    const auto remoteA = uuidOf ("c0000000-0000-4000-8000-0000000000a7");
    const auto remoteB = uuidOf ("c0000000-0000-4000-8000-0000000000b8");

    // The rows go to the service through client.api and never into the local store, so the items
    // route has to download them. A return value of 0 means success.
    for (auto id : {remoteA, remoteB})
    {
        SvCollectionRow row;
        row.id = id;
        row.name = "Remote " + id.toString().getLastCharacters (2);
        ASSERT_EQ (client.api->createCollection (row), 0);
        ASSERT_EQ (client.api->addItemsToCollection (id, {items.storeSample}), 0);
    }

    // Loading from the service needs the message thread, so each count goes through getPumping();
    // a plain get() would hold up that thread.
    const auto countOf = [this] (const juce::Uuid& id)
    { return json (getPumping ("/api/v1/collection/" + id.toString() + "/items")).size(); };

    // The counts for A, A, B, A are 1, 1, 1 and 2. The first only sets the base: A's single item
    // is now held by the session.
    ASSERT_EQ (countOf (remoteA), 1u);
    ASSERT_EQ (client.api->addItemsToCollection (remoteA, {items.missingSample}), 0);
    EXPECT_EQ (countOf (remoteA), 1u); // the same session item, within its 30 s

    // Asking for B displaces A from the session, which is what makes the next request download A
    // again and find the second item.
    EXPECT_EQ (countOf (remoteB), 1u);
    EXPECT_EQ (countOf (remoteA), 2u); // A, B, A: A is loaded again

    // The replaced items waited on the session's garbage list; they and the one still held die
    // on the message thread, which leaves no warning.
    api->runMaintenance();
    api.reset();
    svtest::deliverPendingMessages();
    // The log is read only after the pending messages were delivered, since the session items are
    // destroyed by them and would write their warning then.
    EXPECT_TRUE (usageLogLinesWith ("~CollectionSessionItem").empty());
}

TEST_F (CollectionRoutesTest, ACollectionTheStoreLacksIsAskedOfTheWebService)
{
    // A collection of the user's on the service only, holding one item of the store catalogue.
    const auto remote = uuidOf ("c0000000-0000-4000-8000-0000000000e5");
    SvCollectionRow row;
    row.id = remote;
    row.name = "Remote kicks";
    row.shared = SvCollectionRow::publicVisibility;
    ASSERT_EQ (client.api->createCollection (row), 0);
    ASSERT_EQ (client.api->addItemsToCollection (remote, {items.storeSample}), 0);

    const auto info = json (get ("/api/v1/collection/" + remote.toString() + "/info"));
    EXPECT_EQ (info.at ("id"), remote.toString().toStdString());
    EXPECT_EQ (info.at ("name"), "Remote kicks");
    EXPECT_EQ (info.at ("shared"), 1);
    EXPECT_EQ (info.at ("deleted"), "false");

    // The info above was fetched with a plain get(), but the items need the message thread.
    const auto entries = json (getPumping ("/api/v1/collection/" + remote.toString() + "/items"));
    EXPECT_EQ (uuidsOf (entries), std::vector<std::string>{items.storeSample.toDashedString().toStdString()});
    // Answering from the service must leave the local store as it was; a stored row would make the
    // collection appear in the local list.
    EXPECT_FALSE (collections->getCollectionRow (remote).has_value()); // nothing was stored locally

    // Neither the store nor the service knows this one.
    const auto missing = uuidOf ("c0000000-0000-4000-8000-0000000000f6").toString();
    const auto noInfo = get ("/api/v1/collection/" + missing + "/info");
    EXPECT_EQ (noInfo.status(), 404);
    // Both routes answer 404 for an unknown collection, each with its own wording.
    EXPECT_EQ (text (noInfo), "Could not locate collection locally or remotely");

    const auto noImage = get ("/api/v1/collection/" + missing + "/image");
    EXPECT_EQ (noImage.status(), 404);
    EXPECT_EQ (text (noImage), "No collection found in local list or on server.");
}

TEST_F (CollectionRoutesTest, ACoverIsServedOnlyFromTheImageLibrarysOwnNames)
{
    juce::Image cover (juce::Image::RGB, 8, 8, true);
    cover.clear (cover.getBounds(), juce::Colours::orange);
    // The library chooses the name itself and returns it, and only a name of that form is accepted
    // in a row later.
    const auto name = collections->getImageLibrary().cacheImage (cover);
    ASSERT_TRUE (SvCollectionImageLibrary::isCacheName (name));

    // A readable image right beside the library, where "../" would lead.
    const auto outside =
        collections->getImageLibrary().getImageFile (name).getParentDirectory().getSiblingFile (
            "outside.jpg");
    // The copy has to exist: otherwise the 404 for "../outside" could come from a missing file and
    // would say nothing about the check of the name.
    ASSERT_TRUE (collections->getImageLibrary().getImageFile (name).copyFileTo (outside));

    // Sixty-four characters in the form of a library name, but with no file behind it.
    const auto missingName = juce::String::repeatedString ("ab", 32);

    const struct
    {
        juce::String imageUrl;
        // The two differ because the path route goes by the name alone, while the image route also
        // needs the file. A well-formed name without a file therefore has a path and no image.
        bool hasPath, hasImage;
    } cases[] = {
        {name, true, true},
        {missingName, true, false},                      // a library name whose file is not there
        {"../outside", false, false},                    // a name that leaves the library
        {"https://example.invalid/c.jpg", false, false}, // an address left in a synced row
        {name.toUpperCase(), false, false},
        {{}, false, false},
    };

    auto row = storeCollection (collectionA, "With cover");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.imageUrl);
        row.imageUrl.set (c.imageUrl);
        // Storing under the same id replaces the row, so each round tests one cover name on the
        // same collection.
        ASSERT_TRUE (collections->storeRow (row));

        const auto path = get ("/api/v1/collection/" + collectionA.toString() + "/imgpath");
        EXPECT_EQ (path.status(), 200);
        const auto expectedPath =
            c.hasPath ? collections->getImageLibrary().getImageFile (c.imageUrl).getFullPathName()
                      : juce::String();
        // An unusable name still answers 200 here, with an empty path, whereas the image route
        // answers 404 for it.
        EXPECT_EQ (json (path).at ("filepath"), expectedPath.toStdString());

        const auto image = get ("/api/v1/collection/" + collectionA.toString() + "/image");

        if (c.hasImage)
        {
            EXPECT_EQ (image.status(), 200);
            EXPECT_TRUE (image.head().contains ("image/png")) << image.head();
            const auto body = image.body();
            // Decoding shows that the body is a complete picture; bytes that cannot be read give a
            // null image of width 0.
            const auto decoded = juce::ImageFileFormat::loadFrom (body.data(), body.size());
            EXPECT_EQ (decoded.getWidth(), 8);
        }
        else
        {
            EXPECT_EQ (image.status(), 404);
            EXPECT_EQ (text (image), "No Image For product.");
        }
    }

    outside.deleteFile();
}
TEST_F (CollectionRoutesTest, ARemoteCollectionsCoverIsFetchedIntoTheImageCache)
{
    const auto remote = uuidOf ("c0000000-0000-4000-8000-0000000000c9");
    SvCollectionRow row;
    row.id = remote;
    row.name = "Remote with cover";
    row.shared = SvCollectionRow::publicVisibility;
    ASSERT_EQ (client.api->createCollection (row), 0);

    juce::Image cover (juce::Image::RGB, 6, 6, true);
    cover.clear (cover.getBounds(), juce::Colours::teal);
    const auto coverFile = storeFolder.get().getChildFile ("cover.jpg");
    {
        // The inner block closes the stream, so the whole picture is on disk before its path is
        // handed to updateCollection().
        juce::FileOutputStream out (coverFile);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (cover, out));
    }
    ASSERT_EQ (client.api->updateCollection (row, coverFile.getFullPathName()), 0);

    const auto path = json (get ("/api/v1/collection/" + remote.toString() + "/imgpath")).at ("filepath");
    // The collection has no local row, so a file at this path means that the route fetched the
    // cover and saved it before answering.
    EXPECT_TRUE (juce::File (path.get<std::string>()).existsAsFile()) << path;

    const auto image = get ("/api/v1/collection/" + remote.toString() + "/image");
    EXPECT_EQ (image.status(), 200);
    const auto bytes = image.body();
    // JPEG does not keep exact colours, so the size is compared and not the pixels.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size()).getWidth(), 6);
}
} // namespace routestest
