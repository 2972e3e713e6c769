/*
 * Drives an EditorSession through its public calls and checks what shows up in its state tree, its
 * undo manager, its listeners and a fake audio player. The first fixture runs a session without a
 * library; the second, further down, adds library rows with real WAV files, so tracks load audio
 * while the message loop is pumped. Many tests run a table of steps or cases against one session,
 * so what one entry leaves behind is where the next one starts. The watch that reports content
 * changes is ticked by calling timerCallback directly, which makes the number of notifications
 * exact.
 */
#include "editor_session_test_support.h"

#include <editor/effect_factory.h>
#include <editor/session_mix_job.h>

#include <gtest/gtest.h>

using sessiontest::FakeAudioPlayer;
using sessiontest::RecordingSessionListener;

namespace
{
// Adds nothing to the base and just gives these tests their suite name. googletest builds a fresh
// fixture object per test, so a session with its undo history and options starts anew each time.
class EditorSessionTest : public sessiontest::SessionTestBase
{
};
} // namespace

//==============================================================================
TEST_F (EditorSessionTest, NewSessionHasEightClearedTracksAtTempo120AndIsUnchanged)
{
    auto& state = session->getState();

    EXPECT_TRUE (state.hasType ("editorSession"));
    EXPECT_EQ (state.getNumChildren(), 8);
    EXPECT_EQ ((double)state["tempo"], 120.0);
    // Key and mode are absent rather than stored as defaults. That differs from choosing no key
    // later: setKey (-1) stores an empty text, and both forms read back as -1.
    EXPECT_FALSE (state.hasProperty ("key"));
    EXPECT_FALSE (state.hasProperty ("mode"));
    EXPECT_EQ (session->getDisplayedTracks().toText(), "0 1");
    EXPECT_FALSE (session->hasChangedSinceSaved());
    // The timebase pairs sample rate and tempo. The rate stays 0.0 until setTimebase supplies one,
    // while the tempo of 120 is there from the start.
    EXPECT_EQ (session->getTimebase(), (SessionTimebase{0.0, 120.0}));
    EXPECT_EQ (session->getDocumentTitle(), "untitled");
    EXPECT_FALSE (session->isModified());

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        // This has to be an ASSERT: track (i) dereferences the same pointer on the next lines, so
        // going on after a null would crash the test program.
        ASSERT_NE (session->getTrack (i), nullptr);
        EXPECT_EQ (session->indexOfTrack (session->getTrack (i)), i);
        // ValueTree's == compares the shared node, not the contents. Passing means the track works
        // directly on the session's child, so edits of the track are edits of the session's state.
        EXPECT_EQ (state.getChild (i), track (i).getState());
        EXPECT_TRUE (track (i).getSourceUuid().isNull());
    }

    // The valid indices are 0 to 7; a value just outside either end gives null instead of an
    // element beyond the list.
    EXPECT_EQ (session->getTrack (-1), nullptr);
    EXPECT_EQ (session->getTrack (8), nullptr);

    // A track built outside the session is looked up by identity, so it gets -1, as null does,
    // although it is a perfectly valid EditorTrack.
    EditorTrack stranger (nullptr);
    EXPECT_EQ (session->indexOfTrack (&stranger), -1);
    EXPECT_EQ (session->indexOfTrack (nullptr), -1);
}

