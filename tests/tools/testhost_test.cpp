// sonivault-testhost, run as a program: its command line and its refusals, and, when the DAW
// plug-in is part of the build, the plug-in run end to end inside it the way the application
// meets it in a music host.

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
#include <daw_link/sv_connection_agent.h>
#include <daw_link/sv_connection_server.h>
#include <daw_link/sv_daw_link_messages.h>
#endif

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace
{
//==============================================================================
/**
    One run of the program, its output and errors going to files of a folder. The test keeps
    its own message loop running while the program runs (see waitForExit), so that it can talk
    to the plug-in inside it at the same time.
*/
class HostProcess
{
public:
    /** Runs the host with the arguments; given a screen ("WxHxDEPTH"), inside an X server of its
        own with that screen. */
    HostProcess (const juce::File& folderForOutput, const juce::StringArray& args,
                 const std::map<std::string, std::string>& environment = {}, const juce::String& screen = {})
        : outFile (folderForOutput.getNonexistentChildFile ("stdout", ".txt", false)),
          errFile (folderForOutput.getNonexistentChildFile ("stderr", ".txt", false))
    {
        juce::StringArray programArgs;

        if (screen.isNotEmpty())
            programArgs = {"-a", "-s", "-screen 0 " + screen, SV_TESTHOST_PROGRAM};

        programArgs.addArray (args);

        pid = svtest::spawnProgram (screen.isNotEmpty() ? svtest::virtualDisplayRunner() : SV_TESTHOST_PROGRAM, programArgs, outFile,
                                    errFile, environment, args.contains ("--commands") ? &input : nullptr);
    }

    static bool canHaveADisplay() { return svtest::canStartVirtualDisplay(); }

    ~HostProcess()
    {
        if (input >= 0)
            ::close (input);

        // A failed test must not leave a host running.
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool hasStarted() const noexcept { return pid != 0; }

    /** Writes to the program's standard input (started with "--commands" only). */
    bool sendInput (const juce::String& text) { return input >= 0 && svtest::writeToProgram (input, text); }
    bool isRunning() const noexcept { return pid != 0 && !exited; }

    /** Asks the program to end as a user pressing Ctrl+C or a session manager would. */
    void requestStop()
    {
        if (isRunning())
            ::kill (pid, SIGTERM);
    }

    /** Runs the message loop until the program has ended; false when it is still running at the limit. */
    bool waitForExit (int limitMs = 30000)
    {
        return svtest::pumpMessagesUntil ([this] { return pollExit(); }, limitMs);
    }

    /** The exit code, or -1 while running or when the program ended by a signal. */
    int getExitCode() const noexcept { return exitCode; }

    juce::String getOutput() const { return outFile.loadFileAsString(); }
    juce::String getErrors() const { return errFile.loadFileAsString(); }

private:
    bool pollExit()
    {
        if (!isRunning())
            return true;

        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) != pid)
            return false;

        exited = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return true;
    }

    const juce::File outFile, errFile;
    pid_t pid = 0;
    int input = -1;
    bool exited = false;
    int exitCode = -1;
};

//==============================================================================
struct BadCommandLine
{
    const char* name;
    juce::StringArray args;
    const char* expectedError;
};

class TestHostCommandLineTest : public ::testing::TestWithParam<BadCommandLine>
{
protected:
    svtest::TempFolder folder;
};

// Refused before anything is loaded: the bundle named here need not exist.
TEST_P (TestHostCommandLineTest, BadArgumentsEndWithTheUsageAndExitCode2)
{
    const auto& bad = GetParam();

    HostProcess host (folder.get(), bad.args);
    ASSERT_TRUE (host.hasStarted());
    ASSERT_TRUE (host.waitForExit());

    EXPECT_EQ (host.getExitCode(), 2);
    EXPECT_TRUE (host.getErrors().contains (bad.expectedError)) << host.getErrors();
    EXPECT_TRUE (host.getErrors().contains ("usage: sonivault-testhost")) << host.getErrors();
    EXPECT_TRUE (host.getOutput().isEmpty()) << host.getOutput();
}

