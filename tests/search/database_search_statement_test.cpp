// The candidate statement of the database search, built without a database: its text for the
// kinds of search, the order of its values, the random order factor and where the narrowing
// condition goes.

#include <search/database_search.h>
#include <search/database_search_query.h>
#include <search/z_search.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{

// Exact text up to the joins, trailing space included, because several tests compare the whole
// statement character by character. It holds just while no decided condition is set, since that
// adds a column before FROM.
const juce::String selectList =
    "SELECT DISTINCT CLOUDITEMS.itemuuid, CLOUDITEMS.bpm, CLOUDITEMS.parentuuid, "
    "CLOUDITEMS.isDirectory, CLOUDITEMS.syncFlag, CLOUDITEMS.name, CLOUDITEMS.rowid "
    "FROM CLOUDITEMS ";

// Follows the VALUES lists of starting folders and closes the WITH clause. UNION drops folders
// already found, so a loop of parents cannot recurse forever, and the LIMIT caps the folders
// collected.
const juce::String folderQueryTail =
    " UNION SELECT CLOUDITEMS.itemUuid from CLOUDITEMS, relevantParentFolders where "
    "CLOUDITEMS.parentUUID = relevantParentFolders.itemUuid AND "
    "CLOUDITEMS.isDirectory = 1 LIMIT 10000 ) ";

// A default-constructed juce::Uuid is a new random one, so the folders differ from each other; a
// count of 0 gives an empty list.
juce::Array<juce::Uuid> makeFolders (int count)
{
    juce::Array<juce::Uuid> folders;

    for (int i = 0; i < count; ++i)
        folders.add (juce::Uuid());

    return folders;
}

int countOccurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;

    // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++count;

    return count;
}

/** Every parameter of the text is a "?"; the number of them must match the values. */
int countParameters (const juce::String& sql)
{
    // The count is purely textual, so a question mark inside a quoted SQL literal would be counted
    // as well.
    return countOccurrences (sql, "?");
}

} // namespace

//==============================================================================
TEST (DatabaseSearchStatement, OneFolderWithoutTagsOrPrefilterIsTheRecursiveFolderQueryAlone)
{
    DatabaseSearchStatementInput input;
    input.folders = makeFolders (1);

    const auto statement = buildDatabaseSearchStatement (input);

    EXPECT_TRUE (statement.result.wasOk());
    EXPECT_TRUE (statement.limitsFolders);
    EXPECT_EQ (statement.sql, "WITH RECURSIVE relevantParentFolders(itemUuid) AS (VALUES (?)" +
                                  folderQueryTail + selectList + "WHERE NOT syncflag&131072 AND" +
                                  " CLOUDITEMS.parentuuid in relevantParentFolders AND" +
                                  " isDirectory = 0 ");

    ASSERT_EQ (statement.values.size(), 1);
    // getReference is needed here: operator[] returns a copy of the value, and the pointer would
    // dangle once that temporary is gone. A value that is not binary gives a null pointer, which
    // must stop the test before the comparison below.
    const auto* blob = statement.values.getReference (0).getBinaryData();
    ASSERT_NE (blob, nullptr);
    const auto folder = input.folders[0];
    // The folder is bound as the 16 raw bytes of its uuid, not as text.
    EXPECT_EQ (*blob, juce::MemoryBlock (folder.getRawData(), 16));
}

