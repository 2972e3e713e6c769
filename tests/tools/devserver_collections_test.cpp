// The stand-in service's collections as the application's own client reads them: a collection's
// items as the synchronisation downloads them, the other demo authors' collections in the
// search and the bulk lookup, following one, versions raised by changes, covers and pictures.

#include "api/api_test_server.h"

#include <api/sv_collection_row.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <devserver/demo_catalogue.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace standin_collections
{
const juce::Uuid libraryRoot ("00000000-7001-0000-f17e-88123cbdb46b");

/** Bob's private collection of his own, seeded with his demo account. */
const juce::Uuid bobsPrivateCollection ("b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25");

/** A collection's items as the synchronisation asks for them, with pages of a chosen size. */
class CollectionItems : public GenericApi::SvCollectionLocalSampleDatabaseSpecification
{
public:
    CollectionItems (const juce::Uuid& collection, juce::int64 sinceTime, int pageSizeToUse)
        : SvCollectionLocalSampleDatabaseSpecification (collection, sinceTime), pageSize (pageSizeToUse)
    {
    }

    int getPageSize() const override { return pageSize; }

private:
    int pageSize;
};

//==============================================================================
/** A stand-in with a demo account (bob), spoken to by a plain user (alice) through the client. */
class StandInCollectionsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    GenericApi& api() { return *client.api; }

    struct Page
    {
        int outcome = -1, pages = -1, total = -1;
        std::vector<CloudItemData> items;
    };

    Page itemsPage (const juce::Uuid& collection, juce::int64 since, int page, int pageSize = 200)
    {
        CollectionItems list (collection, since, pageSize);
        Page result;
        result.outcome = api().downloadPage (page, result.pages, result.total, result.items, list, nullptr);
        return result;
    }

    /** Every collection the search finds for alice, by name. */
    std::vector<SvCollectionRow> search (bool withPublic, const juce::String& query = {},
                                         const juce::Uuid& genre = juce::Uuid::null())
    {
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().searchCollections (rows, nullptr, nullptr, 1, 500, query, genre, 2, 0, !withPublic),
                   ServerOutcome::success);
        return rows;
    }

    juce::int64 serverTime()
    {
        juce::int64 time = -1;
        EXPECT_EQ (api().getServerTimestamp (time), ServerOutcome::success);
        return time;
    }

    /** An edit of another author's collection, made on the service as its author would. */
    int changeOnService (const juce::Uuid& collection, const juce::String& name)
    {
        auto* fields = new juce::DynamicObject();
        fields->setProperty ("uuid", collection.toDashedString());
        fields->setProperty ("name", name);
        const auto utf8 = juce::JSON::toString (juce::var (fields), true).toStdString();
        int status = 0;
        auto stream = SvURL (client.server.apiBase() + "/_control/collection")
                          .withPOSTData (juce::MemoryBlock (utf8.data(), utf8.size()))
                          .createInputStream (true, nullptr, nullptr,
                                              juce::String ("X-Control-Secret: ") + svapitest::controlSecret +
                                                  "\r\nContent-Type: application/json",
                                              10000, nullptr, &status);
        return stream != nullptr ? status : 0;
    }

    SvCollectionRow ownCollection (const juce::String& name)
    {
        SvCollectionRow row;
        row.id = juce::Uuid();
        row.name = name;
        row.position = 0;
        EXPECT_EQ (api().createCollection (row), ServerOutcome::success);
        return row;
    }

    std::vector<SvCollectionRow> listed (juce::int64 since)
    {
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsSince (rows, since), ServerOutcome::success);
        return rows;
    }

    static std::vector<SvCollectionRow> byAnotherAuthor (const std::vector<SvCollectionRow>& rows)
    {
        std::vector<SvCollectionRow> others;

        for (const auto& row : rows)
            if (row.author != svapitest::user)
                others.push_back (row);

        return others;
    }

    svapitest::SignedInClient client{{{"bob", "bob-password"}}, {"bob"}};
};

