/*
 * Runs the command line tool against the simulated sampler, each in a process of its own, with the
 * environment passed to both naming the loopback folder where they meet. A test starts the
 * sampler, waits for its ready line, runs the tool once per command and keeps the exit status and
 * output of each run. The tool's results are judged after the sampler has been stopped, so a
 * failed expectation there does not leave it running. The order of the commands matters, since
 * later ones read what earlier ones left in the sampler.
 */
#include "common/sv_child_program.h"
#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

namespace sysextooltest
{
/** Waits for a child to end; kills it when it does not within the pump's limit. */
int waitForExit (pid_t pid)
{
    int status = 0;
    bool ended = false;
    svtest::pumpMessagesUntil ([&] { return ended = ::waitpid (pid, &status, WNOHANG) == pid; }, 60000);

    // This second waitpid blocks, but SIGKILL cannot be ignored, so it returns. The status then
    // tells of a signal and not of an exit, and callers that test WIFEXITED see a failure.
    if (!ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    return status;
}

TEST (SysExToolProgram, AsksTheSimulatedSamplerInAnotherProcess)
{
    svtest::TempFolder folder;
    const auto loopback = folder / "midi";
    ASSERT_TRUE (loopback.createDirectory());
    // Passed to each child and not set here, because this process opens no MIDI ports itself.
    const std::map<std::string, std::string> environment{
        {"SONIVAULT_MIDI_LOOPBACK_DIR", loopback.getFullPathName().toStdString()}};

    const auto samplerOutput = folder / "sampler-out.txt";
    const auto samplerErrors = folder / "sampler-err.txt";
    const auto sampler =
        svtest::spawnProgram (SV_SIMSAMPLER_PROGRAM,
                              {"--port", "Two Proc", "--storage", (folder / "storage").getFullPathName(),
                               "--supported-ids", "1,2,5,6,7"},
                              samplerOutput, samplerErrors, environment);
    ASSERT_GT (sampler, 0);
    const bool ready =
        svtest::pumpMessagesUntil ([&] { return samplerOutput.loadFileAsString().contains ("ready"); });

    struct Run
    {
        // -1 has bits set that WIFEXITED wants clear, so a run that could not be started does not
        // pass for an exit with 0.
        int status = -1;
        juce::String output, errors;
    };

    const auto runTool = [&] (const juce::StringArray& args)
    {
        Run run;
        const auto outputFile = folder / "sysex-out.txt";
        const auto errorFile = folder / "sysex-err.txt";
        const auto pid = svtest::spawnProgram (SV_SYSEX_PROGRAM, args, outputFile, errorFile, environment);

        if (pid > 0)
            run.status = waitForExit (pid);

        run.output = outputFile.loadFileAsString();
        run.errors = errorFile.loadFileAsString();
        return run;
    };

    Run info, unknownPort, setTempo, readTempo, unsupported;

    if (ready)
    {
        info = runTool ({"--port", "Two Proc", "info"});
        unknownPort = runTool ({"--port", "Elsewhere", "info"});
        // Setting and reading are two processes, so the sampler has to hold the tempo in between.
        // It is kept as beats per minute times 120, and 128.25 times 120 is exactly 15390, so the
        // value comes back without loss.
        setTempo = runTool ({"--port", "Two Proc", "tempo", "128.25"});
        readTempo = runTool ({"--port", "Two Proc", "tempo"});
    }

    ::kill (sampler, SIGTERM);
    waitForExit (sampler);

    // A sampler whose ping does not list setting the tempo (7).
    const auto narrowSampler = svtest::spawnProgram (
        SV_SIMSAMPLER_PROGRAM,
        {"--port", "Narrow", "--storage", (folder / "narrow").getFullPathName(), "--supported-ids", "1,2,6"},
        samplerOutput, samplerErrors, environment);
    ASSERT_GT (narrowSampler, 0);

    // The tool goes by the ids in the ping's answer: 7 is not among 1, 2 and 6, so the command has
    // to end in an error and not in a tempo set.
    if (svtest::pumpMessagesUntil ([&] { return samplerOutput.loadFileAsString().contains ("ready"); }))
        unsupported = runTool ({"--port", "Narrow", "tempo", "90"});

    ::kill (narrowSampler, SIGTERM);
    waitForExit (narrowSampler);

    ASSERT_TRUE (ready) << samplerErrors.loadFileAsString();

    EXPECT_TRUE (WIFEXITED (info.status) && WEXITSTATUS (info.status) == 0) << info.status << "\n"
                                                                            << info.errors;
    // The whole text is compared, so order and spacing count. No device type was given, so 12 is
    // the sampler's default, while the ids come from its command line and the version text carries
    // its port name.
    EXPECT_EQ (info.output, "device type: 12\n"
                            "device: Simulated sampler\n"
                            "supported ids: 1 2 5 6 7\n"
                            "software version: 1.50 (simulated Two Proc)\n"
                            "storage 1: 67108864 16777216 bytes\n"
                            "storage 2: 1073741824 268435456 bytes\n");

    EXPECT_EQ (setTempo.output, "tempo set to 128.25 BPM\n") << setTempo.errors;
    EXPECT_EQ (readTempo.output, "tempo: 128.25 BPM\n") << readTempo.errors;

    EXPECT_TRUE (WIFEXITED (unsupported.status) && WEXITSTATUS (unsupported.status) == 1)
        << unsupported.status;
    EXPECT_TRUE (unsupported.errors.contains ("the device does not support setting the tempo"))
        << unsupported.errors;

    // Ends with 1, the same code as the unsupported request above, so only the message tells the
    // two apart.
    EXPECT_TRUE (WIFEXITED (unknownPort.status) && WEXITSTATUS (unknownPort.status) == 1)
        << unknownPort.status;
    EXPECT_TRUE (unknownPort.errors.contains ("no MIDI input and output named Elsewhere"))
        << unknownPort.errors;
}
/** One run of sonivault-sysex, to its end. */
struct ToolRun
{
    int status = -1;
    juce::String output, errors;

    // False for a run that was killed or never started, whatever code is asked for, since
    // WIFEXITED is tested first.
    bool exitedWith (int code) const { return WIFEXITED (status) && WEXITSTATUS (status) == code; }
};

// Returns once the tool has ended or been killed. Runs in one folder write to the same two files,
// so calls must not overlap, and the text is copied into the result before the next run.
ToolRun runSysEx (const svtest::TempFolder& folder, const std::map<std::string, std::string>& environment,
                  const juce::StringArray& args)
{
    ToolRun run;
    const auto outputFile = folder / "sysex-out.txt";
    const auto errorFile = folder / "sysex-err.txt";
    const auto pid = svtest::spawnProgram (SV_SYSEX_PROGRAM, args, outputFile, errorFile, environment);

    if (pid > 0)
        run.status = waitForExit (pid);

    run.output = outputFile.loadFileAsString();
    run.errors = errorFile.loadFileAsString();
    return run;
}

TEST (SysExToolProgram, PutThenGetReturnsTheSamples)
{
    svtest::TempFolder folder;
    const auto loopback = folder / "midi";
    ASSERT_TRUE (loopback.createDirectory());
    const std::map<std::string, std::string> environment{
        {"SONIVAULT_MIDI_LOOPBACK_DIR", loopback.getFullPathName().toStdString()}};

    // Three chunks' worth of 16-bit samples at 48 kHz, so nothing is converted on the way.
    const int numSamples = 40000;
    const auto original = folder / "loop.wav";
    {
        // The braces end the writer's life before the tool runs: its destructor completes the WAV
        // file, which might otherwise still be unfinished on disk.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (original.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, numSamples);

        // Each value is a whole 16-bit level from -1000 to 999: i = 0 gives -1000, i = 1 gives
        // -963 and i = 60 gives 2220 % 2000 - 1000 = -780. The pattern repeats after 2000 samples,
        // so a piece that is shifted by less than that shows up.
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, (float)((i * 37) % 2000 - 1000) / 32768.0f);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, numSamples));
    }

    const auto samplerOutput = folder / "sampler-out.txt";
    const auto samplerErrors = folder / "sampler-err.txt";
    const auto sampler = svtest::spawnProgram (
        SV_SIMSAMPLER_PROGRAM, {"--port", "Drive", "--storage", (folder / "storage").getFullPathName()},
        samplerOutput, samplerErrors, environment);
    ASSERT_GT (sampler, 0);
    const bool ready =
        svtest::pumpMessagesUntil ([&] { return samplerOutput.loadFileAsString().contains ("ready"); });

    ToolRun putNoFolder, put, list, get, getMissing, remove, listAfter;
    const auto fetched = folder / "fetched.wav";
    const auto notFetched = folder / "missing.wav";

    if (ready)
    {
        // Sent before the folder exists, to see the refusal. The same command follows once the
        // folder is there, so the folder is what makes the difference.
        putNoFolder = runSysEx (folder, environment,
                                {"--port", "Drive", "put", original.getFullPathName(), "/loops/one"});
        // The tool's paths start in the storage's sample folder, so /loops is
        // storage/sample/loops.
        ASSERT_TRUE ((folder / "storage/sample/loops").createDirectory());
        put = runSysEx (folder, environment,
                        {"--port", "Drive", "put", original.getFullPathName(), "/loops/one"});
        list = runSysEx (folder, environment, {"--port", "Drive", "ls", "/loops"});
        get = runSysEx (folder, environment,
                        {"--port", "Drive", "get", "/loops/one", fetched.getFullPathName()});
        getMissing = runSysEx (folder, environment,
                               {"--port", "Drive", "get", "/loops/two", notFetched.getFullPathName()});
        remove = runSysEx (folder, environment, {"--port", "Drive", "rm", "/loops/one"});
        listAfter = runSysEx (folder, environment, {"--port", "Drive", "ls", "/loops"});
    }

    ::kill (sampler, SIGTERM);
    waitForExit (sampler);
    ASSERT_TRUE (ready) << samplerErrors.loadFileAsString();

    // The drive makes no folders on its own.
    EXPECT_TRUE (putNoFolder.exitedWith (1));
    EXPECT_TRUE (putNoFolder.errors.contains ("sending failed: Device failed with operation"))
        << putNoFolder.errors;

    EXPECT_TRUE (put.exitedWith (0)) << put.errors;
    // Standard output holds the result line alone. Progress goes to standard error, so a script
    // can read the result without filtering.
    EXPECT_EQ (put.output, "sent /loops/one\n");
    EXPECT_TRUE (put.errors.contains ("put: ")) << "progress on stderr: " << put.errors;
    EXPECT_EQ (list.output, "F one\n") << list.errors;

    EXPECT_TRUE (get.exitedWith (0)) << get.errors;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> before (formats.createReaderFor (original));
    std::unique_ptr<juce::AudioFormatReader> after (formats.createReaderFor (fetched));
    ASSERT_NE (after, nullptr) << get.errors;
    EXPECT_EQ (after->sampleRate, 48000.0);
    ASSERT_EQ (after->lengthInSamples, (juce::int64)numSamples);
    juce::AudioBuffer<float> a (1, numSamples), b (1, numSamples);
    before->read (&a, 0, numSamples, 0, true, false);
    after->read (&b, 0, numSamples, 0, true, false);

    // Exact equality holds for these floats because both files store the same 16-bit values, which
    // convert alike. ASSERT stops at the first difference instead of reporting thousands.
    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;

    EXPECT_TRUE (getMissing.exitedWith (1));
    EXPECT_TRUE (getMissing.errors.contains ("fetching failed: File not found")) << getMissing.errors;
    EXPECT_FALSE (notFetched.exists());
    // The pattern also matches a temporary file that carries the target's name with something
    // added before or after it.
    EXPECT_EQ (
        notFetched.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*missing*").size(), 0)
        << "no temporary file is left";

    EXPECT_TRUE (remove.exitedWith (0)) << remove.errors;
    EXPECT_TRUE (listAfter.exitedWith (0)) << listAfter.errors;
    // The folder outlives its last file: listing it succeeds and prints nothing.
    EXPECT_EQ (listAfter.output, "");
}
} // namespace sysextooltest

