#include "sv_id_map_cache.h"

#include <foundation/sv_log_event.h>

#include <algorithm>

//==============================================================================
template <typename Traits> IdMapCache<Traits>::IdMapCache (SqliteDB& databaseToUse) : database (databaseToUse)
{
}

template <typename Traits> void IdMapCache<Traits>::initCache()
{
    const juce::ScopedLock sl (lock);

    {
        auto* statement = database.prepare (Traits::selectAll);
        StatementResetter resetter (statement);

        while (statement->step() && !statement->done)
            remember (Traits::readKey (*statement, 1), statement->getInt64 (0));

        if (statement->failed)
        {
            reportStatementFailure (*statement, Traits::initFailed.message, Traits::initFailed.userText,
                                    Traits::sourceName, __LINE__);
            return;
        }
    }

    lastId = getMaxId();
}

template <typename Traits> juce::int64 IdMapCache<Traits>::getId (const Key& key, bool create)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = idByKey.find (key); known != idByKey.end())
        return known->second;

    if (keysWithoutId.count (key) > 0)
        return create ? createId (key) : -1;

    {
        auto* statement = database.prepare (Traits::selectId);
        StatementResetter resetter (statement);
        Traits::bindKey (*statement, 1, key);

        if (!statement->step())
        {
            reportStatementFailure (*statement, Traits::findIdFailed.message, Traits::findIdFailed.userText,
                                    Traits::sourceName, __LINE__);
            return -1;
        }

        if (!statement->done)
        {
            const auto id = statement->getInt64 (0);
            remember (key, id);
            return id;
        }
    }

    if (!create)
    {
        keysWithoutId.insert (key);
        return -1;
    }

    return createId (key);
}

template <typename Traits> typename IdMapCache<Traits>::Key IdMapCache<Traits>::getKey (juce::int64 id)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = keyById.find (id); known != keyById.end())
        return known->second;

    auto* statement = database.prepare (Traits::selectKey);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, id);

    if (!statement->step())
    {
        reportStatementFailure (*statement, Traits::findKeyFailed.message, Traits::findKeyFailed.userText,
                                Traits::sourceName, __LINE__);
        return Traits::noKey();
    }

    if (statement->done)
    {
        LogEvent ({}, Criticality::error, Traits::unresolvedId, Traits::sourceName, __LINE__)
            .withAdditionalData (juce::String (id))
            .post();
        return Traits::noKey();
    }

    const auto key = Traits::readKey (*statement, 0);
    remember (key, id);
    return key;
}

template <typename Traits>
std::vector<std::pair<juce::int64, typename Traits::Key>> IdMapCache<Traits>::getKnownEntries()
{
    const juce::ScopedLock sl (lock);

    std::vector<std::pair<juce::int64, Key>> entries (keyById.begin(), keyById.end());
    std::sort (entries.begin(), entries.end(),
               [] (const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

template <typename Traits>
std::vector<juce::int64> IdMapCache<Traits>::getKnownIds (const std::function<bool (const Key&)>& include)
{
    const juce::ScopedLock sl (lock);

    std::vector<juce::int64> ids;

    for (const auto& [key, id] : idByKey)
        if (include (key))
            ids.push_back (id);

    return ids;
}

template <typename Traits> void IdMapCache<Traits>::forgetAll()
{
    const juce::ScopedLock sl (lock);
    idByKey.clear();
    keyById.clear();
    keysWithoutId.clear();
}

//==============================================================================
template <typename Traits> juce::int64 IdMapCache<Traits>::createId (const Key& key)
{
    if (lastId == -1)
        lastId = getMaxId();

    // The id is used up even when the insert fails (for instance because another program took
    // it), so the next attempt does not run into the same row again.
    const auto id = ++lastId;

    auto* statement = database.prepare (Traits::insert);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, id);
    Traits::bindKey (*statement, 2, key);

    if (!statement->step())
    {
        reportStatementFailure (*statement, Traits::createFailed.message, Traits::createFailed.userText,
                                Traits::sourceName, __LINE__);
        return -1;
    }

    remember (key, id);
    return id;
}

template <typename Traits> juce::int64 IdMapCache<Traits>::getMaxId()
{
    auto* statement = database.prepare (Traits::selectMaxId);
    StatementResetter resetter (statement);

    if (!statement->step())
    {
        reportStatementFailure (*statement, Traits::maxIdFailed.message, Traits::maxIdFailed.userText,
                                Traits::sourceName, __LINE__);
        return -1;
    }

    // max() of an empty table is a NULL row.
    if (statement->done || statement->isNull (0))
        return 0;

    return statement->getInt64 (0);
}

template <typename Traits> void IdMapCache<Traits>::remember (const Key& key, juce::int64 id)
{
    idByKey[key] = id;
    keyById[id] = key;
    keysWithoutId.erase (key);
}

template class IdMapCache<TagIdMapTraits>;
template class IdMapCache<AttributeIdMapTraits>;

//==============================================================================
std::vector<juce::int64> AttributeIdMapCache::getPublicAttributeIds()
{
    return getKnownIds ([] (const juce::String& name) { return name[0] != '_'; });
}

juce::StringArray AttributeIdMapCache::getAttributeNames()
{
    const auto entries = getKnownEntries();

    juce::StringArray names;
    names.ensureStorageAllocated ((int)entries.size());

    for (const auto& entry : entries)
        names.add (entry.second);

    return names;
}
