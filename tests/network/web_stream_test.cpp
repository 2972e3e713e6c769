// The web input stream and SvURL::createInputStream against HTTPS servers on the loopback
// interface: statuses, headers and bodies, trust, redirects, cancelling and the log lines.

#include "loopback_https_server.h"

#include <network/curl_worker_thread.h>
#include <network/sv_transfer_options.h>
#include <network/sv_url.h>
#include <network/sv_web_input_stream.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace svnettest;

namespace
{

// The suite adds nothing to its base, which supplies the trusted server as site and a reference to
// the network worker; it exists so that these tests run under their own suite name.
class WebStreamTest : public LoopbackSiteTest
{
};

juce::String readAll (juce::InputStream& stream)
{
    return stream.readEntireStreamAsString();
}

/** The whole answer of a GET of the address; empty when no stream came. */
juce::String readAll (const SvURL& url)
{
    // The false asks for a GET rather than a POST, so parameters of the url travel in the address.
    const auto stream = url.createInputStream (false);
    return stream != nullptr ? readAll (*stream) : juce::String();
}

} // namespace

//==============================================================================
TEST_F (WebStreamTest, EveryStatusComesBackWithItsHeadersAndBodyAndErrorsAreLogged)
{
    // One status to ask for and the log line it must cause. Where a reason phrase is expected it
    // follows the number after a colon, as in 404:Not Found; 555 has no such phrase, so its line
    // goes straight from the number to the url.
    struct Case
    {
        int status;
        juce::String logLine; // empty: no status line in the log
    };

    const Case cases[] = {
        {200, {}},
        {401, "Client error 401:Unauthorized - url="},
        {404, "Client error 404:Not Found - url="},
        {500, "Server error 500:Internal Server Error - url="},
        {555, "Server error 555 - url="},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // Made anew for each case, so the counts below see just the lines of this one request.
        const LogWatch log;
        const auto url = site->url ("/status/" + juce::String (c.status));

        // No outcome expected here is -5, so a matching status proves that the call wrote to the
        // variable.
        int status = -5;
        juce::StringPairArray headers;
        auto stream = url.createInputStream (false, nullptr, nullptr, {}, 0, &headers, &status);

        // An HTTP error status is an answer, not a failure of the transfer.
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (stream->getStatusCode(), c.status);
        EXPECT_FALSE (stream->isError());
        // The two lookups differ in case alone: the returned header array must find a value
        // whatever the spelling of the name.
        EXPECT_EQ (headers["X-Test"], "yes");
        EXPECT_EQ (headers["x-test"], "yes");

        // For 404 this is "body of 404", so an uncompressed answer must announce 11 bytes. The
        // text is plain ASCII, which makes its character count equal to its byte count.
        const juce::String expectedBody = "body of " + juce::String (c.status);
        // A compressed body's announced length is not what a reader gets, so it counts as unknown.
        EXPECT_EQ (stream->getTotalLength(),
                   headers.containsKey ("Content-Encoding") ? -1 : expectedBody.length());
        EXPECT_EQ (readAll (*stream), expectedBody);
        EXPECT_TRUE (stream->isExhausted());

        // The status lines start with "Client error" or "Server error", so a 200 that logs neither
        // has no "error" in its text.
        if (c.logLine.isEmpty())
        {
            EXPECT_EQ (log.count ("error"), 0) << log.getNewText();
        }
        else
        {
            // The line ends with the url and the transfer's local port.
            EXPECT_EQ (log.count (c.logLine + url.toString (false) + ":"), 1) << log.getNewText();
        }
    }
}

TEST_F (WebStreamTest, HeaderNamesDifferingOnlyInCaseAreJoinedUnderTheFirstSpelling)
{
    // The stream is used directly here because getResponseHeaders belongs to the stream, while
    // createInputStream just fills an array handed to it.
    SvWebInputStream stream (site->url ("/status/200"), false);
    ASSERT_TRUE (stream.connect());

    // The response carries this header in two spellings with the values a and b.
    // StringArray::contains compares case by default, so the two key checks tell which spelling
    // was kept, and "a,b" shows that the second value was appended instead of replacing the first.
    const auto headers = stream.getResponseHeaders();
    EXPECT_TRUE (headers.getAllKeys().contains ("Set-Cookie"));
    EXPECT_FALSE (headers.getAllKeys().contains ("set-cookie"));
    EXPECT_EQ (headers["Set-Cookie"], "a,b");
    EXPECT_EQ (headers["X-Test"], "yes");

    for (const auto& key : headers.getAllKeys())
        EXPECT_FALSE (key.startsWithIgnoreCase ("HTTP/")) << "the status line is not a header";
}

