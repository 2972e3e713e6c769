#include <common/sv_test_support.h>
#include <database/sv_id_map_cache.h>
#include <database/z_sqlite.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The tag cache and the attribute cache are one template over two tables: what they share is
// tested once for both through a small description of each table (TagTwin, AttributeTwin); what
// only one of them does, and the names each answers to, is tested at the end.

namespace
{
/** Runs a statement of the test itself to its end and answers the first column of its first
    row (0 when there is none); fails the test when it fails.
*/
juce::int64 runTestStatement (SqliteStatement* statement)
{
    StatementResetter resetter (statement);
    juce::int64 firstValue = 0;
    bool first = true;

    while (statement->step() && !statement->done)
    {
        if (first)
            firstValue = statement->getInt64 (0);

        first = false;
    }

    EXPECT_FALSE (statement->failed) << statement->sql << ": " << statement->errorText;
    return firstValue;
}

//==============================================================================
struct TagTwin
{
    using Cache = TagIdMapCache;
    using Key = juce::Uuid;

    static constexpr const char* tableName = "TagIdMap";

    static void createTable (SqliteDB& database)
    {
        SqliteTableSpec table (database, tableName);
        table.addColumn ("tagId", "INTEGER", true);
        table.addColumn ("taguuid", "BLOB", true);
        table.addConstraint ("PRIMARY KEY(tagid)");
        table.setWithoutRowId();
        EXPECT_TRUE (table.create().wasOk());
    }

    static Key key (int n)
    {
        return juce::Uuid ("5e1f0a7c-3b2d-4c8e-9f60-" + juce::String::toHexString (n).paddedLeft ('0', 12));
    }

    static Key noKey() { return juce::Uuid::null(); }

    /** Writes a row as another program would: the uuid as its 16 raw bytes. */
    static void insertRow (SqliteDB& database, juce::int64 id, const Key& tag)
    {
        auto* statement = database.prepare ("insert into TagIdMap (tagId, taguuid) values (?1, ?2)");
        statement->bindInt64 (1, id);
        statement->bindBlob (2, tag.getRawData(), 16);
        runTestStatement (statement);
    }

    static bool hasRow (SqliteDB& database, juce::int64 id, const Key& tag)
    {
        auto* statement =
            database.prepare ("select count(*) from TagIdMap where tagId = ?1 and taguuid = ?2");
        statement->bindInt64 (1, id);
        statement->bindBlob (2, tag.getRawData(), 16);
        return runTestStatement (statement) == 1;
    }

    static constexpr const char* initFailedText = "Could not initialise Tag system";
    static constexpr const char* findFailedText = "Could not find tag id";
    static constexpr const char* createFailedText = "Could not create tag id";
    static constexpr const char* lookUpFailedText = "Could not find tag name";
    static constexpr const char* unresolvedMessage = "TagIdMapCache: could not resolve tag id to taguuid.";
};

struct AttributeTwin
{
    using Cache = AttributeIdMapCache;
    using Key = juce::String;

    static constexpr const char* tableName = "AttributeIdMap";

    static void createTable (SqliteDB& database)
    {
        SqliteTableSpec table (database, tableName);
        table.addColumn ("attributeId", "INTEGER", true);
        table.addColumn ("attributeName", "TEXT", true);
        table.addConstraint ("PRIMARY KEY(attributeId)");
        table.setWithoutRowId();
        EXPECT_TRUE (table.create().wasOk());
    }

    static Key key (int n) { return "attribute_" + juce::String (n); }
    static Key noKey() { return {}; }

    static void insertRow (SqliteDB& database, juce::int64 id, const Key& name)
    {
        auto* statement =
            database.prepare ("insert into AttributeIdMap (attributeId, attributeName) values (?1, ?2)");
        statement->bindInt64 (1, id);
        statement->bindText (2, name);
        runTestStatement (statement);
    }

    static bool hasRow (SqliteDB& database, juce::int64 id, const Key& name)
    {
        auto* statement = database.prepare ("select count(*) from AttributeIdMap "
                                            "where attributeId = ?1 and attributeName = ?2");
        statement->bindInt64 (1, id);
        statement->bindText (2, name);
        return runTestStatement (statement) == 1;
    }

