// What the session's items still need (buying, downloading) and how their managers follow the
// library, downloads and purchases, over a real session and library.

#include <editor/mix_session_fixture.h>

#include <api/api_test_server.h>
#include <browser/sv_system_context.h>
#include <common/sv_account_refresh.h>
#include <editor/editor_action_manager.h>
#include <purchases/sv_purchase_action_manager.h>
#include <sync/sv_account_information.h>

#include <algorithm>
#include <map>

namespace actiontest
{
using mixtest::MixSessionFixture;

/** The purchases as the managers reach them: records what they are asked to buy, and lets the
    test tell the listeners that a purchase started or ended.
*/
struct FakePurchases : public PurchaseActions
{
    struct Call
    {
        // Held by value, so a test can look at the items after the caller's own vector is gone.
        std::vector<CloudItemLite> items;
        juce::Uuid id;
    };

    // Only records the request and starts nothing. A purchase moves on when the test calls
    // started() or finished() with the recorded id.
    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& id) override
    {
        calls.push_back ({items, id});
    }

    // The listeners are not owned. Adding one twice keeps a single entry, so it hears each report
    // once.
    void addPurchaseListener (Listener* l) override { listeners.addIfNotAlreadyThere (l); }
    void removePurchaseListener (Listener* l) override { listeners.removeAllInstancesOf (l); }

    void started (const juce::Uuid& id)
    {
        // Walks from the end so that a listener can remove itself during its own call without
        // making the loop skip another.
        for (int i = listeners.size(); --i >= 0;)
            listeners[i]->purchaseStarted (id);
    }

    void finished (const juce::Uuid& id, bool ok)
    {
        for (int i = listeners.size(); --i >= 0;)
            listeners[i]->purchaseFinished (id, ok);
    }

    std::vector<Call> calls;
    juce::Array<Listener*> listeners;
};

// Keeps the reported states in order, repeats included, so a test can check both the sequence and
// the absence of needless calls.
struct StateRecorder : public ItemActionManager::Listener
{
    void itemActionStateChanged (ItemActionManager*, int state) override { states.push_back (state); }
    void itemActionManagerDeleted (ItemActionManager*) override { ++deleted; }

    std::vector<int> states;
    int deleted = 0;
};

// Both kinds of report are recorded separately: summaries holds the lowest state passed with each
// summary change, managerChanges counts the calls about the set of managers.
struct SummaryRecorder : public EditorSessionActionManager::Listener
{
    void sessionActionStateChanged (int lowest) override { summaries.push_back (lowest); }
    void itemActionManagersChanged() override { ++managerChanges; }

    std::vector<int> summaries;
    int managerChanges = 0;
};

constexpr juce::uint64 beingDownloaded = CloudItemFlags::mask (CloudItemFlags::LOCAL_FILE_STATE_1); // state 2

class ItemActionsTest : public MixSessionFixture
{
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, so that whatever it builds from services already finds
        // the fake purchases in place.
        services.purchases = &purchases;
        MixSessionFixture::SetUp();
    }

    void TearDown() override
    {
        // Null in tests that never call makeActions(), and in those that reset the manager
        // themselves.
        if (actions != nullptr)
            actions->removeListener (&summary);

        // The manager was built on a reference to the session, so it has to go before the base
        // class takes the fixture down.
        actions.reset();
        MixSessionFixture::TearDown();
    }

    /** An item of the store that the library does not hold. */
    static CloudItemLite storeRecord (const juce::String& name, int points)
    {
        CloudItemLite record;
        // A default-constructed juce::Uuid is random, not null, so each record is a new item that
        // cannot already be in the library.
        record.uuid = juce::Uuid();
        record.name = name;
        // The points decide how an item that is not held is classed: 25 gives needsPurchase, -1
        // gives unknownPackOnly.
        record.points = points;
        record.productId = 101;
        return record;
    }

    /** A library row without its file. */
    CloudItemLite libraryRow (const juce::String& name, juce::uint64 flags = synced)
    {
        // The returned record carries only the uuid and name; the flags go into the database row,
        // which is where the manager has to find them.
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function returns a record.
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), record.uuid, pack, name, false, flags));
        return record;
    }

    EditorSessionActionManager& makeActions()
    {
        // Construction already creates managers for the sources the session has and works out the
        // summary. The recorder is added afterwards, so it does not hear that first summary;
        // sources set later need refreshItemActionManagers().
        actions = std::make_unique<EditorSessionActionManager> (services, *session);
        actions->addListener (&summary);
        return *actions;
    }

    /** Stores the record and makes it the track's source, as the audio player does. */
    void setSource (int index, const CloudItemLite& record) { session->setTrackSource (&track (index), record); }

    FakePurchases purchases;
    // Declared before actions and therefore destroyed after it, so the manager does not outlive
    // its listener.
    SummaryRecorder summary;
    std::unique_ptr<EditorSessionActionManager> actions;
};

