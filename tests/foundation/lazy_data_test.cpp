/*
 * Exercises lazy values, the sources they share and the background agent that fills those sources
 * by key. A source set on the message thread tells its listeners at once; one set on another
 * thread is announced through the message loop, so the tests pump messages before they check. The
 * agent tests script a fetch on a pool thread and steer it with a mode and a gate, while the
 * script records the batches and how far the fetch got. A fetch that refuses to stop is tried in a
 * child process, because it ends the process it runs in.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_lazy_data.h>
#include <foundation/z_crash_submitter.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Text = LazyData<juce::String>;

bool isOnMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

/** Records the announcements of the lazy values it listens to, as "<tag>" strings. */
class Announcements : public LazyDataBase::Listener
{
public:
    // The values must still exist here, so tests declare them before the Announcements that
    // listens to them.
    ~Announcements() override
    {
        for (auto& w : watching)
            w.first->removeListener (this);
    }

    void listen (LazyDataBase& data, const juce::String& tag)
    {
        watching.push_back ({&data, tag});
        data.addListener (this);
    }

    void lazyDataChanged (LazyDataBase& changed) override
    {
        // Once false it stays false, so a single announcement on a wrong thread is still visible
        // at the end.
        onMessageThread = onMessageThread && isOnMessageThread();

        for (auto& w : watching)
            if (w.first == &changed)
                heard.push_back (w.second + juce::String (tagSuffix));
    }

    std::vector<juce::String> heard;
    bool onMessageThread = true;
    const char* tagSuffix = "";

private:
    std::vector<std::pair<LazyDataBase*, juce::String>> watching;
};
} // namespace

//==============================================================================
TEST (LazyDataValues, ASourceSetOnTheMessageThreadTellsListenersAtOnceLastFirst)
{
    Text first;
    Text second (first);              // shares first's source: attached after it
    svtest::deliverPendingMessages(); // the copy's own announcement

    Announcements a, b;
    a.listen (first, "first/a");
    b.listen (first, "first/b");
    b.listen (second, "second/b");

    // No messages are pumped before the checks below, which proves that the listeners were called
    // inside setValue().
    first.getSource()->setValue ("x");

    // Users from the last attached, and each user's listeners from the last added.
    EXPECT_EQ (b.heard, (std::vector<juce::String>{"second/b", "first/b"}));
    EXPECT_EQ (a.heard, (std::vector<juce::String>{"first/a"}));

    svtest::deliverPendingMessages();
    // Two entries in b and one in a make 3; a second, delayed announcement would raise the sum.
    EXPECT_EQ (a.heard.size() + b.heard.size(), 3u); // nothing more came later
    EXPECT_EQ (second.get(), juce::String ("x"));
}

TEST (LazyDataValues, ASourceSetOnAnotherThreadAnnouncesEachUserOnceOnTheMessageThread)
{
    Text first;
    Text second (first);
    svtest::deliverPendingMessages();

    Announcements heard;
    heard.listen (first, "first");
    heard.listen (second, "second");

    // The thread is joined before anything is checked, so both values are set by then. The message
    // loop has not run in between, so nothing can have been announced yet.
    std::thread (
        [source = first.getSource()]
        {
            source->setValue ("one");
            source->setValue ("two");
        })
        .join();

    EXPECT_TRUE (heard.heard.empty()); // only announced by the message loop
    svtest::deliverPendingMessages();

    // Sorted because the order of the two users is not what this test is about.
    std::sort (heard.heard.begin(), heard.heard.end());
    EXPECT_EQ (heard.heard, (std::vector<juce::String>{"first", "second"}));
    EXPECT_TRUE (heard.onMessageThread);
    // Two changes made before the loop ran give one announcement per value, and readers then see
    // the later one.
    EXPECT_EQ (first.get(), juce::String ("two"));
}