INSTANTIATE_TEST_SUITE_P (
    TestHost, TestHostCommandLineTest,
    ::testing::Values (
        BadCommandLine{"NoArguments", {}, "no plug-in bundle given"},
        BadCommandLine{"OnlyOptions", {"--playing", "--tempo", "90"}, "no plug-in bundle given"},
        BadCommandLine{"UnknownOption", {"a.vst3", "--fast"}, "unknown option \"--fast\""},
        BadCommandLine{"SecondsWithoutValue", {"a.vst3", "--seconds"}, "--seconds needs a value"},
        BadCommandLine{"SecondsNotANumber", {"a.vst3", "--seconds", "ten"}, "--seconds takes"},
        BadCommandLine{"SecondsNegative", {"a.vst3", "--seconds", "-1"}, "--seconds takes"},
        BadCommandLine{"SecondsTwoPoints", {"a.vst3", "--seconds", "1.2.3"}, "--seconds takes"},
        BadCommandLine{"TempoZero", {"a.vst3", "--tempo", "0"}, "--tempo takes"},
        BadCommandLine{"TempoTooHigh", {"a.vst3", "--tempo", "5000"}, "--tempo takes"},
        BadCommandLine{"TwoBundles", {"a.vst3", "b.vst3"}, "only one plug-in can be loaded"},
        BadCommandLine{"RecordWithoutFile", {"a.vst3", "--record"}, "--record needs a file"},
        BadCommandLine{"RecordFollowedByAnOption", {"a.vst3", "--record", "--playing"}, "--record needs a file"},
        BadCommandLine{"MidiWithoutFile", {"a.vst3", "--midi"}, "--midi needs a file"},
        BadCommandLine{"MidiFollowedByAnOption", {"a.vst3", "--midi", "--seconds", "1"}, "--midi needs a file"},
        BadCommandLine{"StateInWithoutFile", {"a.vst3", "--state-in"}, "--state-in needs a file"},
        BadCommandLine{"StateOutFollowedByAnOption", {"a.vst3", "--state-out", "--editor"}, "--state-out needs a file"},
        BadCommandLine{"ScreenshotWithoutFile", {"a.vst3", "--editor-screenshot"}, "--editor-screenshot needs a file"},
        BadCommandLine{"ParamWithoutSetting", {"a.vst3", "--param"}, "--param needs NAME=VALUE"},
        BadCommandLine{"ParamWithoutValue", {"a.vst3", "--param", "Gain"}, "--param takes NAME=VALUE"},
        BadCommandLine{"ParamWithoutName", {"a.vst3", "--param", "=0.5"}, "--param takes NAME=VALUE"},
        BadCommandLine{"ParamAboveOne", {"a.vst3", "--param", "Gain=1.5"}, "--param takes NAME=VALUE"},
        BadCommandLine{"ParamNegative", {"a.vst3", "--param", "Gain=-0.5"}, "--param takes NAME=VALUE"},
        BadCommandLine{"ParamTwice", {"a.vst3", "--param", "Gain=0.5", "--param", "Gain=1"}, "sets \"Gain\" twice"},
        BadCommandLine{"ScaleWithoutValue", {"a.vst3", "--editor-scale"}, "--editor-scale needs a value"},
        BadCommandLine{"ScaleZero", {"a.vst3", "--editor-scale", "0"}, "--editor-scale takes"},
        BadCommandLine{"ScaleTooLarge", {"a.vst3", "--editor-scale", "9"}, "--editor-scale takes"},
        BadCommandLine{"ScaleNotANumber", {"a.vst3", "--editor-scale", "retina"}, "--editor-scale takes"}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
class TestHostLoadTest : public ::testing::Test
{
protected:
    /** Runs the program on the path and checks that it refused it with the message. */
    void expectRefused (const juce::File& bundle, const juce::String& expectedError)
    {
        SCOPED_TRACE (bundle.getFullPathName().toStdString());

        HostProcess host (folder.get(), {bundle.getFullPathName(), "--seconds", "1"});
        ASSERT_TRUE (host.hasStarted());
        ASSERT_TRUE (host.waitForExit());

        EXPECT_EQ (host.getExitCode(), 1);
        EXPECT_TRUE (host.getErrors().contains (expectedError)) << host.getErrors();
        EXPECT_TRUE (host.getErrors().contains (bundle.getFullPathName())) << host.getErrors();

        // The plug-in's name is printed only once it is loaded.
        EXPECT_TRUE (host.getOutput().isEmpty()) << host.getOutput();
    }

    svtest::TempFolder folder;
};

TEST_F (TestHostLoadTest, AMissingBundleIsRefused)
{
    expectRefused (folder / "Missing.vst3", "no plug-in bundle at");
}

TEST_F (TestHostLoadTest, ARefusedBundleLeavesNoRecordingBehind)
{
    const auto recording = folder / "take.wav";
    HostProcess host (folder.get(), {(folder / "Missing.vst3").getFullPathName(), "--record",
                                     recording.getFullPathName()});
    ASSERT_TRUE (host.hasStarted());
    ASSERT_TRUE (host.waitForExit());

    EXPECT_EQ (host.getExitCode(), 1);
    EXPECT_FALSE (recording.exists());
}

TEST_F (TestHostLoadTest, WhatCannotBeLoadedIsRefused)
{
    // A file that is not a bundle at all.
    const auto notes = folder / "notes.txt";
    ASSERT_TRUE (notes.replaceWithText ("not a plug-in"));
    expectRefused (notes, "is not a VST3 bundle");

    // A bundle whose library is not a library: opening it fails rather than crashing the host.
    const auto broken = folder / "Broken.vst3";
    const auto library = broken.getChildFile ("Contents/x86_64-linux/Broken.so");
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    ASSERT_TRUE (library.replaceWithText ("\x7f"
                                          "ELF but nothing after it"));
    expectRefused (broken, "no VST3 plug-in could be loaded");

    // An empty bundle folder.
    const auto empty = folder / "Empty.vst3";
    ASSERT_TRUE (empty.createDirectory());
    expectRefused (empty, "no VST3 plug-in could be loaded");
}

//==============================================================================
/** The bytes of a MIDI file of the given format: a note at its first beat on every track. */
juce::MemoryBlock makeMidiFile (int format, int numTracks = 1)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (int track = 0; track < numTracks; ++track)
    {
        juce::MidiMessageSequence sequence;
        sequence.addEvent (juce::MidiMessage::noteOn (1, 36 + track, (juce::uint8)100), 0.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, 36 + track), 240.0);
        file.addTrack (sequence);
    }

    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, format);
    return bytes.getMemoryBlock();
}

