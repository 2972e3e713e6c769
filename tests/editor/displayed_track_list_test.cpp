/*
 * Exercises a list of track indices kept in display order, with repeats allowed, between a minimum
 * and a maximum length. Most tests build a list of minimum 2 and maximum 8, load it through
 * setTracks() or setFromText(), run one operation and compare the entries copied out of it.
 * Changes are observed in two ways, the onChange callback and registered listeners, and the tests
 * count calls to tell one replacement from several single edits. The limits bind add() and
 * remove(), while loading a whole list may go below or above them.
 */
#include <editor/displayed_track_list.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// begin() and end() come from two separate calls, so this relies on getTracks() handing out a
// reference to one array. With a returned copy the two iterators would belong to different arrays.
std::vector<int> entriesOf (const DisplayedTrackList& list)
{
    return {list.getTracks().begin(), list.getTracks().end()};
}

/** A list of minimum 2 and maximum 8 holding the given entries. */
void fill (DisplayedTrackList& list, const std::vector<int>& entries)
{
    juce::Array<int> tracks;

    for (auto e : entries)
        tracks.add (e);

    // setTracks() empties the array it is given, which is why the entries go through a local one.
    list.setTracks (tracks);
}

struct ReplacementCounter : public DisplayedTrackList::Listener
{
    void displayedTracksChanged (DisplayedTrackList&) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (DisplayedTrackList, ResetAppendsFromZeroCallingOnChangeForEachEntry)
{
    struct Case
    {
        int n;
        std::vector<int> expected;
    };

    // The minimum of 2 wins over a smaller count: reset (0) still gives 0 and 1.
    const Case cases[] = {
        {0, {0, 1}},
        {2, {0, 1}},
        {5, {0, 1, 2, 3, 4}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        DisplayedTrackList list (2, 8);
        fill (list, {6, 7, 6});

        int changes = 0;
        // Set after fill(), so that the replacement made there is not counted.
        list.onChange = [&] { ++changes; };
        list.reset (c.n);

        EXPECT_EQ (entriesOf (list), c.expected);
        // Clearing the old entries adds no call of its own: reset (5) on the three entries 6 7 6
        // gives 5 calls, not 6 or 8.
        EXPECT_EQ (changes, (int)c.expected.size());
    }

    DisplayedTrackList fresh (2, 8);
    EXPECT_EQ (fresh.toText(), "0 1");
}

TEST (DisplayedTrackList, TextFormReadsTokensAtEverySeparator)
{
    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };

    // Carriage return and line feed separate on their own, so "4 2\r\n1 " splits into 4, 2, empty,
    // 1, empty and reads as 4 2 0 1 0. An empty text has no token at all and leaves the list
    // empty, below its minimum.
    const Case cases[] = {
        {"3 0\t5", {3, 0, 5}},
        {"", {}},
        {"3  0", {3, 0, 0}}, // two separators make an empty token, read as 0
        {"4 2\r\n1 ", {4, 2, 0, 1, 0}},
        {"x 6", {0, 6}},         // no leading digits reads as 0
        {"7 8 -1 2 12", {7, 2}}, // slots that name no track are dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        DisplayedTrackList list (2, 8);
        ReplacementCounter listener;
        list.addListener (&listener);

        int changes = 0;
        list.onChange = [&] { ++changes; };
        list.setFromText (c.text);

        EXPECT_EQ (entriesOf (list), c.expected);
        // Text replaces the list in one step: one call however many entries it holds, even none.
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (listener.calls, 1);
        list.removeListener (&listener);
    }
}

TEST (DisplayedTrackList, TextFormRoundTrips)
{
    DisplayedTrackList list (2, 8);
    list.setFromText ("5 3 0 7");
    EXPECT_EQ (list.toText(), "5 3 0 7");

    DisplayedTrackList restored (2, 8);
    restored.setFromText (list.toText());
    EXPECT_EQ (entriesOf (restored), entriesOf (list));
}

TEST (DisplayedTrackList, SetTracksTakesTheArrayContents)
{
    DisplayedTrackList list (2, 8);
    juce::Array<int> given{4, 1};
    list.setTracks (given);

    EXPECT_EQ (entriesOf (list), (std::vector<int>{4, 1}));
    EXPECT_TRUE (given.isEmpty());
}

TEST (DisplayedTrackList, NextAndPreviousWrapAround)
{
    DisplayedTrackList list (2, 8);
    fill (list, {3, 0, 5});

    struct Case
    {
        int index;
        std::optional<int> next, previous;
    };

    // The index is a track, not a position. In 3 0 5, next (5) wraps to 3 and previous (3) wraps
    // to 5; a track that is not listed has no neighbours.
    const Case cases[] = {
        {5, 3, 0}, {3, 0, 5}, {0, 5, 3}, {7, std::nullopt, std::nullopt}, {-1, std::nullopt, std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (list.next (c.index), c.next);
        EXPECT_EQ (list.previous (c.index), c.previous);
    }

    EXPECT_EQ (list.first(), 3);
    EXPECT_EQ (list.last(), 5);
    EXPECT_TRUE (list.isLast (5));
    EXPECT_FALSE (list.isLast (3));
    EXPECT_EQ (list.find (0), 0);
    EXPECT_EQ (list.find (4), -1);

    DisplayedTrackList empty (2, 8);
    empty.setFromText ("");
    EXPECT_EQ (empty.first(), std::nullopt);
    EXPECT_EQ (empty.last(), std::nullopt);
    EXPECT_FALSE (empty.isLast (0));
}

TEST (DisplayedTrackList, RemoveKeepsTheMinimum)
{
    DisplayedTrackList list (2, 8);
    int changes = 0;
    list.onChange = [&] { ++changes; };

    list.remove (1);
    EXPECT_EQ (entriesOf (list), (std::vector<int>{0, 1}));
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (list.canRemove());

    // The list becomes 0 1 4 1. The three changes counted below are these two additions and the
    // removal; the refused removal above adds none.
    list.add (4);
    list.add (1);
    EXPECT_TRUE (list.canRemove());
    list.remove (1); // the first occurrence only
    EXPECT_EQ (entriesOf (list), (std::vector<int>{0, 4, 1}));
    EXPECT_EQ (changes, 3);
}

TEST (DisplayedTrackList, MovePlacesAnEntryBeforeAnother)
{
    struct Case
    {
        std::vector<int> before;
        int index, beforeIndex;
        std::vector<int> after;
    };

    // The entry is taken out before its new place is looked up: moving 3 before 5 turns 3 0 5 into
    // 0 5, then 0 3 5. An entry that was not listed, such as 6, is inserted.
    const Case cases[] = {
        {{3, 0, 5}, 5, 3, {5, 3, 0}},
        {{3, 0, 5}, 3, 5, {0, 3, 5}},
        {{3, 0, 5}, 3, 7, {0, 5, 3}}, // not in the list: to the end
        {{3, 0, 5}, 6, 0, {3, 6, 0, 5}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        DisplayedTrackList list (2, 8);
        fill (list, c.before);
        list.move (c.index, c.beforeIndex);
        EXPECT_EQ (entriesOf (list), c.after);
    }
}

TEST (DisplayedTrackList, FreeSlotsCoverTheEightTracks)
{
    struct Case
    {
        std::vector<int> entries;
        std::optional<int> added;
        std::vector<int> after;
    };

    const Case cases[] = {
        {{0, 1, 3}, 2, {0, 1, 3, 2}},
        {{1, 1}, 0, {1, 1, 0}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7}},
    };

    for (const auto& c : cases)
    {
        DisplayedTrackList list (2, 8);
        fill (list, c.entries);

        int changes = 0;
        list.onChange = [&] { ++changes; };

        EXPECT_EQ (list.addFirstFree(), c.added);
        EXPECT_EQ (entriesOf (list), c.after);
        EXPECT_EQ (changes, c.added.has_value() ? 1 : 0);
    }

    // A smaller maximum limits adding, not the slots searched.
    DisplayedTrackList small (1, 3);
    // Four entries are accepted although the maximum is 3. The distinct ones are 0, 2 and 1, so
    // the first free slot is 3.
    fill (small, {0, 0, 2, 1});
    EXPECT_EQ (small.countDistinct(), 3);
    EXPECT_FALSE (small.canAdd());
    EXPECT_EQ (small.findFirstFree(), 3);
}

TEST (DisplayedTrackList, ListenerMayRemoveItselfWhileTold)
{
    DisplayedTrackList list (2, 8);

    struct SelfRemover : public DisplayedTrackList::Listener
    {
        void displayedTracksChanged (DisplayedTrackList& l) override
        {
            ++calls;
            l.removeListener (this);
        }
        int calls = 0;
    };

    SelfRemover first, second;
    list.addListener (&first);
    list.addListener (&second);
    // Registering twice must count once: otherwise one removal would leave a registration behind
    // and the second text would reach this listener again.
    list.addListener (&second);

    list.setFromText ("2 3");
    list.setFromText ("4 5");

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
}
