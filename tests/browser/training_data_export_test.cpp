// The training data files the export commands write: their quoting, labels and per-instrument
// lists, and what a failed write leaves.

#include <browser/sv_training_data_export.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace trainingdataexporttest
{
namespace
{
using TrainingDataExport::Item;
using TrainingDataExport::Tag;

using svtest::childNamesIn;
using SoundFiles = svtest::NamedSoundFiles;


// A default-constructed juce::Uuid holds a fresh random id, so these four differ from each other
// and change on each run. otherTag stays out of the list below so that items can carry a tag that
// is no instrument.
const juce::Uuid bassTag, synthBassTag, kickTag, otherTag;
// The order is neither alphabetical nor the order of the items' own tags, so expected output that
// follows one of those orders can't come from this list by accident.
const std::vector<Tag> instrumentTags{{kickTag, "Kick"}, {bassTag, "Bass"}, {synthBassTag, "Synth bass"}};
} // namespace

//==============================================================================
TEST (TrainingDataExport, PathsAreQuotedAsCsvFieldsAndTagNamesGiveFileNamesInsideTheFolder)
{
    // The quotes are there even when the path holds nothing that needs them.
    EXPECT_EQ (TrainingDataExport::quotePath (juce::File ("/s/kick.wav")), "\"/s/kick.wav\"");
    // A quote inside the path is doubled, while commas and spaces stay as they are because the
    // outer quotes cover them.
    EXPECT_EQ (TrainingDataExport::quotePath (juce::File ("/s/12\" vinyl, \"dusty\".wav")),
               "\"/s/12\"\" vinyl, \"\"dusty\"\".wav\"");

    // Each space turns into one underscore, so two spaces give two. Slashes, backslashes and
    // control characters are dropped and dots are kept: "../../etc/cron.d/x" loses its four
    // slashes and becomes "....etccron.dx". An empty result means that no file name can be made.
    // "/../" shows that this is judged after the dropping, since only ".." is left of it.
    const struct
    {
        const char* tagName;
        const char* fileName;
    } names[] = {
        {"Bass", "Bass.csv"},
        {"Synth bass", "Synth_bass.csv"},
        {"Synth  bass ", "Synth__bass_.csv"},
        {"../../etc/cron.d/x", "....etccron.dx.csv"},
        {"..\\..\\up", "....up.csv"},
        {"line\nbreak\ttab", "linebreaktab.csv"},
        {".", ""},
        {"..", ""},
        {"/", ""},
        {"/../", ""},
        {"", ""},
    };

    for (auto& name : names)
        EXPECT_EQ (TrainingDataExport::makeListFileName (name.tagName), name.fileName) << name.tagName;
}

TEST (TrainingDataExport, TheFileListHoldsTheExistingFilesInSelectionOrderAndReplacesTheTarget)
{
    SoundFiles sounds;
    // The name holds both quotes and non-ASCII letters, to check escaping and encoding together.
    // Snare goes before Kick in the items, so sorted output would fail the test.
    const auto snare = sounds.make (juce::String::fromUTF8 ("Snare \"tight\" \xc3\xa9t\xc3\xa9.wav"));
    const auto kick = sounds.make ("Kick.wav");

    svtest::TempFolder out;
    const auto target = out.get().getChildFile ("lists/list.csv"); // the folder is made
    // Of the five items only the first and last are existing files. A missing path, a folder and
    // an empty juce::File are left out without making the write fail.
    const std::vector<Item> items{{snare, {}},
                                  {sounds.folder.get().getChildFile ("gone.wav"), {}},
                                  {sounds.folder.get(), {}},
                                  {juce::File(), {}},
                                  {kick, {}}};

    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The old text must be longer in lines of its own kind than nothing at all: any of it left in
    // the target, before or after the new lines, breaks the exact comparison below.
    ASSERT_TRUE (target.replaceWithText ("an earlier list that is much longer than the new one\n"));

    const auto result = TrainingDataExport::writeFileList (target, items);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (svtest::readFileBytesAsText (target),
               TrainingDataExport::quotePath (snare) + "\n" + TrainingDataExport::quotePath (kick) + "\n");
    EXPECT_TRUE (svtest::readFileBytesAsText (target).contains (juce::String::fromUTF8 ("\"\"tight\"\" \xc3\xa9t\xc3\xa9")))
        << "UTF-8";
    EXPECT_EQ (childNamesIn (target.getParentDirectory()), juce::StringArray ("list.csv"))
        << "no temporary left";

    // A folder of that name is never replaced; a folder that cannot be made writes nothing.
    const auto taken = out.get().getChildFile ("taken.csv");
    ASSERT_TRUE (taken.createDirectory());
    EXPECT_TRUE (TrainingDataExport::writeFileList (taken, items).failed());
    EXPECT_TRUE (taken.isDirectory());

    // getChildFile only builds a path. Its parent here is the list written above, a regular file,
    // so no folder can be made there.
    const auto blocked = target.getChildFile ("inside a file.csv");
    const auto refused = TrainingDataExport::writeFileList (blocked, items);
    EXPECT_TRUE (refused.getErrorMessage().startsWith ("Could not save file, ")) << refused.getErrorMessage();
    // The refused write must not clear the way by replacing the file that stands where a folder is
    // needed.
    EXPECT_TRUE (target.existsAsFile());
}

TEST (TrainingDataExport, LabelledDataListsEachFilesInstrumentsInItsTagOrderAndTheSortedLabels)
{
    SoundFiles sounds;
    const auto layered = sounds.make ("Layered.wav");
    const auto plain = sounds.make ("Plain.wav");
    const auto reversed = sounds.make ("Reversed.wav");

    svtest::TempFolder out;
    ASSERT_TRUE (out.get().getChildFile ("DATA.csv").replaceWithText ("old data\nold data\nold data\n"));
    ASSERT_TRUE (out.get().getChildFile ("LABELS.csv").replaceWithText ("OLD\nOLD\nOLD\nOLD\n"));

    // The tag orders differ from instrumentTags on purpose: Reversed has synth bass before kick,
    // and its line must keep that order.
    const std::vector<Item> items{{layered, {otherTag, bassTag, synthBassTag}},
                                  {plain, {otherTag}},
                                  {reversed, {synthBassTag, kickTag}},
                                  {sounds.folder.get().getChildFile ("gone.wav"), {kickTag}}};

    ASSERT_TRUE (TrainingDataExport::writeLabelledData (out.get(), items, instrumentTags).wasOk());

    const auto q = [] (const juce::File& f) { return TrainingDataExport::quotePath (f); };
    // Labels are the tag names in upper case, each after a comma and a space. otherTag gives no
    // label, so Plain's line is only its path, and the missing file has no line even though it is
    // tagged.
    EXPECT_EQ (svtest::readFileBytesAsText (out.get().getChildFile ("DATA.csv")), q (layered) + ", BASS, SYNTH BASS\n" +
                                                                   q (plain) + "\n" + q (reversed) +
                                                                   ", SYNTH BASS, KICK\n");
    EXPECT_EQ (svtest::readFileBytesAsText (out.get().getChildFile ("LABELS.csv")), "BASS\nKICK\nSYNTH BASS\n");

    // Labels sort by character codes, and one line per tag even when two tags share a name.
    const std::vector<Tag> mixed{{juce::Uuid(), "snare"},
                                 {juce::Uuid(), "Zither"},
                                 {juce::Uuid(), "808"},
                                 {juce::Uuid(), "Snare"},
                                 {juce::Uuid(), "Bass"}};
    // Upper case comes before sorting, so "snare" and "Snare" both give SNARE and end up side by
    // side. Digits have lower codes than letters, which puts 808 first.
    EXPECT_EQ (TrainingDataExport::makeLabelLines (TrainingDataExport::makeLabels (mixed)),
               juce::StringArray ({"808", "BASS", "SNARE", "SNARE", "ZITHER"}));

    // A folder in the place of either file: neither is written.
    svtest::TempFolder blocked;
    ASSERT_TRUE (blocked.get().getChildFile ("LABELS.csv").createDirectory());
    EXPECT_TRUE (TrainingDataExport::writeLabelledData (blocked.get(), items, instrumentTags).wasOk());
    // DATA.csv is absent although its own name was free, so the two files stay a matching pair.
    EXPECT_EQ (childNamesIn (blocked.get()), juce::StringArray ("LABELS.csv"));
}

TEST (TrainingDataExport, ListsByInstrumentListAFileUnderEachOfItsTagsAndSameNamedTagsShareAFile)
{
    SoundFiles sounds;
    const auto layered = sounds.make ("Layered.wav");
    const auto sub = sounds.make ("Sub.wav");
    const auto kick = sounds.make ("Kick.wav");
    const juce::Uuid underscoredTag, escapingTag, unnamedTag;

    auto tags = instrumentTags;
    tags.push_back ({underscoredTag, "Synth_bass"}); // the same file name as "Synth bass"
    // Dropping the slash gives "..Escape.csv", an ordinary name inside the folder.
    tags.push_back ({escapingTag, "../Escape"});
    // An empty name gives no file name, so this tag gets no list, and Sub still appears under its
    // other two tags.
    tags.push_back ({unnamedTag, ""});
    // Kick carries the null id as well, yet no Null.csv is expected: a null id never counts as a
    // match.
    tags.push_back ({juce::Uuid::null(), "Null"});

    const std::vector<Item> items{{layered, {bassTag, synthBassTag, otherTag}},
                                  {sub, {underscoredTag, escapingTag, unnamedTag}},
                                  {kick, {kickTag, juce::Uuid::null()}},
                                  {sounds.folder.get().getChildFile ("gone.wav"), {bassTag}}};

    svtest::TempFolder parent;
    const auto out = parent.get().getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (out.getChildFile ("Bass.csv").replaceWithText ("a list from before\nand more\n"));

    // The returned array holds one message per list that failed. Skipped tags and missing files
    // are not failures.
    EXPECT_TRUE (TrainingDataExport::writeInstrumentLists (out, items, tags).isEmpty());

    const auto q = [] (const juce::File& f) { return TrainingDataExport::quotePath (f) + "\n"; };
    EXPECT_EQ (childNamesIn (out),
               juce::StringArray ({"..Escape.csv", "Bass.csv", "Kick.csv", "Synth_bass.csv"}));
    EXPECT_EQ (childNamesIn (parent.get()), juce::StringArray ("out")) << "nothing outside the folder";
    EXPECT_EQ (svtest::readFileBytesAsText (out.getChildFile ("Bass.csv")), q (layered));
    // Both tags lead to this one file, so it gathers Layered from one and Sub from the other
    // instead of the later list replacing the earlier.
    EXPECT_EQ (svtest::readFileBytesAsText (out.getChildFile ("Synth_bass.csv")), q (layered) + q (sub));
    EXPECT_EQ (svtest::readFileBytesAsText (out.getChildFile ("Kick.csv")), q (kick));
    EXPECT_EQ (svtest::readFileBytesAsText (out.getChildFile ("..Escape.csv")), q (sub));

    // A list that cannot be written does not keep the others back.
    svtest::TempFolder second;
    // Kick is the first tag in the list, so its blocked file tests that the work goes on to the
    // tags after it.
    ASSERT_TRUE (second.get().getChildFile ("Kick.csv").createDirectory());
    const auto errors = TrainingDataExport::writeInstrumentLists (second.get(), items, tags);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("Could not save file, ")) << errors[0];
    EXPECT_TRUE (second.get().getChildFile ("Bass.csv").existsAsFile());

    // No instrument tags, no files.
    svtest::TempFolder none;
    EXPECT_TRUE (TrainingDataExport::writeInstrumentLists (none.get(), items, {}).isEmpty());
    EXPECT_TRUE (childNamesIn (none.get()).isEmpty());
}

