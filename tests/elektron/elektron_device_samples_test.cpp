// Samples onto the device through a real connection to the simulated sampler: names and drive
// paths, uploads with and without stretching, RAM slot choice, assigns and their polls, and the
// clean-up of what a load replaced.

#include "device_operations_fixture.h"

#include <sys/stat.h>

namespace
{
using device_operations::DeviceOperationsFixture;
using Entry = sv::SimulatedSampler::MemoryEntry;

class ElektronDeviceSamplesTest : public DeviceOperationsFixture
{
};

TEST_F (ElektronDeviceSamplesTest, ShortenedNames)
{
    makeManager();
    // Characters not allowed in a name are removed first, then words of more than four characters
    // lose their vowels, and spaces and hyphens become underscores. "House" turns into "Hs" while
    // "Deep" and "Bass" stay. The order shows in "Bass/Low:2": without the slash and colon it is
    // the single word "BassLow2", which shortens to "BssLw2", though "Bass" and "Low" alone would
    // be short enough to keep.
    const std::pair<const char*, const char*> shortened[] = {
        {"Deep_House-Bass line", "Deep_Hs_Bass_line"},
        {"Kick  01", "Kick__01"},
        {"Snare-Rimshot 02", "Snr_Rmsht_02"},
        {"Hi-Hat_Open 02", "Hi_Hat_Open_02"},
        {" Lead", "Lead"},
        {"a/b\\c:d*e?f\"g<h>i|j", "bcdfghj"},
        {"Bass/Low:2", "BssLw2"},
    };

    {
        // The block ends this option's scope before the opposite value is set below, so the two
        // never overlap.
        svtest::ScopedAppOption on ("elektron_shorten_names", true);

        for (const auto& [name, expected] : shortened)
            EXPECT_EQ (device().shortenSampleName (name), expected) << name;
    }

    svtest::ScopedAppOption off ("elektron_shorten_names", false);

    // With the option off the name comes back exactly as given, including leading spaces and the
    // characters that are otherwise removed.
    for (const auto& [name, expected] : shortened)
        EXPECT_EQ (device().shortenSampleName (name), name);
}

TEST_F (ElektronDeviceSamplesTest, DrivePathsInEachMode)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());

    for (const auto* taken :
         {"/Samples/kick", "/Samples/kick_2", "/Samples/kick hard", "/Samples/snare hard"})
        ASSERT_NO_FATAL_FAILURE (putOnDrive (taken));

    struct Case
    {
        int mode;
        const char* name;
        const char* expected;
    };

    // Mode 0 gives the plain path even when it is taken, mode 1 gives an empty path for a taken
    // name, and mode 2 looks for a free number: "kick" and "kick_2" exist, so the result is
    // "kick_3". Names are compared whole and with their case, so "snare" is free beside "snare
    // hard" and "Kick" is free beside "kick".
    const Case cases[] = {
        {0, "kick", "/Samples/kick"},   {1, "kick", ""},
        {1, "snare", "/Samples/snare"}, {1, "kick hard", ""},
        {2, "kick", "/Samples/kick_3"}, {2, "snare", "/Samples/snare"},
        {2, "Kick", "/Samples/Kick"},   {2, "hat", "/Samples/hat"},
    };

    for (const auto& c : cases)
    {
        juce::String path;
        ASSERT_NO_FATAL_FAILURE (
            onWorker ([&] (ElektronDevice& d) { path = d.makeDrivePath ("/Samples", c.name, c.mode); }));
        EXPECT_EQ (path, c.expected) << "mode " << c.mode << " " << c.name;
    }
}

TEST_F (ElektronDeviceSamplesTest, AFolderFullOfTakenNamesGivesOneRecordNotOneEach)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    ASSERT_NO_FATAL_FAILURE (putOnDrive ("/Many/many", 1));

    // Together with the plain "many" this takes 1002 names in a row, so the first free number is
    // 1003. The search has to go past a thousand tries to reach it.
    for (int n = 2; n <= 1002; ++n)
        ASSERT_NO_FATAL_FAILURE (putOnDrive ("/Many/many_" + juce::String (n), 1));

    juce::String path;
    ASSERT_NO_FATAL_FAILURE (
        onWorker ([&] (ElektronDevice& d) { path = d.makeDrivePath ("/Many", "many", 2); }));
    EXPECT_EQ (path, "/Many/many_1003");
    // The search notes its trouble once and carries on, so there is a single record even though a
    // free name is found in the end.
    EXPECT_EQ (records ("could not find unique name for sample").size(), 1);
}

