#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/allpass_crossover.h>
#include <modules/filter_svf_ladder.h>

#include <cstdint>

namespace OndrelEngine
{

/** The zero-delay-feedback state-variable step both bus filters run: integrator gain g,
    damping k, two states per channel. */
struct ZdfStep
{
    float a1 = 1.0f, a2 = 0.0f, g = 0.0f, k = 2.0f;

    void set (float gain, float damping) noexcept
    {
        g = gain;
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = a1 * g;
    }

    /** One sample: returns the band-pass and leaves the low-pass in `lp` (with integrator gain
        `lowGain`, g unless a channel detunes its low-pass). */
    float run (float x, float& ic1, float& ic2, float& lp, float lowGain) const noexcept
    {
        const float bp = a1 * ic1 + a2 * (x - ic2);
        lp = ic2 + lowGain * bp;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        return bp;
    }

    /** The damping of a resonance r: 1.95·(1 - r)² + 0.05 within 0..1, 0.1 above, 2 below. */
    static float damping (float r) noexcept;

    /** tan (wc), or 32.46114 from 1.54 on (and for NaN). */
    static float integratorGain (float wc) noexcept;
};

//==============================================================================
/** "EffectFilter": a bus filter with ten modes: two- and four-pole low-pass, band-pass and
    high-pass on the zero-delay-feedback step (every channel pair that carried signal since the
    tail last ended), steep low- and high-pass on allpass crossovers, two combs on an
    interpolated delay line, the voices' state-variable core and a wah. The last five read and
    write channels 0 and 1 only; further channels pass unchanged. The play edition's form counts
    only channels 0 and 1 as signal, filters the pairs the bus flags in each block (it remembers
    no channels) and marks channels 0 and 1 as written after every block it processes. */
class EffectFilter : public Effect
{
public:
    explicit EffectFilter (void* parent) noexcept;
    ~EffectFilter() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        modeRow = 3,
        cutoffRow,
        resonanceRow,
        svfLowHighRow,
        svfNotchPeakRow,
        smoothingRow
    };

    enum Mode : int32_t
    {
        none = -1,
        lowPass12 = 0,
        lowPass24,
        lowPassSteep,
        bandPass6,
        highPass12,
        highPassSteep,
        combPlus,
        combMinus,
        stateVariable,
        wah
    };

    static const Param table[];

    int32_t mode = lowPass12;
    double cutoff = 0.549;
    double resonance = 0.0;
    double smoothing = 0.25;
    /** The state-variable core's values; rows 6 and 7 are stored straight into it. */
    StateVariableCore::Parameters svfValues{0.549, 0.0, 0.0, 1.0, 0.0f};

    // Derived values.
    float smoothFactor = 1.0f / 64.0f; ///< share of the remaining cutoff distance per sample
    float cutoffTarget = 0.549f, cutoffCurrent = 0.549f;
    ValueRamp resonanceRamp;

    // State.
    int32_t tailCounter = -1;
    int32_t tailLength = 0;
    /** Every channel that carried signal since the tail last ended (in the play edition: the
        bus's flags of the running block). */
    uint32_t rememberedChannels = 0;
    int32_t activeMode = none;
    float cutoffScale = 0.0f; ///< 20 Hz / sample rate

    struct ChannelStates
    {
        float s[4];
    };

    /** The zero-delay-feedback states (ic1, ic2) per channel. */
    ChannelStates firstBank[AudioBus::maxChannels]{};
    /** The four-pole stages, the wah's integrators and previous input. */
    ChannelStates secondBank[AudioBus::maxChannels]{};
    AllpassCrossover crossover[2];
    StateVariableCore svf{};
    FloatBuffer comb;
    float combDelay = -1.0f; ///< the running delay in frames; negative until the comb has run
    int32_t combClearCounter = 0;
    /** The play edition's channel rule (see the class). */
    const bool playEdition;

private:
    void updateSmoothing() noexcept;
    void changeMode (int32_t newMode) noexcept;
    void runZdf (AudioBus& bus, int n, int32_t activeModeNow, float wc) noexcept;
    void runComb (AudioBus& bus, int n, float fc, bool positive) noexcept;
    void runWah (AudioBus& bus, int n, float fc) noexcept;
    void runStateVariable (AudioBus& bus, int n) noexcept;
    void runSteep (AudioBus& bus, int n, float fc, bool lowPass) noexcept;
    void clearCombProgressively (int n) noexcept;
    void writeComb (float value) noexcept;
};

//==============================================================================
/** "EffectMasterFilter": a one-knob sweep for a stereo bus: the left half of Cutoff a resonant
    low-pass, the right half a resonant high-pass, dry at the centre; it fades out before it
    changes sides. Low and high boosts add shelving bumps. Channels 0 and 1 only; further
    channels pass unchanged. */
class EffectMasterFilter : public Effect
{
public:
    explicit EffectMasterFilter (void* parent) noexcept;
    ~EffectMasterFilter() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        cutoffRow = 3,
        lowResoRow,
        lowResoTrackRow,
        highResoRow,
        highResoTrackRow,
        lowBoostRow,
        lowFreqRow,
        highBoostRow,
        highFreqRow
    };

    enum Side : uint8_t
    {
        lowPassSide = 0,
        highPassSide = 1
    };

    static const Param table[];

    double rows[9]{0.5, 0.0, 0.5, 0.0, 0.5, 0.0, 0.333, 0.0, 0.6};

    // Derived by the sweep configuration.
    uint8_t desiredSide = lowPassSide;
    uint8_t activeSide = lowPassSide;
    float computedWet = 0.0f;
    double computedFrequency = 0.0;

    ValueRamp wet, lowBoost, highBoost;
    float frequencyTarget = 0.0f, frequencyCurrent = 0.0f;
    float resonanceTarget = 0.0f, resonanceCurrent = 0.0f;
    float lowBoostCoefficient = 0.0f;
    float highBoostCoefficient = 0.0f, highBoostCoefficient2 = 0.0f;

    struct ChannelState
    {
        float ic1, ic2;
        float previous; ///< the previous input of the boost stage
        float l1, l2, h1, h2;
    };

    ChannelState channel[2]{};
    int32_t tailCounter = -1;
    int32_t tailLength = 0;

private:
    void configureSweep() noexcept;
    void updateLowFreq() noexcept;
    void updateHighFreq() noexcept;
};

} // namespace OndrelEngine
