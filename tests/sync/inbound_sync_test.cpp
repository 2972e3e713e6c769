// The inbound sync: which changes it asks for and when its timestamps advance (against a scripted
// client), and the server queue's inbound processor on its own thread against the stand-in.

#include "sync_test_support.h"

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>

namespace
{
//==============================================================================
/** A client whose server time, library pages and collection list are scripted, and which
    records what the sync asked for.
*/
class ScriptedSyncApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getServerTimestamp (juce::int64& serverTime) override
    {
        ++timeRequests;

        // Without a scripted answer the caller's variable is left untouched while the outcome may
        // still be success. That plays a reply that arrived but held no number.
        if (serverTimeAnswer.has_value())
            serverTime = *serverTimeAnswer;

        return timeOutcome;
    }

    // The sync fetches different lists through this one call, so the type of the specification
    // decides which script answers.
    int downloadPage (int, int& pagesCount, int&, std::vector<CloudItemData>& records,
                      DownloadSpecification& list, std::set<juce::Uuid>*) override
    {
        if (auto* library = dynamic_cast<UserLocalSampleDatabaseSpecification*> (&list))
        {
            // Noted before the outcome is looked at, so each failed attempt leaves an entry too
            // and the retries can be counted.
            librarySince.push_back (library->since);
            pagesCount = 1;

            if (libraryOutcome == ServerOutcome::success)
                records = libraryRecords;

            return libraryOutcome;
        }

        // Keeps the latest start time for each collection. A collection that is never asked about
        // has no entry, which is how a test sees that it was skipped.
        if (auto* collection = dynamic_cast<SvCollectionLocalSampleDatabaseSpecification*> (&list))
        {
            collectionItemsSince[collection->collectionUuid] = collection->since;
            pagesCount = 1;
            return ServerOutcome::success;
        }

        // Any other list, such as the pages of a product, fails as if offline.
        return ServerOutcome::noConnection;
    }

    // The start time is recorded even when the answer is a failure, and rows are handed out only
    // on success. They are appended, so rows the caller already has are kept.
    int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since) override
    {
        collectionsSince.push_back (since);

        if (collectionsOutcome == ServerOutcome::success)
            rows.insert (rows.end(), collectionRows.begin(), collectionRows.end());

        return collectionsOutcome;
    }

    // One favourite product on success. On failure the list is left as it was, so an empty list
    // alone does not tell the caller whether there are no favourites or no answer.
    int getFavouriteProducts (std::vector<FavouriteProduct>* products) override
    {
        ++favouriteRequests;

        if (favouritesOutcome == ServerOutcome::success)
            products->push_back ({1201, 1734500000});

        return favouritesOutcome;
    }

    int timeOutcome = ServerOutcome::success;
    int favouritesOutcome = ServerOutcome::success;
    int favouriteRequests = 0;
    // Empty means a reply without a number, which is different from a failed request; the latter
    // is set through timeOutcome.
    std::optional<juce::int64> serverTimeAnswer;
    int libraryOutcome = ServerOutcome::success;
    std::vector<CloudItemData> libraryRecords;
    int collectionsOutcome = ServerOutcome::success;
    std::vector<SvCollectionRow> collectionRows;

    int timeRequests = 0;
    std::vector<juce::int64> librarySince, collectionsSince;
    std::map<juce::Uuid, juce::int64> collectionItemsSince;
};

/** A collections store holding some collections, each with an item database of its own. */
class FakeCollectionStore : public InboundCollectionStore
{
public:
    explicit FakeCollectionStore (std::vector<juce::Uuid> held)
    {
        // Held by pointer, so the addresses handed out stay the same however the map changes. The
        // notifier is a member declared before the map, so it is ready here and outlives the
        // databases.
        for (const auto& uuid : held)
            databases[uuid] = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr,
                                                                     false, nullptr, &notifier);
    }

    bool wasJustCreated() override { return justCreated; }

    // Counts the rows over all calls and returns the scripted list of collections whose items are
    // to be fetched from the beginning.
    std::vector<juce::Uuid> applyServerCollections (std::vector<SvCollectionRow>& rows) override
    {
        applied += (int)rows.size();
        return reload;
    }

    // A collection that is not held gives null and does not count as a use, so the caller must
    // release only what it was really given.
    LocalSampleDatabase* openCollectionDatabase (const juce::Uuid& collection) override
    {
        const auto found = databases.find (collection);

        if (found == databases.end())
            return nullptr;

        ++uses;
        return found->second.get();
    }

    void releaseCollectionDatabase (const juce::Uuid&) override { --uses; }

    bool justCreated = false;
    std::vector<juce::Uuid> reload;
    int applied = 0, uses = 0;
    CloudItemNotifier notifier;
    std::map<juce::Uuid, std::unique_ptr<LocalSampleDatabase>> databases;
};

