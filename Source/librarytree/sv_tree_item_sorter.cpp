#include "sv_tree_item_sorter.h"

#include "sv_tree_item.h"
#include "sv_tree_item_host.h"

#include <database/cloud_item_attributes.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>
#include <database/sv_tag_lineage.h>
#include <results/results_cell_renderer.h>
#include <results/results_column_model.h>
#include <results/results_sort_orders.h>
#include <svsdk/sv_tag_manager.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int treeSortNameColumn = 1;
constexpr int treeSortBpmColumn = 2;
constexpr int treeSortSizeColumn = 3;
constexpr int treeSortNumFilesColumn = 5;
constexpr int treeSortStateColumn = 6;
constexpr int treeSortMenuColumn = 7;
constexpr int treeSortPathColumn = 8;
constexpr int treeSortOwnershipColumn = 12;
constexpr int treeSortKeyColumn = 15;
constexpr int treeSortFirstTagColumn = 1000;
constexpr int treeSortFirstAttributeColumn = 2000;
constexpr int treeSortFirstAudioColumn = 3000;

/** -1, 0 or 1 for a < b, a == b, a > b; NaN is equal to NaN and below every number, so that a
    broken value cannot make the order inconsistent.
*/
template <typename Number> int treeSortThreeWay (Number a, Number b) noexcept
{
    if constexpr (std::is_floating_point_v<Number>)
    {
        const auto aIsNaN = std::isnan (a), bIsNaN = std::isnan (b);

        if (aIsNaN || bIsNaN)
            return aIsNaN == bIsNaN ? 0 : (aIsNaN ? -1 : 1);
    }

    return a < b ? -1 : (b < a ? 1 : 0);
}

/** A figure in the order of compareValues(): NaN lowest, then the numbers from -inf up, with
    -0 and 0 equal.
*/
std::uint64_t orderedNumberFigure (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    if (value == 0.0)
        value = 0.0;

    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    constexpr auto signBit = (std::uint64_t)1 << 63;
    return (bits & signBit) != 0 ? ~bits : bits | signBit;
}

int treeSortSign (int value) noexcept
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

//==============================================================================
TreeItemSorter::TreeItemSorter (const ResultsColumnModel* columnModelToUse,
                                std::function<juce::String (int)> productTitleToUse,
                                const TagLineage* tagCatalogueToUse, int directionToUse, int columnIdToUse)
    : columnModel (columnModelToUse),
      productTitle (std::move (productTitleToUse)),
      tagCatalogue (tagCatalogueToUse),
      direction (directionToUse < 0 ? -1 : 1),
      columnId (columnIdToUse)
{
    if (columnId == treeSortKeyColumn)
    {
        ordersByTags = true;
        tagCategory = getKeyCategory();
    }
    else if (columnId >= treeSortFirstTagColumn && columnId < treeSortFirstAttributeColumn)
    {
        ordersByTags = true;

        if (columnModel != nullptr)
            tagCategory = columnModel->getTagGroupForColumn (columnId);

        // A column the model does not know gets a category that no tag has.
        if (tagCategory.isNull())
            tagCategory = juce::Uuid();
    }
    else if (columnId >= treeSortFirstAttributeColumn && columnId < treeSortFirstAudioColumn && columnModel != nullptr)
    {
        attribute = columnModel->getAttributeForColumn (columnId);
    }

    switch (columnId)
    {
        case treeSortNameColumn: keyKind = KeyKind::titleOnly; break;
        case treeSortBpmColumn: keyKind = KeyKind::number; break;
        case treeSortSizeColumn:
        case treeSortNumFilesColumn: keyKind = KeyKind::integer; break;
        case treeSortStateColumn: keyKind = KeyKind::state; break;
        case treeSortMenuColumn: keyKind = KeyKind::favourite; break;
        case treeSortPathColumn: keyKind = KeyKind::path; break;
        case treeSortOwnershipColumn: keyKind = KeyKind::titleOnly; break;
        default:
            if (ordersByTags)
                keyKind = KeyKind::tags;
            else if (columnId >= treeSortFirstAttributeColumn && columnId < treeSortFirstAudioColumn)
            {
                if (attribute.isNull())
                    keyKind = KeyKind::titleOnly;
                else if (attribute.toString().containsIgnoreCase ("date"))
                    keyKind = KeyKind::date;
                else if (classifyIdentifier (attribute) == AttributeValueKind::realNumber)
                    keyKind = KeyKind::number;
                else
                    keyKind = KeyKind::integer;
            }
            else if (columnId >= treeSortFirstAudioColumn)
                keyKind = KeyKind::number;
            break;
    }

    // Columns without a tie-break never read the title.
    needsTitle = !(columnId == treeSortStateColumn || columnId == treeSortPathColumn
                   || columnId == treeSortOwnershipColumn || keyKind == KeyKind::date);
}

