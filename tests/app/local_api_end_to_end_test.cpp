// The local API of the running program, as a client on this machine uses it: once the user has
// signed in, the routes answer through the command-line client and over raw HTTP; a master is
// fetched for a client that waits, a folder it hands in joins the library, a purchase spends the
// points and brings its items, its search opens a results page in the window; the server is
// reachable on 127.0.0.1 alone and only under its own host names, no log keeps a token, and the
// program still quits cleanly.

#include "app_window_driver.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <nlohmann/json.hpp>

namespace
{
using svtest::SignedOutAppTest;

struct ToolAnswer
{
    int exitCode = -1;
    juce::String output;
};

/** Raw bytes to the address and port; what came back before the server closed. */
std::string sendRaw (const juce::String& address, int port, const std::string& bytes)
{
    juce::StreamingSocket socket;

    if (!socket.connect (address, port, 5000))
        return {};

    socket.write (bytes.data(), (int)bytes.size());
    std::string answer;
    char buffer[4096];

    while (socket.waitUntilReady (true, 20000) == 1)
    {
        const auto got = socket.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            break;

        answer.append (buffer, (size_t)got);
    }

    return answer;
}

class LocalApiEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The same service, with the demo library (its beat loop has a real master) for alice.
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) { options.demoAccounts = {"alice"}; }));
    }

    /** One request through sonivault-localapi as the partner client, whose key the data folder's
        options give (the shipped one).
    */
    ToolAnswer askWithTheTool (int port, const juce::StringArray& arguments)
    {
        juce::StringArray command{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(), SV_LOCALAPI_PROGRAM,
                                  "--port", juce::String (port)};
        command.addArray (arguments);
        juce::ChildProcess tool;
        ToolAnswer answer;

        if (tool.start (command))
        {
            answer.output = tool.readAllProcessOutput();

            if (tool.waitForProcessToFinish (60000))
                answer.exitCode = (int)tool.getExitCode();
        }

        return answer;
    }

    static nlohmann::json bodyOf (const juce::String& output)
    {
        return nlohmann::json::parse (output.fromFirstOccurrenceOf ("\n\n", false, false).toStdString(), nullptr, false);
    }

    /** Every file of the data folder whose text holds the token. */
    juce::StringArray filesHolding (const juce::String& token) const
    {
        juce::StringArray holding;

        for (const auto& entry : juce::RangedDirectoryIterator (data, true, "*", juce::File::findFiles))
            if (entry.getFileSize() < 50 * 1024 * 1024 && entry.getFile().loadFileAsString().contains (token))
                holding.add (entry.getFile().getRelativePathFrom (data));

        return holding;
    }
};
} // namespace

