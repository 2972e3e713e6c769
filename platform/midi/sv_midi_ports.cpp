/*
 * Brings together two kinds of MIDI port, ALSA ports through JUCE and UNIX sockets in a loopback
 * folder, behind the same input and output interfaces. Nothing is cached: each listing or opening
 * looks at the system again. Opening tries the loopback names before ALSA, where the stable
 * identifier is mapped back to JUCE's through a fresh list. Incoming socket bytes pass from the
 * port's thread through the parser to the callback, while JUCE calls the ALSA port, which filters
 * by size and passes the message on.
 */
#include "sv_midi_ports.h"

#include "sv_midi_stream_parser.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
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
const char* const inputSuffix = ".in";
const char* const outputSuffix = ".out";

/** How long a loopback output waits for room in the socket before it gives up on a message. */
constexpr int sendTimeoutMs = 5000;

/** Without the kernel's sequencer JUCE finds no ALSA port, and ALSA prints an error for every
    look, which the link's port watch makes several times a second.
*/
bool hasAlsaSequencer()
{
    return ::access ("/dev/snd/seq", F_OK) == 0;
}

/** The loopback ports of one direction whose files are sockets, sorted by name. */
juce::Array<juce::MidiDeviceInfo> listLoopbackPorts (const char* suffix)
{
    juce::Array<juce::MidiDeviceInfo> ports;
    const auto folder = MidiPorts::getLoopbackFolder();

    if (folder == juce::File() || !folder.isDirectory())
        return ports;

    // JUCE's directory iterator leaves sockets out: they are neither folders nor regular files.
    juce::StringArray names;

    if (auto* directory = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (directory))
        {
            const auto fileName = juce::String::fromUTF8 (entry->d_name);
            struct stat info
            {
            };

            // A file called just ".in" is left out, as its port would have no name. The name is
            // tested first, so only candidates cost a stat call, which follows links: a link to a
            // socket is listed too.
            if (fileName.endsWith (suffix) && fileName.length() > (int)std::strlen (suffix) &&
                ::stat (folder.getChildFile (fileName).getFullPathName().toRawUTF8(), &info) == 0 &&
                S_ISSOCK (info.st_mode))
                names.add (fileName);
        }

        ::closedir (directory);
    }

    // The directory gives names in no fixed order. The sort is case-sensitive, so "B.in" comes
    // before "a.in".
    names.sort (false);

    // "Piano.in" becomes a port named "Piano" with the identifier "Piano.in".
    for (const auto& fileName : names)
        ports.add (juce::MidiDeviceInfo (fileName.dropLastCharacters ((int)std::strlen (suffix)), fileName));

    return ports;
}

/** The listed loopback port with this identifier, which is then also the name of its file. */
bool findLoopbackPort (const juce::String& identifier, const char* suffix, juce::MidiDeviceInfo& found)
{
    for (const auto& port : listLoopbackPorts (suffix))
    {
        // Only names read from the folder can match, so an identifier such as "../x.in" finds
        // nothing and is never turned into a path.
        if (port.identifier == identifier)
        {
            found = port;
            return true;
        }
    }

    return false;
}

