// sonivault-sysex: talks to a hardware sampler over its MIDI ports with the application's link,
// worker and device, from the command line.

#include <elektron/sv_device_names.h>
#include <elektron/sv_rpc_device.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_user_audio_formats.h>

#include <juce_events/juce_events.h>

#include <iostream>
#include <limits>
#include <thread>

namespace
{
using namespace elektron::midi_rpc;

// Shared by two paths: --help prints it on stdout and exits with 0, while usageError prints it
// after its message on stderr and exits with 2. A change to a command's arguments has to be made
// here and in the argument checks in main.
const char* const usage = "usage: sonivault-sysex ports\n"
                          "       sonivault-sysex --port NAME info\n"
                          "       sonivault-sysex --port NAME tempo [BPM]\n"
                          "       sonivault-sysex --port NAME ls [FOLDER]\n"
                          "       sonivault-sysex --port NAME put AUDIO_FILE [DEVICE_PATH]\n"
                          "       sonivault-sysex --port NAME get DEVICE_PATH OUT.wav\n"
                          "       sonivault-sysex --port NAME rm DEVICE_PATH\n"
                          "       sonivault-sysex --port NAME ram [clear SLOT | load DEVICE_PATH SLOT [TRACK]]\n"
                          "       sonivault-sysex --port NAME raw get DEVICE_PATH OUT_FILE | raw put FILE DEVICE_PATH\n"
                          "       sonivault-sysex --port NAME data get DEVICE_PATH OUT_FILE | data put FILE DEVICE_PATH\n"
                          "       sonivault-sysex --port NAME os-upgrade IMAGE\n"
                          "  ports   lists the MIDI inputs and outputs\n"
                          "  info    the sampler's device type, name, supported request ids, software\n"
                          "          version and storage space\n"
                          "  tempo   reads the tempo in force, or sets it to BPM\n"
                          "  ls      lists a folder of the sample drive (default /): D for a folder, F\n"
                          "          for a file\n"
                          "  put     sends an audio file to the sample drive (at 48 kHz when its rate\n"
                          "          is more than 1 kHz away), by default as /FILE NAME\n"
                          "  get     fetches a sample file as a 16-bit WAV file\n"
                          "  rm      deletes a file of the sample drive\n"
                          "  ram     lists the sample memory's used slots and the tracks; clears a slot;\n"
                          "          loads a sample of the drive into a slot (and onto a track, from 0)\n"
                          "          and waits until the load is done\n"
                          "  raw     fetches or sends a whole file of the raw drive\n"
                          "  data    fetches or sends a whole item of the data storage\n"
                          "  os-upgrade sends an operating-system image\n"
                          "NAME is the name of an input and an output, as `ports` lists them.\n"
                          "Transfers report their progress on stderr.\n";

constexpr const char* programName = "sonivault-sysex: ";

// Returns the exit code, so main can write "return usageError (...)". The 2 keeps a mistyped
// command line apart from the 1 used when a port, file or device fails. Main calls it only before
// the message manager exists, so there is nothing to tear down.
int usageError (const juce::String& message)
{
    std::cerr << programName << message << "\n" << usage;
    return 2;
}

/** The port of the list whose name is the one asked for. */
bool findPort (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& name,
               juce::MidiDeviceInfo& found)
{
    // The comparison is exact, case included, and the first match wins when two ports share a
    // name. Without a match, found keeps its old value and only the return value tells.
    for (const auto& port : ports)
    {
        if (port.name == name)
        {
            found = port;
            return true;
        }
    }

    return false;
}

// Tempo values count 120 units per BPM. 14460 becomes "120.500" and then "120.5"; 14400 becomes
// "120.000", "120." and then "120". The zeros must go before the point: the point stops the first
// trim, which would otherwise cut 120 down to 12.
juce::String describeTempo (std::uint32_t tempo)
{
    return juce::String (tempo / 120.0, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " BPM";
}

/** The tempo the selector says is in force. */
std::uint32_t tempoInForce (const elektron::MidiRpcTempoReadResponse::Data& tempo)
{
    // The pairing is crossed: selector 0 means tempoB and 1 means tempoA. Any other value falls to
    // tempoC, so no selector is treated as an error.
    switch (tempo.tempoSelector)
    {
        case 0:
            return tempo.tempoB;
        case 1:
            return tempo.tempoA;
        default:
            return tempo.tempoC;
    }
}

/** What one run prints, and how it ends. */
struct Outcome
{
    // Goes to stdout even when error is set, so a run that fails halfway still shows what it had
    // learned.
    juce::String text;
    // Empty means success. Any text here goes to stderr and makes the exit code 1.
    juce::String error;
};

// Builds the report step by step. A failure after the ping returns the lines gathered so far
// together with the error, so a refused version request still leaves the device type, name and ids
// on stdout.
Outcome runInfo (RpcDevice& device)
{
    Outcome outcome;
    elektron::MidiRpcPingResponse::DeviceInfo info;
    auto result = device.ping (info);

    if (!result.success)
        return {{}, "ping failed: " + result.errorMessage};

    juce::StringArray ids;

    for (const auto id : info.supportedIds)
        ids.add (juce::String ((int)id));

    outcome.text << "device type: " << (int)info.deviceType << "\n"
                 << "device: " << juce::String::fromUTF8 (info.deviceText.c_str()) << "\n"
                 << "supported ids: " << ids.joinIntoString (" ") << "\n";

    elektron::MidiRpcSoftwareVersionResponse::Data version;
    result = device.softwareVersion (version);

    if (!result.success)
        return {outcome.text, "software version failed: " + result.errorMessage};

    outcome.text << "software version: " << juce::String::fromUTF8 (version.versionText.c_str()) << " ("
                 << juce::String::fromUTF8 (version.versionDetail.c_str()) << ")\n";

    // A device without this request is no error: the report just ends after the software version.
    if (!device.supportsStorageSpace())
        return outcome;

    // The two storages are asked one by one. A failed request ends the report with an error, but
    // an answer whose ok is 0 only marks that storage as not available and the loop goes on.
    for (const std::uint8_t storage : {1, 2})
    {
        elektron::MidiRpcStorageSpaceResponse::Data space;
        result = device.storageSpace (storage, space);

        if (!result.success)
            return {outcome.text, "storage space failed: " + result.errorMessage};

        outcome.text << "storage " << (int)storage << ": ";

        if (space.ok != 0)
            outcome.text << juce::String ((juce::int64)space.amount1) << " "
                         << juce::String ((juce::int64)space.amount2) << " bytes\n";
        else
            outcome.text << "not available\n";
    }

    return outcome;
}

// Without a bpm this only reads the tempo; with one it reads first and then writes, because the
// write needs the selector from the read.
Outcome runTempo (RpcDevice& device, std::optional<float> bpm)
{
    // The ping tells whether the tempo can be read at all.
    elektron::MidiRpcPingResponse::DeviceInfo info;
    auto result = device.ping (info);

    if (!result.success)
        return {{}, "ping failed: " + result.errorMessage};

    // Said here: a refused request would only read as a failed connection. Setting the tempo reads
    // it first, for the selector of the tempo in force.
    if (!device.supportsTempoRead())
        return {{}, "the device does not support reading the tempo"};

    if (bpm.has_value() && !device.supportsTempoWrite())
        return {{}, "the device does not support setting the tempo"};

    elektron::MidiRpcTempoReadResponse::Data tempo;
    result = device.tempoRead (tempo);

    if (!result.success)
        return {{}, "reading the tempo failed: " + result.errorMessage};

    if (!bpm.has_value())
        return {"tempo: " + describeTempo (tempoInForce (tempo)) + "\n", {}};

    // Written to the tempo in force.
    elektron::MidiRpcTempoWriteResponse::Data written;
    result = device.tempoWrite (tempo.tempoSelector, *bpm, written);

    if (!result.success)
        return {{}, "setting the tempo failed: " + result.errorMessage};

    // Two separate failures: result says whether the request got its answer, written.ok whether
    // the device accepted the value. Both must be checked before success is reported.
    if (written.ok == 0)
        return {{}, "the device refused the tempo"};

    // The text is worked out from the requested value, not from the device's answer. The cast
    // drops the fraction of a unit: 98.76 BPM gives 11851.2, cut to 11851, which prints as "98.758
    // BPM".
    return {"tempo set to " + describeTempo ((std::uint32_t) (*bpm * 120.0f)) + "\n", {}};
}

/** The failure of a transfer: its text may be empty, the flag alone says it failed. */
juce::String failed (const juce::String& what, const RpcResult& result)
{
    // With the text "timeout", "listing" becomes "listing failed: timeout"; with an empty text it
    // is just "listing failed", without a dangling colon. The result is never empty, which matters
    // because an empty error counts as success.
    return what + " failed" + (result.errorMessage.isEmpty() ? juce::String() : ": " + result.errorMessage);
}

/** Reports on stderr, a line per tenth of the transfer. */
ProgressCallback progressOnStderr (const juce::String& what)
{
    // Held through a shared pointer so that copies of the callback use one counter and don't
    // repeat a line. The -1 differs from tenth 0, so the first step can be reported too.
    auto lastTenth = std::make_shared<int> (-1);

    // The second parameter is left untouched: this callback only reports and has no say in the
    // transfer.
    return [what, lastTenth] (const ProgressInfo& info, bool&)
    {
        // A fraction of 0.37 gives tenth 3, and nothing more is printed until the fraction reaches
        // 0.4.
        const int tenth = (int)(info.fractionDone * 10.0f);

        // Calls with no bytes yet return before the tenth is stored, so they don't use up the line
        // for tenth 0.
        if (tenth == *lastTenth || info.bytesTransferred == 0)
            return;

        *lastTenth = tenth;
        std::cerr << what << ": " << info.bytesTransferred << " bytes ("
                  << juce::roundToInt (info.fractionDone * 100.0f) << "%)\n";
    };
}

/** A whole number from 0 to largest, digits only. */
bool parseWhole (const juce::String& text, int largest, int& number)
{
    // The limit of six digits keeps the value at 999999 or less, so the conversion cannot overflow
    // an int. It counts leading zeros too: "0000012" is refused. On this path number is left as it
    // was, which lets callers keep a default in it.
    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 6)
        return false;

    // Stored before the range check, so after a false result number may hold a value above
    // largest.
    number = text.getIntValue();
    return number <= largest;
}

/** Writes the bytes beside the target and moves them over it once complete. */
juce::String writeWholeFile (const juce::String& name, const std::vector<std::uint8_t>& bytes)
{
    // A relative name is resolved against the working directory and an absolute path is taken as
    // it stands. The temporary file is made in the target's folder and is deleted by its
    // destructor if it was not moved, so a failed write leaves an existing target as it was.
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    juce::TemporaryFile temporary (target);

    if (!temporary.getFile().replaceWithData (bytes.data(), bytes.size()) ||
        !temporary.overwriteTargetFileWithTemporary())
        return "cannot write " + target.getFullPathName();

    return {};
}

bool readWholeFile (const juce::String& name, std::vector<std::uint8_t>& bytes)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    juce::MemoryBlock block;

