// The real queue sending real edits to the stand-in web service: what each kind of answer does to
// a row, and that edits which reached server_queue.db end up on the service exactly as if each
// had been sent once, however often the process is killed on the way.

#include <api/api_test_helpers.h>
#include <common/sv_test_support.h>

#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

using namespace svapitest;
using svtest::pumpMessagesUntil;

namespace
{
// Builds the same id in every process from three numbers, so parent, child and reference run agree
// without exchanging ids. Group 3, run 1, index 4 ends in 1*1000+4 = 1004, hex 3ec. Ids stay
// distinct within a group as long as index is below 1000.
juce::Uuid numberedUuid (int group, int run, int index)
{
    return juce::Uuid (
        juce::String::formatted ("%08x-2222-4333-8444-%012x", 0xd0000000 + group, run * 1000 + index));
}

const juce::Uuid folderUuid = numberedUuid (0, 0, 0);
// Wraps over the four prepared items, so callers can pass a growing number: 14 gives item 2 and 16
// gives item 0. The preset tags wrap the same way over three.
juce::Uuid itemUuid (int index)
{
    return numberedUuid (1, 0, index % 4);
}
juce::Uuid presetTagUuid (int index)
{
    return numberedUuid (2, 0, index % 3);
}
// Does not wrap: index is the unit number, so every run creates tags of its own and never meets
// those of another run.
juce::Uuid runTagUuid (int run, int index)
{
    return numberedUuid (3, run, index);
}

svsdk::SvTag tagRecord (const juce::Uuid& uuid, const juce::String& name)
{
    svsdk::SvTag tag;
    tag.uuid = uuid;
    tag.name = name;
    tag.colour = juce::Colour (0xff336699);
    return tag;
}

juce::String text (const juce::Uuid& uuid)
{
    return ServerQueueAction::uuidToText (uuid);
}

/** What every run starts from: a folder of four items and three tags. */
::testing::AssertionResult prepareService (GenericApi& api)
{
    if (api.createCloudItem (text (folderUuid), {}, "Folder") != ServerOutcome::success)
        return ::testing::AssertionFailure() << "the folder was not created";

    for (int i = 0; i < 4; ++i)
        if (api.createCloudItem (text (itemUuid (i)), text (folderUuid),
                                 "item " + juce::String (i) + ".wav") != ServerOutcome::success)
            return ::testing::AssertionFailure() << "item " << i << " was not created";

    // The preset tags are created by performing the queue's own action directly on the api, so
    // preparation leaves no rows in a queue.
    for (int i = 0; i < 3; ++i)
        if (ServerQueueActionCreateTag (tagRecord (presetTagUuid (i), "preset " + juce::String (i)))
                .perform (api, nullptr) != ServerOutcome::success)
            return ::testing::AssertionFailure() << "tag " << i << " was not created";

    return ::testing::AssertionSuccess();
}

/** A run's edits, in the order they are queued: a tag created and renamed (priority 2), and an
    item's tempo set, an item tagged and an item renamed (priority 8). Later edits overwrite
    earlier ones, so the service's end state also shows the order in which they arrived.
*/
std::vector<std::unique_ptr<ServerQueueAction>> editsOfRun (int run, int units)
{
    // The result depends on run and units alone, so the reference pass can rebuild exactly what a
    // child queued. Every fourth unit yields two edits: 16 units give 20 edits, 24 units give 30.
    std::vector<std::unique_ptr<ServerQueueAction>> edits;

    for (int i = 0; i < units; ++i)
    {
        const auto label = juce::String (run) + "." + juce::String (i);

        switch (i % 4)
        {
            case 0:
                edits.push_back (std::make_unique<ServerQueueActionCreateTag> (
                    tagRecord (runTagUuid (run, i), "draft " + label)));
                // Follows the creation of the same tag at the same priority. A final name starting
                // with "draft" would mean the rename was lost or overtaken.
                edits.push_back (std::make_unique<ServerQueueActionUpdateTag> (
                    tagRecord (runTagUuid (run, i), "tag " + label)));
                break;
            case 1:
                // Within a run, all tempo edits hit one item, as i grows by 4 and the item wraps
                // at 4. The value names its origin: run 1, unit 13 gives 60+50+13 = 123. Runs are
                // 50 apart, so with fewer than 50 units no two runs write the same tempo.
                edits.push_back (std::make_unique<ServerQueueActionSetAttribute> (
                    itemUuid (run + i), "bpm", juce::String (60 + run * 50 + i)));
                break;
            case 2:
                // The item stays the same within a run while the tag cycles: in run 1, units 2, 6,
                // 10 and 14 put preset tags 0, 1, 2 and 0 on item 3, so one tag is set twice.
                edits.push_back (std::make_unique<ServerQueueActionSetTagOnItem> (itemUuid (run + i),
                                                                                  presetTagUuid (run + i)));
                break;
            default:
                edits.push_back (std::make_unique<ServerQueueActionUpdateItem> (
                    itemUuid (run + i), folderUuid, "item " + label + ".wav"));
                break;
        }
    }

    return edits;
}

/** How many requests that change something the service has answered. */
int editRequests (const ApiTestServer& server)
{
    // Counts over the server's whole life, including the requests of prepareService, so a caller
    // interested in one child must subtract an earlier count. Reads and requests outside /api/ are
    // left out, which keeps polling from advancing the kill conditions.
    int count = 0;

    for (const auto& line : server.allRequestLines())
        if (line.rfind ("GET ", 0) != 0 && line.find (" /api/") != std::string::npos)
            ++count;

    return count;
}

// Short waits keep the tests quick, above all the retry step, since several cases go through a
// retry.
ServerQueue::Timing quickTiming()
{
    ServerQueue::Timing timing;
    timing.memoryQueueWaitMs = 50;
    timing.passWaitMs = 50;
    timing.disabledWaitMs = 50;
    timing.retryStepMs = 1;
    return timing;
}

//==============================================================================
class ServerQueueServiceTest : public SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        // Runs before the queue exists, so the service's starting state cannot mix with queued
        // edits. A failure here keeps the test body from running, and queue stays null, which
        // TearDown accepts.
        ASSERT_TRUE (prepareService (api()));

