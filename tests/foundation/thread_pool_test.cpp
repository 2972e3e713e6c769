#include <common/sv_test_support.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_crash_submitter.h>

// The pool is GUI-free; its usual owners are components, which need no display to exist.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace
{
bool isMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

/** Short enough to reach the failure paths quickly; the jobs that must outlast them are held
    by a gate that only the test opens, so no timing decides the outcome.
*/
const SvThreadPool::RemovalLimits shortLimits{50, 50, 50};

/** How a probe job behaves while its gate is closed. */
enum class AtGate
{
    pass,       // does not wait at all
    stopOnExit, // waits, but gives up when told to exit
    ignoreExit  // waits for the gate whatever it is told
};

/** What a test job saw and did; outlives the job. */
struct Probe
{
    std::atomic<int> runs{0};
    std::atomic<bool> started{false}, sawExit{false}, deleted{false};
    std::vector<juce::Component*> deliveredTo; // message thread
    bool deliveredOnMessageThread = true;
};

/** Waits at the test's gate as told, then finishes after a number of runs. */
class ProbeJob : public SvThreadPool::Job<juce::Component>
{
public:
    ProbeJob (SvThreadPool& p, juce::Component* jobOwner, Probe& pr, juce::WaitableEvent& g,
              AtGate behaviour = AtGate::pass, int runsToFinish = 1)
        : Job (p, jobOwner, "probe"), probe (pr), gate (g), atGate (behaviour), runsNeeded (runsToFinish)
    {
    }

    ~ProbeJob() override { probe.deleted = true; }

    JobStatus run() override
    {
        probe.started = true;

        if (atGate == AtGate::stopOnExit)
        {
            while (!gate.wait (2))
                if (shouldExit())
                {
                    probe.sawExit = true;
                    return jobHasFinished;
                }
        }
        else if (atGate == AtGate::ignoreExit)
        {
            gate.wait (-1);
        }

        return ++probe.runs < runsNeeded ? jobNeedsRunningAgain : jobHasFinished;
    }

    void finished (juce::Component& liveOwner) override
    {
        probe.deliveredTo.push_back (&liveOwner);
        probe.deliveredOnMessageThread = probe.deliveredOnMessageThread && isMessageThread();
    }

private:
    Probe& probe;
    juce::WaitableEvent& gate;
    const AtGate atGate;
    const int runsNeeded;
};

class ThreadPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        svtest::deliverPendingMessages();
        usageLog = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
    }

    void TearDown() override
    {
        gate.signal(); // never leave a pool thread waiting
        pool.reset();
        svtest::deliverPendingMessages();
        usageLog.reset();
    }

    SvThreadPool& makePool (int threads,
                            SvThreadPool::RemovalLimits limits = SvThreadPool::getDefaultRemovalLimits())
    {
        pool = std::make_unique<SvThreadPool> (threads, limits);
        return *pool;
    }

    Probe& newProbe() { return probes.emplace_back(); }

    /** Adds a probe job and returns it; it stays owned by the pool. */
    ProbeJob* addProbeJob (juce::Component* owner, Probe& probe, AtGate atGate = AtGate::pass,
                           int runsToFinish = 1)
    {
        auto job = std::make_unique<ProbeJob> (*pool, owner, probe, gate, atGate, runsToFinish);
        auto* raw = job.get();
        pool->addJob (std::move (job));
        return raw;
    }

    static void waitUntil (const std::atomic<bool>& flag)
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&flag] { return flag.load(); }));
    }

    /** Waits until the pool has no job queued or running, then delivers what they queued. */
    void waitUntilIdle()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return pool->getThreadPool().getNumJobs() == 0; }));
        svtest::deliverPendingMessages();
    }

    /** Stops the usage-event log, which writes every record, and counts the records with that
        criticality name and message.
    */
    int countLogRecords (const juce::String& criticality, const juce::String& message)
    {
        usageLog.reset();
        int count = 0;

        for (const auto& line : svtest::readLines (folder / "app.log"))
        {
            if (line.contains (";; criticality=" + criticality + ";; ") &&
                line.endsWith (";; message=" + message))
                ++count;
        }

        return count;
    }

    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    std::unique_ptr<SvAnalyticsManager> usageLog;
    juce::WaitableEvent gate{true};
    std::deque<Probe> probes; // outlive the pool, which deletes the jobs last
    std::unique_ptr<SvThreadPool> pool;
};

const juce::String unexpectedError ("unexpected thread pool error");
const juce::String
    ownerRemovalError ("a job could not be removed from the pool.  you may need to restart Sonivault.");