TEST (DatabaseSearchStatement, FolderCountsChooseBetweenStatementAndRowByRowLimiting)
{
    struct Case
    {
        int folders;
        bool limitsFolders;
        int valuesLists; // the number of "VALUES " lists of the recursive query
    };

    // A list takes up to 400 folders, so 401 splits into 400 + 1 and 801 into 400 + 400 + 1. From
    // 900 folders on, as with none, the statement leaves the folders out and limitsFolders is
    // false.
    const Case cases[] = {{0, false, 0},  {1, true, 1},   {400, true, 1},  {401, true, 2},  {800, true, 2},
                          {801, true, 3}, {899, true, 3}, {900, false, 0}, {2000, false, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folders);

        DatabaseSearchStatementInput input;
        input.folders = makeFolders (c.folders);
        const auto statement = buildDatabaseSearchStatement (input);

        EXPECT_EQ (statement.limitsFolders, c.limitsFolders);
        EXPECT_EQ (countOccurrences (statement.sql, "VALUES "), c.valuesLists);
        // No tags, ranges or prefilter are set, so the folders are the only possible values and
        // both counts must equal their number, or 0 when the statement does not limit them.
        EXPECT_EQ (countOccurrences (statement.sql, "(?)"), c.limitsFolders ? c.folders : 0);
        EXPECT_EQ (statement.values.size(), c.limitsFolders ? c.folders : 0);
        EXPECT_EQ (statement.sql.contains ("relevantParentFolders"), c.limitsFolders);

        // Further lists are attached with UNION VALUES; the " UNION SELECT" of the query's tail
        // cannot satisfy this check by accident.
        if (c.valuesLists == 2)
        {
            EXPECT_TRUE (statement.sql.contains ("(?) UNION VALUES (?)"));
        }
    }
}

TEST (DatabaseSearchStatement, HiddenModesAndDirectories)
{
    struct Case
    {
        int hiddenMode;
        bool includeDirectories;
        const char* where;
    };

    // & binds tighter than NOT, so a syncflag of 131073 gives NOT 131072, which is 0, and the row
    // is excluded. Including hidden items leaves that place empty, hence the two spaces after
    // WHERE, and 1=1 gives the last AND an operand when directories are wanted.
    const Case cases[] = {
        {HiddenItemsMode::excludeHidden, false, "WHERE NOT syncflag&131072 AND isDirectory = 0 "},
        {HiddenItemsMode::includeHidden, false, "WHERE  isDirectory = 0 "},
        {HiddenItemsMode::onlyHidden, false, "WHERE syncflag&131072 AND isDirectory = 0 "},
        {HiddenItemsMode::excludeHidden, true, "WHERE NOT syncflag&131072 AND 1=1 "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);

        DatabaseSearchStatementInput input;
        input.hiddenItemsMode = c.hiddenMode;
        input.includeDirectories = c.includeDirectories;

        const auto statement = buildDatabaseSearchStatement (input);
        EXPECT_EQ (statement.sql, selectList + c.where);
        EXPECT_TRUE (statement.values.isEmpty());
    }
}

