// The hand-over queue between the threads that notice folder work and the worker: which scan
// requests are redundant, the order in which the worker is served, analysis batches, the refusal
// of the library's own folders and the notices of addRoot().

#include "uc_test_library.h"

#include <usercontent/sv_uc_queue.h>
#include <zel/zel_app_options.h>

#include <atomic>
#include <thread>

namespace
{
/** A library with one root on disk, R, holding the recorded folder R/A and, on disk only,
    R/A/B, R/Other, R/Kick and R/kick; and a queue over it that counts its wake calls and checks,
    from another thread, that its lock is free at each of them.
*/
class UserContentQueueTest : public ::testing::Test
{
protected:
    UserContentQueueTest()
    {
        // Creating A/B creates A as well. Kick and kick are two folders only on a file system that
        // distinguishes case, which the case test needs.
        for (auto name : {"A/B", "Other", "Kick", "kick"})
            (rootFolder / name).createDirectory();

        // Only the root and A are recorded in the library. The other folders exist on disk alone,
        // so the tests can tell a known folder from a new one.
        root = library.addRoot (rootFolder.get());
        folderA = library.addFolder (root, "A");

        queue = std::make_unique<UserContentQueue> (*zel::getAppOptions(), library.database,
                                                    [this]
                                                    {
                                                        ++wakes;

                                                        // The lock has to be tried from another thread: a
                                                        // juce::CriticalSection can be entered again by the
                                                        // thread that holds it, so a try from here would
                                                        // succeed even with the lock held.
                                                        std::thread probe (
                                                            [this]
                                                            {
                                                                if (queue->getLock().tryEnter())
                                                                    queue->getLock().exit();
                                                                else
                                                                    lockHeldWhileWaking = true;
                                                            });
                                                        // Joining before the callback returns means that the
                                                        // probe looked at the lock during the wake call, not
                                                        // after it.
                                                        probe.join();
                                                    });
    }

    juce::String path (const juce::String& relative) const
    {
        return (rootFolder / relative).getFullPathName();
    }

    // Takes scans until the queue returns null, in the order they are served. It leaves no scans
    // behind, which lets a test use the same queue for its next case.
    std::vector<ScanInstruction> takeAllScans()
    {
        std::vector<ScanInstruction> taken;

        while (auto next = queue->takeNextScanInstruction())
            taken.push_back (*next);

        return taken;
    }

