// The news window's page runs in a WebKit child: a copy of the program started with
// "--juce-gtkwebkitfork-child", which starts WebKit's own processes in turn. Whichever way the
// program ends (killed, crashed, or an orderly quit), none of them may stay behind: left without
// its parent the child spins a core for good.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** One process as /proc shows it. The start time tells a process from a later one that was
    given the same number.
*/
struct ProcessEntry
{
    pid_t pid = 0, parent = 0;
    char state = '?';
    juce::String startTime, commandLine;
};

/** What a file of /proc holds. Its size reads as 0, so it is read until its end. A process can
    end between the opening of its file and the reading, which then fails (ESRCH): that reads as
    nothing, as a process that is gone.
*/
std::string readWholeFile (const std::string& path)
{
    std::string text;
    const auto file = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (file < 0)
        return text;

    char buffer[4096];
    ssize_t got = 0;

    while ((got = ::read (file, buffer, sizeof (buffer))) > 0)
        text.append (buffer, (size_t)got);

    ::close (file);
    return got < 0 ? std::string() : text;
}

/** The process with that number, or an entry with pid 0 when there is none. */
ProcessEntry readProcess (pid_t pid)
{
    const auto folder = "/proc/" + std::to_string (pid) + "/";
    const juce::String stat (readWholeFile (folder + "stat"));

    // "pid (name) state ppid ..."; the name may hold blanks and brackets, so the fields are
    // counted from the last closing bracket: the start time is the 22nd field of the line.
    juce::StringArray fields;
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    fields.removeEmptyStrings();

    if (fields.size() < 20)
        return {};

    ProcessEntry entry;
    entry.pid = pid;
    entry.state = (char)fields[0][0];
    entry.parent = (pid_t)fields[1].getIntValue();
    entry.startTime = fields[19];

    auto arguments = readWholeFile (folder + "cmdline");
    std::replace (arguments.begin(), arguments.end(), '\0', ' ');
    entry.commandLine = juce::String::fromUTF8 (arguments.data(), (int)arguments.size()).trim();
    return entry;
}

std::vector<ProcessEntry> listProcesses()
{
    std::vector<ProcessEntry> processes;

    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (name.containsOnly ("0123456789"))
            if (const auto process = readProcess ((pid_t)name.getIntValue()); process.pid > 0)
                processes.push_back (process);
    }

    return processes;
}

/** Every process started by the given one, and by those in turn. */
std::vector<ProcessEntry> findDescendants (pid_t root)
{
    const auto all = listProcesses();
    std::vector<ProcessEntry> found;
    std::vector<pid_t> parents{root};

    while (!parents.empty())
    {
        const auto parent = parents.back();
        parents.pop_back();

        for (const auto& process : all)
            if (process.parent == parent)
            {
                found.push_back (process);
                parents.push_back (process.pid);
            }
    }

    return found;
}

/** Still there and still running: a zombie has ended, and a number given to a new process
    is no longer the old one.
*/
bool isAlive (const ProcessEntry& process)
{
    const auto now = readProcess (process.pid);
    return now.pid > 0 && now.startTime == process.startTime && now.state != 'Z' && now.state != 'X';
}

/** How the program ends in one case. */
struct Ending
{
    const char* name;
    int signalNumber;
    int exitCode; // as AppProcess reports it
};

void PrintTo (const Ending& ending, std::ostream* stream)
{
    *stream << ending.name;
}

class WebViewChildEndToEndTest : public SignedOutAppTest, public ::testing::WithParamInterface<Ending>
{
protected:
    void TearDown() override
    {
        // A failure must not leave its survivors spinning on the machine.
        for (const auto& process : watched)
            if (isAlive (process))
                ::kill (process.pid, SIGKILL);

        SignedOutAppTest::TearDown();
    }

    std::vector<ProcessEntry> watched;
};
} // namespace

TEST_P (WebViewChildEndToEndTest, NoProcessOfTheNewsPageOutlivesTheProgram)
{
    const auto ending = GetParam();

    // A stored login, as the run script stores it: nothing has to be typed before the news shows.
    ASSERT_TRUE (storeLogin ("alice", password));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }))
        << "the browser's start-up never got to its welcome windows";

    // The page has been asked for once the child's web view runs.
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /images/news/welcome.png 200") > 0; }))
        << "the news window never asked for its page";

    watched = findDescendants (app->getPid());
    const auto isWebViewChild = [] (const ProcessEntry& process)
    { return process.commandLine.contains ("--juce-gtkwebkitfork-child"); };
    ASSERT_TRUE (std::any_of (watched.begin(), watched.end(), isWebViewChild)) << "no web view child runs";

    ASSERT_EQ (::kill (app->getPid(), ending.signalNumber), 0);
    ASSERT_TRUE (app->waitForExit()) << "the program did not end";
    EXPECT_EQ (app->getExitCode(), ending.exitCode);

    if (ending.signalNumber == SIGSEGV)
    {
        // The crash handler ran before the program ended: it wrote its crash file.
        const auto crashFiles = data.findChildFiles (juce::File::findFiles, true, "unconfirmed_crash.dmp");
        ASSERT_FALSE (crashFiles.isEmpty()) << "the crash handler wrote no crash file";
        EXPECT_TRUE (crashFiles[0].loadFileAsString().startsWith ("Sonivault crash"));
    }

    const auto survivors = [&]
    {
        juce::StringArray alive;

        for (const auto& process : watched)
            if (isAlive (process))
                alive.add (juce::String (process.pid) + " " + process.commandLine);

        return alive;
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return survivors().isEmpty(); }, 30000))
        << "still running after the program ended:\n"
        << survivors().joinIntoString ("\n");
}

TEST_F (SignedOutAppTest, TheProgramOutlivesTheNewsPagesProcessAndQuitsInOrder)
{
    // The page's process gone first, the program's next word to it (closing the page as it quits)
    // goes down a pipe nobody reads: that must be an error the program passes over, not its end.
    ASSERT_TRUE (storeLogin ("alice", password));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /images/news/welcome.png 200") > 0; }))
        << "the news window never asked for its page";

    const auto processes = findDescendants (app->getPid());
    const auto child = std::find_if (processes.begin(), processes.end(), [] (const ProcessEntry& process)
                                     { return process.commandLine.contains ("--juce-gtkwebkitfork-child"); });
    ASSERT_NE (child, processes.end()) << "no web view child runs";
    ASSERT_EQ (::kill (child->pid, SIGKILL), 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !isAlive (*child); }, 30000));

    EXPECT_TRUE (app->isRunning()) << "the program ended with the page's process";
    ASSERT_EQ (::kill (app->getPid(), SIGTERM), 0);
    ASSERT_TRUE (app->waitForExit()) << "the program did not end";
    EXPECT_EQ (app->getExitCode(), 0);

    for (const auto& process : processes)
        if (isAlive (process))
            ::kill (process.pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P (Endings, WebViewChildEndToEndTest,
                          ::testing::Values (Ending{"Killed", SIGKILL, 128 + SIGKILL},
                                             Ending{"Crashed", SIGSEGV, 128 + SIGSEGV},
                                             Ending{"QuitInOrder", SIGTERM, 0}),
                          [] (const ::testing::TestParamInfo<Ending>& ending)
                          { return std::string (ending.param.name); });
