/*
 * Talks to a device through a worker that takes requests and hands back replies. An asynchronous
 * call pairs a request with a handler that fulfils a promise, gives both to the worker and returns
 * the future; its synchronous twin waits for that future and turns the outcome into an RpcResult.
 * A background check pings first, because the ping's answer fills the table of supported requests,
 * and a request missing from it is refused with an exception. The cached device records are
 * guarded by cacheLock, the table by supportLock.
 */
#include "sv_rpc_device.h"

#include <foundation/sv_user_audio_formats.h>

#include <stdexcept>

namespace elektron::midi_rpc
{
// The worker starts before the check thread, because the check's first ping goes through it. With
// a null worker neither is started: the object can still be used, but a ping then ends in a broken
// promise, or in a failed result in its synchronous form.
RpcDevice::RpcDevice (std::unique_ptr<CommunicationWorkerIfc> workerToUse)
    : connectionCheckThread ("RpcDevice", [this] { runConnectionCheck(); }), worker (std::move (workerToUse))
{
    registerUserAudioFormats (formatManager);

    if (worker != nullptr)
    {
        worker->restart();

        if (!connectionCheckThread.isThreadRunning())
            connectionCheckThread.startThread();
    }
}

// The check is told to leave before the worker stops and gets up to a second to do so, because it
// uses both the worker and the caches that are torn down below.
RpcDevice::~RpcDevice()
{
    connectionCheckThread.signalThreadShouldExit();

    if (worker != nullptr)
        worker->stop();

    connectionCheckThread.waitForThreadToExit (1000);

    {
        // The inner scope gives the lock back before the worker is destroyed, so cacheLock is not
        // held while the worker is torn down.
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
    // False means that a check is already under way and nothing was started. True means only that
    // the thread was started, not that the device answered. The worker is left as it is;
    // reconnect() is the call that restarts it.
    if (connectionCheckThread.isThreadRunning())
        return false;

    connectionCheckThread.startThread();
    return true;
}

bool RpcDevice::isConnectionCheckRunning()
{
    return connectionCheckThread.isThreadRunning();
}

// Restarts the worker and, unless a check is still running, starts a new one. The result tells
// whether the worker runs; whether the device answers shows only later, through the check's ping.
// The cached records stay until the check replaces them.
bool RpcDevice::reconnect()
{
    if (worker == nullptr)
        return false;

    worker->restart();

    if (!connectionCheckThread.isThreadRunning())
        connectionCheckThread.startThread();

    return worker->isRunning();
}

// Follows the destructor's order but keeps the worker object, so that reconnect() can start it
// again. The caches are emptied after the wait, so that a check ending within that second cannot
// fill them again. The table of supported requests keeps what the last successful ping put there.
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

// While the check runs the answer is false whatever the worker's state, so a connection being made
// does not count as disconnected. After that the worker alone decides, and a missing worker counts
// as disconnected.
bool RpcDevice::isDisconnected()
{
    if (connectionCheckThread.isThreadRunning())
        return false;

    return worker == nullptr || !worker->isRunning();
}

// Only asks the check to stop. It does not wait for the thread, stop the worker or empty the
// caches; disconnect() does all of that.
void RpcDevice::onWorkerDeviceDisconnected()
{
    juce::Logger::writeToLog ("RpcDevice::onWorkerDeviceDisconnected()");
    connectionCheckThread.signalThreadShouldExit();
}

//==============================================================================
elektron::MidiRpcPingResponse::DeviceInfo RpcDevice::getCachedDeviceInfo()
{
    // The copy is made while the lock is held, so the check thread cannot replace the record
    // halfway through. Before the first successful ping, and after disconnect(), a default record
    // comes back.
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedDeviceInfo != nullptr ? *cachedDeviceInfo : elektron::MidiRpcPingResponse::DeviceInfo();
}

// The cache behind this is filled by any successful softwareVersion() call, not just by the one in
// the connection check. Without a cached version the caller gets a default record, not an error.
elektron::MidiRpcSoftwareVersionResponse::Data RpcDevice::getCachedSoftwareVersion()
{
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedSoftwareVersion != nullptr ? *cachedSoftwareVersion
                                            : elektron::MidiRpcSoftwareVersionResponse::Data();
}

// Filled only by the connection check, for selector 1. A direct storageSpace() call leaves the
// cached record as it was, so the two can differ.
elektron::MidiRpcStorageSpaceResponse::Data RpcDevice::getCachedStorageSpace()
{
    const std::lock_guard<std::recursive_mutex> hold (cacheLock);
    return cachedStorageSpace != nullptr ? *cachedStorageSpace
                                         : elektron::MidiRpcStorageSpaceResponse::Data();
}

// The table comes from the last successful ping, so before the first one the answer is false for
// any id but the ping's own. The ping is exempt because it is the request that fills the table. If
// the device lists 16 and 32, reading a sample directory (16) and deleting a sample file (32) are
// allowed, while creating a directory (17) is not.
bool RpcDevice::supportsRequest (std::uint8_t requestId)
{
    if (requestId == elektron::MidiRpcPingRequest::typeId)
        return true;

    const std::lock_guard<std::recursive_mutex> hold (supportLock);
    return supportedRequests.test (requestId);
}

// Throws on the calling thread. A caller of an asynchronous form therefore gets the exception from
// the call itself and never receives a future; the synchronous forms catch it and report
// failureText.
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
    // Shared, because the promise has to outlive this call. The local reference ends on return,
    // and from then on the handler's copy keeps it alive; a handler dropped without a reply breaks
    // the promise, which ends the wait on the future.
    auto promise = std::make_shared<std::promise<typename Response::Data>>();
    auto handler = makeResponseHandler<Response> (promise);
    auto future = promise->get_future();

    // Tested before anything is queued, so an unsupported request never reaches the worker. It
    // also has to come before the request is moved away below.
    requireSupported (request->getType());

    // Without a worker the handler goes with this call, and the future reports a broken promise.
    if (worker != nullptr)
        worker->enqueue (std::move (request), std::move (handler));

    return future;
}

// For replies whose result is not handed out by getData(): getRecord picks the part to deliver,
// and its return type decides the type of the future. The directory listings use it to deliver
// just their entries. An unsupported request throws here as in the form above.
template <typename Response, typename GetRecord>
auto RpcDevice::queueRequest (std::shared_ptr<elektron::MidiRpcMessage> request, GetRecord getRecord)
    -> std::future<decltype (getRecord (std::declval<const Response&>()))>
{
    using Record = decltype (getRecord (std::declval<const Response&>()));
    auto promise = std::make_shared<std::promise<Record>>();
    auto handler = makeResponseHandler<Response> (promise, std::move (getRecord));
    auto future = promise->get_future();

    requireSupported (request->getType());

    if (worker != nullptr)
        worker->enqueue (std::move (request), std::move (handler));

    return future;
}

// For replies with an ok field, where a callback may be wanted besides the future. A well-formed
// reply posts one of the two callbacks to the message thread, chosen by ok. A malformed reply
// reaches only the future, and an unsupported request throws before either callback can run, so
// onFailure does not cover every kind of failure.
template <typename Response>
std::future<typename Response::Data>
RpcDevice::queueStatusRequest (std::shared_ptr<elektron::MidiRpcMessage> request,
                               std::function<void()> onSuccess, std::function<void()> onFailure)
{
    auto promise = std::make_shared<std::promise<typename Response::Data>>();
    auto future = promise->get_future();
    ResponseHandler handler = [promise, onSuccess = std::move (onSuccess),
                               onFailure = std::move (onFailure)] (elektron::MidiRpcMessage& reply)
    {
        // A reply of another type leaves the promise unset, so it can neither satisfy the future
        // nor trigger a callback.
        auto* typed = dynamic_cast<Response*> (&reply);

        if (typed == nullptr)
            return;

        if (typed->isMalformed())
        {
            // Stored in the future, so that get() rethrows it on the waiting thread and
            // callWithStatus can report its text.
            promise->set_exception (std::make_exception_ptr (MalformedReplyError()));
            return;
        }

        const auto record = typed->getData();
        promise->set_value (record);

        // Posted after the value is stored, so that a callback finds its future ready.
        const auto& callback = record.ok != 0 ? onSuccess : onFailure;

        // An empty function is skipped, because calling it later on the message thread would
        // throw.
        if (callback)
            juce::MessageManager::callAsync (callback);
    };

    requireSupported (request->getType());

    if (worker != nullptr)
        worker->enqueue (std::move (request), std::move (handler));

    return future;
}

// Runs an asynchronous call to its end and lets isOk judge the device's status. The record is
// stored before it is judged, so after a refusal (deviceFailedText) the caller still has what the
// device sent. If the wait is given up, the reply is malformed or the call throws, record keeps
// its earlier content.
template <typename Value, typename StartCall, typename IsOk>
RpcResult RpcDevice::callWithStatus (StartCall&& startCall, Value& record, IsOk&& isOk)
{
    try
    {
        auto future = startCall();

        // False means that the wait ended without a reply; get() would then block, so the call
        // returns first.
        if (!waitForFuture (future))
            return {false, threadExitText};

        record = future.get();
        return isOk (record) ? RpcResult{true, {}} : RpcResult{false, deviceFailedText};
    }
    catch (const MalformedReplyError& error)
    {
        // Caught ahead of the general handler, so that the error's own text is not replaced by
        // failureText.
        return {false, error.what()};
    }
    catch (const std::exception&)
    {
        // Both the refusal of an unsupported request and the broken promise of a dropped handler
        // end here, with the same text for either.
        return {false, failureText};
    }
}

// Reduces a FlagReply to a bool. A failed result can mean that the device said no or that no
// usable reply came, and arrived tells the two apart: if the device sends ok = 0, ok becomes false
// and the result carries deviceFailedText; if nothing arrives, ok keeps the value the caller gave
// it.
template <typename StartCall> RpcResult RpcDevice::callWithFlag (StartCall&& startCall, bool& ok)
{
    elektron::bodies::FlagReply record;
    bool arrived = false;
    const auto result = callWithStatus (std::forward<StartCall> (startCall), record,
                                        [&arrived] (const elektron::bodies::FlagReply& received)
                                        {
                                            // This lambda runs only after a record was delivered,
                                            // which makes it the place to note the arrival.
                                            arrived = true;
                                            return received.ok != 0;
                                        });

    if (arrived)
        ok = record.ok != 0;

    return result;
}

// For operations that need a group of requests: one missing id is enough for false, and an empty
// list gives true. The lock is taken anew for each id, so a ping that finishes in between can
// change the table partway through the list.
bool RpcDevice::supportsAll (std::initializer_list<std::uint8_t> requestIds)
{
    for (const auto id : requestIds)
        if (!supportsRequest (id))
            return false;

    return true;
}

// Goes past the request machinery: no support test, no future and no reply. False without a
// worker, otherwise whatever the worker answers.
bool RpcDevice::sendMidiMessage (const juce::MidiMessage& message)
{
    return worker != nullptr && worker->sendMidiMessage (message);
}

// Unlike callWithStatus, this counts a delivered record as a success whatever status it carries,
// so the caller has to read an ok or status field itself. onSuccess runs on the calling thread
// before the result is returned; an exception from it gives a failed result although target is
// already filled.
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

// Skips requireSupported, which a ping would pass anyway. The lambda is needed because this reply
// hands out its record through getDeviceInfo().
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

// Needs a successful ping beforehand: until the table lists this request, the call throws instead
// of returning a future.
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

// The selector goes into the request unchanged. The connection check asks with 1, and only that
// answer is cached.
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
// Passed by the synchronous calls that have no cache or table to update. The generic parameter
// lets one object serve different record types.
const auto nothingMore = [] (const auto&) {};
}

