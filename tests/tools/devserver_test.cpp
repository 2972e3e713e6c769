/*
 * Starts a DevServer inside the test process and talks to its three ports as a real client would:
 * the token port and the API port over TLS, the web page port over plain HTTP. The fixture gives
 * each test a newly started server with its own data folder, while the certificates are made once
 * and shared. Most tests first obtain a token with grant(), then use it on the API port. Tests of
 * misbehaviour queue a fault through the control route and check that it touches the next matching
 * request and no more. The last groups run the server as a separate program, and restart servers
 * over one data folder to see what was kept.
 */
#include <devserver/sv_dev_server.h>

#include "common/sv_test_authority.h"
#include "common/sv_test_support.h"

#include <httplib.h>

#include <curl/curl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn further down so that
// the child runs with the same environment as the test.
extern char** environ;

namespace
{
const std::string alice = "alice";
// Holds the characters that form encoding has to escape, and one outside ASCII.
const std::string alicePassword = "s3cr&t=pa+ss w\xc3\xb6rd";
// The same password as a form sends it: & becomes %26, = becomes %3D, + becomes %2B, the blank
// becomes +, and the two UTF-8 bytes of the last special letter become %C3%B6. Change both strings
// together, as the server is configured with the plain one and the requests carry this one.
const std::string alicePasswordEncoded = "s3cr%26t%3Dpa%2Bss+w%C3%B6rd";
const std::string bob = "bob";
// The colons are written as %3A wherever a test puts this password in a form body.
const std::string bobPassword = "hunter2:with:colons";
const std::string controlSecret = "control-secret-for-tests";

using TestCertificates = svtest::TestAuthority;

// The whole text has to match, so 63 digits, an upper-case digit or a trailing blank all fail. An
// empty string fails too, which is why tests use this on the result of grant() to check that the
// grant worked at all.
bool isLowerHex64 (const std::string& text)
{
    return std::regex_match (text, std::regex ("[0-9a-f]{64}"));
}

// A body that is not JSON, or one without the field, gives an empty string and not an error, so
// callers have to check the value they get.
std::string jsonField (const std::string& body, const char* name)
{
    return juce::JSON::parse (juce::String::fromUTF8 (body.c_str()))[name].toString().toStdString();
}

std::string tokenAuthorization (const std::string& token)
{
    return "Token " + token;
}
} // namespace

//==============================================================================
class DevServerTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, because making certificates runs a script. The
    // folder has to come first, as both authorities write their files inside it. The second
    // authority exists so that a client can trust the wrong one.
    static void SetUpTestSuite()
    {
        folders = std::make_unique<svtest::TempFolder>();
        trusted = std::make_unique<TestCertificates> ((*folders) / "trusted");
        other = std::make_unique<TestCertificates> ((*folders) / "other");
    }

    // Goes in the reverse order of the set-up, so that the authorities are gone before the folder
    // that holds their files. Without it the static pointers would keep the folder until the
    // program ends.
    static void TearDownTestSuite()
    {
        other.reset();
        trusted.reset();
        folders.reset();
    }

    void SetUp() override
    {
        // A fatal failure here skips the test body, but googletest still calls TearDown, so stop()
        // can run on a server that was never started.
        ASSERT_TRUE (trusted->made && other->made) << "the certificate script failed";

        DevServer::Options options;
        // Port 0 lets the system pick a free port, so tests do not collide with each other or with
        // another server on the machine. The numbers chosen are read back through port(),
        // apiPort() and webPagePort().
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = trusted->serverCertificate;
        options.keyFile = trusted->serverKey;
        // This subfolder does not exist yet; DataFolderIsCreated relies on the server making it.
        options.dataFolder = dataFolder / "state";
        options.users = {{alice, alicePassword}, {bob, bobPassword}};
        options.controlSecret = controlSecret;
        // Requests are served on other threads than the test's, so lines are added under the lock.
        // The callback holds a pointer to the fixture, whose logLines and logLock are destroyed
        // before server; TearDown therefore stops the server while they still exist.
        options.log = [this] (const std::string& line)
        {
            const std::lock_guard<std::mutex> lock (logLock);
            logLines.push_back (line);
        };

        std::string error;
        ASSERT_TRUE (server.start (options, error)) << error;
        ASSERT_GT (server.port(), 0);
        ASSERT_GT (server.apiPort(), 0);
        ASSERT_GT (server.webPagePort(), 0);
        ASSERT_NE (server.port(), server.apiPort());
        ASSERT_NE (server.webPagePort(), server.port());
        ASSERT_NE (server.webPagePort(), server.apiPort());
    }

    void TearDown() override { server.stop(); }

    // The certificates argument decides whom the client trusts, not what the server presents: with
    // trusted the handshake succeeds, with other it must fail. Verification is switched on
    // explicitly, since the tests would prove nothing about the certificate without it. Each call
    // makes a new client and so a new connection.
    std::unique_ptr<httplib::SSLClient> client (int port, const TestCertificates& certificates)
    {
        auto result = std::make_unique<httplib::SSLClient> ("127.0.0.1", port);
        result->set_ca_cert_path (certificates.ca.getFullPathName().toRawUTF8());
        result->enable_server_certificate_verification (true);
        result->set_connection_timeout (10);
        result->set_read_timeout (20);
        return result;
    }

    // The host can be changed so that a test can try another loopback address; the port is the
    // plain page port in either case.
    std::unique_ptr<httplib::Client> webPageClient (const std::string& host = "127.0.0.1")
    {
        auto result = std::make_unique<httplib::Client> (host, server.webPagePort());
        result->set_connection_timeout (10);
        result->set_read_timeout (20);
        return result;
    }

    std::unique_ptr<httplib::SSLClient> tokenClient() { return client (server.port(), *trusted); }
    std::unique_ptr<httplib::SSLClient> apiClient() { return client (server.apiPort(), *trusted); }

    // The body is sent as it stands, so callers must have form-encoded the values in it.
    httplib::Result postToken (const std::string& formBody)
    {
        return tokenClient()->Post ("/oauth/token", formBody, "application/x-www-form-urlencoded");
    }

    // Returns an empty string for a lost connection as well as for any status other than 200, so a
    // queued fault on the token route shows up as a missing token. The password must already be
    // encoded, for example alicePasswordEncoded and not alicePassword.
    std::string grant (const std::string& user, const std::string& encodedPassword)
    {
        auto res = postToken ("grant_type=password&username=" + user + "&password=" + encodedPassword);

        if (!res || res->status != 200)
            return {};

        return jsonField (res->body, "access_token");
    }

    httplib::Result whoami (const std::string& authorization)
    {
        httplib::Headers headers;

        // An empty argument leaves the header out altogether, which is a different request from
        // one with an empty header value.
        if (!authorization.empty())
            headers.emplace ("Authorization", authorization);

        return apiClient()->Get ("/api/cloud/whoami", headers);
    }

    // The secret can be replaced to test refusals; left out, it is the one the fixture's server
    // was started with. The routes are reached on the API port only.
    httplib::Result control (const std::string& path, const std::string& body,
                             const std::string& secret = controlSecret)
    {
        return apiClient()->Post (path, httplib::Headers{{"X-Control-Secret", secret}}, body,
                                  "application/json");
    }

    // Queues a fault and insists that the server took it, so that a typing error in the JSON does
    // not look like a fault without effect. The ASSERT macros return from this helper only; the
    // calling test goes on after a failure here.
    void setFault (const std::string& json)
    {
        auto res = control ("/_control/fault", json);
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        ASSERT_EQ (res->status, 200) << json << ": " << res->body;
    }

    // Hands out a copy made under the lock, so the caller can go through the lines while the
    // server goes on logging.
    std::vector<std::string> loggedLines()
    {
        const std::lock_guard<std::mutex> lock (logLock);
        return logLines;
    }

    // Shared by every test of the suite and only read by them; what a test changes lives in the
    // members below, which are new for each test.
    static inline std::unique_ptr<svtest::TempFolder> folders;
    static inline std::unique_ptr<TestCertificates> trusted, other;

    // Declared before server, so it is destroyed after it and the folder outlives the server that
    // writes to it.
    svtest::TempFolder dataFolder;
    DevServer server;

    std::mutex logLock;
    std::vector<std::string> logLines;
};