TEST_F (EditorSessionTest, TrackEditsMarkTheDocumentChangedAndClearingResetsIt)
{
    RecordingSessionListener listener;
    session->addListener (&listener);
    // Both file settings are made before the clear, so that the empty file and the title
    // "untitled" further down prove a reset and not just a starting value.
    session->setFile (folder / "old.svsession");
    session->setLastDocumentOpened (folder / "old.svsession");

    // The edit goes through the track, yet it both sets the session's changed flag and leaves a
    // step in the shared undo manager.
    track (3).setMute (true);
    EXPECT_TRUE (session->hasChangedSinceSaved());
    EXPECT_TRUE (undoManager.canUndo());

    session->clearSession();

    EXPECT_FALSE (session->hasChangedSinceSaved());
    EXPECT_EQ (session->getFile(), juce::File());
    EXPECT_EQ (session->getDocumentTitle(), "untitled");
    EXPECT_FALSE (undoManager.canUndo());
    // The whole list is compared, so the clear is reported during the call and exactly once. The
    // mute adds no "content" entry here, because that report waits for a timer tick and this test
    // runs no message loop.
    EXPECT_EQ (listener.calls, (std::vector<std::string>{"cleared"}));
    // The listener is a local of the test while the session lives until TearDown, so it has to
    // leave the session's list before its lifetime ends.
    session->removeListener (&listener);
}

//==============================================================================
TEST_F (EditorSessionTest, KeyReadsNamesAndIntegers)
{
    // The stored value is a juce::var because a key may be kept as a name or as a number, and
    // getKey has to cope with both.
    struct Case
    {
        juce::var stored;
        int expected;
    };

    // Names map to semitones above C, with the accidental wrapping round the octave: "Cb" is 0 -
    // 1, read as 11, and "B#" is 11 + 1, read as 0. Numbers from 0 to 127 are reduced modulo 12,
    // so 13 gives 1 and 127 = 10 * 12 + 7 gives 7. Unknown or lower-case names, fractions and
    // numbers outside the range give -1.
    const Case cases[] =
        {
            {"C", 0},  {"F#", 6}, {"Bb", 10}, {"Cb", 11}, {"B#", 0}, {"E#", 5},
            {"Fb", 4}, {"H", -1}, {"bb", -1}, {"", -1},   {13, 1},   {200, -1},
            {127, 7},  {128, -1}, {-1, -1},   {"13", 1}, // a whole number as a file gives it
            {1.5, -1},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        // Writing straight into the tree without an undo manager imitates a loaded value and
        // bypasses setKey, which would turn the value into a table name first.
        session->getState().setProperty ("key", c.stored, nullptr);
        EXPECT_EQ (session->getKey(), c.expected);
    }

    session->getState().removeProperty ("key", nullptr);
    EXPECT_EQ (session->getKey(), -1);
}

TEST_F (EditorSessionTest, SetKeyWritesTableNamesUndoably)
{
    struct Case
    {
        int index;
        const char* written;
        int readBack;
    };

    // The index is reduced before its name is looked up, so 14 is stored as "D" and reads back as
    // 2. Index 3 is written with a sharp, although a flat name would read as the same key.
    const Case cases[] = {
        {3, "D#", 3},
        {14, "D", 2},
        {-1, "", -1},
        {11, "B", 11},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Without a new transaction per case, the undo manager would gather the calls into one
        // step and the first undo below would take back the whole table.
        undoManager.beginNewTransaction();
        session->setKey (c.index);
        EXPECT_EQ (session->getState()["key"].toString(), c.written);
        EXPECT_EQ (session->getKey(), c.readBack);
    }

    // The last case stored "B" over the empty text, so one undo returns to no key. The second undo
    // takes back that empty text and brings "D", key 2, to light.
    undoManager.undo();
    EXPECT_EQ (session->getKey(), -1);
    undoManager.undo();
    EXPECT_EQ (session->getKey(), 2);
}

TEST_F (EditorSessionTest, TransposeKeyWrapsAndDropsTheKeyPastTheRange)
{
    struct Case
    {
        int key, semitones, expected;
    };

    // The sum is lifted by 60 and must land in 0 to 127 before it is reduced modulo 12. So 11 + 2
    // + 60 = 73 gives 1, 5 - 7 + 60 = 58 gives 10, 0 + 67 + 60 = 127 is the highest accepted sum
    // and gives 7, and 0 - 61 + 60 = -1 drops the key.
    const Case cases[] = {
        {11, 2, 1},  {0, 70, -1},               // 0 + 70 + 60 = 130 is past 127
        {0, 67, 7},  {5, -7, 10}, {0, -61, -1}, // below zero
        {-1, 3, -1},                            // no key stays no key
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " by " + juce::String (c.semitones));
        // The key is set anew in each case, since the case before may have dropped it and a
        // session without a key ignores the transposition.
        session->setKey (c.key);
        session->transposeKey (c.semitones);
        EXPECT_EQ (session->getKey(), c.expected);
    }
}

