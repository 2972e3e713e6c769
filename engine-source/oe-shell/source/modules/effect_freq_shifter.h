#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectFreqShifter": a stereo single-sideband frequency shifter with feedback. Each channel
    passes two six-stage allpass chains whose outputs are about 90° apart over the audio band; a
    recursive quadrature oscillator multiplies them and the products are summed. Mode reverses the
    shift and can send the second channel the other way; Balance moves from one sideband through
    both (a ring modulation) to the other. */
class EffectFreqShifter final : public Effect
{
public:
    explicit EffectFreqShifter (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        modeRow = 3,
        rangeRow,
        depthRow,
        feedbackRow,
        mixRow,
        balanceRow
    };

    /** Bit 0 of "Mode" reverses the shift; bit 1 sends the second channel the other way. */
    enum Mode : int32_t
    {
        up = 0,
        down,
        upDown,
        downUp
    };

    static const Param table[];

    int32_t mode = up;
    double range = 0.6, depth = 1.0, feedback = 0.0, mix = 1.0, balance = 1.0;

    /** One channel: chain A and chain B, each the chain's last input and every stage's last
        output; and the last output, fed back. */
    struct Channel
    {
        float lastInputA = 0.0f, lastInputB = 0.0f;
        float stagesA[6] = {}, stagesB[6] = {};
        float last = 0.0f;
    };

    ValueRamp mixRamp, feedbackRamp, incrementRamp, balanceRamp;
    float balanceScale = 0.5f;
    float secondSign = 1.0f;
    Channel channels[2];
    double sine = 0.0, cosine = 1.0;
    EffectTail tail;

private:
    void updateShift() noexcept;
};

} // namespace OndrelEngine
