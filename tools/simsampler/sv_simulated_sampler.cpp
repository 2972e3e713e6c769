/*
 * Plays the device side of the Elektron MIDI RPC protocol over a loopback MIDI device. The start
 * method loads or creates the saved state and then gives the device a callback; from there
 * handleFrame decodes a frame, answer builds the reply body and bends it to the faults switched
 * on, and the encoded frame goes back through the device. One mutex guards the options, the state
 * and the reply sequence number. It is not recursive, so answer and saveState run with it held and
 * must not lock it again, while calls to the device are made outside it.
 */
#include "sv_simulated_sampler.h"

#include <elektron/sv_midi_rpc_message_types.h>

namespace sv
{

using Bytes = LoopbackMidiDevice::Bytes;

namespace
{
const char* const stateFileName = "simsampler-state.xml";

constexpr std::pair<SimulatedSampler::Fault, const char*> faultNames[] = {
    {SimulatedSampler::Fault::noReply, "no-reply"},
    {SimulatedSampler::Fault::lateReply, "late-reply"},
    {SimulatedSampler::Fault::wrongReplyClass, "wrong-reply-class"},
    {SimulatedSampler::Fault::truncatedBody, "truncated-body"},
    {SimulatedSampler::Fault::emptyBody, "empty-body"},
    {SimulatedSampler::Fault::countsBeyondBody, "counts-beyond-body"},
    {SimulatedSampler::Fault::inputInUse, "input-in-use"},
    {SimulatedSampler::Fault::outputInUse, "output-in-use"},
};

// Two bytes of the reply's own sequence number, two of the request's and one of the reply type.
// The body faults cut behind these bytes, so this must match what answer writes first.
constexpr int headerSize = 5;

/** Appends big-endian fields to a reply body, as the protocol writes them. */
struct BodyWriter
{
    void u8 (juce::uint8 value) { body.push_back (value); }

    // Highest byte first: 14400 (0x3840) is written as 00 00 38 40.
    void u32 (juce::uint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back ((juce::uint8) (value >> shift));
    }

    void u64 (juce::uint64 value)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            body.push_back ((juce::uint8) (value >> shift));
    }

    // The zero byte ends the string, as no length is written: "1.50" takes five bytes.
    void text (const std::string& value)
    {
        body.insert (body.end(), value.begin(), value.end());
        body.push_back (0);
    }

    // Refers to the caller's vector, so answer can read positions from the reply's size between
    // writes.
    Bytes& body;
};
} // namespace

// Must agree with the branches in answer: a type listed here without a branch there gets no reply.
const std::vector<juce::uint8> SimulatedSampler::answeredRequestIds = {
    elektron::MidiRpcPingRequest::typeId,      elektron::MidiRpcSoftwareVersionRequest::typeId,
    elektron::MidiRpcDeviceUIDRequest::typeId, elektron::MidiRpcStorageSpaceRequest::typeId,
    elektron::MidiRpcTempoReadRequest::typeId, elektron::MidiRpcTempoWriteRequest::typeId,
};

/** What the sampler keeps in its storage folder. */
struct SimulatedSampler::State
{
    // Zero means that no uid has been given yet; start then draws one.
    juce::uint32 uid = 0;
    // The tempo words in wire order, BPM times 120; the selector picks the one in force
    // (0: tempoB, 1: tempoA, 2: tempoC).
    juce::uint8 tempoSelector = 1;
    juce::uint32 tempoA = 120 * 120;
    juce::uint32 tempoB = 90 * 120;
    juce::uint32 tempoC = 100 * 120;
    // Nothing here changes this word or the next, so both are sent as zero and are left out of the
    // saved file.
    juce::uint32 tempoD = 0;
    juce::uint32 tempoE = 0;
    juce::File file;
};

juce::String SimulatedSampler::getFaultName (Fault fault)
{
    for (const auto& [known, name] : faultNames)
        if (known == fault)
            return name;

    return {};
}

