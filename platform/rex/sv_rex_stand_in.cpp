#include "sv_rex_stand_in.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

struct REXOpaqueHandle
{
    REXInfo info{};
    std::vector<float> frames; // interleaved
    int64_t numFrames = 0;
    int64_t previewPosition = 0;
};

namespace
{
std::atomic<int> rexStandInStarts{0};

constexpr char fixtureMagic[] = "SVRXFIX1";
constexpr int32_t fixtureHeaderSize = 8 + 4 * 4;

uint32_t readLittleEndian32 (const char* bytes) noexcept
{
    uint32_t value = 0;

    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (uint8_t)bytes[i];

    return value;
}
} // namespace

int64_t sv_rex::getLoopFrames (int64_t ppqLength, int64_t tempo, int64_t sampleRate) noexcept
{
    // minutes = ppq / (PPQ × beats per minute); tempo carries thousandths of a beat per minute.
    return tempo > 0 ? ppqLength * sampleRate * 60 * 1000 / ((int64_t)kREXPPQ * tempo) : 0;
}

REXError REXInitializeDLL()
{
    ++rexStandInStarts;
    return kREXError_NoError;
}

void REXUninitializeDLL()
{
    --rexStandInStarts;
}

REXError REXCreate (REXHandle* handle, const char buffer[], int32_t size, void*, void*)
{
    if (handle == nullptr || buffer == nullptr || size < 0)
        return kREXError_InvalidArgument;

    *handle = nullptr;

    if (rexStandInStarts.load() <= 0)
        return kREXError_DLLNotLoaded;

    if (size >= 4 && std::memcmp (buffer, "CAT ", 4) == 0)
        return kREXError_FileNotSupported;

    if (size < fixtureHeaderSize || std::memcmp (buffer, fixtureMagic, 8) != 0)
        return kREXError_FileCorrupt;

    const auto channels = readLittleEndian32 (buffer + 8);
    const auto sampleRate = readLittleEndian32 (buffer + 12);
    const auto tempo = readLittleEndian32 (buffer + 16);
    const auto ppqLength = readLittleEndian32 (buffer + 20);

    if ((channels != 1 && channels != 2) || sampleRate < 8000 || sampleRate > 192000 || tempo == 0 ||
        tempo > 1000 * 1000 || ppqLength > (uint32_t)INT32_MAX)
        return kREXError_FileCorrupt;

    const auto numFrames = sv_rex::getLoopFrames (ppqLength, tempo, sampleRate);

    if (numFrames == 0)
        return kREXError_FileHasZeroLoopLength;

    // The size is checked before anything is allocated, so a lying header cannot ask for memory.
    const auto numValues = numFrames * (int64_t)channels;

    if ((int64_t)size - fixtureHeaderSize < numValues * (int64_t)sizeof (float))
        return kREXError_FileCorrupt;

    auto* loop = new (std::nothrow) REXOpaqueHandle();

    if (loop == nullptr)
        return kREXError_OutOfMemory;

    loop->info.fChannels = (int32_t)channels;
    loop->info.fSampleRate = (int32_t)sampleRate;
    loop->info.fSliceCount = 1;
    loop->info.fTempo = (int32_t)tempo;
    loop->info.fOriginalTempo = (int32_t)tempo;
    loop->info.fPPQLength = (int32_t)ppqLength;
    loop->info.fTimeSignNom = 4;
    loop->info.fTimeSignDenom = 4;
    loop->info.fBitDepth = 32;
    loop->numFrames = numFrames;
    loop->frames.resize ((size_t)numValues);

    for (int64_t i = 0; i < numValues; ++i)
    {
        const auto bits = readLittleEndian32 (buffer + fixtureHeaderSize + i * 4);
        std::memcpy (&loop->frames[(size_t)i], &bits, sizeof (float));
    }

    *handle = loop;
    return kREXError_NoError;
}

void REXDelete (REXHandle* handle)
{
    if (handle == nullptr)
        return;

    delete *handle;
    *handle = nullptr;
}

REXError REXGetInfo (REXHandle handle, int32_t infoSize, REXInfo* info)
{
    if (handle == nullptr)
        return kREXError_InvalidHandle;

    if (info == nullptr || infoSize != (int32_t)sizeof (REXInfo))
        return kREXError_InvalidArgument;

    *info = handle->info;
    return kREXError_NoError;
}

REXError REXSetOutputSampleRate (REXHandle handle, int32_t outputSampleRate)
{
    if (handle == nullptr)
        return kREXError_InvalidHandle;

    return outputSampleRate == handle->info.fSampleRate ? kREXError_NoError : kREXError_InvalidSampleRate;
}

REXError REXStartPreview (REXHandle handle)
{
    if (handle == nullptr)
        return kREXError_InvalidHandle;

    handle->previewPosition = 0;
    return kREXError_NoError;
}

REXError REXStopPreview (REXHandle handle)
{
    return handle == nullptr ? kREXError_InvalidHandle : kREXError_NoError;
}

REXError REXRenderPreviewBatch (REXHandle handle, int32_t framesToRender, float* outputBuffers[2])
{
    if (handle == nullptr)
        return kREXError_InvalidHandle;

    const auto channels = handle->info.fChannels;

    if (framesToRender < 0 || outputBuffers == nullptr || outputBuffers[0] == nullptr ||
        (channels == 2 && outputBuffers[1] == nullptr))
        return kREXError_InvalidArgument;

    for (int32_t i = 0; i < framesToRender; ++i, ++handle->previewPosition)
    {
        const auto inLoop = handle->previewPosition < handle->numFrames;

        for (int32_t c = 0; c < channels; ++c)
            outputBuffers[c][i] =
                inLoop ? handle->frames[(size_t)(handle->previewPosition * channels + c)] : 0.0f;
    }

    return kREXError_NoError;
}

int sv_rex::getNumberOfStarts() noexcept
{
    return rexStandInStarts.load();
}