TEST (TrainingDataExport, AWriteThatFailsPartWayLeavesTheEarlierFileWhole)
{
    // Both lists outgrow the limit below, whatever the temporary folder's path: a short one,
    // which the stream holds until it is flushed at the end, and a long one written on the way.
    const struct
    {
        const char* what;
        int numItems;
    } lists[] = {
        {"a list of a few kilobytes", 120},
        {"a list many times the limit", 1200},
    };

    constexpr int limit = 4096;

    for (const auto& list : lists)
    {
        SCOPED_TRACE (list.what);
        SoundFiles sounds;
        std::vector<Item> items;

        for (int i = 0; i < list.numItems; ++i)
            items.push_back ({sounds.make ("sound " + juce::String (i) + ".wav"), {}});

        // Guards the setup: a list that fitted the limit would prove nothing. With 120 items it
        // needs about 42 characters a line. Length counts characters, and UTF-8 uses at least one
        // byte for each, so the file is no smaller than this.
        ASSERT_GT (TrainingDataExport::makeFileList (items).joinIntoString ("\n").length(), limit + 1000);

        svtest::TempFolder out;
        const auto target = out.get().getChildFile ("list.csv");
        // The explicit "\n" keeps the bytes on disk equal to the text compared after the failed
        // write.
        ASSERT_TRUE (target.replaceWithText ("the earlier list\n", false, false, "\n"));

        // The system refuses to let any file grow past the limit while the list is written.
        rlimit before{};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &before), 0);
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns
        // an error instead, which is what the code under test has to handle. This must come before
        // the limit is lowered.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // Only the soft limit is changed. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        rlimit small = before;
        small.rlim_cur = limit;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

        const auto result = TrainingDataExport::writeFileList (target, items);

        // The limit applies to the whole process, so it is lifted before any check can return
        // early or write output, and before the signal gets its old handler back.
        setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not save file, ")) << result.getErrorMessage();
        EXPECT_EQ (svtest::readFileBytesAsText (target), "the earlier list\n");
        EXPECT_EQ (childNamesIn (out.get()), juce::StringArray ("list.csv")) << "the partial temporary is gone";

        // Without the limit the same list is written.
        ASSERT_TRUE (TrainingDataExport::writeFileList (target, items).wasOk());
        // trimEnd removes the last line break, which would otherwise count as one more, empty
        // line.
        EXPECT_EQ (juce::StringArray::fromLines (svtest::readFileBytesAsText (target).trimEnd()).size(), list.numItems);
    }
}
} // namespace trainingdataexporttest
