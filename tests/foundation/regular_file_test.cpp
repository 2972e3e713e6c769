// Reading a user's file only when it is a regular file: a pipe, a socket, a device and broken or
// looping links are refused with their reason, at once, by the look, the open and the audio
// reader alike; real files and links to them read as before.

#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <foundation/sv_regular_file.h>

#include <gtest/gtest.h>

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
