// Operations over library items: the question before large changes, the walk through folders
// (each file once, folders on request, other libraries' items skipped with a notice), the limit,
// "CANCEL" and a throwing callback that both leave the work done committed and the library free
// for the next writer, the progress of a walk without a total, the periodic renewal of the
// transaction, the overlay's layout and the worker's edits entering the undo manager as one step.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_items_background_operation.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace itemsoperationtest
{
namespace Op = SvItemsBackgroundOperation;

/** An edit that counts how often it was performed and undone. */
class CountingEdit : public juce::UndoableAction
{
public:
    // The counters are held by reference, so an edit must not be performed or undone after they go
    // out of scope. Destroying it later is harmless, as it touches neither counter then.
    explicit CountingEdit (std::atomic<int>& performsToCount, std::atomic<int>& undosToCount)
        : performs (performsToCount), undos (undosToCount)
    {
    }

    // Runs on the operation's worker for the first pass and on the test's thread for a redo, hence
    // the atomic counters.
    bool perform() override
    {
        ++performs;
        return true;
    }

    bool undo() override
    {
        ++undos;
        return true;
    }

private:
    std::atomic<int>& performs;
    std::atomic<int>& undos;
};

//==============================================================================
class ItemsBackgroundOperationTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running. The 800 by 600 size is what the
    // pixel positions in the overlay test are worked out from.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        ASSERT_TRUE (storeDb.isReady());
        parent.setSize (800, 600);
    }

    void TearDown() override
    {
        // A failed test may leave an operation running; its overlay must go before the library.
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
    }

    /** A row of the database; a null parent puts it below the root. */
    static CloudItem addItem (LocalSampleDatabase& database, const juce::String& name, const CloudItem& parentFolder,
                              bool folder)
    {
        auto* insert = database.getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) values (?, 0, ?, ?, ?, 0)");
        StatementResetter resetter (insert);
        // A default-constructed juce::Uuid is a fresh random one, so rows may share a name and
        // still be told apart.
        const juce::Uuid uuid;
        insert->bindText (1, name);
        insert->bindUuid (2, parentFolder.isNull() ? SpecialUuids::rootItem : parentFolder.getUuid());
        insert->bindUuid (3, uuid);
        insert->bindInt (4, folder ? 1 : 0);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE (insert->step());
        return CloudItem::forUuid (database, uuid);
    }

    /** Sets a row's name on the calling thread's connection. */
    static void setName (LocalSampleDatabase& database, const juce::Uuid& item, const juce::String& name)
    {
        auto* update = database.getDb().prepare ("UPDATE CLOUDITEMS SET name=? WHERE itemuuid=?");
        StatementResetter resetter (update);
        update->bindText (1, name);
        update->bindUuid (2, item);
        EXPECT_TRUE (update->step());
    }

    // Writes the link without checking for cycles, which lets the folder loop test make two
    // folders each other's parent.
    static void setParent (LocalSampleDatabase& database, const juce::Uuid& item, const juce::Uuid& newParent)
    {
        auto* update = database.getDb().prepare ("UPDATE CLOUDITEMS SET parentuuid=? WHERE itemuuid=?");
        StatementResetter resetter (update);
        update->bindUuid (1, newParent);
        update->bindUuid (2, item);
        EXPECT_TRUE (update->step());
    }

    // Called from perItem, so the update runs on the worker while the operation's transaction is
    // open. Whether "done" can be read afterwards therefore tells whether that transaction was
    // committed.
    static void markDone (CloudItem* item) { setName (*item->getDatabase(), item->getUuid(), "done"); }

    // The default folder is a null item, which addItem places below the root. Names are numbered
    // from zero, so a count of 3 gives f0.wav, f1.wav and f2.wav, in that order in the result.
    std::vector<CloudItem> addFiles (int count, const CloudItem& folder = {}, const juce::String& prefix = "f")
    {
        std::vector<CloudItem> files;
        // One transaction spans the whole batch and ends with this function, so it is closed
        // before a test starts an operation on the same library.
        const ScopedTransaction transaction (db.getDb());

        for (int i = 0; i < count; ++i)
            files.push_back (addItem (db, prefix + juce::String (i) + ".wav", folder, false));

        return files;
    }

    /** The names the operation's perItem saw, in order. */
    struct Walk
    {
        // Guards the appends made by the worker. The tests read the names after runToEnd, without
        // taking the lock.
        std::mutex lock;
        std::vector<juce::String> names;
        bool completed = false;
    };

    // The callbacks keep a reference to the walk, so it has to outlive the operation. onStart and
    // onFinish stay unset, which means these walks also cover operations that lack them.
    Op::Callbacks recordingCallbacks (Walk& walk)
    {
        Op::Callbacks callbacks;
        callbacks.perItem = [&walk] (CloudItem* item)
        {
            const std::lock_guard<std::mutex> guard (walk.lock);
            walk.names.push_back (item->getName());
        };
        callbacks.onComplete = [&walk] { walk.completed = true; };
        return callbacks;
    }

    // A failed ASSERT leaves this helper and not the test that called it, so the caller still goes
    // on to its own expectations.
    void runToEnd (Walk& walk) { ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return walk.completed; })); }

    // Looks the row up again by its uuid, so the result does not depend on whether the item passed
    // in still holds the name it was created with.
    juce::String nameOf (const CloudItem& item) { return CloudItem::forUuid (db, item.getUuid()).getName(); }

    svtest::RecordingNotify notify;
    // Declared before both databases because they are given its address; members are destroyed in
    // reverse order, so it also outlives them.
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    LocalSampleDatabase storeDb{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    juce::Component parent;
    juce::UndoManager undoManager;
    // Declared last so that it is destroyed first, while the database, parent component and undo
    // manager it was given still exist.
    SvItemsBackgroundOperationManager operations{db, parent, undoManager};
};

