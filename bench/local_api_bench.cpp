// The local API's search route over the 100,000 files of the generated library (target=local,
// the message thread turning in this program's main thread), next to the same search run in
// process.
//
// route/new_search/clients:N    each of N clients (a session each) asks for page 0 of a query no
//                               one asked before, over loopback, and reads the answer to its end
//                               (the route holds the connection until its search is complete).
// route/stored_page/clients_page:N/P
//                               each client asks again for page P of the search it stored before
//                               the timing began (and read to its end): no search, only the
//                               session lookup, the JSON of the page's items and the connection.
//                               Page 1 holds the results of the library search's second batch
//                               (its size depends on how the search handed its results over);
//                               page 99 lies beyond the end and is answered empty, so its time
//                               is the HTTP cost of a request alone.
// in_process/first_page         a CombinedCloudItemSearch holding the BackgroundSearchDatabase the
//                               route makes, from start() to the first merged batch.
// in_process/complete           the same, from start() to its finished notification.
//
// Counters: requests_per_s (all clients together), results (items of the page, of the first
// batch or of the whole search).
// A query is a three-digit number: it finds the files whose name holds it, about 500 of them
// (the names are "Sound " and six digits); every new search asks for a number not asked before.

#include "bench_lazy_fixture.h"
#include "bench_private_folder.h"
#include "generated_library.h"

