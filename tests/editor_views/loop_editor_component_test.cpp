// The loop editor body over a session: its time axis (view lengths, "Zoom all", zoom and
// scroll), where playback starts and where the play cursor runs, the loop markers kept in step
// with the track both ways, switching tracks, the compact face, and its commands with their
// names, keys, ticks and actions.

#include "region_lane_test_support.h"

#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_audition_player_ui_state.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor/editor_session_test_support.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>
#include <editor_views/editor_tool_operations.h>
#include <editor_views/editor_track_selector.h>
#include <editor_views/sv_loop_editor_commands.h>
#include <editor_views/sv_loop_editor_component.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// In JUCE the command modifier is Ctrl on Windows and Linux and the Command key on macOS, so the
// key table below holds on each platform.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;
// Not a number compares unequal to everything, itself included. The cases use it as a loop end or
// offset to check that such a value is treated as 0.
constexpr auto noNumber = std::numeric_limits<double>::quiet_NaN();

/** A session whose save chooser is dismissed. */
class CancellingSession : public sessiontest::QuestionAnsweringSession
{
public:
    using QuestionAnsweringSession::QuestionAnsweringSession;

protected:
    // An empty optional stands for a dismissed chooser: the save ends without a file, and no
    // native dialog opens during the run.
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }
};

struct TrackRecorder : public LoopEditorComponent::EditorListener
{
    // Null is recorded too, since switching to no track is also reported to listeners.
    void selectedTrackChanged (EditorTrack* track) override { tracks.push_back (track); }
    std::vector<EditorTrack*> tracks;
};

// Holds a loop editor over the session of the base fixture. The tests act through commands,
// made-up mouse events or direct changes to the tracks, then read the editor's view, the tracks or
// the undo history.
class LoopEditorTest : public sessiontest::SessionTestBase
{
protected:
    void SetUp() override
    {
        session = std::make_unique<CancellingSession> (makeServices());
        session->setTempo (60.0); // a beat is a second
        makeEditor();
    }

    void TearDown() override
    {
        // The editor works on a reference to the session, so it has to go before the base fixture
        // clears up.
        editor.reset();
        SessionTestBase::TearDown();
    }

    void makeEditor()
    {
        // Without this reset, make_unique would build the new editor before the assignment
        // destroyed the old one, and two editors would exist over the same session and command
        // manager.
        editor.reset();
        editor = std::make_unique<LoopEditorComponent> (*session);
        editor->setCommandManager (&commands);
        editor->setDockServices (makeServices());
        editor->setBounds (0, 0, 800, 200);
        // Runs what construction and layout have posted, so that a late message can't change the
        // view in the middle of a test.
        svtest::deliverPendingMessages();
    }

    // Writes straight to the track, not through the editor. The view's length follows on a later
    // refresh, so tests that need it at once call updateViewLength().
    void setLoop (EditorTrack& t, double start, double end, double offset)
    {
        t.setLoopStart (start);
        t.setLoopEnd (end);
        t.setLoopOffset (offset);
    }

