// Moving the old favourites into the favourites collection: the status file from run to run,
// the rows and the queued server additions, a commit that fails, and the inbound sync that runs
// the migration. The collections store is a fake holding one real collection database.

#include "library_queue_support.h"
#include "sync_test_support.h"

#include <api/fake_generic_api.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_favourite_migration.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace favouritesmigrationtest
{
// The flag constants are used as bit positions, not masks, so each is shifted into place. The cast
// to 64 bits comes before the shift, which keeps a position above 31 well defined.
constexpr juce::uint64 userContentBit = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr juce::uint64 cloudStorageBit = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;

//==============================================================================
/** A client whose request for the favourites collection answers as scripted, and which the
    inbound sync finds in step: a server time, empty library pages, no collections.
*/
class FavouritesApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // The answer is scripted and changes nothing in the store: even after a success, the store
    // goes on lacking the collection until a test sets its held member. That lets several runs in
    // a row miss the collection.
    int postUserFavourites() override
    {
        ++favouritesRequests;
        return favouritesOutcome;
    }

    // The fixed time of 1000 with a success outcome gets the inbound sync past its first request,
    // so a test decides by the collection outcome alone whether the sync completes.
    int getServerTimestamp (juce::int64& serverTime) override
    {
        serverTime = 1000;
        return ServerOutcome::success;
    }

    // One page with no records: the sync sees a complete but empty library listing, so the rows a
    // test put in the library are the ones the migration finds.
    int downloadPage (int, int& pagesCount, int&, std::vector<CloudItemData>&, DownloadSpecification&,
                      std::set<juce::Uuid>*) override
    {
        pagesCount = 1;
        return ServerOutcome::success;
    }

    // No row is added whatever the outcome. Setting the outcome to a failure makes the collection
    // part of the sync fail after the library part has succeeded.
    int getCollectionsSince (std::vector<SvCollectionRow>&, juce::int64) override
    {
        return collectionsOutcome;
    }

    int favouritesOutcome = ServerOutcome::success;
    int collectionsOutcome = ServerOutcome::success;
    int favouritesRequests = 0;
};

/** A client that is switched off, so that the queue keeps its actions on disk for the test. */
class StoringOnlyApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

//==============================================================================
/** A store that may hold the favourites collection, with a real item database of its own. */
class FakeFavouritesStore : public FavouritesCollectionStore, public InboundCollectionStore
{
public:
    // A null id is how the migration learns that the service has not yet delivered the collection.
    juce::Uuid getUserFavouritesCollectionId() override { return held ? favouritesId : juce::Uuid::null(); }

    // Each successful open counts as one use and has to be matched by one release. A refused open
    // returns null and is not counted, so it must not be released.
    LocalSampleDatabase* openCollectionDatabase (const juce::Uuid& collection) override
    {
        if (!held || collection != favouritesId)
            return nullptr;

        ++uses;
        return &database;
    }

    // The id is ignored because there is just one database. The count falls by one and returns to
    // 0 when every open has been paired.
    void releaseCollectionDatabase (const juce::Uuid&) override { --uses; }

    bool addItemToCollectionDatabase (LocalSampleDatabase& collection, const CloudItem& item) override
    {
        // Noted before anything is written, so an item is on record even if storing it fails or
        // its transaction is later rolled back. Tests find the commit boundaries by comparing
        // these numbers.
        addedInTransaction.push_back (collection.getDb().getOpenTransactionNumber());
        addedOrder.push_back (item.getUuid());

        if (!collection.updateOrAddCloudItemFromServer (item.getRowRecord(), true))
            return false;

        // The stamp needs the row to exist, because the item is looked up by its uuid in the
        // collection's own database and not in the library. Hence the row is stored first and a
        // failure there returns early.
        return CloudItem::forUuid (collection, item.getUuid())
            .setAttribute ("added_to_collection_at", juce::String (juce::Time::currentTimeMillis()));
    }

    // Every request is kept, repeated ones too, so a test can require exactly one refresh for a
    // whole migration.
    void requestCollectionRefresh (const juce::Uuid& collection) override
    {
        refreshed.push_back (collection);
    }