TEST (DatabaseSearchStatement, EveryValueIsBoundInTheOrderOfItsParameter)
{
    DatabaseSearchStatementInput input;
    input.folders = makeFolders (2);
    // The numbers used here must not occur in the statement's fixed text, such as 131072 or 10000,
    // because the end of this test searches the text for them.
    input.tagIds = {17, 4711, -1};
    // An open end adds no comparison: the first range gives just >=, the second just <= and the
    // third both, so three ranges bind four values.
    input.attributeRanges = {{9, 0.25f, AudioAttributeRange::noMaximum},
                             {21, AudioAttributeRange::noMinimum, 0.75f},
                             {3, 120.0f, 130.0f}};
    input.candidateCondition = "(name LIKE ?)";
    input.candidateValues = {"%kick%"};
    input.firstRowId = 1001;
    input.lastRowId = 5000;
    input.randomOrder = true;
    input.seed = 2;

    const auto statement = buildDatabaseSearchStatement (input);
    const auto& sql = statement.sql;

    ASSERT_TRUE (statement.result.wasOk());
    EXPECT_TRUE (sql.contains (
        "INNER JOIN AssignedTags on AssignedTags.itemrowid = CLOUDITEMS.rowid AND tagid in (?,?,?) "));

    const auto peak = "audio_attributes." + findAudioAttributeColumn (9)->camelCaseName;
    const auto density = "audio_attributes." + findAudioAttributeColumn (21)->camelCaseName;
    const auto third = "audio_attributes." + findAudioAttributeColumn (3)->camelCaseName;
    EXPECT_TRUE (sql.contains (
        "INNER JOIN audio_attributes ON audio_attributes.item_row_id = CLOUDITEMS.rowid AND " + peak +
        " >= ? AND " + density + " <= ? AND " + third + " >= ? AND " + third + " <= ? "));

    // The joins come before WHERE, the prefilter after it, the order last.
    EXPECT_LT (sql.indexOf ("INNER JOIN AssignedTags"), sql.indexOf ("INNER JOIN audio_attributes"));
    // A missing text has index -1, so each comparison also proves that its right-hand text exists.
    // The search is case-sensitive, which keeps the lower-case "where" of the folder query from
    // being taken for the main one.
    EXPECT_LT (sql.indexOf ("INNER JOIN audio_attributes"), sql.indexOf ("WHERE "));
    EXPECT_LT (sql.indexOf ("WHERE "), sql.indexOf ("name LIKE ?"));
    EXPECT_LT (sql.indexOf ("name LIKE ?"), sql.indexOf ("CLOUDITEMS.rowid BETWEEN ? AND ?"));
    // The sort key is the tail of the digits of rowid times factor. With seed 2, row 1001 gives
    // 582.45477..., and cutting from position 4 + 2 leaves 5477..., so neighbouring rows scatter
    // while the same seed repeats the order.
    EXPECT_TRUE (sql.endsWith (
        " AND isDirectory = 0  ORDER BY (substr(CLOUDITEMS.rowid * ?, length (CLOUDITEMS.rowid) + 2)) "));

    // Two folders, three tags, four range bounds, one name pattern, two row ids and one factor
    // make 13, so the last index is 12.
    ASSERT_EQ (statement.values.size(), 2 + 3 + 4 + 1 + 2 + 1);
    EXPECT_EQ (countParameters (sql), statement.values.size());

    EXPECT_NE (statement.values.getReference (0).getBinaryData(), nullptr);
    EXPECT_NE (statement.values.getReference (1).getBinaryData(), nullptr);
    EXPECT_EQ ((juce::int64)statement.values[2], 17);
    EXPECT_EQ ((juce::int64)statement.values[3], 4711);
    EXPECT_EQ ((juce::int64)statement.values[4], -1);
    // The bounds start as floats; these four are exact in binary, so widening them to double
    // changes nothing. A bound such as 0.1f would not equal 0.1 here.
    EXPECT_DOUBLE_EQ ((double)statement.values[5], 0.25);
    EXPECT_DOUBLE_EQ ((double)statement.values[6], 0.75);
    EXPECT_DOUBLE_EQ ((double)statement.values[7], 120.0);
    EXPECT_DOUBLE_EQ ((double)statement.values[8], 130.0);
    EXPECT_EQ (statement.values[9].toString(), "%kick%");
    EXPECT_EQ ((juce::int64)statement.values[10], 1001);
    EXPECT_EQ ((juce::int64)statement.values[11], 5000);
    // The factor is compared as text because its 32 decimals are more than a double can hold.
    EXPECT_EQ (statement.values[12].toString(), seededOrderFactor (2));

    // None of the values is written into the text.
    for (const auto* literal : {"kick", "17", "4711", "-1", "0.25", "0.75", "120", "130", "1001", "5000", "'%"})
        EXPECT_FALSE (sql.contains (literal)) << literal;

    // Skips the leading "0." and looks for the first ten decimals, 5818728999.
    EXPECT_FALSE (sql.contains (seededOrderFactor (2).substring (2, 12)));
}

TEST (DatabaseSearchStatement, AnUnusableAttributeRangeGivesNoStatement)
{
    DatabaseSearchStatementInput input;
    // No column has the id 99, and the failure must leave no half-built text or values behind.
    input.attributeRanges = {{99, 0.0f, 1.0f}};

    const auto statement = buildDatabaseSearchStatement (input);

    EXPECT_TRUE (statement.result.failed());
    EXPECT_TRUE (statement.sql.isEmpty());
    EXPECT_TRUE (statement.values.isEmpty());
}