//==============================================================================
TEST_F (StandInCollectionsTest, ItemsRouteAnswersPagesChangesAndRemovalsAsTheSynchronisationReadsThem)
{
    const auto& catalogue = DemoCatalogue::items();
    ASSERT_GE (catalogue.size(), 5u);
    std::vector<juce::Uuid> items;

    for (size_t i = 0; i < 5; ++i)
        items.emplace_back (catalogue[i].uuid);

    const auto mine = ownCollection ("Mine");
    ASSERT_EQ (api().addItemsToCollection (mine.id, {items[0], items[1], items[2], items[3]}),
               ServerOutcome::success);

    // Pages of three: every item once, in the root folder, named as in the catalogue, with the
    // time it was added.
    const auto anHourAgo = (serverTime() - 3600) * 1000;
    std::set<juce::Uuid> seen;

    for (int page = 1; page <= 2; ++page)
    {
        SCOPED_TRACE (page);
        const auto answer = itemsPage (mine.id, 0, page, 3);
        ASSERT_EQ (answer.outcome, ServerOutcome::success);
        EXPECT_EQ (answer.pages, 2);
        EXPECT_EQ (answer.total, 4);
        EXPECT_EQ (answer.items.size(), page == 1 ? 3u : 1u);

        for (const auto& item : answer.items)
        {
            EXPECT_TRUE (seen.insert (item.uuid).second) << "listed twice";
            EXPECT_EQ (item.parentUuid, libraryRoot);
            EXPECT_EQ (item.deleted, 0);
            EXPECT_FALSE (item.isDirectory);
            const auto entry = DemoCatalogue::findByUuid (item.uuid.toDashedString());
            ASSERT_NE (entry, nullptr);
            EXPECT_EQ (item.name, entry->name);
            ASSERT_EQ (item.attributes.count ("added_to_collection_at"), 1u);
            EXPECT_GT (item.attributes.at ("added_to_collection_at").toString().getLargeIntValue(),
                       anHourAgo);
        }
    }

    EXPECT_EQ (seen, (std::set<juce::Uuid> (items.begin(), items.begin() + 4)));

    // The first synchronisation of the collection fills its database through the client's import.
    CloudItemNotifier notifier;
    LocalSampleDatabase collectionDatabase (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    const auto import = [&] (juce::int64 since)
    {
        GenericApi::SvCollectionLocalSampleDatabaseSpecification list (mine.id, since);
        int updated = 0;
        EXPECT_EQ (
            ServerOutcome::downloadPages (
                updated, list, [] { return false; }, [] {}, client.api.get(), &collectionDatabase, {}, {}),
            ServerOutcome::success);
        const auto below = collectionDatabase.getFileItemsBelow();
        return std::set<juce::Uuid> (below.begin(), below.end());
    };

    EXPECT_EQ (import (0), seen);

    // Changes after a time: an item taken out comes as deleted, a new one as itself; what was
    // added earlier may come again only when it was added in that same second.
    const auto before = serverTime();
    ASSERT_EQ (api().removeItemsFromCollection (mine.id, {items[1]}), ServerOutcome::success);
    ASSERT_EQ (api().addItemsToCollection (mine.id, {items[4]}), ServerOutcome::success);

    const auto changes = itemsPage (mine.id, before, 1);
    ASSERT_EQ (changes.outcome, ServerOutcome::success);
    std::map<juce::Uuid, juce::int64> changed;

    for (const auto& item : changes.items)
        changed[item.uuid] = item.deleted;

    ASSERT_EQ (changed.count (items[1]), 1u);
    EXPECT_NE (changed[items[1]], 0) << "the removed item is listed as deleted";
    ASSERT_EQ (changed.count (items[4]), 1u);
    EXPECT_EQ (changed[items[4]], 0);

    for (const auto& [uuid, deleted] : changed)
        EXPECT_TRUE (std::find (items.begin(), items.end(), uuid) != items.end()) << uuid.toDashedString();

    EXPECT_EQ (import (before), (std::set<juce::Uuid>{items[0], items[2], items[3], items[4]}));

    // Nothing changed after now; a full listing keeps the removal for clients that still hold it.
    const auto later = itemsPage (mine.id, before + 3600, 1);
    EXPECT_EQ (later.outcome, ServerOutcome::success);
    EXPECT_EQ (later.total, 0);
    EXPECT_TRUE (later.items.empty());

    const auto everything = itemsPage (mine.id, -1, 1);
    EXPECT_EQ (everything.total, 5);

    // The fault switches apply to the route: one failed answer, then the items again.
    client.server.setFault (R"({"path": "/api/collections/)" + mine.id.toDashedString() +
                            R"(/items.xml", "kind": "status", "status": 503, "body": "busy", "count": 1})");
    EXPECT_EQ (itemsPage (mine.id, 0, 1).outcome, ServerOutcome::failed);
    EXPECT_EQ (itemsPage (mine.id, 0, 1).items.size(), 5u);

    // An unknown collection and another user's private one are refused, with no items.
    for (const auto& other : {juce::Uuid(), bobsPrivateCollection})
    {
        SCOPED_TRACE (other.toDashedString());
        const auto refused = itemsPage (other, 0, 1);
        EXPECT_EQ (refused.outcome, ServerOutcome::rejected);
        EXPECT_TRUE (refused.items.empty());
    }
}

