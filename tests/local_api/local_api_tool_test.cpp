// sonivault-localapi, run as a program of its own against a server in the test process: it
// authenticates, sends the request with its token, prints what came back without the token and
// exits by the answer's status. Its answer reader is checked on bytes made by hand.

#include "local_api_fixture.h"

#include "common/sv_child_program.h"
#include "common/sv_message_pump.h"

#include <sv_local_api_client_request.h>

#include <signal.h>
#include <sys/wait.h>

using namespace localapitest;

namespace
{
// The exit code starts at -1, which the tool's expected codes 0, 1 and 2 never equal, so a run
// that did not start or was ended by a signal fails each comparison.
struct ToolRun
{
    int exitCode = -1;
    std::string output;
    juce::String errors;
};

class LocalApiToolTest : public LocalApiFixture
{
protected:
    // The server has to be started first, since the route is added to it and runTool() reads its
    // port. The echo route is in place before the routes are declared registered.
    void SetUp() override
    {
        startApi();

        // Echoes what it was asked, the token included, so that the test sees the tool hide it.
        ASSERT_TRUE (api->addRoute (
            "/api/v1/echo$",
            std::make_unique<RecordingHandler> (
                [] (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*)
                {
                    juce::String body;

                    // A failed read ends the handler here, so no JSON is sent after it. A GET
                    // skips the read and reports an empty body.
                    if (request.getMethod() == LocalApiRequest::post && !request.readBody (body, response))
                        return;

                    response.sendJson ({{"client", "echo"},
                                        {"auth", request.getParameter ("auth").toStdString()},
                                        {"q", request.getParameter ("q").toStdString()},
                                        {"body", body.toStdString()}});
                })));

        api->setRoutesRegistered (true);
    }

    // Starts the tool as a child process with the server's port put before the given arguments,
    // waits for it and collects its exit code and both output files. The files have fixed names,
    // so runs within a test must follow one another.
    ToolRun runTool (const juce::StringArray& toolArgs)
    {
        juce::StringArray args{"--port", juce::String (ports[0])};
        args.addArray (toolArgs);
        const auto outputFile = dataFolder / "tool-out.txt";
        const auto errorFile = dataFolder / "tool-err.txt";
        const std::map<std::string, std::string> environment{
            {"SONIVAULT_DATA_DIR", dataFolder.get().getFullPathName().toStdString()}};

        ToolRun run;
        const auto pid = svtest::spawnProgram (SV_LOCALAPI_PROGRAM, args, outputFile, errorFile, environment);

        // A pid of 0 or below must not go on: waitpid() and kill() take such values as process
        // groups or as every process, not as one child.
        if (pid <= 0)
            return run;

        int status = 0;
        // With WNOHANG, waitpid() gives 0 while the child runs and its pid once it has ended. The
        // assignment inside the lambda keeps that result, so after the pump returns, false means
        // that time ran out.
        bool ended = false;
        // The message thread runs meanwhile: sessions are made and released on it.
        svtest::pumpMessagesUntil ([&] { return ended = ::waitpid (pid, &status, WNOHANG) == pid; }, 60000);

        // SIGKILL cannot be caught, so the blocking waitpid() returns and leaves no zombie. The
        // status then tells of a signal, and the exit code stays -1.
        if (!ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }

        if (WIFEXITED (status))
            run.exitCode = WEXITSTATUS (status);

        // Standard output is read as bytes because the tests tell "\r\n" from "\n".
        juce::MemoryBlock bytes;
        outputFile.loadFileAsData (bytes);
        run.output = bytes.toString().toStdString();
        run.errors = errorFile.loadFileAsString();
        return run;
    }

    /** The JSON after the head (a blank line ends it: "\n\n" as printed, "\r\n\r\n" raw). */
    static nlohmann::json jsonBody (const std::string& output)
    {
        // The raw form is looked for first and its four characters are skipped. In the printed
        // form the two line breaks stay in front of the JSON, where the parser skips them as white
        // space. Text that is no JSON gives a discarded value instead of an exception.
        auto end = output.find ("\r\n\r\n");
        end = end != std::string::npos ? end + 4 : output.find ("\n\n");
        return nlohmann::json::parse (end != std::string::npos ? output.substr (end) : std::string(), nullptr, false);
    }

    svtest::TempFolder dataFolder;
};
} // namespace