//==============================================================================
TEST_F (DevServerTest, TokenRouteAnswersEachKindOfGrant)
{
    struct Case
    {
        const char* name;
        std::string contentType, body;
        int status;
        std::string error; // empty: a token is expected
    };

    const std::string form = "application/x-www-form-urlencoded";
    // Two kinds of refusal are kept apart. Credentials that are present but do not match give 401
    // and invalid_grant, and that includes an empty password. A form that lacks a field, repeats
    // one or is no form at all gives 400. In the row with the password given twice the second
    // value is the right one, so a server that took the last value would answer 200 and fail the
    // row.
    const std::vector<Case> cases{
        {"right password",
         form,
         "grant_type=password&username=alice&password=" + alicePasswordEncoded,
         200,
         {}},
        {"client identification after the grant's own fields",
         form,
         "grant_type=password&username=bob&password=hunter2%3Awith%3Acolons"
         "&sv_client_app_id=42&sv_client_app_name=Sonivault&sv_client_app_version=5.0.1",
         200,
         {}},
        {"wrong password", form, "grant_type=password&username=alice&password=s3cr%26t", 401,
         "invalid_grant"},
        {"password with an unescaped plus, which decodes to a blank", form,
         "grant_type=password&username=alice&password=s3cr%26t%3Dpa+ss+w%C3%B6rd", 401, "invalid_grant"},
        {"empty password", form, "grant_type=password&username=alice&password=", 401, "invalid_grant"},
        {"unknown user", form, "grant_type=password&username=mallory&password=" + alicePasswordEncoded, 401,
         "invalid_grant"},
        {"user name in another case", form,
         "grant_type=password&username=Alice&password=" + alicePasswordEncoded, 401, "invalid_grant"},
        {"missing password", form, "grant_type=password&username=alice", 400, "invalid_request"},
        {"missing user name", form, "grant_type=password&password=" + alicePasswordEncoded, 400,
         "invalid_request"},
        {"missing grant type", form, "username=alice&password=" + alicePasswordEncoded, 400,
         "invalid_request"},
        {"password given twice", form,
         "grant_type=password&username=alice&password=x&password=" + alicePasswordEncoded, 400,
         "invalid_request"},
        {"another grant type", form,
         "grant_type=client_credentials&username=alice&password=" + alicePasswordEncoded, 400,
         "unsupported_grant_type"},
        {"JSON instead of a form", "application/json",
         R"({"grant_type":"password","username":"alice","password":"x"})", 400, "invalid_request"},
    };

    // Lives across all rows, so the tokens of the two accepted rows are compared with each other:
    // insert() reports false when a token is already there.
    std::set<std::string> tokens;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto res = tokenClient()->Post ("/oauth/token", c.body, c.contentType.c_str());
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, c.status);
        // Expected on refusals as well as on tokens, which is why it stands before the split by
        // outcome.
        EXPECT_EQ (res->get_header_value ("Cache-Control"), "no-store");

        const auto body = juce::JSON::parse (juce::String::fromUTF8 (res->body.c_str()));
        // Has to be fatal, because an answer that is not an object would make the property checks
        // below report misleading differences.
        ASSERT_TRUE (body.isObject()) << res->body;

        // The empty error text marks the rows that should get a token; the other branch also
        // checks that a refusal does not carry a token along.
        if (c.error.empty())
        {
            const auto token = body["access_token"].toString().toStdString();
            EXPECT_TRUE (isLowerHex64 (token)) << token;
            EXPECT_EQ (body["token_type"].toString(), "Token");
            EXPECT_TRUE (tokens.insert (token).second) << "the same token came back twice";
        }
        else
        {
            EXPECT_EQ (body["error"].toString().toStdString(), c.error);
            EXPECT_FALSE (body.hasProperty ("access_token"));
        }
    }
}

// Follows tokens from the grant on one port to their use on the other, then expires them and
// checks that a newer grant works again.
TEST_F (DevServerTest, GrantedTokenAuthenticatesOnTheApiPort)
{
    const auto aliceToken = grant (alice, alicePasswordEncoded);
    const auto aliceSecondToken = grant (alice, alicePasswordEncoded);
    const auto bobToken = grant (bob, "hunter2%3Awith%3Acolons");
    // This must be settled before the table below is built: grant() gives an empty string on
    // failure, and substr (1) on an empty string throws.
    ASSERT_TRUE (isLowerHex64 (aliceToken) && isLowerHex64 (aliceSecondToken) && isLowerHex64 (bobToken));

    struct Case
    {
        std::string authorization;
        int status;
        std::string body;
    };

    // The refused rows move away from a valid header one step at a time: no header, the scheme
    // without a token, another scheme with a valid token, a token one digit short, and 64 zeros,
    // which have the right form but were not granted.
    const std::vector<Case> cases{
        {tokenAuthorization (aliceToken), 200, alice},
        {tokenAuthorization (aliceSecondToken), 200, alice}, // a new grant keeps the earlier token
        {tokenAuthorization (bobToken), 200, bob},
        {{}, 401, {}},
        {"Token ", 401, {}},
        {"Bearer " + aliceToken, 401, {}},
        {"Token " + aliceToken.substr (1), 401, {}},
        {"Token " + std::string (64, '0'), 401, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Authorization: " + c.authorization);
        auto res = whoami (c.authorization);
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, c.status);

        if (c.status == 200)
        {
            EXPECT_EQ (res->body, c.body);
        }
    }

    // Tokens are for the API port; the token port does not serve the API.
    auto onTokenPort =
        tokenClient()->Get ("/api/cloud/whoami", {{"Authorization", tokenAuthorization (aliceToken)}});
    ASSERT_TRUE (onTokenPort);
    EXPECT_EQ (onTokenPort->status, 404);

    // Expired, every token granted so far is refused, and the next grant's token is accepted.
    auto expired = control ("/_control/expire_tokens", "");
    ASSERT_TRUE (expired) << httplib::to_string (expired.error());
    EXPECT_EQ (expired->status, 200);
    // Granted after the expiry on purpose, so it shows that expiring affects the tokens that exist
    // at that moment and not the user's later ones.
    const auto renewed = grant (alice, alicePasswordEncoded);

    // Only the first element names std::pair; the element type is deduced from it, and the other
    // braces are converted to that type.
    for (const auto& [token, status] : {std::pair{aliceToken, 401}, {bobToken, 401}, {renewed, 200}})
    {
        auto res = whoami (tokenAuthorization (token));
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, status);
    }
}

// The refusal comes from the client, which cannot trace the server's certificate to the authority
// it knows. Both HTTPS ports are tried, because each has its own listener.
TEST_F (DevServerTest, ClientThatTrustsAnotherAuthorityIsRefused)
{
    for (auto port : {server.port(), server.apiPort()})
    {
        auto res =
            client (port, *other)
                ->Post ("/oauth/token", "grant_type=password&username=alice&password=" + alicePasswordEncoded,
                        "application/x-www-form-urlencoded");
        EXPECT_FALSE (res);
        // The exact error matters: a refused connection would also give an empty result, but it
        // would say nothing about the certificate. The successful grant at the end of the test
        // rules out that the server was simply down.
        EXPECT_EQ (res.error(), httplib::Error::SSLServerVerification);
    }

    // The same request from a client that trusts the right authority goes through.
    EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));
}

// SetUp only names the folder inside a new temporary one, so if it exists now, starting the server
// made it.
TEST_F (DevServerTest, DataFolderIsCreated)
{
    EXPECT_TRUE ((dataFolder / "state").isDirectory());
}

//==============================================================================
TEST_F (DevServerTest, StatusFaultAnswersOnceThenTheRouteWorksAgain)
{
    for (int status : {401, 404, 500, 555})
    {
        SCOPED_TRACE (status);
        // The raw string is cut where the number goes. For 401 the pieces join to an object whose
        // status is 401 and whose body is the short HTML text, which is then expected back
        // unchanged.
        setFault (R"({"path":"/oauth/token","kind":"status","status":)" + std::to_string (status) +
                  R"(,"body":"<html>down</html>"})");

        auto faulty = postToken ("grant_type=password&username=alice&password=" + alicePasswordEncoded);
        ASSERT_TRUE (faulty) << httplib::to_string (faulty.error());
        // No count was given, so the fault is used up by this one request and the grant at the end
        // of the loop body must get a token again. That also leaves the queue empty for the next
        // status.
        EXPECT_EQ (faulty->status, status);
        EXPECT_EQ (faulty->body, "<html>down</html>");

        EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));
    }
}

