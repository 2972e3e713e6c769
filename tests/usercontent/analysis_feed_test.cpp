// The worker feeding the analysis pool: the user's speed setting, how much it hands over at a
// time, the order of the user's own requests, giving way to indexing work, and what the pool's
// results do to the shared counts, the change counter and the changed flag.

#include "worker_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <deque>
#include <set>

namespace feedtest
{
//==============================================================================
/**
    A pool that keeps its jobs as a list of uuids and runs none of them, so that a test sees
    exactly what the feed handed over. Its backlog follows the feeding mode the way the real
    pool's does, from an injected processor count; leaving full speed drops the waiting jobs.
    With finishJobs set, every processResults() clears the analysis flags of the items it holds,
    as finished analyses would, and the pool is idle again.
*/
class FeedPool : public UcAnalysisPoolInterface
{
public:
    struct Call
    {
        juce::String name;
        juce::Uuid item = juce::Uuid::null();
        bool flag = false;
        int number = 0;
    };

    FeedPool (LocalSampleDatabase& databaseToClear, int cpus) : database (databaseToClear), numCpus (cpus) {}

    void checkDecodeTrackers() override {}
    void createTaggers() override {}

    bool queueItem (const juce::Uuid& uuid) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"queue", uuid});

        if (std::find (jobs.begin(), jobs.end(), uuid) != jobs.end())
            return false;

        jobs.push_back (uuid);
        return true;
    }

    void queueItemFirst (const juce::Uuid& uuid) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"first", uuid});
        jobs.erase (std::remove (jobs.begin(), jobs.end(), uuid), jobs.end());
        jobs.push_front (uuid);
    }

    UcAnalysisStats processResults() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"results"});

        if (finishJobs)
        {
            for (const auto& uuid : jobs)
                workertest::clearAnalysisRequests (database, uuid);

            jobs.clear();
        }

        // Like the pool's, the rate stays as it was once the counters have been taken.
        if (scriptedResults.empty())
        {
            UcAnalysisStats quiet;
            quiet.rate = lastRate;
            return quiet;
        }

        const auto next = scriptedResults.front();
        scriptedResults.pop_front();
        lastRate = next.rate;
        return next;
    }

    bool wantsMoreWork() const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto backlog = fullSpeed ? 2 * numCpus : std::max (1, numCpus / 4);
        return (int)jobs.size() < backlog;
    }

    bool isFullSpeed() const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return fullSpeed;
    }

    void setFullSpeed (bool shouldRunAtFullSpeed) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"speed", juce::Uuid::null(), shouldRunAtFullSpeed});

        if (shouldRunAtFullSpeed == fullSpeed)
            return;

        if (!shouldRunAtFullSpeed)
            jobs.clear();

        fullSpeed = shouldRunAtFullSpeed;
    }

    void resetRate() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"resetRate"});
    }

    int getNumLogicalCpus() const override { return numCpus; }

    bool isBusy() const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return !jobs.empty();
    }

    bool removeAllJobs (bool interruptRunningJobs, int timeoutMs) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({"removeAll", juce::Uuid::null(), interruptRunningJobs, timeoutMs});
        jobs.clear();

        if (removalAnswers.empty())
            return true;

        const auto answer = removalAnswers.front();
        removalAnswers.pop_front();
        return answer;
    }

    void setWorkWanted (std::function<void()>) override {}

    //==============================================================================
    /** Adds a line to the record of calls, for events the pool does not see (a scan). */
    void note (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        record ({name});
    }

    std::vector<Call> getCalls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    std::vector<Call> callsNamed (const juce::String& name) const
    {
        std::vector<Call> found;

        for (auto& call : getCalls())
            if (call.name == name)
                found.push_back (call);

        return found;
    }

    std::vector<juce::Uuid> getJobs() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return {jobs.begin(), jobs.end()};
    }

    void setJobs (std::initializer_list<juce::Uuid> items)
    {
        const std::lock_guard<std::mutex> guard (lock);
        jobs.assign (items.begin(), items.end());
    }

    /** Runs on the calling thread at the start of each call, with its name; set before the
        worker starts.
    */
    std::function<void (const juce::String&)> onCall;

    std::deque<UcAnalysisStats> scriptedResults; ///< answered by processResults() in turn, then zeros
    std::deque<bool> removalAnswers;             ///< answered by removeAllJobs() in turn, then true
    bool finishJobs = false;

