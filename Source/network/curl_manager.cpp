/*
 * Ties the shared network worker's lifetime to counted manager objects, and stops its transfers
 * when the last manager goes or blocking is requested.
 */
#include "curl_manager.h"

namespace
{
std::atomic<int> numManagers{0};
}

CurlManager::CurlManager() : worker (CurlWorkerThread::acquire())
{
    ++numManagers;
}

CurlManager::~CurlManager()
{
    if (--numManagers == 0)
    {
        worker.getLog().write ("CurlManager stopping all network connections");
        worker.stopAllConnections();
    }

    // Must come last: giving back the final reference deletes the worker used above.
    CurlWorkerThread::release();
}

bool CurlManager::isReady() const
{
    return CurlWorkerThread::exists();
}

int CurlManager::getNumManagers()
{
    return numManagers.load();
}

void CurlManager::blockAllNewConnections()
{
    // Without a worker there is nothing to block, and making one just for this would be wasted.
    if (!CurlWorkerThread::exists())
        return;

    const CurlWorkerThread::ScopedReference reference;
    auto& worker = reference.worker;

    {
        const juce::ScopedLock sl (worker.getLock());

        if (worker.setBlocked())
            worker.getLog().write ("*** Blocking all new network connections ***");
    }

    // Blocking first means no new transfer slips in behind this; running ones are only queued for
    // removal, which the worker thread does later.
    worker.stopAllConnections();
}
