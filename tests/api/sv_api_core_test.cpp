/*
 * Drives SonivaultApi against a local test server and checks what the client sends, logs, reports
 * and returns. A test usually queues a fault for one path, makes a request through the client, and
 * then reads the server's request counts, the log files or the recording reporters. The fixture
 * tests begin with a finished sign-in, while the start tests create the client by hand because
 * they need to see it before or during its version check. Faults have to be set before the call
 * that meets them. Option values and service addresses outlive a single client, so a test sets the
 * ones it relies on. The last tests cover the error time-out, version texts, the version alert and
 * the limits refusal.
 */
#include "api_test_helpers.h"

#include <network/curl_worker_thread.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace svapitest;

namespace
{
const char* const whoami = "/api/cloud/whoami";

/** Counts the problem reports that reach the status reporter from its construction on. */
struct ProblemRecorder
{
    // Remembers how many reports the list already held, so that earlier ones, such as those from
    // signing in, are skipped when counting. This relies on the list only growing while the
    // recorder lives.
    explicit ProblemRecorder (const svtest::RecordingStatus& statusToWatch)
        : status (statusToWatch), reportsBefore (statusToWatch.getErrors().size())
    {
    }

    int count (const juce::String& title) const
    {
        // The list is copied once, so both iterators belong to the same container even if another
        // report arrives during the count.
        const auto reports = status.getErrors();
        return (int)std::count_if (reports.begin() + (std::ptrdiff_t)reportsBefore, reports.end(),
                                   [&title] (auto& r) { return r.first == title; });
    }

    // Held by reference, so the reporter must outlive the recorder.
    const svtest::RecordingStatus& status;
    const size_t reportsBefore;
};
} // namespace

//==============================================================================
class SonivaultApiTest : public ::testing::Test
{
protected:
    // The old log goes before the sign-in, because tests compare exact numbers of log lines and
    // search the whole file for secrets. A failed sign-in is fatal here, and GoogleTest then skips
    // the test body.
    void SetUp() override
    {
        zel::getUserAppDataFolder().getChildFile ("api.log").deleteFile();
        ASSERT_TRUE (client.signIn());
    }

    // Sends a GET for a path below the API address and returns the body. The HTTP status comes
    // back through the reference, and the error record is filled only for callers that pass one.
    juce::String get (const char* path, int& status, RequestError* error = nullptr)
    {
        return client.api->requestText (client.api->apiUrl (path), false, status, error, "GET");
    }

    SignedInClient client;
};

TEST_F (SonivaultApiTest, SignedInRequestsCarryTheTokenAndAreLoggedWithoutTheClientParameters)
{
    int status = 0;
    EXPECT_EQ (get (whoami, status), user);
    EXPECT_EQ (status, 200);

    const auto lines = attemptLines (*client.api, whoami);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("200: " + client.server.apiBase() + whoami + " GET open_duration="))
        << lines[0];
    EXPECT_FALSE (lines[0].contains ("sv_client")) << "the client's own parameters are not logged";

    // The whole log is searched, not just the whoami line. Since SetUp removed the file before
    // signing in, this also covers what the sign-in itself wrote.
    const auto log = client.api->getLogFile().loadFileAsString();
    EXPECT_FALSE (log.contains (password));
    EXPECT_FALSE (log.contains (client.api->getToken().accessToken));
}

