// Dragging files, folders and library items onto a user-content folder, with real files in a
// temporary folder: where copies go, what the library records, and what is refused.

#include "uc_test_library.h"
#include "worker_fixture.h"

#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <usercontent/sv_uc_dragged_add.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using uctest::userContentFlag;

class DraggedAddTest : public ::testing::Test
{
protected:
    DraggedAddTest()
    {
        rootFolder = temp / "Library";
        rootFolder.createDirectory();
        root = library.addRoot (rootFolder);
    }

    /** A folder row below the parent, with its folder on disk. */
    juce::Uuid addFolder (const juce::Uuid& parent, const juce::String& name)
    {
        const auto uuid = library.addFolder (parent, name);
        EXPECT_TRUE (library.item (uuid).getFile().createDirectory().wasOk());
        return uuid;
    }

    /** A file row below the parent, with its file on disk holding the text and a fingerprint of
        its own (the library copies only files whose content is known).
    */
    juce::Uuid addFile (const juce::Uuid& parent, const juce::String& name,
                        const juce::String& content = "sound", juce::uint64 flags = userContentFlag)
    {
        const auto uuid = library.addFile (parent, name, flags);
        EXPECT_TRUE (library.item (uuid).getFile().replaceWithText (content));
        library.item (uuid).setHash ("fingerprint-" + juce::Uuid().toString(), 0, true);
        return uuid;
    }

    /** Runs one drag-in on this thread, as a pool thread would. */
    void drop (const juce::Uuid& target, const juce::Uuid& source, const juce::String& path = {})
    {
        UCDraggedFileAdd job (target, source, path, 0, library.database, &channel);
        EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    }

    juce::StringArray childNames (const juce::Uuid& folder)
    {
        juce::StringArray names;

        for (const auto& child : library.item (folder).getChildren (CloudItem::allChildren))
            names.add (child.getName());

        names.sort (false);
        return names;
    }

    static juce::StringArray namesOnDisk (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::no))
            names.add (child.getFileName());

        names.sort (false);
        return names;
    }

    bool noticeShown (const juce::String& title) const
    {
        return std::any_of (notices.shown.begin(), notices.shown.end(),
                            [&] (const auto& shown) { return shown.title == title; });
    }

    svtest::TempFolder temp;
    svtest::RecordingNotify notices;
    uctest::TestLibrary library;
    workertest::WorkerLogRecorder channel;
    juce::File rootFolder;
    juce::Uuid root;
};

//==============================================================================
TEST (DraggedAddNames, ClashesTakeTheNextBracketNumberBeforeTheExtension)
{
    struct Case
    {
        juce::StringArray existing;
        juce::String dropped;
        bool isFolder;
        juce::String expected;
    };

    const Case cases[] = {
        {{}, "kick.wav", false, "kick.wav"},
        {{"kick.wav"}, "kick.wav", false, "kick(2).wav"},
        {{"kick.wav", "kick(2).wav"}, "kick.wav", false, "kick(3).wav"},
        {{"loop.v2.wav"}, "loop.v2.wav", false, "loop.v2(2).wav"},
        {{"README"}, "README", false, "README(2)"},
        {{"Drums.v2"}, "Drums.v2", true, "Drums.v2(2)"},
        // The file system tells these apart, so they do not clash.
        {{"Kick.wav"}, "kick.wav", false, "kick.wav"},
    };

    for (const auto& c : cases)
    {
        svtest::TempFolder temp;
        const auto folder = temp / "target";
        const auto sources = temp / "sources";
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (sources.createDirectory().wasOk());

        for (const auto& name : c.existing)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

        const auto source = sources.getChildFile (c.dropped);
        ASSERT_TRUE (c.isFolder ? source.createDirectory().wasOk() : source.replaceWithText ("y"));

        EXPECT_EQ (UCDraggedFileAdd::getFreeDestination (folder, source).getFileName(), c.expected)
            << c.dropped << " among " << c.existing.joinIntoString (", ");
    }
}

//==============================================================================
TEST_F (DraggedAddTest, FileFromDiskIsCopiedUnderAFreeNameAndLeftForTheScanner)
{
    const auto outside = temp / "elsewhere";
    outside.createDirectory();
    const auto kick = outside.getChildFile ("kick.wav");
    kick.replaceWithText ("new kick");
    addFile (root, "kick.wav", "old kick");

    drop (root, juce::Uuid::null(), kick.getFullPathName());

    EXPECT_EQ (rootFolder.getChildFile ("kick.wav").loadFileAsString(), "old kick");
    EXPECT_EQ (rootFolder.getChildFile ("kick(2).wav").loadFileAsString(), "new kick");
    EXPECT_EQ (childNames (root), juce::StringArray ("kick.wav"))
        << "the scanner records the copy, not the job";
    EXPECT_TRUE (kick.existsAsFile()) << "a copy, not a move";
}

