// Adding roots, directly (the folder chooser, drops) and from other processes (the local API),
// with the clash rules against the library folder and the existing roots; classifying folders;
// removing and rescanning roots. Real folders, files and links in a temporary folder.

#include "uc_manager_fixture.h"

#include <api/sv_api.h>
#include <common/sv_recording_status.h>

#include <unistd.h>

namespace
{
using ucmanagertest::ManagerOnDisk;

// Lays out one recorded root, Samples/Drums, with a folder or link around it for each kind of
// clash: inside it, above it, beside it, and pointing to it. The library folder is laid out the
// same way. Tests add paths, then read the result through outcome, which gathers notices, queued
// scans and watch events into one string.
class UserContentRootOperationsTest : public ::testing::Test, protected ManagerOnDisk
{
protected:
    // The checks are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. The library option is a member and so is set before makeManager
    // runs.
    UserContentRootOperationsTest()
    {
        EXPECT_TRUE (library.createDirectory());
        EXPECT_TRUE ((library.getChildFile ("Pack")).createDirectory());
        EXPECT_TRUE ((samples.getChildFile ("Drums/Kicks")).createDirectory());
        // Drums and drums are two folders only where file names are case-sensitive; one of the
        // cases below relies on that.
        EXPECT_TRUE ((samples.getChildFile ("drums")).createDirectory());
        EXPECT_TRUE ((samples.getChildFile ("Other")).createDirectory());
        EXPECT_TRUE ((folder / "New").createDirectory());
        EXPECT_TRUE ((samples.getChildFile ("loop.wav")).create());
        link (library, folder / "LibraryLink");
        link (samples.getChildFile ("Drums"), folder / "DrumsLink");

        // Recorded before the manager is made, so that the manager meets it as a root that exists
        // already.
        drums = addRoot (samples.getChildFile ("Drums"), false);
        makeManager();

        // Message 20 carries the root to show when a path clashes with it. Message 40 is sent for
        // a path that got past the library and disk tests. Both are collected for the checks.
        shownInLibrary = std::make_unique<SimpleHandler<SimpleMessageManager::Message<20, juce::Uuid>>> (
            bus, [this] (const juce::Uuid& uuid) { revealed.push_back (uuid); });
        advice = std::make_unique<SimpleHandler<SimpleMessageManager::Message<40, int>>> (
            bus, [this] (const int& value) { adviceValues.push_back (value); });
    }

    // The handlers write to revealed and adviceValues, which are declared after them and would
    // therefore be destroyed before them. Ending the handlers here means that no message can reach
    // a vector that is gone.
    ~UserContentRootOperationsTest() override
    {
        shownInLibrary.reset();
        advice.reset();
    }

    static void link (const juce::File& target, const juce::File& linkFile)
    {
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()),
                   0);
    }

    /** What one add left behind: the notice's title and text, or "added <path>" for a root that
        was queued and watched; "nothing" when neither happened.
    */
    juce::String outcome()
    {
        juce::StringArray parts;

        for (const auto& n : notices.notices)
            parts.add (n.title + ": " + n.message);

        // Taking the instructions also empties the queue, so the next case starts clean. The null
        // root id shows that the folder has not been recorded as a root yet.
        while (auto scan = manager->getQueue().takeNextScanInstruction())
        {
            EXPECT_TRUE (scan->rootUuid.isNull());
            EXPECT_EQ (scan->force, 1);
            parts.add ("added " + scan->path);
        }

        // One add with no notice must have started a watch on exactly that path. In the other
        // outcomes, a refusal included, nothing may be watched.
        if (parts.size() == 1 && parts[0].startsWith ("added "))
            EXPECT_EQ (events.watched.joinIntoString ("|"),
                       parts[0].fromFirstOccurrenceOf ("added ", false, false));
        else
            EXPECT_TRUE (events.watched.isEmpty()) << "watched although refused";

        // What was reported is used up here, so a second call with no add in between answers
        // "nothing".
        notices.notices.clear();
        events.watched.clear();
        return parts.isEmpty() ? juce::String ("nothing") : parts.joinIntoString (" | ");
    }

    const juce::File library = folder / "Library";
    const juce::File samples = folder / "Samples";
    // Its initialiser reads library, so it has to be declared after it.
    const svtest::ScopedAppOption libraryLocation{SettingsKeys::libraryLocation, library.getFullPathName()};
    juce::Uuid drums;

    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<20, juce::Uuid>>> shownInLibrary;
    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<40, int>>> advice;
    std::vector<juce::Uuid> revealed;
    std::vector<int> adviceValues;
};

