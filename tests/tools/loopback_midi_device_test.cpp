/*
 * Drives a simulated MIDI device through the same port calls that a program makes. The fixture
 * points an environment variable at a temporary folder and starts the device there as "Sim", which
 * publishes the ports "Sim.in" and "Sim.out". What a test sends to an opened output comes back
 * through the device's frame handler, and what the device sends arrives at the callbacks of the
 * opened inputs. Both receivers gather hex text under a lock. Delivery is asynchronous, so the
 * tests pump messages until the text or a connection count is what they expect, and only then
 * check the rest.
 */
#include <simsampler/sv_loopback_midi_device.h>

#include "common/sv_scoped_environment.h"
#include "common/sv_test_support.h"

#include <midi/sv_midi_ports.h>

#include <mutex>
#include <thread>
#include <unistd.h>

namespace loopbackdevicetest
{
using Bytes = sv::LoopbackMidiDevice::Bytes;
using Port = sv::LoopbackMidiDevice::Port;

juce::String hex (const Bytes& bytes)
{
    return juce::String::toHexString (bytes.data(), (int)bytes.size());
}

/** What a program's input receives, as hex text, messages separated by " | ". */
class Received : public juce::MidiInputCallback
{
public:
    // The callback may run on a thread other than the test's, so it takes the same lock as text(),
    // which the test polls meanwhile.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        messages.add (juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
    }

    juce::String text() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return messages.joinIntoString (" | ");
    }

private:
    mutable std::mutex lock;
    juce::StringArray messages;
};

/** The device's received frames, and the thread they came on. */
struct Frames
{
    // The returned handler captures this, so the Frames object must outlive the device that holds
    // the handler.
    sv::LoopbackMidiDevice::FrameHandler handler()
    {
        return [this] (const Bytes& frame)
        {
            const std::lock_guard<std::mutex> hold (lock);
            frames.add (hex (frame));
            // Once set, the flag stays set: a single frame on the test's thread is enough to fail
            // the check, whatever thread later frames come on.
            onCallerThread = onCallerThread || std::this_thread::get_id() == callerThread;
        };
    }

    juce::String text() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return frames.joinIntoString (" | ");
    }

    int count() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return frames.size();
    }

    mutable std::mutex lock;
    juce::StringArray frames;
    // Taken when the object is built, which for the fixture happens on the thread that runs the
    // test.
    const std::thread::id callerThread = std::this_thread::get_id();
    bool onCallerThread = false;
};

// Joins the identifiers in the order the list gives them. No ports give an empty text, which the
// tests compare with after a stop or an unplug.
juce::String listed (const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray identifiers;

    for (const auto& port : ports)
        identifiers.add (port.identifier);

    return identifiers.joinIntoString (", ");
}

// createSysExMessage puts f0 and f7 around the data, so sysEx ({0x03}) travels as f0 03 f7.
juce::MidiMessage sysEx (std::initializer_list<juce::uint8> data)
{
    const Bytes bytes (data);
    return juce::MidiMessage::createSysExMessage (bytes.data(), (int)bytes.size());
}

class LoopbackMidiDeviceTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running against a device that did not start.
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (device.start (folder.get(), "Sim", frames.handler(), error)) << error;
    }

    /** Opens and starts a program input, and waits until the device has its connection. */
    std::unique_ptr<sv::MidiInputPort> openInput (Received& received, int connectionsThen)
    {
        // The result is null when the port does not open, and the caller has to check for it.
        auto input = sv::MidiPorts::openInput ("Sim.in", &received);

        if (input != nullptr)
        {
            input->start();
            // The expected number counts all connections of the port, so a test's second input
            // passes 2. Without the wait a test could send before the device has taken the
            // connection, and this input would miss the message.
            EXPECT_TRUE (svtest::pumpMessagesUntil (
                [&] { return device.getNumConnections (Port::input) == connectionsThen; }));
        }

        return input;
    }

    // The order of these members matters. The variable takes its value from the folder, and
    // destruction runs backwards: the device goes first, while the frames its handler writes to,
    // the variable and the folder still exist.
    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  folder.get().getFullPathName()};
    Frames frames;
    sv::LoopbackMidiDevice device;
};

