/*
 * Pins the byte layout of the dawlink messages and checks which payloads the decoders accept.
 * ByteBuilder spells out the wire bytes by hand, so encoder and decoder are each held against
 * literals and not only against each other; toBytes and encodeTree bring real output into the same
 * vector form. The tests go from the frame header through encoded trees and audio to malformed
 * payloads, and end with the conversion between the state structs and juce::ValueTree. They share
 * only constants, so they can run in whatever order. Tables of named cases run in one loop, where
 * SCOPED_TRACE adds the case to a failure.
 */
#include <daw_link/sv_daw_link_messages.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

/** Builds expected wire bytes from literal pieces, so each golden test reads like the layout. */
struct ByteBuilder
{
    // Public, so that a test can end a chain with .bytes, splice one builder into another or cut
    // bytes off the end.
    Bytes bytes;

    // Takes ints so that computed pieces such as size & 0xff need no cast. Only the low byte of
    // each value is kept, so the caller has to split larger numbers itself.
    ByteBuilder& raw (std::initializer_list<int> values)
    {
        for (auto v : values)
            bytes.push_back ((juce::uint8)v);

        return *this;
    }

    /** UTF-8 text and its terminating zero, as names and tree types are written. */
    ByteBuilder& text (const char* s)
    {
        for (; *s != 0; ++s)
            bytes.push_back ((juce::uint8)*s);

        // Written for empty text as well: text ("") gives a single zero byte, the same as raw
        // ({0x00}).
        bytes.push_back (0);
        return *this;
    }

    ByteBuilder& floatLE (float f)
    {
        // Copies the bit pattern instead of converting the value: 0.5f is 0x3f000000 and goes out
        // as 00 00 00 3f.
        juce::uint32 bits;
        std::memcpy (&bits, &f, sizeof (bits));

        // Shifting the integer, rather than copying its memory, gives the low byte first whatever
        // the byte order of the machine.
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((juce::uint8) (bits >> (8 * i)));

        return *this;
    }

    // The block takes its own copy of the bytes, so it stays valid after a temporary builder is
    // gone.
    juce::MemoryBlock block() const { return juce::MemoryBlock (bytes.data(), bytes.size()); }
};

// As a vector the output can be compared element by element, and gtest prints both sides when they
// differ. An empty block gives an empty vector.
Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// The block starts empty, so the result is one message from its kind byte on, without a frame
// header in front.
Bytes encodeTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    dawlink::encodeTreeMessage (tree, block);
    return toBytes (block);
}

// Property values in their typed forms.
constexpr std::initializer_list<int> boolFalse{0x01, 0x01, 0x03};
// A value is a compressed int with its size, then a marker, then the data. The compressed int is
// itself a count of bytes followed by those bytes, so 0x01, 0x01 means size 1: the marker alone,
// since a bool keeps its value in the marker.
constexpr std::initializer_list<int> boolTrue{0x01, 0x01, 0x02};
// Size 2: the text marker 0x05 and the terminating zero, which counts towards the size.
constexpr std::initializer_list<int> emptyText{0x01, 0x02, 0x05, 0x00};
// Size 9: the marker 0x04 and the eight bytes of 1.0, whose bit pattern 0x3ff0000000000000 is
// written low byte first.
constexpr std::initializer_list<int> doubleOne{0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
} // namespace

//==============================================================================
TEST (DawLinkFraming, HeaderIsTheHeaderNumberAndTheLengthLittleEndian)
{
    juce::uint8 header[dawlink::frameHeaderSize] = {};
    // Four different bytes in the length, so that a swapped pair would show: 0x01020304 has to
    // come out as 04 03 02 01.
    dawlink::writeFrameHeader (0x01020304u, header);

    // Reads eight bytes, four of header number and four of length, so frameHeaderSize must not be
    // less than 8.
    EXPECT_EQ (Bytes (header, header + 8), (Bytes{0x2c, 0x9e, 0xb4, 0xf2, 0x04, 0x03, 0x02, 0x01}));
}

