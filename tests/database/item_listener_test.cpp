// The item change notifier: what reaches item listeners and the notifier's own listeners, the
// rate of delivery, changes held back by open transactions of registered databases, listeners
// that leave, move or write the database while they are told, and a notifier going away.
//
// Deliveries are made at chosen moments through the notifier's rate-limited callback (its
// pending update run now, its interval ended by hand) or by pumping the message loop until a
// condition holds; nothing depends on how long anything takes.

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <database/cloud_item_notifier.h>
#include <database/z_sqlite.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace itemlistenertest
{

// Keeps the flags of each call in order, so a test can check both how often the listener was told
// and which changes were merged into one call.
struct RecordingItemListener : public CloudItemListener
{
    RecordingItemListener() = default;
    // Sets the uuid without registering; the listener hears nothing until addItemListener() is
    // called with it.
    explicit RecordingItemListener (const juce::Uuid& item) { setItemUuid (item); }

    void cloudItemChanged (int flags) override
    {
        calls.push_back (flags);
        // Holds the answer for the latest call only.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        // Runs after the call has been recorded, so the hook may deregister this listener and the
        // call still counts.
        if (whenTold != nullptr)
            whenTold();
    }

    std::vector<int> calls;
    bool onMessageThread = false;
    std::function<void()> whenTold;
};

// Hears of a whole delivery at once: one call with the flags of all its items combined, whether or
// not anybody watches those items.
struct RecordingNotifierListener : public CloudItemNotifier::Listener
{
    void cloudItemsChanged (CloudItemNotifier& from, int flags) override
    {
        calls.push_back (flags);
        notifier = &from;

        if (whenTold != nullptr)
            whenTold();
    }

    std::vector<int> calls;
    CloudItemNotifier* notifier = nullptr;
    std::function<void()> whenTold;
};

/** A database file with one table, for transactions that hold changes back. */
struct TransactionDatabase
{
    TransactionDatabase()
    {
        // EXPECT instead of ASSERT, because gtest's fatal asserts return from the function and
        // can't be used in a constructor.
        EXPECT_TRUE (db.open ((folder / "held.db").getFullPathName(), 1).wasOk());
        EXPECT_TRUE (db.execOnMgmntConnection ("create table writes (value integer)").wasOk());
    }

    void write (int value)
    {
        // Declared before the statement's resetter, so the statement is reset first and the
        // transaction ends after that. If another thread has a transaction open, the write waits
        // here for its end.
        const ScopedTransaction transaction (db);
        auto* statement = db.prepare ("insert into writes (value) values (?)");
        const StatementResetter resetter (statement);
        // SQLite counts bound parameters from 1.
        statement->bindInt (1, value);
        EXPECT_TRUE (statement->step());
    }

    // Declared before the database, so the database is destroyed before the folder that holds its
    // file.
    svtest::TempFolder folder;
    SqliteDB db;
};

/** A thread that holds a transaction open on the database until it is told to end it; what it
    does inside has been done when the constructor returns.
*/
class TransactionHolder
{
public:
    // Returns only once the transaction is open and the inner work is done. A test can therefore
    // count on the changes having been reported inside it.
    explicit TransactionHolder (SqliteDB& databaseToUse, std::function<void()> insideToUse = {})
        : database (databaseToUse), inside (std::move (insideToUse))
    {
        // Started in the body, when the mutex, the condition and the state it uses have all been
        // built.
        thread = std::thread (
            [this]
            {
                // Declared first in the thread's function, so it is destroyed last, after the
                // transaction has ended.
                const ConnectionRetirer retirer (database);
                database.beginTransaction();

                // Runs on the holder's thread between begin and end, so the changes it reports
                // belong to the open transaction.
                if (inside != nullptr)
                    inside();

                setState (opened);

                waitFor (ending);
                database.endTransaction();
                // Set after endTransaction() has returned, so whoever waits for this state finds
                // the transaction closed.
                setState (ended);
            });

        waitFor (opened);
    }

    ~TransactionHolder()
    {
        // Lets the thread run to its end before joining it. Without end() the join would wait for
        // ever, and destroying an unjoined std::thread terminates the program.
        end();
        thread.join();
    }

    /** Ends the transaction and waits until it has. */
    void end()
    {
        // May be called twice, as happens when a test ends the transaction itself and the
        // destructor follows. The state is then already past ending, is not set back, and the wait
        // returns at once.
        setState (std::max (state, (int)ending));
        waitFor (ended);
    }

private:
    // The order counts: the states only go upwards and are compared with >=.
    enum
    {
        started,
        opened,
        ending,
        ended
    };

    void setState (int newState)
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            // Never lowers the state, so a late or repeated call can't undo a step already
            // reached.
            state = std::max (state, newState);
        }

        condition.notify_all();
    }

    void waitFor (int wanted)
    {
        std::unique_lock<std::mutex> sl (mutex);
        // Waits for "at least" this state, so a step that was passed before the wait began isn't
        // missed. The predicate also covers spurious wake-ups.
        condition.wait (sl, [&] { return state >= wanted; });
    }

    // Only referred to, so the database must outlive the holder.
    SqliteDB& database;
    std::function<void()> inside;
    std::mutex mutex;
    std::condition_variable condition;
    int state = started;
    std::thread thread;
};

