// The OAuth password grant of the web service client against the development web service, run
// in-process over HTTPS on loopback with a throwaway certificate authority: grant outcomes, the
// header line, renewal, the request body, and that no password or token reaches a log.

#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>
#include <foundation/z_crash_submitter.h>
#include <network/curl_worker_thread.h>
#include <network/sv_token_authentication.h>
#include <network/sv_transfer_options.h>
#include <network/sv_url.h>
#include <network/sv_web_input_stream.h>

#include <zel/zel_data_folders.h>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Result = HeaderBasedAuthenticator::UpdateTokenResult;

const juce::String alice ("alice");
// Holds the characters that form encoding has to escape, and one outside ASCII: 17 characters.
const juce::String alicePassword (juce::CharPointer_UTF8 ("s3cr&t=pa+ss w\xc3\xb6rd"));
const juce::String bob ("bob");
const juce::String bobPassword ("hunter2:with:colons");
// Three characters, one of them outside ASCII (four bytes in UTF-8).
const juce::String shortWrongPassword (juce::CharPointer_UTF8 ("p\xc3\xa4!"));
const std::string controlSecret = "token-test-control-secret";

// Equals headerFor with an empty token: the line keeps its name, scheme and line end and just
// lacks the token.
const juce::String emptyTokenHeader ("Authorization: Token \r\n");

// The line end belongs to the result, because whoami passes the text on as a finished header line.
// Leaving it out would also break the comparisons with getAuthorizationHeader().
juce::String headerFor (const juce::String& token)
{
    return "Authorization: Token " + token + "\r\n";
}

//==============================================================================
using svtest::TestAuthority;

/**
    Adds the authority to the certificate bundle the client trusts while it lives, and puts the
    bundle back as it was afterwards, so the other network tests find their own bundle unchanged.
*/
class ScopedTrustedAuthority
{
public:
    // The authority is added to the text already there, so servers accepted before are still
    // accepted. The members with initialisers, bundle among them, are set before this body runs.
    explicit ScopedTrustedAuthority (const juce::File& caFile)
    {
        hadBundle = bundle.existsAsFile();
        previous = hadBundle ? bundle.loadFileAsString() : juce::String();
        bundle.getParentDirectory().createDirectory();

        auto text = previous;

        // A certificate block has to begin on a line of its own. Without the line break, the last
        // line of the old bundle and the first line of the new certificate would run together and
        // neither could be read.
        if (text.isNotEmpty() && !text.endsWithChar ('\n'))
            text << "\n";

        ok = bundle.replaceWithText (text + caFile.loadFileAsString());
    }

    // A bundle that did not exist is deleted and not left behind as an empty file, since a missing
    // file and an empty one are different states for the next test.
    ~ScopedTrustedAuthority()
    {
        if (hadBundle)
            bundle.replaceWithText (previous);
        else
            bundle.deleteFile();
    }

    // Tells whether the bundle was written. A constructor cannot use ASSERT, so SetUp checks this
    // instead.
    bool ok = false;

private:
    // Looked up once and kept, so the destructor restores the very file that the constructor
    // changed.
    const juce::File bundle = SslCertificateBundle::getBundleFile();
    bool hadBundle = false;
    juce::String previous;
};

/** Every file below a folder, as text. */
juce::StringArray readAllFilesBelow (const juce::File& folder, juce::StringArray& names)
{
    juce::StringArray contents;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // One name is added for each text, so the same index finds both. The caller may pass names
        // that already hold entries, provided its own list of texts has grown in step.
        names.add (file.getFullPathName());
        contents.add (bytes.toString());
    }

    return contents;
}

//==============================================================================
class TokenAuthenticationTest : public ::testing::Test
{
protected:
    // The certificates are made once for the whole suite, since making them means running a
    // script. The folder comes first because the authority writes into it, and TearDownTestSuite
    // takes them down in reverse.
    static void SetUpTestSuite()
    {
        certificateFolder = std::make_unique<svtest::TempFolder>();
        authority = std::make_unique<TestAuthority> (certificateFolder->get());
    }

    static void TearDownTestSuite()
    {
        authority.reset();
        certificateFolder.reset();
    }

