// The lane's drag tool through synthesised mouse events: which edit a press starts, the
// selection at the press and the release, moves with and without Ctrl, resizes, fades, the
// volume line, time ranges, double-clicks, the cursors per zone and the drag out of the
// application. Every gesture is one step of the history.

#include "region_lane_rig.h"
#include <editor/audio_region_factory.h>
#include <editor_views/editor_tool_operations.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dragtooltest
{
using lanetest::leftButton;
using lanetest::makeMouseEvent;
using Spans = std::vector<std::pair<double, double>>;

// Both carry the left-button flag as well as the key, so events built with them still read as a
// press, a drag or a release of the left button with that key held.
const juce::ModifierKeys ctrlLeft{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier};
const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier};

/** A lane 400 x 80 pixels over 0 ... 4 s: 8 beats at 120 bpm, 50 pixels a beat; the drag tool
    believes the pointer is always inside the application unless a test says otherwise.
*/
struct DragFixture : public ::testing::Test, protected lanetest::LaneRig
{
    DragFixture()
    {
        // The raw pointer is taken before the unique_ptr is moved into the lane. The move hands
        // over ownership without relocating the object, so `tool` stays usable for as long as the
        // lane keeps this operation.
        auto drag = std::make_unique<DragToolOperation> (*lane);
        tool = drag.get();
        // The lambda reads the flag at the moment of the call, so a test can send the pointer
        // outside in the middle of a gesture.
        tool->isOutsideApplication = [this] (juce::Point<int>) { return pointerOutside; };
        // File drags are recorded instead of handed to the operating system, so a test can check
        // what would have been dragged.
        tool->performFileDrag = [this] (const juce::StringArray& files) { draggedFiles.push_back (files); };
        lane->setToolOperation (RegionSequenceEditor::dragToolId, std::move (drag));
    }

    /** Regions at the given spans, outside the history, with their components laid out. */
    void addRegions (const Spans& spans)
    {
        // Spans hold a start and an end, while the helper takes a start and a length; {3.0, 5.0}
        // therefore becomes a region at 3 that is 2 beats long.
        for (const auto& s : spans)
            lanetest::addAudioRegion (sequence, session, s.first, s.second - s.first);

        lane->setRegionSequence (&sequence);
        lane->updateLayout();
        // Clearing comes last so that the set-up cannot be undone: what the history holds
        // afterwards stems from the gesture under test.
        session.undoManager.clearUndoHistory();
    }

    // Looks a region up by its exact start, with no tolerance. That suits the whole and
    // binary-fraction positions the tests place regions at, but not a region dropped at an
    // arbitrary pixel. The result is null when no region starts there, and one test relies on this
    // to see that a move has begun.
    EditorRegion* regionAt (double start) const
    {
        for (int i = 0; i < sequence.getNumRegions(); ++i)
            if (sequence.getRegion (i)->getPosition() == start)
                return sequence.getRegion (i);

        return nullptr;
    }

    // Needs an audio region that starts exactly at `start`; the result of the lookup and of the
    // cast is dereferenced without a check, so use it just for regions the test has placed.
    AudioRegion& audioAt (double start) const { return *dynamic_cast<AudioRegion*> (regionAt (start)); }

    /** A lane point over the region where its component answers the zone; fails the test when
        there is none.
    */
    juce::Point<float> pointIn (double regionStart, HitZone zone) const
    {
        auto* component = lane->getComponentFor (*regionAt (regionStart));

        // The scan goes row by row from the top and left to right, leaving out a thin border, and
        // stops at the first match. The point is thus the topmost, leftmost pixel of the zone, not
        // its centre, so tests that grab an edge or a handle must allow for a few pixels between
        // the pointer and the edge itself.
        if (component != nullptr)
            for (int y = 2; y < component->getHeight() - 2; ++y)
                for (int x = 1; x < component->getWidth() - 1; ++x)
                    if (component->getHitZoneAt ({x, y}) == zone)
                        return (component->getPosition() + juce::Point<int> (x, y)).toFloat();

        // ADD_FAILURE does not stop the test: the caller goes on with the point (0, 0), so later
        // failures in the same test may merely follow from this one.
        ADD_FAILURE() << "no point of zone " << (int)zone;
        return {};
    }

