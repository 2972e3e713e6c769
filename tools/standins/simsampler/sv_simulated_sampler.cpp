/*
 * Plays a sampler at the far end of a loopback MIDI device: a SysEx frame that parses as a request
 * is answered from state kept under a storage folder. Control runs on the device's thread from
 * handleFrame() to answer(), which writes the reply header, answers the simple queries itself and
 * passes the rest to answerMemory(), answerStorage() and answerDrive() in turn. The configured
 * faults bend that reply, either inside a handler or once the body is finished, before it is
 * framed and sent. One lock guards the options, open files, load jobs, memory and tempos; the
 * answering methods expect it to be held already. start() has to fill in the state before it opens
 * the device, because the first request may arrive at once.
 */
#include "sv_simulated_sampler.h"

#include "sv_demo_sounds.h"

#include <elektron/sv_midi_rpc_message_types.h>
#include <elektron/sv_sample_file.h>
#include <elektron/sv_sample_hash.h>
#include <elektron/sv_sysex_frame.h>

namespace sv
{

using Bytes = LoopbackMidiDevice::Bytes;

namespace
{
// Holds the uid and the tempos as XML in the storage folder; the sample memory is saved in a JSON
// file of its own.
const char* const stateFileName = "simsampler-state.xml";

// Read in both directions, by getFaultName() and parseFaultName(). A fault without a row here has
// an empty name and cannot be chosen by name.
constexpr std::pair<SimulatedSampler::Fault, const char*> faultNames[] = {
    {SimulatedSampler::Fault::noReply, "no-reply"},
    {SimulatedSampler::Fault::lateReply, "late-reply"},
    {SimulatedSampler::Fault::wrongReplyClass, "wrong-reply-class"},
    {SimulatedSampler::Fault::truncatedBody, "truncated-body"},
    {SimulatedSampler::Fault::emptyBody, "empty-body"},
    {SimulatedSampler::Fault::countsBeyondBody, "counts-beyond-body"},
    {SimulatedSampler::Fault::inputInUse, "input-in-use"},
    {SimulatedSampler::Fault::outputInUse, "output-in-use"},
    {SimulatedSampler::Fault::badChecksumOnce, "bad-checksum-once"},
    {SimulatedSampler::Fault::badChecksumAlways, "bad-checksum-always"},
    {SimulatedSampler::Fault::emptyPayload, "empty-payload"},
    {SimulatedSampler::Fault::wrongHandleEcho, "wrong-handle-echo"},
    {SimulatedSampler::Fault::wrongOffsetEcho, "wrong-offset-echo"},
    {SimulatedSampler::Fault::writeRefusedOnce, "write-refused-once"},
    {SimulatedSampler::Fault::writeRefusedAlways, "write-refused-always"},
    {SimulatedSampler::Fault::jobNeverEnds, "job-never-ends"},
    {SimulatedSampler::Fault::jobFails, "job-fails"},
    {SimulatedSampler::Fault::noLastChunk, "no-last-chunk"},
    {SimulatedSampler::Fault::wrongCloseSize, "wrong-close-size"},
    {SimulatedSampler::Fault::osChecksumRefused, "os-checksum-refused"},
    {SimulatedSampler::Fault::osGivesUp, "os-gives-up"},
    {SimulatedSampler::Fault::osOffsetPastImage, "os-offset-past-image"},
    {SimulatedSampler::Fault::ramSlotSkipped, "ram-slot-skipped"},
    {SimulatedSampler::Fault::pathLookupFails, "path-lookup-fails"},
};

// The bytes answer() writes ahead of a body: two of the reply's own sequence number, two of the
// request's and one of reply type. The faults that shorten a reply leave these in place.
constexpr int headerSize = 5;

/** Appends big-endian fields to a reply body, as the protocol writes them. */
struct BodyWriter
{
    void u8 (juce::uint8 value) { body.push_back (value); }

    // High byte first: 0x1234 is appended as 0x12, 0x34.
    void u16 (juce::uint16 value)
    {
        body.push_back ((juce::uint8) (value >> 8));
        body.push_back ((juce::uint8)value);
    }

    void u32 (juce::uint32 value)
    {
        // The shift is signed so that the loop ends once it drops below 0. The cast keeps the low
        // eight bits of each shifted value, so 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back ((juce::uint8) (value >> shift));
    }

    void u64 (juce::uint64 value)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            body.push_back ((juce::uint8) (value >> shift));
    }

    // The closing zero byte is the only mark of where the text ends, so an empty text still takes
    // one byte and the fields after it stay in place.
    void text (const std::string& value)
    {
        body.insert (body.end(), value.begin(), value.end());
        body.push_back (0);
    }

    // Refers to the caller's reply, which has to outlive the writer. Each handler makes a writer
    // of its own over the same vector and so carries on behind the header already there.
    Bytes& body;
};
} // namespace

// answer() picks its handler from the message itself and does not consult this list, so the two
// are kept in step by hand when a request is added or dropped.
const std::vector<juce::uint8> SimulatedSampler::answeredRequestIds = {
    elektron::MidiRpcPingRequest::typeId,
    elektron::MidiRpcSoftwareVersionRequest::typeId,
    elektron::MidiRpcDeviceUIDRequest::typeId,
    elektron::MidiRpcStorageSpaceRequest::typeId,
    elektron::MidiRpcTempoReadRequest::typeId,
    elektron::MidiRpcTempoWriteRequest::typeId,
    // The drives: directories, lookups, files by handle (sample drive, then raw drive).
    16,
    17,
    18,
    32,
    33,
    34,
    35,
    40,
    48,
    49,
    54,
    64,
    65,
    70,
    20,
    21,
    22,
    36,
    37,
    39,
    56,
    51,
    52,
    55,
    67,
    68,
    71,
    // The sample memory: list, clear, assign, compaction.
    elektron::MidiRpcFsSampleListRamRequest::typeId,
    elektron::MidiRpcFsSampleClearRamRequest::typeId,
    elektron::MidiRpcFsSampleAssignRequest::typeId,
    elektron::MidiRpcFsSampleMemoryCompactionRequest::typeId,
    // The OS upgrade, and the data storage: listing, reads, writes and the path operations.
    80,
    81,
    82,
    83,
    84,
    85,
    86,
    87,
    88,
    89,
    90,
    91,
    92,
    93,
    94,
};

/** A file open by handle: what is read is loaded at the open; what is written is kept here until
    the close.
*/
struct SimulatedSampler::OpenFile
{
    // Drive files and data items share one table of handles. This flag keeps a read from using a
    // handle opened for writing, and the other way round.
    bool forWriting = false;
    juce::File file;
    // For a file being written, the size promised at the open. The close stores the file only if
    // that many bytes arrived and the close names the same size.
    juce::uint32 announcedSize = 0;
    juce::MemoryBlock bytes;
    // Data items: read in chunks of this size.
    bool dataItem = false;
    // Set, to at least 1, when a data item is opened for reading; it stays 0 for other files.
    juce::uint32 chunkSize = 0;
};

/** What the sampler keeps in its storage folder. */
struct SimulatedSampler::State
{
    // 0 stands for no uid yet and makes start() draw one and save it.
    juce::uint32 uid = 0;
    // The tempo words in wire order, BPM times 120; the selector picks the one in force
    // (0: tempoB, 1: tempoA, 2: tempoC).
    juce::uint8 tempoSelector = 1;
    // 120 BPM times 120 gives 14400 on the wire; the 90 BPM of tempoB gives 10800.
    juce::uint32 tempoA = 120 * 120;
    juce::uint32 tempoB = 90 * 120;
    juce::uint32 tempoC = 100 * 120;
    // Reported by a tempo read but not saved, so this one and tempoE are back at 0 after a start.
    juce::uint32 tempoD = 0;
    juce::uint32 tempoE = 0;
    // Set by start() before anything is loaded; saveState() writes to it.
    juce::File file;
};

// Gives an empty string for a fault that has no row in the table.
juce::String SimulatedSampler::getFaultName (Fault fault)
{
    for (const auto& [known, name] : faultNames)
        if (known == fault)
            return name;

    return {};
}

