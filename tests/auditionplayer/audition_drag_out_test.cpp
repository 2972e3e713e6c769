// The drag pad's state machine: what a press starts, how gestures and ticks move it, and when it
// gives up, driven by plain item figures and ticks called directly.

#include <auditionplayer/sv_audition_drag_out.h>

#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

namespace dragouttest
{
using State = ItemActionManager::State;
using Drag = AuditionDragOutState;

/** The panel as the state machine sees it: figures the test sets, and a record of the calls. */
struct FakeExportActions : public AuditionExportActions
{
    // Only the mode is filled in; the other fields keep ExportRequest's defaults, so nothing
    // tested through this fake can depend on a certain item or folder.
    ExportRequest getExportRequest() override
    {
        ExportRequest r;
        r.mode = mode;
        return r;
    }

    int checkReady (const ExportRequest& r) override
    {
        ++readinessChecks;
        // Kept so that a test can prove which request the ticks pass on; the processing timeout
        // test compares it with the mode of the press.
        lastCheckedMode = r.mode;
        return readiness;
    }

    bool purchaseForExport() override
    {
        // Counted before the answer is given, so a purchase that does not start still shows as one
        // call: the press in mode 5 with purchaseStarts false ends in failed with
        // purchasesForExport at 1.
        ++purchasesForExport;
        return purchaseStarts;
    }

    bool performExport (const ExportRequest&, bool toClipboard) override
    {
        // Each attempt is recorded, written or not, so a retry can be told from a single try. True
        // stands for the clipboard and false for a drag.
        exports.push_back (toClipboard);
        return exportWrites;
    }

    // The items and currentState are independent figures. A press can see State::downloading while
    // the ticks after it read a list that is already at 1.0, and that is how the completion of a
    // download is played without changing anything in between.
    std::vector<ItemStatus> getItemStatuses() override { return items; }
    int getCurrentItemState() override { return currentState; }
    void purchaseCurrentItem() override { ++currentPurchases; }
    void downloadCurrentItem() override { ++currentDownloads; }
    juce::Array<int> getPackOnlyTrackIndices() override { return packOnly; }
    int getNumItemsToPurchase() override { return toPurchase; }
    int getNumItemsToDownload() override { return toDownload; }
    bool areDownloadsRunning() override { return downloadsRunning; }
    void downloadUsedItems() override { ++usedDownloads; }

    // Figures.
    int mode = ExportMode::originalFile;
    int readiness = ready;
    bool purchaseStarts = true;
    bool exportWrites = true;
    std::vector<ItemStatus> items;
    int currentState = State::available;
    juce::Array<int> packOnly;
    int toPurchase = 0, toDownload = 0;
    bool downloadsRunning = false;

