// The server on two free loopback ports: what it answers byte for byte, the Host check, route
// registration and removal while a request runs, the ports it listens on and the logs it writes.

#include "local_api_fixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

using namespace localapitest;

namespace
{
const std::string jsonHead =
    "HTTP/1.1 200 OK\r\nServer: Sonivault local api\r\nContent-Type: application/json\r\n"
    "Connection: close\r\n\r\n";

/** A wave file of the given length: 8-bit mono at 1000 Hz keeps a long one small. */
juce::File writeWave (const juce::File& file, int seconds)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.release(), 1000.0, 1, 8, {}, 0));
    juce::AudioBuffer<float> silence (1, 1000);
    silence.clear();

    for (int i = 0; i < seconds; ++i)
        writer->writeFromAudioSampleBuffer (silence, 0, 1000);

    return file;
}

class LocalApiServerTest : public LocalApiFixture
{
protected:
    /** Registers a route that answers each request with the script named by its wildcard. */
    void addScriptedRoute (std::map<juce::String, RecordingHandler::Script> scriptsByName)
    {
        auto handler = std::make_unique<RecordingHandler> (
            [scripts = std::move (scriptsByName)] (LocalApiRequest& request, LocalApiResponse& response,
                                                   LocalApiSession* session)
            {
                const auto found = scripts.find (request.getWildcard (0));

                if (found != scripts.end())
                    found->second (request, response, session);
            });
        recorder = handler.get();
        ASSERT_TRUE (api->addRoute ("/t/*/go$", std::move (handler)));
    }

    RecordingHandler* recorder = nullptr;
};
} // namespace

TEST_F (LocalApiServerTest, WithoutAValidTokenTheAnswerIsThe401ByteForByteAndTheHandlerIsNotCalled)
{
    startApi();
    addScriptedRoute ({});

    const std::string expected = "HTTP/1.1 401 Unauthorized\r\nServer: Sonivault local api\r\n"
                                 "WWW-Authenticate: custom\r\n\r\nAuthentication Failed or Timed out\r\n";

    for (auto target : {"/t/a/go", "/t/a/go?auth=", "/t/a/go?auth=0123abcd", "/T/A/GO?x=1"})
        EXPECT_EQ (get (ports[0], target).raw, expected) << target;

    EXPECT_TRUE (recorder->seen().empty());
}

