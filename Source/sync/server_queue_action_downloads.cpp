// The two download kinds of the server queue: one item, and many items on a pool of their own.

#include "server_queue_actions.h"
#include "sv_sync_ids.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <network/curl_worker_thread.h>
#include <network/sv_url.h>

namespace
{
constexpr int stopTimeoutMs = 20000;

// How often a stop ends the jobs' transfers again while it waits for them.
constexpr int stopStepMs = 100;

/** done / total, or 0 while the server has announced no length. */
double fractionOf (int bytesWritten, int totalLength)
{
    return totalLength < 1 ? 0.0 : juce::jlimit (0.0, 1.0, (double)bytesWritten / (double)totalLength);
}

/** Writes the download state an outcome leaves behind, in one transaction. An outcome of 4 asks
    the file itself; 1 and 3 leave the state alone so that the retry starts from it.
*/
void writeStateAfterDownload (LocalSampleDatabase* database, const juce::Uuid& item, int outcome,
                              int stateWhenCancelled)
{
    if (database == nullptr)
        return;

    const ScopedTransaction transaction (database->getDb());

    switch (outcome)
    {
        case ServerOutcome::success:
            CloudItemSharedObject::setDownloadState (*database, item, ServerQueueDownloadState::downloaded);
            break;
        case ServerOutcome::rejected:
            CloudItemSharedObject::setDownloadState (*database, item, ServerQueueDownloadState::failed);
            break;

        case ServerOutcome::cancelled:
            if (stateWhenCancelled < 0)
                ServerQueueDownloadState::updateFromFile (*database, item);
            else
                CloudItemSharedObject::setDownloadState (*database, item, stateWhenCancelled);
            break;

        default:
            break;
    }
}

/**
    The shared first half of a download: the address, checked, and the destination file. Answers
    0 with both filled, or the outcome the download ends with (a refused address has already
    been logged and marked as failed).
*/
int prepareDownload (GenericApi& api, LocalSampleDatabase* database, const juce::Uuid& item,
                     juce::String& address, juce::File& destination)
{
    if (const auto outcome = api.getDownloadUrl (ServerQueueAction::uuidToText (item), address);
        outcome != ServerOutcome::success)
        return outcome;

    if (!SvURL::isProbablyAWebsiteURL (address))
    {
        api.log (0, "non-url format URL returned " + address);
        writeStateAfterDownload (database, item, ServerOutcome::rejected, -1);
        return ServerOutcome::rejected;
    }

    if (database != nullptr)
        destination = ServerQueueDownloadState::destinationOf (*database, item);

    api.log (2, "saving file to " + destination.getFullPathName() + " from url:" + address);
    return ServerOutcome::success;
}
} // namespace

//==============================================================================
juce::ValueTree ServerQueueActionDownloadItem::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::uuid, uuidToText (uuid), nullptr);
    return tree;
}

bool ServerQueueActionDownloadItem::cancel()
{
    if (localDatabase == nullptr || uuid.isNull() || !CloudItem::forUuid (localDatabase, uuid).isValid())
        return false;

    CloudItemSharedObject::setDownloadState (*localDatabase, uuid, ServerQueueDownloadState::none);
    return true;
}

int ServerQueueActionDownloadItem::perform (GenericApi& api, SimpleFileLogger*)
{
    reportProgress (0.0);

    juce::String address;
    juce::File destination;

    if (const auto prepared = prepareDownload (api, localDatabase, uuid, address, destination);
        prepared != ServerOutcome::success)
        return prepared;

    // A single download is not stopped through the progress callback: it always runs to its end.
    const auto onProgress = [] (void* context, int bytesWritten, int totalLength)
    {
        static_cast<ServerQueueActionDownloadItem*> (context)->reportProgress (
            fractionOf (bytesWritten, totalLength));
        return true;
    };

    const auto outcome =
        api.downloadToFile (address, destination.getFullPathName(), onProgress, this, nullptr);

    writeStateAfterDownload (localDatabase, uuid, outcome, -1);

    if (outcome == ServerOutcome::success && messageBus != nullptr)
        messageBus->post<ServerQueueItemDownloaded> (uuid);

    return outcome;
}

//==============================================================================
ServerQueueActionDownloadMultipleItems::DownloadJob::DownloadJob (LocalSampleDatabase* database,
                                                                  SimpleMessageManager* bus,
                                                                  GenericApi& apiToUse,
                                                                  const juce::Uuid& item)
    : juce::ThreadPoolJob ("sv download job"), localDatabase (database), messageBus (bus), api (apiToUse),
      uuid (item)
{
}

juce::ThreadPoolJob::JobStatus ServerQueueActionDownloadMultipleItems::DownloadJob::runJob()
{
    // The pool's threads outlive the job: give the library connection of this thread back.
    std::unique_ptr<ConnectionRetirer> retirer;

    if (localDatabase != nullptr)
        retirer = std::make_unique<ConnectionRetirer> (localDatabase->getDb());

    runningOn = juce::Thread::getCurrentThreadId();
    outcome = download();
    progress = 1.0;
    ended = true;
    return jobHasFinished;
}

