// Messages per second through the message bus: four threads post, the message thread delivers.

#include <foundation/sv_message_manager.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Counted = SimpleMessageManager::Message<100, int>;

void postFromFourThreads (benchmark::State& state)
{
    // Declared first so that it is destroyed last: the JUCE message manager has to exist for as
    // long as the dispatch loop below runs on this thread.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const int messagesPerThread = static_cast<int> (state.range (0));
    constexpr int numThreads = 4;

    SimpleMessageManager bus;
    std::atomic<int> delivered{0};
    SimpleHandler<Counted> handler (bus, [&delivered] (const int&) { ++delivered; });

    for (auto _ : state)
    {
        // Zeroing here loses nothing: the round before ended only once its full count was in and
        // its posters had been joined.
        delivered = 0;
        std::vector<std::thread> posters;

        for (int t = 0; t < numThreads; ++t)
            posters.emplace_back (
                [&bus, messagesPerThread]
                {
                    for (int i = 0; i < messagesPerThread; ++i)
                        bus.post<Counted> (i);
                });

        const int expected = numThreads * messagesPerThread;

        // The wait relies on one handler call per post: with 1000 messages per thread it ends at 4
        // * 1000 = 4000. Each pass pumps the queue for about 1 ms, then looks at the count again.
        while (delivered < expected)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        for (auto& p : posters)
            p.join();
    }

    state.SetItemsProcessed (state.iterations() * numThreads * messagesPerThread);
}
} // namespace

BENCHMARK (postFromFourThreads)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