//==============================================================================
TEST_F (ItemsBackgroundOperationTest, LargeChangesAreConfirmedCountingTheFilesBelowSelectedFolders)
{
    const auto folder = addItem (db, "Pack", {}, true);
    addFiles (150, folder, "in");
    const auto loose = addFiles (201);

    std::vector<CloudItem> folderAndSixty{folder};
    folderAndSixty.insert (folderAndSixty.end(), loose.begin(), loose.begin() + 60);

    struct Case
    {
        const char* what;
        std::vector<CloudItem> items;
        int flags, expectedCount;
    };

    // A selected folder counts as an item itself: 1 + 150 inside + 60 loose = 211. Without
    // descending its contents drop out, leaving 1 + 60 = 61.
    const Case cases[] = {
        {"200 files", {loose.begin(), loose.begin() + 200}, 0, 200},
        {"201 files", loose, 0, 201},
        {"a folder of 150 and 60 files", folderAndSixty, 0, 211},
        {"the same without descending", folderAndSixty, Op::noDescent, 61},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SvItemsBackgroundOperationManager::countAffectedItems (c.items, c.flags), c.expectedCount);

        // The recorder is shared by all cases, so old entries would spoil the check for exactly
        // one question.
        notify.shown.clear();
        notify.nextAnswer = false;
        Walk walk;
        // True comes back even when the question is answered with "No", so the result does not
        // tell whether work began; isRunning does. The last argument, -1, sets no limit.
        EXPECT_TRUE (operations.startOperation (recordingCallbacks (walk), c.flags, c.items, -1));

        // Strictly greater, so a count equal to the threshold starts without a question. Reading
        // the constant keeps the expectation in step if its value is changed.
        const bool asks = c.expectedCount > SvItemsBackgroundOperationManager::confirmationThreshold;

        if (asks)
        {
            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown[0].title, "Lots of items selected");
            EXPECT_EQ (notify.shown[0].message,
                       "This will affect " + juce::String (c.expectedCount) + " items. Continue?");
            EXPECT_EQ (notify.shown[0].width, 450);
            EXPECT_FALSE (operations.isRunning()); // "No": nothing happens
        }
        else
        {
            EXPECT_TRUE (notify.shown.empty());
            runToEnd (walk);
        }
    }
}

