#include "sv_connection_agent.h"

#include <algorithm>
#include <climits>
#include <functional>

#if JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace
{
constexpr int readPollMs = 100;
constexpr size_t readChunkSize = 65536;

/** How long a send waits for a peer that takes none of its bytes before the link is dropped. */
constexpr int writeStallTimeoutMs = 10000;

// Received payloads waiting for the message thread. Past this the reader stops reading, so a peer
// that sends faster than the application handles is held back by TCP instead of filling memory.
constexpr size_t maxPendingBytes = dawlink::limits::maxPayloadSize;
constexpr size_t pendingOverheadPerMessage = 256;
} // namespace

//==============================================================================
/** What the reading thread posts to the message thread goes through this, so that a disconnect
    (which cuts it off) or a dropped peer (whose later messages are discarded) is respected even
    for messages already queued. One per connection.
*/
struct SvConnectionAgent::Delivery : public std::enable_shared_from_this<Delivery>
{
    explicit Delivery (SvConnectionAgent& owner) : agent (owner) {}

    /** Runs fn with the agent on the message thread, unless the connection has been cut off by
        then, or (for received data) the peer has been dropped. dataSize counts towards the bytes
        pending delivery until then.
    */
    void post (std::function<void (SvConnectionAgent&)> fn, bool isData, size_t dataSize = 0)
    {
        const auto pending = dataSize + pendingOverheadPerMessage;
        pendingBytes += pending;

        juce::MessageManager::callAsync (
            [self = shared_from_this(), fn = std::move (fn), isData, pending]
            {
                self->pendingBytes -= pending;
                const juce::ScopedLock sl (self->lock);

                if (self->isLive && !(isData && self->peerDropped))
                    fn (self->agent);
            });
    }

    void cutOff()
    {
        const juce::ScopedLock sl (lock);
        isLive = false;
    }

    juce::CriticalSection lock; // held while a callback runs, so that cutOff() waits for it
    SvConnectionAgent& agent;
    bool isLive = true;                   // guarded by lock
    std::atomic<bool> peerDropped{false}; // set on the message thread by dropConnection()
    std::atomic<size_t> pendingBytes{0};  // posted by the reader, not yet taken by the message thread
};

//==============================================================================
/** Reads frames from the agent's socket, checking each header before allocating anything. */
class SvConnectionAgent::ReaderThread : public juce::Thread
{
public:
    ReaderThread (SvConnectionAgent& owner, std::shared_ptr<Delivery> deliveryToUse)
        : juce::Thread ("DAW link reader"), agent (owner), delivery (std::move (deliveryToUse))
    {
    }

    ~ReaderThread() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        for (;;)
        {
            juce::String problem;
            const auto outcome = readNextFrame (problem);

            if (outcome == ReadOutcome::complete)
                continue;

            if (outcome == ReadOutcome::peerBroken)
                delivery->post ([problem] (SvConnectionAgent& a) { a.logMessage (logError, problem); },
                                false);

            break;
        }

        agent.readerRunning = false;

        // A disconnect() asked for this and wants no callback; anything else is a lost connection.
        if (!threadShouldExit())
        {
            {
                const juce::ScopedReadLock sl (agent.socketLock);

                if (agent.socket != nullptr)
                    agent.socket->close();
            }

            delivery->post ([] (SvConnectionAgent& a) { a.connectionLost(); }, false);
        }
    }