// Two faults wait on one path. The first answers requests one and two, the second answers request
// three, and request four finds the queue empty and gets the normal 200.
TEST_F (DevServerTest, FaultsCountDownAndQueueUpPerPath)
{
    setFault (R"({"path":"/oauth/token","kind":"status","status":500,"count":2})");
    setFault (R"({"path":"/oauth/token","kind":"status","status":401})");

    std::vector<int> statuses;

    for (int i = 0; i < 4; ++i)
    {
        auto res = postToken ("grant_type=password&username=alice&password=" + alicePasswordEncoded);
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        statuses.push_back (res->status);

        // Another path is never affected.
        auto otherPath = whoami ({});
        ASSERT_TRUE (otherPath);
        // This 401 is the route's own answer to a request without a token. A fault that leaked to
        // this path would show as a 500 here, or be used up here and so be missing from the list
        // of statuses.
        EXPECT_EQ (otherPath->status, 401);
    }

    EXPECT_EQ (statuses, (std::vector<int>{500, 500, 401, 200}));
}

TEST_F (DevServerTest, FaultAppliesOnKeepAliveConnectionAndLeavesItUsable)
{
    // The faulted request's body must still be read, or it would be taken for the next request.
    auto connection = tokenClient();
    // Needed for the test to mean anything: without keep-alive the client would open a second
    // connection, and bytes left unread on the first one could not disturb the next request.
    connection->set_keep_alive (true);
    const auto body = "grant_type=password&username=alice&password=" + alicePasswordEncoded;

    setFault (R"({"path":"/oauth/token","kind":"status","status":500})");
    auto first = connection->Post ("/oauth/token", body, "application/x-www-form-urlencoded");
    auto second = connection->Post ("/oauth/token", body, "application/x-www-form-urlencoded");

    ASSERT_TRUE (first && second);
    EXPECT_EQ (first->status, 500);
    // If the server answered the fault without reading the form, it would parse that form as the
    // start of this request, and this status would not be 200.
    EXPECT_EQ (second->status, 200);
}

TEST_F (DevServerTest, OneConnectionServesSeveralRequestsIncludingGetsThatCarryABody)
{
    // The program's network worker reuses its connections the way one libcurl easy handle does;
    // it also sends its identification as a form body with a GET, which the server must read
    // past for the connection to serve the next request.
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));

    // One handle is used for all requests, as libcurl keeps the open connection with it. The
    // deleter closes that connection however the test ends.
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), curl_easy_cleanup);
    ASSERT_NE (curl, nullptr);

    const auto authorization = "Authorization: " + tokenAuthorization (token);
    // libcurl keeps the pointer and does not copy the list, so the list has to live until the last
    // request is done.
    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headers (
        curl_slist_append (nullptr, authorization.c_str()), curl_slist_free_all);
    std::string body;
    const auto ca = trusted->ca.getFullPathName().toStdString();

    curl_easy_setopt (curl.get(), CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt (curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &body);
    // The plus turns the lambda into a plain function pointer; curl_easy_setopt takes variable
    // arguments and would otherwise be passed the lambda object itself. The callback has to return
    // the number of bytes it was given, since libcurl treats any other number as a write error and
    // aborts the transfer.
    curl_easy_setopt (
        curl.get(), CURLOPT_WRITEFUNCTION,
        +[] (char* data, size_t size, size_t count, void* target)
        {
            static_cast<std::string*> (target)->append (data, size * count);
            return size * count;
        });

    struct Request
    {
        const char* path;
        const char* formBody; // sent with the GET verb when not null
    };

    // The order carries the test. Two requests with a body follow each other and a plain one comes
    // last, so each body is followed by a request that would go wrong if some of that body were
    // still unread.
    const Request requests[] = {
        {"/api/cloud/whoami", nullptr},
        {"/api/cloud/whoami", "client_id=sonivault&client_version=7.2.5"},
        {"/api/me.xml", "client_id=sonivault&client_version=7.2.5"},
        {"/api/cloud/whoami", nullptr},
    };

    // A second witness beside the connection count: one connection keeps one local port, so the
    // set must end up with a single entry.
    std::set<long> localPorts;
    long connectionsOpened = 0;

    for (const auto& r : requests)
    {
        SCOPED_TRACE (std::string (r.path) + (r.formBody != nullptr ? " with a body" : ""));
        // The write callback appends, so without this the text shown on a failure would hold the
        // earlier answers as well.
        body.clear();

        const auto address = "https://127.0.0.1:" + std::to_string (server.apiPort()) + r.path;
        curl_easy_setopt (curl.get(), CURLOPT_URL, address.c_str());

        if (r.formBody != nullptr)
        {
            // Setting the form body turns the request into a POST; the line after it changes only
            // the verb that is sent, so the body goes out with a GET. libcurl does not copy this
            // text, which is fine for string literals.
            curl_easy_setopt (curl.get(), CURLOPT_POSTFIELDS, r.formBody);
            curl_easy_setopt (curl.get(), CURLOPT_CUSTOMREQUEST, "GET");
        }
        else
        {
            // Options stay set on the handle from one request to the next. Both lines are needed
            // to get back to a plain GET: the first removes the verb given by hand, the second
            // drops the form body.
            curl_easy_setopt (curl.get(), CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt (curl.get(), CURLOPT_HTTPGET, 1L);
        }

        ASSERT_EQ (curl_easy_perform (curl.get()), CURLE_OK);

        long status = 0, opened = 0, localPort = 0;
        curl_easy_getinfo (curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // Counts the new connections made for the latest transfer only. With reuse the four
        // requests give 1, 0, 0 and 0, which add up to the 1 expected below.
        curl_easy_getinfo (curl.get(), CURLINFO_NUM_CONNECTS, &opened);
        curl_easy_getinfo (curl.get(), CURLINFO_LOCAL_PORT, &localPort);

        EXPECT_EQ (status, 200) << body;
        connectionsOpened += opened;
        localPorts.insert (localPort);
    }

    EXPECT_EQ (connectionsOpened, 1);
    EXPECT_EQ (localPorts.size(), 1u);

    // Nothing of a body was taken for a request of its own.
    for (const auto& line : loggedLines())
        EXPECT_EQ (line.find (" 400"), std::string::npos) << line;
}

TEST_F (DevServerTest, DropClosesTheConnectionWithoutAnAnswerOnce)
{
    setFault (R"({"path":"/oauth/token","kind":"drop"})");

    auto dropped = postToken ("grant_type=password&username=alice&password=" + alicePasswordEncoded);
    EXPECT_FALSE (dropped);
    // Read tells that the connection was made and the request sent, and that the answer is what
    // failed to come. A connection error here would mean that the server had gone away.
    EXPECT_EQ (dropped.error(), httplib::Error::Read);

    EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));
}

TEST_F (DevServerTest, TruncateSendsOnlyTheFirstBytesOnce)
{
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_FALSE (token.empty());
    // The headers are kept because the same request is sent twice, first cut short and then whole.
    const httplib::Headers headers{{"Authorization", tokenAuthorization (token)}};

    setFault (R"({"path":"/api/cloud/whoami","kind":"truncate","bytes":2})");

    std::string received;
    std::string announcedLength;
    // The handlers collect what arrives while it arrives, because a failed transfer leaves no
    // response to look at afterwards. Both return true, since false would make the client cancel
    // and would give another error.
    auto truncated = apiClient()->Get (
        "/api/cloud/whoami", headers,
        [&] (const httplib::Response& response)
        {
            announcedLength = response.get_header_value ("Content-Length");
            return true;
        },
        [&] (const char* data, size_t length)
        {
            received.append (data, length);
            return true;
        });

    EXPECT_FALSE (truncated);
    EXPECT_EQ (truncated.error(), httplib::Error::Read);
    // The header still announces the full 5 bytes of "alice", but only the 2 bytes "al" follow.
    // That difference is how the client notices the loss and reports a read error.
    EXPECT_EQ (announcedLength, std::to_string (alice.size()));
    EXPECT_EQ (received, "al");

    auto whole = apiClient()->Get ("/api/cloud/whoami", headers);
    ASSERT_TRUE (whole);
    EXPECT_EQ (whole->body, alice);
}