        auto timing = quickTiming();
        // The callbacks capture this and share lock with takeWaits and takeOpened, because the
        // queue may report while the test is reading.
        timing.onRetryWait = [this] (int priority, int outcome, int)
        {
            const std::lock_guard<std::mutex> guard (lock);
            waits.emplace_back (priority, outcome);
        };

        ServerQueue::Setup setup;
        setup.api = &api();
        setup.diskQueue =
            std::make_unique<ServerDiskQueue> (nullptr, folder / "server_queue.db", &bus, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        setup.timing = timing;
        setup.openFile = [this] (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            opened.push_back (file);
        };

        queue = std::make_unique<ServerQueue> (std::move (setup));
    }

    // The queue goes first because its callbacks use lock, waits and opened, and its disk queue
    // was given the address of bus.
    void TearDown() override { queue.reset(); }

    // Edits move from memory to disk, so memory is checked first. With the disk counted first, an
    // edit moving between the two checks could be missed by both and the queue would look empty
    // too early. Messages are pumped meanwhile; callers must assert the result.
    bool waitUntilEmpty()
    {
        auto& disk = queue->getDiskQueue();
        return pumpMessagesUntil (
            [&] {
                return queue->getNumPendingInMemory() == 0 &&
                       disk.count (2) + disk.count (4) + disk.count (8) == 0;
            });
    }