TEST (DawLinkFraming, ChecksTheHeaderNumberAndCapsTheAnnouncedLength)
{
    struct Case
    {
        const char* name;
        Bytes header;
        bool accepted;
        // Looked at only when the header is accepted; refused rows leave it at 0.
        juce::uint32 size;
    };

    // The rows at the cap and one past it are derived from this constant and follow it when the
    // limit changes. It has to be known at compile time, because the braces below narrow int to
    // juce::uint8, which the language permits only for constants that fit. It must also stay below
    // 0x7fffffff, or the "2 GB" row would be accepted.
    const auto max = dawlink::limits::maxPayloadSize;
    const Case cases[] = {
        {"small", {0x2c, 0x9e, 0xb4, 0xf2, 0x0a, 0, 0, 0}, true, 10},
        {"empty payload", {0x2c, 0x9e, 0xb4, 0xf2, 0, 0, 0, 0}, true, 0},
        {"at the cap",
         {0x2c, 0x9e, 0xb4, 0xf2, (int)(max & 0xff), (int)((max >> 8) & 0xff), (int)((max >> 16) & 0xff),
          (int)(max >> 24)},
         true,
         max},
        {"one past the cap",
         {0x2c, 0x9e, 0xb4, 0xf2, (int)((max + 1) & 0xff), (int)(((max + 1) >> 8) & 0xff),
          (int)(((max + 1) >> 16) & 0xff), (int)((max + 1) >> 24)},
         false,
         0},
        {"negative as a signed length", {0x2c, 0x9e, 0xb4, 0xf2, 0xff, 0xff, 0xff, 0xff}, false, 0},
        {"2 GB", {0x2c, 0x9e, 0xb4, 0xf2, 0xff, 0xff, 0xff, 0x7f}, false, 0},
        {"header number big-endian", {0xf2, 0xb4, 0x9e, 0x2c, 0x0a, 0, 0, 0}, false, 0},
        {"text instead of a header", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'}, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A value that no row announces, so the last check can tell that a refused header leaves
        // the output untouched.
        juce::uint32 size = 12345;
        const auto result = dawlink::checkFrameHeader (c.header.data(), size);

        EXPECT_EQ (result.wasOk(), c.accepted);
        EXPECT_EQ (size, c.accepted ? c.size : 12345u);
    }
}

//==============================================================================
TEST (DawLinkEncoding, ClientStateMessageBytes)
{
    // The fields not set here keep their defaults, which the expected bytes show as an empty
    // computerName and false for playCompleteSample and playUsingSequence.
    dawlink::ClientState state;
    state.isPlaying = true;
    state.gain = 1.0f;
    state.isLooping = true;

    // The outer tree has no properties (0x00) and one child (0x01, 0x01); the state sits in that
    // child with six properties (0x01, 0x06), and the last 0x00 is its own child count. A count of
    // zero is one byte, because no value bytes follow it. Properties are compared in the order
    // they are written, so reordering them in the encoder breaks this test. The float gain travels
    // as a double.
    const auto expected = ByteBuilder()
                              .raw ({0x02})
                              .text ("clientState")
                              .raw ({0x00})
                              .raw ({0x01, 0x01})
                              .text ("serverState")
                              .raw ({0x01, 0x06})
                              .text ("computerName")
                              .raw (emptyText)
                              .text ("isPlaying")
                              .raw (boolTrue)
                              .text ("gain")
                              .raw (doubleOne)
                              .text ("playCompleteSample")
                              .raw (boolFalse)
                              .text ("playUsingSequence")
                              .raw (boolFalse)
                              .text ("isLooping")
                              .raw (boolTrue)
                              .raw ({0x00})
                              .bytes;

    EXPECT_EQ (encodeTree (dawlink::makeClientStateMessage (state)), expected);
}

TEST (DawLinkEncoding, ServerStateMessageBytesAlwaysCarryVersion2)
{
    dawlink::ServerState state;
    state.computerName = "Studio";
    state.pluginHostDescription = "";
    state.tempo = 1.0;
    state.sampleRate = 1.0;
    state.canPlayNow = true;
    state.transportState = 3;
    // A version set by the caller must not reach the wire: the expected bytes still hold 2.
    state.version = -1;

    // "Studio" has size 8: the marker, six letters and the zero. An int has size 5, the marker
    // 0x01 and four bytes low byte first, so transportState 3 becomes 01 05 01 03 00 00 00.
    const auto expected = ByteBuilder()
                              .raw ({0x02})
                              .text ("serverState")
                              .raw ({0x01, 0x07})
                              .text ("computerName")
                              .raw ({0x01, 0x08, 0x05})
                              .text ("Studio")
                              .text ("pluginHostDescription")
                              .raw (emptyText)
                              .text ("tempo")
                              .raw (doubleOne)
                              .text ("sampleRate")
                              .raw (doubleOne)
                              .text ("canPlayNow")
                              .raw (boolTrue)
                              .text ("transportState")
                              .raw ({0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00})
                              .text ("version")
                              .raw ({0x01, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00})
                              .raw ({0x00})
                              .bytes;

    EXPECT_EQ (encodeTree (dawlink::writeServerState (state)), expected);
}

// A seek and a position report have the same tree type, "position", and both start with pos. They
// differ in the second property: resetBeatOffset in a seek, peak in a report.
TEST (DawLinkEncoding, SmallMessagesBytes)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        Bytes expected;
    };

    // The positions are chosen for their bytes. -2 is fe ff ff ff in two's complement, which shows
    // that the sign survives, and 0x10000 is 00 00 01 00, which would look different in another
    // byte order. An invalid tree is still a full message: the kind byte, an empty type name and
    // two zero counts.
    const Case cases[] = {
        {"restart", dawlink::makeRestartMessage(),
         ByteBuilder().raw ({0x02}).text ("restart").raw ({0x00, 0x00}).bytes},
        {"pluginStarted", dawlink::makePluginStartedMessage(),
         ByteBuilder().raw ({0x02}).text ("pluginStarted").raw ({0x00, 0x00}).bytes},
        {"seek", dawlink::makeSeekMessage (-2, true),
         ByteBuilder()
             .raw ({0x02})
             .text ("position")
             .raw ({0x01, 0x02})
             .text ("pos")
             .raw ({0x01, 0x05, 0x01, 0xfe, 0xff, 0xff, 0xff})
             .text ("resetBeatOffset")
             .raw (boolTrue)
             .raw ({0x00})
             .bytes},
        {"position report", dawlink::makePositionReport (0x10000, 1.0),
         ByteBuilder()
             .raw ({0x02})
             .text ("position")
             .raw ({0x01, 0x02})
             .text ("pos")
             .raw ({0x01, 0x05, 0x01, 0x00, 0x00, 0x01, 0x00})
             .text ("peak")
             .raw (doubleOne)
             .raw ({0x00})
             .bytes},
        {"invalid tree", juce::ValueTree(), Bytes{0x02, 0x00, 0x00, 0x00}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (encodeTree (c.tree), c.expected);
    }
}

