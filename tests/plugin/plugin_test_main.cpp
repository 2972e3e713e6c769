// The plug-in's test program. The data and asset folders point at a private temporary folder
// before anything reads them, and the JUCE runtime (message manager included) exists for the
// whole run.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("sonivault-plugin-tests")
                          .getChildFile ("process-" + juce::String ((int)::getpid()));
    root.deleteRecursively();
    root.getChildFile ("data").createDirectory();
    root.getChildFile ("assets").createDirectory();

    ::setenv ("SONIVAULT_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("SONIVAULT_ASSETS_DIR", root.getChildFile ("assets").getFullPathName().toRawUTF8(), 1);

    // No test may announce itself to an application that happens to run on this machine.
    ::setenv ("SONIVAULT_ANNOUNCE_PORT", "1", 1);

    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