TEST_F (LoopbackMidiDeviceTest, FramesFromEveryOutputReachTheHandlerAndWhatItSendsReachesEveryInput)
{
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "Sim.in");
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "Sim.out");

    Received first, second;
    auto inputA = openInput (first, 1);
    auto inputB = openInput (second, 2);
    auto outputA = sv::MidiPorts::openOutput ("Sim.out");
    auto outputB = sv::MidiPorts::openOutput ("Sim.out");
    ASSERT_TRUE (inputA && inputB && outputA && outputB);

    // Each connection is its own stream: a frame cut short on one is not completed by another.
    outputA->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    outputA->sendMessageNow (sysEx ({0x01, 0x02}));
    // f0 and one data byte without the closing f7, so the stream of outputB stops in the middle of
    // a frame.
    const juce::uint8 unfinished[] = {0xf0, 0x11};
    outputB->sendMessageNow (juce::MidiMessage (unfinished, 2, 0.0));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return frames.text() == "f0 01 02 f7"; })) << frames.text();
    outputA->sendMessageNow (sysEx ({0x03}));
    // The new f0 on outputB starts over: the pending f0 11 is dropped and the handler gets f0 04
    // f7.
    outputB->sendMessageNow (sysEx ({0x04}));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return frames.count() == 3; })) << frames.text();
    // Frames on two connections have no order between them, so either may come first.
    EXPECT_TRUE (frames.text() == "f0 01 02 f7 | f0 03 f7 | f0 04 f7" ||
                 frames.text() == "f0 01 02 f7 | f0 04 f7 | f0 03 f7")
        << frames.text();
    EXPECT_FALSE (frames.onCallerThread);

    // Two messages in one send: the inputs must split the bytes after f7 and deliver a SysEx and a
    // note on separately.
    device.send ({0xf0, 0x7e, 0xf7, 0x90, 0x3c, 0x64});
    const juce::String expected ("f0 7e f7 | 90 3c 64");
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return first.text() == expected && second.text() == expected; }))
        << first.text() << " / " << second.text();

    device.stop();
    EXPECT_FALSE ((folder / "Sim.in").exists());
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "");
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "");
}

TEST_F (LoopbackMidiDeviceTest, ADelayedSendLeavesOnlyWhenItIsDue)
{
    Received received;
    auto input = openInput (received, 1);
    ASSERT_NE (input, nullptr);

    // A delay far beyond any round trip keeps the outcome independent of load; a short one still leaves.
    device.send ({0xf0, 0x01, 0xf7}, 600000);
    device.send ({0xf0, 0x02, 0xf7}, 20);
    device.send ({0xf0, 0x03, 0xf7});

    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return received.text().contains ("f0 02 f7") && received.text().contains ("f0 03 f7"); }))
        << received.text();
    // This frame was sent first, so with its delay ignored it would be expected ahead of the
    // undelayed one that has just arrived.
    EXPECT_FALSE (received.text().contains ("f0 01 f7")) << received.text();
}

TEST_F (LoopbackMidiDeviceTest, ARefusingPortStaysListedButDoesNotOpenUntilItTakesConnectionsAgain)
{
    Received received, later;
    auto input = openInput (received, 1);
    ASSERT_NE (input, nullptr);

    device.setRefusing (Port::input, true);
    device.setRefusing (Port::output, true);
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "Sim.in");
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "Sim.out");
    EXPECT_EQ (sv::MidiPorts::openInput ("Sim.in", &later), nullptr);
    EXPECT_EQ (sv::MidiPorts::openOutput ("Sim.out"), nullptr);

    // The connection made before keeps receiving.
    device.send ({0xf0, 0x01, 0xf7});
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return received.text() == "f0 01 f7"; }))
        << received.text();

    device.setRefusing (Port::input, false);
    device.setRefusing (Port::output, false);
    // The count is 2 because the first input kept its connection while the port was refusing.
    EXPECT_NE (openInput (later, 2), nullptr);
    auto output = sv::MidiPorts::openOutput ("Sim.out");
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (sysEx ({0x05}));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return frames.text() == "f0 05 f7"; })) << frames.text();
}