// The name has to match exactly, case included. When none does, fault keeps the value it came
// with.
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

// The device is stopped first because its handler uses the members that are destroyed next.
SimulatedSampler::~SimulatedSampler()
{
    stop();
}

// Works in a fixed order: check the folders, load the saved state, write the demo state if it is
// due, then open the ports. A failure in the folder checks returns before the current options and
// state are touched.
bool SimulatedSampler::start (const Options& optionsToUse, juce::String& error)
{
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
        // The braces release the lock before writeDemoState() below, which takes the same lock
        // itself; holding it across that call would block this thread for good.
        const std::lock_guard<std::mutex> hold (lock);
        options = optionsToUse;
        state = std::make_unique<State>();
        state->file = options.storageFolder.getChildFile (stateFileName);

        // With no readable file the defaults of State stand. A file that lacks an attribute keeps
        // the default for that tempo, while a missing uid reads as 0 and is drawn anew below.
        if (const auto saved = juce::parseXML (state->file))
        {
            state->uid = (juce::uint32)saved->getStringAttribute ("uid").getHexValue32();
            state->tempoSelector =
                (juce::uint8)saved->getIntAttribute ("tempoSelector", state->tempoSelector);
            // Tempos are stored as decimal text and read as 64-bit numbers, since an unsigned
            // 32-bit value above 0x7fffffff does not fit a plain int.
            state->tempoA = (juce::uint32)saved->getStringAttribute ("tempoA", juce::String (state->tempoA))
                                .getLargeIntValue();
            state->tempoB = (juce::uint32)saved->getStringAttribute ("tempoB", juce::String (state->tempoB))
                                .getLargeIntValue();
            state->tempoC = (juce::uint32)saved->getStringAttribute ("tempoC", juce::String (state->tempoC))
                                .getLargeIntValue();
        }

        for (const bool raw : {false, true})
            getDriveFolder (raw).createDirectory();

        // Handles and load jobs do not survive a restart. The counters that number them are not
        // reset here.
        openFiles.clear();
        assignJobs.clear();
        // Needs the options set above, which give the number of slots and tracks and the folder to
        // read from.
        loadMemory();
        demoWanted = options.demo;

        if (state->uid == 0)
        {
            // Setting the lowest bit rules out 0, which would read as no uid at the next start. A
            // draw of 0 becomes 1, and a draw of 6 becomes 7.
            state->uid = (juce::uint32)juce::Random::getSystemRandom().nextInt() | 1u;
            saveState();
        }
    }

    // A demo sampler starts from its demo state once; what is done to it afterwards is kept.
    if (demoWanted && getDriveFolder (false).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
        writeDemoState();

    // Opened last, because from here on handleFrame() can run on the device's thread and reads the
    // state prepared above.
    if (!device.start (
            optionsToUse.loopbackFolder, optionsToUse.portName,
            [this] (const Bytes& frame) { handleFrame (frame); }, error))
        return false;

    // Applied once the ports are published, so a port in use still shows its file. Passing false
    // matters too: it sets the port to accept connections.
    device.setRefusing (LoopbackMidiDevice::Port::input, optionsToUse.faults.count (Fault::inputInUse) > 0);
    device.setRefusing (LoopbackMidiDevice::Port::output, optionsToUse.faults.count (Fault::outputInUse) > 0);
    return true;
}

void SimulatedSampler::stop()
{
    // Only the device ends here. The slots, tracks and open files stay as they are and can still
    // be inspected afterwards.
    device.stop();
}

void SimulatedSampler::setFault (Fault fault, bool shouldBeOn)
{
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (shouldBeOn)
            options.faults.insert (fault);
        else
            options.faults.erase (fault);
    }

    // These two faults act on connections instead of replies, so they have to reach the device as
    // well as the set of faults.
    if (fault == Fault::inputInUse)
        device.setRefusing (LoopbackMidiDevice::Port::input, shouldBeOn);
    else if (fault == Fault::outputInUse)
        device.setRefusing (LoopbackMidiDevice::Port::output, shouldBeOn);
}

// Changes what a ping reports from the next request on. Leaving an id out does not stop the
// request from being answered, since the handlers do not look at this list.
void SimulatedSampler::setPingAnswer (juce::uint8 deviceType, std::vector<juce::uint8> supportedIds)
{
    const std::lock_guard<std::mutex> hold (lock);
    options.deviceType = deviceType;
    options.supportedIds = std::move (supportedIds);
}

void SimulatedSampler::unplug (Ports ports)
{
    // Each test excludes the one value that names just the other port, so a value that names
    // neither port alone unplugs both.
    if (ports != Ports::output)
        device.unplug (LoopbackMidiDevice::Port::input);

    if (ports != Ports::input)
        device.unplug (LoopbackMidiDevice::Port::output);
}

// Takes no lock, so that the handlers, which run with the lock held, can call it.
juce::File SimulatedSampler::getDriveFolder (bool raw) const
{
    return options.storageFolder.getChildFile (raw ? "raw" : "sample");
}

// Counts drive files and data items together, open for reading or for writing, which shows whether
// a client has closed what it opened.
int SimulatedSampler::getNumOpenFiles() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return (int)openFiles.size();
}

int SimulatedSampler::getNumConnections (LoopbackMidiDevice::Port port) const
{
    return device.getNumConnections (port);
}

//==============================================================================
void SimulatedSampler::handleFrame (const Bytes& frame)
{
    // Counted before parsing, so the bytes of a frame that turns out not to be a request are
    // included.
    wireBytesReceived += frame.size();
    const auto request = elektron::parseFrame (frame.data(), (int)frame.size());

    if (request == nullptr)
        return;

    // Counts every request that parsed, including those that go unanswered below.
    ++requestsReceived;
    Bytes reply;
    int delayMs = 0;

    {
        // Held while the reply is built and released before it is framed and sent. The delay is
        // read in here as well, because it comes from the options.
        const std::lock_guard<std::mutex> hold (lock);

        if (options.faults.count (Fault::noReply) > 0 || !answer (request->getBody(), reply))
            return;

        // The device delays a message only for a value above 0, so a configured 0 is raised to 1
        // to keep the reply late.
        if (options.faults.count (Fault::lateReply) > 0)
            delayMs = juce::jmax (1, options.lateReplyMs);
    }

    Bytes out;
    Elektron::VectorOutputStream stream (&out);
    Elektron::writeFrame (reply.data(), (int)reply.size(), stream);
    // The framed size is added once per reply, however many connections are there to receive it.
    wireBytesSent += out.size();
    device.send (std::move (out), delayMs);
}