    // Hands over the recorded waits and leaves the list empty, so each case sees only its own.
    std::vector<std::pair<int, int>> takeWaits()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (waits, {});
    }

    std::vector<juce::File> takeOpened()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (opened, {});
    }

    // Reads the server's stored state instead of asking through the api, so a fault set for the
    // next request is not used up. An unknown item gives an empty string.
    juce::String nameOnService (const juce::Uuid& item)
    {
        return storedState (server())
            .getChildWithName ("cloud_items")
            .getChildWithProperty ("uuid", text (item))["name"]
            .toString();
    }

    svtest::TempFolder folder;
    SimpleMessageManager bus;
    svtest::RecordingNotify notify;
    std::mutex lock;
    std::vector<std::pair<int, int>> waits; // (priority, outcome)
    std::vector<juce::File> opened;
    std::unique_ptr<ServerQueue> queue;
};

TEST_F (ServerQueueServiceTest, TheServicesAnswerDecidesWhetherARowIsRetriedOrEnds)
{
    // An empty fault means the service answers normally. Expected waits are pairs of priority and
    // outcome, one for each failed attempt that is retried.
    struct Case
    {
        const char* name;
        juce::String fault;
        std::vector<std::pair<int, int>> waits; // before the row ended
        bool applied;
        bool errorLogOffered;
    };

    const juce::String path ("/api/cloud_items.xml");

    // Two faulty answers give two waits; the other retried faults strike once and give one. Status
    // faults are recorded as outcome 1, a dropped connection as 3. The refused cases expect no
    // wait at all: the row ends with the first answer.
    const Case cases[] = {
        {"accepted", {}, {}, true, false},
        {"two server errors", statusFault (path, 500, {}, 2), {{8, 1}, {8, 1}}, true, false},
        {"API switched off", statusFault (path, 555), {{8, 1}}, true, false},
        {"service unavailable", statusFault (path, 503), {{8, 1}}, true, false},
        {"connection dropped", dropFault (path), {{8, 3}}, true, false},
        {"refused", statusFault (path, 422), {}, false, true},
        {"unknown item", statusFault (path, 404), {}, false, true},
    };

    int take = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Read before the edit is queued, as a refused edit must leave this name in place. The
        // numbered new names differ in every case, so a name left by an earlier case cannot pass
        // for the new one.
        const auto previous = nameOnService (itemUuid (0));
        const auto newName = "take " + juce::String (++take) + ".wav";

        // Set before the edit is added, since the queue starts sending on its own.
        if (c.fault.isNotEmpty())
            server().setFault (c.fault);

        queue->addAction (std::make_unique<ServerQueueActionUpdateItem> (itemUuid (0), folderUuid, newName));
        // Works for refused edits too, because a refusal also removes the row.
        ASSERT_TRUE (waitUntilEmpty());

        EXPECT_EQ (takeWaits(), c.waits);
        EXPECT_EQ (nameOnService (itemUuid (0)), c.applied ? newName : previous);

        // A refusal ends the row; the user learns of it from the error log the queue offers.
        if (c.errorLogOffered)
        {
            // Each poll empties the list, so this succeeds only on a poll that finds exactly one
            // file. The wait is needed because the file may be opened after the row has gone.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return takeOpened().size() == 1; }));
            EXPECT_EQ (notify.shown.size(), 1u);
            notify.shown.clear();
        }
        else
        {
            EXPECT_TRUE (notify.shown.empty());
            EXPECT_TRUE (takeOpened().empty());
        }
    }
}

