#pragma once

#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class SslCertificateBundle;
class CurlWorkerThread;

//==============================================================================
/**
    The process-wide network log, network.log in the user data folder.

    Shared by reference count: hold a juce::SharedResourcePointer<NetworkLog> for as long as you
    write to it. Every line of the worker, of the web streams and of the certificate bundle goes
    here. URLs are always written without their query string, so that no token, password or
    signature carried as a parameter ever reaches the file.

    It is also an SvLogger, so that services expecting a log channel can write to it; warnings and
    errors are then posted as log records as well.
*/
class NetworkLog : public SvLogger
{
public:
    NetworkLog();
    ~NetworkLog() override;

    /** Appends one line. Any thread. */
    void write (const juce::String& text);

    /** The file the log appends to. */
    const juce::File& getFile() const noexcept { return logger.getFile(); }

    /** The log's file in the user data folder. */
    static juce::File getLogFile();

    void log (const juce::String& text) override;
    void logWarning (const juce::String& text) override;
    void logError (const juce::String& text) override;
    void logEvent (const LogEvent& event) override;

private:
    SimpleFileLogger logger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkLog)
};

//==============================================================================
/**
    One transfer as the network worker sees it: an easy handle plus the bookkeeping that lets the
    owning thread sleep until the worker has moved the transfer on.

    The owner (a web stream) holds the connection's lock while it sets up, connects or reads, and
    releases it only inside waitForWorker(). The worker holds the lock of every connection in the
    session while libcurl moves the transfers on, so libcurl's callbacks, which run on the worker
    thread, never race with the owner; it lets go while it waits for the sockets, so an owner can
    always take what has arrived without waiting for more.

    States: idle (outside the worker), queued to be added, in the session, queued to be removed.
    They change only under the worker's queue lock.
*/
class CurlConnection
{
public:
    enum State : int
    {
        idle = 0,
        queuedForAdd = 1,
        inSession = 2,
        queuedForRemoval = 3
    };

    /** Records the creating thread, takes a worker reference and creates the easy handle. */
    CurlConnection();

    /** Cleans up (leaving the session first when needed), then gives the worker reference back. */
    virtual ~CurlConnection();

    /** Lets the transfer move on: queues it for the session on the first call, then sleeps until
        the worker has woken it. Call with the connection lock held exactly once; it is released
        while sleeping and held again on return.

        A transfer that has never been queued while the worker has no session or blocks new
        connections finishes at once with CURLE_COULDNT_CONNECT and never reaches libcurl.
    */
    void waitForWorker();

    /** Ends the transfer as aborted unless it had already finished, and marks it idle. Called
        by the worker when the transfer leaves the session or is taken out of the add queue.
    */
    void abort();

    /** Leaves the session (waiting for the worker to take it out), then frees the easy handle
        and the header list. Never call it while holding this connection's lock. Safe to call
        more than once.
    */
    void cleanup();

    /** Wakes the owner. */
    void wake();

    /** Ends the transfer with the given libcurl code and wakes the owner. */
    void finishWithError (int curlCode);

    /** Polls until the connection is idle or the worker is gone. */
    void waitUntilIdle();

    int getState() const noexcept { return state.load(); }
    CURL* getEasyHandle() const noexcept { return easyHandle; }
    juce::Thread::ThreadID getCreatorThread() const noexcept { return creatorThread; }
    int getLastError() const noexcept { return lastError.load(); }
    bool hasFinished() const noexcept { return finished.load(); }

    /** The lock the owner holds while working with the transfer. */
    juce::CriticalSection& getLock() noexcept { return lock; }

protected:
    /** The request header list handed to libcurl; freed by cleanup(). */
    curl_slist* headerList = nullptr;

    /** libcurl writes its error text here (CURLOPT_ERRORBUFFER). */
    char errorBuffer[CURL_ERROR_SIZE] = {};

    juce::SharedResourcePointer<NetworkLog> networkLog;
    juce::SharedResourcePointer<SslCertificateBundle> certificateBundle;

private:
    friend class CurlWorkerThread;

    void setSignalled();

    const juce::Thread::ThreadID creatorThread;
    std::atomic<int> state{idle};
    std::atomic<bool> finished{false};
    bool signalled = false; // guarded by wakeMutex
    CURL* easyHandle = nullptr;
    CurlWorkerThread* worker = nullptr; // our use reference
    juce::CriticalSection lock;
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::atomic<int> lastError{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlConnection)
};

