#pragma once

#include "sv_id_map_cache.h"
#include "z_sqlite.h"

#include <juce_core/juce_core.h>

#include <map>
#include <unordered_map>
#include <vector>

class CloudItemNotifier;

//==============================================================================
/**
    The attribute rows of one library database: AssignedAttributes holds one value per item row
    and attribute id, in a column declared INTEGER. Integers, reals and texts all live there, so
    a value is read back by the storage class SQLite gave it, and a text that the column would
    turn into another text ('007', '1.50', ' 12') is stored as the bytes of its UTF-8 text.

    Attribute names become ids through the database's AttributeIdMapCache. Reads never create an
    id; only setAttributeValue() does.

    Any thread: every statement runs on the calling thread's own connection and is reset on
    return; nothing here opens a transaction. Failed writes are logged and lost, the caller
    carries on. Owned by LocalSampleDatabase, which forwards these members under the same names.
*/
class LibraryAttributeStore
{
public:
    /** @param database       the library's database, which must outlive the store
        @param attributeIds   the database's attribute name cache, which must outlive the store
        @param notifier       told about deleteAttribute(); may be null
    */
    LibraryAttributeStore (SqliteDB& database, AttributeIdMapCache& attributeIds,
                           CloudItemNotifier* notifier);

    //==============================================================================
    /** The value of one item's attribute, as SQLite stores it: an int64, a double or a text.
        The empty text when the item lacks the attribute or the name has no id; never a void var.
    */
    juce::var getAttributeValue (juce::int64 itemRowId, const juce::Identifier& name);

    /** The stored values of the named attributes for many items in a few statements: by row
        id, the names each item has a row for, with the values getAttributeValue() reads. Items
        with none of the names are left out; names without an id are skipped (none gets one).
    */
    std::unordered_map<juce::int64, std::map<juce::Identifier, juce::var>>
    getAttributeValuesOfRows (const std::vector<juce::int64>& rowIds,
                              const std::vector<juce::Identifier>& names);

    /** True when the item has a row for the attribute (an unknown name answers false without
        getting an id).
    */
    bool hasAttribute (juce::int64 itemRowId, const juce::Identifier& name);

    /** The "localUserContentRoot" of the item with this uuid: the path text its user-content root
        was added under; the empty text for any other item.
    */
    juce::var getLocalUserContentRoot (const juce::Uuid& item);

    /** Writes one attribute of an item, replacing its value, and gets the name an id when it has
        none. Numbers are stored as numbers; texts (and bools, voids and objects as their text)
        as texts that read back unchanged. Nobody is told. Row id 0, an item that was never
        stored, writes nothing. False when nothing was written.
    */
    bool setAttributeValue (juce::int64 itemRowId, const juce::Identifier& name, const juce::var& value);

    /** One value of setAttributeValues(). */
    struct AttributeWrite
    {
        juce::int64 itemRowId = 0;
        juce::Identifier name;
        juce::var value;
    };

    /** What setAttributeValue() does for each value in turn (names get their ids in this order),
        but many rows to a statement. Nobody is told. False when a statement failed (its values
        were not written) or a name could not get an id (its values are not written).
    */
    bool setAttributeValues (const std::vector<AttributeWrite>& writes);

    /** Deletes one attribute of an item and tells the item's listeners (change kind 1), even
        when there was nothing to delete. False only when the statement failed.
    */
    bool deleteAttribute (juce::int64 itemRowId, const juce::Identifier& name, const juce::Uuid& item);

    /** Deletes the item's values of the given attribute ids in one statement. Nobody is told. */
    void deleteAttributes (juce::int64 itemRowId, const std::vector<juce::int64>& attributeIds);

    /** The row ids of the items whose attribute has the value. A number finds the same number
        however it was written; a text finds exactly that text ('007' is not 7). Empty when the
        name has no id.
    */
    std::vector<juce::int64> findRowsByAttribute (const juce::Identifier& name, const juce::var& value);

    /** Every attribute name the database's cache knows, in the order of their ids. */
    juce::Array<juce::Identifier> getAttributeNames();

    /** The distinct values of "product_id", as integers, in no particular order. */
    std::vector<int> getDistinctAttributeValues();

    /** The uuid of an item whose "product_id" is the product; the null uuid when none has it. */
    juce::Uuid findItemByProductId (int productId);

    /** The number of items that have the attribute; 0 when the name has no id. */
    juce::int64 countAttributeValues (const juce::Identifier& name);

    /** The sum of the "file_size" of every file (not folder) with any of the flag bits set; 0
        when there is none.
    */
    juce::int64 sumFileSizes (juce::int64 flagMask);

    /** The number of user-content and cloud-storage items with a "favourite_added_date". */
    int countLocalFavourites();

    /** The row ids of those items, the most recently made favourite first. */
    std::vector<juce::int64> getLocalFavouriteRows();

private:
    //==============================================================================
    SqliteDB& db;
    AttributeIdMapCache& attributeIds;
    CloudItemNotifier* const notifier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryAttributeStore)
};