    // The first test turns away folders as well as names that don't exist. On failure bytes keeps
    // its old content.
    if (!file.existsAsFile() || !file.loadFileAsData (block))
        return false;

    bytes.assign ((const std::uint8_t*)block.getData(), (const std::uint8_t*)block.getData() + block.getSize());
    return true;
}

// Takes the words after "ram": none lists the memory, "clear" empties a slot, and anything else is
// handled as "load". Main has already checked the count, the first word and the numbers, which is
// why the results of parseWhole are not tested here; the limits in both places have to stay equal.
Outcome runMemory (RpcDevice& device, const juce::StringArray& arguments)
{
    elektron::MidiRpcPingResponse::DeviceInfo info;

    if (const auto pinged = device.ping (info); !pinged.success)
        return {{}, "ping failed: " + pinged.errorMessage};

    if (arguments.isEmpty())
    {
        if (!device.supportsFsSampleListRam())
            return {{}, "the device does not support listing its sample memory"};

        elektron::MidiRpcFsSampleListRamResponse::Data listed;
        const auto result = device.fsSampleListRam (listed);

        if (!result.success)
            return {{}, failed ("listing", result)};

        juce::String text;

        for (const auto& slot : listed.ramSlots)
            if (slot.slotFlag)
                text << "slot " << (int)slot.slotNumber << " " << juce::String::toHexString ((int)slot.hash)
                     << " " << (juce::int64)slot.size << "\n";

        // A track whose ramSlot is 0 has no sample and is skipped. This is also why main refuses
        // slot 0 for clear and load. Tracks are numbered by their position in the list, from 0, as
        // load expects them.
        for (size_t track = 0; track < listed.tracks.size(); ++track)
            if (listed.tracks[track].ramSlot != 0)
                text << "track " << (int)track << " slot " << (int)listed.tracks[track].ramSlot << "\n";

        return {text, {}};
    }

    int slot = 0;

    if (arguments[0] == "clear")
    {
        if (!device.supportsFsSampleClearRam())
            return {{}, "the device does not support clearing its sample memory"};

        // The limit of 0xfffe (65534) makes the later cast to 16 bits lossless.
        parseWhole (arguments[1], 0xfffe, slot);
        elektron::MidiRpcFsSampleClearRamResponse::Data cleared;
        const auto result = device.fsSampleClearRam (std::vector<std::uint16_t>{(std::uint16_t)slot}, cleared);

        if (!result.success)
            return {{}, failed ("clearing", result)};

        // The request itself went through here, so the reason comes from the device's own answer
        // and not from result.
        if (cleared.ok == 0)
            return {{}, "the device did not clear slot " + arguments[1] + ": " + juce::String (cleared.errorText)};

        return {"cleared slot " + arguments[1] + "\n", {}};
    }

    // load
    if (!device.supportsFsSampleAssign())
        return {{}, "the device does not support loading samples"};

    // 255 stands for "no track" and stays in place when no fourth argument is given. The largest
    // track accepted is therefore 254; a higher limit would let a real track number be taken for
    // none.
    int track = 255;
    parseWhole (arguments[2], 0xfffe, slot);

    if (arguments.size() > 3)
        parseWhole (arguments[3], 254, track);

    // Into memory only with option 1; onto a track with option 2.
    elektron::MidiRpcFsSampleAssignResponse::Data job;
    auto result = device.fsSampleAssign (stringToDeviceName (arguments[1]), track, slot, 1, 1, track == 255 ? 1 : 2,
                                         job);

    // The device's job is polled every 250 ms, for two minutes at most.
    for (int polls = 0; result.success && job.status == 1 && polls < 480; ++polls)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        result = device.fsSampleAssign ((std::int32_t)job.jobId, job);
    }

    // The order of the checks matters: after a failed request the status in job says nothing
    // reliable, so result comes first. A status still at 1 means the 480 polls ran out, and then
    // any status but 2 is the device's own failure.
    if (!result.success)
        return {{}, failed ("loading", result)};

    if (job.status == 1)
        return {{}, "the load did not finish"};

    if (job.status != 2)
        return {{}, "the device could not load " + arguments[1]};

    return {"loaded " + arguments[1] + " into slot " + juce::String (slot) +
                (track == 255 ? juce::String() : " and onto track " + juce::String (track)) + "\n",
            {}};
}

