// The device's sample data and drive files through a real connection to the simulated sampler in
// its demo state: the usage scan, downloads, renames, moves, deletions, folders and RAM clearing.

#include "device_operations_fixture.h"

namespace
{
using device_operations::DeviceOperationsFixture;

class ElektronDeviceFilesTest : public DeviceOperationsFixture
{
protected:
    void connectDemo()
    {
        options.demo = true;
        ASSERT_NO_FATAL_FAILURE (connectDevice());
    }
};

const juce::StringArray demoPaths{"/Demo/Drums/Kick", "/Demo/Drums/Snare", "/Demo/Drums/Hat",
                                  "/Demo/Synth/Bass", "/Demo/Synth/Pluck"};

TEST_F (ElektronDeviceFilesTest, TheUsageScanOfTheDemoState)
{
    ASSERT_NO_FATAL_FAILURE (connectDemo());

    // Track 3's sample leaves the drive, and track 1's is renamed (it is found by its content).
    ASSERT_TRUE (driveFile ("/Demo/Synth/Bass").deleteFile());
    ASSERT_TRUE (driveFile ("/Demo/Drums/Snare").moveFileTo (driveFile ("/Demo/Drums/Snare2")));

    SampleUsageInfo info;
    SampleUsage kick, wrongCase;
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            info = d.getSampleUsageInfo();
            kick = d.findSampleUsage ("/Demo/Drums/Kick");
            wrongCase = d.findSampleUsage ("/Demo/Drums/kick");
        }));

    ASSERT_TRUE (info.valid);
    ASSERT_EQ (info.tracks.size(), 4u);
    ASSERT_EQ (info.ram.size(), 8u);

    const auto slots = sampler->getRamSlots();
    const juce::String trackPaths[] = {"/Demo/Drums/Kick", "/Demo/Drums/Snare2", "/Demo/Drums/Hat", ""};

    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE (t);
        const auto& track = info.tracks[(size_t)t];
        EXPECT_EQ (track.track, t);
        EXPECT_EQ (track.sample.getPath(), trackPaths[t]);
        EXPECT_EQ (track.sample.isValid(), t != 3);
        EXPECT_EQ (track.slot, t == 3 ? 0 : t + 1)
            << "a track whose sample is not on the drive shows no slot";
        EXPECT_EQ (track.size, t == 3 ? 0u : slots[(size_t)t].size);
    }

    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (k);
        const auto& entry = info.ram[(size_t)k];
        EXPECT_EQ (entry.slot, k + 1);
        EXPECT_EQ (entry.hash, slots[(size_t)k].hash);
        EXPECT_EQ (entry.size, slots[(size_t)k].size);
        EXPECT_EQ (entry.used, k < 4);
        EXPECT_EQ (entry.sample.getDevice() != nullptr, k < 4) << "only an empty slot has no device";
        EXPECT_EQ (entry.sample.getPath(), k < 4 ? trackPaths[k] : juce::String());
    }

    EXPECT_GT (info.storageFirst, 0) << "the drive's figures";
    EXPECT_GE (info.storageSecond, 0);
    EXPECT_EQ (kick.ramSlots, std::vector<int> ({1}));
    EXPECT_EQ (kick.tracks, std::vector<int> ({0}));
    EXPECT_TRUE (wrongCase.ramSlots.empty());
    EXPECT_TRUE (wrongCase.tracks.empty());
    EXPECT_TRUE (log.contains ("ElektronDevice::getSampleUsageInfo - Tracks:4 - Samples in Ram: 4 out of 8"));

    const ElektronDriveEntry kickEntry (false, "/Demo/Drums/Kick", &device());
    SampleUsage fromEntry;
    ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice&) { fromEntry = kickEntry.getUsage(); }));
    EXPECT_EQ (fromEntry.tracks, std::vector<int> ({0}));
}

TEST_F (ElektronDeviceFilesTest, SlotsOutOfOrderGiveAnEmptyScan)
{
    options.numRamSlots = 4;
    ASSERT_NO_FATAL_FAILURE (connectDemo());
    sampler->setFault (sv::SimulatedSampler::Fault::ramSlotSkipped, true);

    SampleUsageInfo info;
    ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice& d) { info = d.getSampleUsageInfo(); }));

    EXPECT_FALSE (info.valid);
    EXPECT_TRUE (info.ram.empty());
    EXPECT_TRUE (info.tracks.empty());
    EXPECT_EQ (info.storageFirst, -1);
    const auto lines = records ("Unexpected data received from Elektron Device, please refresh");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("additional_data=RamEntry position out of sync.")) << lines[0];
}