TEST_F (WebStreamTest, ServerWhoseCertificateIsOutsideTheBundleIsRefused)
{
    // Passing false gives a second server whose certificate the bundle does not vouch for. It runs
    // beside the trusted site, so both are reached by the same worker.
    const TestSite untrusted (false);
    const LogWatch log;

    int status = -5;
    auto stream =
        untrusted.url ("/status/200").createInputStream (false, nullptr, nullptr, {}, 0, nullptr, &status);
    // A failed transfer gives the caller no stream at all, unlike an HTTP error status, and the
    // status variable goes from -5 to 0 because no response was received.
    EXPECT_EQ (stream, nullptr);
    EXPECT_EQ (status, 0);
    // Verification fails during the TLS handshake, before a request is sent, so the handler that
    // counts requests must not have run.
    EXPECT_EQ (untrusted.statusRequests.load(), 0);

    // With createInputStream the failed stream is gone and its curl error with it, so a second
    // attempt drives the stream directly. Its connect() returns true although the transfer failed:
    // the result does not tell success, and callers have to ask isError().
    SvWebInputStream direct (untrusted.url ("/status/200"), false);
    EXPECT_TRUE (direct.connect());
    EXPECT_TRUE (direct.isError());
    EXPECT_EQ (direct.getLastCurlError(), (int)CURLE_PEER_FAILED_VERIFICATION);
    // Two attempts were made, one through the url and one direct, and both must have been logged.
    EXPECT_GE (log.count ("Curl error: "), 2) << log.getNewText();

    // The trusted server of the same host is still accepted afterwards.
    EXPECT_NE (site->url ("/status/200").createInputStream (false), nullptr);
}

TEST_F (WebStreamTest, PlainHttpIsRefusedUnlessLoopbackTestsAllowIt)
{
    httplib::Server plain;
    plain.Get ("/plain", [] (const httplib::Request&, httplib::Response& response)
               { response.set_content ("plain text", "text/plain"); });
    // Binding to a free port before the thread starts means the port number is known here, when
    // the address is put together, and that parallel test runs do not fight over a fixed one.
    const auto port = plain.bind_to_any_port ("127.0.0.1");
    ASSERT_GT (port, 0);
    std::thread serverThread ([&] { plain.listen_after_bind(); });
    // The server must be accepting before the first request, or a refused connection could be
    // mistaken for the refused protocol.
    ASSERT_TRUE (waitUntil ([&] { return plain.is_running(); }));

    const SvURL plainUrl ("http://127.0.0.1:" + juce::String (port) + "/plain");

    {
        // The error must be the protocol one. A connection error would mean that curl had tried to
        // reach the server, which is up and would have answered.
        SvWebInputStream stream (plainUrl, false);
        EXPECT_TRUE (stream.connect());
        EXPECT_EQ (stream.getLastCurlError(), (int)CURLE_UNSUPPORTED_PROTOCOL);
    }

    // Nor may an https answer redirect there.
    site->server.Get ("/to-plain", [&] (const httplib::Request&, httplib::Response& response)
                      { response.set_redirect (plainUrl.toString (true).toStdString()); });

    {
        // The first hop is https to a trusted server and succeeds; the transfer fails when curl is
        // told to go on to the http address. This needs the restriction to cover redirects as well
        // as the first address.
        SvWebInputStream stream (site->url ("/to-plain"), false);
        EXPECT_TRUE (stream.connect());
        EXPECT_EQ (stream.getLastCurlError(), (int)CURLE_UNSUPPORTED_PROTOCOL);
    }

    // With the switch on, the same url and server must work, which proves that the refusals above
    // came from the protocol rule and not from a broken server.
    SvTransferOptions::setPlainHttpAllowedForLoopbackTests (true);

    {
        auto stream = plainUrl.createInputStream (false);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (readAll (*stream), "plain text");
    }

    // The setting is static and outlives this test, so it is put back before other tests run with
    // it.
    SvTransferOptions::setPlainHttpAllowedForLoopbackTests (false);
    // stop() makes listen_after_bind return; without it the join would wait forever.
    plain.stop();
    serverThread.join();
}

