/*
 * Exercises the table that keeps 22 audio measurements per item, and the functions that turn
 * measurement ranges into search text or an SQL condition. The database tests share a fixture with
 * a fresh in-memory database; each builds a FastAttributes on it, which creates the table if none
 * exists, before running raw SQL against that table. The range tests need no database: they build
 * ranges with small helpers and compare the output with literals. The last test joins both halves
 * by running generated conditions against rows written through FastAttributes.
 */
#include <common/sv_test_support.h>
#include <database/sv_audio_attribute_columns.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>
#include <foundation/z_crash_submitter.h>

#include <cstring>
#include <limits>
#include <memory>

namespace
{
// lowest() is the most negative finite float, whereas min() would be the smallest positive one.
// This value as a minimum, or the largest float as a maximum, is how a range says that it has no
// bound on that side.
constexpr float lowestFloat = std::numeric_limits<float>::lowest();
constexpr float largestFloat = std::numeric_limits<float>::max();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Indexes of a few attributes, written out so that the tests do not take them from the code
// under test.
constexpr int analysisVersion = 0, sampleRate = 1, fileDuration = 2, numChannels = 3, peakLevel = 9,
              swing = 20, rhythmicDensity = 21;

// Checks nothing, so the tests can also build ranges with an index outside the table, a bound that
// is not finite, or a minimum above the maximum.
AudioAttributeRange range (int index, float minimum, float maximum)
{
    AudioAttributeRange r;
    r.attributeIndex = index;
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

AudioAttributeRange atLeast (int index, float minimum)
{
    return range (index, minimum, largestFloat);
}
AudioAttributeRange atMost (int index, float maximum)
{
    return range (index, lowestFloat, maximum);
}
// The two conversions treat such a range differently: the search text leaves it out, while the SQL
// condition still compares the column with the largest float.
AudioAttributeRange unbounded (int index)
{
    return range (index, lowestFloat, largestFloat);
}

/** The pairs as "key=value" texts, in their order. */
juce::StringArray listPairs (const juce::StringPairArray& pairs)
{
    juce::StringArray list;

    // The pairs are listed by position because the tests compare whole arrays, so a pair in the
    // wrong place fails as surely as a wrong value.
    for (int i = 0; i < pairs.size(); ++i)
        list.add (pairs.getAllKeys()[i] + "=" + pairs.getAllValues()[i]);

    return list;
}

/** A value set in which every position differs from the others and from other seeds; the two
    whole-number positions hold whole numbers.
*/
FastAttributes::ValueSet makeValues (double seed)
{
    FastAttributes::ValueSet values;

    // With seed 1, position 2 becomes 1002.125. The fraction of one eighth is exact in binary, so
    // values read back can be compared for equality.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = seed * 1000.0 + (double)i + 0.125;

    // These two positions replace what the loop put there, since their columns are expected to
    // store integers. Seed 4 gives 7 for the version and 5 for the channels.
    values[analysisVersion] = seed + 3.0;
    values[numChannels] = seed + 1.0;
    return values;
}

/** The 22 column names in table order, typed out apart from the code under test. */
juce::StringArray expectedColumnNames()
{
    // A name's position here is its attribute index, so the order matters: "peakLevel" must stay
    // at 9 and "swing" at 20 to agree with the constants above.
    return {"analysisVersion",
            "sampleRate",
            "fileDuration",
            "numChannels",
            "startTime",
            "endTime",
            "lengthExcludingSilence",
            "oneShotAttackTime",
            "oneShotDecayTime",
            "peakLevel",
            "averageRMS",
            "maximumRMS",
            "stereoWidth",
            "transientStrength",
            "thumpStrength",
            "spectralCentroid",
            "bassProportion",
            "trebleProportion",
            "rolloffLF",
            "rolloffHF",
            "swing",
            "rhythmicDensity"};
}

//==============================================================================
class FastAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The uuid gives every test a database name of its own. If opening fails, the fatal
        // assertion in SetUp keeps the test body from running.
        ASSERT_TRUE (database.openInMemory ("fast_attributes_" + juce::Uuid().toString()).wasOk());
    }

    // The assertion returns from this helper only. A failed statement marks the test as failed,
    // but the caller carries on with its next line.
    void exec (const juce::String& sql)
    {
        const auto result = database.execOnMgmntConnection (sql);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << sql;
    }

