#pragma once

#include <engine/content/lossless_block_decoder.h>
#include <engine/sample_frames.h>
#include <engine/stream_chunk.h>

#include <cstdint>

namespace OndrelEngine
{
class StreamServer;
struct Voice;

/** A voice's reading of its sample: the small input buffer it refills from the sample's chunks,
    the chunks and read requests in flight, and the state of the seven interpolators.

    Everything lives inside the voice (no allocation): the audio thread reads chunk states and
    ranges the streaming thread writes, and posts the voice's two descriptors in turn. */
struct SampleReaderState
{
    enum Quality : int32_t
    {
        eco = 0,
        mid,
        high,
        lagrange,
        hermite,
        sinc8,
        vintage,
        numQualities
    };

    static constexpr int inputFloats = 128;
    static constexpr int maxChannels = 8;
    /** The fill when nothing is buffered. */
    static constexpr int emptyFill = -999;

    /** Next sample frame to read. */
    int32_t position = 0;
    /** Both counted in floats of the input buffer. */
    int32_t readIndex = 0;
    int32_t fill = emptyFill;
    /** Source frames until the event's fixed duration ends; 0: no duration. Below 0 while a
        stretched voice fades its raw input out (minus the frames past the end). */
    int32_t durationLeft = 0;
    /** The duration ran out while a stretched voice fades its input. */
    bool durationEnded = false;
    float phase = 0.0f;
    /** Source frames per output frame. */
    float ratio = 1.0f;
    /** 1 / sample frames (0 for an empty sample). */
    float inverseLength = 0.0f;
    bool reverse = false;

    /** Interleaved frames; a refill's first frame repeats the previous fill's last one. */
    float input[inputFloats] = {};
    /** The loop end in effect. */
    int32_t loopEnd = 0;
    /** Positive: frames to wait before sounding; negative: minus the frames waited for data. */
    int32_t startDelay = 0;

    int32_t quality = lagrange;
    /** Interleave width of the input buffer, and the channels rendered (at most 8). */
    int32_t channels = 1;
    int32_t outChannels = 1;

    int32_t descriptorToggle = 0;
    StreamChunk descriptors[2];
    StreamChunk* chunk = nullptr;
    StreamChunk* nextChunk = nullptr;
    StreamChunk* loopChunk = nullptr;
    StreamServer* streamServer = nullptr;
    LosslessBlockDecoder decoderState;

    // Interpolator state: "High"'s half-band all-pass states, the 4-frame history of "Lagrange" and
    // "Hermite", "Sinc 8"'s 8-frame history and accumulators, "Vintage"'s three values, and the
    // emphasis filter, per channel.
    float halfBand[maxChannels][2] = {};
    float history[maxChannels][4] = {};
    int32_t interpChannels = 0;
    float sincHistory[maxChannels][8] = {};
    /** Downsampling: the eight output frames an input frame still adds into, as a ring from
        sincRingHead (the oldest, the next to leave). */
    float sincAccumulators[maxChannels][8] = {};
    int32_t sincRingHead = 0;
    bool sincPrimed = false;
    /** Where the last input frame lay between the two output frames around it (0..1). */
    float sincWeight = 0.0f;
    float vintageState[maxChannels][3] = {};
    float emphasis[maxChannels] = {};
};

/** The reader's operations on a voice. They read the voice's zone, sample, group and event, and
    its reader state; all run on the audio thread, allocate nothing, take no lock and never wait
    for the streaming thread: a chunk that is not there in time ends the voice's data. */
namespace SampleReader
{
/** The voice's first chunk is loaded: the voice has set reader.chunk to it (without taking a
    reference). Takes the reference, asks for the next chunk, starts the voice's stretch when it
    has one, fills the buffer and applies the group's "De-glitch Start". */
void beginReading (Voice& voice) noexcept;

/** True while data came. With frames null it refills the input buffer (from the stretch's
    output when the voice has one). With frames given it delivers up to count raw frames there,
    interleaved by the sample's channels (the stretch's input): count is lowered to what the
    current chunk held, the rest of the frames zeroed; on false count is 0. Moving past a chunk
    whose successor is not loaded clears reader.chunk and returns false. */
bool fillInput (Voice& voice, float* frames, int& count) noexcept;

/** Chooses the chunk after the current one: where a loop wraps, the resident chunk that holds
    the loop's start (its end when reverse); else a read request of the range ahead (behind when
    reverse), sized by the pool's read-ahead, posted through the voice's next descriptor. */
void requestNextChunk (Voice& voice) noexcept;

/** At the end of starting a voice, after beginReading when there was a chunk. */
void primeInterpolator (Voice& voice) noexcept;

/** Renders frames output frames of outChannels channels with the voice's quality at
    reader.ratio into outputs (one pointer per channel, each with room for 2 × frames: "High"
    renders at twice the rate in place); returns the frames produced (fewer when the data ends,
    0 without a chunk or stretch output). */
int render (Voice& voice, float* const* outputs, int frames) noexcept;

/** The read gain applied while converting sample data, by quality (1 for an unknown one). */
float readGain (int32_t quality) noexcept;

/** The stored frames a resident chunk of `sample` holds, as the frame reader takes them. */
StoredFrames storedFrames (const StreamChunk& chunk, const StreamedSample& sample) noexcept;
} // namespace SampleReader
} // namespace OndrelEngine
