#pragma once

#include "sv_natural_order_key.h"
#include "sv_tree_item_sorter_keys.h"

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FastTreeViewItem;
class LocalSampleDatabase;
class ResultsColumnModel;
class SvTreeItemHost;
class TagLineage;

//==============================================================================
/**
    The order of the sub-items of an open item of the library tree, for one column of the tree's
    header and one direction.

    Folders come before files and pinned entries before the rest (both reversed when
    descending); then the column decides, with the natural order of the display titles breaking
    ties for most columns. Columns: 1 NAME (user content first, then the title), 2 BPM (larger
    first), 3 SIZE, 5 NUM FILES, 6 STATE, 7 MENU (favourites last), 8 PATH, 12 OWNERSHIP, 15 KEY and
    1000-1999 tag groups (sort positions of the item's tags), 2000-2999 stored attributes (those
    whose name contains "date" as 64-bit numbers), 3000 and up audio attributes; any other id
    orders by title.

    The standard sort needs a strict weak ordering, or it reads past the ends of the list. Every
    key is therefore read once per item and kept for the sorter's life (one sort or one refresh),
    so no value can change between two comparisons, and a NaN value counts as equal to any other
    NaN and below every number.

    The keys an item needs are read into one record per item before anything is compared; titles
    and paths are kept prepared for the natural order (NaturalOrderKey), which answers as
    juce::String::compareNatural() without decoding and classifying their characters again.
    sortItems() keeps the records in a plain array beside the items, so the comparisons of a
    large folder look nothing up; compareItems() and compareElements() find an item's record by
    its uuid.

    Message thread, but for the steps that order a large folder on a worker (placeFirst() and
    sortRest(), readKeysOfRows() and readTagsOfRowIds() through placeRest()); one sorter per pass.
*/
class TreeItemSorter
{
public:
    /** @param columnModel    names the tag groups and attributes of generated columns; may be null
        @param productTitle   resolves the titles of product entries; may be empty
        @param tagCatalogue   sort positions of tags, for the KEY and tag-group columns; may be null
        @param direction      1 ascending, -1 descending
        @param columnId       the header's column id
    */
    TreeItemSorter (const ResultsColumnModel* columnModel, std::function<juce::String (int)> productTitle,
                    const TagLineage* tagCatalogue, int direction, int columnId);

    /** A sorter with the tree's cell renderer, product titles and tag catalogue. */
    TreeItemSorter (SvTreeItemHost& tree, int direction, int columnId);

    ~TreeItemSorter();

    /** Negative when a sorts before b, 0 when they are equal, positive when after. Items that
        are not library tree items compare as equal.
    */
    int compareElements (FastTreeViewItem* a, FastTreeViewItem* b);

    /** Reads what the order needs of every child of the folder in as few queries as it can, ahead
        of sorting them; values it does not read ahead are read per item when first compared.
    */
    void readKeysOfChildren (const CloudItem& folder);

    /** The same for the folder's children as readChildRows() read them, with the stored tempo of
        each row beside it (may be empty): the column's values are kept by the rows' places, so
        that findCandidates(), placeFirstOf() and placeRest() of these rows look nothing up by
        uuid. The tempos are the rows' own (without them they are read as readKeysOfChildren()
        does); an audio attribute is read by the rows' row ids, one column only; a tag column
        reads only the assignments of its category's tags, by the rows' row ids, and keeps each
        file's sort positions. The answers are those of readKeysOfChildren().
    */
    void readKeysOfRows (const CloudItem& folder, const std::vector<CloudItemRow>& rows,
                         std::vector<double> storedTempos);

    /** For a tag column (readsTagsOfRowIds()): reads the assignments of the category's tags to
        the items with row ids from lowest to highest ahead of readKeysOfRows(), which takes them
        for rows within that span rather than reading them itself; so they may be read while the
        rows are, on another thread (as long as nothing else touches the sorter meanwhile).
        Other columns read nothing.
    */
    void readTagsOfRowIds (LocalSampleDatabase& database, juce::int64 lowest, juce::int64 highest);
    bool readsTagsOfRowIds() const noexcept;

    /** The same order for two library entries. */
    int compareItems (const CloudItem& a, const CloudItem& b);

    /** Sorts library tree items by this order (not stable). Items of another kind compare as
        equal to everything, as in compareElements().
    */
    void sortItems (std::vector<FastTreeViewItem*>& items);

    /** The two steps of ordering a large folder's children away from the message thread (one
        thread per sorter; the sorter may be handed from one thread to the next between the
        steps, as long as nothing else touches it).

        placeFirst() reads the keys of every entry and answers the entries' indexes with the
        first `count` of this order at the front, sorted, and the rest after them in no order:
        that front is already the start of the finished order, whatever the rest turns out to
        be. sortRest() then sorts the rest of that answer in place. Both together give the
        order sortItems() gives the same entries. A placeFirst() that shouldStop interrupts
        (asked between entries) answers an empty list.
    */
    std::vector<size_t> placeFirst (const std::vector<CloudItem>& entries, size_t count,
                                    const std::function<bool()>& shouldStop);
    void sortRest (std::vector<size_t>& order, size_t count);

