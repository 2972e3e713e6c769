#include "z_sqlite.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_simple_file_logger.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <juce_events/juce_events.h>

#include <algorithm>

#include <sqlite3.h>

namespace
{
constexpr const char* sourceName = "z_sqlite";
// How long SQLite itself keeps retrying a busy file before a call gives up with SQLITE_BUSY: one
// minute.
constexpr int busyTimeoutMs = 60000;

// Identifies the calling thread itself, whether or not it holds the message manager lock.
// getCurrentThreadKey() differs from this for a worker that holds the lock, so the two must not be
// mixed up: statements and queue entries are keyed by this one, connections by the other.
juce::uint64 getRealThreadId()
{
    return (juce::uint64) (juce::pointer_sized_uint)juce::Thread::getCurrentThreadId();
}

// The message belongs to the latest call on the handle, so ask before making another. An open
// leaves a null handle when SQLite could not allocate one, hence the fixed text.
juce::String getErrorMessage (sqlite3* handle)
{
    return handle != nullptr ? juce::String::fromUTF8 (sqlite3_errmsg (handle))
                             : juce::String ("out of memory");
}

void report (int criticality, const juce::String& message, int line)
{
    logAnalyticsEvent (sourceName, line, criticality, message);
}

/** The folder part of a path: everything up to its last separator. */
juce::String getFolderPart (const juce::String& path)
{
    // The later of the two kinds of separator wins: "/data/lib/main.db" gives "/data/lib". A path
    // without a separator comes back whole.
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return lastSeparator < 0 ? path : path.substring (0, lastSeparator);
}
} // namespace

// The message thread is not a juce::Thread, so it is recognised through the message manager, which
// is looked up without creating one. Threads that neither test knows share the last name.
juce::String getCurrentThreadName()
{
    if (auto* thread = juce::Thread::getCurrentThread())
        return thread->getThreadName();

    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->isThisTheMessageThread())
            return "Message Thread";

    return "UNKNOWN THREAD";
}

//==============================================================================
namespace
{
// The log while one exists, so that write() reaches it without making one. The reference count
// is the ScopedReference's; this lock only keeps a write from meeting a log being deleted.
juce::CriticalSection liveSqlErrorLoggerLock;
SqlErrorLogger* liveSqlErrorLogger = nullptr;

// SQLite calls this on whichever thread met the problem, in the middle of its own work, so it must
// not call back into SQLite. It formats the text and leaves the locking to write().
void sqliteLogCallback (void*, int resultCode, const char* message)
{
    SqlErrorLogger::write (juce::String (resultCode) + ": " + juce::String::fromUTF8 (message));
}
} // namespace

SqlErrorLogger::SqlErrorLogger()
    : logger (std::make_unique<SimpleFileLogger> (zel::getUserAppDataFolder().getChildFile ("sql_error.log")))
{
    {
        const juce::ScopedLock sl (liveSqlErrorLoggerLock);
        jassert (liveSqlErrorLogger == nullptr);
        // Published once the logger member exists, because write() goes through this pointer to
        // that member.
        liveSqlErrorLogger = this;
    }

    // Accepted only while SQLite is not initialised; later attempts change nothing.
    sqlite3_config (SQLITE_CONFIG_LOG, sqliteLogCallback, nullptr);
}

SqlErrorLogger::~SqlErrorLogger()
{
    // Members are destroyed after this body, so a write on another thread either finishes under
    // the lock first or finds the pointer null.
    const juce::ScopedLock sl (liveSqlErrorLoggerLock);
    liveSqlErrorLogger = nullptr;
}

// Drops the text when no log is alive. A caller that needs its text kept holds a
// SqlErrorLogger::ScopedReference meanwhile, as dumpTrace() does.
void SqlErrorLogger::write (const juce::String& text)
{
    const juce::ScopedLock sl (liveSqlErrorLoggerLock);

    if (liveSqlErrorLogger != nullptr)
        liveSqlErrorLogger->logger->write (text);
}

//==============================================================================
SqliteStatement::SqliteStatement (SqliteDB& db, SqliteConnection& conn, const juce::String& sqlText)
    : sql (sqlText), database (db), connection (conn)
{
    // The null last argument means that SQL after the first statement in the text is ignored;
    // several statements in one text need sqlite3_exec, as in execOnMgmntConnection().
    const auto rc = sqlite3_prepare_v2 (connection.getHandle(), sql.toRawUTF8(), -1, &handle, nullptr);

    // A failed prepare still leaves a usable object with a null handle: binds then do nothing,
    // getters give zero or empty values and step() answers false, so callers need no null check of
    // their own before stepping.
    if (rc != SQLITE_OK || handle == nullptr)
    {
        if (handle != nullptr)
        {
            sqlite3_finalize (handle);
            handle = nullptr;
        }

        errorText = getErrorMessage (connection.getHandle());

        // An empty text compiles to nothing without an error; it can never run either.
        if (rc == SQLITE_OK)
            errorText = "no statement in the text";

        connection.dumpTrace ("Could not prepare statement " + sql);
        LogEvent ({}, Criticality::error, "sql error - contact support", sourceName, __LINE__)
            .withAdditionalData (sql + " " + errorText)
            .post();
    }
}

SqliteStatement::~SqliteStatement()
{
    if (handle != nullptr)
        sqlite3_finalize (handle);
}

// One function for all statements, so replacing it changes the pause everywhere. The default
// blocks the stepping thread for 50 ms.
std::function<void()> SqliteStatement::lockedRetryPause = [] { juce::Thread::sleep (50); };

// SQLITE_LOCKED is a conflict between users of one shared cache or connection, which the busy
// timeout does not wait out, so a single pause and retry is made here. The second result is
// returned whatever it is; step() then treats a lasting lock as an ordinary failure.
int SqliteStatement::stepWithLockedRetry()
{
    auto rc = sqlite3_step (handle);

    if ((rc & 0xff) == SQLITE_LOCKED)
    {
        lockedRetryPause();
        rc = sqlite3_step (handle);

        if ((rc & 0xff) == SQLITE_LOCKED)
        {
            report (Criticality::error, "DB Locked, not fixed after a retry - " + connection.describe(),
                    __LINE__);
            connection.dumpTrace ("DB Locked, not fixed after a retry");
        }
    }

    return rc;
}

// Reads the message from the connection, so it must run before another SQLite call there replaces
// it. Codes that toResult() counts as success change nothing, and a failure flag set here stays
// until reset().
void SqliteStatement::setFailure (int resultCode, const juce::String& context)
{
    const auto result = SqliteDB::toResult (resultCode, context, connection.getHandle());

    if (result.failed())
    {
        failed = true;
        errorText = result.getErrorMessage();
    }
}

