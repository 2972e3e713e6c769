/*
 * Keeps one row of numeric audio attributes per library item, with one column for each entry of
 * audioAttributeColumns(), and turns attribute ranges into search text or an SQL condition. The
 * constructor builds the column and placeholder lists from those entries, and reads and writes
 * rely on their order: slot i of a ValueSet belongs to column i. Without a database the reads give
 * absent values or an empty map, and the writes do nothing. The range functions need no
 * FastAttributes object; both take their bounds through the same text form, so search text and
 * condition compare the same numbers.
 */
#include "sv_fast_attributes.h"

#include "z_sqlite.h"

#include <foundation/sv_log_event.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
/** A bound as the search text writes numbers: the float widened to a double and written as JUCE
    writes a double without a fixed number of decimals (at most six significant digits, no
    trailing zeros, exponent form for very small and very large values).
*/
juce::String boundToText (float bound)
{
    return juce::String (static_cast<double> (bound));
}

/** A bound as a query compares it: the number its search text shows, so that a slider at 0.4
    matches an item stored as 0.4, not the float's 0.4000000059...
*/
double boundToValue (float bound)
{
    // The rounding touches large bounds as well: 123456.7 is written as 123457 and compared as
    // 123457.
    return boundToText (bound).getDoubleValue();
}

/** Why a range can never be valid, or an empty text when it can. */
juce::String describeInvalidRange (const AudioAttributeRange& range)
{
    // The column comes first because the later messages name it. A minimum above the maximum is
    // not reported: 0.8 to 0.4 passes, and its two comparisons match no row.
    const auto* column = findAudioAttributeColumn (range.attributeIndex);

    if (column == nullptr)
        return "attribute index " + juce::String (range.attributeIndex) + " is outside 0 to " +
               juce::String (numAudioAttributeColumns - 1);

    if (!std::isfinite (range.minimum))
        return "the minimum of " + column->snakeCaseName + " is not a finite number";

    if (!std::isfinite (range.maximum))
        return "the maximum of " + column->snakeCaseName + " is not a finite number";

    return {};
}

// Ask this only of a range that describeInvalidRange() accepts: NaN differs from every number and
// would count as a bound.
bool hasLowerBound (const AudioAttributeRange& range) noexcept
{
    return range.minimum != AudioAttributeRange::noMinimum;
}
bool hasUpperBound (const AudioAttributeRange& range) noexcept
{
    return range.maximum != AudioAttributeRange::noMaximum;
}
} // namespace

//==============================================================================
FastAttributes::ValueSet FastAttributes::absentValues() noexcept
{
    // Slot 0 alone carries the marker and the rest are 0, so slot 0 tells an item without a row
    // from one whose other attributes happen to be 0.
    ValueSet values{};
    values[0] = absentMarker;
    return values;
}

FastAttributes::FastAttributes (SqliteDB* databaseToUse) : database (databaseToUse)
{
    jassert (database != nullptr);

    juce::StringArray placeholders;

    // One pass fills both lists, so the nth name and the nth "?" stay paired in write().
    for (const auto& column : audioAttributeColumns())
    {
        columnNames.add (column.camelCaseName);
        placeholders.add ("?");
    }

    columnList = columnNames.joinIntoString (",");
    placeholderList = placeholders.joinIntoString (",");

    if (database == nullptr)
        return;

    SqliteTableSpec table (*database, tableName);
    table.addColumn (keyColumnName, "integer PRIMARY KEY NOT NULL");

    for (const auto& column : audioAttributeColumns())
        table.addColumn (column.camelCaseName, column.isReal ? "real" : "integer");

    // SQLite then keeps the rows in the primary key's own tree, in key order, which suits the key
    // walk in getValuesAt(). It also assigns no key by itself, so an insert must supply one, as
    // write() does.
    table.setWithoutRowId();

    // CREATE TABLE IF NOT EXISTS: a table that exists already is kept whatever its columns, and
    // tableMatches() is how the opener finds out. Failures are reported by the table layer.
    table.create();
}

FastAttributes::ColumnCheck FastAttributes::checkColumns() const
{
    ColumnCheck check;

    if (database == nullptr)
        return check;

    for (const auto& name : database->getColumnNames())
    {
        // The key is neither known nor extra, so the count in tableMatches() covers attribute
        // columns alone.
        if (name == keyColumnName)
            continue;

        // Case counts here, although SQLite ignores it in column names: a column that differs only
        // in case is extra.
        if (columnNames.contains (name, false))
            check.known.add (name);
        else
            check.hasExtra = true;
    }

    return check;
}

bool FastAttributes::tableMatches() const
{
    // Both tests are needed: the count reveals missing columns, the flag surplus ones. Without a
    // database nothing is known and the answer is false.
    const auto check = checkColumns();
    return check.known.size() == numAudioAttributeColumns && !check.hasExtra;
}