//==============================================================================
TEST_F (UserContentRootOperationsTest, AddingChecksTheLibraryFolderAndTheRootsOnTheRealFolder)
{
    const auto p = [this] (const juce::String& relative) { return (folder / relative).getFullPathName(); };
    const auto drumsPath = p ("Samples/Drums");
    const juce::String unsuitable (
        "Unsuitable folder: You cannot add the Sonivault sample folder as user content.");
    const juce::String twice ("Cannot add folder twice: ");

    // An empty direct means that the direct call is skipped, as for the relative path. An empty
    // later means that the timer must end in the same outcome as the direct call, which is so in
    // each case here.
    struct Case
    {
        const char* what;
        juce::String path;
        juce::String direct; // the outcome of addNewUserContentRoot
        bool acceptedLater;  // whether addRootLater takes the path at all
        juce::String later;  // the outcome once its timer has added an accepted path
        // What classifyPath answers: 0 for a path unrelated to the roots, 1 for a root itself, 2
        // for one inside a root, 3 for one containing a root, and -1 for a path that is not taken
        // at all. It looks at the roots only, so the library folder gives 0.
        int classification;
        bool revealsDrums;
    };

    // The temporary folder itself contains both the library and the Drums root. It classifies as
    // 3, yet the add gives the library refusal and reveals nothing, so the library check comes
    // before the one against the roots.
    const Case cases[] = {
        {"a folder inside a root",
         p ("Samples/Drums/Kicks"),
         twice + "This folder is already in Sonivault as part of \n" + drumsPath,
         true,
         {},
         2,
         true},
        {"a folder containing a root",
         p ("Samples"),
         twice + "To add this folder, you must first remove \n" + drumsPath,
         true,
         {},
         3,
         true},
        {"the root's own folder",
         drumsPath,
         twice + "This folder has already been added as user content. To check for changes, right click and "
                 "re-index.",
         true,
         {},
         1,
         true},
        {"a link to the root's folder",
         p ("DrumsLink"),
         twice + "This folder has already been added as user content. To check for changes, right click and "
                 "re-index.",
         true,
         {},
         1,
         true},
        {"\"..\" leading back into the root",
         p ("New/../Samples/Drums/Kicks"),
         twice + "This folder is already in Sonivault as part of \n" + drumsPath,
         true,
         {},
         2,
         true},
        {"the same name in other letters is another folder here",
         p ("Samples/drums"),
         "added " + p ("Samples/drums"),
         true,
         {},
         0,
         false},
        {"\"..\" resolving to a folder beside the root",
         p ("Samples/Drums/../Other"),
         "added " + p ("Samples/Other"),
         true,
         {},
         0,
         false},
        {"the library folder", p ("Library"), unsuitable, true, {}, 0, false},
        {"a folder inside the library folder", p ("Library/Pack"), unsuitable, true, {}, 0, false},
        {"a folder containing the library folder",
         folder.get().getFullPathName(),
         unsuitable,
         true,
         {},
         3,
         false},
        {"a link to the library folder", p ("LibraryLink"), unsuitable, true, {}, 0, false},
        {"a file",
         p ("Samples/loop.wav"),
         "Cannot add user content: Only directories can be added directly.",
         false,
         {},
         -1,
         false},
        {"a folder that does not exist",
         p ("Missing"),
         "Cannot add user content: Folder does not exist: " + p ("Missing"),
         false,
         {},
         -1,
         false},
        {"the file system's root", "/", unsuitable, false, {}, -1, false},
        {"a folder of the kernel's trees", "/proc/self", {}, false, {}, -1, false},
        {"a relative path", "Samples", {}, false, {}, -1, false},
        {"an unrelated folder", p ("New"), "added " + p ("New"), true, {}, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (manager->classifyPath (c.path), c.classification);

        // Directly, for the paths the folder chooser can give.
        if (juce::File::isAbsolutePath (c.path) && c.path.startsWithChar ('/') && c.direct.isNotEmpty())
        {
            revealed.clear();
            // The add is decided within the call, so outcome is read without pumping. The message
            // that reveals the clashing root travels through the loop and needs the delivery that
            // follows.
            manager->addNewUserContentRoot (juce::File (c.path));
            EXPECT_EQ (outcome(), c.direct);
            svtest::deliverPendingMessages();
            EXPECT_EQ (revealed, c.revealsDrums ? std::vector<juce::Uuid>{drums} : std::vector<juce::Uuid>{});
            manager->getQueue(); // roots added stay unrecorded: the worker does not run here
        }

        // From another process: refused paths queue nothing and start nothing.
        revealed.clear();
        ASSERT_EQ (manager->addRootLater (c.path), c.acceptedLater);

        if (c.acceptedLater)
        {
            // An accepted path is added later by a timer, so the test waits for either sign of the
            // result: a notice for a refusal or a watch for a root.
            ASSERT_TRUE (svtest::pumpMessagesUntil (
                [this] { return !notices.notices.empty() || !events.watched.isEmpty(); }));
            EXPECT_EQ (outcome(), c.later.isNotEmpty() ? c.later : c.direct);
        }
        else
        {
            // A path refused at once is refused silently: the file and the missing folder, which
            // bring up a notice when added directly, must leave none here.
            svtest::deliverPendingMessages();
            EXPECT_EQ (outcome(), "nothing");
        }
    }

    // Every check that got past the library and disk tests told the views a root is being added.
    EXPECT_FALSE (adviceValues.empty());

    // A library folder the user chooses need not exist yet: it is compared all the same.
    const struct
    {
        juce::String path;
        int overlap;
    } overlaps[] = {
        {drumsPath, UserContent::pathIsRoot},
        {p ("Samples/Drums/New Library"), UserContent::pathInsideRoot},
        {p ("Samples/Drums/Kicks"), UserContent::pathInsideRoot},
        {p ("Samples"), UserContent::pathContainsRoot},
        {p ("Samples/Drummer"), UserContent::pathUnrelated},
        {p ("Missing"), UserContent::pathUnrelated},
        {"Samples/Drums", UserContent::pathUnrelated},
    };

    // The comparison works on the path alone: "New Library" does not exist but still counts as
    // inside Drums. A relative path has no folder to be measured from and is unrelated, even if
    // its text matches.
    for (const auto& o : overlaps)
        EXPECT_EQ (manager->findRootOverlap (o.path), o.overlap) << o.path;
}
} // namespace