// Besides filling info, a successful ping refreshes the cached device record and replaces the
// table of supported requests, which opens the other calls. A failed ping changes neither, so the
// answers of an earlier one stay in force.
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
            // Cleared and refilled under one lock, so that supportsRequest() sees either the old
            // table or the new one, and ids that the device no longer lists are gone.
            supportedRequests.reset();

            for (const auto id : received.supportedIds)
                supportedRequests.set (id);
        });
}

// A success also updates the cached version. The lock is taken only for that store, not during the
// wait for the device, so a slow reply does not hold up readers of the caches.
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

// Success says that a reply came, not that the device took the tempo; what it answered is in
// reply.
RpcResult RpcDevice::tempoWrite (std::uint8_t tempoSelector, float bpm,
                                 elektron::MidiRpcTempoWriteResponse::Data& reply)
{
    return callSynchronously ([this, tempoSelector, bpm] { return tempoWriteAsync (tempoSelector, bpm); },
                              reply, nothingMore);
}

// Like the other single-request support tests, this is a look into the table from the last
// successful ping. No message is sent, and before the first successful ping the answer is false.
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
// The drives: directories, lookups and files by handle.

std::future<std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>>
RpcDevice::fsSampleReadDirAsync (std::string path)
{
    // The listing offers no getData(), so the lambda picks out the entries. It returns them by
    // value, so the future does not depend on the reply staying alive.
    return queueRequest<elektron::MidiRpcFsSampleReadDirResponse> (
        std::make_shared<elektron::MidiRpcFsSampleReadDirRequest> (path),
        [] (const elektron::MidiRpcFsSampleReadDirResponse& reply) { return reply.entries; });
}

// A listing has no status, so success with an empty result says only that the reply named no
// entries. On failure, result keeps what it held before.
RpcResult RpcDevice::fsSampleReadDir (std::string path,
                                      std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>& result)
{
    return callSynchronously ([this, path] { return fsSampleReadDirAsync (path); }, result, nothingMore);
}

bool RpcDevice::supportsFsSampleReadDir()
{
    return supportsRequest (elektron::MidiRpcFsSampleReadDirRequest::typeId);
}

// Only a failure callback is offered. An empty function takes the place of onSuccess, so a success
// shows in the future alone.
std::future<elektron::MidiRpcFsSampleDeleteFileResponse::Data>
RpcDevice::fsSampleDeleteFileAsync (std::string path, std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsSampleDeleteFileResponse> (
        std::make_shared<elektron::MidiRpcFsSampleDeleteFileRequest> (path), {}, std::move (onFailure));
}

// No callback is passed, since the caller learns the outcome from the result and from ok.
RpcResult RpcDevice::fsSampleDeleteFile (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsSampleDeleteFileAsync (path, {}); }, ok);
}

bool RpcDevice::supportsFsSampleDeleteFile()
{
    return supportsRequest (elektron::MidiRpcFsSampleDeleteFileRequest::typeId);
}

// The source comes first and the destination second, as in the request. Both are plain strings, so
// swapped arguments would compile without a warning.
std::future<elektron::MidiRpcFsSampleRenameFileResponse::Data>
RpcDevice::fsSampleRenameFileAsync (std::string sourcePath, std::string destinationPath,
                                    std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsSampleRenameFileResponse> (
        std::make_shared<elektron::MidiRpcFsSampleRenameFileRequest> (sourcePath, destinationPath), {},
        std::move (onFailure));
}

RpcResult RpcDevice::fsSampleRenameFile (std::string sourcePath, std::string destinationPath, bool& ok)
{
    return callWithFlag ([this, sourcePath, destinationPath]
                         { return fsSampleRenameFileAsync (sourcePath, destinationPath, {}); },
                         ok);
}

