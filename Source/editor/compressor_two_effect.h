#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "eq_band.h"
#include "power_limiter.h"

#include <optional>
#include <vector>

class CompressorLogger;

//==============================================================================
/**
    The loop editor's one-knob compressor: loudness normalised, its RMS level limited to a
    threshold set by the compression amount, an optional presence layer, the input loudness
    restored and the peaks limited. Nothing of it is automated.

    Every stage can be traced into the shared "Compressor" debug channel, which the first
    compressor creates and the last one deletes.

    Threads: process() runs on the render thread on clones and reads the values' cached copies.
    Its limiters, filters and buffers are members, grown on need and reset at the start of
    every pass, so each pass behaves as if built fresh, and a pass at a block size seen before
    allocates nothing. Log lines are only formatted while the channel writes its file; the
    warning about non-finite input is the only record a pass posts.
*/
class CompressorTwoEffect : public EditorEffect
{
public:
    /** Builds the effect on the tree (taken over) and its parameter values on the tree's
        children, and takes a share of the "Compressor" debug channel.
    */
    CompressorTwoEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);

    /** Releases the share of the debug channel; the last compressor deletes it. */
    ~CompressorTwoEffect() override;

    /** Compresses the whole block in place; the pre-roll and the region are not used. A block
        without samples or channels, or at a sample rate that is not positive, is left as it is.
        Samples that are not finite become 0 and are reported in a warning.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    /** The threshold in dB the compression amount (0..1) sets: -10 dB at 0 down to -60 dB at 1. */
    static float thresholdDecibels (float amount) noexcept;

    /** The time constant in milliseconds the speed (0..1) sets: 1 ms at 0 up to 61 ms at 1. It is
        both the detectors' half-life and the peak limiter's release.
    */
    static float speedMilliseconds (float speed) noexcept;

    /** The sum over the channels of each channel's RMS level, accumulated in double; 0 for a
        buffer flagged clear or without samples.
    */
    static double sumOfChannelRms (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Clamps every sample to -2..2 and clears the buffer's "is clear" flag. */
    static void clipToTwo (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        The soft peak limiter: an envelope of the peaks above full scale, held forwards and
        backwards with a linear decay over the release, bends every sample it covers softly back
        inside full scale. Samples whose envelope stays at 1 are left untouched.

        @param envelope   scratch space of at least the buffer's length
        @param release    the release in milliseconds
        @param sampleRate in Hz, above 0
    */
    static void softLimitPeaks (juce::AudioBuffer<float>& buffer, float* envelope, float release,
                                double sampleRate) noexcept;

    //==============================================================================
    EffectValue compressionAmount;
    EffectValue speed;
    EffectValue presence;

    class Editor;

    /** Scales the buffer so that its sum of channel RMS levels (sumOfChannelRms()) becomes the
        target, and logs the gain. A buffer whose sum is 0 is left alone: there is no level to
        scale, and dividing by it would fill the block with NaNs.
    */
    void applyAutoMakeupGain (juce::AudioBuffer<float>& buffer, double targetRmsSum);

    /** Writes one line per channel to the debug channel: the tag, " magnitude for channel ", the
        index, ": " and the channel's peak magnitude (0 for a buffer flagged clear). Nothing is
        formatted unless the channel writes its file.
    */
    void logMagnitudes (const char* tag, const juce::AudioBuffer<float>& buffer);

private:
    bool isLogging() const noexcept;

    /** Makes every per-channel stage and buffer ready for a pass of this size and rate, as new. */
    void preparePass (int numChannels, int numSamples, double sampleRate, float timeMs);

    CompressorLogger* logger = nullptr; // shared; see CompressorLogger
    std::vector<std::optional<PowerLimiter>> limiters;
    std::vector<ChannelBiquad> presenceBoostFilters;
    std::vector<ChannelBiquad> presenceCutFilters;
    juce::AudioBuffer<float> dry;
    std::vector<float> envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorTwoEffect)
};
