#include "api_test_server.h"
#include "fake_generic_api.h"

#include <api/generic_api.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <devserver/sv_dev_server.h>
#include <foundation/sv_message_manager.h>
#include <network/sv_transfer_options.h>
#include <network/sv_url.h>
#include <network/sv_web_input_stream.h>

#include "common/sv_test_authority.h"
#include "common/sv_test_support.h"

#include <zel/zel_data_folders.h>

#include <deque>
#include <regex>
#include <thread>

namespace
{
/** A client whose page answers are scripted, so the paged import can be driven page by page. */
class ScriptedApi : public FakeGenericApi
{
public:
    struct PageAnswer
    {
        int outcome = ServerOutcome::success;
        int pagesCount = -1; // -1: the page announces nothing
        std::vector<CloudItemData> items;
    };

    using FakeGenericApi::FakeGenericApi;

    int downloadPage (int page, int& pagesCount, int& totalCount, std::vector<CloudItemData>& items,
                      DownloadSpecification&, std::set<juce::Uuid>*) override
    {
        requestedPages.push_back (page);

        if (answers.empty())
            return ServerOutcome::noConnection;

        auto answer = answers.front();

        if (answers.size() > 1 || !repeatLastAnswer)
            answers.pop_front();

        if (answer.pagesCount != -1)
        {
            pagesCount = answer.pagesCount;
            totalCount = answer.pagesCount * 10;
        }

        if (answer.outcome == ServerOutcome::success)
            items.insert (items.end(), answer.items.begin(), answer.items.end());

        return answer.outcome;
    }

    std::deque<PageAnswer> answers;
    bool repeatLastAnswer = false;
    std::vector<int> requestedPages;
};

CloudItemData makeFolderRecord (const juce::String& name)
{
    CloudItemData record;
    record.uuid = juce::Uuid();
    record.parentUuid = juce::Uuid::null();
    record.isDirectory = true;
    record.name = name;
    return record;
}

std::vector<CloudItemData> makeRecords (int count, const juce::String& prefix)
{
    std::vector<CloudItemData> records;

    for (int i = 0; i < count; ++i)
        records.push_back (makeFolderRecord (prefix + juce::String (i)));

    return records;
}

juce::StringArray readLogLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    lines.removeEmptyStrings();
    return lines;
}

class RecordingListener : public GenericApi::Listener
{
public:
    RecordingListener (juce::String listenerName, std::vector<std::pair<juce::String, bool>>& sharedCalls)
        : name (std::move (listenerName)), calls (sharedCalls)
    {
    }

    void onlineStateChanged (bool isOnline) override
    {
        calls.emplace_back (name, isOnline);

        if (onCall != nullptr)
            onCall();
    }

    juce::String name;
    std::vector<std::pair<juce::String, bool>>& calls;
    std::function<void()> onCall;
};
} // namespace

//==============================================================================
class GenericApiTest : public ::testing::Test
{
protected:
    void SetUp() override { zel::getUserAppDataFolder().getChildFile ("api.log").deleteFile(); }

    svtest::RecordingStatus status;
    ScriptedApi api{status, nullptr};
};

TEST (ServerOutcomeTest, EveryFinalStatusMapsToItsOutcome)
{
    const std::vector<std::pair<int, int>> cases{
        {200, ServerOutcome::success},  {0, ServerOutcome::noConnection}, {998, ServerOutcome::cancelled},
        {400, ServerOutcome::rejected}, {401, ServerOutcome::rejected},   {404, ServerOutcome::rejected},
        {499, ServerOutcome::rejected}, {500, ServerOutcome::failed},     {503, ServerOutcome::failed},
        {555, ServerOutcome::failed},   {201, ServerOutcome::failed},     {204, ServerOutcome::failed},
        {301, ServerOutcome::failed},   {399, ServerOutcome::failed},     {-1, ServerOutcome::failed},
        {997, ServerOutcome::failed},
    };

    for (const auto& [status, outcome] : cases)
        EXPECT_EQ (ServerOutcome::fromStatus (status), outcome) << "status " << status;
}