TEST_F (DevServerTest, StallDelaysTheAnswerOnce)
{
    // A stall longer than the client waits: the client gives up; the server still answers the
    // next request at once.
    setFault (R"({"path":"/oauth/token","kind":"stall","ms":60000})");

    auto impatient = tokenClient();
    // The arguments are seconds and microseconds, so this client waits 0.3 seconds against a stall
    // of 60 seconds.
    impatient->set_read_timeout (0, 300 * 1000);
    auto timedOut = impatient->Post ("/oauth/token",
                                     "grant_type=password&username=alice&password=" + alicePasswordEncoded,
                                     "application/x-www-form-urlencoded");
    EXPECT_FALSE (timedOut);
    EXPECT_EQ (timedOut.error(), httplib::Error::Read);

    // The first request is still stalled inside the server at this point, so this also shows that
    // a stall holds up its own connection and not the others.
    EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));

    // A short stall ends in the normal answer.
    setFault (R"({"path":"/oauth/token","kind":"stall","ms":50})");
    // The 50 milliseconds are far below the 20 seconds that this client waits for an answer, so
    // the delay passes unnoticed except in time.
    EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));

    // stop() in TearDown ends the long stall rather than waiting for it.
}

TEST_F (DevServerTest, ChunkedSendsTheNormalAnswerWithoutALengthOnce)
{
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));

    struct Case
    {
        const char* name;
        std::string authorization;
        int status;
        std::string body;
    };

    // Whatever the route answers, refusals included, goes out in chunks.
    const Case cases[] = {
        {"accepted", tokenAuthorization (token), 200, alice},
        {"refused", "", 401, "not authenticated"},
    };

    // Each row sends the same request twice after queueing one fault. The first answer must be
    // chunked; the second must have the same body but a Content-Length, for example 5 for "alice",
    // which shows that only the framing changed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFault (R"({"path":"/api/cloud/whoami","kind":"chunked"})");

        auto chunked = whoami (c.authorization);
        ASSERT_TRUE (chunked) << httplib::to_string (chunked.error());
        EXPECT_EQ (chunked->status, c.status);
        EXPECT_EQ (chunked->body, c.body);
        EXPECT_EQ (chunked->get_header_value ("Transfer-Encoding"), "chunked");
        EXPECT_FALSE (chunked->has_header ("Content-Length"));
        // Counts the header as well as checking its value, since an answer rebuilt for chunked
        // sending could easily end up with the type in it twice.
        EXPECT_EQ (chunked->get_header_value_count ("Content-Type"), 1u);
        EXPECT_EQ (chunked->get_header_value ("Content-Type"), "text/plain; charset=utf-8");

        auto whole = whoami (c.authorization);
        ASSERT_TRUE (whole);
        EXPECT_EQ (whole->body, c.body);
        EXPECT_EQ (whole->get_header_value ("Content-Length"), std::to_string (c.body.size()));
        EXPECT_FALSE (whole->has_header ("Transfer-Encoding"));
    }

    // The log line keeps the route's real status and adds the kind of fault after it, so a reader
    // can tell a disturbed answer from a normal one.
    const auto lines = loggedLines();
    EXPECT_NE (std::find (lines.begin(), lines.end(), "GET /api/cloud/whoami 200 (fault: chunked)"),
               lines.end());
}

TEST_F (DevServerTest, ControlRoutesCheckSecretAndInput)
{
    struct Case
    {
        const char* name;
        std::string path, body, secret;
        int status;
    };

    const std::string valid = R"({"path":"/oauth/token","kind":"status","status":500})";
    // The rows with a bad secret carry a body that would be accepted, so their 403 can come only
    // from the secret; the prefix row fails if just the start is compared. The rows with the right
    // secret are refused with 400 for their content. Several rows name the token route, so any
    // fault wrongly queued would spoil the grant made after the loop.
    const std::vector<Case> cases{
        {"wrong secret", "/_control/fault", valid, "wrong", 403},
        {"empty secret", "/_control/fault", valid, "", 403},
        {"secret prefix", "/_control/fault", valid, controlSecret.substr (0, 5), 403},
        {"reset with wrong secret", "/_control/reset", "", "wrong", 403},
        {"token expiry with wrong secret", "/_control/expire_tokens", "", "wrong", 403},
        {"not JSON", "/_control/fault", "path=/oauth/token", controlSecret, 400},
        {"unknown kind", "/_control/fault", R"({"path":"/oauth/token","kind":"explode"})", controlSecret,
         400},
        {"status kind without status", "/_control/fault", R"({"path":"/oauth/token","kind":"status"})",
         controlSecret, 400},
        {"status out of range", "/_control/fault", R"({"path":"/oauth/token","kind":"status","status":42})",
         controlSecret, 400},
        {"path without slash", "/_control/fault", R"({"path":"oauth/token","kind":"drop"})", controlSecret,
         400},
        {"count of zero", "/_control/fault", R"({"path":"/oauth/token","kind":"drop","count":0})",
         controlSecret, 400},
        {"negative stall", "/_control/fault", R"({"path":"/oauth/token","kind":"stall","ms":-1})",
         controlSecret, 400},
        {"bytes as text", "/_control/fault", R"({"path":"/oauth/token","kind":"truncate","bytes":"10"})",
         controlSecret, 400},
        {"short page of fewer than no records", "/_control/fault",
         R"({"path":"/api/collections/search.xml","kind":"short_page","items":-1})", controlSecret, 400},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto res = control (c.path, c.body, c.secret);
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, c.status);
    }

    // None of the refused requests queued a fault.
    EXPECT_TRUE (isLowerHex64 (grant (alice, alicePasswordEncoded)));

    // The control routes are not on the token port.
    auto onTokenPort = tokenClient()->Post (
        "/_control/fault", httplib::Headers{{"X-Control-Secret", controlSecret}}, valid, "application/json");
    ASSERT_TRUE (onTokenPort);
    // The correct secret and a valid fault are sent here, so the 404 can only mean that this port
    // has no such route.
    EXPECT_EQ (onTokenPort->status, 404);
}

//==============================================================================
TEST_F (DevServerTest, NewsAddressPointsAtThePlainPagePortWhichServesTheSameImage)
{
    // The news route is asked on the token port, so a token is needed even though the picture
    // itself is fetched without one.
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));
    const httplib::Headers authorization{{"Authorization", tokenAuthorization (token)}};

    auto news = tokenClient()->Get ("/api/cloud/news", authorization);
    ASSERT_TRUE (news) << httplib::to_string (news.error());
    ASSERT_EQ (news->status, 200);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (news->body.c_str()));
    ASSERT_NE (xml, nullptr) << news->body;
    // The address is given in full with the plain scheme and the port that the system chose for
    // this run, so it cannot be a fixed text on the server side.
    EXPECT_EQ (xml->getChildElementAllSubText ("url", {}).toStdString(),
               "http://127.0.0.1:" + std::to_string (server.webPagePort()) + "/images/news/welcome.png");

    for (const std::string path : {"/images/news/welcome.png", "/images/news/spring_sale.png"})
    {
        SCOPED_TRACE (path);
        auto plain = webPageClient()->Get (path);
        auto secure = tokenClient()->Get (path);
        ASSERT_TRUE (plain) << httplib::to_string (plain.error());
        ASSERT_TRUE (secure) << httplib::to_string (secure.error());
        EXPECT_EQ (plain->status, 200);
        EXPECT_EQ (secure->status, 200) << "the HTTPS image route stays";
        EXPECT_EQ (plain->get_header_value ("Content-Type"), "image/png");
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the first four bytes of the PNG signature. The hex escape ends at P, which is not a hex
        // digit.
        EXPECT_EQ (plain->body.rfind ("\x89PNG", 0), 0u) << "not a PNG";
        // Both ports must hand out identical bytes, whichever of the two drew the picture.
        EXPECT_EQ (plain->body, secure->body);
    }

    // Two news images differ, so the page shown is the one the address names.
    EXPECT_NE (webPageClient()->Get ("/images/news/welcome.png")->body,
               webPageClient()->Get ("/images/news/spring_sale.png")->body);
}

