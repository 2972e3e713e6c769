// The list of running plug-in instances, made from a folder of port files.

#include "testhost_process.h"

#include <audition/remote_preview_player_manager.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace
{
/** Counts finished scans and notes whether each ran on the manager's own thread. */
class ScanRecorder : public RemotePreviewPlayerManager::Listener
{
public:
    // Runs on the manager's thread while the test reads from its own, hence the atomics. The flag
    // can only go down: one call from another thread leaves it false for good.
    void pluginListChanged() override
    {
        auto* thread = juce::Thread::getCurrentThread();
        onManagerThread = onManagerThread && thread != nullptr &&
                          thread->getThreadName() == "RemotePreviewPlayer Manager";
        // Raised last, so a test that sees the new count also sees the flag of that scan.
        ++numScans;
    }

    std::atomic<int> numScans{0};
    std::atomic<bool> onManagerThread{true};
};

// The name goes into the attribute as it is, so it must not contain characters that XML reserves,
// such as a quote or an ampersand.
juce::String portFileText (int port, const juce::String& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin-info name=\"" + name +
           "\" daw=\"Test DAW\" port=\"" + juce::String (port) + "\" creation-time=\"1700000000000\"/>\n";
}

/** A port nobody listens on any more. */
int makeDeadPort()
{
    // Port 0 lets the system pick a free one. The number has to be read before the close, since a
    // closed socket has no port to ask for.
    juce::StreamingSocket socket;
    EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

/**
    A loopback port whose listener never accepts and whose queue is full, so that a further
    connection neither succeeds nor is refused: a probe of it waits for its whole time-out.
*/
class FullPort
{
public:
    FullPort()
    {
        // A failed call below leaves port at 0 and full at false, which the test takes as a reason
        // to skip.
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        // The address carries port 0, so bind lets the system choose and getsockname writes the
        // chosen port back. A backlog of 0 asks for the shortest queue the system offers.
        if (listener < 0 || ::bind (listener, (sockaddr*)&address, length) != 0 || ::listen (listener, 0) != 0 ||
            ::getsockname (listener, (sockaddr*)&address, &length) != 0)
            return;

        port = ntohs (address.sin_port);

        // Fill the queue until a connection attempt is left waiting.
        for (int i = 0; i < 8 && !full; ++i)
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
            ::fcntl (fd, F_SETFL, O_NONBLOCK);
            // Kept open until the destructor runs, because these connections are what fills the
            // queue.
            clients.push_back (fd);
            ::connect (fd, (sockaddr*)&address, sizeof (address));

            pollfd writable{fd, POLLOUT, 0};
            // The connect does not block, and a socket becomes writable once its attempt has
            // succeeded or failed. A poll that returns 0 after 200 ms has seen neither, so the
            // attempt is waiting and the queue is full. If all eight get through, full stays
            // false.
            full = ::poll (&writable, 1, 200) == 0;
        }
    }

    ~FullPort()
    {
        for (auto fd : clients)
            ::close (fd);

        // Still -1 if the socket could not be made.
        if (listener >= 0)
            ::close (listener);
    }

    int port = 0;
    bool full = false;

private:
    int listener = -1;
    std::vector<int> clients;
};

class RemotePreviewPlayerManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (live.createListener (0, "127.0.0.1"));
        // The port folder does not exist yet at this point; the first test checks that the manager
        // has made it.
        manager = std::make_unique<RemotePreviewPlayerManager> (ports);
        manager->addListener (&recorder);
    }

    void TearDown() override
    {
        // The manager goes while the recorder and the folder still exist.
        manager->removeListener (&recorder);
        manager.reset();
    }

    void write (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (ports.getChildFile (name).replaceWithText (text));
    }

    /** Asks for one scan and waits until it has been reported. */
    void scan()
    {
        // Read before the request, so a scan that finishes at once is not missed. A fatal
        // assertion leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // as well.
        const int before = recorder.numScans;
        manager->rescan();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numScans > before; }));
    }

    // Declared first and so destroyed last, after the manager that works inside it.
    svtest::TempFolder folder;
    const juce::File ports{folder / "plugin-ports"};
    juce::StreamingSocket live; // accepts nothing itself: a probe's connection waits in its backlog
    ScanRecorder recorder;
    std::unique_ptr<RemotePreviewPlayerManager> manager;
};