//==============================================================================
class ItemChangeNotifierTest : public ::testing::Test
{
protected:
    ItemChangeNotifierTest() { notifier.addListener (&everything); }
    // The recorder is declared after the notifier and so destroyed before it. Removing it here
    // keeps the notifier from holding a pointer to a dead listener.
    ~ItemChangeNotifierTest() override { notifier.removeListener (&everything); }

    // Sets the uuid first, so that the listener is registered under the right item from the start.
    void watch (RecordingItemListener& listener, const juce::Uuid& uuid)
    {
        listener.setItemUuid (uuid);
        notifier.addItemListener (listener);
    }

    CloudItemNotifier notifier;
    RecordingNotifierListener everything;
    // Two random, different ids: a default-constructed juce::Uuid is never the null one.
    const juce::Uuid item, other;
};

TEST_F (ItemChangeNotifierTest, ChangesReachTheirItemsAndTheNotifierListenersMerged)
{
    RecordingItemListener watcher (item), otherWatcher (other);
    notifier.addItemListener (watcher);
    notifier.addItemListener (otherWatcher);

    notifier.itemChanged (item, 1);
    notifier.itemChanged (item, 2);
    notifier.itemChanged (juce::Uuid(), 4); // an item nobody watches
    // Delivers directly, without going through the rate limit, so the calls can be checked on the
    // next line.
    notifier.handlePendingChanges();

    // The changes 1 and 2 of the same item become 3. The notifier's listeners also get the 4 of
    // the unwatched item, which makes 7.
    EXPECT_EQ (watcher.calls, std::vector<int> ({3})) << "one call, the flags combined";
    EXPECT_TRUE (otherWatcher.calls.empty());
    EXPECT_EQ (everything.calls, std::vector<int> ({7})) << "unwatched items count too";
    EXPECT_EQ (everything.notifier, &notifier);

    // Several items at once: each told, the notifier listeners once.
    notifier.itemsChanged ({item, other}, -1);
    notifier.handlePendingChanges();

    // The earlier 3 stays in the list, since these vectors grow through the whole test.
    EXPECT_EQ (watcher.calls, std::vector<int> ({3, -1}));
    EXPECT_EQ (otherWatcher.calls, std::vector<int> ({-1}));
    EXPECT_EQ (everything.calls, std::vector<int> ({7, -1}));

    // Everything marked: the item listeners hear of it, the notifier listeners do not.
    notifier.markAllItemsChanged();
    // Each registered item listener gets flag 1, although no item was named.
    notifier.handlePendingChanges();

    EXPECT_EQ (watcher.calls, std::vector<int> ({3, -1, 1}));
    EXPECT_EQ (otherWatcher.calls, std::vector<int> ({-1, 1}));
    EXPECT_EQ (everything.calls.size(), 2u);

    // With nothing pending there is no call at all, not even one with empty flags.
    notifier.handlePendingChanges();
    EXPECT_EQ (watcher.calls.size(), 3u) << "nothing is told twice";
    EXPECT_EQ (everything.calls.size(), 2u);
}

