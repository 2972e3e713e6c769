// The export engine's decisions (the request per mode and item, readiness per mode, what a
// purchase for an export does), and its exports over a real session: to the clipboard and as a
// real file drag into a drop target.

#include <auditionplayer/sv_audition_export_engine.h>

#include <common/sv_child_program.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <editor/mix_session_fixture.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <optional>

#include <signal.h>
#include <sys/wait.h>

namespace exportenginetest
{
using Engine = AuditionExportEngine;
using State = ItemActionManager::State;

// The ending of the name is what tells audio, MIDI and REX loops apart in the request tests, so
// the name has to carry one.
CloudItemLite namedItem (const juce::String& name)
{
    CloudItemLite item;
    // A default-made juce::Uuid is a new random one, not a null one, so two items made here do not
    // share an id.
    item.uuid = juce::Uuid();
    item.name = name;
    return item;
}

//==============================================================================
TEST (ExportRequest, TheStoredModeIsAdjustedToTheCurrentItem)
{
    // Without an item the two single-track modes fall back to the mix, while both separate-files
    // modes stand. A MIDI item turns the mix and the processed track into mode 2, its own file.
    // The endings count in either case, as Groove.MID and Break.REX show.
    const struct
    {
        const char* what;
        const char* item; // nullptr: no current item
        int storedMode;
        int mode;
        // The stored request always asks for normalising, so a false here means that the
        // adjustment turned it off. It does so for the modes that hand out original files, 2 and
        // 5, judged by the mode after the adjustment: MIDI stored as 3 becomes 2 and loses it.
        bool normalise;
    } cases[] = {
        {"no item, original file: the mix", nullptr, 2, 1, true},
        {"no item, processed track: the mix", nullptr, 3, 1, true},
        {"no item, original separate files", nullptr, 5, 5, false},
        {"no item, processed separate files", nullptr, 4, 4, true},
        {"audio, mix", "Loop.wav", 1, 1, true},
        {"audio, original file", "Loop.wav", 2, 2, false},
        {"audio, processed track", "Loop.wav", 3, 3, true},
        {"audio, original separate files", "Loop.aiff", 5, 5, false},
        {"MIDI, processed track: its own file", "Groove.mid", 3, 2, false},
        {"MIDI, mix: its own file", "Groove.MID", 1, 2, false},
        {"REX loop, processed track", "Break.rx2", 3, 3, true},
        {"REX loop, original file", "Break.REX", 2, 2, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportRequest stored;
        stored.mode = c.storedMode;
        stored.normalise = true;
        stored.destinationFolder = "/tmp/exports";

        const auto item = c.item != nullptr ? namedItem (c.item) : CloudItemLite();
        // The pointer alone says whether there is a current item; an item made by default is never
        // passed in its place.
        const auto request = Engine::adjustRequest (stored, c.item != nullptr ? &item : nullptr);

        EXPECT_EQ (request.mode, c.mode);
        EXPECT_EQ (request.normalise, c.normalise);
        // In the rows without an item this compares with the uuid of a default-made CloudItemLite,
        // so the request must not name some other item.
        EXPECT_EQ (request.itemUuid, item.uuid);
        EXPECT_EQ (request.destinationFolder, "/tmp/exports");
    }
}

//==============================================================================
/** Tracks for the readiness table; a wav track is loaded and processed unless told otherwise. */
struct TrackMaker
{
    // The default argument is evaluated at each call, so a track made without an id gets its own
    // random one and cannot be mistaken for the current item's track.
    Engine::TrackReadiness wav (const juce::Uuid& id = juce::Uuid()) const
    {
        Engine::TrackReadiness t;
        t.item = id;
        t.fileName = "Loop.wav";
        t.supportedAudio = true;
        t.hasAudio = true;
        return t;
    }

    // Takes the track by value and returns the changed copy. A word that matches none of the
    // cases, such as the empty one, returns the track as it came.
    Engine::TrackReadiness with (Engine::TrackReadiness t, const char* change) const
    {
        const juce::String c (change);

        if (c == "busy") t.busy = true;
        if (c == "no audio") t.hasAudio = false;
        if (c == "unprocessed") t.awaitingProcessing = true;
        if (c == "muted") t.muted = true;
        if (c == "no item") t.item = juce::Uuid::null();

        // A REX track keeps hasAudio from wav(), so its refusal in the table cannot come from
        // missing audio. The muted variant has to be set here, as the plain "muted" test above
        // compares the whole word.
        if (c == "rex" || c == "muted rex")
        {
            t.fileName = "Break.rx2";
            t.rex = true;
            t.supportedAudio = false;
            t.muted = c == "muted rex";
        }

        // Without audio on purpose: a wav track in this condition holds the mix back, so a mix
        // that is ready beside this track proves that MIDI is left out of the wait.
        if (c == "midi")
        {
            t.fileName = "Groove.mid";
            t.supportedAudio = false;
            t.hasAudio = false;
        }

        return t;
    }
};

class ExportReadiness : public ::testing::Test
{
protected:
    // Declared before analytics, which is given the folder when it is built and is destroyed
    // before it.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
};

// A REX loop makes an export impossible only where it would be written: any unmuted one for the
// mix, and the current one for the original file. With mode 2 and the REX loop on the other track
// the answer is ready.
TEST_F (ExportReadiness, EachModeWaitsForWhatItWritesAndRefusesREXLoops)
{
    constexpr int R = AuditionExportActions::ready, N = AuditionExportActions::notYet,
                  X = AuditionExportActions::impossible;
    const TrackMaker m;
    // A random id. The request and the first track share it, which is how the single-track modes
    // find their track.
    const juce::Uuid current;

    const struct
    {
        const char* what;
        int mode;
        const char* currentChange; // the current item's track ("" as made)
        const char* otherChange;   // a second track
        // Counts for mode 1 only: the rows for the other modes leave it false and can still be
        // ready.
        bool mixReady;
        int expected;
        // Tells apart two reasons for the same answer: impossible because of a REX loop leaves a
        // log line, impossible because the item is on no track leaves none.
        bool rexLogged;
    } cases[] = {
        {"mix: everything done", 1, "", "", true, R, false},
        {"mix: the mix is not", 1, "", "", false, N, false},
        {"mix: an unmuted REX track", 1, "", "rex", true, X, true},
        {"mix: a muted REX track is skipped", 1, "", "muted rex", true, R, false},
        {"mix: a muted loading track is skipped", 1, "", "muted", true, R, false},
        {"mix: a track loading", 1, "busy", "", true, N, false},
        {"mix: a track without audio", 1, "", "no audio", true, N, false},
        {"mix: a track unprocessed", 1, "unprocessed", "", true, N, false},
        {"mix: a MIDI track is not waited for", 1, "", "midi", true, R, false},
        {"mix: a track naming no item is skipped", 1, "", "no item", true, R, false},

        {"original: loaded", 2, "", "rex", false, R, false},
        {"original: loading", 2, "busy", "", false, N, false},
        {"original: not loaded", 2, "no audio", "", false, N, false},
        {"original: unprocessed audio is fine", 2, "unprocessed", "", false, R, false},
        {"original: a MIDI file needs no audio", 2, "midi", "", false, R, false},
        {"original: a REX loop", 2, "rex", "", false, X, true},
        {"original: the item is on no track", 2, "no item", "", false, X, false},

        {"processed: loaded and processed", 3, "", "busy", false, R, false},
        {"processed: loading", 3, "busy", "", false, N, false},
        {"processed: unprocessed", 3, "unprocessed", "", false, N, false},
        {"processed: not loaded", 3, "no audio", "", false, N, false},
        {"processed: the item is on no track", 3, "no item", "", false, X, false},

        {"processed files: everything done, whatever the mix", 4, "", "", false, R, false},
        {"processed files: one loading", 4, "", "busy", false, N, false},
        {"original files: a REX track", 5, "", "rex", false, X, true},
        {"original files: one unprocessed", 5, "unprocessed", "", false, N, false},

        {"unknown mode", 7, "busy", "rex", false, R, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportRequest request;
        request.mode = c.mode;
        request.itemUuid = current;

        // The change "no item" on the first track replaces its id by a null one. The request still
        // names current, so no track matches and the single-track modes answer impossible.
        const std::vector<Engine::TrackReadiness> tracks{m.with (m.wav (current), c.currentChange),
                                                         m.with (m.wav(), c.otherChange)};
        // All rows share the fixture's log, which keeps the lines of earlier rows. The count
        // before the call is taken off afterwards, so only what this row added is judged.
        const auto before = svtest::usageLogLinesWith (logFolder.get(), "Rex file format not compatible").size();

        EXPECT_EQ (Engine::checkReadiness (request, tracks, c.mixReady), c.expected);
        EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "Rex file format not compatible").size() - before,
                   c.rexLogged ? 1 : 0);
    }

    // Neither side names an item here, and two null ids would compare equal. The expected refusal
    // shows that a null id is not matched against the tracks, although the track itself is loaded
    // and processed.
    ExportRequest nullItem;
    nullItem.mode = ExportMode::originalFile;
    const std::vector<Engine::TrackReadiness> unnamed{m.with (m.wav(), "no item")};
    EXPECT_EQ (Engine::checkReadiness (nullItem, unnamed, true), X) << "a null uuid finds no track";
}

//==============================================================================
TEST (ExportPurchase, TheBuyDialogOpensWhenOtherTracksNeedBuyingToo)
{
    using D = Engine::PurchaseDecision;
    const struct
    {
        const char* what;
        // The count includes the current item: 1 with the current one unowned means that it alone
        // is to be bought, and 2 means one more. With the current item already owned, a count of 1
        // is another track's and opens the dialog.
        int toPurchase, currentState;
        // False takes the current item out of the question: three items to buy and an unowned
        // current one start the purchase directly, where an exportable current item with others to
        // buy opens the dialog.
        bool exportable;
        int action;
        // Filled for notifyCannotPurchase only. With nothing to buy, the current item's state
        // picks the text: pack-only blames the current track, an owned item another track.
        const char* title;
        const char* text;
    } cases[] = {
        {"no current item, items to buy", 2, -1, false, D::openBuyDialog, "", ""},
        {"no current item, nothing to buy", 0, -1, false, D::nothing, "", ""},
        {"current item only", 1, State::needsPurchase, true, D::startPurchase, "", ""},
        {"current item and another", 2, State::needsPurchase, true, D::openBuyDialog, "", ""},
        {"current owned, another to buy", 1, State::available, true, D::openBuyDialog, "", ""},
        {"current not exportable, others to buy", 3, State::needsPurchase, false, D::startPurchase, "", ""},
        {"current pack-only", 0, State::packOnly, true, D::notifyCannotPurchase, "Cannot Purchase item",
         "Item on current track cannot be purchased. It may only be available as part of a pack."},
        {"current owned, nothing else to buy", 0, State::available, true, D::notifyCannotPurchase,
         "Cannot Purchase item(s)", "An item on another track cannot be purchased."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Works on plain figures and returns what to do without doing it, so the rows need neither
        // a session nor a dialog.
        const auto decision = Engine::decidePurchase (c.toPurchase, c.currentState, c.exportable);
        EXPECT_EQ (decision.action, c.action);
        EXPECT_EQ (decision.title, c.title);
        EXPECT_EQ (decision.text, c.text);
    }

    EXPECT_EQ (Engine::makeBuyDialogNote (true),
               "Note: Some tracks cannot be purchased\nthey may be only available as part of the full pack.");
    EXPECT_EQ (Engine::makeBuyDialogNote (false), "");
}

//==============================================================================
/** The engine over a real session whose first track holds an owned click loop on disk. */
class ExportEngineSession : public mixtest::MixSessionFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the lines below use its services and dereference its
        // session.
        MixSessionFixture::SetUp();
        actions = std::make_unique<EditorSessionActionManager> (services, *session);
        // The lambda captures the fixture and reads the member current at each call, so
        // loadCurrent can change the current track without a new engine.
        engine = std::make_unique<AuditionExportEngine> (*actions, [this] { return current; }, nullptr);
    }

