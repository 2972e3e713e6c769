#include <engine/audio/buffer_ops.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

namespace OndrelEngine
{
namespace
{
constexpr float bumpScale = 0.828427f;

bool overlaps (const float* a, const float* b, int count) noexcept
{
    // std::less gives a total order even for pointers into different arrays.
    std::less<const float*> before;
    return !(before (a + count, b + 1) || before (b + count, a + 1));
}

/** Applies op (destination value, source value, gain) to every sample with a ramped gain.
    Buffers that do not overlap take a loop the compiler vectorises sixteen wide; the
    in-place (or overlapping) case reads four values before writing them. The gain of sample i
    is start + i × step, so the ramp does not drift with the count. */
template <typename Op>
void applyRamped (float* destination, const float* source, int count, float startGain, float gainStep,
                  Op op) noexcept
{
    if (!overlaps (destination, source, count))
    {
        float* __restrict out = destination;
        const float* __restrict in = source;

        for (int i = 0; i < count; ++i)
            out[i] = op (out[i], in[i], startGain + static_cast<float> (i) * gainStep);

        return;
    }

    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const float s0 = source[i], s1 = source[i + 1], s2 = source[i + 2], s3 = source[i + 3];
        const float base = startGain + static_cast<float> (i) * gainStep;
        destination[i] = op (destination[i], s0, base);
        destination[i + 1] = op (destination[i + 1], s1, startGain + static_cast<float> (i + 1) * gainStep);
        destination[i + 2] = op (destination[i + 2], s2, startGain + static_cast<float> (i + 2) * gainStep);
        destination[i + 3] = op (destination[i + 3], s3, startGain + static_cast<float> (i + 3) * gainStep);
    }

    for (; i < count; ++i)
        destination[i] = op (destination[i], source[i], startGain + static_cast<float> (i) * gainStep);
}

struct Scale
{
    float operator() (float, float value, float gain) const noexcept { return gain * value; }
};

struct Accumulate
{
    float operator() (float existing, float value, float gain) const noexcept
    {
        return existing + gain * value;
    }
};

struct Add
{
    float operator() (float existing, float value, float) const noexcept { return existing + value; }
};
} // namespace

float copyWithGain (float* destination, const float* source, int count, float startGain,
                    float gainStep) noexcept
{
    if (count <= 0)
        return startGain;

    if (gainStep == 0.0f)
    {
        if (startGain == 1.0f)
        {
            if (destination != source)
                std::memmove (destination, source, sizeof (float) * static_cast<size_t> (count));
        }
        else if (startGain == 0.0f)
        {
            std::memset (destination, 0, sizeof (float) * static_cast<size_t> (count));
        }
        else
        {
            applyRamped (destination, source, count, startGain, 0.0f, Scale{});
        }

        return startGain;
    }

    applyRamped (destination, source, count, startGain, gainStep, Scale{});
    return startGain + static_cast<float> (count) * gainStep;
}

float mixWithGain (float* destination, const float* source, int count, float startGain,
                   float gainStep) noexcept
{
    if (count <= 0)
        return startGain;

    if (gainStep == 0.0f)
    {
        if (startGain == 1.0f)
            applyRamped (destination, source, count, 1.0f, 0.0f, Add{});
        else if (startGain != 0.0f)
            applyRamped (destination, source, count, startGain, 0.0f, Accumulate{});

        return startGain;
    }

    applyRamped (destination, source, count, startGain, gainStep, Accumulate{});
    return startGain + static_cast<float> (count) * gainStep;
}

float crossfadeBlocks (float* destination, const float* source, int blockCount, int valuesPerBlock,
                       float startPosition, float positionStep, float curve) noexcept
{
    float x = startPosition;

    for (int block = 0; block < blockCount; ++block)
    {
        const float bump = (x - x * x) * curve * bumpScale;
        const float sourceWeight = x + bump;
        const float destinationWeight = 1.0f - x + bump;

        auto* out = destination + static_cast<std::ptrdiff_t> (block) * valuesPerBlock;
        const auto* in = source + static_cast<std::ptrdiff_t> (block) * valuesPerBlock;

        for (int i = 0; i < valuesPerBlock; ++i)
            out[i] = destinationWeight * out[i] + sourceWeight * in[i];

        x += positionStep;
    }

    return x;
}

float peak (const float* values, int count) noexcept
{
    float largest = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const float magnitude = std::fabs (values[i]);
        largest = magnitude > largest ? magnitude : largest;
    }

    return largest;
}

float sparsePeak (const float* values, int count) noexcept
{
    if (count <= 0)
        return 0.0f;

    float largest = std::fabs (values[0]);

    for (long index = 1; index < count; index *= 2)
    {
        const float magnitude = std::fabs (values[index]);
        largest = magnitude > largest ? magnitude : largest;
    }

    return largest;
}
} // namespace OndrelEngine