TEST_F (StandInCollectionsTest, OtherAuthorsCollectionsAreFoundInTheSearchAndTheBulkLookupAsNotOwned)
{
    EXPECT_TRUE (listed (-1).empty()) << "another author's collection is no part of her own list";

    const auto found = byAnotherAuthor (search (true));
    ASSERT_GE (found.size(), 45u);

    // Without other users' public collections alice, who has none of her own, finds the curated
    // ones only, all of them.
    const auto curated = search (false);
    EXPECT_FALSE (curated.empty());
    EXPECT_EQ ((size_t)std::count_if (found.begin(), found.end(),
                                      [] (const auto& r)
                                      { return r.shared == SvCollectionRow::curatedVisibility; }),
               curated.size());

    for (const auto& row : curated)
        EXPECT_EQ (row.shared, SvCollectionRow::curatedVisibility) << row.name;

    std::set<juce::String> authors, names;
    std::set<juce::int64> versions;
    std::set<int> visibilities;
    int withMarkup = 0, withEntities = 0;

    for (const auto& row : found)
    {
        SCOPED_TRACE (row.name);
        EXPECT_FALSE (row.owned);
        EXPECT_FALSE (row.favourited);
        EXPECT_FALSE (row.deleted);
        EXPECT_NE (row.author, "bob") << "the demo account's own collections are not shared";
        EXPECT_EQ (row.tags.size(), 1u) << "a genre";
        EXPECT_TRUE (row.description.isNotEmpty());
        EXPECT_GE (row.versionNumber, 1);
        EXPECT_TRUE (row.imageUrl.get().isNotEmpty());
        EXPECT_TRUE (row.authorImageUrl.isNotEmpty());
        authors.insert (row.author);
        names.insert (row.name);
        versions.insert (row.versionNumber);
        visibilities.insert (row.shared);
        withMarkup += row.description.contains ("<b>") ? 1 : 0;
        withEntities += row.description.contains ("&amp;") && row.description.contains ("&quot;") ? 1 : 0;
    }

    EXPECT_GE (authors.size(), 3u);
    EXPECT_EQ (names.size(), found.size()) << "each named apart";
    EXPECT_GT (versions.size(), 1u) << "changed a different number of times";
    EXPECT_EQ (visibilities,
               (std::set<int>{SvCollectionRow::publicVisibility, SvCollectionRow::curatedVisibility}));
    EXPECT_EQ (withMarkup, (int)found.size());
    EXPECT_GT (withEntities, 0);

    // A genre and a word narrow the search to the collections that carry them.
    const auto genre = found.front().tags.front();
    const auto ofGenre = byAnotherAuthor (search (true, {}, genre));
    EXPECT_FALSE (ofGenre.empty());
    EXPECT_LT (ofGenre.size(), found.size());

    for (const auto& row : ofGenre)
        EXPECT_EQ (row.tags, std::vector<juce::Uuid>{genre}) << row.name;

    const auto dusty = search (true, "dusty");
    EXPECT_FALSE (dusty.empty());

    for (const auto& row : dusty)
        EXPECT_TRUE (row.name.containsIgnoreCase ("dusty") || row.description.containsIgnoreCase ("dusty"));

    // The bulk lookup answers the ones it is asked for, but never another user's own.
    std::vector<SvCollectionRow> looked;
    ASSERT_EQ (api().getCollectionsByIds ({found[3].id, bobsPrivateCollection, found[7].id}, looked),
               ServerOutcome::success);
    ASSERT_EQ (looked.size(), 2u);
    EXPECT_EQ (looked[0].id, found[3].id);
    EXPECT_EQ (looked[1].id, found[7].id);
    EXPECT_FALSE (looked[0].owned || looked[1].owned);
    EXPECT_EQ (looked[0].versionNumber, found[3].versionNumber);

    // Their items come through the items route as any collection's do.
    const auto items = itemsPage (found[3].id, 0, 1);
    EXPECT_EQ (items.outcome, ServerOutcome::success);
    EXPECT_GE (items.items.size(), 3u);
    EXPECT_TRUE (itemsPage (found[3].id, serverTime() + 1, 1).items.empty()) << "nothing added since";
}

