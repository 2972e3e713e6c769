/*
 * Publishes two Unix domain sockets as the input and output of a MIDI device and serves them from
 * one background thread. What a program writes to the output socket is cut into MIDI messages, and
 * the SysEx ones go to the frame handler; what is passed to send() goes to the programs connected
 * to the input socket. Callers and the thread share the ports, connections and delayed messages
 * under one lock. A caller that opens or closes a socket raises a generation count and wakes the
 * thread, which then drops its poll result and builds a new list.
 */
#include "sv_loopback_midi_device.h"

#include <midi/sv_midi_ports.h>
#include <midi/sv_midi_stream_parser.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sv
{

namespace
{
/** A connection that reads nothing of this much unsent data is given up. */
constexpr size_t maxPendingBytes = 4 * 1024 * 1024;

// Fills in the socket address of the file, or returns false when the path does not fit. The byte
// count leaves out the terminating zero, so a path as long as sun_path is refused: with the 108
// bytes Linux has there, 107 is the longest.
bool addressFor (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName();
    address = {};
    address.sun_family = AF_UNIX;

    if ((size_t)path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.toRawUTF8(), (size_t)path.getNumBytesAsUTF8());
    return true;
}

// lstat does not follow links, so a symbolic link to a socket does not count as one. A missing
// file gives false.
bool isSocketFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
}

// Leaves an ordinary file of that name alone.
void removeSocketFile (const juce::File& file)
{
    if (isSocketFile (file))
        ::unlink (file.getFullPathName().toRawUTF8());
}

/** A listening socket on the file, or -1 with the reason in error. */
int listenOn (const juce::File& file, juce::String& error)
{
    sockaddr_un address;

    if (!addressFor (file, address))
    {
        error = "the socket path is too long: " + file.getFullPathName();
        return -1;
    }

    // An ordinary file at the path is not removed; bind() then fails on it and reports the reason.
    if (isSocketFile (file))
    {
        // A device that is still there answers; a file left by one that has gone is refused.
        const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered = probe >= 0 && ::connect (probe, reinterpret_cast<const sockaddr*> (&address),
                                                       sizeof (address)) == 0;

        if (probe >= 0)
            ::close (probe);

        if (answered)
        {
            error = "another device already publishes " + file.getFullPathName();
            return -1;
        }

        ::unlink (file.getFullPathName().toRawUTF8());
    }

    // Non-blocking, because acceptConnections() accepts until the call fails; on a blocking
    // listener it would hang there with the lock held.
    const int handle = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (handle < 0 || ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::listen (handle, 16) != 0)
    {
        // The text is built before close(), which may change errno.
        error = "cannot listen on " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));

        if (handle >= 0)
            ::close (handle);

        return -1;
    }

    return handle;
}
} // namespace

