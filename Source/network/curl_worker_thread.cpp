#include "curl_worker_thread.h"
#include "sv_transfer_options.h"

#include <foundation/sv_notify.h>
#include <zel/zel_data_folders.h>

#include <algorithm>

#include <sys/select.h>

//==============================================================================
NetworkLog::NetworkLog() : logger (getLogFile()) {}

NetworkLog::~NetworkLog() = default;

juce::File NetworkLog::getLogFile()
{
    return zel::getUserAppDataFolder().getChildFile ("network.log");
}

void NetworkLog::write (const juce::String& text)
{
    logger.write (text);
}

void NetworkLog::log (const juce::String& text)
{
    write (text);
}

void NetworkLog::logWarning (const juce::String& text)
{
    write (text);
    LogEvent ({}, Criticality::warning, text, __FILE__, __LINE__).post();
}

void NetworkLog::logError (const juce::String& text)
{
    write (text);
    LogEvent ({}, Criticality::error, text, __FILE__, __LINE__).post();
}

void NetworkLog::logEvent (const LogEvent& event)
{
    write (event.formatProperties());
}

//==============================================================================
namespace
{
// The worker pointer and its use count; the counters below only ever grow or track objects.
juce::CriticalSection globalLock;
CurlWorkerThread* theWorker = nullptr;
int workerUseCount = 0;

std::atomic<int> liveWorkers{0};
std::atomic<int> workersCreated{0};

template <typename Container> void eraseFirst (Container& list, CurlConnection* connection)
{
    const auto found = std::find (list.begin(), list.end(), connection);

    if (found != list.end())
        list.erase (found);
}
} // namespace

//==============================================================================
CurlWorkerThread& CurlWorkerThread::acquire()
{
    const juce::ScopedLock sl (globalLock);

    if (theWorker == nullptr)
        theWorker = new CurlWorkerThread();

    ++workerUseCount;
    return *theWorker;
}

void CurlWorkerThread::release()
{
    const juce::ScopedLock sl (globalLock);
    jassert (workerUseCount > 0);

    if (--workerUseCount <= 0)
    {
        workerUseCount = 0;
        delete theWorker;
        theWorker = nullptr;
    }
}

bool CurlWorkerThread::exists()
{
    const juce::ScopedLock sl (globalLock);
    return theWorker != nullptr;
}

CurlWorkerThread* CurlWorkerThread::getInstanceWithoutCreating()
{
    const juce::ScopedLock sl (globalLock);
    return theWorker;
}

int CurlWorkerThread::getNumWorkersCreated()
{
    return workersCreated.load();
}

//==============================================================================
CurlWorkerThread::CurlWorkerThread() : juce::Thread (threadName)
{
    const juce::ScopedLock sl (sessionLock);

    if (++liveWorkers > 1)
    {
        networkLog->write ("Error: trying to create multiple curl workers. This is bad!");
        return;
    }

    curl_global_init (CURL_GLOBAL_ALL);

    const auto created = ++workersCreated;

    if (created > 1)
        networkLog->write ("Curl worker thread started " + juce::String (created) + " times.");

    multiHandle = curl_multi_init();

    if (multiHandle != nullptr)
    {
        networkLog->write ("Curl multi session initialised OK.");
        threadStarted = startThread();
    }
    else
    {
        networkLog->write ("Error: curl curl_multi_init() failed.");
    }
}

CurlWorkerThread::~CurlWorkerThread()
{
    // An idle worker rests inside its step, holding the session: told to end and woken first,
    // it lets go at once instead of at the end of its rest.
    if (threadStarted)
    {
        signalThreadShouldExit();
        notify();
    }

    {
        const juce::ScopedLock sl (sessionLock);

        if (runningCount.load() != 0)
            networkLog->write ("Warning: Curl worker thread closing, but still has " +
                               juce::String (runningCount.load()) + " active CurlConnections.");
    }

    {
        const juce::ScopedLock sl (sessionLock);
        const juce::ScopedLock ql (queueLock);

        abortAddQueue();

        for (auto* connection : removalQueue)
            connection->state = CurlConnection::inSession;

        removalQueue.clear();

        const auto toRemove = running;

        for (auto* connection : toRemove)
            removeConnectionNow (connection);
    }

    if (threadStarted)
    {
        if (stopThread (20000))
            networkLog->write ("Curl worker thread stopped successfully.");
        else
            networkLog->write ("Error: Curl worker stopThread() timed out, killing thread!");
    }

    if (multiHandle != nullptr)
    {
        if (curl_multi_cleanup (multiHandle) != CURLM_OK)
        {
            networkLog->write ("Error: curl curl_multi_cleanup() failed.");
        }
        else
        {
            networkLog->write ("Curl multi session closed OK.");
            multiHandle = nullptr;
        }
    }

    if (liveWorkers-- == 1)
        curl_global_cleanup();
}

