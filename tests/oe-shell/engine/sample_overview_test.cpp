/*
 * Checks the compact waveform overview: buildOverview makes one from raw sample bytes, and
 * resampleOverview draws a range of a stored one into another number of points. Both share a
 * layout of three header bytes, then a minimum and a maximum byte per point centred on 128, then
 * zero padding. Expected bytes are worked out by hand, and output buffers are pre-filled so that
 * stray or missing writes show.
 */
#include <engine/sample_overview.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Writes the low byte first whatever the host's byte order: -16384 (0xC000) becomes 0x00, 0xC0.
std::vector<uint8_t> pcm16 (const std::vector<int16_t>& values)
{
    std::vector<uint8_t> bytes;
    for (auto v : values)
    {
        bytes.push_back (static_cast<uint8_t> (v & 0xff));
        bytes.push_back (static_cast<uint8_t> ((v >> 8) & 0xff));
    }
    return bytes;
}

// The array pointer knows no length, so the size reported by buildOverview must come with it.
std::vector<uint8_t> toVector (const std::unique_ptr<uint8_t[]>& data, uint32_t bytes)
{
    return std::vector<uint8_t> (data.get(), data.get() + bytes);
}
} // namespace

TEST (SampleOverview, HeaderHoldsTheCountInTwelveBitsAndTheSizeIsPaddedTo4)
{
    const std::vector<int16_t> silence (8000, 0);
    const auto data = pcm16 (silence);

    // The count's low four bits sit in the upper half of byte 1 and the other eight in byte 2:
    // 4000 is 0xFA0, giving 0x01 and 0xFA. The size is 3 + 2 * points plus one zero, rounded up to
    // 4: for 17 points 38 becomes 40.
    const struct
    {
        int points;
        uint8_t byte1, byte2;
        uint32_t size;
    } cases[] = {{4000, 0x01, 0xFA, 8004}, {1, 0x11, 0x00, 8}, {2, 0x21, 0x00, 8}, {17, 0x11, 0x01, 40}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.points);
        uint32_t bytes = 0;
        const auto overview = SampleOverview::buildOverview (data.data(), 8000, 16, c.points, 1.0f, bytes);
        ASSERT_NE (overview, nullptr);
        EXPECT_EQ (bytes, c.size);
        EXPECT_EQ (overview[0], 1);
        EXPECT_EQ (overview[1], c.byte1);
        EXPECT_EQ (overview[2], c.byte2);
        EXPECT_EQ (overview[bytes - 1], 0) << "at least one zero byte ends it";
    }

    // Starts at 99 so that the reset to 0 on failure can be seen.
    uint32_t bytes = 99;
    EXPECT_EQ (SampleOverview::buildOverview (data.data(), 8000, 16, 0, 1.0f, bytes), nullptr);
    EXPECT_EQ (bytes, 0u);
    EXPECT_EQ (SampleOverview::buildOverview (data.data(), 8000, 12, 10, 1.0f, bytes), nullptr)
        << "unknown format";
}

TEST (SampleOverview, PointsHoldTheMinimumAndMaximumOfTheirValuesInEveryFormat)
{
    // Two points over four values: point 0 covers values 0..2, point 1 values 2..3.
    const std::vector<int16_t> values = {0, 16384, -16384, -32768};
    const auto little16 = pcm16 (values);

    std::vector<uint8_t> big24, float32be;
    for (auto v : values)
    {
        // The extra low byte 0x7f adds less than half a 16-bit step, too little to change an
        // overview byte, so the 24-bit case shares the expected result.
        big24.insert (big24.end(),
                      {static_cast<uint8_t> ((v >> 8) & 0xff), static_cast<uint8_t> (v & 0xff), 0x7f});
        float f = v / 32768.0f;
        uint8_t b[4];
        std::memcpy (b, &f, 4);
        float32be.insert (float32be.end(), {b[3], b[2], b[1], b[0]});
    }

    // A value v maps to 128 + 128 * v: point 0 spans -0.5 to 0.5, giving 64 and 192, and point 1
    // spans -1 to -0.5, giving 1 and 64. Value 2 counts in both points.
    const std::vector<uint8_t> expected = {1, 0x21, 0, 64, 192, 1, 64, 0};

    const struct
    {
        const char* name;
        const std::vector<uint8_t>* data;
        int format;
    } cases[] = {
        {"16-bit", &little16, 16}, {"24-bit big-endian", &big24, -24}, {"float big-endian", &float32be, -32}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        uint32_t bytes = 0;
        const auto overview = SampleOverview::buildOverview (c.data->data(), 4, c.format, 2, 1.0f, bytes);
        ASSERT_NE (overview, nullptr);
        EXPECT_EQ (toVector (overview, bytes), expected) << "-1 maps below 1 and is held at 1";
    }

    // Without a gain the peak sets it: 1.1 / (0.5 + 0.1) for a peak of 0.5.
    const auto half = pcm16 ({0, 16384, -16384, 0});
    uint32_t bytes = 0;
    const auto scaled = SampleOverview::buildOverview (half.data(), 4, 16, 1, 0.0f, bytes);
    ASSERT_NE (scaled, nullptr);
    // The gain is about 1.833, so the peak becomes 0.917, or 117.3 steps from 128: 10.7 rounds to
    // 11 and 245.3 to 245.
    EXPECT_EQ (scaled[3], 11);
    EXPECT_EQ (scaled[4], 245);
}

