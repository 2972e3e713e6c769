/*
 * Checks regions on a time line, each an object over one child of a ValueTree, and the sequence
 * that keeps one object per child in the same order. Edits go into the trees, recorded when there
 * is an undo manager, and the sequence follows the changes of its tree. Undo, redo and direct tree
 * edits therefore reach the objects the same way, and the factory builds objects for trees that
 * come back. Tests that undo an edit start a new transaction before it, since undo would otherwise
 * take back the setup too.
 */
#include <editor/region_ordering.h>
#include <editor/region_sequence.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
/** The smallest region kind: the base behaviour and nothing else. */
class PlainRegion : public EditorRegion
{
public:
    using EditorRegion::EditorRegion;

    std::unique_ptr<EditorRegion> clone (bool detached) const override
    {
        // The tree is copied deeply, so edits of the clone do not reach the original. A detached
        // clone also gets no undo manager, so its edits are not recorded.
        return std::make_unique<PlainRegion> (state.createCopy(), detached ? nullptr : undoManager);
    }

    void renderInto (EditorAudio&) override {}
};

class PlainRegionFactory : public RegionFactory
{
public:
    // Counted because it is the path for trees that arrive without an object, as after an undo.
    // Regions handed in ready-made must leave created at 0.
    std::unique_ptr<EditorRegion> createRegion (juce::ValueTree tree, juce::UndoManager* um) override
    {
        ++created;
        return std::make_unique<PlainRegion> (tree, um);
    }

    std::unique_ptr<EditorRegion> createNewRegion (juce::UndoManager* um) override
    {
        juce::ValueTree tree (RegionIds::region);
        // A length has to be set, because a region of length 0 is not valid. The position is left
        // out and reads as 0.
        tree.setProperty (RegionIds::length, 1.0, nullptr);
        return std::make_unique<PlainRegion> (tree, um);
    }

    int created = 0;
};

std::unique_ptr<EditorRegion> makeRegion (double position, double length, juce::UndoManager* um = nullptr)
{
    // Values are written straight into the tree, not through the region's setters, so a test can
    // also store a start that is not a number. No undo manager is used, so an undo takes back the
    // adding of the region and not its making.
    juce::ValueTree tree (RegionIds::region);
    tree.setProperty (RegionIds::playbackPosition, position, nullptr);
    tree.setProperty (RegionIds::length, length, nullptr);
    return std::make_unique<PlainRegion> (tree, um);
}

struct Span
{
    double start, end;
    // Exact comparison works because positions and ends lie on the quantisation grid and both
    // sides are rounded the same way.
    bool operator== (const Span& other) const { return start == other.start && end == other.end; }
};

// Lets gtest print spans readably when a comparison fails.
std::ostream& operator<< (std::ostream& os, const Span& s)
{
    return os << "[" << s.start << ", " << s.end << ")";
}

/** Which spans the objects of the list show, in list order. */
std::vector<Span> spansOf (const RegionSequence& sequence)
{
    std::vector<Span> spans;

    for (int i = 0; i < sequence.getNumRegions(); ++i)
        spans.push_back ({ sequence.getRegion (i)->getPosition(), sequence.getRegion (i)->getEnd() });

    return spans;
}

/** Which spans the children of the tree hold, in tree order. */
std::vector<Span> treeSpansOf (const RegionSequence& sequence)
{
    std::vector<Span> spans;

    // Reads the properties without going through the region objects, which makes it an independent
    // check on spansOf. The end is quantised as getEnd does it, or 0.1 + 0.2 would differ from it
    // in the last bits.
    for (auto child : sequence.getState())
    {
        const double position = child[RegionIds::playbackPosition];
        const double length = child[RegionIds::length];
        spans.push_back ({ position, EditorRegion::quantise (position + length) });
    }

    return spans;
}