bool RpcDevice::supportsFsSampleRenameFile()
{
    return supportsRequest (elektron::MidiRpcFsSampleRenameFileRequest::typeId);
}

// Looks a file up by its content hash and size instead of its path; the path is part of the
// answer.
std::future<elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data>
RpcDevice::fsSampleGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size)
{
    return queueRequest<elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse> (
        std::make_shared<elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest> (hash, size));
}

// A lookup that finds nothing is still a success here. Check result.ok before using the path and
// the other fields, because they are filled from the reply whatever ok says.
RpcResult RpcDevice::fsSampleGetFileInfoFromHashAndSize (
    std::uint32_t hash, std::uint32_t size,
    elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data& result)
{
    return callSynchronously ([this, hash, size]
                              { return fsSampleGetFileInfoFromHashAndSizeAsync (hash, size); },
                              result, nothingMore);
}

bool RpcDevice::supportsFsSampleGetFileInfoFromHashAndSize()
{
    return supportsRequest (elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest::typeId);
}

// Takes a callback for either outcome, where deleting and renaming take only the one for failure.
std::future<elektron::MidiRpcFsSampleCreateDirResponse::Data>
RpcDevice::fsSampleCreateDirAsync (std::string path, std::function<void()> onSuccess,
                                   std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsSampleCreateDirResponse> (
        std::make_shared<elektron::MidiRpcFsSampleCreateDirRequest> (path), std::move (onSuccess),
        std::move (onFailure));
}

// After a refusal by the device ok is false; after a lost or malformed reply ok is untouched. A
// caller that reads ok without looking at the result should therefore set it to false beforehand.
RpcResult RpcDevice::fsSampleCreateDir (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsSampleCreateDirAsync (path, {}, {}); }, ok);
}

bool RpcDevice::supportsFsSampleCreateDir()
{
    return supportsRequest (elektron::MidiRpcFsSampleCreateDirRequest::typeId);
}

// Directories have a request type of their own, 18 against 32 for files, so a device may support
// one deletion without the other.
std::future<elektron::MidiRpcFsSampleDeleteDirResponse::Data>
RpcDevice::fsSampleDeleteDirAsync (std::string path, std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsSampleDeleteDirResponse> (
        std::make_shared<elektron::MidiRpcFsSampleDeleteDirRequest> (path), {}, std::move (onFailure));
}

RpcResult RpcDevice::fsSampleDeleteDir (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsSampleDeleteDirAsync (path, {}); }, ok);
}

bool RpcDevice::supportsFsSampleDeleteDir()
{
    return supportsRequest (elektron::MidiRpcFsSampleDeleteDirRequest::typeId);
}

// The handle in the reply is what the calls for reading and closing take. One opened here belongs
// to the sample drive's calls; the raw drive has its own set.
std::future<elektron::MidiRpcFsSampleOpenFileForReadResponse::Data>
RpcDevice::fsSampleOpenFileForReadAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcFsSampleOpenFileForReadResponse> (
        std::make_shared<elektron::MidiRpcFsSampleOpenFileForReadRequest> (path));
}

// Only status 0 gives a failed result. Refused access (2) and a missing file (other values) come
// back as a success, so check result.status for 1 before using the handle or the size.
RpcResult RpcDevice::fsSampleOpenFileForRead (std::string path,
                                              elektron::MidiRpcFsSampleOpenFileForReadResponse::Data& result)
{
    return callWithStatus ([this, path] { return fsSampleOpenFileForReadAsync (path); }, result,
                           [] (const elektron::MidiRpcFsSampleOpenFileForReadResponse::Data& record)
                           { return record.status != 0; });
}

std::future<elektron::MidiRpcFsSampleCloseFileReaderResponse::Data>
RpcDevice::fsSampleCloseFileReaderAsync (std::int32_t handle)
{
    // The cast keeps all 32 bits: a handle of FFFFFFFE, which is -2 in the signed parameter, goes
    // out as FFFFFFFE again.
    return queueRequest<elektron::MidiRpcFsSampleCloseFileReaderResponse> (
        std::make_shared<elektron::MidiRpcFsSampleCloseFileReaderRequest> ((std::uint32_t)handle));
}

// The reply has two values and no status, so there is nothing to judge and its arrival is the
// success.
RpcResult RpcDevice::fsSampleCloseFileReader (std::int32_t handle,
                                              elektron::MidiRpcFsSampleCloseFileReaderResponse::Data& result)
{
    return callSynchronously ([this, handle] { return fsSampleCloseFileReaderAsync (handle); }, result,
                              nothingMore);
}

// This call takes the offset before the length, but the request wants the length first. Reading
// 256 bytes at offset 1024 from handle 5 is called with (5, 1024, 256) and builds the request with
// (5, 256, 1024). All of them are integers, so the compiler would not notice a wrong order.
std::future<elektron::MidiRpcReadFileResponse::Data>
RpcDevice::fsSampleReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length)
{
    return queueRequest<elektron::MidiRpcFsSampleReadFileV2Response> (
        std::make_shared<elektron::MidiRpcFsSampleReadFileV2Request> (
            (std::uint32_t)handle, (std::uint32_t)length, (std::uint32_t)offset));
}

// If ok is 0 the call fails with deviceFailedText, but result already holds the reply's record.
// Use its data only after a success.
RpcResult RpcDevice::fsSampleReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                                         elektron::MidiRpcReadFileResponse::Data& result)
{
    return callWithStatus (
        [this, handle, offset, length] { return fsSampleReadFileV2Async (handle, offset, length); }, result,
        [] (const elektron::MidiRpcReadFileResponse::Data& record) { return record.ok != 0; });
}

// The file's size has to be known when it is opened, because the request carries it along with the
// path.
std::future<elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data>
RpcDevice::fsSampleOpenFileForWriteAsync (std::string path, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcFsSampleOpenFileForWriteResponse> (
        std::make_shared<elektron::MidiRpcFsSampleOpenFileForWriteRequest> (path, (std::uint32_t)size));
}

// Use result.handle only after a success: it is taken from the reply even when ok is 0.
RpcResult
RpcDevice::fsSampleOpenFileForWrite (std::string path, std::int32_t size,
                                     elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data& result)
{
    return callWithStatus ([this, path, size] { return fsSampleOpenFileForWriteAsync (path, size); }, result,
                           [] (const elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data& record)
                           { return record.ok != 0; });
}

// The second number is the file's total size, not the length of the last block written.
std::future<elektron::MidiRpcFsSampleCloseFileWriterResponse::Data>
RpcDevice::fsSampleCloseFileWriterAsync (std::int32_t handle, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcFsSampleCloseFileWriterResponse> (
        std::make_shared<elektron::MidiRpcFsSampleCloseFileWriterRequest> ((std::uint32_t)handle,
                                                                           (std::uint32_t)size));
}

RpcResult RpcDevice::fsSampleCloseFileWriter (std::int32_t handle, std::int32_t size,
                                              elektron::MidiRpcFsSampleCloseFileWriterResponse::Data& result)
{
    return callWithStatus (
        [this, handle, size] { return fsSampleCloseFileWriterAsync (handle, size); }, result,
        [] (const elektron::MidiRpcFsSampleCloseFileWriterResponse::Data& record) { return record.ok != 0; });
}

// Here the offset follows the handle, and the length comes last, beside the data, unlike the order
// in the read request. data must be readable for length bytes at least while the request is built.
std::future<elektron::MidiRpcWriteFileResponse::Data>
RpcDevice::fsSampleWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                     std::int32_t length)
{
    return queueRequest<elektron::MidiRpcFsSampleWriteFileV2Response> (
        std::make_shared<elektron::MidiRpcFsSampleWriteFileV2Request> (
            (std::uint32_t)handle, (std::uint32_t)offset, data, (int)length));
}

