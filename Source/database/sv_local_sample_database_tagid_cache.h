#pragma once

#include "z_sqlite.h"

#include <unordered_map>

//==============================================================================
/**
    Translates between the uuids by which the rest of the program knows tags and the small
    integer ids under which local.db stores them (table TagIdMap), and hands out new ids.

    Every pair seen is remembered for the life of the database, so a hit costs no query; a tag
    that has no id (and is not to get one) costs one query each time it is asked for.

    Any thread may call it: each public operation holds the cache's lock for its whole run,
    database statement included, so two threads asking for the same new tag get the same id and
    the table gets one row. Statements run on the calling thread's connection.

    Failures are reported to the user and the usage-event log, and come back as -1 or the null
    uuid.
*/
class TagIdMapCache
{
public:
    /** An empty cache for a database, which must outlive it. */
    explicit TagIdMapCache (SqliteDB& database);

    /** Loads every row of TagIdMap and learns the greatest id in use. The owning database calls
        it once while it opens; lookups work before it (each miss asks the table).
        A failure keeps what was read and leaves the greatest id to be read later.
    */
    void initCache();

    /** The id of a tag. A tag without a row gets the next free id when create is true; otherwise,
        and on a failure, the answer is -1.
    */
    juce::int64 getTagId (const juce::Uuid& tag, bool create);

    /** The uuid of a tag id; the null uuid when there is no such id or on a failure. */
    juce::Uuid getTagUuid (juce::int64 tagId);

    /** Forgets every id learnt so far, for when the table has been emptied: a tag asked for
        afterwards gets a new row instead of an id whose row is gone. Ids are never handed out
        twice.
    */
    void forgetAll();

private:
    //==============================================================================
    juce::int64 lastTagId = -1; // the greatest id known to be in use, -1 until read
    SqliteDB& database;
    std::unordered_map<juce::Uuid, juce::int64> idByUuid;
    std::unordered_map<juce::int64, juce::Uuid> uuidById;
    juce::CriticalSection lock; // guards both maps and lastTagId

    /** Inserts a row for the tag under the next id and answers it, or -1 when the insert
        failed (the id is used up all the same). Called with the lock held.
    */
    juce::int64 createTagId (const juce::Uuid& tag);

    /** The greatest id of the table, 0 when it is empty, -1 on a failure. Called with the lock
        held.
    */
    juce::int64 getMaxTagId();

    void remember (const juce::Uuid& tag, juce::int64 tagId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagIdMapCache)
};