TEST (LazyDataValues, TheValueASourceAlreadyHoldsAnnouncesNothing)
{
    const struct
    {
        const char* name;
        bool fromMessageThread;
    } cases[] = {{"message thread", true}, {"other thread", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Text data;
        // Set and delivered before the listener is added, so that only the repeated "same" could
        // be heard.
        data.getSource()->setValue ("same");
        svtest::deliverPendingMessages();

        Announcements heard;
        heard.listen (data, "data");

        if (c.fromMessageThread)
            data.getSource()->setValue ("same");
        else
            std::thread ([&data] { data.getSource()->setValue ("same"); }).join();

        svtest::deliverPendingMessages();
        EXPECT_TRUE (heard.heard.empty());
    }
}

TEST (LazyDataValues, ACopySharesTheSourceAndAnnouncesItself)
{
    Text original;
    original.getSource()->setValue ("value");

    Text copy (original);
    Announcements heard;
    // The listener is added after the copy was made but still hears it, because the copy's
    // announcement waits for the message loop.
    heard.listen (copy, "copy");
    heard.listen (original, "original");

    svtest::deliverPendingMessages();

    // Sharing a source is no change for the original, so it stays silent.
    EXPECT_EQ (heard.heard, (std::vector<juce::String>{"copy"}));
    EXPECT_EQ (copy.getSource(), original.getSource());
    EXPECT_EQ (copy.get(), juce::String ("value"));
}

TEST (LazyDataValues, ReattachingLeavesTheOldSourceAndAnnouncesOnlyWhenAsked)
{
    // Only the asynchronous type announces the new source. The synchronous one gives 0, the same
    // as asking for no notification.
    const struct
    {
        juce::NotificationType notification;
        size_t announcements;
    } cases[] = {
        {juce::sendNotificationAsync, 1},
        {juce::sendNotificationSync, 0},
        {juce::dontSendNotification, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.notification);
        Text data, other;
        other.getSource()->setValue ("other");
        // Holds on to the old source so that it can still be changed after the value has left it.
        const auto oldSource = data.getSource();

        Announcements heard;
        heard.listen (data, "data");

        data.setSource (other.getSource(), c.notification);
        svtest::deliverPendingMessages();
        EXPECT_EQ (heard.heard.size(), c.announcements);
        EXPECT_EQ (data.get(), juce::String ("other"));

        // Clears the announcement of the switch itself, so the checks below count from zero.
        heard.heard.clear();
        oldSource->setValue ("old changed");
        EXPECT_TRUE (heard.heard.empty());

        // Proves that the value now listens to the new source; the call is on the message thread,
        // so it is heard without pumping.
        other.getSource()->setValue ("other changed");
        EXPECT_EQ (heard.heard.size(), 1u);
    }
}

TEST (LazyDataValues, UpdateActionCallsBackForChangesOnlyWhileItLives)
{
    Text data;
    int calls = 0;

    {
        // Creating the action must not call back; the count starts with the first change after it.
        const LazyDataUpdateAction action (data, [&calls] { ++calls; });
        EXPECT_EQ (calls, 0);

        data.getSource()->setValue ("first");
        EXPECT_EQ (calls, 1);

        // A change from another thread reaches the callback only after the messages are delivered,
        // so the count goes from 1 to 2 there.
        std::thread ([&data] { data.getSource()->setValue ("second"); }).join();
        svtest::deliverPendingMessages();
        EXPECT_EQ (calls, 2);
    }

    // The action went with its scope, so neither the direct call nor a later message may raise the
    // count.
    data.getSource()->setValue ("third");
    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, 2);
}

//==============================================================================
namespace
{
/** How a test agent fetches, and what it saw; outlives the agent. */
struct FetchScript
{
    enum class Mode
    {
        fetch,               // sets every value to "v" and the key's decimal text
        fail,                // sets nothing and reports failure
        waitForGate,         // waits for the gate, then fetches
        waitUntilToldToExit, // gives up when told to exit
        ignoreExitUntilGate  // waits for the gate whatever it is told
    };

    // Returns a copy taken under the lock, since a pool thread may be adding a batch at the same
    // time.
    std::vector<std::vector<int>> getBatches() const
    {
        const std::lock_guard<std::mutex> lg (batchLock);
        return batches;
    }