FastAttributes::ValueSet FastAttributes::getValue (juce::int64 itemRowId) const
{
    if (database == nullptr)
        return absentValues();

    auto* statement = database->prepare ("select " + columnList + " from " + tableName + " where " +
                                         keyColumnName + " = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);

    // A failed step and a finished one without a row both give the absent values.
    if (!statement->step() || statement->done)
        return absentValues();

    ValueSet values;

    for (int i = 0; i < numAudioAttributeColumns; ++i)
        values[(size_t)i] = statement->getDouble (i);

    return values;
}

// Ids without a row get no entry in the map, whereas getValue() returns absent values for them.
std::unordered_map<juce::int64, FastAttributes::ValueSet>
FastAttributes::getValues (const std::vector<juce::int64>& itemRowIds) const
{
    std::unordered_map<juce::int64, ValueSet> values;

    if (database == nullptr)
        return values;

    IdListChunks::forEach (
        *database, itemRowIds,
        [this] (const juce::String& list)
        {
            return "select " + juce::String (keyColumnName) + ", " + columnList + " from " + tableName +
                   " where " + keyColumnName + " in (" + list + ")";
        },
        1, nullptr,
        [&values] (SqliteStatement& statement)
        {
            // Result column 0 is the key, so attribute i is read from i + 1.
            auto& row = values[statement.getInt64 (0)];

            for (int i = 0; i < numAudioAttributeColumns; ++i)
                row[(size_t)i] = statement.getDouble (i + 1);
        });

    return values;
}

// Returns one value per id, in the order of the ids. Close, ascending ids are read by a walk along
// the key, others through lists of ids; positions that find no row keep their initial value.
std::vector<double> FastAttributes::getValuesAt (const std::vector<juce::int64>& itemRowIds, int index) const
{
    if (!juce::isPositiveAndBelow (index, numAudioAttributeColumns))
        return std::vector<double> (itemRowIds.size(), 0.0);

    // The initial value is absentMarker for index 0 and 0 for the other attributes.
    std::vector<double> values (itemRowIds.size(), absentValues()[(size_t)index]);

    if (database == nullptr || itemRowIds.empty())
        return values;

    // A column name cannot be a bound parameter. This one comes from the fixed list, by an index
    // checked above.
    const auto column = columnNames[index];
    // The ids must rise strictly, so 5, 5 takes the lists. Ids 10, 11, 14 span 4, below 4 * 3 =
    // 12, and are walked; 10, 11, 12, 30 span 20, not below 16, and take the lists.
    const auto ascending =
        std::adjacent_find (itemRowIds.begin(), itemRowIds.end(), std::greater_equal<>()) == itemRowIds.end();

    // A folder's rows usually lie close together: walking the key from the first to the last
    // reads a few rows of other items at most, and spares the lists of ids.
    if (ascending &&
        (juce::uint64) (itemRowIds.back() - itemRowIds.front()) < 4 * (juce::uint64)itemRowIds.size())
    {
        auto* statement = database->prepare ("select " + juce::String (keyColumnName) + ", " + column +
                                             " from " + tableName + " where " + keyColumnName + " >= ? and " +
                                             keyColumnName + " <= ? order by " + keyColumnName);
        StatementResetter resetter (statement);
        statement->bindInt64 (1, itemRowIds.front());
        statement->bindInt64 (2, itemRowIds.back());
        size_t next = 0;

        while (statement->step() && !statement->done)
        {
            const auto key = statement->getInt64 (0);

            // Ids and rows advance together. With ids 10, 11, 14 and rows 10, 12, 14, key 10 fills
            // position 0, key 12 skips id 11 and fills nothing, and key 14 fills position 2;
            // position 1 stays absent.
            while (next < itemRowIds.size() && itemRowIds[next] < key)
                ++next;

            if (next == itemRowIds.size())
                break;

            if (itemRowIds[next] == key)
                values[next++] = statement->getDouble (1);
        }

        return values;
    }

    // The query promises no row order, and a repeated id yields one row per query, so values are
    // collected by key and then dealt out by position.
    std::unordered_map<juce::int64, double> found;
    found.reserve (itemRowIds.size());

    IdListChunks::forEach (
        *database, itemRowIds,
        [&column] (const juce::String& list)
        {
            return "select " + juce::String (keyColumnName) + ", " + column + " from " + tableName +
                   " where " + keyColumnName + " in (" + list + ")";
        },
        1, nullptr,
        [&found] (SqliteStatement& statement) { found[statement.getInt64 (0)] = statement.getDouble (1); });

    for (size_t i = 0; i < itemRowIds.size(); ++i)
        if (const auto entry = found.find (itemRowIds[i]); entry != found.end())
            values[i] = entry->second;

    return values;
}

void FastAttributes::write (juce::int64 itemRowId, const ValueSet& values)
{
    if (database == nullptr)
        return;

    // This replaces the whole row, so the caller must pass every attribute, including the
    // unchanged ones.
    auto* statement =
        database->prepare ("INSERT OR REPLACE INTO " + juce::String (tableName) + " ( " + keyColumnName +
                           ", " + columnList + ") VALUES (?, " + placeholderList + ") ");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);

    // Parameter 1 is the key, so attribute i binds to i + 2. SQLite's column affinity turns a
    // whole number bound as a double into an integer in the integer columns.
    for (int i = 0; i < numAudioAttributeColumns; ++i)
        statement->bindDouble (i + 2, values[(size_t)i]);

    if (!statement->step())
        LogEvent ({}, Criticality::info, "could not write attributes", "sv_fast_attributes", __LINE__)
            .withAdditionalData ("item row id " + juce::String (itemRowId) + ": " + statement->errorText)
            .post();
}

