#include <engine/containers/effect_bus.h>

#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

bool isEffect (const Module& module)
{
    return dynamic_cast<const Effect*> (&module) != nullptr;
}
} // namespace

// clang-format off
const Param EffectBus::table[] = {
    moduleTypeRow ("EffectBus"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Volume", "dB", -100, 0.629960525, 12.04, 0, 1, PT::Normalized, 6, nullptr, nullptr},
    {"Output", nullptr, -999, 0, 999, 0, 1, PT::Integer, 8, nullptr, nullptr},
    {"Mute", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Solo", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Off|On|Ignore", nullptr},
    {"Effects", nullptr, 0, 0, 0, ContainerFlags::lockedList, 0, PT::ModuleRef, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectBus::EffectBus (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr, &name, &volume, &output, &mute, &solo, &effects};
    setupParameters (table, storage, false);
    updateGain (false);
    previousGain = targetGain;
}

EffectBus::~EffectBus()
{
    // The instrument forgets a bus with everything below it before destroying it (forgetModule).
    effects.clear();
    bus.free();
    freeTexts();
}

void EffectBus::updateGain (bool busSoloActive) noexcept
{
    const bool audible = solo == 1 || (mute == 0 && (!busSoloActive || solo != 0));
    targetGain = cubicVolumeGain (audible, volume, 0.63, 4.0);
}

void EffectBus::prepare (EngineContext& engineContext)
{
    context = &engineContext;
    previousGain = targetGain;
    envelope = 0.0f;
    lastReferencePosition = -1.0;
    silentSamples = 1000000;
    fadeRate = 30.0f * engineContext.samplePeriod;
    idle = true;

    if (bus.ownBuffer == nullptr)
    {
        bus.channels = AudioBus::maxChannels;
        bus.allocate (EngineContext::engineBlockSize);
    }

    bus.usedMask = ~0u;
    bus.clear (EngineContext::engineBlockSize);

    for (auto* effect : effects)
        prepareEffect (*static_cast<Effect*> (effect));
}

void EffectBus::prepareEffect (Effect& effect)
{
    // The effect's wet level, which the bus fades when "Bypass" changes.
    effect.effectScale = effect.bypass != 0 ? 0.0f : 1.0f;

    if (context != nullptr)
        effect.prepare (*context);
}

void EffectBus::advance (int frames, AudioBus* destination, float outputScale) noexcept
{
    frames = std::min (frames, static_cast<int> (EngineContext::engineBlockSize));

    if (context == nullptr || bus.ownBuffer == nullptr || frames <= 0)
        return;

    previousMod = 0.0f;

    if (bus.usedMask == 0)
    {
        silentSamples += frames;

        if (idle)
            return;
    }

    const bool wasIdle = idle;

    if (bus.usedMask != 0)
        silentSamples = 0;

    // Cleared again below whenever something is heard.
    idle = true;

    for (auto* module : effects)
    {
        auto& effect = *static_cast<Effect*> (module);

        if (wasIdle)
            effect.effectScale = effect.bypass != 0 ? 0.0f : 1.0f;

        if (effect.bypass != 0)
            continue;

        effect.process (bus, frames);

        if (bus.usedMask != 0)
            idle = false;
    }

    if (bus.usedMask == 0)
        return;

    const float target = targetGain * outputScale;

    if (wasIdle)
        previousGain = target;

    if (destination != nullptr && destination != &bus)
        bus.mixInto (*destination, 0, frames, previousGain, target);

    bus.clear (frames);
    idle = false;
}

bool EffectBus::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == effectsRow && row < parameterCount)
    {
        auto* module = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;

        if (module != nullptr && !isEffect (*module))
            return false;

        if (module != nullptr && (ref.slot < 0 || ref.slot > effects.size()))
            return false;

        if (module != nullptr && isPrepared())
            prepareEffect (*static_cast<Effect*> (module));

        Module* inserted = nullptr;
        Module* removed = nullptr;

        if (!editChildList (effects, ref, isEffect, inserted, removed))
            return false;

        destroyRemovedChild (*this, removed);
        return true;
    }

    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case volumeRow:
        case muteRow:
        {
            auto* host = findContainerHost (this);
            updateGain (host != nullptr && host->isBusSoloActive());
            break;
        }

        case soloRow:
            if (isPrepared())
                if (auto* host = findContainerHost (this))
                    host->busSoloChanged();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
