// The export to a chosen file: what the save dialog proposes, how the chosen name is taken, and
// the stages from purchase to the written files, driven by ticks called directly against a host
// with prepared answers.

#include <auditionplayer/sv_export_to_location.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace
{
/** A settings window, session and engine made of plain figures; records what was asked. */
struct FakeExportHost : ExportToLocation::Host
{
    // The window.
    bool visible = true;
    // The stage the runner last reported to its window, kept apart from runner.getStage(), which
    // the tests read for the runner's own state.
    int stage = 0;
    int layouts = 0, idles = 0, finishes = 0;
    bool cancelShown = false;

    // The session.
    ExportRequest request;
    // These figures are read by the runner through the host, so a test moves an export along by
    // changing them between ticks.
    int toPurchase = 0, toDownload = 0;
    juce::Array<int> packOnly;
    bool exportable = true, purchasesRunning = false, downloadsRunning = false;
    int readiness = AuditionExportActions::ready;
    // Decides what a refused purchase looks like. As set here it opens the buy dialog; with both
    // of the first two flags false it is refused without one, as when a notice was shown instead.
    bool purchaseStarts = false, opensDialogOnRefusal = true, dialogOpen = false;
    int buyDialogsOpened = 0, purchaseCalls = 0, downloadCalls = 0, itemPurchases = 0, itemDownloads = 0;
    bool currentItem = true;
    // An item that is owned and on disk, so an export passes the purchase and download stages
    // unless a test changes this.
    int itemState = ItemActionManager::available;
    bool trackLoading = false;
    juce::String sessionName = "multitrack", itemName = "Kick 01", itemExtension = ".wav";
    juce::File defaultFolder;
    juce::String lastDirected;

    // The export.
    juce::Array<juce::File> toWrite;
    // Any text set here is returned by copyToClipboard() as the reason the copy failed.
    juce::String clipboardError;
    std::vector<ExportRequest> exports;
    juce::Array<juce::File> clipboard;
    std::vector<LogEvent> records;
    juce::StringArray notices;

    // The save dialog: what it was shown with and what it answers.
    juce::String dialogTitle, dialogFilter;
    juce::File dialogInitial;
    juce::File answer;
    // When true the answer comes inside chooseFile(), so start() returns with the file already
    // chosen. When false the callback is kept in pendingAnswer and the test decides when, or
    // whether, to call it.
    bool answerAtOnce = true;
    std::function<void (const juce::File&)> pendingAnswer;

    void setWindowVisible (bool v) override { visible = v; }
    void setStage (int s) override { stage = s; }
    void updateLayout() override { ++layouts; }
    void showCancelButton() override { cancelShown = true; }
    // Puts the window back as well as counting, so a test can tell a return to the settings from
    // finish(), which counts and changes nothing else.
    void returnToIdle() override
    {
        ++idles;
        visible = true;
        stage = 0;
    }
    void finish() override { ++finishes; }

    ExportRequest getExportRequest() override { return request; }
    int getNumItemsToPurchase() override { return toPurchase; }
    juce::Array<int> getPackOnlyTrackIndices() override { return packOnly; }
    bool hasExportableItem() override { return exportable; }
    bool arePurchasesRunning() override { return purchasesRunning; }
    int getNumItemsToDownload() override { return toDownload; }
    bool areDownloadsRunning() override { return downloadsRunning; }
    void downloadUsedItems() override { ++downloadCalls; }
    int checkReady (const ExportRequest&) override { return readiness; }
    // Purchases nothing. It reports what the test prepared and opens the dialog for a refusal
    // before returning, so the runner finds isBuyDialogOpen() true straight after a false result.
    bool purchaseForExport() override
    {
        ++purchaseCalls;

        if (!purchaseStarts && opensDialogOnRefusal)
            openBuyDialog();

        return purchaseStarts;
    }
    bool isBuyDialogOpen() override { return dialogOpen; }
    void openBuyDialog() override
    {
        ++buyDialogsOpened;
        dialogOpen = true;
    }
    bool hasCurrentTrackItem() override { return currentItem; }
    int getCurrentItemState() override { return itemState; }
    void purchaseCurrentItem() override { ++itemPurchases; }
    void downloadCurrentItem() override { ++itemDownloads; }
    bool isCurrentTrackLoading() override { return trackLoading; }
    juce::String getSessionName() override { return sessionName; }
    juce::String getCurrentItemName() override { return itemName; }
    juce::String getCurrentItemFileExtension() override { return itemExtension; }
    juce::File getDefaultExportFolder() override { return defaultFolder; }
    juce::String getLastDirectedFolder() override { return lastDirected; }
    void setLastDirectedFolder (const juce::String& f) override { lastDirected = f; }
    // Writes no file. It keeps a copy of the request for the test and returns the prepared list,
    // which the runner passes on to the clipboard.
    juce::Array<juce::File> exportFiles (const ExportRequest& r) override
    {
        exports.push_back (r);
        return toWrite;
    }
    juce::String copyToClipboard (const juce::Array<juce::File>& files) override
    {
        clipboard = files;
        return clipboardError;
    }
    void chooseFile (const juce::String& title, const juce::File& initial, const juce::String& filter,
                     std::function<void (const juce::File&)> done) override
    {
        dialogTitle = title;
        dialogInitial = initial;
        dialogFilter = filter;

        // The title, folder and filter are recorded first, because the callback runs the runner's
        // next steps before this function returns.
        if (answerAtOnce)
            done (answer);
        else
            pendingAnswer = std::move (done);
    }
    void log (const LogEvent& event) override { records.push_back (event); }
    void notifyCannotExport (const juce::String& text) override { notices.add (text); }

    // Matches the beginning of a message, so texts that end in a count or a detail are found too.
    // It searches all records since the last clear.
    bool logged (const juce::String& message) const
    {
        for (auto& r : records)
            if (r.message.startsWith (message))
                return true;

        return false;
    }
};

class ExportToLocationTest : public ::testing::Test
{
protected:
    // The answer of the dialog and the list of written files name the same file, as for a single
    // file exported where the user chose. The default folder is named but not created.
    void SetUp() override
    {
        out = folder / "Out";
        ASSERT_TRUE (out.createDirectory());
        host.defaultFolder = folder / "library/_exported";
        host.answer = out.getChildFile ("MyKick.wav");
        host.toWrite = {out.getChildFile ("MyKick.wav")};
    }

    // Starts the shared runner. A test may call it several times, and the host's counters then run
    // on from one export to the next.
    void startIn (int mode, bool closeWhenDone = false)
    {
        host.request.mode = mode;
        runner.start (closeWhenDone);
    }

    // Ticks until the wanted stage, the end at stage 0 or the limit. Passing -1, which is not a
    // stage, runs the export to its end; the limit keeps one that is stuck from looping for ever.
    void tickUntilStageOrEnd (int wanted, int limit = 20)
    {
        for (int i = 0; i < limit && runner.getStage() != wanted && runner.getStage() != 0; ++i)
            runner.tick();
    }

    svtest::TempFolder folder;
    juce::File out;
    FakeExportHost host;
    // Holds a reference to the host, so it is declared after it and destroyed first.
    ExportToLocation runner{host};
};

//==============================================================================
TEST (ExportToLocationNames, ProposalsPerMode)
{
    struct Case
    {
        int mode;
        const char* itemName;
        const char* extension;
        const char* fileName;
        const char* filter;
    };

    // The extension of the item decides the filter for original files, while the processed modes
    // propose *.wav. Without an item name the session's name is used, and then without
    // "_processed". The separate-file modes ignore the item's name.
    const Case cases[] = {
        {ExportMode::currentMix, "Kick 01", ".wav", "Session", "*.wav"},
        {ExportMode::originalFile, "Kick 01", ".aif", "Kick 01", "*.aif"},
        {ExportMode::originalFile, "", ".aif", "Session", "*.aif"},
        {ExportMode::processedCurrentTrack, "Kick 01", ".wav", "Kick 01_processed", "*.wav"},
        {ExportMode::processedCurrentTrack, "", "", "Session", "*.wav"},
        {ExportMode::processedSeparateFiles, "Kick 01", ".wav", "ProcessedSeparate", "*.wav"},
        {ExportMode::originalSeparateFiles, "Kick 01", ".wav", "OriginalSeparate", "*.wav"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + c.itemName);
        const auto proposal = ExportToLocation::proposeFile (c.mode, "Session", c.itemName, c.extension);
        EXPECT_EQ (proposal.fileName, c.fileName);
        EXPECT_EQ (proposal.filter, c.filter);
    }
}

TEST (ExportToLocationNames, ChosenNamesAndStartFolders)
{
    // A .wav ending is removed whatever its case. Any other ending is kept as part of the name, so
    // "take.aif" stays whole.
    EXPECT_EQ (ExportToLocation::chosenFileName (juce::File ("/out/MyKick.wav")), "MyKick");
    EXPECT_EQ (ExportToLocation::chosenFileName (juce::File ("/out/MyKick.WAV")), "MyKick");
    EXPECT_EQ (ExportToLocation::chosenFileName (juce::File ("/out/take.aif")), "take.aif");
    EXPECT_EQ (ExportToLocation::chosenFileName (juce::File ("/out/take")), "take");

    svtest::TempFolder folder;
    // The fallback is deliberately not created: it must be returned without having to exist.
    const auto existing = folder / "existing", aFile = folder / "a.txt", fallback = folder / "_exported";
    ASSERT_TRUE (existing.createDirectory());
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    struct Case
    {
        const char* what;
        juce::String requestFolder, lastDirected;
        juce::File expected;
    };

    // A remembered folder wins as soon as it is given, even if it is gone. The last case therefore
    // falls back to the default and not to the request's folder, although that one exists.
    const Case cases[] = {
        {"the remembered folder first", existing.getFullPathName(), folder.get().getFullPathName(), folder.get()},
        {"else the request's", existing.getFullPathName(), {}, existing},
        {"nothing given", {}, {}, fallback},
        {"a folder that is gone", (folder / "gone").getFullPathName(), {}, fallback},
        {"a file", aFile.getFullPathName(), {}, fallback},
        {"a remembered folder that is gone", existing.getFullPathName(), (folder / "gone").getFullPathName(), fallback},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExportToLocation::chooseStartFolder (c.requestFolder, c.lastDirected, fallback), c.expected)
            << c.what;
}

TEST (ExportToLocationNames, CannotExportNotice)
{
    // Tracks are passed as indices from 0 and shown counted from 1, so {0, 2} reads "tracks 1, 3".
    // A single index takes the singular.
    EXPECT_EQ (ExportToLocation::makeCannotExportText ({2}), "You have content that cannot be purchased on track 3.");
    EXPECT_EQ (ExportToLocation::makeCannotExportText ({0, 2}),
               "You have content that cannot be purchased on tracks 1, 3.");
}

//==============================================================================
TEST_F (ExportToLocationTest, AnOwnedProcessedTrackIsWrittenWhereTheUserChoseAndCopied)
{
    // The prepared dialog answers during this call, so the checks below see the state after the
    // choice but before the first tick.
    startIn (ExportMode::processedCurrentTrack);

    EXPECT_EQ (host.dialogTitle, "Select filename for exported audio");
    EXPECT_EQ (host.dialogFilter, "*.wav");
    // No folder was given or remembered, so the dialog starts in the default one with the proposed
    // name, which carries no extension.
    EXPECT_EQ (host.dialogInitial, host.defaultFolder.getChildFile ("Kick 01_processed"));
    EXPECT_EQ (runner.getStage(), ExportToLocation::purchase);
    EXPECT_TRUE (runner.isTicking());
    EXPECT_TRUE (host.visible) << "shown again once the file is chosen";
    // The folder of the chosen file is remembered, so the next save dialog can start there.
    EXPECT_EQ (host.lastDirected, out.getFullPathName());
    // The request is completed from the answer: the name without .wav and the folder, separately.
    EXPECT_EQ (runner.getRequest().fileName, "MyKick");
    EXPECT_EQ (runner.getRequest().destinationFolder, out.getFullPathName());

    // Owned and on disk: purchase → download → waiting → export, one stage a tick.
    tickUntilStageOrEnd (-1);

    ASSERT_EQ (host.exports.size(), 1u);
    EXPECT_EQ (host.exports[0].fileName, "MyKick");
    EXPECT_EQ (host.clipboard, host.toWrite);
    EXPECT_EQ (host.finishes, 1);
    EXPECT_FALSE (runner.isTicking());
    // An owned item must pass both stages without a request, so the sum of the two counters has to
    // be 0.
    EXPECT_EQ (host.itemPurchases + host.itemDownloads, 0);
    EXPECT_TRUE (host.logged ("export_item"));
    EXPECT_FALSE (host.logged ("Copy to clipboard failed"));
}

TEST_F (ExportToLocationTest, SingleTrackStagesFollowTheItemState)
{
    // The item's state is set before a tick, and the stage is checked after it.
    struct Step
    {
        int itemState;
        int stageAfterTick;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        int purchases, downloads;
        bool exported;
    };

    using S = ItemActionManager::State;
    // Read as a trace. In the first case the first tick asks for the purchase and moves to 3,
    // which waits until the item is bought. Stage 4 asks for the download and moves to 5, which
    // waits until the file is there. Stage 6 exports and ends at 0. A pack-only item skips the
    // purchase and ends at stage 4.
    const Case cases[] = {
        {"bought, then downloaded",
         {{S::needsPurchase, 3}, {S::purchasing, 3}, {S::needsDownload, 4}, {S::needsDownload, 5},
          {S::downloading, 5}, {S::available, 6}, {S::available, 0}},
         1, 1, true},
        {"a purchase that is refused waits",
         {{S::needsPurchase, 3}, {S::needsPurchase, 3}, {S::needsPurchase, 3}},
         1, 0, false},
        {"pack only at the download stage closes",
         {{S::packOnly, 4}, {S::packOnly, 0}},
         0, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A host and a runner per case, so the counters start at 0 and an export left waiting does
        // not reach the next case.
        FakeExportHost h;
        h.answer = out.getChildFile ("x.wav");
        h.toWrite = {out.getChildFile ("x.wav")};
        h.request.mode = ExportMode::originalFile;
        ExportToLocation r (h);
        r.start (false);
        ASSERT_EQ (r.getStage(), ExportToLocation::purchase);

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            h.itemState = c.steps[i].itemState;
            r.tick();
            EXPECT_EQ (r.getStage(), c.steps[i].stageAfterTick) << "tick " << i;
        }

        // The refused purchase is ticked three times but asked for once: waiting must not repeat
        // the request.
        EXPECT_EQ (h.itemPurchases, c.purchases);
        EXPECT_EQ (h.itemDownloads, c.downloads);
        EXPECT_EQ (h.exports.size(), c.exported ? 1u : 0u);
    }
}

TEST_F (ExportToLocationTest, AllTrackStagesWaitForPurchasesDownloadsAndProcessing)
{
    // Starts with nothing to buy. The figures change afterwards, which works because the runner
    // asks the host again at each tick.
    startIn (ExportMode::processedSeparateFiles);
    host.toPurchase = 1;
    host.purchaseStarts = true;

    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForPurchases);

    host.purchasesRunning = true;
    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForPurchases);

    // Purchases count as finished when none is running and nothing is left to buy; the two missing
    // files then lead to the download stage.
    host.purchasesRunning = false;
    host.toPurchase = 0;
    host.toDownload = 2;
    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::download);

    runner.tick();
    // One call covers all the items in use, so two files to download still make a single request.
    EXPECT_EQ (host.downloadCalls, 1);
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForDownloads);

    host.downloadsRunning = true;
    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForDownloads);

    host.downloadsRunning = false;
    host.toDownload = 0;
    host.readiness = AuditionExportActions::notYet;
    // The first tick leaves the wait for downloads. The second asks whether the audio is ready, is
    // told not yet, and stays in the stage.
    runner.tick();
    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::processAndExport);
    EXPECT_TRUE (host.exports.empty()) << "nothing is written before the audio is processed";

    host.readiness = AuditionExportActions::ready;
    runner.tick();
    EXPECT_EQ (host.exports.size(), 1u);
    EXPECT_EQ (host.finishes, 1);
}