/** Object i must wrap child i: anything else lets a later edit reach the wrong region. */
void expectListFollowsTree (const RegionSequence& sequence)
{
    // The loop needs equal counts, so this leaves the helper early; the calling test goes on. A
    // sequence holding a child that is not a region does not meet this condition.
    ASSERT_EQ (sequence.getNumRegions(), sequence.getState().getNumChildren());

    // ValueTree compares identity here, not content: a region over an equal copy of the child
    // would fail.
    for (int i = 0; i < sequence.getNumRegions(); ++i)
        EXPECT_EQ (sequence.getRegion (i)->getState(), sequence.getState().getChild (i)) << "index " << i;
}

class ChangeCounter : public RegionSequence::Listener
{
public:
    void sequenceChanged (RegionSequence&) override { ++changes; }
    void regionAboutToBeRemoved (RegionSequence&, EditorRegion& region) override
    {
        // The position is read during the call, while the region still exists; keeping the pointer
        // would leave it dangling.
        removedPositions.push_back (region.getPosition());
    }

    int changes = 0;
    std::vector<double> removedPositions;
};

struct SequenceFixture : public ::testing::Test
{
    SequenceFixture() { sequence.addListener (&counter); }

    void add (double position, double length)
    {
        sequence.addRegion (makeRegion (position, length, &undoManager), true);
    }

    void newTransaction() { undoManager.beginNewTransaction(); }

    // The sequence gets pointers to the undo manager and the factory, so both are declared before
    // it and destroyed after it.
    juce::UndoManager undoManager;
    PlainRegionFactory factory;
    RegionSequence sequence { &factory, &undoManager };
    ChangeCounter counter;
};

//==============================================================================
TEST (RegionQuantisation, PositionsLengthsAndEndsLieOnTheGrid)
{
    struct Case
    {
        double position, length;
        double storedPosition, storedLength, end;
    };

    // One step of the grid, so 1.0 is 96000 steps and 0.1 is 9600.
    constexpr double step = 1.0 / 96000.0;
    const Case cases[] = {
        { 1.0, 2.0, 1.0, 2.0, 3.0 },
        { 0.5 * step, 1.0, step, 1.0, 1.0 + step },                      // half a step rounds up
        { -0.5 * step, 1.0, -step, 1.0, 1.0 - step },                    // and away from zero below it
        { 0.4 * step, 0.4 * step, 0.0, 0.0, 0.0 },
        { 0.1, 0.2, 9600.0 / 96000.0, 19200.0 / 96000.0, 28800.0 / 96000.0 }, // end 0.3, not 0.30000000000000004
        { 2.0, -3.0, 2.0, 0.0, 2.0 },                                    // a negative length is stored as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.position << " + " << c.length);
        auto region = makeRegion (0.0, 0.0);
        region->setPosition (c.position);
        region->setLength (c.length);
        EXPECT_EQ (region->getPosition(), c.storedPosition);
        EXPECT_EQ (region->getLength(), c.storedLength);
        EXPECT_EQ (region->getEnd(), c.end);
    }

    // This region gets its values through the tree, not the setters. The plain sum of 0.1 and 0.2
    // is slightly above 0.3, and rounding brings both to step 28800.
    auto region = makeRegion (0.1, 0.2);
    EXPECT_EQ (region->getEnd(), EditorRegion::quantise (0.3));
}

TEST (RegionQuantisation, NewTreesGetMutedAndMissingValuesReadZero)
{
    juce::ValueTree tree (RegionIds::region);
    // The local tree and the region share the same data, so a property added by the constructor
    // shows up in the local tree.
    PlainRegion region (tree, nullptr);

    EXPECT_TRUE (tree.hasProperty (RegionIds::muted));
    EXPECT_FALSE (region.isMuted());
    EXPECT_EQ (region.getPosition(), 0.0);
    EXPECT_EQ (region.getLength(), 0.0);
    EXPECT_FALSE (region.isValid());
}

