// Drops onto the library tree: the counts, the questions' texts and buttons, what each answer
// hands to the user-content service, folders dropped into themselves, and the items' drag rules.

#include "tree_main_library_fixture.h"

#include <foundation/sv_notify.h>
#include <librarytree/sv_tree_drops.h>
#include <usercontent/sv_uc_dragged_add.h>

#include <gtest/gtest.h>

namespace
{
// The constructor below gives this flag to Cloud, Drums and stored.wav. Pack and its files get
// neither flag, which makes them the plain library case in the tests.
constexpr juce::uint64 cloudFlag = 0x8000;
constexpr juce::uint64 userFlag = 0x100;

/** Records every notice and question and keeps the questions' callbacks for the test to answer. */
class HeldNotify : public SvNotify
{
public:
    struct Asked
    {
        juce::String title, text, button1, button2, button3;
        int width = 0;
        ResultCallback callback;
    };

    // Installs itself as the one notifier, so every notice or question raised through SvNotify
    // during a test lands here. The destructor puts back null, not an earlier instance, so two of
    // these must not overlap.
    HeldNotify() { SvNotify::setInstance (this); }
    ~HeldNotify() override { SvNotify::setInstance (nullptr); }

    void notify (int, int, const juce::String& title, const juce::String& message, int) override
    {
        // Title and message are joined with ": ", and the self-copy test builds its expected
        // string in the same form.
        notices.add (title + ": " + message);
    }

    void askOkCancel (int, const juce::String& title, const juce::String& message,
                      ResultCallback onResult) override
    {
        // This call carries no labels or width of its own, so the fixed labels, an empty third
        // button and defaultWidth are recorded in their place.
        asked.push_back ({title, message, "OK", "CANCEL", {}, defaultWidth, std::move (onResult)});
    }

    void askYesNo (int, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override
    {
        asked.push_back ({title, message, "Yes", "No", {}, defaultWidth, std::move (onResult)});
    }

    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, int width, ResultCallback onResult,
                                         int) override
    {
        asked.push_back ({title, message, button1, button2, button3, width, std::move (onResult)});
        // No window is opened, so there is no handle to return. The question stays pending until a
        // test runs the stored callback.
        return nullptr;
    }

    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String& button1,
                        const juce::String& button2, ResultCallback onResult) override
    {
        asked.push_back ({title, message, button1, button2, {}, messageWindowWidth, std::move (onResult)});
    }

    /** Answers the last question. */
    void answer (ButtonResult result)
    {
        // A failed ASSERT leaves only this helper, not the calling test, but it keeps back() from
        // being called on an empty vector.
        ASSERT_FALSE (asked.empty());
        // The entry stays in the list after its callback has run, so a test can answer the same
        // question a second time with another button.
        asked.back().callback (result);
    }

    std::vector<Asked> asked;
    juce::StringArray notices;
};

// Flattens all ten counts into one string, so a single comparison covers them and a failure prints
// both sides. For example, summaryOf (0, 1, 0, 1, 1, 1) becomes "0 1 1 0 1 1 2 0 1 1".
juce::String describe (const DropSummary& s)
{
    return juce::StringArray{juce::String (s.newFolders),   juce::String (s.libraryFolders),
                             juce::String (s.folders),      juce::String (s.newFiles),
                             juce::String (s.libraryFiles), juce::String (s.files),
                             juce::String (s.libraryItems), juce::String (s.newItems),
                             juce::String (s.moves),        juce::String (s.copies)}
        .joinIntoString (" ");
}

// Derives the four totals from the four basic counts, so a case can't state totals that contradict
// them. Moves and copies are taken as given: nothing here checks that they add up to the number of
// items.
DropSummary summaryOf (int newFolders, int libraryFolders, int newFiles, int libraryFiles, int moves,
                       int copies)
{
    DropSummary s;
    s.newFolders = newFolders;
    s.libraryFolders = libraryFolders;
    s.folders = newFolders + libraryFolders;
    s.newFiles = newFiles;
    s.libraryFiles = libraryFiles;
    s.files = newFiles + libraryFiles;
    s.libraryItems = libraryFolders + libraryFiles;
    s.newItems = newFolders + newFiles;
    s.moves = moves;
    s.copies = copies;
    return s;
}

