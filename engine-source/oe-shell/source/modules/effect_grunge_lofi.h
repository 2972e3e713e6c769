#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/allpass_crossover.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectGrunge": adds sample-and-held noise and a hum whose own output feeds back into its phase
    (more or fewer harmonics), both stepped at the hold rate and optionally following the input's
    level. After the input stops the noise floor fades by 0.9999 a sample before the tail begins.
    "Buzz" is kept with the instrument but does not change the sound. */
class EffectGrunge final : public Effect
{
public:
    explicit EffectGrunge (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        bandwidthRow = 3,
        noiseRow,
        humRow,
        frequencyRow,
        harmonicsRow,
        buzzRow,
        modulateRow,
        dryRow
    };

    static constexpr int32_t noiseLevels = 8;
    static const Param table[];

    double bandwidth = 1.0;
    /** Percentages: the base noise level, then extra levels for ever quieter noise samples. */
    double noise[noiseLevels] = {};
    double hum = 0.0, frequency = 60.0, harmonics = 0.5, buzz = 0.0, modulate = 0.0, dry = 1.0;

    double humPhase = 0.0, humIncrement = 0.0;
    float humValue = 0.0f;
    ValueRamp humGain, dryGain;
    float holdIncrement = 1.0f, holdPhase = 0.0f;
    float noiseState = 0.0f, rightNoise = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    /** The noise floor that sounds without input; it fades after the input stops. */
    float floorGain = 0.0f;
    float floorDecay = 0.9999f;
    EffectTail tail;

private:
    /** Made for the play edition: the noise comes from the 15-bit generator. */
    const bool playEdition;

    void updateBandwidth() noexcept;
    void updateHumIncrement() noexcept;
};

//==============================================================================
/** "EffectLoFi": holds samples at a lower rate whose hold time jitters at random, quantises them
    to fewer bits with a rounding bias, limits how far a held value may move per hold step, and
    blends the result with the input. At 16 bits and full slew the held values are the input
    samples themselves. It stops at the first block without input: there is no tail. */
class EffectLoFi final : public Effect
{
public:
    explicit EffectLoFi (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        sampleRateRow = 3,
        jitterRow,
        mixRow,
        bitDepthRow,
        bitBiasRow,
        slewRateRow
    };

    static const Param table[];

    double sampleRate = 0.5, jitter = 0.0, mix = 1.0, bitDepth = 1.0, bitBias = 0.0, slewRate = 1.0;

    float holdPhase = 0.0f, holdIncrement = 1.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    ValueRamp mixRamp;
    float baseIncrement = 1.0f;
    float jitterScale = 0.0f;
    /** Quantisation levels per unit: 2^(bits - 1). */
    float levels = 32768.0f;
    bool running = false;

private:
    /** Made for the play edition: the jitter comes from the 15-bit generator. */
    const bool playEdition;

    void updateRate() noexcept;
};

//==============================================================================
/** "EffectSubBass": an octave below the bass. The low-passed mono sum drives a flip-flop that
    changes sign at every rising zero crossing; the sum times that sign is a signal one octave
    down whose level follows the input, smoothed by a second low-pass and added to both
    channels. */
class EffectSubBass final : public Effect
{
public:
    explicit EffectSubBass (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        maxFreqRow = 3,
        toneRow,
        dryRow,
        wetRow,
        mixRow
    };

    static const Param table[];

    double maxFreq = 0.5, tone = 0.5, dry = 1.0, wet = 0.7937, mix = 0.5;

    AllpassCrossover inputFilter, outputFilter;
    float sign = 1.0f, previous = 0.0f;
    float dryMix = 1.0f, wetMix = 1.0f;
    ValueRamp dryGain, wetGain;
    EffectTail tail;

private:
    void updateFilters() noexcept;
    void updateGains() noexcept;
};

} // namespace OndrelEngine
