// The device's whole-file transfers of samples, and the lookup of files by their content.

#include "sv_device_names.h"
#include "sv_r8b_resampling_audio_source.h"
#include "sv_rpc_device.h"
#include "sv_sample_hash.h"

#include <foundation/sv_regular_file.h>

#include <cmath>
#include <limits>

namespace elektron::midi_rpc
{
namespace
{
constexpr std::uint32_t chunkBytes = 32768;

/** Tries of one chunk before a transfer gives up, for write calls that fail and for read replies
    that come empty or with a wrong checksum.
*/
constexpr int attemptsPerChunk = 4;

const juce::String invalidArgumentsText{"Invalid arguments"};

bool reportProgress (const ProgressCallback& progress, std::uint32_t remaining, std::uint32_t total,
                     std::int64_t start, bool& cancel)
{
    if (progress)
        progress (ProgressInfo::make (remaining, total, start), cancel);

    return cancel;
}

/** The leading decimal integer of a metadata value, or its default when the key is missing. */
int metadataInteger (const juce::StringPairArray& metadata, const juce::String& key,
                     const juce::String& fallback)
{
    return metadata.getAllKeys().contains (key) ? metadata.getValue (key, fallback).getIntValue()
                                                : fallback.getIntValue();
}

bool fitsInInt (double value)
{
    return std::isfinite (value) && value >= (double)std::numeric_limits<int>::min() &&
           value <= (double)std::numeric_limits<int>::max();
}
} // namespace

//==============================================================================
RpcResult RpcDevice::findSampleFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                              std::string& path)
{
    SampleHash hash (bytes);
    hash.finalize();
    elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data record;
    const auto result =
        fsSampleGetFileInfoFromHashAndSize (hash.hashValue, (std::uint32_t)bytes.size(), record);

    if (!result.success)
        return result;

    found = record.ok != 0;
    path = record.path;
    return {true, {}};
}

bool RpcDevice::supportsFindSampleFileByContent()
{
    return supportsRequest (elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest::typeId);
}

RpcResult RpcDevice::findRawFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                           std::string& path)
{
    SampleHash hash (bytes);
    hash.finalize();
    elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data record;
    const auto result = fsRawGetFileInfoFromHashAndSize (hash.hashValue, (std::uint32_t)bytes.size(), record);

    if (!result.success)
        return result;

    found = record.ok != 0;
    path = record.path;
    return {true, {}};
}

bool RpcDevice::supportsFindRawFileByContent()
{
    return supportsRequest (elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeRequest::typeId);
}

bool RpcDevice::audioFileMatchesHashAndSize (const juce::File& file, std::uint32_t hash, std::uint32_t size)
{
    // A pipe or device named like audio is refused instead of waited on, and the length is what
    // the file holds, not what a damaged header claims.
    auto opened = createRegularFileReader (formatManager, file);

    if (opened == nullptr)
        return false;

    auto* reader = opened.get();
    juce::AudioFormatReaderSource source (opened.release(), true);
    const auto length = source.getTotalLength();

    if (length < 0 || length > std::numeric_limits<int>::max())
        return false;

    const auto& metadata = reader->metadataValues;
    const int loopType = metadataInteger (metadata, "Loop0Type", "127");
    const int loopStart = metadataInteger (metadata, "Loop0Start", "0");
    const int loopEnd = metadataInteger (metadata, "Loop0End", juce::String (length - 1));

    std::vector<std::uint8_t> bytes;
    bool cancel = false;
    encodeSampleFile (&source, bytes, (int)length, (double)(std::int64_t)reader->sampleRate, loopType,
                      loopStart, loopEnd, cancel, [] (const ProgressInfo&, bool&) {});

    SampleHash encoded (bytes);
    encoded.finalize();
    return !bytes.empty() && encoded.hashValue == hash && bytes.size() == size;
}

//==============================================================================
void RpcDevice::abandonUpload (const std::string& path, std::int32_t handle, std::int32_t size)
{
    // Nothing half-written stays on the drive: the writer is closed and what it wrote deleted.
    elektron::MidiRpcFsSampleCloseFileWriterResponse::Data closed;
    fsSampleCloseFileWriter (handle, size, closed);

    bool deleted = false;

    if (!fsSampleDeleteFile (path, deleted).success)
        juce::Logger::writeToLog ("Could not delete the partial file " + deviceNameToString (path));
}

void RpcDevice::abandonDownload (std::int32_t handle)
{
    elektron::MidiRpcFsSampleCloseFileReaderResponse::Data closed;
    fsSampleCloseFileReader (handle, closed);
}