// Answers true both for a row and for the end of the statement; done tells them apart. Loops
// therefore read "while (step() && !done)", and a write succeeded when step() is true. False means
// a failure, with errorText describing it.
bool SqliteStatement::step()
{
    if (handle == nullptr)
    {
        failed = true;
        return false;
    }

    // Checked here as well as in addToTrace(), because expanding the SQL costs time that should
    // not be spent with tracing off. Recorded before the step, so the trace shows a statement that
    // then blocks or fails.
    if (connection.isTraceEnabled())
        connection.addToTrace ("step: " + getExpandedSql());

    const auto rc = stepWithLockedRetry();

    // The low byte is the primary code, so an extended code falls under its family: 2067, a
    // unique-key violation, becomes 19, SQLITE_CONSTRAINT. The failure text is still built from
    // the full code.
    switch (rc & 0xff)
    {
        case SQLITE_ROW:
            return true;

        case SQLITE_DONE:
            done = true;
            return true;

        case SQLITE_CONSTRAINT:
            // Nothing was written: an INSERT ... SELECT that meets one duplicate inserts no row at
            // all, so this must never pass for success. Callers that expect duplicates ask
            // isConstraintViolation().
            constraintViolated = true;
            setFailure (rc, "statement");
            return false;

        // Usually reached after the busy timeout has run out, so the caller may already have
        // waited a minute. The transaction count and the connection's own flag are logged to show
        // who might be in the way.
        case SQLITE_BUSY:
        {
            const auto inTransaction = connection.inTransaction.load() ? "true" : "false";
            const auto openTransactions = juce::String (database.countOpenTransactions());

            report (Criticality::warning,
                    "SQLITE_BUSY returned by " + database.getPath() +
                        ", possible data loss. Active transactions: " + openTransactions +
                        "In transaction: " + inTransaction,
                    __LINE__);
            connection.dumpTrace ("SQLITE_BUSY. Active transactions: " + openTransactions + " inTransation?" +
                                  inTransaction);

            // The write did not happen: say so rather than let it pass as done.
            setFailure (rc, "statement");
            return false;
        }

        default:
            setFailure (rc, "statement");
            return false;
    }
}

// Makes a cached statement ready to run again. Bound values survive it, so a reused statement runs
// with its former values wherever the caller does not bind anew; errorText also keeps its last
// message.
void SqliteStatement::reset()
{
    // Must be read before the flags are cleared: it decides below whether an error from
    // sqlite3_reset is news or an echo of the last step.
    const bool lastStepFailed = failed;

    done = false;
    failed = false;
    constraintViolated = false;

    if (handle == nullptr)
        return;

    const auto rc = sqlite3_reset (handle);

    // sqlite3_reset repeats the error of a failed last step, which that step has reported
    // already; only a fresh error belongs to the reset.
    if (rc != SQLITE_OK && !lastStepFailed && (rc & 0xff) != SQLITE_CONSTRAINT)
        setFailure (rc, "reset");
}

// Parameters are counted from 1, while the column getters further down count from 0. Bind before
// the first step() or after reset(), since SQLite refuses to bind to a statement that is part-way
// through its rows.
void SqliteStatement::bindNull (int index)
{
    if (handle != nullptr)
        sqlite3_bind_null (handle, index);
}
void SqliteStatement::bindInt (int index, int value)
{
    if (handle != nullptr)
        sqlite3_bind_int (handle, index, value);
}
void SqliteStatement::bindInt64 (int index, juce::int64 value)
{
    if (handle != nullptr)
        sqlite3_bind_int64 (handle, index, value);
}
void SqliteStatement::bindDouble (int index, double value)
{
    if (handle != nullptr)
        sqlite3_bind_double (handle, index, value);
}

// SQLITE_TRANSIENT makes SQLite copy the characters before the call returns; the pointer belongs
// to the caller's string, which may be gone by the time the statement is stepped. The length -1
// reads up to the terminating zero.
void SqliteStatement::bindText (int index, const juce::String& text)
{
    if (handle != nullptr)
        sqlite3_bind_text (handle, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT);
}

// The bytes are copied too, so the buffer may be freed at once. A null data pointer binds SQL NULL
// whatever the size, so a blob of length zero needs a pointer that is not null.
void SqliteStatement::bindBlob (int index, const void* data, size_t numBytes)
{
    if (handle != nullptr)
        sqlite3_bind_blob64 (handle, index, data, (sqlite3_uint64)numBytes, SQLITE_TRANSIENT);
}

// Stored as a 16-byte blob, the one form that getUuid() accepts back. A null uuid is written as a
// blob as well, not as SQL NULL, so a query with IS NULL does not find it.
void SqliteStatement::bindUuid (int index, const juce::Uuid& uuid)
{
    bindBlob (index, uuid.getRawData(), 16);
}

// Integers of both widths go as 64-bit values. What is neither string, double nor integer is bound
// as its text; a bool, for example, becomes the text "1" or "0".
void SqliteStatement::bindVar (int index, const juce::var& value)
{
    if (value.isString())
        bindText (index, value.toString());
    else if (value.isDouble())
        bindDouble (index, (double)value);
    else if (value.isInt() || value.isInt64())
        bindInt64 (index, (juce::int64)value);
    else
        bindText (index, value.toString());
}

// Column getters are meant for the time between a step() that gave a row and the next step() or
// reset(). SQLite converts other types and keeps the low 32 bits of a larger number: 4294967297
// comes back as 1, so use getInt64() for row ids. SQL NULL reads as 0.
int SqliteStatement::getInt (int column) const
{
    return handle != nullptr ? sqlite3_column_int (handle, column) : 0;
}
juce::int64 SqliteStatement::getInt64 (int column) const
{
    return handle != nullptr ? sqlite3_column_int64 (handle, column) : 0;
}
double SqliteStatement::getDouble (int column) const
{
    return handle != nullptr ? sqlite3_column_double (handle, column) : 0.0;
}

// Ask this before reading the column through another getter: once SQLite has converted the value,
// the type it reports is undefined. A statement without a handle counts as null.
bool SqliteStatement::isNull (int column) const
{
    return handle == nullptr || sqlite3_column_type (handle, column) == SQLITE_NULL;
}

juce::String SqliteStatement::getText (int column) const
{
    if (handle == nullptr)
        return {};

    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (handle, column));
    // Asked after sqlite3_column_text(), which may convert the value, so the length is that of the
    // UTF-8 text just returned: the number 12 gives "12" and 2 bytes. The text is copied because
    // SQLite's buffer lasts no longer than the row.
    const auto numBytes = sqlite3_column_bytes (handle, column);

    return text != nullptr ? juce::String::fromUTF8 (text, numBytes) : juce::String();
}

// SQLite returns a null pointer for a blob of length zero, so SQL NULL and an empty blob both give
// an empty block; isNull() tells them apart.
juce::MemoryBlock SqliteStatement::getBlob (int column) const
{
    if (handle == nullptr)
        return {};

    const auto* data = sqlite3_column_blob (handle, column);
    const auto numBytes = sqlite3_column_bytes (handle, column);

    return data != nullptr ? juce::MemoryBlock (data, (size_t)numBytes) : juce::MemoryBlock();
}

// Stricter than the other getters: it also answers the null uuid after the last row, after a
// failure and for a value of the wrong type or size. A uuid stored as 36 characters of text is
// therefore not parsed.
juce::Uuid SqliteStatement::getUuid (int column) const
{
    if (done || failed || handle == nullptr)
        return juce::Uuid::null();

    if (sqlite3_column_type (handle, column) != SQLITE_BLOB || sqlite3_column_bytes (handle, column) != 16)
        return juce::Uuid::null();

    // The constructor takes a bare pointer and reads 16 bytes from it, which is what the size
    // check above guarantees.
    return juce::Uuid (static_cast<const juce::uint8*> (sqlite3_column_blob (handle, column)));
}

// Gives the SQL with bound values in place of its parameters, for traces and log events. SQLite
// returns null when it lacks memory or the text would exceed its length limit; the unexpanded text
// then serves.
juce::String SqliteStatement::getExpandedSql() const
{
    if (handle == nullptr)
        return {};

    auto* expanded = sqlite3_expanded_sql (handle);

    if (expanded == nullptr)
        return sql;

    const auto text = juce::String::fromUTF8 (expanded);
    // The expanded text comes from SQLite's allocator and must go back to it, after the copy above
    // has been made.
    sqlite3_free (expanded);
    return text;
}