//==============================================================================
TEST_F (ElektronDeviceSamplesTest, UploadsGetShortUniqueNamesAndAreConfirmedByPath)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    svtest::ScopedAppOption shorten ("elektron_shorten_names", true);
    // Used by the third upload below, which names no folder and therefore lands in /Uploads.
    svtest::ScopedAppOption location ("elektron_default_upload_location", "/Uploads");
    const auto file = writeWav ("Sweep-Bass Long.wav", 4800);
    ASSERT_NO_FATAL_FAILURE (makeDriveFolders ({"/Samples", "/Uploads"}));

    std::vector<SampleWriteResult> results;
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            // The three calls depend on their order. The first has a slash at the end of the
            // folder and must not produce a double one. The second writes the same file again and
            // gets "_2" because the first is already there. The third passes its own name, which
            // is kept as it is: shortening would have made "gvn" of "given".
            results.push_back (d.writeSampleToDevice (file, "/Samples/", {}, 2, 0.0, 0.0));
            results.push_back (d.writeSampleToDevice (file, "/Samples", {}, 2, 0.0, 0.0));
            results.push_back (d.writeSampleToDevice (file, {}, "given", 2, 0.0, 0.0));
        }));

    const char* expectedPaths[] = {"/Samples/Swp_Bass_Long", "/Samples/Swp_Bass_Long_2", "/Uploads/given"};

    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& result = results[i];
        SCOPED_TRACE (expectedPaths[i]);
        EXPECT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.devicePath, expectedPaths[i]);
        EXPECT_EQ (result.error, "");
        // Both tempos are 0.0, so nothing is stretched and the size follows directly from the 4800
        // frames written.
        EXPECT_EQ (result.size, deviceSizeOf (4800));
        EXPECT_EQ (driveFile (expectedPaths[i]).getSize(), (juce::int64)deviceSizeOf (4800));
    }

    // The hash depends on the sound and not on the name, so two uploads of one file share it under
    // different paths.
    EXPECT_EQ (results[0].hash, results[1].hash);
}

TEST_F (ElektronDeviceSamplesTest, UploadFailuresAreReportedWithTheirCause)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    const auto file = writeWav ("tone.wav", 4800);
    const auto notAudio = localFolder / "notes.wav";
    ASSERT_TRUE (notAudio.replaceWithText ("not a sound"));
    const auto pipe = localFolder / "pipe.wav";
    // A pipe exists and has a .wav name, so it passes the checks that stop the missing file and
    // must be caught when the file is opened.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Makes the name taken for the mode 1 row. The rows in mode 2 step round it with a number, so
    // it must still be untouched at the end.
    ASSERT_NO_FATAL_FAILURE (putOnDrive ("/Samples/tone"));

    struct Case
    {
        const char* what;
        juce::File file;
        int mode;
        // Switched on for one row only. Empty means that the sampler behaves normally and the
        // failure comes from the local file or the name.
        std::optional<sv::SimulatedSampler::Fault> fault;
        juce::String error;
    };

    // A missing file and a folder are refused as not existing, while a file that is there but
    // cannot be read fails at opening and names its path. In the pathLookupFails row the transfer
    // itself goes through and only the confirmation fails, yet the result must still be a failure
    // with an empty device path.
    const Case cases[] = {
        {"missing file",
         localFolder / "missing.wav",
         2,
         {},
         "File does not exist: " + (localFolder / "missing.wav").getFullPathName()},
        {"a folder", localFolder.get(), 2, {}, "File does not exist: " + localFolder.get().getFullPathName()},
        {"not audio",
         notAudio,
         2,
         {},
         "Could not write sample to Elektron: failed to open " + notAudio.getFullPathName()},
        // Opened for reading, a pipe would wait for a writer for ever.
        {"a named pipe", pipe, 2, {}, "Could not write sample to Elektron: failed to open " + pipe.getFullPathName()},
        // A write that fails without a text of its own is a failure all the same.
        {"refused chunks", file, 2, sv::SimulatedSampler::Fault::writeRefusedAlways,
         "Could not write sample to Elektron: upload failed"},
        {"not found afterwards", file, 2, sv::SimulatedSampler::Fault::pathLookupFails,
         "Could not get confirm sample on Elektron: "},
        {"name taken in mode 1",
         file,
         1,
         {},
         "A sample of that name is already on the Elektron: /Samples/tone"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.fault)
            sampler->setFault (*c.fault, true);

        SampleWriteResult result;
        int requests = 0;
        ASSERT_NO_FATAL_FAILURE (onWorker (
            [&] (ElektronDevice& d)
            {
                // Counted inside the worker operation, right around the upload, so requests made
                // before or after it are not included.
                const auto before = sampler->getNumRequestsReceived();
                result = d.writeSampleToDevice (c.file, "/Samples", {}, c.mode, 0.0, 0.0);
                requests = sampler->getNumRequestsReceived() - before;
            }));

        // Cleared before the checks, so a failing row cannot carry its fault into the next one.
        if (c.fault)
            sampler->setFault (*c.fault, false);

        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.devicePath, "");

        // A taken name is refused after the folder's listing, before any transfer.
        if (c.mode == 1)
        {
            EXPECT_EQ (requests, 1);
        }
    }

    EXPECT_EQ (driveFile ("/Samples/tone").getSize(), 64) << "the taken file is untouched";
}