TEST_F (LocalApiServerTest, HandlersAnswersAreFramedByteForByte)
{
    startApi();
    const auto folder = logFolder / "files";
    folder.createDirectory();

    addScriptedRoute ({
        {"json",
         [] (auto&, LocalApiResponse& r, auto*) {
             r.sendJson ({{"b", 1}, {"a", "\xc3\xa9"}, {"c", "\xff"}});
         }},
        {"empty-array",
         [] (auto&, LocalApiResponse& r, auto*)
         {
             r.beginJsonArray();
             r.endJsonArray();
         }},
        {"array",
         [] (auto&, LocalApiResponse& r, auto*)
         {
             r.addJsonArrayElement (1);
             r.addJsonArrayElement ({{"k", true}});
             r.endJsonArray();
         }},
        {"opened-array",
         [] (auto&, LocalApiResponse& r, auto*)
         {
             r.beginJsonArray();
             r.addJsonArrayElement (1);
             r.addJsonArrayElement (2);
             r.endJsonArray();
         }},
        {"headers", [] (auto&, LocalApiResponse& r, auto*) { r.sendRaw (202, {"X-A: 1\r\nX-B: 2"}, {}); }},
        {"plain", [] (auto&, LocalApiResponse& r, auto*) { r.sendError (200, {}, "fine"); }},
        {"html", [] (auto&, LocalApiResponse& r, auto*) { r.sendHtml ("<p>"); }},
        {"nothing", [] (auto&, auto&, auto*) {}},
        {"throws", [] (auto&, auto&, auto*) { throw std::runtime_error ("broken"); }},
        {"throws-late",
         [] (auto&, LocalApiResponse& r, auto*)
         {
             r.setContentType ("text/plain");
             r.print ("part");
             throw 42;
         }},
        {"folder", [folder] (auto&, LocalApiResponse& r, auto*)
         { r.sendFile (folder.getFullPathName(), "text/plain"); }},
        {"no-image", [] (auto&, LocalApiResponse& r, auto*) { r.sendImage ({}); }},
    });
    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
    ASSERT_TRUE (token.isNotEmpty());

    const auto plainHead = [] (const std::string& statusLine)
    { return "HTTP/1.1 " + statusLine + "\r\nServer: Sonivault local api\r\n\r\n"; };

    const struct
    {
        const char* name;
        std::string raw;
    } cases[] = {
        {"json", jsonHead + "{\n\"a\": \"\xc3\xa9\",\n\"b\": 1,\n\"c\": \"\xef\xbf\xbd\"\n}"},
        {"empty-array", jsonHead + "[]\r\n"},
        {"array", jsonHead + "[1,{\n\"k\": true\n}]\r\n"},
        {"opened-array", jsonHead + "[1,2]\r\n"},
        {"headers", "HTTP/1.1 202 Accepted\r\nServer: Sonivault local api\r\nX-A: 1X-B: 2\r\n\r\n"},
        {"plain", plainHead ("200 OK") + "fine\r\n"},
        {"html", "HTTP/1.1 200 OK\r\nServer: Sonivault local api\r\nContent-Type: text/html\r\nConnection: "
                 "close\r\n\r\n"
                 "<p>\r\n"},
        {"nothing", plainHead ("501 Not Implemented") +
                        "Internal error, No content was set by handling function. Route: /t/nothing/go\r\n"},
        {"throws", plainHead ("500 Internal Server Error") +
                       "Internal error, exception in handler. Route: /t/throws/go\r\n"},
        {"throws-late", "HTTP/1.1 200 OK\r\nServer: Sonivault local api\r\nContent-Type: text/plain\r\n"
                        "Connection: close\r\n\r\npart"},
        {"folder", plainHead ("500 Internal Server Error") + "Attempt to send non-existant file\r\n"},
        {"no-image", plainHead ("500 Internal Server Error") + "EmptyImage\r\n"},
    };

    for (auto& c : cases)
        EXPECT_EQ (get (ports[0], "/t/" + juce::String (c.name) + "/go?auth=" + token).raw, c.raw) << c.name;

    // The server went on serving after the exceptions, and logged the failures it answered.
    EXPECT_EQ (recorder->seen().size(), std::size (cases));
    EXPECT_FALSE (usageLogLinesWith ("Internal error, exception in handler. Route: /t/throws/go").empty());
}

TEST_F (LocalApiServerTest, FilesAreSentWithTheirAudioTypesAndPreviewsDecodedUpTo900Seconds)
{
    startApi();
    const auto folder = logFolder / "audio";
    folder.createDirectory();
    const auto shortWave = writeWave (folder.getChildFile ("short.wav"), 1);
    const auto longWave = writeWave (folder.getChildFile ("long.wav"), 901);
    shortWave.copyFileTo (folder.getChildFile ("loop.rx2"));
    shortWave.copyFileTo (folder.getChildFile ("loop.flac"));

    addScriptedRoute ({
        {"file",
         [] (LocalApiRequest& q, LocalApiResponse& r, auto*) { r.sendAudioFile (q.getParameter ("path")); }},
        {"preview", [] (LocalApiRequest& q, LocalApiResponse& r, auto*)
         { r.sendPreviewAsWav (q.getParameter ("path")); }},
    });
    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
    const auto fetch = [&] (const juce::String& kind, const juce::File& file)
    {
        return get (ports[0], "/t/" + kind + "/go?auth=" + token +
                                  "&path=" + juce::URL::addEscapeChars (file.getFullPathName(), true));
    };

    const struct
    {
        const char* name;
        const char* type;
    } files[] = {{"short.wav", "audio/x-wav"}, {"loop.rx2", "audio/rex2"}, {"loop.flac", "audio/other"}};

    for (auto& f : files)
    {
        const auto answer = fetch ("file", folder.getChildFile (f.name));
        EXPECT_EQ (answer.status(), 200) << f.name;
        EXPECT_TRUE (answer.head().contains ("Content-Type: " + juce::String (f.type))) << answer.head();
        EXPECT_EQ (answer.body().size(), (size_t)shortWave.getSize()) << f.name;
    }

    const auto gone = folder.getChildFile ("deleted.wav");
    EXPECT_EQ (fetch ("file", gone).body(), "Attempt to send non-existant file\r\n");

    const auto preview = fetch ("preview", shortWave);
    EXPECT_EQ (preview.status(), 200);
    EXPECT_TRUE (preview.head().contains ("Content-Type: audio/wav"));
    EXPECT_EQ (preview.body().substr (0, 4), "RIFF");
    const auto body = preview.body();
    std::unique_ptr<juce::AudioFormatReader> decoded (juce::WavAudioFormat().createReaderFor (
        new juce::MemoryInputStream (body.data(), body.size(), false), true));
    ASSERT_NE (decoded, nullptr);
    EXPECT_EQ (decoded->lengthInSamples, 1000);
    EXPECT_EQ (decoded->bitsPerSample, 16u);
    EXPECT_EQ (decoded->numChannels, 1u);
    EXPECT_EQ (decoded->sampleRate, 1000.0);

    const auto tooLong = fetch ("preview", longWave);
    EXPECT_EQ (tooLong.status(), 404);
    EXPECT_EQ (tooLong.body(),
               "cannot decode file " + longWave.getFullPathName().toStdString() + " to Wav\r\n");

    // The type comes from the file name after its last backslash; a dot before it is no extension.
    const struct
    {
        const char* name;
        const char* type;
    } names[] = {{"a.WAV", "audio/x-wav"},
                 {"a.mp3", "audio/mpeg"},
                 {"a.rx2", "audio/rex2"},
                 {"a.flac", "audio/other"},
                 {"C:\\dir.rx2\\file", "audio/other"},
                 {"C:\\dir\\loop.rx2", "audio/rex2"},
                 {"noextension", "audio/other"}};

    for (auto& n : names)
        EXPECT_EQ (LocalApiResponse::audioMimeTypeFor (n.name), juce::String (n.type)) << n.name;
}