    /** SQLite's storage class of a stored value. */
    juce::String storageClassOf (const juce::String& column, juce::int64 itemRowId)
    {
        // The column name is joined into the text because SQL placeholders can stand for values
        // but not for names. The row id is bound as usual.
        auto* statement =
            database.prepare ("select typeof(" + column + ") from audio_attributes where item_row_id = ?");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, itemRowId);

        // A successful step may still mean that no row was left, which is what done tells. A
        // failed step gives the same answer, and as no storage class has that name, the comparison
        // in the test fails either way.
        if (!statement->step() || statement->done)
            return "<no row>";

        return statement->getText (0);
    }

    int countRows()
    {
        auto* statement = database.prepare ("select count(*) from audio_attributes");
        StatementResetter resetter (statement);
        // count(*) yields one row even for an empty table, so -1 can only mean that the query
        // itself did not work.
        return statement->step() && !statement->done ? statement->getInt (0) : -1;
    }

    // GoogleTest builds a new fixture object for each test, so no rows carry over. The
    // FastAttributes objects work through a pointer to this member and are locals of the test
    // bodies, so they are gone before it is.
    SqliteDB database;
};

// A row that does not exist is reported by a marked value set rather than by an error: one fixed
// bit pattern in position 0 and zeros in the others. Tests use this wherever a read must find
// nothing.
void expectAbsent (const FastAttributes::ValueSet& values)
{
    juce::uint64 bits;
    // The bits are copied out and compared as an integer, so only the exact pattern passes, and a
    // mismatch is printed as an integer rather than as a rounded double.
    std::memcpy (&bits, &values[0], sizeof (bits));
    EXPECT_EQ (bits, 0xFFEFFFFFFFFFFFFFull);

    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_EQ (values[i], 0.0) << "position " << i;

    EXPECT_TRUE (FastAttributes::isAbsent (values));
}
} // namespace

//==============================================================================
TEST (AudioAttributeColumns, RowsAreInTableOrderWithConsistentNames)
{
    const auto& columns = audioAttributeColumns();
    const auto expectedNames = expectedColumnNames();
    // Fatal on purpose: the loop and the fixed positions 10 and 18 further down index into the
    // columns, which needs the full count.
    ASSERT_EQ ((int)columns.size(), expectedNames.size());
    ASSERT_EQ (numAudioAttributeColumns, 22);

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto& column = columns[i];
        SCOPED_TRACE (column.camelCaseName.toStdString());

        EXPECT_EQ (column.index, (int)i);
        EXPECT_EQ (column.camelCaseName, expectedNames[(int)i]);
        EXPECT_EQ (column.identifier.toString(), "audio_" + expectedNames[(int)i]);
        // Only the two whole-number columns, at positions 0 and 3, are not real.
        EXPECT_EQ (column.isReal, (int)i != analysisVersion && (int)i != numChannels);

        // The snake-case key is the camel-case name split before every capital that follows a
        // small letter, in lower case (so "averageRMS" gives "average_rms").
        juce::String snake;

        for (int c = 0; c < column.camelCaseName.length(); ++c)
        {
            const auto ch = column.camelCaseName[c];

            // The previous letter is taken from the original name, not from the text built so far.
            // That text is already in lower case, so every capital would seem to follow a small
            // letter and "averageRMS" would become "average_r_m_s".
            if (c > 0 && juce::CharacterFunctions::isUpperCase (ch) &&
                juce::CharacterFunctions::isLowerCase (column.camelCaseName[c - 1]))
                snake << "_";

            snake << juce::String::charToString (juce::CharacterFunctions::toLowerCase (ch));
        }

        EXPECT_EQ (column.snakeCaseName, snake);
    }

    // Two names ending in a run of capitals are also checked as literals, so these do not rest on
    // the rule as the loop above states it.
    EXPECT_EQ (columns[10].snakeCaseName, "average_rms");
    EXPECT_EQ (columns[18].snakeCaseName, "rolloff_lf");

    // Both edges of the valid range 0 to 21 are tried: the index just outside gives a null
    // pointer, the last one inside gives a column. The null check on 21 is fatal because the next
    // line dereferences the result.
    EXPECT_EQ (findAudioAttributeColumn (-1), nullptr);
    EXPECT_EQ (findAudioAttributeColumn (22), nullptr);
    ASSERT_NE (findAudioAttributeColumn (21), nullptr);
    EXPECT_EQ (findAudioAttributeColumn (21)->camelCaseName, "rhythmicDensity");
}