TEST (DawLinkEncoding, AudioMessageIsKindTreeThenPlanarFloats)
{
    // Two channels of three samples with different contents, so planar order (left complete, then
    // right) cannot be mistaken for interleaved order.
    juce::AudioBuffer<float> buffer (2, 3);
    const float left[] = {0.5f, -1.0f, 0.25f};
    const float right[] = {1.0f, 0.0f, -0.5f};
    buffer.copyFrom (0, 0, left, 3);
    buffer.copyFrom (1, 0, right, 3);

    juce::MemoryBlock block;
    dawlink::encodeAudioMessage (buffer, 44100.0, 60, true, block);

    // 44100.0 is 0x40e5888000000000, hence the 80 88 e5 40 at the end of its value, and root 60 is
    // 0x3c. The samples follow the tree's closing child count directly, with no size of their own:
    // a reader has to work it out from the properties, here 2 * 3 * 4 = 24 bytes.
    const auto expected = ByteBuilder()
                              .raw ({0x01})
                              .text ("audio")
                              .raw ({0x01, 0x05})
                              .text ("channels")
                              .raw ({0x01, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00})
                              .text ("samples")
                              .raw ({0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00})
                              .text ("sample_rate")
                              .raw ({0x01, 0x09, 0x04, 0, 0, 0, 0, 0x80, 0x88, 0xe5, 0x40})
                              .text ("midi_root")
                              .raw ({0x01, 0x05, 0x01, 0x3c, 0x00, 0x00, 0x00})
                              .text ("restart_sample")
                              .raw (boolTrue)
                              .raw ({0x00})
                              .floatLE (0.5f)
                              .floatLE (-1.0f)
                              .floatLE (0.25f)
                              .floatLE (1.0f)
                              .floatLE (0.0f)
                              .floatLE (-0.5f)
                              .bytes;

    EXPECT_EQ (toBytes (block), expected);

    dawlink::AudioMessage decoded;
    ASSERT_TRUE (dawlink::decodeAudioMessage (block, decoded).wasOk());
    // ASSERT instead of EXPECT, because the next lines dereference the buffer and the test has to
    // stop here if it is null.
    ASSERT_NE (decoded.buffer, nullptr);
    EXPECT_EQ (decoded.buffer->getNumChannels(), 2);
    EXPECT_EQ (decoded.buffer->getNumSamples(), 3);
    // Taken as interleaved, the same bytes would give 0.25 here, the third float, instead of the
    // second.
    EXPECT_EQ (decoded.buffer->getSample (0, 1), -1.0f);
    EXPECT_EQ (decoded.buffer->getSample (1, 2), -0.5f);
    EXPECT_EQ (decoded.sampleRate, 44100.0);
    EXPECT_EQ (decoded.midiRoot, 60);
    EXPECT_TRUE (decoded.restartSample);
}

