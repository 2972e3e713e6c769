#include "sv_items_background_operation.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <sync/server_queue.h>

#include <unordered_set>
#include <utility>

namespace
{
constexpr int progressTickMs = 100;
constexpr juce::uint32 transactionRenewalMs = 5000;
constexpr int taskStopTimeoutMs = 20000;
} // namespace

//==============================================================================
SvProgressBarTask::SvProgressBarTask (LocalSampleDatabase& databaseToUse, Work workToRun,
                                      std::function<void()> completionToCall)
    : juce::Thread ("sv progress bar task"), completion (std::move (completionToCall)), work (std::move (workToRun)),
      database (databaseToUse)
{
    progressBar.setPercentageDisplay (false);
    addChildComponent (progressBar);
    addChildComponent (cancelButton);
    cancelButton.getProperties().set ("style", "primary");
    cancelButton.onClick = [this] { cancel(); };

    startThread();
    startTimer (progressTickMs);
}

SvProgressBarTask::~SvProgressBarTask()
{
    stopTimer();
    cancelRequested = true;
    stopThreadOrCrash (*this, taskStopTimeoutMs);
}

void SvProgressBarTask::cancel()
{
    cancelRequested = true;
    cancelButton.setVisible (false);
}

void SvProgressBarTask::setStatusText (const juce::String& newText)
{
    const juce::SpinLock::ScopedLockType sl (statusLock);
    statusText = newText;
}

juce::String SvProgressBarTask::getStatusText() const
{
    const juce::SpinLock::ScopedLockType sl (statusLock);
    return statusText;
}

void SvProgressBarTask::run()
{
    {
        // Closed before finished is set: once the completion runs, the library may go.
        const ConnectionRetirer retirer (database.getDb());

        try
        {
            work (*this);
        }
        catch (const std::exception& e)
        {
            SV_LOG_EVENT ({}, Criticality::error, e.what()).post();
        }
        catch (...)
        {
            SV_LOG_EVENT ({}, Criticality::error, "unknown exception in a background operation").post();
        }
    }

    finished = true;
}

void SvProgressBarTask::timerCallback()
{
    if (finished)
    {
        stopTimer();
        exitModalState (0);

        // The completion may delete this overlay (its owner's operation ends): nothing after it.
        if (completion)
            completion();

        return;
    }

    // The bar reads its own copy, written here on the message thread only.
    progress = sharedProgress.load();

    if (revealCountdown == 0)
    {
        progressBar.setVisible (true);
        cancelButton.setVisible (!cancelRequested);
        progressBar.repaint();
    }

    --revealCountdown;

    // The panel changes only as it appears and when its text changes; the bar repaints itself.
    if (revealCountdown <= 0)
    {
        const auto text = getStatusText();

        if (revealCountdown == 0 || text != paintedStatusText)
        {
            paintedStatusText = text;
            repaint();
        }
    }
}

void SvProgressBarTask::fillParent()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void SvProgressBarTask::parentSizeChanged()
{
    fillParent();
}

void SvProgressBarTask::parentHierarchyChanged()
{
    fillParent();
}

void SvProgressBarTask::resized()
{
    panelArea = {(getWidth() - 320) / 2, (getHeight() - 130) / 2, 320, 130};
    textArea = {panelArea.getX() + 10, panelArea.getY() + 10, 300, 20};
    progressBar.setBounds (panelArea.getX() + 10, panelArea.getY() + 60, 300, 10);
    cancelButton.setBounds (panelArea.getX() + 210, panelArea.getY() + 90, 100, 30);
}

void SvProgressBarTask::paint (juce::Graphics& g)
{
    if (revealCountdown > 0)
        return;

    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (panelArea.toFloat(), 6.0f);
    g.setColour (SvColours::dialogTextHeading);
    g.setFont (16.0f);
    g.drawText (paintedStatusText, textArea, juce::Justification::topLeft, true);
}

//==============================================================================
/** One operation: its items, callbacks and counters, and the walk that runs on the overlay's
    thread. Lives from the start until its completion has run on the message thread.
*/
class SvItemsBackgroundOperationManager::CloudItemsOperation
{
public:
    CloudItemsOperation (SvItemsBackgroundOperation::Callbacks callbacksToUse, int flagsToUse,
                         std::vector<CloudItem> itemsToWalk, int limitToUse, LocalSampleDatabase& databaseToUse,
                         PerformedEditHandOver& handOverToUse, Clock clockToUse)
        : usesTransaction ((flagsToUse & SvItemsBackgroundOperation::noTransaction) == 0),
          callbacks (std::move (callbacksToUse)), flags (flagsToUse), limit (limitToUse),
          items (std::move (itemsToWalk)), database (databaseToUse), handOver (handOverToUse),
          clock (std::move (clockToUse))
    {
        if (!clock)
            clock = [] { return juce::Time::getMillisecondCounter(); };
    }