    std::atomic<Mode> mode{Mode::fetch};
    // Stays open once signalled, so a signal that comes before the wait is not lost and later
    // waits pass as well.
    juce::WaitableEvent gate{true};
    // Set on the pool thread and read by the test. They are not reset between batches, so they
    // tell whether something has ever happened, not whether it is happening now.
    std::atomic<bool> populating{false}, sawExit{false}, returned{false};

    mutable std::mutex batchLock;
    std::vector<std::vector<int>> batches; // the keys of each batch, guarded by batchLock
};

class ScriptedAgent : public LazyDataBackgroundAgent<juce::String, int>
{
public:
    ScriptedAgent (juce::ThreadPool& p, FetchScript& s, int removalLimitMs = 20000)
        : LazyDataBackgroundAgent (p, removalLimitMs), script (s)
    {
    }

    // Stops the jobs while this class is still whole. populate() is virtual and uses the script,
    // so a job must not be running it once this part of the object is gone.
    ~ScriptedAgent() override { shutdownJobs(); }

protected:
    // Runs on a pool thread. The keys are written down before the fetch is tried, so a batch that
    // fails is recorded too.
    bool populate (const SourceMap& batch, const std::function<bool()>& shouldExit) override
    {
        {
            const std::lock_guard<std::mutex> lg (script.batchLock);
            script.batches.emplace_back();

            for (const auto& entry : batch)
                script.batches.back().push_back (entry.first);
        }

        // Set after the lock is released and before the fetch can block; tests wait for this flag
        // to know that a fetch is under way.
        script.populating = true;
        const auto result = fetch (batch, shouldExit);
        script.returned = true;
        return result;
    }

private:
    FetchScript& script;

    bool fetch (const SourceMap& batch, const std::function<bool()>& shouldExit)
    {
        using Mode = FetchScript::Mode;

        switch (script.mode.load())
        {
            case Mode::fail:
                return false;

            case Mode::waitForGate:
                // Waits without a time limit, which is why TearDown() signals the gate whatever
                // the test did.
                script.gate.wait (-1);
                break;

            case Mode::waitUntilToldToExit:
                while (!shouldExit())
                    juce::Thread::sleep (1);

                script.sawExit = true;
                return false;

            case Mode::ignoreExitUntilGate:
                script.gate.wait (-1);
                script.sawExit = shouldExit();
                return false;

            case Mode::fetch:
                break;
        }

        for (const auto& [key, source] : batch)
        {
            // Asked before each value, so a stop request takes effect between two keys. Values
            // already set stay set, though the batch is reported as failed.
            if (shouldExit())
                return false;

            // Key 5 gives "v5". The call is made on a pool thread, so listeners hear of it through
            // the message loop.
            source->setValue ("v" + juce::String (key));
        }

        return true;
    }
};

class LazyDataAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        svtest::deliverPendingMessages();
        agent = std::make_unique<ScriptedAgent> (pool, script);
    }

    void TearDown() override
    {
        script.gate.signal(); // never leave a pool thread waiting
        // The agent goes before the last delivery, so messages its jobs left behind are handled
        // here and not in the next test.
        agent.reset();
        svtest::deliverPendingMessages();
    }

    /** Runs the dispatch the requests so far triggered, lets every job finish, then runs the
        dispatches the jobs triggered (posted before the jobs left the pool, so they are
        delivered first).

        The pool is empty until that first dispatch hands it a batch, so waiting for an empty
        pool before it has run would return at once, with the batch not even started.
    */
    void settle()
    {
        svtest::deliverPendingMessages();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return pool.getNumJobs() == 0; }));
        svtest::deliverPendingMessages();
    }

    using Batches = std::vector<std::vector<int>>;
    using Mode = FetchScript::Mode;

    // The order matters: members are destroyed from the last to the first, so the agent goes
    // before the pool and the script it refers to.
    FetchScript script;
    juce::ThreadPool pool{2};
    std::unique_ptr<ScriptedAgent> agent;
};
} // namespace