TEST_F (ServerQueueServiceTest, EditsOfOnePriorityArriveInTheOrderTheyWereMade)
{
    for (auto& edit : editsOfRun (1, 16))
        queue->addAction (std::move (edit));

    ASSERT_TRUE (waitUntilEmpty());

    // Units 1, 5, 9 and 13 of run 1 write tempos 111, 115, 119 and 123 to the same item, so
    // reading 123 shows that the last one arrived last.
    const auto state = storedState (server());
    const auto items = state.getChildWithName ("cloud_items");
    const auto tags = state.getChildWithName ("tags");

    // The last edit of each kind on an item wins: units 13, 14 and 15 of run 1 touch items 2, 3 and 0.
    EXPECT_EQ (items.getChildWithProperty ("uuid", text (itemUuid (14)))["bpm"].toString(), "123");
    EXPECT_EQ (items.getChildWithProperty ("uuid", text (itemUuid (16)))["name"].toString(), "item 1.15.wav");

    // Units 0, 4, 8 and 12 each created a tag as "draft" and renamed it, so the "tag" names show
    // both edits arrived in order.
    for (int i = 0; i < 16; i += 4)
        EXPECT_EQ (tags.getChildWithProperty ("uuid", text (runTagUuid (1, i)))["name"].toString(),
                   "tag 1." + juce::String (i));
}

//==============================================================================
// Durability: the queue of a child process of this program, killed with SIGKILL while it sends.

constexpr const char* serviceChildFolderVariable = "SV_QUEUE_SERVICE_CHILD_FOLDER";
constexpr const char* serviceChildRunVariable = "SV_QUEUE_SERVICE_CHILD_RUN";
constexpr const char* childUnitsVariable = "SV_QUEUE_SERVICE_CHILD_UNITS";
constexpr const char* childAuthorityVariable = "SV_QUEUE_SERVICE_CHILD_CA";
constexpr const char* childTokenBaseVariable = "SV_QUEUE_SERVICE_CHILD_TOKEN_BASE";
constexpr const char* childApiBaseVariable = "SV_QUEUE_SERVICE_CHILD_API_BASE";

// Opens, appends and closes for every line, so a line is in the file when the call returns: the
// parent can read it at once and a later kill does not take it back.
void appendProgressLine (const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out (file);
    out.writeText (line + "\n", false, false, nullptr);
}

/** Started by the test below with its variables set: signs in to the parent's stand-in, queues
    the run's edits and sends them until the queue is empty or the process is killed.
*/
TEST (ServerQueueServiceCrashChild, DISABLED_SendsUntilKilled)
{
    // The folder variable doubles as the switch: without it the test skips itself, even when
    // disabled tests are run by hand.
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (serviceChildFolderVariable, {}));

    if (folder == juce::File())
        GTEST_SKIP() << "runs only as the child of the durability test";

    const auto run = juce::SystemStats::getEnvironmentVariable (serviceChildRunVariable, "0").getIntValue();
    const auto units = juce::SystemStats::getEnvironmentVariable (childUnitsVariable, "0").getIntValue();
    const auto progress = folder.getChildFile ("progress-" + juce::String (run) + ".txt");
    // Must be the first line, ahead of anything that can fail, because the parent takes the pid
    // from it to remove this process's temporary folder.
    appendProgressLine (progress, "pid " + juce::String ((int)::getpid()));

    // The child must accept the parent's server certificate, so the parent's authority file
    // replaces the bundle before the first request. The directory is created first because
    // copyFileTo does not create it.
    const auto bundle = SslCertificateBundle::getBundleFile();
    bundle.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable (childAuthorityVariable, {}))
                     .copyFileTo (bundle));

    // Addresses and login are stored before the api object is created, so that its sign-in goes to
    // the parent's server with the test account.
    SonivaultApi::ServiceAddresses addresses;
    addresses.tokenAddress = SvURL (juce::SystemStats::getEnvironmentVariable (childTokenBaseVariable, {}));
    addresses.apiAddress = SvURL (juce::SystemStats::getEnvironmentVariable (childApiBaseVariable, {}));
    addresses.webAddress = addresses.tokenAddress;
    SonivaultApi::setServiceAddresses (0, addresses);
    SonivaultApi::setServiceAddresses (3, addresses);
    storeLogin (user, password);

    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    api.loginWithStoredCredentials();
    ASSERT_TRUE (waitUntilReady (api));
    ASSERT_EQ (api.loginState.load(), GenericApi::loggedIn);

    ServerQueue::Setup setup;
    setup.api = &api;
    // All children open the same database in the shared folder, which is how one picks up the rows
    // its killed predecessor left.
    setup.diskQueue =
        std::make_unique<ServerDiskQueue> (nullptr, folder.getChildFile ("server_queue.db"), &bus, nullptr);
    setup.errorLogFolder = folder.getChildFile ("ServerQueueLogs");
    setup.openFile = [] (const juce::File&) {};
    setup.timing = quickTiming();

    auto queue = std::make_unique<ServerQueue> (std::move (setup));
    appendProgressLine (progress, "started");

    for (auto& edit : editsOfRun (run, units))
        queue->addAction (std::move (edit));

    auto& disk = queue->getDiskQueue();
    // Memory being empty means every edit has been written to the database. Only after "stored"
    // does the parent expect this run's edits to survive a kill.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return queue->getNumPendingInMemory() == 0; }, 60000));
    appendProgressLine (progress, "stored");

    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return disk.count (2) + disk.count (4) + disk.count (8) == 0; }, 120000));
    // The queue is destroyed before "drained" is written, so that line also vouches for its
    // shutdown.
    queue.reset();
    appendProgressLine (progress, "drained");
}