    Spans spans() const
    {
        Spans result;

        for (int i = 0; i < sequence.getNumRegions(); ++i)
            result.emplace_back (sequence.getRegion (i)->getPosition(), sequence.getRegion (i)->getEnd());

        // Sorting makes the comparison independent of the order in which the sequence holds its
        // regions, which an edit may change.
        std::sort (result.begin(), result.end());
        return result;
    }

    // Reads the positions as they are at the time of the call, so after a drag the result holds
    // the new starts of the selected regions, in ascending order.
    std::vector<double> selectedStarts()
    {
        std::vector<double> starts;

        for (auto* region : lane->getSelection())
            starts.push_back (region->getPosition());

        std::sort (starts.begin(), starts.end());
        return starts;
    }

    // Replaces the selection directly, without mouse events, so that a test starts from a known
    // state. A region has to start exactly at each given position.
    void select (const std::vector<double>& starts)
    {
        lane->deselectAll();

        for (auto start : starts)
            lane->getSelection().addToSelection (regionAt (start));
    }

    /** A press, drags in steps of at most 5 pixels to `to`, and a release there. */
    void gesture (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = leftButton,
                  juce::ModifierKeys releaseMods = {})
    {
        lane->mouseDown (makeMouseEvent (*lane, from, mods, from));
        // 100 pixels give 20 drags of 5 pixels. The lower bound of one matters for short moves: 2
        // pixels would round to no step at all, and the gesture would then have no drag between
        // the press and the release.
        const auto steps = juce::jmax (1, juce::roundToInt (from.getDistanceFrom (to) / 5.0f));

        // Equal points make a plain click: a press and a release with no drag between them. The
        // press point is also passed as the last argument of every event, which keeps the origin
        // of the gesture constant throughout.
        if (from != to)
            for (int i = 1; i <= steps; ++i)
                lane->mouseDrag (makeMouseEvent (*lane, from + (to - from) * ((float)i / (float)steps), mods, from));

        // Without release modifiers of its own the gesture ends with those of the press. Giving
        // them lets a test change the keys at the very end, such as pressing Ctrl after a plain
        // drag.
        lane->mouseUp (makeMouseEvent (*lane, to, releaseMods.isAnyModifierKeyDown() || releaseMods.isAnyMouseButtonDown() ? releaseMods : mods, from));
    }

    // Not owned: the lane holds the operation.
    DragToolOperation* tool = nullptr;
    bool pointerOutside = false;
    std::vector<juce::StringArray> draggedFiles;
};

//==============================================================================
TEST_F (DragFixture, TheSelectionChangesAtThePressOrAtTheRelease)
{
    const struct
    {
        const char* name;
        std::vector<double> selectedBefore;
        double pressed;
        juce::ModifierKeys mods;
        float dragPixels;
        // Starts of the selected regions after the gesture. In the drag case the pointer goes 400
        // / 8 * 2 = 100 pixels, or two beats, so the selected regions at 0 and 3 are expected at 2
        // and 5.
        std::vector<double> expected;
    } cases[] = {
        {"click an unselected region", {3.0}, 0.0, leftButton, 0.0f, {0.0}},
        {"shift-click adds at the press", {3.0}, 0.0, shiftLeft, 0.0f, {0.0, 3.0}},
        {"ctrl-click adds at the press", {3.0}, 0.0, ctrlLeft, 0.0f, {0.0, 3.0}},
        {"click a selected region selects it alone", {0.0, 3.0}, 0.0, leftButton, 0.0f, {0.0}},
        {"ctrl-click a selected region toggles it", {0.0, 3.0}, 0.0, ctrlLeft, 0.0f, {3.0}},
        {"shift-click a selected region keeps it", {0.0, 3.0}, 0.0, shiftLeft, 0.0f, {0.0, 3.0}},
        {"a drag keeps the whole selection", {0.0, 3.0}, 0.0, leftButton, 400.0f / 8.0f * 2.0f, {2.0, 5.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one fixture, so the regions left by the preceding case have to go before
        // the next set is added.
        sequence.clear (true);
        // The third region is never selected or pressed. It lies past the 8 visible beats and
        // would show up in the result if a gesture selected too much.
        addRegions ({{0.0, 2.0}, {3.0, 5.0}, {10.0, 11.0}});
        select (c.selectedBefore);
        const auto at = pointIn (c.pressed, HitZone::none);

        gesture (at, at + juce::Point<float> (c.dragPixels, 0.0f), c.mods);

        EXPECT_EQ (selectedStarts(), c.expected);
    }
}

TEST_F (DragFixture, LessThanTenPixelsChangesNothing)
{
    addRegions ({{0.0, 2.0}, {3.0, 5.0}});
    const auto before = tree();
    // Counted once the region components exist, so a higher number during the drag can be put down
    // to ghosts.
    const auto children = lane->getNumChildComponents();

    for (auto zone : {HitZone::none, HitZone::rightEdge, HitZone::volumeLine})
    {
        SCOPED_TRACE ((int)zone);
        const auto at = pointIn (0.0, zone);
        lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
        // The offset (6, 7) is about 9.2 pixels long, just under the threshold, although its two
        // parts add up to 13: the distance counts in a straight line. The move, the resize and the
        // volume line are held to the same limit.
        lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (6.0f, 7.0f), leftButton, at));
        EXPECT_EQ (lane->getNumChildComponents(), children); // no ghosts
        lane->mouseUp (makeMouseEvent (*lane, at + juce::Point<float> (6.0f, 7.0f), leftButton, at));
    }

    EXPECT_EQ (tree(), before);
}

