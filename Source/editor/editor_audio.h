#pragma once

#include "editor_types.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <mutex>

class GrowingAudio;

//==============================================================================
/**
    A block of the loop editor's audio: multichannel float samples, the format they stand in
    (sample rate, tempo, transposition, direction), the kind of source they came from, the file
    they were last written to, a reversed copy made on request, and what a view keeps with it
    (its waveform thumbnail).

    Raw item audio, processed track audio, region audio and the session mixdown are all
    EditorAudio objects. They are always held through std::shared_ptr and filled once by whoever
    makes them; once shared they are only read. Every transforming operation returns a new
    object, or the same one when nothing has to change, so audio is never copied without need.

    Threads: objects are made on pool threads, the render thread and the message thread and are
    then shared read-only. getReversed() may be called from several threads at once. The view
    data belongs to the message thread.
*/
class EditorAudio
{
public:
    using Ptr = std::shared_ptr<EditorAudio>;

    //==============================================================================
    /** An object with an empty buffer, no file, no reversed copy and no view data. */
    EditorAudio (const AudioProcessingSpec& spec, AudioSourceKind sourceKind);

    ~EditorAudio();

    /** A new object whose buffer holds the given number of channels and samples, all silent. */
    static Ptr create (int numChannels, int numSamples, const AudioProcessingSpec& spec,
                       AudioSourceKind sourceKind);

    //==============================================================================
    /** Same format and kind, a silent buffer of the same size; the samples are not copied. */
    Ptr makeEmptyCopy() const;

    /** Same format and kind; every channel holds the samples start .. start + count - 1. The range
        is clipped to the buffer: a range that lies outside it gives fewer (or no) samples.
    */
    Ptr copyRange (int startSample, int numSamples) const;

    /**
        Copies samples of this audio into the destination, blending the first ones in: over
        the first fadeLength samples (at most numSamples) destination sample k - 1 becomes
        (1 - k / fadeLength) * destination + (k / fadeLength) * source for k = 1 .. fadeLength,
        so the last of them is all source; the rest are copied. Both ranges are cut to their
        buffers and the channels to those both have, so nothing outside either is touched.
        Allocates nothing.
    */
    void crossfadeCopy (EditorAudio& destination, int sourceStart, int destinationStart,
                        int numSamples, int fadeLength) const noexcept;

    /** Same format and kind; every sample multiplied by the gain. */
    Ptr makeGainCopy (float gain) const;

    /** Same format and kind; every sample multiplied by 1 / peak, the peak being the largest
        absolute sample over all channels. Silent audio gives a silent copy.
    */
    Ptr makeNormalisedCopy() const;

    /** Same format, kind and size; every channel holds the samples in reverse order, and the
        copy's reversed flag is the opposite of this object's.
    */
    Ptr makeReversedCopy() const;

    /** The reversed copy of this object, made on the first call and returned by every later
        call. Two threads asking at the same time get the same copy, made once.
    */
    Ptr getReversed() const;

    //==============================================================================
    /** The audio at another sample rate, by 4-point Catmull-Rom interpolation of every channel
        with the speed ratio old rate / new rate; the length becomes floor (length * new rate /
        old rate). Null audio, or audio already at that rate, is returned as it is.
    */
    static Ptr resample (const Ptr& audio, double newSampleRate);

    /** The audio at the target's sample rate and tempo and at the given transposition (in
        semitones relative to the original source), the direction unchanged. When the pitch
        already matches and either tempo is not positive or both are equal, the audio itself is
        returned; when only one side has a tempo, both are taken as 100 so that only the pitch
        changes.

        @returns null for null audio, and null when the stretch fails (the error is logged once
                 here): callers must treat null as "this audio is not available" rather than use
                 a short or silent result.
    */
    static Ptr stretch (const Ptr& audio, const AudioProcessingSpec& target, double pitchShift);

    /** Told once, on the processing thread, that the front of a stretch may be played (see
        process()).
    */
    using GrowthListener = std::function<void (std::shared_ptr<const GrowingAudio> growing)>;

