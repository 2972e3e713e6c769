// The device's sample data (RAM, tracks, storage) and the small drive file operations.

#include "sv_elektron_device.h"

#include "sv_device_names.h"

#include <foundation/sv_log_event.h>

// Converts text for the link; paths passed to the device in the operations below go through it,
// and fromDeviceString reverses the direction for text the device sends back.
std::string toDeviceString (const juce::String& text)
{
    return elektron::midi_rpc::stringToDeviceName (text);
}

juce::String fromDeviceString (const std::string& deviceText)
{
    return elektron::midi_rpc::deviceNameToString (deviceText);
}

// Gives a byte count as short text, dividing by 1024 per unit but changing unit once the number
// reaches 1000, so at most three digits stand before the unit. 999 gives "999" with no unit, 1536
// gives "1.5 KB", and 1024000 is exactly 1000 KB, so it moves on to 0.98 MB and reads "1.0 MB".
juce::String formatSampleSize (juce::int64 bytes)
{
    if (bytes < 1000)
        return juce::String (bytes);

    // Below 10 one decimal is kept; from 10 up the cast cuts the fraction off without rounding, so
    // 51.9 KB shows as "51 KB".
    const auto withUnit = [] (float amount, const char* unit)
    { return (amount < 10.0f ? juce::String (amount, 1) : juce::String ((juce::int64)amount)) + " " + unit; };

    float amount = (float)bytes / 1024.0f;

    if (amount < 1000.0f)
        return withUnit (amount, "KB");

    amount /= 1024.0f;

    if (amount < 1000.0f)
        return withUnit (amount, "MB");

    return withUnit (amount / 1024.0f, "GB");
}

//==============================================================================
SampleUsageInfo ElektronDevice::getSampleUsageInfo()
{
    // Takes the RAM listing in one call, then asks the device for a path per track and per filled
    // slot, as the listing identifies samples by hash and size. The calls block, so a scan costs
    // many round trips.
    auto* rpc = getRpcDevice();

    if (rpc == nullptr || !rpc->supportsFsSampleListRam())
        return {};

    elektron::MidiRpcFsSampleListRamResponse::Data listing;

    if (!rpc->fsSampleListRam (listing).success)
        return {};

    // The path of the drive file of this content: nothing when the lookup itself failed, an
    // empty path when the drive holds no such file.
    const auto findPath = [rpc] (std::uint32_t hash, std::uint32_t size) -> std::optional<juce::String>
    {
        elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data found;

        if (!rpc->fsSampleGetFileInfoFromHashAndSize (hash, size, found).success)
            return std::nullopt;

        // A clear flag in a successful answer becomes an empty path, which callers treat as "not
        // on the drive" and carry on; the nullopt above makes them give up the whole scan.
        return found.ok != 0 ? fromDeviceString (found.path) : juce::String();
    };

    SampleUsageInfo info;
    // Tracks are numbered from 0 by their position in the listing. The index advances for tracks
    // without a drive file too, so later tracks keep their numbers.
    int trackIndex = 0;

    for (const auto& track : listing.tracks)
    {
        const auto path = findPath (track.hash, track.size);

        if (!path.has_value())
            return {};

        // A track whose sample has no drive file still gets an entry, with an empty sample and its
        // size and slot set to 0, so info.tracks has one entry per listed track.
        if (path->isNotEmpty())
            info.tracks.push_back ({trackIndex, {false, *path, this}, track.size, (int)track.ramSlot});
        else
            info.tracks.push_back ({trackIndex, {}, 0, 0});

        ++trackIndex;
    }

    int samplesInRam = 0;

    for (size_t k = 0; k < listing.ramSlots.size(); ++k)
    {
        const auto& slot = listing.ramSlots[k];

        // Slots are numbered from 1 and must arrive in order without gaps: index 0 must hold slot
        // 1, index 1 slot 2. This keeps an entry's position in info.ram equal to its slot number
        // minus one; anything else discards the scan.
        if ((size_t)slot.slotNumber != k + 1)
        {
            postRecord (Criticality::error, "Unexpected data received from Elektron Device, please refresh",
                        "RamEntry position out of sync.");
            return {};
        }

        RamEntry entry;
        entry.size = slot.size;
        entry.hash = slot.hash;
        entry.used = slot.slotFlag;
        entry.slot = (int)slot.slotNumber;

        // Hash 0 marks a slot with no sample, which needs no lookup and keeps its default sample.
        // A slot with a hash but no drive file is still counted as a sample in RAM, with an empty
        // path.
        if (slot.hash != 0)
        {
            const auto path = findPath (slot.hash, slot.size);

            if (!path.has_value())
                return {};

            entry.sample = {false, *path, this};
            ++samplesInRam;
        }

        info.ram.push_back (entry);
    }

    juce::Logger::writeToLog (
        "ElektronDevice::getSampleUsageInfo - Tracks:" + juce::String ((int)info.tracks.size()) +
        " - Samples in Ram: " + juce::String (samplesInRam) + " out of " +
        juce::String ((int)listing.ramSlots.size()));

    elektron::MidiRpcStorageSpaceResponse::Data space;

    // A failed storage query costs just the two amounts, which become 0; the tracks and slots
    // already gathered are still returned as valid.
    if (rpc->storageSpace (2, space).success && space.ok != 0)
    {
        info.storageFirst = (juce::int64)space.amount1;
        info.storageSecond = (juce::int64)space.amount2;
    }
    else
    {
        info.storageFirst = 0;
        info.storageSecond = 0;
    }

    info.valid = true;
    return info;
}

