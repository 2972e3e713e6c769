#include "server_queue.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>

namespace
{
/** How deep the cloud-storage folder removal follows sub-folders. A damaged library whose
    parent links form a loop must not recurse without end.
*/
constexpr int maxCloudStorageDepth = 64;

struct ChildRow
{
    juce::Uuid uuid;
    juce::int64 rowId = 0;
    bool isDirectory = false;
};

std::vector<ChildRow> readChildRows (LocalSampleDatabase& database, const juce::Uuid& parent)
{
    std::vector<ChildRow> rows;
    auto* statement =
        database.getDb().prepare ("select itemuuid, rowid, isDirectory from CLOUDITEMS where parentuuid = ?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, parent);

    while (statement->step() && !statement->done)
        rows.push_back ({statement->getUuid (0), statement->getInt64 (1), statement->getInt (2) != 0});

    return rows;
}

/** Deletes a folder's subtree, deepest folders first; false when a delete failed. */
bool removeSubtree (LocalSampleDatabase& database, const juce::Uuid& folder, juce::int64 folderRowId,
                    int depth)
{
    if (depth > maxCloudStorageDepth)
        return false;

    const auto children = readChildRows (database, folder);

    for (const auto& child : children)
        if (child.isDirectory && !removeSubtree (database, child.uuid, child.rowId, depth + 1))
            return false;

    ScopedTransaction transaction (database.getDb());
    bool ok = true;

    for (const auto& child : children)
        if (!child.isDirectory)
            ok = database.deleteItemData (child.uuid, child.rowId) && ok;

    ok = ok && database.deleteItemData (folder, folderRowId);

    if (!ok)
        transaction.rollback();

    return ok;
}
} // namespace

//==============================================================================
ServerQueue::CloudItemQueueProcessor::CloudItemQueueProcessor (ServerQueue& owner, const Setup& setup)
    : QueueProcessor (owner, ServerQueuePriority::items), database (setup.localDatabase),
      catalogue (setup.catalogue), messageBus (setup.messageBus), isUserActive (setup.isUserActive)
{
    if (!setup.inboundSync || database == nullptr)
    {
        initialSyncComplete = true;
        return;
    }

    CloudItemInboundSynchroniser::Services services;
    services.database = database;
    services.api = setup.api;
    services.collections = setup.inboundCollections;
    services.favourites = setup.favouritesCollections;
    services.serverQueue = &owner;
    services.catalogue = setup.catalogue;
    services.packFavourites = setup.inboundPackFavourites;
    services.messageBus = setup.messageBus;
    services.showStatus = true;
    services.timestampFolder = setup.inboundTimestampFolder;
    services.shouldStop = [this] { return threadShouldExit(); };
    services.beforeRetry = [this] { wait (queue.timing.inboundRetryWaitMs); };

    auto* library = database;
    services.quitAfterSync = [library] { library->quitAfterSyncIfRequested(); };

    synchroniser = std::make_unique<CloudItemInboundSynchroniser> (std::move (services));
    lastLibraryTimestamp = synchroniser->readLibraryTimestamp();
    initialSyncComplete = lastLibraryTimestamp.load() != 0;
}

ServerQueue::CloudItemQueueProcessor::~CloudItemQueueProcessor()
{
    // The owner stops the thread first; the synchroniser's functions point into this thread.
    jassert (!isThreadRunning());
}

SqliteDB* ServerQueue::CloudItemQueueProcessor::getThreadDatabase()
{
    return database != nullptr ? &database->getDb() : nullptr;
}

void ServerQueue::CloudItemQueueProcessor::afterQueuePass()
{
    if (synchroniser == nullptr)
        return;

    const auto& timing = queue.timing;

    if (juce::Time::currentTimeMillis() - lastStepMs < timing.inboundIntervalMs)
    {
        wait (timing.inboundShortWaitMs);
        return;
    }

    // Taken and cleared in one step: requests made before this point are served by this one
    // resync, and a request made while it runs is kept for the next step, never lost.
    if (resetRequested.exchange (false))
    {
        synchroniser->writeLibraryTimestamp (0);

        if (catalogue != nullptr)
            catalogue->resetUpdateTimestamp();

        if (removeCloudStorage.exchange (false))
            removeCloudStorageFolder();
    }

    const auto result = synchroniser->syncUserContent();
    lastLibraryTimestamp.exchange (synchroniser->readLibraryTimestamp());

    // A sync that wrote its time has brought the library in; a resync that fails after it had
    // cleared the time does not make the library new again.
    if (lastLibraryTimestamp.load() != 0)
        initialSyncComplete = true;

    if (!threadShouldExit())
    {
        if (result != 0)
        {
            backoffMultiplier = juce::jmin (5, backoffMultiplier.load() + 1);
            waitWithJitter (backoffMultiplier.load() * timing.inboundBackoffStepSeconds, result);
        }
        else
        {
            backoffMultiplier = 1;

            if (messageBus != nullptr)
                messageBus->post<CloudItemInboundSynchroniser::UserContentSynced>();
        }
    }

    lastStepMs = juce::Time::currentTimeMillis();

    if (threadShouldExit())
        return;

    getStatus().hide();

    // Nobody is looking while the user is away, so the sync comes round far less often; the
    // user's return wakes the thread.
    const auto userActive = isUserActive == nullptr || isUserActive();
    wait (userActive ? timing.inboundActiveWaitMs : timing.inboundIdleWaitMs);
}

void ServerQueue::CloudItemQueueProcessor::removeCloudStorageFolder()
{
    const auto folder = database->findCloudStorageFolder();

    if (folder.isNull())
        return;

    const auto item = CloudItem::forUuid (*database, folder);

    if (!removeSubtree (*database, folder, item.getRowId(), 0))
        logAnalyticsEvent ("server_queue", __LINE__, Criticality::error,
                           "could not remove the cloud storage folder");

    // The counts of the folders above changed; the cache must not keep the removed files.
    database->getChildInfo().requestUpdate (database->getRoot());
    database->incrementContentVersion();
}

//==============================================================================
void ServerQueue::requestInboundReset()
{
    inboundProcessor->removeCloudStorage = true;
    inboundProcessor->resetRequested = true;
    inboundProcessor->notify();
}

void ServerQueue::requestFullCollectionSync()
{
    if (auto* synchroniser = inboundProcessor->getSynchroniser())
        synchroniser->forceFullCollectionSync = true;

    inboundProcessor->notify();
}

CloudItemInboundSynchroniser* ServerQueue::getInboundSynchroniser() const noexcept
{
    return inboundProcessor->getSynchroniser();
}

double ServerQueue::getInboundProgress() const
{
    auto* synchroniser = inboundProcessor->getSynchroniser();
    return synchroniser != nullptr ? synchroniser->progress.load() : 0.0;
}

juce::int64 ServerQueue::getLastLibraryTimestamp() const
{
    return inboundProcessor->lastLibraryTimestamp.load();
}

bool ServerQueue::isInitialSyncComplete() const
{
    return inboundProcessor->initialSyncComplete.load();
}
