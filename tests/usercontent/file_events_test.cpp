// Live changes below the roots: what each event the file watcher delivers becomes in the queue
// (scans, moves, nothing) and in the manager's log, with real files in a temporary folder, and
// the question asked when a root folder itself vanishes.

#include "uc_manager_fixture.h"

#include <optional>

namespace
{
using ucmanagertest::HeldEvents;
using ucmanagertest::ManagerOnDisk;

// Feeds change events to the user content manager and compares what comes out with what is
// expected. The tests record roots and files first, then make the manager, and then either hand it
// events through deliver or change the disk and let the real watcher report. Results are read from
// the queue (takeScans, takeMoves), the log and notices.questions. Questions reach notices through
// the message queue, so a test has to run pending messages before it counts them. An answer names
// its question by its index in notices.questions, which follows the order of asking.
class UserContentFileEventsTest : public ::testing::Test, protected ManagerOnDisk
{
};

//==============================================================================
TEST_F (UserContentFileEventsTest, EachEventQueuesTheWorkItsTableAsks)
{
    const auto rootFolder = folder / "Samples";
    const auto root = addRoot (rootFolder);
    const auto path = [&] (const juce::String& name)
    { return rootFolder.getChildFile (name).getFullPathName(); };
    // A queued scan reads back as the folder's full path, a space and a number, and the scans
    // expected in these tests all end in 1. For a root at /tmp/t/Samples the text is
    // "/tmp/t/Samples 1".
    const auto rootScan = rootFolder.getFullPathName() + " 1";

    // On disk: what the events say is there now. Recorded: what an earlier scan left.
    ASSERT_TRUE (rootFolder.getChildFile ("kick.wav").create());
    ASSERT_TRUE (rootFolder.getChildFile ("Loops").createDirectory());
    ASSERT_TRUE (rootFolder.getChildFile ("x.wav").create());
    ASSERT_TRUE (rootFolder.getChildFile ("Renamed").createDirectory());
    ASSERT_TRUE (rootFolder.getChildFile ("Renamed/clap.wav").create());
    // Only kick.wav is both on disk and recorded. The other three are recorded without a file, so
    // that they can play the file a delete or rename event says has gone, while x.wav is on disk
    // but unrecorded, which makes it the file the library does not know.
    addRecorded (root, "kick.wav");
    addRecorded (root, "snare.wav");
    addRecorded (root, "old.tmp");
    addRecorded (root, "a.wav");

    makeManager();

    // One event and everything it must leave behind. An addition carries its path in second, a
    // deletion, a modification or an unspecified change in first, and a rename carries the old
    // name in first and the new one in second. An unused path stays an empty string.
    struct Case
    {
        const char* what;
        // The expected log texts show the meaning of the numbers: 1 is an addition, 2 a deletion,
        // 3 a modification, 4 a rename and 5 an unspecified change.
        int action;
        juce::String first, second;
        // An optional without a value leaves the option alone, which is different from setting it
        // to false. Rows whose outcome depends on an option therefore have to state it.
        std::optional<bool> reindexOnModify, reindexOnUnspecified;
        juce::StringArray logged; // in order, each ending a line
        juce::StringArray scans, moves;
    };

    // The rename rows show that both names count. From a.wav to b.wav is one move; from x.tmp to
    // x.wav there is no item to move, so the new name is treated like an addition and its folder
    // is scanned; from x.tmp to x.temp nothing is queued. A folder that appears is scanned itself,
    // a file through its parent, hence path ("Loops") in one row and rootScan in another.
    const Case cases[] = {
        {"a new file rescans its folder",
         1,
         {},
         path ("kick.wav"),
         {},
         {},
         {"Add: " + path ("kick.wav")},
         {rootScan},
         {}},
        {"a new folder is scanned itself",
         1,
         {},
         path ("Loops"),
         {},
         {},
         {"Add: " + path ("Loops")},
         {path ("Loops") + " 1"},
         {}},
        {"a new file on the ignore list",
         1,
         {},
         path ("x.tmp"),
         {},
         {},
         {"Add: " + path ("x.tmp"), "Ignored due to ignore list"},
         {},
         {}},
        {"a recorded file deleted rescans its folder",
         2,
         path ("snare.wav"),
         {},
         {},
         {},
         {"Delete: " + path ("snare.wav")},
         {rootScan},
         {}},
        {"a recorded file on the ignore list is still followed",
         2,
         path ("old.tmp"),
         {},
         {},
         {},
         {"Delete: " + path ("old.tmp")},
         {rootScan},
         {}},
        {"an unknown file on the ignore list deleted",
         2,
         path ("gone.tmp"),
         {},
         {},
         {},
         {"Delete: " + path ("gone.tmp"), "Ignored due to ignore list"},
         {},
         {}},
        {"a modification while the option is off",
         3,
         path ("kick.wav"),
         {},
         false,
         {},
         {"Modified file detected: " + path ("kick.wav"), "Ignored by options."},
         {},
         {}},
        {"a modification of a recorded file while the option is on",
         3,
         path ("kick.wav"),
         {},
         true,
         {},
         {"Modified file detected: " + path ("kick.wav")},
         {rootScan},
         {}},
        {"a modification of a file the library does not know",
         3,
         path ("x.wav"),
         {},
         true,
         {},
         {"Modified file detected: " + path ("x.wav")},
         {},
         {}},
        {"a modified folder",
         3,
         path ("Loops"),
         {},
         true,
         {},
         {"Modified file detected: " + path ("Loops")},
         {},
         {}},
        {"a rename becomes one move",
         4,
         path ("a.wav"),
         path ("b.wav"),
         {},
         {},
         {"Rename from: " + path ("a.wav") + " To: " + path ("b.wav")},
         {},
         {path ("a.wav") + " -> " + path ("b.wav")}},
        {"a scratch file renamed to its final name scans the new name's folder",
         4,
         path ("x.tmp"),
         path ("x.wav"),
         {},
         {},
         {"Rename from: " + path ("x.tmp") + " To: " + path ("x.wav"), "Ignored due to ignore list"},
         {rootScan},
         {}},
        {"a scratch folder renamed scans the folder itself",
         4,
         path (".partial"),
         path ("Renamed"),
         {},
         {},
         {"Ignored due to ignore list"},
         {path ("Renamed") + " 1"},
         {}},
        {"a scratch file renamed to another ignored name",
         4,
         path ("x.tmp"),
         path ("x.temp"),
         {},
         {},
         {"Ignored due to ignore list"},
         {},
         {}},
        {"an unspecified change while the option is off",
         5,
         rootFolder.getFullPathName(),
         {},
         {},
         false,
         {"Unspecified file change event Ignored. oldPath: " + rootFolder.getFullPathName() + " NewPath: "},
         {},
         {}},
        {"an unspecified change while the option is on rescans the path itself",
         5,
         path ("Loops"),
         {},
         {},
         true,
         {"Unspecified file change event. oldPath: " + path ("Loops") + " NewPath: "},
         {path ("Loops") + " 1"},
         {}},
    };

    // Drops what was logged while the manager was being made, so that the first row is judged on
    // its own lines.
    takeLogLines();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared inside the loop so that an override lasts for one row and is undone before the
        // next begins.
        std::optional<svtest::ScopedAppOption> onModify, onUnspecified;

        if (c.reindexOnModify.has_value())
            onModify.emplace (SettingsKeys::reindexUcOnModify, *c.reindexOnModify);

        if (c.reindexOnUnspecified.has_value())
            onUnspecified.emplace (SettingsKeys::reindexUcOnUnspecifiedFilesystemEvent,
                                   *c.reindexOnUnspecified);

        // A delivery of a single event, so that whatever is found afterwards can only come from
        // this row.
        deliver ({{c.action, c.first, c.second}});

        const auto lines = takeLogLines();

        // Only the end of a line is compared, so text in front of the message does not matter.
        // Additional lines do not fail a row, apart from the ignore message checked below.
        for (const auto& text : c.logged)
            EXPECT_TRUE (hasLineEndingWith (lines, text)) << "missing log line: " << text << "\nlog:\n"
                                                          << lines.joinIntoString ("\n");

        // The ignore message also matters by its absence. The recorded old.tmp is on the ignore
        // list but has to be followed without that message, and a row that only checked for its
        // Delete line would not notice the difference.
        if (c.logged.size() > 0 && !c.logged.contains ("Ignored due to ignore list"))
        {
            EXPECT_FALSE (hasLineEndingWith (lines, "Ignored due to ignore list"));
        }

        // Joining the lists compares number, order and content at once and prints both sides on
        // failure. An empty list joins to an empty string, so a row that expects nothing fails as
        // soon as one entry is queued. Taking the entries also leaves the queue clear for the next
        // row.
        EXPECT_EQ (takeScans().joinIntoString (" | "), c.scans.joinIntoString (" | "));
        EXPECT_EQ (takeMoves().joinIntoString (" | "), c.moves.joinIntoString (" | "));
    }

