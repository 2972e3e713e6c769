// Putting samples on the device: names, drive paths, uploads, RAM slots and tracks, and the
// clean-up of what a load replaced.

#include "sv_elektron_device.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_regular_file.h>
#include <zel/zel_app_options.h>

#include <cmath>
#include <set>

namespace
{
// Without application options the setting counts as off.
bool readBoolOption (const char* key)
{
    auto* options = zel::getAppOptions();
    return options != nullptr && (bool)options->getValue (key);
}

juce::String readStringOption (const char* key)
{
    auto* options = zel::getAppOptions();
    return options != nullptr ? options->getValue (key).toString() : juce::String();
}
} // namespace

//==============================================================================
void ElektronDevice::postRecord (int level, const juce::String& message, const juce::String& additionalData)
{
    auto event = SV_LOG_EVENT ({}, level, message);

    if (additionalData.isNotEmpty())
        event.withAdditionalData (additionalData);

    event.logTo (logger);
}

// Returns true when the caller has to stop because there is no slot to load into. The other
// statuses all carry a usable slot number and post nothing.
bool ElektronDevice::reportNoRamSlot (const RamSlotChoice& choice)
{
    if (choice.status == RamSlotChoice::unavailable)
    {
        postRecord (Criticality::error, "Could not find a suitable slot in RAM. ");
        return true;
    }

    if (choice.status == RamSlotChoice::allUsed)
    {
        postRecord (Criticality::error, "Could not find a suitable slot in RAM, all slots are full and used.");
        return true;
    }

    return false;
}

void ElektronDevice::setTimeStretch (TimeStretch stretch)
{
    // uploadFile copies the function under the same lock and calls the copy after releasing it, so
    // a long stretch does not hold up this setter.
    const juce::ScopedLock hold (stretchLock);
    timeStretch = std::move (stretch);
}

// The clock has to count in milliseconds, because differences between its values are compared with
// recentUploadLifetimeMs. An empty function returns to the system time.
void ElektronDevice::setUploadClock (std::function<juce::int64()> clock)
{
    uploadClock = std::move (clock);
}

juce::int64 ElektronDevice::currentUploadTime() const
{
    return uploadClock ? uploadClock() : juce::Time::currentTimeMillis();
}

// Returns false as soon as the worker is asked to leave. A pause of 25 ms sleeps 10, 10 and 5 ms;
// zero or less sleeps not at all and just reports the exit state.
bool ElektronDevice::pauseUnlessExiting (int milliseconds) const
{
    // In short steps, so that a reconnect waiting 100 ms for this worker finds it gone.
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (threadShouldExit())
            return false;

        juce::Thread::sleep (juce::jmin (10, milliseconds - waited));
    }

    return !threadShouldExit();
}

//==============================================================================
juce::String ElektronDevice::shortenSampleName (const juce::String& name) const
{
    if (!readBoolOption ("elektron_shorten_names"))
        return name;

    // Underscores and hyphens become blanks so that they separate words too; the other listed
    // characters are dropped and join their neighbours.
    const auto cleaned = name.removeCharacters ("\\/:*?\"<>|").replaceCharacters ("_-", "  ");

    // Adjacent blanks give empty words, and each word but the first is preceded by "_".
    juce::StringArray words;
    words.addTokens (cleaned, " ", {});

    juce::String result;

    for (const auto& word : words)
    {
        if (result.isNotEmpty())
            result << "_";

        // Words of five or more characters lose their vowels and shorter ones stay whole:
        // "Deep_Snare-01" becomes "Deep_Snr_01".
        result << (word.length() >= 5 ? word.removeCharacters ("aeiouAEIOU") : word);
    }

    return result;
}

