#pragma once

#include "sv_elektron_sample_records.h"
#include "sv_rpc_device.h"

#include <foundation/z_file_logger.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ElektronDeviceManager;

//==============================================================================
/**
    The connection to one hardware sampler (a Digitakt) over a MIDI input and output port: the
    remote-call link, a worker thread "Elektron Comms" on which every exchange with the device
    runs, and a first-in first-out queue of background operations that any thread may post to.

    The manager chooses the ports and calls reconnect() and disconnect() on the message thread;
    the outcome reaches the manager's listeners (elektronConnectionStarted, elektronConnected,
    elektronDisconnected), always on the message thread.

    Each connection has a worker of its own, which owns a share of its link. A worker that does not
    stop when a reconnect asks it to is left to finish on its own, with its link alive, while the
    reconnect goes on with a new worker and link; whatever it does afterwards no longer touches
    the device's state or queue.

    Operations get the device, its logger and (in a group) a shouldExit function; they run one at a
    time in posting order, no lock is held while one runs, and an exception escaping one is caught,
    logged and posted as an ERROR record, and the queue goes on. Results never come back through
    the queue: an operation posts them to the message thread itself (juce::MessageManager::callAsync
    behind a weak reference to the receiver).
*/
class ElektronDevice : private juce::AsyncUpdater
{
public:
    /** Connection states; every change is logged as "ElektronDevice state -> kName". */
    enum State : int
    {
        kIdle = 0,              // constructed, never reconnected
        kStarting = 1,          // a reconnect built the link; the worker is pinging the device
        kConnected = 2,         // the device answered as a Digitakt; queued operations run
        kRequestDisconnect = 3, // disconnection asked for; the worker leaves at its next test
        kDisconnecting = 4,     // the worker has left; the link goes on the message thread
        kDisconnected = 5       // no link
    };

    /** The only product accepted: the ping answer's product id of a Digitakt. */
    static constexpr std::uint8_t digitaktProductId = 12;

    using ShouldExit = std::function<bool()>;
    using Operation = std::function<void (ElektronDevice&, SvDebugLogger&)>;
    using GroupOperation = std::function<void (ElektronDevice&, SvDebugLogger&, const ShouldExit&)>;

    /** Builds the device; no thread runs; state kIdle. The manager outlives it. */
    explicit ElektronDevice (ElektronDeviceManager& owner);

    /** Stops the worker (asking it to exit, waiting up to 20 s), then drops queue and link. */
    ~ElektronDevice() override;

    //==============================================================================
    /** Stops the old worker, drops every queued operation, builds a new link to these ports and
        starts a worker that pings the device. Message thread.
    */
    void reconnect (juce::MidiDeviceInfo input, juce::MidiDeviceInfo output);

    /** Asks a connected device's worker to leave; does nothing in any other state. Message thread. */
    void disconnect();

    /** Any thread, without a lock. */
    State getState() const noexcept { return static_cast<State> (state.load()); }

    /** The link, possibly nullptr. On a worker thread: that worker's own link (a worker left
        running by a reconnect keeps using the link it was started with); elsewhere the current one.
    */
    elektron::midi_rpc::RpcDevice* getRpcDevice() const;

    /** True on a worker thread that has been asked to exit (by a reconnect, a disconnection or the
        destructor); false elsewhere.
    */
    bool threadShouldExit() const;

    /** Queues an operation without a group ("none"). Any thread. */
    void addBackgroundOperation (Operation operation);

    /** Queues an operation of a group, cancelling the earlier ones of that group (the running one
        sees shouldExit turn true; those not yet started are skipped). Any thread.
    */
    void addBackgroundOperation (const juce::String& abortGroupId, GroupOperation operation);

    /** The ports of the current or last connection attempt; empty after a disconnection.
        Message thread.
    */
    juce::MidiDeviceInfo getInputPort() const { return inputPort; }
    juce::MidiDeviceInfo getOutputPort() const { return outputPort; }

    /** The answer of the first ping of the current connection. Worker thread, or once connected. */
    elektron::MidiRpcPingResponse::DeviceInfo getDeviceIdentity() const { return deviceIdentity; }

    /** The log channel "Elektron", handed to every operation. */
    SvDebugLogger& getLogger() noexcept { return logger; }

    ElektronDeviceManager& getManager() noexcept { return manager; }

    /** Reads local audio files (the basic formats). */
    juce::AudioFormatManager& getAudioFormats() noexcept { return audioFormats; }

    /** How long reconnect() waits for an old worker: first, and then once more. */
    static constexpr int firstStopWaitMs = 100;
    static constexpr int secondStopWaitMs = 500;

    // --- sample and file operations (begin)
    //==============================================================================
    // Samples onto the device. Unless said otherwise these run on the worker thread, inside a
    // background operation, block until the device has answered and report failures as LogEvent
    // records (ERROR ones are shown to the user).

