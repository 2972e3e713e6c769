/*
 * Supplies the values by which library tree items are sorted and keeps them by uuid, so that a
 * value read once stays the same for the rest of the pass. The bulk readers fill the caches for a
 * folder's children ahead of the sort; most getters then answer from a cache and read the single
 * item only on a miss. The number, integer, date and audio caches hold one attribute at a time and
 * are emptied when another is asked for, so a pass should stay with one column's attribute.
 */
#include "sv_tree_item_sorter_keys.h"

#include <database/library_attribute_values.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>

#include <algorithm>
#include <limits>

// Null items all share the null uuid as their key, so the value cached for the first of them
// answers for the others too.
juce::Uuid TreeItemSortKeys::keyOf (const CloudItem& item)
{
    return item.isNull() ? juce::Uuid::null() : item.getUuid();
}

// Calls read only on a miss and stores its result, including zero or false, so an item without a
// value is not read again. The cache knows only the uuid: a caller whose value also depends on an
// attribute name or index must empty the cache when that changes.
template <typename Value, typename Reader>
Value TreeItemSortKeys::lookUp (Cache<Value>& cache, const CloudItem& item, Reader&& read)
{
    auto key = keyOf (item);
    auto found = cache.find (key);

    if (found != cache.end())
        return found->second;

    auto value = read();
    cache.emplace (key, value);
    return value;
}

bool TreeItemSortKeys::isPinned (const CloudItem& item)
{
    // A child of a folder read at once that has no value is not pinned. That answer cannot
    // change during the pass, so it is not stored: a large folder would otherwise add an entry
    // per child.
    if (!item.isNull() && foldersWithPinnedRead.count (item.getParentUuid()) != 0)
    {
        const auto found = pinned.find (item.getUuid());
        return found != pinned.end() && found->second;
    }

    return lookUp (pinned, item, [&] { return item.getAttributeInt ("pinned") != 0; });
}

void TreeItemSortKeys::readPinnedOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder)
{
    // The folder is marked before anything is read, and stays marked on the early return below.
    // isPinned() then answers false for its children without a read per item.
    if (!foldersWithPinnedRead.insert (folder).second)
        return;

    const auto attributeId = database.getAttributeIds().getAttributeId ("pinned", false);

    if (attributeId == -1)
        return; // no item has ever been pinned

    auto* query = database.getDb().prepare ("SELECT c.itemuuid, a.value FROM CLOUDITEMS c JOIN AssignedAttributes a "
                                            "ON a.itemRowId = c.rowid WHERE c.parentuuid = ? AND a.attributeId = ?");
    StatementResetter resetter (query);
    query->bindUuid (1, folder);
    query->bindInt64 (2, attributeId);

    while (query->step() && !query->done)
        pinned[query->getUuid (0)] = (int)readAttributeValue (*query, 1) != 0;
}

void TreeItemSortKeys::readBpmOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder)
{
    // getNumber() shares this cache and its name. Without setting the name here, a following
    // getNumber() for the tempo would see a different name and throw away everything read below.
    if (numberName != DatabaseIds::bpm)
    {
        numbers.clear();
        numberName = DatabaseIds::bpm;
    }

    // The same column and conversion as an item's own tempo read; the first row of a uuid
    // listed twice answers, as the read by uuid does.
    auto* query = database.getDb().prepare ("SELECT itemuuid, bpm FROM CLOUDITEMS WHERE parentuuid = ?");
    StatementResetter resetter (query);
    query->bindUuid (1, folder);

    while (query->step() && !query->done)
        numbers.emplace (query->getUuid (0), query->getDouble (1));
}