//==============================================================================
TEST_F (DragFixture, AMoveWinsOverTheRegionsItCoversAndCtrlAtTheReleaseCopies)
{
    const struct
    {
        const char* name;
        // The press and all drags use the plain left button in both cases; the keys at the release
        // alone decide between moving and copying.
        juce::ModifierKeys release;
        // The region 0 ... 2 lands on 2 ... 4 and the one at 3 ... 5 loses its covered first beat,
        // leaving 4 ... 5. Copying trims it in the same way and also keeps a region at 0 ... 2.
        Spans expected;
    } cases[] = {
        {"move", leftButton, {{2.0, 4.0}, {4.0, 5.0}, {10.0, 11.0}}},
        {"copy", ctrlLeft, {{0.0, 2.0}, {2.0, 4.0}, {4.0, 5.0}, {10.0, 11.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        addRegions ({{0.0, 2.0}, {3.0, 5.0}, {10.0, 11.0}});
        const auto before = tree();
        const auto at = pointIn (0.0, HitZone::none);

        // Two beats to the right, over the start of the next region.
        gesture (at, at + juce::Point<float> (100.0f, 0.0f), leftButton, c.release);

        EXPECT_EQ (spans(), c.expected);
        EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("drag"));
        // After a copy, too, the selection is the region at the new place and not the one that
        // remains at 0.
        EXPECT_EQ (selectedStarts(), std::vector<double> ({2.0}));
        // Undo has to give back `before` in a single step, so the trimming of the neighbour and
        // the added copy must belong to the same transaction as the move.
        expectOneStep (before);
    }
}

TEST_F (DragFixture, AReleaseWhereNoDragCameEndsTheGestureThere)
{
    // On a busy machine the window system may report the release at a place that no drag event
    // reached: the move or the resize still ends where the button went up.
    const struct
    {
        const char* name;
        HitZone zone;
        // The last drag is one beat from the press and the release two beats. A move that stopped
        // at the last drag would give 3 ... 5 and a resize 2 ... 5, so these values tell the two
        // outcomes apart.
        double start, end;
    } cases[] = {
        {"move", HitZone::none, 4.0, 6.0},
        {"resize", HitZone::rightEdge, 2.0, 6.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        addRegions ({{2.0, 4.0}});
        const auto at = pointIn (2.0, c.zone);
        const auto end = at + juce::Point<float> (100.0f, 0.0f);

        lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
        lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (50.0f, 0.0f), leftButton, at));
        lane->mouseUp (makeMouseEvent (*lane, end, leftButton, at));

        ASSERT_EQ (sequence.getNumRegions(), 1);
        // 0.1 beat is 5 pixels, which leaves room for where inside the zone the pointer took hold.
        EXPECT_NEAR (sequence.getRegion (0)->getPosition(), c.start, 0.1);
        EXPECT_NEAR (sequence.getRegion (0)->getEnd(), c.end, 0.1);
    }
}

TEST_F (DragFixture, GhostsShowTheOldPlacesWhileAMoveRuns)
{
    addRegions ({{0.0, 2.0}});
    const auto at = pointIn (0.0, HitZone::none);
    // Taken after the layout, so that the difference during the drag is the number of ghosts: one
    // for the single region being moved.
    const auto children = lane->getNumChildComponents();

    lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
    lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (60.0f, 0.0f), leftButton, at));
    ASSERT_EQ (lane->getNumChildComponents(), children + 1);
    // The ghost is looked up as the lane's last child. JUCE stores a component's alpha in eight
    // bits, so 0.5 does not come back exactly and needs a tolerance, while the 1.0 below does not.
    EXPECT_NEAR (lane->getChildComponent (lane->getNumChildComponents() - 1)->getAlpha(), 0.5f, 0.01f);

    // Ctrl pressed in mid-drag makes the ghost opaque, as the region at the old place would then
    // stay. It can still be let go: the release below comes without Ctrl and the result is a plain
    // move.
    lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (100.0f, 0.0f), ctrlLeft, at));
    EXPECT_FLOAT_EQ (lane->getChildComponent (lane->getNumChildComponents() - 1)->getAlpha(), 1.0f);

    lane->mouseUp (makeMouseEvent (*lane, at + juce::Point<float> (100.0f, 0.0f), leftButton, at));
    EXPECT_EQ (lane->getNumChildComponents(), children);
    EXPECT_EQ (spans(), (Spans{{2.0, 4.0}}));
}

