#pragma once

#include "z_sqlite.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

//==============================================================================
/**
    Translates between the keys by which the rest of the program knows something stored per item
    (a tag's uuid, an attribute's name) and the small integer ids under which a library database
    stores it (in a two-column map table), and hands out new ids.

    Traits describe one map table: the key type, the statements that read and write the table
    (kept as texts so that each is prepared once per connection), how a key is bound and read,
    and the texts of the failure reports. TagIdMapTraits and AttributeIdMapTraits are the two.

    Every pair seen is remembered for the life of the database, so a hit costs no query. So is
    every key found without an id: asking again costs no query either (a list of rows asks for
    the same absent attribute names on every refresh). A miss is forgotten when this cache
    creates the key's id, and by forgetAll(); ids that another program inserts are not seen,
    as they are not for keys already known (creating a key that another program has given a
    row answers that row's id).

    Any thread may call it. Statements run on the calling thread's connection and never under
    the cache's lock, which guards only what is in memory: a thread inside a write transaction
    must be able to get an id while another thread's insert waits for that transaction's write
    lock. Two threads asking for the same new key get the same id and the table gets one row:
    the second waits for the first to finish, unless it is inside a transaction itself (the
    first may be waiting for it), and an insert never adds a second row for a key that has one.

    Failures are reported to the user and the usage-event log, and come back as -1 or the empty
    key (Traits::noKey()).
*/
template <typename Traits> class IdMapCache
{
public:
    using Key = typename Traits::Key;

    /** An empty cache for a database, which must outlive it. */
    explicit IdMapCache (SqliteDB& database);

    //==============================================================================
    /** Loads every row of the table and learns the greatest id in use. The owning database calls
        it once while it opens; lookups work before it (each miss asks the table).
        A failure keeps what was read and leaves the greatest id to be read later.
    */
    void initCache();

    /** The id of a key. A key without a row gets the next free id when create is true;
        otherwise, and on a failure, the answer is -1. A failed search never goes on to create.
    */
    juce::int64 getId (const Key& key, bool create);

    /** The key of an id; Traits::noKey() when there is no such id (reported with the id) or on a
        failure.
    */
    Key getKey (juce::int64 id);

    /** Every pair the cache knows (each row read by initCache() and every key looked up or
        created since), in the order of their ids. Rows of the table that were never read are
        not listed.
    */
    std::vector<std::pair<juce::int64, Key>> getKnownEntries();

    /** The ids of the known keys that pass the test, one id per key, in no particular order. */
    std::vector<juce::int64> getKnownIds (const std::function<bool (const Key&)>& include);

    /** Forgets every id learnt so far (and every key found without one), for when the table has
        been emptied: a key asked for afterwards gets a new row instead of an id whose row is
        gone. Ids are never handed out twice.
    */
    void forgetAll();

private:
    //==============================================================================
    /** The outcome of a search by key: failed (and reported), or the id, -1 when none. */
    struct Search
    {
        bool failed;
        juce::int64 id;
    };

    SqliteDB& database;

    // Everything below is guarded by lock, which is held only for memory work, never around a
    // statement or a report.
    juce::int64 lastId = -1; // the greatest id known to be in use, -1 until read
    std::unordered_map<Key, juce::int64> idByKey;
    std::unordered_map<juce::int64, Key> keyById;
    std::unordered_set<Key> keysWithoutId;    // asked for and found without a row
    std::unordered_set<Key> keysBeingCreated; // a thread is searching for or inserting their row
    juce::uint64 generation = 0;              // counts forgetAll(): what was read before is not learnt
    std::mutex lock;
    std::condition_variable creationEnded; // a key left keysBeingCreated

    /** Inserts a row for the key under the next id, unless the key has a row by then, and
        answers the id of the key's row; -1 when the insert failed (the id is used up all the
        same).
    */
    juce::int64 createId (const Key& key, juce::uint64 generationAsked);

    /** The next id to hand out (the greatest id is read first when it is not known yet), or -1
        when the greatest id cannot be read.
    */
    juce::int64 takeNextId();

    /** Searches the table for the key. */
    Search findId (const Key& key);

    /** The greatest id of the table, 0 when it is empty, -1 on a failure. */
    juce::int64 getMaxId();

    /** Whether the calling thread's connection is inside a transaction, and so may hold the
        write lock that another thread's insert waits for.
    */
    bool isCallerInsideTransaction();

    /** Learns a pair unless forgetAll() has run since generationRead was taken. */
    void learn (const Key& key, juce::int64 id, juce::uint64 generationRead);

    /** Called with the lock held. */
    void remember (const Key& key, juce::int64 id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdMapCache)
};

//==============================================================================
/** A failure report: the logged message and the text shown to the user. */
struct IdMapFailureText
{
    const char* message;
    const char* userText;
};

/** Table TagIdMap: tag uuids, stored as their 16 raw bytes. */
struct TagIdMapTraits
{
    using Key = juce::Uuid;

    static Key noKey() { return juce::Uuid::null(); }
    static void bindKey (SqliteStatement& statement, int index, const Key& tag)
    {
        statement.bindUuid (index, tag);
    }
    static Key readKey (const SqliteStatement& statement, int column) { return statement.getUuid (column); }

