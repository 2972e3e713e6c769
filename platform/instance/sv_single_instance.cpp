/*
 * Lets one process per data folder hold a file lock and receive command lines from processes that
 * start later. The constructor takes the lock before it binds the socket, and a background thread
 * then accepts one connection at a time. The exchange is a 32-bit byte count, the UTF-8 text, then
 * a one-byte reply from the receiver. Both ends must build the same address and keep this order.
 * The text then moves from the listener thread to the message thread, where the callback runs.
 */
#include "sv_single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sv
{

namespace
{
constexpr juce::uint32 maxCommandLineBytes = 65536;

/** An abstract socket address (no file to clean up, no path length limit) named after the folder. */
sockaddr_un addressFor (const juce::File& dataFolder, socklen_t& length)
{
    const auto name =
        "sonivault-instance-" + juce::String::toHexString (dataFolder.getFullPathName().hashCode64());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The byte at index 0 stays zero, which marks the address as abstract.
    std::memcpy (address.sun_path + 1, name.toRawUTF8(), (size_t)name.getNumBytesAsUTF8());
    // An abstract name is compared by its exact length, so trailing zeros must not be counted.
    // With 16 hex digits the name has 19 + 16 = 35 bytes, and the length is 2 for the family, 1
    // for the leading zero and 35, so 38.
    length = (socklen_t)(offsetof (sockaddr_un, sun_path) + 1 + (size_t)name.getNumBytesAsUTF8());
    return address;
}

/** Waits until the socket is ready for the given events, or the time has run out. */
bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};

    for (;;)
    {
        const auto result = ::poll (&entry, 1, timeoutMs);

        if (result > 0)
            return true;

        // A signal only interrupts the wait, so it starts again with the full time; any other
        // error counts as not ready.
        if (result == 0 || errno != EINTR)
            return false;
    }
}

bool readExactly (int fd, void* buffer, size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*> (buffer);

    while (size > 0)
    {
        if (!waitFor (fd, POLLIN, timeoutMs))
            return false;

        const auto got = ::recv (fd, bytes, size, 0);

        // Zero means that the peer closed its end before all the bytes came.
        if (got <= 0)
            return false;

        bytes += got;
        size -= (size_t)got;
    }

    return true;
}

bool writeExactly (int fd, const void* buffer, size_t size, int timeoutMs)
{
    auto* bytes = static_cast<const char*> (buffer);

    while (size > 0)
    {
        if (!waitFor (fd, POLLOUT, timeoutMs))
            return false;

        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which ends
        // the process by default.
        const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

        if (sent <= 0)
            return false;

        bytes += sent;
        size -= (size_t)sent;
    }

    return true;
}
} // namespace

//==============================================================================
class SingleInstance::Listener : private juce::Thread
{
public:
    Listener (int listeningSocket, CommandLineCallback callback)
        : juce::Thread ("sv instance listener"), socketHandle (listeningSocket),
          onCommandLine (std::move (callback))
    {
        // Started in the body, when every member that run() uses is set up.
        startThread();
    }

    ~Listener() override
    {
        // Its reads are bounded and it wakes every 100 ms, so it is waited for however long a
        // starved machine takes to run it: a thread stopped by force ends the program.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
        ::close (socketHandle);
        alive->store (false);
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            // Wakes regularly to see whether it should stop.
            if (!waitFor (socketHandle, POLLIN, 100))
                continue;

            const int connection = ::accept4 (socketHandle, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection < 0)
                continue;

            receiveFrom (connection);
            ::close (connection);
        }
    }

    void receiveFrom (int connection)
    {
        // Only the same user's processes may pass command lines: another user could otherwise
        // make this application open files or addresses of their choosing.
        ucred peer{};
        socklen_t peerSize = sizeof (peer);

        if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
            peer.uid != ::getuid())
            return;

        juce::uint32 length = 0;

        // The count is checked before it sizes the buffer: 65536 is accepted, 65537 ends the
        // exchange without a reply.
        if (!readExactly (connection, &length, sizeof (length), 2000) || length > maxCommandLineBytes)
            return;

        juce::HeapBlock<char> text ((size_t)length + 1, true);

        if (!readExactly (connection, text.get(), length, 2000))
            return;

        // The reply tells the sender that the text arrived, not that the callback has run.
        const char accepted = 1;
        writeExactly (connection, &accepted, 1, 2000);

        const auto commandLine = juce::String::fromUTF8 (text.get(), (int)length);
        // The posted function may run after this object is gone, so it takes copies and never
        // touches this.
        auto stillAlive = alive;
        auto callback = onCommandLine;

        juce::MessageManager::callAsync (
            [stillAlive, callback, commandLine]
            {
                if (stillAlive->load() && callback != nullptr)
                    callback (commandLine);
            });
    }

    const int socketHandle;
    const CommandLineCallback onCommandLine;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

//==============================================================================
SingleInstance::SingleInstance (const juce::File& dataFolder, CommandLineCallback onCommandLine)
{
    dataFolder.createDirectory();
    lockHandle = ::open (dataFolder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (lockHandle < 0)
        return;

    if (::flock (lockHandle, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockHandle);
        lockHandle = -1;
        return;
    }

    const int socketHandle = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (socketHandle < 0)
        return;

    socklen_t length = 0;
    const auto address = addressFor (dataFolder, length);

    if (::bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), length) != 0 ||
        ::listen (socketHandle, 8) != 0)
    {
        // Holding the lock still makes this the only instance; later starts just cannot reach it.
        ::close (socketHandle);
        return;
    }

    listener = std::make_unique<Listener> (socketHandle, std::move (onCommandLine));
}

SingleInstance::~SingleInstance()
{
    // The listener goes before the lock, so the socket name is free again by the time another
    // process can become primary.
    listener.reset();

    if (lockHandle >= 0)
        ::close (lockHandle);
}

bool SingleInstance::isPrimary() const noexcept
{
    // The lock alone decides this; it is true even when the socket could not be set up.
    return lockHandle >= 0;
}

bool SingleInstance::sendToPrimary (const juce::File& dataFolder, const juce::String& commandLine,
                                    int timeoutMs)
{
    const int socketHandle = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (socketHandle < 0)
        return false;

    socklen_t length = 0;
    const auto address = addressFor (dataFolder, length);
    bool delivered = false;

    if (::connect (socketHandle, reinterpret_cast<const sockaddr*> (&address), length) == 0)
    {
        const auto bytes = (juce::uint32)commandLine.getNumBytesAsUTF8();
        char accepted = 0;

        // Each step runs only if the one before succeeded. An empty command line sends just the
        // four count bytes and still waits for the reply.
        delivered = bytes <= maxCommandLineBytes &&
                    writeExactly (socketHandle, &bytes, sizeof (bytes), timeoutMs) &&
                    writeExactly (socketHandle, commandLine.toRawUTF8(), bytes, timeoutMs) &&
                    readExactly (socketHandle, &accepted, 1, timeoutMs) && accepted == 1;
    }

    ::close (socketHandle);
    return delivered;
}

} // namespace sv