/** Keeps what the sync handed over of the user's favourite packs. */
struct RecordingPackFavourites : public InboundPackFavourites
{
    void favouritesReceived (const std::vector<FavouriteProduct>& products) override
    {
        // The number of handovers is kept apart from the content, so that a handover of an empty
        // list can be told from no handover at all. The ids are replaced each time and show the
        // latest list only.
        ++lists;
        productIds.clear();

        for (const auto& product : products)
            productIds.push_back (product.productId);
    }

    int lists = 0;
    std::vector<int> productIds;
};

/** Counts what the inbound sync asks of the catalogue; called on the processor thread. */
struct RecordingCatalogue : public InboundCatalogue
{
    void serverTimeReceived (juce::int64) override { ++serverTimes; }
    void resetUpdateTimestamp() override { ++resets; }

    // Written by the processor thread and read by the test thread, hence atomic.
    std::atomic<int> serverTimes{0}, resets{0};
};

SvCollectionRow collectionRow (const juce::Uuid& id)
{
    SvCollectionRow row;
    row.id = id;
    row.name = "c";
    return row;
}

//==============================================================================
class InboundSynchroniserTest : public svsynctest::ReportingTest
{
protected:
    // Collections and packs may be null, and the sync then leaves that part out. The favourites
    // store and the server queue are not set at all, so no migration runs in these tests.
    std::unique_ptr<CloudItemInboundSynchroniser> makeSynchroniser (InboundCollectionStore* collections,
                                                                    InboundPackFavourites* packs = nullptr)
    {
        CloudItemInboundSynchroniser::Services services;
        services.database = &library;
        services.api = &api;
        services.collections = collections;
        services.packFavourites = packs;
        services.messageBus = &bus;
        services.timestampFolder = folder.get();
        // Counts the requests to quit instead of ending the test program.
        services.quitAfterSync = [this] { ++quits; };
        return std::make_unique<CloudItemInboundSynchroniser> (std::move (services));
    }

    juce::String fileText (const char* name) { return (folder / name).loadFileAsString(); }

    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    ScriptedSyncApi api{status, nullptr};
    int quits = 0;
};

TEST_F (InboundSynchroniserTest, TimestampFilesReadTheirLeadingNumberAndStartAtZero)
{
    // Creating the synchroniser is enough to make both files; no sync has run when they are read
    // below.
    auto sync = makeSynchroniser (nullptr);

    EXPECT_EQ (fileText ("inbound_timestamp.dat"), "0");
    EXPECT_EQ (fileText ("inbound_collection_timestamp.dat"), "0");

    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit, so "99 and more" gives 99. Text without a number gives 0, the same as a library
    // that was never synced.
    const struct
    {
        const char* text;
        juce::int64 value;
    } cases[] = {
        {"1734500000123", 1734500000123},
        {"-42", -42},
        {"+7", 7},
        {"99 and more", 99},
        {"  12\n", 12},
        {"", 0},
        {"garbage", 0},
        {"-", 0},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (sync->getLibraryTimestampFile().replaceWithText (c.text));
        EXPECT_EQ (sync->readLibraryTimestamp(), c.value) << "'" << c.text << "'";
    }

    // The file was made by the constructor and is removed afterwards: reading does not depend on
    // it and falls back to 0.
    sync->getLibraryTimestampFile().deleteFile();
    EXPECT_EQ (sync->readLibraryTimestamp(), 0);

    // Written as bare digits: no line end, no byte-order mark.
    sync->writeCollectionTimestamp (1734500000999);
    // Thirteen digits and thirteen bytes, so nothing else was written.
    EXPECT_EQ ((folder / "inbound_collection_timestamp.dat").getSize(), 13);
    EXPECT_EQ (sync->readCollectionTimestamp(), 1734500000999);
}

TEST_F (InboundSynchroniserTest, ExistingTimestampFilesAreKept)
{
    // Written before the synchroniser is made, as its constructor creates only the files that are
    // missing: the library keeps 500 while the collection file starts at "0".
    ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText ("500"));
    auto sync = makeSynchroniser (nullptr);

    EXPECT_EQ (sync->readLibraryTimestamp(), 500);
    EXPECT_EQ (fileText ("inbound_collection_timestamp.dat"), "0");
}