// The lambda captures data as a bare pointer. The caller's buffer has to stay in place during this
// call, because the request is built from it inside callWithStatus.
RpcResult RpcDevice::fsSampleWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                          std::int32_t length,
                                          elektron::MidiRpcWriteFileResponse::Data& result)
{
    return callWithStatus (
        [this, handle, offset, data, length]
        { return fsSampleWriteFileV2Async (handle, offset, data, length); },
        result, [] (const elektron::MidiRpcWriteFileResponse::Data& record) { return record.ok != 0; });
}

// The raw drive's calls take the same steps as the sample drive's, with message types of their
// own. Support for one drive therefore says nothing about the other.
std::future<std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>>
RpcDevice::fsRawReadDirAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcFsRawReadDirResponse> (
        std::make_shared<elektron::MidiRpcFsRawReadDirRequest> (path),
        [] (const elektron::MidiRpcFsRawReadDirResponse& reply) { return reply.entries; });
}

// As on the sample drive, the reply has no status that could report a refusal; only the entries
// come back.
RpcResult RpcDevice::fsRawReadDir (std::string path,
                                   std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>& result)
{
    return callSynchronously ([this, path] { return fsRawReadDirAsync (path); }, result, nothingMore);
}

bool RpcDevice::supportsFsRawReadDir()
{
    return supportsRequest (elektron::MidiRpcFsRawReadDirRequest::typeId);
}

// The path is looked up on the raw drive; a file on the sample drive needs
// fsSampleDeleteFileAsync.
std::future<elektron::MidiRpcFsRawDeleteFileResponse::Data>
RpcDevice::fsRawDeleteFileAsync (std::string path, std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsRawDeleteFileResponse> (
        std::make_shared<elektron::MidiRpcFsRawDeleteFileRequest> (path), {}, std::move (onFailure));
}

// Three outcomes are possible: success with ok true, deviceFailedText with ok false, or another
// error text with ok unchanged.
RpcResult RpcDevice::fsRawDeleteFile (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsRawDeleteFileAsync (path, {}); }, ok);
}

bool RpcDevice::supportsFsRawDeleteFile()
{
    return supportsRequest (elektron::MidiRpcFsRawDeleteFileRequest::typeId);
}

// Code that has to act on a successful rename must use the future, because the only callback is
// the one for failure.
std::future<elektron::MidiRpcFsRawRenameFileResponse::Data>
RpcDevice::fsRawRenameFileAsync (std::string sourcePath, std::string destinationPath,
                                 std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsRawRenameFileResponse> (
        std::make_shared<elektron::MidiRpcFsRawRenameFileRequest> (sourcePath, destinationPath), {},
        std::move (onFailure));
}

RpcResult RpcDevice::fsRawRenameFile (std::string sourcePath, std::string destinationPath, bool& ok)
{
    return callWithFlag ([this, sourcePath, destinationPath]
                         { return fsRawRenameFileAsync (sourcePath, destinationPath, {}); },
                         ok);
}

bool RpcDevice::supportsFsRawRenameFile()
{
    return supportsRequest (elektron::MidiRpcFsRawRenameFileRequest::typeId);
}

std::future<elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data>
RpcDevice::fsRawGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size)
{
    return queueRequest<elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse> (
        std::make_shared<elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeRequest> (hash, size));
}

// result.ok tells whether a file matched; the returned RpcResult is a success in either case.
RpcResult RpcDevice::fsRawGetFileInfoFromHashAndSize (
    std::uint32_t hash, std::uint32_t size,
    elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data& result)
{
    return callSynchronously ([this, hash, size]
                              { return fsRawGetFileInfoFromHashAndSizeAsync (hash, size); },
                              result, nothingMore);
}

bool RpcDevice::supportsFsRawGetFileInfoFromHashAndSize()
{
    return supportsRequest (elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeRequest::typeId);
}

std::future<elektron::MidiRpcFsRawCreateDirResponse::Data>
RpcDevice::fsRawCreateDirAsync (std::string path, std::function<void()> onSuccess,
                                std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsRawCreateDirResponse> (
        std::make_shared<elektron::MidiRpcFsRawCreateDirRequest> (path), std::move (onSuccess),
        std::move (onFailure));
}

// Passes two empty callbacks, so nothing is posted to the message thread and the outcome reaches
// the caller only through the return value and ok.
RpcResult RpcDevice::fsRawCreateDir (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsRawCreateDirAsync (path, {}, {}); }, ok);
}

bool RpcDevice::supportsFsRawCreateDir()
{
    return supportsRequest (elektron::MidiRpcFsRawCreateDirRequest::typeId);
}

std::future<elektron::MidiRpcFsRawDeleteDirResponse::Data>
RpcDevice::fsRawDeleteDirAsync (std::string path, std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcFsRawDeleteDirResponse> (
        std::make_shared<elektron::MidiRpcFsRawDeleteDirRequest> (path), {}, std::move (onFailure));
}

RpcResult RpcDevice::fsRawDeleteDir (std::string path, bool& ok)
{
    return callWithFlag ([this, path] { return fsRawDeleteDirAsync (path, {}); }, ok);
}

bool RpcDevice::supportsFsRawDeleteDir()
{
    return supportsRequest (elektron::MidiRpcFsRawDeleteDirRequest::typeId);
}

std::future<elektron::MidiRpcFsRawOpenFileForReadResponse::Data>
RpcDevice::fsRawOpenFileForReadAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcFsRawOpenFileForReadResponse> (
        std::make_shared<elektron::MidiRpcFsRawOpenFileForReadRequest> (path));
}

RpcResult RpcDevice::fsRawOpenFileForRead (std::string path,
                                           elektron::MidiRpcFsRawOpenFileForReadResponse::Data& result)
{
    return callWithStatus ([this, path] { return fsRawOpenFileForReadAsync (path); }, result,
                           [] (const elektron::MidiRpcFsRawOpenFileForReadResponse::Data& record)
                           { return record.status != 0; });
}

std::future<elektron::MidiRpcFsRawCloseFileReaderResponse::Data>
RpcDevice::fsRawCloseFileReaderAsync (std::int32_t handle)
{
    return queueRequest<elektron::MidiRpcFsRawCloseFileReaderResponse> (
        std::make_shared<elektron::MidiRpcFsRawCloseFileReaderRequest> ((std::uint32_t)handle));
}

// Judged by arrival alone, like closing a reader on the sample drive.
RpcResult RpcDevice::fsRawCloseFileReader (std::int32_t handle,
                                           elektron::MidiRpcFsRawCloseFileReaderResponse::Data& result)
{
    return callSynchronously ([this, handle] { return fsRawCloseFileReaderAsync (handle); }, result,
                              nothingMore);
}

// Length and offset change places on the way into the request, as they do for the sample drive.
std::future<elektron::MidiRpcReadFileResponse::Data>
RpcDevice::fsRawReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length)
{
    return queueRequest<elektron::MidiRpcFsRawReadFileV2Response> (
        std::make_shared<elektron::MidiRpcFsRawReadFileV2Request> (
            (std::uint32_t)handle, (std::uint32_t)length, (std::uint32_t)offset));
}

RpcResult RpcDevice::fsRawReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                                      elektron::MidiRpcReadFileResponse::Data& result)
{
    return callWithStatus (
        [this, handle, offset, length] { return fsRawReadFileV2Async (handle, offset, length); }, result,
        [] (const elektron::MidiRpcReadFileResponse::Data& record) { return record.ok != 0; });
}