namespace
{
TEST_F (UserContentRootOperationsTest, TheChosenFolderIsAddedAndAnnouncedACancelChangesNothing)
{
    std::vector<juce::String> announced;
    SimpleHandler<SimpleMessageManager::Message<45, juce::String>> addedFolder (
        bus, [&announced] (const juce::String& name) { announced.push_back (name); });

    std::function<void (const juce::File&)> pendingAnswer;
    // Stands in for the dialog: the manager's callback is kept instead of being answered, so the
    // test can decide when the user answers and with what.
    manager->setFolderChooser ([&pendingAnswer] (std::function<void (const juce::File&)> onChosen)
                               { pendingAnswer = std::move (onChosen); });

    // Cancelled: nothing added, nothing announced.
    manager->selectSampleFolderToAdd();
    ASSERT_TRUE (pendingAnswer != nullptr);
    // An empty File is how the chooser reports a cancel. The exchange empties pendingAnswer before
    // the call, so each answer is used once and the next one must come from a new request.
    std::exchange (pendingAnswer, nullptr) (juce::File());
    svtest::deliverPendingMessages();
    EXPECT_EQ (outcome(), "nothing");
    EXPECT_TRUE (announced.empty());

    // Chosen: the folder goes through the same checks as any other add.
    manager->selectSampleFolderToAdd();
    std::exchange (pendingAnswer, nullptr) (folder / "New");
    svtest::deliverPendingMessages();
    EXPECT_EQ (outcome(), "added " + (folder / "New").getFullPathName());
    EXPECT_EQ (announced, std::vector<juce::String>{"event_added_folder"});

    // An answer that arrives after the manager has gone does nothing.
    manager->selectSampleFolderToAdd();
    // The callback is still held by the test while its manager is destroyed, as when a dialog
    // outlives it. Calling it must not reach the old manager, and the count of announcements stays
    // at 1.
    manager.reset();
    std::exchange (pendingAnswer, nullptr) (folder / "New");
    svtest::deliverPendingMessages();
    EXPECT_EQ (announced.size(), 1u);
}

class UserContentRootRemovalTest : public ::testing::Test, protected ManagerOnDisk
{
};

// Only roots count in the question: a selection of one root and a folder inside another asks about
// "this folder", and one without a root asks nothing. On OK each chosen root is queued for removal
// and its watch ends.
TEST_F (UserContentRootRemovalTest, RemovingAsksOnceForTheSelectedRootsAndRemovesThemOnOk)
{
    const auto a = addRoot (folder / "A");
    const auto b = addRoot (folder / "B");
    const auto c = addRoot (folder / "C");
    const auto inside = addRecorded (a, "Kicks", true);
    ASSERT_TRUE ((folder / "A/Kicks").createDirectory());
    makeManager();
    startAndFinishPass();

    const juce::String rest (
        " from Sonivault?\nSamples will not be removed from disk. Tags and bpm data will be saved "
        "and will be restored if the items are added to library again.");

    struct Case
    {
        const char* what;
        std::vector<juce::Uuid> selection;
        juce::String question; // empty: none asked
        SvNotify::ButtonResult answer;
        std::vector<juce::Uuid> removed;
        std::vector<juce::Uuid> unwatched; // a root removed before is no longer watched
    };

    // The cases run in this order on one manager. B loses its watch in the second, so the last one
    // queues A, B and C for removal but ends the watches of A and C alone.
    const Case cases[] = {
        {"a folder inside a root is no root", {inside}, {}, SvNotify::firstButton, {}},
        {"one root among other items",
         {inside, b},
         "Would you like to remove this folder" + rest,
         SvNotify::firstButton,
         {b},
         {b}},
        {"three roots, cancelled",
         {a, b, c},
         "Would you like to remove 3 folders" + rest,
         SvNotify::secondButton,
         {},
         {}},
        {"three roots",
         {a, b, c},
         "Would you like to remove 3 folders" + rest,
         SvNotify::firstButton,
         {a, b, c},
         {a, c}},
    };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.what);
        std::vector<CloudItem> selection;

