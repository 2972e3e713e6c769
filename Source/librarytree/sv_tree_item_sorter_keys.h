#pragma once

#include <database/cloud_item.h>
#include <results/results_sort_orders.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The values that one sort pass of the library tree compares, each read at most once per item.

    Sorting a folder calls the comparison O(n log n) times, and most keys come from the database
    (attributes, fast attribute records) or from the disk. An introsort also needs every key to
    stay the same for the length of the pass: a value read twice could differ the second time
    and break the ordering. This object therefore reads each value once per item and keeps it
    until it is destroyed, at the end of the pass.

    The named caches hold values of one attribute name (or audio attribute index) at a time; a
    request for another name empties that cache first.

    Keys are the items' uuids; the null item counts under the null uuid. Not thread-safe: one
    pass, one thread.
*/
class TreeItemSortKeys
{
public:
    TreeItemSortKeys() = default;

    /** The value getNumber() or getAudioAttribute() would answer for the item of that uuid
        without reading anything, when there is one already (read in bulk, or read before).
    */
    bool findNumber (const juce::Uuid& item, const juce::Identifier& name, double& value) const
    {
        return find (numbers, name == numberName, item, value);
    }

    bool findAudioAttribute (const juce::Uuid& item, int index, double& value) const
    {
        return find (audioValues, index == audioIndex, item, value);
    }

    /** The integer attribute "pinned" is not 0. */
    bool isPinned (const CloudItem& item);

    /** Reads "pinned" for every child of the folder with one query, so that isPinned() of an item
        below it reads nothing more: a large folder would otherwise cost a statement per child.
    */
    void readPinnedOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder);

    /** Whether readPinnedOfChildren() read the folder, so that isPinnedChild() answers for its
        children.
    */
    bool hasReadPinnedOfChildren (const juce::Uuid& folder) const
    {
        return foldersWithPinnedRead.count (folder) != 0;
    }

    /** isPinned() of a child of a folder whose values were read at once, by the child's uuid. */
    bool isPinnedChild (const juce::Uuid& child) const
    {
        if (pinned.empty())
            return false;

        const auto found = pinned.find (child);
        return found != pinned.end() && found->second;
    }

    /** Reads the tempo of every child of the folder with one query, so that getNumber() of "bpm"
        for an item below it reads nothing more.
    */
    void readBpmOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder);

    /** Reads one element of the fast attribute records of every child of the folder in bulk,
        so that getAudioAttribute() with that index reads nothing more for an item below it.
    */
    void readAudioAttributeOfChildren (LocalSampleDatabase& database, const juce::Uuid& folder, int index);

    /** Reads the tags of every file among the folder's children with one query, for
        getFileTags().
    */
    void readTagsOfChildFiles (LocalSampleDatabase& database, const juce::Uuid& folder);

    /** The tags of a file read by readTagsOfChildFiles() (none when it has none), or null when
        they were not read.
    */
    const std::vector<juce::Uuid>* getFileTags (const CloudItem& item) const;

    /** Every tag id of the library with its tag's uuid. */
    static std::vector<std::pair<juce::int64, juce::Uuid>> readTagIds (LocalSampleDatabase& database);

    /** The assignments of the tag ids to items with row ids from lowest to highest, as pairs of
        the item's row id and the tag's index in tagIds; only those tags' assignments are read.
    */
    static std::vector<std::pair<juce::int64, size_t>>
    readAssignedTags (LocalSampleDatabase& database, const std::vector<juce::int64>& tagIds,
                      juce::int64 lowest, juce::int64 highest);

    /** The attribute "favourite_added_date" is not empty. */
    bool isFavourite (const CloudItem& item);

    /** The attribute as a real number ("bpm" from the item's row); 0 for the null item. */
    double getNumber (const CloudItem& item, const juce::Identifier& name);

    /** The attribute as a 32-bit integer. */
    int getInteger (const CloudItem& item, const juce::Identifier& name);

    /** The attribute's text read as a decimal 64-bit integer (leading digits; 0 when none), so
        that millisecond dates keep their value.
    */
    juce::int64 getDate (const CloudItem& item, const juce::Identifier& name);

    /** Element index of the item's fast attribute record. A null item stands for the largest
        value (its record is all zero but for the first element, the largest finite double); a
        missing element is 0.
    */
    double getAudioAttribute (const CloudItem& item, int index);

    /** 1 for a folder that exists on disk, else 0. Reading the disk for every comparison could
        change the answer between two comparisons of one pass.
    */
    int getFolderOnDisk (const CloudItem& item);

    /** The title the sort compares; read once per item, because product titles come from the
        catalogue and may change while a pass runs.
    */
    const juce::String& getTitle (const CloudItem& item,
                                  const std::function<juce::String (int)>& productTitle);

    /** The item's flag word, read once. */
    juce::uint64 getSyncFlag (const CloudItem& item);

    /** The hash of the 16 uuid bytes, h = h * 101 + byte. */
    using UuidKeyHash = ResultsSortOrders::ItemUuidHash;

private:
    template <typename Value> using Cache = std::unordered_map<juce::Uuid, Value, UuidKeyHash>;

    template <typename Value>
    static bool find (const Cache<Value>& cache, bool holdsThatValue, const juce::Uuid& item, Value& value)
    {
        if (!holdsThatValue)
            return false;

        const auto found = cache.find (item);

        if (found == cache.end())
            return false;

        value = found->second;
        return true;
    }

    static juce::Uuid keyOf (const CloudItem& item);

    template <typename Value, typename Reader>
    static Value lookUp (Cache<Value>& cache, const CloudItem& item, Reader&& read);

    Cache<bool> pinned, favourite;
    Cache<std::vector<juce::Uuid>> fileTags;
    std::unordered_set<juce::Uuid, UuidKeyHash> foldersWithTagsRead;
    std::unordered_set<juce::Uuid, UuidKeyHash> foldersWithPinnedRead;
    Cache<int> folderOnDisk;
    Cache<juce::uint64> syncFlags;
    Cache<juce::String> titles;

    juce::Identifier numberName, integerName, dateName;
    Cache<double> numbers;
    Cache<int> integers;
    Cache<juce::int64> dates;

    int audioIndex = -1;
    Cache<double> audioValues;

    JUCE_DECLARE_NON_COPYABLE (TreeItemSortKeys)
};
