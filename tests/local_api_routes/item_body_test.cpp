// The item lookup, the item body and the child entries as a client reads them over the local
// API, for each kind of item the library holds.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_item_body.h>
#include <local_api_routes/sv_item_routes.h>

namespace routestest
{
// Puts the info and children routes over the sample library of the base fixture. Most tests read
// items through HTTP, so they check the lookup and the JSON together; a few call the body helpers
// directly for input no route can pass.
class ItemBodyTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        // The base part may have stopped at a failed ASSERT, and then there is no server to add
        // routes to.
        if (HasFatalFailure())
            return;

        addRoute ("/api/v1/item/*/info$", std::make_unique<GetItemInfoUrlHandler> (context()));
        addRoute ("/api/v1/item/*/children$", std::make_unique<GetChildListUrlHandler> (context()));
    }

    nlohmann::json info (const juce::Uuid& uuid)
    {
        const auto answer = get ("/api/v1/item/" + uuid.toDashedString() + "/info");
        // EXPECT lets the function go on and return a value; the raw answer is printed when the
        // status is wrong.
        EXPECT_EQ (answer.status(), 200) << answer.raw;
        return json (answer);
    }
};

TEST_F (ItemBodyTest, EachKindOfItemReportsItsQualityOwnershipAndState)
{
    using Flags = CloudItemFlags;

    const struct Case
    {
        const char* name;
        juce::Uuid uuid;
        const char* quality;
        bool offline, hasPath;
        const char* ownership;
        // With -1 the member is present and holds -1, as for a synced item without a product.
        int productId; // -2: no "productID" member
        juce::uint64 flags;
    } cases[] = {
        {"synced, in a product, on disk", items.storeSample, "master", false, true, "BoughtContent", 7,
         Flags::mask (Flags::SYNCED)},
        {"synced without product", items.looseSynced, "none", false, false, "BoughtContent", -1,
         Flags::mask (Flags::SYNCED)},
        {"user content on disk", items.userSample, "master", false, true, "UserContent", -1,
         Flags::mask (Flags::USER_CONTENT)},
        {"user content on an unavailable root", items.offlineSample, "userContentAndOffline", true, false,
         "UserContent", -1, Flags::mask (Flags::USER_CONTENT)},
        {"user content in the cloud storage", items.cloudSample, "none", false, false, "CloudStorage", -1,
         Flags::mask (Flags::USER_CONTENT) | Flags::mask (Flags::CLOUD_STORAGE)},
        {"no flags", items.plain, "none", false, false, "Unclear", -2, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto body = info (c.uuid);
        const auto& record = body["item"];

        EXPECT_EQ (body["quality"], c.quality);
        EXPECT_EQ (body["isOffline"], c.offline);
        EXPECT_EQ (body["isAudio"], true);
        EXPECT_EQ (record["uuid"], c.uuid.toDashedString().toLowerCase().toStdString());
        EXPECT_EQ (record["ownership"], c.ownership);
        // The body carries the flags as a signed 64-bit number, so the expected word is cast the
        // same way.
        EXPECT_EQ (record["flags"], (std::int64_t)c.flags);
        // Both booleans follow single bits of the word and are independent of "ownership": the
        // cloud item has the user content bit set, so this is true although its ownership reads
        // "CloudStorage".
        EXPECT_EQ (record["isUserContent"], (c.flags & Flags::mask (Flags::USER_CONTENT)) != 0);
        EXPECT_EQ (record["isSyncedToSonivaultServer"], (c.flags & Flags::mask (Flags::SYNCED)) != 0);

        // Absence has to be tested with contains(), because operator[] on a const JSON object must
        // not be given a missing key.
        if (c.productId == -2)
            EXPECT_FALSE (record.contains ("productID")) << record.dump();
        else
            EXPECT_EQ (record["productID"], c.productId);

        // "path" is left out, never empty, when nothing is there.
        EXPECT_EQ (record.contains ("path"), c.hasPath) << record.dump();

        if (c.hasPath)
        {
            EXPECT_EQ (record["path"], item (c.uuid).getFile().getFullPathName().toStdString());
        }
    }
}

TEST_F (ItemBodyTest, TheRecordCarriesNamesTempoPinningAndTheWholeFlagWordSigned)
{
    const auto body = info (items.storeSample);
    const auto& record = body["item"];
    EXPECT_EQ (record["name"], "demo 1.wav");
    EXPECT_EQ (record["parentuuid"], items.pack.toDashedString().toLowerCase().toStdString());
    EXPECT_EQ (record["isDirectory"], false);
    EXPECT_EQ (record["bpm"], 120.0);
    EXPECT_EQ (record["isPinnedToTop"], false);

    // Any pinned text counts, "0" included; a name without an audio extension is no audio.
    const auto pinned = info (items.pinned);
    EXPECT_EQ (pinned["item"]["isPinnedToTop"], true);
    EXPECT_EQ (pinned["isAudio"], false);

    // The top bit is reported as the sign of a 64-bit integer, not folded into 32 bits.
    const auto word = CloudItemFlags::mask (63) | CloudItemFlags::mask (40) | CloudItemFlags::mask (0);
    // Bit 40 would be lost in 32 bits and bit 63 makes the number negative: the three bits
    // together read -9223370937343148031.
    item (items.plain).setSyncFlag (word);
    const auto flagged = info (items.plain);
    EXPECT_EQ (flagged["item"]["flags"].get<std::int64_t>(), (std::int64_t)word);
    EXPECT_LT (flagged["item"]["flags"].get<std::int64_t>(), 0);

    const auto folder = info (items.pack);
    EXPECT_EQ (folder["item"]["isDirectory"], true);
    EXPECT_EQ (folder["isAudio"], false);
}

TEST_F (ItemBodyTest, AttributesAreTextOrNullAndTagsUseTheCataloguesNames)
{
    const auto body = info (items.storeSample);
    // An ASSERT, because the lookups below need an object and not the null that an item without
    // attributes has.
    ASSERT_TRUE (body["attributes"].is_object()) << body.dump();
    EXPECT_EQ (body["attributes"]["fingerprint"], items.storeFingerprint.toStdString());
    EXPECT_FALSE (body["attributes"].contains ("audio_tempo"))
        << "an item never measured has no analysis values";

    // An unknown tag stays in the list: its name is "INVALID " with the first eight digits of its
    // uuid, and its category is the zero uuid with an empty name. The comparison covers the order
    // of the tags as well.
    const auto expectedTags =
        nlohmann::json::array ({{{"uuid", "b0000000-0000-4000-8000-000000000003"},
                                 {"name", "Kick"},
                                 {"categoryUuid", "b0000000-0000-4000-8000-000000000002"},
                                 {"categoryName", "Drums"}},
                                {{"uuid", "b0000000-0000-4000-8000-0000000000ff"},
                                 {"name", "INVALID b0000000"},
                                 {"categoryUuid", "00000000-0000-0000-0000-000000000000"},
                                 {"categoryName", ""}}});
    EXPECT_EQ (body["tags"], expectedTags);

    const auto bare = info (items.plain);
    // Nothing to report is null for the attributes but an empty array for the tags, so a client
    // can loop over the tags without a check.
    EXPECT_TRUE (bare["attributes"].is_null()) << bare.dump();
    EXPECT_EQ (bare["tags"], nlohmann::json::array());
}

TEST_F (ItemBodyTest, TheHelpersTolerateNoItemAndNameTheNullTag)
{
    // A default-made item stands for "no item" and gives the same two results as an item without
    // attributes or tags.
    EXPECT_TRUE (ItemBody::attributesToJson ({}).is_null());
    EXPECT_EQ (ItemBody::itemTagsToJson (context(), {}), nlohmann::json::array());

    const auto list = ItemBody::tagListToJson (context(), {juce::Uuid::null(), items.kickTag, items.kickTag});
    ASSERT_EQ (list.size(), 3u) << "in the given order, repeats kept";
    EXPECT_EQ (list[0]["name"], "NULL");
    EXPECT_EQ (list[1]["name"], "Kick");
    EXPECT_EQ (list[2], list[1]);
}

TEST_F (ItemBodyTest, CachedPreviewsGiveTheQualityOnlyForALongEnoughFingerprint)
{
    const auto missing = item (items.missingSample);
    const auto clean = previewFile (items.storeFingerprint, false);
    const auto noised = previewFile (items.storeFingerprint, true);
    // The folder has to be there before the preview files are written into it.
    ASSERT_TRUE (clean.getParentDirectory().createDirectory());

    EXPECT_EQ (ItemBody::getQuality (missing), ItemBody::Quality::none);
    // The noised preview is written first, because the clean one wins once both exist; in the
    // reverse order "previewWithNoise" would never be seen.
    ASSERT_TRUE (noised.replaceWithText ("ogg"));
    EXPECT_EQ (info (items.missingSample)["quality"], "previewWithNoise");
    ASSERT_TRUE (clean.replaceWithText ("ogg"));
    EXPECT_EQ (info (items.missingSample)["quality"], "preview");

    // Fourteen characters name no preview file, even when a file of that name is there.
    const juce::String shortPrint ("0123456789abcd");
    // This replaces the fingerprint, so the two previews written above no longer belong to the
    // item and cannot give it a quality.
    missing.setAttribute ("fingerprint", shortPrint);
    ASSERT_TRUE (previewFolder().getChildFile (shortPrint + ".ogg").replaceWithText ("ogg"));
    EXPECT_EQ (info (items.missingSample)["quality"], "none");
}

TEST_F (ItemBodyTest, TheLookupRefusesEmptyZeroAndUnknownUuids)
{
    // Malformed and zero uuids are refused with 400 before any search; only a well-formed uuid
    // that names no item gives 404.
    const struct
    {
        const char* wildcard;
        int status;
        const char* message;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000000", 400, "Invalid UUID"},
        {"00000000000000000000000000000000", 400, "Invalid UUID"},
        {"c0000000-0000-4000-8000-000000000001", 404, "No such item"},
        {"", 400, "Invalid UUID"},     // the server joins "//", the route still sees the empty piece
        {"zzzz", 400, "Invalid UUID"}, // letters past "f" are no digits
        {"%2F", 400, "Invalid UUID"},  // decoded, a slash of its own
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wildcard);

        // Both routes must refuse in the same way, with equal status and text.
        for (auto* route : {"info", "children"})
        {
            const auto answer = get (juce::String ("/api/v1/item/") + c.wildcard + "/" + route);
            EXPECT_EQ (answer.status(), c.status) << answer.raw;
            EXPECT_EQ (text (answer), c.message);
        }
    }

    // The undashed form names the item as well.
    EXPECT_EQ (get ("/api/v1/item/" + items.plain.toString() + "/info").status(), 200);
}

