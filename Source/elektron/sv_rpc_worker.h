#pragma once

#include "sv_midi_communicator.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace Elektron
{
/** A juce::Thread that runs a function object. Give it a body: running one without throws. */
class InternalThread : public juce::Thread
{
public:
    InternalThread (const juce::String& nameOfThread, std::function<void()> threadBody)
        : juce::Thread (nameOfThread), body (std::move (threadBody))
    {
    }

    /** Stop the thread before it goes: the owner's members that the body uses go with the owner. */
    ~InternalThread() override = default;

    void run() override { body(); }

private:
    std::function<void()> body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalThread)
};
} // namespace Elektron

namespace elektron::midi_rpc
{
/** Sends the device's requests one at a time and hands each reply to the handler queued with it. */
class CommunicationWorkerIfc
{
public:
    virtual ~CommunicationWorkerIfc() = default;

    /** Queues a request with the handler of its reply; false (and nothing queued) without a request.
        It neither sends nor wakes the thread: the next tick sends the head of the queue.
    */
    virtual bool enqueue (std::shared_ptr<elektron::MidiRpcMessage> request, ResponseHandler callback) = 0;

    /** Drops every queued request (breaking their promises), disconnects the link and asks the
        thread to end, without waiting for it.
    */
    virtual void stop() = 0;

    /** Connects the link again and starts the thread unless it runs.
        @throws MidiRpcException from the link
    */
    virtual void restart() = 0;

    /** Sends a MIDI message at once, outside the queue and the numbering. */
    virtual bool sendMidiMessage (const juce::MidiMessage& message) = 0;

    /** Whether the thread runs. It ends on its own when the link loses a port. */
    virtual bool isRunning() = 0;
};

//==============================================================================
/** How often a worker's thread looks at its queue, and how long a sent request waits for its reply
    before it is sent again. Tests shorten both; the application keeps these.
*/
struct RpcWorkerTiming
{
    int tickMs = 5;
    int resendAfterMs = 5000;
};

/**
    The conversation with one instrument: a queue of requests of which only the head is ever in
    flight; a reply is matched to its request by sequence number; a request without reply is sent
    again after resendAfterMs, three times, and dropped about resendAfterMs after its fourth send.

    Its thread ("Elektron API Worker Thread" in the application) ends when the link is no longer
    connected, dropping every request. Replies arrive on the MIDI input thread under the link's
    lock and take the queue lock; the worker never calls into the link while holding the queue lock.
*/
class RpcWorker : public CommunicationWorkerIfc, public RpcCommunicatorIfc::Listener
{
public:
    using Timing = RpcWorkerTiming;

    /** Takes the link (required), listens to it and starts the thread.
        @param onDisconnected  called whenever the worker stops (by stop(), destruction or its
                               thread ending); may be empty
    */
    RpcWorker (std::unique_ptr<RpcCommunicatorIfc> link, std::function<void()> onDisconnected,
               const juce::String& threadName, Timing timing = {});

    /** Drops the queue, disconnects the link and waits up to 2000 ms for the thread. */
    ~RpcWorker() override;

    bool enqueue (std::shared_ptr<elektron::MidiRpcMessage> request, ResponseHandler callback) override;
    void stop() override;
    void restart() override;
    bool sendMidiMessage (const juce::MidiMessage& message) override;
    bool isRunning() override;

    /** The reply path: completes the queued request the reply answers. */
    void rpcMessageReceived (elektron::MidiRpcMessage& message) override;

    /** The requests queued now, from the head on. */
    int getNumQueued();

private:
    void run();
    void processQueueHead();
    void dropQueue();

    std::unique_ptr<RpcCommunicatorIfc> link;

    // Shared so that the head being sent outlives a reply that removes it meanwhile.
    std::list<std::shared_ptr<PendingRequest>> queue;
    std::recursive_mutex queueLock;

    std::function<void()> disconnectCallback;
    const Timing timing;
    Elektron::InternalThread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RpcWorker)
};
} // namespace elektron::midi_rpc