TEST_F (InboundSynchroniserTest, WhatIsAskedForAndWhichTimestampsAdvance)
{
    const auto held = juce::Uuid();

    // The library is asked for from one below its stored time: 1000 gives 999, and 0 gives -1,
    // which asks for everything. Collections are asked for from the stored time itself, and from
    // -1 when a full sync is forced. The six entries of 499 are the six attempts at a library page
    // before the sync gives up. The results are compared only as zero or not zero.
    const struct Case
    {
        const char* name;
        juce::int64 storedLibrary, storedCollection;
        bool forceFull;
        int timeOutcome;
        std::optional<juce::int64> serverTime;
        int libraryOutcome, collectionsOutcome;

        int result;
        std::vector<juce::int64> librarySince, collectionsSince;
        juce::int64 library, collection;
        bool forceFullAfter;
        int quits;
    } cases[] = {
        {"first run asks for everything", 0, 0, false, 0, 1000, 0, 0, 0, {-1}, {0}, 1000, 1000, false, 1},
        {"incremental", 1000, 1000, false, 0, 2000, 0, 0, 0, {999}, {1000}, 2000, 2000, false, 1},
        {"time without a number keeps the stored one",
         500,
         500,
         false,
         0,
         std::nullopt,
         0,
         0,
         0,
         {499},
         {500},
         500,
         500,
         false,
         1},
        {"no server time: nothing asked, nothing written",
         500,
         500,
         false,
         3,
         2000,
         0,
         0,
         1,
         {},
         {},
         500,
         500,
         false,
         0},
        {"library failure leaves both",
         500,
         500,
         false,
         0,
         2000,
         1,
         0,
         1,
         {499, 499, 499, 499, 499, 499},
         {},
         500,
         500,
         false,
         0},
        {"collection failure leaves only the collection behind",
         500,
         500,
         false,
         0,
         2000,
         0,
         1,
         1,
         {499},
         {500},
         2000,
         500,
         false,
         0},
        {"diverged timestamps: collections from their own",
         900,
         300,
         false,
         0,
         2000,
         0,
         0,
         0,
         {899},
         {300},
         2000,
         2000,
         false,
         1},
        {"resync Collections asks for all and clears on success",
         900,
         900,
         true,
         0,
         2000,
         0,
         0,
         0,
         {899},
         {-1},
         2000,
         2000,
         false,
         1},
        {"resync Collections survives a failed collection sync",
         900,
         900,
         true,
         0,
         2000,
         0,
         1,
         1,
         {899},
         {-1},
         2000,
         900,
         true,
         0},
    };

    // Each case starts from an empty folder, so no file of the case before can supply a timestamp.
    // The files have to be written before the synchroniser is made, because it would otherwise
    // create them with 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.get().deleteRecursively();
        folder.get().createDirectory();
        ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText (juce::String (c.storedLibrary)));
        ASSERT_TRUE ((folder / "inbound_collection_timestamp.dat")
                         .replaceWithText (juce::String (c.storedCollection)));

        api.librarySince.clear();
        api.collectionsSince.clear();
        api.timeOutcome = c.timeOutcome;
        // In the case without a server time the script still fills in 2000. The failed outcome
        // alone has to keep that number from being used.
        api.serverTimeAnswer = c.serverTime;
        api.libraryOutcome = c.libraryOutcome;
        api.collectionsOutcome = c.collectionsOutcome;
        quits = 0;

        // New for each case, and never just created, so a request for all collections can come
        // only from the forced sync.
        FakeCollectionStore collections ({held});
        auto sync = makeSynchroniser (&collections);
        sync->forceFullCollectionSync = c.forceFull;

        EXPECT_EQ (sync->syncUserContent() != 0, c.result != 0);
        EXPECT_EQ (api.librarySince, c.librarySince);
        EXPECT_EQ (api.collectionsSince, c.collectionsSince);
        EXPECT_EQ (sync->readLibraryTimestamp(), c.library);
        EXPECT_EQ (sync->readCollectionTimestamp(), c.collection);
        // The flag is cleared by a successful collection sync and by nothing else in these cases,
        // so a failure leaves the request standing for the next sync.
        EXPECT_EQ (sync->forceFullCollectionSync.load(), c.forceFullAfter);
        EXPECT_EQ (quits, c.quits);
    }
}

TEST_F (InboundSynchroniserTest, DivergedTimestampsAreRecordedWithBothStoredValues)
{
    startUsageEvents();
    // The two files are given different times, as happens when a collection sync failed after its
    // library sync had succeeded.
    ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText ("900"));
    ASSERT_TRUE ((folder / "inbound_collection_timestamp.dat").replaceWithText ("300"));
    // The new server time replaces both stored values in the end, so the record has to be made
    // from the values read before.
    api.serverTimeAnswer = 2000;

    FakeCollectionStore collections ({});
    ASSERT_EQ (makeSynchroniser (&collections)->syncUserContent(), 0);

    EXPECT_TRUE (events().joinIntoString ("\n").contains (
        "library and collection timestamp have diverged. library: 900 collection: 300"));
}