// Mode 0 returns the path without looking at the drive, mode 1 returns an empty string if the name
// is taken, and any other mode appends a number until the name is free.
juce::String ElektronDevice::makeDrivePath (const juce::String& folder, const juce::String& name, int mode)
{
    const auto pathOf = [&folder] (const juce::String& leaf) { return folder + "/" + leaf; };

    if (mode == 0)
        return pathOf (name);

    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> listing;

    if (auto* rpc = getRpcDevice())
        rpc->fsSampleReadDir (toDeviceString (folder), listing);

    std::set<juce::String> taken;

    for (const auto& entry : listing)
    {
        const auto entryName = fromDeviceString (entry.name);

        // Each candidate tried below begins with the name, so entries that begin differently
        // cannot collide and need not be kept.
        if (entryName.startsWith (name))
            taken.insert (entryName);
    }

    if (taken.empty())
        return pathOf (name);

    // Only an exact match refuses the name: an existing "Kick_2" does not stop "Kick".
    if (mode == 1)
        return taken.count (name) == 0 ? pathOf (name) : juce::String();

    // At most taken.size() candidates are taken, so a free one comes within taken.size() + 1.
    bool reported = false;

    for (int number = 1;; ++number)
    {
        // The plain name is tried first and numbering starts at 2. With "Kick" and "Kick_2" on the
        // drive the result is "Kick_3"; with only "Kick_2" there it is "Kick".
        const auto candidate = number == 1 ? name : name + "_" + juce::String (number);

        if (taken.count (candidate) == 0)
            return pathOf (candidate);

        // Passing 1000 is reported once, but the search goes on until a free name is found.
        if (number > 1000 && !reported)
        {
            postRecord (Criticality::error, "could not find unique name for sample " + candidate);
            reported = true;
        }
    }
}

//==============================================================================
RamSlotChoice ElektronDevice::findRamSlot (std::uint32_t hash, std::uint32_t size, bool preferEmpty)
{
    elektron::MidiRpcFsSampleListRamResponse::Data listing;
    auto* rpc = getRpcDevice();
    const auto result =
        rpc != nullptr ? rpc->fsSampleListRam (listing) : elektron::midi_rpc::RpcResult{false, "no device"};

    // Comes before the test of the result, so a call cut short because the worker is leaving posts
    // no error.
    if (threadShouldExit())
        return {RamSlotChoice::unavailable, -1};

    if (!result.success)
    {
        postRecord (Criticality::error, "Could not get Ram usage from Elektron: " + result.errorMessage);
        return {RamSlotChoice::unavailable, -1};
    }

    // Zero stands for "none found yet", so a slot numbered 0 is never picked as empty or unused.
    int firstEmpty = 0;
    int firstUnused = 0;

    for (const auto& entry : listing.ramSlots)
    {
        if (entry.hash == hash && entry.size == size)
            return {RamSlotChoice::alreadyInRam, entry.slotNumber};

        if (firstEmpty == 0 && entry.size == 0)
            firstEmpty = entry.slotNumber;

        // An empty slot whose flag is clear also counts as unused, so this can be the same slot as
        // firstEmpty.
        if (firstUnused == 0 && !entry.slotFlag)
            firstUnused = entry.slotNumber;
    }

    if (preferEmpty && firstEmpty != 0)
        return {RamSlotChoice::emptySlot, firstEmpty};

    if (firstUnused != 0)
        return {RamSlotChoice::unusedSlot, firstUnused};

    return {RamSlotChoice::allUsed, 0};
}

