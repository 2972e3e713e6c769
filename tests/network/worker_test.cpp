// The network worker, the connection manager and the certificate bundle, exercised against an
// HTTPS server on the loopback interface.

#include "loopback_https_server.h"

#include <common/sv_message_pump.h>
#include <network/curl_manager.h>
#include <network/curl_worker_thread.h>
#include <network/sv_transfer_options.h>
#include <network/sv_web_input_stream.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace svnettest;

namespace
{

// The base holds a worker reference for the whole test, so the tests of this suite find a running
// worker, unlike the lifecycle tests, which need to start without one.
class NetworkWorkerTest : public LoopbackSiteTest
{
};

/** Replaces the shipped bundle file for a while. */
class ScopedBundleFile
{
public:
    // The member's initialiser runs before this body, so the path is set by now. The path is left
    // empty for the test to fill with a file or a folder.
    ScopedBundleFile() { bundle.deleteRecursively(); }

    ~ScopedBundleFile()
    {
        // The test may have left a folder here, and a file cannot be copied over that, so whatever
        // is there goes first. Afterwards the bundle again holds the test authority's certificate,
        // which other tests need to trust their server.
        bundle.deleteRecursively();
        getTestCertificates().caCertificate.copyFileTo (bundle);
    }

    const juce::File bundle = SslCertificateBundle::getBundleFile();
};

} // namespace

//==============================================================================
TEST (NetworkWorkerLifecycle, ReferencesKeepOneWorkerThreadAndTheLastReleaseShutsItDown)
{
    ASSERT_TRUE (getTestCertificates().ok);
    // A plain TEST and not a fixture test: a worker still held by someone else would make the
    // thread counts and the shutdown below meaningless.
    ASSERT_FALSE (CurlWorkerThread::exists());

    const LogWatch log;
    // The counter runs on for the life of the process, so the test compares differences and does
    // not depend on which tests ran before.
    const auto createdBefore = CurlWorkerThread::getNumWorkersCreated();

    // No other thread comes or goes in this test, so the process's thread count shows the worker's.
    const auto threadsBefore = countThreads();

    auto& first = CurlWorkerThread::acquire();
    // The second acquire adds a reference to the same worker, so it must start no thread; release
    // has to be called once for each acquire.
    auto& second = CurlWorkerThread::acquire();
    EXPECT_EQ (&first, &second);
    EXPECT_TRUE (first.hasSession());
    EXPECT_EQ (countThreads(), threadsBefore + 1);

    CurlWorkerThread::release();
    EXPECT_TRUE (CurlWorkerThread::exists()) << "one reference is still held";
    EXPECT_EQ (countThreads(), threadsBefore + 1);

    CurlWorkerThread::release();
    // The last release shuts the worker down before it returns, so exists() can be asked at once;
    // the thread count needs some patience.
    EXPECT_FALSE (CurlWorkerThread::exists());

    // Joined, the thread may still be listed for a moment while the system reaps it.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return countThreads() == threadsBefore; }))
        << countThreads() << " threads, " << threadsBefore << " before";

    // A later reference makes a new worker, which says how often one was started.
    {
        // This reference ends with the block, so the second worker has also stopped when its log
        // lines are counted.
        const CurlWorkerThread::ScopedReference again;
        EXPECT_TRUE (again.worker.hasSession());
    }

    const auto created = CurlWorkerThread::getNumWorkersCreated();
    EXPECT_EQ (created, createdBefore + 2);

    const auto bundlePath = SslCertificateBundle::getBundleFile().getFullPathName();
    // Two workers lived during this test, so a line written once per start or stop is expected
    // twice. The line with the number of starts is expected once, because the number in it belongs
    // to the second worker.
    EXPECT_EQ (log.count ("Curl multi session initialised OK."), 2);
    EXPECT_EQ (log.count ("Loading SSL certificates from " + bundlePath), 2);
    EXPECT_EQ (log.count ("Loaded 1 SSL certificates."), 2);
    EXPECT_EQ (log.count ("Curl worker thread started " + juce::String (created) + " times."), 1);
    EXPECT_EQ (log.count ("Curl worker thread stopped successfully."), 2);
    EXPECT_EQ (log.count ("Curl multi session closed OK."), 2);
    EXPECT_EQ (log.count ("Warning: Curl worker thread closing"), 0);
}