TEST_F (InboundSynchroniserTest, CollectionItemsComeFromTheStartOnlyWhereTheStoreAsks)
{
    // Three separate random ids: one collection the store holds, one it holds but wants afresh,
    // and one it does not hold.
    const juce::Uuid kept, reloaded, unknown;
    api.serverTimeAnswer = 2000;
    api.collectionRows = {collectionRow (kept), collectionRow (reloaded), collectionRow (unknown)};
    ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText ("700"));
    ASSERT_TRUE ((folder / "inbound_collection_timestamp.dat").replaceWithText ("700"));

    FakeCollectionStore collections ({kept, reloaded});
    collections.reload = {reloaded};

    int received = 0;
    // Subscribed before the sync so that no announcement is missed. The count is changed only when
    // messages are pumped, which is why it is waited for below.
    SimpleHandler<CloudItemInboundSynchroniser::CollectionReceived> handler (bus, [&] (const SvCollectionRow&)
                                                                             { ++received; });

    ASSERT_EQ (makeSynchroniser (&collections)->syncUserContent(), 0);

    EXPECT_EQ (collections.applied, 3);
    EXPECT_EQ (collections.uses, 0) << "every opened database is released";
    // The held collection continues from the stored 700 and the one in the reload list starts from
    // 0. The third has no entry, because its database could not be opened.
    EXPECT_EQ (api.collectionItemsSince, (std::map<juce::Uuid, juce::int64>{{kept, 700}, {reloaded, 0}}))
        << "a collection the store does not hold is skipped";
    // All three rows are announced, including the one whose items were skipped.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return received == 3; }));
}

TEST_F (InboundSynchroniserTest, ANewCollectionsStoreGetsEveryCollection)
{
    api.serverTimeAnswer = 2000;
    ASSERT_TRUE ((folder / "inbound_collection_timestamp.dat").replaceWithText ("700"));

    FakeCollectionStore collections ({});
    // The stored 700 belongs to a store that is gone. A new one holds nothing yet, so asking only
    // for changes since 700 would leave older collections out.
    collections.justCreated = true;
    ASSERT_EQ (makeSynchroniser (&collections)->syncUserContent(), 0);

    EXPECT_EQ (api.collectionsSince, std::vector<juce::int64>{-1});
}

TEST_F (InboundSynchroniserTest, WithoutACollectionsStoreCollectionsAreLeftAlone)
{
    api.serverTimeAnswer = 2000;
    ASSERT_EQ (makeSynchroniser (nullptr)->syncUserContent(), 0);

    // The collection time must not move either. If it advanced to 2000 here, a store that came
    // later would miss everything changed before that.
    EXPECT_TRUE (api.collectionsSince.empty());
    EXPECT_EQ (fileText ("inbound_timestamp.dat"), "2000");
    EXPECT_EQ (fileText ("inbound_collection_timestamp.dat"), "0");
}

TEST_F (InboundSynchroniserTest, FavouritePacksArriveAfterTheLibraryAndNeverFailTheSync)
{
    api.serverTimeAnswer = 2000;
    RecordingPackFavourites packs;

    // The library time moves to 2000 and the one scripted product is handed over, which makes one
    // list so far.
    ASSERT_EQ (makeSynchroniser (nullptr, &packs)->syncUserContent(), 0);
    EXPECT_EQ (packs.lists, 1);
    EXPECT_EQ (packs.productIds, std::vector<int>{1201});

    // A failed list is not handed over (the store would take it for "no favourites"), and the
    // library's progress is kept.
    api.favouritesOutcome = ServerOutcome::noConnection;
    api.serverTimeAnswer = 3000;
    ASSERT_EQ (makeSynchroniser (nullptr, &packs)->syncUserContent(), 0);
    EXPECT_EQ (packs.lists, 1);
    EXPECT_EQ (fileText ("inbound_timestamp.dat"), "3000");

    // Not asked for when the library did not arrive.
    api.libraryOutcome = ServerOutcome::failed;
    // The number of requests made up to here. It has to stay the same through both remaining
    // syncs, the one whose library fails and the one without a store for the packs.
    const auto requests = api.favouriteRequests;
    EXPECT_NE (makeSynchroniser (nullptr, &packs)->syncUserContent(), 0);
    EXPECT_EQ (api.favouriteRequests, requests);

    // Without a store nothing is asked for.
    api.libraryOutcome = ServerOutcome::success;
    ASSERT_EQ (makeSynchroniser (nullptr)->syncUserContent(), 0);
    EXPECT_EQ (api.favouriteRequests, requests);
}

