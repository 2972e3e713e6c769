#pragma once

// Starting one of the project's programs from a test, its standard output and errors going to
// files, so the test can read them once the program has ended (or while it runs).

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace svtest
{

/** Starts the program with the arguments, the test's own environment with the given variables
    replaced or added, and its output and errors written to the two files (created or emptied).

    @param input  when given, the program's standard input is a channel from the test and this
                  receives the test's end of it (write with writeToProgram(); closing it is the
                  end of the program's input); -1 when the program could not be started.
                  Otherwise the program shares the test's standard input.
    @returns the child's process id, or 0 when it could not be started
*/
pid_t spawnProgram (const juce::String& program, const juce::StringArray& args, const juce::File& outputFile,
                    const juce::File& errorFile, const std::map<std::string, std::string>& environment = {},
                    int* input = nullptr);

/** Writes the text to the standard input of a program started with an input channel. A program
    that has ended makes it return false; it never raises SIGPIPE in the test.
*/
bool writeToProgram (int input, const juce::String& text);

/** Marks for removal the System V shared memory segments that an ended process of this user
    made. JUCE draws its windows through such segments and removes one only when its window image
    is deleted, so a windowed program killed by a test would leave them behind, holding memory
    until the machine restarts: on a machine that runs the tests again and again, gigabytes.
    Call it once the process has been waited for; a segment another process still has attached
    lives on until that one lets it go.
*/
void releaseSharedMemoryOf (pid_t endedProcess);

/** The ids of the System V shared memory segments that the process made and that are not yet
    marked for removal.
*/
std::vector<int> sharedMemoryMadeBy (pid_t process);

/** The program that runs a command inside a virtual X server of its own. It takes xvfb-run's
    "-a" and "-s <server arguments>" before the command, and many can start side by side (as
    tests do) without meeting on one display.
*/
juce::String virtualDisplayRunner();

/** Whether this machine has the virtual X server that virtualDisplayRunner() starts. */
bool canStartVirtualDisplay();

} // namespace svtest