//==============================================================================
TEST (TreeDropTexts, CopyOrMoveTitlesAndQuestions)
{
    // The cases below pin where this suffix begins for cloud storage: four disk files get it and
    // three do not, while a single disk folder is enough to bring it on.
    const juce::String longWait =
        "\r\nDo not close Sonivault. This will take some time to complete (see status bar).";

    struct Case
    {
        const char* what;
        bool toCloud;
        DropSummary summary;
        juce::String title, text;
    };

    // Titles are compared exactly, including the trailing space left where no destination is
    // named, as in "Move 1 file ". With one move and one copy, both verbs and the destination
    // appear. The last row has two moves and no copies, yet outside cloud storage the wording
    // stays "Copy".
    const Case cases[] = {
        {"two pack files to cloud storage", true, summaryOf (0, 0, 0, 2, 0, 2),
         "Copy 2 files to cloud storage", "Copy these items to Drums?"},
        {"one cloud file to another cloud folder", true, summaryOf (0, 0, 0, 1, 1, 0), "Move 1 file ",
         "Move these items to Drums?"},
        {"a cloud file and a pack file", true, summaryOf (0, 0, 0, 2, 1, 1),
         "Copy / Move 2 files to cloud storage", "Copy / Move these items to Drums?"},
        {"four disk files to cloud storage", true, summaryOf (0, 0, 4, 0, 0, 4),
         "Copy 4 files to cloud storage", "Copy these items to Drums?" + longWait},
        {"three disk files to cloud storage", true, summaryOf (0, 0, 3, 0, 0, 3),
         "Copy 3 files to cloud storage", "Copy these items to Drums?"},
        {"a disk folder and a file to cloud storage", true, summaryOf (1, 0, 0, 1, 0, 2),
         "Copy 1 file and 1 folder to cloud storage", "Copy these items to Drums?" + longWait},
        {"files and folders to user content", false, summaryOf (0, 2, 1, 0, 0, 3),
         "Copy 1 file and 2 folders to user content", "Copy these items to Drums?"},
        {"user content moves within user content", false, summaryOf (0, 0, 0, 2, 2, 0), "Copy 2 files ",
         "Copy these items to Drums?"},
    };

    for (const auto& c : cases)
    {
        const auto question = TreeDropTexts::copyOrMove (c.toCloud, "Drums", c.summary);
        EXPECT_EQ (question.title, c.title) << c.what;
        EXPECT_EQ (question.text, c.text) << c.what;
    }
}

TEST (TreeDropTexts, DroppedFolderQuestionAndItsButtons)
{
    struct Case
    {
        const char* what;
        bool toCloud;
        DropSummary summary;
        juce::String title, text, first;
    };

    // Singular or plural follows the folder total, not just the disk folders: one disk folder plus
    // one cloud folder already reads "folders". That same row has one move and one copy, which
    // turns the first button into "Copy / move", with a small m unlike the titles of copyOrMove.
    const Case cases[] = {
        {"two disk folders", false, summaryOf (2, 0, 0, 0, 0, 2), "Dropped items",
         "What would you like to do with the dropped folders?", "Copy to Drums"},
        {"one disk folder", true, summaryOf (1, 0, 0, 0, 0, 1), "Dropped item",
         "What would you like to do with the dropped folder?", "Copy to Drums"},
        {"a disk folder and a cloud folder", true, summaryOf (1, 1, 0, 0, 1, 1), "Dropped items",
         "What would you like to do with the dropped folders?", "Copy / move to Drums"},
    };

    for (const auto& c : cases)
    {
        const auto question = TreeDropTexts::droppedFolderAction (c.toCloud, "Drums", c.summary);
        EXPECT_EQ (question.title, c.title) << c.what;
        EXPECT_EQ (question.text, c.text) << c.what;
        EXPECT_EQ (question.firstButton, c.first) << c.what;
        EXPECT_EQ (question.secondButton, "Add as new user content root") << c.what;
        EXPECT_EQ (question.thirdButton, "Cancel") << c.what;
    }
}