namespace
{
/** The names the system shows for this process's threads (/proc/self/task/<id>/comm). */
juce::StringArray getSystemThreadNames()
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        // /proc files announce a size of 0, so they are read as streams to their end.
        std::ifstream comm (entry.getFile().getChildFile ("comm").getFullPathName().toStdString());
        std::string name;
        // getline drops the line break that ends the name. A thread that ends between the listing
        // and the opening leaves an unreadable file and adds an empty name, which matches no
        // thread looked for.
        std::getline (comm, name);
        names.add (name);
    }

    return names;
}
} // namespace

// Linux keeps at most 15 characters of a thread name, so a longer one would not be found here in
// full.
TEST (NetworkWorkerLifecycle, TheSystemShowsTheWorkerThreadUnderItsFifteenCharacterName)
{
    ASSERT_TRUE (getTestCertificates().ok);
    ASSERT_FALSE (CurlWorkerThread::exists());
    // With the name absent beforehand, finding it later can be put down to the worker started
    // here.
    ASSERT_FALSE (getSystemThreadNames().contains (CurlWorkerThread::systemThreadName));

    const CurlWorkerThread::ScopedReference reference;

    // The thread names itself once it runs.
    EXPECT_TRUE (
        waitUntil ([] { return getSystemThreadNames().contains (CurlWorkerThread::systemThreadName); }))
        << getSystemThreadNames().joinIntoString (", ");
}

//==============================================================================
TEST (SslCertificateBundleLoading, ReadsEveryPemBlockAndReportsMissingOrEmptyFiles)
{
    ASSERT_TRUE (getTestCertificates().ok);
    const auto& certificates = getTestCertificates();

    {
        // The replacement is declared first and so destroyed last, after the bundle object and the
        // log watch of its block; the shipped content is then back before the next block begins.
        const ScopedBundleFile replaced;
        const LogWatch log;

        // Text between and around the blocks is ignored.
        replaced.bundle.replaceWithText (
            "Test bundle\n" + certificates.caCertificate.loadFileAsString() +
            "\nsome words between blocks\n" + certificates.serverCertificate.loadFileAsString() +
            "\n# another remark\n" + certificates.otherCertificate.loadFileAsString() + "trailing text\n");

        // Construction reads the file, so the file has to be in place by now. Three certificates
        // were written with words before, between and after them, and three must be counted.
        const SslCertificateBundle bundle;
        EXPECT_EQ (bundle.getNumCertificates(), 3);
        EXPECT_EQ (log.count ("Loaded 3 SSL certificates."), 1);
    }

    {
        const ScopedBundleFile replaced;
        const LogWatch log;
        // A folder at the bundle's path must count as a missing file, so a check for mere
        // existence would not be enough.
        ASSERT_TRUE (replaced.bundle.createDirectory());

        const SslCertificateBundle bundle;
        EXPECT_EQ (bundle.getNumCertificates(), 0);
        EXPECT_EQ (log.count ("Error: SSL certificates file not found! " + replaced.bundle.getFullPathName()),
                   1);
    }

    {
        const ScopedBundleFile replaced;
        const LogWatch log;
        // The file exists but holds nothing: the count is 0 as for a missing file, and the
        // different message tells the two cases apart.
        ASSERT_TRUE (replaced.bundle.create());

        const SslCertificateBundle bundle;
        EXPECT_EQ (bundle.getNumCertificates(), 0);
        EXPECT_EQ (log.count ("Error: No SSL certificatess found!"), 1);
    }

    // Checks that the replacement has cleaned up after itself; a wrong bundle left behind would
    // make later tests fail far from the cause.
    EXPECT_EQ (SslCertificateBundle::getBundleFile().loadFileAsString(),
               certificates.caCertificate.loadFileAsString());
}

TEST (TransferOptions, ConnectTimeoutRoundsUpToWholeSecondsAndOnlyHttpsIsAllowed)
{
    // Milliseconds go in and whole seconds come out, rounded up: 1 gives 1, 1000 stays 1 and 1001
    // gives 2. Rounding down would turn 1 into 0, which libcurl takes as a request for its default
    // timeout.
    EXPECT_EQ (SvTransferOptions::connectTimeoutSeconds (1), 1);
    EXPECT_EQ (SvTransferOptions::connectTimeoutSeconds (1000), 1);
    EXPECT_EQ (SvTransferOptions::connectTimeoutSeconds (1001), 2);
    EXPECT_EQ (SvTransferOptions::connectTimeoutSeconds (6000), 6);

    EXPECT_STREQ (SvTransferOptions::getAllowedProtocols(), "https");
    // The expected version is asked of the curl library in use, so the test holds for whichever
    // version it is linked with.
    EXPECT_TRUE (SvTransferOptions::getUserAgent().startsWith (
        "curl/" + juce::String (curl_version_info (CURLVERSION_NOW)->version)));
}