// Writes the expanded SQL into the event, which means that the values bound to the statement are
// logged with it.
void reportStatementFailure (const SqliteStatement& statement, const juce::String& message,
                             const juce::String& userText, const juce::String& source, int line)
{
    LogEvent (userText, Criticality::error, message, source, line)
        .withAdditionalData (statement.getExpandedSql() + " " + statement.errorText)
        .post();
}

// The statement comes from the calling thread's connection, whose cache goes on owning it.
StatementResetter::StatementResetter (SqliteDB& database, const juce::String& sql)
    : statement (database.prepare (sql))
{
}

//==============================================================================
SqliteConnection::SqliteConnection (SqliteDB& db, sqlite3* connectionHandle, const juce::String& thread,
                                    const juce::String& databasePath)
    : database (db), handle (connectionHandle),
      traceEnabled ((bool)zel::getAppOptions()->getValue (SettingsKeys::debug_logging)), path (databasePath),
      threadName (thread)
{
}

SqliteConnection::~SqliteConnection()
{
    close();
}

// Statements go first, because sqlite3_close_v2 keeps a connection half alive until the last of
// its statements is finalized. Pointers obtained from prepare() dangle afterwards. Calling it
// twice does no harm, as the handle is nulled: SqliteDB closes connections explicitly and the
// destructor then comes here again.
void SqliteConnection::close()
{
    {
        const juce::ScopedWriteLock sl (cacheLock);
        statements.clear(); // finalizes them
    }

    if (handle != nullptr)
    {
        sqlite3_close_v2 (handle);
        handle = nullptr;
    }
}

// Compiles a text at its first use and afterwards returns the same object, which the connection
// owns until close(). Running the same text again on the same thread while its rows are still
// being read would therefore disturb the outer loop.
SqliteStatement* SqliteConnection::prepare (const juce::String& sql)
{
    // The thread is part of the key because a connection can serve several threads; each then has
    // its own statement, with its own bindings and row position, for the same text.
    const std::pair<juce::uint64, juce::String> key (getRealThreadId(), sql);

    {
        const juce::ScopedReadLock sl (cacheLock);
        const auto found = statements.find (key);

        if (found != statements.end())
            return found->second.get();
    }

    const juce::ScopedWriteLock sl (cacheLock);
    // No second look is needed after changing locks: the key contains the calling thread, so no
    // other thread can have filled this slot in between.
    auto& slot = statements[key];
    slot = std::make_unique<SqliteStatement> (database, *this, sql);

    addToTrace ("Prepare for first use and retrieve: " + sql);
    return slot.get();
}

void SqliteConnection::addToTrace (const juce::String& text)
{
    if (!traceEnabled)
        return;

    const juce::ScopedLock sl (traceLock);
    ring[ringPosition] = text;
    // Points at the slot to be written next, which is also the oldest entry once the ring has
    // filled.
    ringPosition = (ringPosition + 1) % traceLength;
}

void SqliteConnection::dumpTrace (const juce::String& reason)
{
    if (!traceEnabled)
        return;

    // Creates the log if none is alive and keeps it until the dump is complete; without it the
    // writes below could be dropped.
    const SqlErrorLogger::ScopedReference errorLog;
    const juce::ScopedLock sl (traceLock);

    SqlErrorLogger::write ("CONNECTION TRACE FOR: Events list - dbUri:[" + path + "] - thread:[" +
                           threadName + "]");
    SqlErrorLogger::write ("Trace Output Reason: " + reason);
    SqlErrorLogger::write ("---------------------");

    // Starts at the oldest entry. With a ring of 4 and ringPosition 1, the slots come out as 1, 2,
    // 3, 0. A ring that has not filled yet prints its blank slots first.
    for (int i = 0; i < traceLength; ++i)
        SqlErrorLogger::write (juce::String (i) + ". " + ring[(i + ringPosition) % traceLength]);

    SqlErrorLogger::write ("-");
    SqlErrorLogger::write ("END OF CONNECTION TRACE");
    SqlErrorLogger::write ("-----------------------");
}

juce::String SqliteConnection::describe() const
{
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // The path "/data/main.db" on the message thread gives 'main.db - Message Thread'. Without a
    // separator the search yields -1, so the substring starts at 0 and keeps the whole path.
    return "'" + path.substring (lastSeparator + 1) + " - " + threadName + "'";
}

//==============================================================================
/** Runs the schema steps one after another on a thread of its own. */
class SqlMigrator : public juce::Thread
{
public:
    SqlMigrator (SqliteDB& db, SqliteDB::MigrationProgress progressCallback)
        : juce::Thread ("sv Db Migration"), database (db), progress (std::move (progressCallback))
    {
    }

    ~SqlMigrator() override
    {
        // A step in the middle of its work is not interrupted: it ends in its own time.
        waitForThreadToExit (-1);
    }

    // Follows a chain: find the step that starts at the current version, run it, record its target
    // and look again. With steps 1 to 2 and 2 to 3, a database at version 1 runs both and reports
    // "Complete" at 3, as does one that needs nothing. The first step added wins if two start at
    // the same version, and a step must lead to a different version or the loop would not end. A
    // failure is logged and ends the thread without a finished notice.
    void run() override
    {
        const ConnectionRetirer retirer (database);

        auto version = database.getUserVersion();

        for (;;)
        {
            SqlMigration* next = nullptr;

            for (auto& migration : database.migrations)
            {
                if (migration->fromVersion == version)
                {
                    next = migration.get();
                    break;
                }
            }

            if (next == nullptr)
            {
                notify ("Complete", true);
                return;
            }

            const auto result =
                next->migrate (database, [this] (const juce::String& message) { notify (message, false); });

            if (result.failed())
            {
                database.getConnection()->dumpTrace ("Migration failed.");
                LogEvent ({}, Criticality::error,
                          "Database migration failed. If this error persists please contact support.",
                          sourceName, __LINE__)
                    .withAdditionalData ("From [" + juce::String (next->fromVersion) + "] To: [" +
                                         juce::String (next->toVersion) + "]" +
                                         ". ResultMessage:" + result.getErrorMessage())
                    .post();
                return;
            }

            version = next->toVersion;
            // Recorded after each step, so a later run resumes behind the last step that
            // succeeded. The version is written on the management connection once migrate() has
            // returned; should the program end between the two, the step runs again, so it must
            // bear being repeated.
            const auto written = database.setUserVersion (version);

            if (written.failed())
            {
                LogEvent ({}, Criticality::error,
                          "Updating Db userVersion during migration failed with: " +
                              written.getErrorMessage(),
                          sourceName, __LINE__)
                    .post();
                return;
            }
        }
    }

private:
    SqliteDB& database;
    SqliteDB::MigrationProgress progress;

    // Runs the callback on the migration thread, so a callback that touches the user interface has
    // to pass the message on itself.
    void notify (const juce::String& message, bool finished)
    {
        if (progress != nullptr)
            progress (message, finished);
    }
};

//==============================================================================
SqliteDB::SqliteDB() = default;

SqliteDB::~SqliteDB()
{
    // The migration thread works on this database's connections: it must end first.
    migrator.reset();

    state = State::closing;

    bool hasConnections = false;

    {
        const juce::ScopedReadLock sl (connectionsLock);
        hasConnections = !connections.empty();
    }

    if (hasConnections)
    {
        // Done before the write lock is taken below, because retireConnection() takes the same
        // lock itself. It also leaves a trace if the message thread still had a transaction open.
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
            if (messageManager->isThisTheMessageThread())
                retireConnection (
                    (juce::uint64) (juce::pointer_sized_uint)messageManager->getCurrentMessageThread());

        const juce::ScopedWriteLock sl (connectionsLock);

        for (auto& entry : connections)
            entry.second->close();

        connections.clear();
    }

    // Closed after the per-thread connections.
    managementConnection.reset();
    migrations.clear();

    const juce::ScopedLock sl (queueLock);
    // Threads inside beginTransaction() hold bare pointers to these entries, so they must have
    // finished before the database is destroyed.
    waiters.clear();
}