    /** True on the thread that runs the walk, once it has started. Any thread. */
    bool isWorkerThread() const noexcept { return workerThread.load() == juce::Thread::getCurrentThreadId(); }

    /** The work function, on the overlay's thread. */
    void run (SvProgressBarTask& progressTask)
    {
        workerThread = juce::Thread::getCurrentThreadId();
        task = &progressTask;
        task->setStatusText (juce::Random::getSystemRandom().nextFloat() > 0.98f
                                 ? "Preparing for the leap to hyperspace..."
                                 : "Working on it...");

        auto& db = database.getDb();

        // The server actions of the edits are written together just before each commit of the
        // library, not one transaction per item, so that whatever a commit makes lasting is
        // already queued for the service.
        ServerQueue::ScopedStoreBatch serverStores;
        storeBatch = &serverStores;

        if (usesTransaction)
        {
            transactionOpen = db.beginTransaction();

            if (!transactionOpen)
            {
                SV_LOG_EVENT ({}, Criticality::error, "Database error getting transaction").post();
                return;
            }
        }

        {
            // Whatever a callback throws, the transaction is ended (committed, as after "CANCEL")
            // so that other writers are not blocked, and the edits made so far become undoable.
            const ScopeGuard closing{[this, &db]
                                     {
                                         storeBatch->store();

                                         if (std::exchange (transactionOpen, false))
                                             db.endTransaction (false);

                                         handOver.handOver (edits, {});
                                     }};

            lastCommitTime = clock();

            if (callbacks.onStart)
                callbacks.onStart();

            if (callbacks.perItem)
                processAllItems();

            if (callbacks.onFinish)
                callbacks.onFinish();
        }

        if (auto* notify = SvNotify::getInstance(); notify != nullptr && notOwned > 0)
        {
            if (notOwned == 1)
                notify->notify (0, SvNotify::kindInformation, "Unpurchased item selected",
                                "You need to buy this item first.", 0);
            else
                notify->notify (0, SvNotify::kindInformation, "Unpurchased items selected",
                                juce::String (notOwned) + " items were not processed.  You do not own them.", 0);
        }
    }

    /** Performs the edit and keeps it for the operation's undo step. Worker thread. */
    bool perform (std::unique_ptr<juce::UndoableAction> edit) { return edits.perform (std::move (edit)); }

    SvItemsBackgroundOperation::Callbacks& getCallbacks() noexcept { return callbacks; }

private:
    bool shouldStop() const
    {
        return failed || task->isCancelRequested() || (limit != -1 && processed >= limit);
    }

    void showProgress()
    {
        // Without a total (only files selected) the bar moves without showing a value.
        task->setProgress (total > 0 ? processed / (double)total : -1.0);
    }

    /** Counts one entry as done: progress, and a fresh transaction now and then. */
    void entryDone()
    {
        ++processed;
        showProgress();
        renewTransaction();
    }

    void renewTransaction()
    {
        if (!usesTransaction)
            return;

        const auto now = clock();

        if (now - lastCommitTime <= transactionRenewalMs)
            return;

        auto& db = database.getDb();
        storeBatch->store();

        if (std::exchange (transactionOpen, false))
            db.endTransaction (false);

        juce::Thread::yield();
        transactionOpen = db.beginTransaction();

        if (!transactionOpen)
        {
            SV_LOG_EVENT ({}, Criticality::error, "error getting transaction").post();
            failed = true;
        }

        lastCommitTime = now;
    }

    /** The items without those that lie inside a folder of the list (they are reached through
        it). Parent chains are followed with each uuid visited once, so a loop ends the walk.
    */
    std::vector<CloudItem> getTopLevelItems() const
    {
        std::unordered_set<juce::Uuid> folders;

        for (auto& item : items)
            if (item.isValid() && item.isDirectory())
                folders.insert (item.getUuid());

        std::vector<CloudItem> topLevel;

        for (auto& item : items)
        {
            if (item.isNull())
                continue;

            bool inside = false;

            if (!folders.empty() && (flags & SvItemsBackgroundOperation::noDescent) == 0)
            {
                // Each uuid is visited once. An item whose chain runs into a loop is kept: the
                // folders of a loop would otherwise each leave the walk to the other.
                std::unordered_set<juce::Uuid> visited{item.getUuid()};
                auto* itemDatabase = item.getDatabase();
                bool looped = false, belowSelectedFolder = false;

                for (auto parentUuid = item.getParentUuid(); !parentUuid.isNull() && itemDatabase != nullptr;
                     parentUuid = itemDatabase->getParentUuid (parentUuid))
                {
                    if (!visited.insert (parentUuid).second)
                    {
                        looped = true;
                        break;
                    }

                    belowSelectedFolder = belowSelectedFolder || folders.count (parentUuid) != 0;
                }

                inside = belowSelectedFolder && !looped;
            }

            if (!inside)
                topLevel.push_back (item);
        }

        return topLevel;
    }

