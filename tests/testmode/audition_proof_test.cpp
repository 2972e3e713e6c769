// The unattended audition run: the steps it takes on a host that plays along, the lines it
// writes, and the reason it gives for each way a run can go wrong. The host and the clock are the
// test's own, so every step is taken by a call to poll() and no real time passes.

#include <common/sv_test_support.h>
#include <testmode/sv_audition_proof.h>

#include <functional>
#include <utility>

namespace
{
/** A browser, player and DAW link that do what the test sets, and note what they were asked. */
class ScriptedAuditionHost : public AuditionProof::Host
{
public:
    // The defaults describe a host on which a local run gets as far as the play call: the browser
    // is up and the search has an answer, but nothing is loaded, rendered or sounding. A test
    // changes just the fields its step depends on; the failure case NeverLoaded changes none.
    bool browserUp = true;
    int numPlugins = 0;
    bool linkUp = false;
    AuditionProof::SearchState searchState = AuditionProof::SearchState::found;
    ItemReference firstResult;
    ItemReference currentItem;
    int numRenders = 0;
    float level = 0.0f;
    bool remoteCurrent = false;
    double tempo = 120.0;
    juce::String tempoSource = "file";

    // Calls that make the host do something are noted here in order. Queries are left out: the run
    // may repeat them at each poll, and the tests that compare this list as a whole would then
    // depend on the number of polls.
    juce::StringArray asked;

    /** What the player does when the result is played, as far as the test lets it. */
    std::function<void()> onPlay;

    ScriptedAuditionHost()
    {
        // A new random id and a name set the result apart from the default currentItem, so the
        // item cannot pass for loaded before a test assigns it.
        firstResult.uuid = juce::Uuid();
        firstResult.name = "Click Loop 120";
    }

    bool isBrowserUp() override { return browserUp; }
    void rescanPlugins() override { asked.add ("rescan"); }
    int getNumPlugins() override { return numPlugins; }
    void connectToOnlyPlugin() override { asked.add ("connect"); }
    bool isRemoteLinkUp() override { return linkUp; }
    juce::String getHostDescription() override { return "testhost"; }
    void openSearch (const juce::String& text) override { asked.add ("search " + text); }

    // The item is handed over whatever the state, so with pending and empty too. NoAnswer and
    // NothingFound thereby check that the run goes by the state and not by the item.
    AuditionProof::SearchState getSearchState (ItemReference& first) override
    {
        first = firstResult;
        return searchState;
    }

    void playFirstResult() override
    {
        // onPlay runs inside this call, so what it sets is already in place when the call returns.
        // The run is still expected to report it at the next poll: the local test steps 40 ms
        // after the play and reads "after 40 ms".
        asked.add ("play");

        if (onPlay)
            onPlay();
    }

    ItemReference getCurrentItem() override { return currentItem; }
    int getNumRendersCompleted() override { return numRenders; }
    // Reading the level clears it, so a level set once is seen by one reading only. playAlong()
    // sets 0.5 during the play call; a run that emptied the level after that call, and not before
    // it, would lose the sound.
    float takeOutputLevel() override { return std::exchange (level, 0.0f); }
    bool isUsingRemotePlayer() override { return remoteCurrent; }
    double getTempo() override { return tempo; }
    juce::String getTempoSourceName() override { return tempoSource; }

    // The export: whether it starts, and how it stands when asked.
    bool exportStarts = true;
    juce::File exportTarget;
    // Stays at running until a test changes it, which is how the last part of the export test gets
    // an export that never ends.
    AuditionProof::ExportState exportState = AuditionProof::ExportState::running;
    juce::StringArray exportWritten;

    bool startExport (const juce::File& target, juce::String& reason) override
    {
        asked.add ("export");
        exportTarget = target;
        reason = exportStarts ? juce::String() : "the pad is hidden";
        return exportStarts;
    }

