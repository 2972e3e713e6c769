/*
 * Both processAll() and the destructor consume records through runNext(), which runs or merely
 * destroys each one.
 */
#include "lock_free_call_queue.h"

LockFreeCallQueue::LockFreeCallQueue (int capacityBytes)
    : capacity (juce::jmax (16, capacityBytes)),
      buffer ((size_t)capacity * 2) // HeapBlock's memory suits any fundamental alignment
{
}

LockFreeCallQueue::~LockFreeCallQueue()
{
    while (readIndex.load() != writeIndex.load())
        runNext (false);
}

int LockFreeCallQueue::runNext (bool run)
{
    const auto readPosition = readIndex.load (std::memory_order_relaxed);
    auto* record = buffer.get() + readPosition;
    const auto runRecordAt = *std::launder (reinterpret_cast<RunFunction*> (record));
    const auto size = runRecordAt (record, run);

    // Stored only after the call is destroyed, so the writer cannot reuse its bytes sooner; with
    // capacity 64, position 56 plus size 16 wraps to 8.
    readIndex.store (wrap (readPosition + size), std::memory_order_release);
    return size;
}

bool LockFreeCallQueue::processAll()
{
    bool ranSomething = false;

    // Reloading the write index each time means calls queued meanwhile also run in this pass.
    while (readIndex.load (std::memory_order_relaxed) != writeIndex.load (std::memory_order_acquire))
    {
        runNext (true);
        ranSomething = true;
    }

    return ranSomething;
}
