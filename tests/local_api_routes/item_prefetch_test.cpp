// The prefetch and bulk prefetch routes against the stand-in web service, and the removal of the
// routes while their downloads are held up by the stand-in.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_item_file_routes.h>
#include <local_api_routes/sv_item_readers.h>

#include <thread>

namespace routestest
{
class ItemPrefetchTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        // The base SetUp's fatal assertions do not end this function, and client.api is used next.
        if (HasFatalFailure())
            return;

        // Claims both items for the account, so that downloads of their masters can succeed.
        for (auto uuid : {items.storeSample, items.missingSample})
            ASSERT_EQ (client.api->addDemo (uuid.toDashedString().toLowerCase()), ServerOutcome::success);
    }

    // Without an argument the handler gets a default Waiting. A test that wants to see the wait
    // run out passes a short one.
    void addPrefetchRoute (PrefetchItemUrlHandler::Waiting waiting = {})
    {
        addRoute (prefetchPattern, std::make_unique<PrefetchItemUrlHandler> (context(), waiting));
    }

    void addBulkRoute() { addRoute (bulkPattern, std::make_unique<BulkPreferchItemUrlHandler> (context())); }

    juce::String prefetch (const juce::Uuid& uuid, const juce::String& query = {})
    {
        return "/api/v1/item/" + uuid.toDashedString() + "/prefetch" + (query.isEmpty() ? "" : "?" + query);
    }

    // Asks the service for the download address and cuts off the API base in front and the query
    // behind, so base + "/files/a.wav?sig=1" becomes "/files/a.wav". Faults and request counts are
    // keyed by this path.
    juce::String filePathOf (const juce::Uuid& uuid)
    {
        juce::String address;
        EXPECT_EQ (client.api->getDownloadUrl (uuid.toDashedString().toLowerCase(), address),
                   ServerOutcome::success);
        return address.fromFirstOccurrenceOf (client.server.apiBase(), false, false)
            .upToFirstOccurrenceOf ("?", false, false);
    }

    /** The stand-in holds the next downloads of the item's file for a minute. */
    void stallDownloadsOf (const juce::Uuid& uuid, int count)
    {
        // The count limits the stall to that many requests, so it must cover each download a test
        // starts.
        client.server.setFault (svapitest::faultJson (
            filePathOf (uuid), "\"kind\":\"stall\",\"ms\":60000,\"count\":" + juce::String (count)));
    }

    /** How many times the stand-in was asked for the item's record, which every download reads
        first.
    */
    int recordRequests (const juce::Uuid& uuid)
    {
        return client.server.countRequests ("/api/cloud_items/" +
                                            uuid.toDashedString().toLowerCase().toStdString() + ".xml");
    }

    // Polls for at least 20 seconds (2000 sleeps of 10 ms) before it gives up. The condition is
    // evaluated once more for the result, which catches a change during the last sleep but also
    // means that it must stay true once met and have no side effects.
    static bool waitFor (std::function<bool()> condition)
    {
        for (int i = 0; i < 2000 && !condition(); ++i)
            juce::Thread::sleep (10);

        return condition();
    }

    nlohmann::json bulkGet (const juce::String& query)
    {
        const auto answer = get ("/api/v1/bulk/prefetch?" + query);
        EXPECT_EQ (answer.status(), 200) << answer.raw;
        return json (answer)["results"];
    }

    // Results carry the uuid in lower case and without dashes, however the request spelled it.
    static nlohmann::json entry (const juce::Uuid& uuid, const char* outcome)
    {
        return {{"uuid", uuid.toString().toLowerCase().toStdString()}, {"outcome", outcome}};
    }

    // Kept as members because removeRoute has to be given the same pattern that addRoute got.
    const juce::String prefetchPattern{"/api/v1/item/*/prefetch$"}, bulkPattern{"/api/v1/bulk/prefetch$"};
};

//==============================================================================
TEST_F (ItemPrefetchTest, APresentFileIsReportedAtOnceAndAPreviewIsOnlyAsked)
{
    addPrefetchRoute();

    // The file is already there, so neither the quality nor the wish to block changes the answer:
    // 200 with an empty body.
    for (auto* query : {"", "block=true", "quality=master&block=TRUE"})
    {
        SCOPED_TRACE (query);
        const auto answer = get (prefetch (items.storeSample, query));
        EXPECT_EQ (answer.status(), 200);
        EXPECT_EQ (answer.body(), "");
    }

    // Not synced: nothing is asked for, yet the answer is the same.
    auto answer = get (prefetch (items.plain, "quality=preview"));
    EXPECT_EQ (answer.status(), 204);
    // Together with the 204 above, this shows that the status alone does not tell whether a
    // preview was queued.
    EXPECT_EQ (previewAgent->primaryQueue.getNumEntries(), 0);

    // A synced item's preview is fetched by the agent, in the background.
    answer = get (prefetch (items.missingSample));
    EXPECT_EQ (answer.status(), 204);
    // The 204 comes before the download is done, hence the polling. Either variant of the preview
    // will do, as the service decides which one it hands out.
    EXPECT_TRUE (waitFor (
        [this]
        {
            return previewFile (items.storeFingerprint, false).existsAsFile() ||
                   previewFile (items.storeFingerprint, true).existsAsFile();
        }));
    EXPECT_FALSE (item (items.missingSample).getFile().exists()) << "a preview prefetch fetches no master";
}

