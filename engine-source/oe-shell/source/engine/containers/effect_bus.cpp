/*
 * Runs a chain of effects on the audio written into the bus, mixes the result into a destination
 * and empties the bus for the next block. prepare has to come before advance, which does nothing
 * without a context. In each block an effect's modulators are updated before the effect, and an
 * effect that is bypassed or still fading goes through crossfadeEffect. The idle flag and the
 * signal mask together decide whether a block can be skipped: a silent bus keeps running until its
 * effects and its meter have nothing left to show.
 */
#include <engine/containers/effect_bus.h>

#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/containers/effect_mod.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

// The child list admits only what passes this test, which is why the other methods can static_cast
// its entries to Effect.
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
    // "Solo" On wins over "Mute". With another bus soloed, a bus set to Ignore (2) stays audible
    // unless muted, while one set to Off (0) falls silent.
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
    // The fade step per sample: with a sample period of 1/48000 it is 0.000625, so a full bypass
    // fade takes 1600 samples, a thirtieth of a second.
    fadeRate = 30.0f * engineContext.samplePeriod;
    idle = true;
    levels.clear();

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

    if (context == nullptr)
        return;

    // Modulators go first, so that the row values they write are in place when the effect prepares
    // itself.
    for (auto* module : effect.effectMods)
        if (auto* mod = dynamic_cast<EffectMod*> (module))
            mod->prepareForBus (*context, envelope, previousMod);

    effect.prepare (*context);
}

int32_t EffectBus::restartCodeForBlock (bool hasSignal) noexcept
{
    int32_t restart = 0;

    if (hasSignal && silentSamples != 0)
    {
        if (static_cast<float> (silentSamples) > context->sampleRate)
            restart |= 1;

        silentSamples = 0;
    }

    const double reference = EffectMod::referencePosition (*context);

    if (reference != lastReferencePosition)
    {
        // The bar length in quarter notes: 6/8 gives 3, 4/4 gives 4. In 4/4 a reference moving
        // from 8 to 12 is ordinary progress, while 8 to 0 sets bit 1. Skipped idle blocks do not
        // update the reference, so several bars passed meanwhile also count as a jump.
        const double bar = 4.0 * context->beatsPerBar / std::max (1, context->beatUnit);

        if (std::abs ((reference - lastReferencePosition) - bar) > 0.001)
            restart |= 2;

        lastReferencePosition = reference;
    }

    return restart;
}

void EffectBus::advance (int frames, AudioBus* destination, float outputScale, const AudioBus* nextBus) noexcept
{
    frames = std::min (frames, static_cast<int> (EngineContext::engineBlockSize));

    if (context == nullptr || bus.ownBuffer == nullptr || frames <= 0)
        return;

    previousMod = 0.0f;

    // The borrowed flags make the effects run although this bus holds no signal of its own; the
    // mask keeps only flags of channels a bus can have.
    if (bus.usedMask == 0 && sidechainListeners != 0 && nextBus != nullptr)
        bus.usedMask = nextBus->usedMask & ((1u << AudioBus::maxChannels) - 1u);

    if (bus.usedMask == 0)
    {
        // Summed in 64 bits and held at INT32_MAX, so that a long silence cannot overflow the
        // counter.
        silentSamples = static_cast<int32_t> (std::min<int64_t> (int64_t{silentSamples} + frames, INT32_MAX));

        if (idle)
        {
            if (meter != nullptr)
            {
                levels.clear();
                showOnMeter (levels.levels, levels.numLevels);
            }

            return;
        }
    }

    bool wasIdle = false;

    if (bus.usedMask != 0)
    {
        wasIdle = idle;
        ++blocksWithSignal;
    }

    const int32_t restart = restartCodeForBlock (bus.usedMask != 0);

    // Cleared again below whenever something is heard.
    idle = true;

    // Nothing was sounding while the bus was idle, so a bypass changed in the meantime takes
    // effect at once instead of fading.
    if (wasIdle)
        for (auto* module : effects)
        {
            auto& effect = *static_cast<Effect*> (module);
            effect.effectScale = effect.bypass != 0 ? 0.0f : 1.0f;
        }

    for (auto* module : effects)
    {
        auto& effect = *static_cast<Effect*> (module);

        if (effect.hasModulators)
            for (auto* child : effect.effectMods)
                if (auto* mod = dynamic_cast<EffectMod*> (child))
                    mod->update (frames, restart);

        // The exact comparison with 1 works because crossfadeEffect clamps the end of a fade to
        // that value.
        if (effect.bypass == 0 && effect.effectScale == 1.0f)
        {
            effect.process (bus, frames);

            if (bus.usedMask != 0)
                idle = false;

            continue;
        }

        crossfadeEffect (effect, frames);
    }

    if (meter != nullptr)
    {
        levels.fitTo (meter->valueCount);

        // The meter keeps the bus running until its falling levels have dropped to 0.0001, even
        // when the effects are already silent.
        if (levels.update (bus, frames, fadeRate, previousGain) > 0.0001)
            idle = false;

        showOnMeter (levels.levels, levels.numLevels);
    }

    if (bus.usedMask == 0)
        return;

    const float target = targetGain * outputScale;

    // After an idle spell the gain starts at its target, since the last gain used may be long out
    // of date.
    if (wasIdle)
        previousGain = target;

    if (destination != nullptr && destination != &bus)
        bus.mixInto (*destination, 0, frames, previousGain, target);

    bus.clear (EngineContext::engineBlockSize);
    idle = false;
}