TEST_F (ItemChangeNotifierTest, ItemListenersAreToldNewestFirstOnTheMessageThread)
{
    std::vector<int> order;
    RecordingItemListener first (item), second (item);
    first.whenTold = [&] { order.push_back (1); };
    second.whenTold = [&] { order.push_back (2); };
    notifier.addItemListener (first);
    notifier.addItemListener (second);
    notifier.addItemListener (second); // not twice

    // Reports from another thread and joins it. The change is then waiting, and it is delivered
    // when this thread pumps its messages.
    std::thread ([&] { notifier.itemChanged (item, 1); }).join();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return order.size() >= 2; }));
    // Newest first means 2 before 1. If the repeated registration had counted, the order would be
    // 2, 2, 1.
    EXPECT_EQ (order, std::vector<int> ({2, 1}));
    EXPECT_TRUE (first.onMessageThread);
    EXPECT_EQ (notifier.getNumItemListeners (item), 2);
}

TEST_F (ItemChangeNotifierTest, ABurstIsToldAtOnceAndOnceMoreWhenTheIntervalEnds)
{
    RecordingItemListener watcher;
    watch (watcher, item);
    // The rate-limited callback behind the notifier, used here to stand in for the message loop
    // and the timer.
    auto& delivery = notifier.getDelivery();

    for (int i = 0; i < 3; ++i)
        notifier.itemChanged (item, 1);

    // Runs the update the three changes asked for. They merge into a single call, as 1 combined
    // with itself is still 1.
    delivery.handleUpdateNowIfNeeded();
    EXPECT_EQ (watcher.calls, std::vector<int> ({1})) << "the first trigger runs at once";

    // Inside the interval further changes wait for its end, then come as one call.
    notifier.itemChanged (item, 1);
    notifier.itemChanged (item, 2);
    // An update is asked for inside the interval, but it must not reach the listener yet.
    delivery.handleUpdateNowIfNeeded();
    EXPECT_EQ (watcher.calls, std::vector<int> ({1}));

    // Ends the interval by hand. The two waiting changes, 1 and 2, arrive as one call with 3.
    delivery.timerCallback();
    EXPECT_EQ (watcher.calls, std::vector<int> ({1, 3}));
    EXPECT_EQ (everything.calls, std::vector<int> ({1, 3}));

    delivery.timerCallback();
    EXPECT_EQ (watcher.calls.size(), 2u) << "never a third call for the burst";
}

TEST_F (ItemChangeNotifierTest, ChangesFromManyThreadsAreAllTold)
{
    // Held by pointer because listeners are registered by address, which must not change when the
    // vector grows.
    std::vector<std::unique_ptr<RecordingItemListener>> watchers;

    for (int t = 0; t < 4; ++t)
    {
        // Gives each watcher its own random item, so a change told to the wrong one would leave
        // its flags incomplete.
        watchers.push_back (std::make_unique<RecordingItemListener> (juce::Uuid()));
        notifier.addItemListener (*watchers.back());
    }

    std::vector<std::thread> threads;

    // The index t is captured by value, as the loop moves on while the threads are running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                // The flags go round through 1, 2, 4 and 8, so each thread reports all four many
                // times over.
                for (int i = 0; i < 250; ++i)
                    notifier.itemChanged (watchers[(size_t)t]->getItemUuid(), 1 << (i % 4));
            });

    // All 1000 changes have been reported before the messages are pumped.
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Combines the flags of all calls instead of counting them, since the changes may be
            // split over several deliveries. 1, 2, 4 and 8 together make 15.
            return std::all_of (watchers.begin(), watchers.end(),
                                [] (auto& w)
                                {
                                    int flags = 0;

                                    for (auto f : w->calls)
                                        flags |= f;

                                    return flags == 15;
                                });
        }));
    EXPECT_EQ (notifier.getNumPendingChanges(), 0);
}