//==============================================================================
TEST (RegionOrdering, InsertIndexComesAfterEqualStarts)
{
    struct Case
    {
        std::vector<double> existing;
        double position;
        int expected;
    };

    // With several equal starts the index lies behind one of them, not necessarily behind the
    // last: four starts of 1.0 give 1, while 1.0 among 0, 1, 1, 2, 3 gives 3. The search relies on
    // a list that is already sorted.
    const Case cases[] = {
        { { 0.0, 4.0, 8.0 }, 4.0, 2 },
        { {}, 3.0, 0 },
        { { 1.0, 2.0, 3.0 }, 0.5, 0 },
        { { 1.0, 2.0, 3.0 }, 9.0, 3 },
        { { 1.0, 2.0, 3.0 }, 2.5, 2 },
        { { 1.0, 1.0, 1.0, 1.0 }, 1.0, 1 }, // right after the first equal start the search meets
        { { 0.0, 1.0, 1.0, 2.0, 3.0 }, 1.0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "insert " << c.position << " among " << c.existing.size());
        juce::OwnedArray<EditorRegion> list;

        // The owned array takes over the region, so the unique pointer has to let go of it.
        for (auto position : c.existing)
            list.add (makeRegion (position, 1.0).release());

        EXPECT_EQ (findRegionInsertIndex (list, *makeRegion (c.position, 1.0), list.size()), c.expected);
    }
}

TEST (RegionOrdering, SortAndCompareTreatMissingStartAsZero)
{
    juce::OwnedArray<EditorRegion> list;

    for (auto position : { 3.0, 1.0, std::nan (""), 2.0 })
        list.add (makeRegion (position, 1.0).release());

    list.add (new PlainRegion (juce::ValueTree (RegionIds::region), nullptr)); // no start at all

    // Index 4 is the region without a start. It counts as 0, so it comes before 1.0 and equals a
    // region that really starts at 0.
    EXPECT_EQ (compareRegionsByPlaybackPosition (*list[4], *list[1]), -1);
    EXPECT_EQ (compareRegionsByPlaybackPosition (*list[0], *list[1]), 1);
    EXPECT_EQ (compareRegionsByPlaybackPosition (*list[4], *makeRegion (0.0, 1.0)), 0);

    // The last index is inclusive, so size - 1 covers the whole list.
    sortRegions (list, list.size() - 1);
    const double expected[] = { 0.0, 1.0, 2.0, 3.0 };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (list[i]->getPosition(), expected[i]);

    EXPECT_TRUE (std::isnan (list[4]->getPosition())); // a start that is not a number goes last

    // Only the entries up to lastIndex are sorted.
    juce::Array<EditorRegion*> pointers { list[3], list[2], list[1], list[0] };
    // Sorts the entries 0 and 1 of 3, 2, 1, 0, which gives 2, 3, 1, 0: the smaller starts further
    // back must stay where they are.
    sortRegions (pointers, 1);
    EXPECT_EQ (pointers[0]->getPosition(), 2.0);
    EXPECT_EQ (pointers[1]->getPosition(), 3.0);
    EXPECT_EQ (pointers[2]->getPosition(), 1.0);
}

//==============================================================================
TEST_F (SequenceFixture, AddingKeepsListAndTreeSortedAndRefusesInvalidRegions)
{
    add (4.0, 1.0);
    add (0.0, 2.0);
    add (8.0, 1.0);
    add (4.0, 0.5); // same start as one region: goes right after it
    add (2.0, 0.0); // not valid: dropped, nothing recorded

    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 2 }, { 4, 5 }, { 4, 4.5 }, { 8, 9 } }));
    expectListFollowsTree (sequence);
    // Five regions were added but four changes told, because the refused one of length 0 sends no
    // message.
    EXPECT_EQ (counter.changes, 4);
    EXPECT_EQ (factory.created, 0); // the objects handed in were kept, none were rebuilt
}