int ServerQueueActionDownloadMultipleItems::DownloadJob::download()
{
    juce::String address;
    juce::File destination;

    if (const auto prepared = prepareDownload (api, localDatabase, uuid, address, destination);
        prepared != ServerOutcome::success)
        return prepared;

    const auto result =
        api.downloadToFile (address, destination.getFullPathName(), onProgress, this, nullptr);

    writeStateAfterDownload (localDatabase, uuid, result, ServerQueueDownloadState::none);

    if (localDatabase != nullptr)
        if (auto* notifier = localDatabase->getNotifier())
            notifier->itemChanged (uuid, 1);

    if (result == ServerOutcome::success && messageBus != nullptr)
        messageBus->post<ServerQueueItemDownloaded> (uuid);

    return result;
}

bool ServerQueueActionDownloadMultipleItems::DownloadJob::onProgress (void* context, int bytesWritten,
                                                                      int totalLength)
{
    auto* job = static_cast<DownloadJob*> (context);
    job->progress = fractionOf (bytesWritten, totalLength);
    return !job->shouldExit();
}

//==============================================================================
ServerQueueActionDownloadMultipleItems::ServerQueueActionDownloadMultipleItems (
    LocalSampleDatabase* database, const std::vector<juce::Uuid>& items, SimpleMessageManager* bus)
    : uuids (items), localDatabase (database), messageBus (bus)
{
}

ServerQueueActionDownloadMultipleItems::~ServerQueueActionDownloadMultipleItems()
{
    stopDownloads();

    // Last first, as they were made.
    for (int i = jobs.size(); --i >= 0;)
        jobs.remove (i);
}

juce::ValueTree ServerQueueActionDownloadMultipleItems::serialise() const
{
    juce::ValueTree tree ("n");
    juce::ValueTree items ("uuids");
    appendUuidChildren (items, "uuid_item", uuids);
    tree.appendChild (items, nullptr);
    return tree;
}

void ServerQueueActionDownloadMultipleItems::stopDownloads()
{
    const juce::ScopedLock lock (poolLock);

    if (pool == nullptr)
        return;

    // A transfer that waits for an answer never reaches the jobs' exit checks: the network
    // worker ends it. A job may start its next request meanwhile, so this repeats until every
    // job has left.
    for (int waited = 0; waited < stopTimeoutMs; waited += stopStepMs)
    {
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            for (auto* job : jobs)
                if (const auto thread = job->runningOn.load(); thread != nullptr && !job->ended)
                    transfers->cancelRequestsFor (thread);

        if (pool->removeAllJobs (true, stopStepMs))
            return;
    }
}

std::vector<std::pair<juce::Uuid, int>> ServerQueueActionDownloadMultipleItems::getItemOutcomes() const
{
    std::vector<std::pair<juce::Uuid, int>> outcomes;

    for (auto* job : jobs)
    {
        const auto outcome = job->ended ? job->outcome.load() : (int)ServerOutcome::cancelled;
        outcomes.emplace_back (job->uuid, wasCancelled && outcome != ServerOutcome::success
                                              ? (int)ServerOutcome::cancelled
                                              : outcome);
    }

    return outcomes;
}

bool ServerQueueActionDownloadMultipleItems::cancel()
{
    stopDownloads();

    bool allExisted = true;

    for (auto& uuid : uuids)
    {
        if (localDatabase == nullptr || !ServerQueueDownloadState::updateFromFile (*localDatabase, uuid))
        {
            allExisted = false;
            continue;
        }

        if (auto* notifier = localDatabase->getNotifier())
            notifier->itemChanged (uuid, 1);
    }

    return allExisted;
}

int ServerQueueActionDownloadMultipleItems::perform (GenericApi& api, SimpleFileLogger*)
{
    std::unique_ptr<ConnectionRetirer> retirer;

    if (localDatabase != nullptr)
        retirer = std::make_unique<ConnectionRetirer> (localDatabase->getDb());

    juce::ThreadPool* downloads = nullptr;

    {
        const juce::ScopedLock lock (poolLock);

        if (pool == nullptr)
            pool = std::make_unique<juce::ThreadPool> (numDownloadThreads);

        downloads = pool.get();
    }

    for (auto& uuid : uuids)
    {
        auto* job = jobs.add (new DownloadJob (localDatabase, messageBus, api, uuid));
        downloads->addJob (job, false);
    }

    const auto total = downloads->getNumJobs();

    while (downloads->getNumJobs() > 0)
    {
        double sum = 0.0;

        for (auto* job : jobs)
            sum += job->progress.load();

        if (progressCallback && !progressCallback (this, total > 0 ? sum / total : 0.0))
        {
            wasCancelled = true;
            cancel();
            return ServerOutcome::cancelled;
        }

        juce::Thread::sleep (50);
    }

    // The first job that failed in a way worth retrying decides; refusals only when nothing did.
    int result = ServerOutcome::success;

    for (auto* job : jobs)
    {
        const auto outcome = job->outcome.load();

        if (outcome == ServerOutcome::success)
            continue;

        if (outcome == ServerOutcome::rejected)
        {
            result = ServerOutcome::rejected;
            continue;
        }

        return outcome;
    }

    return result;
}
