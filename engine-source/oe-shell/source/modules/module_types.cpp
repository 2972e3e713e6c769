#include <modules/module_types.h>

#include <modules/filter_channel_utils.h>
#include <modules/filter_limiter_lofi.h>
#include <modules/filter_mod_shaper.h>
#include <modules/sends.h>

#include <new>

namespace OndrelEngine
{

namespace
{
/** The creator of a type whose constructor takes the parent (sends, shapers, channel utilities,
    limiter, lo-fi and frequency shifter). */
template <typename Type>
Module* constructWithParent (const char*, void* parent)
{
    return new (std::nothrow) Type (parent);
}

// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Sends, modulation shapers, channel utilities, limiter, lo-fi and frequency shifter
    {"EffectSend", constructWithParent<EffectSend>},
    {"FilterSend", constructWithParent<FilterSend>},
    {"FilterModShaper", constructWithParent<FilterModShaper>},
    {"FilterEnvFollower", constructWithParent<FilterEnvFollower>},
    {"FilterMatrix", constructWithParent<FilterMatrix>},
    {"FilterDownmix", constructWithParent<FilterDownmix>},
    {"FilterGain", constructWithParent<FilterGain>},
    {"FilterLimiter", constructWithParent<FilterLimiter>},
    {"FilterLoFi", constructWithParent<FilterLoFi>},
    {"FilterFreqShifter", constructWithParent<FilterFreqShifter>},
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