static const TagLineage* treeSortCatalogueOf (SvTreeItemHost& tree)
{
    return tree.getServices().tagManager;
}

TreeItemSorter::TreeItemSorter (SvTreeItemHost& tree, int directionToUse, int columnIdToUse)
    : TreeItemSorter (&tree.getCellRenderer(), tree.getProductTitleFunction(), treeSortCatalogueOf (tree),
                      directionToUse, columnIdToUse)
{
}

TreeItemSorter::~TreeItemSorter() = default;

int TreeItemSorter::compareValues (double a, double b) noexcept
{
    return treeSortThreeWay (a, b);
}

juce::Uuid TreeItemSorter::getKeyCategory()
{
    return ResultsSortOrders::getKeyTagGroup();
}

//==============================================================================
int TreeItemSorter::compareElements (FastTreeViewItem* a, FastTreeViewItem* b)
{
    auto* itemA = dynamic_cast<SvTreeItem*> (a);
    auto* itemB = dynamic_cast<SvTreeItem*> (b);

    if (itemA == nullptr || itemB == nullptr)
        return 0;

    return compareItems (itemA->getItem(), itemB->getItem());
}

void TreeItemSorter::readKeysOfChildren (const CloudItem& folder)
{
    auto* database = folder.getDatabase();

    if (database == nullptr || !folder.isDirectory())
        return;

    keys.readPinnedOfChildren (*database, folder.getUuid());

    if (keyKind == KeyKind::number && columnId == treeSortBpmColumn)
        keys.readBpmOfChildren (*database, folder.getUuid());
    else if (keyKind == KeyKind::number && columnId >= treeSortFirstAudioColumn)
        keys.readAudioAttributeOfChildren (*database, folder.getUuid(), columnId - treeSortFirstAudioColumn);
    else if (keyKind == KeyKind::tags && tagCatalogue != nullptr)
        keys.readTagsOfChildFiles (*database, folder.getUuid());
}

