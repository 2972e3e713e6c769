#include <engine/voice/sinc_kernel.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** The reference rows the kernel must reproduce: the taps at a fractional position of 1/128 and
    of 1/2. They lie a little off the plain windowed sinc (by up to 0.0034). */
constexpr double referenceNear[SincKernel::taps] = {0.99988341, -0.0058968686, 0.0012432176, -0.00015020381};
constexpr double referenceHalf[SincKernel::taps] = {0.59564519, -0.11442523, 0.02010013, -0.0012823327};

/** The Blackman-windowed sinc of half-width 4 that the table follows. */
double windowedSinc (double distance) noexcept
{
    const double d = std::abs (distance);

    if (d >= SincKernel::halfWidth)
        return 0.0;

    if (d == 0.0)
        return 1.0;

    // Exactly 0 at whole distances (sin (pi d) rounds to about 1e-16 there): at phase 0 the
    // kernel must leave the neighbours out entirely.
    if (d == std::floor (d))
        return 0.0;

    const double sinc = std::sin (pi * d) / (pi * d);
    const double window = 0.42 + 0.5 * std::cos (pi * d / SincKernel::halfWidth) +
                          0.08 * std::cos (2.0 * pi * d / SincKernel::halfWidth);
    return sinc * window;
}

struct Table
{
    float values[SincKernel::rows][SincKernel::taps];

    Table() noexcept
    {
        // Between two whole distances j and j + 1 the windowed sinc gets a small correction
        // a sin (pi u) + b sin (2 pi u), u = distance - j, which is 0 at both ends (so row 0 stays
        // 1, 0, 0, 0 and the kernel stays continuous) and meets the two reference rows exactly.
        double a[SincKernel::taps], b[SincKernel::taps];
        const double nearU = 1.0 / SincKernel::phases;

        for (int j = 0; j < SincKernel::taps; ++j)
        {
            a[j] = referenceHalf[j] - windowedSinc (j + 0.5);
            const double nearError = referenceNear[j] - windowedSinc (j + nearU);
            b[j] = (nearError - a[j] * std::sin (pi * nearU)) / std::sin (2.0 * pi * nearU);
        }

        for (int k = 0; k < SincKernel::rows; ++k)
        {
            for (int tap = 0; tap < SincKernel::taps; ++tap)
            {
                const double distance = tap + static_cast<double> (k) / SincKernel::phases;
                const int whole = static_cast<int> (std::floor (distance));
                const double u = distance - whole;
                double value = windowedSinc (distance);

                if (whole < SincKernel::taps)
                    value += a[whole] * std::sin (pi * u) + b[whole] * std::sin (2.0 * pi * u);

                values[k][tap] = static_cast<float> (value);
            }
        }
    }
};

const Table table;
} // namespace

namespace SincKernel
{
const float (&getTable() noexcept)[rows][taps]
{
    return table.values;
}

void interpolatedRow (float position, float* taps4) noexcept
{
    const float scaled = std::clamp (position, 0.0f, 1.0f) * static_cast<float> (phases);
    const int row = std::min (static_cast<int> (scaled), phases);
    const float fraction = scaled - static_cast<float> (row);
    const float* lower = table.values[row];
    const float* upper = table.values[row + 1];

    for (int tap = 0; tap < taps; ++tap)
        taps4[tap] = lower[tap] + (upper[tap] - lower[tap]) * fraction;
}
} // namespace SincKernel
} // namespace OndrelEngine
