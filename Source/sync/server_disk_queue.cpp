#include "server_disk_queue.h"
#include "server_queue_actions.h"
#include "sv_sync_ids.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_data_folders.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr const char* sourceName = "server_disk_queue";

/** A failed statement of the queue: a warning record with the statement and SQLite's reason,
    and the same in the queue's log. Taken before the statement is reset, which clears the reason.
*/
void reportFailure (SimpleFileLogger& log, const SqliteStatement& statement, const juce::String& message,
                    int line)
{
    const auto details = statement.getExpandedSql() + " " + statement.errorText;

    LogEvent ({}, Criticality::warning, message, sourceName, line).withAdditionalData (details).post();

    log.write (message + ": " + details);
}
} // namespace

//==============================================================================
ServerDiskQueue::ServerDiskQueue (LocalSampleDatabase* localDatabaseToUse, const juce::File& databaseFile,
                                  SimpleMessageManager* messageBusToUse,
                                  SvAccountInformation* accountInformationToUse)
    : localDatabase (localDatabaseToUse), accountInformation (accountInformationToUse),
      messageBus (messageBusToUse), log (getLogFile())
{
    databaseFile.getParentDirectory().createDirectory();

    // The access layer has logged and shown what went wrong when this fails.
    if (database.open (databaseFile.getFullPathName(), 1).failed())
    {
        openFailed = true;
        return;
    }

    // An edit the queue has accepted must outlive a crash of the computer too, not only of the
    // application: every commit waits until the log of the database is on the disk.
    database.setConnectionPragmas ({"PRAGMA synchronous=FULL"});

    if (!createTable())
        openFailed = true;
}

ServerDiskQueue::~ServerDiskQueue() = default;

juce::File ServerDiskQueue::getDefaultFile()
{
    return zel::getEnvironmentDataFolder ("server_queue.db", {}, true);
}

juce::File ServerDiskQueue::getLogFile()
{
    return zel::getUserAppDataFolder().getChildFile ("server_disk_queue.log");
}

bool ServerDiskQueue::createTable()
{
    SqliteTableSpec table (database, tableName);
    table.addColumn ("type", "INT");
    table.addColumn ("change", "TEXT");
    table.addColumn ("priority", "INT");
    table.addColumn ("id", "INTEGER PRIMARY KEY");

    if (table.create().failed())
        return false;

    table.createIndex ("priority");
    return true;
}

//==============================================================================
bool ServerDiskQueue::insert (const ServerQueueAction& action)
{
    if (openFailed)
        return false;

    const auto change = action.toStoredText();

    // Inside the memory queue's flush this joins its transaction; alone it commits at once.
    const ScopedTransaction transaction (database);

    auto* statement = database.prepare (
        "insert into priorityqueue (type, change, priority) values (:type, :change, :priority)");
    const StatementResetter resetter (statement);
    statement->bindInt (1, action.getType());
    statement->bindText (2, change);
    statement->bindInt (3, action.getPriority());

    if (!statement->step())
    {
        reportFailure (log, *statement, "Could not add to the server queue", __LINE__);
        return false;
    }

    return true;
}

int ServerDiskQueue::count (int priority)
{
    if (openFailed)
        return 0;

    auto* statement = database.prepare ("select count(*) from priorityqueue where priority = ?");
    const StatementResetter resetter (statement);
    statement->bindInt (1, priority);

    if (!statement->step())
    {
        reportFailure (log, *statement, "Could not count the server queue", __LINE__);
        return 0;
    }

    return statement->done ? 0 : statement->getInt (0);
}

bool ServerDiskQueue::readOldestRow (int priority, int& type, juce::String& change, juce::int64& rowId)
{
    auto* statement = database.prepare (
        "select type, change, id from priorityqueue WHERE priority = ? ORDER BY id ASC limit 1");
    const StatementResetter resetter (statement);
    statement->bindInt (1, priority);

    if (!statement->step())
    {
        reportFailure (log, *statement, "Could not read the server queue", __LINE__);
        return false;
    }

    if (statement->done)
        return false;

    type = statement->getInt (0);
    change = statement->getText (1);
    rowId = statement->getInt64 (2);
    return true;
}

