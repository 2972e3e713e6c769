/*
 * Gives every effect its three shared rows and keeps hasModulators in step with the modulator
 * list. bindParameters points those rows at the base's own members, and setParameter handles
 * modulator changes itself while passing other rows to Module.
 */
#include <engine/effect.h>

#include <engine/containers/container_support.h>
#include <engine/engine_context.h>

#include <cstddef>
#include <new>

namespace OndrelEngine
{

Effect::Effect (void* parentObject) noexcept : Module (parentObject) {}

Effect::~Effect()
{
    // Set before the list is cleared, so modulators being destroyed can already see it.
    destroying = true;
    effectMods.clear();
    hasModulators = false;
}

bool Effect::setParameter (int32_t row, const ValueRef& ref)
{
    if (row != effectModsRow)
        return Module::setParameter (row, ref);

    auto* module = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;
    auto* modulator = dynamic_cast<EffectModBase*> (module);

    // A child of the wrong type is refused before the list changes; a null child passes, because
    // it means removal.
    if (module != nullptr && modulator == nullptr)
        return false;

    Module* removed = nullptr;

    if (!effectMods.applyChange (ref, removed))
        return false;

    hasModulators = effectMods.size() > 0;

    if (modulator != nullptr)
        modulator->bindToEffect();

    destroyRemovedChild (*this, removed);
    return true;
}

void Effect::prepare (EngineContext& engineContext)
{
    context = &engineContext;
    preparedMarker = 0xffffffffu;
    minuteFactor = 60.0f * engineContext.samplePeriod;
}

bool Effect::bindParameters (const Param* table, void* const* storage)
{
    void* rows[3] = {&typeName, &bypass, &effectMods};
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    // The effect rows' storage is the base's own; the class gives the rest.
    auto* all = new (std::nothrow) void*[static_cast<std::size_t> (count > 3 ? count : 3)];

    if (all == nullptr)
        return false;

    // With five rows, entries 0 to 2 point at the base's members and 3 and 4 come from storage.
    for (int32_t i = 0; i < count; ++i)
        all[i] = i < 3 ? rows[i] : (storage != nullptr ? storage[i] : nullptr);

    const bool done = setupParameters (table, all, true);
    delete[] all;
    return done;
}

} // namespace OndrelEngine