// Five children in turn work on one database and are killed at different moments, then a sixth
// finishes. The resulting records must equal those of a second service that got each edit once, so
// a lost edit, or a repeat that changes the result, shows up as a difference.
TEST (ServerQueueServiceCrash, EditsThatReachedTheDiskEndOnTheServiceAsIfEachWasSentOnce)
{
    const svtest::TempFolder folder;
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // killWhen sees the child's progress lines and the number of edit requests since that child
    // started. Zero units queue nothing new, so such a run sends only rows left by earlier ones.
    struct Run
    {
        const char* moment;
        int units;
        std::function<bool (const juce::StringArray& progress, int editsSinceStart)> killWhen;
    };

    // Every kill comes after the run's edits reached the disk: until then they may be lost.
    const std::vector<Run> runs{
        {"as soon as the edits are stored", 24, [] (auto& p, int) { return p.contains ("stored"); }},
        {"after a few edits were sent", 24, [] (auto& p, int n) { return p.contains ("stored") && n >= 3; }},
        {"well into the sending", 24, [] (auto& p, int n) { return p.contains ("stored") && n >= 12; }},
        {"while a restart works through", 0, [] (auto&, int n) { return n >= 2; }},
        {"again after the restart's restart", 24,
         [] (auto& p, int n) { return p.contains ("stored") && n >= 5; }},
    };

    // Kept outside the block so the records outlive the first client and server, which are gone
    // before the reference service starts.
    juce::String recordsAfterCrashes;

    {
        SignedInClient client;
        ASSERT_TRUE (client.signIn());
        ASSERT_TRUE (prepareService (*client.api));
        auto& server = client.server;

        const auto startChild = [&] (int runNumber, int units, juce::ChildProcess& child)
        {
            const std::pair<const char*, juce::String> variables[] = {
                {serviceChildFolderVariable, folder.get().getFullPathName()},
                {serviceChildRunVariable, juce::String (runNumber)},
                {childUnitsVariable, juce::String (units)},
                {childAuthorityVariable, getAuthority().ca.getFullPathName()},
                {childTokenBaseVariable, server.tokenBase()},
                {childApiBaseVariable, server.apiBase()},
            };

            // The child inherits these at start. They are removed again right after, so that
            // nothing run later in this process takes itself for a child.
            for (auto& [name, value] : variables)
                ::setenv (name, value.toRawUTF8(), 1);

            // The child test is disabled by name, hence the extra flag. The final 0 captures no
            // output, so the child cannot block on a full pipe nobody reads.
            const auto ok = child.start (juce::StringArray{executable.getFullPathName(),
                                                           "--gtest_also_run_disabled_tests",
                                                           "--gtest_filter=ServerQueueServiceCrashChild.*"},
                                         0);
            for (auto& [name, value] : variables)
                ::unsetenv (name);

            return ok;
        };

        // Gives an empty list while the child has not yet written its file, so polling may begin
        // at once.
        const auto readProgress = [&] (int runNumber)
        {
            juce::StringArray progress;
            progress.addLines (
                (folder / ("progress-" + juce::String (runNumber) + ".txt")).loadFileAsString());
            progress.removeEmptyStrings();
            return progress;
        };

        // A killed process cannot remove its own temporary folder, so the parent does it. With no
        // progress lines progress[0] is an empty string, the pid comes out empty and nothing is
        // deleted.
        const auto forgetChildFolder = [] (const juce::StringArray& progress)
        {
            const auto pid = progress[0].fromFirstOccurrenceOf ("pid ", false, false);

            if (pid.isNotEmpty())
                juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("sonivault-tests")
                    .getChildFile ("process-" + pid)
                    .deleteRecursively();
        };

        int runNumber = 0;

        for (auto& run : runs)
        {
            SCOPED_TRACE (run.moment);
            const auto editsBefore = editRequests (server);

            juce::ChildProcess child;
            ASSERT_TRUE (startChild (runNumber, run.units, child));

            bool killed = false;

            ASSERT_TRUE (pumpMessagesUntil (
                [&]
                {
                    const auto progress = readProgress (runNumber);

                    // A child that finished or died early ends the wait at once and leaves killed
                    // false, which the check below reports with its progress.
                    if (progress.contains ("drained") || !child.isRunning())
                        return true;

                    if (progress.contains ("started") &&
                        run.killWhen (progress, editRequests (server) - editsBefore))
                    {
                        killed = child.kill();
                        return true;
                    }

                    return false;
                },
                120000));

            // The next child opens the same database, so the killed one must be gone first; its
            // folder is also removed only then.
            child.waitForProcessToFinish (20000);
            forgetChildFolder (readProgress (runNumber));
            EXPECT_TRUE (killed) << "the child ended before the moment came: "
                                 << readProgress (runNumber).joinIntoString (" | ");
            // Gives each child its own progress file and tag ids. After the loop it is 5, the
            // number of the final child.
            ++runNumber;
        }

        // A last, undisturbed run works through whatever the kills left.
        juce::ChildProcess child;
        ASSERT_TRUE (startChild (runNumber, 0, child));
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        // The exit code alone is not enough, since a skipped test also exits with 0; "drained"
        // shows the child did its work.
        EXPECT_EQ (child.getExitCode(), 0u);
        const auto progress = readProgress (runNumber);
        forgetChildFolder (progress);
        EXPECT_TRUE (progress.contains ("drained")) << progress.joinIntoString (" | ");

        recordsAfterCrashes = serviceRecords (server);
    }

    // The same edits, each sent once in the order they were made, to a fresh service.
    SignedInClient reference;
    ASSERT_TRUE (reference.signIn());
    ASSERT_TRUE (prepareService (*reference.api));

    // Run 3 adds no edits but keeps its number, so run 4 gets the same labels and ids as in its
    // child. The queue may send tag edits of priority 2 ahead of item edits of priority 8; the end
    // state is the same, because item edits use only preset tags.
    for (int runNumber = 0; runNumber < (int)runs.size(); ++runNumber)
        for (auto& edit : editsOfRun (runNumber, runs[(size_t)runNumber].units))
            ASSERT_EQ (edit->perform (*reference.api, nullptr), ServerOutcome::success)
                << edit->toStoredText();

    // Keeps two equally empty or cut-off records from passing as equal: units 20 and 23 are the
    // last of run 4 to rename a tag and an item.
    EXPECT_TRUE (recordsAfterCrashes.contains ("tag 4.20") && recordsAfterCrashes.contains ("item 4.23.wav"))
        << recordsAfterCrashes;
    EXPECT_EQ (recordsAfterCrashes, serviceRecords (reference.server));
}
} // namespace