    // What the inbound sync asks of the same store: it holds no collections to bring in.
    bool wasJustCreated() override { return false; }
    std::vector<juce::Uuid> applyServerCollections (std::vector<SvCollectionRow>&) override
    {
        return {};
    }

    bool held = true;
    // A default-constructed juce::Uuid is a new random id, not the null one, so each store has its
    // own favourites collection id.
    const juce::Uuid favouritesId;
    // Opens minus releases. Anything other than 0 at the end of a test means a database was left
    // open or released too often.
    int uses = 0;
    std::vector<int> addedInTransaction;
    std::vector<juce::Uuid> addedOrder, refreshed;
    // Declared ahead of the database, which takes its address: members are built in order and
    // destroyed in reverse, so the notifier outlives its user.
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
};

//==============================================================================
class FavouritesMigrationTest : public svsynctest::ReportingTest
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on both
    // databases being ready and on the queue existing.
    void SetUp() override
    {
        startUsageEvents();
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (store.database.isReady());
        // The queue gets the switched-off client while the migration gets the scripted one.
        // Additions therefore stay on disk to be read back, and requests for the collection are
        // still counted.
        queue = svsynctest::makeLibraryQueue (queueApi, library, folder.get());
        takeAlerts(); // what earlier tests left undelivered
    }

    void TearDown() override
    {
        // The queue goes before the messages are delivered, so anything it posts while shutting
        // down is delivered here as well.
        queue.reset();
        svtest::deliverPendingMessages(); // to this test's recorder, not the next test's
    }

    /** A library item; with a time it is an old-style favourite of that time. */
    juce::Uuid addItem (const juce::String& name, juce::uint64 flags, std::optional<juce::int64> favouritedAt)
    {
        // A fresh random id for each call, so items never collide even when they share a name.
        const juce::Uuid uuid;
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false, flags));

        // The attribute is attached by row id, which exists only after the insert above. Without a
        // time the attribute is left out altogether, which is what makes an item no favourite; a
        // time of 0 would still be stored.
        if (favouritedAt.has_value())
        {
            EXPECT_TRUE (library.setAttributeValue (CloudItem::forUuid (library, uuid).getRowId(),
                                                    "favourite_added_date", *favouritedAt));
        }

        return uuid;
    }

    // A new object for every run, as after a restart: what one run leaves for the next has to be
    // in the status file or in the databases.
    std::unique_ptr<FavouritesMigration> makeMigration()
    {
        return std::make_unique<FavouritesMigration> (*queue, library, store, api, statusFile);
    }

    /** One run as the inbound sync makes it. */
    void runMigration()
    {
        auto migration = makeMigration();

        // The check is more than a query: with no status file it writes "A0", and if it cannot do
        // so it answers false. It therefore has to come before the migration itself.
        if (migration->isMigrationRequired())
            migration->migrateFavouritesToCollectionIfRequired();
    }

    juce::String statusText() const { return statusFile.loadFileAsString(); }

    /** The additions to collections that the queue stored, oldest first. */
    std::vector<std::vector<juce::Uuid>> queuedAdditions()
    {
        // Actions wait in memory before they reach the disk queue. Reading the table before that
        // count is 0 could miss the latest additions.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return queue->getNumPendingInMemory() == 0; }));

        std::vector<std::vector<juce::Uuid>> additions;
        auto* select =
            queue->getDiskQueue().getDb().prepare ("select type, change, id from priorityqueue order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
        {
            // The action is rebuilt from its stored type and text, so what is compared is what
            // would survive a restart, not the object that was queued.
            auto action = queue->getDiskQueue().createAction (select->getInt (0), select->getText (1),
                                                              select->getInt64 (2));
            auto* add = dynamic_cast<ServerQueueActionAddRemoveCollectionItems*> (action.get());

            // Null covers both an action that could not be rebuilt and one of another type, since
            // a dynamic_cast of null is null. The test fails but goes on, so the remaining rows
            // are still reported.
            if (add == nullptr)
            {
                ADD_FAILURE() << "unexpected action type " << select->getInt (0);
                continue;
            }

            EXPECT_TRUE (add->adding);
            EXPECT_EQ (add->collectionUuid, store.favouritesId);
            auto uuids = add->itemUuids;
            // The order inside one action is not part of the expectation, so it is normalised here
            // and by sorted() on the expected side. The order of the actions themselves is kept.
            std::sort (uuids.begin(), uuids.end());
            additions.push_back (uuids);
        }

        return additions;
    }

    /** The alerts shown since the last call. */
    juce::StringArray takeAlerts()
    {
        // Alerts arrive as messages, so pending ones are delivered before the recorder is read.
        // Otherwise an alert would be credited to a later call.
        svtest::deliverPendingMessages();
        juce::StringArray texts;

        for (const auto& shown : notify.shown)
            texts.add (shown.message);

        notify.shown.clear();
        return texts;
    }

    /** The usage-event records about the missing collection since the last call. */
    juce::StringArray takeAttemptRecords()
    {
        juce::StringArray found;
        const auto all = events();

        // Starts where the previous call stopped. Each match is cut down to the text before the
        // first ";;" and the text after the phrase: a record starting "WARNING;;" and ending "no
        // collection after 3 attempts" becomes "WARNING 3 attempts".
        for (int i = seenEvents; i < all.size(); ++i)
            if (all[i].contains ("no collection after"))
                found.add (all[i].upToFirstOccurrenceOf (";;", false, false) + " " +
                           all[i].fromLastOccurrenceOf ("no collection after ", false, false));

        // Moves past all records, including those that did not match, so none is looked at twice.
        seenEvents = all.size();
        return found;
    }

    static std::vector<juce::Uuid> sorted (std::vector<juce::Uuid> uuids)
    {
        std::sort (uuids.begin(), uuids.end());
        return uuids;
    }

    svtest::TempFolder folder;
    // Initialised from the folder, which therefore has to be declared above it.
    const juce::File statusFile = folder / FavouritesMigration::statusFileName;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    FakeFavouritesStore store;
    FavouritesApi api{status, nullptr};
    StoringOnlyApi queueApi{status, nullptr};
    // Declared after the library, the folder and its client, all of which it uses, so it would be
    // destroyed before them even without TearDown.
    std::unique_ptr<ServerQueue> queue;
    int seenEvents = 0;
};

