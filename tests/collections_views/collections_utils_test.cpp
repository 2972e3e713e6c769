// The collections helper against a collections store on temporary databases, a sync queue that
// keeps its actions in server_queue.db, the browser's operations over items and a thread pool:
// the item limit, the batches of a background addition, ownership, the status texts, the last
// collection added to, new, deleted, shared and followed collections, and the jobs whose results
// arrive after the helper has gone.

#include <collections/collections_test_store.h>

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <collections/sv_undoable_collection_edits.h>
#include <collections_views/sv_collections_utils.h>
#include <common/sv_message_pump.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_crash_submitter.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>
#include <ui/sv_app_status.h>

#include <gtest/gtest.h>

namespace collectionsutilstest
{
// No test gives this id to a collection of its own. takeQueued() queues a deletion under it and
// then looks for exactly that action in server_queue.db.
const juce::Uuid markerId{"00000000-0000-4000-8000-00000000abcd"};

/** A client that is switched off: the queue keeps its actions in server_queue.db for good. */
class SwitchedOffApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

/** A selection of given items, worked on by the browser's operations. */
class FixedSelection : public CloudItemSelectionProvider
{
public:
    explicit FixedSelection (SvItemsBackgroundOperationManager& manager)
        : CloudItemSelectionProvider (&manager)
    {
    }

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // The argument is ignored. A test fills items with what the user would have selected, and each
    // call returns a copy, so a later change to items does not reach a list already handed out.
    std::vector<CloudItem> getSelectedItems (int) override { return items; }

    std::vector<CloudItem> items;
};

//==============================================================================
class CollectionsUtilsTest : public ::testing::Test
{
protected:
    // Builds the parts in the order of their dependence: the library, the queue over it, the
    // operations, the selection that points at the operations, and last the helper that reads them
    // all from the context.
    void SetUp() override
    {
        ASSERT_TRUE (library().isReady());
        // The undo thread works on the store's library until TearDown() hands it a null pointer,
        // which happens before the store, a member of this fixture, is destroyed.
        undoThread->setDatabase (&library());

        ServerQueue::Setup setup;
        setup.api = &api;
        setup.localDatabase = &library();
        // The queue's database gets a temporary folder of its own. takeQueued() opens no second
        // connection but reads through the queue's own disk queue.
        setup.diskQueue =
            std::make_unique<ServerDiskQueue> (&library(), folder / "server_queue.db", nullptr, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        // A short stay in memory keeps the tests quick, because takeQueued() has to wait until its
        // marker has moved on to the disk queue.
        setup.timing.memoryQueueWaitMs = 50;
        setup.timing.disabledWaitMs = 60000;
        queue = std::make_unique<ServerQueue> (std::move (setup));

        operations =
            std::make_unique<SvItemsBackgroundOperationManager> (library(), browserComponent, undoManager);
        selection = std::make_unique<FixedSelection> (*operations);
        browserComponent.setSize (600, 400);

        // The context holds plain pointers and owns nothing. Whatever is assigned here has to
        // outlive the helper, which is why TearDown() destroys the helper before the queue and the
        // pool.
        context.apiClient = &store.getApi();
        context.appStatus = &appStatus;
        context.serverQueue = queue.get();
        context.messageManager = &store.getBus();
        context.localDatabase = &library();
        context.undoManager = &undoManager;
        context.threadPool = &pool;
        context.collections = &store.get();
        context.itemOperations = operations.get();
        context.sampleBrowser = &browserComponent;
        // Comes last because the helper is made from the context. The service fixture changes the
        // client afterwards and therefore calls makeUtils() a second time.
        makeUtils();
    }

    // Runs against the order of SetUp(): the helper goes first, then the history is emptied while
    // the collections and the queue still exist, then the pool ends its jobs, and only then do the
    // queue and the undo thread lose what they work with.
    void TearDown() override
    {
        // A test may end with an addition still running. Messages are pumped meanwhile, so that
        // whatever the operation posts to this thread can be handled while the helper is still
        // there.
        svtest::pumpMessagesUntil ([this] { return !operations->isRunning(); });
        utils.reset();
        undoManager.clearUndoHistory();
        pool.removeAllJobsAndShutdown();
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    void makeUtils()
    {
        // The helper gets a function instead of a pointer, so it asks for the selection at the
        // moment of use. When a helper exists already, the new one is constructed before the old
        // one is destroyed, as usual with an assignment to a unique_ptr.
        utils = std::make_unique<SvCollectionsUtils> (context, [this] { return selection.get(); });
    }

    LocalSampleDatabase& library() { return store.getLibrary(); }
    SvCollections& collections() { return store.get(); }

    // An unknown id is recorded as a failure and yields a default row, so the test can run on
    // without reading an empty optional. The result is a copy: changing it stores nothing until
    // storeRow() is called.
    SvCollectionRow row (const juce::Uuid& id)
    {
        const auto found = collections().getCollectionRow (id);
        EXPECT_TRUE (found.has_value());
        return found.value_or (SvCollectionRow{});
    }

    /** A collection of the user's (or someone else's) named name at that position. */
    juce::Uuid addCollection (const juce::String& name, int position = 0, bool owned = true)
    {
        // A default-constructed juce::Uuid is random, not null. Each call therefore makes a
        // separate collection, even under a name used before; the null id has to be asked for with
        // juce::Uuid::null().
        const juce::Uuid id;
        store.putRow (id, name, position, owned);
        return id;
    }

    /** A file of the library below the folder (the root when null). */
    CloudItem addLibraryItem (const juce::String& name, const juce::Uuid& parent = SpecialUuids::rootItem,
                              bool folderItem = false)
    {
        const juce::Uuid uuid;
        auto* insert = library().getDb().prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, "
                                                  "isDirectory, syncFlag) values (?, 120, ?, ?, ?, ?)");
        // Resets the statement on leaving the method. SQLite refuses to bind new values to a
        // statement that has been stepped and not reset.
        StatementResetter resetter (insert);
        insert->bindText (1, name);
        insert->bindUuid (2, parent);
        insert->bindUuid (3, uuid);
        insert->bindInt (4, folderItem ? 1 : 0);
        // syncFlag is a set of bits, so the flag goes in as its mask and not as its own number.
        insert->bindInt64 (5, (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED));
        EXPECT_TRUE (insert->step());
        // Reads the item back from the database, so that the tests work with what the library
        // holds and not with a hand-made object.
        return CloudItem::forUuid (library(), uuid);
    }

    /** Fills the collection's database with made-up files until it holds that many items (its
        own root row is no item).
    */
    void fillCollection (const juce::Uuid& id, int count)
    {
        // The lease lasts until the method returns, so the database stays available for the whole
        // fill and for the count at the end.
        SvCollections::CollectionDatabaseLease lease (collections(), id);
        auto* database = lease.getDatabase();
        // A fatal assertion leaves only this method, not the test that called it, and it needs a
        // method that returns void.
        ASSERT_NE (database, nullptr);
        auto& db = database->getDb();
        // One transaction around all inserts. Without it SQLite would commit each row by itself,
        // which is very slow for about ten thousand rows.
        ASSERT_TRUE (db.execOnMgmntConnection ("BEGIN").wasOk());
        auto* insert = db.prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, "
                                   "syncFlag) values ('filler', 0, ?, ?, 0, 0)");

        // Starts from the items already there, less the root row. An empty collection counts 1, so
        // n starts at 0 and filling to 9990 inserts 9990 rows. A collection that holds more than
        // count gets no row, and the check at the end fails.
        for (auto n = database->getItemCount() - 1; n < count; ++n)
        {
            // Declared inside the loop, so the statement is reset after each row and can be bound
            // again for the next.
            StatementResetter resetter (insert);
            insert->bindUuid (1, SpecialUuids::rootItem);
            insert->bindUuid (2, juce::Uuid());
            ASSERT_TRUE (insert->step());
        }

        ASSERT_TRUE (db.execOnMgmntConnection ("COMMIT").wasOk());
        // The count includes the collection's root row, hence the one on top: 9990 items read as
        // 9991 rows.
        ASSERT_EQ (database->getItemCount(), count + 1);
    }