TEST_F (SequenceFixture, RegionAtAnEdgeBelongsToTheRegionStartingThere)
{
    add (0.0, 2.0);
    add (2.0, 1.0);
    add (5.0, 1.0);
    add (7.0, 200.0 / 96000.0); // valid, but shorter than a split keeps

    struct Case
    {
        double time;
        double expectedStart; // NaN: none
    };

    const auto none = std::nan ("");
    // A region covers its start but not its end. Time 2.0 is the end of the first and the start of
    // the second, so the second is found; 3.0 ends a region with a gap behind it, so none is.
    const Case cases[] = {
        { -0.001, none }, { 0.0, 0.0 }, { 1.999, 0.0 }, { 2.0, 2.0 }, { 3.0, none },
        { 4.0, none },    { 5.0, 5.0 }, { 6.0, none },  { 7.0, 7.0 }, { EditorRegion::quantise (7.0 + 200.0 / 96000.0), none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time);
        auto* region = sequence.getRegionAt (c.time);

        if (std::isnan (c.expectedStart))
        {
            EXPECT_EQ (region, nullptr);
        }
        else
        {
            ASSERT_NE (region, nullptr);
            EXPECT_EQ (region->getPosition(), c.expectedStart);
        }
    }

    EXPECT_EQ (sequence.getRange(), juce::Range<double> (0.0, EditorRegion::quantise (7.0 + 200.0 / 96000.0)));
    sequence.clear (true);
    EXPECT_EQ (sequence.getRange(), juce::Range<double>());
}

