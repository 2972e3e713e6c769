#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    Follows one frequency band of a signal for sudden rises of level and turns every block into
    one transient strength.

    The band signal's fast envelope is compared with a slow one (a running maximum over eight
    hold slots, followed by a one-pole follower, kept above a level floor); the block's strength
    is the largest amount by which the fast envelope exceeds the slow one. The owner sets the
    public parameters, then calls prepare(), and update() again after changing them. A detector
    belongs to one feature extractor on one thread; processBlock() allocates nothing.
*/
class BandTransientDetector
{
public:
    BandTransientDetector();

    /** Stores the specification, sizes the scratch space for its block size and applies the
        parameters. Throws std::bad_alloc when the memory cannot be had. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Applies changed parameters and clears the state; does nothing before prepare(). */
    void update();

    /** Returns the block's transient strength (0 or more) and raises the largest result so
        far. The channels are mixed to their mean; blocks longer than the prepared size are
        taken in pieces of that size. A block without channels or samples gives 0. */
    float processBlock (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** The largest block result since construction. */
    float getMaxResult() const noexcept { return maxResult; }

    /** Samples per hold slot, one eighth of the hold window, as the last update() set it. */
    int getSlotLength() const noexcept { return slotLength; }

    /** Lower edge of the band in Hz; 0 or less leaves the band open at the bottom. */
    double highPassHz = 0.0;
    /** Upper edge of the band in Hz; at or above half the sample rate leaves it open at the top. */
    double lowPassHz = 0.0;
    /** The two time constants in milliseconds: the shorter sets the fast smoothing, the longer
        the slow envelope's rise. */
    double timeAMs = 0.0, timeBMs = 0.0;
    /** The hold window of the slow envelope in milliseconds, eight slots long. */
    double holdMs = 0.0;
    /** The slow envelope's level floor in dB; -100 or less means no floor. */
    double thresholdDb = -48.0;

private:
    /** Runs at most the prepared number of samples through the detector. */
    float processPiece (const juce::dsp::AudioBlock<const float>& block) noexcept;
    void applySlowEnvelope (float* values, int numValues) noexcept;

    double sampleRate = 0.0;
    juce::uint32 maxBlockSize = 0, numChannels = 0;
    /** Channel 0 holds the band signal, channel 1 its slow envelope. */
    juce::AudioBuffer<float> scratch;
    juce::IIRFilter highPass, lowPass, smoothing;
    std::array<float, 8> slots{};
    int slotIndex = 0;
    float heldMax = 0.0f;
    float envelope = 0.0f;
    float riseCoefficient = 1.0f, fallCoefficient = 1.0f;
    int slotLength = 1;
    int slotRemaining = 0;
    float maxResult = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandTransientDetector)
};