    static constexpr const char* initFailedText = "Could not initialise attribute system";
    static constexpr const char* findFailedText = "Could not find Attribute id";
    static constexpr const char* createFailedText = "Could not create attribute id";
    static constexpr const char* lookUpFailedText = "Could not find attribute name";
    static constexpr const char* unresolvedMessage =
        "AttributeIdMapCache: could not resolve attribute Id to attribute name.";
};

juce::String uniqueDatabaseName()
{
    return "id_caches_" + juce::Uuid().toString();
}

int countTableRows (SqliteDB& database, const juce::String& tableName)
{
    return (int)runTestStatement (database.prepare ("select count(*) from " + tableName));
}

void dropTable (SqliteDB& database, const juce::String& tableName)
{
    ASSERT_TRUE (database.execOnMgmntConnection ("DROP TABLE " + tableName).wasOk());
}

/** Lets a fixed number of threads go on together, as often as they meet. */
class Barrier
{
public:
    explicit Barrier (int numThreadsToWaitFor) : numThreads (numThreadsToWaitFor) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> locked (mutex);
        const auto generationArrivedIn = generation;

        if (++numArrived == numThreads)
        {
            numArrived = 0;
            ++generation;
            allArrived.notify_all();
            return;
        }

        allArrived.wait (locked, [&] { return generation != generationArrivedIn; });
    }

private:
    const int numThreads;
    int numArrived = 0;
    juce::uint64 generation = 0;
    std::mutex mutex;
    std::condition_variable allArrived;
};

/**
    Stands in for SQLite's busy timeout on one thread's connection, so that a test can tell when
    a statement of that thread is waiting for another connection's write lock.

    The first time the connection finds the database locked the probe says so, then holds the
    statement until it is let go and lets it try again. Like SQLite it gives up after the busy
    timeout, so a thread that can never be let go fails instead of hanging the run.
*/
class BusyProbe
{
public:
    /** Takes over the busy handling of the calling thread's connection (until it is retired). */
    void installOnCallingThread (SqliteDB& database)
    {
        sqlite3_busy_handler (database.getConnection()->getHandle(), &BusyProbe::onBusy, this);
    }

    /** Blocks until a statement of the probed connection has found the database locked. */
    void waitUntilBusy()
    {
        std::unique_lock<std::mutex> locked (mutex);
        changed.wait (locked, [this] { return busy; });
    }

    /** Lets the held statement try again (and every later one at once). */
    void letGo()
    {
        const std::lock_guard<std::mutex> locked (mutex);
        released = true;
        changed.notify_all();
    }

private:
    static int onBusy (void* context, int)
    {
        auto& probe = *static_cast<BusyProbe*> (context);
        std::unique_lock<std::mutex> locked (probe.mutex);
        probe.busy = true;
        probe.changed.notify_all();

        // SQLite's own busy timeout is a minute: only a thread that is never let go waits so long.
        const auto letGo =
            probe.changed.wait_for (locked, std::chrono::seconds (60), [&] { return probe.released; });
        return letGo ? 1 : 0;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, released = false;
};

//==============================================================================
/** An in-memory database, and a recorder of what is shown to the user (every failure of the
    caches is reported at ERROR, which shows its user text, or its message when it has none).
*/
class IdCacheFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Anything an earlier test left in the queue would otherwise land in this recorder.
        svtest::deliverPendingMessages();
        notifications.shown.clear();
        ASSERT_TRUE (database.openInMemory (databaseName).wasOk());
    }

    void TearDown() override { svtest::deliverPendingMessages(); }

    /** The messages shown so far. */
    juce::StringArray shownMessages()
    {
        svtest::deliverPendingMessages();
        juce::StringArray messages;

        for (const auto& shown : notifications.shown)
            messages.add (shown.message);

        return messages;
    }

    bool wasShown (const juce::String& message) { return shownMessages().contains (message); }

    svtest::RecordingNotify notifications;
    const juce::String databaseName{uniqueDatabaseName()};
    SqliteDB database;
};

template <typename Twin> class IdCacheTwinTest : public IdCacheFixture
{
protected:
    using Cache = typename Twin::Cache;

    void createTableWithIds (std::initializer_list<juce::int64> ids)
    {
        Twin::createTable (database);

        for (auto id : ids)
            Twin::insertRow (database, id, Twin::key (1000 + (int)id));
    }

    int rowCount() { return countTableRows (database, Twin::tableName); }
};

