// The lane's editing commands and the overlap rule: what each leaves on the lane and on the
// clipboard, that each is one step of the history (undo gives back exactly the lane before it,
// redo exactly the lane after), and that regions of a lane never overlap afterwards.

#include "region_lane_rig.h"
#include <editor/audio_region_factory.h>
#include <editor_views/editor_tool_operations.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace regioncommandstest
{
using Spans = std::vector<std::pair<double, double>>;

/** The lane of the rig, showing its sequence. */
struct CommandFixture : public ::testing::Test, protected lanetest::LaneRig
{
    // GoogleTest builds a new fixture for each test, so selection, clipboard, time range and
    // history start fresh there. They do carry over between the cases of a loop inside one test,
    // which is why those loops reset what they need.
    CommandFixture()
    {
        lane->setRegionSequence (&sequence);
    }

    // Takes a length where Spans holds ends: the span {2, 5} is add (2, 3).
    AudioRegion& add (double position, double length)
    {
        return lanetest::addAudioRegion (sequence, session, position, length);
    }

    /** Adds regions outside any step of the history, so that undo never reaches them. */
    void addRegions (const Spans& spans)
    {
        for (const auto& s : spans)
            add (s.first, s.second - s.first);

        // With the history empty here, canUndo() being false later in a test means that the
        // command under test wrote nothing through the undo manager.
        session.undoManager.clearUndoHistory();
    }

    /** The regions' spans, by start. */
    Spans spans() const
    {
        Spans result;

        for (int i = 0; i < sequence.getNumRegions(); ++i)
            result.emplace_back (sequence.getRegion (i)->getPosition(), sequence.getRegion (i)->getEnd());

        // A move can leave the sequence's own order behind the time order. Pairs sort by start,
        // then by end, so expectations can be written from left to right.
        std::sort (result.begin(), result.end());
        return result;
    }

    Spans selectedSpans()
    {
        Spans result;

        for (auto* region : lane->getSelection())
            result.emplace_back (region->getPosition(), region->getEnd());

        // Drops the order in which the regions were picked; only which regions are selected is
        // compared.
        std::sort (result.begin(), result.end());
        return result;
    }

    // Reads the clipboard without taking its regions over. The copies there keep the beats they
    // were taken from, as the cut and copy expectations show; paste is what shifts them to the
    // edit cursor.
    static Spans spansOf (const juce::OwnedArray<EditorRegion>& regions)
    {
        Spans result;

        for (auto* region : regions)
            result.emplace_back (region->getPosition(), region->getEnd());

        std::sort (result.begin(), result.end());
        return result;
    }

    // Puts expected bounds on the grid the lane stores. Spans are compared as exact doubles, so a
    // bound such as 4 - 1/960 has to be quantised before it can match.
    static Spans quantised (Spans s)
    {
        for (auto& span : s)
            span = {RegionSequenceEditor::quantise (span.first), RegionSequenceEditor::quantise (span.second)};

        return s;
    }

    /** Selects the regions that start at the given beats. */
    void select (const std::vector<double>& starts)
    {
        // Replaces the selection instead of adding to it. A start is matched exactly and one that
        // no region has is passed over silently, so a mistyped beat in a test selects nothing.
        lane->deselectAll();

        for (auto start : starts)
            for (int i = 0; i < sequence.getNumRegions(); ++i)
                if (sequence.getRegion (i)->getPosition() == start)
                    lane->getSelection().addToSelection (sequence.getRegion (i));
    }

    // The lane keeps its cursor in seconds while the tests think in beats. At the rig's two beats
    // per second, beat 5 is 2.5 s.
    void showEditCursorAtBeat (double beat) { lane->showEditCursorAt (lane->beatsToSeconds (beat)); }

    /** No two regions of the lane overlap. */
    void expectNoOverlap() const
    {
        const auto s = spans();

        // Neighbours are enough because the spans are sorted by start. Touching edges are allowed,
        // so {0, 1} followed by {1, 2} passes.
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_LE (s[i - 1].second, s[i].first) << "regions overlap at " << s[i].first;
    }

    /** Runs a command as the user would, then checks that it is exactly one step. */
    void expectOneStep (const std::function<void()>& command, const std::string& before)
    {
        // The snapshot must come from before the command. A call that passes tree() directly still
        // satisfies this, since arguments are evaluated before this body runs the command.
        command();
        // The one-argument check belongs to the rig. The using-declaration below keeps it callable
        // from the tests, as the overload declared here would otherwise hide it.
        LaneRig::expectOneStep (before);
    }

    using LaneRig::expectOneStep;
};

//==============================================================================
TEST_F (CommandFixture, TheOverlapRuleTrimsSplitsOrRemovesTheOthersAroundTheWinners)
{
    // A winner {1, 2} over {0, 4} leaves {0, 1} on its left and {2, 4} on its right. The two tail
    // cases sit on either side of the smallest piece kept, 1/1024 or about 0.00098 beat: a rest of
    // 1/2000 = 0.0005 is dropped, one of 1/960 = 0.00104 stays.
    const struct
    {
        const char* name;
        Spans others;
        std::pair<double, double> winner;
        Spans expected;
    } cases[] = {
        {"covered wholly", {{1.0, 2.0}}, {0.0, 4.0}, {{0.0, 4.0}}},
        {"exactly covered", {{1.0, 2.0}}, {1.0, 2.0}, {{1.0, 2.0}}},
        {"longer on both sides", {{0.0, 4.0}}, {1.0, 2.0}, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 4.0}}},
        {"end under the winner", {{0.0, 2.0}}, {1.0, 3.0}, {{0.0, 1.0}, {1.0, 3.0}}},
        {"start under the winner", {{2.0, 4.0}}, {1.0, 3.0}, {{1.0, 3.0}, {3.0, 4.0}}},
        {"touching edges", {{0.0, 1.0}, {3.0, 4.0}}, {1.0, 3.0}, {{0.0, 1.0}, {1.0, 3.0}, {3.0, 4.0}}},
        {"tail under 1/1024 beat dropped", {{0.0, 4.0}}, {1.0, 4.0 - 1.0 / 2000.0}, {{0.0, 1.0}, {1.0, 4.0 - 1.0 / 2000.0}}},
        {"tail just over 1/1024 beat kept", {{0.0, 4.0}}, {1.0, 4.0 - 1.0 / 960.0},
         {{0.0, 1.0}, {1.0, 4.0 - 1.0 / 960.0}, {4.0 - 1.0 / 960.0, 4.0}}},
        {"several losers", {{0.0, 1.5}, {1.5, 2.5}, {2.5, 5.0}}, {1.0, 3.0}, {{0.0, 1.0}, {1.0, 3.0}, {3.0, 5.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        addRegions (c.others);
        // Added after the others and on top of them, so the lane does hold overlapping regions
        // until resolveOverlaps() runs.
        auto& winner = add (c.winner.first, c.winner.second - c.winner.first);

        resolveOverlaps (sequence, {&winner});

        EXPECT_EQ (spans(), quantised (c.expected));
        expectNoOverlap();
    }
}

TEST_F (CommandFixture, EveryTailOfALoserIsTrimmedAgainstTheOtherWinnersToo)
{
    // The right part split off by the first winner lies under the second, and then the third.
    addRegions ({{0.0, 8.0}});
    auto& a = add (1.0, 1.0);
    auto& b = add (3.0, 1.0);
    auto& c = add (5.0, 1.0);
    std::vector<EditorRegion*> winners{&a, &b, &c};

    // The first winner splits {0, 8} into {0, 1} and {2, 8}; the second must cut that new right
    // part into {2, 3} and {4, 8}, and the third cuts {4, 8} into {4, 5} and {6, 8}. Trimming only
    // the regions present at the start would leave {2, 8} lying under two winners.
    resolveOverlaps (sequence, winners);

    EXPECT_EQ (spans(), (Spans{{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 5.0}, {5.0, 6.0}, {6.0, 8.0}}));
}

//==============================================================================
TEST_F (CommandFixture, EachCommandNamesItsStep)
{
    addRegions ({{0.0, 1.0}, {2.0, 3.0}});

    // The cases run in this order on one lane that is not reset between them. The cut fills the
    // clipboard for the paste, the split then cuts the remaining {2, 3}, and resetting the
    // sequence leaves a region at beat 0 for the last case to select.
    const struct
    {
        // Also the value written to the probe property. It differs from case to case, so the write
        // is a real change; setting an equal value would not reach the undo manager.
        const char* expected;
        std::function<void()> command;
    } cases[] = {
        {"cut", [&] { select ({0.0}); lane->cutSelection(); }},
        {"paste", [&] { showEditCursorAtBeat (5.0); lane->paste(); }},
        {"split", [&] { showEditCursorAtBeat (2.5); lane->split(); }},
        {"duplicate", [&] { select ({2.0}); lane->duplicate(); }},
        {"resetRegionSequence", [&] { lane->resetRegionSequence(); }},
        {"resetAutomation", [&] { select ({0.0}); lane->resetAutomation(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        c.command();

        // A write right after the command joins its step, also when the command wrote nothing.
        sequence.getState().setProperty ("probe", c.expected, &session.undoManager);
        EXPECT_EQ (session.undoManager.getCurrentTransactionName(), juce::String (c.expected));
    }
}

TEST_F (CommandFixture, WithoutASequenceNothingHappens)
{
    addRegions ({{0.0, 1.0}});
    select ({0.0});
    lane->copySelection();
    // The clipboard is filled before the sequence is taken away, so that paste has something it
    // could put down and is stopped by the missing sequence alone.
    lane->setRegionSequence (nullptr);
    showEditCursorAtBeat (2.0);

    for (auto command : {&RegionSequenceEditor::cutSelection, &RegionSequenceEditor::eraseSelection,
                          &RegionSequenceEditor::paste, &RegionSequenceEditor::split, &RegionSequenceEditor::duplicate,
                          &RegionSequenceEditor::resetRegionSequence, &RegionSequenceEditor::resetAutomation})
        (lane.get()->*command)();

    EXPECT_EQ (spans(), (Spans{{0.0, 1.0}}));
    EXPECT_FALSE (session.undoManager.canUndo());
    // An empty name shows that no command even opened a step. This is stricter than canUndo(),
    // which stays false for a step that was opened and left empty.
    EXPECT_EQ (session.undoManager.getCurrentTransactionName(), juce::String());
}

//==============================================================================
TEST_F (CommandFixture, CutAndEraseOfASelectionOrATimeRange)
{
    const struct
    {
        const char* name;
        bool cut;
        std::vector<double> selected;
        std::pair<double, double> range; // (0, 0): no time range; either order
        // Cutting the range 0.5 to 5 shortens {0, 1} to {0, 0.5}, removes {2, 3} and leaves {5, 6}
        // of {4, 6}; the parts taken out make up the clipboard. The empty clipboard lists of the
        // erase rows are not compared.
        Spans lane, clipboard;
    } cases[] = {
        {"cut selection", true, {2.0, 0.0}, {}, {{4.0, 6.0}}, {{0.0, 1.0}, {2.0, 3.0}}},
        {"erase selection", false, {2.0}, {}, {{0.0, 1.0}, {4.0, 6.0}}, {}},
        {"cut range", true, {}, {0.5, 5.0}, {{0.0, 0.5}, {5.0, 6.0}}, {{0.5, 1.0}, {2.0, 3.0}, {4.0, 5.0}}},
        {"erase range", false, {}, {5.0, 0.5}, {{0.0, 0.5}, {5.0, 6.0}}, {}},
        {"erase range and not the selection", false, {0.0}, {1.5, 3.5}, {{0.0, 1.0}, {4.0, 6.0}}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        lane->clearTimeRange();
        addRegions ({{0.0, 1.0}, {2.0, 3.0}, {4.0, 6.0}});
        select (c.selected);

        // Tests for unequal bounds rather than ascending ones, so that the reversed range {5, 0.5}
        // is set too.
        if (c.range.first != c.range.second)
            lane->setTimeRange (c.range.first, c.range.second);

        const auto before = tree();
        // The counter runs on through all cases, so the check below needs its value from just
        // before the command.
        const auto resetUpdates = owner.resetToAutoUpdates;

        expectOneStep ([&] { c.cut ? lane->cutSelection() : lane->eraseSelection(); }, before);

        // The rig's check has to end with the command redone, because the lane read here is the
        // one after it.
        EXPECT_EQ (spans(), c.lane);
        EXPECT_FALSE (lane->hasTimeRange());
        EXPECT_TRUE (lane->getSelection().getNumSelected() == 0);
        EXPECT_GT (owner.resetToAutoUpdates, resetUpdates);

        if (c.cut)
        {
            EXPECT_EQ (spansOf (lane->getClipboard()), c.clipboard);
        }
    }
}

TEST_F (CommandFixture, TheCutRangeFromReversedBoundsStillStartsTheClipboard)
{
    addRegions ({{0.0, 4.0}});
    // The range given as 3 to 1 cuts beats 1 to 3. Pasting at 6 must shift the copy by 5 to {6,
    // 8}; with 3 taken as the clipboard's start, the shift would be 3 and the copy would land at
    // 4.
    lane->setTimeRange (3.0, 1.0);
    lane->cutSelection();
    showEditCursorAtBeat (6.0);
    lane->paste();

    EXPECT_EQ (spans(), (Spans{{0.0, 1.0}, {3.0, 4.0}, {6.0, 8.0}}));
}

TEST_F (CommandFixture, EraseIsAStepOfItsOwnWithoutAName)
{
    // Before the fix an erase joined the step before it: one undo took back both, and the
    // next edit dropped the earlier one from the history for good.
    addRegions ({{0.0, 1.0}, {2.0, 3.0}});
    auto* moved = sequence.getRegion (1);
    // Leaves a named step with one action in it, which is what the erase must not join.
    session.undoManager.beginNewTransaction ("move");
    moved->setPosition (4.0);
    const auto afterMove = tree();

    select ({0.0});
    lane->eraseSelection();
    EXPECT_EQ (session.undoManager.getCurrentTransactionName(), juce::String());
    EXPECT_EQ (spans(), (Spans{{4.0, 5.0}}));

    // Two undos tell the steps apart: the first must bring back the erased region and keep the
    // move, the second takes back the move.
    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_EQ (tree(), afterMove);
    EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String ("move"));

    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_EQ (spans(), (Spans{{0.0, 1.0}, {2.0, 3.0}}));
}

//==============================================================================
TEST_F (CommandFixture, CopyingATimeRangeLeavesTheLaneAndItsHistoryAsTheyWere)
{
    // A region with fades on both ends, cut through by the range on both sides, next to one
    // inside the range and one outside it.
    addRegions ({{0.0, 4.0}, {4.0, 5.0}, {6.0, 7.0}});
    auto& faded = *dynamic_cast<AudioRegion*> (sequence.getRegion (0));
    // Written without the undo manager, so the fades are part of the lane but not of its history.
    faded.getState().setProperty (AudioRegionIds::fadeInSeconds, 0.5, nullptr);
    faded.getState().setProperty (AudioRegionIds::fadeOutSeconds, 0.75, nullptr);
    session.undoManager.beginNewTransaction ("earlier step");
    // Keeps a step open with an action in it. A copy that wrote through the undo manager would
    // then show up in the action count or in the step's name.
    sequence.getRegion (2)->setMuted (true);
    const auto before = tree();
    const auto actions = session.undoManager.getNumActionsInCurrentTransaction();

    lane->setTimeRange (1.0, 5.5);
    lane->copySelection();

    EXPECT_EQ (tree(), before);
    // Catches what comparing the trees cannot: a change that was made through the undo manager and
    // then put back.
    EXPECT_EQ (session.undoManager.getNumActionsInCurrentTransaction(), actions);
    EXPECT_EQ (session.undoManager.getCurrentTransactionName(), juce::String ("earlier step"));
    EXPECT_TRUE (lane->hasTimeRange());
    EXPECT_EQ (spansOf (lane->getClipboard()), (Spans{{1.0, 4.0}, {4.0, 5.0}}));

    // The clipped copy keeps the fade-out it reaches and not the fade-in it does not.
    for (auto* copy : lane->getClipboard())
        if (copy->getPosition() == 1.0)
        {
            // A missing property reads as 0.0 as well, so this holds whether the copy's fade-in
            // was removed or set to zero.
            EXPECT_EQ ((double)copy->getState()[AudioRegionIds::fadeInSeconds], 0.0);
            EXPECT_EQ ((double)copy->getState()[AudioRegionIds::fadeOutSeconds], 0.75);
        }

    // The copies still belong to the lane's history once pasted.
    lane->clearTimeRange();
    showEditCursorAtBeat (8.0);
    // The earlier snapshot still serves because the copy changed nothing. The range began at beat
    // 1 and the cursor is at 8, so both copies move by 7.
    expectOneStep ([&] { lane->paste(); }, before);
    EXPECT_EQ (spans(), (Spans{{0.0, 4.0}, {4.0, 5.0}, {6.0, 7.0}, {8.0, 11.0}, {11.0, 12.0}}));
}

TEST_F (CommandFixture, CopyingASelectionKeepsTheSelectionAndTheLane)
{
    addRegions ({{0.0, 1.0}, {2.0, 3.0}});
    select ({2.0});
    const auto before = tree();

    lane->copySelection();

    EXPECT_EQ (tree(), before);
    EXPECT_FALSE (session.undoManager.canUndo());
    EXPECT_EQ (selectedSpans(), (Spans{{2.0, 3.0}}));
    EXPECT_EQ (spansOf (lane->getClipboard()), (Spans{{2.0, 3.0}}));
}

//==============================================================================
TEST_F (CommandFixture, PasteAtTheEditCursorWinsOverTheRegionsThere)
{
    // The clipboard holds one beat, {0, 1}. Pasted at 2.5 it takes the first half beat of {3, 5}
    // and leaves {3.5, 5}; pasted at 8 it splits {6, 12} into {6, 8} and {9, 12}.
    const struct
    {
        const char* name;
        double cursor;
        Spans expected;
    } cases[] = {
        {"empty place", 14.0, {{0.0, 1.0}, {3.0, 5.0}, {6.0, 12.0}, {14.0, 15.0}}},
        {"wholly covers one", 2.5, {{0.0, 1.0}, {2.5, 3.5}, {3.5, 5.0}, {6.0, 12.0}}},
        {"inside a longer one", 8.0, {{0.0, 1.0}, {3.0, 5.0}, {6.0, 8.0}, {8.0, 9.0}, {9.0, 12.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        addRegions ({{0.0, 1.0}, {3.0, 5.0}, {6.0, 12.0}});
        select ({0.0});
        lane->copySelection();
        showEditCursorAtBeat (c.cursor);

        expectOneStep ([&] { lane->paste(); }, tree());
        EXPECT_EQ (spans(), c.expected);
        expectNoOverlap();
    }
}

TEST_F (CommandFixture, PasteSelectsThePastedRegions)
{
    addRegions ({{0.0, 1.0}, {2.0, 3.0}, {8.0, 9.0}});
    select ({0.0, 2.0});
    lane->copySelection();
    // Selects another region before the paste, so the expectation can hold only if paste replaces
    // the selection. The copies keep the gap between them: both move by 4.
    select ({8.0});
    showEditCursorAtBeat (4.0);

    lane->paste();

    EXPECT_EQ (selectedSpans(), (Spans{{4.0, 5.0}, {6.0, 7.0}}));
}

TEST_F (CommandFixture, PasteWithoutAnEditCursorOrAClipboardChangesNothing)
{
    addRegions ({{0.0, 1.0}});
    const auto before = tree();

    // The two halves each lack one thing: first a cursor without a clipboard, then a clipboard
    // without a cursor.
    showEditCursorAtBeat (2.0);
    lane->paste(); // empty clipboard
    select ({0.0});
    lane->copySelection();
    lane->hideEditCursor();
    lane->paste();

    EXPECT_EQ (tree(), before);
    // The name and the empty history agree: paste opens its step before it finds that there is
    // nothing to do, and a step without actions cannot be undone.
    EXPECT_EQ (session.undoManager.getCurrentTransactionName(), juce::String ("paste"));
    EXPECT_FALSE (session.undoManager.canUndo());
}

//==============================================================================
TEST_F (CommandFixture, SplitAtTheTimeRangeOrTheEditCursor)
{
    const struct
    {
        const char* name;
        juce::Range<double> range; // (0, 0): none
        double cursor;             // negative: hidden
        Spans expected;
        bool changed;
    } cases[] = {
        {"time range", {1.0, 3.0}, -1.0, {{0.0, 1.0}, {1.0, 3.0}, {3.0, 4.0}}, true},
        {"edit cursor", {}, 2.5, {{0.0, 2.5}, {2.5, 4.0}}, true},
        {"range wins over the cursor", {1.0, 2.0}, 3.0, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 4.0}}, true},
        {"no region there", {}, 6.0, {{0.0, 4.0}}, false},
        {"neither", {}, -1.0, {{0.0, 4.0}}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        lane->clearTimeRange();
        lane->hideEditCursor();
        addRegions ({{0.0, 4.0}});

        // A default range ends at 0 and stands for none. The cursor below uses a negative value
        // for that, as beat 0 is a valid place for it.
        if (c.range.getEnd() > 0.0)
            lane->setTimeRange (c.range);

        if (c.cursor >= 0.0)
            showEditCursorAtBeat (c.cursor);

        const auto before = tree();
        const auto updates = owner.resetToAutoUpdates;

        // The one-step check needs a step it can undo, so the cases that change nothing just run
        // the command.
        if (c.changed)
            expectOneStep ([&] { lane->split(); }, before);
        else
            lane->split();

        EXPECT_EQ (spans(), c.expected);
        EXPECT_FALSE (lane->hasTimeRange());
        // Checks both directions: the owner is told when the lane changed and is not told when it
        // did not.
        EXPECT_EQ (owner.resetToAutoUpdates > updates, c.changed);
    }
}

//==============================================================================
TEST_F (CommandFixture, DuplicatingASelectionPlacesCopiesAfterItAndWidensTheView)
{
    addRegions ({{0.0, 1.0}, {2.0, 4.0}, {5.0, 7.0}});
    view.setVisibleRange (0.0, 1.0); // 2 beats
    // The selection reaches from 0 to 4, so its copies move by 4: {0, 1} to {4, 5} and {2, 4} to
    // {6, 8}. The latter trims {5, 7} to {5, 6}. Picking the later region first shows that the
    // shift does not depend on the order of selection.
    select ({2.0, 0.0});
    const auto before = tree();

    lane->duplicate();

    EXPECT_EQ (spans(), (Spans{{0.0, 1.0}, {2.0, 4.0}, {4.0, 5.0}, {5.0, 6.0}, {6.0, 8.0}}));
    EXPECT_EQ (selectedSpans(), (Spans{{4.0, 5.0}, {6.0, 8.0}}));
    EXPECT_EQ (view.getVisibleStart(), 0.0);
    EXPECT_EQ (view.getVisibleEnd(), 4.0); // beat 8
    // Comes last because it undoes and redoes the command; the selection and the view above are
    // read as the command itself left them.
    expectOneStep (before);
}

TEST_F (CommandFixture, DuplicatingATimeRangeCopiesItsPartAndMovesTheRange)
{
    addRegions ({{0.0, 4.0}});

    lane->setTimeRange (1.0, 3.0);
    expectOneStep ([&] { lane->duplicate(); }, tree());

    // The part from 1 to 3 is copied to 3 to 5, which trims the original's last beat. The time
    // range then covers the copy, and nothing is selected, unlike after duplicating a selection.
    EXPECT_EQ (spans(), (Spans{{0.0, 3.0}, {3.0, 5.0}}));
    EXPECT_TRUE (lane->hasTimeRange());
    EXPECT_EQ (lane->getTimeRange(), juce::Range<double> (3.0, 5.0));
    EXPECT_TRUE (lane->getSelection().getNumSelected() == 0);
}

TEST_F (CommandFixture, DuplicatingNothingChangesNothing)
{
    addRegions ({{0.0, 1.0}});
    const auto before = tree();

    lane->duplicate();

    EXPECT_EQ (tree(), before);
    EXPECT_FALSE (session.undoManager.canUndo());
}

//==============================================================================
TEST_F (CommandFixture, AfterMovesThatReorderRegionsUndoAndRedoReachTheRightRegions)
{
    // Moving the first region past the others leaves the list order behind the time order, so
    // a command that finds regions by index instead of by tree would undo the wrong one.
    const struct
    {
        const char* name;
        std::function<void (RegionSequenceEditor&)> command;
        // After the move the list runs 8, 2, 4. Duplicating the regions at 8 and 2 spans beats 2
        // to 9, so the copies move by 7, to 9 and 15.
        Spans expected;
    } cases[] = {
        {"cut", [this] (RegionSequenceEditor& l) { select ({2.0}); l.cutSelection(); }, {{4.0, 5.0}, {8.0, 9.0}}},
        {"paste", [this] (RegionSequenceEditor& l) { select ({8.0}); l.copySelection(); showEditCursorAtBeat (4.5); l.paste(); },
         {{2.0, 3.0}, {4.0, 4.5}, {4.5, 5.5}, {8.0, 9.0}}},
        {"duplicate", [this] (RegionSequenceEditor& l) { select ({8.0, 2.0}); l.duplicate(); },
         {{2.0, 3.0}, {4.0, 5.0}, {8.0, 9.0}, {9.0, 10.0}, {15.0, 16.0}}},
        {"erase", [this] (RegionSequenceEditor& l) { select ({4.0}); l.eraseSelection(); }, {{2.0, 3.0}, {8.0, 9.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        lane->deselectAll();
        addRegions ({{0.0, 1.0}, {2.0, 3.0}, {4.0, 5.0}});
        session.undoManager.beginNewTransaction ("move");
        sequence.getRegion (0)->setPosition (8.0);
        // Closes the move's step, so that the command's changes cannot be counted as part of it.
        session.undoManager.beginNewTransaction();
        const auto afterMove = tree();

        expectOneStep ([&] { c.command (*lane); }, afterMove);
        EXPECT_EQ (spans(), c.expected);
        expectNoOverlap();

        // One more undo takes back the move, and only that.
        session.undoManager.undo();
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (spans(), (Spans{{0.0, 1.0}, {2.0, 3.0}, {4.0, 5.0}}));
    }
}

//==============================================================================
TEST_F (CommandFixture, ResetSequenceLeavesTheFactoryRegionAsOneStep)
{
    addRegions ({{0.0, 1.0}, {2.0, 3.0}, {4.0, 5.0}});

    expectOneStep ([&] { lane->resetRegionSequence(); }, tree());

    // Asserted rather than expected, since the checks below read region 0.
    ASSERT_EQ (sequence.getNumRegions(), 1);
    EXPECT_EQ (sequence.getRegion (0)->getPosition(), 0.0);
    EXPECT_EQ (sequence.getRegion (0)->getLength(), AudioRegionFactory::placeholderLength);
}
} // namespace regioncommandstest
