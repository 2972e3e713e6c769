/*
 * Works out where a folder or file lies on disk, and which names and uuids lead to it, by walking
 * up the parent chain and remembering the result per folder. A request first looks in the inner
 * cache; on a miss the chain is climbed to the nearest known folder or the root, then entries are
 * built downwards, each from its parent's. Since an entry contains everything above it, a change
 * to one folder makes the entries below it wrong too, so entries are dropped by subtree, all at
 * once, or by age on a timer. The inner cache and the library location have separate locks.
 */
#include "directory_information_cache.h"

#include "cloud_item.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_settings_keys.h>

#include <unordered_set>

namespace
{
// Deeper than any real folder tree; ends a walk up a parent chain that loops.
constexpr int maxFolderDepth = 4096;

// An entry is forgotten when it is older than this many ticks of 30 s.
constexpr int maxEntryAgeTicks = 8;

constexpr int cacheTickMs = 30000;

const char* const folderPathSourceName = "directory_information_cache";

/** The path with one plain name appended; empty when either cannot make a path. */
juce::String childPath (const juce::String& folderPath, const juce::String& name)
{
    // Refusing names that are not plain keeps a name with separators or the like from leading out
    // of its folder. An empty result passes down, so everything below such a folder has no path
    // either.
    if (folderPath.isEmpty() || !CloudItem::isPlainName (name))
        return {};

    return juce::File (folderPath).getChildFile (name).getFullPathName();
}

// Logs the name instead of a path, since the callers are the places where no path could be found.
void warnAboutItem (const CloudItem& item, const juce::String& message)
{
    LogEvent ({}, Criticality::warning, message, folderPathSourceName, __LINE__)
        .withUuid (item.getUuid())
        .withFilename (item.getName())
        .post();
}
} // namespace

//==============================================================================
DirectoryInformationCache::Cache::Cache (LocalSampleDatabase& db, std::atomic<int>& totalClears)
    : database (db), numClears (totalClears)
{
    if (auto* notifier = database.getNotifier())
        notifier->addListener (this);

    startTimer (cacheTickMs);
}

DirectoryInformationCache::Cache::~Cache()
{
    // Unregistered first, so that no change notice arrives while the members are being destroyed.
    if (auto* notifier = database.getNotifier())
        notifier->removeListener (this);

    stopTimer();
}

// Hands out a copy, so the caller can go on using the entry after the lock is released and another
// thread has removed it. A miss gives an empty entry.
FolderPathEntry DirectoryInformationCache::Cache::lookup (const juce::Uuid& folder)
{
    const juce::ScopedLock sl (lock);

    if (const auto found = entries.find (folder); found != entries.end())
    {
        ++hits;
        return found->second;
    }

    ++misses;
    return {};
}

void DirectoryInformationCache::Cache::store (const juce::Uuid& folder, FolderPathEntry entry)
{
    const juce::ScopedLock sl (lock);
    // Replaces whatever generation the caller left in the entry. Look-ups do not renew it, so the
    // age counts from the time of storing, however often the entry is used.
    entry.generation = tick;
    entries[folder] = std::move (entry);
}

void DirectoryInformationCache::Cache::clear()
{
    const juce::ScopedLock sl (lock);
    entries.clear();
    // fullClears covers one timer period and is reset by timerCallback(), while numClears belongs
    // to the outer object and keeps the running total.
    ++fullClears;
    ++numClears;
}

void DirectoryInformationCache::Cache::remove (const juce::Uuid& folder)
{
    const juce::ScopedLock sl (lock);
    // Drops this one entry only. Entries of folders below still contain its path, which is why
    // invalidate() visits the whole subtree.
    entries.erase (folder);
}

void DirectoryInformationCache::Cache::log (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    logChannel.log (text);
}

int DirectoryInformationCache::Cache::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int)entries.size();
}

int DirectoryInformationCache::Cache::getHits() const
{
    const juce::ScopedLock sl (lock);
    return hits;
}

int DirectoryInformationCache::Cache::getMisses() const
{
    const juce::ScopedLock sl (lock);
    return misses;
}

int DirectoryInformationCache::Cache::getFullClears() const
{
    const juce::ScopedLock sl (lock);
    return fullClears;
}

void DirectoryInformationCache::Cache::timerCallback()
{
    const juce::ScopedLock sl (lock);
    const auto sizeBefore = entries.size();
    const auto now = tick++;

    // An entry of generation 5 survives the tick numbered 13, as 5 < 13 - 8 is false, and goes at
    // 14. Continuing from the iterator erase() returns keeps the loop valid.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.generation < now - maxEntryAgeTicks ? entries.erase (it) : std::next (it);

    logChannel.log ("cache size reduced from " + juce::String ((juce::int64)sizeBefore) + " to " +
                    juce::String ((juce::int64)entries.size()));
    logChannel.log ("cache hits: " + juce::String (hits));
    logChannel.log ("cache misses: " + juce::String (misses));
    logChannel.log ("cache full clears: " + juce::String (fullClears));
    // Starting again from zero makes each log report cover one period of 30 seconds.
    hits = misses = fullClears = 0;
}