//==============================================================================
TEST_F (ItemActionsTest, TheStateFollowsTheLibrary)
{
    // A database of a collection: it holds rows, but is not the user's library.
    CloudItemNotifier otherNotifier;
    LocalSampleDatabase other{juce::File(), juce::File(), nullptr, false, nullptr, &otherNotifier};
    ASSERT_TRUE (other.isReady());
    ASSERT_TRUE (svtest::insertLibraryRow (other.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));
    CloudItemLite inCollection;
    inCollection.uuid = juce::Uuid();
    inCollection.name = "Patch.wav";
    ASSERT_TRUE (svtest::insertLibraryRow (other.getDb(), inCollection.uuid, pack, "Patch.wav", false, synced));
    // A copy of the services in which only the database differs, so a change of result can come
    // only from where the row is held.
    auto collectionServices = services;
    collectionServices.database = &other;

    auto onDisk = addClickLoop ("OnDisk.wav");
    // If the record decided, -1 would make this a pack-only item. The expected state is available,
    // which shows that the held row and its file win.
    onDisk.points = -1; // the library's row counts, not what the record says

    // Each case pairs a record with the services to look it up in. The same kind of pack-only item
    // gives unknownPackOnly when nothing holds it and packOnly when the collection's database
    // does.
    const struct
    {
        const char* what;
        CloudItemLite record;
        const AppServices* where;
        int expected;
    } cases[] = {
        {"no item", CloudItemLite(), &services, ItemActionManager::noItem},
        {"sold on its own, not held", storeRecord ("Buy.wav", 25), &services, ItemActionManager::needsPurchase},
        {"pack-only, not held", storeRecord ("Patch.nki", -1), &services, ItemActionManager::unknownPackOnly},
        {"pack-only, held by a collection", inCollection, &collectionServices, ItemActionManager::packOnly},
        {"owned, file on disk", onDisk, &services, ItemActionManager::available},
        {"owned, being downloaded", libraryRow ("Coming.wav", synced | beingDownloaded), &services,
         ItemActionManager::downloading},
        {"owned, file missing", libraryRow ("Missing.wav"), &services, ItemActionManager::needsDownload},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ItemActionManager manager (*c.where, c.record);
        // Read straight after construction: the constructor itself works out the state, with no
        // refresh or message needed.
        EXPECT_EQ (manager.getState(), c.expected);
        // Only an available item starts at 1.0. One whose row says it is being downloaded starts
        // at 0.0, since no report has given a fraction yet.
        EXPECT_EQ (manager.getProgress(), c.expected == ItemActionManager::available ? 1.0 : 0.0);
    }
}

TEST_F (ItemActionsTest, DownloadReportsMoveTheStateAndOtherItemsAreIgnored)
{
    const auto record = libraryRow ("Missing.wav");
    ItemActionManager manager (services, record);
    StateRecorder recorder;
    manager.addListener (&recorder);
    ASSERT_EQ (manager.getState(), ItemActionManager::needsDownload);

    // The rows are one running sequence on a single manager, so their order matters: each starts
    // from the state the row before left. The failed report carries a fraction of 1.0 yet must put
    // progress back to 0.0, and a later report must be able to start the download again.
    const struct
    {
        bool ownItem;
        int status;
        double fraction;
        int state;
        double progress;
        bool active;
    } reports[] = {
        {false, ZThreadedDownloader::statusDownloading, 0.5, ItemActionManager::needsDownload, 0.0, false},
        {false, ZThreadedDownloader::statusFinished, 1.0, ItemActionManager::needsDownload, 0.0, false},
        {true, ZThreadedDownloader::statusNoLength, 0.25, ItemActionManager::downloading, 0.25, true},
        {true, ZThreadedDownloader::statusDownloading, 0.5, ItemActionManager::downloading, 0.5, true},
        {true, ZThreadedDownloader::statusFailed, 1.0, ItemActionManager::needsDownload, 0.0, false},
        {true, ZThreadedDownloader::statusDownloading, 0.1, ItemActionManager::downloading, 0.1, true},
        {true, ZThreadedDownloader::statusFinished, 1.0, ItemActionManager::available, 1.0, false},
    };

    for (const auto& r : reports)
    {
        SCOPED_TRACE (juce::String (r.status) + (r.ownItem ? " for the item" : " for another item"));
        // For a row about another item a fresh random uuid is sent, which cannot match the record,
        // so state and progress must stay as they were.
        manager.threadedDownloaderStatusChanged (r.ownItem ? record.uuid : juce::Uuid(), r.status, r.fraction);
        EXPECT_EQ (manager.getState(), r.state);
        EXPECT_DOUBLE_EQ (manager.getProgress(), r.progress);
        EXPECT_EQ (manager.isDownloadActive(), r.active);
    }

    // Told on changes only: 4 → 5, 5 → 4, 4 → 5, 5 → 6.
    EXPECT_EQ (recorder.states, (std::vector<int>{5, 4, 5, 6}));
    manager.removeListener (&recorder);
}