void TreeItemSorter::readKeysOfRows (const CloudItem& folder, const std::vector<CloudItemRow>& rows,
                                     std::vector<double> storedTempos)
{
    auto* database = folder.getDatabase();

    if (database == nullptr || !folder.isDirectory())
        return;

    keys.readPinnedOfChildren (*database, folder.getUuid());
    rowNumbers.clear();
    rowTagOrders.clear();

    if (keyKind == KeyKind::number && columnId == treeSortBpmColumn)
    {
        if (storedTempos.size() == rows.size())
            rowNumbers = std::move (storedTempos);
        else
            keys.readBpmOfChildren (*database, folder.getUuid());
    }
    else if (keyKind == KeyKind::number && columnId >= treeSortFirstAudioColumn)
    {
        std::vector<juce::int64> rowIds;
        rowIds.reserve (rows.size());

        for (const auto& row : rows)
            rowIds.push_back (row.rowId);

        rowNumbers = database->getFastAttributes().getValuesAt (rowIds, columnId - treeSortFirstAudioColumn);
    }
    else if (keyKind == KeyKind::tags && tagCatalogue != nullptr)
    {
        rowTagOrders.resize (rows.size());

        // Folders are placed by the tags below them, which the count cache holds.
        if (std::all_of (rows.begin(), rows.end(), [] (const CloudItemRow& row) { return row.isDirectory; }))
            return;

        auto lowest = rows.front().rowId, highest = lowest;

        for (const auto& row : rows)
        {
            lowest = std::min (lowest, row.rowId);
            highest = std::max (highest, row.rowId);
        }

        if (!spanTags.read || lowest < spanTags.lowest || highest > spanTags.highest)
            readTagsOfRowIds (*database, lowest, highest);

        // Row ids to places: a plain table where the rows lie close together, as a folder's
        // usually do.
        const auto span = (juce::uint64) (highest - lowest) + 1;
        const auto dense = span <= 4 * (juce::uint64)rows.size();
        constexpr auto nowhere = std::numeric_limits<size_t>::max();
        std::vector<size_t> places (dense ? (size_t)span : 0, nowhere);
        std::unordered_map<juce::int64, size_t> placeOf;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (dense)
                places[(size_t)(rows[i].rowId - lowest)] = i;
            else
                placeOf.emplace (rows[i].rowId, i);
        }

        for (const auto& [rowId, tag] : spanTags.assigned)
        {
            if (rowId < lowest || rowId > highest)
                continue;

            auto place = nowhere;

            if (dense)
                place = places[(size_t)(rowId - lowest)];
            else if (const auto found = placeOf.find (rowId); found != placeOf.end())
                place = found->second;

            if (place != nowhere)
                rowTagOrders[place].push_back (spanTags.orders[tag]);
        }

        spanTags = {};

        // The lists as CloudItem::getTagSortOrdersOf() makes them: in order, and a file without
        // a tag of the category gets the list of none.
        const auto noTagOfCategory = CloudItem::getTagSortOrdersOf ({}, tagCategory, *tagCatalogue);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].isDirectory)
                rowTagOrders[i].clear(); // a folder is placed by the tags below it
            else if (rowTagOrders[i].empty())
                rowTagOrders[i] = noTagOfCategory;
            else
                std::sort (rowTagOrders[i].begin(), rowTagOrders[i].end());
        }
    }
}

bool TreeItemSorter::readsTagsOfRowIds() const noexcept
{
    return keyKind == KeyKind::tags && tagCatalogue != nullptr;
}

void TreeItemSorter::readTagsOfRowIds (LocalSampleDatabase& database, juce::int64 lowest, juce::int64 highest)
{
    if (!readsTagsOfRowIds())
        return;

    // Only the assignments of the category's own tags are read (a file carries several of other
    // categories), and each tag's sort position is asked for once.
    std::vector<juce::int64> tagIds;
    spanTags = {};

    for (const auto& [tagId, tag] : TreeItemSortKeys::readTagIds (database))
    {
        if (isCategoryTag (tag))
        {
            tagIds.push_back (tagId);
            spanTags.orders.push_back (tagCatalogue->getTagSortOrder (tag));
        }
    }

    spanTags.assigned = TreeItemSortKeys::readAssignedTags (database, tagIds, lowest, highest);
    spanTags.lowest = lowest;
    spanTags.highest = highest;
    spanTags.read = true;
}

std::vector<int> TreeItemSorter::tagOrdersOf (const std::vector<juce::Uuid>& tags)
{
    // The catalogue takes its lock for every question, and a file carries several tags of other
    // categories: each tag is placed in or out of the category once per pass (by the rule
    // CloudItem::getTagSortOrdersOf() applies), and only the category's own are handed on to it.
    std::vector<juce::Uuid> inCategory;

    for (const auto& tag : tags)
        if (isCategoryTag (tag))
            inCategory.push_back (tag);

    return CloudItem::getTagSortOrdersOf (inCategory, tagCategory, *tagCatalogue);
}

bool TreeItemSorter::isCategoryTag (const juce::Uuid& tag)
{
    if (categoryTags.count (tag) != 0)
        return true;

    if (tagsOutsideCategory.count (tag) != 0)
        return false;

    if (tag == tagCategory ||
        (tagCatalogue->containsTag (tag) && tagCatalogue->isTagOrDescendantOf (tag, tagCategory)))
    {
        categoryTags.insert (tag);
        return true;
    }

    tagsOutsideCategory.insert (tag);
    return false;
}