    void TearDown() override
    {
        // The engine was built on a reference to actions, and actions on the session, so they go
        // in the reverse order of SetUp, before the base clears up.
        engine.reset();
        actions.reset();
        MixSessionFixture::TearDown();
    }

    /** Loads a loop on track 0 and makes it the current track. */
    CloudItemLite loadCurrent (const juce::String& name)
    {
        const auto loop = addClickLoop (name);
        loadTrack (0, loop);
        // Comes after the load so that the item managers take in the item just put on the track;
        // the tests read the current item's state through them.
        actions->refreshItemActionManagers();
        // Points into the session, so it is of use only until the base's TearDown.
        current = &track (0);
        return loop;
    }

    juce::StringArray logged (const juce::String& text) { return svtest::usageLogLinesWith (logFolder.get(), text); }

    // Both folders stand first because members below use them while being built: analytics takes
    // logFolder and the folder option takes the path of exportFolder.
    svtest::TempFolder logFolder, exportFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    // Together with the folder option below this sends the written files to exportFolder, where
    // the tests look for them.
    svtest::ScopedAppOption useFolder{SettingsKeys::export_use_destination_folder, true};
    svtest::ScopedAppOption folder{SettingsKeys::export_destination_folder, exportFolder.get().getFullPathName()};
    std::unique_ptr<EditorSessionActionManager> actions;
    std::unique_ptr<AuditionExportEngine> engine;
    // Stays null until loadCurrent is called, which the engine reports as having no item.
    EditorTrack* current = nullptr;
};

