#pragma once

namespace OndrelEngine
{
struct SharedWorkArea;

/** Where a phase vocoder reads the audio it stretches: a voice's raw sample frames at the sample's
    own rate. */
class PhaseVocInput
{
public:
    virtual ~PhaseVocInput() = default;

    /** Fills up to count frames (interleaved by channel) and lowers count to the frames delivered;
        the rest is zero-filled. */
    virtual void read (float* frames, int& count) noexcept = 0;
};

/** Stretches a voice in time: 2048-point frames at a hop of 512, mid/side for stereo, with
    transient phase resets, formant correction and an optional decaying tail.

    Made when an instrument is prepared (never on the audio thread); start and nextBlock run on
    the audio thread and allocate nothing.
*/
class PhaseVocoder
{
public:
    static constexpr int blockFrames = 512;

    PhaseVocoder();
    ~PhaseVocoder();

    /** Begins stretching input of channels channels (1 or 2) with the pool's shared work area. */
    void start (PhaseVocInput& input, int channels, const SharedWorkArea& work) noexcept;

    /** The next blockFrames output frames, interleaved by channel, or null once synthesis ended. */
    const float* nextBlock() noexcept;

    /** True when the stage may end with a ringing tail of its own. */
    bool hasRingingTail() const noexcept;

    /** The input is over (a fixed duration ran out): end now, with the tail when allowed. */
    void finish() noexcept;

    /** Analysis frames consumed per synthesis frame. */
    float rate = 1.0f;
    /** 1 leaves the formants alone. */
    float formantRatio = 1.0f;
    float envelopeSmoothing = 0.1f;
    float resetThreshold = 1.0f;
    bool tailAllowed = false;
    float tailDecay = 0.0f;
    float tailTilt = 1.0f;
};
} // namespace OndrelEngine
