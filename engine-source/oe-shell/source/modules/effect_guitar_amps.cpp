/*
 * Runs one bus channel through an amplifier model at a raised sample rate. setParameter derives
 * values at once but only points selected at a new model; process compares that with active and
 * makes the switch at the start of a block, never in the middle of one. prepare has to run before
 * process, since it sets the factor, the model's sample period and the first active model. Each
 * block is then stuffed with zeros, filtered, modelled, filtered again and thinned out inside the
 * one buffer work.
 */
#include <modules/effect_guitar_amps.h>

#include <engine/engine_context.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
} // namespace

// clang-format off
const Param EffectGuitarAmps::table[] = {
    moduleTypeRow ("EffectGuitarAmps"),
    effectBypassParam,
    effectModsParam,
    {"Model", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "F|V|M|M HOT", nullptr},
    {"Gain", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Bass", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mid", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Treble", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Volume", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Output", "dB", -100.0, 0.629960525, 12.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Mono|Left Only|Right Only", nullptr},
    endOfParams,
};
// clang-format on

EffectGuitarAmps::EffectGuitarAmps (void* owner) noexcept : Effect (owner)
{
    // Matched to the table by position: the three leading nulls stand for the type, bypass and
    // mods rows, and a row added to one list needs its entry at the same place in the other.
    void* storage[] = {nullptr,      nullptr,      nullptr,      &model,  &controls[0], &controls[1],
                       &controls[2], &controls[3], &controls[4], &output, &mode};
    bindParameters (table, storage);
}

int32_t EffectGuitarAmps::oversamplingFor (float sampleRate) noexcept
{
    // For example 48 kHz gives 4, 96 kHz gives 2 and 192 kHz gives 1. The result must not exceed
    // 4, because work holds four engine blocks.
    if (sampleRate < 64000.0f)
        return 4;

    return sampleRate < 128000.0f ? 2 : 1;
}

GuitarAmp& EffectGuitarAmps::getModel (Model which) noexcept
{
    switch (limitRowInteger (which, fender, marshallHotRod))
    {
        case vox:
            return voxModel;
        case marshall:
            return marshallModel;
        case marshallHotRod:
            return hotRodModel;
        default:
            return fenderModel;
    }
}

bool EffectGuitarAmps::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == modelRow)
    {
        // The switch itself waits for the next block.
        selected = &getModel (static_cast<Model> (limitRowInteger (model, fender, marshallHotRod)));
    }
    else if (row >= gainRow && row <= volumeRow)
    {
        // Rows and model controls run in the same order, so Treble, row 7, is control 3. Just the
        // selected model hears of the change; another one catches up in activateSelected.
        const int32_t index = row - gainRow;
        selected->setParameter (index, unitValue (controls[index]));
    }
    else if (row == outputRow)
    {
        const double o = clampNormalised (output);
        // A cube law: the default 0.629960525 cubes to 0.25 and gives 0.025, full output gives
        // 0.1.
        outputGain.target = static_cast<float> (0.1 * o * o * o);
    }

    return true;
}

void EffectGuitarAmps::activateSelected() noexcept
{
    active = selected;
    // The model may have missed control changes while it was not selected, so after the reset it
    // gets all five, and the snapshot follows once they are in.
    active->reset (modelPeriod);

    for (int32_t i = 0; i < 5; ++i)
        active->setParameter (i, unitValue (controls[i]));

    active->snapshot();
}

void EffectGuitarAmps::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.5f * engineContext.sampleRate);
    oversampling = oversamplingFor (engineContext.sampleRate);
    // The period of the fast rate, not of the bus. activateSelected hands it to reset, so it has
    // to be set before that call.
    modelPeriod = (1.0f / static_cast<float> (oversampling)) * engineContext.samplePeriod;
    activateSelected();
    interpolator = FastLowPass{};
    decimator = FastLowPass{};
}

void EffectGuitarAmps::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    if (restart)
        outputGain.current = outputGain.target;

    if (active != selected)
        activateSelected();

    outputGain.start (minuteFactor);
    const int32_t which = limitRowInteger (mode, mono, rightOnly);
    // "Mono" reads channel 0 alone and does not sum the pair. In the other two modes the loops
    // below leave the opposite channel's samples as they are.
    float* source = bus.channelPointers[which == rightOnly ? 1 : 0];
    float* copy = which == mono ? bus.channelPointers[1] : nullptr;
    const int32_t factor = oversampling;
    const int32_t fast = n * factor;

    // Zero stuffing, then the interpolating low-pass; the model runs at the fast rate.
    std::fill (work, work + fast, 0.0f);

    // With factor 4 the samples land at 0, 4, 8 and so on.
    for (int32_t k = 0; k < n; ++k)
        work[k * factor] = source[k] + 1.0e-8f;

    for (int32_t i = 0; i < fast; ++i)
        work[i] = interpolator.process (work[i]);

    active->process (work, fast);

    // The filter needs every fast sample for its state, though the loop below keeps just one in
    // each group of factor.
    for (int32_t i = 0; i < fast; ++i)
        work[i] = decimator.process (work[i]);

    for (int32_t k = 0; k < n; ++k)
    {
        outputGain.current += outputGain.step;
        const float y = outputGain.current * work[k * factor];
        source[k] = y;

        if (copy != nullptr)
            copy[k] = y;
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