TEST_F (DraggedAddTest, MissingPathAndFileTargetAreLoggedAndChangeNothing)
{
    const auto file = addFile (root, "one.wav");

    drop (file, juce::Uuid::null(), (temp / "elsewhere.wav").getFullPathName());
    EXPECT_EQ (channel.linesContaining ("Cannot drag to item that is not a folder. ").size(), 1);

    drop (root, juce::Uuid::null(), (temp / "gone.wav").getFullPathName());
    EXPECT_EQ (channel.linesContaining ("Cannot add non-existant file to User Content.").size(), 1);

    EXPECT_EQ (namesOnDisk (rootFolder), juce::StringArray ("one.wav"));
}

TEST_F (DraggedAddTest, PipesSocketsAndDevicesAreNeverCopiedAndNothingWaitsOnThem)
{
    using namespace std::chrono_literals;
    const svtest::SpecialFileTree tree (temp / "Dragged");
    ASSERT_TRUE (tree.isMade());
    const auto release = [&] { tree.releaseBlockedReaders(); };

    // One at a time: each is refused with its reason.
    for (const auto* name : {"pipe.wav", "socket.wav", "zero.wav"})
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (svtest::endsWithin (
            60s, [&] { drop (root, juce::Uuid::null(), (tree / name).getFullPathName()); }, release))
            << "the copy waited on the file";
        EXPECT_EQ (channel
                       .linesContaining ("Cannot add " + juce::String (name) +
                                         " to User Content: not a regular file")
                       .size(),
                   1);
    }

    EXPECT_TRUE (namesOnDisk (rootFolder).isEmpty());

    // The whole folder: its real files (and the link to one) are copied, the rest left behind.
    ASSERT_TRUE (svtest::endsWithin (
        60s, [&] { drop (root, juce::Uuid::null(), tree.getFolder().getFullPathName()); }, release));
    EXPECT_EQ (namesOnDisk (rootFolder.getChildFile ("Dragged")),
               juce::StringArray ("kick link.wav", "kick.wav", "snare.wav"));
}

TEST_F (DraggedAddTest, DiskFolderIntoItselfOrBelowIsRefusedWithANotice)
{
    const auto sub = addFolder (root, "Sub");
    const auto deeper = addFolder (sub, "Deeper");
    const auto subFolder = library.item (sub).getFile();

    struct Case
    {
        juce::Uuid target;
        juce::File dropped;
    };

    for (const auto& c : {Case{sub, subFolder}, Case{deeper, subFolder}, Case{deeper, rootFolder}})
    {
        notices.shown.clear();
        drop (c.target, juce::Uuid::null(), c.dropped.getFullPathName());

        EXPECT_TRUE (noticeShown (UCDraggedFileAdd::selfCopyTitle)) << c.dropped.getFullPathName();
    }

    EXPECT_EQ (namesOnDisk (subFolder), juce::StringArray ("Deeper"));
    EXPECT_TRUE (namesOnDisk (library.item (deeper).getFile()).isEmpty());
}

TEST_F (DraggedAddTest, FolderLinksBackIntoTheCopyAreNotFollowed)
{
    const auto source = temp / "Kit";
    source.getChildFile ("Snares").createDirectory();
    source.getChildFile ("Snares/snare.wav").replaceWithText ("s");
    const auto outside = temp / "Shared";
    outside.createDirectory();
    outside.getChildFile ("hat.wav").replaceWithText ("h");

    // One link back to the top of the copy, one to a folder that is not part of it.
    ASSERT_EQ (::symlink (source.getFullPathName().toRawUTF8(),
                          source.getChildFile ("Snares/loop").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          source.getChildFile ("shared").getFullPathName().toRawUTF8()),
               0);

    drop (root, juce::Uuid::null(), source.getFullPathName());

    const auto copy = rootFolder.getChildFile ("Kit");
    EXPECT_TRUE (copy.getChildFile ("Snares/snare.wav").existsAsFile());
    EXPECT_FALSE (copy.getChildFile ("Snares/loop").exists());
    EXPECT_TRUE (copy.getChildFile ("shared/hat.wav").existsAsFile());
}

//==============================================================================
TEST_F (DraggedAddTest, LibraryFileClashingWithAnotherFileGetsTheNextName)
{
    const auto other = library.addRoot (
        [this]
        {
            auto f = temp / "Other";
            f.createDirectory();
            return f;
        }());
    const auto source = addFile (other, "kick.wav", "dragged");
    const auto existing = addFile (root, "kick.wav", "mine");

    drop (root, source);

    EXPECT_EQ (childNames (root), juce::StringArray ({"kick(2).wav", "kick.wav"}));
    EXPECT_EQ (rootFolder.getChildFile ("kick(2).wav").loadFileAsString(), "dragged");
    EXPECT_EQ (rootFolder.getChildFile ("kick.wav").loadFileAsString(), "mine");
}

