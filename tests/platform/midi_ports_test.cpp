/*
 * Checks that a MIDI byte stream is cut into whole messages, that socket files in a folder act as
 * MIDI ports, and that ALSA ports get identifiers that outlast a replug. Messages are turned into
 * byte vectors and then into hex text, so most checks compare readable strings. In the port tests
 * a DeviceEnd has to be listening before the port is opened; it then accepts the connection and
 * plays the device, while Received gathers what an input delivers. CapturedLog stands in for the
 * current JUCE logger during its lifetime, so log lines can be counted.
 */
#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>
#include <midi/sv_midi_ports.h>
#include <midi/sv_midi_stream_parser.h>

#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace midiportstest
{
using Bytes = std::vector<juce::uint8>;

Bytes bytesOf (const juce::MidiMessage& message)
{
    // Copies the bytes, because getRawData() points into the message and the result has to outlive
    // it.
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

juce::String hex (const Bytes& bytes)
{
    // JUCE puts a space between bytes by default, so a note-on reads "90 3c 64".
    return juce::String::toHexString (bytes.data(), (int)bytes.size());
}

juce::String hexList (const std::vector<Bytes>& messages)
{
    // The brackets keep message borders visible: two three-byte messages and one of six bytes give
    // different text. No messages give an empty string.
    juce::StringArray parts;

    for (const auto& message : messages)
        parts.add ("[" + hex (message) + "]");

    return parts.joinIntoString (" ");
}

/** Collects what juce::Logger is given, from any thread, while it lives. */
class CapturedLog : private juce::Logger
{
public:
    // The initialiser saves the old logger before the body replaces it. Captures that overlap must
    // end in reverse order, or a logger that is already gone would be put back.
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    // Returns a copy taken under the lock, so a caller can read it while other threads go on
    // logging.
    juce::StringArray lines() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return written;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        written.add (message);
    }

    juce::Logger* previous;
    mutable std::mutex lock;
    juce::StringArray written;
};

// One parser sees all the chunks, so a message split between two feeds depends on the state it
// keeps. Five bytes in chunks of 2 arrive as 2, 2 and 1. The chunk size must not be 0, or the loop
// would never advance.
std::vector<Bytes> parseInChunks (const Bytes& stream, size_t chunkSize)
{
    sv::MidiStreamParser parser ("test");
    std::vector<Bytes> messages;

    for (size_t start = 0; start < stream.size(); start += chunkSize)
        parser.feed (stream.data() + start, std::min (chunkSize, stream.size() - start), 0.0,
                     [&] (const juce::MidiMessage& message) { messages.push_back (bytesOf (message)); });

    return messages;
}

// The length counts the F0 and F7 framing bytes, so it must be at least 2. The filler 0x55 is
// below 0x80 and therefore plain data that cannot end the SysEx early.
Bytes sysExOfLength (size_t totalBytes)
{
    Bytes message (totalBytes, 0x55);
    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

//==============================================================================
TEST (MidiStreamParser, CutsTheStreamIntoCompleteMessagesHoweverItArrives)
{
    struct Case
    {
        const char* what;
        Bytes stream;
        std::vector<Bytes> expected;
    };

    // Expected messages stand in order of completion: the clock F8 precedes the SysEx around it,
    // which is complete only at F7. Data bytes with no status in force vanish, such as the 03
    // after the full F2 message, or the 3C 64 that follows F4.
    const Case cases[] = {
        {"running status repeats a note-on",
         {0x90, 0x3c, 0x64, 0x3e, 0x00},
         {{0x90, 0x3c, 0x64}, {0x90, 0x3e, 0x00}}},
        {"program changes take one data byte", {0xc0, 0x05, 0x06}, {{0xc0, 0x05}, {0xc0, 0x06}}},
        {"a SysEx frame",
         {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x01, 0xf7},
         {{0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x01, 0xf7}}},
        {"a clock inside a SysEx comes out alone",
         {0xf0, 0x01, 0xf8, 0x02, 0xf7},
         {{0xf8}, {0xf0, 0x01, 0x02, 0xf7}}},
        {"a clock inside a note-on keeps it whole", {0x90, 0x3c, 0xf8, 0x64}, {{0xf8}, {0x90, 0x3c, 0x64}}},
        {"a status byte cuts a SysEx, which is lost",
         {0xf0, 0x01, 0x02, 0x90, 0x3c, 0x64},
         {{0x90, 0x3c, 0x64}}},
        {"a second F0 starts over", {0xf0, 0x01, 0xf0, 0x02, 0xf7}, {{0xf0, 0x02, 0xf7}}},
        {"SysEx ends running status",
         {0x90, 0x3c, 0x64, 0xf0, 0xf7, 0x3c, 0x64},
         {{0x90, 0x3c, 0x64}, {0xf0, 0xf7}}},
        {"system common messages",
         {0xf2, 0x01, 0x02, 0x03, 0xf3, 0x05, 0xf6},
         {{0xf2, 0x01, 0x02}, {0xf3, 0x05}, {0xf6}}},
        {"undefined status and stray bytes give nothing",
         {0x3c, 0x64, 0xf7, 0x40, 0x90, 0x3c, 0x64, 0xf4, 0x3c, 0x64},
         {{0x90, 0x3c, 0x64}}},
        {"an unfinished message at the end waits", {0x90, 0x3c, 0x64, 0x80, 0x3c}, {{0x90, 0x3c, 0x64}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The whole stream in one feed is the baseline; chunks of 1, 2 and 3 bytes move the cuts
        // through status bytes, data bytes and SysEx bodies, and the result must be the same.
        for (const size_t chunkSize : {c.stream.size(), size_t (1), size_t (2), size_t (3)})
        {
            SCOPED_TRACE ("chunks of " + std::to_string (chunkSize));
            EXPECT_EQ (hexList (parseInChunks (c.stream, chunkSize)), hexList (c.expected));
        }
    }
}

TEST (MidiStreamParser, DropsAndLogsSysExLongerThanTheLimitAndGoesOn)
{
    const CapturedLog log;
    const auto largest = sysExOfLength (sv::MidiStreamParser::maxSysExBytes);
    const auto tooLong = sysExOfLength (sv::MidiStreamParser::maxSysExBytes + 1);

    // The message one byte over the limit comes first, so what follows shows that the parser
    // recovers. With a limit of 65536, the 66th chunk of 1000 holds both the end of the dropped
    // message and the start of the accepted one.
    Bytes stream = tooLong;
    stream.insert (stream.end(), largest.begin(), largest.end());
    stream.insert (stream.end(), {0x90, 0x3c, 0x64});

    const auto messages = parseInChunks (stream, 1000);

    // Stops the test here on a wrong count, since the next lines index both messages.
    ASSERT_EQ (messages.size(), 2u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two 64 KB vectors.
    EXPECT_TRUE (messages[0] == largest);
    EXPECT_EQ (hex (messages[1]), hex ({0x90, 0x3c, 0x64}));

    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("dropped a SysEx message longer than 65536 bytes")) << lines[0];
}

//==============================================================================

/** The device's end of a loopback port: a socket file that listens, accepting one connection. */
class DeviceEnd
{
public:
    explicit DeviceEnd (const juce::File& file, bool listening = true)
    {
        // The copy leaves out the terminating null; the zeroed address supplies it as long as the
        // path is shorter than sun_path.
        const auto path = file.getFullPathName();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.toRawUTF8(), (size_t)path.getNumBytesAsUTF8());
        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound = ::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

        // A socket file nobody listens on: connecting to it is refused, as when a device is busy.
        if (bound && listening)
            bound = ::listen (listener, 4) == 0;
    }

    ~DeviceEnd()
    {
        if (connection >= 0)
            ::close (connection);

        ::close (listener);
    }

    // Waits at most 20 seconds for a connection, so a port that never connects fails the test
    // instead of hanging it.
    bool accept()
    {
        pollfd entry{listener, POLLIN, 0};

        if (::poll (&entry, 1, 20000) != 1)
            return false;

        connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0;
    }

    // MSG_NOSIGNAL turns a closed connection into an error result instead of a SIGPIPE that would
    // end the test program. A partial send also counts as failure.
    bool send (const Bytes& bytes)
    {
        return ::send (connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }

    // A stream socket may hand over the bytes in pieces, so this reads on until it has count
    // bytes. It never takes more than asked for, and returns what it has on a timeout, an error or
    // a hang-up.
    Bytes receive (size_t count)
    {
        Bytes got;

        while (got.size() < count)
        {
            pollfd entry{connection, POLLIN, 0};

            if (::poll (&entry, 1, 20000) != 1)
                break;

            juce::uint8 buffer[256];
            const auto read = ::recv (connection, buffer, std::min (sizeof (buffer), count - got.size()), 0);

            if (read <= 0)
                break;

            got.insert (got.end(), buffer, buffer + read);
        }

        return got;
    }

    void hangUp()
    {
        ::close (connection);
        // Marks the connection as closed, so the destructor does not close the same descriptor
        // number again.
        connection = -1;
    }

    // True only once every requested setup step has worked: bind, and listen too unless the caller
    // declined it.
    bool bound = false;

private:
    int listener = -1;
    int connection = -1;
};

/** Records what an input delivers, and on which thread. */
class Received : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        messages.push_back (bytesOf (message));
        // Both flags latch: one message with a source, or one on the message thread, settles the
        // answer for good.
        sourceWasNull = sourceWasNull && source == nullptr;
        onMessageThread = onMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    juce::String text() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return hexList (messages);
    }

    // Starts out true, so it says something only after a message has arrived.
    bool sourceWasNull = true;
    bool onMessageThread = false;

private:
    mutable std::mutex lock;
    std::vector<Bytes> messages;
};

/** The loopback ports of a list, "name=identifier" each. */
juce::String describe (const juce::Array<juce::MidiDeviceInfo>& ports)
{
    // Leaves out ports without a loopback suffix, so MIDI hardware on the machine running the
    // tests does not change the result. The order of the list is kept and matters to the
    // comparisons.
    juce::StringArray described;

    for (const auto& port : ports)
        if (port.identifier.endsWith (".in") || port.identifier.endsWith (".out"))
            described.add (port.name + "=" + port.identifier);

    return described.joinIntoString (", ");
}

class LoopbackMidiPorts : public ::testing::Test
{
protected:
    // Must stay above loopbackDir, whose value is taken from this folder: members are built in
    // order of declaration and destroyed in reverse.
    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  folder.get().getFullPathName()};
};

TEST_F (LoopbackMidiPorts, ListsTheSocketsOfTheFolderWhileTheirFilesAreThere)
{
    DeviceEnd alpha (folder / "Alpha.in"), alphaOut (folder / "Alpha.out"), beta (folder / "Beta 2.in");
    ASSERT_TRUE (alpha.bound && alphaOut.bound && beta.bound);
    (folder / "Plain file.in").replaceWithText ("not a socket");

    EXPECT_EQ (describe (sv::MidiPorts::getAvailableInputs()),
               juce::String ("Alpha=Alpha.in, Beta 2=Beta 2.in"));
    EXPECT_EQ (describe (sv::MidiPorts::getAvailableOutputs()), juce::String ("Alpha=Alpha.out"));

    ::unlink ((folder / "Alpha.in").getFullPathName().toRawUTF8());
    // Alpha's socket is still open here; removing its file alone takes the port off the list.
    EXPECT_EQ (describe (sv::MidiPorts::getAvailableInputs()), juce::String ("Beta 2=Beta 2.in"));

    {
        const svtest::ScopedEnvironmentVariable unset ("SONIVAULT_MIDI_LOOPBACK_DIR", "");
        EXPECT_TRUE (describe (sv::MidiPorts::getAvailableInputs()).isEmpty());
        EXPECT_TRUE (describe (sv::MidiPorts::getAvailableOutputs()).isEmpty());
    }
}

TEST_F (LoopbackMidiPorts, AnInputDeliversCompleteMessagesOnItsOwnThreadWhileStarted)
{
    DeviceEnd device (folder / "Sampler.in");
    ASSERT_TRUE (device.bound);
    // Declared before the input, so that it is destroyed after it if an assertion leaves the test
    // early.
    Received received;

    auto input = sv::MidiPorts::openInput ("Sampler.in", &received);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getDeviceInfo().name, "Sampler");
    EXPECT_EQ (input->getDeviceInfo().identifier, "Sampler.in");
    // Accepting after openInput() on the same thread works because a connection to a listening
    // Unix socket completes once it is queued.
    ASSERT_TRUE (device.accept());

    input->start();
    ASSERT_TRUE (device.send ({0xf0, 0x00, 0x20}));
    // Ends the SysEx begun by the previous send and starts a note-on that the next one completes,
    // so neither message arrives in one piece.
    ASSERT_TRUE (device.send ({0x3c, 0x10, 0xf7, 0x90, 0x3c}));
    ASSERT_TRUE (device.send ({0x64}));

    const auto expected = juce::String ("[f0 00 20 3c 10 f7] [90 3c 64]");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return received.text() == expected; })) << received.text();
    input->stop();

    // Stopped and started again, it reads on where it left off.
    ASSERT_TRUE (device.send ({0x3e, 0x00}));
    // The two bytes sent while stopped wait in the socket. They carry no status byte, so getting
    // 90 3e 00 also shows that running status survives the stop.
    input->start();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return received.text() == expected + " [90 3e 00]"; }))
        << received.text();

    EXPECT_TRUE (received.sourceWasNull);
    EXPECT_FALSE (received.onMessageThread);

    // The device hanging up ends the reading; stopping and deleting afterwards is still fine.
    device.hangUp();
    input.reset();
}