// Builds the whole unframed reply and returns false when nothing should be sent. The caller holds
// the lock. The body is completed first and the faults that spoil any kind of reply are applied at
// the end, so the handlers need not know of them.
bool SimulatedSampler::answer (const Bytes& requestBody, Bytes& reply)
{
    auto typed = elektron::makeTypedMessage (std::make_shared<elektron::MidiRpcMessage> (requestBody));

    if (typed == nullptr)
        return false;

    const auto requestType = typed->getType();
    // A reply's type is its request's plus 128, so request 16 is answered with type 144.
    juce::uint8 replyType = (juce::uint8) (requestType + 128);
    // Where a count of the reply stands, for the fault that overstates it.
    int countPosition = -1;

    const auto sequenceNumber = nextSequenceNumber;
    // Counts up to 0xffff and goes on with 1, leaving out 0. The number is used up even when the
    // request then gets no answer.
    nextSequenceNumber = (juce::uint16) (nextSequenceNumber == 0xffff ? 1 : nextSequenceNumber + 1);

    reply.clear();
    BodyWriter write{reply};
    write.u8 ((juce::uint8) (sequenceNumber >> 8));
    write.u8 ((juce::uint8)sequenceNumber);
    // Echoes the request's own number, which lets the client match the reply to its request.
    write.u8 ((juce::uint8) (typed->getSeqNr() >> 8));
    write.u8 ((juce::uint8)typed->getSeqNr());
    write.u8 (replyType);

    if (dynamic_cast<const elektron::MidiRpcPingRequest*> (typed.get()) != nullptr)
    {
        write.u8 (options.deviceType);
        // The header fills positions 0 to 4 and the device type position 5, so the count stands at
        // 6. Other replies leave countPosition at -1 and are passed over by the fault that
        // overstates it.
        countPosition = (int)reply.size();
        // The count is one byte, so the list is cut to match: of 300 ids, 255 are announced and
        // the first 255 follow.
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
        // Fixed figures that do not follow what is stored: 64 MiB for selector 1 and 1 GiB for
        // selector 2. The second value sent is a quarter of that, 16 MiB or 256 MiB.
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
        // Indexed by the selector of the request, so the order is B, A, C and not the order of the
        // tempo read reply. Selectors of 3 and above are stopped below before they reach the
        // array.
        juce::uint32* const selected[] = {&state->tempoB, &state->tempoA, &state->tempoC};
        const bool known = tempo->tempoSelector < 3;

        if (known)
        {
            // The tempo written becomes the one in force.
            *selected[tempo->tempoSelector] = tempo->tempo;
            state->tempoSelector = tempo->tempoSelector;
            saveState();
        }

        write.u8 (known ? 1 : 0);
    }
    else if (!answerMemory (*typed, reply) && !answerStorage (*typed, reply) && !answerDrive (*typed, reply))
    {
        // None of the three handlers knew the request. The header already in reply is abandoned
        // and handleFrame() sends nothing.
        return false;
    }

    const auto& faults = options.faults;

    // Comes before the two faults that shorten the reply, while the remembered position is certain
    // to lie inside it.
    if (faults.count (Fault::countsBeyondBody) > 0 && countPosition >= 0)
        reply[(size_t)countPosition] = 0xff;

    // Halves the body and spares the header, rounding down: a body of 20 bytes keeps 10, and a
    // body of a single byte loses it.
    if (faults.count (Fault::truncatedBody) > 0)
        reply.resize ((size_t)headerSize + (reply.size() - headerSize) / 2);

    if (faults.count (Fault::emptyBody) > 0)
        reply.resize ((size_t)headerSize);

    // Position 4 is the reply type. A ping gets the software version's type and everything else
    // the ping's, so the type is wrong for either; the body stays that of the real answer.
    if (faults.count (Fault::wrongReplyClass) > 0)
        reply[4] = requestType == elektron::MidiRpcPingRequest::typeId
                       ? elektron::MidiRpcSoftwareVersionResponse::typeId
                       : elektron::MidiRpcPingResponse::typeId;

    return true;
}

//==============================================================================
namespace
{
/** The drive's file for a device path, or nothing for a path that would leave the drive ("..",
    ".", a backslash). Separators are "/"; repeated ones and a leading one are ignored.
*/
std::optional<juce::File> resolveDrivePath (const juce::File& root, const std::string& devicePath)
{
    // A path with no parts, such as "/", yields the root itself, so callers that create, replace
    // or delete compare the result with the root first.
    auto resolved = root;

    for (const auto& part : juce::StringArray::fromTokens (juce::String (devicePath.c_str()), "/", ""))
    {
        if (part.isEmpty())
            continue;

        // getChildFile() would follow ".." upwards, so such parts are turned down before it sees
        // them. One bad part rejects the whole path.
        if (part == "." || part == ".." || part.containsChar ('\\'))
            return std::nullopt;

        // Goes down one level per part, so "/kits//a.wav" becomes the file a.wav in the root's
        // folder kits.
        resolved = resolved.getChildFile (part);
    }

    return resolved;
}

// The one hash used for file info, lookup by hash and memory entries, so a value from one can be
// compared with the others. finalize() has to come before hashValue is read.
std::uint32_t contentHash (const juce::MemoryBlock& bytes)
{
    elektron::midi_rpc::SampleHash hash;
    hash.update ((const std::uint8_t*)bytes.getData(), bytes.getSize());
    hash.finalize();
    return hash.hashValue;
}

/** The device path of a file of the drive, with a leading "/". */
std::string drivePathOf (const juce::File& root, const juce::File& file)
{
    return ("/" + file.getRelativePathFrom (root)).toStdString();
}

// Decides which drive folder answerDrive() works in. An id left out here is served from the sample
// drive.
bool isRawDriveRequest (std::uint8_t type)
{
    switch (type)
    {
        case 20:
        case 21:
        case 22:
        case 36:
        case 37:
        case 39:
        case 56:
        case 51:
        case 52:
        case 55:
        case 67:
        case 68:
        case 71:
            return true;
        default:
            return false;
    }
}
} // namespace

