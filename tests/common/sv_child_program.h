#pragma once

// Starting one of the project's programs from a test, its standard output and errors going to
// files, so the test can read them once the program has ended (or while it runs).

#include <juce_core/juce_core.h>

#include <map>
#include <string>

#include <sys/types.h>

namespace svtest
{

/** Starts the program with the arguments, the test's own environment with the given variables
    replaced or added, and its output and errors written to the two files (created or emptied).

    @returns the child's process id, or 0 when it could not be started
*/
pid_t spawnProgram (const juce::String& program, const juce::StringArray& args, const juce::File& outputFile,
                    const juce::File& errorFile, const std::map<std::string, std::string>& environment = {});

} // namespace svtest