//==============================================================================
TEST_F (FavouritesMigrationTest, StatusTextsThatEndTheMigration)
{
    // A first letter C, in either case and with anything after it, ends the migration. An existing
    // but empty file does not, and unlike a missing file it is left empty.
    const struct
    {
        const char* text;
        bool required;
    } cases[] = {{"A0", true}, {"B3", true}, {"", true}, {"C0", false}, {"c7", false}, {"Complete", false}};

    for (const auto& c : cases)
    {
        ASSERT_TRUE (statusFile.replaceWithText (c.text));
        EXPECT_EQ (makeMigration()->isMigrationRequired(), c.required) << "'" << c.text << "'";
        EXPECT_EQ (statusText(), c.text) << "an existing status is never rewritten by the check";
    }

    statusFile.deleteFile();
    EXPECT_TRUE (makeMigration()->isMigrationRequired());
    EXPECT_EQ (statusFile.getSize(), 2) << "\"A0\" without byte-order mark or line end";
    EXPECT_EQ (statusText(), "A0");
}

TEST_F (FavouritesMigrationTest, AStatusFileThatCannotBeMadeAbandonsTheRun)
{
    // The status file is to lie two levels below a path that becomes a plain file on the next
    // statement. No folder can be made there, so creating the status must fail.
    FavouritesMigration migration (*queue, library, store, api,
                                   (folder / "missing").getChildFile ("sub/x.status"));
    ASSERT_TRUE ((folder / "missing").replaceWithText ("a file where the folder should be"));

    // Without a status file the attempts could not be counted from run to run, so the answer is
    // false and the reason goes into the usage events.
    EXPECT_FALSE (migration.isMigrationRequired());
    EXPECT_TRUE (events().joinIntoString ("\n").contains ("Could not start Favourites migration"));
}

TEST_F (FavouritesMigrationTest, WithoutOldFavouritesTheFirstRunCompletes)
{
    addItem ("store.wav", 0, 1700000000000); // a favourite of store content is not migrated
    // The counterpart of the item above: the right kind of content but no favourite time. Each
    // item meets one of the two conditions, so neither is moved.
    addItem ("plain.wav", userContentBit, std::nullopt);

    runMigration();

    EXPECT_EQ (statusText(), "C0");
    EXPECT_EQ (api.favouritesRequests, 0);
    EXPECT_TRUE (store.addedOrder.empty());
}

