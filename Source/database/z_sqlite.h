#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SimpleFileLogger;
class SqliteDB;
class SqliteConnection;
class SqliteStatement;
class SqlMigration;
class SqlMigrator;

//==============================================================================
/** The name of the calling thread: the JUCE Thread's name, else "Message Thread" on the message
    thread, else "UNKNOWN THREAD".
*/
juce::String getCurrentThreadName();

//==============================================================================
/**
    The process-wide SQL error log, "sql_error.log" in the user's application data folder.

    It receives SQLite's own error log and the traces that connections dump when something goes
    wrong. It exists while somebody holds a reference: the main content component holds one for
    the whole run, before any database opens, so that SQLite's log is routed here from its start.
*/
class SqlErrorLogger
{
public:
    /** Holds a reference for its lifetime: the first creates the log and registers SQLite's log
        callback, the last deletes the log.
    */
    using ScopedReference = juce::SharedResourcePointer<SqlErrorLogger>;

    /** Closes the log; lines written from now on are dropped until a new reference makes one. */
    ~SqlErrorLogger();

    /** Appends a line when the log exists; drops it otherwise. Any thread. */
    static void write (const juce::String& text);

private:
    friend ScopedReference; // the only maker: there is one log per process
    SqlErrorLogger();

    std::unique_ptr<SimpleFileLogger> logger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqlErrorLogger)
};

//==============================================================================
/**
    One prepared statement of one thread, taken from its connection's cache.

    Values are bound by position (1-based; a named parameter such as ":uuid" takes its number
    from its first appearance in the text). A statement stays bound between executions and must
    be reset after each: use a StatementResetter.

    @code
    auto* statement = database.prepare ("select name from CLOUDITEMS where itemuuid = ?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, uuid);

    while (statement->step() && ! statement->done)
        names.add (statement->getText (0));
    @endcode

    step() answers false on every failure, including a violated constraint (isConstraintViolation()
    tells that one apart) and a database that stayed busy: a write that did not happen is never
    reported as done.
*/
class SqliteStatement
{
public:
    SqliteStatement (SqliteDB& database, SqliteConnection& connection, const juce::String& sql);

    /** Finalizes the statement. */
    ~SqliteStatement();

    //==============================================================================
    /** Advances to the next row: true when a row is available or the end was reached (then done
        is set); false on any failure, with failed set and errorText saying why.
        A locked database is retried once after 50 ms.
    */
    bool step();

    /** Makes the statement ready for another execution and clears the flags. The bound values
        stay.
    */
    void reset();

    /** True when the last failed step violated a constraint (a duplicate key, a NOT NULL). */
    bool isConstraintViolation() const noexcept { return constraintViolated; }

    //==============================================================================
    void bindNull (int index);
    void bindInt (int index, int value);
    void bindInt64 (int index, juce::int64 value);
    void bindDouble (int index, double value);
    void bindText (int index, const juce::String& text);
    void bindBlob (int index, const void* data, size_t numBytes);

    /** A uuid as its 16 raw bytes. */
    void bindUuid (int index, const juce::Uuid& uuid);

    /** A text as UTF-8 text, a double as a double, an int or int64 as a 64-bit integer, anything
        else as its text form.
    */
    void bindVar (int index, const juce::var& value);

    //==============================================================================
    int getInt (int column) const;
    juce::int64 getInt64 (int column) const;
    double getDouble (int column) const;
    juce::String getText (int column) const;
    juce::MemoryBlock getBlob (int column) const;
    bool isNull (int column) const;

    /** The column as a uuid when it is a blob of exactly 16 bytes; otherwise, and when done or
        failed, the null uuid.
    */
    juce::Uuid getUuid (int column) const;

    /** The SQL with the bound values written in; empty when preparing failed. For diagnostics. */
    juce::String getExpandedSql() const;

    sqlite3_stmt* getHandle() const noexcept { return handle; }

    //==============================================================================
    bool done = false;      // the last step reached the end of the result
    bool failed = false;    // a step or reset failed since the last reset
    juce::String errorText; // why preparing, or the last failed step or reset, failed
    const juce::String sql;

    /** What a step does between finding the database locked and its retry: a 50 ms sleep. A test
        replaces it to let the lock go at that moment, whatever the machine's load; the
        replacement must be set while no statement steps.
    */
    static std::function<void()> lockedRetryPause;

private:
    SqliteDB& database;
    SqliteConnection& connection;
    sqlite3_stmt* handle = nullptr;
    bool constraintViolated = false;