// No sound is a message that decodes without error, into a buffer that exists but has zero
// channels and samples. That keeps it apart from a refused message, which leaves the buffer null.
// It also needs a sample rate of 0 to be accepted, although a negative one is not.
TEST (DawLinkEncoding, EmptyAudioMessageMeansNoSound)
{
    juce::MemoryBlock block;
    dawlink::encodeAudioMessage (juce::AudioBuffer<float>(), 0.0, 0, false, block);

    dawlink::AudioMessage decoded;
    ASSERT_TRUE (dawlink::decodeAudioMessage (block, decoded).wasOk());
    ASSERT_NE (decoded.buffer, nullptr);
    EXPECT_EQ (decoded.buffer->getNumChannels(), 0);
    EXPECT_EQ (decoded.buffer->getNumSamples(), 0);
    EXPECT_EQ (decoded.sampleRate, 0.0);
    EXPECT_EQ (decoded.midiRoot, 0);
    EXPECT_FALSE (decoded.restartSample);
}

TEST (DawLinkEncoding, AudioMessageWithoutRootOrRestartDecodesWithDefaults)
{
    // The property count of 3 leaves out midi_root and restart_sample. Both are optional and read
    // as 60 and false, whereas a root sent as 0 stays 0, as the empty message above shows. One
    // channel of one sample needs exactly one float after the tree.
    const auto payload = ByteBuilder()
                             .raw ({0x01})
                             .text ("audio")
                             .raw ({0x01, 0x03})
                             .text ("channels")
                             .raw ({0x01, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00})
                             .text ("samples")
                             .raw ({0x01, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00})
                             .text ("sample_rate")
                             .raw (doubleOne)
                             .raw ({0x00})
                             .floatLE (0.75f)
                             .block();

    dawlink::AudioMessage decoded;
    ASSERT_TRUE (dawlink::decodeAudioMessage (payload, decoded).wasOk());
    EXPECT_EQ (decoded.midiRoot, 60);
    EXPECT_FALSE (decoded.restartSample);
    EXPECT_EQ (decoded.buffer->getSample (0, 0), 0.75f);
}

//==============================================================================
TEST (DawLinkDecoding, EmptyTypeNameIsAnInvalidTreeNotAnError)
{
    // Starts out valid, so that the last check can tell a tree that was reset from one that was
    // not written at all.
    juce::ValueTree tree ("something");
    // The same four bytes that the encoder produces for an invalid tree, so such a tree survives
    // the trip in both directions.
    const auto payload = ByteBuilder().raw ({0x02, 0x00, 0x00, 0x00}).block();

    EXPECT_TRUE (dawlink::decodeTreeMessage (payload, tree).wasOk());
    EXPECT_FALSE (tree.isValid());
}

