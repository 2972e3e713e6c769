// The server queue: actions handed over reach server_queue.db and are performed per priority,
// oldest first; what each outcome does to the row and to the retry waits; rows that rebuild to
// nothing do not hold their priority back, nor do rows that keep failing, which go to the back
// and are kept; the batches of the memory queue and its last batch at an orderly stop; sync
// switched off; the error logs handed to the user; cancelling downloads; and, in a child process
// killed at several moments, that no stored action is lost.
//
// The actions are a test kind whose outcomes are scripted per label; they record every perform.

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <sync/server_queue.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{
using svtest::pumpMessagesUntil;

/** A type number no kind of the application uses. */
constexpr int testType = 900;

//==============================================================================
/** What the test actions answer and what they did, shared by every action of a test. */
struct Ledger
{
    /** The outcomes a label answers in turn; when they run out, its default (0 unless set). */
    std::map<juce::String, std::deque<int>> scripts;
    std::map<juce::String, int> defaults;

    /** Work a label does in perform() before answering, outside the ledger's lock. It may
        replace the scripted answer by returning 0 to 4; -1 keeps the script's.
    */
    std::map<juce::String, std::function<int (ServerQueueAction&, SimpleFileLogger*)>> behaviours;

    /** Every label performed, in order. */
    std::vector<juce::String> performed;

    /** Labels whose rows were dropped by the download sweep. */
    std::vector<juce::String> cancelled;

    /** When set, every perform also appends the label and a line end to this file. */
    juce::File record;

    mutable std::mutex lock;

    std::vector<juce::String> getPerformed() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return performed;
    }

    int timesPerformed (const juce::String& label) const
    {
        const auto all = getPerformed();
        return (int)std::count (all.begin(), all.end(), label);
    }

    std::vector<juce::String> getCancelled() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return cancelled;
    }
};

/** The test kind: a label and a priority, nothing else. */
class ScriptedAction : public ServerQueueAction
{
public:
    ScriptedAction (const juce::String& labelToUse, int priorityToUse, Ledger* ledgerToUse = nullptr,
                    int typeToUse = testType)
        : label (labelToUse), priority (priorityToUse), type (typeToUse), ledger (ledgerToUse)
    {
    }

    juce::ValueTree serialise() const override
    {
        juce::ValueTree tree ("t");
        tree.setProperty ("label", label, nullptr);
        tree.setProperty ("priority", priority, nullptr);
        return tree;
    }

    bool cancel() override
    {
        const std::lock_guard<std::mutex> guard (ledger->lock);
        ledger->cancelled.push_back (label);
        return true;
    }

    int perform (GenericApi&, SimpleFileLogger* errorLog) override
    {
        std::function<int (ServerQueueAction&, SimpleFileLogger*)> behaviour;
        int outcome = 0;

        {
            const std::lock_guard<std::mutex> guard (ledger->lock);
            ledger->performed.push_back (label);

            auto& script = ledger->scripts[label];

            if (script.empty())
            {
                outcome = ledger->defaults.count (label) != 0 ? ledger->defaults[label] : 0;
            }
            else
            {
                outcome = script.front();
                script.pop_front();
            }

            if (ledger->behaviours.count (label) != 0)
                behaviour = ledger->behaviours[label];
        }

        if (behaviour != nullptr)
        {
            const auto answer = behaviour (*this, errorLog);

            if (answer >= 0)
                outcome = answer;
        }

        if (ledger->record != juce::File())
        {
            // A stand-in for the web service's state: written before the answer, as a request
            // reaches the server before the queue learns that it did. The processors take turns:
            // each stream writes where the file ended when it was opened.
            const std::lock_guard<std::mutex> guard (ledger->lock);
            juce::FileOutputStream out (ledger->record);
            out.writeText (label + "\n", false, false, nullptr);
        }

        return outcome;
    }

    int getType() const override { return type; }
    int getPriority() const override { return priority; }

    const juce::String label;
    const int priority;
    const int type;

private:
    Ledger* ledger;
};

/** The disk queue with the test kind registered. */
class TestDiskQueue : public ServerDiskQueue
{
public:
    TestDiskQueue (const juce::File& file, Ledger& ledgerToUse)
        : ServerDiskQueue (nullptr, file, nullptr, nullptr), ledger (ledgerToUse)
    {
    }

protected:
    std::unique_ptr<ServerQueueAction> rebuild (int type, const juce::ValueTree& tree) override
    {
        if (type == testType)
            return std::make_unique<ScriptedAction> (tree["label"].toString(), (int)tree["priority"],
                                                     &ledger);

        return ServerDiskQueue::rebuild (type, tree);
    }

private:
    Ledger& ledger;
};

/** A client that sends nothing and may be switched off. */
class SwitchableApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return enabled; }
    std::atomic<bool> enabled{true};
};

/** Every label="..." in a text, in order. */
std::vector<juce::String> labelsIn (const juce::String& text)
{
    std::vector<juce::String> labels;
    auto rest = text;

    while (rest.contains ("label=\""))
    {
        rest = rest.fromFirstOccurrenceOf ("label=\"", false, false);
        labels.push_back (rest.upToFirstOccurrenceOf ("\"", false, false));
    }

    return labels;
}

