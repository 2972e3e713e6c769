#include <modules/module_types.h>

#include <modules/mod_source_adsr.h>
#include <modules/mod_source_custom.h>
#include <modules/mod_source_lfo.h>
#include <modules/mod_source_step_seq.h>

namespace OndrelEngine
{

namespace
{
// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Modulation sources: envelope, LFO, step sequencer, drawn curve.
    {"ModSourceADSR", createModuleOf<ModSourceADSR>},
    {"ModSourceLFO", createModuleOf<ModSourceLFO>},
    {"ModSourceStepSeq", createModuleOf<ModSourceStepSeq>},
    {"ModSourceCustom", createModuleOf<ModSourceCustom>},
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