TEST_F (StandInCollectionsTest, CoversAndAuthorPicturesAreImagesOfTheirOwnAndOnePassesThePrivateLink)
{
    const auto found = byAnotherAuthor (search (true));
    ASSERT_GE (found.size(), 45u);

    std::set<juce::String> coverBytes;
    std::map<juce::String, juce::String> pictureOf;
    int viaLink = 0;

    for (const auto& row : found)
    {
        SCOPED_TRACE (row.name);
        juce::MemoryBlock cover;
        ASSERT_EQ (api().downloadCollectionImage (row.imageUrl.get(), cover), ServerOutcome::success);
        const auto image = juce::ImageFileFormat::loadFrom (cover.getData(), cover.getSize());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), image.getHeight());
        coverBytes.insert (cover.toBase64Encoding());

        juce::MemoryBlock picture;
        ASSERT_EQ (api().downloadCollectionImage (row.authorImageUrl, picture), ServerOutcome::success);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture.getData(), picture.getSize()).isValid());

        // One picture per author.
        const auto text = picture.toBase64Encoding();
        EXPECT_TRUE (pictureOf.emplace (row.author, text).first->second == text);

        viaLink += client.server.countRequests (
            ("/api/collections/" + row.id.toDashedString() + "/image_link").toStdString(), 200);
    }

    EXPECT_EQ (coverBytes.size(), found.size()) << "a cover for each";
    EXPECT_EQ (viaLink, 1) << "one cover is found through the link that needs the token";

    std::set<juce::String> distinctPictures;

    for (const auto& [author, picture] : pictureOf)
        distinctPictures.insert (picture);

    EXPECT_EQ (distinctPictures.size(), pictureOf.size()) << "each author a picture of their own";
}