TEST_F (LazyDataAgentTest, KeysRequestedBeforeADispatchShareSourcesAndOneBatch)
{
    Text first, second, third;
    agent->request (1, first);
    agent->request (1, second);
    agent->requestWithoutNotification (2, third);

    // Checked before settle(): two requests for key 1 share a source as soon as they are made,
    // without waiting for a fetch.
    EXPECT_EQ (first.getSource(), second.getSource());
    EXPECT_EQ (agent->getSource (1), first.getSource());

    settle();

    // Three requests for two keys give one batch, with key 1 in it once.
    EXPECT_EQ (script.getBatches(), (Batches{{1, 2}}));
    EXPECT_EQ (second.get(), juce::String ("v1"));
    EXPECT_EQ (third.get(), juce::String ("v2"));

    // Once fetched, the key keeps its source while a lazy value holds it: no second fetch.
    Text later;
    agent->request (1, later);
    settle();

    EXPECT_EQ (later.get(), juce::String ("v1"));
    EXPECT_EQ (script.getBatches().size(), 1u);
}

TEST_F (LazyDataAgentTest, RequestAnnouncesOnBindingAndOnArrivalWithoutNotificationOnlyOnArrival)
{
    // Holds the fetch at the gate, so that announcements made on binding can be told from those
    // made when the value arrives.
    script.mode = Mode::waitForGate;
    Text announced, quiet;
    Announcements heard;
    heard.listen (announced, "announced");
    heard.listen (quiet, "quiet");

    agent->request (5, announced);
    agent->requestWithoutNotification (6, quiet);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return script.populating.load(); }));
    svtest::deliverPendingMessages();
    // The fetch has begun but has set nothing, so this entry comes from the binding; the quiet
    // value has none.
    EXPECT_EQ (heard.heard, (std::vector<juce::String>{"announced"}));

    script.gate.signal();
    settle();

    std::sort (heard.heard.begin(), heard.heard.end());
    // The announced value is heard twice, on binding and on arrival, and the quiet one on arrival
    // alone.
    EXPECT_EQ (heard.heard, (std::vector<juce::String>{"announced", "announced", "quiet"}));
    EXPECT_TRUE (heard.onMessageThread);
}

TEST_F (LazyDataAgentTest, KeysOfAFailedBatchAreForgottenAndFetchedAnew)
{
    script.mode = Mode::fail;
    Text failed;
    agent->request (7, failed);
    settle();

    script.mode = Mode::fetch;
    Text retried;
    agent->request (7, retried);
    settle();

    // The first value still holds its old source here, so a different one shows that the agent had
    // let go of the key.
    EXPECT_NE (retried.getSource(), failed.getSource());
    EXPECT_EQ (retried.get(), juce::String ("v7"));
    EXPECT_EQ (failed.get(), juce::String()); // a failed batch leaves its sources as they were
    EXPECT_EQ (script.getBatches(), (Batches{{7}, {7}}));
}

TEST_F (LazyDataAgentTest, KeysNobodyHoldsAreDroppedBeforeTheFetchAndForgottenAfterIt)
{
    // Weak pointers let the test see when a source is gone without keeping it alive.
    std::weak_ptr<Text::ValueSource> unfetched, fetched;

    {
        // Goes out of scope before any message is delivered, so key 8 has no holder left when the
        // dispatch runs and never appears in a batch.
        Text gone;
        agent->request (8, gone);
        unfetched = gone.getSource();
    }

    {
        Text shown;
        agent->request (9, shown);
        settle();
        EXPECT_EQ (shown.get(), juce::String ("v9"));
        fetched = shown.getSource();
    }

    EXPECT_TRUE (unfetched.expired());
    EXPECT_EQ (script.getBatches(), (Batches{{9}}));

    // The next dispatch forgets key 9, so asking again fetches it again.
    Text other;
    agent->request (10, other);
    settle();
    // Nobody has held key 9 since its scope ended, but this is checked only after the dispatch for
    // key 10, which is what clears it out.
    EXPECT_TRUE (fetched.expired());

    Text again;
    agent->request (9, again);
    settle();
    EXPECT_EQ (again.get(), juce::String ("v9"));
    EXPECT_EQ (script.getBatches(), (Batches{{9}, {10}, {9}}));
}