#include <benchmark/benchmark.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_item_name_index.h>
#include <foundation/sv_message_manager.h>
#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>
#include <local_api_routes/sv_search_routes.h>
#include <search/combined_cloud_item_search.h>
#include <search/database_search.h>
#include <search/z_search.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <juce_cryptography/juce_cryptography.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace
{
struct OfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

constexpr int maxClients = 8;
const char* const clientKey = "Elektron0001";

/** Sends a GET with the Host header the server accepts and reads until the server closes. */
std::string httpGet (int port, const juce::String& target)
{
    juce::StreamingSocket socket;
    std::string answer;

    if (!socket.connect ("127.0.0.1", port, 5000))
        return answer;

    const auto request =
        ("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) + "\r\n\r\n").toStdString();
    socket.write (request.data(), (int)request.size());
    char buffer[16384];

    while (socket.waitUntilReady (true, 60000) == 1)
    {
        const auto got = socket.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            break;

        answer.append (buffer, (size_t)got);
    }

    return answer;
}

/** The number of elements of a JSON array answer, or -1 when it is not a 200 with an array. */
int resultsIn (const std::string& answer)
{
    if (answer.rfind ("HTTP/1.1 200", 0) != 0)
        return -1;

    const auto body = answer.find ("\r\n\r\n");
    const auto value = nlohmann::json::parse (answer.substr (body + 4), nullptr, false);
    return value.is_array() ? (int)value.size() : -1;
}

juce::String newQuery()
{
    static std::atomic<int> next{100};
    return juce::String (100 + next++ % 400);
}

/** The generated library as the main library, and a local API on free ports serving the search
    route, with one authenticated session per client.
*/
struct Fixture
{
    explicit Fixture (const juce::File& folderToUse)
        : folder (folderToUse), generated (folder.getChildFile ("uc"))
    {
        const auto file = folder.getChildFile ("library.db");

        if (auto written = generated.writeCurrent (file); written.failed())
        {
            failure = written.getErrorMessage();
            return;
        }

        database = std::make_unique<LocalSampleDatabase> (file, folder.getChildFile ("child_info"), nullptr,
                                                          true, &bus, &notifier);

        // The library's first upkeep after the file was written (the folder figures, the name
        // index, which holds the write transaction while it fills) is done once in a library's
        // life; a route timed meanwhile would time that instead.
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;

        while ((!database->isReady() || !database->getChildInfo().isReady() ||
                !database->getNameIndex().isUsable()) &&
               juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (!database->isReady())
        {
            failure = "the library did not open";
            return;
        }

        juce::StreamingSocket first, second;
        first.createListener (0, "127.0.0.1");
        second.createListener (0, "127.0.0.1");
        port = first.getBoundPort();
        const auto ports = juce::String (port) + "," + juce::String (second.getBoundPort());
        first.close();
        second.close();
        ::setenv ("SONIVAULT_LOOPBACK_API_PORTS", ports.toRawUTF8(), 1);
        zel::getAppOptions()->setValue (SettingsKeys::local_api_key_elektron, clientKey);

        api = std::make_unique<LocalApi> (juce::StringArray());

        if (!api->isRunning())
        {
            failure = "the local API did not start";
            return;
        }

        services.tagManager = &tags;
        services.localDatabase = database.get();
        services.messageManager = &bus;
        services.appOptions = zel::getAppOptions();
        services.localApi = api.get();
        api->addRoute ("/api/v1/search$", std::make_unique<SearchUrlHandler> (services));
        api->setRoutesRegistered (true);

        for (int client = 0; client < maxClients; ++client)
        {
            const auto answer =
                httpGet (port, "/api/v1/auth?plug=elektron&instance=" + juce::String (client));
            const auto body = answer.substr (answer.find ("\r\n\r\n") + 4);
            const auto json = nlohmann::json::parse (body, nullptr, false);

            if (json.is_discarded() || !json.contains ("randomString"))
            {
                failure = "authentication failed";
                return;
            }

            const auto utf8 = json["randomString"].get<std::string>() + clientKey;
            tokens.add (juce::SHA256 (utf8.data(), utf8.size()).toHexString());
        }
    }

    ~Fixture()
    {
        api.reset();
        database.reset();
    }

    /** Runs the body once per client, each on a thread of its own, while the message loop turns
        here; returns when every client has finished.
    */
    void runClients (int numClients, const std::function<void (int client)>& body)
    {
        std::atomic<int> done{0};
        std::vector<std::thread> threads;

        for (int client = 0; client < numClients; ++client)
            threads.emplace_back (
                [&, client]
                {
                    body (client);
                    ++done;
                });

        while (done.load() < numClients)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        for (auto& thread : threads)
            thread.join();
    }

    std::string search (int client, const juce::String& parameters)
    {
        return httpGet (port, "/api/v1/search?" + parameters + "&auth=" + tokens[client]);
    }

    const juce::File folder;
    const svbench::GeneratedLibrary generated;
    OfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    std::unique_ptr<LocalSampleDatabase> database;
    std::unique_ptr<LocalApi> api;
    LocalApiRouteServices services;
    int port = 0;
    juce::StringArray tokens;
    juce::String failure;
};

juce::File benchFolder;
std::unique_ptr<Fixture> fixture;

Fixture* getFixture (benchmark::State& state)
{
    return svbench::getLazyFixture (fixture, benchFolder, state);
}

void newSearch (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    const auto numClients = (int)state.range (0);
    std::atomic<int> results{0};
    std::atomic<bool> failed{false};

    for (auto _ : state)
    {
        results = 0;
        f->runClients (numClients,
                       [&] (int client)
                       {
                           const auto found =
                               resultsIn (f->search (client, "query=" + newQuery() + "&page=0"));
                           failed = failed || found < 0;
                           results += juce::jmax (0, found);
                       });
    }

    // Rate per iteration: every iteration answers numClients requests.
    state.counters["requests_per_s"] =
        benchmark::Counter ((double)numClients * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["results"] = (double)results.load() / (double)numClients;

    if (failed)
        state.SkipWithError ("a request was not answered 200 with an array");
}

/** A page number beyond every search's last page: a finished search answers it empty. */
constexpr int beyondTheEnd = 99;

void storedPage (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    const auto numClients = (int)state.range (0);
    const auto pageText = juce::String (state.range (1));
    const auto wantsItems = state.range (1) != beyondTheEnd;
    std::atomic<int> results{0};
    std::atomic<bool> failed{false};

    // Each client stores a search of its own and reads it to its end once.
    f->runClients (numClients,
                   [&] (int client)
                   {
                       const auto query = "query=" + juce::String (500 + client) + "&page=";

                       for (int index = 0; index < 100; ++index)
                       {
                           const auto found = resultsIn (f->search (client, query + juce::String (index)));
                           failed = failed || found < 0;

                           if (found <= 0)
                               break;
                       }
                   });

    for (auto _ : state)
    {
        results = 0;
        f->runClients (numClients,
                       [&] (int client)
                       {
                           const auto found = resultsIn (f->search (
                               client, "query=" + juce::String (500 + client) + "&page=" + pageText));
                           failed = failed || found < (wantsItems ? 1 : 0) || (!wantsItems && found != 0);
                           results += juce::jmax (0, found);
                       });
    }

    state.counters["requests_per_s"] =
        benchmark::Counter ((double)numClients * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["results"] = (double)results.load() / (double)numClients;

    if (failed)
        state.SkipWithError ("a request was not answered 200 with an array");
}

/** The route's library search, in process: to its first merged batch, or to its end. */
void inProcess (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    const bool toTheEnd = state.range (0) != 0;
    int results = 0;

    for (auto _ : state)
    {
        svsdk::SearchQuery query (nullptr, &f->tags);
        query.setProperty (svsdk::Ids::string, newQuery());

        CombinedCloudItemSearch search;
        search.addSearch (std::make_unique<BackgroundSearchDatabase> (
            *f->database, ZSearchString::fromSearchQuery (query, &f->tags, nullptr), false, 0, false));
        search.setSeed (-1);

        bool firstPage = false, finished = false;
        results = 0;
        search.setResultsAvailableCallback (
            [&]
            {
                const auto batch = (int)search.takeNewResults().size();

                // The first page alone is what first_page hands over.
                if (toTheEnd || !firstPage)
                    results += batch;

                firstPage = true;
            });
        search.setFinishedCallback (
            [&]
            {
                if (toTheEnd)
                    results += (int)search.takeNewResults().size();

                finished = true;
            });
        search.start();

        while (!(toTheEnd ? finished : (firstPage || finished)))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        search.clearCallbacks();
    }

    state.counters["results"] = results;
}
} // namespace

BENCHMARK (newSearch)
    ->Name ("route/new_search/clients")
    ->Arg (1)
    ->Arg (8)
    ->Iterations (20)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (storedPage)
    ->Name ("route/stored_page/clients_page")
    ->Args ({1, 1})
    ->Args ({8, 1})
    ->Args ({1, beyondTheEnd})
    ->Args ({8, beyondTheEnd})
    ->Iterations (200)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (inProcess)
    ->Name ("in_process/first_page")
    ->Arg (0)
    ->Iterations (20)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (inProcess)
    ->Name ("in_process/complete")
    ->Arg (1)
    ->Iterations (20)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_local_api_bench", benchFolder,
                                            [] { fixture.reset(); });
}