//==============================================================================
/**
    The one thread that drives every HTTP(S) transfer of the process through a single libcurl
    multi session.

    Owners never call libcurl's transfer functions themselves: they queue their CurlConnection and
    sleep until the worker wakes them, which it does for every running transfer after every step.
    The worker exists while anybody holds a reference (acquire() / release()); the application
    holds one for its whole life.
*/
class CurlWorkerThread : private juce::Thread
{
public:
    /** Takes one reference, creating the worker on first use. */
    static CurlWorkerThread& acquire();

    /** Gives one reference back; the last one deletes the worker. */
    static void release();

    /** True while somebody holds a reference. */
    static bool exists();

    /** The worker while it exists, else null. Only meaningful while you hold a reference. */
    static CurlWorkerThread* getInstanceWithoutCreating();

    /** Holds a reference for its lifetime. */
    struct ScopedReference
    {
        ScopedReference() : worker (acquire()) {}
        ~ScopedReference() { release(); }

        CurlWorkerThread& worker;
        JUCE_DECLARE_NON_COPYABLE (ScopedReference)
    };

    //==============================================================================
    /** Asks for the connection to leave the session; a connection still waiting to be added is
        taken out of the queue and aborted at once. Does nothing without a session.
    */
    void removeConnection (CurlConnection* connection);

    /** Aborts every queued transfer at once and asks every running one to leave the session,
        where it ends with CURLE_ABORTED_BY_CALLBACK unless libcurl had already completed it.
    */
    void stopAllConnections();

    /** Same as stopAllConnections(): ends every running transfer and cancels the pending ones. */
    void abortAllTransfers() { stopAllConnections(); }

    /** Removes every running or queued transfer created by the given thread. Threads about to
        stop call it with their own id. Does nothing unless the worker thread runs.
    */
    void cancelRequestsFor (juce::Thread::ThreadID creator);

    /** The lock that guards the queues, every connection's state and the blocked flag. */
    juce::CriticalSection& getLock() noexcept { return queueLock; }

    /** True once new connections have been blocked; it stays so for the worker's life.
        Read it under getLock() when the answer must not change meanwhile.
    */
    bool areNewConnectionsBlocked() const noexcept { return blocked.load(); }

    /** The shared network log. */
    NetworkLog& getLog() noexcept { return *networkLog; }

    /** True when the multi session was created (false for a refused second worker). */
    bool hasSession() const noexcept { return multiHandle != nullptr; }

    /** The number of transfers currently in the multi session. */
    int getNumRunningConnections() const noexcept { return runningCount.load(); }

    /** How many workers have been created since the process started. */
    static int getNumWorkersCreated();

    /** The worker's thread name as JUCE and the logs know it. */
    static constexpr const char* threadName = "CurlWorkerThread";

    /** The name the operating system shows for the worker's thread (in /proc, ps and debuggers).
        Linux takes at most 15 characters and refuses a longer name outright, so threadName, one
        character too long, is cut down here rather than left unset.
    */
    static constexpr const char* systemThreadName = "CurlWorkerThrea";

private:
    friend class CurlConnection;
    friend class CurlManager;

    CurlWorkerThread();
    ~CurlWorkerThread() override;

    void run() override;
    /** One pass over the session; answers true when no transfer is running afterwards. */
    bool runStep();

    bool cancelPendingRemoval (CurlConnection*);
    bool cancelPendingAdd (CurlConnection*);
    void queueForAdd (CurlConnection*);
    void abortAddQueue();
    void removeConnectionNow (CurlConnection*);

    /** Sets the blocked flag; answers true when it was not set before. Called under queueLock. */
    bool setBlocked();

    std::atomic<int> runningCount{0};
    std::atomic<bool> blocked{false};
    juce::SharedResourcePointer<NetworkLog> networkLog;
    juce::SharedResourcePointer<SslCertificateBundle> certificateBundle;
    CURLM* multiHandle = nullptr;
    bool threadStarted = false;

    std::vector<CurlConnection*> running, addQueue, removalQueue;
    juce::CriticalSection sessionLock, queueLock;

    JUCE_DECLARE_NON_COPYABLE (CurlWorkerThread)
};
