// The collections store killed with SIGKILL at random moments while it is written: a child process
// of this program runs the store as the application does, synchronising with the stand-in service
// on loopback and making the user's collection edits, and is killed again and again. After each
// kill every database must pass SQLite's integrity check, the store must open on what the kill
// left, and every edit the child saw done must be in the store, still queued for the service or
// already on the service (whose next synchronisation brings it back).

#include <common/sv_message_pump.h>
#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>

#include <api/api_test_server.h>
#include <collections/sv_collections.h>
#include <collections/sv_undoable_collection_edits.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_action.h>
#include <sync/sv_account_information.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace collectionskill
{
using svtest::pumpMessagesUntil;

constexpr const char* folderVariable = "SV_COLLECTIONS_KILL_FOLDER";
constexpr const char* runVariable = "SV_COLLECTIONS_KILL_RUN";
constexpr const char* editsVariable = "SV_COLLECTIONS_KILL_EDITS";
constexpr const char* authorityVariable = "SV_COLLECTIONS_KILL_CA";
constexpr const char* tokenBaseVariable = "SV_COLLECTIONS_KILL_TOKEN_BASE";
constexpr const char* apiBaseVariable = "SV_COLLECTIONS_KILL_API_BASE";

/** One of the demo account's collections, whose items the edits add to the new collections. */
const juce::Uuid lowEndId{"c2a95f38-7e16-4b0d-9c43-8f5e21a6d047"};

/** Waits are for the network and the queue's threads on a loaded machine. */
constexpr int networkWaitMs = 60000;

/** The collections each killed run creates and edits. */
constexpr int collectionsPerRun = 4;

/** The killed runs; each kill lands at a moment drawn at random. */
constexpr int killedRuns = 21;

void appendLine (const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out (file);
    out.writeText (line + "\n", false, false, nullptr);
}

/** The complete lines of a progress file: a line cut by the kill does not count. */
juce::StringArray completeLines (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    if (!text.endsWith ("\n") && !lines.isEmpty())
        lines.remove (lines.size() - 1);

    lines.removeEmptyStrings();
    return lines;
}

/** The per-user data folder of every run, so that each finds the collection databases of the last. */
juce::File dataFolderOf (const juce::File& folder)
{
    return folder.getChildFile ("data");
}

/** The catalogue stays empty: it is refused the download. */
struct NoTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** The items the service lists for a collection, records and all (the first page is enough). */
std::vector<CloudItemData> serviceItemRecords (GenericApi& api, const juce::Uuid& collection)
{
    GenericApi::SvCollectionLocalSampleDatabaseSpecification list (collection, 0);
    int pagesCount = 1, totalCount = 0;
    std::vector<CloudItemData> records, files;

    if (api.downloadPage (1, pagesCount, totalCount, records, list, nullptr) != ServerOutcome::success)
        return {};

    for (auto& record : records)
        if (!record.isDirectory && record.deleted == 0)
            files.push_back (record);

    return files;
}

//==============================================================================
/**
    Started by the test below with its variables set: the store, the library and the sync queue as
    the start-up wires them, signed in to the parent's stand-in. The run creates its collections and
    edits them (renames, items added and taken out, some deleted) while the service's collections
    come in, noting each edit in its progress file when it starts and once it returned, then works
    until its queue is empty and two more synchronisations ran, unless it is killed first.
*/
TEST (CollectionsKillChild, DISABLED_SynchronisesAndEditsUntilKilled)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (folderVariable, {}));

    if (folder == juce::File())
        GTEST_SKIP() << "runs only as the child of the kill test";

    // Before anything reads a data folder: every run shares the collection databases.
    ::setenv ("SONIVAULT_DATA_DIR", dataFolderOf (folder).getFullPathName().toRawUTF8(), 1);

    const auto run = juce::SystemStats::getEnvironmentVariable (runVariable, "0");
    const auto edits = juce::SystemStats::getEnvironmentVariable (editsVariable, "0").getIntValue();
    const auto progress = folder.getChildFile ("progress-" + run + ".txt");
    appendLine (progress, "pid " + juce::String ((int)::getpid()));

    const auto bundle = SslCertificateBundle::getBundleFile();
    bundle.getParentDirectory().createDirectory();
    ASSERT_TRUE (
        juce::File (juce::SystemStats::getEnvironmentVariable (authorityVariable, {})).copyFileTo (bundle));

    SonivaultApi::ServiceAddresses addresses;
    addresses.tokenAddress = SvURL (juce::SystemStats::getEnvironmentVariable (tokenBaseVariable, {}));
    addresses.apiAddress = SvURL (juce::SystemStats::getEnvironmentVariable (apiBaseVariable, {}));
    addresses.webAddress = addresses.tokenAddress;
    SonivaultApi::setServiceAddresses (0, addresses);
    SonivaultApi::setServiceAddresses (3, addresses);
    svapitest::storeLogin (svapitest::user, svapitest::password);

    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    api.loginWithStoredCredentials();
    ASSERT_TRUE (svapitest::waitUntilReady (api));
    ASSERT_EQ (api.loginState.load(), GenericApi::loggedIn);

    CloudItemNotifier notifier;
    LocalSampleDatabase library (folder.getChildFile ("local.db"),
                                 folder.getChildFile ("child_info_cache.db"), nullptr, true, &bus, &notifier);
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    SvAccountInformation account{api, bus};
    ASSERT_TRUE (pumpMessagesUntil ([&] { return account.hasAccountInformation(); }, networkWaitMs));

    std::atomic<int> synced{0};
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced> syncedHandler{
        bus, [&]
        {
            ++synced;
            appendLine (progress, "synced");
        }};

    auto store = std::make_unique<SvCollections> (folder.getChildFile ("localCollections.db"), bus, tags,
                                                  library, api, account);
    appendLine (progress, "opened");

    ServerQueue::Setup setup;
    setup.api = &api;
    setup.localDatabase = &library;
    setup.collections = store.get();
    setup.messageBus = &bus;
    setup.accountInformation = &account;
    setup.diskQueue = std::make_unique<ServerDiskQueue> (&library, folder.getChildFile ("server_queue.db"),
                                                         nullptr, nullptr);
    setup.errorLogFolder = folder.getChildFile ("ServerQueueLogs");
    setup.openFile = [] (const juce::File&) {};
    setup.inboundSync = true;
    setup.inboundTimestampFolder = folder;
    setup.inboundCollections = store.get();
    setup.favouritesCollections = store.get();
    setup.timing.memoryQueueWaitMs = 50;
    setup.timing.passWaitMs = 10;
    setup.timing.inboundIntervalMs = 0;
    setup.timing.inboundActiveWaitMs = 600000;
    setup.timing.inboundIdleWaitMs = 600000;
    setup.timing.inboundRetryWaitMs = 0;
    setup.timing.retryStepMs = 1;
    auto queue = std::make_unique<ServerQueue> (std::move (setup));
    juce::UndoManager undoManager;

    // The edits start while the first synchronisation may still be writing.
    const auto items = serviceItemRecords (api, lowEndId);
    ASSERT_GE (items.size(), 2u);

    // Each edit is noted when it starts ("doing ...") and once it returned: a kill between the two
    // leaves it made or not.
    const auto edit = [&] (const juce::StringArray& lines, juce::UndoableAction* action)
    {
        for (auto& line : lines)
            appendLine (progress, "doing " + line);

        undoManager.beginNewTransaction();

        if (!undoManager.perform (action))
            return false;

        for (auto& line : lines)
            appendLine (progress, line);

        return true;
    };

    for (int i = 0; i < edits; ++i)
    {
        const juce::Uuid id;
        const auto tag = id.toDashedString();
        ASSERT_TRUE (edit ({"created " + tag}, new UndoableAddRemoveCollection (true, id, *store, *queue)));

        auto row = store->getCollectionRow (id);
        ASSERT_TRUE (row.has_value());
        row->name = "Run " + run + " collection " + juce::String (i);
        ASSERT_TRUE (
            edit ({"renamed " + tag + " " + row->name}, new UndoableUpdateCollection (*row, *store, *queue)));

        const auto& first = items[(size_t)i % items.size()];
        const auto& second = items[(size_t)(i + 1) % items.size()];
        ASSERT_TRUE (edit ({"added " + tag + " " + first.uuid.toDashedString(),
                            "added " + tag + " " + second.uuid.toDashedString()},
                           new UndoableAddRemoveCollectionItems (std::vector<CloudItemData>{first, second}, 1,
                                                                 *store, *queue, id)));
        ASSERT_TRUE (edit (
            {"removed " + tag + " " + first.uuid.toDashedString()},
            new UndoableAddRemoveCollectionItems (std::vector<CloudItemData>{first}, 0, *store, *queue, id)));

        if (i % 3 == 2)
            ASSERT_TRUE (
                edit ({"deleted " + tag}, new UndoableAddRemoveCollection (false, id, *store, *queue)));

        // Synchronisations run between the edits too, as the service's changes come in.
        if (i % 2 == 1)
            queue->wakeInboundProcessor();

        svtest::pumpMessagesFor (5);
    }

    appendLine (progress, "edited");

    auto& disk = queue->getDiskQueue();
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            return synced.load() > 0 && queue->getNumPendingInMemory() == 0 &&
                   disk.count (2) + disk.count (4) + disk.count (8) == 0;
        },
        networkWaitMs));

    // Two more synchronisations, so that one began after the last action was performed.
    const auto before = synced.load();

    for (int more = 1; more <= 2; ++more)
    {
        queue->wakeInboundProcessor();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return synced.load() >= before + more; }, networkWaitMs));
    }

    undoManager.clearUndoHistory();
    queue.reset();
    store.reset();
    appendLine (progress, "drained");
}

