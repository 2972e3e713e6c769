#pragma once

#include <engine/content/lossless_block_decoder.h>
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
    /** fill when nothing is buffered. */
    static constexpr int emptyFill = -999;

    /** Next sample frame to read. */
    int32_t position = 0;
    /** Both counted in floats of the input buffer. */
    int32_t readIndex = 0;
    int32_t fill = emptyFill;
    /** Source frames until the event's fixed duration ends; 0: no duration. */
    int32_t durationLeft = 0;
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
    float sincAccumulators[maxChannels][2] = {};
    bool sincPrimed = false;
    float sincWeight = 0.0f;
    float vintageState[maxChannels][3] = {};
    float emphasis[maxChannels] = {};
};

/** The reader's operations on a voice (defined with the reader). */
namespace SampleReader
{
    /** The voice's first chunk is loaded: reference it, ask for the next, fill the buffer. */
    void beginReading (Voice& voice) noexcept;

    /** True while data came. With frames null it refills the input buffer; with frames given it
        delivers up to count raw frames there (the phase vocoder's input) and lowers count. */
    bool fillInput (Voice& voice, float* frames, int& count) noexcept;

    /** Chooses the chunk after the current one, posting a read request when it is not there. */
    void requestNextChunk (Voice& voice) noexcept;

    /** At the end of starting a voice. */
    void primeInterpolator (Voice& voice) noexcept;

    /** Renders frames output frames of outChannels channels with the voice's quality into outputs
        (one pointer per channel); returns the frames produced (fewer when the data ends). */
    int render (Voice& voice, float* const* outputs, int frames) noexcept;

    /** The read gain applied while converting sample data, by quality. */
    float readGain (int32_t quality) noexcept;
} // namespace SampleReader
} // namespace OndrelEngine
