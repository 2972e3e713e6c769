#include "library_item_lookups.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_database_ids.h"

#include <foundation/z_crash_submitter.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace
{
constexpr const char* lookupsSourceName = "local_sample_database";

/** Deeper than any real folder tree; stops the walk up a parent chain that loops back on itself. */
constexpr int maxParentFolderDepth = 4096;

//==============================================================================
/** The path with every backslash turned into a forward slash, so that Windows paths and the
    forward-slash paths that user-content roots record compare alike.
*/
juce::String normalisePath (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/');
}

/** The texts between the slashes of a normalised path. Empty components stay, so a doubled,
    leading or trailing slash gives an empty component (and an empty path one empty component):
    only an item with an empty name can match it.
*/
juce::StringArray splitPath (const juce::String& normalisedPath)
{
    juce::StringArray components;
    auto start = normalisedPath.getCharPointer();

    for (auto p = start;; ++p)
    {
        const auto c = *p;

        if (c == '/' || c == 0)
        {
            components.add (juce::String (start, p));

            if (c == 0)
                break;

            start = p + 1;
        }
    }

    return components;
}

/** The product a folder directly inside the library location belongs to: a catalogue folder is
    named "<product> (<suffix>)", so the product's name is the text before the last " (".
    A folder without one (or that begins with it) names no product: the empty text.
*/
juce::String productNameOfFolder (const juce::String& folderName)
{
    const auto bracket = folderName.lastIndexOf (" (");
    return bracket > 0 ? folderName.substring (0, bracket) : juce::String();
}

//==============================================================================
/** Holds a FolderPrefixCache's spin lock for a scope. The lock only ever covers a comparison or
    a copy of a short list, so spinning briefly before giving up the time slice is cheaper than
    a sleeping lock.
*/
class ScopedPrefixCacheLock
{
public:
    explicit ScopedPrefixCacheLock (std::atomic<int>& lockToTake) noexcept : lock (lockToTake)
    {
        if (tryTake())
            return;

        for (int i = 0; i < 20; ++i)
            if (tryTake())
                return;

        while (!tryTake())
            std::this_thread::yield();
    }

    ~ScopedPrefixCacheLock() { lock.store (0, std::memory_order_release); }

private:
    std::atomic<int>& lock;

    bool tryTake() noexcept
    {
        int expected = 0;
        return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }

    JUCE_DECLARE_NON_COPYABLE (ScopedPrefixCacheLock)
};

/** Whether the first components of the path are exactly the given ones (case-sensitive). */
bool startsWithComponents (const juce::StringArray& path, const juce::StringArray& prefix)
{
    if (prefix.isEmpty() || prefix.size() > path.size())
        return false;

    for (int i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i])
            return false;

    return true;
}

//==============================================================================
/** The folder the library keeps its catalogue content in, with forward slashes and without a
    trailing slash; empty when no library location is set.
*/
juce::String getNormalisedLibraryLocation (bool& isSet)
{
    juce::String location;

    if (auto* options = zel::getAppOptions())
        location = options->getValue (SettingsKeys::libraryLocation).toString();

    isSet = location.isNotEmpty();
    location = normalisePath (location);

    // "/lib/" and "/lib" are the same folder; without this, the slash would count as a component
    // and the product folder would be looked for one level too deep.
    while (location.endsWithChar ('/'))
        location = location.dropLastCharacters (1);

    return location;
}

/** Whether a normalised path is the library folder itself or lies inside it. A mere text prefix
    is not enough: /lib/Samples does not hold /lib/SamplesOld/x.wav.
*/
bool isInsideFolder (const juce::String& path, const juce::String& folder)
{
    if (!path.startsWith (folder))
        return false;

    return path.length() == folder.length() || path[folder.length()] == '/';
}
} // namespace

//==============================================================================
void FolderPrefixCache::clear()
{
    const ScopedPrefixCacheLock held (lock);
    folder = juce::Uuid::null();
    components.clear();
}

//==============================================================================
LibraryItemLookups::LibraryItemLookups (LocalSampleDatabase& owner) : database (owner) {}

