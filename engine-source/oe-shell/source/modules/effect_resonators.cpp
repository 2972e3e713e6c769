#include <modules/effect_resonators.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <modules/effect_side_input.h>
#include <modules/ringing_tail.h>
#include <modules/stereo_effect_block.h>

#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** π · 2^(-p/12): the sine arguments of the twelve classes per unit of the top class's
    frequency (relative to the top octave's rate). */
constexpr float classArguments[EffectResonators::numClasses] = {
    3.1415927f, 2.9652686f, 2.798841f,  2.641754f,  2.4934835f, 2.3535352f,
    2.2214413f, 2.0967612f, 1.9790791f, 1.8680019f, 1.763159f,  1.6642004f};

/** The coefficients of the two first-order allpass sections in z² of every half-band filter. */
constexpr float firstSection = 0.208f;
constexpr float secondSection = 0.682f;

/** One first-order allpass section over one phase: w = a·u + s, then s = u - a·w. */
inline float allpass (float a, float u, float& state) noexcept
{
    const float w = a * u + state;
    state = u - a * w;
    return w;
}
} // namespace

// clang-format off
const Param EffectResonators::table[] = {
    moduleTypeRow ("EffectResonators"),
    effectBypassParam,
    effectModsParam,
    {"Decay", "s", 0.05, 0.5, 60.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Keytrack", "%", 0.0, 0.25, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Width", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.501, 12.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectResonators::EffectResonators (void* owner) noexcept
    : Effect (owner), instrument (owningInstrument (*this)), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr, nullptr, nullptr, &decay, &keytrack, &width, &dry, &wet, &mix};
    bindParameters (table, storage);
}

double EffectResonators::getTuning() const noexcept
{
    return instrument != nullptr ? instrument->getTuneOctaves() : 0.0;
}

bool EffectResonators::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case widthRow:
            widthRamp.target = unitValue (width);
            updateWetTarget();
            break;
        case dryRow:
        {
            const float d = unitValue (dry);
            dryRamp.target = d * d * dryFactor;
            updateWetTarget();
            break;
        }
        case wetRow:
            updateWetTarget();
            break;
        case mixRow:
        {
            dryFactor = mixGains (unitValue (mix), wetFactor);
            const float d = unitValue (dry);
            dryRamp.target = d * d * dryFactor;
            updateWetTarget();
            break;
        }
        default:
            break;
    }

    return true;
}

void EffectResonators::updateWetTarget() noexcept
{
    // The side signal adds level at the edges, so the middle loses a quarter at full width.
    const float w = unitValue (wet);
    wetRamp.target = (4.0f - unitValue (width)) * w * w * wetFactor;
}

void EffectResonators::updateCoefficients (double tuning) noexcept
{
    lastTuning = tuning;

    // Only the distance to the nearest semitone matters: the classes repeat every semitone.
    const double semitones = 12.0 * tuning;
    double detune = semitones - std::floor (semitones + 0.5);

    if (!std::isfinite (detune))
        detune = 0.0;

    const double rate = context != nullptr ? static_cast<double> (context->sampleRate) : 0.0;
    const float f =
        rate > 0.0 ? static_cast<float> (2.0 * topFrequency * std::exp2 (detune / 12.0) / rate) : 0.0f;

    for (int p = 0; p < numClasses; ++p)
    {
        const float argument = classArguments[p] * f;
        coefficients[p % 3].v[p / 3] = argument <= maximumArgument ? 2.0f * std::sin (argument) : 0.0f;
    }
}

void EffectResonators::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const float rate = engineContext.sampleRate;
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.1f * rate);

    for (auto& octave : octaves)
        octave = Octave{};

    counter = 0;
    updateCoefficients (getTuning());

    // A one-pole at about 30 Hz.
    const float x = 30.0f / rate;
    lowPassCoefficient = x <= 0.548f ? ((x * x - x) * 18.0f + 6.2831855f) * x : 1.0f;
    lowPass[0] = lowPass[1] = 0.0f;
    sideDelay.setSize (static_cast<int32_t> (0.021f * rate), 0);
}

