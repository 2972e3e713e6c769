#pragma once

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The keys the results sorter compares for each column of the results table, and how two keys
    compare. Column ids are those of the results table header.
*/
namespace ResultsSortOrders
{

/** Fixed column ids that have an order. */
enum ColumnId : int
{
    nameColumn = 1,
    bpmColumn = 2,
    sizeColumn = 3,
    stateColumn = 6,
    pathColumn = 8,
    ownershipColumn = 12,
    productNameColumn = 13,
    keyColumn = 15,
    similarityColumn = 17,
    favouriteColumn = 20,

    firstTagGroupColumn = 1000,
    firstAttributeColumn = 2000,
    firstAnalysisColumn = 3000
};

/** The analysis values of an item's row: analysis columns 3000 to 3000 + numAnalysisValues - 1. */
constexpr int numAnalysisValues = 22;

/** The KEY tag group, which column 15 orders by. */
juce::Uuid getKeyTagGroup();

/** The attribute that a collection page orders its items by, from the entry the search delivered. */
inline const juce::Identifier addedToCollectionAt ("added_to_collection_at");

/** The key of an item that has no tag of the ordered group: after every tagged item forwards. */
constexpr int noTagSortOrder = 2147483647;

//==============================================================================
/** How an attribute column (2000 + i) is ordered, from its attribute's name. */
enum class AttributeOrder
{
    none,             ///< no order: the list keeps its old order
    date,             ///< the name contains "date" in any case: the item's own value
    addedToCollection ///< "added_to_collection_at" in any case: the value of the delivered entry
};

AttributeOrder getAttributeOrder (const juce::Identifier& attribute);

//==============================================================================
// Comparisons: each answers whether a goes before b, forwards.

/** Natural text order, case ignored: "Track 2" before "Track 10", "abc" equal to "ABC". */
inline bool naturalLess (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}

/** Code-point order, case-sensitive: "ABC" before "abc". */
inline bool plainLess (const juce::String& a, const juce::String& b)
{
    return a.compare (b) < 0;
}

/** Ordinary less-than for integers and bools (false before true). */
template <typename Number> bool numberLess (Number a, Number b) noexcept
{
    if constexpr (std::is_floating_point_v<Number>)
    {
        // A NaN key (a tempo stored as "nan", a broken analysis value) would make the order
        // inconsistent, and an inconsistent comparison lets the standard sort run off the list's
        // ends. NaN is therefore the lowest value, equal to any other NaN.
        if (std::isnan (a))
            return !std::isnan (b);

        if (std::isnan (b))
            return false;
    }

    return a < b;
}

/** Lexicographic order of lists: the first differing element decides; a prefix is less. */
bool listLess (const std::vector<int>& a, const std::vector<int>& b) noexcept;

//==============================================================================
// Keys

/**
    The text read as a decimal 64-bit integer: leading blanks are skipped, one sign is accepted,
    and digits are read up to the first other character; a text without digits reads 0. A number
    too large for 64 bits stays at the largest (or, negative, the lowest) value.
*/
juce::int64 readLeadingInteger (const juce::String& text) noexcept;

/**
    The state word of an item, which orders the STATE column: the item's local-file state (0 to
    7), plus 64 when the resolved item is synced, 128 when it is a folder whose location exists
    on disk, 256 when it belongs to the library database, and 512 when there is no resolved item
    or it cannot be bought. The resolved item is the library's item of the same uuid for an item
    of another database (CloudItem::resolve()); without a library the item itself.
*/
int getStateWord (const CloudItem& item, LocalSampleDatabase* library);

/** Mixes an item uuid's 16 bytes as h = 101 * h + byte, for maps keyed by item uuids. */
struct ItemUuidHash
{
    size_t operator() (const juce::Uuid& uuid) const noexcept;
};

} // namespace ResultsSortOrders