TEST_F (SequenceFixture, SplitTableWithUndoAndRedo)
{
    // 1/128 is 750 grid steps, so it is stored exactly and the expected spans can be compared
    // without a tolerance. A split keeps pieces from 1/64 on, which is 1500 steps.
    constexpr double tiny = 1.0 / 128.0; // under the 1/64 beat a split keeps

    struct Case
    {
        const char* name;
        double time;
        // These tell which of the two returned pointers are set. Left is null when the piece
        // before the split is too short to keep, right when no second piece was made. At a
        // region's very start nothing is split and the whole region comes back as left.
        bool leftKept, rightMade;
        std::vector<Span> after;
    };

    const Case cases[] = {
        { "middle", 1.0, true, true, { { 0, 1 }, { 1, 2 }, { 2, 4 } } },
        { "at the start", 0.0, true, false, { { 0, 2 }, { 2, 4 } } },
        { "at the end of the last region", 4.0, false, false, { { 0, 2 }, { 2, 4 } } },
        { "just after a start", 2.0 + tiny, false, true, { { 0, 2 }, { 2 + tiny, 4 } } },
        { "just before an end", 4.0 - tiny, true, false, { { 0, 2 }, { 2, 4 - tiny } } },
        { "off the grid", 1.0 + 0.3 / 96000.0, true, true, { { 0, 1 }, { 1, 2 }, { 2, 4 } } },
        { "in a gap", 9.0, false, false, { { 0, 2 }, { 2, 4 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (false);
        // Clearing the history after the sequence keeps an undo in this case from reaching into
        // the one before.
        undoManager.clearUndoHistory();
        add (0.0, 2.0);
        add (2.0, 2.0);
        newTransaction();
        const auto before = spansOf (sequence);

        const auto [left, right] = sequence.splitAt (c.time);

        EXPECT_EQ (left != nullptr, c.leftKept);
        EXPECT_EQ (right != nullptr, c.rightMade);
        EXPECT_EQ (spansOf (sequence), c.after);
        expectListFollowsTree (sequence);

        if (right != nullptr)
        {
            EXPECT_EQ (sequence.getRegionAt (right->getPosition()), right);
        }

        // Has to leave before the undo: without a recorded split, undo would take back the
        // transaction before it, which added the two regions.
        if (spansOf (sequence) == before)
            continue; // nothing to undo

        // Undo gives the trees back and the sequence builds objects for them from the factory.
        undoManager.undo();
        EXPECT_EQ (spansOf (sequence), before);
        expectListFollowsTree (sequence);

        undoManager.redo();
        EXPECT_EQ (spansOf (sequence), c.after);
        expectListFollowsTree (sequence);
    }
}

TEST_F (SequenceFixture, CutOutAcrossSeveralRegions)
{
    struct Case
    {
        const char* name;
        double cutStart, cutEnd;
        std::vector<Span> after;
    };

    // Regions at [0, 2), [2, 4), [4, 6), [8, 12).
    const Case cases[] = {
        { "across three, trimming the outer ones", 1.0, 5.0, { { 0, 1 }, { 5, 6 }, { 8, 12 } } },
        { "inside one: it splits in two", 9.0, 10.0, { { 0, 2 }, { 2, 4 }, { 4, 6 }, { 8, 9 }, { 10, 12 } } },
        { "exactly one region", 2.0, 4.0, { { 0, 2 }, { 4, 6 }, { 8, 12 } } },
        { "in a gap", 6.5, 7.5, { { 0, 2 }, { 2, 4 }, { 4, 6 }, { 8, 12 } } },
        { "touching edges only", 6.0, 8.0, { { 0, 2 }, { 2, 4 }, { 4, 6 }, { 8, 12 } } },
        { "everything", -1.0, 20.0, {} },
        { "the start of one", 7.0, 9.5, { { 0, 2 }, { 2, 4 }, { 4, 6 }, { 9.5, 12 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (false);
        undoManager.clearUndoHistory();

        for (auto [position, length] : { std::pair { 0.0, 2.0 }, { 2.0, 2.0 }, { 4.0, 2.0 }, { 8.0, 4.0 } })
            add (position, length);

        newTransaction();
        const auto before = spansOf (sequence);
        const juce::Range<double> cut (c.cutStart, c.cutEnd);

        std::vector<std::unique_ptr<EditorRegion>> remainders;

        // The second pieces are collected first and added afterwards, since adding inside the loop
        // would change the indices it runs over. cutOut returns a piece when the cut lies inside
        // the region: cutting [9, 10) from [8, 12) leaves [8, 9) and returns [10, 12).
        for (int i = 0; i < sequence.getNumRegions(); ++i)
            if (auto rest = sequence.getRegion (i)->cutOut (cut))
                remainders.push_back (std::move (rest));

        for (auto& rest : remainders)
            sequence.addRegion (std::move (rest), true);

        // Needed after the cuts: regions the cut covers completely are still in the list until
        // this call. With a cut of [-1, 20) it is what empties the sequence.
        sequence.removeShortRegions();

        EXPECT_EQ (spansOf (sequence), c.after);
        expectListFollowsTree (sequence);

        if (spansOf (sequence) == before)
            continue; // nothing to undo

        undoManager.undo();
        EXPECT_EQ (spansOf (sequence), before);
        expectListFollowsTree (sequence);
    }
}

TEST (RegionCutOut, RegionFormMatchesRangeForm)
{
    auto region = makeRegion (0.0, 4.0);
    const auto cutter = makeRegion (1.0, 1.0);

    // The cutter stands for its own span [1, 2), so [0, 4) shrinks to [0, 1) and the part from 2
    // on is returned.
    auto right = region->cutOut (*cutter);
    ASSERT_NE (right, nullptr);
    EXPECT_EQ (region->getEnd(), 1.0);
    EXPECT_EQ (right->getPosition(), 2.0);
    EXPECT_EQ (right->getEnd(), 4.0);
}

TEST_F (SequenceFixture, RemovalAfterReorderDeletesTheRightRegion)
{
    add (0.0, 1.0);
    add (2.0, 1.0);
    add (4.0, 1.0);

    // Moving a region re-sorts nothing: the list and the tree are both out of start order now.
    newTransaction();
    // The starts are now 6, 2, 4 in the list and the tree alike. Sorting has to reorder both
    // together, or an index would mean different regions in each.
    sequence.getRegion (0)->setPosition (6.0);
    sequence.sortRegions();

    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 2, 3 }, { 4, 5 }, { 6, 7 } }));
    EXPECT_EQ (treeSpansOf (sequence), spansOf (sequence));
    expectListFollowsTree (sequence);

    // Removing a region by its tree (what an undo of its insertion does) must delete that one.
    newTransaction();
    auto* middle = sequence.getRegionAt (4.5);
    ASSERT_NE (middle, nullptr);
    // The region is deleted by this call, so middle must not be used after it. The listener's
    // record of 4.0 shows which one went.
    sequence.removeRegion (middle);

    EXPECT_EQ (counter.removedPositions, (std::vector<double> { 4.0 }));
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 2, 3 }, { 6, 7 } }));
    expectListFollowsTree (sequence);

    undoManager.undo(); // the region comes back as a new object at its tree index
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 2, 3 }, { 4, 5 }, { 6, 7 } }));
    expectListFollowsTree (sequence);

    undoManager.undo(); // the sort and the move are undone together
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 1 }, { 2, 3 }, { 4, 5 } }));
    expectListFollowsTree (sequence);

    // A tree edit made behind the sequence's back (a reorder of the children) is followed too.
    sequence.getState().moveChild (0, 2, nullptr);
    EXPECT_EQ (treeSpansOf (sequence), spansOf (sequence));
    expectListFollowsTree (sequence);

    // The move above turned the starts 0, 2, 4 into 2, 4, 0, so child 1 is the region at 4.0. Both
    // edits pass no undo manager and are not recorded.
    sequence.getState().removeChild (1, nullptr);
    EXPECT_EQ (counter.removedPositions.back(), 4.0);
    EXPECT_EQ (treeSpansOf (sequence), spansOf (sequence));
}

