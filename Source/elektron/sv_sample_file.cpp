#include "sv_sample_file.h"

#include <algorithm>
#include <chrono>

namespace elektron::midi_rpc
{
namespace
{
void putU32 (std::uint8_t* at, std::uint32_t value)
{
    at[0] = (std::uint8_t) (value >> 24);
    at[1] = (std::uint8_t) (value >> 16);
    at[2] = (std::uint8_t) (value >> 8);
    at[3] = (std::uint8_t)value;
}

std::uint32_t getU32 (const std::uint8_t* at)
{
    return ((std::uint32_t)at[0] << 24) | ((std::uint32_t)at[1] << 16) | ((std::uint32_t)at[2] << 8) | at[3];
}

void appendHeader (std::vector<std::uint8_t>& file, std::uint32_t payload, std::uint32_t sampleRate,
                   int loopType, int loopStart, int loopEnd)
{
    std::uint8_t header[sample_file::headerSize] = {};
    putU32 (header + 4, payload);
    putU32 (header + 8, sampleRate);
    putU32 (header + 12, (std::uint32_t)loopStart);
    putU32 (header + 16, (std::uint32_t)loopEnd);
    header[20] = (std::uint8_t)loopType;
    file.insert (file.end(), header, header + sample_file::headerSize);
}

const juce::String invalidArguments{"Invalid arguments"};
const juce::String tooLarge{"Maximum file size exceeded"};
} // namespace

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProgressInfo ProgressInfo::make (std::uint32_t remaining, std::uint32_t total, std::int64_t startNanos)
{
    ProgressInfo info;
    const std::uint32_t done = total - remaining;
    info.fractionDone = 1.0f - (float)remaining / (float)std::max (total, 1u);
    info.elapsedSeconds = (float)((double)(steadyNanos() - startNanos) * 1e-9);
    info.bytesPerSecond = info.elapsedSeconds > 0.0f ? (float)done / info.elapsedSeconds : 0.0f;
    info.secondsRemaining = info.bytesPerSecond > 0.0f ? (float)remaining / info.bytesPerSecond : 1.0f;
    info.bytesTransferred = done;
    return info;
}

RpcResult encodeSampleFile (const std::vector<std::int16_t>& samples, std::vector<std::uint8_t>& file,
                            int numSamples, int sampleRate, int loopType, int loopStart, int loopEnd)
{
    if (numSamples < 0 || samples.size() < (size_t)numSamples)
        return {false, invalidArguments};

    const auto payload = (std::uint64_t)numSamples * 2;

    if (payload > sample_file::maxPayloadBytes)
        return {false, tooLarge};

    file.clear();
    file.reserve ((size_t)payload + sample_file::headerSize);
    appendHeader (file, (std::uint32_t)payload, (std::uint32_t)sampleRate, loopType, loopStart, loopEnd);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = (std::uint16_t)samples[(size_t)i];
        file.push_back ((std::uint8_t) (value >> 8));
        file.push_back ((std::uint8_t)value);
    }

    return {true, {}};
}

RpcResult encodeSampleFile (juce::AudioSource* source, std::vector<std::uint8_t>& file, int numSamples,
                            double sampleRate, int loopType, int loopStart, int loopEnd, bool& cancel,
                            const ProgressCallback& progress)
{
    if (source == nullptr || numSamples < 0)
        return {false, invalidArguments};

    const auto payload = (std::uint64_t)numSamples * 2;

    if (payload > sample_file::maxPayloadBytes)
        return {false, tooLarge};

    file.clear();
    file.reserve ((size_t)payload + sample_file::headerSize);
    appendHeader (file, (std::uint32_t)payload, (std::uint32_t)sampleRate, loopType, loopStart, loopEnd);
    file.resize (file.size() + (size_t)payload, 0);

    source->prepareToPlay (sample_file::blockSamples, sampleRate);

    juce::AudioBuffer<float> buffer (1, juce::jmax (1, numSamples));
    buffer.clear();
    int remaining = numSamples;

    while (remaining > 0 && !cancel)
    {
        const int block = std::min (remaining, sample_file::blockSamples);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, numSamples - remaining, block));
        remaining -= block;

        if (progress)
            progress (ProgressInfo{}, cancel);
    }

    const auto* samples = buffer.getReadPointer (0);
    auto* out = file.data() + sample_file::headerSize;

    for (int i = 0; i < numSamples; ++i)
    {
        // The top is one step below 1.0 so that full scale gives 7FFF instead of wrapping.
        const float clamped = juce::jlimit (-1.0f, 0.99999988f, samples[i]);
        const auto wide = (std::int32_t) ((double)clamped * 2147483648.0);
        const auto value = (std::uint16_t) (wide >> 16);
        out[2 * i] = (std::uint8_t) (value >> 8);
        out[2 * i + 1] = (std::uint8_t)value;

        if (cancel)
            return {false, {}};
    }

    return {true, {}};
}

RpcResult decodeSampleFile (std::vector<std::uint8_t> file, std::vector<std::int16_t>& samples,
                            int& numSamples, int& sampleRate, int& loopType, int& loopStart, int& loopEnd)
{
    if (file.empty())
    {
        juce::Logger::writeToLog ("Error, no source data.");
        return {false, "No source data."};
    }

    // What comes from the device is outside input: without a whole header there is nothing to
    // read, and a count beyond the largest file would have us allocate whatever it says.
    if (file.size() < (size_t)sample_file::headerSize ||
        getU32 (file.data() + 4) > sample_file::maxPayloadBytes)
    {
        juce::Logger::writeToLog ("File is corrupt on device! Size=" +
                                  juce::String ((juce::int64)file.size()) + " bytes, SampleHeader payload=" +
                                  juce::String (file.size() >= 8 ? getU32 (file.data() + 4) : 0u));
        return {false, "File is corrupt on device"};
    }

    const auto headerCount = (std::int64_t) (getU32 (file.data() + 4) >> 1);
    sampleRate = (int)getU32 (file.data() + 8);
    loopStart = (int)getU32 (file.data() + 12);
    loopEnd = (int)getU32 (file.data() + 16);
    loopType = file[20];

    auto actualCount = (std::int64_t) (file.size() - sample_file::headerSize) / 2;
    const auto logCorrupt = [&]
    {
        juce::Logger::writeToLog (
            "File is corrupt on device! SampleHeader indicates numSamples=" + juce::String (headerCount) +
            ", but actual numSamples=" + juce::String (actualCount));
    };

    if (actualCount != headerCount)
        logCorrupt();

    if ((std::int64_t)file.size() < sample_file::headerSize + 2 * headerCount)
        file.resize ((size_t)(sample_file::headerSize + 2 * headerCount), 0);

    actualCount = (std::int64_t) (file.size() - sample_file::headerSize) / 2;

    if (actualCount != headerCount)
        logCorrupt();

    numSamples = (int)actualCount;
    samples.clear();
    samples.reserve ((size_t)actualCount);

    for (std::int64_t i = 0; i < actualCount; ++i)
    {
        const auto at = (size_t)(sample_file::headerSize + 2 * i);
        samples.push_back ((std::int16_t) (((std::uint16_t)file[at] << 8) | file[at + 1]));
    }

    return {true, {}};
}
} // namespace elektron::midi_rpc
