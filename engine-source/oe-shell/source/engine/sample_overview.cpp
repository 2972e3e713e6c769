/*
 * Reduces PCM or float audio to minimum and maximum bytes per point, and re-cuts such a block for
 * another range and point count. buildOverview first collects floats, because an automatic gain is
 * known only after the whole pass, then turns them into bytes; resampleOverview works from the
 * stored bytes alone. Both lay out their block through sizeFor and writeHeader, so the result of
 * one is valid input to the other. A zero byte marks the end, which is why built values stay at 1
 * or above.
 */
#include <engine/sample_overview.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace OndrelEngine
{
namespace SampleOverview
{
namespace
{
void writeHeader (uint8_t* out, int points) noexcept
{
    out[0] = 1;
    // The count is split into its low four and upper eight bits: 1000 points give 8 * 16 + 1 = 129
    // and 62, which storedPoints turns back into 8 + 62 * 16.
    out[1] = static_cast<uint8_t> ((points % 16) * 16 + 1);
    out[2] = static_cast<uint8_t> (points / 16);
}

int storedPoints (const uint8_t* overview) noexcept
{
    return (overview[1] >> 4) + overview[2] * 16;
}

uint8_t toByte (float value, float gain) noexcept
{
    // Silence lands on 128. At gain 1, full scale would give 256 and is held at 255, and -1 would
    // give 0 and is raised to 1.
    const auto v = std::lround (128.0f + 128.0f * gain * value);
    return static_cast<uint8_t> (v <= 0 ? 1 : (v >= 256 ? 255 : v));
}

float readValue (const uint8_t* data, int64_t index, int format) noexcept
{
    const int width = std::abs (format) / 8;
    const bool bigEndian = format < 0;
    const uint8_t* p = data + index * width;

    if (width == 4)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = bigEndian ? p[3 - i] : p[i];

        float f;
        std::memcpy (&f, b, 4);
        return std::isfinite (f) ? f : 0.0f;
    }

    // The most significant 16 bits of a 16- or 24-bit value.
    const uint8_t high = bigEndian ? p[0] : p[width - 1];
    const uint8_t low = bigEndian ? p[1] : p[width - 2];
    return static_cast<float> (static_cast<int16_t> ((high << 8) | low)) / 32768.0f;
}
} // namespace

uint32_t sizeFor (int points) noexcept
{
    // One point needs 5 bytes and takes 8; three points need 9 and take 12.
    return points < 1 ? 0u : static_cast<uint32_t> ((2 * points + 4 + 3) / 4 * 4);
}

std::unique_ptr<uint8_t[]> buildOverview (const void* data, int64_t count, int format, int points, float gain,
                                          uint32_t& bytes)
{
    bytes = 0;
    const int width = std::abs (format);

    if (points < 1 || points > maxPoints || count < 1 || data == nullptr ||
        (width != 16 && width != 24 && width != 32))
        return nullptr;

    const uint32_t size = sizeFor (points);
    std::unique_ptr<uint8_t[]> out (new (std::nothrow) uint8_t[size]);

    if (out == nullptr)
        return nullptr;

    std::unique_ptr<float[]> minMax (new (std::nothrow) float[static_cast<size_t> (points) * 2]);

    if (minMax == nullptr)
        return nullptr;

    const auto* values = static_cast<const uint8_t*> (data);
    float peak = 0.01f;
    int64_t first = 0;

    for (int k = 0; k < points; ++k)
    {
        // Ranges share their boundary value, so a point is never empty even when there are fewer
        // values than points: 3 values over 8 points end at 0, 0, 1, 1, 1, 2, 2, 2.
        const int64_t last = std::min<int64_t> ((static_cast<int64_t> (k) + 1) * count / points, count - 1);
        float lo = 1.0f, hi = -1.0f;

        for (int64_t i = first; i <= last; ++i)
        {
            const float v = readValue (values, i, format);
            lo = std::min (lo, v);
            hi = std::max (hi, v);
            peak = std::max (peak, std::abs (v));
        }

        minMax[2 * k] = lo;
        minMax[2 * k + 1] = hi;
        first = last;
    }

    // A peak of 1 gives gain 1, a peak of 0.5 about 1.83, and silence 10, because peak starts at
    // 0.01.
    const float byteGain = gain > 0.0f ? gain : 1.1f / (peak + 0.1f);
    std::memset (out.get(), 0, size);
    writeHeader (out.get(), points);

    for (int k = 0; k < 2 * points; ++k)
        out[3 + k] = toByte (minMax[k], byteGain);

    bytes = size;
    return out;
}

bool resampleOverview (uint8_t* output, int points, const uint8_t* overview, uint32_t overviewBytes,
                       double from, double to, float gain) noexcept
{
    if (points < 1 || points > maxPoints || output == nullptr || overview == nullptr || overviewBytes < 3 ||
        overview[0] != 1)
        return false;

    const int n = storedPoints (overview);

    // The count comes from the data itself, so it is checked against the real size before the loop
    // below indexes with it.
    if (n < 1 || 3u + 2u * static_cast<uint32_t> (n) > overviewBytes)
        return false;

    if (gain <= 0.0f)
        gain = 1.0f;

    // Positions outside the sample would read past the stored points.
    from = std::isfinite (from) ? std::clamp (from, 0.0, 1.0) : 0.0;
    to = std::isfinite (to) ? std::clamp (to, 0.0, 1.0) : 1.0;

    std::memset (output, 0, sizeFor (points));
    writeHeader (output, points);

    const double step = (to - from) * n / points;
    const auto scale = [gain] (int value)
    {
        if (gain == 1.0f)
            return static_cast<uint8_t> (value);

        const auto v = std::lround ((value - 128) * gain + 128.0f);
        return static_cast<uint8_t> (std::clamp<long> (v, 0, 255));
    };

    for (int k = 0; k < points; ++k)
    {
        // From 0.5 to 1 with n = 100 and 200 points, step is 0.25: four output points in a row
        // repeat stored point 50, then four repeat 51. The clamps keep at least one stored point
        // in each range.
        int first = static_cast<int> (std::floor (from * n + k * step));
        int last = static_cast<int> (std::floor (from * n + (k + 1) * step));
        first = std::clamp (first, 0, n - 1);
        last = std::clamp (std::max (last, first + 1), first + 1, n);
        int lo = 255, hi = 0;

        for (int i = first; i < last; ++i)
        {
            lo = std::min<int> (lo, overview[3 + 2 * i]);
            hi = std::max<int> (hi, overview[4 + 2 * i]);
        }

        const auto low = scale (lo), high = scale (hi);

        // A zero byte ends the overview for its readers.
        if (low == 0 || high == 0)
            break;

        output[3 + 2 * k] = low;
        output[4 + 2 * k] = high;
    }

    return true;
}
} // namespace SampleOverview
} // namespace OndrelEngine
