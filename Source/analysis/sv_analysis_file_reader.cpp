#include "sv_analysis_file_reader.h"

#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_regular_file.h>

#include <algorithm>
#include <cmath>
#include <limits>

AnalysisFileReader::AnalysisFileReader()
{
    registerUserAudioFormats (formatManager);
    formatManager.registerFormat (new RexAudioFormat(), false); // the manager owns it
}

AnalysisFileReader::~AnalysisFileReader()
{
    clearSources();
    reader.reset();
}

namespace
{
bool isSilent (const juce::AudioSourceChannelInfo& info)
{
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        if (info.buffer->getMagnitude (c, info.startSample, info.numSamples) != 0.0f)
            return false;

    return true;
}
} // namespace

void AnalysisFileReader::clearSources()
{
    // The chain is torn down from the top: each source refers to the one below it.
    source = nullptr;
    resampler.reset();
    readerSource.reset();
}

juce::String AnalysisFileReader::open (const juce::File& file)
{
    filePath.clear();
    clearSources();
    reader.reset();
    ratio = 0.0;
    lengthInSamples = 0;
    dataEnd = std::numeric_limits<int64_t>::max();

    // A named pipe would wait for a writer for ever; sockets and devices are no sound either.
    // (juce takes a socket for a folder, so it is asked before existsAsFile().)
    if (const auto regular = checkRegularFile (file);
        regular.failed() && file.exists() && !isRealFolder (file))
        return file.getFileName() + ": " + regular.getErrorMessage();

    if (file == juce::File() || !file.existsAsFile())
        return file.getFileName() + " not found";

    reader = createRegularFileReader (formatManager, file);

    if (reader == nullptr)
        return "couldn't open file " + file.getFileName();

    filePath = file.getFullPathName();

    if (targetSampleRate > 0.0 && numChannels != 0 && blockSize != 0)
        prepare();

    return {};
}

void AnalysisFileReader::prepare()
{
    lengthInSamples = 0;
    dataEnd = std::numeric_limits<int64_t>::max();
    clearSources();

    if (reader == nullptr || targetSampleRate <= 0.0 || numChannels == 0 || blockSize == 0)
        return;

    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);

    if (targetSampleRate != reader->sampleRate)
    {
        resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, 2);
        ratio = reader->sampleRate / targetSampleRate;
        resampler->setResamplingRatio (ratio);
        // Divided by the stored ratio so that the length agrees with the positions the resampler
        // actually reaches: 48000 samples at 48 kHz give 44099 at 44.1 kHz, not 44100.
        lengthInSamples = (int64_t)std::floor ((double)reader->lengthInSamples / ratio);
        source = resampler.get();
    }
    else
    {
        ratio = 1.0;
        lengthInSamples = reader->lengthInSamples;
        source = readerSource.get();
    }

    source->prepareToPlay (blockSize, targetSampleRate);
}

void AnalysisFileReader::readBlock (const juce::AudioSourceChannelInfo& info,
                                    const std::function<bool()>& shouldStop)
{
    // An empty block has nothing to fill, and the pre-roll could never finish with it.
    if (source == nullptr || position >= lengthInSamples || info.numSamples <= 0)
        return;

    // Past the file's data the reader would hand out silence, and a decoder can be slow to do so.
    if (position >= dataEnd)
    {
        info.clearActiveBufferRegion();
        position = std::min (position + info.numSamples, lengthInSamples);
        return;
    }

    if (seekPending)
    {
        seekPending = false;

        if (resampler != nullptr)
        {
            // The resampler holds input it has read ahead, which belongs to the old position, so it
            // is flushed on every seek, back to the start too. A flushed resampler interpolates from
            // silence; feeding it a little of the audio just before the new position makes the first
            // kept sample as accurate as any other.
            resampler->flushBuffers();
            auto preroll = std::min<int64_t> (position, 64);
            readerSource->setNextReadPosition (
                (juce::int64)std::llround ((double)(position - preroll) * ratio));

            while (preroll > 0)
            {
                if (shouldStop != nullptr && shouldStop())
                    return;

                const auto count = (int)std::min<int64_t> (preroll, info.numSamples);
                source->getNextAudioBlock (
                    juce::AudioSourceChannelInfo (info.buffer, info.startSample, count));
                preroll -= count;
            }

            info.clearActiveBufferRegion();
        }
        else
        {
            readerSource->setNextReadPosition (position);
        }
    }

    source->getNextAudioBlock (info);

    if (isSilent (info) && hasHandedOutAllItsAudio (*reader, readerSource->getNextReadPosition()))
        dataEnd = std::min (dataEnd, position);

    position = std::min (position + info.numSamples, lengthInSamples);
}