struct UnplayableMidi
{
    const char* name;
    std::function<bool (const juce::File&)> make; // writes the file; false when it could not
    const char* expectedError;
};

// Refused once the bundle is found and before it is loaded, so any existing path stands in for one.
TEST (TestHostMidiTest, AMidiFileThatCannotBePlayedEndsTheRunWithExitCode1)
{
    const auto withBytes = [] (juce::MemoryBlock bytes) {
        return [bytes] (const juce::File& file) { return file.replaceWithData (bytes.getData(), bytes.getSize()); };
    };

    auto noTimeDivision = makeMidiFile (1);
    static_cast<juce::uint8*> (noTimeDivision.getData())[12] = 0; // the header's division, big-endian
    static_cast<juce::uint8*> (noTimeDivision.getData())[13] = 0;
    auto truncated = makeMidiFile (1);
    truncated.setSize (truncated.getSize() - 3);

    const UnplayableMidi cases[] = {
        {"missing", [] (const juce::File&) { return true; }, "cannot read the MIDI file"},
        {"a folder", [] (const juce::File& file) { return file.createDirectory().wasOk(); }, "cannot read the MIDI file"},
        {"text", [] (const juce::File& file) { return file.replaceWithText ("notes: C D E"); }, "is not a standard MIDI file"},
        {"empty", [] (const juce::File& file) { return file.create().wasOk(); }, "is not a standard MIDI file"},
        {"truncated track", withBytes (truncated), "is not a standard MIDI file"},
        {"format 2", withBytes (makeMidiFile (2, 2)), "only formats 0 and 1 can be played"},
        {"no time division", withBytes (noTimeDivision), "has no usable time division"},
    };

    svtest::TempFolder folder;
    const auto bundle = folder / "Stand-in.vst3";
    ASSERT_TRUE (bundle.createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto midi = folder.get().getNonexistentChildFile ("notes", ".mid", false);
        ASSERT_TRUE (c.make (midi));

        HostProcess host (folder.get(), {bundle.getFullPathName(), "--midi", midi.getFullPathName()});
        ASSERT_TRUE (host.hasStarted());
        ASSERT_TRUE (host.waitForExit());

        EXPECT_EQ (host.getExitCode(), 1);
        EXPECT_TRUE (host.getErrors().contains (c.expectedError)) << host.getErrors();
        EXPECT_TRUE (host.getErrors().contains (midi.getFullPathName())) << host.getErrors();
        EXPECT_TRUE (host.getOutput().isEmpty()) << "no plug-in is loaded for a file that cannot be played";
    }
}

//==============================================================================
struct UnusablePath
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make; // the file the options name
    std::function<juce::StringArray (const juce::File& file)> options;
    const char* expectedError;
};

// Checked once the bundle is found and before it is loaded, so that a wrong path costs no plug-in
// start and leaves nothing behind; an empty folder stands in for the bundle.
TEST (TestHostFilesTest, AStateOrPictureThatCannotBeReadOrWrittenEndsTheRunWithExitCode1)
{
    const auto missing = [] (const juce::File& folder) { return folder.getChildFile ("missing.state"); };
    const auto aFolder = [] (const juce::File& folder)
    {
        auto made = folder.getNonexistentChildFile ("folder", "", false);
        made.createDirectory();
        return made;
    };
    // Sparse: larger than any plug-in state without taking the room.
    const auto huge = [] (const juce::File& folder)
    {
        const auto file = folder.getChildFile ("huge.state");
        file.create();
        return ::truncate (file.getFullPathName().toRawUTF8(), (off_t)300 * 1024 * 1024) == 0 ? file : juce::File();
    };
    const auto option = [] (const char* name) {
        return [name] (const juce::File& file) { return juce::StringArray{name, file.getFullPathName()}; };
    };

    const UnusablePath cases[] = {
        {"a missing state", missing, option ("--state-in"), "cannot read the state file"},
        {"a folder as the state", aFolder, option ("--state-in"), "cannot read the state file"},
        {"a state larger than any", huge, option ("--state-in"), "is larger than 256 MB"},
        {"the state written over a folder", aFolder, option ("--state-out"), "cannot write the state over the folder"},
        {"the screenshot written over a folder", aFolder, option ("--editor-screenshot"),
         "cannot write the screenshot over the folder"},
    };

    svtest::TempFolder folder;
    const auto bundle = folder / "Stand-in.vst3";
    ASSERT_TRUE (bundle.createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.make (folder.get());
        ASSERT_NE (file, juce::File());

        auto args = c.options (file);
        args.insert (0, bundle.getFullPathName());
        HostProcess host (folder.get(), args);
        ASSERT_TRUE (host.hasStarted());
        ASSERT_TRUE (host.waitForExit());

        EXPECT_EQ (host.getExitCode(), 1);
        EXPECT_TRUE (host.getErrors().contains (c.expectedError)) << host.getErrors();
        EXPECT_TRUE (host.getErrors().contains (file.getFullPathName())) << host.getErrors();
        EXPECT_TRUE (host.getOutput().isEmpty()) << "no plug-in is loaded for a path that cannot be used";
    }
}

