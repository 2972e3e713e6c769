#include "sv_midi_communicator.h"

#include <chrono>

namespace elektron::midi_rpc
{
namespace
{
bool isListed (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::MidiDeviceInfo& port)
{
    for (const auto& listed : ports)
        if (listed.name == port.name && listed.identifier == port.identifier)
            return true;

    return false;
}

juce::Array<juce::MidiDeviceInfo> readPorts (MidiCommunicator::Direction direction)
{
    return direction == MidiCommunicator::Direction::inputs ? sv::MidiPorts::getAvailableInputs()
                                                            : sv::MidiPorts::getAvailableOutputs();
}
} // namespace

//==============================================================================
MidiOutputStream::MidiOutputStream (sv::MidiOutputPort* outputToUse) : output (outputToUse)
{
    buffer.reserve (16384);
}

MidiOutputStream::~MidiOutputStream()
{
    flush();
}

bool MidiOutputStream::writeByte (std::uint8_t byte)
{
    const juce::ScopedLock hold (lock);
    buffer.push_back (byte);
    return true;
}

bool MidiOutputStream::writeBytes (const std::uint8_t* bytes, int length)
{
    const juce::ScopedLock hold (lock);

    if (length > 0)
        buffer.insert (buffer.end(), bytes, bytes + length);

    return true;
}

bool MidiOutputStream::flush()
{
    const juce::ScopedLock hold (lock);

    if (buffer.empty())
        return true;

    Elektron::padForSending (buffer);

    if (output != nullptr)
        output->sendMessageNow (juce::MidiMessage (buffer.data(), (int)buffer.size(), 0.0));

    buffer.clear();
    return true;
}

//==============================================================================
MidiCommunicator::MidiCommunicator (const juce::MidiDeviceInfo& inputToUse,
                                    const juce::MidiDeviceInfo& outputToUse)
    : requestedInput (inputToUse), requestedOutput (outputToUse)
{
    connect();
}

MidiCommunicator::~MidiCommunicator()
{
    juce::Logger::writeToLog ("Destroying MidiWorker");

    if (!closed.exchange (true))
    {
        stopTimer();
        close();
    }

    stopTimer();

    // A port watch that started before the timer stopped finishes under the lock.
    const std::lock_guard<std::recursive_mutex> hold (lock);
}

juce::Array<juce::MidiDeviceInfo> MidiCommunicator::getDevicesOnMessageThread (Direction direction,
                                                                               int limitMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return readPorts (direction);

    try
    {
        auto answer = std::make_shared<std::promise<juce::Array<juce::MidiDeviceInfo>>>();
        auto future = answer->get_future();

        // The reading may run long after this caller gave up: it owns its share of the promise.
        juce::MessageManager::callAsync ([answer, direction] { answer->set_value (readPorts (direction)); });

        const auto start = std::chrono::steady_clock::now();

        while (future.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready)
        {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (
                                    std::chrono::steady_clock::now() - start)
                                    .count();

            if (juce::Thread::currentThreadShouldExit() || messageManager->hasStopMessageBeenSent())
                return {};

            if (waited >= limitMs)
            {
                juce::Logger::writeToLog ("The message thread did not read the MIDI device list within " +
                                          juce::String (limitMs) + " ms; giving up");
                return {};
            }
        }

        return future.get();
    }
    catch (const std::exception& error)
    {
        juce::Logger::writeToLog ("Exception while getting MIDI device list from non-message thread. " +
                                  juce::String (error.what()));
        return {};
    }
}

void MidiCommunicator::connect()
{
    // Ports replaced here are stopped only after the lock is released (the guard is declared after
    // them, so it goes first, also when connect throws): stopping an input waits for its callback,
    // which may be waiting for the lock.
    std::unique_ptr<sv::MidiInputPort> previousInput;
    std::unique_ptr<sv::MidiOutputPort> previousOutput;

    const std::lock_guard<std::recursive_mutex> hold (lock);
    outputStream.reset();

    if (!isListed (getDevicesOnMessageThread (Direction::inputs), requestedInput))
        throw MidiRpcException ("Cannot find requested MidiInput port.");

    if (!isListed (getDevicesOnMessageThread (Direction::outputs), requestedOutput))
        throw MidiRpcException ("Cannot find requested MidiOutput port.");

    juce::Logger::writeToLog ("Opening MIDI input: name=" + requestedInput.name +
                              ", identifier=" + requestedInput.identifier);
    previousInput = std::move (input);
    input = sv::MidiPorts::openInput (requestedInput.identifier, this);

    if (input == nullptr)
    {
        juce::Logger::writeToLog ("Failed to open MIDI input");
        throw MidiRpcException ("Could not open MIDI input. May be in use by another application.");
    }

    input->start();

    juce::Logger::writeToLog ("Opening MIDI output: name=" + requestedOutput.name +
                              ", identifier=" + requestedOutput.identifier);
    previousOutput = std::move (output);
    output = sv::MidiPorts::openOutput (requestedOutput.identifier);

    if (output == nullptr)
    {
        juce::Logger::writeToLog ("Failed to open MIDI output");
        throw MidiRpcException ("Could not open MIDI output. May be in use by another application.");
    }

    if (!output->isBackgroundThreadRunning())
        output->startBackgroundThread();

    outputStream = std::make_unique<MidiOutputStream> (output.get());
    closed = false;

    // So that the ports are known to be there before anyone asks.
    timerCallback();
    startTimer (portWatchIntervalMs);
}

bool MidiCommunicator::isConnected()
{
    if (closed)
        return false;

    const std::lock_guard<std::recursive_mutex> hold (lock);
    return portsPresent && outputStream != nullptr;
}

void MidiCommunicator::close()
{
    closed = true;
    juce::Logger::writeToLog ("Closing connection.");

    {
        const std::lock_guard<std::recursive_mutex> hold (lock);
        outputStream.reset();
    }

    std::unique_ptr<sv::MidiOutputPort> closingOutput;
    {
        const std::lock_guard<std::recursive_mutex> hold (lock);
        closingOutput = std::move (output);
    }

    if (closingOutput != nullptr)
        closingOutput->stopBackgroundThread();

    closingOutput.reset();

    // Stopped outside the lock: a message being delivered holds it, and stop() waits for that.
    std::unique_ptr<sv::MidiInputPort> closingInput;
    {
        const std::lock_guard<std::recursive_mutex> hold (lock);
        closingInput = std::move (input);
    }

    if (closingInput != nullptr)
        closingInput->stop();
}

void MidiCommunicator::disconnect()
{
    if (closed.exchange (true))
        return;

    stopTimer();
    close();
}

bool MidiCommunicator::sendMidiMessage (const juce::MidiMessage& message)
{
    if (closed)
        return false;

    const std::lock_guard<std::recursive_mutex> hold (lock);

    if (output == nullptr)
        return false;

    output->sendMessageNow (message);
    return true;
}

void MidiCommunicator::send (PendingRequest& pending)
{
    if (closed || pending.request == nullptr)
        return;

    const std::lock_guard<std::recursive_mutex> hold (lock);

    if (outputStream == nullptr)
        return;

    const auto& body = pending.request->getBody();
    Elektron::writeFrame (body.data(), (int)body.size(), *outputStream);
    outputStream->flush();

    ++pending.sendCount;
    pending.waitCounter = 0;
}

void MidiCommunicator::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (closed)
        return;

    const std::lock_guard<std::recursive_mutex> hold (lock);
    const auto* bytes = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size < 1 || bytes[0] != 0xf0)
        return;

    // The empty SysEx messages that pad short frames to the 20 bytes a port needs are no package.
    if (size == 2 && bytes[1] == 0xf7)
        return;

    if (!Elektron::isFrame (bytes, size))
    {
        juce::Logger::writeToLog ("Malformed package");
        return;
    }

    auto typed = elektron::makeTypedMessage (elektron::parseFrame (bytes, size));

    if (typed == nullptr)
        return;

    callListeners (*typed);
}

void MidiCommunicator::timerCallback()
{
    if (closed)
        return;

    const std::unique_lock<std::recursive_mutex> hold (lock, std::try_to_lock);

    if (!hold.owns_lock())
        return;

    portsPresent = devicesStillPresent();
}

bool MidiCommunicator::devicesStillPresent()
{
    if (closed || input == nullptr)
        return false;

    return isListed (getDevicesOnMessageThread (Direction::inputs), input->getDeviceInfo()) &&
           output != nullptr &&
           isListed (getDevicesOnMessageThread (Direction::outputs), output->getDeviceInfo());
}
} // namespace elektron::midi_rpc