TEST_F (LoopbackMidiPorts, AnOutputSendsTheMessageBytes)
{
    DeviceEnd device (folder / "Sampler.out");
    ASSERT_TRUE (device.bound);

    auto output = sv::MidiPorts::openOutput ("Sampler.out");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getDeviceInfo().name, "Sampler");
    ASSERT_TRUE (device.accept());

    const juce::uint8 frame[] = {0xf0, 0x00, 0x20, 0x3c, 0x10, 0x00, 0x01, 0xf7};
    // createSysExMessage() adds F0 and F7 itself, so only the six bytes between them are passed.
    output->sendMessageNow (juce::MidiMessage::createSysExMessage (frame + 1, 6));
    // The cast selects the overload taking a velocity of 0 to 127 rather than the float one.
    // Channel 1, note 60 and velocity 100 become 90 3c 64.
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));

    // Eight SysEx bytes and three note-on bytes make 11.
    EXPECT_EQ (hex (device.receive (11)), "f0 00 20 3c 10 00 01 f7 90 3c 64");

    // Nobody at the other end any more: the bytes are dropped, logged once, and nothing breaks.
    const CapturedLog log;
    device.hangUp();
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    EXPECT_EQ (log.lines().size(), 1) << log.lines().joinIntoString ("\n");
}

