// The collections store as the application runs it, against the stand-in service on loopback: the
// real sync queue brings the demo account's collections, items and covers in, carries the user's
// undoable edits out, and moves the old favourites into the favourites collection. What arrived
// is read from the store and its item databases; what the service holds is read back through its
// own API.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <api/api_test_server.h>
#include <collections/sv_collection_database_file.h>
#include <collections/sv_collection_image_library.h>
#include <collections/sv_collections.h>
#include <collections/sv_undoable_collection_edits.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <sync/sv_favourite_migration.h>
#include <sync/sv_sync_ids.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace collectionssyncendtoend
{
// The demo account's collections as the stand-in seeds them.
const juce::Uuid favouritesId{"3f6d2b1e-9a4c-4e57-8b21-6c0d4a9e7f13"};
const juce::Uuid demoDrumsId{"b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25"};
const juce::Uuid lowEndId{"c2a95f38-7e16-4b0d-9c43-8f5e21a6d047"};
const juce::Uuid eveningPadsId{"d71c0a94-3b28-4e6f-b5d9-2a4e63c18f59"};

/** One of the other demo authors' collections, which the control route edits as its author. */
const juce::Uuid otherAuthorsId{"c011ec70-0000-4000-8000-000000000002"};

/** The folder of the demo account's cloud storage in the service's library. */
const juce::Uuid cloudStorageFolder{"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f01"};

/** Waits are for the network and the queue's threads on a loaded machine. */
constexpr int networkWaitMs = 60000;

std::set<juce::Uuid> uuidSet (const std::vector<juce::Uuid>& uuids)
{
    return {uuids.begin(), uuids.end()};
}

//==============================================================================
/**
    The store, the library and the sync queue wired as the start-up wires them, signed in to the
    stand-in as its demo account "alice". A test prepares what it needs, then starts the queue,
    whose inbound sync runs at once and then only when woken.
*/
class CollectionsSyncEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (client.signIn());

        // What an earlier test of this process left for the same account.
        getCollectionDatabaseFolder().deleteRecursively();
        SvCollections::getImageLibraryFolder().deleteRecursively();

        // The favourites collection is the one whose author is the account's user name.
        account = std::make_unique<SvAccountInformation> (*client.api, client.bus);
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([this] { return account->hasAccountInformation(); }, networkWaitMs));
        ASSERT_TRUE (library.isReady());

        store = std::make_unique<SvCollections> (folder / "localCollections.db", client.bus, tags, library,
                                                 *client.api, *account);
    }

    void TearDown() override
    {
        undoManager.clearUndoHistory();
        queue.reset();
        store.reset();
        account.reset();
        getCollectionDatabaseFolder().deleteRecursively();
    }

    /** Starts the application's queue on this test's folder and waits for its first sync. */
    ::testing::AssertionResult startQueueAndSync()
    {
        ServerQueue::Setup setup;
        setup.api = client.api.get();
        setup.localDatabase = &library;
        setup.collections = store.get();
        setup.messageBus = &client.bus;
        setup.accountInformation = account.get();
        setup.diskQueue =
            std::make_unique<ServerDiskQueue> (&library, folder / "server_queue.db", nullptr, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        setup.inboundSync = true;
        setup.inboundTimestampFolder = folder.get();
        setup.inboundCollections = store.get();
        setup.favouritesCollections = store.get();
        setup.timing.memoryQueueWaitMs = 50;
        setup.timing.passWaitMs = 10;
        setup.timing.inboundIntervalMs = 0;
        setup.timing.inboundActiveWaitMs = 600000;
        setup.timing.inboundIdleWaitMs = 600000;
        setup.timing.inboundRetryWaitMs = 0;
        setup.timing.retryStepMs = 0;
        queue = std::make_unique<ServerQueue> (std::move (setup));

        if (!waitForSyncs (1))
            return ::testing::AssertionFailure() << "the first sync did not end";

        return ::testing::AssertionSuccess();
    }

    bool waitForSyncs (int count)
    {
        return svtest::pumpMessagesUntil ([&] { return synced.load() >= count; }, networkWaitMs);
    }

    /** Wakes the inbound sync and waits until it has run once more. */
    bool syncAgain()
    {
        const auto before = synced.load();
        queue->wakeInboundProcessor();
        return waitForSyncs (before + 1);
    }

    std::optional<SvCollectionRow> storedRow (const juce::Uuid& id) { return store->getCollectionRow (id); }

    /** The stored row, or an empty row (no name, version 0) when there is none. */
    SvCollectionRow storedRowOrEmpty (const juce::Uuid& id)
    {
        return storedRow (id).value_or (SvCollectionRow{});
    }

    /** The file items of the collection's own database; empty without one. */
    std::set<juce::Uuid> storedItems (const juce::Uuid& id)
    {
        SvCollections::CollectionDatabaseLease lease (*store, id);
        return lease.getDatabase() != nullptr ? uuidSet (lease.getDatabase()->getFileItemsBelow())
                                              : std::set<juce::Uuid>{};
    }

    /** The items the service lists for the collection, every page of them. */
    ::testing::AssertionResult serviceItems (const juce::Uuid& id, std::set<juce::Uuid>& items)
    {
        GenericApi::SvCollectionLocalSampleDatabaseSpecification list (id, 0);
        int pagesCount = 1;

        for (int page = 1; page <= pagesCount; ++page)
        {
            int totalCount = 0;
            std::vector<CloudItemData> records;

            if (const auto outcome =
                    client.api->downloadPage (page, pagesCount, totalCount, records, list, nullptr);
                outcome != ServerOutcome::success)
                return ::testing::AssertionFailure() << "page " << page << " gave outcome " << outcome;

            for (const auto& record : records)
                if (!record.isDirectory && record.deleted == 0)
                    items.insert (record.uuid);
        }

        return ::testing::AssertionSuccess();
    }

    /** The service's copy of one collection, read through its bulk request. */
    std::optional<SvCollectionRow> serviceRow (const juce::Uuid& id)
    {
        std::vector<SvCollectionRow> rows;

        if (client.api->getCollectionsByIds ({id}, rows) != ServerOutcome::success)
            return std::nullopt;

        for (const auto& row : rows)
            if (row.id == id)
                return row;

        return std::nullopt;
    }

    /** Has the stand-in change another author's collection as its author would. */
    void changeAsItsAuthor (const juce::Uuid& id, const juce::String& name)
    {
        const auto body =
            (R"({"uuid": ")" + id.toDashedString() + R"(", "name": ")" + name + "\"}").toStdString();
        int status = 0;
        auto stream = SvURL (client.server.apiBase() + "/_control/collection")
                          .withPOSTData (juce::MemoryBlock (body.data(), body.size()))
                          .createInputStream (true, nullptr, nullptr,
                                              juce::String ("X-Control-Secret: ") + svapitest::controlSecret +
                                                  "\r\nContent-Type: application/json",
                                              10000, nullptr, &status);
        EXPECT_TRUE (stream != nullptr && status == 200) << body;
    }

    /** The tag catalogue stays empty: it is refused the download. */
    struct NoTagService : public svsdk::TagManagerApiInterface
    {
        bool isTagServiceReady() override { return true; }
        int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
    };

    svapitest::SignedInClient client{{}, {svapitest::user}};
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, &client.bus, &notifier};
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<SvCollections> store;
    std::unique_ptr<ServerQueue> queue;
    juce::UndoManager undoManager;

    std::atomic<int> synced{0};
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced> syncedHandler{client.bus, [this]
                                                                                          { ++synced; }};
};