//==============================================================================
juce::Result SqliteDB::toResult (int resultCode, const juce::String& context, sqlite3* handle)
{
    // A row and the end of a statement are successes of sqlite3_step, not errors. Anything else
    // becomes a message such as "error code 5 statement : database is locked".
    if (resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE)
        return juce::Result::ok();

    return juce::Result::fail ("error code " + juce::String (resultCode) + " " + context + " : " +
                               getErrorMessage (handle));
}

// Takes ownership of the handle and closes a previous management connection. The path is copied
// into the new one, so it must be set before this call. The handle may be null after a failed
// open, which is why users of this connection test it.
void SqliteDB::setManagementConnection (sqlite3* handle)
{
    managementConnection = std::make_unique<SqliteConnection> (*this, handle, "Management Connection", path);
}

// The order matters: the write test comes before the journal mode and the version, both of which
// change the file. If one of those later checks fails, the management connection stays in place
// although the result is a failure.
juce::Result SqliteDB::open (const juce::String& filePath, int initialVersion)
{
    sqlite3* handle = nullptr;
    const auto rc =
        sqlite3_open_v2 (filePath.toRawUTF8(), &handle,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);

    if (rc != SQLITE_OK)
    {
        sqlite3_close_v2 (handle);

        LogEvent ("An error occured whilst opening a database at " + filePath +
                      ". Is Sonivault already open? If this continues to appear, please contact support.",
                  Criticality::error, "database cannot be opened", sourceName, __LINE__)
            .withFilename (filePath)
            .post();

        return juce::Result::fail ("Could not open " + filePath);
    }

    path = filePath;
    setManagementConnection (handle);
    sqlite3_busy_timeout (handle, busyTimeoutMs);
    state = State::openOnFile;

    // SQLite falls back to read-only access when it may not write the file, and still reports
    // success from the open, so this has to be asked separately.
    if (isReadOnly())
    {
        report (Criticality::warning, "database opened in read only: " + filePath, __LINE__);
        return juce::Result::fail (
            "Database opened in read only mode. Check that the application can write to " +
            getFolderPart (filePath));
    }

    // In WAL mode readers carry on while one connection writes. This is also the first real use of
    // the content, as the open itself does not read it; a file that is no database is therefore
    // found out here.
    const auto walResult = execOnMgmntConnection ("PRAGMA journal_mode=WAL");

    if (walResult.failed())
    {
        LogEvent ("An error occured with the database at " + filePath +
                      ". Is Sonivault already open? If this continues to appear, please contact support.",
                  Criticality::error, "database cannot be accessed (corrupt?).", sourceName, __LINE__)
            .withFilename (filePath)
            .post();

        return walResult;
    }

    // Zero is what SQLite reports for a file whose version was never set, so this marks a new
    // database. A version that could not be read is -1 and is left alone.
    if (getUserVersion() == 0)
        setUserVersion (initialVersion);

    return juce::Result::ok();
}

juce::Result SqliteDB::openInMemory (const juce::String& name)
{
    // The name "Main" becomes "file:main?mode=memory&cache=shared". The shared cache lets
    // connections in this process that open the same URI see one database, which lasts while at
    // least one of them is open.
    const auto uri = "file:" + name.toLowerCase() + "?mode=memory&cache=shared";

    sqlite3* handle = nullptr;
    const auto rc = sqlite3_open_v2 (
        uri.toRawUTF8(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);

    // The connection is kept either way, as a failed open still leaves a handle behind.
    const auto previousPath = path;
    path = uri;
    setManagementConnection (handle);

    if (rc != SQLITE_OK)
    {
        path = previousPath;
        return juce::Result::fail ("Could not open in memory database - error code: " + juce::String (rc));
    }

    state = State::openInMemory;
    return juce::Result::ok();
}

// Unlike open(), this writes no initial version, and getConnection() afterwards returns the one
// management connection to all threads. SQLite's own full mutex keeps their calls apart.
juce::Result SqliteDB::openShared (const juce::String& filePath)
{
    sqlite3* handle = nullptr;
    const auto rc =
        sqlite3_open_v2 (filePath.toRawUTF8(), &handle,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);

    // The connection is kept either way, as a failed open still leaves a handle behind.
    path = filePath;
    setManagementConnection (handle);

    if (rc != SQLITE_OK)
        return juce::Result::fail ("Could not open " + filePath + " - error code: " + juce::String (rc));

    sqlite3_busy_timeout (handle, busyTimeoutMs);
    state = State::openOnSharedFile;

    if (isReadOnly())
        return juce::Result::fail ("Database opened in read only mode: " + filePath);

    return execOnMgmntConnection ("PRAGMA journal_mode=WAL");
}

// SQLite answers 1 for read-only, 0 for writable and -1 for an unknown database. Without a
// connection the answer is false too, so false alone does not prove that writing is possible.
bool SqliteDB::isReadOnly() const
{
    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return false;

    return sqlite3_db_readonly (managementConnection->getHandle(), "main") == 1;
}

//==============================================================================
namespace
{
// Bridges SQLite's C callback to the RowCallback whose address is passed as context. A false
// answer becomes 1, which makes sqlite3_exec stop with SQLITE_ABORT, so a callback that ends early
// turns the whole call into a failure.
int execRowCallback (void* context, int numColumns, char** values, char** columnNames)
{
    auto& callback = *static_cast<SqliteDB::RowCallback*> (context);
    return callback (numColumns, values, columnNames) ? 0 : 1;
}
} // namespace

juce::Result SqliteDB::execOnMgmntConnection (const juce::String& sql)
{
    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
    {
        LogEvent ({}, Criticality::error, "Could not perform db management task.", sourceName, __LINE__)
            .withAdditionalData (sql)
            .post();
        return juce::Result::fail ("Management connection null");
    }

    // The second argument selects the overload that does the work. That one fails without logging
    // when there is no connection, which is why this one tests and logs first.
    return execOnMgmntConnection (sql, nullptr);
}

juce::Result SqliteDB::execOnMgmntConnection (const juce::String& sql, RowCallback rowCallback)
{
    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return juce::Result::fail ("No db");

    auto* handle = managementConnection->getHandle();
    char* errorMessage = nullptr;

    // The text may hold several statements separated by semicolons; they run in order up to the
    // first failure. The address of the by-value callback stays valid, since sqlite3_exec returns
    // before the parameter goes away.
    const auto rc = sqlite3_exec (handle, sql.toRawUTF8(), rowCallback != nullptr ? execRowCallback : nullptr,
                                  rowCallback != nullptr ? &rowCallback : nullptr, &errorMessage);

    if (rc != SQLITE_OK)
    {
        const auto text =
            errorMessage != nullptr ? juce::String::fromUTF8 (errorMessage) : getErrorMessage (handle);

        LogEvent ("DB setup failed", Criticality::error, "execOnMgmntConnection failed with [" + text + "]",
                  sourceName, __LINE__)
            .post();
    }

    // The message is allocated by SQLite and must be released by it; freeing null does nothing.
    sqlite3_free (errorMessage);
    return toResult (rc, sql, handle);
}

// Stores the statements for connections made later and applies them to the management connection
// now. Per-thread connections that already exist do not receive them, so call this before other
// threads start work. A failure does not stop the remaining statements, and the first one is
// returned.
juce::Result SqliteDB::setConnectionPragmas (const juce::StringArray& statements)
{
    {
        const juce::ScopedWriteLock sl (connectionsLock);
        connectionPragmas = statements;
    }

    auto result = juce::Result::ok();

    for (auto& statement : statements)
    {
        const auto applied = execOnMgmntConnection (statement);

        if (result.wasOk() && applied.failed())
            result = applied;
    }

    return result;
}

// Answers -1 when the version cannot be read, which keeps a failure apart from 0, the value of a
// database that never had one.
int SqliteDB::getUserVersion()
{
    int version = -1;

    const auto result = execOnMgmntConnection ("PRAGMA user_version",
                                               [&version] (int numColumns, char** values, char**)
                                               {
                                                   if (numColumns != 1 || values[0] == nullptr)
                                                       return false;

                                                   version = (int)std::atol (values[0]);
                                                   return true;
                                               });

    return result.failed() ? -1 : version;
}

juce::Result SqliteDB::setUserVersion (int version)
{
    return execOnMgmntConnection ("PRAGMA user_version=" + juce::String (version));
}

//==============================================================================
juce::uint64 SqliteDB::getCurrentThreadKey()
{
    // A worker holding the message manager lock gets the message thread's key, and so its
    // connection. The message thread cannot run meanwhile, so the two do not use it at once, and
    // the worker sees what the message thread has not yet committed.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->isThisTheMessageThread() ||
            messageManager->currentThreadHasLockedMessageManager())
            return (juce::uint64) (juce::pointer_sized_uint)messageManager->getCurrentMessageThread();

    return getRealThreadId();
}