    bool isTicked (juce::CommandID id)
    {
        // Asks the editor for fresh information; the command manager keeps a copy from
        // registration, whose tick and enabled flags may be out of date.
        juce::ApplicationCommandInfo info (id);
        editor->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    bool isActive (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        editor->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    // Goes straight to the editor, past the key mappings and the check with which the command
    // manager holds back disabled commands.
    void perform (juce::CommandID id) { editor->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

    /** The full editor over track 0, beats 0 to 16 across its 800 pixels: 50 pixels a beat, with
        the ruler's grid fixed to whole beats and the drag tool sure that the pointer stays in the
        application.
    */
    void showFullEditorAtFiftyPixelsABeat()
    {
        editor->setCompact (false);
        editor->getRulerModel().selectDivision (7); // 1/4: a line every beat
        editor->updateViewLength();
        // The view counts in seconds. At the fixture's 60 BPM 16 seconds are 16 beats, and 800 /
        // 16 gives the 50 pixels a beat that the tests calculate with.
        editor->getViewRange().setVisibleRange (0.0, 16.0);
        // Places the region components for the new view now, because tests read their positions to
        // know where to press.
        editor->getMainLane().updateLayout();

        // The cast succeeds while the drag tool is the lane's current tool, so call this before
        // choosing another one.
        auto* drag = dynamic_cast<DragToolOperation*> (&editor->getMainLane().getCurrentTool());
        ASSERT_NE (drag, nullptr);
        // The events carry made-up positions. With the answer fixed to false, where the windows
        // really are on the screen can't turn a drag into one that leaves the application.
        drag->isOutsideApplication = [] (juce::Point<int>) { return false; };
    }

    EditorRegion& addRegion (double position, double length)
    {
        auto& region = lanetest::addAudioRegion (track (0).getSequence(), *session, position, length);
        // The layout gives the new region its component, which movePointOf() looks up.
        editor->getMainLane().updateLayout();
        // Forgets the insertion, so the steps counted after this belong to the gesture under test.
        // The returned reference is to a region in the track's sequence and ends with it.
        undoManager.clearUndoHistory();
        return region;
    }

    /** A lane point on the region's upper body, where a press moves it. */
    juce::Point<float> movePointOf (EditorRegion& region)
    {
        auto* component = editor->getMainLane().getComponentFor (region);
        EXPECT_NE (component, nullptr);
        // The point lies 10 pixels right of and 5 below the component's corner. Without a
        // component the check above fails and the origin is returned, so the caller doesn't
        // dereference null.
        return component != nullptr ? component->getPosition().toFloat().translated (10.0f, 5.0f)
                                    : juce::Point<float>();
    }

    /** Presses the lane, drags in steps of at most 5 pixels to `to`, and lets go there. */
    void dragOnLane (juce::Point<float> from, juce::Point<float> to)
    {
        auto& lane = editor->getMainLane();
        lane.mouseDown (lanetest::makeMouseEvent (lane, from, lanetest::leftButton, from));
        // Even a drag of no distance sends one move. For the 37 pixels of the snapping test, 37 /
        // 5 = 7.4 is rounded to 7 moves of about 5.3 pixels each.
        const auto steps = juce::jmax (1, juce::roundToInt (from.getDistanceFrom (to) / 5.0f));

        for (int i = 1; i <= steps; ++i)
            lane.mouseDrag (lanetest::makeMouseEvent (lane, from + (to - from) * ((float) i / (float) steps),
                                                      lanetest::leftButton, from));

        lane.mouseUp (lanetest::makeMouseEvent (lane, to, {}, from));
    }

    /** Drags a marker of the bar so that the pointer ends on a bar pixel. */
    void dragMarkerTo (int kind, int barX)
    {
        auto& marker = editor->getMarkerBar().getMarker (kind);
        const auto grab = marker.getLocalBounds().getCentre().toFloat();
        marker.mouseDown (lanetest::makeMouseEvent (marker, grab, lanetest::leftButton, grab));
        // Marker events use the marker's own coordinates, so the bar pixel is shifted by the
        // marker's place: with the marker at 400, bar pixel 315 becomes -85. No release is sent,
        // because a marker writes to the track with each drag event.
        const juce::Point<float> to ((float) (barX - marker.getX()), grab.y);
        marker.mouseDrag (lanetest::makeMouseEvent (marker, to, lanetest::leftButton, grab));
    }

    // Declared before the editor, which keeps a pointer to it, so that it's destroyed after the
    // editor.
    juce::ApplicationCommandManager commands;
    std::unique_ptr<LoopEditorComponent> editor;
};
} // namespace

//==============================================================================
TEST_F (LoopEditorTest, TheViewLengthIsTheContentPlusSixteenBeatsAtLeastFourBeatsOfIt)
{
    // The length in beats is the larger of loop end and 4, plus 16, and a beat lasts 60 / tempo
    // seconds. A loop to beat 8 gives 24 beats: 24 seconds at 60 BPM, 12 at 120. A loop end that
    // is no number counts as 0 and ends at the floor of 20.
    struct Case
    {
        const char* name;
        double tempo, loopEnd, lengthInSeconds;
    };

    for (const auto& c : {Case{"loop to beat 8", 60.0, 8.0, 24.0}, Case{"loop to beat 2: the floor", 60.0, 2.0, 20.0},
                          Case{"no loop", 60.0, 0.0, 20.0}, Case{"a long loop", 60.0, 100.0, 116.0},
                          Case{"at 120 bpm", 120.0, 8.0, 12.0}, Case{"a loop end that is no number", 60.0, noNumber, 20.0}})
    {
        SCOPED_TRACE (c.name);
        session->setTempo (c.tempo);
        setLoop (track (0), 0.0, c.loopEnd, 0.0);
        editor->updateViewLength();
        EXPECT_DOUBLE_EQ (editor->getViewRange().getRangeEnd(), c.lengthInSeconds);
    }

    editor->setTrack (nullptr);
    // Without a track the range is empty. Its end is compared with its own start, so the check
    // doesn't depend on where the empty range lies.
    EXPECT_DOUBLE_EQ (editor->getViewRange().getRangeEnd(), editor->getViewRange().getRangeStart());
}

TEST_F (LoopEditorTest, ZoomAllShowsTheLoopAndTheLanePaddedOnlyInTheFullEditor)
{
    struct Case
    {
        const char* name;
        bool compact, withTrack;
        double loopStart, loopEnd, firstSecond, lastSecond;
    };

    // Full: the span grows by a tenth, then 20 of the 800 pixels' worth go on either side.
    const auto pad = [] (double span) { return span * 1.1 / 800.0 * 20.0; };

    // For the loop 0 to 8 the span becomes 8.8 and the padding 8.8 / 800 * 20 = 0.22, so the view
    // runs from -0.22 to 9.02. The loop 2 to 6 is still shown from beat 0, with a span of 6.
    // Without a track the span is 4 beats, whatever loop the track had.
    for (const auto& c : {Case{"full, loop 0 to 8", false, true, 0.0, 8.0, -pad (8.0), 8.8 + pad (8.0)},
                          Case{"full, loop 2 to 6", false, true, 2.0, 6.0, -pad (6.0), 6.6 + pad (6.0)},
                          Case{"compact, loop 0 to 8", true, true, 0.0, 8.0, 0.0, 8.0},
                          // Without a track the view has no length to scroll before its start, so the padded
                          // span starts at 0.
                          Case{"full, no track", false, false, 0.0, 4.0, 0.0, 4.4 + 2.0 * pad (4.0)},
                          Case{"compact, no track", true, false, 1.0, 3.0, 0.0, 4.0}})
    {
        SCOPED_TRACE (c.name);
        // The case before may have left the editor without a track, so it's given back before the
        // next loop and face are set.
        editor->setTrack (&track (0));
        setLoop (track (0), c.loopStart, c.loopEnd, c.loopStart);
        editor->setCompact (c.compact);

        if (! c.withTrack)
            editor->setTrack (nullptr);

        // Refreshes caused by the changes above run first; the zoom is then the last thing to move
        // the view.
        svtest::deliverPendingMessages();
        perform (LoopEditorCommands::zoomAll);
        EXPECT_NEAR (editor->getViewRange().getVisibleStart(), c.firstSecond, 1e-9);
        EXPECT_NEAR (editor->getViewRange().getVisibleEnd(), c.lastSecond, 1e-9);
    }
}

TEST_F (LoopEditorTest, ZoomingKeepsTheAnchorAndScrollingFollowsADragAtTheEdges)
{
    setLoop (track (0), 0.0, 8.0, 0.0);
    editor->setCompact (false);
    editor->updateViewLength(); // 24 s
    auto& view = editor->getViewRange();

    // The whole loop in view: zooming in keeps its middle.
    view.setVisibleRange (-1.0, 11.0);
    // The anchor is the loop's middle, beat 4, not the view's, which is at 5. The 12 seconds
    // shrink to 8.4, so the view runs from -0.2 to 8.2.
    perform (LoopEditorCommands::zoomIn);
    EXPECT_NEAR (view.getVisibleLength(), 12.0 * 0.7, 1e-9);
    EXPECT_NEAR (view.getVisibleStart() + view.getVisibleLength() / 2.0, 4.0, 1e-9);
    perform (LoopEditorCommands::zoomOut);
    // Zooming out multiplies by 1.6 and zooming in by 0.7, so the two don't cancel: 8.4 becomes
    // 13.44 and not the 12 from before.
    EXPECT_NEAR (view.getVisibleLength(), 12.0 * 0.7 * 1.6, 1e-9);

    editor->setZoom (0.25);
    EXPECT_NEAR (editor->getZoom(), 0.25, 1e-9);
    EXPECT_NEAR (view.getVisibleStart() + view.getVisibleLength() / 2.0, 4.0, 1e-9);

    // The zones are the 10 pixels inside either edge, 0 to 9 and 790 to 799; -1 and 800 lie
    // outside the editor and do nothing. A step is 2 % of the 10 seconds in view, 0.2. On the left
    // both ends move, on the right just the end does, so there the view grows wider.
    struct Case
    {
        int x;
        bool scrolls;
        double start, end; // from a view of 5 to 15 s
    };

    for (const auto& c : {Case{0, true, 4.8, 14.8}, Case{9, true, 4.8, 14.8}, Case{10, false, 5.0, 15.0},
                          Case{-1, false, 5.0, 15.0}, Case{790, true, 5.0, 15.2}, Case{799, true, 5.0, 15.2},
                          Case{800, false, 5.0, 15.0}, Case{400, false, 5.0, 15.0}})
    {
        SCOPED_TRACE (c.x);
        // Each case starts from the same view again, since a scroll by the case before would shift
        // the expected numbers.
        view.setVisibleRange (5.0, 15.0);
        const auto event = lanetest::makeMouseEvent (*editor, {(float) c.x, 50.0f}, lanetest::leftButton);
        EXPECT_EQ (editor->autoScroll (event), c.scrolls);
        EXPECT_NEAR (view.getVisibleStart(), c.start, 1e-9);
        EXPECT_NEAR (view.getVisibleEnd(), c.end, 1e-9);
    }

    // The repeat interval belongs to the Desktop, which the tests share. Zero switches it off, so
    // no repeated drags reach a later test.
    juce::Desktop::getInstance().beginDragAutoRepeat (0);
}

TEST_F (LoopEditorTest, ARulerDragIsOneStepOfTheSessionsHistoryAndAZoomCommandEndsIt)
{
    setLoop (track (0), 0.0, 8.0, 0.0);
    editor->setCompact (false);
    editor->updateViewLength(); // 24 s
    auto& view = editor->getViewRange();
    auto& ruler = editor->getRuler();
    ASSERT_EQ (ruler.getWidth(), 800);
    const juce::Range<double> before (0.0, 16.0); // 50 pixels a second
    view.setVisibleRange (before);
    // Leaves the history empty, so that a failing canUndo() after one undo proves the gesture was
    // exactly one step.
    undoManager.clearUndoHistory();

    // Held for a second, so that the press is no click on the ruler (which would play).
    const auto pressedAt = juce::Time::getCurrentTime();
    const juce::Point<float> from (400.0f, 5.0f);
    const auto rulerEvent = [&] (juce::Point<float> at)
    {
        // The event is stamped one second after the press. The press position stays fixed, and the
        // event counts as dragged as soon as the pointer is anywhere else.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, lanetest::leftButton, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &ruler, &ruler, pressedAt + juce::RelativeTime::seconds (1.0),
                                 from, pressedAt, 1, at != from);
    };

    // Sideways scrolls, downwards past the dead zone narrows: all of it is one step.
    ruler.mouseDown (rulerEvent (from));
    ruler.mouseDrag (rulerEvent ({300.0f, 5.0f}));
    ruler.mouseDrag (rulerEvent ({300.0f, 60.0f}));
    ruler.mouseUp (rulerEvent ({300.0f, 60.0f}));
    EXPECT_NE (view.getVisibleRange(), before);
    EXPECT_LT (view.getVisibleLength(), before.getLength());
    EXPECT_EQ (undoManager.getUndoDescription(), "Mouse move or zoom");
    ASSERT_TRUE (undoManager.undo());
    // A single undo takes back the scrolling and the narrowing together, although they came from
    // two drag events.
    EXPECT_EQ (view.getVisibleRange(), before);
    EXPECT_FALSE (undoManager.canUndo());

    // "Zoom in" in the middle of a press ends the gesture: the drag so far is the one step.
    ruler.mouseDown (rulerEvent (from));
    ruler.mouseDrag (rulerEvent ({300.0f, 5.0f}));
    EXPECT_TRUE (editor->isViewGestureActive());
    // The button is still down here. The command has to close the ruler's gesture before it
    // changes the view, or the next drag would go on from a view that no longer fits the press.
    perform (LoopEditorCommands::zoomIn);
    EXPECT_FALSE (editor->isViewGestureActive());
    // Kept to show that the remaining drag and the release don't move the view once the command
    // has ended the gesture.
    const auto zoomed = view.getVisibleRange();
    ruler.mouseDrag (rulerEvent ({100.0f, 5.0f}));
    ruler.mouseUp (rulerEvent ({100.0f, 5.0f}));
    EXPECT_EQ (view.getVisibleRange(), zoomed) << "the rest of the press leaves the view alone";
    ASSERT_TRUE (undoManager.undo());
    // The zoom command adds no step of its own: one undo goes back past the zoom and the drag to
    // the view before the press, and nothing is left to undo.
    EXPECT_EQ (view.getVisibleRange(), before);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (LoopEditorTest, ThePlayPositionWrapsIntoTheLoopUnlessTheLoopHasNoLength)
{
    struct Case
    {
        const char* name;
        double start, end, offset;
        int samples;
        double cursor;
    };

    // With 1000 samples a second and a beat a second, 1000 samples are one beat.
    editor->setSampleRate (1000.0);

    // The cursor is the offset plus the played beats, folded into the loop. 2 + 7 = 9 becomes 1 in
    // the loop 0 to 8, while exactly 8 or 24 stays at the end, 8, and doesn't jump to 0. In the
    // loop 2 to 6, 2 + 4001.5 lies 4001.5 beats after the start, which leaves 1.5 and gives 3.5. A
    // loop without length isn't folded, so 4 + 5 stays 9.
    for (const auto& c : {Case{"inside", 0.0, 8.0, 2.0, 1000, 3.0}, Case{"at the end", 0.0, 8.0, 2.0, 6000, 8.0},
                          Case{"one loop on", 0.0, 8.0, 2.0, 7000, 1.0},
                          Case{"whole loops on, back at the end", 0.0, 8.0, 0.0, 24000, 8.0},
                          Case{"many loops on", 2.0, 6.0, 2.0, 4001500, 3.5},
                          Case{"zero loop", 4.0, 4.0, 4.0, 5000, 9.0},
                          Case{"loop end no number, shown as 0", 0.0, noNumber, 1.0, 5000, 6.0},
                          Case{"offset no number, shown as 0", 0.0, 8.0, noNumber, 9000, 1.0}})
    {
        SCOPED_TRACE (c.name);
        setLoop (track (0), c.start, c.end, c.offset);
        editor->setPlayPosition (c.samples);
        EXPECT_NEAR (editor->getCursors().getCursor (0).getPosition(), c.cursor, 1e-9);
    }

    // Without a track the position is ignored.
    editor->setTrack (nullptr);
    editor->setPlayPosition (100);
    // 1.0 is where the last case left the cursor.
    EXPECT_NEAR (editor->getCursors().getCursor (0).getPosition(), 1.0, 1e-9);
}

TEST_F (LoopEditorTest, MarkerDragsWriteTheLoopAsOneStepEachAndTheTrackMovesTheMarkers)
{
    setLoop (track (0), 0.0, 8.0, 2.0);
    editor->setCompact (false);
    editor->updateViewLength();
    editor->getViewRange().setVisibleRange (0.0, 16.0); // 50 px a beat
    // With snapping off a drag shows its exact distance and doesn't jump to a grid line.
    editor->setSnapEnabled (false);
    auto& bar = editor->getMarkerBar();

    // The track's values are the markers'.
    EXPECT_DOUBLE_EQ (bar.getMarker (LoopMarkerBar::loopEnd).getPosition(), 8.0);
    EXPECT_DOUBLE_EQ (bar.getMarker (LoopMarkerBar::playOffset).getPosition(), 2.0);
    // Uses up the refresh still pending from the setup, so the one found pending below was
    // scheduled by the new loop end.
    editor->refreshNow();
    track (0).setLoopEnd (10.0);
    // The marker follows the track's value at once, before any refresh; just the length of the
    // view waits for one.
    EXPECT_DOUBLE_EQ (bar.getMarker (LoopMarkerBar::loopEnd).getPosition(), 10.0);

    // The view follows on the refresh the change scheduled.
    EXPECT_TRUE (editor->isRefreshPending());
    editor->refreshNow();
    EXPECT_FALSE (editor->isRefreshPending());
    // The new loop end of 10 plus the 16 beats after it.
    EXPECT_DOUBLE_EQ (editor->getViewRange().getRangeEnd(), 26.0);

    // Each drag step of one marker is its own "move markers" step.
    undoManager.clearUndoHistory();
    // The marker moves under the pointer with each drag. The same local position in the second
    // event is therefore another 50 pixels to the left, and the loop end moves on although the
    // event looks the same.
    auto& end = bar.getMarker (LoopMarkerBar::loopEnd);
    const auto grab = end.getLocalBounds().getCentre().toFloat();
    end.mouseDown (lanetest::makeMouseEvent (end, grab, lanetest::leftButton, grab));
    end.mouseDrag (lanetest::makeMouseEvent (end, grab.translated (-50.0f, 0.0f), lanetest::leftButton, grab));
    const auto firstStep = track (0).getLoopEnd();
    end.mouseDrag (lanetest::makeMouseEvent (end, grab.translated (-50.0f, 0.0f), lanetest::leftButton, grab));
    const auto secondStep = track (0).getLoopEnd();
    EXPECT_LT (firstStep, 10.0);
    EXPECT_LT (secondStep, firstStep);
    EXPECT_DOUBLE_EQ (end.getPosition(), secondStep);
    EXPECT_EQ (undoManager.getUndoDescription(), "move markers");
    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (track (0).getLoopEnd(), firstStep);
    EXPECT_DOUBLE_EQ (end.getPosition(), firstStep); // the undo moved the marker back
    EXPECT_EQ (undoManager.getUndoDescription(), "move markers");
    ASSERT_TRUE (undoManager.undo());
    EXPECT_NEAR (track (0).getLoopEnd(), 10.0, 1e-6);
    // The two drag events made the two steps; the press on its own added none.
    EXPECT_FALSE (undoManager.canUndo());

    // Dragging the whole loop on the bar writes once, on release.
    const juce::Point<float> press (bar.beatsToX (5.0), 5.0f);
    bar.mouseDown (lanetest::makeMouseEvent (bar, press, lanetest::leftButton, press));
    // The press at beat 5 lies inside the loop 0 to 10, so it takes hold of the whole loop. 100
    // pixels are 2 beats: start, end and offset go from 0, 10 and 2 to 2, 12 and 4.
    bar.mouseDrag (lanetest::makeMouseEvent (bar, press.translated (50.0f, 0.0f), lanetest::leftButton, press));
    bar.mouseDrag (lanetest::makeMouseEvent (bar, press.translated (100.0f, 0.0f), lanetest::leftButton, press));
    // During this drag the track keeps its old loop and the history stays empty, unlike the drag
    // of a single marker above, which wrote with each event.
    EXPECT_NEAR (track (0).getLoopStart(), 0.0, 1e-6);
    EXPECT_FALSE (undoManager.canUndo());
    bar.mouseUp (lanetest::makeMouseEvent (bar, press.translated (100.0f, 0.0f), {}, press));
    EXPECT_NEAR (track (0).getLoopStart(), 2.0, 1e-6);
    EXPECT_NEAR (track (0).getLoopEnd(), 12.0, 1e-6);
    EXPECT_NEAR (track (0).getLoopOffset(), 4.0, 1e-6);
    EXPECT_EQ (undoManager.getUndoDescription(), "move markers");
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_NEAR (track (0).getLoopStart(), 0.0, 1e-6);
}

TEST_F (LoopEditorTest, RegionsAndMarkersSnapToTheGridOnlyWhileSnappingIsOn)
{
    showFullEditorAtFiftyPixelsABeat();
    auto& settings = editor->getGridSettings();
    auto& bar = editor->getMarkerBar();

    struct Case
    {
        bool snap;
        double regionStart, loopEnd;
    };

    // The region is dragged 0.74 beats to the right and the loop end to the pointer at beat 6.3.
    for (const auto& c : {Case{true, 1.0, 6.0}, Case{false, 0.74, 6.3}})
    {
        SCOPED_TRACE (c.snap ? "snap on" : "snap off");
        // Removes the region of the round before, so that index 0 is the region added in this one.
        track (0).getSequence().clear (true);
        setLoop (track (0), 0.0, 8.0, 0.0);
        auto& region = addRegion (0.0, 2.0);

        // What the grid toolbar sets is what the editor snaps by, and the other way round.
        settings.setSnapEnabled (c.snap);
        EXPECT_EQ (editor->isSnapEnabled(), c.snap);
        EXPECT_EQ (editor->isSnapActive(), c.snap);

        // 37 pixels at 50 a beat are 0.74 beats. The grid has a line at each whole beat, so
        // snapping takes the region to 1.0.
        const auto from = movePointOf (region);
        dragOnLane (from, from.translated (37.0f, 0.0f));
        // Read again from the sequence, as this checks what the track holds after the release.
        EXPECT_NEAR (track (0).getSequence().getRegion (0)->getPosition(), c.regionStart, 1e-6);

        // Beat 6.3 is bar pixel 315. With snapping the marker settles on the line at beat 6,
        // without it on the pointer.
        dragMarkerTo (LoopMarkerBar::loopEnd, bar.beatsToX (6.3));
        EXPECT_NEAR (track (0).getLoopEnd(), c.loopEnd, 1e-6);
    }

    // The last case left snapping off, so this is a real change made through the editor, and the
    // grid settings have to show it.
    editor->setSnapEnabled (true);
    EXPECT_TRUE (settings.isSnapEnabled());
}

TEST_F (LoopEditorTest, ADragPastTheLanesRightEdgeScrollsTheViewAndTheRegionFollows)
{
    showFullEditorAtFiftyPixelsABeat();
    editor->setSnapEnabled (false);
    auto& region = addRegion (2.0, 2.0);
    auto& lane = editor->getMainLane();
    auto& view = editor->getViewRange();
    const auto from = movePointOf (region);
    // 3 pixels inside the edge, and so within the 10 pixels that scroll.
    const juce::Point<float> edge ((float) lane.getWidth() - 3.0f, from.y);

    lane.mouseDown (lanetest::makeMouseEvent (lane, from, lanetest::leftButton, from));
    lane.mouseDrag (lanetest::makeMouseEvent (lane, edge, lanetest::leftButton, from));

    // Within 10 pixels of the right edge the end moves out by 2 % of the span: the same pixel
    // now stands for a later beat, and the region under the pointer is placed there.
    EXPECT_NEAR (view.getVisibleStart(), 0.0, 1e-9);
    EXPECT_NEAR (view.getVisibleEnd(), 16.32, 1e-9);
    const auto firstPlace = region.getPosition();
    // The region starts at beat 2, which is pixel 100, so this is how far into the region it was
    // grabbed. That distance has to stay the same while the scale changes.
    const auto grabOffset = from.x - 2.0f * 50.0f;
    EXPECT_NEAR (firstPlace, (edge.x - grabOffset) * 16.32 / 800.0, 2e-5); // stored to 1/96000 beat

    // The drag auto-repeat delivers the same pointer again: the view and the region go on.
    lane.mouseDrag (lanetest::makeMouseEvent (lane, edge, lanetest::leftButton, from));
    // The step is 2 % of the span as it is now, so it grows with the view: 16.32 becomes 16.6464.
    EXPECT_NEAR (view.getVisibleEnd(), 16.32 + 16.32 * 0.02, 1e-9);
    EXPECT_GT (region.getPosition(), firstPlace);

    // Away from the edges nothing scrolls.
    const auto range = view.getVisibleRange();
    // Pixel 400 is in neither edge zone, so the drag moves the region while the view stays as it
    // was.
    lane.mouseDrag (lanetest::makeMouseEvent (lane, {400.0f, from.y}, lanetest::leftButton, from));
    EXPECT_EQ (view.getVisibleRange(), range);
    lane.mouseUp (lanetest::makeMouseEvent (lane, {400.0f, from.y}, {}, from));
    juce::Desktop::getInstance().beginDragAutoRepeat (0);
}

TEST_F (LoopEditorTest, ALoopEndDraggedInFrontOfTheOffsetTakesItAlongInTheSameStep)
{
    showFullEditorAtFiftyPixelsABeat();
    // The offset at 6 lies behind the beat 4 that the end is dragged to, so without a correction
    // playback would start outside the loop.
    setLoop (track (0), 0.0, 8.0, 6.0);
    undoManager.clearUndoHistory();
    auto& bar = editor->getMarkerBar();

    dragMarkerTo (LoopMarkerBar::loopEnd, bar.beatsToX (4.0));
    EXPECT_NEAR (track (0).getLoopEnd(), 4.0, 1e-6);
    EXPECT_NEAR (track (0).getLoopOffset(), 4.0, 1e-6) << "the offset stays inside the loop";
    // The offset's marker has to move on the bar as well, to pixel 200, and not just the value in
    // the track.
    EXPECT_EQ (bar.getMarker (LoopMarkerBar::playOffset).getX(), bar.beatsToX (4.0));

    // The end and the offset went together: one step takes both back.
    EXPECT_EQ (undoManager.getUndoDescription(), "move markers");
    ASSERT_TRUE (undoManager.undo());
    EXPECT_NEAR (track (0).getLoopEnd(), 8.0, 1e-6);
    EXPECT_NEAR (track (0).getLoopOffset(), 6.0, 1e-6);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (LoopEditorTest, SwitchingTracksTellsTheListenersOnceAndNoTrackHidesTheLanes)
{
    // The recorder lives on this function's stack and the editor in the fixture, so it has to be
    // removed at the end, before the editor could call a listener that's gone.
    TrackRecorder recorder;
    editor->addEditorListener (&recorder);
    editor->setCompact (false);

    editor->setTrack (&track (0)); // already shown
    EXPECT_TRUE (recorder.tracks.empty());

    // Two ways to choose the same track: the second finds it already shown and must not tell the
    // listeners again.
    editor->setTrack (&track (3));
    editor->setCurrentTrackIndex (3);
    ASSERT_EQ (recorder.tracks.size(), 1u);
    EXPECT_EQ (recorder.tracks[0], &track (3));
    EXPECT_EQ (editor->getMainLane().getRegionSequence(), &track (3).getSequence());

    // No track is a change like any other, so the listeners hear of it once, with null.
    editor->setTrack (nullptr);
    ASSERT_EQ (recorder.tracks.size(), 2u);
    EXPECT_EQ (recorder.tracks[1], nullptr);
    EXPECT_EQ (editor->getTrack(), nullptr);
    EXPECT_EQ (editor->getMainLane().getRegionSequence(), nullptr);

    for (auto* part : std::initializer_list<juce::Component*>{&editor->getMainLane(), &editor->getEffectLane(),
                                                              &editor->getRuler(), &editor->getMarkerBar(),
                                                              &editor->getPlayCursor()})
        EXPECT_FALSE (part->isVisible()) << part->getName();

    editor->removeEditorListener (&recorder);
}

//==============================================================================
TEST_F (LoopEditorTest, EveryCommandIsRegisteredWithItsNameKeyAndCategory)
{
    struct Case
    {
        juce::CommandID id;
        const char* name;
        int key, modifiers;
    };

    // The ids are plain numbers here, so a changed constant fails the test instead of moving along
    // with it. A key of -1 means that the command has no default key.
    const Case table[] = {
        {90128, "Open session...", 'o', ctrl | shift}, {90127, "Save session...", 's', ctrl | shift},
        {90126, "Save", 's', ctrl}, {90125, "New Session", 'n', ctrl}, {90110, "Save pattern...", 's', ctrl},
        {90113, "Next pattern", -1, 0}, {90114, "Previous pattern", -1, 0}, {90115, "Random pattern", -1, 0},
        {90102, "Drag tool", '1', alt}, {90101, "Split tool", '2', alt}, {90103, "Slip tool", '3', alt},
        {90104, "Mute tool", '4', alt}, {90106, "Reverse tool", '5', alt}, {90107, "Pitch tool", '6', alt},
        {90108, "Pencil tool", '7', alt}, {90130, "Reveal", 'l', ctrl}, {90109, "Duplicate region", 'd', ctrl},
        {5313, "Reset automation", -1, 0}, {5314, "Reset sequence", -1, 0}, {5308, "Copy", 'c', ctrl},
        {5309, "Paste", 'v', ctrl}, {5307, "Cut", 'x', ctrl}, {90116, "Erase", juce::KeyPress::backspaceKey, 0},
        {90117, "Split", 's', 0}, {90111, "Reset to auto", 'r', alt}, {90112, "Clear track", -1, 0},
        {90122, "Zoom all", -1, 0}, {90123, "Zoom waveform", -1, 0}, {90120, "Zoom in", -1, 0},
        {90121, "Zoom out", -1, 0}, {90124, "Show debugger", -1, 0},
    };

    juce::Array<juce::CommandID> registered;
    editor->getAllCommands (registered);
    // Equal sizes together with the contains() check for each row show that there's no command
    // besides those in the table.
    EXPECT_EQ (registered.size(), (int) std::size (table));

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (registered.contains (c.id));
        // This is the manager's copy, which exists because setCommandManager() registered the
        // commands; getAllCommands() above asked the editor itself.
        const auto* info = commands.getCommandForID (c.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, c.name);
        EXPECT_EQ (info->categoryName, "EDITOR");

        // A command without a key must have an empty list. For the others the listed key has to be
        // among the defaults, and more may follow, as for Erase.
        if (c.key == -1)
            EXPECT_TRUE (info->defaultKeypresses.isEmpty());
        else
            EXPECT_TRUE (info->defaultKeypresses.contains (juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0)));
    }

    juce::ApplicationCommandInfo reset (90111);
    editor->getCommandInfo (90111, reset);
    EXPECT_EQ (reset.description, "Reset the pattern so it plays the full loop");

    // Ctrl+S reaches "Save", registered before "Save pattern..." (JUCE maps a key to the first
    // command that has it); Erase answers both Backspace and Delete.
    auto& keys = *commands.getKeyMappings();
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress ('s', juce::ModifierKeys (ctrl), 0)), 90126);
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey)), 90116);
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress (juce::KeyPress::deleteKey)), 90116);
    EXPECT_TRUE (isActive (90125));
}