TEST_F (WebStreamTest, FiveRedirectsAreFollowedAndASixthFails)
{
    juce::StringPairArray headers;
    int status = 0;
    // The number in the address is the count of redirects before the final answer, so this one
    // uses up the limit of five exactly.
    auto stream =
        site->url ("/redirect/5").createInputStream (false, nullptr, nullptr, {}, 0, &headers, &status);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (status, 200);
    EXPECT_EQ (readAll (*stream), "final");
    EXPECT_EQ (headers["X-Final"], "yes");
    EXPECT_FALSE (headers.containsKey ("X-Hop")) << "only the final response's headers are kept";
    EXPECT_FALSE (headers.containsKey ("Location"));

    // One hop more than the limit. Here too connect() returns true and the failure shows in the
    // curl error, while createInputStream turns the same failure into a null stream.
    SvWebInputStream tooMany (site->url ("/redirect/6"), false);
    EXPECT_TRUE (tooMany.connect());
    EXPECT_EQ (tooMany.getLastCurlError(), (int)CURLE_TOO_MANY_REDIRECTS);
    EXPECT_EQ (site->url ("/redirect/6").createInputStream (false), nullptr);
}

//==============================================================================
TEST_F (WebStreamTest, CancellingFromAnotherThreadEndsABlockedReadEarly)
{
    // The stream comes back as soon as the response has begun, while the server is still sending
    // the slow body, so the status is known before the body is complete.
    auto stream = site->url ("/slow").createInputStream (false);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getStatusCode(), 200);

    // Set by the reading thread and polled by the cancelling one, hence atomic.
    std::atomic<bool> readingStarted{false};
    std::thread canceller (
        [&]
        {
            // Both waits are needed: the first makes sure that reading has begun, the second that
            // the body is under way with at least five chunks sent. A cancel before that could
            // miss the case of a transfer broken off in its body.
            waitUntil ([&] { return readingStarted.load(); });
            waitUntil ([&] { return site->slowChunksSent.load() >= 5; });
            stream->cancel();
        });

    // Reads until the stream ends; without the cancel that is the whole slow body.
    juce::int64 total = 0;
    char buffer[256];

    for (;;)
    {
        // Set before the read, because the read may block and the canceller has to be let go while
        // it does.
        readingStarted = true;
        const auto n = stream->read (buffer, (int)sizeof (buffer));

        // Zero and negative results both end the loop, so it stops at the end of the body as well
        // as on an error.
        if (n <= 0)
            break;

        total += n;
    }

    canceller.join();

    // Fewer bytes than the whole body proves that the cancel ended the reading; a cancel without
    // effect would give exactly the full product.
    EXPECT_LT (total, (juce::int64)TestSite::slowChunkSize * TestSite::slowChunks);
    EXPECT_TRUE (stream->isError());
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_EQ (stream->getLastCurlError(), (int)CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ (stream->getStatusCode(), 200) << "a transfer aborted after connect keeps its status";
    // A further read on the cancelled stream gives 0 bytes at once instead of blocking again or
    // failing in another way.
    EXPECT_EQ (stream->read (buffer, 10), 0);
}

TEST_F (WebStreamTest, CancellingBeforeTheResponseStartsReports998)
{
    const LogWatch log;
    const auto url = site->url ("/stall?token=SECRET-TOKEN-1");
    BackgroundConnect connecting (url);
    // The arrival shows that the request was sent, and the server holds its answer, so the cancel
    // meets a transfer with no response yet. That is why the status becomes the aborted code,
    // whereas a cancel in the middle of a body keeps the 200.
    ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 1; }));

    connecting.stream->cancel();

    // The status and the error are results of the background connect, so they are looked at after
    // it has ended.
    ASSERT_TRUE (connecting.waitForEnd());
    EXPECT_EQ (connecting.status, SvWebInputStream::abortedStatusCode);
    EXPECT_EQ (connecting.lastError, (int)CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE (connecting.stream->isError());
    // toString (false) leaves out the parameters, so the expected line has the address without the
    // token.
    EXPECT_EQ (log.count ("Cancelling connection - url=" + url.toString (false)), 1) << log.getNewText();
}