//==============================================================================
bool LibraryItemLookups::containsItem (const juce::Uuid& uuid)
{
    auto* statement = database.getDb().prepare ("select syncFlag from clouditems where itemuuid=?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, uuid);

    return statement->step() && !statement->done;
}

std::vector<StoredItemRow> LibraryItemLookups::getRowsByRowId (const std::vector<juce::int64>& rowIds)
{
    std::vector<StoredItemRow> rows;
    rows.reserve (rowIds.size());

    IdListChunks::forEach (
        database.getDb(), rowIds,
        [] (const juce::String& list)
        {
            return "SELECT rowid, itemuuid, parentuuid, name, bpm, isDirectory, syncFlag FROM CLOUDITEMS "
                   "WHERE rowid IN (" +
                   list + ")";
        },
        1, nullptr,
        [&rows] (SqliteStatement& statement)
        {
            StoredItemRow row;
            row.rowId = statement.getInt64 (0);
            row.uuid = statement.getUuid (1);
            row.parentUuid = statement.getUuid (2);
            row.name = statement.getText (3);
            row.tempoFromText = statement.getText (4).getDoubleValue();
            row.tempo = statement.getDouble (4);
            row.isDirectory = statement.getInt (5) == 1;
            row.syncFlags = (juce::uint64)statement.getInt64 (6);
            rows.push_back (std::move (row));
        });

    return rows;
}

std::unordered_map<juce::int64, std::vector<juce::Uuid>>
LibraryItemLookups::getTagUuidsOfRows (const std::vector<juce::int64>& rowIds)
{
    std::unordered_map<juce::int64, std::vector<juce::Uuid>> tags;
    auto& tagIds = database.getTagIds();

    IdListChunks::forEach (
        database.getDb(), rowIds,
        [] (const juce::String& list)
        {
            return "SELECT itemrowid, tagid FROM AssignedTags WHERE itemrowid IN (" + list +
                   ") ORDER BY itemrowid, tagid";
        },
        1, nullptr,
        [&tags, &tagIds] (SqliteStatement& statement)
        { tags[statement.getInt64 (0)].push_back (tagIds.getTagUuid (statement.getInt64 (1))); });

    return tags;
}

juce::int64 LibraryItemLookups::getItemCount()
{
    auto* statement = database.getDb().prepare ("select count(*) from clouditems");
    StatementResetter resetter (statement);

    if (statement->step() && !statement->done)
        return statement->getInt64 (0);

    return 0;
}

CloudItem LibraryItemLookups::getRoot()
{
    auto root = CloudItem::forUuid (database, SpecialUuids::rootItem);

    if (!root.isValid())
        logAnalyticsEvent (lookupsSourceName, __LINE__, 2, "invalid root");

    return root;
}

juce::Uuid LibraryItemLookups::getParentUuid (const juce::Uuid& uuid)
{
    // The root row has no parent; no need to ask.
    if (uuid == SpecialUuids::rootItem)
        return juce::Uuid::null();

    auto* statement = database.getDb().prepare ("SELECT parentuuid FROM CLOUDITEMS WHERE itemuuid = :uuid");
    StatementResetter resetter (statement);
    statement->bindUuid (1, uuid);

    if (statement->step() && !statement->done)
        return statement->getUuid (0);

    return juce::Uuid::null();
}

juce::Uuid LibraryItemLookups::findChildByName (const juce::Uuid& parent, const juce::String& name)
{
    auto* statement =
        database.getDb().prepare ("select itemuuid from clouditems where parentuuid=? and name=?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, parent);
    statement->bindText (2, name);

    if (statement->step() && !statement->done)
        return statement->getUuid (0);

    return juce::Uuid::null();
}

//==============================================================================
juce::Uuid LibraryItemLookups::findItemByPath (const juce::String& path, FolderPrefixCache* cache)
{
    const auto normalisedPath = normalisePath (path);
    const auto components = splitPath (normalisedPath);

    auto current = juce::Uuid::null();
    int next = 0; // the first component still to walk

    bool hasLibraryLocation = false;
    const auto libraryLocation = getNormalisedLibraryLocation (hasLibraryLocation);

    if (hasLibraryLocation && isInsideFolder (normalisedPath, libraryLocation))
    {
        // Catalogue content: <library>/<product> (<suffix>)/<folders>/<file>, the product being a
        // child of the root.
        const int productFolderIndex = splitPath (libraryLocation).size();
        const auto productName = productNameOfFolder (
            productFolderIndex < components.size() ? components[productFolderIndex] : juce::String());
        current = findChildByName (SpecialUuids::rootItem, productName);

        if (current.isNull())
            return current;

        next = productFolderIndex + 1;
    }
    else
    {
        // User content: find the root folder the user added, then walk down from it.
        bool cacheHit = false;

        if (cache != nullptr)
        {
            ScopedPrefixCacheLock lock (cache->lock);

            if (startsWithComponents (components, cache->components))
            {
                current = cache->folder;
                next = cache->components.size();
                cacheHit = true;
            }
        }

        if (!cacheHit)
        {
            auto root = juce::Uuid::null();
            int consumed = 0;
            bool found = false;
            juce::String prefix;

            // Every prefix is tried, so the deepest one that names exactly one root wins: a root
            // inside another root owns its files. A path text recorded for two roots decides
            // nothing and is passed over.
            for (int i = 0; i < components.size(); ++i)
            {
                prefix << components[i];
                const auto rows = database.findRowsByAttribute (DatabaseIds::localUserContentRoot, prefix);

                if (rows.size() == 1)
                {
                    root = CloudItem::forRow (database, rows.front()).getUuid();
                    consumed = i + 1;
                    found = true;
                }

                prefix << '/';
            }

            if (!found || root.isNull())
                return juce::Uuid::null();

            current = root;
            next = consumed;

            if (cache != nullptr)
            {
                juce::StringArray rootComponents;
                rootComponents.ensureStorageAllocated (consumed);

                for (int i = 0; i < consumed; ++i)
                    rootComponents.add (components[i]);

                ScopedPrefixCacheLock lock (cache->lock);
                cache->components.swapWith (rootComponents);
                cache->folder = root;
            }
        }
    }

    for (int i = next; i < components.size(); ++i)
    {
        current = findChildByName (current, components[i]);

        if (current.isNull())
            break;
    }

    return current;
}

//==============================================================================
std::vector<juce::Uuid> LibraryItemLookups::getUserContentRoots()
{
    std::vector<juce::Uuid> roots;
    const auto attributeId =
        database.getAttributeIds().getAttributeId (DatabaseIds::localUserContentRoot.toString(), false);

    if (attributeId == -1)
        return roots;

    auto* statement = database.getDb().prepare (
        "select CloudItems.itemuuid from AssignedAttributes Inner Join CloudItems "
        "on AssignedAttributes.itemRowId = CloudItems.rowId where attributeId = ? ");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    while (statement->step() && !statement->done)
        roots.push_back (statement->getUuid (0));

    return roots;
}

std::vector<juce::Uuid> LibraryItemLookups::findItemsByNameAndFolder (const juce::String& fileName,
                                                                          const juce::String& folderName)
{
    std::vector<juce::Uuid> items;

    auto* statement = database.getDb().prepare (
        "select clouditems.itemuuid from clouditems Inner Join cloudItems as parItems "
        "on CLOUDITEMS.parentuuid = parItems.itemuuid "
        "where CLOUDITEMS.name = :fileName and parItems.name = :folderName");
    StatementResetter resetter (statement);
    statement->bindText (1, fileName);
    statement->bindText (2, folderName);

    while (statement->step() && !statement->done)
        items.push_back (statement->getUuid (0));

    return items;
}

std::vector<juce::Uuid> LibraryItemLookups::getFileItemsBelow()
{
    std::vector<juce::Uuid> items;

    auto* statement = database.getDb().prepare ("select itemuuid from Clouditems where isDirectory = 0");
    StatementResetter resetter (statement);

    while (statement->step() && !statement->done)
        items.push_back (statement->getUuid (0));

    return items;
}

std::vector<std::pair<juce::int64, juce::Uuid>>
LibraryItemLookups::getTagUuidsOfItems (std::vector<juce::int64> rowIds)
{
    static_assert (tagReadChunkSize == IdListChunks::maxIdsPerStatement);

    // Each row once, so that no row's tags are read twice.
    std::sort (rowIds.begin(), rowIds.end());
    rowIds.erase (std::unique (rowIds.begin(), rowIds.end()), rowIds.end());

    const auto tagsOfRows = getTagUuidsOfRows (rowIds);
    std::vector<std::pair<juce::int64, juce::Uuid>> tagsByRow;

    for (const auto rowId : rowIds)
        if (const auto found = tagsOfRows.find (rowId); found != tagsOfRows.end())
            for (const auto& tag : found->second)
                tagsByRow.emplace_back (rowId, tag);

    return tagsByRow;
}

//==============================================================================
bool LibraryItemLookups::containsItemOrFiles (const CloudItem& item)
{
    if (item.isDirectory())
        return CloudItem::containsFiles (database, item);

    return containsItem (item.getUuid());
}

CloudItem LibraryItemLookups::getUserContentTopFolder (const CloudItem& item)
{
    if (!item.isValid() || !item.isInMainDatabase())
        return {};

    auto* itemDatabase = item.getDatabase();

    if (itemDatabase == nullptr)
        return {};

    auto candidate = item;
    auto parent = CloudItem::forUuid (*itemDatabase, item.getParentUuid());

    for (int depth = 0; depth < maxParentFolderDepth && parent.isValid() && parent.isUserContent(); ++depth)
    {
        candidate = parent;
        parent = CloudItem::forUuid (*itemDatabase, parent.getParentUuid());
    }

    return candidate;
}

juce::Uuid LibraryItemLookups::getUserContentTopFolderUuid (const CloudItem& item)
{
    const auto top = getUserContentTopFolder (item);
    return top.isValid() ? top.getUuid() : juce::Uuid::null();
}

juce::Uuid LibraryItemLookups::getUserContentTopFolderUuid (const juce::Uuid& item)
{
    if (item.isNull())
        return juce::Uuid::null();

    return getUserContentTopFolderUuid (CloudItem::forUuid (database, item));
}

bool LibraryItemLookups::isUserContentRootShown (const CloudItem& item)
{
    const auto top = getUserContentTopFolder (item);

    if (!top.isValid())
        return false;

    const juce::ScopedLock lock (hiddenStateLock);

    if (showHidden)
        return true;

    const auto found = hiddenRootStates.find (top.getUuid());
    return found == hiddenRootStates.end() || found->second == 0;
}

//==============================================================================
void LibraryItemLookups::setUserContentRootState (const juce::Uuid& root, int state)
{
    const juce::ScopedLock lock (hiddenStateLock);
    hiddenRootStates[root] = state;
}

void LibraryItemLookups::setShowHidden (bool shouldShowHidden)
{
    const juce::ScopedLock lock (hiddenStateLock);
    showHidden = shouldShowHidden;
}

bool LibraryItemLookups::isShowingHidden() const
{
    const juce::ScopedLock lock (hiddenStateLock);
    return showHidden;
}

int LibraryItemLookups::getUserContentRootState (const juce::Uuid& root) const
{
    const juce::ScopedLock lock (hiddenStateLock);
    const auto found = hiddenRootStates.find (root);
    return found != hiddenRootStates.end() ? found->second : 0;
}

bool LibraryItemLookups::setUserContentRootAvailable (const juce::Uuid& root, bool available)
{
    const int wanted = available ? 0 : 1;
    bool stateChanged = false, previouslyAllShown = false;

    {
        const juce::ScopedLock lock (hiddenStateLock);

        auto& state = hiddenRootStates[root]; // a root seen for the first time starts as shown

        if (state != wanted)
        {
            state = wanted;
            stateChanged = true;
        }

        previouslyAllShown = showHidden;

        if (available != showHidden)
            showHidden = std::all_of (hiddenRootStates.begin(), hiddenRootStates.end(),
                                      [] (const auto& entry) { return entry.second == 0; });
    }

    // Told outside the lock: the notifier takes its own, and listeners ask isShown() again.
    if (stateChanged)
        if (auto* notifier = database.getNotifier())
            notifier->itemChanged (root, 1);

    return previouslyAllShown;
}

void LibraryItemLookups::markUserContentRootPending (const juce::Uuid& root)
{
    const juce::ScopedLock lock (hiddenStateLock);
    showHidden = false;
    hiddenRootStates[root] = 2;
}

bool LibraryItemLookups::isUserContentRootOnline (const juce::Uuid& root) const
{
    return !root.isNull() && getUserContentRootState (root) == 0;
}