//==============================================================================
class TreeDropsTest : public svtest::MainLibraryTreeFixture
{
protected:
    // Builds three trees: Cloud with Drums and stored.wav, Pack with p1.wav and p2.wav, and
    // Samples with Loops, which holds Inner. Only the rows are made here; each test calls
    // makeView() itself once its data is ready.
    TreeDropsTest()
    {
        addMain ("Cloud", {}, true, cloudFlag);
        addMain ("Drums", "Cloud", true, cloudFlag);
        addMain ("stored.wav", "Cloud", false, cloudFlag);
        addMain ("Pack", {}, true);
        addMain ("p1.wav", "Pack", false);
        addMain ("p2.wav", "Pack", false);
        addRootOnDisk ("Samples");
        addMain ("Loops", "Samples", true, userFlag);
        addMain ("Inner", "Loops", true, userFlag);
        // The database row alone gives Inner no folder on disk. JUCE's createDirectory also makes
        // missing parents, so Loops exists afterwards too, and the tests that drop these folders
        // by path have real ones to work with.
        EXPECT_TRUE (mainItem ("Loops").getFile().getChildFile ("Inner").createDirectory().wasOk());
    }

    // The service can be attached only after the base class has made the tree. From then on,
    // confirmed drops reach the recorder.
    void makeView() override
    {
        MainLibraryTreeFixture::makeView();
        tree->setDropService (&service);
    }

    // A library entry is identified by its uuid and leaves the path empty; diskEntry() does the
    // reverse, with a null uuid and a full path.
    CloudItemDropEntry libraryEntry (const juce::String& name)
    {
        const auto item = mainItem (name);
        return {item.getUuid(), {}, item.isDirectory()};
    }

    CloudItemDropEntry diskEntry (const juce::String& name, bool isFolder)
    {
        const auto file = disk / name;
        // The file or folder is really created, because the tree treats existing folders, existing
        // files and missing paths differently.
        EXPECT_TRUE (isFolder ? file.createDirectory().wasOk() : file.replaceWithText ("x"));
        return {juce::Uuid::null(), file.getFullPathName(), isFolder};
    }

    HeldNotify questions;
    svtest::RecordingDropService service;
};

// An entry counts as a move when its two flags match those of the target, otherwise as a copy.
// stored.wav into Drums is a move, since both have the cloud flag; into Loops it is a copy, since
// Loops has the user flag instead.
TEST_F (TreeDropsTest, SummaryCountsMovesByBothFlags)
{
    makeView();

    struct Case
    {
        const char* what;
        juce::String target;
        std::vector<CloudItemDropEntry> entries;
        DropSummary expected;
    };

    // In the last row juce::Uuid() makes a fresh random id, unlike Uuid::null(), so it names no
    // row in the library. Having neither flag, it matches Pack, which has neither as well, and
    // counts as one move.
    const Case cases[] = {
        {"pack files to cloud storage",
         "Drums",
         {libraryEntry ("p1.wav"), libraryEntry ("p2.wav")},
         summaryOf (0, 0, 0, 2, 0, 2)},
        {"a cloud file and a pack folder to cloud storage",
         "Drums",
         {libraryEntry ("stored.wav"), libraryEntry ("Pack")},
         summaryOf (0, 1, 0, 1, 1, 1)},
        {"a cloud file to user content",
         "Loops",
         {libraryEntry ("stored.wav")},
         summaryOf (0, 0, 0, 1, 0, 1)},
        {"disk things count as copies",
         "Drums",
         {diskEntry ("A", true), diskEntry ("b.wav", false)},
         summaryOf (1, 0, 1, 0, 0, 2)},
        {"an unknown uuid has neither flag",
         "Pack",
         {{juce::Uuid(), {}, false}},
         summaryOf (0, 0, 0, 1, 1, 0)},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (tree->summariseDrop (mainItem (c.target), c.entries)), describe (c.expected))
            << c.what;
}