TEST_F (ElektronDeviceFilesTest, ADeviceWithoutTheRamListHasNoScan)
{
    makeManager();
    EXPECT_FALSE (device().getSampleUsageInfo().valid);

    // Every request but the RAM list (23).
    options.supportedIds.clear();

    for (const auto id : sv::SimulatedSampler::answeredRequestIds)
        if (id != 23)
            options.supportedIds.push_back (id);

    ASSERT_NO_FATAL_FAILURE (connectDemo());

    SampleUsageInfo info;
    ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice& d) { info = d.getSampleUsageInfo(); }));
    EXPECT_FALSE (info.valid);
    EXPECT_EQ (info.storageFirst, -1);
    EXPECT_EQ (info.storageSecond, -1);
}

//==============================================================================
TEST_F (ElektronDeviceFilesTest, DownloadsWriteAWholeFileOrNone)
{
    ASSERT_NO_FATAL_FAILURE (connectDemo());
    const auto frames = (int)(driveFile ("/Demo/Drums/Hat").getSize() - 64) / 2;
    const auto target = localFolder / "hat.wav";
    const auto cancelledTarget = localFolder / "cancelled.wav";
    const auto missingTarget = localFolder / "missing.wav";

    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            d.downloadSampleToWavFile ("/Demo/Drums/Hat", target, [] { return false; });
            d.downloadSampleToWavFile ("/Demo/Drums/Hat", cancelledTarget, [] { return true; });
            d.downloadSampleToWavFile ("/Demo/Drums/None", missingTarget, [] { return false; });
        }));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, frames);

    EXPECT_FALSE (cancelledTarget.exists());
    EXPECT_FALSE (missingTarget.exists());
    EXPECT_EQ (localFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left behind";
    EXPECT_EQ (records ("Failed to read file from device /Demo/Drums/None").size(), 1);
}

TEST_F (ElektronDeviceFilesTest, ADownloadFillsBothChannelsAndKeepsTheBufferOnFailure)
{
    ASSERT_NO_FATAL_FAILURE (connectDemo());
    juce::AudioBuffer<float> buffer;
    int rate = 0;
    juce::AudioBuffer<float> untouched (1, 3);
    untouched.clear();
    int untouchedRate = 7;

    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            d.downloadBufferFromDevice ("/Demo/Drums/Kick", buffer, rate, {});
            d.downloadBufferFromDevice ("/Demo/Drums/None", untouched, untouchedRate, {});
        }));

    EXPECT_EQ (rate, 48000);
    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_GT (buffer.getNumSamples(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.5f);

    for (int i = 0; i < buffer.getNumSamples(); i += 97)
        EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));

    EXPECT_EQ (untouched.getNumChannels(), 1);
    EXPECT_EQ (untouchedRate, 7);
}

