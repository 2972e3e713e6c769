#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class LocalSampleDatabase;
struct CloudItemData;

//==============================================================================
/**
    Writes the web service's item records into one library database: one record at a time, a
    page of records in batches, and the emptying of a whole database.

    Every statement runs on the calling thread's connection, from its statement cache, and is
    reset before the operation returns. Only the batch import opens transactions; callers of the
    single record write that write several records hold one themselves. Owned by
    LocalSampleDatabase, which forwards these members under the same names.
*/
class ServerRecordWriter
{
public:
    /** @param database   the owning database, whose rows, caches and notifier are used */
    explicit ServerRecordWriter (LocalSampleDatabase& database);

    //==============================================================================
    /** Writes one server record into the database.

        A record marked deleted removes the item's own row, tags, attributes and audio values
        (children and files stay) and returns true, or returns false when the item is not here.

        Otherwise the item's row is updated or added, its tags and server attributes are replaced
        (attributes whose name begins with "_" belong to this machine and are kept), its audio
        values are stored and its listeners are told that it changed.

        @param record           the server's record of the item
        @param flagsAsGiven     true stores the record's flags unchanged; false keeps only the bits
                                the server may set, keeps the existing row's other bits and marks
                                the item synced
        @returns true when the record was applied: the row was deleted, updated or added. A new
                 item whose row could not be added gets none of the record's tags, attributes
                 or audio values, and answers false.
    */
    bool updateOrAddCloudItemFromServer (const CloudItemData& record, bool flagsAsGiven);

    /** Writes an item's record as read from another library database (CloudItem::getRowRecord()),
        with its tags, attributes and audio values, as updateOrAddCloudItemFromServer() writes a
        server record; a copy never deletes, whatever the record's deleted field says.

        @returns true when the item is in this database afterwards
    */
    bool applyItemRecord (const CloudItemData& record, bool flagsAsGiven);

    /** Writes a page of server records, 100 records per transaction, and notifies each record's
        item and its parent after each commit. Invalid records (null uuid, a file without parent,
        an empty name) are reported and skipped, but still notified.

        The special pinned item keeps the pinned state set on this machine; a "pinned" value of "0"
        removes the attribute.

        @param records          the records, in the order they are applied
        @param appliedCount     increased by the number of records applied; never reset
        @param pinnedSeen       set to true when any record carries "pinned"; never cleared
        @returns false when a transaction could not be opened (for instance because the calling
                 thread already holds one); the batches before it stay committed
    */
    bool updateOrAddCloudItemsFromServer (const std::vector<CloudItemData>& records, int* appliedCount,
                                          bool* pinnedSeen);

    /** Empties the item, tag, tag id, attribute and audio value tables, and makes the tag id
        cache forget its ids. No one is notified; the caller holds the transaction it needs.
    */
    void deleteAll();

private:
    //==============================================================================
    LocalSampleDatabase& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerRecordWriter)
};
