#pragma once

#include <cstdint>

namespace OndrelEngine
{

/** A cheap, steep low-pass and its complementary high-pass: two second-order allpass branches
    and one first-order allpass whose sum is twice the low-passed signal and whose difference is
    twice the high-passed one. The two are power complementary (|L|² + |H|² = 1 everywhere).

    A plain record of floats: the seven state values come first (what an owner clears on reset),
    the five coefficients follow (written only by setCutoff or copied from another record). */
struct AllpassCrossover
{
    // State.
    float x1 = 0.0f, x2 = 0.0f;
    float a1State = 0.0f, a2State = 0.0f;
    float b1State = 0.0f, b2State = 0.0f;
    float z = 0.0f;

    // Coefficients: branch A, branch B, and the transform parameter (the first-order section's
    // coefficient).
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f, f = 0.0f;

    /** Designs the coefficients for a cutoff given as a fraction of the sample rate (0.25 is the
        prototype's own half-power point); the state is left alone. Cutoffs near 0 and near 0.5 are
        held where the sections stay stable; a NaN cutoff gives the lowest. */
    void setCutoff (float fraction) noexcept;

    /** Advances by one sample and returns twice the low-passed sample; twice the high-passed one
        is then highTimesTwo(). */
    float tick (float x) noexcept
    {
        const float a = a1 * (a1State - x1) + x2 + a2 * (a2State - x);
        const float b = b1 * (b1State - x1) + x2 + b2 * (b2State - x);
        z = f * (z - b) + b1State;
        x2 = x1;
        x1 = x;
        a2State = a1State;
        a1State = a;
        b2State = b1State;
        b1State = b;
        return a + z;
    }

    /** Twice the high-passed sample of the last tick. */
    float highTimesTwo() const noexcept { return a1State - z; }

    /** Clears the seven state values. */
    void clearState() noexcept;

    /** Takes the five coefficients of another record (its state is not touched). */
    void copyCoefficients (const AllpassCrossover& other) noexcept;
};

} // namespace OndrelEngine
