#pragma once

#include "sv_rpc_result.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace elektron::midi_rpc
{
/** Where a whole-file transfer stands, reported between its chunks. */
struct ProgressInfo
{
    float fractionDone = 0.0f;
    float bytesPerSecond = 0.0f;
    float elapsedSeconds = 0.0f;
    /** 1 until a rate is known. */
    float secondsRemaining = 0.0f;
    std::uint64_t bytesTransferred = 0;

    /** The progress of a transfer that started at startNanos on the steady clock. */
    static ProgressInfo make (std::uint32_t remaining, std::uint32_t total, std::int64_t startNanos);
};

/** Called between chunks; setting the flag to true cancels the transfer. May be empty. */
using ProgressCallback = std::function<void (const ProgressInfo&, bool& cancel)>;

/** Nanoseconds on the steady clock, the start time a transfer's progress is measured from. */
std::int64_t steadyNanos();

/**
    The instrument's sample file: a 64-byte big-endian header (payload bytes, rate, loop start,
    loop end, loop type) and one channel of signed 16-bit big-endian samples.
*/
namespace sample_file
{
constexpr int headerSize = 64;
constexpr std::uint32_t maxPayloadBytes = 67108864;
constexpr int blockSamples = 131072;
constexpr int noLoopType = 127;
} // namespace sample_file

/** The file of the first numSamples samples. Fails "Maximum file size exceeded" over the payload
    limit, "Invalid arguments" for a negative count or fewer samples than that.
*/
RpcResult encodeSampleFile (const std::vector<std::int16_t>& samples, std::vector<std::uint8_t>& file,
                            int numSamples, int sampleRate, int loopType, int loopStart, int loopEnd);

/** The file of numSamples samples of channel 0 of the source, pulled in blocks of 131072. The
    rate's fraction is dropped. Setting cancel (from the callback, whose reports all read 0) ends it
    with an empty failure text.
*/
RpcResult encodeSampleFile (juce::AudioSource* source, std::vector<std::uint8_t>& file, int numSamples,
                            double sampleRate, int loopType, int loopStart, int loopEnd, bool& cancel,
                            const ProgressCallback& progress);

/** The samples and loop of a file read from the instrument. A file that lacks samples its header
    announces is filled with silence (logged). A file without its header, or whose header announces
    more than the payload limit, fails "File is corrupt on device".
*/
RpcResult decodeSampleFile (std::vector<std::uint8_t> file, std::vector<std::int16_t>& samples,
                            int& numSamples, int& sampleRate, int& loopType, int& loopStart, int& loopEnd);
} // namespace elektron::midi_rpc