float EffectResonators::ring (float input, const Lanes& topDamping, float octaveStep) noexcept
{
    Lanes damping = topDamping;
    int32_t bits = counter;
    int m = 0;

    // Every second sample of an octave's input reaches its odd phase, which rings its
    // resonators and hands the decimated sample to the octave below; the counter's trailing
    // one-bits say how far down this sample goes. With six bits the seventh octave is reached,
    // but only ever on its even phase.
    while ((bits & 1) != 0)
    {
        auto& octave = octaves[m];
        const float decimated = allpass (firstSection, input, octave.decimatorState[0]) +
                                allpass (secondSection, octave.heldInput, octave.decimatorState[1]);
        const float excitation = decimated - octave.previousDecimated;
        octave.previousDecimated = decimated;
        float sum = 0.0f;

        for (int v = 0; v < 3; ++v)
        {
            auto& band = octave.band[v].v;
            auto& low = octave.low[v].v;
            const auto& k = coefficients[v].v;

            for (int lane = 0; lane < 4; ++lane)
            {
                band[lane] += k[lane] * (excitation - damping.v[lane] * band[lane] - low[lane]);
                low[lane] += k[lane] * band[lane];
                sum += band[lane];
            }
        }

        sum += 0.25f * octaves[m + 1].upsampled;
        octave.lastSum = sum;
        // The zero-stuffed output: the sum on this phase, 0 on the next one.
        octave.upsampled = allpass (firstSection, sum, octave.interpolatorState[0]);
        input = decimated;
        bits >>= 1;

        for (auto& d : damping.v)
            d *= octaveStep;

        ++m;
    }

    auto& reached = octaves[m];
    reached.heldInput = input;
    reached.upsampled = allpass (secondSection, reached.lastSum, reached.interpolatorState[1]);
    return octaves[0].upsampled;
}

void EffectResonators::process (AudioBus& bus, int32_t frames)
{
    const bool inputSilent = (bus.usedMask & 3u) == 0;
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    ValueRamp* ramps[] = {&widthRamp, &dryRamp, &wetRamp};

    if (restart)
        for (auto* ramp : ramps)
            ramp->current = ramp->target;

    bus.usedMask |= 3u;
    const double tuning = getTuning();

    if (tuning != lastTuning)
        updateCoefficients (tuning);

    for (auto* ramp : ramps)
        ramp->start (minuteFactor);

    // While bypassed the bus still runs the effect on silence; a zero Decay lets the ringing die
    // quickly then. The play edition keeps the set decay.
    const float kt = unitValue (keytrack);
    const float decayValue = bypass != 0 && !playEdition ? 0.0f : unitValue (decay);
    const float s = std::exp (2.0f * kt - (6.0f * decayValue + 5.3f));
    const float a = 1.169f - 0.169f * kt;
    const float octaveStep = 2.0f - kt;
    const Lanes topDamping{{s, a * s, a * a * s, a * a * a * s}};

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    for (int32_t i = 0; i < n; ++i)
    {
        if (counter >= modulus || counter < 0)
            counter = 0;

        const float x0 = left[i];
        const float x1 = right[i];
        const float top = ring (x1 + x0 + 1.0e-8f, topDamping, octaveStep);
        lowPass[0] += (top - lowPass[0]) * lowPassCoefficient;
        lowPass[1] += (lowPass[0] - lowPass[1]) * lowPassCoefficient;
        wetRamp.current += wetRamp.step;
        const float middle = wetRamp.current * lowPass[1];
        widthRamp.current += widthRamp.step;
        const float side = widthRamp.current * sideDelay.push (middle);
        dryRamp.current += dryRamp.step;
        left[i] = dryRamp.current * x0 + middle - side;
        right[i] = dryRamp.current * x1 + middle + side;
        ++counter;
    }

    // After the input has stopped, the ringing itself keeps the effect running while it can be
    // heard.
    if (inputSilent)
        holdTailWhileRinging (tail, bus, 3u, n);
}

} // namespace OndrelEngine