TEST_F (SequenceFixture, UndoAndRedoRebuildObjectsFromTrees)
{
    add (0.0, 1.0);
    add (2.0, 1.0);
    add (4.0, 1.0);
    newTransaction();

    auto* removed = sequence.getRegion (1);
    sequence.removeRegion (removed);
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 1 }, { 4, 5 } }));

    undoManager.undo();
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 1 }, { 2, 3 }, { 4, 5 } }));
    // One object was built, for the tree that came back; the other two regions kept theirs.
    EXPECT_EQ (factory.created, 1);
    expectListFollowsTree (sequence);

    // A property edit undone reaches the rebuilt object through its tree.
    newTransaction();
    // Both edits fall into one transaction, so the single undo below takes back the length and the
    // muting.
    sequence.getRegion (1)->setLength (0.25);
    sequence.getRegion (1)->setMuted (true);
    undoManager.undo();
    EXPECT_EQ (sequence.getRegion (1)->getLength(), 1.0);
    EXPECT_FALSE (sequence.getRegion (1)->isMuted());

    undoManager.redo();
    EXPECT_EQ (sequence.getRegion (1)->getLength(), 0.25);

    // Clearing and undoing it gives every region back.
    newTransaction();
    // The length of 0.25 has been redone by now, so undoing the clear must bring back [2, 2.25)
    // and not the original span.
    sequence.clear (true);
    EXPECT_EQ (sequence.getNumRegions(), 0);
    undoManager.undo();
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 1 }, { 2, 2.25 }, { 4, 5 } }));
    expectListFollowsTree (sequence);
}

