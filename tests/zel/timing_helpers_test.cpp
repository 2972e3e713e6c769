#include <common/sv_test_support.h>

#include <zel/zel_activity_monitor.h>
#include <zel/zel_multi_async_updater.h>
#include <zel/zel_rate_limited_callback.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
bool isMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

/** Counts the runs of a rate-limited callback and where they happened. */
struct RunCounter
{
    std::function<void()> callback()
    {
        return [this]
        {
            ++runs;

            if (!isMessageThread())
                allOnMessageThread = false;
        };
    }

    int runs = 0;
    bool allOnMessageThread = true;
};
} // namespace

//==============================================================================
TEST (RateLimitedCallback, TriggersDuringTheIntervalCollapseIntoOneRunWhenItEnds)
{
    // The message loop delivers triggers; any number of them within one interval is one run at
    // once and one at the interval's end, whatever the timing of the deliveries.
    constexpr int intervalMs = 200;
    RunCounter counter;
    zel::RateLimitedCallback limited (counter.callback(), intervalMs);

    limited.triggerAsyncUpdate();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.runs == 1; }));

    std::thread other (
        [&]
        {
            for (int i = 0; i < 9; ++i)
                limited.triggerAsyncUpdate();
        });
    other.join();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.runs == 2; }));
    svtest::pumpMessagesFor (3 * intervalMs);

    EXPECT_EQ (counter.runs, 2);
    EXPECT_TRUE (counter.allOnMessageThread);
}

TEST (RateLimitedCallback, TenDeliveriesWithinOneIntervalRunTwice)
{
    // The deliveries and the interval's end are driven by hand, so the count is exact.
    RunCounter counter;
    zel::RateLimitedCallback limited (counter.callback(), 200);

    for (int i = 0; i < 10; ++i)
        limited.handleAsyncUpdate();

    EXPECT_EQ (counter.runs, 1);

    limited.timerCallback();
    EXPECT_EQ (counter.runs, 2);

    // The run at the interval's end starts no new interval: nothing else is pending.
    limited.timerCallback();
    EXPECT_EQ (counter.runs, 2);
}

TEST (RateLimitedCallback, ATriggerAfterTheIntervalRunsAtOnce)
{
    RunCounter counter;
    zel::RateLimitedCallback limited (counter.callback(), 200);

    limited.handleAsyncUpdate();
    EXPECT_EQ (counter.runs, 1);

    limited.timerCallback(); // the interval ends with nothing pending
    EXPECT_EQ (counter.runs, 1);

    limited.handleAsyncUpdate();
    EXPECT_EQ (counter.runs, 2);

    // ...and that run starts a fresh interval, in which a trigger waits again.
    limited.handleAsyncUpdate();
    EXPECT_EQ (counter.runs, 2);
    limited.timerCallback();
    EXPECT_EQ (counter.runs, 3);
}

TEST (RateLimitedCallback, DestructionDropsPendingAndUndeliveredRuns)
{
    constexpr int intervalMs = 50;
    RunCounter counter;

    {
        zel::RateLimitedCallback limited (counter.callback(), intervalMs);
        limited.handleAsyncUpdate();  // runs, starts the interval
        limited.handleAsyncUpdate();  // pending for the interval's end
        limited.triggerAsyncUpdate(); // not yet delivered
    }

    {
        zel::RateLimitedCallback limited (counter.callback(), intervalMs);
        limited.triggerAsyncUpdate();
    }

    svtest::deliverPendingMessages();
    svtest::pumpMessagesFor (4 * intervalMs);

    EXPECT_EQ (counter.runs, 1);
}

//==============================================================================
TEST (MultiAsyncUpdater, FunctionsFromTwoThreadsRunOnceEachInQueueOrder)
{
    constexpr int perThread = 500;
    zel::MultiAsyncUpdater updater;

    std::mutex orderLock; // makes "the order of queueing" observable
    std::vector<int> queuedOrder;
    std::vector<int> ranOrder; // message thread only
    bool allOnMessageThread = true;

    auto queueFrom = [&] (int firstId)
    {
        for (int i = 0; i < perThread; ++i)
        {
            const int id = firstId + i;
            const std::lock_guard<std::mutex> lg (orderLock);
            queuedOrder.push_back (id);
            updater.callOnMessageThread (
                [&, id]
                {
                    ranOrder.push_back (id);

                    if (!isMessageThread())
                        allOnMessageThread = false;
                });
        }
    };

    std::thread first (queueFrom, 0);
    std::thread second (queueFrom, 10000);

    // The message loop keeps running while the threads queue, so updates interleave with them.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ranOrder.size() >= 2 * perThread; }));
    first.join();
    second.join();
    svtest::deliverPendingMessages();

    EXPECT_EQ (ranOrder, queuedOrder);
    EXPECT_TRUE (allOnMessageThread);
}