TEST_F (ItemsBackgroundOperationTest, FoldersAreWalkedOnceWithTheirContentsAsTheFlagsSay)
{
    const auto pack = addItem (db, "Pack", {}, true);
    const auto inPack = addItem (db, "a.wav", pack, false);
    const auto sub = addItem (db, "Sub", pack, true);
    addItem (db, "b.wav", sub, false);
    const auto loose = addItem (db, "c.wav", {}, false);

    // The file inside the selected folder is reached through the folder, not a second time.
    const std::vector<CloudItem> selection{inPack, pack, loose};

    struct Case
    {
        int flags;
        std::vector<juce::String> expected;
    };

    // The order of the names is compared too. With includeFolders, "Pack" comes before "a.wav"
    // although the file was selected first, which shows the file was reached through its folder.
    // With noDescent the folder no longer leads to it, so the file is visited in its own right, in
    // selection order. The last case shows that those two flags leave the walk as it is with no
    // flags.
    const Case cases[] = {
        {0, {"a.wav", "b.wav", "c.wav"}},
        {Op::includeFolders, {"Pack", "a.wav", "Sub", "b.wav", "c.wav"}},
        {Op::noDescent, {"a.wav", "c.wav"}},
        {Op::noDescent | Op::includeFolders, {"a.wav", "Pack", "c.wav"}},
        {Op::noTransaction | Op::callerFlag, {"a.wav", "b.wav", "c.wav"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        Walk walk;
        ASSERT_TRUE (operations.startOperation (recordingCallbacks (walk), c.flags, selection, -1));
        runToEnd (walk);
        EXPECT_EQ (walk.names, c.expected);
    }
}

TEST_F (ItemsBackgroundOperationTest, FolderLoopsInTheLibraryEndTheWalk)
{
    // Two folders that are each other's parent, below a selected one: every row is visited once.
    const auto top = addItem (db, "Top", {}, true);
    const auto first = addItem (db, "First", top, true);
    const auto second = addItem (db, "Second", first, true);
    addItem (db, "x.wav", second, false);
    // Moves "First" from "Top" to below "Second", closing the loop. "Top" no longer leads to the
    // pair, so the walk has to begin at the selected folders themselves.
    setParent (db, first.getUuid(), second.getUuid());

    // The 1 is x.wav: folders passed on the way are not counted, and coming round to "First" again
    // neither repeats the file nor goes on forever.
    EXPECT_EQ (SvItemsBackgroundOperationManager::countFilesBelow (CloudItem::forUuid (db, first.getUuid())), 1);

    // Each of the two lies below the other, so leaving out selected items that have a selected
    // ancestor must not leave out both. The items are fetched again because their parents were
    // changed after they were created.
    const std::vector<CloudItem> selection{CloudItem::forUuid (db, first.getUuid()),
                                           CloudItem::forUuid (db, second.getUuid())};
    Walk walk;
    ASSERT_TRUE (operations.startOperation (recordingCallbacks (walk), Op::includeFolders, selection, -1));
    runToEnd (walk);
    EXPECT_EQ (walk.names.size(), 3u); // the two folders and the file, whichever is taken as the top
    EXPECT_EQ (std::count (walk.names.begin(), walk.names.end(), "x.wav"), 1);
}

TEST_F (ItemsBackgroundOperationTest, ItemsOfOtherLibrariesAreSkippedAndCountedInOneNotice)
{
    std::vector<CloudItem> storeItems;

    for (int i = 0; i < 3; ++i)
        storeItems.push_back (addItem (storeDb, "store" + juce::String (i) + ".wav", {}, false));

    const auto own = addFiles (1).front();

    struct Case
    {
        int numStoreItems, flags;
        size_t expectedVisits;
        juce::String title, message;
    };

    // Three foreign items and one own file give one visit and a single notice for all three. With
    // skipOwnershipTest the same selection gives 3 + 1 = 4 visits and no notice.
    const Case cases[] = {
        {1, 0, 1, "Unpurchased item selected", "You need to buy this item first."},
        {3, 0, 1, "Unpurchased items selected", "3 items were not processed.  You do not own them."},
        {3, Op::skipOwnershipTest, 4, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numStoreItems);
        notify.shown.clear();
        std::vector<CloudItem> selection (storeItems.begin(), storeItems.begin() + c.numStoreItems);
        // The own file goes last, so it is visited only if the walk carries on past the skipped
        // items.
        selection.push_back (own);

        Walk walk;
        ASSERT_TRUE (operations.startOperation (recordingCallbacks (walk), c.flags, selection, -1));
        runToEnd (walk);
        EXPECT_EQ (walk.names.size(), c.expectedVisits);

        if (c.title.isEmpty())
        {
            EXPECT_TRUE (notify.shown.empty());
        }
        else
        {
            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown[0].title, c.title);
            EXPECT_EQ (notify.shown[0].message, c.message);
        }
    }
}

TEST_F (ItemsBackgroundOperationTest, TheLimitCountsEntriesInsideFoldersAndAtTheTop)
{
    const auto folder = addItem (db, "Pack", {}, true);
    addFiles (30, folder);
    const auto loose = addFiles (30, {}, "loose");

    // Both selections hold 30 files and stop at 10. The first is a single selected entry, so its
    // limit has to be applied while descending; the folder itself is not visited, as
    // includeFolders is not set.
    for (const auto& selection : {std::vector<CloudItem>{folder}, loose})
    {
        Walk walk;
        ASSERT_TRUE (operations.startOperation (recordingCallbacks (walk), 0, selection, 10));
        runToEnd (walk);
        EXPECT_EQ (walk.names.size(), 10u);
    }
}

TEST_F (ItemsBackgroundOperationTest, CancelStopsTheWalkAndKeepsWhatWasDone)
{
    const auto files = addFiles (20);
    // These two events hold the worker inside the third item until the cancel request has
    // registered. Without them the walk could get through all 20 files before the click was
    // handled.
    juce::WaitableEvent thirdReached, cancelled;
    std::atomic<int> visited{0};
    bool finishCalled = false, completed = false;

    Op::Callbacks callbacks;
    callbacks.perItem = [&] (CloudItem* item)
    {
        markDone (item);

        if (++visited == 3)
        {
            thirdReached.signal();
            // The wait is bounded to 20 seconds, so a test that fails before signalling does not
            // leave the worker blocked for good.
            cancelled.wait (20000);
        }
    };
    callbacks.onFinish = [&] { finishCalled = true; };
    callbacks.onComplete = [&] { completed = true; };

    ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, files, -1));
    auto* task = operations.getTask();
    ASSERT_NE (task, nullptr);
    EXPECT_TRUE (task->isCurrentlyModal());

    // A zero timeout polls the event without blocking, which leaves this thread free to deliver
    // messages.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return thirdReached.wait (0); }));
    // triggerClick posts the click instead of handling it on the spot, so messages must be pumped
    // before the request can be seen.
    task->getCancelButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return task->isCancelRequested(); }));
    EXPECT_FALSE (task->getCancelButton().isVisible());
    cancelled.signal();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
    EXPECT_TRUE (finishCalled);
    // Exactly three: the item in hand is finished and the fourth is never begun.
    EXPECT_EQ (visited.load(), 3);
    // -1 means that no transaction is open.
    EXPECT_EQ (db.getDb().getOpenTransactionNumber(), -1);

    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ (nameOf (files[i]) == "done", i < 3) << i;
}

