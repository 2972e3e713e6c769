#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

//==============================================================================
/**
    The audio format of REX loop files (".rx2", ".rex"), registered in the format managers that
    should open them after JUCE's basic formats.

    Loops are decoded by the REX library, which must have been started (hold a RexLibraryReference
    while the format is used); without it, or for a file the library refuses, no reader is made, so
    the manager simply cannot open that file. It never writes. Readers are made and used on worker
    threads, several at once.
*/
class RexAudioFormat : public juce::AudioFormat
{
public:
    RexAudioFormat();
    ~RexAudioFormat() override;

    //==============================================================================
    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    /**
        A reader over the whole loop, rendered at its own tempo and rate, or null when the library
        is not started, refuses the file, or renders nothing. On failure the stream is deleted only
        when asked to; otherwise it stays the caller's.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** Always null: REX files are only ever read. The stream stays the caller's. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexAudioFormat)
};

//==============================================================================
/**
    The reader that RexAudioFormat makes: the whole loop, rendered once when the file was opened,
    at the loop's own rate, with the tempo the loop was made at.

    Analysers recognise it to take a loop's tempo from the file rather than from its onsets.
*/
class RexLoopReader : public juce::AudioFormatReader
{
public:
    /**
        Renders the rest of the stream as a loop, at its own tempo and rate, and keeps the audio;
        the library is not called again afterwards. Takes ownership of the stream, as every reader
        does. When rendering fails, hasFailed() is true and reads fail; when the loop did not even
        decode, the reader has no samples.
    */
    explicit RexLoopReader (juce::InputStream* stream);

    /**
        A reader over a loop rendered elsewhere. Takes ownership of the stream (which may be null).
        @param tempoBpm the loop's tempo as the file gives it; not checked here.
    */
    RexLoopReader (juce::InputStream* stream, juce::AudioBuffer<float>&& renderedLoop, double rate,
                   double tempoBpm);

    /**
        Copies the rendered loop, as every reader does: samples past the loop's end are zero, and
        null destinations are skipped. False for a failed loop, after the zero-fill.
    */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The loop's tempo in beats per minute, as stored in the file. */
    double getTempo() const noexcept { return tempo; }

    /**
        True when rendering the loop failed, so reading fails. The format hands out no such reader;
        one made directly over a stream may be.
    */
    bool hasFailed() const noexcept { return failed; }

private:
    juce::AudioBuffer<float> loop;
    double tempo = 0.0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexLoopReader)
};
