#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

//==============================================================================
/**
    The audio format of REX loop files (".rx2", ".rex"), registered in the format managers that
    should open them after JUCE's basic formats.

    Loops are decoded by the REX library, which must have been started (hold a RexLibraryReference
    while the format is used); without it, or for a file the library refuses, no reader is made, so
    the manager simply cannot open that file. It never writes.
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
        A reader over the whole decoded loop at the loop's own rate, or null when the library is not
        started or refuses the file. Deletes the stream on failure when asked to.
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
    static std::unique_ptr<juce::AudioFormatReader> openLoop (juce::InputStream& stream);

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
        A reader over a rendered loop. Takes ownership of the stream (which may be null).
        @param tempoBpm the loop's tempo as the file gives it; not checked here.
    */
    RexLoopReader (juce::InputStream* stream, juce::AudioBuffer<float>&& renderedLoop, double rate,
                   double tempoBpm);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The loop's tempo in beats per minute, as stored in the file. */
    double getTempo() const noexcept { return tempo; }

    /**
        True when the loop could not be loaded, so reading fails. The format makes readers only
        for loops that loaded, so its readers never report it; the flag is kept for readers
        made from loops that may have failed.
    */
    bool hasFailed() const noexcept { return failed; }

private:
    juce::AudioBuffer<float> loop;
    double tempo = 0.0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexLoopReader)
};