TEST_F (ExportEngineSession, TheRequestFollowsTheStoredModeAndTheCurrentTrack)
{
    const svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 3};
    const svtest::ScopedAppOption normalise{SettingsKeys::export_normalise, true};

    // Asked before anything is loaded. The stored mode 3 then gives the mix, and the same engine
    // has to give mode 3 once the track exists, so nothing may be kept from this first answer.
    const auto withoutTrack = engine->getExportRequest();
    EXPECT_EQ (withoutTrack.mode, ExportMode::currentMix);
    EXPECT_TRUE (withoutTrack.itemUuid.isNull());
    EXPECT_EQ (engine->getCurrentItemState(), State::noItem);

    const auto loop = loadCurrent ("Current.wav");
    const auto request = engine->getExportRequest();
    EXPECT_EQ (request.mode, ExportMode::processedCurrentTrack);
    EXPECT_EQ (request.itemUuid, loop.uuid);
    EXPECT_TRUE (request.normalise);
    EXPECT_EQ (request.destinationFolder, exportFolder.get().getFullPathName());
    EXPECT_EQ (engine->getCurrentItemState(), State::available);
}

TEST_F (ExportEngineSession, TheStateMachineReadsTheSessionsItemManagers)
{
    loadCurrent ("Owned.wav");
    auto* manager = engine->getCurrentItemActionManager();
    // Ends the test on null, since the pointer is used in each row below.
    ASSERT_NE (manager, nullptr);

    const struct
    {
        int state;
        double progress;
        int toDownload;
        bool running;
    } cases[] = {
        {State::available, 1.0, 0, false},
        {State::needsDownload, 0.0, 1, false},
        {State::downloading, 0.0, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        manager->setState (c.state);

        const auto statuses = engine->getItemStatuses();
        // One loaded track gives one entry; the assertion also guards the two reads of
        // statuses[0].
        ASSERT_EQ (statuses.size(), 1u);
        EXPECT_EQ (statuses[0].state, c.state);
        EXPECT_EQ (statuses[0].progress, c.progress);
        EXPECT_EQ (engine->getCurrentItemState(), c.state);
        EXPECT_EQ (engine->getNumItemsToDownload(), c.toDownload);
        EXPECT_EQ (engine->areDownloadsRunning(), c.running);
        EXPECT_EQ (engine->getNumItemsToPurchase(), 0);
        EXPECT_TRUE (engine->getPackOnlyTrackIndices().isEmpty());
    }

    // Muted tracks are not asked to download.
    manager->setState (State::needsDownload);
    // The state remains at needsDownload, which gave a count of 1 in the table, so the 0 below
    // comes from muting alone.
    track (0).setMute (true);
    EXPECT_EQ (engine->getNumItemsToDownload(), 0);
}

/** Runs a program to its end, keeping the message loop going; its output, or nothing when it
    failed to run or exited with an error.
*/
std::optional<juce::String> runToolForExport (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (!process.start (command))
        return std::nullopt;

    juce::MemoryOutputStream output;
    // The output is collected while the program runs, so a full pipe cannot hold it up, and
    // messages are handled between the rounds.
    svtest::pumpMessagesUntil ([&] {
        char buffer[512];

        while (auto n = process.readProcessOutput (buffer, sizeof (buffer)))
            output.write (buffer, (size_t) n);

        return !process.isRunning();
    });

    // The waiting can also end by its time limit. A program still running at that point has no
    // exit code yet, so it counts as failed.
    if (process.isRunning() || process.getExitCode() != 0)
        return std::nullopt;

    // A program that prints nothing still gives a value, an empty text. Callers that only care
    // about success test has_value(), as runXdotoolForExport does.
    return output.toString();
}

TEST_F (ExportEngineSession, AClickCopiesTheWrittenFileToTheClipboardAndLogsTheUse)
{
    if (!runToolForExport ({"xclip", "-version"}))
        GTEST_SKIP() << "xclip is not installed";

    const svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 2};
    const auto loop = loadCurrent ("Copied.wav");
    // Looked up before the export so that the same path can be checked again afterwards.
    const auto original = resolveItemFile (loop.uuid, services);
    const auto request = engine->getExportRequest();
    ASSERT_EQ (engine->checkReady (request), AuditionExportActions::ready);

    ASSERT_TRUE (engine->performExport (request, true));

    // The destination comes from the fixture's two folder options, and the file keeps the item's
    // name.
    const auto written = exportFolder.get().getChildFile ("Copied.wav");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_TRUE (original.existsAsFile()) << "the item's own file stays where it is";

    // Pasting is done by another program. Under X11 that program asks the owner of the clipboard
    // for the data, so should this process be the owner, it has to handle messages meanwhile,
    // which runToolForExport does.
    const auto pasted = runToolForExport ({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"});
    ASSERT_TRUE (pasted.has_value());
    // A URI list ends each entry with a line break, which trim() takes off.
    EXPECT_EQ (pasted->trim(), "file://" + written.getFullPathName());

    const auto uses = logged ("export_item");
    ASSERT_EQ (uses.size(), 1);
    EXPECT_TRUE (uses[0].contains ("editor_master_action_copy_clipboard"));
    EXPECT_TRUE (uses[0].contains ("num_files=1"));
}

TEST_F (ExportEngineSession, AClipboardThatCannotBeTakenIsLogged)
{
    const svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 2};
    loadCurrent ("Refused.wav");
    // The text returned by the replacement is the reason for the failure and has to appear in the
    // log line. The result of performExport tells only whether a file was written, so it stays
    // true.
    engine->copyToClipboard = [] (const juce::StringArray&) { return juce::String ("ownership refused"); };

    EXPECT_TRUE (engine->performExport (engine->getExportRequest(), true)) << "the file was written";

    const auto failures = logged ("Copy to clipboard failed");
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].contains ("ownership refused"));
}