void DirectoryInformationCache::Cache::cloudItemsChanged (CloudItemNotifier&, int flags)
{
    // Only a change of some folder's children can move or rename a folder of a stored chain.
    if ((flags & 2) != 0)
        clear();
}

//==============================================================================
DirectoryInformationCache::DirectoryInformationCache (LocalSampleDatabase& db)
    : cache (std::make_unique<Cache> (db, numClears)), database (db)
{
    readLibraryLocation();

    if (auto* options = zel::getAppOptions())
        options->addListener (this);
}

DirectoryInformationCache::~DirectoryInformationCache()
{
    // Must come before the cache is destroyed, because optionsChanged() can lead to
    // cache->clear().
    if (auto* options = zel::getAppOptions())
        options->removeListener (this);

    cache.reset();
}

void DirectoryInformationCache::clearAll()
{
    cache->clear();
}

void DirectoryInformationCache::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::libraryLocation)
        readLibraryLocation();
}

void DirectoryInformationCache::readLibraryLocation()
{
    juce::String location;

    if (auto* options = zel::getAppOptions())
        location = options->getValue (SettingsKeys::libraryLocation).toString();

    // The location lock is held while clear() takes the cache lock. Code that holds the cache lock
    // must therefore not wait for the location lock, or the two could block each other.
    const juce::ScopedLock sl (locationLock);

    // Every path below the old library location is wrong now.
    if (location != libraryLocation)
        cache->clear();

    libraryLocation = location;
}

juce::File DirectoryInformationCache::getFolderFile (const CloudItem& item) const
{
    const auto folderName = item.getFolderName();

    // The name part comes from the web service; the uuid part is always plain.
    if (!CloudItem::isPlainName (item.getName()) || !CloudItem::isPlainName (folderName))
        return {};

    const juce::ScopedLock sl (locationLock);

    // An unset or relative location gives no file, so no path is made up from the process's
    // working directory.
    if (!juce::File::isAbsolutePath (libraryLocation))
        return {};

    return juce::File (libraryLocation).getChildFile (folderName);
}

//==============================================================================
FolderPathEntry DirectoryInformationCache::extend (const FolderPathEntry& parent,
                                                   const CloudItem& folder) const
{
    if (parent.isEmpty())
        return {};

    FolderPathEntry entry;
    const auto name = folder.getName();

    if (folder.isUserContent())
    {
        // Below a user-content root, places follow from the names alone; only the root itself
        // carries a stored path.
        if (parent.fromUserContent)
        {
            entry.path = childPath (parent.path, name);
        }
        else
        {
            // A user-content root: its place is the folder the user added, wherever that is.
            const auto root = folder.getAttribute (DatabaseIds::localUserContentRoot);
            entry.path =
                juce::File::isAbsolutePath (root) ? juce::File (root).getFullPathName() : juce::String();
        }

        // Set even when the root's stored path was unusable. Folders below then try to extend the
        // empty path and stay without a place too, instead of being taken for roots of their own.
        entry.fromUserContent = true;
    }
    else
    {
        // A parent with a single uuid is the root, so this is a top-level folder and lies directly
        // in the library location under its folder name. Deeper folders append their plain name to
        // the parent's path.
        entry.path = parent.uuids.size() == 1 ? getFolderFile (folder).getFullPathName()
                                              : childPath (parent.path, name);
    }

    // For a root R holding A, which holds B, B's names become "/R/A/B" and its uuids list R, A and
    // B in that order. Names are joined even when there is no path on disk.
    entry.names = parent.names + "/" + name;
    entry.uuids = parent.uuids;
    entry.uuids.push_back (folder.getUuid());
    return entry;
}

FolderPathEntry DirectoryInformationCache::getEntry (const CloudItem& folder) const
{
    if (!folder.isValid())
        return {};

    // Up from the folder to the nearest folder that is known, or to the root. Each folder on
    // the way is then built from its parent's entry, top down, and stored when the chain
    // reaches the root; a chain that ends elsewhere or loops knows nothing.
    std::vector<CloudItem> chain;
    std::unordered_set<juce::Uuid> visited;
    FolderPathEntry entry;
    auto current = folder;

    for (;;)
    {
        // Either limit gives up with an empty entry and stores nothing, so a damaged chain leaves
        // no trace in the cache.
        if ((int)chain.size() >= maxFolderDepth || !visited.insert (current.getUuid()).second)
            return {};

        // Stops at the first known ancestor: when A is cached and B below it is not, the chain
        // holds only B, which is then built from A's entry.
        if (entry = cache->lookup (current.getUuid()); !entry.isEmpty())
            break;

        if (current.isRoot())
        {
            // The root gets names and a uuid but no path, as it has no folder of its own on disk.
            entry.names = "/" + current.getName();
            entry.uuids = {current.getUuid()};
            cache->store (current.getUuid(), entry);
            break;
        }

        chain.push_back (current);
        current = current.getParent();

        if (!current.isValid() || current.getUuid().isNull())
            return {};
    }

    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        // Each round turns the parent's entry into the child's, so the chain has to be taken from
        // its top end. One empty entry makes all those below it empty as well.
        entry = extend (entry, *it);
        // Marks the returned entry as carrying no age; the copy kept in the cache gets its
        // generation from store().
        entry.generation = -1;

        if (!entry.isEmpty() && entry.uuids.front() == SpecialUuids::rootItem)
            cache->store (it->getUuid(), entry);
    }

    return entry;
}

