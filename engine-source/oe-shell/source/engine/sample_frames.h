#pragma once

#include <engine/content/lossless_block_decoder.h>

#include <cstdint>

namespace OndrelEngine
{
struct StreamedSample;

/** Stored frames as a chunk or a file's data holds them. */
struct StoredFrames
{
    /** The bytes, from the frame numbered firstFrame on. */
    const void* data = nullptr;
    int64_t bytes = 0;
    int64_t firstFrame = 0;
    int32_t channels = 1;
    /** 8 (unsigned, as WAVE stores it), 16 or 24 PCM, 32 float; negative for big-endian (8-bit
        signed then). Ignored when isFloat. */
    int32_t format = 16;
    /** Native 32-bit floats (a chunk decoded or stored as floats). */
    bool isFloat = false;
    /** Lossless blocks: the sample's words from its first block on (data and format unused). */
    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;
    const StreamedSample* sample = nullptr;
};

/** Converts count stored frames from frame first on into interleaved floats × gain (integers are
    scaled by gain / 2^31 once placed in the upper bits of 32); a negative count reads -count
    frames backwards from first, writing them in reverse order. Frames outside the stored range
    read as silence. The stored bytes are read through mapper when one is given (a stream
    server). Lossless blocks go through decoder, which keeps its place: they read forwards only.
    No allocation: safe on the audio thread. Returns the frames written. */
int readSampleFrames (const StoredFrames& source, float* destination, int64_t first, int count, float gain,
                      BlockDataMapper* mapper = nullptr, LosslessBlockDecoder* decoder = nullptr) noexcept;
} // namespace OndrelEngine
