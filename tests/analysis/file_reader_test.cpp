#include <analysis/sv_analysis_file_reader.h>

#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <rex/sv_rex_stand_in.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace readertest
{
constexpr double analysisRate = 44100.0;
constexpr double toneHz = 220.0;

// Left carries a sine, right its cosine, so a swapped or duplicated channel shows.
float toneAt (int channel, double seconds)
{
    const auto phase = juce::MathConstants<double>::twoPi * toneHz * seconds;
    return (float)(0.5 * (channel == 0 ? std::sin (phase) : std::cos (phase)));
}

std::unique_ptr<juce::AudioFormat> makeFormat (const juce::String& extension)
{
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

juce::File writeTone (const juce::File& file, double sampleRate, int channels, int numSamples)
{
    auto format = makeFormat (file.getFileExtension());
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, toneAt (c, i / sampleRate));

    file.deleteFile();
    auto stream = file.createOutputStream();
    const auto bits = file.hasFileExtension (".ogg") ? 16 : 24;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int)channels, bits, {}, file.hasFileExtension (".ogg") ? 8 : 0));
    EXPECT_NE (writer, nullptr) << file.getFileName();

    if (writer == nullptr)
        return file;

    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

struct ReaderSetup
{
    explicit ReaderSetup (int channels)
    {
        reader.targetSampleRate = analysisRate;
        reader.blockSize = 2048;
        reader.numChannels = channels;
    }

    AnalysisFileReader reader;
};

juce::AudioBuffer<float> filledBlock (int channels, int numSamples, float value)
{
    juce::AudioBuffer<float> block (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, numSamples);

    return block;
}

// Largest difference between a block and the tone as it sounds from analysis position start on.
float worstError (const juce::AudioBuffer<float>& block, int64_t start, int from = 0)
{
    float worst = 0.0f;

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = from; i < block.getNumSamples(); ++i)
            worst = std::max (
                worst, std::abs (block.getSample (c, i) - toneAt (c, (double)(start + i) / analysisRate)));

    return worst;
}

const auto neverStop = [] { return false; };
} // namespace readertest

using namespace readertest;

//==============================================================================
struct ReaderFileCase
{
    const char* extension;
    double sampleRate;
    int channels;
    int fileSamples;
    int64_t expectedLength;
    float tolerance;
};

class AnalysisFileReaderFormats : public testing::TestWithParam<ReaderFileCase>
{
};

// Every decodable file is delivered at the analysis rate: the length as the resampler reaches it,
// the tone at the right pitch and phase after a seek, and both channels in place.
TEST_P (AnalysisFileReaderFormats, DeliversTheFileAtTheAnalysisRateAndAfterASeek)
{
    const auto& param = GetParam();
    svtest::TempFolder folder;
    const auto file = writeTone (folder / (juce::String ("tone") + param.extension), param.sampleRate,
                                 param.channels, param.fileSamples);

    ReaderSetup setup (param.channels);
    auto& reader = setup.reader;
    ASSERT_EQ (reader.open (file), "");
    EXPECT_EQ (reader.getFilePath(), file.getFullPathName());
    ASSERT_TRUE (reader.hasSource());
    EXPECT_EQ (reader.isResampling(), param.sampleRate != analysisRate);
    EXPECT_EQ (reader.getLengthInSamples(), param.expectedLength);

    auto block = filledBlock (param.channels, 2048, 0.0f);
    juce::AudioSourceChannelInfo info (&block, 0, block.getNumSamples());
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, 2048);
    // The resampler's filter takes a few samples to settle from silence at the very start.
    EXPECT_LT (worstError (block, 0, 16), param.tolerance);

    const int64_t seekTo = 20000;
    reader.position = seekTo;
    reader.seekPending = true;
    reader.readBlock (info, neverStop);
    EXPECT_FALSE (reader.seekPending);
    EXPECT_EQ (reader.position, seekTo + 2048);
    EXPECT_LT (worstError (block, seekTo), param.tolerance);

    // Back to the start, as overlapping analysis frames do: nothing read ahead for the old position
    // may leak into the block.
    reader.position = 0;
    reader.seekPending = true;
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, 2048);
    EXPECT_LT (worstError (block, 0, 16), param.tolerance);
}

