#pragma once

#include <engine/module_factory.h>

namespace OndrelEngine
{

/** One module type of this library: its full type name ("FilterSampleOsc", "EffectDelay") and
    the creator that Module::create calls for it. */
struct ModuleTypeEntry
{
    const char* name;
    ModuleCreateFunction create;
};

/** Every module type of this library, ending with an entry whose name is null. */
const ModuleTypeEntry* getModuleTypes() noexcept;

/** Makes every module type of this library known to Module::create; call once during set-up,
    before any state text is read. Registering again is harmless. Returns false when a name was
    already taken by another creator. */
bool registerModuleTypes() noexcept;

/** Forgets the types of getModuleTypes() (for tests that register types of their own). */
void unregisterModuleTypes() noexcept;

} // namespace OndrelEngine
