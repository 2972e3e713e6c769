#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/allpass_crossover.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectIsolatorEQ": a three-band isolator (kill EQ) on the bus's first two channels. Two
    crossovers split the signal into low, mid and high bands, which are mixed back with their own
    gains (a square law: 100 % unity, 0 % removes the band). */
class EffectIsolatorEQ final : public Effect
{
public:
    explicit EffectIsolatorEQ (void* parent) noexcept;
    ~EffectIsolatorEQ() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        lowRow = 3,
        midRow,
        highRow,
        lowFreqRow,
        highFreqRow
    };

    static const Param table[];

    double low = 1.0, mid = 1.0, high = 1.0;
    double lowFreq = 0.33333, highFreq = 0.66667;

    /** Band gains: low, mid, high. */
    ValueRamp gains[3];
    /** ln (crossover frequency / 25 Hz) of the low and the high crossover. */
    float logFrequencyTarget[2]{}, logFrequency[2]{};
    /** [crossover][channel]: low and high crossover of channel 0 and of channel 1. */
    AllpassCrossover crossovers[2][2];
    EffectTail tail;
};

} // namespace OndrelEngine