TEST_F (SonivaultApiTest, EachFinalStatusEndsInItsOutcomeReportAndOnlineState)
{
    // One answer of the server and what must follow from it. The fault is the inner part of a JSON
    // object that faultJson completes with the path. A null report marks the 404 case, which has
    // its own title checked in the loop.
    struct Case
    {
        juce::String fault;
        int status;
        const char* report;
        bool online;
    };

    // A dropped connection ends with status 0 since no HTTP answer came. Every row expects the
    // client to stay online: a single failed request, even a dropped one, does not take it
    // offline. The refused sign-in that does is covered by the 401 test.
    const std::vector<Case> cases{
        {R"("kind":"status","status":404,"body":"<missing/>")", 404, nullptr, true},
        {R"("kind":"status","status":500,"body":"boom")", 500, "Network error code 500", true},
        {R"("kind":"status","status":555,"body":"API disabled")", 555, "Network error code 555", true},
        {R"("kind":"status","status":422,"body":"bad")", 422, "Network error code 422", true},
        {R"("kind":"drop")", 0, "Bad Connection", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        ProblemRecorder problems (client.status);
        client.server.setFault (faultJson (whoami, c.fault));

        // Starts at a value that no row expects, so a status the request failed to write would
        // show up.
        int status = -5;
        RequestError error;
        auto xml = client.api->requestXml (client.api->apiUrl (whoami), false, status, &error, "GET");
        // Runs the queued messages first, so that reports delivered through the message queue are
        // in the list before they are counted.
        svtest::deliverPendingMessages();

        EXPECT_EQ (status, c.status);
        EXPECT_EQ (error.statusCode, c.status);

        if (c.status == 404)
        {
            ASSERT_NE (xml, nullptr) << "a 404 still brings its answer";
            EXPECT_EQ (problems.count ("Resource missing 404"), 1);
        }
        else
        {
            EXPECT_EQ (xml, nullptr);
            EXPECT_EQ (problems.count (c.report), 1);
        }

        if (c.status == 500)
        {
            EXPECT_EQ (error.responseText, "boom");
        }

        EXPECT_EQ (client.api->isOnline(), c.online);
    }
}

// The first fault refuses twice: 401, renew, 401, renew, answer, which makes two grants. The
// second would refuse ten times, but the client gives up after the first send and three repeats.
// That adds four refusals and four grants, so a token is fetched after the last refusal too. The
// sums are written as 2 + 4 because the server's counts run on through both halves.
TEST_F (SonivaultApiTest, A401IsRenewedAndRepeatedAtMostThreeTimes)
{
    const auto grantsBefore = client.server.countRequests ("/oauth/token");
    ProblemRecorder problems (client.status);

    client.server.setFault (faultJson (whoami, R"("kind":"status","status":401,"count":2)"));
    int status = 0;
    EXPECT_EQ (get (whoami, status), user) << "two refusals, two renewals, then the answer";
    EXPECT_EQ (client.server.countRequests ("/oauth/token") - grantsBefore, 2);

    client.server.setFault (faultJson (whoami, R"("kind":"status","status":401,"count":10)"));
    EXPECT_EQ (get (whoami, status), "");
    EXPECT_EQ (status, 401);
    EXPECT_EQ (client.server.countRequests (whoami, 401), 2 + 4) << "sent four times";
    EXPECT_EQ (client.server.countRequests ("/oauth/token") - grantsBefore, 2 + 4);

    svtest::deliverPendingMessages();
    // The recorder was made before the first half, so a count of one also shows that the refusals
    // which ended in an answer reported no login failure.
    EXPECT_EQ (problems.count ("Login failure"), 1);
    EXPECT_FALSE (client.api->isOnline());
}

TEST_F (SonivaultApiTest, ThreadsRefusedTogetherRunOneGrant)
{
    constexpr int numThreads = 8;
    const auto grantsBefore = client.server.countRequests ("/oauth/token");

    // The token expires, so every thread that sends with it is refused, and the slow renewal
    // keeps the refused threads waiting together. A thread that only sends once the renewal has
    // been answered (as a thread the machine holds up does) carries the new token, which the
    // service accepts: neither the refusals nor the grants depend on how threads are scheduled.
    client.server.setFault (faultJson ("/oauth/token", R"("kind":"stall","ms":5000,"count":1)"));
    // The fault is in place before the tokens expire, so the first renewal any thread asks for is
    // the slow one. The grants of the sign-in are already excluded by grantsBefore.
    client.server.expireTokens();

    std::atomic<int> answered{0}, started{0};
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back (
            [this, &answered, &started, grantsBefore, late = i == numThreads - 1]
            {
                // Counted before any waiting. The other threads spin until all eight have started,
                // so the late thread has to be counted before it begins its own wait, or they
                // would wait on it while it waits for their grant.
                ++started;

                if (late)
                {
                    // Bounds the wait to 30 seconds. If no grant is ever requested, the late
                    // thread goes on and sends anyway, so the test fails on its counts instead of
                    // hanging.
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

                    while (client.server.countRequests ("/oauth/token") == grantsBefore &&
                           std::chrono::steady_clock::now() < giveUp)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                else
                {
                    // The others send together, well inside the time the slow renewal takes.
                    while (started.load() < numThreads)
                        std::this_thread::yield();
                }

                int status = 0;

                if (get (whoami, status) == user)
                    ++answered;
            });

    // The threads use the counters and the fixture by reference, so they are all joined before the
    // results are read and the locals go out of scope.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (answered.load(), numThreads);
    // Asks for at least one refusal and not an exact number, because a thread that sends after the
    // renewal is accepted at once.
    EXPECT_GE (client.server.countRequests (whoami, 401), 1) << "the expired token was refused";
    EXPECT_EQ (client.server.countRequests ("/oauth/token") - grantsBefore, 1)
        << "one grant serves every thread that was refused with the same token";
}

TEST_F (SonivaultApiTest, TheTokenIsSentOnlyToTheServicesOwnAddresses)
{
    struct Case
    {
        juce::String address;
        bool carries;
    };

    const auto apiPort = juce::String (client.server.server.apiPort());
    const auto webPort = juce::String (client.server.server.port());

    for (const auto& c :
         {Case{"https://127.0.0.1:" + apiPort + "/api/x.xml", true},
          Case{"https://127.0.0.1:" + webPort + "/cloud/news", true},
          Case{"http://127.0.0.1:" + apiPort + "/api/x.xml", false},
          Case{"https://127.0.0.1:" + juce::String (client.server.server.apiPort() + 1) + "/api", false},
          Case{"https://localhost:" + apiPort + "/api/x.xml", false},
          Case{"https://127.0.0.1.example.org:" + apiPort + "/api", false},
          Case{"https://user@evil.example:" + apiPort + "/@127.0.0.1:" + apiPort, false},
          // The host ends where the path, query or fragment starts, whatever follows.
          Case{"https://evil.example#@127.0.0.1:" + apiPort + "/api/x.xml", false},
          Case{"https://evil.example?@127.0.0.1:" + apiPort + "/api/x.xml", false},
          Case{"https://127.0.0.1:" + apiPort + "?from=x@evil.example", true}})
    {
        EXPECT_EQ (client.api->mayCarryToken (SvURL (c.address)), c.carries) << c.address;
    }

    // The same server under another name gets no token, so it refuses, and nothing is renewed.
    const auto grantsBefore = client.server.countRequests ("/oauth/token");
    int status = 0;
    const auto body = client.api->requestText (SvURL ("https://localhost:" + apiPort + whoami), false, status,
                                               nullptr, "GET");
    EXPECT_EQ (status, 401);
    EXPECT_EQ (client.server.countRequests ("/oauth/token"), grantsBefore);
}

TEST_F (SonivaultApiTest, PagedWalkStartsAtPageZeroAndFollowsMorePages)
{
    // Three answers are queued for the same path and are used in order. The paging block of the
    // first stands between a and b, which shows that the block itself is not handed to the
    // callback and that elements after it still are. The third answer would bring d if the walk
    // went one page too far.
    client.server.setFault (faultJson (
        "/api/list.xml",
        R"("kind":"status","status":200,"body":"<list><a/><paging><more_pages>true</more_pages></paging><b/></list>")"));
    client.server.setFault (
        faultJson ("/api/list.xml", R"("kind":"status","status":200,"body":"<list><c/><paging/></list>")"));
    client.server.setFault (
        faultJson ("/api/list.xml", R"("kind":"status","status":200,"body":"<list><d/></list>")"));

    juce::StringArray seen;
    const auto outcome = client.api->forEachPagedElement (client.api->apiUrl ("/api/list.xml"),
                                                          [&seen] (const juce::XmlElement& e)
                                                          {
                                                              seen.add (e.getTagName());
                                                              return true;
                                                          });

    EXPECT_EQ (outcome, ServerOutcome::success);
    EXPECT_EQ (seen, juce::StringArray ({"a", "b", "c"}))
        << "a paging block without more_pages ends the walk";
    EXPECT_TRUE (
        client.api->getLogFile().loadFileAsString().contains ("Processed 3 items over 2 pages from "));

    const auto pages = attemptLines (*client.api, "/api/list.xml");
    ASSERT_EQ (pages.size(), 2);
    EXPECT_TRUE (pages[0].contains ("?page=0 GET"));
    EXPECT_TRUE (pages[1].contains ("?page=1 GET"));

    client.server.setFault (faultJson (
        "/api/list.xml",
        R"("kind":"status","status":200,"body":"<list><a/><b/><paging><more_pages>true</more_pages></paging></list>")"));
    // The callback returns false on its first element, as 1 < 1 does not hold. The walk then stops
    // within the page and reports cancelled, although more elements and another page were
    // announced.
    int handled = 0;
    EXPECT_EQ (client.api->forEachPagedElement (client.api->apiUrl ("/api/list.xml"),
                                                [&handled] (const juce::XmlElement&)
                                                { return ++handled < 1; }),
               ServerOutcome::cancelled);
    EXPECT_EQ (handled, 1);
}

TEST_F (SonivaultApiTest, WebLinksSignTheUserInOnTheSite)
{
    // The address is compared without its parameters, and the user name and token are then checked
    // as parameters of their own.
    const auto url = client.api->getProductShopUrl (12);
    EXPECT_EQ (url.toString (false), client.server.tokenBase() + "/cloud/shop/product/12");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ({"username", "token"}));
    EXPECT_EQ (url.getParameterValues()[0], user);
    EXPECT_EQ (url.getParameterValues()[1], client.api->getToken().accessToken);
    EXPECT_EQ (client.api->getPointsShopUrl().toString (false),
               client.server.tokenBase() + "/cloud/shop/points");
    EXPECT_TRUE (client.api->getMyAccountUrl().toString (false).endsWith ("/cloud/myaccount"));
}

//==============================================================================
TEST (SonivaultApiStartTest, RequestsBeforeTheVersionCheckAreNotSent)
{
    // signIn is not used here, because the test has to hold the client while the version check is
    // still stalled. The fault and the stored login therefore come before the client is
    // constructed.
    SignedInClient client;
    ASSERT_TRUE (client.server.started);
    client.server.setFault (faultJson ("/api/client_version_check.xml", R"("kind":"stall","ms":1500)"));
    storeLogin (user, password);

    client.api = std::make_unique<SonivaultApi> (client.status);
    EXPECT_FALSE (client.api->isReady());

    int status = 0;
    // The record is filled with recognisable values, so a write to any checked field would be
    // noticed. The 555 below comes from the client itself: the server's count shows that no
    // request arrived.
    RequestError error{7, "kept", "kept too"};
    EXPECT_EQ (client.api->requestText (client.api->apiUrl (whoami), false, status, &error, "GET"), "");
    EXPECT_EQ (status, 555);
    EXPECT_EQ (error.statusCode, 7) << "the error record is left alone";
    EXPECT_EQ (client.server.countRequests (whoami), 0);

    ASSERT_TRUE (waitUntilReady (*client.api));
    EXPECT_TRUE (client.api->isApiEnabled());
}

namespace
{
const char* const versionCheckPath = "/api/client_version_check.xml";

/** The text network.log gains from the moment this is made. It holds the log open meanwhile:
    the log trims its file when it opens.
*/
class NetworkLogLines
{
public:
    NetworkLogLines() : start (NetworkLog::getLogFile().getSize()) {}

    // Reads from the remembered size to the current end of the file. If the file cannot be opened
    // or positioned, the text is empty.
    juce::String text() const
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream in (NetworkLog::getLogFile());

        if (in.openedOk() && in.setPosition (start))
            in.readIntoMemoryBlock (bytes);

        return bytes.toString();
    }

private:
    // Declared before start so that it is constructed first. Opening the log may trim the file,
    // and a size taken before that could lie beyond the new end, which would leave text() without
    // the lines it is after.
    const juce::SharedResourcePointer<NetworkLog> heldOpen;
    const juce::int64 start;
};
} // namespace