    /** The frames of a stretch that must be final before its front is handed out: a few of the
        engine's blocks, about 93 ms at 44.1 kHz.
    */
    static constexpr int growingLeadFrames = 4096;

    /** The audio converted to the target format: resampled, stretched and, when the directions
        differ, reversed. A target equal to the audio's spec gives the audio itself.

        @returns null for null audio, and null when stretching fails (see stretch()).
    */
    static Ptr process (const Ptr& audio, const AudioProcessingSpec& target);

    /**
        process(), and while it stretches, its front handed out as it is made.

        When the conversion stretches and needs no reversal after it, onGrowing is called once,
        as soon as growingLeadFrames (or all) of the stretched frames are final, with the growing
        stretch; it keeps growing until this call returns, and is complete on success. The result
        is the same as process()'s: the growing audio itself when the stretch peaks at 1 or
        below, else a copy of it scaled to a peak of 1 (the front played early is then louder by
        the peak). Nothing is told for a conversion that does not stretch; on a failure the
        growing audio stops where it was and is never complete.
    */
    static Ptr process (const Ptr& audio, const AudioProcessingSpec& target, const GrowthListener& onGrowing);

    //==============================================================================
    /** The length in beats at the audio's own tempo, in seconds when it has no tempo; 0 without
        channels, samples or a positive sample rate.
    */
    double getLengthInBeats() const;

    /** The length in seconds; 0 without channels, samples or a positive sample rate. */
    double getLengthInSeconds() const;

    //==============================================================================
    /** What a view keeps with the audio for as long as the audio lives (the waveform thumbnail
        of the editor's views), so that the audio itself knows nothing of how it is shown.
    */
    struct ViewData
    {
        virtual ~ViewData() = default;
    };

    /** The view data set last, or nullptr. Message thread only. */
    ViewData* getViewData() const noexcept { return viewData.get(); }

    /** Replaces the view data; it is deleted with the audio. Message thread only. */
    void setViewData (std::unique_ptr<ViewData> newViewData) noexcept { viewData = std::move (newViewData); }

    /** Writes the samples as a 24-bit WAV file at the audio's own sample rate, scaled down when
        their peak is above 1 so that the file never clips. The file is written beside the target
        and then moved over it, so a failed write leaves an existing target as it was. On success
        the file becomes this object's file.

        @returns a failure "Error writing <path>, already exists." (the file exists and overwrite
                 is false), ", nothing tro write." (no channels or samples), ", can't create
                 output stream.", ", can't create formate writer." or ", error writing to file.".
    */
    juce::Result writeToWavFile (const juce::File& file, bool overwrite);

    //==============================================================================
    /** The samples. */
    const juce::AudioBuffer<float>& getSamples() const noexcept { return samples; }

    /** The samples, for whoever fills a new object before sharing it. */
    juce::AudioBuffer<float>& getSamplesForWriting() noexcept { return samples; }

    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    int getNumSamples() const noexcept { return samples.getNumSamples(); }

    /** The format the samples stand in. */
    const AudioProcessingSpec& getSpec() const noexcept { return spec; }

    /** Where the samples came from. */
    AudioSourceKind getSourceKind() const noexcept { return sourceKind; }

    /** The file these samples were last written to; none until writeToWavFile() succeeds. */
    juce::File getFile() const;

private:
    //==============================================================================
    juce::AudioBuffer<float> samples;
    juce::File file;          // guarded by fileLock: written by writeToWavFile
    AudioProcessingSpec spec;
    AudioSourceKind sourceKind;
    mutable Ptr reversedCopy; // made once, under reversedCopyFlag
    mutable std::once_flag reversedCopyFlag;
    std::unique_ptr<ViewData> viewData; // message thread
    mutable std::mutex fileLock;

    /** stretch(), handing its front out as process() describes when onGrowing is given. */
    static Ptr stretchGrowing (const Ptr& audio, const AudioProcessingSpec& target, double pitchShift,
                               const GrowthListener& onGrowing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorAudio)
};