const juce::String shutdownWarning ("SvThreadPool::removeAllJobsAndShutdown() possible shutdown issue.");
} // namespace

//==============================================================================
TEST_F (ThreadPoolTest, DeliversToTheLiveOwnerOnTheMessageThreadThenDeletesTheJob)
{
    makePool (2);
    juce::Component owner;
    auto& probe = newProbe();

    addProbeJob (&owner, probe);
    EXPECT_TRUE (pool->hasJobsForOwner (&owner));

    waitUntil (probe.deleted);

    EXPECT_EQ (probe.deliveredTo, std::vector<juce::Component*>{&owner});
    EXPECT_TRUE (probe.deliveredOnMessageThread);
    EXPECT_FALSE (pool->hasJobsForOwner (&owner));
}

TEST_F (ThreadPoolTest, AJobRunAgainThreeTimesIsDeliveredOnce)
{
    makePool (2);
    juce::Component owner;
    auto& probe = newProbe();

    addProbeJob (&owner, probe, AtGate::pass, 4);
    waitUntil (probe.deleted);
    svtest::deliverPendingMessages();

    EXPECT_EQ (probe.runs.load(), 4);
    EXPECT_EQ (probe.deliveredTo.size(), 1u);
}

TEST_F (ThreadPoolTest, JobsWithoutALiveOwnerDeliverNothingAndLastUntilThePoolGoes)
{
    makePool (2);
    auto owner = std::make_unique<juce::Component>();
    auto& ownerGoneWhileRunning = newProbe();
    auto& neverOwned = newProbe();

    addProbeJob (owner.get(), ownerGoneWhileRunning, AtGate::ignoreExit);
    addProbeJob (nullptr, neverOwned);
    waitUntil (ownerGoneWhileRunning.started);

    owner.reset();
    gate.signal();
    waitUntilIdle();

    for (auto* probe : {&ownerGoneWhileRunning, &neverOwned})
    {
        EXPECT_EQ (probe->runs.load(), 1);
        EXPECT_TRUE (probe->deliveredTo.empty());
        EXPECT_FALSE (probe->deleted.load());
    }

    pool.reset();

    EXPECT_TRUE (ownerGoneWhileRunning.deleted.load());
    EXPECT_TRUE (neverOwned.deleted.load());
}

TEST_F (ThreadPoolTest, ThePoolDeletesItsListedJobsLastFirst)
{
    makePool (1);
    std::vector<int> deletionOrder;

    struct OrderedJob : public ProbeJob
    {
        OrderedJob (SvThreadPool& p, Probe& pr, juce::WaitableEvent& g, int n, std::vector<int>& o)
            : ProbeJob (p, nullptr, pr, g), number (n), order (o)
        {
        }
        ~OrderedJob() override { order.push_back (number); }
        int number;
        std::vector<int>& order;
    };

    // Without an owner, each stays listed after it has run.
    for (int n = 1; n <= 3; ++n)
        pool->addJob (std::make_unique<OrderedJob> (*pool, newProbe(), gate, n, deletionOrder));

    waitUntilIdle();
    pool.reset();

    EXPECT_EQ (deletionOrder, (std::vector<int>{3, 2, 1}));
}

TEST_F (ThreadPoolTest, LambdaJobHandsACopyOfTheWorkResultToTheCompletion)
{
    using Result = std::pair<std::vector<int>, std::set<juce::Uuid>>;

    makePool (2);
    juce::Component owner;
    const juce::Uuid id;
    std::atomic<bool> workOnPoolThread{false};
    std::optional<Result> received;
    bool completedOnMessageThread = false;

    auto job = makeLambdaJob (
        *pool, &owner, "Collections Carousel Loader",
        [&]
        {
            workOnPoolThread = !isMessageThread();
            return Result{{1, 2, 3}, {id}};
        },
        [&] (Result result)
        {
            received = std::move (result);
            completedOnMessageThread = isMessageThread();
        });
    EXPECT_EQ (job->getJobName(), juce::String ("Collections Carousel Loader"));

    pool->addJob (std::move (job));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return received.has_value(); }));

    EXPECT_EQ (received->first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (received->second, (std::set<juce::Uuid>{id}));
    EXPECT_TRUE (workOnPoolThread.load());
    EXPECT_TRUE (completedOnMessageThread);
    EXPECT_FALSE (pool->hasJobsForOwner (&owner)); // removed and deleted after the hand-over
}

