/*
 * Checks how instances that share a folder settle which one is primary, and how later starts pass
 * it their command lines. Received supplies the callback and records what arrives: a test sends
 * with sendToPrimary, pumps messages until the expected lines are in, then reads them. The last
 * test removes a primary by destroying it, kills a child process that holds the lock file, and
 * expects a new instance to take over.
 */
#include <common/sv_test_support.h>
#include <instance/sv_single_instance.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Collects the command lines a primary instance receives. */
struct Received
{
    // The lambda keeps a bare pointer to this object, so a Received must outlive the
    // SingleInstance it is given to. The tests declare it first, and destruction runs in reverse
    // order.
    sv::SingleInstance::CommandLineCallback callback()
    {
        return [this] (const juce::String& line)
        {
            // One delivery on another thread leaves the flag false, whatever follows.
            onMessageThread =
                onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            lines.add (line);
        };
    }

    juce::StringArray lines;
    bool onMessageThread = true;
};
} // namespace

TEST (SingleInstance, OnlyTheFirstInstanceOfAFolderIsPrimary)
{
    svtest::TempFolder folderA, folderB;
    Received received;

    sv::SingleInstance first (folderA.get(), received.callback());
    sv::SingleInstance second (folderA.get(), received.callback());
    sv::SingleInstance elsewhere (folderB.get(), received.callback());

    EXPECT_TRUE (first.isPrimary());
    EXPECT_FALSE (second.isPrimary());
    EXPECT_TRUE (elsewhere.isPrimary());
}

TEST (SingleInstance, LaterStartsHandTheirCommandLinesToThePrimary)
{
    svtest::TempFolder folder;
    Received received;
    sv::SingleInstance primary (folder.get(), received.callback());
    ASSERT_TRUE (primary.isPrimary());

    EXPECT_TRUE (sv::SingleInstance::sendToPrimary (folder.get(), "sonivault://search?q=kick"));
    EXPECT_TRUE (
        sv::SingleInstance::sendToPrimary (folder.get(), "\"/home/me/My Loops/beat.svsession\" --test"));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return received.lines.size() == 2; }));
    EXPECT_EQ (received.lines[0], "sonivault://search?q=kick");
    EXPECT_EQ (received.lines[1], "\"/home/me/My Loops/beat.svsession\" --test");
    EXPECT_TRUE (received.onMessageThread);
}

TEST (SingleInstance, NothingIsDeliveredWithoutAPrimaryOrForAnOversizedLine)
{
    svtest::TempFolder folder;
    EXPECT_FALSE (sv::SingleInstance::sendToPrimary (folder.get(), "sonivault://library", 500));

    Received received;
    sv::SingleInstance primary (folder.get(), received.callback());
    EXPECT_FALSE (
        sv::SingleInstance::sendToPrimary (folder.get(), juce::String::repeatedString ("x", 70000), 500));

    // A line accepted by mistake needs the message loop to arrive, so without this wait the empty
    // list would prove nothing.
    svtest::pumpMessagesFor (50);
    EXPECT_TRUE (received.lines.isEmpty());
}

TEST (SingleInstance, APrimaryThatWentAwayLeavesTheFolderFree)
{
    svtest::TempFolder folder;

    {
        Received gone;
        sv::SingleInstance primary (folder.get(), gone.callback());
        ASSERT_TRUE (primary.isPrimary());
    }

    // A primary that was killed outright: its lock goes with the process.
    const auto lockPath = folder.get().getChildFile ("instance.lock").getFullPathName();
    const auto pid = ::fork();

    if (pid == 0)
    {
        const int handle = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT, 0600);
        ::flock (handle, LOCK_EX);
        ::raise (SIGKILL);
        ::_exit (0);
    }

    // waitpid returns once the child is dead, so its lock is released before the next instance
    // tries. A child that reached _exit would not count as signalled.
    int status = 0;
    ::waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFSIGNALED (status));

    Received received;
    sv::SingleInstance next (folder.get(), received.callback());
    EXPECT_TRUE (next.isPrimary());
    EXPECT_TRUE (sv::SingleInstance::sendToPrimary (folder.get(), "sonivault://library"));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return received.lines.size() == 1; }));
}
