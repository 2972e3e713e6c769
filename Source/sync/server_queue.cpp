#include "server_queue.h"

#include "product_database_catalogue.h"
#include "server_queue_actions.h"

#include <api/generic_api.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <algorithm>
#include <utility>

namespace
{
constexpr const char* serverQueueSourceName = "server_queue";

bool isSyncDisabled()
{
    if (auto* options = zel::getAppOptions())
        return (bool)options->getValue ("disable_sync");

    return false;
}
} // namespace

//==============================================================================
/** Writes the actions handed to addAction() into the disk queue, and runs the commands of the
    sample browser (download cancelling) on its own thread.
*/
class ServerQueue::MemoryQueue : public juce::Thread
{
public:
    MemoryQueue (ServerQueue& ownerToUse, GenericApi& api)
        : juce::Thread ("sv server memory queue"), owner (ownerToUse),
          status (api.getAppStatus().createItem())
    {
    }

    ~MemoryQueue() override
    {
        // Stopped by the owner before; whatever is still here could not be written.
        jassert (!isThreadRunning());
    }

    void run() override
    {
        const ConnectionRetirer retirer (owner.diskQueue->getDb());

        while (!threadShouldExit())
        {
            commands.processAll();
            flush();
            wait (owner.timing.memoryQueueWaitMs);
        }

        // An orderly stop keeps every edit: the last commands, then the last batch.
        commands.processAll();
        flush();
    }

    /** Writes every pending action to the disk in one transaction, then wakes the processors. */
    void flush()
    {
        {
            const juce::ScopedLock sl (lock);

            if (pending.empty())
                return;

            auto& diskQueue = *owner.diskQueue;

            // Nothing can be stored: the actions stay here rather than being destroyed unsent.
            if (diskQueue.hasOpenFailed())
                return;

            if (pending.size() > 3)
                status->setText ("Saving changes");

            owner.api->log (2, "ServerQueue: processing memory queue size=" +
                                   juce::String ((int)pending.size()));

            {
                ScopedTransaction transaction (diskQueue.getDb());
                size_t written = 0;

                for (auto& action : pending)
                {
                    if (!diskQueue.insert (*action))
                        break;

                    ++written;
                }

                if (written == pending.size())
                {
                    pending.clear();
                }
                else
                {
                    // A batch is stored whole or not at all, so that nothing is written twice
                    // when the next round tries again.
                    transaction.rollback();
                }
            }

            status->hide();
        }

        owner.wakeProcessors();
    }

