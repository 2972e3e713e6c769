// The user-content scanner suites of test mode, run here on a thread of their own while the
// test pumps the message loop, as test mode does. The suites must pass against the real
// services, must notice a worker that never runs or a wait that ends too early, and must leave
// nothing behind: no files, no installed notification double.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <testmode/sv_scanner_test_suites.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
constexpr int scannerSuitesPumpLimitMs = 240000;

ScannerTestSettings scannerSettings (bool withTestArgument = true)
{
    ScannerTestSettings settings;
    settings.commandLine = [withTestArgument]
    {
        return withTestArgument ? juce::StringArray ("sonivault://open", "--test") : juce::StringArray ("--TEST");
    };
    // Read more often than test mode reads the worker: the suites' many waits here would spend
    // most of each reading's interval for nothing. Two settled readings in a row still agree.
    settings.pollMs = 20;
    return settings;
}

struct ScannerSuiteRun
{
    int numResults = 0;
    int failures = 0;
    int passes = 0;
    juce::StringArray failureMessages;
};

/** Runs the suites with JUCE's runner on another thread, pumping messages meanwhile. */
ScannerSuiteRun runScannerSuites (const juce::Array<juce::UnitTest*>& suites)
{
    juce::UnitTestRunner runner;
    runner.setAssertOnFailure (false);
    std::atomic<bool> finished{false};

    std::thread thread (
        [&]
        {
            runner.runTests (suites, 1234);
            finished = true;
        });

    const auto done = svtest::pumpMessagesUntil ([&] { return finished.load(); }, scannerSuitesPumpLimitMs);
    thread.join();
    EXPECT_TRUE (done);

    ScannerSuiteRun run;
    run.numResults = runner.getNumResults();

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        const auto* result = runner.getResult (i);
        run.failures += result->failures;
        run.passes += result->passes;
        run.failureMessages.addArray (result->messages);
    }

    return run;
}

juce::Array<juce::UnitTest*> allScannerSuites (ScannerTestSuites& suites)
{
    return {&suites.folderAdd, &suites.fileAdd, &suites.removal, &suites.archive, &suites.rename};
}

juce::Array<juce::File> scannerFilesOf (ScannerTestSuites& suites)
{
    juce::Array<juce::File> folders;

    for (auto* suite : allScannerSuites (suites))
        folders.add (static_cast<BaseScannerTest*> (suite)->getRootFolder());

    return folders;
}

