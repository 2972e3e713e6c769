#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/**
    The audio format of REX loop files (".rex", ".rx2"), registered in the format managers that
    should open them after JUCE's basic formats.

    REX files need a decoder of their own, which the application does not have yet. Until it does,
    the format claims no file and makes no reader, so a manager that holds it behaves exactly as
    one with the basic formats alone: a REX file simply cannot be opened. It never writes.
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

    /** False for every file: there is no decoder to read it with. */
    bool canHandleFile (const juce::File& file) override;

    /** Always null. Deletes the stream when asked to (as JUCE's formats do when they fail). */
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
