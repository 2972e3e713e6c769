/*
 * Links retired objects into an atomic singly linked list, which deleteAll() later detaches in one
 * exchange and walks, newest object first.
 */
#include "retired_objects.h"

RetiredObjectStack::~RetiredObjectStack()
{
    deleteAll();
}

void RetiredObjectStack::push (RetiredObject* object) noexcept
{
    if (object == nullptr)
        return;

    auto* head = top.load (std::memory_order_relaxed);

    do
    {
        // A failed exchange reloads head, so the link is set again on every attempt.
        object->nextRetired = head;
    } while (!top.compare_exchange_weak (head, object, std::memory_order_release, std::memory_order_relaxed));
}

int RetiredObjectStack::deleteAll()
{
    auto* object = top.exchange (nullptr, std::memory_order_acquire);
    int count = 0;

    while (object != nullptr)
    {
        // Read before the delete, because the link lives inside the object.
        auto* next = object->nextRetired;
        delete object;
        object = next;
        ++count;
    }

    return count;
}