TEST (MultiAsyncUpdater, DestroyingItRunsNoneOfTheQueuedFunctions)
{
    int runs = 0;

    {
        zel::MultiAsyncUpdater updater;
        std::thread other (
            [&]
            {
                for (int i = 0; i < 3; ++i)
                    updater.callOnMessageThread ([&runs] { ++runs; });
            });
        other.join();
        updater.callOnMessageThread ([&runs] { ++runs; });
    }

    svtest::deliverPendingMessages();
    EXPECT_EQ (runs, 0);
}

TEST (MultiAsyncUpdater, AFunctionQueuedWhileTheQueueRunsWaitsForTheNextUpdate)
{
    zel::MultiAsyncUpdater updater;
    std::vector<juce::String> ran;

    updater.callOnMessageThread (
        [&]
        {
            ran.push_back ("outer");
            updater.callOnMessageThread ([&] { ran.push_back ("inner"); });
        });
    updater.callOnMessageThread ([&] { ran.push_back ("second"); });

    updater.handleAsyncUpdate();
    EXPECT_EQ (ran, (std::vector<juce::String>{"outer", "second"}));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ran.size() == 3; }));
    EXPECT_EQ (ran.back(), juce::String ("inner"));
}

TEST (MultiAsyncUpdater, AFunctionMayDestroyItsUpdater)
{
    // Thread-pool jobs own an updater and delete themselves from one of its functions.
    auto updater = std::make_unique<zel::MultiAsyncUpdater>();
    std::vector<juce::String> ran;

    updater->callOnMessageThread (
        [&]
        {
            ran.push_back ("deleting");
            updater.reset();
        });
    updater->callOnMessageThread ([&] { ran.push_back ("after"); });

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return updater == nullptr; }));
    svtest::deliverPendingMessages();

    EXPECT_EQ (ran, (std::vector<juce::String>{"deleting"}));
}

//==============================================================================
namespace
{
/** Drives an activity monitor tick by tick, as its one-second timer would. */
class ActivityMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        monitor.onActivityResumed = [this] { ++resumed; };
    }

    /** Ticks until the monitor turns inactive; returns the number of ticks, or -1 past limit. */
    int ticksUntilInactive (int limit = 1000)
    {
        for (int tick = 1; tick <= limit; ++tick)
        {
            monitor.timerCallback();

            if (!monitor.isActive())
                return tick;
        }

        return -1;
    }

    void moveMouse() { monitor.mouseMove (makeMouseMove (target)); }

    static juce::MouseEvent makeMouseMove (juce::Component& eventComponent)
    {
        const auto now = juce::Time::getCurrentTime();
        return {juce::Desktop::getInstance().getMainMouseSource(),
                {},
                {},
                juce::MouseInputSource::defaultPressure,
                juce::MouseInputSource::defaultOrientation,
                juce::MouseInputSource::defaultRotation,
                juce::MouseInputSource::defaultTiltX,
                juce::MouseInputSource::defaultTiltY,
                &eventComponent,
                &eventComponent,
                now,
                {},
                now,
                0,
                false};
    }

    juce::Component target;
    zel::ApplicationActivtyMonitor monitor;
    int resumed = 0;
};
} // namespace

TEST_F (ActivityMonitorTest, TurnsInactiveOnTheTickAfterTheIdleLimit)
{
    ASSERT_EQ (zel::ApplicationActivtyMonitor::idleLimit, 120);
    EXPECT_TRUE (monitor.isActive());

    EXPECT_EQ (ticksUntilInactive(), 121);

    for (int i = 0; i < 5; ++i)
        monitor.timerCallback();

    EXPECT_FALSE (monitor.isActive());
    EXPECT_EQ (resumed, 0);
}

TEST_F (ActivityMonitorTest, AMovementReactivatesAtTheNextTickAndCallsBackOnce)
{
    ASSERT_EQ (ticksUntilInactive(), 121);

    moveMouse();
    EXPECT_FALSE (monitor.isActive()); // the flag only changes on a tick
    EXPECT_EQ (resumed, 0);

    monitor.timerCallback();
    EXPECT_TRUE (monitor.isActive());
    EXPECT_EQ (resumed, 1);

    // The tick that reactivated counts as the first silent one again.
    EXPECT_EQ (ticksUntilInactive(), 120);
    EXPECT_EQ (resumed, 1);
}

TEST_F (ActivityMonitorTest, MovementsWhileActiveRestartTheCountWithoutACallback)
{
    for (int i = 0; i < 100; ++i)
        monitor.timerCallback();

    moveMouse();
    moveMouse();

    EXPECT_EQ (ticksUntilInactive(), 121);
    EXPECT_EQ (resumed, 0);
}
