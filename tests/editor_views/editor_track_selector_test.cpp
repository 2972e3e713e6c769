/*
 * Checks that a track selector keeps the session's list of displayed tracks, the rows on screen
 * and the editor's current track in step. The two plain tests feed value tables to static
 * functions, one for stepping through the display order and one for wrapping a play time into a
 * loop. The others use a fixture: they write the display list as text, act through a selector
 * call, a click or a posted message, then read back rows, session and undo history. Clicks and
 * posted messages are handled later, so svtest::deliverPendingMessages() has to run before their
 * results are checked.
 */
#include "track_selector_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using selectortest::TrackSelectorTest;

//==============================================================================
TEST (EditorTrackSelector, StepsWrapAroundTheDisplayOrderAndAnUnlistedTrackStays)
{
    // Entries are track indices in display order, and a step moves by position, not by track
    // number: one step on from track 0, at position 1, gives track 7 at position 2.
    const std::vector<int> order{4, 0, 7, 2};

    const struct
    {
        int current, step;
        std::optional<int> expected;
    } steps[] = {
        {4, -1, 2},            // previous from the first: the last
        {2, 1, 4},             // next from the last: the first
        {0, 1, 7},             // middle
        {0, -1, 4},            // middle
        {7, -1, 0},            // middle
        {3, 1, std::nullopt},  // not listed
        {-1, 1, std::nullopt}, // nothing selected
    };

    for (auto& s : steps)
        EXPECT_EQ (EditorTrackSelector::findSteppedTrack (order, s.current, s.step), s.expected)
            << s.current << " step " << s.step;

    // With a single track listed, the wrap leads back to that same track, whereas an empty list
    // has nothing to step to and gives no value.
    EXPECT_EQ (EditorTrackSelector::findSteppedTrack ({5}, 5, 1), 5);
    EXPECT_EQ (EditorTrackSelector::findSteppedTrack ({}, 0, 1), std::nullopt);
}

//==============================================================================
TEST_F (TrackSelectorTest, RowsShareTheWidthUpTo270PixelsAndTheAddButtonFollowsThem)
{
    // The numbers fit a pitch of (width - 20) / (rows + 1), capped at 270, with rows 4 pixels
    // narrower than the pitch. For width 1000 and three rows that is 980 / 4 = 245, so rows are
    // 241 wide and the button starts at 10 + 3 * 245 = 745. For width 2000 and two rows, 660 is
    // capped to 270. The button is as wide as it is high, height - 5.
    const struct
    {
        int width, height;
        const char* shown;
        std::vector<int> rowX;
        int rowWidth, addX, addWidth;
        bool addVisible;
    } layouts[] = {
        {1000, 45, "0 1 2", {10, 255, 500}, 241, 745, 40, true},
        {2000, 45, "0 1", {10, 280}, 266, 550, 40, true},
        {2000, 59, "4 1", {10, 280}, 266, 550, 54, true},
        {900, 45, "0 1 2 3 4 5 6 7", {10, 107, 204, 301, 398, 495, 592, 689}, 93, 786, 40, false},
    };

    for (auto& l : layouts)
    {
        SCOPED_TRACE (l.shown);
        session->getDisplayedTracks().setFromText (l.shown);
        selector->setBounds (0, 0, l.width, l.height);
        // JUCE calls resized() from setBounds() only when the size changes, so the explicit call
        // makes sure the layout is computed for these bounds and this display list.
        selector->resized();

        const auto order = displayed();
        // Stops here on a mismatch, since the loop below indexes rowX by position in order.
        ASSERT_EQ (order.size(), l.rowX.size());

        for (size_t i = 0; i < order.size(); ++i)
        {
            EXPECT_EQ (row (order[i]).getBounds(), juce::Rectangle<int> (l.rowX[i], 5, l.rowWidth, l.height - 5))
                << "row of track " << order[i];
            EXPECT_EQ (row (order[i]).getParentComponent(), selector.get());
        }

        // A hidden track still has a row object, but that row is detached from the selector
        // instead of merely being made invisible.
        for (int t = 0; t < 8; ++t)
            if (std::find (order.begin(), order.end(), t) == order.end())
            {
                EXPECT_EQ (row (t).getParentComponent(), nullptr) << "hidden track " << t;
            }

        EXPECT_EQ (selector->getAddButton().getBounds(), juce::Rectangle<int> (l.addX, 5, l.addWidth, l.height - 5));
        EXPECT_EQ (selector->getAddButton().isVisible(), l.addVisible);
        EXPECT_EQ (selector->canAddTrack(), l.addVisible);
    }
}

