/*
 * Manages a bus's sample memory, measures its level and mixes it into other buses. The used mask
 * steers this: clearing, measuring and mixing skip channels whose bit is unset. Mixing sets the
 * bit in the destination, so the first bus mixed into a channel overwrites it and later ones add
 * to it.
 */
#include <engine/audio_bus.h>
#include <engine/audio/buffer_ops.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace OndrelEngine
{
void AudioBus::allocate (int frames)
{
    free();

    if (channels <= 0 || frames <= 0)
        return;

    const auto total = static_cast<size_t> (channels) * static_cast<size_t> (frames) + 3;
    allocation = new (std::nothrow) float[total]();

    if (allocation == nullptr)
        return;

    // Three spare floats are enough to move the start onto a 16-byte boundary.
    auto address = reinterpret_cast<uintptr_t> (allocation);
    // An address ending in 4 moves up by 12 bytes, exactly the three spare floats.
    ownBuffer = reinterpret_cast<float*> ((address + 15u) & ~static_cast<uintptr_t> (15u));

    for (int k = 0; k < maxChannels; ++k)
        channelPointers[k] = ownBuffer + static_cast<std::ptrdiff_t> (k) * frames;
}

void AudioBus::free()
{
    if (allocation == nullptr)
        return;

    // The aligned ownBuffer may differ from what new returned, so the raw pointer is the one to
    // delete.
    delete[] allocation;
    allocation = nullptr;
    ownBuffer = nullptr;

    for (auto& pointer : channelPointers)
        pointer = nullptr;
}

void AudioBus::clear (int frames) noexcept
{
    for (int i = 0; i < channels && i < maxChannels; ++i)
        if ((usedMask & (1u << i)) != 0 && channelPointers[i] != nullptr && frames > 0)
            std::memset (channelPointers[i], 0, sizeof (float) * static_cast<size_t> (frames));

    usedMask = 0;
}

bool AudioBus::isSilent (int frames) const noexcept
{
    return peak (frames) <= 1.0e-6f;
}

float AudioBus::peak (int frames) const noexcept
{
    float result = 0.0f;

    for (int i = 0; i < channels && i < maxChannels; ++i)
    {
        if ((usedMask & (1u << i)) == 0 || channelPointers[i] == nullptr)
            continue;

        // fmax returns its other argument for a NaN, so NaN samples leave the level unchanged.
        for (int n = 0; n < frames; ++n)
            result = std::fmax (result, std::fabs (channelPointers[i][n]));
    }

    return result;
}
void AudioBus::mixInto (AudioBus& destination, int offset, int frames, float& gain, float target) const noexcept
{
    if (gain + target == 0.0f)
        return;

    float step = 0.0f;

    // From 0 toward 1 in calls of 64 frames, the first call reaches 0.1 and the second steps by
    // 0.9 / 640, so the approach slows near the target.
    if (std::abs (target - gain) > 1.0e-5f)
        step = (target - gain) * (1.0f / 640.0f);
    else
        gain = target;

    const int reachable = std::min (channels, destination.channels);
    float reached = target;

    for (int i = 0; i < std::min (channels, maxChannels); ++i)
    {
        const auto bit = 1u << i;

        // A channel the destination does not have would be written past its memory.
        if ((usedMask & bit) == 0 || i >= reachable)
            continue;

        float* out = destination.channelPointers[i] + offset;

        if ((destination.usedMask & bit) != 0)
            reached = mixWithGain (out, channelPointers[i], frames, gain, step);
        else
            reached = copyWithGain (out, channelPointers[i], frames, gain, step);

        destination.usedMask |= bit;
    }

    // Written only after the loop, so that all channels ramp from the same starting gain.
    gain = reached;
}
} // namespace OndrelEngine
