/*
 * Maps attribute names to integer ids and back, keeping in two in-memory maps what it reads from
 * or inserts into the table AttributeIdMap. A lookup tries memory first and queries the table only
 * on a miss; a found or newly inserted pair goes through remember(), which fills both maps. The
 * public methods take the lock and hold it across their queries, and the helpers that create an
 * id, read the maximum or remember a pair rely on the caller's lock.
 */
#include "sv_local_sample_database_attributeid_cache.h"

#include <foundation/sv_log_event.h>

#include <algorithm>

namespace
{
const juce::String attributeIdCacheSourceName ("sv_local_sample_database_attributeid_cache");
} // namespace

//==============================================================================
AttributeIdMapCache::AttributeIdMapCache (SqliteDB& databaseToUse) : database (databaseToUse) {}

void AttributeIdMapCache::initCache()
{
    const juce::ScopedLock sl (lock);

    {
        auto* statement = database.prepare ("select attributeId, attributeName from AttributeIdMap");
        StatementResetter resetter (statement);

        // The loop ends both after the last row and on a failed step, so the failed flag has to be
        // tested afterwards.
        while (statement->step() && !statement->done)
            remember (statement->getText (1), statement->getInt64 (0));

        // Pairs read before the failure stay in the maps, and lastAttributeId keeps its earlier
        // value.
        if (statement->failed)
        {
            reportStatementFailure (*statement, "AttributeIdMapCache: Could not initCache()",
                                    "Could not initialise attribute system", attributeIdCacheSourceName,
                                    __LINE__);
            return;
        }
    }

    lastAttributeId = getMaxAttributeId();
}

juce::int64 AttributeIdMapCache::getAttributeId (const juce::String& name, bool create)
{
    // Held from the lookup to the end of any insert, so of two threads asking for the same new
    // name the second finds the first one's id in memory.
    const juce::ScopedLock sl (lock);

    if (const auto known = idByName.find (name); known != idByName.end())
        return known->second;

    {
        auto* statement = database.prepare ("select attributeId from AttributeIdMap "
                                            "where attributeName = :attributeName");
        StatementResetter resetter (statement);
        statement->bindText (1, name);

        // A failed search returns here even when create is true, since the name may have a row
        // that could not be read.
        if (!statement->step())
        {
            reportStatementFailure (*statement, "AttributeIdMapCache: Could not find attribute ID",
                                    "Could not find Attribute id", attributeIdCacheSourceName, __LINE__);
            return -1;
        }

        if (!statement->done)
        {
            const auto attributeId = statement->getInt64 (0);
            remember (name, attributeId);
            return attributeId;
        }
    }

    // Nothing is remembered for a name without a row, so a later call asks the table again.
    return create ? createAttributeId (name) : -1;
}

juce::String AttributeIdMapCache::getAttributeName (juce::int64 attributeId)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = nameById.find (attributeId); known != nameById.end())
        return known->second;

    auto* statement =
        database.prepare ("select attributeName from AttributeIdMap where attributeId = :attributeId");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    if (!statement->step())
    {
        reportStatementFailure (*statement, "AttributeIdMapCache: could not find attribute name for id",
                                "Could not find attribute name", attributeIdCacheSourceName, __LINE__);
        return {};
    }

    // Unlike a name without a row, which is an ordinary answer in getAttributeId(), an id without
    // one is logged as an error.
    if (statement->done)
    {
        LogEvent ({}, Criticality::error,
                  "AttributeIdMapCache: could not resolve attribute Id to attribute name.",
                  attributeIdCacheSourceName, __LINE__)
            .withAdditionalData (juce::String (attributeId))
            .post();
        return {};
    }

    const auto name = statement->getText (0);
    remember (name, attributeId);
    return name;
}

std::vector<juce::int64> AttributeIdMapCache::getPublicAttributeIds()
{
    const juce::ScopedLock sl (lock);

    std::vector<juce::int64> ids;

    // Only names already in memory are considered. An empty name has a null first character and so
    // passes the test.
    for (const auto& [name, attributeId] : idByName)
        if (name[0] != '_')
            ids.push_back (attributeId);

    return ids;
}

juce::StringArray AttributeIdMapCache::getAttributeNames()
{
    const juce::ScopedLock sl (lock);

    // Copied into a vector to be sorted by id: 7 "b" and 2 "a" come out as "a", "b".
    std::vector<std::pair<juce::int64, juce::String>> byId (nameById.begin(), nameById.end());
    std::sort (byId.begin(), byId.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::StringArray names;
    names.ensureStorageAllocated ((int)byId.size());

    for (const auto& entry : byId)
        names.add (entry.second);

    return names;
}

//==============================================================================
juce::int64 AttributeIdMapCache::createAttributeId (const juce::String& name)
{
    // -1 means the maximum has yet to be read. With 7 as the greatest id, the new name gets 8.
    if (lastAttributeId == -1)
        lastAttributeId = getMaxAttributeId();

    // The id is used up even when the insert fails (for instance because another program took
    // it), so the next attempt does not run into the same row again.
    const auto attributeId = ++lastAttributeId;

    auto* statement = database.prepare ("INSERT INTO AttributeIdMap (attributeId,attributeName) "
                                        "VALUES (:attributeId, :attributeName)");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);
    statement->bindText (2, name);

    // The maps learn the pair only after a successful insert. If id 8 fails, the name stays
    // unknown and the next attempt uses 9.
    if (!statement->step())
    {
        reportStatementFailure (*statement, "AttributeIdMapCache: could not add attribute id",
                                "Could not create attribute id", attributeIdCacheSourceName, __LINE__);
        return -1;
    }

    remember (name, attributeId);
    return attributeId;
}

// Answers 0 for an empty table, which makes the first id 1, and keeps -1 for a failure.
juce::int64 AttributeIdMapCache::getMaxAttributeId()
{
    auto* statement = database.prepare ("select max(attributeId) from AttributeIdMap");
    StatementResetter resetter (statement);

    if (!statement->step())
    {
        reportStatementFailure (*statement, "AttributeIdMapCache: could not find maximum Attribute Id",
                                "Issue with Attribute storage", attributeIdCacheSourceName, __LINE__);
        return -1;
    }

    // max() of an empty table is a NULL row.
    if (statement->done || statement->isNull (0))
        return 0;

    return statement->getInt64 (0);
}

// Later pairs overwrite earlier ones: rows 3 "x" and 5 "x", read in that order, leave "x" mapped
// to 5 while both ids still give "x".
void AttributeIdMapCache::remember (const juce::String& name, juce::int64 attributeId)
{
    idByName[name] = attributeId;
    nameById[attributeId] = name;
}