    // The order matters: the bundle first, then the server that uses a certificate of this
    // authority, then the log manager, and last the worker reference that makes the client read
    // the bundle.
    void SetUp() override
    {
        ASSERT_TRUE (authority->made) << "the certificate script failed";

        // The bundle is read when the first transfer takes a worker reference, so it must be in
        // place before that.
        ASSERT_FALSE (CurlWorkerThread::exists()) << "an earlier test left a worker reference";
        trust = std::make_unique<ScopedTrustedAuthority> (authority->ca);
        ASSERT_TRUE (trust->ok);

        DevServer::Options options;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // numbers are known only after start() and come from server.port() and server.apiPort().
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = authority->serverCertificate;
        options.keyFile = authority->serverKey;
        options.dataFolder = serverFolder / "state";
        options.users = {{alice.toStdString(), alicePassword.toStdString()},
                         {bob.toStdString(), bobPassword.toStdString()}};
        options.controlSecret = controlSecret;
        // Called on threads of the server, hence the lock. serverLog and its lock are declared
        // after server and so are destroyed before it, which is why TearDown has to stop the
        // server explicitly.
        options.log = [this] (const std::string& line)
        {
            const std::lock_guard<std::mutex> lock (serverLogLock);
            serverLog.push_back (line);
        };

        std::string error;
        ASSERT_TRUE (server.start (options, error)) << error;

        // Has to exist before the first grant, because the login records that the tests count are
        // written to app.log in this folder.
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
        // Held for the whole test, so the worker does not end and start again between two
        // transfers.
        reference = std::make_unique<CurlWorkerThread::ScopedReference>();
    }

    // The reference goes first so that the next SetUp finds no worker. The bundle is put back
    // last, when nothing in the test connects any more.
    void TearDown() override
    {
        reference.reset();
        server.stop();
        analytics.reset();
        trust.reset();
    }

    //==============================================================================
    SvURL tokenAddress() const { return SvURL ("https://127.0.0.1:" + juce::String (server.port())); }

    // The address is only the root of the service. The client adds /oauth/token itself, which the
    // targets checked in CredentialsTravelOnlyInTheFormBody confirm.
    std::unique_ptr<OAuthAuthenticationToken> makeToken (const juce::String& user,
                                                         const juce::String& password)
    {
        auto token = std::make_unique<OAuthAuthenticationToken> (tokenAddress());
        token->setCredentials (user, password);
        return token;
    }

    /** Asks the API port who the header's token belongs to, as the API client would send it.
        Answers the status and, for 200, the user name.
    */
    std::pair<int, juce::String> whoami (const juce::String& headerLine)
    {
        const SvURL url ("https://127.0.0.1:" + juce::String (server.apiPort()) + "/api/cloud/whoami");
        int status = 0;
        auto stream = url.createInputStream (false, nullptr, nullptr, headerLine, 10000, nullptr, &status);

        // Status 0 stands for no stream at all, which no HTTP answer can be mistaken for. A
        // refusal such as 401 still gives a stream, so its status is returned by the line below.
        if (stream == nullptr)
            return {0, {}};

        return {status, stream->readEntireStreamAsString()};
    }

    /** Queues a fault of the development service, as JSON. */
    void setFault (const juce::String& json)
    {
        // Uses the HTTP library directly and not the application's transport, so controlling the
        // server leaves no trace in the network log that a test examines. Faults go to the API
        // port even when the path they name, such as /oauth/token, is served by the other one.
        httplib::SSLClient client ("127.0.0.1", server.apiPort());
        client.set_ca_cert_path (authority->ca.getFullPathName().toRawUTF8());
        client.enable_server_certificate_verification (true);
        client.set_connection_timeout (10);
        client.set_read_timeout (20);

        auto res = client.Post ("/_control/fault", httplib::Headers{{"X-Control-Secret", controlSecret}},
                                json.toStdString(), "application/json");
        // An ASSERT needs a void function and leaves only this helper, so the calling test carries
        // on after a failure here.
        ASSERT_TRUE (res) << httplib::to_string (res.error());
        ASSERT_EQ (res->status, 200) << json << ": " << res->body;
    }

