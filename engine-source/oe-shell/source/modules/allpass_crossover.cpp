#include <modules/allpass_crossover.h>

#include <cmath>

namespace OndrelEngine
{

void AllpassCrossover::setCutoff (float fraction) noexcept
{
    // Far outside 0..0.5 the cubic would overflow; NaN is taken as the lowest cutoff.
    if (!(fraction >= -1.0f))
        fraction = std::isnan (fraction) ? 0.0f : -1.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;

    // The low-pass to low-pass allpass transform parameter, approximated by a cubic.
    float t = 1.0f - 4.0f * fraction;
    t = t + 0.24f * (t * t * t - t);

    // Near the ends the poles would reach the unit circle.
    if (t > 0.9992f)
        t = 0.9992f;

    if (t < -0.9f)
        t = -0.9f;

    const float t2 = t * t;
    const float kA = 0.185f, kB = 0.653f;
    a1 = 2.37f * t / (1.0f + kA * t2);
    a2 = -(t2 + kA) / (1.0f + kA * t2);
    b1 = 3.306f * t / (1.0f + kB * t2);
    b2 = -(t2 + kB) / (1.0f + kB * t2);
    f = t;
}

void AllpassCrossover::clearState() noexcept
{
    x1 = x2 = 0.0f;
    a1State = a2State = 0.0f;
    b1State = b2State = 0.0f;
    z = 0.0f;
}

void AllpassCrossover::copyCoefficients (const AllpassCrossover& other) noexcept
{
    a1 = other.a1;
    a2 = other.a2;
    b1 = other.b1;
    b2 = other.b2;
    f = other.f;
}

} // namespace OndrelEngine
