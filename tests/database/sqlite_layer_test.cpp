// The SQLite access layer: files and in-memory databases, per-thread connections, cached
// statements and their failures, transactions served in arrival order, checkpoints, table
// helpers, migrations and backups.

#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
/** A worker thread that runs a function with its own connection, retired when it ends. */
class DatabaseThread : public juce::Thread
{
public:
    // Building the object does not start it: each test calls startThread() when its shared state
    // is ready. The database is held by reference and has to outlive the thread.
    DatabaseThread (const juce::String& name, SqliteDB& db, std::function<void()> work)
        : juce::Thread (name), database (db), job (std::move (work))
    {
    }

    // Asks the thread to exit and waits up to a minute for run() to return. The jobs capture the
    // test's locals by reference, so what they use has to be declared before the thread, which is
    // then destroyed first.
    ~DatabaseThread() override { stopThread (60000); }

    void run() override
    {
        // Lives on the worker's own stack, so its destructor runs on this thread after job() has
        // returned and the job's statements and transactions have gone out of scope. Connections
        // belong to the current thread, so another thread could not do this in its place.
        const ConnectionRetirer retirer (database);
        job();
    }

private:
    SqliteDB& database;
    std::function<void()> job;
};

// In-memory databases opened under one name share their data. A fresh uuid in each name keeps
// tests from seeing each other's tables, and a test that wants sharing calls this once and reuses
// the result.
juce::String uniqueName()
{
    return "test-" + juce::Uuid().toString();
}

/** Runs fixed SQL on the calling thread's connection and says whether every statement worked. */
bool run (SqliteDB& database, const juce::String& sql)
{
    // The cache hands out the same statement object for the same text on the same thread, so it
    // must be reset on every way out. The resetter does that even on the early return below.
    auto* statement = database.prepare (sql);
    StatementResetter resetter (statement);

    // step() returns true both for a row and for the end, and only done tells them apart. An
    // insert succeeds on its first step with done set; a select of two rows takes three steps, the
    // first two of them skipped over here.
    while (statement->step())
        if (statement->done)
            return true;

    // Reached only when step() returned false, which covers a failure while running as well as SQL
    // that did not compile.
    return false;
}

// The table name is pasted into the SQL, so it must be a plain identifier. A failure gives -1,
// which a test can tell from the 0 of an empty table.
juce::int64 countRows (SqliteDB& database, const juce::String& table)
{
    auto* statement = database.prepare ("select count(*) from " + table);
    StatementResetter resetter (statement);
    return statement->step() && !statement->done ? statement->getInt64 (0) : -1;
}

// GoogleTest builds a new fixture for each test, so each has its own folder. The folder is a
// member and outlives the locals of the test body, so databases declared there are closed before
// it goes away.
class SqliteFileTest : public ::testing::Test
{
protected:
    juce::String pathOf (const juce::String& name) const { return (folder / name).getFullPathName(); }

    svtest::TempFolder folder;
};
} // namespace

//==============================================================================
TEST_F (SqliteFileTest, NewFileIsOpenedInWalModeWithTheInitialVersion)
{
    {
        // The inner scope closes this database before the same file is opened again below.
        SqliteDB database;
        ASSERT_TRUE (database.open (pathOf ("new.db"), 3).wasOk());
        EXPECT_EQ (database.getState(), SqliteDB::State::openOnFile);
        EXPECT_EQ (database.getUserVersion(), 3);

        juce::String journalMode;
        database.execOnMgmntConnection ("PRAGMA journal_mode",
                                        [&] (int, char** values, char**)
                                        {
                                            journalMode = values[0];
                                            return true;
                                        });
        EXPECT_EQ (journalMode, "wal");

        // 7 differs from the 3 passed to both open() calls, so reading it back later proves that
        // the second open() did not write its initial version over the stored one.
        ASSERT_TRUE (database.setUserVersion (7).wasOk());
    }

    // An existing version is left alone.
    SqliteDB again;
    ASSERT_TRUE (again.open (pathOf ("new.db"), 3).wasOk());
    EXPECT_EQ (again.getUserVersion(), 7);
}

TEST_F (SqliteFileTest, ReadOnlyFileStaysReadableButOpeningFails)
{
    {
        SqliteDB database;
        ASSERT_TRUE (database.open (pathOf ("locked.db"), 1).wasOk());
        ASSERT_TRUE (database.execOnMgmntConnection ("create table t(x); insert into t values (42)").wasOk());
        // Moves the row out of the write-ahead log into the main file while it can still be
        // written. The read at the end of the test then does not depend on a log that a read-only
        // folder may not allow SQLite to use.
        ASSERT_TRUE (database.checkpoint (true));
    }

    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";

    ::chmod (pathOf ("locked.db").toRawUTF8(), 0444);
    ::chmod (folder.get().getFullPathName().toRawUTF8(), 0555);

    SqliteDB database;
    // File and folder are both read-only at this point, so SQLite can neither write the database
    // nor create its log files beside it. The folder gets its permissions back right after this
    // call, before any expectation, so that it can be cleaned up whatever the outcome.
    const auto result = database.open (pathOf ("locked.db"), 1);

    ::chmod (folder.get().getFullPathName().toRawUTF8(), 0755);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Database opened in read only mode"))
        << result.getErrorMessage();
    // A failed result does not mean a closed database here: the state is openOnFile and queries
    // work. A caller that needs to tell this case from a real failure has to look at the state or
    // at isReadOnly().
    EXPECT_EQ (database.getState(), SqliteDB::State::openOnFile);
    EXPECT_TRUE (database.isReadOnly());

    // Starts at a value the table does not hold, so a callback that is never reached shows up as a
    // mismatch.
    int value = 0;
    database.execOnMgmntConnection ("select x from t",
                                    [&value] (int, char** values, char**)
                                    {
                                        value = std::atoi (values[0]);
                                        return true;
                                    });
    EXPECT_EQ (value, 42);
}

TEST (SqliteDatabase, WithoutAConnectionTheVersionIsUnknown)
{
    SqliteDB database;
    // -1 stands apart from 0, the version SQLite gives a file whose version was never set.
    EXPECT_EQ (database.getUserVersion(), -1);
    EXPECT_TRUE (
        database.execOnMgmntConnection ("select 1", [] (int, char**, char**) { return true; }).failed());
}