//==============================================================================
TEST_F (CollectionsSyncEndToEndTest, AFirstSyncFillsTheStoreWithTheRowsItemsAndCoversOfTheAccount)
{
    ASSERT_EQ (store->getState(), SvCollections::tableNewOrRebuilt);
    ASSERT_TRUE (startQueueAndSync());
    EXPECT_EQ (store->getState(), SvCollections::serverChangesApplied);
    EXPECT_GT ((folder / "inbound_collection_timestamp.dat").loadFileAsString().getLargeIntValue(), 0);

    const struct
    {
        juce::Uuid id;
        const char* name;
        bool owned, favouritesList, cover;
    } expected[] = {
        {favouritesId, "Favourites", true, true, false},
        {demoDrumsId, "Demo Drums", true, false, true}, // private: its cover comes through the link
        {lowEndId, "Low End", true, false, true},
        {eveningPadsId, "Evening Pads", false, false, true},
    };

    std::set<juce::Uuid> storedIds;

    for (const auto& row : store->getAllCollectionRows())
        storedIds.insert (row.id);

    EXPECT_EQ (storedIds.size(), std::size (expected)) << "the account's collections, and no others";

    for (const auto& c : expected)
    {
        SCOPED_TRACE (c.name);
        const auto row = storedRow (c.id);
        ASSERT_TRUE (row.has_value());
        EXPECT_EQ (row->name, c.name);
        EXPECT_EQ (row->owned, c.owned);
        EXPECT_EQ (row->userFavouritesList, c.favouritesList);
        EXPECT_FALSE (row->deleted);

        const auto service = serviceRow (c.id);
        ASSERT_TRUE (service.has_value());
        EXPECT_EQ (row->versionNumber, service->versionNumber);

        // Each collection's items came into a database of its own, as the service lists them.
        EXPECT_TRUE (getCollectionDatabaseFile (c.id).existsAsFile());
        std::set<juce::Uuid> listed;
        ASSERT_TRUE (serviceItems (c.id, listed));
        EXPECT_FALSE (listed.empty());
        EXPECT_EQ (storedItems (c.id), listed);

        // A cover is kept in the cache under its cache name, and is a picture.
        const auto cover = row->imageUrl.get();

        if (c.cover)
        {
            EXPECT_TRUE (SvCollectionImageLibrary::isCacheName (cover)) << cover;
            const auto file = store->getImageLibrary().getImageFile (cover);
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid());
        }
        else
        {
            EXPECT_EQ (cover, "");
        }
    }

    // The next sync finds nothing new: the rows, their versions and their items stay.
    const auto drumsVersion = storedRowOrEmpty (demoDrumsId).versionNumber;
    const auto drumsItems = storedItems (demoDrumsId);
    ASSERT_TRUE (syncAgain());
    EXPECT_EQ (store->getState(), SvCollections::serverChangesApplied);
    EXPECT_EQ (storedRowOrEmpty (demoDrumsId).versionNumber, drumsVersion);
    EXPECT_EQ (storedItems (demoDrumsId), drumsItems);
}

