/*
 * Checks that LosslessBlockDecoder turns packed 32-bit words back into the integers they stand
 * for, whatever sizes the reads come in. The words are either written out by hand, which pins the
 * layout without help from the encoder, or made by LosslessBlockEncoder, which pins the round
 * trip. A block is five header words (width, mode and frame count in the first, then start values
 * and slopes) followed by packed residuals. The decoder keeps its place and any failure between
 * calls, so one decoder reads a stream from front to back. Later tests damage or withhold words
 * and expect silence or finite output.
 */
#include <engine/content/lossless_block_decoder.h>
#include <engine/content/lossless_block_encoder.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Bits 0 to 7 hold the width, 8 to 15 the mode and 16 to 31 the frame count, so header (16, 5, 2)
// is 0x00020510. A count of -5 is stored as 0xfffb.
uint32_t header (int width, int mode, int frames)
{
    return static_cast<uint32_t> (width) | (static_cast<uint32_t> (mode) << 8) |
           (static_cast<uint32_t> (frames & 0xffff) << 16);
}

/** Decodes the whole of words in requests of the given sizes (cycled), as a voice reads. */
std::vector<float> decodeInPieces (const std::vector<uint32_t>& words, int channels, int frames,
                                   std::vector<int> pieces, float gain = 32768.0f)
{
    // One decoder serves all the pieces, because the place reached inside a block must carry over
    // to the next call.
    LosslessBlockDecoder decoder;
    // The odd fill value makes a frame that the decoder skips show up as a mismatch, which a zero
    // fill could hide in a silent signal.
    std::vector<float> out (static_cast<size_t> (frames) * static_cast<size_t> (channels), 12345.0f);

    // Needs at least one piece size, and sizes above zero, or the loop would not advance. With
    // pieces {1, 3, 333, 4097} and 10000 frames, two full cycles reach 8868, the next three pieces
    // reach 9205, and the last request is cut from 4097 to 795.
    for (int done = 0, piece = 0; done < frames; ++piece)
    {
        const int count = std::min (pieces[static_cast<size_t> (piece) % pieces.size()], frames - done);
        // Only the output pointer moves; the words are passed from their beginning each time,
        // since the decoder itself knows how far it has read.
        decoder.decode (out.data() + static_cast<size_t> (done) * static_cast<size_t> (channels), channels,
                        count, gain, words.data(), static_cast<uint32_t> (words.size()));
        done += count;
    }

    return out;
}

// Returns interleaved values, frame by frame. The standard fixes the sequence std::mt19937 gives
// for a seed, and reducing it with % rather than a distribution, whose algorithm is left to the
// library, keeps the random part the same everywhere.
std::vector<int32_t> seededSignal (int channels, int frames, uint32_t seed, int kind)
{
    std::mt19937 generator (seed);
    std::vector<int32_t> values;

    for (int frame = 0; frame < frames; ++frame)
    {
        for (int c = 0; c < channels; ++c)
        {
            switch (kind)
            {
                case 0: // white noise over the 16-bit range: the plain predictor wins
                    values.push_back (static_cast<int32_t> (generator() % 65536) - 32768);
                    break;
                case 1: // a slow sine with a little noise: the predictors win
                    // The noise lies in -3 to 3, while the sine moves by up to about 200 a frame,
                    // so differences between frames are far smaller than the values. Adding c
                    // shifts the phase, which gives the two channels different data.
                    values.push_back (static_cast<int32_t> (20000.0 * std::sin (frame * 0.01 + c)) +
                                      static_cast<int32_t> (generator() % 7) - 3);
                    break;
                case 2: // full 32-bit values: only width 32 holds them
                    values.push_back (static_cast<int32_t> (generator()));
                    break;
                default: // silence, then a step
                    // With 4000 frames the step falls at frame 2000, inside the block of frames
                    // 1800 to 2099 when blocks hold 300.
                    values.push_back (frame < frames / 2 ? 0 : 1000);
                    break;
            }
        }
    }

    return values;
}