//==============================================================================
/** What the edits that the child runs saw done left each collection like. */
struct ExpectedCollection
{
    juce::String name;
    bool deleted = false;
    std::set<juce::Uuid> items, removedItems;

    // What the edit under way at the kill may or may not have changed.
    juce::String nameInFlight;
    bool deletionInFlight = false;
    std::set<juce::Uuid> itemsInFlight;
};

using ExpectedCollections = std::map<juce::Uuid, ExpectedCollection>;

/** Replays the complete edit lines of a progress file onto what is expected. */
void applyProgress (const juce::StringArray& lines, ExpectedCollections& expected)
{
    for (auto& line : lines)
    {
        const auto inFlight = line.startsWith ("doing ");
        const auto editLine = inFlight ? line.substring (6) : line;
        const auto words = juce::StringArray::fromTokens (editLine, " ", {});

        if (words.size() < 2 || !(words[0] == "renamed" || words[0] == "added" || words[0] == "removed" ||
                                  words[0] == "deleted" || (words[0] == "created" && !inFlight)))
            continue;

        auto& collection = expected[juce::Uuid (words[1])];

        if (words[0] == "renamed")
        {
            const auto name = editLine.fromFirstOccurrenceOf (words[1] + " ", false, false);
            collection.nameInFlight = inFlight ? name : juce::String();

            if (!inFlight)
                collection.name = name;
        }
        else if (words[0] == "added" || words[0] == "removed")
        {
            const juce::Uuid item (words[2]);

            if (inFlight)
            {
                collection.itemsInFlight.insert (item);
                continue;
            }

            collection.itemsInFlight.erase (item);
            auto& to = words[0] == "added" ? collection.items : collection.removedItems;
            auto& from = words[0] == "added" ? collection.removedItems : collection.items;
            to.insert (item);
            from.erase (item);
        }
        else if (words[0] == "deleted")
        {
            collection.deletionInFlight = inFlight;
            collection.deleted = collection.deleted || !inFlight;
        }
    }
}