std::unique_ptr<ServerQueueAction> ServerDiskQueue::readFirst (int priority)
{
    if (openFailed)
        return nullptr;

    juce::int64 droppedRowId = -1;

    for (;;)
    {
        int type = 0;
        juce::String change;
        juce::int64 rowId = -1;

        if (!readOldestRow (priority, type, change, rowId))
            return nullptr;

        // A row that would not go away must not keep this loop turning.
        if (rowId == droppedRowId)
            return nullptr;

        if (auto action = createAction (type, change, rowId))
            return action;

        // Left in place, this row would be the oldest of its priority for good and every later
        // pass would end at it; its text stays in the log for whoever needs to look into it.
        log.write ("Removed a row that cannot be rebuilt: id " + juce::String (rowId) + ", type " +
                   juce::String (type) + ", priority " + juce::String (priority) + ", change [" + change +
                   "]");

        LogEvent ({}, Criticality::warning, "Server queue row could not be rebuilt and was removed",
                  sourceName, __LINE__)
            .withAdditionalData ("type " + juce::String (type) + ", priority " + juce::String (priority))
            .post();

        remove (rowId);
        droppedRowId = rowId;
    }
}

void ServerDiskQueue::deleteWithStatement (const juce::String& sql, juce::int64 value,
                                           const juce::String& what)
{
    if (openFailed)
        return;

    // Joins the calling thread's transaction (cancelDownloads(), the memory queue's flush);
    // otherwise the delete is a transaction of its own, in turn with the other threads.
    const ScopedTransaction transaction (database);

    auto* statement = database.prepare (sql);
    const StatementResetter resetter (statement);
    statement->bindInt64 (1, value);

    if (!statement->step())
        reportFailure (log, *statement, "Could not remove " + what + " from the server queue", __LINE__);
}

void ServerDiskQueue::remove (juce::int64 rowId)
{
    deleteWithStatement ("delete from priorityqueue where id = ?", rowId, "a row");
}

void ServerDiskQueue::removeFirst (int priority)
{
    deleteWithStatement ("delete from priorityqueue where id in (select rowid from priorityqueue WHERE "
                         "priority = ? ORDER BY id ASC limit 1)",
                         priority, "the oldest row");
}

juce::int64 ServerDiskQueue::moveToBack (juce::int64 rowId)
{
    if (openFailed)
        return -1;

    ScopedTransaction transaction (database);

    // Two statements outside a transaction could be split by a crash, leaving the change twice.
    if (!transaction.isActive() && !database.getConnection()->inTransaction)
    {
        const auto message = "Could not begin a transaction to move row " + juce::String (rowId) +
                             " to the back; it stays where it is";
        LogEvent ({}, Criticality::warning, message, sourceName, __LINE__).post();
        log.write (message);
        return -1;
    }

    int type = 0, priority = 0;
    juce::String change;

    {
        auto* statement = database.prepare ("select type, change, priority from priorityqueue where id = ?");
        const StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId);

        if (!statement->step())
        {
            reportFailure (log, *statement, "Could not read a row of the server queue", __LINE__);
            return -1;
        }

        // Already performed, cancelled or moved by someone else: there is nothing to move.
        if (statement->done)
            return -1;

        type = statement->getInt (0);
        change = statement->getText (1);
        priority = statement->getInt (2);
    }

    {
        auto* statement = database.prepare (
            "insert into priorityqueue (type, change, priority) values (:type, :change, :priority)");
        const StatementResetter resetter (statement);
        statement->bindInt (1, type);
        statement->bindText (2, change);
        statement->bindInt (3, priority);

        if (!statement->step())
        {
            reportFailure (log, *statement, "Could not write a moved row of the server queue", __LINE__);
            return -1;
        }
    }

    const auto newRowId = database.lastInsertRowId();

    {
        auto* statement = database.prepare ("delete from priorityqueue where id = ?");
        const StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId);

        if (statement->step())
            return newRowId;

        reportFailure (log, *statement, "Could not delete a moved row of the server queue", __LINE__);
    }

    // The change must not end up twice: the copy goes again, with the whole transaction when it
    // is this call's own.
    if (transaction.isActive())
        transaction.rollback();
    else
        deleteWithStatement ("delete from priorityqueue where id = ?", newRowId, "the copy of a moved row");

    return -1;
}

//==============================================================================
std::unique_ptr<ServerQueueAction> ServerDiskQueue::createAction (int type, const juce::String& change,
                                                                  juce::int64 rowId)
{
    const auto tree = ServerQueueAction::treeFromStoredText (change);

    if (!tree.isValid())
        return nullptr;

    auto action = rebuild (type, tree);

    if (action != nullptr)
        action->rowId = rowId;

    return action;
}

