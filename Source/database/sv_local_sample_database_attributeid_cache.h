#pragma once

#include "z_sqlite.h"

#include <unordered_map>
#include <vector>

//==============================================================================
/**
    Translates between attribute names, by which the rest of the program knows an item's
    attributes, and the small integer ids under which local.db stores them (table
    AttributeIdMap), and hands out new ids. Names are compared exactly.

    The twin of TagIdMapCache: every pair seen is remembered for the life of the database, each
    public operation holds the cache's lock for its whole run (database statement included), and
    failures are reported and come back as -1 or an empty name.
*/
class AttributeIdMapCache
{
public:
    /** An empty cache for a database, which must outlive it. */
    explicit AttributeIdMapCache (SqliteDB& database);

    /** Loads every row of AttributeIdMap and learns the greatest id in use. The owning database
        calls it once while it opens; lookups work before it (each miss asks the table).
        A failure keeps what was read and leaves the greatest id to be read later.
    */
    void initCache();

    /** The id of an attribute name. A name without a row gets the next free id when create is
        true; otherwise, and on a failure, the answer is -1.
    */
    juce::int64 getAttributeId (const juce::String& name, bool create);

    /** The name of an attribute id; empty when there is no such id or on a failure. */
    juce::String getAttributeName (juce::int64 attributeId);

    /** The ids of every known name that does not begin with "_", in no particular order. Names
        beginning with "_" are the program's own bookkeeping, which must survive when the server
        replaces an item's attributes.
    */
    std::vector<juce::int64> getPublicAttributeIds();

    /** Every name the cache knows (each row read by initCache() and every name looked up or
        created since), in the order of their ids. Names of the table that were never read are
        not listed.
    */
    juce::StringArray getAttributeNames();

private:
    //==============================================================================
    juce::int64 lastAttributeId = -1; // the greatest id known to be in use, -1 until read
    SqliteDB& database;
    std::unordered_map<juce::String, juce::int64> idByName;
    std::unordered_map<juce::int64, juce::String> nameById;
    juce::CriticalSection lock; // guards both maps and lastAttributeId

    /** Inserts a row for the name under the next id and answers it, or -1 when the insert
        failed (the id is used up all the same). Called with the lock held.
    */
    juce::int64 createAttributeId (const juce::String& name);

    /** The greatest id of the table, 0 when it is empty, -1 on a failure. Called with the lock
        held.
    */
    juce::int64 getMaxAttributeId();

    void remember (const juce::String& name, juce::int64 attributeId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttributeIdMapCache)
};