TEST_F (ExportEngineSession, AnExportThatWritesNothingIsNoSuccessAndNoUse)
{
    const svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 3};
    loadCurrent ("Unrendered.wav");
    const auto request = engine->getExportRequest();
    ASSERT_EQ (request.mode, ExportMode::processedCurrentTrack);

    // Nothing renders the track here, so the session has no processed audio to write.
    EXPECT_EQ (engine->checkReady (request), AuditionExportActions::notYet);
    bool copied = false;
    // Stands in for the real clipboard and notes whether it was reached: with no file written
    // there is nothing to hand over.
    engine->copyToClipboard = [&] (const juce::StringArray&) { copied = true; return juce::String(); };

    // Called although checkReady has just said notYet, to show that performExport itself reports
    // the missing file and does not rely on the check before it.
    EXPECT_FALSE (engine->performExport (request, true));
    EXPECT_FALSE (copied);
    EXPECT_TRUE (logged ("export_item").isEmpty());
}

//==============================================================================
// The drop target must be another program: while the pad's drag holds the pointer, the events
// over a window of the dragging program itself go to that window and never reach the drag.
const char* const dropChildVariable = "SV_EXPORT_DROP_TARGET_FOLDER";
// Parent and child read the same constant, as both are this program: the parent aims at the
// centre, (520, 175). The pad covers x from 100 to 220, so the two windows do not overlap.
const juce::Rectangle<int> dropTargetBounds{420, 100, 200, 150};