//==============================================================================
TEST_F (ItemChangeNotifierTest, AChangeInsideAnOpenTransactionWaitsForItsEnd)
{
    TransactionDatabase database;
    // Registering the database is what makes its open transactions hold changes back.
    notifier.addSource (&database.db);
    RecordingItemListener heldWatcher, freeWatcher;
    watch (heldWatcher, item);
    watch (freeWatcher, other);

    notifier.itemChanged (other, 1); // before the transaction
    // When this line is done, flag 2 for the item has been reported inside the transaction, and
    // the transaction is still open.
    TransactionHolder holder (database.db, [&] { notifier.itemChanged (item, 2); });

    // Clears the update the changes asked for. If one is pending further down, it was
    // handlePendingChanges() that asked for it, because something was still held.
    notifier.getDelivery().cancelPendingUpdate();
    notifier.handlePendingChanges();
    EXPECT_TRUE (heldWatcher.calls.empty()) << "held while the transaction is open";
    EXPECT_EQ (freeWatcher.calls, std::vector<int> ({1})) << "an earlier change is not held with it";
    // The notifier's listeners are told only the part that was delivered: the held 2 isn't in this
    // call.
    EXPECT_EQ (everything.calls, std::vector<int> ({1}));
    EXPECT_TRUE (notifier.getDelivery().isUpdatePending()) << "the delivery keeps trying";

    notifier.handlePendingChanges();
    EXPECT_TRUE (heldWatcher.calls.empty());

    // After the end no further change is reported; the delivery that kept trying has to bring the
    // held one by itself.
    holder.end();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !heldWatcher.calls.empty(); }));
    EXPECT_EQ (heldWatcher.calls, std::vector<int> ({2}));
    EXPECT_EQ (everything.calls, std::vector<int> ({1, 2}));

    // A database no longer registered holds nothing back.
    notifier.removeSource (&database.db);
    EXPECT_EQ (notifier.getNumSources(), 0);
    // The same situation as before, with the transaction still open during the delivery, but now
    // the change goes through at once.
    TransactionHolder unregistered (database.db, [&] { notifier.itemChanged (item, 1); });
    notifier.handlePendingChanges();
    EXPECT_EQ (heldWatcher.calls, std::vector<int> ({2, 1}));
}

TEST_F (ItemChangeNotifierTest, ChangesOfOneTransactionAreOneRecord)
{
    TransactionDatabase database;
    notifier.addSource (&database.db);

    {
        // The holder lives in a block of its own, so its destructor ends the transaction before
        // the delivery below.
        TransactionHolder holder (database.db,
                                  [&]
                                  {
                                      notifier.itemChanged (item, 1);
                                      notifier.itemsChanged ({item, other}, 2);
                                  });
        // Two reports touching two items still make a single pending record while the transaction
        // is open.
        EXPECT_EQ (notifier.getNumPendingChanges(), 1);
    }

    notifier.handlePendingChanges();
    // The record comes as one call with 1 and 2 combined.
    EXPECT_EQ (everything.calls, std::vector<int> ({3}));
    EXPECT_EQ (notifier.getNumPendingChanges(), 0);
}

