#pragma once

// The stand-in web service on loopback for the client tests: started on free ports with a
// certificate authority of its own, which becomes the program's certificate bundle, and made
// the service of the "local" selection.

#include <api/sv_api.h>
#include <devserver/sv_dev_server.h>
#include <foundation/sv_message_manager.h>
#include <network/sv_transfer_options.h>

#include "common/sv_dev_server_log.h"
#include "common/sv_recording_status.h"
#include "common/sv_test_authority.h"
#include "common/sv_test_support.h"

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_stored_password.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace svapitest
{
inline constexpr const char* user = "alice";
inline constexpr const char* password = "correct horse";
inline constexpr const char* controlSecret = "control";

/** The certificate authority of this test process, installed as the program's bundle. */
inline const svtest::TestAuthority& getAuthority()
{
    static const svtest::TempFolder folder;
    static const svtest::TestAuthority authority = []
    {
        svtest::TestAuthority a (folder / "ca");

        if (a.made)
        {
            const auto bundle = SslCertificateBundle::getBundleFile();
            bundle.getParentDirectory().createDirectory();
            a.ca.copyFileTo (bundle);
        }

        return a;
    }();

    return authority;
}

/** Runs the stand-in service and points the "local" selection at it. */
class ApiTestServer
{
public:
    /** Accepts the test account and the extra accounts (name to password); the demo accounts
        among them start out as DevServer::Options::demoAccounts says.
    */
    explicit ApiTestServer (const std::map<std::string, std::string>& extraUsers = {},
                            const std::set<std::string>& demoAccounts = {})
    {
        const auto& authority = getAuthority();
        EXPECT_TRUE (authority.made);

        auto options = svtest::makeDevServerOptions (authority, log);
        options.dataFolder = data / "state";
        options.users = extraUsers;
        options.users[user] = password;
        options.controlSecret = controlSecret;
        options.demoAccounts = demoAccounts;

        std::string error;
        started = server.start (options, error);
        EXPECT_TRUE (started) << error;

        SonivaultApi::ServiceAddresses addresses;
        addresses.tokenAddress = SvURL (tokenBase());
        addresses.apiAddress = SvURL (apiBase());
        addresses.webAddress = SvURL (tokenBase());
        // The live selection points here too, so nothing a test does can reach outside.
        SonivaultApi::getServiceAddresses (0, previousLive);
        SonivaultApi::getServiceAddresses (3, previousLocal);
        SonivaultApi::setServiceAddresses (0, addresses);
        SonivaultApi::setServiceAddresses (3, addresses);
    }

    ~ApiTestServer()
    {
        server.stop();
        SonivaultApi::setServiceAddresses (0, previousLive);
        SonivaultApi::setServiceAddresses (3, previousLocal);
    }

    juce::String tokenBase() const { return "https://127.0.0.1:" + juce::String (server.port()); }
    juce::String apiBase() const { return "https://127.0.0.1:" + juce::String (server.apiPort()); }
    juce::String webPageBase() const { return "http://127.0.0.1:" + juce::String (server.webPagePort()); }

    /** Queues a fault (JSON as the stand-in takes it) for the next requests of a path. */
    void setFault (const juce::String& json) const
    {
        EXPECT_TRUE (postControl ("/_control/fault", json)) << json;
    }

    /** Ends every token granted so far, as their expiry would: the next request carrying one
        is refused with 401, and the token of a new grant is accepted. */
    void expireTokens() const { EXPECT_TRUE (postControl ("/_control/expire_tokens", {})); }

    /** Sets the points a user's purchases spend. */
    void setPointsBalance (const juce::String& userName, int points) const
    {
        EXPECT_TRUE (postControl ("/_control/points", R"({"user": ")" + userName +
                                                          R"(", "points_balance": )" + juce::String (points) +
                                                          "}"))
            << userName;
    }

    /** Posts a JSON body to one of the stand-in's control routes; true when it answered 200. */
    bool postControl (const juce::String& route, const juce::String& json) const
    {
        const auto utf8 = json.toStdString();
        int status = 0;
        auto stream = SvURL (apiBase() + route)
                          .withPOSTData (juce::MemoryBlock (utf8.data(), utf8.size()))
                          .createInputStream (true, nullptr, nullptr,
                                              juce::String ("X-Control-Secret: ") + controlSecret +
                                                  "\r\nContent-Type: application/json",
                                              10000, nullptr, &status);
        return stream != nullptr && status == 200;
    }

    /** The stand-in's log lines (method, path, status) of requests to this path. */
    std::vector<std::string> requestLines (const std::string& path) const
    {
        std::vector<std::string> lines;

        for (const auto& line : log.getLines())
            if (line.find (" " + path + " ") != std::string::npos)
                lines.push_back (line);

        return lines;
    }

    /** How many requests of the stand-in's log name this path (and optionally this status). */
    int countRequests (const std::string& path, int status = 0) const
    {
        int count = 0;

        for (const auto& line : requestLines (path))
            if (status == 0 || line.find (" " + std::to_string (status)) != std::string::npos)
                ++count;

        return count;
    }

    /** The stand-in's log lines of every request so far. */
    std::vector<std::string> allRequestLines() const { return log.getLines(); }

    /** How many requests of any kind the stand-in has answered. */
    size_t requestCount() const { return log.getLines().size(); }

    /** Starts the stand-in's request log afresh. */
    void forgetRequests() { log.clear(); }

    SonivaultApi::ServiceAddresses previousLive, previousLocal;
    svtest::TempFolder data;
    svtest::DevServerLog log;
    DevServer server;
    bool started = false;
};