TEST (AudioAttributeColumns, IndexOfFindsEveryIdentifierAndNothingElse)
{
    for (const auto& column : audioAttributeColumns())
        EXPECT_EQ (FastAttributes::indexOf (juce::Identifier ("audio_" + column.camelCaseName)), column.index)
            << column.camelCaseName;

    // Near misses: no prefix, a different capital, the snake-case form, the prefix alone, and a
    // name that is not a measurement. The match must be exact and in the right case.
    for (const auto* text : {"sampleRate", "audio_SampleRate", "audio_sample_rate", "audio_", "audio_bpm"})
        EXPECT_EQ (FastAttributes::indexOf (juce::Identifier (text)), -1) << text;
}

//==============================================================================
TEST_F (FastAttributesTest, NewTableHasExactlyTheMeasurementColumns)
{
    FastAttributes attributes (&database);

    const auto check = attributes.checkColumns();
    // Compares the order as well as the names, since a position in the value set is also a
    // position in the table.
    EXPECT_EQ (check.known, expectedColumnNames());
    EXPECT_FALSE (check.hasExtra);
    EXPECT_TRUE (attributes.tableMatches());

    // Keyed by the item's rowid alone, without a rowid of its own.
    auto* statement =
        database.prepare ("select sql from sqlite_master where type = 'table' and name = 'audio_attributes'");
    StatementResetter resetter (statement);
    ASSERT_TRUE (statement->step() && !statement->done);
    // SQLite keeps the text of the CREATE statement much as it was written, so case and trailing
    // space are evened out before looking at its end.
    EXPECT_TRUE (statement->getText (0).toUpperCase().trimEnd().endsWith ("WITHOUT ROWID"))
        << statement->getText (0);
}

TEST_F (FastAttributesTest, RowIdNeverWrittenReadsAsAbsent)
{
    FastAttributes attributes (&database);
    // Read once while the table is still empty, then again for ids near the one row that exists,
    // including its negative.
    expectAbsent (attributes.getValue (1));

    attributes.write (7, makeValues (1));
    expectAbsent (attributes.getValue (8));
    expectAbsent (attributes.getValue (-7));
}

TEST_F (FastAttributesTest, WrittenValuesReadBackWithWholeNumbersStoredAsIntegers)
{
    FastAttributes attributes (&database);
    auto values = makeValues (4);
    values[sampleRate] = 44100.0; // a whole number in a real column stays real
    // -0.1 has no exact binary form, so the equality below shows that a double survives the round
    // trip unchanged and is not shortened on the way.
    values[swing] = -0.1;

    attributes.write (42, values);
    EXPECT_EQ (attributes.getValue (42), values);

    EXPECT_EQ (storageClassOf ("analysisVersion", 42), "integer");
    EXPECT_EQ (storageClassOf ("numChannels", 42), "integer");
    EXPECT_EQ (storageClassOf ("sampleRate", 42), "real");
    EXPECT_EQ (storageClassOf ("rhythmicDensity", 42), "real");

    // A fraction in a whole-number column is kept as it is rather than cut.
    values[numChannels] = 2.5;
    attributes.write (42, values);
    EXPECT_EQ (attributes.getValue (42)[numChannels], 2.5);
}

TEST_F (FastAttributesTest, WriteReplacesTheWholeRowAndRemoveDeletesOnlyItsRow)
{
    FastAttributes attributes (&database);
    attributes.write (1, makeValues (1));
    attributes.write (2, makeValues (2));

    // Row 2 is the control: it must read the same after row 1 is replaced and after it is removed.
    // The count of 2 shows that replacing did not add a row.
    const auto replacement = makeValues (3);
    attributes.write (1, replacement);
    EXPECT_EQ (attributes.getValue (1), replacement);
    EXPECT_EQ (attributes.getValue (2), makeValues (2));
    EXPECT_EQ (countRows(), 2);

    attributes.remove (1);
    expectAbsent (attributes.getValue (1));
    EXPECT_EQ (attributes.getValue (2), makeValues (2));

    // Removing a row that is already gone, or one that never existed, has no effect on the
    // remaining row.
    attributes.remove (1);
    attributes.remove (99);
    EXPECT_EQ (attributes.getValue (2), makeValues (2));
    EXPECT_EQ (countRows(), 1);
}

TEST_F (FastAttributesTest, ReopeningKeepsTheTableAndItsRows)
{
    {
        // The inner scope ends the first object before the second is built. The fixture's database
        // stays open throughout, so the in-memory table is still there to be found.
        FastAttributes attributes (&database);
        attributes.write (5, makeValues (5));
    }

    FastAttributes again (&database);
    EXPECT_TRUE (again.tableMatches());
    EXPECT_EQ (again.getValue (5), makeValues (5));
}