    /** The messages of the login records written to app.log so far, in order. */
    juce::StringArray loginRecords()
    {
        // Entries are written in the background, so without the flush the latest record could be
        // missing and the counts would be wrong.
        EXPECT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));
        juce::StringArray records;

        for (const auto& line : svtest::readLines (analyticsFolder / "app.log"))
        {
            // Cuts at the first marker and keeps the rest of the line, further fields included:
            // "...;; message=login_success;; additional_data=alice" becomes "login_success;;
            // additional_data=alice". A line without the marker gives an empty text, which the
            // test below passes over.
            const auto message = line.fromFirstOccurrenceOf (";; message=", false, false);

            if (message.startsWith ("login_"))
                records.add (message);
        }

        return records;
    }

    /** The login records written since the given count. */
    juce::StringArray loginRecordsSince (int count)
    {
        // Works because app.log only grows during a test: with 3 records before and 4 now, the
        // first 3 are dropped and the new one is left. The count must come from loginRecords(),
        // not from the number of lines in the file.
        auto records = loginRecords();
        records.removeRange (0, count);
        return records;
    }

    // Returns a copy, because the server may add lines while the caller goes through them.
    std::vector<std::string> serverLogLines()
    {
        const std::lock_guard<std::mutex> lock (serverLogLock);
        return serverLog;
    }

    static inline std::unique_ptr<svtest::TempFolder> certificateFolder;
    static inline std::unique_ptr<TestAuthority> authority;

    // Declared before server, so the folder with its state is removed only after the server object
    // is gone.
    svtest::TempFolder serverFolder, analyticsFolder;
    std::unique_ptr<ScopedTrustedAuthority> trust;
    DevServer server;
    std::unique_ptr<SvAnalyticsManager> analytics;
    std::unique_ptr<CurlWorkerThread::ScopedReference> reference;

    std::mutex serverLogLock;
    std::vector<std::string> serverLog;
};

} // namespace

