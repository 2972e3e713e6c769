#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

//==============================================================================
/**
    Hands small calls from one thread to another without a lock.

    The writer thread queues a function object with call(); the reader thread runs everything
    queued, in order, with processAll(). Exactly one thread writes and one reads at any time.

    Each call is stored in one piece in a ring of the given capacity: a record of the function that
    runs it followed by the function object itself. The buffer is twice the capacity, so a record
    that starts near the end of the ring runs on into the second half instead of being split.
    A call that does not fit is dropped (call() answers false); so is every call while the queue
    does not accept entries.

    @code
    LockFreeCallQueue results { 8192 };

    results.call ([this, preview] { previewArrived (preview); });   // download thread
    results.processAll();                                            // message thread
    @endcode
*/
class LockFreeCallQueue
{
public:
    /** @param capacityBytes  the ring's size; a record may take up to capacityBytes - 1 bytes */
    explicit LockFreeCallQueue (int capacityBytes = 8192);

    /** Destroys the calls that were never run, without running them. */
    ~LockFreeCallQueue();

    //==============================================================================
    /** Queues a call. Writer thread. False when it was dropped: too little free space, or the
        queue does not accept entries.
    */
    template <typename Callable> bool call (Callable&& callable)
    {
        using Function = std::decay_t<Callable>;
        static_assert (alignof (Function) <= recordAlignment, "the call's data needs a stricter alignment");

        constexpr int size = recordSize<Function>();

        if (!acceptingEntries.load (std::memory_order_acquire))
            return false;

        const auto readPosition = readIndex.load (std::memory_order_acquire);
        const auto writePosition = writeIndex.load (std::memory_order_relaxed);

        if (getFreeSpace (readPosition, writePosition) < size)
            return false;

        auto* record = buffer.get() + writePosition;
        new (record) RunFunction (&runRecord<Function>);

        new (record + headerSize) Function (std::forward<Callable> (callable));

        // The reader sees the record only once it is complete.
        writeIndex.store (wrap (writePosition + size), std::memory_order_release);
        return true;
    }

    /** Runs every queued call in order. Reader thread. True when at least one ran. */
    bool processAll();

    //==============================================================================
    /** While false, every call() is dropped. Any thread. */
    void setAcceptingEntries (bool shouldAccept) noexcept { acceptingEntries.store (shouldAccept); }
    bool isAcceptingEntries() const noexcept { return acceptingEntries.load(); }

    int getCapacity() const noexcept { return capacity; }

    /** The bytes a call() may take now. Exact on the writer thread; elsewhere a snapshot. */
    int getFreeSpace() const noexcept
    {
        return getFreeSpace (readIndex.load (std::memory_order_acquire),
                             writeIndex.load (std::memory_order_relaxed));
    }

    /** The bytes a record of this function object takes in the ring. */
    template <typename Function> static constexpr int recordSize()
    {
        return (int)(headerSize +
                     (sizeof (Function) + recordAlignment - 1) / recordAlignment * recordAlignment);
    }

private:
    //==============================================================================
    /** Runs (when asked) and destroys the call of a record; answers the record's size. */
    using RunFunction = int (*) (char* record, bool run);

    static constexpr size_t recordAlignment = alignof (RunFunction);
    static constexpr size_t headerSize = sizeof (RunFunction);

    template <typename Function> static int runRecord (char* record, bool run)
    {
        auto* function = std::launder (reinterpret_cast<Function*> (record + headerSize));

        if (run)
            (*function)();

        function->~Function();
        return recordSize<Function>();
    }

    int getFreeSpace (int readPosition, int writePosition) const noexcept
    {
        return readPosition - writePosition - 1 + (writePosition >= readPosition ? capacity : 0);
    }

    int wrap (int position) const noexcept { return position >= capacity ? position - capacity : position; }

    int runNext (bool run);

    const int capacity;
    std::atomic<int> readIndex{0}, writeIndex{0};
    juce::HeapBlock<char> buffer;
    std::atomic<bool> acceptingEntries{true};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockFreeCallQueue)
};