    /** The signed-in user's favourites list (no account record: the author reads empty). */
    juce::Uuid makeFavouritesList()
    {
        const juce::Uuid id;
        store.putRow (id, "Favourites", 0);
        // The mark is set by SQL, as putRow() is given only id, name, position and ownership.
        // Uuid::toString() writes 32 hex digits without dashes, which is what an SQLite blob
        // literal x'...' takes.
        store.execute ("UPDATE collection SET userFavouritesList = 1, author = '' WHERE id = x'" +
                       id.toString() + "'");
        // Makes sure that the collections themselves recognise the row as the favourites list
        // before a test relies on it.
        EXPECT_EQ (collections().getUserFavouritesCollectionId(), id);
        return id;
    }

    /** The items of the collection: its database's rows less its root. */
    juce::int64 itemCount (const juce::Uuid& id)
    {
        SvCollections::CollectionDatabaseLease lease (collections(), id);
        // Returns -1 when the lease holds no database, so that a missing database is not mistaken
        // for an empty collection, which gives 0.
        return lease.getDatabase() != nullptr ? lease.getDatabase()->getItemCount() - 1 : -1;
    }

    bool collectionHolds (const juce::Uuid& id, const CloudItem& item)
    {
        // An item keeps its uuid when it is copied into a collection, so the library's id finds it
        // in the collection's database. Without a database the answer is false.
        SvCollections::CollectionDatabaseLease lease (collections(), id);
        return lease.getDatabase() != nullptr &&
               CloudItem::forUuid (*lease.getDatabase(), item.getUuid()).isValid();
    }

    /**
        The actions queued since the last call, as "<type> <detail>", read back from
        server_queue.db; a marker queued behind them shows that everything before it is written.
        Item actions read "17 add|remove <number of items>", row actions "<type> <name> <position>".
    */
    juce::StringArray takeQueued()
    {
        // The marker goes in behind the test's actions. Seeing it on disk proves that the actions
        // before it have arrived too, so an empty result means that nothing was queued and not
        // that the reading came too early.
        queue->addAction (std::make_unique<ServerQueueActionDeleteCollection> (markerId));
        juce::StringArray actions;

        // Called again and again until it finds the marker. Each call starts with an empty list,
        // because an earlier call may have seen some of the actions already.
        const auto read = [&]
        {
            actions.clear();
            auto* select = queue->getDiskQueue().getDb().prepare (
                "select id, type, change from priorityqueue where id > ? order by id");
            StatementResetter resetter (select);
            // Reads on behind the marker of the previous call. The switched-off client leaves old
            // rows in the table, and without this limit they would be returned again.
            select->bindInt64 (1, lastRowRead);

            // step() tells whether the call succeeded and done whether the rows have run out. Both
            // are needed, since reaching the end is no error.
            while (select->step() && !select->done)
            {
                const auto tree = ServerQueueAction::treeFromStoredText (select->getText (2));
                const auto type = select->getInt (1);

                // The action stores its id as text with dashes in lower case, so the marker is
                // brought into the same form before the comparison.
                if (tree["uuid"].toString() == markerId.toDashedString().toLowerCase())
                {
                    // Remembers the marker's own row. The next call starts after it and meets
                    // neither this marker nor the actions before it.
                    lastRowRead = select->getInt64 (0);
                    return true;
                }

                // Shown as direction and number of uuids, not as names: a batch that adds 51 items
                // reads "17 add 51".
                if (type == ServerQueueActionType::addRemoveCollectionItems)
                    actions.add ("17 " + juce::String ((bool)tree["adding"] ? "add " : "remove ") +
                                 juce::String (tree.getChildWithName ("uuids").getNumChildren()));
                else if (type == ServerQueueActionType::createCollection ||
                         type == ServerQueueActionType::updateCollection)
                    actions.add (juce::String (type) + " " + tree["name"].toString() + " " +
                                 tree["order"].toString());
                else
                    actions.add (juce::String (type));
            }

            // The marker is not on disk yet, so the pump goes on and reads once more later.
            return false;
        };

        // If the marker does not arrive, the failure is recorded here and the caller still gets
        // the actions read so far.
        EXPECT_TRUE (svtest::pumpMessagesUntil (read));
        return actions;
    }