using Twins = ::testing::Types<TagTwin, AttributeTwin>;

class TwinNames
{
public:
    template <typename Twin> static std::string GetName (int)
    {
        return std::is_same_v<Twin, TagTwin> ? "Tag" : "Attribute";
    }
};

TYPED_TEST_SUITE (IdCacheTwinTest, Twins, TwinNames);
} // namespace

//==============================================================================
TYPED_TEST (IdCacheTwinTest, FirstNewKeyGetsIdOneAndIsThenServedFromMemory)
{
    using Twin = TypeParam;
    this->createTableWithIds ({});
    typename Twin::Cache cache (this->database);
    const auto key = Twin::key (1);

    EXPECT_EQ (cache.getId (key, true), 1);
    EXPECT_EQ (this->rowCount(), 1);
    EXPECT_TRUE (Twin::hasRow (this->database, 1, key));

    // Without its table any statement would fail: answers now can only come from memory.
    dropTable (this->database, Twin::tableName);

    EXPECT_EQ (cache.getId (key, true), 1);
    EXPECT_EQ (cache.getId (key, false), 1);
    EXPECT_EQ (cache.getKey (1), key);
    EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");
}

TYPED_TEST (IdCacheTwinTest, LookupWithoutCreateInsertsNothingAndRemembersTheMissUntilTheKeyIsCreated)
{
    using Twin = TypeParam;
    this->createTableWithIds ({});
    typename Twin::Cache cache (this->database);
    const auto missing = Twin::key (1), addedLater = Twin::key (2);

    EXPECT_EQ (cache.getId (missing, false), -1);
    EXPECT_EQ (this->rowCount(), 0);

    // Without its table any statement would fail and be reported: the second miss comes from
    // memory.
    dropTable (this->database, Twin::tableName);
    EXPECT_EQ (cache.getId (missing, false), -1);
    EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");

    // Creating the key forgets its miss.
    Twin::createTable (this->database);
    EXPECT_EQ (cache.getId (missing, true), 1);
    EXPECT_EQ (cache.getId (missing, false), 1);
    EXPECT_TRUE (Twin::hasRow (this->database, 1, missing));

    // A row written past the cache stays unseen until the cache forgets what it learnt.
    EXPECT_EQ (cache.getId (addedLater, false), -1);
    Twin::insertRow (this->database, 7, addedLater);
    EXPECT_EQ (cache.getId (addedLater, false), -1);
    cache.forgetAll();
    EXPECT_EQ (cache.getId (addedLater, false), 7);
    EXPECT_EQ (cache.getKey (7), addedLater);

    EXPECT_EQ (this->rowCount(), 2);
    EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");
}

TYPED_TEST (IdCacheTwinTest, NewIdFollowsTheGreatestIdOfTheTable)
{
    using Twin = TypeParam;

    const struct
    {
        std::vector<juce::int64> idsInTable;
        bool initFirst;
        juce::int64 expectedNewId;
    } cases[] = {
        {{}, true, 1},         {{}, false, 1},    {{1, 2, 3, 4, 5}, true, 6}, {{1, 2, 3, 4, 5}, false, 6},
        {{1, 2, 4}, true, 5}, // a gap is not filled
        {{1, 2, 4}, false, 5}, {{40}, false, 41},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "ids " << ::testing::PrintToString (c.idsInTable)
                                           << (c.initFirst ? ", after initCache" : ", without initCache"));

        SqliteDB caseDatabase;
        ASSERT_TRUE (caseDatabase.openInMemory (uniqueDatabaseName()).wasOk());
        Twin::createTable (caseDatabase);

        for (auto id : c.idsInTable)
            Twin::insertRow (caseDatabase, id, Twin::key (1000 + (int)id));

        typename Twin::Cache cache (caseDatabase);

        if (c.initFirst)
            cache.initCache();

        const auto newKey = Twin::key (1);
        EXPECT_EQ (cache.getId (newKey, true), c.expectedNewId);
        EXPECT_EQ (cache.getId (Twin::key (2), true), c.expectedNewId + 1);
        EXPECT_TRUE (Twin::hasRow (caseDatabase, c.expectedNewId, newKey));
    }
}

