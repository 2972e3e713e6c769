#pragma once

// The DAW plug-in running inside sonivault-testhost, with a data folder of its own, for the tests
// that talk to a real plug-in instance.

#include <common/sv_child_program.h>
#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
namespace auditiontest
{

class PluginInHost
{
public:
    /** Starts the host on the plug-in; its data folder (and so its port file) is below folder.
        With "--commands" among the arguments the host reads sendCommand()'s lines.
    */
    PluginInHost (const juce::File& folder, juce::StringArray args)
        : dataFolder (folder.getChildFile ("host-data")),
          outFile (folder.getChildFile ("host-stdout.txt")),
          errFile (folder.getChildFile ("host-stderr.txt"))
    {
        args.insert (0, SV_TESTHOST_PLUGIN_BUNDLE);

        if (!announcements.createListener (0, "127.0.0.1"))
            return;

        pid = svtest::spawnProgram (
            SV_TESTHOST_PROGRAM, args, outFile, errFile,
            {{"SONIVAULT_DATA_DIR", dataFolder.getFullPathName().toStdString()},
             {"SONIVAULT_ANNOUNCE_PORT", std::to_string (announcements.getBoundPort())}},
            args.contains ("--commands") ? &commands : nullptr);
    }

    ~PluginInHost()
    {
        kill();

        if (commands >= 0)
            ::close (commands);
    }

    /** Sends the host one command line, such as "tempo 131". */
    bool sendCommand (const juce::String& line) { return commands >= 0 && svtest::writeToProgram (commands, line + "\n"); }

    /** Ends the host at once, as a crash would: the plug-in's server stops answering. */
    void kill()
    {
        if (pid != 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = 0;
        }
    }

    juce::File getPortFolder() const { return dataFolder.getChildFile ("plugin-ports"); }

    /**
        Waits until the plug-in has announced itself, which it does after writing its port file.
        The host's scan of the bundle makes and drops an instance of its own first, whose port
        file comes and goes: by the announcement only the instance that stays is left.
    */
    void waitForPortFile()
    {
        ASSERT_NE (pid, 0);
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                if (announcements.waitUntilReady (true, 10) == 1)
                    std::unique_ptr<juce::StreamingSocket> (announcements.waitForNextConnection());
                else
                    return false;

                return true;
            }))
            << "no announcement; host errors: " << errFile.loadFileAsString();
        ASSERT_EQ (getPortFolder().getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 1);
    }

private:
    const juce::File dataFolder, outFile, errFile;
    juce::StreamingSocket announcements; // stands in for the application's announcement port
    pid_t pid = 0;
    int commands = -1; // the host's standard input, with "--commands"
};

} // namespace auditiontest
#endif