// The match is exact, including case. An unknown name gives false and leaves the fault argument as
// it was.
bool SimulatedSampler::parseFaultName (const juce::String& name, Fault& fault)
{
    for (const auto& [known, knownName] : faultNames)
    {
        if (name == knownName)
        {
            fault = known;
            return true;
        }
    }

    return false;
}

SimulatedSampler::SimulatedSampler() = default;

SimulatedSampler::~SimulatedSampler()
{
    // The callback given to the device captures this object, so the device is stopped before any
    // member is destroyed.
    stop();
}

bool SimulatedSampler::start (const Options& optionsToUse, juce::String& error)
{
    // The folder is created when missing; an unset path is refused first, before anything is
    // created.
    if (optionsToUse.storageFolder == juce::File() ||
        (!optionsToUse.storageFolder.isDirectory() && !optionsToUse.storageFolder.createDirectory()))
    {
        error = "cannot use the storage folder \"" + optionsToUse.storageFolder.getFullPathName() + "\"";
        return false;
    }

    if (optionsToUse.loopbackFolder == juce::File())
    {
        error = "no loopback folder: set SONIVAULT_MIDI_LOOPBACK_DIR";
        return false;
    }

    {
        const std::lock_guard<std::mutex> hold (lock);
        options = optionsToUse;
        // Each start begins from the defaults and the file, so nothing in memory carries over from
        // an earlier run.
        state = std::make_unique<State>();
        state->file = options.storageFolder.getChildFile (stateFileName);

        // A missing or unreadable file gives null, and the defaults above stay in force.
        if (const auto saved = juce::parseXML (state->file))
        {
            state->uid = (juce::uint32)saved->getStringAttribute ("uid").getHexValue32();
            state->tempoSelector =
                (juce::uint8)saved->getIntAttribute ("tempoSelector", state->tempoSelector);
            // The tempo words are kept as text and read through a 64-bit value, so that the whole
            // unsigned 32-bit range survives; an integer attribute is signed. A missing attribute
            // keeps the default.
            state->tempoA = (juce::uint32)saved->getStringAttribute ("tempoA", juce::String (state->tempoA))
                                .getLargeIntValue();
            state->tempoB = (juce::uint32)saved->getStringAttribute ("tempoB", juce::String (state->tempoB))
                                .getLargeIntValue();
            state->tempoC = (juce::uint32)saved->getStringAttribute ("tempoC", juce::String (state->tempoC))
                                .getLargeIntValue();
        }

        if (state->uid == 0)
        {
            // Setting the lowest bit keeps the drawn number from being zero, which would count as
            // no uid at the next start. It is saved at once so that the device keeps its identity.
            state->uid = (juce::uint32)juce::Random::getSystemRandom().nextInt() | 1u;
            saveState();
        }
    }

    // Comes after the state is filled, because a frame may arrive as soon as the device runs and
    // answer reads the state without a null check.
    if (!device.start (
            optionsToUse.loopbackFolder, optionsToUse.portName,
            [this] (const Bytes& frame) { handleFrame (frame); }, error))
        return false;

    device.setRefusing (LoopbackMidiDevice::Port::input, optionsToUse.faults.count (Fault::inputInUse) > 0);
    device.setRefusing (LoopbackMidiDevice::Port::output, optionsToUse.faults.count (Fault::outputInUse) > 0);
    return true;
}

void SimulatedSampler::stop()
{
    device.stop();
}

// The two port faults act on the device itself and are passed on at once; the others are only
// looked up when the next frame is handled.
void SimulatedSampler::setFault (Fault fault, bool shouldBeOn)
{
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (shouldBeOn)
            options.faults.insert (fault);
        else
            options.faults.erase (fault);
    }

    if (fault == Fault::inputInUse)
        device.setRefusing (LoopbackMidiDevice::Port::input, shouldBeOn);
    else if (fault == Fault::outputInUse)
        device.setRefusing (LoopbackMidiDevice::Port::output, shouldBeOn);
}