//==============================================================================
juce::String ElektronDevice::uploadFile (const juce::File& file, const juce::String& devicePath,
                                         UploadProgress progress, double sourceTempo, double targetTempo)
{
    auto* rpc = getRpcDevice();

    if (rpc == nullptr)
        return "no device";

    if (!rpc->supportsFsSampleWriteFile())
        return "not supported";

    // A pipe or device named like audio is refused instead of waited on, and the length is what
    // the file holds, not what a damaged header claims.
    auto reader = createRegularFileReader (audioFormats, file);

    if (reader == nullptr)
        return "failed to open " + file.getFullPathName();

    TimeStretch stretch;
    {
        // Copied under the lock, so that setTimeStretch may replace the function while this upload
        // is still using it.
        const juce::ScopedLock hold (stretchLock);
        stretch = timeStretch;
    }

    juce::MemoryBlock stretchedWav;

    // Both tempi must be above 10, which also keeps the divisor below away from zero.
    // ElektronDeviceManager::noTempo is 9.0, so an unknown tempo passed in leads to no stretch.
    if (sourceTempo > 10.0 && targetTempo > 10.0 && readBoolOption ("elektron_time_stretch_all_loops_2"))
    {
        // The whole file and its stretched copy are held in memory: a file the device could not
        // hold anyway is refused before anything is read.
        const auto stretchedFrames = (double)reader->lengthInSamples * sourceTempo / targetTempo;

        if (reader->lengthInSamples > maxSampleFrames || stretchedFrames > (double)maxSampleFrames)
            return "too long for the device: " + file.getFullPathName();

        if (stretch == nullptr)
        {
            logger.log ("No time stretch available; uploading " + file.getFullPathName() + " unchanged");
        }
        else
        {
            const auto numChannels = (int)reader->numChannels;
            const auto numFrames = (int)reader->lengthInSamples;
            juce::AudioBuffer<float> source (numChannels, numFrames);
            reader->read (&source, 0, numFrames, 0, true, true);

            juce::AudioBuffer<float> stretched;
            stretch (&source, sourceTempo, stretched, targetTempo, reader->sampleRate, 0.0);

            // The stretch itself gets no cancel signal, so an exit request made during it is
            // noticed only here.
            if (threadShouldExit())
                return "cancelled";

            // Reserves four bytes per sample and some room for the header, although 16-bit samples
            // take two, so the block need not grow while the file is written. Two channels of
            // 400000 frames reserve 3201024 bytes.
            stretchedWav.ensureSize (
                (size_t)stretched.getNumChannels() * (size_t)stretched.getNumSamples() * 4 + 1024);
            {
                juce::WavAudioFormat wav;
                // The writer owns the stream and flushes it into the block when it goes.
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                    new juce::MemoryOutputStream (stretchedWav, false), reader->sampleRate,
                    (unsigned int)stretched.getNumChannels(), 16, {}, 0));

                if (writer == nullptr ||
                    !writer->writeFromAudioSampleBuffer (stretched, 0, stretched.getNumSamples()))
                    return "failed to open " + file.getFullPathName();
            }

            if (threadShouldExit())
                return "cancelled";

            juce::WavAudioFormat wav;
            // The stream reads the block in place without copying it. That is why stretchedWav is
            // declared outside this branch: it must stay alive and unchanged until writeAudioFile
            // has returned.
            reader.reset (wav.createReaderFor (new juce::MemoryInputStream (stretchedWav, false), true));

            if (reader == nullptr)
                return "failed to open " + file.getFullPathName();
        }
    }

    // The source does not own the reader; the unique_ptr keeps it.
    juce::AudioFormatReaderSource source (reader.get(), false);
    const auto result =
        rpc->writeAudioFile (toDeviceString (devicePath), &source,
                             [&progress] (const elektron::midi_rpc::ProgressInfo& info, bool& cancel)
                             {
                                 // A progress function that returns false cancels the write;
                                 // without one the write runs to its end.
                                 if (progress != nullptr && !progress (info.fractionDone))
                                     cancel = true;
                             });

    if (result.success)
        return {};

    // Some failures of the link come without a text; they are failures all the same, unless the
    // write was stopped because the worker is leaving, which callers take silently.
    if (result.errorMessage.isEmpty())
        return threadShouldExit() ? juce::String() : juce::String ("upload failed");

    return result.errorMessage;
}

// Uploads one file and asks the device to confirm it. A result that is not ok and has no error
// text means that the worker is leaving, not that the upload failed.
SampleWriteResult ElektronDevice::writeSampleToDevice (const juce::File& file, juce::String folder,
                                                       juce::String name, int pathMode, double sourceTempo,
                                                       double targetTempo)
{
    SampleWriteResult result;

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        result.error = "File does not exist: " + file.getFullPathName();
        return result;
    }

    if (name.isEmpty())
        name = shortenSampleName (file.getFileNameWithoutExtension());

    // An empty folder means the location from the settings. A given folder loses one trailing
    // slash because makeDrivePath adds its own: "/loops/" and "/loops" lead to the same path.
    if (folder.isEmpty())
        folder = readStringOption ("elektron_default_upload_location");
    else if (folder.endsWithChar ('/'))
        folder = folder.dropLastCharacters (1);

    const auto devicePath = makeDrivePath (folder, name, pathMode);

    // Only path mode 1 returns an empty path.
    if (devicePath.isEmpty())
    {
        result.error = "A sample of that name is already on the Elektron: " + folder + "/" + name;
        return result;
    }

    // The progress function doubles as the cancel switch: once the worker is asked to leave, the
    // next progress call stops the write.
    const auto error = uploadFile (
        file, devicePath, [this] (double) { return !threadShouldExit(); }, sourceTempo, targetTempo);

    if (error.isNotEmpty())
    {
        result.error = "Could not write sample to Elektron: " + error;
        return result;
    }

    if (threadShouldExit())
        return result;

    elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data info;
    auto* rpc = getRpcDevice();
    const auto confirm = rpc != nullptr
                             ? rpc->fsSampleGetFileInfoFromPathV2 (toDeviceString (devicePath), info)
                             : elektron::midi_rpc::RpcResult{false, "no device"};

    // The call must get through and the device must also report the file as present. The hash and
    // size come from the device, so findRamSlot can compare them with the values in its RAM list.
    if (confirm.success && info.ok != 0)
    {
        result.ok = true;
        result.hash = info.hash;
        result.size = info.size;
        result.devicePath = devicePath;
        return result;
    }

    result.error = "Could not get confirm sample on Elektron: " + confirm.errorMessage;
    return result;
}