//==============================================================================
TEST_F (NetworkWorkerTest, OneWorkerThreadServesManyConcurrentTransfers)
{
    // Each response is held until every request has reached the server, so this only passes
    // when the transfers really run side by side.
    constexpr int numStreams = 6;
    // The fixture already started a worker, so the transfers must leave this count as it is.
    const auto createdBefore = CurlWorkerThread::getNumWorkersCreated();

    std::vector<std::thread> threads;
    // Both vectors have their full size before the threads start, and each thread writes to its
    // own index, so no lock is needed and nothing is moved while it is written.
    std::vector<juce::String> bodies (numStreams);
    std::vector<int> statuses (numStreams, 0);

    for (int i = 0; i < numStreams; ++i)
    {
        // The index is captured by value because the loop goes on changing it; the rest is shared
        // by reference, which works because the threads are joined before this function goes on to
        // its checks.
        threads.emplace_back (
            [&, i]
            {
                int status = 0;

                // The number in the address tells the server how many requests to wait for. The
                // stream lives in the if statement and is destroyed at its end, so no transfer is
                // left once the thread finishes.
                if (auto stream = site->url ("/gate/" + juce::String (numStreams))
                                      .createInputStream (false, nullptr, nullptr, {}, 0, nullptr, &status))
                    bodies[(size_t)i] = stream->readEntireStreamAsString();

                statuses[(size_t)i] = status;
            });
    }

    // Joining first makes the results complete and visible to this thread.
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < numStreams; ++i)
    {
        EXPECT_EQ (statuses[(size_t)i], 200) << i;
        EXPECT_EQ (bodies[(size_t)i], "all arrived") << i;
    }

    EXPECT_EQ (CurlWorkerThread::getNumWorkersCreated(), createdBefore);
    EXPECT_EQ (worker().getNumRunningConnections(), 0);
}

TEST_F (NetworkWorkerTest, BlockingAbortsRunningTransfersAndRefusesNewOnesWithoutTouchingTheNetwork)
{
    const LogWatch log;

    BackgroundConnect running (site->url ("/stall"));
    // The request must be at the server before the block, so that a running transfer is what gets
    // aborted and not one that was still to start.
    ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 1; }));

    CurlManager::blockAllNewConnections();
    // The second call must change nothing, and its log line must not appear again, which the count
    // of one at the end checks.
    CurlManager::blockAllNewConnections();

    ASSERT_TRUE (running.waitForEnd());
    // True although the transfer was aborted: connected holds what connect() returned, and the
    // outcome is in the status and the error.
    EXPECT_TRUE (running.connected);
    EXPECT_EQ (running.status, SvWebInputStream::abortedStatusCode);
    EXPECT_EQ (running.lastError, (int)CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE (worker().areNewConnectionsBlocked());

    // A new transfer fails at its first wait, before anything is sent.
    const auto requestsBefore = site->statusRequests.load();
    SvWebInputStream refused (site->url ("/status/200"), false);
    EXPECT_TRUE (refused.connect());
    EXPECT_TRUE (refused.isError());
    // A refused transfer differs from an aborted one: it reports that it could not connect, with
    // status 0, whereas the running transfer gets the aborted status and the callback error.
    EXPECT_EQ (refused.getLastCurlError(), (int)CURLE_COULDNT_CONNECT);
    EXPECT_EQ (refused.getStatusCode(), 0);

    int status = -5;
    EXPECT_EQ (site->url ("/status/200").createInputStream (false, nullptr, nullptr, {}, 0, nullptr, &status),
               nullptr);
    EXPECT_EQ (status, 0);
    // Two more attempts were made and the server has seen neither, so the refusal took place
    // before a request went out.
    EXPECT_EQ (site->statusRequests.load(), requestsBefore);

    EXPECT_EQ (log.count ("*** Blocking all new network connections ***"), 1);
}