TEST (SqliteDatabase, ErrorsCarryTheCodeTheContextAndSqlitesMessage)
{
    // SQLITE_ROW and SQLITE_DONE are the normal outcomes of a step, so they count as success along
    // with SQLITE_OK.
    EXPECT_TRUE (SqliteDB::toResult (SQLITE_OK, "x", nullptr).wasOk());
    EXPECT_TRUE (SqliteDB::toResult (SQLITE_ROW, "x", nullptr).wasOk());
    EXPECT_TRUE (SqliteDB::toResult (SQLITE_DONE, "x", nullptr).wasOk());

    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());
    // With no context given, the SQL itself takes that place in the message, between SQLite's code
    // (1, its general error) and SQLite's own text.
    const auto result = database.execOnMgmntConnection ("select * from missing_table");
    EXPECT_EQ (result.getErrorMessage(),
               "error code 1 select * from missing_table : no such table: missing_table");
}

//==============================================================================
TEST_F (SqliteFileTest, EachThreadHasItsOwnConnectionUntilItIsRetired)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("threads.db"), 1).wasOk());

    // The test body runs on the message thread, hence the connection's thread name below. On a
    // file this connection is separate from the management connection; in memory the two are one.
    auto* mine = database.getConnection();
    EXPECT_EQ (database.getConnection(), mine);
    EXPECT_NE (mine, database.getManagementConnection());
    EXPECT_EQ (mine->getThreadName(), "Message Thread");

    // Written by the worker and read only after waitForThreadToExit() has succeeded, so these
    // plain variables need no lock.
    SqliteConnection* first = nullptr;
    SqliteConnection* second = nullptr;
    SqliteConnection* afterRetiring = nullptr;
    juce::String description;

    // The thread's name matters: describe() joins it to the file name, which gives the text
    // expected below.
    DatabaseThread worker ("sv child info cache operations", database,
                           [&]
                           {
                               first = database.getConnection();
                               second = database.getConnection();
                               description = first->describe();
                               // Retires the connection in the middle of the job, so that the next
                               // call has to make a new one. From here on, first and second must
                               // not be dereferenced; the test only compares them as addresses.
                               database.retireConnection (SqliteDB::getCurrentThreadKey());
                               afterRetiring = database.getConnection();
                           });

    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (10000));

    EXPECT_EQ (first, second);
    EXPECT_NE (first, mine);
    // Checked for null only. Comparing it with first would prove nothing, as the new connection
    // may be allocated at the address the old one had.
    EXPECT_NE (afterRetiring, nullptr);
    EXPECT_EQ (description, "'threads.db - sv child info cache operations'");

    // A thread that holds the message manager lock works on the message thread's connection.
    SqliteConnection* underLock = nullptr;
    // A plain std::thread, without the retirer, because this one is expected to borrow the message
    // thread's connection and not to have one of its own.
    std::thread plain (
        [&]
        {
            const juce::MessageManagerLock lock;
            underLock = database.getConnection();
        });

    // The lock is granted only while the message thread handles messages, so this thread has to
    // pump before it joins. Joining first would leave both threads waiting for each other.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return underLock != nullptr; }));
    plain.join();
    EXPECT_EQ (underLock, mine);
}

TEST_F (SqliteFileTest, InterruptingAThreadEndsItsRunningQueryAndNothingElse)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("interrupt.db"), 1).wasOk());

    // Nothing to interrupt yet: no connection for an unknown thread, an idle one for this thread.
    database.interruptConnection (nullptr);
    // SQLite ignores an interrupt on a connection with no running statement. The create table that
    // follows shows that it is not saved up for the next one either.
    database.interruptConnection (juce::Thread::getCurrentThreadId());
    EXPECT_TRUE (run (database, "create table t (x integer)"));

    // Both flags cross threads while the worker is running, so they are atomic. The plain
    // variables below are read only after the worker has exited.
    std::atomic<bool> querying{false}, queryEnded{false};
    // Holds the worker back until this thread has sent its last interrupt. Without it, a late one
    // could hit the count that is meant to work.
    juce::WaitableEvent interruptsStopped;
    bool endlessQueryFailed = false, laterQueryWorked = false;
    juce::String reason;

    DatabaseThread worker ("sv interrupted reader", database,
                           [&]
                           {
                               {
                                   // Counts without end: only an interrupt stops it.
                                   auto* endless = database.prepare (
                                       "with recursive c(x) as (select 1 union all select x + 1 from c) "
                                       "select max(x) from c");
                                   // This scope ends before queryEnded is set, so the interrupted
                                   // statement has already been reset when the later query runs on
                                   // the same connection.
                                   StatementResetter resetter (endless);
                                   querying = true;
                                   // max() has to see every row before it can return one, so this
                                   // single step() stays inside SQLite until the interrupt
                                   // arrives. The error text is copied on the next line, before
                                   // the resetter clears the statement.
                                   endlessQueryFailed = !endless->step() && endless->failed;
                                   reason = endless->errorText;
                               }

                               queryEnded = true;
                               interruptsStopped.wait (20000);
                               // Runs on the connection that was interrupted. A count of 0 means
                               // that the query worked on the empty table; a failure would give
                               // -1.
                               laterQueryWorked = countRows (database, "t") == 0;
                           });

    worker.startThread();

    // An interrupt that lands before the statement runs is lost, so it is repeated until the
    // statement ends; the bound only keeps a broken interrupt from hanging the suite.
    for (int attempt = 0; attempt < 6000 && !queryEnded; ++attempt)
    {
        // Nothing is sent before the worker has reached its query. The loop allows 6000 turns of
        // 10 ms, about a minute, and normally ends as soon as queryEnded is seen.
        if (querying)
            database.interruptConnection (worker.getThreadId());

        juce::Thread::sleep (10);
    }

    // No interrupt can follow once the loop is over, so the worker may now use its connection
    // again.
    interruptsStopped.signal();
    ASSERT_TRUE (worker.waitForThreadToExit (20000));
    EXPECT_TRUE (endlessQueryFailed);
    EXPECT_TRUE (reason.contains ("interrupt")) << reason;
    EXPECT_TRUE (laterQueryWorked);

    // This thread's connection was left alone.
    EXPECT_EQ (countRows (database, "t"), 0);
}

TEST (SqliteDatabase, InMemoryDatabasesOfOneNameShareTheirData)
{
    const auto name = uniqueName();

    SqliteDB first, second;
    ASSERT_TRUE (first.openInMemory (name).wasOk());
    // The upper-case spelling has to reach the same database: names are matched without regard to
    // case.
    ASSERT_TRUE (second.openInMemory (name.toUpperCase()).wasOk());
    EXPECT_EQ (first.getState(), SqliteDB::State::openInMemory);

    // Table and row are made through one object and counted through the other, so the count can
    // only come from shared data.
    ASSERT_TRUE (run (first, "create table shared(x)"));
    ASSERT_TRUE (run (first, "insert into shared values (1)"));
    EXPECT_EQ (countRows (second, "shared"), 1);

    // Every thread uses the one connection, and retiring changes nothing.
    SqliteConnection* workerConnection = nullptr;
    // On a file this worker would get a connection of its own. In memory it gets the management
    // connection, and the retirer that runs when the job ends must leave that one open for
    // everybody else.
    DatabaseThread worker ("in memory", first, [&] { workerConnection = first.getConnection(); });
    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (10000));

    EXPECT_EQ (workerConnection, first.getManagementConnection());
    EXPECT_EQ (first.getConnection(), first.getManagementConnection());
}

