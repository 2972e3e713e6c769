/*
 * Runs the connection to an instrument, from opening the MIDI ports to closing them. reconnect()
 * opens a link and starts a Worker, which pings the device, reports kConnected and then runs
 * queued operations one at a time. The worker only sets states; handleAsyncUpdate() acts on them
 * on the message thread, telling listeners and taking the link down. workerLock guards the current
 * worker, the link and the list of left workers, and queueLock guards the queue. Where both are
 * held, queueLock is taken first, so code under workerLock must not take queueLock.
 */
#include "sv_elektron_device.h"

#include "sv_elektron_device_manager.h"
#include "sv_midi_communicator.h"

#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <utility>

namespace
{
const char* stateName (int state)
{
    switch (state)
    {
        case ElektronDevice::kIdle:
            return "kIdle";
        case ElektronDevice::kStarting:
            return "kStarting";
        case ElektronDevice::kConnected:
            return "kConnected";
        case ElektronDevice::kRequestDisconnect:
            return "kRequestDisconnect";
        case ElektronDevice::kDisconnecting:
            return "kDisconnecting";
        case ElektronDevice::kDisconnected:
            return "kDisconnected";
        default:
            return "?";
    }
}

bool sameIdentity (const elektron::MidiRpcPingResponse::DeviceInfo& a,
                   const elektron::MidiRpcPingResponse::DeviceInfo& b)
{
    // The text is not compared: only what says which device it is and what it can do.
    return a.deviceType == b.deviceType && a.supportedIds == b.supportedIds;
}

// Four re-pings spend about 4 x 250 = 1000 ms in pauses, and the limit of ten about 2500 ms.
// idleWaitMs bounds how long an idle worker goes without looking at the link and the state again.
constexpr int rePingIntervalMs = 250;
constexpr int plannedRePings = 4;
constexpr int maxRePings = 10;
constexpr int idleWaitMs = 5000;
} // namespace

//==============================================================================
/** One connection's worker: the thread "Elektron Comms" with the share of the link it uses. */
class ElektronDevice::Worker : public juce::Thread
{
public:
    Worker (ElektronDevice& owner, Link linkToUse)
        : juce::Thread ("Elektron Comms"), device (owner), link (std::move (linkToUse))
    {
    }

    // A negative timeout waits without limit, so deleting a Worker blocks until run() has
    // returned. Delete it outside workerLock, which the thread may need on its way out, and never
    // from its own thread.
    ~Worker() override { stopThread (-1); }

    void run() override { device.runWorker (*this); }

    /** Waits while the current thread's time allows, waking early only to exit. */
    void pause (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;

        // wait() also returns on a notify(), such as the one sent for a newly queued operation, so
        // the rest is waited out: a 250 ms pause notified after 100 ms waits another 150.
        for (auto now = juce::Time::getMillisecondCounter(); now < end && !threadShouldExit();
             now = juce::Time::getMillisecondCounter())
            wait ((int)(end - now));
    }

    ElektronDevice& device;
    // A share of its own, so the link stays alive for this thread even after reconnect() has put
    // another in its place.
    const Link link;
    // Set on the worker's thread just before run() returns and read on the message thread by
    // deleteEndedWorkers().
    std::atomic<bool> finished{false};
};

//==============================================================================
ElektronDevice::ElektronDevice (ElektronDeviceManager& owner) : manager (owner)
{
    registerUserAudioFormats (audioFormats);
}

ElektronDevice::~ElektronDevice()
{
    // The workers are moved out under the lock but stopped without it: a worker that is leaving
    // takes workerLock in setStateFromWorker() and would otherwise wait for this thread while this
    // thread waits for it.
    std::vector<std::unique_ptr<Worker>> workers;

    {
        const juce::ScopedLock hold (workerLock);
        workers = std::move (leftWorkers);

        if (worker != nullptr)
            workers.push_back (std::move (worker));
    }

    for (auto& each : workers)
        stopThreadOrCrash (*each);

    // Turns the weak references in callbacks posted by runWorker() to null. It comes after the
    // threads have stopped, because a leaving worker may still create such a reference.
    masterReference.clear();

    {
        const juce::ScopedLock hold (queueLock);
        queue.clear();
    }

    workers.clear();
    link.reset();
    // A state change reported before the worker was moved out may still have an update pending,
    // which must not reach a destroyed device.
    cancelPendingUpdate();
}

