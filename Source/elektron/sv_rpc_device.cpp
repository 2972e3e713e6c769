#include "sv_rpc_device.h"

#include <stdexcept>

namespace elektron::midi_rpc
{
RpcDevice::RpcDevice (std::unique_ptr<CommunicationWorkerIfc> workerToUse)
    : connectionCheckThread ("RpcDevice", [this] { runConnectionCheck(); }), worker (std::move (workerToUse))
{
    if (worker != nullptr)
    {
        worker->restart();

        if (!connectionCheckThread.isThreadRunning())
            connectionCheckThread.startThread();
    }
}

RpcDevice::~RpcDevice()
{
    connectionCheckThread.signalThreadShouldExit();

    if (worker != nullptr)
        worker->stop();

    connectionCheckThread.waitForThreadToExit (1000);

    {
        const std::lock_guard<std::recursive_mutex> hold (cacheLock);
        cachedDeviceInfo.reset();
        cachedSoftwareVersion.reset();
        cachedStorageSpace.reset();
    }

    worker.reset();

    // The check ends within 100 ms of being asked; this only keeps a stuck one from outliving us.
    connectionCheckThread.stopThread (-1);
}

//==============================================================================
bool RpcDevice::startConnectionCheck()
{
    if (connectionCheckThread.isThreadRunning())
        return false;

    connectionCheckThread.startThread();
    return true;
}

bool RpcDevice::isConnectionCheckRunning()
{
    return connectionCheckThread.isThreadRunning();
}

bool RpcDevice::reconnect()
{
    if (worker == nullptr)
        return false;

    worker->restart();

    if (!connectionCheckThread.isThreadRunning())
        connectionCheckThread.startThread();

    return worker->isRunning();
}

void RpcDevice::disconnect()
{
    connectionCheckThread.signalThreadShouldExit();

    if (worker != nullptr)
        worker->stop();

    connectionCheckThread.waitForThreadToExit (1000);

    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    cachedDeviceInfo.reset();
    cachedSoftwareVersion.reset();
    cachedStorageSpace.reset();
}

bool RpcDevice::isDisconnected()
{
    if (connectionCheckThread.isThreadRunning())
        return false;

    return worker == nullptr || !worker->isRunning();
}

void RpcDevice::onWorkerDeviceDisconnected()
{
    juce::Logger::writeToLog ("RpcDevice::onWorkerDeviceDisconnected()");
    connectionCheckThread.signalThreadShouldExit();
}

//==============================================================================
elektron::MidiRpcPingResponse::DeviceInfo RpcDevice::getCachedDeviceInfo()
{
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedDeviceInfo != nullptr ? *cachedDeviceInfo : elektron::MidiRpcPingResponse::DeviceInfo();
}

elektron::MidiRpcSoftwareVersionResponse::Data RpcDevice::getCachedSoftwareVersion()
{
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedSoftwareVersion != nullptr ? *cachedSoftwareVersion
                                            : elektron::MidiRpcSoftwareVersionResponse::Data();
}

elektron::MidiRpcStorageSpaceResponse::Data RpcDevice::getCachedStorageSpace()
{
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedStorageSpace != nullptr ? *cachedStorageSpace
                                         : elektron::MidiRpcStorageSpaceResponse::Data();
}

bool RpcDevice::supportsRequest (std::uint8_t requestId)
{
    if (requestId == elektron::MidiRpcPingRequest::typeId)
        return true;

    const std::lock_guard<std::recursive_mutex> hold (supportLock);
    return supportedRequests.test (requestId);
}

void RpcDevice::requireSupported (std::uint8_t requestId)
{
    if (!supportsRequest (requestId))
        throw std::runtime_error (notSupportedText);
}

//==============================================================================
template <typename Response>
std::future<typename Response::Data>
RpcDevice::queueRequest (std::shared_ptr<elektron::MidiRpcMessage> request)
{
    auto promise = std::make_shared<std::promise<typename Response::Data>>();
    auto handler = makeResponseHandler<Response> (promise);
    auto future = promise->get_future();

    requireSupported (request->getType());

    // Without a worker the handler goes with this call, and the future reports a broken promise.
    if (worker != nullptr)
        worker->enqueue (std::move (request), std::move (handler));

    return future;
}

template <typename Value, typename StartCall, typename OnSuccess>
RpcResult RpcDevice::callSynchronously (StartCall&& startCall, Value& target, OnSuccess&& onSuccess)
{
    // A refused or broken request is a failed result, never an exception. The caller's record is
    // filled only once the future has delivered one.
    try
    {
        auto future = startCall();

        if (!waitForFuture (future))
            return {false, threadExitText};

        target = future.get();
        onSuccess (target);
        return {true, {}};
    }
    catch (const MalformedReplyError& error)
    {
        return {false, error.what()};
    }
    catch (const std::exception&)
    {
        return {false, failureText};
    }
}

std::future<elektron::MidiRpcPingResponse::DeviceInfo> RpcDevice::pingAsync()
{
    auto promise = std::make_shared<std::promise<elektron::MidiRpcPingResponse::DeviceInfo>>();
    auto handler = makeResponseHandler<elektron::MidiRpcPingResponse> (
        promise, [] (const elektron::MidiRpcPingResponse& reply) { return reply.getDeviceInfo(); });
    auto future = promise->get_future();
    auto request = std::make_shared<elektron::MidiRpcPingRequest>();

    if (worker != nullptr)
        worker->enqueue (std::move (request), std::move (handler));

    return future;
}

std::future<elektron::MidiRpcSoftwareVersionResponse::Data> RpcDevice::softwareVersionAsync()
{
    return queueRequest<elektron::MidiRpcSoftwareVersionResponse> (
        std::make_shared<elektron::MidiRpcSoftwareVersionRequest>());
}

std::future<elektron::MidiRpcDeviceUIDResponse::Data> RpcDevice::deviceUIDAsync()
{
    return queueRequest<elektron::MidiRpcDeviceUIDResponse> (
        std::make_shared<elektron::MidiRpcDeviceUIDRequest>());
}

std::future<elektron::MidiRpcStorageSpaceResponse::Data>
RpcDevice::storageSpaceAsync (std::uint8_t storageSelector)
{
    return queueRequest<elektron::MidiRpcStorageSpaceResponse> (
        std::make_shared<elektron::MidiRpcStorageSpaceRequest> (storageSelector));
}

std::future<elektron::MidiRpcTempoReadResponse::Data> RpcDevice::tempoReadAsync()
{
    return queueRequest<elektron::MidiRpcTempoReadResponse> (
        std::make_shared<elektron::MidiRpcTempoReadRequest>());
}

std::future<elektron::MidiRpcTempoWriteResponse::Data> RpcDevice::tempoWriteAsync (std::uint8_t tempoSelector,
                                                                                   float bpm)
{
    return queueRequest<elektron::MidiRpcTempoWriteResponse> (
        std::make_shared<elektron::MidiRpcTempoWriteRequest> (tempoSelector, bpm));
}

//==============================================================================
// The synchronous forms call the asynchronous ones through the interface, so that a class that
// overrides one changes both.
namespace
{
const auto nothingMore = [] (const auto&) {};
}

RpcResult RpcDevice::ping (elektron::MidiRpcPingResponse::DeviceInfo& info)
{
    return callSynchronously (
        [this] { return pingAsync(); }, info,
        [this] (const elektron::MidiRpcPingResponse::DeviceInfo& received)
        {
            {
                const std::lock_guard<std::recursive_mutex> hold (cacheLock);
                cachedDeviceInfo = std::make_unique<elektron::MidiRpcPingResponse::DeviceInfo> (received);
            }

            // Held one after the other, never both at once.
            const std::lock_guard<std::recursive_mutex> hold (supportLock);
            supportedRequests.reset();

            for (const auto id : received.supportedIds)
                supportedRequests.set (id);
        });
}

RpcResult RpcDevice::softwareVersion (elektron::MidiRpcSoftwareVersionResponse::Data& version)
{
    return callSynchronously ([this] { return softwareVersionAsync(); }, version,
                              [this] (const elektron::MidiRpcSoftwareVersionResponse::Data& received)
                              {
                                  const std::lock_guard<std::recursive_mutex> hold (cacheLock);
                                  cachedSoftwareVersion =
                                      std::make_unique<elektron::MidiRpcSoftwareVersionResponse::Data> (
                                          received);
                              });
}

RpcResult RpcDevice::deviceUID (elektron::MidiRpcDeviceUIDResponse::Data& uid)
{
    return callSynchronously ([this] { return deviceUIDAsync(); }, uid, nothingMore);
}

RpcResult RpcDevice::storageSpace (std::uint8_t storageSelector,
                                   elektron::MidiRpcStorageSpaceResponse::Data& space)
{
    return callSynchronously ([this, storageSelector] { return storageSpaceAsync (storageSelector); }, space,
                              nothingMore);
}

RpcResult RpcDevice::tempoRead (elektron::MidiRpcTempoReadResponse::Data& tempo)
{
    return callSynchronously ([this] { return tempoReadAsync(); }, tempo, nothingMore);
}

RpcResult RpcDevice::tempoWrite (std::uint8_t tempoSelector, float bpm,
                                 elektron::MidiRpcTempoWriteResponse::Data& reply)
{
    return callSynchronously ([this, tempoSelector, bpm] { return tempoWriteAsync (tempoSelector, bpm); },
                              reply, nothingMore);
}

bool RpcDevice::supportsDeviceUID()
{
    return supportsRequest (elektron::MidiRpcDeviceUIDRequest::typeId);
}

bool RpcDevice::supportsStorageSpace()
{
    return supportsRequest (elektron::MidiRpcStorageSpaceRequest::typeId);
}

bool RpcDevice::supportsTempoRead()
{
    return supportsRequest (elektron::MidiRpcTempoReadRequest::typeId);
}

bool RpcDevice::supportsTempoWrite()
{
    return supportsRequest (elektron::MidiRpcTempoWriteRequest::typeId);
}

//==============================================================================
void RpcDevice::runConnectionCheck()
{
    elektron::MidiRpcPingResponse::DeviceInfo info;

    if (!ping (info).success)
        juce::Logger::writeToLog ("Could not ping device!");

    elektron::MidiRpcSoftwareVersionResponse::Data version;

    if (!softwareVersion (version).success)
        juce::Logger::writeToLog ("Could not aquire Software Version!");

    if (supportsStorageSpace())
    {
        elektron::MidiRpcStorageSpaceResponse::Data space;

        if (storageSpace (1, space).success)
        {
            const std::lock_guard<std::recursive_mutex> hold (cacheLock);
            cachedStorageSpace = std::make_unique<elektron::MidiRpcStorageSpaceResponse::Data> (space);
        }
        else
        {
            juce::Logger::writeToLog ("Could not acquire Storage Space!");
        }
    }

    connectionCheckThread.signalThreadShouldExit();
}
} // namespace elektron::midi_rpc