    // The reason is filled in with every state, and openEditor() and writeScreenshot() set theirs
    // on success as well. The run has to judge by the returned value; a text in reason does not
    // mean failure.
    AuditionProof::ExportState getExportState (juce::StringArray& written, juce::String& reason) override
    {
        written = exportWritten;
        reason = "nothing was written";
        return exportState;
    }

    // The editor: whether it opens, when it shows, and the picture.
    bool editorOpens = true, editorShown = false, pictureWritten = true;
    juce::File pictureTarget;

    bool openEditor (juce::String& reason) override
    {
        asked.add ("open editor");
        reason = "the player is gone";
        return editorOpens;
    }

    bool isEditorShown() override { return editorShown; }
    juce::StringArray describeEditor() override { return {"editor track 0 [Click Loop 120]", "editor regions 1"}; }

    bool writeScreenshot (const juce::File& target, juce::String& reason) override
    {
        asked.add ("screenshot");
        pictureTarget = target;
        reason = "the disk is full";
        return pictureWritten;
    }

    /** The player loading, rendering and sounding the item it was given. */
    void playAlong()
    {
        // All three change together, so a single poll can report loaded, rendered and first audio.
        // The counter is raised, not set, because a render shows only as an increase over the
        // count before the play.
        currentItem = firstResult;
        ++numRenders;
        level = 0.5f;
    }
};

class AuditionProofTest : public ::testing::Test
{
protected:
    // adjust runs before the fixed fields are written. It can therefore set showEditor and
    // screenshotTarget, but an export target, search text, DAW choice or number of seconds set
    // there is overwritten by the arguments. Calling start() again puts a new proof in place of
    // the old one, while host, lines and clock carry on as they are.
    void start (bool throughDaw, double seconds = 2.0, const juce::File& exportTarget = {},
                const std::function<void (AuditionProofRequest&)>& adjust = {})
    {
        AuditionProofRequest request;

        if (adjust != nullptr)
            adjust (request);

        request.exportTarget = exportTarget;
        request.requested = true;
        request.searchText = "click loop";
        request.throughDaw = throughDaw;
        request.secondsToSound = seconds;

        AuditionProof::Outlet outlet;
        // The outlet only records. Finishing leaves the test process running, and a run that
        // finished twice would show as a second entry in exitCodes.
        outlet.print = [this] (const juce::String& line) { lines.add (line); };
        outlet.finish = [this] (int code) { exitCodes.add (code); };

        proof = std::make_unique<AuditionProof> (host, request, outlet, [this] { return now; });
    }

    /** Lets the time pass and polls once. */
    void pollAfter (double ms)
    {
        now += ms;
        proof->poll();
    }

    // Before the first line the index is -1, for which StringArray returns an empty string, so a
    // test then fails on the comparison and does not crash.
    juce::String lastLine() const { return lines[lines.size() - 1]; }