// A second at 48 or 96 kHz is one sample short at 44.1 kHz: the ratio is formed first and the
// length divided by it lands just below 44100.
INSTANTIATE_TEST_SUITE_P (GeneratedFiles, AnalysisFileReaderFormats,
                          testing::Values (ReaderFileCase{".wav", 44100.0, 1, 44100, 44100, 1.0e-4f},
                                           ReaderFileCase{".wav", 48000.0, 2, 48000, 44099, 0.01f},
                                           ReaderFileCase{".wav", 96000.0, 1, 96000, 44099, 0.01f},
                                           ReaderFileCase{".flac", 44100.0, 2, 30000, 30000, 1.0e-4f},
                                           ReaderFileCase{".flac", 48000.0, 1, 48000, 44099, 0.01f},
                                           ReaderFileCase{".flac", 96000.0, 2, 96000, 44099, 0.01f},
                                           ReaderFileCase{".ogg", 44100.0, 2, 44100, 44100, 0.02f},
                                           ReaderFileCase{".ogg", 48000.0, 1, 48000, 44099, 0.03f},
                                           ReaderFileCase{".ogg", 96000.0, 2, 96000, 44099, 0.03f}),
                          [] (const testing::TestParamInfo<ReaderFileCase>& caseInfo)
                          {
                              return std::string (caseInfo.param.extension + 1) + "_" +
                                     std::to_string ((int)caseInfo.param.sampleRate) +
                                     (caseInfo.param.channels == 1 ? "_mono" : "_stereo");
                          });

//==============================================================================
TEST (AnalysisFileReader, ReportsMissingAndUnreadableFilesByName)
{
    svtest::TempFolder folder;
    const auto directory = folder / "Drums";
    ASSERT_TRUE (directory.createDirectory());
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("not audio at all"));
    // No decoder for these containers on this platform: they fail like any unreadable file.
    ASSERT_TRUE ((folder / "loop.m4a").replaceWithText ("ftypM4A not really"));

    // Names that lead to no regular file are refused with the reason, without waiting on them.
    const svtest::SpecialFileTree specials (folder / "Specials");
    ASSERT_TRUE (specials.isMade());

    const struct
    {
        juce::File file;
        juce::String expected;
    } cases[] = {
        {directory, "Drums not found"},
        {folder / "missing.wav", "missing.wav not found"},
        {juce::File(), " not found"},
        {folder / "notes.txt", "couldn't open file notes.txt"},
        {folder / "loop.m4a", "couldn't open file loop.m4a"},
        {specials / "pipe.wav", "pipe.wav: not a regular file (a named pipe)"},
        {specials / "socket.wav", "socket.wav: not a regular file (a socket)"},
        {specials / "zero.wav", "zero.wav: not a regular file (a device)"},
        {specials / "dangling.wav", "dangling.wav not found"},
        {specials / "loop a.wav", "loop a.wav not found"},
    };

    ReaderSetup setup (1);
    auto& reader = setup.reader;
    const auto good = writeTone (folder / "good.wav", analysisRate, 1, 1000);

    for (const auto& c : cases)
    {
        // A failure also forgets the file that was open before.
        ASSERT_EQ (reader.open (good), "");
        juce::String opened;
        ASSERT_TRUE (svtest::endsWithin (
            std::chrono::seconds (60), [&] { opened = reader.open (c.file); },
            [&] { specials.releaseBlockedReaders(); }))
            << c.expected << ": the reader waited on the file";
        EXPECT_EQ (opened, c.expected);
        EXPECT_EQ (reader.getFilePath(), "");
        EXPECT_FALSE (reader.hasSource());
        EXPECT_EQ (reader.getLengthInSamples(), 0);

        auto block = filledBlock (1, 64, 7.0f);
        juce::AudioSourceChannelInfo info (&block, 0, 64);
        reader.readBlock (info, neverStop);
        EXPECT_EQ (block.getSample (0, 0), 7.0f) << c.expected;
    }
}