    // One row names the root folder itself in an unspecified change. As the folder is still there,
    // that must not lead to a question either.
    EXPECT_TRUE (notices.questions.empty());
}

TEST_F (UserContentFileEventsTest, AnActionOutsideTheTableLeavesNoTrace)
{
    const auto rootFolder = folder / "Samples";
    addRoot (rootFolder);
    ASSERT_TRUE (rootFolder.getChildFile ("kick.wav").create());
    makeManager();
    takeLogLines();

    // 0 and 6 lie directly outside the known range of 1 to 5, 9 and -1 further out. Both paths
    // name an existing file that is not ignored, so the action number is the only reason for
    // nothing to happen.
    for (int action : {0, 6, 9, -1})
        deliver ({{action, rootFolder.getChildFile ("kick.wav").getFullPathName(),
                   rootFolder.getChildFile ("kick.wav").getFullPathName()}});

    EXPECT_TRUE (takeLogLines().isEmpty());
    EXPECT_TRUE (takeScans().isEmpty());
    EXPECT_TRUE (takeMoves().isEmpty());
}

//==============================================================================
TEST_F (UserContentFileEventsTest, AVanishedRootIsAskedAboutOnceAfterTheDeliveryAndRetryLooksAgain)
{
    const auto drumsFolder = folder / "Drums";
    const auto loopsFolder = folder / "Loops";
    const auto drums = addRoot (drumsFolder);
    const auto loops = addRoot (loopsFolder);
    addRecorded (drums, "kick.wav");
    makeManager();

    ASSERT_TRUE (drumsFolder.deleteRecursively());
    ASSERT_TRUE (loopsFolder.deleteRecursively());

    // A vanished tree brings several events for the same root; the second root has its own.
    deliver ({{2, drumsFolder.getChildFile ("kick.wav").getFullPathName(), {}},
              {2, drumsFolder.getFullPathName(), {}},
              {2, drumsFolder.getFullPathName(), {}},
              {2, loopsFolder.getFullPathName(), {}}});

    EXPECT_TRUE (notices.questions.empty()) << "asked inside the watcher's delivery";
    // Runs the messages posted during the delivery; the questions appear only now.
    svtest::deliverPendingMessages();

    // Four events, two questions: three of the events concern Drums and one concerns Loops. Index
    // 0 is the question for Drums and index 1 the one for Loops, and the answers below rely on
    // that.
    ASSERT_EQ (notices.questions.size(), 2u);

    for (const auto& q : notices.questions)
    {
        EXPECT_FALSE (q.askedInsideDelivery);
        EXPECT_EQ (q.title, "User content root removed or renamed");
        EXPECT_EQ (q.message,
                   "A user content folder has been deleted from (or moved on) your disk. Press Remove "
                   "to remove the folder from sonivault (we will save any tags in case you add the "
                   "folder again), or reinstate the folder on disk and press Retry.");
        EXPECT_EQ (q.button1, "Remove");
        EXPECT_EQ (q.button2, "Retry");
    }

    // While a question is open, more events for its root ask nothing more.
    deliver ({{2, drumsFolder.getFullPathName(), {}}});
    svtest::deliverPendingMessages();
    EXPECT_EQ (notices.questions.size(), 2u);

    // Retry with the folder still gone: asked again, nothing removed.
    notices.answer (0, SvNotify::secondButton);
    // The Drums question comes back at index 2 without another event being delivered. The Loops
    // question at index 1 is still open.
    ASSERT_EQ (notices.questions.size(), 3u);
    EXPECT_EQ (notices.questions[2].title, "User content root removed or renamed");
    EXPECT_FALSE (manager->getQueue().isQueuedForRemoval (drums));

    // Retry once the folder is back: no more questions, the root is kept and watched afresh.
    ASSERT_TRUE (drumsFolder.createDirectory());
    notices.answer (2, SvNotify::secondButton);
    EXPECT_EQ (notices.questions.size(), 3u);
    EXPECT_FALSE (manager->getQueue().isQueuedForRemoval (drums));
    // The attach timer is running again, which is how the restored root gets its watcher back.
    EXPECT_EQ (manager->getAttachTimerInterval(), 500);

    // Remove: the root goes to the worker for archiving and removal.
    notices.answer (1, SvNotify::firstButton);
    EXPECT_TRUE (manager->getQueue().isQueuedForRemoval (loops));
    EXPECT_EQ (notices.questions.size(), 3u);

    // Answered, so a later vanishing is asked about again.
    ASSERT_TRUE (drumsFolder.deleteRecursively());
    deliver ({{2, drumsFolder.getFullPathName(), {}}});
    svtest::deliverPendingMessages();
    // Two first questions, one repeated after the fruitless Retry, and this one make four.
    EXPECT_EQ (notices.questions.size(), 4u);
    // No scans were taken earlier in the test, so this covers all its deliveries, including the
    // deletion of the recorded kick.wav. With its root present such an event would rescan the
    // folder, as the table test shows.
    EXPECT_TRUE (takeScans().isEmpty()) << "a root's own deletion rescans nothing";
}