TEST_F (FastAttributesTest, StoredNullsAndTextsAreReadAsNumbers)
{
    FastAttributes attributes (&database);
    // Plain SQL is used because write() takes doubles and so cannot store a text or a NULL.
    exec (
        "insert into audio_attributes (item_row_id, analysisVersion, sampleRate, fileDuration, numChannels) "
        "values (3, 2, '48000.5', NULL, '2')");

    const auto values = attributes.getValue (3);
    // Missing measurements do not make a row absent: NULL reads as 0.0, but the row still counts
    // as present.
    EXPECT_FALSE (FastAttributes::isAbsent (values));
    EXPECT_EQ (values[analysisVersion], 2.0);
    EXPECT_EQ (values[sampleRate], 48000.5);
    EXPECT_EQ (values[fileDuration], 0.0);
    EXPECT_EQ (values[numChannels], 2.0);
    EXPECT_EQ (values[rhythmicDensity], 0.0); // never set
}

TEST_F (FastAttributesTest, OneMeasurementOfManyRowsReadsAsEachRowsOwnValues)
{
    FastAttributes attributes (&database);

    // Every third row id from 1 to 3,000 has measurements, and row 2 holds texts and a NULL.
    for (juce::int64 rowId = 1; rowId <= 3000; rowId += 3)
        attributes.write (rowId, makeValues ((double)rowId));

    // Row 2 is free for this insert because the loop wrote only 1, 4, 7 and so on up to 2998,
    // which makes 1,000 rows.
    exec ("insert into audio_attributes (item_row_id, analysisVersion, sampleRate, fileDuration) "
          "values (2, '7', '48000.5', NULL)");

    std::vector<juce::int64> close, sparse, unordered;

    for (juce::int64 rowId = 1; rowId <= 1200; ++rowId)
        close.push_back (rowId);

    // Runs -5, 35, 75 up to 120195, which is 3,006 ids, so it also covers a negative id and ids
    // far beyond the last stored row.
    for (juce::int64 rowId = -5; rowId <= 3005 * 40; rowId += 40)
        sparse.push_back (rowId); // past a statement's list of ids, and mostly without measurements

    // Multiples of three are kept and the others are mirrored around 700, so the list starts 700,
    // 693, 714, 721, 672. It goes up and down but repeats no id.
    for (juce::int64 rowId = 700; rowId > 0; rowId -= 7)
        unordered.push_back (rowId % 3 == 0 ? rowId : 1400 - rowId);

    const struct
    {
        const char* name;
        std::vector<juce::int64> rowIds;
    } cases[] = {{"close together, ascending", close},
                 {"far apart", sparse},
                 {"not in order", unordered},
                 {"one", {2}},
                 {"none", {}}};

    for (const auto& c : cases)
    {
        for (auto index : {analysisVersion, sampleRate, fileDuration, numChannels, peakLevel})
        {
            SCOPED_TRACE (juce::String (c.name) + ", index " + juce::String (index));
            const auto values = attributes.getValuesAt (c.rowIds, index);
            // One value per requested id, whether or not the id has a row. The check is fatal
            // because the loop below indexes both lists together.
            ASSERT_EQ (values.size(), c.rowIds.size());

            // getValue is the reference, so ids without a row are compared too: index 0 must then
            // give the absent mark and the other indexes 0.0.
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ (values[i], attributes.getValue (c.rowIds[i])[(size_t)index])
                    << "row id " << c.rowIds[i];
        }

        // An index just outside the table gives a zero for every id, even for ids without a row,
        // and an empty list stays empty.
        for (auto outside : {-1, numAudioAttributeColumns})
            EXPECT_EQ (attributes.getValuesAt (c.rowIds, outside),
                       std::vector<double> (c.rowIds.size(), 0.0));
    }
}

