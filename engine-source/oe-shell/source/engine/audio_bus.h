#pragma once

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

private:
    float* allocation = nullptr;
};
} // namespace OndrelEngine
