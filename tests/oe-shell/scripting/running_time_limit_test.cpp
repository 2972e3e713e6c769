#include "script_test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
/** A container whose scripts may run 200 ms at a stretch, with the stops it was told of. */
struct LimitedContainer
{
    explicit LimitedContainer (std::string mainSource = {},
                               std::chrono::milliseconds limit = std::chrono::milliseconds (200))
    {
        NodeContainer::Options options;
        options.mainSource = std::move (mainSource);
        options.mainName = "window.js";
        options.runningTimeLimit = limit;
        options.onScriptStopped = [this] (const std::string& text)
        {
            const std::lock_guard<std::mutex> guard (lock);
            stops.push_back (text);
        };
        container = std::make_unique<NodeContainer> (std::move (options));
    }

    ~LimitedContainer() { container.reset(); }

    std::vector<std::string> stopsSoFar()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stops;
    }

    bool waitForStops (size_t count)
    {
        return eventually ([&] { return stopsSoFar().size() >= count; });
    }

    std::mutex lock;
    std::vector<std::string> stops;
    std::unique_ptr<NodeContainer> container;
};

/** While it lives, the threads this thread starts share one processor with seven threads that
    never rest: a script thread started meanwhile runs about an eighth of the time, as on a
    machine loaded eight times over. */
struct CrowdedProcessor
{
    CrowdedProcessor()
    {
        ::sched_getaffinity (0, sizeof (previous), &previous);
        cpu_set_t one;
        CPU_ZERO (&one);

        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (CPU_ISSET (cpu, &previous))
            {
                CPU_SET (cpu, &one);
                break;
            }
        }

        ::sched_setaffinity (0, sizeof (one), &one);

        for (int i = 0; i < 7; ++i)
            spinners.emplace_back ([this] { while (!done.load (std::memory_order_relaxed)) {} });
    }

    ~CrowdedProcessor()
    {
        done = true;

        for (auto& spinner : spinners)
            spinner.join();

        ::sched_setaffinity (0, sizeof (previous), &previous);
    }

    cpu_set_t previous;
    std::atomic<bool> done{false};
    std::vector<std::thread> spinners;
};
} // namespace