std::unique_ptr<ServerQueueAction> ServerDiskQueue::rebuild (int type, const juce::ValueTree& tree)
{
    // Every kind by its ServerQueueActionType number: read from the tree it wrote in serialise(),
    // with the services it needs beyond the tree. A number without a case rebuilds to null, and
    // readFirst() drops such a row.
    namespace T = ServerQueueActionType;

    const auto uuid = [&tree] (const juce::Identifier& name)
    { return ServerQueueAction::uuidFromText (tree.getProperty (name)); };

    switch (type)
    {
        case T::setTagOnItem:
            return ServerQueueActionSetTagOnItem::fromTree (tree);
        case T::createTag:
            return std::make_unique<ServerQueueActionCreateTag> (svsdk::tagFromTree (tree));
        case T::updateTag:
            return std::make_unique<ServerQueueActionUpdateTag> (svsdk::tagFromTree (tree));
        case T::deleteTag:
            return std::make_unique<ServerQueueActionDeleteTag> (svsdk::tagFromTree (tree));
        case T::removeTag:
            return ServerQueueActionRemoveTag::fromTree (tree);
        case T::createItem:
            return ServerQueueActionCreateItem::fromTree (tree, localDatabase, accountInformation);
        case T::updateItem:
            return ServerQueueActionUpdateItem::fromTree (tree);
        case T::setAttribute:
            return ServerQueueActionSetAttribute::fromTree (tree);
        case T::removeItem:
            return std::make_unique<ServerQueueActionRemoveItem> (uuid (SyncIds::uuid), localDatabase,
                                                                  accountInformation);
        case T::downloadItem:
            return std::make_unique<ServerQueueActionDownloadItem> (uuid (SyncIds::uuid), localDatabase,
                                                                    messageBus);

        case T::downloadMultipleItems:
            return std::make_unique<ServerQueueActionDownloadMultipleItems> (
                localDatabase, ServerQueueAction::readUuidChildren (tree.getChildWithName ("uuids")),
                messageBus);

        case T::bulkSetOrRemoveTag:
            return ServerQueueActionBulkSetOrRemoveTag::fromTree (tree);
        case T::claimContent:
            return std::make_unique<ServerQueueActionClaimContent> (uuid ("item_uuid"));
        case T::createCollection:
            return std::make_unique<ServerQueueActionCreateCollection> (
                ServerQueueCollectionTree::read (tree));

        case T::updateCollection:
            return std::make_unique<ServerQueueActionUpdateCollection> (
                ServerQueueCollectionTree::read (tree), tree["imageFile"].toString());

        case T::deleteCollection:
            return std::make_unique<ServerQueueActionDeleteCollection> (uuid (SyncIds::uuid));
        case T::addRemoveCollectionItems:
            return ServerQueueActionAddRemoveCollectionItems::fromTree (tree);
        case T::followCollection:
            return std::make_unique<ServerQueueActionFollowCollection> (uuid (SyncIds::uuid));
        case T::unfollowCollection:
            return std::make_unique<ServerQueueActionUnfollowCollection> (uuid (SyncIds::uuid));

        default:
            return nullptr;
    }
}

//==============================================================================
void ServerDiskQueue::cancelDownloads()
{
    if (openFailed)
        return;

    {
        // One transaction for the whole sweep: no processor deletes a row between reading,
        // cancelling and deleting it.
        const ScopedTransaction transaction (database);

        juce::int64 removedRowId = -1;

        while (auto action = readFirst (ServerQueuePriority::downloads))
        {
            // A delete that failed leaves the same row first: stop rather than cancel it again.
            if (action->rowId == removedRowId)
                break;

            if (!action->cancel())
                logAnalyticsEvent (sourceName, __LINE__, Criticality::error,
                                   "unexpected error cancelling download");

            removeFirst (ServerQueuePriority::downloads);
            removedRowId = action->rowId;
        }
    }

    // The cancelled downloads changed items' download states: views should show that now, not
    // at the next delivery. Listeners are only ever told on the message thread; elsewhere the
    // notifier's own delivery, already triggered by those changes, follows within its interval.
    if (localDatabase != nullptr)
        if (auto* notifier = localDatabase->getNotifier())
            if (juce::MessageManager::existsAndIsCurrentThread())
                notifier->handlePendingChanges();
}
