// The Sonivault program itself, started as its own process with private data and asset
// folders: it opens its window and writes its options and log, hands a second start's address
// to the running instance, quits in order on SIGTERM, and runs its built-in tests with "--test".

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** One run of the program, with the data and asset folders pointed at the given folders. Its
    output goes to a file, shown when a test fails. A run still going at the end is killed.
*/
class AppProcess
{
public:
    AppProcess (const juce::File& dataFolder, const juce::File& assetsFolder, const juce::StringArray& arguments,
                const juce::File& outputFile)
        : output (outputFile)
    {
        std::vector<std::string> environment;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const juce::String text (*entry);

            if (! text.startsWith ("SONIVAULT_DATA_DIR=") && ! text.startsWith ("SONIVAULT_ASSETS_DIR="))
                environment.push_back (*entry);
        }

        environment.push_back ("SONIVAULT_DATA_DIR=" + dataFolder.getFullPathName().toStdString());
        environment.push_back ("SONIVAULT_ASSETS_DIR=" + assetsFolder.getFullPathName().toStdString());

        std::vector<std::string> args { SONIVAULT_APP_PATH };

        for (auto& argument : arguments)
            args.push_back (argument.toStdString());

        auto toPointers = [] (std::vector<std::string>& strings)
        {
            std::vector<char*> pointers;

            for (auto& s : strings)
                pointers.push_back (s.data());

            pointers.push_back (nullptr);
            return pointers;
        };

        auto argv = toPointers (args);
        auto envp = toPointers (environment);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (posix_spawn (&pid, SONIVAULT_APP_PATH, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~AppProcess()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const noexcept       { return pid > 0; }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;

        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return false;
        }

        return true;
    }

    /** Waits for the end of the process; the limit only keeps a broken run from hanging. */
    bool waitForExit (int limitMs = 60000)
    {
        return svtest::pumpMessagesUntil ([this] { return ! isRunning(); }, limitMs);
    }

    /** Sends SIGTERM to the program, and only to it: a pid of 0 or -1 would reach every
        process of the group or of the user, so nothing is sent unless the program runs.
    */
    void terminate()
    {
        if (isRunning())
            ::kill (pid, SIGTERM);
    }

    int getExitCode() const noexcept    { return exitCode; }

    juce::String getOutput() const      { return output.loadFileAsString(); }

private:
    pid_t pid = -1;
    bool exited = false;
    int exitCode = -1;
    juce::File output;
};

class AppEndToEndTest  : public ::testing::Test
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
        return accountFolder.getChildFile ("app_working.log").loadFileAsString()
             + accountFolder.getChildFile ("app.log").loadFileAsString();
    }

    std::unique_ptr<juce::XmlElement> readOptions() const
    {
        return juce::parseXML (data.getChildFile ("app_options.xml"));
    }

    svtest::TempFolder folder;
    juce::File data { folder / "data" }, assets { folder / "assets" };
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
        return options != nullptr && options->hasAttribute ("windowSize")
            && readLog().contains ("message=application start");
    };

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return windowIsOpen() || ! app->isRunning(); }, 60000))
        << app->getOutput();
    ASSERT_TRUE (app->isRunning()) << app->getOutput();

    {
        auto second = start ({ "sonivault://pack/12" });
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
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return readLog().contains ("message=application start")
                                                            || ! first->isRunning(); }, 60000));
        first->terminate();
        ASSERT_TRUE (first->waitForExit());
        EXPECT_EQ (first->getExitCode(), 0) << first->getOutput();
    }

    auto again = start ({ "sonivault://pack/12" });
    ASSERT_TRUE (again->started());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return readLog().indexOf ("message=application start")
                                                        != readLog().lastIndexOf ("message=application start")
                                                        || ! again->isRunning(); }, 60000));
    EXPECT_TRUE (again->isRunning()) << again->getOutput();

    again->terminate();
    ASSERT_TRUE (again->waitForExit());
    EXPECT_EQ (again->getExitCode(), 0) << again->getOutput();
}

TEST_F (AppEndToEndTest, TestModeRunsTheBuiltInTestsAndReportsSuccess)
{
    auto app = start ({ "--test" });
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (120000)) << app->getOutput();

    EXPECT_EQ (app->getExitCode(), 0) << app->getOutput();
    EXPECT_TRUE (app->getOutput().contains ("All tests completed successfully")) << app->getOutput();
    EXPECT_FALSE (readLog().contains ("message=application start"));
}
