#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/allpass_crossover.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** The three-band split of the first two channels of a bus at two crossover frequencies, with a
    choice of three slopes. It gives a low band, a mid band and the undoubled high part: with an
    input scaled by a quarter, low + mid + 2 × high reconstructs the input's magnitude ("12 dB/oct"
    gives its mid band inverted, which is what makes that sum flat). */
struct BandSplit
{
    enum Slope : int32_t
    {
        slope6 = 0,
        slope12,
        slope24
    };

    /** Designs the low crossover for a cutoff given as a fraction of the sample rate. */
    void setLowCutoff (float fraction) noexcept;
    /** Designs the high crossover for a cutoff given as a fraction of the sample rate. */
    void setHighCutoff (float fraction) noexcept;

    /** Clears every state of both channels (the coefficients stay). */
    void clear() noexcept;

    /** Splits one sample of channel 0 or 1. */
    void split (int32_t slope, int channel, float u, float& low, float& mid, float& high) noexcept;

    /** The one-pole coefficients of the low and the high split. */
    float kl = 0.0f, kh = 0.0f;

    /** Per channel: the high split's three one-pole states and the low split's three. */
    float h1[2]{}, h2[2]{}, h3[2]{}, l1[2]{}, l2[2]{}, l3[2]{};
    /** Per channel: the steepest slope's low and high crossover. */
    AllpassCrossover lowSplit[2], highSplit[2];
};

//==============================================================================
/** "EffectCrossover": splits its bus's first two channels into three bands; the low band stays
    on the bus, the mid band is added into the next FX bus and the high band into the FX bus after
    that (the instrument's output where the list has no such bus), so that each band can be
    processed by its own bus's effects. */
class EffectCrossover final : public Effect
{
public:
    explicit EffectCrossover (void* parent) noexcept;
    ~EffectCrossover() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        lowFreqRow = 3,
        highFreqRow,
        slopeRow
    };

    static const Param table[];

    double lowFreq = 0.5, highFreq = 0.5;
    int32_t slope = BandSplit::slope12;

    /** The sample period the frequencies were designed for. */
    float samplePeriod = 1.0f / 44100.0f;
    BandSplit bands;
    /** -1 after prepare: the next block clears the split. */
    int32_t slopeInUse = -1;
    EffectTail tail;

private:
    void designLow() noexcept;
    void designHigh() noexcept;

    /** The buses that take the mid and the high band, or null. */
    void findBandBuses (AudioBus*& midBus, AudioBus*& highBus) noexcept;
};

//==============================================================================
/** "EffectMultiband": splits its bus's first two channels into three bands, drives each band into
    its own peak limiter (full scale, with a knee offset, an "Overshoot" allowance, optional upward
    compression and two release curves) and mixes the limited bands back with their own output
    gains. A meter reads the bands' gain reductions. */
class EffectMultiband final : public Effect
{
public:
    explicit EffectMultiband (void* parent) noexcept;
    ~EffectMultiband() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        lowDriveRow = 3,
        midDriveRow,
        highDriveRow,
        lowOutRow,
        midOutRow,
        highOutRow,
        lowAttackRow,
        midAttackRow,
        highAttackRow,
        lowReleaseRow,
        midReleaseRow,
        highReleaseRow,
        lowFreqRow,
        highFreqRow,
        slopeRow,
        softKneeRow,
        overshootRow,
        upwardsCompRow,
        releaseCurveRow
    };

    static const Param table[];
    /** The play edition's rows: the same up to "Overshoot", without "Upwards Comp" and "Release
        Curve" (it limits as with both at 0). */
    static const Param playTable[];

    /** Per band: low, mid, high. */
    double drive[3] = {0.5, 0.5, 0.5};
    double out[3] = {0.79, 0.79, 0.79};
    double attack[3] = {0.5, 0.5, 0.5};
    double release[3] = {0.5, 0.5, 0.5};
    double lowFreq = 0.5, highFreq = 0.5;
    int32_t slope = BandSplit::slope6;
    double softKnee = 0.0;
    int32_t overshoot = 0;
    double upwardsComp = 0.0;
    int32_t releaseCurve = 0;

    float samplePeriod = 1.0f / 44100.0f;
    BandSplit bands;
    int32_t slopeInUse = -1;
    /** -1 while idle. */
    int32_t tailCounter = -1;

    ValueRamp driveGain[3], outGain[3];
    float attackCoefficient[3]{}, releaseCoefficient[3]{};
    /** The bands' limiter gains (1 = no reduction). */
    float bandGain[3] = {1.0f, 1.0f, 1.0f};

    /** What a meter shows: each band's gain reduction 1 - g after the last block (for a meter of
        three or more values), and the largest of them (for a meter of one value). */
    double meterValues[3]{};
    double meterLargest = 0.0;

private:
    void updateBand (int32_t row) noexcept;
    void updateMeter() noexcept;
};

} // namespace OndrelEngine