    juce::StringArray logged (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // Reads the text whether or not the message is being shown; its visibility is a separate
    // question, asked with wantsToBeVisible().
    juce::String statusText() { return utils->getStatusMessage()->getText(); }

    /** Waits for the background operation started last to have completed. */
    bool waitForOperation()
    {
        return svtest::pumpMessagesUntil ([this] { return !operations->isRunning(); });
    }

    /** Waits until no job of the helper is waiting for the pool or its delivery. */
    bool waitForJobs()
    {
        // Asks by the helper's address, so it needs a living helper. The test that destroys the
        // helper early counts the pool's jobs instead.
        return svtest::pumpMessagesUntil (
            [this] { return !pool.hasJobsForOwner<SvCollectionsUtils> (utils.get()); });
    }

    juce::Uuid lastCollection()
    {
        return SvCollections::parseUuid (
            zel::getAppOptions()->getValue (SvCollectionsUtils::lastCollectionOption).toString());
    }

    // Members are destroyed in the reverse order of their declaration, so what others use has to
    // stand above them: the log folder above the analytics that write into it, the store above the
    // status that uses its bus, the recorded status above the client.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notices;
    // The last collection is an application-wide option. It gets a known start value here, so that
    // what an earlier test stored cannot decide the outcome of the next.
    const svtest::ScopedAppOption lastUsed{SettingsKeys::last_collection_item_was_added_to,
                                           juce::String::repeatedString ("0", 32)};
    svtest::CollectionsTestStore store;
    svtest::TempFolder folder;
    svtest::RecordingStatus status;
    SwitchedOffApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
    // The row of the last marker that takeQueued() has read; 0 stands before the first row.
    juce::int64 lastRowRead = 0;
    SvUndoManagerThread::Reference undoThread;
    juce::UndoManager undoManager;
    // The number matters: the test about the helper's end blocks the pool with two jobs, one for
    // each thread. With a third thread the helper's jobs would run there too early.
    SvThreadPool pool{2};
    SvAppStatus appStatus{store.getBus()};
    juce::Component browserComponent;
    std::unique_ptr<SvItemsBackgroundOperationManager> operations;
    std::unique_ptr<FixedSelection> selection;
    SystemContext context;
    std::unique_ptr<SvCollectionsUtils> utils;
};

//==============================================================================
TEST_F (CollectionsUtilsTest, TheLimitRefusesWhatWouldPassTenThousandItemsAndIsLoggedOncePerOperation)
{
    // The figures lie at the edge: 9990 and 10 make 10000, which still fits, while 9990 and 11
    // make 10001, which does not.
    const auto drums = addCollection ("Drums");
    fillCollection (drums, 9990);
    SvCollections::CollectionDatabaseLease lease (collections(), drums);

    const struct
    {
        int count;
        // False stands for a removal, for which the limit is not looked at.
        bool check;
        bool fits;
    } cases[] = {
        {10, true, true},
        {11, true, false},
        {11, false, true}, // removals are never refused
        {0, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + (c.check ? " added" : " removed"));
        // One flag stands for one operation. It is new for each case, so it has to be set exactly
        // when that case is refused.
        std::atomic<bool> limitLogged{false};
        EXPECT_EQ (SvCollectionsUtils::canAddItems (lease.getDatabase(), c.count, c.check, limitLogged),
                   c.fits);
        EXPECT_EQ (limitLogged.load(), !c.fits);
    }

    // Every refusal of the loop above was a fresh operation; two more refusals of one operation
    // add one line.
    const auto linesBefore = logged ("Cannot add more than 10000 items to a collection").size();
    // Only the case of 11 added items is refused, so the loop leaves one line in the log.
    EXPECT_EQ (linesBefore, 1);
    std::atomic<bool> sameOperation{false};
    // The first refusal sets the flag and writes the line; the second finds the flag set and
    // writes none.
    EXPECT_FALSE (SvCollectionsUtils::canAddItems (lease.getDatabase(), 11, true, sameOperation));
    EXPECT_FALSE (SvCollectionsUtils::canAddItems (lease.getDatabase(), 50, true, sameOperation));
    EXPECT_EQ (logged ("Cannot add more than 10000 items to a collection").size(), linesBefore + 1);
    lease.release();

    // Through an addition: a selection that does not fit starts nothing.
    std::vector<CloudItem> items;

    // Eleven items, one more than the ten places left.
    for (int i = 0; i < 11; ++i)
        items.push_back (addLibraryItem ("Kick " + juce::String (i)));

    utils->addOrRemoveItems (items, row (drums), true);
    // Can be asked at once, without waiting: the refusal comes before an operation is started.
    EXPECT_FALSE (operations->isRunning());
    EXPECT_EQ (itemCount (drums), 9990);
    // The helper's refusal is an operation of its own and logs its own line, the third in this
    // test.
    EXPECT_EQ (logged ("Cannot add more than 10000 items to a collection").size(), linesBefore + 2);
}

TEST_F (CollectionsUtilsTest, ABackgroundAdditionIsCutIntoStepsOfFiftyOneAndEntersTheHistoryOnceAsOneStep)
{
    // The pack is a folder with 120 files. The files are what gets added and counted, in batches
    // of 51, 51 and 18, while the status text names the folder that was chosen.
    const auto drums = addCollection ("Drums");
    const auto pack = addLibraryItem ("Pack", SpecialUuids::rootItem, true);

    for (int i = 0; i < 120; ++i)
        addLibraryItem ("Hit " + juce::String (i), pack.getUuid());

    const auto late = addLibraryItem ("Late");
    utils->addOrRemoveItems ({pack}, row (drums), true);

    // A second addition while the first runs is refused, and takes nothing from the first.
    utils->addOrRemoveItems ({late}, row (drums), true);
    ASSERT_TRUE (waitForOperation());
    // The operation has ended, but messages it posted may still be waiting. They are delivered
    // before the status text and the history are looked at.
    svtest::deliverPendingMessages();

    EXPECT_EQ (takeQueued().joinIntoString (" / "), "17 add 51 / 17 add 51 / 17 add 18");
    // Exactly the 120 files: the refused Late did not slip in, and the folder itself does not
    // count as an item.
    EXPECT_EQ (itemCount (drums), 120);
    EXPECT_EQ (statusText(), "Pack was added to Drums");

    // The worker's edits entered the history as one step: one undo takes the three batches back.
    ASSERT_TRUE (undoManager.canUndo());
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (undoManager.canUndo());
    // Waits for the count to reach 0 instead of reading it once, so the test does not depend on
    // the undo having emptied the database by the time undo() returns.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return itemCount (drums) == 0; }));
}

TEST_F (CollectionsUtilsTest, OnlyTheUsersOwnCollectionsTakeOrGiveUpItems)
{
    // The last argument makes it a collection of someone else's, which is what has to stop both
    // directions.
    const auto theirs = addCollection ("Their Drums", 0, false);
    const auto kick = addLibraryItem ("Kick");

    for (const bool add : {true, false})
    {
        SCOPED_TRACE (add ? "adding" : "removing");
        utils->addOrRemoveItems ({kick}, row (theirs), add);
        EXPECT_FALSE (operations->isRunning());
    }

    // Adding and removing are refused with the same line, so the two passes of the loop give two.
    EXPECT_EQ (logged ("cannot add items to a collection that belongs to someone else").size(), 2);
    EXPECT_TRUE (takeQueued().isEmpty());
    EXPECT_EQ (lastCollection(), juce::Uuid::null());
}

TEST_F (CollectionsUtilsTest, ACollectionWithoutItsDatabaseTakesNothingAndNothingIsReportedAsAdded)
{
    // A deleted collection's lease holds no database.
    const auto gone = addCollection ("Gone");
    // The row is copied before the deletion. The helper thus receives a row that still looks alive
    // and finds out only when it asks for the database.
    const auto goneRow = row (gone);
    ASSERT_TRUE (collections().deleteCollection (gone));
    const auto kick = addLibraryItem ("Kick");

    utils->addOrRemoveItems ({kick}, goneRow, true);
    EXPECT_FALSE (operations->isRunning());

    // The same refusal on the other path: the call above fails at once, this one in a job on the
    // pool, hence the wait. Each path logs one line.
    utils->addCloudItemLiteToCollection (goneRow, {CloudItemLite::fromData (kick.getRowRecord())});
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (logged ("Could not open collection").size(), 2);
    EXPECT_EQ (statusText(), "");
    EXPECT_EQ (lastCollection(), juce::Uuid::null());
    EXPECT_TRUE (takeQueued().isEmpty());
}

// The sentence names the first item and counts the others, which is count less one: 3 items read
// "Kick and 2 other items", one item has no addition, and 2 items keep the plural "1 other items".
TEST_F (CollectionsUtilsTest, AReportShowsItsSentenceForFiveSecondsAndRemembersTheCollectionAlsoAfterRemovals)
{
    const auto drums = addCollection ("Drums");

    const struct
    {
        int count;
        const char* firstName;
        bool added;
        const char* text;
    } cases[] = {
        {1, "Kick", true, "Kick was added to Drums"},
        {3, "Kick", false, "Kick and 2 other items were removed from Drums"},
        {5, "Beat 1", true, "Beat 1 and 4 other items were added to Drums"},
        {2, "Snare", false, "Snare and 1 other items were removed from Drums"},
    };

    juce::StringArray announced;
    // Collects what is announced on the bus. The handler refers to the list above it, so the list
    // has to be declared first.
    SimpleHandler<SvCollections::CollectionItemsChanged> changed (store.getBus(), [&] (const juce::Uuid& id)
                                                                  { announced.add (id.toDashedString()); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Emptied for each case; otherwise the value left by the case before would let this one
        // pass without having stored anything.
        zel::getAppOptions()->setValue (SvCollectionsUtils::lastCollectionOption, juce::String());
        announced.clear();

        utils->notifyItemsChanged (c.count, c.firstName, row (drums), c.added);
        svtest::deliverPendingMessages();

        EXPECT_EQ (statusText(), c.text);
        EXPECT_TRUE (utils->getStatusMessage()->wantsToBeVisible());
        // The ids are joined with commas, so a second announcement would show up as a longer text.
        EXPECT_EQ (announced.joinIntoString (","), drums.toDashedString());

        const auto stored =
            zel::getAppOptions()->getValue (SvCollectionsUtils::lastCollectionOption).toString();
        // The option holds the id as 32 lower-case hex digits without dashes, unlike the dashed
        // form used in the announcements compared above.
        EXPECT_TRUE (stored.containsOnly ("0123456789abcdef") && stored.length() == 32) << stored;
        EXPECT_EQ (lastCollection(), drums);
        EXPECT_TRUE (utils->isTimerRunning());
        EXPECT_EQ (utils->getTimerInterval(), SvCollectionsUtils::statusMessageMs);
    }

    // The timer's tick takes the sentence away again.
    utils->timerCallback();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (utils->getStatusMessage()->wantsToBeVisible());
}

TEST_F (CollectionsUtilsTest, TheLastCollectionAndANewOneReceiveTheSelectionOrTheEntries)
{
    const auto drums = addCollection ("Drums", 0);
    const auto kick = addLibraryItem ("Kick");
    const auto snare = addLibraryItem ("Snare");

    // Nothing remembered yet: nothing happens.
    utils->addToLastCollection ({});
    EXPECT_FALSE (operations->isRunning());

    // A removal makes the collection the last one.
    selection->items = {kick, snare};
    utils->addSelectionToCollection (row (drums), true);
    ASSERT_TRUE (waitForOperation());
    utils->addOrRemoveItems ({snare}, row (drums), false);
    ASSERT_TRUE (waitForOperation());
    EXPECT_EQ (statusText(), "Snare was removed from Drums");
    EXPECT_EQ (lastCollection(), drums);

    // The last collection takes the selection, or the entries in the background.
    selection->items = {snare};
    // Snare was removed just before, so finding it in the collection afterwards shows that this
    // call has put it back.
    utils->addToLastCollection ({});
    ASSERT_TRUE (waitForOperation());
    EXPECT_TRUE (collectionHolds (drums, snare));

    // A new collection comes first and takes the entries.
    const auto hat = addLibraryItem ("Hat");
    utils->addToNewCollection ({CloudItemLite::fromData (hat.getRowRecord())});
    // Waits for the text by its beginning, because the number in the new collection's name is not
    // known in advance. The full name is compared below, once the row can be read.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return statusText().startsWith ("Hat was added to New Collection #"); }));
    // addToNewCollection() is not asked for an id here; the option for the last collection tells
    // which one was made.
    const auto newest = lastCollection();
    EXPECT_NE (newest, drums);
    EXPECT_EQ (row (newest).position, 0);
    EXPECT_EQ (statusText(), "Hat was added to " + row (newest).name);
    EXPECT_TRUE (collectionHolds (newest, hat));

    // A deleted last collection is refused with a notice.
    ASSERT_TRUE (collections().deleteCollection (newest));
    notices.shown.clear();
    utils->addToLastCollection ({});
    // A fatal check, because the lines below read the first notice and would reach past the end of
    // an empty list.
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Cannot add to last collection");
    EXPECT_EQ (
        notices.shown[0].message,
        "Collection doesn't exist. Perhaps it was deleted? Add items to another collection then retry.");
    EXPECT_FALSE (operations->isRunning());
}

TEST_F (CollectionsUtilsTest, ANewCollectionComesFirstAndEveryOtherMovesDownByItsOwnUpdate)
{
    const auto one = addCollection ("One", 0);
    const auto two = addCollection ("Two", 1);
    const auto followed = addCollection ("Followed", 2, false);
    // Discards whatever the preparation may have queued, so the count below covers the new
    // collection alone.
    takeQueued();

    const auto created = utils->createNewCollection();
    ASSERT_FALSE (created.isNull());

    EXPECT_EQ (row (created).position, 0);
    EXPECT_EQ (row (one).position, 1);
    EXPECT_EQ (row (two).position, 2);
    // Collections of other people move down as well: the position is the user's own order, whoever
    // owns the collection.
    EXPECT_EQ (row (followed).position, 3);

    auto queued = takeQueued();
    // One creation and three updates, one for each collection that moved.
    ASSERT_EQ (queued.size(), 4) << queued.joinIntoString (" / ");
    EXPECT_TRUE (
        queued[0].startsWith (juce::String (ServerQueueActionType::createCollection) + " New Collection #"));
    // The creation has to come first and is checked above. The updates may come in any order, so
    // they are sorted by text, with case respected, before the comparison.
    queued.remove (0);
    queued.sort (false);
    const auto update = juce::String (ServerQueueActionType::updateCollection);
    EXPECT_EQ (queued.joinIntoString (" / "),
               update + " Followed 3 / " + update + " One 1 / " + update + " Two 2");

    // One step of the history takes it all back.
    ASSERT_TRUE (undoManager.undo());
    // Undoing a creation marks the row as deleted and does not erase it, so row() still finds it.
    EXPECT_TRUE (row (created).deleted);
    EXPECT_EQ (row (one).position, 0);
    EXPECT_EQ (row (followed).position, 2);
}

TEST_F (CollectionsUtilsTest, DeletingAsksFirstAndNeverDeletesTheFavouritesList)
{
    // Made once, outside the loop, while each "Drums" case below gets a new collection and is
    // unaffected by the deletion in another.
    const auto favourites = makeFavouritesList();

    const struct
    {
        const char* name;
        bool isFavourites;
        bool answer;
        bool deleted;
    } cases[] = {
        {"Drums", false, false, false},
        {"Drums", false, true, true},
        {"Favourites", true, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.answer ? " OK" : " CANCEL"));
        const auto id = c.isFavourites ? favourites : addCollection (c.name);
        notices.shown.clear();
        // The answer has to be set before the question is asked. It is taken while the messages
        // are delivered, so the result is read after that.
        notices.nextAnswer = c.answer;

        utils->confirmAndDeleteCollection (id);
        svtest::deliverPendingMessages();

        ASSERT_EQ (notices.shown.size(), 1u);
        EXPECT_EQ (notices.shown[0].title, "Are you sure you'd like to delete this collection? ");
        EXPECT_EQ (notices.shown[0].message, "");
        // For the favourites list the question appears and is answered with OK, and still the row
        // stays.
        EXPECT_EQ (row (id).deleted, c.deleted);
    }
}

TEST_F (CollectionsUtilsTest, AFavouriteIsAnItemOfTheFavouritesList)
{
    const auto kick = addLibraryItem ("Kick");
    EXPECT_FALSE (utils->isInUserFavourites (kick.getUuid())) << "no favourites list";
    // Without a favourites list there is nothing to add to, so no operation starts, and no list is
    // created on the way.
    utils->setFavourite (kick, true);
    EXPECT_FALSE (operations->isRunning());

    makeFavouritesList();

    for (const bool add : {true, false})
    {
        SCOPED_TRACE (add ? "marked" : "unmarked");
        utils->setFavourite (kick, add);
        // Marking and unmarking run as background operations like other additions and removals;
        // the answer is reliable once the operation has ended.
        ASSERT_TRUE (waitForOperation());
        EXPECT_EQ (utils->isInUserFavourites (kick.getUuid()), add);
    }
}

TEST_F (CollectionsUtilsTest, SharingSwitchesPrivateAndPublicAndLeavesACuratedCollectionAsItIsButQueued)
{
    const struct
    {
        int before, after;
    } cases[] = {
        {SvCollectionRow::privateVisibility, SvCollectionRow::publicVisibility},
        {SvCollectionRow::publicVisibility, SvCollectionRow::privateVisibility},
        {SvCollectionRow::curatedVisibility, SvCollectionRow::curatedVisibility},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        const auto id = addCollection ("Shared " + juce::String (c.before));
        auto before = row (id);
        before.shared = c.before;
        // The visibility is no argument of addCollection(), so the row is read, changed and stored
        // again. What this may have queued is taken away by the next line.
        ASSERT_TRUE (collections().storeRow (before));
        takeQueued();

        utils->toggleShared (id);
        EXPECT_EQ (row (id).shared, c.after);
        // The update is queued for the curated collection too, though its value has not changed.
        // The 0 at the end is the position.
        EXPECT_EQ (takeQueued().joinIntoString (" / "),
                   juce::String (ServerQueueActionType::updateCollection) + " " + before.name + " 0");
    }

    // A collection that is not there changes nothing.
    utils->toggleShared (juce::Uuid());
    // The id passed above is random, not null, so this is the case of a collection that cannot be
    // found.
    EXPECT_TRUE (takeQueued().isEmpty());
}

TEST_F (CollectionsUtilsTest, EntriesAreTakenFromTheLibraryOrTheServiceAndEnterTheHistoryOnTheMessageThread)
{
    const auto drums = addCollection ("Drums");
    const auto kick = addLibraryItem ("Kick");
    const auto snare = addLibraryItem ("Snare");
    const auto entry = [] (const CloudItem& item) { return CloudItemLite::fromData (item.getRowRecord()); };
    CloudItemLite unknown;
    // A random id that the library does not hold, so the helper has to turn to the service for it.
    unknown.uuid = juce::Uuid();
    unknown.name = "Not here";

    // Resolved locally; the offline service cannot give the unknown one.
    utils->addCloudItemLiteToCollection (row (drums), {entry (kick), unknown, entry (snare)});
    ASSERT_TRUE (waitForJobs());
    svtest::deliverPendingMessages();

    // Three entries went in and two were resolved. The sentence counts the resolved ones: Kick and
    // one other.
    EXPECT_EQ (statusText(), "Kick and 1 other items were added to Drums");
    EXPECT_TRUE (collectionHolds (drums, kick));
    EXPECT_TRUE (collectionHolds (drums, snare));
    EXPECT_EQ (logged ("Could not add one or more items to collection").size(), 1);
    EXPECT_EQ (takeQueued().joinIntoString (" / "), "17 add 2");

    // Performed on the pool, entered in the history once, on the message thread.
    ASSERT_TRUE (undoManager.canUndo());
    ASSERT_TRUE (undoManager.undo());
    // A single undo empties the history, so both items went in as one step although a pool thread
    // did the work.
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return !collectionHolds (drums, kick) && !collectionHolds (drums, snare); }));

    // Nothing resolved: nothing reported as added.
    utils->getStatusMessage()->setText ({});
    utils->addCloudItemLiteToCollection (row (drums), {unknown});
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (logged ("Error while adding items to collection. Are you offline?").size(), 1);
    EXPECT_EQ (statusText(), "");

    // Refused by the limit: the limit is what the user reads.
    fillCollection (drums, SvCollectionsUtils::maxItemsPerCollection);
    const auto hat = addLibraryItem ("Hat");
    utils->addCloudItemLiteToCollection (row (drums), {entry (hat)});
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (statusText(), "Cannot add more than 10000 items to a collection");
    EXPECT_FALSE (collectionHolds (drums, hat));
}