// Moves whole files without converting them. For "os-upgrade" the first argument is the image's
// name; for "raw" and "data" it is the direction, followed by source and destination.
Outcome runWholeFile (RpcDevice& device, const juce::String& command, const juce::StringArray& arguments)
{
    elektron::MidiRpcPingResponse::DeviceInfo info;

    if (const auto pinged = device.ping (info); !pinged.success)
        return {{}, "ping failed: " + pinged.errorMessage};

    // Both flags matter only after the os-upgrade branch has returned. From there on, not raw
    // means data and not get means put, since main lets no other words through.
    const bool raw = command == "raw";
    const bool get = arguments[0] == "get";

    if (command == "os-upgrade")
    {
        if (!device.supportsOsUpgrade())
            return {{}, "the device does not support upgrades"};

        std::vector<std::uint8_t> image;

        if (!readWholeFile (arguments[0], image))
            return {{}, "cannot read " + arguments[0]};

        const auto result = device.writeOsUpgrade (image, progressOnStderr ("os-upgrade"), false);
        return result.success ? Outcome{"upgraded\n", {}} : Outcome{{}, failed ("upgrading", result)};
    }

    // Picks one of four queries by direction and storage, and refuses when its answer is no: "data
    // put", for example, asks supportsDataWrite.
    if (get ? !(raw ? device.supportsFsRawReadFile() : device.supportsDataRead())
            : !(raw ? device.supportsFsRawWriteFile() : device.supportsDataWrite()))
        return {{}, "the device does not support this transfer"};

    std::vector<std::uint8_t> bytes;

    if (get)
    {
        const auto path = stringToDeviceName (arguments[1]);
        // Stays 0 for the raw drive, which doesn't use it, and for an item whose open was refused.
        int itemSize = 0;

        // A data item's read measures its progress against the size it is told, so the size is
        // asked first (an open answers it); a device that refuses the open fails the read below.
        if (!raw)
        {
            elektron::MidiRpcDataReadOpenResponse::Data opened;

            if (device.dataReadOpen (path, opened).success && opened.ok == 1)
            {
                // The handle was opened only to learn the size, so it is given back before
                // readDataFile starts its own read. The outcome of the close is not needed.
                elektron::MidiRpcDataReadCloseResponse::Data closed;
                device.dataReadClose ((std::int32_t)opened.handle, closed);
                // The device's size is unsigned 32-bit but the read takes an int, so larger values
                // are capped: 3000000000 becomes 2147483647 instead of turning negative.
                itemSize = (int)juce::jmin (opened.size, (std::uint32_t)std::numeric_limits<int>::max());
            }
        }

        const auto result = raw ? device.readRawFile (path, bytes, progressOnStderr ("get"))
                                : device.readDataFile (path, bytes, itemSize, progressOnStderr ("get"));

        if (!result.success)
            return {{}, failed ("fetching", result)};

        // Reached only with the complete content in memory, so a transfer that breaks off never
        // touches the output file.
        const auto error = writeWholeFile (arguments[2], bytes);
        return error.isEmpty() ? Outcome{"fetched " + juce::String ((juce::int64)bytes.size()) + " bytes\n", {}}
                               : Outcome{{}, error};
    }

    // For put the local file comes first and the device path second, the reverse of get. Reading
    // it before the transfer means an unreadable file is reported without anything being sent.
    if (!readWholeFile (arguments[1], bytes))
        return {{}, "cannot read " + arguments[1]};

    const auto path = stringToDeviceName (arguments[2]);
    const auto result = raw ? device.writeRawFile (path, bytes, progressOnStderr ("put"))
                            : device.writeDataFile (path, bytes, progressOnStderr ("put"));
    return result.success ? Outcome{"sent " + deviceNameToString (path) + "\n", {}}
                          : Outcome{{}, failed ("sending", result)};
}