TEST (RunningTimeLimit, AnEndlessLoopIsStoppedWhereverItRunsAndTheEnvironmentGoesOn)
{
    // Each script sets up a loop that never returns in one of the ways the host enters script,
    // then says where it is; "reached" tells that the environment ran on after the stop.
    struct Case
    {
        const char* name;
        const char* atLoad; // the main script
        const char* posted; // a script run by a posted task, after the main script
        const char* stoppedAt;
    };

    const Case cases[] = {
        {"at load", "globalThis.before = 'set'; for (;;) {}", "", "window.js:1"},
        {"in a posted task", "globalThis.before = 'set';", "for (;;) {}", "posted.js:1"},
        {"in code evaluated under a name of its own",
         "globalThis.before = 'set';\n(0, eval)('\\n for (;;) {}\\n//# sourceURL=/content/interface.js');",
         "", "/content/interface.js:2"},
        {"in a timer", "globalThis.before = 'set';\nsetTimeout(() => { for (;;) {} }, 0);", "",
         "window.js:2"},
        {"in a promise job", "globalThis.before = 'set';\nPromise.resolve().then(() => { for (;;) {} });", "",
         "window.js:2"},
        {"in a repeating timer", "globalThis.before = 'set';\nsetInterval(() => { for (;;) {} }, 1);", "",
         "window.js:2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A second: what runs after the stop must finish well within it, also under a sanitizer
        // on a loaded machine.
        LimitedContainer limited (c.atLoad, std::chrono::milliseconds (1000));
        auto& container = *limited.container;

        if (*c.posted != '\0')
        {
            const auto answer = evaluate (container, c.posted, "posted.js");
            EXPECT_EQ (answer.rfind ("threw: Script stopped", 0), 0u) << answer;
        }

        ASSERT_TRUE (limited.waitForStops (1));
        const auto stop = limited.stopsSoFar().front();
        EXPECT_EQ (stop.rfind ("Script stopped: it ran for longer than 1 s without returning", 0), 0u)
            << stop;
        EXPECT_NE (stop.find (c.stoppedAt), std::string::npos) << stop;

        // What the script set up before it looped is there, and new script runs, in tasks and
        // in timers.
        EXPECT_EQ (evaluate (container, "before"), "set");
        EXPECT_EQ (evaluate (container, "setTimeout(() => { globalThis.later = 'ran'; }, 0); 1 + 1"), "2");
        EXPECT_TRUE (eventually ([&] { return evaluate (container, "globalThis.later") == "ran"; }));
        EXPECT_TRUE (container.isRunning());
        EXPECT_EQ (limited.stopsSoFar().size(), 1u);
    }
}

TEST (RunningTimeLimit, ATriggerThatLoopsIsStoppedAndReportedToTheScriptsErrorCallback)
{
    LimitedContainer limited (
        "globalThis.heard = [];\n"
        "OndrelEngine.registerUncaughtUIExceptionCallback(t => heard.push(t.split('\\n')[0]));\n"
        "const knob = {};\n"
        "_registerTriggerFunction(knob, 'knob', 'moved', v => {\n"
        "    if (v > 0.5) for (;;) {}\n"
        "    heard.push('moved ' + v);\n"
        "});\n");
    auto& container = *limited.container;
    ASSERT_TRUE (eventually ([&] { return container.getHostContext() != nullptr; }));
    auto* host = container.getHostContext();

    host->postTriggerCall ("knob.moved", ScriptValue (0.75));
    ASSERT_TRUE (limited.waitForStops (1));
    EXPECT_NE (limited.stopsSoFar().front().find ("window.js:5"), std::string::npos);

    // The error callback is called in a task of its own, which the stop is told before: the
    // next move waits for it so that the order heard is the order of the moves.
    EXPECT_TRUE (eventually ([&] { return evaluate (container, "heard.length") == "1"; }));

    // The next move is handled as usual.
    host->postTriggerCall ("knob.moved", ScriptValue (0.25));
    EXPECT_TRUE (eventually (
        [&] { return evaluate (container, "heard.join('|')").find ("moved 0.25") != std::string::npos; }));
    EXPECT_EQ (evaluate (container, "heard.join('|')"),
               "Script stopped: it ran for longer than 200 ms without returning|moved 0.25");
}

TEST (RunningTimeLimit, ShortStretchesThatTogetherRunLongerThanTheLimitAreNotStopped)
{
    // Twelve stretches of 100 ms each, the loop waiting between them: 1.2 s of script in all
    // under a limit of 1 s for any one stretch.
    LimitedContainer limited ("globalThis.rounds = 0;\n"
                              "const round = () => {\n"
                              "    const end = Date.now() + 100;\n"
                              "    while (Date.now() < end) {}\n"
                              "    if (++rounds < 12) setTimeout(round, 1);\n"
                              "};\n"
                              "round();\n",
                              std::chrono::seconds (1));
    auto& container = *limited.container;

    EXPECT_TRUE (eventually ([&] { return evaluate (container, "rounds") == "12"; }));
    EXPECT_TRUE (limited.stopsSoFar().empty());
}

TEST (RunningTimeLimit, OnlyTheTimeAStretchRunsCountsNotTheTimeOtherWorkKeepsItWaiting)
{
    // Under a limit of 200 ms: a stretch of 800 ms by the clock that runs about 100 ms of them,
    // the rest kept waiting for the processor, goes on to its end; an endless loop that runs as
    // little of the time is still stopped, once it has run for the limit.
    struct Case
    {
        const char* what;
        const char* source;
        bool stopped;
    };

    const Case cases[] = {
        {"a crowded stretch",
         "globalThis.ended = false;\n"
         "setTimeout(() => { const end = Date.now() + 800; while (Date.now() < end) {} ended = true; }, 0);\n",
         false},
        {"a crowded endless loop", "globalThis.ended = false;\nsetTimeout(() => { for (;;) {} }, 0);\n", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<LimitedContainer> limited;

        {
            const CrowdedProcessor crowded;
            limited = std::make_unique<LimitedContainer> (c.source);

            if (c.stopped)
                EXPECT_TRUE (limited->waitForStops (1));
            else
                EXPECT_TRUE (eventually ([&] { return evaluate (*limited->container, "ended") == "true"; }));
        }

        EXPECT_EQ (limited->stopsSoFar().size(), c.stopped ? 1u : 0u);
        EXPECT_EQ (evaluate (*limited->container, "ended"), c.stopped ? "false" : "true");
    }
}

TEST (RunningTimeLimit, StoppingTheContainerEndsALoopTheWatchdogHasNotReachedYet)
{
    // The limit is far away: the stop's own termination ends the loop, and the watchdog never
    // takes it back.
    LimitedContainer limited ("globalThis.started = true; for (;;) {}", std::chrono::seconds (600));
    auto& container = *limited.container;

    ASSERT_TRUE (eventually ([&] { return container.isRunning(); }));
    EXPECT_TRUE (container.stop (std::chrono::minutes (2))); // a hang, not a slow machine, past that
    EXPECT_TRUE (container.getExitCode().has_value());
    EXPECT_TRUE (limited.stopsSoFar().empty());
}
