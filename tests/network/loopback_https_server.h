#pragma once

// An HTTPS server on the loopback interface for the network tests, with a certificate authority
// made at test time. The authority is written to <assets>/certificates/cacert.pem, so the
// application's certificate bundle trusts exactly the servers made here with trusted = true.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <common/sv_test_support.h>
#include <gtest/gtest.h>
#include <network/curl_worker_thread.h>
#include <network/sv_transfer_options.h>
#include <network/sv_url.h>
#include <network/sv_web_input_stream.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace svnettest
{

/** Runs a command and answers whether it ended with exit code 0. */
inline bool runCommand (const juce::StringArray& arguments)
{
    juce::ChildProcess process;

    if (!process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    const auto output = process.readAllProcessOutput();

    if (!process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
    {
        ADD_FAILURE() << arguments.joinIntoString (" ") << "\n" << output;
        return false;
    }

    return true;
}

/** The files of the test certificates. The "other" pair is self-signed and trusted by nobody. */
struct TestCertificates
{
    juce::File caCertificate, serverCertificate, serverKey, otherCertificate, otherKey;
    bool ok = false;
};

/** Makes the certificates once per process and installs the authority as the shipped bundle. */
inline const TestCertificates& getTestCertificates()
{
    static const TestCertificates certificates = []
    {
        static const svtest::TempFolder folder;
        TestCertificates c;
        c.caCertificate = folder / "ca.pem";
        const auto caKey = folder / "ca.key";
        c.serverCertificate = folder / "server.pem";
        c.serverKey = folder / "server.key";
        const auto request = folder / "server.csr";
        const auto extensions = folder / "server.ext";
        c.otherCertificate = folder / "other.pem";
        c.otherKey = folder / "other.key";

        extensions.replaceWithText ("subjectAltName=IP:127.0.0.1,DNS:localhost\n");

        const juce::StringArray ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

        auto caCommand = juce::StringArray{"openssl", "req", "-x509"};
        caCommand.addArray (ecKey);
        caCommand.addArray ({"-keyout", caKey.getFullPathName(), "-out", c.caCertificate.getFullPathName(),
                             "-days", "3", "-subj", "/CN=Sonivault Loopback Test CA"});

        auto requestCommand = juce::StringArray{"openssl", "req"};
        requestCommand.addArray (ecKey);
        requestCommand.addArray ({"-keyout", c.serverKey.getFullPathName(), "-out", request.getFullPathName(),
                                  "-subj", "/CN=127.0.0.1"});

        const juce::StringArray signCommand{"openssl",
                                            "x509",
                                            "-req",
                                            "-in",
                                            request.getFullPathName(),
                                            "-CA",
                                            c.caCertificate.getFullPathName(),
                                            "-CAkey",
                                            caKey.getFullPathName(),
                                            "-CAcreateserial",
                                            "-out",
                                            c.serverCertificate.getFullPathName(),
                                            "-days",
                                            "3",
                                            "-extfile",
                                            extensions.getFullPathName()};

        auto otherCommand = juce::StringArray{"openssl", "req", "-x509"};
        otherCommand.addArray (ecKey);
        otherCommand.addArray ({"-keyout", c.otherKey.getFullPathName(), "-out",
                                c.otherCertificate.getFullPathName(), "-days", "3", "-subj", "/CN=127.0.0.1",
                                "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});

        c.ok = runCommand (caCommand) && runCommand (requestCommand) && runCommand (signCommand) &&
               runCommand (otherCommand);

        if (c.ok)
        {
            const auto bundle = SslCertificateBundle::getBundleFile();
            bundle.getParentDirectory().createDirectory();
            c.ok = c.caCertificate.copyFileTo (bundle);
        }

        return c;
    }();

    return certificates;
}

/** Polls until the condition holds or the limit passes; the limit only keeps a broken run from
    hanging.
*/
inline bool waitUntil (const std::function<bool()>& condition, int limitMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::Thread::sleep (5);
    }

    return true;
}

/** network.log from a given point on, so a test sees only the lines written while it ran. */
class LogWatch
{
public:
    LogWatch() : start (NetworkLog::getLogFile().getSize()) {}

    juce::String getNewText() const
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream in (NetworkLog::getLogFile());

        if (in.openedOk() && in.setPosition (start))
            in.readIntoMemoryBlock (bytes);

        return bytes.toString();
    }

    juce::StringArray getNewLines() const
    {
        auto lines = juce::StringArray::fromLines (getNewText());
        lines.removeEmptyStrings();
        return lines;
    }

    /** How many new lines contain the text. */
    int count (const juce::String& text) const
    {
        int n = 0;

        for (const auto& line : getNewLines())
            if (line.contains (text))
                ++n;

        return n;
    }

private:
    juce::int64 start;
};

//==============================================================================
/**
    A loopback HTTPS server. Register routes on server before calling start(). Handlers that wait
    must also give up when stopping is set, so the server can always be shut down.
*/
class LoopbackServer
{
public:
    /** A server whose certificate is signed by the test authority, or (trusted = false) one
        with a self-signed certificate outside the bundle.
    */
    explicit LoopbackServer (bool trusted = true)
        : server (trusted ? getTestCertificates().serverCertificate.getFullPathName().toRawUTF8()
                          : getTestCertificates().otherCertificate.getFullPathName().toRawUTF8(),
                  trusted ? getTestCertificates().serverKey.getFullPathName().toRawUTF8()
                          : getTestCertificates().otherKey.getFullPathName().toRawUTF8())
    {
        server.new_task_queue = [] { return new httplib::ThreadPool (16); };
        server.set_keep_alive_timeout (1);
    }

    ~LoopbackServer() { stop(); }

    void start()
    {
        ASSERT_TRUE (server.is_valid());
        port = server.bind_to_any_port ("127.0.0.1");
        ASSERT_GT (port, 0);
        thread = std::thread ([this] { server.listen_after_bind(); });
        ASSERT_TRUE (waitUntil ([this] { return server.is_running(); }));
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            stopping = true;
        }

        condition.notify_all();

        if (thread.joinable())
        {
            server.stop();
            thread.join();
        }
    }

    /** "https://127.0.0.1:<port>" + path (path may carry a query). */
    juce::String address (const juce::String& path) const
    {
        return "https://127.0.0.1:" + juce::String (port) + path;
    }

    SvURL url (const juce::String& path) const { return SvURL (address (path)); }

    //==============================================================================
    /** Waits (in a handler) until the predicate holds or the server stops; answers the predicate. */
    bool waitInHandler (const std::function<bool()>& predicate, int limitMs = 60000)
    {
        std::unique_lock<std::mutex> l (mutex);
        condition.wait_for (l, std::chrono::milliseconds (limitMs), [&] { return stopping || predicate(); });
        return predicate();
    }

    /** Changes shared state under the server's lock and wakes waiting handlers. */
    void update (const std::function<void()>& change)
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            change();
        }

        condition.notify_all();
    }

    bool isStopping()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return stopping;
    }

    httplib::SSLServer server;
    int port = 0;

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopping = false;
};

