#include "sv_rex_stand_in.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace
{
struct Slice
{
    int64_t tick = 0;
    int64_t frames = 0;
    size_t firstValue = 0; // index of the slice's first sample in the loop's samples
};
} // namespace

struct REXOpaqueHandle
{
    REXInfo info{};
    std::vector<Slice> slices;  // in order of their ticks
    std::vector<float> samples; // every slice's frames, interleaved, one slice after the other
    int64_t outputRate = 0;     // Hz
    int64_t previewTempo = 0;   // thousandths of a beat per minute
    bool previewing = false;
    int64_t previewPosition = 0; // in output frames
    size_t previewSlice = 0;     // the last slice that starts at or before the position
};

namespace
{
//==============================================================================
std::atomic<int> standInStarts{0};

// Live loops, so that a stale or made-up handle is told apart from a real one.
std::mutex loopsLock;
std::set<REXOpaqueHandle*> liveLoops;

std::atomic<int> serialisedCallsRunning{0};
std::atomic<int> mostSerialisedCallsRunning{0};

/** Counts a call that callers must serialise for as long as it runs. */
class SerialisedCall
{
public:
    SerialisedCall()
    {
        const auto running = ++serialisedCallsRunning;
        auto most = mostSerialisedCallsRunning.load();

        while (running > most && !mostSerialisedCallsRunning.compare_exchange_weak (most, running))
        {
        }

        // Gives a second thread that should not be here the chance to show up in the count.
        std::this_thread::yield();
    }

    ~SerialisedCall() { --serialisedCallsRunning; }
};

bool isStarted() noexcept
{
    return standInStarts.load() > 0;
}

bool isLive (REXHandle handle)
{
    const std::lock_guard<std::mutex> lock (loopsLock);
    return handle != nullptr && liveLoops.count (handle) > 0;
}

/** The result for a call on a loop before anything else is checked. */
REXError checkLoop (REXHandle handle)
{
    if (!isStarted())
        return kREXError_NotInitialized;

    return isLive (handle) ? kREXError_NoError : kREXError_InvalidHandle;
}

//==============================================================================
constexpr char fixtureMagic[8] = {'S', 'V', 'R', 'X', 'F', 'I', 'X', '1'};
constexpr uint32_t fixtureVersion = 1;
constexpr int64_t fixtureHeaderSize = 8 + 7 * 4;
constexpr int64_t sliceEntrySize = 2 * 4;

/** Reads the fixture's little-endian fields, never past its end. */
class FixtureBytes
{
public:
    FixtureBytes (const char* bytes, int64_t size) : data (bytes), length (size) {}

    bool read32 (uint32_t& value) noexcept
    {
        if (length - position < 4)
            return false;

        value = 0;

        for (int i = 3; i >= 0; --i)
            value = (value << 8) | (uint8_t)data[position + i];

        position += 4;
        return true;
    }

    /** A field that the info record carries as a signed 32-bit value. */
    bool readField (int64_t& value) noexcept
    {
        uint32_t raw = 0;

        if (!read32 (raw) || raw > (uint32_t)std::numeric_limits<int32_t>::max())
            return false;

        value = raw;
        return true;
    }

    bool readFloat (float& value) noexcept
    {
        uint32_t bits = 0;

        if (!read32 (bits))
            return false;

        std::memcpy (&value, &bits, sizeof (value));
        return true;
    }