        for (const auto& uuid : cs.selection)
            selection.push_back (item (uuid));

        notices.questions.clear();
        events.unwatched.clear();
        manager->removeRootsWithConfirmation (selection);

        if (cs.question.isEmpty())
        {
            EXPECT_TRUE (notices.questions.empty());
            continue;
        }

        ASSERT_EQ (notices.questions.size(), 1u);
        EXPECT_EQ (notices.questions[0].title, "Remove user content from Sonivault?");
        EXPECT_EQ (notices.questions[0].message, cs.question);
        notices.answer (0, cs.answer);

        // Goes through all three roots and not just the selected ones, which also proves that the
        // others were left alone.
        for (const auto& uuid : {a, b, c})
        {
            const auto listed = [uuid] (const std::vector<juce::Uuid>& list)
            { return std::find (list.begin(), list.end(), uuid) != list.end(); };
            EXPECT_EQ (manager->getQueue().isQueuedForRemoval (uuid), listed (cs.removed));
            EXPECT_EQ (events.unwatched.contains (item (uuid).getFile().getFullPathName()),
                       listed (cs.unwatched));
        }

        // No worker takes the removals here, so the queue is emptied by hand until it gives a null
        // id. Otherwise B would still be queued in the cancelled case, which expects no root to
        // be.
        while (!manager->getQueue().takeNextRemoval().isNull())
        {
        }
    }
}