TEST_F (WebStreamTest, WhatHasArrivedIsReadWhileTheServerHoldsTheRest)
{
    // The server hands a megabyte to the connection and then holds the end of the body: every
    // byte of it can be read without the server sending anything more, however small the reads.
    SvWebInputStream stream (site->url ("/held"), false);
    ASSERT_TRUE (stream.connect());

    std::vector<char> body ((size_t)TestSite::heldSize);
    int total = 0;

    // A read may return fewer bytes than asked, or none for the moment, so the condition is polled
    // and adds up what comes. The size asked for is cut to what is left, so the last read cannot
    // run past the end of body.
    ASSERT_TRUE (waitUntil (
        [&]
        {
            const auto n = stream.read (body.data() + total, juce::jmin (8192, TestSite::heldSize - total));
            total += juce::jmax (0, n);
            return total == TestSite::heldSize || n < 0;
        }))
        << total << " of " << TestSite::heldSize;

    // A step of 4095 visits 0, 4095, 8190, 12285 and so on, one byte further back in each
    // 4096-byte block, so pieces stored in the wrong place are noticed better than with samples at
    // block starts.
    for (int i = 0; i < TestSite::heldSize; i += 4095)
        ASSERT_EQ (body[(size_t)i], TestSite::bigByte (i)) << i;

    // Having every byte is not the same as being at the end: until the server finishes the
    // response, more could still follow.
    EXPECT_FALSE (stream.isExhausted()) << "the server still holds the end";
    site->openStall();
    char more[16];
    // With the stall opened the response ends without further bytes, so this read returns 0 as a
    // proper end and not as an error.
    EXPECT_EQ (stream.read (more, (int)sizeof (more)), 0);
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_FALSE (stream.isError());
}

//==============================================================================
TEST_F (WebStreamTest, PositionsSkipForwardOnlyAndShortBodiesEndCleanly)
{
    {
        SvWebInputStream stream (site->url ("/big"), false);
        // There was no connect() call before this; asking for the length is enough to start the
        // transfer and wait for the headers.
        EXPECT_EQ (stream.getTotalLength(), TestSite::bigSize);
        EXPECT_TRUE (stream.setPosition (1000));
        EXPECT_EQ (stream.getPosition(), 1000);

        char bytes[4] = {};
        // The bytes are compared with the pattern from offset 1000 on, which shows that the skip
        // dropped exactly 1000 bytes and did not just change the reported position.
        ASSERT_EQ (stream.read (bytes, 4), 4);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bytes[i], TestSite::bigByte (1000 + i)) << i;

        // Bytes already handed out are not kept, so going back fails and the position stays at
        // 1000 + 4 = 1004. Asking for the present position counts as a success.
        EXPECT_FALSE (stream.setPosition (10));
        EXPECT_EQ (stream.getPosition(), 1004);
        EXPECT_TRUE (stream.setPosition (1004));

        // Skip past most of the rest, then read what is left.
        EXPECT_TRUE (stream.setPosition (TestSite::bigSize - 3));
        // Four bytes are asked for and three are left: the read is short, and bytes[2] is the last
        // byte of the body.
        ASSERT_EQ (stream.read (bytes, 4), 3);
        EXPECT_EQ (bytes[2], TestSite::bigByte (TestSite::bigSize - 1));
        EXPECT_TRUE (stream.isExhausted());
    }

    {
        SvWebInputStream stream (site->url ("/five"), false);
        char bytes[10] = {};
        EXPECT_EQ (stream.read (bytes, 10), 5);
        EXPECT_EQ (juce::String (bytes, 5), "12345");
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (stream.read (bytes, 10), 0);
        // The position is 5 at the end of the body, so a target of 100 cannot be reached and must
        // be reported as a failure.
        EXPECT_FALSE (stream.setPosition (100)) << "there are no bytes left to skip";
    }

    {
        SvWebInputStream stream (site->url ("/empty"), false);
        EXPECT_EQ (stream.getTotalLength(), 0);
        // An empty body is exhausted before the first read, and this is neither an error nor an
        // unknown length, which would be -1.
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (stream.getStatusCode(), 200);
        EXPECT_FALSE (stream.isError());
    }
}

TEST_F (WebStreamTest, PostSendsItsParametersAsAFormAndOtherVerbsAreUsedAsGiven)
{
    // The space and the ampersand test the escaping: they must arrive as %20 and %26, since a bare
    // & would split the second value into another parameter.
    const auto url = site->url ("/echo").withParameter ("name", "a b").withParameter ("key", "x&y");
    const auto userAgent = SvTransferOptions::getUserAgent();

    {
        auto stream = url.createInputStream (true);
        ASSERT_NE (stream, nullptr);
        // The echo answers with the method, body, content type, user agent and whether an Expect
        // header came, split by bars. Without a content type from the caller the form type is
        // used.
        EXPECT_EQ (readAll (*stream),
                   "POST|name=a%20b&key=x%26y|application/x-www-form-urlencoded|" + userAgent + "|no expect");
    }

    {
        // The caller's own Content-Type takes the place of the form type instead of being sent
        // beside it, and the verb given last overrides the POST; the parameters still go in the
        // body.
        auto stream = url.createInputStream (true, nullptr, nullptr, "Content-Type: text/x-test", 0, nullptr,
                                             nullptr, 5, "PUT");
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (readAll (*stream), "PUT|name=a%20b&key=x%26y|text/x-test|" + userAgent + "|no expect");
    }

    // A GET sends its parameters in the address.
    EXPECT_EQ (readAll (site->url ("/five").withParameter ("q", "1")), "12345");
}