    bool isOwned (const CloudItem& item) const
    {
        return (flags & SvItemsBackgroundOperation::skipOwnershipTest) != 0 || item.getDatabase() == &database;
    }

    /** Handles the entry itself; true for a folder whose contents are to be walked next. */
    bool visitEntry (CloudItem item)
    {
        const auto owned = isOwned (item);

        if (!owned)
            ++notOwned;

        if (!item.isDirectory())
        {
            if (owned)
                callbacks.perItem (&item);

            return false;
        }

        if (owned && (flags & SvItemsBackgroundOperation::includeFolders) != 0)
            callbacks.perItem (&item);

        return (flags & SvItemsBackgroundOperation::noDescent) == 0;
    }

    /** One top-level entry and, for a folder, everything below it, depth first in the library's
        order. A folder met again below itself (rows whose parents loop) is not entered twice.
    */
    void processTopLevelItem (const CloudItem& item)
    {
        if (item.isDirectory() && entered.count (item.getUuid()) != 0)
            return;

        if (!visitEntry (item) || !entered.insert (item.getUuid()).second)
            return;

        struct Level
        {
            std::vector<CloudItem> children;
            size_t next = 0;
        };

        std::vector<Level> levels;
        levels.push_back ({item.getChildren (CloudItem::allChildren)});

        while (!levels.empty() && !shouldStop())
        {
            auto& level = levels.back();

            if (level.next == level.children.size())
            {
                levels.pop_back();

                if (!levels.empty())
                    entryDone(); // the folder that this level listed

                continue;
            }

            const auto child = level.children[level.next++];

            if (child.isDirectory() && entered.count (child.getUuid()) != 0)
                continue;

            if (visitEntry (child) && entered.insert (child.getUuid()).second)
            {
                levels.push_back ({child.getChildren (CloudItem::allChildren)});
                continue;
            }

            entryDone();
        }
    }

    void processAllItems()
    {
        const auto topLevel = getTopLevelItems();

        for (auto& item : topLevel)
            total += countFilesBelow (item);

        showProgress();

        for (auto& item : topLevel)
        {
            if (shouldStop())
                break;

            processTopLevelItem (item);
            entryDone();
        }
    }

    /** Runs a function when the scope ends, however it ends. */
    struct ScopeGuard
    {
        std::function<void()> onExit;
        ~ScopeGuard() { onExit(); }
    };

    bool failed = false;
    const bool usesTransaction;
    bool transactionOpen = false;
    juce::uint32 lastCommitTime = 0;
    ServerQueue::ScopedStoreBatch* storeBatch = nullptr; // the walk's, while it runs
    SvItemsBackgroundOperation::Callbacks callbacks;
    const int flags;
    const int limit;
    int processed = 0, total = 0, notOwned = 0;
    SvProgressBarTask* task = nullptr;
    std::atomic<juce::Thread::ThreadID> workerThread{nullptr};
    const std::vector<CloudItem> items;
    LocalSampleDatabase& database;
    PerformedEditHandOver& handOver;
    PerformedEditHandOver::Batch edits;
    std::unordered_set<juce::Uuid> entered;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemsOperation)
};

//==============================================================================
SvItemsBackgroundOperationManager::SvItemsBackgroundOperationManager (LocalSampleDatabase& databaseToUse,
                                                                      juce::Component& parentToCover,
                                                                      juce::UndoManager& undoManagerToUse)
    : database (databaseToUse), parent (parentToCover), undoManager (undoManagerToUse)
{
}

SvItemsBackgroundOperationManager::~SvItemsBackgroundOperationManager()
{
    // The overlay's thread uses the operation: it stops first.
    task.reset();
    retiredTask.reset();
    current.reset();
}

int SvItemsBackgroundOperationManager::countFilesBelow (const CloudItem& folder)
{
    auto* itemDatabase = folder.getDatabase();

    if (itemDatabase == nullptr || !folder.isValid() || !folder.isDirectory())
        return 0;

    if (itemDatabase->getChildInfo().isReady())
        if (const auto cached = folder.getCachedChildCount(); cached > 0)
            return cached;

    // No figure yet: counted from the rows. UNION keeps each row once, so rows whose parents
    // form a loop end the count.
    auto* statement = itemDatabase->getDb().prepare (
        "WITH RECURSIVE below(uuid, dir) AS ("
        " SELECT itemuuid, isDirectory FROM CLOUDITEMS WHERE parentuuid=?"
        " UNION SELECT c.itemuuid, c.isDirectory FROM CLOUDITEMS c JOIN below b ON c.parentuuid=b.uuid"
        " WHERE b.dir=1)"
        " SELECT count(*) FROM below WHERE dir=0");

    if (statement == nullptr)
        return 0;

    StatementResetter resetter (statement);
    statement->bindUuid (1, folder.getUuid());
    return statement->step() && !statement->done ? (int)statement->getInt64 (0) : 0;
}