//==============================================================================
TEST_F (TokenAuthenticationTest, GrantOutcomes)
{
    // What a grant does to the token held before it: a success replaces it, a refusal of the
    // credentials empties it, and a failure that says nothing about the credentials keeps it.
    enum class TokenAfter
    {
        replaced,
        kept,
        emptied
    };
    // How getLastResponse() is judged: it contains a given text, it is still the answer of the
    // grant before because nothing new arrived, or the case leaves it open.
    enum class Answer
    {
        contains,
        same,
        unchecked
    };

    const juce::String page ("<html><body>Internal error</body></html>");
    const juce::String noToken (R"({"error":"maintenance"})");
    // One character either side of the 64 that a token must have. A check for "at least 64" would
    // let the longer one through, and "at most 64" the shorter one.
    const juce::String token63 (R"({"access_token":")" + juce::String::repeatedString ("a", 63) + "\"}");
    const juce::String token65 (R"({"access_token":")" + juce::String::repeatedString ("a", 65) + "\"}");

    // Built with juce::JSON and not pasted together, because the bodies contain quotes of their
    // own that have to be escaped inside the JSON text.
    const auto statusFault = [] (int status, const juce::String& body)
    {
        juce::DynamicObject::Ptr fault = new juce::DynamicObject();
        fault->setProperty ("path", "/oauth/token");
        fault->setProperty ("kind", "status");
        fault->setProperty ("status", status);
        fault->setProperty ("body", body);
        return juce::JSON::toString (juce::var (fault.get()), true);
    };

    const juce::String credentialsError ("login_failure;; value=credentials error with ");
    // The records give the length of the password and never the password. 17 is the length of
    // alicePassword in characters, not in UTF-8 bytes.
    const juce::String invalidToken (
        "login_failure;; value=invalid newAccessToken with alice with password of length 17");
    const juce::String networkError (
        "login_failure;; value=server or network error with alice with password of length 17");

    // One row of the table: what to log in with, what the server does to that grant, and the state
    // expected afterwards.
    struct Case
    {
        const char* name;
        juce::String user, password;
        juce::String fault; // queued for the token path before the grant
        Result result;
        TokenAfter tokenAfter;
        juce::StringArray acceptedRecords; // each is one accepted outcome; "" is "no record"
        Answer answerCheck;
        juce::String answerText; // contained in the last answer, for Answer::contains
    };

    // In this table only an invalid_grant answer empties the token; the other failures keep it,
    // since the old one may still be good. The deep texts stay below the limit of 65536 bytes, so
    // it is the depth check that refuses them: 60000 brackets are 60000 bytes, and 10000 times the
    // 5 characters of the object opening are 50000. The 50 MB answer meets the size limit instead.
    const std::vector<Case> cases{
        {"right password",
         alice,
         alicePassword,
         {},
         Result::success,
         TokenAfter::replaced,
         {"login_success;; additional_data=alice"},
         Answer::contains,
         "\"access_token\""},
        {"right password holding colons",
         bob,
         bobPassword,
         {},
         Result::success,
         TokenAfter::replaced,
         {"login_success;; additional_data=bob"},
         Answer::contains,
         "\"access_token\""},
        {"wrong password of three characters, one outside ASCII",
         alice,
         shortWrongPassword,
         {},
         Result::credentialsRejected,
         TokenAfter::emptied,
         {credentialsError + "alice with password of length 3"},
         Answer::contains,
         "invalid_grant"},
        {"unknown user",
         "mallory",
         alicePassword,
         {},
         Result::credentialsRejected,
         TokenAfter::emptied,
         {credentialsError + "mallory with password of length 17"},
         Answer::contains,
         "invalid_grant"},
        {"HTML error page with 500",
         alice,
         alicePassword,
         statusFault (500, page),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {""},
         Answer::contains,
         page},
        {"JSON object without a token with 555",
         alice,
         alicePassword,
         statusFault (555, noToken),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {invalidToken},
         Answer::contains,
         noToken},
        {"token of 63 characters",
         alice,
         alicePassword,
         statusFault (200, token63),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {invalidToken},
         Answer::contains,
         token63},
        {"token of 65 characters",
         alice,
         alicePassword,
         statusFault (200, token65),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {invalidToken},
         Answer::contains,
         token65},
        {"JSON array instead of an object",
         alice,
         alicePassword,
         statusFault (200, "[\"" + juce::String::repeatedString ("b", 64) + "\"]"),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {""},
         Answer::unchecked,
         {}},
        {"text with 400",
         alice,
         alicePassword,
         statusFault (400, "bad request"),
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {""},
         Answer::contains,
         "bad request"},
        {"401 from the token address for the right password",
         alice,
         alicePassword,
         statusFault (401, R"({"error":"invalid_grant"})"),
         Result::credentialsRejected,
         TokenAfter::emptied,
         {credentialsError + "alice with password of length 17"},
         Answer::contains,
         "invalid_grant"},
        {"connection dropped without an answer",
         alice,
         alicePassword,
         R"({"path":"/oauth/token","kind":"drop"})",
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {networkError},
         Answer::same,
         {}},
        // Parsed by recursion, either would overflow the stack (both are small enough to be read).
        {"arrays 60000 deep",
         alice,
         alicePassword,
         R"({"path":"/oauth/token","kind":"huge","body":"[","times":60000})",
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {"login_failure;; value=answer refused: The JSON text nests deeper than 64 levels with alice with "
          "password of length 17"},
         Answer::unchecked,
         {}},
        {"objects 10000 deep",
         alice,
         alicePassword,
         R"({"path":"/oauth/token","kind":"huge","body":"{\"a\":","times":10000})",
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {"login_failure;; value=answer refused: The JSON text nests deeper than 64 levels with alice with "
          "password of length 17"},
         Answer::unchecked,
         {}},
        // Read no further than the limit: the rest would take 50 s to arrive.
        {"an answer of 50 MB arriving at 640 kB a second",
         alice,
         alicePassword,
         R"({"path":"/oauth/token","kind":"huge","body":"x","times":50000000,"ms":100})",
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {"login_failure;; value=answer refused: The text is larger than 65536 bytes with alice with "
          "password of length 17"},
         Answer::unchecked,
         {}},
        // The cut may be seen while connecting (no stream) or while reading (half a JSON text).
        {"answer cut short",
         alice,
         alicePassword,
         R"({"path":"/oauth/token","kind":"truncate","bytes":10})",
         Result::serverOrNetworkError,
         TokenAfter::kept,
         {"", networkError},
         Answer::unchecked,
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Every grant starts from a working token, so "kept" and "emptied" can be told apart.
        auto auth = makeToken (alice, alicePassword);
        ASSERT_EQ (auth->updateToken(), Result::success);
        const auto previousToken = auth->accessToken;
        // Kept for the dropped connection, where the answer of this first grant must still stand.
        const auto previousAnswer = auth->getLastResponse();
        ASSERT_EQ (previousToken.length(), 64);

        auth->setCredentials (c.user, c.password);

        // Queued only now: the grant above asks the same address and would have used the fault up.
        if (c.fault.isNotEmpty())
            setFault (c.fault);

        // Counted after the first grant, so its login_success is not taken for a record of the
        // grant under test.
        const auto recordsBefore = loginRecords().size();
        EXPECT_EQ (auth->updateToken(), c.result);

        const auto token = auth->accessToken;
        const auto header = auth->getAuthorizationHeader();

        switch (c.tokenAfter)
        {
            case TokenAfter::replaced:
            {
                // The length alone would also pass for the old token, so the next check makes sure
                // that it is a new one.
                EXPECT_EQ (token.length(), 64) << token;
                EXPECT_NE (token, previousToken);
                EXPECT_EQ (header, headerFor (token));

                // The header line as given goes straight into a request and is accepted.
                const auto [status, user] = whoami (header);
                EXPECT_EQ (status, 200);
                EXPECT_EQ (user, c.user);
                break;
            }

            case TokenAfter::kept:
                EXPECT_EQ (token, previousToken);
                EXPECT_EQ (header, headerFor (previousToken));
                break;

            case TokenAfter::emptied:
                // The header must not go on carrying a token after a refusal, so it is compared
                // with the empty form as well.
                EXPECT_TRUE (token.isEmpty()) << token;
                EXPECT_EQ (header, emptyTokenHeader);
                break;
        }

        const auto records = loginRecordsSince (recordsBefore);
        // All new records are joined and compared as one text. No record gives "", which matches
        // only the rows that accept it, and a surprising second record adds a line break that
        // matches none of them.
        const auto recordText = records.joinIntoString ("\n");
        EXPECT_TRUE (c.acceptedRecords.contains (recordText)) << "records: " << recordText;

        switch (c.answerCheck)
        {
            case Answer::contains:
                EXPECT_TRUE (auth->getLastResponse().contains (c.answerText)) << auth->getLastResponse();
                break;
            case Answer::same:
                // A dropped connection brings no body, so the answer of the first grant is left in
                // place.
                EXPECT_EQ (auth->getLastResponse(), previousAnswer);
                break;
            case Answer::unchecked:
                break;
        }

        // Refusals are the holder's to record; the grant leaves the flag alone.
        EXPECT_FALSE (auth->credentialsRejected.load());
    }
}