// Each way of asking for the editor needs a display; without one the run ends before the plug-in loads.
TEST (TestHostFilesTest, TheEditorWithoutADisplayEndsTheRunWithExitCode1)
{
    svtest::TempFolder folder;
    const auto bundle = folder / "Stand-in.vst3";
    ASSERT_TRUE (bundle.createDirectory());

    const juce::StringArray editorOptions[] = {
        {"--editor"}, {"--editor-scale", "2"}, {"--editor-screenshot", (folder / "editor.png").getFullPathName()}};

    for (const auto& options : editorOptions)
    {
        SCOPED_TRACE (options.joinIntoString (" ").toStdString());
        auto args = options;
        args.insert (0, bundle.getFullPathName());

        HostProcess host (folder.get(), args, {{"DISPLAY", ""}});
        ASSERT_TRUE (host.hasStarted());
        ASSERT_TRUE (host.waitForExit());

        EXPECT_EQ (host.getExitCode(), 1);
        EXPECT_TRUE (host.getErrors().contains ("the editor needs a display")) << host.getErrors();
        EXPECT_TRUE (host.getOutput().isEmpty()) << host.getOutput();
        EXPECT_FALSE ((folder / "editor.png").exists());
    }
}

//==============================================================================
/**
    A plug-in of the tests' own (echoing_plugin/) in the host: each time the host sets its "Level"
    it moves its "Echo" to the same value within a gesture, and its state is the two values.
*/
class TestHostReportTest : public ::testing::Test
{
protected:
    /** Runs the host on the plug-in until it ends by itself, which it must do cleanly. */
    juce::String runCleanly (juce::StringArray args)
    {
        args.insert (0, SV_TESTHOST_ECHOING_BUNDLE);
        HostProcess host (folder.get(), args);
        EXPECT_TRUE (host.hasStarted());
        EXPECT_TRUE (host.waitForExit()) << "the host did not end by itself";
        EXPECT_EQ (host.getExitCode(), 0) << host.getErrors();
        EXPECT_TRUE (host.getErrors().isEmpty()) << host.getErrors();
        return host.getOutput();
    }

    svtest::TempFolder folder;
};

// What the plug-in reports arrives as lines in the order it reported them; what the host set
// itself (both parameters here) is no report of the plug-in's.
TEST_F (TestHostReportTest, ThePluginsChangesAndGesturesArePrintedInOrderAndTheHostsOwnAreNot)
{
    const auto output = runCleanly ({"--seconds", "0.5", "--param", "Level=0.25", "--param", "Echo=0.1"});

    EXPECT_EQ (output, "Sonivault Test Echo\n"
                       "gesture begin \"Echo\"\n"
                       "parameter \"Echo\" 0.250000\n"
                       "gesture end \"Echo\"\n");
}

// The state written after a run holds what the run set; given back at the next start, the plug-in
// starts from it (its values are what the host knows, so nothing is reported) and writes it again
// unchanged.
TEST_F (TestHostReportTest, AStateWrittenAfterARunStartsTheNextRunWhereTheFirstEnded)
{
    const auto first = folder / "first.state";
    const auto second = folder / "second.state";

    runCleanly ({"--seconds", "0.5", "--param", "Level=0.25", "--state-out", first.getFullPathName()});

    juce::MemoryBlock state;
    ASSERT_TRUE (first.loadFileAsData (state));
    ASSERT_GE (state.getSize(), 8u);
    juce::MemoryInputStream values (state, false);
    EXPECT_EQ (values.readFloat(), 0.25f) << "Level";
    EXPECT_EQ (values.readFloat(), 0.25f) << "Echo, moved by the plug-in";

    EXPECT_EQ (runCleanly ({"--seconds", "0.5", "--state-in", first.getFullPathName(), "--state-out",
                            second.getFullPathName()}),
               "Sonivault Test Echo\n");

    juce::MemoryBlock again;
    ASSERT_TRUE (second.loadFileAsData (again));
    EXPECT_EQ (again, state);
}

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
//==============================================================================
/** The application's end of a link: keeps every tree it receives, in order. */
class RecordingAgent : public SvConnectionAgent
{
public:
    ~RecordingAgent() override { disconnect(); }

    /** The received trees of one type, oldest first. Message thread. */
    std::vector<juce::ValueTree> getTrees (const juce::Identifier& type) const
    {
        std::vector<juce::ValueTree> result;

        for (auto& tree : trees)
            if (tree.hasType (type))
                result.push_back (tree);

        return result;
    }

protected:
    void logMessage (int, const juce::String&) override {}
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>>, double, int, bool) override {}
    void valueTreeReceived (const juce::ValueTree& tree) override { trees.push_back (tree); }

private:
    std::vector<juce::ValueTree> trees; // message thread only
};

/** Stands in for the application's announcement port, on a free loopback port. */
class AnnouncementListener : public SvConnectionServer
{
public:
    ~AnnouncementListener() override { stop(); }

