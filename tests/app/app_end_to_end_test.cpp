// The Sonivault program itself, started as its own process with private data and asset
// folders: it opens its window and writes its options and log, hands a second start's address
// to the running instance, quits in order on SIGTERM, and runs its built-in tests with "--test".

#include "app_process.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace
{
using svtest::AppProcess;

class AppEndToEndTest : public ::testing::Test
{
protected:
    AppEndToEndTest()
    {
        data.createDirectory();
        assets.createDirectory();
    }

    std::unique_ptr<AppProcess> start (const juce::StringArray& arguments)
    {
        return std::make_unique<AppProcess> (data, assets, arguments, folder / "output.txt");
    }

    /** Everything the usage-event log holds: the current file and the rotated working copy. */
    juce::String readLog() const
    {
        const auto accountFolder = data.getChildFile ("_global");
        return accountFolder.getChildFile ("app_working.log").loadFileAsString() +
               accountFolder.getChildFile ("app.log").loadFileAsString();
    }

    std::unique_ptr<juce::XmlElement> readOptions() const
    {
        return juce::parseXML (data.getChildFile ("app_options.xml"));
    }

    svtest::TempFolder folder;
    juce::File data{folder / "data"}, assets{folder / "assets"};
};
} // namespace

TEST_F (AppEndToEndTest, StartsHandsOverASecondStartAndQuitsInOrderOnSigterm)
{
    auto app = start ({});
    ASSERT_TRUE (app->started());

    // The window stores its bounds as soon as it is shown, and the options reach the file a
    // second later.
    const auto windowIsOpen = [this]
    {
        const auto options = readOptions();
        return options != nullptr && options->hasAttribute ("windowSize") &&
               readLog().contains ("message=application start");
    };

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return windowIsOpen() || !app->isRunning(); }, 60000))
        << app->getOutput();
    ASSERT_TRUE (app->isRunning()) << app->getOutput();

    {
        auto second = start ({"sonivault://pack/12"});
        ASSERT_TRUE (second->started());
        ASSERT_TRUE (second->waitForExit()) << second->getOutput();
        EXPECT_EQ (second->getExitCode(), 0) << second->getOutput();
    }

    EXPECT_TRUE (app->isRunning());

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << app->getOutput();
    EXPECT_EQ (app->getExitCode(), 0) << app->getOutput();

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("message=application_closed_after_seconds;; duration_ms=")) << log;
    EXPECT_EQ (log.indexOf ("message=application start"), log.lastIndexOf ("message=application start"))
        << "the second start must not open a window of its own";

    const auto options = readOptions();
    ASSERT_NE (options, nullptr);

    const auto windowSize = options->getStringAttribute ("windowSize");
    juce::StringArray numbers;
    numbers.addTokens (windowSize, " ", {});
    EXPECT_EQ (numbers.size(), 4) << windowSize;
    EXPECT_GT (numbers[2].getIntValue(), 200);
    EXPECT_GT (numbers[3].getIntValue(), 200);

    // A sample of the defaults written at the first start.
    EXPECT_EQ (options->getStringAttribute ("number_of_store_results_2"), "200");
    EXPECT_EQ (options->getStringAttribute ("colour_scheme_2"), "Dark");
    EXPECT_EQ (options->getStringAttribute ("selected_sidebar"), "suggestions");
    EXPECT_TRUE (options->hasAttribute ("session"));
}

TEST_F (AppEndToEndTest, SecondStartWithoutARunningInstanceOpensItsOwnWindow)
{
    // The instance lock belongs to a process: one that has quit leaves nothing behind.
    {
        auto first = start ({});
        ASSERT_TRUE (first->started());
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return readLog().contains ("message=application start") || !first->isRunning(); }, 60000));
        first->terminate();
        ASSERT_TRUE (first->waitForExit());
        EXPECT_EQ (first->getExitCode(), 0) << first->getOutput();
    }

    auto again = start ({"sonivault://pack/12"});
    ASSERT_TRUE (again->started());
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return readLog().indexOf ("message=application start") !=
                       readLog().lastIndexOf ("message=application start") ||
                   !again->isRunning();
        },
        60000));
    EXPECT_TRUE (again->isRunning()) << again->getOutput();

    again->terminate();
    ASSERT_TRUE (again->waitForExit());
    EXPECT_EQ (again->getExitCode(), 0) << again->getOutput();
}

TEST_F (AppEndToEndTest, TestModeRunsTheBuiltInTestsAndReportsSuccess)
{
    auto app = start ({"--test"});
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (120000)) << app->getOutput();

    EXPECT_EQ (app->getExitCode(), 0) << app->getOutput();
    EXPECT_TRUE (app->getOutput().contains ("All tests completed successfully")) << app->getOutput();
    EXPECT_TRUE (app->getOutput().contains ("Starting tests in: AudioStreamFifoInterleaved / block fifo..."))
        << app->getOutput();

    // The scanner suites run after the registered tests, in their order, every step of them.
    const auto output = app->getOutput();
    int previous = output.indexOf ("Starting tests in: StoredCredentialsUnitTest");
    EXPECT_GE (previous, 0) << output;

    for (auto* step : {"SVAPP-240 Basic Folder Add Tests / 1. Add single folder",
                       "SVAPP-240 Basic File Add Tests / 5. Add file to existing folder",
                       "SVAPP-240 Basic Removal Tests / 2. Remove deleted main folder and content",
                       "SVAPP-240 Archive Deleted Item Tests / 5. Archival of deep & complex root.",
                       "SVAPP-240 Item Rename, move and Restore Tests / 1. Simple Item Rename using rescan"})
    {
        const auto at = output.indexOf ("Completed tests in " + juce::String (step));
        EXPECT_GT (at, previous) << step << "\n" << output;
        previous = at;
    }
    EXPECT_FALSE (readLog().contains ("message=application start"));
}

TEST_F (AppEndToEndTest, WithoutADisplayItSaysSoAndEnds)
{
    // The program inherits the test's environment at its start: without DISPLAY for that moment.
    const juce::String display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";
    ::unsetenv ("DISPLAY");
    auto app = start ({});

    if (display.isNotEmpty())
        ::setenv ("DISPLAY", display.toRawUTF8(), 1);

    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit()) << "it ran on with no window to show\n" << app->getOutput();
    EXPECT_EQ (app->getExitCode(), 1) << app->getOutput();
    EXPECT_TRUE (app->getOutput().contains ("there is no display to open its window on")) << app->getOutput();
}