    int stepWithLockedRetry();
    void setFailure (int resultCode, const juce::String& context);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqliteStatement)
};

/** Reports a failed statement: an ERROR record with the message and, as additional data, the
    statement's SQL with its values and SQLite's reason; a user text, when given, is shown. Call
    it before the statement is reset, which clears the reason.
*/
void reportStatementFailure (const SqliteStatement& statement, const juce::String& message,
                             const juce::String& userText, const juce::String& sourceName, int line);

/** Resets a statement when the scope ends, whatever way it ends. */
class StatementResetter
{
public:
    explicit StatementResetter (SqliteStatement* statementToReset) noexcept : statement (statementToReset) {}
    StatementResetter (SqliteDB& database, const juce::String& sql);
    ~StatementResetter()
    {
        if (statement != nullptr)
            statement->reset();
    }

    SqliteStatement* get() const noexcept { return statement; }
    SqliteStatement* operator->() const noexcept { return statement; }

private:
    SqliteStatement* statement;
    JUCE_DECLARE_NON_COPYABLE (StatementResetter)
};

//==============================================================================
/**
    Reads rows for many ids in a few statements, "... IN (?,?,...)": the ids are cut into chunks
    of at most maxIdsPerStatement, and a chunk's placeholders are rounded up to one of a few
    counts (16, 128, maxIdsPerStatement), the spare ones bound to NULL, which matches nothing.
    So a connection prepares a handful of texts, not one per length of list.
*/
struct IdListChunks
{
    static constexpr int maxIdsPerStatement = 500;

    /** For each chunk: sqlFor (placeholders) gives the statement's text for a list such as
        "?,?,?", in which the list's placeholders are numbered from firstIdIndex on; the ids are
        bound, readRow is called for every row the statement gives, and the statement is reset.
        Nothing runs for an empty list. A failed step ends the chunk (the failure is the
        statement's, reported as any other).
    */
    static void forEach (SqliteDB& database, const std::vector<juce::int64>& ids,
                         const std::function<juce::String (const juce::String& placeholders)>& sqlFor,
                         int firstIdIndex, const std::function<void (SqliteStatement&)>& bindOthers,
                         const std::function<void (SqliteStatement&)>& readRow);
};

//==============================================================================
/**
    One SQLite connection of one thread (or the management connection), with its statement cache
    and a ring of its last 100 events, which is written to the SQL error log when something goes
    wrong (only when debug_logging was on as the connection was made).
*/
class SqliteConnection
{
public:
    /** Takes over the handle (closed by the owner of the connection, see SqliteDB). */
    SqliteConnection (SqliteDB& database, sqlite3* handle, const juce::String& threadName,
                      const juce::String& path);
    ~SqliteConnection();

    /** The cached statement of the calling thread for the text, prepared on first use. Never
        null; the cache owns it for the connection's lifetime.
    */
    SqliteStatement* prepare (const juce::String& sql);

    /** Records an event in the trace ring (when tracing is on). */
    void addToTrace (const juce::String& text);

    /** Writes the ring, oldest first, to the SQL error log (when tracing is on). */
    void dumpTrace (const juce::String& reason);

    /** 'file name - thread name', for reports. */
    juce::String describe() const;

    sqlite3* getHandle() const noexcept { return handle; }
    const juce::String& getThreadName() const noexcept { return threadName; }
    const juce::String& getPath() const noexcept { return path; }
    bool isTraceEnabled() const noexcept { return traceEnabled; }

    /** Closes the handle (statements are finalized first). */
    void close();

    std::atomic<bool> inTransaction{false};

    static constexpr int traceLength = 100;

private:
    SqliteDB& database;
    sqlite3* handle;
    juce::CriticalSection traceLock;
    const bool traceEnabled;
    int ringPosition = 0;
    juce::String ring[traceLength];
    const juce::String path, threadName;

    // Keyed by the calling thread and the exact SQL text; hashed, since every prepare() looks up.
    using StatementKey = std::pair<juce::uint64, juce::String>;

    struct StatementKeyHash
    {
        size_t operator() (const StatementKey& key) const noexcept
        {
            return (size_t)(key.second.hashCode64() ^ (juce::int64) (key.first * 0x9e3779b97f4a7c15ull));
        }
    };