TEST_F (EditorSessionTest, ModeReadsOnlyTheExactNames)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };

    // The match is exact and case-sensitive, and 2 is the answer for whatever is neither name. The
    // number 1 is not taken as the index of "Minor": unlike the key, the mode is read from text
    // alone.
    const Case cases[] = {{"Major", 0}, {"Minor", 1}, {"minor", 2}, {"-", 2}, {1, 2}, {juce::var(), 2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        session->getState().setProperty ("mode", c.stored, nullptr);
        EXPECT_EQ (session->getMode(), c.expected);
    }

    // The values above were stored without undo, so the property is removed the same way. The
    // history then holds just the three setMode steps, each in a transaction of its own.
    session->getState().removeProperty ("mode", nullptr);
    undoManager.beginNewTransaction();
    session->setMode (1);
    EXPECT_EQ (session->getState()["mode"].toString(), "Minor");
    undoManager.beginNewTransaction();
    session->setMode (0);
    EXPECT_EQ (session->getState()["mode"].toString(), "Major");
    undoManager.beginNewTransaction();
    session->setMode (2);
    EXPECT_EQ (session->getState()["mode"].toString(), "-");

    // Taking back "-" must bring back "Major", which reads as 0. Had the three calls shared a
    // transaction, the mode would be gone and read as 2.
    undoManager.undo();
    EXPECT_EQ (session->getMode(), 0);
}

//==============================================================================
TEST_F (EditorSessionTest, SoloSetKeepsOrderWithoutDuplicates)
{
    // Each step gives the complete solo set expected after it, so the order of the steps matters.
    // Tracks are fetched inside the action, at the time it runs.
    struct Step
    {
        const char* what;
        std::function<void (EditorSession&)> action;
        std::vector<int> soloed;
    };

    // The set keeps the order in which tracks were soloed. With the last argument true the new
    // track replaces the set, so {2, 5} becomes {1}; with false it is appended unless already
    // present. Removing an absent index leaves the set alone, and clearing the session empties it
    // too.
    const Step steps[] = {
        {"solo 2", [] (EditorSession& s) { s.soloTrack (s.getTrack (2), false); }, {2}},
        {"solo 2 again", [] (EditorSession& s) { s.soloTrack (s.getTrack (2), false); }, {2}},
        {"solo 5", [] (EditorSession& s) { s.soloTrack (s.getTrack (5), false); }, {2, 5}},
        {"solo 1 alone", [] (EditorSession& s) { s.soloTrack (s.getTrack (1), true); }, {1}},
        {"add 4", [] (EditorSession& s) { s.addSoloIndex (4, false); }, {1, 4}},
        {"add 4 again", [] (EditorSession& s) { s.addSoloIndex (4, false); }, {1, 4}},
        {"remove track 1", [] (EditorSession& s) { s.removeSoloTrack (s.getTrack (1)); }, {4}},
        {"remove absent 6", [] (EditorSession& s) { s.removeSoloIndex (6); }, {4}},
        {"add 7 alone", [] (EditorSession& s) { s.addSoloIndex (7, true); }, {7}},
        {"clear", [] (EditorSession& s) { s.clearSolo(); }, {}},
        {"add 3", [] (EditorSession& s) { s.addSoloIndex (3, false); }, {3}},
        {"clear the session", [] (EditorSession& s) { s.clearSession(); }, {}},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action (*session);
        EXPECT_EQ (session->getSoloedIndices(), step.soloed);
        EXPECT_EQ (session->hasSoloedTracks(), !step.soloed.empty());
    }

    // The set is empty after the last step, so a foreign track passed with the exclusive flag must
    // not slip in, not even as index -1.
    EditorTrack stranger (nullptr);
    session->soloTrack (&stranger, true);
    EXPECT_FALSE (session->hasSoloedTracks());
}