RpcResult RpcDevice::writeSampleFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                      ProgressCallback progress)
{
    juce::Logger::writeToLog ("Writing file: " + deviceNameToString (path) +
                              ", size=" + juce::String ((juce::int64)bytes.size()));

    if (bytes.size() > (size_t)std::numeric_limits<std::int32_t>::max())
        return {false, invalidArgumentsText};

    const auto total = (std::uint32_t)bytes.size();
    elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data opened;
    const auto openResult = fsSampleOpenFileForWrite (path, (std::int32_t)total, opened);

    if (!openResult.success)
        return openResult;

    const auto handle = (std::int32_t)opened.handle;
    const auto start = steadyNanos();
    std::uint32_t written = 0;
    std::uint32_t remaining = total;
    int failedAttempts = 0;
    bool cancel = false;

    const auto aborted = [&]
    {
        juce::Logger::writeToLog ("Aborting file transfer!");
        abandonUpload (path, handle, (std::int32_t)total);
        return RpcResult{false, "Transfer aborted"};
    };

    while (remaining > 0)
    {
        if (failedAttempts >= attemptsPerChunk)
        {
            juce::Logger::writeToLog ("Too many retries. " + deviceNameToString (path));
            abandonUpload (path, handle, (std::int32_t)total);
            return {false, {}};
        }

        const auto chunk = std::min (remaining, chunkBytes);
        elektron::MidiRpcWriteFileResponse::Data reply;
        const auto result = fsSampleWriteFileV2 (handle, (std::int32_t)written, bytes.data() + written,
                                                 (std::int32_t)chunk, reply);

        if (reportProgress (progress, remaining, total, start, cancel))
            return aborted();

        if (!result.success)
        {
            // A refusal arrives here too, as "Device failed with operation": it counts as a
            // failed call, whatever the reply's retry flag says.
            juce::Logger::writeToLog (
                "Failed to write sample chunk. No response from device? Error Message: " +
                result.errorMessage);
            ++failedAttempts;
            continue;
        }

        written += chunk;
        remaining -= chunk;

        if (reportProgress (progress, remaining, total, start, cancel))
            return aborted();

        failedAttempts = 0;
    }

    elektron::MidiRpcFsSampleCloseFileWriterResponse::Data closed;
    const auto closeResult = fsSampleCloseFileWriter (handle, (std::int32_t)total, closed);

    if (!closeResult.success)
    {
        bool deleted = false;
        fsSampleDeleteFile (path, deleted);
        return closeResult;
    }

    return {true, {}};
}

RpcResult RpcDevice::writeAudioFile (std::string path, const std::vector<std::int16_t>& samples,
                                     int numSamples, int sampleRate, int loopType, int loopStart, int loopEnd,
                                     ProgressCallback progress)
{
    juce::Logger::writeToLog ("Writing audio file: " + deviceNameToString (path) +
                              ", numSamples=" + juce::String (numSamples));
    std::vector<std::uint8_t> bytes;
    const auto encoded =
        encodeSampleFile (samples, bytes, numSamples, sampleRate, loopType, loopStart, loopEnd);

    if (!encoded.success)
        return encoded;

    return writeSampleFile (std::move (path), bytes, std::move (progress));
}

RpcResult RpcDevice::writeAudioFile (std::string path, juce::AudioSource* source, int numSamples,
                                     int sampleRate, int loopType, int loopStart, int loopEnd,
                                     ProgressCallback progress)
{
    juce::Logger::writeToLog ("Writing audio file: " + deviceNameToString (path) +
                              ", numSamples=" + juce::String (numSamples));
    std::vector<std::uint8_t> bytes;
    bool cancel = false;
    const auto encoded = encodeSampleFile (source, bytes, numSamples, sampleRate, loopType, loopStart,
                                           loopEnd, cancel, progress);

    if (!encoded.success)
        return encoded;

    return writeSampleFile (std::move (path), bytes, std::move (progress));
}

RpcResult RpcDevice::writeAudioFile (std::string path, juce::AudioFormatReaderSource* source,
                                     ProgressCallback progress)
{
    if (source == nullptr)
        return {false, invalidArgumentsText};

    auto* reader = source->getAudioFormatReader();

    if (reader == nullptr)
        return {false, "Invalid state"};

    const double rate = reader->sampleRate;
    const auto length = source->getTotalLength();

    // A rate of 0 would divide by zero and a length beyond 32 bits would wrap: neither is a file
    // that can be sent.
    if (!std::isfinite (rate) || rate < 1.0 || length < 0 ||
        length > std::numeric_limits<std::int32_t>::max())
        return {false, invalidArgumentsText};

    const auto& metadata = reader->metadataValues;
    int loopType = metadataInteger (metadata, "Loop0Type", "127");
    int loopStart = metadataInteger (metadata, "Loop0Start", "0");
    int loopEnd = metadataInteger (metadata, "Loop0End", juce::String (length - 1));

    if (std::abs (rate - 48000.0) > 1000.0)
    {
        const double k = 48000.0 / rate;
        const double count = std::ceil ((double)(std::int32_t)length * k);
        const double start = std::ceil ((double)loopStart * k);
        const double end = std::ceil ((double)loopEnd * k);

        if (!fitsInInt (count) || !fitsInInt (start) || !fitsInInt (end))
            return {false, invalidArgumentsText};

        R8bResamplingAudioSource resampled (source, rate);
        return writeAudioFile (std::move (path), &resampled, (int)count, 48000, loopType, (int)start,
                               (int)end, std::move (progress));
    }

    return writeAudioFile (std::move (path), source, (int)length, (int)rate, loopType, loopStart, loopEnd,
                           std::move (progress));
}

