#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    Finds the note onsets of a stream of audio fed to it block by block.

    The channels of each block are mixed to their mean, so the onsets are those of the mono mix.
    Positions are frames of the stream as it was fed since construction or the last reset(),
    including any silence the caller fed first; the caller subtracts what it added.

    Made for one sample rate and channel count: a stream of another kind needs a new tracker.
    One tracker belongs to one analysis on one thread; nothing here is locked.
*/
class OnsetTracker
{
public:
    /**
        Creates a tracker for a stream of the given rate and channel count.

        @param mode              1, the only kind of stream supported (onsets of the mono mix).
        @param shortestGapMs     onsets closer than this to the previous one are dropped, so one
                                 drum hit with a ragged attack counts once.
        Check isValid(): a rate below 1, no channels or another mode give an unusable tracker.
    */
    OnsetTracker (int sampleRate, int numChannels, int mode, double shortestGapMs);
    ~OnsetTracker();

    /** True when the tracker was made and can be fed. */
    bool isValid() const noexcept;

    /** Forgets everything fed so far: positions count from 0 again. */
    void reset();

    /**
        Feeds a block. channels holds getNumChannels() pointers of numFrames samples each.
        Feeding a block after inputComplete() without a reset() marks the tracker as failed.
    */
    void process (const float* const* channels, int numFrames);

    /** Says that the stream has ended, so the onsets still waiting behind the detector's
        look-ahead are reported. */
    void inputComplete();

    /** Onset positions in frames of the fed stream, in ascending order. Complete only after
        inputComplete(). */
    const std::vector<juce::int64>& getOnsets() const noexcept { return onsets; }

    /** True when the onsets cannot be trusted: the tracker is not valid, or it was fed in the
        wrong order. Cleared by reset(). */
    bool hasFailed() const noexcept;

    int getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMode() const noexcept { return mode; }

private:
    struct Detector;

    void processHop();

    std::unique_ptr<Detector> detector;
    const int sampleRate, numChannels, mode;
    std::vector<float> hop; // mono frames waiting for a whole hop
    int hopFill = 0;
    juce::int64 framesFed = 0;
    bool complete = false, failed = false;
    std::vector<juce::int64> onsets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnsetTracker)
};
