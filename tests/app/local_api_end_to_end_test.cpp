// The local API of the running program, as a client on this machine uses it: once the user has
// signed in, every route answers over raw HTTP, each with its main answer and one of its
// failures, and some through the command-line client; a master is fetched for a client that
// waits, a folder it hands in joins the library, a purchase spends the points and brings its
// items while one the balance does not cover changes nothing, its search opens a results page in
// the window, and the program's own client of the API searches and reads the tags. The server is
// reachable on 127.0.0.1 alone and only under its own host names, no log keeps a token, a logout
// ends a search that waits for the store, a client that waits is let in by the next browser's
// routes, and the program still quits cleanly. A run with --apitest serves the debug page.

#include "app_window_driver.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <nlohmann/json.hpp>
#include <local_api_routes/sv_local_api_route_table.h>
#include <svsdk/sv_local_api_client.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

struct ToolAnswer
{
    int exitCode = -1;
    juce::String output;
};

/** Raw bytes to the address and port; what came back before the server closed, or before it
    sent nothing for the limit.
*/
std::string sendRaw (const juce::String& address, int port, const std::string& bytes, int quietLimitMs = 20000)
{
    juce::StreamingSocket socket;

    if (!socket.connect (address, port, 5000))
        return {};

    socket.write (bytes.data(), (int)bytes.size());
    std::string answer;
    char buffer[4096];

    while (socket.waitUntilReady (true, quietLimitMs) == 1)
    {
        const auto got = socket.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            break;

        answer.append (buffer, (size_t)got);
    }

    return answer;
}

/** One answer of the local API, split at the blank line after its head. */
struct HttpAnswer
{
    int status = 0;
    std::string head, body;
};

HttpAnswer splitAnswer (const std::string& raw)
{
    HttpAnswer answer;
    const auto end = raw.find ("\r\n\r\n");
    answer.head = raw.substr (0, end);
    answer.body = end == std::string::npos ? std::string() : raw.substr (end + 4);

    if (raw.rfind ("HTTP/1.1 ", 0) == 0)
        answer.status = juce::String (raw.substr (9, 3)).getIntValue();

    return answer;
}

/** One HTTP/1.1 request to 127.0.0.1, as a client on this machine sends it. */
HttpAnswer request (int port, const juce::String& method, const juce::String& target, const std::string& body = {},
                    const juce::String& contentType = {})
{
    std::string bytes = (method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port)
                         + "\r\nConnection: close\r\n")
                            .toStdString();

    if (contentType.isNotEmpty())
        bytes += ("Content-Type: " + contentType + "\r\n").toStdString();

    if (!body.empty())
        bytes += "Content-Length: " + std::to_string (body.size()) + "\r\n";

    return splitAnswer (sendRaw ("127.0.0.1", port, bytes + "\r\n" + body));
}

/** The key of the partner client in the shipped options. */
const std::string partnerKey = "Ptnr6Qz2Lm90";

/** Authenticates as the partner client: the challenge of the answer and the key give the token. */
juce::String authenticate (int port, bool block)
{
    const auto answer = request (port, "GET", juce::String ("/api/v1/auth?plug=partner&instance=1")
                                                  + (block ? "&block=true" : ""));
    const auto json = nlohmann::json::parse (answer.body, nullptr, false);

    if (!json.is_object() || !json.contains ("randomString") || !json["randomString"].is_string())
        return {};

    const auto challenge = json["randomString"].get<std::string>();

    const auto text = challenge + partnerKey;
    return juce::SHA256 (text.data(), text.size()).toHexString();
}

juce::String withToken (const juce::String& target, const juce::String& token)
{
    return target + (target.containsChar ('?') ? "&" : "?") + "auth=" + token;
}

class LocalApiEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The same service, with the demo library (its beat loop has a real master) for alice,
        // and its control routes for the points and a stalled search.
        service.stop();
        ASSERT_TRUE (startService (
            [] (auto& options)
            {
                options.demoAccounts = {"alice"};
                options.controlSecret = controlSecret;
            }));

        // The program opens web pages with xdg-open: a stand-in first on the search path notes
        // the address instead.
        const auto bin = folder / "bin";
        ASSERT_TRUE (bin.createDirectory());
        const auto stub = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + openedPages.getFullPathName() + "'\n",
                                           false, false, "\n"));
        ASSERT_TRUE (stub.setExecutePermission (true));
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (savedPath.isNotEmpty())
            setenv ("PATH", savedPath.toRawUTF8(), 1);

        SignedOutAppTest::TearDown();
    }

    /** Sends a control request to the stand-in with curl, a tool outside the program. */
    ::testing::AssertionResult control (const juce::String& route, const juce::String& json)
    {
        juce::ChildProcess curl;

        if (!curl.start (juce::StringArray{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                           authority.ca.getFullPathName(), "-H",
                                           juce::String ("X-Control-Secret: ") + controlSecret, "-H",
                                           "Content-Type: application/json", "--data", json,
                                           "https://127.0.0.1:" + juce::String (service.apiPort()) + route}))
            return ::testing::AssertionFailure() << "curl could not be started";

        const auto answer = curl.readAllProcessOutput();
        return answer == "200" ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << route << " was refused: " << answer;
    }

    /** The stand-in's record of alice, as it saved it after its last change. */
    std::unique_ptr<juce::XmlElement> serviceRecord() const
    {
        return juce::parseXML ((folder / "service").getChildFile ("state_616c696365.xml"));
    }

    /** How many lines of the local API's debug log (in the account's folder or the data folder)
        hold the text.
    */
    int localApiLines (const juce::String& text) const
    {
        return countLines ("LocalAPI.log", text) + countLines ("alice/local/LocalAPI.log", text);
    }

    static constexpr const char* controlSecret = "local-api-end-to-end-control";
    juce::File openedPages{folder / "opened pages.txt"};
    juce::String savedPath;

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

    // A purchase the balance does not cover is refused and changes nothing: neither the points
    // nor the orders of the service, nor the program's library and balance.
    ASSERT_TRUE (control ("/_control/points", "{\"user\": \"alice\", \"points_balance\": 40}"));
    const auto pointsShown = pointsOf();
    const auto ordersOf = [] (const juce::XmlElement& record)
    {
        const auto* orders = record.getChildByName ("shop_orders");
        return orders != nullptr ? orders->getNumChildElements() : 0;
    };
    const auto before = serviceRecord();
    ASSERT_NE (before, nullptr);
    const auto refused = askWithTheTool (port, {"/api/v1/product/102/purchase"});
    EXPECT_TRUE (refused.output.startsWith ("HTTP/1.1 403")) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Could not complete purchase. \n\n")) << refused.output;
    const auto after = serviceRecord();
    ASSERT_NE (after, nullptr);
    const auto* account = after->getChildByName ("account");
    ASSERT_NE (account, nullptr);
    EXPECT_EQ (account->getIntAttribute ("points_balance"), 40);
    EXPECT_EQ (ordersOf (*after), ordersOf (*before));
    EXPECT_GT (ordersOf (*after), 0);
    const auto notBought = askWithTheTool (port, {"/api/v1/item/5e1f0000-0000-4000-8000-000102000001/info"});
    EXPECT_TRUE (notBought.output.startsWith ("HTTP/1.1 404")) << notBought.output;
    EXPECT_EQ (pointsOf(), pointsShown);
    ASSERT_TRUE (control ("/_control/points", "{\"user\": \"alice\", \"points_balance\": 1000}"));

    // The program's own client of the API searches and reads the tags of the running program.
    {
        svsdk::LocalApiClient client (juce::URL ("http://127.0.0.1:" + juce::String (port)), "/api/v1",
                                      authenticate (port, false));
        const auto found = client.search ("Harbour", -1, 0);
        EXPECT_FALSE (found.empty());
        EXPECT_TRUE (std::all_of (found.begin(), found.end(),
                                  [] (const auto& entry) { return entry.name.contains ("Harbour"); }));
        const auto tagList = client.getTags();
        EXPECT_TRUE (std::any_of (tagList.begin(), tagList.end(),
                                  [] (const svsdk::SvTag& tag) { return tag.name == "Kick"; }))
            << tagList.size();
    }

    // A client's search opens a results page in the window. The launch page comes to the front a
    // timer tick after the welcome windows and would cover a page opened before.
    ASSERT_TRUE (waitForTheStartupTarget (*app)) << "the launch page never came to the front";
    const auto navigationsBefore = countLines ("alice/local/app.log", "url_domain=search");
    const auto trigger = askWithTheTool (port, {"/api/v1/ui/search?text=kick"});
    EXPECT_EQ (trigger.exitCode, 0) << trigger.output;
    EXPECT_TRUE (trigger.output.startsWith ("HTTP/1.1 202")) << trigger.output;
    EXPECT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "url_domain=search") > navigationsBefore; }))
        << "the search address never reached the browser";
    // The picture is taken once the results are drawn and stay as they are.
    svtest::waitUntilAreaSettles (*app, svtest::getWindowGeometry (svtest::findAppWindow (*app)),
                                  svtest::showsDetail, 20000);

    if (const auto picture = svtest::captureScreen(); picture.isValid())
    {
        const auto output = svtest::getTestOutputFolder();
        output.createDirectory();
        juce::FileOutputStream stream (output.getChildFile ("local_api_search_results.png"));
        stream.setPosition (0);
        stream.truncate();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    // Every route as a client sends it over a socket: its answer and one of its failures. The
    // demo library's folder, its loop (mastered above), a sample of the store's demo catalogue and
    // the pack bought above are the examples.
    const auto routeToken = authenticate (port, false);
    ASSERT_TRUE (routeToken.isNotEmpty());
    const juce::String demoFolder = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f00";
    const juce::String storeSample = "5e7c0a11-0001-4000-8000-000000000003"; // in the library, of no product
    const juce::String packItem = "5e7c0a11-0003-4000-8000-000000000001"; // in product 101, not in the library
    const juce::String storeSampleSha = juce::String ("12e").paddedLeft ('0', 64);
    const juce::String boughtItem = "5e1f0000-0000-4000-8000-000101000001";
    const juce::String zeroUuid = "00000000-0000-0000-0000-000000000000";
    const juce::String unknownUuid = "11111111-2222-4333-8444-555555555555";
    const juce::String sharedCollection = "c2a95f38-7e16-4b0d-9c43-8f5e21a6d047";
    const juce::String kickTag = "3be7425c-dc7a-4442-8a9b-ed46d3365463";
    const auto masterPath = juce::URL::addEscapeChars (masterFile.getFullPathName(), false);
    const auto aFile = juce::URL::addEscapeChars (ownFolder.getChildFile ("mine.wav").getFullPathName(), false);

    struct RouteCase
    {
        juce::String method, target; // the token is added to the target unless noAuth
        int status;
        juce::String fragment; // in the head or the body
        std::string body = {};
        juce::String contentType = {};
        bool noAuth = false;
    };

    const std::vector<RouteCase> routeCases{
        {"GET", "/api/v1/auth?plug=partner&instance=1", 200, "randomString", {}, {}, true},
        {"GET", "/api/v1/auth?plug=nobody&instance=1", 403, "Credentials not accepted", {}, {}, true},
        {"GET", "/api/v1/status?auth=" + juce::String::repeatedString ("0", 64), 401, "Authentication Failed", {}, {}, true},
        {"GET", "/test", 404, ""}, // the debug page is there only in a run with --apitest

        {"GET", "/api/v1/search?query=Harbour&page=0&target=local", 200, "Harbour House"},
        {"GET", "/api/v1/search?query=Harbour&page=-1", 500, "Page must be 0 or greater"},
        {"GET", "/api/v1/searchbysha?sha=" + storeSampleSha, 200, storeSample},
        {"GET", "/api/v1/searchbysha?sha=12e", 400, "Malformed SHA. SHA should be 64 characters of hex."},
        {"GET", "/api/v1/finduuid?path=" + masterPath, 200, demoLoop.removeCharacters ("-")},
        {"GET", "/api/v1/finduuid?path=%2Fnowhere%2Fat%2Fall.wav", 404, "File not in Sonivault database (yet?)"},
        {"GET", "/api/v1/item/" + demoFolder + "/children", 200, "Demo Beat Loop 120.wav"},
        {"GET", "/api/v1/item/" + zeroUuid + "/children", 400, "Invalid UUID"},
        {"GET", "/api/v1/item/" + demoLoop + "/info", 200, "Demo Beat Loop 120.wav"},
        {"GET", "/api/v1/item/" + unknownUuid + "/info", 404, "No such item"},
        {"GET", "/api/v1/item/" + boughtItem + "/image", 200, "Content-Type: image/png"},
        {"GET", "/api/v1/item/" + storeSample + "/image", 500, "Non user content item does not resolve to a product ID."},
        {"GET", "/api/v1/item/" + boughtItem + "/imgpath", 200, "\"filepath\""},
        {"GET", "/api/v1/item/" + demoFolder + "/imgpath", 404, "No Image For Item, it may be user content"},
        {"GET", "/api/v1/item/" + boughtItem + "/productInfo", 200, "\"productName\": \"Dusty Tape Drums\""},
        {"GET", "/api/v1/item/" + demoFolder + "/productInfo", 404, "Item does not have a product ID. Perhaps it is user content?"},
        {"GET", "/api/v1/item/" + demoLoop + "/addFavorite", 410, "Method Removed - Favourites now works via Collections"},
        {"GET", "/api/v1/item/" + demoLoop + "/addFavorite", 401, "Authentication Failed or Timed out", {}, {}, true},
        {"GET", "/api/v1/item/" + demoLoop + "/content?quality=master", 200, "Content-Type: audio/x-wav"},
        {"GET", "/api/v1/item/" + demoFolder + "/content?quality=preview", 415, "preview not possible for non-audio file"},
        {"GET", "/api/v1/item/" + demoLoop + "/path?quality=master", 200, masterFile.getFileName()},
        {"GET", "/api/v1/item/" + zeroUuid + "/path?quality=master", 400, "Invalid UUID"},
        {"GET", "/api/v1/bulk/prefetch?uuid=" + demoLoop + "&uuid=" + unknownUuid, 200, "noSuchUuid"},
        {"POST", "/api/v1/bulk/prefetch", 200, "\"completed\"", "{\"uuids\": [\"" + demoLoop.toStdString() + "\"]}", "application/json"},
        {"POST", "/api/v1/bulk/prefetch", 400, "Expected application/json Content-Type.", "{}", "text/plain"},
        {"GET", "/api/v1/bulk/prefetch", 400, "No uuid url params received for GET request."},
        {"GET", "/api/v1/item/" + demoLoop + "/prefetch?quality=master", 200, ""},
        {"GET", "/api/v1/item/" + unknownUuid + "/prefetch", 404, "No such item"},

        {"GET", "/api/v1/products", 200, "Dusty Tape Drums"},
        {"GET", "/api/v1/products", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/products/owned", 200, "Dusty Tape Drums"},
        {"GET", "/api/v1/products/owned", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/product/101/info", 200, "\"priceNowForUser\""},
        {"GET", "/api/v1/product/1o1/info", 400, "Product ID invalid, should be an integer"},
        {"GET", "/api/v1/product/101/image", 200, "Content-Type: image/png"},
        {"GET", "/api/v1/product/999/image", 404, "No Image For product."},
        {"GET", "/api/v1/product/101/imgpath", 200, "\"filepath\""},
        {"GET", "/api/v1/product/999/imgpath", 404, "No Image For product."},
        {"GET", "/api/v1/product/101/demoSong", 200, "\"demoSongUrl\""},
        {"GET", "/api/v1/product/-101/demoSong", 400, "Product ID invalid, should be an integer"},
        {"GET", "/api/v1/product/101/items", 200, packItem},
        {"GET", "/api/v1/product/x/items", 400, "Product ID invalid, should be an integer"},
        {"GET", "/api/v1/product/101/item/" + packItem + "/info", 200, "\"ownership\": \"NotOwned\""},
        {"GET", "/api/v1/product/101/item/" + unknownUuid + "/info", 404, "No such item in product specified."},
        {"GET", "/api/v1/product/101/item/" + packItem + "/content", 200, "Content-Type: audio/"},
        {"GET", "/api/v1/product/101/item/" + zeroUuid + "/content", 400, "Invalid UUID"},
        {"GET", "/api/v1/product/101/item/" + packItem + "/path", 200, "\"filepath\""},
        {"GET", "/api/v1/product/101/item/" + packItem + "/path?wav=true", 400, "Previews are not stored on disk in wav format"},
        {"GET", "/api/v1/product/1.5/purchase", 400, "Product ID invalid, should be an integer"},
        {"GET", "/api/v1/product/104/purchaseWithCash", 200, "Purchase URL opened"},
        {"GET", "/api/v1/product/104a/purchaseWithCash", 400, "Product ID invalid, should be an integer"},

        {"GET", "/api/v1/localCollections", 200, "\"name\""},
        {"GET", "/api/v1/localCollections", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/collection/" + sharedCollection + "/info", 200, "Low End"},
        {"GET", "/api/v1/collection/" + unknownUuid + "/info", 404, "Could not locate collection locally or remotely"},
        {"GET", "/api/v1/collection/" + sharedCollection + "/items", 200, "\"uuid\""},
        {"GET", "/api/v1/collection/not-a-uuid/items", 400, "Collection ID invalid, should be a UUID"},
        {"GET", "/api/v1/collection/" + sharedCollection + "/image", 200, "Content-Type: image/png"},
        {"GET", "/api/v1/collection/" + unknownUuid + "/image", 404, "No collection found in local list or on server."},
        {"GET", "/api/v1/collection/" + sharedCollection + "/imgpath", 200, "\"filepath\""},
        {"GET", "/api/v1/collection/" + unknownUuid + "/imgpath", 404, "No collection found in local list or on server."},

        {"GET", "/api/v1/tag/" + kickTag + "/parents", 200, "["},
        {"GET", "/api/v1/tag/" + zeroUuid + "/parents", 400, "Could not identify Tag uuid from request URL"},
        {"GET", "/api/v1/tag/" + unknownUuid + "/parents", 400, "Tag uuid did not identify a known tag"},
        {"GET", "/api/v1/tags", 200, "\"Kick\""},
        {"GET", "/api/v1/tags", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/tags/used", 200, kickTag},
        {"GET", "/api/v1/tags/used", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/tagsuggest?query=kic", 200, "\"Kick\""},
        {"GET", "/api/v1/tagsuggest?query=", 400, "No query string detected."},

        {"GET", "/api/v1/ui/search?tag=" + kickTag, 202, ""},
        {"GET", "/api/v1/ui/search", 400, "Missing Text and Tags parameter"},
        {"GET", "/api/v1/ui/show?uuid=" + demoLoop, 202, ""},
        {"GET", "/api/v1/ui/show?uuid=" + demoLoop, 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/places/addusercontent?path=own%20samples", 400, "Path is not a valid absolute path"},
        {"GET", "/api/v1/places/addusercontent?path=" + aFile, 400, "Path is not a directory"},
        {"GET", "/api/v1/userinfo", 200, "\"userEmail\": \"alice\""},
        {"GET", "/api/v1/userinfo", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/dbinfo", 200, "\"completedFirstSync\": true"},
        {"GET", "/api/v1/dbinfo", 401, "Authentication Failed", {}, {}, true},
        {"GET", "/api/v1/status", 200, "\"isProbablyOnline\": true"},
        {"GET", "/api/v1/status", 401, "Authentication Failed", {}, {}, true},
    };

    for (const auto& route : routeCases)
    {
        const auto target = route.noAuth ? route.target : withToken (route.target, routeToken);
        const auto answer = request (port, route.method, target, route.body, route.contentType);
        const auto shown = answer.head + "\n\n" + answer.body.substr (0, 600);
        EXPECT_EQ (answer.status, route.status) << route.method << " " << route.target << "\n" << shown;
        EXPECT_TRUE (juce::String (answer.head + "\n" + answer.body).contains (route.fragment))
            << route.method << " " << route.target << " lacks " << route.fragment << "\n" << shown;
    }

    // Every functional route was asked.
    for (const auto& pattern : LocalApiRouteTable::getPatterns())
    {
        const auto regex = pattern.replace ("*", "[^/]+").replace ("$", "(\\?|$)").toStdString();
        EXPECT_TRUE (std::any_of (routeCases.begin(), routeCases.end(),
                                  [&] (const RouteCase& route)
                                  { return std::regex_search (route.target.toStdString(), std::regex ("^" + regex)); }))
            << pattern;
    }

    // The shop's page for buying with money went to the web browser.
    EXPECT_TRUE (waitFor (*app, [&] { return openedPages.loadFileAsString().contains ("104"); }))
        << openedPages.loadFileAsString();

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
    const auto utf8 = challenge + partnerKey;
    const auto token = juce::SHA256 (utf8.data(), utf8.size()).toHexString();
    const auto status = sendRaw ("127.0.0.1", port, "GET /api/v1/status?auth=" + token.toStdString() + " HTTP/1.1\r\n"
                                                    "Host: localhost:" + std::to_string (port) + "\r\n\r\n");
    EXPECT_EQ (status.rfind ("HTTP/1.1 200", 0), 0u) << status;

    // Logging out while a search waits for the store ends that request and the routes' removal:
    // the login window comes back although the store never answers. The store's request gives up
    // after its own time limit, and on a starved machine the steps to the logout can take longer:
    // everything up to the logout's last key comes first, and the search starts only then.
    const auto loginWindowsBeforeLogout = countLoginWindows();
    const auto window = svtest::findAppWindow (*app);
    EXPECT_TRUE (window.isNotEmpty());
    // First the notice of the added folder (its OK takes Return) and the welcome window over the
    // browser (Escape closes it) go: Escape once the notice, which takes the keys while it shows,
    // has gone.
    const auto visibleWindows = [&]
    {
        const auto found = svtest::runXdotool (
            {"search", "--onlyvisible", "--all", "--pid", juce::String (app->getPid()), "--name", "."});
        return found.exitCode == 0 ? juce::StringArray::fromLines (found.output.trim()).size() : 0;
    };
    svtest::closeNewsWindow();
    const auto windowsAtFirst = visibleWindows();
    EXPECT_TRUE (svtest::sendToAppWindow (*app, {{"key", "Return"}}));
    EXPECT_TRUE (waitFor (*app, [&] { return visibleWindows() < windowsAtFirst; }))
        << "Return closed no notice";
    EXPECT_TRUE (svtest::sendToAppWindow (*app, {{"key", "Escape"}}));

    // Then the File menu, its "Log out" chosen: the keys wait for the menu's window, as keys sent
    // before it shows go to the browser.
    EXPECT_TRUE (svtest::sendUntil (*app,
                                    {{"mousemove", "--sync", "--window", window, "18", "42", "click", "1"}},
                                    [&] { return svtest::findProgramWindow (*app, "menu", 0).isNotEmpty(); }))
        << "the click on \"File\" opened no menu";
    const auto menu = svtest::waitForMenuWindow (*app);
    EXPECT_TRUE (menu.isNotEmpty()) << "the File menu was never drawn";

    for (auto* key : {"Down", "Down"})
        EXPECT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;

    ASSERT_TRUE (control ("/_control/fault", "{\"path\": \"/api/cloud_items/search.xml\", \"kind\": \"stall\", "
                                             "\"ms\": 600000, \"count\": 1}"));
    const auto searchesBefore = localApiLines ("SearchSessionItem adding new item");
    std::atomic<bool> searchEnded{false};
    std::string waitingSearch;
    std::thread searching (
        [&]
        {
            waitingSearch = sendRaw ("127.0.0.1", port,
                                     ("GET " + withToken ("/api/v1/search?query=nothing%20here&page=0&target=store", routeToken)
                                      + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) + "\r\n\r\n")
                                         .toStdString(),
                                     300000);
            searchEnded = true;
        });
    EXPECT_TRUE (waitFor (*app, [&] { return localApiLines ("SearchSessionItem adding new item") > searchesBefore; }))
        << "the search never started";
    svtest::pumpMessagesFor (1000); // the store search's request goes out
    EXPECT_FALSE (searchEnded.load()) << waitingSearch;
    EXPECT_TRUE (svtest::findProgramWindow (*app, "menu", 0).isNotEmpty()) << "the File menu closed by itself";
    EXPECT_EQ (svtest::runXdotool ({"key", "Return"}).exitCode, 0);
    EXPECT_TRUE (waitFor (*app, [&] { return searchEnded.load() && countLoginWindows() > loginWindowsBeforeLogout; }))
        << "the logout hung on the waiting search";
    EXPECT_EQ (countLines ("network.log", "Timeout was reached - url=https://127.0.0.1:" + juce::String (service.apiPort())
                                              + "/api/cloud_items/search.xml"),
               0)
        << "the search ended only when the store gave up";
    svtest::pumpMessagesUntil ([&] { return searchEnded.load(); }, 300000);
    searching.join();
    EXPECT_EQ (splitAnswer (waitingSearch).status, 500) << waitingSearch;
    EXPECT_TRUE (juce::String (waitingSearch).contains ("Internal error, local API is shutting down.")) << waitingSearch;
    EXPECT_EQ (localApiLines ("Functional Routes: removed"), 1);

    // Signed in again, a client that waits for the routes is answered once the new browser has
    // registered them, and its token reaches them at once.
    EXPECT_TRUE (logIn (*app));
    EXPECT_TRUE (waitFor (*app, [port] { return juce::StreamingSocket().connect ("127.0.0.1", port, 500); }));
    const auto laterToken = authenticate (port, true);
    EXPECT_EQ (localApiLines ("Functional Routes: added"), 2);
    EXPECT_EQ (request (port, "GET", withToken ("/api/v1/status", laterToken)).status, 200);

    app->terminate();
    ASSERT_TRUE (app->waitForExit());
    EXPECT_EQ (app->getExitCode(), 0);
    EXPECT_TRUE (filesHolding (token).isEmpty()) << filesHolding (token).joinIntoString (", ");
}

TEST_F (LocalApiEndToEndTest, InATestRunTheBrowserOpensTheTestClientsAuthenticationAndTheDebugPageAnswers)
{
    AppProcess app (data, assets, {"--apitest"}, folder / "output.txt");
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (waitFor (app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
    ASSERT_TRUE (logIn (app));

    // The default browser is opened on the test client's authentication, under the port that
    // stands for 45757.
    const auto port = app.getLocalApiPorts()[1];
    const auto authentication = "http://localhost:" + juce::String (port) + "/api/v1/auth?plug=svTest&instance=1";
    ASSERT_TRUE (waitFor (app, [&] { return openedPages.loadFileAsString().contains (authentication); }))
        << openedPages.loadFileAsString();

    // Its answer hands the token over with the address of the debug page.
    const auto answer = request (port, "GET", "/api/v1/auth?plug=svTest&instance=1&block=true");
    ASSERT_EQ (answer.status, 200) << answer.head << answer.body;
    const auto json = nlohmann::json::parse (answer.body, nullptr, false);
    ASSERT_TRUE (json.is_object()) << answer.body;
    const juce::String token (json.value ("hiddenKey", std::string()));
    ASSERT_EQ (token.length(), 64) << answer.body;
    EXPECT_EQ (json.value ("examplePage", std::string()),
               ("http://127.0.0.1:" + juce::String (port) + "/test?auth=" + token).toStdString());

    const auto page = request (port, "GET", "/test?auth=" + token + "&x=1");
    EXPECT_EQ (page.status, 200) << page.head;
    EXPECT_TRUE (juce::String (page.head).contains ("Content-Type: text/html")) << page.head;
    EXPECT_TRUE (juce::String (page.body).startsWith ("<html><body><h1>DEBUG MENU!</h1>")) << page.body;
    EXPECT_TRUE (juce::String (page.body).contains ("with params: <br/>x = 1<br/>")) << page.body;
    EXPECT_TRUE (juce::String (page.body).contains ("auth=<strong>" + token + "</strong>")) << page.body;
    EXPECT_TRUE (juce::String (page.body).contains ("/api/v1/status?auth=" + token)) << page.body;

    const auto refused = request (port, "GET", "/test?x=1");
    EXPECT_EQ (refused.status, 401) << refused.head;

    app.terminate();
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.getExitCode(), 0);
    EXPECT_TRUE (filesHolding (token).isEmpty()) << filesHolding (token).joinIntoString (", ");
}