TEST_F (CollectionsUtilsTest, JobsThatEndAfterTheHelperHasGoneChangeNothingMore)
{
    const auto drums = addCollection ("Drums");
    const auto kick = addLibraryItem ("Kick");
    juce::SystemClipboard::copyTextToClipboard ("what the user copied");

    // Both pool threads are held until the helper has gone.
    juce::WaitableEvent gate (true);
    svtest::GatedJob first ("first", gate), second ("second", gate);
    // False tells the pool not to delete the job. Both jobs live on the stack, so the pool has to
    // be done with them before the test returns.
    pool.getThreadPool().addJob (&first, false);
    pool.getThreadPool().addJob (&second, false);
    // Until both gates hold a thread, a job of the helper could still start early, and the test
    // would not show what happens after the helper's end.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return first.started && second.started; }));

    juce::StringArray announced;
    SimpleHandler<SvCollections::CollectionItemsChanged> changed (store.getBus(), [&] (const juce::Uuid& id)
                                                                  { announced.add (id.toDashedString()); });

    utils->addCloudItemLiteToCollection (row (drums), {CloudItemLite::fromData (kick.getRowRecord())});
    utils->copySharingLink (drums);
    utils->setFollowing (drums, false);
    utils->generateCoverImage (drums);
    // The order is the point of the test: the four jobs are queued behind the gates, the helper is
    // destroyed, and only then may the jobs run.
    utils.reset();
    gate.signal();

    // The addition itself is the pool's work and happens; nothing of the completions does.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return collectionHolds (drums, kick); }));
    // Waits for the pool to be empty, as the helper can no longer be asked about its jobs. This
    // also guarantees that the two jobs on the stack are finished.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    // Delivers completions that are still waiting. Without this, the checks below could pass
    // merely because nothing had been delivered yet.
    svtest::deliverPendingMessages();

    // The items are in the collection, but entering them in the history belongs to the completion,
    // which no longer takes place without the helper.
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_TRUE (announced.isEmpty());
    EXPECT_EQ (lastCollection(), juce::Uuid::null());
    EXPECT_FALSE (row (drums).deleted) << "the unfollow was never performed";
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "what the user copied");
}