TEST (DawLinkDecoding, RefusesMalformedTrees)
{
    // A tree of depth n: each level one child.
    auto nested = [] (int depth)
    {
        ByteBuilder b;
        b.raw ({0x02});

        // Each level is a type name, no properties and a child count of 1, so whatever is appended
        // next becomes that child.
        for (int i = 0; i < depth; ++i)
            b.text ("t").raw ({0x00, 0x01, 0x01});

        // The leaf closes the chain and adds a level of its own: nested (2) holds three trees, one
        // inside the other.
        b.text ("leaf").raw ({0x00, 0x00});
        return b;
    };

    // An array value nested n deep.
    auto nestedArray = [] (int depth)
    {
        // The innermost element is a value of size 0, which has neither marker nor data.
        ByteBuilder inner;
        inner.raw ({0x00});

        // Works from the inside out, because the size written in front of an array depends on the
        // finished length of its element.
        for (int i = 0; i < depth; ++i)
        {
            ByteBuilder outer;
            // The three extra bytes are the marker 0x07 and the element count 0x01, 0x01. Around
            // the one-byte innermost value the size is 1 + 3 = 4. Each level adds six bytes, so
            // the next one has 7 + 3 = 10.
            const auto size = (int)inner.bytes.size() + 3; // marker and element count
            // The size always takes two bytes here, even when one would do, which is enough up to
            // 65535.
            outer.raw ({0x02, size & 0xff, size >> 8, 0x07, 0x01, 0x01});
            outer.bytes.insert (outer.bytes.end(), inner.bytes.begin(), inner.bytes.end());
            inner = outer;
        }

        // The finished array becomes the only property, "a", of a tree without children.
        ByteBuilder b;
        b.raw ({0x02}).text ("t").raw ({0x01, 0x01}).text ("a");
        b.bytes.insert (b.bytes.end(), inner.bytes.begin(), inner.bytes.end());
        b.raw ({0x00});
        return b;
    };

    // The count is written as a two-byte compressed int, low byte first: 300 would be 02 2c 01.
    // This holds for counts up to 65535.
    auto manyChildren = [] (int count)
    {
        ByteBuilder b;
        b.raw ({0x02}).text ("t").raw ({0x00, 0x02, count & 0xff, count >> 8});

        for (int i = 0; i < count; ++i)
            b.text ("c").raw ({0x00, 0x00});

        b.raw ({0x00});
        return b;
    };

    struct Case
    {
        const char* name;
        ByteBuilder payload;
    };

    // Some rows rest on the number format. In 0x81 the top bit is the sign, so the count is -1.
    // 0x04, 0xff, 0xff, 0xff, 0x7f is 2147483647, and the binary announces 0x400000 bytes, about 4
    // MB, so a decoder has to compare sizes with the bytes left before it allocates. The int has
    // size 3, a marker and two bytes instead of four. The doubles are 0x7ff8000000000000 (NaN) and
    // 0xfff0000000000000 (minus infinity). The last array announces 32767 elements in a value of
    // four bytes.
    const Case cases[] = {
        {"type name without terminator", ByteBuilder().raw ({0x02, 't', 'y', 'p'})},
        {"missing counts", ByteBuilder().raw ({0x02}).text ("t")},
        {"compressed int wider than four bytes",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x05, 1, 0, 0, 0, 0})},
        {"negative property count", ByteBuilder().raw ({0x02}).text ("t").raw ({0x81, 0x01, 0x00})},
        {"property count beyond the limit",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x04, 0xff, 0xff, 0xff, 0x7f})},
        {"property count beyond the bytes",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x01, 0x03}).text ("p").raw (boolTrue)},
        {"empty property name",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x01, 0x01, 0x00}).raw (boolTrue).raw ({0x00})},
        {"text longer than the message", ByteBuilder()
                                             .raw ({0x02})
                                             .text ("t")
                                             .raw ({0x01, 0x01})
                                             .text ("p")
                                             .raw ({0x04, 0xff, 0xff, 0xff, 0x7f, 0x05, 'a', 0x00})},
        {"binary longer than the message", ByteBuilder()
                                               .raw ({0x02})
                                               .text ("t")
                                               .raw ({0x01, 0x01})
                                               .text ("p")
                                               .raw ({0x03, 0x00, 0x00, 0x40, 0x08, 0x00})},
        {"text that is not UTF-8", ByteBuilder()
                                       .raw ({0x02})
                                       .text ("t")
                                       .raw ({0x01, 0x01})
                                       .text ("p")
                                       .raw ({0x01, 0x04, 0x05, 0xff, 0xfe, 0x00, 0x00, 0x00})},
        {"int of the wrong size", ByteBuilder()
                                      .raw ({0x02})
                                      .text ("t")
                                      .raw ({0x01, 0x01})
                                      .text ("p")
                                      .raw ({0x01, 0x03, 0x01, 0x01, 0x02, 0x00})},
        {"NaN double", ByteBuilder()
                           .raw ({0x02})
                           .text ("t")
                           .raw ({0x01, 0x01})
                           .text ("p")
                           .raw ({0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f, 0x00})},
        {"infinite double", ByteBuilder()
                                .raw ({0x02})
                                .text ("t")
                                .raw ({0x01, 0x01})
                                .text ("p")
                                .raw ({0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xf0, 0xff, 0x00})},
        {"child count beyond the bytes",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x00, 0x01, 0x02}).text ("c").raw ({0x00, 0x00})},
        {"child without a type",
         ByteBuilder().raw ({0x02}).text ("t").raw ({0x00, 0x01, 0x01, 0x00, 0x00, 0x00})},
        {"children beyond the limit", manyChildren (dawlink::limits::maxChildrenPerTree + 1)},
        {"trees nested too deeply", nested (dawlink::limits::maxTreeDepth + 1)},
        {"arrays nested too deeply", nestedArray (dawlink::limits::maxTreeDepth + 1)},
        {"array larger than the item limit", ByteBuilder()
                                                 .raw ({0x02})
                                                 .text ("t")
                                                 .raw ({0x01, 0x01})
                                                 .text ("a")
                                                 .raw ({0x01, 0x04, 0x07, 0x02, 0xff, 0x7f, 0x00})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree;
        // Checks only that decoding fails; neither the error text nor what is left in the tree is
        // part of the contract tested here.
        EXPECT_TRUE (dawlink::decodeTreeMessage (c.payload.block(), tree).failed());
    }

    // The limits themselves are not off by one.
    juce::ValueTree tree;
    // With the leaf this makes exactly maxTreeDepth trees inside one another, which must still
    // pass.
    EXPECT_TRUE (
        dawlink::decodeTreeMessage (nested (dawlink::limits::maxTreeDepth - 1).block(), tree).wasOk());
    EXPECT_TRUE (dawlink::decodeTreeMessage (manyChildren (dawlink::limits::maxChildrenPerTree).block(), tree)
                     .wasOk());
    // Shows that the last child arrived too, and that the nested tree decoded into the same
    // variable before was replaced, not added to.
    EXPECT_EQ (tree.getNumChildren(), dawlink::limits::maxChildrenPerTree);
}