// Does not return null: if a connection cannot be opened, the object still comes back and its
// statements fail when stepped. A first call from a thread opens the file again, which costs more
// than the look-up that later calls need.
SqliteConnection* SqliteDB::getConnection()
{
    if (state == State::notOpen || state == State::closing)
        report (Criticality::error, "DB unable to create connection.", __LINE__);

    // Every thread shares the one in-memory (or shared file) connection, which is why it is
    // fully mutexed.
    if ((state == State::openInMemory || state == State::openOnSharedFile) && managementConnection != nullptr)
        return managementConnection.get();

    const auto key = getCurrentThreadKey();

    {
        const juce::ScopedReadLock sl (connectionsLock);
        const auto found = connections.find (key);

        if (found != connections.end())
            return found->second.get();
    }

    auto connection = createConnection();

    const juce::ScopedWriteLock sl (connectionsLock);
    auto& slot = connections[key];

    // Another thread of the same key (one holding the message manager lock) may have been
    // quicker; its connection may be in use already, so it stays and this one is dropped.
    if (slot == nullptr)
        slot = std::move (connection);

    return slot.get();
}

// Opens without SQLITE_OPEN_CREATE, so a file that has disappeared gives an error rather than a
// new empty database. On failure the connection object is made all the same, around whatever
// handle SQLite left.
std::unique_ptr<SqliteConnection> SqliteDB::createConnection()
{
    sqlite3* handle = nullptr;
    const auto rc = sqlite3_open_v2 (path.toRawUTF8(), &handle,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);

    if (rc != SQLITE_OK)
    {
        juce::String details ("Error Code " + juce::String (rc));

        if (handle == nullptr)
            details << ", connHandle == nullptr";

        details << ", Error Message:" << getErrorMessage (handle);

        LogEvent ({}, Criticality::error, "Could not open database with URI: " + path, sourceName, __LINE__)
            .withAdditionalData (details)
            .post();
    }

    auto connection = std::make_unique<SqliteConnection> (*this, handle, getCurrentThreadName(), path);
    connection->addToTrace ("Created Connection");

    if (handle != nullptr)
    {
        sqlite3_busy_timeout (handle, busyTimeoutMs);

        juce::StringArray pragmas;

        {
            const juce::ScopedReadLock sl (connectionsLock);
            // Copied so that the lock is not held while the statements run on the new connection.
            // One that fails is logged and the rest are still applied.
            pragmas = connectionPragmas;
        }

        for (auto& pragma : pragmas)
        {
            char* errorMessage = nullptr;

            if (sqlite3_exec (handle, pragma.toRawUTF8(), nullptr, nullptr, &errorMessage) != SQLITE_OK)
                LogEvent ({}, Criticality::error, "Could not apply a connection setting", sourceName,
                          __LINE__)
                    .withAdditionalData (pragma + " " +
                                         juce::String::fromUTF8 (errorMessage != nullptr ? errorMessage : ""))
                    .post();

            sqlite3_free (errorMessage);
        }
    }

    return connection;
}

// Closes the connection kept under a thread's key, along with its statements, so the thread must
// have no statement pointer left in use. If that thread needs the database again, getConnection()
// opens a new one.
void SqliteDB::retireConnection (juce::uint64 threadId)
{
    {
        const juce::ScopedReadLock sl (connectionsLock);

        if (connections.find (threadId) == connections.end())
            return;
    }

    // The first look, under the read lock, spares threads without a connection the write lock.
    // Another caller may retire the same one between the locks, so it is looked up again. It is
    // taken out of the map under the lock and closed after it, so a slow close holds up no one.
    std::unique_ptr<SqliteConnection> retired;

    {
        const juce::ScopedWriteLock sl (connectionsLock);
        const auto found = connections.find (threadId);

        if (found == connections.end())
            return;

        retired = std::move (found->second);
        connections.erase (found);
    }

    if (retired->inTransaction)
        retired->dumpTrace ("This connection was retired with an open transaction.");

    retired->close();
}

// A statement running on that connection ends with SQLITE_INTERRUPT, which step() reports as a
// failure. It finds nothing for in-memory and shared-file databases, nor for a worker using the
// message thread's connection under its lock, since neither has an entry under the worker's id.
void SqliteDB::interruptConnection (juce::Thread::ThreadID thread)
{
    // Under the read lock the connection cannot be retired, and so closed, while it is interrupted.
    const juce::ScopedReadLock sl (connectionsLock);
    const auto found = connections.find ((juce::uint64) (juce::pointer_sized_uint)thread);

    if (found != connections.end() && found->second->getHandle() != nullptr)
        sqlite3_interrupt (found->second->getHandle());
}

// Looks at the per-thread connections, so a transaction on the management connection of an
// in-memory or shared-file database is not counted.
int SqliteDB::countOpenTransactions() const
{
    const juce::ScopedReadLock sl (connectionsLock);

    int count = 0;

    for (auto& entry : connections)
        if (entry.second->inTransaction)
            ++count;

    return count;
}

int SqliteDB::countConnections() const
{
    const juce::ScopedReadLock sl (connectionsLock);
    return (int)connections.size();
}

SqliteStatement* SqliteDB::prepare (const juce::String& sql)
{
    return getConnection()->prepare (sql);
}

// SQLite keeps this number per connection. With one connection per thread, inserts elsewhere do
// not change it; on a shared connection they do, so read it before the transaction ends. Without a
// handle it is 0.
juce::int64 SqliteDB::lastInsertRowId()
{
    auto* handle = getConnection()->getHandle();
    return handle != nullptr ? sqlite3_last_insert_rowid (handle) : 0;
}

//==============================================================================
bool SqliteDB::tryTakeTransactionLock() noexcept
{
    // The exchange overwrites this variable when it fails, so it has to be fresh for each try.
    bool expected = false;
    return transactionLockHeld.compare_exchange_strong (expected, true);
}