TEST_F (DevServerTest, PicturesAskedForAtOnceAreDrawnAsWhenAskedAlone)
{
    // A store page asks for many pictures at once, and the server draws their text on several
    // threads, the first of them while the fonts are still being loaded.
    const std::vector<std::string> paths{"/images/news/welcome.png", "/images/news/spring_sale.png",
                                         "/images/news/new_packs_this_week.png",
                                         "/images/news/free_sounds_for_everyone.png"};
    std::mutex answersLock;
    // Holds the different bodies seen for each path. Identical answers collapse into one entry, so
    // a second entry means that at least one picture was drawn differently.
    std::map<std::string, std::set<std::string>> atOnce;
    // Worker threads only count their failures here; the check itself is made on the test's thread
    // after they have ended.
    std::atomic<int> failed{0};
    std::vector<std::thread> askers;

    for (size_t asker = 0; asker < 8; ++asker)
        askers.emplace_back (
            [&, asker]
            {
                // Each thread has a client and so a connection of its own; sharing one would put
                // the requests in a row instead of side by side.
                auto client = webPageClient();

                for (size_t i = 0; i < 12; ++i)
                {
                    // Shifts the starting picture from thread to thread. Thread 5 in its round 2
                    // takes index 7 % 4 = 3, for example. In total 8 threads with 12 rounds ask
                    // each of the four pictures 24 times.
                    const auto& path = paths[(asker + i) % paths.size()];

                    if (auto res = client->Get (path); !res || res->status != 200)
                    {
                        ++failed;
                    }
                    else
                    {
                        const std::lock_guard<std::mutex> lock (answersLock);
                        atOnce[path].insert (res->body);
                    }
                }
            });

    // After the joins nobody else touches atOnce, so the code below reads it without the lock.
    for (auto& asker : askers)
        asker.join();

    EXPECT_EQ (failed.load(), 0);

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        auto alone = webPageClient()->Get (path);
        ASSERT_TRUE (alone) << httplib::to_string (alone.error());
        // The set must hold exactly the one body that a single request gets now. This catches both
        // a variation among the parallel answers and all of them being wrong in the same way.
        EXPECT_EQ (atOnce[path], std::set<std::string>{alone->body}) << "drawn beside others, it came out otherwise";
    }
}

TEST_F (DevServerTest, PlainPagePortServesNothingButTheNewsPages)
{
    // Every request below carries a valid token and the control secret, so a 404 cannot be put
    // down to missing rights.
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));
    const httplib::Headers authorization{{"Authorization", tokenAuthorization (token)}};

    struct Case
    {
        const char* method;
        const char* path;
    };

    // Each of these answers on an HTTPS port; on the plain port none may.
    for (const auto& c : std::vector<Case>{{"GET", "/api/cloud/news"},
                                           {"GET", "/api/cloud/whoami"},
                                           {"GET", "/api/me.xml"},
                                           {"GET", "/images/other/welcome.png"},
                                           {"GET", "/images/products/demo-pack.png"},
                                           {"GET", "/images/news/welcome.txt"},
                                           {"GET", "/images/news/"},
                                           {"GET", "/cloud/products.xml.gz"},
                                           {"GET", "/"},
                                           {"POST", "/oauth/token"},
                                           {"POST", "/api/cloud/news/dont_show/1"},
                                           {"POST", "/_control/reset"},
                                           {"PUT", "/images/news/welcome.png"},
                                           {"DELETE", "/images/news/welcome.png"}})
    {
        SCOPED_TRACE (std::string (c.method) + " " + c.path);
        auto page = webPageClient();
        // A copy, because the secret is added for these requests only and the authorization alone
        // is used again after the loop.
        httplib::Headers headers = authorization;
        headers.emplace ("X-Control-Secret", controlSecret);
        const auto form = "grant_type=password&username=alice&password=" + alicePasswordEncoded;
        const auto method = std::string (c.method);

        // Any method other than the first three ends in Delete, so a row with a new method needs a
        // branch of its own here.
        auto res = method == "GET"    ? page->Get (c.path, headers)
                   : method == "POST" ? page->Post (c.path, headers, form, "application/x-www-form-urlencoded")
                   : method == "PUT"  ? page->Put (c.path, headers, "x", "application/octet-stream")
                                      : page->Delete (c.path, headers);
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, 404) << res->body;
    }

    // The dismissal above did not reach the service: the first item is still offered.
    auto news = tokenClient()->Get ("/api/cloud/news", authorization);
    ASSERT_TRUE (news);
    // One row of the table posts a dismissal of item 1. Had the plain port passed it on, the news
    // for this user would no longer contain that id.
    EXPECT_NE (news->body.find ("<id>1</id>"), std::string::npos) << news->body;
}

TEST_F (DevServerTest, PlainPagePortListensOnTheLoopbackAddressOnly)
{
    // Bound to any address, the port would also take this other loopback address's
    // connections (and those of every network the machine is on).
    auto elsewhere = webPageClient ("127.0.0.2");
    // Shorter than the usual 10 seconds, for systems where a connection to this address is neither
    // accepted nor refused but simply hangs.
    elsewhere->set_connection_timeout (2);
    EXPECT_FALSE (elsewhere->Get ("/images/news/welcome.png"));

    // Shows that the port is open on the usual address, so the failure above is due to the address
    // and not to a server that is down.
    auto here = webPageClient()->Get ("/images/news/welcome.png");
    ASSERT_TRUE (here) << httplib::to_string (here.error());
    EXPECT_EQ (here->status, 200);

    // Plain only: a TLS handshake on it fails.
    auto secure = client (server.webPagePort(), *trusted);
    // A plain server may leave a TLS greeting unanswered for a while, so the wait is limited to 5
    // seconds.
    secure->set_read_timeout (5);
    EXPECT_FALSE (secure->Get ("/images/news/welcome.png"));
}

TEST_F (DevServerTest, ResetRemovesQueuedFaults)
{
    // Both routes used below have a fault waiting, the first for five requests, so leaving either
    // one in the queue would make the grant or the whoami call fail.
    setFault (R"({"path":"/oauth/token","kind":"status","status":500,"count":5})");
    setFault (R"({"path":"/api/cloud/whoami","kind":"drop"})");

    auto reset = control ("/_control/reset", "");
    ASSERT_TRUE (reset);
    EXPECT_EQ (reset->status, 200);

    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));
    auto res = whoami (tokenAuthorization (token));
    ASSERT_TRUE (res);
    EXPECT_EQ (res->status, 200);
}

// Uses no fixture, since the fixture's server always has a secret. Here options.controlSecret is
// left alone and the certificates are made for this test.
TEST (DevServerControlTest, WithoutSecretTheControlRoutesDoNotExist)
{
    svtest::TempFolder folder;
    TestCertificates certificates (folder / "ca");
    ASSERT_TRUE (certificates.made);

    DevServer server;
    DevServer::Options options;
    options.port = 0;
    options.apiPort = 0;
    options.certificateFile = certificates.serverCertificate;
    options.keyFile = certificates.serverKey;
    options.log = [] (const std::string&) {};

    std::string error;
    ASSERT_TRUE (server.start (options, error)) << error;

    httplib::SSLClient client ("127.0.0.1", server.apiPort());
    client.set_ca_cert_path (certificates.ca.getFullPathName().toRawUTF8());
    client.enable_server_certificate_verification (true);

    // The empty secret is the important case: it equals a secret that was not configured, so a
    // bare comparison would let it in. The answer must be 404 and not the 403 given for a wrong
    // secret, as the routes are meant to be absent.
    for (const std::string secret : {"", "anything"})
    {
        auto res = client.Post ("/_control/fault", httplib::Headers{{"X-Control-Secret", secret}},
                                R"({"path":"/oauth/token","kind":"drop"})", "application/json");
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, 404);
    }

    server.stop();
}

TEST (DevServerControlTest, StartFailsOnBadCertificateOrBusyPort)
{
    svtest::TempFolder folder;
    TestCertificates certificates (folder / "ca");
    ASSERT_TRUE (certificates.made);

    DevServer::Options options;
    options.port = 0;
    options.apiPort = 0;
    options.certificateFile = certificates.serverCertificate;
    options.keyFile = certificates.ca.getSiblingFile ("ca.key"); // not the certificate's key
    options.log = [] (const std::string&) {};

    // The same object goes through every failed start below and a good one at the end, so anything
    // left behind by a failure would show.
    DevServer server;
    std::string error;
    EXPECT_FALSE (server.start (options, error));
    EXPECT_FALSE (error.empty());
    EXPECT_FALSE (server.isRunning());

    // With the matching key the options are valid, and first now holds three ports that the next
    // starts can run into. It stays running until the end of the test.
    options.keyFile = certificates.serverKey;
    DevServer first;
    ASSERT_TRUE (first.start (options, error)) << error;

    // Any one busy port fails the whole start, which then reports no port.
    const struct
    {
        const char* name;
        // A pointer to a member lets one loop put the taken number into a different option each
        // time.
        int DevServer::Options::*port;
        int taken;
    } busyPorts[] = {{"token", &DevServer::Options::port, first.port()},
                     {"api", &DevServer::Options::apiPort, first.apiPort()},
                     {"web page", &DevServer::Options::webPagePort, first.webPagePort()}};

    for (const auto& busy : busyPorts)
    {
        // Starts from a new copy for each row, so the other ports go back to their defaults and
        // exactly one is busy.
        auto withBusyPort = options;
        withBusyPort.*busy.port = busy.taken;
        SCOPED_TRACE (std::string ("busy ") + busy.name + " port");
        // Cleared so that the text of the previous failure cannot satisfy the check that this one
        // gave a reason.
        error.clear();
        EXPECT_FALSE (server.start (withBusyPort, error));
        EXPECT_FALSE (error.empty());
        EXPECT_FALSE (server.isRunning());
        // The ports that could be opened before the busy one was reached must not be reported
        // either.
        EXPECT_EQ (server.port(), 0);
        EXPECT_EQ (server.apiPort(), 0);
        EXPECT_EQ (server.webPagePort(), 0);
    }

    // The failed starts left the server able to start again.
    ASSERT_TRUE (server.start (options, error)) << error;
    server.stop();
}