private:
    enum class ReadOutcome
    {
        complete,
        ended,     // the peer closed, the socket failed, or a stop was asked for
        peerBroken // the peer broke the framing or its limits
    };

    SvConnectionAgent& agent;
    std::shared_ptr<Delivery> delivery;

    /** Reads exactly numBytes, polling so that a stop request is noticed. */
    ReadOutcome readExactly (void* dest, size_t numBytes)
    {
        size_t done = 0;

        while (done < numBytes)
        {
            if (threadShouldExit())
                return ReadOutcome::ended;

            const juce::ScopedReadLock sl (agent.socketLock);
            auto* s = agent.socket.get();

            if (s == nullptr)
                return ReadOutcome::ended;

            const auto ready = s->waitUntilReady (true, readPollMs);

            if (ready < 0)
                return ReadOutcome::ended;

            if (ready == 0)
                continue;

            const auto wanted = (int)std::min (numBytes - done, readChunkSize);
            const auto got = s->read (static_cast<char*> (dest) + done, wanted, false);

            if (got <= 0)
                return ReadOutcome::ended;

            done += (size_t)got;
        }

        return ReadOutcome::complete;
    }

    /** Reads one frame and posts its payload. */
    ReadOutcome readNextFrame (juce::String& problem)
    {
        while (delivery->pendingBytes > maxPendingBytes)
        {
            if (threadShouldExit())
                return ReadOutcome::ended;

            wait (5);
        }

        juce::uint8 header[dawlink::frameHeaderSize];

        if (readExactly (header, sizeof (header)) != ReadOutcome::complete)
            return ReadOutcome::ended;

        juce::uint32 payloadSize = 0;
        const auto headerResult = dawlink::checkFrameHeader (header, payloadSize);

        if (headerResult.failed())
        {
            problem = "dropping connection: " + headerResult.getErrorMessage();
            return ReadOutcome::peerBroken;
        }

        if (payloadSize == 0)
            return ReadOutcome::complete;

        juce::uint8 kind = 0;

        if (readExactly (&kind, 1) != ReadOutcome::complete)
            return ReadOutcome::ended;

        if (kind == (juce::uint8)dawlink::MessageKind::valueTree &&
            payloadSize > dawlink::limits::maxTreeMessageSize)
        {
            problem = "dropping connection: value-tree message of " + juce::String (payloadSize) + " bytes";
            return ReadOutcome::peerBroken;
        }

        // The buffer grows with what has actually arrived (at most doubling), so an announced
        // size costs nothing until the peer really sends that much.
        auto payload = std::make_shared<juce::MemoryBlock>();
        size_t capacity = std::min ((size_t)payloadSize, readChunkSize);
        payload->setSize (capacity);
        static_cast<juce::uint8*> (payload->getData())[0] = kind;
        size_t received = 1;

        while (received < payloadSize)
        {
            const auto chunk = std::min ((size_t)payloadSize - received, readChunkSize);

            if (received + chunk > capacity)
            {
                capacity = std::min ((size_t)payloadSize, std::max (received + chunk, capacity * 2));
                payload->setSize (capacity);
            }

            auto* dest = static_cast<juce::uint8*> (payload->getData()) + received;

            if (readExactly (dest, chunk) != ReadOutcome::complete)
                return ReadOutcome::ended;

            received += chunk;
        }

        delivery->post ([payload] (SvConnectionAgent& a) { a.messageReceived (*payload); }, true,
                        payloadSize);
        return ReadOutcome::complete;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReaderThread)
};

//==============================================================================
SvConnectionAgent::SvConnectionAgent() : juce::InterprocessConnection (true, dawlink::headerNumber) {}

SvConnectionAgent::~SvConnectionAgent()
{
    closeConnection();
}

//==============================================================================
bool SvConnectionAgent::connectToSocket (const juce::String& hostName, int portNumber, int timeOutMillisecs)
{
    closeConnection();

    if (hostName != "127.0.0.1" && hostName != "localhost")
        return false;

    if (portNumber <= 0 || portNumber > 65535)
        return false;

    auto newSocket = std::make_unique<juce::StreamingSocket>();

    if (!newSocket->connect ("127.0.0.1", portNumber, timeOutMillisecs))
        return false;

    startWithSocket (std::move (newSocket));
    return true;
}

void SvConnectionAgent::takeOverSocket (std::unique_ptr<juce::StreamingSocket> connectedSocket)
{
    closeConnection();

    if (connectedSocket != nullptr && connectedSocket->isConnected())
        startWithSocket (std::move (connectedSocket));
}

void SvConnectionAgent::disconnect()
{
    closeConnection();
}

bool SvConnectionAgent::isConnected() const
{
    const juce::ScopedReadLock sl (socketLock);
    return socket != nullptr && socket->isConnected() && readerRunning;
}

//==============================================================================
bool SvConnectionAgent::sendMessage (const juce::MemoryBlock& payload)
{
    // The peer would drop the connection on anything larger.
    if (payload.getSize() > dawlink::limits::maxPayloadSize)
        return false;

    if (payload.getSize() > dawlink::limits::maxTreeMessageSize &&
        static_cast<const juce::uint8*> (payload.getData())[0] ==
            (juce::uint8)dawlink::MessageKind::valueTree)
        return false;

    juce::uint8 header[dawlink::frameHeaderSize];
    dawlink::writeFrameHeader ((juce::uint32)payload.getSize(), header);

    const juce::ScopedLock sendGuard (sendLock);
    const juce::ScopedReadLock sl (socketLock);

    if (socket == nullptr || !socket->isConnected())
        return false;

    return writeAll (header, sizeof (header)) && writeAll (payload.getData(), payload.getSize());
}

