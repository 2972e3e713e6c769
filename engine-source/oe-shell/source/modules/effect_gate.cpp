#include <modules/effect_gate.h>

#include <modules/effect_tail.h>
#include <modules/stereo_effect_block.h>

#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/instrument.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

enum GateRow : int32_t
{
    gateModeRow = 3,
    sidechainRow,
    manualTriggerRow,
    gateThresholdRow,
    rangeRow,
    gateAttackRow,
    holdRow,
    gateReleaseRow
};

enum TransientRow : int32_t
{
    transientAttackRow = 3,
    transientHoldRow,
    soloRow
};

enum FollowerRow : int32_t
{
    followerModeRow = 3,
    followerThresholdRow,
    followerAttackRow,
    followerReleaseRow,
    outputControllerRow
};
} // namespace

//==============================================================================
// clang-format off
const Param EffectGate::table[] = {
    moduleTypeRow ("EffectGate"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, 0, "Gate|Duck", nullptr},
    {"Sidechain", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Off|Env Follower|Next Bus|Manual Only", nullptr},
    {"Manual Trigger", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Threshold", "dB", -60.0, 0.5, 0.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Range", "dB", -100.0, 0.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Attack", "s", 0.001, 0.05, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Hold", "s", 0.01, 0.25, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.01, 0.25, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectGate::EffectGate (void* owner) noexcept : StereoDynamicsEffect (owner)
{
    void* storage[] = {nullptr,    nullptr, nullptr, &mode, &sidechain, &manualTrigger,
                       &threshold, &range,  &attack, &hold, &release};
    bindParameters (table, storage);
}

bool EffectGate::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case gateModeRow:
        case rangeRow:
            updateGains();
            break;
        case sidechainRow:
            listener.listen (*this, limitRowInteger (sidechain, ownSignal, manualOnly) == nextBus);
            break;
        case manualTriggerRow:
            // A momentary switch: each "On" is one trigger and the row reads "Off" again.
            if (manualTrigger != 0)
            {
                ++triggerCount;
                manualTrigger = 0;
            }
            break;
        case gateThresholdRow:
            thresholdLevel = static_cast<float> (std::exp (6.908 * clampNormalised (threshold) - 6.908));
            break;
        case gateAttackRow:
        case holdRow:
        case gateReleaseRow:
            updateTimes();
            break;
        default:
            break;
    }

    return true;
}

void EffectGate::updateGains() noexcept
{
    const auto r = static_cast<float> (clampNormalised (range));
    const float rangeGain = r * r * r + 1.0e-8f;
    const bool ducking = limitRowInteger (mode, 0, 1) == 1;
    openGain = ducking ? rangeGain : 1.0f;
    closedGain = ducking ? 1.0f : rangeGain;
}

void EffectGate::updateTimes() noexcept
{
    if (context == nullptr)
        return;

    const float t = context->samplePeriod;
    const double a = clampNormalised (attack);
    attackCoefficient = a < 0.001 ? 1.0f : timeCoefficient (t, 7.8, 7.8, a);
    releaseCoefficient = timeCoefficient (t, 5.5, 6.7, clampNormalised (release));
    // About 12 ms to 10 s.
    holdLength =
        positionToIndex (std::exp (6.7 * clampNormalised (hold) - 4.4) * context->sampleRate, 0, INT32_MAX);
}

void EffectGate::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    updateGains();
    updateTimes();
    thresholdLevel = static_cast<float> (std::exp (6.908 * clampNormalised (threshold) - 6.908));
    triggerSeen = triggerCount;
}

void EffectGate::process (AudioBus& bus, int32_t frames)
{
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    const int32_t source = limitRowInteger (sidechain, ownSignal, manualOnly);
    const AudioBus* side = source == nextBus && listener.isListening() ? nextBusOf (*this) : nullptr;
    const uint32_t flags = bus.usedMask | (side != nullptr ? side->usedMask : 0u);

    // A pending manual trigger keeps the hold armed, also through silence.
    if (triggerCount != triggerSeen)
        holdCounter = holdLength;

    if ((flags & 3u) == 0)
    {
        if (holdCounter > 0)
        {
            holdCounter = std::max (0, holdCounter - n);
        }
        else if (std::abs (gain - closedGain) > 0.001f)
        {
            gain = closedGain +
                   (gain - closedGain) * std::pow (1.0f - releaseCoefficient, static_cast<float> (n));
            bus.usedMask |= stereoChannelMask (bus);
        }
        else
        {
            tailCounter = -1;
        }

        meterValue = gain;
        return;
    }

    if (tailCounter == -1)
    {
        gain = closedGain;
        holdCounter = 0;
    }

    tailCounter = 0;
    const auto channels = writableChannels (bus, spare, n);

    // The trigger is tested once per block.
    bool triggered = triggerCount != triggerSeen;
    triggerSeen = triggerCount;

    if (source == envelopeFollower)
    {
        const auto* owner = owningBus (*this);
        triggered = triggered || (owner != nullptr && thresholdLevel < owner->envelope);
    }
    else if (source != manualOnly && !triggered)
    {
        const float* left = side != nullptr ? sideChannel (*side, 0, silence) : channels.left;
        const float* right = side != nullptr ? sideChannel (*side, 1, silence) : channels.right;

        for (int i = 0; i < n && !triggered; ++i)
            triggered = std::abs (left[i]) >= thresholdLevel || std::abs (right[i]) >= thresholdLevel;
    }

    float target = openGain;
    float coefficient = releaseCoefficient;

    if (triggered)
    {
        holdCounter = holdLength;
        coefficient = attackCoefficient;
    }
    else
    {
        holdCounter = std::max (0, holdCounter - n);

        if (holdCounter == 0)
            target = closedGain;
    }

    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * coefficient;
        channels.left[i] *= gain;
        channels.right[i] *= gain;
    }

    bus.usedMask |= stereoChannelMask (bus);
    meterValue = gain;
}