TEST_F (ExportToLocationTest, EndsBeforeTheDialogWhenTheSessionCannotBeExportedAsItIs)
{
    struct Case
    {
        const char* what;
        int mode, toPurchase;
        juce::Array<int> packOnly;
        int buyDialogs, notices;
    };

    // Items to buy lead to the buy dialog, pack-only tracks to a notice. The pack-only check
    // applies to the single-track mode as well.
    const Case cases[] = {
        {"several items to buy", ExportMode::currentMix, 2, {}, 1, 0},
        {"pack-only tracks", ExportMode::processedSeparateFiles, 0, {0, 2}, 0, 1},
        {"pack-only tracks, single track", ExportMode::originalFile, 0, {1}, 0, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeExportHost h;
        h.request.mode = c.mode;
        h.toPurchase = c.toPurchase;
        h.packOnly = c.packOnly;
        ExportToLocation r (h);
        r.start (false);

        // chooseFile() records the title, so an empty one shows that the user was not asked for a
        // file that could not be written.
        EXPECT_TRUE (h.dialogTitle.isEmpty()) << "no save dialog";
        EXPECT_EQ (h.buyDialogsOpened, c.buyDialogs);
        EXPECT_EQ (h.notices.size(), c.notices);
        // The window finishes although start() was given false: that flag does not keep it open
        // for an export that cannot begin.
        EXPECT_EQ (h.finishes, 1);
        EXPECT_FALSE (r.isTicking());
    }
}

TEST_F (ExportToLocationTest, CancellingTheSaveDialogClosesOnlyForTheExportCommand)
{
    // An empty File is how the dialog reports that it was cancelled.
    host.answer = juce::File();

    startIn (ExportMode::currentMix, false);
    EXPECT_EQ (host.idles, 1);
    EXPECT_EQ (host.finishes, 0) << "the export button returns to the settings";

    // The same runner starts again, which shows that a cancelled export leaves nothing behind that
    // blocks the next one.
    startIn (ExportMode::currentMix, true);
    EXPECT_EQ (host.finishes, 1) << "the export command's window closes";
    EXPECT_FALSE (runner.isTicking());
}

TEST_F (ExportToLocationTest, TheBuyDialogOpensOnceAndItsCancelEndsTheExport)
{
    startIn (ExportMode::processedSeparateFiles);
    host.toPurchase = 1;

    // The purchase is refused on the first tick and the dialog stays open. The later ticks must
    // wait for it and neither ask again nor leave the stage.
    for (int i = 0; i < 5; ++i)
        runner.tick();

    EXPECT_EQ (host.buyDialogsOpened, 1) << "not replaced on every tick";
    EXPECT_EQ (runner.getStage(), ExportToLocation::purchase);
    EXPECT_TRUE (runner.isWaitingForBuyDialog());

    // The dialog is already closed when the runner hears of the cancel, so the runner must not
    // rely on finding it open.
    host.dialogOpen = false;
    runner.buyDialogCancelled();

    EXPECT_EQ (runner.getStage(), 0);
    EXPECT_FALSE (runner.isTicking());
    EXPECT_EQ (host.idles, 1);
    EXPECT_TRUE (host.exports.empty());
}

TEST_F (ExportToLocationTest, ABuyDialogThatBuysLetsTheExportGoOn)
{
    startIn (ExportMode::currentMix);
    host.toPurchase = 1;
    runner.tick();
    ASSERT_TRUE (runner.isWaitingForBuyDialog());

    // "BUY ALL": the dialog closes and the purchase runs.
    host.dialogOpen = false;
    // This is how the runner tells buying from cancelling: the dialog is gone,
    // buyDialogCancelled() was not called, and a purchase is running.
    host.purchasesRunning = true;
    runner.tick();
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForPurchases);

    host.purchasesRunning = false;
    host.toPurchase = 0;
    tickUntilStageOrEnd (-1);
    EXPECT_EQ (host.exports.size(), 1u);
}