TEST_F (LoopEditorTest, OneToolIsTickedAndSlipReverseAndPitchCloseTheEffectsFirst)
{
    EXPECT_TRUE (isTicked (LoopEditorComponent::dragToolCommand));

    int hidden = 0;
    SimpleHandlerNoContent<EffectsDock::HideDockMessage> hideHandler (bus, [&] { ++hidden; });
    track (0).setSourceUuid (juce::Uuid());
    // release() gives the effect over to the track, which owns it from here on. It's entry 0, the
    // one the loop expects to see in the effect lane.
    track (0).addEffect (createEffect (juce::ValueTree ("Eq"), &undoManager, "Eq", {}).release());

    const struct
    {
        int command, laneTool;
        bool closesEffects;
    } tools[] = {{LoopEditorComponent::splitToolCommand, RegionSequenceEditor::splitToolId, false},
                 {LoopEditorComponent::slipToolCommand, RegionSequenceEditor::slipToolId, true},
                 {LoopEditorComponent::muteToolCommand, RegionSequenceEditor::muteToolId, false},
                 {LoopEditorComponent::reverseToolCommand, RegionSequenceEditor::reverseToolId, true},
                 {LoopEditorComponent::pitchToolCommand, RegionSequenceEditor::pitchToolId, true},
                 {LoopEditorComponent::pencilToolCommand, RegionSequenceEditor::drawToolId, false},
                 {LoopEditorComponent::dragToolCommand, RegionSequenceEditor::dragToolId, false}};

    // The cases run in order on one editor. The drag tool comes last, so that its tick has to
    // return after another tool was chosen.
    for (const auto& c : tools)
    {
        SCOPED_TRACE (c.command);
        // Opened again in each round, because slip, reverse and pitch close the effects in theirs.
        ASSERT_TRUE (editor->showEffects());
        ASSERT_EQ (editor->getShownEffectLane(), track (0).getEffectEntry (0));
        svtest::deliverPendingMessages();
        // Opening may have sent messages of its own. They're delivered and forgotten here, so the
        // count is what the tool command caused.
        hidden = 0;

        perform (c.command);
        // The hide message arrives through the message queue, so it's counted only after the queue
        // has run.
        svtest::deliverPendingMessages();
        EXPECT_EQ (hidden, c.closesEffects ? 1 : 0);
        EXPECT_EQ (editor->getShownEffectLane() == nullptr, c.closesEffects);
        EXPECT_EQ (editor->getMainLane().getCurrentToolId(), c.laneTool);
        EXPECT_EQ (editor->getEffectLane().getCurrentToolId(), c.laneTool);

        // Goes through the whole table to show that choosing one tool removes the tick from the
        // one before it.
        for (const auto& other : tools)
            EXPECT_EQ (isTicked (other.command), other.command == c.command) << other.command;
    }

    // Opening the effects chooses the drag tool again.
    perform (LoopEditorComponent::pencilToolCommand);
    // The effects are still open, since neither the drag tool nor the pencil closes them. Showing
    // them again must go back to the drag tool all the same.
    ASSERT_TRUE (editor->showEffects());
    EXPECT_TRUE (isTicked (LoopEditorComponent::dragToolCommand));
    EXPECT_EQ (editor->getMainLane().getCurrentToolId(), RegionSequenceEditor::dragToolId);
}