//==============================================================================
// clang-format off
const Param EffectTransient::table[] = {
    moduleTypeRow ("EffectTransient"),
    effectBypassParam,
    effectModsParam,
    {"Attack", "dB", -15.0, 0.5, 15.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Hold", "ms", 5.0, 0.5, 500.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Solo", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Off|Transients|Sustain", nullptr},
    endOfParams,
};

const Param EffectTransient::playTable[] = {
    moduleTypeRow ("EffectTransient"),
    effectBypassParam,
    effectModsParam,
    {"Attack", "dB", -15.0, 0.5, 15.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Hold", "ms", 5.0, 0.5, 500.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectTransient::EffectTransient (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &attack, &hold, &solo};
    bindParameters (getEdition() == Edition::play ? playTable : table, storage);
}

bool EffectTransient::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == transientAttackRow)
        exponent = static_cast<float> ((clampNormalised (attack) - 0.5) * 3.4539); // ±15 dB at the ends
    else if (row == transientHoldRow)
        updateHold();

    return true;
}

void EffectTransient::updateHold() noexcept
{
    if (context != nullptr)
        holdCoefficient = timeCoefficient (context->samplePeriod, 5.5, 4.0, clampNormalised (hold));
}

void EffectTransient::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    const float t = engineContext.samplePeriod;
    const float e = 500.0f * t;
    // A 500 Hz one-pole.
    highPass = e > 0.548f ? 1.0f : e * ((e * e - e) * 18.0f + 6.2831855f);
    rise = 1.0f - std::exp (-403.4288f * t);
    fall = 1.0f - std::exp (-8.499437f * t);
    updateHold();
    fastEnvelope = slowEnvelope = 0.001f;
}

void EffectTransient::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    // No tail: silence goes idle at once.
    if ((bus.usedMask & 3u) == 0)
    {
        tailCounter = -1;
        return;
    }

    if (tailCounter == -1)
    {
        fastEnvelope = slowEnvelope = 0.001f;
        highPassState = 0.0f;
    }

    tailCounter = static_cast<int32_t> (0.25f * context->sampleRate);
    const auto channels = writableChannels (bus, spare, n);

    // The block's peak of the high-passed sum of both channels.
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float h = channels.right[i] + channels.left[i] + 1.0e-8f - highPassState;
        highPassState += highPass * h;
        peak = std::max (peak, std::abs (h) + 0.001f);
    }

    const int32_t shown = parameters == playTable ? off : limitRowInteger (solo, off, sustain);
    const float k = shown == sustain ? -5.0f : exponent;

    for (int i = 0; i < n; ++i)
    {
        fastEnvelope += (peak - fastEnvelope) * (peak > fastEnvelope ? rise : fall);

        if (fastEnvelope > slowEnvelope)
            slowEnvelope += (fastEnvelope - slowEnvelope) * holdCoefficient;
        else
            slowEnvelope = fastEnvelope;

        const bool attacking = slowEnvelope < fastEnvelope;
        const float measure = 1.0f - slowEnvelope / fastEnvelope;
        float gain;

        if (shown == transients)
            gain = attacking ? std::exp (0.8f * measure) - 1.0f : 0.0f;
        else
            gain = attacking ? std::exp (k * measure) : 1.0f;

        channels.left[i] *= gain;
        channels.right[i] *= gain;
    }
}

