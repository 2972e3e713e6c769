// A view's selection handed to the browser's background operations: the items are walked on one
// worker thread inside a library transaction, the completion comes back on the message thread, a
// second operation is refused while one runs, and analysis requests mark the selected items and
// tell the listeners. Also the listener walk that tolerates listeners leaving during it.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_analysis_request.h>
#include <database/sv_analysis_tag_service_interface.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace selectionprovidertest
{
/** A view whose selection is a fixed list. */
class FixedSelection : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    // Answers -1 for an empty selection and 120 otherwise, whatever tempo the items themselves
    // have.
    double getSelectedBpm() override { return selected.empty() ? -1.0 : 120.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // The argument is ignored and the whole list comes back, so when a walk ends after two of
    // three items it was not cut short here.
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    // SetUp puts three items here; tests overwrite the list directly to get another selection.
    std::vector<CloudItem> selected;
};

/** Records the selection notices it gets, and may leave the provider while being told. */
class RecordingListener : public CloudItemSelectionProvider::Listener
{
public:
    // The log is held by reference so that several listeners can write to one list, which then
    // shows the order among them. It has to outlive the listener.
    RecordingListener (std::vector<int>& logToUse, int idToLog) : log (logToUse), id (idToLog) {}

    void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override
    {
        // Logged before leaving, so a listener that removes itself still counts as told for this
        // call.
        log.push_back (id);
        lastIsEmpty = isEmpty;

        // The removal happens inside the provider's own walk over its listeners, which is the case
        // the walk has to tolerate.
        if (leaveWhenTold)
            provider->removeListener (this);
    }

    void itemsTriggered (CloudItemSelectionProvider*, ItemReference item, std::vector<ItemReference> items) override
    {
        activated = item.name;
        numShown = (int)items.size();
    }

    std::vector<int>& log;
    const int id;
    // lastIsEmpty starts as true, so reading false later proves that a notice arrived and carried
    // false.
    bool leaveWhenTold = false, lastIsEmpty = true;
    juce::String activated;
    int numShown = 0;
};

class NoTags : public AnalysisTagServiceInterface
{
public:
    void applyItemTypeTags (const CloudItem&) override {}
    void removeKeyAnalysisTags (const CloudItem&) override { ++keyRemovals; }
    void removeClassifierTags (const CloudItem&) override {}

    // Atomic because the operation's worker may raise it while the test's thread is the one that
    // reads it.
    std::atomic<int> keyRemovals{0};
};

//==============================================================================
class SelectionProviderTest : public ::testing::Test
{
protected:
    // Builds a small library: one folder row below the root, three file rows inside it with real
    // files on disk, and a selection of those three. A fatal assertion in here keeps the test body
    // from running.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        parent.setSize (600, 400);

        // The placeholders are numbered from 1 and bpm is a literal 0, so from there on the
        // numbers lag behind the columns: isDirectory is the fifth column but parameter 4.
        auto* insert =
            db.getDb().prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, "
                                "syncFlag) values (?, 0, ?, ?, ?, ?)");

        const auto addRow = [&] (const juce::String& name, const juce::Uuid& parentUuid,
                                 const juce::Uuid& uuid, bool folder, juce::uint64 flags)
        {
            // The one statement serves all four rows, and SQLite refuses new bindings on a
            // statement that has been stepped and not reset.
            StatementResetter resetter (insert);
            insert->bindText (1, name);
            insert->bindUuid (2, parentUuid);
            insert->bindUuid (3, uuid);
            insert->bindInt (4, folder ? 1 : 0);
            insert->bindInt64 (5, (juce::int64)flags);
            EXPECT_TRUE (insert->step());
        };

        addRow ("Pack", SpecialUuids::rootItem, pack, true, 0);

        for (int i = 0; i < 3; ++i)
        {
            // A default-made juce::Uuid is a new random one, so each round inserts a different
            // item.
            const juce::Uuid uuid;
            addRow ("loop" + juce::String (i) + ".wav", pack, uuid, false, userContent);
            // Read back from the database, so the selection holds an item built from the stored
            // row.
            auto item = CloudItem::forUuid (db, uuid);
            const auto file = item.getFile();
            // The three files share a folder; createDirectory also succeeds when it already
            // exists, as in the second and third round.
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("audio"));
            selection.selected.push_back (item);
        }
    }

    // Pumps messages because an operation ends through this thread. The two-hundred-item test also
    // leaves its last operation unawaited, and it is finished here.
    void TearDown() override
    {
        // A failed test may leave an operation running; its overlay must go before the library.
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
    }

    // USER_CONTENT is a bit's position, not a mask. The 1 is widened before the shift, as shifting
    // a plain int that far could overflow it.
    static constexpr juce::uint64 userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

    // The order of the members matters from here on: the folder exists before the option that
    // names it, the option before the library opens, and destruction runs the other way round.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    // Declared before db, which is given its address, and so destroyed after it.
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    const juce::Uuid pack;
    juce::Component parent;
    juce::UndoManager undoManager;
    // Refers to db, parent and undoManager, so it stands below them; selection in turn takes its
    // address and comes last.
    SvItemsBackgroundOperationManager operations{db, parent, undoManager};
    FixedSelection selection{&operations};
};