private:
    void record (const Call& call)
    {
        calls.push_back (call);

        if (onCall != nullptr)
            onCall (call.name);
    }

    LocalSampleDatabase& database;
    const int numCpus;
    mutable std::mutex lock;
    std::deque<juce::Uuid> jobs;
    bool fullSpeed = true;
    double lastRate = 0.0;
    std::vector<Call> calls;
};

//==============================================================================
class AnalysisFeedTest : public workertest::WorkerFixture
{
protected:
    ~AnalysisFeedTest() override
    {
        // The worker uses the pool until it has stopped.
        workerForWakes = nullptr;
        worker.reset();
    }

    /** A new pool and a worker that feeds it, not yet started. */
    FeedPool& makeFeed (int cpus)
    {
        workerForWakes = nullptr;
        worker.reset();
        pool = std::make_unique<FeedPool> (database, cpus);
        makeWorker (pool.get());
        return *pool;
    }

    std::vector<juce::Uuid> addFlaggedFiles (int count)
    {
        std::vector<juce::Uuid> files;

        for (int i = 0; i < count; ++i)
            files.push_back (
                addFile ("flagged " + juce::String (nextFileNumber++) + ".wav", root, analyseHashFlag));

        return files;
    }

    /** Waits until the pool holds the number of jobs, and still holds it several feed passes later. */
    bool poolSettlesAt (size_t expectedJobs)
    {
        if (!svtest::pumpMessagesUntil ([this, expectedJobs]
                                        { return pool->getJobs().size() == expectedJobs; }))
            return false;

        const auto passes = pool->callsNamed ("results").size();
        return svtest::pumpMessagesUntil ([this, passes]
                                          { return pool->callsNamed ("results").size() >= passes + 6; }) &&
               pool->getJobs().size() == expectedJobs;
    }

    std::unique_ptr<FeedPool> pool;
    int nextFileNumber = 0;
};

//==============================================================================
TEST_F (AnalysisFeedTest, PausedAnalysisHandsNothingOverAndDropsEveryJob)
{
    const svtest::ScopedAppOption paused (SettingsKeys::analysis_speed, 3);

    struct Case
    {
        const char* description;
        std::deque<bool> removalAnswers;
        std::vector<int> expectedLimits;
    };

    const Case cases[] = {
        {"jobs end in time", {true}, {30000}},
        {"jobs outlast the first limit", {false, true}, {30000, 10000}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto& feed = makeFeed (8);
        feed.removalAnswers = c.removalAnswers;
        feed.setJobs ({juce::Uuid()}); // left over from before the pause

        const auto files = addFlaggedFiles (2);
        queue.queueForAnalysis (itemOf (files[0]));

        startWorker();
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_EQ (worker->getStatus(), user_content::Paused);

        EXPECT_TRUE (feed.callsNamed ("queue").empty());
        EXPECT_TRUE (feed.callsNamed ("first").empty());
        EXPECT_TRUE (feed.getJobs().empty());
        EXPECT_FALSE (feed.callsNamed ("resetRate").empty());

        // A resting worker looks again later, so only the first removals belong to this call.
        const auto removals = feed.callsNamed ("removeAll");
        ASSERT_GE (removals.size(), c.expectedLimits.size());

        for (size_t i = 0; i < c.expectedLimits.size(); ++i)
        {
            EXPECT_TRUE (removals[i].flag);
            EXPECT_EQ (removals[i].number, c.expectedLimits[i]);
        }

        // The request waits for analysis to be switched on again.
        EXPECT_TRUE (queue.hasAnalysisRequests());
        queue.takeAllAnalysisRequests();
    }
}

TEST_F (AnalysisFeedTest, HandsOverNoMoreThanTheSpeedAndTheProcessorsAllow)
{
    struct Case
    {
        int cpus;
        int speed;
        size_t expectedJobs;
    };

    // Reduced speed fetches and keeps a quarter of the processors (at least one); full speed
    // fetches everything flagged once its backlog of two jobs per thread runs short.
    const Case cases[] = {
        {2, 2, 1}, {1, 2, 1}, {8, 2, 2}, {16, 2, 4}, {2, 1, 5},
    };

    const auto files = addFlaggedFiles (5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("cpus " + juce::String (c.cpus) + ", speed " + juce::String (c.speed));
        const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, c.speed);
        auto& feed = makeFeed (c.cpus);

        startWorker();
        ASSERT_TRUE (poolSettlesAt (c.expectedJobs));
        EXPECT_EQ (worker->getStatus(), user_content::Analysing);

        std::set<juce::Uuid> handedOver;

        for (auto& call : feed.callsNamed ("queue"))
            handedOver.insert (call.item);

        EXPECT_EQ (handedOver.size(), c.expectedJobs);

        for (auto& item : handedOver)
            EXPECT_NE (std::find (files.begin(), files.end(), item), files.end());
    }
}