    svtest::TempFolder rootFolder;
    uctest::TestLibrary library;
    juce::Uuid root, folderA;
    // The counter and the flag are atomic because the probe writes the flag from its own thread.
    std::atomic<int> wakes{0};
    std::atomic<bool> lockHeldWhileWaking{false};
    std::unique_ptr<UserContentQueue> queue;
};

//==============================================================================
TEST_F (UserContentQueueTest, ScanRequestsCoveredByAQueuedScanAreDropped)
{
    // Names what the queued folder is to the new one: with queuedIsAncestor the queue holds A and
    // the new request is for A/B.
    enum Relation
    {
        sameFolder,
        queuedIsAncestor,
        queuedIsDescendant,
        unrelated
    };

    struct Case
    {
        Relation relation;
        int queuedForce, newForce;
        bool queuesSecond;
    };

    // A queued scan covers a new request for its folder or a folder below it, when it is at
    // least as thorough: an unforced request is covered by any, a forced one by a forced one.
    const Case cases[] = {
        {sameFolder, 0, 0, false},        {sameFolder, 1, 0, false},       {sameFolder, 0, 1, true},
        {sameFolder, 1, 1, false},        {queuedIsAncestor, 0, 0, false}, {queuedIsAncestor, 1, 0, false},
        {queuedIsAncestor, 0, 1, true},   {queuedIsAncestor, 1, 1, false}, {queuedIsDescendant, 0, 0, true},
        {queuedIsDescendant, 1, 1, true}, {unrelated, 0, 0, true},         {unrelated, 1, 0, true},
        {unrelated, 0, 1, true},          {unrelated, 1, 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("relation " + juce::String (c.relation) + ", queued force " +
                      juce::String (c.queuedForce) + ", new force " + juce::String (c.newForce));

        // The queued path is A in all cases but queuedIsDescendant, where it is A/B and the new
        // request is for A. A queued scan of a part does not cover the whole, so that request is
        // kept.
        const auto queuedPath = path (c.relation == queuedIsDescendant ? "A/B" : "A");
        const auto newPath = path (c.relation == sameFolder           ? "A"
                                   : c.relation == queuedIsAncestor   ? "A/B"
                                   : c.relation == queuedIsDescendant ? "A"
                                                                      : "Other");

        queue->addScanInstruction (queuedPath, c.queuedForce);
        // Taken after the first request, which wakes the worker itself, so the difference counts
        // the second request alone.
        const int wakesBefore = wakes;
        queue->addScanInstruction (newPath, c.newForce);

        const auto scans = takeAllScans();
        ASSERT_EQ (scans.size(), c.queuesSecond ? 2u : 1u);
        // The first scan keeps its own force even when a more thorough request follows: that
        // request is queued as a second scan and not merged into the first.
        EXPECT_EQ (scans[0].path, queuedPath);
        EXPECT_EQ (scans[0].force, c.queuedForce);
        EXPECT_EQ (wakes - wakesBefore, c.queuesSecond ? 1 : 0) << "the worker is woken for queued work only";

        if (c.queuesSecond)
        {
            EXPECT_EQ (scans[1].path, newPath);
            EXPECT_EQ (scans[1].force, c.newForce);
        }
    }

    EXPECT_FALSE (lockHeldWhileWaking);
}

TEST_F (UserContentQueueTest, PathsDifferingInCaseAreTwoFolders)
{
    queue->addScanInstruction (path ("Kick"), 0);
    queue->addScanInstruction (path ("kick"), 0);
    // Repeats the first request and is dropped as covered, so three requests leave two scans.
    // Without it, the test would not show that equal paths are still recognised.
    queue->addScanInstruction (path ("Kick"), 0);

    const auto scans = takeAllScans();
    ASSERT_EQ (scans.size(), 2u);
    EXPECT_EQ (scans[0].path, path ("Kick"));
    EXPECT_EQ (scans[1].path, path ("kick"));

    svtest::TempFolder other;
    (other / "Loops").createDirectory();
    (other / "loops").createDirectory();

    // The same rule for new roots: the third call is covered by the forced scan that the first one
    // queued.
    queue->addRoot ((other / "Loops").getFullPathName());
    queue->addRoot ((other / "loops").getFullPathName());
    queue->addRoot ((other / "Loops").getFullPathName());
    EXPECT_EQ (takeAllScans().size(), 2u);
}

TEST_F (UserContentQueueTest, ScanInstructionsNameTheRootThatHoldsTheFolder)
{
    svtest::TempFolder outside;
    (outside / "x/y").createDirectory();
    (rootFolder / "Unrecorded/Deeper").createDirectory();

    // Started before the requests, so that it catches what they log.
    uctest::UsageLogCapture usageLog;

    queue->addScanInstruction (path ("A"), 0);                          // recorded folder
    queue->addScanInstruction (path ("Other"), 0);                      // new, its parent recorded
    queue->addScanInstruction (rootFolder.get().getFullPathName(), 1);  // the root itself
    queue->addScanInstruction (path ("Unrecorded/Deeper"), 0);          // only an ancestor recorded
    queue->addScanInstruction ((outside / "x/y").getFullPathName(), 0); // under no root
    queue->addScanInstruction (path ("Missing"), 0);                    // not on disk
    queue->addScanInstruction ({}, 0);

    const auto scans = takeAllScans();
    // Three of the seven requests are queued: the recorded folder, the new folder with a recorded
    // parent and the root. The other four are dropped, the empty path among them.
    ASSERT_EQ (scans.size(), 3u);
    EXPECT_EQ (scans[0].rootUuid, root);
    EXPECT_EQ (scans[1].rootUuid, root);
    EXPECT_EQ (scans[2].rootUuid, root);
    EXPECT_EQ (scans[2].force, 1);

    const auto entries = usageLog.finishAndFind ("not under an existing root");
    ASSERT_EQ (entries.size(), 1) << "the folder under no root is reported, the deeper new folder is not";
    EXPECT_EQ (uctest::UsageLogCapture::messageOf (entries[0]),
               "Tried to add a scan instruction for a folder that was not under an existing root.  " +
                   (outside / "x/y").getFullPathName());
}

TEST_F (UserContentQueueTest, AddRootQueuesAForcedScanOfAFolderAndTellsWhyItRefuses)
{
    svtest::TempFolder other;
    const auto file = other / "kick.wav";
    file.replaceWithText ("RIFF");

    svtest::RecordingNotify notices;

    queue->addRoot (other.get().getFullPathName());
    queue->addRoot ((other / "missing").getFullPathName());
    queue->addRoot ({});
    queue->addRoot (file.getFullPathName());

    const auto scans = takeAllScans();
    ASSERT_EQ (scans.size(), 1u);
    EXPECT_EQ (scans[0].path, other.get().getFullPathName());
    // The folder belongs to no root yet, so the instruction carries a null id, unlike the scans
    // inside a known root.
    EXPECT_TRUE (scans[0].rootUuid.isNull());
    EXPECT_EQ (scans[0].force, 1);
    // The three refused calls neither queue a scan nor wake the worker.
    EXPECT_EQ (wakes, 1);

    struct Expected
    {
        int level;
        juce::String message;
    };

    // The entries are in the order of the refused calls: missing folder, empty path, file. An
    // empty path is treated as a missing folder and leaves the end of its message blank.
    const Expected expected[] = {{1, "Folder does not exist: " + (other / "missing").getFullPathName()},
                                 {1, "Folder does not exist: "},
                                 {2, "Only directories can be added directly "}};

    ASSERT_EQ (notices.shown.size(), std::size (expected));

    for (size_t i = 0; i < notices.shown.size(); ++i)
    {
        EXPECT_EQ (notices.shown[i].kind, expected[i].level);
        EXPECT_EQ (notices.shown[i].mode, SvNotify::kindError);
        EXPECT_EQ (notices.shown[i].title, "Cannot Add User Content");
        EXPECT_EQ (notices.shown[i].message, expected[i].message);
    }
}

TEST_F (UserContentQueueTest, TheWorkerIsServedScansThenMovesThenRemovalsThenAnalysis)
{
    // Analysis is also the answer of an empty queue, so this kind alone does not mean that there
    // is work; hasWork() tells that.
    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::analysisTask);
    EXPECT_EQ (queue->takeNextScanInstruction(), nullptr);
    EXPECT_EQ (queue->takeNextMove(), nullptr);
    EXPECT_TRUE (queue->takeNextRemoval().isNull());

    // The work is queued in the reverse of the order in which it must be served, so serving by age
    // would fail the checks below.
    queue->queueRemoval (folderA);
    queue->queueRemoval (folderA); // duplicates are kept
    queue->addMove (path ("A"), path ("A2"));
    queue->addScanInstruction (path ("Other"), 0);
    // Two removals, one move and one scan: each call wakes the worker, the duplicate included.
    EXPECT_EQ (wakes, 4);

    // Asking for the kind leaves the queue unchanged; it moves on to the next kind when the last
    // entry of this one is taken.
    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::scanTask);
    EXPECT_NE (queue->takeNextScanInstruction(), nullptr);

    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::moveTask);
    const auto move = queue->takeNextMove();
    ASSERT_NE (move, nullptr);
    EXPECT_EQ (move->from, path ("A"));
    EXPECT_EQ (move->to, path ("A2"));

    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::removalTask);
    EXPECT_TRUE (queue->isQueuedForRemoval (folderA));
    EXPECT_EQ (queue->takeNextRemoval(), folderA);
    // The duplicate is served as a second removal of the same item, so whoever takes it has to
    // cope with an item already gone.
    EXPECT_EQ (queue->takeNextRemoval(), folderA);
    EXPECT_FALSE (queue->isQueuedForRemoval (folderA));

    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::analysisTask);
    EXPECT_FALSE (lockHeldWhileWaking);
}