TEST_F (InboundSynchroniserTest, AChangeToThePinnedStateIsAnnouncedAndNewItemsMoveTheContentVersion)
{
    // The import reports a change when a record carries the pinned state; other records only
    // count as applied, which moves the library's content version.
    CloudItemData drums;
    drums.uuid = juce::Uuid();
    drums.parentUuid = SpecialUuids::rootItem;
    drums.isDirectory = true;
    drums.name = "Drums";
    // Copied from the folder and given its own id and name, so the pinned attribute is the only
    // difference that can explain the announcement.
    auto pinned = drums;
    pinned.uuid = juce::Uuid();
    pinned.name = "Pinned";
    pinned.attributes["pinned"] = "1";

    int announced = 0, marks = 0;
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::DatabaseChanged> handler (bus, [&] { ++announced; });

    // The bus delivers in order: once a mark posted after the sync arrives, so has anything the
    // sync posted.
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced> mark (bus, [&] { ++marks; });
    api.serverTimeAnswer = 2000;
    // One synchroniser and one library serve all the cases, so the version is compared with its
    // value just before each sync and not with a fixed number.
    auto sync = makeSynchroniser (nullptr);

    const struct
    {
        const char* name;
        std::vector<CloudItemData> records;
        int announced;
        bool versionMoves;
    } cases[] = {
        {"nothing new", {}, 0, false},
        {"a new folder", {drums}, 0, true},
        {"a pinned item", {pinned}, 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        announced = 0;
        api.libraryRecords = c.records;
        const auto version = library.getContentVersion();

        ASSERT_EQ (sync->syncUserContent(), 0);
        bus.post<CloudItemInboundSynchroniser::UserContentSynced>();
        // The mark has been posted but is delivered only while messages are pumped, so the counter
        // still has its old value here and one more is expected.
        const auto expectedMarks = marks + 1;
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return marks == expectedMarks; }));
        EXPECT_EQ (announced, c.announced);
        EXPECT_EQ (library.getContentVersion() != version, c.versionMoves);
    }
}

TEST_F (InboundSynchroniserTest, TheProductIdIsRecordedEvenWhenTheDownloadFailed)
{
    api.libraryOutcome = ServerOutcome::failed; // the product pages answer "no connection"
    auto sync = makeSynchroniser (nullptr);

    // The sync reports the failure, yet the root item already carries the id: it is written
    // whether or not the pages arrive.
    EXPECT_NE (sync->syncProductContent (1201), 0);
    EXPECT_EQ (library.getRoot().getAttribute ("product_id"), "1201");
}

//==============================================================================
/**
    The server queue's inbound processor on its own thread against the stand-in: the waits are
    shortened, and the wait after a sync is long, so each further sync comes from a wake-up.
*/
class InboundProcessorTest : public ::testing::Test
{
protected:
    InboundProcessorTest()
    {
        // The library carries the request to quit in these tests, since here the queue makes the
        // synchroniser itself. The counter is atomic because the call can come from the processor
        // thread.
        library.setQuitAfterSync ([this] { ++quits; });
    }

    // The processor thread uses the library, the client, the catalogue and the fixture's flags, so
    // the queue has to be gone before any of them.
    ~InboundProcessorTest() override { queue.reset(); }