TEST_F (FavouritesMigrationTest, MissingCollectionCountsEachAttemptAndAlertsTheUserAtTheFifth)
{
    // One real old favourite is needed, as a library without any would complete at once and never
    // reach the missing collection.
    addItem ("kick.wav", userContentBit, 1700000000000);
    store.held = false;

    const juce::String contactSupport =
        "We have been unable to migrate user contact favourites to a collection, please contact support.";
    const juce::String willRetry = "We have been unable to migrate user content, we will retry.";

    // The rows are a chain: each run starts from the status the previous one wrote, so they cannot
    // be reordered. The record names the count found at the start, so the first run has none and
    // the run from "B5" to "B6" reports 5. That count alone raises ERROR and the support alert; at
    // 6 it is a warning again. The retry alert follows a failed request.
    const struct
    {
        const char* before;
        const char* after;
        int requestOutcome;
        juce::StringArray records; // criticality and attempt of the "no collection after" records
        juce::StringArray alerts;
    } runs[] = {
        {"", "B1", ServerOutcome::success, {}, {}},
        {"B1", "B2", ServerOutcome::success, {"WARNING 1 attempts"}, {}},
        {"B2", "B3", ServerOutcome::success, {"WARNING 2 attempts"}, {}},
        {"B3", "B4", ServerOutcome::failed, {"WARNING 3 attempts"}, {willRetry}},
        {"B4", "B5", ServerOutcome::success, {"WARNING 4 attempts"}, {}},
        {"B5", "B6", ServerOutcome::success, {"ERROR 5 attempts"}, {contactSupport}},
        {"B6", "B7", ServerOutcome::noConnection, {"WARNING 6 attempts"}, {willRetry}},
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.after);
        // Only checks the starting status and does not set it. In the first row the file does not
        // exist yet, which is compared as empty text.
        EXPECT_EQ (statusFile.existsAsFile() ? statusText() : juce::String(), juce::String (run.before));

        const auto requestsBefore = api.favouritesRequests;
        api.favouritesOutcome = run.requestOutcome;
        runMigration();

        EXPECT_EQ (statusText(), run.after);
        // Exactly one request for each run, whether the previous one succeeded or failed.
        EXPECT_EQ (api.favouritesRequests, requestsBefore + 1);
        EXPECT_EQ (takeAttemptRecords().joinIntoString ("|"), run.records.joinIntoString ("|"));
        EXPECT_EQ (takeAlerts().joinIntoString ("|"), run.alerts.joinIntoString ("|"));
    }

    // While the collection is missing nothing may be queued for it, and no database may have been
    // opened and kept.
    EXPECT_TRUE (queuedAdditions().empty());
    EXPECT_EQ (store.uses, 0);
}