TEST_F (ItemPrefetchTest, AMasterIsQueuedOrAwaited)
{
    addPrefetchRoute();
    const auto target = item (items.missingSample).getFile();

    // The mixed case is deliberate: the quality is matched regardless of case. Without "block" the
    // answer is 204 and the file follows later.
    auto answer = get (prefetch (items.missingSample, "quality=Master"));
    EXPECT_EQ (answer.status(), 204);
    EXPECT_TRUE (waitFor ([&] { return target.existsAsFile(); }));

    // Blocking: the answer comes once the file is there.
    const auto stored = item (items.storeSample).getFile();
    // The fixture put a file with the text "RIFF master" here. Removing it forces a download, and
    // the differing content below proves that one took place.
    ASSERT_TRUE (stored.deleteFile());
    answer = get (prefetch (items.storeSample, "quality=master&block=true"));
    EXPECT_EQ (answer.status(), 200) << answer.raw;
    // No polling here, since a blocking prefetch may answer 200 only when the file is in place.
    EXPECT_TRUE (stored.existsAsFile());
    EXPECT_NE (stored.loadFileAsString(), "RIFF master") << "fetched afresh";
}

TEST_F (ItemPrefetchTest, ABlockingPrefetchGivesUpAfterItsLooksAndAWithoutDownloaderRefuses)
{
    addPrefetchRoute ({3, 10});
    // The stall lasts a minute, far longer than this route's wait, so the wait must run out first.
    stallDownloadsOf (items.missingSample, 1);

    const auto answer = get (prefetch (items.missingSample, "quality=master&block=true"));
    EXPECT_EQ (answer.status(), 408);
    EXPECT_EQ (text (answer),
               "Waiting for master quality download for demo 2.wav took more than 10s, this may "
               "still complete.");

    auto services = context();
    // Without a message manager the master download cannot be started. The route gets a pattern of
    // its own because the first one is still registered.
    services.messageManager = nullptr;
    addRoute ("/api/v1/other/*/prefetch$", std::make_unique<PrefetchItemUrlHandler> (services));
    // The query does not ask to block, so the 500 comes from the failed start and not from a wait
    // that ran out.
    const auto refused =
        get ("/api/v1/other/" + items.missingSample.toDashedString() + "/prefetch?quality=master");
    EXPECT_EQ (refused.status(), 500);
    EXPECT_EQ (text (refused), "Failed to start download");
}

//==============================================================================
TEST_F (ItemPrefetchTest, BulkResultsListKnownItemsFirstEachTimeTheyWereNamed)
{
    addBulkRoute();
    const juce::Uuid stranger ("c0000000-0000-4000-8000-000000000001");

    // Named in the order stranger, missing, store, missing. The known items keep their order and
    // the repeated one is listed twice, then the stranger follows: missing, store, missing,
    // stranger. The third uuid is written in upper case without dashes to show that the spelling
    // does not matter.
    const auto results =
        bulkGet ("uuid=" + stranger.toDashedString() + "&uuid=" + items.missingSample.toDashedString() +
                 "&uuid=" + items.storeSample.toString().toUpperCase() +
                 "&uuid=" + items.missingSample.toDashedString());
    const auto expected = nlohmann::json::array (
        {entry (items.missingSample, "completed"), entry (items.storeSample, "completed"),
         entry (items.missingSample, "completed"), entry (stranger, "noSuchUuid")});
    EXPECT_EQ (results, expected);
    // Checked without polling, because "completed" is reported only after the file has arrived.
    EXPECT_TRUE (item (items.missingSample).getFile().existsAsFile());

    // The POST form gives the same; an item the service refuses reports so.
    const auto posted = send ("POST", "/api/v1/bulk/prefetch", "application/json",
                              R"({"uuids": [")" + items.plain.toDashedString().toStdString() + R"("]})");
    // A refused item does not fail the request: the status stays 200 and the refusal is in that
    // item's outcome.
    EXPECT_EQ (posted.status(), 200) << posted.raw;
    const auto outcome = json (posted)["results"][0]["outcome"].get<std::string>();
    EXPECT_TRUE (outcome == "rejected" || outcome == "postponed") << outcome;
}