TEST_F (EditorSessionTest, SoloingMarksTheTrackModified)
{
    EXPECT_FALSE (track (2).isModifiedSinceClear());
    session->soloTrack (session->getTrack (2), false);
    EXPECT_TRUE (track (2).isModifiedSinceClear());
    EXPECT_TRUE (session->isModified());

    // Track 6 was never soloed, so the solo set does not change here, but the request alone still
    // marks the track as modified.
    session->removeSoloTrack (session->getTrack (6));
    EXPECT_TRUE (track (6).isModifiedSinceClear());
}

TEST_F (EditorSessionTest, AudibilityFollowsMuteWithoutSoloAndTheSoloSetWithIt)
{
    // Track 1 is muted first so that both rules can be seen on it: while the solo set is empty its
    // mute silences it, and once it is soloed the mute no longer counts.
    track (1).setMute (true);

    EXPECT_TRUE (session->isTrackAudible (session->getTrack (0)));
    EXPECT_FALSE (session->isTrackAudible (session->getTrack (1)));
    EXPECT_FALSE (session->isTrackAudible (nullptr));

    session->soloTrack (session->getTrack (1), false);
    EXPECT_TRUE (session->isTrackSoloed (session->getTrack (1)));
    EXPECT_TRUE (session->isTrackAudible (session->getTrack (1))); // muted, but soloed
    // Track 0 is not muted; it falls silent purely because the solo set is no longer empty and
    // does not hold it.
    EXPECT_FALSE (session->isTrackAudible (session->getTrack (0)));
}

//==============================================================================
TEST_F (EditorSessionTest, LoadingWatchTellsOncePerBurst)
{
    RecordingSessionListener listener;
    session->addListener (&listener);
    // Stopping the timer first makes sure that the running timer seen below was started by the
    // burst and not by setting up the session.
    session->stopTimer();

    // A burst of changes that alter what is heard.
    session->soloTrack (session->getTrack (0), false);
    session->addSoloIndex (3, false);
    session->setTempo (90.0);
    session->clearSolo();
    EXPECT_TRUE (session->isTimerRunning());

    // Four changes lead to one report, because a change merely starts the timer and the tick does
    // the telling. The tick also stops the timer, so an idle session does not keep ticking.
    session->timerCallback();
    EXPECT_FALSE (session->isTimerRunning());
    EXPECT_EQ (listener.count ("content"), 1);

    // A tick without a change since tells nothing new.
    session->timerCallback();
    EXPECT_EQ (listener.count ("content"), 1);

    // Nobody made a mix job from what was told (no render thread yet): a later change is
    // still told, and so is one after a job.
    track (2).setMute (true);
    EXPECT_TRUE (session->isTimerRunning());
    session->timerCallback();
    EXPECT_EQ (listener.count ("content"), 2);

    // The returned job is not used; the call matters because it takes up the reported state. The
    // next change must be reported afterwards just as it was before any job existed.
    session->createMixJob();
    session->addSoloIndex (1, false);
    session->timerCallback();
    EXPECT_EQ (listener.count ("content"), 3);

    session->removeListener (&listener);
}