//==============================================================================
class ServerQueueTest : public ::testing::Test
{
protected:
    struct Wait
    {
        int priority, outcome, steps;
    };

    ServerQueueTest()
    {
        // Every processor and the memory queue sleep long between rounds, so that what happens
        // must come from the wake-ups; retry waits are scaled down to nothing.
        timing.memoryQueueWaitMs = 60000;
        timing.passWaitMs = 60000;
        timing.disabledWaitMs = 20;
        timing.retryStepMs = 0;
        timing.onRetryWait = [this] (int priority, int outcome, int steps)
        {
            const std::lock_guard<std::mutex> guard (waitLock);
            waits.push_back ({priority, outcome, steps});
        };
    }

    ~ServerQueueTest() override { queue.reset(); }

    std::unique_ptr<ServerQueue> makeQueue()
    {
        ServerQueue::Setup setup;
        setup.api = &api;
        setup.diskQueue = std::make_unique<TestDiskQueue> (databaseFile, ledger);
        setup.errorLogFolder = logFolder;
        setup.timing = timing;
        setup.openFile = [this] (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (waitLock);
            opened.push_back (file);
        };

        return std::make_unique<ServerQueue> (std::move (setup));
    }

    void start() { queue = makeQueue(); }

    void add (const juce::String& label, int priority)
    {
        queue->addAction (std::make_unique<ScriptedAction> (label, priority, &ledger));
    }

    int rowsOnDisk()
    {
        auto& disk = queue->getDiskQueue();
        return disk.count (2) + disk.count (4) + disk.count (8);
    }

    bool waitUntilPerformed (const juce::String& label, int times = 1)
    {
        return pumpMessagesUntil ([&] { return ledger.timesPerformed (label) >= times; });
    }

    bool waitUntilEmpty()
    {
        return pumpMessagesUntil ([&] { return queue->getNumPendingInMemory() == 0 && rowsOnDisk() == 0; });
    }

    std::vector<Wait> getWaits()
    {
        const std::lock_guard<std::mutex> guard (waitLock);
        return waits;
    }

    std::vector<juce::File> getOpened()
    {
        const std::lock_guard<std::mutex> guard (waitLock);
        return opened;
    }

    /** The bases (in seconds) of a processor's waits: 0 for the pause after a cancel nobody asked
        for, -1 where a wait's jitter lies outside the range of any base.
    */
    std::vector<int> retryBases (int priority)
    {
        std::vector<int> bases;

        for (auto& w : getWaits())
        {
            if (w.priority != priority)
                continue;

            if (w.outcome == 4)
            {
                bases.push_back (w.steps == 0 ? 0 : -1);
                continue;
            }

            // steps = 2a - 10 + r with 0 <= r < 20, and a is a multiple of 30.
            const auto a = ((w.steps + 10) / 2) / 30 * 30;
            const auto r = w.steps - (2 * a - 10);
            bases.push_back (r >= 0 && r < 20 ? a : -1);
        }

        return bases;
    }

    /** The labels of a priority's rows, oldest first, read past the queue on the calling thread. */
    std::vector<juce::String> labelsOnDisk (int priority)
    {
        std::vector<juce::String> labels;
        auto* statement = queue->getDiskQueue().getDb().prepare (
            "select change from priorityqueue where priority = ? order by id");
        const StatementResetter resetter (statement);
        statement->bindInt (1, priority);

        while (statement->step() && !statement->done)
            labels.push_back (
                ServerQueueAction::treeFromStoredText (statement->getText (0))["label"].toString());

        return labels;
    }

    void forgetWaits()
    {
        const std::lock_guard<std::mutex> guard (waitLock);
        waits.clear();
        opened.clear();
    }

    svtest::TempFolder folder;
    const juce::File databaseFile{folder / "server_queue.db"};
    const juce::File logFolder{folder / "ServerQueueLogs"};
    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SwitchableApi api{status, nullptr};
    svtest::RecordingNotify notify;
    Ledger ledger;
    ServerQueue::Timing timing;

    std::mutex waitLock;
    std::vector<Wait> waits;
    std::vector<juce::File> opened;

    std::unique_ptr<ServerQueue> queue;
};

//==============================================================================
TEST_F (ServerQueueTest, EachPriorityPerformsItsActionsOldestFirstAndDeletesTheirRows)
{
    start();

    const std::vector<std::pair<juce::String, int>> actions{{"tag a", 2},  {"item a", 8}, {"download a", 4},
                                                            {"item b", 8}, {"tag b", 2},  {"download b", 4},
                                                            {"item c", 8}};
    for (auto& [label, priority] : actions)
        add (label, priority);

    ASSERT_TRUE (waitUntilPerformed ("item c"));
    ASSERT_TRUE (waitUntilEmpty());

    const auto performed = ledger.getPerformed();
    ASSERT_EQ (performed.size(), actions.size());

    // Order only counts within a priority: each processor runs on its own.
    for (int priority : {2, 4, 8})
    {
        std::vector<juce::String> expected, seen;

        for (auto& [label, p] : actions)
            if (p == priority)
                expected.push_back (label);

        for (auto& label : performed)
            for (auto& [l, p] : actions)
                if (l == label && p == priority)
                    seen.push_back (label);

        EXPECT_EQ (seen, expected) << "priority " << priority;
    }

    EXPECT_TRUE (getWaits().empty());
}

