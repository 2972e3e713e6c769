#pragma once

#include "sv_audio_attribute_columns.h"

#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

class SqliteDB;

//==============================================================================
/**
    The 22 audio analysis measurements of the items of the local database, kept in one wide
    table, "audio_attributes": one row per item, keyed by the rowid of the item's CLOUDITEMS row,
    with one typed column per measurement (see audioAttributeColumns()).

    A whole item's measurements are read or written with a single statement, and a search can
    filter on value ranges with plain column comparisons in its join (see
    fastAttributeRangeCondition()).

    The object holds no lock: its fields are fixed at construction and every operation prepares
    its statement on the calling thread's own connection, so any thread may call it.
*/
class FastAttributes
{
public:
    /** The measurements of one item, in the order of audioAttributeColumns(). The two whole-number
        properties travel as doubles too; the table stores a whole number in them as an integer.
    */
    using ValueSet = std::array<double, (size_t)numAudioAttributeColumns>;

    /** The table's name and its key column's name; the search and the deletion of items use the
        same two names.
    */
    static constexpr const char* tableName = "audio_attributes";
    static constexpr const char* keyColumnName = "item_row_id";

    /** Position 0 of the value set returned for an item that has no stored measurements. */
    static constexpr double absentMarker = std::numeric_limits<double>::lowest();

    /** absentMarker followed by 21 zeros. */
    static ValueSet absentValues() noexcept;

    /** True when position 0 holds absentMarker: nothing is stored for the item. */
    static bool isAbsent (const ValueSet& values) noexcept { return values[0] == absentMarker; }

    //==============================================================================
    /** Creates the table in the database unless a table of that name exists; an existing table is
        left as it is, whatever its columns (see tableMatches()). The database is not owned and
        must outlive this object.
    */
    explicit FastAttributes (SqliteDB* database);

    /** What checkColumns() found in the database's table. */
    struct ColumnCheck
    {
        juce::StringArray known; // the table's columns that are measurement columns, in table order
        bool hasExtra = false;   // the table has a column that is neither the key nor a measurement
    };

    /** Compares the columns of the table in the database with the 22 measurement columns (exact,
        case-sensitive names). The key column is never counted either way.
    */
    ColumnCheck checkColumns() const;

    /** True when the table has all 22 measurement columns and no other one besides the key. */
    bool tableMatches() const;

    /** The stored measurements of an item; absentValues() when it has none or reading fails.
        A NULL is read as 0 and a text as the number SQLite makes of it.
    */
    ValueSet getValue (juce::int64 itemRowId) const;

    /** getValue() of many rows in a few statements: the values of each row that has them;
        rows without are left out (they read absentValues()).
    */
    std::unordered_map<juce::int64, ValueSet> getValues (const std::vector<juce::int64>& itemRowIds) const;

    /** One measurement of many rows, one value per row id in the same order: what getValue()
        of the row answers at that index (absentValues() there for a row without measurements).
        Only the one column is read; row ids in ascending order that lie close together are read
        with one range of the table's key, others in chunks. An index outside the measurements
        gives 0 for every row.
    */
    std::vector<double> getValuesAt (const std::vector<juce::int64>& itemRowIds, int index) const;

    /** Replaces the whole row of an item with the given measurements. A failure is logged (not
        shown) and leaves the row as it was.
    */
    void write (juce::int64 itemRowId, const ValueSet& values);

    /** Deletes the row of an item; an item without a row is no error. */
    void remove (juce::int64 itemRowId);

    /** The index of the measurement whose identifier ("audio_" + camel-case name) is the given
        one, or -1.
    */
    static int indexOf (const juce::Identifier& identifier);

private:
    juce::StringArray columnNames; // the camel-case names, in table order
    juce::String columnList;       // the names joined with ","
    juce::String placeholderList;  // 22 "?" joined with ","
    SqliteDB* database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FastAttributes)
};

//==============================================================================
/**
    The search text form of a list of ranges: key = the attribute's snake-case name, value =
    lower bound + "|" + upper bound, where a missing bound is an empty text and a number is
    written with at most six significant digits ("44100", "0.5", "1e+06", "3.40282e+38").

    The keys are compared ignoring case. A later range of an attribute replaces the value of an
    earlier one and keeps its position; a range with neither bound adds nothing.

    A range that could never be valid is skipped: an attribute index outside 0 to 21, or a bound
    that is NaN or infinite (fastAttributeRangeCondition() rejects the same ranges).
*/
juce::StringPairArray fastAttributeRangesToPairs (const std::vector<AudioAttributeRange>& ranges);

/**
    Adds the search text of the ranges to a query text: the pairs of fastAttributeRangesToPairs()
    as key + ":" + value, joined with " AND ". Without pairs the query text comes back unchanged;
    a blank query text gives just the pairs; otherwise the result is
    "(" + queryText + ") AND " + pairs.
*/
juce::String addFastAttributeRangesToQuery (const std::vector<AudioAttributeRange>& ranges,
                                            const juce::String& queryText);

//==============================================================================
/** An SQL condition over the audio_attributes table, with the values for its placeholders. */
struct FastAttributeCondition
{
    /** Comparisons such as "audio_attributes.sampleRate >= ? AND audio_attributes.sampleRate <= ?",
        holding only names of the column table and "?" placeholders; empty for no ranges and on
        failure.
    */
    juce::String sql;

    /** The numbers for the placeholders of sql, in their order. */
    juce::Array<double> values;

    /** Failed when a range was invalid; sql and values are then empty. */
    juce::Result result = juce::Result::ok();
};

/**
    The condition with which a search that joins audio_attributes to CLOUDITEMS filters on the
    ranges; it goes after
    "INNER JOIN audio_attributes ON audio_attributes.item_row_id = CLOUDITEMS.rowid AND ", with
    the values bound to its placeholders in order.

    For each range, joined with " AND ": without a lower bound "<col> <= ?" (even when the upper
    bound is missing too), with both bounds "<col> >= ? AND <col> <= ?", without an upper bound
    "<col> >= ?". The values are the numbers the search text shows for the bounds (six
    significant digits), so that a bound matches the value it reads as.

    A range with an attribute index outside 0 to 21, or a NaN or infinite bound, fails the whole
    condition: nothing partial is returned.
*/
FastAttributeCondition fastAttributeRangeCondition (const std::vector<AudioAttributeRange>& ranges);
