/*
 * Drives containers through their whole life: separate globals, repeated starts and stops, tasks
 * posted from many threads, exits, runaway loops and plug-ins that come and go. The test thread
 * posts work or scripts, the script thread records what happened in atomics or script globals, and
 * the test compares these once the work is known to be done. Containers built with `runToEnd`
 * finish by themselves and are awaited, while the others live until they are stopped, destroyed or
 * ended by their script. The last two tests look at loaded libraries through the dynamic linker.
 */
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace OndrelEngine;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
/** How long a stop may take before the test counts it as hung: the container's own default bound
    is for a plug-in's host, and the sanitizer builds run these tests at the lowest priority on a
    machine that the rest of the suite keeps busy, where a sound stop can take longer. */
constexpr std::chrono::minutes stopLimit{2};

std::string currentThreadName()
{
    // A Linux thread name takes at most 16 bytes with its terminator. If the lookup fails, the
    // zeroed buffer gives an empty name, which matches no expected one.
    char name[32] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}

NodeContainer::Options runToEnd (std::string source)
{
    NodeContainer::Options options;
    options.mainSource = std::move (source);
    options.mainName = "main.js";
    // Without keep-alive the environment ends once the main script and its pending timers are
    // done, so a test can wait for the exit code without calling stop.
    options.keepAlive = false;
    return options;
}
} // namespace

TEST (NodeContainer, EachContainerHasItsOwnGlobals)
{
    NodeContainer first, second;

    // The last line reads `first` again after `second` has written the same name: a shared global
    // object would answer 'second' there.
    EXPECT_EQ (evaluate (first, "globalThis.shared = 'first'; shared"), "first");
    EXPECT_EQ (evaluate (second, "typeof shared"), "undefined");
    EXPECT_EQ (evaluate (second, "globalThis.shared = 'second'; shared"), "second");
    EXPECT_EQ (evaluate (first, "shared"), "first");
}

TEST (NodeContainer, StartsAndStopsTwentyTimes)
{
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        NodeContainer container;
        EXPECT_EQ (evaluate (container, "[1, 2, 3].map(x => x * 2).join()"), "2,4,6");
        EXPECT_TRUE (container.stop (stopLimit));
        EXPECT_FALSE (container.isRunning());
        EXPECT_EQ (container.getExitCode(), 0);
        EXPECT_EQ (container.getStartError(), "");
    }
}

TEST (NodeContainer, TasksOfEachThreadRunInTheirOrderOnTheScriptThreadOnly)
{
    constexpr int threads = 8, postsPerThread = 10'000;
    NodeContainer container;

    // written by the tasks, so by the script thread alone
    std::vector<int> lastSeen (threads, -1);
    std::atomic<int> outOfOrder{0}, offThread{0}, ran{0};
    std::vector<std::thread> posters;
    std::atomic<bool> go{false};

    for (int t = 0; t < threads; ++t)
    {
        posters.emplace_back (
            [&, t]
            {
                // Holds every poster back until all of them exist, so that their posts really
                // compete.
                while (!go)
                    std::this_thread::yield();

                // Taken outside the task, on the posting thread, so that the task can tell whether
                // it was run in place by its poster.
                const auto poster = std::this_thread::get_id();

                for (int i = 0; i < postsPerThread; ++i)
                {
                    container.post (
                        [&, t, i, poster]
                        {
                            if (std::this_thread::get_id() == poster || currentThreadName() != "sv script")
                                ++offThread;

                            // Order is kept per poster only: the first task finds -1, and task 5
                            // must find 4. How the posters' tasks interleave is left open.
                            if (lastSeen[t] != i - 1)
                                ++outOfOrder;

                            lastSeen[t] = i;
                            // Counted last, so that once 80,000 tasks are seen here the two error
                            // counters are final.
                            ++ran;
                        });
                }
            });
    }

    go = true;

    for (auto& p : posters)
        p.join();

    ASSERT_TRUE (eventually ([&] { return ran.load() == threads * postsPerThread; }));
    EXPECT_EQ (outOfOrder.load(), 0);
    EXPECT_EQ (offThread.load(), 0);
}

TEST (NodeContainer, TasksPostedWhileItStopsAreEachFreedOnce)
{
    struct Tracker
    {
        // The shared pointer destroys one tracker per post however often the closure is copied, so
        // `freed` counts tasks and not copies.
        explicit Tracker (std::atomic<int>& f) : freed (f) {}
        ~Tracker() { ++freed; }
        std::atomic<int>& freed;
    };

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<int> made{0}, freed{0}, ran{0};

        {
            NodeContainer container;
            std::atomic<bool> stopping{false};
            std::vector<std::thread> posters;

            for (int t = 0; t < 4; ++t)
            {
                posters.emplace_back (
                    [&]
                    {
                        // posting goes on well past the stop, which drops what it finds queued
                        for (int i = 0; i < 20'000; ++i)
                        {
                            ++made;
                            auto tracker = std::make_shared<Tracker> (freed);
                            container.post ([tracker, &ran] { ++ran; });

                            // Index 500 is the 501st post of a thread, so the stop meets a queue
                            // in use while up to 19,499 posts of that thread are still to come.
                            if (i == 500)
                                stopping = true;
                        }
                    });
            }

            while (!stopping)
                std::this_thread::yield();

            // Called before the posters are joined: posting to a container that is stopping or has
            // stopped is the case under test.
            EXPECT_TRUE (container.stop (stopLimit));

            for (auto& p : posters)
                p.join();

            EXPECT_LE (ran.load(), made.load());
        }

        // Read only after the container is destroyed, when it can hold no task any more. Fewer
        // than the 80,000 made would be a leak, more a double destruction.
        EXPECT_EQ (freed.load(), made.load());
    }
}