    ScriptedAuditionHost host;
    double now = 1000.0;
    juce::StringArray lines;
    juce::Array<int> exitCodes;
    // Declared last and so destroyed first: the outlet and the clock it was given point into this
    // fixture, and the members they use must outlive it.
    std::unique_ptr<AuditionProof> proof;
};

TEST_F (AuditionProofTest, ALocalRunReportsEachStepAndEndsOnceTheItemSoundedItsSeconds)
{
    host.browserUp = false;
    host.onPlay = [this] { host.playAlong(); };
    start (false, 1.5);

    pollAfter (10);
    EXPECT_TRUE (host.asked.isEmpty()) << "nothing is asked of a browser that is not up";

    host.browserUp = true;
    pollAfter (10); // searches
    pollAfter (10); // finds and plays
    pollAfter (40); // loaded, rendered, sounding

    EXPECT_EQ (host.asked.joinIntoString (" | "), "search click loop | play");
    EXPECT_EQ (lines.joinIntoString ("\n"), juce::StringArray ({"audition proof: searching \"click loop\"",
                                                                "audition proof: triggered [Click Loop 120]",
                                                                "audition proof: loaded [Click Loop 120] after 40 ms",
                                                                "audition proof: rendered after 40 ms",
                                                                "audition proof: first audio block after 40 ms",
                                                                "audition proof: player local",
                                                                "audition proof: tempo 120 file"})
                                                .joinIntoString ("\n"));

    // It keeps sounding for its seconds, and only then the run ends, once. A tempo that moves
    // meanwhile is reported once.
    host.tempo = 100.0;
    host.tempoSource = "daw";
    // From here on the level reads 0, since the 0.5 was taken once; the seconds run on from the
    // first audio block all the same. Two polls see the new tempo but only one line is added: 7 +
    // 1 = 8.
    pollAfter (100);
    pollAfter (100);
    EXPECT_EQ (lastLine(), "audition proof: tempo 100 daw");
    EXPECT_EQ (lines.size(), 8);
    // The sound was first seen at 1070 (1000 + 10 + 10 + 10 + 40) and is to last 1500 ms, so the
    // run is due at 2570. The polls of 100 reached 1270, this one reaches 2569, one short, and the
    // next reaches 2570 exactly, which is enough.
    pollAfter (1299);
    EXPECT_TRUE (exitCodes.isEmpty());
    pollAfter (1);
    // A poll after the end must neither print another line nor finish again.
    pollAfter (1000);
    EXPECT_EQ (lastLine(), "audition proof: sounded");
    EXPECT_EQ (exitCodes, juce::Array<int> ({0}));
    EXPECT_TRUE (proof->isFinished());
}

TEST_F (AuditionProofTest, ADawRunConnectsToTheOnePluginBeforeItSearches)
{
    host.onPlay = [this] { host.playAlong(); };
    host.remoteCurrent = true;
    host.tempo = 100.0;
    host.tempoSource = "daw";
    start (true);

    pollAfter (10);
    // Still no plug-in: the run must go on waiting without asking for a second rescan.
    pollAfter (10);
    EXPECT_EQ (host.asked.joinIntoString (" | "), "rescan") << "no search before the link";

    host.numPlugins = 1;
    pollAfter (10);
    pollAfter (10);
    EXPECT_EQ (host.asked.joinIntoString (" | "), "rescan | connect") << "connected once, then waits";

    host.linkUp = true;
    // Searching, playing and hearing the item take one poll each, as in the local run. Three polls
    // are thus enough only if the connected line and the search share the first one.
    for (int i = 0; i < 3; ++i)
        pollAfter (10);

    EXPECT_TRUE (lines.contains ("audition proof: connected to testhost"));
    // indexOf() gives -1 for a missing line. A missing search line fails this comparison, but a
    // missing connected line would pass it, so that one is checked separately above.
    EXPECT_LT (lines.indexOf ("audition proof: connected to testhost"),
               lines.indexOf ("audition proof: searching \"click loop\""));
    EXPECT_TRUE (lines.contains ("audition proof: player remote"));
    EXPECT_TRUE (lines.contains ("audition proof: tempo 100 daw"));
}

TEST_F (AuditionProofTest, OnlyASoundOfThisItemAboveTheThresholdCounts)
{
    // A level left from before the trigger, then one at the threshold: neither is this item's sound.
    host.level = 0.9f;
    host.onPlay = [this]
    {
        host.currentItem = host.firstResult;
        ++host.numRenders;
    };
    start (false);

    for (int i = 0; i < 4; ++i)
        pollAfter (10);

    // The polls at 1010 and 1020 search and play, and the one at 1030 sees the render, hence 10
    // ms. The 0.9 has to be discarded by then, or the polls at 1030 and 1040 would already have
    // reported a first audio block.
    ASSERT_TRUE (lines.contains ("audition proof: rendered after 10 ms"));
    host.level = AuditionProof::audibleLevel;
    pollAfter (10);
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("first audio block"));