/** Stores the options the client reads at construction: the local service, and a login. */
inline void storeLogin (const juce::String& userName, const juce::String& pass)
{
    auto* options = zel::getAppOptions();
    options->setValue ("server_selection", 3);
    options->setValue ("username", userName);
    options->setValue ("key1", zel::encipherStoredPassword (pass));
}

/** Waits (pumping the message loop) until the client's version check has run. */
inline bool waitUntilReady (SonivaultApi& api)
{
    return svtest::pumpMessagesUntil ([&api] { return api.isReady(); });
}
/**
    A client of the stand-in service as the application makes one: the "local" selection, the
    stored login of the test account, the version check run. Tests call the requests on
    `api` from the test's thread (requests block; the message loop is only needed for what
    the client hands to the message thread).
*/
class SignedInClient
{
public:
    /** Starts the service; call signIn() (from the test, so an ASSERT can stop the test). */
    SignedInClient() = default;

    /** The same with a service that also knows these accounts, of which the demo accounts
        start out as the stand-in's demo accounts do.
    */
    SignedInClient (const std::map<std::string, std::string>& extraUsers,
                    const std::set<std::string>& demoAccounts)
        : server (extraUsers, demoAccounts)
    {
    }

    /** Makes the client with the given login and waits for the version check and the grant. */
    ::testing::AssertionResult signIn (const juce::String& userName = user,
                                       const juce::String& pass = password)
    {
        if (!server.started)
            return ::testing::AssertionFailure() << "the stand-in service did not start";

        storeLogin (userName, pass);
        api = std::make_unique<SonivaultApi> (status);
        api->loginWithStoredCredentials();

        if (!waitUntilReady (*api))
            return ::testing::AssertionFailure() << "the version check did not end";

        if (!api->isApiEnabled())
            return ::testing::AssertionFailure() << "the version check disabled the client";

        if (api->loginState.load() != GenericApi::loggedIn)
            return ::testing::AssertionFailure()
                   << "the grant failed: login state " << api->loginState.load();

        return ::testing::AssertionSuccess();
    }

    ApiTestServer server;
    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    std::unique_ptr<SonivaultApi> api;
};
} // namespace svapitest
