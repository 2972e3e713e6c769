#include "sv_id_map_cache.h"

#include <foundation/sv_log_event.h>

#include <sqlite3.h>

#include <algorithm>

//==============================================================================
template <typename Traits> IdMapCache<Traits>::IdMapCache (SqliteDB& databaseToUse) : database (databaseToUse)
{
}

template <typename Traits> void IdMapCache<Traits>::initCache()
{
    juce::uint64 generationRead;

    {
        const std::lock_guard<std::mutex> locked (lock);
        generationRead = generation;
    }

    std::vector<std::pair<Key, juce::int64>> rows;
    bool readAll = true;

    {
        auto* statement = database.prepare (Traits::selectAll);
        StatementResetter resetter (statement);

        while (statement->step() && !statement->done)
            rows.emplace_back (Traits::readKey (*statement, 1), statement->getInt64 (0));

        if (statement->failed)
        {
            reportStatementFailure (*statement, Traits::initFailed.message, Traits::initFailed.userText,
                                    Traits::sourceName, __LINE__);
            readAll = false;
        }
    }

    const auto greatestId = readAll ? getMaxId() : -1;

    const std::lock_guard<std::mutex> locked (lock);

    if (generation == generationRead)
        for (const auto& [key, id] : rows)
            remember (key, id);

    // Ids handed out meanwhile may lie beyond the table's greatest (one whose insert failed).
    if (greatestId != -1)
        lastId = std::max (lastId, greatestId);
}

template <typename Traits> juce::int64 IdMapCache<Traits>::getId (const Key& key, bool create)
{
    int insideTransaction = -1; // asked only when another thread is creating the key
    bool ownsCreation = false, knownWithoutId = false;
    juce::uint64 generationAsked = 0;

    {
        std::unique_lock<std::mutex> locked (lock);

        for (;;)
        {
            if (const auto known = idByKey.find (key); known != idByKey.end())
                return known->second;

            knownWithoutId = keysWithoutId.count (key) > 0;

            if (knownWithoutId && !create)
                return -1;

            if (!create || keysBeingCreated.count (key) == 0)
                break;

            if (insideTransaction == -1)
            {
                locked.unlock();
                insideTransaction = isCallerInsideTransaction() ? 1 : 0;
                locked.lock();
                continue;
            }

            // The thread creating the key may be waiting for this thread's write lock: this one
            // inserts as well, and whichever comes second finds the row of the first.
            if (insideTransaction == 1)
                break;

            creationEnded.wait (locked);
        }

        if (create && keysBeingCreated.insert (key).second)
            ownsCreation = true;

        generationAsked = generation;
    }

    struct CreationEnd
    {
        ~CreationEnd()
        {
            if (!owned)
                return;

            {
                const std::lock_guard<std::mutex> locked (cache.lock);
                cache.keysBeingCreated.erase (key);
            }

            cache.creationEnded.notify_all();
        }

        IdMapCache& cache;
        const Key& key;
        const bool owned;
    } creationEnd{*this, key, ownsCreation};

    if (!knownWithoutId)
    {
        const auto search = findId (key);

        if (search.failed)
            return -1;

        if (search.id != -1)
        {
            learn (key, search.id, generationAsked);
            return search.id;
        }

        if (!create)
        {
            const std::lock_guard<std::mutex> locked (lock);

            if (generation == generationAsked && idByKey.count (key) == 0)
                keysWithoutId.insert (key);

            return -1;
        }
    }

    return createId (key, generationAsked);
}

template <typename Traits> typename IdMapCache<Traits>::Key IdMapCache<Traits>::getKey (juce::int64 id)
{
    juce::uint64 generationAsked;

    {
        const std::lock_guard<std::mutex> locked (lock);

        if (const auto known = keyById.find (id); known != keyById.end())
            return known->second;

        generationAsked = generation;
    }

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
    learn (key, id, generationAsked);
    return key;
}