//==============================================================================
bool ElektronDevice::assignAndWait (const juce::String& devicePath, int track, int slot, int modeCode)
{
    const juce::String failureText ("Could not assign Sample to Track: ");
    auto* rpc = getRpcDevice();

    if (rpc == nullptr)
    {
        postRecord (Criticality::error, failureText + "no device");
        return false;
    }

    elektron::MidiRpcFsSampleAssignResponse::Data answer;
    const auto first = rpc->fsSampleAssign (toDeviceString (devicePath), track, slot, 1, 1, modeCode, answer);
    // Taken after the first request has returned, so the time limit covers the polling and not
    // that request.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int failedPolls = 0;

    // A device that keeps answering "running" would hold up every later operation: the wait is
    // bounded, and ends at once when the worker is asked to leave.
    while (answer.status == 1)
    {
        if (!pauseUnlessExiting (assignPollIntervalMs))
            return false;

        if (juce::Time::getMillisecondCounterHiRes() - started > (double)assignTimeLimitMs.load())
        {
            postRecord (Criticality::error, failureText + "timed out after " +
                                                juce::String (assignTimeLimitMs.load()) +
                                                " ms while the device was still busy");
            return false;
        }

        // This overload takes the job number from the previous answer and writes the new status
        // into the same record, which drives the loop condition.
        const auto poll = rpc->fsSampleAssign ((std::int32_t)answer.jobId, answer);

        if (!poll.success)
        {
            postRecord (Criticality::warning, "Polling upload to Elektron failed: " + poll.errorMessage);

            // Counts the failed polls of the whole job; a good poll in between does not reset the
            // count.
            if (++failedPolls >= maxFailedAssignPolls)
            {
                postRecord (Criticality::error, failureText + poll.errorMessage);
                return false;
            }
        }
    }

    // Both are needed: the request that started the job went through, and the last status says
    // finished.
    if (first.success && answer.status == 2)
        return true;

    if (threadShouldExit())
        return false;

    postRecord (Criticality::error, failureText + first.errorMessage, juce::String ((int)answer.status));
    return false;
}

bool ElektronDevice::assignSampleToTrack (const juce::String& devicePath, int slot, int track, int kind)
{
    // Kind 0 is sent as code 2, kind 1 as 4 and any other kind as 0. The slot and track parameters
    // stand in the opposite order in assignAndWait, and since both are int the compiler would not
    // notice a swap.
    const int modeCode = kind == 0 ? 2 : kind == 1 ? 4 : 0;
    return assignAndWait (devicePath, track, slot, modeCode);
}

bool ElektronDevice::loadSampleToRamSlot (const juce::String& devicePath, int slot)
{
    return assignAndWait (devicePath, -1, slot, 1);
}

//==============================================================================
std::optional<SampleWriteResult> ElektronDevice::uploadLocalSample (const juce::File& file, double sourceTempo,
                                                                    double targetTempo,
                                                                    const juce::String& failurePrefix)
{
    if (getRpcDevice() == nullptr)
        return std::nullopt;

    // An empty folder and name select the default location and the shortened file name. Mode 2
    // numbers the name if it is taken, so an existing sample is neither refused nor overwritten by
    // name.
    auto result = writeSampleToDevice (file, {}, {}, 2, sourceTempo, targetTempo);

    if (threadShouldExit())
        return std::nullopt;

    if (!result.ok)
    {
        postRecord (Criticality::error, failurePrefix, result.error);
        return std::nullopt;
    }

    // Only uploads recorded here can later be deleted from the drive by the clean-up.
    rememberUpload (result.hash, result.size, result.devicePath);
    return result;
}