    ::testing::AssertionResult start()
    {
        // Signs in only once. A test may sign in earlier to prepare the account, or start a second
        // queue after resetting the first, and keeps the same client.
        if (client.api == nullptr)
            if (auto signedIn = client.signIn(); !signedIn)
                return signedIn;

        ServerQueue::Setup setup;
        setup.api = client.api.get();
        setup.localDatabase = &library;
        setup.messageBus = &client.bus;
        // The queue file and the timestamps lie in the fixture's folder and outlive the queue, so
        // a second start() continues like a new run of the program.
        setup.diskQueue =
            std::make_unique<ServerDiskQueue> (&library, folder / "server_queue.db", nullptr, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        setup.inboundSync = syncsInbound;
        setup.inboundTimestampFolder = folder.get();
        setup.inboundCollections = collections.get();
        setup.catalogue = &catalogue;
        // Asked again during the run, so a test can switch the user's state while the processor is
        // working. The plain members copied into the setup take effect only if they are set before
        // start().
        setup.isUserActive = [this] { return userActive.load(); };
        setup.timing.passWaitMs = 10;
        setup.timing.inboundIntervalMs = 0;
        setup.timing.inboundActiveWaitMs = activeWaitMs;
        // Ten minutes, far longer than a test waits, so a sync that follows while the user is away
        // must come from a wake-up.
        setup.timing.inboundIdleWaitMs = 600000;
        setup.timing.inboundRetryWaitMs = 0;
        // The steps of a back-off pass without delay, but their number is still reported below.
        // The tests check the length of a wait by that number instead of sitting through it.
        setup.timing.retryStepMs = 0;
        setup.timing.onRetryWait = [this] (int priority, int, int steps)
        {
            // Waits of other priorities are ignored; 8 is the one the inbound sync backs off
            // under.
            if (priority == 8)
            {
                // The steps are stored before the counter goes up. A test that waits for the
                // counter and then reads the steps is sure to get those of that wait.
                backoffSteps = steps;
                ++backoffs;
            }
        };

        queue = std::make_unique<ServerQueue> (std::move (setup));
        return ::testing::AssertionSuccess();
    }

    bool waitForSyncs (int count)
    {
        // The count is the total since the fixture was made, across restarts of the queue as well,
        // so a test asks for the next total and not for one more. The comparison allows for syncs
        // that follow quickly.
        return svtest::pumpMessagesUntil ([&] { return synced >= count; });
    }

    bool hasItem (const char* uuid) { return CloudItem::forUuid (library, juce::Uuid (uuid)).isValid(); }

    juce::int64 storedLibraryTimestamp() const
    {
        // A file that is missing or empty reads as 0, the same as a library that has never been
        // synced.
        return (folder / "inbound_timestamp.dat").loadFileAsString().getLargeIntValue();
    }

    svtest::TempFolder folder;
    svapitest::SignedInClient client;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    std::atomic<int> quits{0};
    std::atomic<int> backoffs{0}, backoffSteps{-1}; // the inbound back-off waits so far, and the latest
    std::atomic<bool> userActive{true};
    // The time between syncs while the user is active. At ten minutes no second sync comes by
    // itself; tests that want them in quick succession lower it before start().
    int activeWaitMs = 600000;
    bool syncsInbound = true;
    std::unique_ptr<FakeCollectionStore> collections; // null: collections are left alone
    RecordingCatalogue catalogue;
    // A plain int is enough: it is changed by the handler below, which runs when the test pumps
    // messages, and not by the processor thread.
    int synced = 0;
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced> syncedHandler{client.bus, [this]
                                                                                          { ++synced; }};
    // Last of the members, so it is built from finished ones and would be destroyed first.
    std::unique_ptr<ServerQueue> queue;
};

// Ids of a folder and of an item inside it that the test account holds on the server from the
// beginning.
constexpr const char* demoFolder = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f00";
constexpr const char* demoItem = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01";

TEST_F (InboundProcessorTest, AFreshLibraryGetsTheAccountsItemsAndTheTimestampAdvances)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));
    EXPECT_EQ ((folder / "inbound_collection_timestamp.dat").loadFileAsString(), "0")
        << "made at the start; without a collections store it stays there";

    EXPECT_TRUE (hasItem (demoFolder));
    EXPECT_TRUE (hasItem (demoItem));
    EXPECT_EQ (CloudItem::forUuid (library, juce::Uuid (demoItem)).getParentUuid(), juce::Uuid (demoFolder));
    EXPECT_GT (storedLibraryTimestamp(), 0);
    // The queue's own idea of the timestamp has to agree with the file, from which the next run
    // will start.
    EXPECT_EQ (queue->getLastLibraryTimestamp(), storedLibraryTimestamp());
    EXPECT_EQ (quits.load(), 1);

    // A deletion on the service reaches the library with the next sync.
    ASSERT_EQ (client.api->deleteCloudItem (demoItem), ServerOutcome::success);
    // The next sync is ten minutes away, so the processor is woken to pick up the deletion now.
    queue->wakeInboundProcessor();
    ASSERT_TRUE (waitForSyncs (2));
    EXPECT_FALSE (hasItem (demoItem));
    EXPECT_TRUE (hasItem (demoFolder));
}

TEST_F (InboundProcessorTest, AServerTimeWithoutANumberKeepsTheStoredTimestamp)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));
    const auto stored = storedLibraryTimestamp();
    ASSERT_GT (stored, 0);

    // The answer arrives but holds no time: the sync goes on from the stored one instead of
    // writing -1, which would fetch the whole library next time.
    client.server.setFault (
        R"({"path": "/api/timestamp.xml", "kind": "status", "status": 200, "body": "later"})");
    ASSERT_EQ (client.api->deleteCloudItem (demoItem), ServerOutcome::success);
    queue->wakeInboundProcessor();
    ASSERT_TRUE (waitForSyncs (2));

    EXPECT_FALSE (hasItem (demoItem)) << "the changes since the stored time still came";
    EXPECT_EQ (storedLibraryTimestamp(), stored);
    // One for each sync: the catalogue is told even when the reply held no time.
    EXPECT_EQ (catalogue.serverTimes.load(), 2);
}

