/*
 * Checks that readSampleFrames turns stored PCM, float and losslessly packed frames into scaled
 * floats, and that SampleSlices::analyse finds the onsets of clicks. A StoredFrames describes the
 * bytes and their layout, and the local read helper passes it on with a start frame, a signed
 * count, a gain and an optional mapper. Expected values come from hand-made bytes, or from
 * comparing a forward read with a backward one. Packed data is read straight through
 * readSampleFrames, since it needs a decoder that keeps its state from one call to the next.
 */
#include <engine/content/lossless_block_encoder.h>
#include <engine/sample_frames.h>
#include <engine/sample_slices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Hands back the pointer it was given, so mapping changes no data; it counts the calls and can be
// told to fail with null.
struct CountingMapper final : BlockDataMapper
{
    int calls = 0;
    bool fail = false;

    const void* mapData (const void* data, int32_t, const StreamedSample*) noexcept override
    {
        ++calls;
        return fail ? nullptr : data;
    }
};

// A negative count reads backwards from first, hence the abs for the size. The buffer starts at
// 99, a value no test expects, so a sample left unwritten shows up instead of passing as silence.
std::vector<float> read (const StoredFrames& stored, int64_t first, int count, float gain = 1.0f,
                         BlockDataMapper* mapper = nullptr)
{
    std::vector<float> out (static_cast<size_t> (std::abs (count) * stored.channels), 99.0f);
    readSampleFrames (stored, out.data(), first, count, gain, mapper);
    return out;
}
} // namespace

TEST (SampleFrames, EveryStoredFormatReadsAsScaledFloats)
{
    float half = 0.5f;
    uint8_t floatBytes[4];
    std::memcpy (floatBytes, &half, 4);

    // A negative format means big-endian here. Half scale is 0x4000 in 16 bits (16384 / 32768) and
    // 0x400000 in 24; unsigned 8-bit is centred on 128, so 0xC0 gives (192 - 128) / 128 = 0.5.
    // Setting the top bit of a float's highest byte negates it. The float rows take floatBytes[3]
    // as that byte, which holds on a little-endian host.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes; // two mono frames: half scale, then minus half scale
        int format;
        bool isFloat;
    } cases[] = {
        {"16-bit", {0x00, 0x40, 0x00, 0xC0}, 16, false},
        {"16-bit big-endian", {0x40, 0x00, 0xC0, 0x00}, -16, false},
        {"24-bit", {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 24, false},
        {"24-bit big-endian", {0x40, 0x00, 0x00, 0xC0, 0x00, 0x00}, -24, false},
        {"8-bit unsigned", {0xC0, 0x40}, 8, false},
        {"8-bit signed big-endian", {0x40, 0xC0}, -8, false},
        {"float",
         {floatBytes[0], floatBytes[1], floatBytes[2], floatBytes[3], floatBytes[0], floatBytes[1],
          floatBytes[2], static_cast<uint8_t> (floatBytes[3] | 0x80)},
         32,
         true},
        {"float big-endian",
         {static_cast<uint8_t> (floatBytes[3]), floatBytes[2], floatBytes[1], floatBytes[0],
          static_cast<uint8_t> (floatBytes[3] | 0x80), floatBytes[2], floatBytes[1], floatBytes[0]},
         -32,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoredFrames stored;
        stored.data = c.bytes.data();
        stored.bytes = static_cast<int64_t> (c.bytes.size());
        stored.format = c.format;
        stored.isFloat = c.isFloat;

        EXPECT_EQ (read (stored, 0, 2, 2.0f), (std::vector<float>{1.0f, -1.0f}));
        EXPECT_EQ (read (stored, 1, -2), (std::vector<float>{-0.5f, 0.5f})) << "backwards";
        EXPECT_EQ (read (stored, 1, 3), (std::vector<float>{-0.5f, 0.0f, 0.0f})) << "past the end is silent";
    }
}

TEST (SampleFrames, ChunksCountFromTheirFirstFrameAndReadThroughTheMapper)
{
    const std::vector<int16_t> values = {100, -100, 200, -200, 300, -300}; // three stereo frames
    StoredFrames stored;
    stored.data = values.data();
    stored.bytes = 12;
    stored.channels = 2;
    // Twelve bytes are three stereo 16-bit frames, so the chunk covers frames 1000 to 1002 of the
    // whole sample. Frame 1001 is the second stored frame, whose values are 200 and -200.
    stored.firstFrame = 1000;

    CountingMapper mapper;
    const float s = 1.0f / 32768.0f;
    EXPECT_EQ (read (stored, 1001, 2, 1.0f, &mapper),
               (std::vector<float>{200 * s, -200 * s, 300 * s, -300 * s}));
    EXPECT_EQ (mapper.calls, 1);
    EXPECT_EQ (read (stored, 999, 2), (std::vector<float>{0, 0, 100 * s, -100 * s})) << "before the chunk";

    mapper.fail = true;
    EXPECT_EQ (read (stored, 1000, 1, 1.0f, &mapper), (std::vector<float>{0, 0}))
        << "unmapped data is silent";
}

TEST (SampleFrames, ForwardReadsGiveTheBitsOfBackwardReads)
{
    // Forward reads within the stored range take a shortcut for 16-bit and float data; backward
    // reads decode sample by sample. Every 16-bit value, and floats from tiny to large, with a
    // gain that rounds, must come out the same either way.
    std::vector<int16_t> pcm;

    for (int v = -32768; v <= 32767; ++v)
        pcm.push_back (static_cast<int16_t> (v));

    std::mt19937 random (7);
    std::vector<float> floats;

    // The exponents run from -140 to 19, so the smallest values are denormal. The fixed seed gives
    // the same data in each run.
    for (int i = 0; i < 4096; ++i)
        floats.push_back (
            std::ldexp (std::uniform_real_distribution<float> (-1.0f, 1.0f) (random), i % 160 - 140));

    const struct
    {
        const char* name;
        const void* data;
        int64_t bytes;
        int format;
        bool isFloat;
    } cases[] = {
        {"16-bit", pcm.data(), static_cast<int64_t> (pcm.size() * 2), 16, false},
        {"float", floats.data(), static_cast<int64_t> (floats.size() * 4), 32, true},
    };

    for (const auto& c : cases)
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (std::string (c.name) + ", channels " + std::to_string (channels));
            StoredFrames stored;
            stored.data = c.data;
            stored.bytes = c.bytes;
            stored.channels = channels;
            stored.format = c.format;
            stored.isFloat = c.isFloat;
            const auto frames = static_cast<int> (c.bytes / (channels * (c.isFloat ? 4 : 2)));

            const auto forwards = read (stored, 0, frames, 0.7f);
            // Starts at the last frame and walks down to 0, so frame f lands at position frames -
            // 1 - f. Channels keep their order within a frame, which is why only the frame index
            // is mirrored below.
            const auto backwards = read (stored, frames - 1, -frames, 0.7f);

            for (int f = 0; f < frames; ++f)
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float a = forwards[static_cast<size_t> (f * channels + ch)];
                    const float b = backwards[static_cast<size_t> ((frames - 1 - f) * channels + ch)];
                    // Comparing bytes is stricter than ==, which would let 0.0 and -0.0 pass as
                    // equal.
                    ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0)
                        << "frame " << f << ": " << a << " against " << b;
                }
        }
}

