/*
 * Splits each of two channels at a movable corner, saturates the lower part between emphasis
 * shelves and their inverses, and adds the upper part back unchanged. setParameter turns row
 * changes into ramp targets or filter coefficients, and process moves towards the targets block by
 * block. The shelf and split updates need the context's sample period, so they return early
 * without a context and prepare runs them again. Filter state is held per channel, while ramps and
 * coefficients are shared by both.
 */
#include <modules/effect_saturation.h>

#include <modules/stereo_pair_block.h>

#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

} // namespace

const Param EffectSaturation::table[] = {
    moduleTypeRow ("EffectSaturation"),
    effectBypassParam,
    effectModsParam,
    {"Thresh", "dB", -24.0, 0.5, 0.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Drive", "dB", 0.0, 0.0, 40.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Drive", "dB", -12.0, 0.5, 12.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Drive", "dB", -12.0, 0.5, 12.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Density", "%", -100.0, 0.75, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Bypass", "Hz", 40.0, 0.5, 16000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};

EffectSaturation::EffectSaturation (void* owner) noexcept : Effect (owner)
{
    // Slots follow the table's row order; the three nulls stand for its shared leading rows, so
    // &thresh lands at index 3, which is threshRow.
    void* storage[] = {nullptr,   nullptr,    nullptr,  &thresh,    &drive,
                       &lowDrive, &highDrive, &density, &highBypass};
    bindParameters (table, storage);
}

float EffectSaturation::coefficient (double e) noexcept
{
    // Written so that NaN fails the first test and becomes 0.5, while zero and negative values
    // give a coefficient of 0.
    const auto x = static_cast<float> (e < 0.5 ? (e > 0.0 ? e : 0.0) : 0.5);
    return x * (6.2831855f + 14.5f * (x * x - x));
}

bool EffectSaturation::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // Density has no case because process reads that row itself in each block.
    switch (row)
    {
        case threshRow:
        case driveRow:
            updateGains();
            break;
        case lowDriveRow:
            updateLowShelf();
            break;
        case highDriveRow:
            updateHighShelf();
            break;
        case highBypassRow:
            updateSplit();
            break;
        default:
            break;
    }

    return true;
}

void EffectSaturation::updateGains() noexcept
{
    // Spans 24 dB: thresh 0 gives exp(-2.7631), about 0.063, and 1 gives 1. The input gain divides
    // by the same factor, so the threshold moves the clip point without changing the level below
    // it. The 0.5 makes up for the clipper's slope of 2.
    const float a = unitValue (thresh) * 2.7631f - 2.7631f;
    outputGain.target = std::exp (a);
    inputGain.target = 0.5f * std::exp (4.60517f * unitValue (drive) - a);
}

void EffectSaturation::updateLowShelf() noexcept
{
    if (context == nullptr)
        return;

    // Shelf settles at twice a constant input, so the pre stage has a gain of 1 + 2 * lowPreGain =
    // a at low frequencies and the post stage 1 / a. With lowDrive 0.5, a is about 0.368 and the
    // gains are -0.316 and 0.859. The post corner must be scaled by a too, or the pair would not
    // cancel.
    const double a = std::exp (2.0 * clampNormalised (lowDrive) - 2.0);
    const double period = context->samplePeriod;
    lowPreGain = static_cast<float> ((a - 1.0) * 0.5);
    lowPostGain = static_cast<float> (0.5 / a - 0.5);
    lowPreCoefficient = coefficient (1000.0 * period);
    lowPostCoefficient = coefficient (1000.0 * a * period);
}

void EffectSaturation::updateHighShelf() noexcept
{
    if (context == nullptr)
        return;

    // Highs are raised by 1 / a before the clip and weighted by a after it, again with the second
    // corner scaled by a.
    const double a = std::exp (-2.0 * clampNormalised (highDrive));
    const double period = context->samplePeriod;
    highPreGain.target = static_cast<float> (0.5 / a - 0.5);
    highPostWeight.target = static_cast<float> (a);
    highPreCoefficient = coefficient (8000.0 * period);
    highPostCoefficient = coefficient (8000.0 * a * period);
}

void EffectSaturation::updateSplit() noexcept
{
    if (context == nullptr)
        return;

    // Exponential from 40 Hz to about 16 kHz; the middle of the row gives about 800 Hz.
    const float frequency = 40.0f * std::exp (5.9915f * unitValue (highBypass));
    splitTarget = coefficient (static_cast<double> (frequency) * context->samplePeriod);
}

void EffectSaturation::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);
    updateLowShelf();
    updateHighShelf();

    for (auto& channel : channels)
        channel = Channel();

    updateSplit();
}

