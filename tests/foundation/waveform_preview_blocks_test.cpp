// Previews computed from audio handed over block by block, as long files are read.

#include "wav_fixture.h"

#include <common/sv_test_support.h>
#include <foundation/sv_waveform_preview_data.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
constexpr double rate = 44100.0;
// computeFromFile takes no crossovers, so the comparison with it below holds only while these
// values give the same bands as its own.
const std::array<double, 2> blockCrossovers{200.0, 3500.0};

/** The plain way: the whole file decoded into one buffer, then computed at once. */
WaveformPreviewData computeFromWholeFile (juce::AudioFormatReader& reader)
{
    // Not const, because compute mixes the channels down into channel 0 of the buffer it is given.
    juce::AudioBuffer<float> audio ((int)reader.numChannels, (int)reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&audio, 0, audio.getNumSamples(), 0, true, true));
    return WaveformPreviewData::compute (blockCrossovers, audio, reader.sampleRate);
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader returned owns the stream. With true, the stream is also deleted when the format
    // refuses it, and the result is null, which callers must check.
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (file.createInputStream().release(), true));
}

class WaveformPreviewBlocks : public ::testing::Test
{
protected:
    // Outlives the readers local to a test body, so their streams are closed before the folder
    // goes.
    svtest::TempFolder folder;
};
} // namespace

TEST_F (WaveformPreviewBlocks, AnySplitOfTheAudioGivesTheWholeComputation)
{
    struct Case
    {
        int channels, length, chunk;
    };

    // Lengths that are and are not multiples of 200 columns; chunks smaller than a column, ones
    // that straddle column ends, and one larger than the audio.
    const Case cases[] = {
        {1, 1003, 1}, {2, 1003, 7}, {2, 44100 * 3 + 7, 661}, {3, 44100 * 2, 4096}, {1, 20000, 50000}};

    // For example, 132307 frames make columns of 662, so chunks of 661 end one frame earlier in
    // each successive column. With 20000 frames the chunk of 50000 gives a single block.
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.length) +
                      " frames, chunks of " + juce::String (c.chunk));
        const auto audio = svtest::makeVariedAudio (c.channels, c.length, rate);

        // compute overwrites channel 0 with the mix, so it gets a copy and the chunks below are
        // still cut from the unmixed audio.
        auto whole = audio;
        const auto expected = WaveformPreviewData::compute (blockCrossovers, whole, rate);

        // The total length is needed up front because it sets the column length: 1003 frames over
        // 200 columns round up to 6 each.
        WaveformPreviewData::Builder builder (blockCrossovers, c.length, rate);
        juce::AudioBuffer<float> chunk (c.channels, c.chunk);

        for (int start = 0; start < c.length; start += c.chunk)
        {
            // The last block may be short: 1003 frames in sevens leave 2. The rest of the chunk
            // then holds old samples, which addBlock must ignore by going by count.
            const auto count = std::min (c.chunk, c.length - start);

            for (int ch = 0; ch < c.channels; ++ch)
                chunk.copyFrom (ch, 0, audio, ch, start, count);

            // Blocks must arrive in order and without gaps, since the band filters carry their
            // state from one block into the next.
            builder.addBlock (chunk, count);
        }

        const auto result = builder.getResult();
        EXPECT_EQ (result.state, 1);
        EXPECT_EQ (result.columns, expected.columns);
    }
}

TEST_F (WaveformPreviewBlocks, FilesReadInBlocksGiveTheWholeFileResult)
{
    struct Case
    {
        int channels, length, bits, blockFrames;
    };

    const Case cases[] = {{2, 44100 * 4 + 123, 16, 32768}, {1, 44100 * 2, 24, 1000}, {2, 9999, 32, 64}};

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bit, " + juce::String (c.length) + " frames, blocks of " +
                      juce::String (c.blockFrames));
        // Each pass reuses this name. The reader is destroyed at the end of the pass, which closes
        // the file before it is written again.
        const auto file = folder.get().getChildFile ("varied.wav");
        ASSERT_TRUE (
            svtest::writeTestWav (file, svtest::makeVariedAudio (c.channels, c.length, rate), rate, c.bits));

        const auto reader = openWav (file);
        ASSERT_NE (reader, nullptr);
        // Taken from the decoded file rather than the generated audio, because 16 and 24 bit
        // storage rounds the samples and could shift a column value.
        const auto expected = computeFromWholeFile (*reader);
        ASSERT_EQ (WaveformPreviewData::getUsableLength (*reader, file.getSize()), c.length);

        const auto result =
            WaveformPreviewData::computeFromReader (blockCrossovers, *reader, c.length, c.blockFrames);
        EXPECT_EQ (result.state, 1);
        EXPECT_EQ (result.columns, expected.columns);
        EXPECT_EQ (WaveformPreviewData::computeFromFile (file).columns, expected.columns);
    }
}

TEST_F (WaveformPreviewBlocks, AHeaderPromisingMoreThanTheFileHoldsIsCutToTheFile)
{
    const int frames = 10000;
    const auto file = folder.get().getChildFile ("cut.wav");
    ASSERT_TRUE (svtest::writeTestWav (file, svtest::makeVariedAudio (2, frames, rate), rate, 16));

    // The data chunk's size field, raised to claim about 2 GB of samples in a 40 kB file.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    int offset = -1;

    // Starts past the 12 bytes of "RIFF", size and "WAVE"; the bound keeps both the tag and its
    // four size bytes inside the block.
    for (int i = 12; i + 8 <= (int)bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "data", 4) == 0)
            offset = i;

    ASSERT_GT (offset, 0);
    const juce::uint32 claimed = 0x7ffffff0;
    auto* sizeField = static_cast<juce::uint8*> (bytes.getData()) + offset + 4;

    for (int b = 0; b < 4; ++b)
        sizeField[b] = (juce::uint8) (claimed >> (8 * b)); // little-endian
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    // Guards the premise: if the reader had already cut the length, the checks below would prove
    // nothing about getUsableLength.
    ASSERT_GT (reader->lengthInSamples, (juce::int64)frames * 100) << "the header's claim reaches the reader";

    const auto usable = WaveformPreviewData::getUsableLength (*reader, file.getSize());
    // A range, since header bytes may be counted as audio. At 4 bytes a frame, a 44-byte header
    // would allow 10011 frames instead of 10000.
    EXPECT_GE (usable, frames);
    EXPECT_LE (usable, file.getSize() / 4);
    EXPECT_EQ (WaveformPreviewData::computeFromFile (file).state, 1);
}

TEST_F (WaveformPreviewBlocks, AStopBetweenBlocksComputesNothing)
{
    const auto file = folder.get().getChildFile ("stop.wav");
    ASSERT_TRUE (svtest::writeTestWav (file, svtest::makeVariedAudio (1, 50000, rate), rate, 16));
    const auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);

    int asked = 0;
    // The third question stops the run, so only two of the 50 blocks are computed.
    const auto result = WaveformPreviewData::computeFromReader (blockCrossovers, *reader, 50000, 1000,
                                                                [&] { return ++asked == 3; });

    // State 0 is "no data", which is stored as an empty block, unlike state 2 for an unreadable
    // file.
    EXPECT_EQ (result.state, 0);
    EXPECT_EQ (asked, 3) << "asked before every block, and not again once stopped";
}