TEST_F (ItemActionsTest, APurchaseHoldsTheItemUntilItsOwnEnd)
{
    ItemActionManager manager (services, storeRecord ("Buy.wav", 25));
    ASSERT_EQ (manager.getState(), ItemActionManager::needsPurchase);
    // The manager registers with the purchases when it is constructed, before anything is bought;
    // otherwise it could miss the end of its purchase.
    ASSERT_TRUE (purchases.listeners.contains (&manager));

    manager.purchase();
    ASSERT_EQ (purchases.calls.size(), 1u);
    const auto id = purchases.calls[0].id;
    EXPECT_FALSE (id.isNull());
    // The manager keeps the id it passed to purchaseItems(). Matching later reports against it is
    // how it tells its own purchase from others.
    EXPECT_EQ (manager.getPendingPurchaseId(), id);
    ASSERT_EQ (purchases.calls[0].items.size(), 1u);
    EXPECT_EQ (purchases.calls[0].items[0], manager.getItemReference());
    // The state changes on the request itself: the fake has not called started() at this point.
    EXPECT_EQ (manager.getState(), ItemActionManager::purchasing);

    const juce::Uuid otherPurchase;
    purchases.started (otherPurchase);
    purchases.finished (otherPurchase, true);
    // A library change would normally lead back to needsPurchase here, as the item is still not
    // held. The pending id has to keep the state at purchasing.
    manager.cloudItemChanged (1);
    EXPECT_EQ (manager.getState(), ItemActionManager::purchasing) << "only its own purchase ends it";

    // The end clears the pending id even on failure. The state is then worked out afresh, and an
    // item that is still not held gives needsPurchase.
    purchases.finished (id, false);
    EXPECT_EQ (manager.getState(), ItemActionManager::needsPurchase);
    EXPECT_TRUE (manager.getPendingPurchaseId().isNull());
}

TEST_F (ItemActionsTest, WithoutPurchasesNothingIsShownAsBeingBought)
{
    auto withoutPurchases = services;
    withoutPurchases.purchases = nullptr;
    ItemActionManager manager (withoutPurchases, storeRecord ("Buy.wav", 25));

    // With no purchases to report an end, a manager that went to purchasing would stay there, so
    // the call has to leave the state alone.
    manager.purchase();
    EXPECT_EQ (manager.getState(), ItemActionManager::needsPurchase);
    EXPECT_TRUE (purchases.calls.empty());
}