/** The output of the sqlite3 program on a database file, as a later process would see it. */
juce::String runSqlite (const juce::File& database, const juce::String& sql)
{
    juce::ChildProcess process;

    if (!process.start (juce::StringArray{"sqlite3", database.getFullPathName(), sql}))
        return "could not run sqlite3";

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    return output.trim();
}

/** Every database the store and its queue keep below the folder. */
juce::Array<juce::File> databasesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.db");
}

/**
    Opens what a kill left as the next start would, and compares it with the edits the killed
    runs saw done. The caller has run the integrity check first, on the files as the kill left them.
*/
class NextStart
{
public:
    NextStart (const juce::File& workFolder, svapitest::SignedInClient& signedIn)
        : folder (workFolder), client (signedIn)
    {
        // The user's own files stay on this computer: the service never lists them.
        for (auto& record : serviceItemRecords (*client.api, lowEndId))
            if ((record.flags & (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)) != 0)
                ownItems.insert (record.uuid);
    }

    /** @param inStep   the service has every edit and the store has synchronised since: each
                        edit must be in the store itself
    */
    ::testing::AssertionResult check (const ExpectedCollections& expected, bool inStep = false)
    {
        const svtest::ScopedEnvironmentVariable data ("SONIVAULT_DATA_DIR",
                                                      dataFolderOf (folder).getFullPathName());

        // What the queue still holds for the service, as text: each action names its collection.
        const auto queued =
            runSqlite (folder.getChildFile ("server_queue.db"), "select change from priorityqueue");

        CloudItemNotifier notifier;
        LocalSampleDatabase library (folder.getChildFile ("local.db"),
                                     folder.getChildFile ("child_info_cache.db"), nullptr, true, &client.bus,
                                     &notifier);
        NoTagService tagService;
        svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
        SvAccountInformation account{*client.api, client.bus};
        SvCollections store (folder.getChildFile ("localCollections.db"), client.bus, tags, library,
                             *client.api, account, false);

        if (store.getState() != SvCollections::tableKept)
            return ::testing::AssertionFailure()
                   << "the store did not keep its table: state " << store.getState();

        for (auto& [id, collection] : expected)
        {
            const auto text = ServerQueueAction::uuidToText (id);

            if (queued.contains (text))
                continue; // the service will be told, and its answer brings the collection in step

            const auto here = missingFrom (collection, storedCopy (store, id), {});

            if (here.isEmpty())
                continue;

            if (inStep)
                return ::testing::AssertionFailure() << text << ": the store misses " << here;

            // Already on the service: its next synchronisation brings the collection in step.
            const auto there = missingFrom (collection, serviceCopy (id), ownItems);

            if (there.isNotEmpty())
                return ::testing::AssertionFailure()
                       << text << ": the store misses " << here << ", the service misses " << there
                       << ", none is queued";
        }

        return ::testing::AssertionSuccess();
    }

private:
    /** A collection as one side holds it. A collection the side does not hold counts as deleted. */
    struct Copy
    {
        juce::String name;
        bool deleted = true;
        std::set<juce::Uuid> items;
    };