TEST_F (TreeDropsTest, CopyToCloudStorageAsksAndHandsOnOnlyWhenConfirmed)
{
    makeView();

    // The confirming answer comes last, so the single add found after the loop can't hide one made
    // by the two refusals before it.
    for (const auto answer : {SvNotify::secondButton, SvNotify::noButton, SvNotify::firstButton})
    {
        tree->handleDrop (mainItem ("Drums"), {libraryEntry ("p1.wav"), libraryEntry ("p2.wav")});
        ASSERT_FALSE (questions.asked.empty());
        EXPECT_EQ (questions.asked.back().title, "Copy 2 files to cloud storage");
        EXPECT_EQ (questions.asked.back().text, "Copy these items to Drums?");
        questions.answer (answer);
    }

    ASSERT_EQ (service.storageAdds.size(), 1u) << "Cancel and a closed window copy nothing";
    // An add to cloud storage is recorded as one pair, the target's uuid and the whole list of
    // entries, so two files still make one add.
    EXPECT_EQ (service.storageAdds.front().first, mainItem ("Drums").getUuid());
    EXPECT_EQ (service.storageAdds.front().second.size(), 2u);
}

TEST_F (TreeDropsTest, EntriesAlreadyInTheTargetAreLeftOutAndAloneAskNothing)
{
    makeView();

    // p1.wav is already in Pack and Inner is already in Loops, so after filtering nothing is left
    // to ask about.
    tree->handleDrop (mainItem ("Pack"), {libraryEntry ("p1.wav")});
    tree->handleDrop (mainItem ("Loops"), {libraryEntry ("Inner")});
    EXPECT_TRUE (questions.asked.empty());

    tree->handleDrop (mainItem ("Loops"), {libraryEntry ("Inner"), libraryEntry ("p1.wav")});
    ASSERT_EQ (questions.asked.size(), 1u);
    questions.answer (SvNotify::firstButton);

    // Each record here holds a single entry, so a size of one proves that Inner was left out and
    // only p1.wav was handed on.
    ASSERT_EQ (service.draggedIn.size(), 1u);
    EXPECT_EQ (service.draggedIn.front().second.uuid, mainItem ("p1.wav").getUuid());
}

TEST_F (TreeDropsTest, DiskFoldersOnUserContentOfferACopyOrNewRoots)
{
    makeView();
    const auto a = diskEntry ("A", true), b = diskEntry ("B", true);

    tree->handleDrop (mainItem ("Loops"), {a, b});
    ASSERT_EQ (questions.asked.size(), 1u);
    // This reference points into the vector of questions and would dangle if another question made
    // it grow, so it is read before any answer is given.
    const auto& asked = questions.asked.back();
    EXPECT_EQ (asked.title, "Dropped items");
    EXPECT_EQ (asked.text, "What would you like to do with the dropped folders?");
    EXPECT_EQ (juce::StringArray (asked.button1, asked.button2, asked.button3),
               juce::StringArray ({"Copy to Loops", "Add as new user content root", "Cancel"}));
    // askWithButtons is the only override that records a width passed by its caller, so this
    // checks the value the tree itself chose.
    EXPECT_EQ (asked.width, 650);

    questions.answer (SvNotify::secondButton);
    EXPECT_EQ (service.newRoots, juce::StringArray (a.path, b.path));
    EXPECT_TRUE (service.draggedIn.empty());

    // Answers the same question again, now with Cancel. The two roots from the first answer must
    // remain the only ones.
    questions.answer (SvNotify::thirdButton);
    EXPECT_EQ (service.newRoots.size(), 2);
    EXPECT_TRUE (service.draggedIn.empty());
}

