#include <engine/containers/group.h>

#include <engine/containers/condition.h>
#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>

#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
constexpr uint32_t structural = ContainerFlags::structural;

bool isCondition (const Module& module)
{
    return dynamic_cast<const Condition*> (&module) != nullptr;
}

bool isModSource (const Module& module)
{
    return hasTypePrefix (module, "ModSource");
}

bool isRouting (const Module& module)
{
    return dynamic_cast<const ModRouting*> (&module) != nullptr;
}

bool isVoiceModule (const Module& module)
{
    return hasTypePrefix (module, "Filter");
}
} // namespace

// clang-format off
const Param Group::table[] = {
    moduleTypeRow ("Group"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Volume", "dB", -100, 0.5, 12.04, 0, 1, PT::Normalized, 6, nullptr, nullptr},
    {"Pan", nullptr, -100, 0.5, 100, 0, 1, PT::Normalized, 9, nullptr, nullptr},
    {"Tune", nullptr, -36, 0, 36, 0, 1, PT::Real, 23, nullptr, nullptr},
    {"Tracking", "%", -200, 100, 200, 0, 1, PT::Real, 22, nullptr, nullptr},
    {"Output", nullptr, -999, 0, 999, 0, 1, PT::Integer, 8, nullptr, nullptr},
    {"Voice Group", nullptr, 0, 0, 999, 0, 1, PT::Integer, 17, "-", nullptr},
    {"Voices", nullptr, 0, 0, 999, 0, 1, PT::Integer, 4, nullptr, nullptr},
    {"Quality", nullptr, 0, 3, 6, 0, 1, PT::Integer, 0, "Eco|Mid|High|Lagrange|Hermite|Sinc 8|Vintage",
     nullptr},
    {"Release Trigger", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Release Timer", "s", 0, 0, 999, 0, 1, PT::Real, 23, nullptr, nullptr},
    {"Sample Start", "%", 0, 0, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Loop Follows Start", nullptr, 0, 0, 3, 0, 1, PT::Integer, 0, "Off|On|Quantized|Quant+Phase", nullptr},
    {"Mapping Shift", nullptr, -128, 0, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Alternate Mapping", nullptr, 0, 0, 9999, 0, 1, PT::Integer, 0, "-", nullptr},
    {"De-glitch Start", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Mute", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Solo", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Off|On|Ignore", nullptr},
    {"Conditions", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"ModSources", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"ModRoutings", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"Filters", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"Zones", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Group::Group (void* parentObject) noexcept : Mapping (parentObject, activeRow, zonesRow)
{
    void* storage[] = {
        nullptr,
        &name,
        &active,
        &volume,
        &pan,
        &tune,
        &tracking,
        &output,
        &voiceGroup,
        &voices,
        &quality,
        &releaseTrigger,
        &releaseTimer,
        &sampleStart,
        &loopFollowsStart,
        &mappingShift,
        &alternateMapping,
        &deglitchStart,
        &mute,
        &solo,
        &conditions,
        &modSources,
        &modRoutings,
        &filters,
        &zones,
    };

    setupParameters (table, storage, false);
    updateGain (false);
}

Group::~Group()
{
    // Routings and conditions may refer to the sources and modules, so they go first.
    modRoutings.clear();
    conditions.clear();
    filters.clear();
    modSources.clear();
    zones.clear();
    freeTexts();
}

void Group::updateGain (bool soloActive) noexcept
{
    const bool audible = solo == soloOn || (mute == 0 && (!soloActive || solo == soloIgnore));
    gain = cubicVolumeGain (audible, volume, 0.5, 8.0);
}

void Group::prepare (EngineContext& engineContext) noexcept
{
    outputGain = -1.0f;
    previousOutputGain = -1.0f;
    meterHold = 0;
    // The per-voice modules are prepared by their own base once it exists; the lookup is ours.
    Mapping::prepare (engineContext);
}

int32_t Group::countModulationTargets (const Module& module) noexcept
{
    int32_t targets = 0;

    for (int32_t row = 3; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];

        if (param.type == ParameterType::Normalized ||
            (param.flags & ParameterFlags::ModulationDestination) != 0)
            ++targets;
    }

    return targets;
}

void Group::countTargetsFrom (int32_t position) noexcept
{
    for (int32_t i = position < 0 ? 0 : position; i < maxVoiceModules; ++i)
        modulationTargets[i] = i < filters.size() ? countModulationTargets (*filters[i]) : 0;
}

bool Group::editList (ModuleList& list, int32_t row, const ValueRef& ref)
{
    static const ChildTypeTest tests[] = {isCondition, isModSource, isRouting, isVoiceModule};
    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (list, ref, tests[row - conditionsRow], inserted, removed))
        return false;

    auto* host = findContainerHost (this);

    if (removed != nullptr && host != nullptr)
        host->forgetModule (*removed);

    delete removed;

    if (row == conditionsRow)
    {
        if (inserted != nullptr)
            static_cast<Condition*> (inserted)->attachToInstrument (host);

        if (host != nullptr)
            host->conditionsChanged();
    }
    else if (row == filtersRow)
    {
        countTargetsFrom (ref.slot);
    }

    return true;
}

bool Group::setParameter (int32_t row, const ValueRef& ref)
{
    switch (row)
    {
        case conditionsRow:
            return editList (conditions, row, ref);
        case modSourcesRow:
            return editList (modSources, row, ref);
        case modRoutingsRow:
            return editList (modRoutings, row, ref);
        case filtersRow:
            return editList (filters, row, ref);
        default:
            break;
    }

    // A group's own rows, "Active" included, are plain stores; only its zones are the mapping's.
    if (row == zonesRow)
        return editZones (ref);

    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case volumeRow:
        case muteRow:
        {
            auto* host = findContainerHost (this);
            updateGain (host != nullptr && host->isGroupSoloActive());
            break;
        }

        case tuneRow:
            tuneOctaves = tune / 12.0;
            break;

        case releaseTimerRow:
            releaseTimerReciprocal = releaseTimer > 0.0 ? 1.0 / releaseTimer : 0.0;
            break;

        case soloRow:
            if (isPrepared())
                if (auto* host = findContainerHost (this))
                    host->groupSoloChanged();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