void TreeItemSortKeys::readAudioAttributeOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder, int index)
{
    // Kept in step with getAudioAttribute(), which would otherwise empty the cache on its first
    // call after this read.
    if (index != audioIndex)
    {
        audioValues.clear();
        audioIndex = index;
    }

    // The uuids and row ids are gathered first because the attributes are fetched by row id while
    // the cache is keyed by uuid.
    std::vector<std::pair<juce::Uuid, juce::int64>> children;
    std::vector<juce::int64> rowIds;

    {
        // The inner block ends the use of this statement before the attributes are fetched.
        auto* query = database.getDb().prepare ("SELECT itemuuid, rowid FROM CLOUDITEMS WHERE parentuuid = ?");
        StatementResetter resetter (query);
        query->bindUuid (1, folder);

        while (query->step() && !query->done)
        {
            children.emplace_back (query->getUuid (0), query->getInt64 (1));
            rowIds.push_back (children.back().second);
        }
    }

    const auto records = database.getFastAttributes().getValues (rowIds);

    for (const auto& [uuid, rowId] : children)
    {
        const auto found = records.find (rowId);
        const auto values = found != records.end() ? found->second : FastAttributes::absentValues();
        // An index outside the record gives 0.0: with 4 values, index 3 reads the last one, while
        // 4 or -1 gives 0.0. getAudioAttribute() has the same fallback, so both ways of reading
        // agree on it.
        audioValues.emplace (uuid, juce::isPositiveAndBelow (index, (int)values.size()) ? values[(size_t)index] : 0.0);
    }
}

void TreeItemSortKeys::readTagsOfChildFiles (LocalSampleDatabase& database, const juce::Uuid& folder)
{
    // A second run for the same folder would append every tag again and double the files' lists,
    // since the rows are added with push_back.
    if (!foldersWithTagsRead.insert (folder).second)
        return;

    // Folders are left out here, and getFileTags() accordingly answers null for them.
    auto* query = database.getDb().prepare ("SELECT c.itemuuid, a.tagid FROM CLOUDITEMS c JOIN AssignedTags a "
                                            "ON a.itemrowid = c.rowid WHERE c.parentuuid = ? AND c.isDirectory = 0");
    StatementResetter resetter (query);
    query->bindUuid (1, folder);

    // A folder's files share a few hundred tags at most: each id is turned into its uuid once.
    std::unordered_map<juce::int64, juce::Uuid> tagUuids;

    while (query->step() && !query->done)
    {
        const auto tagId = query->getInt64 (1);
        auto found = tagUuids.find (tagId);

        if (found == tagUuids.end())
            found = tagUuids.emplace (tagId, database.getTagIds().getTagUuid (tagId)).first;

        fileTags[query->getUuid (0)].push_back (found->second);
    }
}

std::vector<std::pair<juce::int64, juce::Uuid>> TreeItemSortKeys::readTagIds (LocalSampleDatabase& database)
{
    std::vector<std::pair<juce::int64, juce::Uuid>> ids;
    auto* query = database.getDb().prepare ("SELECT tagId, taguuid FROM TagIdMap");
    StatementResetter resetter (query);

    while (query->step() && !query->done)
        ids.emplace_back (query->getInt64 (0), query->getUuid (1));

    return ids;
}

// Answers pairs of item row id and index into tagIds, not the tag id itself. With tagIds {40, 7},
// an item at row 12 that has tag 7 gives (12, 1). Both ends of the span are included, and a span
// with lowest above highest gives nothing. Pairs come grouped by tag, so an item with several tags
// appears in several places.
std::vector<std::pair<juce::int64, size_t>>
TreeItemSortKeys::readAssignedTags (LocalSampleDatabase& database, const std::vector<juce::int64>& tagIds,
                                    juce::int64 lowest, juce::int64 highest)
{
    std::vector<std::pair<juce::int64, size_t>> assigned;

    // The index on the tag id holds the item's row id beside it: each tag's assignments in the
    // span are one range of it.
    auto* query =
        database.getDb().prepare ("SELECT itemrowId FROM AssignedTags WHERE tagId = ? AND itemrowId >= ?"
                                  " AND itemrowId <= ?");

    for (size_t t = 0; t < tagIds.size(); ++t)
    {
        // Declared inside the loop so that the statement is reset after each tag: SQLite refuses
        // new bindings on a statement that has been stepped and not reset.
        StatementResetter resetter (query);
        query->bindInt64 (1, tagIds[t]);
        query->bindInt64 (2, lowest);
        query->bindInt64 (3, highest);

        while (query->step() && !query->done)
            assigned.emplace_back (query->getInt64 (0), t);
    }

    return assigned;
}