    /** How many "pluginStarted" messages have arrived so far. Message thread. */
    int getNumAnnouncements() const
    {
        const juce::ScopedLock sl (lock);
        size_t count = 0;

        for (auto* agent : agents)
            count += agent->getTrees (dawlink::ids::pluginStarted).size();

        return (int)count;
    }

protected:
    SvConnectionAgent* createConnectionObject() override
    {
        const juce::ScopedLock sl (lock);
        return agents.add (new RecordingAgent());
    }

private:
    juce::CriticalSection lock; // guards the list, which grows on the listening thread
    juce::OwnedArray<RecordingAgent> agents;
};

/** A sound the plug-in can play: a 441 Hz sine of amplitude 0.5 on both channels. */
juce::AudioBuffer<float> makeSound (int numSamples)
{
    juce::AudioBuffer<float> sound (2, numSamples);

    for (int channel = 0; channel < sound.getNumChannels(); ++channel)
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (channel, i,
                             0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * i / 100.0));

    return sound;
}

//==============================================================================
/** The plug-in inside the host, with a private data folder and its own announcement port. */
class TestHostPluginTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (announcements.beginWaitingForSocket (0)); }

    /** Starts the host on the plug-in; given a screen, inside an X server of its own. */
    void startHost (juce::StringArray args, const juce::String& screen = {})
    {
        args.insert (0, SV_TESTHOST_PLUGIN_BUNDLE);

        host = std::make_unique<HostProcess> (
            folder.get(), args,
            std::map<std::string, std::string>{
                {"SONIVAULT_DATA_DIR", dataFolder.getFullPathName().toStdString()},
                {"SONIVAULT_ANNOUNCE_PORT", std::to_string (announcements.getBoundPort())}},
            screen);

        ASSERT_TRUE (host->hasStarted());
    }

    /** What the application does when a plug-in appears: waits for its announcement, reads its
        port file, connects, and waits for its first server state.
    */
    void connectAfterAnnouncement()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return announcements.getNumAnnouncements() > 0 || !host->isRunning(); }))
            << "no announcement arrived; host errors: " << host->getErrors();
        ASSERT_TRUE (host->isRunning()) << host->getErrors();

        // The port file is written before the announcement goes out. The host's scan of the
        // bundle makes an instance of its own first, as music hosts do, so the number in the
        // name is not necessarily 1.
        ASSERT_TRUE (portFile.existsAsFile());
        const auto info = juce::parseXML (portFile);
        ASSERT_NE (info, nullptr);
        EXPECT_TRUE (info->hasTagName ("plugin-info"));
        EXPECT_TRUE (info->getStringAttribute ("name").startsWith ("Sonivault Plugin "));
        EXPECT_GT (info->getStringAttribute ("name").fromLastOccurrenceOf (" ", false, false).getIntValue(),
                   0);
        const auto port = info->getIntAttribute ("port");
        ASSERT_GT (port, 0);

        ASSERT_TRUE (client.connectToSocket ("127.0.0.1", port, 5000));
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return !client.getTrees (dawlink::ids::serverState).empty(); }))
            << "no server state arrived";
    }

    /** Sends a sound and the play command, as the application does to play a preview in the host. */
    void play (const juce::AudioBuffer<float>& sound, bool looping)
    {
        juce::MemoryBlock audio;
        dawlink::encodeAudioMessage (sound, 44100.0, 60, false, audio);
        ASSERT_TRUE (client.sendMessage (audio))
            << "a sound of " << audio.getSize() << " bytes could not be sent";

        dawlink::ClientState wishes;
        wishes.isPlaying = true;
        wishes.isLooping = looping;
        ASSERT_TRUE (client.sendValueTree (dawlink::makeClientStateMessage (wishes)));
    }

    std::vector<int> getReportedPositions() const
    {
        std::vector<int> positions;

        for (auto& report : client.getTrees (dawlink::ids::position))
            positions.push_back (report[dawlink::ids::pos]);

        return positions;
    }

    /** Ends the host as on a session's close and checks that the plug-in took its port file along. */
    void endHostAndCheckCleanUp()
    {
        client.disconnect();
        host->requestStop();
        ASSERT_TRUE (host->waitForExit()) << "the host did not end on request";
        EXPECT_EQ (host->getExitCode(), 0) << host->getErrors();
        EXPECT_EQ (host->getOutput(), "Sonivault\n");
        EXPECT_FALSE (portFile.exists());
        EXPECT_EQ (announcements.getNumAnnouncements(), 1);
    }

    svtest::TempFolder folder;
    const juce::File dataFolder{folder / "data"};
    const juce::File portFile{dataFolder.getChildFile ("plugin-ports/sv-plugin-info.xml")};
    AnnouncementListener announcements;
    RecordingAgent client;
    std::unique_ptr<HostProcess> host; // ended before the client and the listener go
};

TEST_F (TestHostPluginTest, EndsByItselfAfterItsSecondsAndThePortFileGoesWithThePlugin)
{
    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "1"}));
    ASSERT_TRUE (host->waitForExit()) << "the host did not end by itself";

    EXPECT_EQ (host->getExitCode(), 0) << host->getErrors();
    EXPECT_EQ (host->getOutput(), "Sonivault\n");
    EXPECT_TRUE (portFile.getParentDirectory().isDirectory());
    EXPECT_FALSE (portFile.exists());
}