/** A connected socket to the loopback port's file, or -1. */
int connectTo (const juce::File& file)
{
    const auto path = file.getFullPathName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;

    // The path needs a closing zero within sun_path, which has 108 bytes on Linux: 107 bytes fit,
    // 108 do not. The zero comes from the cleared structure, since only the text is copied.
    if ((size_t)path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return -1;

    std::memcpy (address.sun_path, path.toRawUTF8(), (size_t)path.getNumBytesAsUTF8());
    const int handle = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (handle < 0)
        return -1;

    if (::connect (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (handle);
        return -1;
    }

    return handle;
}

/** The sequencer client names of JUCE's ALSA identifiers ("client-port"), read through one
    sequencer handle; empty when the sequencer cannot be opened or the client is gone.
*/
class AlsaClientNames
{
public:
    AlsaClientNames()
    {
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            sequencer = nullptr;
    }

    ~AlsaClientNames()
    {
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    juce::String operator() (const juce::String& juceIdentifier) const
    {
        const auto client = juceIdentifier.upToFirstOccurrenceOf ("-", false, false);

        // The digits are checked because getIntValue() gives 0 for other text, and 0 is a real
        // client, the sequencer's own.
        if (sequencer == nullptr || client.isEmpty() || !client.containsOnly ("0123456789"))
            return {};

        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);

        if (snd_seq_get_any_client_info (sequencer, client.getIntValue(), info) != 0)
            return {};

        return juce::String::fromUTF8 (snd_seq_client_info_get_name (info));
    }

private:
    snd_seq_t* sequencer = nullptr;
};

juce::Array<juce::MidiDeviceInfo> listAlsaPorts (bool inputs)
{
    const auto juceList = inputs ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
    const AlsaClientNames clientNames;
    // std::cref keeps std::function from copying clientNames: a copy would hold the same sequencer
    // handle and close it a second time.
    return MidiPorts::withStableAlsaIdentifiers (juceList, std::cref (clientNames));
}

/** The identifier JUCE opens for a listed ALSA identifier; a JUCE identifier (stored before the
    lists gave stable ones) passes as it is.
*/
juce::String juceAlsaIdentifierOf (const juce::String& identifier, bool inputs)
{
    const auto juceList = inputs ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
    const AlsaClientNames clientNames;
    const auto stable = MidiPorts::withStableAlsaIdentifiers (juceList, std::cref (clientNames));

    // Both lists have the same length and order, so an index in one is valid in the other. If
    // "alsa:Synth:Port 1" is at index 2, the result is the JUCE identifier at index 2, for
    // instance "24-0".
    for (int i = 0; i < stable.size(); ++i)
        if (stable.getReference (i).identifier == identifier)
            return juceList.getReference (i).identifier;

    return identifier;
}

//==============================================================================
class AlsaInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    explicit AlsaInputPort (juce::MidiInputCallback& callbackToUse) : callback (callbackToUse) {}

    // Must succeed before start() or stop() is called, because both use input unchecked;
    // openInput() discards the port when it fails.
    bool open (const juce::String& identifier)
    {
        input = juce::MidiInput::openDevice (juceAlsaIdentifierOf (identifier, true), this);

        // Keeps the identifier the caller asked for, not the JUCE one it was mapped to.
        if (input != nullptr)
            info = {input->getName(), identifier};

        return input != nullptr;
    }

    ~AlsaInputPort() override { input.reset(); }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // JUCE joins SysEx fragments without a bound; an instrument's port keeps the same limit as a loopback
        // one.
        if (message.isSysEx() && message.getRawDataSize() > MidiStreamParser::maxSysExBytes)
        {
            juce::Logger::writeToLog ("MIDI " + input->getName() + ": dropped a SysEx message longer than " +
                                      juce::String (MidiStreamParser::maxSysExBytes) + " bytes");
            return;
        }

        callback.handleIncomingMidiMessage (source, message);
    }

    juce::MidiInputCallback& callback;
    std::unique_ptr<juce::MidiInput> input;
    juce::MidiDeviceInfo info; // as the lists show it
};

class AlsaOutputPort final : public MidiOutputPort
{
public:
    AlsaOutputPort (std::unique_ptr<juce::MidiOutput> outputToUse, const juce::String& listedIdentifier)
        : output (std::move (outputToUse)), info (output->getName(), listedIdentifier)
    {
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
    void startBackgroundThread() override { output->startBackgroundThread(); }
    void stopBackgroundThread() override { output->stopBackgroundThread(); }
    bool isBackgroundThreadRunning() const override { return output->isBackgroundThreadRunning(); }

private:
    // Declared before info, whose initialiser reads the name from output; members are initialised
    // in this order.
    std::unique_ptr<juce::MidiOutput> output;
    const juce::MidiDeviceInfo info; // as the lists show it
};

//==============================================================================
/** Reads the socket on its own thread while started and hands the parsed messages on. */
class LoopbackInputPort final : public MidiInputPort, private juce::Thread
{
public:
    // Takes over the connected socket and closes it in the destructor. No thread runs until
    // start().
    LoopbackInputPort (const juce::MidiDeviceInfo& portInfo, int connectedSocket,
                       juce::MidiInputCallback& callbackToUse)
        : juce::Thread ("sv MIDI loopback input"), info (portInfo), socketHandle (connectedSocket),
          wakeHandle (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), callback (callbackToUse),
          parser (portInfo.name)
    {
    }