// Handles files, folders and handles on both drives, telling requests apart by type number. The
// caller holds the lock and has written the header. Returning true means a reply is ready, a
// refusal included; false means the type is not one of the drive's.
bool SimulatedSampler::answerDrive (const elektron::MidiRpcMessage& request, Bytes& reply)
{
    BodyWriter write{reply};
    const auto type = request.getType();
    // Chosen once for the whole request. This is why the sample and raw ids of an operation, such
    // as 16 and 20, can share a branch below.
    const auto root = getDriveFolder (isRawDriveRequest (type));
    // Not const, because the faults that strike once remove themselves when they have been used.
    auto& faults = options.faults;
    const auto has = [&faults] (Fault fault) { return faults.count (fault) > 0; };

    // Answers a found flag, the size and the content hash. The file is read whole to hash it; a
    // path that leads to no readable file gives three zeros.
    const auto fileInfo = [&] (const std::string& path)
    {
        const auto file = resolveDrivePath (root, path);
        juce::MemoryBlock bytes;
        const bool found = !has (Fault::pathLookupFails) && file.has_value() && file->existsAsFile() &&
                           file->loadFileAsData (bytes);
        write.u8 (found ? 1 : 0);
        write.u32 (found ? (juce::uint32)bytes.getSize() : 0);
        write.u32 (found ? contentHash (bytes) : 0);
    };

    if (const auto* listing = dynamic_cast<const elektron::bodies::Path*> (&request);
        listing != nullptr && (type == 16 || type == 20))
    {
        const auto folder = resolveDrivePath (root, listing->path);

        // A path that is not a folder is answered with no entries, so a client sees the same reply
        // as for an empty folder.
        if (folder.has_value() && folder->isDirectory())
        {
            auto children = folder->findChildFiles (juce::File::findFilesAndDirectories, false);
            // The directory search promises no order, so sorting by name keeps the listing the
            // same from one request to the next.
            std::sort (children.begin(), children.end(),
                       [] (const juce::File& a, const juce::File& b)
                       { return a.getFileName() < b.getFileName(); });

            for (const auto& child : children)
            {
                write.u32 (child.isDirectory() ? 0 : (juce::uint32)child.getSize());
                write.u32 (0);
                write.u8 (0);
                write.u8 (child.isDirectory() ? 'D' : 'F');
                write.text (child.getFileName().toStdString());
            }
        }

        return true;
    }

    // Three operations with the same one-byte answer: 17 and 21 make a folder, 18 and 22 remove an
    // empty folder, 32 and 36 delete a file.
    if (type == 17 || type == 21 || type == 18 || type == 22 || type == 32 || type == 36)
    {
        const auto& path = dynamic_cast<const elektron::bodies::Path&> (request).path;
        const auto target = resolveDrivePath (root, path);
        bool ok = false;

        // The drive's root itself is never made, deleted or removed.
        if (target.has_value() && *target != root)
        {
            // createDirectory() would make missing parents too, so the parent is checked first and
            // a folder is made one level at a time.
            if (type == 17 || type == 21)
                ok = !target->exists() && target->getParentDirectory().isDirectory() &&
                     target->createDirectory();
            else if (type == 18 || type == 22)
                ok = target->isDirectory() &&
                     target->getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0 &&
                     target->deleteFile();
            else
                ok = target->existsAsFile() && target->deleteFile();
        }

        write.u8 (ok ? 1 : 0);
        return true;
    }

    if (type == 33 || type == 37)
    {
        const auto& paths = dynamic_cast<const elektron::bodies::TwoPaths&> (request);
        const auto from = resolveDrivePath (root, paths.sourcePath);
        const auto to = resolveDrivePath (root, paths.destinationPath);
        // moveFileTo() replaces a file that is in the way, so an existing destination is refused
        // beforehand. Folders are refused as a source, and the destination's folder has to exist.
        const bool ok = from.has_value() && to.has_value() && from->existsAsFile() && !to->exists() &&
                        to->getParentDirectory().isDirectory() && from->moveFileTo (*to);
        write.u8 (ok ? 1 : 0);
        return true;
    }

    if (type == 34 || type == 40 || type == 56)
    {
        fileInfo (dynamic_cast<const elektron::bodies::Path&> (request).path);
        return true;
    }

    if (type == 35 || type == 39)
    {
        const auto& wanted = dynamic_cast<const elektron::bodies::HashAndSize&> (request);

        for (const auto& file : root.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;

            // The size is compared first because it needs no reading; only files of the right size
            // are loaded and hashed. Among files with the same content, the first one found is
            // reported.
            if ((juce::uint32)file.getSize() == wanted.size && file.loadFileAsData (bytes) &&
                contentHash (bytes) == wanted.hash)
            {
                write.u8 (1);
                write.u32 (0);
                write.u32 (0);
                write.text (drivePathOf (root, file));
                return true;
            }
        }

        // A miss carries the same four fields as a hit, so the client can read both in one way.
        write.u8 (0);
        write.u32 (0);
        write.u32 (0);
        write.text ("");
        return true;
    }

    if (type == 48 || type == 51)
    {
        const auto file = resolveDrivePath (root, dynamic_cast<const elektron::bodies::Path&> (request).path);
        OpenFile opened;

        if (!file.has_value() || !file->existsAsFile() || !file->loadFileAsData (opened.bytes))
        {
            write.u8 (3); // no such file
            write.u32 (0);
            write.u32 (0);
            return true;
        }

        // Taken only after the file has loaded, so a failed open uses up no handle. Later reads
        // come from the loaded bytes, even if the file on the drive changes meanwhile.
        const auto handle = nextHandle++;
        opened.file = *file;
        opened.announcedSize = (juce::uint32)opened.bytes.getSize();
        write.u8 (1);
        write.u32 (handle);
        write.u32 (opened.announcedSize);
        openFiles[handle] = std::move (opened);
        return true;
    }

    if (type == 49 || type == 52)
    {
        const auto handle = dynamic_cast<const elektron::bodies::Handle&> (request).handle;

        // The reply is the same whether or not the handle was known. A handle open for writing is
        // left alone, since ending it here would drop the bytes received so far.
        if (const auto found = openFiles.find (handle); found != openFiles.end() && !found->second.forWriting)
            openFiles.erase (found);

        write.u32 (0);
        write.u32 (0);
        return true;
    }

    if (type == 54 || type == 55)
    {
        const auto& query = dynamic_cast<const elektron::bodies::ReadFileQuery&> (request);
        const auto found = openFiles.find (query.handle);
        // The sum is made in 64 bits. In 32 bits an offset of 0xfffffff0 with a length of 0x20
        // would wrap to 0x10 and pass for a range inside the file.
        const bool readable = found != openFiles.end() && !found->second.forWriting &&
                              (juce::uint64)query.offset + query.length <= found->second.bytes.getSize();

        if (!readable)
        {
            write.u8 (0);
            write.u32 (query.handle);
            write.u32 (0);
            write.text ("no such handle or range");
            return true;
        }

        const auto* start = (const std::uint8_t*)found->second.bytes.getData() + query.offset;
        auto checksum = Elektron::rpcChecksum (start, query.length);

        if (has (Fault::badChecksumOnce) || has (Fault::badChecksumAlways))
        {
            // Flipping one bit is enough to make the checksum differ from that of the data. The
            // next line ends the fault if it was to strike once and has no effect on the lasting
            // one.
            checksum ^= 1u;
            faults.erase (Fault::badChecksumOnce);
        }

        // Sends a length of 0 and no data, while the checksum remains that of the range asked for.
        const bool empty = has (Fault::emptyPayload);
        write.u8 (1);
        write.u32 (has (Fault::wrongHandleEcho) ? query.handle + 1 : query.handle);
        write.u32 (0);
        write.u32 (empty ? 0 : query.length);
        write.u32 (has (Fault::wrongOffsetEcho) ? query.offset + 1 : query.offset);
        write.u32 (checksum);

        if (!empty)
            reply.insert (reply.end(), start, start + query.length);

        return true;
    }

    if (type == 64 || type == 67)
    {
        const auto& open = dynamic_cast<const elektron::bodies::SizeAndPath&> (request);
        const auto file = resolveDrivePath (root, open.path);
        // The file itself may exist already and is then replaced at the close; its folder has to
        // be there. Nothing is created on the drive at this point.
        const bool ok = file.has_value() && *file != root && !file->isDirectory() &&
                        file->getParentDirectory().isDirectory();
        // A refused open answers handle 0 and leaves the counter where it was.
        const auto handle = ok ? nextHandle++ : 0;

        if (ok)
        {
            OpenFile opened;
            opened.forWriting = true;
            opened.file = *file;
            opened.announcedSize = open.size;
            openFiles[handle] = std::move (opened);
        }

        write.u8 (ok ? 1 : 0);
        write.u32 (handle);
        return true;
    }

    if (type == 70 || type == 71)
    {
        const auto& chunk = dynamic_cast<const elektron::bodies::WriteFileQuery&> (request);
        const auto found = openFiles.find (chunk.handle);
        juce::String error;
        // Set for a checksum mismatch and for the refusal faults, but not for an unknown handle or
        // a chunk out of range, where sending the same chunk again would fail again.
        bool retry = false;

        // The handle has to be checked first, because the range check further down reads the entry
        // it leads to.
        if (found == openFiles.end() || !found->second.forWriting)
            error = "no such handle";
        else if (chunk.data.size() != chunk.length ||
                 Elektron::rpcChecksum (chunk.data.data(), chunk.data.size()) != chunk.checksum)
            error = "checksum mismatch", retry = true;
        else if ((juce::uint64)chunk.offset + chunk.length > found->second.announcedSize ||
                 chunk.offset > found->second.bytes.getSize())
            error = "beyond the announced size";
        else if (has (Fault::writeRefusedOnce) || has (Fault::writeRefusedAlways))
            error = "write refused", retry = true, faults.erase (Fault::writeRefusedOnce);

        if (error.isNotEmpty())
        {
            write.u8 (0);
            write.u32 (0);
            write.text (error.toStdString());
            write.u8 (retry ? 1 : 0);
            write.u32 (1);
            return true;
        }

        auto& bytes = found->second.bytes;
        // A chunk may start no further than the bytes held, so no gap can arise. With 100 bytes
        // held and 300 announced, offset 100 and length 50 grow the file to 150; offset 0 and
        // length 50 overwrite the start and keep 100; offset 120 has been refused above.
        bytes.setSize (std::max<size_t> (bytes.getSize(), chunk.offset + chunk.length));
        bytes.copyFrom (chunk.data.data(), (int)chunk.offset, chunk.data.size());
        write.u8 (1);
        write.u32 (0);
        return true;
    }

    if (type == 65 || type == 68)
    {
        const auto& close = dynamic_cast<const elektron::bodies::HandleAndSize&> (request);
        const auto found = openFiles.find (close.handle);
        bool ok = false;

        if (found != openFiles.end() && found->second.forWriting)
        {
            // Refers to the entry in the table, so the entry may be erased only after the last use
            // of it.
            const auto& written = found->second;
            // Only a complete file reaches the drive, and never half-replaced: it is written
            // beside its place and moved there.
            if (close.size == written.announcedSize && written.bytes.getSize() == written.announcedSize)
            {
                const auto temporary = written.file.getSiblingFile (written.file.getFileName() + ".part");
                // (JUCE deletes a file replaced with no bytes, so an empty one is created.)
                const bool stored =
                    written.bytes.getSize() == 0
                        ? temporary.deleteFile() && temporary.create().wasOk()
                        : temporary.replaceWithData (written.bytes.getData(), written.bytes.getSize());
                ok = stored && temporary.moveFileTo (written.file);
                // Clears up the temporary file if the move failed; after a successful move there
                // is nothing left to delete.
                temporary.deleteFile();
            }

            // The handle ends with the close even if nothing was stored, so a client that failed
            // has to open and send the file again.
            openFiles.erase (found);
        }

        write.u8 (ok ? 1 : 0);
        write.u32 (0);
        write.u32 (0);
        return true;
    }

    return false;
}

