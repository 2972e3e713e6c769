#include "sv_rex_audio_format.h"

#include "sv_rex_library.h"

#include <cstring>

// Loops are short, so the whole loop is rendered once when the file is opened and reads copy from
// that; the REX library's preview renders only forwards.
RexLoopReader::RexLoopReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "REX")
{
    bool rendered = false;
    int rate = 0, channels = 0;
    float loopTempo = 0.0f;

    if (stream != nullptr)
    {
        // The stream stays this reader's; the decoder only reads it, and goes (releasing the loop)
        // before the reader is handed out.
        RexDecoder decoder (*stream);
        rendered = decoder.render (0.0f, loop);
        rate = decoder.getSampleRate();
        channels = decoder.getNumChannels();
        loopTempo = decoder.getTempo();
    }

    sampleRate = rate;
    numChannels = (unsigned int)juce::jmax (0, channels);
    bitsPerSample = 32;
    usesFloatingPointData = true;
    tempo = loopTempo;
    lengthInSamples = loop.getNumSamples();
    failed = !rendered;
}

RexLoopReader::RexLoopReader (juce::InputStream* stream, juce::AudioBuffer<float>&& renderedLoop, double rate,
                              double tempoBpm)
    : juce::AudioFormatReader (stream, "REX"), loop (std::move (renderedLoop)), tempo (tempoBpm)
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    lengthInSamples = loop.getNumSamples();
    numChannels = (unsigned int)loop.getNumChannels();
    failed = loop.getNumChannels() == 0;
}

bool RexLoopReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (failed)
        return false;

    if (numSamples <= 0)
        return true;

    const auto channels = juce::jmin ((int)numChannels, numDestChannels, loop.getNumChannels());

    for (int c = 0; c < channels; ++c)
        if (destChannels[c] != nullptr)
            std::memcpy (destChannels[c] + startOffsetInDestBuffer,
                         loop.getReadPointer (c, (int)startSampleInFile),
                         sizeof (float) * (size_t)numSamples);

    return true;
}

//==============================================================================
RexAudioFormat::RexAudioFormat() : juce::AudioFormat ("REX", juce::StringArray (".rx2", ".rex")) {}

RexAudioFormat::~RexAudioFormat() = default;

juce::Array<int> RexAudioFormat::getPossibleSampleRates()
{
    return {8000,  11025, 12000, 16000,  22050,  32000,  44100,
            48000, 88200, 96000, 176400, 192000, 352800, 384000};
}

juce::Array<int> RexAudioFormat::getPossibleBitDepths()
{
    return {32};
}

bool RexAudioFormat::canDoStereo()
{
    return true;
}

bool RexAudioFormat::canDoMono()
{
    return true;
}

juce::AudioFormatReader* RexAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // The whole file is read into memory: anything larger than a loop could be is not a loop, and
    // is refused before a byte is read.
    constexpr juce::int64 largestLoopFile = 64 * 1024 * 1024;

    if (sourceStream->getTotalLength() - sourceStream->getPosition() > largestLoopFile)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream; // the AudioFormat contract hands a failed stream to the format

        return nullptr;
    }

    auto reader = std::make_unique<RexLoopReader> (sourceStream);

    if (reader->hasFailed() || reader->lengthInSamples <= 0)
    {
        if (!deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps the stream

        return nullptr;
    }

    return reader.release();
}

juce::AudioFormatWriter* RexAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