/** Points the temporary folder (TMPDIR) at a fresh folder of this test alone while it lives: the
    system's is shared with every other program, whose scanner files would be counted too.
*/
class ScopedPrivateTempFolder
{
public:
    ScopedPrivateTempFolder()
    {
        if (const char* old = ::getenv ("TMPDIR"))
            previous = old;

        ::setenv ("TMPDIR", folder.get().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedPrivateTempFolder()
    {
        if (previous.isEmpty())
            ::unsetenv ("TMPDIR");
        else
            ::setenv ("TMPDIR", previous.toRawUTF8(), 1);
    }

private:
    svtest::TempFolder folder;
    juce::String previous;
};

int countScannerTempFiles()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNumberOfChildFiles (juce::File::findFiles, "temp_*.svtemp*");
}

//==============================================================================
TEST (ScannerTestSuites, AllFivePassAgainstTheRealServicesAndLeaveNothingBehind)
{
    const ScopedPrivateTempFolder privateTemp;
    SvNotifyTest outer;
    const auto tempFilesBefore = countScannerTempFiles();

    {
        ScannerTestSuites suites (scannerSettings());

        // Making the suites does not take the notification interface over.
        EXPECT_EQ (SvNotify::getInstance(), &outer);

        const auto run = runScannerSuites (allScannerSuites (suites));

        EXPECT_EQ (run.failures, 0) << run.failureMessages.joinIntoString ("\n");
        EXPECT_GT (run.passes, 0);

        // One result per step: 5 + 5 + 2 + 5 + 1.
        EXPECT_EQ (run.numResults, 18);

        for (auto& folder : scannerFilesOf (suites))
            EXPECT_FALSE (folder.exists()) << folder.getFullPathName();

        EXPECT_EQ (SvNotify::getInstance(), &outer);

        // The duplicate-path notices went to the suites' doubles, not to the interface in use.
        EXPECT_EQ (outer.getNumRecords(), 0);
        EXPECT_GE (suites.folderAdd.getNotifications().getNumRecords(), 1);
    }

    EXPECT_EQ (countScannerTempFiles(), tempFilesBefore);
    EXPECT_EQ (SvNotify::getInstance(), &outer);
}

TEST (ScannerTestSuites, WithoutTheTestArgumentNothingRunsAndNothingIsMade)
{
    const ScopedPrivateTempFolder privateTemp;
    SvNotifyTest outer;
    const auto tempFilesBefore = countScannerTempFiles();
    ScannerTestSuites suites (scannerSettings (false));

    const auto run = runScannerSuites (allScannerSuites (suites));

    EXPECT_EQ (run.numResults, 0);
    EXPECT_EQ (run.failures + run.passes, 0);
    EXPECT_EQ (countScannerTempFiles(), tempFilesBefore);
    EXPECT_EQ (SvNotify::getInstance(), &outer);

    for (auto* suite : allScannerSuites (suites))
        EXPECT_FALSE (static_cast<BaseScannerTest*> (suite)->isSetUp());
}

//==============================================================================
TEST (ScannerTestSuites, NoticeAWorkerThatNeverRunsAndAWaitThatEndsTooEarly)
{
    const struct
    {
        const char* name;
        bool startWorker;
        ScannerTestSettings::Wait wait;
        const char* expectedMessage; // null: any failed count will do
    } cases[] = {
        {"worker never started", false, ScannerTestSettings::Wait::untilSettled,
         "Scanner took too long to come back."},
        {"first idle reading taken as done", true, ScannerTestSettings::Wait::firstIdleReading, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto settings = scannerSettings();
        settings.startWorker = c.startWorker;
        settings.wait = c.wait;
        settings.waitLimitMs = 1000; // the worker that never runs would keep each wait to its cap
        settings.pollMs = 100;

        UserContentBasicFileAddTests suite (settings);
        const auto run = runScannerSuites ({&suite});

        EXPECT_GT (run.failures, 0);

        if (c.expectedMessage != nullptr)
        {
            EXPECT_TRUE (run.failureMessages.joinIntoString ("\n").contains (c.expectedMessage))
                << run.failureMessages.joinIntoString ("\n");
        }

        EXPECT_FALSE (suite.isSetUp());
        EXPECT_FALSE (suite.getRootFolder().exists());
    }
}

//==============================================================================
/** Gives the test the suite's own installation of its double. */
class ScannerSuiteWithInstall : public UserContentRenameItemTests
{
public:
    using UserContentRenameItemTests::UserContentRenameItemTests;
    using BaseScannerTest::installNotifications;
};

TEST (ScannerTestSuites, DeletingASuitePutsBackTheNotificationInterfaceItsDoubleReplaced)
{
    SvNotifyTest outer;

    auto suite = std::make_unique<ScannerSuiteWithInstall> (scannerSettings());
    ASSERT_EQ (SvNotify::getInstance(), &outer);

    suite->installNotifications();
    ASSERT_EQ (SvNotify::getInstance(), &suite->getNotifications());

    SvNotify::getInstance()->notify (4, SvNotify::kindError, "Cannot add folder twice", "message", 0);
    EXPECT_EQ (suite->getNotifications().getNumRecords(), 1);

    suite.reset();
    EXPECT_EQ (SvNotify::getInstance(), &outer);

    SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "after", "message", 0);
    EXPECT_EQ (outer.getNumRecords(), 1);
}
} // namespace