int SvItemsBackgroundOperationManager::countAffectedItems (const std::vector<CloudItem>& items, int flags)
{
    auto count = (int)items.size();

    if ((flags & SvItemsBackgroundOperation::noDescent) == 0)
        for (auto& item : items)
            if (item.isValid() && item.isDirectory())
                count += countFilesBelow (item);

    return count;
}

void SvItemsBackgroundOperationManager::confirmLargeOperation (const std::vector<CloudItem>& items, int flags,
                                                               std::function<void (bool)> onAnswer)
{
    const auto count = countAffectedItems (items, flags);

    if (count <= confirmationThreshold)
    {
        onAnswer (true);
        return;
    }

    SvNotify::getInstance()->askWithButtons (
        0, "Lots of items selected", "This will affect " + juce::String (count) + " items. Continue?", "Yes", "No",
        {}, 450, [onAnswer] (SvNotify::ButtonResult answer) { onAnswer (answer == SvNotify::firstButton); }, 0);
}

bool SvItemsBackgroundOperationManager::startOperation (SvItemsBackgroundOperation::Callbacks callbacks,
                                                        int flags, std::vector<CloudItem> items, int limit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (current != nullptr)
    {
        SV_LOG_EVENT ({}, Criticality::error, "operation already in progress").post();
        return false;
    }

    // The question's answer may come later: the operation starts then, provided the manager
    // still exists and no other operation has started in the meantime.
    auto pending = std::make_shared<std::pair<SvItemsBackgroundOperation::Callbacks, std::vector<CloudItem>>> (
        std::move (callbacks), std::move (items));
    const auto& pendingItems = pending->second;

    confirmLargeOperation (pendingItems, flags,
                           [weakThis = juce::WeakReference<SvItemsBackgroundOperationManager> (this), pending, flags,
                            limit] (bool goAhead)
                           {
                               if (!goAhead || weakThis == nullptr)
                                   return;

                               if (weakThis->current != nullptr)
                               {
                                   SV_LOG_EVENT ({}, Criticality::error, "operation already in progress").post();
                                   return;
                               }

                               weakThis->launch (std::move (pending->first), flags, std::move (pending->second),
                                                 limit);
                           });
    return true;
}

void SvItemsBackgroundOperationManager::launch (SvItemsBackgroundOperation::Callbacks callbacks, int flags,
                                                std::vector<CloudItem> items, int limit)
{
    // The previous overlay has long returned from its last callback: it may go now.
    retiredTask.reset();

    current = std::make_unique<CloudItemsOperation> (std::move (callbacks), flags, std::move (items), limit, database,
                                                     editHandOver, clock);
    undoManager.beginNewTransaction();

    auto* operation = current.get();
    task = std::make_unique<SvProgressBarTask> (
        database, [operation] (SvProgressBarTask& progress) { operation->run (progress); },
        [weakThis = juce::WeakReference<SvItemsBackgroundOperationManager> (this)]
        {
            if (weakThis != nullptr)
                weakThis->finish();
        });

    task->setVisible (true);
    parent.addAndMakeVisible (*task);
    task->setBounds (parent.getLocalBounds());
    task->enterModalState (true, nullptr, false);
}

void SvItemsBackgroundOperationManager::finish()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (current == nullptr)
        return;

    if (auto& onComplete = current->getCallbacks().onComplete)
        onComplete();

    current.reset();

    if (task != nullptr)
    {
        // The overlay is running this very call: it is deleted once the call has returned.
        parent.removeChildComponent (task.get());
        retiredTask = std::move (task);
        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<SvItemsBackgroundOperationManager> (this)]
            {
                if (weakThis != nullptr && weakThis->current == nullptr)
                    weakThis->retiredTask.reset();
            });
    }
}

bool SvItemsBackgroundOperationManager::performUndoableEdit (std::unique_ptr<juce::UndoableAction> edit)
{
    // Asked of the operation itself rather than of its overlay: the worker starts before the
    // manager holds the overlay, so its first edits could otherwise be taken for outside ones.
    if (current != nullptr && current->isWorkerThread())
        return current->perform (std::move (edit));

    return edit != nullptr && edit->perform();
}