TEST_F (StandInCollectionsTest, EveryChangeRaisesTheVersionAndAFollowedCollectionsChangesArriveBySince)
{
    // The user's own collection: each change made through the client raises the version by one.
    auto mine = ownCollection ("Versions");
    const auto item = juce::Uuid (DemoCatalogue::items().front().uuid);

    const auto versionOf = [this] (const juce::Uuid& id)
    {
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsByIds ({id}, rows), ServerOutcome::success);
        return rows.empty() ? (juce::int64)-1 : rows.front().versionNumber;
    };

    struct Change
    {
        const char* name;
        std::function<int()> make;
    };

    const Change changes[] = {
        {"rename",
         [&]
         {
             mine.name = "Versions renamed";
             return api().updateCollection (mine, {});
         }},
        {"add items", [&] { return api().addItemsToCollection (mine.id, {item}); }},
        {"remove items", [&] { return api().removeItemsFromCollection (mine.id, {item}); }},
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        const auto before = versionOf (mine.id);
        ASSERT_EQ (change.make(), ServerOutcome::success);
        EXPECT_EQ (versionOf (mine.id), before + 1);
    }

    // Another author's collection joins alice's list once she follows it.
    const auto other = byAnotherAuthor (search (true))[2];
    ASSERT_EQ (api().favouriteCollection (other.id), ServerOutcome::success);

    auto own = listed (-1);
    const auto followed =
        std::find_if (own.begin(), own.end(), [&] (const auto& r) { return r.id == other.id; });
    ASSERT_NE (followed, own.end());
    EXPECT_TRUE (followed->favourited);
    EXPECT_FALSE (followed->owned);
    const auto searched = search (true, other.name);
    EXPECT_TRUE (std::any_of (searched.begin(), searched.end(),
                              [&] (const auto& r) { return r.id == other.id && r.favourited; }));

    // The author's edits raise its version and reach the list of changes since a time.
    const auto since = serverTime() + 1;
    EXPECT_TRUE (listed (since + 3600).empty());

    for (const auto* name : {"Edited once", "Edited twice"})
    {
        SCOPED_TRACE (name);
        const auto before = versionOf (other.id);
        ASSERT_EQ (changeOnService (other.id, name), 200);
        const auto rows = listed (since - 1);
        const auto changed =
            std::find_if (rows.begin(), rows.end(), [&] (const auto& r) { return r.id == other.id; });
        ASSERT_NE (changed, rows.end());
        EXPECT_EQ (changed->name, name);
        EXPECT_EQ (changed->versionNumber, before + 1);
        EXPECT_TRUE (changed->favourited);
    }

    EXPECT_EQ (changeOnService (juce::Uuid(), "nobody's"), 400) << "only another author's collection";
    EXPECT_EQ (changeOnService (mine.id, "not theirs"), 400);

    // Once no longer followed it leaves the list, and stays in the search.
    ASSERT_EQ (api().unfavouriteCollection (other.id), ServerOutcome::success);
    own = listed (-1);
    EXPECT_TRUE (std::none_of (own.begin(), own.end(), [&] (const auto& r) { return r.id == other.id; }));
    const auto again = search (true, "Edited twice");
    ASSERT_EQ (again.size(), 1u);
    EXPECT_FALSE (again.front().favourited);
}

TEST_F (StandInCollectionsTest, ShortPageFaultAnswersFewerRecordsThanThePageWithTheTotalUnchanged)
{
    const auto pageOf = [this] (int page, int pageSize)
    {
        Page result;
        std::vector<SvCollectionRow> rows;
        result.outcome = api().searchCollections (rows, &result.total, &result.pages, page, pageSize, {},
                                                  juce::Uuid::null(), 2, 0, false);
        return std::pair{result, rows};
    };

    const auto [whole, wholeRows] = pageOf (2, 10);
    ASSERT_EQ (whole.outcome, ServerOutcome::success);
    ASSERT_EQ (wholeRows.size(), 10u);

    client.server.setFault (R"({"path":"/api/collections/search.xml","kind":"short_page","items":8})");
    const auto [cut, cutRows] = pageOf (2, 10);
    ASSERT_EQ (cut.outcome, ServerOutcome::success);
    EXPECT_EQ (cut.total, whole.total);
    EXPECT_EQ (cut.pages, whole.pages);
    ASSERT_EQ (cutRows.size(), 8u);

    for (size_t i = 0; i < cutRows.size(); ++i)
        EXPECT_EQ (cutRows[i].id, wholeRows[i].id) << "the first records are kept, in order";

    // The fault was for one request: the next page is whole again.
    EXPECT_EQ (pageOf (2, 10).second.size(), 10u);
}
} // namespace standin_collections