TEST (SonivaultApiStartTest, AVersionCheckAnswerOf50MegabytesIsRefusedOnceItPassesTheLimit)
{
    SignedInClient client;
    ASSERT_TRUE (client.server.started);
    // The folder is declared before the manager that writes into it, so it is destroyed after the
    // manager.
    svtest::TempFolder analyticsFolder;
    SvAnalyticsManager analytics (analyticsFolder.get(), "Sonivault");
    svtest::RecordingNotify notify;

    // Whole, it would take over a minute to arrive and hold 50 MB.
    client.server.setFault (
        faultJson (versionCheckPath, R"("kind":"huge","body":"x","times":50000000,"ms":100)"));
    storeLogin (user, password);
    client.api = std::make_unique<SonivaultApi> (client.status);

    ASSERT_TRUE (waitUntilReady (*client.api));
    EXPECT_TRUE (client.api->isApiEnabled()) << "an answer that is no version check keeps the client on";
    // The expected line is built from the limit's own constant, so a changed limit does not break
    // the test. Exactly one line is wanted: the refusal is recorded once and the user is not
    // notified.
    EXPECT_EQ (svtest::usageLogLinesWith (analyticsFolder.get(),
                                          "client version check answer refused: The text is larger than " +
                                              juce::String (SonivaultApi::maxVersionAnswerBytes) + " bytes")
                   .size(),
               1);
    EXPECT_TRUE (notify.shown.empty());
}