TEST_F (ElektronDeviceSamplesTest, StretchingFollowsTheTemposAndTheOption)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    // Atomic because the stretch function counts on the worker while this test reads the value on
    // its own thread.
    std::atomic<int> stretches{0};
    device().setTimeStretch (
        [&stretches] (const juce::AudioBuffer<float>* source, double sourceTempo,
                      juce::AudioBuffer<float>& destination, double targetTempo, double, double semitones)
        {
            ++stretches;
            EXPECT_EQ (semitones, 0.0);
            // Stands in for a real stretch by giving only the right length: 4800 frames from 120
            // to 60 BPM become 9600, and from 60 to 120 BPM 2400.
            destination.setSize (source->getNumChannels(),
                                 (int)(source->getNumSamples() * sourceTempo / targetTempo));
            // setSize does not promise silent content, so the buffer is cleared to give the same
            // sound on every run.
            destination.clear();
            return juce::String();
        });

    struct Case
    {
        bool option;
        double sourceTempo, targetTempo;
        int frames;
        bool stretched;
    };

    // Stretching needs the option on and both tempos usable. A tempo of 10 on either side leaves
    // the sample at its own length instead of failing the upload.
    const Case cases[] = {
        {true, 120.0, 60.0, 4800, true}, {true, 60.0, 120.0, 4800, true},  {false, 120.0, 60.0, 4800, false},
        {true, 10.0, 60.0, 4800, false}, {true, 120.0, 10.0, 4800, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceTempo) + " to " + juce::String (c.targetTempo) +
                      (c.option ? " on" : " off"));
        svtest::ScopedAppOption stretchOption ("elektron_time_stretch_all_loops_2", c.option);
        ASSERT_NO_FATAL_FAILURE (makeDriveFolders ({"/Loops"}));
        const auto file = writeWav ("loop.wav", c.frames);
        // The counter runs on through all rows, so each row checks only its own increase.
        const int before = stretches;
        SampleWriteResult result;
        ASSERT_NO_FATAL_FAILURE (onWorker (
            [&] (ElektronDevice& d)
            { result = d.writeSampleToDevice (file, "/Loops", {}, 2, c.sourceTempo, c.targetTempo); }));

        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (stretches - before, c.stretched ? 1 : 0);
        // The same formula as in the stretch function above. If one changes, the other must
        // follow, or the size check fails for rows that are stretched.
        const int frames = c.stretched ? (int)(c.frames * c.sourceTempo / c.targetTempo) : c.frames;
        EXPECT_EQ (result.size, deviceSizeOf (frames));
    }
}