TEST_F (SequenceFixture, SetStateLoadsTreesAndIgnoresForeignChildren)
{
    add (0.0, 1.0);

    juce::ValueTree loaded (RegionIds::sequence);

    // Appended with the later start first, so that any sorting while loading would show.
    for (auto position : { 3.0, 1.0 })
    {
        juce::ValueTree child (RegionIds::region);
        child.setProperty (RegionIds::playbackPosition, position, nullptr);
        child.setProperty (RegionIds::length, 1.0, nullptr);
        loaded.appendChild (child, nullptr);
    }

    const auto changesBefore = counter.changes;
    sequence.setState (loaded);

    // Loading a whole state tells the listeners once, not once for every region in it.
    EXPECT_EQ (counter.changes, changesBefore + 1);
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 3, 4 }, { 1, 2 } })); // tree order, not sorted
    expectListFollowsTree (sequence);

    // Handing a sequence its own tree again keeps the regions.
    sequence.setState (sequence.getState());
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 3, 4 }, { 1, 2 } }));

    // Another type never gets an object.
    sequence.getState().appendChild (juce::ValueTree ("somethingElse"), nullptr);
    // The tree now has three children and the list two objects, so from here on a child's index is
    // no longer always the index of its region.
    EXPECT_EQ (sequence.getNumRegions(), 2);

    // A region appended behind the sequence's back gets an object after the others.
    juce::ValueTree extra (RegionIds::effectregion);
    extra.setProperty (RegionIds::length, 2.0, nullptr);
    sequence.getState().appendChild (extra, nullptr);
    // The new region is child 3 of the tree but object 2 of the list, as the foreign child before
    // it has none. It also shows that an effect region's type is accepted.
    ASSERT_EQ (sequence.getNumRegions(), 3);
    EXPECT_EQ (sequence.getRegion (2)->getState(), extra);
}

TEST_F (SequenceFixture, DetachedCloneEditsOutsideTheUndoHistory)
{
    add (0.0, 1.0);
    add (2.0, 1.0);
    newTransaction();

    auto copy = sequence.clone (true);
    ASSERT_EQ (copy->getNumRegions(), 2);
    EXPECT_EQ (copy->getUndoManager(), nullptr);

    copy->getRegion (0)->setLength (0.5);
    copy->removeRegion (copy->getRegion (1));
    copy->addRegion (makeRegion (5.0, 1.0), true);

    // The new transaction started above makes the count begin at 0, so any recorded edit of the
    // copy would show here.
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (spansOf (sequence), (std::vector<Span> { { 0, 1 }, { 2, 3 } }));
    EXPECT_EQ (spansOf (*copy), (std::vector<Span> { { 0, 0.5 }, { 5, 6 } }));
}

TEST_F (SequenceFixture, ListenersAreToldLastFirstAndMayLeaveDuringTheCall)
{
    struct Recorder : public RegionSequence::Listener
    {
        Recorder (std::vector<int>& log, int idToUse) : calls (log), id (idToUse) {}
        void sequenceChanged (RegionSequence& s) override
        {
            calls.push_back (id);

            // Leaving from inside the call must neither skip nor repeat the listeners still to be
            // told.
            if (leaveWhenCalled)
                s.removeListener (this);
        }

        std::vector<int>& calls;
        int id;
        bool leaveWhenCalled = false;
    };

    std::vector<int> calls;
    Recorder first (calls, 1), second (calls, 2);
    second.leaveWhenCalled = true;
    sequence.removeListener (&counter);
    sequence.addListener (&first);
    sequence.addListener (&second);
    sequence.addListener (&second); // held once
    sequence.addListener (nullptr);

    const auto countBefore = sequence.getChangeCount();
    sequence.sendChangeMessage();
    sequence.sendChangeMessage();

    // The first message reaches 2 and then 1, the second 1 alone, because 2 has left. Adding 2
    // twice gave it no second call, and the null listener was ignored.
    EXPECT_EQ (calls, (std::vector<int> { 2, 1, 1 }));
    EXPECT_EQ (sequence.getChangeCount(), countBefore + 2);
    // This recorder is a local of the test while the sequence belongs to the fixture and outlives
    // it, so it has to be taken off the list here.
    sequence.removeListener (&first);
}

