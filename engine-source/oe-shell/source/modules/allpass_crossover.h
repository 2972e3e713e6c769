#pragma once

#include <cstdint>

namespace OndrelEngine
{

/** A cheap, steep low-pass and its power-complementary high-pass: two second-order allpass
    sections (a polyphase half-band pair) and a first-order section, moved from a quarter of the
    sample rate to the cutoff by an allpass frequency transform. The sum of the branches is twice
    the low-pass, their difference twice the high-pass. All in single precision. */
struct AllpassCrossover
{
    // State (what an owner clears on reset).
    float x1 = 0.0f, x2 = 0.0f; ///< the two previous inputs
    float A1 = 0.0f, A2 = 0.0f; ///< the two previous outputs of branch A
    float B1 = 0.0f, B2 = 0.0f; ///< the two previous outputs of branch B
    float z = 0.0f;             ///< the previous output of the first-order section

    // Coefficients, written only by setCutoff or copied from another record.
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float f = 0.0f; ///< transform parameter, also the first-order coefficient

    /** Designs the coefficients for a cutoff of `x` times the sample rate (x ≤ 0.5; 0.25 is the
        half-band prototype itself). Leaves the state alone. */
    void setCutoff (float x) noexcept
    {
        float t = 1.0f - 4.0f * x;
        t = t + 0.24f * (t * t * t - t); // close to the exact transform parameter

        // Held to where the sections stay stable; NaN goes to the low end of the cutoff.
        if (!(t <= 0.9992f))
            t = 0.9992f;

        if (!(t >= -0.9f))
            t = -0.9f;

        f = t;
        const float t2 = t * t;
        const float nA = 1.0f / (1.0f + 0.185f * t2);
        const float nB = 1.0f / (1.0f + 0.653f * t2);
        a1 = 2.37f * t * nA;
        a2 = -(t2 + 0.185f) * nA;
        b1 = 3.306f * t * nB;
        b2 = -(t2 + 0.653f) * nB;
    }

    /** Advances by one sample; returns A + z, twice the low-passed sample. Twice the high-passed
        sample is then A1 - z. */
    float tick (float x) noexcept
    {
        const float a = a1 * (A1 - x1) + x2 + a2 * (A2 - x);
        const float b = b1 * (B1 - x1) + x2 + b2 * (B2 - x);
        z = f * (z - b) + B1;
        x2 = x1;
        x1 = x;
        A2 = A1;
        A1 = a;
        B2 = B1;
        B1 = b;
        return a + z;
    }

    void clearState() noexcept { x1 = x2 = A1 = A2 = B1 = B2 = z = 0.0f; }

    void copyCoefficients (const AllpassCrossover& other) noexcept
    {
        a1 = other.a1;
        a2 = other.a2;
        b1 = other.b1;
        b2 = other.b2;
        f = other.f;
    }
};

} // namespace OndrelEngine