int TreeItemSorter::compareItems (const CloudItem& a, const CloudItem& b)
{
    const auto& recordA = recordOf (a);
    const auto& recordB = recordOf (b);
    return compareRecords (recordA, recordB);
}

void TreeItemSorter::sortItems (std::vector<FastTreeViewItem*>& items)
{
    if (items.size() < 2)
        return;

    // Each item's keys are read once, into a record that lies next to its item in a plain array:
    // the n log n comparisons then read no cache and make no look-up.
    struct Entry
    {
        FastTreeViewItem* item;
        const Record* record;
    };

    static const Record unknown;
    std::vector<Entry> entries;
    entries.reserve (items.size());

    for (auto* item : items)
    {
        if (auto* treeItem = dynamic_cast<SvTreeItem*> (item))
            entries.push_back ({item, &records.emplace_back (makeRecord (treeItem->getItem()))});
        else
            entries.push_back ({item, &unknown});
    }

    // A list already in strict order is the one order the sort could give it, so checking
    // costs n comparisons in a row and may save the n log n scattered ones: a refresh sorts
    // lists that are in order already, and a folder's rows often come in name order. With a
    // tie anywhere the sort runs as ever, since it may place equal items differently.
    const auto isInStrictOrder = [&]
    {
        for (size_t i = 1; i < entries.size(); ++i)
            if (compareRecords (*entries[i - 1].record, *entries[i].record) >= 0)
                return false;

        return true;
    };

    if (!isInStrictOrder())
        std::sort (entries.begin(), entries.end(),
                   [this] (const Entry& a, const Entry& b) { return compareRecords (*a.record, *b.record) < 0; });

    for (size_t i = 0; i < entries.size(); ++i)
        items[i] = entries[i].item;
}

std::vector<size_t> TreeItemSorter::placeFirst (const std::vector<CloudItem>& entries, size_t count,
                                                const std::function<bool()>& shouldStop)
{
    placedRecords.clear();
    placedRecords.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if ((i & 255) == 0 && shouldStop != nullptr && shouldStop())
            return {};

        placedRecords.push_back (&records.emplace_back (makeRecord (entries[i])));
    }

    std::vector<size_t> order (entries.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    const auto less = [this] (size_t a, size_t b) { return compareRecords (*placedRecords[a], *placedRecords[b]) < 0; };
    count = std::min (count, order.size());

    // Everything before the n-th place is no greater than what follows it, so the sorted front
    // is the start of any full sort of the same entries.
    if (count < order.size())
        std::nth_element (order.begin(), order.begin() + (std::ptrdiff_t)count, order.end(), less);

    std::sort (order.begin(), order.begin() + (std::ptrdiff_t)count, less);
    return order;
}

void TreeItemSorter::sortRest (std::vector<size_t>& order, size_t count)
{
    if (count >= order.size())
        return;

    std::sort (order.begin() + (std::ptrdiff_t)count, order.end(),
               [this] (size_t a, size_t b) { return compareRecords (*placedRecords[a], *placedRecords[b]) < 0; });
}

