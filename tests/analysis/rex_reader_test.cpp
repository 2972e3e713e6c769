#include <analysis/sv_analysis_file_reader.h>
#include <foundation/sv_rex_library.h>
#include <rex/sv_rex_fixture.h>
#include <rex/sv_rex_stand_in.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace rexreadertest
{
// One bar of 4/4 at 120 beats per minute in one slice: 96000 frames at 48 kHz.
juce::File writeLoop (const juce::File& file, uint32_t channels, uint32_t sampleRate, uint32_t frames)
{
    const auto loop =
        sv_rex::makeEvenlySlicedLoop (channels, sampleRate, 120000, 4 * kREXTicksPerQuarter, 1,
                                      [frames] (int, int frame, int channel)
                                      { return channel == 0 ? (float)frame / (float)frames : -0.25f; });
    const auto bytes = sv_rex::writeFixture (loop);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
} // namespace rexreadertest

// REX loops go through the same reader as every other file, at the analysis rate.
TEST (AnalysisFileReaderRex, ReadsOurLoopFixturesAndRefusesRealRexFiles)
{
    svtest::TempFolder folder;
    const auto loop = rexreadertest::writeLoop (folder / "bar.rx2", 2, 48000, 96000);
    const auto truncated = folder / "short.rx2";
    juce::MemoryBlock loopBytes;
    ASSERT_TRUE (loop.loadFileAsData (loopBytes));
    truncated.replaceWithData (loopBytes.getData(), 30); // the header promises more frames than follow
    const auto real = folder / "real.rex";
    real.replaceWithText ("CAT ....REX2HEAD"); // what a REX file from the proprietary tools begins with

    AnalysisFileReader reader;
    reader.targetSampleRate = 44100.0;
    reader.blockSize = 2048;
    reader.numChannels = 2;

    ASSERT_EQ (reader.open (loop), "");
    EXPECT_TRUE (reader.isResampling());
    EXPECT_EQ (reader.getLengthInSamples(), 88199); // 96000 frames at 48 kHz, as any other file

    juce::AudioBuffer<float> block (2, 2048);
    reader.readBlock (juce::AudioSourceChannelInfo (&block, 0, 2048), [] { return false; });
    EXPECT_NEAR (block.getSample (1, 1000), -0.25f, 1.0e-3f);
    EXPECT_NEAR (block.getSample (0, 1000), 1000.0f * 48000.0f / 44100.0f / 96000.0f, 1.0e-3f);

    EXPECT_EQ (reader.open (truncated), "couldn't open file short.rx2");
    EXPECT_EQ (reader.open (real), "couldn't open file real.rex");
}

TEST (RexLibraryReference, StartsOnceAndStopsWithTheLastReference)
{
    const auto before = sv_rex::getNumberOfStarts();
    {
        RexLibraryReference first;
        EXPECT_TRUE (first.hasStarted());
        EXPECT_EQ (sv_rex::getNumberOfStarts(), before == 0 ? 1 : before);
        {
            RexLibraryReference second;
            EXPECT_EQ (sv_rex::getNumberOfStarts(), before == 0 ? 1 : before);
            EXPECT_EQ (second.getFileExtensions(), juce::StringArray (".rcy", ".rx2", ".rex2", ".rex"));
        }
        EXPECT_EQ (sv_rex::getNumberOfStarts(), before == 0 ? 1 : before);
    }
    EXPECT_EQ (sv_rex::getNumberOfStarts(), before);
}