TEST_F (SelectionProviderTest,
        SelectedItemsAreWalkedOnOneWorkerInsideATransactionThenCompletedOnTheMessageThread)
{
    // Needs no lock: the worker writes it during the walk, and the test reads it only after the
    // completion has come.
    std::vector<juce::String> walked;
    // Both start as true and are and-ed with each item's result, so a single item walked in the
    // wrong place leaves them false.
    std::atomic<bool> offMessageThread{true}, insideTransaction{true};
    bool completedOnMessageThread = false, completed = false;

    ASSERT_TRUE (selection.startItemsBackgroundOperation (
        [&] (CloudItem* item)
        {
            walked.push_back (item->getName());
            offMessageThread = offMessageThread && !juce::MessageManager::existsAndIsCurrentThread();
            // A transaction number of -1 stands for no open transaction.
            insideTransaction = insideTransaction && db.getDb().getOpenTransactionNumber() != -1;
        },
        [&]
        {
            completedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            completed = true;
        },
        0, -1));

    // No message has been pumped since the start, so the completion cannot have been delivered
    // yet, however quick the worker was.
    EXPECT_TRUE (operations.isRunning());
    EXPECT_EQ (operations.getTask()->getParentComponent(), &parent);
    // Waits for both, since the completion being called does not by itself say that the manager
    // has finished with the operation.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed && !operations.isRunning(); }));

    EXPECT_EQ (walked, (std::vector<juce::String>{"loop0.wav", "loop1.wav", "loop2.wav"}));
    EXPECT_TRUE (offMessageThread);
    EXPECT_TRUE (insideTransaction);
    EXPECT_TRUE (completedOnMessageThread);
    // The task was a child of parent while it ran; none may be left behind.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (SelectionProviderTest, ASecondOperationIsRefusedWhileOneRunsAndTheLimitStopsTheWalk)
{
    juce::WaitableEvent gate{true}; // stays open once signalled
    std::atomic<int> firstItems{0};
    bool firstCompleted = false, secondCalled = false;

    // The limit is 2 while three items are selected. The first item blocks on the gate, so this
    // operation is certain to be running when the second is asked for.
    ASSERT_TRUE (selection.startItemsBackgroundOperation (
        [&] (CloudItem*)
        {
            ++firstItems;
            // The time limit bounds the wait if the signal never comes. Since the gate stays open,
            // the second item passes straight through instead of waiting out its 20 seconds.
            gate.wait (20000);
        },
        [&] { firstCompleted = true; }, 0, 2));

    // Both callbacks set the same flag: a refused start may call neither the item function nor the
    // completion, then or later.
    EXPECT_FALSE (selection.startItemsBackgroundOperation ([&] (CloudItem*) { secondCalled = true; },
                                                           [&] { secondCalled = true; }, 0, -1));
    gate.signal();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return firstCompleted && !operations.isRunning(); }));
    EXPECT_EQ (firstItems.load(), 2);
    EXPECT_FALSE (secondCalled);

    // Once the first has ended, the next one may start.
    bool thirdCompleted = false;
    // A null item function is accepted, and the completion still comes.
    EXPECT_TRUE (selection.startItemsBackgroundOperation (
        nullptr, [&] { thirdCompleted = true; }, 0, -1));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return thirdCompleted; }));
}