// Also handles an effect that is fully bypassed: from and to are then both 0, and the effect runs
// on an empty scratch bus. During a fade the effect's input and its output are both scaled by the
// level g. An effect that changes nothing therefore returns g × dry, and the mix adds up to the
// dry signal with no dip in level.
void EffectBus::crossfadeEffect (Effect& effect, int frames) noexcept
{
    const float from = effect.effectScale;
    const float towards = effect.bypass == 0 ? 1.0f : 0.0f;
    float step = towards > from ? fadeRate : -fadeRate;
    float to = from + static_cast<float> (frames) * step;

    // The last step is shortened so that the level lands on 0 or 1 exactly.
    if (to >= 1.0f || to <= 0.0f)
    {
        to = std::clamp (to, 0.0f, 1.0f);
        // For example, from 0.99 with 64 frames at 0.000625 the end would be 1.03; it becomes 1
        // and the step shrinks to 0.01 / 64.
        step = (to - from) / static_cast<float> (frames);
    }

    effect.effectScale = to;

    auto& scratch = context->scratchBuses[0];
    const bool audible = to + from > 2e-6f && scratch.ownBuffer != nullptr;
    const int channels = std::min (bus.channels, scratch.channels);

    if (audible)
    {
        scratch.usedMask = bus.usedMask;

        for (int c = 0; c < channels; ++c)
            if ((bus.usedMask & (1u << c)) != 0)
                for (int k = 0; k < frames; ++k)
                    scratch.channelPointers[c][k] = bus.channelPointers[c][k] * (from + static_cast<float> (k) * step);
    }

    // Even an inaudible effect runs, on silence, so that its tail keeps decaying.
    effect.process (scratch, frames);

    if (audible)
    {
        bus.usedMask |= scratch.usedMask;

        for (int c = 0; c < channels; ++c)
        {
            if ((bus.usedMask & (1u << c)) == 0)
                continue;

            float* dry = bus.channelPointers[c];
            const float* wet = scratch.channelPointers[c];

            for (int k = 0; k < frames; ++k)
            {
                const float g = from + static_cast<float> (k) * step;
                dry[k] += (wet[k] - dry[k] * g) * g;
            }
        }
    }

    if (scratch.usedMask != 0)
    {
        idle = false;

        // A bypassed effect that still rings keeps this tiny level. It lies below the 2e-6 limit
        // above, so the effect goes on being processed but is not mixed in.
        if (effect.effectScale == 0.0f)
            effect.effectScale = 1e-6f;
    }

    // The scratch bus is shared through the context, and an inaudible effect counts on finding
    // silence in it.
    scratch.clear (EngineContext::engineBlockSize);
}

bool EffectBus::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == effectsRow && row < parameterCount)
    {
        auto* module = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;

        // Type and slot are checked before prepareEffect, so that a refused module is left
        // untouched. A slot equal to the size is valid and appends.
        if (module != nullptr && !isEffect (*module))
            return false;

        if (module != nullptr && (ref.slot < 0 || ref.slot > effects.size()))
            return false;

        // Prepared before it joins the list, because advance processes whatever the list holds.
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
            // The solo state of one bus affects the gain of the others, so the host recomputes it
            // for all; an unprepared bus only stores the row.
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