TEST_F (InboundProcessorTest, AFailedLibraryDownloadBacksOffKeepsTheTimestampAndASuccessResets)
{
    // Six failures are just what one sync uses up in its attempts at a page. The first sync
    // therefore fails as a whole, and the one after it finds the server working.
    client.server.setFault (
        R"({"path": "/api/cloud_items.xml", "kind": "status", "status": 500, "count": 6})");
    ASSERT_TRUE (start());

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return backoffs.load() == 1; }));
    EXPECT_EQ (client.server.countRequests ("/api/cloud_items.xml", 500), 6);
    EXPECT_EQ (storedLibraryTimestamp(), 0);
    EXPECT_EQ (synced, 0);
    EXPECT_EQ (quits.load(), 0);

    // The first failure waits about 60 seconds (steps of half a second, jittered).
    EXPECT_GE (backoffSteps.load(), 2 * 60 - 10);
    EXPECT_LT (backoffSteps.load(), 2 * 60 + 10);

    // A wake-up that arrives while the back-off is still running may have no effect, so it is
    // repeated on every poll until a sync gets through.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            queue->wakeInboundProcessor();
            return synced >= 1;
        }))
        << "the sync after the back-off succeeds";

    EXPECT_EQ (backoffs.load(), 1);
    // Failing and trying again must leave nothing behind in the disk queue under the inbound
    // priority.
    EXPECT_EQ (queue->getDiskQueue().count (8), 0);
    EXPECT_GT (storedLibraryTimestamp(), 0);
    EXPECT_EQ (quits.load(), 1) << "only the complete sync ends an unattended run";

    // The success set the back-off back: the next failure again waits about 60 seconds, not 90.
    client.server.setFault (
        R"({"path": "/api/cloud_items.xml", "kind": "status", "status": 500, "count": 6})");
    queue->wakeInboundProcessor();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return backoffs.load() == 2; }));
    // A back-off that had gone on growing would be 90 seconds, or 180 steps, well above this limit
    // of 130.
    EXPECT_LT (backoffSteps.load(), 2 * 60 + 10);
    EXPECT_TRUE (hasItem (demoItem));
}

TEST_F (InboundProcessorTest, TheFirstSyncIsCompleteOnceTheLibraryHasArrivedAndStaysSo)
{
    // The sync comes round by itself, often, so no wake-up is needed.
    activeWaitMs = 100;

    // A new account whose first sync fails: not complete while the library has not arrived.
    client.server.setFault (
        R"({"path": "/api/cloud_items.xml", "kind": "status", "status": 500, "count": 6})");
    ASSERT_TRUE (start());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return backoffs.load() == 1; }));
    EXPECT_FALSE (queue->isInitialSyncComplete());

    // The fault was used up by the first sync, so the next one, which comes by itself, brings the
    // library.
    ASSERT_TRUE (waitForSyncs (1));
    EXPECT_TRUE (queue->isInitialSyncComplete());

    // A resync that fails after it cleared the stored time: the library is still there.
    client.server.setFault (
        R"({"path": "/api/cloud_items.xml", "kind": "status", "status": 500, "count": 60})");
    queue->requestInboundReset();
    // The reset runs on the processor thread. The stored time falling to 0 shows that it has
    // happened, and only then does the next check mean anything.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return storedLibraryTimestamp() == 0; }));
    EXPECT_TRUE (queue->isInitialSyncComplete());

    // The next run of an account whose library arrived before knows it from the stored time,
    // though no sync succeeds in this run; a queue that does not sync inbound has nothing to
    // wait for.
    queue.reset();
    // The server time is the first thing a sync asks for, so with it failing no sync of this run
    // can succeed. Completeness must then come from the time written to the file.
    client.server.setFault (
        R"({"path": "/api/timestamp.xml", "kind": "status", "status": 500, "count": 100})");
    ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText ("1700000000"));
    ASSERT_TRUE (start());
    EXPECT_TRUE (queue->isInitialSyncComplete());
    const auto failedBefore = client.server.countRequests ("/api/timestamp.xml", 500);
    // Waits for one more failed request than were seen before, so the last check is made after a
    // sync has really been tried and has failed.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return client.server.countRequests ("/api/timestamp.xml", 500) > failedBefore; }));
    EXPECT_TRUE (queue->isInitialSyncComplete());

    queue.reset();
    // With a stored time of 0 the file cannot be the reason for the answer; what is left is that
    // this queue does not sync inbound.
    ASSERT_TRUE ((folder / "inbound_timestamp.dat").replaceWithText ("0"));
    syncsInbound = false;
    ASSERT_TRUE (start());
    EXPECT_TRUE (queue->isInitialSyncComplete());
}

