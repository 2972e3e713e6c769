#pragma once

#include <cstdint>
#include <memory>

namespace OndrelEngine
{
/** Finds where the hits of a sample start, for its slices: aubio's onset detector with the
    settings the application's own onset tracking uses (high-frequency content, a hop of about
    3 ms with a window four hops long, threshold 0.3, silence below -70 dBFS, at least 30 ms
    between onsets).
*/
namespace SampleSlices
{
/** The onsets of frames mono frames at sampleRate: element 0 the count n, then n frame
    positions in increasing order. Null when the detector cannot run (no frames, a rate below 1,
    allocation). */
std::unique_ptr<int32_t[]> analyse (const float* mono, int32_t frames, double sampleRate);
} // namespace SampleSlices
} // namespace OndrelEngine