TEST_F (ItemActionsTest, ListenersAreToldLastFirstAndMayRemoveThemselvesDuringTheCall)
{
    std::vector<juce::String> order;

    // Writes its name into a list shared by all the listeners, which gives the order of calls
    // across them, and can run an action in the middle of a call.
    struct Named : public ItemActionManager::Listener
    {
        Named (juce::String n, std::vector<juce::String>& o) : name (std::move (n)), order (o) {}

        void itemActionStateChanged (ItemActionManager* manager, int) override
        {
            order.push_back (name);

            // Calling an empty std::function throws, and only one of the three listeners gets an
            // action.
            if (onCall)
                onCall (*manager);
        }

        void itemActionManagerDeleted (ItemActionManager*) override { order.push_back (name + " gone"); }

        juce::String name;
        std::vector<juce::String>& order;
        std::function<void (ItemActionManager&)> onCall;
    };

    // Declared outside the block below, because the manager calls its remaining listeners when it
    // is destroyed at the end of that block.
    Named a ("a", order), b ("b", order), c ("c", order);

    {
        ItemActionManager manager (services, storeRecord ("Buy.wav", 5));
        manager.addListener (&a);
        manager.addListener (&b);
        manager.addListener (&b); // once only
        manager.addListener (&c);

        // c is the last added and so is called first. It removes itself and b, shrinking the list
        // from three to one during the walk. b must then not be called, the walk must not read
        // past the new end, and a must still get its turn.
        c.onCall = [&] (ItemActionManager& m)
        {
            m.removeListener (&c);
            m.removeListener (&b);
        };

        manager.setState (ItemActionManager::purchasing);
        EXPECT_EQ (order, (std::vector<juce::String>{"c", "a"}));

        order.clear();
        manager.setState (ItemActionManager::purchasing);
        EXPECT_TRUE (order.empty()) << "the same state tells nobody";
    }

    // Only a is still registered when the manager is destroyed. That b is absent also shows its
    // second addListener() left no extra entry, since it was removed just once.
    EXPECT_EQ (order, (std::vector<juce::String>{"a gone"}));
}

//==============================================================================
TEST_F (ItemActionsTest, ASessionWithoutSourcesHasNoManagersAndTellsNobody)
{
    auto& manager = makeActions();
    // Changes of the managers are told through messages, so the queue has to be emptied before the
    // zero count below means anything.
    svtest::deliverPendingMessages();

    EXPECT_EQ (manager.getNumItemActionManagers(), 0);
    EXPECT_EQ (manager.lowestUsedState, ItemActionManager::noItem);
    EXPECT_TRUE (summary.summaries.empty());
    EXPECT_EQ (summary.managerChanges, 0);
    EXPECT_FALSE (manager.hasExportableItem());
    EXPECT_FALSE (manager.isReadyForMixExport());

    // An item the session keeps no record of gets no manager.
    const juce::Uuid unknown;
    // Sets only the uuid on the track, without going through setTrackSource(), so the session has
    // no record to build a manager from.
    track (0).setSourceUuid (unknown);
    EXPECT_EQ (manager.getOrCreateItemActionManager (unknown), nullptr);
    EXPECT_EQ (manager.getTrackSourceFile (0), "");
    // The tracks run from 0 to 7, so -1 and 8 lie just outside either end and must give an empty
    // name.
    EXPECT_EQ (manager.getTrackSourceFile (-1), "");
    EXPECT_EQ (manager.getTrackSourceFile (8), "");
}

