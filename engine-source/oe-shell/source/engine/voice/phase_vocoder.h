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
    the audio thread and allocate nothing. Every buffer a voice keeps between blocks is inside the
    object; the transforms and their spectrum buffer are the pool's shared work area, used only
    within one call.

    At a rate of 1 the output follows the input without delay: the first block is the input's
    first 512 frames.
*/
class PhaseVocoder
{
public:
    static constexpr int blockFrames = 512;

    PhaseVocoder();
    ~PhaseVocoder();

    PhaseVocoder (const PhaseVocoder&) = delete;
    PhaseVocoder& operator= (const PhaseVocoder&) = delete;

    /** Begins stretching input of channels channels (1 or 2) with the pool's shared work area.
        Reads the input's first 2048 frames and analyses them, so the settings below must be set
        before. Any other channel count is refused: nextBlock then returns null. Input values
        that are NaN or infinite are taken as silence. */
    void start (PhaseVocInput& input, int channels, const SharedWorkArea& work) noexcept;

    /** The next blockFrames output frames, interleaved by channel, or null once synthesis ended
        (and before start). The block stays valid until the next call. */
    const float* nextBlock() noexcept;

    /** True when the stage may end with a ringing tail of its own: the tail is allowed with a
        positive decay and enough of the input was analysed to ring from, or it is ringing. */
    bool hasRingingTail() const noexcept;

    /** The input is over (a fixed duration ran out): end now, with the tail when allowed. May be
        called from within the input's read. */
    void finish() noexcept;

    //==============================================================================================
    /** Analysis frames consumed per synthesis frame (0 … 16; 0.5 plays twice as long). */
    float rate = 1.0f;
    /** Scales the spectral envelope's frequency axis: bin k takes the envelope of bin k × ratio.
        1 leaves the formants alone. */
    float formantRatio = 1.0f;
    /** The one-pole coefficient (0 … 1) with which the envelope follows the magnitudes. */
    float envelopeSmoothing = 0.1f;
    /** A bin's phase is reset when its magnitude changes by more than this times its magnitude. */
    float resetThreshold = 1.0f;
    /** When the input runs out, ring on with a decaying tail instead of ending. Cleared once the
        input has run out. */
    bool tailAllowed = false;
    /** The tail's decay (0 … 1; smaller decays faster): its level falls by the factor
        1 + 0.034 × ln (tailDecay) per block. 0 or less: no tail. */
    float tailDecay = 0.0f;
    /** Below 1, higher bins of the tail decay faster. */
    float tailTilt = 1.0f;

private:
    static constexpr int frameSize = 2048;
    static constexpr int numBins = frameSize / 2;
    static constexpr int maxChannels = 2;

    /** One channel's analysis of one frame. */
    struct Spectrum
    {
        /** Bins 1 … 1023; index 0 holds the DC value. */
        float magnitude[numBins];
        /** Bins 1 … 1023, for the side channel relative to the mid channel's; index 0 holds the
            Nyquist value. */
        float phase[numBins];
    };

    const SharedWorkArea* work = nullptr;
    PhaseVocInput* input = nullptr;
    /** The analysis and synthesis window: the plain window, or for the first synthesis frame
        without a pre-filled output the start-up window. */
    const float* window = nullptr;
    int channels = 1;
    int inputPosition = 0;
    int outputPosition = 0;
    int analysedFrames = 0;
    int synthesisedFrames = 0;
    int emptyReads = 0;
    /** Which of the two analysis slots holds the newer frame. */
    int newer = 0;
    float frameClock = 1.0f;
    float fluxAverage = 0.0f;
    float fluxFactor = 1.282f;
    float tailFactor = 1.0f;
    float tailBinTilt = 1.0f;
    bool transient = true;
    bool inTail = false;
    bool ended = true;

    float inputRing[frameSize * maxChannels];
    float outputRing[frameSize * maxChannels];
    /** [slot][mid, side] */
    Spectrum spectra[2][maxChannels];
    /** Per bin, the phase of the next synthesis frame. */
    float synthesisPhase[numBins];
    /** Per bin, the phase of the mid channel in the frame being built. */
    float framePhase[numBins];
    /** Per bin, whether synthesisPhase is the side channel's (louder than the mid) rather than
        the mid's. */
    bool sideLeadsBin[numBins];

    int readInput (float* frames, int count) noexcept;
    bool analyse (bool skipTransform) noexcept;
    void transformFrame (int channel, Spectrum& result) noexcept;
    void updateFlux (float flux) noexcept;
    /** The bin's phase in that frame of whichever channel leads it. */
    float leadPhase (int bin, const Spectrum& mid, const Spectrum& side) const noexcept;
    void correctFormants (Spectrum& mid, Spectrum* side) noexcept;
    void synthesise() noexcept;
    bool synthesiseTail() noexcept;
    void overlapAdd (int channelSign) noexcept;
    /** Adds the mid frame held in the work spectrum to the output, then for stereo the side frame:
        its magnitudes `fraction` of the way from older to newer, its phases over the mid's. */
    void overlapAddFrame (const Spectrum& olderSide, const Spectrum& newerSide, float fraction) noexcept;
    void beginTail() noexcept;
};
} // namespace OndrelEngine
