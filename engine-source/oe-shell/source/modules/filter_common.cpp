/*
 * Gives voice-level modules their shared upkeep: guarded edits of the routing list, access to a
 * voice's modulation sums, and zeroed state blocks; bindRows has to run first, because the count
 * it stores bounds the sums that can be reached.
 */
#include <modules/filter_common.h>

#include <engine/containers/container_support.h>
#include <engine/containers/mod_routing.h>

#include <cstring>

namespace OndrelEngine
{

namespace
{
bool isRouting (const Module& module)
{
    return dynamic_cast<const ModRouting*> (&module) != nullptr;
}
} // namespace

RoutedFilter::~RoutedFilter()
{
    freeTexts();
}

bool RoutedFilter::setParameter (int32_t row, const ValueRef& ref)
{
    // A table too short to have row 2 sends even that row to the base.
    if (row != modRoutingsRow || row >= parameterCount)
        return Filter::setParameter (row, ref);

    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (modRoutings, ref, isRouting, inserted, removed))
        return false;

    destroyRemovedChild (*this, removed);
    return true;
}

float* RoutedFilter::getModulationDestination (void* slotState, int32_t index) noexcept
{
    if (slotState == nullptr || index < 0 || index >= targetCount)
        return nullptr;

    // Works because a state block begins with its sums, one float a target.
    return static_cast<float*> (slotState) + index;
}

bool RoutedFilter::bindRows (const Param* table, void* const* storage) noexcept
{
    const bool bound = setupParameters (table, storage, true);
    targetCount = countModulationTargets (table);
    return bound;
}

void* RoutedFilter::takeCleared (Voice& voice, int32_t bytes) noexcept
{
    void* block = voice.allocate (bytes);

    if (block != nullptr)
        std::memset (block, 0, static_cast<size_t> (bytes));

    return block;
}

} // namespace OndrelEngine