TEST_F (ThreadPoolTest, AJobAddedAfterShutdownNeverRunsUntilTheFlagIsCleared)
{
    makePool (2);
    juce::Component owner;
    auto& refused = newProbe();
    auto& accepted = newProbe();

    pool->removeAllJobsAndShutdown();
    EXPECT_TRUE (pool->isShutdown);

    addProbeJob (&owner, refused);
    EXPECT_TRUE (refused.deleted.load()); // at once, unrun
    EXPECT_FALSE (pool->hasJobsForOwner (&owner));

    pool->isShutdown = false;
    addProbeJob (&owner, accepted);
    waitUntil (accepted.deleted);

    EXPECT_EQ (refused.runs.load(), 0);
    EXPECT_EQ (accepted.deliveredTo.size(), 1u);
    EXPECT_EQ (countLogRecords ("WARNING", shutdownWarning), 0);
}

TEST_F (ThreadPoolTest, RemovingAllJobsWarnsOnlyWhenARunningJobDoesNotStop)
{
    const struct
    {
        AtGate atGate;
        int warnings;
    } cases[] = {
        {AtGate::stopOnExit, 0},
        {AtGate::ignoreExit, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.warnings);
        gate.reset();
        usageLog.reset();
        (folder / "app.log").deleteFile();
        usageLog = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");

        makePool (1, shortLimits);
        juce::Component owner;
        auto& running = newProbe();
        auto& queued = newProbe();

        addProbeJob (&owner, running, c.atGate);
        addProbeJob (&owner, queued);
        waitUntil (running.started);

        pool->removeAllJobsAndShutdown();
        EXPECT_TRUE (pool->isShutdown);
        EXPECT_EQ (countLogRecords ("WARNING", shutdownWarning), c.warnings);

        gate.signal();
        pool.reset();

        EXPECT_EQ (queued.runs.load(), 0);   // removed before it ran
        EXPECT_TRUE (queued.deleted.load()); // listed until the pool went
    }
}

TEST_F (ThreadPoolTest, RemovingAnOwnersJobsTakesQueuedOnesOutAndLeavesOtherOwnersAlone)
{
    makePool (1);
    juce::Component owner, other;
    auto& othersRunning = newProbe();
    auto& ownersQueued = newProbe();

    addProbeJob (&other, othersRunning, AtGate::ignoreExit);
    addProbeJob (&owner, ownersQueued);
    waitUntil (othersRunning.started);

    pool->removeJobsForOwner (&owner);

    EXPECT_TRUE (pool->hasJobsForOwner (&owner)); // removed from the pool, still listed
    gate.signal();
    waitUntil (othersRunning.deleted);
    waitUntilIdle();

    EXPECT_EQ (othersRunning.deliveredTo, std::vector<juce::Component*>{&other});
    EXPECT_EQ (ownersQueued.runs.load(), 0);
    EXPECT_TRUE (ownersQueued.deliveredTo.empty());
    EXPECT_FALSE (ownersQueued.deleted.load());
    EXPECT_EQ (countLogRecords ("ERROR", ownerRemovalError), 0);
}

TEST_F (ThreadPoolTest, TwoOfAnOwnersJobsThatCannotBeRemovedInTimeLogOneRecord)
{
    makePool (2, shortLimits);
    juce::Component owner;
    auto& first = newProbe();
    auto& second = newProbe();

    addProbeJob (&owner, first, AtGate::ignoreExit);
    addProbeJob (&owner, second, AtGate::ignoreExit);
    waitUntil (first.started);
    waitUntil (second.started);

    pool->removeJobsForOwner (&owner);

    gate.signal();
    waitUntilIdle();

    EXPECT_EQ (countLogRecords ("ERROR", ownerRemovalError), 1);
}

TEST_F (ThreadPoolTest, SignallingAnOwnersJobsTellsOnlyThemAndDoesNotWait)
{
    makePool (2);
    juce::Component owner, other;
    auto& owners = newProbe();
    auto& others = newProbe();

    auto* ownersJob = addProbeJob (&owner, owners, AtGate::ignoreExit);
    auto* othersJob = addProbeJob (&other, others, AtGate::ignoreExit);
    waitUntil (owners.started);
    waitUntil (others.started);

    pool->signalJobsForOwnerShouldExit (&owner); // returns although the job ignores it

    EXPECT_TRUE (ownersJob->shouldExit());
    EXPECT_FALSE (othersJob->shouldExit());
}

TEST_F (ThreadPoolTest, ARunningJobWhoseRemovalFailedIsKeptUntilItHasStopped)
{
    makePool (2, shortLimits);
    juce::Component owner;
    auto& probe = newProbe();

    auto* job = addProbeJob (&owner, probe, AtGate::ignoreExit);
    waitUntil (probe.started);

    pool->removeJob (job);

    // Deleting it here would pull it from under the pool thread that still runs it.
    EXPECT_FALSE (probe.deleted.load());
    EXPECT_TRUE (pool->hasJobsForOwner (&owner));

    gate.signal();
    waitUntil (probe.deleted); // its own delivery removes it once it has finished

    EXPECT_EQ (probe.deliveredTo.size(), 1u);
    EXPECT_EQ (countLogRecords ("ERROR", unexpectedError), 1);
}