// size must not be negative: the cast would turn -1 into 4294967295.
std::future<elektron::MidiRpcFsRawOpenFileForWriteResponse::Data>
RpcDevice::fsRawOpenFileForWriteAsync (std::string path, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcFsRawOpenFileForWriteResponse> (
        std::make_shared<elektron::MidiRpcFsRawOpenFileForWriteRequest> (path, (std::uint32_t)size));
}

RpcResult RpcDevice::fsRawOpenFileForWrite (std::string path, std::int32_t size,
                                            elektron::MidiRpcFsRawOpenFileForWriteResponse::Data& result)
{
    return callWithStatus ([this, path, size] { return fsRawOpenFileForWriteAsync (path, size); }, result,
                           [] (const elektron::MidiRpcFsRawOpenFileForWriteResponse::Data& record)
                           { return record.ok != 0; });
}

// The handle has to come from fsRawOpenFileForWrite, and the size is again the total for the whole
// file.
std::future<elektron::MidiRpcFsRawCloseFileWriterResponse::Data>
RpcDevice::fsRawCloseFileWriterAsync (std::int32_t handle, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcFsRawCloseFileWriterResponse> (
        std::make_shared<elektron::MidiRpcFsRawCloseFileWriterRequest> ((std::uint32_t)handle,
                                                                        (std::uint32_t)size));
}

RpcResult RpcDevice::fsRawCloseFileWriter (std::int32_t handle, std::int32_t size,
                                           elektron::MidiRpcFsRawCloseFileWriterResponse::Data& result)
{
    return callWithStatus ([this, handle, size] { return fsRawCloseFileWriterAsync (handle, size); }, result,
                           [] (const elektron::MidiRpcFsRawCloseFileWriterResponse::Data& record)
                           { return record.ok != 0; });
}

// length is passed on as it is, without the floor of 0 that dataWritePartialAsync applies, so it
// must not be negative.
std::future<elektron::MidiRpcWriteFileResponse::Data>
RpcDevice::fsRawWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                  std::int32_t length)
{
    return queueRequest<elektron::MidiRpcFsRawWriteFileV2Response> (
        std::make_shared<elektron::MidiRpcFsRawWriteFileV2Request> (
            (std::uint32_t)handle, (std::uint32_t)offset, data, (int)length));
}

RpcResult RpcDevice::fsRawWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                       std::int32_t length, elektron::MidiRpcWriteFileResponse::Data& result)
{
    return callWithStatus (
        [this, handle, offset, data, length] { return fsRawWriteFileV2Async (handle, offset, data, length); },
        result, [] (const elektron::MidiRpcWriteFileResponse::Data& record) { return record.ok != 0; });
}

// The two versions of this lookup send the same path body under different types, 34 and 40.
// Neither falls back to the other, so the caller has to choose, with the help of the two support
// tests.
std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data>
RpcDevice::fsSampleGetFileInfoFromPathV1Async (std::string path)
{
    return queueRequest<elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response> (
        std::make_shared<elektron::MidiRpcFsSampleGetFileInfoFromPathV1Request> (path));
}

// A path that the device does not find still gives a success. The size and hash in result count
// only if result.ok is not 0.
RpcResult RpcDevice::fsSampleGetFileInfoFromPathV1 (
    std::string path, elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data& result)
{
    return callSynchronously ([this, path] { return fsSampleGetFileInfoFromPathV1Async (path); }, result,
                              nothingMore);
}

bool RpcDevice::supportsFsSampleGetFileInfoFromPathV1()
{
    return supportsRequest (elektron::MidiRpcFsSampleGetFileInfoFromPathV1Request::typeId);
}

// Both versions deliver a bodies::FileInfo, so a caller can handle the two futures with the same
// code.
std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data>
RpcDevice::fsSampleGetFileInfoFromPathV2Async (std::string path)
{
    return queueRequest<elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response> (
        std::make_shared<elektron::MidiRpcFsSampleGetFileInfoFromPathV2Request> (path));
}

RpcResult RpcDevice::fsSampleGetFileInfoFromPathV2 (
    std::string path, elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data& result)
{
    return callSynchronously ([this, path] { return fsSampleGetFileInfoFromPathV2Async (path); }, result,
                              nothingMore);
}

bool RpcDevice::supportsFsSampleGetFileInfoFromPathV2()
{
    return supportsRequest (elektron::MidiRpcFsSampleGetFileInfoFromPathV2Request::typeId);
}

// The raw drive's lookup by path has no first version beside it in this class, so there is no
// older request to turn to when this one is unsupported.
std::future<elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data>
RpcDevice::fsRawGetFileInfoFromPathV2Async (std::string path)
{
    return queueRequest<elektron::MidiRpcFsRawGetFileInfoFromPathV2Response> (
        std::make_shared<elektron::MidiRpcFsRawGetFileInfoFromPathV2Request> (path));
}

RpcResult
RpcDevice::fsRawGetFileInfoFromPathV2 (std::string path,
                                       elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data& result)
{
    return callSynchronously ([this, path] { return fsRawGetFileInfoFromPathV2Async (path); }, result,
                              nothingMore);
}

bool RpcDevice::supportsFsRawGetFileInfoFromPathV2()
{
    return supportsRequest (elektron::MidiRpcFsRawGetFileInfoFromPathV2Request::typeId);
}

// Reading takes a group of requests: 48 opens a reader, 49 closes it, and 54 has to be listed as
// well. The first version's read request, 50, is not tested, so a device that lists 48, 49 and 50
// but not 54 gives false.
bool RpcDevice::supportsFsSampleReadFile()
{
    return supportsAll ({48, 54, 49});
}

// The ids differ from the sample drive's, so a device may allow reading on one drive and not on
// the other.
bool RpcDevice::supportsFsRawReadFile()
{
    return supportsAll ({51, 55, 52});
}

// 64 opens a writer and 65 closes it; 70 completes the group. The first version's write request,
// 66, does not count.
bool RpcDevice::supportsFsSampleWriteFile()
{
    return supportsAll ({64, 70, 65});
}

// All three are needed: a device that lists 67 and 71 but not 68 gives false.
bool RpcDevice::supportsFsRawWriteFile()
{
    return supportsAll ({67, 71, 68});
}