TEST_F (ItemsBackgroundOperationTest, AThrowingCallbackEndsTheTransactionAndTheNextOperationRuns)
{
    const auto files = addFiles (4);

    enum Thrower
    {
        onStart,
        perItem,
        onFinish
    };

    struct Case
    {
        Thrower where;
        bool standardException;
        int expectedDone;
    };

    // The last number is how many files end up "done". A throw in onStart comes before any item,
    // one in perItem comes with two files marked, and one in onFinish comes after all four.
    const Case cases[] = {{onStart, true, 0}, {perItem, true, 2}, {perItem, false, 2}, {onFinish, true, 4}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.where);
        // The cases share the same files, so a "done" left by the previous case would be counted
        // again.
        for (auto& file : files)
            setName (db, file.getUuid(), "x");

        const auto fail = [standard = c.standardException]
        {
            if (standard)
                throw std::runtime_error ("broken callback");

            // An int is not a std::exception, so this case passes only if the operation catches
            // other types as well.
            throw 42;
        };

        std::atomic<int> visited{0};
        bool completed = false;
        Op::Callbacks callbacks;
        callbacks.onStart = [&] { if (c.where == onStart) fail(); };
        callbacks.perItem = [&] (CloudItem* item)
        {
            // The test comes before the increment and markDone, so the third file is still
            // untouched when the exception leaves the callback.
            if (c.where == perItem && visited == 2)
                fail();

            ++visited;
            markDone (item);
        };
        callbacks.onFinish = [&] { if (c.where == onFinish) fail(); };
        callbacks.onComplete = [&] { completed = true; };

        ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, files, -1));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
        EXPECT_EQ (db.getDb().getOpenTransactionNumber(), -1);

        int done = 0;

        for (auto& file : files)
            done += nameOf (file) == "done" ? 1 : 0;

        EXPECT_EQ (done, c.expectedDone);

        // Another writer gets the library at once, and so does the next operation.
        {
            // The enclosing braces end this transaction before the next operation needs the
            // library.
            const ScopedTransaction writer (db.getDb());
            EXPECT_TRUE (writer.isActive());
        }

        Walk walk;
        // Waits for the manager itself and not just for onComplete, so the start below cannot run
        // into the operation that threw.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
        ASSERT_TRUE (operations.startOperation (recordingCallbacks (walk), 0, files, -1));
        runToEnd (walk);
        EXPECT_EQ (walk.names.size(), files.size());
    }
}