TEST (SonivaultApiStartTest, AQuitDoesNotWaitForAVersionCheckAnswerStillArriving)
{
    SignedInClient client;
    ASSERT_TRUE (client.server.started);
    svtest::TempFolder analyticsFolder;
    SvAnalyticsManager analytics (analyticsFolder.get(), "Sonivault");

    // 64 kB at once, then nothing for ten minutes: the check is left reading, within its limit.
    client.server.setFault (
        faultJson (versionCheckPath, R"("kind":"huge","body":"x","times":50000000,"ms":600000)"));
    storeLogin (user, password);
    // Made before the client, so that everything the client's version check writes falls behind
    // the remembered position.
    const NetworkLogLines networkLog;
    client.api = std::make_unique<SonivaultApi> (client.status);

    // Waits until the server has counted the request. Resetting the client earlier could end it
    // before there was a transfer to cut off.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return client.server.countRequests (versionCheckPath) > 0; }))
        << "the answer never began";
    EXPECT_FALSE (client.api->isReady());

    // The client goes as the API service goes at a quit or a logout: its check is cut off then,
    // not when the transfer's own time-outs would end it.
    client.api.reset();

    // Read after the reset, when the client has been destroyed. The cancel line together with the
    // missing time-out line shows that the destructor ended the transfer, and the empty usage log
    // shows that no decision was taken from the partial answer.
    const auto log = networkLog.text();
    EXPECT_TRUE (log.contains ("Cancelling connection - url=" + client.server.apiBase() + versionCheckPath))
        << log;
    EXPECT_FALSE (log.contains ("Curl error: Timeout was reached")) << log;
    EXPECT_TRUE (svtest::usageLogLinesWith (analyticsFolder.get(), "client version check").isEmpty())
        << "a check cut off decides nothing";
}