TYPED_TEST (IdCacheTwinTest, InitCacheLoadsEveryRowInOnePass)
{
    using Twin = TypeParam;
    this->createTableWithIds ({});
    Twin::insertRow (this->database, 1, Twin::key (1));
    Twin::insertRow (this->database, 2, Twin::key (2));
    Twin::insertRow (this->database, 5, Twin::key (5));

    typename Twin::Cache cache (this->database);
    cache.initCache();
    dropTable (this->database, Twin::tableName);

    EXPECT_EQ (cache.getId (Twin::key (1), false), 1);
    EXPECT_EQ (cache.getId (Twin::key (5), true), 5);
    EXPECT_EQ (cache.getKey (2), Twin::key (2));
    EXPECT_EQ (cache.getKey (5), Twin::key (5));
    EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");
}

TYPED_TEST (IdCacheTwinTest, UnknownIdAnswersNothingAndIsReportedWithTheId)
{
    using Twin = TypeParam;
    this->createTableWithIds ({1, 2});
    typename Twin::Cache cache (this->database);
    cache.initCache();

    EXPECT_EQ (cache.getKey (99), Twin::noKey());

    const auto shown = this->shownMessages();
    ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n");
    EXPECT_TRUE (shown[0].startsWith (Twin::unresolvedMessage)) << shown[0];
    EXPECT_TRUE (shown[0].endsWith ("additional_data=99")) << shown[0];

    // The miss is not remembered either.
    Twin::insertRow (this->database, 99, Twin::key (99));
    EXPECT_EQ (cache.getKey (99), Twin::key (99));
    EXPECT_EQ (cache.getId (Twin::key (99), false), 99);
}

TYPED_TEST (IdCacheTwinTest, FailedInsertIsReportedAndUsesUpItsId)
{
    using Twin = TypeParam;
    this->createTableWithIds ({1, 2, 3, 4, 5, 6});

    // A second program on the same data, with a cache of its own.
    SqliteDB otherProgram;
    ASSERT_TRUE (otherProgram.openInMemory (this->databaseName).wasOk());
    typename Twin::Cache otherCache (otherProgram);
    otherCache.initCache();

    typename Twin::Cache cache (this->database);
    cache.initCache();

    const auto takenByOther = Twin::key (1), refused = Twin::key (2), next = Twin::key (3);
    EXPECT_EQ (otherCache.getId (takenByOther, true), 7);

    EXPECT_EQ (cache.getId (refused, true), -1);
    EXPECT_TRUE (this->wasShown (Twin::createFailedText));
    EXPECT_EQ (cache.getId (refused, false), -1);
    EXPECT_EQ (cache.getKey (7), takenByOther);

    EXPECT_EQ (cache.getId (next, true), 8);
    EXPECT_EQ (cache.getId (refused, true), 9);

    EXPECT_EQ (this->rowCount(), 9);
    EXPECT_TRUE (Twin::hasRow (this->database, 7, takenByOther));
    EXPECT_TRUE (Twin::hasRow (this->database, 8, next));
    EXPECT_TRUE (Twin::hasRow (this->database, 9, refused));
}

TYPED_TEST (IdCacheTwinTest, MissingTableIsReportedAndAnswersNothing)
{
    using Twin = TypeParam;
    typename Twin::Cache cache (this->database);

    cache.initCache();
    EXPECT_TRUE (this->wasShown (Twin::initFailedText));

    const auto key = Twin::key (1);
    EXPECT_EQ (cache.getId (key, false), -1);
    EXPECT_TRUE (this->wasShown (Twin::findFailedText));

    // The failed search must not go on to create an id.
    this->notifications.shown.clear();
    EXPECT_EQ (cache.getId (key, true), -1);
    EXPECT_TRUE (this->wasShown (Twin::findFailedText));
    EXPECT_FALSE (this->wasShown (Twin::createFailedText));

    EXPECT_EQ (cache.getKey (1), Twin::noKey());
    EXPECT_TRUE (this->wasShown (Twin::lookUpFailedText));
}