//==============================================================================
TEST_F (ElektronDeviceFilesTest, RenameMoveDeleteAndFolders)
{
    ASSERT_NO_FATAL_FAILURE (connectDemo());
    svtest::RecordingNotify notify;

    struct Step
    {
        const char* what;
        std::function<bool (ElektronDevice&)> call;
        bool result;
    };

    const ElektronDriveEntry drums (true, "/Demo/Drums", &device());
    const ElektronDriveEntry hat (false, "/Demo/Drums/Hat", &device());

    const Step steps[] = {
        {"make a folder", [] (ElektronDevice& d) { return d.createFolder ("/Kept"); }, true},
        {"make it again", [] (ElektronDevice& d) { return d.createFolder ("/Kept"); }, false},
        {"rename a file",
         [] (ElektronDevice& d) { return d.renameSample ("/Demo/Drums/Kick", "/Demo/Drums/Kick 2"); }, true},
        {"rename a file that is gone",
         [] (ElektronDevice& d) { return d.renameSample ("/Demo/Drums/Kick", "/Demo/Drums/K"); }, false},
        {"rename an entry", [&] (ElektronDevice&) { return hat.rename ("Hat Open"); }, true},
        {"a name holding a slash",
         [] (ElektronDevice&)
         { return ElektronDriveEntry (false, "/Demo/Drums/Snare", nullptr).rename ("a/b"); },
         false},
        {"move a file into a folder",
         [&] (ElektronDevice& d) {
             return d.moveDriveEntry ({false, "/Demo/Synth/Bass", &d}, {false, "/Kept/Bass", &d});
         },
         true},
        {"move what is not there",
         [&] (ElektronDevice& d) {
             return d.moveDriveEntry ({false, "/Demo/Synth/Bass", &d}, {false, "/Kept/Bass2", &d});
         },
         false},
        {"delete a folder with entries", [] (ElektronDevice& d) { return d.deleteFolder ("/Kept"); }, false},
        {"remove a folder with entries", [&] (ElektronDevice&) { return drums.remove(); }, false},
        {"delete a file", [] (ElektronDevice& d) { return d.deleteFile ("/Kept/Bass"); }, true},
        {"delete it again", [] (ElektronDevice& d) { return d.deleteFile ("/Kept/Bass"); }, false},
        {"delete the empty folder", [] (ElektronDevice& d) { return d.deleteFolder ("/Kept"); }, true},
        {"remove a file entry",
         [] (ElektronDevice& d) { return ElektronDriveEntry (false, "/Demo/Synth/Pluck", &d).remove(); },
         true},
        {"remove an empty folder entry",
         [] (ElektronDevice& d) { return ElektronDriveEntry (true, "/Demo/Synth", &d).remove(); }, true},
    };

    for (const auto& step : steps)
    {
        bool result = !step.result;
        ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice& d) { result = step.call (d); }));
        EXPECT_EQ (result, step.result) << step.what;
    }

    juce::Array<ElektronDriveEntry> left;
    ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice&) { left = drums.listChildren(); }));
    juce::StringArray names;

    for (const auto& entry : left)
    {
        EXPECT_FALSE (entry.isFolder());
        EXPECT_EQ (entry.getDevice(), &device());
        names.add (entry.getPath());
    }

    EXPECT_EQ (names,
               juce::StringArray ({"/Demo/Drums/Hat Open", "/Demo/Drums/Kick 2", "/Demo/Drums/Snare"}));
    EXPECT_FALSE (driveFile ("/Kept").exists());
    EXPECT_FALSE (driveFile ("/Demo/Synth").exists());

    // The errors are shown too; the refused folder is told as information.
    std::vector<svtest::RecordingNotify::Shown> notEmpty;
    const auto collectNotEmpty = [&]
    {
        notEmpty.clear();

        for (const auto& shown : notify.shown)
            if (shown.title == "Not empty")
                notEmpty.push_back (shown);

        return !notEmpty.empty();
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (collectNotEmpty));

    ASSERT_EQ (notEmpty.size(), 1u);
    EXPECT_EQ (notEmpty[0].message, "Folder must be empty before it can be deleted");
    EXPECT_EQ (notEmpty[0].mode, SvNotify::kindInformation);

    // The device refusing a rename is a warning; a move that fails is an error.
    EXPECT_EQ (records ("ElektronDevice::renameSample failed in unsual way /Demo/Drums/Kick to /Demo/Drums/K")
                   .size(),
               1);
    EXPECT_TRUE (records ("WARNING").joinIntoString ("\n").contains ("renameSample failed in unsual way"));
    EXPECT_EQ (records ("Could not move file(s)").size(), 1);
}

TEST_F (ElektronDeviceFilesTest, ClearingOneSlotAndPurgingAll)
{
    ASSERT_NO_FATAL_FAILURE (connectDemo());
    bool cleared = false, clearedMissing = true;

    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            cleared = d.clearRamSlot (2);
            clearedMissing = d.clearRamSlot (99);
        }));

    EXPECT_TRUE (cleared);
    EXPECT_FALSE (clearedMissing);
    EXPECT_EQ (sampler->getRamSlots()[1].hash, 0u);
    EXPECT_NE (sampler->getRamSlots()[0].hash, 0u);

    std::optional<std::pair<bool, juce::String>> purged;
    device().purgeRam (
        [&purged] (bool ok, juce::String message)
        {
            JUCE_ASSERT_MESSAGE_THREAD
            purged.emplace (ok, message);
        });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return purged.has_value(); }));
    EXPECT_TRUE (purged->first);

    for (const auto& slot : sampler->getRamSlots())
        EXPECT_EQ (slot.hash, 0u);
}
} // namespace