    static constexpr const char* selectAll = "select tagid, tagUuid from tagidmap";
    static constexpr const char* selectId = "select tagid from tagidmap where taguuid = :taguuid";
    static constexpr const char* selectKey = "select taguuid from tagidmap where tagid = :tagid";
    // Inserts nothing when the key has a row already (another thread's or another program's).
    static constexpr const char* insert =
        "INSERT INTO tagIdMap (tagid,taguuid) SELECT :tagId, :taguuid "
        "WHERE NOT EXISTS (SELECT 1 FROM tagIdMap WHERE taguuid = :taguuid)";
    static constexpr const char* selectMaxId = "select max(tagid) from tagidmap";

    static constexpr const char* sourceName = "sv_local_sample_database_tagid_cache";
    static constexpr IdMapFailureText initFailed{"TagIdMapCache: Could not initCache()",
                                                 "Could not initialise Tag system"};
    static constexpr IdMapFailureText findIdFailed{"TagIdMapCache: could not find tag id",
                                                   "Could not find tag id"};
    static constexpr IdMapFailureText findKeyFailed{"TagIdMapCache: could not find tag uuid for id",
                                                    "Could not find tag name"};
    static constexpr IdMapFailureText createFailed{"TagIdMapCache: could not add tag id",
                                                   "Could not create tag id"};
    static constexpr IdMapFailureText maxIdFailed{"TagIdMapCache: could not find maximum tag id",
                                                  "Issue with tag storage"};
    static constexpr const char* unresolvedId = "TagIdMapCache: could not resolve tag id to taguuid.";
};

/** Table AttributeIdMap: attribute names, compared exactly. */
struct AttributeIdMapTraits
{
    using Key = juce::String;

    static Key noKey() { return {}; }
    static void bindKey (SqliteStatement& statement, int index, const Key& name)
    {
        statement.bindText (index, name);
    }
    static Key readKey (const SqliteStatement& statement, int column) { return statement.getText (column); }

    static constexpr const char* selectAll = "select attributeId, attributeName from AttributeIdMap";
    static constexpr const char* selectId = "select attributeId from AttributeIdMap "
                                            "where attributeName = :attributeName";
    static constexpr const char* selectKey =
        "select attributeName from AttributeIdMap where attributeId = :attributeId";
    // Inserts nothing when the key has a row already (another thread's or another program's).
    static constexpr const char* insert =
        "INSERT INTO AttributeIdMap (attributeId,attributeName) SELECT :attributeId, :attributeName "
        "WHERE NOT EXISTS (SELECT 1 FROM AttributeIdMap WHERE attributeName = :attributeName)";
    static constexpr const char* selectMaxId = "select max(attributeId) from AttributeIdMap";

    static constexpr const char* sourceName = "sv_local_sample_database_attributeid_cache";
    static constexpr IdMapFailureText initFailed{"AttributeIdMapCache: Could not initCache()",
                                                 "Could not initialise attribute system"};
    static constexpr IdMapFailureText findIdFailed{"AttributeIdMapCache: Could not find attribute ID",
                                                   "Could not find Attribute id"};
    static constexpr IdMapFailureText findKeyFailed{
        "AttributeIdMapCache: could not find attribute name for id", "Could not find attribute name"};
    static constexpr IdMapFailureText createFailed{"AttributeIdMapCache: could not add attribute id",
                                                   "Could not create attribute id"};
    static constexpr IdMapFailureText maxIdFailed{"AttributeIdMapCache: could not find maximum Attribute Id",
                                                  "Issue with Attribute storage"};
    static constexpr const char* unresolvedId =
        "AttributeIdMapCache: could not resolve attribute Id to attribute name.";
};

extern template class IdMapCache<TagIdMapTraits>;
extern template class IdMapCache<AttributeIdMapTraits>;

//==============================================================================
/** The tags of a library database (table TagIdMap), under the names the rest of the program
    asks by.
*/
class TagIdMapCache : public IdMapCache<TagIdMapTraits>
{
public:
    using IdMapCache::IdMapCache;

    /** getId() of a tag: -1 when it has no id and is not to get one, or on a failure. */
    juce::int64 getTagId (const juce::Uuid& tag, bool create);

    /** getKey() of a tag id: the null uuid when there is no such id or on a failure. */
    juce::Uuid getTagUuid (juce::int64 tagId) { return getKey (tagId); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagIdMapCache)
};

//==============================================================================
/** The attribute names of a library database (table AttributeIdMap), under the names the rest
    of the program asks by.
*/
class AttributeIdMapCache : public IdMapCache<AttributeIdMapTraits>
{
public:
    using IdMapCache::IdMapCache;

    /** getId() of an attribute name: -1 when it has no id and is not to get one, or on a
        failure.
    */
    juce::int64 getAttributeId (const juce::String& name, bool create) { return getId (name, create); }

    /** getKey() of an attribute id: empty when there is no such id or on a failure. */
    juce::String getAttributeName (juce::int64 attributeId) { return getKey (attributeId); }

    /** The ids of every known name that does not begin with "_", in no particular order. Names
        beginning with "_" are the program's own bookkeeping, which must survive when the server
        replaces an item's attributes.
    */
    std::vector<juce::int64> getPublicAttributeIds();

    /** Every name the cache knows, in the order of their ids (see getKnownEntries()). */
    juce::StringArray getAttributeNames();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttributeIdMapCache)
};