// Joins the end of the queue and returns once this thread has the transaction lock; there is no
// time limit, just reports while it waits. The queue entry stays in front for as long as the
// transaction is open and is removed by endTransaction(). Call that after true and not after
// false.
bool SqliteDB::beginTransaction()
{
    const auto ownName = getCurrentThreadName();
    auto* connection = getConnection();

    // Transactions do not nest. The answer is false with nothing queued, so the caller's work
    // becomes part of the transaction already open, and whoever began that one ends it.
    if (connection->inTransaction)
        return false;

    TransactionWaiter* ownEntry = nullptr;
    bool holdsLock = false;

    {
        const juce::ScopedLock sl (queueLock);

        auto waiter = std::make_unique<TransactionWaiter>();
        waiter->threadId = getRealThreadId();
        waiter->threadName = ownName;
        waiter->connection = connection;
        // The bare pointer stays valid while waiting: the queue owns the entry and drops it from
        // the front when its turn ends.
        ownEntry = waiter.get();
        waiters.push_back (std::move (waiter));

        // Joining and releasing both happen under the queue lock, so a wake-up cannot be missed.
        // Either the queue was empty and the lock is tried here, or the thread ahead finds this
        // entry when it leaves and signals it.
        if (waiters.size() == 1)
        {
            holdsLock = tryTakeTransactionLock();

            if (!holdsLock)
                report (Criticality::warning, "Could not obtain transaction lock despite queue being empty.",
                        __LINE__);
        }
    }

    for (int pass = 1; !holdsLock; ++pass)
    {
        // Pass 4 comes after three waits without the lock and writes the full report with both
        // traces. Passes 8, 12 and so on add one short warning each, and the three passes between
        // them are silent.
        if (pass >= 4 && pass % 4 == 0)
        {
            SqliteConnection* blocking = nullptr;
            juce::String holder;

            {
                const juce::ScopedLock sl (queueLock);
                blocking = waiters.front()->connection;
                holder = lockHolderName;
            }

            if (pass == 4)
            {
                report (Criticality::error,
                        "A database operation has taken longer than expected, the system will retry. If this "
                        "happens often "
                        "please contact support. \nBlocking worker: " +
                            blocking->describe(),
                        __LINE__);
                report (Criticality::warning,
                        "Failed to obtain transaction lock for [" + ownName +
                            "] after 30s, thread with lock at point of failure was: [" + holder + "].",
                        __LINE__);
                blocking->dumpTrace (
                    "Blocking connection! This connection is hogging the DB and causing others to wait.");
                connection->dumpTrace ("For reference, this is the connection being blocked");
            }
            else
            {
                report (Criticality::warning,
                        "Failed to obtain transaction lock for [" + ownName + "] still blocked after " +
                            juce::String (pass) + " retries. thread with lock at point of failure was: [" +
                            holder + "].",
                        __LINE__);
            }
        }

        // A wait that times out just starts the next pass. The signal comes after the lock flag
        // was cleared, so the thread that is woken finds it free to take.
        if (ownEntry->wakeUp.wait (transactionWaitSliceMs.load()))
            holdsLock = tryTakeTransactionLock();
    }

    {
        const juce::ScopedLock sl (queueLock);
        lockHolderName = ownName;
    }

    const auto rc = sqlite3_exec (connection->getHandle(), "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    const auto result = toResult (rc, "BEGIN TRANSACTION", connection->getHandle());
    connection->addToTrace ("BEGIN TRANSACTION");

    if (result.failed())
    {
        // The place in the queue must be given up here too, because a caller that receives false
        // does not call endTransaction(), and the threads behind would wait for ever.
        releaseTransactionLockAndWakeNext (*connection, getRealThreadId());
        return false;
    }

    connection->inTransaction = true;
    // Changed while the transaction lock is held. Successful begins count up by one, and
    // endTransaction() puts -1 here when the transaction is over.
    openTransactionNumber = ++transactionCounter;
    return true;
}

// Call it on the thread whose beginTransaction() answered true. The result tells whether the
// commit or rollback worked; the queue moves on in either case, so a failed commit must not be
// ended a second time.
juce::Result SqliteDB::endTransaction (bool rollback)
{
    const auto threadId = getRealThreadId();
    auto* connection = getConnection();
    auto* handle = connection->getHandle();

    // In SQLite, END TRANSACTION is another name for COMMIT.
    const juce::String text (rollback ? "ROLLBACK TRANSACTION" : "END TRANSACTION");
    const auto rc = sqlite3_exec (handle, text.toRawUTF8(), nullptr, nullptr, nullptr);
    auto result = toResult (rc, text, handle);

    connection->addToTrace (text);
    connection->inTransaction = false;
    openTransactionNumber = -1;

    if (result.failed())
    {
        const auto message =
            "Transaction did not end cleanly, result ignored, potential undefined behaviour. " +
            result.getErrorMessage();
        report (Criticality::error, message, __LINE__);
        connection->dumpTrace (message);

        // A commit that failed leaves SQLite's transaction open, and with it the write lock that
        // every other connection waits for: its work is lost either way, so give the lock back.
        if (handle != nullptr && sqlite3_get_autocommit (handle) == 0)
            sqlite3_exec (handle, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    }

    // The handshake with checkpoint(): 0 means no request, 1 requested and 2 granted. A request
    // that is waiting is granted here, and this thread then sleeps until checkpoint() sets 0. It
    // still holds the transaction lock meanwhile, so no other transaction can begin. Without a
    // request the exchange fails and nothing is waited for.
    int expected = 1;

    if (checkpointState.compare_exchange_strong (expected, 2))
        while (checkpointState.load() == 2)
            juce::Thread::sleep (100);

    releaseTransactionLockAndWakeNext (*connection, threadId);
    return result;
}

// The last act of a transaction. The front entry is removed even if another thread's id stands in
// it; that case is merely written to the trace.
void SqliteDB::releaseTransactionLockAndWakeNext (SqliteConnection& connection, juce::uint64 threadId)
{
    const juce::ScopedLock sl (queueLock);

    if (waiters.empty())
    {
        report (Criticality::error, "Transaction queue empty when ending transaction", __LINE__);
        connection.dumpTrace ("Transaction queue empty when ending transaction");
        return;
    }

    if (waiters.front()->threadId != threadId)
        connection.dumpTrace ("Transaction closed by wrong thread. Thread that started the transaction : " +
                              waiters.front()->threadName +
                              "Thread that is ending the transaction: " + getCurrentThreadName());

    waiters.pop_front();
    lockHolderName = "Lock surrendered";
    // Cleared before the signal below: the woken thread tries the flag once and would go back to
    // waiting if it still found it set.
    transactionLockHeld = false;

    if (!waiters.empty())
        waiters.front()->wakeUp.signal();
}

// Includes the thread whose transaction is open, so 1 means one transaction at work and nobody
// behind it.
int SqliteDB::countTransactionWaiters() const
{
    const juce::ScopedLock sl (queueLock);
    return (int)waiters.size();
}

// The passive kind copies what it can without waiting for readers or writers; the truncating kind
// waits for them and then cuts the log to zero length.
bool SqliteDB::runCheckpoint (bool truncate)
{
    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return false;

    int framesInLog = 0, framesCheckpointed = 0;
    const auto rc = sqlite3_wal_checkpoint_v2 (
        managementConnection->getHandle(), "main",
        truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &framesInLog, &framesCheckpointed);

    // SQLite can report success after a partial copy: 100 frames in the log with 80 copied answers
    // false here. A database without a write-ahead log gives -1 for both counts, which passes as
    // success.
    return rc == SQLITE_OK && framesInLog == framesCheckpointed;
}

// Runs at once when no transaction is open or queued; otherwise it asks the open one to pause at
// its end, and gives up after 5 seconds. Calling it inside the thread's own transaction cannot
// work, because the end that would grant it lies behind this call.
bool SqliteDB::checkpoint (bool truncate)
{
    const auto start = juce::Time::getMillisecondCounter();

    {
        const juce::ScopedLock sl (queueLock);

        // Nothing can begin while the queue lock is held, so the checkpoint runs undisturbed.
        if (waiters.empty())
            return runCheckpoint (truncate);

        int expected = 0;

        // Fails when another thread's checkpoint is already requested or running; there is room
        // for one request, so this caller gets false without waiting.
        if (!checkpointState.compare_exchange_strong (expected, 1))
            return false;
    }

    for (bool first = true; checkpointState.load() != 2; first = false)
    {
        // The counter is an unsigned 32-bit number, so the difference stays right when it wraps:
        // from 4294967290 to 10 gives 16 ms.
        if (juce::Time::getMillisecondCounter() - start >= 5000)
        {
            int expected = 1;

            // The transaction may have granted the checkpoint at the last moment: honour it.
            if (checkpointState.compare_exchange_strong (expected, 0))
                return false;

            break;
        }

        // The first round merely yields, for a transaction that is just ending; later rounds look
        // every 20 ms.
        juce::Thread::sleep (first ? 0 : 20);
    }

    const auto success = runCheckpoint (truncate);
    // Lets the ending transaction go on: it sleeps in endTransaction() until the state leaves 2.
    // This has to come after the checkpoint, or a new transaction could begin in the middle of it.
    checkpointState = 0;
    return success;
}

//==============================================================================
juce::StringArray SqliteDB::getColumnNames()
{
    juce::StringArray names;

    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return names;

    sqlite3_stmt* statement = nullptr;

    if (sqlite3_prepare_v2 (managementConnection->getHandle(), "pragma table_info(\"audio_attributes\")", -1,
                            &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize (statement);
        return names;
    }

    for (;;)
    {
        const auto rc = sqlite3_step (statement);

        if (rc == SQLITE_ROW)
        {
            names.add (
                juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 1))));
            continue;
        }

        if (rc != SQLITE_DONE)
            LogEvent ({}, Criticality::warning, "unexpected error in getColumnNames", sourceName, __LINE__)
                .post();

        break;
    }

    sqlite3_finalize (statement);
    return names;
}

