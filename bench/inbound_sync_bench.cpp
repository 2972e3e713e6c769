/*
    A first sync of a library of 100,000 items from the stand-in web service, in its pages of 200,
    against inserting the same records into an empty library with plain SQL on the sqlite3 library
    (one transaction per 200 records, as the sync writes its pages). The difference is what the
    transfer, the XML of the pages and the library's import cost on top of the bare writes.
*/

#include "bench_private_folder.h"
#include "generated_library.h"

#include "bench_standin_service.h"

#include "../tests/common/sv_recording_status.h"

#include <api/sv_api.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <devserver/sv_dev_server.h>
#include <network/curl_manager.h>
#include <network/sv_transfer_options.h>
#include <sync/cloud_item_inbound_synchroniser.h>

#include <zel/zel_app_options.h>
#include <zel/zel_stored_password.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
constexpr int itemCount = 100000;
constexpr int folderCount = 100; // the rest are files, spread evenly over the folders
constexpr int recordsPerPage = 200;
constexpr const char* benchUser = "bench";
constexpr const char* benchPassword = "bench";

juce::File benchFolder;

/** The same uuid for the same index in every run: the figures of one run compare with another's. */
juce::Uuid itemUuid (int index)
{
    juce::uint8 bytes[16] = {0x5b, 0xe7, 0xc4, 0x00, 0, 0, 0x40, 0, 0x80};
    bytes[12] = (juce::uint8) (index >> 24);
    bytes[13] = (juce::uint8) (index >> 16);
    bytes[14] = (juce::uint8) (index >> 8);
    bytes[15] = (juce::uint8)index;
    return juce::Uuid (bytes);
}

bool isFolder (int index)
{
    return index < folderCount;
}

juce::Uuid parentOf (int index)
{
    return isFolder (index) ? SpecialUuids::rootItem : itemUuid (index % folderCount);
}

juce::String nameOf (int index)
{
    return isFolder (index) ? "Folder " + juce::String (index) : "Sample " + juce::String (index) + ".wav";
}

double bpmOf (int index)
{
    return isFolder (index) ? 0.0 : 80 + index % 90;
}

