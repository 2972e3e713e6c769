// The formats the program opens users' files with. The FLAC reader reads intact files as written,
// and files whose frames do not match the stream's information block (made here by putting one
// stream's frames after another's information) give the loader's error, or end where the matching
// frames end, instead of writing past buffers sized from that block. A header that claims a shape no buffer can be made for is refused.

#include "wav_fixture.h"

#include <foundation/sv_user_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int flacLength = 10000;

juce::MemoryBlock writeFlac (int numChannels, int bitsPerSample)
{
    const auto audio = svtest::makeVariedAudio (numChannels, flacLength, 44100.0);
    juce::MemoryBlock data;
    auto* out = new juce::MemoryOutputStream (data, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::FlacAudioFormat().createWriterFor (out, 44100.0, (unsigned int)numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        delete out;
        return {};
    }

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // finishes the stream and deletes the output stream
    return data;
}

/** Where the metadata blocks end and the frames begin. */
size_t framesStart (const juce::MemoryBlock& flac)
{
    const auto* bytes = static_cast<const juce::uint8*> (flac.getData());
    size_t at = 4; // "fLaC"

    while (at + 4 <= flac.getSize())
    {
        const bool last = (bytes[at] & 0x80) != 0;
        at += 4 + (((size_t)bytes[at + 1] << 16) | ((size_t)bytes[at + 2] << 8) | bytes[at + 3]);

        if (last)
            break;
    }

    return at;
}

/** The stream information's length (36 bits) set as given. */
void setTotalSamples (juce::MemoryBlock& flac, juce::uint64 total)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData()) + 8 + 13; // "fLaC", block header, 13 bytes in
    bytes[0] = (juce::uint8)((bytes[0] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = (juce::uint8)(total >> (24 - 8 * i));
}

/** The information block (and other metadata) of one stream followed by the frames of another. */
juce::MemoryBlock splice (const juce::MemoryBlock& informationFrom, const juce::MemoryBlock& framesFrom)
{
    juce::MemoryBlock spliced (informationFrom.getData(), framesStart (informationFrom));
    const auto start = framesStart (framesFrom);
    spliced.append (static_cast<const char*> (framesFrom.getData()) + start, framesFrom.getSize() - start);
    return spliced;
}

/** A reader of the data as a file with the extension, the way the program opens users' files. */
std::unique_ptr<juce::AudioFormatReader> readerOf (const juce::MemoryBlock& data, const char* extension = ".flac")
{
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);
    auto* format = formats.findFormatForFileExtension (extension);

    if (format == nullptr)
        return {};

    return std::unique_ptr<juce::AudioFormatReader> (
        format->createReaderFor (new juce::MemoryInputStream (data, true), true));
}
} // namespace

TEST (CheckedFlacAudioFormat, ReadsAnIntactFileAsJuceReadsIt)
{
    for (const auto& [channels, bits] : { std::pair { 1, 16 }, std::pair { 2, 24 } })
    {
        SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (bits) + " bits");
        const auto flac = writeFlac (channels, bits);
        ASSERT_GT (flac.getSize(), 0u);

        const auto checked = readerOf (flac);
        ASSERT_NE (checked, nullptr);
        EXPECT_EQ (checked->getFormatName(), "FLAC file");
        EXPECT_EQ ((int)checked->numChannels, channels);
        EXPECT_EQ ((int)checked->bitsPerSample, bits);
        EXPECT_EQ (checked->lengthInSamples, flacLength);

        std::unique_ptr<juce::AudioFormatReader> juces (
            juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (flac, true), true));
        ASSERT_NE (juces, nullptr);

        // From the start, then backwards into the middle of a frame (a seek), then on to the end.
        for (const auto start : { 0, 6001, 3333, flacLength - 500 })
        {
            juce::AudioBuffer<float> expected (channels, 1000), actual (channels, 1000);
            ASSERT_TRUE (juces->read (&expected, 0, 1000, start, true, true));
            ASSERT_TRUE (checked->read (&actual, 0, 1000, start, true, true));

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 1000; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "at " << start + i;
        }
    }
}

