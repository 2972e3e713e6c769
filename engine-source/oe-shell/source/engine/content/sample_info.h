#pragma once

#include <engine/content/chunk_file.h>

#include <cstdint>

namespace OndrelEngine
{
/** Reads what the engine needs to stream a sample from an audio file's chunks: the channel count,
    the stored format, the rate, the frame count and where the frames begin. Handles RIFF/WAVE
    ("fmt ", "data"), FORM/AIFF and AIFC ("COMM", "SSND") and CAF ("desc", "data"); other chunks
    are walked past. The fields are checked against the file: readHeader answers false for a
    description no reader can play.
*/
class SampleInfo final : public ChunkFile
{
public:
    explicit SampleInfo (File* fileToRead) noexcept : ChunkFile (fileToRead) {}

    /** Walks the file; true when it described playable frames (frames is then set). */
    bool readHeader() override;

    bool handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize) override;

    int32_t channels = 0;
    /** 8, 16 or 24 PCM integers, 32 float; negative for big-endian. */
    int32_t format = 0;
    double sampleRate = 0.0;
    int32_t frames = 0;
    uint64_t dataOffset = 0;

    static constexpr int32_t maxChannels = 8;

private:
    bool haveFormat = false, haveData = false;
    bool isFloat = false;
    uint64_t dataBytes = 0;
    int64_t aiffFrames = -1;

    bool readWaveFormat (uint64_t chunkSize);
    bool readAiffCommon (uint64_t chunkSize);
    bool readCafDescription (uint64_t chunkSize);
};
} // namespace OndrelEngine