TEST_F (SequenceFixture, EveryWayARegionGoesTellsItsListenersWhileItsBaseIsStillThere)
{
    // What a view keeps for a region (its component) must go with it, however it goes.
    struct Watcher : public EditorRegion::Listener
    {
        void regionChanged (EditorRegion&) override {}
        void regionBeingDeleted (EditorRegion& region) override
        {
            // Reading the position works only while the region's base and its tree are intact, so
            // the recorded value proves that the call comes early enough.
            positions.push_back (region.getPosition());
            region.removeListener (this); // may leave during the call
        }

        std::vector<double> positions;
    };

    // Each entry makes the region go by a different path, and all have to end in exactly one call.
    // The undo entry needs the region's adding to be a transaction of its own, which the loop
    // provides.
    const struct
    {
        const char* name;
        std::function<void (RegionSequence&, EditorRegion&)> makeItGo;
    } cases[] = {
        { "removed", [] (RegionSequence& s, EditorRegion& r) { s.removeRegion (&r); } },
        { "its tree removed", [] (RegionSequence&, EditorRegion& r) { r.removeFromSequence(); } },
        { "its adding undone", [this] (RegionSequence&, EditorRegion&) { undoManager.undo(); } },
        { "the sequence cleared", [] (RegionSequence& s, EditorRegion&) { s.clear (true); } },
        { "another state loaded", [] (RegionSequence& s, EditorRegion&) { s.setState ({}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (false);
        newTransaction();
        add (3.0, 1.0);
        Watcher watcher;
        sequence.getRegion (0)->addListener (&watcher);
        // The region passed in is deleted during this call, so afterwards only the watcher's
        // record of it can be read.
        c.makeItGo (sequence, *sequence.getRegion (0));
        EXPECT_EQ (sequence.getNumRegions(), 0);
        EXPECT_EQ (watcher.positions, (std::vector<double> { 3.0 }));
    }

    // A region no sequence holds, and the regions of a sequence that is deleted.
    Watcher loose, held;
    auto copy = makeRegion (5.0, 1.0);
    copy->addListener (&loose);
    copy.reset();
    EXPECT_EQ (loose.positions, (std::vector<double> { 5.0 }));

    // Without an undo manager nothing else takes part: deleting the sequence deletes its regions,
    // and each of them tells its own listeners.
    auto doomed = std::make_unique<RegionSequence> (&factory, nullptr);
    doomed->addRegion (makeRegion (7.0, 1.0), false);
    doomed->getRegion (0)->addListener (&held);
    doomed.reset();
    EXPECT_EQ (held.positions, (std::vector<double> { 7.0 }));
}

TEST_F (SequenceFixture, TrimsAndResizeKeepTheEndWhereAsked)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorRegion&)> edit;
        Span expected;
    };

    // All start from [2, 6). A trim at a time outside the region changes nothing, and a resize to
    // 1 that keeps the end moves the start to 6 - 1 = 5.
    const Case cases[] = {
        { "trim start at a time inside", [] (EditorRegion& r) { r.trimStartAt (3.0); }, { 3, 6 } },
        { "trim start at a time outside", [] (EditorRegion& r) { r.trimStartAt (7.0); }, { 2, 6 } },
        { "trim end at a time inside", [] (EditorRegion& r) { r.trimEndAt (5.0); }, { 2, 5 } },
        { "trim end at a time outside", [] (EditorRegion& r) { r.trimEndAt (1.0); }, { 2, 6 } },
        { "resize keeping the end", [] (EditorRegion& r) { r.resize (1.0, true); }, { 5, 6 } },
        { "resize keeping the start", [] (EditorRegion& r) { r.resize (1.0, false); }, { 2, 3 } },
        { "set the end", [] (EditorRegion& r) { r.setEnd (2.5); }, { 2, 2.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh region for every case, held by no sequence and without an undo manager, so the
        // edits are seen on the region alone.
        auto region = makeRegion (2.0, 4.0);
        c.edit (*region);
        EXPECT_EQ ((Span { region->getPosition(), region->getEnd() }), c.expected);
    }
}
} // namespace