    int64_t remaining() const noexcept { return length - position; }

private:
    const char* data;
    int64_t length;
    int64_t position = 0;
};

/** Decodes a fixture into the loop; false for anything that is not one, whole and exact. */
bool parseFixture (const char* bytes, int64_t size, REXOpaqueHandle& loop)
{
    if (size < fixtureHeaderSize || std::memcmp (bytes, fixtureMagic, sizeof (fixtureMagic)) != 0)
        return false;

    FixtureBytes in (bytes + sizeof (fixtureMagic), size - (int64_t)sizeof (fixtureMagic));
    uint32_t version = 0;
    int64_t channels = 0, rate = 0, tempo = 0, ticks = 0, sliceCount = 0;

    if (!in.read32 (version) || version != fixtureVersion || !in.readField (channels) ||
        !in.readField (rate) || !in.readField (tempo) || !in.readField (ticks) || !in.readField (sliceCount))
        return false;

    // The rate is bounded so that tick × rate × 1000 stays within 64 bits.
    if (channels < 1 || channels > 2 || rate > kREXHighestSampleRate ||
        sliceCount > in.remaining() / sliceEntrySize)
        return false;

    // The table is checked against the bytes that follow before any sample is allocated, so a
    // header that lies cannot ask for memory.
    loop.slices.resize ((size_t)sliceCount);
    int64_t totalValues = 0;

    for (auto& slice : loop.slices)
    {
        if (!in.readField (slice.tick) || !in.readField (slice.frames))
            return false;

        if (&slice != &loop.slices.front() && slice.tick <= (&slice - 1)->tick)
            return false;

        slice.firstValue = (size_t)totalValues;
        totalValues += slice.frames * channels;

        if (totalValues > in.remaining() / 4)
            return false;
    }

    if (totalValues * 4 != in.remaining())
        return false;

    loop.samples.resize ((size_t)totalValues);

    for (auto& value : loop.samples)
        if (!in.readFloat (value))
            return false;

    loop.info.fChannels = (int32_t)channels;
    loop.info.fSampleRate = (int32_t)rate;
    loop.info.fSliceCount = (int32_t)sliceCount;
    loop.info.fTempo = (int32_t)tempo;
    loop.info.fPPQLength = (int32_t)ticks;
    loop.outputRate = rate;
    loop.previewTempo = tempo;
    return true;
}

//==============================================================================
/** The output frame at which a tick falls at the preview's tempo and rate. */
int64_t frameOfTick (const REXOpaqueHandle& loop, int64_t tick) noexcept
{
    return loop.previewTempo > 0 ? tick * loop.outputRate * 1000 / (256 * loop.previewTempo) : 0;
}

/** One output sample of a slice, resampled from the loop's rate to the output rate. */
float sliceSample (const REXOpaqueHandle& loop, const Slice& slice, int64_t offset, int channel) noexcept
{
    const auto channels = (int64_t)loop.info.fChannels;
    const auto at = [&] (int64_t frame)
    { return loop.samples[slice.firstValue + (size_t)(frame * channels + channel)]; };

    if (loop.outputRate == loop.info.fSampleRate)
        return offset < slice.frames ? at (offset) : 0.0f;

    const auto position = (double)offset * loop.info.fSampleRate / (double)loop.outputRate;
    const auto frame = (int64_t)position;

    if (frame >= slice.frames)
        return 0.0f;

    const auto next = frame + 1 < slice.frames ? at (frame + 1) : at (frame);
    const auto fraction = (float)(position - (double)frame);
    return at (frame) + (next - at (frame)) * fraction;
}
} // namespace

//==============================================================================
REXError REXInitializeDLL()
{
    const SerialisedCall call;
    int expected = 0;
    return standInStarts.compare_exchange_strong (expected, 1) ? kREXError_NoError
                                                               : kREXError_AlreadyInitialized;
}

void REXUninitializeDLL()
{
    const SerialisedCall call;
    int expected = 1;

    if (!standInStarts.compare_exchange_strong (expected, 0))
        return;

    std::set<REXOpaqueHandle*> left;
    {
        const std::lock_guard<std::mutex> lock (loopsLock);
        left.swap (liveLoops);
    }

    for (auto* loop : left)
        delete loop;
}

REXError REXCreate (REXHandle* handle, const char buffer[], int32_t size, void* callbackFunc, void* userData)
{
    const SerialisedCall call;

    if (handle == nullptr)
        return kREXError_InvalidArgument;

    *handle = nullptr;

    if (!isStarted())
        return kREXError_NotInitialized;

    if (buffer == nullptr || size <= 0 || callbackFunc != nullptr || userData != nullptr)
        return kREXError_InvalidArgument;

    auto* loop = new (std::nothrow) REXOpaqueHandle();

    if (loop == nullptr)
        return kREXError_OutOfMemory;

    try
    {
        if (!parseFixture (buffer, size, *loop))
        {
            delete loop;
            return kREXError_FileCorrupt;
        }

        const std::lock_guard<std::mutex> lock (loopsLock);
        liveLoops.insert (loop);
    }
    catch (const std::bad_alloc&)
    {
        delete loop;
        return kREXError_OutOfMemory;
    }

    *handle = loop;
    return kREXError_NoError;
}

