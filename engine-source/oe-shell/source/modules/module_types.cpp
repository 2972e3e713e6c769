#include <modules/module_types.h>

#include <modules/filter_sample_osc.h>
#include <modules/filter_multimode.h>
#include <modules/filter_pole.h>
#include <modules/filter_svf_ladder.h>
#include <modules/filter_channel_utils.h>
#include <modules/filter_limiter_lofi.h>
#include <modules/filter_mod_shaper.h>
#include <modules/sends.h>

namespace OndrelEngine
{

namespace
{
// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Sample oscillator
    {"FilterSampleOsc", createModuleOf<FilterSampleOsc>},
    // One- and two-pole, multimode, state-variable and ladder filters.
    {"FilterLP6", FilterOnePole::createLowPass},
    {"FilterHP6", FilterOnePole::createHighPass},
    {"FilterLP12", FilterTwoPole::createLowPass12},
    {"FilterHP12", FilterTwoPole::createHighPass12},
    {"FilterBP6", FilterTwoPole::createBandPass6},
    {"FilterLP24", FilterTwoPole::createLowPass24},
    {"FilterMS12", FilterMS12::create},
    {"FilterMultiMode", FilterMultiMode::create},
    {"FilterStateVariable", FilterStateVariable::create},
    {"FilterLadder", FilterLadder::create},
    // Sends, modulation shapers, channel utilities, limiter, lo-fi and frequency shifter
    {"EffectSend", constructModule<EffectSend>},
    {"FilterSend", constructModule<FilterSend>},
    {"FilterModWaveform", constructModule<FilterModWaveform>},
    {"FilterModShaper", constructModule<FilterModShaper>},
    {"FilterEnvFollower", constructModule<FilterEnvFollower>},
    {"FilterMatrix", constructModule<FilterMatrix>},
    {"FilterDownmix", constructModule<FilterDownmix>},
    {"FilterGain", constructModule<FilterGain>},
    {"FilterLimiter", constructModule<FilterLimiter>},
    {"FilterLoFi", constructModule<FilterLoFi>},
    {"FilterFreqShifter", constructModule<FilterFreqShifter>},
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
