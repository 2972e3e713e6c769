#pragma once

// A local API on two free loopback ports, a raw HTTP client that keeps every byte of the answer,
// and a handler that records what it was given and answers as the test tells it.

#include <local_api/sv_local_api.h>
#include <network/sv_url.h>

#include "common/sv_scoped_app_option.h"
#include "common/sv_scoped_environment.h"
#include "common/sv_test_support.h"

#include <foundation/z_crash_submitter.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <juce_cryptography/juce_cryptography.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>

namespace localapitest
{
/** Two ports that nothing listens on right now. */
inline juce::Array<int> findTwoFreePorts()
{
    juce::StreamingSocket first, second;
    first.createListener (0, "127.0.0.1");
    second.createListener (0, "127.0.0.1");
    return {first.getBoundPort(), second.getBoundPort()};
}

/** One answer as it came off the socket. */
struct Answer
{
    std::string raw;

    int status() const
    {
        const auto firstLine = juce::String (raw).upToFirstOccurrenceOf ("\r\n", false, false);
        return firstLine.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    }

    juce::String head() const { return juce::String (raw).upToFirstOccurrenceOf ("\r\n\r\n", false, false); }

    std::string body() const
    {
        const auto end = raw.find ("\r\n\r\n");
        return end == std::string::npos ? std::string() : raw.substr (end + 4);
    }
};

/** Sends the bytes to 127.0.0.1:port and reads until the server closes; empty when no connection
    could be made.
*/
inline Answer sendRaw (int port, const std::string& bytes, const juce::String& address = "127.0.0.1")
{
    juce::StreamingSocket socket;
    Answer answer;

    if (!socket.connect (address, port, 5000))
        return answer;

    socket.write (bytes.data(), (int)bytes.size());
    char buffer[4096];

    for (;;)
    {
        if (socket.waitUntilReady (true, 20000) != 1)
            break;

        const auto got = socket.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            break;

        answer.raw.append (buffer, (size_t)got);
    }

    return answer;
}

/** A GET of the target ("/path?query") with the Host header the server accepts. */
inline Answer get (int port, const juce::String& target)
{
    return sendRaw (
        port,
        ("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) + "\r\n\r\n").toStdString());
}

/** The token a client derives from the challenge with its key. */
inline juce::String tokenFor (const juce::String& challenge, const juce::String& key)
{
    const auto utf8 = (challenge + key).toStdString();
    return juce::SHA256 (utf8.data(), utf8.size()).toHexString();
}

inline juce::String keyOf (const juce::Identifier& setting)
{
    return zel::getAppOptions()->getValue (setting).toString();
}

//==============================================================================
/** What the recording handler saw of one request. */
struct SeenRequest
{
    juce::String uri, clientName;
    int method = -1;
    juce::StringArray wildcards;
    std::vector<LocalApiText::Parameter> parameters;
};

/** Records each request, then answers with the test's script (nothing when there is none). */
class RecordingHandler : public LocalApiUrlHandler
{
public:
    using Script = std::function<void (LocalApiRequest&, LocalApiResponse&, LocalApiSession*)>;

    explicit RecordingHandler (Script answerWith = {}, std::function<void()> onDelete = {})
        : script (std::move (answerWith)), deleted (std::move (onDelete))
    {
    }

    ~RecordingHandler() override
    {
        if (deleted)
            deleted();
    }

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger&) override
    {
        {
            SeenRequest seen;
            seen.uri = request.getUri();
            seen.method = request.getMethod();
            seen.clientName = session != nullptr ? session->getClientName() : juce::String();

            for (int i = 0; i < 3; ++i)
                seen.wildcards.add (request.getWildcard (i));

            seen.parameters = request.getParameters();
            const std::lock_guard<std::mutex> sl (lock);
            seenRequests.push_back (seen);
        }

        if (script)
            script (request, response, session);
    }

    std::vector<SeenRequest> seen() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return seenRequests;
    }

private:
    Script script;
    std::function<void()> deleted;
    mutable std::mutex lock;
    std::vector<SeenRequest> seenRequests;
};

//==============================================================================
/** A local API on two free ports, with the usage-event log written to a folder of the test. */
class LocalApiFixture : public ::testing::Test
{
protected:
    // Test mode opens a browser: the fixture records the address instead.
    LocalApiFixture()
    {
        SvURL::setBrowserLauncherForTests ([this] (const juce::String& text)
                                           {
                                               const std::lock_guard<std::mutex> sl (openedLock);
                                               openedInBrowser.add (text);
                                               return true;
                                           });
    }

    ~LocalApiFixture() override { SvURL::setBrowserLauncherForTests ({}); }

    /** Starts the server. Free ports may be taken by another test program between their choice
        and the server's start, which then falls back to the second alone: unless the test wants
        that fallback, ports are chosen again.
    */
    void startApi (const juce::StringArray& commandLine = {}, bool onBothPorts = true)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            api = std::make_unique<LocalApi> (commandLine);

            if (!onBothPorts || api->getListeningPorts() == ports)
                break;

            api.reset();
            ports = findTwoFreePorts();
            ::setenv ("SONIVAULT_LOOPBACK_API_PORTS",
                      (juce::String (ports[0]) + "," + juce::String (ports[1])).toRawUTF8(), 1);
        }

        ASSERT_TRUE (api != nullptr && api->isRunning());
    }

    /** Authenticates as the client and returns the token (empty on failure). */
    juce::String authenticate (const juce::String& plug, const juce::Identifier& keySetting)
    {
        const auto answer = get (ports[0], "/api/v1/auth?plug=" + plug + "&instance=1");

        if (answer.status() != 200)
            return {};

        const auto json = nlohmann::json::parse (answer.body());
        return tokenFor (json.at ("randomString").get<std::string>(), keyOf (keySetting));
    }

    std::vector<std::string> usageLogLinesWith (const juce::String& text)
    {
        std::vector<std::string> lines;

        for (auto& l : svtest::usageLogLinesWith (logFolder.get(), text))
            lines.push_back (l.toStdString());

        return lines;
    }

    svtest::ScopedAppOption keys[5] = {{SettingsKeys::local_api_key_qhcontentdrums, "Drums0000001"},
                                       {SettingsKeys::local_api_key_qhcontentkeys, "Keys00000001"},
                                       {SettingsKeys::local_api_key_partner, "Partner00001"},
                                       {SettingsKeys::local_api_key_elektron, "Elektron0001"},
                                       {SettingsKeys::local_api_key_svtest, "TestClient01"}};
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    juce::Array<int> ports = findTwoFreePorts();
    svtest::ScopedEnvironmentVariable portsVariable{"SONIVAULT_LOOPBACK_API_PORTS",
                                                    juce::String (ports[0]) + "," + juce::String (ports[1])};
    std::unique_ptr<LocalApi> api;
    std::mutex openedLock;
    juce::StringArray openedInBrowser;
};
} // namespace localapitest
