#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** One of the multi-tap delay's 16 readers: its gains, the delay it glides on, and its
    band-pass. */
struct DelayTap
{
    float gainTarget[2]{};
    float gain[2]{};
    float rampFactor = 0.0f;
    /** Samples; -1 while unset (the tap starts at its target without gliding). */
    double delay = -1.0;
    /** Band-pass states per channel: the output and the integrator. */
    float y[2]{}, z[2]{};
    float coefficientA = 1.0f, coefficientB = 0.0f;
};

/** "EffectMultiTapDelay": a stereo line of about eight seconds read by 16 taps, each with its own
    time (a percentage of a common base time), level, pan and band-pass. One chosen tap feeds back
    through a band-pass and a saturator; a chaos path returns the soft-clipped sum of all taps.
    Taps glide when their time changes, and every read averages over the distance the read point
    moves in a sample, so gliding does not alias. */
class EffectMultiTapDelay final : public Effect
{
public:
    explicit EffectMultiTapDelay (void* parent) noexcept;
    ~EffectMultiTapDelay() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    static constexpr int numTaps = 16;

    enum Row : int32_t
    {
        timeRow = 3,
        syncRow,
        inputWidthRow,
        feedbackRow,
        feedbackTapRow,
        tapTimeRow,
        tapLevelRow,
        tapPanRow,
        tapFilterRow,
        resonanceRow,
        lowCutRow,
        highCutRow,
        dryRow,
        wetRow,
        mixRow,
        saturationRow,
        chaosRow,
        glideTimeRow
    };

    static const Param table[];

    double time = 0.5;
    int32_t sync = 0;
    double inputWidth = 1.0, feedback = 0.5;
    int32_t feedbackTap = numTaps;
    double tapTime[numTaps]{}, tapLevel[numTaps]{}, tapPan[numTaps]{}, tapFilter[numTaps]{};
    double resonance = 0.0, lowCut = 0.0, highCut = 1.0, dry = 1.0, wet = 0.629960525, mix = 0.5;
    double saturation = 0.5, chaos = 0.0, glideTime = 0.5;

    /** Frames of two floats (left at the lower index) written downwards, with 4 guard floats. */
    FloatBuffer line;
    /** 68 (the play edition: 64) + 8 seconds of samples: the base length and the tail length. */
    int32_t maxDelay = 0;
    /** The longest delay a tap reads at (8 s; the play edition: maxDelay); the line holds it and a
        reserve, so every frame a tap reads stays inside it even after a whole block was written. */
    double longestTapDelay = 0.0;
    double shortestTapDelay = 0.0;
    /** The glided base time; -1 while unset. */
    double baseTime = -1.0;
    DelayTap taps[numTaps];
    float feedbackY[2]{}, feedbackZ[2]{};
    float lowCutCoefficient = 0.0f, highCutCoefficient = 1.217f;
    ValueRamp width, feedbackGain, dryGain, wetGain, chaosGain;
    float mixDry = 1.0f, mixWet = 1.0f;
    /** 1/Q of the taps' band-passes and the level scale, both from Resonance. */
    float resonanceD = 1.0f, levelScale = 0.008408833f;
    bool clearPending = false;
    EffectTail tail;
    /** The play edition's line, halving rule and bypass: see prepare and baseTarget. */
    const bool playEdition;

    /** The delay in samples tap `index` heads for with the base time `unit` (1 % of it). */
    double tapTarget (int index, double unit) const noexcept;

private:
    void updateLowCut() noexcept;
    void updateHighCut() noexcept;
    void updateFeedback() noexcept;
    void updateResonance() noexcept;
    void updateTapGains() noexcept;
    void updateTapFilters() noexcept;
    void updateTapFilter (DelayTap& tap, double filter) noexcept;
    void updateMix() noexcept;
    /** The base time's target: 1 % of the base length. */
    double baseTarget() const noexcept;

    /** Moves the write position down by one float, wrapping and refreshing the guard. */
    void stepDown (int32_t& position) noexcept;
    /** The span-averaged read of both channels at `delay` from the frame at `base`. */
    void read (int32_t base, double delay, float span, float& left, float& right) const noexcept;
    /** Band-passes, ramps the gains of and adds one tap's reads into the block's sum. */
    void addTapOutput (DelayTap& tap, const float* readLeft, const float* readRight, int frames) noexcept;

    float readLeft[EngineContext::engineBlockSize]{}, readRight[EngineContext::engineBlockSize]{};
    float sumLeft[EngineContext::engineBlockSize]{}, sumRight[EngineContext::engineBlockSize]{};
    int32_t positions[EngineContext::engineBlockSize]{};
    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