TEST_F (GenericApiTest, OnlineChangesReachTheListenersNewestFirstAndOnlyWhenTheStateChanges)
{
    std::vector<std::pair<juce::String, bool>> calls;
    RecordingListener first ("first", calls), second ("second", calls), third ("third", calls);
    api.addListener (&first);
    api.addListener (&second);
    api.addListener (&third);

    api.setOnline (true);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (calls.empty()) << "the client starts online, so nobody hears of it again";

    // Queued from a worker thread, delivered on the message thread.
    std::thread ([this] { api.setOnline (false); }).join();
    EXPECT_TRUE (calls.empty()) << "nothing is told before the message thread runs";
    svtest::deliverPendingMessages();
    EXPECT_FALSE (api.isOnline());

    api.setOnline (true);
    svtest::deliverPendingMessages();

    const std::vector<std::pair<juce::String, bool>> expected{
        {"third", false}, {"second", false}, {"first", false},
        {"third", true},  {"second", true},  {"first", true},
    };
    EXPECT_EQ (calls, expected);

    api.removeListener (&first);
    api.removeListener (&second);
    api.removeListener (&third);
}

TEST_F (GenericApiTest, ListenersMayRemoveThemselvesOrOthersWhileBeingTold)
{
    std::vector<std::pair<juce::String, bool>> calls;
    RecordingListener first ("first", calls), second ("second", calls), third ("third", calls),
        fourth ("fourth", calls);

    for (auto* listener : {&first, &second, &third, &fourth})
        api.addListener (listener);

    fourth.onCall = [&] { api.removeListener (&fourth); };
    third.onCall = [&]
    {
        api.removeListener (&third);
        api.removeListener (&second);
    };

    api.setOnline (false);
    svtest::deliverPendingMessages();

    const std::vector<std::pair<juce::String, bool>> expected{
        {"fourth", false}, {"third", false}, {"first", false}};
    EXPECT_EQ (calls, expected);

    calls.clear();
    api.setOnline (true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, (std::vector<std::pair<juce::String, bool>>{{"first", true}}));

    api.removeListener (&first);
}

TEST_F (GenericApiTest, QueuedNotificationsDieWithTheClient)
{
    std::vector<std::pair<juce::String, bool>> calls;
    RecordingListener listener ("listener", calls);

    {
        ScriptedApi shortLived (status, nullptr);
        shortLived.addListener (&listener);
        shortLived.setOnline (false);
    }

    svtest::deliverPendingMessages();
    EXPECT_TRUE (calls.empty());
}

TEST_F (GenericApiTest, LogLinesCarryTheTimeTheLevelPrefixAndEndInCrLf)
{
    api.log (0, "an error");
    api.log (1, "a warning");
    api.log (2, "a note");
    api.log (7, "plain text");
    api.log (-1, "also plain");

    const auto text = api.getLogFile().loadFileAsString();
    const std::regex line (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:?\d\d) (.*)\r)");

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 5) << text;
    EXPECT_TRUE (text.endsWith ("\r\n"));

    const char* const expectedTexts[]{"ERR: an error", "W  : a warning", "   : a note", "plain text",
                                      "also plain"};

    for (int i = 0; i < lines.size(); ++i)
    {
        std::smatch match;
        const auto current = lines[i].toStdString();
        ASSERT_TRUE (std::regex_match (current, match, line)) << current;
        EXPECT_EQ (match[2].str(), expectedTexts[i]);
    }
}

TEST_F (GenericApiTest, TheTagCatalogueMayAskOnceRequestsMayBeSent)
{
    svsdk::TagManagerApiInterface& tags = api;
    EXPECT_TRUE (tags.isTagServiceReady());
}

//==============================================================================
class DownloadPagesTest : public GenericApiTest
{
protected:
    int run (GenericApi::DownloadSpecification& pagedList,
             std::function<bool (double, const std::vector<CloudItemData>&)> onPage = {})
    {
        return ServerOutcome::downloadPages (
            updatedRows, pagedList,
            [this] { return stopAfterAttempts >= 0 && (int)api.requestedPages.size() >= stopAfterAttempts; },
            [this] { ++retries; }, &api, &library, std::move (onPage), [this] { ++changeCallbacks; });
    }

