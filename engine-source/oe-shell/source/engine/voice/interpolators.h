#pragma once

#include <engine/voice/sample_reader.h>

namespace OndrelEngine
{
/** The seven resamplers of a voice, as pure functions over a reader's state and input buffer.

    The input buffer holds interleaved frames of `channels` floats: frame 0 is the history frame
    (the last frame of the previous fill), then `fill` / `channels` new frames. An interpolator
    renders `outChannels` channels into one pointer per channel; for each output frame its
    `phase` grows by the ratio (source frames per output frame), and every whole frame it passes
    moves `readIndex` one frame on. When `readIndex` reaches `fill` the feed refills the buffer;
    when the feed has no more data the interpolator returns the frames produced so far.

    Latency: the phase grows before each output frame is computed, so "Eco" sounds the first new
    frame first; the history interpolators ("Lagrange", "Hermite", "Sinc 8", "Vintage") sound
    the history frame first, so a fresh voice starts with one silent frame and its data one
    frame later.

    No allocation, no locks: audio thread.
*/
namespace Interpolators
{
/** Refills a reader's input buffer when an interpolator has used it up (false once the data
    ended). Usually SampleReader::fillInput on the voice that owns the reader. */
struct InputFeed
{
    bool (*refill) (void* owner) noexcept = nullptr;
    void* owner = nullptr;
};

/** Linear interpolation. At a ratio of exactly 1 with a phase other than 0 the step is bent
    slightly, so that the phase settles at 0.18 instead of drifting; at phase 0 it copies. */
int renderEco (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
               float ratio) noexcept;

/** Each output frame is the sum of two linear interpolations half a step apart, the phase
    moving by ratio / 2 before each (the read gain 0.5 makes it their average). */
int renderMid (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
               float ratio) noexcept;

/** "High": renderMid at twice the rate (2 × frames at ratio / 2, so every sub-step is a quarter
    of the ratio) into outputs, then decimateHalfBand. outputs must hold 2 × frames per
    channel. Returns the output frames produced. */
int renderHigh (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
                float ratio) noexcept;

/** Halves 2 × frames frames in place: out[k] = A(0.208, in[2k + 1]) + A(0.682, in[2k] + 1e-8),
    A a first-order all-pass with one state per branch and channel. */
void decimateHalfBand (SampleReaderState& reader, float* const* outputs, int frames) noexcept;

/** Third-order Lagrange over the 4-frame history; phase 0 gives the frame unchanged. */
int renderLagrange (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
                    float ratio) noexcept;

/** Catmull-Rom over the same history; phase 0 gives the frame unchanged. */
int renderHermite (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
                   float ratio) noexcept;

/** Below a ratio of 1.001, the 8-frame history weighted by the windowed-sinc kernel (phase 0 gives
    the centre frame unchanged). From 1.001 on (downsampling), every input frame is spread over
    the eight output frames around it with the kernel stretched to the output's Nyquist
    frequency; the output then lags by four output frames, which at the switching ratio is the
    same four frames the history path lags. */
int renderSinc8 (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
                 float ratio) noexcept;

/** An area-integrating resampler with three values per channel (last input, current and next
    output). */
int renderVintage (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
                   float ratio) noexcept;

/** Dispatches by quality (an unknown one renders as "Lagrange"). */
int render (SampleReaderState& reader, const InputFeed& feed, float* const* outputs, int frames,
            float ratio) noexcept;

//==============================================================================================
/** Starts a refill of frames new frames: moves the last buffered frame to the front as the
    history frame (zeros when nothing was buffered), sets readIndex to 0 and fill to
    frames × channels, and returns where the new frames go (right after the history frame).
    The caller keeps (frames + 1) × channels within the buffer. */
float* startRefill (SampleReaderState& reader, int frames) noexcept;

/** The largest refill the buffer holds for a channel count (0 when not even one fits). */
int maxRefillFrames (int channels) noexcept;

/** Readies the quality's state once the first fill is in (or without data: hasData false):
    the history interpolators load the history frame and the first new frame(s) and point
    readIndex at the last one loaded ("Sinc 8" takes four frames and needs six buffered, the
    others two of four); "Vintage" starts at phase 1; "High" clears its all-passes. */
void prime (SampleReaderState& reader, bool hasData) noexcept;
} // namespace Interpolators
} // namespace OndrelEngine