//==============================================================================
TEST (SqliteStatementTest, CacheKeepsOneStatementPerThreadAndExactText)
{
    // In memory all threads use one connection, so a different statement on the worker below can
    // only come from the thread being part of the cache key.
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());

    auto* lower = database.prepare ("select 1");
    EXPECT_EQ (database.prepare ("select 1"), lower);
    // The key is the text as written, not what it means. A change of case or one extra space
    // compiles a second statement, so code that wants to reuse one has to spell its SQL
    // identically.
    EXPECT_NE (database.prepare ("SELECT 1"), lower);
    EXPECT_NE (database.prepare ("select  1"), lower);

    SqliteStatement* onWorker = nullptr;
    DatabaseThread worker ("worker", database, [&] { onWorker = database.prepare ("select 1"); });
    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (10000));
    EXPECT_NE (onWorker, lower) << "threads sharing a connection still get statements of their own";
}

TEST (SqliteStatementTest, StepReportsRowsTheEndAndEveryKindOfFailure)
{
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());
    // The unique uuid is what the second insert collides with. The id is left out of the inserts,
    // so SQLite numbers the rows in the order they go in.
    ASSERT_TRUE (
        run (database, "create table items(id integer primary key, uuid blob unique, name text not null)"));

    // JUCE's default constructor makes a new random uuid, not a null one. The second insert that
    // works relies on this as well.
    const juce::Uuid uuid;

    {
        auto* insert = database.prepare ("insert into items(uuid, name) values (?, ?)");
        StatementResetter resetter (insert);
        insert->bindUuid (1, uuid);
        insert->bindText (2, "kick.wav");
        // An insert yields no rows, so its first step is also its last: true, with done set.
        EXPECT_TRUE (insert->step());
        EXPECT_TRUE (insert->done);
    }

    {
        // The same row again collides with the unique key: nothing is written, and it says so.
        auto* insert = database.prepare ("insert into items(uuid, name) values (?, ?)");
        StatementResetter resetter (insert);
        // Nothing is bound in this block. Resetting a statement keeps its bindings, so the cached
        // insert still carries the first uuid and name and runs into the unique key.
        EXPECT_FALSE (insert->step());
        EXPECT_TRUE (insert->failed);
        EXPECT_TRUE (insert->isConstraintViolation());
        // 19 is SQLITE_CONSTRAINT. The text starts with the code, as toResult() does for errors on
        // the management connection.
        EXPECT_TRUE (insert->errorText.startsWith ("error code 19")) << insert->errorText;
    }

    {
        // ... and the reset that follows neither fails nor carries the failure into the next run.
        auto* insert = database.prepare ("insert into items(uuid, name) values (?, ?)");
        // This is the same cached object that has just failed. The resetter of the block above
        // cleared its flags when it went out of scope.
        EXPECT_FALSE (insert->failed);
        EXPECT_FALSE (insert->isConstraintViolation());

        StatementResetter resetter (insert);
        // Only the first parameter is bound again, and the name is still kick.wav. The table now
        // has two rows of that name with different uuids.
        insert->bindUuid (1, juce::Uuid());
        EXPECT_TRUE (insert->step()) << "bound values that were not rebound stay, a new uuid goes in";
        EXPECT_TRUE (insert->done);
        EXPECT_FALSE (insert->failed);
    }

    {
        auto* query = database.prepare ("select uuid from items where name = ?");
        StatementResetter resetter (query);
        query->bindText (1, "snare.wav");
        // No row matches, so the first step succeeds and is already the end. Reading a column then
        // gives a null uuid, so a lookup can skip the check of done if null means not found to it.
        EXPECT_TRUE (query->step());
        EXPECT_TRUE (query->done);
        EXPECT_TRUE (query->getUuid (0).isNull());
    }

    {
        // Two rows are called kick.wav by now. Ordering by id puts the one with the known uuid
        // first.
        auto* query = database.prepare ("select uuid from items where name = ? order by id");
        StatementResetter resetter (query);
        query->bindText (1, "kick.wav");
        ASSERT_TRUE (query->step());
        EXPECT_FALSE (query->done);
        EXPECT_EQ (query->getUuid (0), uuid);
    }

    {
        // prepare() returns an object even for SQL that does not compile: its handle is null,
        // errorText is already filled in, and step() fails. Callers can therefore leave the
        // pointer unchecked and look only at step(), as run() does.
        auto* broken = database.prepare ("selec nothing");
        StatementResetter resetter (broken);
        EXPECT_EQ (broken->getHandle(), nullptr);
        EXPECT_FALSE (broken->errorText.isEmpty());
        EXPECT_FALSE (broken->step());
        EXPECT_TRUE (broken->failed);
    }
}

TEST (SqliteStatementTest, UuidsAreSixteenByteBlobsOnly)
{
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());

    const juce::Uuid uuid ("0f8fad5b-d9cb-469f-a165-70867728950e");
    // One byte more than a uuid, so that the lengths on both sides of sixteen can be taken from
    // the same array.
    const juce::uint8 bytes[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

    struct Case
    {
        const char* name;
        std::function<void (SqliteStatement&)> bind;
        // What getUuid() has to return for the value that was bound. Everything but a sixteen-byte
        // blob gives null.
        juce::Uuid expected;
    };

    const Case cases[] = {
        {"16 bytes", [&] (SqliteStatement& s) { s.bindUuid (1, uuid); }, uuid},
        {"15 bytes", [&] (SqliteStatement& s) { s.bindBlob (1, bytes, 15); }, juce::Uuid::null()},
        {"17 bytes", [&] (SqliteStatement& s) { s.bindBlob (1, bytes, 17); }, juce::Uuid::null()},
        {"text", [&] (SqliteStatement& s) { s.bindText (1, uuid.toDashedString()); }, juce::Uuid::null()},
        {"null", [&] (SqliteStatement& s) { s.bindNull (1); }, juce::Uuid::null()},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // The query returns its parameter unchanged, with the type and length that were bound. All
        // five turns use one cached statement, so the resetter has to end each turn before the
        // next one binds.
        auto* query = database.prepare ("select ?");
        StatementResetter resetter (query);
        testCase.bind (*query);
        ASSERT_TRUE (query->step());
        EXPECT_EQ (query->getUuid (0), testCase.expected);
    }

    // The bytes go in the order of the uuid's text, so SQL's hex() reads them back as written.
    auto* hex = database.prepare ("select hex(?)");
    StatementResetter resetter (hex);
    // 0f8fad5b must be stored as the bytes 0F 8F AD 5B. If the first group went in as a
    // little-endian number, hex() would begin with 5BAD8F0F, and uuids written out in SQL would no
    // longer match.
    hex->bindUuid (1, uuid);
    ASSERT_TRUE (hex->step());
    EXPECT_EQ (hex->getText (0), "0F8FAD5BD9CB469FA16570867728950E");
}