    /** Stretches a whole buffer from one tempo to another (the loop editor's routine): the
        destination gets the source's channels and length * sourceTempo / targetTempo frames;
        answers an error text, empty on success.
    */
    using TimeStretch = std::function<juce::String (const juce::AudioBuffer<float>* source, double sourceTempo,
                                                    juce::AudioBuffer<float>& destination, double targetTempo,
                                                    double sampleRate, double semitones)>;

    /** The application hands in its stretch routine, which lives above this library. Without one,
        uploads are sent unstretched. Any thread.
    */
    void setTimeStretch (TimeStretch stretch);

    /** The name with the characters files may not hold removed, "_" and "-" as word breaks and the
        vowels of words of five or more characters dropped, when "elektron_shorten_names" is on;
        otherwise unchanged. Any thread.
    */
    juce::String shortenSampleName (const juce::String& name) const;

    /** Mode 0: folder/name. Modes 1 and 2 list the folder first: mode 1 answers an empty text when
        the name is taken, mode 2 the first of name, name_2, name_3, ... that is free.
    */
    juce::String makeDrivePath (const juce::String& folder, const juce::String& name, int mode);

    /** The RAM slot for a sample of this hash and size (see RamSlotChoice). */
    RamSlotChoice findRamSlot (std::uint32_t hash, std::uint32_t size, bool preferEmpty);

    /** Told the fraction done; answering false cancels the transfer. */
    using UploadProgress = std::function<bool (double fractionDone)>;

    /** Sends a local audio file to a drive path, time-stretched from sourceTempo to targetTempo
        when both exceed 10 and "elektron_time_stretch_all_loops_2" is on.
        @returns an empty text on success, else what failed ("no device", "not supported",
                 "failed to open PATH", "too long for the device: PATH" (a stretch beyond
                 maxSampleFrames, refused before the file is read), "cancelled", "upload failed"
                 or the link's text); an empty
                 text too when the worker was asked to exit during the write
    */
    juce::String uploadFile (const juce::File& file, const juce::String& devicePath, UploadProgress progress,
                             double sourceTempo, double targetTempo);

    /** Uploads a file under folder/name (the shortened file name when name is empty; the default
        upload location when folder is empty) and confirms it by its path on the device.
    */
    SampleWriteResult writeSampleToDevice (const juce::File& file, juce::String folder, juce::String name,
                                           int pathMode, double sourceTempo, double targetTempo);

    /** Loads a drive sample into a RAM slot and assigns it to a track (kind 0, 1 or other picks
        the device's mode), waiting for the device's job: at most assignTimeLimitMs, and no longer
        than the worker is allowed to run.
    */
    bool assignSampleToTrack (const juce::String& devicePath, int slot, int track, int kind);
    bool loadSampleToRamSlot (const juce::String& devicePath, int slot);

    /** Uploads a local file, loads it into a RAM slot and assigns it to the track; the sample it
        replaced is cleared from RAM and drive when this program uploaded it in the last ten
        minutes and the project does not use it.
    */
    bool loadLocalFileToTrack (const TrackEntry& trackEntry, const juce::File& file, int kind,
                               double sourceTempo, double targetTempo);

    /** Uploads a local file into the entry's RAM slot; a replaced recent upload of this program is
        deleted from the drive.
    */
    bool loadLocalFileToRam (const RamEntry& ramEntry, const juce::File& file, bool flag, double sourceTempo,
                             double targetTempo);

    /** Uploads a local file to the default upload location and records the upload; a failed
        write is posted as an error after failurePrefix.

        @returns the write; nothing without a device, when the worker is to stop, or on failure
    */
    std::optional<SampleWriteResult> uploadLocalSample (const juce::File& file, double sourceTempo,
                                                        double targetTempo, const juce::String& failurePrefix);

    bool loadDriveFileToTrack (const juce::String& devicePath, int track);

    /** Slot 0 chooses a slot, preferring empty ones. */
    bool loadDriveFileToRam (const juce::String& devicePath, int slot);

    /** Records an upload of this program, stamped with the upload clock. */
    void rememberUpload (std::uint32_t hash, std::uint32_t size, const juce::String& devicePath);

    /** Forgets records older than ten minutes, then takes every record of this size and hash,
        answering the path of one; nothing when there is none.
    */
    std::optional<juce::String> takeRecentUpload (std::uint32_t size, std::uint32_t hash);

    /** Milliseconds since 1970; juce::Time::currentTimeMillis unless a test sets another. Set it
        before posting operations.
    */
    void setUploadClock (std::function<juce::int64()> clock);

    /** How long an assign waits for a job the device keeps reporting as running. */
    void setAssignTimeLimitMs (int milliseconds) noexcept { assignTimeLimitMs = milliseconds; }