//==============================================================================
void CurlWorkerThread::run()
{
    // JUCE has tried to give the system the full name before calling run(); Linux refuses names
    // over 15 characters without a word, which would leave the thread under the program's name.
    juce::Thread::setCurrentThreadName (systemThreadName);

    while (!threadShouldExit())
    {
        // Idle steps rest a little; queueing a transfer cuts the rest short.
        if (runStep() && !threadShouldExit())
            wait (100);

        juce::Thread::yield();
    }
}

bool CurlWorkerThread::runStep()
{
    const juce::ScopedLock sl (sessionLock);

    // 1. Hand queued transfers to libcurl.
    {
        const juce::ScopedLock ql (queueLock);

        for (auto* connection : addQueue)
        {
            if (cancelPendingRemoval (connection))
                continue;

            if (connection->state.load() == CurlConnection::inSession)
                continue;

            const auto result = curl_multi_add_handle (multiHandle, connection->easyHandle);

            if (result != CURLM_OK)
            {
                networkLog->write ("Error: failed to add CURL handle - " +
                                   juce::String (curl_multi_strerror (result)));
                connection->state = CurlConnection::idle;

                // Nothing will ever wake the owner otherwise: end the transfer as refused.
                connection->finishWithError (CURLE_FAILED_INIT);
                continue;
            }

            running.push_back (connection);
            connection->state = CurlConnection::inSession;
            ++runningCount;
        }

        addQueue.clear();
    }

    // 2. Wait for the sockets. Nothing here calls back into a transfer, so the owners may go on
    // reading what earlier steps delivered meanwhile: holding their locks through the wait would
    // let an owner take one piece per wait once its server pauses.
    long timeoutMs = 0;
    const auto timeoutResult = curl_multi_timeout (multiHandle, &timeoutMs);

    if (timeoutResult != CURLM_OK)
    {
        networkLog->write ("Curl error:" + juce::String (curl_multi_strerror (timeoutResult)));
        timeoutMs = 0;
    }
    else if (timeoutMs < 0)
    {
        timeoutMs = 980;
    }

    fd_set readSet, writeSet, errorSet;
    FD_ZERO (&readSet);
    FD_ZERO (&writeSet);
    FD_ZERO (&errorSet);
    int maxFd = -1;

    const auto fdResult = curl_multi_fdset (multiHandle, &readSet, &writeSet, &errorSet, &maxFd);

    if (fdResult != CURLM_OK)
    {
        networkLog->write ("Curl error: " + juce::String (curl_multi_strerror (fdResult)));
        return false;
    }

    if (maxFd == -1)
    {
        // No socket to watch yet (a transfer just added, or a name being resolved): libcurl's
        // own timer says when to go on, and it is due at once for a new transfer.
        if (timeoutMs > 0)
            wait ((int)juce::jmin (timeoutMs, 100L));
    }
    else
    {
        timeval timeout;
        timeout.tv_sec = timeoutMs / 1000;
        timeout.tv_usec = (timeoutMs % 1000) * 1000;

        if (select (maxFd + 1, &readSet, &writeSet, &errorSet, &timeout) < 0)
            return false;
    }

    // The callbacks of every running transfer write into its buffers, so from here on the owners
    // stay out. The same set is unlocked at the end even if the list changes.
    const auto locked = running;

    for (auto* connection : locked)
        connection->lock.enter();

    const auto unlockAll = [&locked]
    {
        for (auto* connection : locked)
            connection->lock.exit();
    };

    // 3. Let libcurl move every transfer on.
    int stillRunning = 0;
    auto performResult = CURLM_OK;

    if (!threadShouldExit())
    {
        do
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            performResult = curl_multi_perform (multiHandle, &stillRunning);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

            if (seconds > 1.0)
                networkLog->write ("Warning: Curl curl_multi_perform execution time took " +
                                   juce::String (seconds, 3) + " seconds.");
        } while (performResult == CURLM_CALL_MULTI_PERFORM && !threadShouldExit());
    }

    if (performResult != CURLM_OK)
        networkLog->write ("Curl error: " + juce::String (curl_multi_strerror (performResult)));

    // 4. Completed transfers leave the session; every other running owner is woken as well.
    std::vector<std::pair<CURL*, CURLcode>> done;
    int messagesLeft = 0;

    while (auto* message = curl_multi_info_read (multiHandle, &messagesLeft))
        if (message->msg == CURLMSG_DONE)
            done.emplace_back (message->easy_handle, message->data.result);

    const auto runningNow = running;

    for (auto* connection : runningNow)
    {
        const auto found =
            std::find_if (done.begin(), done.end(),
                          [connection] (const auto& d) { return d.first == connection->easyHandle; });

        if (found != done.end())
        {
            connection->lastError = (int)found->second;
            connection->finished = true;
            connection->setSignalled();
            removeConnection (connection);
        }
        else
        {
            connection->setSignalled();
        }
    }

    // 5. Take out what was asked to leave.
    {
        const juce::ScopedLock ql (queueLock);
        const auto toRemove = removalQueue;

        for (auto* connection : toRemove)
        {
            if (connection->state.load() == CurlConnection::idle || cancelPendingAdd (connection))
                continue;

            removeConnectionNow (connection);
        }

        removalQueue.clear();
    }

    unlockAll();
    return stillRunning == 0;
}