TEST_F (UserContentRootRemovalTest, RescanningWaitsForTheStartAndStopsAtAMissingFolder)
{
    const auto gone = addRoot (folder / "Gone");
    const auto here = addRoot (folder / "Here");
    makeManager();

    // The attachment pass has not run yet, so the request is turned down with a notice and is not
    // kept for later: no scan is queued.
    manager->rescanRoot ({item (here)});
    ASSERT_EQ (notices.notices.size(), 1u);
    EXPECT_EQ (notices.notices[0].title, "Please wait");
    EXPECT_EQ (notices.notices[0].message,
               "Cannot start a manual scan, the user content system is still starting.");
    EXPECT_TRUE (takeScans().isEmpty());

    startAndFinishPass();
    ASSERT_TRUE ((folder / "Gone").deleteRecursively());
    notices.notices.clear();
    events.watched.clear();

    // The missing root comes first in the list. It is reported and taken offline, and the loop
    // ends there, so Here gets no scan although its folder exists.
    manager->rescanRoot ({item (gone), item (here)});
    ASSERT_EQ (notices.notices.size(), 1u);
    EXPECT_EQ (notices.notices[0].title, "Folder missing");
    EXPECT_EQ (
        notices.notices[0].message,
        (folder / "Gone").getFullPathName() +
            " [Gone] cannot be found. \n\nIf the folder was on an external drive, reconnect it, ensure the "
            "drive is on the SAME drive letter and select re-index.");
    EXPECT_FALSE (database.isUserContentRootOnline (gone));
    EXPECT_EQ (takeScans().joinIntoString (" | "), juce::String())
        << "the roots after the missing one are left alone";

    // A folder inside a root renews the root's watch, not one of its own.
    const auto kicks = addRecorded (here, "Kicks", true);
    ASSERT_TRUE ((folder / "Here/Kicks").createDirectory());
    manager->rescanRoot ({item (kicks)});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !events.watched.isEmpty(); }));
    EXPECT_EQ (events.watched.joinIntoString ("|"), (folder / "Here").getFullPathName());
    EXPECT_TRUE (events.unwatched.contains ((folder / "Here").getFullPathName()));
    // The scan covers just the chosen folder, while the watch that was renewed is the one on the
    // whole root.
    EXPECT_EQ (takeScans().joinIntoString (" | "), (folder / "Here/Kicks").getFullPathName() + " 1");
}
} // namespace

//==============================================================================
namespace
{
class UserContentSelectionAndStorageTest : public ::testing::Test, protected ManagerOnDisk
{
protected:
    /** Steps the attachment pass the selection asked for to its end, as the timer would. */
    void finishRequestedPass()
    {
        // An interval of 0 means that no pass is running. The limit of 100 steps keeps a pass that
        // does not end from hanging the test; the check after the loop then fails instead.
        for (int step = 0; step < 100 && manager->getAttachTimerInterval() != 0; ++step)
            manager->attachNextRootWatcher();

        EXPECT_EQ (manager->getAttachTimerInterval(), 0);
    }

    juce::Uuid addStorageItem (const juce::Uuid& parent, const juce::String& name, bool isFolder = false)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isFolder,
                                  CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE));
        return uuid;
    }
};

TEST_F (UserContentSelectionAndStorageTest, SelectingAnItemOfAVanishedFolderTakesItsRootOfflineOnce)
{
    const auto root = addRoot (folder / "Stick");
    const auto kicks = addRecorded (root, "Kicks", true);
    ASSERT_TRUE ((folder / "Stick/Kicks").createDirectory());
    const auto storageRoot = addStorageItem (SpecialUuids::rootItem, "Cloud Storage", true);
    makeManager();
    startAndFinishPass();
    ASSERT_TRUE (database.isUserContentRootOnline (root));

    // Selecting items of a folder that is there, or items that are not the user's own, checks
    // nothing.
    manager->focusedItemSelected (item (kicks));
    manager->focusedItemSelected (item (storageRoot));
    manager->focusedItemSelected (CloudItem());
    EXPECT_EQ (manager->getAttachTimerInterval(), 0);

    // The stick is pulled: no watcher event tells, the selection does.
    const auto path = (folder / "Stick").getFullPathName();
    // Moved and not deleted, so that the same folder can come back under its old path later in the
    // test.
    ASSERT_TRUE ((folder / "Stick").moveFileTo (folder / "Elsewhere"));
    manager->focusedItemSelected (item (kicks));
    EXPECT_EQ (manager->getAttachTimerInterval(), 500);
    finishRequestedPass();

    ASSERT_EQ (notices.notices.size(), 1u);
    EXPECT_EQ (notices.notices[0].title, "Folder Missing");
    EXPECT_EQ (notices.notices[0].message,
               path + " - could not access file" +
                   "\n\nIf the folder was on an external drive, reconnect it and restart Sonivault.");
    EXPECT_FALSE (database.isUserContentRootOnline (root));
    // Taking the root offline hides the items below it as well, and its watch ends.
    EXPECT_FALSE (item (kicks).isShown());
    EXPECT_TRUE (events.unwatched.contains (path));

    // Selected again while it is still gone: told once, not at every click.
    notices.notices.clear();
    // The root is now offline and its folder still missing, so both agree again and neither click
    // starts a pass.
    manager->focusedItemSelected (item (root));
    manager->focusedItemSelected (item (kicks));
    EXPECT_EQ (manager->getAttachTimerInterval(), 0);
    EXPECT_TRUE (notices.notices.empty());

    // Plugged in again: the next selection brings the root back, watched.
    ASSERT_TRUE ((folder / "Elsewhere").moveFileTo (folder / "Stick"));
    events.watched.clear();
    manager->focusedItemSelected (item (kicks));
    EXPECT_EQ (manager->getAttachTimerInterval(), 500);
    finishRequestedPass();
    EXPECT_TRUE (database.isUserContentRootOnline (root));
    EXPECT_TRUE (events.watched.contains (path));
    EXPECT_TRUE (notices.notices.empty());
}

