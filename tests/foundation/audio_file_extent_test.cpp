// What a reader of a user's file claims when the file's header lies about its length: copies of
// intact WAV, AIFF, MP3 and FLAC files with their size fields damaged.

#include "wav_fixture.h"

#include <common/sv_test_support.h>
#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_regular_file.h>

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
    juce::File wav, aiff, mp3, flac;
};

IntactFiles makeIntactFiles (svtest::TempFolder& folder)
{
    const auto audio = svtest::makeVariedAudio (1, extentLength, extentRate);
    IntactFiles files{folder / "intact.wav", folder / "intact.aif", folder / "intact.mp3",
                      folder / "intact.flac"};
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    EXPECT_TRUE (svtest::writeTestWav (files.wav, audio, extentRate, 16));
    EXPECT_TRUE (writeWith (aiff, files.aiff, audio));
    EXPECT_TRUE (writeWith (flac, files.flac, audio));
    EXPECT_TRUE (encodeMp3 (files.wav, files.mp3)) << "lame did not make the MP3 (Debian package lame)";
    return files;
}
} // namespace

TEST (AudioFileExtent, DamagedHeadersClaimNoMoreThanTheFileHolds)
{
    svtest::TempFolder folder;
    const auto intact = makeIntactFiles (folder);

    // An intact file keeps the length its format's reader gives it.
    for (const auto& file : {intact.wav, intact.aiff, intact.mp3, intact.flac})
    {
        ASSERT_GT (claimedLengthOf (file), 0) << file.getFileName();
        EXPECT_EQ (lengthOf (file), claimedLengthOf (file)) << file.getFileName();
    }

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
    }
}

TEST (AudioFileExtent, AReaderHasHandedOutAllItsAudioOnceItHasReadItsWholeFile)
{
    svtest::TempFolder folder;
    const auto intact = makeIntactFiles (folder);

    // FLAC keeps its claim (silence compresses to almost nothing, so the size bounds nothing):
    // here the stream information claims 2^32 - 1 frames, over a day at 44.1 kHz.
    auto data = bytesOf (intact.flac);
    const auto info = findText (data, "fLaC") + 8;
    data[(size_t)info + 13] = (char)((data[(size_t)info + 13] & 0xf0) | 0x0f);
    putBigEndian (data, info + 14, 0xffffffffu);
    const auto damaged = folder / "damaged.flac";
    ASSERT_TRUE (damaged.replaceWithData (data.getData(), data.getSize()));

    struct Case
    {
        juce::File file;
        bool claimsMore;
    };

    for (const auto& c : {Case{intact.wav, false}, Case{intact.mp3, false}, Case{damaged, true}})
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = createRegularFileReader (formats, c.file);
        ASSERT_NE (reader, nullptr) << c.file.getFileName();
        EXPECT_EQ (reader->lengthInSamples > 10 * extentLength, c.claimsMore) << c.file.getFileName();

        juce::AudioBuffer<float> block (1, 4096);
        juce::int64 position = 0;

        for (; position < extentLength / 2; position += block.getNumSamples())
            reader->read (&block, 0, block.getNumSamples(), position, true, true);

        EXPECT_FALSE (hasHandedOutAllItsAudio (*reader, position)) << c.file.getFileName();

        // Past the real end every read is silence, and the reader says it has nothing more.
        for (; position < 2 * extentLength; position += block.getNumSamples())
            reader->read (&block, 0, block.getNumSamples(), position, true, true);

        EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f) << c.file.getFileName();
        EXPECT_TRUE (hasHandedOutAllItsAudio (*reader, position)) << c.file.getFileName();
    }
}