RpcResult RpcDevice::readSampleFile (std::string path, std::vector<std::uint8_t>& bytes,
                                     ProgressCallback progress)
{
    juce::Logger::writeToLog ("Reading binary file: " + deviceNameToString (path));

    elektron::MidiRpcFsSampleOpenFileForReadResponse::Data opened;
    const auto openResult = fsSampleOpenFileForRead (path, opened);

    if (!openResult.success)
        return openResult;

    if (opened.status == 2)
        return {false, "Permission denied"};

    if (opened.status != 1)
        return {false, "File not found"};

    const auto handle = (std::int32_t)opened.handle;
    const auto size = opened.size;

    if (size == 0)
    {
        abandonDownload (handle);
        return {false, {}};
    }

    // The size is the device's word: nothing larger than the largest sample file is reserved.
    if ((std::uint64_t)size > (std::uint64_t)sample_file::headerSize + sample_file::maxPayloadBytes)
    {
        juce::Logger::writeToLog ("File too large: " + deviceNameToString (path) +
                                  ", size=" + juce::String (size));
        abandonDownload (handle);
        return {false, "Maximum file size exceeded"};
    }

    juce::Logger::writeToLog ("File opened! Size=" + juce::String (size) + " bytes.");
    bytes.reserve (bytes.size() + size);

    std::uint32_t offset = 0;
    std::uint32_t remaining = size;
    bool cancel = false;
    int badReplies = 0;
    const auto start = steadyNanos();

    while (remaining > 0 && !cancel)
    {
        const auto chunk = std::min (remaining, chunkBytes);
        elektron::MidiRpcReadFileResponse::Data reply;
        const auto result = fsSampleReadFileV2 (handle, (std::int32_t)offset, (std::int32_t)chunk, reply);

        if (!result.success)
        {
            abandonDownload (handle);
            return result;
        }

        reportProgress (progress, remaining, size, start, cancel);

        bool askAgain = false;

        if (reply.data.empty())
        {
            juce::Logger::writeToLog ("Payload size 0");
            askAgain = true;
        }
        else if (const auto actual = rpcChecksum (reply.data.data(), reply.data.size());
                 actual != reply.checksum)
        {
            juce::Logger::writeToLog (
                "Sample checksum check failed. Expected: " + juce::String (reply.checksum) +
                " Actual: " + juce::String (actual) + ", inode: " + juce::String (handle) +
                ", offset: " + juce::String (offset) + ", size: " + juce::String (chunk));
            askAgain = true;
        }

        if (askAgain)
        {
            if (++badReplies >= attemptsPerChunk)
            {
                juce::Logger::writeToLog ("Too many retries. " + deviceNameToString (path));
                abandonDownload (handle);
                return {false, "Too many retries: the device sends corrupt data"};
            }

            continue;
        }

        if (reply.handle != (std::uint32_t)handle || reply.offset != offset || reply.length != chunk ||
            reply.data.size() != chunk)
        {
            abandonDownload (handle);
            return {false, "Error while reading file (unexpected response state)"};
        }

        badReplies = 0;
        bytes.insert (bytes.end(), reply.data.begin(), reply.data.end());
        offset += chunk;
        remaining -= chunk;

        if (reportProgress (progress, remaining, size, start, cancel))
            break;
    }

    if (cancel)
    {
        juce::Logger::writeToLog ("Aborting file transfer!");
        abandonDownload (handle);
        return {false, "Aborted"};
    }

    elektron::MidiRpcFsSampleCloseFileReaderResponse::Data closed;
    const auto closeResult = fsSampleCloseFileReader (handle, closed);

    if (!closeResult.success)
        return closeResult;

    if (bytes.size() != size)
        return {false, "Filesize mismatch. Lost packets!"};

    return {true, {}};
}

RpcResult RpcDevice::readAudioFile (std::string path, std::vector<std::int16_t>& samples, int& numSamples,
                                    int& sampleRate, int& loopType, int& loopStart, int& loopEnd,
                                    ProgressCallback progress)
{
    std::vector<std::uint8_t> bytes;
    const auto result = readSampleFile (std::move (path), bytes, progress);

    if (!result.success)
    {
        juce::Logger::writeToLog ("Error, closing file: " + result.errorMessage);
        return result;
    }

    return decodeSampleFile (std::move (bytes), samples, numSamples, sampleRate, loopType, loopStart,
                             loopEnd);
}
} // namespace elektron::midi_rpc
