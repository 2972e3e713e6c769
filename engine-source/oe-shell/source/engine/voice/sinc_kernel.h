#pragma once

namespace OndrelEngine
{
/** The 8-tap interpolation kernel of the "Sinc 8" quality: a sinc under a Blackman window of
    half-width 4 frames, tabulated at 128 fractional positions.

    Row k holds the kernel at the distances k/128, 1 + k/128, 2 + k/128 and 3 + k/128; two guard
    rows follow the 128 phases so that a row for a position of exactly 1 can still be interpolated.
    The table is built once when the program starts (never on the audio thread). It passes exactly
    through the reference values of rows 1 and 64 and stays within 0.004 of the windowed sinc.
*/
namespace SincKernel
{
static constexpr int phases = 128;
static constexpr int rows = phases + 2;
static constexpr int taps = 4;
/** Frames on each side of the interpolated point. */
static constexpr float halfWidth = 4.0f;

/** The table: rows × taps floats. */
const float (&getTable() noexcept)[rows][taps];

/** The four taps for the fractional position (0..1; clamped), interpolated linearly between
    the two neighbouring rows. */
void interpolatedRow (float position, float* taps4) noexcept;
} // namespace SincKernel
} // namespace OndrelEngine