std::vector<size_t> TreeItemSorter::findCandidates (const std::vector<CloudItemRow>& rows,
                                                    const juce::Uuid& folder, size_t count)
{
    std::vector<size_t> candidates;

    if (count == 0)
        return candidates;

    const auto everyRow = [&]
    {
        candidates.resize (rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
            candidates[i] = i;

        return candidates;
    };

    if (count >= rows.size() || !keys.hasReadPinnedOfChildren (folder))
        return everyRow();

    // A lead orders two rows as the full order would wherever two leads differ: folders, then
    // the pinned, then for NAME user content and the title's first characters, for BPM and the
    // audio attributes the number and then the title's first characters; all turned round
    // when descending. A row whose place it cannot tell (a title that is not the row's name or
    // not valid UTF-8, a number not read in bulk) is a candidate whatever the others' leads are.
    using TitleLead = NaturalOrderKey::Maker::Lead;
    using Lead = std::array<std::uint64_t, 1 + std::tuple_size_v<TitleLead>>;
    constexpr std::uint64_t folderBit = (std::uint64_t)1 << 63, pinnedBit = (std::uint64_t)1 << 62,
                            userContentBit = (std::uint64_t)1 << 61;
    const auto byName = columnId == treeSortNameColumn;
    const auto byTempo = columnId == treeSortBpmColumn && keyKind == KeyKind::number;
    const auto byAudio = columnId >= treeSortFirstAudioColumn && keyKind == KeyKind::number;
    const auto byTags = keyKind == KeyKind::tags && rowTagOrders.size() == rows.size();
    const auto withRowNumbers = rowNumbers.size() == rows.size();
    const auto userContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
    const auto ownTitleFlags = ((juce::uint64)1 << CloudItemFlags::DISPLAY_NAME) |
                               (productTitle != nullptr ? (juce::uint64)1 << CloudItemFlags::USE_PNAME : 0);

    std::vector<Lead> leads (rows.size());
    std::vector<bool> isJudged (rows.size(), false);
    std::vector<Lead> judged;
    judged.reserve (rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        Lead lead{};
        lead[0] = (row.isDirectory ? 0 : folderBit) | (keys.isPinnedChild (row.uuid) ? 0 : pinnedBit);
        TitleLead titleLead{};

        if (byName || byTempo || byAudio || byTags)
            if ((row.syncFlags & ownTitleFlags) != 0 || !textKeys.getLead (row.name, titleLead))
                continue;

        if (byName)
        {
            lead[0] |= (row.syncFlags & userContentFlag) != 0 ? 0 : userContentBit;
        }
        else if (byTempo || byAudio)
        {
            double number = 0.0;

            if (withRowNumbers)
                number = rowNumbers[i];
            else if (!(byTempo
                           ? keys.findNumber (row.uuid, DatabaseIds::bpm, number)
                           : keys.findAudioAttribute (row.uuid, columnId - treeSortFirstAudioColumn, number)))
                continue;

            // Tempos sort faster first; both put a NaN below every number. Equal numbers leave
            // the order to the titles.
            const auto figure = orderedNumberFigure (number) >> 2;
            lead[0] |= byTempo ? (pinnedBit - 1) - figure : figure;
        }
        else if (byTags)
        {
            // The lists of sort positions compare element by element, a shorter list before a
            // longer one it begins; a list of one position leaves equal lists to the titles.
            // Longer lists are told apart by their first position only, with the titles left
            // equal. The tags' order does not turn round when descending; the rest does.
            const auto& orders = rowTagOrders[i];

            if (orders.empty())
                continue;

            const auto first =
                (std::uint64_t) ((juce::int64)orders.front() - std::numeric_limits<int>::min());
            lead[0] |= (first << 1) | (orders.size() > 1 ? 1 : 0);

            if (orders.size() > 1)
                titleLead = {};

            if (direction < 0)
                lead[0] ^= ((std::uint64_t)1 << 34) - 1; // turned back by the turn of the whole lead below
        }

        std::copy (titleLead.begin(), titleLead.end(), lead.begin() + 1);

        if (direction < 0)
            for (auto& word : lead)
                word = ~word; // every part of the order turns round (the tags' own turned back)

        leads[i] = lead;
        isJudged[i] = true;
        judged.push_back (lead);
    }

    if (judged.size() <= count)
        return everyRow();

    // At least `count` judged rows have a lead up to the threshold, and each comes before every
    // row whose lead is above it.
    std::nth_element (judged.begin(), judged.begin() + (std::ptrdiff_t) (count - 1), judged.end());
    const auto threshold = judged[count - 1];

    for (size_t i = 0; i < rows.size(); ++i)
        if (!isJudged[i] || leads[i] <= threshold)
            candidates.push_back (i);

    return candidates;
}

std::vector<size_t> TreeItemSorter::placeFirstOf (const std::vector<CloudItem>& entries,
                                                  const std::vector<size_t>& candidates, size_t count,
                                                  const std::function<bool()>& shouldStop)
{
    placedRecords.assign (entries.size(), nullptr);
    std::vector<size_t> front;
    front.reserve (candidates.size());

    for (auto index : candidates)
    {
        if ((front.size() & 255) == 0 && shouldStop != nullptr && shouldStop())
            return {};

        placedRecords[index] = &records.emplace_back (makeRecord (entries[index], index));
        front.push_back (index);
    }

    const auto less = [this] (size_t a, size_t b)
    { return compareRecords (*placedRecords[a], *placedRecords[b]) < 0; };
    count = std::min (count, front.size());

    if (count < front.size())
        std::nth_element (front.begin(), front.begin() + (std::ptrdiff_t)count, front.end(), less);

    front.resize (count);
    std::sort (front.begin(), front.end(), less);
    return front;
}

void TreeItemSorter::placeRest (const std::vector<CloudItem>& entries, std::vector<size_t>& order)
{
    placedRecords.resize (entries.size(), nullptr);
    std::vector<bool> placed (entries.size(), false);

    for (auto index : order)
        placed[index] = true;

    const auto start = order.size();
    order.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (placed[i])
            continue;

        if (placedRecords[i] == nullptr)
            placedRecords[i] = &records.emplace_back (makeRecord (entries[i], i));

        order.push_back (i);
    }

    std::sort (order.begin() + (std::ptrdiff_t)start, order.end(),
               [this] (size_t a, size_t b)
               { return compareRecords (*placedRecords[a], *placedRecords[b]) < 0; });
}