SampleUsage ElektronDevice::findSampleUsage (const juce::String& devicePath)
{
    // An invalid scan has no entries, so the result is then empty, just as for a sample that
    // nothing uses. Each call runs a full scan; to check several paths, scan once and compare them
    // against that result.
    SampleUsage usage;
    const auto info = getSampleUsageInfo();

    for (const auto& entry : info.ram)
        if (entry.sample.getPath() == devicePath)
            usage.ramSlots.push_back (entry.slot);

    for (const auto& entry : info.tracks)
        if (entry.sample.getPath() == devicePath)
            usage.tracks.push_back (entry.track);

    return usage;
}

//==============================================================================
void ElektronDevice::downloadBufferFromDevice (const juce::String& devicePath,
                                               juce::AudioBuffer<float>& buffer, int& sampleRate,
                                               const std::function<bool()>& shouldCancel)
{
    // An empty shouldCancel means the download can't be cancelled.
    const auto cancelled = [&shouldCancel] { return shouldCancel != nullptr && shouldCancel(); };
    std::vector<std::int16_t> samples;
    int numSamples = 0;
    // The read works on local variables, so the caller's rate and buffer change only after the
    // checks below have passed.
    int rate = sampleRate;
    int loopType = 0, loopStart = 0, loopEnd = 0;

    if (auto* rpc = getRpcDevice())
        rpc->readAudioFile (toDeviceString (devicePath), samples, numSamples, rate, loopType, loopStart,
                            loopEnd,
                            [&cancelled] (const elektron::midi_rpc::ProgressInfo&, bool& cancel)
                            {
                                if (cancelled())
                                    cancel = true;
                            });

    // Tested before the error check so that a cancel, which may leave no samples, posts no error
    // record. A cancel arriving after the last block also discards the finished read.
    if (cancelled())
        return;

    // Success is judged by the sample count alone. Without a link it stays 0 and ends here too;
    // the comparison with the vector's size keeps the copy loop within bounds.
    if (numSamples <= 0 || (size_t)numSamples > samples.size())
    {
        postRecord (Criticality::error, "Failed to read file from device " + devicePath,
                    "ElektronDevice::downloadBufferFromDevice()");
        return;
    }

    sampleRate = rate;
    // The old contents are not kept and existing memory is reused where it is large enough.
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
    buffer.setSize (2, numSamples, false, false, true);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        left[i] = right[i] = (float)samples[(size_t)i] / 32768.0f;
}

void ElektronDevice::downloadSampleToWavFile (const juce::String& devicePath, const juce::File& target,
                                              const std::function<bool()>& shouldCancel)
{
    juce::AudioBuffer<float> buffer;
    int sampleRate = 0;
    downloadBufferFromDevice (devicePath, buffer, sampleRate, shouldCancel);

    // The download returns no status; an empty buffer is how a cancel or failure shows here, the
    // latter already reported.
    if (buffer.getNumSamples() == 0 || sampleRate <= 0)
        return;

    // The file appears only complete: a reader of target never meets half a WAV file, and a
    // failed write leaves nothing behind (the temporary file goes with this object).
    juce::TemporaryFile partial (target);
    {
        // The inner block destroys the writer, and with it the stream, before the temporary file
        // replaces the target; some platforms refuse to move a file that is still open.
        auto stream = std::make_unique<juce::FileOutputStream> (partial.getFile(), 16384);

        if (!stream->openedOk())
            return;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return;

        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) || !writer->flush())
            return;
    }

    // Last chance to cancel: a request made while the file was being written still leaves the
    // target as it was.
    if (shouldCancel != nullptr && shouldCancel())
        return;

    if (!partial.overwriteTargetFileWithTemporary())
        logger.log ("Could not write downloaded sample " + target.getFullPathName());
}