TEST_F (ThreadPoolTest, RemovingAnUnlistedJobWaitsAndLogsButDeletesNothing)
{
    makePool (1, shortLimits);
    // Jobs that the pool does not list, holding their threads until the gate opens.
    svtest::GatedJob running ("plain", gate), neverAdded ("plain", gate);

    pool->getThreadPool().addJob (&running, false);
    waitUntil (running.started);

    pool->removeJob (&running);    // the wait fails: logged
    pool->removeJob (&neverAdded); // nothing to wait for: silent

    EXPECT_TRUE (running.shouldExit()); // it was told to stop before the wait
    gate.signal();
    ASSERT_TRUE (pool->getThreadPool().waitForJobToFinish (&running, 20000));

    // Both are still the test's own objects, alive to be destroyed here.
    EXPECT_EQ (countLogRecords ("ERROR", unexpectedError), 1);
}

//==============================================================================
namespace
{
/** An owner that is not a component, as the store's favourites and collections helpers are. */
struct Favourites
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (Favourites)
};

struct FavouritesJob : public SvThreadPool::Job<Favourites>
{
    FavouritesJob (SvThreadPool& p, Favourites* favourites) : Job (p, favourites, "favourites") {}

    JobStatus run() override { return jobHasFinished; }
    void finished (Favourites&) override { ++deliveries; }

    static inline int deliveries = 0;
};
} // namespace

TEST_F (ThreadPoolTest, PerOwnerFunctionsLookAtTheNamedOwnerType)
{
    makePool (1);
    Favourites favourites;
    juce::Component component;
    auto& blocker = newProbe();

    // The only thread is busy, so the favourites job stays queued while it is looked at.
    addProbeJob (&component, blocker, AtGate::ignoreExit);
    waitUntil (blocker.started);
    pool->addJob (std::make_unique<FavouritesJob> (*pool, &favourites));

    EXPECT_TRUE (pool->hasJobsForOwner<Favourites> (&favourites));
    EXPECT_FALSE (pool->hasJobsForOwner<Favourites> (nullptr));
    EXPECT_TRUE (pool->hasJobsForOwner (&component));

    FavouritesJob::deliveries = 0;
    gate.signal();
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return !pool->hasJobsForOwner<Favourites> (&favourites); }));
    EXPECT_EQ (FavouritesJob::deliveries, 1);
}

//==============================================================================
namespace
{
struct RecordedAction : public juce::UndoableAction
{
    RecordedAction (std::atomic<bool>& p, std::atomic<bool>& d) : performed (p), deleted (d) {}
    ~RecordedAction() override { deleted = true; }

    bool perform() override
    {
        performed = true;
        return true;
    }
    bool undo() override { return true; }

    std::atomic<bool>& performed;
    std::atomic<bool>& deleted;
};
} // namespace

TEST_F (ThreadPoolTest, UndoableActionJobPerformsThroughTheUndoManagerEvenAfterShutdown)
{
    makePool (2);
    juce::UndoManager undoManager;
    std::atomic<bool> performed{false}, deleted{false};

    pool->removeAllJobsAndShutdown();                                   // plain jobs are not refused
    pool->getThreadPool().addJob (new SvThreadPool::UndoableActionJob ( // the pool deletes it
                                      "UndoableFollowUnfollowCollection", undoManager,
                                      std::make_unique<RecordedAction> (performed, deleted)),
                                  true);

    waitUntilIdle();

    EXPECT_TRUE (performed.load());
    EXPECT_FALSE (deleted.load()); // the undo manager keeps it for undoing
    EXPECT_TRUE (undoManager.canUndo());
}

TEST_F (ThreadPoolTest, UndoableActionJobToldToExitDropsTheActionUnperformed)
{
    juce::UndoManager undoManager;
    std::atomic<bool> performed{false}, deleted{false};

    {
        SvThreadPool::UndoableActionJob job ("UndoableFollowUnfollowCollection", undoManager,
                                             std::make_unique<RecordedAction> (performed, deleted));
        job.signalJobShouldExit();
        EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
        EXPECT_FALSE (deleted.load());
    }

    EXPECT_FALSE (performed.load());
    EXPECT_TRUE (deleted.load());
    EXPECT_FALSE (undoManager.canUndo());
}
