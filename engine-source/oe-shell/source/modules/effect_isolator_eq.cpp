/*
 * Splits each channel in two stages: the high crossover runs first and its low output feeds the
 * low crossover, so the mid band is what lies between the two. setParameter only sets targets;
 * process moves towards them, the frequencies once per block and the gains at each sample. When
 * the tail reports an idle start, process takes up the targets instead of gliding. prepare has to
 * come first, because the cutoffs need the context's sample rate.
 */
#include <modules/effect_isolator_eq.h>

#include <engine/engine_context.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

// ln 1000, the span from 25 Hz to 25 kHz: position 0.33333 gives about 250 Hz and 0.66667 about
// 2500 Hz.
constexpr float lnThousand = 6.9077554f;

// The value is clamped before it is squared, so the gain stays between 0 and scale. With scale
// 0.25, a half-way knob gives 0.0625, which is 12 dB below full.
float squareGain (double value, float scale) noexcept
{
    const auto v = static_cast<float> (clampNormalised (value));
    return scale * v * v;
}
} // namespace

// clang-format off
const Param EffectIsolatorEQ::table[] = {
    moduleTypeRow ("EffectIsolatorEQ"),
    effectBypassParam,
    effectModsParam,
    {"Low", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mid", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"High", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Low Freq", "Hz", 25.0, 0.33333, 25000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Freq", "Hz", 25.0, 0.66667, 25000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectIsolatorEQ::EffectIsolatorEQ (void* parentObject) noexcept : Effect (parentObject)
{
    // One entry per table row, in the table's order; the nulls are the type, bypass and mods rows.
    void* storage[] = {nullptr, nullptr, nullptr, &low, &mid, &high, &lowFreq, &highFreq};
    bindParameters (table, storage);
}

bool EffectIsolatorEQ::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // The factors 0.25, 0.25 and 0.5 undo the doubling of the crossovers' sums and differences.
    switch (row)
    {
        case lowRow:
            gains[0].target = squareGain (low, 0.25f);
            break;
        case midRow:
            gains[1].target = squareGain (mid, 0.25f);
            break;
        case highRow:
            gains[2].target = squareGain (high, 0.5f);
            break;
        case lowFreqRow:
            logFrequencyTarget[0] = lnThousand * static_cast<float> (clampNormalised (lowFreq));
            break;
        case highFreqRow:
            logFrequencyTarget[1] = lnThousand * static_cast<float> (clampNormalised (highFreq));
            break;
        default:
            break;
    }

    return true;
}

void EffectIsolatorEQ::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);

    // Only the filter memories are cleared here. Gains and frequencies are taken from their
    // targets when process meets an idle start.
    for (auto& pair : crossovers)
        for (auto& crossover : pair)
            crossover.clearState();
}

void EffectIsolatorEQ::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);
    bool wasIdle = false;

    // The tail is asked last, so it is not advanced for a block that one of the earlier tests
    // turns away.
    if (context == nullptr || n == 0 || channelMask == 0 || !tail.startBlock (bus, n, wasIdle))
        return;

    if (wasIdle)
    {
        // The nudge forces both crossovers to be designed in this block.
        for (int k = 0; k < 2; ++k)
            logFrequency[k] = logFrequencyTarget[k] + 0.0001f;

        for (auto& gain : gains)
        {
            gain.current = gain.target;
            gain.step = 0.0f;
        }
    }

    const float rate = minuteFactor;

    for (int k = 0; k < 2; ++k)
    {
        // A crossover at rest is not designed again. The exact comparison works because the glide
        // below ends by assigning the target itself.
        if (logFrequency[k] == logFrequencyTarget[k])
            continue;

        // Once per block, whatever its length.
        logFrequency[k] += (logFrequencyTarget[k] - logFrequency[k]) * 33.0f * rate;

        // A proportional glide only nears its target, so once within 0.0001, about 0.01 % in
        // frequency, it is set equal to it.
        if (std::abs (logFrequencyTarget[k] - logFrequency[k]) < 0.0001f)
            logFrequency[k] = logFrequencyTarget[k];

        // Keeps the cutoff under half the sample rate: 25 kHz at 44.1 kHz would be 0.567 and
        // becomes 0.49.
        const float fraction = std::min (25.0f * std::exp (logFrequency[k]) / context->sampleRate, 0.49f);
        crossovers[k][0].setCutoff (fraction);
        // Both channels share one design but keep their own filter state.
        crossovers[k][1].copyCoefficients (crossovers[k][0]);
    }

    for (auto& gain : gains)
        gain.start (rate);

    const int channels = channelMask == 3u ? 2 : 1;
    float* samples[2] = {bus.channelPointers[0], bus.channelPointers[1]};
    float gLow = gains[0].current, gMid = gains[1].current, gHigh = gains[2].current;

    for (int i = 0; i < n; ++i)
    {
        gLow += gains[0].step;
        gMid += gains[1].step;
        gHigh += gains[2].step;

        for (int c = 0; c < channels; ++c)
        {
            auto& highSplit = crossovers[1][c];
            auto& lowSplit = crossovers[0][c];
            // tick has to come before highTimesTwo, which takes no input and answers for the
            // sample just given.
            const float highLowPass = highSplit.tick (samples[c][i] + 1.0e-8f);
            const float highHighPass = highSplit.highTimesTwo();
            const float lowLowPass = lowSplit.tick (highLowPass);
            const float lowHighPass = lowSplit.highTimesTwo();
            // Low and mid have passed two splits and carry a factor of 4, high has passed one and
            // carries 2; the gain targets allow for this.
            samples[c][i] = lowLowPass * gLow + lowHighPass * gMid + highHighPass * gHigh;
        }
    }

    // The ramps ran in local copies; storing them lets the next block go on from where this one
    // ended.
    gains[0].current = gLow;
    gains[1].current = gMid;
    gains[2].current = gHigh;
    bus.usedMask |= channelMask;
}

} // namespace OndrelEngine