TEST_F (ItemPrefetchTest, BulkRequestsAreRefusedWithTheirReasons)
{
    addBulkRoute();
    // A valid body, so that in the cases using it only the method or the content type can be the
    // reason for the refusal.
    const auto one = R"({"uuids": [")" + items.plain.toDashedString().toStdString() + R"("]})";

    std::string many = R"({"uuids": [)";

    // The loop includes the limit itself and so writes one uuid too many: 501 for a limit of 500.
    for (int i = 0; i <= ItemReaders::maxBulkUuids; ++i)
        many += (i > 0 ? ",\"" : "\"") + juce::Uuid().toDashedString().toStdString() + "\"";

    many += "]}";

    // Each case breaks one rule and expects that rule's own text. The type is compared regardless
    // of case, as "APPLICATION/JSON" gets as far as the check for an empty body, but a character
    // set after it is refused. The last body is 1048577 spaces, one byte over a mebibyte, and is
    // refused for its size before anyone finds it malformed.
    const struct
    {
        const char* name;
        const char* method;
        juce::String contentType;
        std::string body;
        const char* message;
    } cases[] = {
        {"another method", "PUT", "application/json", one, "Expected GET with url params or POST with json."},
        {"GET without uuids", "GET", {}, {}, "No uuid url params received for GET request."},
        {"wrong type", "POST", "text/plain", one, "Expected application/json Content-Type."},
        {"type with a character set", "POST", "application/json; charset=utf-8", one,
         "Expected application/json Content-Type."},
        {"empty", "POST", "APPLICATION/JSON", "", "No json content received."},
        {"malformed", "POST", "application/json", "{\"uuids\": [", "Malformed json content received."},
        {"no array", "POST", "application/json", R"({"uuids": "a"})",
         "json did not contain an array called 'uuids'"},
        {"not an object", "POST", "application/json", "[]", "json did not contain an array called 'uuids'"},
        {"empty array", "POST", "application/json", R"({"uuids": []})",
         "json array did not contain any 'uuids'"},
        {"element not a string", "POST", "application/json", R"({"uuids": ["x", 7]})",
         "json array 'uuids' must hold uuid strings"},
        {"too many", "POST", "application/json", many, "Too many uuids, at most 500 per request"},
        {"beyond the body limit", "POST", "application/json", std::string (1024 * 1024 + 1, ' '),
         "Request body too large"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answer = send (c.method, "/api/v1/bulk/prefetch", c.contentType, c.body);
        EXPECT_EQ (answer.status(), 400) << answer.raw.substr (0, 300);
        EXPECT_EQ (text (answer), c.message);
    }

    // The cap holds for the GET form too.
    juce::String query;

    // Again 501 entries. They are plain numbers, yet the whole request is refused instead of each
    // being reported as unknown.
    for (int i = 0; i <= ItemReaders::maxBulkUuids; ++i)
        query << (i > 0 ? "&" : "") << "uuid=" << juce::String (i + 1);

    const auto answer = get ("/api/v1/bulk/prefetch?" + query);
    EXPECT_EQ (answer.status(), 400);
    EXPECT_EQ (text (answer), "Too many uuids, at most 500 per request");
}

//==============================================================================
TEST_F (ItemPrefetchTest, RemovingTheRoutesEndsEveryWaitWhileTheStandInStillHoldsTheDownloads)
{
    addPrefetchRoute();
    addBulkRoute();
    addRoute ("/api/v1/item/*/content$", std::make_unique<GetFileUrlHandler> (false, context()));
    const auto filePath = filePathOf (items.missingSample);
    // One stall for each of the three requests below; with fewer, one download would finish and
    // its wait would end normally.
    stallDownloadsOf (items.missingSample, 3);
    // Taken after the address lookup above, so that only requests made by the three downloads
    // count towards the three awaited below.
    const auto recordsBefore = recordRequests (items.missingSample);

    // The threads write into these by reference, so they are declared first and read only after
    // the joins.
    localapitest::Answer blocking, master, bulk;
    std::thread first ([&] { blocking = get (prefetch (items.missingSample, "quality=master&block=true")); });
    std::thread second (
        [&] {
            master = get ("/api/v1/item/" + items.missingSample.toDashedString() + "/content?quality=master");
        });
    std::thread third (
        [&] { bulk = get ("/api/v1/bulk/prefetch?uuid=" + items.missingSample.toDashedString()); });

    // Each of the three downloads has read the item's record and goes on to its file.
    EXPECT_TRUE (waitFor ([&] { return recordRequests (items.missingSample) >= recordsBefore + 3; }));

    // Removal has to wake the handlers that are still waiting for their downloads, so the joins
    // below return without sitting out the stall.
    for (auto& pattern : {prefetchPattern, bulkPattern, juce::String ("/api/v1/item/*/content$")})
        EXPECT_TRUE (api->removeRoute (pattern));

    first.join();
    second.join();
    third.join();

    // The stand-in still holds every download of the file: none has been answered.
    EXPECT_EQ (client.server.countRequests (filePath.toStdString()), 0);

    // Each route reports the interruption in its own way: the blocking prefetch as a timeout, the
    // content route as an aborted download, and the bulk route as a normal answer whose entry says
    // "cancelled".
    EXPECT_EQ (blocking.status(), 408) << blocking.raw;
    EXPECT_EQ (master.status(), 500) << master.raw;
    EXPECT_EQ (text (master), "User triggered abort");
    EXPECT_EQ (bulk.status(), 200) << bulk.raw;
    EXPECT_EQ (json (bulk)["results"], nlohmann::json::array ({entry (items.missingSample, "cancelled")}));
    // An interrupted download must leave nothing under the master's name, or later requests would
    // take it for a present file.
    EXPECT_FALSE (item (items.missingSample).getFile().exists());
}
} // namespace routestest