TEST_F (CollectionsSyncEndToEndTest, AnAuthorsChangeOnTheServiceArrivesByVersionWithTheNextSync)
{
    ASSERT_EQ (client.api->favouriteCollection (otherAuthorsId), ServerOutcome::success);
    ASSERT_TRUE (startQueueAndSync());

    const auto followed = storedRow (otherAuthorsId);
    ASSERT_TRUE (followed.has_value()) << "a followed collection comes with the account's own";
    EXPECT_FALSE (followed->owned);
    EXPECT_TRUE (followed->favourited);
    std::set<juce::Uuid> listed;
    ASSERT_TRUE (serviceItems (otherAuthorsId, listed));
    EXPECT_EQ (storedItems (otherAuthorsId), listed);

    changeAsItsAuthor (otherAuthorsId, "Renamed By Its Author");
    const auto service = serviceRow (otherAuthorsId);
    ASSERT_TRUE (service.has_value());
    ASSERT_EQ (service->versionNumber, followed->versionNumber + 1);

    ASSERT_TRUE (syncAgain());
    const auto changed = storedRow (otherAuthorsId);
    ASSERT_TRUE (changed.has_value());
    EXPECT_EQ (changed->name, "Renamed By Its Author");
    EXPECT_EQ (changed->versionNumber, service->versionNumber);
    EXPECT_EQ (storedItems (otherAuthorsId), listed) << "the items were left as they were";
    EXPECT_EQ (storedRowOrEmpty (lowEndId).name, "Low End") << "the other collections stay";
}