TEST_F (LoopEditorTest, NewSessionAsksOnlyWithTheOptionAndACancelLeavesTheTracks)
{
    struct Case
    {
        const char* name;
        bool askFirst;
        int answer; // 1 "Discard Changes", 2 "Cancel"
        bool cleared;
        int questions;
    };

    // With the option off the prepared answer is still "Cancel": if a question were asked after
    // all, the tracks would stay and the case would fail.
    for (const auto& c : {Case{"option off", false, 2, true, 0}, Case{"option on, cancelled", true, 2, false, 1},
                          Case{"option on, discarded", true, 1, true, 1}})
    {
        SCOPED_TRACE (c.name);
        options.setValue ("show_confirmation_dialog_if_unsaved_session", c.askFirst);
        session->answer = c.answer;
        session->questionsAsked = 0;
        editor->setTrack (&track (2));
        // The loop end of 12 is the trace that tells whether the track was cleared. Track 2 is
        // shown so that a return to track 0 can be seen too.
        setLoop (track (2), 0.0, 12.0, 0.0);
        track (2).setModifiedSinceClear();
        // Marks the session as having unsaved changes, which is what the question depends on
        // besides the option.
        session->changed();

        perform (LoopEditorCommands::newSession);
        EXPECT_EQ (session->questionsAsked, c.questions);
        EXPECT_EQ (track (2).getLoopEnd() != 12.0, c.cleared);
        // A new session goes back to the first track; a cancelled one leaves the shown track
        // alone.
        EXPECT_EQ (editor->getTrack(), c.cleared ? &track (0) : &track (2));
    }
}