// A preview as long as the ones the application sends: ten seconds, several megabytes in one
// message, sent once the plug-in has started talking, as the application's previews are.
TEST_F (TestHostPluginTest, ALongSoundPlaysFromItsStartOnwards)
{
    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "300"}));
    ASSERT_NO_FATAL_FAILURE (connectAfterAnnouncement());
    ASSERT_NO_FATAL_FAILURE (play (makeSound (10 * 44100), false));

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto positions = getReportedPositions();
            return !positions.empty() && positions.back() >= 22050;
        }))
        << "the position did not reach half a second";

    const auto positions = getReportedPositions();

    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE (positions[i], positions[i - 1]) << "report " << i;

    ASSERT_NO_FATAL_FAILURE (endHostAndCheckCleanUp());
}

/** A recording the host wrote: its format and its samples. */
struct ReadRecording
{
    bool read = false;
    double sampleRate = 0.0;
    int numChannels = 0;
    unsigned int bitsPerSample = 0;
    juce::AudioBuffer<float> samples;
};

ReadRecording readRecording (const juce::File& file)
{
    ReadRecording result;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return result;

    result.read = true;
    result.sampleRate = reader->sampleRate;
    result.numChannels = (int)reader->numChannels;
    result.bitsPerSample = reader->bitsPerSample;
    result.samples.setSize (result.numChannels, (int)reader->lengthInSamples);
    reader->read (&result.samples, 0, (int)reader->lengthInSamples, 0, true, true);
    return result;
}

// What the plug-in played is in the file unchanged, from the host's first block on: silence
// until the sound was sent, then the sine at its own level on both channels.
TEST_F (TestHostPluginTest, RecordsWhatThePluginPlaysToAWavFile)
{
    const auto recording = (folder / "takes").getChildFile ("take.wav");
    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "300", "--record", recording.getFullPathName()}));
    ASSERT_NO_FATAL_FAILURE (connectAfterAnnouncement());
    ASSERT_NO_FATAL_FAILURE (play (makeSound (11025), true));

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto positions = getReportedPositions();
            return positions.size() >= 10;
        }))
        << "the sound did not play";

    ASSERT_NO_FATAL_FAILURE (endHostAndCheckCleanUp());

    const auto take = readRecording (recording);
    ASSERT_TRUE (take.read) << "no WAV file at " << recording.getFullPathName();
    EXPECT_EQ (take.sampleRate, 44100.0);
    EXPECT_EQ (take.numChannels, 2);
    EXPECT_EQ (take.bitsPerSample, 32u);
    EXPECT_EQ (take.samples.getNumSamples() % 512, 0) << "whole blocks are recorded";

    // The host ran for the connection and ten reports at least: more than a few blocks.
    ASSERT_GT (take.samples.getNumSamples(), 4 * 512);

    // Before the sound arrived the plug-in was silent; the file starts with the host's first block.
    EXPECT_EQ (take.samples.getMagnitude (0, 512), 0.0f);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (take.samples.getMagnitude (channel, 0, take.samples.getNumSamples()), 0.5f, 0.01f)
            << "channel " << channel;
}

TEST_F (TestHostPluginTest, ARecordingThatCannotBeWrittenEndsTheRunWithExitCode1)
{
    // A folder where the file should be.
    const auto recording = folder / "take.wav";
    ASSERT_TRUE (recording.createDirectory());

    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "300", "--record", recording.getFullPathName()}));
    ASSERT_TRUE (host->waitForExit()) << "the host ran on without its recording";

    EXPECT_EQ (host->getExitCode(), 1);
    EXPECT_TRUE (host->getErrors().contains (recording.getFullPathName())) << host->getErrors();
    EXPECT_TRUE (host->getOutput().isEmpty()) << "the name is printed only once the run can begin";
    EXPECT_FALSE (portFile.exists()) << "the plug-in was destroyed properly";
}

// Both formats the host plays reach a plug-in that ignores MIDI without disturbing the run.
TEST_F (TestHostPluginTest, MidiFilesOfFormats0And1PlayThroughARun)
{
    for (const auto format : {0, 1})
    {
        SCOPED_TRACE (format);
        const auto midi = folder.get().getNonexistentChildFile ("notes", ".mid", false);
        const auto bytes = makeMidiFile (format, format == 0 ? 1 : 3);
        ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));

        ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "1", "--midi", midi.getFullPathName()}));
        ASSERT_TRUE (host->waitForExit()) << "the host did not end by itself";

        EXPECT_EQ (host->getExitCode(), 0) << host->getErrors();
        EXPECT_EQ (host->getOutput(), "Sonivault\n");
        EXPECT_TRUE (host->getErrors().isEmpty()) << host->getErrors();
        host.reset();
    }
}

TEST_F (TestHostPluginTest, AParameterThePluginDoesNotHaveEndsTheRunBeforeItStarts)
{
    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "300", "--param", "Loudness=0.5"}));
    ASSERT_TRUE (host->waitForExit()) << "the host ran on without its parameter";

    EXPECT_EQ (host->getExitCode(), 1);
    EXPECT_TRUE (host->getErrors().contains ("the plug-in has no parameter \"Loudness\"")) << host->getErrors();
    EXPECT_TRUE (host->getOutput().isEmpty()) << "the name is printed only once the run can begin";
    EXPECT_FALSE (portFile.exists()) << "the plug-in was destroyed properly";
}