TEST_F (ServerQueueTest, TheOutcomeDecidesBetweenDeletingRetryingAfterAWaitAndPausing)
{
    struct Case
    {
        const char* name;
        std::deque<int> outcomes;
        int performs;
        std::vector<int> retryBases; // seconds; 0 for the pause after a cancel nobody asked for
    };

    const std::vector<Case> cases{
        {"success", {0}, 1, {}},
        {"rejected is never resent", {2}, 1, {}},
        {"failed", {1, 0}, 2, {300}},
        {"no connection", {3, 0}, 2, {30}},
        {"cancelled by itself", {4, 0}, 2, {0}}, // paused, not performed again at once
        {"an unknown outcome", {7, 0}, 2, {300}},
    };

    timing.passWaitMs = 10; // the pause after a cancel nobody asked for
    start();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        forgetWaits();

        {
            const std::lock_guard<std::mutex> guard (ledger.lock);
            ledger.scripts[c.name] = c.outcomes;
        }

        add (c.name, 8);
        ASSERT_TRUE (waitUntilEmpty());

        EXPECT_EQ (ledger.timesPerformed (c.name), c.performs);
        EXPECT_EQ (retryBases (8), c.retryBases);
    }
}

TEST_F (ServerQueueTest, RetryWaitsGrowWithEachFailureUpToFiveTimesAndASuccessResetsThem)
{
    {
        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.scripts["tag a"] = {1, 1, 1, 0};
        ledger.scripts["tag b"] = {1, 0};
        ledger.scripts["download a"] = {3, 3, 3, 3, 3, 3, 0};
    }

    start();
    add ("tag a", 2);
    add ("tag b", 2);
    add ("download a", 4);

    ASSERT_TRUE (waitUntilPerformed ("tag b", 2));
    ASSERT_TRUE (waitUntilPerformed ("download a", 7));
    ASSERT_TRUE (waitUntilEmpty());

    EXPECT_EQ (retryBases (2), (std::vector<int>{300, 600, 900, 300}));
    EXPECT_EQ (retryBases (4), (std::vector<int>{30, 60, 90, 120, 150, 150}));
}

TEST_F (ServerQueueTest, RetryWaitsAreJitteredAcrossTheirWholeRange)
{
    {
        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.defaults["offline"] = 3;
    }

    timing.maxFailedAttempts = 1000;
    start();
    add ("offline", 8);
    ASSERT_TRUE (waitUntilPerformed ("offline", 60));
    queue.reset();

    // steps = 2a - 10 + r: the bases are multiples of 30, so r is what is left over modulo 60.
    std::set<int> jitters;

    for (auto& w : getWaits())
        jitters.insert ((w.steps + 10) % 60);

    for (auto r : jitters)
        EXPECT_TRUE (r >= 0 && r < 20) << r;

    EXPECT_GT (jitters.size(), 5u);
}

TEST_F (ServerQueueTest, AnActionThatKeepsFailingGoesToTheBackSoTheRowsBehindItGoAndItIsKept)
{
    struct Case
    {
        const char* name;
        int outcome;
    };

    for (auto c : {Case{"failed every time", 1}, Case{"cancelled by itself every time", 4}})
    {
        SCOPED_TRACE (c.name);

        const juce::String stuck = juce::String (c.name) + " stuck";
        const juce::String nextA = juce::String (c.name) + " next a";
        const juce::String nextB = juce::String (c.name) + " next b";

        // What the table held, and how many waits there had been, when the first row behind
        // the stuck one was performed.
        std::vector<juce::String> onDiskDuringNext;
        int waitsBeforeNext = -1;

        {
            const std::lock_guard<std::mutex> guard (ledger.lock);

            // Two rounds of failures, then the server takes it.
            ledger.scripts[stuck] = std::deque<int> (6, c.outcome);

            ledger.behaviours[nextA] = [&, this] (ServerQueueAction&, SimpleFileLogger*)
            {
                onDiskDuringNext = labelsOnDisk (8);
                waitsBeforeNext = (int)getWaits().size();
                return -1;
            };
        }

        timing.maxFailedAttempts = 3;
        timing.passWaitMs = 10; // the pause after a spontaneous cancel, and between passes
        start();

        // One batch, so that the rows behind are stored before the first attempt.
        std::vector<std::unique_ptr<ServerQueueAction>> batch;

        for (auto& label : {stuck, nextA, nextB})
            batch.push_back (std::make_unique<ScriptedAction> (label, 8, &ledger));

        queue->addActions (std::move (batch));

        ASSERT_TRUE (waitUntilPerformed (stuck, 7));
        ASSERT_TRUE (waitUntilEmpty());

        // Three attempts, then the rows behind it, then three more (its count started again),
        // then the one that got through.
        EXPECT_EQ (ledger.getPerformed(), (std::vector<juce::String>{stuck, stuck, stuck, nextA, nextB, stuck,
                                                                     stuck, stuck, stuck}));

        // It was not dropped: it waited behind the others, with its stored form intact.
        EXPECT_EQ (onDiskDuringNext, (std::vector<juce::String>{nextA, nextB, stuck}));

        // Every attempt but the last of a round was followed by a wait: none ran straight into
        // the next, and the move itself is not one.
        EXPECT_EQ (waitsBeforeNext, 2);
        int waitsAfterStuck = 0;

        for (auto& w : getWaits())
            waitsAfterStuck += w.outcome == c.outcome ? 1 : 0;

        EXPECT_EQ (waitsAfterStuck, 4);

        // The user learns of each move through the priority's error log, at the end of the pass
        // in which it happened.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return getOpened().size() >= 2; }));

        for (auto& shownLog : getOpened())
        {
            const auto text = shownLog.loadFileAsString();
            EXPECT_TRUE (text.contains ("Put a change the server keeps refusing at the back of the queue"))
                << shownLog.getFullPathName();
            EXPECT_TRUE (text.contains (c.outcome == 1 ? "outcome 1" : "stopped"));
            EXPECT_FALSE (text.contains ("Gave up"));
        }

        queue.reset();
        logFolder.deleteRecursively();
        forgetWaits();

        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.performed.clear();
        ledger.behaviours.clear();
    }
}

