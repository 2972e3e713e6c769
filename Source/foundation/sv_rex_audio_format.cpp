#include "sv_rex_audio_format.h"

#include <rex/sv_rex_stand_in.h>

#include <cstring>
#include <limits>

// Loops are short, so the whole loop is rendered once when the file is opened and reads copy from
// that; the REX library's preview renders only forwards.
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

    if (numSamples <= 0)
        return true;

    if (failed)
        return false;

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memcpy (
                destChannels[c] + startOffsetInDestBuffer,
                loop.getReadPointer (juce::jmin (c, loop.getNumChannels() - 1), (int)startSampleInFile),
                sizeof (float) * (size_t)numSamples);

    return true;
}

namespace
{
struct RexLoopHandle
{
    ~RexLoopHandle() { REXDelete (&handle); }
    REXHandle handle = nullptr;
};
} // namespace

RexAudioFormat::RexAudioFormat() : juce::AudioFormat ("REX", juce::StringArray (".rx2", ".rex")) {}

RexAudioFormat::~RexAudioFormat() = default;

juce::Array<int> RexAudioFormat::getPossibleSampleRates()
{
    return {};
}

juce::Array<int> RexAudioFormat::getPossibleBitDepths()
{
    return {};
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
    std::unique_ptr<juce::InputStream> stream (sourceStream);
    auto reader = openLoop (*stream);

    if (reader != nullptr)
    {
        reader->input = stream.release(); // the reader owns the stream from here
        return reader.release();
    }

    if (!deleteStreamIfOpeningFails)
        stream.release(); // the AudioFormat contract leaves a failed stream with the caller

    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> RexAudioFormat::openLoop (juce::InputStream& stream)
{
    // The library decodes from memory; anything larger than a loop could be is not a loop.
    constexpr juce::int64 largestLoopFile = 64 * 1024 * 1024;
    const auto size = stream.getTotalLength();

    if (size <= 0 || size > largestLoopFile)
        return nullptr;

    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, (ssize_t)size) != (size_t)size)
        return nullptr;

    RexLoopHandle loop;
    REXInfo info{};

    if (REXCreate (&loop.handle, static_cast<const char*> (bytes.getData()), (int32_t)bytes.getSize(),
                   nullptr, nullptr) != kREXError_NoError ||
        REXGetInfo (loop.handle, (int32_t)sizeof (info), &info) != kREXError_NoError ||
        REXSetOutputSampleRate (loop.handle, info.fSampleRate) != kREXError_NoError ||
        REXStartPreview (loop.handle) != kREXError_NoError)
        return nullptr;

    const auto numFrames = sv_rex::getLoopFrames (info.fPPQLength, info.fTempo, info.fSampleRate);

    if (numFrames <= 0 || numFrames > std::numeric_limits<int>::max() ||
        (info.fChannels != 1 && info.fChannels != 2))
        return nullptr;

    juce::AudioBuffer<float> rendered (info.fChannels, (int)numFrames);
    float* outputs[2] = {rendered.getWritePointer (0), rendered.getWritePointer (info.fChannels - 1)};

    if (REXRenderPreviewBatch (loop.handle, (int32_t)numFrames, outputs) != kREXError_NoError)
        return nullptr;

    REXStopPreview (loop.handle);
    return std::make_unique<RexLoopReader> (nullptr, std::move (rendered), (double)info.fSampleRate,
                                            (double)info.fTempo / 1000.0);
}

juce::AudioFormatWriter* RexAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