TEST_F (ElektronDeviceSamplesTest, AStretchTheDeviceCouldNotHoldIsRefusedBeforeReading)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    std::atomic<int> stretches{0};
    // Counts calls and does nothing else. The test expects it never to run, because the length is
    // worked out from the tempos beforehand: 96000 * 5000 / 11 is about 43,636,363 frames.
    device().setTimeStretch (
        [&stretches] (const juce::AudioBuffer<float>*, double, juce::AudioBuffer<float>&, double, double,
                      double)
        {
            ++stretches;
            return juce::String();
        });
    svtest::ScopedAppOption stretchOption ("elektron_time_stretch_all_loops_2", true);

    // Two seconds slowed from 5000 to 11 BPM would be about 43.6 million frames.
    const auto file = writeWav ("long.wav", 96000);
    SampleWriteResult result;
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d) { result = d.writeSampleToDevice (file, "/Loops", {}, 2, 5000.0, 11.0); }));

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error,
               "Could not write sample to Elektron: too long for the device: " + file.getFullPathName());
    EXPECT_EQ (stretches, 0);
    // Refused before the transfer, so not even an empty or partial file may be left on the drive.
    EXPECT_FALSE (driveFile ("/Loops/long").exists());
}

//==============================================================================
TEST_F (ElektronDeviceSamplesTest, RamSlotChoice)
{
    // Set before connecting, because the sampler starts with these options. With four slots each
    // row below describes the whole RAM.
    options.numRamSlots = 4;
    ASSERT_NO_FATAL_FAILURE (connectDevice());

    // The fields are hash, size and whether the slot is in use. Only b is loaded but unused, so it
    // is the entry whose slot may be taken over.
    const Entry a{11, 100, true, 0}, b{22, 200, false, 0}, c{33, 300, true, 0}, d{44, 400, true, 0}, empty{};

    struct Case
    {
        const char* what;
        Entry slots[4];
        std::uint32_t hash, size;
        bool preferEmpty;
        int status, slot;
    };

    // Status 0 means the sample is already loaded, 1 an empty slot, 2 an unused slot and 3 that
    // there is none, with slot 0. A match needs both hash and size: 11 with size 101 does not
    // match a, so b's slot 2 is chosen. In {a, b, empty, c} the answer is slot 3 when empty slots
    // are preferred and slot 2 otherwise.
    const Case cases[] = {
        {"already in RAM", {a, empty, b, c}, 11, 100, false, 0, 1},
        {"already in RAM beats an empty slot", {empty, b, c, a}, 11, 100, true, 0, 4},
        {"same hash, other size", {a, b, c, d}, 11, 101, false, 2, 2},
        {"first empty slot when preferred", {a, b, empty, c}, 99, 9, true, 1, 3},
        {"first unused slot, though an empty one comes later", {a, b, empty, c}, 99, 9, false, 2, 2},
        {"the first unused slot may be empty", {a, empty, b, c}, 99, 9, false, 2, 2},
        {"every slot used", {a, c, d, {55, 500, true, 0}}, 99, 9, true, 3, 0},
    };

    for (const auto& e : cases)
    {
        SCOPED_TRACE (e.what);

        // Slots count from 1 and the row's array from 0. All four are written each time, so
        // nothing is left over from the previous row.
        for (int slot = 1; slot <= 4; ++slot)
            ASSERT_TRUE (sampler->setRamSlot (slot, e.slots[slot - 1]));

        RamSlotChoice choice;
        ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice& dev)
                                           { choice = dev.findRamSlot (e.hash, e.size, e.preferEmpty); }));
        EXPECT_EQ (choice.status, e.status);
        EXPECT_EQ (choice.slot, e.slot);
    }
}