/** Hands out a copy of the words, as a server whose data needs a transformation would, or null. */
struct CopyingMapper final : BlockDataMapper
{
    // The returned pointer is into copy, so it lasts only until the next successful call assigns
    // copy again. Failed calls are counted too.
    const void* mapData (const void* data, int32_t bytes, const StreamedSample*) noexcept override
    {
        ++calls;
        lastBytes = bytes;

        if (fail)
            return nullptr;

        const auto* begin = static_cast<const uint32_t*> (data);
        // Copies from the requested address up to end, not just the requested bytes, so data must
        // point into the same array as end.
        copy.assign (begin, end);
        return copy.data();
    }

    // Must be set to one past the last word before the first mapping that succeeds.
    const uint32_t* end = nullptr;
    std::vector<uint32_t> copy;
    bool fail = false;
    int calls = 0;
    int32_t lastBytes = 0;
};
} // namespace

// Each expected value can be worked out by hand from the words, so a layout change made in both
// encoder and decoder still fails here.
TEST (LosslessBlock, PacksWidthSixteenTwoToAWordAndWidthThreeTenToTheLowThirtyBits)
{
    // Width 16, mono plain: residual = packed − 32768, lowest bits first.
    const std::vector<uint32_t> sixteen{
        header (16, 0, 3), 0, 0, 0, 0, (32768u + 100u) | ((32768u - 7u) << 16), 32768u + 32767u};

    // Width 3, mono plain: residual = packed − 4, ten values a word; the top two bits of a word
    // are not used (set here to show they are skipped).
    uint32_t low30 = 0;
    // Packs 0 to 7, then 0 and 1, which decode to -4 to 3, then -4 and -3. The eleventh value, 7,
    // needs a second word and gives 3.
    for (uint32_t i = 0; i < 10; ++i)
        low30 |= (i % 8) << (3 * i);
    const std::vector<uint32_t> three{header (3, 0, 11), 0, 0, 0, 0, low30 | 0xc0000000u, 7u};

    // Width 16, stereo first order: the channels alternate and each adds to its own start value.
    const std::vector<uint32_t> stereo{header (16, 5, 2),
                                       1000,
                                       static_cast<uint32_t> (-50),
                                       0,
                                       0,
                                       (32768u + 1u) | ((32768u - 1u) << 16),
                                       (32768u + 2u) | ((32768u - 2u) << 16)};

    // Width 6, mono second order: the slope gathers the residuals, the value the slopes.
    const std::vector<uint32_t> second{
        header (6, 2, 3), 10, 0, 5, 0, (32u + 1u) | ((32u + 0u) << 6) | ((32u - 3u) << 12)};

    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        int channels;
        std::vector<float> expected;
    };
    // Stereo: the residuals 1, -1, 2, -2 take the left value from 1000 to 1001 and 1003, and the
    // right from -50 to -51 and -53. Second order: start 10 and slope 5 with residuals 1, 0, -3
    // give slopes 6, 6, 3 and values 16, 22, 25.
    const Case cases[] = {
        {"width 16", sixteen, 1, {100, -7, 32767}},
        {"width 3", three, 1, {-4, -3, -2, -1, 0, 1, 2, 3, -4, -3, 3}},
        {"stereo first order", stereo, 2, {1001, -51, 1003, -53}},
        {"second order", second, 1, {10 + 6, 16 + 6, 22 + 3}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int frames = static_cast<int> (c.expected.size()) / c.channels;
        // Gain 32768 makes every output the stored integer itself.
        EXPECT_EQ (decodeInPieces (c.words, c.channels, frames, {frames}), c.expected);
        // Reading one frame at a time makes the decoder stop and resume in the middle of packed
        // words.
        EXPECT_EQ (decodeInPieces (c.words, c.channels, frames, {1}), c.expected);
    }
}