//==============================================================================
class LoopbackMidiDevice::IoThread : private juce::Thread
{
public:
    // The event handle is non-blocking too, so reading it never holds up the thread. A failure
    // leaves -1, which start() reports.
    IoThread()
        : juce::Thread ("sv loopback MIDI device"), wakeHandle (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    // The thread polls the event handle, so it has to end before the handle is closed.
    ~IoThread() override
    {
        stop();

        if (wakeHandle >= 0)
            ::close (wakeHandle);
    }

    // Checks the name, the event handle and the folder before it opens a socket, and starts the
    // thread last, so that its first pass finds both listeners.
    bool start (const juce::File& folder, const juce::String& deviceName, FrameHandler handler,
                juce::String& error)
    {
        // A slash in the name would lead to a file outside the folder.
        if (deviceName.isEmpty() || deviceName.containsChar ('/') || deviceName.startsWithChar ('.'))
        {
            error = "not a port name: \"" + deviceName + "\"";
            return false;
        }

        if (wakeHandle < 0)
        {
            error = "no event handle";
            return false;
        }

        if (!folder.isDirectory() && !folder.createDirectory())
        {
            error = "cannot create " + folder.getFullPathName();
            return false;
        }

        {
            const std::lock_guard<std::mutex> hold (lock);
            ports[(int)Port::input].file = MidiPorts::getLoopbackInputFile (folder, deviceName);
            ports[(int)Port::output].file = MidiPorts::getLoopbackOutputFile (folder, deviceName);

            for (auto& port : ports)
            {
                port.listener = listenOn (port.file, error);

                if (port.listener < 0)
                {
                    // When the second port fails, this closes the first and removes its file. The
                    // port that failed is not marked published, so its file, which may belong to
                    // another device, stays.
                    closeAll();
                    return false;
                }

                port.published = true;
                port.refusing = false;
            }

            onFrame = std::move (handler);
            ++generation;
        }

        startThread();
        return true;
    }

    // The exit flag is set before the wake: the other way round, the thread could use up the wake,
    // see no flag and poll again without a time limit. The lock is taken after the thread has
    // ended, since the thread needs it to finish its pass. The frame handler must not call this,
    // as it would wait for its own thread.
    void stop()
    {
        signalThreadShouldExit();
        wake();
        stopThread (-1);

        const std::lock_guard<std::mutex> hold (lock);
        closeAll();
    }

    // Sends to the programs connected to the input port; with none connected the bytes are lost. A
    // delayed message does not hold back later ones: with a delay of 1000 ms, a message sent just
    // after it without a delay arrives first.
    void send (Bytes bytes, int delayMs)
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (delayMs > 0)
        {
            // Keeps the time it is due, not the delay. The wake makes the thread work out its poll
            // time again, which may have had no limit.
            delayed.push_back ({juce::Time::getMillisecondCounterHiRes() + delayMs, std::move (bytes)});
            wake();
            return;
        }

        // Added behind what is still waiting, so a connection gets its bytes in order.
        for (auto& connection : ports[(int)Port::input].connections)
            connection->pending.insert (connection->pending.end(), bytes.begin(), bytes.end());

        // Most replies go out at once; whatever the socket does not take waits for the thread.
        if (!flushInputConnections())
            wake();
    }

    // Turns new connections away or takes them again, while those already open go on working. Does
    // nothing for a port that is not published, so an unplugged port stays gone.
    void setRefusing (Port which, bool shouldRefuse)
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto& port = ports[(int)which];

        if (!port.published || port.refusing == shouldRefuse)
            return;

        port.refusing = shouldRefuse;

        if (shouldRefuse)
        {
            // A program whose connect() has returned holds a connection, even while it still
            // waits in the listener's queue for this thread to come round: it is taken now, or
            // closing the listener would drop it.
            acceptConnections (port, which == Port::output);

            // The file outlives its socket: connecting to it is refused. Closing alone would
            // leave the socket listening while the thread still polls it; shut down, it
            // refuses at once.
            ::shutdown (port.listener, SHUT_RDWR);
            ::close (port.listener);
            // Marks the listener as gone, so that neither run() nor closePort() uses the number
            // again, which may soon belong to another socket.
            port.listener = -1;
        }
        else
        {
            juce::String error;
            ::unlink (port.file.getFullPathName().toRawUTF8());
            port.listener = listenOn (port.file, error);

            if (port.listener < 0)
            {
                // There is no return value to carry the error, so it is logged. From here the port
                // counts as not published, and closePort() will leave the file at its path alone.
                juce::Logger::writeToLog ("loopback MIDI device: " + error);
                port.published = false;
            }
        }

        // The thread may be polling the socket just closed, or not yet know the new one; both
        // steps make it build its list again.
        ++generation;
        wake();
    }

    // Closes the port's connections and listener and removes its file. setRefusing() cannot bring
    // the port back; start() publishes it again.
    void unplug (Port which)
    {
        const std::lock_guard<std::mutex> hold (lock);
        closePort (ports[(int)which]);
        ++generation;
        wake();
    }

    // A connection whose program has gone still counts until the thread has noticed its end.
    int getNumConnections (Port which) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return (int)ports[(int)which].connections.size();
    }

