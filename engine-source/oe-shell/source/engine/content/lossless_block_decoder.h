#pragma once

#include <cstdint>

namespace OndrelEngine
{
struct StreamedSample;

/** Where a streamed sample's stored words are read from: given the address of the words still to
    decode, it returns the address to read them from (the disk stream server returns it unchanged),
    or null when the data cannot be had. The answer must hold every word from that point to the end
    of the words the decoder was given. */
class BlockDataMapper
{
public:
    virtual ~BlockDataMapper() = default;
    virtual const void* mapData (const void* data, int32_t bytes, const StreamedSample* sample) noexcept = 0;
};

/** Decodes the engine's lossless sample blocks into float frames, one request at a time, keeping
    its place and predictor state between requests so that a sample is read in pieces.

    The data is an array of 32-bit little-endian words: blocks of a 5-word header (width, mode and
    frame count; the initial values and slopes of both channels) followed by the bit-packed
    prediction residuals. The words are outside input: a header with an impossible width, mode or
    frame count, a block that runs past the words given, or a failed mapping turns the decoder
    silent from that point on, for this and every later request.

    No allocation and no locks: safe on the audio thread. One decoder per reader of a sample.
*/
class LosslessBlockDecoder
{
public:
    /** Modes of a block: the channel layout and the predictor order. */
    enum Mode : int32_t
    {
        monoPlain = 0,
        monoFirstOrder = 1,
        monoSecondOrder = 2,
        stereoPlain = 4,
        stereoFirstOrder = 5,
        stereoSecondOrder = 6,
        failed = -1
    };

    /** True for the widths a block may use: the powers of two up to 32, and the divisors of 30
        (packed in the low 30 bits of each word). */
    static bool isValidWidth (int width) noexcept;

    /** Writes frames interleaved frames of channels (1 or 2, as the blocks store them) to out, each
        value the stored integer × gain / 32768. words and wordCount are the sample's stored words
        from its first block on; the decoder's place counts from there, so every request of one
        sample passes the same words. With a mapper (a streamed sample) the words still to decode
        go through mapData first. After a failure, out is filled with silence. */
    void decode (float* out, int channels, int frames, float gain, const uint32_t* words, uint32_t wordCount,
                 BlockDataMapper* mapper = nullptr, const StreamedSample* sample = nullptr) noexcept;

    /** Back to the first block, forgetting a failure. */
    void reset() noexcept;

    bool hasFailed() const noexcept { return mode == failed; }

private:
    int32_t mode = monoPlain;
    int32_t width = 0;
    int32_t framesLeft = 0;
    uint32_t wordIndex = 0;
    uint32_t bitPosition = 0;
    uint32_t bitsPerWord = 32;
    uint32_t mask = 0;
    uint32_t offset = 0;
    // Kept as unsigned so that the predictors wrap as the encoder's do, without overflow.
    uint32_t values[2] = {};
    uint32_t slopes[2] = {};

    bool readHeader (const uint32_t* data, uint32_t available, uint32_t& local, int channels) noexcept;
    bool fits (uint32_t available, uint32_t local, int valuesNeeded) const noexcept;

    template <int Channels, int Order>
    void decodeRun (const uint32_t* data, uint32_t& local, float* out, int frames, float scale) noexcept;
};
} // namespace OndrelEngine
