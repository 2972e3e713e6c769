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

    It also gathers what a file tells a sampler about playing it, for a zone's "Set From Sample":
    the root key, tune, gain, key and velocity ranges and the loop of a WAVE file's "inst" and
    "smpl" chunks or an AIFF file's "INST" and "MARK" chunks, and the length in beats (and root
    key) of an "acid" chunk. What the file does not tell keeps its "not known" value; a loop that
    does not lie inside the frames is dropped.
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

    /** Keys 0..127 and velocities 1..127, or -1. */
    int32_t rootKey = -1;
    int32_t lowKey = -1, highKey = -1;
    int32_t lowVelocity = -1, highVelocity = -1;
    /** Semitones to tune the sample by when played, or -999. */
    double tuneSemitones = -999.0;
    /** dB to play the sample louder by; 0 when not told. */
    double gainDecibels = 0.0;
    /** The first frame of the loop and the frame after its last, or -1 when there is none. */
    int32_t loopStart = -1, loopEnd = -1;
    /** The sample's length in beats, or 0. */
    double beats = 0.0;

    static constexpr int32_t maxChannels = 8;

private:
    bool haveFormat = false, haveData = false;
    bool isFloat = false;
    uint64_t dataBytes = 0;
    int64_t aiffFrames = -1;

    /** What each chunk told, resolved once the walk is over: chunks may come in any order, and
        an "inst" chunk says more reliably than "smpl" or "acid" how the sample is meant to play. */
    struct InstrumentChunk
    {
        bool present = false;
        int32_t rootKey = -1, lowKey = -1, highKey = -1, lowVelocity = -1, highVelocity = -1;
        double tuneSemitones = -999.0, gainDecibels = 0.0;
    };

    InstrumentChunk instrument;
    int32_t samplerRootKey = -1, acidRootKey = -1;
    double samplerTune = -999.0;
    int64_t samplerLoopStart = -1, samplerLoopEnd = -1;
    /** AIFF: the sustain loop's marker ids, and the markers' positions. */
    int32_t sustainLoopBegin = -1, sustainLoopEnd = -1;
    static constexpr int maxMarkers = 64;
    int32_t markerIds[maxMarkers] = {};
    int64_t markerPositions[maxMarkers] = {};
    int markerCount = 0;

    bool readWaveFormat (uint64_t chunkSize);
    bool readAiffCommon (uint64_t chunkSize);
    bool readCafDescription (uint64_t chunkSize);
    bool readWaveInstrument (uint64_t chunkSize);
    bool readWaveSampler (uint64_t chunkSize);
    bool readAcid (uint64_t chunkSize);
    bool readAiffInstrument (uint64_t chunkSize);
    bool readAiffMarkers (uint64_t chunkSize);
    int64_t markerPosition (int32_t id) const noexcept;
    void resolvePlayingInfo() noexcept;
};
} // namespace OndrelEngine
