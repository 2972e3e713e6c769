#pragma once

#include <engine/audio_bus.h>
#include <engine/dsp/fft_holder.h>

#include <memory>
#include <vector>

namespace OndrelEngine
{
/** Uniformly partitioned FFT convolution of one channel with one impulse response.

    The impulse is cut into P partitions of B frames, each kept as the spectrum of a 2B-point
    transform; every block of B input frames is transformed once and multiplied with all of them
    against the spectra of the P most recent input blocks (overlap-add).

    Used two ways: processDirect() does a whole block at once and answers with no delay;
    processSpread() takes the block in `spread` sub-blocks and does the previous block's work a
    share per sub-block, so no single call carries a whole block's transforms. Its output comes
    2B − B/spread frames after the input.

    prepare() allocates; everything else is safe on the audio thread. The FFT holder is shared with
    other convolvers (not owned), so all of them must be used from one thread.
*/
class PartitionedConvolver
{
public:
    PartitionedConvolver() = default;

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** What one call to processDirect() or processSpread() leaves for the caller. */
    struct Output
    {
        /** The caller adds current and overlap (B frames each for processDirect, B / spread for
            processSpread) to get the convolved frames. */
        const float* current;
        const float* overlap;
        /** Where the caller writes the next input frames (B, or B / spread). */
        float* nextInput;
    };

    /** Sizes the convolver for blocks of blockSize frames and an impulse of impulseLength
        frames (P = ceil (impulseLength / blockSize); 0 is allowed and gives silence). Keeps its
        memory when B and P are unchanged, and zeroes it either way: signal history, accumulators
        and impulse spectra. When it had to allocate, the partition count and the number of
        partitions in use become P; the next partition to load keeps its number.
        fft must have 2 × blockSize points and outlive the convolver's use. spread is 1 for
        processDirect(), else a power of two of at least 8 dividing blockSize.
        Returns the first input slot (also getInputWrite()). Not for the audio thread. */
    float* prepare (int blockSize, int impulseLength, FftHolder* fft, int spread);

    /** Starts the impulse again from partition 0: no partition is used by the multiply until it
        is added again. Returns the first partition's time-domain slot (B floats to fill). */
    float* restartImpulse() noexcept;

    /** Takes the partition slot whose first B floats the caller has filled with impulse frames,
        transforms it and puts it to use. Returns the next partition's slot, or null when this was
        the last one (also when every partition was already loaded: nothing changes then). */
    float* addImpulsePartition() noexcept;

    /** Convolves the B frames written at getInputWrite(). With skipMultiply the input is still
        taken into the history but the output is silent. */
    Output processDirect (bool skipMultiply) noexcept;

    /** Takes the B / spread frames written at getInputWrite() and does this sub-block's share of
        the previous block's work. channel 0 works during the first half of the sub-blocks and
        channel 1 during the second, so that a left and a right convolver never work in the same
        call. */
    Output processSpread (int channel, bool skipMultiply) noexcept;

    /** Convolves the first `filled` frames (fewer than B) written at getInputWrite() as if the
        rest of the block were still to come: current[0 .. filled) are those frames' convolved
        values (overlap as for processDirect), the same that processDirect() gives them once the
        block is whole. The block's input stays where it is; call processDirect() when it is
        complete. The older blocks' share is worked out once per block. */
    Output processPartial (int filled, bool skipMultiply) noexcept;

    /** Clears the signal history, the accumulators and the processing position; the impulse
        stays loaded. */
    void clearSignal() noexcept;

    //==============================================================================
    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return partitionCount; }
    int getNumLoadedPartitions() const noexcept { return loadedPartitions; }
    float* getInputWrite() const noexcept { return inputWrite; }

    /** The number of spectral bins the multiply uses, 1 to B (B: all, the Nyquist value too). */
    int getActiveBins() const noexcept { return activeBins; }
    void setActiveBins (int bins) noexcept;

private:
    int blockSize = 0;
    int partitionCount = 0;
    int activeBins = 0;
    FftHolder* fft = nullptr;
    int spread = 1;

    std::unique_ptr<float[]> storage;
    float* accumulators = nullptr; // 3 × 2B
    float* partitions = nullptr;   // P × 2B
    float* inputSlots = nullptr;   // (P + 1) × 2B
    float* partialInput = nullptr; // 2B: a part block's spectrum
    float* history = nullptr;      // 2B: the older blocks' share of the current block
    float* partialSum = nullptr;   // 2B
    /** Partitions in the history's sum; −1 when it is to be worked out again. */
    int historyPartitions = -1;