//==============================================================================
bool ElektronDevice::renameSample (const juce::String& oldPath, const juce::String& newPath)
{
    auto* rpc = getRpcDevice();
    bool renamed = false;
    const auto result =
        rpc != nullptr ? rpc->fsSampleRenameFile (toDeviceString (oldPath), toDeviceString (newPath), renamed)
                       : elektron::midi_rpc::RpcResult{false, "no device"};

    if (result.success && renamed)
        return true;

    // The link answers a refusal by the device (its flag clear) with this text; any other
    // failure is the call's own.
    if (result.errorMessage == elektron::midi_rpc::RpcDevice::deviceFailedText || result.success)
    {
        // Also reached when the call succeeded but the renamed flag stayed clear, so a refusal is
        // a warning whichever way the link reports it.
        postRecord (Criticality::warning,
                    "ElektronDevice::renameSample failed in unsual way " + oldPath + " to " + newPath);
        return false;
    }

    logger.log ("Rename failed " + oldPath + " to " + newPath);
    postRecord (Criticality::info, "ElektronDevice::renameSample failed " + oldPath + " to " + newPath);
    return false;
}

bool ElektronDevice::moveDriveEntry (const ElektronDriveEntry& source, const ElektronDriveEntry& target)
{
    auto* rpc = getRpcDevice();
    bool moved = false;

    // A move is a rename of the full path on the device. The flag is tested last because the call
    // fills it in.
    if (rpc != nullptr &&
        rpc->fsSampleRenameFile (toDeviceString (source.getPath()), toDeviceString (target.getPath()), moved)
            .success &&
        moved)
        return true;

    // A missing link, a failed call and a refusal all end in this one record.
    postRecord (Criticality::error, "Could not move file(s)");
    return false;
}

bool ElektronDevice::createFolder (const juce::String& devicePath)
{
    auto* rpc = getRpcDevice();
    bool ok = false;
    // True needs both a completed call and the device's own flag. No record is posted on failure,
    // so telling the user is up to the caller; deleteFile, deleteFolder and clearRamSlot work the
    // same way.
    return rpc != nullptr && rpc->fsSampleCreateDir (toDeviceString (devicePath), ok).success && ok;
}

bool ElektronDevice::deleteFile (const juce::String& devicePath)
{
    auto* rpc = getRpcDevice();
    bool ok = false;
    return rpc != nullptr && rpc->fsSampleDeleteFile (toDeviceString (devicePath), ok).success && ok;
}

bool ElektronDevice::deleteFolder (const juce::String& devicePath)
{
    auto* rpc = getRpcDevice();
    bool ok = false;
    return rpc != nullptr && rpc->fsSampleDeleteDir (toDeviceString (devicePath), ok).success && ok;
}

bool ElektronDevice::clearRamSlot (int slot)
{
    auto* rpc = getRpcDevice();
    elektron::MidiRpcFsSampleClearRamResponse::Data answer;
    // Sends a list holding just this slot. The number is narrowed to 16 bits, so it must fit that
    // range.
    return rpc != nullptr &&
           rpc->fsSampleClearRam (std::vector<std::uint16_t>{(std::uint16_t)slot}, answer).success &&
           answer.ok != 0;
}

void ElektronDevice::purgeRam (std::function<void (bool ok, juce::String message)> callback)
{
    // The callback is copied into the operation and again into the message, so it outlives this
    // call. If a reconnect drops the queue before the operation starts, the callback is never
    // called.
    addBackgroundOperation (
        [callback] (ElektronDevice& device, SvDebugLogger& log)
        {
            log.log ("Purging Ram");
            elektron::MidiRpcFsSampleClearRamResponse::Data answer;
            auto* rpc = device.getRpcDevice();
            const auto result = rpc != nullptr ? rpc->fsSampleClearRam ((std::uint8_t)0, answer)
                                               : elektron::midi_rpc::RpcResult{false, "no device"};
            const bool ok = result.success && answer.ok != 0;
            // The device's text is passed on whenever the call itself went through, even with ok
            // false, so the receiver can show why the device refused.
            const auto message = result.success ? fromDeviceString (answer.errorText) : juce::String();

            juce::MessageManager::callAsync (
                [callback, ok, message]
                {
                    if (callback != nullptr)
                        callback (ok, message);
                });
        });
}