TEST_F (CollectionsUtilsTest, FollowingFetchesOffTheMessageThreadAndWithoutAnAnswerNothingIsStored)
{
    const auto theirs = addCollection ("Their Drums", 3, false);
    takeQueued();

    // The offline service gives no row to follow.
    const juce::Uuid unknown;
    utils->setFollowing (unknown, true);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (logged ("Could not fetch the collection to follow").size(), 1);
    EXPECT_FALSE (collections().getCollectionRow (unknown).has_value());
    EXPECT_FALSE (undoManager.canUndo());

    // Stopping needs no answer: the row goes, as one step of the history.
    utils->setFollowing (theirs, false);
    ASSERT_TRUE (waitForJobs());
    // Stopping to follow removes the row altogether, unlike deleting an own collection, whose row
    // remains with a deleted mark.
    EXPECT_FALSE (collections().getCollectionRow (theirs).has_value());
    // One action and nothing else: the other actions a change of collections can cause, such as
    // updates of positions, are not queued here.
    EXPECT_EQ (takeQueued().joinIntoString (" / "), juce::String (ServerQueueActionType::unfollowCollection));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_TRUE (collections().getCollectionRow (theirs).has_value()) << "undone: followed again";
    // The undo is queued as an action of its own, the opposite of the first, so the service will
    // be told about it as well.
    EXPECT_EQ (takeQueued().joinIntoString (" / "), juce::String (ServerQueueActionType::followCollection));
}