TEST_F (ElektronDeviceSamplesTest, WithoutAConnectionNoSlotIsChosen)
{
    makeManager();
    // Starts with values that would read as a sample found, so the checks below show that the call
    // really replaced them.
    RamSlotChoice choice{0, 0};
    juce::String upload;
    SampleWriteResult result;
    const auto file = writeWav ("tone.wav", 480);

    // Not connected, nothing runs on a worker: the calls answer at once from this thread.
    choice = device().findRamSlot (1, 1, true);
    upload = device().uploadFile (file, "/x", {}, 0.0, 0.0);
    result = device().writeSampleToDevice (file, "/Samples", {}, 0, 0.0, 0.0);

    EXPECT_EQ (choice.status, RamSlotChoice::unavailable);
    // -1 is kept apart from the 0 that a full RAM gives, so a caller can tell "could not ask" from
    // "nothing free".
    EXPECT_EQ (choice.slot, -1);
    EXPECT_EQ (upload, "no device");
    // The upload's own text is passed on as the cause behind the write's prefix.
    EXPECT_EQ (result.error, "Could not write sample to Elektron: no device");
    EXPECT_EQ (records ("Could not get Ram usage from Elektron: no device").size(), 1);
}

//==============================================================================
TEST_F (ElektronDeviceSamplesTest, AssignsWaitForTheDevicesJob)
{
    // Must be set before the connection, which starts the sampler with these options.
    options.assignPollsRunning = 2;
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    const auto file = writeWav ("tone.wav", 4800);
    ASSERT_NO_FATAL_FAILURE (makeDriveFolders ({"/Samples"}));
    SampleWriteResult uploaded;
    bool toRam = false, toTrack = false, toChosenSlot = false;

    // The sampler answers "running" to the first two polls of every job.
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            uploaded = d.writeSampleToDevice (file, "/Samples", {}, 2, 0.0, 0.0);
            // The order matters: this puts the sample in RAM slot 3, so the track load after it
            // can use that slot and need not choose another. Slot 0 in the last call leaves the
            // choice of a slot to the device code.
            toRam = d.loadDriveFileToRam (uploaded.devicePath, 3);
            toTrack = d.loadDriveFileToTrack (uploaded.devicePath, 2);
            toChosenSlot = d.loadDriveFileToRam (uploaded.devicePath, 0);
        }));

    ASSERT_TRUE (uploaded.ok) << uploaded.error;
    EXPECT_TRUE (toRam);
    EXPECT_TRUE (toTrack);
    EXPECT_TRUE (toChosenSlot);

    const auto slots = sampler->getRamSlots();
    // Slot 3 is at index 2 because slots count from 1. Tracks count from 0, so track 2 below is
    // also index 2.
    EXPECT_EQ (slots[2].hash, uploaded.hash);
    EXPECT_EQ (slots[2].size, uploaded.size);
    EXPECT_EQ ((int)sampler->getTracks()[2].ramSlot, 3)
        << "the sample already in RAM is assigned from its slot";
    EXPECT_TRUE (records ("Polling upload to Elektron failed").isEmpty());
}

TEST_F (ElektronDeviceSamplesTest, AFailedJobOrAMissingFileAssignsNothing)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    const auto file = writeWav ("tone.wav", 4800);
    ASSERT_NO_FATAL_FAILURE (makeDriveFolders ({"/Samples"}));
    SampleWriteResult uploaded;
    // Both start as true, so only a call that really answers false can pass the checks.
    bool failedJob = true, missingFile = true;

    // Set before the upload, which does not run as a job and so still gives a path for the assign
    // to fail on.
    sampler->setFault (sv::SimulatedSampler::Fault::jobFails, true);
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d)
        {
            uploaded = d.writeSampleToDevice (file, "/Samples", {}, 2, 0.0, 0.0);
            failedJob = d.assignSampleToTrack (uploaded.devicePath, 1, 0, 0);
            missingFile = d.loadDriveFileToTrack ("/Samples/none", 0);
        }));

    EXPECT_FALSE (failedJob);
    EXPECT_FALSE (missingFile);
    const auto failures = records ("Could not assign Sample to Track: ");
    // Two calls fail but only the failed job is recorded under this text. The missing file is
    // given up before anything is assigned.
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].contains ("additional_data=3")) << failures[0];
    EXPECT_EQ (sampler->getTracks()[0].hash, 0u);
}