TEST_F (WebStreamTest, CompressedBodiesAreReadWholeAndDecoded)
{
    juce::StringPairArray headers;
    auto stream = site->url ("/text").createInputStream (false, nullptr, nullptr, {}, 0, &headers);
    ASSERT_NE (stream, nullptr);
    // Without compression the checks below would pass or fail for the wrong reasons, so the test
    // stops here if the server sent the text plain.
    ASSERT_TRUE (headers.containsKey ("Content-Encoding")) << "the server is expected to compress this body";
    EXPECT_EQ (stream->getTotalLength(), -1);
    EXPECT_EQ (readAll (*stream), TestSite::longText());
}

TEST_F (WebStreamTest, ProgressListenerCanAbortAPost)
{
    const LogWatch log;
    struct Context
    {
        int calls = 0;
    } context;

    // The lambda captures nothing, so it can be passed as a plain function pointer, and the
    // counter has to reach it through the context pointer. Returning false asks for the transfer
    // to be aborted.
    auto refuse = [] (void* ctx, int, int) -> bool
    {
        ++static_cast<Context*> (ctx)->calls;
        return false;
    };

    int status = -5;
    auto stream = site->url ("/echo").withParameter ("a", "1").createInputStream (true, refuse, &context, {},
                                                                                  0, nullptr, &status);
    EXPECT_EQ (stream, nullptr);
    // How often the callback runs before the abort takes hold is left open; once is enough.
    EXPECT_GT (context.calls, 0);
    EXPECT_EQ (log.count ("Transaction aborted - url="), 1) << log.getNewText();
}

//==============================================================================
TEST_F (WebStreamTest, LogNeverHoldsQueryStringsOrSecrets)
{
    const LogWatch log;

    const auto withSecrets =
        site->url ("/status/404?access_token=SECRET-TOKEN-2&password=hunter2&x-amz-signature=SIG3");
    // Three parsed parameters show that the secrets really are part of the url, so their absence
    // from the log means something.
    EXPECT_EQ (withSecrets.getParameterNames().size(), 3);
    EXPECT_NE (withSecrets.createInputStream (false), nullptr);

    const TestSite untrusted (false);
    // The second request fails in the transfer itself, so the curl error line is tested along with
    // the HTTP status line.
    EXPECT_EQ (untrusted.url ("/status/200?key=SECRET-KEY-4").createInputStream (false), nullptr);

    const auto text = log.getNewText();
    EXPECT_TRUE (text.contains ("Client error 404:Not Found - url=" + site->address ("/status/404:")))
        << text;
    EXPECT_TRUE (text.contains ("Curl error: ")) << text;

    // The lone question mark catches a query string of whatever content, while the names and
    // values catch secrets written without one.
    for (const auto* secret : {"SECRET", "hunter2", "SIG3", "?", "access_token", "password="})
        EXPECT_FALSE (text.contains (secret)) << secret << " in\n" << text;
}

TEST_F (WebStreamTest, DestroyingAStreamMidTransferTakesItOutOfTheSession)
{
    auto stream = site->url ("/slow").createInputStream (false);
    ASSERT_NE (stream, nullptr);

    char buffer[100];
    // A read of 100 bytes from the slow body leaves the transfer running, so the destruction below
    // happens in its middle.
    ASSERT_EQ (stream->read (buffer, 100), 100);

    auto& worker = reference->worker;
    EXPECT_EQ (worker.getNumRunningConnections(), 1);

    stream.reset();
    // The count is compared straight after the reset, without waiting: the destructor must not
    // return before the transfer has left the session, or the worker could still use a stream that
    // is gone.
    EXPECT_EQ (worker.getNumRunningConnections(), 0);

    // The session carries on with new transfers.
    EXPECT_EQ (readAll (site->url ("/five")), "12345");
}
