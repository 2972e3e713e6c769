// What a reader of a user's file claims when the file's header lies about its length or its rate:
// copies of intact WAV, AIFF, MP3, FLAC and Ogg Vorbis files with their headers damaged. A header
// no real file can have is refused as the loader refuses any unreadable file; any other reads only
// as far as the file's audio reaches.

#include "wav_fixture.h"

#include <common/sv_test_support.h>
#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_user_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double extentRate = 44100.0;
constexpr int extentLength = 88200; // 2 s

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Where the four bytes of text first occur, or -1. */
int findText (const juce::MemoryBlock& data, const char* text)
{
    const auto* bytes = static_cast<const char*> (data.getData());

    for (size_t i = 0; i + 4 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, text, 4) == 0)
            return (int)i;

    return -1;
}

void putBigEndian (juce::MemoryBlock& data, int offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[(size_t)offset + (size_t)i] = (char)(value >> (24 - 8 * i));
}

void putLittleEndian (juce::MemoryBlock& data, int offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[(size_t)offset + (size_t)i] = (char)(value >> (8 * i));
}

bool writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), extentRate, (unsigned int)audio.getNumChannels(), 16, {}, 0));

    if (writer == nullptr)
        return false;

    out.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The WAV as a 128 kbit/s MP3 with lame's Info tag; false when lame is missing or fails. */
bool encodeMp3 (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess lame;
    return lame.start (juce::StringArray{"lame", "--quiet", "-b", "128", wav.getFullPathName(),
                                         mp3.getFullPathName()}) &&
           lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.getSize() > 0;
}

juce::int64 lengthOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = createRegularFileReader (formats, file);
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** The length of the memory-mapped reader the program's formats make of the file; -1 when they
    make none (MP3, FLAC and Ogg Vorbis files are never mapped). */
juce::int64 mappedLengthOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    const std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (
        format != nullptr ? format->createMemoryMappedReader (file) : nullptr);
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** What JUCE's own reader claims for the file. */
juce::int64 claimedLengthOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

struct IntactFiles
{
    juce::File wav, aiff, mp3, flac, ogg;
};

IntactFiles makeIntactFiles (svtest::TempFolder& folder)
{
    const auto audio = svtest::makeVariedAudio (1, extentLength, extentRate);
    IntactFiles files{folder / "intact.wav", folder / "intact.aif", folder / "intact.mp3",
                      folder / "intact.flac", folder / "intact.ogg"};
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    EXPECT_TRUE (svtest::writeTestWav (files.wav, audio, extentRate, 16));
    EXPECT_TRUE (writeWith (aiff, files.aiff, audio));
    EXPECT_TRUE (writeWith (flac, files.flac, audio));
    EXPECT_TRUE (writeWith (ogg, files.ogg, audio));
    EXPECT_TRUE (encodeMp3 (files.wav, files.mp3)) << "lame did not make the MP3 (Debian package lame)";
    return files;
}
/** The FLAC stream information's rate, channels, sample size and length set as given. */
void setFlacStreamInfo (juce::MemoryBlock& data, juce::uint32 rate, int channels, int bits, juce::uint64 length)
{
    const auto packed = ((juce::uint64)rate << 44) | ((juce::uint64)(channels - 1) << 41) |
                        ((juce::uint64)(bits - 1) << 36) | (length & 0xfffffffffull);
    const auto at = (size_t)findText (data, "fLaC") + 8 + 10;

    for (size_t i = 0; i < 8; ++i)
        data[at + i] = (char)(packed >> (56 - 8 * i));
}

/** Where each Ogg page starts. */
std::vector<size_t> oggPages (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    std::vector<size_t> pages;

    for (size_t at = 0; at + 27 <= data.getSize() && std::memcmp (bytes + at, "OggS", 4) == 0;)
    {
        pages.push_back (at);
        size_t size = 27 + bytes[at + 26];

        for (size_t i = 0; i < bytes[at + 26]; ++i)
            size += bytes[at + 27 + i];

        at += size;
    }

    return pages;
}

/** Puts the page's checksum right after a change, as an encoder would have written it. */
void resealOggPage (juce::MemoryBlock& data, size_t page)
{
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    size_t size = 27 + bytes[page + 26];

    for (size_t i = 0; i < bytes[page + 26]; ++i)
        size += bytes[page + 27 + i];

    std::memset (bytes + page + 22, 0, 4);
    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32)bytes[page + i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    for (int i = 0; i < 4; ++i)
        bytes[page + 22 + (size_t)i] = (juce::uint8)(crc >> (8 * i));
}

/** The last Ogg page's granule position (the stream's claimed length) set as given. */
void setOggLength (juce::MemoryBlock& data, juce::uint64 length)
{
    const auto last = oggPages (data).back();

    for (size_t i = 0; i < 8; ++i)
        data[last + 6 + i] = (char)(length >> (8 * i));

    resealOggPage (data, last);
}