TEST_F (ElektronDeviceSamplesTest, AJobThatNeverEndsIsGivenUp)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    putOnDrive ("/Samples/tone", 64 + 2 * 480);
    sampler->setFault (sv::SimulatedSampler::Fault::jobNeverEnds, true);
    // Shortens the wait so the test need not sit out the normal limit. The expected record repeats
    // the 600, so the two must change together.
    device().setAssignTimeLimitMs (600);

    bool assigned = true;
    ASSERT_NO_FATAL_FAILURE (
        onWorker ([&] (ElektronDevice& d) { assigned = d.loadSampleToRamSlot ("/Samples/tone", 1); }));

    EXPECT_FALSE (assigned);
    const auto failures = records ("Could not assign Sample to Track: timed out after 600 ms");
    EXPECT_EQ (failures.size(), 1);
}

TEST_F (ElektronDeviceSamplesTest, AReconnectEndsAnAssignThatIsStillWaiting)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    putOnDrive ("/Samples/tone", 64 + 2 * 480);
    sampler->setFault (sv::SimulatedSampler::Fault::jobNeverEnds, true);

    std::atomic<bool> started{false}, finished{false};
    std::atomic<bool> assigned{true};
    // Queued without waiting, unlike onWorker, because this thread must be free to reconnect while
    // the assign is still polling. The operation holds references to the variables above, so the
    // test has to see it finished before they go out of scope.
    device().addBackgroundOperation (
        [&] (ElektronDevice& d, SvDebugLogger&)
        {
            started = true;
            assigned = d.loadSampleToRamSlot ("/Samples/tone", 1);
            finished = true;
        });

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return started.load(); }));
    // Read after the operation has started. If 20 requests have arrived by now, the wait below
    // lasts until 23, by which time the assign is waiting on its job.
    const int first = sampler->getNumRequestsReceived();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sampler->getNumRequestsReceived() >= first + 3; }))
        << "the job is being polled";

    // Connecting again, even to the same ports, must end the waiting assign. Otherwise it would
    // hold the worker until its time limit.
    manager->connectToPorts (sampler_connection::inputOf ("Sim"), sampler_connection::outputOf ("Sim"));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return finished.load(); }));
    EXPECT_FALSE (assigned);
    // An assign ended by a reconnect answers false but is not recorded as a failure, unlike one
    // that times out.
    EXPECT_TRUE (records ("Could not assign Sample to Track").isEmpty());
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([this] { return manager->getState() == ElektronDevice::kConnected; }));
}

//==============================================================================
TEST_F (ElektronDeviceSamplesTest, ALoadClearsOnlyARecentUploadOfThisProgramThatIsNotUsed)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    // Set here and read on the worker, hence atomic. A clock under the test's control lets ten
    // minutes pass at once.
    std::atomic<juce::int64> now{1000000};
    device().setUploadClock ([&now] { return now.load(); });

    struct Case
    {
        const char* what;
        juce::int64 ageMs;
        bool used;
        bool removed;
    };

    // A sample is removed only when it is both recent and unused. 600001 ms is one millisecond
    // past ten minutes, so that upload is too old to be cleared although nothing uses it.
    const Case cases[] = {
        {"recent and unused", 1000, false, true},
        {"recent but used", 1000, true, false},
        {"older than ten minutes", 600001, false, false},
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ++n;

        // Empties all eight slots so that nothing from the previous row is in the way, and slot 1
        // is free when the new sample looks for a place.
        for (int slot = 1; slot <= 8; ++slot)
            sampler->setRamSlot (slot, {});

        // The replaced sample, uploaded by this program into slot 2, then the project's use of it.
        const auto previous = writeWav ("previous" + juce::String (n) + ".wav", 4800, 200.0 + n);
        // Must differ in sound from the previous file. The same hash and size would count as
        // already in RAM in slot 2, and slot 1 would stay empty.
        const auto next = writeWav ("next" + juce::String (n) + ".wav", 4800, 600.0 + n);
        now = 1000000;
        bool loadedPrevious = false;
        ASSERT_NO_FATAL_FAILURE (onWorker (
            [&] (ElektronDevice& d) {
                // The entry's last value is the slot, 2. The upload happens with the clock at
                // 1000000, and its age is later measured from that moment.
                loadedPrevious = d.loadLocalFileToRam ({{}, 0, 0, false, 2}, previous, false, 0, 0);
            }));
        ASSERT_TRUE (loadedPrevious);
        const auto held = sampler->getRamSlots()[1];
        ASSERT_NE (held.hash, 0u);
        // Writes the same hash and size back with the row's use flag, as if the project did or did
        // not still refer to the sample.
        sampler->setRamSlot (2, {held.hash, held.size, c.used, 0});
        const auto previousPath = "/previous" + juce::String (n);
        ASSERT_TRUE (driveFile (previousPath).existsAsFile());

        // The clock moves only between the two loads: for the oldest row from 1000000 to 1600001.
        now = 1000000 + c.ageMs;
        TrackEntry track;
        track.track = 0;
        // The slot the track had until now, which is how the load knows which sample it is
        // replacing.
        track.slot = 2;
        bool loaded = false;
        ASSERT_NO_FATAL_FAILURE (
            onWorker ([&] (ElektronDevice& d) { loaded = d.loadLocalFileToTrack (track, next, 0, 0, 0); }));

        EXPECT_TRUE (loaded);
        EXPECT_EQ ((int)sampler->getTracks()[0].ramSlot, 1)
            << "the new sample goes to the first slot not in use";
        // RAM slot and drive file go together: either both are cleared or both are kept.
        EXPECT_EQ (sampler->getRamSlots()[1].hash == 0, c.removed);
        EXPECT_EQ (driveFile (previousPath).existsAsFile(), !c.removed);
    }
}

