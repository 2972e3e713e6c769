// The cloud storage thread: names for copies, the duplicate-name question and its answers,
// copies refused when a folder would go into itself, folder links that lead back into a walk,
// and the progress dialog, whose timer is ticked by hand. Jobs run on the test's thread.

#include "uc_test_library.h"

#include <usercontent/sv_uc_storage.h>

#include <unistd.h>

namespace
{
using uctest::TestLibrary;

// Items added with this flag count as cloud storage content, which decides whether a folder is
// moved or copied and whether it can be deleted.
constexpr juce::uint64 storageFlag = CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);

/** Records as RecordingNotify does and answers three-button questions with a chosen button. */
class AnsweringNotify : public svtest::RecordingNotify
{
public:
    // The callback runs before this function returns, so a request has its answer, and its jobs
    // are queued, by the time addToCloudStorage() comes back. The question is recorded first, with
    // -1 and 0 in the fields that have no counterpart here.
    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String&, const juce::String&, const juce::String&, int width,
                                         ResultCallback onResult, int) override
    {
        shown.push_back ({-1, 0, title, message, width});
        onResult (answer);
        return nullptr;
    }

    // For the duplicate-name question the first button leaves the clashing entries out, the second
    // replaces the old children and the third keeps both. A test sets this before it makes the
    // request.
    ButtonResult answer = firstButton;
};

// Stands in for the window that shows the progress dialog. It keeps the last values it was given,
// so a test can tell a dialog that was shown again from one that was merely updated.
class RecordingDialogHost : public UcDialogHost
{
public:
    void showProgressDialog (const juce::String& title, const juce::String& message,
                             std::function<void()> onCancel) override
    {
        ++shows;
        shownTitle = title;
        shownMessage = message;
        // Kept so that a test can press Cancel by calling it.
        cancel = std::move (onCancel);
        visible = true;
    }

    void setProgressDialogProgress (double value) override { progress = value; }
    void hideProgressDialog() override { visible = false; }

    int shows = 0;
    bool visible = false;
    // Starts below the range of a progress value, so a reported 0.0 can be told from no report at
    // all.
    double progress = -1.0;
    juce::String shownTitle, shownMessage;
    std::function<void()> cancel;
};

// Holds a library with one flagged cloud storage folder as the target. A request made through
// storage asks its questions at once but leaves its work queued, so a test can look at the
// questions and the job count before it runs the jobs.
class CloudStorageTest : public ::testing::Test
{
protected:
    CloudStorageTest()
    {
        // Without this the jobs would not wait for runPendingJobs(), and the counts of pending
        // jobs checked below would depend on timing.
        storage.keepJobsForCaller (true);
        target = library.addFolder (SpecialUuids::rootItem, "Cloud Storage", storageFlag);
    }

    // Returns the names in case-sensitive order, so expected lists do not depend on the order in
    // which the database gives the children. An opening bracket sorts before a dot: kick(copy).wav
    // comes before kick.wav.
    juce::StringArray childNames (const juce::Uuid& folder)
    {
        juce::StringArray names;

        for (const auto& child : library.item (folder).getChildren (CloudItem::allChildren))
            names.add (child.getName());

        names.sort (false);
        return names;
    }

    // Creates missing parent folders too, so files of the same name can be made in different
    // folders. The text is 5 bytes long, a size the test of running out of storage counts on.
    juce::File makeFile (const juce::String& relativePath)
    {
        const auto file = temp / relativePath;
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("audio");
        return file;
    }

    // An entry names its source in one of two ways: a path with a null UUID, or a UUID with an
    // empty path.
    static UcStorageEntry pathEntry (const juce::File& file) { return {juce::Uuid::null(), file.getFullPathName()}; }
    static UcStorageEntry itemEntry (const juce::Uuid& uuid) { return {uuid, {}}; }

    svtest::TempFolder temp;
    AnsweringNotify notices;
    TestLibrary library;
    // Declared after library because its initialiser uses the database; members are destroyed in
    // reverse order, so the database also outlives it.
    UcStorage storage{library.database, nullptr, nullptr, nullptr};
    juce::Uuid target;
};

