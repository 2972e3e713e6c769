#include "sampler_connection_helpers.h"

namespace workertest
{
using elektron::midi_rpc::PendingRequest;
using elektron::midi_rpc::ResponseHandler;
using elektron::midi_rpc::RpcCommunicatorIfc;
using elektron::midi_rpc::RpcWorker;
using sampler_connection::CapturedLog;

/** A link that records the sequence numbers of what it sends; the test plays the device. */
class ScriptedLink : public RpcCommunicatorIfc
{
public:
    void send (PendingRequest& pending) override
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            sent.push_back (pending.seqNr);
        }

        ++pending.sendCount;
        pending.waitCounter = 0;
    }

    bool isConnected() override { return connected; }
    void connect() override { connected = true; }
    void close() override { connected = false; }
    void disconnect() override { connected = false; }
    bool sendMidiMessage (const juce::MidiMessage&) override { return connected; }

    /** A reply from the device, as the link hands it to its listeners. */
    void reply (juce::uint16 seqNr, juce::uint16 responseTo,
                juce::uint8 type = elektron::MidiRpcPingResponse::typeId)
    {
        elektron::MidiRpcMessage message (
            std::vector<std::uint8_t>{(std::uint8_t) (seqNr >> 8), (std::uint8_t)seqNr,
                                      (std::uint8_t) (responseTo >> 8), (std::uint8_t)responseTo, type});
        callListeners (message);
    }

    std::vector<juce::uint16> sentSoFar() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return sent;
    }

    std::atomic<bool> connected{true};

private:
    mutable std::mutex lock;
    std::vector<juce::uint16> sent;
};

/** A request numbered as the test says, as the device would see it. */
std::shared_ptr<elektron::MidiRpcMessage> requestNumbered (juce::uint16 seqNr)
{
    return std::make_shared<elektron::MidiRpcMessage> (
        std::vector<std::uint8_t>{(std::uint8_t) (seqNr >> 8), (std::uint8_t)seqNr, 0, 0, 1});
}

class WorkerTest : public ::testing::Test
{
protected:
    /** A handler that counts its calls and tells whether it still exists. */
    ResponseHandler countingHandler (std::atomic<int>& calls, std::weak_ptr<int>& alive)
    {
        auto token = std::make_shared<int> (0);
        alive = token;
        return [&calls, token] (elektron::MidiRpcMessage&) { ++calls; };
    }

    void startWorker (elektron::midi_rpc::RpcWorkerTiming timing = sampler_connection::quickTiming)
    {
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        worker = std::make_unique<RpcWorker> (
            std::move (owned), [this] { ++stops; }, "Elektron API Worker Thread", timing);
    }

    bool waitFor (const std::function<bool()>& condition) { return svtest::pumpMessagesUntil (condition); }

    CapturedLog log;
    ScriptedLink* link = nullptr;
    std::atomic<int> stops{0};
    std::unique_ptr<RpcWorker> worker;
};