//==============================================================================
TEST_F (DevServerTest, LogNamesRequestsButNeverSecrets)
{
    // The test first produces log lines of many kinds, then searches them all for secrets and
    // finally for the lines that ought to be there.
    const auto token = grant (alice, alicePasswordEncoded);
    ASSERT_TRUE (isLowerHex64 (token));
    ASSERT_TRUE (whoami (tokenAuthorization (token)));
    // A refused password is as much a secret as an accepted one, because it is often a near miss
    // of the right one.
    ASSERT_TRUE (postToken ("grant_type=password&username=bob&password=wrong-hunter3"));

    // Secrets in a query string, in a path that the server does not know and in a fault body.
    ASSERT_TRUE (apiClient()->Get ("/api/cloud/whoami?access_token=" + token + "&password=hunter2"));
    setFault (R"({"path":"/oauth/token","kind":"status","status":500,"body":"hunter2"})");
    ASSERT_TRUE (postToken ("grant_type=password&username=bob&password=hunter2%3Awith%3Acolons"));
    setFault (R"({"path":"/oauth/token","kind":"truncate","bytes":5})");
    // The result is ignored, as the cut answer makes this request fail for the client; only the
    // line it leaves in the log matters. The dropped request below is treated the same way.
    postToken ("grant_type=password&username=bob&password=hunter2%3Awith%3Acolons");
    setFault (R"({"path":"/oauth/token","kind":"drop"})");
    postToken ("grant_type=password&username=bob&password=hunter2%3Awith%3Acolons");

    juce::String all;

    for (const auto& line : loggedLines())
        all << juce::String::fromUTF8 (line.c_str()) << "\n";

    // Besides the whole secrets, pieces of them are searched for, so a password that is logged
    // encoded or cut off is found as well: "s3cr" survives the form encoding, and 16 digits of the
    // token are enough to catch a shortened one.
    for (const auto& secret : {alicePassword, std::string ("s3cr"), std::string ("hunter"),
                               std::string ("wrong-hunter3"), token, token.substr (0, 16), controlSecret})
        EXPECT_FALSE (all.contains (juce::String::fromUTF8 (secret.c_str()))) << secret << " in:\n" << all;

    // Without this part an empty log would pass the test. The plain "GET /api/cloud/whoami 401"
    // belongs to the request with secrets in its query string, which sent no authorization header.
    for (const char* expected :
         {"POST /oauth/token 200", "GET /api/cloud/whoami 200", "POST /oauth/token 401",
          "GET /api/cloud/whoami 401", "POST /oauth/token 500 (fault: status)",
          "POST /oauth/token dropped (fault: drop)"})
        EXPECT_TRUE (all.contains (expected)) << expected << " missing in:\n" << all;
}

//==============================================================================
namespace
{
/** Reads one line from the descriptor, giving up after the limit; empty when none came. */
std::string readLine (int fd, int limitMs)
{
    std::string line;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p{fd, POLLIN, 0};

        // Waits at most 100 ms at a time so that the deadline is looked at again even when nothing
        // arrives. A wait that timed out or was interrupted just starts over.
        if (::poll (&p, 1, 100) <= 0)
            continue;

        char c = 0;

        // Reads a single byte each time, so nothing after the newline is taken from the pipe and
        // the next call finds the following line complete. When the writing side is closed, read
        // returns 0 and the loop ends early.
        if (::read (fd, &c, 1) != 1)
            break;

        if (c == '\n')
            return line;

        line += c;
    }

    // Text without its newline is returned as far as it came, which helps the caller to show what
    // the program printed instead.
    return line;
}
} // namespace

