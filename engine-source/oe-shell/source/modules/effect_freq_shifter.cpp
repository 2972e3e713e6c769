#include <modules/effect_freq_shifter.h>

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

constexpr float chainA[6] = {0.9989119f, 0.99120384f, 0.9700421f, 0.9196042f, 0.7095899f, 0.10223375f};
constexpr float chainB[6] = {0.9961192f, 0.98247117f, 0.95299226f, 0.8476858f, 0.47251996f, -0.48686132f};

/** One six-stage allpass chain: each stage y = k (y1 - x) + x1, the stage's input being the
    previous stage's output (so each stage's last input is the last output before it). */
inline float runChain (const float (&k)[6], float& lastInput, float (&outputs)[6], float x) noexcept
{
    float previousIn = lastInput;
    lastInput = x;

    for (int s = 0; s < 6; ++s)
    {
        const float y = k[s] * (outputs[s] - x) + previousIn;
        previousIn = outputs[s];
        outputs[s] = y;
        x = y;
    }

    return x;
}
} // namespace

// clang-format off
const Param EffectFreqShifter::table[] = {
    moduleTypeRow ("EffectFreqShifter"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Up|Down|Up/Down|Down/Up", nullptr},
    {"Range", "Hz", 0.05, 0.6, 5000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Depth", "%", -100.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Balance", "%", -100.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectFreqShifter::EffectFreqShifter (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &mode, &range, &depth, &feedback, &mix, &balance};
    bindParameters (table, storage);
}

bool EffectFreqShifter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == feedbackRow)
        feedbackRamp.target = 0.5f * unitValue (feedback);
    else if (row == mixRow)
        mixRamp.target = unitValue (mix);
    else if (row == balanceRow)
        balanceRamp.target = (2.0f * unitValue (balance) - 1.0f) * balanceScale;
    else if (context != nullptr)
        updateShift();

    return true;
}

void EffectFreqShifter::updateShift() noexcept
{
    const int32_t m = limitRowInteger (mode, up, downUp);
    double x = 0.05 * std::exp (11.512925465 * clampNormalised (range)) *
               (2.0 * clampNormalised (depth) - 1.0) / static_cast<double> (context->sampleRate);

    if ((m & 1) != 0)
        x = -x;

    // A shift beyond half the rate (only at rates below 10 kHz) would take the oscillator's
    // increment past 2, where the recursion grows without bound.
    x = std::clamp (x, -0.5, 0.5);
    const double omega = x * (6.2831853 - 10.25 * x * x);
    balanceScale = static_cast<float> (0.06775 * omega * omega + 0.5);
    balanceRamp.target = (2.0f * unitValue (balance) - 1.0f) * balanceScale;
    incrementRamp.target = static_cast<float> (omega);
    secondSign = (m & 2) != 0 ? -1.0f : 1.0f;
}

void EffectFreqShifter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);
    updateShift();

    for (auto& channel : channels)
        channel = Channel{};

    sine = 0.0;
    cosine = 1.0;
}

void EffectFreqShifter::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    ValueRamp* ramps[] = {&mixRamp, &feedbackRamp, &incrementRamp, &balanceRamp};

    for (auto* ramp : ramps)
    {
        if (restart)
            ramp->current = ramp->target;

        ramp->start (minuteFactor);
    }

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];
    auto& first = channels[0];
    auto& second = channels[1];

    for (int32_t i = 0; i < n; ++i)
    {
        const float x0 = left[i];
        const float x1 = right[i];
        feedbackRamp.current += feedbackRamp.step;
        const float u0 = feedbackRamp.current * first.last + x0 + 1.0e-8f;
        const float u1 = feedbackRamp.current * second.last + x1 + 1.0e-8f;
        incrementRamp.current += incrementRamp.step;
        const double increment = incrementRamp.current;
        const double previousCosine = cosine;
        sine -= increment * cosine;
        cosine += increment * sine;
        balanceRamp.current += balanceRamp.step;
        const float sn = static_cast<float> (sine);
        const float g = static_cast<float> ((previousCosine + cosine) * balanceRamp.current);
        const float a0 = runChain (chainA, first.lastInputA, first.stagesA, u0);
        const float b0 = runChain (chainB, first.lastInputB, first.stagesB, u0);
        const float a1 = runChain (chainA, second.lastInputA, second.stagesA, u1);
        const float b1 = runChain (chainB, second.lastInputB, second.stagesB, u1);
        first.last = a0 * sn + b0 * g;
        second.last = secondSign * b1 * g + a1 * sn;
        mixRamp.current += mixRamp.step;
        left[i] = x0 + (first.last - x0) * mixRamp.current;
        right[i] = x1 + (second.last - x1) * mixRamp.current;
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