TEST_F (DraggedAddTest, UnrecordedFileOnDiskIsNotOverwrittenByALibraryCopy)
{
    const auto otherFolder = temp / "Other";
    otherFolder.createDirectory();
    const auto source = addFile (library.addRoot (otherFolder), "clap.wav", "dragged");
    rootFolder.getChildFile ("clap.wav").replaceWithText ("not indexed yet");

    drop (root, source);

    EXPECT_EQ (rootFolder.getChildFile ("clap.wav").loadFileAsString(), "not indexed yet");
    EXPECT_EQ (rootFolder.getChildFile ("clap(2).wav").loadFileAsString(), "dragged");
    EXPECT_EQ (childNames (root), juce::StringArray ("clap(2).wav"));
}

TEST_F (DraggedAddTest, SameFileByFingerprintOnlyGainsTheDraggedTags)
{
    const auto otherFolder = temp / "Other";
    otherFolder.createDirectory();
    const auto source = addFile (library.addRoot (otherFolder), "kick.wav", "same");
    const auto existing = addFile (root, "kick.wav", "same");
    library.item (existing).setHash ("cafe0123456789", 0, true);
    library.item (source).setHash ("cafe0123456789", 0, true);
    const juce::Uuid tag;
    ASSERT_TRUE (library.item (source).assignTag (tag));

    drop (root, source);

    EXPECT_EQ (childNames (root), juce::StringArray ("kick.wav"));
    const auto tags = library.item (existing).getTagUuids();
    EXPECT_NE (std::find (tags.begin(), tags.end(), tag), tags.end());
}

TEST_F (DraggedAddTest, LibraryFolderMergesIntoAFolderOfTheSameName)
{
    const auto otherFolder = temp / "Other";
    otherFolder.createDirectory();
    const auto sourceDrums = addFolder (library.addRoot (otherFolder), "Drums");
    addFile (sourceDrums, "snare.wav", "s");
    const auto drums = addFolder (root, "Drums");
    addFile (drums, "kick.wav", "k");

    drop (root, sourceDrums);

    EXPECT_EQ (childNames (root), juce::StringArray ("Drums"));
    EXPECT_EQ (childNames (drums), juce::StringArray ({"kick.wav", "snare.wav"}));
    EXPECT_EQ (rootFolder.getChildFile ("Drums/snare.wav").loadFileAsString(), "s");
}

TEST_F (DraggedAddTest, LibraryFolderIntoItsOwnSubFolderIsRefused)
{
    const auto drums = addFolder (root, "Drums");
    const auto inner = addFolder (drums, "Inner");
    addFile (drums, "kick.wav");

    drop (inner, drums);

    EXPECT_TRUE (noticeShown (UCDraggedFileAdd::selfCopyTitle));
    EXPECT_TRUE (childNames (inner).isEmpty());
    EXPECT_TRUE (namesOnDisk (library.item (inner).getFile()).isEmpty());
}

TEST_F (DraggedAddTest, FolderWithAFileNotDownloadedIsRefusedBeforeAnythingIsCopied)
{
    const auto otherFolder = temp / "Other";
    otherFolder.createDirectory();
    const auto pack = addFolder (library.addRoot (otherFolder), "Pack");
    addFile (pack, "here.wav");
    library.addFile (pack, "not-here.wav");

    drop (root, pack);

    EXPECT_TRUE (noticeShown (UCDraggedFileAdd::downloadTitle));
    EXPECT_TRUE (childNames (root).isEmpty());
    EXPECT_TRUE (namesOnDisk (rootFolder).isEmpty());
}

TEST_F (DraggedAddTest, FileAwaitingAnalysisIsCopiedOnDiskOnly)
{
    const auto otherFolder = temp / "Other";
    otherFolder.createDirectory();
    const auto source = addFile (library.addRoot (otherFolder), "tom.wav", "t",
                                 userContentFlag | CloudItemFlags::mask (CloudItemFlags::ANALYSIS_BIT_1));
    addFile (root, "tom.wav", "mine");

    drop (root, source);

    EXPECT_EQ (rootFolder.getChildFile ("tom(2).wav").loadFileAsString(), "t");
    EXPECT_EQ (childNames (root), juce::StringArray ("tom.wav"));
    EXPECT_EQ (channel.linesContaining ("Could not create CloudItem via direct add.").size(), 1);
}
} // namespace