TEST_F (LoopbackMidiPorts, PortsThatAreNotThereOrRefuseDoNotOpen)
{
    DeviceEnd busy (folder / "Busy.in", false), busyOut (folder / "Busy.out", false);
    ASSERT_TRUE (busy.bound && busyOut.bound);
    Received received;

    // The file is listed, but the device does not take the connection.
    EXPECT_EQ (describe (sv::MidiPorts::getAvailableInputs()), juce::String ("Busy=Busy.in"));
    EXPECT_EQ (sv::MidiPorts::openInput ("Busy.in", &received), nullptr);
    EXPECT_EQ (sv::MidiPorts::openOutput ("Busy.out"), nullptr);

    // Only listed names open: an input's file is not an output, and no path leaves the folder.
    DeviceEnd other (folder.get().getSiblingFile ("outside.in"));
    EXPECT_EQ (sv::MidiPorts::openOutput ("Busy.in"), nullptr);
    // outside.in does listen, next to the folder, so a null result here comes from the name and
    // not from a refused connection.
    EXPECT_EQ (sv::MidiPorts::openInput ("../outside.in", &received), nullptr);
    EXPECT_EQ (sv::MidiPorts::openInput ("Missing.in", &received), nullptr);
    EXPECT_EQ (sv::MidiPorts::openOutput ("Missing.out"), nullptr);
    ::unlink (folder.get().getSiblingFile ("outside.in").getFullPathName().toRawUTF8());
}