// The new track goes to the end of the display order and is not sorted in: with 0 and 3 shown, the
// lowest hidden track is 1 and the list becomes 0 3 1.
TEST_F (TrackSelectorTest, TheAddButtonShowsTheLowestHiddenTrackSelectsItAndStopsAtEight)
{
    session->getDisplayedTracks().setFromText ("0 3");
    selector->getAddButton().triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (displayed(), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ (selector->getSelectedTrackIndex(), 1);
    EXPECT_EQ (row (1).getParentComponent(), selector.get());

    // Three tracks are shown, so five of these ten calls fill the list with 2, 4, 5, 6 and 7. The
    // other five find nothing hidden and must leave the list as it is.
    for (int i = 0; i < 10; ++i)
        selector->addTrack();

    EXPECT_EQ (displayed(), (std::vector<int>{0, 3, 1, 2, 4, 5, 6, 7}));
    EXPECT_FALSE (selector->getAddButton().isVisible());
}

//==============================================================================
namespace
{
// Writes its own number with each selected track into a log shared between listeners, so the order
// of calls across listeners can be checked. It keeps only a reference, so the log must outlive it.
struct RecordingSelectionListener : EditorTrackSelector::Listener
{
    RecordingSelectionListener (std::vector<std::pair<int, EditorTrack*>>& log, int id) : calls (log), number (id) {}
    void trackSelected (EditorTrack* track) override { calls.emplace_back (number, track); }

    std::vector<std::pair<int, EditorTrack*>>& calls;
    int number;
};
} // namespace

TEST_F (TrackSelectorTest, SelectingTellsTheEditorTheRowsAndTheListenersFromTheLast)
{
    std::vector<std::pair<int, EditorTrack*>> calls;
    RecordingSelectionListener first (calls, 1), second (calls, 2);
    selector->addListener (&first);
    selector->addListener (&second);

    session->getDisplayedTracks().setFromText ("2 0 5");
    selector->selectTrack (5);

    EXPECT_EQ (editor->getCurrentTrackIndex(), 5);
    EXPECT_EQ (selector->getSelectedTrack(), &track (5));
    ASSERT_EQ (calls.size(), 2u);
    // The listener added last is told first, hence number 2 before number 1.
    EXPECT_EQ (calls[0], std::make_pair (2, &track (5)));
    EXPECT_EQ (calls[1], std::make_pair (1, &track (5)));

    // Rows of hidden tracks are checked too, so exactly one of the eight may be toggled on.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (row (t).getToggleState(), t == 5) << t;

    // Next and previous wrap within the display order.
    selector->selectNextTrack();
    // The order is 2 0 5: next from 5 wraps to 2, previous from 2 wraps back to 5, and previous
    // again gives 0.
    EXPECT_EQ (selector->getSelectedTrackIndex(), 2);
    selector->selectPreviousTrack();
    EXPECT_EQ (selector->getSelectedTrackIndex(), 5);
    selector->selectPreviousTrack();
    EXPECT_EQ (selector->getSelectedTrackIndex(), 0);

    // A selected track that is not displayed does not step.
    selector->selectTrack (7);
    selector->selectNextTrack();
    EXPECT_EQ (selector->getSelectedTrackIndex(), 7);

    // A click on a row selects its track through the selector.
    row (2).triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (selector->getSelectedTrackIndex(), 2);
    EXPECT_TRUE (row (2).getToggleState());
    EXPECT_FALSE (row (7).getToggleState());

    // The listeners are locals while the selector belongs to the fixture, so they must be removed
    // before they go out of scope or the selector would be left with dangling pointers.
    selector->removeListener (&first);
    selector->removeListener (&second);
}

// First shown means first in display order, not lowest index: for "4 2 6" the selection is track
// 4.
TEST_F (TrackSelectorTest, ALoadedSessionSelectsItsFirstShownTrackAndAClearedOneShowsTwoTracks)
{
    session->getDisplayedTracks().setFromText ("4 2 6");
    selector->sessionLoaded (*session);
    EXPECT_EQ (selector->getSelectedTrackIndex(), 4);
    EXPECT_EQ (row (6).getParentComponent(), selector.get());

    // No selector method is called between this and the checks, so the selector has to follow the
    // session's change by itself, in both its rows and its selection.
    session->clearSession();
    EXPECT_EQ (displayed(), (std::vector<int>{0, 1}));
    EXPECT_EQ (selector->getSelectedTrackIndex(), 0);
    EXPECT_EQ (row (6).getParentComponent(), nullptr);
    EXPECT_EQ (row (1).getParentComponent(), selector.get());
}

//==============================================================================
namespace
{
// Builds the details JUCE hands to a drop target. Only x varies, since the drop place depends on
// it; the default description is the one the selector accepts.
juce::DragAndDropTarget::SourceDetails dragOf (juce::Component* source, int x,
                                              const juce::var& description = "track_reorder")
{
    return {description, source, {x, 20}};
}
} // namespace

// A drop goes before the first row whose centre lies right of the pointer, or to the end if there
// is none. Row 0 dropped at 400 is past the centre at 375 but short of 620, so it lands before
// track 2, giving 1 0 2.
TEST_F (TrackSelectorTest, ARowDroppedElsewhereMovesItsTrackAsOneUndoStep)
{
    // Rows at x 10, 255 and 500, 241 wide: centres at 130, 375 and 620.
    const struct
    {
        const char* label;
        int dragged, dropX;
        std::vector<int> after;
    } drops[] = {
        {"row 2 onto the left half of row 0", 2, 50, {2, 0, 1}},
        {"row 0 past the last row", 0, 700, {1, 2, 0}},
        {"row 0 between rows 1 and 2", 0, 400, {1, 0, 2}},
        {"row 1 onto the left half of row 0", 1, 20, {1, 0, 2}},
    };

    for (auto& d : drops)
    {
        SCOPED_TRACE (d.label);
        session->getDisplayedTracks().setFromText ("0 1 2");
        selector->resized();
        // Empties the history after the setup, so the undo below can only revert this drop.
        undoManager.clearUndoHistory();

        selector->itemDragMove (dragOf (&row (d.dragged), d.dropX));
        EXPECT_TRUE (selector->isDropMarkerVisible());
        selector->itemDropped (dragOf (&row (d.dragged), d.dropX));

        EXPECT_FALSE (selector->isDropMarkerVisible());
        EXPECT_EQ (displayed(), d.after);
        // The stored state must hold the same text as the live list, after the drop as well as
        // after undo.
        EXPECT_EQ (session->getState()[EditorSessionIds::displayedTracks].toString(),
                   session->getDisplayedTracks().toText());
        EXPECT_EQ (undoManager.getUndoDescription(), "track_reorder");

        // The moved row is laid out at its new place.
        EXPECT_EQ (row (d.after[0]).getX(), 10);

        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (displayed(), (std::vector<int>{0, 1, 2}));
        // Undo must also lay out the rows again, not just restore the list.
        EXPECT_EQ (row (0).getX(), 10);
        EXPECT_EQ (session->getState()[EditorSessionIds::displayedTracks].toString(), "0 1 2");

        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (displayed(), d.after);
    }
}

// At 300 row 1 would go before itself, at 450 before track 2, where it already stands, and at 900
// the last row would stay last. Such drops must not leave an empty undo step behind.
TEST_F (TrackSelectorTest, DropsThatMoveNothingOrComeFromElsewhereAreRefused)
{
    session->getDisplayedTracks().setFromText ("0 1 2");
    selector->resized();
    undoManager.clearUndoHistory();

    juce::Label stranger;

    const struct
    {
        const char* label;
        juce::Component* source;
        int dropX;
    } refused[] = {
        {"row 1 onto its own left half", &row (1), 300},
        {"row 1 onto its own right half", &row (1), 450},
        {"the last row past the end", &row (2), 900},
        {"a component that is no row", &stranger, 50},
    };

    for (auto& r : refused)
    {
        SCOPED_TRACE (r.label);
        selector->itemDropped (dragOf (r.source, r.dropX));
        EXPECT_EQ (displayed(), (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE (undoManager.canUndo());
    }

    EXPECT_FALSE (selector->isInterestedInDragSource (dragOf (&row (0), 50, "effect")));
    EXPECT_FALSE (selector->isInterestedInDragSource (dragOf (&row (0), 50, juce::var())));
    EXPECT_TRUE (selector->isInterestedInDragSource (dragOf (&row (0), 50)));

    // Only rows show the marker.
    selector->itemDragMove (dragOf (&stranger, 50));
    EXPECT_FALSE (selector->isDropMarkerVisible());
    selector->itemDragMove (dragOf (&row (0), 400));
    EXPECT_TRUE (selector->isDropMarkerVisible());
    // The marker names the track the dragged row would be put before: 400 lies between the centres
    // at 375 and 620, so that is track 2.
    EXPECT_EQ (selector->getDropMarkerTrack(), 2);
    selector->itemDragExit (dragOf (&row (0), 400));
    EXPECT_FALSE (selector->isDropMarkerVisible());
}

// The undo step must work on the session's list without reaching back into the selector, because
// the undo history can outlive it.
TEST_F (TrackSelectorTest, AReorderCanBeUndoneAfterTheSelectorIsGone)
{
    session->getDisplayedTracks().setFromText ("0 1 2");
    selector->resized();
    selector->moveTrackBefore (2, 0);
    ASSERT_EQ (displayed(), (std::vector<int>{2, 0, 1}));

    selector.reset();
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (session->getDisplayedTracks().toText(), "0 1 2");
    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (session->getDisplayedTracks().toText(), "2 0 1");
}

//==============================================================================
TEST (EditorTrackSelector, PlayPositionsWrapIntoTheLoopAndBadLoopsGiveNone)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Times past the end wrap into the range (start, end], so a whole number of loops gives the
    // end, not the start: 6 s in a 0 to 2 s loop gives 2. In a loop from 1 to 3 s, 7.5 less three
    // lengths of 2 gives 1.5.
    const struct
    {
        const char* label;
        double offset, start, end, played;
        std::optional<double> expected;
    } cases[] = {
        {"6 s into a 0 to 2 s loop", 0.0, 0.0, 2.0, 6.0, 2.0},
        {"exactly at the loop end stays", 0.0, 0.0, 2.0, 2.0, 2.0},
        {"just past the end", 0.0, 0.0, 2.0, 2.5, 0.5},
        {"inside the loop", 0.0, 0.0, 2.0, 1.25, 1.25},
        {"an offset counts", 1.0, 0.0, 2.0, 1.5, 0.5},
        {"a loop starting later", 0.0, 1.0, 3.0, 7.5, 1.5},
        {"before the loop start is left alone", 0.0, 4.0, 6.0, 1.0, 1.0},
        {"a 1/16-beat loop after an hour", 0.0, 0.0, 0.03125, 3600.0 + 0.01, 0.01},
        {"an empty loop", 0.0, 2.0, 2.0, 5.0, std::nullopt},
        {"an inverted loop", 0.0, 4.0, 2.0, 5.0, std::nullopt},
        {"a loop end that is not a number", 0.0, 0.0, nan, 5.0, std::nullopt},
        {"an endless loop", 0.0, 0.0, inf, 5.0, std::nullopt},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto t = EditorTrackSelector::wrapIntoLoop (c.offset, c.start, c.end, c.played);
        // Asserting here also guards the dereferences below, which are valid only if both values
        // are present.
        ASSERT_EQ (t.has_value(), c.expected.has_value());

        if (t.has_value())
        {
            EXPECT_NEAR (*t, *c.expected, 1e-9);
            EXPECT_LE (*t, c.end);
        }
    }

    // Lengths that do not divide evenly in binary still land inside (end - length, end].
    for (double played = 0.0; played < 50.0; played += 0.37)
    {
        const auto t = EditorTrackSelector::wrapIntoLoop (0.0, 0.3, 0.4, played);
        ASSERT_TRUE (t.has_value());

        // Times up to the loop end are not wrapped, so for them only a value is required. Past it,
        // 0.74 less four lengths of 0.1 gives 0.34, for example.
        if (played > 0.4)
        {
            // The lower bound allows for rounding, but the upper one is strict: a result must
            // never exceed the loop end.
            EXPECT_GT (*t, 0.3 - 1e-12) << played;
            EXPECT_LE (*t, 0.4) << played;
        }
    }
}

namespace
{
/** A render of constant level: two channels, the given seconds at 44.1 kHz. */
EditorAudio::Ptr makeRender (double seconds, float level, AudioSourceKind kind = localFile)
{
    AudioProcessingSpec spec;
    spec.timebase = {44100.0, 120.0};
    // Zero seconds gives a buffer with no samples, which is used below for the render of no
    // length.
    auto audio = EditorAudio::create (2, juce::roundToInt (seconds * 44100.0), spec, kind);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->getSamplesForWriting().setSample (c, i, level);

    return audio;
}
} // namespace

TEST_F (TrackSelectorTest, PlayHeadsFollowTheLoopAndMetersHoldTheirPeakUntilTheyDecay)
{
    session->setTimebase ({44100.0, 120.0});
    auto& t = track (0);
    t.setRenderFormat (44100.0, 120.0);
    t.setLoopStart (0.0);
    // Loop points are in beats: 4 beats * 60 / 120 = 2 s.
    t.setLoopEnd (4.0); // 2 s at 120 bpm
    t.setLoopOffset (0.0);

    auto& r = row (0);
    r.fullRender = makeRender (4.0, 0.5f);
    const int width = r.getWaveformArea().getWidth();
    // With a width of 0 every expected cursor position would be 0 and the checks would prove
    // nothing.
    ASSERT_GT (width, 0);

    selector->setPlayerState (EditorRenderThread::playing);
    // Positions are in samples: 264600 / 44100 = 6 s. The cursor is scaled by the render's 4 s,
    // not the loop's 2 s, so the loop end sits at half the width.
    selector->updatePlayPositions (264600); // 6 s: wraps to 2 s, half the render
    EXPECT_EQ (r.playCursorX, juce::roundToInt (width * 2.0 / 4.0));
    EXPECT_NEAR (r.getVolumeSlider().level, 0.5f, 0.01f);

    selector->updatePlayPositions (44100 / 2); // 0.5 s
    EXPECT_EQ (r.playCursorX, juce::roundToInt (width * 0.5 / 4.0));

    // The timer decays the meter by 0.9 a tick, down to silence.
    const float held = r.getVolumeSlider().level;
    selector->timerCallback();
    EXPECT_FLOAT_EQ (r.getVolumeSlider().level, held * 0.9f);

    // Stopped: the meter is no longer fed.
    selector->setPlayerState (EditorRenderThread::stopped);
    // Set to silence by hand, so that any level fed by the next update would show.
    r.getVolumeSlider().level = 0.0f;
    selector->updatePlayPositions (44100);
    EXPECT_EQ (r.getVolumeSlider().level, 0.0f);

    // A render of no length has no place for a head.
    r.fullRender = makeRender (0.0, 0.0f);
    selector->updatePlayPositions (44100);
    EXPECT_EQ (r.playCursorX, -1);

    // Nor does an inverted loop move it, nor a row without a render keep one.
    r.fullRender = makeRender (4.0, 0.5f);
    selector->updatePlayPositions (44100);
    const int before = r.playCursorX;
    t.setLoopEnd (-2.0);
    // 66150 samples are 1.5 s, which would put the head at 3/8 of the width if it still followed.
    // With no valid loop position it stays where the last update left it.
    selector->updatePlayPositions (44100 * 3 / 2);
    EXPECT_EQ (r.playCursorX, before);

    r.fullRender.reset();
    selector->updatePlayPositions (44100);
    EXPECT_EQ (r.playCursorX, -1);
}

// Calls the handler directly rather than triggering it, so the update is finished when the checks
// run.
TEST_F (TrackSelectorTest, ARenderUpdateGivesEveryRowItsTracksRenderAndDropsStaleHeads)
{
    auto& r = row (1);
    r.fullRender = makeRender (1.0, 0.5f);
    r.playCursorX = 12;

    selector->handleAsyncUpdate();

    // The track has no render: the row drops its picture's render, its head and the hand.
    EXPECT_EQ (r.fullRender, nullptr);
    EXPECT_EQ (r.playCursorX, -1);
    EXPECT_FALSE (r.isWaveformImageValid());
    EXPECT_EQ (r.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

//==============================================================================
TEST_F (TrackSelectorTest, MessageFortySixOpensTheMultiTrackViewAndShowsTheFirstEmptyTrack)
{
    for (int i = 0; i < 3; ++i)
        giveSource (i);

    editor->setCompact (true);
    session->getDisplayedTracks().setFromText ("0 1");
    selector->selectTrack (1);

    bus.post<EditorTrackSelector::ShowEmptyTrackMessage>();
    svtest::deliverPendingMessages();

    // One request to leave the compact view is expected, because the editor started out compact.
    EXPECT_EQ (player.compactViews, (std::vector<bool>{false}));
    // Tracks 0 to 2 have a source, so 3 is the first empty one. It was hidden, so it is appended
    // to the display list as well as selected.
    EXPECT_EQ (selector->getSelectedTrackIndex(), 3);
    EXPECT_EQ (displayed(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ (row (3).getParentComponent(), selector.get());
    EXPECT_TRUE (row (3).getToggleState());
}

// With no empty track to offer, both the selection and the display list must stay as they were.
TEST_F (TrackSelectorTest, MessageFortySixWithEveryTrackFullChangesNoTrack)
{
    for (int i = 0; i < 8; ++i)
        giveSource (i);

    editor->setCompact (false);
    session->getDisplayedTracks().setFromText ("0 1");
    selector->selectTrack (1);

    bus.post<EditorTrackSelector::ShowEmptyTrackMessage>();
    svtest::deliverPendingMessages();

    EXPECT_TRUE (player.compactViews.empty()); // the view was the multi-track one already
    EXPECT_EQ (selector->getSelectedTrackIndex(), 1);
    EXPECT_EQ (displayed(), (std::vector<int>{0, 1}));
}
