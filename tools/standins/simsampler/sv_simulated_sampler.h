#pragma once

#include "sv_loopback_midi_device.h"

#include <elektron/sv_midi_rpc_message.h>
#include <midi/sv_midi_ports.h>

#include <atomic>
#include <optional>
#include <vector>
#include <map>
#include <mutex>
#include <set>

namespace sv
{

/**
    A hardware sampler on a pair of loopback MIDI ports, answering the samplers' SysEx protocol
    for the tests and for running the program without an instrument.

    It publishes the ports "NAME.in" and "NAME.out" in the loopback folder and answers, with the
    bodies the protocol gives them, the ping (its device type, 12 unless told otherwise, and the
    request ids it lists as supported), the software version, the device identifier, the storage
    space (selectors 1 and 2), reading and writing the tempo, and both drives: the sample drive is
    the folder "sample" of its storage folder and the raw drive the folder "raw" (directories
    listed, made, deleted; files deleted, renamed, looked up by path or by content hash and size,
    read and written by handle with the second version's checksums). It answers these whatever its
    ping lists, and nothing else. Its identifier and tempo are kept in "simsampler-state.xml" in
    its storage folder, so they outlive a restart.

    Its data storage is the folder "data" (items read in chunks of the size asked at the open,
    written items kept only when closed with the size announced). Its folders are listed (entries
    by name, each of kind 1 carrying its size, flagged when a folder; the list's figures are the
    number of entries and of folders among them); items and folders are moved or copied to a path
    not yet taken, renamed within their folder, swapped with another, and cleared (an item is
    removed, a folder emptied). A refused request answers with its reason. An OS image sent to it
    is checked block by block and, once ended complete, kept as "os-image.bin".

    Its sample memory (slots from 1, tracks from 0) is listed, cleared and loaded: a load by path,
    by content hash and size (found on the sample drive) or from a slot already loaded is a job
    that answers "running" (status 1) to assignPollsRunning status queries, then done (2), and
    only then fills its slot and track. Slots and tracks are kept in "simsampler-ram.json".

    Drive paths are outside input: one that would leave its drive's folder ("..", ".") is refused.
    A file written by handle appears only when its writer is closed with all the bytes the open
    announced; until then, and when it is closed short, nothing is on the drive.

    Faults, switched on and off at any time, make it fail the way a device or its cable can.
    Everything runs on the loopback device's thread; all members may be called from any thread.
*/
class SimulatedSampler
{
public:
    enum class Fault
    {
        noReply,           ///< takes requests and answers none
        lateReply,         ///< answers each request lateReplyMs after it came
        wrongReplyClass,   ///< answers with the reply of another request
        truncatedBody,     ///< answers with only the first half of each reply's fields
        emptyBody,         ///< answers with the header alone
        countsBeyondBody,  ///< counts in replies say more than the reply carries
        inputInUse,        ///< the input port's file stays, but nothing can connect to it
        outputInUse,       ///< likewise the output port
        badChecksumOnce,   ///< the next file chunk read carries a wrong checksum
        badChecksumAlways, ///< every file chunk read carries a wrong checksum
        emptyPayload,      ///< file chunks read come without their bytes
        wrongHandleEcho,   ///< file chunks read name another handle
        wrongOffsetEcho,   ///< file chunks read name another offset
        writeRefusedOnce,  ///< the next file chunk written is refused (with the retry flag)
        writeRefusedAlways, ///< every file chunk written is refused
        jobNeverEnds,      ///< sample loads report "running" at every poll
        jobFails,          ///< sample loads end failed (status 3) instead of done
        noLastChunk,       ///< data item chunks never say they are the last, and go on past the end
        wrongCloseSize,    ///< a data item's read close reports one byte more than the item holds
        osChecksumRefused, ///< every OS block is answered "invalid checksum" (status 2)
        osGivesUp,         ///< every OS block is answered status 3 with a text
        osOffsetPastImage, ///< every OS block is answered with a next offset past the image
        ramSlotSkipped,    ///< a listing of all RAM slots leaves slot 3 out (slots 1, 2, 4, ...)
        pathLookupFails    ///< files looked up by path (on either drive) are never found
    };

    /** The fault names of the command line: "no-reply", "late-reply", "wrong-reply-class",
        "truncated-body", "empty-body", "counts-beyond-body", "input-in-use", "output-in-use",
        "bad-checksum-once", "bad-checksum-always", "empty-payload", "wrong-handle-echo",
        "wrong-offset-echo", "write-refused-once", "write-refused-always", "job-never-ends",
        "job-fails", "no-last-chunk", "wrong-close-size", "os-checksum-refused", "os-gives-up",
        "os-offset-past-image", "ram-slot-skipped", "path-lookup-fails".
    */
    static juce::String getFaultName (Fault fault);
    static bool parseFaultName (const juce::String& name, Fault& fault);

    /** The requests it answers, which its ping lists unless told otherwise. */
    static const std::vector<juce::uint8> answeredRequestIds;

