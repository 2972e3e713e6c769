#pragma once

#include "sv_daw_link_messages.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class SvConnectionServer;

//==============================================================================
/**
    One end of a DAW link connection, in the application or in the DAW plug-in.

    Frames are those of juce::InterprocessConnection with its default header number, and the
    callbacks arrive on the message thread as with a connection made with callbacks on the message
    thread. The agent reads its socket itself, though: JUCE's reader allocates whatever length a
    peer announces (up to 2 GB) and hands over short frames padded with zeros, and its writes can
    raise SIGPIPE, which would end the host process. Here a frame header is checked before any
    allocation, the payload buffer grows only as bytes arrive, writes never raise SIGPIPE, and a
    peer that breaks the framing or sends a malformed payload is disconnected.

    The JUCE base is inherited protected so that this object cannot be handed to
    juce::InterprocessConnectionServer, which would read the socket with JUCE's unguarded reader:
    accept connections with SvConnectionServer instead.

    Only loopback connections are made (127.0.0.1).

    Threads: connectToSocket(), disconnect() and the destructor belong to the message thread;
    sendMessage() and sendValueTree() may be called from any thread (sends on one connection never
    interleave). Subclasses should call disconnect() first in their destructor, so that nothing is
    delivered to a half-destroyed object.
*/
class SvConnectionAgent : protected juce::InterprocessConnection
{
public:
    /** Log levels passed to logMessage(). */
    enum LogLevel
    {
        logInfo = 0,
        logError = 1
    };

    SvConnectionAgent();

    /** Disconnects, waiting at most 1000 ms for the reading thread to end, without calling
        connectionLost().
    */
    ~SvConnectionAgent() override;

    //==============================================================================
    /** Connects to a port on this machine. hostName must be "127.0.0.1" or "localhost" (both mean
        127.0.0.1); any other host is refused. Drops an existing connection first (without a
        connectionLost() call). On success connectionMade() follows on the message thread.
        @returns true if the connection was made
    */
    bool connectToSocket (const juce::String& hostName, int portNumber, int timeOutMillisecs);

    /** Closes the connection. No callback of any kind is delivered for it afterwards, including
        messages that were received but not yet delivered and connectionLost().
    */
    void disconnect();

    /** True while a socket is open and its reading thread runs. */
    bool isConnected() const;

    //==============================================================================
    /** Sends one payload as a frame, on the calling thread, and returns whether all bytes were
        written. Fails when not connected or when the payload is larger than the peer would accept
        (limits::maxPayloadSize, or limits::maxTreeMessageSize for a value-tree message). Blocks
        while another thread sends on this connection, and while the peer does not read.
    */
    bool sendMessage (const juce::MemoryBlock& payload);

    /** encodeTreeMessage() then sendMessage(). */
    bool sendValueTree (const juce::ValueTree& tree);

protected:
    //==============================================================================
    /** Drops an existing connection (without a connectionLost() call) and carries on with a
        socket that is already connected, as connectToSocket() would after connecting: lets a
        subclass connect on a thread of its own and decide afterwards whether to use the socket.
        Message thread.
    */
    void takeOverSocket (std::unique_ptr<juce::StreamingSocket> connectedSocket);

    /** Logs "connected" at level 0. */
    void connectionMade() override;

    /** Logs "lost connection" at level 0. Called when the peer closes the connection, when the
        socket fails, and after the agent has dropped a peer that broke the protocol.
    */
    void connectionLost() override;

    /** Decodes a payload and calls audioReceived() or valueTreeReceived().

        One byte or less, or a first byte other than 1 or 2: nothing. Kind 1: logs
        "audio message rx" and, if it decodes, calls audioReceived(); otherwise logs the reason at
        level 1 and drops the connection. Kind 2: an invalid tree (empty type) logs
        "Invalid tree received" at level 1 and keeps the connection; malformed bytes log the same
        and drop it.
    */
    void messageReceived (const juce::MemoryBlock& payload) override;

    /** Receives the agent's log lines; level is logInfo or logError. Message thread. */
    virtual void logMessage (int level, const juce::String& text) = 0;

    /** Receives a decoded sound; ownership of the buffer passes to the callee. Message thread. */
    virtual void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate,
                                int midiRoot, bool restartSample) = 0;

    /** Receives a valid tree from a value-tree message. Message thread. */
    virtual void valueTreeReceived (const juce::ValueTree& tree) = 0;

private:
    //==============================================================================
    friend class SvConnectionServer;
    class ReaderThread;
    struct Delivery;

    juce::CriticalSection connectionLock;          // serialises starting and closing connections
    std::unique_ptr<ReaderThread> reader;          // guarded by connectionLock
    std::shared_ptr<Delivery> delivery;            // renewed per connection; cut off by disconnect()
    std::unique_ptr<juce::StreamingSocket> socket; // guarded by socketLock
    mutable juce::ReadWriteLock socketLock;        // write-held only to replace or delete the socket
    juce::CriticalSection sendLock;                // keeps whole frames together
    std::atomic<bool> readerRunning{false};

    void startWithSocket (std::unique_ptr<juce::StreamingSocket> newSocket);
    void closeConnection();
    void dropConnection();
    bool writeAll (const void* data, size_t numBytes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvConnectionAgent)
};