TEST (SqliteStatementTest, VarsAreBoundWithTheirOwnType)
{
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());

    struct Case
    {
        // The last case, 1 shifted left by 40, does not fit into 32 bits. Binding it as an int
        // would lose its only set bit and store 0.
        juce::var value;
        const char* type;
        juce::String text;
    };

    const Case cases[] = {
        {juce::var ("/samples/kick 01.wav"), "text", "/samples/kick 01.wav"},
        {juce::var (0.25), "real", "0.25"},
        {juce::var (42), "integer", "42"},
        {juce::var ((juce::int64)1 << 40), "integer", "1099511627776"},
    };

    for (const auto& testCase : cases)
    {
        // ?1 appears twice but is a single parameter, so one binding supplies both the type name
        // and the value.
        auto* query = database.prepare ("select typeof(?1), ?1");
        StatementResetter resetter (query);
        query->bindVar (1, testCase.value);
        ASSERT_TRUE (query->step());
        EXPECT_EQ (query->getText (0), testCase.type);
        EXPECT_EQ (query->getText (1), testCase.text);
    }
}

TEST_F (SqliteFileTest, AWriteThatStaysBusyIsReportedAsFailed)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("busy.db"), 1).wasOk());
    ASSERT_TRUE (database.execOnMgmntConnection ("create table t(x)").wasOk());

    // Another program holds the write lock.
    sqlite3* other = nullptr;
    // Opened with the bare SQLite API, so the layer knows nothing of this connection and cannot
    // queue behind it, as with a separate program.
    ASSERT_EQ (sqlite3_open (pathOf ("busy.db").toRawUTF8(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it until the
    // COMMIT further down.
    ASSERT_EQ (sqlite3_exec (other, "BEGIN IMMEDIATE; insert into t values (1)", nullptr, nullptr, nullptr),
               SQLITE_OK);

    auto* connection = database.getConnection();
    // A busy timeout belongs to one connection. This is the connection of the current thread, the
    // same one that the insert below is prepared on.
    sqlite3_busy_timeout (connection->getHandle(), 50); // not a minute, for the test

    // Prepared outside the block because the same statement is run again once the lock is gone.
    // The resetter inside the block puts it back to its start in between.
    auto* insert = database.prepare ("insert into t values (2)");
    {
        StatementResetter resetter (insert);
        EXPECT_FALSE (insert->step());
        EXPECT_TRUE (insert->failed) << "a write that did not happen must not look done";
        EXPECT_FALSE (insert->done);
        // 5 is SQLITE_BUSY, which SQLite returns when the 50 ms are over and the lock is still
        // held.
        EXPECT_TRUE (insert->errorText.startsWith ("error code 5")) << insert->errorText;
    }

    sqlite3_exec (other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close (other);

    StatementResetter resetter (insert);
    EXPECT_TRUE (insert->step());
    // One row from the other connection and one from the second attempt. A third would mean that
    // the failed attempt had written after all.
    EXPECT_EQ (countRows (database, "t"), 2);
}

//==============================================================================
TEST_F (SqliteFileTest, TransactionsAreServedInTheOrderTheyWereAskedFor)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("queue.db"), 1).wasOk());
    ASSERT_TRUE (database.execOnMgmntConnection ("create table log(name text)").wasOk());

    // Guards the list should two transactions ever overlap, which is the very mistake this test
    // would show.
    std::mutex orderLock;
    juce::StringArray order;
    // The first event says that the turn is taken, the second gives it up. Between the two the
    // queue can be built up without a race.
    juce::WaitableEvent holderHasLock, releaseHolder;

    DatabaseThread holder ("holder", database,
                           [&]
                           {
                               // Uses the bare begin and end pair. Each successful
                               // beginTransaction() needs its endTransaction(), or the threads
                               // behind it never get their turn.
                               ASSERT_TRUE (database.beginTransaction());
                               holderHasLock.signal();
                               releaseHolder.wait (30000);
                               run (database, "insert into log values ('holder')");
                               database.endTransaction();
                           });

    holder.startThread();
    ASSERT_TRUE (holderHasLock.wait (10000));

    // The vector may move its elements as it grows. Holding pointers keeps the running thread
    // objects where they are.
    std::vector<std::unique_ptr<DatabaseThread>> waiters;

    for (auto name : {"first", "second", "third"})
    {
        waiters.push_back (std::make_unique<DatabaseThread> (
            name, database,
            [&, name]
            {
                // The constructor blocks until this thread's turn comes. The transaction ends when
                // the job returns, before the retirer in run() gives up the connection that it
                // runs on.
                ScopedTransaction transaction (database);
                EXPECT_TRUE (transaction.isActive());

                {
                    const std::lock_guard<std::mutex> sl (orderLock);
                    order.add (name);
                }

                run (database, juce::String ("insert into log values ('") + name + "')");
            }));

        waiters.back()->startThread();

        // Each joins the queue before the next one starts.
        const auto queued = (int)waiters.size() + 1;
        // Starting a thread does not say when it will ask for its turn. Waiting for the count
        // makes the order of starting the order of asking.
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return database.countTransactionWaiters() == queued; }));
    }

    releaseHolder.signal();

    for (auto& waiter : waiters)
        ASSERT_TRUE (waiter->waitForThreadToExit (30000));

    EXPECT_EQ (order.joinIntoString (","), "first,second,third");
    // One row from the holder and one from each of the three waiters.
    EXPECT_EQ (countRows (database, "log"), 4);
}