TEST_F (FavouritesMigrationTest, FavouritesMoveNewestFirstWithCommitsEvery50AndCloudStoredOnesAreSent)
{
    std::vector<juce::Uuid> newestFirst, toSend;
    const juce::int64 firstFavourite = 1700000000000;

    // Every third item is cloud-stored, 40 in all. Those with an even number, 20 of them (0, 6, 12
    // and so on), are already in the collection, which leaves the 20 odd multiples of 3, from 3 to
    // 117, to be sent.
    for (int i = 0; i < 120; ++i)
    {
        const auto cloudStored = i % 3 == 0;
        const auto uuid = addItem ("fav" + juce::String (i) + ".wav",
                                   cloudStored ? cloudStorageBit : userContentBit, firstFavourite + i);
        // Times rise with i, so inserting at the front builds the expected newest-first order.
        newestFirst.insert (newestFirst.begin(), uuid);

        // The collection already holds some: the service has those, they are not sent again.
        if (cloudStored && i % 2 == 0)
            svtest::insertLibraryRow (store.database.getDb(), uuid, SpecialUuids::rootItem, "held.wav", false,
                                      cloudStorageBit);
        else if (cloudStored)
            toSend.push_back (uuid);
    }

    // The right kind of content but never a favourite: it must not end up in the collection.
    const auto notFavourite = addItem ("other.wav", cloudStorageBit, std::nullopt);
    runMigration();

    EXPECT_EQ (statusText(), "C0");
    EXPECT_EQ (api.favouritesRequests, 0);
    EXPECT_EQ (store.addedOrder, newestFirst);
    EXPECT_FALSE (store.database.containsItem (notFavourite));

    // The stamp is expected on the items the collection already held too: being there already
    // spares an item the sending, not the update.
    for (const auto& uuid : newestFirst)
        EXPECT_TRUE (CloudItem::forUuid (store.database, uuid).hasStoredAttribute ("added_to_collection_at"));

    // Rows 1-50, 51-100 and 101-120 each went in a transaction of their own.
    ASSERT_EQ (store.addedInTransaction.size(), 120u);
    const auto& numbers = store.addedInTransaction;
    // Indexes 0, 50 and 100 are the first rows of the three batches. The counts run over the whole
    // list, so a row committed with the wrong batch would upset them.
    EXPECT_NE (numbers[0], -1);
    EXPECT_EQ (std::count (numbers.begin(), numbers.end(), numbers[0]), 50);
    EXPECT_EQ (std::count (numbers.begin(), numbers.end(), numbers[50]), 50);
    EXPECT_EQ (std::count (numbers.begin(), numbers.end(), numbers[100]), 20);
    EXPECT_NE (numbers[0], numbers[50]);
    EXPECT_NE (numbers[50], numbers[100]);

    // The 20 items come from all three commits and yet form a single queued action.
    EXPECT_EQ (queuedAdditions(), std::vector<std::vector<juce::Uuid>>{sorted (toSend)});
    EXPECT_EQ (store.refreshed, std::vector<juce::Uuid>{store.favouritesId});
    EXPECT_EQ (store.uses, 0);
    EXPECT_EQ (library.getDb().countOpenTransactions(), 0);
    EXPECT_EQ (store.database.getDb().countOpenTransactions(), 0);

    // Complete: the next sync leaves everything alone.
    store.addedOrder.clear();
    // Newer than all the others and cloud-stored, so it would be moved and sent if the finished
    // status did not stop the run.
    addItem ("later.wav", cloudStorageBit, firstFavourite + 1000);
    runMigration();

    EXPECT_EQ (statusText(), "C0");
    EXPECT_TRUE (store.addedOrder.empty());
    EXPECT_EQ (queuedAdditions().size(), 1u);
    EXPECT_EQ (api.favouritesRequests, 0);
}