TEST_F (ItemsBackgroundOperationTest, ProgressMovesWithoutAValueWhenOnlyFilesAreSelected)
{
    const auto folder = addItem (db, "Pack", {}, true);
    addFiles (4, folder, "in");

    struct Case
    {
        std::vector<CloudItem> items;
        bool expectValue;
    };

    // Loose files alone give no total, and the progress then lies outside 0 to 1. A selected
    // folder gives a value within that range.
    const Case cases[] = {{addFiles (3), false}, {{folder}, true}};

    for (const auto& c : cases)
    {
        std::vector<double> seen;
        bool completed = false;
        std::atomic<SvProgressBarTask*> overlay{nullptr}; // published once the manager holds it
        Op::Callbacks callbacks;
        callbacks.perItem = [&] (CloudItem*)
        {
            // The worker may reach the first item before startOperation has returned and the
            // overlay pointer is stored, so it waits, for 5000 sleeps of a millisecond at the
            // most.
            for (int i = 0; i < 5000 && overlay == nullptr; ++i)
                juce::Thread::sleep (1);

            if (auto* task = overlay.load())
                seen.push_back (task->getProgress());
        };
        callbacks.onComplete = [&] { completed = true; };

        ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, c.items, -1));
        overlay = operations.getTask();
        ASSERT_NE (overlay.load(), nullptr);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
        ASSERT_FALSE (seen.empty());

        for (auto value : seen)
        {
            // Checked separately because comparisons with NaN are false: a NaN would otherwise
            // pass as the expected "no value" of the first case.
            EXPECT_FALSE (std::isnan (value));
            EXPECT_EQ (value >= 0.0 && value <= 1.0, c.expectValue) << value;
        }
    }
}

TEST_F (ItemsBackgroundOperationTest, TheTransactionIsRenewedOnceItHasBeenOpenForFiveSeconds)
{
    const auto files = addFiles (4);

    for (const juce::uint32 step : {0u, 5001u})
    {
        SCOPED_TRACE ((int)step);
        // Shared with the clock function, which the manager keeps after this pass of the loop has
        // ended.
        auto now = std::make_shared<std::atomic<juce::uint32>> (1000);
        // Each reading moves the time on by one step. With 5001 the readings are 1000, 6001, 11002
        // and so on, always more than five seconds apart; with 0 the time stands still and no
        // renewal falls due.
        operations.setClock ([now, step] { return now->fetch_add (step); });

        std::vector<int> transactions;
        bool completed = false;
        Op::Callbacks callbacks;
        callbacks.perItem = [&] (CloudItem*) { transactions.push_back (db.getDb().getOpenTransactionNumber()); };
        callbacks.onComplete = [&] { completed = true; };

        ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, files, -1));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
        ASSERT_EQ (transactions.size(), files.size());

        // Neighbouring items must have different transaction numbers when the clock moves and the
        // same number when it does not. -1 would mean an item was handled between two
        // transactions.
        for (size_t i = 1; i < transactions.size(); ++i)
        {
            EXPECT_NE (transactions[i], -1);
            EXPECT_EQ (transactions[i] != transactions[i - 1], step > 0) << i;
        }
    }
}