void SimulatedSampler::setPingAnswer (juce::uint8 deviceType, std::vector<juce::uint8> supportedIds)
{
    const std::lock_guard<std::mutex> hold (lock);
    options.deviceType = deviceType;
    options.supportedIds = std::move (supportedIds);
}

// Each port is skipped only when the other one alone was named, so any remaining value unplugs
// both.
void SimulatedSampler::unplug (Ports ports)
{
    if (ports != Ports::output)
        device.unplug (LoopbackMidiDevice::Port::input);

    if (ports != Ports::input)
        device.unplug (LoopbackMidiDevice::Port::output);
}

int SimulatedSampler::getNumConnections (LoopbackMidiDevice::Port port) const
{
    return device.getNumConnections (port);
}

//==============================================================================
void SimulatedSampler::handleFrame (const Bytes& frame)
{
    const auto request = elektron::parseFrame (frame.data(), (int)frame.size());

    if (request == nullptr)
        return;

    // Counts every frame that parses, including those that get no reply below.
    ++requestsReceived;
    Bytes reply;
    int delayMs = 0;

    {
        const std::lock_guard<std::mutex> hold (lock);

        // The fault is tested first, so a request swallowed by it never reaches answer: a tempo
        // write is not stored and no sequence number is used up.
        if (options.faults.count (Fault::noReply) > 0 || !answer (request->getBody(), reply))
            return;

        if (options.faults.count (Fault::lateReply) > 0)
            delayMs = juce::jmax (1, options.lateReplyMs);
    }

    Bytes out;
    Elektron::VectorOutputStream stream (&out);
    Elektron::writeFrame (reply.data(), (int)reply.size(), stream);
    device.send (std::move (out), delayMs);
}