TEST_F (SqliteFileTest, NestedTransactionsJoinTheOuterOneAndRollbackDiscards)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("nested.db"), 1).wasOk());
    ASSERT_TRUE (database.execOnMgmntConnection ("create table t(x)").wasOk());

    {
        ScopedTransaction outer (database);
        ASSERT_TRUE (outer.isActive());
        run (database, "insert into t values (1)");

        {
            ScopedTransaction inner (database);
            // An inactive scope is not an error here: the thread is already inside a transaction,
            // and the work below belongs to that one.
            EXPECT_FALSE (inner.isActive()) << "no nesting: the inner work joins the outer transaction";
            run (database, "insert into t values (2)");
        }

        // The inner scope has ended without committing or closing anything; that is left to the
        // scope that began the transaction.
        EXPECT_TRUE (database.getConnection()->inTransaction);
    }

    EXPECT_EQ (countRows (database, "t"), 2);

    {
        ScopedTransaction scope (database);
        run (database, "insert into t values (3)");
        // Takes back row 3 and ends the transaction while the scope object lives on. Row 4 is then
        // written outside any transaction and stays, which gives the 1,2,4 read at the end.
        scope.rollback();
        run (database, "insert into t values (4)");
    }

    auto* query = database.prepare ("select group_concat(x) from t");
    StatementResetter resetter (query);
    ASSERT_TRUE (query->step());
    EXPECT_EQ (query->getText (0), "1,2,4");
}

TEST_F (SqliteFileTest, AFailedBeginGivesTheTurnToTheNextThread)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("begin.db"), 1).wasOk());

    // A transaction opened behind the layer's back makes its BEGIN fail.
    ASSERT_EQ (sqlite3_exec (database.getConnection()->getHandle(), "BEGIN", nullptr, nullptr, nullptr),
               SQLITE_OK);
    // SQLite refuses a BEGIN inside an open transaction. The layer has to give back the turn it
    // had just taken for this call, otherwise the worker below would wait for a thread that never
    // ends its transaction.
    EXPECT_FALSE (database.beginTransaction());
    // Ends the transaction that was opened by hand, so that its state does not get in the worker's
    // way.
    sqlite3_exec (database.getConnection()->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);

    bool workerBegan = false;
    DatabaseThread worker ("next", database,
                           [&]
                           {
                               workerBegan = database.beginTransaction();

                               // Only a begin that worked may be ended.
                               if (workerBegan)
                                   database.endTransaction();
                           });

    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (20000));
    EXPECT_TRUE (workerBegan);
}

TEST_F (SqliteFileTest, CheckpointsFitBetweenTransactions)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("wal.db"), 1).wasOk());
    ASSERT_TRUE (database.execOnMgmntConnection ("create table t(x)").wasOk());
    run (database, "insert into t values (1)");

    // The argument chooses the kind of checkpoint: true also truncates the log, as the size check
    // at the end of this test shows.
    EXPECT_TRUE (database.checkpoint (false)) << "with nothing running it runs at once";

    juce::WaitableEvent inTransaction, finish;
    std::atomic<bool> committed{false};

    // The test runs as a chain: the writer holds its transaction, this thread waits in checkpoint
    // (true), the second thread sees that and is refused, and only then is the writer allowed to
    // finish.
    DatabaseThread writer ("writer", database,
                           [&]
                           {
                               ScopedTransaction transaction (database);
                               run (database, "insert into t values (2)");
                               inTransaction.signal();
                               finish.wait (20000);
                               // Set while the transaction is still open, just before the scope
                               // ends it. Finding it true after checkpoint (true) has returned
                               // shows that the checkpoint waited for the writer.
                               committed = true;
                           });

    writer.startThread();
    ASSERT_TRUE (inTransaction.wait (10000));

    // A second checkpoint asked while the first waits is refused; then the writer commits.
    bool secondCheckpoint = true, sawTheFirstWaiting = false;
    std::thread second (
        [&]
        {
            // Polls every 5 ms for up to ten seconds. The assignment inside the condition keeps
            // the last answer, so the test can tell a sighting from a timeout.
            for (int i = 0; i < 2000 && !(sawTheFirstWaiting = database.isCheckpointWaiting()); ++i)
                juce::Thread::sleep (5);

            secondCheckpoint = database.checkpoint (false);
            // Comes after the refused attempt on purpose. Signalled earlier, the writer could
            // commit and let the first checkpoint finish, and the second would have nothing to
            // collide with.
            finish.signal();
        });

    // Waits for the commit, then checkpoints everything, the writer's row included.
    EXPECT_TRUE (database.checkpoint (true));
    EXPECT_TRUE (committed);

    // Makes the two plain flags readable here. It also comes before the next ASSERT, since
    // returning early with a std::thread that was not joined would end the whole program.
    second.join();
    EXPECT_TRUE (sawTheFirstWaiting);
    EXPECT_FALSE (secondCheckpoint) << "one checkpoint waits at a time";
    ASSERT_TRUE (writer.waitForThreadToExit (10000));

    // SQLite's log sits beside the database under the same name with -wal added. Truncating leaves
    // the file in place with a size of 0.
    EXPECT_EQ (folder.get().getChildFile ("wal.db-wal").getSize(), 0)
        << "a truncating checkpoint empties the log";
}

TEST_F (SqliteFileTest, CheckpointGivesUpOnALongTransaction)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("long.db"), 1).wasOk());

    juce::WaitableEvent inTransaction, finish;
    DatabaseThread writer ("long writer", database,
                           [&]
                           {
                               ScopedTransaction transaction (database);
                               inTransaction.signal();
                               finish.wait (20000);
                           });

    writer.startThread();
    ASSERT_TRUE (inTransaction.wait (10000));

    // The writer is released only on the next line, so this call has to come back by itself, with
    // false, while the transaction is still open.
    EXPECT_FALSE (database.checkpoint (false));
    finish.signal();
    ASSERT_TRUE (writer.waitForThreadToExit (10000));

    // Shows that giving up also withdrew the request. A leftover waiting state would have this
    // call refused as a second checkpoint.
    EXPECT_TRUE (database.checkpoint (false)) << "the state went back to idle";
}