    juce::ReadWriteLock cacheLock;
    std::unordered_map<StatementKey, std::unique_ptr<SqliteStatement>, StatementKeyHash> statements;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqliteConnection)
};

//==============================================================================
/**
    One SQLite database used from many threads.

    A management connection serves schema work, pragmas, checkpoints, migrations and backups;
    every other thread gets a connection of its own on first use (getConnection()), which a
    ConnectionRetirer at the top of the thread's run function closes again. Code on the message
    thread, or holding the message manager lock, shares one connection. An in-memory database
    shares its management connection with every thread.

    Write transactions of the per-thread connections are served one at a time, in the order the
    threads asked (beginTransaction()); waiting threads sleep until it is their turn and long waits
    are reported with the connection that holds the others up.

    Failures come back as juce::Result ("error code <n> <context> : <SQLite's message>") and are
    reported to the usage-event log; SQLite's own log goes to the SQL error log.
*/
class SqliteDB
{
public:
    enum class State : int
    {
        notOpen = 0,
        openOnFile = 1,
        openInMemory = 3,
        closing = 4,
        openOnSharedFile = 5
    };

    SqliteDB();

    /** Closes every connection (the message thread's first, when on the message thread); an open
        transaction is rolled back by SQLite. Waits for a running migration to end.
    */
    ~SqliteDB();

    //==============================================================================
    /** Opens (and creates) a database file in WAL mode; a new file gets initialVersion as its
        user_version. A read-only file leaves the database open for reading and fails.
    */
    juce::Result open (const juce::String& path, int initialVersion);

    /** Opens a shared in-memory database: every SqliteDB opened on the same name (case
        ignored) sees the same data.
    */
    juce::Result openInMemory (const juce::String& name);

    /** Opens (and creates) a database file in WAL mode through one connection that every thread
        shares, as an in-memory database's is: no thread gets a connection of its own (nothing to
        retire), and every thread sees what the others wrote, committed or not. For a file that
        only this object uses. A read-only file leaves the database open for reading and fails.
    */
    juce::Result openShared (const juce::String& path);

    State getState() const noexcept { return state; }
    const juce::String& getPath() const noexcept { return path; }

    /** Whether the "main" database of the management connection is read-only. */
    bool isReadOnly() const;

    //==============================================================================
    /** Runs one or more statements on the management connection. Only for fixed SQL of the
        program: nothing from outside may be spliced into the text; use prepared statements for
        values.
    */
    juce::Result execOnMgmntConnection (const juce::String& sql);

    /** The same, passing every result row to the callback; returning false stops the run (which
        then fails).
    */
    using RowCallback = std::function<bool (int numColumns, char** values, char** columnNames)>;
    juce::Result execOnMgmntConnection (const juce::String& sql, RowCallback rowCallback);

    /**
        Settings that SQLite keeps per connection (cache size, synchronous mode, foreign keys):
        each is run on the management connection now, in order, and on every connection made
        from now on, so that they hold for every thread that works on the database. Set them
        before other threads use the database. Only fixed statements of the program.
        Fails with the first failure; the others are still applied.
    */
    juce::Result setConnectionPragmas (const juce::StringArray& statements);

    /** "PRAGMA user_version", or -1 when it cannot be read. */
    int getUserVersion();
    juce::Result setUserVersion (int version);

    //==============================================================================
    /** The calling thread's connection, created on first use. Never null. */
    SqliteConnection* getConnection();

    /** Closes and deletes the connection of a thread, if it has one. */
    void retireConnection (juce::uint64 threadId);

    /**
        Makes the statement that a thread's connection is running end early with SQLITE_INTERRUPT
        (sqlite3_interrupt()), so that a thread asked to stop is not held up by a long query.
        Any thread. Harmless when that thread has no connection or runs nothing; statements it
        starts afterwards run normally. An in-memory database shares one connection among all
        threads, so it is left alone.

        @param thread   the thread as juce::Thread::getThreadId() (or the message thread's id)
                        names it
    */
    void interruptConnection (juce::Thread::ThreadID thread);

    /** The number of per-thread connections inside a transaction. */
    int countOpenTransactions() const;

    /** The number of per-thread connections open now (the management connection not counted):
        a thread that ends without retiring its connection leaves one behind. For diagnostics.
    */
    int countConnections() const;

    /** The calling thread's cached statement for the text (see SqliteConnection::prepare()). */
    SqliteStatement* prepare (const juce::String& sql);