//==============================================================================
void ElektronDevice::reconnect (juce::MidiDeviceInfo input, juce::MidiDeviceInfo output)
{
    logger.log ("ElektronDevice::reconnect");
    // disconnect() acts only on a connected device; stopOldWorker() then deals with a worker in
    // any state. The queue is emptied after both, so operations meant for the previous connection
    // do not run on the new one.
    disconnect();
    stopOldWorker();

    {
        const juce::ScopedLock hold (queueLock);
        queue.clear();
    }

    logger.log ("ElektronDevice::reconnect continues.\n Input Device: [ " + input.name + "] [" +
                input.identifier + " ]\n Output Device: [ " + output.name + "] [" + output.identifier + " ]");
    setState (kStarting);
    inputPort = input;
    outputPort = output;
    notifyConnectionStarted();

    // Dropping our share would not close the old link while a left worker holds another, so it is
    // disconnected explicitly before ports are opened again.
    if (link != nullptr)
        link->disconnect();

    try
    {
        auto communicator = std::make_unique<elektron::midi_rpc::MidiCommunicator> (inputPort, outputPort);
        communicator->connect();
        auto rpcWorker = std::make_unique<elektron::midi_rpc::RpcWorker> (std::move (communicator), nullptr,
                                                                          "Elektron API Worker Thread");
        auto newLink = std::make_shared<elektron::midi_rpc::RpcDevice> (std::move (rpcWorker));
        Link previous;

        {
            const juce::ScopedLock hold (workerLock);
            previous = std::exchange (link, std::move (newLink));
        }

        // Destroyed here, outside the lock, unless a worker left running still holds its share.
        previous.reset();
    }
    catch (...)
    {
        logger.log ("Exception Thrown whilst creating RpcDevice.");
        LogEvent ({}, Criticality::error, "Could not start Elektron, is the Midi port already in use?",
                  __FILE__, __LINE__)
            .post();
        // Listeners have already heard that a connection started, so a failed opening must end in
        // a disconnected notice. No worker exists yet to report it.
        setState (kDisconnected);
        notifyDisconnected();
        return;
    }

    const juce::ScopedLock hold (workerLock);
    // worker is null here because stopOldWorker() moved it out, so no running thread is deleted
    // under the lock. It is assigned before the thread starts, since setStateFromWorker()
    // recognises the current worker by this pointer.
    worker = std::make_unique<Worker> (*this, link);
    worker->startThread();
}

void ElektronDevice::stopOldWorker()
{
    std::unique_ptr<Worker> old;

    {
        const juce::ScopedLock hold (workerLock);
        // From this moment the old worker is no longer the current one, and its state reports are
        // refused.
        old = std::move (worker);
    }

    if (old != nullptr && old->isThreadRunning())
    {
        old->signalThreadShouldExit();
        // Asking a thread to exit does not end its wait(); without the notify an idle worker could
        // sleep on for up to 5 seconds.
        old->notify();

        if (!old->waitForThreadToExit (firstStopWaitMs))
        {
            old->notify();
            old->waitForThreadToExit (secondStopWaitMs);
        }
    }

    // A worker still running keeps its own share of the link and can no longer touch the
    // device's state or queue (it is not the current one); it is deleted once it has ended.
    if (old != nullptr && old->isThreadRunning())
    {
        logger.log ("ElektronDevice::reconnect old worker has not stopped, left to end on its own.");
        const juce::ScopedLock hold (workerLock);
        leftWorkers.push_back (std::move (old));
    }

    // A stopped one goes now (outside the lock), and so do earlier ones that have ended since.
    old.reset();
    deleteEndedWorkers();
}