TEST (AnalysisFileReader, DecodesMp3Files)
{
    // JUCE reads MP3 but cannot write it. A run of silent MPEG-1 Layer III frames (128 kbit/s,
    // 44.1 kHz, mono, empty side information: 417 bytes each) stands in for an encoded file.
    svtest::TempFolder folder;
    const auto file = folder / "silence.mp3";
    constexpr int numFrames = 40;
    juce::MemoryBlock data;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const unsigned char header[] = {0xff, 0xfb, 0x90, 0xc0};
        data.append (header, sizeof (header));
        data.append (juce::MemoryBlock (413, true).getData(), 413);
    }

    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    ReaderSetup setup (1);
    auto& reader = setup.reader;
    ASSERT_EQ (reader.open (file), "");
    EXPECT_GT (reader.getLengthInSamples(), 0);
    EXPECT_LE (reader.getLengthInSamples(), numFrames * 1152);

    auto block = filledBlock (1, 2048, 7.0f);
    juce::AudioSourceChannelInfo info (&block, 0, 2048);
    reader.readBlock (info, neverStop);
    EXPECT_EQ (block.getMagnitude (0, 2048), 0.0f);
}

TEST (AnalysisFileReader, StopsAtTheEndAndLeavesFurtherBlocksUntouched)
{
    svtest::TempFolder folder;
    const auto file = writeTone (folder / "short.wav", 48000.0, 1, 3000);
    ReaderSetup setup (1);
    auto& reader = setup.reader;
    ASSERT_EQ (reader.open (file), "");
    const auto length = reader.getLengthInSamples();
    ASSERT_EQ (length, 2756); // 3000 / (48000 / 44100), rounded down

    auto block = filledBlock (1, 2048, 0.0f);
    juce::AudioSourceChannelInfo info (&block, 0, 2048);
    reader.readBlock (info, neverStop);
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, length); // capped, not 4096

    block = filledBlock (1, 2048, 7.0f);
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, length);
    EXPECT_EQ (block.getSample (0, 0), 7.0f);
    EXPECT_EQ (block.getSample (0, 2047), 7.0f);

    // A seek past the end is not even begun.
    reader.position = length + 100;
    reader.seekPending = true;
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, length + 100);
    EXPECT_EQ (block.getSample (0, 0), 7.0f);
}

TEST (AnalysisFileReader, GivesUpASeekWhenStoppedDuringThePreroll)
{
    svtest::TempFolder folder;
    const auto file = writeTone (folder / "tone.wav", 96000.0, 2, 96000);
    ReaderSetup setup (2);
    auto& reader = setup.reader;
    ASSERT_EQ (reader.open (file), "");

    // Blocks of 16 samples need four pre-roll reads; the stop comes before the third.
    auto block = filledBlock (2, 16, 7.0f);
    juce::AudioSourceChannelInfo info (&block, 0, 16);
    reader.position = 10000;
    reader.seekPending = true;
    int asked = 0;
    reader.readBlock (info, [&asked] { return ++asked > 2; });
    EXPECT_EQ (asked, 3);
    EXPECT_EQ (reader.position, 10000);

    // The pre-roll wrote into the block, but nothing was read as the block's audio: a reader that
    // went on would have advanced the position. Reading again without a seek continues from there.
    reader.readBlock (info, neverStop);
    EXPECT_EQ (reader.position, 10016);
}

TEST (AnalysisFileReader, PreparesOnlyWithCompleteSettingsAndFollowsNewOnes)
{
    svtest::TempFolder folder;
    const auto file = writeTone (folder / "tone.wav", 48000.0, 1, 48000);

    AnalysisFileReader reader;
    ASSERT_EQ (reader.open (file), "");
    EXPECT_NE (reader.getReader(), nullptr);
    EXPECT_FALSE (reader.hasSource()); // no settings yet: open succeeds but nothing can be read
    EXPECT_EQ (reader.getLengthInSamples(), 0);

    reader.targetSampleRate = analysisRate;
    reader.numChannels = 1;
    reader.prepare();
    EXPECT_FALSE (reader.hasSource()); // still no block size

    reader.blockSize = 512;
    reader.prepare();
    EXPECT_TRUE (reader.isResampling());
    EXPECT_EQ (reader.getLengthInSamples(), 44099);

    reader.targetSampleRate = 48000.0;
    reader.prepare();
    EXPECT_FALSE (reader.isResampling());
    EXPECT_EQ (reader.getRatio(), 1.0);
    EXPECT_EQ (reader.getLengthInSamples(), 48000);
}

TEST (AnalysisFileReader, HoldsTheRexLibraryWhileItLives)
{
    const auto before = sv_rex::getNumberOfStarts();
    {
        AnalysisFileReader first;
        AnalysisFileReader second;
        EXPECT_EQ (sv_rex::getNumberOfStarts(), before == 0 ? 1 : before);
    }
    EXPECT_EQ (sv_rex::getNumberOfStarts(), before);
}