bool SvConnectionAgent::sendValueTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    dawlink::encodeTreeMessage (tree, block);
    return sendMessage (block);
}

bool SvConnectionAgent::writeAll (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
        // StreamingSocket::write would raise SIGPIPE on a connection the peer has closed, and
        // SIGPIPE ends the process: the music host, in the plug-in's case.
        const auto handle = socket->getRawSocketHandle();

        if (handle < 0)
            return false;

        const auto sent = ::send (handle, bytes, numBytes, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        // The reader's non-blocking reads leave the socket non-blocking, so a send buffer the
        // peer has not emptied yet answers EAGAIN: wait until it takes more, rather than failing
        // every message larger than the buffers. A peer that takes nothing for long is dropped.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // Polled here rather than through StreamingSocket::waitUntilReady, which gives up
            // while the reader thread waits on the same socket.
            pollfd writable{handle, POLLOUT, 0};

            const auto polled = ::poll (&writable, 1, writeStallTimeoutMs);

            if (polled < 0 && errno == EINTR)
                continue;

            if (polled <= 0 || (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return false;

            continue;
        }
#else
        const auto sent = socket->write (bytes, (int)std::min (numBytes, (size_t)INT_MAX));
#endif

        if (sent <= 0)
            return false;

        bytes += sent;
        numBytes -= (size_t)sent;
    }

    return true;
}

//==============================================================================
void SvConnectionAgent::connectionMade()
{
    logMessage (logInfo, "connected");
}

void SvConnectionAgent::connectionLost()
{
    logMessage (logInfo, "lost connection");
}

void SvConnectionAgent::messageReceived (const juce::MemoryBlock& payload)
{
    if (payload.getSize() <= 1)
        return;

    const auto kind = static_cast<const juce::uint8*> (payload.getData())[0];

    if (kind == (juce::uint8)dawlink::MessageKind::audio)
    {
        logMessage (logInfo, "audio message rx");

        dawlink::AudioMessage audio;
        const auto result = dawlink::decodeAudioMessage (payload, audio);

        if (result.failed())
        {
            logMessage (logError, result.getErrorMessage());
            dropConnection();
            return;
        }

        audioReceived (std::move (audio.buffer), audio.sampleRate, audio.midiRoot, audio.restartSample);
    }
    else if (kind == (juce::uint8)dawlink::MessageKind::valueTree)
    {
        juce::ValueTree tree;
        const auto result = dawlink::decodeTreeMessage (payload, tree);

        if (result.failed() || !tree.isValid())
        {
            logMessage (logError, "Invalid tree received");

            // An empty type name is a well-formed invalid tree; broken bytes mean a broken peer.
            if (result.failed())
            {
                logMessage (logError, result.getErrorMessage());
                dropConnection();
            }

            return;
        }

        valueTreeReceived (tree);
    }
}

//==============================================================================
void SvConnectionAgent::startWithSocket (std::unique_ptr<juce::StreamingSocket> newSocket)
{
    const juce::ScopedLock cl (connectionLock);

    {
        const juce::ScopedWriteLock sl (socketLock);
        socket = std::move (newSocket);
    }

    delivery = std::make_shared<Delivery> (*this);
    reader = std::make_unique<ReaderThread> (*this, delivery);
    readerRunning = true;

    delivery->post ([] (SvConnectionAgent& a) { a.connectionMade(); }, false);
    reader->startThread();
}

void SvConnectionAgent::closeConnection()
{
    const juce::ScopedLock cl (connectionLock);

    if (reader != nullptr)
        reader->signalThreadShouldExit();

    // Closing first wakes a send blocked on a peer that does not read.
    {
        const juce::ScopedReadLock sl (socketLock);

        if (socket != nullptr)
            socket->close();
    }

    if (delivery != nullptr)
        delivery->cutOff();

    // The reader looks at its flag at least every readPollMs, so it is waited for however long a
    // starved machine takes to run it: killed, it would leave socketLock held for ever.
    if (reader != nullptr)
        reader->waitForThreadToExit (-1);

    {
        const juce::ScopedWriteLock sl (socketLock);
        socket.reset();
    }

    reader.reset();
    delivery.reset();
    readerRunning = false;
}

void SvConnectionAgent::dropConnection()
{
    if (delivery != nullptr)
        delivery->peerDropped = true;

    const juce::ScopedReadLock sl (socketLock);

    if (socket != nullptr)
        socket->close();
}