void ElektronDevice::deleteEndedWorkers()
{
    std::vector<std::unique_ptr<Worker>> ended;

    {
        const juce::ScopedLock hold (workerLock);

        for (auto it = leftWorkers.begin(); it != leftWorkers.end();)
        {
            // Either sign is enough: a finished worker may still count as running for the moment
            // it takes to return.
            if ((*it)->finished || !(*it)->isThreadRunning())
            {
                ended.push_back (std::move (*it));
                it = leftWorkers.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // A finished worker is returning from run(); its destructor waits for that last step and
    // releases its share of the link here, on the message thread.
    ended.clear();
}

// Only asks for the end of the connection. The worker's loop sees that the state is no longer
// kConnected and reports kDisconnecting, and handleAsyncUpdate() then closes the link and sets
// kDisconnected. During kStarting the call does nothing. A successful request blocks the caller
// for 50 ms.
void ElektronDevice::disconnect()
{
    if (getState() != kConnected)
        return;

    logger.log ("ElektronDevice::disconnect");
    setState (kRequestDisconnect);
    wakeWorker();
    juce::Thread::sleep (50);
    wakeWorker();
}

void ElektronDevice::wakeWorker()
{
    const juce::ScopedLock hold (workerLock);

    if (worker != nullptr)
        worker->notify();
}

//==============================================================================
elektron::midi_rpc::RpcDevice* ElektronDevice::getRpcDevice() const
{
    if (auto* current = dynamic_cast<Worker*> (juce::Thread::getCurrentThread()))
        if (&current->device == this)
            return current->link.get();

    const juce::ScopedLock hold (workerLock);
    return link.get();
}

// True only on this device's own worker once it has been asked to exit; on other threads the
// answer is false.
bool ElektronDevice::threadShouldExit() const
{
    if (auto* current = dynamic_cast<Worker*> (juce::Thread::getCurrentThread()))
        return &current->device == this && current->threadShouldExit();

    return false;
}

//==============================================================================
void ElektronDevice::addBackgroundOperation (Operation operation)
{
    auto record = std::make_shared<BackgroundOperation>();
    // These records share the group "none", so a group operation added under that very id would
    // cancel them too.
    record->abortGroupId = "none";

    if (operation) // an empty one stays empty: its record is removed without a call
        record->operation = [op = std::move (operation)] (ElektronDevice& device, SvDebugLogger& log,
                                                          const ShouldExit& shouldExit)
        {
            if (shouldExit())
            {
                log.log ("Background operation without abortGroupId cancelled, by shouldExit()");
                return;
            }

            op (device, log);
        };

    const juce::ScopedLock hold (queueLock);
    // Operations may be queued in any state. Those added during kStarting run once the device is
    // connected; those added while disconnected wait and are dropped by the next reconnect().
    queue.push_back (std::move (record));
    wakeWorker();
}

// The newest operation of a group replaces the earlier ones. With A running and B waiting in the
// same group, adding C makes A's shouldExit() true, lets B return before it starts, and then runs
// C.
void ElektronDevice::addBackgroundOperation (const juce::String& abortGroupId, GroupOperation operation)
{
    auto record = std::make_shared<BackgroundOperation>();
    record->abortGroupId = abortGroupId;

    if (operation)
        record->operation = [op = std::move (operation), abortGroupId] (
                                ElektronDevice& device, SvDebugLogger& log, const ShouldExit& shouldExit)
        {
            if (shouldExit())
            {
                log.log ("Background operation with abortGroupId: " + abortGroupId +
                         " cancelled before start");
                return;
            }

            op (device, log, shouldExit);
        };

    const juce::ScopedLock hold (queueLock);

    // Marked before the new record is pushed, so that it does not cancel itself. Cancelled records
    // stay in the queue, and the worker removes them in turn.
    for (auto& each : queue)
        if (each->abortGroupId == abortGroupId)
            each->cancelled = true;

    queue.push_back (std::move (record));
    wakeWorker();
}

//==============================================================================
void ElektronDevice::setState (State newState)
{
    state = newState;
    logger.log (juce::String ("ElektronDevice state -> ") + stateName (newState));
}

// Returns false, changing nothing, when the calling worker has been replaced. On success the
// message thread is asked to act on the new state.
bool ElektronDevice::setStateFromWorker (const Worker& from, State newState)
{
    // Under workerLock, so that a reconnect cannot make another worker current in between.
    const juce::ScopedLock hold (workerLock);

    if (worker.get() != &from)
        return false;

    setState (newState);
    triggerAsyncUpdate();
    return true;
}

void ElektronDevice::runWorker (Worker& self)
{
    logger.log ("ElektronDevice::run() started.");

    auto leave = [this, &self]
    {
        // Set before the callback below is posted, so that deleteEndedWorkers() finds this worker
        // marked. When the state report is accepted no callback is needed, because
        // handleAsyncUpdate() deletes the current worker.
        self.finished = true;

        if (!setStateFromWorker (self, kDisconnecting))
            juce::MessageManager::callAsync (
                [weak = juce::WeakReference<ElektronDevice> (this)]
                {
                    if (weak != nullptr)
                        weak->deleteEndedWorkers();
                });
    };

    auto* rpc = self.link.get();
    elektron::MidiRpcPingResponse::DeviceInfo identity;

    if (rpc == nullptr || !rpc->ping (identity).success)
    {
        logger.log ("ElektronDevice::run() ping failed, assumption midi pair did not point to Digitakt");
        return leave();
    }

    {
        const juce::ScopedLock hold (workerLock);

        if (worker.get() == &self)
            deviceIdentity = identity;
    }

    logger.log ("ElektronDevice::run() pinging the device");

    if (identity.deviceType != digitaktProductId)
    {
        logger.log ("ElektronDevice::run() not a Digitakt.");
        return leave();
    }

    logger.log ("ElektronDevice::run() re-pinging the device");

    // Each answer that differs from the first adds one round: one mismatch makes five pings. If
    // all differ, the loop still stops at ten and the connection goes on.
    for (int planned = plannedRePings, count = 0; count < juce::jmin (planned, maxRePings); ++count)
    {
        // The state alone is not enough: a new reconnect() sets kStarting again, and only the exit
        // flag then tells this worker that it has been replaced.
        if (getState() != kStarting || self.threadShouldExit())
            return leave();

        elektron::MidiRpcPingResponse::DeviceInfo again;
        rpc->ping (again);

        if (!sameIdentity (again, identity))
        {
            logger.log ("ElektronDevice::run() device changed, corrupt data? adding extra ping");
            ++planned;
        }

        self.pause (rePingIntervalMs);
    }

    if (self.threadShouldExit() || !setStateFromWorker (self, kConnected))
        return leave();

    runOperations (self);
    logger.log ("ElektronDevice::run() disconnecting.");
    leave();
}

// Runs operations in the order they were queued until the thread is asked to exit, the link drops
// or the state leaves kConnected. These conditions are checked between operations, so a running
// one is not interrupted.
void ElektronDevice::runOperations (Worker& self)
{
    auto* rpc = self.link.get();

    while (!self.threadShouldExit() && !rpc->isDisconnected() && getState() == kConnected)
    {
        std::shared_ptr<BackgroundOperation> front;
        size_t queued = 0;

        {
            const juce::ScopedLock hold (queueLock);

            if (!queue.empty())
            {
                // The record is only copied here and stays in the queue while it runs, so a newer
                // operation of its group can still find and cancel it. This share keeps it alive
                // if reconnect() empties the queue meanwhile.
                front = queue.front();
                queued = queue.size();
            }
        }

        if (front == nullptr)
        {
            self.wait (idleWaitMs);
            continue;
        }

        if (getState() != kConnected)
            continue;

        if (queued > 1)
            logger.log ("ElektronDevice::run() operation started. Queue contains " +
                        juce::String ((int)queued) + " items in total.");

        if (front->operation)
        {
            // Becomes true on a thread exit or a group cancellation. disconnect() changes neither,
            // so the operation runs on after it.
            const ShouldExit shouldExit = [&self, record = front.get()]
            { return self.threadShouldExit() || record->cancelled.load(); };

            // An operation's own failures are its to report; anything that escapes it is
            // reported here, so that one faulty operation does not end the connection.
            try
            {
                front->operation (*this, logger, shouldExit);
            }
            catch (const std::exception& e)
            {
                reportEscapedException (front->abortGroupId, e.what());
            }
            catch (...)
            {
                reportEscapedException (front->abortGroupId, "unknown exception");
            }
        }

        const juce::ScopedLock hold (queueLock);

        // reconnect() may have emptied and refilled the queue during a long operation, so the
        // front is removed only if it is still the record that ran.
        if (!queue.empty() && queue.front() == front)
            queue.pop_front();
    }
}

void ElektronDevice::reportEscapedException (const juce::String& abortGroupId, const juce::String& what)
{
    logger.log ("ElektronDevice::run() operation of abortGroupId " + abortGroupId + " threw: " + what);
    LogEvent ({}, Criticality::error, "Elektron operation failed: " + what, __FILE__, __LINE__)
        .withAdditionalData (abortGroupId)
        .post();
}

//==============================================================================
void ElektronDevice::handleAsyncUpdate()
{
    deleteEndedWorkers();

    // Acts on the state as it is now, not as it was when the update was triggered. A worker that
    // connects and fails again before this runs causes only the disconnect, and a late update from
    // a replaced worker finds kStarting and does nothing.
    switch (getState())
    {
        case kConnected:
        {
            auto* options = zel::getAppOptions();
            // The ports are stored as preferred only here, after the device has answered as the
            // expected product.
            options->setValue (SettingsKeys::elektron_preferred_input, inputPort.identifier);
            options->setValue (SettingsKeys::elektron_preferred_output, outputPort.identifier);
            notifyConnected();
            manager.startTempoPoll();
            break;
        }

        case kDisconnecting:
        {
            Link old;
            std::unique_ptr<Worker> ended;

            {
                const juce::ScopedLock hold (workerLock);
                // With both moved out, getRpcDevice() gives other threads null, and the slow
                // closing below runs without the lock.
                old = std::move (link);
                ended = std::move (worker);
            }

            if (old != nullptr)
                old->disconnect();

            // The worker has left its loop (this state is its last act); deleting it waits for
            // its return and releases its share, so the link and its ports close here.
            ended.reset();
            old.reset();
            inputPort = {};
            outputPort = {};
            setState (kDisconnected);
            // Told last, when the worker, link and ports are gone and the state already reads
            // kDisconnected.
            notifyDisconnected();
            break;
        }

        default:
            break;
    }
}

// Called inside reconnect() before the ports are opened. Replacing a live connection sends no
// disconnected notice first, because the state is back at kStarting when the pending update runs.
void ElektronDevice::notifyConnectionStarted()
{
    logger.log ("Notifying listeners - connection started.");
    manager.callListeners ([] (ElektronDeviceManager::ElektronListener& l)
                           { l.elektronConnectionStarted(); });
    logger.log ("Notify complete.");
}

void ElektronDevice::notifyConnected()
{
    manager.callListeners ([] (ElektronDeviceManager::ElektronListener& l) { l.elektronConnected(); });
}

void ElektronDevice::notifyDisconnected()
{
    manager.callListeners ([] (ElektronDeviceManager::ElektronListener& l) { l.elektronDisconnected(); });
}