void REXDelete (REXHandle* handle)
{
    const SerialisedCall call;

    if (handle == nullptr || *handle == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (loopsLock);

        if (liveLoops.erase (*handle) == 0)
            return;
    }

    delete *handle;
    *handle = nullptr;
}

REXError REXGetInfo (REXHandle handle, int32_t infoSize, REXInfo* info)
{
    const SerialisedCall call;

    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (infoSize != (int32_t)sizeof (REXInfo))
        return kREXError_InvalidSize;

    if (info == nullptr)
        return kREXError_InvalidArgument;

    *info = handle->info;
    return kREXError_NoError;
}

REXError REXSetOutputSampleRate (REXHandle handle, int32_t outputSampleRate)
{
    const SerialisedCall call;

    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (handle->previewing)
        return kREXError_IsBeingPreviewed;

    if (outputSampleRate < kREXLowestSampleRate || outputSampleRate > kREXHighestSampleRate)
        return kREXError_InvalidSampleRate;

    handle->outputRate = outputSampleRate;
    return kREXError_NoError;
}

REXError REXSetPreviewTempo (REXHandle handle, int32_t tempo)
{
    const SerialisedCall call;

    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (tempo < kREXLowestTempo || tempo > kREXHighestTempo)
        return kREXError_InvalidTempo;

    handle->previewTempo = tempo;
    return kREXError_NoError;
}

REXError REXStartPreview (REXHandle handle)
{
    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (handle->previewing)
        return kREXError_IsBeingPreviewed;

    handle->previewing = true;
    handle->previewPosition = 0;
    handle->previewSlice = 0;
    return kREXError_NoError;
}

REXError REXStopPreview (REXHandle handle)
{
    const SerialisedCall call;

    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (!handle->previewing)
        return kREXError_NotBeingPreviewed;

    handle->previewing = false;
    return kREXError_NoError;
}

REXError REXRenderPreviewBatch (REXHandle handle, int32_t framesToRender, float* outputBuffers[2])
{
    if (const auto checked = checkLoop (handle); checked != kREXError_NoError)
        return checked;

    if (!handle->previewing)
        return kREXError_NotBeingPreviewed;

    const auto channels = handle->info.fChannels;

    if (framesToRender < 0 || framesToRender > kREXLargestBatch || outputBuffers == nullptr ||
        outputBuffers[0] == nullptr || (channels == 2) != (outputBuffers[1] != nullptr))
        return kREXError_InvalidArgument;

    auto& loop = *handle;
    const auto& slices = loop.slices;

    for (int32_t i = 0; i < framesToRender; ++i, ++loop.previewPosition)
    {
        // Each slice sounds from its tick until its audio ends or the next slice starts; silence
        // fills the gaps a slow tempo opens between them.
        while (loop.previewSlice + 1 < slices.size() &&
               frameOfTick (loop, slices[loop.previewSlice + 1].tick) <= loop.previewPosition)
            ++loop.previewSlice;

        const Slice* slice = nullptr;

        if (!slices.empty() && frameOfTick (loop, slices[loop.previewSlice].tick) <= loop.previewPosition)
            slice = &slices[loop.previewSlice];

        for (int c = 0; c < channels; ++c)
            outputBuffers[c][i] =
                slice != nullptr
                    ? sliceSample (loop, *slice, loop.previewPosition - frameOfTick (loop, slice->tick), c)
                    : 0.0f;
    }

    return kREXError_NoError;
}

//==============================================================================
int sv_rex::getNumberOfStarts() noexcept
{
    return standInStarts.load();
}

int sv_rex::getMostOverlappingSerialisedCalls() noexcept
{
    return mostSerialisedCallsRunning.load();
}

void sv_rex::resetMostOverlappingSerialisedCalls() noexcept
{
    mostSerialisedCallsRunning = serialisedCallsRunning.load();
}