FolderPathEntry DirectoryInformationCache::entryOfFolderOf (const CloudItem& item, bool& folderValid) const
{
    folderValid = true;
    const auto folderUuid = item.isDirectory() ? item.getUuid() : item.getParentUuid();

    // Looking up by uuid first spares reading the folder from the database when its entry is
    // known.
    if (auto entry = cache->lookup (folderUuid); !entry.isEmpty())
        return entry;

    const auto folder = item.isDirectory() ? item : CloudItem::forUuid (item.getDatabase(), folderUuid);

    if (!folder.isValid() || folder.getUuid().isNull())
    {
        // Tells a folder that does not exist apart from one whose chain could not be resolved: the
        // latter gives an empty entry with folderValid still true.
        folderValid = false;
        return {};
    }

    return getEntry (folder);
}

//==============================================================================
juce::File DirectoryInformationCache::getFile (const CloudItem& item) const
{
    if (item.isNull() || !item.isInMainDatabase())
    {
        warnAboutItem (item, "item was not a user library item");
        return {};
    }

    bool folderValid = true;
    const auto entry = entryOfFolderOf (item, folderValid);

    if (!folderValid)
    {
        warnAboutItem (item, "item did not have a valid parent");
        return {};
    }

    // A folder without a path, such as the root, is a normal case and gives no file without a
    // warning.
    if (item.isDirectory())
        return entry.path.isNotEmpty() ? juce::File (entry.path) : juce::File();

    if (entry.isEmpty())
    {
        warnAboutItem (item, "item has unexpected error: failed to find or create a cache entry");
        return {};
    }

    // The path is also empty for a file directly under the root, because the root's entry has
    // none.
    const auto path = childPath (entry.path, item.getName());

    if (path.isEmpty())
    {
        warnAboutItem (item, "item has no place on disk: a name on its path is not a plain file name");
        return {};
    }

    return juce::File (path);
}

juce::String DirectoryInformationCache::getFolderPath (const CloudItem& item, bool withName) const
{
    if (item.isNull() || item.getDatabase() == nullptr)
        return {};

    bool folderValid = true;
    const auto entry = entryOfFolderOf (item, folderValid);

    // A folder's names already end with its own, so withName matters for files only.
    if (item.isDirectory() || !withName)
        return entry.names;

    return entry.names + "/" + item.getName();
}

std::vector<juce::Uuid> DirectoryInformationCache::getFolderPathParts (const CloudItem& item,
                                                                       bool includeItem) const
{
    if (item.isNull() || item.getDatabase() == nullptr)
        return {};

    bool folderValid = true;
    auto uuids = entryOfFolderOf (item, folderValid).uuids;

    if (!folderValid)
        LogEvent ({}, Criticality::warning, "DirectoryInformationCache no valid parent for",
                  folderPathSourceName, __LINE__)
            .withFilename (item.getName())
            .post();

    if (uuids.empty())
        return {};

    if (item.isDirectory())
    {
        // The entry of a folder ends with the folder itself. For B in A in R the result is R, A
        // without the item and R, A, B with it; a file in B gives R, A, B and is appended only on
        // request.
        if (!includeItem)
            uuids.pop_back();
    }
    else if (includeItem)
    {
        uuids.push_back (item.getUuid());
    }

    return uuids;
}

void DirectoryInformationCache::invalidate (const CloudItem& item)
{
    // Held for the whole walk, so other threads see the subtree's entries either all present or
    // all gone. The calls below take the same lock again, which works because
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (cache->getLock());

    if (!item.isDirectory())
    {
        cache->log ("removed uuid: " + item.getUuid().toDashedString());
        cache->remove (item.getUuid());
        return;
    }

    cache->log ("removed: " + item.getName());

    // A list rather than recursion, each folder once, so rows that loop cannot run away.
    std::vector<CloudItem> folders{item};
    std::unordered_set<juce::Uuid> visited{item.getUuid()};
    cache->remove (item.getUuid());

    while (!folders.empty())
    {
        const auto folder = folders.back();
        folders.pop_back();

        for (const auto& child : folder.getChildren (CloudItem::allChildren))
        {
            // The visited test comes before anything is pushed, so a folder that turns up again
            // below itself is not listed twice and the loop ends.
            if (!visited.insert (child.getUuid()).second)
                continue;

            cache->remove (child.getUuid());

            if (child.isDirectory())
                folders.push_back (child);
        }
    }
}