    int loadedPartitions = 0;
    int loadSlot = 0;
    int inputIndex = 0;
    int accumulatorIndex = 0;
    int subBlock = 0;
    /** Partitions in use when the current spread block's work began, so that a partition added
        halfway through is neither half used nor counted twice. */
    int blockPartitions = 0;
    float* inputWrite = nullptr;
    const float* outputRead = nullptr;
    const float* overlapRead = nullptr;

    float* accumulator (int index) const noexcept { return accumulators + 2 * blockSize * index; }
    float* partition (int index) const noexcept { return partitions + 2 * blockSize * index; }
    float* inputSlot (int index) const noexcept { return inputSlots + 2 * blockSize * index; }

    void multiplyAccumulate (float* destination, const float* input, const float* impulse) const noexcept;
    void spreadStep (int step, bool skipMultiply) noexcept;
    void rewind() noexcept;
};

//==============================================================================
/** The convolution reverb's engine: a stereo signal through an impulse response of any length,
    in two stages so that it answers at once yet long impulses stay cheap.

    The head stage convolves the impulse's first H frames with short blocks (64, or 32 for an
    engine working in 32-frame blocks) and no delay; the tail stage convolves the rest with
    2048-frame blocks spread over the short blocks, whose delay H covers. Around that: input width,
    a pre-delay of up to 0.21 s with a crossfade when it changes, dry and wet levels with ramps, a
    spectral bandwidth limit, and a limiter for the first seconds after a new impulse.

    The signal is differentiated before the convolution and integrated (with a slight leak) after
    it, which keeps DC out of the long tails.

    The impulse is streamed in by loadImpulseStep(), one partition a call, from frames that the
    owner reads for it (readImpulseFrames()), resampled by the frame step, shaped, faded and
    normalised to equal energy; the wet output stays silent until the whole impulse is in.

    The owner (the reverb module) derives from it, sets the fields marked as its own and calls, in
    order: reset() and configure() off the audio thread, then startImpulseLoad(), and then
    loadImpulseStep() and processBlock() from one thread (they share the FFT holders).
*/
class Convolution
{
public:
    Convolution();
    virtual ~Convolution();

    Convolution (const Convolution&) = delete;
    Convolution& operator= (const Convolution&) = delete;

    /** The engine states the owner shows. */
    enum LoaderState
    {
        loaderMono = 1,
        loaderStereo = 2,
        /** Four impulse channels: left to left, left to right, right to left, right to right. */
        loaderTrueStereo = 3,
        loaderCalculating = 4
    };

    //==============================================================================
    /** Sets the bandwidth limit: quality 0.99 and above (or no sample rate yet) uses every bin;
        below, each stage keeps the bins up to about 2000 × 10^quality Hz. */
    void setQuality (double quality) noexcept;

    /** Clears the signal state for sampleRate when it is the stored rate (the impulse stays), else
        only stores the rate (the owner configures and loads again). Sizes the pre-delay line for
        0.21 s and sets the rate-dependent coefficients. Allocates: not for the audio thread. */
    void reset (double sampleRate);

    /** Sets up both stages for an impulse of impulseLength frames (at the processing rate) with 1,
        2 (or 3, taken as 2) or 4 and more (taken as 4) channels, for an engine working in engineBlockSize
       frames (32 chooses 32-frame head blocks, anything else 64). The wet output is silent until an impulse
       is loaded. Allocates: not for the audio thread. */
    void configure (int impulseLength, int channels, int engineBlockSize);

    /** Prepares the loader for a new impulse: the frame buffer empty, the filters and the phase at
        rest, head and tail empty, state loaderCalculating. The owner sets frameStep, envelope,
        envelopeFactor and the fade fields (and the limiter) itself. impulseChannels is the new
        impulse's channel count (0: as configured), counted as configure() counts and never more
        than configured; readImpulseFrames() then gives frames of getImpulseChannels() values. */
    void startImpulseLoad (int impulseChannels = 0) noexcept;

    /** Loads one impulse partition (headBlock frames while in the head, else 2048). Returns
        125 / sample rate when this finished the impulse (the wet output is live from now on),
        else 0; also 0 when the owner had no frames to give yet. */
    float loadImpulseStep() noexcept;

    /** Processes n frames of left and right in place: dry × input + wet. Any n is taken: the
        engine keeps a part block and convolves every frame at once, so the output does not depend
        on how the input is cut into calls. The ramps and the pre-delay's crossfade advance per
        getHeadBlock() frames. With skipMultiply the convolution's multiplies are left out (the
        wet output is silent) while the signal history keeps up. A NaN or infinite input sample is
        taken as silence. Before reset() and configure() the frames are left as they are. */
    void processBlock (float* left, float* right, int n, bool skipMultiply) noexcept;