// Handles the sample drive's four commands: ls, rm and put each return from their own block, and
// what remains is get. The ping comes first because the support checks in each branch depend on
// what the device reports.
Outcome runDrive (RpcDevice& device, const juce::String& command, const juce::StringArray& arguments)
{
    elektron::MidiRpcPingResponse::DeviceInfo info;
    auto result = device.ping (info);

    if (!result.success)
        return {{}, "ping failed: " + result.errorMessage};

    if (command == "ls")
    {
        if (!device.supportsFsSampleReadDir())
            return {{}, "the device does not support listing its drive"};

        const auto folder = arguments.isEmpty() ? std::string ("/") : stringToDeviceName (arguments[0]);
        std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> entries;
        result = device.fsSampleReadDir (folder, entries);

        if (!result.success)
            return {{}, failed ("listing", result)};

        juce::String text;

        for (const auto& entry : entries)
            text << (entry.isDirectory() ? "D " : "F ") << deviceNameToString (entry.name) << "\n";

        return {text, {}};
    }

    if (command == "rm")
    {
        if (!device.supportsFsSampleDeleteFile())
            return {{}, "the device does not support deleting files"};

        bool deleted = false;
        result = device.fsSampleDeleteFile (stringToDeviceName (arguments[0]), deleted);
        return result.success ? Outcome{} : Outcome{{}, failed ("deleting", result)};
    }

    if (command == "put")
    {
        if (!device.supportsFsSampleWriteFile())
            return {{}, "the device does not support writing files"};

        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]));
        juce::AudioFormatManager formats;
        registerUserAudioFormats (formats);
        // The raw pointer has no owner until the source below takes it over. The null check is the
        // only exit between the two; any new return placed there would have to delete the reader.
        auto* reader = createRegularFileReader (formats, file).release();

        if (reader == nullptr)
            return {{}, "cannot read the audio file " + file.getFullPathName()};

        // The true makes the source delete the reader. The source is a local passed by address, so
        // it lasts until writeAudioFile has returned.
        juce::AudioFormatReaderSource source (reader, true);
        // Only the last part of the local name is used by default: "kits/kick.wav" is sent as
        // "/kick.wav".
        const auto path = stringToDeviceName (arguments.size() > 1 ? arguments[1] : "/" + file.getFileName());
        result = device.writeAudioFile (path, &source, progressOnStderr ("put"));

        if (!result.success)
            return {{}, failed ("sending", result)};

        return {"sent " + deviceNameToString (path) + "\n", {}};
    }

    // get
    if (!device.supportsFsSampleReadFile())
        return {{}, "the device does not support reading files"};

    std::vector<std::int16_t> samples;
    int numSamples = 0, sampleRate = 0, loopType = 0, loopStart = 0, loopEnd = 0;
    result = device.readAudioFile (stringToDeviceName (arguments[0]), samples, numSamples, sampleRate,
                                   loopType, loopStart, loopEnd, progressOnStderr ("get"));

    if (!result.success)
        return {{}, failed ("fetching", result)};

    // Checked before any file is created, since a WAV file cannot be written sensibly without a
    // positive rate.
    if (sampleRate <= 0)
        return {{}, "the device's file has no sample rate"};

    // Written beside the target and moved over it only once complete.
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]));
    juce::TemporaryFile temporary (target);
    {
        // This block ends the life of the writer before the move below. Its destructor completes
        // the WAV header and closes the file; moved earlier, the target could be incomplete, and
        // Windows would not rename a file that is still open.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream().release());
        // One channel, 16 bits and no metadata: only the samples and their rate reach the file.
        // The stream is passed as a bare pointer because the writer takes ownership only if it is
        // created; otherwise the unique_ptr above still deletes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0) : nullptr);

        if (writer == nullptr)
            return {{}, "cannot write " + target.getFullPathName()};

        // The writer owns the stream from here on, so the unique_ptr must let go or it would be
        // deleted twice.
        stream.release();
        // At least one sample is allocated even for an empty file; the write below still uses
        // numSamples and so writes none.
        juce::AudioBuffer<float> buffer (1, juce::jmax (1, numSamples));

        // Scales 16-bit values to the range from -1 to just below 1: -32768 gives -1.0 and 16384
        // gives 0.5.
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, (float)samples[(size_t)i] / 32768.0f);

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
            return {{}, "cannot write " + target.getFullPathName()};
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        return {{}, "cannot write " + target.getFullPathName()};

    return {"fetched " + juce::String (numSamples) + " samples at " + juce::String (sampleRate) + " Hz\n",
            {}};
}

