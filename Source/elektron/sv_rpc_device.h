#pragma once

#include "sv_rpc_result.h"
#include "sv_rpc_worker.h"

#include <bitset>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace elektron::midi_rpc
{
//==============================================================================
/**
    The typed operations of one connected instrument. Every operation comes twice: xAsync queues
    the request and returns a future of the reply's record at once, throwing std::runtime_error
    ("Operation not supported by this device and OS version.") for a request the instrument did
    not list in its last ping; x waits for that future and answers an RpcResult, never throwing,
    and fills the caller's record only on success.
*/
class RpcDeviceIfc
{
public:
    virtual ~RpcDeviceIfc() = default;

    /** Starts the check of ping, software version and storage space; false when it runs already. */
    virtual bool startConnectionCheck() = 0;
    virtual bool isConnectionCheckRunning() = 0;

    /** Connects the link again, restarts the worker and checks the connection; answers whether the
        worker runs. @throws MidiRpcException from the link
    */
    virtual bool reconnect() = 0;

    /** Stops the check and the worker and forgets the cached records (not the supported requests). */
    virtual void disconnect() = 0;

    /** True once the check has ended and the worker's thread does not run (a lost instrument). */
    virtual bool isDisconnected() = 0;

    /** For the worker's disconnect callback: ends the connection check. */
    virtual void onWorkerDeviceDisconnected() = 0;

    /** Copies of what the last successful ping, software version request and connection check
        learned; records of empty texts, lists and zeros before that.
    */
    virtual elektron::MidiRpcPingResponse::DeviceInfo getCachedDeviceInfo() = 0;
    virtual elektron::MidiRpcSoftwareVersionResponse::Data getCachedSoftwareVersion() = 0;
    virtual elektron::MidiRpcStorageSpaceResponse::Data getCachedStorageSpace() = 0;

    /** Whether the last successful ping listed the request id; the ping (1) always is. */
    virtual bool supportsRequest (std::uint8_t requestId) = 0;

    /** Also replaces the supported requests with those the reply lists, and the cached device info. */
    virtual RpcResult ping (elektron::MidiRpcPingResponse::DeviceInfo& info) = 0;

    /** Also replaces the cached software version. */
    virtual RpcResult softwareVersion (elektron::MidiRpcSoftwareVersionResponse::Data& version) = 0;
    virtual RpcResult deviceUID (elektron::MidiRpcDeviceUIDResponse::Data& uid) = 0;
    virtual bool supportsDeviceUID() = 0;

    /** A reply whose ok is 0 is still a success: the caller reads the record. */
    virtual RpcResult storageSpace (std::uint8_t storageSelector,
                                    elektron::MidiRpcStorageSpaceResponse::Data& space) = 0;
    virtual bool supportsStorageSpace() = 0;

    virtual std::future<elektron::MidiRpcPingResponse::DeviceInfo> pingAsync() = 0;
    virtual std::future<elektron::MidiRpcSoftwareVersionResponse::Data> softwareVersionAsync() = 0;
    virtual std::future<elektron::MidiRpcDeviceUIDResponse::Data> deviceUIDAsync() = 0;
    virtual std::future<elektron::MidiRpcStorageSpaceResponse::Data>
    storageSpaceAsync (std::uint8_t storageSelector) = 0;

    /** The tempi are in 1/120 BPM; the selector says which is in force (0: tempoB, 1: tempoA, 2: tempoC). */
    virtual RpcResult tempoRead (elektron::MidiRpcTempoReadResponse::Data& tempo) = 0;
    virtual bool supportsTempoRead() = 0;
    virtual std::future<elektron::MidiRpcTempoReadResponse::Data> tempoReadAsync() = 0;

    /** Sends bpm × 120 truncated toward zero; the selector is sent unchanged. */
    virtual RpcResult tempoWrite (std::uint8_t tempoSelector, float bpm,
                                  elektron::MidiRpcTempoWriteResponse::Data& reply) = 0;
    virtual bool supportsTempoWrite() = 0;
    virtual std::future<elektron::MidiRpcTempoWriteResponse::Data>
    tempoWriteAsync (std::uint8_t tempoSelector, float bpm) = 0;
};

//==============================================================================
/**
    One connected instrument, over a worker that it owns. Creating it connects the link again and
    starts the connection check on its thread "RpcDevice": ping (which tells the supported
    requests), software version and, when supported, the storage space of storage 1.

    Operations may be called from any thread. A synchronous one blocks its caller until the reply,
    the worker's discard about 20 s after the first send, or the loss of the link; called on the
    message thread, it also holds up the port watch that notices a lost port. A waiting caller holds no lock
   and looks at its future every 100 ms, so that a request to its thread to exit, or a worker whose thread has
   ended, ends the wait.
*/
class RpcDevice : public RpcDeviceIfc, public Elektron::noncopyable
{
public:
    /** Takes the worker (may be nullptr: every operation then fails at once).
        @throws MidiRpcException when the link cannot connect again
    */
    explicit RpcDevice (std::unique_ptr<CommunicationWorkerIfc> worker);

    /** Ends the check (waiting up to 1000 ms), stops and deletes the worker. */
    ~RpcDevice() override;

    bool startConnectionCheck() override;
    bool isConnectionCheckRunning() override;
    bool reconnect() override;
    void disconnect() override;
    bool isDisconnected() override;
    void onWorkerDeviceDisconnected() override;

    elektron::MidiRpcPingResponse::DeviceInfo getCachedDeviceInfo() override;
    elektron::MidiRpcSoftwareVersionResponse::Data getCachedSoftwareVersion() override;
    elektron::MidiRpcStorageSpaceResponse::Data getCachedStorageSpace() override;
    bool supportsRequest (std::uint8_t requestId) override;

    RpcResult ping (elektron::MidiRpcPingResponse::DeviceInfo& info) override;
    RpcResult softwareVersion (elektron::MidiRpcSoftwareVersionResponse::Data& version) override;
    RpcResult deviceUID (elektron::MidiRpcDeviceUIDResponse::Data& uid) override;
    bool supportsDeviceUID() override;
    RpcResult storageSpace (std::uint8_t storageSelector,
                            elektron::MidiRpcStorageSpaceResponse::Data& space) override;
    bool supportsStorageSpace() override;

    std::future<elektron::MidiRpcPingResponse::DeviceInfo> pingAsync() override;
    std::future<elektron::MidiRpcSoftwareVersionResponse::Data> softwareVersionAsync() override;
    std::future<elektron::MidiRpcDeviceUIDResponse::Data> deviceUIDAsync() override;
    std::future<elektron::MidiRpcStorageSpaceResponse::Data>
    storageSpaceAsync (std::uint8_t storageSelector) override;

    RpcResult tempoRead (elektron::MidiRpcTempoReadResponse::Data& tempo) override;
    bool supportsTempoRead() override;
    std::future<elektron::MidiRpcTempoReadResponse::Data> tempoReadAsync() override;
    RpcResult tempoWrite (std::uint8_t tempoSelector, float bpm,
                          elektron::MidiRpcTempoWriteResponse::Data& reply) override;
    bool supportsTempoWrite() override;
    std::future<elektron::MidiRpcTempoWriteResponse::Data> tempoWriteAsync (std::uint8_t tempoSelector,
                                                                            float bpm) override;

    //==============================================================================
    /** Throws the not-supported error unless supportsRequest answers true. */
    void requireSupported (std::uint8_t requestId);

    /** Waits for the future in steps of 100 ms. True once it is ready; false when the calling
        juce::Thread is asked to exit, when there is no worker, when the worker's thread has ended
        (nothing would ever answer or drop a request queued after that) or when limitMs has passed.
    */
    template <typename Value>
    bool waitForFuture (std::future<Value>& future, std::optional<int> limitMs = std::nullopt)
    {
        const auto start = std::chrono::steady_clock::now();

        for (;;)
        {
            const bool ready = future.wait_for (std::chrono::milliseconds (100)) == std::future_status::ready;

            if (juce::Thread::currentThreadShouldExit() || worker == nullptr)
                return false;

            if (limitMs.has_value() &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds (*limitMs))
                return false;

            if (ready)
                return true;

            // A worker's thread drops its queue before it ends, so a future not ready once the
            // thread is seen stopped belongs to a request nothing will ever answer.
            if (!worker->isRunning())
                return future.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
        }
    }

    static constexpr const char* notSupportedText = "Operation not supported by this device and OS version.";
    static constexpr const char* threadExitText = "Aborted due to thread exit";

private:
    void runConnectionCheck();

    template <typename Response>
    std::future<typename Response::Data> queueRequest (std::shared_ptr<elektron::MidiRpcMessage> request);

    template <typename Value, typename StartCall, typename OnSuccess>
    RpcResult callSynchronously (StartCall&& startCall, Value& target, OnSuccess&& onSuccess);

    Elektron::InternalThread connectionCheckThread;
    std::unique_ptr<CommunicationWorkerIfc> worker;

    std::bitset<256> supportedRequests;
    std::recursive_mutex supportLock;

    std::unique_ptr<elektron::MidiRpcPingResponse::DeviceInfo> cachedDeviceInfo;
    std::unique_ptr<elektron::MidiRpcSoftwareVersionResponse::Data> cachedSoftwareVersion;
    std::unique_ptr<elektron::MidiRpcStorageSpaceResponse::Data> cachedStorageSpace;
    std::recursive_mutex cacheLock;

    const juce::String failureText{"Connection failed"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RpcDevice)
};
} // namespace elektron::midi_rpc