TEST_F (AnalysisFeedTest, LeavingFullSpeedIsAskedOnlyOnAChangeAndReturningDropsNothing)
{
    addFlaggedFiles (5);
    auto& feed = makeFeed (8);
    const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, 1);

    startWorker();
    ASSERT_TRUE (poolSettlesAt (5));

    options.setValue (SettingsKeys::analysis_speed, 2);
    ASSERT_TRUE (poolSettlesAt (2));
    const auto keptAtReducedSpeed = feed.getJobs();

    options.setValue (SettingsKeys::analysis_speed, 1);
    ASSERT_TRUE (poolSettlesAt (5));

    std::vector<bool> modes;

    for (auto& call : feed.callsNamed ("speed"))
        modes.push_back (call.flag);

    EXPECT_EQ (modes, (std::vector<bool>{false, true}));
    EXPECT_TRUE (feed.callsNamed ("removeAll").empty());

    const auto jobs = feed.getJobs();

    for (auto& kept : keptAtReducedSpeed)
        EXPECT_NE (std::find (jobs.begin(), jobs.end(), kept), jobs.end());
}

TEST_F (AnalysisFeedTest, TheUsersRequestsReachThePoolBeforeAnyFetchedItem)
{
    const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, 1);
    const auto files = addFlaggedFiles (4);
    auto& feed = makeFeed (8);

    queue.queueForAnalysis (itemOf (files[2]));
    queue.queueForAnalysis (itemOf (files[3]));

    startWorker();
    ASSERT_TRUE (poolSettlesAt (4));

    const auto calls = feed.getCalls();
    const auto firstFetched =
        std::find_if (calls.begin(), calls.end(), [] (auto& c) { return c.name == "queue"; });
    std::set<juce::Uuid> requestedFirst;

    for (auto call = calls.begin(); call != firstFetched; ++call)
        if (call->name == "first")
            requestedFirst.insert (call->item);

    EXPECT_EQ (requestedFirst, (std::set<juce::Uuid>{files[2], files[3]}));
    EXPECT_EQ (feed.callsNamed ("first").size(), 2u);
}