// Rewrites the whole file with the uid and the tempos a client can set. The caller holds the lock.
void SimulatedSampler::saveState()
{
    juce::XmlElement saved ("SIMULATED_SAMPLER");
    // Hex keeps all 32 bits through the signed conversion, and getHexValue32() in start() reads
    // the same bits back.
    saved.setAttribute ("uid", juce::String::toHexString ((int)state->uid));
    saved.setAttribute ("tempoSelector", (int)state->tempoSelector);
    saved.setAttribute ("tempoA", juce::String (state->tempoA));
    saved.setAttribute ("tempoB", juce::String (state->tempoB));
    saved.setAttribute ("tempoC", juce::String (state->tempoC));

    // A failed write is logged and nothing more: the request is still answered, and the change
    // lasts until the next start.
    if (!saved.writeTo (state->file))
        juce::Logger::writeToLog ("simulated sampler: cannot write " + state->file.getFullPathName());
}

//==============================================================================
namespace
{
// The slots and tracks of the sample memory, kept apart from the uid and tempos.
const char* const memoryFileName = "simsampler-ram.json";

// withSlot picks the field that differs: tracks record the slot they play, slots record whether
// they are in use. The order of the list is the numbering, so no index is stored.
juce::var memoryEntriesToVar (const std::vector<SimulatedSampler::MemoryEntry>& entries, bool withSlot)
{
    juce::Array<juce::var> list;

    for (const auto& entry : entries)
    {
        // The object is reference counted, and the var made from it below takes it over, so it is
        // not deleted here.
        auto* object = new juce::DynamicObject();
        object->setProperty ("hash", juce::String::toHexString ((int)entry.hash));
        // Stored as a 64-bit number, because a size above 0x7fffffff would turn negative as a
        // plain int.
        object->setProperty ("size", (juce::int64)entry.size);

        if (withSlot)
            object->setProperty ("ramSlot", (int)entry.ramSlot);
        else
            object->setProperty ("used", entry.used);

        object->setProperty ("assignOption", (int)entry.assignOption);

        list.add (juce::var (object));
    }

    return list;
}

void memoryEntriesFromVar (const juce::var& saved, std::vector<SimulatedSampler::MemoryEntry>& entries)
{
    if (const auto* list = saved.getArray())
    {
        // The options and not the file decide how many entries there are. With 128 saved and 64
        // configured, the last 64 are ignored; with 64 saved and 128 configured, the rest keep the
        // values they had.
        for (int i = 0; i < juce::jmin ((int)entries.size(), list->size()); ++i)
        {
            const auto& item = list->getReference (i);
            auto& entry = entries[(size_t)i];
            // A field missing from the file falls back to 0 or false. That is the normal case for
            // "used" in tracks and "ramSlot" in slots, which memoryEntriesToVar() leaves out.
            entry.hash = (juce::uint32)item.getProperty ("hash", "0").toString().getHexValue32();
            entry.size = (juce::uint32) (juce::int64)item.getProperty ("size", 0);
            entry.used = (bool)item.getProperty ("used", false);
            entry.ramSlot = (juce::uint16) (int)item.getProperty ("ramSlot", 0);
            entry.assignOption = (juce::uint8) (int)item.getProperty ("assignOption", 0);
        }
    }
}
} // namespace

/** A sample load: it ends, done or failed, after its polls; what it loads goes into memory then. */
struct SimulatedSampler::AssignJob
{
    // How many more polls are answered as still running before one ends the job.
    int pollsLeft = 0;
    juce::uint32 hash = 0;
    juce::uint32 size = 0;
    // False when a track is assigned from what its slot already holds; hash and size then stay 0
    // and are not used.
    bool loadsSample = true;
    // Numbered from 1 and checked against the slots before the job is stored, so the end of the
    // job can index with it directly.
    juce::uint16 ramSlot = 0;
    // 255 stands for no track. There are at most 255 tracks, numbered 0 to 254, so it cannot be
    // mistaken for one.
    int track = 255;
    juce::uint8 option = 0;
};

// Returns a copy made under the lock, so the caller can read it while requests go on. Entry 0 is
// slot 1.
std::vector<SimulatedSampler::MemoryEntry> SimulatedSampler::getRamSlots() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return ramSlots;
}

// Also a copy made under the lock. Tracks are numbered from 0, unlike slots.
std::vector<SimulatedSampler::MemoryEntry> SimulatedSampler::getTracks() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return tracks;
}

void SimulatedSampler::loadMemory()
{
    // The limit keeps slot numbers at 0xfffe or below, because 0xffff in a list request asks for
    // all slots. The tracks are limited to 255 so that the number 255 stays free for no track.
    ramSlots.assign ((size_t)juce::jlimit (0, 0xfffe, options.numRamSlots), {});
    tracks.assign ((size_t)juce::jlimit (0, 255, options.numTracks), {});
    // A missing or unreadable file yields no lists, and the freshly emptied slots and tracks stay
    // as they are.
    const auto saved = juce::JSON::parse (options.storageFolder.getChildFile (memoryFileName));
    memoryEntriesFromVar (saved.getProperty ("slots", {}), ramSlots);
    memoryEntriesFromVar (saved.getProperty ("tracks", {}), tracks);
}

// Slots count from 1, so slot 1 goes to entry 0; a number out of range changes nothing and returns
// false. Tracks that already play the slot keep the hash and size they had.
bool SimulatedSampler::setRamSlot (int slot, const MemoryEntry& entry)
{
    const std::lock_guard<std::mutex> hold (lock);

    if (slot < 1 || slot > (int)ramSlots.size())
        return false;

    ramSlots[(size_t)slot - 1] = entry;
    saveMemory();
    return true;
}

// Empties the memory, writes the demo sounds to the sample drive and loads the first of them.
// Takes the lock itself, so it must not be called with the lock held. Returns the paths written; a
// sound that cannot be encoded or stored is passed over and missing from them.
juce::StringArray SimulatedSampler::writeDemoState()
{
    const std::lock_guard<std::mutex> hold (lock);
    const auto root = getDriveFolder (false);
    juce::StringArray paths;
    int loaded = 0;

    for (auto& slot : ramSlots)
        slot = {};

    for (auto& track : tracks)
        track = {};

    for (const auto& sound : makeDemoSounds())
    {
        std::vector<std::uint8_t> bytes;
        const int count = (int)sound.samples.size();

        if (!elektron::midi_rpc::encodeSampleFile (sound.samples, bytes, count, 48000,
                                                   elektron::midi_rpc::sample_file::noLoopType, 0, count - 1)
                 .success)
            continue;

        const auto file = resolveDrivePath (root, sound.drivePath.toStdString());

        if (!file.has_value() || !file->getParentDirectory().createDirectory() ||
            !file->replaceWithData (bytes.data(), bytes.size()))
            continue;

        paths.add (sound.drivePath);
        juce::MemoryBlock block (bytes.data(), bytes.size());
        const MemoryEntry entry{contentHash (block), (juce::uint32)bytes.size(), true, 0};

        // Up to four sounds are loaded, fewer if there are fewer slots or tracks. loaded rises
        // only for sounds that were stored, so one passed over leaves no empty slot between the
        // others.
        if (loaded < 4 && loaded < (int)ramSlots.size() && loaded < (int)tracks.size())
        {
            ramSlots[(size_t)loaded] = entry;
            // The track index counts from 0 and the slot number from 1: the first sound goes to
            // track 0 and slot 1, the second to track 1 and slot 2.
            tracks[(size_t)loaded] = {entry.hash, entry.size, false, (juce::uint16)(loaded + 1)};
            ++loaded;
        }
    }

    saveMemory();
    return paths;
}