TEST_F (WorkerTest, SendsOnlyTheHeadAndMatchesRepliesByNumber)
{
    // Long enough that nothing is sent again while the test looks.
    startWorker ({1, 60000});
    std::atomic<int> firstCalls{0}, secondCalls{0}, thirdCalls{0};
    std::weak_ptr<int> firstAlive, secondAlive, thirdAlive;

    ASSERT_TRUE (worker->enqueue (requestNumbered (12), countingHandler (firstCalls, firstAlive)));
    ASSERT_TRUE (worker->enqueue (requestNumbered (13), countingHandler (secondCalls, secondAlive)));
    ASSERT_TRUE (worker->enqueue (requestNumbered (14), countingHandler (thirdCalls, thirdAlive)));
    ASSERT_TRUE (waitFor ([this] { return link->sentSoFar().size() == 1; }));
    EXPECT_EQ (link->sentSoFar(), std::vector<juce::uint16> ({12}));

    // A reply to the second completes it while the head stays queued and unsent again.
    link->reply (40, 13);
    EXPECT_EQ (secondCalls, 1);
    EXPECT_TRUE (secondAlive.expired()) << "an answered request goes";
    EXPECT_EQ (worker->getNumQueued(), 2);
    EXPECT_EQ (link->sentSoFar(), std::vector<juce::uint16> ({12}));

    // A reply nothing waits for is logged with what is queued.
    link->reply (41, 99);
    EXPECT_EQ (log.startingWith ("Unhandled RPC response").joinIntoString ("|"),
               "Unhandled RPC response (Response to SeqNr 99). Active SeqNrs: [12 14 ]");

    // The next request is sent only once the head is answered.
    link->reply (42, 12);
    EXPECT_EQ (firstCalls, 1);
    ASSERT_TRUE (waitFor ([this] { return link->sentSoFar().size() == 2; }));
    EXPECT_EQ (link->sentSoFar(), std::vector<juce::uint16> ({12, 14}));

    link->reply (43, 14);
    EXPECT_EQ (worker->getNumQueued(), 0);
    link->reply (44, 14);
    EXPECT_TRUE (log.contains ("RPC queue empty! Unexpected RPC msg! SeqNr=44"));
    EXPECT_EQ (firstCalls + secondCalls + thirdCalls, 3) << "each handler is called once";
}

TEST_F (WorkerTest, RefusesAnEmptyRequest)
{
    startWorker();
    std::atomic<int> calls{0};
    std::weak_ptr<int> alive;

    EXPECT_FALSE (worker->enqueue (nullptr, countingHandler (calls, alive)));
    EXPECT_EQ (worker->getNumQueued(), 0);
    EXPECT_TRUE (alive.expired());
}

TEST_F (WorkerTest, SendsThreeTimesMoreAndThenDiscards)
{
    startWorker();
    std::atomic<int> calls{0};
    std::weak_ptr<int> alive;
    ASSERT_TRUE (worker->enqueue (requestNumbered (7), countingHandler (calls, alive)));

    ASSERT_TRUE (waitFor ([&] { return alive.expired(); }));
    EXPECT_EQ (link->sentSoFar(), std::vector<juce::uint16> ({7, 7, 7, 7}));
    EXPECT_EQ (log.startingWith ("RPC RESEND #").joinIntoString ("|"),
               "RPC RESEND #1|RPC RESEND #2|RPC RESEND #3");
    EXPECT_EQ (log.count ("Discarding RPC"), 1);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (worker->isRunning()) << "a silent device does not end the worker";
}

TEST_F (WorkerTest, EndsWithTheLinkDroppingEveryRequest)
{
    startWorker ({1, 60000});
    std::atomic<int> calls{0};
    std::weak_ptr<int> first, second;
    worker->enqueue (requestNumbered (20), countingHandler (calls, first));
    worker->enqueue (requestNumbered (21), countingHandler (calls, second));
    ASSERT_TRUE (waitFor ([this] { return !link->sentSoFar().empty(); }));

    link->connected = false;

    ASSERT_TRUE (waitFor ([this] { return !worker->isRunning(); }));
    EXPECT_TRUE (log.contains ("About to stop..."));
    EXPECT_EQ (worker->getNumQueued(), 0);
    EXPECT_TRUE (first.expired() && second.expired());
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (stops, 1);

    // Connecting again starts a new run.
    worker->restart();
    EXPECT_TRUE (worker->isRunning());
}

TEST_F (WorkerTest, StopDropsTheQueueAndEndsTheThread)
{
    startWorker ({1, 60000});
    std::atomic<int> calls{0};
    std::weak_ptr<int> alive;
    worker->enqueue (requestNumbered (30), countingHandler (calls, alive));

    worker->stop();

    // A tick of the thread that was sending the head holds it until the tick ends.
    EXPECT_FALSE (link->connected);
    EXPECT_TRUE (waitFor ([this] { return !worker->isRunning(); }));
    EXPECT_TRUE (alive.expired());
    EXPECT_GE (stops, 1);
}
} // namespace workertest
