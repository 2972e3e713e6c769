#pragma once

#include "sv_archived_item_data.h"
#include "z_sqlite.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <vector>

//==============================================================================
/**
    archive.db: the tags and analysis attributes of the user's own files, kept by content hash,
    so that a file that leaves the library and comes back (moved, renamed, re-added) gets its
    tags back without being analysed again. The archive only grows.

    Attribute values keep the library's form (see library_attribute_values.h): a text that
    SQLite's INTEGER column would change, such as '007', reads back as that text; a text that
    spells a number exactly, such as '120', reads back as the number.

    Any thread: every statement runs on the calling thread's connection. The archive opens no
    transactions: a caller writing many records brackets archiveItems() in a transaction of
    this database (beginTransaction()/endTransaction()), which is also what makes it fast.
*/
class ArchiveDatabase : public SqliteDB
{
public:
    /** Opens (and creates) the file and its tables. A file that does not open is reported by
        the database layer; the archive then finds nothing and archives nothing.
    */
    explicit ArchiveDatabase (const juce::File& databaseFile);

    /** Closes every connection. */
    ~ArchiveDatabase();

    //==============================================================================
    /** The tags and attributes archived for the hash as one record of kind 1, or a copy of
        ArchivedItemData::getEmptyRecord() when there are none (a hash archived without tags
        and attributes included).
    */
    ArchivedItemData getArchivedData (const juce::String& hash);

    /** The attributes archived for the hash; empty when none. */
    std::map<juce::String, juce::var> getArchivedAttributes (const juce::String& hash);

    /** The tags archived for the hash; empty when none. A stored tag that is not 16 bytes reads
        as the null uuid.
    */
    std::set<juce::Uuid> getArchivedTags (const juce::String& hash);

    //==============================================================================
    /**
        Writes the records: each hash's FILES row with the current time, then its attributes,
        then its tags. A row with the same key is replaced; attributes and tags that a record no
        longer has stay archived.

        @returns false at the first statement that fails, with the records before it written
                 (inside a caller's transaction, the caller decides whether they stay). The
                 vector is emptied in every case.
    */
    bool archiveItems (std::vector<ArchivedItemData>& records);

private:
    bool isUsable() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveDatabase)
};