TEST_F (EditorSessionTest, ChangesThatAlterNothingDoNotRestartTheWatch)
{
    // The timer is stopped once and not between the cases. Each case must leave it stopped, so a
    // case that starts it also makes the following ones fail.
    session->stopTimer();

    struct Case
    {
        const char* what;
        std::function<void (EditorSession&)> action;
    };

    // The setters compare with the present value first: 120 is already the tempo of a new session,
    // and its solo set is empty. Starting the timer regardless would send listeners a content
    // change for nothing.
    const Case cases[] = {
        {"same tempo", [] (EditorSession& s) { s.setTempo (120.0); }},
        {"same timebase", [] (EditorSession& s) { s.setTimebase (s.getTimebase()); }},
        {"clear an empty solo set", [] (EditorSession& s) { s.clearSolo(); }},
        {"remove an absent solo", [] (EditorSession& s) { s.removeSoloIndex (4); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.action (*session);
        EXPECT_FALSE (session->isTimerRunning());
    }

    // A real change closes the test, so that the checks above cannot pass just because the timer
    // never starts.
    session->addSoloIndex (4, false);
    EXPECT_TRUE (session->isTimerRunning());
}

TEST_F (EditorSessionTest, NewTimebaseDropsEveryTracksRenders)
{
    // Stage 3 stands in for finished renders; a drop back to 0 is how the test sees that a track
    // gave them up.
    for (int i = 0; i < 8; ++i)
        track (i).setRenderStage (3);

    session->setTimebase ({48000.0, 120.0});

    EXPECT_EQ (session->getTimebase(), (SessionTimebase{48000.0, 120.0}));

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (track (i).getRenderStage(), 0);
        EXPECT_EQ (track (i).getRenderFormat().sampleRate, 48000.0);
    }

    // The stage is raised again because the first timebase change reset it. Now the tempo alone
    // changes: the rate of 48000 has to survive, while renders made for 120 BPM are no longer
    // valid at 100.
    track (2).setRenderStage (3);
    session->setTempo (100.0);
    EXPECT_EQ ((double)session->getState()["tempo"], 100.0);
    EXPECT_EQ (session->getTimebase(), (SessionTimebase{48000.0, 100.0}));
    EXPECT_EQ (track (2).getRenderStage(), 0);
    EXPECT_FALSE (undoManager.canUndo()); // the tempo is not an undo step
}

TEST_F (EditorSessionTest, ListenersMayRemoveThemselvesWhileTold)
{
    // Removing itself changes the listener list while the session is still going through it, which
    // the session has to tolerate.
    struct SelfRemover : public EditorSession::Listener
    {
        void sessionContentChanged (EditorSession&) override {}
        void sessionCleared (EditorSession& s) override
        {
            ++calls;
            s.removeListener (this);
        }
        int calls = 0;
    };

    SelfRemover a, b, c;
    session->addListener (&a);
    session->addListener (&b);
    // The second registration of b must not lead to a second call, and the null below must be
    // ignored instead of being called.
    session->addListener (&b);
    session->addListener (&c);
    session->addListener (nullptr);

    session->clearSession();
    // The second clear shows that the removals took hold: a listener still registered would reach
    // a count of 2.
    session->clearSession();

    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.calls, 1);
}

//==============================================================================
TEST_F (EditorSessionTest, EditorModeOfAnEmptySessionAndTheFullEditorOption)
{
    FakeAudioPlayer player;
    session->setAudioPlayer (&player);

    struct Case
    {
        bool visible, alwaysFull;
        bool compact;
        int auditionEnabled;
    };

    // An empty session opens in the compact view unless the option demands the full editor.
    // Auditioning is enabled once when the player is not visible and not at all when it is.
    const Case cases[] = {
        {true, false, true, 0},
        {false, false, true, 1},
        {true, true, false, 0},
    };

    for (const auto& c : cases)
    {
        // Assigning a default value empties the recorded calls but keeps the object's address, so
        // the session's pointer to the player stays valid.
        player = {};
        player.visible = c.visible;
        options.setValue ("always_show_full_editor_on_startup", c.alwaysFull);

        session->updateEditorMode();

        EXPECT_EQ (player.compactViews, (std::vector<bool>{c.compact}));
        EXPECT_EQ (player.auditionEnabled, c.auditionEnabled);
    }

    // The option is still set from the last case, and yet this is true: canUseCompactView judges
    // the session's contents, and updateEditorMode applies the option on top.
    EXPECT_TRUE (session->canUseCompactView());
    // The player is a local and the session outlives it until TearDown, so the link is cut before
    // the player goes.
    session->setAudioPlayer (nullptr);
}

