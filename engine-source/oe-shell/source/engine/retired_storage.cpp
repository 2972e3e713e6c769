#include <engine/retired_storage.h>

#include <new>

namespace OndrelEngine
{
RetiredStorage::~RetiredStorage()
{
    releaseAll();
}

void RetiredStorage::retire (void* storage, FreeFunction freeFunction) noexcept
{
    if (storage == nullptr || freeFunction == nullptr)
        return;

    // The epoch is read after the caller published the new storage: a block that finishes later
    // than this read either began after the swap or was already running, and both are done with
    // the old copy once the epoch has moved past this value.
    const uint64_t now = renderEpoch();
    auto* entry = new (std::nothrow) Entry{storage, freeFunction, now, nullptr};

    std::lock_guard<std::mutex> guard (lock);

    if (entry != nullptr)
    {
        entry->next = entries;
        entries = entry;
    }

    collectLocked (false);
}

void RetiredStorage::retireOrFree (RetiredStorage* list, void* storage, FreeFunction freeFunction) noexcept
{
    if (list != nullptr)
        list->retire (storage, freeFunction);
    else if (storage != nullptr && freeFunction != nullptr)
        freeFunction (storage);
}

void RetiredStorage::collect() noexcept
{
    std::lock_guard<std::mutex> guard (lock);
    collectLocked (false);
}

void RetiredStorage::releaseAll() noexcept
{
    std::lock_guard<std::mutex> guard (lock);
    collectLocked (true);
}

int32_t RetiredStorage::pendingCount() const noexcept
{
    std::lock_guard<std::mutex> guard (lock);
    int32_t count = 0;

    for (auto* entry = entries; entry != nullptr; entry = entry->next)
        ++count;

    return count;
}

void RetiredStorage::collectLocked (bool everything) noexcept
{
    const uint64_t now = renderEpoch();
    Entry** link = &entries;

    while (*link != nullptr)
    {
        auto* entry = *link;

        if (everything || entry->epoch < now)
        {
            *link = entry->next;
            entry->freeFunction (entry->storage);
            delete entry;
        }
        else
        {
            link = &entry->next;
        }
    }
}
} // namespace OndrelEngine