/** A state file's bytes; empty when there is none. */
juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The plug-in keeps no settings of its own (42 zero bytes), but JUCE's plug-in code appends its
// bypass, which a host sets through the parameter "Bypass" (VST3 id 'byps'): a parameter set
// while running is in the state written after the run, that state given back at the next start
// comes out unchanged, and the host's own setting is not reported as the plug-in's change.
TEST_F (TestHostPluginTest, AParameterSetWhileRunningReachesTheStateAndTheStateSurvivesARoundTrip)
{
    const auto run = [this] (juce::StringArray args)
    {
        ASSERT_NO_FATAL_FAILURE (startHost (args));
        ASSERT_TRUE (host->waitForExit()) << "the host did not end by itself";
        EXPECT_EQ (host->getExitCode(), 0) << host->getErrors();
        EXPECT_EQ (host->getOutput(), "Sonivault\n");
        EXPECT_TRUE (host->getErrors().isEmpty()) << host->getErrors();
        host.reset();
    };

    const auto fresh = folder / "fresh.state";
    ASSERT_NO_FATAL_FAILURE (run ({"--seconds", "0.5", "--state-out", fresh.getFullPathName()}));
    const auto freshBytes = readBytes (fresh);

    // The plug-in's own bytes, as a host keeps them, not the hosting code's wrapping of them.
    ASSERT_GT (freshBytes.getSize(), 42u);
    const juce::String trailerEnd ("JUCEPrivateData");
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (freshBytes.getData()) + freshBytes.getSize() - 15, 15),
               trailerEnd)
        << "JUCE's trailer ends it";

    for (size_t i = 0; i < 42; ++i)
        ASSERT_EQ (freshBytes[i], 0) << "byte " << i;

    for (const auto* setting : {"Bypass=1", "1652125811=1"})
    {
        SCOPED_TRACE (setting);
        const auto bypassed = folder.get().getNonexistentChildFile ("bypassed", ".state", false);
        const auto again = folder.get().getNonexistentChildFile ("again", ".state", false);

        ASSERT_NO_FATAL_FAILURE (run ({"--seconds", "0.5", "--param", setting, "--state-out", bypassed.getFullPathName()}));
        EXPECT_NE (readBytes (bypassed), freshBytes) << "the bypass did not reach the plug-in";
        EXPECT_EQ (readBytes (bypassed).getSize(), freshBytes.getSize());

        ASSERT_NO_FATAL_FAILURE (run ({"--seconds", "0.5", "--state-in", bypassed.getFullPathName(), "--state-out",
                                       again.getFullPathName()}));
        EXPECT_EQ (readBytes (again), readBytes (bypassed)) << "the state did not survive the round trip";
    }

    // And the state of a fresh start, given back, stays a fresh one.
    const auto freshAgain = folder / "fresh again.state";
    ASSERT_NO_FATAL_FAILURE (
        run ({"--seconds", "0.5", "--state-in", fresh.getFullPathName(), "--state-out", freshAgain.getFullPathName()}));
    EXPECT_EQ (readBytes (freshAgain), freshBytes);
}

/** The smallest rectangle holding every pixel of the colour; empty when there is none. */
juce::Rectangle<int> findColour (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> found;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                        : found.getUnion (juce::Rectangle<int> (x, y, 1, 1));

    return found;
}

// The editor's window under an X server of the test's own: the plug-in's view is a native window
// inside the host's, so a picture that holds the plug-in's drawing at all came from the server.
// At the host's content scale 2 the plug-in draws twice as large: the window is twice the size
// and the level meters (the editor's only black, 220 x 3 each at (57, 59) and (57, 92)) lie at
// twice their places.
TEST_F (TestHostPluginTest, TheEditorsScreenshotShowsThePluginsViewAtTheHostsScale)
{
    if (!HostProcess::canHaveADisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    for (const auto scale : {1, 2})
    {
        SCOPED_TRACE (scale);
        const auto picture = folder / ("editor at " + juce::String (scale) + ".png");

        ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "0.5", "--editor-scale", juce::String (scale),
                                             "--editor-screenshot", picture.getFullPathName()},
                                            "1280x1024x24"));
        ASSERT_TRUE (host->waitForExit()) << "the host did not end by itself";
        EXPECT_EQ (host->getExitCode(), 0) << host->getErrors();
        EXPECT_EQ (host->getOutput(), "Sonivault\n");
        host.reset();

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << "no PNG at " << picture.getFullPathName();
        EXPECT_EQ (image.getWidth(), 324 * scale);
        EXPECT_EQ (image.getHeight(), 203 * scale);
        EXPECT_EQ (findColour (image, juce::Colours::black), juce::Rectangle<int> (57, 59, 220, 36) * scale);

        // Mostly the editor's grey background: the plug-in drew its view into the window.
        EXPECT_EQ (findColour (image, juce::Colour (0xff333333)).getY(), 0);
    }
}