namespace sysextooltest
{
TEST (SysExToolProgram, LoadsASampleIntoMemoryAndMovesRawFilesWhole)
{
    svtest::TempFolder folder;
    const auto loopback = folder / "midi";
    ASSERT_TRUE (loopback.createDirectory());
    const std::map<std::string, std::string> environment{
        {"SONIVAULT_MIDI_LOOPBACK_DIR", loopback.getFullPathName().toStdString()}};
    ASSERT_TRUE ((folder / "storage/sample").createDirectory());
    // These are 10 bytes, the size that the slot listing shows below.
    ASSERT_TRUE ((folder / "storage/sample/kick").replaceWithText ("kick bytes"));
    const auto blob = folder / "blob.bin";
    // 7000 times 10 characters make 70000 bytes, which is 34 chunks of 2048 and a last one of 368,
    // so a short final chunk is covered too.
    ASSERT_TRUE (blob.replaceWithText (juce::String::repeatedString ("0123456789", 7000)));

    const auto samplerOutput = folder / "sampler-out.txt";
    const auto samplerErrors = folder / "sampler-err.txt";
    const auto sampler = svtest::spawnProgram (SV_SIMSAMPLER_PROGRAM,
                                               {"--port", "Mem", "--storage", (folder / "storage").getFullPathName(),
                                                "--ram-slots", "4", "--tracks", "2", "--assign-polls", "2"},
                                               samplerOutput, samplerErrors, environment);
    ASSERT_GT (sampler, 0);
    const bool ready =
        svtest::pumpMessagesUntil ([&] { return samplerOutput.loadFileAsString().contains ("ready"); });

    ToolRun load, loadMissing, list, clear, listAfter, badSlot, rawPut, rawGet, dataPut, dataGet, upgrade;
    const auto fetchedItem = folder / "item.bin";
    const auto fetched = folder / "fetched.bin";

    if (ready)
    {
        // The slot and track numbers differ, so swapping the two arguments would show in the
        // listing.
        load = runSysEx (folder, environment, {"--port", "Mem", "ram", "load", "/kick", "3", "1"});
        // No /snare was stored. The listing that follows has to begin with slot 3, so the failed
        // load must not leave an entry for slot 2 ahead of it.
        loadMissing = runSysEx (folder, environment, {"--port", "Mem", "ram", "load", "/snare", "2"});
        list = runSysEx (folder, environment, {"--port", "Mem", "ram"});
        clear = runSysEx (folder, environment, {"--port", "Mem", "ram", "clear", "3"});
        listAfter = runSysEx (folder, environment, {"--port", "Mem", "ram"});
        badSlot = runSysEx (folder, environment, {"--port", "Mem", "ram", "clear", "0"});
        rawPut = runSysEx (folder, environment, {"--port", "Mem", "raw", "put", blob.getFullPathName(), "/blob"});
        rawGet = runSysEx (folder, environment, {"--port", "Mem", "raw", "get", "/blob", fetched.getFullPathName()});
        dataPut = runSysEx (folder, environment, {"--port", "Mem", "data", "put", blob.getFullPathName(), "/item"});
        dataGet =
            runSysEx (folder, environment, {"--port", "Mem", "data", "get", "/item", fetchedItem.getFullPathName()});
        upgrade = runSysEx (folder, environment, {"--port", "Mem", "os-upgrade", blob.getFullPathName()});
    }

    ::kill (sampler, SIGTERM);
    waitForExit (sampler);
    ASSERT_TRUE (ready) << samplerErrors.loadFileAsString();

    // The load is polled until the job is done, and only then is the sample in its slot.
    EXPECT_TRUE (load.exitedWith (0)) << load.errors;
    EXPECT_EQ (load.output, "loaded /kick into slot 3 and onto track 1\n");
    EXPECT_TRUE (loadMissing.exitedWith (1));
    EXPECT_TRUE (loadMissing.errors.contains ("could not load /snare")) << loadMissing.errors;
    EXPECT_TRUE (list.exitedWith (0)) << list.errors;
    EXPECT_TRUE (list.output.startsWith ("slot 3 ")) << list.output;
    EXPECT_TRUE (list.output.contains (" 10\ntrack 1 slot 3\n")) << list.output;
    EXPECT_TRUE (clear.exitedWith (0)) << clear.errors;
    // Clearing slot 3 also takes away the line of the track that used it, as nothing is listed any
    // more.
    EXPECT_EQ (listAfter.output, "");
    // A slot number out of range ends with 2, where a request that failed ends with 1.
    EXPECT_TRUE (badSlot.exitedWith (2));

    EXPECT_TRUE (rawPut.exitedWith (0)) << rawPut.errors;
    EXPECT_TRUE (rawGet.exitedWith (0)) << rawGet.errors;
    // The blob is plain ASCII, so comparing the files as text compares their bytes.
    EXPECT_EQ (fetched.loadFileAsString(), blob.loadFileAsString());
    EXPECT_TRUE (dataPut.exitedWith (0)) << dataPut.errors;
    EXPECT_TRUE (dataGet.exitedWith (0)) << dataGet.errors;
    EXPECT_EQ (fetchedItem.loadFileAsString(), blob.loadFileAsString());
    // The item's size is asked first, so its progress is a fraction of it: from the first chunk
    // of 2048 bytes to the whole.
    const auto progress = juce::StringArray::fromLines (dataGet.errors);
    // 2048 of 70000 is 2.93 percent, shown rounded as 3. Whole lines are matched, so both the byte
    // count and the percentage have to be right.
    EXPECT_TRUE (progress.contains ("get: 2048 bytes (3%)")) << dataGet.errors;
    EXPECT_TRUE (progress.contains ("get: 70000 bytes (100%)")) << dataGet.errors;
    EXPECT_TRUE (upgrade.exitedWith (0)) << upgrade.errors;
    // The image arrives whole under a name of the sampler's own, not as blob.bin.
    EXPECT_EQ ((folder / "storage/os-image.bin").loadFileAsString(), blob.loadFileAsString());
}
} // namespace sysextooltest
