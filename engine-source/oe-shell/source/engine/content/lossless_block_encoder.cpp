/*
 * Cuts integer frames into blocks and packs each with the cheapest of three predictors. For a
 * block, planBlock runs residualsOf for orders 0 to 2, takes the width from the smallest and
 * largest residual, and keeps the plan with the fewest words; encode then writes the header and
 * the packed residuals. Bias, bit order and the unused top bits of 30-bit words must match
 * LosslessBlockDecoder, or the data will not decode.
 */
#include <engine/content/lossless_block_encoder.h>

#include <engine/content/lossless_block_decoder.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace OndrelEngine
{
namespace LosslessBlockEncoder
{
namespace
{
// Narrowest first, so the first width that holds a block's residuals is the one to take.
constexpr std::array<int, 12> widths{1, 2, 3, 4, 5, 6, 8, 10, 15, 16, 30, 32};

bool isPowerOfTwo (int value) noexcept
{
    return (value & (value - 1)) == 0;
}

int valuesPerWord (int width) noexcept
{
    return (isPowerOfTwo (width) ? 32 : 30) / width;
}

/** The residuals of one channel's run under a predictor order, in the decoder's arithmetic:
    the first value starts the predictor, so its residual is 0. */
void residualsOf (const int32_t* interleaved, int channels, int channel, int frames, int order,
                  std::vector<int64_t>& residuals)
{
    // Differences are taken in 64 bits so that they cannot overflow. Order 2 turns 5, 8, 12 into
    // 0, 3, 1: the slopes are 0, 3, 4 and a residual is the change in slope. Order 0 ignores the
    // starting value and stores x itself.
    const int64_t first = interleaved[channel];
    int64_t previous = first;
    int64_t slope = 0;

    for (int frame = 0; frame < frames; ++frame)
    {
        const int64_t x = interleaved[static_cast<ptrdiff_t> (frame) * channels + channel];

        if (order == 0)
        {
            residuals.push_back (x);
        }
        else if (order == 1)
        {
            residuals.push_back (x - previous);
        }
        else
        {
            const int64_t newSlope = x - previous;
            residuals.push_back (newSlope - slope);
            slope = newSlope;
        }

        previous = x;
    }
}

int widthFor (int64_t smallest, int64_t largest) noexcept
{
    for (int width : widths)
    {
        if (width == 32)
            break;

        // Width 4 gives half 8, so residuals from -8 to 7 fit.
        const int64_t half = int64_t{1} << (width - 1);

        if (smallest >= -half && largest <= half - 1)
            return width;
    }

    // 32 bits hold every residual modulo 2^32, which is how the decoder adds them.
    return 32;
}

struct Plan
{
    int order = 0;
    int width = 32;
    std::vector<int64_t> interleavedResiduals;
    size_t words = 0;
};

Plan planBlock (const int32_t* interleaved, int channels, int frames)
{
    Plan best;
    // Larger than a real plan, so order 0 is taken first; the strict comparison below then keeps
    // the lower order on a tie.
    best.words = SIZE_MAX;

    for (int order = 0; order <= 2; ++order)
    {
        std::vector<int64_t> perChannel[2];

        for (int c = 0; c < channels; ++c)
            residualsOf (interleaved, channels, c, frames, order, perChannel[c]);

        Plan plan;
        plan.order = order;
        plan.interleavedResiduals.reserve (static_cast<size_t> (frames) * static_cast<size_t> (channels));

        for (int frame = 0; frame < frames; ++frame)
            for (int c = 0; c < channels; ++c)
                plan.interleavedResiduals.push_back (perChannel[c][static_cast<size_t> (frame)]);

        const auto [smallest, largest] =
            std::minmax_element (plan.interleavedResiduals.begin(), plan.interleavedResiduals.end());
        // Both channels share one width, so a loud channel widens the quiet one's residuals too.
        plan.width = widthFor (*smallest, *largest);
        const auto perWord = static_cast<size_t> (valuesPerWord (plan.width));
        plan.words = (plan.interleavedResiduals.size() + perWord - 1) / perWord;

        if (plan.words < best.words)
            best = std::move (plan);
    }

    return best;
}
} // namespace

std::vector<uint32_t> encode (const int32_t* interleaved, int channels, int frames, int blockFrames)
{
    std::vector<uint32_t> words;

    if (interleaved == nullptr || (channels != 1 && channels != 2) || frames <= 0 || blockFrames < 1 ||
        blockFrames > maxBlockFrames)
        return words;

    for (int start = 0; start < frames; start += blockFrames)
    {
        const int count = std::min (blockFrames, frames - start);
        const int32_t* block = interleaved + static_cast<ptrdiff_t> (start) * channels;
        const auto plan = planBlock (block, channels, count);

        const auto mode =
            static_cast<uint32_t> ((channels == 2 ? LosslessBlockDecoder::stereoPlain : 0) + plan.order);
        // Width 5, mode 1 and 4096 frames give 0x10000105. The count must stay below 32768 because
        // the decoder reads it as a signed 16-bit number.
        words.push_back (static_cast<uint32_t> (plan.width) | (mode << 8) |
                         (static_cast<uint32_t> (count) << 16));
        words.push_back (static_cast<uint32_t> (block[0]));
        words.push_back (static_cast<uint32_t> (channels == 2 ? block[1] : 0));
        // Zero slopes match residualsOf, which starts a block with slope 0 and the block's own
        // first frame, so a block decodes without the one before.
        words.push_back (0);
        words.push_back (0);

        const auto width = static_cast<uint32_t> (plan.width);
        const uint32_t bitsPerWord = isPowerOfTwo (plan.width) ? 32u : 30u;
        const uint64_t offset = uint64_t{1} << (width - 1);
        const uint64_t mask = width == 32 ? 0xffffffffull : (uint64_t{1} << width) - 1;
        uint32_t word = 0;
        uint32_t position = 0;

        for (const int64_t residual : plan.interleavedResiduals)
        {
            // At width 4, -3 is stored as 5 and the decoder takes 8 off again. At width 32 the
            // mask drops the higher bits, leaving the biased residual modulo 2^32.
            const auto packed = static_cast<uint32_t> ((static_cast<uint64_t> (residual) + offset) & mask);
            word |= packed << position;
            position += width;

            if (position == bitsPerWord)
            {
                words.push_back (word);
                word = 0;
                position = 0;
            }
        }

        // A part-filled last word is written out so that the next header starts on a fresh word,
        // where readHeader looks for it.
        if (position != 0)
            words.push_back (word);
    }

    return words;
}
} // namespace LosslessBlockEncoder
} // namespace OndrelEngine