TEST (DatabaseSearchStatement, AnOversizedTagGroupIsLeftOutOfTheStatement)
{
    DatabaseSearchStatementInput input;
    // One more than the limit, all with the same id: the length of the list decides, not the
    // number of different tags. The whole join is dropped rather than cut to the limit.
    input.tagIds.assign ((size_t)maxJoinedTags + 1, 5);

    const auto statement = buildDatabaseSearchStatement (input);

    EXPECT_FALSE (statement.sql.contains ("AssignedTags"));
    EXPECT_TRUE (statement.values.isEmpty());
}

//==============================================================================
TEST (DatabaseSearchStatement, SeededOrderFactorIsTheMappedDigestOfTheSeed)
{
    // MD5 ("1") = c4ca4238a0b923820dcc509a6f75849b, MD5 ("2") = c81e728d9d4c2f636f067f89cc14862c,
    // with 0abcdef read as 7315984.
    EXPECT_EQ (seededOrderFactor (1), "0.54534238371923827955579364758491");
    // Digits 1 to 9 stay and the others are replaced, so c81e728d becomes 58187289 after the "0.".
    // As 0 turns into 7, the decimals contain no zero.
    EXPECT_EQ (seededOrderFactor (2), "0.58187289994524636476748955148625");
    EXPECT_EQ (seededOrderFactor (1), seededOrderFactor (1));
}

//==============================================================================
TEST (DatabaseSearchStatement, TheDecidedColumnComesLastInTheSelectAndItsValuesBeforeTheJoins)
{
    DatabaseSearchStatementInput input;
    input.folders = makeFolders (1);
    input.tagIds = {17};
    input.decidedCondition = "(name LIKE ?)";
    input.decidedValues = {"%decided%"};
    // The condition brings its own parentheses. AND binds tighter than OR, so without them the
    // hidden test would apply to the first alternative alone.
    input.candidateCondition = "(name LIKE ? OR name LIKE ?)";
    input.candidateValues = {"%a%", "%b%"};

    const auto statement = buildDatabaseSearchStatement (input);
    const auto& sql = statement.sql;

    EXPECT_TRUE (
        sql.contains ("CLOUDITEMS.rowid, (name LIKE ?) AS decided FROM CLOUDITEMS INNER JOIN AssignedTags"));
    // Parameters bind by position in the text: the folder in the WITH clause, the decided value in
    // the select list, the tag in the join, then the two prefilter values after WHERE. Being last,
    // the decided column leaves the positions of the seven others unchanged.
    ASSERT_EQ (statement.values.size(), 5);
    EXPECT_EQ (countParameters (sql), statement.values.size());
    EXPECT_NE (statement.values.getReference (0).getBinaryData(), nullptr);
    EXPECT_EQ (statement.values[1].toString(), "%decided%");
    EXPECT_EQ ((juce::int64)statement.values[2], 17);
    EXPECT_EQ (statement.values[3].toString(), "%a%");
    EXPECT_EQ (statement.values[4].toString(), "%b%");
}

TEST (DatabaseSearchStatement, CandidateConditionComesBeforeTheDirectoryTest)
{
    DatabaseSearchStatementInput input;
    // The doubled backslash is C++ escaping; the SQL holds a single one as LIKE's escape
    // character.
    input.candidateCondition = "(ifnull (name, '') LIKE ? ESCAPE '\\')";
    input.candidateValues = {"%kick%"};
    input.includeDirectories = true;

    const auto statement = buildDatabaseSearchStatement (input);

    EXPECT_EQ (statement.sql,
               selectList + "WHERE NOT syncflag&131072 AND (ifnull (name, '') LIKE ? ESCAPE '\\') AND 1=1 ");
    ASSERT_EQ (statement.values.size(), 1);
    EXPECT_EQ (statement.values[0].toString(), "%kick%");
}