TEST_F (LocalApiServerTest, RequestsPassTheHostCheckBeforeAnyHandlerAuthenticationIncluded)
{
    startApi();
    addScriptedRoute ({{"ok", [] (auto&, LocalApiResponse& r, auto*) { r.sendError (200, {}, "ok"); }}});
    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
    const auto refused = "HTTP/1.1 403 Forbidden\r\nServer: Sonivault local api\r\n\r\nHost not allowed\r\n";

    const struct
    {
        std::string hostLine;
        bool allowed;
    } cases[] = {
        {"Host: 127.0.0.1:" + std::to_string (ports[0]) + "\r\n", true},
        {"Host: LOCALHOST:" + std::to_string (ports[1]) + "\r\n", true},
        {"Host: localhost\r\n", true},
        {"Host: evil.example:" + std::to_string (ports[0]) + "\r\n", false},
        {"Host: 127.0.0.1:1\r\n", false},
        {"", false},
    };

    for (auto& c : cases)
    {
        for (auto target :
             {"/t/ok/go?auth=" + token.toStdString(), std::string ("/api/v1/auth?plug=elektron&instance=1")})
        {
            const auto answer = sendRaw (ports[0], "GET " + target + " HTTP/1.0\r\n" + c.hostLine + "\r\n");
            EXPECT_EQ (answer.status(), c.allowed ? 200 : 403) << c.hostLine << target;

            if (!c.allowed)
            {
                EXPECT_EQ (answer.raw, refused);
            }
        }
    }

    EXPECT_EQ (recorder->seen().size(), 3u);
}