void CurlWorkerThread::removeConnectionNow (CurlConnection* connection)
{
    if (std::find (running.begin(), running.end(), connection) == running.end())
        return;

    const auto result = curl_multi_remove_handle (multiHandle, connection->easyHandle);

    if (result != CURLM_OK)
    {
        SvNotify::showMessageAsync (
            "Sonivault Error", "unexpected network error: contact support: a curl handle was not removed " +
                                   juce::String ((int)result));
        networkLog->write ("Error: failed to remove CURL handle - " +
                           juce::String (curl_multi_strerror (result)));
        connection->state = CurlConnection::inSession;
        return;
    }

    eraseFirst (running, connection);
    connection->abort();
    --runningCount;
}

//==============================================================================
bool CurlWorkerThread::cancelPendingRemoval (CurlConnection* connection)
{
    const juce::ScopedLock ql (queueLock);

    if (connection->state.load() != CurlConnection::queuedForRemoval)
        return false;

    eraseFirst (removalQueue, connection);
    connection->state = CurlConnection::inSession;
    return true;
}

bool CurlWorkerThread::cancelPendingAdd (CurlConnection* connection)
{
    const juce::ScopedLock ql (queueLock);

    if (connection->state.load() != CurlConnection::queuedForAdd)
        return false;

    eraseFirst (addQueue, connection);
    connection->abort();
    return true;
}

void CurlWorkerThread::queueForAdd (CurlConnection* connection)
{
    {
        const juce::ScopedLock ql (queueLock);

        if (cancelPendingRemoval (connection))
            return;

        if (connection->state.load() != CurlConnection::idle)
            return;

        addQueue.push_back (connection);
        connection->state = CurlConnection::queuedForAdd;
    }

    notify(); // cut short an idle sleep so the transfer starts soon
}

void CurlWorkerThread::removeConnection (CurlConnection* connection)
{
    if (connection == nullptr || multiHandle == nullptr)
        return;

    {
        const juce::ScopedLock ql (queueLock);

        if (cancelPendingAdd (connection))
            return;

        const auto state = connection->state.load();

        if (state != CurlConnection::queuedForAdd && state != CurlConnection::inSession)
            return;

        removalQueue.push_back (connection);
        connection->state = CurlConnection::queuedForRemoval;
    }

    notify();
}