TEST_F (TreeDropsTest, OtherTargetsOfferDiskFoldersAsUserContentAndIgnoreFiles)
{
    makeView();

    tree->handleDrop (mainItem ("Pack"), {diskEntry ("c.wav", false)});
    EXPECT_TRUE (questions.asked.empty());

    const auto folderEntry = diskEntry ("Kit", true);
    // Of the three entries only the disk folder may survive: Pack has neither flag, so the disk
    // file and the library folder are ignored, and the service receives the folder's path alone.
    tree->handleDrop (mainItem ("Pack"), {folderEntry, diskEntry ("d.wav", false), libraryEntry ("Drums")});
    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_EQ (questions.asked.back().title, "Add folders to user content?");
    EXPECT_EQ (questions.asked.back().text, "Add these folders so they appear in the Sonivault library");

    questions.answer (SvNotify::firstButton);
    EXPECT_EQ (service.newRoots, juce::StringArray (folderEntry.path));
}

TEST_F (TreeDropsTest, FoldersDroppedIntoThemselvesAreRefusedWithANotice)
{
    makeView();

    struct Case
    {
        const char* what;
        juce::String target;
        CloudItemDropEntry entry;
    };

    // The first three rows identify the dragged folder by uuid, the last two only by its path on
    // disk. Both ways must lead to the same refusal, whether the target is the folder itself or
    // lies any depth below it.
    const Case cases[] = {
        {"a library folder onto itself", "Loops", libraryEntry ("Loops")},
        {"a library folder onto its sub-folder", "Inner", libraryEntry ("Loops")},
        {"a root onto a folder below it", "Inner", libraryEntry ("Samples")},
        {"the root's folder from disk onto a folder below it",
         "Inner",
         {juce::Uuid::null(), mainItem ("Samples").getFile().getFullPathName(), true}},
        {"the sub-folder's own folder from disk",
         "Inner",
         {juce::Uuid::null(), mainItem ("Inner").getFile().getFullPathName(), true}},
    };

    for (const auto& c : cases)
    {
        // Clearing first means each case must produce exactly one notice of its own.
        questions.notices.clear();
        tree->handleDrop (mainItem (c.target), {c.entry});

        EXPECT_EQ (questions.notices, juce::StringArray (juce::String (UCDraggedFileAdd::selfCopyTitle) +
                                                         ": " + UCDraggedFileAdd::selfCopyText))
            << c.what;
    }

    EXPECT_TRUE (questions.asked.empty());
    EXPECT_TRUE (service.draggedIn.empty());

    // The same folder name in another case is another folder here.
    const auto loops = mainItem ("Loops").getFile();
    // Inner lies below "Loops", so a comparison that ignored case would take "LOOPS" for its
    // parent and refuse the drop. The one question expected below shows that the drop was accepted
    // as an ordinary disk folder.
    const auto other = loops.getSiblingFile ("LOOPS");
    ASSERT_TRUE (other.createDirectory().wasOk());
    tree->handleDrop (mainItem ("Inner"), {{juce::Uuid::null(), other.getFullPathName(), true}});
    EXPECT_EQ (questions.asked.size(), 1u);
}

TEST_F (TreeDropsTest, AnAnswerAfterTheTreeHasGoneDoesNothing)
{
    makeView();
    tree->handleDrop (mainItem ("Drums"), {libraryEntry ("p1.wav")});
    // The two drops leave two different kinds of question open, a copy to cloud storage and an
    // offer of new roots, so both callbacks are tried without a tree.
    tree->handleDrop (mainItem ("Pack"), {diskEntry ("Kit", true)});
    ASSERT_EQ (questions.asked.size(), 2u);

    tree.reset();

    // Runs the callbacks directly, because answer() reaches only the last question. Each must
    // notice that the tree has been destroyed and leave the service alone.
    for (auto& asked : questions.asked)
        asked.callback (SvNotify::firstButton);

    EXPECT_TRUE (service.storageAdds.empty());
    EXPECT_TRUE (service.newRoots.isEmpty());
}