TEST_F (AnalysisFeedTest, AScanQueuedWhileAnalysingEndsTheFeedWithItsJobsInterrupted)
{
    const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, 1);
    addFlaggedFiles (3);
    auto& feed = makeFeed (8);
    scanOwner.onScanCompleted = [&feed] { feed.note ("scan"); };

    // A folder on disk, so that the root is not taken for an unmounted drive and the scan runs.
    const auto folderToScan = rootFolder.getChildFile ("Kicks");
    ASSERT_TRUE (folderToScan.createDirectory());
    addFolder ("Kicks", root);

    startWorker();
    ASSERT_TRUE (poolSettlesAt (3));

    const auto callsBeforeScan = feed.getCalls().size();
    queue.addScanInstruction (folderToScan.getFullPathName(), 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&feed] { return !feed.callsNamed ("scan").empty(); }));

    const auto calls = feed.getCalls();
    const auto scan = std::find_if (calls.begin() + (long)callsBeforeScan, calls.end(),
                                    [] (auto& c) { return c.name == "scan"; });
    const auto removal = std::find_if (calls.begin() + (long)callsBeforeScan, scan,
                                       [] (auto& c) { return c.name == "removeAll"; });

    ASSERT_NE (removal, scan) << "the feed was still running when the scan started";
    EXPECT_TRUE (removal->flag);
    EXPECT_EQ (removal->number, 30000);
}

TEST_F (AnalysisFeedTest, ResultsReachTheCountsTheChangeCounterAndTheChangedFlag)
{
    const svtest::ScopedAppOption speed (SettingsKeys::analysis_speed, 1);

    struct Case
    {
        const char* description;
        UcAnalysisStats summary;
        int expectedCounterMoves;
        bool expectedChanged;
    };

    // finished, applied, deferred, invalidItems, failed, reserved, rate
    const Case cases[] = {
        {"nothing finished", {0, 0, 0, 0, 0, 0, 0.0}, 0, false},
        {"a few finished", {3, 2, 1, 1, 0, 0, 12.5}, 1, true},
        {"a full batch finished, none applied", {501, 0, 0, 0, 501, 0, 80.0}, 1, false},
    };

    struct Counts
    {
        juce::int64 known = 0, awaiting = 0, skipped = 0;
        double rate = 0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        addFlaggedFiles (1);
        auto& feed = makeFeed (8);
        feed.finishJobs = true;
        feed.scriptedResults = {c.summary};

        std::mutex snapshotLock;
        Counts before, after;
        bool beforeTaken = false;

        // The counts are taken when the first summary is about to be applied and when the feed
        // ends; once the worker is idle again they are recounted from the library.
        feed.onCall = [&] (const juce::String& name)
        {
            const std::lock_guard<std::mutex> guard (snapshotLock);
            const Counts now{counts.totalFilesKnown.load(), counts.totalFilesAwaitingAnalysis.load(),
                             counts.filesSkipped.load(), counts.analysisRate.load()};

            if (name == "results" && !std::exchange (beforeTaken, true))
                before = now;
            else if (name == "removeAll")
                after = now;
        };

        std::vector<std::pair<user_content::Status, bool>> reported;
        worker->setStatusCallback ([&reported] (user_content::Status status, bool changed)
                                   { reported.emplace_back (status, changed); });

        const auto versionBefore = database.getContentVersion();
        startWorker();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&reported] { return !reported.empty() && reported.back().first == user_content::Idle; }));

        // The feed ends once a fetch finds nothing and the pool is idle, with all its jobs dropped.
        const auto removals = feed.callsNamed ("removeAll");
        ASSERT_EQ (removals.size(), 1u);
        EXPECT_EQ (removals[0].number, 30000);

        const std::lock_guard<std::mutex> guard (snapshotLock);
        EXPECT_EQ (after.awaiting, before.awaiting - c.summary.finished);
        EXPECT_EQ (after.skipped, before.skipped + c.summary.deferred);
        EXPECT_EQ (after.known, before.known - c.summary.invalidItems);
        EXPECT_EQ (after.rate, c.summary.rate);

        EXPECT_EQ (database.getContentVersion() - versionBefore, c.expectedCounterMoves);
        EXPECT_EQ (reported.back().second, c.expectedChanged);
        EXPECT_EQ (counts.totalFilesAwaitingAnalysis.load(), 0);
    }
}
} // namespace feedtest
