/*
 * Turns the settings of a search into one SELECT over CLOUDITEMS and the list of values for its
 * question marks. The text is assembled first from optional fragments: recursive folder list,
 * columns, joins, WHERE conditions, random order. A second pass then adds the values, and it must
 * follow the same order under the same conditions, because parameters are matched by position
 * alone. Whoever adds or moves a fragment has to change both passes.
 */
#include "database_search_query.h"

#include "database_search.h"
#include "z_search.h"

#include <database/sv_fast_attributes.h>

#include <juce_cryptography/juce_cryptography.h>

// The product has at most as many whole digits as the rowid, so starting at length + 2 skips them
// and the point: for rowid 123 and product 86.1234 the sort key is "234".
const char* const seededOrderClause =
    " ORDER BY (substr(CLOUDITEMS.rowid * ?, length (CLOUDITEMS.rowid) + 2)) ";

namespace
{

// DISTINCT matters with the tag join, which yields an item once per matching tag; the rowid column
// keeps different items apart.
const char* const selectList =
    "SELECT DISTINCT CLOUDITEMS.itemuuid, CLOUDITEMS.bpm, CLOUDITEMS.parentuuid, "
    "CLOUDITEMS.isDirectory, CLOUDITEMS.syncFlag, CLOUDITEMS.name, CLOUDITEMS.rowid "
    "FROM CLOUDITEMS ";

juce::String hiddenCondition (int hiddenItemsMode)
{
    switch (hiddenItemsMode)
    {
        case HiddenItemsMode::includeHidden:
            return {};
        case HiddenItemsMode::onlyHidden:
            return "syncflag&131072 AND";
        // Any unknown mode also hides. NOT binds more loosely than & in SQLite, so this negates
        // the whole bit test.
        default:
            return "NOT syncflag&131072 AND";
    }
}

} // namespace

//==============================================================================
juce::String seededOrderFactor (int seed)
{
    const juce::MD5 digest (juce::String (seed).toUTF8());
    auto digits = digest.toHexString(); // 32 lower-case digits, no separators

    // No zero survives, so the factor lies between 0.1 and 1 and the product has at most one whole
    // digit fewer than the rowid.
    digits = digits.replaceCharacters ("0abcdef", "7315984");
    return "0." + digits;
}

DatabaseSearchStatement buildDatabaseSearchStatement (const DatabaseSearchStatementInput& input)
{
    DatabaseSearchStatement statement;
    const auto numFolders = input.folders.size();
    statement.limitsFolders = numFolders >= 1 && numFolders <= maxStatementFolders;

    juce::String tagJoin;

    if (!input.tagIds.empty() && input.tagIds.size() <= (size_t)maxJoinedTags)
    {
        tagJoin << "INNER JOIN AssignedTags on AssignedTags.itemrowid = CLOUDITEMS.rowid AND tagid in (?";

        for (size_t i = 1; i < input.tagIds.size(); ++i)
            tagJoin << ",?";

        tagJoin << ") ";
    }

    juce::String attributeJoin;
    juce::Array<double> attributeValues;

    if (!input.attributeRanges.empty())
    {
        const auto condition = fastAttributeRangeCondition (input.attributeRanges);

        if (condition.result.failed())
        {
            statement.result = condition.result;
            statement.limitsFolders = false;
            return statement;
        }

        attributeJoin << "INNER JOIN audio_attributes ON audio_attributes.item_row_id = CLOUDITEMS.rowid AND "
                      << condition.sql << " ";
        attributeValues = condition.values;
    }

    auto& sql = statement.sql;

    if (statement.limitsFolders)
    {
        sql << "WITH RECURSIVE relevantParentFolders(itemUuid) AS (";

        // 899 folders become lists of 400, 400 and 99.
        for (int start = 0; start < numFolders; start += folderValuesChunkSize)
        {
            if (start > 0)
                sql << " UNION ";

            juce::StringArray placeholders;

            for (int i = start; i < juce::jmin (numFolders, start + folderValuesChunkSize); ++i)
                placeholders.add ("(?)");

            sql << "VALUES " << placeholders.joinIntoString (",");
        }

        // UNION drops folders already found, so a loop in the parent links ends.
        sql << " UNION SELECT CLOUDITEMS.itemUuid from CLOUDITEMS, relevantParentFolders where "
               "CLOUDITEMS.parentUUID = relevantParentFolders.itemUuid AND CLOUDITEMS.isDirectory = 1 LIMIT "
               "10000 ) ";
    }

    // The replacement relies on the exact spelling and spaces of selectList's ending.
    if (input.decidedCondition.isEmpty())
        sql << selectList;
    else
        sql << juce::String (selectList)
                   .replace (" FROM CLOUDITEMS ",
                             ", " + input.decidedCondition + " AS decided FROM CLOUDITEMS ");

    sql << tagJoin << attributeJoin << "WHERE " << hiddenCondition (input.hiddenItemsMode);

    if (statement.limitsFolders)
        sql << " CLOUDITEMS.parentuuid in relevantParentFolders AND";

    if (input.candidateCondition.isNotEmpty())
        sql << " " << input.candidateCondition << " AND";

    const auto limitsRowIds = input.firstRowId != std::numeric_limits<juce::int64>::min() ||
                              input.lastRowId != std::numeric_limits<juce::int64>::max();

    if (limitsRowIds)
        sql << " CLOUDITEMS.rowid BETWEEN ? AND ? AND";

    // Every condition before this ends in AND, so a final term must always follow.
    sql << (input.includeDirectories ? " 1=1 " : " isDirectory = 0 ");

    if (input.randomOrder)
        sql << seededOrderClause;

    // The values, in the order of their parameters in the text.
    auto& values = statement.values;

    if (statement.limitsFolders)
        for (auto& folder : input.folders)
            values.add (juce::var (juce::MemoryBlock (folder.getRawData(), 16)));

    values.addArray (input.decidedValues);

    // Tests the join text, not the ids: a group too large to join must add no values.
    if (tagJoin.isNotEmpty())
        for (auto tagId : input.tagIds)
            values.add (tagId);

    for (auto value : attributeValues)
        values.add (value);

    values.addArray (input.candidateValues);

    if (limitsRowIds)
    {
        values.add (input.firstRowId);
        values.add (input.lastRowId);
    }

    // Bound as text, so that SQLite reads the number exactly as it would read it written out.
    if (input.randomOrder)
        values.add (seededOrderFactor (input.seed));

    return statement;
}
