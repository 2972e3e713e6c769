// Reading a user's file only when it is a regular file: a pipe, a socket, a device and broken or
// looping links are refused with their reason, at once, by the look, the open and the audio
// reader alike; real files and links to them read as before. A file saved under another format's
// extension reads as what it holds, and a damaged one is refused as it is under its own name.

#include "wav_fixture.h"

#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_user_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>

namespace
{
using namespace std::chrono_literals;

struct ReaderOutcome
{
    juce::String checked, opened, decoded;
    bool streamMade = false, readerMade = false;
};

ReaderOutcome readEveryWay (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    ReaderOutcome outcome;
    outcome.checked = checkRegularFile (file).getErrorMessage();

    auto opened = juce::Result::fail ("unset");
    outcome.streamMade = openRegularFile (file, &opened) != nullptr;
    outcome.opened = opened.getErrorMessage();

    auto decoded = juce::Result::fail ("unset");
    outcome.readerMade = createRegularFileReader (formats, file, &decoded) != nullptr;
    outcome.decoded = decoded.getErrorMessage();
    return outcome;
}
} // namespace

TEST (RegularFile, RefusesEachSpecialNameWithItsReasonWithoutWaiting)
{
    svtest::TempFolder temp;
    const svtest::SpecialFileTree tree (temp / "samples");
    ASSERT_TRUE (tree.isMade());

    auto cases = tree.getSpecials();
    cases.push_back ({"missing.wav", "file not found"});

    for (const auto& special : cases)
    {
        SCOPED_TRACE (special.name.toStdString());
        ReaderOutcome outcome;
        const auto inTime = svtest::endsWithin (
            60s, [&] { outcome = readEveryWay (tree / special.name); },
            [&] { tree.releaseBlockedReaders(); });

        EXPECT_TRUE (inTime) << "a reader waited on the file";
        EXPECT_EQ (outcome.checked, special.reason);
        EXPECT_FALSE (outcome.streamMade);
        EXPECT_EQ (outcome.opened, special.reason);
        EXPECT_FALSE (outcome.readerMade);
        EXPECT_EQ (outcome.decoded, special.reason);
    }

    ReaderOutcome folder;
    ASSERT_TRUE (svtest::endsWithin (60s, [&] { folder = readEveryWay (tree.getFolder()); }, {}));
    EXPECT_EQ (folder.checked, "not a regular file (a folder)");
    EXPECT_FALSE (folder.streamMade || folder.readerMade);
}

TEST (RegularFile, ReadsRealFilesAndLinksToThemAsJuceDoes)
{
    svtest::TempFolder temp;
    const svtest::SpecialFileTree tree (temp / "samples");
    ASSERT_TRUE (tree.isMade());

    (temp / "notes.wav").replaceWithText ("not audio inside");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& name : {tree.getRealNames()[0], tree.getLinkToRealName()})
    {
        SCOPED_TRACE (name.toStdString());
        const auto file = tree / name;
        EXPECT_TRUE (isRegularFile (file));

        // The same bytes as juce::FileInputStream reads, from the start and after a seek.
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));
        auto stream = openRegularFile (file);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getTotalLength(), (juce::int64)expected.getSize());

        juce::MemoryBlock whole;
        stream->readIntoMemoryBlock (whole);
        EXPECT_EQ (whole, expected);
        EXPECT_TRUE (stream->isExhausted());

        ASSERT_TRUE (stream->setPosition (40));
        EXPECT_EQ (stream->getPosition(), 40);
        char byte = 0;
        ASSERT_EQ (stream->read (&byte, 1), 1);
        EXPECT_EQ (byte, static_cast<const char*> (expected.getData())[40]);

        auto outcome = juce::Result::fail ("unset");
        const auto reader = createRegularFileReader (formats, file, &outcome);
        ASSERT_NE (reader, nullptr) << outcome.getErrorMessage();
        EXPECT_TRUE (outcome.wasOk());
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->lengthInSamples, 22050);

        std::unique_ptr<juce::AudioFormatReader> juceReader (formats.createReaderFor (file));
        ASSERT_NE (juceReader, nullptr);
        juce::AudioBuffer<float> ours (1, 1000), theirs (1, 1000);
        ASSERT_TRUE (reader->read (&ours, 0, 1000, 5000, true, false));
        ASSERT_TRUE (juceReader->read (&theirs, 0, 1000, 5000, true, false));

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (ours.getSample (0, i), theirs.getSample (0, i)) << "sample " << i;
    }

    // A regular file that no format reads, and one whose extension no format takes.
    auto outcome = juce::Result::ok();
    EXPECT_EQ (createRegularFileReader (formats, temp / "notes.wav", &outcome), nullptr);
    EXPECT_EQ (outcome.getErrorMessage(), "not a readable audio file");
    const auto text = temp / "notes.txt";
    text.replaceWithText ("hello");
    EXPECT_EQ (createRegularFileReader (formats, text, &outcome), nullptr);
    EXPECT_EQ (outcome.getErrorMessage(), "not a readable audio file");
}