TEST_F (ElektronDeviceSamplesTest, ALoadIntoRamDeletesTheRecentUploadItReplaced)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    const auto first = writeWav ("first.wav", 4800, 300.0);
    const auto second = writeWav ("second.wav", 4800, 500.0);
    const auto foreign = writeWav ("foreign.wav", 4800, 700.0);
    bool loadedFirst = false, loadedSecond = false;

    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d) {
            // No upload clock is set in this test, so the two loads are only moments apart and the
            // first counts as recent.
            loadedFirst = d.loadLocalFileToRam ({{}, 0, 0, false, 5}, first, false, 0, 0);
        }));
    ASSERT_TRUE (loadedFirst);
    const auto held = sampler->getRamSlots()[4];
    ASSERT_TRUE (driveFile ("/first").existsAsFile());

    // The entry tells the load what slot 5 holds now. Its hash and size identify the upload being
    // replaced, so they are read back from the sampler.
    RamEntry entry;
    entry.slot = 5;
    entry.hash = held.hash;
    entry.size = held.size;
    ASSERT_NO_FATAL_FAILURE (onWorker ([&] (ElektronDevice& d)
                                       { loadedSecond = d.loadLocalFileToRam (entry, second, true, 0, 0); }));

    EXPECT_TRUE (loadedSecond);
    EXPECT_FALSE (driveFile ("/first").exists());
    EXPECT_TRUE (driveFile ("/second").existsAsFile());
    // Slot 5 is index 4. Its hash must have changed, which shows that the second sample took the
    // place of the first and was not put elsewhere.
    EXPECT_NE (sampler->getRamSlots()[4].hash, held.hash);

    // A sample this program did not upload stays on the drive.
    ASSERT_NO_FATAL_FAILURE (putOnDrive ("/kept", 200));
    elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data keptInfo;
    // The hash and size are asked from the device, so the entry below describes exactly the file
    // /kept and the load has every reason to find it.
    ASSERT_NO_FATAL_FAILURE (onWorker (
        [&] (ElektronDevice& d) { d.getRpcDevice()->fsSampleGetFileInfoFromPathV2 ("/kept", keptInfo); }));
    entry.hash = keptInfo.hash;
    entry.size = keptInfo.size;
    ASSERT_NO_FATAL_FAILURE (
        onWorker ([&] (ElektronDevice& d) { d.loadLocalFileToRam (entry, foreign, false, 0, 0); }));
    // Being named as the replaced sample is not enough: a file that did not come from an upload by
    // this device object is left alone.
    EXPECT_TRUE (driveFile ("/kept").existsAsFile());
}
} // namespace
