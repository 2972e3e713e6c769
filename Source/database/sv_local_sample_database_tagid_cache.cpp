/*
 * Resolves tag uuids to row ids and back through a pair of maps, with the tagidmap table behind
 * them. A lookup tries its map first, then queries the table, and puts what it finds into both
 * maps, so the opposite lookup hits as well. getTagId() goes on to createTagId() when the table
 * has no row and the caller wants one. New ids come from a counter that starts from the table's
 * greatest id and then only counts up in memory.
 */
#include "sv_local_sample_database_tagid_cache.h"

#include <foundation/sv_log_event.h>

namespace
{
const juce::String tagIdCacheSourceName ("sv_local_sample_database_tagid_cache");
} // namespace

//==============================================================================
TagIdMapCache::TagIdMapCache (SqliteDB& databaseToUse) : database (databaseToUse) {}

void TagIdMapCache::initCache()
{
    const juce::ScopedLock sl (lock);

    {
        auto* statement = database.prepare ("select tagid, tagUuid from tagidmap");
        StatementResetter resetter (statement);

        // The loop ends on the last row or on an error, so the failed flag has to be tested
        // afterwards to tell them apart. Result columns count from 0, whereas bound parameters
        // count from 1.
        while (statement->step() && !statement->done)
            remember (statement->getUuid (1), statement->getInt64 (0));

        if (statement->failed)
        {
            reportStatementFailure (*statement, "TagIdMapCache: Could not initCache()",
                                    "Could not initialise Tag system", tagIdCacheSourceName, __LINE__);
            return;
        }
    }

    lastTagId = getMaxTagId();
}

juce::int64 TagIdMapCache::getTagId (const juce::Uuid& tag, bool create)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = idByUuid.find (tag); known != idByUuid.end())
        return known->second;

    {
        auto* statement = database.prepare ("select tagid from tagidmap where taguuid = :taguuid");
        StatementResetter resetter (statement);
        statement->bindUuid (1, tag);

        // A failed query says nothing about whether the row exists, so this returns even when
        // create is true; going on could insert a second row for the same tag.
        if (!statement->step())
        {
            reportStatementFailure (*statement, "TagIdMapCache: could not find tag id",
                                    "Could not find tag id", tagIdCacheSourceName, __LINE__);
            return -1;
        }

        // A step that succeeds with done set means no row matched.
        if (!statement->done)
        {
            const auto tagId = statement->getInt64 (0);
            remember (tag, tagId);
            return tagId;
        }
    }

    // Nothing is remembered for a tag without a row, so a later call asks the table again.
    return create ? createTagId (tag) : -1;
}

juce::Uuid TagIdMapCache::getTagUuid (juce::int64 tagId)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = uuidById.find (tagId); known != uuidById.end())
        return known->second;

    auto* statement = database.prepare ("select taguuid from tagidmap where tagid = :tagid");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, tagId);

    if (!statement->step())
    {
        reportStatementFailure (*statement, "TagIdMapCache: could not find tag uuid for id",
                                "Could not find tag name", tagIdCacheSourceName, __LINE__);
        return juce::Uuid::null();
    }

    // Unlike an unknown uuid in getTagId(), an id without a row is logged as an error.
    if (statement->done)
    {
        LogEvent ({}, Criticality::error, "TagIdMapCache: could not resolve tag id to taguuid.",
                  tagIdCacheSourceName, __LINE__)
            .withAdditionalData (juce::String (tagId))
            .post();
        return juce::Uuid::null();
    }

    const auto tag = statement->getUuid (0);
    remember (tag, tagId);
    return tag;
}

//==============================================================================
juce::int64 TagIdMapCache::createTagId (const juce::Uuid& tag)
{
    // Still -1 when initCache() has not run or did not get as far as reading the maximum.
    if (lastTagId == -1)
        lastTagId = getMaxTagId();

    // The id is used up even when the insert fails (for instance because another program took
    // it), so the next attempt does not run into the same row again.
    const auto tagId = ++lastTagId;

    auto* statement = database.prepare ("INSERT INTO tagIdMap (tagid,taguuid) VALUES (:tagId, :taguuid)");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, tagId);
    statement->bindUuid (2, tag);

    if (!statement->step())
    {
        reportStatementFailure (*statement, "TagIdMapCache: could not add tag id", "Could not create tag id",
                                tagIdCacheSourceName, __LINE__);
        return -1;
    }

    // Reached only after the insert succeeded, so the maps never hold an id whose insert failed.
    remember (tag, tagId);
    return tagId;
}

// With 0 for an empty table the first tag gets id 1; with a greatest id of 41 the next tag gets
// 42.
juce::int64 TagIdMapCache::getMaxTagId()
{
    auto* statement = database.prepare ("select max(tagid) from tagidmap");
    StatementResetter resetter (statement);

    if (!statement->step())
    {
        reportStatementFailure (*statement, "TagIdMapCache: could not find maximum tag id",
                                "Issue with tag storage", tagIdCacheSourceName, __LINE__);
        return -1;
    }

    // max() of an empty table is a NULL row.
    if (statement->done || statement->isNull (0))
        return 0;

    return statement->getInt64 (0);
}

// Both maps change together, under the lock the caller already holds.
void TagIdMapCache::remember (const juce::Uuid& tag, juce::int64 tagId)
{
    idByUuid[tag] = tagId;
    uuidById[tagId] = tag;
}

void TagIdMapCache::forgetAll()
{
    // lastTagId is deliberately left alone: if it was 7, the next new tag gets 8 although the
    // table is empty.
    const juce::ScopedLock sl (lock);
    idByUuid.clear();
    uuidById.clear();
}