void CurlWorkerThread::abortAddQueue()
{
    const juce::ScopedLock ql (queueLock);

    for (auto* connection : addQueue)
        connection->abort();

    addQueue.clear();
}

void CurlWorkerThread::stopAllConnections()
{
    const juce::ScopedLock ql (queueLock);

    abortAddQueue();

    const auto toRemove = running;

    for (auto* connection : toRemove)
        removeConnection (connection);
}

void CurlWorkerThread::cancelRequestsFor (juce::Thread::ThreadID creator)
{
    if (!isThreadRunning())
        return;

    const juce::ScopedLock ql (queueLock);
    std::vector<CurlConnection*> matching;

    for (auto* connection : running)
        if (connection->creatorThread == creator)
            matching.push_back (connection);

    for (auto* connection : addQueue)
        if (connection->creatorThread == creator)
            matching.push_back (connection);

    for (auto* connection : matching)
        removeConnection (connection);
}

bool CurlWorkerThread::setBlocked()
{
    const juce::ScopedLock ql (queueLock);
    return !blocked.exchange (true);
}

//==============================================================================
CurlConnection::CurlConnection() : creatorThread (juce::Thread::getCurrentThreadId())
{
    worker = &CurlWorkerThread::acquire();
    easyHandle = curl_easy_init();
}

CurlConnection::~CurlConnection()
{
    cleanup();
    CurlWorkerThread::release();
}

void CurlConnection::setSignalled()
{
    {
        const std::lock_guard<std::mutex> l (wakeMutex);
        signalled = true;
    }

    wakeCondition.notify_all();
}

void CurlConnection::wake()
{
    setSignalled();
}

void CurlConnection::finishWithError (int curlCode)
{
    lastError = curlCode;
    finished = true;
    setSignalled();
}

void CurlConnection::abort()
{
    {
        const std::lock_guard<std::mutex> l (wakeMutex);
        signalled = true;

        if (!finished.load())
        {
            finished = true;
            lastError = (int)CURLE_ABORTED_BY_CALLBACK;
        }

        state = idle;
    }

    wakeCondition.notify_all();
}

void CurlConnection::waitForWorker()
{
    {
        const std::lock_guard<std::mutex> l (wakeMutex);
        signalled = false;
    }

    if (finished.load())
        return;

    if (easyHandle == nullptr)
    {
        // Cleaned up already (cancelled from another thread): there is nothing to run.
        finished = true;
        return;
    }

    if (state.load() == idle)
    {
        const juce::ScopedLock ql (worker->queueLock);

        if (worker->multiHandle == nullptr || worker->blocked.load())
        {
            finished = true;
            lastError = (int)CURLE_COULDNT_CONNECT;
            state = idle;
            return;
        }

        worker->queueForAdd (this);
    }

    if (state.load() == idle)
        return;

    // Take the wake-up mutex before letting go of the connection lock, so that a wake-up sent in
    // between is seen; let go of it before taking the connection lock back, because the worker
    // holds that lock while it wakes us.
    std::unique_lock<std::mutex> l (wakeMutex);
    lock.exit();
    wakeCondition.wait (l, [this] { return signalled; });
    l.unlock();
    lock.enter();
}

void CurlConnection::waitUntilIdle()
{
    while (state.load() != idle && CurlWorkerThread::exists())
        juce::Thread::sleep (10);
}

void CurlConnection::cleanup()
{
    for (;;)
    {
        if (worker != nullptr && state.load() != idle)
            worker->removeConnection (this);

        waitUntilIdle();

        const juce::ScopedLock sl (lock);

        // When another thread cancels, the owner may have queued the transfer while we waited
        // for its lock; the handle must not be freed while the worker can still reach it.
        if (state.load() != idle)
            continue;

        if (easyHandle != nullptr)
        {
            curl_easy_cleanup (easyHandle);
            easyHandle = nullptr;
        }

        if (headerList != nullptr)
        {
            curl_slist_free_all (headerList);
            headerList = nullptr;
        }

        return;
    }
}