TEST_F (LocalApiEndToEndTest, RoutesAnswerTheirClientsInTheRunningProgramAndItQuitsCleanly)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    const auto port = app->getLocalApiPorts()[0];

    // The server starts with the signed-in services; a client that asks while the browser is still
    // being made waits ("block=true") until its routes are there.
    ASSERT_TRUE (waitFor (*app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
    ASSERT_TRUE (logIn (*app));
    ASSERT_TRUE (waitFor (*app, [port] { return juce::StreamingSocket().connect ("127.0.0.1", port, 500); }));
    juce::ChildProcess earlyClient;
    ASSERT_TRUE (earlyClient.start (juce::StringArray{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(),
                                                      SV_LOCALAPI_PROGRAM, "--port", juce::String (port),
                                                      "/api/v1/status"}));
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }));
    const auto early = earlyClient.readAllProcessOutput();
    ASSERT_TRUE (earlyClient.waitForProcessToFinish (60000));
    EXPECT_EQ (earlyClient.getExitCode(), 0u) << early;
    EXPECT_TRUE (early.startsWith ("HTTP/1.1 200 OK\n")) << early;
    EXPECT_EQ (bodyOf (early).value ("isProbablyOnline", false), true) << early;

    // A few routes through the command-line client.
    const auto tags = askWithTheTool (port, {"/api/v1/tags"});
    EXPECT_EQ (tags.exitCode, 0) << tags.output;
    EXPECT_TRUE (bodyOf (tags.output).is_array() && !bodyOf (tags.output).empty()) << tags.output;

    const auto search = askWithTheTool (port, {"/api/v1/search?query=demo&page=0&target=local"});
    EXPECT_EQ (search.exitCode, 0) << search.output;
    EXPECT_TRUE (bodyOf (search.output).is_array()) << search.output;

    const auto removed = askWithTheTool (port, {"/api/v1/item/5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10/addFavorite"});
    EXPECT_EQ (removed.exitCode, 1);
    EXPECT_TRUE (removed.output.contains ("Method Removed - Favourites now works via Collections")) << removed.output;

    // A master that is not here yet is fetched for a client that waits for it, and its path named.
    const juce::String demoLoop = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10";
    ASSERT_TRUE (waitFor (*app, [&] { return askWithTheTool (port, {"/api/v1/item/" + demoLoop + "/info"}).exitCode == 0; }))
        << "the demo library never arrived";
    const auto prefetch = askWithTheTool (port, {"/api/v1/item/" + demoLoop + "/prefetch?quality=master&block=true"});
    EXPECT_EQ (prefetch.exitCode, 0) << prefetch.output;
    const auto master = askWithTheTool (port, {"/api/v1/item/" + demoLoop + "/path?quality=master"});
    EXPECT_EQ (master.exitCode, 0) << master.output;
    const juce::File masterFile (juce::String (bodyOf (master.output).value ("filepath", std::string())));
    EXPECT_TRUE (masterFile.existsAsFile()) << master.output;

    // A folder of the user's own samples handed in by a client is added to the library.
    const auto ownFolder = folder / "own samples";
    ASSERT_TRUE (ownFolder.createDirectory());
    ASSERT_TRUE (masterFile.copyFileTo (ownFolder.getChildFile ("mine.wav")));
    const auto added = askWithTheTool (port, {"/api/v1/places/addusercontent?path="
                                                  + juce::URL::addEscapeChars (ownFolder.getFullPathName(), false)});
    EXPECT_TRUE (added.output.startsWith ("HTTP/1.1 202")) << added.output;
    EXPECT_TRUE (waitFor (*app,
                          [&]
                          {
                              return askWithTheTool (port, {"/api/v1/finduuid?path="
                                                                + juce::URL::addEscapeChars (ownFolder.getFullPathName(), false)})
                                         .exitCode
                                     == 0;
                          }))
        << "the folder never reached the library";

    // A purchase with points: the balance goes down by the price, the order's items arrive in the
    // library before the answer.
    const auto pointsOf = [&]
    { return bodyOf (askWithTheTool (port, {"/api/v1/userinfo"}).output).value ("pointsLeft", -1); };
    const auto pointsBefore = pointsOf();
    ASSERT_GT (pointsBefore, 120);
    const auto bought = askWithTheTool (port, {"/api/v1/product/101/purchase"});
    EXPECT_EQ (bought.exitCode, 0) << bought.output;
    EXPECT_TRUE (bought.output.contains ("Purchase completed")) << bought.output;
    EXPECT_EQ (askWithTheTool (port, {"/api/v1/item/5e1f0000-0000-4000-8000-000101000001/info"}).exitCode, 0);
    EXPECT_TRUE (waitFor (*app, [&] { return pointsOf() == pointsBefore - 120; })) << pointsOf();
    const auto again = askWithTheTool (port, {"/api/v1/product/101/purchase"});
    EXPECT_TRUE (again.output.startsWith ("HTTP/1.1 403")) << again.output;

    // A client's search opens a results page in the window. The launch page comes to the front a
    // timer tick after the welcome windows and would cover a page opened before.
    svtest::pumpMessagesFor (1000);
    const auto navigationsBefore = countLines ("alice/local/app.log", "url_domain=search");
    const auto trigger = askWithTheTool (port, {"/api/v1/ui/search?text=kick"});
    EXPECT_EQ (trigger.exitCode, 0) << trigger.output;
    EXPECT_TRUE (trigger.output.startsWith ("HTTP/1.1 202")) << trigger.output;
    EXPECT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "url_domain=search") > navigationsBefore; }))
        << "the search address never reached the browser";
    svtest::pumpMessagesFor (1000); // the page paints its first results for the picture

    if (const auto picture = svtest::captureScreen(); picture.isValid())
    {
        const auto output = svtest::getTestOutputFolder();
        output.createDirectory();
        juce::FileOutputStream stream (output.getChildFile ("local_api_search_results.png"));
        stream.setPosition (0);
        stream.truncate();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    // The server takes its own host names only, and listens on 127.0.0.1 alone.
    const auto foreign = sendRaw ("127.0.0.1", port, "GET /api/v1/auth?plug=partner&instance=1 HTTP/1.1\r\n"
                                                     "Host: attacker.example:" + std::to_string (port) + "\r\n\r\n");
    EXPECT_EQ (foreign.rfind ("HTTP/1.1 403", 0), 0u) << foreign;

    juce::StreamingSocket other;
    EXPECT_FALSE (other.connect ("127.0.0.2", port, 2000)) << "something listens beyond 127.0.0.1";

    // A token of this run, for the log check below: the answer of an authentication holds its challenge.
    const auto challengeAnswer = sendRaw ("127.0.0.1", port, "GET /api/v1/auth?plug=partner&instance=1 HTTP/1.1\r\n"
                                                             "Host: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
    const auto challenge = nlohmann::json::parse (challengeAnswer.substr (challengeAnswer.find ("\r\n\r\n") + 4),
                                                  nullptr, false)
                               .value ("randomString", "");
    ASSERT_FALSE (challenge.empty()) << challengeAnswer;
    const auto utf8 = challenge + "Ptnr6Qz2Lm90";
    const auto token = juce::SHA256 (utf8.data(), utf8.size()).toHexString();
    const auto status = sendRaw ("127.0.0.1", port, "GET /api/v1/status?auth=" + token.toStdString() + " HTTP/1.1\r\n"
                                                    "Host: localhost:" + std::to_string (port) + "\r\n\r\n");
    EXPECT_EQ (status.rfind ("HTTP/1.1 200", 0), 0u) << status;

    app->terminate();
    ASSERT_TRUE (app->waitForExit());
    EXPECT_EQ (app->getExitCode(), 0);
    EXPECT_TRUE (filesHolding (token).isEmpty()) << filesHolding (token).joinIntoString (", ");
}