TEST_F (ExportToLocationTest, CancelFromTheSeventeenthTickAndAWarningAtTheHundredth)
{
    startIn (ExportMode::originalFile);
    host.itemState = ItemActionManager::needsPurchase;
    runner.tick(); // the purchase starts; it never ends

    // The check comes before the tick, so the button must still be missing when the count equals
    // cancelAfterTicks.
    while (runner.getLoopCount() <= ExportToLocation::cancelAfterTicks)
    {
        EXPECT_FALSE (host.cancelShown) << "tick " << runner.getLoopCount();
        runner.tick();
    }

    runner.tick();
    EXPECT_TRUE (host.cancelShown);

    // Stops with the count exactly at warningTicks, where nothing may be logged yet; the one tick
    // that follows has to write the warning.
    while (runner.getLoopCount() < ExportToLocation::warningTicks)
        runner.tick();

    EXPECT_FALSE (host.logged ("Export Operation exportModalLoopCount reached"));
    runner.tick();
    ASSERT_TRUE (host.logged ("Export Operation exportModalLoopCount reached 100"));
    EXPECT_EQ (host.records.back().properties["additional_data"], "Export Mode: 3");
    EXPECT_EQ (runner.getStage(), ExportToLocation::waitingForPurchases) << "the export goes on";
}