TEST (SampleFrames, LosslessBlocksDecodeInPiecesThroughTheDecodersState)
{
    std::mt19937 random (117);
    std::uniform_int_distribution<int> noise (-30000, 30000);
    std::vector<int32_t> frames (10000);
    for (auto& v : frames)
        v = noise (random);

    const auto words = LosslessBlockEncoder::encode (frames.data(), 1, 10000, 1024);
    StoredFrames stored;
    stored.words = words.data();
    stored.wordCount = static_cast<uint32_t> (words.size());

    LosslessBlockDecoder decoder;
    std::vector<float> out (10000);
    // Both reads share one decoder, and the second starts where the first stopped. The stop at
    // 3000 is no multiple of the 1024 given to the encoder. The return value is the number of
    // frames delivered.
    ASSERT_EQ (readSampleFrames (stored, out.data(), 0, 3000, 1.0f, nullptr, &decoder), 3000);
    ASSERT_EQ (readSampleFrames (stored, out.data() + 3000, 3000, 7000, 1.0f, nullptr, &decoder), 7000);

    // Looks at both ends and at the two frames on either side of the seam between the reads.
    for (int i : {0, 2999, 3000, 9999})
        EXPECT_FLOAT_EQ (out[static_cast<size_t> (i)], frames[static_cast<size_t> (i)] / 32768.0f) << i;

    EXPECT_EQ (readSampleFrames (stored, out.data(), 0, 10, 1.0f), 0) << "blocks need a decoder";
}

TEST (SampleSlices, OnsetsOfClicksAreFoundCountFirst)
{
    constexpr double rate = 44100.0;
    std::vector<float> mono (44100, 0.0f);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    const int hits[] = {4410, 22050, 35280};

    // Each hit is a noise burst fading by a factor of e every 300 samples, so it is close to
    // silent when its 2000 samples end. The last burst stops at 37280, inside the buffer.
    for (int hit : hits)
        for (int i = 0; i < 2000; ++i)
            mono[static_cast<size_t> (hit + i)] = noise (random) * std::exp (-i / 300.0f);

    const auto slices = SampleSlices::analyse (mono.data(), 44100, rate);
    ASSERT_NE (slices, nullptr);
    // Element 0 is the count and the onsets follow from element 1. A wrong count must stop the
    // test here, before the loop reads elements that may not exist.
    ASSERT_EQ (slices[0], 3);

    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (slices[k + 1], hits[k], 0.01 * rate) << "within 10 ms of hit " << k;

    const std::vector<float> silence (44100, 0.0f);
    const auto none = SampleSlices::analyse (silence.data(), 44100, rate);
    ASSERT_NE (none, nullptr);
    // Silence is a valid input with a result of count 0; null is kept for input that can't be
    // analysed, such as no frames or a rate of zero or NaN.
    EXPECT_EQ (none[0], 0);

    EXPECT_EQ (SampleSlices::analyse (mono.data(), 0, rate), nullptr);
    EXPECT_EQ (SampleSlices::analyse (mono.data(), 44100, 0.0), nullptr);
    EXPECT_EQ (SampleSlices::analyse (mono.data(), 44100, std::nan ("")), nullptr);
}