    static constexpr int defaultAssignTimeLimitMs = 60000;
    static constexpr int assignPollIntervalMs = 250;
    static constexpr int maxFailedAssignPolls = 6;
    static constexpr juce::int64 recentUploadLifetimeMs = 600000;
    /** The longest sample the device holds (its 64 MiB of 16-bit samples). */
    static constexpr juce::int64 maxSampleFrames = 33554432;

    //==============================================================================
    // The device's sample data and drive files; worker thread unless said otherwise.

    /** One scan of tracks, RAM slots and storage; the empty, invalid value when any step fails. */
    SampleUsageInfo getSampleUsageInfo();

    /** The RAM slots and tracks whose sample has exactly this path (one whole scan). */
    SampleUsage findSampleUsage (const juce::String& devicePath);

    /** Reads a drive sample into both channels of the buffer (as floats) and its rate; a cancel or
        a failure leaves both untouched.
    */
    void downloadBufferFromDevice (const juce::String& devicePath, juce::AudioBuffer<float>& buffer,
                                   int& sampleRate, const std::function<bool()>& shouldCancel);

    /** Writes a drive sample as a 16-bit stereo WAV file at target, through a temporary file beside
        it renamed on success: a cancel or failure leaves no file.
    */
    void downloadSampleToWavFile (const juce::String& devicePath, const juce::File& target,
                                  const std::function<bool()>& shouldCancel);

    bool renameSample (const juce::String& oldPath, const juce::String& newPath);
    bool moveDriveEntry (const ElektronDriveEntry& source, const ElektronDriveEntry& target);
    bool createFolder (const juce::String& devicePath);
    bool deleteFile (const juce::String& devicePath);
    bool deleteFolder (const juce::String& devicePath);
    bool clearRamSlot (int slot);

    /** Queues the clearing of the whole RAM and calls back on the message thread with the device's
        flag and message (false and an empty message when the call fails). Any thread; the callback
        checks its own receiver.
    */
    void purgeRam (std::function<void (bool ok, juce::String message)> callback);
    // --- sample and file operations (end)

private:
    class Worker;

    struct BackgroundOperation
    {
        GroupOperation operation;
        std::atomic<bool> cancelled{false};
        juce::String abortGroupId;
    };

    using Link = std::shared_ptr<elektron::midi_rpc::RpcDevice>;

    //==============================================================================
    void handleAsyncUpdate() override;

    /** The worker's body; it changes the device only while it is the current worker. */
    void runWorker (Worker& worker);
    void runOperations (Worker& worker);
    bool setStateFromWorker (const Worker& worker, State newState);
    void setState (State newState);
    void stopOldWorker();
    void deleteEndedWorkers();
    void wakeWorker();
    void reportEscapedException (const juce::String& abortGroupId, const juce::String& what);
    void notifyConnectionStarted();
    void notifyConnected();
    void notifyDisconnected();

    ElektronDeviceManager& manager;
    Link link;
    elektron::MidiRpcPingResponse::DeviceInfo deviceIdentity;
    std::atomic<int> state{kIdle};
    juce::CriticalSection queueLock;
    std::deque<std::shared_ptr<BackgroundOperation>> queue;
    SvDebugLogger logger{"Elektron"};
    juce::MidiDeviceInfo inputPort, outputPort;
    juce::AudioFormatManager audioFormats;

    juce::CriticalSection workerLock;                 // guards the link and which worker is the current one
    std::unique_ptr<Worker> worker;                   // the current connection's worker, may have ended
    std::vector<std::unique_ptr<Worker>> leftWorkers; // did not stop in time; deleted once ended

    // --- sample and file operation state (begin)
    /** Posts a record of this device (written to its log channel too). */
    void postRecord (int level, const juce::String& message, const juce::String& additionalData = {});

    /** Posts why the choice has no RAM slot for a sample; false when it has one. */
    bool reportNoRamSlot (const RamSlotChoice& choice);

    /** FsSampleAssign of a path and its polls; the mode code is what the device is sent. */
    bool assignAndWait (const juce::String& devicePath, int track, int slot, int modeCode);

    /** Removes a replaced sample of RAM slot previousSlot when it is a recent upload of this
        program that the project does not use.
    */
    void clearUpRamSlotAndDrive (int previousSlot);

    /** Sleeps between assign polls; false when the worker is asked to exit meanwhile. */
    bool pauseUnlessExiting (int milliseconds) const;

    juce::int64 currentUploadTime() const;

    std::vector<RecentUpload> recentUploads; // worker thread only
    std::function<juce::int64()> uploadClock;
    std::atomic<int> assignTimeLimitMs{defaultAssignTimeLimitMs};
    juce::CriticalSection stretchLock; // guards timeStretch
    TimeStretch timeStretch;
    // --- sample and file operation state (end)

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDevice)
    JUCE_DECLARE_NON_COPYABLE (ElektronDevice)
};