TEST_F (LazyDataAgentTest, DestroyingTheAgentStopsItsOwnFetchAndLeavesOtherJobsAlone)
{
    juce::WaitableEvent foreignGate{true};
    svtest::GatedJob foreign ("foreign", foreignGate); // someone else sharing the pool
    // False leaves ownership with the test, as the job lives on the stack. It takes one of the
    // pool's two threads and leaves the other for the agent.
    pool.addJob (&foreign, false);

    script.mode = Mode::waitUntilToldToExit;
    Text data;
    agent->request (3, data);
    // Both jobs must be running before the agent is destroyed; otherwise there might be no fetch
    // to stop.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return script.populating.load() && foreign.started.load(); }));

    agent.reset();

    // populate() belongs to the agent, so it has returned before the agent went.
    EXPECT_TRUE (script.sawExit.load());
    // No waiting is needed here, because destroying the agent blocks until populate() has
    // returned.
    EXPECT_TRUE (script.returned.load());
    // The other job was not asked to exit, so the agent stopped its own work and not the whole
    // pool.
    EXPECT_FALSE (foreign.shouldExit());

    foreignGate.signal();
    // The job must be finished before it leaves the stack.
    ASSERT_TRUE (pool.waitForJobToFinish (&foreign, 20000));
}

TEST (LazyDataAgentShutdown, AFetchThatWillNotStopIsRecordedAndEndsTheProcess)
{
    svtest::TempFolder folder;

    juce::ChildProcess probe;
    // The probe uses the folder as its data folder, which is where the log is read from
    // afterwards.
    ASSERT_TRUE (
        probe.start (juce::StringArray{SV_FOUNDATION_PROBE, "stuck-fetch", folder.get().getFullPathName()}));
    ASSERT_TRUE (probe.waitForProcessToFinish (60000));
    // The probe returns 0 if it outlives the stuck fetch. A wrong call also gives a non-zero code,
    // so the log line below is needed to show the reason.
    EXPECT_NE (probe.getExitCode(), 0u);

    const auto lines = svtest::readLines (folder / "app.log");
    // Must stop the test on an empty log, since the last line is read next.
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].contains (";; criticality=ERROR;; ")) << lines[lines.size() - 1];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (";; message=problem removing job - restart the app"
                                                   ";; additional_data=agent shutdown"));
}

//==============================================================================
namespace
{
/** Keeps the built-in test's messages for the failure output instead of printing them. */
class CollectingRunner : public juce::UnitTestRunner
{
public:
    void logMessage (const juce::String& message) override { messages << message << "\n"; }

    juce::String messages;
};
} // namespace

TEST (LazyDataSelfTest, TheBuiltInTestPassesRunAfterRun)
{
    auto* builtIn = &getLazyDataUnitTest();
    ASSERT_TRUE (juce::UnitTest::getAllTests().contains (builtIn));
    EXPECT_EQ (builtIn->getName(), "LazyData");

    CollectingRunner runner;
    // Failures are to be collected as results and reported below, not to halt the run in an
    // assertion.
    runner.setAssertOnFailure (false);

    // Repeated runs in one process show whether anything left behind by one run upsets the next.
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        runner.messages.clear();
        // The fixed seed of 1 gives each run the same random numbers; a seed of 0 would make the
        // runner pick one.
        runner.runTests ({builtIn}, 1);

        ASSERT_GT (runner.getNumResults(), 0);

        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            const auto* result = runner.getResult (i);
            EXPECT_EQ (result->failures, 0) << result->subcategoryName << "\n" << runner.messages;
            // A section that checked nothing would have no failures either, so at least one pass
            // is required.
            EXPECT_GT (result->passes, 0) << result->subcategoryName;
        }
    }
}