//==============================================================================
namespace
{
constexpr int contentLength = 6000;

/** The audio written in the format, as the file's bytes. */
juce::MemoryBlock encode (juce::AudioFormat&& format, int bitsPerSample, int quality = 0)
{
    const auto audio = svtest::makeVariedAudio (2, contentLength, 44100.0);
    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 44100.0, 2, bitsPerSample, {}, quality));

    if (writer == nullptr)
    {
        ADD_FAILURE() << format.getFormatName() << " writer refused";
        return {};
    }

    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // finishes the file
    return bytes;
}

/** JUCE reads MP3 but cannot write it: 40 silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz,
    mono, 417 bytes each) stand in for an encoded file. */
juce::MemoryBlock silentMp3()
{
    juce::MemoryBlock bytes;

    for (int frame = 0; frame < 40; ++frame)
    {
        const unsigned char header[] = {0xff, 0xfb, 0x90, 0xc0};
        bytes.append (header, sizeof (header));
        bytes.append (juce::MemoryBlock (413, true).getData(), 413);
    }

    return bytes;
}

/** An ID3v2 tag of 16 empty bytes in front of the bytes. */
juce::MemoryBlock withId3Tag (const juce::MemoryBlock& bytes)
{
    const unsigned char header[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 16};
    juce::MemoryBlock tagged (header, sizeof (header));
    tagged.append (juce::MemoryBlock (16, true).getData(), 16);
    tagged.append (bytes.getData(), bytes.getSize());
    return tagged;
}

/** Where the first chunk of the code starts; the end when there is none. */
size_t findChunk (const juce::MemoryBlock& bytes, const char* code)
{
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, code, 4) == 0)
            return i;

    ADD_FAILURE() << "no " << code << " chunk";
    return bytes.getSize();
}

/** The bytes up to the given offset into the first chunk of the code. */
juce::MemoryBlock cutInside (const juce::MemoryBlock& bytes, const char* code, size_t offset)
{
    return juce::MemoryBlock (bytes.getData(),
                              juce::jmin (findChunk (bytes, code) + offset, bytes.getSize()));
}

/** The bytes with a little-endian field at the offset into the first chunk of the code set. */
juce::MemoryBlock withField (juce::MemoryBlock bytes, const char* code, size_t offset, juce::uint32 value,
                             int size)
{
    const auto at = findChunk (bytes, code) + offset;

    for (int i = 0; i < size && at + (size_t)i < bytes.getSize(); ++i)
        bytes[at + (size_t)i] = (char)((value >> (8 * i)) & 0xff);

    return bytes;
}

juce::MemoryBlock textBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

/** What a reader made by createRegularFileReader() gives: its shape, length and first samples,
    or the reason it was not made. */
struct ReadResult
{
    juce::String format, error;
    unsigned int channels = 0;
    double rate = 0;
    juce::int64 length = -1;
    std::vector<float> samples;

    bool operator== (const ReadResult& other) const
    {
        return std::tie (format, error, channels, rate, length, samples) ==
               std::tie (other.format, other.error, other.channels, other.rate, other.length, other.samples);
    }
};

ReadResult readAsTheProgramDoes (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);

    ReadResult result;
    auto outcome = juce::Result::fail ("unset");
    const auto reader = createRegularFileReader (formats, file, &outcome);
    result.error = outcome.getErrorMessage();

    if (reader == nullptr)
        return result;

    result.format = reader->getFormatName();
    result.channels = reader->numChannels;
    result.rate = reader->sampleRate;
    result.length = reader->lengthInSamples;

    const auto count = (int)juce::jmin ((juce::int64)4096, reader->lengthInSamples);
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, count);
    EXPECT_TRUE (reader->read (&buffer, 0, count, 0, true, true));

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.samples.insert (result.samples.end(), buffer.getReadPointer (c),
                               buffer.getReadPointer (c) + count);

    return result;
}
} // namespace

