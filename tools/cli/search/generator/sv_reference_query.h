#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace svtools
{

//==============================================================================
/** One row of a reference query: the item's uuid and name. */
struct ReferenceRow
{
    juce::Uuid uuid = juce::Uuid::null();
    juce::String name;
};

/** The condition that every reference query of the search's results needs: files only, and
    none that the user has hidden (the search's defaults).
*/
inline constexpr const char* visibleFilesCondition =
    "CLOUDITEMS.isDirectory = 0 AND NOT CLOUDITEMS.syncFlag & 131072";

/**
    Runs one hand-written query over a library file, on a read-only connection of its own (so
    the database layer, its caches and its connections play no part), and collects its rows.

    The query's first two columns must be the item's uuid (16-byte blob) and its name. Values
    are bound in order: binary data (a juce::MemoryBlock, such as the 16 bytes of a uuid) as a
    blob, integers as integers, doubles as reals, anything else as text (pass a list of tag ids
    as the JSON text of toJsonList() and read it with json_each()).

    @returns a failure with SQLite's message when the file cannot be opened or the query fails
*/
juce::Result runReferenceQuery (const juce::File& databaseFile, const juce::String& sql,
                                const juce::Array<juce::var>& values, std::vector<ReferenceRow>& rows);

/** The ids as a JSON array text, such as "[3,17,20]". */
juce::String toJsonList (const std::vector<juce::int64>& ids);

} // namespace svtools
