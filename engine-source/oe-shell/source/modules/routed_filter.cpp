/*
 * Ties a per-voice module's parameter table to its members and to the modulation sums at the head
 * of each voice's state. bindRows counts the modulation targets, the limit
 * getModulationDestination checks indices against, while setParameter takes edits of the routing
 * list itself.
 */
#include <modules/routed_filter.h>

#include <engine/containers/container_support.h>

#include <cstddef>
#include <new>

namespace OndrelEngine
{

namespace
{
bool isRouting (const Module& module)
{
    return hasTypeName (module, "ModRouting");
}
} // namespace

bool RoutedFilter::setParameter (int32_t row, const ValueRef& ref)
{
    if (row != 2 || row >= parameterCount)
        return Module::setParameter (row, ref);

    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (modRoutings, ref, isRouting, inserted, removed))
        return false;

    // Runs only after the edit succeeded, when the list no longer refers to the child.
    destroyRemovedChild (*this, removed);
    return true;
}

float* RoutedFilter::getModulationDestination (void* slotState, int32_t index) noexcept
{
    if (slotState == nullptr || index < 0 || index >= modulationTargets)
        return nullptr;

    return static_cast<float*> (slotState) + index;
}

bool RoutedFilter::bindRows (const Param* table, void* const* storage)
{
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    void* own[3] = {&typeName, &bypass, &modRoutings};
    auto* all = new (std::nothrow) void*[static_cast<std::size_t> (count > 3 ? count : 3)];

    if (all == nullptr)
        return false;

    // Rows 0 to 2 are bound to this class's own members, so the caller's first three entries are
    // ignored and may be null.
    for (int32_t i = 0; i < count; ++i)
        all[i] = i < 3 ? own[i] : storage[i];

    const bool done = setupParameters (table, all, true);
    delete[] all;
    modulationTargets = countModulationTargets (table);
    return done;
}

} // namespace OndrelEngine