TEST_F (LoopEditorTest, TheSaveFolderIsRememberedOnlyAfterASave)
{
    const auto key = juce::Identifier ("session_last_save_location");
    options.removeValue (key);

    // Both ask for a file (the session has none) and the chooser is dismissed.
    perform (LoopEditorCommands::saveSessionAs);
    perform (LoopEditorCommands::save);
    // Void means that the option was never written. An empty text would be a different result, and
    // not the one wanted.
    EXPECT_TRUE (options.getValue (key).isVoid());

    const auto saved = (folder / "sessions").getChildFile ("mine.svsession");
    ASSERT_TRUE (saved.getParentDirectory().createDirectory());
    // With a file of its own the session can be saved without the chooser, which this fixture
    // would dismiss.
    session->setFile (saved);
    session->setLastDocumentOpened (saved);
    // Gives the save something to write, as the session counts as changed again.
    session->changed();
    perform (LoopEditorCommands::save);
    EXPECT_TRUE (saved.existsAsFile());
    // The folder is stored, not the file, so that the next chooser can open there.
    EXPECT_EQ (options.getValue (key).toString(), saved.getParentDirectory().getFullPathName());
}

TEST_F (LoopEditorTest, ClearTrackAndResetToAutoAreUndoStepsOfTheirOwn)
{
    setLoop (track (0), 0.0, 12.0, 0.0);
    track (0).setModifiedSinceClear();
    // Brings the command's enabled state up to date with the modified track; the tests call it
    // directly and don't wait for a refresh.
    editor->updateResetToAutoCommand();
    EXPECT_TRUE (isActive (LoopEditorCommands::resetToAuto));

    // A named step with a loop end of 14 comes first. If "clear track" joined it, the undo would
    // also take back the 14.
    undoManager.beginNewTransaction ("before");
    track (0).setLoopEnd (14.0);
    perform (LoopEditorCommands::clearTrack);
    EXPECT_EQ (undoManager.getUndoDescription(), "clear track");
    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (track (0).getLoopEnd(), 14.0); // the step before is its own

    // The undo brought back the loop, and the track is marked as modified again so that the reset
    // is available.
    track (0).setModifiedSinceClear();
    editor->updateResetToAutoCommand();
    perform (LoopEditorCommands::resetToAuto);
    // After the reset the track counts as automatic again, so the command has nothing left to do
    // and switches itself off.
    EXPECT_FALSE (isActive (LoopEditorCommands::resetToAuto));
    EXPECT_EQ (undoManager.getUndoDescription(), "reset");
}