TEST_F (UserContentSelectionAndStorageTest, DeletingFromCloudStorageAsksAboutTheSelectionAndDeletesOnOk)
{
    const auto own = addRoot (folder / "Own");
    const auto storageRoot = addStorageItem (SpecialUuids::rootItem, "Cloud Storage", true);
    const auto beats = addStorageItem (storageRoot, "Beats", true);
    const auto inBeats = addStorageItem (beats, "beat.wav");
    const auto kick = addStorageItem (storageRoot, "kick.wav");
    const auto snare = addStorageItem (storageRoot, "snare.wav");
    makeManager();
    // Jobs now wait until runPendingJobs is called, so the test can look at the library before and
    // after a deletion without racing a worker.
    manager->getStorage().keepJobsForCaller (true);

    const juce::String title ("Delete from cloud storage");

    struct Case
    {
        const char* what;
        std::vector<juce::Uuid> selection;
        juce::String question; // empty: none asked
        SvNotify::ButtonResult answer;
        std::vector<juce::Uuid> gone;
    };

    // The wording follows the selection: a folder in it adds "and all sub-items". The number
    // counts every selected item, so snare with the user's own folder gives 2 although just snare
    // is deleted.
    const Case cases[] = {
        {"nothing in cloud storage", {own}, {}, SvNotify::firstButton, {}},
        {"a file and a folder, cancelled",
         {kick, beats},
         "Do you want to remove 2 items and all sub-items from cloud storage?",
         SvNotify::secondButton,
         {}},
        {"a file and a folder",
         {kick, beats},
         "Do you want to remove 2 items and all sub-items from cloud storage?",
         SvNotify::firstButton,
         {kick, beats, inBeats}},
        {"counted with the user's own item, which stays",
         {snare, own},
         "Do you want to remove 2 items from cloud storage?",
         SvNotify::firstButton,
         {snare}},
    };

    std::vector<juce::Uuid> goneSoFar;

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.what);
        std::vector<CloudItem> selection;

        for (const auto& uuid : cs.selection)
            selection.push_back (item (uuid));

        notices.questions.clear();
        manager->deleteFromCloudStorageWithConfirmation (selection);

        if (cs.question.isEmpty())
        {
            EXPECT_TRUE (notices.questions.empty());
            continue;
        }

        ASSERT_EQ (notices.questions.size(), 1u);
        EXPECT_EQ (notices.questions[0].title, title);
        EXPECT_EQ (notices.questions[0].message, cs.question);
        EXPECT_EQ (notices.questions[0].button1, "OK");

        // Nothing goes before the answer.
        manager->getStorage().runPendingJobs();
        EXPECT_TRUE (item (cs.selection.front()).isValid());

        notices.answer (0, cs.answer);
        manager->getStorage().runPendingJobs();
        // The cases share one library, so what earlier ones deleted has to stay gone. Beat.wav is
        // listed although it was not selected, as it goes with its folder Beats.
        goneSoFar.insert (goneSoFar.end(), cs.gone.begin(), cs.gone.end());

        for (const auto& uuid : {own, storageRoot, beats, inBeats, kick, snare})
            EXPECT_EQ (item (uuid).isValid(), std::find (goneSoFar.begin(), goneSoFar.end(), uuid) == goneSoFar.end())
                << item (uuid).getName();
    }
}