    juce::StringArray downloadedLines()
    {
        juce::StringArray result;

        for (const auto& line : readLogLines (api.getLogFile()))
            if (line.contains ("downloaded"))
                result.add (line.fromFirstOccurrenceOf (" ", false, false).trimEnd());

        return result;
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    int updatedRows = -1, retries = 0, changeCallbacks = 0;
    int stopAfterAttempts = -1;
};

TEST_F (DownloadPagesTest, EveryAnnouncedPageIsImportedAndReportedOnce)
{
    auto first = makeRecords (3, "a"), second = makeRecords (2, "b"), third = makeRecords (1, "c");
    first[0].attributes["pinned"] = "1";
    api.answers = {{0, 3, first}, {0, 3, second}, {0, 3, third}};

    std::vector<double> progress;
    GenericApi::UserLocalSampleDatabaseSpecification pagedList (1234);
    const auto result = run (pagedList,
                             [&] (double p, const std::vector<CloudItemData>& records)
                             {
                                 progress.push_back (p);
                                 EXPECT_FALSE (records.empty());
                                 return true;
                             });

    EXPECT_EQ (result, ServerOutcome::success);
    EXPECT_EQ (api.requestedPages, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (updatedRows, 6);
    EXPECT_EQ (progress, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    EXPECT_EQ (changeCallbacks, 1) << "a pinned item on a page counts as a change";
    EXPECT_EQ (retries, 0);

    for (const auto* records : {&first, &second, &third})
        for (const auto& record : *records)
            EXPECT_TRUE (library.containsItem (record.uuid)) << record.name;

    EXPECT_EQ (downloadedLines(),
               juce::StringArray{"   : Updating your library : downloaded 6 items and updated 6"});
}

TEST_F (DownloadPagesTest, AListWithoutAPageCountIsOnePageAndReportsItselfComplete)
{
    api.answers = {{0, -1, makeRecords (2, "a")}};

    std::vector<double> progress;
    GenericApi::UserLocalSampleDatabaseSpecification pagedList;
    EXPECT_EQ (run (pagedList,
                    [&] (double p, const std::vector<CloudItemData>&)
                    {
                        progress.push_back (p);
                        return true;
                    }),
               ServerOutcome::success);

    EXPECT_EQ (api.requestedPages, (std::vector<int>{1}));
    EXPECT_EQ (progress, (std::vector<double>{1.0})) << "never a division by an unknown page count";
    EXPECT_EQ (updatedRows, 2);
}

TEST_F (DownloadPagesTest, AnEmptyPageInsideTheListStopsAndKeepsWhatCameBefore)
{
    const auto first = makeRecords (2, "a");
    api.answers = {{0, 3, first}, {0, 3, {}}, {0, 3, makeRecords (2, "c")}};

    GenericApi::SvCollectionLocalSampleDatabaseSpecification pagedList;
    EXPECT_EQ (run (pagedList), ServerOutcome::failed);
    EXPECT_EQ (api.requestedPages, (std::vector<int>{1, 2}));

    for (const auto& record : first)
        EXPECT_TRUE (library.containsItem (record.uuid));

    EXPECT_TRUE (downloadedLines().isEmpty());
    EXPECT_EQ (changeCallbacks, 0);
}

TEST_F (DownloadPagesTest, AnEmptyListImportsNothingAndSucceeds)
{
    for (const int announced : {-1, 0, 1})
    {
        SCOPED_TRACE (announced);
        api.requestedPages.clear();
        api.answers = {{0, announced, {}}};

        GenericApi::UserLocalSampleDatabaseSpecification pagedList;
        int pageCallbacks = 0;
        EXPECT_EQ (run (pagedList,
                        [&] (double, const std::vector<CloudItemData>&)
                        {
                            ++pageCallbacks;
                            return true;
                        }),
                   ServerOutcome::success);
        EXPECT_EQ (api.requestedPages, (std::vector<int>{1}));
        EXPECT_EQ (pageCallbacks, 0);
        EXPECT_EQ (updatedRows, 0);
        EXPECT_TRUE (downloadedLines().isEmpty());
    }
}

TEST_F (DownloadPagesTest, APageThatKeepsFailingEndsWithItsOutcomeAfterSixAttempts)
{
    for (const int outcome :
         {(int)ServerOutcome::noConnection, (int)ServerOutcome::failed, (int)ServerOutcome::rejected})
    {
        SCOPED_TRACE (outcome);
        api.requestedPages.clear();
        retries = 0;
        api.answers = {{0, 2, makeRecords (1, "a")}, {outcome, -1, {}}};
        api.repeatLastAnswer = true;

        GenericApi::ProductSpecification pagedList (7);
        EXPECT_EQ (run (pagedList), outcome);
        EXPECT_EQ (api.requestedPages, (std::vector<int>{1, 2, 2, 2, 2, 2, 2}));
        EXPECT_EQ (retries, 6) << "the retry hook runs after every failed attempt";
    }
}

TEST_F (DownloadPagesTest, APageThatSucceedsOnARetryContinuesTheList)
{
    api.answers = {{0, 2, makeRecords (1, "a")},
                   {ServerOutcome::failed, -1, {}},
                   {ServerOutcome::noConnection, -1, {}},
                   {0, 2, makeRecords (2, "b")}};

    GenericApi::UserLocalSampleDatabaseSpecification pagedList;
    EXPECT_EQ (run (pagedList), ServerOutcome::success);
    EXPECT_EQ (api.requestedPages, (std::vector<int>{1, 2, 2, 2}));
    EXPECT_EQ (retries, 2);
    EXPECT_EQ (updatedRows, 3);
}

TEST_F (DownloadPagesTest, StoppingOrRefusingAPageEndsTheDownloadWithFailed)
{
    {
        SCOPED_TRACE ("stopped while a page fails");
        api.answers = {{ServerOutcome::noConnection, -1, {}}};
        api.repeatLastAnswer = true;
        stopAfterAttempts = 2;

        GenericApi::UserLocalSampleDatabaseSpecification pagedList;
        EXPECT_EQ (run (pagedList), ServerOutcome::failed);
        EXPECT_EQ (api.requestedPages.size(), 2u);
        EXPECT_EQ (retries, 1) << "no retry hook once the stop is seen";
    }

    {
        SCOPED_TRACE ("stopped before the first page");
        api.requestedPages.clear();
        stopAfterAttempts = 0;

        GenericApi::UserLocalSampleDatabaseSpecification pagedList;
        EXPECT_EQ (run (pagedList), ServerOutcome::failed);
        EXPECT_TRUE (api.requestedPages.empty());
    }

    {
        SCOPED_TRACE ("page refused by the callback");
        api.requestedPages.clear();
        api.repeatLastAnswer = false;
        stopAfterAttempts = -1;
        const auto refused = makeRecords (2, "r");
        api.answers = {{0, 2, refused}, {0, 2, makeRecords (2, "s")}};

        GenericApi::UserLocalSampleDatabaseSpecification pagedList;
        EXPECT_EQ (run (pagedList, [] (double, const std::vector<CloudItemData>&) { return false; }),
                   ServerOutcome::failed);
        EXPECT_EQ (api.requestedPages, (std::vector<int>{1}));
        EXPECT_FALSE (library.containsItem (refused[0].uuid)) << "a refused page is not imported";
    }
}

TEST_F (DownloadPagesTest, AFailedImportEndsTheDownload)
{
    api.answers = {{0, 2, makeRecords (2, "a")}, {0, 2, makeRecords (2, "b")}};

    // The import opens its own transaction per batch; one already open on this thread makes it
    // refuse.
    ScopedTransaction transaction (library.getDb());

    GenericApi::UserLocalSampleDatabaseSpecification pagedList;
    EXPECT_EQ (run (pagedList), ServerOutcome::failed);
    EXPECT_EQ (api.requestedPages, (std::vector<int>{1}));
}

TEST (DownloadSpecificationTest, EachKindNamesItsRoutePageSizeAndVerb)
{
    GenericApi::UserLocalSampleDatabaseSpecification library;
    GenericApi::ProductSpecification product;
    GenericApi::SearchSpecification search;
    GenericApi::OrderSpecification order;
    GenericApi::SvCollectionLocalSampleDatabaseSpecification collection;

    struct Expected
    {
        const GenericApi::DownloadSpecification* pagedList;
        int type;
        const char* description;
        int pageSize;
        bool post;
    };

    for (const auto& e : {Expected{&library, 100, "Updating your library", 200, false},
                          Expected{&product, 101, "Getting product info", 1500, false},
                          Expected{&search, 102, "Getting search results", 50, true},
                          Expected{&order, 103, "Getting order info", 200, false},
                          Expected{&collection, 104, "Updating collections", 200, false}})
    {
        EXPECT_EQ (e.pagedList->getTypeCode(), e.type);
        EXPECT_EQ (e.pagedList->getDescription(), e.description);
        EXPECT_EQ (e.pagedList->getPageSize(), e.pageSize);
        EXPECT_EQ (e.pagedList->usePost(), e.post);
    }
}

//==============================================================================
/** The stand-in web service's fault switches, seen through the application's own transport. */
class StandInFaultTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (service.started); }

    SvURL apiUrl (const juce::String& path) const { return SvURL (service.apiBase() + path); }

    void setFault (const juce::String& json) { service.setFault (json); }

    /** Fetches the token-checked route once; the outcome and whatever body arrived. */
    std::pair<int, juce::String> fetch (int timeoutMs = 10000)
    {
        int status = 0;
        auto stream = apiUrl ("/api/cloud/whoami")
                          .createInputStream (false, nullptr, nullptr, {}, timeoutMs, nullptr, &status);

        if (stream == nullptr)
            return {ServerOutcome::fromStatus (status), {}};

        const auto body = stream->readEntireStreamAsString();
        return {ServerOutcome::fromStatus (stream->getStatusCode()), body};
    }

    svapitest::ApiTestServer service;
};

TEST_F (StandInFaultTest, EachFaultEndsInItsOutcome)
{
    struct Case
    {
        const char* fault;
        int outcome;
    };

    const std::vector<Case> cases{
        {R"({"path":"/api/cloud/whoami","kind":"status","status":401})", ServerOutcome::rejected},
        {R"({"path":"/api/cloud/whoami","kind":"status","status":404})", ServerOutcome::rejected},
        {R"({"path":"/api/cloud/whoami","kind":"status","status":500})", ServerOutcome::failed},
        {R"({"path":"/api/cloud/whoami","kind":"status","status":555,"body":"API disabled"})",
         ServerOutcome::failed},
        {R"({"path":"/api/cloud/whoami","kind":"drop"})", ServerOutcome::noConnection},
        {R"({"path":"/api/cloud/whoami","kind":"stall","ms":200})",
         ServerOutcome::rejected}, // answers late, then as usual (no token: 401)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        setFault (c.fault);
        EXPECT_EQ (fetch().first, c.outcome);
    }

    EXPECT_EQ (fetch().first, ServerOutcome::rejected)
        << "each fault applied once, then the route answers as usual";
}

TEST_F (StandInFaultTest, ATruncatedBodyIsReportedAsAnError)
{
    setFault (R"({"path":"/api/cloud/whoami","kind":"status","status":200,"body":"0123456789abcdefghij"})");
    auto [outcome, body] = fetch();
    ASSERT_EQ (outcome, ServerOutcome::success);
    EXPECT_EQ (body, "0123456789abcdefghij");

    setFault (R"({"path":"/api/cloud/whoami","kind":"truncate","bytes":4})");

    // A short answer may break off before the response is handed over (no stream at all) or
    // while it is read; either way it must never read as a complete answer.
    int status = 0;
    auto stream =
        apiUrl ("/api/cloud/whoami").createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

    if (stream != nullptr)
    {
        // The length is known only when the answer's head was taken before the connection
        // broke (on a busy machine the head, the four bytes and the end can come together).
        const auto announced = stream->getTotalLength();
        const auto received = stream->readEntireStreamAsString();

        if (announced >= 0)
        {
            EXPECT_LT ((juce::int64)received.getNumBytesAsUTF8(), announced)
                << "the server announced more than it sent";
        }

        EXPECT_TRUE (stream->isError());
        EXPECT_LE (received.getNumBytesAsUTF8(), 4u) << "more than the server sent";
    }

    EXPECT_EQ (fetch().first, ServerOutcome::rejected) << "the next request is answered whole again";
}

TEST_F (StandInFaultTest, CancellingAStalledRequestEndsItWithCancelled)
{
    setFault (R"({"path":"/api/cloud/whoami","kind":"stall","ms":30000})");

    auto stream = std::make_unique<SvWebInputStream> (apiUrl ("/api/cloud/whoami"), false);
    std::thread canceller (
        [&stream]
        {
            juce::Thread::sleep (300);
            stream->cancel();
        });

    const auto connected = stream->connect();
    canceller.join();

    EXPECT_FALSE (connected && stream->getStatusCode() == 200);
    EXPECT_EQ (ServerOutcome::fromStatus (stream->getStatusCode()), ServerOutcome::cancelled);
}