TEST_F (DragFixture, EveryDragStepAsksTheEditorToScrollFirstAndTheMoveLandsOnTheScrolledView)
{
    addRegions ({{0.0, 2.0}});
    const auto before = tree();

    // The editor scrolls by a second (two beats) whenever the pointer is within 10 pixels of the
    // lane's right edge.
    owner.onAutoScroll = [this] (const juce::MouseEvent& e)
    {
        // The lane is 400 pixels wide, so scrolling starts at x = 390. Returning false tells the
        // caller that the view has not moved.
        if (e.getPosition().x < lane->getWidth() - 10)
            return false;

        view.setVisibleRange (view.getVisibleStart() + 1.0, view.getVisibleEnd() + 1.0);
        return true;
    };

    const auto at = pointIn (0.0, HitZone::none);
    // 395 is inside the scrolling margin, so each drag event at this point scrolls once.
    const juce::Point<float> edge (395.0f, at.y);
    lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
    lane->mouseDrag (makeMouseEvent (*lane, at.translated (6.0f, 0.0f), leftButton, at));
    EXPECT_EQ (owner.autoScrolls, 0) << "no drag before the pointer went 10 pixels";

    // The region is placed under the pointer on the view as it is after the scroll; a repeated
    // drag at the edge, as the auto-repeat delivers it, scrolls and carries the region on.
    const auto underPointer = (edge.x - at.x) / 50.0;

    for (int step = 1; step <= 2; ++step)
    {
        SCOPED_TRACE (step);
        // The position is the same in both steps, so the region's second advance comes from the
        // scroll alone.
        lane->mouseDrag (makeMouseEvent (*lane, edge, leftButton, at));
        EXPECT_EQ (owner.autoScrolls, step);
        EXPECT_DOUBLE_EQ (view.getVisibleStart(), (double) step);
        EXPECT_NEAR (sequence.getRegion (0)->getPosition(), underPointer + 2.0 * step, 1e-6);
    }

    lane->mouseUp (makeMouseEvent (*lane, edge, leftButton, at));
    // Still the value of the second drag: the release at the same point carries the region no
    // further.
    EXPECT_NEAR (sequence.getRegion (0)->getPosition(), underPointer + 4.0, 1e-6);
    EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("drag"));
    expectOneStep (before);

    // Resizes and time ranges scroll as well.
    for (auto zone : {HitZone::rightEdge, HitZone::body})
    {
        SCOPED_TRACE ((int) zone);
        // Each round needs the unscrolled view and a region starting exactly at 0, since the move
        // or the preceding round has changed them. The layout must follow before pointIn() reads
        // the component's place.
        view.setVisibleRange (0.0, 4.0);
        sequence.getRegion (0)->setPosition (0.0);
        lane->updateLayout();
        const auto scrollsBefore = owner.autoScrolls;
        gesture (pointIn (0.0, zone), edge);
        // An exact count would be brittle: the gesture comes in steps of about 5 pixels, and how
        // many of them fall at x = 390 or beyond depends on the pixel that was grabbed.
        EXPECT_GT (owner.autoScrolls, scrollsBefore);
        EXPECT_GT (view.getVisibleStart(), 0.0);
    }
}