TEST (AlsaMidiPorts, IdentifiersStayWhenTheSequencerAddressesChange)
{
    // The same instrument plugged in twice, at other sequencer addresses, beside a port whose
    // client has no name (it keeps JUCE's identifier).
    const std::map<juce::String, juce::String> clients{
        {"24", "Elektron Digitakt"}, {"28", "Elektron Digitakt"}, {"36", "Elektron Digitakt"}, {"40", "Elektron Digitakt"}};
    const auto clientOf = [&clients] (const juce::String& juceIdentifier)
    {
        // "24-1" is looked up as client "24". Client "14" is not in the map and gives an empty
        // name, which leaves "14-0" as the identifier.
        const auto found = clients.find (juceIdentifier.upToFirstOccurrenceOf ("-", false, false));
        return found != clients.end() ? found->second : juce::String();
    };

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> juceList; // name, identifier
        juce::String expected;
    };

    // The first two cases differ only in client number, 24 and then 28, and must give identical
    // identifiers. In the third, client and port names both coincide, so the later entry gets "
    // #2".
    const Case cases[] = {
        {"first plugged in",
         {{"Digitakt MIDI 1", "24-0"}, {"Digitakt MIDI 2", "24-1"}, {"Midi Through Port-0", "14-0"}},
         "Digitakt MIDI 1=alsa:Elektron Digitakt:Digitakt MIDI 1, Digitakt MIDI 2=alsa:Elektron Digitakt:Digitakt MIDI 2, "
         "Midi Through Port-0=14-0"},
        {"plugged in again",
         {{"Digitakt MIDI 1", "28-0"}, {"Digitakt MIDI 2", "28-1"}, {"Midi Through Port-0", "14-0"}},
         "Digitakt MIDI 1=alsa:Elektron Digitakt:Digitakt MIDI 1, Digitakt MIDI 2=alsa:Elektron Digitakt:Digitakt MIDI 2, "
         "Midi Through Port-0=14-0"},
        {"two of them",
         {{"Digitakt MIDI 1", "36-0"}, {"Digitakt MIDI 1", "40-0"}},
         "Digitakt MIDI 1=alsa:Elektron Digitakt:Digitakt MIDI 1, Digitakt MIDI 1=alsa:Elektron Digitakt:Digitakt MIDI 1 #2"},
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::MidiDeviceInfo> juceList;
        juce::StringArray described;

        for (const auto& [name, identifier] : c.juceList)
            juceList.add (juce::MidiDeviceInfo (name, identifier));

        // The client lookup is passed in, so the naming is tested on made-up lists without a
        // sequencer.
        for (const auto& port : sv::MidiPorts::withStableAlsaIdentifiers (juceList, clientOf))
            described.add (port.name + "=" + port.identifier);

        EXPECT_EQ (described.joinIntoString (", "), c.expected) << c.name;
    }
}

} // namespace midiportstest
