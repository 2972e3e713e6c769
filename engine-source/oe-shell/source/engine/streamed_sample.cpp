/*
 * Describes one sample, decides which frame ranges of it stay resident, and fills chunks with its
 * stored bytes. Construction opens a file sample; updatePreloads turns the settings of the
 * sample's users into a chunk list and hands that list to the pool's stream server. The data comes
 * back through readRegion, which picks a source by whether a file is open and by the encoding: the
 * file, a content head read in place, head and tail copied together, or lossless blocks decoded
 * from the tail. The state fields of sample and chunk tie the two sides together, each stored with
 * release order after the data it announces.
 */
#include <engine/streamed_sample.h>

#include <engine/containers/zone.h>
#include <engine/content.h>
#include <engine/content/lossless_block_decoder.h>
#include <engine/content/sample_info.h>
#include <engine/sample_frames.h>
#include <engine/sample_overview.h>
#include <engine/sample_pool.h>
#include <engine/sample_regions.h>
#include <engine/sample_slices.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace OndrelEngine
{
namespace
{
std::string withForwardSlashes (const char* name)
{
    // Building a std::string from a null pointer is undefined, so a null name becomes an empty
    // path.
    std::string result (name != nullptr ? name : "");
    std::replace (result.begin(), result.end(), '\\', '/');
    return result;
}

uint32_t littleEndian32 (const uint8_t* p) noexcept
{
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would
    // overflow int. Bytes 0x10 0x27 0x00 0x00 give 10000 on any host.
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) |
           (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
}

bool startsPlainly (const Zone& zone) noexcept
{
    return zone.start == 0 && zone.startModRange == 0 && zone.reverse == 0 && zone.loop == 0 &&
           zone.loopCrossfade == 0;
}

SampleRegions::ZoneSettings settingsOf (const Zone& zone) noexcept
{
    SampleRegions::ZoneSettings s;
    s.start = zone.start;
    s.startModRange = zone.startModRange;
    s.end = zone.end;
    s.loopStart = zone.loopStart;
    s.loopEnd = zone.loopEnd;
    s.loopCrossfade = zone.loopCrossfade;
    s.reverse = zone.reverse != 0;
    s.loop = zone.loop != 0;
    return s;
}
} // namespace

StreamedSample::StreamedSample (const char* name, SamplePool* owner)
    : path (withForwardSlashes (name)), pool (owner)
{
    // The prefix stays in path. A name without one leaves the state at notFound here and opens
    // nothing.
    if (path.empty() || (path[0] != '<' && path[0] != '>'))
        return;

    std::string filePath = path.substr (1);

    if (path[0] == '>')
    {
        auto* adapter = pool != nullptr ? pool->getServer().getContent() : nullptr;
        auto* manager = adapter != nullptr ? adapter->get() : nullptr;
        filePath = manager != nullptr ? manager->resolveContentPath (filePath) : std::string();
    }

    // A name that did not resolve is empty and stops here, still notFound. The release store comes
    // after openFile has filled the fields, so a thread that acquires known sees them too.
    if (!filePath.empty() && openFile (filePath))
        state.store (known, std::memory_order_release);
}

StreamedSample::~StreamedSample()
{
    auto* server = pool != nullptr ? &pool->getServer() : nullptr;

    if (server != nullptr && preloads != nullptr)
    {
        // Order matters: once abandonPreloads returns, no load of these chunks is still using this
        // sample, and only then are they given to the server, which deletes them. Without a pool
        // there is no server, so the list is freed directly.
        server->abandonPreloads (preloads);
        server->queueRelease (preloads);
    }
    else
    {
        SampleRegions::freeRegions (preloads);
    }

    preloads = nullptr;
}

bool StreamedSample::openFile (const std::string& filePath)
{
    if (pool == nullptr || !pool->openFile)
        return false;

    auto opened = pool->openFile (filePath);

    if (opened == nullptr)
        return false;

    // The header is read before any member changes, so a failed open leaves the sample as it was,
    // with file still null.
    SampleInfo info (opened.get());

    if (!info.readHeader())
        return false;

    channels = static_cast<uint16_t> (info.channels);
    format = static_cast<int16_t> (info.format);
    sampleRate = static_cast<float> (info.sampleRate);
    frames = info.frames;
    dataOffset = info.dataOffset;
    encoding = 0;

    // What the file tells of playing it, for its zones' "Set From Sample".
    rootKey = info.rootKey;
    lowKey = info.lowKey;
    highKey = info.highKey;
    lowVelocity = info.lowVelocity;
    highVelocity = info.highVelocity;
    tuneSemitones = info.tuneSemitones;
    gainDecibels = info.gainDecibels;
    loopStart = info.loopStart;
    loopEnd = info.loopEnd;
    beats = info.beats;
    file = std::move (opened);
    return true;
}

int32_t StreamedSample::bytesPerFrame() const noexcept
{
    if (channels < 1)
        return 0;

    // Chunks of an encoded sample hold 32-bit floats, whatever format says.
    if (encoding != 0)
        return channels * 4;

    // Big-endian formats are negative, so only the magnitude counts: stereo -24 gives 2 * 24 / 8 =
    // 6 bytes. Any other width gives 0, which readRegion treats as a failure.
    const int width = std::abs (format);
    return (width == 8 || width == 16 || width == 24 || width == 32) ? channels * width / 8 : 0;
}

bool StreamedSample::hasReferencedChunk() const noexcept
{
    for (auto* chunk = preloads; chunk != nullptr; chunk = chunk->nextInSample)
        if (chunk->refCount.load (std::memory_order_acquire) > 0)
            return true;

    return false;
}

void StreamedSample::updatePreloads (bool reset)
{
    if (state.load (std::memory_order_acquire) == notFound || pool == nullptr)
        return;

    // The earlier state is kept because two exits below queue no load, so nothing would later move
    // the sample out of computingPreloads.
    const auto previousState = state.exchange (computingPreloads, std::memory_order_acq_rel);
    plainStart = true;

    // Both lengths are in frames, fractions dropped: 48000 Hz with 0.5 seconds gives 24000.
    const auto readAhead = static_cast<int64_t> (sampleRate * pool->getReadAheadSeconds());
    const auto preload = static_cast<int64_t> (sampleRate * pool->getPreloadSeconds());
    StreamChunk* list = nullptr;

    // A plain reference has no zone settings to narrow the range, so the whole sample is asked
    // for.
    if (references > 0)
    {
        list = SampleRegions::addRegion (list, this, 0, frames, readAhead);
        plainStart = false;
    }

    for (auto* user = users; user != nullptr; user = user->next)
    {
        if (user->zone == nullptr)
        {
            list = SampleRegions::addRegion (list, this, 0, frames, readAhead);
            plainStart = false;
            continue;
        }

        auto& zone = *user->zone;

        // Tested before the purge and activity checks, so a zone that adds no region still clears
        // plainStart.
        if (!startsPlainly (zone))
            plainStart = false;

        // A reset clears the zone's own force flag, after which a purged pool skips it. Without a
        // reset, a forced zone gets its regions even while the pool is purged.
        if (reset)
        {
            zone.forcePreload = 0;

            if (pool->purged)
                continue;
        }
        else if (zone.forcePreload != 0)
        {
            pool->purgeNoted = true;
        }
        else if (pool->purged)
        {
            continue;
        }

        if (zone.parentActive != nullptr && *zone.parentActive == 0)
            continue;

        // A purged group's samples keep nothing in memory for it.
        if (zone.parentPurged != nullptr && zone.parentPurged->load (std::memory_order_acquire))
            continue;

        list = SampleRegions::addZoneRegions (list, this, settingsOf (zone), frames, preload, readAhead);
    }

    SampleRegions::mergeRegions (list, readAhead);

    // When the regions come out the same, the resident chunks stay and the new list is dropped, so
    // an edit that changes nothing causes no reload.
    if (SampleRegions::sameRegions (list, preloads))
    {
        state.store (previousState, std::memory_order_release);
        SampleRegions::freeRegions (list);
        return;
    }

    auto& server = pool->getServer();
    auto* old = preloads;
    // preloads must point to the new list before the old one is released, because the server may
    // delete released chunks at once and the member would then dangle.
    server.queuePreload (list);
    preloads = list;
    server.queueRelease (old);

    // Nothing to load: the sample is as known as before (a loaded list marks it when it lands).
    if (list == nullptr)
        state.store (previousState, std::memory_order_release);
}

void StreamedSample::analyseWholeSample (const uint8_t* data) noexcept
{
    // Both are optional: a sample without them plays the same, so a failure leaves them absent.
    try
    {
        // Formats narrower than 16 bits get no overview, and one already present is kept.
        if (pool != nullptr && pool->overviewSize != 0 && overview == nullptr && std::abs (format) >= 16)
        {
            uint32_t built = 0;
            overview = SampleOverview::buildOverview (data, static_cast<int64_t> (frames) * channels, format,
                                                      pool->overviewSize, 0.0f, built);
            overviewBytes = overview != nullptr ? built : 0;
        }

        // Onsets already found are kept; a stored count of 0 does not stop a new analysis.
        if (slices != nullptr && slices[0] >= 1)
            return;

        std::vector<float> interleaved (static_cast<size_t> (frames) * channels);
        StoredFrames stored;
        stored.data = data;
        stored.bytes = static_cast<int64_t> (frames) * bytesPerFrame();
        stored.channels = channels;
        stored.format = format;
        readSampleFrames (stored, interleaved.data(), 0, frames, 1.0f);

        std::vector<float> mono (static_cast<size_t> (frames));
        // Channels are summed, not averaged: 0.5 on both sides of a stereo frame gives 1.0.
        for (size_t i = 0; i < mono.size(); ++i)
            for (size_t c = 0; c < channels; ++c)
                mono[i] += interleaved[i * channels + c];

        slices = SampleSlices::analyse (mono.data(), frames, sampleRate);
    }
    catch (...)
    {
    }
}

bool StreamedSample::loadBlockTable()
{
    // The table is kept after the first success; a failed attempt stores nothing, so the next call
    // reads again.
    if (blockTable != nullptr)
        return true;

    uint8_t countBytes[4];

    if (channels < 1 || channels > 2 || !readContentBytes (countBytes, dataOffset, 4))
        return false;

    // The head starts with the block count N, followed by N byte offsets, the frames per block and
    // the word count of the tail, N + 3 words in all. With 412 head bytes, N can be 100 at most.
    // The test for 12 comes first because the unsigned subtraction would wrap, and the limit also
    // keeps (count + 2) * 4 within 32 bits.
    const uint32_t count = littleEndian32 (countBytes);

    // The table and its two closing words lie within the head.
    if (headBytes < 12 || count > (headBytes - 12) / 4)
        return false;

    std::vector<uint8_t> bytes ((count + 2) * 4);
    std::unique_ptr<uint32_t[]> table (new (std::nothrow) uint32_t[count + 2]);

    if (table == nullptr ||
        !readContentBytes (bytes.data(), dataOffset + 4, static_cast<uint32_t> (bytes.size())))
        return false;

    for (uint32_t i = 0; i < count + 2; ++i)
        table[i] = littleEndian32 (bytes.data() + 4 * i);

    const uint32_t framesPerBlock = table[count], words = table[count + 1];

    // The blocks must cover every frame and their words must fit the tail. The latter also means
    // words * 4 cannot overflow 32 bits when readLosslessRegion computes it.
    if (count == 0 || framesPerBlock == 0 || framesPerBlock > 32767 ||
        static_cast<uint64_t> (words) * 4 > tailBytes ||
        static_cast<uint64_t> (count) * framesPerBlock < static_cast<uint64_t> (frames))
        return false;

    // Offsets must be whole words, inside the tail and strictly rising, so the byte span between
    // two blocks is never zero or negative.
    for (uint32_t i = 0; i < count; ++i)
        if (table[i] % 4 != 0 || table[i] / 4 >= words || (i > 0 && table[i] <= table[i - 1]))
            return false;

    blockTable = std::move (table);
    blockCount = count;
    return true;
}

bool StreamedSample::readLosslessRegion (StreamChunk& chunk, float* out)
{
    if (!loadBlockTable())
        return false;

    const int64_t frameBytes = static_cast<int64_t> (channels) * 4;
    // The floats follow the N + 3 table words. With 100 blocks they start at byte 412, and a
    // stereo head of 8412 bytes holds (8412 - 412) / 8 = 1000 frames.
    const int64_t floatsAt = (3 + static_cast<int64_t> (blockCount)) * 4;
    const int64_t headFrames = (static_cast<int64_t> (headBytes) - floatsAt) / frameBytes;
    const int64_t size = frameBytes * (chunk.end - chunk.start);

    // The first frames are kept in the head as floats.
    if (chunk.end <= headFrames)
        return readContentBytes (reinterpret_cast<uint8_t*> (out),
                                 dataOffset + floatsAt + frameBytes * chunk.start,
                                 static_cast<uint32_t> (size));

    const uint32_t framesPerBlock = blockTable[blockCount];
    const uint32_t words = blockTable[blockCount + 1];
    // Blocks count from frame 0, not from the end of the head, so a range that only partly lies in
    // the head is decoded entirely from the tail. The end is exclusive, hence the - 1: with 4096
    // frames per block, frames 5000 to 9000 need blocks 1 and 2.
    const uint32_t first = static_cast<uint32_t> (chunk.start) / framesPerBlock;
    const uint32_t last = static_cast<uint32_t> (chunk.end - 1) / framesPerBlock;

    if (last >= blockCount)
        return false;

    const uint32_t fromByte = blockTable[first];
    // The last block has no following offset, so the word count closes it.
    const uint32_t toByte = last + 1 < blockCount ? blockTable[last + 1] : words * 4;
    // Decoding can only begin at a block's start. For frames 5000 to 9000 and blocks of 4096, 4904
    // frames are decoded from frame 4096 on and the first 904 are dropped, leaving the 4000
    // wanted.
    const int64_t skipFrames = chunk.start - static_cast<int64_t> (first) * framesPerBlock;
    const int64_t decodeFrames = chunk.end - static_cast<int64_t> (first) * framesPerBlock;

    std::vector<uint32_t> blockWords ((toByte - fromByte) / 4);
    std::vector<float> decoded (static_cast<size_t> (decodeFrames * channels));

    if (!readContentBytes (reinterpret_cast<uint8_t*> (blockWords.data()), tailOffset + fromByte,
                           static_cast<uint32_t> (blockWords.size() * 4)))
        return false;

    // The words were read as raw bytes; this puts them in the host's order, changing nothing on a
    // little-endian machine.
    for (auto& word : blockWords)
        word = littleEndian32 (reinterpret_cast<const uint8_t*> (&word));

    LosslessBlockDecoder decoder;
    decoder.decode (decoded.data(), channels, static_cast<int> (decodeFrames), 1.0f, blockWords.data(),
                    static_cast<uint32_t> (blockWords.size()));

    if (decoder.hasFailed())
        return false;

    std::copy (decoded.begin() + skipFrames * channels, decoded.end(), out);
    return true;
}

bool StreamedSample::readContentBytes (uint8_t* destination, uint64_t offset, uint32_t size)
{
    // Without connected content this answers false, which the callers treat as a failed read.
    auto* manager = content != nullptr ? content->get() : nullptr;
    return manager != nullptr && manager->readBlob (destination, offset, size);
}

bool StreamedSample::readRegion (StreamChunk& chunk)
{
    // Every failure goes through here, so a chunk is never left with partial data or stuck in its
    // requested state.
    const auto fail = [&chunk]
    {
        chunk.freeData();
        chunk.state.store (StreamChunk::empty, std::memory_order_release);
        return false;
    };

    const int64_t frameBytes = bytesPerFrame();

    if (frameBytes == 0 || chunk.start < 0 || chunk.end > frames || chunk.start >= chunk.end)
        return fail();

    const int64_t offset = frameBytes * chunk.start;
    const int64_t size64 = frameBytes * (chunk.end - chunk.start);

    // The chunk's byte count is a signed 32-bit value, so the product is checked in 64 bits before
    // narrowing.
    if (size64 > std::numeric_limits<int32_t>::max())
        return fail();

    const auto size = static_cast<int32_t> (size64);
    const bool fromContent = file == nullptr;

    // A content head held in memory is read in place.
    if (fromContent && encoding == 0 && chunk.data == nullptr && content != nullptr &&
        content->get() != nullptr && offset + size <= static_cast<int64_t> (headBytes))
    {
        if (const auto* head = static_cast<const uint8_t*> (content->get()->mapBlob (dataOffset, headBytes)))
        {
            // The chunk points into the content's memory and does not own it. Capacity 0 and
            // borrowed make a later read into this chunk allocate a buffer instead of writing
            // through this pointer.
            chunk.data = const_cast<uint8_t*> (head + offset);
            chunk.borrowed = true;
            chunk.bytes = size;
            chunk.capacity = 0;
            chunk.isFloat = false;
            chunk.state.store (StreamChunk::loaded, std::memory_order_release);
            return true;
        }
    }

    // An owned buffer that is large enough is reused; a borrowed one never is.
    if (chunk.borrowed || chunk.capacity < size)
    {
        chunk.freeData();
        chunk.data = new (std::nothrow) uint8_t[static_cast<size_t> (size)];

        if (chunk.data == nullptr)
            return fail();

        chunk.capacity = size;
    }

    chunk.bytes = size;
    chunk.isFloat = encoding != 0;
    auto* out = chunk.data;

    if (!fromContent)
    {
        if (!file->seek (dataOffset + static_cast<uint64_t> (offset)) ||
            !file->read (out, static_cast<uint32_t> (size)))
            return fail();

        // Only a chunk spanning the entire file sample can be analysed. This runs before the
        // loaded state is stored, so whoever acquires that state also sees the overview and
        // slices.
        if (chunk.start == 0 && chunk.end == frames)
            analyseWholeSample (out);
    }
    else if (encoding == 0)
    {
        const auto head = static_cast<int64_t> (headBytes);
        int64_t done = 0;

        // PCM runs on from head to tail, and a range may cross the border. With a head of 1200
        // bytes, offset 1000 and size 600, 200 bytes come from the head and 400 from tail position
        // 0. A range past the head leaves done at 0 and skips this read.
        if (offset < head)
        {
            done = std::min<int64_t> (size, head - offset);

            if (!readContentBytes (out, dataOffset + static_cast<uint64_t> (offset),
                                   static_cast<uint32_t> (done)))
                return fail();
        }

        if (done < size)
        {
            const auto from = offset + done - head;

            if (!readContentBytes (out + done, tailOffset + static_cast<uint64_t> (from),
                                   static_cast<uint32_t> (size - done)))
                return fail();
        }
    }
    else if (encoding == 1)
    {
        bool decoded = false;

        // Its buffers are allocated: running short of memory is a failed read, not an escape.
        try
        {
            decoded = readLosslessRegion (chunk, reinterpret_cast<float*> (out));
        }
        catch (...)
        {
        }

        if (!decoded)
            return fail();
    }
    else if (!readContentBytes (out, tailOffset + static_cast<uint64_t> (offset),
                                static_cast<uint32_t> (size)))
    {
        // For the remaining encodings the offset is not reduced by the head size: their tail is
        // addressed from frame 0.
        return fail();
    }

    // Stored last, with release order, so a thread that acquires loaded finds the data, size and
    // isFloat complete.
    chunk.state.store (StreamChunk::loaded, std::memory_order_release);
    return true;
}
} // namespace OndrelEngine