const TreeItemSorter::Record& TreeItemSorter::recordOf (const CloudItem& item)
{
    // The records sortItems() made are indexed when the first one is asked for by uuid; a
    // record made earlier wins over a later one of the same item, so answers never change.
    for (; numIndexed < records.size(); ++numIndexed)
        recordIndex.emplace (records[numIndexed].uuid, &records[numIndexed]);

    const auto key = item.isNull() ? juce::Uuid::null() : item.getUuid();

    if (const auto found = recordIndex.find (key); found != recordIndex.end())
        return *found->second;

    auto& record = records.emplace_back (makeRecord (item));
    recordIndex.emplace (key, &record);
    numIndexed = records.size();
    return record;
}

TreeItemSorter::Record TreeItemSorter::makeRecord (const CloudItem& item, size_t rowIndex)
{
    const auto hasRowNumber = rowIndex < rowNumbers.size();
    const auto hasRowTags = rowIndex < rowTagOrders.size() && !rowTagOrders[rowIndex].empty();

    Record record;
    record.uuid = item.isNull() ? juce::Uuid::null() : item.getUuid();
    record.known = true;
    record.folder = item.isDirectory();
    record.pinned = keys.isPinned (item);

    const auto flags = item.isNull() ? (juce::uint64)0 : item.getSyncFlag();
    record.userContent = (flags & ((juce::uint64)1 << CloudItemFlags::USER_CONTENT)) != 0;

    if (needsTitle)
        record.title = textKeys.makeKey (item.getTitle (productTitle));

    switch (keyKind)
    {
        case KeyKind::titleOnly:
            break;

        case KeyKind::number:
            if (hasRowNumber)
                record.number = rowNumbers[rowIndex];
            else if (columnId == treeSortBpmColumn)
                record.number = keys.getNumber (item, "bpm");
            else if (columnId >= treeSortFirstAudioColumn)
                record.number = keys.getAudioAttribute (item, columnId - treeSortFirstAudioColumn);
            else
                record.number = keys.getNumber (item, attribute);
            break;

        case KeyKind::integer:
            if (columnId == treeSortSizeColumn)
                record.integer = keys.getInteger (item, "file_size");
            else if (columnId == treeSortNumFilesColumn)
                record.integer = item.isDirectory() ? item.getCachedChildCount() : 0;
            else
                record.integer = keys.getInteger (item, attribute);
            break;

        case KeyKind::date:
            record.integer = keys.getDate (item, attribute);
            break;

        case KeyKind::path:
            record.path = textKeys.makeKey (item.getFolderPath());
            break;

        case KeyKind::state:
            record.state = (int)((flags >> 9) & 7);
            // The disk is read once per item and pass: a folder appearing or vanishing during
            // the sort must not change answers already given.
            record.onDisk = keys.getFolderOnDisk (item);
            record.synced = (flags & 1) != 0;
            break;

        case KeyKind::favourite:
            record.favourite = keys.isFavourite (item);
            break;

        case KeyKind::tags:
            if (tagCatalogue == nullptr)
                break;

            if (hasRowTags)
                record.tagOrders = rowTagOrders[rowIndex];
            else if (const auto* tags = keys.getFileTags (item))
                record.tagOrders = tagOrdersOf (*tags);
            else
                record.tagOrders = item.getTagSortOrders (tagCategory, *tagCatalogue);
            break;
    }

    return record;
}