TEST_F (ServerQueueTest, AnActionThatNeverGetsThroughStaysInTheQueueAcrossARestart)
{
    {
        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.defaults["refused"] = 1;
    }

    timing.maxFailedAttempts = 2;
    timing.passWaitMs = 10;
    start();
    add ("refused", 8);
    add ("behind", 8);

    // Moved to the back more than once; the row behind it went through.
    ASSERT_TRUE (waitUntilPerformed ("refused", 6));
    ASSERT_TRUE (waitUntilPerformed ("behind"));
    queue.reset();

    TestDiskQueue disk (databaseFile, ledger);
    EXPECT_EQ (disk.count (8), 1);

    auto kept = disk.readFirst (8);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (static_cast<ScriptedAction&> (*kept).label, "refused");
    EXPECT_EQ (kept->toStoredText(), ScriptedAction ("refused", 8).toStoredText());
}

TEST_F (ServerQueueTest, TheStatusShowsHowFarThroughTheBurstTheProcessorIs)
{
    // Read from the performing thread: the status texts may be read from any thread.
    std::vector<juce::String> figures;

    const auto progressFigure = [this]
    {
        for (auto* item : status.getItems())
            if (item->getProgress() >= 0.0)
                return item->getText() + " " + juce::String (item->getProgress() * 100.0, 1) + "%";

        return juce::String ("(none)");
    };

    {
        const std::lock_guard<std::mutex> guard (ledger.lock);

        for (int i = 0; i < 4; ++i)
            ledger.behaviours["item " + juce::String (i)] = [&] (ServerQueueAction& action, SimpleFileLogger*)
            {
                figures.push_back (progressFigure());
                EXPECT_TRUE (action.reportProgress (0.5));
                figures.push_back (progressFigure());
                return -1;
            };
    }

    start();
    std::vector<std::unique_ptr<ServerQueueAction>> burst;

    for (int i = 0; i < 4; ++i)
        burst.push_back (std::make_unique<ScriptedAction> ("item " + juce::String (i), 8, &ledger));

    queue->addActions (std::move (burst));
    ASSERT_TRUE (waitUntilEmpty());
    queue.reset();

    EXPECT_EQ (figures, (std::vector<juce::String>{"Updating 0.0%", "Updating 12.5%", "Updating 25.0%",
                                                   "Updating 37.5%", "Updating 50.0%", "Updating 62.5%",
                                                   "Updating 75.0%", "Updating 87.5%"}));
}

TEST_F (ServerQueueTest, RowsThatRebuildToNothingDoNotHoldTheirPriorityBack)
{
    {
        TestDiskQueue disk (databaseFile, ledger);
        ASSERT_TRUE (disk.insert (ScriptedAction ("unknown kind", 8, &ledger, 999)));

        auto* statement = disk.getDb().prepare (
            "insert into priorityqueue (type, change, priority) values (900, '<t label=\"cut off', 8)");
        ASSERT_TRUE (statement->step());
        statement->reset();

        ASSERT_TRUE (disk.insert (ScriptedAction ("after them", 8, &ledger)));
        ASSERT_EQ (disk.count (8), 3);
    }

    start();
    ASSERT_TRUE (waitUntilPerformed ("after them"));
    ASSERT_TRUE (waitUntilEmpty());
    EXPECT_EQ (ledger.getPerformed(), (std::vector<juce::String>{"after them"}));
}