    ~LoopbackInputPort() override
    {
        // The thread must have ended before the handles are closed, since it polls and reads them.
        stop();
        ::close (socketHandle);

        if (wakeHandle >= 0)
            ::close (wakeHandle);
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

    void start() override
    {
        if (!isThreadRunning())
            startThread();
    }

    void stop() override
    {
        // The flag is set before the wake-up: the other way round, the thread could wake, find no
        // reason to stop, drain the event and sleep again without limit. The wait has no time
        // limit either, so the callback is finished when this returns.
        signalThreadShouldExit();
        wake();
        stopThread (-1);
    }

private:
    void wake()
    {
        const uint64_t one = 1;

        if (wakeHandle >= 0)
        {
            [[maybe_unused]] const auto written = ::write (wakeHandle, &one, sizeof (one));
        }
    }

    void run() override
    {
        juce::uint8 buffer[4096];

        while (!threadShouldExit())
        {
            // Without a wake handle the loop looks at the exit flag now and then instead.
            pollfd entries[2] = {{socketHandle, POLLIN, 0}, {wakeHandle, POLLIN, 0}};
            // With a wake handle the thread sleeps until data or a wake-up arrives; without one
            // only the first entry is passed, and the wait ends after 100 ms.
            const auto ready = ::poll (entries, wakeHandle >= 0 ? 2 : 1, wakeHandle >= 0 ? -1 : 100);

            if (ready < 0 && errno != EINTR)
                return;

            if (threadShouldExit())
                return;

            // When only one entry was polled, the second one's revents is still the zero it was
            // set to. An undrained counter would stay readable and make every later poll return at
            // once.
            if (ready > 0 && (entries[1].revents & POLLIN) != 0)
            {
                // A wake-up left over from an earlier stop.
                uint64_t count = 0;
                [[maybe_unused]] const auto drained = ::read (wakeHandle, &count, sizeof (count));
            }

            // Hang-up and error also lead to recv, whose result tells whether to end the loop;
            // skipping them would make poll return at once again and again.
            if (ready <= 0 || (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            const auto got = ::recv (socketHandle, buffer, sizeof (buffer), 0);

            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            // The device closed its end: nothing more will come, and its file says whether it is still there.
            if (got <= 0)
                return;

            // A read may end in the middle of a message; the parser keeps the part it has until
            // the next read. The clock's milliseconds become seconds, 2500 giving 2.5, and
            // messages from one read share that time.
            parser.feed (buffer, (size_t)got, juce::Time::getMillisecondCounterHiRes() * 0.001,
                         [this] (const juce::MidiMessage& message)
                         { callback.handleIncomingMidiMessage (nullptr, message); });
        }
    }

    const juce::MidiDeviceInfo info;
    const int socketHandle;
    const int wakeHandle;
    juce::MidiInputCallback& callback;

    // Used on the port's thread only.
    MidiStreamParser parser;
};

// Sends on the caller's thread, so a full socket makes the caller wait.
class LoopbackOutputPort final : public MidiOutputPort
{
public:
    LoopbackOutputPort (const juce::MidiDeviceInfo& portInfo, int connectedSocket)
        : info (portInfo), socketHandle (connectedSocket)
    {
    }

    ~LoopbackOutputPort() override { ::close (socketHandle); }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto* bytes = message.getRawData();
        auto left = (size_t)message.getRawDataSize();

        while (left > 0)
        {
            pollfd entry{socketHandle, POLLOUT, 0};
            const auto ready = ::poll (&entry, 1, sendTimeoutMs);

            if (ready < 0 && errno == EINTR)
                continue;

            // The socket may have room for only part of the message, so the send must not block on
            // the rest. If 1000 of 3000 bytes are taken, the remaining 2000 go back to the timed
            // poll.
            const auto sent =
                ready > 0 ? ::send (socketHandle, bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;

            if (sent < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            if (sent <= 0)
            {
                if (!failed)
                    juce::Logger::writeToLog ("MIDI " + info.name +
                                              ": the device no longer takes what is sent to it");

                // This only keeps the log line from repeating; a later message is still tried.
                failed = true;
                return;
            }

            bytes += sent;
            left -= (size_t)sent;
        }
    }

    void startBackgroundThread() override { backgroundThreadRunning = true; }
    void stopBackgroundThread() override { backgroundThreadRunning = false; }
    bool isBackgroundThreadRunning() const override { return backgroundThreadRunning; }

private:
    const juce::MidiDeviceInfo info;
    const int socketHandle;

    // Keeps the bytes of messages sent from different threads apart; guards failed too.
    std::mutex lock;
    bool failed = false;
    std::atomic<bool> backgroundThreadRunning{false};
};
} // namespace

//==============================================================================
juce::Array<juce::MidiDeviceInfo> MidiPorts::getAvailableInputs()
{
    juce::Array<juce::MidiDeviceInfo> ports;

    if (hasAlsaSequencer())
        ports = listAlsaPorts (true);

    ports.addArray (listLoopbackPorts (inputSuffix));
    return ports;
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::getAvailableOutputs()
{
    juce::Array<juce::MidiDeviceInfo> ports;

    if (hasAlsaSequencer())
        ports = listAlsaPorts (false);

    ports.addArray (listLoopbackPorts (outputSuffix));
    return ports;
}

std::unique_ptr<MidiInputPort> MidiPorts::openInput (const juce::String& identifier,
                                                     juce::MidiInputCallback* callback)
{
    // The ports keep the callback by reference, so it cannot be null.
    if (callback == nullptr)
        return nullptr;

    juce::MidiDeviceInfo loopback;

    // A loopback port that matches but does not connect ends the search; ALSA is not asked.
    if (findLoopbackPort (identifier, inputSuffix, loopback))
    {
        const int handle = connectTo (getLoopbackFolder().getChildFile (identifier));

        if (handle < 0)
            return nullptr;

        return std::make_unique<LoopbackInputPort> (loopback, handle, *callback);
    }

    auto port = std::make_unique<AlsaInputPort> (*callback);

    if (!hasAlsaSequencer() || !port->open (identifier))
        return nullptr;

    return port;
}

std::unique_ptr<MidiOutputPort> MidiPorts::openOutput (const juce::String& identifier)
{
    juce::MidiDeviceInfo loopback;

    if (findLoopbackPort (identifier, outputSuffix, loopback))
    {
        const int handle = connectTo (getLoopbackFolder().getChildFile (identifier));

        if (handle < 0)
            return nullptr;

        return std::make_unique<LoopbackOutputPort> (loopback, handle);
    }

    if (!hasAlsaSequencer())
        return nullptr;

    if (auto output = juce::MidiOutput::openDevice (juceAlsaIdentifierOf (identifier, false)))
        return std::make_unique<AlsaOutputPort> (std::move (output), identifier);

    return nullptr;
}

// Gives exactly one entry per input entry, in the same order; juceAlsaIdentifierOf() relies on
// this to use an index in both lists.
juce::Array<juce::MidiDeviceInfo> MidiPorts::withStableAlsaIdentifiers (
    const juce::Array<juce::MidiDeviceInfo>& juceList,
    const std::function<juce::String (const juce::String& juceIdentifier)>& clientNameOf)
{
    juce::Array<juce::MidiDeviceInfo> ports;
    juce::StringArray seen;

    for (const auto& port : juceList)
    {
        const auto client = clientNameOf (port.identifier);

        if (client.isEmpty())
        {
            ports.add (port);
            continue;
        }

        const auto base = "alsa:" + client + ":" + port.name;
        // Counts this port as the first and adds one for each earlier port of the same names. For
        // three ports named alike, repeat is 1, 2 and 3, giving the base itself, then " #2" and "
        // #3".
        int repeat = 1;

        for (const auto& earlier : seen)
            repeat += earlier == base ? 1 : 0;

        // The base goes in without its number; with it, a third port would find one match instead
        // of two and also get " #2".
        seen.add (base);
        ports.add ({port.name, repeat == 1 ? base : base + " #" + juce::String (repeat)});
    }

    return ports;
}

juce::File MidiPorts::getLoopbackFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_MIDI_LOOPBACK_DIR", {});

    // An empty variable counts as unset. A relative path is refused, as it would depend on the
    // current working directory.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

juce::File MidiPorts::getLoopbackInputFile (const juce::File& folder, const juce::String& deviceName)
{
    return folder.getChildFile (deviceName + inputSuffix);
}

juce::File MidiPorts::getLoopbackOutputFile (const juce::File& folder, const juce::String& deviceName)
{
    return folder.getChildFile (deviceName + outputSuffix);
}

} // namespace sv
