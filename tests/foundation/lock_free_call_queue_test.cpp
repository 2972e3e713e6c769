// The lock-free call queue: capacity, order across the wrap of the ring, records that cross the
// end of the ring in one piece, refusing entries, and one writer with one reader under load.

#include <foundation/lock_free_call_queue.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>

TEST (LockFreeCallQueue, AnEmptyQueueRunsNothing)
{
    LockFreeCallQueue queue;
    EXPECT_FALSE (queue.processAll());
}

TEST (LockFreeCallQueue, TheRingHoldsOneByteLessThanItsCapacity)
{
    LockFreeCallQueue queue (8192);
    std::vector<int> ran;

    // A call carrying one pointer takes 16 bytes.
    struct Slot
    {
        int index;
        std::vector<int>* ran;
    };
    std::vector<Slot> slots;

    for (int i = 0; i < 512; ++i)
        slots.push_back ({i, &ran});

    const auto pointerSized = [slot = &slots[0]] { slot->ran->push_back (slot->index); };
    ASSERT_EQ (LockFreeCallQueue::recordSize<decltype (pointerSized)>(), 16);

    int accepted = 0;

    for (auto& slot : slots)
        if (queue.call ([s = &slot] { s->ran->push_back (s->index); }))
            ++accepted;

    EXPECT_EQ (accepted, 511);
    EXPECT_TRUE (queue.processAll());
    ASSERT_EQ ((int)ran.size(), 511);
    EXPECT_EQ (ran.front(), 0);
    EXPECT_EQ (ran.back(), 510);
}

TEST (LockFreeCallQueue, ARecordPastTheEndOfTheRingStaysInOnePiece)
{
    LockFreeCallQueue queue (8192);
    int calls = 0;
    auto* counter = &calls;

    // Walk both positions to 8184: one record of 24 bytes, then 510 of 16.
    const long long nothing = 0;
    const auto twentyFourBytes = [nothing, counter] { *counter += 1 + (int)nothing; };
    const auto sixteenBytes = [counter] { ++*counter; };
    ASSERT_EQ (LockFreeCallQueue::recordSize<decltype (twentyFourBytes)>(), 24);
    ASSERT_EQ (LockFreeCallQueue::recordSize<decltype (sixteenBytes)>(), 16);

    ASSERT_TRUE (queue.call (twentyFourBytes));

    for (int i = 0; i < 510; ++i)
    {
        ASSERT_TRUE (queue.call (sixteenBytes));
        queue.processAll();
    }

    EXPECT_EQ (calls, 511);

    // 40 bytes from offset 8184: it runs into the second half of the buffer, whole.
    std::array<int, 8> values{1, 2, 3, 4, 5, 6, 7, 8};
    int sum = 0;
    auto* total = &sum;

    std::array<int, 6> six{10, 20, 30, 40, 50, 60};
    const auto fortyBytes = [six, total]
    {
        for (auto v : six)
            *total += v;
    };
    const auto fortyEightBytes = [values, total]
    {
        for (auto v : values)
            *total += v;
    };
    ASSERT_EQ (LockFreeCallQueue::recordSize<decltype (fortyBytes)>(), 40);
    ASSERT_EQ (LockFreeCallQueue::recordSize<decltype (fortyEightBytes)>(), 48);

    ASSERT_TRUE (queue.call (fortyBytes));

    // The write position is 32 now: the next record goes to the start of the ring.
    ASSERT_TRUE (queue.call (fortyEightBytes));

    EXPECT_TRUE (queue.processAll());
    EXPECT_EQ (sum, 210 + 36);
}

TEST (LockFreeCallQueue, RefusedEntriesAreDroppedAndUnrunCallsAreDestroyed)
{
    auto tracker = std::make_shared<int> (0);

    {
        LockFreeCallQueue queue;
        queue.setAcceptingEntries (false);
        EXPECT_FALSE (queue.call ([tracker] {}));
        EXPECT_EQ (tracker.use_count(), 1);

        queue.setAcceptingEntries (true);
        EXPECT_TRUE (queue.call ([tracker] { ++*tracker; }));
        EXPECT_EQ (tracker.use_count(), 2);
    }

    EXPECT_EQ (tracker.use_count(), 1) << "a call never run is still destroyed";
    EXPECT_EQ (*tracker, 0);
}

TEST (LockFreeCallQueue, OneWriterAndOneReaderUnderLoad)
{
    LockFreeCallQueue queue (8192);
    constexpr int numCalls = 500000;

    std::atomic<bool> writerDone{false};
    int expected = 0, outOfOrder = 0;
    long long checksum = 0;

    std::thread reader (
        [&]
        {
            while (!writerDone.load() || queue.processAll())
                queue.processAll();
        });

    // Each call carries its number and a check value; the reader sees them in order and whole.
    auto* next = &expected;
    auto* disorder = &outOfOrder;
    auto* sum = &checksum;

    for (int i = 0; i < numCalls;)
    {
        const long long check = (long long)i * 2654435761LL;

        if (queue.call (
                [i, check, next, disorder, sum]
                {
                    if (i != *next || check != (long long)i * 2654435761LL)
                        ++*disorder;

                    *next = i + 1;
                    *sum += i;
                }))
            ++i;
        else
            std::this_thread::yield();
    }

    writerDone = true;
    reader.join();

    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (expected, numCalls);
    EXPECT_EQ (checksum, (long long)numCalls * (numCalls - 1) / 2);
}