TEST_F (NetworkWorkerTest, StoppingAllConnectionsAbortsEveryTransferButLaterOnesStillRun)
{
    BackgroundConnect first (site->url ("/stall"));
    BackgroundConnect second (site->url ("/stall"));
    // Both requests have to be waiting at the server, or the abort could pass before the second
    // transfer had begun.
    ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 2; }));

    worker().abortAllTransfers();

    ASSERT_TRUE (first.waitForEnd());
    ASSERT_TRUE (second.waitForEnd());
    EXPECT_EQ (first.status, SvWebInputStream::abortedStatusCode);
    EXPECT_EQ (second.status, SvWebInputStream::abortedStatusCode);
    EXPECT_EQ (first.lastError, (int)CURLE_ABORTED_BY_CALLBACK);
    // The connects may be over a moment before the worker's count goes down, so the count is
    // waited for and not compared at once.
    EXPECT_TRUE (waitUntil ([this] { return worker().getNumRunningConnections() == 0; }));

    // Stopping is not blocking: a new transfer goes through.
    site->openStall();
    // The same address as before, now answered because the stall is open; if the abort had left a
    // lasting block, no stream would come back.
    auto stream = site->url ("/stall").createInputStream (false);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getStatusCode(), 200);
    EXPECT_EQ (stream->readEntireStreamAsString(), "released");
}

TEST_F (NetworkWorkerTest, CancellingAThreadsRequestsLeavesOtherThreadsTransfersRunning)
{
    // Two streams made on this thread, one made on another thread.
    BackgroundConnect mineA (site->url ("/stall"));
    BackgroundConnect mineB (site->url ("/stall"));
    std::unique_ptr<BackgroundConnect> other;
    // The stream has to be constructed on the other thread, because the worker tells requests
    // apart by the thread that made them. The join makes the pointer ready to use here, and the
    // transfer goes on after its maker has ended.
    std::thread maker ([&] { other = std::make_unique<BackgroundConnect> (site->url ("/stall")); });
    maker.join();

    ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 3; }));

    worker().cancelRequestsFor (juce::Thread::getCurrentThreadId());

    ASSERT_TRUE (mineA.waitForEnd());
    ASSERT_TRUE (mineB.waitForEnd());
    EXPECT_EQ (mineA.status, SvWebInputStream::abortedStatusCode);
    EXPECT_EQ (mineB.status, SvWebInputStream::abortedStatusCode);
    // The third request still waits at the server, so it would be marked finished by now only if
    // the cancel had wrongly included it.
    EXPECT_FALSE (other->finished);

    site->openStall();
    // Letting the server answer proves that the third transfer was left whole: it ends with 200,
    // no error and its full body.
    ASSERT_TRUE (other->waitForEnd());
    EXPECT_EQ (other->status, 200);
    EXPECT_EQ (other->lastError, 0);
    EXPECT_EQ (other->stream->readEntireStreamAsString(), "released");
}

TEST_F (NetworkWorkerTest, OnlyTheLastManagerStopsTheTransfers)
{
    const LogWatch log;
    auto firstManager = std::make_unique<CurlManager>();
    auto secondManager = std::make_unique<CurlManager>();
    EXPECT_EQ (CurlManager::getNumManagers(), 2);
    EXPECT_TRUE (firstManager->isReady());

    {
        BackgroundConnect transfer (site->url ("/stall"));
        ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 1; }));

        // One manager remains, so this destruction must stop nothing and log nothing.
        secondManager.reset();
        EXPECT_EQ (log.count ("CurlManager stopping all network connections"), 0);

        // The transfer was left alone: it completes once the server answers.
        site->openStall();
        ASSERT_TRUE (transfer.waitForEnd());
        EXPECT_EQ (transfer.status, 200);
    }

    // The stall was opened for the first transfer; closed again, it holds the next one so that
    // there is something to abort.
    site->closeStall();

    {
        BackgroundConnect transfer (site->url ("/stall"));
        // The arrival count runs on from the first part, so the second request brings it to 2.
        ASSERT_TRUE (waitUntil ([this] { return site->getStallArrivals() == 2; }));

        // This was the last manager, so the transfer must end without the server answering, with
        // the aborted status and one log line.
        firstManager.reset();
        EXPECT_EQ (CurlManager::getNumManagers(), 0);

        ASSERT_TRUE (transfer.waitForEnd());
        EXPECT_EQ (transfer.status, SvWebInputStream::abortedStatusCode);
        EXPECT_EQ (log.count ("CurlManager stopping all network connections"), 1);
    }
}
