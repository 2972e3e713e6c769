#include "sv_rpc_worker.h"

namespace elektron::midi_rpc
{
namespace
{
/** Sends beyond the first before a request is given up. */
constexpr int maxResends = 3;
} // namespace

RpcWorker::RpcWorker (std::unique_ptr<RpcCommunicatorIfc> linkToUse, std::function<void()> onDisconnected,
                      const juce::String& threadName, Timing timingToUse)
    : link (std::move (linkToUse)), disconnectCallback (std::move (onDisconnected)), timing (timingToUse),
      thread (threadName, [this] { run(); })
{
    jassert (link != nullptr);

    if (link != nullptr)
        link->addListener (this);

    thread.startThread();
}

RpcWorker::~RpcWorker()
{
    dropQueue();

    if (link != nullptr)
        link->disconnect();

    thread.signalThreadShouldExit();
    thread.notify();

    if (disconnectCallback)
        disconnectCallback();

    // Waited for however long it takes: the loop ends at its next tick, and a thread stopped by
    // force on a starved machine ends the whole program.
    thread.waitForThreadToExit (-1);

    if (link != nullptr)
        link->removeListener (this);

    link.reset();
}

bool RpcWorker::enqueue (std::shared_ptr<elektron::MidiRpcMessage> request, ResponseHandler callback)
{
    if (request == nullptr)
        return false;

    auto pending = std::make_shared<PendingRequest>();
    pending->seqNr = request->getSeqNr();
    pending->request = std::move (request);
    pending->callback = std::move (callback);

    const std::lock_guard<std::recursive_mutex> hold (queueLock);
    queue.push_back (std::move (pending));
    return true;
}

void RpcWorker::stop()
{
    dropQueue();

    if (link != nullptr)
        link->disconnect();

    thread.signalThreadShouldExit();
    thread.notify();

    if (disconnectCallback)
        disconnectCallback();
}

void RpcWorker::restart()
{
    if (link == nullptr)
        return;

    // A thread told to end by stop() may still be finishing, and its last act is to disconnect
    // the link: the link connects again, and a new run starts, only once it has ended.
    if (thread.isThreadRunning() && thread.threadShouldExit())
        thread.waitForThreadToExit (2000);

    link->connect();

    if (!thread.isThreadRunning())
        thread.startThread();
}

bool RpcWorker::sendMidiMessage (const juce::MidiMessage& message)
{
    return link != nullptr && link->sendMidiMessage (message);
}

bool RpcWorker::isRunning()
{
    return thread.isThreadRunning();
}

int RpcWorker::getNumQueued()
{
    const std::lock_guard<std::recursive_mutex> hold (queueLock);
    return (int)queue.size();
}

void RpcWorker::dropQueue()
{
    // The handlers go, and their promises break, once the lock is released.
    std::list<std::shared_ptr<PendingRequest>> dropped;
    {
        const std::lock_guard<std::recursive_mutex> hold (queueLock);
        dropped.swap (queue);
    }
}

//==============================================================================
void RpcWorker::run()
{
    while (!thread.threadShouldExit())
    {
        if (link == nullptr || !link->isConnected())
            break;

        processQueueHead();
        thread.wait (timing.tickMs);
    }

    juce::Logger::writeToLog ("About to stop...");
    dropQueue();

    if (link != nullptr)
        link->disconnect();

    if (disconnectCallback)
        disconnectCallback();
}

void RpcWorker::processQueueHead()
{
    if (!link->isConnected())
        return;

    std::shared_ptr<PendingRequest> head;
    {
        const std::lock_guard<std::recursive_mutex> hold (queueLock);

        if (queue.empty())
            return;

        head = queue.front();
    }

    // Sent outside the queue lock: the link's lock comes first wherever both are taken.
    if (head->sendCount == 0)
    {
        link->send (*head);
        return;
    }

    if (head->waitCounter < timing.resendAfterMs)
    {
        head->waitCounter += timing.tickMs;
        return;
    }

    if (head->sendCount > maxResends)
    {
        juce::Logger::writeToLog ("Discarding RPC");
        const std::lock_guard<std::recursive_mutex> hold (queueLock);
        queue.remove (head);
        return;
    }

    head->waitCounter = 0;
    juce::Logger::writeToLog ("RPC RESEND #" + juce::String (head->sendCount));
    link->send (*head);
}

void RpcWorker::rpcMessageReceived (elektron::MidiRpcMessage& message)
{
    std::shared_ptr<PendingRequest> answered;
    const std::lock_guard<std::recursive_mutex> hold (queueLock);

    if (queue.empty())
    {
        juce::Logger::writeToLog ("RPC queue empty! Unexpected RPC msg! SeqNr=" +
                                  juce::String (message.getSeqNr()));
        return;
    }

    const auto answers = message.getResponseToSeqNr();

    for (auto entry = queue.begin(); entry != queue.end(); ++entry)
    {
        if ((*entry)->seqNr == answers)
        {
            answered = *entry;

            if (answered->callback)
                answered->callback (message);

            queue.erase (entry);
            return;
        }
    }

    juce::String line =
        "Unhandled RPC response (Response to SeqNr " + juce::String (answers) + "). Active SeqNrs: [";

    for (const auto& entry : queue)
        line << juce::String (entry->seqNr) << " ";

    juce::Logger::writeToLog (line + "]");
}
} // namespace elektron::midi_rpc