//==============================================================================
void RpcDevice::runConnectionCheck()
{
    // Runs on connectionCheckThread. The order matters, because the ping fills the table that the
    // two later requests are tested against. If the very first ping fails, the version request is
    // refused without being sent and the storage request is skipped, so a silent device leaves two
    // lines in the log.
    elektron::MidiRpcPingResponse::DeviceInfo info;

    if (!ping (info).success)
        juce::Logger::writeToLog ("Could not ping device!");

    elektron::MidiRpcSoftwareVersionResponse::Data version;

    if (!softwareVersion (version).success)
        juce::Logger::writeToLog ("Could not aquire Software Version!");

    // Asked for only if the device lists it, so that a device without this request does not cause
    // an error line in the log.
    if (supportsStorageSpace())
    {
        elektron::MidiRpcStorageSpaceResponse::Data space;

        if (storageSpace (1, space).success)
        {
            // The reply is already in hand, so the lock covers only the store and not the wait for
            // the device.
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
//==============================================================================
// Sample memory. The records go to the caller as they came: the device's own failures are in ok,
// errorText and status, not in the result.
std::future<elektron::MidiRpcFsSampleListRamResponse::Data> RpcDevice::fsSampleListRamAsync()
{
    // A request built without arguments keeps FFFF in both fields, which asks for every slot.
    return queueRequest<elektron::MidiRpcFsSampleListRamResponse> (
        std::make_shared<elektron::MidiRpcFsSampleListRamRequest>());
}

// The end of the range is exclusive: slot 5 alone is (5, 6), and slots 5 to 8 are (5, 9).
std::future<elektron::MidiRpcFsSampleListRamResponse::Data>
RpcDevice::fsSampleListRamAsync (std::uint16_t fromSlot, std::uint16_t toSlot)
{
    return queueRequest<elektron::MidiRpcFsSampleListRamResponse> (
        std::make_shared<elektron::MidiRpcFsSampleListRamRequest> (fromSlot, toSlot));
}

RpcResult RpcDevice::fsSampleListRam (elektron::MidiRpcFsSampleListRamResponse::Data& result)
{
    return callSynchronously ([this] { return fsSampleListRamAsync(); }, result, nothingMore);
}

// The range is not checked here; both numbers go to the device as given.
RpcResult RpcDevice::fsSampleListRam (std::uint16_t fromSlot, std::uint16_t toSlot,
                                      elektron::MidiRpcFsSampleListRamResponse::Data& result)
{
    return callSynchronously ([this, fromSlot, toSlot] { return fsSampleListRamAsync (fromSlot, toSlot); },
                              result, nothingMore);
}

bool RpcDevice::supportsFsSampleListRam()
{
    return supportsRequest (elektron::MidiRpcFsSampleListRamRequest::typeId);
}

// The two overloads reach very differently: a list clears just the slots in it, while a single
// number is an option for clearing the whole memory. To clear slot 3, pass a list that holds 3; a
// bare 3 would clear every slot.
std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
RpcDevice::fsSampleClearRamAsync (const std::vector<std::uint16_t>& slots)
{
    return queueRequest<elektron::MidiRpcFsSampleClearRamResponse> (
        std::make_shared<elektron::MidiRpcFsSampleClearRamRequest> (slots));
}

// Sends mode 1, which carries the option byte and no slot numbers; the list form sends mode 0.
std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
RpcDevice::fsSampleClearRamAsync (std::uint8_t clearOption)
{
    return queueRequest<elektron::MidiRpcFsSampleClearRamResponse> (
        std::make_shared<elektron::MidiRpcFsSampleClearRamRequest> (clearOption));
}

// Capturing slots by reference works because callSynchronously runs the lambda before this call
// returns, and the request copies the list while it is built.
RpcResult RpcDevice::fsSampleClearRam (const std::vector<std::uint16_t>& slots,
                                       elektron::MidiRpcFsSampleClearRamResponse::Data& result)
{
    return callSynchronously ([this, &slots] { return fsSampleClearRamAsync (slots); }, result, nothingMore);
}

RpcResult RpcDevice::fsSampleClearRam (std::uint8_t clearOption,
                                       elektron::MidiRpcFsSampleClearRamResponse::Data& result)
{
    return callSynchronously ([this, clearOption] { return fsSampleClearRamAsync (clearOption); }, result,
                              nothingMore);
}

bool RpcDevice::supportsFsSampleClearRam()
{
    return supportsRequest (elektron::MidiRpcFsSampleClearRamRequest::typeId);
}

// By hash and size (mode 1). The casts cut the values to their wire widths: track -1 becomes 255,
// the FF that loads without assigning; ramSlot keeps its low 16 bits, so 65537 would become slot
// 1; assignOption keeps its low byte. A flag counts as set for any value but 0.
std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
RpcDevice::fsSampleAssignAsync (std::int32_t hash, std::int32_t size, std::int32_t track, std::int32_t ramSlot,
                                std::uint8_t assignFlagA, std::uint8_t assignFlagB, std::int32_t assignOption)
{
    return queueRequest<elektron::MidiRpcFsSampleAssignResponse> (
        std::make_shared<elektron::MidiRpcFsSampleAssignRequest> (
            (std::uint32_t)hash, (std::uint32_t)size, (std::uint8_t)track, (std::uint16_t)ramSlot,
            assignFlagA != 0, assignFlagB != 0, (std::uint8_t)assignOption));
}

// By path (mode 0), with the same casts as the form by hash. The leading string selects this
// overload; the others take only numbers.
std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
RpcDevice::fsSampleAssignAsync (std::string path, std::int32_t track, std::int32_t ramSlot,
                                std::uint8_t assignFlagA, std::uint8_t assignFlagB, std::int32_t assignOption)
{
    return queueRequest<elektron::MidiRpcFsSampleAssignResponse> (
        std::make_shared<elektron::MidiRpcFsSampleAssignRequest> (path, (std::uint8_t)track,
                                                                  (std::uint16_t)ramSlot, assignFlagA != 0,
                                                                  assignFlagB != 0, (std::uint8_t)assignOption));
}

// Three numbers select mode 2, which names no sample and sends both flags as false.
std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
RpcDevice::fsSampleAssignAsync (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption)
{
    return queueRequest<elektron::MidiRpcFsSampleAssignResponse> (
        std::make_shared<elektron::MidiRpcFsSampleAssignRequest> ((std::uint8_t)track, (std::uint16_t)ramSlot,
                                                                  (std::uint8_t)assignOption));
}

// A single number is a job id, not a track or a slot (mode 3). If an assignment was answered with
// status 1 and jobId 7, its progress is asked for with fsSampleAssignAsync (7), again and again
// until the status is no longer 1.
std::future<elektron::MidiRpcFsSampleAssignResponse::Data> RpcDevice::fsSampleAssignAsync (std::int32_t jobId)
{
    return queueRequest<elektron::MidiRpcFsSampleAssignResponse> (
        std::make_shared<elektron::MidiRpcFsSampleAssignRequest> ((std::uint32_t)jobId));
}

// Returns with the device's first reply, which may come while the job is still running, so a
// success does not mean that the sample is loaded. Read result.status, and while it is 1 go on
// with the overload that takes a job id.
RpcResult RpcDevice::fsSampleAssign (std::int32_t hash, std::int32_t size, std::int32_t track,
                                     std::int32_t ramSlot, std::uint8_t assignFlagA, std::uint8_t assignFlagB,
                                     std::int32_t assignOption,
                                     elektron::MidiRpcFsSampleAssignResponse::Data& result)
{
    return callSynchronously (
        [=] { return fsSampleAssignAsync (hash, size, track, ramSlot, assignFlagA, assignFlagB, assignOption); },
        result, nothingMore);
}

RpcResult RpcDevice::fsSampleAssign (std::string path, std::int32_t track, std::int32_t ramSlot,
                                     std::uint8_t assignFlagA, std::uint8_t assignFlagB, std::int32_t assignOption,
                                     elektron::MidiRpcFsSampleAssignResponse::Data& result)
{
    return callSynchronously (
        [&] { return fsSampleAssignAsync (path, track, ramSlot, assignFlagA, assignFlagB, assignOption); },
        result, nothingMore);
}

// Track, slot and option have the same type, so the compiler cannot catch a wrong order.
RpcResult RpcDevice::fsSampleAssign (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption,
                                     elektron::MidiRpcFsSampleAssignResponse::Data& result)
{
    return callSynchronously ([=] { return fsSampleAssignAsync (track, ramSlot, assignOption); }, result,
                              nothingMore);
}

// Asks once and does not wait for the job to end. A caller that needs the end has to repeat the
// call and choose the pause in between.
RpcResult RpcDevice::fsSampleAssign (std::int32_t jobId, elektron::MidiRpcFsSampleAssignResponse::Data& result)
{
    return callSynchronously ([=] { return fsSampleAssignAsync (jobId); }, result, nothingMore);
}

bool RpcDevice::supportsFsSampleAssign()
{
    return supportsRequest (elektron::MidiRpcFsSampleAssignRequest::typeId);
}

// The request keeps only the low byte of the option: 256 is sent as 0 and -1 as 255.
std::future<elektron::MidiRpcFsSampleMemoryCompactionResponse::Data>
RpcDevice::fsSampleMemoryCompactionAsync (std::int32_t compactionOption)
{
    return queueRequest<elektron::MidiRpcFsSampleMemoryCompactionResponse> (
        std::make_shared<elektron::MidiRpcFsSampleMemoryCompactionRequest> (compactionOption));
}

// compactionValue is filled from the reply even when ok is 0, so result.ok has to be read first.
RpcResult
RpcDevice::fsSampleMemoryCompaction (std::int32_t compactionOption,
                                     elektron::MidiRpcFsSampleMemoryCompactionResponse::Data& result)
{
    return callSynchronously ([=] { return fsSampleMemoryCompactionAsync (compactionOption); }, result,
                              nothingMore);
}

bool RpcDevice::supportsFsSampleMemoryCompaction()
{
    return supportsRequest (elektron::MidiRpcFsSampleMemoryCompactionRequest::typeId);
}
//==============================================================================
// Data storage.
std::future<elektron::MidiRpcDataListResponse::Data>
RpcDevice::dataListAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcDataListResponse> (
        std::make_shared<elektron::MidiRpcDataListRequest> (path));
}

// The captures by reference are valid here and in the calls below, because the lambda runs inside
// the synchronous call, while its parameters still exist.
RpcResult RpcDevice::dataList (std::string path, elektron::MidiRpcDataListResponse::Data& result)
{
    return callSynchronously ([&] { return dataListAsync (path); }, result, nothingMore);
}

// Both numbers keep their 32 bits but lose the sign: -1 is passed to the request as FFFFFFFF.
std::future<elektron::MidiRpcDataListResponse::Data>
RpcDevice::dataListAsync (std::string path, std::int32_t listArgument1, std::int32_t listArgument2)
{
    return queueRequest<elektron::MidiRpcDataListResponse> (
        std::make_shared<elektron::MidiRpcDataListRequest> (path, (std::uint32_t)listArgument1, (std::uint32_t)listArgument2));
}

RpcResult RpcDevice::dataList (std::string path, std::int32_t listArgument1, std::int32_t listArgument2, elektron::MidiRpcDataListResponse::Data& result)
{
    return callSynchronously ([&] { return dataListAsync (path, listArgument1, listArgument2); }, result, nothingMore);
}

std::future<elektron::MidiRpcDataReadOpenResponse::Data>
RpcDevice::dataReadOpenAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcDataReadOpenResponse> (
        std::make_shared<elektron::MidiRpcDataReadOpenRequest> (path));
}

// A success means that a record came, not that the device opened anything. The three read calls of
// the data storage leave that judgement to the caller, while its write calls fail by themselves
// when ok is 0.
RpcResult RpcDevice::dataReadOpen (std::string path, elektron::MidiRpcDataReadOpenResponse::Data& result)
{
    return callSynchronously ([&] { return dataReadOpenAsync (path); }, result, nothingMore);
}

// A block is named by its index, not by a byte offset as on the drives, and no length is passed.
std::future<elektron::MidiRpcDataReadPartialResponse::Data>
RpcDevice::dataReadPartialAsync (std::int32_t handle, std::int32_t chunkIndex)
{
    return queueRequest<elektron::MidiRpcDataReadPartialResponse> (
        std::make_shared<elektron::MidiRpcDataReadPartialRequest> ((std::uint32_t)handle, (std::uint32_t)chunkIndex));
}

RpcResult RpcDevice::dataReadPartial (std::int32_t handle, std::int32_t chunkIndex, elektron::MidiRpcDataReadPartialResponse::Data& result)
{
    return callSynchronously ([&] { return dataReadPartialAsync (handle, chunkIndex); }, result, nothingMore);
}

// Takes the handle alone, whereas closing a writer also states the size.
std::future<elektron::MidiRpcDataReadCloseResponse::Data>
RpcDevice::dataReadCloseAsync (std::int32_t handle)
{
    return queueRequest<elektron::MidiRpcDataReadCloseResponse> (
        std::make_shared<elektron::MidiRpcDataReadCloseRequest> ((std::uint32_t)handle));
}

RpcResult RpcDevice::dataReadClose (std::int32_t handle, elektron::MidiRpcDataReadCloseResponse::Data& result)
{
    return callSynchronously ([&] { return dataReadCloseAsync (handle); }, result, nothingMore);
}

// The size is stated here and again in dataWriteCloseAsync.
std::future<elektron::MidiRpcDataWriteOpenResponse::Data>
RpcDevice::dataWriteOpenAsync (std::string path, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcDataWriteOpenResponse> (
        std::make_shared<elektron::MidiRpcDataWriteOpenRequest> (path, (std::uint32_t)size));
}

// A refusal fails the call, but result is filled all the same.
RpcResult RpcDevice::dataWriteOpen (std::string path, std::int32_t size, elektron::MidiRpcDataWriteOpenResponse::Data& result)
{
    return callWithStatus ([&] { return dataWriteOpenAsync (path, size); }, result,
                           [] (const elektron::MidiRpcDataWriteOpenResponse::Data& record) { return record.ok != 0; });
}

// A negative length is raised to 0, so -5 is passed as 0 and cannot turn into a huge count.
std::future<elektron::MidiRpcDataWritePartialResponse::Data>
RpcDevice::dataWritePartialAsync (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length)
{
    return queueRequest<elektron::MidiRpcDataWritePartialResponse> (
        std::make_shared<elektron::MidiRpcDataWritePartialRequest> ((std::uint32_t)handle, (std::uint32_t)chunkIndex, data, juce::jmax (0, length)));
}

// Waits for the answer to this one block, so a loop over this call sends the next block only after
// the last one was answered.
RpcResult RpcDevice::dataWritePartial (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length, elektron::MidiRpcDataWritePartialResponse::Data& result)
{
    return callWithStatus ([&] { return dataWritePartialAsync (handle, chunkIndex, data, length); }, result,
                           [] (const elektron::MidiRpcDataWritePartialResponse::Data& record) { return record.ok != 0; });
}

std::future<elektron::MidiRpcDataWriteCloseResponse::Data>
RpcDevice::dataWriteCloseAsync (std::int32_t handle, std::int32_t size)
{
    return queueRequest<elektron::MidiRpcDataWriteCloseResponse> (
        std::make_shared<elektron::MidiRpcDataWriteCloseRequest> ((std::uint32_t)handle, (std::uint32_t)size));
}

RpcResult RpcDevice::dataWriteClose (std::int32_t handle, std::int32_t size, elektron::MidiRpcDataWriteCloseResponse::Data& result)
{
    return callWithStatus ([&] { return dataWriteCloseAsync (handle, size); }, result,
                           [] (const elektron::MidiRpcDataWriteCloseResponse::Data& record) { return record.ok != 0; });
}

// Moving, copying and swapping take their two paths in the same order, source first, and offer no
// callback.
std::future<elektron::MidiRpcDataMoveResponse::Data>
RpcDevice::dataMoveAsync (std::string sourcePath, std::string destinationPath)
{
    return queueRequest<elektron::MidiRpcDataMoveResponse> (
        std::make_shared<elektron::MidiRpcDataMoveRequest> (sourcePath, destinationPath));
}

// A refusal by the device fails this call, as it does for copying and renaming. Swapping and
// clearing count any well-formed reply as a success.
RpcResult RpcDevice::dataMove (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataMoveResponse::Data& result)
{
    return callWithStatus ([&] { return dataMoveAsync (sourcePath, destinationPath); }, result,
                           [] (const elektron::MidiRpcDataMoveResponse::Data& record) { return record.ok != 0; });
}

std::future<elektron::MidiRpcDataCopyResponse::Data>
RpcDevice::dataCopyAsync (std::string sourcePath, std::string destinationPath)
{
    return queueRequest<elektron::MidiRpcDataCopyResponse> (
        std::make_shared<elektron::MidiRpcDataCopyRequest> (sourcePath, destinationPath));
}

RpcResult RpcDevice::dataCopy (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataCopyResponse::Data& result)
{
    return callWithStatus ([&] { return dataCopyAsync (sourcePath, destinationPath); }, result,
                           [] (const elektron::MidiRpcDataCopyResponse::Data& record) { return record.ok != 0; });
}

std::future<elektron::MidiRpcDataSwapResponse::Data>
RpcDevice::dataSwapAsync (std::string sourcePath, std::string destinationPath)
{
    return queueRequest<elektron::MidiRpcDataSwapResponse> (
        std::make_shared<elektron::MidiRpcDataSwapRequest> (sourcePath, destinationPath));
}

// Unlike dataMove and dataCopy, this does not look at the device's verdict; whatever the reply
// says about the swap has to be read from result.
RpcResult RpcDevice::dataSwap (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataSwapResponse::Data& result)
{
    return callSynchronously ([&] { return dataSwapAsync (sourcePath, destinationPath); }, result, nothingMore);
}

std::future<elektron::MidiRpcDataClearResponse::Data>
RpcDevice::dataClearAsync (std::string path)
{
    return queueRequest<elektron::MidiRpcDataClearResponse> (
        std::make_shared<elektron::MidiRpcDataClearRequest> (path));
}

// The returned success only tells that a reply was delivered, so read result before relying on the
// path being cleared.
RpcResult RpcDevice::dataClear (std::string path, elektron::MidiRpcDataClearResponse::Data& result)
{
    return callSynchronously ([&] { return dataClearAsync (path); }, result, nothingMore);
}

// The only data storage call that goes through queueStatusRequest, which is why it can post
// onFailure to the message thread.
std::future<elektron::MidiRpcDataRenameResponse::Data>
RpcDevice::dataRenameAsync (std::string sourcePath, std::string destinationPath, std::function<void()> onFailure)
{
    return queueStatusRequest<elektron::MidiRpcDataRenameResponse> (
        std::make_shared<elektron::MidiRpcDataRenameRequest> (sourcePath, destinationPath), {},
        std::move (onFailure));
}

// Hands out the whole record, where the drives' rename calls reduce it to a bool, so it uses
// callWithStatus directly. The empty callback keeps a refusal from being reported a second time.
RpcResult RpcDevice::dataRename (std::string sourcePath, std::string destinationPath,
                              elektron::MidiRpcDataRenameResponse::Data& result)
{
    return callWithStatus ([&] { return dataRenameAsync (sourcePath, destinationPath, {}); }, result,
                           [] (const elektron::MidiRpcDataRenameResponse::Data& record) { return record.ok != 0; });
}

bool RpcDevice::supportsDataList()
{
    return supportsRequest (elektron::MidiRpcDataListRequest::typeId);
}

// All three must be listed, since a handle that can be opened but not read or closed is of no use.
bool RpcDevice::supportsDataRead()
{
    return supportsAll ({elektron::MidiRpcDataReadOpenRequest::typeId, elektron::MidiRpcDataReadPartialRequest::typeId,
                         elektron::MidiRpcDataReadCloseRequest::typeId});
}

// Tested apart from reading, so a device may offer one direction without the other.
bool RpcDevice::supportsDataWrite()
{
    return supportsAll ({elektron::MidiRpcDataWriteOpenRequest::typeId, elektron::MidiRpcDataWritePartialRequest::typeId,
                         elektron::MidiRpcDataWriteCloseRequest::typeId});
}

bool RpcDevice::supportsDataMove()
{
    return supportsRequest (elektron::MidiRpcDataMoveRequest::typeId);
}

bool RpcDevice::supportsDataCopy()
{
    return supportsRequest (elektron::MidiRpcDataCopyRequest::typeId);
}

bool RpcDevice::supportsDataSwap()
{
    return supportsRequest (elektron::MidiRpcDataSwapRequest::typeId);
}

bool RpcDevice::supportsDataClear()
{
    return supportsRequest (elektron::MidiRpcDataClearRequest::typeId);
}

bool RpcDevice::supportsDataRename()
{
    return supportsRequest (elektron::MidiRpcDataRenameRequest::typeId);
}
//==============================================================================
// Operating-system upgrade.
std::future<elektron::MidiRpcOsUpgradeStartResponse::Data> RpcDevice::osUpgradeStartAsync (std::int32_t size,
                                                                                           std::uint8_t upgradeFlag)
{
    // The text is fixed, so callers choose only the size and the flag, which is true for any value
    // but 0.
    return queueRequest<elektron::MidiRpcOsUpgradeStartResponse> (
        std::make_shared<elektron::MidiRpcOsUpgradeStartRequest> ((std::uint32_t)size, "sysex", upgradeFlag != 0));
}

// Success says only that the device replied. Read result before sending the first block.
RpcResult RpcDevice::osUpgradeStart (std::int32_t size, std::uint8_t upgradeFlag,
                                     elektron::MidiRpcOsUpgradeStartResponse::Data& result)
{
    return callSynchronously ([=] { return osUpgradeStartAsync (size, upgradeFlag); }, result, nothingMore);
}

// Nothing here advances the offset, so the caller has to: blocks of 512 bytes go to 0, 512 and
// 1024. A negative length is passed as 0.
std::future<elektron::MidiRpcOsUpgradeWriteResponse::Data>
RpcDevice::osUpgradeWriteAsync (std::int32_t offset, const std::uint8_t* data, std::int32_t length)
{
    return queueRequest<elektron::MidiRpcOsUpgradeWriteResponse> (
        std::make_shared<elektron::MidiRpcOsUpgradeWriteRequest> ((std::uint32_t)offset, data,
                                                                  juce::jmax (0, length)));
}

// The lambda copies the pointer, not the bytes, so the buffer must stay in place during this call,
// in which the request is built.
RpcResult RpcDevice::osUpgradeWrite (std::int32_t offset, const std::uint8_t* data, std::int32_t length,
                                     elektron::MidiRpcOsUpgradeWriteResponse::Data& result)
{
    return callSynchronously ([=] { return osUpgradeWriteAsync (offset, data, length); }, result, nothingMore);
}

// finish is handed on as the byte it is, not turned into a bool like upgradeFlag in the start
// request.
std::future<elektron::MidiRpcOsUpgradeEndResponse::Data> RpcDevice::osUpgradeEndAsync (std::uint8_t finish)
{
    return queueRequest<elektron::MidiRpcOsUpgradeEndResponse> (
        std::make_shared<elektron::MidiRpcOsUpgradeEndRequest> (finish));
}

// Nothing here checks that a start and the writes came first, so keeping the order of the three
// steps is up to the caller.
RpcResult RpcDevice::osUpgradeEnd (std::uint8_t finish, elektron::MidiRpcOsUpgradeEndResponse::Data& result)
{
    return callSynchronously ([=] { return osUpgradeEndAsync (finish); }, result, nothingMore);
}

// One missing request is enough for false, so asking this first avoids starting an upgrade that
// could not be written or ended.
bool RpcDevice::supportsOsUpgrade()
{
    return supportsAll ({elektron::MidiRpcOsUpgradeStartRequest::typeId, elektron::MidiRpcOsUpgradeWriteRequest::typeId,
                         elektron::MidiRpcOsUpgradeEndRequest::typeId});
}
} // namespace elektron::midi_rpc
