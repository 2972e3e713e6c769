#pragma once

#include <engine/effect.h>
#include <engine/engine_context.h>

#include <cstdint>

namespace OndrelEngine
{

/** The per-sample smoothing coefficient of an envelope time row,
    1 - exp(-T × exp(base - slope × value)), the inner exponential in double precision. */
float timeCoefficient (float samplePeriod, double base, double slope, double value) noexcept;

//==============================================================================
/** What the stereo dynamics effects share: the meter's value of the last block, the idle marker
    and a block of spare samples standing in for a missing channel. */
class StereoDynamicsEffect : public Effect
{
public:
    using Effect::Effect;

    /** What a meter shows; each effect says what it measures. */
    double meterValue = 0.0;
    /** -1 while idle, else 0. */
    int32_t tailCounter = -1;

protected:
    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