bool ElektronDevice::loadLocalFileToTrack (const TrackEntry& trackEntry, const juce::File& file, int kind,
                                           double sourceTempo, double targetTempo)
{
    const int previousSlot = trackEntry.slot;
    const auto upload = uploadLocalSample (file, sourceTempo, targetTempo, "Failed to load file to Track: ");

    if (!upload.has_value())
        return false;

    const auto& result = *upload;
    const auto choice = findRamSlot (result.hash, result.size, false);

    // Quiet, because findRamSlot has already posted its error or the worker is leaving.
    if (choice.status == RamSlotChoice::unavailable)
        return false;

    if (choice.status == RamSlotChoice::allUsed)
    {
        postRecord (Criticality::error, "Could not load sample, all Ram Slots used.");
        return false;
    }

    const bool ok = assignSampleToTrack (result.devicePath, choice.slot, trackEntry.track, kind);

    // The old slot is cleaned only once the track has its new sample. Slot 0 means there was none,
    // and if the slot is unchanged it now holds the new sample and must not be cleared.
    if (ok && previousSlot != 0 && previousSlot != choice.slot)
        clearUpRamSlotAndDrive (previousSlot);

    return ok;
}

// Empties a slot that a load has replaced and deletes its file from the drive, but only if the
// slot is no longer in use and its sample matches a recent upload. Each step that fails ends the
// clean-up with a record, and the load itself still counts as successful.
void ElektronDevice::clearUpRamSlotAndDrive (int previousSlot)
{
    auto* rpc = getRpcDevice();

    if (rpc == nullptr)
        return;

    elektron::MidiRpcFsSampleListRamResponse::Data listing;
    // Asks for a range that starts at the slot, such as 5 and 6 for slot 5. The checks below make
    // sure that the first entry really is that slot before anything is cleared.
    const auto listed =
        rpc->fsSampleListRam ((std::uint16_t)previousSlot, (std::uint16_t) (previousSlot + 1), listing);

    if (!listed.success)
    {
        postRecord (Criticality::warning,
                    "Clean up from EElektronDevice::clearUpRamSlotAndDrive failed: " + listed.errorMessage);
        return;
    }

    if (listing.ramSlots.empty())
    {
        postRecord (Criticality::warning,
                    "Clean up from ElektronDevice::clearUpRamSlotAndDrive failed2: " + listed.errorMessage,
                    juce::String ((int)listing.ramSlots.size()));
        return;
    }

    const auto& entry = listing.ramSlots.front();

    if ((int)entry.slotNumber != previousSlot)
    {
        postRecord (Criticality::warning,
                    "Clean up from ElektronDevice::clearUpRamSlotAndDrive failed3: " + listed.errorMessage,
                    juce::String ((int)entry.slotNumber));
        return;
    }

    // A sample the project uses stays, and so does one this program did not upload lately.
    if (entry.slotFlag)
        return;

    // This uses up the record, whether or not the clear and the delete succeed. The parameters are
    // size, then hash, the reverse of rememberUpload; both have the same type, so a swap would
    // compile and simply find no match.
    const auto uploadedPath = takeRecentUpload (entry.size, entry.hash);

    if (!uploadedPath.has_value())
        return;

    elektron::MidiRpcFsSampleClearRamResponse::Data cleared;
    const auto clear =
        rpc->fsSampleClearRam (std::vector<std::uint16_t>{(std::uint16_t)previousSlot}, cleared);

    if (!clear.success || cleared.ok == 0)
    {
        postRecord (Criticality::warning,
                    "Clean up from ElektronDevice::clearUpRamSlotAndDrive failed4: " + clear.errorMessage,
                    fromDeviceString (cleared.errorText));
        return;
    }

    // The file goes only after its slot has been cleared, so a failed clear leaves the file on the
    // drive.
    bool deleted = false;
    const auto removal = rpc->fsSampleDeleteFile (toDeviceString (*uploadedPath), deleted);

    if (!removal.success || !deleted)
        postRecord (Criticality::error, "Could not delete previous sample: " + *uploadedPath,
                    removal.errorMessage);
}

