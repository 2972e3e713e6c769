#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectPhaser": per channel a chain of 2, 4, 6 or 8 first-order allpass stages whose turnover
    frequency an LFO of adjustable shape sweeps around a left and a right centre, with feedback
    through a low cut and a dry/wet blend. "SS" runs four stages with a weighted feedback tap and a
    feedback-dependent band emphasis on the output. Stages a setting does not use are cleared after
    every block, so a longer chain starts from silence. */
class EffectPhaser final : public Effect
{
public:
    explicit EffectPhaser (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    /** The first-order allpass coefficient for a turnover at x × the sample rate: a cubic fit,
        held at -0.99 where it would fall below (high turnovers). */
    static float allpassCoefficient (float x) noexcept;

    enum Row : int32_t
    {
        rateRow = 3,
        depthRow,
        feedbackRow,
        centerRow,
        spreadRow,
        mixRow,
        polesRow,
        invertFeedbackRow,
        lfoShapeRow,
        feedbackLowCutRow
    };

    /** Values of "Poles": 2, 4, 6, 8 stages, and the four-stage "SS". */
    enum Poles : int32_t
    {
        twoPoles = 0,
        fourPoles,
        sixPoles,
        eightPoles,
        ssPoles
    };

    static const Param table[];

    double rate = 0.5, depth = 0.5, feedback = 0.5, center = 0.5, spread = 0.0, mix = 0.5;
    int32_t poles = fourPoles, invertFeedback = 0;
    double lfoShape = 0.0, feedbackLowCut = 0.0;

    /** One channel's chain: per stage its last output and last input. "SS" keeps its two output
        smoothers in the fifth stage's slots. */
    struct Channel
    {
        float stages[8][2] = {};
        float feedbackSource = 0.0f;
        float lowCut = 0.0f;
    };

    float lfoFrequency = 1.0f;
    float lfoPhase = -0.5f;
    /** Depth and the two centres (Hz) move toward their targets once per block. */
    float depthCurrent = 0.0f, depthTarget = 0.0f;
    float leftCentre = 1000.0f, leftCentreTarget = 1000.0f;
    float rightCentre = 1000.0f, rightCentreTarget = 1000.0f;
    ValueRamp feedbackRamp, mixRamp;
    float leftCoefficient = 0.0f, rightCoefficient = 0.0f;
    float lowCutCoefficient = 0.0f;
    Channel channels[2];
    EffectTail tail;

private:
    void updateDepth() noexcept;
    void updateFeedback() noexcept;
    void updateCentres() noexcept;
    void updateFeedbackLowCut() noexcept;

    /** The LFO's value (-1..1) for the current phase and shape. */
    float lfoValue() const noexcept;

    template <bool ss>
    void run (float* left, float* right, int32_t frames, int32_t stageCount, float leftStep, float rightStep,
              float p1, float p2) noexcept;
};

} // namespace OndrelEngine
