/*
 * Checks how the frame ranges to load for a sample are collected in a linked list of StreamChunks:
 * added with a tolerance, derived from a zone's start and loop points, merged and compared. An add
 * can put a new entry in front, so the tests store the head it returns before going on. Results
 * are mostly read through rangesOf(), which sorts them, so the expected ranges do not depend on
 * the order within the list.
 */
#include <engine/sample_regions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace OndrelEngine;
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

namespace
{
// Walks nextInSample and copies the bounds, leaving the list untouched. A null list gives an empty
// result.
Ranges rangesOf (const StreamChunk* list)
{
    Ranges ranges;
    for (; list != nullptr; list = list->nextInSample)
        ranges.emplace_back (list->start, list->end);
    std::sort (ranges.begin(), ranges.end());
    return ranges;
}

// Owns the chunks reachable from head and frees them at the end of the scope, also when a failed
// ASSERT leaves the test early. Two of these must not hold the same list.
struct RegionList
{
    StreamChunk* head = nullptr;
    ~RegionList() { SampleRegions::freeRegions (head); }
};
} // namespace

TEST (SampleRegions, AddingARangeWidensMergesOrPrependsByTolerance)
{
    // The second range is added to 1000 to 2000. A gap equal to the tolerance still merges: 2100 -
    // 2000 = 100 does, 2101 leaves 101 and becomes an entry of its own. Empty and reversed ranges
    // add nothing, even under a tolerance of 5000.
    const struct
    {
        const char* name;
        int64_t start, end, tolerance;
        Ranges expected;
    } cases[] = {
        {"empty range", 3000, 3000, 0, {{1000, 2000}}},
        {"reversed range", 3000, 2500, 5000, {{1000, 2000}}},
        {"covered", 1200, 1800, 0, {{1000, 2000}}},
        {"overlapping", 1500, 2500, 0, {{1000, 2500}}},
        {"after within tolerance", 2100, 2600, 100, {{1000, 2600}}},
        {"before within tolerance", 400, 900, 100, {{400, 2000}}},
        {"after beyond tolerance", 2101, 2600, 100, {{1000, 2000}, {2101, 2600}}},
        {"before beyond tolerance", 400, 899, 100, {{400, 899}, {1000, 2000}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RegionList list;
        list.head = SampleRegions::addRegion (nullptr, nullptr, 1000, 2000, 0);
        list.head = SampleRegions::addRegion (list.head, nullptr, c.start, c.end, c.tolerance);
        EXPECT_EQ (rangesOf (list.head), c.expected);
    }
}

TEST (SampleRegions, ZoneRangesFollowItsStartPointsRoundedTo256Frames)
{
    constexpr int64_t frames = 100000, preload = 22050; // 0.5 s at 44100 Hz

    const auto zone = [] (int32_t start, int32_t mod, int32_t end, bool reverse, bool loop, int32_t loopStart,
                          int32_t loopEnd, int32_t crossfade)
    {
        SampleRegions::ZoneSettings s;
        s.start = start, s.startModRange = mod, s.end = end, s.reverse = reverse, s.loop = loop;
        s.loopStart = loopStart, s.loopEnd = loopEnd, s.loopCrossfade = crossfade;
        return s;
    };

    // Starts round down and ends round up to 256, but not past the zone's end when playing
    // forward, nor past the frames: 1000 gives 768, and 1000 + 22050 = 23050 gives 23296.
    // Modulation of 500 widens both sides. Reverse play counts back from the end: 50000 - 22050 =
    // 27950 gives 27904. A loop adds a range from its start less the crossfade, 39000 to 38912, up
    // to 40000 + 11025, rounded to 51200.
    const struct
    {
        const char* name;
        SampleRegions::ZoneSettings zone;
        int64_t frames, readAhead;
        Ranges expected;
    } cases[] = {
        {"start 1000", zone (1000, 0, 100000, false, false, 0, 0, 0), frames, 22050, {{768, 23296}}},
        {"limited by the end", zone (1000, 0, 10000, false, false, 0, 0, 0), frames, 22050, {{768, 10000}}},
        {"limited by the frames", zone (1000, 0, 100000, false, false, 0, 0, 0), 5000, 22050, {{768, 5000}}},
        {"start modulation", zone (1000, 500, 100000, false, false, 0, 0, 0), frames, 22050, {{256, 23552}}},
        {"modulation below 0", zone (100, 500, 100000, false, false, 0, 0, 0), frames, 22050, {{0, 22784}}},
        {"reverse", zone (0, 0, 50000, true, false, 0, 0, 0), frames, 22050, {{27904, 50176}}},
        {"looping forward",
         zone (0, 0, 90000, false, true, 40000, 60000, 1000),
         frames,
         11025,
         {{0, 22272}, {38912, 51200}}},
        {"looping forward, loop end first",
         zone (0, 0, 90000, false, true, 40000, 20000, 0),
         frames,
         11025,
         {{0, 20000}}},
        {"looping reverse merges",
         zone (0, 0, 80000, true, true, 10000, 60000, 0),
         frames,
         11025,
         {{48896, 80128}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RegionList list;
        list.head = SampleRegions::addZoneRegions (nullptr, nullptr, c.zone, c.frames, preload, c.readAhead);
        // Zone ranges may overlap, so they are joined before comparing. In the reverse loop, 57856
        // to 80128 from the end and 48896 to 60160 from the loop become one, while the forward
        // loop's gap of 16640 frames exceeds the read-ahead and stays.
        SampleRegions::mergeRegions (list.head, c.readAhead);
        EXPECT_EQ (rangesOf (list.head), c.expected);
    }
}

TEST (SampleRegions, RegionsWithinTheReadAheadOfEachOtherMergeIntoOne)
{
    RegionList list;
    // Two zones 100 frames apart, each list entry made apart (no tolerance on the way in).
    list.head = SampleRegions::addRegion (nullptr, nullptr, 0, 1000, 0);
    list.head = SampleRegions::addRegion (list.head, nullptr, 5000, 6000, 0);
    // Added last although it lies between the other two, so merging cannot count on neighbours in
    // the list being neighbours in the sample. The gaps are 100 and 3000 frames, both within
    // 22050, and the result covers them as well.
    list.head = SampleRegions::addRegion (list.head, nullptr, 1100, 2000, 0);
    ASSERT_EQ (rangesOf (list.head).size(), 3u);

    SampleRegions::mergeRegions (list.head, 22050);
    EXPECT_EQ (rangesOf (list.head), (Ranges{{0, 6000}}));
}

TEST (SampleRegions, ListsCompareAsSetsOfRanges)
{
    RegionList a, b, c;
    a.head =
        SampleRegions::addRegion (SampleRegions::addRegion (nullptr, nullptr, 0, 10, 0), nullptr, 50, 60, 0);
    b.head =
        SampleRegions::addRegion (SampleRegions::addRegion (nullptr, nullptr, 50, 60, 0), nullptr, 0, 10, 0);
    c.head = SampleRegions::addRegion (nullptr, nullptr, 0, 10, 0);

    EXPECT_TRUE (SampleRegions::sameRegions (a.head, b.head)) << "order does not matter";
    // One list is part of the other, so the comparison is made both ways round; looking up the
    // entries of just one side would let one of the two pass.
    EXPECT_FALSE (SampleRegions::sameRegions (a.head, c.head));
    EXPECT_FALSE (SampleRegions::sameRegions (c.head, a.head));
    EXPECT_TRUE (SampleRegions::sameRegions (nullptr, nullptr));
}