//==============================================================================
TEST (SqliteTableSpecTest, CreatesTablesIndexesAndColumns)
{
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());

    // The spec only collects columns and constraints. Nothing reaches the database before
    // create().
    SqliteTableSpec table (database, "tagTable");
    table.addColumn ("fileuuid", "BLOB");
    table.addColumn ("taguuid", "BLOB");
    table.addColumn ("count", "INTEGER");
    table.addConstraint ("UNIQUE(fileuuid, taguuid)");

    // Columns come in the order they were added, followed by the constraints, separated by commas
    // without spaces. The BEGIN and COMMIT are part of the text and matter for the broken table
    // further down.
    EXPECT_EQ (table.getCreateStatement(),
               "BEGIN TRANSACTION; CREATE TABLE IF NOT EXISTS tagTable(fileuuid BLOB,taguuid BLOB,"
               "count INTEGER,UNIQUE(fileuuid, taguuid)); COMMIT;");
    ASSERT_TRUE (table.create().wasOk());
    ASSERT_TRUE (table.create().wasOk()) << "creating it again is harmless";

    // The index is named after the table and the column, tagTable_idx_fileuuid, which is looked up
    // in sqlite_master below.
    table.createIndex ("fileuuid");
    table.addColumnToTable ("extra", "TEXT");
    table.addColumnToTable ("extra", "TEXT"); // already there: ignored

    juce::StringArray objects;
    database.execOnMgmntConnection ("select name from sqlite_master order by name",
                                    [&] (int, char** values, char**)
                                    {
                                        objects.add (values[0]);
                                        return true;
                                    });
    EXPECT_TRUE (objects.contains ("tagTable_idx_fileuuid")) << objects.joinIntoString (",");

    // Naming the extra column proves that it was added, since SQLite rejects an insert into an
    // unknown one.
    EXPECT_TRUE (
        run (database, "insert into tagTable(fileuuid, taguuid, count, extra) values (1, 2, 3, 'x')"));

    SqliteTableSpec rowless (database, "pairs");
    // The third argument adds NOT NULL. SQLite accepts WITHOUT ROWID only on a table with a
    // primary key, which the constraint on the next line supplies.
    rowless.addColumn ("a", "INTEGER", true);
    rowless.addConstraint ("PRIMARY KEY(a)");
    rowless.setWithoutRowId();
    EXPECT_TRUE (
        rowless.getCreateStatement().contains ("(a INTEGER NOT NULL,PRIMARY KEY(a)) WITHOUT ROWID;"));
    ASSERT_TRUE (rowless.create().wasOk());

    SqliteTableSpec broken (database, "broken");
    broken.addColumn ("a", "INTEGER");
    // Names a column that does not exist, so the CREATE fails after the BEGIN in front of it has
    // already run.
    broken.addConstraint ("PRIMARY KEY(missing)");
    EXPECT_TRUE (broken.create().failed());
    // Creating any table starts with a BEGIN, which SQLite refuses inside an open transaction.
    // This call therefore works only if the failed creation was rolled back.
    EXPECT_TRUE (rowless.create().wasOk()) << "a failed creation leaves no transaction open behind it";

    table.drop();
    EXPECT_FALSE (run (database, "select * from tagTable"));
}

//==============================================================================
namespace
{
// A migration step that records its run and adds one row to a table named steps, which the test
// has to create first. The shared list is written on the migration thread, so it must outlive the
// database that owns the step.
class RecordingMigration : public SqlMigration
{
public:
    RecordingMigration (int from, int to, juce::StringArray& log, bool succeed = true)
        : SqlMigration (from, to), steps (log), succeeds (succeed)
    {
    }

    juce::Result migrate (SqliteDB& database, std::function<void (const juce::String&)> progress) override
    {
        // Recorded before the failure is decided, so a step that fails appears in the list too.
        steps.add (juce::String (fromVersion) + ">" + juce::String (toVersion));
        progress ("step " + juce::String (toVersion));

        if (!succeeds)
            return juce::Result::fail ("no space left");

        // The insert below runs while this scope is alive. The scope ends after the result has
        // been worked out.
        ScopedTransaction transaction (database);
        return run (database, "insert into steps values (" + juce::String (toVersion) + ")")
                   ? juce::Result::ok()
                   : juce::Result::fail ("insert failed");
    }

private:
    juce::StringArray& steps;
    const bool succeeds;
};

// What the progress callback leaves behind for the test: the messages in order, and an event for
// the last of them.
struct MigrationRun
{
    juce::StringArray messages;
    juce::WaitableEvent finished;
};
} // namespace

TEST_F (SqliteFileTest, MigrationsRunStepByStepAndStopAtAFailure)
{
    struct Case
    {
        const char* name;
        int startVersion;
        int failingStep; // the toVersion of a step that fails; 0 for none
        const char* expectedSteps;
        int expectedVersion;
        bool expectComplete;
    };

    // In the last case the step 1>2 succeeds and its version is kept, then 2>3 fails. The file
    // stays at version 2, the steps 3>4 and 4>5 do not run, and no "Complete" is sent.
    const Case cases[] = {
        {"from the first", 1, 0, "1>2,2>3,3>4,4>5", 5, true},
        {"from the middle", 3, 0, "3>4,4>5", 5, true},
        {"at the latest", 5, 0, "", 5, true},
        {"second step fails", 1, 3, "1>2,2>3", 2, false},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        // Declared outside the inner scope because the migration thread writes to both until the
        // database has been destroyed.
        juce::StringArray steps;
        MigrationRun migrationRun;

        {
            SqliteDB database;
            ASSERT_TRUE (
                database.open (pathOf (juce::String (testCase.name) + ".db"), testCase.startVersion).wasOk());
            ASSERT_TRUE (database.execOnMgmntConnection ("create table steps(version integer)").wasOk());

            // All four steps, 1>2 to 4>5, are registered in every case. The ones below the file's
            // version have to be passed over: starting at 3 leaves 3>4 and 4>5.
            for (int from = 1; from < 5; ++from)
                database.addMigration (std::make_unique<RecordingMigration> (
                    from, from + 1, steps, from + 1 != testCase.failingStep));

            // The latest version is the highest toVersion among the steps, not their number.
            EXPECT_EQ (database.getLatestMigrationVersion(), 5);
            EXPECT_EQ (database.needsMigration(), testCase.startVersion < 5);

            ASSERT_TRUE (database.startMigration (
                [&migrationRun] (const juce::String& message, bool finished)
                {
                    // The exclamation mark records the finished flag along with the text, so
                    // "Complete!" is found only if that message was the final one.
                    migrationRun.messages.add (message + (finished ? "!" : ""));

                    if (finished)
                        migrationRun.finished.signal();
                }));

            if (testCase.expectComplete)
            {
                // This thread blocks without pumping messages, so the callback must not depend on
                // the message loop to arrive. The failing case skips the wait and relies on the
                // end of the scope.
                EXPECT_TRUE (migrationRun.finished.wait (20000));
            }
        } // the database waits for its migration thread

        // The migration thread has ended with the scope above, so the list can be read without a
        // lock.
        EXPECT_EQ (steps.joinIntoString (","), testCase.expectedSteps);
        EXPECT_EQ (migrationRun.messages.contains ("Complete!"), testCase.expectComplete);

        SqliteDB reopened;
        // The 1 passed here applies only to new files, so the version read next is the one that
        // the migration left.
        ASSERT_TRUE (reopened.open (pathOf (juce::String (testCase.name) + ".db"), 1).wasOk());
        EXPECT_EQ (reopened.getUserVersion(), testCase.expectedVersion);
    }
}