TEST_F (EditorSessionTest, AnalyticsOfAnUnusedSession)
{
    FakeAudioPlayer player;
    player.remote = true;
    session->setAudioPlayer (&player);

    juce::StringPairArray properties;
    // StringPairArray ignores case in its keys by default, so this upper-case entry and the
    // session's "session_modified" are the same key.
    properties.set ("SESSION_MODIFIED", "stale");
    session->getAnalyticsProperties (properties);

    EXPECT_EQ (properties["session_modified"], "false");
    EXPECT_EQ (properties["session_using_auto_key"], "false");
    EXPECT_EQ (properties["session_tracks_used"], "0");
    EXPECT_EQ (properties["session_effects_used"], "0");
    EXPECT_EQ (properties["using_remote_player"], "true");
    EXPECT_EQ (properties.size(), 5); // the stale key was replaced, not added beside

    session->setAudioPlayer (nullptr);
}

TEST_F (EditorSessionTest, ItemRecordsFollowTheTracksSources)
{
    CloudItemLite first, second;
    // A default-constructed juce::Uuid is a new random id, unlike Uuid::null(). The two items
    // therefore differ and neither is mistaken for an empty track.
    first.uuid = juce::Uuid();
    first.name = "First.wav";
    second.uuid = juce::Uuid();
    second.name = "Second.wav";

    session->setTrackSource (session->getTrack (0), first);
    session->setTrackSource (session->getTrack (1), second);

    EXPECT_EQ (track (0).getSourceUuid(), first.uuid);
    EXPECT_EQ (session->getItemRecord (session->getTrack (1)).name, "Second.wav");
    EXPECT_TRUE (session->isModified()); // two tracks with a source

    // Replacing a source drops the record nobody uses any more.
    session->setTrackSource (session->getTrack (0), second);
    EXPECT_TRUE (session->getItemRecords().getItem (first.uuid).uuid.isNull());
    EXPECT_EQ (session->getItemRecords().getItem (second.uuid).name, "Second.wav");

    // Tracks 0 and 1 now share the second item, which still appears once. The six tracks without a
    // source contribute the null id, so callers that want real items have to skip it.
    const auto used = session->getUsedItemUuids();
    EXPECT_EQ (used.count (second.uuid), 1u);
    EXPECT_EQ (used.count (juce::Uuid::null()), 1u); // the empty tracks

    // Asking with a null track gives a record that can be read, with a product id of -1, rather
    // than a failure.
    EXPECT_EQ (session->getItemRecord (nullptr).productId, -1);
}

//==============================================================================
namespace
{
class EditorSessionLibraryTest : public sessiontest::LibrarySessionTestBase
{
protected:
    void addPanners (int trackIndex, int count)
    {
        auto& t = track (trackIndex);

        // Each effect is created with the track's own undo manager. release() gives up the
        // pointer, so from then on the track is responsible for the effect.
        for (int i = 0; i < count; ++i)
            t.addEffect (createEffect (juce::ValueTree ("PANNER"), t.getUndoManager(), {}, {}).release());
    }
};
} // namespace