/** A window that takes file drops and writes their paths to "dropped.txt". */
struct ExportDropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    // Only stores the paths. The test body waits for them and writes the file, outside the drop
    // callback.
    void filesDropped (const juce::StringArray& files, int, int) override { dropped = files; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    juce::StringArray dropped;
};

TEST (ExportDropTargetChild, TakesOneDrop)
{
    // The parent sets this variable for the child it starts. In an ordinary run of all tests it is
    // missing and the test skips itself.
    const auto folderText = juce::SystemStats::getEnvironmentVariable (dropChildVariable, {});

    if (folderText.isEmpty())
        GTEST_SKIP() << "runs only as the drop target of ExportEngineSession's drag";

    const juce::File folder (folderText);
    ExportDropTarget target;
    target.setBounds (dropTargetBounds);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return target.isShowing(); }));
    // Written only once the window is showing, because the parent takes this file as the sign to
    // start the drag.
    ASSERT_TRUE (folder.getChildFile ("ready.txt").replaceWithText ("ready"));

    // The longer limit leaves the parent time to open its pad, press and cross the screen in
    // steps.
    const bool dropped = svtest::pumpMessagesUntil ([&] { return !target.dropped.isEmpty(); }, 60000);
    // Comes before the assertion so that the window goes away whether or not a drop arrived.
    target.removeFromDesktop();
    ASSERT_TRUE (dropped);
    ASSERT_TRUE (folder.getChildFile ("dropped.txt").replaceWithText (target.dropped.joinIntoString ("\n")));
}