TEST_F (ItemChangeNotifierTest, AListenerMayWriteTheDatabaseWhileAnotherThreadReportsInsideItsTransaction)
{
    TransactionDatabase database;
    notifier.addSource (&database.db);
    RecordingItemListener writer;
    watch (writer, item);

    // Each flag is set by one thread and read by the other, hence the atomics.
    std::atomic<bool> listenerRunning{false}, workerInTransaction{false};

    // The worker reports changes from inside its transaction once the listener is running; the
    // listener meanwhile waits for that transaction to end so that it can write.
    writer.whenTold = [&]
    {
        listenerRunning = true;
        database.write (1);
    };

    // Reported before the worker starts, so the change isn't held by the worker's transaction and
    // the writer is told straight away.
    notifier.itemChanged (item, 1);

    std::thread worker (
        [&]
        {
            const ConnectionRetirer retirer (database.db);
            database.db.beginTransaction();
            workerInTransaction = true;

            // The worker reports only while the listener is busy. If reporting had to wait for the
            // listener to return, both threads would wait for each other: the listener for the
            // transaction, the worker for the listener.
            while (!listenerRunning)
                std::this_thread::yield();

            for (int i = 0; i < 3; ++i)
                notifier.itemChanged (other, 1);

            database.db.endTransaction();
        });

    // Makes sure the transaction is open before the delivery starts, so that the listener's write
    // really has to wait for it.
    while (!workerInTransaction)
        std::this_thread::yield();

    notifier.handlePendingChanges();
    worker.join();

    EXPECT_EQ (writer.calls, std::vector<int> ({1}));
    // The worker's three reports came from one transaction and count as one change.
    EXPECT_EQ (notifier.getNumPendingChanges(), 1) << "the worker's change, reported while the listener ran";

    notifier.handlePendingChanges();
    // The first 1 is the item's delivery, the second the worker's merged changes.
    EXPECT_EQ (everything.calls, std::vector<int> ({1, 1}));
}