//==============================================================================
/** The routes most tests use, on a trusted loopback server.

    /status/<code>   that status, body "body of <code>", X-Test: yes, Set-Cookie a and set-cookie b
    /stall           holds the response until openStall() (counts arrivals)
    /slow            streams slowChunkSize bytes every 20 ms, slowChunks times
    /gate/<n>        holds each response until n gate requests have arrived
    /big             bigSize bytes of bigByte (i)
    /held            heldSize bytes of bigByte (i) in 4096-byte pieces, then holds the end of the
                     body until openStall()
    /text            longText(), which the server compresses
    /five            "12345";  /empty: an empty body with Content-Length: 0
    /echo            POST or PUT: "<verb>|<body>|<content type>|<user agent>|<expect header present>"
    /redirect/<n>    redirects to /redirect/<n-1>; /redirect/0 answers "final" with X-Final: yes
*/
class TestSite : public LoopbackServer
{
public:
    static constexpr int slowChunkSize = 64;
    static constexpr int slowChunks = 1000;
    static constexpr int bigSize = 100000;
    static constexpr int heldSize = 1 << 20;

    static char bigByte (int index) { return (char)('a' + (index * 7) % 26); }

    /** A text that compresses well, served by /text. */
    static juce::String longText()
    {
        juce::String text;

        for (int i = 0; i < 2000; ++i)
            text << "line " << i << " of a long and repetitive text\n";

        return text;
    }

