#pragma once

#include <engine/stream_chunk.h>

#include <cstdint>

namespace OndrelEngine
{
/** The frame ranges of a sample that must stay resident, as lists of chunks linked through
    nextInSample. The lists own their chunks until they are handed to the streaming server.
*/
namespace SampleRegions
{
/** The settings of one zone that decide where it can start playing. */
struct ZoneSettings
{
    int32_t start = 0, startModRange = 0, end = 0, loopStart = 0, loopEnd = 0, loopCrossfade = 0;
    bool reverse = false, loop = false;
};

/** v rounded down to a multiple of 256, plus 256. */
int64_t roundUp256 (int64_t v) noexcept;

/** Returns the list with [start, end) merged in: an empty range changes nothing, a region that
    overlaps the range or lies within tolerance frames of it is widened to cover both, otherwise
    a new empty chunk of sample is put at the head. Null (and the list unchanged) when a new chunk
    cannot be allocated. */
StreamChunk* addRegion (StreamChunk* list, StreamedSample* sample, int64_t start, int64_t end,
                        int64_t tolerance) noexcept;

/** Adds the ranges a zone can start playing from, in a sample of frames frames: preload frames
    p from each start point, read-ahead r around loop starts, every range start rounded down to
    256 frames. */
StreamChunk* addZoneRegions (StreamChunk* list, StreamedSample* sample, const ZoneSettings& zone,
                             int64_t frames, int64_t preload, int64_t readAhead) noexcept;

/** Merges regions of the list until none overlap or lie within tolerance of each other. */
void mergeRegions (StreamChunk* list, int64_t tolerance) noexcept;

/** True when both lists hold the same set of ranges. */
bool sameRegions (const StreamChunk* a, const StreamChunk* b) noexcept;

/** Deletes a list that was never handed to the server. */
void freeRegions (StreamChunk* list) noexcept;
} // namespace SampleRegions
} // namespace OndrelEngine