template <typename Traits>
std::vector<std::pair<juce::int64, typename Traits::Key>> IdMapCache<Traits>::getKnownEntries()
{
    std::vector<std::pair<juce::int64, Key>> entries;

    {
        const std::lock_guard<std::mutex> locked (lock);
        entries.assign (keyById.begin(), keyById.end());
    }

    std::sort (entries.begin(), entries.end(),
               [] (const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

template <typename Traits>
std::vector<juce::int64> IdMapCache<Traits>::getKnownIds (const std::function<bool (const Key&)>& include)
{
    std::vector<std::pair<Key, juce::int64>> known;

    {
        const std::lock_guard<std::mutex> locked (lock);
        known.assign (idByKey.begin(), idByKey.end());
    }

    // The test is the caller's: it runs without the lock, free to ask the cache again.
    std::vector<juce::int64> ids;

    for (const auto& [key, id] : known)
        if (include (key))
            ids.push_back (id);

    return ids;
}

template <typename Traits> void IdMapCache<Traits>::forgetAll()
{
    const std::lock_guard<std::mutex> locked (lock);
    idByKey.clear();
    keyById.clear();
    keysWithoutId.clear();
    ++generation;
}

//==============================================================================
template <typename Traits>
juce::int64 IdMapCache<Traits>::createId (const Key& key, juce::uint64 generationAsked)
{
    const auto id = takeNextId();

    if (id == -1)
        return -1;

    {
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
    }

    // The row is this insert's, or one that another thread or program wrote first, in which case
    // the id just taken stays unused.
    const auto search = findId (key);

    if (search.failed)
        return -1;

    if (search.id == -1)
    {
        // Written and gone at once: the table was emptied meanwhile. The key is not to be
        // answered with an id that has no row.
        LogEvent (Traits::createFailed.userText, Criticality::error, Traits::createFailed.message,
                  Traits::sourceName, __LINE__)
            .post();
        return -1;
    }

    learn (key, search.id, generationAsked);
    return search.id;
}

template <typename Traits> juce::int64 IdMapCache<Traits>::takeNextId()
{
    // The id is used up even when its insert fails (for instance because another program took
    // it), so the next attempt does not run into the same row again.
    {
        const std::lock_guard<std::mutex> locked (lock);

        if (lastId != -1)
            return ++lastId;
    }

    const auto greatestId = getMaxId();

    if (greatestId == -1)
        return -1;

    const std::lock_guard<std::mutex> locked (lock);
    lastId = std::max (lastId, greatestId);
    return ++lastId;
}

template <typename Traits> typename IdMapCache<Traits>::Search IdMapCache<Traits>::findId (const Key& key)
{
    auto* statement = database.prepare (Traits::selectId);
    StatementResetter resetter (statement);
    Traits::bindKey (*statement, 1, key);

    if (!statement->step())
    {
        reportStatementFailure (*statement, Traits::findIdFailed.message, Traits::findIdFailed.userText,
                                Traits::sourceName, __LINE__);
        return {true, -1};
    }

    return {false, statement->done ? juce::int64 (-1) : statement->getInt64 (0)};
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

template <typename Traits> bool IdMapCache<Traits>::isCallerInsideTransaction()
{
    auto* connection = database.getConnection();
    auto* handle = connection->getHandle();

    // The flag covers the transactions of SqliteDB::beginTransaction(); autocommit being off
    // covers one begun by a statement of its own.
    return connection->inTransaction.load() || (handle != nullptr && sqlite3_get_autocommit (handle) == 0);
}

template <typename Traits>
void IdMapCache<Traits>::learn (const Key& key, juce::int64 id, juce::uint64 generationRead)
{
    const std::lock_guard<std::mutex> locked (lock);

    // A row read before forgetAll() may belong to the table that was emptied.
    if (generation == generationRead)
        remember (key, id);
}

template <typename Traits> void IdMapCache<Traits>::remember (const Key& key, juce::int64 id)
{
    // A key that moved to another row (its first row rolled back with a transaction, say) must
    // not leave its old id answering for it.
    if (const auto previous = idByKey.find (key); previous != idByKey.end() && previous->second != id)
        keyById.erase (previous->second);

    if (const auto previous = keyById.find (id); previous != keyById.end() && !(previous->second == key))
        idByKey.erase (previous->second);

    idByKey[key] = id;
    keyById[id] = key;
    keysWithoutId.erase (key);
}

template class IdMapCache<TagIdMapTraits>;
template class IdMapCache<AttributeIdMapTraits>;

//==============================================================================
juce::int64 TagIdMapCache::getTagId (const juce::Uuid& tag, bool create)
{
    return getId (tag, create);
}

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