TEST (DawLinkDecoding, RefusesAudioWhoseCountsDoNotMatchTheBytes)
{
    // The first three arguments are complete encoded values, not numbers, so a row can also send
    // the wrong type. numFloats is independent of both counts, which is how a row gets too few or
    // too many sample bytes.
    auto audio = [] (std::initializer_list<int> channels, std::initializer_list<int> samples,
                     std::initializer_list<int> sampleRate, int numFloats, float value = 0.5f)
    {
        ByteBuilder b;
        b.raw ({0x01}).text ("audio").raw ({0x01, 0x03});
        b.text ("channels").raw (channels);
        b.text ("samples").raw (samples);
        b.text ("sample_rate").raw (sampleRate);
        b.raw ({0x00});

        for (int i = 0; i < numFloats; ++i)
            b.floatLE (value);

        return b;
    };

    // Named lists keep their arrays alive until the end of the test, so they can be handed to
    // audio() by value as often as needed.
    const std::initializer_list<int> one{0x01, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00};
    const std::initializer_list<int> two{0x01, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00};
    const std::initializer_list<int> three{0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00};
    const std::initializer_list<int> minusOne{0x01, 0x05, 0x01, 0xff, 0xff, 0xff, 0xff};
    const std::initializer_list<int> maxInt{0x01, 0x05, 0x01, 0xff, 0xff, 0xff, 0x7f};
    // Used with one sample per channel and 65 floats, so the byte count is right and only the
    // number of channels can cause the refusal.
    const std::initializer_list<int> channels65{0x01, 0x05, 0x01, 65, 0x00, 0x00, 0x00};
    // 2.0 would be a fitting count by value; the row that uses it shows that the type has to be
    // int as well.
    const std::initializer_list<int> twoAsDouble{0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0x00, 0x40};
    const std::initializer_list<int> negativeRate{0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xf0, 0xbf};

    struct Case
    {
        const char* name;
        ByteBuilder payload;
        bool accepted;
    };

    // Two channels of three samples need six floats, so five and seven both miss. In the row with
    // 64 channels and 2147483647 samples the expected size is 549755813632 bytes, more than 32
    // bits can hold, so the product has to be formed in a wider type before it is compared. The
    // rows with a NaN or infinite sample have matching counts, which leaves the value itself as
    // the only reason to refuse them.
    const Case cases[] = {
        {"exact", audio (two, three, doubleOne, 6), true},
        {"one sample short", audio (two, three, doubleOne, 5), false},
        {"one sample extra", audio (two, three, doubleOne, 7), false},
        {"negative channels", audio (minusOne, three, doubleOne, 0), false},
        {"negative samples", audio (one, minusOne, doubleOne, 0), false},
        {"too many channels", audio (channels65, one, doubleOne, 65), false},
        {"counts far beyond the bytes", audio ({0x01, 0x05, 0x01, 64, 0, 0, 0}, maxInt, doubleOne, 4), false},
        {"count as a double", audio (twoAsDouble, three, doubleOne, 6), false},
        {"negative sample rate", audio (two, three, negativeRate, 6), false},
        {"NaN sample", audio (one, one, doubleOne, 1, std::numeric_limits<float>::quiet_NaN()), false},
        {"infinite sample", audio (one, one, doubleOne, 1, std::numeric_limits<float>::infinity()), false},
        {"no tree", ByteBuilder().raw ({0x01, 0x00, 0x00, 0x00}), false},
        {"kind byte only", ByteBuilder().raw ({0x01}), false},
        {"value-tree kind", ByteBuilder().raw ({0x02}).text ("audio").raw ({0x00, 0x00}), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dawlink::AudioMessage decoded;
        EXPECT_EQ (dawlink::decodeAudioMessage (c.payload.block(), decoded).wasOk(), c.accepted);
        // A refusal must leave the buffer null, not half filled.
        EXPECT_EQ (decoded.buffer != nullptr, c.accepted);
    }

    // A truncated last sample (bytes not a whole float) is refused too.
    auto truncated = audio (one, one, doubleOne, 1);
    // Leaves three of the only sample's four bytes, a shortfall that the rows above, which count
    // in whole floats, cannot express.
    truncated.bytes.pop_back();
    dawlink::AudioMessage decoded;
    EXPECT_TRUE (dawlink::decodeAudioMessage (truncated.block(), decoded).failed());
}

//==============================================================================
TEST (DawLinkStates, ClientStateRoundTripsThroughItsChild)
{
    dawlink::ClientState state;
    state.computerName = "Desk";
    state.isPlaying = true;
    state.isLooping = true;
    state.gain = 0.5f;
    state.playCompleteSample = true;
    state.playUsingSequence = false;

    // Goes through the message tree only, without encoding it to bytes.
    const auto read = dawlink::readClientStateMessage (dawlink::makeClientStateMessage (state));
    EXPECT_EQ (read.computerName, "Desk");
    EXPECT_TRUE (read.isPlaying);
    EXPECT_TRUE (read.isLooping);
    // Exact comparison is right here: 0.5 has an exact binary form, so going from float to double
    // and back changes nothing.
    EXPECT_EQ (read.gain, 0.5f);
    EXPECT_TRUE (read.playCompleteSample);
    EXPECT_FALSE (read.playUsingSequence);
}

TEST (DawLinkStates, ClientStateIsReadFromTheFirstChildWhateverItsType)
{
    juce::ValueTree message ("clientState");
    juce::ValueTree child ("anything");
    child.setProperty ("isPlaying", true, nullptr);
    message.appendChild (child, nullptr);
    // This child has the type that makeClientStateMessage writes, but carries no isPlaying. The
    // true can therefore only come from the first child, which shows that position decides and not
    // type.
    message.appendChild (juce::ValueTree ("serverState"), nullptr);

    EXPECT_TRUE (dawlink::readClientStateMessage (message).isPlaying);
}

TEST (DawLinkStates, GainIsClampedAndNonFiniteGainIsIgnored)
{
    struct Case
    {
        juce::var sent;
        float read;
    };

    // Numbers, int or double, are clamped to the range from 0 to maxGain: 100.0 gives maxGain and
    // -1.0 gives 0. NaN and infinity are not clamped but leave the gain at 1. The row that sends 2
    // needs maxGain to be at least 2.
    const Case cases[] = {
        {0.25, 0.25f},
        {100.0, dawlink::limits::maxGain},
        {-1.0, 0.0f},
        {2, 2.0f},
        {std::numeric_limits<double>::quiet_NaN(), 1.0f},
        {std::numeric_limits<double>::infinity(), 1.0f},
        {"0.5", 0.0f}, // text is not converted
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent.toString());
        // readClientState takes the state tree itself, so no outer clientState tree is needed.
        juce::ValueTree child ("serverState");
        child.setProperty ("gain", c.sent, nullptr);
        EXPECT_EQ (dawlink::readClientState (child).gain, c.read);
    }
}