// The names are what --port is compared with; the identifiers in brackets are only for
// information. A device is usable with --port only if the same name appears among both the inputs
// and the outputs.
int listPorts()
{
    for (const auto& port : MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::inputs))
        std::cout << "input: " << port.name << " (" << port.identifier << ")\n";

    for (const auto& port :
         MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::outputs))
        std::cout << "output: " << port.name << " (" << port.identifier << ")\n";

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Looked for at any position and before every other check, so "--port NAME ls --help" prints
    // the usage too.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::String portName;

    // Indexing an empty StringArray gives an empty string, so this also holds when no arguments
    // were given. The option is recognised only in first place. Once it is removed, the command is
    // at index 0: "--port NAME tempo 120" leaves "tempo" and "120".
    if (args[0] == "--port")
    {
        if (args.size() < 2)
            return usageError ("missing NAME after --port");

        portName = args[1];
        args.removeRange (0, 2);
    }

    const auto command = args[0];
    std::optional<float> bpm;

    // The whole command line is checked in this chain before any port is opened. The run functions
    // index their arguments without checking again, so a new command needs its argument count
    // settled here.
    if (command == "ports")
    {
        if (args.size() != 1)
            return usageError ("ports takes no arguments");
    }
    else if (command == "info" || command == "tempo")
    {
        if (portName.isEmpty())
            return usageError (command + " needs --port NAME");

        if (command == "info" && args.size() != 1)
            return usageError ("info takes no arguments");

        if (command == "tempo" && args.size() > 2)
            return usageError ("tempo takes at most one BPM");

        if (args.size() == 2)
        {
            const auto text = args[1];
            const auto value = text.getFloatValue();

            // The character test refuses signs, exponents and trailing letters, which
            // getFloatValue alone would let pass: it reads "120x" as 120.
            if (!text.containsOnly ("0123456789.") || text.isEmpty() || value < 1.0f || value > 999.0f)
                return usageError ("BPM must be a number from 1 to 999, not " + text);

            bpm = value;
        }
    }
    else if (command == "ls" || command == "put" || command == "get" || command == "rm")
    {
        if (portName.isEmpty())
            return usageError (command + " needs --port NAME");

        // The command itself is not counted: "put kick.wav /kick.wav" has two arguments.
        const auto numArguments = args.size() - 1;
        const bool fits = command == "ls"    ? numArguments <= 1
                          : command == "put" ? numArguments == 1 || numArguments == 2
                          : command == "get" ? numArguments == 2
                                             : numArguments == 1;

        if (!fits)
            return usageError ("wrong arguments for " + command);
    }
    else if (command == "ram" || command == "raw" || command == "data" || command == "os-upgrade")
    {
        if (portName.isEmpty())
            return usageError (command + " needs --port NAME");

        const juce::StringArray rest (args.begin() + 1, args.size() - 1);
        // Scratch space for the checks below; the values are parsed again in runMemory. Each
        // "number > 0" has to follow its own parseWhole, which fills it. The track has no such
        // test because 0 is the first track.
        int number = 0;
        bool fits = false;

        if (command == "ram")
            fits = rest.isEmpty() ||
                   (rest.size() == 2 && rest[0] == "clear" && parseWhole (rest[1], 0xfffe, number) && number > 0) ||
                   ((rest.size() == 3 || rest.size() == 4) && rest[0] == "load" &&
                    parseWhole (rest[2], 0xfffe, number) && number > 0 &&
                    (rest.size() == 3 || parseWhole (rest[3], 254, number)));
        else if (command == "os-upgrade")
            fits = rest.size() == 1;
        else
            fits = rest.size() == 3 && (rest[0] == "get" || rest[0] == "put");

        if (!fits)
            return usageError ("wrong arguments for " + command);
    }
    else
    {
        return usageError (command.isEmpty() ? juce::String ("no command") : "unknown command " + command);
    }

    // Creates the message manager on this thread, which becomes JUCE's message thread. It has to
    // exist before the ports are listed and the dispatch loop is run.
    juce::MessageManager::getInstance();
    // From here on failures set this code instead of returning, so that the shutdown at the end is
    // always reached.
    int exitCode = 0;

    if (command == "ports")
    {
        exitCode = listPorts();
    }
    else
    {
        juce::MidiDeviceInfo input, output;

        if (!findPort (MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::inputs),
                       portName, input) ||
            !findPort (MidiCommunicator::getDevicesOnMessageThread (MidiCommunicator::Direction::outputs),
                       portName, output))
        {
            std::cerr << programName << "no MIDI input and output named " << portName << "\n";
            exitCode = 1;
        }
        else
        {
            try
            {
                // Ownership is nested: the device owns the worker and the worker owns the MIDI
                // link, so resetting the device takes down all three. A MidiRpcException thrown
                // while they are built is reported by the catch below.
                auto device = std::make_unique<RpcDevice> (
                    std::make_unique<RpcWorker> (std::make_unique<MidiCommunicator> (input, output), nullptr,
                                                 "Elektron API Worker Thread"));

                // The operations wait on a thread of their own while the message loop here runs the
                // link's port watch.
                Outcome outcome;
                // The lambda captures by reference, so device, args, bpm and outcome must outlive
                // the thread; the join below sees to that. Until then this thread must not read
                // outcome.
                std::thread work (
                    [&]
                    {
                        if (command == "info")
                            outcome = runInfo (*device);
                        else if (command == "tempo")
                            outcome = runTempo (*device, bpm);
                        else if (command == "ram")
                            outcome = runMemory (*device, juce::StringArray (args.begin() + 1, args.size() - 1));
                        else if (command == "raw" || command == "data" || command == "os-upgrade")
                            outcome = runWholeFile (*device, command,
                                                    juce::StringArray (args.begin() + 1, args.size() - 1));
                        else
                            outcome = runDrive (*device, command,
                                                juce::StringArray (args.begin() + 1, args.size() - 1));

                        // Comes last, after outcome is set, and on every branch; without it the
                        // loop below would never end. The run functions report failures by
                        // returning, so they get here as well.
                        juce::MessageManager::getInstance()->stopDispatchLoop();
                    });

                // Blocks until the work thread asks it to stop. The join then makes sure that
                // outcome is complete before it is printed.
                juce::MessageManager::getInstance()->runDispatchLoop();
                work.join();

                std::cout << outcome.text;

                if (outcome.error.isNotEmpty())
                {
                    std::cerr << programName << outcome.error << "\n";
                    exitCode = 1;
                }

                // Disconnects and destroys the device while the message manager still exists,
                // since the link depends on its loop.
                device->disconnect();
                device.reset();
            }
            catch (const MidiRpcException& error)
            {
                std::cerr << programName << error.what() << "\n";
                exitCode = 1;
            }
        }
    }

    // The usual JUCE shutdown order: the objects registered for deletion go first, because they
    // may still need the message manager, which goes last.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return exitCode;
}