/** The Vorbis identification header's rate set as given. */
void setOggRate (juce::MemoryBlock& data, juce::uint32 rate)
{
    const auto first = oggPages (data).front();
    const auto packet = first + 27 + (size_t)static_cast<const juce::uint8*> (data.getData())[first + 26];
    putLittleEndian (data, (int)packet + 12, rate);
    resealOggPage (data, first);
}

/** A reader of the file as the program opens users' files. */
std::unique_ptr<juce::AudioFormatReader> userReaderOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);
    return createRegularFileReader (formats, file);
}

/** Reads the file from its start in blocks, as the analyses do: on to the reader's length, or
    until a silent block finds that the reader has handed out all its audio. The frames read. */
juce::int64 readToTheEnd (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> block ((int)reader.numChannels, 4096);
    juce::int64 position = 0;

    while (position < reader.lengthInSamples)
    {
        block.clear();
        reader.read (&block, 0, block.getNumSamples(), position, true, true);
        position += block.getNumSamples();

        if (block.getMagnitude (0, block.getNumSamples()) == 0.0f && hasHandedOutAllItsAudio (reader, position))
            break;
    }

    return position;
}
} // namespace

TEST (AudioFileExtent, DamagedHeadersClaimNoMoreThanTheFileHolds)
{
    svtest::TempFolder folder;
    const auto intact = makeIntactFiles (folder);

    // An intact file keeps the length its format's reader gives it, mapped into memory too.
    for (const auto& file : {intact.wav, intact.aiff, intact.mp3, intact.flac})
    {
        ASSERT_GT (claimedLengthOf (file), 0) << file.getFileName();
        EXPECT_EQ (lengthOf (file), claimedLengthOf (file)) << file.getFileName();
    }

    for (const auto& file : {intact.wav, intact.aiff})
        EXPECT_EQ (mappedLengthOf (file), claimedLengthOf (file)) << file.getFileName();

    const auto mp3Length = lengthOf (intact.mp3);
    ASSERT_GE (mp3Length, extentLength);

    struct Case
    {
        const char* name;
        juce::File source;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::int64 expected;
    };

    const Case cases[] = {
        {"a WAV whose data size is set huge", intact.wav,
         [] (juce::MemoryBlock& d) { putLittleEndian (d, findText (d, "data") + 4, 0xfffffff0u); },
         extentLength},
        {"an AIFF whose frame count and sound data size are set huge", intact.aiff,
         [] (juce::MemoryBlock& d)
         {
             putBigEndian (d, findText (d, "COMM") + 10, 0x7ffffff0u);
             putBigEndian (d, findText (d, "SSND") + 4, 0xfffffff0u);
         },
         extentLength},
        // JUCE's reader would read such a file from a start it never set.
        {"an AIFF without its sound data chunk", intact.aiff,
         [] (juce::MemoryBlock& d) { d[(size_t)findText (d, "SSND")] = 'X'; }, 0},
        {"an MP3 whose tag counts 2^31 - 1 frames", intact.mp3,
         [] (juce::MemoryBlock& d) { putBigEndian (d, findText (d, "Info") + 8, 0x7fffffffu); }, mp3Length},
        {"a FLAC whose stream information claims ten times its frames", intact.flac,
         [] (juce::MemoryBlock& d) { setFlacStreamInfo (d, 44100, 1, 16, 10 * extentLength); }, extentLength},
        // Without a count JUCE's reader takes its length from memory it never set.
        {"an MP3 whose tag has no frame count", intact.mp3,
         [] (juce::MemoryBlock& d) { d[(size_t)findText (d, "Info") + 7] &= (char)~1; }, mp3Length},
    };

    for (const auto& c : cases)
    {
        auto data = bytesOf (c.source);
        c.damage (data);
        const auto damaged = folder / ("damaged" + c.source.getFileExtension());
        ASSERT_TRUE (damaged.replaceWithData (data.getData(), data.getSize())) << c.name;

        EXPECT_EQ (lengthOf (damaged), c.expected) << c.name;

        // A mapped reader, which reads its file without a stream, claims no more either; one
        // whose file holds no audio is not made.
        if (damaged.hasFileExtension ("wav;aif"))
        {
            EXPECT_EQ (mappedLengthOf (damaged), c.expected > 0 ? c.expected : -1) << c.name;
        }
    }
}