// Writes both lists in full after a change; the caller holds the lock. A failed write is logged
// and the change stays in force in memory.
void SimulatedSampler::saveMemory()
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("slots", memoryEntriesToVar (ramSlots, false));
    object->setProperty ("tracks", memoryEntriesToVar (tracks, true));
    const auto file = options.storageFolder.getChildFile (memoryFileName);

    if (!file.replaceWithText (juce::JSON::toString (juce::var (object))))
        juce::Logger::writeToLog ("simulated sampler: cannot write " + file.getFullPathName());
}

// Lists, clears and assigns RAM slots and answers compaction. The caller holds the lock and has
// written the header; false passes the request on to the next handler.
bool SimulatedSampler::answerMemory (const elektron::MidiRpcMessage& request, Bytes& reply)
{
    BodyWriter write{reply};
    const auto has = [this] (Fault fault) { return options.faults.count (fault) > 0; };
    const auto isSlot = [this] (int slot) { return slot >= 1 && slot <= (int)ramSlots.size(); };

    if (const auto* range = dynamic_cast<const elektron::MidiRpcFsSampleListRamRequest*> (&request))
    {
        // A range is half-open: slot h alone is asked for as h, h + 1.
        const bool all = range->fromSlot == 0xffff && range->toSlot == 0xffff;
        // The range is cut to the slots that exist, with slot 0 raised to 1. With 128 slots, 5 to
        // 6 lists slot 5 alone, and 120 to 200 lists the nine slots 120 to 128.
        const int first = all ? 1 : juce::jmax (1, (int)range->fromSlot);
        const int end = all ? (int)ramSlots.size() + 1 : juce::jmin ((int)ramSlots.size() + 1, (int)range->toSlot);
        // Applies to a full listing that contains slot 3. Without that condition the count below
        // would be one short of the entries sent.
        const bool skipThird = all && has (Fault::ramSlotSkipped) && end > 3;
        // The count goes ahead of the entries and has to equal what the loop writes. A reversed
        // range, such as 10 to 5, would give -5; it is sent as 0 and the loop does not run.
        write.u32 ((juce::uint32)juce::jmax (0, end - first - (skipThird ? 1 : 0)));

        for (int slot = first; slot < end; ++slot)
        {
            if (skipThird && slot == 3)
                continue;

            const auto& entry = ramSlots[(size_t)slot - 1];
            write.u32 (entry.hash);
            write.u32 (entry.size);
            write.u16 ((juce::uint16)slot);
            write.u8 (entry.used ? 1 : 0);
        }

        // The tracks follow in full even when a single slot was asked for.
        write.u32 ((juce::uint32)tracks.size());

        for (const auto& track : tracks)
        {
            write.u32 (track.hash);
            write.u32 (track.size);
            write.u16 (track.ramSlot);
        }

        return true;
    }

    if (const auto* clear = dynamic_cast<const elektron::MidiRpcFsSampleClearRamRequest*> (&request))
    {
        // The slots are gathered first so that all of them can be checked before any is emptied.
        std::vector<int> toClear;

        if (clear->clearMode == 1)
            for (int slot = 1; slot <= (int)ramSlots.size(); ++slot)
                toClear.push_back (slot);
        else
            for (const auto slot : clear->slots)
                toClear.push_back (slot);

        // One unknown slot refuses the whole request and leaves the memory as it was. The text
        // names the first one met.
        for (const auto slot : toClear)
        {
            if (!isSlot (slot))
            {
                write.u8 (0);
                write.text ("No such RAM slot " + std::to_string (slot));
                return true;
            }
        }

        for (const auto slot : toClear)
        {
            ramSlots[(size_t)slot - 1] = {};

            // A track cannot go on playing a slot that is now empty, so it is reset too. A track
            // with nothing assigned holds slot 0, which is no slot number and so does not match.
            for (auto& track : tracks)
                if (track.ramSlot == slot)
                    track = {};
        }

        saveMemory();
        write.u8 (1);
        return true;
    }

    if (const auto* assign = dynamic_cast<const elektron::MidiRpcFsSampleAssignRequest*> (&request))
    {
        // The status is 1 while a job runs, 2 when it is done and 3 when it failed; a refusal has
        // 0 for both ok and status.
        const auto answerJob = [&] (std::uint8_t ok, std::uint8_t status, juce::uint32 jobId)
        {
            write.u8 (ok);
            write.u8 (status);
            write.u32 (jobId);
        };

        // Mode 3 asks after a job already started; the other modes start one. Memory changes here,
        // at the poll that ends the job, and not when the job is accepted.
        if (assign->assignMode == 3)
        {
            const auto job = assignJobs.find (assign->jobId);

            // A job that has ended is no longer in the table, so asking for it again is answered
            // like an id that was never given out.
            if (job == assignJobs.end())
            {
                answerJob (0, 0, assign->jobId);
                return true;
            }

            // With pollsLeft at 2, the first two polls report running and the third ends the job;
            // with 0 the first poll ends it. While the fault is on the count is not touched, so
            // the job resumes where it stood once the fault is cleared.
            if (has (Fault::jobNeverEnds) || job->second.pollsLeft-- > 0)
            {
                answerJob (1, 1, assign->jobId);
                return true;
            }

            // Copied because erasing the entry takes the job with it.
            const auto finished = job->second;
            assignJobs.erase (job);

            if (has (Fault::jobFails))
            {
                answerJob (1, 3, assign->jobId);
                return true;
            }

            if (finished.loadsSample)
            {
                ramSlots[(size_t)finished.ramSlot - 1] = {finished.hash, finished.size, true, 0, finished.option};
            }

            if (finished.track >= 0 && finished.track < (int)tracks.size())
            {
                // Read after the load above, so the track takes the sample just loaded, or what
                // the slot holds now if nothing was loaded. A track of 255 fails the range test
                // and only the slot changes.
                const auto& slot = ramSlots[(size_t)finished.ramSlot - 1];
                tracks[(size_t)finished.track] = {slot.hash, slot.size, false, finished.ramSlot, finished.option};
            }

            saveMemory();
            answerJob (1, 2, assign->jobId);
            return true;
        }

        AssignJob job;
        job.ramSlot = (juce::uint16)assign->ramSlot;
        // A negative track becomes 255, so there is one value for no track from here on.
        job.track = assign->track < 0 ? 255 : assign->track;
        job.option = assign->assignOption;
        const bool trackKnown = job.track == 255 || job.track < (int)tracks.size();
        bool found = isSlot (assign->ramSlot) && trackKnown;

        if (found && assign->assignMode == 2)
        {
            // From the slot as it is: nothing to load, and an empty slot cannot be played.
            job.loadsSample = false;
            // An empty slot is refused now, so no job is started for it.
            found = ramSlots[(size_t)job.ramSlot - 1].used;
        }
        else if (found)
        {
            const auto root = getDriveFolder (false);
            std::optional<juce::MemoryBlock> bytes;

            if (assign->assignMode == 0)
            {
                const auto file = resolveDrivePath (root, assign->path);
                juce::MemoryBlock loaded;

                if (file.has_value() && file->existsAsFile() && file->loadFileAsData (loaded))
                    bytes = std::move (loaded);
            }
            else
            {
                // Searches the sample drive for a file with the wanted size and hash, reading only
                // those whose size fits.
                for (const auto& file : root.findChildFiles (juce::File::findFiles, true))
                {
                    juce::MemoryBlock loaded;

                    if (file.getSize() == (juce::int64)assign->size && file.loadFileAsData (loaded) &&
                        contentHash (loaded) == assign->hash)
                    {
                        bytes = std::move (loaded);
                        break;
                    }
                }
            }

            found = bytes.has_value();

            if (found)
            {
                // The memory records only a sample's hash and size, so the loaded bytes are not
                // kept beyond this point.
                job.hash = contentHash (*bytes);
                job.size = (juce::uint32)bytes->getSize();
            }
        }

        if (!found)
        {
            answerJob (0, 0, 0);
            return true;
        }

        // Ids go from 0xffffffff back to 1. 0 is left out because a refusal reports it in place of
        // an id.
        const auto jobId = nextJobId;
        nextJobId = nextJobId == 0xffffffffu ? 1 : nextJobId + 1;
        job.pollsLeft = juce::jmax (0, options.assignPollsRunning);
        assignJobs[jobId] = job;
        // The job is reported as running even when it has no polls left to wait, so a client needs
        // at least one poll to learn how it ended.
        answerJob (1, 1, jobId);
        return true;
    }

    if (dynamic_cast<const elektron::MidiRpcFsSampleMemoryCompactionRequest*> (&request) != nullptr)
    {
        // What compaction reports is the device's own; here it is the number of slots in use.
        juce::uint32 used = 0;

        for (const auto& slot : ramSlots)
            used += slot.used ? 1 : 0;

        write.u8 (1);
        write.u32 (used);
        return true;
    }

    return false;
}
//==============================================================================
bool SimulatedSampler::answerStorage (const elektron::MidiRpcMessage& request, Bytes& reply)
{
    BodyWriter write{reply};
    const auto has = [this] (Fault fault) { return options.faults.count (fault) > 0; };
    // The data storage lies beside the two drive folders. It is not made at the start but when it
    // is first listed or written to.
    const auto root = options.storageFolder.getChildFile ("data");
    // Writes status 0 and the reason. The caller still returns true, since a refusal is a reply;
    // false would hand the request to answerDrive() with this body already begun.
    const auto refuse = [&] (const std::string& why)
    {
        write.u8 (0);
        write.text (why);
    };

    if (const auto* open = dynamic_cast<const elektron::MidiRpcDataReadOpenRequest*> (&request))
    {
        const auto file = resolveDrivePath (root, open->path);
        OpenFile item;

        if (!file.has_value() || !file->existsAsFile() || !file->loadFileAsData (item.bytes))
        {
            refuse ("No such item");
            return true;
        }

        item.dataItem = true;
        // The parameter of the open is used as the chunk size. At 0 every chunk would be empty and
        // an item with data would never reach its end, so 1 is the least.
        item.chunkSize = juce::jmax (1u, open->openParameter);
        const auto handle = nextHandle++;
        write.u8 (1);
        write.u32 (handle);
        write.u32 ((juce::uint32)item.bytes.getSize());
        write.u8 (0);
        openFiles[handle] = std::move (item);
        return true;
    }

    if (const auto* chunk = dynamic_cast<const elektron::MidiRpcDataReadPartialRequest*> (&request))
    {
        const auto item = openFiles.find (chunk->handle);

        if (item == openFiles.end() || !item->second.dataItem || item->second.forWriting)
        {
            refuse ("Bad handle");
            return true;
        }

        const auto& bytes = item->second.bytes;
        // Computed in 64 bits and cut to the item's size, so a high index gives an empty chunk. An
        // item of 2500 bytes in chunks of 1000 gives 0 to 1000, 1000 to 2000 and 2000 to 2500;
        // index 3 gives 2500 to 2500.
        const auto begin = juce::jmin ((juce::uint64)bytes.getSize(), (juce::uint64)chunk->chunkIndex * item->second.chunkSize);
        const auto end = juce::jmin ((juce::uint64)bytes.getSize(), begin + item->second.chunkSize);
        Bytes data ((const juce::uint8*)bytes.getData() + begin, (const juce::uint8*)bytes.getData() + end);

        // Past its end, an item without a last chunk goes on with filler.
        if (has (Fault::noLastChunk) && data.empty())
            data.assign (item->second.chunkSize, 0x55);

        auto checksum = Elektron::rpcChecksum (data.data(), data.size());

        // Only the lasting checksum fault applies to data items; the one that strikes once is left
        // for a read from a drive.
        if (has (Fault::badChecksumAlways))
            checksum ^= 1;

        write.u8 (1);
        write.u32 (chunk->handle);
        write.u32 (0);
        write.u32 (0);
        // Marks the chunk that reaches the end of the item, index 2 in the case of 2500 bytes. An
        // empty item has it set on its first chunk.
        write.u8 (!has (Fault::noLastChunk) && end == bytes.getSize() ? 1 : 0);
        write.u32 (checksum);
        write.u32 ((juce::uint32)data.size());
        reply.insert (reply.end(), data.begin(), data.end());
        return true;
    }

    if (const auto* close = dynamic_cast<const elektron::MidiRpcDataReadCloseRequest*> (&request))
    {
        const auto item = openFiles.find (close->handle);

        if (item == openFiles.end() || !item->second.dataItem || item->second.forWriting)
        {
            refuse ("Bad handle");
            return true;
        }

        // Taken before the entry is erased; the fault reports one byte too many.
        const auto size = (juce::uint32)item->second.bytes.getSize() + (has (Fault::wrongCloseSize) ? 1u : 0u);
        openFiles.erase (item);
        write.u8 (1);
        write.u32 (0);
        write.u32 (size);
        return true;
    }

    if (const auto* open = dynamic_cast<const elektron::MidiRpcDataWriteOpenRequest*> (&request))
    {
        const auto file = resolveDrivePath (root, open->path);

        // Missing parent folders are made here, whereas an open on a drive refuses them. The
        // storage's top level cannot be written as an item.
        if (!file.has_value() || *file == root || !file->getParentDirectory().createDirectory())
        {
            refuse ("Bad path");
            return true;
        }

        OpenFile item;
        item.forWriting = true;
        item.dataItem = true;
        item.file = *file;
        item.announcedSize = open->size;
        const auto handle = nextHandle++;
        openFiles[handle] = std::move (item);
        write.u8 (1);
        write.u32 (handle);
        return true;
    }

    if (const auto* chunk = dynamic_cast<const elektron::MidiRpcDataWritePartialRequest*> (&request))
    {
        const auto item = openFiles.find (chunk->handle);

        if (item == openFiles.end() || !item->second.dataItem || !item->second.forWriting)
        {
            refuse ("Bad handle");
            // This reply has one more byte after the text: 0 for a bad handle, 1 for a chunk
            // refused below.
            write.u8 (0);
            return true;
        }

        if (has (Fault::writeRefusedAlways) ||
            Elektron::rpcChecksum (chunk->data.data(), chunk->data.size()) != chunk->checksum)
        {
            refuse ("Chunk refused");
            write.u8 (1);
            return true;
        }

        // Chunks are joined in the order they arrive. One that is sent again after it was accepted
        // makes the item too long, and the close then refuses it.
        item->second.bytes.append (chunk->data.data(), chunk->data.size());
        write.u8 (1);
        write.u32 (0);
        write.u32 (0);
        write.u32 (0);
        return true;
    }

    if (const auto* close = dynamic_cast<const elektron::MidiRpcDataWriteCloseRequest*> (&request))
    {
        const auto item = openFiles.find (close->handle);

        if (item == openFiles.end() || !item->second.dataItem || !item->second.forWriting)
        {
            refuse ("Bad handle");
            return true;
        }

        // Moved out so that the handle can be dropped at once; it is gone whether or not the item
        // is stored below.
        const auto written = std::move (item->second);
        openFiles.erase (item);

        // Kept only when complete. An empty item is a file too (writing no data would delete it).
        const auto store = [&written]
        {
            // create() leaves an existing file with its old content, so that file is deleted
            // first.
            return written.bytes.getSize() == 0
                       ? written.file.deleteFile() && written.file.create().wasOk()
                       : written.file.replaceWithData (written.bytes.getData(), written.bytes.getSize());
        };

        // store() stands last so that it runs only when both sizes fit. With 100 bytes announced
        // and 90 received, the item already in that place stays untouched.
        if (close->size != written.announcedSize || written.bytes.getSize() != written.announcedSize || !store())
        {
            refuse ("Item incomplete");
            return true;
        }

        write.u8 (1);
        write.u32 (0);
        write.u32 (0);
        return true;
    }

    if (const auto* listing = dynamic_cast<const elektron::MidiRpcDataListRequest*> (&request))
    {
        const auto folder = resolveDrivePath (root, listing->path);

        // The storage's top level is there before anything was written into it.
        if (folder.has_value() && *folder == root)
            root.createDirectory();

        if (!folder.has_value() || !folder->isDirectory())
        {
            refuse ("No such folder");
            return true;
        }

        auto children = folder->findChildFiles (juce::File::findFilesAndDirectories, false);
        std::sort (children.begin(), children.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        const auto folders = std::count_if (children.begin(), children.end(),
                                            [] (const juce::File& child) { return child.isDirectory(); });

        // Every entry is of the kind that carries one value: an item's size (0 for a folder);
        // its flag marks a folder. The list's figures are its entries and the folders among them.
        write.u8 (1);
        write.u32 ((juce::uint32)children.size());
        write.u32 ((juce::uint32)folders);
        write.u32 ((juce::uint32)children.size());

        for (const auto& child : children)
        {
            write.text (child.getFileName().toStdString());
            write.u8 (child.isDirectory() ? 1 : 0);
            write.u8 (1);
            write.u32 (child.isDirectory() ? 0 : (juce::uint32)child.getSize());
        }

        return true;
    }

    if (const auto* clear = dynamic_cast<const elektron::MidiRpcDataClearRequest*> (&request))
    {
        const auto target = resolveDrivePath (root, clear->path);

        if (!target.has_value() || !target->exists())
        {
            refuse ("No such item");
            return true;
        }

        // An item goes; a folder (the top level too) stays, emptied.
        bool cleared = true;

        if (target->isDirectory())
        {
            // The earlier result is joined on at the end, so each child is still deleted after one
            // has failed. Put first, a single failure would leave the remaining children in place.
            for (const auto& child : target->findChildFiles (juce::File::findFilesAndDirectories, false))
                cleared = (child.isDirectory() ? child.deleteRecursively() : child.deleteFile()) && cleared;
        }
        else
        {
            cleared = target->deleteFile();
        }

        if (!cleared)
            refuse ("Clear failed");
        else
            write.u8 (1);

        return true;
    }

    // The drive's moves, 33 and 37, carry the same kind of body and pass through here first, so
    // the type range is needed to leave them to answerDrive().
    if (const auto* paths = dynamic_cast<const elektron::bodies::TwoPaths*> (&request);
        paths != nullptr && request.getType() >= elektron::MidiRpcDataMoveRequest::typeId &&
        request.getType() <= elektron::MidiRpcDataRenameRequest::typeId)
    {
        const auto type = request.getType();
        const auto source = resolveDrivePath (root, paths->sourcePath);
        const auto destination = resolveDrivePath (root, paths->destinationPath);

        // The top level itself is never moved, copied, swapped or renamed, nor replaced.
        if (!source.has_value() || !destination.has_value() || *source == root || *destination == root)
        {
            refuse ("Bad path");
            return true;
        }

        if (!source->exists())
        {
            refuse ("No such item");
            return true;
        }

        // A folder cannot go into itself, as in moving "a" to "a/b", nor onto its own place.
        if (*source == *destination || destination->isAChildOf (*source))
        {
            refuse ("Bad destination");
            return true;
        }

        if (type == elektron::MidiRpcDataSwapRequest::typeId)
        {
            if (!destination->exists())
            {
                refuse ("No such item");
                return true;
            }

            // A swap moves both ways, so the source must not lie inside the destination either.
            if (source->isAChildOf (*destination))
            {
                refuse ("Bad destination");
                return true;
            }

            // Three moves by way of a free name beside the source: the source goes to the parked
            // name, the destination to the source's place, and the parked item to the
            // destination's.
            const auto parked = source->getParentDirectory().getNonexistentChildFile (".swap", {}, false);
            const bool swapped = source->moveFileTo (parked) && destination->moveFileTo (*source) &&
                                 parked.moveFileTo (*destination);

            if (!swapped)
                refuse ("Swap failed");
            else
                write.u8 (1);

            return true;
        }

        // A rename gives an item another name in its folder; a move or a copy may go anywhere.
        if (type == elektron::MidiRpcDataRenameRequest::typeId &&
            source->getParentDirectory() != destination->getParentDirectory())
        {
            refuse ("Rename leaves the folder");
            return true;
        }

        // A move would replace a file in the way, so an occupied destination is refused first.
        if (destination->exists())
        {
            refuse ("Item exists");
            return true;
        }

        // Comes after the other checks, so that a request refused by them leaves no new folders
        // behind.
        if (!destination->getParentDirectory().createDirectory())
        {
            refuse ("Bad path");
            return true;
        }

        bool done = false;

        // Move and rename are the same step from here on; they differ only in the folder check
        // above.
        if (type == elektron::MidiRpcDataCopyRequest::typeId)
            done = source->isDirectory() ? source->copyDirectoryTo (*destination) : source->copyFileTo (*destination);
        else
            done = source->moveFileTo (*destination);

        if (!done)
            refuse ("Operation failed");
        else
            write.u8 (1);

        return true;
    }

    if (const auto* start = dynamic_cast<const elektron::MidiRpcOsUpgradeStartRequest*> (&request))
    {
        // Having a value marks an upgrade as under way. A second start drops the blocks received
        // so far and begins again.
        osImageSize = start->size;
        osImage.reset();
        // In the OS upgrade replies 0 means accepted and other values an error, the reverse of the
        // other storage replies, where 1 is success.
        write.u8 (0);
        write.text ("");
        return true;
    }

    if (const auto* block = dynamic_cast<const elektron::MidiRpcOsUpgradeWriteRequest*> (&request))
    {
        const auto accepted = (juce::uint32)osImage.getSize();

        // A block that comes without a start is answered like the fault, with status 3.
        if (!osImageSize.has_value() || has (Fault::osGivesUp))
        {
            write.u32 (accepted);
            write.u8 (3);
            write.text ("Upgrade failed on device");
            return true;
        }

        // The block is not added, and the size answered is unchanged, so the client can send it
        // again from there.
        if (has (Fault::osChecksumRefused) ||
            Elektron::rpcChecksum (block->data.data(), block->data.size()) != block->checksum)
        {
            write.u32 (accepted);
            write.u8 (2);
            write.text ("");
            return true;
        }

        // Blocks are taken in order; any other offset is answered with where the image stands.
        if (block->offset == accepted && accepted + block->data.size() <= *osImageSize)
            osImage.append (block->data.data(), block->data.size());

        // Tells the client where to go on. With 512 bytes held, a block at offset 0 is not added
        // and the answer is 512 with status 0, the same status as for a block that was taken.
        write.u32 (has (Fault::osOffsetPastImage) ? *osImageSize + 1 : (juce::uint32)osImage.getSize());
        write.u8 (0);
        write.text ("");
        return true;
    }

    if (const auto* end = dynamic_cast<const elektron::MidiRpcOsUpgradeEndRequest*> (&request))
    {
        const bool complete = osImageSize.has_value() && osImage.getSize() == *osImageSize;

        // Only a finish of 1 asks for the image to be kept, and so only then does it have to be
        // complete. Any other value abandons the upgrade and is answered as accepted.
        if (end->finish == 1 && !complete)
        {
            write.u8 (1);
            write.text ("Image incomplete");
        }
        else
        {
            if (end->finish == 1)
                options.storageFolder.getChildFile ("os-image.bin").replaceWithData (osImage.getData(), osImage.getSize());

            write.u8 (0);
            write.text ("");
        }

        // Cleared on every path, an incomplete image included, so another attempt has to begin
        // with a new start request.
        osImageSize.reset();
        osImage.reset();
        return true;
    }

    // Not a storage request; answer() goes on to answerDrive().
    return false;
}
} // namespace sv