TEST_F (LocalApiServerTest, RoutesAreRegisteredOnceAndRemovedPathsAnswer404)
{
    startApi();
    int deleted = 0;
    const auto counting = [&deleted] (const char* text)
    {
        return std::make_unique<RecordingHandler> ([text] (auto&, LocalApiResponse& r, auto*)
                                                   { r.sendError (200, {}, text); },
                                                   [&deleted] { ++deleted; });
    };

    EXPECT_TRUE (api->addRoute ("/api/v1/item/*/info$", counting ("first")));
    EXPECT_FALSE (api->addRoute ("/api/v1/item/*/info$", counting ("second")));
    EXPECT_EQ (deleted, 1); // the refused one
    EXPECT_FALSE (api->addRoute ("/api/v1/null$", nullptr));

    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
    EXPECT_EQ (get (ports[0], "/api/v1/item/x/info?auth=" + token).body(), "first\r\n");
    EXPECT_EQ (get (ports[0], "/API/V1/ITEM/x/INFO?auth=" + token).body(), "first\r\n");
    EXPECT_EQ (get (ports[0], "/api/v1/item/x/info/more?auth=" + token).status(), 404);

    EXPECT_FALSE (api->removeRoute ("/api/v1/item/*/info"));
    EXPECT_TRUE (api->isStopping());
    EXPECT_TRUE (api->removeRoute ("/api/v1/item/*/info$"));
    EXPECT_EQ (deleted, 2);
    EXPECT_EQ (get (ports[0], "/api/v1/item/x/info?auth=" + token).status(), 404);

    // Adding routes again ends the stopping state.
    EXPECT_TRUE (api->addRoute ("/api/v1/item/*/info$", counting ("again")));
    EXPECT_FALSE (api->isStopping());
    EXPECT_EQ (get (ports[0], "/api/v1/item/x/info?auth=" + token).body(), "again\r\n");
}

TEST_F (LocalApiServerTest, RemovingARouteWaitsForItsRequestAndOnlyThenDeletesTheHandler)
{
    startApi();
    std::mutex eventsLock;
    std::vector<std::string> events;
    const auto note = [&] (const std::string& e)
    {
        const std::lock_guard<std::mutex> sl (eventsLock);
        events.push_back (e);
    };
    std::atomic<bool> entered{false};

    auto* localApi = api.get();
    ASSERT_TRUE (api->addRoute ("/slow$", std::make_unique<RecordingHandler> (
                                              [&, localApi] (auto&, LocalApiResponse& r, auto*)
                                              {
                                                  entered = true;

                                                  // A functional handler's wait ends once the route goes.
                                                  for (int i = 0; i < 20000 && !localApi->isStopping(); ++i)
                                                      juce::Thread::sleep (1);

                                                  note ("handler saw stopping");
                                                  r.sendError (200, {}, "done");
                                                  note ("handler answered");
                                              },
                                              [&] { note ("handler deleted"); })));
    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);

    Answer answer;
    std::thread client ([&] { answer = get (ports[0], "/slow?auth=" + token); });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return entered.load(); }));

    EXPECT_TRUE (api->removeRoute ("/slow$"));
    note ("removal returned");
    client.join();

    EXPECT_EQ (events, (std::vector<std::string>{"handler saw stopping", "handler answered",
                                                 "handler deleted", "removal returned"}));
    EXPECT_EQ (answer.body(), "done\r\n");
    EXPECT_EQ (get (ports[0], "/slow?auth=" + token).status(), 404);
}

TEST_F (LocalApiServerTest, TheServerListensOn127001AloneAndFallsBackToItsSecondPort)
{
    {
        startApi();
        EXPECT_EQ (api->getListeningPorts(), ports);

        // Another loopback address reaches nothing: the server is bound to 127.0.0.1 alone.
        EXPECT_EQ (sendRaw (ports[0], "GET / HTTP/1.0\r\n\r\n", "127.0.0.2").raw, "");
        EXPECT_EQ (sendRaw (ports[1], "GET / HTTP/1.0\r\n\r\n", "127.0.0.2").raw, "");

        // A path that no route takes: no files, no folder listing.
        for (auto target : {"/", "/api/v1/", "/etc/passwd", "/../../"})
            EXPECT_EQ (get (ports[0], target).status(), 404) << target;

        api.reset();
    }

    juce::StreamingSocket taken;
    ASSERT_TRUE (taken.createListener (ports[0], "127.0.0.1"));
    startApi ({}, false);
    EXPECT_EQ (api->getListeningPorts(), juce::Array<int> (ports[1]));
    EXPECT_EQ (
        usageLogLinesWith ("Local API could not start, falling back to port 45757 only fixed this.").size(),
        1u);
    EXPECT_EQ (get (ports[1], "/api/v1/auth?plug=elektron&instance=1").status(), 200);
}

