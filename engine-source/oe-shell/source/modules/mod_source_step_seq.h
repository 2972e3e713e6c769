#pragma once

#include <engine/modulation/mod_source.h>

namespace OndrelEngine
{

/** A step sequencer: up to 32 steps of -12..12 (a step of 12 is a level of 1), each held for one
    step, looped over the first "Steps"; always counted in beats, "Rate" being the beats a step
    (snapped to a musical fraction). */
class ModSourceStepSeq : public ModSource
{
public:
    explicit ModSourceStepSeq (void* owner) noexcept;
    ~ModSourceStepSeq() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Beats a step for the rate row: snapBeats (0.125 exp(5.545177 Rate)), 0.125 .. 32 (0.5 at the
        default 0.25); a stored rate outside 0..1 counts as its end. */
    static double beatsPerStep (double normalised) noexcept;

    enum Row : int32_t
    {
        rateRow = 3,
        stepsRow,
        sequenceRow,
        retriggerRow
    };

    static constexpr int32_t maxSteps = 32;
    static const Param table[];

    double rate = 0.25;
    int32_t steps = 16;
    double sequence[maxSteps]{};

private:
    Segment points[maxSteps + 1];
};

} // namespace OndrelEngine