    // The level has to exceed audibleLevel, not just reach it; 0.002 serves here as long as the
    // constant stays below it. This poll comes at 1060, 40 ms after the play at 1020.
    host.level = 0.002f;
    pollAfter (10);
    EXPECT_TRUE (lines.contains ("audition proof: first audio block after 40 ms"));
}

TEST_F (AuditionProofTest, ARenderOfAnEarlierItemIsNotThisOne)
{
    host.numRenders = 3; // renders of whatever played before
    host.onPlay = [this] { host.currentItem = host.firstResult; };
    start (false);

    for (int i = 0; i < 4; ++i)
        pollAfter (10);

    EXPECT_TRUE (lines.contains ("audition proof: loaded [Click Loop 120] after 10 ms"));
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("rendered"));

    // The count was 3 when the item was played at 1020, so 3 means no render yet and 4 is the
    // first that counts. The poll at 1050 sees it, 30 ms after the play.
    host.numRenders = 4;
    pollAfter (10);
    EXPECT_TRUE (lines.contains ("audition proof: rendered after 30 ms"));
}

struct AuditionFailure
{
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char* name;
    bool throughDaw;
    // Called once, before start(). Whatever has to happen later in the run goes into onPlay.
    std::function<void (ScriptedAuditionHost&)> arrange;
    const char* reason;
};

class AuditionProofFailureTest : public AuditionProofTest, public ::testing::WithParamInterface<AuditionFailure>
{
};

// Each way the run can go wrong ends it with exit code 1 and the reason, once the step's limit has
// passed (or at once where waiting cannot help), and never with a success.
TEST_P (AuditionProofFailureTest, EndsWithExitCode1AndTheReason)
{
    const auto& failure = GetParam();
    failure.arrange (host);
    start (failure.throughDaw);

    // Ten quarters make two and a half step limits. That covers the slowest case, NeverSounded:
    // three polls to search, play and see the render, then one full limit of waiting. The loop
    // stops at the first exit code, so cases that fail at once take fewer polls.
    for (int i = 0; i < 10 && exitCodes.isEmpty(); ++i)
        pollAfter (AuditionProof::stepLimitMs / 4);

    ASSERT_EQ (exitCodes, juce::Array<int> ({1})) << lines.joinIntoString ("\n");
    EXPECT_EQ (lastLine(), juce::String ("audition proof failed: ") + failure.reason);
    EXPECT_FALSE (lines.contains ("audition proof: sounded"));

    pollAfter (AuditionProof::stepLimitMs * 2);
    EXPECT_EQ (exitCodes.size(), 1) << "a run ends once";
}

