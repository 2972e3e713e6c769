#pragma once

#include "server_queue_action.h"

#include <database/z_sqlite.h>
#include <foundation/z_simple_file_logger.h>

#include <memory>

class LocalSampleDatabase;
class SimpleMessageManager;
class SvAccountInformation;

//==============================================================================
/**
    The durable store of the outbound server queue: server_queue.db in the account's data folder,
    with one row of the table `priorityqueue` per pending server edit, first in, first out within
    each priority.

    The memory queue inserts rows (usually inside a transaction of its own, which insert() joins);
    the processor of each priority reads its oldest row, performs the rebuilt action and deletes
    the row by its id; cancelDownloads() drops every priority-4 row. Because every edit passes
    through this table before it is performed, an edit made while the service is unreachable or
    the application is closed is performed after the next start.

    Every committed row is written through to the disk (synchronous=FULL in WAL mode), so an
    edit the queue accepted survives a crash of the application or of the computer.

    Every operation may be called from any thread; each thread uses its own connection, which a
    worker thread gives back with a ConnectionRetirer on getDb(). When the database could not be
    opened (hasOpenFailed()) nothing is stored: insert() answers false, so that the caller can
    keep the action, count() answers 0 and readFirst() null.
*/
class ServerDiskQueue
{
public:
    /** Opens the database and creates the table and its index when missing.

        @param localDatabase        the library database that rebuilt actions work on; may be null
        @param databaseFile         the queue's database file, usually getDefaultFile()
        @param messageBus           the bus that rebuilt actions post to; may be null
        @param accountInformation   the account record that rebuilt actions refresh; may be null
    */
    ServerDiskQueue (LocalSampleDatabase* localDatabase, const juce::File& databaseFile,
                     SimpleMessageManager* messageBus, SvAccountInformation* accountInformation);

    virtual ~ServerDiskQueue();

    /** server_queue.db in the signed-in account's data folder (created when missing). */
    static juce::File getDefaultFile();

    /** The log file of the queue: server_disk_queue.log in the per-user data folder. */
    static juce::File getLogFile();

    //==============================================================================
    /** Appends a row for the action: its type, the XML text of its tree and its priority. Joins
        the calling thread's open transaction, or commits on its own. True when the row was
        written; false when the database is not open or the write failed (already reported).
    */
    bool insert (const ServerQueueAction& action);

    /** The number of rows of the priority; 0 on failure. */
    int count (int priority);

    /**
        The action of the oldest row of the priority, rebuilt; the row stays until remove().
        Null when the priority has no rows or the statement failed.

        A row that cannot be rebuilt (its text holds no XML, or its type is unknown) would stop
        its priority for good, since nothing else removes it: it is deleted with a line in the
        queue's log and a warning record, and the next row is read instead.
    */
    std::unique_ptr<ServerQueueAction> readFirst (int priority);

    /** Deletes the row of a performed action (its rowId), in its own transaction unless the
        calling thread holds one.
    */
    void remove (juce::int64 rowId);

    /** Deletes the oldest row of the priority, in its own transaction unless the calling thread
        holds one.
    */
    void removeFirst (int priority);

    /**
        Puts a row behind every other row of its priority: a new row with the same type, stored
        text and priority is written and the old row deleted in one transaction (the calling
        thread's when it holds one), so that a crash leaves either the old row or the new one,
        never both and never neither. Rows written afterwards still queue behind it.

        The id of the new row; -1 when no row has that id, the database is not open or a
        statement failed (reported), and then the row is left where it was.
    */
    juce::int64 moveToBack (juce::int64 rowId);

    /** An action rebuilt from a row's type number and `change` text, with its rowId set; null
        when the text holds no XML element or the type is unknown.
    */
    std::unique_ptr<ServerQueueAction> createAction (int type, const juce::String& change, juce::int64 rowId);

    /**
        Cancels and deletes every priority-4 row (downloads and content claims), oldest first,
        inside one transaction, so that no processor deletes a row in between. A download that
        cannot undo its queued state is reported to the user with an ERROR record. Views are then
        told of the items whose download state changed.
    */
    void cancelDownloads();

    //==============================================================================
    /** True when server_queue.db could not be opened: nothing is stored. */
    bool hasOpenFailed() const noexcept { return openFailed; }

    /** The queue's own database, for a worker thread's ConnectionRetirer. */
    SqliteDB& getDb() noexcept { return database; }

    LocalSampleDatabase* getLocalDatabase() const noexcept { return localDatabase; }
    SvAccountInformation* getAccountInformation() const noexcept { return accountInformation; }
    SimpleMessageManager* getMessageBus() const noexcept { return messageBus; }

    static constexpr const char* tableName = "priorityqueue";

protected:
    /**
        The place where every kind of action is registered for rebuilding: makes the action of
        the type number from its stored tree, or null for a number no kind answers to. The
        services a kind needs beyond its tree come from the getters above.
    */
    virtual std::unique_ptr<ServerQueueAction> rebuild (int type, const juce::ValueTree& tree);

private:
    //==============================================================================
    LocalSampleDatabase* localDatabase;
    SvAccountInformation* accountInformation;
    bool openFailed = false;
    SimpleMessageManager* messageBus;
    SqliteDB database;
    SimpleFileLogger log;

    bool createTable();
    bool readOldestRow (int priority, int& type, juce::String& change, juce::int64& rowId);
    void deleteWithStatement (const juce::String& sql, juce::int64 value, const juce::String& what);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerDiskQueue)
};
