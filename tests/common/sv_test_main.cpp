// Every test program starts here: the data and asset folders point at a private temporary
// folder before anything reads them, so no test touches the user's real files, and the JUCE
// runtime (message manager included) exists for the whole run.

#include "sv_reserved_ports.h"
#include <process/sv_parent_process.h>
#include <x11/sv_bare_x_server.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace juce
{
int juce_gtkWebkitMain (int argc, const char* argv[]);
}

namespace
{
/**
    A program run as one of several shards (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX,
    which CTest sets) has chosen its share of the tests by the time the first round starts. A child
    it starts to run one named test in a process of its own (a crash to survive, a second instance)
    must run that test, not its own share of it: the variables go before any test runs.
*/
class ShardVariablesForThisProcessOnly : public ::testing::EmptyTestEventListener
{
public:
    void OnTestIterationStart (const ::testing::UnitTest&, int) override
    {
        ::unsetenv ("GTEST_TOTAL_SHARDS");
        ::unsetenv ("GTEST_SHARD_INDEX");
    }
};

/** The test that runs, kept where a fatal signal's handler can read it without taking a lock. */
char runningTest[512] = "(before the first test)";

class RunningTestName : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo& test) override
    {
        const std::string name = std::string (test.test_suite_name()) + "." + test.name();
        std::strncpy (runningTest, name.c_str(), sizeof (runningTest) - 1);
    }
};

/** A crash of the test program names the test and prints the stack of the thread that crashed
    before the program ends as it would have: a red run on any machine then says where. */
extern "C" void reportFatalSignal (int signalNumber)
{
    const auto say = [] (const char* text) { [[maybe_unused]] auto written = ::write (STDERR_FILENO, text, std::strlen (text)); };
    say ("\n*** the test program crashed (");
    say (strsignal (signalNumber));
    say (") in ");
    say (runningTest);
    say (", at:\n");
    void* frames[64];
    ::backtrace_symbols_fd (frames, ::backtrace (frames, 64), STDERR_FILENO);
    std::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

void reportCrashes()
{
   // The sanitizers report crashes themselves, better.
   #if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    void* frame[1];
    ::backtrace (frame, 1); // its first call may allocate: not in the handler

    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    ::sigaltstack (&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = reportFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction (signalNumber, &action, nullptr);
   #endif
}
} // namespace

int main (int argc, char** argv)
{
    // A test that runs JUCE's web browser as the application does has this program started again
    // as the browser's page process, which runs WebKit and nothing of the tests; like the
    // application's, it ends with the program that started it, and SIGTERM ends it normally.
    if (argc >= 4 && std::string (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        std::signal (SIGTERM, [] (int) { std::_Exit (0); });

        if (!sv::endWithParentProcess (std::atoi (argv[2])))
            return 0;

        return juce::juce_gtkWebkitMain (argc, (const char**)argv);
    }

    ::testing::InitGoogleTest (&argc, argv);

    // After the default printer, which notes the shard at the start of the round.
    ::testing::UnitTest::GetInstance()->listeners().Append (new ShardVariablesForThisProcessOnly());
    ::testing::UnitTest::GetInstance()->listeners().Append (new RunningTestName());
    reportCrashes();

    // Test programs run side by side: each process keeps to a folder named after its id.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("sonivault-tests")
                          .getChildFile ("process-" + juce::String ((int)::getpid()));
    root.deleteRecursively(); // left by an earlier process that had the same id and crashed
    const auto dataFolder = root.getChildFile ("data");
    const auto assetsFolder = root.getChildFile ("assets");
    dataFolder.createDirectory();
    assetsFolder.createDirectory();

    ::setenv ("SONIVAULT_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("SONIVAULT_ASSETS_DIR", assetsFolder.getFullPathName().toRawUTF8(), 1);

    // A local API that a test starts (through the start-up agents too) listens on free ports, not
    // on the fixed ones that test programs run side by side would share; they stay reserved for
    // the whole run.
    const svtest::ReservedLoopbackPorts localApiPorts (2);
    ::setenv ("SONIVAULT_LOOPBACK_API_PORTS", localApiPorts.toText().toRawUTF8(), 1);

    // The application listens for its DAW plug-in's announcements, and the plug-in announces
    // itself, on a port of this process's own too: on the fixed one, a host that one test started
    // would connect to whichever test program's application held that port.
    const svtest::ReservedLoopbackPorts announcementPort (1);
    ::setenv ("SONIVAULT_ANNOUNCE_PORT", announcementPort.toText().toRawUTF8(), 1);

    sv::prepareBareXServer();

    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