bool pumpUntil (const std::function<bool()>& condition, int limitMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

//==============================================================================
/**
    The stand-in service with the bench account's library written into its state folder before
    it starts, a certificate authority of its own as the program's bundle, and a client signed in
    to it through the "local" selection.
*/
struct Service
{
    Service()
    {
        const auto authority = benchFolder.getChildFile ("ca");
        const auto script =
            juce::File (SV_REPOSITORY_ROOT).getChildFile ("tools/standins/devserver/make-test-ca.sh");
        juce::ChildProcess process;

        if (!process.start (
                juce::StringArray{"/bin/sh", script.getFullPathName(), authority.getFullPathName()}) ||
            !process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        {
            error = "could not make the certificate authority";
            return;
        }

        const auto bundle = SslCertificateBundle::getBundleFile();
        bundle.getParentDirectory().createDirectory();
        authority.getChildFile ("ca.pem").copyFileTo (bundle);

        const auto state = benchFolder.getChildFile ("state");
        state.createDirectory();
        writeLibraryState (state);

        DevServer::Options options;
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = authority.getChildFile ("server.pem");
        options.keyFile = authority.getChildFile ("server.key");
        options.dataFolder = state;
        options.users[benchUser] = benchPassword;
        options.log = [] (const std::string&) {};

        std::string startError;

        if (!server.start (options, startError))
        {
            error = startError;
            return;
        }

        pointClientAtStandin (server, benchUser, benchPassword);

        // The application keeps one network worker for all its transfers; without a manager each
        // request would start and stop a worker of its own.
        network = std::make_unique<CurlManager>();
        api = std::make_unique<SonivaultApi> (status);
        api->loginWithStoredCredentials();

        if (!pumpUntil ([this] { return api->isReady(); }) || api->loginState.load() != GenericApi::loggedIn)
            error = "the client did not sign in";
    }

    ~Service()
    {
        api.reset();
        network.reset();
        server.stop();
        SonivaultApi::resetServiceAddresses();
    }

    /** The account's state as the stand-in keeps it (state_<hex of the name>.xml), already past
        its demo folder, with every item changed at the same early time.
    */
    static void writeLibraryState (const juce::File& folder)
    {
        // Written as text: appending 100,000 children to one juce::XmlElement walks its list
        // each time. The names hold nothing that XML would need escaped.
        juce::MemoryOutputStream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user _demo_library=\"1\"><cloud_items>\n";

        for (int i = 0; i < itemCount; ++i)
        {
            xml << "<item uuid=\"" << itemUuid (i).toDashedString() << "\" parent_uuid=\""
                << parentOf (i).toDashedString() << "\" name=\"" << nameOf (i) << "\" directory=\""
                << (isFolder (i) ? "1" : "0") << "\"";

            if (!isFolder (i))
                xml << " bpm=\"" << juce::String (bpmOf (i)) << "\" format=\"wav\"";

            xml << " updated_at=\"1000\"/>\n";
        }

        xml << "</cloud_items></user>\n";

        const std::string name (benchUser);
        folder.getChildFile ("state_" + juce::String::toHexString (name.data(), (int)name.size(), 0) + ".xml")
            .replaceWithText (xml.toString());
    }

    svtest::RecordingStatus status;
    DevServer server;
    std::unique_ptr<CurlManager> network;
    std::unique_ptr<SonivaultApi> api;
    std::string error;
};

std::unique_ptr<Service> service;

//==============================================================================
void BM_FirstSyncFromTheStandIn (benchmark::State& state)
{
    if (service == nullptr)
        service = std::make_unique<Service>();

    if (!service->error.empty())
    {
        state.SkipWithError (service->error.c_str());
        return;
    }

    int run = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto folder = benchFolder.getChildFile ("sync" + juce::String (++run));
        folder.createDirectory();
        CloudItemNotifier notifier;
        auto library = std::make_unique<LocalSampleDatabase> (folder.getChildFile ("local.db"),
                                                              folder.getChildFile ("child_info_cache.db"),
                                                              nullptr, false, nullptr, &notifier);
        pumpUntil ([&] { return library->isReady(); });

        CloudItemInboundSynchroniser::Services services;
        services.database = library.get();
        services.api = service->api.get();
        services.timestampFolder = folder;
        CloudItemInboundSynchroniser synchroniser (std::move (services));
        state.ResumeTiming();

        // As in the application: the sync runs on a thread of its own while the message thread
        // delivers the item notices it posts. (A message thread that is held up lets them pile
        // up, and each further notice then costs a look through all of them.)
        std::atomic<int> result{-1};
        std::thread syncThread ([&] { result = synchroniser.syncUserContent(); });
        pumpUntil ([&] { return result.load() != -1; }, 3600000);
        syncThread.join();

        if (result.load() != 0)
            state.SkipWithError ("the sync failed");

        state.PauseTiming();
        int count = 0;

        {
            auto* statement = library->getDb().prepare ("select count(*) from CLOUDITEMS");
            StatementResetter resetter (statement);

            if (statement->step())
                count = statement->getInt (0);
        }

        // The root item is the library's own.
        if (count != itemCount + 1)
            state.SkipWithError ("the library did not receive every item");

        library.reset();
        state.ResumeTiming();
    }

    state.counters["items"] = itemCount;
}

void BM_PlainSqlInserts (benchmark::State& state)
{
    int run = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto file = benchFolder.getChildFile ("plain" + juce::String (++run) + ".db");

        {
            SqliteDB schema;
            auto result = schema.open (file.getFullPathName(), currentLocalLibraryVersion);

            if (result.wasOk())
                result = prepareLocalLibrarySchema (schema, currentLocalLibraryVersion);

            if (result.failed())
            {
                state.SkipWithError (result.getErrorMessage().toRawUTF8());
                return;
            }
        }

        svbench::RawDatabase db (file);
        const auto prepared =
            db.exec ("INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (1, 'format')");
        state.ResumeTiming();

        svbench::RawDatabase::Statement item (
            db, "INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                "VALUES (?, ?, ?, ?, ?, 0)");
        svbench::RawDatabase::Statement attribute (
            db, "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) "
                "VALUES (?, 1, 'wav')");
        bool ok = prepared;

        for (int first = 0; first < itemCount && ok; first += recordsPerPage)
        {
            ok = db.exec ("BEGIN");

            for (int i = first; i < juce::jmin (itemCount, first + recordsPerPage) && ok; ++i)
            {
                item.bindText (1, nameOf (i));
                sqlite3_bind_double (item.get(), 2, bpmOf (i));
                item.bindUuid (3, parentOf (i));
                item.bindUuid (4, itemUuid (i));
                sqlite3_bind_int (item.get(), 5, isFolder (i) ? 1 : 0);
                ok = item.run();

                if (ok && !isFolder (i))
                {
                    sqlite3_bind_int64 (attribute.get(), 1, sqlite3_last_insert_rowid (db.get()));
                    ok = attribute.run();
                }
            }

            ok = ok && db.exec ("COMMIT");
        }

        if (!ok)
            state.SkipWithError (sqlite3_errmsg (db.get()));
    }

    state.counters["items"] = itemCount;
}

BENCHMARK (BM_FirstSyncFromTheStandIn)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (BM_PlainSqlInserts)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
} // namespace

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault-inbound-sync-bench", benchFolder,
                                            [] { service.reset(); });
}