    struct Options
    {
        juce::String portName = "Simulated Sampler";
        juce::File storageFolder;
        /** Where the ports are published; $SONIVAULT_MIDI_LOOPBACK_DIR unless set. */
        juce::File loopbackFolder = MidiPorts::getLoopbackFolder();
        juce::uint8 deviceType = 12;
        std::vector<juce::uint8> supportedIds = answeredRequestIds;
        std::set<Fault> faults;
        int lateReplyMs = 1000;
        /** The sample memory: slots numbered from 1, tracks from 0. */
        int numRamSlots = 128;
        int numTracks = 8;
        /** Status queries of a sample load that answer "running" (1) before it is done (2). */
        int assignPollsRunning = 2;
        /** Starts a sampler whose drive and memory are empty in the demo state (see
            writeDemoState()).
        */
        bool demo = false;
    };

    SimulatedSampler();

    /** Stops, removing its ports. */
    ~SimulatedSampler();

    /** Reads its state from the storage folder (created when missing) and publishes its ports.
        @returns false with the reason in error when the folder or the ports cannot be used
    */
    bool start (const Options& options, juce::String& error);

    /** Closes every connection and removes both port files. */
    void stop();

    //==============================================================================
    void setFault (Fault fault, bool shouldBeOn);

    /** What later pings answer: the device type and the request ids it lists as supported. */
    void setPingAnswer (juce::uint8 deviceType, std::vector<juce::uint8> supportedIds);

    enum class Ports
    {
        input,
        output,
        both
    };

    /** Unplugs the cable: removes the ports' files and closes their connections. */
    void unplug (Ports ports);

    /** Connections now open on one of its ports. */
    int getNumConnections (LoopbackMidiDevice::Port port) const;

    /** Handles of files open for reading or writing. */
    int getNumOpenFiles() const;

    /** One slot or track of the sample memory; a track plays ramSlot (0 for none). assignOption
        is the option byte of the load that filled it (how the sender meant the sample to play),
        0 when no load did.
    */
    struct MemoryEntry
    {
        juce::uint32 hash = 0;
        juce::uint32 size = 0;
        bool used = false;
        juce::uint16 ramSlot = 0;
        juce::uint8 assignOption = 0;
    };

    /** The sample memory now: slot n at index n - 1, then the tracks. */
    std::vector<MemoryEntry> getRamSlots() const;
    std::vector<MemoryEntry> getTracks() const;

    /** Sets a RAM slot (from 1) as the project on the instrument would: its sample and whether the
        project uses it. False for a slot it does not have.
    */
    bool setRamSlot (int slot, const MemoryEntry& entry);

    /** The demo state: a few short sounds it synthesises on the sample drive, in the folders
        "/Demo/Drums" and "/Demo/Synth", the first four of them loaded into RAM slots 1 to 4 and
        on tracks 0 to 3. Replaces what the sample memory held. Its drive paths, in that order.
    */
    juce::StringArray writeDemoState();

    /** The folder of a drive. */
    juce::File getDriveFolder (bool raw) const;

    /** The SysEx bytes received (requests and their padding) and sent (replies) so far. */
    juce::uint64 getWireBytesReceived() const noexcept { return wireBytesReceived.load(); }
    juce::uint64 getWireBytesSent() const noexcept { return wireBytesSent.load(); }

    /** Frames of the protocol received so far, answered or not. */
    int getNumRequestsReceived() const noexcept { return requestsReceived.load(); }

private:
    struct State;
    struct OpenFile;
    struct AssignJob;

    void handleFrame (const LoopbackMidiDevice::Bytes& frame);
    bool answer (const LoopbackMidiDevice::Bytes& requestBody, LoopbackMidiDevice::Bytes& reply);
    bool answerDrive (const elektron::MidiRpcMessage& request, LoopbackMidiDevice::Bytes& reply);
    bool answerMemory (const elektron::MidiRpcMessage& request, LoopbackMidiDevice::Bytes& reply);
    bool answerStorage (const elektron::MidiRpcMessage& request, LoopbackMidiDevice::Bytes& reply);
    void loadMemory();
    void saveMemory();
    void saveState();

    LoopbackMidiDevice device;

    // Guards the options, faults and state; the device's thread reads them for every request.
    mutable std::mutex lock;
    Options options;
    std::unique_ptr<State> state;
    std::map<juce::uint32, OpenFile> openFiles;
    juce::uint32 nextHandle = 1;
    std::vector<MemoryEntry> ramSlots;
    std::vector<MemoryEntry> tracks;
    std::map<juce::uint32, AssignJob> assignJobs;
    juce::uint32 nextJobId = 1;
    // The OS image being received: its announced size and the bytes accepted so far.
    std::optional<juce::uint32> osImageSize;
    juce::MemoryBlock osImage;
    juce::uint16 nextSequenceNumber = 1;
    bool demoWanted = false;

    std::atomic<int> requestsReceived{0};
    std::atomic<juce::uint64> wireBytesReceived{0};
    std::atomic<juce::uint64> wireBytesSent{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedSampler)
};

} // namespace sv