TEST_F (LoopEditorTest, RevealPostsTheShownTracksItem)
{
    std::vector<std::pair<juce::Uuid, int>> revealed;
    SimpleHandler<EditorTrackSelector::RevealItemMessage> handler (bus, [&] (const auto& item) { revealed.push_back (item); });
    CloudItemLite record;
    // A default-constructed Uuid is random and not null, so it can't match by chance.
    record.uuid = juce::Uuid();
    record.name = "Revealed";
    session->setTrackSource (&track (0), record);

    perform (LoopEditorCommands::reveal);
    // The message is posted, not sent directly, so the handler hears of it when the queue runs.
    svtest::deliverPendingMessages();
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0].first, record.uuid);
}

TEST_F (LoopEditorTest, PatternsStepAndARandomOneComesFromThoseThereAre)
{
    const auto user = folder / "patterns";
    const auto factory = folder / "factory";
    ASSERT_TRUE (user.createDirectory() && factory.createDirectory());
    // Points the editor at two empty folders of this run, so patterns installed on the machine
    // can't take part.
    editor->setPatternFolders (user, factory);

    juce::Random seeded (1);
    // Replaces the random choice by a seeded one that repeats from run to run. nextInt (count)
    // gives 0 to count - 1 and needs a count above 0.
    editor->getCommands()->pickRandom = [&] (int count) { return seeded.nextInt (count); };

    // No pattern at all: nothing is loaded.
    perform (LoopEditorCommands::randomPattern);
    perform (LoopEditorCommands::nextPattern);
    EXPECT_TRUE (track (0).getPresetName().isEmpty());

    // The smallest pattern the test needs: a loop from 0 to the given beat and an empty sequence.
    // Its name comes from the file, so "Only.editorpreset" is shown as "Only".
    const auto writePattern = [] (const juce::File& file, double loopEnd)
    {
        return file.replaceWithText ("<editorTrack><tempo multiplier=\"1\"/><loopMarkers start=\"0\" end=\"" +
                                     juce::String (loopEnd) + "\" offset=\"0\"/><sequence/></editorTrack>");
    };

    ASSERT_TRUE (writePattern (user.getChildFile ("Only.editorpreset"), 6.0));
    // The folder keeps the list from its last scan, so a file written since then is found after
    // this call.
    editor->getPatternFolder().rescan();

    for (int i = 0; i < 3; ++i)
    {
        // Takes the loop away from the track first. A loop end of 6 then proves that the pattern
        // was loaded in this round and isn't left from the last.
        track (0).resetLoopMarkers();
        perform (LoopEditorCommands::randomPattern);
        EXPECT_EQ (track (0).getPresetName(), "Only");
        EXPECT_DOUBLE_EQ (track (0).getLoopEnd(), 6.0);
    }

    // Next and previous step in menu order and stop at either end.
    ASSERT_TRUE (writePattern (user.getChildFile ("Second.editorpreset"), 10.0));
    editor->getPatternFolder().rescan();
    perform (LoopEditorCommands::nextPattern);
    EXPECT_EQ (track (0).getPresetName(), "Second");
    // "Second" is the last pattern, so another step stays there and doesn't wrap round to "Only".
    perform (LoopEditorCommands::nextPattern);
    EXPECT_EQ (track (0).getPresetName(), "Second");
    perform (LoopEditorCommands::previousPattern);
    EXPECT_EQ (track (0).getPresetName(), "Only");
}

