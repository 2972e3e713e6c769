#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "z_filter_svf.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

//==============================================================================
/**
    The loop editor's echo: a feedback delay with a free or tempo-synced time, stereo or
    ping-pong, filtered feedback and a dry/wet mix. Time, feedback and mix follow automation.

    Each channel's input runs through a low-pass and a high-pass filter into a delay line; the
    repeats are not filtered again. In stereo mode every channel is an independent echo whose
    repeats decay by the feedback; in ping-pong mode both inputs enter the left line, the left
    echo crosses into the right line and the right echo returns into the left one scaled by the
    feedback squared. A one-channel block has no second line, so it runs in stereo mode.

    Threads: built and edited on the message thread; process() runs on the render thread on a
    clone. The delay lines and filters are members, grown only when a block's rate or channel
    count needs more and cleared at the start of every call, so every region starts silent and
    echoes never reach past its end; a call after the first at the same size allocates nothing.
    A call writes one slot of each line per sample, so the next call clears only the slots the
    last one wrote, not the whole line (6 s of audio): short regions stay cheap.
*/
class DelayEffect : public EditorEffect
{
public:
    class Editor;

    /** Builds the effect on the tree (taken over) and its parameter values on the tree's children. */
    DelayEffect (juce::ValueTree&& state, juce::UndoManager* undoManager);
    ~DelayEffect() override;

    /** Echoes the block in place, time, feedback and mix following the region's automation
        sample by sample; the cutoffs stay fixed for the call. A block without channels, samples
        or a positive sample rate is left unchanged. The pre-roll count is not used.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;
    juce::String getParameterName (int index) const override;

    //==============================================================================
    /** The note values the synced time steps through, {numerator, denominator}, shortest first:
        1/64 to 1/1; 2/4 is kept as written.
    */
    static const std::array<std::pair<int, int>, 13>& getNoteValues();

    /** True when the sync switch is on ("Sync"): its stored position is anything above 0. */
    bool isTempoSynced() const;

    /**
        The delay time in seconds for a normalised time (limited to 0..1). Free: 0.01 + 0.99 v^4.
        Synced: secondsPerBeat times the beats of note value round (12 v). A synced time without
        a usable tempo (secondsPerBeat 0 or below, or not finite) takes the free time of the same
        value instead, as 60 / 0 would make the delay endless.
    */
    double getDelayTimeSeconds (float normalisedTime, double secondsPerBeat) const;

    /** The current time as the editor shows it: the note value ("1/16", "2/4") when synced,
        else the free time in milliseconds with one decimal ("71.9ms").
    */
    juce::String getTimeText() const;

    //==============================================================================
    RangeMappedEffectValue cutoffLowPass;
    RangeMappedEffectValue cutoffHighPass;
    EffectSelectionValue delayMode;
    EffectSelectionValue delaySync;
    EffectValue time;
    EffectValue feedback;
    EffectValue mix;

    /** The free time's mapping: 0.01 s to 1 s, skew 0.25. */
    const juce::NormalisableRange<float> timeRange { 0.01f, 1.0f, 0.0f, 0.25f };

    /** The beats of each note value, in the order of getNoteValues(). */
    const std::vector<double> syncBeats;

private:
    /** Grows the lines and filters for the block's rate and channels, and clears them. */
    void prepareForBlock (double sampleRate, int numChannels);

    /** Synced time at a tempo, in seconds; free time when the tempo is not usable. */
    double getTimeSecondsAt (float normalisedTime, double secondsPerBeat, bool synced) const;

    // The switches' stored positions as they are, not as option indices: sync is on for any
    // position above 0 and ping-pong only at exactly 1.
    juce::CachedValue<double> syncPosition;
    juce::CachedValue<double> modePosition;

    // Render thread only (on a clone); grown, never shrunk.
    std::vector<std::vector<float>> lines;
    std::vector<int> writePositions;
    std::vector<int> dirtySlots; ///< per line: slots the last call wrote below its top; -1: all of them
    std::vector<std::unique_ptr<ZFilter_SVF_TwoPole_TanDrive>> lowPasses;
    std::vector<std::unique_ptr<ZFilter_SVF_TwoPole_TanDrive>> highPasses;
    int lineLength = 0; ///< this block's line length, a power of two

    /** Notes which slots of the first lines this call wrote, so the next clears only those. */
    void noteWrittenSlots (int numChannels, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffect)
};
