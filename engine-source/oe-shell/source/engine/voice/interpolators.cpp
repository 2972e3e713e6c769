/*
 * Resamples buffered audio at a given ratio, with a choice of interpolators that render selects by
 * the reader's quality. Each one advances a fractional phase, moves the read position on by whole
 * frames and calls the feed for more input when the buffer is used up; startRefill lays out the
 * buffer for that. Phase, histories and filter states live in the reader, so that one call
 * continues where the last stopped. prime resets the state of the selected quality and places the
 * read position. The render functions return the number of complete frames, fewer than requested
 * when the data ends.
 */
#include <engine/voice/interpolators.h>
#include <engine/voice/sinc_kernel.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
namespace Interpolators
{
namespace
{
using State = SampleReaderState;

constexpr int historyFrames = 4;
constexpr int sincFrames = 8;
// Eight slots cover the kernel's reach of four output frames on either side.
constexpr int ringSize = 8;
/** From this ratio on "Sinc 8" low-passes to the output's Nyquist frequency. */
constexpr float sincDownsamplingRatio = 1.001f;

/** One frame on; false when the buffer was used up and the feed had nothing more. */
inline bool stepFrame (State& reader, const InputFeed& feed) noexcept
{
    reader.readIndex += reader.channels;

    // Both readIndex and fill count floats, not frames. One more frame lies at fill itself, so a
    // reader standing below fill can also read the frame after its own.
    if (reader.readIndex < reader.fill)
        return true;

    return feed.refill != nullptr && feed.refill (feed.owner);
}

/** Advances the phase by step, moving on a frame per whole frame passed, and calls onFrame after
    each move. False when the data ended. */
template <typename OnFrame>
inline bool advance (State& reader, const InputFeed& feed, float step, OnFrame&& onFrame) noexcept
{
    reader.phase += step;

    while (reader.phase >= 1.0f)
    {
        // The phase is reduced before the move, so onFrame sees the new frame together with the
        // distance still left from it to the output point. Frames are passed singly because
        // histories must receive each one.
        reader.phase -= 1.0f;

        if (!stepFrame (reader, feed))
            return false;

        onFrame();
    }

    return true;
}

inline void noFrame() noexcept {}

/** The frame at readIndex becomes the newest of a history of n frames per channel. */
template <int n> inline void shiftIn (float (*history)[n], const State& reader) noexcept
{
    const float* frame = reader.input + reader.readIndex;

    for (int c = 0; c < reader.outChannels; ++c)
    {
        float* h = history[c];
        // Source and destination overlap, hence memmove. Index 0 is the newest frame and the
        // oldest one drops out.
        std::memmove (h + 1, h, sizeof (float) * (n - 1));
        h[0] = frame[c];
    }
}

// Weights of the cubic through all four points; they add up to 1. At t = 0 they are 0, 1, 0, 0,
// which returns x0 exactly, and at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
struct LagrangeWeights
{
    static void get (float t, float* w) noexcept
    {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = (-t3 + 3.0f * t2 - 2.0f * t) / 6.0f;
        w[1] = (t3 - 2.0f * t2 - t + 2.0f) / 2.0f;
        w[2] = (-t3 + t2 + 2.0f * t) / 2.0f;
        w[3] = (t3 - t) / 6.0f;
    }
};

// Weights of a cubic that meets x0 at t = 0 and x1 at t = 1, with a slope at each equal to half
// the difference of its neighbours. Slopes therefore agree where two segments join.
struct HermiteWeights
{
    static void get (float t, float* w) noexcept
    {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = -0.5f * t3 + t2 - 0.5f * t;
        w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
        w[2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
        w[3] = 0.5f * t3 - 0.5f * t2;
    }
};

/** Lagrange and Hermite: weights w[0..3] for the oldest (x-1) to the newest (x2) history frame. */
template <typename Weights>
int renderFourPoint (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                     float ratio) noexcept
{
    // Only the size of the ratio counts here; its sign is dropped.
    const float step = std::abs (ratio);
    const auto shift = [&reader] { shiftIn<historyFrames> (reader.history, reader); };

    for (int n = 0; n < frames; ++n)
    {
        // Output n has not been written yet, so n is exactly the number of finished frames.
        if (!advance (reader, feed, step, shift))
            return n;

        float w[4];
        Weights::get (reader.phase, w);

        for (int c = 0; c < reader.outChannels; ++c)
        {
            const float* h = reader.history[c]; // newest first: x2, x1, x0, x-1
            outputs[c][n] = h[3] * w[0] + h[2] * w[1] + h[1] * w[2] + h[0] * w[3];
        }
    }

    return frames;
}

/** Adds an input frame into the ring of pending outputs. distance is how far the frame lies before
    the output about to be produced, in output frames; the ring's slot s stands for the output s - 4
    frames from that one. scale is 1 / ratio, the stretched kernel's gain. */
void scatter (State& reader, const float* frame, float distance, float scale) noexcept
{
    // Splits the distance into whole output frames and a fraction. For 1.25, q is 1 and g is 0.25:
    // slot 4 reads ahead[1], and slot 2, at -0.75 from the frame, reads behind[0] at the fraction
    // 0.75.
    const float whole = std::floor (distance);
    const float g = std::clamp (distance - whole, 0.0f, 1.0f);
    const int q = static_cast<int> (whole);
    float ahead[4], behind[4];
    SincKernel::interpolatedRow (g, ahead);
    SincKernel::interpolatedRow (1.0f - g, behind);
    reader.sincWeight = 1.0f - g;

    for (int s = 0; s < ringSize; ++s)
    {
        // The output of slot s lies (s - 4) + distance output frames after the input frame.
        const int offset = s - 4 + q;
        float weight;

        // Beyond four output frames on either side the kernel is zero.
        if (offset >= 0)
            weight = offset < 4 ? ahead[offset] : 0.0f;
        else
            weight = -offset - 1 < 4 ? behind[-offset - 1] : 0.0f;

        if (weight == 0.0f)
            continue;

        // Slots are counted from the head and wrap around: with head 6, slot 3 is stored at index
        // 1.
        const int slot = (reader.sincRingHead + s) % ringSize;

        for (int c = 0; c < reader.outChannels; ++c)
            reader.sincAccumulators[c][slot] += frame[c] * weight * scale;
    }
}

/** Starts the downsampling path from the history, as if its frames had been spread already. */
void primeDownsampling (State& reader, float step) noexcept
{
    // Old sums must go first, as scatter only adds.
    std::memset (reader.sincAccumulators, 0, sizeof (reader.sincAccumulators));
    reader.sincRingHead = 0;
    reader.sincPrimed = true;

    const float scale = 1.0f / step;

    for (int age = 0; age < sincFrames; ++age)
    {
        float frame[SampleReaderState::maxChannels];

        for (int c = 0; c < reader.outChannels; ++c)
            frame[c] = reader.sincHistory[c][age];

        // The next output lies phase + step frames after the newest history frame.
        scatter (reader, frame, (reader.phase + step + static_cast<float> (age)) * scale, scale);
    }

    reader.sincWeight = std::clamp (1.0f - reader.phase / step, 0.0f, 1.0f);
}

int renderSincDown (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                    float step) noexcept
{
    // The ring is built from the history once, and then carried from call to call until the other
    // path of renderSinc8 or prime clears the flag.
    if (!reader.sincPrimed)
        primeDownsampling (reader, step);

    const float scale = 1.0f / step;
    const auto spread = [&reader, step, scale]
    {
        // The history is kept current although the ring supplies the output, so that the
        // upsampling path can take over without a gap.
        shiftIn<sincFrames> (reader.sincHistory, reader);
        // What is left of the phase is the distance in input frames; dividing by the step turns it
        // into output frames.
        scatter (reader, reader.input + reader.readIndex, reader.phase / step, scale);
    };

    for (int n = 0; n < frames; ++n)
    {
        if (!advance (reader, feed, step, spread))
            return n;

        const int head = reader.sincRingHead;

        for (int c = 0; c < reader.outChannels; ++c)
        {
            // The head slot stands four outputs back, and later input frames lie beyond the
            // kernel's reach from it, so its sum is final. Output on this path is therefore
            // delayed by four frames.
            outputs[c][n] = reader.sincAccumulators[c][head];
            // The slot comes round again as a new output and must start from zero.
            reader.sincAccumulators[c][head] = 0.0f;
        }

        reader.sincRingHead = (head + 1) % ringSize;
    }

    return frames;
}

/** y = a x + s, s = x - a y. */
inline float allPass (float a, float x, float& s) noexcept
{
    // The output uses the old state, so it has to be computed before the state is replaced.
    const float y = a * x + s;
    s = x - a * y;
    return y;
}

/** The second half of advance without a callback, for a phase already advanced: moves over the
    whole frames passed at once. Subtracting a whole number from a phase of at least that much
    (below 2^24) is exact, so the phase comes out as the one-by-one subtractions leave it, at each
    refill as at the end. */
inline bool moveWhole (State& reader, const InputFeed& feed) noexcept
{
    // Written as a negation so that a NaN phase also leaves here and does not reach the integer
    // conversion.
    if (!(reader.phase >= 1.0f))
        return true;

    // From 2^24 on a float no longer holds each whole number, so the frames are passed singly; the
    // step is 0 because the phase was already advanced.
    if (!(reader.phase < 16777216.0f))
        return advance (reader, feed, 0.0f, noFrame);

    const int channels = reader.channels;
    auto whole = static_cast<int> (reader.phase);

    while (whole > 0)
    {
        // Strictly below the fill, so this shortcut is taken only when no refill is due.
        if (whole * channels < reader.fill - reader.readIndex)
        {
            reader.readIndex += whole * channels;
            reader.phase -= static_cast<float> (whole);
            return true;
        }

        // The step that reaches the fill refills the buffer.
        const int beforeRefill = std::max (1, (reader.fill - reader.readIndex + channels - 1) / channels);

        // In stereo with fill 200 and readIndex 190, five frames reach the fill; of eight due,
        // three remain for the next pass after the refill. The minimum of one frame guarantees
        // progress.
        reader.readIndex += beforeRefill * channels;
        reader.phase -= static_cast<float> (beforeRefill);
        whole -= beforeRefill;

        if (feed.refill == nullptr || !feed.refill (feed.owner))
            return false;
    }

    return true;
}

inline bool advanceWhole (State& reader, const InputFeed& feed, float step) noexcept
{
    reader.phase += step;
    return moveWhole (reader, feed);
}
} // namespace

//==================================================================================================
int renderEco (State& reader, const InputFeed& feed, float* const* outputs, int frames, float ratio) noexcept
{
    const float step = std::abs (ratio);
    const bool settle = step == 1.0f;
    const int channels = reader.channels;

    // Stereo loop with the same arithmetic as the general loop below; a change to one has to be
    // made in both.
    if (reader.outChannels == 2 && !settle)
    {
        float* left = outputs[0];
        float* right = outputs[1];
        // Kept in registers between refills: the stores to the outputs could otherwise be the
        // reader's fields as far as the compiler knows.
        float phase = reader.phase;
        int32_t readIndex = reader.readIndex;

        for (int n = 0; n < frames; ++n)
        {
            phase += step;

            if (phase >= 1.0f)
            {
                // A phase too large for exact steps yields 0, which sends it to moveWhole and
                // avoids the conversion.
                const auto whole = phase < 16777216.0f ? static_cast<int> (phase) : 0;

                if (whole > 0 && whole * channels < reader.fill - readIndex)
                {
                    readIndex += whole * channels;
                    phase -= static_cast<float> (whole);
                }
                else
                {
                    // moveWhole and the feed work on the reader's fields, so the local copies are
                    // stored before the call and loaded again after it. On an early return the
                    // fields are thus already current.
                    reader.phase = phase;
                    reader.readIndex = readIndex;
                    const bool more = moveWhole (reader, feed);
                    phase = reader.phase;
                    readIndex = reader.readIndex;

                    if (!more)
                        return n;
                }
            }

            const float* x0 = reader.input + readIndex;
            const float* x1 = x0 + channels;
            left[n] = x0[0] + (x1[0] - x0[0]) * phase;
            right[n] = x0[1] + (x1[1] - x0[1]) * phase;
        }

        // The next call resumes from these fields.
        reader.phase = phase;
        reader.readIndex = readIndex;
        return frames;
    }

    for (int n = 0; n < frames; ++n)
    {
        // At a ratio of exactly 1 a nonzero phase drifts slowly towards 0.18: from 0.5 the step is
        // 1 - 0.00032, which leaves 0.49968. A phase of zero stays there, and the input is copied
        // unchanged.
        const float phaseStep =
            settle && reader.phase != 0.0f ? step + step * 0.001f * (0.18f - reader.phase) : step;

        if (!advanceWhole (reader, feed, phaseStep))
            return n;

        const float* x0 = reader.input + reader.readIndex;
        const float* x1 = x0 + channels;
        const float t = reader.phase;

        for (int c = 0; c < reader.outChannels; ++c)
            outputs[c][n] = x0[c] + (x1[c] - x0[c]) * t;
    }

    return frames;
}

int renderMid (State& reader, const InputFeed& feed, float* const* outputs, int frames, float ratio) noexcept
{
    // Each output takes two linearly interpolated points half a step apart.
    const float half = std::abs (ratio) * 0.5f;
    const int channels = reader.channels;

    for (int n = 0; n < frames; ++n)
    {
        for (int subStep = 0; subStep < 2; ++subStep)
        {
            // If the data ends between the two points, output n holds only the first of them and
            // is left out of the count.
            if (!advance (reader, feed, half, noFrame))
                return n;

            const float* x0 = reader.input + reader.readIndex;
            const float* x1 = x0 + channels;
            const float t = reader.phase;

            for (int c = 0; c < reader.outChannels; ++c)
            {
                const float value = x0[c] + (x1[c] - x0[c]) * t;
                // The first point overwrites and the second adds. The sum is not halved, so a
                // constant input of 0.25 gives 0.5.
                outputs[c][n] = subStep == 0 ? value : outputs[c][n] + value;
            }
        }
    }

    return frames;
}

int renderHigh (State& reader, const InputFeed& feed, float* const* outputs, int frames, float ratio) noexcept
{
    // Renders twice the frames at half the ratio, so the output buffers must have room for 2 *
    // frames. If the data ends after an odd number, the last one is dropped: 7 give 3.
    const int produced = renderMid (reader, feed, outputs, 2 * frames, ratio * 0.5f) / 2;
    decimateHalfBand (reader, outputs, produced);
    return produced;
}

void decimateHalfBand (State& reader, float* const* outputs, int frames) noexcept
{
    for (int c = 0; c < reader.outChannels; ++c)
    {
        float* out = outputs[c];
        float& oddState = reader.halfBand[c][0];
        float& evenState = reader.halfBand[c][1];

        for (int k = 0; k < frames; ++k)
        {
            // Works in place: both samples are read before out[k] is written, and k never passes 2
            // * k, so no unread sample is overwritten.
            const float even = out[2 * k], odd = out[2 * k + 1];
            // The tiny offset keeps the filter state from decaying into denormal numbers, which
            // are slow to compute. Each branch passes a constant at gain 1, so their sum doubles
            // it.
            out[k] = allPass (0.208f, odd, oddState) + allPass (0.682f, even + 1.0e-8f, evenState);
        }
    }
}

int renderLagrange (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                    float ratio) noexcept
{
    return renderFourPoint<LagrangeWeights> (reader, feed, outputs, frames, ratio);
}

int renderHermite (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                   float ratio) noexcept
{
    return renderFourPoint<HermiteWeights> (reader, feed, outputs, frames, ratio);
}

int renderSinc8 (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                 float ratio) noexcept
{
    const float step = std::abs (ratio);

    if (step >= sincDownsamplingRatio)
        return renderSincDown (reader, feed, outputs, frames, step);

    // Makes a later change to the downsampling path rebuild its ring from the current history.
    reader.sincPrimed = false;
    const auto shift = [&reader] { shiftIn<sincFrames> (reader.sincHistory, reader); };

    for (int n = 0; n < frames; ++n)
    {
        if (!advance (reader, feed, step, shift))
            return n;

        // The centre frame (index 4, newest first) and the three before it lie phase, 1 + phase…
        // behind the point; the four after it 1 - phase, 2 - phase… ahead.
        float behind[4], ahead[4];
        // Each row holds the kernel at one fraction for four successive whole distances. The two
        // sides use complementary fractions because the point lies between frames 4 and 3 of the
        // history.
        SincKernel::interpolatedRow (reader.phase, behind);
        SincKernel::interpolatedRow (1.0f - reader.phase, ahead);

        for (int c = 0; c < reader.outChannels; ++c)
        {
            const float* h = reader.sincHistory[c];
            outputs[c][n] = (h[4] * behind[0] + h[5] * behind[1] + h[6] * behind[2] + h[7] * behind[3]) +
                            (h[3] * ahead[0] + h[2] * ahead[1] + h[1] * ahead[2] + h[0] * ahead[3]);
        }
    }

    return frames;
}

int renderVintage (State& reader, const InputFeed& feed, float* const* outputs, int frames,
                   float ratio) noexcept
{
    const float step = std::abs (ratio);
    // A step of zero would divide by zero; the fraction is then simply 0.
    const float inverse = step > 0.0f ? 1.0f / step : 0.0f;
    float sums[SampleReaderState::maxChannels];

    const auto take = [&reader, &sums, inverse]
    {
        const float* frame = reader.input + reader.readIndex;
        // The share of an output period that was left when this frame arrived.
        const float g = reader.phase * inverse;

        for (int c = 0; c < reader.outChannels; ++c)
        {
            float* v = reader.vintageState[c]; // last input, current output, next output
            const float d = frame[c] - v[0];
            // Spreads a jump d over neighbouring outputs. From silence to 1 at g = 0.5, h is
            // -0.0625 and the outputs run -0.0625, 0.5, 1.0625, 1.
            const float h = (g * g - g) * d * 0.25f;
            v[1] += h;
            sums[c] -= h;
            v[2] += d * g - d;
            v[0] = frame[c];
        }
    };

    for (int n = 0; n < frames; ++n)
    {
        // The sums collect the corrections of the frames passed within one output period, so they
        // start from zero for each output.
        std::fill (sums, sums + reader.outChannels, 0.0f);

        if (!advance (reader, feed, step, take))
            return n;

        for (int c = 0; c < reader.outChannels; ++c)
        {
            float* v = reader.vintageState[c];
            outputs[c][n] = v[1];
            // The pending output is completed with the latest input level before its place is
            // given to the corrections for the one after it.
            v[1] = v[2] + v[0];
            v[2] = sums[c];
        }
    }

    return frames;
}

int render (State& reader, const InputFeed& feed, float* const* outputs, int frames, float ratio) noexcept
{
    switch (reader.quality)
    {
        case State::eco:
            return renderEco (reader, feed, outputs, frames, ratio);
        case State::mid:
            return renderMid (reader, feed, outputs, frames, ratio);
        case State::high:
            return renderHigh (reader, feed, outputs, frames, ratio);
        case State::hermite:
            return renderHermite (reader, feed, outputs, frames, ratio);
        case State::sinc8:
            return renderSinc8 (reader, feed, outputs, frames, ratio);
        case State::vintage:
            return renderVintage (reader, feed, outputs, frames, ratio);
        // An unknown quality value is rendered as Lagrange too.
        case State::lagrange:
        default:
            return renderLagrange (reader, feed, outputs, frames, ratio);
    }
}

//==================================================================================================
float* startRefill (State& reader, int frames) noexcept
{
    const int channels = reader.channels;

    // A negative fill marks a reader without earlier data, whose first frame becomes silence.
    // Otherwise the last frame, stored at fill, moves to the front so that interpolation runs on
    // across the refill: in stereo with fill 200, floats 200 and 201 go to 0 and 1.
    if (reader.fill < 0)
        std::fill (reader.input, reader.input + channels, 0.0f);
    else if (reader.fill > 0)
        std::memmove (reader.input, reader.input + reader.fill,
                      sizeof (float) * static_cast<size_t> (channels));

    reader.readIndex = 0;
    reader.fill = frames * channels;
    // The caller writes the new frames here, behind the carried one, and may ask for no more than
    // maxRefillFrames allows.
    return reader.input + channels;
}

int maxRefillFrames (int channels) noexcept
{
    // One frame is set aside for the one carried over: with room for 1024 floats, stereo would
    // allow 511. Fewer than one channel is caught before the division.
    return channels < 1 ? 0 : (SampleReaderState::inputFloats - channels) / channels;
}

void prime (State& reader, bool hasData) noexcept
{
    const int channels = reader.channels;
    // Counts the carried frame as well, so a stereo fill of 200 means 101 frames.
    const int buffered = hasData && reader.fill >= 0 && channels > 0 ? reader.fill / channels + 1 : 0;

    switch (reader.quality)
    {
        case State::lagrange:
        case State::hermite:
        {
            std::memset (reader.history, 0, sizeof (reader.history));
            reader.interpChannels = reader.outChannels;

            if (!hasData)
                break;

            if (buffered < 4)
            {
                // With too few frames to preload, the position goes one frame before the start, so
                // that the first move takes in frame 0 and the history fills up from silence.
                reader.readIndex = -channels;
                break;
            }

            for (int c = 0; c < reader.outChannels; ++c)
            {
                // Preloads frames 0 and 1, newest first. The next move brings in frame 2 and puts
                // frame 0 in the x0 place, so output starts at the beginning of the buffer.
                reader.history[c][0] = reader.input[channels + c];
                reader.history[c][1] = reader.input[c];
            }

            reader.readIndex = channels;
            break;
        }
        case State::sinc8:
        {
            std::memset (reader.sincHistory, 0, sizeof (reader.sincHistory));
            std::memset (reader.sincAccumulators, 0, sizeof (reader.sincAccumulators));
            reader.sincRingHead = 0;
            reader.sincPrimed = false;
            reader.sincWeight = 0.0f;
            reader.interpChannels = reader.outChannels;

            if (!hasData)
                break;

            if (buffered < 6)
            {
                reader.readIndex = -channels;
                break;
            }

            // Frames 0 to 3 are stored newest first, so k = 0 is frame 3. After the next move
            // frame 0 stands at index 4, the centre of the kernel.
            for (int c = 0; c < reader.outChannels; ++c)
                for (int k = 0; k < 4; ++k)
                    reader.sincHistory[c][k] = reader.input[(3 - k) * channels + c];

            reader.readIndex = 3 * channels;
            break;
        }
        case State::vintage:
            // A phase of 1 makes the first output take in at least one frame, whatever the step.
            reader.phase = 1.0f;
            std::memset (reader.vintageState, 0, sizeof (reader.vintageState));
            break;
        case State::high:
            std::memset (reader.halfBand, 0, sizeof (reader.halfBand));
            break;
        // Eco and mid keep nothing beyond phase and read position, so there is nothing to clear.
        default:
            break;
    }
}
} // namespace Interpolators
} // namespace OndrelEngine
