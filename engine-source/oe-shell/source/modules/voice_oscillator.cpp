/*
 * Binds an oscillator's table, edits its list of routings and finds a voice's modulation sums.
 * Binding comes first, since it sets the target count that limits the lookup.
 */
#include <modules/voice_oscillator.h>

#include <engine/containers/container_support.h>

#include <vector>

namespace OndrelEngine
{
namespace
{
bool isRouting (const Module& module)
{
    return hasTypeName (module, "ModRouting");
}
} // namespace

void VoiceOscillator::bindParameters (const Param* table, void* const* storage) noexcept
{
    int32_t rows = 0;

    // The first row without a name ends the table; `storage` needs an entry, even if null, for
    // every row before it.
    while (table[rows].name != nullptr)
        ++rows;

    // Rows 1 and 2 are always this base's fields, whatever the class passed for them.
    std::vector<void*> bound (storage, storage + rows);
    bound[bypassRow] = &bypass;
    bound[routingsRow] = &routings;
    setupParameters (table, bound.data(), true);
    numTargets = countModulationTargets (table);
}

bool VoiceOscillator::setParameter (int32_t row, const ValueRef& ref)
{
    // Row 2 reaches the list only when it lies within parameterCount; otherwise the base decides.
    if (row != routingsRow || row >= parameterCount)
        return Filter::setParameter (row, ref);

    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (routings, ref, &isRouting, inserted, removed))
        return false;

    destroyRemovedChild (*this, removed);
    return true;
}

float* VoiceOscillator::getModulationDestination (void* slotState, int32_t index) noexcept
{
    if (slotState == nullptr || index < 0 || index >= numTargets)
        return nullptr;

    return static_cast<float*> (slotState) + index;
}
} // namespace OndrelEngine