TEST_F (ServerQueueTest, ABatchOfMoreThanThreeShowsSavingChangesAndIsLoggedWithItsSize)
{
    for (int size : {3, 4})
    {
        SCOPED_TRACE (size);

        api.enabled = false; // nothing is performed, so the rows stay countable
        start();

        std::vector<std::unique_ptr<ServerQueueAction>> batch;

        for (int i = 0; i < size; ++i)
            batch.push_back (std::make_unique<ScriptedAction> ("batch " + juce::String (i), 2, &ledger));

        queue->addActions (std::move (batch));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return queue->getDiskQueue().count (2) == size; }));

        EXPECT_EQ (svtest::RecordingStatus::recorded (queue->getMemoryQueueStatus()).getText(),
                   size > 3 ? "Saving changes" : "");

        const auto log = api.getLogFile().loadFileAsString();
        EXPECT_TRUE (
            log.contains ("   : ServerQueue: processing memory queue size=" + juce::String (size) + "\r\n"));

        queue.reset();
        databaseFile.deleteFile();
        databaseFile.getSiblingFile ("server_queue.db-wal").deleteFile();
        databaseFile.getSiblingFile ("server_queue.db-shm").deleteFile();
        api.enabled = true;
    }
}

TEST_F (ServerQueueTest, NothingIsSentWhileTheClientOrSyncIsOffButEditsAreStored)
{
    struct Case
    {
        const char* name;
        bool clientEnabled, syncDisabled;
    };

    for (auto c : {Case{"client disabled", false, false}, Case{"sync switched off", true, true}})
    {
        SCOPED_TRACE (c.name);
        notify.shown.clear();

        {
            const svtest::ScopedAppOption option ("disable_sync", c.syncDisabled);
            api.enabled = c.clientEnabled;
            start();

            add (juce::String (c.name) + " tag", 2);
            add (juce::String (c.name) + " item", 8);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return rowsOnDisk() == 2; }));

            // Several of the short disabled waits pass without anything being performed.
            svtest::pumpMessagesFor (300);
            EXPECT_TRUE (ledger.getPerformed().empty());
            EXPECT_EQ (rowsOnDisk(), 2);

            const auto warned = [&]
            {
                for (auto& shown : notify.shown)
                    if (shown.message.contains (
                            "warning - developer mode: sync is disbled in preferences - no changes will be "
                            "sent to the server and no updates downloaded"))
                        return true;

                return false;
            };

            if (c.syncDisabled)
                EXPECT_TRUE (pumpMessagesUntil (warned));
            else
                EXPECT_FALSE (warned());
        }

        // Switched on again, the stored edits go.
        api.enabled = true;
        queue->wakeProcessors();
        ASSERT_TRUE (waitUntilEmpty());
        EXPECT_EQ (ledger.getPerformed().size(), 2u);

        queue.reset();
        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.performed.clear();
    }
}

TEST_F (ServerQueueTest, AnErrorLogOfMoreThanTenBytesIsCopiedAsideAndOfferedToTheUser)
{
    struct Case
    {
        int bytes;
        bool offered;
    };

    for (auto c : {Case{10, false}, Case{11, true}})
    {
        SCOPED_TRACE (c.bytes);

        const auto log = logFolder.getChildFile ("cloudItem.log");
        const auto copy = logFolder.getChildFile ("cloudItem(2).txt");
        const auto text = juce::String::repeatedString ("x", c.bytes);
        logFolder.createDirectory();
        ASSERT_TRUE (log.replaceWithText (text));

        start();
        add ("item", 8);
        ASSERT_TRUE (waitUntilEmpty());

        if (c.offered)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return !getOpened().empty(); }));
            queue.reset();

            EXPECT_EQ (getOpened(), (std::vector<juce::File>{copy}));
            EXPECT_EQ (copy.loadFileAsString(), text);
            EXPECT_FALSE (log.exists());

            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown[0].title, "Server Errors");
            EXPECT_EQ (notify.shown[0].message, "Errors occured sending updates to server please review.");
            EXPECT_EQ (notify.shown[0].width, 400);
        }
        else
        {
            // Let the pass end (and the next ones begin) before looking for what did not happen.
            queue->wakeProcessors();
            svtest::pumpMessagesFor (300);
            queue.reset();

            EXPECT_TRUE (getOpened().empty());
            EXPECT_TRUE (notify.shown.empty());
            EXPECT_EQ (log.loadFileAsString(), text);
            EXPECT_FALSE (copy.exists());
        }

        logFolder.deleteRecursively();
    }
}