TEST_F (RemotePreviewPlayerManagerTest, ListsLiveXmlFilesOnlyAndDeletesTheFilesOfGoneInstances)
{
    EXPECT_TRUE (ports.isDirectory()) << "the manager creates its folder";

    const auto livePort = live.getBoundPort();
    // Names a port that answers, like a.xml, so the ending alone keeps this file and c.XML off the
    // list.
    write ("a.xml", portFileText (livePort, "Sonivault Plugin 1"));
    write ("b.txt", portFileText (livePort, "not a port file"));
    write ("c.XML", portFileText (livePort, "wrong case"));
    write ("dead.xml", portFileText (makeDeadPort(), "Sonivault Plugin 2"));

    // Unreadable: a fresh one may still be being filled by its instance, an old one is stale.
    write ("filling.xml", "");
    write ("broken.xml", "<plugin-info port=");
    // The file was written a moment ago, so its time is set back to make it pass for an old one.
    ASSERT_TRUE (ports.getChildFile ("broken.xml")
                     .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1)));

    // A link to a file elsewhere: neither it nor what it points to is deleted.
    const auto outside = folder / "outside.xml";
    // Points to a dead port on purpose: treated as an ordinary port file, the link would be
    // deleted like dead.xml.
    ASSERT_TRUE (outside.replaceWithText (portFileText (makeDeadPort(), "elsewhere")));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          ports.getChildFile ("link.xml").getFullPathName().toRawUTF8()),
               0);

    ASSERT_NO_FATAL_FAILURE (scan());

    const auto plugins = manager->getPlugins();
    // Fatal, because the lines below read the first entry.
    ASSERT_EQ (plugins.size(), 1u);
    EXPECT_EQ (manager->getNumPlugins(), 1);
    EXPECT_EQ (plugins[0].name, "Sonivault Plugin 1");
    EXPECT_EQ (plugins[0].port, livePort);
    EXPECT_EQ (plugins[0].host, "Test DAW");
    EXPECT_EQ (plugins[0].creationTime, (juce::int64)1700000000000);

    EXPECT_TRUE (ports.getChildFile ("a.xml").existsAsFile());
    EXPECT_TRUE (ports.getChildFile ("b.txt").existsAsFile());
    EXPECT_TRUE (ports.getChildFile ("c.XML").existsAsFile());
    EXPECT_FALSE (ports.getChildFile ("dead.xml").exists());
    EXPECT_TRUE (ports.getChildFile ("filling.xml").existsAsFile());
    EXPECT_FALSE (ports.getChildFile ("broken.xml").exists());
    // Asks about the link itself; a plain check for existence would follow it and speak of the
    // file outside.
    EXPECT_TRUE (ports.getChildFile ("link.xml").isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());

    EXPECT_TRUE (recorder.onManagerThread);
}

TEST_F (RemotePreviewPlayerManagerTest, AScanOfAnEmptyFolderEmptiesTheListAndStillTellsTheListeners)
{
    write ("a.xml", portFileText (live.getBoundPort(), "Sonivault Plugin 1"));
    ASSERT_NO_FATAL_FAILURE (scan());
    ASSERT_EQ (manager->getNumPlugins(), 1);

    // The instance goes away: its server stops answering and its file goes with it.
    live.close();
    ASSERT_TRUE (ports.getChildFile ("a.xml").deleteFile());
    const int before = recorder.numScans;
    ASSERT_NO_FATAL_FAILURE (scan());

    // scan() depends on this report: if an empty folder brought no call, it would wait in vain and
    // fail.
    EXPECT_EQ (recorder.numScans, before + 1);
    EXPECT_EQ (manager->getNumPlugins(), 0);
    EXPECT_TRUE (manager->getPlugins().empty());
}

TEST_F (RemotePreviewPlayerManagerTest, AFileWrittenIntoTheFolderBringsAScanThroughTheWatcher)
{
    // No rescan() is called in this test, so the scan has to come from the change in the folder.
    const int before = recorder.numScans;
    write ("a.xml", portFileText (live.getBoundPort(), "Sonivault Plugin 1"));

    // The timer's work: deliver the watcher's changes, which start a scan.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Called again on each turn because the watcher may learn of the file some time after
            // it was written.
            manager->timerCallback();
            // A finished scan alone is not enough, as it may have looked before the file was in
            // place; the list must show the entry too.
            return recorder.numScans > before && manager->getNumPlugins() == 1;
        }));
}