    /** The row id of the last insert made on the calling thread's connection. */
    juce::int64 lastInsertRowId();

    /** The management connection, or null before opening. */
    SqliteConnection* getManagementConnection() const noexcept { return managementConnection.get(); }

    /** The key under which the calling thread's connection is kept. */
    static juce::uint64 getCurrentThreadKey();

    //==============================================================================
    /** Begins a write transaction on the calling thread's connection, waiting for its turn.
        False when the connection is already inside one (its statements then simply join it) or
        when beginning failed; only a true answer must be ended.
    */
    bool beginTransaction();

    /** Commits (or rolls back) the calling thread's transaction and hands the turn on. A commit
        that fails is reported, its work rolled back, and the failure returned.
    */
    juce::Result endTransaction (bool rollback = false);

    /** The number of the transaction that one of this database's threads holds open, or -1
        when none is open. Every transaction gets a new number, so a change reported inside one
        can be held back until that very transaction has ended.
    */
    int getOpenTransactionNumber() const noexcept { return openTransactionNumber.load(); }

    /** The threads holding or waiting for the transaction lock. For diagnostics. */
    int countTransactionWaiters() const;

    /** A WAL checkpoint of "main" on the management connection, fitted between transactions:
        waits at most 5 s for a running transaction to end. True when every frame was
        checkpointed.
    */
    bool checkpoint (bool truncate);

    /** True while a checkpoint waits for the running transaction to let it in. For diagnostics. */
    bool isCheckpointWaiting() const noexcept { return checkpointState.load() == 1; }

    //==============================================================================
    /** The column names of the "audio_attributes" table, in table order. */
    juce::StringArray getColumnNames();

    /** Takes ownership of a schema step. */
    void addMigration (std::unique_ptr<SqlMigration> migration);

    /** True when some step leads beyond the current version. */
    bool needsMigration();

    /** True when no step knows the current version (a file from a newer program); version 1
        counts as known.
    */
    bool isNewerThanMigrations();

    /** The greatest version a step leads to; -1 without steps. */
    int getLatestMigrationVersion() const;

    using MigrationProgress = std::function<void (const juce::String& message, bool finished)>;

    /** Runs the steps from the current version on the thread "sv Db Migration"; the previous
        migration thread, if any, is waited for first. True when the thread started.
    */
    bool startMigration (MigrationProgress progress);

    /** Waits until a running migration thread has ended; returns at once when none runs. */
    void waitForMigrationToEnd();

    //==============================================================================
    /**
        Copies the whole database into a file, with SQLite's online backup, as it was when the
        copy began. Other threads go on reading and writing meanwhile.

        The copy goes a few hundred pages at a time and asks shouldStop (when set) before each
        step: a true answer abandons it within milliseconds and fails the result, leaving a
        partial file that the caller must delete. Any thread.
    */
    juce::Result backupToDisk (const juce::String& filePath, const std::function<bool()>& shouldStop = {});

    /** Replaces the whole database with a file's content, with SQLite's online backup. */
    juce::Result restoreFromDisk (const juce::String& filePath);

    //==============================================================================
    /** Ok for SQLite's OK, ROW and DONE; otherwise "error code <n> <context> : <message>". */
    static juce::Result toResult (int resultCode, const juce::String& context, sqlite3* handle);

    /** How long a thread waits for the transaction lock before looking again; the reports of a
        long wait come after the third slice (about 30 s) and then every fourth.
    */
    static constexpr int defaultTransactionWaitSliceMs = 10000;

    /** Changes the wait slice, for tests that look at the reports of long waits. */
    void setTransactionWaitSlice (int milliseconds) noexcept { transactionWaitSliceMs = milliseconds; }

private:
    friend class SqlMigrator;

    //==============================================================================
    struct TransactionWaiter
    {
        juce::uint64 threadId;
        juce::WaitableEvent wakeUp{true};
        juce::String threadName;
        SqliteConnection* connection;
    };

    mutable juce::ReadWriteLock connectionsLock;
    std::map<juce::uint64, std::unique_ptr<SqliteConnection>> connections;
    std::unique_ptr<SqlMigrator> migrator;
    State state = State::notOpen;

    mutable juce::CriticalSection queueLock;
    std::deque<std::unique_ptr<TransactionWaiter>> waiters;
    juce::String lockHolderName;