TYPED_TEST (IdCacheTwinTest, FailedInitCacheLeavesTheGreatestIdToBeReadLater)
{
    using Twin = TypeParam;
    typename Twin::Cache cache (this->database);

    cache.initCache(); // no table yet
    EXPECT_TRUE (this->wasShown (Twin::initFailedText));

    this->createTableWithIds ({1, 2, 3});
    const auto key = Twin::key (1);
    EXPECT_EQ (cache.getId (key, true), 4);
    EXPECT_TRUE (Twin::hasRow (this->database, 4, key));
}

TYPED_TEST (IdCacheTwinTest, ThreadsAskingForTheSameNewKeyAtOnceGetTheSameIdAndOneRow)
{
    using Twin = TypeParam;
    constexpr int numThreads = 8, numRounds = 40;

    svtest::TempFolder folder;
    SqliteDB fileDatabase;
    ASSERT_TRUE (fileDatabase.open ((folder / "local.db").getFullPathName(), 5).wasOk());
    Twin::createTable (fileDatabase);
    typename Twin::Cache cache (fileDatabase);

    // Each round every thread asks for the same new key at the same moment.
    std::vector<std::vector<juce::int64>> idsSeen (numThreads, std::vector<juce::int64> (numRounds, 0));
    Barrier roundStart (numThreads);
    juce::WaitableEvent allFinished (true);
    std::atomic<int> numFinished{0};
    std::vector<std::thread> workers;

    for (int t = 0; t < numThreads; ++t)
    {
        workers.emplace_back (
            [&, t]
            {
                ConnectionRetirer retirer (fileDatabase);

                for (int round = 0; round < numRounds; ++round)
                {
                    roundStart.arriveAndWait();
                    idsSeen[(size_t)t][(size_t)round] = cache.getId (Twin::key (round), true);
                }

                if (++numFinished == numThreads)
                    allFinished.signal();
            });
    }

    if (!allFinished.wait (120000))
    {
        // Joining deadlocked workers would hang the whole run.
        std::fprintf (stderr, "id cache workers did not finish: the cache's lock is stuck\n");
        std::abort();
    }

    for (auto& worker : workers)
        worker.join();

    for (int round = 0; round < numRounds; ++round)
    {
        SCOPED_TRACE (round);

        // The first new key gets 1, the next 2, and so on.
        for (int t = 0; t < numThreads; ++t)
            EXPECT_EQ (idsSeen[(size_t)t][(size_t)round], round + 1);

        EXPECT_TRUE (Twin::hasRow (fileDatabase, round + 1, Twin::key (round)));
    }

    EXPECT_EQ (countTableRows (fileDatabase, Twin::tableName), numRounds);
    EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");
}

TYPED_TEST (IdCacheTwinTest, ThreadHoldingTheWriteLockGetsAnIdWhileAnotherThreadWaitsForThatLock)
{
    // A thread inside a write transaction asks for an id while another thread's insert of a new
    // key waits for that very transaction's write lock. Neither may hold up the other: the
    // transaction gets its id and commits, and the waiting insert then goes through (or, for the
    // same key, finds the row the transaction wrote and answers its id).
    using Twin = TypeParam;

    for (const bool sameKey : {false, true})
    {
        SCOPED_TRACE (sameKey ? "both ask for the same key" : "each asks for a key of its own");

        svtest::TempFolder folder;
        SqliteDB fileDatabase;
        ASSERT_TRUE (fileDatabase.open ((folder / "local.db").getFullPathName(), 5).wasOk());
        Twin::createTable (fileDatabase);
        typename Twin::Cache cache (fileDatabase);

        const auto writtenFirst = Twin::key (1), waitingKey = Twin::key (2);
        const auto transactionKey = sameKey ? waitingKey : Twin::key (3);

        juce::WaitableEvent holdsWriteLock, mayAskAgain;
        BusyProbe probe;
        juce::int64 firstId = 0, transactionId = 0, waitingId = 0;

        std::thread inTransaction (
            [&]
            {
                ConnectionRetirer retirer (fileDatabase);

                {
                    ScopedTransaction transaction (fileDatabase);
                    firstId = cache.getId (writtenFirst, true); // the insert takes the write lock
                    holdsWriteLock.signal();

                    mayAskAgain.wait();
                    transactionId = cache.getId (transactionKey, true);
                }

                probe.letGo();
            });

        std::thread waiting (
            [&]
            {
                ConnectionRetirer retirer (fileDatabase);
                probe.installOnCallingThread (fileDatabase);
                holdsWriteLock.wait();
                waitingId = cache.getId (waitingKey, true);
            });

        probe.waitUntilBusy();
        mayAskAgain.signal();
        inTransaction.join();
        waiting.join();

        EXPECT_NE (firstId, -1);
        EXPECT_NE (transactionId, -1);
        EXPECT_NE (waitingId, -1);
        EXPECT_EQ (waitingId == transactionId, sameKey);

        EXPECT_TRUE (Twin::hasRow (fileDatabase, firstId, writtenFirst));
        EXPECT_TRUE (Twin::hasRow (fileDatabase, transactionId, transactionKey));
        EXPECT_TRUE (Twin::hasRow (fileDatabase, waitingId, waitingKey));
        EXPECT_EQ (countTableRows (fileDatabase, Twin::tableName), sameKey ? 2 : 3);

        // Both threads' answers are the cache's from now on.
        EXPECT_EQ (cache.getId (waitingKey, false), waitingId);
        EXPECT_EQ (cache.getKey (transactionId), transactionKey);
        EXPECT_TRUE (this->shownMessages().isEmpty()) << this->shownMessages().joinIntoString ("\n");
    }
}