void FastAttributes::remove (juce::int64 itemRowId)
{
    if (database == nullptr)
        return;

    auto* statement =
        database->prepare ("delete from " + juce::String (tableName) + " where " + keyColumnName + " = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);
    // For an item without a row the statement deletes nothing, which is no error.
    statement->step();
}

int FastAttributes::indexOf (const juce::Identifier& identifier)
{
    for (const auto& column : audioAttributeColumns())
        if (column.identifier == identifier)
            return column.index;

    return -1;
}

//==============================================================================
juce::StringPairArray fastAttributeRangesToPairs (const std::vector<AudioAttributeRange>& ranges)
{
    juce::StringPairArray pairs (true);

    for (const auto& range : ranges)
    {
        // An invalid range is left out here, whereas fastAttributeRangeCondition() refuses the
        // whole list.
        if (describeInvalidRange (range).isNotEmpty())
            continue;

        // 0.4 to 0.8 becomes "0.4|0.8", an open maximum "0.4|" and an open minimum "|0.8". A range
        // open at both ends adds no pair.
        const auto lower = hasLowerBound (range) ? boundToText (range.minimum) : juce::String();
        const auto upper = hasUpperBound (range) ? boundToText (range.maximum) : juce::String();

        // A name holds one value, so of two ranges on the same attribute the later one replaces
        // the earlier.
        if (lower.isNotEmpty() || upper.isNotEmpty())
            pairs.set (findAudioAttributeColumn (range.attributeIndex)->snakeCaseName, lower + "|" + upper);
    }

    return pairs;
}

juce::String addFastAttributeRangesToQuery (const std::vector<AudioAttributeRange>& ranges,
                                            const juce::String& queryText)
{
    const auto pairs = fastAttributeRangesToPairs (ranges);

    if (pairs.size() == 0)
        return queryText;

    juce::StringArray terms;

    for (int i = 0; i < pairs.size(); ++i)
        terms.add (pairs.getAllKeys()[i] + ":" + pairs.getAllValues()[i]);

    const auto joined = terms.joinIntoString (" AND ");

    if (queryText.trim().isEmpty())
        return joined;

    // The parentheses keep an OR in the user's text together: "kick OR snare" must match as a
    // whole before the ranges narrow it.
    return "(" + queryText + ") AND " + joined;
}

FastAttributeCondition fastAttributeRangeCondition (const std::vector<AudioAttributeRange>& ranges)
{
    FastAttributeCondition condition;
    juce::StringArray comparisons;

    for (size_t i = 0; i < ranges.size(); ++i)
    {
        const auto& range = ranges[i];
        const auto problem = describeInvalidRange (range);

        if (problem.isNotEmpty())
        {
            // A fresh object carries the failure, so no comparisons or values of earlier ranges
            // come back with it.
            FastAttributeCondition failed;
            failed.result =
                juce::Result::fail ("audio attribute range " + juce::String ((int)i) + ": " + problem);
            return failed;
        }

        // Only the fixed names of the column table reach the text; the bounds are bound.
        const auto column = juce::String (FastAttributes::tableName) + "." +
                            findAudioAttributeColumn (range.attributeIndex)->camelCaseName;

        if (!hasLowerBound (range))
        {
            // Each "?" is added together with its value, minimum before maximum, so the values can
            // be bound in list order.
            comparisons.add (column + " <= ?");
            condition.values.add (boundToValue (range.maximum));
        }
        else if (hasUpperBound (range))
        {
            comparisons.add (column + " >= ? AND " + column + " <= ?");
            condition.values.add (boundToValue (range.minimum));
            condition.values.add (boundToValue (range.maximum));
        }
        else
        {
            comparisons.add (column + " >= ?");
            condition.values.add (boundToValue (range.minimum));
        }
    }

    // An empty list of ranges leaves this text empty, which a caller must allow for before joining
    // it to other conditions.
    condition.sql = comparisons.joinIntoString (" AND ");
    return condition;
}