    explicit TestSite (bool trusted = true) : LoopbackServer (trusted)
    {
        server.Get (R"(/status/(\d+))",
                    [this] (const httplib::Request& request, httplib::Response& response)
                    {
                        ++statusRequests;
                        const auto code = std::stoi (request.matches[1].str());
                        response.status = code;
                        response.set_header ("X-Test", "yes");
                        response.set_header ("Set-Cookie", "a");
                        response.set_header ("set-cookie", "b");
                        response.set_content ("body of " + std::to_string (code), "text/plain");
                    });

        server.Get ("/stall",
                    [this] (const httplib::Request&, httplib::Response& response)
                    {
                        update ([this] { ++stallArrivals; });
                        waitInHandler ([this] { return stallOpen; });
                        response.set_content ("released", "text/plain");
                    });

        server.Get ("/slow",
                    [this] (const httplib::Request&, httplib::Response& response)
                    {
                        response.set_chunked_content_provider (
                            "application/octet-stream",
                            [this] (size_t, httplib::DataSink& sink)
                            {
                                const std::string chunk (slowChunkSize, 'x');

                                for (int i = 0; i < slowChunks; ++i)
                                {
                                    if (isStopping() || !sink.write (chunk.data(), chunk.size()))
                                        return false;

                                    ++slowChunksSent;
                                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                                }

                                sink.done();
                                return true;
                            });
                    });

        server.Get (R"(/gate/(\d+))",
                    [this] (const httplib::Request& request, httplib::Response& response)
                    {
                        const auto wanted = std::stoi (request.matches[1].str());
                        update ([this] { ++gateArrivals; });
                        const bool allArrived =
                            waitInHandler ([this, wanted] { return gateArrivals >= wanted; });
                        response.set_content (allArrived ? "all arrived" : "gave up", "text/plain");
                    });

        server.Get ("/big",
                    [] (const httplib::Request&, httplib::Response& response)
                    {
                        std::string body ((size_t)bigSize, ' ');

                        for (int i = 0; i < bigSize; ++i)
                            body[(size_t)i] = bigByte (i);

                        response.set_content (body, "application/octet-stream");
                    });

        server.Get ("/held",
                    [this] (const httplib::Request&, httplib::Response& response)
                    {
                        response.set_chunked_content_provider (
                            "application/octet-stream",
                            [this] (size_t offset, httplib::DataSink& sink)
                            {
                                if (offset >= (size_t)heldSize)
                                {
                                    if (!waitInHandler ([this] { return stallOpen; }))
                                        return false;

                                    sink.done();
                                    return true;
                                }

                                std::string piece (juce::jmin ((size_t)4096, (size_t)heldSize - offset), ' ');

                                for (size_t i = 0; i < piece.size(); ++i)
                                    piece[i] = bigByte ((int)(offset + i));

                                return sink.write (piece.data(), piece.size());
                            });
                    });

        server.Get ("/five", [] (const httplib::Request&, httplib::Response& response)
                    { response.set_content ("12345", "text/plain"); });

        server.Get ("/text", [] (const httplib::Request&, httplib::Response& response)
                    { response.set_content (longText().toStdString(), "text/plain"); });

        server.Get ("/empty", [] (const httplib::Request&, httplib::Response& response)
                    { response.set_content ("", "text/plain"); });

        const auto echo = [] (const httplib::Request& request, httplib::Response& response)
        {
            response.set_content (request.method + "|" + request.body + "|" +
                                      request.get_header_value ("Content-Type") + "|" +
                                      request.get_header_value ("User-Agent") + "|" +
                                      (request.has_header ("Expect") ? "expect" : "no expect"),
                                  "text/plain");
        };

        server.Post ("/echo", echo);
        server.Put ("/echo", echo);

        server.Get (R"(/redirect/(\d+))",
                    [] (const httplib::Request& request, httplib::Response& response)
                    {
                        const auto n = std::stoi (request.matches[1].str());

                        if (n > 0)
                        {
                            response.set_redirect ("/redirect/" + std::to_string (n - 1));
                            response.set_header ("X-Hop", std::to_string (n));
                            return;
                        }

                        response.set_header ("X-Final", "yes");
                        response.set_content ("final", "text/plain");
                    });

        start();
    }

    ~TestSite()
    {
        stop(); // before the members the handlers use go away
    }

    void openStall()
    {
        update ([this] { stallOpen = true; });
    }
    void closeStall()
    {
        update ([this] { stallOpen = false; });
    }
    int getStallArrivals()
    {
        int n = 0;
        update ([&] { n = stallArrivals; });
        return n;
    }

    std::atomic<int> statusRequests{0};
    std::atomic<int> slowChunksSent{0};

private:
    bool stallOpen = false;
    int stallArrivals = 0;
    int gateArrivals = 0;
};

//==============================================================================
/** Connects a stream on a thread of its own. The stream is made on the calling thread, which is
    therefore its creator for CurlWorkerThread::cancelRequestsFor().
*/
class BackgroundConnect
{
public:
    explicit BackgroundConnect (const SvURL& url) : stream (std::make_unique<SvWebInputStream> (url, false))
    {
        thread = std::thread (
            [this]
            {
                connected = stream->connect();
                status = stream->getStatusCode();
                lastError = stream->getLastCurlError();
                finished = true;
            });
    }

    ~BackgroundConnect()
    {
        if (!finished)
            stream->cancel(); // keeps a failed test from hanging here

        thread.join();
    }

    /** Waits for connect() to return; the limit only keeps a broken run from hanging. */
    bool waitForEnd()
    {
        return waitUntil ([this] { return finished.load(); });
    }

    std::unique_ptr<SvWebInputStream> stream;
    std::atomic<bool> finished{false}, connected{false};
    std::atomic<int> status{0}, lastError{0};

private:
    std::thread thread;
};

/** Every test starts without a worker, so the blocked flag of one test never leaks into another,
    and holds one worker reference and a trusted site while it runs.
*/
class LoopbackSiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getTestCertificates().ok);
        ASSERT_FALSE (CurlWorkerThread::exists()) << "an earlier test left a worker reference";
        site = std::make_unique<TestSite>();
        reference = std::make_unique<CurlWorkerThread::ScopedReference>();
    }

    void TearDown() override
    {
        if (site != nullptr)
            site->openStall();

        reference.reset();
        site.reset();
        EXPECT_FALSE (CurlWorkerThread::exists());
    }

    CurlWorkerThread& worker() { return reference->worker; }

    std::unique_ptr<TestSite> site;
    std::unique_ptr<CurlWorkerThread::ScopedReference> reference;
};

/** The number of threads of this process. */
inline int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

} // namespace svnettest