TEST_F (ItemActionsTest, TheSummaryCountsTheAudibleTracks)
{
    // Tracks 0 to 2 must be bought, track 3 downloaded.
    for (int i = 0; i < 3; ++i)
        setSource (i, storeRecord ("Buy" + juce::String (i) + ".wav", 5 + i));

    setSource (3, libraryRow ("Missing.wav"));
    auto& manager = makeActions();
    ASSERT_EQ (manager.getNumItemActionManagers(), 4);

    // The plain counts cover every source, while the Used ones cover only the tracks that are
    // heard. With track 1 both muted and soloed, solo wins: it alone is heard, giving 1 of 3 to
    // buy and 0 of 1 to download. Soloing the empty track 6 leaves no heard item, so the lowest
    // state is 7, noItem.
    const struct
    {
        const char* what;
        std::vector<int> muted, soloed;
        int lowest, toPurchase, toPurchaseUsed, toDownload, toDownloadUsed;
    } cases[] = {
        {"all heard", {}, {}, 0, 3, 3, 1, 1},
        {"buying tracks muted", {0, 1, 2}, {}, 4, 3, 0, 1, 1},
        {"one muted", {1}, {}, 0, 3, 2, 1, 1},
        {"download track soloed", {}, {3}, 4, 3, 0, 1, 1},
        {"a muted track soloed is heard", {1}, {1}, 0, 3, 1, 1, 0},
        {"an empty track soloed", {}, {6}, 7, 3, 0, 1, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Mutes are set on all eight tracks and the solos cleared in every round, so no case
        // inherits anything from the one before.
        for (int i = 0; i < 8; ++i)
            track (i).setMute (std::find (c.muted.begin(), c.muted.end(), i) != c.muted.end());

        session->clearSolo();

        for (int i : c.soloed)
            session->addSoloIndex (i, false);

        manager.updateSummary();
        EXPECT_EQ (manager.lowestUsedState, c.lowest);
        EXPECT_EQ (manager.numToPurchase, c.toPurchase);
        EXPECT_EQ (manager.numToPurchaseUsed, c.toPurchaseUsed);
        EXPECT_EQ (manager.numToDownload, c.toDownload);
        EXPECT_EQ (manager.numToDownloadUsed, c.toDownloadUsed);
        // The list to buy follows the heard tracks, so it matches toPurchaseUsed and not
        // toPurchase: 2 items in the case with one track muted.
        EXPECT_EQ ((int)manager.getItemsToPurchase().size(), c.toPurchaseUsed);
    }
}

TEST_F (ItemActionsTest, ListenersHearChangesOnlyAndOneManagerChangePerBurst)
{
    for (int i = 0; i < 3; ++i)
        setSource (i, storeRecord ("Buy" + juce::String (i) + ".wav", 5));

    // Let the session settle first, so that only the calls below refresh the managers.
    struct ContentCounter : public EditorSession::Listener
    {
        void sessionContentChanged (EditorSession&) override { ++count; }
        int count = 0;
    } content;

    session->addListener (&content);
    // Waits for at least one content report as well as for the end of loading; isLoading() alone
    // could be false before the pending work has begun.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return content.count > 0 && !session->isLoading(); }));
    session->removeListener (&content);

    // The three managers exist as soon as this returns, but the listener call about them is still
    // queued, which is why the count below is 0 until the messages are delivered.
    auto& manager = makeActions();
    EXPECT_EQ (manager.getNumItemActionManagers(), 3);
    EXPECT_EQ (summary.managerChanges, 0) << "told asynchronously";
    svtest::deliverPendingMessages();
    EXPECT_EQ (summary.managerChanges, 1);
    EXPECT_EQ (manager.lowestUsedState, ItemActionManager::needsPurchase);
    EXPECT_EQ (manager.numToPurchase, 3);
    ASSERT_TRUE (summary.summaries.empty()) << "worked out before anyone listened";

    // Three refreshes in a row before any message is delivered: their notices have to merge into
    // one call, taking the count from 1 to 2 and not to 4.
    for (int i = 0; i < 3; ++i)
    {
        manager.refreshItemActionManagers();
        manager.updateSummary();
    }

    svtest::deliverPendingMessages();
    EXPECT_EQ (summary.managerChanges, 2) << "one call for the burst; existing managers count as found";
    EXPECT_TRUE (summary.summaries.empty()) << "nothing changed";

    // A source that goes away takes its manager with it, and the counts change.
    session->setTrackSource (&track (2), CloudItemLite());
    // The summary is updated within this call, without waiting for messages. The lowest state
    // stays 0, but the number to buy falls from 3 to 2, and a changed count alone is enough to
    // tell the listeners.
    manager.refreshItemActionManagers();
    EXPECT_EQ (manager.getNumItemActionManagers(), 2);
    EXPECT_EQ (manager.numToPurchase, 2);
    EXPECT_EQ (summary.summaries, (std::vector<int>{0}));
}

TEST_F (ItemActionsTest, DownloadProgressCountsTheOwnedItems)
{
    auto& manager = makeActions();
    auto progress = manager.getDownloadProgress();
    EXPECT_EQ (progress.progress, 1.0) << "nothing waiting";
    EXPECT_EQ (progress.waiting, 0);

    const auto waiting = libraryRow ("Waiting.wav");
    const auto coming = libraryRow ("Coming.wav");
    setSource (0, waiting);
    setSource (1, coming);
    setSource (2, addClickLoop ("Here.wav"));
    setSource (3, storeRecord ("Buy.wav", 5));
    // The sources were set after the manager was built, so their item managers are brought in here
    // before one of them is looked up.
    manager.refreshItemActionManagers();

    // The report goes straight to one item's manager, so no real download has to run.
    manager.getOrCreateItemActionManager (coming.uuid)
        ->threadedDownloaderStatusChanged (coming.uuid, ZThreadedDownloader::statusDownloading, 0.5);

    progress = manager.getDownloadProgress();
    // The mean over the three owned items, 1.5 / 3 = 0.5. The item still to be bought is left out;
    // counting it would give 1.5 / 4 = 0.375.
    EXPECT_DOUBLE_EQ (progress.progress, (0.0 + 0.5 + 1.0) / 3.0);
    // Only the item in needsDownload counts as waiting, not the one whose download has begun.
    EXPECT_EQ (progress.waiting, 1);
}

TEST_F (ItemActionsTest, ExportableItemsAndPackOnlyTracks)
{
    // The last extension decides: "Loop.final.wav" counts and "Loop.wav.txt" does not. An item
    // still to be bought can be exportable, but the pack-only state rules out even a .wav.
    const struct
    {
        const char* name;
        int forcedState;
        bool exportable;
    } cases[] = {
        {"Loop.final.wav", ItemActionManager::needsPurchase, true},
        {"Beat.rx2", ItemActionManager::needsPurchase, true},
        {"Loop.wav", ItemActionManager::packOnly, false},
        {"Patch.nki", ItemActionManager::needsPurchase, false},
        {"Loop.wav.txt", ItemActionManager::available, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setSource (0, storeRecord (c.name, 5));
        auto& manager = makeActions();
        auto* item = manager.getItemActionManagerForTrack (&track (0));
        ASSERT_NE (item, nullptr);
        // Forced, because a store record with 5 points would otherwise be in needsPurchase in
        // every row.
        item->setState (c.forcedState);

        EXPECT_EQ (manager.hasExportableItem(), c.exportable);
        EXPECT_EQ (manager.getPackOnlyTrackIndices(),
                   c.forcedState == ItemActionManager::packOnly ? juce::Array<int> ({0}) : juce::Array<int>());
        // Each round builds its own manager, so this one is taken down in the same order as in
        // TearDown(): the listener first, then the manager.
        actions->removeListener (&summary);
        actions.reset();
    }
}

TEST_F (ItemActionsTest, BuyingTheUsedItemsMarksThemOnlyForItsOwnPurchase)
{
    setSource (0, storeRecord ("Heard.wav", 5));
    setSource (1, storeRecord ("Muted.wav", 10));
    track (1).setMute (true);
    auto& manager = makeActions();
    auto* heard = manager.getItemActionManagerForTrack (&track (0));
    auto* muted = manager.getItemActionManagerForTrack (&track (1));
    ASSERT_NE (heard, nullptr);
    ASSERT_NE (muted, nullptr);

    // Returns the number of items asked for. The muted one is left out, so the answer is 1
    // although two items could be bought.
    EXPECT_EQ (manager.purchaseUsedItems(), 1);
    ASSERT_EQ (purchases.calls.size(), 1u);
    ASSERT_EQ (purchases.calls[0].items.size(), 1u);
    EXPECT_EQ (purchases.calls[0].items[0].uuid, heard->getItemReference().uuid);
    EXPECT_EQ (purchases.calls[0].id, manager.getLastPurchaseId());
    EXPECT_TRUE (purchases.listeners.contains (&manager));

    // Up to here the item has not moved: the request alone does not mark it, only a started report
    // that carries the session's own purchase id.
    purchases.started (juce::Uuid()); // someone else's purchase
    EXPECT_EQ (heard->getState(), ItemActionManager::needsPurchase);
    EXPECT_EQ (manager.lowestUsedState, ItemActionManager::needsPurchase);

    purchases.started (manager.getLastPurchaseId());
    EXPECT_EQ (heard->getState(), ItemActionManager::purchasing);
    EXPECT_EQ (muted->getState(), ItemActionManager::needsPurchase) << "not heard: not in the purchase";
    // The heard track is the only one that counts, so the lowest state rises from 0 to 3 even
    // though the muted item is still at 0.
    EXPECT_EQ (manager.lowestUsedState, ItemActionManager::purchasing);

    // The library still does not hold the item, so working the state out afresh would give
    // needsPurchase; the running purchase has to override that.
    heard->refreshState();
    EXPECT_EQ (heard->getState(), ItemActionManager::purchasing) << "held while the purchase runs";

    purchases.finished (manager.getLastPurchaseId(), false);
    EXPECT_EQ (heard->getState(), ItemActionManager::needsPurchase) << "a failed purchase leaves nothing being bought";
    EXPECT_EQ (manager.lowestUsedState, ItemActionManager::needsPurchase);
}

//==============================================================================
/** The session's items bought through the purchase manager from the stand-in web service. */
class UsedItemsPurchaseTest : public ::testing::Test
{
protected:
    // The order matters: the account needs a signed-in client, the purchase manager a filled
    // context, the session filled services, and the action manager the session.
    void SetUp() override
    {
        ASSERT_TRUE (client.signIn());
        ASSERT_TRUE (library.isReady());
        client.server.setPointsBalance (svapitest::user, 100);
        account = std::make_unique<SvAccountInformation> (*client.api, client.bus);
        // Waits until the account has the 100 points, so that the purchases below, at 25 points,
        // start from a known balance.
        ASSERT_TRUE (
            svtest::refreshAccountUntil (*account, [&] { return account->getPointsBalance() == 100; }));

        context.apiClient = client.api.get();
        context.messageManager = &client.bus;
        context.localDatabase = &library;
        context.accountInformation = account.get();
        context.appOptions = zel::getAppOptions();
        purchaseManager = std::make_unique<PurchaseActionManager> (context, nullptr);

        services.api = client.api.get();
        services.database = &library;
        services.messageBus = &client.bus;
        services.purchases = purchaseManager.get();
        services.undoManager = &undoManager;
        services.options = &options;
        session = std::make_unique<EditorSession> (services);
        actions = std::make_unique<EditorSessionActionManager> (services, *session);
    }

    void TearDown() override
    {
        // The item belongs to actions, so the recorder has to be removed while that manager still
        // exists.
        if (item != nullptr)
            item->removeListener (&recorder);

        actions.reset();
        session.reset();
        purchaseManager.reset();
        account.reset();
        // Runs last, so that messages still queued are delivered while the bus and the library,
        // which are members, are alive.
        svtest::deliverPendingMessages();
    }

    /** An item of the stand-in's product 101, on track 0, followed by the recorder. */
    void useProductItem (int index, int points)
    {
        // Both numbers are padded to six digits to fill the last group of the uuid: index 2 gives
        // a uuid ending in 000101000002.
        record.uuid = juce::Uuid (juce::String::formatted ("5e1f0000-0000-4000-8000-%06d%06d", 101, index));
        record.name = "Product 101 item " + juce::String (index) + ".wav";
        record.points = points;
        record.productId = 101;
        session->setTrackSource (session->getTrack (0), record);
        actions->refreshItemActionManagers();
        item = actions->getItemActionManagerForTrack (session->getTrack (0));
        // A fatal failure here returns only from this helper, which is why the tests call it
        // inside ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE (item, nullptr);
        ASSERT_EQ (item->getState(), ItemActionManager::needsPurchase);
        item->addListener (&recorder);
    }

    /** The states told, without repeats. */
    std::vector<int> statesTold() const
    {
        std::vector<int> states;

        // Drops only neighbouring repeats, so a later return to an earlier state still shows: 3,
        // 3, 0, 3 becomes 3, 0, 3.
        for (int s : recorder.states)
            if (states.empty() || states.back() != s)
                states.push_back (s);

        return states;
    }

    svapitest::SignedInClient client;
    svtest::TempFolder libraryFolder, optionsFolder;
    // Declared before the library, so the option is in force when the library is constructed and
    // is put back only after the library is gone.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    // Takes pointers to the bus and the notifier, so both are declared above it and outlive it.
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, &client.bus, &notifier};
    zel::AppOptions options{optionsFolder / "app_options.xml"};
    juce::UndoManager undoManager;
    std::unique_ptr<SvAccountInformation> account;
    SystemContext context;
    svtest::RecordingNotify notify;
    std::unique_ptr<PurchaseActionManager> purchaseManager;
    AppServices services;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<EditorSessionActionManager> actions;
    CloudItemLite record;
    // Not owned: it points into actions and is valid only as long as that manager keeps the item.
    ItemActionManager* item = nullptr;
    StateRecorder recorder;
};

/** What a downloader reports about the items it is asked to watch. */
struct DownloaderReports : public ZThreadedDownloader::Listener
{
    void threadedDownloaderStatusChanged (const juce::Uuid& uuid, int status, double) override
    {
        statuses[uuid].push_back (status);
    }

    bool ended (const juce::Uuid& uuid) const
    {
        // Uses find() because operator[] would add an empty entry, and a test counts entries to
        // show that an item was never reported.
        const auto found = statuses.find (uuid);
        // An item is taken as ended when its latest status is 3 or more; one with no report has
        // not ended.
        return found != statuses.end() && !found->second.empty() && found->second.back() >= 3;
    }

    std::map<juce::Uuid, std::vector<int>> statuses;
};

TEST_F (UsedItemsPurchaseTest, AConfirmedPurchaseIsBoughtThenDownloaded)
{
    // With this option off the bought item stays at needsDownload, where the wait below can see
    // it, and the test sends the download reports itself.
    svtest::ScopedAppOption smallFiles ("auto_download_small_files", false);
    ASSERT_NO_FATAL_FAILURE (useProductItem (2, 25));
    // Has to be set before the purchase, which puts its question to the user while it is being
    // started.
    notify.nextAnswer = true;

    EXPECT_EQ (actions->purchaseUsedItems(), 1);
    ASSERT_FALSE (notify.shown.empty());
    EXPECT_EQ (notify.shown[0].message, "Do you want to spend 25 points on 1 items?");

    // Waits for both, as the library holding the item and its manager having noticed are separate
    // steps.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return library.containsItem (record.uuid) && item->getState() == ItemActionManager::needsDownload; }));
    EXPECT_EQ (client.server.countRequests ("/api/shop/buy.xml"), 1);
    EXPECT_EQ (actions->numToDownloadUsed, 1);

    // The downloader's reports of a download with a file.
    item->threadedDownloaderStatusChanged (record.uuid, ZThreadedDownloader::statusDownloading, 0.5);
    EXPECT_EQ (item->getState(), ItemActionManager::downloading);
    // The bought item is the only one owned, so its own 0.5 is also the mean.
    EXPECT_DOUBLE_EQ (actions->getDownloadProgress().progress, 0.5);
    item->threadedDownloaderStatusChanged (record.uuid, ZThreadedDownloader::statusFinished, 1.0);

    // One pass through purchasing, needsDownload, downloading and available, with no step back to
    // needsPurchase in between.
    EXPECT_EQ (statesTold(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ (actions->lowestUsedState, ItemActionManager::available);
}

TEST_F (UsedItemsPurchaseTest, DownloadMessagesQueueTheLibrarysItemsOnTheSessionsDownloader)
{
    // A library item whose download the stand-in cannot serve: it ends without a file.
    const juce::Uuid held;
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), held, SpecialUuids::rootItem, "Held.wav", false,
                                           CloudItemFlags::mask (CloudItemFlags::SYNCED)));
    const juce::Uuid unknown;

    DownloaderReports reports;
    actions->getDownloader()->addListener (&reports);

    client.bus.post<EditorSessionActionManager::DownloadItemMessage> (unknown);
    client.bus.post<EditorSessionActionManager::DownloadItemsMessage> (std::vector<juce::Uuid>{unknown, held});
    // The first message names only the unknown item, the second both. The held item's end shows
    // that the second was handled, so the unknown one had its chance to be queued too.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return reports.ended (held); }));
    EXPECT_EQ (reports.statuses.count (unknown), 0u) << "only what the library holds is queued";

    // Without this the old final status would satisfy the next wait at once, and the second
    // download would not be tested.
    reports.statuses.clear();
    client.bus.post<EditorSessionActionManager::DownloadItemMessage> (held);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return reports.ended (held); }));
    // The reports object is local to the test, while the downloader goes on until the actions are
    // reset in TearDown().
    actions->getDownloader()->removeListener (&reports);
}

TEST_F (UsedItemsPurchaseTest, ARefusedQuestionLeavesTheItemToBuy)
{
    ASSERT_NO_FATAL_FAILURE (useProductItem (2, 25));
    notify.nextAnswer = false;

    EXPECT_EQ (actions->purchaseUsedItems(), 1);
    item->purchase(); // the item's own buy button, refused as well
    // Still purchasing although the answer is already no: the refusal reaches the item later,
    // through messages.
    EXPECT_EQ (item->getState(), ItemActionManager::purchasing);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return item->getState() == ItemActionManager::needsPurchase; }));
    // Delivers what is left in the queue, so that a late state change from either of the two
    // refused purchases would show in the recorded states.
    svtest::deliverPendingMessages();
    EXPECT_EQ (statesTold(), (std::vector<int>{3, 0}));
    EXPECT_EQ (actions->lowestUsedState, ItemActionManager::needsPurchase);
    // The refusal has to stop the purchase before anything is sent, so the server must have seen
    // no buy request at all.
    EXPECT_EQ (client.server.countRequests ("/api/shop/buy.xml"), 0);
    EXPECT_FALSE (library.containsItem (record.uuid));
}
} // namespace actiontest