    std::vector<std::unique_ptr<SqlMigration>> migrations;
    std::unique_ptr<SqliteConnection> managementConnection;

    std::atomic<bool> transactionLockHeld{false}; // may be released by another thread than took it
    std::atomic<int> checkpointState{0};          // 0 idle, 1 waiting for a transaction's end, 2 granted
    juce::String path;
    juce::StringArray connectionPragmas; // guarded by connectionsLock
    std::atomic<int> transactionWaitSliceMs{defaultTransactionWaitSliceMs};
    std::atomic<int> transactionCounter{0}, openTransactionNumber{-1};

    bool tryTakeTransactionLock() noexcept;
    void releaseTransactionLockAndWakeNext (SqliteConnection& connection, juce::uint64 threadId);
    bool runCheckpoint (bool truncate);
    void setManagementConnection (sqlite3* handle);
    std::unique_ptr<SqliteConnection> createConnection();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqliteDB)
};

//==============================================================================
/** Closes the connection that the thread which made it used, when the scope ends. Worker threads
    make one at the top of their run function.
*/
class ConnectionRetirer
{
public:
    explicit ConnectionRetirer (SqliteDB& databaseToUse)
        : database (databaseToUse), threadId (SqliteDB::getCurrentThreadKey())
    {
    }

    ~ConnectionRetirer() { database.retireConnection (threadId); }

private:
    SqliteDB& database;
    const juce::uint64 threadId;
    JUCE_DECLARE_NON_COPYABLE (ConnectionRetirer)
};

/**
    A transaction for a scope: begun at construction (when the thread is not inside one already)
    and committed at the end of the scope.

    To discard the work so far, call rollback(); later work in the scope runs in a new
    transaction, committed at the end.
*/
class ScopedTransaction
{
public:
    explicit ScopedTransaction (SqliteDB& databaseToUse)
        : database (databaseToUse), active (database.beginTransaction())
    {
    }

    ~ScopedTransaction()
    {
        if (active)
            database.endTransaction (false);
    }

    /** True when this scope began the transaction (false inside an outer one). */
    bool isActive() const noexcept { return active; }

    /** Rolls back what this scope did so far and begins again. */
    void rollback()
    {
        if (active)
            database.endTransaction (true);

        active = database.beginTransaction();
    }

private:
    SqliteDB& database;
    bool active;
    JUCE_DECLARE_NON_COPYABLE (ScopedTransaction)
};

//==============================================================================
/**
    Describes a table of a database and creates it, its indexes and later columns on the
    management connection. Names are the program's own; never pass outside text.

    @code
    SqliteTableSpec tags (database, "TagIdMap");
    tags.addColumn ("tagId", "INTEGER", true);
    tags.addColumn ("taguuid", "BLOB", true);
    tags.addConstraint ("PRIMARY KEY(tagid)");
    tags.setWithoutRowId();
    tags.create();
    tags.createIndex ("taguuid");
    @endcode
*/
class SqliteTableSpec
{
public:
    SqliteTableSpec (SqliteDB& database, const juce::String& tableName);

    void addColumn (const juce::String& name, const juce::String& type, bool notNull = false);
    void addConstraint (const juce::String& text);
    void setWithoutRowId() noexcept { withoutRowId = true; }

    /** The statement create() runs. */
    juce::String getCreateStatement() const;

    /** CREATE TABLE IF NOT EXISTS, in a transaction of its own. */
    juce::Result create();

    /** Creates the index "<table>_idx_<column>" unless it exists; failures are reported. */
    void createIndex (const juce::String& column);

    /** Adds a column; fails silently when it exists already. */
    void addColumnToTable (const juce::String& name, const juce::String& type);

    /** Drops the table; failures are ignored. */
    void drop();

private:
    juce::StringArray definitions;
    bool withoutRowId = false;
    SqliteDB& database;
    const juce::String tableName;
};

//==============================================================================
/** One step of a schema, from one user_version to the next. */
class SqlMigration
{
public:
    SqlMigration (int from, int to) noexcept : fromVersion (from), toVersion (to) {}
    virtual ~SqlMigration() = default;

    /** Performs the step; an ok result means it is complete. May call progress with texts to
        show. Runs on the migration thread.
    */
    virtual juce::Result migrate (SqliteDB& database, std::function<void (const juce::String&)> progress) = 0;

    const int fromVersion, toVersion;

private:
    JUCE_DECLARE_NON_COPYABLE (SqlMigration)
};