bool runXdotoolForExport (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    return runToolForExport (command).has_value();
}

TEST_F (ExportEngineSession, ADragFromThePadDropsTheWrittenFileOnAnotherProgram)
{
    if (!runXdotoolForExport ({"version"}))
        GTEST_SKIP() << "xdotool is not installed";

    const svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 2};
    const svtest::ScopedAppOption keepWindow{SettingsKeys::export_hide_sv, false};
    const auto loop = loadCurrent ("Dragged.wav");

    // Declared before the reaper, so it is destroyed after it: the child has ended by the time its
    // folder goes.
    svtest::TempFolder childFolder;
    // The child is this same executable, limited by the filter to the one test that acts as the
    // drop target. It learns the folder for its two files from the environment.
    const auto pid = svtest::spawnProgram (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        {"--gtest_filter=ExportDropTargetChild.TakesOneDrop"}, childFolder / "out.txt", childFolder / "err.txt",
        {{dropChildVariable, childFolder.get().getFullPathName().toStdString()}});
    // Has to hold before the reaper is made: kill and waitpid take 0 and negative numbers as
    // groups of processes, not as one child.
    ASSERT_GT (pid, 0);

    // A destructor does the clearing up because each failing assertion below returns from the test
    // at once.
    struct Reaper
    {
        ~Reaper()
        {
            int status = 0;

            // With WNOHANG, 0 means that the child is still running; it is then killed and waited
            // for, so that no zombie stays behind. If it has already ended, this first call has
            // collected it.
            if (::waitpid (child, &status, WNOHANG) == 0)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
            }
        }

        pid_t child;
    } reaper{pid};

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return (childFolder / "ready.txt").existsAsFile(); }))
        << (childFolder / "out.txt").loadFileAsString();

    struct Pad : public AuditionDragOutPad
    {
        using AuditionDragOutPad::AuditionDragOutPad;
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::steelblue); }
    } pad (*engine);

    // The pad was built on the engine, and this gives the engine the pad in return. It has to be
    // in place before the press, since the export runs while the pointer is moving.
    engine->setDragSource (&pad);
    pad.setBounds (100, 100, 120, 80);
    pad.addToDesktop (0);
    pad.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pad.isShowing(); }));

    const auto from = pad.getScreenBounds().getCentre();
    const auto to = dropTargetBounds.getCentre();
    // Builds the arguments of one move; --sync makes xdotool wait until the pointer has moved.
    auto at = [] (juce::Point<int> p)
    { return juce::StringArray{"mousemove", "--sync", juce::String (p.x), juce::String (p.y)}; };

    // A press and 10 px: the pad writes the file and starts the drag at once.
    auto press = at (from);
    press.addArray ({"mousedown", "1"});
    // Press and move go into one xdotool command. The 10 px are clearly more than the 5 px that
    // are not yet a drag.
    press.addArray (at (from + juce::Point<int> (10, 0)));
    ASSERT_TRUE (runXdotoolForExport (press));
    // The item is on disk, so the press alone leaves the pad in idle; any other state means that
    // the move has been handled. Since the file is ready, that state is finished, without a tick.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return pad.getDragOutState().getState() != AuditionDragOutState::idle; }));
    EXPECT_EQ (pad.getDragOutState().getState(), AuditionDragOutState::finished);

    // Across to the target in steps, each answered before the next, then the release.
    for (int step = 1; step <= 6; ++step)
    {
        // Multiplying before dividing keeps the rounding out of the last step: from (160, 140) the
        // way is (360, 35), step 1 adds (60, 5) and step 6 exactly (360, 35), the centre of the
        // target.
        ASSERT_TRUE (runXdotoolForExport (at (from + (to - from) * step / 6)));
        // Lets this program handle the drag's messages for the new position before the pointer
        // moves on.
        svtest::pumpMessagesFor (50);
    }

    EXPECT_TRUE (runXdotoolForExport ({"mouseup", "1"}));
    const auto droppedFile = childFolder / "dropped.txt";
    const bool dropped = svtest::pumpMessagesUntil ([&] { return droppedFile.existsAsFile(); });
    // Takes the pad off the screen before the assertion, so that it does not stay there when the
    // drop failed.
    pad.removeFromDesktop();

    ASSERT_TRUE (dropped) << "nothing arrived at the target: " << (childFolder / "out.txt").loadFileAsString();
    const auto written = exportFolder.get().getChildFile ("Dragged.wav");
    // The child joins the dropped paths with line breaks, so equality with one path also proves
    // that a single file arrived.
    EXPECT_EQ (droppedFile.loadFileAsString(), written.getFullPathName());
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_TRUE (resolveItemFile (loop.uuid, services).existsAsFile()) << "written first, never moved";
    EXPECT_FALSE (pad.getDragOutState().wasCopiedToClipboard());

    const auto uses = logged ("export_item");
    ASSERT_EQ (uses.size(), 1);
    // The clipboard test expects another action name for the same export_item event, so the log
    // keeps the two ways of exporting apart.
    EXPECT_TRUE (uses[0].contains ("editor_master_action_drag"));
}
} // namespace exportenginetest