//==============================================================================
TEST_F (DragFixture, ResizesKeepToTheirLimitsAndTheLeftEdgeKeepsTheEnd)
{
    const struct
    {
        const char* name;
        HitZone edge;
        float dx;
        // The shortest length is 1/64 beat. Dragging the right edge 300 pixels left would put it
        // at 4 - 6 = -2, so it stops at 2 + 1/64; the left edge dragged as far right would reach 8
        // and stops at 4 - 1/64.
        std::pair<double, double> expected;
        // The edge that must stay put is held to 1e-9 and the dragged one to 0.1 beat, or 5
        // pixels. Where the minimum length decides, the pixel no longer matters and 1e-4 is
        // enough.
        double startTolerance, endTolerance; // the pointer's pixel within the edge zone
    } cases[] = {
        {"right edge longer", HitZone::rightEdge, 50.0f, {2.0, 5.0}, 1.0e-9, 0.1},
        {"right edge past the start", HitZone::rightEdge, -300.0f, {2.0, 2.0 + 1.0 / 64.0}, 1.0e-9, 1.0e-4},
        {"left edge earlier", HitZone::leftEdge, -50.0f, {1.0, 4.0}, 0.1, 1.0e-9},
        {"left edge past the end", HitZone::leftEdge, 300.0f, {4.0 - 1.0 / 64.0, 4.0}, 1.0e-4, 1.0e-9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        addRegions ({{2.0, 4.0}});
        const auto before = tree();
        const auto at = pointIn (2.0, c.edge);

        gesture (at, at + juce::Point<float> (c.dx, 0.0f));

        ASSERT_EQ (sequence.getNumRegions(), 1);
        EXPECT_NEAR (sequence.getRegion (0)->getPosition(), c.expected.first, c.startTolerance);
        EXPECT_NEAR (sequence.getRegion (0)->getEnd(), c.expected.second, c.endTolerance);
        EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("resize"));
        expectOneStep (before);
    }
}

TEST_F (DragFixture, FadesMoveTogetherAndNeverExceedTheLength)
{
    addRegions ({{0.0, 4.0}, {5.0, 7.0}});
    audioAt (0.0).setFadeOut (1.0);
    audioAt (5.0).setFadeOut (1.5);
    // The fade-outs are part of the set-up, so they are taken out of the history before the
    // gesture; otherwise they could be undone along with it.
    session.undoManager.clearUndoHistory();
    lane->updateLayout();
    select ({0.0, 5.0});
    const auto before = tree();
    const auto at = pointIn (0.0, HitZone::fadeInHandle);

    // Two beats of fade-in on the anchor: the other region, 2 beats long, gets two as well and
    // its fade-out gives way.
    gesture (at, at + juce::Point<float> (100.0f, 0.0f), shiftLeft);

    // The first region and the view both begin at beat 0, so the beat under the pointer at the
    // release is also the expected length of the fade-in.
    const auto f = lane->xToBeats ((int)(at.x + 100.0f), false);
    // Guards the test itself: the handle must be taken far enough in that the fade passes 2 beats,
    // or the second region would not reach its limit and the checks below would prove nothing
    // about it.
    ASSERT_GT (f, 2.0);
    EXPECT_NEAR (audioAt (0.0).getFadeIn(), f, 1.0e-4);
    // The first region has room for both fades in its 4 beats and keeps its fade-out. In the
    // second the fade-in takes all 2 beats, which leaves nothing of the 1.5 beats of fade-out.
    EXPECT_NEAR (audioAt (0.0).getFadeOut(), 1.0, 1.0e-9);
    EXPECT_NEAR (audioAt (5.0).getFadeIn(), 2.0, 1.0e-9);
    EXPECT_NEAR (audioAt (5.0).getFadeOut(), 0.0, 1.0e-9);
    EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("fadeSize"));
    expectOneStep (before);
}