void EffectSaturation::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;

    if (!startPairBlock (*this, tail, bus, frames, restart))
        return;

    float* io[2] = {bus.channelPointers[0], bus.channelPointers[1]};

    // 1. A restart starts every smoothed value at its target.
    if (restart)
    {
        for (auto* ramp : {&inputGain, &highPreGain, &highPostWeight, &outputGain})
            ramp->current = ramp->target;

        splitCoefficient = splitTarget;
        densitySmoothed = unitValue (density);
    }

    // 2., 3.
    const float g0 = inputGain.current;

    for (auto* ramp : {&inputGain, &highPreGain, &highPostWeight, &outputGain})
        ramp->start (minuteFactor);

    // Density and split move once per block, so their share of the remaining distance is scaled by
    // the block length.
    const float w = minuteFactor * 0.3f * static_cast<float> (frames);
    densitySmoothed += (unitValue (density) + 1.0e-8f - densitySmoothed) * w;
    splitCoefficient += (splitTarget - splitCoefficient) * w;
    // The two weights add up to 1, so full scale stays at full scale for each density. At 0.75
    // they are 1.5 and -0.5, and an input of 0.5 becomes 0.6875; at 0.5 the curve is a straight
    // line.
    const float p1 = 2.0f * densitySmoothed;
    const float p3 = 1.0f - 2.0f * densitySmoothed;
    const float cB = splitCoefficient;
    float reached[4] = {};

    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[c];
        float* samples = io[c];
        // Each channel runs on local copies from the same starting values; advancing the ramps
        // themselves here would start the second channel where the first ended.
        float g = inputGain.current, kH = highPreGain.current, aH = highPostWeight.current,
              go = outputGain.current;
        const float gStep = inputGain.step, kHStep = highPreGain.step, aHStep = highPostWeight.step,
                    goStep = outputGain.step;

        for (int32_t i = 0; i < frames; ++i)
        {
            // The tiny offset keeps the recursive filters from decaying into denormal numbers. The
            // input stage below subtracts it again, scaled by the gain at the start of the block.
            const float x = samples[i] + 1.0e-8f;
            ch.split += (x - ch.split) * cB;

            g += gStep;
            const float G0 = g * ch.split - g0 * 1.0e-8f;
            const float G1 = G0 + ch.lowPre.process (lowPreGain * G0, lowPreCoefficient);
            const float sB = ch.highPre.process (G1, highPreCoefficient);
            kH += kHStep;
            const float G2 = G1 + (2.0f * G1 - sB) * kH;
            // Hard clip with slope 2: 0.2 gives 0.4, and anything beyond ±0.5 gives ±1.
            const float G3 = std::abs (G2 + 0.5f) - std::abs (G2 - 0.5f);
            const float G4 = p3 * G3 * G3 * G3 + p1 * G3;
            const float G5 = G4 + ch.lowPost.process (lowPostGain * G4, lowPostCoefficient);
            const float sD = ch.highPost.process (0.5f * G5, highPostCoefficient);
            aH += aHStep;
            go += goStep;
            // x - ch.split is the exact complement of the filtered part, so the two bands add up
            // without a gap at the corner.
            samples[i] = ((G5 - sD) * aH + sD) * go + (x - ch.split);
        }

        // Both channels move the ramps by the same steps.
        reached[0] = g;
        reached[1] = kH;
        reached[2] = aH;
        reached[3] = go;
    }

    inputGain.current = reached[0];
    highPreGain.current = reached[1];
    highPostWeight.current = reached[2];
    outputGain.current = reached[3];
}

} // namespace OndrelEngine