    //==============================================================================
    int getHeadBlock() const noexcept { return headBlock; }
    /** The head stage's length H: the frames before the tail stage's first partition. */
    int getHeadLength() const noexcept { return headLength; }
    int getLoaderState() const noexcept { return loaderState; }
    /** The values per frame that readImpulseFrames() gives for the impulse being loaded: 1, 2 or 4. */
    int getImpulseChannels() const noexcept { return channels; }
    int getConfiguredChannels() const noexcept { return configuredChannels; }

protected:
    /** Reads the owner's next impulse frames: at most maxFrames frames (128 / channels), interleaved
        with getImpulseChannels() values per frame, into destination. Returns the number of frames read and
       sets moreRemain to whether the impulse has frames after them. When moreRemain is set a later call gives
       at least one frame; a frame missing in the middle of a partition is read as 0. Called from
       loadImpulseStep(). */
    virtual int readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept = 0;

    //==============================================================================
    // The owner's parameters, normalised 0 to 1.
    double quality = 1.0;
    double inputWidth = 0.0;
    double preDelay = 0.0;
    double dry = 0.0;
    double wet = 0.0;
    double decay = 0.0;
    double mix = 0.0;
    double size = 0.0;
    int loaderState = 0;

    /** Width mix A (0: as is, 0.5: mono, 1: swapped), dry gain D, wet level W; the owner sets their
        targets (and may set current for a jump). */
    ValueRamp widthRamp, dryRamp, wetRamp;
    float rampRate = 0.0f;
    /** The owner's mix law factors for dry and wet. */
    float dryMix = 1.0f, wetMix = 1.0f;

    float normReference = 1.0f;
    /** The impulse's normalisation; 0 until loading finishes. */
    float normGain = 0.0f;

    /** The owner's pre-delay; longer than the line holds reads the line's longest delay. */
    double preDelaySeconds = 0.0;
    std::vector<float> delayLine; // both channels interleaved, newest first
    int writeIndex = 0;
    int tapFrom = 0, tapTo = 0; // entries: twice the delay in frames
    float tapFade = 0.0f;
    float tapStep = 0.0f; // this block's growth of tapFade per frame
    float previousTap[2] = {};

    float envelope = 1.0f;
    float envelopeFactor = 1.0f;
    float integrator[2] = {};
    float integratorCoefficient = 0.0f;

    int headBlock = 64;
    int tailBlock = 2048;
    int headLength = 0;
    /** The channels of the impulse in use (1, 2 or 4) and those the stages are sized for. */
    int channels = 1;
    int configuredChannels = 1;
    double sampleRate = 0.0;
    std::unique_ptr<FftHolder> headFft, tailFft;
    /** Left to left and right to right; for four-channel impulses also the crossed paths. */
    PartitionedConvolver headLeft, headRight, tailLeft, tailRight;
    PartitionedConvolver headLeftToRight, headRightToLeft, tailLeftToRight, tailRightToLeft;

    /** Frames of the current head block already processed (0 to getHeadBlock() − 1), and the
        tail stage's output for the block, fetched when it begins. */
    int blockFill = 0;
    PartitionedConvolver::Output tailOutput[4] = {};

    // The impulse loader.
    float frameBuffer[128] = {};
    int readIndex = 0, readEnd = 0; // frames
    bool ownerHasMore = false;
    /** Impulse frames per output frame. */
    double frameStep = 1.0;
    double phase = 0.0;
    float previousFiltered[4] = {};
    float currentFiltered[4] = {};
    /** Frames until the fade begins; −1 while fading, 0 for no fade. */
    int fadeCountdown = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    int impulseLength = 0;
    float* writePointer[4] = {};
    bool loadingHead = true;
    double energy[4] = {};

    /** The start-up limiter: 0 = off; the owner starts it below 1, it rises and ends itself. */
    float limitThreshold = 0.0f;
    float limitPeak = 0.0f;

private:
    /** The stage that impulse channel c of the impulse in use loads into. */
    PartitionedConvolver& convolverFor (bool head, int channel) noexcept;
    void beginBlock (bool skipMultiply) noexcept;
    void processSegment (float* left, float* right, int count, bool skipMultiply) noexcept;
    bool takeImpulseFrame (float* frame) noexcept;
    bool moreFramesRemain() const noexcept;
    void fillPartition (int frames) noexcept;
    float energyGain() const noexcept;
    float finishLoading (float gain) noexcept;
    void updateTaps (int n) noexcept;
};
} // namespace OndrelEngine