TEST (LosslessBlock, RoundTripsSeededSignalsInAnyRequestSizes)
{
    struct Case
    {
        int channels;
        int frames;
        int kind;
        int blockFrames;
    };
    // The last case needs three blocks: 32767, 32767 and 4466 frames. 32767 is also the largest
    // block size the encoder accepts.
    const Case cases[] = {
        {1, 10000, 0, 4096}, {2, 10000, 0, 4096}, {1, 9000, 1, 1000}, {2, 9000, 1, 4096},
        {1, 3000, 2, 512},   {2, 3000, 2, 777},   {1, 4000, 3, 300},  {2, 70000, 1, 32767},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.channels << " channels, kind " << c.kind << ", blocks of " << c.blockFrames);
        const auto signal = seededSignal (c.channels, c.frames, 17u + static_cast<uint32_t> (c.kind), c.kind);
        const auto words = LosslessBlockEncoder::encode (signal.data(), c.channels, c.frames, c.blockFrames);
        ASSERT_FALSE (words.empty());

        // Requests that end inside blocks and span block headers, and one request for everything.
        for (const auto& pieces :
             {std::vector<int>{c.frames}, std::vector<int>{64}, std::vector<int>{1, 3, 333, 4097}})
        {
            const auto decoded = decodeInPieces (words, c.channels, c.frames, pieces, 1.0f);

            // Exact comparison is right even for 32-bit values: both sides round the integer to
            // float, and scaling by a power of two adds no further rounding.
            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_EQ (decoded[i], static_cast<float> (signal[i]) * (1.0f / 32768.0f)) << "value " << i;
        }

        if (c.kind == 1)
        {
            // Two 16-bit values fill one word, so fewer than half as many words as values means
            // under 16 bits each, headers included.
            EXPECT_LT (words.size() * 2, signal.size()) << "a smooth signal packs below 16 bits a value";
        }
    }
}

TEST (LosslessBlock, EveryWidthRoundTrips)
{
    // White noise that just fills w bits: the plain predictor wins and packs it at width w, so
    // each width's packing (and, for 3 to 30, the unused top bits) is decoded at least once.
    for (const int width : {1, 2, 3, 4, 5, 6, 8, 10, 15, 16, 30, 32})
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (testing::Message() << "width " << width << ", " << channels << " channels");
            std::mt19937 generator (static_cast<uint32_t> (width * 10 + channels));
            const int frames = 1001;
            std::vector<int32_t> signal;
            for (int i = 0; i < frames * channels; ++i)
            {
                // The span is 64 bits wide because at width 32 it is 2 to the power 32, which a
                // 32-bit type cannot hold. Width 3 gives a span of 8 and values from -4 to 3.
                const uint64_t span = uint64_t{1} << width;
                signal.push_back (static_cast<int32_t> (static_cast<int64_t> (generator() % span) -
                                                        static_cast<int64_t> (span / 2)));
            }

            const auto words = LosslessBlockEncoder::encode (signal.data(), channels, frames, 333);
            // Without this check the encoder could pick another width and the round trip would
            // still pass, leaving the intended packing untested. Only the first block's header is
            // looked at.
            ASSERT_EQ (static_cast<int> (words[0] & 0xff), width);

            for (const auto& pieces : {std::vector<int>{frames}, std::vector<int>{7, 64, 1}})
            {
                const auto decoded = decodeInPieces (words, channels, frames, pieces);
                for (size_t i = 0; i < signal.size(); ++i)
                    ASSERT_EQ (decoded[i], static_cast<float> (signal[i])) << "value " << i;
            }
        }
    }
}