//==============================================================================
// clang-format off
const Param EffectEnvelopeFollower::table[] = {
    moduleTypeRow ("EffectEnvelopeFollower"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Lin|Log|Gate", nullptr},
    {"Thresh", "dB", -100.0, 0.5, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Attack", "s", 0.01, 0.25, 100.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.01, 0.25, 100.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Output CC", nullptr, 0.0, 0.0, 127.0, 0u, 1, PT::Integer, 0, "-", nullptr},
    endOfParams,
};
// clang-format on

EffectEnvelopeFollower::EffectEnvelopeFollower (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr,         nullptr, nullptr,  &mode,
                       &thresholdValue, &attack, &release, &outputController};
    bindParameters (table, storage);
}

bool EffectEnvelopeFollower::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == followerModeRow || row == followerThresholdRow)
        updateThreshold();
    else if (row == followerAttackRow || row == followerReleaseRow)
        updateRates();

    return true;
}

void EffectEnvelopeFollower::updateThreshold() noexcept
{
    const auto v = static_cast<float> (clampNormalised (thresholdValue));
    threshold = v * v * v + 1.0e-6f;

    switch (limitRowInteger (mode, linear, gate))
    {
        case linear:
            thresholdFactor = 1.0f / threshold;
            break;
        // At the top of the range the threshold reaches full scale, where its logarithm is 0:
        // the factor stays finite and of the sign that maps the threshold to 0 and full scale
        // to 1.
        case logarithmic:
            thresholdFactor = -1.0f / std::min (std::log (threshold), -1.0e-6f);
            break;
        default:
            thresholdFactor = threshold;
            break;
    }
}

void EffectEnvelopeFollower::updateRates() noexcept
{
    if (context == nullptr)
        return;

    const double rate = context->sampleRate;
    const double block = std::max (1, context->blockSize);

    auto samples = [rate] (double scale, double value)
    {
        const double v = clampNormalised (value);
        const double length = scale * std::exp (9.21034 * v) * rate;
        return v < 0.01 ? length * 100.0 * v : length;
    };

    attackRate = static_cast<float> (1.0 / std::max (block, samples (0.005, attack)));
    releaseRate = static_cast<float> (1.0 / std::max (block, samples (0.01, release)));
}

void EffectEnvelopeFollower::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    const float t = engineContext.samplePeriod;
    allpass1 = 1.0f - 263.886f * t;
    allpass2 = 1.0f - 1759.24f * t;
    updateThreshold();
    updateRates();
    envelope = 0.0f;
    allpassState[0] = allpassState[1] = 0.0f;
}

float EffectEnvelopeFollower::blockPeak (const AudioBus& bus, int frames) noexcept
{
    float peak = 1.0e-8f;
    bool first = true;
    const int channels = std::min (bus.channels, static_cast<int> (AudioBus::maxChannels));

    for (int c = 0; c < channels; ++c)
    {
        const float* x = bus.channelPointers[c];

        if ((bus.usedMask & (1u << c)) == 0 || x == nullptr)
            continue;

        if (first)
        {
            // The first channel with signal also through two allpass copies, which reveal
            // peaks between the samples' phases.
            first = false;

            for (int i = 0; i < frames; ++i)
            {
                const float u = x[i] + 1.0e-8f;
                const float y1 = allpassState[0] - allpass1 * u;
                allpassState[0] = allpass1 * y1 + u;
                const float y2 = allpassState[1] - allpass2 * u;
                allpassState[1] = allpass2 * y2 + u;
                peak = std::max ({peak, std::abs (y1), std::abs (y2), std::abs (u)});
            }

            continue;
        }

        for (int i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (x[i]));
    }

    return peak;
}

void EffectEnvelopeFollower::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    float target = 1.0e-8f;

    if (bus.usedMask == 0)
    {
        // While the envelope falls it is still published, and the bus keeps rendering.
        if (!(envelope > 0.001f))
        {
            tailCounter = -1;
            return;
        }

        bus.usedMask = 1u;
    }
    else
    {
        if (tailCounter == -1)
        {
            envelope = 0.0f;
            allpassState[0] = allpassState[1] = 0.0f;
        }

        tailCounter = 0;
        const float peak = blockPeak (bus, n);

        switch (limitRowInteger (mode, linear, gate))
        {
            case linear:
                target = peak * thresholdFactor;
                break;
            // 0 at the threshold, 1 at full scale.
            case logarithmic:
                target = std::max (1.0f + std::log (peak) * thresholdFactor, 1.0e-8f);
                break;
            default:
                target = peak > threshold ? 1.0f : 0.0f;
                break;
        }

        target = std::min (target, 1.0f);
    }

    envelope += static_cast<float> (n) * (target > envelope ? attackRate : releaseRate) * (target - envelope);

    if (auto* owner = owningBus (*this))
        owner->envelope = envelope;

    const int32_t controller = limitRowInteger (outputController, 0, 127);

    if (controller > 0)
        if (auto* instrument = owningInstrument (*this))
            instrument->setControllerValue (controller, envelope);
}

} // namespace OndrelEngine