// Real libraries hold AIFF files called ".wav" and WAV files called ".aif"; every audio editor
// opens them. Where the format named by the extension refuses a file, the one its content is in
// reads it, exactly as it reads the file under its own name, within the same checks: a damaged
// or cut-off file is refused as it is when named right, and a file that is no audio, or that
// carries an extension no format takes, stays refused.
TEST (RegularFile, AFileNamedForAnotherFormatReadsAsWhatItHolds)
{
    svtest::TempFolder temp;
    const auto wav = encode (juce::WavAudioFormat(), 16);
    const auto aiff = encode (juce::AiffAudioFormat(), 24);
    const auto flac = encode (juce::FlacAudioFormat(), 16);

    struct Content
    {
        juce::MemoryBlock bytes;
        const char* ownExtension;
    };

    juce::Random random (171);
    juce::MemoryBlock noise (8192);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char)random.nextInt (256);

    const std::map<juce::String, Content> contents{
        {"wav", {wav, ".wav"}},
        {"aiff", {aiff, ".aif"}},
        {"flac", {flac, ".flac"}},
        {"ogg", {encode (juce::OggVorbisAudioFormat(), 16, 5), ".ogg"}},
        {"mp3", {silentMp3(), ".mp3"}},
        {"tagged mp3", {withId3Tag (silentMp3()), ".mp3"}},
        {"tagged flac", {withId3Tag (flac), ".flac"}},
        // Ended before the first chunk, and inside the format chunk.
        {"cut aiff", {cutInside (aiff, "AIFF", 4), ".aif"}},
        {"cut wav", {cutInside (wav, "fmt ", 12), ".wav"}},
        // The format chunk's channel count, and the data chunk's size.
        {"wav of 65535 channels", {withField (wav, "fmt ", 10, 0xffff, 2), ".wav"}},
        {"wav claiming 2 GB", {withField (wav, "data", 4, 0x7ffffff0, 4), ".wav"}},
        {"text", {textBytes ("RIFF and FORM are only words here"), ".txt"}},
        {"noise", {noise, ".raw"}},
    };

    const struct
    {
        const char* content;
        const char* name;
        const char* readsAs; // the reader's format name, or nothing for a refusal
    } cases[] = {
        {"wav", "right.wav", "WAV file"},
        {"aiff", "right.aif", "AIFF file"},
        {"aiff", "aiff.wav", "AIFF file"},
        {"aiff", "aiff.flac", "AIFF file"},
        {"wav", "wav.aif", "WAV file"},
        {"wav", "wav.AIFF", "WAV file"},
        {"wav", "wav.mp3", "WAV file"},
        {"flac", "flac.wav", "FLAC file"},
        {"tagged flac", "tagged flac.aif", "FLAC file"},
        {"ogg", "ogg.aif", "Ogg-Vorbis file"},
        {"mp3", "mp3.wav", "MP3 file"},
        {"tagged mp3", "tagged mp3.aiff", "MP3 file"},
        {"wav claiming 2 GB", "claims.aif", "WAV file"},
        {"cut aiff", "cut aiff.wav", nullptr},
        {"cut wav", "cut wav.aif", nullptr},
        {"wav of 65535 channels", "channels.aif", nullptr},
        {"text", "text.wav", nullptr},
        {"noise", "noise.aif", nullptr},
        {"noise", "noise.wav", nullptr},
        // An extension no format takes marks no audio file, whatever it holds.
        {"wav", "wav.txt", nullptr},
        {"wav", "wav", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.content) + " as " + c.name);
        const auto& content = contents.at (c.content);
        const auto file = temp / c.name;
        ASSERT_TRUE (file.replaceWithData (content.bytes.getData(), content.bytes.getSize()));
        const auto result = readAsTheProgramDoes (file);

        if (c.readsAs == nullptr)
        {
            EXPECT_EQ (result.error, "not a readable audio file");
            EXPECT_EQ (result.format, "");
            continue;
        }

        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.format, c.readsAs);
        EXPECT_GT (result.length, 0);
        EXPECT_FALSE (result.samples.empty());
    }

    // Under another name a file reads exactly as under its own, or is refused as it is there.
    for (const auto& [name, content] : contents)
    {
        const juce::String ownExtension (content.ownExtension);

        if (ownExtension == ".txt" || ownExtension == ".raw")
            continue;

        SCOPED_TRACE (name);
        const auto own = temp.get().getChildFile ("own").getChildFile ("file" + ownExtension);
        const auto other = temp.get().getChildFile ("other").getChildFile (
            juce::String ("file") + (ownExtension == ".wav" ? ".aif" : ".wav"));
        ASSERT_TRUE (own.getParentDirectory().createDirectory() &&
                     other.getParentDirectory().createDirectory());
        ASSERT_TRUE (own.replaceWithData (content.bytes.getData(), content.bytes.getSize()));
        ASSERT_TRUE (other.replaceWithData (content.bytes.getData(), content.bytes.getSize()));

        const auto underOwnName = readAsTheProgramDoes (own);
        EXPECT_TRUE (readAsTheProgramDoes (other) == underOwnName)
            << underOwnName.format << " " << underOwnName.error << " " << underOwnName.length;
    }

    // The claim is cut to the audio the file holds, as for the intact file.
    EXPECT_EQ (readAsTheProgramDoes (temp / "claims.aif").length, contentLength);
}