TEST_F (EditorSessionLibraryTest, UsedTracksCountInAnalyticsAndChooseTheEditorView)
{
    FakeAudioPlayer player;
    session->setAudioPlayer (&player);

    session->setTrackSource (session->getTrack (0), addLibraryLoop ("Drums.wav"));
    // Whether a track counts as used is asked after loading has finished, so the wait has to come
    // before the check.
    ASSERT_TRUE (waitUntilLoaded());
    ASSERT_TRUE (EditorSession::isTrackUsed (track (0)));

    session->updateEditorMode();
    // One used track still fits the compact view, so the player is told true. The list holds this
    // single entry because updateEditorMode ran once.
    EXPECT_EQ (player.compactViews, (std::vector<bool>{true}));

    session->setTrackSource (session->getTrack (3), addLibraryLoop ("Bass.wav"));
    ASSERT_TRUE (waitUntilLoaded());
    // The uneven split of 3 and 1 shows that the reported 4 is a sum over the tracks, not the
    // number of tracks with effects or the longest chain.
    addPanners (0, 3);
    addPanners (3, 1);

    juce::StringPairArray properties;
    session->getAnalyticsProperties (properties);
    EXPECT_EQ (properties["session_tracks_used"], "2");
    EXPECT_EQ (properties["session_effects_used"], "4");
    EXPECT_EQ (properties["session_modified"], "true");
    EXPECT_EQ (properties["using_remote_player"], "false");

    EXPECT_EQ (session->countAudibleUsedTracks(), 2);
    // Two used tracks that can both be heard are too many for the compact view. The player learns
    // of it at the next updateEditorMode.
    EXPECT_FALSE (session->canUseCompactView());
    session->updateEditorMode();
    EXPECT_EQ (player.compactViews.back(), false);

    // A muted track no longer counts towards the full editor.
    track (3).setMute (true);
    EXPECT_EQ (session->countAudibleUsedTracks(), 1);
    session->updateEditorMode();
    EXPECT_EQ (player.compactViews.back(), true);

    session->setAudioPlayer (nullptr);
}

TEST_F (EditorSessionLibraryTest, DownloadedAndPurchasedItemsReloadTheirTracks)
{
    const auto drums = addLibraryLoop ("Drums.wav");
    const auto bass = addLibraryLoop ("Bass.wav");
    session->setTrackSource (session->getTrack (0), drums);
    session->setTrackSource (session->getTrack (1), bass);
    ASSERT_TRUE (waitUntilLoaded());

    // Each case posts one message about the drums item and says whether its track should read the
    // file again. The flag in PurchaseInformation is what separates the two purchase cases.
    struct Case
    {
        const char* what;
        std::function<void (SimpleMessageManager&, const juce::Uuid&)> post;
        bool reloads;
    };

    const Case cases[] = {
        {"downloaded",
         [] (SimpleMessageManager& b, const juce::Uuid& u)
         { b.post<EditorSession::ItemDownloadedMessage> (u); },
         true},
        {"purchased",
         [] (SimpleMessageManager& b, const juce::Uuid& u) {
             b.post<EditorSession::ItemPurchasedMessage> (SvMessage::PurchaseInformation{u, false});
         },
         true},
        // The automatic download's own message reloads the item later.
        {"purchased, downloading",
         [] (SimpleMessageManager& b, const juce::Uuid& u) {
             b.post<EditorSession::ItemPurchasedMessage> (SvMessage::PurchaseInformation{u, true});
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both audio objects are noted afresh per case, because a reload in the case before has
        // already replaced the drums.
        const auto drumsBefore = track (0).getSourceAudio();
        const auto bassBefore = track (1).getSourceAudio();
        ASSERT_NE (drumsBefore, nullptr);

        c.post (bus, drums.uuid);
        // Posting alone starts nothing. Without delivering the message first, the wait below could
        // find the loader idle and return before the reload had begun.
        svtest::deliverPendingMessages();
        ASSERT_TRUE (waitUntilLoaded());

        // A reload makes the loader forget the item, so the track reads its file again; the
        // other track keeps its audio.
        ASSERT_NE (track (0).getSourceAudio(), nullptr);
        // Object identity tells a reload from a kept buffer: the file holds the same samples
        // either way, so comparing contents would show no difference.
        EXPECT_EQ (track (0).getSourceAudio() != drumsBefore, c.reloads);
        EXPECT_EQ (track (1).getSourceAudio(), bassBefore);
    }
}