TEST_F (ExportToLocationTest, FailuresOnTheWay)
{
    // No audio in the session: closes with the error.
    host.exportable = false;
    // One host and one runner go through all the parts below, so finishes is a running total. The
    // records are cleared between parts, so a message from an earlier one cannot satisfy a later
    // check.
    startIn (ExportMode::currentMix);
    runner.tick();
    EXPECT_TRUE (host.logged ("Tried to export session that has no audio"));
    EXPECT_EQ (host.finishes, 1);

    // A purchase refused with a notice rather than the buy dialog: asked once, the export ends
    // instead of showing the notice again on every tick.
    host.records.clear();
    host.exportable = true;
    host.toPurchase = 1;
    host.opensDialogOnRefusal = false;
    startIn (ExportMode::processedSeparateFiles);
    runner.tick();
    EXPECT_EQ (host.purchaseCalls, 1);
    EXPECT_EQ (host.finishes, 2);
    EXPECT_FALSE (runner.isTicking());
    // Reset so that the next part fails for its missing item and not for something left to buy.
    host.toPurchase = 0;

    // A single-track export without a current item: the window stays open.
    host.records.clear();
    host.currentItem = false;
    startIn (ExportMode::processedCurrentTrack);
    runner.tick();
    EXPECT_TRUE (host.logged ("Attempted to export current track when there is no current track."));
    // Still 2 from the parts before: this failure ends the export without finishing the window.
    EXPECT_EQ (host.finishes, 2);
    EXPECT_EQ (runner.getStage(), 0);

    // A clipboard that cannot be owned: the files stay written, the failure is logged.
    host.records.clear();
    host.currentItem = true;
    host.clipboardError = "no X selection";
    startIn (ExportMode::processedCurrentTrack);
    tickUntilStageOrEnd (-1);
    // The count covers the whole test, so it also shows that none of the failed exports above
    // wrote anything.
    EXPECT_EQ (host.exports.size(), 1u);
    ASSERT_TRUE (host.logged ("Copy to clipboard failed"));

    // A tick of a runner stopped by its window does nothing further.
    host.exports.clear();
    // The dialog answers at once, so the export is already ticking when stop() is called.
    startIn (ExportMode::processedCurrentTrack);
    runner.stop();
    EXPECT_FALSE (runner.isTicking());
}

TEST_F (ExportToLocationTest, AnAnswerArrivingAfterTheRunnerIsGoneIsIgnored)
{
    // Declared before the runner and kept after it, since the pending callback lives in the host.
    FakeExportHost h;
    h.answerAtOnce = false;
    h.request.mode = ExportMode::currentMix;
    auto r = std::make_unique<ExportToLocation> (h);
    r->start (true);
    ASSERT_NE (h.pendingAnswer, nullptr);
    // Destroys the runner while its dialog is still open. The callback must notice this by itself,
    // as the host cannot withdraw it.
    r.reset();

    h.pendingAnswer (out.getChildFile ("late.wav"));
    // Accepting the file would have remembered its folder, so an empty text shows that the answer
    // was dropped.
    EXPECT_TRUE (h.lastDirected.isEmpty());
}
} // namespace
