#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace OndrelEngine
{
/** A fixed-size queue that any number of threads may push to and one thread pops from, without
    locks or allocation (each cell carries a sequence number, as in Vyukov's bounded queue).
    A push into a full queue fails instead of waiting. Capacity must be a power of two.
*/
template <typename Item, size_t capacity> class BoundedQueue
{
    static_assert (capacity >= 2 && (capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedQueue() noexcept
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. False when the queue is full. */
    bool push (const Item& item) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<intptr_t> (sequence) - static_cast<intptr_t> (position);

            if (difference == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = tail.load (std::memory_order_relaxed);
            }
        }
    }

    /** The one consuming thread. False when nothing is queued. */
    bool pop (Item& item) noexcept
    {
        auto& cell = cells[head & (capacity - 1)];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);

        if (static_cast<intptr_t> (sequence) - static_cast<intptr_t> (head + 1) < 0)
            return false;

        item = cell.item;
        cell.sequence.store (head + capacity, std::memory_order_release);
        ++head;
        return true;
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence{0};
        Item item{};
    };

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<size_t> tail{0};
    alignas (64) size_t head = 0;
};
} // namespace OndrelEngine