TEST_F (CollectionsUtilsTest, WithoutASharingLinkTheClipboardStaysAsItWas)
{
    juce::SystemClipboard::copyTextToClipboard ("what the user copied");
    utils->copySharingLink (addCollection ("Drums"));
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (logged ("No sharing link came for the collection").size(), 1);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "what the user copied");
}

TEST_F (CollectionsUtilsTest, SavedEditsReplaceTheCoverOnlyWhenTheUserDidNotJustDeleteTheirImage)
{
    // Two random ids, since juce::Uuid is not null by default. They are saved as tag2, tag1 and
    // compared as a list, so their order counts too.
    const juce::Uuid tag1, tag2;

    const struct
    {
        const char* label;
        bool hadUserImage;
        const char* imageName;
        bool userImage;
        const char* storedImage;
    } cases[] = {
        {"a new picture of the user's", false, "picked", true, "picked"},
        {"the user's picture deleted: the old cover waits for the automatic one", true, "", false, "old"},
        {"no name given keeps the cover", false, "", false, "old"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto id = addCollection ("Drums");
        auto before = row (id);
        before.userImage = c.hadUserImage;
        // Every case starts with the same cover, so a stored "old" means that it was kept.
        before.imageUrl.set ("old");
        ASSERT_TRUE (collections().storeRow (before));

        // An empty image name leaves the cover alone, but the mark for the user's own image is
        // taken over regardless: in the second case it goes from true to false while the cover
        // stays "old".
        utils->saveCollectionEdits (id, "Beats", "Kicks and snares", {tag2, tag1}, c.imageName, c.userImage);

        const auto after = row (id);
        EXPECT_EQ (after.name, "Beats");
        EXPECT_EQ (after.description, "Kicks and snares");
        EXPECT_EQ (after.tags, (std::vector<juce::Uuid>{tag2, tag1}));
        EXPECT_EQ (after.imageUrl.get(), c.storedImage);
        EXPECT_EQ (after.userImage, c.userImage);
    }

    // A generated cover replaces the row's; the same name again changes nothing.
    const auto id = addCollection ("Covered");
    takeQueued();
    utils->applyGeneratedCover (id, "generated");
    utils->applyGeneratedCover (id, "generated");
    EXPECT_EQ (row (id).imageUrl.get(), "generated");
    // Two calls, one action: the second finds the name already stored and queues nothing.
    EXPECT_EQ (takeQueued().size(), 1);
}

TEST_F (CollectionsUtilsTest, OneEditDialogAtATime)
{
    const auto id = addCollection ("Drums");
    utils->showEditDialog (id, 0);
    // The address identifies the dialog. The second request has to leave this same one open,
    // whatever its second argument says.
    auto* first = utils->getEditDialog();
    ASSERT_NE (first, nullptr);

    utils->showEditDialog (id, 1);
    EXPECT_EQ (utils->getEditDialog(), first);

    // Once closed (the dialog deletes itself), the next one opens.
    delete first;
    EXPECT_EQ (utils->getEditDialog(), nullptr);
    utils->showEditDialog (id, 3);
    EXPECT_NE (utils->getEditDialog(), nullptr);
}
//==============================================================================
/** The same helper with a client signed in to the stand-in web service on loopback. */
class CollectionsUtilsServiceTest : public CollectionsUtilsTest
{
protected:
    void SetUp() override
    {
        // The sign-in stores its login; the store's own user (whose folder holds the collection
        // databases) comes back at once, the client keeps its grant.
        auto& options = *zel::getAppOptions();
        // Both options are read before the sign-in overwrites them and are written back before the
        // base fixture sets itself up.
        const auto storeUser = options.getValue (SettingsKeys::username);
        const auto serverSelection = options.getValue (SettingsKeys::server_selection);
        ASSERT_TRUE (client.signIn());
        options.setValue (SettingsKeys::username, storeUser);
        options.setValue (SettingsKeys::server_selection, serverSelection);

        CollectionsUtilsTest::SetUp();
        // The base fixture has already made a helper with the store's client. The context now gets
        // the signed-in one, and the helper is made anew. The queue keeps its switched-off client.
        context.apiClient = client.api.get();
        makeUtils();
    }

    /** A file of the service's that this computer's library does not hold, in a folder. */
    CloudItemLite makeServiceFile (const juce::String& name)
    {
        const auto parent = juce::Uuid().toDashedString();
        const auto file = juce::Uuid().toDashedString();
        // The folder is created first, because the file created next names it as its parent.
        // Neither is written to the library here.
        EXPECT_EQ (client.api->createCloudItemFull (parent, {}, "Service folder", {}, {}, true, {}),
                   ServerOutcome::success);
        EXPECT_EQ (client.api->createCloudItem (file, parent, name), ServerOutcome::success);
        CloudItemLite entry;
        entry.uuid = juce::Uuid (file);
        entry.name = name;
        return entry;
    }

    // The sign-in stores a login; the options go back as they were after the test.
    const svtest::ScopedAppOption keptSelection{
        SettingsKeys::server_selection, zel::getAppOptions()->getValue (SettingsKeys::server_selection)};
    // These options are set to the value they already have; what counts is that the old value is
    // put back at the end. They stand above the client and are therefore restored after it has
    // gone.
    const svtest::ScopedAppOption keptUser{SettingsKeys::username,
                                           zel::getAppOptions()->getValue (SettingsKeys::username)};
    const svtest::ScopedAppOption keptKey{SettingsKeys::key1,
                                          zel::getAppOptions()->getValue (SettingsKeys::key1)};
    svapitest::SignedInClient client;
};

TEST_F (CollectionsUtilsServiceTest, TheSharingLinkAndEntriesUnknownHereComeFromTheService)
{
    // The service's record of an item this computer does not hold is added as it came, beside
    // the library's own item.
    const auto drums = addCollection ("Drums");
    const auto kick = addLibraryItem ("Kick");
    const auto fromService = makeServiceFile ("Snare from the service");

    utils->addCloudItemLiteToCollection (row (drums),
                                         {CloudItemLite::fromData (kick.getRowRecord()), fromService});
    ASSERT_TRUE (waitForJobs());
    // Both entries are resolved, so the count is two. The service's item is named first although
    // it came second in the list.
    EXPECT_EQ (statusText(), "Snare from the service and 1 other items were added to Drums")
        << "the service's record names the report";
    EXPECT_TRUE (logged ("Could not add one or more items to collection").isEmpty());

    {
        // The lease has a block of its own, so it is given back before the sharing part of the
        // test begins.
        SvCollections::CollectionDatabaseLease lease (collections(), drums);
        ASSERT_NE (lease.getDatabase(), nullptr);
        EXPECT_EQ (CloudItem::forUuid (*lease.getDatabase(), fromService.uuid).getName(),
                   "Snare from the service");
        EXPECT_TRUE (CloudItem::forUuid (*lease.getDatabase(), kick.getUuid()).isValid());
    }

    // The link the service gives goes onto the clipboard.
    SvCollectionRow shared;
    shared.id = drums;
    shared.name = "Drums";
    ASSERT_EQ (client.api->createCollection (shared), ServerOutcome::success);
    // Puts a known text on the clipboard, so that the link found afterwards must have come from
    // this call.
    juce::SystemClipboard::copyTextToClipboard ("what the user copied");

    utils->copySharingLink (drums);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               client.server.apiBase() + "/shared_collections/" + drums.toDashedString());
}
} // namespace collectionsutilstest