TEST_F (ServerQueueTest, EachPassOffersOnlyTheLinesItsActionsWrote)
{
    {
        const std::lock_guard<std::mutex> guard (ledger.lock);

        for (auto label : {"refused a", "refused b"})
            ledger.behaviours[label] = [label] (ServerQueueAction&, SimpleFileLogger* errorLog)
            {
                if (errorLog != nullptr)
                    errorLog->write (juce::String ("the server refused ") + label);

                return 2;
            };
    }

    const auto copy = logFolder.getChildFile ("cloudItem(2).txt");
    std::vector<juce::String> offeredTexts;
    std::mutex offeredLock;

    // The texts are read when the alert opens the copy: the next pass's copy takes its place.
    {
        ServerQueue::Setup setup;
        setup.api = &api;
        setup.diskQueue = std::make_unique<TestDiskQueue> (databaseFile, ledger);
        setup.errorLogFolder = logFolder;
        setup.timing = timing;
        setup.openFile = [&] (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (offeredLock);
            EXPECT_EQ (file, copy);
            offeredTexts.push_back (file.loadFileAsString());
        };
        queue = std::make_unique<ServerQueue> (std::move (setup));
    }

    const auto offers = [&]
    {
        const std::lock_guard<std::mutex> guard (offeredLock);
        return offeredTexts.size();
    };

    add ("refused a", 8);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return offers() == 1; }));
    add ("refused b", 8);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return offers() == 2; }));
    queue.reset();

    EXPECT_TRUE (offeredTexts[0].contains ("the server refused refused a"));
    EXPECT_FALSE (offeredTexts[0].contains ("refused b"));
    EXPECT_TRUE (offeredTexts[1].contains ("the server refused refused b"));
    EXPECT_FALSE (offeredTexts[1].contains ("refused a"));
    EXPECT_FALSE (logFolder.getChildFile ("cloudItem.log").exists());
}

TEST_F (ServerQueueTest, CancellingDownloadsDropsTheirRowsAndInterruptsTheRunningOne)
{
    std::atomic<bool> started{false}, ended{false};
    std::atomic<int> polls{0};

    {
        const std::lock_guard<std::mutex> guard (ledger.lock);
        ledger.behaviours["download 1"] = [&] (ServerQueueAction& action, SimpleFileLogger*)
        {
            started = true;

            // A download polls its progress until it is asked to stop, then answers "cancelled".
            for (int i = 0; i < 4000; ++i)
            {
                ++polls;

                if (!action.reportProgress (0.5))
                {
                    ended = true;
                    return 4;
                }

                juce::Thread::sleep (5);
            }

            return 0;
        };
    }

    start();
    add ("download 1", 4);
    add ("tag", 2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return started.load(); }));
    EXPECT_FALSE (queue->hasNoPendingDownloads());

    // Downloads 2 and 3 are handed over in a batch that another thread keeps open across the
    // cancel, so they are still in memory, not yet on the disk, when the cancel runs: they must
    // be dropped too, not written once the batch ends and then run.
    std::atomic<bool> handedOver{false};
    juce::WaitableEvent release;

    std::thread editor (
        [&]
        {
            const ServerQueue::ScopedStoreBatch batch;
            add ("download 2", 4);
            add ("download 3", 4);
            handedOver = true;
            release.wait (30000);
        });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return handedOver.load(); }));
    queue->cancelAllDownloads();
    const bool interrupted = pumpMessagesUntil ([&] { return ended.load(); });
    release.signal();
    editor.join();

    ASSERT_TRUE (interrupted);
    EXPECT_TRUE (queue->hasNoPendingDownloads());

    EXPECT_EQ (ledger.getCancelled(), (std::vector<juce::String>{"download 1", "download 2", "download 3"}));
    EXPECT_EQ (ledger.timesPerformed ("download 1"), 1);

    // The interruption ends with its pass: the next download runs to its end.
    add ("download 4", 4);
    ASSERT_TRUE (waitUntilPerformed ("download 4"));
    ASSERT_TRUE (waitUntilEmpty());
    EXPECT_EQ (ledger.timesPerformed ("download 2"), 0);
    EXPECT_EQ (ledger.timesPerformed ("download 3"), 0);
    EXPECT_EQ (ledger.timesPerformed ("tag"), 1);
}

TEST_F (ServerQueueTest, AnOrderlyStopStoresThePendingEditsAndTheNextStartSendsThem)
{
    api.enabled = false;
    start();

    std::vector<std::unique_ptr<ServerQueueAction>> batch;

    for (int i = 0; i < 20; ++i)
        batch.push_back (std::make_unique<ScriptedAction> ("edit " + juce::String (i),
                                                           ServerQueuePriority::all[i % 3], &ledger));

    queue->addActions (std::move (batch));
    queue.reset();

    {
        TestDiskQueue disk (databaseFile, ledger);
        EXPECT_EQ (disk.count (2) + disk.count (4) + disk.count (8), 20);
    }

    EXPECT_TRUE (ledger.getPerformed().empty());

    api.enabled = true;
    start();
    ASSERT_TRUE (waitUntilEmpty());
    EXPECT_EQ (ledger.getPerformed().size(), 20u);
}