TEST_F (DragFixture, TheVolumeLineMovesTwentyOneHundredthsOfADecibelPerPixel)
{
    const struct
    {
        float dy;
        // Volumes are linear gains, 10 ^ (dB / 20), hence the factor 0.05. Dragging down 100
        // pixels is -21 dB, a gain of about 0.089; up 50 pixels is +10.5 dB. 280 pixels give -58.8
        // dB, still above silence, and 400 pixels up would be +84 dB but stop at +24.
        double expectedVolume;
    } cases[] = {
        {100.0f, std::pow (10.0, -21.0 * 0.05)},
        {-50.0f, std::pow (10.0, 10.5 * 0.05)},
        {280.0f, std::pow (10.0, (-0.21 * 280.0) * 0.05)},
        {286.0f, 0.0}, // −60.06 dB is silence
        {-400.0f, std::pow (10.0, 24.0 * 0.05)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        sequence.clear (true);
        addRegions ({{0.0, 4.0}});
        const auto before = tree();
        const auto at = pointIn (0.0, HitZone::volumeLine);

        lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
        // The pointer is hidden from the press on, before any drag, and has to be back after the
        // release.
        EXPECT_TRUE (lane->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NoCursor));

        // Each event carries the full offset since the press, not an increment, so the volume must
        // follow from the total distance and not add up from one drag to the next.
        for (int i = 1; i <= 10; ++i)
            lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (0.0f, c.dy * (float)i / 10.0f), leftButton, at));

        lane->mouseUp (makeMouseEvent (*lane, at + juce::Point<float> (0.0f, c.dy), leftButton, at));
        EXPECT_FALSE (lane->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NoCursor));

        // The formula would give about 0.00099 for -60.06 dB. Comparing with exactly zero shows
        // that the gain was set to silence and not merely made small.
        if (c.expectedVolume == 0.0)
            EXPECT_EQ (audioAt (0.0).getVolume(), 0.0);
        else
            EXPECT_NEAR (audioAt (0.0).getVolume(), c.expectedVolume, 1.0e-9);

        EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("volume"));
        expectOneStep (before);
    }
}

//==============================================================================
TEST_F (DragFixture, EmptySpaceBelowTheMiddleDrawsATimeRangeOrPlacesTheEditCursor)
{
    // The region covers x = 0 ... 50, so the points used below lie on empty space. The lane is 80
    // pixels high, which puts y = 60 below its middle and y = 10 above.
    addRegions ({{0.0, 1.0}});

    gesture ({100.0f, 60.0f}, {200.0f, 60.0f});
    ASSERT_TRUE (lane->hasTimeRange());
    // The time range is in beats: x = 100 and 200 at 50 pixels a beat are 2 and 4.
    EXPECT_EQ (lane->getTimeRange(), juce::Range<double> (2.0, 4.0));

    gesture ({250.0f, 60.0f}, {250.0f, 60.0f});
    EXPECT_FALSE (lane->hasTimeRange());
    EXPECT_TRUE (cursors.getCursor (RegionSequenceEditor::editCursorId).isVisible());
    // The edit cursor is in seconds, unlike the range: 250 pixels at 100 pixels a second are 2.5
    // s, which is beat 5. The same click also removes the range drawn before.
    EXPECT_NEAR (cursors.getCursor (RegionSequenceEditor::editCursorId).getPosition(), 2.5, 1.0e-9);

    // Above the middle of empty space a drag edits nothing.
    const auto before = tree();
    gesture ({250.0f, 10.0f}, {350.0f, 10.0f});
    EXPECT_FALSE (lane->hasTimeRange());
    EXPECT_EQ (tree(), before);
}

