#pragma once

// The search route over the routes fixture's library with twenty "kick" samples more, a client
// that asks from a thread of its own while the test runs the message loop (where the searches
// run and merge), and sub-searches the test drives by hand.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_search_routes.h>

#include <foundation/z_file_logger.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace routestest
{
/** A sub-search that delivers and finishes only when the test says so. Message thread. */
class HandDrivenSearch : public BackgroundSearch
{
public:
    explicit HandDrivenSearch (std::vector<HandDrivenSearch*>& registryToJoin) : registry (registryToJoin)
    {
        registry.push_back (this);
    }

    ~HandDrivenSearch() override { registry.erase (std::find (registry.begin(), registry.end(), this)); }

    std::vector<CloudItem> takeNewResults() override { return std::exchange (pending, {}); }
    void fetchMore() override {}
    bool canFetchMore() const override { return false; }
    int getResultCount() const override { return 0; }
    void setSeed (int) override {}
    int getSeed() const override { return 1; }
    void start() override {}
    bool isFinished() const override { return finished; }

    void deliver (std::vector<CloudItem> items)
    {
        pending.insert (pending.end(), items.begin(), items.end());

        if (onNewResults)
            onNewResults();
    }

    void finish()
    {
        finished = true;

        if (onFinished)
            onFinished();
    }

private:
    std::vector<HandDrivenSearch*>& registry;
    std::vector<CloudItem> pending;
    bool finished = false;
};

//==============================================================================
/** A request read as it streams in, from a thread of its own. */
class StreamingRequest
{
public:
    StreamingRequest (int port, const juce::String& target)
        : reader (
              [this, port, target]
              {
                  juce::StreamingSocket socket;

                  if (socket.connect ("127.0.0.1", port, 5000))
                  {
                      const auto request =
                          ("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) +
                           "\r\n\r\n")
                              .toStdString();
                      socket.write (request.data(), (int)request.size());
                      char buffer[4096];

                      while (socket.waitUntilReady (true, 60000) == 1)
                      {
                          const auto got = socket.read (buffer, (int)sizeof (buffer), false);

                          if (got <= 0)
                              break;

                          const std::lock_guard<std::mutex> sl (lock);
                          received.append (buffer, (size_t)got);
                      }
                  }

                  closed = true;
              })
    {
    }

    ~StreamingRequest() { reader.join(); }

    std::string bytes() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return received;
    }

    localapitest::Answer answer() const { return {bytes()}; }

    /** True once the whole array is there ("]" and the line end). */
    bool hasWholeArray() const
    {
        const auto body = answer().body();
        return body.size() >= 3 && body.compare (body.size() - 3, 3, "]\r\n") == 0;
    }

    bool isClosed() const { return closed.load(); }

private:
    mutable std::mutex lock;
    std::string received;
    std::atomic<bool> closed{false};
    std::thread reader;
};

//==============================================================================
class SearchRouteFixture : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        if (HasFatalFailure())
            return;

        for (int i = 0; i < 20; ++i)
        {
            kicks.push_back (juce::Uuid());
            svtest::insertLibraryRow (database.getDb(), kicks.back(), SpecialUuids::rootItem,
                                      "kick " + juce::String (i).paddedLeft ('0', 2) + ".wav", false,
                                      CloudItemFlags::mask (CloudItemFlags::SYNCED));
        }
    }

    void TearDown() override
    {
        // A search left running keeps its item; ending it lets both go with the API.
        while (!handDriven.empty())
        {
            const auto before = handDriven.size();

            for (auto* search : std::vector<HandDrivenSearch*> (handDriven))
                if (!search->isFinished())
                    search->finish();

            svtest::pumpMessagesUntil ([&] { return handDriven.size() < before; }, 2000);

            if (handDriven.size() >= before)
                break;
        }

        LocalApiRoutesFixture::TearDown();
    }

    void addSearchRoute (SearchUrlHandler::Options options = {})
    {
        addRoute ("/api/v1/search$", std::make_unique<SearchUrlHandler> (context(), std::move (options)));
    }

    /** Options whose searches are the given number of hand-driven sub-searches; the library
        search comes first when asked for.
    */
    SearchUrlHandler::Options handDrivenOptions (int numHandDriven, int waitBoundMs = 30000,
                                                 bool withLibrary = false)
    {
        SearchUrlHandler::Options options;
        options.pollIntervalMs = 10;
        options.waitBoundMs = waitBoundMs;
        options.makeSubSearches =
            [this, numHandDriven, withLibrary] (CombinedCloudItemSearch& search,
                                                const SearchReaders::SearchParameters& parameters,
                                                std::unique_ptr<LocalSampleDatabase>& storeItems)
        {
            if (withLibrary)
            {
                auto libraryOnly = parameters;
                libraryOnly.target = SearchReaders::localOnly;
                SearchUrlHandler::makeLibraryAndStoreSearches (context(), search, libraryOnly, storeItems);
            }

            for (int i = 0; i < numHandDriven; ++i)
                search.addSearch (std::make_unique<HandDrivenSearch> (handDriven));
        };
        return options;
    }

    /** A search request ("query=...&page=...") answered while the message loop runs. */
    localapitest::Answer ask (const juce::String& parameters)
    {
        StreamingRequest request (ports[0], withAuth ("/api/v1/search?" + parameters));
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return request.isClosed(); }, 60000)) << parameters;
        return request.answer();
    }

    /** The results of a search page; a failure when it is not answered 200. */
    nlohmann::json page (const juce::String& parameters)
    {
        const auto answer = ask (parameters);
        EXPECT_EQ (answer.status(), 200) << answer.raw;
        return json (answer);
    }

    /** The names in a page of results. */
    static std::vector<std::string> namesOf (const nlohmann::json& results)
    {
        std::vector<std::string> names;

        for (auto& result : results)
            names.push_back (result["name"].get<std::string>());

        return names;
    }

    /** Every page of a search, from 0 until the first empty one. */
    std::vector<std::string> readAllPages (const juce::String& parameters, int* numPages = nullptr)
    {
        std::vector<std::string> names;

        for (int index = 0; index < 100; ++index)
        {
            const auto results = page (parameters + "&page=" + juce::String (index));

            if (results.empty())
            {
                if (numPages != nullptr)
                    *numPages = index;

                break;
            }

            for (auto& name : namesOf (results))
                names.push_back (name);
        }

        return names;
    }

    std::shared_ptr<SearchSessionItem> storedItem()
    {
        auto session = api->findSession (token);
        return session != nullptr ? std::dynamic_pointer_cast<SearchSessionItem> (
                                        session->findItem (SearchUrlHandler::sessionKey))
                                  : nullptr;
    }

    std::vector<CloudItem> kickItems (int from, int to)
    {
        std::vector<CloudItem> list;

        for (int i = from; i < to; ++i)
            list.push_back (item (kicks[(size_t)i]));

        return list;
    }

    std::vector<juce::Uuid> kicks;
    std::vector<HandDrivenSearch*> handDriven; // message thread
};
} // namespace routestest
