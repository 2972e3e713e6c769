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

    if (svtest::pumpMessagesUntil ([&] { return samplerOutput.loadFileAsString().contains ("ready"); }))
        unsupported = runTool ({"--port", "Narrow", "tempo", "90"});

    ::kill (narrowSampler, SIGTERM);
    waitForExit (narrowSampler);

    ASSERT_TRUE (ready) << samplerErrors.loadFileAsString();

    EXPECT_TRUE (WIFEXITED (info.status) && WEXITSTATUS (info.status) == 0) << info.status << "\n"
                                                                            << info.errors;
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

    EXPECT_TRUE (WIFEXITED (unknownPort.status) && WEXITSTATUS (unknownPort.status) == 1)
        << unknownPort.status;
    EXPECT_TRUE (unknownPort.errors.contains ("no MIDI input and output named Elsewhere"))
        << unknownPort.errors;
}
} // namespace sysextooltest