    /** What of the expected edits the copy misses, in words; empty when it holds them all. The
        items left out are not looked for.
    */
    static juce::String missingFrom (const ExpectedCollection& expected, const Copy& copy,
                                     const std::set<juce::Uuid>& leftOut)
    {
        if (expected.deleted || copy.deleted)
            return expected.deleted == copy.deleted || expected.deletionInFlight
                       ? juce::String()
                       : (expected.deleted ? "the deletion" : "the collection");

        if (expected.name.isNotEmpty() && copy.name != expected.name &&
            !(expected.nameInFlight.isNotEmpty() && copy.name == expected.nameInFlight))
            return "the name \"" + expected.name + "\" (it is \"" + copy.name + "\")";

        for (auto& item : expected.items)
            if (copy.items.count (item) == 0 && expected.itemsInFlight.count (item) == 0 &&
                leftOut.count (item) == 0)
                return "item " + item.toDashedString();

        for (auto& item : expected.removedItems)
            if (copy.items.count (item) != 0 && expected.itemsInFlight.count (item) == 0)
                return "the removal of item " + item.toDashedString();

        return {};
    }

    static Copy storedCopy (SvCollections& store, const juce::Uuid& id)
    {
        Copy copy;

        if (const auto row = store.getCollectionRow (id))
        {
            copy.name = row->name;
            copy.deleted = row->deleted;
            SvCollections::CollectionDatabaseLease lease (store, id);

            if (auto* items = lease.getDatabase())
                for (auto& item : items->getFileItemsBelow())
                    copy.items.insert (item);
        }

        return copy;
    }

    Copy serviceCopy (const juce::Uuid& id)
    {
        Copy copy;
        std::vector<SvCollectionRow> rows;

        if (client.api->getCollectionsByIds ({id}, rows) != ServerOutcome::success)
            return copy;

        for (const auto& row : rows)
        {
            if (row.id != id)
                continue;

            copy.name = row.name;
            copy.deleted = row.deleted;

            for (auto& record : serviceItemRecords (*client.api, id))
                copy.items.insert (record.uuid);
        }

        return copy;
    }

    juce::File folder;
    svapitest::SignedInClient& client;
    std::set<juce::Uuid> ownItems;
};