TEST (SonivaultApiStartTest, RefusedCredentialsEndRequestsAtOnce)
{
    SignedInClient client;
    EXPECT_FALSE (client.signIn (user, "wrong password"));
    // The rejected login state answers later requests locally: the caller gets 401 and an empty
    // text, while the server sees no whoami request.
    EXPECT_EQ (client.api->loginState.load(), GenericApi::rejected);

    int status = 0;
    EXPECT_EQ (client.api->requestText (client.api->apiUrl (whoami), false, status, nullptr, "GET"), "");
    EXPECT_EQ (status, 401);
    EXPECT_EQ (client.server.countRequests (whoami), 0)
        << "nothing is sent while the credentials stand refused";

    svtest::deliverPendingMessages();
    EXPECT_FALSE (client.api->isOnline());
}

TEST (SonivaultApiStartTest, AnUnknownServerSelectionFallsBackToTheLiveService)
{
    svtest::RecordingStatus status;
    svtest::RecordingNotify notify;
    // There is no service with number 7, so the client is expected to use the addresses of
    // selection 0.
    zel::getAppOptions()->setValue ("server_selection", 7);

    // The three addresses are told apart by port: 1 for the token service, 2 for the API and 3 for
    // the web site. The present addresses of selection 0 are saved first, because they are static
    // and shared with other tests.
    SonivaultApi::ServiceAddresses previousLive,
        live{SvURL ("https://127.0.0.2:1"), SvURL ("https://127.0.0.2:2"), SvURL ("https://127.0.0.2:3")};
    SonivaultApi::getServiceAddresses (0, previousLive);
    SonivaultApi::setServiceAddresses (0, live);

    {
        // The inner scope destroys this client before the saved addresses are put back.
        SonivaultApi api (status);
        EXPECT_EQ (api.getApiBaseUrl().toString (true), "https://127.0.0.2:2");
        EXPECT_EQ (api.getWebBaseUrl().toString (true), "https://127.0.0.2:3");
        EXPECT_EQ (api.getToken().tokenUrl.toString (true), "https://127.0.0.2:1/oauth/token");
    }

    SonivaultApi::setServiceAddresses (0, previousLive);
    // The selection is still 7 here. The static lookup does not fall back as the client does, but
    // gives an empty address.
    EXPECT_TRUE (SonivaultApi::getTokenUrlForServerSelection().isEmpty());

    zel::getAppOptions()->setValue ("server_selection", 3);
    EXPECT_EQ (SonivaultApi::getTokenUrlForServerSelection().getDomain(), "127.0.0.1");
}