TEST_F (LoopbackMidiDeviceTest, UnpluggingAPortRemovesItsFileAndClosesItsConnectionsOnly)
{
    Received received;
    auto input = openInput (received, 1);
    auto output = sv::MidiPorts::openOutput ("Sim.out");
    ASSERT_TRUE (input && output);

    device.unplug (Port::input);
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "");
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "Sim.out");
    EXPECT_EQ (device.getNumConnections (Port::input), 0);

    // The output still works: what it sends still arrives.
    output->sendMessageNow (sysEx ({0x06}));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return frames.text() == "f0 06 f7"; })) << frames.text();

    device.unplug (Port::output);
    EXPECT_EQ (listed (sv::MidiPorts::getAvailableOutputs()), "");
    EXPECT_EQ (device.getNumConnections (Port::output), 0);
    EXPECT_FALSE ((folder / "Sim.out").exists());
    // Sending into a connection the device has closed must do no harm and deliver nothing: the
    // last check still finds the earlier frame alone.
    output->sendMessageNow (sysEx ({0x07}));
    input.reset();
    output.reset();
    device.stop();
    EXPECT_EQ (frames.text(), "f0 06 f7");
}

TEST (LoopbackMidiDevice, ReplacesWhatAGoneDeviceLeftButNotAPortInUse)
{
    svtest::TempFolder folder;
    const svtest::ScopedEnvironmentVariable loopbackDir ("SONIVAULT_MIDI_LOOPBACK_DIR",
                                                         folder.get().getFullPathName());
    juce::String error;

    {
        // A device that ends without stopping (its process killed) leaves its socket files behind.
        sv::LoopbackMidiDevice gone;
        // The hard link made next gives the socket file a second name. Whatever the destructor
        // does to Sim.in, left.in remains, and renaming it back leaves a socket file with no
        // device behind it.
        ASSERT_TRUE (gone.start (folder.get(), "Sim", {}, error)) << error;
        ::link ((folder / "Sim.in").getFullPathName().toRawUTF8(),
                (folder / "left.in").getFullPathName().toRawUTF8());
    }
    ::rename ((folder / "left.in").getFullPathName().toRawUTF8(),
              (folder / "Sim.in").getFullPathName().toRawUTF8());
    ASSERT_EQ (listed (sv::MidiPorts::getAvailableInputs()), "Sim.in");

    sv::LoopbackMidiDevice device, second;
    // The leftover file is listed like a live port, yet start() must tell the two apart: it takes
    // over the dead one here and refuses the live one on the next line.
    EXPECT_TRUE (device.start (folder.get(), "Sim", {}, error)) << error;
    EXPECT_FALSE (second.start (folder.get(), "Sim", {}, error));
    EXPECT_TRUE (error.contains ("another device already publishes")) << error;

    for (const auto* name : {"", "../Sim", ".hidden"})
    {
        SCOPED_TRACE (name);
        // The ports of "Sim" are still in use here, so the message shows that the name itself was
        // the reason for the refusal.
        EXPECT_FALSE (second.start (folder.get(), name, {}, error));
        EXPECT_TRUE (error.startsWith ("not a port name")) << error;
    }

    // The failed starts left the first device's ports alone.
    Received received;
    EXPECT_NE (sv::MidiPorts::openInput ("Sim.in", &received), nullptr);
}
} // namespace loopbackdevicetest