TEST_F (UserContentQueueTest, OnlyRootsAreQueuedByRemoveRoot)
{
    // A is a recorded folder but not a root, so both forms, by id and by path, ignore it.
    queue->removeRoot (folderA);
    queue->removeRootAtPath (path ("A"));
    EXPECT_FALSE (queue->isQueuedForRemoval (folderA));

    queue->removeRootAtPath (rootFolder.get().getFullPathName());
    EXPECT_TRUE (queue->isQueuedForRemoval (root));
}

TEST_F (UserContentQueueTest, AnalysisBatchesTakeTheLatestRequestsFirstThenFlaggedItems)
{
    EXPECT_FALSE (queue->hasWork());

    std::vector<juce::Uuid> requested;

    for (int i = 0; i < 5; ++i)
        requested.push_back (library.addFile (folderA, "loop" + juce::String (i) + ".wav",
                                              uctest::userContentFlag | uctest::analyseHashFlag));

    // Added without the analysis flag that the five loops carry. The request is dropped and the
    // worker is not woken.
    const auto unflagged = library.addFile (folderA, "done.wav");
    queue->queueForAnalysis (library.item (unflagged));
    EXPECT_FALSE (queue->hasAnalysisRequests()) << "an item without analysis flags is not requested";
    EXPECT_EQ (wakes, 0);

    // Queued from loop0 to loop4 and served from the end, so a batch of three gets loop4, loop3
    // and loop2.
    for (const auto& uuid : requested)
        queue->queueForAnalysis (library.item (uuid));

    EXPECT_TRUE (queue->hasWork());

    // Five requests answer a batch of three by themselves: nothing comes from the library.
    EXPECT_EQ (queue->takeAnalysisBatch (3),
               (std::vector<juce::Uuid>{requested[4], requested[3], requested[2]}));

    // Two are left; the third place goes to a flagged item of the library.
    const auto second = queue->takeAnalysisBatch (3);
    ASSERT_EQ (second.size(), 3u);
    EXPECT_EQ (second[0], requested[1]);
    EXPECT_EQ (second[1], requested[0]);
    // The order of the library's own flagged items is not fixed, so any of the five is accepted
    // here.
    EXPECT_NE (std::find (requested.begin(), requested.end(), second[2]), requested.end());

    EXPECT_FALSE (queue->hasAnalysisRequests());
    EXPECT_TRUE (queue->hasWork()) << "the library still holds flagged items";
    // Taking a batch does not clear the flags in the library, so all five items are still pending
    // although each has been handed out.
    EXPECT_EQ (queue->getPendingAnalysisItems().size(), 5u);

    queue->queueForAnalysis (library.item (requested[0]));
    queue->queueForAnalysis (library.item (requested[1]));
    // Latest first here too: item 0 was requested before item 1 and comes out after it.
    EXPECT_EQ (queue->takeAllAnalysisRequests(), (std::vector<juce::Uuid>{requested[1], requested[0]}));
    EXPECT_FALSE (queue->hasAnalysisRequests());
}