TEST_F (UserContentFileEventsTest, RootFoldersDeletedOrRenamedOnDiskReachTheQuestionThroughTheWatcher)
{
    const auto drumsFolder = folder / "Drums";
    const auto loopsFolder = folder / "Loops";
    const auto drums = addRoot (drumsFolder);
    const auto loops = addRoot (loopsFolder);
    ASSERT_TRUE (drumsFolder.getChildFile ("kick.wav").create());
    addRecorded (drums, "kick.wav");

    makeManagerWatchingTheDisk();
    startAndFinishPass();

    // Waits for the question at the given index, since events from the real watcher arrive in
    // their own time. A failed ASSERT leaves only this lambda, not the test that calls it.
    const auto expectVanishedRootQuestion = [&] (size_t index)
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return notices.questions.size() > index; }));
        EXPECT_EQ (notices.questions[index].title, "User content root removed or renamed");
        EXPECT_EQ (notices.questions[index].button1, "Remove");
        EXPECT_EQ (notices.questions[index].button2, "Retry");
    };

    ASSERT_TRUE (drumsFolder.deleteRecursively());
    expectVanishedRootQuestion (0);

    const auto renamedLoops = folder / "Loops renamed";
    ASSERT_TRUE (loopsFolder.moveFileTo (renamedLoops));
    expectVanishedRootQuestion (1);

    // Each root is asked about once, however many events its disappearance brought.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (notices.questions.size(), 2u);

    // Renamed back and retried: the root stays, and once it is attached again its changes are
    // heard, so its watch did not stay with the folder's other name.
    ASSERT_TRUE (renamedLoops.moveFileTo (loopsFolder));
    // Index 1 belongs to Loops because Drums was deleted, and its question awaited, first. The
    // Drums question stays open until the end of the test.
    notices.answer (1, SvNotify::secondButton);
    EXPECT_FALSE (manager->getQueue().isQueuedForRemoval (loops));
    // Attaches the watcher directly instead of waiting for the timer.
    manager->attachNextRootWatcher();
    // Clears scans queued so far, so that the one awaited below must come from new.wav.
    takeScans();

    ASSERT_TRUE (loopsFolder.getChildFile ("new.wav").replaceWithText ("RIFF"));
    const auto loopsScan = loopsFolder.getFullPathName() + " 1";
    juce::StringArray scans;
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Taking scans removes them from the queue, so they are collected across polls;
            // otherwise the wanted one could be lost in a poll that the condition did not end on.
            scans.addArray (takeScans());
            return scans.contains (loopsScan);
        }));

    // The deleted one is removed once the user says so.
    notices.answer (0, SvNotify::firstButton);
    EXPECT_TRUE (manager->getQueue().isQueuedForRemoval (drums));
    EXPECT_FALSE (manager->getQueue().isQueuedForRemoval (loops));
    EXPECT_EQ (notices.questions.size(), 2u);
}

TEST_F (UserContentFileEventsTest, AnswersAfterTheManagerHasGoneDoNothing)
{
    const auto drumsFolder = folder / "Drums";
    const auto loopsFolder = folder / "Loops";
    addRoot (drumsFolder);
    addRoot (loopsFolder);
    makeManager();
    ASSERT_TRUE (drumsFolder.deleteRecursively());
    ASSERT_TRUE (loopsFolder.deleteRecursively());

    deliver ({{2, drumsFolder.getFullPathName(), {}}});
    svtest::deliverPendingMessages();
    ASSERT_EQ (notices.questions.size(), 1u);

    // A question still waiting in the message queue when the manager goes is dropped too.
    deliver ({{2, loopsFolder.getFullPathName(), {}}});
    // The Loops question has been posted but not yet shown when the manager is destroyed. The
    // pending message must not reach the manager any more, so the count stays at one.
    manager.reset();
    svtest::deliverPendingMessages();
    EXPECT_EQ (notices.questions.size(), 1u);

    // Remove would normally queue the root for removal. With the manager gone the answer has
    // nothing to act on and must neither fail nor ask again.
    notices.answer (0, SvNotify::firstButton);
    EXPECT_EQ (notices.questions.size(), 1u);
}
} // namespace
