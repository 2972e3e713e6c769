/*
 * Ties each container type name to the function that creates its module, and adds these pairs to
 * the module factory or takes them out again. Both functions walk the same table, so a type added
 * there is registered and forgotten without further edits.
 */
#include <engine/containers/container_types.h>

#include <engine/containers/condition.h>
#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/effect_mod.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/script.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/wavetable.h>
#include <engine/containers/zone.h>
#include <engine/module_factory.h>

namespace OndrelEngine
{

namespace
{
struct Entry
{
    const char* name;
    ModuleCreateFunction create;
};

const Entry entries[] = {
    {"Zone", createModuleOf<Zone>},
    {"ModRouting", createModuleOf<ModRouting>},
    {"Group", createModuleOf<Group>},
    {"Mapping", createModuleOf<Mapping>},
    {"EffectBus", createModuleOf<EffectBus>},
    {"EffectMod", createModuleOf<EffectMod>},
    {"ConditionAlternate", Condition::create},
    {"ConditionController", Condition::create},
    {"ConditionKeyswitch", Condition::create},
    {"ConditionRandom", Condition::create},
    {"VoiceGroup", createModuleOf<VoiceGroup>},
    {"Script", createModuleOf<Script>},
    {"MidiFile", createModuleOf<MidiFile>},
    {"DataFile", createModuleOf<DataFile>},
    {"Wavetable", createModuleOf<Wavetable>},
};
} // namespace

bool registerContainerTypes() noexcept
{
    bool allRegistered = true;

    // The call stands left of &&, so a refused name does not keep the names after it from being
    // registered; one refusal is enough to make the result false.
    for (const auto& entry : entries)
        allRegistered = registerModuleType (entry.name, entry.create) && allRegistered;

    return allRegistered;
}

void unregisterContainerTypes() noexcept
{
    for (const auto& entry : entries)
        unregisterModuleType (entry.name);
}

} // namespace OndrelEngine
