#pragma once

#include "sv_rpc_device.h"

#include <foundation/z_file_logger.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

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
        kIdle = 0,           // constructed, never reconnected
        kStarting = 1,       // a reconnect built the link; the worker is pinging the device
        kConnected = 2,      // the device answered as a Digitakt; queued operations run
        kRequestDisconnect = 3, // disconnection asked for; the worker leaves at its next test
        kDisconnecting = 4,  // the worker has left; the link goes on the message thread
        kDisconnected = 5    // no link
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
    void appendOperation (std::shared_ptr<BackgroundOperation> record);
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

    juce::CriticalSection workerLock; // guards which worker is the current one
    std::unique_ptr<Worker> worker;   // the current connection's worker, may have ended
    std::vector<std::unique_ptr<Worker>> leftWorkers; // did not stop in time; deleted once ended

    // --- sample and file operation state (begin)
    // --- sample and file operation state (end)

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDevice)
    JUCE_DECLARE_NON_COPYABLE (ElektronDevice)
};