TEST (AudioFileExtent, HeadersNoRealFileCanHaveAreRefusedAsUnreadable)
{
    svtest::TempFolder folder;
    const auto intact = makeIntactFiles (folder);

    for (const auto& file : {intact.wav, intact.aiff, intact.mp3, intact.flac, intact.ogg})
        ASSERT_NE (userReaderOf (file), nullptr) << file.getFileName();

    // The WAV, AIFF, Ogg Vorbis and REX rates are fields of 32 bits or more; FLAC's 20 bits and
    // MP3's table cannot say more than 1 MHz.
    const auto aiffTenMegahertz = [] (juce::MemoryBlock& d)
    {
        const unsigned char rate[10] = {0x40, 0x16, 0x98, 0x96, 0x80, 0, 0, 0, 0, 0};
        std::memcpy (static_cast<char*> (d.getData()) + findText (d, "COMM") + 16, rate, sizeof (rate));
    };

    struct Case
    {
        const char* name;
        juce::File source;
        std::function<void (juce::MemoryBlock&)> damage;
    };

    const Case cases[] = {
        {"a WAV at 4 GHz", intact.wav,
         [] (juce::MemoryBlock& d) { putLittleEndian (d, findText (d, "fmt ") + 12, 4000000000u); }},
        {"an AIFF at 10 MHz", intact.aiff, aiffTenMegahertz},
        {"an Ogg Vorbis at 10 MHz", intact.ogg, [] (juce::MemoryBlock& d) { setOggRate (d, 10000000u); }},
        // The file that kept the key analysis busy for hours: its stream information claims
        // 1,048,575 Hz, 8 channels, 24 bits and 64,424,597,640 samples, its frames are mono 16 bit.
        {"a FLAC whose stream information disagrees with its frames", intact.flac,
         [] (juce::MemoryBlock& d) { setFlacStreamInfo (d, 1048575, 8, 24, 64424597640ull); }},
        {"a FLAC claiming 2^36 - 1 samples in its own shape", intact.flac,
         [] (juce::MemoryBlock& d) { setFlacStreamInfo (d, 44100, 1, 16, 0xfffffffffull); }},
        // JUCE's reader keeps 32 bits of the claim: a day at 44.1 kHz.
        {"an Ogg Vorbis whose last page claims 2^32 - 16 samples", intact.ogg,
         [] (juce::MemoryBlock& d) { setOggLength (d, 0xfffffff0u); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = bytesOf (c.source);
        c.damage (data);
        const auto damaged = folder / ("damaged" + c.source.getFileExtension());
        ASSERT_TRUE (damaged.replaceWithData (data.getData(), data.getSize()));

        juce::AudioFormatManager formats;
        registerUserAudioFormats (formats);
        auto outcome = juce::Result::ok();
        EXPECT_EQ (createRegularFileReader (formats, damaged, &outcome), nullptr);
        EXPECT_EQ (outcome.getErrorMessage(), "not a readable audio file");

        // A stream of the file, as a thumbnail opens it, is refused the same way.
        auto* format = formats.findFormatForFileExtension (c.source.getFileExtension());
        ASSERT_NE (format, nullptr);
        EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (
                       format->createReaderFor (new juce::MemoryInputStream (data, true), true)),
                   nullptr);
    }
}

TEST (AudioFileExtent, ReadingOnToTheEndStopsWhereTheFilesAudioEnds)
{
    svtest::TempFolder folder;
    const auto intact = makeIntactFiles (folder);

    // Each claims more than the file holds, within what a file of its size could: a WAV or AIFF
    // size field set huge, an MP3 tag counting 2^31 - 1 frames, a FLAC cut off after a quarter
    // of its frames (as a download that stopped), an Ogg Vorbis whose last page claims four times
    // its audio.
    const auto mp3Length = lengthOf (intact.mp3);
    ASSERT_GE (mp3Length, extentLength);

    struct Case
    {
        const char* name;
        juce::File source;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::int64 holds; // frames of audio the damaged file really holds, at most
        bool cutWhenOpened;
    };

    const Case cases[] = {
        {"a WAV whose data size is set huge", intact.wav,
         [] (juce::MemoryBlock& d) { putLittleEndian (d, findText (d, "data") + 4, 0xfffffff0u); },
         extentLength, true},
        {"an AIFF whose frame count and sound data size are set huge", intact.aiff,
         [] (juce::MemoryBlock& d)
         {
             putBigEndian (d, findText (d, "COMM") + 10, 0x7ffffff0u);
             putBigEndian (d, findText (d, "SSND") + 4, 0xfffffff0u);
         },
         extentLength, true},
        {"an MP3 whose tag counts 2^31 - 1 frames", intact.mp3,
         [] (juce::MemoryBlock& d) { putBigEndian (d, findText (d, "Info") + 8, 0x7fffffffu); },
         mp3Length, true},
        {"a FLAC cut off early", intact.flac, [] (juce::MemoryBlock& d) { d.setSize (d.getSize() / 4); },
         extentLength / 2, true},
        {"an Ogg Vorbis claiming four times its audio", intact.ogg,
         [] (juce::MemoryBlock& d) { setOggLength (d, 4 * extentLength); }, extentLength, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = bytesOf (c.source);
        c.damage (data);
        const auto damaged = folder / ("damaged" + c.source.getFileExtension());
        ASSERT_TRUE (damaged.replaceWithData (data.getData(), data.getSize()));

        const auto reader = userReaderOf (damaged);
        ASSERT_NE (reader, nullptr);
        ASSERT_GT (claimedLengthOf (damaged), c.holds);

        // Where the file tells its real end, the length is cut to it when the file is opened.
        if (c.cutWhenOpened)
        {
            EXPECT_LE (reader->lengthInSamples, c.holds);
        }

        // At most the block in which the audio ends and a silent one after it are read past it.
        const auto read = readToTheEnd (*reader);
        EXPECT_LE (read, c.holds + 2 * 4096);
        EXPECT_GE (read, c.holds / 4);
    }
}
