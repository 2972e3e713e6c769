/*
 * Runs one test of this same executable in a child process and ends it with SIGKILL at a chosen
 * point. Parent and child share only two environment variables and a marks file: the child appends
 * one line per finished step, and runAndKill polls that file to decide when to strike. The file is
 * deleted before the child starts, so marks of an earlier run with the same number cannot count.
 * Output, errors and marks are collected once the child is gone.
 */
#include "sv_killed_runs.h"

#include "sv_child_program.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace svtest
{
namespace
{
constexpr const char* folderVariable = "SV_KILLED_RUN_FOLDER";
constexpr const char* runVariable = "SV_KILLED_RUN_NUMBER";

juce::File marksFile (const juce::File& folder, int runNumber)
{
    return folder.getChildFile ("killed-run-" + juce::String (runNumber) + ".marks");
}

/** The complete lines of a marks file: a line the kill cut off has no line end yet. */
juce::StringArray completeLines (const juce::File& file)
{
    // With "a\nb\nc" on disk this gives "a" and "b"; the unfinished "c" is dropped.
    const auto text = file.loadFileAsString();
    auto lines = juce::StringArray::fromTokens (text.upToLastOccurrenceOf ("\n", false, false), "\n", {});

    // When no line end is found, upToLastOccurrenceOf returns the whole text, so a lone unfinished
    // line would otherwise pass as complete.
    if (!text.containsChar ('\n'))
        lines.clear();

    return lines;
}

/** Whether the child has ended; its wait status goes to the status given. */
bool hasEnded (pid_t pid, int& status)
{
    // waitpid gives 0 while the child runs, leaving the status unset. A true answer also reaps the
    // child, so its id must not be waited for or signalled afterwards.
    return ::waitpid (pid, &status, WNOHANG) == pid;
}

/** How a child that ended by itself ended, for the report of a run that was never killed. */
juce::String describeEnd (int status)
{
    if (WIFEXITED (status))
        return "the child ended by itself with exit code " + juce::String (WEXITSTATUS (status));

    if (WIFSIGNALED (status))
        return "the child was ended by signal " + juce::String (WTERMSIG (status)) + " (" +
               juce::String (::strsignal (WTERMSIG (status))) + ") from elsewhere";

    return "the child ended with wait status " + juce::String (status);
}
} // namespace

KilledRun runAndKill (const juce::String& childTest, const juce::File& folder, int runNumber, int marksBeforeKill,
                      int maxPauseMicroseconds, juce::Random& random, std::function<bool()> moment)
{
    KilledRun result;
    const auto marks = marksFile (folder, runNumber);
    marks.deleteFile();

    const auto output = folder.getChildFile ("killed-run-" + juce::String (runNumber) + ".out");
    const auto errors = folder.getChildFile ("killed-run-" + juce::String (runNumber) + ".err");
    const auto pid = spawnProgram (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=" + childTest}, output, errors,
        {{folderVariable, folder.getFullPathName().toStdString()}, {runVariable, std::to_string (runNumber)}});

    if (pid == 0)
    {
        result.output = "the child could not be started";
        return result;
    }

    bool ended = false, momentCameAtKill = false;
    int status = 0;
    // No count equals -1, so the first pass starts the one-minute clock even with no marks yet.
    auto lastMarkCount = -1;
    auto lastProgress = juce::Time::getMillisecondCounter();

    for (;;)
    {
        // Asked before the marks are counted: a child found ended here is reported as not killed,
        // even if it marked enough steps.
        if (hasEnded (pid, status))
        {
            ended = true;
            break;
        }

        const auto count = completeLines (marks).size();

        if (count >= marksBeforeKill)
            break;

        // Only a changed count restarts the minute, so a slow child may run for long as long as it
        // keeps marking.
        if (count != lastMarkCount)
        {
            lastMarkCount = count;
            lastProgress = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - lastProgress > 60000)
        {
            break; // stuck: killed all the same, and reported as not killed when asked
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    if (!ended)
    {
        bool momentCame = true;

        if (moment != nullptr)
        {
            const auto start = juce::Time::getMillisecondCounter();

            // The moment is asked first, so once it has come the child's end is no longer checked.
            // If the child ends while waiting, ended is set here and the kill below is skipped.
            while (!(momentCame = moment()) && !(ended = hasEnded (pid, status))
                   && juce::Time::getMillisecondCounter() - start < 60000)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        else if (maxPauseMicroseconds > 0)
        {
            // nextInt leaves out its upper bound: a maximum of 500 pauses for 0 to 499
            // microseconds.
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (maxPauseMicroseconds)));
        }

        if (!ended)
        {
            momentCameAtKill = momentCame;
            // Marks are counted again because a stuck child also arrives here: with 2 marks of 3
            // asked for, it is killed but the result stays false.
            result.killed = momentCame && completeLines (marks).size() >= marksBeforeKill;
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    // Read after the child has been reaped, so the list is final; it can hold more marks than were
    // asked for, from steps finished during the pause.
    result.marks = completeLines (marks);
    result.output = output.loadFileAsString() + errors.loadFileAsString();

    if (ended)
        result.output << "\n(" << describeEnd (status) << ")\n";
    else if (!result.killed)
        result.output << "\n(killed at the limit: " << result.marks.size() << " of " << marksBeforeKill
                      << " marks, and the moment " << (momentCameAtKill ? "came" : "never came") << ")\n";

    // The per-process folder the child's test main made: a killed child cannot remove it.
    juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("sonivault-tests")
        .getChildFile ("process-" + juce::String ((int)pid))
        .deleteRecursively();

    return result;
}

juce::String sqliteIntegrityCheck (const juce::File& database)
{
    // sqlite3 would open a missing file as a new, empty database and call it sound.
    if (!database.existsAsFile())
        return "no file " + database.getFullPathName();

    juce::ChildProcess process;

    if (!process.start (juce::StringArray{"sqlite3", database.getFullPathName(), "PRAGMA integrity_check"}))
        return "sqlite3 could not be started";

    // Reading to the end of the output comes before the wait, so the program cannot stall on a
    // full pipe.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    return output.trim();
}

juce::File killedRunFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (folderVariable, {});
    return path.isEmpty() ? juce::File() : juce::File (path);
}

int killedRunNumber()
{
    // Outside a child run this is 0, the same as the first run's number; only killedRunFolder()
    // tells the two apart.
    return juce::SystemStats::getEnvironmentVariable (runVariable, "0").getIntValue();
}

void markKilledRunStep (const juce::String& line)
{
    // One write of the whole line, appended: a kill leaves it whole or leaves none of it.
    const auto text = (line + "\n").toStdString();
    const auto fd = ::open (marksFile (killedRunFolder(), killedRunNumber()).getFullPathName().toRawUTF8(),
                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    if (fd < 0)
        return;

    [[maybe_unused]] const auto written = ::write (fd, text.data(), text.size());
    ::close (fd);
}

} // namespace svtest
