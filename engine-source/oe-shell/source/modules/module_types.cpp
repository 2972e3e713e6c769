#include <modules/module_types.h>

#include <modules/filter_analog_osc.h>
#include <modules/filter_sine_osc.h>

namespace OndrelEngine
{

namespace
{
// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Sine and analog oscillators
    {"FilterSineOsc", createModuleOf<FilterSineOsc>},
    {"FilterAnalogOsc", createModuleOf<FilterAnalogOsc>},
    {nullptr, nullptr},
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