TEST_F (TokenAuthenticationTest, RenewsAfterTheServiceRefusesTheToken)
{
    auto auth = makeToken (alice, alicePassword);
    ASSERT_EQ (auth->updateToken(), Result::success);
    const auto first = auth->accessToken;
    // Shows that the token works before the fault is queued, so the 401 that follows is the
    // fault's doing.
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()).first, 200);

    // The API refuses the token once: a new grant gives a new token that the API accepts.
    setFault (R"({"path":"/api/cloud/whoami","kind":"status","status":401})");
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()).first, 401);

    ASSERT_EQ (auth->updateToken(), Result::success);
    const auto second = auth->accessToken;
    EXPECT_NE (second, first);
    EXPECT_EQ (auth->getAuthorizationHeader(), headerFor (second));
    // The queued 401 was used up by the one call above, so this answer depends on the token alone.
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()), std::make_pair (200, alice));

    // Now the token address refuses the credentials: the token is gone and the holder stops.
    setFault (
        R"({"path":"/oauth/token","kind":"status","status":401,"body":"{\"error\":\"invalid_grant\"}"})");
    ASSERT_EQ (auth->updateToken(), Result::credentialsRejected);
    EXPECT_EQ (auth->getAuthorizationHeader(), emptyTokenHeader);
    // No fault is queued for this address now: the service itself turns away a header without a
    // token.
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()).first, 401);
    // The test plays the holder here. updateToken() leaves the flag alone, as GrantOutcomes
    // checks, so it has to be set by hand before setCredentials() can be seen to clear it.
    auth->credentialsRejected = true;

    // New credentials lift the stop, and the next grant works again.
    auth->setCredentials (alice, alicePassword);
    EXPECT_FALSE (auth->credentialsRejected.load());
    ASSERT_EQ (auth->updateToken(), Result::success);
    EXPECT_EQ (auth->accessToken.length(), 64);
    // The new token must differ from the one held before the refusal, so that one was not simply
    // brought back.
    EXPECT_NE (auth->accessToken, second);
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()), std::make_pair (200, alice));
}

