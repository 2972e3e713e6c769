#pragma once

#include <modules/effect_side_input.h>

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <cstdint>

namespace OndrelEngine
{

/** The gain law of EffectCompressor on one pair of channels, callable on its own (one per band of
    a multiband effect): a peak envelope in threshold units, a soft knee made by adding an offset
    to it, and a gain of outputGain × (knee + envelope)^exponent above 1. Values are the rows'
    normalised 0..1 values. */
struct PeakCompressorCore
{
    void setThreshold (double value) noexcept;
    void setRatio (double value, bool slam) noexcept;
    void setKnee (double value) noexcept;
    void setOutput (double value) noexcept;
    void setTimes (double attackValue, double releaseValue, float samplePeriod) noexcept;

    /** Clears the envelope (preparing). */
    void reset() noexcept { envelope = 0.0f; }

    /** Before each block with signal: after idle every ramp takes its target, else it heads for it
        at `rampRate` per sample. */
    void startBlock (bool afterIdle, float rampRate) noexcept;

    /** Compresses frames samples of both channels in place; returns the last power-law factor
        computed (1 when no sample compressed). */
    float process (float* left, float* right, int frames) noexcept;

    /** A silent block: while the envelope is above 0.001 it falls at the release rate and the
        answer is the factor it fell by (the bus keeps rendering); otherwise 0 (idle). */
    float decay (int frames) noexcept;

    float inverseThreshold = 31.62f;
    float attack = 0.0f, release = 0.0f;
    ValueRamp exponent, knee, outputGain;
    float envelope = 0.0f;
};

/** The gain law of EffectBusCompressor on one pair of channels, callable on its own: an optional
    detector filter, a peak detector over the input and two allpass-shifted copies, detector
    attack and release, and a gain envelope in natural-log units. */
struct BusCompressorCore
{
    enum DetectorMode : int32_t
    {
        punch = 0,
        fast,
        smooth
    };

    void setDetectorFilter (double lowValue, double highValue) noexcept;
    void setDetectorTimes (double attackValue, double releaseValue) noexcept;
    void setThreshold (double value) noexcept;
    void setRatio (double value, bool slam) noexcept;
    void setTimes (double attackValue, double releaseValue) noexcept;
    void setOutput (double value) noexcept;
    void setMix (double value) noexcept;

    /** Takes the sample period, derives every period-dependent value from the stored rows and
        clears the envelopes, the detector filter and the allpass states. */
    void prepare (float samplePeriod) noexcept;

    void startBlock (bool afterIdle, float rampRate) noexcept;

    /** Compresses frames samples of `left` and `right` in place, detecting on `detectLeft` and
        `detectRight` (the same channels, or a side input); returns the last power-law factor. */
    float process (float* left, float* right, const float* detectLeft, const float* detectRight,
                   int frames) noexcept;

    /** A silent block: see PeakCompressorCore::decay (the gain envelope falls, the detector is
        cleared). */
    float decay (int frames) noexcept;

    int32_t mode = fast;
    float samplePeriod = 1.0f / 44100.0f;

    // Row values the period-dependent coefficients come from.
    double lowValue = 0.0, highValue = 0.0;
    double detectorAttackValue = 0.0, detectorReleaseValue = 0.0;
    double attackValue = 0.25, releaseValue = 0.5;

    bool filterOn = false;
    float highPass = 0.0f, highWeight = 0.0f, highSmoothing = 0.0f;
    float allpass0 = 0.0f, allpass1 = 0.0f;
    float detectorAttack = 1.0f, detectorRelease = 1.0f;
    float inverseThreshold = 31.62f;
    float attack = 0.0f, release = 0.0f;
    ValueRamp ratio, outputGain, mix;

    float lowState[2]{}, highState[2]{};
    float allpassState[2]{};
    float detector = 0.0f;
    float gainEnvelope = 0.0f;

private:
    void updateCoefficients() noexcept;
};

//==============================================================================
/** "EffectCompressor": a peak compressor with soft knee and "Slam" on the bus's first two
    channels. A meter shows the gain reduction. */
class EffectCompressor : public Effect
{
public:
    explicit EffectCompressor (void* parent) noexcept;
    ~EffectCompressor() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    static const Param table[];

    double threshold = 0.5, ratio = 0.4, softKnee = 0.0;
    int32_t slam = 0;
    double attack = 0.5, release = 0.5, output = 0.0;

    PeakCompressorCore core;
    /** What a meter shows: the gain reduction 1 - m of the last block. */
    double meterValue = 0.0;
    /** -1 while idle, else 0. */
    int32_t tailCounter = -1;

private:
    float spare[EngineContext::engineBlockSize]{};
};

/** "EffectBusCompressor": a log-domain compressor with a filtered multi-phase detector, three
    detector modes, a parallel mix and the next bus as an optional side input. */
class EffectBusCompressor : public Effect
{
public:
    explicit EffectBusCompressor (void* parent) noexcept;
    ~EffectBusCompressor() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    static const Param table[];

    double detectorLow = 0.0, detectorHigh = 0.0, detectorAttack = 0.0, detectorRelease = 0.0;
    int32_t detectorMode = 1;
    double threshold = 0.5, ratio = 1.0;
    int32_t slam = 0;
    double attack = 0.25, release = 0.5, output = 0.5, parallelMix = 0.0;
    int32_t sidechain = 0;

    BusCompressorCore core;
    SidechainListener listener;
    double meterValue = 0.0;
    int32_t tailCounter = -1;

private:
    float spare[EngineContext::engineBlockSize]{};
    float silence[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
