#pragma once

#include <cstdint>
#include <memory>

namespace OndrelEngine
{
/** A module's own float array for delay lines and similar memories: a main length (the length a
    module wraps at) followed by guard samples, which hold copies of the first samples so that an
    interpolating read may run a little past the end, and a write position.

    Sized when a module is prepared, never on the audio thread; reading and writing it allocates
    nothing.
*/
class FloatBuffer
{
public:
    FloatBuffer() = default;

    /** Makes room for mainLength + guardCount floats (negative counts are taken as 0), allocating
        only when either count differs from the current ones; in every case clears all of them and
        puts the write position at 0. */
    void setSize (int32_t mainLength, int32_t guardCount);

    /** The samples: getSize() + getGuardSize() of them, or null before the first setSize. */
    float* getData() noexcept { return data.get(); }
    const float* getData() const noexcept { return data.get(); }

    /** The main length, the wrap length modules use. */
    int32_t getSize() const noexcept { return size; }
    int32_t getGuardSize() const noexcept { return guard; }

    /** Writes a delay line backwards: steps the write position back one sample (from 0 to the
        end, copying the first guard samples behind the end as it wraps), returns the sample
        there, the oldest one, and stores x in its place. A buffer without samples returns x. */
    float push (float x) noexcept
    {
        float* samples = data.get();

        if (samples == nullptr || size <= 0)
            return x;

        if (--position < 0)
        {
            position = size - 1;

            for (int32_t i = 0; i < guard; ++i)
                samples[size + i] = samples[i];
        }

        const float oldest = samples[position];
        samples[position] = x;
        return oldest;
    }

    /** The write position, owned by the module that writes the buffer. */
    int32_t position = 0;

private:
    std::unique_ptr<float[]> data;
    int32_t size = 0;
    int32_t guard = 0;

    FloatBuffer (const FloatBuffer&) = delete;
    FloatBuffer& operator= (const FloatBuffer&) = delete;
};
} // namespace OndrelEngine