TEST_F (UserContentQueueTest, TheLibraryFolderIsRefusedWithOneWarningPerTenSeconds)
{
    // A recorded folder that is not user content is the library's own download folder.
    library.addFolder (root, "Library", 0);
    (rootFolder / "Library").createDirectory();

    svtest::RecordingNotify notices;
    // Counts the warnings shown so far. Pending messages are delivered first, so that a warning
    // still on its way is included.
    const auto warnings = [&notices]
    {
        svtest::deliverPendingMessages();
        return std::count_if (notices.shown.begin(), notices.shown.end(),
                              [] (const auto& shown) {
                                  return shown.message.startsWith (
                                      "The Sonivault Library Folder has been added as User content.");
                              });
    };

    queue->addScanInstruction (path ("Library"), 0);
    // Comes right after the first refusal, so it adds no warning; a forced request is refused just
    // like an unforced one.
    queue->addScanInstruction (path ("Library"), 1);
    EXPECT_EQ (warnings(), 1);
    EXPECT_TRUE (notices.shown.front().message.contains ("Library Folder.\n\n" + path ("Library")));

    // Once the warning's timer has run out, the next request warns again.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // The request is repeated on each poll. Those made while the timer runs stay silent,
            // and the first one after it brings the count to 2 and ends the wait.
            queue->addScanInstruction (path ("Library"), 0);
            return warnings() == 2;
        },
        60000));

    EXPECT_EQ (queue->getNextTaskKind(), UserContentQueue::analysisTask) << "nothing was queued";
    // None of the many refused requests, including those of the polling loop, woke the worker.
    EXPECT_EQ (wakes, 0);
}

} // namespace