// Runs the real program, so that its arguments, its printed port lines and its handling of SIGTERM
// are tested as well as the server inside it.
TEST (DevServerProgramTest, PrintsPortsServesAndExitsOnSigterm)
{
    svtest::TempFolder folder;
    TestCertificates certificates (folder / "ca");
    ASSERT_TRUE (certificates.made);

    const auto data = folder / "data/nested";
    const auto stderrFile = folder / "stderr.txt";

    int out[2];
    ASSERT_EQ (::pipe (out), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's standard output becomes the writing end of the pipe. The order matters: the
    // descriptor is duplicated first and the two originals are closed after that.
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_addclose (&actions, out[0]);
    posix_spawn_file_actions_addclose (&actions, out[1]);
    // The program's log goes to a file and not to a second pipe, which nobody would empty while
    // the test waits for something else.
    posix_spawn_file_actions_addopen (&actions, 2, stderrFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);

    const std::string user = alice + ":" + alicePassword;
    // These strings own the characters that argv points to, so the vector must not change between
    // filling argv and the spawn.
    std::vector<std::string> args{SV_DEVSERVER_PROGRAM,
                                  "--port",
                                  "0",
                                  "--api-port",
                                  "0",
                                  "--cert",
                                  certificates.serverCertificate.getFullPathName().toStdString(),
                                  "--key",
                                  certificates.serverKey.getFullPathName().toStdString(),
                                  "--data",
                                  data.getFullPathName().toStdString(),
                                  "--user",
                                  user};
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    // The argument list has to end with a null pointer, as there is no count passed with it.
    argv.push_back (nullptr);

    pid_t pid = 0;
    const auto spawned = ::posix_spawn (&pid, SV_DEVSERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
    // The parent's copy of the writing end is closed right after this. If it stayed open, a
    // program that died early would never end the pipe, and each readLine would run to its limit.
    posix_spawn_file_actions_destroy (&actions);
    ::close (out[1]);
    ASSERT_EQ (spawned, 0);

    // The three lines are expected in this order, with up to 20 seconds for each; any other text
    // printed before them makes the match below fail.
    const auto portLine = readLine (out[0], 20000);
    const auto apiPortLine = readLine (out[0], 20000);
    const auto webPagePortLine = readLine (out[0], 20000);
    ::close (out[0]);

    std::smatch port, apiPort, webPagePort;
    // Kept in a variable and asserted only at the end, so that a program that printed something
    // else still gets its signal and is waited for.
    const bool printed = std::regex_match (portLine, port, std::regex ("port=([0-9]+)")) &&
                         std::regex_match (apiPortLine, apiPort, std::regex ("api_port=([0-9]+)")) &&
                         std::regex_match (webPagePortLine, webPagePort, std::regex ("web_page_port=([0-9]+)"));

    if (printed)
    {
        EXPECT_TRUE (data.isDirectory());

        httplib::SSLClient client ("127.0.0.1", std::stoi (port[1]));
        client.set_ca_cert_path (certificates.ca.getFullPathName().toRawUTF8());
        client.enable_server_certificate_verification (true);
        auto res = client.Post ("/oauth/token",
                                "grant_type=password&username=alice&password=" + alicePasswordEncoded,
                                "application/x-www-form-urlencoded");
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        EXPECT_EQ (res->status, 200);
        EXPECT_TRUE (isLowerHex64 (jsonField (res->body, "access_token")));
        EXPECT_NE (std::stoi (port[1]), std::stoi (apiPort[1]));

        httplib::Client pages ("127.0.0.1", std::stoi (webPagePort[1]));
        auto page = pages.Get ("/images/news/welcome.png");
        ASSERT_TRUE (page) << httplib::to_string (page.error());
        EXPECT_EQ (page->status, 200);
        EXPECT_EQ (page->get_header_value ("Content-Type"), "image/png");
    }

    ::kill (pid, SIGTERM);

    int status = 0;
    bool ended = false;

    // Asks up to 2000 times with pauses of 10 ms, about 20 seconds in all. With WNOHANG the call
    // returns 0 while the program is still running, so a program that ignores the signal cannot
    // hang the test.
    for (int i = 0; i < 2000 && !ended; ++i)
    {
        ended = ::waitpid (pid, &status, WNOHANG) == pid;

        if (!ended)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Makes sure that no process is left over; the second wait may block, since SIGKILL cannot be
    // ignored.
    if (!ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    ASSERT_TRUE (printed) << "first lines: \"" << portLine << "\", \"" << apiPortLine << "\", \""
                          << webPagePortLine << "\"";
    ASSERT_TRUE (ended) << "no exit after SIGTERM";
    // A program without a handler would be ended by the signal itself, and WIFEXITED would be
    // false. Only a regular exit with code 0 counts.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;

    // Read after the program has ended, when nothing more can be added to the log.
    const auto log = stderrFile.loadFileAsString();
    EXPECT_TRUE (log.contains ("POST /oauth/token 200")) << log;
    EXPECT_FALSE (log.contains ("s3cr")) << log;
}

TEST_F (DevServerTest, DemoAccountStartsWithDemoFiguresOnceAndKeepsLaterChanges)
{
    // One folder for both servers of this test, declared outside the inner block so that the state
    // written by the first is there for the second.
    svtest::TempFolder demoState;

    const auto startDemoServer = [&] (DevServer& demoServer)
    {
        DevServer::Options options;
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = trusted->serverCertificate;
        options.keyFile = trusted->serverKey;
        options.dataFolder = demoState.get();
        options.users = {{alice, alicePassword}, {bob, bobPassword}};
        // Only bob is named, so alice serves as the ordinary account for comparison. These servers
        // run next to the fixture's own, which the automatic ports make possible.
        options.demoAccounts = {bob};
        options.log = [] (const std::string&) {};
        std::string error;
        EXPECT_TRUE (demoServer.start (options, error)) << error;
    };

    // The record's fields as the account route answers them for a user.
    const auto record =
        [&] (DevServer& demoServer, const std::string& user, const std::string& encodedPassword)
    {
        // Signs in anew on each call and returns the header with the fields, so that the caller
        // can go on with a change as the same user.
        auto token = client (demoServer.port(), *trusted)
                         ->Post ("/oauth/token",
                                 "grant_type=password&username=" + user + "&password=" + encodedPassword,
                                 "application/x-www-form-urlencoded");
        EXPECT_TRUE (token && token->status == 200);
        const auto authorization =
            tokenAuthorization (token ? jsonField (token->body, "access_token") : std::string());

        auto answer =
            client (demoServer.apiPort(), *trusted)->Get ("/api/me.xml", {{"Authorization", authorization}});
        EXPECT_TRUE (answer && answer->status == 200);
        std::map<std::string, std::string> fields;

        // A failed request is parsed as an empty text, which gives a null document and an empty
        // map. The at() calls of the test then throw and fail it, instead of comparing with
        // invented values.
        if (auto xml = juce::parseXML (answer ? juce::String (answer->body) : juce::String()))
            for (auto* field : xml->getChildIterator())
                fields[field->getTagName().toStdString()] = field->getAllSubText().toStdString();

        return std::make_pair (fields, authorization);
    };

    {
        DevServer demoServer;
        startDemoServer (demoServer);

        const auto [demo, authorization] = record (demoServer, bob, "hunter2%3Awith%3Acolons");
        EXPECT_EQ (demo.at ("points_balance"), "1250");
        EXPECT_EQ (demo.at ("subscription_level"), "studio");
        EXPECT_EQ (demo.at ("storage_used"), "1288490189");
        EXPECT_EQ (demo.at ("current_free_content_limit"), "7");
        EXPECT_EQ (demo.at ("beta_features"), "true") << "the library page's kit converter is shown";
        EXPECT_EQ (demo.at ("user_name"), bob) << "the other fields are a new account's";
        // The account answer must not show this field to the client.
        EXPECT_EQ (demo.count ("_demo_seeded"), 0u);

        const auto fresh = record (demoServer, alice, alicePasswordEncoded).first;
        EXPECT_EQ (fresh.at ("points_balance"), "0");
        EXPECT_EQ (fresh.at ("subscription_level"), "free");
        EXPECT_EQ (fresh.count ("beta_features"), 0u);

        // The query is user[points_balance]=40 with its brackets encoded. The new figure differs
        // both from the 1250 given to a demo account and from the 0 of a new one, so the check
        // after the restart can tell all three apart.
        auto spent = client (demoServer.apiPort(), *trusted)
                         ->Put ("/api/me.xml?user%5Bpoints_balance%5D=40", {{"Authorization", authorization}},
                                "", "application/x-www-form-urlencoded");
        EXPECT_TRUE (spent && spent->status == 200);
        demoServer.stop();
    }

    DevServer restarted;
    startDemoServer (restarted);
    // Getting 40 shows two things at once: the change was saved, and a second start with the same
    // demo account did not put 1250 back.
    EXPECT_EQ (record (restarted, bob, "hunter2%3Awith%3Acolons").first.at ("points_balance"), "40");
    restarted.stop();
}

TEST_F (DevServerTest, DemoAccountHasItsFavouritesTwoOwnCollectionsAndAFollowedOneWithCoversOfItsOwn)
{
    svtest::TempFolder demoState;

    const auto startDemoServer = [&] (DevServer& demoServer)
    {
        DevServer::Options options;
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = trusted->serverCertificate;
        options.keyFile = trusted->serverKey;
        options.dataFolder = demoState.get();
        options.users = {{alice, alicePassword}, {bob, bobPassword}};
        options.demoAccounts = {bob};
        options.log = [] (const std::string&) {};
        std::string error;
        EXPECT_TRUE (demoServer.start (options, error)) << error;
    };

    // One collection as the list route describes it. All fields stay text as they came in the XML,
    // so flags are compared with "true" and "false".
    struct Listed
    {
        std::string uuid, name, author, owned, favourited, userFavourites, items, coverAddress, acl;
    };

    // The collections as the list answers them for a user, each with its cover's address: a
    // private cover's address comes from its link, as the client finds it.
    const auto list = [&] (DevServer& demoServer, const std::string& user, const std::string& encodedPassword)
    {
        auto api = client (demoServer.apiPort(), *trusted);
        auto token = client (demoServer.port(), *trusted)
                         ->Post ("/oauth/token",
                                 "grant_type=password&username=" + user + "&password=" + encodedPassword,
                                 "application/x-www-form-urlencoded");
        EXPECT_TRUE (token && token->status == 200);
        const httplib::Headers authorization{
            {"Authorization", tokenAuthorization (token ? jsonField (token->body, "access_token") : "")}};

        std::vector<Listed> result;
        auto answer = api->Get ("/api/collections.xml", authorization);
        EXPECT_TRUE (answer && answer->status == 200);
        const auto xml = juce::parseXML (answer ? juce::String (answer->body) : juce::String());

        if (xml == nullptr)
            return std::make_pair (result, authorization);

        for (auto* c : xml->getChildWithTagNameIterator ("collection"))
        {
            const auto child = [c] (const char* name)
            { return c->getChildElementAllSubText (name, {}).toStdString(); };
            // Filled by position, so the order here has to follow the order of the fields in
            // Listed. The cover address starts as the public one and is replaced below if there is
            // a private link.
            Listed l{child ("uuid"),        child ("name"),
                     child ("author"),      child ("owned"),
                     child ("favourited"),  child ("user_favourites"),
                     child ("items_count"), child ("public_image_url"),
                     child ("acl")};

            if (const auto link = child ("private_image_url"); !link.empty())
            {
                // The client is already tied to host and port, so only the part from /api/ onwards
                // is requested. The body of that answer is the cover's address and not the
                // picture, so a private cover takes one request more than a public one.
                auto linked = api->Get (link.substr (link.find ("/api/")), authorization);
                EXPECT_TRUE (linked && linked->status == 200) << link;
                l.coverAddress = linked ? linked->body : std::string();
            }

            result.push_back (l);
        }

        return std::make_pair (result, authorization);
    };

    // Needs an entry with a cover: for an empty address find() gives npos and substr() throws.
    // Callers therefore leave out collections without one.
    const auto cover = [&] (DevServer& demoServer, const Listed& l, const httplib::Headers& authorization)
    {
        auto answer = client (demoServer.apiPort(), *trusted)
                          ->Get (l.coverAddress.substr (l.coverAddress.find ("/api/")), authorization);
        EXPECT_TRUE (answer && answer->status == 200) << l.name;
        return answer ? answer->body : std::string();
    };

    std::map<std::string, std::string> coversBefore;

    {
        DevServer demoServer;
        startDemoServer (demoServer);
        const auto [collections, authorization] = list (demoServer, bob, "hunter2%3Awith%3Acolons");
        // Fatal, since an entry is picked by its position further down. The four are one
        // favourites list, two own collections and one followed.
        ASSERT_EQ (collections.size(), 4u);

        int favourites = 0, own = 0, followed = 0;
        std::set<juce::uint32> colours;

        for (const auto& c : collections)
        {
            SCOPED_TRACE (c.name);
            // Parsing the id and writing it out again must give the same text, which holds only
            // for the lower-case form with dashes.
            EXPECT_TRUE (juce::Uuid (c.uuid).toDashedString().toStdString() == c.uuid);
            EXPECT_GT (std::stoi (c.items), 0) << "each holds catalogue items";

            if (c.userFavourites == "true")
            {
                ++favourites;
                EXPECT_EQ (c.author, bob);
                EXPECT_EQ (c.owned, "true");
                EXPECT_TRUE (c.coverAddress.empty()) << "the favourites list has no cover";
                // Leaves before the cover is fetched, because this list has none.
                continue;
            }

            if (c.owned == "true")
            {
                ++own;
                EXPECT_EQ (c.author, bob);
                EXPECT_EQ (c.favourited, "false");
            }
            else
            {
                ++followed;
                EXPECT_NE (c.author, bob) << "another author's";
                EXPECT_EQ (c.favourited, "true");
            }

            // A small JPEG in one colour, with the title drawn across its middle.
            const auto bytes = cover (demoServer, c, authorization);
            // Checked before the first two bytes are looked at. They are the marker that starts
            // every JPEG, and the casts are needed because char may be signed, which would make
            // 0xff compare as -1.
            ASSERT_GT (bytes.size(), 2u);
            EXPECT_EQ ((unsigned char)bytes[0], 0xff);
            EXPECT_EQ ((unsigned char)bytes[1], 0xd8);
            const auto image = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), image.getHeight());
            // One pixel inside the corner stands for the background. The opposite corner is
            // compared with a tolerance of 0.05, because JPEG compression shifts colours slightly.
            const auto corner = image.getPixelAt (1, 1);
            EXPECT_LT (
                std::abs (corner.getBrightness() -
                          image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2).getBrightness()),
                0.05f)
                << "one colour at the edges";

            // Looks along the middle row for any pixel clearly brighter than the background, by
            // 0.3 on a scale from 0 to 1. Where the letters fall is left open, so another font
            // does not break the test.
            bool titleDrawn = false;

            for (int x = 0; x < image.getWidth(); ++x)
                titleDrawn = titleDrawn || image.getPixelAt (x, image.getHeight() / 2).getBrightness() >
                                               corner.getBrightness() + 0.3f;

            EXPECT_TRUE (titleDrawn) << "white title across the middle";
            // Drops the lower four bits of red, green and blue, so that small compression
            // differences do not count as another colour: 0x43 and 0x47 both become 0x40. Three
            // covers must leave three entries in the set.
            colours.insert (corner.withAlpha ((juce::uint8)255).getARGB() & 0xfff0f0f0u);
            // The raw bytes are kept under the collection's id for the comparison after the
            // restart.
            coversBefore[c.uuid] = bytes;
        }

        EXPECT_EQ (favourites, 1);
        EXPECT_EQ (own, 2);
        EXPECT_EQ (followed, 1);
        EXPECT_EQ (colours.size(), 3u) << "a colour for each cover";
        EXPECT_TRUE (std::any_of (collections.begin(), collections.end(),
                                  [] (const Listed& c)
                                  { return c.acl == "private" && !c.coverAddress.empty(); }))
            << "one own cover goes through the private link";

        // The other user signs in on the same server and sees no collections, not even those of
        // the demo account.
        EXPECT_TRUE (list (demoServer, alice, alicePasswordEncoded).first.empty()) << "only demo accounts";

        // A demo collection the user deletes stays deleted.
        auto deleted = client (demoServer.apiPort(), *trusted)
                           ->Delete ("/api/collections/" + collections[1].uuid + ".xml", authorization);
        EXPECT_TRUE (deleted && deleted->status == 200);
        demoServer.stop();
    }

    // After a restart the seeding is not repeated, and the covers come back from the saved state.
    DevServer restarted;
    startDemoServer (restarted);
    const auto [again, authorization] = list (restarted, bob, "hunter2%3Awith%3Acolons");
    // Four were there and one was deleted. Seeding again at the restart would bring the count back
    // to four or more.
    EXPECT_EQ (again.size(), 3u);

    for (const auto& c : again)
    {
        if (!c.coverAddress.empty())
        {
            // Compares byte for byte with the cover seen before. A collection with an unknown id
            // would find an empty string here and fail as well.
            EXPECT_EQ (cover (restarted, c, authorization), coversBefore[c.uuid]) << c.name;
        }
    }

    restarted.stop();
}

TEST_F (DevServerTest, DemoAccountStartsWithThreeFavouritePacksOnceAndKeepsTheUsersChanges)
{
    svtest::TempFolder demoState;

    const auto startDemoServer = [&] (DevServer& demoServer)
    {
        DevServer::Options options;
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = trusted->serverCertificate;
        options.keyFile = trusted->serverKey;
        options.dataFolder = demoState.get();
        options.users = {{alice, alicePassword}, {bob, bobPassword}};
        options.demoAccounts = {bob};
        options.log = [] (const std::string&) {};
        std::string error;
        EXPECT_TRUE (demoServer.start (options, error)) << error;
    };

    // Returns ready-made headers, so one sign-in serves several requests. If the grant fails, the
    // header holds an empty token and the later requests are refused, which their own checks
    // report.
    const auto signIn =
        [&] (DevServer& demoServer, const std::string& user, const std::string& encodedPassword)
    {
        auto token = client (demoServer.port(), *trusted)
                         ->Post ("/oauth/token",
                                 "grant_type=password&username=" + user + "&password=" + encodedPassword,
                                 "application/x-www-form-urlencoded");
        EXPECT_TRUE (token && token->status == 200);
        return httplib::Headers{
            {"Authorization", tokenAuthorization (token ? jsonField (token->body, "access_token") : "")}};
    };

    // The favourite packs as the service lists them: id and the time each was marked.
    const auto favourites = [&] (DevServer& demoServer, const httplib::Headers& authorization)
    {
        // Keyed by product id, so a pack listed twice would count once and the size check would
        // notice it.
        std::map<std::string, std::string> listed;
        auto answer =
            client (demoServer.apiPort(), *trusted)->Get ("/api/products/favourites.xml", authorization);
        EXPECT_TRUE (answer && answer->status == 200);

        if (auto xml = juce::parseXML (answer ? juce::String (answer->body) : juce::String()))
            for (auto* product : xml->getChildWithTagNameIterator ("product"))
                listed[product->getChildElementAllSubText ("id", {}).toStdString()] =
                    product->getChildElementAllSubText ("favourited_at", {}).toStdString();

        return listed;
    };

    {
        DevServer demoServer;
        startDemoServer (demoServer);
        const auto demo = signIn (demoServer, bob, "hunter2%3Awith%3Acolons");
        const auto seeded = favourites (demoServer, demo);
        // Has to hold before seeded.begin() is used below, which must not be read on an empty map.
        ASSERT_EQ (seeded.size(), 3u);
        std::set<std::string> times;

        for (const auto& [id, markedAt] : seeded)
        {
            EXPECT_GT (std::stoll (markedAt), 0) << id;
            // Equal times would merge in this set, so three entries mean three different times.
            times.insert (markedAt);
        }

        EXPECT_EQ (times.size(), 3u) << "each marked at a time of its own, so the order is fixed";
        EXPECT_TRUE (favourites (demoServer, signIn (demoServer, alice, alicePasswordEncoded)).empty())
            << "only demo accounts are seeded";

        // Takes the first id in the map's order; which pack that is does not matter, only that one
        // of the three is removed by the user.
        const auto removed = client (demoServer.apiPort(), *trusted)
                                 ->Post ("/api/products/" + seeded.begin()->first + "/unfavourite.xml", demo,
                                         "", "application/x-www-form-urlencoded");
        EXPECT_TRUE (removed && removed->status == 200);
        demoServer.stop();
    }

    DevServer restarted;
    startDemoServer (restarted);
    // Three packs minus the removed one. A repeated seeding would make it three again, and a
    // removal that was not saved would do the same.
    EXPECT_EQ (favourites (restarted, signIn (restarted, bob, "hunter2%3Awith%3Acolons")).size(), 2u)
        << "the removal stays: the seeding runs once";
    restarted.stop();
}