TEST (NodeContainer, ExitAndUncaughtExceptionsEndOnlyTheirOwnEnvironment)
{
    struct Case
    {
        const char* source;
        int exitCode;
    };

    const Case cases[] = {
        {"process.exit(3)", 3},
        {"process.exitCode = 5; process.exit()", 5},
        {"throw new Error('at the top')", 1},
        {"setTimeout(() => { throw new Error('in a timer'); }, 0)", 1},
        {"Promise.reject(new Error('not handled'))", 1},
        {"process.exitCode = 4; setTimeout(() => {}, 1)", 4},
        {"'nothing left to do'", 0},
    };

    // Started before the cases and asked after each one: an exit that ended the process or touched
    // another environment would lose its global.
    NodeContainer bystander;
    EXPECT_EQ (evaluate (bystander, "globalThis.still = 'here'; still"), "here");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        NodeContainer container (runToEnd (c.source));
        ASSERT_TRUE (container.waitUntilStopped (std::chrono::seconds (60)));
        EXPECT_EQ (container.getExitCode(), c.exitCode);
        EXPECT_EQ (evaluate (bystander, "still"), "here");
    }

    // an environment of the keep-alive kind stops with the code too, and the other goes on
    NodeContainer instance;
    instance.runScript ("process.exit(3)", "exit.js");
    ASSERT_TRUE (instance.waitUntilStopped (std::chrono::seconds (60)));
    EXPECT_EQ (instance.getExitCode(), 3);
    EXPECT_EQ (evaluate (bystander, "still"), "here");
    EXPECT_TRUE (bystander.isRunning());
}

TEST (NodeContainer, StopEndsARunawayScript)
{
    NodeContainer container;
    container.runScript ("globalThis.started = true; for (;;) {}", "loop.js");
    container.post ([] {}); // queued behind the loop, never run

    ASSERT_TRUE (eventually ([&] { return container.isRunning(); }));
    EXPECT_TRUE (container.stop (stopLimit));
    // The loop is cut off midway, so only the presence of an exit code is checked, not its value.
    EXPECT_TRUE (container.getExitCode().has_value());
}

TEST (NodeContainer, PluginsRunScriptsWhileAnotherIsUnloadedAndLoadedAgain)
{
    using RunScript = int (*) (const char*);

    // A failed `dlopen` or `dlsym` leaves `run` null, which the callers check. Both plug-ins
    // export the same symbol name, so it is looked up through each one's own handle.
    auto load = [] (const char* path, RunScript& run)
    {
        void* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        run = handle != nullptr ? reinterpret_cast<RunScript> (dlsym (handle, "svTestRunScript")) : nullptr;
        return handle;
    };

    RunScript runA = nullptr, runB = nullptr;
    void* a = load (OE_SCRIPT_TEST_PLUGIN_a, runA);
    void* b = load (OE_SCRIPT_TEST_PLUGIN_b, runB);
    ASSERT_NE (runA, nullptr) << dlerror();
    ASSERT_NE (runB, nullptr) << dlerror();

    // Lets `b` run a container before its first unloading, so that there is something to leave
    // behind.
    EXPECT_EQ (runB ("process.exitCode = 6"), 6);

    std::atomic<bool> unloading{true};
    std::atomic<int> failures{0}, runs{0};
    std::thread other (
        [&]
        {
            while (unloading || runs < 3)
            {
                // The numbers 0 to 999 add up to 499500, which leaves 1 when divided by 7.
                if (runA ("let n = 0; for (let i = 0; i < 1000; ++i) n += i; process.exitCode = n % 7") !=
                    499500 % 7)
                    ++failures;

                ++runs;
            }
        });

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        ASSERT_EQ (dlclose (b), 0);
        // With RTLD_NOLOAD a handle comes back only if the object is still mapped, which a
        // successful `dlclose` alone does not rule out.
        EXPECT_EQ (dlopen (OE_SCRIPT_TEST_PLUGIN_b, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the plug-in stayed loaded";

        // `runB` must be looked up again, as the old pointer leads into unmapped code.
        b = load (OE_SCRIPT_TEST_PLUGIN_b, runB);
        ASSERT_NE (runB, nullptr) << dlerror();
        EXPECT_EQ (runB ("setTimeout(() => process.exit(cycle = 9), 0); var cycle"), 9);
    }

    unloading = false;
    // The thread runs code of `a`, so it has to end before `a` is closed.
    other.join();
    EXPECT_EQ (failures.load(), 0);

    dlclose (b);
    dlclose (a);
}

TEST (NodeContainer, ThePlatformsLibraryStaysLoadedOnceLoaded)
{
    // what keeps V8's one start per process safe when a host unloads every plug-in
    struct Search
    {
        bool found = false, staysLoaded = false;
    } search;

    // The callback is a plain C function pointer and cannot capture, so the result travels through
    // `data`. Returning 1 ends the walk at the first match.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);

            if (std::string (info->dlpi_name).find ("liboe_script_platform.so") == std::string::npos)
                return 0;

            s.found = true;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;

                // Segment addresses are relative to the load base, hence the sum.
                auto* entry =
                    reinterpret_cast<const ElfW (Dyn)*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);

                // DT_NULL ends the dynamic section. The NODELETE flag tells the linker to keep the
                // object mapped after its last `dlclose`.
                for (; entry->d_tag != DT_NULL; ++entry)
                    if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NODELETE) != 0)
                        s.staysLoaded = true;
            }

            return 1;
        },
        &search);

    ASSERT_TRUE (search.found);
    EXPECT_TRUE (search.staysLoaded);
}
