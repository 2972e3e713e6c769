#pragma once

#include "sv_rpc_response_handlers.h"

#include <midi/sv_midi_ports.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace elektron::midi_rpc
{
/** What the link throws when it cannot connect; what() is one of its fixed texts. */
class MidiRpcException : public std::exception
{
public:
    /** The text must outlive the exception (the link passes literals). */
    explicit MidiRpcException (const char* text) noexcept : message (text) {}

    const char* what() const noexcept override { return message; }

private:
    const char* message;
};

//==============================================================================
/** One request queued on the worker, with the handler that waits for its reply. The worker's queue
    owns it; the worker's thread alone changes its counters.
*/
struct PendingRequest
{
    std::shared_ptr<elektron::MidiRpcMessage> request;

    /** Called with the reply; may be empty. Dropping it unanswered breaks its operation's promise. */
    ResponseHandler callback;

    /** The request's sequence number when it was queued: replies are matched against it. */
    std::uint16_t seqNr = 0;

    /** Milliseconds waited since the last send while the entry is the head of the queue. */
    int waitCounter = 0;

    /** How often the request was sent. */
    int sendCount = 0;
};

//==============================================================================
/** A connection to one instrument that carries the protocol's frames both ways. */
class RpcCommunicatorIfc
{
public:
    /** Told of every typed message that arrives. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the thread that receives MIDI, with the link's lock held. */
        virtual void rpcMessageReceived (elektron::MidiRpcMessage& message) = 0;
    };

    virtual ~RpcCommunicatorIfc() = default;

    /** Writes the request as one frame and counts the send in the entry; does nothing when the
        link is closed.
    */
    virtual void send (PendingRequest& request) = 0;

    /** True while the link is open and both its ports are still there. */
    virtual bool isConnected() = 0;

    /** Opens both ports (again); throws MidiRpcException when one is missing or cannot be opened. */
    virtual void connect() = 0;

    /** Closes both ports. */
    virtual void close() = 0;

    /** Closes the link once, stopping its port watch; later calls do nothing. */
    virtual void disconnect() = 0;

    /** Sends a MIDI message as it is, outside the framing; false when nothing is open. */
    virtual bool sendMidiMessage (const juce::MidiMessage& message) = 0;

    //==============================================================================
    /** Adds a listener unless it is listening already. Listeners are told from the most recently
        added to the first.
    */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

protected:
    void callListeners (elektron::MidiRpcMessage& message)
    {
        listeners.call ([&message] (Listener& listener) { listener.rpcMessageReceived (message); });
    }

private:
    // Added to on the owner's thread, called on the MIDI input thread: the array locks itself.
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
};

//==============================================================================
/** Collects the bytes of what is about to be sent and sends them as one MIDI message on flush(),
    padded with empty SysEx messages to the 20 bytes an instrument's port needs at least.
*/
class MidiOutputStream : public Elektron::AbstractOutputStream
{
public:
    /** The output is not owned and must outlive the stream (or be nullptr: bytes are then dropped). */
    explicit MidiOutputStream (sv::MidiOutputPort* output);

    /** Sends what is still buffered. */
    ~MidiOutputStream() override;

    bool writeByte (std::uint8_t byte) override;
    bool writeBytes (const std::uint8_t* bytes, int length) override;
    bool flush() override;

private:
    sv::MidiOutputPort* output;
    std::vector<std::uint8_t> buffer;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputStream)
};

//==============================================================================
/**
    The link to one instrument through a MIDI input and output: requests go out as frames,
    frames that come in are typed and handed to the listeners, and every 333 ms a look at the
    port lists tells whether both ports are still there.

    Threads: the owner's (construction, connect), the worker's (send, isConnected), the message
    thread (the port watch, and the port lists for other threads) and the port's input thread
    (received messages). One recursive lock guards the ports and the stream. The message thread
    never waits for it: connect holds it while it waits for the message thread to read the lists.
*/
class MidiCommunicator : public RpcCommunicatorIfc, public juce::MidiInputCallback, private juce::Timer
{
public:
    /** Connects at once: a link that exists was connected once.
        @throws MidiRpcException when a port is not listed or cannot be opened
    */
    MidiCommunicator (const juce::MidiDeviceInfo& input, const juce::MidiDeviceInfo& output);

    /** Closes the link unless it was closed. Delete it on the message thread or while the port
        watch cannot run (its timer is stopped first).
    */
    ~MidiCommunicator() override;

    void send (PendingRequest& request) override;
    bool isConnected() override;
    void connect() override;
    void close() override;
    void disconnect() override;
    bool sendMidiMessage (const juce::MidiMessage& message) override;

    /** The port's callback: takes our frames, ignores other MIDI, logs foreign SysEx. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    //==============================================================================
    static constexpr int portWatchIntervalMs = 333;

    /** How long another thread waits for the message thread to read a port list. */
    static constexpr int portListWaitLimitMs = 5000;

    enum class Direction
    {
        inputs,
        outputs
    };

    /** The ports of one direction, read on the message thread. Another thread posts the reading
        there and waits in steps of 100 ms; it gives up with an empty list (logged) when its own
        thread is asked to exit, the message loop is told to quit, or after limitMs, so a message
        thread that is busy or gone cannot hold it for ever.
    */
    static juce::Array<juce::MidiDeviceInfo> getDevicesOnMessageThread (Direction direction,
                                                                        int limitMs = portListWaitLimitMs);

private:
    void timerCallback() override;
    bool devicesStillPresent();

    const juce::MidiDeviceInfo requestedInput;
    const juce::MidiDeviceInfo requestedOutput;

    // Guarded by lock. The stream points into the output, so it goes first.
    std::unique_ptr<sv::MidiOutputPort> output;
    std::unique_ptr<sv::MidiInputPort> input;
    std::unique_ptr<Elektron::AbstractOutputStream> outputStream;

    std::recursive_mutex lock;
    std::atomic<bool> portsPresent{false};
    std::atomic<bool> closed{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCommunicator)
};
} // namespace elektron::midi_rpc