TEST (SqliteMigrations, ADatabaseNewerThanEveryStepIsRecognised)
{
    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());

    // The steps need a list to refer to, but no migration is started and it stays empty.
    juce::StringArray unused;
    for (int from = 1; from < 5; ++from)
        database.addMigration (std::make_unique<RecordingMigration> (from, from + 1, unused));

    for (int version = 0; version <= 8; ++version)
    {
        ASSERT_TRUE (database.setUserVersion (version).wasOk());
        // The steps lead up to 5. A database at 5 is up to date, and 6 is the first version that
        // they do not know.
        EXPECT_EQ (database.isNewerThanMigrations(), version >= 6) << version;
    }
}

//==============================================================================
TEST_F (SqliteFileTest, ACopyToDiskIsOfOneMomentGoesInStepsAndStopsWhenAsked)
{
    SqliteDB library;
    ASSERT_TRUE (library.open (pathOf ("library.db"), 1).wasOk());
    ASSERT_TRUE (
        library.execOnMgmntConnection ("create table items(id integer primary key, data blob)").wasOk());
    // 3000 rows of 1000 random bytes make about 3 MB, enough for the copy to need more than one
    // step.
    ASSERT_TRUE (run (library,
                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                      "insert into items (data) select randomblob(1000) from n"));

    // Another thread writes before every step: the copy neither starts over nor takes them in.
    int steps = 0;
    std::atomic<bool> writerFailed{false};
    // The callback is asked at each step whether to stop, so returning false carries on. A copy
    // that started over after every write would never end here, as there is a write at each step.
    const auto copied =
        library.backupToDisk (pathOf ("copy.db"),
                              [&]
                              {
                                  ++steps;
                                  std::thread writer (
                                      [&]
                                      {
                                          writerFailed =
                                              !run (library, "insert into items (data) values (x'00')");
                                          // A plain std::thread has no retirer, so it gives up its
                                          // connection by hand. Without this, every step would
                                          // leave one behind.
                                          library.retireConnection (SqliteDB::getCurrentThreadKey());
                                      });
                                  // Waiting inside the callback makes sure that the row is in the
                                  // library before the copy goes on. It also shows that a copy in
                                  // progress does not lock writers out.
                                  writer.join();
                                  return false;
                              });

    ASSERT_TRUE (copied.wasOk()) << copied.getErrorMessage();
    EXPECT_FALSE (writerFailed.load());
    EXPECT_GT (steps, 2) << "about 3 MB goes in several steps";

    SqliteDB copy;
    ASSERT_TRUE (copy.open (pathOf ("copy.db"), 1).wasOk());
    EXPECT_EQ (countRows (copy, "items"), 3000);
    // One row was added per step and none was lost, while the copy above still has the 3000 rows
    // from the moment it began.
    EXPECT_EQ (countRows (library, "items"), 3000 + steps);

    // Told to stop, it gives up at once.
    int asked = 0;
    // Answers false the first time and true the second. The count staying at 2 shows that nothing
    // was copied or asked after the request to stop.
    const auto stopped = library.backupToDisk (pathOf ("stopped.db"), [&] { return ++asked == 2; });
    EXPECT_TRUE (stopped.failed());
    EXPECT_EQ (asked, 2);
}

//==============================================================================
TEST_F (SqliteFileTest, BackupAndRestoreRoundTrip)
{
    SqliteDB cache;
    ASSERT_TRUE (cache.openInMemory (uniqueName()).wasOk());
    ASSERT_TRUE (cache.execOnMgmntConnection ("create table counts(folder blob, files integer)").wasOk());
    ASSERT_TRUE (run (cache, "insert into counts values (x'01', 10), (x'02', 20)"));

    ASSERT_TRUE (cache.backupToDisk (pathOf ("counts.db")).wasOk());

    SqliteDB restored;
    // A new name, so this database starts empty and its rows can only come from the file.
    ASSERT_TRUE (restored.openInMemory (uniqueName()).wasOk());
    ASSERT_TRUE (restored.restoreFromDisk (pathOf ("counts.db")).wasOk());
    EXPECT_EQ (countRows (restored, "counts"), 2);

    auto* sum = restored.prepare ("select sum(files) from counts");
    StatementResetter resetter (sum);
    ASSERT_TRUE (sum->step());
    // 10 + 20. The row count alone would not show that the values survived the trip.
    EXPECT_EQ (sum->getInt (0), 30);

    // SQLite creates a missing file but not a missing folder, so the target cannot be opened.
    const auto failed = restored.backupToDisk (pathOf ("missing-folder/counts.db"));
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().startsWith ("backupToDisk failed with error code "))
        << failed.getErrorMessage();
}

//==============================================================================
TEST_F (SqliteFileTest, TraceDumpListsTheLastHundredEventsOldestFirst)
{
    auto& options = *zel::getAppOptions();
    // A connection decides whether to trace when it is created, so the option has to be on before
    // getConnection() below. Turning it off afterwards does not stop this one.
    options.setValue (SettingsKeys::debug_logging, true);

    const SqlErrorLogger::ScopedReference errorLog;
    const auto logFile = zel::getUserAppDataFolder().getChildFile ("sql_error.log");
    // The log may already hold text from earlier tests, so only what is added past this size is
    // looked at.
    const auto before = logFile.getSize();

    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("trace.db"), 1).wasOk());
    auto* connection = database.getConnection(); // created with tracing on
    options.setValue (SettingsKeys::debug_logging, false);

    // Adds 104 events to the one from the creation, 105 in all. With room for a hundred, events 1
    // to 5 are overwritten, so the dump runs from 0 (event 6) to 99 (event 105).
    for (int i = 2; i <= 105; ++i) // "Created Connection" was event 1
        connection->addToTrace ("event " + juce::String (i));

    connection->dumpTrace ("checking the ring");

    const auto dump = logFile.loadFileAsString().substring ((int)before);
    EXPECT_TRUE (dump.contains ("Trace Output Reason: checking the ring"));
    EXPECT_TRUE (dump.contains ("0. event 6"));
    EXPECT_TRUE (dump.contains ("99. event 105"));
    // The line break is part of the search text: without it, "event 5" would also match events 50
    // to 59, which are still in the ring.
    EXPECT_FALSE (dump.contains ("event 5\n")) << "older events have been overwritten";
    EXPECT_TRUE (dump.contains ("END OF CONNECTION TRACE"));

    // A connection made while tracing is off writes nothing.
    DatabaseThread quiet ("quiet", database, [&] { database.getConnection()->dumpTrace ("not written"); });
    quiet.startThread();
    ASSERT_TRUE (quiet.waitForThreadToExit (10000));
    EXPECT_FALSE (logFile.loadFileAsString().contains ("not written"));
}