private:
    // Does not close its handle itself: code that removes a connection has to close the handle
    // first.
    struct Connection
    {
        int handle = -1;
        // Bytes the socket has not taken yet, oldest first. Stays empty on the output port, since
        // send() serves the input port.
        Bytes pending;
        // Only what the program sends, on the output port, is read into messages.
        std::unique_ptr<MidiStreamParser> parser;
    };

    // A published port has a listener, or it is refusing and has the file alone, with listener at
    // -1. An unpublished port has neither, though connections may outlast a failed attempt to
    // listen again.
    struct PortState
    {
        juce::File file;
        int listener = -1;
        bool published = false;
        bool refusing = false;
        std::vector<std::unique_ptr<Connection>> connections;
    };

    struct DelayedSend
    {
        // On the clock of getMillisecondCounterHiRes().
        double dueMs;
        Bytes bytes;
    };

    // Adds 1 to the event handle's counter. It stays readable until the thread reads it, so a wake
    // just before the poll is not lost, and several wakes end in one pass.
    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeHandle, &one, sizeof (one));
    }

    // The caller holds the lock and raises the generation. Calling it on a port that is closed
    // already does no harm.
    void closePort (PortState& port)
    {
        for (auto& connection : port.connections)
            ::close (connection->handle);

        port.connections.clear();

        if (port.listener >= 0)
            ::close (port.listener);

        port.listener = -1;

        // A port that never got to listen must not remove the file, which may be another device's.
        if (port.published)
            removeSocketFile (port.file);

        port.published = false;
        port.refusing = false;
    }

    // The caller holds the lock. Delayed messages that are not yet due are dropped.
    void closeAll()
    {
        for (auto& port : ports)
            closePort (port);

        delayed.clear();
        ++generation;
    }

    /** Writes what each input connection can take now; drops those that are gone or stuck.
        @returns true when nothing is left waiting
    */
    bool flushInputConnections()
    {
        auto& connections = ports[(int)Port::input].connections;
        bool allSent = true;

        for (auto it = connections.begin(); it != connections.end();)
        {
            auto& connection = **it;
            bool keep = true;

            while (!connection.pending.empty())
            {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE could end the whole process.
                const auto sent = ::send (connection.handle, connection.pending.data(),
                                          connection.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

                if (sent > 0)
                {
                    // The socket may take a part: of 1000 bytes with 600 sent, the other 400 stay
                    // for the next try.
                    connection.pending.erase (connection.pending.begin(), connection.pending.begin() + sent);
                    continue;
                }

                if (sent < 0 && errno == EINTR)
                    continue;

                // A full socket keeps its connection while at most 4 MiB wait. Any other failure
                // drops it, and so does a longer queue. The size is looked at only once the socket
                // takes no more, so a large message to a program that keeps reading goes through.
                keep = sent < 0 && errno == EAGAIN && connection.pending.size() <= maxPendingBytes;
                break;
            }

            if (!keep)
            {
                ::close (connection.handle);
                it = connections.erase (it);
                ++generation;
                continue;
            }

            // One connection with bytes left makes the result false; send() then wakes the thread,
            // which waits until the socket can take more.
            allSent = allSent && connection.pending.empty();
            ++it;
        }

        return allSent;
    }

    // Takes all waiting connections, until accept4() fails because none is left. The caller holds
    // the lock.
    void acceptConnections (PortState& port, bool isOutput)
    {
        for (;;)
        {
            const int handle = ::accept4 (port.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

            if (handle < 0)
                return;

            auto connection = std::make_unique<Connection>();
            connection->handle = handle;

            // Each connection has its own parser, so a message split over several reads is put
            // together and the bytes of two programs do not mix.
            if (isOutput)
                connection->parser = std::make_unique<MidiStreamParser> (port.file.getFileName());

            port.connections.push_back (std::move (connection));
            ++generation;
        }
    }

    /** Reads a connection; closes it at its end. Complete SysEx messages go to frames. */
    void readConnection (PortState& port, Connection& connection, std::vector<Bytes>& frames)
    {
        juce::uint8 buffer[4096];

        // Reads until the socket is empty, so a message longer than the buffer does not have to
        // wait for another poll.
        for (;;)
        {
            const auto got = ::recv (connection.handle, buffer, sizeof (buffer), MSG_DONTWAIT);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0 && errno == EAGAIN)
                return;

            // Zero is the orderly end, and other errors count as an end too. The erase destroys
            // connection, so nothing may touch it afterwards. Messages already in frames are still
            // handled.
            if (got <= 0)
            {
                ::close (connection.handle);
                port.connections.erase (std::find_if (port.connections.begin(), port.connections.end(),
                                                      [&] (const auto& c)
                                                      { return c.get() == &connection; }));
                ++generation;
                return;
            }

            // Input connections have no parser: their bytes are read and thrown away, which is
            // also how their end is noticed.
            if (connection.parser != nullptr)
            {
                connection.parser->feed (buffer, (size_t)got, 0.0,
                                         [&frames] (const juce::MidiMessage& message)
                                         {
                                             // Copies the bytes, because the handler runs later,
                                             // after the lock is released.
                                             if (message.isSysEx())
                                                 frames.emplace_back (message.getRawData(),
                                                                      message.getRawData() +
                                                                          message.getRawDataSize());
                                         });
            }
        }
    }

    // Each pass sends what is due, lists the sockets, polls them without the lock, then accepts,
    // reads and writes under the lock, and last hands the messages to the handler.
    void run() override
    {
        std::vector<pollfd> entries;
        std::vector<Bytes> frames;

        while (!threadShouldExit())
        {
            // -1 waits without a limit, which holds while no delayed message is queued.
            int timeoutMs = -1;
            juce::uint64 builtGeneration = 0;

            {
                const std::lock_guard<std::mutex> hold (lock);
                // Comes before the list is built: it may drop connections, and what it cannot send
                // has to show up as pending so that the poll waits for it.
                sendDueDelayed();
                builtGeneration = generation;
                entries.clear();
                entries.push_back ({wakeHandle, POLLIN, 0});

                for (auto& port : ports)
                {
                    if (port.listener >= 0)
                        entries.push_back ({port.listener, POLLIN, 0});

                    // Asks for POLLOUT only while bytes wait. An idle socket is nearly always
                    // writable, so asking each time would make the poll return at once, over and
                    // over.
                    for (auto& connection : port.connections)
                        entries.push_back ({connection->handle,
                                            (short)(POLLIN | (connection->pending.empty() ? 0 : POLLOUT)),
                                            0});
                }

                if (!delayed.empty())
                {
                    double earliest = delayed.front().dueMs;

                    for (const auto& send : delayed)
                        earliest = std::min (earliest, send.dueMs);

                    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with 0. A
                    // time already past gives 0, not a negative number, which would mean no limit.
                    timeoutMs =
                        juce::jmax (0, (int)std::ceil (earliest - juce::Time::getMillisecondCounterHiRes()));
                }
            }

            const auto ready = ::poll (entries.data(), (nfds_t)entries.size(), timeoutMs);

            if (threadShouldExit())
                return;

            if (ready < 0 && errno != EINTR)
                return;

            // The event handle is the first entry. Reading it sets its counter back to 0; left
            // unread, it would end each later poll at once.
            if ((entries[0].revents & POLLIN) != 0)
            {
                uint64_t count = 0;
                [[maybe_unused]] const auto drained = ::read (wakeHandle, &count, sizeof (count));
            }

            frames.clear();

            {
                // A poll that ran out of time goes back to the top of the loop, where
                // sendDueDelayed() sends what has come due.
                const std::lock_guard<std::mutex> hold (lock);

                // Sockets may have been closed and their numbers reused meanwhile: look again.
                if (ready <= 0 || builtGeneration != generation)
                    continue;

                // Connections first: a program opens its input before it sends on its output, so
                // a reply then finds the input's connection.
                for (int i = 0; i < 2; ++i)
                    if (ports[i].listener >= 0)
                        acceptConnections (ports[i], i == (int)Port::output);

                // Connections are looked up by socket number, so an entry that belongs to a
                // listener, or to a connection closed earlier in this loop, is simply not found.
                for (const auto& entry : entries)
                {
                    if (entry.revents == 0 || entry.fd == wakeHandle)
                        continue;

                    for (auto& port : ports)
                    {
                        const auto found =
                            std::find_if (port.connections.begin(), port.connections.end(),
                                          [&] (const auto& c) { return c->handle == entry.fd; });

                        // POLLHUP and POLLERR come without being asked for; reading then meets the
                        // end or the error and closes the connection.
                        if (found != port.connections.end() &&
                            (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                            readConnection (port, **found, frames);
                    }
                }

                // Tries each input connection with bytes waiting, so POLLOUT needs no handling of
                // its own above.
                flushInputConnections();
            }

            // Without the lock: the handler sends its replies through send().
            for (const auto& frame : frames)
                if (onFrame != nullptr)
                    onFrame (frame);
        }
    }

    // Messages that are due in the same pass go out in the order they were queued, not by due
    // time: one due at 105 but queued before one due at 103 goes first when both are found at 110.
    void sendDueDelayed()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        for (auto it = delayed.begin(); it != delayed.end();)
        {
            if (it->dueMs > now)
            {
                ++it;
                continue;
            }

            // Goes to the programs connected now, which may not be those connected when send() was
            // called.
            for (auto& connection : ports[(int)Port::input].connections)
                connection->pending.insert (connection->pending.end(), it->bytes.begin(), it->bytes.end());

            it = delayed.erase (it);
        }

        flushInputConnections();
    }

    const int wakeHandle;

    // Guards everything below; the thread holds it except while it polls and while the handler runs.
    mutable std::mutex lock;
    // Indexed by Port. run() goes through the indices 0 and 1, so the two Port values have to be
    // these.
    PortState ports[2];
    // Not sorted by time; run() searches it for the earliest one.
    std::vector<DelayedSend> delayed;
    // Changes whenever a socket is opened or closed, so that a poll over stale numbers is ignored.
    juce::uint64 generation = 0;

    // Set before the thread starts, called on it only.
    FrameHandler onFrame;
};

//==============================================================================
LoopbackMidiDevice::LoopbackMidiDevice() : thread (std::make_unique<IoThread>()) {}

// Stands here because IoThread is complete only in this file. Destroying it ends the thread,
// closes the sockets and removes the published files.
LoopbackMidiDevice::~LoopbackMidiDevice() = default;

bool LoopbackMidiDevice::start (const juce::File& folder, const juce::String& deviceName,
                                FrameHandler handler, juce::String& error)
{
    return thread->start (folder, deviceName, std::move (handler), error);
}

void LoopbackMidiDevice::stop()
{
    thread->stop();
}

void LoopbackMidiDevice::send (Bytes bytes, int delayMs)
{
    thread->send (std::move (bytes), delayMs);
}

void LoopbackMidiDevice::setRefusing (Port port, bool shouldRefuse)
{
    thread->setRefusing (port, shouldRefuse);
}

void LoopbackMidiDevice::unplug (Port port)
{
    thread->unplug (port);
}

int LoopbackMidiDevice::getNumConnections (Port port) const
{
    return thread->getNumConnections (port);
}

} // namespace sv