namespace
{
/** The audition player as the editor tells it, in order. */
struct ToldPlayer : public EditorAuditionPlayer
{
    void setEditorToggle (bool soloActive) override { toggles.push_back (soloActive); }
    // Keeps just the id. A track without an item shows up as the null id, which the tests compare
    // with.
    void playItemReference (const ItemReference& item) override { items.push_back (item.uuid); }
    void jumpToTime (double seconds) override { jumps.push_back (seconds); }

    std::vector<bool> toggles;
    std::vector<juce::Uuid> items;
    std::vector<double> jumps;
};

/** The editor as the audition player makes it: over a context, telling a player and told the
    tempo by a tempo source (at 60 BPM, a beat a second).
*/
class AuditionEditorTest : public LoopEditorTest
{
protected:
    void SetUp() override
    {
        // Set before the base builds anything, so that the tempo source already gives 60 when the
        // editor first asks.
        uiState.setProperty (AuditionPlayerUiState::userTempo, 60.0, nullptr);
        // The base builds the session and a plain editor; the next call replaces that editor with
        // one that knows the player and the tempo source.
        LoopEditorTest::SetUp();
        makeAuditionEditor();
    }

    void makeAuditionEditor()
    {
        // The old editor has to be gone before the new one is built over the same session, player
        // and command manager.
        editor.reset();
        // The context hands over at construction what makeEditor() passes through setters
        // afterwards.
        EditorContext context;
        context.services = makeServices();
        context.commandManager = &commands;
        editor = std::make_unique<LoopEditorComponent> (*session, context, &player, &tempo);
        editor->setBounds (0, 0, 800, 200);
        svtest::deliverPendingMessages();
    }

    // These members are destroyed before those of the base, and the editor is one of the base's.
    // TearDown() resets the editor first, so it doesn't outlive the player and the tempo it points
    // to. The tempo comes after the state it's built over.
    juce::ValueTree uiState{AuditionPlayerUiState::controls};
    AuditionPlayerTempo tempo{nullptr, uiState};
    ToldPlayer player;
};
} // namespace

TEST_F (AuditionEditorTest, PlayingFromAPositionAsksThePlayerForItsTimeFromTheOffsetFoldedIntoTheLoop)
{
    // At 120 BPM a beat is half a second: the player is asked for seconds, the loop counts beats.
    uiState.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);
    makeAuditionEditor();
    ASSERT_DOUBLE_EQ (editor->getTempo(), 120.0);
    constexpr double secondsPerBeat = 0.5;

    struct Case
    {
        const char* name;
        double loopStart, loopEnd, offset, clicked; // beats
        double asked;                                // beats after the loop start
        double startCursor;                          // beats, where the play cursor starts
    };

    // The player is asked for the clicked beat less the offset, plus one loop length when that is
    // negative. Beat 1 with offset 2 gives -1 + 8 = 7 beats, or 3.5 seconds. A click outside the
    // loop counts as its start: 0 - 2 + 8 = 6. The start cursor is offset plus asked beats, folded
    // back: 2 + 7 = 9 becomes 1, while 2 + 6 = 8 stays at the end.
    const Case cases[] = {
        {"inside, after the offset", 0.0, 8.0, 2.0, 5.0, 3.0, 5.0},
        {"inside, before the offset: round the loop", 0.0, 8.0, 2.0, 1.0, 7.0, 1.0},
        {"past the loop end: from the loop start", 0.0, 8.0, 2.0, 9.0, 6.0, 8.0},
        {"before the loop: from the loop start", 0.0, 8.0, 2.0, -1.0, 6.0, 8.0},
        {"the offset at the loop start: itself", 0.0, 8.0, 0.0, 5.0, 5.0, 5.0},
        {"on the loop end", 0.0, 8.0, 0.0, 8.0, 8.0, 8.0},
        {"a loop from beat 4 counts from its start", 4.0, 12.0, 6.0, 10.0, 4.0, 10.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setLoop (track (0), c.loopStart, c.loopEnd, c.offset);
        player.jumps.clear();

        // A click on the ruler of 800 pixels, at that beat's place in the view.
        const auto& view = editor->getViewRange();
        // Turns the beat into a pixel the way the view is laid out: seconds from the visible
        // start, scaled to 800 pixels. Beat -1 can come out left of the ruler, which is intended
        // here.
        const auto x = (c.clicked * secondsPerBeat - view.getVisibleStart()) * 800.0 / view.getVisibleLength();
        editor->getMainLane().rulerClicked (x, 800);
        // Fatal, because the next line reads the first jump.
        ASSERT_EQ (player.jumps.size(), 1u) << "the player was not asked to play";
        EXPECT_NEAR (player.jumps[0], c.asked * secondsPerBeat, 1e-6);

        // Play after a Stop starts where this playback started.
        ASSERT_TRUE (editor->getStartCursor().has_value());
        EXPECT_NEAR (*editor->getStartCursor(), c.startCursor * secondsPerBeat, 1e-6);
    }

    // Without a track there is nothing to play: only the start cursor moves.
    editor->setTrack (nullptr);
    player.jumps.clear();
    editor->playFrom (3.0);
    EXPECT_TRUE (player.jumps.empty());
    // playFrom() takes seconds, and without a track the value is kept as it came, with no loop to
    // fold it into.
    EXPECT_EQ (editor->getStartCursor(), std::optional<double> (3.0));
}