//==============================================================================
using TagIdMapCacheTest = IdCacheFixture;

TEST_F (TagIdMapCacheTest, UuidIsStoredAsItsSixteenRawBytes)
{
    TagTwin::createTable (database);
    TagIdMapCache cache (database);
    const juce::Uuid tag ("85f12d84-b241-4f11-91fc-12c9f7935440");

    ASSERT_EQ (cache.getTagId (tag, true), 1);

    auto* statement = database.prepare ("select taguuid from TagIdMap where tagId = 1");
    StatementResetter resetter (statement);
    ASSERT_TRUE (statement->step() && !statement->done);

    const auto stored = statement->getBlob (0);
    const unsigned char expected[] = {0x85, 0xf1, 0x2d, 0x84, 0xb2, 0x41, 0x4f, 0x11,
                                      0x91, 0xfc, 0x12, 0xc9, 0xf7, 0x93, 0x54, 0x40};
    EXPECT_EQ (stored, juce::MemoryBlock (expected, sizeof (expected)));
}

TEST_F (TagIdMapCacheTest, StoredUuidOfAnotherSizeReadsAsTheNullUuid)
{
    TagTwin::createTable (database);

    auto* insert = database.prepare ("insert into TagIdMap (tagId, taguuid) values (3, x'0102030405')");
    runTestStatement (insert);

    for (const bool initFirst : {true, false})
    {
        SCOPED_TRACE (initFirst ? "after initCache" : "without initCache");
        TagIdMapCache cache (database);

        if (initFirst)
            cache.initCache();

        EXPECT_TRUE (cache.getTagUuid (3).isNull());
    }
}

//==============================================================================
using AttributeIdMapCacheTest = IdCacheFixture;

TEST_F (AttributeIdMapCacheTest, PublicIdsLeaveOutNamesBeginningWithAnUnderscore)
{
    AttributeTwin::createTable (database);
    AttributeTwin::insertRow (database, 1, "_localFile");
    AttributeTwin::insertRow (database, 2, "product_id");

    AttributeIdMapCache cache (database);
    cache.initCache();
    ASSERT_EQ (cache.getAttributeId ("bpm", true), 3);

    auto ids = cache.getPublicAttributeIds();
    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (ids, (std::vector<juce::int64>{2, 3}));
}

TEST_F (AttributeIdMapCacheTest, NamesAreComparedExactly)
{
    AttributeTwin::createTable (database);
    AttributeIdMapCache cache (database);

    ASSERT_EQ (cache.getAttributeId ("bpm", true), 1);

    const char* const otherNames[] = {"BPM", "Bpm", "bpm ", " bpm", ""};

    for (const auto* name : otherNames)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (cache.getAttributeId (name, false), -1);
    }

    EXPECT_EQ (cache.getAttributeId ("BPM", true), 2);
    EXPECT_EQ (cache.getAttributeName (1), "bpm");
    EXPECT_EQ (cache.getAttributeName (2), "BPM");
}