TEST_F (SelectionProviderTest, MoreThanTwoHundredItemsAreChangedOnlyAfterTheUserAgrees)
{
    svtest::RecordingNotify notify;

    // The question is about the number of items only, so the same item may stand many times.
    const auto first = selection.selected.front();
    // The copy in first is needed, because assign may not be given a reference into the vector it
    // refills. 201 is the smallest number that asks, as the 200 at the end shows.
    selection.selected.assign (201, first);

    // The refusal goes first: it leaves nothing running, so the second round can start at once.
    for (const bool agree : {false, true})
    {
        notify.shown.clear();
        notify.nextAnswer = agree;
        std::atomic<int> walked{0};
        bool completed = false;

        // The result is true even when the user says no, so it does not tell whether an operation
        // began; isRunning does.
        EXPECT_TRUE (selection.startItemsBackgroundOperation ([&] (CloudItem*) { ++walked; },
                                                              [&] { completed = true; }, 0, -1));

        ASSERT_EQ (notify.shown.size(), 1u);
        EXPECT_EQ (notify.shown[0].title, "Lots of items selected");
        EXPECT_EQ (notify.shown[0].message, "This will affect 201 items. Continue?");
        EXPECT_EQ (operations.isRunning(), agree);

        if (agree)
        {
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed && !operations.isRunning(); }));
            EXPECT_EQ (walked.load(), 201);
        }
    }

    // Two hundred are changed without asking.
    notify.shown.clear();
    selection.selected.resize (200);
    EXPECT_TRUE (selection.startItemsBackgroundOperation (nullptr, nullptr, 0, -1));
    EXPECT_TRUE (notify.shown.empty());
}

TEST_F (SelectionProviderTest, AnAnalysisRequestMarksTheSelectedItemsAndTellsTheListeners)
{
    std::vector<int> log;
    RecordingListener listener (log, 1);
    selection.addListener (&listener);
    NoTags tags;

    // For this request the mark looked for below is the ANALYSE_PITCH_NOFILENAME bit, and the key
    // tags of each item are removed: 3 items, 3 removals.
    ASSERT_TRUE (selection.requestAnalysis (SvAnalysisRequest::key (false), tags));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !log.empty() && !operations.isRunning(); }));

    EXPECT_FALSE (listener.lastIsEmpty);
    EXPECT_EQ (tags.keyRemovals.load(), 3);

    // Fetched anew by uuid, so that the stored rows are checked and not the copies the selection
    // has held since SetUp.
    for (auto& item : selection.selected)
        EXPECT_TRUE (
            CloudItem::forUuid (db, item.getUuid()).testFlagBit (CloudItemFlags::ANALYSE_PITCH_NOFILENAME));

    // The listener is a local while selection lives on in the fixture, so it has to be taken out
    // before it goes.
    selection.removeListener (&listener);
}

TEST_F (SelectionProviderTest, ListenersAreToldFromTheLastToTheFirstAndMayLeaveWhileBeingTold)
{
    std::vector<int> log;
    RecordingListener first (log, 1), second (log, 2), third (log, 3);

    for (auto* l : {&first, &second, &third})
        selection.addListener (l);

    third.leaveWhenTold = true;
    second.leaveWhenTold = true;
    // The walk goes 3, 2, 1. When third leaves, first and second keep their places, and the same
    // holds for first when second leaves, so no one is skipped or told twice.
    selection.callListeners (true);
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE (first.lastIsEmpty);

    log.clear();
    selection.callListeners (false);
    // Only first is still registered, since the other two left during the call before.
    EXPECT_EQ (log, (std::vector<int>{1}));

    ItemReference item;
    item.name = "loop0.wav";
    selection.callItemListeners (item, {item, item});
    EXPECT_EQ (first.activated, "loop0.wav");
    EXPECT_EQ (first.numShown, 2);

    selection.removeListener (&first);
}

TEST_F (SelectionProviderTest, AListenerMayDeleteTheProviderWhileBeingTold)
{
    // A view closed by what its selection triggered: the walk ends, no one else is told.
    struct Closer : public CloudItemSelectionProvider::Listener
    {
        // Deletes the provider while its callListeners is still on the stack, so the walk may not
        // touch any of its members afterwards.
        void selectionChanged (CloudItemSelectionProvider*, bool) override { owned.reset(); }
        void itemsTriggered (CloudItemSelectionProvider*, ItemReference, std::vector<ItemReference>) override {}

        std::unique_ptr<FixedSelection> owned;
    };

    std::vector<int> log;
    RecordingListener untold (log, 1);
    Closer closer;
    // Made without an operation manager; this test only tells listeners.
    closer.owned = std::make_unique<FixedSelection> (nullptr);
    // Kept apart because owned is null after the call. The pointer dangles from then on and is not
    // used again.
    auto* provider = closer.owned.get();
    // Added first and therefore due last: the walk reaches closer before it, and a walk that
    // carried on would put 1 in the log.
    provider->addListener (&untold);
    provider->addListener (&closer);

    provider->callListeners (false);
    EXPECT_EQ (closer.owned, nullptr);
    EXPECT_TRUE (log.empty());
}
} // namespace selectionprovidertest