//==============================================================================
TEST (ErrorTimeoutTest, FailuresTurnIntoTimedOutOnlyAfterTheTimeOut)
{
    // The clock is a local variable, so nothing sleeps. The first error at 1000 starts the failing
    // state. At 6000 only 5000 ms have passed, so it stays. At 11001 it is 10001 ms, more than the
    // 10000 allowed, and the state becomes timedOut.
    std::vector<int> changes;
    juce::uint32 clock = 1000;
    ErrorTimeout timeout (10000, [&changes] (ErrorTimeout::State s) { changes.push_back (s); });
    timeout.now = [&clock] { return clock; };

    timeout.reportError();
    clock += 5000;
    timeout.reportError();
    EXPECT_EQ (timeout.getState(), ErrorTimeout::failing);

    clock += 5001;
    timeout.reportError();
    EXPECT_EQ (timeout.getState(), ErrorTimeout::timedOut);
    timeout.reportError();

    // The callback runs on changes only: the repeated error above and the second reset add
    // nothing, which leaves four entries. forceTimedOut goes straight from ok to timedOut without
    // passing through failing.
    timeout.reset();
    timeout.reset();
    timeout.forceTimedOut();

    EXPECT_EQ (changes, (std::vector<int>{ErrorTimeout::failing, ErrorTimeout::timedOut, ErrorTimeout::ok,
                                          ErrorTimeout::timedOut}));
}