// The editor at scale 2 (648 x 406) does not fit a screen of 400 x 300: the server has no pixels
// for what lies off it, and the run says so rather than writing a picture of garbage.
TEST_F (TestHostPluginTest, AScreenshotOfAWindowOffTheScreenEndsTheRunWithExitCode1)
{
    if (!HostProcess::canHaveADisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto picture = folder / "editor.png";
    ASSERT_NO_FATAL_FAILURE (startHost (
        {"--seconds", "0.3", "--editor-scale", "2", "--editor-screenshot", picture.getFullPathName()}, "400x300x24"));
    ASSERT_TRUE (host->waitForExit()) << "the host did not end by itself";

    EXPECT_EQ (host->getExitCode(), 1);
    EXPECT_TRUE (host->getErrors().contains ("does not lie wholly on the screen (400 x 300)")) << host->getErrors();
    EXPECT_FALSE (picture.exists());
}

TEST_F (TestHostPluginTest, TempoCommandsMoveTheHostTempoAndOtherLinesAreSkipped)
{
    ASSERT_NO_FATAL_FAILURE (startHost ({"--seconds", "300", "--tempo", "90", "--commands"}));
    ASSERT_NO_FATAL_FAILURE (connectAfterAnnouncement());
    EXPECT_DOUBLE_EQ (dawlink::readServerState (client.getTrees (dawlink::ids::serverState).back()).tempo, 90.0);

    // Sent in two parts, the second starting in the middle of a line.
    ASSERT_TRUE (host->sendInput ("tempo fast\nlouder\n\ntempo 0\ntempo 1000\ntem"));
    ASSERT_TRUE (host->sendInput ("po 140.5\n"));

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return dawlink::readServerState (client.getTrees (dawlink::ids::serverState).back()).tempo == 140.5; }))
        << "the tempo did not change; host errors: " << host->getErrors();

    for (const auto* skipped : {"\"tempo fast\"", "\"louder\"", "\"tempo 0\"", "\"tempo 1000\""})
        EXPECT_TRUE (host->getErrors().contains (juce::String ("skipped the command ") + skipped)) << host->getErrors();

    EXPECT_EQ (host->getErrors().indexOf ("skipped the command \"\""), -1) << "an empty line is no command";

    ASSERT_NO_FATAL_FAILURE (endHostAndCheckCleanUp());
}

struct HostTransport
{
    const char* name;
    bool hostPlaying;
    int expectedTransportState; // what the plug-in reports once its preview plays
};

class TestHostConversationTest : public TestHostPluginTest,
                                 public ::testing::WithParamInterface<HostTransport>
{
};

// The application's whole conversation with a plug-in in a host: the announcement, the port
// file, server states carrying the host's tempo and rate, a sound and a play command, moving
// position reports with the sound's level, and the port file gone once the host has ended.
TEST_P (TestHostConversationTest, PluginAnnouncesItselfPlaysForAClientAndCleansUp)
{
    const auto& transport = GetParam();
    juce::StringArray args{"--seconds", "300", "--tempo", "98.5"};

    if (transport.hostPlaying)
        args.add ("--playing");

    ASSERT_NO_FATAL_FAILURE (startHost (args));
    ASSERT_NO_FATAL_FAILURE (connectAfterAnnouncement());

    const auto before = dawlink::readServerState (client.getTrees (dawlink::ids::serverState).front());
    EXPECT_EQ (before.version, dawlink::protocolVersion);
    EXPECT_DOUBLE_EQ (before.tempo, 98.5);
    EXPECT_DOUBLE_EQ (before.sampleRate, 44100.0);
    EXPECT_TRUE (before.canPlayNow);
    EXPECT_EQ (before.transportState, 0); // no sound yet
    EXPECT_TRUE (client.getTrees (dawlink::ids::position).empty());

    // A quarter of a second, looping, so that the position keeps moving however long the test waits.
    constexpr int soundLength = 11025;
    ASSERT_NO_FATAL_FAILURE (play (makeSound (soundLength), true));

    const auto numStatesBeforePlaying = client.getTrees (dawlink::ids::serverState).size();

    // Several reports, and a server state sent since the play command.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return getReportedPositions().size() >= 10 &&
                   client.getTrees (dawlink::ids::serverState).size() > numStatesBeforePlaying;
        }))
        << getReportedPositions().size() << " position reports";

    const auto positions = getReportedPositions();
    std::set<int> distinct (positions.begin(), positions.end());
    EXPECT_GE (distinct.size(), 3u) << "the position does not move";

    for (auto position : positions)
    {
        EXPECT_GE (position, 0);
        EXPECT_LT (position, soundLength);
    }

    // The sine's level arrives unchanged at gain 1.
    double loudest = 0.0;

    for (auto& report : client.getTrees (dawlink::ids::position))
        loudest = juce::jmax (loudest, (double)report[dawlink::ids::peak]);

    EXPECT_NEAR (loudest, 0.5, 0.05);

    const auto playing = dawlink::readServerState (client.getTrees (dawlink::ids::serverState).back());
    EXPECT_EQ (playing.transportState, transport.expectedTransportState);
    EXPECT_TRUE (playing.canPlayNow);

    ASSERT_NO_FATAL_FAILURE (endHostAndCheckCleanUp());
}

INSTANTIATE_TEST_SUITE_P (TestHost, TestHostConversationTest,
                          ::testing::Values (HostTransport{"HostStopped", false, 2},
                                             HostTransport{"HostPlaying", true, 3}),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

#else

TEST (TestHostPluginTest, NeedsThePluginInTheBuild)
{
    GTEST_SKIP() << "the DAW plug-in or its link code is not part of this build";
}

#endif

} // namespace