    /** The same two steps for the rows of one folder (its children, as read after
        readKeysOfChildren() of it), starting from the rows alone so that most entries need not
        be made before the first screen.

        findCandidates() answers the indexes of the rows that can be among the first `count` of
        this order: from what a row tells (folder, pinned, user content and the first character
        of the name for the NAME column), those ordered after `count` others certainly are not.
        Every row it cannot judge is a candidate; where the order depends on more than the row,
        all are.

        placeFirstOf() reads the keys of the candidates' entries (only those need to be made)
        and answers the first `count` of them in this order, the exact start of the finished
        order. placeRest() then reads the keys of every other entry (all made by then) and
        appends their indexes in order to that start. shouldStop interrupts placeFirstOf() as
        for placeFirst().
    */
    std::vector<size_t> findCandidates (const std::vector<CloudItemRow>& rows, const juce::Uuid& folder,
                                        size_t count);
    std::vector<size_t> placeFirstOf (const std::vector<CloudItem>& entries,
                                      const std::vector<size_t>& candidates, size_t count,
                                      const std::function<bool()>& shouldStop);
    void placeRest (const std::vector<CloudItem>& entries, std::vector<size_t>& order);

    int getColumnId() const noexcept { return columnId; }
    int getDirection() const noexcept { return direction; }

    /** -1, 0 or 1 as a is below, equal to or above b. NaN is equal to NaN and below every
        number, so that a broken value cannot make the order inconsistent.
    */
    static int compareValues (double a, double b) noexcept;

    /** The tag category the KEY column orders by. */
    static juce::Uuid getKeyCategory();

private:
    /** What the order reads of one item, read once. Which fields are filled depends on the
        column: the title for every column that breaks ties by it, one number, integer, text or
        tag list for the column's own key.
    */
    struct Record
    {
        juce::Uuid uuid;
        bool known = false; // false for a tree item of another kind: equal to everything
        bool folder = false, pinned = false, userContent = false, favourite = false, synced = false;
        int state = 0, onDisk = 0;
        double number = 0.0;
        juce::int64 integer = 0;
        NaturalOrderKey title, path;
        std::vector<int> tagOrders;
    };

    enum class KeyKind
    {
        titleOnly,
        number,
        integer,
        date,
        path,
        state,
        favourite,
        tags
    };

    Record makeRecord (const CloudItem& item, size_t rowIndex = std::numeric_limits<size_t>::max());
    std::vector<int> tagOrdersOf (const std::vector<juce::Uuid>& tags);
    bool isCategoryTag (const juce::Uuid& tag);
    const Record& recordOf (const CloudItem& item);
    int compareRecords (const Record& a, const Record& b) const;
    int compareTitles (const Record& a, const Record& b) const;
    static int compareTagOrders (const Record& a, const Record& b);
    template <typename Number> int compareNumbers (Number a, Number b, const Record& ra, const Record& rb) const;

    const ResultsColumnModel* columnModel;
    std::function<juce::String (int)> productTitle;
    const TagLineage* tagCatalogue;
    const int direction, columnId;

    juce::Uuid tagCategory;
    bool ordersByTags = false;
    juce::Identifier attribute;
    KeyKind keyKind = KeyKind::titleOnly;
    bool needsTitle = true;
    TreeItemSortKeys keys;
    NaturalOrderKey::Maker textKeys;

    // Records stay where they are while more are added; those of sortItems() are indexed by uuid
    // only when compareItems() first needs one.
    std::deque<Record> records;
    size_t numIndexed = 0;
    std::vector<const Record*> placedRecords; // placeFirst()'s records, by entry index

    // readKeysOfRows()'s values by the rows' places: the column's number, or a file's tag sort
    // positions (empty for a row they were not read for). Empty when not read that way.
    std::vector<double> rowNumbers;
    std::vector<std::vector<int>> rowTagOrders;

    // readTagsOfRowIds()'s answer: the category tags' sort positions and their assignments (row
    // id, index into orders) over a span of row ids.
    struct SpanTags
    {
        bool read = false;
        juce::int64 lowest = 0, highest = -1;
        std::vector<int> orders;
        std::vector<std::pair<juce::int64, size_t>> assigned;
    };

    SpanTags spanTags;

    // Whether a tag belongs to the column's category, asked of the catalogue once per tag and pass.
    std::unordered_set<juce::Uuid, TreeItemSortKeys::UuidKeyHash> categoryTags, tagsOutsideCategory;
    std::unordered_map<juce::Uuid, const Record*, TreeItemSortKeys::UuidKeyHash> recordIndex;

    JUCE_DECLARE_NON_COPYABLE (TreeItemSorter)
};
