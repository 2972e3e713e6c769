// The device's whole-file transfers of raw files, data items and the operating-system image.

#include "sv_device_names.h"
#include "sv_rpc_device.h"
#include "sv_sysex_frame.h"

#include <limits>

namespace elektron::midi_rpc
{
namespace
{
constexpr std::uint32_t fileChunkBytes = 32768;
constexpr std::uint32_t osBlockBytes = 2048;

/** Tries of one chunk or block before a transfer gives up; a device that keeps answering with
    bad checksums or without progress must not hold its caller for ever.
*/
constexpr int attemptsPerBlock = 4;

const juce::String abortedText{"Transfer aborted"};
const juce::String corruptText{"Too many retries: the device sends corrupt data"};
const juce::String tooLargeText{"Maximum file size exceeded"};

bool reportFileProgress (const ProgressCallback& progress, std::uint32_t remaining, std::uint32_t total,
                     std::int64_t start, bool& cancel)
{
    if (progress)
        progress (ProgressInfo::make (remaining, total, start), cancel);

    return cancel;
}

} // namespace

RpcResult RpcDevice::writeRawFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                   ProgressCallback progress)
{
    juce::Logger::writeToLog ("Writing file: " + deviceNameToString (path) +
                              ", size=" + juce::String ((juce::int64)bytes.size()));

    if (bytes.size() > (size_t)std::numeric_limits<std::int32_t>::max())
        return {false, "Invalid arguments"};

    const auto total = (std::uint32_t)bytes.size();
    elektron::MidiRpcFsRawOpenFileForWriteResponse::Data opened;
    const auto openResult = fsRawOpenFileForWrite (path, (std::int32_t)total, opened);

    if (!openResult.success)
        return openResult;

    const auto handle = (std::int32_t)opened.handle;

    // Nothing half-written stays on the drive; the failure keeps its own text.
    const auto abandon = [&] (RpcResult failure)
    {
        elektron::MidiRpcFsRawCloseFileWriterResponse::Data closed;
        fsRawCloseFileWriter (handle, (std::int32_t)total, closed);
        bool deleted = false;

        if (!fsRawDeleteFile (path, deleted).success)
            juce::Logger::writeToLog ("Could not delete the partial file " + deviceNameToString (path));

        return failure;
    };

    const auto start = steadyNanos();
    std::uint32_t written = 0;
    std::uint32_t remaining = total;
    bool cancel = false;

    while (remaining > 0)
    {
        const auto chunk = std::min (remaining, fileChunkBytes);
        elektron::MidiRpcWriteFileResponse::Data reply;
        const auto result =
            fsRawWriteFileV2 (handle, (std::int32_t)written, bytes.data() + written, (std::int32_t)chunk, reply);

        if (!result.success)
            return abandon (result);

        if (reportFileProgress (progress, remaining, total, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return abandon ({false, abortedText});
        }

        written += chunk;
        remaining -= chunk;

        if (reportFileProgress (progress, remaining, total, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return abandon ({false, abortedText});
        }
    }

    elektron::MidiRpcFsRawCloseFileWriterResponse::Data closed;
    const auto closeResult = fsRawCloseFileWriter (handle, (std::int32_t)total, closed);

    if (!closeResult.success)
    {
        bool deleted = false;
        fsRawDeleteFile (path, deleted);
        return closeResult;
    }

    return {true, {}};
}

RpcResult RpcDevice::writeDataFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                    ProgressCallback progress)
{
    juce::Logger::writeToLog ("Writing file: " + deviceNameToString (path) +
                              ", size=" + juce::String ((juce::int64)bytes.size()));

    if (bytes.size() > (size_t)std::numeric_limits<std::int32_t>::max())
        return {false, "Invalid arguments"};

    const auto total = (std::uint32_t)bytes.size();
    elektron::MidiRpcDataWriteOpenResponse::Data opened;
    const auto openResult = dataWriteOpen (path, (std::int32_t)total, opened);

    if (!openResult.success)
        return openResult;

    const auto handle = (std::int32_t)opened.handle;

    // The item stays open: closing it with the bytes written so far could leave a truncated item
    // on the device, and what a clear would do there is not known.
    const auto leaveUnfinished = [&] (RpcResult failure)
    {
        juce::Logger::writeToLog ("Data item left unfinished: " + deviceNameToString (path));
        return failure;
    };

    const auto start = steadyNanos();
    std::uint32_t written = 0;
    std::uint32_t remaining = total;
    std::int32_t chunkIndex = 0;
    bool cancel = false;

    while (remaining > 0)
    {
        const auto chunk = std::min (remaining, fileChunkBytes);
        elektron::MidiRpcDataWritePartialResponse::Data reply;
        const auto result = dataWritePartial (handle, chunkIndex, bytes.data() + written, (std::int32_t)chunk, reply);

        if (!result.success)
            return leaveUnfinished (result);

        written += chunk;
        remaining -= chunk;

        if (reportFileProgress (progress, remaining, total, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return leaveUnfinished ({false, abortedText});
        }

        ++chunkIndex;
    }

    elektron::MidiRpcDataWriteCloseResponse::Data closed;

    if (!dataWriteClose (handle, (std::int32_t)total, closed).success)
        return {false, juce::String (closed.errorText)};

    return {true, {}};
}

RpcResult RpcDevice::writeOsUpgrade (const std::vector<std::uint8_t>& image, ProgressCallback progress,
                                     bool upgradeFlag)
{
    if (image.size() > (size_t)std::numeric_limits<std::int32_t>::max())
        return {false, "Invalid arguments"};

    const auto total = (std::uint32_t)image.size();
    elektron::MidiRpcOsUpgradeStartResponse::Data started;
    const auto startResult = osUpgradeStart ((std::int32_t)total, upgradeFlag ? 1 : 0, started);

    if (!startResult.success)
        return startResult;

    if (started.status != 0)
        return {false, "File open failed on device"};

    // Abandons the upgrade on the device; its own failure text wins over ours.
    const auto abandon = [this] (const juce::String& text)
    {
        elektron::MidiRpcOsUpgradeEndResponse::Data ended;

        if (osUpgradeEnd (0, ended).success && ended.status != 0)
            return RpcResult{false, juce::String (ended.statusText)};

        return RpcResult{false, text};
    };

    const auto start = steadyNanos();
    std::uint32_t offset = 0;
    std::uint32_t furthest = 0;
    int repliesWithoutProgress = 0;
    int badChecksums = 0;
    bool cancel = false;

    while (offset < total)
    {
        const auto block = std::min (total - offset, osBlockBytes);
        elektron::MidiRpcOsUpgradeWriteResponse::Data reply;
        const auto result = osUpgradeWrite ((std::int32_t)offset, image.data() + offset, (std::int32_t)block, reply);

        // Without a reply there is no offset to go on from.
        if (!result.success)
            return result;

        if (reply.status == 3)
        {
            juce::Logger::writeToLog ("Error message: " + juce::String (reply.statusText));
            return {false, juce::String (reply.statusText)};
        }

        if (reply.status == 2)
        {
            juce::Logger::writeToLog ("Error message: Invalid checksum");

            if (++badChecksums >= attemptsPerBlock)
                return abandon ("Too many retries: the device reports invalid checksums");

            continue;
        }

        badChecksums = 0;

        // The device decides where the next block starts, backwards too, but never beyond the
        // image, and it must get further within a few replies.
        if (reply.nextOffset > total)
            return abandon ("Device reported an offset beyond the image: " + juce::String (reply.nextOffset));

        offset = reply.nextOffset;

        if (offset > furthest || offset == total)
        {
            furthest = offset;
            repliesWithoutProgress = 0;
        }
        else if (++repliesWithoutProgress >= attemptsPerBlock)
        {
            return abandon ("The device makes no progress with the image");
        }

        if (reportFileProgress (progress, total - offset, total, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return abandon ("OS Upgrade aborted");
        }
    }

    if (upgradeFlag)
        return {true, {}};

    elektron::MidiRpcOsUpgradeEndResponse::Data ended;
    const auto endResult = osUpgradeEnd (1, ended);

    if (!endResult.success)
        return endResult;

    if (ended.status != 0)
        return {false, juce::String (ended.statusText)};

    return {true, {}};
}

RpcResult RpcDevice::readRawFile (std::string path, std::vector<std::uint8_t>& bytes, ProgressCallback progress)
{
    juce::Logger::writeToLog ("Reading raw binary file: " + deviceNameToString (path));

    elektron::MidiRpcFsRawOpenFileForReadResponse::Data opened;
    const auto openResult = fsRawOpenFileForRead (path, opened);

    if (!openResult.success)
        return openResult;

    if (opened.status == 2)
        return {false, "Permission denied"};

    if (opened.status != 1)
        return {false, "File not found"};

    const auto handle = (std::int32_t)opened.handle;
    const auto size = opened.size;

    // Every failure after the open closes the reader.
    const auto abandon = [&] (RpcResult failure)
    {
        elektron::MidiRpcFsRawCloseFileReaderResponse::Data closed;
        fsRawCloseFileReader (handle, closed);
        return failure;
    };

    if (size == 0)
        return abandon ({false, {}});

    if (size > maxTransferBytes)
    {
        juce::Logger::writeToLog ("File too large: " + deviceNameToString (path) + ", size=" + juce::String (size));
        return abandon ({false, tooLargeText});
    }

    juce::Logger::writeToLog ("File opened! Size=" + juce::String (size) + " bytes");
    bytes.reserve (bytes.size() + size);

    std::uint32_t offset = 0;
    std::uint32_t remaining = size;
    bool cancel = false;
    int badReplies = 0;
    const auto start = steadyNanos();

    while (remaining > 0)
    {
        const auto chunk = std::min (remaining, fileChunkBytes);
        elektron::MidiRpcReadFileResponse::Data reply;
        const auto result = fsRawReadFileV2 (handle, (std::int32_t)offset, (std::int32_t)chunk, reply);

        if (!result.success)
            return abandon (result);

        if (reportFileProgress (progress, remaining, size, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return abandon ({false, "Aborted"});
        }

        if (const auto actual = rpcChecksum (reply.data.data(), reply.data.size()); actual != reply.checksum)
        {
            juce::Logger::writeToLog ("Raw data checksum check failed. Expected: " + juce::String (reply.checksum) +
                                      " Actual: " + juce::String (actual) + ", inode: " + juce::String (handle) +
                                      ", offset: " + juce::String (offset) + ", size: " + juce::String (chunk));

            if (++badReplies >= attemptsPerBlock)
                return abandon ({false, corruptText});

            continue;
        }

        if (reply.handle != (std::uint32_t)handle || reply.offset != offset || reply.length != chunk ||
            reply.data.size() != chunk)
            return abandon ({false, "Error while reading file (unexpected response state)"});

        badReplies = 0;
        bytes.insert (bytes.end(), reply.data.begin(), reply.data.end());
        offset += chunk;
        remaining -= chunk;

        if (reportFileProgress (progress, remaining, size, start, cancel))
        {
            juce::Logger::writeToLog ("Aborting file transfer!");
            return abandon ({false, "Aborted"});
        }
    }

    elektron::MidiRpcFsRawCloseFileReaderResponse::Data closed;
    const auto closeResult = fsRawCloseFileReader (handle, closed);

    if (!closeResult.success)
        return closeResult;

    if (bytes.size() < size)
        return {false, "Filesize mismatch. Lost packets!"};

    return {true, {}};
}

RpcResult RpcDevice::readDataFile (std::string path, std::vector<std::uint8_t>& bytes, int expectedSize,
                                   ProgressCallback progress)
{
    elektron::MidiRpcDataReadOpenResponse::Data opened;
    const auto openResult = dataReadOpen (path, opened);

    if (!openResult.success)
        return openResult;

    if (opened.ok != 1)
        return {false, juce::String (opened.errorText)};

    const auto handle = (std::int32_t)opened.handle;
    const auto announced = opened.size;

    const auto close = [&] (std::optional<RpcResult> failure) -> RpcResult
    {
        elektron::MidiRpcDataReadCloseResponse::Data closed;
        const auto closeResult = dataReadClose (handle, closed);

        if (failure.has_value())
            return *failure;

        if (!closeResult.success)
            return closeResult;

        if (bytes.size() != closed.size)
            return {false, "File size not the same"};

        return {true, {}};
    };

    if (announced > maxTransferBytes)
        return close (RpcResult{false, tooLargeText});

    bytes.clear();
    bytes.reserve (announced);

    const auto total = (std::uint32_t)juce::jmax (0, expectedSize);
    std::int64_t remaining = total;
    std::int32_t chunkIndex = 0;
    int badReplies = 0;
    bool cancel = false;
    const auto start = steadyNanos();

    for (;;)
    {
        elektron::MidiRpcDataReadPartialResponse::Data reply;

        if (!dataReadPartial (handle, chunkIndex, reply).success || reply.handle != (std::uint32_t)handle)
            break;

        if (const auto actual = rpcChecksum (reply.data.data(), reply.data.size()); actual != reply.checksum)
        {
            if (++badReplies >= attemptsPerBlock)
                return close (RpcResult{false, corruptText});

            continue;
        }

        badReplies = 0;

        // The size announced at the open bounds the item: a device that never marks its last
        // chunk cannot make us append for ever.
        if (bytes.size() + reply.data.size() > announced)
            return close (RpcResult{false, "Device sent more data than announced"});

        bytes.insert (bytes.end(), reply.data.begin(), reply.data.end());
        remaining -= reply.length;
        reportFileProgress (progress, (std::uint32_t)juce::jmax ((std::int64_t)0, remaining), total, start, cancel);
        ++chunkIndex;

        if (reply.lastChunk)
            break;
    }

    return close (std::nullopt);
}
} // namespace elektron::midi_rpc