TEST_F (TokenAuthenticationTest, HeaderAskedForDuringAGrantCarriesTheNewToken)
{
    auto auth = makeToken (alice, alicePassword);
    ASSERT_EQ (auth->updateToken(), Result::success);
    const auto old = auth->accessToken;

    // The service takes its time with the next grant, so the header is asked for while it runs.
    setFault (R"({"path":"/oauth/token","kind":"stall","ms":2000})");

    // Lets the polling below give up early if the grant ends without its lock ever having been
    // seen.
    std::atomic<bool> finished{false};
    std::atomic<int> result{0};
    std::thread grant (
        [&]
        {
            result = (int)auth->updateToken();
            finished = true;
        });

    // Called on the spot, and true once tryEnter() fails: this thread does not hold the lock at
    // that point, so the grant must have it. When the lock is free it is given back at once, or
    // the grant could never take it. The loop is bounded by 6000 rounds of 5 ms, about 30 s.
    const auto grantHoldsTheLock = [&]
    {
        for (int i = 0; i < 6000 && !finished; ++i)
        {
            if (!auth->lock.tryEnter())
                return true;

            auth->lock.exit();
            // Far shorter than the stall of 2000 ms, so the time in which the grant holds the lock
            // is not missed between two tries.
            juce::Thread::sleep (5);
        }

        return false;
    }();

    // Asked for while the grant is still running, so the call has to wait for its end. Returning
    // at once would give the old token, which the service may be about to replace.
    const auto header = auth->getAuthorizationHeader();
    // Joined before any check, so that result and accessToken are read after the other thread has
    // finished with them.
    grant.join();

    // Without this the test could pass with the header asked for after the grant, which would
    // prove nothing about waiting.
    EXPECT_TRUE (grantHoldsTheLock);
    EXPECT_EQ (result.load(), (int)Result::success);
    EXPECT_NE (auth->accessToken, old);
    EXPECT_EQ (header, headerFor (auth->accessToken));
}