TEST_F (ItemsBackgroundOperationTest, TheOverlayCoversItsParentWithACentredPanel)
{
    juce::WaitableEvent release;
    Op::Callbacks callbacks;
    // Holds the worker before its first item, so the overlay stays up while its layout is
    // examined.
    callbacks.onStart = [&] { release.wait (20000); };
    bool completed = false;
    callbacks.onComplete = [&] { completed = true; };

    // An empty selection still runs as an operation: the overlay appears and both onStart and
    // onComplete are called.
    ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, {}, -1));
    auto* task = operations.getTask();
    ASSERT_NE (task, nullptr);
    EXPECT_EQ (task->getParentComponent(), &parent);
    EXPECT_EQ (task->getBounds(), parent.getLocalBounds());

    // The panel, then the bar and "CANCEL", appear while the work is still running.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return task->getCancelButton().isVisible(); }));
    EXPECT_TRUE (task->isPanelShown());
    EXPECT_TRUE (task->getProgressBar().isVisible());
    // A panel 320 by 130 centred in 800 by 600 starts at (800 - 320) / 2 = 240 and (600 - 130) / 2
    // = 235. The button ends 10 pixels short of its right and bottom edges.
    EXPECT_EQ (task->getCancelButton().getBounds(), juce::Rectangle<int> (240 + 210, 235 + 90, 100, 30));
    EXPECT_EQ (task->getProgressBar().getBounds(), juce::Rectangle<int> (250, 295, 300, 10));
    EXPECT_TRUE (task->getStatusText() == "Working on it..."
                 || task->getStatusText() == "Preparing for the leap to hyperspace...");

    parent.setSize (400, 300);
    EXPECT_EQ (task->getBounds(), parent.getLocalBounds());
    // The panel keeps its width and is centred afresh: (400 - 320) / 2 = 40. No messages are
    // pumped here, so the layout must follow the resize at once.
    EXPECT_EQ (task->getCancelButton().getX(), 40 + 210);

    // From here on the operation may end and take its overlay down, so the task pointer must not
    // be used again.
    release.signal();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (ItemsBackgroundOperationTest, WorkerEditsEnterTheUndoManagerAsOneStepWithoutBeingPerformedAgain)
{
    const auto files = addFiles (5);
    std::atomic<int> performs{0}, undos{0};
    bool completed = false;

    Op::Callbacks callbacks;
    callbacks.perItem = [&] (CloudItem*)
    { EXPECT_TRUE (operations.performUndoableEdit (std::make_unique<CountingEdit> (performs, undos))); };
    callbacks.onComplete = [&] { completed = true; };

    ASSERT_TRUE (operations.startOperation (std::move (callbacks), 0, files, -1));
    // Completion alone is not enough to wait for, as the edits may reach the undo manager after
    // onComplete.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed && undoManager.canUndo(); }));
    // Still five: juce::UndoManager performs an action it is given, so the edits must be handed
    // over in a way that skips that first perform.
    EXPECT_EQ (performs.load(), 5);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ (undos.load(), 5);
    // Nothing is left to undo after one step, which shows the five edits were entered as a single
    // transaction.
    EXPECT_FALSE (undoManager.canUndo());

    EXPECT_TRUE (undoManager.redo());
    // Redo does perform the edits, so the count goes from 5 to 10.
    EXPECT_EQ (performs.load(), 10);
}

} // namespace itemsoperationtest
