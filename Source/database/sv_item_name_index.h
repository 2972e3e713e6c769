#pragma once

#include "z_sqlite.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

//==============================================================================
/**
    A trigram index of the names of the library's items, so that a search for a word of three or
    more characters reads only the rows whose names hold it rather than every row.

    The index is an FTS5 table (tableName) whose content is CLOUDITEMS itself: it stores the
    trigrams, not the names. Three triggers on CLOUDITEMS keep it in step with every writer of
    the file, the program's own statements and anyone else's SQL alike. A partial index of the
    few names that LIKE cannot fold the way caseless matching does (rowsWithFoldableNames) comes
    with it; SQLite keeps that one in step itself.

    The index is never trusted over the table. A search uses it only after this object has seen
    it hold exactly one entry per item (isUsable()), and SQLite tests each name it yields against
    the LIKE pattern itself. The main library creates the index when it is missing and rebuilds
    it when it has fallen out of step, on a thread of its own; any other user of a library file
    only looks, so a read-only tool never writes to the file.
*/
class ItemNameIndex
{
public:
    /** @param database   the library's database; must outlive this object */
    explicit ItemNameIndex (SqliteDB& database);

    /** Stops the maintenance thread, within the program's limit for stopping threads. */
    ~ItemNameIndex();

    //==============================================================================
    /** Looks, without writing, whether the index and its triggers exist and hold one entry for
        each item; the answer is what isUsable() gives from then on. Blocking: reads two counts
        of the table, which takes a few tens of milliseconds at a million items.
    */
    bool checkInStep();

    /** Creates the index and its triggers when they are missing and fills the index when it is
        not in step with the items, then checks it. Blocking: filling takes seconds at a million
        items and holds the database's write transaction meanwhile; a database opened in memory
        is left alone.
        @returns ok when the index is in step afterwards
    */
    juce::Result bringInStep();

    /** Runs bringInStep() on a thread of its own ("sv name index"); isUsable() turns true when
        it has succeeded. Searches that start before then read every row, as without an index.
    */
    void startMaintenance();

    /** True once this object has seen the index in step with the items. The triggers keep it so
        for as long as the file is open.
    */
    bool isUsable() const noexcept { return usable.load(); }

    //==============================================================================
    /** Whether the index can answer "name LIKE '%<word>%'" for a word: it must be at least three
        characters long (the index holds runs of three) and hold none of LIKE's own characters
        (SQLite hands a LIKE with an ESCAPE clause to no index).
    */
    static bool canFindWord (const juce::String& word);

    /** The name of the index's FTS5 table. */
    static constexpr const char* tableName = "CLOUDITEMS_name_trigrams";

    /** SQL that selects the row ids of the items whose name is LIKE the pattern bound to its one
        parameter ("%<word>%", for a word that canFindWord() accepts).
    */
    static constexpr const char* rowsWithNameLike =
        "SELECT rowid FROM CLOUDITEMS_name_trigrams WHERE name LIKE ?";

    /** SQL that selects the row ids of the items whose names hold the Kelvin sign or the long s,
        the two characters that caseless matching takes for ASCII letters (k and s) and LIKE does
        not. A partial index made with the name index holds exactly these rows, so the select
        reads only them.
    */
    static constexpr const char* rowsWithFoldableNames =
        "SELECT rowid FROM CLOUDITEMS WHERE instr (name, char (8490)) > 0 OR instr (name, char (383)) > 0";

private:
    //==============================================================================
    class MaintenanceThread;

    SqliteDB& database;
    std::atomic<bool> usable{false};
    std::unique_ptr<MaintenanceThread> maintenance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemNameIndex)
};