TEST_F (TokenAuthenticationTest, CredentialsTravelOnlyInTheFormBody)
{
    // A stand-in for the token address that records what arrives.
    struct Received
    {
        std::string method, target, body, contentType;
        bool hasAuthorization = false;
    };

    // Uses the server certificate of the suite's authority, so the client accepts this server just
    // as it accepts the development service.
    httplib::SSLServer capture (authority->serverCertificate.getFullPathName().toRawUTF8(),
                                authority->serverKey.getFullPathName().toRawUTF8());
    ASSERT_TRUE (capture.is_valid());

    // The handler fills received on a thread of the server while the test clears and reads it, so
    // both sides take this lock.
    std::mutex receivedLock;
    std::vector<Received> received;
    // The token has the 64 characters that the client demands; with any other length the grants
    // below would fail.
    const std::string grantAnswer =
        R"({"access_token":")" + std::string (64, 'c') + R"(","token_type":"Token"})";

    // The pattern takes any path, so a grant sent to a wrong address is recorded and shows up in
    // the check of the target, and does not vanish in a 404.
    capture.Post (R"(/.*)",
                  [&] (const httplib::Request& request, httplib::Response& response)
                  {
                      const std::lock_guard<std::mutex> lock (receivedLock);
                      received.push_back ({request.method, request.target, request.body,
                                           request.get_header_value ("Content-Type"),
                                           request.has_header ("Authorization")});
                      response.set_content (grantAnswer, "application/json");
                  });

    // A connection that the client keeps open would otherwise hold up the end of the server, and
    // with it the join, for longer than this one second.
    capture.set_keep_alive_timeout (1);
    // Bound before the thread starts, so the port is known here. A failure gives a negative
    // number, which the check below catches.
    const auto port = capture.bind_to_any_port ("127.0.0.1");
    ASSERT_GT (port, 0);

    std::thread serving ([&] { capture.listen_after_bind(); });

    // Ends the server on every way out of the test, a failed ASSERT included, since destroying a
    // thread that was not joined ends the whole process. stop() has to come first, because the
    // thread returns only when listening ends. Declared after what the handler uses, it is
    // destroyed before those.
    struct StopWhenDone
    {
        ~StopWhenDone()
        {
            server.stop();
            thread.join();
        }

        httplib::SSLServer& server;
        std::thread& thread;
    } stopWhenDone{capture, serving};

    // Waits until the thread is really listening, at most 6000 times 5 ms, about 30 s.
    for (int i = 0; i < 6000 && !capture.is_running(); ++i)
        juce::Thread::sleep (5);

    ASSERT_TRUE (capture.is_running());
    const auto base = "https://127.0.0.1:" + juce::String (port);

    // Splits at the separators first and removes the escapes afterwards. The other way round, the
    // "&" and "=" inside alicePassword would be taken for separators. A list of pairs and not a
    // map, so that the order and any repeated field are compared too.
    const auto formPairs = [] (const std::string& body)
    {
        std::vector<std::pair<juce::String, juce::String>> pairs;

        for (const auto& item : juce::StringArray::fromTokens (juce::String (body), "&", {}))
            pairs.emplace_back (SvURL::removeEscapeChars (item.upToFirstOccurrenceOf ("=", false, false)),
                                SvURL::removeEscapeChars (item.fromFirstOccurrenceOf ("=", false, false)));

        return pairs;
    };

    using Pairs = std::vector<std::pair<juce::String, juce::String>>;
    // These come first in the body and in this order; the extra parameters follow them.
    const Pairs grantFields{{"grant_type", "password"}, {"username", alice}, {"password", alicePassword}};

    struct Case
    {
        const char* name;
        juce::String address;
        std::vector<std::pair<juce::String, juce::String>> parametersToSet;
        std::string expectedTarget;
        Pairs expectedExtra;
    };

    // The address rows check how the path is joined: a slash at the end must not be doubled, and a
    // path of the address is kept in front, so /auth gives /auth/oauth/token. In the last row
    // sv_client_app_id is set to 41 and then to 42, and must arrive once, as 42.
    const std::vector<Case> cases{
        {"no extra parameters", base, {}, "/oauth/token", {}},
        {"address ending in a slash", base + "/", {}, "/oauth/token", {}},
        {"address with a path", base + "/auth", {}, "/auth/oauth/token", {}},
        // Sent in the order of their names, upper case first; a name set again keeps its place.
        {"extra parameters",
         base,
         {{"sv_client_app_version", "5.0.1"},
          {"sv_client_app_id", "41"},
          {"Zeta", "z&z"},
          {"sv_client_app_id", "42"}},
         "/oauth/token",
         {{"Zeta", "z&z"}, {"sv_client_app_id", "42"}, {"sv_client_app_version", "5.0.1"}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new object for each row, so that parameters set for one do not reach the next.
        OAuthAuthenticationToken auth{SvURL (c.address)};
        auth.setCredentials (alice, alicePassword);

        for (const auto& [name, value] : c.parametersToSet)
            auth.setParameter (name, value);

        {
            // Leaves only the request of this row to be counted below.
            const std::lock_guard<std::mutex> lock (receivedLock);
            received.clear();
        }

        EXPECT_EQ (auth.updateToken(), Result::success);
        EXPECT_EQ (auth.accessToken, juce::String (std::string (64, 'c')));

        const std::lock_guard<std::mutex> lock (receivedLock);
        // Exactly one request: the grant neither tries again nor asks another address first.
        ASSERT_EQ (received.size(), 1u);
        const auto& r = received.front();
        EXPECT_EQ (r.method, "POST");
        // The target includes a query if there is one, so an exact match also shows that no
        // credentials were put into the address.
        EXPECT_EQ (r.target, c.expectedTarget); // nothing in the query
        EXPECT_EQ (r.contentType, "application/x-www-form-urlencoded");
        EXPECT_FALSE (r.hasAuthorization);

        auto expected = grantFields;
        expected.insert (expected.end(), c.expectedExtra.begin(), c.expectedExtra.end());
        EXPECT_EQ (formPairs (r.body), expected) << r.body;
    }
}

TEST_F (TokenAuthenticationTest, NoPasswordOrTokenReachesAnyLog)
{
    // Collects each token that was issued, because the object itself holds only the latest.
    juce::StringArray tokens;
    auto auth = makeToken (alice, alicePassword);

    // Every path through the grant that writes somewhere: success, refusal, a dropped connection,
    // error statuses (the transport logs those with their address) and an invalid token.
    ASSERT_EQ (auth->updateToken(), Result::success);
    tokens.add (auth->accessToken);

    setFault (R"({"path":"/oauth/token","kind":"drop"})");
    EXPECT_EQ (auth->updateToken(), Result::serverOrNetworkError);

    setFault (R"({"path":"/oauth/token","kind":"status","status":500,"body":"down"})");
    EXPECT_EQ (auth->updateToken(), Result::serverOrNetworkError);

    setFault (
        R"({"path":"/oauth/token","kind":"status","status":200,"body":"{\"access_token\":\"short\"}"})");
    EXPECT_EQ (auth->updateToken(), Result::serverOrNetworkError);

    // The longer text makes it distinctive: the three characters alone could turn up in a log by
    // chance.
    auth->setCredentials (alice, shortWrongPassword + "-wrong");
    EXPECT_EQ (auth->updateToken(), Result::credentialsRejected);

    auth->setCredentials (alice, alicePassword);
    ASSERT_EQ (auth->updateToken(), Result::success);
    // The refusal emptied the first token, so this grant issues a second one, which is searched
    // for as well.
    tokens.add (auth->accessToken);
    EXPECT_EQ (whoami (auth->getAuthorizationHeader()).first, 200);

    // Entries still waiting to be written would escape the scan, so they have to be on disk before
    // the files are read.
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));

    // The password is listed twice because it travels in its escaped form: a log of the request
    // body would show that one and not the plain text.
    const juce::StringArray secrets{alicePassword, SvURL::addEscapeChars (alicePassword),
                                    shortWrongPassword + "-wrong", tokens[0], tokens[1]};

    juce::StringArray names;
    // Both calls append to the same names while their texts are joined in the same order, so an
    // index still finds the name that goes with a text.
    auto contents = readAllFilesBelow (zel::getUserAppDataFolder(), names);
    contents.addArray (readAllFilesBelow (analyticsFolder.get(), names));

    for (const auto& line : serverLogLines())
    {
        names.add ("server log line");
        contents.add (juce::String (line));
    }

    // The scan must see what this test wrote: the transport's line about the 500 and the
    // grant's records.
    const auto networkLog = NetworkLog::getLogFile().loadFileAsString();
    EXPECT_TRUE (networkLog.contains ("/oauth/token")) << networkLog;
    // The five are the first success, the dropped connection, the token that is too short, the
    // refused password and the last success. The 500 with plain text writes no login record, which
    // is why the network log is checked for it above.
    EXPECT_EQ (loginRecords().size(), 5) << loginRecords().joinIntoString ("\n");

    // Prints the name of the place and not its text, so a failure does not itself spread the
    // secret.
    for (int i = 0; i < contents.size(); ++i)
        for (const auto& secret : secrets)
            EXPECT_FALSE (contents[i].contains (secret)) << names[i] << " holds a secret";
}