// Builds the unframed reply and carries out the request's effect on the state. False means that no
// reply is to be sent.
bool SimulatedSampler::answer (const Bytes& requestBody, Bytes& reply)
{
    auto typed = elektron::makeTypedMessage (std::make_shared<elektron::MidiRpcMessage> (requestBody));

    if (typed == nullptr)
        return false;

    const auto requestType = typed->getType();
    juce::uint8 replyType = (juce::uint8) (requestType + 128);
    // Where a count of the reply stands, for the fault that overstates it.
    int countPosition = -1;

    const auto sequenceNumber = nextSequenceNumber;
    // Runs from 65535 back to 1, leaving out 0.
    nextSequenceNumber = (juce::uint16) (nextSequenceNumber == 0xffff ? 1 : nextSequenceNumber + 1);

    reply.clear();
    BodyWriter write{reply};
    write.u8 ((juce::uint8) (sequenceNumber >> 8));
    write.u8 ((juce::uint8)sequenceNumber);
    write.u8 ((juce::uint8) (typed->getSeqNr() >> 8));
    write.u8 ((juce::uint8)typed->getSeqNr());
    write.u8 (replyType);

    if (dynamic_cast<const elektron::MidiRpcPingRequest*> (typed.get()) != nullptr)
    {
        write.u8 (options.deviceType);
        // The device type stands at index 5, so this is index 6. No other reply records a count
        // position.
        countPosition = (int)reply.size();
        // The count is one byte, so it and the copied ids are both capped at 255; the two limits
        // must stay the same for the count to match the list.
        write.u8 ((juce::uint8)juce::jmin ((size_t)255, options.supportedIds.size()));
        reply.insert (reply.end(), options.supportedIds.begin(),
                      options.supportedIds.begin() +
                          (std::ptrdiff_t)juce::jmin ((size_t)255, options.supportedIds.size()));
        write.text ("Simulated sampler");
    }
    else if (dynamic_cast<const elektron::MidiRpcSoftwareVersionRequest*> (typed.get()) != nullptr)
    {
        write.text ("1.50");
        write.text ("simulated " + options.portName.toStdString());
    }
    else if (dynamic_cast<const elektron::MidiRpcDeviceUIDRequest*> (typed.get()) != nullptr)
    {
        write.u32 (state->uid);
    }
    else if (const auto* storage = dynamic_cast<const elektron::MidiRpcStorageSpaceRequest*> (typed.get()))
    {
        // Selector 1 is the sample memory, 2 the drive; any other storage is not there.
        const bool known = storage->storageSelector == 1 || storage->storageSelector == 2;
        // 64 MiB for selector 1 and 1 GiB for selector 2; the second number sent is a quarter of
        // that, 16 MiB or 256 MiB. An unknown selector sends zeros in the same fields, so the
        // length does not change.
        const juce::uint64 size = storage->storageSelector == 1 ? 64ull << 20 : 1ull << 30;
        write.u8 (known ? 1 : 0);
        write.u64 (known ? size : 0);
        write.u64 (known ? size / 4 : 0);
    }
    else if (dynamic_cast<const elektron::MidiRpcTempoReadRequest*> (typed.get()) != nullptr)
    {
        write.u8 (state->tempoSelector);
        write.u32 (state->tempoA);
        write.u32 (state->tempoB);
        write.u32 (state->tempoC);
        write.u32 (state->tempoD);
        write.u32 (state->tempoE);
    }
    else if (const auto* tempo = dynamic_cast<const elektron::MidiRpcTempoWriteRequest*> (typed.get()))
    {
        // Indexed by selector, not in wire order: writing 14400 with selector 0 changes tempoB and
        // puts 120 BPM in force.
        juce::uint32* const selected[] = {&state->tempoB, &state->tempoA, &state->tempoC};
        const bool known = tempo->tempoSelector < 3;

        if (known)
        {
            // The tempo written becomes the one in force.
            *selected[tempo->tempoSelector] = tempo->tempo;
            state->tempoSelector = tempo->tempoSelector;
            saveState();
        }

        // An unknown selector changes nothing and is still answered, with 0.
        write.u8 (known ? 1 : 0);
    }
    else
    {
        return false;
    }

    // The faults are applied last, so a tempo write has already been stored even when its reply is
    // spoiled.
    const auto& faults = options.faults;

    if (faults.count (Fault::countsBeyondBody) > 0 && countPosition >= 0)
        reply[(size_t)countPosition] = 0xff;

    // Keeps the header and half of the rest, rounded down: a storage reply of 22 bytes becomes 5 +
    // 17 / 2 = 13.
    if (faults.count (Fault::truncatedBody) > 0)
        reply.resize ((size_t)headerSize + (reply.size() - headerSize) / 2);

    // Follows the truncation, so with both faults on the reply is empty behind its header.
    if (faults.count (Fault::emptyBody) > 0)
        reply.resize ((size_t)headerSize);

    // Only the type byte changes. A ping is answered as a software version and everything else as
    // a ping, so the type is wrong for each request.
    if (faults.count (Fault::wrongReplyClass) > 0)
        reply[4] = requestType == elektron::MidiRpcPingRequest::typeId
                       ? elektron::MidiRpcSoftwareVersionResponse::typeId
                       : elektron::MidiRpcPingResponse::typeId;

    return true;
}

// The caller holds the lock and has set the state's file. A failed write is only logged, and the
// values in memory stay in use.
void SimulatedSampler::saveState()
{
    juce::XmlElement saved ("SIMULATED_SAMPLER");
    saved.setAttribute ("uid", juce::String::toHexString ((int)state->uid));
    saved.setAttribute ("tempoSelector", (int)state->tempoSelector);
    saved.setAttribute ("tempoA", juce::String (state->tempoA));
    saved.setAttribute ("tempoB", juce::String (state->tempoB));
    saved.setAttribute ("tempoC", juce::String (state->tempoC));

    if (!saved.writeTo (state->file))
        juce::Logger::writeToLog ("simulated sampler: cannot write " + state->file.getFullPathName());
}

} // namespace sv