//==============================================================================
TEST (CollectionsKill, EveryEditSeenDoneSurvivesKillsDuringSynchronisationAndEdits)
{
    const svtest::TempFolder folder;
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    svapitest::SignedInClient client{{}, {svapitest::user}};
    ASSERT_TRUE (client.signIn());

    // The moments are drawn anew each time; the seed is printed so that a failure can be replayed.
    const auto seed = (unsigned)juce::Random::getSystemRandom().nextInt();
    SCOPED_TRACE ("seed " + juce::String (seed).toStdString());
    std::mt19937 random (seed);

    const auto startChild = [&] (int runNumber, int edits, juce::ChildProcess& child)
    {
        const std::pair<const char*, juce::String> variables[] = {
            {folderVariable, folder.get().getFullPathName()},
            {runVariable, juce::String (runNumber)},
            {editsVariable, juce::String (edits)},
            {authorityVariable, svapitest::getAuthority().ca.getFullPathName()},
            {tokenBaseVariable, client.server.tokenBase()},
            {apiBaseVariable, client.server.apiBase()},
        };

        for (auto& [name, value] : variables)
            ::setenv (name, value.toRawUTF8(), 1);

        const auto ok =
            child.start (juce::StringArray{executable.getFullPathName(), "--gtest_also_run_disabled_tests",
                                           "--gtest_filter=CollectionsKillChild.*"},
                         0);

        for (auto& [name, value] : variables)
            ::unsetenv (name);

        return ok;
    };

    const auto progressOf = [&] (int runNumber)
    { return folder / ("progress-" + juce::String (runNumber) + ".txt"); };

    const auto forgetChildFolder = [] (const juce::StringArray& progress)
    {
        const auto pid = progress[0].fromFirstOccurrenceOf ("pid ", false, false);

        if (pid.isNotEmpty())
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("sonivault-tests")
                .getChildFile ("process-" + pid)
                .deleteRecursively();
    };

    // A database that no run wrote since the last check is not checked again: most collections
    // are left alone by the later runs, and the check is the slow part of the test.
    std::map<juce::String, juce::String> databasesAsChecked;

    const auto stateOf = [] (const juce::File& database)
    {
        juce::String state;

        for (auto& file : {database, database.withFileExtension ("db-wal")})
            state << file.getLastModificationTime().toMilliseconds() << " " << file.getSize() << " ";

        return state;
    };

    const auto noteDatabases = [&]
    {
        for (auto& database : databasesBelow (folder.get()))
            databasesAsChecked[database.getFullPathName()] = stateOf (database);
    };

    const auto checkDatabases = [&]
    {
        const auto databases = databasesBelow (folder.get());
        EXPECT_FALSE (databases.isEmpty());

        for (auto& database : databases)
            if (databasesAsChecked[database.getFullPathName()] != stateOf (database))
                EXPECT_EQ (runSqlite (database, "PRAGMA integrity_check"), "ok")
                    << database.getFullPathName();
    };

    ExpectedCollections expected;
    NextStart nextStart (folder.get(), client);

    // Each line of a run is a moment: the store opening, the synchronisations, each edit. A run
    // notes ten lines per collection it edits and two per deletion (every third); the kill comes
    // after one of them, so before the run reaches its end.
    constexpr int linesPerRun = 2 + (collectionsPerRun * 5 + collectionsPerRun / 3) * 2;

    for (int runNumber = 0; runNumber < killedRuns; ++runNumber)
    {
        SCOPED_TRACE ("run " + std::to_string (runNumber));

        // Every third run starts with a synchronisation of everything, as after a lost timestamp,
        // and is killed within its first fraction of a second, while that rewrites every row and
        // item database.
        const auto wholeSync = runNumber % 3 == 1;

        if (wholeSync)
            for (auto* name : {"inbound_timestamp.dat", "inbound_collection_timestamp.dat"})
                (folder / name).deleteFile();

        const auto killAfterLines =
            wholeSync ? 1 : std::uniform_int_distribution<int> (1, linesPerRun) (random);
        const auto extraWaitMs = std::uniform_int_distribution<int> (0, wholeSync ? 400 : 30) (random);

        juce::ChildProcess child;
        ASSERT_TRUE (startChild (runNumber, collectionsPerRun, child));
        bool killed = false;

        ASSERT_TRUE (pumpMessagesUntil (
            [&]
            {
                const auto progress = completeLines (progressOf (runNumber));

                if (progress.contains ("drained") || !child.isRunning())
                    return true;

                if (progress.size() > killAfterLines)
                {
                    // A little later still, so that kills also land inside a write.
                    juce::Thread::sleep (extraWaitMs);
                    killed = child.kill();
                    return true;
                }

                return false;
            },
            120000));

        child.waitForProcessToFinish (20000);
        const auto progress = completeLines (progressOf (runNumber));
        forgetChildFolder (progress);
        ASSERT_TRUE (killed) << "the child ended before the moment came: " << progress.joinIntoString (" | ");

        applyProgress (progress, expected);
        checkDatabases();
        EXPECT_TRUE (nextStart.check (expected));
        noteDatabases();
    }

    // A last, undisturbed run works through whatever the kills left.
    {
        juce::ChildProcess child;
        ASSERT_TRUE (startChild (killedRuns, 1, child));
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        const auto progress = completeLines (progressOf (killedRuns));
        forgetChildFolder (progress);
        EXPECT_TRUE (progress.contains ("drained")) << progress.joinIntoString (" | ");
        applyProgress (progress, expected);
    }

    checkDatabases();
    EXPECT_GT (expected.size(), (size_t)killedRuns / 2)
        << "too few edits were made for the check to mean much";
    EXPECT_TRUE (nextStart.check (expected, true));
}
} // namespace collectionskill