TEST_F (LocalApiServerTest, NoLogHoldsAToken)
{
    const svtest::ScopedAppOption debugLogging (SettingsKeys::debug_logging, true);
    const auto dataFolder = zel::getUserAppDataFolder();
    const juce::File logs[] = {dataFolder.getChildFile ("LocalApiAccess.log"),
                               dataFolder.getChildFile ("LocalApiError.log"),
                               SvDebugLogger::getChannelFile ("Local API")};

    for (auto& f : logs)
        f.deleteFile();

    startApi ({"--apitest"});
    addScriptedRoute ({{"ok", [] (auto&, LocalApiResponse& r, auto*) { r.sendError (200, {}, "ok"); }}});

    const auto auth = get (ports[0], "/api/v1/auth?plug=svTest&instance=1");
    const auto token = juce::String (nlohmann::json::parse (auth.body()).at ("hiddenKey").get<std::string>());
    ASSERT_EQ (token.length(), 64);
    EXPECT_EQ (get (ports[0], "/t/ok/go?x=1&auth=" + token).status(), 200);
    EXPECT_EQ (get (ports[0], "/t/ok/go?auth=" + token + "&auth=" + token).status(), 200);
    EXPECT_EQ (get (ports[0], "/nowhere?auth=" + token).status(), 404);

    // The server writes its access line before it closes the connection; the wait is a safety net.
    const auto accessLines = [&] { return svtest::readLines (logs[0]); };
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return accessLines().size() >= 4; }));
    api.reset();

    EXPECT_TRUE (accessLines()[1].contains ("/t/ok/go?x=1&auth=(removed)")) << accessLines()[1];
    EXPECT_TRUE (accessLines()[1].contains (" 200 ")) << accessLines()[1];

    for (auto& f : logs)
        EXPECT_FALSE (f.loadFileAsString().contains (token)) << f.getFileName();

    // The lines of one request carry its identifier: four hexadecimal digits and ": ".
    juce::StringArray identifiers;

    for (auto& line : svtest::readLines (logs[2]))
    {
        const auto text = line.fromFirstOccurrenceOf (" ", false, false);

        if (text.endsWith (": New request to route: /t/ok/go"))
            identifiers.add (text.substring (0, 4));
        else if (text.contains ("Time to process and complete /t/ok/go : "))
        {
            EXPECT_TRUE (identifiers.contains (text.substring (0, 4))) << text;
        }
    }

    ASSERT_EQ (identifiers.size(), 2);

    for (auto& identifier : identifiers)
        EXPECT_TRUE (identifier.containsOnly ("0123456789abcdef")) << identifier;
}

TEST_F (LocalApiServerTest, BodiesAreReadUpToOneMebibyteAnnouncedOrSent)
{
    startApi();
    addScriptedRoute ({{"echo", [] (LocalApiRequest& q, LocalApiResponse& r, auto*)
                        {
                            juce::String body;

                            if (q.readBody (body, r))
                                r.sendError (200, {},
                                             juce::String (body.length()) + " " + q.getContentType());
                        }}});
    const auto token = authenticate ("elektron", SettingsKeys::local_api_key_elektron).toStdString();
    const auto post = [&] (const std::string& lengthHeader, const std::string& body)
    {
        return sendRaw (ports[0], "POST /t/echo/go?auth=" + token + " HTTP/1.1\r\nHost: localhost\r\n" +
                                      "Content-Type: application/json\r\n" + lengthHeader + "\r\n" + body);
    };

    const std::string oneMebibyte (1024 * 1024, 'x');
    EXPECT_EQ (post ("Content-Length: 3\r\n", "a\xffz").body(),
               "3 application/json\r\n"); // U+FFFD is one character
    EXPECT_EQ (post ("Content-Length: 1048576\r\n", oneMebibyte).body(), "1048576 application/json\r\n");
    EXPECT_EQ (post ("Content-Length: 1048577\r\n", oneMebibyte + "x").raw,
               "HTTP/1.1 400 Bad Request\r\nServer: Sonivault local api\r\n\r\nRequest body too large\r\n");

    // Sent in chunks without a length: refused once more than 1 MiB arrived.
    const auto chunk = [] (const std::string& data)
    { return juce::String::toHexString ((int)data.size()).toStdString() + "\r\n" + data + "\r\n"; };
    EXPECT_EQ (
        post ("Transfer-Encoding: chunked\r\n", chunk (oneMebibyte) + chunk ("y") + "0\r\n\r\n").status(),
        400);
    EXPECT_EQ (post ("Transfer-Encoding: chunked\r\n", chunk ("abc") + "0\r\n\r\n").body(),
               "3 application/json\r\n");
}