// The list is read on the message thread: it must not wait for a scan's probes.
TEST_F (RemotePreviewPlayerManagerTest, TheLastListStaysReadableWhileAScanWaitsForAProbe)
{
    // Listed by a complete scan first, so there is a last list to read while the next scan is held
    // up.
    write ("b.xml", portFileText (live.getBoundPort(), "Sonivault Plugin 2"));
    ASSERT_NO_FATAL_FAILURE (scan());
    ASSERT_EQ (manager->getNumPlugins(), 1);

    FullPort slow;

    if (!slow.full)
        GTEST_SKIP() << "the system accepted every connection; no probe can be made to wait";

    write ("a.xml", portFileText (slow.port, "Sonivault Plugin 1"));
    write ("c.xml", portFileText (live.getBoundPort(), "Sonivault Plugin 3"));
    const int before = recorder.numScans;
    manager->rescan();

    // Well inside the probe of a.xml, which takes its whole time-out.
    juce::Thread::sleep (200);
    const auto during = manager->getPlugins();
    // Neither the waiting a.xml nor the live c.xml shows yet: the list stays that of the previous
    // scan until the new one is complete.
    ASSERT_EQ (during.size(), 1u);
    EXPECT_EQ (during[0].name, "Sonivault Plugin 2");

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numScans > before; }));
    const auto after = manager->getPlugins();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].name, "Sonivault Plugin 2");
    EXPECT_EQ (after[1].name, "Sonivault Plugin 3");
    EXPECT_FALSE (ports.getChildFile ("a.xml").exists()) << "a port that does not answer in time is gone";
}

TEST_F (RemotePreviewPlayerManagerTest, ARemovedListenerIsNotCalledAgain)
{
    ScanRecorder other;
    manager->addListener (&other);
    // A second entry for the same listener would make the count below 2.
    manager->addListener (&other);
    ASSERT_NO_FATAL_FAILURE (scan());
    EXPECT_EQ (other.numScans, 1) << "added once";

    manager->removeListener (&other);
    ASSERT_NO_FATAL_FAILURE (scan());
    // scan() waits on the fixture's own recorder, so a second scan did finish although this
    // listener was not called.
    EXPECT_EQ (other.numScans, 1);
}

TEST (RemotePreviewPlayerManagerFolder, AFolderThatCannotBeMadeIsLoggedAndTheManagerGoesOn)
{
    svtest::TempFolder folder, logFolder;
    // Stands before the manager, whose line about the folder is looked for in this log afterwards.
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify;

    // An ordinary file cannot have children, so making a folder beneath it fails whatever rights
    // the test runs with.
    const auto blocker = folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder's parent should be"));
    const auto ports = blocker.getChildFile ("plugin-ports");

    ScanRecorder recorder;
    {
        // The inner block ends the manager before the log is read, while the recorder outside it
        // lives on.
        RemotePreviewPlayerManager manager (ports);
        manager.addListener (&recorder);
        manager.rescan();
        // Even without a folder a scan finishes and is reported, with nothing in the list.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numScans > 0; }));
        EXPECT_EQ (manager.getNumPlugins(), 0);
        manager.removeListener (&recorder);
    }

    const auto lines = svtest::usageLogLinesWith (logFolder.get(), "Could not create folder");
    // One line covers the manager's start and the scan together; the scan does not add a second.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains (ports.getFullPathName())) << lines[0];
}

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
TEST (RemotePreviewPlayerManagerWithPlugin, ListsTheInstanceRunningInAHost)
{
    svtest::TempFolder folder;
    auditiontest::PluginInHost host (folder.get(), {"--seconds", "300"});
    // Scanning before the instance has written its port file would find an empty folder.
    ASSERT_NO_FATAL_FAILURE (host.waitForPortFile());

    RemotePreviewPlayerManager manager (host.getPortFolder());
    ScanRecorder recorder;
    manager.addListener (&recorder);
    manager.rescan();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.numScans > 0; }));
    // The recorder is destroyed before the manager, which was declared first, so it is removed as
    // soon as it has done its work.
    manager.removeListener (&recorder);

    const auto plugins = manager.getPlugins();
    ASSERT_EQ (plugins.size(), 1u);
    // Compares the start of the name alone, since what follows is the instance's own choice.
    EXPECT_TRUE (plugins[0].name.startsWith ("Sonivault Plugin "));
    EXPECT_GT (plugins[0].port, 0);
    EXPECT_GT (plugins[0].creationTime, 0);
}
#endif
} // namespace
