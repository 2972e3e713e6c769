#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

//==============================================================================
/**
    A reader that the audio thread can read without ever waiting: a thread of its own decodes
    the source reader ahead of the playing position into a ring of samples, and readSamples()
    only copies what is ready.

    Meant for sources whose reads may wait, such as a decoder over a download that is still
    arriving. Frames that are not decoded yet (the decoder has fallen behind, or a seek has just
    moved the position) come out as silence, and the decoder goes on from where the reads are now.

    The format (rate, channels, length) is the source's; the samples are always floats.
    Create and destroy it on one thread; readSamples() may be called from any single other one.
*/
class ReadAheadAudioReader : public juce::AudioFormatReader, private juce::Thread
{
public:
    /** Takes the source (which must have a positive length) and starts decoding from frame 0.
        capacityFrames is the size of the ring; reads of more frames than that never find them
        all ready.
    */
    explicit ReadAheadAudioReader (std::unique_ptr<juce::AudioFormatReader> source,
                                   int capacityFrames = 65536);

    /** Stops the decoding thread before the source goes. */
    ~ReadAheadAudioReader() override;

    /** Copies the ready frames of the range and clears the others. Never waits. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** True once the first frames are decoded, or the decoder has reached the end of the
        source.
    */
    bool isPrimed() const noexcept { return primed.load(); }

    /** How many frames from the position on are decoded and ready (0 when the position is
        outside what the ring holds).
    */
    juce::int64 getNumFramesReadyFrom (juce::int64 position) const;

private:
    void run() override;
    void decodeInto (juce::AudioBuffer<float>& scratch, juce::int64 start, int numFrames);

    std::unique_ptr<juce::AudioFormatReader> source; // the decoding thread only
    juce::AudioBuffer<float> ring;
    const int capacity;

    // The ring holds the frames [windowStart, windowEnd). Only the decoding thread moves them;
    // it writes ring slots outside that range with the lock released, and holds the lock only to
    // move the bounds, so a reader holding it copies slots that nobody is writing.
    mutable juce::SpinLock windowLock;
    juce::int64 windowStart = 0, windowEnd = 0;

    std::atomic<juce::int64> wantedPosition{0}; // where the reads will go on
    std::atomic<bool> primed{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadAudioReader)
};