TEST (LosslessBlock, ImpossibleOrMissingDataEndsInSilenceForGood)
{
    const auto signal = seededSignal (1, 200, 5, 1);
    const auto good = LosslessBlockEncoder::encode (signal.data(), 1, 200, 100);

    // Swaps only the first word of a copy; good itself must stay intact, as it is compared against
    // and decoded again below.
    auto withHeader = [&] (uint32_t first)
    {
        auto words = good;
        words[0] = first;
        return words;
    };
    auto truncated = good;
    truncated.resize (truncated.size() - 1);
    auto secondHeaderCut = good;
    // The second block's header starts where the first block's words end.
    const int firstWidth = static_cast<int> (good[0] & 0xff);
    // Widths that are powers of two use all 32 bits of a word, the others 30. Width 6 gives 5
    // values a word, so 100 values take 20 words and the second header starts at word 25.
    const int perWord = ((firstWidth & (firstWidth - 1)) == 0 ? 32 : 30) / firstWidth;
    const size_t secondHeader = 5 + static_cast<size_t> ((100 + perWord - 1) / perWord);
    // Keeps three of the second block's five header words.
    secondHeaderCut.resize (secondHeader + 3);

    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        int goodFrames;
    };
    // goodFrames is the count decoded before the silence. Losing just the last word still silences
    // all of the second block, so the expected count is 100 and not the frames whose words remain.
    const Case cases[] = {
        {"width 0", withHeader (header (0, 1, 100)), 0},
        {"width 7", withHeader (header (7, 1, 100)), 0},
        {"width 33", withHeader (header (33, 1, 100)), 0},
        {"mode 3", withHeader (header (16, 3, 100)), 0},
        {"mode 9", withHeader (header (16, 9, 100)), 0},
        {"stereo mode for a mono read", withHeader (header (16, 5, 100)), 0},
        {"frame count 0", withHeader (header (16, 1, 0)), 0},
        {"negative frame count", withHeader (header (16, 1, -5)), 0},
        {"values past the words", truncated, 100},
        {"header past the words", secondHeaderCut, 100},
        {"no words", {}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LosslessBlockDecoder decoder;
        // Filled with ones so that silence has to be written, not merely left in place.
        std::vector<float> out (200, 1.0f);
        decoder.decode (out.data(), 1, 200, 32768.0f, c.words.data(), static_cast<uint32_t> (c.words.size()));

        EXPECT_TRUE (decoder.hasFailed());
        for (int i = 0; i < c.goodFrames; ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], static_cast<float> (signal[static_cast<size_t> (i)]))
                << i;
        for (size_t i = static_cast<size_t> (c.goodFrames); i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f) << i;

        // Later requests stay silent, even though the words are good again.
        std::vector<float> later (50, 1.0f);
        decoder.decode (later.data(), 1, 50, 32768.0f, good.data(), static_cast<uint32_t> (good.size()));
        EXPECT_EQ (later, std::vector<float> (50, 0.0f));
    }
}