TEST_F (AuditionEditorTest, ASoloGoesWithEachTrackShownAndThePlayerTakesTheTracksItem)
{
    CloudItemLite record;
    record.uuid = juce::Uuid();
    record.name = "Shown";
    session->setTrackSource (&track (2), record);

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<bool> toggles;
        std::vector<juce::Uuid> items;
    };

    // The cases build on each other: each starts from the track and solo that the one before left.
    // The order matters, for instance for "the shown track again", which needs track 3 on show.
    const Case cases[] = {
        {"another track soloed: the solo comes along",
         [&]
         {
             session->soloTrack (&track (1), true);
             editor->setTrack (&track (2));
         },
         {true},
         {record.uuid}},
        {"no solo: none, and a track without an item hands none",
         [&]
         {
             session->clearSolo();
             editor->setTrack (&track (3));
         },
         {false},
         {juce::Uuid::null()}},
        {"the shown track again: nothing", [&] { editor->setTrack (&track (3)); }, {}, {}},
        {"no track: nothing", [&] { editor->setTrack (nullptr); }, {}, {}},
        {"by index, as the track rows do",
         [&]
         {
             session->soloTrack (&track (3), true);
             editor->setCurrentTrackIndex (2);
         },
         {true},
         {record.uuid}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Forgets what the player was told before, including anything from the editor's
        // construction, so the lists hold just this case's calls and also show how many there
        // were.
        player.toggles.clear();
        player.items.clear();
        c.act();
        EXPECT_EQ (player.toggles, c.toggles);
        EXPECT_EQ (player.items, c.items);
    }
}

TEST_F (AuditionEditorTest, TheTempoSourceSetsTheViewsTempoAtOnceAndTheBeatsStayInView)
{
    setLoop (track (0), 0.0, 8.0, 0.0);
    editor->updateViewLength();
    // The view is set in seconds, and at 60 BPM these are the same numbers as the beats.
    editor->getViewRange().setVisibleRange (2.0, 6.0); // beats 2 to 6

    struct Case
    {
        const char* name;
        std::function<void()> act;
        double editorTempo;
    };

    // No refresh in between: the editor hears of the tempo, it does not look for it.
    const Case cases[] = {{"a faster source", [&] { tempo.setUserTempo (120.0); }, 120.0},
                          {"the track twice as fast", [&] { track (0).setTempoMultiplier (2.0); }, 240.0},
                          {"a slower source", [&] { tempo.setUserTempo (45.0); }, 90.0}};

    // The changes add up: 120, then 120 * 2 = 240, then 45 * 2 = 90, as the track's multiplier
    // stays. To keep beats 2 to 6 in view at 240 BPM, where a beat lasts 0.25 seconds, the view
    // has to become 0.5 to 1.5 seconds.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act();
        EXPECT_DOUBLE_EQ (editor->getTempo(), c.editorTempo);
        EXPECT_DOUBLE_EQ (editor->getRulerModel().getTempo(), c.editorTempo);
        EXPECT_NEAR (editor->getVisibleBeats().getStart(), 2.0, 1e-9);
        EXPECT_NEAR (editor->getVisibleBeats().getEnd(), 6.0, 1e-9);
    }

    // Without a track the source's tempo is the editor's.
    editor->setTrack (nullptr);
    tempo.setUserTempo (50.0);
    // The multiplier of 2 belongs to the track, so with no track shown the tempo is 50 and not
    // 100.
    EXPECT_DOUBLE_EQ (editor->getTempo(), 50.0);
}

TEST_F (AuditionEditorTest, TheEditorStartsWithItsCommandsAndAnEmptyHistory)
{
    // The step below is made while no editor exists, so that it's the new editor's construction
    // that has to empty the history.
    editor.reset();
    undoManager.beginNewTransaction ("before the editor");
    track (0).setLoopEnd (6.0);
    // Makes sure that there is something to clear; otherwise the checks after the construction
    // would pass without proof.
    ASSERT_TRUE (undoManager.canUndo());

    makeAuditionEditor();
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_FALSE (undoManager.canRedo());
    EXPECT_NE (editor->getCommands(), nullptr);
    EXPECT_NE (commands.getCommandForID (LoopEditorCommands::zoomAll), nullptr);
}

TEST_F (LoopEditorTest, ATempoChangeKeepsTheBeatsInView)
{
    setLoop (track (0), 0.0, 8.0, 0.0);
    editor->updateViewLength();
    editor->getViewRange().setVisibleRange (2.0, 6.0); // beats 2 to 6 at 60 bpm

    struct Case
    {
        const char* name;
        double sessionTempo, multiplier, editorTempo;
    };

    // The tempo is session tempo times multiplier, so 120 * 2 gives 240. The last case goes back
    // to 60 and shows that the changes leave no drift in the view.
    for (const auto& c : {Case{"faster session", 120.0, 1.0, 120.0}, Case{"track twice as fast", 120.0, 2.0, 240.0},
                          Case{"slower session", 90.0, 1.0, 90.0}, Case{"back", 60.0, 1.0, 60.0}})
    {
        SCOPED_TRACE (c.name);
        session->setTempo (c.sessionTempo);
        track (0).setTempoMultiplier (c.multiplier);
        // This editor has no tempo source to tell it, so the update is what makes it take over the
        // new tempo and rescale the view.
        editor->updateViewLength();
        EXPECT_DOUBLE_EQ (editor->getTempo(), c.editorTempo);
        EXPECT_DOUBLE_EQ (editor->getRulerModel().getTempo(), c.editorTempo);
        EXPECT_NEAR (editor->getVisibleBeats().getStart(), 2.0, 1e-9);
        EXPECT_NEAR (editor->getVisibleBeats().getEnd(), 6.0, 1e-9);
    }
}

TEST_F (LoopEditorTest, TheWaveformToggleTicksAndTheDebuggerWindowIsHeldOnce)
{
    perform (LoopEditorCommands::zoomWaveform);
    EXPECT_TRUE (isTicked (LoopEditorCommands::zoomWaveform));
    EXPECT_TRUE (editor->isWaveformZoomed());
    // The same command switches the zoom off again, and the tick has to follow.
    perform (LoopEditorCommands::zoomWaveform);
    EXPECT_FALSE (isTicked (LoopEditorCommands::zoomWaveform));

    // Without a window maker the command does nothing; with one, a new window replaces the old.
    auto& editorCommands = *editor->getCommands();
    perform (LoopEditorCommands::showDebugger);
    EXPECT_EQ (editorCommands.getDebuggerWindow(), nullptr);

    std::vector<juce::ValueTree> shown;
    // The command hands over the session's tree and keeps the window that comes back. A plain
    // component is enough here, so nothing opens on the desktop.
    editorCommands.makeDebuggerWindow = [&] (const juce::ValueTree& tree)
    {
        shown.push_back (tree);
        return std::make_unique<juce::Component>();
    };

    perform (LoopEditorCommands::showDebugger);
    // A SafePointer turns null when its component is deleted. That shows the first window is
    // really gone, where a plain pointer would dangle.
    juce::Component::SafePointer<juce::Component> first (editorCommands.getDebuggerWindow());
    ASSERT_NE (first.getComponent(), nullptr);
    perform (LoopEditorCommands::showDebugger);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_NE (editorCommands.getDebuggerWindow(), nullptr);
    ASSERT_EQ (shown.size(), 2u);
    // Two ValueTrees are equal when they share the same data, so this proves that the debugger is
    // given the session's live state and not a copy.
    EXPECT_EQ (shown[1], session->getState());
}