TEST_F (SqliteFileTest, ConnectionSettingsHoldForEveryThread)
{
    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("pragmas.db"), 1).wasOk());
    ASSERT_TRUE (
        database.setConnectionPragmas ({"PRAGMA cache_size=1234", "PRAGMA foreign_keys=on"}).wasOk());

    // Reads through the connection of whichever thread calls it, so the same lambda serves this
    // thread and the worker.
    const auto readSettings = [&database]
    {
        auto* cacheSize = database.prepare ("PRAGMA cache_size");
        StatementResetter cacheResetter (cacheSize);
        auto* foreignKeys = database.prepare ("PRAGMA foreign_keys");
        StatementResetter foreignResetter (foreignKeys);

        return cacheSize->step() && foreignKeys->step()
                   ? juce::String (cacheSize->getInt (0)) + "/" + juce::String (foreignKeys->getInt (0))
                   : juce::String ("failed");
    };

    EXPECT_EQ (readSettings(), "1234/1");

    juce::String onWorker;
    // SQLite keeps both settings per connection and not in the file. The worker's new connection
    // has them only if the layer applies the stored list to it.
    DatabaseThread worker ("worker", database, [&] { onWorker = readSettings(); });
    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (10000));
    EXPECT_EQ (onWorker, "1234/1");

    EXPECT_TRUE (database.setConnectionPragmas ({"PRAGMA nonsense("}).failed());
}

//==============================================================================
TEST_F (SqliteFileTest, ALongWaitForATransactionIsReportedOnceThenEveryFourthSlice)
{
    // Collects the notices that would be shown to the user, and is in place before the wait
    // begins.
    svtest::RecordingNotify notifications;

    SqliteDB database;
    ASSERT_TRUE (database.open (pathOf ("slow.db"), 1).wasOk());
    // Shortens a slice to 20 ms, so that several of them pass within a fraction of a second.
    database.setTransactionWaitSlice (20);

    juce::WaitableEvent holderHasLock, releaseHolder;
    DatabaseThread holder ("hog", database,
                           [&]
                           {
                               ScopedTransaction transaction (database);
                               holderHasLock.signal();
                               releaseHolder.wait (20000);
                           });

    holder.startThread();
    ASSERT_TRUE (holderHasLock.wait (10000));

    std::atomic<bool> waiterBegan{false};
    DatabaseThread waiter ("patient", database,
                           [&]
                           {
                               // Blocks in the constructor for as long as the other thread holds
                               // its transaction. The waiting time is measured here.
                               ScopedTransaction transaction (database);
                               waiterBegan = transaction.isActive();
                           });

    waiter.startThread();

    // Twelve slices: the report after the third, a warning after the seventh and the eleventh.
    svtest::pumpMessagesFor (12 * 20 + 200);
    releaseHolder.signal();
    ASSERT_TRUE (waiter.waitForThreadToExit (10000));
    EXPECT_TRUE (waiterBegan);

    // Gives notices that are still on their way through the message loop time to arrive before
    // they are counted.
    svtest::pumpMessagesFor (100);

    int longWaitNotices = 0;

    for (auto& shown : notifications.shown)
        if (shown.message.startsWith ("A database operation has taken longer than expected"))
        {
            ++longWaitNotices;
            // The notice names the thread that holds the transaction, not the one that waits, in
            // the same form that describe() returns.
            EXPECT_TRUE (shown.message.contains ("Blocking worker: 'slow.db - hog'")) << shown.message;
        }

    EXPECT_EQ (longWaitNotices, 1);
}

TEST (SqliteStatementTest, ALockedTableIsTriedOnceMore)
{
    // Two databases on one shared in-memory name lock tables against each other.
    const auto name = uniqueName();
    SqliteDB writer, reader;
    ASSERT_TRUE (writer.openInMemory (name).wasOk());
    ASSERT_TRUE (reader.openInMemory (name).wasOk());
    ASSERT_TRUE (run (writer, "create table t(x)"));

    // The transaction is opened on the bare handle and left open, which keeps the table locked
    // against the other database's connection.
    auto* writerHandle = writer.getManagementConnection()->getHandle();
    ASSERT_EQ (sqlite3_exec (writerHandle, "BEGIN; insert into t values (1)", nullptr, nullptr, nullptr),
               SQLITE_OK);

    {
        // Still locked after the retry: it fails, and says so.
        auto* query = reader.prepare ("select count(*) from t");
        StatementResetter resetter (query);
        EXPECT_FALSE (query->step());
        EXPECT_TRUE (query->failed);
        // 6 is SQLITE_LOCKED, a conflict inside a shared cache, unlike the 5 of a file held by
        // another connection.
        EXPECT_TRUE (query->errorText.startsWith ("error code 6")) << query->errorText;
    }

    // The lock goes away during the pause: the retry succeeds.
    const auto pause = SqliteStatement::lockedRetryPause;
    int pauses = 0;
    // The hook is called between the first attempt and the retry. Committing inside it frees the
    // table at just that moment, with no second thread and no timing involved.
    SqliteStatement::lockedRetryPause = [&]
    {
        ++pauses;
        ASSERT_EQ (sqlite3_exec (writerHandle, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };

    auto* query = reader.prepare ("select count(*) from t");
    StatementResetter resetter (query);
    // The result is kept and not asserted yet. The hook is static and captures locals of this
    // test, so it has to be put back before anything can return early.
    const auto stepped = query->step();
    SqliteStatement::lockedRetryPause = pause;

    // One pause means one retry: the layer does not go on trying.
    EXPECT_EQ (pauses, 1);
    ASSERT_TRUE (stepped) << query->errorText;
    EXPECT_EQ (query->getInt (0), 1);
}

TEST (SqlErrorLog, ReceivesSqlitesOwnLog)
{
    // SQLite takes its log callback only while it is not initialised, as at the program's start.
    ASSERT_EQ (sqlite3_shutdown(), SQLITE_OK);

    // Has to come after the shutdown and before the first database is opened, because opening one
    // initialises SQLite again and closes the window for setting the callback.
    const SqlErrorLogger::ScopedReference errorLog;
    const auto logFile = zel::getUserAppDataFolder().getChildFile ("sql_error.log");
    const auto before = logFile.getSize();

    SqliteDB database;
    ASSERT_TRUE (database.openInMemory (uniqueName()).wasOk());
    EXPECT_TRUE (database.execOnMgmntConnection ("select * from no_such_table").failed());

    const auto written = logFile.loadFileAsString().substring ((int)before);
    // SQLite's code and message as they reached the log callback. The 1 is the same general error
    // that the results of failed calls begin with.
    EXPECT_TRUE (written.contains ("1: no such table: no_such_table")) << written;
}
