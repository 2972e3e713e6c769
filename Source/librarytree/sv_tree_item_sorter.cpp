#include "sv_tree_item_sorter.h"

#include "sv_tree_item.h"
#include "sv_tree_item_host.h"

#include <database/cloud_item_attributes.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_tag_lineage.h>
#include <results/results_cell_renderer.h>
#include <results/results_column_model.h>
#include <results/results_sort_orders.h>
#include <svsdk/sv_tag_manager.h>

#include <cmath>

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
    if (auto* database = folder.getDatabase(); database != nullptr && folder.isDirectory())
        keys.readPinnedOfChildren (*database, folder.getUuid());
}

int TreeItemSorter::compareItems (const CloudItem& a, const CloudItem& b)
{
    const auto folderA = a.isDirectory(), folderB = b.isDirectory();

    if (folderA != folderB)
        return folderA ? -direction : direction;

    const auto pinnedA = keys.isPinned (a), pinnedB = keys.isPinned (b);

    if (pinnedA != pinnedB)
        return pinnedA ? -direction : direction;

    switch (columnId)
    {
        case treeSortNameColumn:
        {
            const auto ownA = isUserContent (a), ownB = isUserContent (b);

            if (ownA != ownB)
                return ownA ? -direction : direction;

            return compareTitles (a, b);
        }

        case treeSortBpmColumn:
        {
            // Faster first when ascending.
            const auto order = treeSortThreeWay (keys.getNumber (b, "bpm"), keys.getNumber (a, "bpm"));
            return order != 0 ? order * direction : compareTitles (a, b);
        }

        case treeSortSizeColumn:
            return compareNumbers (keys.getInteger (a, "file_size"), keys.getInteger (b, "file_size"), a, b);

        case treeSortNumFilesColumn:
            return compareNumbers (getChildCount (a), getChildCount (b), a, b);

        case treeSortStateColumn:
            return compareState (a, b);

        case treeSortMenuColumn:
        {
            const auto favouriteA = keys.isFavourite (a), favouriteB = keys.isFavourite (b);

            if (favouriteA != favouriteB)
                return favouriteA ? direction : -direction;

            return compareTitles (a, b);
        }

        case treeSortPathColumn:
        {
            auto pathOf = [this] (const CloudItem& item) -> const juce::String&
            {
                auto key = item.isNull() ? juce::Uuid::null() : item.getUuid();
                auto found = paths.find (key);

                if (found == paths.end())
                    found = paths.emplace (key, item.getFolderPath()).first;

                return found->second;
            };

            return treeSortSign (pathOf (a).compareNatural (pathOf (b), false)) * direction;
        }

        case treeSortOwnershipColumn:
            return ((isUserContent (b) ? 1 : 0) - (isUserContent (a) ? 1 : 0)) * direction * 2;

        default:
            break;
    }

    if (ordersByTags)
    {
        const auto order = compareTagOrders (a, b);
        return order != 0 ? order : compareTitles (a, b);
    }

    if (columnId >= treeSortFirstAttributeColumn && columnId < treeSortFirstAudioColumn)
        return compareAttribute (a, b);

    if (columnId >= treeSortFirstAudioColumn)
    {
        const auto index = columnId - treeSortFirstAudioColumn;
        return compareNumbers (keys.getAudioAttribute (a, index), keys.getAudioAttribute (b, index), a, b);
    }

    return compareTitles (a, b);
}

//==============================================================================
int TreeItemSorter::compareTitles (const CloudItem& a, const CloudItem& b)
{
    const auto& titleA = keys.getTitle (a, productTitle);
    const auto& titleB = keys.getTitle (b, productTitle);
    return treeSortSign (titleA.compareNatural (titleB, false)) * direction;
}

template <typename Number>
int TreeItemSorter::compareNumbers (Number a, Number b, const CloudItem& itemA, const CloudItem& itemB)
{
    const auto order = treeSortThreeWay (a, b);
    return order != 0 ? order * direction : compareTitles (itemA, itemB);
}

int TreeItemSorter::compareState (const CloudItem& a, const CloudItem& b)
{
    const auto flagsA = keys.getSyncFlag (a), flagsB = keys.getSyncFlag (b);
    const auto stateA = (int)((flagsA >> 9) & 7), stateB = (int)((flagsB >> 9) & 7);

    if (stateA != stateB)
        return treeSortSign (stateA - stateB) * direction;

    // The disk is read once per item and pass: a folder appearing or vanishing during the sort
    // must not change answers already given.
    const auto onDiskA = keys.getFolderOnDisk (a), onDiskB = keys.getFolderOnDisk (b);

    if (onDiskA != onDiskB)
        return (onDiskA - onDiskB) * direction;

    return ((int)(flagsA & 1) - (int)(flagsB & 1)) * direction;
}

int TreeItemSorter::compareAttribute (const CloudItem& a, const CloudItem& b)
{
    if (attribute.isNull())
        return compareTitles (a, b);

    if (attribute.toString().containsIgnoreCase ("date"))
    {
        // Millisecond dates do not fit in an int; no title tie-break, as for the results table.
        return treeSortThreeWay (keys.getDate (a, attribute), keys.getDate (b, attribute)) * direction;
    }

    if (classifyIdentifier (attribute) == AttributeValueKind::realNumber)
        return compareNumbers (keys.getNumber (a, attribute), keys.getNumber (b, attribute), a, b);

    return compareNumbers (keys.getInteger (a, attribute), keys.getInteger (b, attribute), a, b);
}

int TreeItemSorter::compareTagOrders (const CloudItem& a, const CloudItem& b)
{
    const auto& ordersA = getTagOrders (a);
    const auto& ordersB = getTagOrders (b);

    if (ResultsSortOrders::listLess (ordersA, ordersB))
        return -1;

    if (ResultsSortOrders::listLess (ordersB, ordersA))
        return 1;

    return 0;
}

const std::vector<int>& TreeItemSorter::getTagOrders (const CloudItem& item)
{
    auto key = item.isNull() ? juce::Uuid::null() : item.getUuid();
    auto found = tagOrders.find (key);

    if (found == tagOrders.end())
    {
        std::vector<int> orders;

        if (tagCatalogue != nullptr)
            orders = item.getTagSortOrders (tagCategory, *tagCatalogue);

        found = tagOrders.emplace (key, std::move (orders)).first;
    }

    return found->second;
}

int TreeItemSorter::getChildCount (const CloudItem& item)
{
    auto key = item.isNull() ? juce::Uuid::null() : item.getUuid();
    auto found = childCounts.find (key);

    if (found == childCounts.end())
        found = childCounts.emplace (key, item.isDirectory() ? item.getCachedChildCount() : 0).first;

    return found->second;
}

bool TreeItemSorter::isUserContent (const CloudItem& item)
{
    return (keys.getSyncFlag (item) & ((juce::uint64)1 << CloudItemFlags::USER_CONTENT)) != 0;
}