//==============================================================================
TEST_F (CloudStorageTest, CopiesGetCopyMarksBeforeTheExtension)
{
    for (auto* name : {"kick.wav", "kick(copy).wav", "loop", "a.b.wav", "a.b(copy).wav", "a.b(copy)(copy).wav", ".hidden"})
        library.addFile (target, name, storageFlag);

    // A mark is added until the name is free: kick.wav and kick(copy).wav are taken, so kick.wav
    // gets two marks, and a.b.wav needs three. The extension starts at the last dot, which puts
    // the mark of .hidden in front of the whole name. KICK.wav counts as free beside kick.wav, so
    // the comparison heeds case.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"kick.wav", "kick(copy)(copy).wav"}, {"snare.wav", "snare.wav"},       {"loop", "loop(copy)"},
        {"a.b.wav", "a.b(copy)(copy)(copy).wav"}, {"KICK.wav", "KICK.wav"}, {".hidden", "(copy).hidden"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (storage.uniqueChildName (library.item (target), c.name), c.expected) << c.name;
}

TEST_F (CloudStorageTest, ByteSizesUseBinaryUnits)
{
    // Sizes below 1024 are given as a bare number, without unit or decimals. From there on each
    // unit is 1024 of the one before, so 1536 gives 1.50 Kb. Tb is the largest unit, which is why
    // 2048 of them stay in Tb, and a negative size is scaled by its magnitude and keeps its sign.
    // The casts make the shifts 64 bits wide.
    const struct
    {
        juce::int64 bytes;
        const char* expected;
    } cases[] = {
        {0, "0"}, {1023, "1023"}, {1024, "1.00 Kb"}, {1536, "1.50 Kb"}, {(juce::int64)5 << 30, "5.00 Gb"},
        {(juce::int64)3 << 40, "3.00 Tb"}, {(juce::int64)2048 << 40, "2048.00 Tb"}, {-2048, "-2.00 Kb"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (UcStorage::formatByteSize (c.bytes, 2), c.expected) << c.bytes;
}

TEST_F (CloudStorageTest, KeepBothCopiesClashingFilesUnderNewNames)
{
    // Both entries clash with this child and also with each other. The one question lists both,
    // which is why the name appears twice in its message.
    library.addFile (target, "kick.wav", storageFlag);
    notices.answer = SvNotify::thirdButton;

    storage.addToCloudStorage (library.item (target),
                               {pathEntry (makeFile ("a/kick.wav")), pathEntry (makeFile ("b/kick.wav"))});

    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Duplicate names");
    EXPECT_EQ (notices.shown[0].message,
               "What would you like to do with the following duplicate items?\r\nkick.wav, kick.wav");
    EXPECT_EQ (notices.shown[0].width, 500);

    storage.runPendingJobs();
    // The second copy sees the first: one file becomes kick(copy).wav, and as that name is then
    // taken the other gets a second mark.
    EXPECT_EQ (childNames (target), juce::StringArray ({"kick(copy)(copy).wav", "kick(copy).wav", "kick.wav"}));
}

TEST_F (CloudStorageTest, DontCopyLeavesOutOnlyTheClashingEntries)
{
    library.addFile (target, "kick.wav", storageFlag);
    notices.answer = SvNotify::firstButton;

    storage.addToCloudStorage (library.item (target),
                               {pathEntry (makeFile ("a/kick.wav")), pathEntry (makeFile ("a/snare.wav"))});
    storage.runPendingJobs();

    EXPECT_EQ (childNames (target), juce::StringArray ({"kick.wav", "snare.wav"}));
}

TEST_F (CloudStorageTest, ReplaceDeletesTheClashingChildrenFirstButNeverAnEntryItself)
{
    // kick.wav is both an entry and the child whose name clashes: replacing it by itself would
    // delete it and then copy nothing.
    const auto kick = library.addFile (target, "kick.wav", storageFlag);
    const auto oldSnare = library.addFile (target, "snare.wav", storageFlag);
    notices.answer = SvNotify::secondButton;

    storage.addToCloudStorage (library.item (target), {itemEntry (kick), pathEntry (makeFile ("new/snare.wav"))});
    // One job deletes the old child and one copies; both still wait here, so nothing has changed
    // in the library yet.
    EXPECT_EQ (storage.getNumPendingJobs(), 2);
    storage.runPendingJobs();

    EXPECT_TRUE (library.item (kick).isValid());
    EXPECT_FALSE (library.item (oldSnare).isValid());

    // The deletion ran before the copy, so the new file took the name without a copy mark.
    EXPECT_EQ (childNames (target), juce::StringArray ({"kick.wav", "snare.wav"}));
    const auto newSnare = library.database.findChildByName (target, "snare.wav");
    // The old and the new child have the same name, so the path of the file is what shows that the
    // new one took the place.
    EXPECT_EQ (library.item (newSnare).getFile(), temp / "new/snare.wav");
}

//==============================================================================
TEST_F (CloudStorageTest, AFolderIsNeverCopiedIntoItselfOrBelowItself)
{
    const auto outer = library.addFolder (target, "outer", storageFlag);
    const auto inner = library.addFolder (outer, "inner", storageFlag);
    library.addFile (inner, "kick.wav", storageFlag);

    // A user folder on disk whose sub-folder is the target of a copy of the folder itself.
    const auto diskFolder = temp / "samples";
    makeFile ("samples/drums/kick.wav");
    // Recording the folder as a root gives the library folders a place on disk. That lets a target
    // given as a library item be compared with an entry given as a path.
    const auto diskRoot = library.addRoot (diskFolder);
    const auto diskDrums = library.addFolder (diskRoot, "drums");

    // The cases cover both kinds of entry, each with the folder itself and with a folder below it
    // as the target. In the last one the path of the link is no parent of samples/drums by its
    // text, so the refusal depends on resolving the link.
    const struct
    {
        const char* what;
        juce::Uuid into;
        UcStorageEntry entry;
    } cases[] = {
        {"a library folder into itself", outer, itemEntry (outer)},
        {"a library folder into its sub-folder", inner, itemEntry (outer)},
        {"a disk folder into its own folder", diskRoot, pathEntry (diskFolder)},
        {"a disk folder into its sub-folder", diskDrums, pathEntry (diskFolder)},
        {"a disk folder reached by a link into its sub-folder", diskDrums, pathEntry (temp / "samples-link")},
    };

    // The table above holds the link's path as text, so the link need not exist until the cases
    // run.
    ASSERT_EQ (::symlink (diskFolder.getFullPathName().toRawUTF8(),
                          (temp / "samples-link").getFullPathName().toRawUTF8()),
               0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        notices.shown.clear();
        // Taken before the request so that a partial copy, such as other.wav alone, would show up
        // as a difference.
        const auto before = childNames (c.into);

        // A second, harmless entry: the whole request is refused, not only the bad entry.
        storage.addToCloudStorage (library.item (c.into), {pathEntry (makeFile ("other.wav")), c.entry});

        ASSERT_EQ (notices.shown.size(), 1u);
        EXPECT_EQ (notices.shown[0].title, "Cannot copy a folder into itself");
        EXPECT_EQ (storage.getNumPendingJobs(), 0);
        storage.runPendingJobs();
        EXPECT_EQ (childNames (c.into), before);
    }

    // A sibling is no ancestor: a folder next to the target is copied.
    const auto sibling = library.addFolder (target, "sibling", storageFlag);
    notices.shown.clear();
    // inner lies below outer, and sibling lies below neither of them, so the target is not inside
    // the entry and one job is queued without a question.
    storage.addToCloudStorage (library.item (sibling), {itemEntry (inner)});
    EXPECT_TRUE (notices.shown.empty());
    EXPECT_EQ (storage.getNumPendingJobs(), 1);

    // A cloud storage folder moves rather than being copied.
    storage.runPendingJobs();
    // The same UUID now has another parent, and its file came along: the item was moved and no
    // second one was made.
    EXPECT_EQ (library.item (inner).getParentUuid(), sibling);
    EXPECT_EQ (childNames (inner), juce::StringArray ({"kick.wav"}));
}

TEST_F (CloudStorageTest, ALibraryFolderIsCopiedWithEverythingBelowIt)
{
    const auto root = library.addRoot (temp / "mine");
    makeFile ("mine/loops/a.wav");
    makeFile ("mine/loops/b.wav");
    const auto loops = library.addFolder (root, "loops");

    // Only files whose content hash is known can be stored.
    for (auto* name : {"a.wav", "b.wav"})
        EXPECT_TRUE (library.database.setAttributeValue (library.item (library.addFile (loops, name)).getRowId(),
                                                         DatabaseIds::fingerprint, juce::String (name) + "0123456789"));

    storage.addToCloudStorage (library.item (target), {itemEntry (loops)});
    storage.runPendingJobs();

    const auto copies = library.item (target).getChildren (CloudItem::allChildren);
    ASSERT_EQ (copies.size(), 1u);
    const auto copy = copies[0].getUuid();
    EXPECT_EQ (copies[0].getName(), "loops");
    // The copy is an item of its own, and the source keeps both its files below. This is the
    // opposite of a folder already in cloud storage, which is moved.
    EXPECT_NE (copy, loops);
    EXPECT_TRUE (library.item (copy).isCloudStorage());
    EXPECT_EQ (childNames (copy), juce::StringArray ({"a.wav", "b.wav"}));
    EXPECT_EQ (childNames (loops), juce::StringArray ({"a.wav", "b.wav"}));
}

TEST_F (CloudStorageTest, AFolderLinkBackIntoTheWalkIsNotFollowedAgain)
{
    makeFile ("pack/one.wav");
    makeFile ("pack/sub/two.wav");
    // The link makes a loop: pack/sub/back leads to pack again, so a walk that followed it would
    // find sub and back below it without end.
    ASSERT_EQ (::symlink ((temp / "pack").getFullPathName().toRawUTF8(),
                          (temp / "pack/sub/back").getFullPathName().toRawUTF8()),
               0);

    // sub, one.wav, two.wav and the link itself; nothing below the link.
    EXPECT_EQ (UcStorage::countPathsBelow (temp / "pack"), 4);
    // A path that is a file counts as one, while a folder is not included in its own count.
    EXPECT_EQ (UcStorage::countPathsBelow (temp / "pack/one.wav"), 1);

    storage.addToCloudStorage (library.item (target), {pathEntry (temp / "pack")});
    storage.runPendingJobs();

    const auto pack = library.database.findChildByName (target, "pack");
    ASSERT_FALSE (pack.isNull());
    EXPECT_EQ (childNames (pack), juce::StringArray ({"one.wav", "sub"}));
    EXPECT_EQ (childNames (library.database.findChildByName (pack, "sub")), juce::StringArray ({"two.wav"}));

    const auto progress = storage.getProgressState();
    // The two fours are made up differently. The total equals the count above, which includes the
    // link but not pack; the items done include pack but not the link, which is not copied.
    EXPECT_EQ (progress.total, 4);
    EXPECT_EQ (progress.done, 4); // the folder itself, one.wav, sub, two.wav
}

TEST_F (CloudStorageTest, ACopyOntoAFileIsRefusedAndChangesNothing)
{
    const auto file = library.addFile (target, "kick.wav", storageFlag);
    uctest::UsageLogCapture capture;

    // The target is a file. The request is turned down with a line in the usage log, and running
    // the jobs afterwards adds no child to it.
    storage.addToCloudStorage (library.item (file), {pathEntry (makeFile ("snare.wav"))});
    storage.runPendingJobs();

    EXPECT_TRUE (library.item (file).getChildren (CloudItem::allChildren).empty());
    EXPECT_EQ (capture.finishAndFind ("Cannot drag to an item that is not a folder.").size(), 1);
}

//==============================================================================
TEST_F (CloudStorageTest, FullStorageOffersATopUpAndCopiesNothing)
{
    // Being full means that use is above the capacity, not equal to it: 1 GiB plus one byte brings
    // the offer, while 1000 of 1000 bytes still queues the copy.
    const struct
    {
        juce::int64 capacity, used;
        bool offered;
    } cases[] = {{(juce::int64)1 << 30, ((juce::int64)1 << 30) + 1, true}, {1000, 1000, false}, {1000, 10, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.used);
        CloudStorageTest::notices.shown.clear();
        // The case is captured by value, so the figures stay valid for as long as storage holds
        // this function.
        storage.setStorageFigures ([c] { return std::make_pair (c.capacity, c.used); });

        // The file is named after the bytes used, which differ in each case, so no duplicate-name
        // question mixes with the offer.
        storage.addToCloudStorage (library.item (target), {pathEntry (makeFile ("full/" + juce::String (c.used) + ".wav"))});
        EXPECT_EQ (storage.getNumPendingJobs(), c.offered ? 0 : 1);
        ASSERT_EQ (notices.shown.size(), c.offered ? 1u : 0u);

        if (c.offered)
        {
            EXPECT_EQ (notices.shown[0].title, "Top up Storage?");
            EXPECT_EQ (notices.shown[0].message, "Your current subscription includes 1.00 Gb of Storage.");
        }

        // Empties the queue before the next case, whose count of pending jobs would otherwise
        // include this job.
        storage.runPendingJobs();
    }
}

TEST_F (CloudStorageTest, RunningOutOfStorageCountsTheItemsLeftOut)
{
    // 90 of 100 bytes used; each file holds 5: the third brings use to 105, the fourth is left out.
    juce::int64 used = 90;
    // The test never changes used, so the growth comes from the job adding up what it has copied.
    // After two files the sum is 90 + 5 + 5 = 100, which is not above the capacity, so the third
    // still goes in.
    storage.setStorageFigures ([&used] { return std::make_pair ((juce::int64)100, used); });
    std::vector<UcStorageEntry> entries;

    for (auto* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        entries.push_back (pathEntry (makeFile (juce::String ("four/") + name)));

    storage.addToCloudStorage (library.item (target), entries);
    storage.runPendingJobs();
    // The question about the items left out reaches the user through a message, so it can be
    // looked for only after this.
    svtest::deliverPendingMessages();

    EXPECT_EQ (childNames (target), juce::StringArray ({"a.wav", "b.wav", "c.wav"}));

    // Error records of earlier cases may reach the user here too; only the question counts.
    const auto question = std::find_if (notices.shown.begin(), notices.shown.end(),
                                        [] (const auto& shown) { return shown.title == "Storage capacity exceeded"; });
    // Must hold before the iterator is read in the lines below. The capacity of 100 appears there
    // without a unit because it is below 1024.
    ASSERT_NE (question, notices.shown.end());
    EXPECT_EQ (question->message, "Your 100 of storage is full. 1 items were not added.");
    EXPECT_EQ (question->width, 400);
}

TEST_F (CloudStorageTest, TheProgressDialogAppearsOnlyAtTheFirstTickAfterTheStart)
{
    RecordingDialogHost host;
    storage.setDialogHost (&host);

    // Starts the timer and nothing more. The dialog waits for the first tick, so short work can
    // finish without a window flashing up.
    storage.beginProgress (4);
    EXPECT_EQ (host.shows, 0);
    EXPECT_EQ (storage.getProgressTimerInterval(), 250);

    storage.progressTick();
    EXPECT_EQ (host.shows, 1);
    EXPECT_TRUE (host.visible);
    EXPECT_EQ (host.shownTitle, "Uploading to storage");
    EXPECT_EQ (host.shownMessage, "Your content is being analysed, tagged and uploaded.");
    EXPECT_EQ (host.progress, 0.0);

    // Later ticks move the bar of the same dialog.
    ASSERT_TRUE (host.cancel != nullptr);
    // Cancelling sets a mark in the progress state and does not close the dialog; the next tick
    // finds it open and shows no second one.
    host.cancel();
    EXPECT_TRUE (storage.getProgressState().cancelled);
    storage.progressTick();
    EXPECT_EQ (host.shows, 1);

    // Ending the progress does not touch the dialog either. The tick that follows hides it and
    // stops the timer, which then reports an interval of 0.
    storage.endProgress();
    EXPECT_TRUE (host.visible);
    storage.progressTick();
    EXPECT_FALSE (host.visible);
    EXPECT_EQ (storage.getProgressTimerInterval(), 0);
}

TEST_F (CloudStorageTest, AJobDoneBeforeTheFirstTickShowsNoDialog)
{
    RecordingDialogHost host;
    storage.setDialogHost (&host);

    storage.addToCloudStorage (library.item (target), {pathEntry (makeFile ("kick.wav"))});
    storage.runPendingJobs();
    // The job has begun and ended its progress by now, so this first tick finds the work over and
    // stops the timer without having shown anything.
    storage.progressTick();

    EXPECT_EQ (host.shows, 0);
    EXPECT_EQ (storage.getProgressTimerInterval(), 0);
    EXPECT_EQ (childNames (target), juce::StringArray ({"kick.wav"}));
}

TEST_F (CloudStorageTest, DeletingSparesTheCloudStorageFolderItself)
{
    const auto folder = library.addFolder (target, "drums", storageFlag);
    const auto kick = library.addFile (folder, "kick.wav", storageFlag);
    const auto own = library.addFile (SpecialUuids::rootItem, "mine.wav");

    // Three kinds of item in one request: the storage folder itself is spared, drums goes together
    // with the file below it, and mine.wav is left alone because it lies outside cloud storage.
    storage.deleteFromCloudStorage ({library.item (target), library.item (folder), library.item (own)});
    storage.runPendingJobs();

    EXPECT_TRUE (library.item (target).isValid());
    EXPECT_TRUE (library.item (own).isValid());
    EXPECT_FALSE (library.item (folder).isValid());
    EXPECT_FALSE (library.item (kick).isValid());
}
} // namespace