TEST_F (UserContentSelectionAndStorageTest, AnAnswerAfterTheItemsWentOrTheManagerWentDoesNothing)
{
    const auto storageRoot = addStorageItem (SpecialUuids::rootItem, "Cloud Storage", true);
    const auto kick = addStorageItem (storageRoot, "kick.wav");
    const auto snare = addStorageItem (storageRoot, "snare.wav");
    makeManager();
    manager->getStorage().keepJobsForCaller (true);

    // The sync removed one of them while the question was open: the other still goes.
    manager->deleteFromCloudStorageWithConfirmation ({item (kick), item (snare)});
    ASSERT_EQ (notices.questions.size(), 1u);
    // The question still refers to this item when it is answered. The deletion has to pass over
    // the missing row and carry on with snare, not stop at the first item.
    ASSERT_TRUE (database.deleteItemData (kick, item (kick).getRowId()));
    notices.answer (0, SvNotify::firstButton);
    manager->getStorage().runPendingJobs();
    EXPECT_FALSE (item (snare).isValid());
    EXPECT_TRUE (item (storageRoot).isValid());

    const auto hat = addStorageItem (storageRoot, "hat.wav");
    manager->deleteFromCloudStorageWithConfirmation ({item (hat)});
    ASSERT_EQ (notices.questions.size(), 2u);
    // The open question keeps its callback after the manager is destroyed. The answer must find
    // that out and do nothing, so hat stays in the library. The index is 1 because the first
    // question was not cleared.
    manager.reset();
    notices.answer (1, SvNotify::firstButton);
    EXPECT_TRUE (item (hat).isValid());
}
TEST_F (UserContentSelectionAndStorageTest, AddingToCloudStorageCopiesOnlyWhileTheWebClientIsOnline)
{
    const auto storageRoot = addStorageItem (SpecialUuids::rootItem, "Cloud Storage", true);
    const auto dropped = folder / "Dropped/snare.wav";
    ASSERT_TRUE (dropped.getParentDirectory().createDirectory());
    ASSERT_TRUE (dropped.replaceWithText ("audio"));

    // Nothing is sent: the copy's server actions go nowhere without a server queue.
    svtest::RecordingStatus status;
    SonivaultApi api{status};

    // Being online and having a client are both needed; lacking either gives the same notice. The
    // online case must come last, as its copy stays in the library and would spoil the check for
    // an empty folder in the others.
    const struct
    {
        const char* what;
        bool withClient, online, copies;
    } cases[] = {
        {"offline", true, false, false},
        {"without a web client", false, true, false},
        {"online", true, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        api.setOnline (c.online);
        svtest::deliverPendingMessages();
        ASSERT_EQ (api.isOnline(), c.online);

        makeManager (c.withClient ? &api : nullptr);
        manager->getStorage().keepJobsForCaller (true);
        notices.notices.clear();

        // The null id marks a file that comes from disk and is not a library item, so the path is
        // what identifies it.
        manager->addToCloudStorage (storageRoot, {{juce::Uuid::null(), dropped.getFullPathName(), false}});
        manager->getStorage().runPendingJobs();
        svtest::deliverPendingMessages(); // an error reaches the user from the message loop

        juce::StringArray names;

        for (const auto& child : item (storageRoot).getChildren (CloudItem::allChildren))
            names.add (child.getName());

        EXPECT_EQ (names.joinIntoString (","), c.copies ? "snare.wav" : "");

        // The folder that received the copy is offered next ("Quick add", the item menu).
        EXPECT_EQ (manager->getLastCloudStorageFolder().getUuid(),
                   c.copies ? storageRoot : juce::Uuid::null());

        if (c.copies)
        {
            EXPECT_TRUE (notices.notices.empty());
            continue;
        }

        ASSERT_EQ (notices.notices.size(), 1u);
        EXPECT_EQ (notices.notices[0].title, "Message");
        EXPECT_TRUE (notices.notices[0].message.startsWith ("Cannot add to cloud storage when offline."))
            << notices.notices[0].message;
    }

    // The manager was given a pointer to api, which is local to this test, while the manager
    // belongs to the fixture and would outlive it. It is therefore destroyed before api goes out
    // of scope.
    manager.reset();
}
} // namespace