TEST_F (InboundProcessorTest, ResyncRemovesTheCloudStorageFolderAndFetchesEverythingAgain)
{
    // A cloud storage folder with a file and an inner folder that has a file of its own. The
    // second level shows that the removal reaches below the direct children.
    const juce::Uuid storage, inner, file, innerFile;
    const auto cloudStorage = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), storage, SpecialUuids::rootItem, "Cloud", true,
                                           cloudStorage));
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), inner, storage, "Inner", true, cloudStorage));
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), file, storage, "a.wav", false, cloudStorage));
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), innerFile, inner, "b.wav", false, cloudStorage));

    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));
    EXPECT_TRUE (CloudItem::forUuid (library, storage).isValid()) << "only a resync removes it";

    // Gone locally, so the next sync can only bring it back by asking for everything.
    library.deleteItemData (juce::Uuid (demoItem),
                            CloudItem::forUuid (library, juce::Uuid (demoItem)).getRowId());
    ASSERT_FALSE (hasItem (demoItem));

    queue->requestInboundReset();
    ASSERT_TRUE (waitForSyncs (2));

    // All four are unknown to the server, so the full fetch does not bring them back and they stay
    // gone.
    for (const auto& uuid : {storage, inner, file, innerFile})
        EXPECT_FALSE (CloudItem::forUuid (library, uuid).isValid());

    EXPECT_TRUE (hasItem (demoItem));
    EXPECT_TRUE (hasItem (demoFolder));
    EXPECT_EQ (catalogue.resets.load(), 1) << "the catalogue starts over too";
}
TEST_F (InboundProcessorTest, TheDownloadShowsItsProgressInTheStatusAndTheCatalogueGetsTheServerTime)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));
    EXPECT_EQ (catalogue.serverTimes.load(), 1);

    // The task belongs to the synchroniser, which the queue makes itself, so it is reached through
    // the queue once a sync has finished.
    auto* task = queue->getInboundSynchroniser()->getStatusTask();
    ASSERT_NE (task, nullptr);
    const auto& shown = svtest::RecordingStatus::recorded (*task);
    EXPECT_EQ (shown.getText(), "Updating your library");
    EXPECT_FALSE (shown.isShowing()) << "cleared once the download ended";
    // Progress stays at its full value after the download and does not fall back to 0.
    EXPECT_EQ (queue->getInboundProgress(), 1.0);
}

TEST_F (InboundProcessorTest, WhileTheUserIsAwayTheSyncWaitsUntilTheUserReturns)
{
    // While active the syncs follow each other at once; away, one sync is followed by the long
    // wait, which only the user's return (the activity monitor wakes the processor) ends.
    activeWaitMs = 0;
    // Set before start(), so the processor already finds the user away when it chooses the wait
    // after its first sync.
    userActive = false;
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));

    (void)svtest::pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (synced, 1);

    userActive = true;
    queue->wakeInboundProcessor();
    // The single wake-up accounts for one sync at most. Reaching four takes others that followed
    // by themselves.
    EXPECT_TRUE (waitForSyncs (4)) << "once active again, the short waits follow without wake-ups";
}

TEST_F (InboundProcessorTest, ResyncCollectionsFetchesEveryCollectionAndHoldsOnUntilItSucceeds)
{
    // Done ahead of start(), because the collection has to exist on the server before the first
    // sync. start() then keeps this client.
    ASSERT_TRUE (client.signIn());
    SvCollectionRow row;
    row.id = juce::Uuid();
    row.name = "Kicks";
    // Read before the collection is created, which may then happen in the next second. Waiting for
    // more than one second beyond covers that: with 100 here, the sync starts at 102 or later,
    // after a creation in 100 or 101.
    const auto createdSecond = juce::Time::currentTimeMillis() / 1000;
    ASSERT_EQ (client.api->createCollection (row), ServerOutcome::success);

    // Server times are whole seconds, and a change in the second a sync started is listed again
    // by the next one: the first sync starts a second later, so the second one lists nothing.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return juce::Time::currentTimeMillis() / 1000 > createdSecond + 1; }));

    // The store holds no collection, so none is opened for its items. The rows it receives are
    // still counted, and that number is what this test reads.
    collections = std::make_unique<FakeCollectionStore> (std::vector<juce::Uuid>{});
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForSyncs (1));
    EXPECT_EQ (collections->applied, 1) << "a first sync gets every collection";

    queue->wakeInboundProcessor();
    ASSERT_TRUE (waitForSyncs (2));
    EXPECT_EQ (collections->applied, 1) << "then only the changed ones";

    // A collection sync that fails keeps the request for the next one.
    client.server.setFault (R"({"path": "/api/collections.xml", "kind": "status", "status": 500})");
    queue->requestFullCollectionSync();
    // One back-off means that the sync with the forced request has failed, and the flag can then
    // be checked while no sync has yet succeeded.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return backoffs.load() == 1; }));
    EXPECT_TRUE (queue->getInboundSynchroniser()->forceFullCollectionSync.load());

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            queue->wakeInboundProcessor(); // the wake may come while the back-off still runs
            return synced >= 3;
        }));
    // The collection has not changed since the first sync, so only a request for all of them can
    // have listed it a second time.
    EXPECT_EQ (collections->applied, 2) << "the collection came again, so the request asked for all";
    EXPECT_FALSE (queue->getInboundSynchroniser()->forceFullCollectionSync.load());
}
} // namespace
