#include "sv_duplicate_item_cache.h"

#include "library_attribute_store.h"
#include "local_sample_database.h"
#include "sv_database_ids.h"
#include "z_sqlite.h"

#include <foundation/sv_utilities.h>

namespace
{
// Grouping is left to SQLite: one aggregate over the attribute rows, most duplicated first.
constexpr const char* selectDuplicateFingerprints =
    "select dupes.value as fingerprint, dupes.numdupes from (select value,count(value) as numdupes "
    "from AssignedAttributes where attributeid = :fingerprint group by value ) as dupes where "
    "dupes.numdupes>1 order by dupes.numdupes desc";

constexpr const char* selectItemsWithFingerprint =
    "select CLOUDITEMS.itemuuid from CLOUDITEMS inner join AssignedAttributes on CLOUDITEMS.rowid = "
    "AssignedAttributes.itemrowid where attributeId = :attrId and value = :fingerprint";

/** How long a new request waits for a thread that has just decided to end: it has nothing left
    to do but return, so this is never reached in practice.
*/
constexpr int finishingThreadWaitMs = 5000;
} // namespace

//==============================================================================
SvDuplicateItemCache::SvDuplicateItemCache (LocalSampleDatabase& databaseToUse)
    : juce::Thread ("sv duplicate finder"), database (databaseToUse)
{
}

SvDuplicateItemCache::~SvDuplicateItemCache()
{
    stopThreadOrCrash (*this);
}

//==============================================================================
void SvDuplicateItemCache::requestDuplicates (std::function<void()> callback)
{
    const juce::ScopedLock lock (callbacksLock);
    callbacks.push_back (std::move (callback));

    // A running thread looks at the callbacks again before it ends, under this lock.
    if (runScheduled)
        return;

    runScheduled = true;

    // The thread may have just decided to end and not returned yet; startThread() would then do
    // nothing and the request would be lost.
    waitForThreadToExit (finishingThreadWaitMs);
    startThread();
}

SvDuplicateItemCache::GroupMap SvDuplicateItemCache::getGroups() const
{
    const juce::ScopedLock lock (groupsLock);
    return groups;
}

int SvDuplicateItemCache::getTotalDuplicateItems() const
{
    const juce::ScopedLock lock (groupsLock);
    size_t total = 0;

    for (const auto& entry : groups)
        total += entry.second.items.size();

    return (int)total;
}

int SvDuplicateItemCache::getGroupCount() const
{
    const juce::ScopedLock lock (groupsLock);
    return (int)groups.size();
}

//==============================================================================
std::vector<juce::String> SvDuplicateItemCache::findDuplicateFingerprints()
{
    std::vector<juce::String> fingerprints;
    const auto attributeId =
        database.getAttributeIds().getAttributeId (DatabaseIds::fingerprint.toString(), false);

    // Without an id no item has a fingerprint yet.
    if (attributeId == -1)
        return fingerprints;

    auto* statement = database.getDb().prepare (selectDuplicateFingerprints);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    while (statement->step() && !statement->done)
        fingerprints.push_back (LibraryAttributeStore::readStoredValue (*statement, 0).toString());

    return fingerprints;
}

std::vector<juce::Uuid> SvDuplicateItemCache::findItemsWithFingerprint (const juce::String& fingerprint)
{
    std::vector<juce::Uuid> items;
    const auto attributeId =
        database.getAttributeIds().getAttributeId (DatabaseIds::fingerprint.toString(), false);

    if (attributeId == -1)
        return items;

    auto* statement = database.getDb().prepare (selectItemsWithFingerprint);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);
    LibraryAttributeStore::bindStoredText (*statement, 2, fingerprint);

    while (statement->step() && !statement->done)
        items.push_back (statement->getUuid (0));

    return items;
}

//==============================================================================
bool SvDuplicateItemCache::findGroups (GroupMap& result)
{
    for (const auto& fingerprint : findDuplicateFingerprints())
    {
        if (threadShouldExit())
            return false;

        // A fingerprint met twice keeps its first group.
        result.emplace (fingerprint, DuplicateGroup{fingerprint, findItemsWithFingerprint (fingerprint)});
    }

    return !threadShouldExit();
}

void SvDuplicateItemCache::run()
{
    const ConnectionRetirer retirer (database.getDb());

    for (;;)
    {
        // The requests made before this pass began are the ones it answers.
        std::vector<std::function<void()>> answered;

        {
            const juce::ScopedLock lock (callbacksLock);
            answered.swap (callbacks);
        }

        GroupMap found;

        if (!findGroups (found))
        {
            const juce::ScopedLock lock (callbacksLock);
            runScheduled = false;
            return;
        }

        {
            const juce::ScopedLock lock (groupsLock);
            groups.swap (found);
        }

        // Outside every lock: a callback may ask for another run or read the groups.
        for (auto& callback : answered)
            if (callback != nullptr)
                callback();

        const juce::ScopedLock lock (callbacksLock);

        if (callbacks.empty() || threadShouldExit())
        {
            runScheduled = false;
            return;
        }
    }
}