TEST (SampleOverview, ResamplingCoversTheRangeAndNeverReadsPastTheStoredPoints)
{
    // Four stored points with distinct minimums and maximums.
    const std::vector<uint8_t> stored = {1, 0x41, 0, 100, 140, 90, 150, 80, 160, 70, 170, 0, 0, 0};
    std::vector<uint8_t> out (SampleOverview::sizeFor (2), 0xEE);

    ASSERT_TRUE (
        SampleOverview::resampleOverview (out.data(), 2, stored.data(), stored.size(), 0.0, 1.0, 1.0f));
    // Each new point merges two stored ones, taking the lower minimum and the higher maximum:
    // 100/140 and 90/150 give 90/150.
    EXPECT_EQ (out, (std::vector<uint8_t>{1, 0x21, 0, 90, 150, 70, 170, 0}));

    const struct
    {
        const char* name;
        double from, to;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"second half", 0.5, 1.0, {1, 0x21, 0, 80, 160, 70, 170, 0}},
        {"wider than the sample", -1.0, 2.0, {1, 0x21, 0, 90, 150, 70, 170, 0}},
        {"wholly past the end", 1.5, 3.0, {1, 0x21, 0, 70, 170, 70, 170, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::fill (out.begin(), out.end(), 0xEE);
        ASSERT_TRUE (SampleOverview::resampleOverview (out.data(), 2, stored.data(), stored.size(), c.from,
                                                       c.to, 1.0f));
        EXPECT_EQ (out, c.expected);
    }

    // A gain scales around 128 and clamps; a byte reaching 0 ends the points.
    std::fill (out.begin(), out.end(), 0xEE);
    ASSERT_TRUE (
        SampleOverview::resampleOverview (out.data(), 2, stored.data(), stored.size(), 0.0, 1.0, 2.0f));
    // 90 lies 38 below 128, so a gain of 2 puts it at 128 - 76 = 52. With a gain of 4 it would be
    // -24, hence the 0 below.
    EXPECT_EQ (out, (std::vector<uint8_t>{1, 0x21, 0, 52, 172, 12, 212, 0}));
    ASSERT_TRUE (
        SampleOverview::resampleOverview (out.data(), 2, stored.data(), stored.size(), 0.0, 1.0, 4.0f));
    EXPECT_EQ (out[3], 0) << "clamped to 0, which ends the overview";

    // Not an overview: nothing written.
    auto bad = stored;
    bad[0] = 2;
    std::fill (out.begin(), out.end(), 0xEE);
    EXPECT_FALSE (SampleOverview::resampleOverview (out.data(), 2, bad.data(), bad.size(), 0.0, 1.0, 1.0f));
    // The header claims four points, which need 3 + 8 = 11 bytes, but only 6 are given.
    EXPECT_FALSE (SampleOverview::resampleOverview (out.data(), 2, stored.data(), 6, 0.0, 1.0, 1.0f))
        << "count past its bytes";
    EXPECT_EQ (out, std::vector<uint8_t> (out.size(), 0xEE));
}
