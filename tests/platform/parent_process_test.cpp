#include <common/sv_test_support.h>
#include <process/sv_parent_process.h>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Waits for a process of this test to end and gives its wait status. The limit only keeps a
    broken run from hanging the test; a process still running then is killed.
*/
int waitForEnd (pid_t pid)
{
    int status = 0;
    pid_t ended = 0;

    svtest::pumpMessagesUntil (
        [&]
        {
            ended = ::waitpid (pid, &status, WNOHANG);
            return ended != 0;
        },
        30000);

    if (ended == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        ADD_FAILURE() << "process " << pid << " did not end";
    }

    return status;
}

/** Runs the call in a process of its own, as the web view's child runs it, and gives its
    answer: 1 true, 0 false.
*/
int answerInAChild (int pipeFromParent)
{
    const auto pid = ::fork();

    if (pid == 0)
        ::_exit (sv::endWithParentProcess (pipeFromParent) ? 1 : 0);

    const auto status = waitForEnd (pid);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (ParentProcess, APipeWithoutWritersTellsThatTheParentHasGone)
{
    struct Case
    {
        const char* name;
        bool writerOpen, commandWaiting;
        int expected;
    };

    const Case cases[] = {
        {"the parent holds the pipe", true, false, 1},
        {"the parent holds the pipe and has written", true, true, 1},
        {"the parent has gone", false, false, 0},
        {"the parent has gone after writing a command", false, true, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int ends[2];
        ASSERT_EQ (::pipe (ends), 0);

        if (c.commandWaiting)
        {
            ASSERT_EQ (::write (ends[1], "goToURL", 7), 7);
        }

        if (!c.writerOpen)
            ::close (ends[1]);

        EXPECT_EQ (answerInAChild (ends[0]), c.expected);

        ::close (ends[0]);

        if (c.writerOpen)
            ::close (ends[1]);
    }

    // Without a pipe to look at, only the signal is set up.
    EXPECT_EQ (answerInAChild (-1), 1);
}

TEST (ParentProcess, TheChildEndsWhenItsParentIsKilled)
{
    // This test becomes the orphan's new parent, so that it can see how the orphan ends.
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);

    int report[2], commands[2];
    ASSERT_EQ (::pipe (report), 0);
    ASSERT_EQ (::pipe (commands), 0);

    const auto parent = ::fork();

    if (parent == 0)
    {
        // The parent starts the child and waits to be killed, holding the child's command pipe
        // open as the program does. The child tells the test its number once it is set up.
        if (::fork() == 0)
        {
            if (!sv::endWithParentProcess (commands[0]))
                ::_exit (3);

            const auto self = ::getpid();
            [[maybe_unused]] const auto written = ::write (report[1], &self, sizeof (self));

            for (;;)
                ::pause();
        }

        for (;;)
            ::pause();
    }

    ::close (report[1]);
    ::close (commands[0]);

    // The test's own copy of the write end would keep the pipe open: only the parent's counts.
    ::close (commands[1]);

    pid_t child = 0;
    ASSERT_EQ (::read (report[0], &child, sizeof (child)), (ssize_t)sizeof (child));
    ::close (report[0]);

    ASSERT_EQ (::kill (parent, SIGKILL), 0);
    const auto parentStatus = waitForEnd (parent);
    EXPECT_TRUE (WIFSIGNALED (parentStatus) && WTERMSIG (parentStatus) == SIGKILL);

    const auto childStatus = waitForEnd (child);
    EXPECT_TRUE (WIFSIGNALED (childStatus) && WTERMSIG (childStatus) == SIGKILL)
        << "the child ended with status " << childStatus;

    ::prctl (PR_SET_CHILD_SUBREAPER, 0);
}
