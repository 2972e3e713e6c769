#pragma once

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{
/** Up to 8 channels of float samples with a mask of the channels that hold signal in the current
    block, so that silent channels cost nothing. An output bus points straight at the host's
    channel buffers (no own memory); scratch and group buses allocate their own.

    A plain record: copying it copies the pointers, not the samples. Call free() exactly once for
    a bus that allocated.
*/
struct AudioBus
{
    static constexpr int maxChannels = 8;

    int channels = 0;
    /** Bit i is set while channel i holds signal written in the current block. */
    uint32_t usedMask = 0;
    float* channelPointers[maxChannels] = {};
    /** The bus's own sample memory, or null when the pointers lead into the host's buffers. */
    float* ownBuffer = nullptr;

    /** Allocates channels × frames floats (plus 3, so that channel 0 starts on a 16-byte
        boundary), zeroed, and points all 8 channel pointers into it, k × frames apart.
        Not for the audio thread. */
    void allocate (int frames);

    /** Frees the own memory; a bus on the host's buffers is left alone. */
    void free();

    /** Zeroes the first frames samples of every used channel, then clears the mask. */
    void clear (int frames) noexcept;

    /** True when every used channel's first frames samples are within 1e-6 of 0. */
    bool isSilent (int frames) const noexcept;

    /** The largest magnitude among the used channels' first frames samples (0 when none). */
    float peak (int frames) const noexcept;

    /** Adds (or, into a channel not yet used, copies) this bus into destination from frame
        offset on, the gain moving from gain toward target by 1/640 of the distance per frame
        (or set to the target at once when within 1e-5), and leaves in gain the value reached.
        Nothing is mixed when both are 0; with no used channel gain becomes target. Only the
        destination's own channels are written. */
    void mixInto (AudioBus& destination, int offset, int frames, float& gain, float target) const noexcept;

private:
    float* allocation = nullptr;
};

//==============================================================================
/** A value moving linearly toward a target, one step per sample. */
struct ValueRamp
{
    float current = 0.0f;
    float step = 0.0f;
    float target = 0.0f;

    /** Starts a ramp of (target - current) × rate per sample when current is 1e-4 or more away
        from the target, and says so; otherwise settles on the target and answers false. */
    bool start (float rate) noexcept
    {
        if (std::abs (target - current) >= 1.0e-4f)
        {
            step = (target - current) * rate;
            return true;
        }

        current = target;
        step = 0.0f;
        return false;
    }
};

//==============================================================================
/** One Schroeder all-pass section over a delay line the owner provides; the distance between
    the two positions is the delay. */
struct AllPassStage
{
    float* buffer = nullptr;
    int32_t writePosition = 0;
    int32_t length = 0;
    int32_t readPosition = 0;
    float coefficient = 0.0f;

    float process (float x) noexcept
    {
        if (buffer == nullptr || length <= 0)
            return x;

        writePosition = writePosition > 0 ? writePosition - 1 : length - 1;
        readPosition = readPosition > 0 ? readPosition - 1 : length - 1;

        const float y = coefficient * x + buffer[readPosition];
        buffer[readPosition] = y;
        buffer[writePosition] = x - coefficient * y;
        return buffer[readPosition];
    }
};
} // namespace OndrelEngine