// Null means the tags were not read ahead (null item, folder, or a parent not passed to
// readTagsOfChildFiles()), and the caller has to get them another way. An empty list means they
// were read and the file has none.
const std::vector<juce::Uuid>* TreeItemSortKeys::getFileTags (const CloudItem& item) const
{
    // Static because its address is returned and must outlive the call.
    static const std::vector<juce::Uuid> none;

    if (item.isNull() || item.isDirectory() || foldersWithTagsRead.count (item.getParentUuid()) == 0)
        return nullptr;

    const auto found = fileTags.find (item.getUuid());
    return found != fileTags.end() ? &found->second : &none;
}

bool TreeItemSortKeys::isFavourite (const CloudItem& item)
{
    // Any non-empty text counts as a favourite; the date itself is not interpreted.
    return lookUp (favourite, item, [&] { return item.getAttribute ("favourite_added_date").isNotEmpty(); });
}

double TreeItemSortKeys::getNumber (const CloudItem& item, const juce::Identifier& name)
{
    if (name != numberName)
    {
        numbers.clear();
        numberName = name;
    }

    return lookUp (numbers, item, [&] { return item.isNull() ? 0.0 : item.getAttributeDouble (name); });
}

int TreeItemSortKeys::getInteger (const CloudItem& item, const juce::Identifier& name)
{
    if (name != integerName)
    {
        integers.clear();
        integerName = name;
    }

    return lookUp (integers, item, [&] { return item.getAttributeInt (name); });
}

juce::int64 TreeItemSortKeys::getDate (const CloudItem& item, const juce::Identifier& name)
{
    if (name != dateName)
    {
        dates.clear();
        dateName = name;
    }

    return lookUp (dates, item, [&] { return ResultsSortOrders::readLeadingInteger (item.getAttribute (name)); });
}

double TreeItemSortKeys::getAudioAttribute (const CloudItem& item, int index)
{
    if (index != audioIndex)
    {
        audioValues.clear();
        audioIndex = index;
    }

    return lookUp (audioValues, item, [&]
    {
        // A null item gets the largest double for attribute 0, which places it after real values
        // when ascending, and 0.0 for the others.
        if (item.isNull())
            return index == 0 ? std::numeric_limits<double>::max() : 0.0;

        auto values = item.getFastAttributes();
        return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : 0.0;
    });
}

int TreeItemSortKeys::getFolderOnDisk (const CloudItem& item)
{
    return lookUp (folderOnDisk, item, [&]
    {
        // The disk is asked only for folders, and once per folder and pass; a file gives 0 without
        // a look at the disk.
        return item.isDirectory() && item.getFile().isDirectory() ? 1 : 0;
    });
}

juce::uint64 TreeItemSortKeys::getSyncFlag (const CloudItem& item)
{
    return lookUp (syncFlags, item, [&] { return item.getSyncFlag(); });
}

// The reference points into the cache, which spares a copy per call. The resolver is not part of
// the key: the title made with the first one is kept, so use the same resolver throughout a pass.
const juce::String& TreeItemSortKeys::getTitle (const CloudItem& item,
                                                const std::function<juce::String (int)>& productTitle)
{
    auto key = keyOf (item);
    auto found = titles.find (key);

    if (found == titles.end())
        found = titles.emplace (key, item.getTitle (productTitle)).first;

    return found->second;
}