    /** Drops the downloads not yet written, undoing their local traces as the disk's sweep does;
        every other action keeps its place. */
    void cancelPendingDownloads()
    {
        const juce::ScopedLock sl (lock);

        for (auto it = pending.begin(); it != pending.end();)
        {
            if (*it != nullptr && (*it)->getPriority() == ServerQueuePriority::downloads)
            {
                if (!(*it)->cancel())
                    logAnalyticsEvent (serverQueueSourceName, __LINE__, Criticality::error,
                                       "unexpected error cancelling download");

                it = pending.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    mutable juce::CriticalSection lock;
    std::deque<std::unique_ptr<ServerQueueAction>> pending;
    LockFreeCallQueue commands{8192};
    ServerQueue& owner;
    std::unique_ptr<SvStatusReporter::Item> status;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryQueue)
};

//==============================================================================
ServerQueue::ServerQueue (GenericApi& apiToUse, LocalSampleDatabase& localDatabaseToUse,
                          SvCollections& collectionsToUse, SimpleMessageManager& messageBus,
                          SvAccountInformation& accountInformationToUse,
                          SvPackFavourites& packFavouritesToUse,
                          ProductInformationDatabase& productDatabaseToUse,
                          std::function<bool()> isUserActive, InboundPackFavourites* inboundPackFavourites,
                          InboundCollectionStore* inboundCollections,
                          FavouritesCollectionStore* favouritesCollections)
    : ServerQueue (
          [&]
          {
              Setup setup;
              setup.api = &apiToUse;
              setup.localDatabase = &localDatabaseToUse;
              setup.collections = &collectionsToUse;
              setup.messageBus = &messageBus;
              setup.accountInformation = &accountInformationToUse;
              setup.packFavourites = &packFavouritesToUse;
              setup.inboundPackFavourites = inboundPackFavourites;
              setup.inboundCollections = inboundCollections;
              setup.favouritesCollections = favouritesCollections;
              setup.productDatabase = &productDatabaseToUse;
              setup.ownedCatalogue = std::make_unique<ProductDatabaseCatalogue> (productDatabaseToUse);
              setup.inboundSync = true;
              setup.isUserActive = std::move (isUserActive);
              return setup;
          }())
{
}

ServerQueue::ServerQueue (Setup setup)
    : api (setup.api), localDatabase (setup.localDatabase), collections (setup.collections),
      accountInformation (setup.accountInformation), packFavourites (setup.packFavourites),
      productDatabase (setup.productDatabase), timing (setup.timing),
      errorLogFolder (setup.errorLogFolder == juce::File() ? getErrorLogFolder() : setup.errorLogFolder),
      openFile (setup.openFile != nullptr ? std::move (setup.openFile)
                                          : [] (const juce::File& file) { file.startAsProcess(); })
{
    jassert (api != nullptr);

    diskQueue = setup.diskQueue != nullptr
                    ? std::move (setup.diskQueue)
                    : std::make_unique<ServerDiskQueue> (localDatabase, ServerDiskQueue::getDefaultFile(),
                                                         setup.messageBus, accountInformation);

    ownedCatalogue = std::move (setup.ownedCatalogue);

    if (setup.catalogue == nullptr)
        setup.catalogue = ownedCatalogue.get();

    start (setup);
}

void ServerQueue::start (const Setup& setup)
{
    // Every thread the memory queue may wake exists before it runs.
    memoryQueue = std::make_unique<MemoryQueue> (*this, *api);
    processor4 = std::make_unique<QueueProcessor> (*this, ServerQueuePriority::downloads);
    processor2 = std::make_unique<QueueProcessor> (*this, ServerQueuePriority::catalogue);
    inboundProcessor = std::make_unique<CloudItemQueueProcessor> (*this, setup);

    memoryQueue->startThread();

    if (!errorLogFolder.isDirectory())
        errorLogFolder.createDirectory();

    processor4->startThread();
    processor2->startThread();
    inboundProcessor->startThread();

    if (isSyncDisabled())
        logAnalyticsEvent (serverQueueSourceName, __LINE__, Criticality::error,
                           "warning - developer mode: sync is disbled in preferences - no changes will be "
                           "sent to the server and no updates downloaded");
}

ServerQueue::~ServerQueue()
{
    // The memory queue goes first: its last round writes what is still pending and wakes the
    // processors, which must therefore still exist.
    stopThreadOrCrash (*memoryQueue);

    stopThreadOrCrash (*inboundProcessor);
    inboundProcessor.reset();
    stopThreadOrCrash (*processor4);
    processor4.reset();
    stopThreadOrCrash (*processor2);
    processor2.reset();

    diskQueue.reset();
    memoryQueue.reset();
}

//==============================================================================
void ServerQueue::addAction (std::unique_ptr<ServerQueueAction> action)
{
    if (action == nullptr)
        return;

    {
        const juce::ScopedLock sl (memoryQueue->lock);
        memoryQueue->pending.push_back (std::move (action));
    }

    if (auto* batch = ScopedStoreBatch::getCurrent())
    {
        batch->noteQueue (this);
        return;
    }

    memoryQueue->notify();
}

void ServerQueue::addActionAndStore (std::unique_ptr<ServerQueueAction> action)
{
    if (action == nullptr)
        return;

    {
        const juce::ScopedLock sl (memoryQueue->lock);
        memoryQueue->pending.push_back (std::move (action));
    }

    if (auto* batch = ScopedStoreBatch::getCurrent())
    {
        batch->noteQueue (this);
        return;
    }

    // The batch goes in the order it was handed over, whichever thread writes it.
    memoryQueue->flush();
}

//==============================================================================
namespace
{
thread_local ServerQueue::ScopedStoreBatch* currentStoreBatch = nullptr;
}

ServerQueue::ScopedStoreBatch::ScopedStoreBatch() : outer (currentStoreBatch)
{
    if (outer == nullptr)
        currentStoreBatch = this;
}

ServerQueue::ScopedStoreBatch::~ScopedStoreBatch()
{
    store();

    if (outer == nullptr)
        currentStoreBatch = nullptr;
}

void ServerQueue::ScopedStoreBatch::store()
{
    // A nested batch has no queues of its own: they were noted in the outermost one.
    for (auto* queue : std::exchange (queues, {}))
        queue->memoryQueue->flush();
}

ServerQueue::ScopedStoreBatch* ServerQueue::ScopedStoreBatch::getCurrent() noexcept
{
    return currentStoreBatch;
}

void ServerQueue::ScopedStoreBatch::noteQueue (ServerQueue* queue)
{
    if (std::find (queues.begin(), queues.end(), queue) == queues.end())
        queues.push_back (queue);
}

ServerQueue::ScopedStoreBatch::Joining::Joining (ScopedStoreBatch* batch) noexcept
    : previous (currentStoreBatch)
{
    if (batch != nullptr)
        currentStoreBatch = batch;
}

ServerQueue::ScopedStoreBatch::Joining::~Joining()
{
    currentStoreBatch = previous;
}

void ServerQueue::queueItemCreation (const CloudItem& item, const std::vector<juce::Uuid>& tags)
{
    addAction (std::make_unique<ServerQueueActionCreateItem> (
        item.getDatabase(), ServerQueueActionCreateItem::fieldsFromItem (item, tags)));
}

void ServerQueue::queueItemRemoval (LocalSampleDatabase* database, const juce::Uuid& item)
{
    addAction (std::make_unique<ServerQueueActionRemoveItem> (item, database));
}

void ServerQueue::addActions (std::vector<std::unique_ptr<ServerQueueAction>> actions)
{
    {
        const juce::ScopedLock sl (memoryQueue->lock);

        for (auto& action : actions)
            if (action != nullptr)
                memoryQueue->pending.push_back (std::move (action));
    }

    memoryQueue->notify();
}

int ServerQueue::getNumPendingInMemory() const
{
    const juce::ScopedLock sl (memoryQueue->lock);
    return (int)memoryQueue->pending.size();
}

void ServerQueue::cancelAllDownloads()
{
    // Runs on the memory-queue thread: the sweep and the interruption happen in that order, so
    // the interrupted download finds its row gone. The round runs its commands before it writes
    // its batch, so downloads handed over just before the cancel are still here in memory: they
    // are cancelled as well, or they would be written after the sweep and run. Every watched
    // item is told it changed, since any of them may have lost its queued download. The thread
    // is woken so that the user's cancel takes effect now rather than at the end of its idle wait.
    if (memoryQueue->commands.call (
            [this]
            {
                diskQueue->cancelDownloads();
                memoryQueue->cancelPendingDownloads();

                if (localDatabase != nullptr)
                    if (auto* notifier = localDatabase->getNotifier())
                        notifier->markAllItemsChanged();

                processor4->interruptRequested = true;
            }))
    {
        memoryQueue->notify();
    }
}

bool ServerQueue::hasNoPendingDownloads()
{
    return diskQueue->count (ServerQueuePriority::downloads) == 0;
}

void ServerQueue::wakeProcessors()
{
    for (auto* processor :
         std::initializer_list<QueueProcessor*>{processor2.get(), processor4.get(), inboundProcessor.get()})
        if (processor != nullptr)
            processor->notify();
}

void ServerQueue::wakeInboundProcessor()
{
    if (inboundProcessor != nullptr)
        inboundProcessor->notify();
}

SvStatusReporter::Item& ServerQueue::getMemoryQueueStatus() noexcept
{
    return *memoryQueue->status;
}

juce::File ServerQueue::getErrorLogFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("ServerQueueLogs");
}

juce::String ServerQueue::getErrorLogName (int priority)
{
    switch (priority)
    {
        case ServerQueuePriority::catalogue:
            return "tagTypeChange.log";
        case ServerQueuePriority::downloads:
            return "download.log";
        case ServerQueuePriority::items:
            return "cloudItem.log";
        default:
            return "unknown.log";
    }
}

//==============================================================================
ServerQueue::QueueProcessor::QueueProcessor (ServerQueue& owner, int priorityToUse)
    : juce::Thread ("sv queue " + juce::String (priorityToUse)), queue (owner), priority (priorityToUse),
      status (owner.api->getAppStatus().createItem())
{
}

ServerQueue::QueueProcessor::~QueueProcessor()
{
    jassert (!isThreadRunning());
}

void ServerQueue::QueueProcessor::run()
{
    const ConnectionRetirer diskConnection (queue.diskQueue->getDb());
    std::unique_ptr<ConnectionRetirer> threadConnection;

    if (auto* database = getThreadDatabase())
        threadConnection = std::make_unique<ConnectionRetirer> (*database);

    while (!threadShouldExit())
        processPass();
}

void ServerQueue::QueueProcessor::processPass()
{
    if (!queue.api->isApiEnabled() || isSyncDisabled())
    {
        status->hide();
        wait (queue.timing.disabledWaitMs);
        return;
    }

    const auto folder = queue.errorLogFolder.isDirectory() || queue.errorLogFolder.createDirectory()
                            ? queue.errorLogFolder
                            : zel::getUserAppDataFolder();
    errorLog = std::make_unique<SimpleFileLogger> (folder.getChildFile (getErrorLogName (priority)));

    while (!interruptRequested)
    {
        const auto more = processNext();

        if (threadShouldExit())
            return;

        if (!more)
            break;
    }

    movedRowId = -1;

    if (errorLog != nullptr && errorLog->getFile().getSize() > 10)
        handErrorLogToUser();

    status->hide();
    afterQueuePass();

    updateHighWaterCount (queue.diskQueue->count (priority));
    interruptRequested = false;

    // A wait of the pass itself may have taken the wake-up of a stop: the thread must not
    // then sit out a whole pause before it ends.
    if (threadShouldExit())
        return;

    wait (queue.timing.passWaitMs);
}

void ServerQueue::QueueProcessor::updateHighWaterCount (int count)
{
    if (count < 1)
    {
        highWaterCount = 0;
        return;
    }

    auto current = highWaterCount.load();

    while (current < count && !highWaterCount.compare_exchange_weak (current, count))
    {
    }
}

double ServerQueue::QueueProcessor::progressFraction (int count, double progress) const
{
    const auto high = highWaterCount.load();

    if (high <= 0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, (high - count + progress) / high);
}

bool ServerQueue::QueueProcessor::processNext()
{
    auto action = queue.diskQueue->readFirst (priority);

    if (action == nullptr)
        return false;

    // The row this pass put at the back is first again: the rows that were behind it have had
    // their turn. The pass ends here, so that its error log reaches the user and the step after
    // the pass runs, and the row is tried again in the next pass.
    if (action->rowId == movedRowId)
    {
        movedRowId = -1;
        return false;
    }

    updateHighWaterCount (queue.diskQueue->count (priority));
    const auto statusText = action->getStatusText();
    status->setTextAndProgress (statusText, progressFraction (queue.diskQueue->count (priority), 0.0));

    action->progressCallback = [this, statusText] (ServerQueueAction*, double progress)
    {
        if (interruptRequested)
            return false;

        const auto count = queue.diskQueue->count (priority);
        updateHighWaterCount (count);
        status->setTextAndProgress (statusText, progressFraction (count, progress));
        return true;
    };

    const auto outcome = action->perform (*queue.api, errorLog.get());

    switch (outcome)
    {
        case 0: // success
        case 2: // rejected: sending it again cannot help
            queue.diskQueue->remove (action->rowId);
            backoffMultiplier = 1;
            failingRowId = -1;
            failedAttempts = 0;
            break;

        case 3: // no connection: not the action's fault, so it is never given up for this
            waitWithJitter (backoffMultiplier * 30, outcome);
            backoffMultiplier = juce::jmin (5, backoffMultiplier + 1);
            break;

        case 4:
            // Stopped on purpose: the pass ends and the row waits for the next one.
            if (interruptRequested || threadShouldExit())
                break;

            // Stopped by itself: performing it again at once could turn for ever, so it waits
            // like a failure does.
            if (registerFailure (*action, "stopped without being asked to"))
            {
                if (queue.timing.onRetryWait)
                    queue.timing.onRetryWait (priority, outcome, 0);

                wait (queue.timing.passWaitMs);
            }

            break;

        default: // failed, or a code nobody knows: keep the edit and try again later
            if (registerFailure (*action, "failed with outcome " + juce::String (outcome)))
            {
                waitWithJitter (backoffMultiplier * 300, outcome);
                backoffMultiplier = juce::jmin (5, backoffMultiplier + 1);
            }

            break;
    }

    return true;
}

bool ServerQueue::QueueProcessor::registerFailure (ServerQueueAction& action, const juce::String& reason)
{
    if (action.rowId != failingRowId)
    {
        failingRowId = action.rowId;
        failedAttempts = 0;
    }

    if (++failedAttempts < queue.timing.maxFailedAttempts)
        return true;

    // This edit has held every later one of its priority back for long enough: the rows behind
    // it get their turn and it is tried again after them. It is the user's edit, so it is never
    // dropped; the user learns of it through the error log.
    const auto description = "type " + juce::String (action.getType()) + ", " + action.getStatusText() +
                             ": " + reason + " " + juce::String (failedAttempts) + " times";

    failingRowId = -1;
    failedAttempts = 0;

    movedRowId = queue.diskQueue->moveToBack (action.rowId);

    if (movedRowId < 0)
    {
        // The row stays first (or is gone already, cancelled meanwhile): its count starts again
        // and it keeps waiting between attempts.
        LogEvent ({}, Criticality::warning, "Server queue could not put a failing action at the back",
                  serverQueueSourceName, __LINE__)
            .withAdditionalData (description)
            .post();

        return true;
    }

    if (errorLog != nullptr)
        errorLog->write ("Put a change the server keeps refusing at the back of the queue (" + description +
                         ")");

    LogEvent ({}, Criticality::warning, "Server queue put a failing action at the back",
              serverQueueSourceName, __LINE__)
        .withAdditionalData (description + " [" + action.toStoredText().replace ("\r\n", " ") + "]")
        .post();

    return false;
}

void ServerQueue::QueueProcessor::waitWithJitter (int seconds, int outcome)
{
    // Between a - 5 and a + 4.5 seconds in half-second steps, so that many clients that lost the
    // service at the same moment do not all come back at the same one.
    const auto steps = 2 * seconds - 10 + random.nextInt (20);
    const auto waitMs = juce::jmax (0, steps) * queue.timing.retryStepMs;

    if (queue.timing.onRetryWait)
        queue.timing.onRetryWait (priority, outcome, steps);

    wait (waitMs);
}

void ServerQueue::QueueProcessor::handErrorLogToUser()
{
    const auto log = errorLog->getFile();
    errorLog.reset();

    auto toShow = log;
    const auto copy = log.getNonexistentSibling (true).withFileExtension ("txt");

    if (log.existsAsFile() && (!copy.exists() || copy.deleteFile()))
    {
        if (log.copyFileTo (copy))
        {
            toShow = copy;

            if (!log.deleteFile())
                LogEvent ({}, Criticality::warning,
                          "could not clean up old server error log, this log will be given to the user again "
                          "next time.",
                          serverQueueSourceName, __LINE__)
                    .post();
        }
    }

    auto open = queue.openFile;

    SvNotify::getInstance()->askWithButtons (
        0, "Server Errors", "Errors occured sending updates to server please review.", "Open Log", {}, {},
        400,
        [toShow, open] (SvNotify::ButtonResult)
        {
            if (toShow.existsAsFile() && open != nullptr)
                open (toShow);
        },
        0);
}