TEST_F (ItemBodyTest, ChildrenAreListedInTheLibrarysOrderAndFilesOrEmptyFoldersHaveNone)
{
    const auto children = json (get ("/api/v1/item/" + items.userRoot.toDashedString() + "/children"));
    // The comparison is exact: a member added to the child entries, or a different order of the
    // files, fails here. The cloud file counts as audio by its name, although nothing of it is on
    // disk.
    const auto expected = nlohmann::json::array ({{{"name", "mine.wav"},
                                                   {"uuid", "a0000000-0000-4000-8000-000000000005"},
                                                   {"isDirectory", false},
                                                   {"isOffline", false},
                                                   {"isSyncedToSonivaultServer", false},
                                                   {"isPinnedToTop", false},
                                                   {"isAudio", true}},
                                                  {{"name", "cloud.wav"},
                                                   {"uuid", "a0000000-0000-4000-8000-000000000008"},
                                                   {"isDirectory", false},
                                                   {"isOffline", false},
                                                   {"isSyncedToSonivaultServer", false},
                                                   {"isPinnedToTop", false},
                                                   {"isAudio", true}}});
    EXPECT_EQ (children, expected);

    const auto offline = json (get ("/api/v1/item/" + items.offlineRoot.toDashedString() + "/children"));
    // Checked with ASSERT, since the next line reads the first entry.
    ASSERT_EQ (offline.size(), 1u);
    EXPECT_EQ (offline[0]["isOffline"], true);

    // A file and a folder without content both answer an empty array, so a client need not know
    // the kind of item before asking.
    for (auto uuid : {items.storeSample, items.emptyFolder})
        EXPECT_EQ (json (get ("/api/v1/item/" + uuid.toDashedString() + "/children")),
                   nlohmann::json::array());
}
} // namespace routestest
