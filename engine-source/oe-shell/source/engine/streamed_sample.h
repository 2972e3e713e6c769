#pragma once

#include <engine/content/file.h>
#include <engine/stream_chunk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace OndrelEngine
{
class ContentAdapter;
class SamplePool;
class Zone;
struct StreamedSample;

/** One user of a sample: a zone (which embeds its record) or a plain reference (zone null). */
struct SampleUser
{
    SampleUser* next = nullptr;
    StreamedSample* sample = nullptr;
    Zone* zone = nullptr;
};

/** One sample of the pool, shared by every zone that plays it, with where its audio lies: in the
    content (described by the content's sample index when an instrument loads), or in an audio
    file named "<path" or ">name" (the content resolves the name to a path).

    Its resident regions follow its users: updatePreloads recomputes them and hands the changes to
    the pool's stream server, which reads them with readRegion.
*/
struct StreamedSample
{
    enum State : int32_t
    {
        notFound = 0,
        computingPreloads = 1,
        known = 2
    };

    /** A sample of pool (which may be null) named name; a file sample opens its file here. */
    StreamedSample (const char* name, SamplePool* pool);

    /** Hands the resident chunks to the server for release; closes the file. */
    ~StreamedSample();

    /** Recomputes the resident regions from the users and queues the changes. With reset, the
        users' "Force Preload" is switched off. Does nothing for a sample not found. */
    void updatePreloads (bool reset);

    /** Reads the chunk's frame range into it (state 3, true) or leaves it empty (state 0). */
    bool readRegion (StreamChunk& chunk);

    /** Stored bytes of one frame as chunks hold it (floats for any encoding but PCM); 0 when the
        format is not one the readers know. */
    int32_t bytesPerFrame() const noexcept;

    /** True while a voice references one of the resident chunks. */
    bool hasReferencedChunk() const noexcept;

    std::atomic<int32_t> state{notFound};
    /** As the instrument names it, with "/" between folders. */
    std::string path;
    SamplePool* pool = nullptr;
    /** Users with a record (zones); changed on the thread that edits zones. */
    SampleUser* users = nullptr;
    /** Plain references without a record, counted (SamplePool::findOrCreateSample). */
    int32_t references = 0;
    /** The resident chunks, linked through nextInSample; replaced by one store after queueing. */
    StreamChunk* preloads = nullptr;
    /** No user starts anywhere but at the start or plays backwards or loops. */
    bool plainStart = true;

    uint64_t dataOffset = 0;
    uint64_t tailOffset = 0;
    uint32_t headBytes = 0;
    uint32_t tailBytes = 0;
    /** 0 PCM in format, 1 lossless blocks, other values 32-bit floats. */
    uint32_t encoding = 0;
    int32_t frames = 0;
    float sampleRate = 0.0f;
    uint16_t channels = 1;
    /** 16 or 24 PCM (8 from files), 32 float; negative for big-endian. */
    int16_t format = 16;
    ContentAdapter* content = nullptr;
    int32_t contentIndex = -1;
    /** Of lossless blocks: the byte offset of every block from tailOffset, then the frames per
        block and the word count (read from the head when first needed); blockCount offsets. */
    std::unique_ptr<uint32_t[]> blockTable;
    uint32_t blockCount = 0;
    /** The open file of a file sample, else null. */
    std::unique_ptr<File> file;
    /** Onsets found when the whole of a file sample was read: element 0 the count, then frames. */
    std::unique_ptr<int32_t[]> slices;
    /** What the sample's file or the content's index tells of it for a zone's "Set From
        Sample"; each stays at its "not known" value until a reader fills it: -1 for the keys,
        velocities and loop points, -999 for the tune (in semitones), 0 for the gain (dB) and the
        length in beats, -1 for the extra parameter byte. */
    int32_t rootKey = -1;
    int32_t lowKey = -1, highKey = -1;
    int32_t lowVelocity = -1, highVelocity = -1;
    double tuneSemitones = -999.0;
    double gainDecibels = 0.0;
    int32_t startFrame = 0;
    int32_t loopStart = -1, loopEnd = -1;
    double beats = 0.0;
    int32_t extraParameter = -1;
    /** The waveform overview, stored or built when the whole sample is read. */
    std::unique_ptr<uint8_t[]> overview;
    uint32_t overviewBytes = 0;
    /** The next sample of the same pool bucket. */
    std::unique_ptr<StreamedSample> nextInBucket;

    StreamedSample (const StreamedSample&) = delete;
    StreamedSample& operator= (const StreamedSample&) = delete;

private:
    bool openFile (const std::string& filePath);
    bool readContentBytes (uint8_t* destination, uint64_t offset, uint32_t size);
    void analyseWholeSample (const uint8_t* data) noexcept;
    bool loadBlockTable();
    bool readLosslessRegion (StreamChunk& chunk, float* out);
};
} // namespace OndrelEngine