// Add the steps before startMigration(), whose thread walks this list without a lock. Their order
// matters just when two start at the same version.
void SqliteDB::addMigration (std::unique_ptr<SqlMigration> migration)
{
    if (migration != nullptr)
        migrations.push_back (std::move (migration));
}

// With the database at version 3, steps leading to 2 and 3 do not count and one leading to 4 does.
// A version that cannot be read is -1, so a step to a version of 0 or above then counts as needed.
bool SqliteDB::needsMigration()
{
    const auto version = getUserVersion();

    for (auto& migration : migrations)
        if (migration->toVersion > version)
            return true;

    return false;
}

// True when no step leads to the database's version or beyond: with a latest target of 5, version
// 7 is newer and 5 is not. Version 1 does not count as newer, even when there are no steps.
bool SqliteDB::isNewerThanMigrations()
{
    const auto version = getUserVersion();

    if (version == 1)
        return false;

    for (auto& migration : migrations)
        if (migration->toVersion >= version)
            return false;

    return true;
}

int SqliteDB::getLatestMigrationVersion() const
{
    int latest = -1;

    for (auto& migration : migrations)
        latest = juce::jmax (latest, migration->toVersion);

    return latest;
}

bool SqliteDB::startMigration (MigrationProgress progress)
{
    // Destroying the earlier migrator waits for its thread, so two migrations do not run at once.
    // For the same reason this must not be called from the progress callback, which runs on the
    // thread being waited for.
    migrator.reset();
    migrator = std::make_unique<SqlMigrator> (*this, std::move (progress));
    return migrator->startThread();
}

// Waits for the remaining steps as well, not just the current one, because the migration thread is
// not asked to stop. The same rule about the progress callback holds here.
void SqliteDB::waitForMigrationToEnd()
{
    migrator.reset();
}

//==============================================================================
namespace
{
/** About 1 MB of the default page size: short enough that a stop request is noticed within a
    few milliseconds, long enough that the steps cost nothing.
*/
constexpr int backupPagesPerStep = 256;

/** A busy or locked destination is retried this often, 10 ms apart, before the copy fails. */
constexpr int backupBusyRetries = 500;

/** Pinning the snapshot is not asked to stop, so it must not wait long for a busy file. */
constexpr int backupSourceBusyTimeoutMs = 1000;

/**
    Copies "main" of one connection into another with SQLite's online backup, a step of pages at
    a time, asking shouldStop (when set) before each step. A source that is written between steps
    through another connection makes SQLite start over, unless the caller pins the source to one
    snapshot with an open read transaction.
*/
juce::Result copyDatabase (sqlite3* from, sqlite3* to, const juce::String& failureText,
                           const std::function<bool()>& shouldStop)
{
    // When the backup cannot start, SQLite leaves the error on the destination connection, so the
    // code is taken from there.
    auto* backup = sqlite3_backup_init (to, "main", from, "main");

    if (backup == nullptr)
        return juce::Result::fail (failureText + juce::String (sqlite3_errcode (to)));

    int rc = SQLITE_OK;
    int busyRetries = 0;
    bool stopped = false;

    for (;;)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            stopped = true;
            break;
        }

        rc = sqlite3_backup_step (backup, backupPagesPerStep);

        // The count runs over the whole copy and is not reset after a good step. Up to 499 pauses
        // of 10 ms, about 5 seconds, are allowed in all; the 500th busy answer ends the copy.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busyRetries < backupBusyRetries)
        {
            sqlite3_sleep (10);
            continue;
        }

        // SQLITE_OK means that pages remain, so the loop goes on. SQLITE_DONE leaves it as an
        // error does, and the two are told apart below.
        if (rc != SQLITE_OK)
            break;
    }

    // Needed on every way out, since it releases the backup and the locks it holds. An unfinished
    // copy is rolled back and can still give SQLITE_OK here, so the stop flag and the step's own
    // code are examined first.
    const auto finished = sqlite3_backup_finish (backup);

    if (stopped)
        return juce::Result::fail (failureText + juce::String (SQLITE_INTERRUPT) + " (stopped)");

    if (rc != SQLITE_DONE)
        return juce::Result::fail (failureText + juce::String (rc));

    if (finished != SQLITE_OK)
        return juce::Result::fail (failureText + juce::String (finished));

    return juce::Result::ok();
}
} // namespace