// Loads into exactly the slot of the given entry, without a search by findRamSlot. It then deletes
// the drive file of the sample that was there before, if this program uploaded it recently. A
// failed delete is recorded but does not change the result.
bool ElektronDevice::loadLocalFileToRam (const RamEntry& ramEntry, const juce::File& file, bool flag,
                                         double sourceTempo, double targetTempo)
{
    const auto upload = uploadLocalSample (file, sourceTempo, targetTempo, "Failed to load file to Ram: ");

    if (!upload.has_value())
        return false;

    const auto& result = *upload;

    if (!assignAndWait (result.devicePath, -1, ramEntry.slot, flag ? 4 : 1))
        return false;

    // Hash 0 means there is no earlier sample to clean up, and an equal hash means the same sample
    // was loaded again.
    if (ramEntry.hash != 0 && ramEntry.hash != result.hash)
    {
        const auto previousPath = takeRecentUpload (ramEntry.size, ramEntry.hash);

        // Keeps the file that was just uploaded from being deleted when the record found points to
        // it.
        if (previousPath.has_value() && *previousPath != result.devicePath)
        {
            bool deleted = false;
            auto* rpc = getRpcDevice();
            const auto removal = rpc != nullptr
                                     ? rpc->fsSampleDeleteFile (toDeviceString (*previousPath), deleted)
                                     : elektron::midi_rpc::RpcResult{false, "no device"};

            if (!removal.success || !deleted)
                postRecord (Criticality::error, "Could not delete previous sample: " + *previousPath,
                            removal.errorMessage);
        }
    }

    return true;
}

// The sample is already on the drive, so no upload is recorded and the slot the track used before
// is left alone.
bool ElektronDevice::loadDriveFileToTrack (const juce::String& devicePath, int track)
{
    auto* rpc = getRpcDevice();

    if (rpc == nullptr)
        return false;

    elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data info;

    if (!rpc->fsSampleGetFileInfoFromPathV2 (toDeviceString (devicePath), info).success || info.ok == 0)
        return false;

    // The same sample already in RAM is reused in its slot; otherwise the first unused slot is
    // taken, whether it is empty or not.
    const auto choice = findRamSlot (info.hash, info.size, false);

    if (reportNoRamSlot (choice))
        return false;

    return assignSampleToTrack (devicePath, choice.slot, track, 2);
}

bool ElektronDevice::loadDriveFileToRam (const juce::String& devicePath, int slot)
{
    auto* rpc = getRpcDevice();

    if (rpc == nullptr)
        return false;

    elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data info;

    if (!rpc->fsSampleGetFileInfoFromPathV2 (toDeviceString (devicePath), info).success || info.ok == 0)
        return false;

    // Slot 0 asks for a free choice; any other number is used as given, whatever the slot holds.
    if (slot != 0)
        return loadSampleToRamSlot (devicePath, slot);

    // Prefers an empty slot, so that unused samples stay in RAM as long as there is room.
    const auto choice = findRamSlot (info.hash, info.size, true);

    if (reportNoRamSlot (choice))
        return false;

    return loadSampleToRamSlot (devicePath, choice.slot);
}

//==============================================================================
void ElektronDevice::rememberUpload (std::uint32_t hash, std::uint32_t size, const juce::String& devicePath)
{
    recentUploads.push_back ({devicePath, size, hash, currentUploadTime()});
}

// Finds and forgets the upload with this size and hash. Expired records are dropped first, so a
// sample uploaded too long ago is no longer recognised and its file stays. A record exactly as old
// as the limit is still valid.
std::optional<juce::String> ElektronDevice::takeRecentUpload (std::uint32_t size, std::uint32_t hash)
{
    const auto now = currentUploadTime();
    recentUploads.erase (std::remove_if (recentUploads.begin(), recentUploads.end(),
                                         [now] (const RecentUpload& upload)
                                         { return now - upload.time > recentUploadLifetimeMs; }),
                         recentUploads.end());

    const auto matches = [size, hash] (const RecentUpload& upload)
    { return upload.size == size && upload.hash == hash; };
    const auto found = std::find_if (recentUploads.begin(), recentUploads.end(), matches);

    if (found == recentUploads.end())
        return std::nullopt;

    // The path is copied before the erase, which invalidates the iterator. If several uploads
    // share the size and hash, the path of the oldest is returned and all of their records go.
    const auto path = found->devicePath;
    recentUploads.erase (std::remove_if (recentUploads.begin(), recentUploads.end(), matches),
                         recentUploads.end());
    return path;
}
