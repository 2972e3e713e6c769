#pragma once

#include <common/sv_reserved_ports.h>
#include <common/sv_test_support.h>

#include <sys/types.h>

namespace svtest
{
/** One run of the Sonivault program, with its data and asset folders pointed at the given
    folders. Its output goes to a file, shown when a test fails. A run still going at the end is
    killed.
*/
class AppProcess
{
public:
    AppProcess (const juce::File& dataFolder, const juce::File& assetsFolder,
                const juce::StringArray& arguments, const juce::File& outputFile);

    ~AppProcess();

    bool started() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    /** False once the process has ended (its exit code is then known). */
    bool isRunning();

    /** Waits for the end of the process; the limit only keeps a broken run from hanging. A program
        still running at the limit has the stacks of its threads appended to its output file.
    */
    bool waitForExit (int limitMs = 60000);

    /** Sends SIGTERM to the program, and only to it: a pid of 0 or -1 would reach every
        process of the group or of the user, so nothing is sent unless the program runs.
    */
    void terminate();

    /** The exit code, or 128 + the signal that ended it; -1 while it runs. */
    int getExitCode() const noexcept { return exitCode; }

    juce::String getOutput() const { return output.loadFileAsString(); }

    /** The two loopback ports the program's local API was given. */
    const juce::Array<int>& getLocalApiPorts() const noexcept { return localApiPorts; }

private:
    /** Appends the stack of every thread of the still-running program to its output file. */
    void printThreadsToOutput();

    ReservedLoopbackPorts reservedPorts{2};
    pid_t pid = -1;
    juce::Array<int> localApiPorts;
    bool exited = false;
    int exitCode = -1;
    juce::File output;
};
} // namespace svtest