TEST_F (ServerQueueTest, TheThreadsCarryTheirNamesAndTheLogNamesFollowThePriority)
{
    EXPECT_EQ (ServerQueue::getErrorLogName (2), "tagTypeChange.log");
    EXPECT_EQ (ServerQueue::getErrorLogName (4), "download.log");
    EXPECT_EQ (ServerQueue::getErrorLogName (8), "cloudItem.log");
    EXPECT_EQ (ServerQueue::getErrorLogName (3), "unknown.log");

    std::vector<juce::String> names;
    std::mutex namesLock;

    {
        const std::lock_guard<std::mutex> guard (ledger.lock);

        for (auto label : {"2", "4", "8"})
            ledger.behaviours[label] = [&] (ServerQueueAction&, SimpleFileLogger*)
            {
                const std::lock_guard<std::mutex> g (namesLock);
                names.push_back (juce::Thread::getCurrentThread()->getThreadName());
                return -1;
            };
    }

    start();
    add ("2", 2);
    add ("4", 4);
    add ("8", 8);
    ASSERT_TRUE (waitUntilEmpty());
    queue.reset();

    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<juce::String>{"sv queue 2", "sv queue 4", "sv queue 8"}));
}

//==============================================================================
// Durability: the real queue in a child process of this program, killed with SIGKILL.

constexpr const char* childFolderVariable = "SV_SERVER_QUEUE_CHILD_FOLDER";
constexpr const char* childRunVariable = "SV_SERVER_QUEUE_CHILD_RUN";
constexpr const char* childActionsVariable = "SV_SERVER_QUEUE_CHILD_ACTIONS";

/** The actions a run of the child queues, unless it only works through what is left. */
constexpr int actionsPerRun = 40;

void appendLine (const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out (file);
    out.writeText (line + "\n", false, false, nullptr);
}

/** Started by the test below with its variables set: queues the run's actions, a few at a time,
    and waits until they are all performed (or the process is killed). Skipped otherwise.
*/
TEST (ServerQueueCrashChild, DISABLED_QueuesAndPerformsUntilKilled)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (childFolderVariable, {}));

    if (folder == juce::File())
        GTEST_SKIP() << "runs only as the child of the durability test";

    const auto run = juce::SystemStats::getEnvironmentVariable (childRunVariable, "0");
    const auto actions = juce::SystemStats::getEnvironmentVariable (childActionsVariable, "0").getIntValue();
    const auto progress = folder.getChildFile ("progress-" + run + ".txt");
    appendLine (progress, "pid " + juce::String ((int)::getpid()));

    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SwitchableApi api{status, nullptr};
    svtest::RecordingNotify notify;
    Ledger ledger;
    ledger.record = folder.getChildFile ("performed.txt");

    // Each perform takes a little while, as a request would, so that kills land inside some.
    // The actions left over by earlier runs take as long: otherwise a restart could work through
    // them all before the test sees it start.
    for (int earlierRun = 0; earlierRun <= run.getIntValue(); ++earlierRun)
        for (int i = 0; i < juce::jmax (actions, actionsPerRun); ++i)
            ledger.behaviours["run " + juce::String (earlierRun) + " action " + juce::String (i)] =
                [] (ServerQueueAction&, SimpleFileLogger*)
            {
                juce::Thread::sleep (25);
                return -1;
            };

    ServerQueue::Setup setup;
    setup.api = &api;
    setup.diskQueue = std::make_unique<TestDiskQueue> (folder.getChildFile ("server_queue.db"), ledger);
    setup.errorLogFolder = folder.getChildFile ("ServerQueueLogs");
    setup.openFile = [] (const juce::File&) {};
    setup.timing.memoryQueueWaitMs = 50;
    setup.timing.passWaitMs = 50;
    setup.timing.retryStepMs = 1;

    auto queue = std::make_unique<ServerQueue> (std::move (setup));
    appendLine (progress, "started");

    for (int i = 0; i < actions; ++i)
    {
        queue->addAction (std::make_unique<ScriptedAction> ("run " + run + " action " + juce::String (i),
                                                            ServerQueuePriority::all[i % 3], &ledger));
        appendLine (progress, "added");

        if (i % 4 == 3)
            juce::Thread::sleep (2);
    }

    appendLine (progress, "all added");

    auto& disk = queue->getDiskQueue();
    ASSERT_TRUE (pumpMessagesUntil (
        [&] {
            return queue->getNumPendingInMemory() == 0 &&
                   disk.count (2) + disk.count (4) + disk.count (8) == 0;
        },
        120000));

    queue.reset();
    appendLine (progress, "drained");
}

/** The labels of the rows in a queue database, read by the sqlite3 program as another process
    would see them: only committed rows.
*/
std::vector<juce::String> labelsOnDisk (const juce::File& database)
{
    if (!database.existsAsFile())
        return {};

    juce::ChildProcess process;

    if (!process.start (
            juce::StringArray{"sqlite3", database.getFullPathName(), "select change from priorityqueue"}))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    return labelsIn (output);
}

/** The labels of the complete lines of the record: a line cut by the kill does not count. */
std::vector<juce::String> performedLabels (const juce::File& record)
{
    std::vector<juce::String> labels;
    const auto text = record.loadFileAsString();
    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    if (!text.endsWith ("\n") && !lines.isEmpty())
        lines.remove (lines.size() - 1);

    for (auto& line : lines)
        if (line.isNotEmpty())
            labels.push_back (line);

    return labels;
}