TEST (ClientVersionTest, TextsReadAsThreeNumbers)
{
    // Missing parts and parts without leading digits count as 0, and parts after the third are
    // dropped: "10.2b.1.9" gives 10, 2 and 1. Numbers too large for an int stop at 2147483647 and
    // do not wrap.
    const std::vector<std::pair<const char*, juce::String>> cases{
        {"7.2.5", "7.2.5"}, {"7", "7.0.0"},          {"7.x.3", "7.0.3"},
        {"7.3", "7.3.0"},   {"10.2b.1.9", "10.2.1"}, {"", "0.0.0"},
        // More digits than an int holds (the service answers fuzzer's find overflowed on them).
        {"6.02222222222222222222222222222222222222222222", "6.2147483647.0"},
        {"2147483647.2147483648.99999999999", "2147483647.2147483647.2147483647"},
        {"\xd9\xa3.1", "0.1.0"}, // a digit of another script is no digit of a version
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (ClientVersion::fromString (juce::String::fromUTF8 (text)).toString(), expected) << text;

    EXPECT_TRUE (ClientVersion::fromString ("7.2.5") < ClientVersion::fromString ("7.3"));
    // The parts are compared as numbers, so 10 is above 9. Compared as text, "7.10" would sort
    // below "7.9.9".
    EXPECT_FALSE (ClientVersion::fromString ("7.10") < ClientVersion::fromString ("7.9.9"));
}

TEST (ClientVersionTest, TheAlertShowsWhenTheServiceAsksAndAnUpgradeDisablesTheClient)
{
    svtest::RecordingStatus status;
    zel::getAppOptions()->setValue ("server_selection", 3);
    SonivaultApi api (status);
    ASSERT_TRUE (waitUntilReady (api));

    // One version answer and its effect. A null title means that no alert is shown.
    struct Case
    {
        const char* latest;
        bool upgrade;
        const char* message;
        bool staysEnabled;
        const char* title;
        const char* text;
    };

    // A newer version alone shows nothing. With the upgrade flag it shows the alert and disables
    // the online features. A message is shown only when it starts with "!", and the mark stays in
    // the shown text.
    const std::vector<Case> cases{
        {"7.3", false, "", true, nullptr, nullptr},
        {"7.3", true, "", false, "Sonivault Version",
         "A new version of Sonivault is now available for download. You are on version 7.2.5 the latest "
         "version is 7.3.0. "
         "You must upgrade your client for the online features to work. "},
        {"7.2.5", false, "!Maintenance tonight", true, "Sonivault", "!Maintenance tonight"},
        {"7.2.5", false, "Maintenance tonight", true, nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Created anew for each case, so the number of shown alerts starts at zero.
        svtest::RecordingNotify notify;
        ClientVersionInfo info;
        info.yourVersion = ClientVersion::fromString ("7.2.5");
        info.latestVersion = ClientVersion::fromString (c.latest);
        info.upgrade = c.upgrade;
        info.message = c.message;

        EXPECT_EQ (api.runVersionAlert (ServerOutcome::success, info), c.staysEnabled);
        svtest::deliverPendingMessages();

        if (c.title == nullptr)
        {
            EXPECT_TRUE (notify.shown.empty());
        }
        else
        {
            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown[0].title, c.title);
            EXPECT_EQ (notify.shown[0].message, c.text);
        }
    }

    EXPECT_TRUE (api.runVersionAlert (ServerOutcome::rejected, {})) << "no answer keeps the client enabled";
}

TEST (LimitsExceededTest, TheRefusalIsShownOnceAndReportedEveryTime)
{
    svtest::RecordingNotify notify;
    juce::StringArray opened;
    // Catches the address in a list, so no browser opens during the test.
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    const auto refusal = juce::String (
        R"({"error":"invalid_grant","error_description":"LIMITS EXCEEDED:  Too many machines. URL: https://www.sonivault.invalid/devices "})");

    // The result is true for any answer that is not a limits refusal, including text that is not
    // JSON, and false for a refusal. The second call with the same refusal still returns false but
    // adds no alert and opens no page.
    EXPECT_TRUE (SonivaultApi::checkLimitsExceeded ("not json"));
    EXPECT_TRUE (SonivaultApi::checkLimitsExceeded (
        R"({"error":"invalid_grant","error_description":"wrong password"})"));
    EXPECT_FALSE (SonivaultApi::checkLimitsExceeded (refusal));
    EXPECT_FALSE (SonivaultApi::checkLimitsExceeded (refusal));

    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_EQ (notify.shown[0].title, "Message");
    // The message is the part between "LIMITS EXCEEDED:" and "URL:" with its outer spaces removed.
    // The address loses its trailing space in the same way.
    EXPECT_EQ (notify.shown[0].message, "Too many machines.");
    EXPECT_EQ (opened, juce::StringArray ({"https://www.sonivault.invalid/devices"}));

    // The launcher refers to the local list, so it is taken out before the list is destroyed.
    SvURL::setBrowserLauncherForTests (nullptr);
}