TEST (LosslessBlock, StreamedWordsGoThroughTheMapperAndAFailedMappingSilences)
{
    const auto signal = seededSignal (2, 1000, 9, 1);
    const auto words = LosslessBlockEncoder::encode (signal.data(), 2, 1000, 256);

    CopyingMapper mapper;
    mapper.end = words.data() + words.size();
    LosslessBlockDecoder decoder;
    std::vector<float> out (2000);

    // Ten requests of 100 frames cross the block boundaries at 256, 512 and 768.
    for (int done = 0; done < 1000; done += 100)
        decoder.decode (out.data() + done * 2, 2, 100, 32768.0f, words.data(),
                        static_cast<uint32_t> (words.size()), &mapper);

    // One mapping for each request, including those that span two blocks.
    EXPECT_EQ (mapper.calls, 10);
    // 420 bytes: two for each of the 200 values, plus 20, the size of a five-word header.
    EXPECT_EQ (mapper.lastBytes, 2 * 100 * 2 + 20);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], static_cast<float> (signal[i])) << i;

    // The stream fails once: that request and every later one is silent.
    LosslessBlockDecoder streamed;
    std::vector<float> first (200), second (200, 1.0f), third (200, 1.0f);
    streamed.decode (first.data(), 2, 100, 1.0f, words.data(), static_cast<uint32_t> (words.size()), &mapper);
    mapper.fail = true;
    streamed.decode (second.data(), 2, 100, 1.0f, words.data(), static_cast<uint32_t> (words.size()),
                     &mapper);
    mapper.fail = false;
    streamed.decode (third.data(), 2, 100, 1.0f, words.data(), static_cast<uint32_t> (words.size()), &mapper);

    // Shows that the stream was sounding before the failure, so the silence after it comes from
    // the failed mapping.
    EXPECT_NE (first, std::vector<float> (200, 0.0f));
    EXPECT_EQ (second, std::vector<float> (200, 0.0f));
    EXPECT_EQ (third, std::vector<float> (200, 0.0f));
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (LosslessBlock, DecodingAllocatesNothing)
{
    const auto signal = seededSignal (2, 5000, 3, 1);
    const auto words = LosslessBlockEncoder::encode (signal.data(), 2, 5000);
    LosslessBlockDecoder decoder;
    std::vector<float> out (128);

    // The buffer and the words are made beforehand, so only decoding is counted. The last of the
    // 79 requests has 8 frames.
    const int allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int done = 0; done < 5000; done += 64)
                decoder.decode (out.data(), 2, std::min (64, 5000 - done), 0.5f, words.data(),
                                static_cast<uint32_t> (words.size()));
        });

    EXPECT_EQ (allocations, 0);
    // A decoder that had given up would also allocate nothing, so the count means something only
    // if decoding succeeded.
    EXPECT_FALSE (decoder.hasFailed());
}
#endif

TEST (LosslessBlock, EncoderRefusesWhatNoBlockCanHold)
{
    const std::vector<int32_t> values (100, 1);
    // Three channels of 10 frames need 30 of the 100 values, so the channel count alone is what
    // gets refused.
    EXPECT_TRUE (LosslessBlockEncoder::encode (values.data(), 3, 10).empty());
    EXPECT_TRUE (LosslessBlockEncoder::encode (values.data(), 1, 0).empty());
    EXPECT_TRUE (LosslessBlockEncoder::encode (values.data(), 1, 100, 0).empty());
    // 32768 is the first count that a signed 16-bit field would read as negative. The next line
    // shows that a block size beyond the signal's length is fine.
    EXPECT_TRUE (LosslessBlockEncoder::encode (values.data(), 1, 100, 32768).empty());
    EXPECT_FALSE (LosslessBlockEncoder::encode (values.data(), 1, 100, 32767).empty());
}

TEST (LosslessBlock, DamagedWordsNeverReadPastTheirEnd)
{
    // Good blocks with words overwritten at random: each request either decodes or falls silent,
    // and never reads beyond the words given (the words sit at the very end of their vector).
    const auto signal = seededSignal (2, 2000, 12, 1);
    const auto good = LosslessBlockEncoder::encode (signal.data(), 2, 2000, 300);
    std::mt19937 generator (77);

    for (int round = 0; round < 300; ++round)
    {
        auto damaged = good;
        // A hit may land in a header or in packed values, and two hits may land on the same word.
        for (int hits = 0; hits < 3; ++hits)
            damaged[generator() % damaged.size()] = generator();
        damaged.resize (damaged.size() - generator() % 4);

        LosslessBlockDecoder decoder;
        std::vector<float> out (2 * 2000);
        for (int done = 0; done < 2000; done += 250)
            decoder.decode (out.data() + 2 * done, 2, 250, 1.0f, damaged.data(),
                            static_cast<uint32_t> (damaged.size()));

        // Damaged residuals can still decode to wrong numbers, so the values are only required to
        // be finite, not to match the signal.
        for (float value : out)
            ASSERT_TRUE (std::isfinite (value));
    }
}
