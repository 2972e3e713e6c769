// CloudItem's cached counts and folder parts, and the helpers that work on a selection of items.

#include "cloud_item_selections.h"

#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "sv_child_info_cache.h"

#include <algorithm>
#include <unordered_set>

namespace
{
using SelectionUuidSet = std::unordered_set<juce::Uuid>;

/** True when one of the item's ancestors, read from its database, is among the folders. The
    walk visits each uuid once, so rows whose parents loop end it.
*/
bool hasAncestorAmong (const CloudItem& item, const SelectionUuidSet& folders)
{
    auto* database = item.getDatabase();

    if (folders.empty() || database == nullptr)
        return false;

    SelectionUuidSet visited{item.getUuid()};

    for (auto current = item.getParentUuid(); !current.isNull() && visited.insert (current).second;
         current = database->getParentUuid (current))
        if (folders.count (current) != 0)
            return true;

    return false;
}
} // namespace

//==============================================================================
int CloudItem::getCachedChildCount() const
{
    auto* database = getDatabase();

    if (database == nullptr || !isDirectory())
        return 0;

    return database->getChildInfo().getChildCount (getUuid());
}

TagCountMap CloudItem::getTagCountsOfChildren() const
{
    TagCountMap counts;
    auto* database = getDatabase();

    if (database == nullptr || !isDirectory())
        return counts;

    auto* statement = database->getDb().prepare (
        "SELECT taguuid, COUNT(taguuid) FROM AssignedTags INNER JOIN CLOUDITEMS ON AssignedTags.itemrowid = "
        "CLOUDITEMS.rowid INNER JOIN TagIdMap ON TagIdMap.tagid = AssignedTags.tagid WHERE "
        "CLOUDITEMS.parentuuid = :parentFolder GROUP BY TagIdMap.taguuid");
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    // Values that are not 16-byte blobs all read as the null uuid: their counts add up there.
    while (statement->step() && !statement->done)
        counts[statement->getUuid (0)] += statement->getInt (1);

    return counts;
}

std::vector<juce::Uuid> CloudItem::getFolderPathParts (bool includeItem) const
{
    auto* database = getDatabase();

    if (database == nullptr)
        return {};

    return database->getFolderPaths().getFolderPathParts (*this, includeItem);
}

//==============================================================================
TagCountMap getTagCountsForSelection (const std::vector<CloudItem>& selection, SqlChildInfoCache& counts,
                                      int& fileCount)
{
    std::vector<CloudItem> folders, files;

    for (const auto& item : selection)
        (item.isDirectory() ? folders : files).push_back (item);

    // Both folders and files are tested against every selected folder, also those dropped for
    // lying below another: a file two folders down is still inside the selection.
    SelectionUuidSet selectedFolders;

    for (const auto& folder : folders)
        selectedFolders.insert (folder.getUuid());

    const auto insideSelectedFolder = [&selectedFolders] (const CloudItem& item)
    { return !item.isNull() && hasAncestorAmong (item, selectedFolders); };

    folders.erase (std::remove_if (folders.begin(), folders.end(), insideSelectedFolder), folders.end());
    files.erase (std::remove_if (files.begin(), files.end(), insideSelectedFolder), files.end());

    TagCountMap tagCounts;
    fileCount = 0;

    for (const auto& file : files)
    {
        for (const auto& tag : file.getTagUuids())
            ++tagCounts[tag];

        ++fileCount;
    }

    for (const auto& folder : folders)
    {
        addTagCounts (tagCounts, counts.getTagCountMapForChildren (folder));
        fileCount += counts.getChildCount (folder.getUuid());
    }

    return tagCounts;
}

void expandFoldersToFiles (std::vector<CloudItem>& items, std::function<bool()> shouldCancel)
{
    const auto cancelled = [&shouldCancel] { return shouldCancel != nullptr && shouldCancel(); };

    if (cancelled())
        return;

    // Depth first with a list of its own rather than by recursion, so that a deep tree cannot
    // exhaust the stack; each folder is entered once, which also ends loops in the rows.
    std::vector<CloudItem> expanded;
    SelectionUuidSet visitedFolders;

    for (const auto& item : items)
    {
        if (!item.isDirectory())
            continue;

        std::vector<CloudItem> pending{item};

        while (!pending.empty())
        {
            const auto current = std::move (pending.back());
            pending.pop_back();

            if (!current.isDirectory())
            {
                expanded.push_back (current);
                continue;
            }

            if (!visitedFolders.insert (current.getUuid()).second)
                continue;

            if (cancelled())
                return;

            const auto children = current.getChildren (CloudItem::allChildren);
            pending.insert (pending.end(), children.rbegin(), children.rend());
        }
    }

    if (cancelled())
        return;

    items.insert (items.end(), expanded.begin(), expanded.end());

    if (cancelled())
        return;

    items.erase (std::remove_if (items.begin(), items.end(),
                                 [] (const CloudItem& item) { return item.isDirectory(); }),
                 items.end());
}

void removeFoldersWithListedChildren (std::vector<CloudItem>& items)
{
    SelectionUuidSet listed;

    for (const auto& item : items)
        if (!item.isNull() && !item.getUuid().isNull())
            listed.insert (item.getUuid());

    const auto hasListedChild = [&listed] (const CloudItem& item)
    {
        for (const auto& child : item.getChildUuids (CloudItem::allChildren, true))
            if (listed.count (child) != 0)
                return true;

        return false;
    };

    items.erase (std::remove_if (items.begin(), items.end(), hasListedChild), items.end());
}
