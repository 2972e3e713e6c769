/*
 * Gives per-voice modules their shared rows, the editing of their routing list and access to their
 * modulation sums. Binding the table also counts its targets, and that count bounds each later
 * lookup of a sum in a voice's state. The state itself is taken from the voice's arena and zeroed.
 */
#include <modules/voice_filter_base.h>

#include <engine/containers/container_support.h>
#include <engine/containers/mod_routing.h>
#include <engine/voice/voice.h>

#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
bool isRouting (const Module& module)
{
    return dynamic_cast<const ModRouting*> (&module) != nullptr;
}
} // namespace

VoiceFilterBase::~VoiceFilterBase() = default;

bool VoiceFilterBase::setParameter (int32_t row, const ValueRef& ref)
{
    if (row != modRoutingsRow)
        return Filter::setParameter (row, ref);

    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (modRoutings, ref, isRouting, inserted, removed))
        return false;

    destroyRemovedChild (*this, removed);
    return true;
}

float* VoiceFilterBase::getModulationDestination (void* slotState, int32_t index) noexcept
{
    if (slotState == nullptr || index < 0 || index >= targetCount)
        return nullptr;

    // The sums come first in the state, so index 2 is the third float.
    return static_cast<float*> (slotState) + index;
}

bool VoiceFilterBase::bindParameters (const Param* table, void* const* storage)
{
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    targetCount = countModulationTargets (table);

    void* header[3] = {&typeName, &bypass, &modRoutings};
    auto* all = new (std::nothrow) void*[static_cast<size_t> (count > 3 ? count : 3)];

    if (all == nullptr)
        return false;

    // With five rows, entries 0 to 2 point into this base and 3 and 4 come from `storage`.
    for (int32_t i = 0; i < count; ++i)
        all[i] = i < 3 ? header[i] : storage[i];

    // The pointer array lives only for this call, so setupParameters must not keep it.
    const bool done = setupParameters (table, all, true);
    delete[] all;
    return done;
}

void* VoiceFilterBase::takeVoiceState (void*& slotState, Voice& voice, int32_t bytes) noexcept
{
    slotState = voice.allocate (bytes);

    if (slotState != nullptr)
        std::memset (slotState, 0, static_cast<size_t> (bytes));

    return slotState;
}

} // namespace OndrelEngine