TEST (DawLinkStates, ServerStateRoundTripsAndMissingPropertiesReadEmpty)
{
    dawlink::ServerState state;
    state.computerName = "Studio";
    state.pluginHostDescription = "Host 1.0";
    state.tempo = 97.5;
    state.sampleRate = 48000.0;
    state.canPlayNow = true;
    state.transportState = 2;

    const auto read = dawlink::readServerState (dawlink::writeServerState (state));
    EXPECT_EQ (read.computerName, "Studio");
    EXPECT_EQ (read.pluginHostDescription, "Host 1.0");
    EXPECT_EQ (read.tempo, 97.5);
    EXPECT_EQ (read.sampleRate, 48000.0);
    EXPECT_TRUE (read.canPlayNow);
    EXPECT_EQ (read.transportState, 2);
    // Not set above: the writer puts in the protocol version itself.
    EXPECT_EQ (read.version, dawlink::protocolVersion);

    const auto empty = dawlink::readServerState (juce::ValueTree ("serverState"));
    EXPECT_EQ (empty.computerName, "");
    EXPECT_EQ (empty.tempo, 0.0);
    EXPECT_EQ (empty.sampleRate, 0.0);
    EXPECT_FALSE (empty.canPlayNow);
    // A missing version reads as 0 and not as the current one, so a peer that sent none can be
    // told apart.
    EXPECT_EQ (empty.version, 0);

    juce::ValueTree huge ("serverState");
    // Converting a double this large straight to int is undefined behaviour in C++, so the reader
    // has to clamp before it casts.
    huge.setProperty ("version", 1.0e300, nullptr);
    EXPECT_EQ (dawlink::readServerState (huge).version, std::numeric_limits<int>::max());
}

TEST (DawLinkStates, APeersSeekPositionIsClampedToTheIntRange)
{
    struct Case
    {
        juce::var value;
        int expected;
    };

    // 1 << 40 has only zeros in its low 32 bits, so cutting it down to an int would give 0;
    // expecting the maximum shows that it is clamped. NaN, text and a missing value have no place
    // in the range and read as 0, even when the text is a number.
    const Case cases[] = {
        {1234, 1234},
        {1.0e12, std::numeric_limits<int>::max()},
        {-1.0e12, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {(juce::int64)1 << 40, std::numeric_limits<int>::max()},
        {"1234", 0},
        {juce::var(), 0},
    };

    for (const auto& c : cases)
    {
        // Starts from a real seek message and swaps only pos, so the rest of the tree is what a
        // sender would write.
        auto tree = dawlink::makeSeekMessage (0, false);
        tree.setProperty (dawlink::ids::pos, c.value, nullptr);
        EXPECT_EQ (dawlink::readPosition (tree), c.expected) << c.value.toString();
    }
}
