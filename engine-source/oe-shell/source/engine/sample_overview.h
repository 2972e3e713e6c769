#pragma once

#include <cstdint>
#include <memory>

namespace OndrelEngine
{
/** Waveform overviews: a point count and, per point, the minimum and maximum as bytes around 128.
    Byte 0 is 1; bytes 1 and 2 hold the count n in 12 bits ((n mod 16) × 16 + 1, then n / 16);
    then 2n bytes; then zero bytes up to a multiple of 4 (at least one).
*/
namespace SampleOverview
{
/** Most points an overview can count in its 12 bits. */
constexpr int maxPoints = 4095;

/** Bytes an overview of points points takes. */
uint32_t sizeFor (int points) noexcept;

/** Builds an overview of points points (1 to maxPoints) from count stored values of format (16
    or 24 PCM, 32 float; negative for big-endian). A gain of 0 or less scales the peak to fill
    the bytes. Null when points is out of range or allocation fails; bytes gets the size. */
std::unique_ptr<uint8_t[]> buildOverview (const void* data, int64_t count, int format, int points, float gain,
                                          uint32_t& bytes);

/** Writes an overview of points points to output (sizeFor (points) bytes) covering the stored
    overview from position from to position to (fractions of the sample, clamped to 0..1), with
    the bytes scaled around 128 by gain (0 or less means 1). False, writing nothing, when the
    stored overview is not one (its first byte is not 1, or it is shorter than its count says). */
bool resampleOverview (uint8_t* output, int points, const uint8_t* overview, uint32_t overviewBytes,
                       double from, double to, float gain) noexcept;
} // namespace SampleOverview
} // namespace OndrelEngine
