#pragma once

#include <modules/effect_side_input.h>

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectGate": a gate or ducker on the bus's first two channels. A trigger tested once per
    block opens it (the block's own peak, the next bus's, the bus's envelope level or a manual
    trigger); a hold time counted in whole blocks keeps it open; the gain glides between the open
    and the closed gain. A meter shows the gain. */
class EffectGate : public Effect
{
public:
    explicit EffectGate (void* parent) noexcept;
    ~EffectGate() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Source : int32_t
    {
        ownSignal = 0,
        envelopeFollower,
        nextBus,
        manualOnly
    };

    static const Param table[];

    int32_t mode = 0;
    int32_t sidechain = ownSignal;
    int32_t manualTrigger = 0;
    double threshold = 0.5, range = 0.0, attack = 0.05, hold = 0.25, release = 0.25;

    // Derived values.
    float thresholdLevel = 0.0316f;
    float openGain = 1.0f, closedGain = 1.0e-8f;
    float attackCoefficient = 1.0f, releaseCoefficient = 0.0f;
    int32_t holdLength = 0;

    // State.
    float gain = 1.0e-8f;
    int32_t holdCounter = 0;
    /** Raised by every "Manual Trigger"; a block with signal takes each change as a trigger. */
    int32_t triggerCount = 0;
    int32_t triggerSeen = 0;

    SidechainListener listener;
    /** What a meter shows: the gain after the last block. */
    double meterValue = 0.0;
    int32_t tailCounter = -1;

private:
    void updateGains() noexcept;
    void updateTimes() noexcept;

    float spare[EngineContext::engineBlockSize]{};
    float silence[EngineContext::engineBlockSize]{};
};

//==============================================================================
/** "EffectTransient": raises or lowers the attack portion of the bus's first two channels by up
    to 15 dB, from a fast and a slower envelope of the 500 Hz high-passed sum; "Solo" outputs the
    transients or the sustain alone. The play edition has no "Solo" row. */
class EffectTransient : public Effect
{
public:
    explicit EffectTransient (void* parent) noexcept;
    ~EffectTransient() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Solo : int32_t
    {
        off = 0,
        transients,
        sustain
    };

    static const Param table[];
    static const Param playTable[];

    double attack = 0.5, hold = 0.5;
    int32_t solo = off;

    float exponent = 0.0f;
    float holdCoefficient = 0.0f;
    float highPass = 1.0f, rise = 0.0f, fall = 0.0f;

    float highPassState = 0.0f;
    float fastEnvelope = 0.001f, slowEnvelope = 0.001f;
    int32_t tailCounter = -1;

private:
    void updateHold() noexcept;

    float spare[EngineContext::engineBlockSize]{};
};

//==============================================================================
/** "EffectEnvelopeFollower": measures the bus level once per block and publishes the smoothed
    value as the bus's envelope level (which gates on the bus read) and, with "Output CC", as an
    instrument controller. It leaves the audio alone. */
class EffectEnvelopeFollower : public Effect
{
public:
    explicit EffectEnvelopeFollower (void* parent) noexcept;
    ~EffectEnvelopeFollower() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Mode : int32_t
    {
        linear = 0,
        logarithmic,
        gate
    };

    static const Param table[];

    int32_t mode = linear;
    double thresholdValue = 0.5, attack = 0.25, release = 0.25;
    int32_t outputController = 0;

    float threshold = 0.125f, thresholdFactor = 8.0f;
    float attackRate = 1.0f, releaseRate = 1.0f;
    float allpass1 = 0.0f, allpass2 = 0.0f;

    float envelope = 0.0f;
    float allpassState[2]{};
    int32_t tailCounter = -1;

private:
    void updateThreshold() noexcept;
    void updateRates() noexcept;
    float blockPeak (const AudioBus& bus, int frames) noexcept;
};

} // namespace OndrelEngine