INSTANTIATE_TEST_SUITE_P (
    AuditionProof, AuditionProofFailureTest,
    ::testing::Values (
        AuditionFailure{"NoBrowser", false, [] (auto& h) { h.browserUp = false; }, "the browser never came up"},
        AuditionFailure{"NoPlugin", true, [] (auto&) {}, "no DAW plug-in instance was found"},
        AuditionFailure{"TwoPlugins", true, [] (auto& h) { h.numPlugins = 2; },
                        "2 DAW plug-in instances are running; the link needs exactly one"},
        AuditionFailure{"LinkRefused", true, [] (auto& h) { h.numPlugins = 1; },
                        "the DAW plug-in did not take the link"},
        AuditionFailure{"NoAnswer", false, [] (auto& h) { h.searchState = AuditionProof::SearchState::pending; },
                        "the search for \"click loop\" never answered"},
        AuditionFailure{"NothingFound", false, [] (auto& h) { h.searchState = AuditionProof::SearchState::empty; },
                        "the search for \"click loop\" found nothing to play"},
        AuditionFailure{"NeverLoaded", false, [] (auto&) {}, "the item was never loaded"},
        AuditionFailure{"NeverRendered", false,
                        [] (auto& h) { h.onPlay = [&h] { h.currentItem = h.firstResult; }; },
                        "the item was loaded but never rendered"},
        AuditionFailure{"NeverSounded", false,
                        [] (auto& h)
                        {
                            // The inner lambda outlives the arrange call, but h refers to the
                            // fixture's host, not to a local object, so the captured reference is
                            // still valid when the play call comes.
                            h.onPlay = [&h]
                            {
                                h.currentItem = h.firstResult;
                                ++h.numRenders;
                            };
                        },
                        "the item was rendered but never sounded"},
        AuditionFailure{"BrowserClosed", false, [] (auto& h) { h.onPlay = [&h] { h.browserUp = false; }; },
                        "the browser closed before the item sounded"}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (AuditionProofTempo, WholeTemposHaveNoDecimals)
{
    // Tempos are rounded to two decimals before trailing zeros go: 99.999 becomes 100.00 and then
    // 100, and 123.456 becomes 123.46. Only zeros after the point may be dropped, as 120, 100 and
    // 10 show.
    const struct
    {
        double bpm;
        const char* text;
    } cases[] = {{120.0, "120"}, {100.0, "100"}, {99.999, "100"}, {98.5, "98.5"}, {123.456, "123.46"}, {10.0, "10"}};

    for (const auto& c : cases)
        EXPECT_EQ (AuditionProof::formatTempo (c.bpm), juce::String (c.text)) << c.bpm;
}
} // namespace

TEST_F (AuditionProofTest, AnExportRunAfterTheSoundReportsTheWrittenFilesOrWhyNot)
{
    const juce::File target ("/tmp/proof/Kick.wav");
    using State = AuditionProof::ExportState;

    struct Case
    {
        const char* what;
        bool starts;
        std::vector<State> states; // one per poll after the sound
        juce::StringArray written;
        int exitCode;
        const char* lastLine;
    };

    // With an export target, exit code 0 takes both the exported state and at least one written
    // file; the fourth row has the state but an empty list and must fail. The refused row has no
    // states because its run ends in the very poll that tries to start the export.
    const Case cases[] = {
        {"written", true, {State::running, State::running, State::exported}, {"/tmp/proof/Kick.wav"}, 0,
         "audition proof: exported /tmp/proof/Kick.wav"},
        {"refused at the start", false, {}, {}, 1,
         "audition proof failed: the export could not start: the pad is hidden"},
        {"ended without files", true, {State::running, State::failed}, {}, 1,
         "audition proof failed: the export failed: nothing was written"},
        {"said done without files", true, {State::exported}, {}, 1,
         "audition proof failed: the export reported no written file"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Assigning a fresh host clears what the previous row asked and set, including the render
        // count. The clock is not reset; the expected times are all measured from the play call,
        // so a later start does not change them.
        host = ScriptedAuditionHost();
        lines.clear();
        exitCodes.clear();
        host.onPlay = [this] { host.playAlong(); };
        host.exportStarts = c.starts;
        host.exportWritten = c.written;
        start (false, 0.5, target);

        for (int i = 0; i < 4; ++i)
            pollAfter (10);

        ASSERT_TRUE (lines.contains ("audition proof: first audio block after 10 ms"))
            << lines.joinIntoString ("\n");
        // The sound was seen at the third poll and the fourth came 10 ms later, so 610 ms have
        // passed of the 500 needed. The sounded line and the start of the export belong to this
        // same poll.
        pollAfter (600); // sounded: the export starts
        EXPECT_TRUE (lines.contains ("audition proof: sounded"));
        EXPECT_EQ (host.asked[host.asked.size() - 1], "export");
        EXPECT_EQ (host.exportTarget, target);

        for (auto state : c.states)
        {
            // Checked ahead of each state, so only the last state of a row may end the run.
            EXPECT_TRUE (exitCodes.isEmpty()) << "still exporting";
            host.exportState = state;
            pollAfter (10);
        }

        EXPECT_EQ (exitCodes, juce::Array<int> ({c.exitCode}));
        EXPECT_EQ (lastLine(), c.lastLine);
    }

    // An export that never ends is given up after the step limit.
    host = ScriptedAuditionHost();
    lines.clear();
    exitCodes.clear();
    host.onPlay = [this] { host.playAlong(); };
    start (false, 0.5, target);

    for (int i = 0; i < 4; ++i)
        pollAfter (10);

    pollAfter (600);
    // The limit counts from the start of the export in the poll before, not from the start of the
    // run.
    pollAfter (AuditionProof::stepLimitMs + 1);
    EXPECT_EQ (exitCodes, juce::Array<int> ({1}));
    EXPECT_EQ (lastLine(), "audition proof failed: the export to \"/tmp/proof/Kick.wav\" never finished");
}

TEST_F (AuditionProofTest, AnEditorRunShowsTheEditorDescribesItAndTakesThePictureBeforeItEnds)
{
    const juce::File picture ("/tmp/proof/Editor.png");

    struct Case
    {
        const char* what;
        bool opens, written;
        int exitCode;
        const char* lastLine;
    };

    for (const auto& c : {Case{"shown and pictured", true, true, 0, "audition proof: screenshot /tmp/proof/Editor.png"},
                          Case{"refused", false, true, 1, "audition proof failed: the editor could not open: the player is gone"},
                          Case{"no picture", true, false, 1,
                               "audition proof failed: the screenshot could not be written: the disk is full"}})
    {
        SCOPED_TRACE (c.what);
        host = ScriptedAuditionHost();
        lines.clear();
        exitCodes.clear();
        host.onPlay = [this] { host.playAlong(); };
        host.editorOpens = c.opens;
        host.pictureWritten = c.written;
        start (false, 0.5, {}, [&] (AuditionProofRequest& r)
               {
                   r.showEditor = true;
                   r.screenshotTarget = picture;
               });

        for (int i = 0; i < 4; ++i)
            pollAfter (10);

        pollAfter (600); // sounded: the editor opens
        EXPECT_TRUE (lines.contains ("audition proof: sounded"));
        EXPECT_EQ (host.asked[host.asked.size() - 1], "open editor");

        if (c.opens)
        {
            // Described only once it shows and had its time to settle.
            pollAfter (AuditionProof::editorSettleMs + 1);
            EXPECT_TRUE (exitCodes.isEmpty());
            // The settling time counts from the opening, not from the moment the editor shows: it
            // has already passed here, so 1 ms later the description and the picture are both due.
            // The poll before must not end the run, so editorSettleMs has to stay below the step
            // limit.
            host.editorShown = true;
            pollAfter (1);
            EXPECT_TRUE (lines.contains ("audition proof: editor track 0 [Click Loop 120]"));
            EXPECT_TRUE (lines.contains ("audition proof: editor regions 1"));
            // Holds for the row without a picture as well, since the host notes the target before
            // it reports the failure.
            EXPECT_EQ (host.pictureTarget, picture);
        }

        EXPECT_EQ (exitCodes, juce::Array<int> ({c.exitCode}));
        EXPECT_EQ (lastLine(), c.lastLine);
    }

    // An editor that never shows is given up after the step limit.
    host = ScriptedAuditionHost();
    lines.clear();
    exitCodes.clear();
    host.onPlay = [this] { host.playAlong(); };
    // No screenshot target is set, so the run can fail only on the wait for the editor, which
    // editorShown keeps at false.
    start (false, 0.5, {}, [] (AuditionProofRequest& r) { r.showEditor = true; });

    for (int i = 0; i < 4; ++i)
        pollAfter (10);

    pollAfter (600);
    pollAfter (AuditionProof::stepLimitMs + 1);
    EXPECT_EQ (exitCodes, juce::Array<int> ({1}));
    EXPECT_EQ (lastLine(), "audition proof failed: the multi-track editor never showed");
}
