// The real program's timed start, "--startup-proof": signed in with stored credentials against
// the stand-in service, it reports when the sample browser first painted and ends by itself.

#include "app_process.h"
#include "app_service_fixture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using svtest::AppProcess;

class StartupProofEndToEndTest : public svtest::AppServiceTest
{
protected:
    void SetUp() override
    {
        AppServiceTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (startService());
        ASSERT_TRUE (data.getChildFile ("app_options.xml")
                         .replaceWithText (
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<state server_selection=\"3\" username=\"alice\" show_first_steps=\"0\"/>\n"));

        // Stored as the run script stores them, so no login window waits for a user.
        ASSERT_TRUE (storeLogin ("alice", password));
    }

    void TearDown() override
    {
        if (HasFailure())
            for (const auto& output :
                 folder.get().findChildFiles (juce::File::findFiles, false, "output-*.txt"))
                std::cout << "----- " << output.getFileName() << " -----\n"
                          << output.loadFileAsString() << std::endl;
    }

    /** The lines of the proof in a run's output. */
    static juce::StringArray proofLines (const juce::File& output)
    {
        juce::StringArray lines;

        for (auto& line : svtest::readLines (output))
            if (line.startsWith ("startup proof"))
                lines.add (line);

        return lines;
    }
};

TEST_F (StartupProofEndToEndTest, ReportsTheBrowsersFirstPaintAndEnds)
{
    // Twice: the second start opens what the first left at its orderly end.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto output = folder / ("output-" + juce::String (run) + ".txt");
        AppProcess app (data, assets, {"--startup-proof"}, output);
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (app.waitForExit (180000)) << "the program did not end after its browser came up";

        EXPECT_EQ (app.getExitCode(), 0);

        const auto lines = proofLines (output);
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");

        // "browser up after N ms", N a whole number of milliseconds.
        const auto figure = lines[0]
                                .fromFirstOccurrenceOf ("startup proof: browser up after ", false, false)
                                .upToLastOccurrenceOf (" ms", false, false);
        EXPECT_TRUE (figure.isNotEmpty() && figure.containsOnly ("0123456789")) << lines[0];
        EXPECT_TRUE (lines[0].endsWith (" ms")) << lines[0];
    }
}
} // namespace
