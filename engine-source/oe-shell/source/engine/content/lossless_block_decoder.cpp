/*
 * Turns bit-packed residual blocks back into interleaved floats, across requests that may stop
 * anywhere inside a block. decode walks the words: it reads a header when the current block is
 * used up, checks that the residuals for the next run are present, then hands the run to the
 * decodeRun instance for the block's mode. The place (wordIndex, bitPosition, framesLeft) and the
 * predictor state live in the object, so requests for one sample must come in order. A failure is
 * stored as a mode and lasts until reset.
 */
#include <engine/content/lossless_block_decoder.h>

#include <cstddef>
#include <cstring>

namespace OndrelEngine
{
namespace
{
constexpr uint32_t headerWords = 5;

bool isPowerOfTwo (int value) noexcept
{
    return value > 0 && (value & (value - 1)) == 0;
}

int channelsOf (int32_t mode) noexcept
{
    return mode >= LosslessBlockDecoder::stereoPlain ? 2 : 1;
}

void silence (float* out, int channels, int frames) noexcept
{
    if (frames > 0 && channels > 0)
        std::memset (out, 0, sizeof (float) * static_cast<size_t> (frames) * static_cast<size_t> (channels));
}
} // namespace

bool LosslessBlockDecoder::isValidWidth (int width) noexcept
{
    // The divisors of 30 add 3, 5, 6, 10, 15 and 30 to the powers of two; 7 or 12 is refused.
    // Values therefore never straddle two words, which lets decodeRun test the position against
    // the word's end for equality.
    return width >= 1 && width <= 32 && (isPowerOfTwo (width) || 30 % width == 0);
}

void LosslessBlockDecoder::reset() noexcept
{
    *this = LosslessBlockDecoder();
}

bool LosslessBlockDecoder::readHeader (const uint32_t* data, uint32_t available, uint32_t& local,
                                       int channels) noexcept
{
    // The next header follows the last word that holds values of the block before.
    if (bitPosition != 0)
    {
        ++local;
        bitPosition = 0;
    }

    if (local > available || available - local < headerWords)
        return false;

    const uint32_t header = data[local];
    const int newWidth = static_cast<int> (header & 0xffu);
    const auto newMode = static_cast<int32_t> ((header >> 8) & 0xffu);
    // A stored count above 32767 turns negative here and is refused below; refusing 0 as well
    // means an accepted header yields at least one frame, so decode's loop advances.
    const auto newFrames = static_cast<int32_t> (static_cast<int16_t> (header >> 16));
    const bool knownMode = newMode == monoPlain || newMode == monoFirstOrder || newMode == monoSecondOrder ||
                           newMode == stereoPlain || newMode == stereoFirstOrder ||
                           newMode == stereoSecondOrder;

    if (!isValidWidth (newWidth) || !knownMode || newFrames <= 0 || channelsOf (newMode) != channels)
        return false;

    width = newWidth;
    mode = newMode;
    framesLeft = newFrames;
    bitsPerWord = isPowerOfTwo (newWidth) ? 32u : 30u;
    // Width 32 has its own case because shifting a 32-bit value by 32 is undefined.
    mask = newWidth == 32 ? 0xffffffffu : (1u << newWidth) - 1u;
    // Residuals are stored with this bias: at width 4 it is 8, so stored 0 to 15 stand for -8 to
    // 7.
    offset = 1u << (newWidth - 1);
    values[0] = data[local + 1];
    values[1] = data[local + 2];
    slopes[0] = data[local + 3];
    slopes[1] = data[local + 4];
    local += headerWords;
    return true;
}

bool LosslessBlockDecoder::fits (uint32_t available, uint32_t local, int valuesNeeded) const noexcept
{
    // At width 5 a word holds 6 values; with bitPosition 10, 2 are used, so 5 more touch (2 + 5 +
    // 5) / 6 = 2 words.
    const uint64_t perWord = bitsPerWord / static_cast<uint32_t> (width);
    const uint64_t usedInWord = bitPosition / static_cast<uint32_t> (width);
    const uint64_t wordsTouched = (usedInWord + static_cast<uint64_t> (valuesNeeded) + perWord - 1) / perWord;
    return local <= available && wordsTouched <= available - local;
}

// Nothing in here checks a bound: decode must have had fits approve frames * Channels values
// first. The state is written back at the end so that the next run goes on from the same bit.
template <int Channels, int Order>
void LosslessBlockDecoder::decodeRun (const uint32_t* data, uint32_t& local, float* out, int frames,
                                      float scale) noexcept
{
    // Locals let the compiler keep the whole state in registers.
    const uint32_t w = static_cast<uint32_t> (width);
    const uint32_t end = bitsPerWord;
    const uint32_t m = mask;
    const uint32_t o = offset;
    uint32_t position = bitPosition;
    uint32_t index = local;
    uint32_t y[2] = {values[0], values[1]};
    uint32_t slope[2] = {slopes[0], slopes[1]};

    auto next = [&]() noexcept
    {
        const uint32_t residual = ((data[index] >> position) & m) - o;
        position += w;

        if (position == end)
        {
            position = 0;
            ++index;
        }

        return residual;
    };

    auto step = [&] (int c, uint32_t residual) noexcept
    {
        if constexpr (Order == 0)
        {
            y[c] = residual;
        }
        else if constexpr (Order == 1)
        {
            y[c] += residual;
        }
        else
        {
            // With y 10 and slope 3, a residual of -1 gives slope 2 and y 12.
            slope[c] += residual;
            y[c] += slope[c];
        }

        return static_cast<float> (static_cast<int32_t> (y[c])) * scale;
    };

    int frame = 0;

    // Four frames a step: the residuals of a step are unpacked before the predictors run, so the
    // unpacking of one value does not wait for the sum of the one before.
    for (; frame + 4 <= frames; frame += 4)
    {
        uint32_t residuals[4 * Channels];

        for (int k = 0; k < 4 * Channels; ++k)
            residuals[k] = next();

        for (int f = 0; f < 4; ++f)
            for (int c = 0; c < Channels; ++c)
                out[(frame + f) * Channels + c] = step (c, residuals[f * Channels + c]);
    }

    for (; frame < frames; ++frame)
        for (int c = 0; c < Channels; ++c)
            out[frame * Channels + c] = step (c, next());

    bitPosition = position;
    local = index;
    values[0] = y[0];
    values[1] = y[1];
    slopes[0] = slope[0];
    slopes[1] = slope[1];
}

void LosslessBlockDecoder::decode (float* out, int channels, int frames, float gain, const uint32_t* words,
                                   uint32_t wordCount, BlockDataMapper* mapper,
                                   const StreamedSample* sample) noexcept
{
    if (frames <= 0 || out == nullptr)
        return;

    if (mode == failed || words == nullptr || wordIndex > wordCount || (channels != 1 && channels != 2))
    {
        mode = failed;
        silence (out, channels, frames);
        return;
    }

    const uint32_t* data = words + wordIndex;
    const uint32_t available = wordCount - wordIndex;

    if (mapper != nullptr)
    {
        // A size estimate for the mapper: 2 bytes a value plus one 20-byte header, 220 for 100
        // mono frames. The decoder's own limit stays available, whatever this figure says.
        const auto bytes = static_cast<int64_t> (channels) * frames * 2 + 20;
        data = static_cast<const uint32_t*> (
            mapper->mapData (data, static_cast<int32_t> (bytes > INT32_MAX ? INT32_MAX : bytes), sample));

        if (data == nullptr)
        {
            mode = failed;
            silence (out, channels, frames);
            return;
        }
    }

    const float scale = gain / 32768.0f;
    uint32_t local = 0;
    int done = 0;

    while (done < frames)
    {
        if (framesLeft == 0 && !readHeader (data, available, local, channels))
            break;

        // The run ends at the block's or the request's end, whichever is nearer: 100 frames left
        // and 64 wanted give 64, and 36 wait for the next call.
        const int run = framesLeft < frames - done ? framesLeft : frames - done;

        if (!fits (available, local, run * channels))
            break;

        float* target = out + static_cast<ptrdiff_t> (done) * channels;

        switch (mode)
        {
            case monoPlain:
                decodeRun<1, 0> (data, local, target, run, scale);
                break;
            case monoFirstOrder:
                decodeRun<1, 1> (data, local, target, run, scale);
                break;
            case monoSecondOrder:
                decodeRun<1, 2> (data, local, target, run, scale);
                break;
            case stereoPlain:
                decodeRun<2, 0> (data, local, target, run, scale);
                break;
            case stereoFirstOrder:
                decodeRun<2, 1> (data, local, target, run, scale);
                break;
            case stereoSecondOrder:
                decodeRun<2, 2> (data, local, target, run, scale);
                break;
            default:
                break;
        }

        framesLeft -= run;
        done += run;
    }

    // bitPosition may still be inside a word, so wordIndex then names a partly used one, which
    // readHeader skips once the block is done.
    wordIndex += local;

    if (done < frames)
    {
        mode = failed;
        silence (out + static_cast<ptrdiff_t> (done) * channels, channels, frames - done);
    }
}
} // namespace OndrelEngine