int TreeItemSorter::compareRecords (const Record& a, const Record& b) const
{
    if (!a.known || !b.known)
        return 0;

    if (a.folder != b.folder)
        return a.folder ? -direction : direction;

    if (a.pinned != b.pinned)
        return a.pinned ? -direction : direction;

    switch (columnId)
    {
        case treeSortNameColumn:
            if (a.userContent != b.userContent)
                return a.userContent ? -direction : direction;

            return compareTitles (a, b);

        case treeSortBpmColumn:
        {
            // Faster first when ascending.
            const auto order = treeSortThreeWay (b.number, a.number);
            return order != 0 ? order * direction : compareTitles (a, b);
        }

        case treeSortStateColumn:
            if (a.state != b.state)
                return treeSortSign (a.state - b.state) * direction;

            if (a.onDisk != b.onDisk)
                return (a.onDisk - b.onDisk) * direction;

            return ((a.synced ? 1 : 0) - (b.synced ? 1 : 0)) * direction;

        case treeSortMenuColumn:
            if (a.favourite != b.favourite)
                return a.favourite ? direction : -direction;

            return compareTitles (a, b);

        case treeSortPathColumn:
            return treeSortSign (NaturalOrderKey::compare (a.path, b.path)) * direction;

        case treeSortOwnershipColumn:
            return ((b.userContent ? 1 : 0) - (a.userContent ? 1 : 0)) * direction * 2;

        default:
            break;
    }

    switch (keyKind)
    {
        case KeyKind::tags:
        {
            const auto order = compareTagOrders (a, b);
            return order != 0 ? order : compareTitles (a, b);
        }

        case KeyKind::number: return compareNumbers (a.number, b.number, a, b);
        case KeyKind::integer: return compareNumbers (a.integer, b.integer, a, b);

        // Millisecond dates do not fit in an int; no title tie-break, as for the results table.
        case KeyKind::date: return treeSortThreeWay (a.integer, b.integer) * direction;

        case KeyKind::titleOnly:
        case KeyKind::path:
        case KeyKind::state:
        case KeyKind::favourite:
        default: return compareTitles (a, b);
    }
}

//==============================================================================
int TreeItemSorter::compareTitles (const Record& a, const Record& b) const
{
    return treeSortSign (NaturalOrderKey::compare (a.title, b.title)) * direction;
}

template <typename Number>
int TreeItemSorter::compareNumbers (Number a, Number b, const Record& ra, const Record& rb) const
{
    const auto order = treeSortThreeWay (a, b);
    return order != 0 ? order * direction : compareTitles (ra, rb);
}

int TreeItemSorter::compareTagOrders (const Record& a, const Record& b)
{
    if (ResultsSortOrders::listLess (a.tagOrders, b.tagOrders))
        return -1;

    if (ResultsSortOrders::listLess (b.tagOrders, a.tagOrders))
        return 1;

    return 0;
}
