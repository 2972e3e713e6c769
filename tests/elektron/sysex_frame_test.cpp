/*
 * Checks the byte-level layers of the SysEx transport from the bottom up: packing eight-bit data
 * into seven-bit bytes, the buffering stream that packs in chunks, the checksum, and the frames
 * built around a packed body. The pack and unpack helpers run the plain functions into vectors.
 * Their results are first held against vectors written by hand, then pack serves as the reference
 * for what the buffering stream must produce. A small recording stream stands in as a target
 * wherever a test has to see refused writes or flushes.
 */
#include <elektron/sv_sysex_frame.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sysex_frame_test
{
using Bytes = std::vector<std::uint8_t>;

// Also checks that the returned count equals the number of bytes that reached the stream. It uses
// EXPECT because an ASSERT cannot be used in a function that returns a value.
Bytes pack (const Bytes& source)
{
    Bytes packed;
    Elektron::VectorOutputStream stream (&packed);
    const auto written = Elektron::packSevenBit (source.data(), stream, (unsigned)source.size());
    EXPECT_EQ (written, (int)packed.size());
    return packed;
}

// The consumed count is separate from the output because the two can disagree: a prefix at the end
// with no bytes after it is consumed but adds nothing to the result.
Bytes unpack (const Bytes& packed, int* consumed = nullptr)
{
    Bytes unpacked;
    Elektron::VectorOutputStream stream (&unpacked);
    const auto used = Elektron::unpackSevenBit (packed.data(), stream, (int)packed.size());

    if (consumed != nullptr)
        *consumed = used;

    return unpacked;
}

/** Counts writes and can refuse from a given byte on. */
struct CountingStream : Elektron::AbstractOutputStream
{
    Bytes bytes;
    // The number of bytes held at which writes start to fail. The default of -1 equals no size, so
    // nothing is refused.
    int refuseFrom = -1;
    int flushes = 0;

    bool writeByte (std::uint8_t byte) override
    {
        // A refused byte is not stored, so the size stays at the limit and later writes fail too.
        // With refuseFrom at 2, two bytes are taken and the third is turned down.
        if ((int)bytes.size() == refuseFrom)
            return false;

        bytes.push_back (byte);
        return true;
    }

    bool flush() override
    {
        ++flushes;
        return true;
    }
};

// One vector for both directions: plain must pack to packed, and packed must unpack to plain with
// its whole length consumed.
struct PackingCase
{
    const char* what;
    Bytes plain;
    Bytes packed;
};

// Written out by hand: the prefix carries b0's top bit in bit 6 down to b6's in bit 0.
const PackingCase packingCases[] = {
    {"nothing", {}, {}},
    {"two bytes, the first with its top bit", {0x81, 0x02}, {0x40, 0x01, 0x02}},
    {"a single top bit", {0x80}, {0x40, 0x00}},
    {"a full group of FF", Bytes (7, 0xff), Bytes (8, 0x7f)},
    {"alternate top bits", {0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80}, {0x55, 0, 0, 0, 0, 0, 0, 0}},
    {"the last byte's top bit only", {1, 2, 3, 4, 5, 6, 0x87}, {0x01, 1, 2, 3, 4, 5, 6, 7}},
    {"eight bytes: a group and one more", {1, 2, 3, 4, 5, 6, 7, 0xf8}, {0, 1, 2, 3, 4, 5, 6, 7, 0x40, 0x78}},
    {"a header without top bits", {0x00, 0x01, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x01, 0x00, 0x00, 0x01}},
};

TEST (SevenBitPacking, PacksAndUnpacksTheWrittenOutVectors)
{
    for (const auto& c : packingCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (pack (c.plain), c.packed);

        int consumed = -1;
        EXPECT_EQ (unpack (c.packed, &consumed), c.plain);
        EXPECT_EQ (consumed, (int)c.packed.size());
    }
}

TEST (SevenBitPacking, UnpackingIgnoresPrefixBitsOfMissingBytesAndLonePrefixes)
{
    // Every prefix bit set, but the group ends after one byte: only that byte takes its bit.
    EXPECT_EQ (unpack ({0x7f, 0x01}), (Bytes{0x81}));
    // Prefix 7f offers seven top bits but two bytes follow, so bits 6 and 5 turn 01 into 81 and 02
    // into 82, and the other five are dropped.
    EXPECT_EQ (unpack ({0x7f, 0x01, 0x02}), (Bytes{0x81, 0x82}));

    // A prefix with nothing behind it gives nothing but is consumed.
    int consumed = -1;
    // Eight of the nine bytes form a full group and give seven back. The ninth, 40, is a prefix
    // alone.
    EXPECT_TRUE (unpack ({0x00, 1, 2, 3, 4, 5, 6, 7, 0x40}, &consumed) == (Bytes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ (consumed, 9);
    EXPECT_TRUE (unpack ({}, &consumed).empty());
    EXPECT_EQ (consumed, 0);
}

TEST (SevenBitPacking, RoundTripsAnyBytesWithThePackedLength)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random (94);

    // The lengths lie on both sides of the group edges at 7 and 14, and of 896 bytes, which is 128
    // groups of seven.
    for (int length : {1, 6, 7, 8, 13, 14, 15, 100, 895, 896, 897, 2000})
    {
        SCOPED_TRACE (length);
        Bytes plain ((size_t)length);

        for (auto& b : plain)
            b = (std::uint8_t)random();

        const auto packed = pack (plain);
        // Each full group of 7 grows to 8, and a remainder takes one prefix of its own. For 15
        // bytes that is 8 * 2 + 2 = 18.
        EXPECT_EQ ((int)packed.size(), 8 * (length / 7) + (length % 7 != 0 ? length % 7 + 1 : 0));
        EXPECT_EQ (Elektron::getUnpackedSize ((int)packed.size()), length);

        // Inside a SysEx message a byte with its top bit set would be read as a status byte, so
        // packed data must not contain one.
        for (auto b : packed)
            EXPECT_EQ (b & 0x80, 0);

        EXPECT_EQ (unpack (packed), plain);
    }
}

//==============================================================================
TEST (SevenBitEncoderAdapterStream, PacksWholeChunksAtOnceAndTheRestOnFlush)
{
    // 900 is 896 + 4, so one run covers both the chunk that goes out at once and the rest that
    // waits for a flush.
    Bytes plain (900);

    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (std::uint8_t) (i * 37);

    CountingStream target;
    Elektron::SevenBitEncoderAdapterStream adapter (&target);

    adapter.flush();
    EXPECT_TRUE (target.bytes.empty()) << "flushing an empty buffer writes nothing";

    EXPECT_TRUE (adapter.writeBytes (plain.data(), (int)plain.size()));
    EXPECT_EQ (target.bytes.size(), 1024u) << "896 bytes are 128 groups of 8";
    // The last four bytes do not fill a group. Packing them now would put a prefix in the middle
    // of the stream if more data followed.
    EXPECT_EQ (adapter.getNumBufferedBytes(), 4);

    EXPECT_TRUE (adapter.flush());
    // 896 is a multiple of 7, so a chunk ends where a group ends and the joined output has no
    // seam. The four bytes left go out as five, which makes 1024 + 5 = 1029.
    EXPECT_EQ (target.bytes, pack (plain)) << "chunked packing gives what packing at once gives";
    EXPECT_EQ (target.flushes, 0) << "the adapter does not flush its target";
}

TEST (SevenBitEncoderAdapterStream, ByteWritesAndBlockWritesPackTheSame)
{
    Bytes plain (2000);

    // The subtraction wraps once i passes 255, and the cast keeps the low eight bits, so the
    // values count down from 255 and start again after 256 bytes.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (std::uint8_t) (255 - i);

    Bytes byBytes, byBlocks;
    Elektron::VectorOutputStream byteTarget (&byBytes), blockTarget (&byBlocks);

    {
        Elektron::SevenBitEncoderAdapterStream adapter (&byteTarget);

        for (auto b : plain)
            adapter.writeByte (b);

        // Without this flush the bytes still in the buffer would be missing from the vector
        // compared below.
        adapter.flush();
    }

    {
        Elektron::SevenBitEncoderAdapterStream adapter (&blockTarget);
        adapter.writeBytes (plain.data(), 500);
        // An empty block between two others must neither push out the buffered bytes nor shift the
        // grouping.
        adapter.writeBytes (plain.data() + 500, 0);
        adapter.writeBytes (plain.data() + 500, 1500);
        adapter.flush();
    }

    EXPECT_EQ (byBytes, pack (plain));
    EXPECT_EQ (byBlocks, pack (plain));
}

TEST (AbstractOutputStream, DefaultBlockWriteStopsAtTheFirstRefusedByte)
{
    const Bytes block{1, 2, 3, 4};

    CountingStream refusing;
    refusing.refuseFrom = 2;
    EXPECT_FALSE (refusing.writeBytes (block.data(), 4));
    EXPECT_EQ (refusing.bytes, (Bytes{1, 2}));

    CountingStream accepting;
    EXPECT_TRUE (accepting.writeBytes (block.data(), 0));
    // A negative length is treated as nothing to write and counts as success, like zero.
    EXPECT_TRUE (accepting.writeBytes (block.data(), -3));
    EXPECT_TRUE (accepting.bytes.empty());
}

//==============================================================================
TEST (RpcChecksum, GivesTheKnownValues)
{
    // This digit string is the customary check input for CRC routines.
    const std::string digits = "123456789";
    EXPECT_EQ (Elektron::rpcChecksum (reinterpret_cast<const std::uint8_t*> (digits.data()), digits.size()),
               0xd202d277u);
    // A null pointer is allowed with a length of zero. The result is the untouched register, 0,
    // inverted.
    EXPECT_EQ (Elektron::rpcChecksum (nullptr, 0), 0xffffffffu);

    // One zero byte: the register stays 0, so the result is all ones again; one FF byte takes
    // table entry FF (2D02EF8D), inverted.
    const std::uint8_t zero = 0, ff = 0xff;
    EXPECT_EQ (Elektron::rpcChecksum (&zero, 1), 0xffffffffu);
    EXPECT_EQ (Elektron::rpcChecksum (&ff, 1), 0xd2fd1072u);
}

//==============================================================================
TEST (SysExFrame, APingFrameIsThirteenBytesAndGoesOutAsTwentyOne)
{
    const Bytes body{0x00, 0x01, 0x00, 0x00, 0x01};
    Bytes frame;
    Elektron::VectorOutputStream stream (&frame);
    ASSERT_TRUE (Elektron::writeFrame (body.data(), (int)body.size(), stream));

    // Thirteen bytes: six opening bytes, the prefix 00 with the five body bytes, and the closing
    // F7.
    EXPECT_EQ (frame, (Bytes{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xf7}));

    // Padding adds F0 F7 pairs, each an empty SysEx message, until at least 20 bytes are reached.
    // Three pairs would give 13 + 6 = 19, so a fourth is needed and the result is 21.
    Elektron::padForSending (frame);
    EXPECT_EQ (frame, (Bytes{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                             0x01, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7, 0xf0, 0xf7}));
}

TEST (SysExFrame, FramesOfTwentyBytesOrMoreAndEmptyBuffersGoOutUnchanged)
{
    for (size_t size : {0u, 20u, 21u, 40u})
    {
        SCOPED_TRACE (size);
        Bytes bytes (size, 0x11);
        Elektron::padForSending (bytes);
        EXPECT_EQ (bytes, Bytes (size, 0x11));
    }

    // One byte below the limit still gets a whole pair, so 19 becomes 21 and not 20.
    Bytes nineteen (19, 0x11);
    Elektron::padForSending (nineteen);
    EXPECT_EQ (nineteen.size(), 21u);
}

TEST (SysExFrame, RecognisesOnlyOurMakersFrames)
{
    struct Case
    {
        const char* what;
        Bytes message;
        bool isFrame;
    };

    // The near misses each differ from the first case in one place: the fifth byte, the third
    // byte, or the length. The short one matches as far as it goes and must still be turned down.
    const Case cases[] = {
        {"ours", {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0xf7}, true},
        {"another device of the maker", {0xf0, 0x00, 0x20, 0x3c, 0x11, 0x00, 0x00, 0xf7}, false},
        {"another maker", {0xf0, 0x00, 0x21, 0x3c, 0x10, 0x00, 0x00, 0xf7}, false},
        {"a note-on", {0x90, 0x3c, 0x7f}, false},
        {"cut short", {0xf0, 0x00, 0x20, 0x3c, 0x10}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Elektron::isFrame (c.message.data(), (int)c.message.size()), c.isFrame);
    }
}

TEST (SysExFrame, UnpacksThePayloadBetweenTheOpeningBytesAndTheLastByte)
{
    // The prefix 04 gives the fifth byte its top bit: 01 becomes 81.
    const Bytes frame{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x01, 0xf7};
    // Bit 2 of the prefix belongs to the fifth byte, since the first has bit 6. The six opening
    // bytes and the closing F7 are left out of the unpacking.
    EXPECT_EQ (Elektron::unpackFramePayload (frame.data(), (int)frame.size()),
               (Bytes{0x00, 0x05, 0x00, 0x01, 0x81}));

    // Five packed bytes unpack to four, too few for a header.
    const Bytes shortFrame{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0xf7};
    // A payload that is too short comes back empty, not as the four bytes that could be unpacked.
    EXPECT_TRUE (Elektron::unpackFramePayload (shortFrame.data(), (int)shortFrame.size()).empty());
}

TEST (SysExFrame, TheLargestReceivedFrameCarriesAKnownBodySize)
{
    // 64 KiB less the six opening bytes and F7 leaves 65529 packed bytes: 8191 groups of 8 and a
    // lone prefix, that is 8191 × 7 bytes.
    EXPECT_EQ (Elektron::maxReceivedBodySize, 57337);
}
} // namespace sysex_frame_test