// Replaces the content of a database already at that path. shouldStop is asked on the calling
// thread before each step, and a stop counts as a failure of the copy.
juce::Result SqliteDB::backupToDisk (const juce::String& filePath, const std::function<bool()>& shouldStop)
{
    const juce::String failureText ("backupToDisk failed with error code ");

    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return juce::Result::fail (failureText + juce::String (SQLITE_MISUSE));

    sqlite3* file = nullptr;
    const auto rc =
        sqlite3_open_v2 (filePath.toRawUTF8(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

    if (rc != SQLITE_OK)
    {
        sqlite3_close_v2 (file);
        return juce::Result::fail (failureText + juce::String (rc));
    }

    juce::Result result = juce::Result::ok();

    // Just a database opened with open() gets a source connection of its own; one opened with
    // openShared() is copied through the management connection, like an in-memory one.
    if (state == State::openOnFile)
    {
        // A connection of its own, which no other thread uses, holding one read transaction for
        // the whole copy: the copy is of one moment and never starts over, however much the
        // other connections write meanwhile (in WAL mode they are not held up).
        sqlite3* source = nullptr;
        const auto opened =
            sqlite3_open_v2 (path.toRawUTF8(), &source, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);

        if (opened == SQLITE_OK)
        {
            sqlite3_busy_timeout (source, backupSourceBusyTimeoutMs);
            // BEGIN alone takes no snapshot; the first read does, so a small query has to follow
            // it.
            const auto pinned = sqlite3_exec (source, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr,
                                              nullptr, nullptr);

            result = pinned == SQLITE_OK ? copyDatabase (source, file, failureText, shouldStop)
                                         : juce::Result::fail (failureText + juce::String (pinned));

            // Ends the read transaction, including one whose BEGIN worked but whose query failed.
            sqlite3_exec (source, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        else
        {
            result = juce::Result::fail (failureText + juce::String (opened));
        }

        sqlite3_close_v2 (source);
    }
    else
    {
        // An in-memory database: its connections share one cache, whose writes the copy follows.
        result = copyDatabase (managementConnection->getHandle(), file, failureText, shouldStop);
    }

    sqlite3_close_v2 (file);
    return result;
}

juce::Result SqliteDB::restoreFromDisk (const juce::String& filePath)
{
    if (managementConnection == nullptr || managementConnection->getHandle() == nullptr)
        return juce::Result::fail ("restoreFromDisk failed with error code " + juce::String (SQLITE_MISUSE));

    sqlite3* file = nullptr;
    auto rc =
        sqlite3_open_v2 (filePath.toRawUTF8(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

    // Copies in the other direction, over the content of the open database. The version number is
    // part of that content, so getUserVersion() gives the file's version afterwards. The empty
    // function means that the copy cannot be stopped.
    auto result = rc == SQLITE_OK
                      ? copyDatabase (file, managementConnection->getHandle(),
                                      "restoreFromDisk failed with error code ", {})
                      : juce::Result::fail ("restoreFromDisk failed with error code " + juce::String (rc));

    sqlite3_close_v2 (file);
    return result;
}

//==============================================================================
SqliteTableSpec::SqliteTableSpec (SqliteDB& databaseToUse, const juce::String& name)
    : database (databaseToUse), tableName (name)
{
}

// Columns appear in the table in the order of these calls. Name and type go into the SQL unquoted:
// "NAME", "TEXT" and true give "NAME TEXT NOT NULL".
void SqliteTableSpec::addColumn (const juce::String& name, const juce::String& type, bool notNull)
{
    definitions.add (name + " " + type + (notNull ? " NOT NULL" : ""));
}

// Shares the list with the columns, and SQL wants table constraints behind them, so add the
// columns first.
void SqliteTableSpec::addConstraint (const juce::String& text)
{
    definitions.add (text);
}

// With table T and the column above, the text is "BEGIN TRANSACTION; CREATE TABLE IF NOT EXISTS
// T(NAME TEXT NOT NULL); COMMIT;". A table that already exists is left as it is, even if its
// columns differ; those need addColumnToTable().
juce::String SqliteTableSpec::getCreateStatement() const
{
    return "BEGIN TRANSACTION; CREATE TABLE IF NOT EXISTS " + tableName + "(" +
           definitions.joinIntoString (",") + ")" + (withoutRowId ? " WITHOUT ROWID" : "") + "; COMMIT;";
}

// The statement brings its own BEGIN, so the management connection must not have a transaction
// open when this is called: SQLite would refuse the inner one.
juce::Result SqliteTableSpec::create()
{
    const auto sql = getCreateStatement();
    auto* connection = database.getManagementConnection();
    auto* handle = connection != nullptr ? connection->getHandle() : nullptr;

    if (handle == nullptr)
        return juce::Result::fail ("Management connection null");

    char* errorMessage = nullptr;
    const auto rc = sqlite3_exec (handle, sql.toRawUTF8(), nullptr, nullptr, &errorMessage);

    if (rc != SQLITE_OK)
    {
        const auto text =
            errorMessage != nullptr ? juce::String::fromUTF8 (errorMessage) : getErrorMessage (handle);

        LogEvent ("DB setup failed", Criticality::error, "Table create failed with [" + text + "]",
                  sourceName, __LINE__)
            .post();

        // The failed statement leaves its transaction open; nothing else may run inside it.
        if (sqlite3_get_autocommit (handle) == 0)
            sqlite3_exec (handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    sqlite3_free (errorMessage);
    return SqliteDB::toResult (rc, sql, handle);
}

// Column NAME of table T gets the index T_idx_NAME, and an existing index of that name is kept.
// The result is not passed on; a failure shows up in the log event of execOnMgmntConnection().
void SqliteTableSpec::createIndex (const juce::String& column)
{
    database.execOnMgmntConnection ("CREATE INDEX IF NOT EXISTS " + tableName + "_idx_" + column + " ON " +
                                    tableName + "(" + column + ")");
}

// SQLite refuses a column that already exists and has no "if not exists" form for this. The error
// is dropped, so the call can be repeated, but the caller does not learn of other failures either.
void SqliteTableSpec::addColumnToTable (const juce::String& name, const juce::String& type)
{
    if (auto* connection = database.getManagementConnection())
        if (connection->getHandle() != nullptr)
            sqlite3_exec (connection->getHandle(),
                          ("ALTER TABLE " + tableName + " ADD COLUMN " + name + " " + type).toRawUTF8(),
                          nullptr, nullptr, nullptr);
}

// Removes the table with its rows and indexes. A missing table is an error to SQLite, which is
// ignored here.
void SqliteTableSpec::drop()
{
    if (auto* connection = database.getManagementConnection())
        if (connection->getHandle() != nullptr)
            sqlite3_exec (connection->getHandle(), ("DROP TABLE " + tableName).toRawUTF8(), nullptr, nullptr,
                          nullptr);
}

//==============================================================================
void IdListChunks::forEach (SqliteDB& database, const std::vector<juce::int64>& ids,
                            const std::function<juce::String (const juce::String&)>& sqlFor, int firstIdIndex,
                            const std::function<void (SqliteStatement&)>& bindOthers,
                            const std::function<void (SqliteStatement&)>& readRow)
{
    // An empty list runs no statement at all. The ids are taken in slices, so with an IN list an
    // id repeated within a slice gives its rows once, while one repeated in another slice gives
    // them again.
    for (size_t start = 0; start < ids.size(); start += (size_t)maxIdsPerStatement)
    {
        const auto count = (int)std::min (ids.size() - start, (size_t)maxIdsPerStatement);
        // Rounding up to three sizes keeps the number of different SQL texts, and so of cached
        // statements, small: 5 ids use 16 placeholders and 100 use 128.
        const auto padded = count <= 16 ? 16 : (count <= 128 ? 128 : maxIdsPerStatement);

        juce::String placeholders;
        placeholders.preallocateBytes ((size_t)padded * 2);

        for (int i = 0; i < padded; ++i)
            placeholders << (i == 0 ? "?" : ",?");

        // The statement is shared through the cache, so readRow must not start the same query on
        // this thread while rows are still coming.
        auto* statement = database.prepare (sqlFor (placeholders));
        StatementResetter resetter (statement);

        if (bindOthers != nullptr)
            bindOthers (*statement);

        // Unused places get NULL, which matches nothing in "x IN (...)"; in a NOT IN list it would
        // make the test fail for all rows. The ids take consecutive numbers: with one other
        // parameter in front, firstIdIndex is 2 and 16 places end at 17. Parameters behind the
        // list would shift with its size, so the others belong in front.
        for (int i = 0; i < padded; ++i)
        {
            if (i < count)
                statement->bindInt64 (firstIdIndex + i, ids[start + (size_t)i]);
            else
                statement->bindNull (firstIdIndex + i);
        }

        // The end of the rows also answers true, so done is tested before readRow gets to see the
        // statement.
        while (statement->step() && !statement->done)
            readRow (*statement);
    }
}
