#include "sv_background_download.h"

#include <browser/sv_items_background_operation.h>
#include <database/local_sample_database.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

//==============================================================================
/** What one walk has marked and not yet queued. Touched by the walk's worker thread only, apart
    from the flag the batcher's destructor sets.
*/
struct BackgroundDownloadBatcher::Batch
{
    ServerQueue* queue = nullptr;
    LocalSampleDatabase* database = nullptr;
    SimpleMessageManager* bus = nullptr;
    std::vector<CloudItem> pending;
    juce::int64 pendingBytes = 0;
    std::atomic<bool> batcherGone{false};

    /** The item with its library record: its own when it has one, else looked up by uuid. */
    CloudItem findRecord (const CloudItem& item) const
    {
        if (item.isNull() || database == nullptr)
            return {};

        auto resolved = item.getDatabase() == database ? item : item.resolve (*database);

        if (resolved.getDatabase() != database || resolved.getRowId() <= 0)
            resolved = CloudItem::forUuid (*database, item.getUuid());

        return resolved.isValid() && resolved.getRowId() > 0 ? resolved : CloudItem();
    }

    void takeItem (const CloudItem& given)
    {
        if (!batcherGone.load())
            markIfMissing (given);

        queueIfFull();
    }

    void markIfMissing (const CloudItem& given)
    {
        const auto item = findRecord (given);

        if (!item.isValid())
            return;

        // The disk decides between "on disk" and "no file", but a file already queued keeps its
        // state while it is still missing: reading it back as "no file" would queue it again.
        const auto file = item.getFile();
        const auto present = file != juce::File() && file.existsAsFile();
        const auto wasQueued = item.getLocalFileState() == ServerQueueDownloadState::queued;

        if (present)
            item.setLocalFileState (ServerQueueDownloadState::downloaded);
        else if (!wasQueued)
            item.setLocalFileState (ServerQueueDownloadState::none);

        const auto needsDownload = !present && !wasQueued && queue != nullptr
                                   && database->getServerQueue() != nullptr;

        if (!needsDownload)
            return;

        pending.push_back (item);
        pendingBytes += item.getFileSize();
        item.setLocalFileState (ServerQueueDownloadState::queued); // saves and tells the listeners
    }

    void queueIfFull()
    {
        if ((int)pending.size() >= maxItemsPerAction || (!pending.empty() && pendingBytes >= maxBytesPerAction))
            queuePending();
    }

    void queuePending()
    {
        if (pending.empty() || queue == nullptr)
            return;

        std::vector<juce::Uuid> uuids;
        uuids.reserve (pending.size());

        for (auto& item : pending)
            uuids.push_back (item.getUuid());

        queue->addAction (std::make_unique<ServerQueueActionDownloadMultipleItems> (database, uuids, bus));
        pending.clear();
        pendingBytes = 0;
    }
};

//==============================================================================
BackgroundDownloadBatcher::BackgroundDownloadBatcher (const SystemContext& servicesToUse)
    : services (servicesToUse)
{
}

BackgroundDownloadBatcher::~BackgroundDownloadBatcher()
{
    if (batch != nullptr)
        batch->batcherGone = true;
}

bool BackgroundDownloadBatcher::startItemsBackgroundOperationForList (std::vector<CloudItem> items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.itemOperations == nullptr)
        return false;

    auto next = std::make_shared<Batch>();
    next->queue = services.serverQueue;
    next->database = services.localDatabase;
    next->bus = services.messageManager;

    SvItemsBackgroundOperation::Callbacks callbacks;
    callbacks.perItem = [next] (CloudItem* item)
    {
        if (item != nullptr)
            next->takeItem (*item);
    };
    callbacks.onFinish = [next] { next->queuePending(); };

    // Refused while another operation runs: that one may be this batcher's, so its batch stays.
    if (!services.itemOperations->startOperation (std::move (callbacks), SvItemsBackgroundOperation::callerFlag,
                                                  std::move (items), -1))
        return false;

    batch = std::move (next);
    return true;
}