    // Calls.
    int readinessChecks = 0, lastCheckedMode = -1, purchasesForExport = 0;
    std::vector<bool> exports;
    int currentPurchases = 0, currentDownloads = 0, usedDownloads = 0;
};

const juce::Point<int> press{20, 20};
// 6 px to the right of the press, one past the longest move that does not yet count as a drag: the
// 5 px rows change nothing, while 6 px from idle or preparing is taken as a drag.
const juce::Point<int> sixAway{26, 20};

//==============================================================================
TEST (DragOutPrepare, APressStartsWhatTheModeAndItemStatesNeed)
{
    // The figures up to purchaseStarts go into the fake; the rest is what the machine, the fake's
    // counters and the notices must show after prepare() alone.
    const struct
    {
        const char* what;
        int mode;
        // The rows for modes 2 and 3 vary this figure and leave the session-wide ones at nothing;
        // the rows for modes 1, 4 and 5 vary the session-wide ones below.
        int currentState;
        // Zero-based track indices, while the notice counts from one: {0, 2} is reported as tracks
        // 1, 3.
        juce::Array<int> packOnly;
        int toPurchase, toDownload;
        bool downloadsRunning, purchaseStarts;
        int state, phase;
        // True in exactly the rows that end in preparing: a press that ends in idle or failed
        // leaves no timer running.
        bool ticking;
        // An unowned item expects a purchase and a download from the same press (1, 1), one being
        // bought only the download (0, 1), and one already downloading neither (0, 0).
        int currentPurchases, currentDownloads, usedDownloads, purchasesForExport;
        // A nullptr means that no notice may be shown at all. Not each failed press is announced:
        // having no item and a purchase that did not start both fail silently.
        const char* noticeTitle;
        const char* noticeText;
    } cases[] = {
        // Single-track modes follow the current item.
        {"unowned item", 2, State::needsPurchase, {}, 0, 0, false, true, Drag::preparing, Drag::waitingForDownloads,
         true, 1, 1, 0, 0, nullptr, nullptr},
        {"pack-only item", 3, State::packOnly, {}, 0, 0, false, true, Drag::failed, Drag::noPhase, false, 0, 0, 0, 0,
         "Cannot Purchase item(s)", "This item cannot be purchased. It may only be available as part of a pack."},
        {"unavailable item", 2, State::unknownPackOnly, {}, 0, 0, false, true, Drag::idle, Drag::noPhase, false, 0, 0,
         0, 0, nullptr, nullptr},
        {"being bought", 3, State::purchasing, {}, 0, 0, false, true, Drag::preparing, Drag::waitingForDownloads, true,
         0, 1, 0, 0, nullptr, nullptr},
        {"needs a download", 2, State::needsDownload, {}, 0, 0, false, true, Drag::preparing,
         Drag::waitingForDownloads, true, 0, 1, 0, 0, nullptr, nullptr},
        {"downloading", 2, State::downloading, {}, 0, 0, false, true, Drag::preparing, Drag::waitingForDownloads, true,
         0, 0, 0, 0, nullptr, nullptr},
        {"on disk", 3, State::available, {}, 0, 0, false, true, Drag::idle, Drag::noPhase, false, 0, 0, 0, 0, nullptr,
         nullptr},
        {"no item", 2, State::noItem, {}, 0, 0, false, true, Drag::failed, Drag::noPhase, false, 0, 0, 0, 0, nullptr,
         nullptr},

        // The mix stops at pack-only tracks before anything is bought.
        {"mix with a pack-only track", 1, State::available, {1}, 2, 0, false, true, Drag::failed, Drag::noPhase,
         false, 0, 0, 0, 0, "Cannot Export", "You have content that cannot be purchased on track 2."},
        {"separate files, pack-only tracks", 4, State::available, {0, 2}, 0, 0, false, true, Drag::failed,
         Drag::noPhase, false, 0, 0, 0, 0, "Cannot Export",
         "You have content that cannot be purchased on tracks 1, 3."},
        {"separate files, purchase not started", 5, State::needsPurchase, {}, 2, 0, false, false, Drag::failed,
         Drag::noPhase, false, 0, 0, 0, 1, nullptr, nullptr},
        {"separate files, purchase started", 4, State::needsPurchase, {}, 1, 0, false, true, Drag::idle,
         Drag::noPhase, false, 0, 0, 0, 1, nullptr, nullptr},
        {"mix needing downloads", 1, State::needsDownload, {}, 0, 2, false, true, Drag::preparing,
         Drag::waitingForDownloads, true, 0, 0, 1, 0, nullptr, nullptr},
        {"mix while downloads run", 1, State::downloading, {}, 0, 0, true, true, Drag::preparing,
         Drag::waitingForDownloads, true, 0, 0, 0, 0, nullptr, nullptr},
        {"mix with everything on disk", 1, State::available, {}, 0, 0, false, true, Drag::idle, Drag::noPhase, false,
         0, 0, 0, 0, nullptr, nullptr},
        {"unknown mode", 9, State::needsPurchase, {}, 3, 3, true, true, Drag::idle, Drag::noPhase, false, 0, 0, 0, 0,
         nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made anew for each row and before prepare(), so that shown holds the notices of this
        // press alone.
        svtest::RecordingNotify notices;
        FakeExportActions actions;
        actions.mode = c.mode;
        actions.currentState = c.currentState;
        actions.packOnly = c.packOnly;
        actions.toPurchase = c.toPurchase;
        actions.toDownload = c.toDownload;
        actions.downloadsRunning = c.downloadsRunning;
        actions.purchaseStarts = c.purchaseStarts;

        // The figures are set first because prepare() acts on them at once. The machine goes on
        // using the same fake, so a test may change a figure later and the next gesture or tick
        // sees it.
        AuditionDragOutState drag (actions);
        drag.prepare();

        EXPECT_EQ (drag.getState(), c.state);
        EXPECT_EQ (drag.getPhase(), c.phase);
        EXPECT_EQ (drag.isTicking(), c.ticking);
        EXPECT_EQ (drag.getRequest().mode, c.mode);
        // The items list is empty here and no tick has run, so the progress stands at full even in
        // the rows that have just asked for a download.
        EXPECT_EQ (drag.getLastProgress(), 1.0);
        EXPECT_EQ (actions.currentPurchases, c.currentPurchases);
        EXPECT_EQ (actions.currentDownloads, c.currentDownloads);
        EXPECT_EQ (actions.usedDownloads, c.usedDownloads);
        EXPECT_EQ (actions.purchasesForExport, c.purchasesForExport);
        EXPECT_TRUE (actions.exports.empty()) << "a press never exports";

        if (c.noticeTitle == nullptr)
        {
            EXPECT_TRUE (notices.shown.empty());
        }
        else
        {
            // This asserts instead of expecting because shown[0] is read right below, and an empty
            // list has to end the test before that.
            ASSERT_EQ (notices.shown.size(), 1u);
            EXPECT_EQ (notices.shown[0].title, c.noticeTitle);
            EXPECT_EQ (notices.shown[0].message, c.noticeText);
            EXPECT_EQ (notices.shown[0].kind, 0) << "no error code";
            // The title is wrapped in a juce::String so that the texts are compared; == on two
            // const char pointers would compare addresses. The Cannot Export notices carry mode 0
            // and the purchase notice mode 1.
            EXPECT_EQ (notices.shown[0].mode, juce::String (c.noticeTitle) == "Cannot Export" ? 0 : 1);
        }
    }
}

TEST (DragOutPrepare, ANewPressStartsAFreshCycle)
{
    FakeExportActions actions;
    actions.readiness = AuditionExportActions::notYet;
    AuditionDragOutState drag (actions);

    // A click copies once ready...
    drag.prepare();
    drag.mouseReleased();
    // This tick is used up by the downloads phase: no item needs downloading, so the machine moves
    // on to waiting for processing and exports nothing. The copy is made by the next tick, for
    // which readiness is turned to ready.
    drag.tick();
    actions.readiness = AuditionExportActions::ready;
    drag.tick();
    // Both facts are asserted so that the second press really follows a completed copy. Otherwise
    // the check for a cleared flag further down would also hold for a copy that never happened.
    ASSERT_EQ (drag.getState(), Drag::finished);
    ASSERT_TRUE (drag.wasCopiedToClipboard());

    // ...and the next press forgets it.
    actions.currentState = State::downloading;
    // With the item still on disk this press would end in idle. The downloading state makes it end
    // in preparing, which shows that a finished machine takes a new press.
    drag.prepare();
    EXPECT_EQ (drag.getState(), Drag::preparing);
    EXPECT_FALSE (drag.wasCopiedToClipboard());
    EXPECT_EQ (drag.getTicks(), 0);
    EXPECT_EQ (drag.getLastProgress(), 1.0);
}

//==============================================================================
/** One row: the figures at the press, the events after it, the figures changed before the last
    event, and what the machine holds afterwards.
*/
struct TransitionCase
{
    const char* what;
    int currentState;  // at the press
    int readiness;     // from the press on
    bool exportWrites;
    const char* events; // after the press: d5 drag 5 px, d6 drag 6 px, up, tick, sel
    // Handed to the fake before the press and left alone through all events of the row.
    std::vector<AuditionExportActions::ItemStatus> items;
    // The rows write the phase as a number: 0 is noPhase, 1 is waitingForDownloads and 2 is
    // waitingForProcessing.
    int state, phase;
    // Ticking may still be true beside failed or finished: what ends the cycle leaves a started
    // timer running, and the tick after it stops the timer. A drag carried out straight from idle
    // never started one, so it shows false.
    bool ticking, copied;
    std::vector<bool> exports; // the to-clipboard flag of every export asked for
};

// The words are handled from left to right, each as one call on the machine. An unknown word ends
// the list there, because FAIL returns from the function, which is also why the return type has to
// be void.
void runEvents (AuditionDragOutState& drag, const juce::String& events)
{
    for (const auto& event : juce::StringArray::fromTokens (events, " ", {}))
    {
        // The offset (3, 4) has a length of sqrt (9 + 16) = 5. It also shows that the straight
        // distance counts: the sum of both axes would be 7 and already a drag.
        if (event == "d5")
            drag.mouseDragged (press, press + juce::Point<int> (3, 4)); // exactly 5 px
        else if (event == "d6")
            drag.mouseDragged (press, sixAway);
        else if (event == "up")
            drag.mouseReleased();
        else if (event == "tick")
            drag.tick();
        else if (event == "sel")
            drag.selectionChanged();
        else
            FAIL() << "unknown event " << event;
    }
}

TEST (DragOutTransitions, GesturesTicksAndSelectionMoveTheStateAsTheTableSays)
{
    using I = AuditionExportActions::ItemStatus;
    // A list at 1.0 lets the first tick leave the downloads phase, while the one at 0.5 below
    // keeps the ticks in it. Rows that carry something out at a tick therefore need two: the first
    // switches the phase, the second acts on the readiness.
    const std::vector<I> onDisk{{State::available, 1.0}};
    const std::vector<I> halfway{{State::downloading, 0.5}};
    constexpr int R = AuditionExportActions::ready, N = AuditionExportActions::notYet,
                  X = AuditionExportActions::impossible;

    // Traced for "copy pending, nothing written": the release gives copyPending, the first tick
    // goes on to phase 2, and the second and third each ask for a clipboard export that writes
    // nothing, so exports is {true, true} and the state stays. A drag from idle that writes
    // nothing is not repeated; it ends in failed with {false}.
    const TransitionCase cases[] = {
        // From Idle (the item is on disk).
        {"idle, 6 px, ready: dragged out", State::available, R, true, "d6", onDisk, Drag::finished, 0, false, false,
         {false}},
        {"idle, 5 px: nothing yet", State::available, R, true, "d5", onDisk, Drag::idle, 0, false, false, {}},
        {"idle, 6 px, nothing written", State::available, R, false, "d6", onDisk, Drag::failed, 0, false, false,
         {false}},
        {"idle, 6 px, impossible", State::available, X, true, "d6", onDisk, Drag::failed, 0, false, false, {}},
        {"idle, 6 px, not ready: the drag waits", State::available, N, true, "d6", onDisk, Drag::dragPending, 1,
         true, false, {}},
        {"idle, click: the copy waits", State::available, N, true, "up", onDisk, Drag::copyPending, 1, true, false,
         {}},
        {"idle, selection change: stays", State::available, R, true, "sel", onDisk, Drag::idle, 0, false, false, {}},

        // From Preparing (a download runs).
        {"preparing, 6 px", State::downloading, R, true, "d6", halfway, Drag::dragPending, 1, true, false, {}},
        {"preparing, 5 px", State::downloading, R, true, "d5", halfway, Drag::preparing, 1, true, false, {}},
        {"preparing, click", State::downloading, R, true, "up", halfway, Drag::copyPending, 1, true, false, {}},
        {"preparing, selection change", State::downloading, R, true, "sel", halfway, Drag::failed, 1, true, false, {}},
        {"preparing, ready at a tick: carried out as a drag", State::downloading, R, true, "tick tick", onDisk,
         Drag::finished, 0, true, false, {false}},

        // From DragPending.
        {"drag pending, release: given up", State::downloading, R, true, "d6 up", halfway, Drag::failed, 1, true,
         false, {}},
        {"drag pending, ready at a tick", State::downloading, R, true, "d6 tick tick", onDisk, Drag::finished, 0, true,
         false, {false}},
        {"drag pending, impossible at a tick", State::downloading, X, true, "d6 tick tick", onDisk, Drag::failed, 0,
         true, false, {}},
        {"drag pending, selection change", State::downloading, R, true, "d6 sel", halfway, Drag::failed, 1, true,
         false, {}},

        // From CopyPending.
        {"copy pending, ready at a tick: copied", State::available, R, true, "up tick tick", onDisk, Drag::finished, 0,
         true, true, {true}},
        {"copy pending, nothing written: tried again", State::available, R, false, "up tick tick tick", onDisk,
         Drag::copyPending, 2, true, false, {true, true}},
        {"copy pending, still downloading", State::downloading, R, true, "up tick tick", halfway, Drag::copyPending, 1,
         true, false, {}},
        {"copy pending, selection change", State::available, N, true, "up sel", onDisk, Drag::failed, 1, true, false,
         {}},
        {"copy pending, a drag does nothing", State::available, N, true, "up d6", onDisk, Drag::copyPending, 1, true,
         false, {}},

        // Failed and Finished end the cycle; their next tick stops the timer.
        {"failed, drag and release do nothing", State::noItem, R, true, "d6 up", onDisk, Drag::failed, 0, false, false,
         {}},
        {"given up by the release, the next tick stops", State::downloading, R, true, "d6 up tick", halfway, Drag::failed, 0,
         false, false, {}},
        {"finished, release and selection do nothing", State::available, R, true, "d6 up sel", onDisk, Drag::finished,
         0, false, false, {false}},
        {"finished at a tick, the next tick stops", State::available, R, true, "up tick tick tick", onDisk,
         Drag::finished, 0, false, true, {true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeExportActions actions;
        actions.currentState = c.currentState;
        actions.readiness = c.readiness;
        actions.exportWrites = c.exportWrites;
        actions.items = c.items;

        AuditionDragOutState drag (actions);
        // The press comes first in each row, so the events meet an idle machine when currentState
        // is available, a preparing one when it is downloading and a failed one when there is no
        // item.
        drag.prepare();
        runEvents (drag, c.events);

        EXPECT_EQ (drag.getState(), c.state);
        EXPECT_EQ (drag.getPhase(), c.phase);
        EXPECT_EQ (drag.isTicking(), c.ticking);
        EXPECT_EQ (drag.wasCopiedToClipboard(), c.copied);
        // The whole list is compared, so an extra attempt, a missing one and one of the wrong kind
        // all show.
        EXPECT_EQ (actions.exports, c.exports);
    }
}

//==============================================================================
class DragOutTimeouts : public ::testing::Test
{
protected:
    // The failed state does not say why a wait ended; the text in the usage log is what tells a
    // download timeout from a processing timeout.
    juce::StringArray logged (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // Has to stay above analytics: members are built in the order of declaration and analytics is
    // given this folder. In reverse order, the manager is gone before its folder.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    FakeExportActions actions;
};

TEST_F (DragOutTimeouts, AFrozenDownloadIsRestartedAtTwelveTicksAndGivenUpAtSixtyOne)
{
    const struct
    {
        int mode;
        // The original file is restarted through downloadCurrentItem and the mix through
        // downloadUsedItems, so one of the two counters has to stay at 0.
        int restartsOfCurrent, restartsOfAll;
    } modes[] = {{ExportMode::originalFile, 1, 0}, {ExportMode::currentMix, 0, 1}};

    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.mode);
        FakeExportActions frozen;
        frozen.mode = m.mode;
        // This figure brings the original-file press into preparing and downloadsRunning does the
        // same for the mix. Neither press asks for a download itself, so the counters start at 0
        // and later show restarts only.
        frozen.currentState = State::downloading;
        frozen.downloadsRunning = true;
        // One item at 0.8 and one waiting: 0.4 on average, one waiting.
        frozen.items = {{State::downloading, 0.8}, {State::needsDownload, 0.0}, {State::needsPurchase, 0.0}};

        AuditionDragOutState drag (frozen);
        drag.prepare();
        drag.mouseReleased();

        for (int i = 0; i < 12; ++i)
            drag.tick();

        EXPECT_EQ (frozen.currentDownloads + frozen.usedDownloads, 0) << "not before 12 unchanged ticks";
        drag.tick();
        EXPECT_EQ (frozen.currentDownloads, m.restartsOfCurrent);
        EXPECT_EQ (frozen.usedDownloads, m.restartsOfAll);

        // 13 ticks have run so far; these 48 make 61, the last at which the copy still waits.
        for (int i = 0; i < 48; ++i)
            drag.tick();

        EXPECT_EQ (drag.getState(), Drag::copyPending) << "still waiting after 61 ticks";
        drag.tick();
        EXPECT_EQ (drag.getState(), Drag::failed);
        EXPECT_EQ (frozen.currentDownloads + frozen.usedDownloads, 1) << "restarted once only";
        EXPECT_TRUE (frozen.exports.empty());

        drag.tick();
        EXPECT_FALSE (drag.isTicking());
        EXPECT_EQ (drag.getPhase(), Drag::noPhase);
    }

    // Both passes of the loop write to one log, so two lines are expected. The 0.4 is (0.8 + 0.0)
    // / 2; with the unowned item counted in, it would be about 0.27.
    const auto lines = logged ("Download timed out at 0.4");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains ("1 file(s) could not be purchased."));
}

TEST_F (DragOutTimeouts, ADownloadThatKeepsMovingNeverTimesOut)
{
    actions.currentState = State::downloading;
    AuditionDragOutState drag (actions);
    drag.prepare();
    drag.mouseReleased();

    // 400 ticks are far more than the 62 that end a frozen download. The progress runs from 0.001
    // to 0.4: it differs at each tick, so no run of unchanged ticks builds up, and it stays below
    // 1.0, so the downloads phase does not end.
    for (int i = 0; i < 400; ++i)
    {
        actions.items = {{State::downloading, 0.001 * (i + 1)}};
        drag.tick();
    }

    EXPECT_EQ (drag.getState(), Drag::copyPending);
    EXPECT_EQ (drag.getPhase(), Drag::waitingForDownloads);
    EXPECT_EQ (actions.currentDownloads, 0) << "moving downloads are never restarted";

    // Once complete, the wait for processing begins with a fresh count.
    actions.items = {{State::available, 1.0}};
    actions.readiness = AuditionExportActions::notYet;
    drag.tick();
    EXPECT_EQ (drag.getPhase(), Drag::waitingForProcessing);
    // The tick that sees the downloads complete is already the first one counted in the new phase.
    EXPECT_EQ (drag.getTicks(), 1);
}

TEST_F (DragOutTimeouts, ProcessingIsGivenUpAfterTwoHundredFortyCounts)
{
    // The answer notYet is what keeps the wait alive; ready would copy at the second tick and
    // impossible would fail there. The current item is on disk, so the press ends in idle and it
    // is the release that starts the wait.
    actions.readiness = AuditionExportActions::notYet;
    AuditionDragOutState drag (actions);
    drag.prepare();
    drag.mouseReleased();

    // The first tick finds nothing to download; each one after counts twice.
    for (int i = 0; i < 120; ++i)
        drag.tick();

    EXPECT_EQ (drag.getState(), Drag::copyPending);
    // One count from the first tick and two from each of the other 119: 1 + 119 * 2 = 239. The
    // next tick's two counts reach the limit of 240.
    EXPECT_EQ (drag.getTicks(), 239);
    EXPECT_EQ (actions.lastCheckedMode, ExportMode::originalFile) << "the request of the press is checked";

    drag.tick();
    EXPECT_EQ (drag.getState(), Drag::failed);
    EXPECT_EQ (logged ("Processing timed out").size(), 1);
    EXPECT_TRUE (actions.exports.empty());
}

//==============================================================================
TEST (DragOutTexts, TheCannotExportNoticeNamesTracksFromOne)
{
    // Needs no machine, since the text depends on the indices alone. One index gives "track",
    // several give "tracks" and a comma list, with each number one above its index.
    EXPECT_EQ (AuditionDragOutState::makeCannotExportText ({3}),
               "You have content that cannot be purchased on track 4.");
    EXPECT_EQ (AuditionDragOutState::makeCannotExportText ({0, 2}),
               "You have content that cannot be purchased on tracks 1, 3.");
}

TEST (DragOutProgress, TheDownloadBarAveragesOwnedItemsOnly)
{
    using I = AuditionExportActions::ItemStatus;
    // Items that need a download, are downloading or are on disk count as owned. In the mixed row
    // that gives (0.0 + 0.5 + 1.0) / 3 = 0.5; with the item being bought it would be 0.375.
    const struct
    {
        const char* what;
        std::vector<I> items;
        // Where nothing is owned there is nothing to divide by, and the result is 1.0: no download
        // to wait for.
        double progress;
        // Counts the items that still need a download, not those already downloading.
        int waiting;
    } cases[] = {
        {"nothing owned", {{State::needsPurchase, 0.0}, {State::noItem, 0.0}}, 1.0, 0},
        {"one waiting, one half done, one ready",
         {{State::needsDownload, 0.0}, {State::downloading, 0.5}, {State::available, 1.0}, {State::purchasing, 0.0}},
         0.5, 1},
        {"all on disk", {{State::available, 1.0}, {State::available, 1.0}}, 1.0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto summary = AuditionExportActions::summariseDownloads (c.items);
        EXPECT_DOUBLE_EQ (summary.progress, c.progress);
        EXPECT_EQ (summary.waiting, c.waiting);
    }
}
} // namespace dragouttest