TEST_F (FastAttributesTest, ExistingTableIsKeptAndJudgedByItsColumns)
{
    const auto all = expectedColumnNames();

    struct Case
    {
        const char* name;
        juce::StringArray columns; // besides item_row_id, unless withKey is false
        bool withKey;
        int numKnown;
        bool hasExtra;
    };

    auto without = [&all] (const juce::String& name)
    {
        auto c = all;
        c.removeString (name);
        return c;
    };
    auto with = [&all] (const juce::String& name)
    {
        auto c = all;
        c.add (name);
        return c;
    };
    // A renamed column counts twice: the expected name is missing, so 21 are known, and the new
    // name is one too many, so hasExtra is set.
    auto renamed = [&all] (const juce::String& from, const juce::String& to)
    {
        auto c = all;
        c.set (c.indexOf (from), to);
        return c;
    };

    const Case cases[] = {
        {"all columns", all, true, 22, false},
        {"no key column", all, false, 22, false},
        {"one column missing", without ("rhythmicDensity"), true, 21, false},
        {"first column missing", without ("analysisVersion"), true, 21, false},
        {"one extra column", with ("bpm"), true, 22, true},
        {"name differing in case only", renamed ("sampleRate", "SampleRate"), true, 21, true},
        {"snake-case name", renamed ("peakLevel", "peak_level"), true, 21, true},
        {"no measurement column", {}, true, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own database, because the table has to exist before FastAttributes
        // is built on it.
        SqliteDB db;
        ASSERT_TRUE (db.openInMemory ("fast_attributes_existing_" + juce::Uuid().toString()).wasOk());

        juce::StringArray definitions;

        if (c.withKey)
            definitions.add ("item_row_id integer PRIMARY KEY NOT NULL");

        // Every column is declared real, even the two that hold whole numbers, yet the full set is
        // still expected to match. Names decide the verdict, not declared types.
        for (const auto& column : c.columns)
            definitions.add (column + " real");

        if (definitions.isEmpty())
            definitions.add ("item_row_id integer PRIMARY KEY NOT NULL");

        const auto created = db.execOnMgmntConnection ("CREATE TABLE audio_attributes (" +
                                                       definitions.joinIntoString (", ") + ")");
        ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();

        FastAttributes attributes (&db);

        // The table was left as it was found.
        const auto stored = db.getColumnNames();
        EXPECT_EQ (stored.size(), definitions.size());

        const auto check = attributes.checkColumns();
        EXPECT_EQ (check.known.size(), c.numKnown);
        EXPECT_EQ (check.hasExtra, c.hasExtra);
        // The key column is neither known nor extra. The table without it therefore still matches,
        // and having it never sets hasExtra.
        EXPECT_FALSE (check.known.contains ("item_row_id"));
        EXPECT_EQ (attributes.tableMatches(), c.numKnown == 22 && !c.hasExtra);
    }
}

TEST_F (FastAttributesTest, FailedWriteIsLoggedAndLeavesTheRowAsItWas)
{
    // Declared before the manager so that the folder outlives it, even if the test ends early.
    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    auto manager = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");

    FastAttributes attributes (&database);
    attributes.write (10, makeValues (1));

    // The trigger comes after the first write, so row 10 holds values that a refused replacement
    // could destroy. ABORT undoes the whole statement, and the old row must still be there.
    exec ("CREATE TRIGGER refuse_writes BEFORE INSERT ON audio_attributes "
          "BEGIN SELECT RAISE(ABORT, 'writes refused'); END");

    attributes.write (10, makeValues (2));
    attributes.write (11, makeValues (3));

    EXPECT_EQ (attributes.getValue (10), makeValues (1));
    expectAbsent (attributes.getValue (11));

    // The manager is ended before its log is read, and waiting messages are delivered before the
    // notifications are examined. The last check looks for something that must not appear, so a
    // message still waiting would let it pass wrongly.
    manager.reset();
    svtest::deliverPendingMessages();

    int reports = 0;

    for (const auto& line : svtest::readLines (folder / "app.log"))
        if (line.contains ("could not write attributes"))
        {
            ++reports;
            EXPECT_TRUE (line.contains ("criticality=INFO;;")) << line;
        }

    // One report for each refused write, to rows 10 and 11. They belong in the log at INFO level
    // and must not be shown to the user.
    EXPECT_EQ (reports, 2);

    for (const auto& shown : notifications.shown)
        EXPECT_FALSE (shown.message.contains ("could not write attributes")) << shown.message;
}

//==============================================================================
TEST (FastAttributeRanges, PairsWriteBoundsAsSearchText)
{
    struct Case
    {
        const char* name;
        std::vector<AudioAttributeRange> ranges;
        juce::StringArray expected;
    };

    // Bounds are written with six significant digits, so 123456.7 becomes 123457 and 1234567
    // becomes 1.23457e+06. An extreme float means "no bound" only on its own side: the largest
    // float as a minimum is written out. A second range for an attribute takes the first one's
    // place and is not merged with it, so the minimum 44100 is lost when a maximum of 96000
    // follows.
    const Case cases[] = {
        {"no ranges", {}, {}},
        {"minimum only", {atLeast (sampleRate, 44100.0f)}, {"sample_rate=44100|"}},
        {"maximum only", {atMost (peakLevel, 0.5f)}, {"peak_level=|0.5"}},
        {"both bounds", {range (fileDuration, 0.1f, 1.0e6f)}, {"file_duration=0.1|1e+06"}},
        {"neither bound", {unbounded (sampleRate)}, {}},
        {"extreme real bounds",
         {range (swing, largestFloat, lowestFloat)},
         {"swing=3.40282e+38|-3.40282e+38"}},
        {"six significant digits", {range (swing, 123456.7f, 1234567.0f)}, {"swing=123457|1.23457e+06"}},
        {"small numbers", {range (swing, 0.0001f, 0.00001f)}, {"swing=0.0001|1e-05"}},
        {"zero and negative", {range (swing, 0.0f, -0.25f)}, {"swing=0|-0.25"}},
        {"later range replaces in place",
         {atLeast (sampleRate, 44100.0f), atMost (peakLevel, 0.5f), atMost (sampleRate, 96000.0f)},
         {"sample_rate=|96000", "peak_level=|0.5"}},
        {"range without bounds does not clear an earlier one",
         {atLeast (sampleRate, 44100.0f), unbounded (sampleRate)},
         {"sample_rate=44100|"}},
        {"invalid ranges are skipped",
         {atLeast (22, 1.0f), atLeast (-1, 1.0f), atLeast (sampleRate, notANumber),
          atMost (sampleRate, infinity), atLeast (sampleRate, -infinity),
          range (sampleRate, 1.0f, notANumber), atLeast (peakLevel, 0.5f), atLeast (peakLevel, infinity)},
         {"peak_level=0.5|"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (listPairs (fastAttributeRangesToPairs (c.ranges)), c.expected);
    }

    // The search reads the keys without regard to case.
    const auto pairs = fastAttributeRangesToPairs ({atLeast (sampleRate, 44100.0f)});
    EXPECT_EQ (pairs["SAMPLE_Rate"], "44100|");
}

TEST (FastAttributeRanges, QueryTextGetsThePairsAppended)
{
    struct Case
    {
        const char* queryText;
        std::vector<AudioAttributeRange> ranges;
        const char* expected;
    };

    // Text that is not blank goes into parentheses, so that "a OR b" stays together when AND is
    // added. Blank text is dropped if a pair follows, but returned unchanged if none does. Invalid
    // and unbounded ranges add nothing here.
    const Case cases[] = {
        {"kick", {atLeast (sampleRate, 44100.0f)}, "(kick) AND sample_rate:44100|"},
        {"", {atLeast (sampleRate, 44100.0f)}, "sample_rate:44100|"},
        {" \t\n", {atLeast (sampleRate, 44100.0f)}, "sample_rate:44100|"},
        {" kick ",
         {atLeast (sampleRate, 44100.0f), atMost (peakLevel, 0.5f)},
         "( kick ) AND sample_rate:44100| AND peak_level:|0.5"},
        {"a OR b", {range (numChannels, 1.0f, 2.0f)}, "(a OR b) AND num_channels:1|2"},
        {"kick", {}, "kick"},
        {"kick", {unbounded (sampleRate)}, "kick"},
        {"kick", {atLeast (99, 1.0f), atMost (peakLevel, notANumber)}, "kick"},
        {"  ", {}, "  "},
    };

    for (const auto& c : cases)
    {
        // The quotes make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE (juce::String (c.queryText).quoted().toStdString());
        EXPECT_EQ (addFastAttributeRangesToQuery (c.ranges, c.queryText), juce::String (c.expected));
    }
}

TEST (FastAttributeRanges, ConditionComparesColumnsWithPlaceholders)
{
    struct Case
    {
        const char* name;
        std::vector<AudioAttributeRange> ranges;
        const char* sql;
        juce::Array<double> values;
    };

    // Unlike the search text, the condition keeps every range, so two ranges for one attribute
    // narrow each other. The expected values are the doubles nearest to the six-digit text: 0.1f
    // gives 0.1, not the slightly larger number that widening the float would give, and 1234567
    // gives 1234570.
    const Case cases[] = {
        {"no ranges", {}, "", {}},
        {"maximum only", {atMost (sampleRate, 44100.0f)}, "audio_attributes.sampleRate <= ?", {44100.0}},
        {"neither bound", {unbounded (sampleRate)}, "audio_attributes.sampleRate <= ?", {3.40282e+38}},
        {"minimum only", {atLeast (peakLevel, 0.5f)}, "audio_attributes.peakLevel >= ?", {0.5}},
        {"largest float as minimum",
         {atLeast (peakLevel, largestFloat)},
         "audio_attributes.peakLevel >= ?",
         {3.40282e+38}},
        {"both bounds, as the search text shows them",
         {range (fileDuration, 0.1f, 1234567.0f)},
         "audio_attributes.fileDuration >= ? AND audio_attributes.fileDuration <= ?",
         {0.1, 1.23457e+06}},
        {"same attribute twice",
         {atLeast (sampleRate, 40000.0f), atMost (sampleRate, 50000.0f)},
         "audio_attributes.sampleRate >= ? AND audio_attributes.sampleRate <= ?",
         {40000.0, 50000.0}},
        {"several attributes",
         {range (numChannels, 1.0f, 2.0f), atMost (peakLevel, 0.5f), atLeast (rhythmicDensity, -3.0f)},
         "audio_attributes.numChannels >= ? AND audio_attributes.numChannels <= ? AND "
         "audio_attributes.peakLevel <= ? AND audio_attributes.rhythmicDensity >= ?",
         {1.0, 2.0, 0.5, -3.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto condition = fastAttributeRangeCondition (c.ranges);
        // No ranges is a success with empty SQL. A rejected range also leaves the SQL empty, so
        // callers must look at the result to tell the two apart.
        EXPECT_TRUE (condition.result.wasOk()) << condition.result.getErrorMessage();
        EXPECT_EQ (condition.sql, juce::String (c.sql));
        // The order matters as much as the numbers, since the values are bound to the placeholders
        // by position.
        EXPECT_EQ (condition.values, c.values);
    }
}

TEST (FastAttributeRanges, ConditionRejectsInvalidRangesWhole)
{
    struct Case
    {
        AudioAttributeRange invalid;
        const char* problem; // a word the failure names
    };

    // The search text skips such ranges, but here one of them fails the whole condition. The
    // extreme integers check that the index test holds at the limits of int. Infinity is refused
    // on either side; a side without a bound is given by the extreme finite floats instead.
    const Case cases[] = {
        {atLeast (-1, 1.0f), "index"},
        {atLeast (22, 1.0f), "index"},
        {atLeast (std::numeric_limits<int>::max(), 1.0f), "index"},
        {atLeast (std::numeric_limits<int>::min(), 1.0f), "index"},
        {atLeast (sampleRate, notANumber), "minimum"},
        {atLeast (sampleRate, infinity), "minimum"},
        {atLeast (sampleRate, -infinity), "minimum"},
        {atMost (sampleRate, notANumber), "maximum"},
        {atMost (sampleRate, infinity), "maximum"},
        {atMost (sampleRate, -infinity), "maximum"},
        {range (sampleRate, 1.0f, notANumber), "maximum"},
    };

    for (const auto& c : cases)
    {
        const auto& invalid = c.invalid;
        SCOPED_TRACE (juce::String (invalid.attributeIndex) + " " + juce::String (invalid.minimum) + " " +
                      juce::String (invalid.maximum));

        // Alone, after a valid range and before one: never anything partial.
        for (const auto& ranges : {std::vector<AudioAttributeRange>{invalid},
                                   std::vector<AudioAttributeRange>{atLeast (peakLevel, 0.5f), invalid},
                                   std::vector<AudioAttributeRange>{invalid, atLeast (peakLevel, 0.5f)}})
        {
            const auto condition = fastAttributeRangeCondition (ranges);
            EXPECT_TRUE (condition.result.failed());
            EXPECT_TRUE (condition.result.getErrorMessage().contains (c.problem))
                << condition.result.getErrorMessage();
            EXPECT_TRUE (condition.sql.isEmpty()) << condition.sql;
            EXPECT_TRUE (condition.values.isEmpty());
        }
    }
}

//==============================================================================
TEST_F (FastAttributesTest, ConditionSelectsTheMatchingItemsInASearchJoin)
{
    FastAttributes attributes (&database);
    // The primary key is a blob, so SQLite still gives each row a separate integer rowid, and that
    // is what item_row_id refers to.
    exec (
        "CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB PRIMARY KEY NOT NULL, "
        "isDirectory INTEGER, syncFlag INTEGER)");

    auto addItem = [this] (const juce::String& name)
    {
        auto* statement = database.prepare ("insert into CLOUDITEMS (name, itemuuid, isDirectory, syncFlag) "
                                            "values (?, ?, 0, 0)");
        StatementResetter resetter (statement);
        statement->bindText (1, name);
        statement->bindUuid (2, juce::Uuid());
        // A fatal assertion cannot be used here, because it returns without a value and this
        // lambda returns the new row id.
        EXPECT_TRUE (statement->step()) << statement->errorText;
        // Read straight after the insert, before another insert can change it.
        return database.lastInsertRowId();
    };

    struct Item
    {
        const char* name;
        double sampleRate, fileDuration, numChannels, peakLevel;
    };

    const Item items[] = {
        {"kick", 44100.0, 0.25, 1.0, 0.5}, {"snare", 48000.0, 0.5, 2.0, 0.9}, {"pad", 96000.0, 8.0, 2.0, 0.1},
        {"hat", 44100.0, 0.4, 1.0, 0.4},   {"loop", 22050.0, 4.0, 1.0, 1.0},
    };

    for (const auto& item : items)
    {
        // The other 18 measurements are the same for all items, so only the four set below can
        // tell them apart.
        auto values = makeValues (1);
        values[sampleRate] = item.sampleRate;
        values[fileDuration] = item.fileDuration;
        values[numChannels] = item.numChannels;
        values[peakLevel] = item.peakLevel;
        attributes.write (addItem (item.name), values);
    }

    addItem ("unanalysed"); // no attributes row: never joined

    struct Case
    {
        const char* name;
        std::vector<AudioAttributeRange> ranges;
        juce::StringArray expected; // sorted
    };

    // In "a bound reads as it shows", 0.4f widened to a double is about 0.400000006, which would
    // shut out "hat" at exactly 0.4. The condition binds 0.4 instead, so "hat" is found.
    const Case cases[] = {
        {"minimum is inclusive", {atLeast (sampleRate, 44100.0f)}, {"hat", "kick", "pad", "snare"}},
        {"maximum is inclusive", {atMost (sampleRate, 44100.0f)}, {"hat", "kick", "loop"}},
        {"both bounds", {range (sampleRate, 44100.0f, 48000.0f)}, {"hat", "kick", "snare"}},
        {"single value", {range (peakLevel, 0.5f, 0.5f)}, {"kick"}},
        {"a bound reads as it shows", {atLeast (peakLevel, 0.4f)}, {"hat", "kick", "loop", "snare"}},
        {"neither bound", {unbounded (sampleRate)}, {"hat", "kick", "loop", "pad", "snare"}},
        {"whole-number column", {range (numChannels, 2.0f, 2.0f)}, {"pad", "snare"}},
        {"same attribute twice",
         {atLeast (sampleRate, 40000.0f), atMost (sampleRate, 50000.0f)},
         {"hat", "kick", "snare"}},
        {"two attributes", {atLeast (numChannels, 2.0f), atMost (peakLevel, 0.5f)}, {"pad"}},
        {"nothing matches", {range (fileDuration, 1.0f, 2.0f)}, {}},
        {"negative and fraction bounds", {range (fileDuration, -1.0f, 0.5f)}, {"hat", "kick", "snare"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto condition = fastAttributeRangeCondition (c.ranges);
        ASSERT_TRUE (condition.result.wasOk()) << condition.result.getErrorMessage();

        // The condition follows an AND, so it must not be empty. Each case has at least one range,
        // and even an unbounded one yields a comparison.
        auto* statement =
            database.prepare ("select CLOUDITEMS.name from CLOUDITEMS INNER JOIN audio_attributes "
                              "ON audio_attributes.item_row_id = CLOUDITEMS.rowid AND " +
                              condition.sql);
        StatementResetter resetter (statement);

        for (int i = 0; i < condition.values.size(); ++i)
            statement->bindDouble (i + 1, condition.values[i]);

        juce::StringArray found;

        while (statement->step() && !statement->done)
            found.add (statement->getText (0));

        // The loop also ends when a step fails, so this check separates a finished query from a
        // broken one that returned too few names.
        EXPECT_FALSE (statement->failed) << statement->errorText;
        // Without ORDER BY the rows may come in any order, so the names are sorted to match the
        // sorted lists in the cases.
        found.sort (false);
        EXPECT_EQ (found.joinIntoString (","), c.expected.joinIntoString (","));
    }
}
