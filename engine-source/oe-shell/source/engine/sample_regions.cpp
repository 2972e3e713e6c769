/*
 * Works out which frame ranges of a sample have to stay in memory so that zones can start and loop
 * without waiting for the disk. addZoneRegions turns one zone's settings into ranges, and
 * addRegion widens a range already listed or puts a new one at the head. Widening can bring two
 * listed ranges together, which mergeRegions then settles. sameRegions compares two lists without
 * regard to order.
 */
#include <engine/sample_regions.h>

#include <algorithm>
#include <new>

namespace OndrelEngine
{
namespace SampleRegions
{
namespace
{
int32_t toFrame (int64_t v) noexcept
{
    return static_cast<int32_t> (std::clamp<int64_t> (v, 0, INT32_MAX));
}

int64_t roundDown256 (int64_t v) noexcept
{
    // The double remainder makes negative values round down too: -1 becomes -256, not 0.
    return v - (((v % 256) + 256) % 256);
}

bool touches (const StreamChunk& region, int64_t start, int64_t end, int64_t tolerance) noexcept
{
    // Overlapping, or a gap of at most tolerance frames on either side.
    return region.start <= end + tolerance && start <= region.end + tolerance;
}
} // namespace

int64_t roundUp256 (int64_t v) noexcept
{
    // An exact multiple still moves up a full step: 300 becomes 512, but 512 becomes 768.
    return roundDown256 (v) + 256;
}

StreamChunk* addRegion (StreamChunk* list, StreamedSample* sample, int64_t start, int64_t end,
                        int64_t tolerance) noexcept
{
    if (start >= end)
        return list;

    for (auto* region = list; region != nullptr; region = region->nextInSample)
    {
        if (region->start <= start && end <= region->end)
            return list;

        if (touches (*region, start, end, tolerance))
        {
            // Only the first region that touches is widened, so it may now overlap one further
            // down the list.
            region->start = toFrame (std::min<int64_t> (region->start, start));
            region->end = toFrame (std::max<int64_t> (region->end, end));
            return list;
        }
    }

    auto* added = new (std::nothrow) StreamChunk (sample, toFrame (start), toFrame (end));

    if (added == nullptr)
        return list;

    added->nextInSample = list;
    return added;
}

StreamChunk* addZoneRegions (StreamChunk* list, StreamedSample* sample, const ZoneSettings& zone,
                             int64_t frames, int64_t preload, int64_t readAhead) noexcept
{
    const int64_t s = zone.start, m = zone.startModRange, e = zone.end;
    const int64_t ls = zone.loopStart, le = zone.loopEnd, x = zone.loopCrossfade, r = readAhead;

    const auto add = [&] (int64_t first, int64_t last)
    { list = addRegion (list, sample, roundDown256 (first), last, r); };

    if (!zone.reverse)
    {
        // The start can be modulated both ways, so the range begins m before it and lasts until
        // preload after the latest start. With s = 1000, m = 100, preload = 5000 and distant ends,
        // it is [768, 6144).
        add (std::max<int64_t> (s - m, 0),
             std::min ({frames, zone.loop ? le : e, roundUp256 (s + m + preload)}));

        // The crossfade reads frames before the loop start, so those are kept as well.
        if (zone.loop)
            add (std::max<int64_t> (ls - x, 0), std::min ({frames, le, roundUp256 (ls + r)}));
    }
    else
    {
        // Backwards, playback begins at the end and the preload lies below it. With e = 10000, m =
        // 0 and preload = 2000, the range is [7936, 10240) if the start and the sample's end leave
        // room.
        add (std::max (e - m - preload, zone.loop ? ls : s), std::min (frames, roundUp256 (e + m)));

        if (zone.loop)
            add (std::max (le - r, ls), std::min (frames, roundUp256 (le)));
    }

    return list;
}

void mergeRegions (StreamChunk* list, int64_t tolerance) noexcept
{
    // A region widened late in a pass may touch one it has already gone by, so passes repeat until
    // one merges nothing. With tolerance 0, [0, 100), [200, 300), [100, 200) needs a second pass
    // to become [0, 300).
    for (bool merged = true; merged;)
    {
        merged = false;

        for (auto* a = list; a != nullptr; a = a->nextInSample)
        {
            for (auto** link = &a->nextInSample; *link != nullptr;)
            {
                auto* b = *link;

                if (touches (*a, b->start, b->end, tolerance))
                {
                    // The earlier region absorbs the later one, so the head never changes and the
                    // caller's pointer stays valid.
                    a->start = std::min (a->start, b->start);
                    a->end = std::max (a->end, b->end);
                    *link = b->nextInSample;
                    delete b;
                    merged = true;
                }
                else
                {
                    link = &b->nextInSample;
                }
            }
        }
    }
}

bool sameRegions (const StreamChunk* a, const StreamChunk* b) noexcept
{
    const auto contains = [] (const StreamChunk* list, const StreamChunk& region)
    {
        for (; list != nullptr; list = list->nextInSample)
            if (list->start == region.start && list->end == region.end)
                return true;

        return false;
    };

    size_t countA = 0, countB = 0;

    for (auto* region = a; region != nullptr; region = region->nextInSample, ++countA)
        if (!contains (b, *region))
            return false;

    for (auto* region = b; region != nullptr; region = region->nextInSample)
        ++countB;

    // Equal counts complete the one-way test, provided neither list repeats a range.
    return countA == countB;
}

void freeRegions (StreamChunk* list) noexcept
{
    while (list != nullptr)
    {
        auto* next = list->nextInSample;
        delete list;
        list = next;
    }
}
} // namespace SampleRegions
} // namespace OndrelEngine
