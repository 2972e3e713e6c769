#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace OndrelEngine
{
/** Storage that a module has replaced while the audio thread may still be reading the old copy
    (a grown slice table, a swapped buffer). The old copy is handed here instead of being freed,
    and it is freed only once the audio thread has finished a whole block since it was handed
    over: a block that began before the swap may still read it, every block that began after it
    reads the new copy.

    The audio thread calls blockFinished() at the end of every block and nothing else; all other
    members run on the threads that change values (they lock and free). One list serves one
    engine instance, so that its epoch counts the blocks of the audio thread that reads its
    modules. */
class RetiredStorage
{
public:
    /** Frees one retired allocation. */
    using FreeFunction = void (*) (void* storage) noexcept;

    RetiredStorage() = default;

    /** Frees everything still held: the audio thread no longer renders when the list goes. */
    ~RetiredStorage();

    RetiredStorage (const RetiredStorage&) = delete;
    RetiredStorage& operator= (const RetiredStorage&) = delete;

    /** Hands over `storage` (null is ignored), to be freed with `freeFunction` once a block has
        finished after this call. Frees what earlier calls handed over and is now safe. When no
        record can be made (out of memory) the storage is kept, never freed early. */
    void retire (void* storage, FreeFunction freeFunction) noexcept;

    /** Hands over an array made with new[]. */
    template <typename Element> void retireArray (Element* array) noexcept
    {
        retire (array, [] (void* storage) noexcept { delete[] static_cast<Element*> (storage); });
    }

    /** Hands `storage` to `list`, or frees it at once when there is no list: a module that is not
        prepared yet is not rendered, so nothing reads its old storage. */
    static void retireOrFree (RetiredStorage* list, void* storage, FreeFunction freeFunction) noexcept;

    /** Audio thread, at the end of every block: the render epoch moves on. */
    void blockFinished() noexcept { epoch.fetch_add (1, std::memory_order_acq_rel); }

    /** The count of finished blocks. */
    uint64_t renderEpoch() const noexcept { return epoch.load (std::memory_order_acquire); }

    /** Frees every allocation handed over before the last finished block began. */
    void collect() noexcept;

    /** Frees everything held; only while the audio thread does not render (released, stopped). */
    void releaseAll() noexcept;

    /** Allocations waiting to be freed. */
    int32_t pendingCount() const noexcept;

private:
    struct Entry
    {
        void* storage;
        FreeFunction freeFunction;
        uint64_t epoch;
        Entry* next;
    };

    void collectLocked (bool everything) noexcept;

    std::atomic<uint64_t> epoch{0};
    mutable std::mutex lock;
    Entry* entries = nullptr; ///< newest first
};
} // namespace OndrelEngine
