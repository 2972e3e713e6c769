/*
 * Prints engine text to stdout, deferring it on threads marked by an AudioThreadScope. Unmarked
 * threads write at once; marked ones copy the text into a bounded queue, which a writer thread
 * empties about every 20 ms. WriterReference objects count the users of that thread: the first
 * starts it, the last joins it and flushes the rest. Queued text can therefore appear after text
 * printed later from another thread.
 */
#include <engine/engine_output.h>

#include <engine/bounded_queue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace OndrelEngine
{
namespace EngineOutput
{
namespace
{
struct QueuedText
{
    // The two extra bytes leave room for an added line end and the terminating zero, which the
    // zero initialisation supplies.
    char text[maxQueuedLineLength + 2] = {};
};

// Never destroyed: engine instances may outlive static destruction order in a host process.
struct Shared
{
    BoundedQueue<QueuedText, 256> queue;
    std::atomic<int> dropped{0};

    std::mutex consumerMutex;

    // Held through a whole start or stop, so that a start never meets a writer still stopping.
    std::mutex lifecycleMutex;
    std::mutex writerMutex;
    std::condition_variable writerWake;
    std::thread writer;
    int writerReferences = 0;
    bool stopWriter = false;
};

Shared& shared()
{
    static auto* instance = new Shared();
    return *instance;
}

// A depth rather than a flag, so a thread with nested scopes stays marked until the outermost one
// ends.
thread_local int audioThreadDepth = 0;

void writeOut (const char* text) noexcept
{
    std::fputs (text, stdout);
    std::fflush (stdout);
}

void queueOrWrite (const char* text, bool addLineEnd) noexcept
{
    if (audioThreadDepth == 0)
    {
        writeOut (text);

        if (addLineEnd)
            writeOut ("\n");

        return;
    }

    QueuedText item;
    // Longer text is cut here, and the line end is still added after the cut.
    const auto length = std::min (std::strlen (text), static_cast<size_t> (maxQueuedLineLength));
    std::memcpy (item.text, text, length);

    if (addLineEnd)
        item.text[length] = '\n';

    // A failed push loses the text and raises the count; the caller neither waits nor retries.
    if (!shared().queue.push (item))
        shared().dropped.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

void printLine (const char* text) noexcept
{
    queueOrWrite (text != nullptr ? text : "", true);
}

void print (const char* text) noexcept
{
    queueOrWrite (text != nullptr ? text : "", false);
}

void flushQueued() noexcept
{
    auto& state = shared();
    QueuedText item;

    // One consumer at a time: the writer thread and a test may both flush.
    std::lock_guard<std::mutex> consumer (state.consumerMutex);

    while (state.queue.pop (item))
        writeOut (item.text);

    // Reading and zeroing in one step leaves a drop counted meanwhile for the next flush.
    if (const auto dropped = state.dropped.exchange (0, std::memory_order_relaxed); dropped > 0)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "(%d engine lines dropped)\n", dropped);
        writeOut (text);
    }
}

AudioThreadScope::AudioThreadScope() noexcept
{
    ++audioThreadDepth;
}

AudioThreadScope::~AudioThreadScope()
{
    --audioThreadDepth;
}

bool isOnAudioThread() noexcept
{
    return audioThreadDepth > 0;
}

WriterReference::WriterReference()
{
    auto& state = shared();
    std::lock_guard<std::mutex> lifecycle (state.lifecycleMutex);

    if (state.writerReferences++ > 0)
        return;

    {
        std::lock_guard<std::mutex> lock (state.writerMutex);
        state.stopWriter = false;
    }

    state.writer = std::thread (
        [&state]
        {
            std::unique_lock<std::mutex> wait (state.writerMutex);

            while (!state.stopWriter)
            {
                // Unlocked while writing, so a stop request need not wait for stdout to set the
                // flag.
                wait.unlock();
                flushQueued();
                wait.lock();
                state.writerWake.wait_for (wait, std::chrono::milliseconds (20),
                                           [&state] { return state.stopWriter; });
            }
        });
}

WriterReference::~WriterReference()
{
    auto& state = shared();
    std::lock_guard<std::mutex> lifecycle (state.lifecycleMutex);

    if (--state.writerReferences > 0)
        return;

    {
        // Changing the flag under the mutex keeps the writer from missing the wake between its
        // check and its wait.
        std::lock_guard<std::mutex> lock (state.writerMutex);
        state.stopWriter = true;
    }

    state.writerWake.notify_all();

    // The writer only writes to stdout and re-checks the flag on every wake, so the join is short.
    if (state.writer.joinable())
        state.writer.join();

    // Catches text queued after the writer's last pass.
    flushQueued();
}
} // namespace EngineOutput
} // namespace OndrelEngine
