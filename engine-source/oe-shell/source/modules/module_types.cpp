#include <modules/module_types.h>

#include <modules/filter_comb.h>
#include <modules/filter_eq_shelf.h>
#include <modules/filter_phase_mod.h>

namespace OndrelEngine
{

namespace
{
// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Per-voice comb, EQ, shelf and damping filters, and the phase modulator
    {"FilterComb", createFilterComb},         {"FilterEQ", createFilterEQ},
    {"FilterShelf", createFilterShelf},       {"FilterDamping", createFilterDamping},
    {"FilterPhaseMod", createFilterPhaseMod}, {nullptr, nullptr},
};
} // namespace

const ModuleTypeEntry* getModuleTypes() noexcept
{
    return moduleTypes;
}

bool registerModuleTypes() noexcept
{
    bool allRegistered = true;

    for (auto* entry = moduleTypes; entry->name != nullptr; ++entry)
        allRegistered = registerModuleType (entry->name, entry->create) && allRegistered;

    return allRegistered;
}

void unregisterModuleTypes() noexcept
{
    for (auto* entry = moduleTypes; entry->name != nullptr; ++entry)
        unregisterModuleType (entry->name);
}

} // namespace OndrelEngine