//==============================================================================
TEST_F (TreeDropsTest, ItemsTakeFoldersFromDiskAnywhereAndFilesOnlyWhereTheyCanGo)
{
    makeView();
    const auto folderPath = diskEntry ("F", true).path;
    const auto filePath = diskEntry ("f.wav", false).path;
    const auto missing = (disk / "missing.wav").getFullPathName();
    const auto spacedFolder = disk / "Kit with spaces";
    ASSERT_TRUE (spacedFolder.createDirectory().wasOk());
    // Gives the folder as a file URL, in which the spaces are escaped. The item must turn it back
    // into a path before it can tell that it is a folder.
    const auto folderAddress = juce::URL (spacedFolder).toString (false);

    struct Case
    {
        juce::String item;
        juce::StringArray paths;
        bool interested;
    };

    // Pack takes a drag only if every path is an existing folder, so one file among them refuses
    // the whole drag. Cloud and user content items take files too, and stored.wav accepts even a
    // missing path, since that is sorted out at the drop.
    const Case cases[] = {
        {"Pack", {folderPath}, true},
        {"Pack", {filePath}, false},
        {"Pack", {folderPath, filePath}, false},
        {"Drums", {filePath}, true},
        {"stored.wav", {missing}, true},
        {"Loops", {filePath, folderPath}, true},
        {"Pack", {folderAddress}, true},
        {"Pack", {"relative/folder"}, false},
    };

    for (const auto& c : cases)
    {
        SvTreeItem item (mainItem (c.item), nullptr, *tree);
        EXPECT_EQ (item.isInterestedInFileDrag (c.paths), c.interested)
            << c.item << " <- " << c.paths.joinIntoString (", ");
    }
}

TEST_F (TreeDropsTest, DiskFilesDroppedOnACloudFileGoToItsFolder)
{
    makeView();
    SvTreeItem storedFile (mainItem ("stored.wav"), nullptr, *tree);

    juce::StringArray paths;

    for (const auto& name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        paths.add (diskEntry (name, false).path);

    // This path is never created, so it must not be counted: five paths go in and the title says
    // four files. Four is also the number at which the long-wait text appears.
    paths.add ((disk / "not-there.wav").getFullPathName());
    storedFile.filesDropped (paths, 0);

    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_EQ (questions.asked.back().title, "Copy 4 files to cloud storage");
    // The target named is Cloud, the parent of stored.wav, because a file can't hold the dropped
    // items itself.
    EXPECT_TRUE (
        questions.asked.back().text.startsWith ("Copy these items to Cloud?\r\nDo not close Sonivault."));
}

TEST_F (TreeDropsTest, DraggedSelectionKeepsOnlyLibraryItems)
{
    // Store items live in another database: they are left out of the drop.
    const juce::Uuid storeA, storeB;
    // These rows go into the fixture's other database, not the one addMain() fills, so their uuids
    // mean nothing to the main library.
    ASSERT_TRUE (
        svtest::insertLibraryRow (library.getDb(), storeA, SpecialUuids::rootItem, "store a", false, 0));
    ASSERT_TRUE (
        svtest::insertLibraryRow (library.getDb(), storeB, SpecialUuids::rootItem, "store b", false, 0));

    struct FixedSelection : CloudItemSelectionProvider
    {
        FixedSelection() : CloudItemSelectionProvider (nullptr) {}
        std::vector<CloudItem> getSelectedItems (int) override { return items; }
        double getSelectedBpm() override { return -1.0; }
        bool selectItem (const juce::Uuid&, int) override { return false; }
        std::vector<CloudItem> items;
    } selection;

    // The store items sit between the library items, so the checks below also show that the
    // remaining entries keep their order.
    selection.items = {mainItem ("p1.wav"), CloudItem::forUuid (library, storeA), mainItem ("Pack"),
                       CloudItem::forUuid (library, storeB), mainItem ("p2.wav")};

    makeView();
    // The selection is captured by reference and lives in this test's body, so the callback may be
    // used only until the test returns.
    tree->browserSelection = [&]() -> CloudItemSelectionProvider* { return &selection; };
    SvTreeItem drums (mainItem ("Drums"), nullptr, *tree);

    const auto entries = drums.getDraggedSelection();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].uuid, mainItem ("p1.wav").getUuid());
    // The middle entry is Pack, which shows that the folder flag is carried over from the selected
    // item.
    EXPECT_TRUE (entries[1].isFolder);
    EXPECT_EQ (entries[2].uuid, mainItem ("p2.wav").getUuid());
}
} // namespace