TEST_F (FavouritesMigrationTest, ACollectionCommitThatFailsLeavesTheMigrationToRunAgain)
{
    // The collection database refuses to commit while it holds a row named "poison.wav": the row
    // leaves behind a reference that SQLite checks only at commit.
    auto& collectionDb = store.database.getDb();
    ASSERT_TRUE (collectionDb.setConnectionPragmas ({"PRAGMA foreign_keys = ON"}).wasOk());
    // The owners table stays empty, so owner 42 never exists. Because the constraint is deferred,
    // the insert itself succeeds and the error appears only at the commit, after the whole batch
    // has been accepted.
    ASSERT_TRUE (collectionDb
                     .execOnMgmntConnection ("CREATE TABLE owners (id INTEGER PRIMARY KEY);"
                                             "CREATE TABLE owned (owner INTEGER REFERENCES owners(id) "
                                             "DEFERRABLE INITIALLY DEFERRED);"
                                             "CREATE TRIGGER poison AFTER INSERT ON CLOUDITEMS "
                                             "WHEN new.name = 'poison.wav' "
                                             "BEGIN INSERT INTO owned VALUES (42); END;")
                     .wasOk());

    // Newest first, so the first commit takes favourites 70 down to 21 and the second, which
    // fails, takes 20 down to 1 with the poison among them.
    std::vector<juce::Uuid> firstBatchCloudStored, secondBatchCloudStored;

    // The even items are cloud-stored: 25 of them, 22 to 70, fall into the first commit and 10, 2
    // to 20, into the second. The poison row is number 5, which is user content, so it is in
    // neither list of items to be sent.
    for (int i = 1; i <= 70; ++i)
    {
        const auto name = i == 5 ? juce::String ("poison.wav") : "fav" + juce::String (i) + ".wav";
        const auto uuid = addItem (name, i % 2 == 0 ? cloudStorageBit : userContentBit, 1700000000000 + i);

        if (i % 2 == 0)
            (i > 20 ? firstBatchCloudStored : secondBatchCloudStored).push_back (uuid);
    }

    // Taken before the run so that the comparison counts only what the run added, whatever rows
    // the database starts with.
    const auto itemsBefore = store.database.getItemCount();
    ASSERT_TRUE (makeMigration()->isMigrationRequired());
    runMigration();

    EXPECT_EQ (statusText(), "A0") << "the favourites of the failed commit are not in the collection";
    EXPECT_EQ (store.database.getItemCount() - itemsBefore, 50);
    EXPECT_TRUE (store.database.containsItem (firstBatchCloudStored.front()));
    EXPECT_FALSE (store.database.containsItem (secondBatchCloudStored.front()));
    // What the first commit stored is sent although the run as a whole did not finish; items of
    // the lost batch must not be announced to the service.
    EXPECT_EQ (queuedAdditions(), std::vector<std::vector<juce::Uuid>>{sorted (firstBatchCloudStored)});
    EXPECT_EQ (collectionDb.countOpenTransactions(), 0);
    EXPECT_EQ (library.getDb().countOpenTransactions(), 0);

    // Once the collection accepts every row, the next run completes and sends only what the
    // failed commit lost.
    ASSERT_TRUE (collectionDb.execOnMgmntConnection ("DROP TRIGGER poison;").wasOk());
    store.addedOrder.clear();
    runMigration();

    EXPECT_EQ (statusText(), "C0");
    // The run starts again from the newest favourite and passes over all 70. The 25 already held
    // are added again but not sent again, so the second action has just the 10 lost ones.
    EXPECT_EQ (store.addedOrder.size(), 70u);
    EXPECT_TRUE (store.database.containsItem (secondBatchCloudStored.front()));
    EXPECT_EQ (queuedAdditions(), (std::vector<std::vector<juce::Uuid>>{sorted (firstBatchCloudStored),
                                                                        sorted (secondBatchCloudStored)}));
}

//==============================================================================
TEST_F (FavouritesMigrationTest, TheInboundSyncRunsItOnlyAfterACompleteSyncWithStoreAndQueue)
{
    const auto favourite = addItem ("kick.wav", cloudStorageBit, 1700000000000);

    // A new synchroniser for each call, with the same folder for its files. The migration's status
    // file is looked for in that folder too, so progress carries over from one call to the next.
    const auto sync = [&] (bool withFavourites, bool withQueue)
    {
        CloudItemInboundSynchroniser::Services services;
        services.database = &library;
        services.api = &api;
        services.collections = &store;
        services.favourites = withFavourites ? &store : nullptr;
        services.serverQueue = withQueue ? queue.get() : nullptr;
        services.timestampFolder = folder.get();
        return CloudItemInboundSynchroniser (std::move (services)).syncUserContent();
    };

    // A missing store or queue does not fail the sync. No status file is made either, so the
    // migration is still to come and no attempt has been counted.
    EXPECT_EQ (sync (false, true), 0);
    EXPECT_EQ (sync (true, false), 0);
    EXPECT_FALSE (statusFile.exists());

    api.collectionsOutcome = ServerOutcome::failed;
    EXPECT_NE (sync (true, true), 0);
    EXPECT_FALSE (statusFile.exists()) << "a failed collection sync does not migrate";

    api.collectionsOutcome = ServerOutcome::success;
    EXPECT_EQ (sync (true, true), 0);
    EXPECT_EQ (statusText(), "C0");
    EXPECT_TRUE (store.database.containsItem (favourite));
    EXPECT_EQ (queuedAdditions(), std::vector<std::vector<juce::Uuid>>{{favourite}});

    // Later syncs leave the collection and the service alone.
    const auto later = addItem ("snare.wav", cloudStorageBit, 1700000000001);
    EXPECT_EQ (sync (true, true), 0);
    EXPECT_FALSE (store.database.containsItem (later));
    EXPECT_EQ (queuedAdditions().size(), 1u);
}
} // namespace favouritesmigrationtest