TEST_F (LocalApiToolTest, SendsOneRequestAsAKnownClientAndNeverShowsTheToken)
{
    const auto key = keyOf (SettingsKeys::local_api_key_partner);

    const auto got = runTool ({"--key", key, "/api/v1/echo?q=kick"});
    ASSERT_EQ (got.exitCode, 0) << got.errors;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ (got.output.rfind ("HTTP/1.1 200 OK\n", 0), 0u) << got.output;
    EXPECT_EQ (got.output.find ('\r'), std::string::npos) << "printed with plain line ends";
    EXPECT_NE (got.output.find ("Content-Type: application/json\n"), std::string::npos) << got.output;
    EXPECT_EQ (jsonBody (got.output).value ("q", ""), "kick") << got.output;
    // The route sends the received token back in "auth", so this text shows that the tool replaces
    // it in the body too.
    EXPECT_EQ (jsonBody (got.output).value ("auth", ""), "(removed)") << got.output;

    const auto bodyFile = dataFolder / "body.json";
    ASSERT_TRUE (bodyFile.replaceWithText ("{\"uuids\":[]}"));
    const auto posted = runTool ({"--key", key, "--method", "POST", "--data", bodyFile.getFullPathName(),
                                  "--content-type", "application/json", "/api/v1/echo"});
    EXPECT_EQ (posted.exitCode, 0) << posted.errors;
    EXPECT_EQ (jsonBody (posted.output).value ("body", ""), "{\"uuids\":[]}") << posted.output;

    // --raw keeps the server's line ends; the token is still hidden.
    const auto raw = runTool ({"--key", key, "--raw", "api/v1/echo"});
    // The target was given without its leading slash and still reaches the route.
    EXPECT_EQ (raw.exitCode, 0) << raw.errors;
    EXPECT_EQ (raw.output.rfind ("HTTP/1.1 200 OK\r\n", 0), 0u) << raw.output;
    EXPECT_EQ (jsonBody (raw.output).value ("auth", ""), "(removed)") << raw.output;

    // Neither the key nor a token (64 hexadecimal digits) reached the output of any run.
    for (const auto& run : {got, posted, raw})
    {
        EXPECT_EQ (run.output.find (key.toStdString()), std::string::npos);
        EXPECT_FALSE (juce::String (run.output).containsWholeWordIgnoreCase ("auth=")) << run.output;

        // Finds the longest unbroken run of hexadecimal digits: "ab1-f" counts 1, 2, 3, 0, 1 and
        // gives 3. A token left in the output would give at least 64. The cast matters because
        // isxdigit() is undefined for negative characters.
        int hexRun = 0, longest = 0;

        for (auto c : run.output)
            longest = std::max (longest, hexRun = std::isxdigit ((unsigned char)c) ? hexRun + 1 : 0);

        EXPECT_LT (longest, 64) << run.output;
    }
}

// Code 1 stands for a request the server refused, code 2 for arguments the tool turns down with
// its usage text.
TEST_F (LocalApiToolTest, ExitCodesFollowTheAnswer)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        // Looked for in both streams, so a case need not say where the tool prints it. "HTTP/1.1
        // 4" accepts any status from 400 to 499.
        const char* inOutputOrErrors;
    };

    const auto key = keyOf (SettingsKeys::local_api_key_partner);

    for (const auto& c :
         {Case{"unknown route", {"--key", key, "/api/v1/nothing"}, 1, "404"},
          Case{"wrong key", {"--key", "Wrong0000001", "/api/v1/echo"}, 1, "HTTP/1.1 4"},
          Case{"unknown client", {"--client", "nobody", "--key", key, "/api/v1/echo"}, 1, "authentication refused"},
          Case{"no target", {"--key", key}, 2, "usage"},
          Case{"target with a line break", {"--key", key, "/api/v1/echo\r\nX: y"}, 2, "usage"},
          Case{"data without a content type", {"--key", key, "--data", "x", "/api/v1/echo"}, 2, "usage"}})
    {
        SCOPED_TRACE (c.what);
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_TRUE (juce::String (run.output).contains (c.inOutputOrErrors) || run.errors.contains (c.inOutputOrErrors))
            << run.output << run.errors;
    }
}

TEST_F (LocalApiToolTest, TakesTheClientsKeyFromTheOptionsWhenNoneIsGiven)
{
    // The data folder is empty, so the tool has the shipped key; the server is given the same.
    const svtest::ScopedAppOption shipped (SettingsKeys::local_api_key_partner, "Ptnr6Qz2Lm90");
    // With a different key on the server this would end with 1, as the wrong key does above.
    const auto run = runTool ({"/api/v1/echo"});
    EXPECT_EQ (run.exitCode, 0) << run.output << run.errors;
}

TEST (LocalApiClientAnswer, ReadsStatusHeadAndBodyAndUndoesChunking)
{
    struct Case
    {
        const char* what;
        std::string raw;
        int status;
        std::string body;
    };

    // In the chunked case "5" takes "hello", "1;x=y" takes "!" with its extension ignored, and "0"
    // ends the body, which gives "hello!". A status that cannot be read becomes 0, yet the body
    // after the blank line is still returned.
    for (const auto& c : {
             Case{"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", 200, "hello"},
             Case{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;x=y\r\n!\r\n0\r\n\r\n",
                  200, "hello!"},
             Case{"chunked but broken: kept as sent", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab",
                  200, "zz\r\nab"},
             Case{"no head end", "HTTP/1.1 500 Internal", 500, ""},
             Case{"not HTTP", "SSH-2.0\r\n\r\nx", 0, "x"},
             Case{"status not three digits", "HTTP/1.1 2000 OK\r\n\r\n", 0, ""},
         })
    {
        SCOPED_TRACE (c.what);
        const auto answer = LocalApiClientRequest::parse (c.raw);
        EXPECT_EQ (answer.status, c.status);
        EXPECT_EQ (answer.body, c.body);
        EXPECT_EQ (answer.raw, c.raw);
    }

    // Only a JSON string counts as a challenge; a number or unreadable text gives an empty one.
    EXPECT_EQ (LocalApiClientRequest::readChallenge ("{\"randomString\":\"abc\"}"), "abc");
    EXPECT_EQ (LocalApiClientRequest::readChallenge ("{\"randomString\":5}"), "");
    EXPECT_EQ (LocalApiClientRequest::readChallenge ("not json"), "");
    // Each occurrence is replaced, adjoining ones separately, so "TT" becomes two marks.
    EXPECT_EQ (LocalApiClientRequest::withoutToken ("a=T&b=TT", "T"), "a=(removed)&b=(removed)(removed)");
}