//==============================================================================
TEST_F (ItemChangeNotifierTest, MovingAListenerTakesItsRegistrationAlong)
{
    RecordingItemListener watcher;
    watcher.setItemUuid (item); // not yet registered: only kept
    EXPECT_FALSE (watcher.isRegistered());
    EXPECT_EQ (notifier.getNumItemListeners (item), 0);

    notifier.addItemListener (watcher);

    struct Case
    {
        const char* label;
        juce::Uuid moveTo;
        int listenersOfItem, listenersOfOther;
        // How many calls the watcher should get from a change of each item.
        int toldOfItem, toldOfOther;
    };

    // The cases build on each other: the second moves the listener from where the first left it.
    const Case cases[] = {
        {"the same uuid changes nothing", item, 1, 0, 1, 0},
        {"another uuid moves it and drops the empty entry", other, 0, 1, 0, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        watcher.setItemUuid (c.moveTo);
        // Drops the calls of the previous case, so the counts below start from zero.
        watcher.calls.clear();

        EXPECT_TRUE (watcher.isRegistered());
        EXPECT_EQ (watcher.getItemUuid(), c.moveTo);
        EXPECT_EQ (notifier.getNumItemListeners (item), c.listenersOfItem);
        EXPECT_EQ (notifier.getNumItemListeners (other), c.listenersOfOther);

        notifier.itemChanged (item, 1);
        notifier.handlePendingChanges();
        // After the move to the other item this must stay 0: the old uuid no longer leads to the
        // listener.
        EXPECT_EQ ((int)watcher.calls.size(), c.toldOfItem);

        notifier.itemChanged (other, 1);
        notifier.handlePendingChanges();
        // The calls add up over both changes, so the second case expects 0 + 1 = 1.
        EXPECT_EQ ((int)watcher.calls.size(), c.toldOfItem + c.toldOfOther);
    }
}

TEST_F (ItemChangeNotifierTest, ADestroyedListenerIsDeregistered)
{
    {
        RecordingItemListener watcher;
        watch (watcher, item);
        EXPECT_EQ (notifier.getNumItemListeners (item), 1);
    }

    // The listener's own destructor took it off the list; nobody called removeItemListener().
    EXPECT_EQ (notifier.getNumItemListeners (item), 0);
    notifier.itemChanged (item, 1);
    notifier.handlePendingChanges(); // would reach a dead listener
    // The change itself isn't lost: the notifier's listeners still hear of it.
    EXPECT_EQ (everything.calls.size(), 1u);
}

TEST_F (ItemChangeNotifierTest, ListenersThatLeaveDuringADeliveryAreNotToldAfterwards)
{
    // Held by pointer so that it can be destroyed in the middle of the delivery.
    auto oldest = std::make_unique<RecordingItemListener>();
    RecordingItemListener middle, moved, newest;
    watch (*oldest, item);
    watch (middle, item);
    watch (moved, item);
    // Registered last and therefore told first, while the other three are still waiting for their
    // turn.
    watch (newest, item);

    // Told first, the newest deletes the oldest and deregisters the middle one; the one it moves
    // to another item is not told of this item's change either.
    newest.whenTold = [&]
    {
        // Destroying the listener deregisters it, so the running delivery must not go on to a
        // stored pointer.
        oldest.reset();
        notifier.removeItemListener (middle);
        moved.setItemUuid (other);
        notifier.removeItemListener (newest); // itself, which empties the entry being walked
    };

    RecordingNotifierListener removedGlobal;
    notifier.addListener (&removedGlobal);
    // The same for the notifier's listeners: the first one told removes another that hasn't been
    // told yet.
    everything.whenTold = [&] { notifier.removeListener (&removedGlobal); };
    // The fixture had registered this one before removedGlobal. Taking it out and adding it again
    // puts it in front.
    notifier.removeListener (&everything);
    notifier.addListener (&everything); // now the newest: told first

    notifier.itemChanged (item, 1);
    notifier.handlePendingChanges();

    EXPECT_EQ (newest.calls.size(), 1u);
    EXPECT_TRUE (middle.calls.empty());
    EXPECT_FALSE (middle.isRegistered());
    EXPECT_TRUE (moved.calls.empty());
    EXPECT_EQ (notifier.getNumItemListeners (item), 0) << "the emptied entry is gone";
    // The move itself did take effect: the listener now stands under the other item, it just isn't
    // told of this change.
    EXPECT_EQ (notifier.getNumItemListeners (other), 1);
    EXPECT_EQ (everything.calls.size(), 1u);
    EXPECT_TRUE (removedGlobal.calls.empty());
}

TEST_F (ItemChangeNotifierTest, NothingIsToldOnceShutDown)
{
    RecordingItemListener watcher;
    watch (watcher, item);

    notifier.itemChanged (item, 1);
    // Comes with a change still pending, which must be dropped instead of being told as a last
    // call.
    notifier.shutdown();
    notifier.handlePendingChanges();
    // A change reported after the shutdown must not be stored either, as the count of pending
    // changes shows.
    notifier.itemChanged (item, 1);
    // Runs whatever was posted to the message loop before or after the shutdown, so a late
    // delivery would show up here.
    svtest::deliverPendingMessages();

    EXPECT_TRUE (watcher.calls.empty());
    EXPECT_TRUE (everything.calls.empty());
    EXPECT_EQ (notifier.getNumPendingChanges(), 0);
    // Deregistering must still work after the shutdown; listeners may leave later than that.
    notifier.removeItemListener (watcher);
}

// Made without the fixture, because here the notifier has to be destroyed in the middle of the
// test while its listeners live on.
TEST (ItemChangeNotifierLifetime, ATriggerPostedBeforeDestructionDeliversNothing)
{
    RecordingNotifierListener everything;
    RecordingItemListener outliving;

    {
        CloudItemNotifier notifier;
        notifier.addListener (&everything);
        outliving.setItemUuid (juce::Uuid());
        notifier.addItemListener (outliving);

        // Reported from another thread, so the update is only posted; the check after it confirms
        // that it is still waiting when the notifier goes.
        std::thread ([&] { notifier.itemChanged (outliving.getItemUuid(), 1); }).join();
        EXPECT_TRUE (notifier.getDelivery().isUpdatePending());
    }

    // The posted update gets its chance to run now, with the notifier already gone.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (everything.calls.empty());
    EXPECT_TRUE (outliving.calls.empty());
    // The listener is destroyed at the end of the test. Had it still counted as registered, its
    // destructor would try to leave a notifier that no longer exists.
    EXPECT_FALSE (outliving.isRegistered()) << "a listener outliving its notifier must not reach back";
}

} // namespace itemlistenertest
