#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace svbench
{

/**
    Runs the registered benchmarks with the per-user data folder in a private temporary folder,
    so that the options and libraries they make never reach the user's own settings.

    The folder is made before the benchmarks run and deleted afterwards; `folder` receives it.
    The JUCE runtime exists while they run (the database reports failures through the message
    thread), and `beforeRuntimeEnds` runs before it goes, for state the benchmarks kept in
    globals. Returns the program's exit code.
*/
inline int runInPrivateDataFolder (int argc, char** argv, const char* folderName, juce::File& folder,
                                   const std::function<void()>& beforeRuntimeEnds)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile (folderName, {}, false);
    folder.getChildFile ("data").createDirectory();
    ::setenv ("SONIVAULT_DATA_DIR", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            result = 1;
        }
        else
        {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }

        beforeRuntimeEnds();
    }

    folder.deleteRecursively();
    return result;
}

} // namespace svbench