TEST (CheckedFlacAudioFormat, FramesThatDoNotMatchTheStreamGiveAnErrorInsteadOfAudio)
{
    struct Case
    {
        const char* name;
        int infoChannels, infoBits, frameChannels, frameBits;
    };

    const Case cases[] = {
        { "fewer channels in the frames", 2, 16, 1, 16 },
        { "more channels in the frames", 1, 16, 2, 16 },
        { "larger samples in the frames", 2, 16, 2, 24 },
        { "smaller samples in the frames", 1, 24, 1, 16 },
        { "both differ", 2, 16, 1, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto information = writeFlac (c.infoChannels, c.infoBits);
        const auto other = writeFlac (c.frameChannels, c.frameBits);

        // From the first frame on: refused when opened, the loader's error.
        EXPECT_EQ (readerOf (splice (information, other)), nullptr);

        // After the stream's own frames: its audio ends where they do, whatever the information
        // block claims. The length is cut to the stream's own frames (found when the file is
        // opened, or when a read reaches the other frames and fails), so that nobody reads on to
        // the claimed length.
        auto followed = information;
        setTotalSamples (followed, 3 * flacLength);
        followed.append (static_cast<const char*> (other.getData()) + framesStart (other),
                         other.getSize() - framesStart (other));
        const auto reader = readerOf (followed);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int)reader->numChannels, c.infoChannels);

        juce::AudioBuffer<float> buffer (c.infoChannels, flacLength);
        EXPECT_TRUE (reader->read (&buffer, 0, flacLength, 0, true, true));
        EXPECT_GT (buffer.getMagnitude (0, flacLength), 0.0f);

        reader->read (&buffer, 0, 1000, flacLength, true, true);
        EXPECT_EQ (buffer.getMagnitude (0, 1000), 0.0f);
        EXPECT_EQ (reader->lengthInSamples, flacLength);
    }
}

TEST (UserAudioFormats, HeadersClaimingAnUnusableShapeAreRefused)
{
    juce::MemoryBlock wav;
    {
        const auto audio = svtest::makeVariedAudio (1, 1000, 44100.0);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (wav, false), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    const auto* bytes = static_cast<const char*> (wav.getData());
    const auto fmt = (int)(std::search (bytes, bytes + wav.getSize(), "fmt ", "fmt " + 4) - bytes);
    ASSERT_LT (fmt, (int)wav.getSize());
    ASSERT_NE (readerOf (wav, ".wav"), nullptr);

    struct Case
    {
        const char* name;
        int offset, numBytes; // within the format chunk's body
        juce::uint32 value;
    };

    const Case cases[] = {
        { "65535 channels", 2, 2, 65535 },
        { "no channels", 2, 2, 0 },
        { "a rate of four billion", 4, 4, 4000000000u },
        { "a rate of zero", 4, 4, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = wav;

        for (int i = 0; i < c.numBytes; ++i)
            damaged[(size_t)(fmt + 8 + c.offset + i)] = (char)(c.value >> (8 * i));

        EXPECT_EQ (readerOf (damaged, ".wav"), nullptr);
    }
}

// Found by fuzzing: an MPEG-2 layer III frame in intensity stereo whose scale factor bands run
// past the granule made JUCE's decoder write beyond its buffers (seen by the address and
// undefined-behaviour sanitizer builds; a plain build only decodes garbage). Opening and reading
// the frames stays within the decoder's buffers and ends.
TEST (UserAudioFormats, ADamagedMp3FrameIsDecodedWithinTheDecodersBuffers)
{
    const unsigned char frames[] = { 0xff, 0xf3, 0x55, 0x55, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0xf3, 0x55 };
    const auto reader = readerOf (juce::MemoryBlock (frames, sizeof (frames)), ".mp3");

    // The decoder runs on the first frame as the file is opened; a reader that comes reads on.
    if (reader != nullptr)
    {
        juce::AudioBuffer<float> buffer ((int)reader->numChannels, 4096);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        reader->read (&buffer, 0, buffer.getNumSamples(), 100, true, true);
    }
}