TEST_F (DragFixture, DoubleClicksResetOrToggleByZone)
{
    addRegions ({{0.0, 4.0}});
    auto& region = audioAt (0.0);
    // The volume and the fades start away from their reset values, so that each double-click has
    // something visible to change.
    region.setVolumeDecibels (-12.0);
    region.setFadeIn (1.0);
    region.setFadeOut (1.0);
    lane->updateLayout();

    const auto doubleClick = [&] (juce::Point<float> at) { lane->mouseDoubleClick (makeMouseEvent (*lane, at, leftButton, at)); };

    // Each point is looked up just before its double-click, so that it fits the zones as they are
    // after the preceding reset.
    doubleClick (pointIn (0.0, HitZone::volumeLine));
    EXPECT_NEAR (region.getVolumeDecibels(), 0.0, 1.0e-9);
    doubleClick (pointIn (0.0, HitZone::fadeInHandle));
    EXPECT_EQ (region.getFadeIn(), 0.0);
    // Resetting one fade must leave the other alone, so the fade-out is checked before its own
    // handle is double-clicked.
    EXPECT_EQ (region.getFadeOut(), 1.0);
    doubleClick (pointIn (0.0, HitZone::fadeOutHandle));
    EXPECT_EQ (region.getFadeOut(), 0.0);
    doubleClick (pointIn (0.0, HitZone::none));
    EXPECT_TRUE (region.isMuted());
    const auto body = pointIn (0.0, HitZone::body);
    doubleClick (body);
    // The play position is expected in seconds and taken from the pointer, not from the start of
    // the region.
    EXPECT_NEAR (owner.playedFrom, lane->xToSeconds (body.x), 1.0e-9);

    // Checked first, so that the range found afterwards can come from nothing but the double-click
    // on empty space: the region ends at x = 200. Here y = 20 is above the middle, where a drag
    // would draw no range.
    EXPECT_FALSE (lane->hasTimeRange());
    doubleClick ({350.0f, 20.0f});
    EXPECT_TRUE (lane->hasTimeRange());
}

TEST_F (DragFixture, TheCursorFollowsTheZoneUnderThePointer)
{
    addRegions ({{0.0, 4.0}});
    const struct
    {
        HitZone zone;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        {HitZone::none, juce::MouseCursor::DraggingHandCursor},
        {HitZone::leftEdge, juce::MouseCursor::LeftEdgeResizeCursor},
        {HitZone::rightEdge, juce::MouseCursor::RightEdgeResizeCursor},
        {HitZone::fadeInHandle, juce::MouseCursor::LeftRightResizeCursor},
        {HitZone::fadeOutHandle, juce::MouseCursor::LeftRightResizeCursor},
        {HitZone::volumeLine, juce::MouseCursor::UpDownResizeCursor},
        {HitZone::body, juce::MouseCursor::IBeamCursor},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.zone);
        const auto at = pointIn (0.0, c.zone);
        // Empty modifiers mean that no button is down: this is hovering, not a drag.
        lane->mouseMove (makeMouseEvent (*lane, at, {}, at));
        EXPECT_TRUE (lane->getMouseCursor() == juce::MouseCursor (c.cursor));
        EXPECT_TRUE (lane->getComponentFor (audioAt (0.0))->isHovered());
    }

    // Beyond the region's end at x = 200, so both the cursor and the hover mark of the region have
    // to be taken back.
    lane->mouseMove (makeMouseEvent (*lane, {350.0f, 20.0f}, {}, {350.0f, 20.0f}));
    EXPECT_TRUE (lane->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_FALSE (lane->getComponentFor (audioAt (0.0))->isHovered());
}

//==============================================================================
TEST_F (DragFixture, AMoveOutOfTheApplicationPutsTheRegionsBackAndDragsOnlyDownloadedAudio)
{
    // The regions have no audio yet: nothing is dragged, the error is logged and the move is
    // taken back, and the release adds no copies even with Ctrl.
    addRegions ({{0.0, 2.0}, {3.0, 5.0}});
    const auto before = tree();
    const auto at = pointIn (0.0, HitZone::none);

    lane->mouseDown (makeMouseEvent (*lane, at, leftButton, at));
    // 60 pixels are past the threshold, so the move is really running, and has something to take
    // back, when the pointer leaves.
    lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (60.0f, 0.0f), leftButton, at));
    EXPECT_EQ (regionAt (0.0), nullptr); // under way
    pointerOutside = true;
    lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (120.0f, 0.0f), leftButton, at));
    // A second drag outside checks that the move, once taken back, does not start again while the
    // button is still down.
    lane->mouseDrag (makeMouseEvent (*lane, at + juce::Point<float> (180.0f, 0.0f), leftButton, at));
    lane->mouseUp (makeMouseEvent (*lane, at + juce::Point<float> (180.0f, 0.0f), ctrlLeft, at));

    EXPECT_TRUE (draggedFiles.empty());
    // Ctrl at the release of an ordinary move would add a copy. Two regions at their old places
    // show that the gesture had ended before the button went up.
    EXPECT_EQ (spans(), (Spans{{0.0, 2.0}, {3.0, 5.0}}));
}
} // namespace dragtooltest