TEST_F (CollectionsSyncEndToEndTest, AnUndoneDeletionReachesTheServiceAsAnUpdateThatBringsTheCollectionBack)
{
    ASSERT_TRUE (startQueueAndSync());
    const auto before = serviceRow (demoDrumsId);
    ASSERT_TRUE (before.has_value());
    ASSERT_FALSE (before->deleted);

    undoManager.beginNewTransaction();
    ASSERT_TRUE (undoManager.perform (new UndoableAddRemoveCollection (false, demoDrumsId, *store, *queue)));
    const auto deletedHere = storedRow (demoDrumsId);
    EXPECT_TRUE (!deletedHere.has_value() || deletedHere->deleted) << "the row stays marked until purged";
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto row = serviceRow (demoDrumsId);
            return row.has_value() && row->deleted;
        },
        networkWaitMs))
        << "the deletion reached the service";

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (storedRowOrEmpty (demoDrumsId).name, "Demo Drums") << "the undo brought the row back";
    EXPECT_FALSE (storedRowOrEmpty (demoDrumsId).deleted);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto row = serviceRow (demoDrumsId);
            return row.has_value() && !row->deleted;
        },
        networkWaitMs))
        << "the undo reached the service and brought the collection back";

    const auto after = serviceRow (demoDrumsId);
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (after->name, "Demo Drums");
    EXPECT_EQ (after->description, before->description);

    // Among the user's live collections again, and the service's copy of the restored row leaves
    // it live here too.
    std::vector<SvCollectionRow> live;
    ASSERT_EQ (client.api->getCollectionList (live, {}), ServerOutcome::success);
    EXPECT_TRUE (
        std::any_of (live.begin(), live.end(), [] (const auto& row) { return row.id == demoDrumsId; }));

    ASSERT_TRUE (syncAgain());
    const auto stored = storedRow (demoDrumsId);
    ASSERT_TRUE (stored.has_value());
    EXPECT_FALSE (stored->deleted);
    EXPECT_EQ (stored->name, "Demo Drums");
    EXPECT_FALSE (storedItems (demoDrumsId).empty());
}

TEST_F (CollectionsSyncEndToEndTest,
        TheOldFavouritesMoveIntoTheFavouritesCollectionAndTheStoredOnesReachTheService)
{
    // An old favourite among the cloud-stored items of the service's library ...
    const juce::Uuid storedFavourite;
    ASSERT_EQ (client.api->createCloudItem (storedFavourite.toDashedString(),
                                            cloudStorageFolder.toDashedString(), "stored kick.wav"),
               ServerOutcome::success);
    ASSERT_EQ (
        client.api->setCloudItemField (storedFavourite.toDashedString(), "flags",
                                       juce::String (CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE))),
        ServerOutcome::success);
    ASSERT_EQ (
        client.api->setCloudItemField (storedFavourite.toDashedString(), "favourited_at", "1700000000"),
        ServerOutcome::success);

    // ... and one of the user's own files, which the service never hears of.
    const juce::Uuid ownFavourite;
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), ownFavourite, SpecialUuids::rootItem,
                                           "my loop.wav", false,
                                           CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)));
    ASSERT_TRUE (library.setAttributeValue (CloudItem::forUuid (library, ownFavourite).getRowId(),
                                            DatabaseIds::favouriteAddedDate, (juce::int64)1700000001000));

    std::set<juce::Uuid> seeded;
    ASSERT_TRUE (serviceItems (favouritesId, seeded));

    ASSERT_TRUE (startQueueAndSync());
    EXPECT_EQ ((folder / FavouritesMigration::statusFileName).loadFileAsString(), "C0");

    auto expected = seeded;
    expected.insert (storedFavourite);
    expected.insert (ownFavourite);
    EXPECT_EQ (storedItems (favouritesId), expected);

    {
        SvCollections::CollectionDatabaseLease lease (*store, favouritesId);
        ASSERT_NE (lease.getDatabase(), nullptr);
        const auto copy = CloudItem::forUuid (*lease.getDatabase(), ownFavourite);
        EXPECT_EQ (copy.getName(), "my loop.wav");
        EXPECT_GT (copy.getAttribute ("added_to_collection_at").getLargeIntValue(), 0);
    }

    // The cloud-stored favourite is added on the service too; the own file is not.
    std::set<juce::Uuid> listed;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            listed.clear();
            return serviceItems (favouritesId, listed) && listed.count (storedFavourite) > 0;
        },
        networkWaitMs));
    EXPECT_EQ (listed.count (ownFavourite), 0u);

    // Done once: the next sync moves nothing again.
    ASSERT_TRUE (syncAgain());
    EXPECT_EQ ((folder / FavouritesMigration::statusFileName).loadFileAsString(), "C0");
    EXPECT_EQ (storedItems (favouritesId), expected);
}
} // namespace collectionssyncendtoend