TEST (ServerQueueCrash, EveryActionThatReachedTheDiskIsPerformedDespiteKillsAtAnyMoment)
{
    const svtest::TempFolder folder;
    const auto database = folder / "server_queue.db";
    const auto record = folder / "performed.txt";
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    struct Run
    {
        const char* moment;
        int actions;
        std::function<bool (const juce::StringArray& progress, int performedSinceStart)> killWhen;
    };

    const auto added = [] (const juce::StringArray& progress)
    { return progress.indexOf ("added") >= 0 ? progress.size() - 2 : 0; };

    const std::vector<Run> runs{
        {"as soon as the queue exists", actionsPerRun, [] (auto& p, int) { return p.contains ("started"); }},
        {"while actions are handed over", actionsPerRun, [&] (auto& p, int) { return added (p) >= 12; }},
        {"while actions are performed", actionsPerRun, [] (auto&, int n) { return n >= 8; }},
        {"after the last was handed over", actionsPerRun,
         [] (auto& p, int) { return p.contains ("all added"); }},
        {"while a restart works through", 0, [] (auto&, int n) { return n >= 1; }},
    };

    std::set<juce::String> seenOnDisk;

    const auto startChild = [&] (int runNumber, int actions, juce::ChildProcess& child)
    {
        ::setenv (childFolderVariable, folder.get().getFullPathName().toRawUTF8(), 1);
        ::setenv (childRunVariable, juce::String (runNumber).toRawUTF8(), 1);
        ::setenv (childActionsVariable, juce::String (actions).toRawUTF8(), 1);

        const auto ok =
            child.start (juce::StringArray{executable.getFullPathName(), "--gtest_also_run_disabled_tests",
                                           "--gtest_filter=ServerQueueCrashChild.*"},
                         0);
        ::unsetenv (childFolderVariable);
        ::unsetenv (childRunVariable);
        ::unsetenv (childActionsVariable);
        return ok;
    };

    const auto childDataFolder = [] (const juce::StringArray& progress)
    {
        const auto pid = progress[0].fromFirstOccurrenceOf ("pid ", false, false);
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("sonivault-tests")
            .getChildFile ("process-" + pid);
    };

    int runNumber = 0;

    for (auto& run : runs)
    {
        SCOPED_TRACE (run.moment);
        const auto progressFile = folder / ("progress-" + juce::String (runNumber) + ".txt");
        const auto performedBefore = (int)performedLabels (record).size();

        juce::ChildProcess child;
        ASSERT_TRUE (startChild (runNumber, run.actions, child));

        bool killed = false;

        const auto finished = pumpMessagesUntil (
            [&]
            {
                // While the child works, every committed row another process can see is noted.
                for (auto& label : labelsOnDisk (database))
                    seenOnDisk.insert (label);

                juce::StringArray progress;
                progress.addLines (progressFile.loadFileAsString());
                progress.removeEmptyStrings();

                if (progress.contains ("drained") || !child.isRunning())
                    return true;

                if (progress.size() > 0 &&
                    run.killWhen (progress, (int)performedLabels (record).size() - performedBefore))
                {
                    killed = child.kill();
                    return true;
                }

                return false;
            },
            120000);

        ASSERT_TRUE (finished);
        child.waitForProcessToFinish (20000);

        // What the killed process left committed is read before anything else touches it.
        for (auto& label : labelsOnDisk (database))
            seenOnDisk.insert (label);

        juce::StringArray progress;
        progress.addLines (progressFile.loadFileAsString());
        childDataFolder (progress).deleteRecursively();

        EXPECT_TRUE (killed) << "the child ended before the moment came";
        ++runNumber;
    }

    // A last, undisturbed run works through whatever the kills left.
    {
        juce::ChildProcess child;
        ASSERT_TRUE (startChild (runNumber, 0, child));
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        EXPECT_EQ (child.getExitCode(), 0u);

        juce::StringArray progress;
        progress.addLines ((folder / ("progress-" + juce::String (runNumber) + ".txt")).loadFileAsString());
        EXPECT_TRUE (progress.contains ("drained"));
    }

    EXPECT_TRUE (labelsOnDisk (database).empty());

    const auto performed = performedLabels (record);
    const std::set<juce::String> performedSet (performed.begin(), performed.end());

    // Some work must have been done and seen for the check to mean anything.
    EXPECT_GT (seenOnDisk.size(), 20u);

    for (auto& label : seenOnDisk)
        EXPECT_EQ (performedSet.count (label), 1u) << label << " reached the disk but was never performed";

    // Within a priority, actions were first performed in the order they were handed over, even
    // across the restarts.
    for (int priority : ServerQueuePriority::all)
    {
        std::vector<std::pair<int, int>> order; // (run, index) of each first perform
        std::set<juce::String> first;

        for (auto& label : performed)
        {
            const auto index = label.fromLastOccurrenceOf (" ", false, false).getIntValue();

            if (ServerQueuePriority::all[index % 3] != priority || !first.insert (label).second)
                continue;

            order.emplace_back (label.fromFirstOccurrenceOf ("run ", false, false).getIntValue(), index);
        }

        EXPECT_TRUE (std::is_sorted (order.begin(), order.end())) << "priority " << priority;
    }
}
} // namespace
