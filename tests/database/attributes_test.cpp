/*
 * Checks how attribute values of a library are written, read back, searched, counted and deleted,
 * and how the item accessors convert them and announce changes. The fixture inserts rows straight
 * into CLOUDITEMS and hands back their uuid and row id; the database's attribute functions mostly
 * take the row id, while items are looked up by uuid. Plain SQL then shows what SQLite really
 * holds, beside what the tested calls answer. Change notices run from the notifier to a recorder,
 * and tests that check them first drain those of their own set-up. Derived fixtures switch to a
 * main library or add an event log for the walks towards the root.
 */
#include <common/sv_item_change_recorder.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <foundation/z_crash_submitter.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The attribute rows of a library database (LocalSampleDatabase) and the item accessors built on
// them (CloudItem). Every test works on a fresh in-memory library with the full schema.

namespace
{
// This flag and the next are single bits, 1 << 8 and 1 << 15, so they can be joined into one mask,
// 33024, that selects items having either of them.
constexpr juce::uint64 attributesUserContentFlag = 256;
constexpr juce::uint64 cloudStorageFlag = 32768;
// The product, 86400000, still fits an int, and the int64 type keeps multiples such as 8 * dayMs
// in 64 bits.
constexpr juce::int64 dayMs = 24 * 60 * 60 * 1000;

/** The kind of var a read answered, as text, so a failing case says what it got. */
juce::String describeKind (const juce::var& value)
{
    if (value.isVoid())
        return "void";
    if (value.isInt64())
        return "int64";
    // juce::var keeps 32-bit and 64-bit integers as separate kinds, so an int in place of an int64
    // shows up as a difference.
    if (value.isInt())
        return "int";
    if (value.isDouble())
        return "double";
    if (value.isString())
        return "string";
    if (value.isBool())
        return "bool";
    return "other";
}

//==============================================================================
class AttributesTest : public ::testing::Test
{
protected:
    // The flag lets a derived fixture run the same set-up as a main library. The database receives
    // the notifier's address here, so the notifier has to exist already.
    explicit AttributesTest (bool isMainLibrary = false)
        : database (juce::File(), juce::File(), nullptr, isMainLibrary, nullptr, &notifier,
                    LocalSampleDatabase::FolderFigures::leftOut)
    {
    }

    struct Row
    {
        // A default-made juce::Uuid is random and not null, so each Row carries a new identity
        // before anything is inserted.
        juce::Uuid uuid;
        juce::int64 rowId = 0;
    };

    /** Inserts a CLOUDITEMS row as the item code would. */
    Row addRow (const juce::String& name, const juce::Uuid& parent, bool isDirectory,
                juce::uint64 syncFlag = 0, double bpm = 0.0)
    {
        Row row;
        auto* statement =
            database.getDb().prepare ("INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, "
                                      "isDirectory, syncFlag) VALUES (?, ?, ?, ?, ?, ?)");
        {
            // The statement is reset at the end of this inner scope, before the row is used any
            // further. The bind positions follow the column list in the SQL, where bpm comes
            // second and syncFlag last.
            StatementResetter resetter (statement);
            statement->bindText (1, name);
            statement->bindDouble (2, bpm);
            statement->bindUuid (3, parent);
            statement->bindUuid (4, row.uuid);
            statement->bindInt (5, isDirectory ? 1 : 0);
            // SQLite's integers are signed, so the flag bits are stored as an int64;
            // syncFlagColumn() casts them back to unsigned.
            statement->bindInt64 (6, (juce::int64)syncFlag);
            EXPECT_TRUE (statement->step()) << statement->errorText;
        }

        // Has to be read before anything else is inserted on this connection, because a later
        // insert into another rowid table would change the answer.
        row.rowId = database.getDb().lastInsertRowId();
        // Watched from the start, so the notices of a test's set-up are recorded too and have to
        // be drained before a notice is checked.
        recorder.watch (row.uuid);
        return row;
    }

    Row addFile (const juce::String& name, const juce::Uuid& parent, juce::uint64 syncFlag = 0,
                 double bpm = 0.0)
    {
        return addRow (name, parent, false, syncFlag, bpm);
    }

    Row addFolder (const juce::String& name, const juce::Uuid& parent, juce::uint64 syncFlag = 0)
    {
        return addRow (name, parent, true, syncFlag);
    }

    CloudItem item (const Row& row) { return CloudItem::forUuid (database, row.uuid); }

    /** Runs a query of the test and answers column 0 of its first row as text ("" without one). */
    juce::String queryText (const juce::String& sql, std::function<void (SqliteStatement&)> bind = {})
    {
        auto* statement = database.getDb().prepare (sql);
        StatementResetter resetter (statement);

        // An empty std::function tests as false, so a query without parameters needs no binder.
        if (bind)
            bind (*statement);

        // A failing query answers the same empty text as a query without rows; the failure added
        // here is what tells them apart.
        if (!statement->step())
        {
            ADD_FAILURE() << sql << ": " << statement->errorText;
            return {};
        }

        // A step can succeed without yielding a row. done marks that case, and column 0 may not be
        // read then.
        return statement->done ? juce::String() : statement->getText (0);
    }

    /** SQLite's storage class of a stored value ("" when there is no row). */
    juce::String storageClassOf (juce::int64 rowId, const juce::Identifier& name)
    {
        // With false the name is looked up without being given an id, so this helper does not
        // change the table that other checks look at.
        const auto attributeId = database.getAttributeIds().getAttributeId (name.toString(), false);

        return queryText (
            "select typeof(value) from AssignedAttributes where itemRowId = ? and attributeId = ?",
            [&] (SqliteStatement& s)
            {
                s.bindInt64 (1, rowId);
                s.bindInt64 (2, attributeId);
            });
    }

    juce::int64 countAttributeRows()
    {
        return queryText ("select count(*) from AssignedAttributes").getLargeIntValue();
    }

    // Asks the table itself and not the id cache, so a name counts as known once its row is really
    // there.
    bool attributeIdExists (const juce::String& name)
    {
        return queryText ("select count(*) from AttributeIdMap where attributeName = ?",
                          [&] (SqliteStatement& s) { s.bindText (1, name); })
                   .getIntValue() > 0;
    }

    // Reads the column directly, so a test can compare what was stored with what the item's
    // accessors make of it.
    double bpmColumn (const Row& row)
    {
        return queryText ("select bpm from CLOUDITEMS where rowid = ?",
                          [&] (SqliteStatement& s) { s.bindInt64 (1, row.rowId); })
            .getDoubleValue();
    }

    juce::uint64 syncFlagColumn (const Row& row)
    {
        return (juce::uint64)queryText ("select syncFlag from CLOUDITEMS where rowid = ?",
                                        [&] (SqliteStatement& s) { s.bindInt64 (1, row.rowId); })
            .getLargeIntValue();
    }

    /** Delivers whatever the notifier holds and answers the masks delivered for the item. */
    std::vector<int> deliverNoticesFor (const juce::Uuid& uuid)
    {
        // Called directly, so the notices arrive now and the test need not wait for a message
        // loop.
        notifier.handlePendingChanges();
        std::vector<int> masks;

        // Each notice gives one entry, so an expected {1} checks two things: that there was
        // exactly one notice and that its mask was 1.
        for (auto& [item, flags] : recorder.notices)
            if (item == uuid)
                masks.push_back (flags);

        // Drops the notices of all items, not just the one asked for. A test that wants those of
        // two items cannot get the second by calling this again.
        recorder.clear();
        return masks;
    }

    // Works on a copy, so row ids can be compared where the order of the answer does not matter.
    static std::vector<juce::int64> sorted (std::vector<juce::int64> values)
    {
        std::sort (values.begin(), values.end());
        return values;
    }

    // The order of these three members matters: the recorder is built on the notifier, and the
    // database takes the notifier's address. In reverse order the database goes first and the
    // notifier last, so neither user outlives it.
    CloudItemNotifier notifier;
    svtest::ItemChangeRecorder recorder{notifier};
    LocalSampleDatabase database;
};

//==============================================================================
// The reading rule: a value comes back as what SQLite stored it as, and a text comes back as the
// very text that was written, even where the column's integer affinity would have changed it.

TEST_F (AttributesTest, ValuesReadBackByTheirStorageClassAndTextsKeepTheirExactText)
{
    // The value is what goes in; kind and text describe what comes back, and storageClass is what
    // SQLite's typeof() says about the stored value in between.
    struct Case
    {
        const char* label;
        juce::var value;
        const char* kind;  // of the var read back
        juce::String text; // of the var read back
        const char* storageClass;
    };

    // A text may turn into a number if that number prints as the same text. "12" becomes the
    // integer 12 and reads as 12 again; "007" would read as 7 and "1.0" as 1, so these are stored
    // as blobs, which integer affinity leaves alone. "12abc" is no number to SQLite and can stay a
    // plain text. The int 3 comes back as int64 because SQLite has one integer class.
    const Case cases[] = {
        {"int64", juce::var ((juce::int64)5000000000), "int64", "5000000000", "integer"},
        {"int", juce::var (3), "int64", "3", "integer"},
        {"double", juce::var (2.5), "double", "2.5", "real"},
        {"plain words", juce::var ("deep house kick"), "string", "deep house kick", "text"},
        {"empty text", juce::var (juce::String()), "string", "", "text"},

        // Texts that SQLite keeps readable as they are may become numbers.
        {"text 12", juce::var ("12"), "int64", "12", "integer"},
        {"text -12", juce::var ("-12"), "int64", "-12", "integer"},
        {"text 2.5", juce::var ("2.5"), "double", "2.5", "real"},

        // Texts that SQLite would alter are kept as they are.
        {"leading zeros", juce::var ("007"), "string", "007", "blob"},
        {"trailing zero", juce::var ("1.50"), "string", "1.50", "blob"},
        {"exponent", juce::var ("1e3"), "string", "1e3", "blob"},
        {"leading blank", juce::var (" 12"), "string", " 12", "blob"},
        {"trailing blank", juce::var ("12 "), "string", "12 ", "blob"},
        {"tab and line feed", juce::var ("\t12\n"), "string", "\t12\n", "blob"},
        {"plus sign", juce::var ("+5"), "string", "+5", "blob"},
        {"negative zero", juce::var ("-0"), "string", "-0", "blob"},
        {"whole real", juce::var ("1.0"), "string", "1.0", "blob"},
        {"point only after", juce::var ("5."), "string", "5.", "blob"},
        {"point only before", juce::var (".5"), "string", ".5", "blob"},
        {"beyond 64 bits", juce::var ("99999999999999999999"), "string", "99999999999999999999", "blob"},

        // Texts that are no number literal stay texts.
        {"digits then letters", juce::var ("12abc"), "string", "12abc", "text"},
        {"hexadecimal", juce::var ("0x10"), "string", "0x10", "text"},
        {"exponent without digits", juce::var ("1e"), "string", "1e", "text"},
        {"windows path", juce::var ("C:\\Samples\\Drums\\007 kick.wav"), "string",
         "C:\\Samples\\Drums\\007 kick.wav", "text"},
        {"network path", juce::var ("\\\\nas\\share\\1.50"), "string", "\\\\nas\\share\\1.50", "text"},
        {"non-ascii",
         juce::var (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                          "e 007"))),
         "string",
         juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                               "e 007")),
         "text"},

        // Other vars go in as their text.
        {"bool true", juce::var (true), "int64", "1", "integer"},
    };

    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case gets an attribute name of its own, so its storage class is that of a fresh row
        // and not of one that an earlier case had filled.
        const juce::Identifier name (juce::String ("value_") + c.label);

        database.setAttributeValue (row.rowId, name, c.value);
        const auto readBack = database.getAttributeValue (row.rowId, name);

        // The kind is compared as well as the text, since the integer 12 and the text "12" print
        // alike.
        EXPECT_EQ (describeKind (readBack), c.kind);
        EXPECT_EQ (readBack.toString(), c.text);
        EXPECT_EQ (storageClassOf (row.rowId, name), c.storageClass);
    }
}

TEST_F (AttributesTest, EveryNumberLikeTextReadsBackUnchanged)
{
    // Number texts in the forms people and programs write them: the column turns many of them
    // into numbers, and each must still read back as the very text.
    juce::Random random (4711);
    juce::StringArray texts;

    // Seven texts in each of 300 rounds make 2100 texts.
    for (int i = 0; i < 300; ++i)
    {
        // The upper end of a JUCE range is left out, so the exponent runs from -8 to 20. The
        // values thus reach from tiny fractions to beyond the largest int64, about 9.2e18.
        const auto magnitude = std::pow (10.0, random.nextInt ({-8, 21}));
        // Subtracting 0.3 from a number between 0 and 1 makes roughly three in ten values
        // negative.
        const auto value = (random.nextDouble() - 0.3) * magnitude;
        // Shifting by 1 to 62 places varies the length of the whole numbers from nineteen digits
        // down to one.
        const auto whole = (juce::int64) (random.nextInt64() >> random.nextInt ({1, 63}));

        texts.add (juce::var (value).toString());                   // the program's own text of a double
        texts.add (juce::String (value));                           // the default text of a double
        texts.add (juce::String (value, random.nextInt ({0, 18}))); // a fixed number of places
        texts.add (juce::String (value, random.nextInt ({1, 17}), true));
        texts.add (juce::String (whole));
        // An int64 takes at most 20 characters with its sign, so a width of 22 puts at least two
        // zeros in front. For a negative number the zeros come before the minus sign, as in 00-5
        // for a short one.
        texts.add (juce::String (whole).paddedLeft ('0', 22));
        // Gives texts such as 12e-7 or 0e5, which SQLite takes for numbers and would not print the
        // same way again.
        texts.add (juce::String (random.nextInt ({0, 1000})) + "e" +
                   juce::String (random.nextInt ({-20, 20})));
    }

    const auto row = addFile ("numbers.wav", SpecialUuids::rootItem);
    int altered = 0;

    for (const auto& text : texts)
    {
        database.setAttributeValue (row.rowId, "number_text", text);
        const auto readBack = database.getAttributeValue (row.rowId, "number_text").toString();

        // Each changed text is counted, but only the first ten are printed: the second condition
        // is evaluated for a changed text alone and raises the counter as it goes.
        if (readBack != text && ++altered <= 10)
            ADD_FAILURE() << "wrote '" << text << "', read '" << readBack << "'";
    }

    EXPECT_EQ (altered, 0);
}

TEST_F (AttributesTest, AbsentAttributesReadAsEmptyTextAndNeverAsVoid)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto other = addFile ("snare.wav", SpecialUuids::rootItem);
    // Written for the other item so that "fingerprint" gets an id while the first item still has
    // no row for it.
    database.setAttributeValue (other.rowId, "fingerprint", "abcdef0123");

    // A name that has no id at all, and a name with an id but no row for this item.
    for (auto* name : {"never_stored", "fingerprint"})
    {
        SCOPED_TRACE (name);
        const auto value = database.getAttributeValue (row.rowId, name);

        // A caller cannot see from the value whether the attribute is missing or stored as an
        // empty text. hasAttribute() answers that.
        EXPECT_TRUE (value.isString());
        EXPECT_EQ (value.toString(), "");
        EXPECT_FALSE (database.hasAttribute (row.rowId, name));
    }

    EXPECT_TRUE (database.hasAttribute (other.rowId, "fingerprint"));
    EXPECT_FALSE (attributeIdExists ("never_stored"));
}

TEST_F (AttributesTest, RewritingAnAttributeReplacesItsRow)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);

    // The three writes go through different storage classes: "007" is kept as a blob, 12 as an
    // integer and "Kick" as a text. Each must replace the row before it and not stand beside it.
    database.setAttributeValue (row.rowId, "title", "007");
    database.setAttributeValue (row.rowId, "title", 12);
    database.setAttributeValue (row.rowId, "title", "Kick");

    EXPECT_EQ (database.getAttributeValue (row.rowId, "title").toString(), "Kick");
    EXPECT_EQ (countAttributeRows(), 1);
}

TEST_F (AttributesTest, RowIdZeroWritesNothing)
{
    // SQLite numbers new rows from 1, so 0 serves as the row id of no item, as in a Row that was
    // not inserted.
    database.setAttributeValue (0, "title", "Kick");

    EXPECT_EQ (countAttributeRows(), 0);
    // The write is refused without leaving a trace, not even an id for the name.
    EXPECT_FALSE (attributeIdExists ("title"));
}

TEST_F (AttributesTest, OnlySetAttributeValueCreatesAttributeIds)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const juce::Identifier name ("brand_new_name");

    // From here to hasStoredAttribute() come calls that read, count, find or delete. Some are
    // given the new name and some use a fixed one, and none of them may leave an id behind.
    database.getAttributeValue (row.rowId, name);
    database.hasAttribute (row.rowId, name);
    database.deleteAttribute (row.rowId, name, row.uuid);
    database.findRowsByAttribute (name, "x");
    database.countAttributeValues (name);
    database.getLocalUserContentRoot (row.uuid);
    database.sumFileSizes (attributesUserContentFlag);
    database.countLocalFavourites();
    database.getLocalFavouriteRows();
    database.getDistinctAttributeValues();
    database.findItemByProductId (5);
    item (row).hasStoredAttribute (name);

    // Listed after those calls and before the write, so a name that one of them had slipped in
    // would make the check on namesBefore fail.
    const auto namesBefore = database.getAttributeNames();
    EXPECT_FALSE (attributeIdExists ("brand_new_name"));

    for (auto* fixedName : {"localUserContentRoot", "file_size", "favourite_added_date", "product_id"})
        EXPECT_FALSE (attributeIdExists (fixedName)) << fixedName;

    database.setAttributeValue (row.rowId, name, "x");

    EXPECT_TRUE (attributeIdExists ("brand_new_name"));
    EXPECT_FALSE (namesBefore.contains (name));
    EXPECT_TRUE (database.getAttributeNames().contains (name));
}

TEST_F (AttributesTest, AValueWhoseNameCannotGetAnIdIsNotWrittenAndTheWriteFails)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    // Gives "title" an id first, so that the table has a highest id to count on from and the later
    // batch has one name that needs no new id.
    ASSERT_TRUE (database.setAttributeValue (row.rowId, "title", "Kick"));

    // Another program takes the id the cache hands out next, so the next new name's insert fails.
    const auto takeNextId = [this]
    {
        // Goes past the id cache with plain SQL. If the highest id is 1, it inserts id 2 under the
        // name taken_1; the name is built from the highest id, so a second call does not collide
        // with the first.
        auto* statement = database.getDb().prepare (
            "insert into AttributeIdMap (attributeId, attributeName) "
            "select max(attributeId) + 1, 'taken_' || max(attributeId) from AttributeIdMap");
        StatementResetter resetter (statement);
        ASSERT_TRUE (statement->step()) << statement->errorText;
    };

    takeNextId();
    EXPECT_FALSE (database.setAttributeValue (row.rowId, "refused", 1));

    // Takes one more id, so that the new name in the batch is refused like the one before it.
    takeNextId();
    // The batch is not all or nothing: it answers false because of one entry, yet the other entry
    // is written. A caller must not read false as "nothing changed".
    EXPECT_FALSE (
        database.setAttributeValues ({{row.rowId, "title", "Snare"}, {row.rowId, "refused_too", 2}}));

    // The value of the name with an id went in; nothing went in under no name.
    EXPECT_EQ (database.getAttributeValue (row.rowId, "title").toString(), "Snare");
    EXPECT_EQ (countAttributeRows(), 1);
    // Looks for a value stored under a negative id, which would be a row that belongs to no
    // attribute name.
    EXPECT_EQ (queryText ("select count(*) from AssignedAttributes where attributeId < 0"), "0");
}

//==============================================================================
TEST_F (AttributesTest, FindRowsByAttributeMatchesNumbersByValueAndTextsExactly)
{
    const auto asInt = addFile ("a", SpecialUuids::rootItem);
    const auto asNumericText = addFile ("b", SpecialUuids::rootItem);
    const auto asZeroPadded = addFile ("c", SpecialUuids::rootItem);
    const auto asSeven = addFile ("d", SpecialUuids::rootItem);
    const auto asTrailingZero = addFile ("e", SpecialUuids::rootItem);
    const auto asDouble = addFile ("f", SpecialUuids::rootItem);
    const auto asWords = addFile ("g", SpecialUuids::rootItem);
    const auto asPath = addFile ("h", SpecialUuids::rootItem);
    const auto otherName = addFile ("i", SpecialUuids::rootItem);

    const juce::Identifier name ("code");
    database.setAttributeValue (asInt.rowId, name, 12);
    database.setAttributeValue (asNumericText.rowId, name, "12");
    database.setAttributeValue (asZeroPadded.rowId, name, "007");
    database.setAttributeValue (asSeven.rowId, name, 7);
    database.setAttributeValue (asTrailingZero.rowId, name, "1.50");
    database.setAttributeValue (asDouble.rowId, name, 1.5);
    database.setAttributeValue (asWords.rowId, name, "twelve");
    database.setAttributeValue (asPath.rowId, name, "D:\\Loops\\007");
    // Holds the same 12 under another name and must not turn up in a search for "code".
    database.setAttributeValue (otherName.rowId, "other_code", 12);

    // The searched value follows the same rule as a stored one. "12" is looked for as the number
    // 12 and finds both rows written as 12 and as "12". "007" is looked for as that exact text, so
    // it finds the padded row and not the one with 7; likewise "1.50" and 1.5 lead to different
    // rows.
    const struct
    {
        const char* label;
        juce::var value;
        std::vector<juce::int64> expected;
    } cases[] = {
        {"int 12", juce::var (12), {asInt.rowId, asNumericText.rowId}},
        {"text 12", juce::var ("12"), {asInt.rowId, asNumericText.rowId}},
        {"int64 12", juce::var ((juce::int64)12), {asInt.rowId, asNumericText.rowId}},
        {"text 007", juce::var ("007"), {asZeroPadded.rowId}},
        {"text 7", juce::var ("7"), {asSeven.rowId}},
        {"int 7", juce::var (7), {asSeven.rowId}},
        {"text 1.50", juce::var ("1.50"), {asTrailingZero.rowId}},
        {"text 1.5", juce::var ("1.5"), {asDouble.rowId}},
        {"double 1.5", juce::var (1.5), {asDouble.rowId}},
        {"words", juce::var ("twelve"), {asWords.rowId}},
        {"path", juce::var ("D:\\Loops\\007"), {asPath.rowId}},
        {"no such value", juce::var ("13"), {}},
    };

    // Both sides are sorted, because the order of the found rows is not part of what is checked.
    for (auto& c : cases)
        EXPECT_EQ (sorted (database.findRowsByAttribute (name, c.value)), sorted (c.expected)) << c.label;

    EXPECT_TRUE (database.findRowsByAttribute ("unknown_name", 12).empty());
}

TEST_F (AttributesTest, DeleteAttributesRemovesTheListedIdsOfOneItemOnly)
{
    const auto row = addFile ("a", SpecialUuids::rootItem);
    const auto other = addFile ("b", SpecialUuids::rootItem);

    for (auto* name : {"one", "two", "three", "four"})
    {
        // Four names for each of two items make the eight rows counted below.
        database.setAttributeValue (row.rowId, name, name);
        database.setAttributeValue (other.rowId, name, name);
    }

    auto& ids = database.getAttributeIds();

    // An empty list and an id nobody uses delete nothing.
    database.deleteAttributes (row.rowId, {});
    database.deleteAttributes (row.rowId, {9999});
    EXPECT_EQ (countAttributeRows(), 8);

    // One call removes several ids, and the id of "two" is left out on purpose to show that the
    // rest of the item stays.
    database.deleteAttributes (row.rowId,
                               {ids.getAttributeId ("one", false), ids.getAttributeId ("three", false),
                                ids.getAttributeId ("four", false)});

    for (auto* name : {"one", "two", "three", "four"})
        EXPECT_TRUE (database.hasAttribute (other.rowId, name)) << name;

    EXPECT_FALSE (database.hasAttribute (row.rowId, "one"));
    EXPECT_TRUE (database.hasAttribute (row.rowId, "two"));
    EXPECT_FALSE (database.hasAttribute (row.rowId, "three"));
    EXPECT_FALSE (database.hasAttribute (row.rowId, "four"));

    // A list of another length is a statement of its own.
    database.deleteAttributes (row.rowId, {ids.getAttributeId ("two", false)});
    EXPECT_FALSE (database.hasAttribute (row.rowId, "two"));
    // What is left are the four rows of the other item.
    EXPECT_EQ (countAttributeRows(), 4);
}

TEST_F (AttributesTest, DeleteAttributeRemovesOneRowAndTellsTheItemsListeners)
{
    const auto row = addFile ("a", SpecialUuids::rootItem);
    const auto other = addFile ("b", SpecialUuids::rootItem);
    database.setAttributeValue (row.rowId, "title", "Kick");
    database.setAttributeValue (row.rowId, "format", "wav");
    database.setAttributeValue (other.rowId, "title", "Snare");
    // Drains the notices of the set-up, so the next delivery holds just what the deletion caused.
    deliverNoticesFor (row.uuid);

    database.deleteAttribute (row.rowId, "title", row.uuid);

    EXPECT_FALSE (database.hasAttribute (row.rowId, "title"));
    EXPECT_TRUE (database.hasAttribute (row.rowId, "format"));
    EXPECT_TRUE (database.hasAttribute (other.rowId, "title"));
    EXPECT_EQ (deliverNoticesFor (row.uuid), std::vector<int>{1});

    // A name without an id deletes nothing, and the listeners still hear of it.
    database.deleteAttribute (row.rowId, "never_stored", row.uuid);
    // The first item's "format" and the other item's "title" are left.
    EXPECT_EQ (countAttributeRows(), 2);
    EXPECT_EQ (deliverNoticesFor (row.uuid), std::vector<int>{1});
}

//==============================================================================
TEST_F (AttributesTest, FixedAttributeQueriesAnswerNothingOnAFreshLibrary)
{
    // None of the attribute names behind these queries has an id yet, so each query has to cope
    // with a name the library does not know.
    EXPECT_EQ (database.sumFileSizes (attributesUserContentFlag | cloudStorageFlag), 0);
    EXPECT_EQ (database.countLocalFavourites(), 0);
    EXPECT_TRUE (database.getLocalFavouriteRows().empty());
    EXPECT_TRUE (database.getDistinctAttributeValues().empty());
    EXPECT_TRUE (database.findItemByProductId (5).isNull());
    EXPECT_EQ (database.countAttributeValues ("file_size"), 0);

    const auto value = database.getLocalUserContentRoot (SpecialUuids::rootItem);
    EXPECT_TRUE (value.isString());
    EXPECT_EQ (value.toString(), "");
}

TEST_F (AttributesTest, SumFileSizesCountsFilesWhoseFlagsShareABitWithTheMask)
{
    const auto userFolder = addFolder ("My Samples", SpecialUuids::rootItem, attributesUserContentFlag);
    const auto userA = addFile ("a.wav", userFolder.uuid, attributesUserContentFlag);
    // The flags are 257 here, so a file counts as soon as one bit is shared; its other bits do not
    // matter.
    const auto userB = addFile ("b.wav", userFolder.uuid, attributesUserContentFlag | 1);
    const auto stored = addFile ("c.wav", SpecialUuids::rootItem, cloudStorageFlag);
    // 0x41 consists of the bits 64 and 1, neither of which is in a mask used below, so these 7
    // bytes stay out of each sum.
    const auto catalogue = addFile ("d.wav", SpecialUuids::rootItem, 0x41);

    database.setAttributeValue (userFolder.rowId, "file_size", 1000000); // a folder never counts
    database.setAttributeValue (userA.rowId, "file_size", (juce::int64)5000000000);
    // Written as text but stored as an integer, so it can be added up like the others.
    database.setAttributeValue (userB.rowId, "file_size", "200");
    database.setAttributeValue (stored.rowId, "file_size", 50);
    database.setAttributeValue (catalogue.rowId, "file_size", 7);

    // 5000000000 and 200, a sum that does not fit 32 bits. With the second flag in the mask the 50
    // of the stored file join in.
    EXPECT_EQ (database.sumFileSizes ((juce::int64)attributesUserContentFlag), 5000000200);
    EXPECT_EQ (database.sumFileSizes ((juce::int64)cloudStorageFlag), 50);
    EXPECT_EQ (database.sumFileSizes ((juce::int64) (attributesUserContentFlag | cloudStorageFlag)),
               5000000250);
    EXPECT_EQ (database.sumFileSizes ((juce::int64)1 << 20), 0);
    // Counts rows whatever the flags are, so the folder and the catalogue file are included here.
    EXPECT_EQ (database.countAttributeValues ("file_size"), 5);
}

TEST_F (AttributesTest, LocalFavouritesAreUserContentAndCloudStorageItemsNewestFirst)
{
    const auto older = addFile ("older.wav", SpecialUuids::rootItem, attributesUserContentFlag);
    const auto newest = addFile ("newest.wav", SpecialUuids::rootItem, attributesUserContentFlag);
    const auto stored = addFile ("stored.wav", SpecialUuids::rootItem, cloudStorageFlag);
    const auto catalogue = addFile ("catalogue.wav", SpecialUuids::rootItem, 0x40);
    const auto notFavourite = addFile ("plain.wav", SpecialUuids::rootItem, attributesUserContentFlag);

    const juce::Identifier added ("favourite_added_date");
    database.setAttributeValue (older.rowId, added, (juce::int64)1600000000000);
    database.setAttributeValue (newest.rowId, added, (juce::int64)1700000000000);
    database.setAttributeValue (stored.rowId, added, (juce::int64)1650000000000);
    // Has the latest date of all, so it would come first if the flags were not looked at.
    database.setAttributeValue (catalogue.rowId, added, (juce::int64)1800000000000);
    // Has the right flag but no favourite date, and it takes both to be a local favourite.
    database.setAttributeValue (notFavourite.rowId, "title", "plain");

    EXPECT_EQ (database.countLocalFavourites(), 3);
    // From the latest date to the earliest: 1700000000000, 1650000000000, 1600000000000.
    EXPECT_EQ (database.getLocalFavouriteRows(),
               (std::vector<juce::int64>{newest.rowId, stored.rowId, older.rowId}));
}

TEST_F (AttributesTest, ProductIdsAreListedOnceAndLeadToTheirItem)
{
    const auto productA = addFolder ("Product A", SpecialUuids::rootItem);
    const auto productAPart = addFolder ("Product A part", productA.uuid);
    const auto productB = addFolder ("Product B", SpecialUuids::rootItem);
    const auto textual = addFolder ("Product C", SpecialUuids::rootItem);

    database.setAttributeValue (productA.rowId, "product_id", 5);
    // The same id as its parent, so the list of ids has to merge the two while the row count below
    // still sees both.
    database.setAttributeValue (productAPart.rowId, "product_id", 5);
    database.setAttributeValue (productB.rowId, "product_id", "9"); // as the server sends it
    database.setAttributeValue (textual.rowId, "product_id", (juce::int64)12);

    auto values = database.getDistinctAttributeValues();
    // Sorted here because the ids may come in any order. In spite of its general name the call
    // answers the distinct product ids, as whole numbers.
    std::sort (values.begin(), values.end());
    EXPECT_EQ (values, (std::vector<int>{5, 9, 12}));

    EXPECT_EQ (database.findItemByProductId (9), productB.uuid);
    EXPECT_EQ (database.findItemByProductId (12), textual.uuid);
    // Two items have the id 5, and either of them is a valid answer.
    EXPECT_TRUE (database.findItemByProductId (5) == productA.uuid ||
                 database.findItemByProductId (5) == productAPart.uuid);
    EXPECT_TRUE (database.findItemByProductId (42).isNull());
    EXPECT_EQ (database.countAttributeValues ("product_id"), 4);
}

TEST_F (AttributesTest, CountAttributeValuesCountsOnlyRowsOfExistingItems)
{
    const auto row = addFile ("a.wav", SpecialUuids::rootItem);
    database.setAttributeValue (row.rowId, "format", "wav");
    database.setAttributeValue (row.rowId + 100, "format", "wav"); // a row left by a deleted item

    // Two rows are stored under "format", but the second has no item in CLOUDITEMS and is not
    // counted.
    EXPECT_EQ (database.countAttributeValues ("format"), 1);
    EXPECT_EQ (database.countAttributeValues ("unknown_name"), 0);
}

TEST_F (AttributesTest, UserContentRootIsReadByTheItemsUuid)
{
    const auto root = addFolder ("Samples", SpecialUuids::rootItem, attributesUserContentFlag);
    const auto other = addFolder ("Other", SpecialUuids::rootItem, attributesUserContentFlag);
    database.setAttributeValue (root.rowId, "localUserContentRoot", "C:\\Users\\me\\Samples");
    database.setAttributeValue (other.rowId, "title", "Other");

    EXPECT_EQ (database.getLocalUserContentRoot (root.uuid).toString(), "C:\\Users\\me\\Samples");
    EXPECT_EQ (database.getLocalUserContentRoot (other.uuid).toString(), "");
    // A default-made Uuid is random, so this asks for an item that does not exist and gets the
    // same empty text as for an item without the attribute.
    EXPECT_EQ (database.getLocalUserContentRoot (juce::Uuid()).toString(), "");
}

TEST_F (AttributesTest, AttributeNamesListEveryKnownNameOnceInIdOrder)
{
    const auto row = addFile ("a.wav", SpecialUuids::rootItem);

    for (auto* name : {"zeta", "alpha", "_private", "mid"})
        database.setAttributeValue (row.rowId, name, 1);

    // Writing a known name again must neither list it twice nor move it: an id follows the first
    // use of its name.
    database.setAttributeValue (row.rowId, "alpha", 2);

    juce::StringArray names;

    for (auto& name : database.getAttributeNames())
        names.add (name.toString());

    EXPECT_EQ (names, juce::StringArray ({"zeta", "alpha", "_private", "mid"}));
}

TEST_F (AttributesTest, AttributeNamesCanBeListedWhileAnotherThreadAddsNames)
{
    constexpr int numNames = 500;
    std::atomic<bool> finished{false};

    std::thread adder (
        [&]
        {
            // The thread gets a database connection of its own, which is given up when the
            // thread's work ends.
            ConnectionRetirer retirer (database.getDb());

            for (int i = 0; i < numNames; ++i)
                database.getAttributeIds().getAttributeId ("added_" + juce::String (i), true);

            // Set after the last name is added. The main thread goes on listing until then, so the
            // listings overlap with the additions.
            finished = true;
        });

    bool listingsWereOrdered = true;

    // Every listing is a consistent picture: the names in the order they were added.
    while (!finished)
    {
        const auto names = database.getAttributeNames();

        // The adder is the sole source of names here, so a listing of n names must be exactly
        // added_0 to added_(n-1). A gap or a swapped pair would clear the flag, and the && keeps
        // it cleared.
        for (int i = 0; i < names.size(); ++i)
            listingsWereOrdered = listingsWereOrdered && names[i].toString() == "added_" + juce::String (i);
    }

    // The last count needs all 500 additions finished, and the thread refers to locals of this
    // test.
    adder.join();

    EXPECT_TRUE (listingsWereOrdered);
    EXPECT_EQ (database.getAttributeNames().size(), numNames);
}

//==============================================================================
// The item accessors.

TEST_F (AttributesTest, SetAttributeStoresTheKindOfTheName)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* storedKind;
        juce::String storedText;
    };

    // The name decides the stored kind, not the text. For whole-number and decimal names the
    // leading number is taken: "12abc" gives 12, "0.25x" gives 0.25 and an empty text gives 0.
    // Under "title" the same "12abc" stays as it is.
    const Case cases[] = {
        {"file_size", "12abc", "int64", "12"},
        {"file_size", "5000000000", "int64", "5000000000"},
        {"swing", "-3", "int64", "-3"},
        {"sample_rate", "", "int64", "0"},
        {"duration", "1.5", "double", "1.5"},
        {"rhythmic_density", "0.25x", "double", "0.25"},
        {"title", "12abc", "string", "12abc"},
        {"title", "007", "string", "007"},
        {"fingerprint", "1.50", "string", "1.50"},
        {"_donorFile", "C:\\Users\\me\\Music\\loop 1e3.wav", "string", "C:\\Users\\me\\Music\\loop 1e3.wav"},
    };

    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto kick = item (row);
    deliverNoticesFor (row.uuid);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " = " + c.text);

        kick.setAttribute (c.name, c.text);
        const auto stored = database.getAttributeValue (row.rowId, c.name);

        EXPECT_EQ (describeKind (stored), c.storedKind);
        EXPECT_EQ (stored.toString(), c.storedText);
        EXPECT_EQ (kick.getAttribute (c.name), c.storedText);
        // Each write must send one notice of its own. The call also drains it, so the next case
        // starts from nothing.
        EXPECT_EQ (deliverNoticesFor (row.uuid), std::vector<int>{1});
    }
}

TEST_F (AttributesTest, TempoIsTheColumnReadAgainEachTime)
{
    const auto row = addFile ("loop.wav", SpecialUuids::rootItem);
    const auto loop = item (row);
    deliverNoticesFor (row.uuid);

    // The tempo goes into the bpm column of CLOUDITEMS and not into an attribute row, so the row
    // count below stays 0. Neither setting nor removing it sends a notice.
    loop.setAttribute ("bpm", "127.9");

    EXPECT_DOUBLE_EQ (bpmColumn (row), 127.9);
    // The fraction is cut off and not rounded, since 127.9 would round to 128.
    EXPECT_EQ (loop.getAttributeInt ("bpm"), 127);
    EXPECT_DOUBLE_EQ (loop.getAttributeDouble ("bpm"), 127.9);
    EXPECT_DOUBLE_EQ (loop.getAttribute ("bpm").getDoubleValue(), 127.9);
    EXPECT_EQ (countAttributeRows(), 0);
    EXPECT_TRUE (deliverNoticesFor (row.uuid).empty());

    // Written behind the item's back: the accessors see it at once.
    {
        // Changes the column without going through the item, so an accessor that kept an earlier
        // tempo would still answer 127.9.
        StatementResetter resetter (database.getDb(), "update CLOUDITEMS set bpm = -3.7 where rowid = ?");
        resetter->bindInt64 (1, row.rowId);
        ASSERT_TRUE (resetter->step());
    }

    // Cut off towards zero: -3.7 gives -3, where rounding down would give -4.
    EXPECT_EQ (loop.getAttributeInt ("bpm"), -3);
    EXPECT_DOUBLE_EQ (loop.getAttributeDouble ("bpm"), -3.7);

    loop.removeAttribute ("bpm");
    // Removing the tempo sets the column back to 0, because there is no attribute row to delete.
    EXPECT_EQ (bpmColumn (row), 0.0);
    EXPECT_TRUE (deliverNoticesFor (row.uuid).empty());
}

TEST_F (AttributesTest, TempoOfAFolderIsIgnored)
{
    const auto row = addFolder ("Loops", SpecialUuids::rootItem);
    const auto folder = item (row);

    // A folder has no tempo, so this must reach neither the column nor the attribute rows.
    folder.setAttribute ("bpm", "120");

    EXPECT_EQ (bpmColumn (row), 0.0);
    EXPECT_EQ (folder.getAttributeInt ("bpm"), 0);
    EXPECT_EQ (countAttributeRows(), 0);
}

TEST_F (AttributesTest, NumericReadsConvertTheStoredValue)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto kick = item (row);

    kick.setAttribute ("file_size", "5000000000");
    kick.setAttribute ("duration", "2.75");
    kick.setAttribute ("title", "42 kicks");

    // Too large for 32 bits, which shows that the size is read as a 64-bit number.
    EXPECT_EQ (kick.getFileSize(), 5000000000);
    EXPECT_DOUBLE_EQ (kick.getAttributeDouble ("duration"), 2.75);
    EXPECT_EQ (kick.getAttributeInt ("duration"), 2);
    // The title is stored as a text, and its leading digits are what the conversion takes.
    EXPECT_EQ (kick.getAttributeInt ("title"), 42);
    // A missing attribute answers 0, the same as a stored 0. Where the difference matters,
    // hasStoredAttribute() has to be asked.
    EXPECT_EQ (kick.getAttributeInt ("absent"), 0);
    EXPECT_EQ (kick.getAttributeDouble ("absent"), 0.0);
    EXPECT_EQ (kick.getAttribute ("absent"), "");
}

TEST_F (AttributesTest, RemoveAttributeDeletesTheRowAndTellsTheListeners)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto kick = item (row);
    kick.setAttribute ("title", "Kick");
    kick.setAttribute ("format", "wav");
    deliverNoticesFor (row.uuid);

    kick.removeAttribute ("title");

    EXPECT_FALSE (kick.hasStoredAttribute ("title"));
    EXPECT_TRUE (kick.hasStoredAttribute ("format"));
    EXPECT_EQ (deliverNoticesFor (row.uuid), std::vector<int>{1});
}

TEST_F (AttributesTest, HasStoredAttributeAsksTheRowsAndCreatesNoId)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto other = addFile ("snare.wav", SpecialUuids::rootItem);
    const auto kick = item (row);

    EXPECT_FALSE (kick.hasStoredAttribute ("not_yet_known"));
    EXPECT_FALSE (attributeIdExists ("not_yet_known"));

    // Now the name has an id, but through another item. The answer for the first item must still
    // be no, because it has no row.
    item (other).setAttribute ("not_yet_known", "x");
    EXPECT_FALSE (kick.hasStoredAttribute ("not_yet_known"));

    kick.setAttribute ("not_yet_known", ""); // an empty text is still a stored value
    EXPECT_TRUE (kick.hasStoredAttribute ("not_yet_known"));

    kick.setAttribute ("bpm", "120");
    // The tempo is kept in the column, so no attribute row stands behind the name even right after
    // it was set.
    EXPECT_FALSE (kick.hasStoredAttribute ("bpm"));
}

TEST_F (AttributesTest, AttributesMapHoldsStoredValuesExactlyAndNoTempo)
{
    // Starts with 128 in the bpm column, so its absence from the map below means that the tempo is
    // left out and not merely unset.
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem, 0, 128.0);
    const auto kick = item (row);
    kick.setAttribute ("file_size", "1234");
    kick.setAttribute ("catalogue_number", "007");
    kick.setAttribute ("duration", "0.5");

    const auto attributes = kick.getAttributes();

    ASSERT_EQ (attributes.count ("catalogue_number"), 1u);
    EXPECT_EQ (attributes.at ("catalogue_number").toString(), "007");
    EXPECT_EQ ((juce::int64)attributes.at ("file_size"), 1234);
    EXPECT_DOUBLE_EQ ((double)attributes.at ("duration"), 0.5);
    EXPECT_EQ (attributes.count ("bpm"), 0u);
    EXPECT_TRUE (CloudItem().getAttributes().empty());
}

//==============================================================================
TEST_F (AttributesTest, DisplayNameIsSetTrimmedClearedAndKeptWhenBlank)
{
    const auto row = addFile ("kick_01.wav", SpecialUuids::rootItem);
    const auto kick = item (row);
    const auto displayBit = CloudItemFlags::mask (CloudItemFlags::DISPLAY_NAME);
    deliverNoticesFor (row.uuid);

    // Without a display name the item shows the name of its row.
    EXPECT_EQ (kick.getDisplayName(), "kick_01.wav");

    kick.setDisplayName ("  Big Kick  ");
    EXPECT_EQ (kick.getDisplayName(), "Big Kick");
    EXPECT_EQ (database.getAttributeValue (row.rowId, "display_name").toString(), "Big Kick");
    // Setting the name does two things: it stores the trimmed text as an attribute and sets the
    // bit in the row. Showing it needs both.
    EXPECT_NE (syncFlagColumn (row) & displayBit, 0u);
    EXPECT_FALSE (deliverNoticesFor (row.uuid).empty());

    // Another handle of the same row sees the name: the flag is saved with the row.
    EXPECT_EQ (item (row).getDisplayName(), "Big Kick");

    kick.setDisplayName ("007");
    EXPECT_EQ (kick.getDisplayName(), "007");

    // An empty name takes both parts back, the attribute and the bit, and the row's own name shows
    // again.
    kick.setDisplayName ("");
    EXPECT_EQ (kick.getDisplayName(), "kick_01.wav");
    EXPECT_FALSE (kick.hasStoredAttribute ("display_name"));
    EXPECT_EQ (syncFlagColumn (row) & displayBit, 0u);
    EXPECT_FALSE (deliverNoticesFor (row.uuid).empty());

    // Blanks are not empty: the flag is set and the stored display name is empty.
    kick.setDisplayName ("   ");
    EXPECT_EQ (kick.getDisplayName(), "");
    EXPECT_TRUE (kick.hasStoredAttribute ("display_name"));
    EXPECT_NE (syncFlagColumn (row) & displayBit, 0u);
}

TEST_F (AttributesTest, DisplayNameIsOnlyShownWhileTheFlagIsSet)
{
    const auto row = addFile ("kick_01.wav", SpecialUuids::rootItem);
    const auto kick = item (row);
    // Stores the text without setting the bit, as opposed to setDisplayName(), so the row's name
    // is still the one shown.
    kick.setAttribute ("display_name", "From the server");

    EXPECT_EQ (kick.getDisplayName(), "kick_01.wav");

    kick.setFlagBit (CloudItemFlags::DISPLAY_NAME, true);
    EXPECT_EQ (kick.getDisplayName(), "From the server");
}

TEST_F (AttributesTest, TitleIsTheProductTitleOnlyForItemsMarkedForIt)
{
    const auto row = addFolder ("pack_folder", SpecialUuids::rootItem);
    const auto pack = item (row);
    database.setAttributeValue (row.rowId, "product_id", 42);
    pack.setDisplayName ("My Pack");

    // A catalogue that knows product 42 only; the lookup records what it was asked for.
    int askedFor = 0;
    // Records each id it is asked for. As long as askedFor is 0, the catalogue was not called.
    const auto catalogue = [&askedFor] (int productId)
    {
        askedFor = productId;
        return productId == 42 ? juce::String ("Deep House Essentials") : juce::String();
    };

    EXPECT_EQ (pack.getTitle (catalogue), "My Pack") << "without USE_PNAME the catalogue is not asked";
    EXPECT_EQ (askedFor, 0);

    pack.setFlagBit (CloudItemFlags::USE_PNAME, true);
    // Marked for it, the item looks up product 42, and the catalogue's title goes before the
    // display name.
    EXPECT_EQ (pack.getTitle (catalogue), "Deep House Essentials");
    EXPECT_EQ (askedFor, 42);
    EXPECT_EQ (pack.getTitle (nullptr), "My Pack") << "without a catalogue";

    // A product the catalogue has no title for keeps the item's own shown name.
    database.setAttributeValue (row.rowId, "product_id", 7);
    // The catalogue answers an empty title for product 7. That counts as no title, so the item
    // falls back to the name it shows.
    EXPECT_EQ (pack.getTitle (catalogue), "My Pack");
    EXPECT_EQ (CloudItem().getTitle (catalogue), "");
}

//==============================================================================
TEST_F (AttributesTest, ProductIdIsFoundThroughTheAncestors)
{
    const auto product = addFolder ("Product", SpecialUuids::rootItem);
    const auto pack = addFolder ("Pack", product.uuid);
    const auto file = addFile ("kick.wav", pack.uuid);
    const auto ownId = addFile ("own.wav", pack.uuid);
    const auto outside = addFile ("outside.wav", SpecialUuids::rootItem);
    const auto negative = addFile ("negative.wav", pack.uuid);

    database.setAttributeValue (product.rowId, "product_id", 77);
    database.setAttributeValue (ownId.rowId, "product_id", 5);
    database.setAttributeValue (negative.rowId, "product_id", -4);

    // The file and its pack have no id, so the walk goes on to the product above them and takes
    // its 77.
    EXPECT_EQ (item (file).getProductId(), 77);
    EXPECT_EQ (item (pack).getProductId(), 77);
    // An id of the item's own ends the walk at once: 5 is answered although 77 stands two levels
    // up.
    EXPECT_EQ (item (ownId).getProductId(), 5);
    // The walk reaches the root without meeting an id, and -1 means that there is none.
    EXPECT_EQ (item (outside).getProductId(), -1);
    EXPECT_EQ (database.getRoot().getProductId(), -1);

    // Outside the main library an item's own id counts even when it is negative.
    EXPECT_EQ (item (negative).getProductId(), -4);

    // The file has no product_id row itself, so the record carries the id found further up. Where
    // none is found, the entry is left out and not set to -1.
    EXPECT_EQ ((int)item (file).getRowRecord().attributes["product_id"], 77);
    EXPECT_EQ (item (outside).getRowRecord().attributes.count ("product_id"), 0u);
}

// Runs the same set-up with the database marked as the main library, where negative ids are
// treated differently.
class MainLibraryAttributesTest : public AttributesTest
{
protected:
    MainLibraryAttributesTest() : AttributesTest (true) {}
};

TEST_F (MainLibraryAttributesTest, ANegativeOwnIdIsPassedOverInTheMainLibrary)
{
    const auto product = addFolder ("Product", SpecialUuids::rootItem);
    const auto negative = addFile ("negative.wav", product.uuid);
    database.setAttributeValue (product.rowId, "product_id", 77);
    database.setAttributeValue (negative.rowId, "product_id", -4);

    // Without this the result below would say nothing, since outside the main library the item's
    // own -4 is the answer.
    ASSERT_TRUE (item (negative).isInMainDatabase());
    // The -4 is skipped and the walk goes on to the parent, which has 77.
    EXPECT_EQ (item (negative).getProductId(), 77);
}

/** The walk to the root, with the usage-event log in a folder of the test's own. */
class ProductIdWalkTest : public AttributesTest
{
protected:
    /** A chain of folders below a parent, each the parent of the next; answers them top first. */
    std::vector<Row> addChain (const juce::Uuid& top, int length)
    {
        std::vector<Row> chain;
        auto parent = top;

        for (int i = 0; i < length; ++i)
        {
            chain.push_back (addFolder ("level " + juce::String (i), parent));
            // The next folder hangs below the one just made, so the last element is the deepest. A
            // length of 0 gives an empty chain, and back() must not be used on it.
            parent = chain.back().uuid;
        }

        return chain;
    }

    /** The warnings written so far that are about items without a link to the root. */
    juce::StringArray takeWarnings()
    {
        // Ends the event log before its file is read. Afterwards there is no manager, so a test
        // that wants to record more warnings has to make a new one first.
        analytics.reset();
        svtest::deliverPendingMessages();

        juce::StringArray warnings;

        // Other lines may be in the same log, so the ones that matter are picked out by their
        // wording.
        for (auto& line : svtest::readLines (logFolder / "app.log"))
            if (line.contains ("could not find product id"))
                warnings.add (line);

        return warnings;
    }

    // Comes before the manager, whose initialiser asks for this folder's path.
    svtest::TempFolder logFolder;
    svtest::RecordingNotify notifications;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
};

TEST_F (ProductIdWalkTest, AnItemBelowAMissingRowAnswersMinusOneAndWarnsOnce)
{
    const auto orphanParent = addFolder ("Search result", juce::Uuid()); // its parent row does not exist
    const auto orphan = addFile ("found.wav", orphanParent.uuid);

    // The walk goes from the file to its folder and then finds no row for the folder's parent.
    EXPECT_EQ (item (orphan).getProductId(), -1);

    const auto warnings = takeWarnings();
    ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (warnings[0].contains ("criticality=WARNING")) << warnings[0];
    // The warning ends with the name of the item that was asked about, found.wav, and not with
    // that of the folder where the walk broke off.
    EXPECT_TRUE (warnings[0].endsWith ("could not find product id for item with no link to root "
                                       "(store search result?): found.wav"))
        << warnings[0];
}

TEST_F (ProductIdWalkTest, RowsWhoseParentsFormALoopEndTheWalk)
{
    const auto first = addFolder ("first", SpecialUuids::rootItem);
    const auto second = addFolder ("second", first.uuid);
    {
        // Turns the first folder's parent into the second, so the parents lead from second to
        // first and back again without reaching the root.
        StatementResetter resetter (database.getDb(), "update CLOUDITEMS set parentuuid = ? where rowid = ?");
        resetter->bindUuid (1, second.uuid);
        resetter->bindInt64 (2, first.rowId);
        ASSERT_TRUE (resetter->step());
    }

    // Without a limit this call would not return. It ends like a missing link, with -1 and one
    // warning.
    EXPECT_EQ (item (second).getProductId(), -1);
    EXPECT_EQ (takeWarnings().size(), 1);
}

TEST_F (ProductIdWalkTest, TheWalkReadsNinetyNineItemsAtMost)
{
    // The item itself and 98 ancestors are read: a product 98 levels up is found, one 99 levels
    // up is not.
    const auto nearProduct = addFolder ("Near product", SpecialUuids::rootItem);
    const auto farProduct = addFolder ("Far product", SpecialUuids::rootItem);
    database.setAttributeValue (nearProduct.rowId, "product_id", 11);
    database.setAttributeValue (farProduct.rowId, "product_id", 22);

    // The file, 97 folders and the product make 99 items, so the product is the last one the walk
    // reads.
    const auto nearChain = addChain (nearProduct.uuid, 97);
    const auto nearFile = addFile ("near.wav", nearChain.back().uuid);
    // One folder more makes the product the hundredth item, just out of reach.
    const auto farChain = addChain (farProduct.uuid, 98);
    const auto farFile = addFile ("far.wav", farChain.back().uuid);

    EXPECT_EQ (item (nearFile).getProductId(), 11);
    EXPECT_EQ (takeWarnings().size(), 0);

    // takeWarnings() has ended the previous manager. The first walk warned of nothing, so the one
    // warning counted below belongs to the second.
    analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    EXPECT_EQ (item (farFile).getProductId(), -1);
    EXPECT_EQ (takeWarnings().size(), 1);
}

//==============================================================================
TEST_F (AttributesTest, RecentlyAddedMeansWithinSevenDays)
{
    // Read once for all cases. The dates lie at least a full day from the limit of seven days, so
    // the time the test takes cannot tip a result.
    const auto now = juce::Time::currentTimeMillis();

    // A date in the future counts as recent, and a date written as text works like one written as
    // a number.
    const struct
    {
        const char* label;
        juce::var added;
        bool expected;
    } cases[] = {
        {"6 days ago", now - 6 * dayMs, true}, {"8 days ago", now - 8 * dayMs, false},
        {"tomorrow", now + dayMs, true},       {"as text", juce::String (now - dayMs), true},
        {"absent", juce::var(), false},
    };

    for (auto& c : cases)
    {
        const auto row = addFile (c.label, SpecialUuids::rootItem);

        // A void stands for no date at all: the attribute is not written, and an item without one
        // is not recent.
        if (!c.added.isVoid())
            database.setAttributeValue (row.rowId, "added_date", c.added);

        EXPECT_EQ (item (row).isRecentlyAdded(), c.expected) << c.label;
    }
}

TEST_F (AttributesTest, LoopsHaveATempoAboveTenOrTheLoopTag)
{
    // The tempo has to be above 10, so exactly 10 is not enough and needs the loop tag. The tag is
    // sufficient even without a tempo, while a one-shot tag does not make a loop.
    const struct
    {
        const char* label;
        double bpm;
        juce::Uuid tag;
        bool expected;
    } cases[] = {
        {"tempo 10.5", 10.5, juce::Uuid::null(), true},
        {"tempo 10", 10.0, juce::Uuid::null(), false},
        {"tempo 10 with loop tag", 10.0, SpecialUuids::loop, true},
        {"no tempo, loop tag", 0.0, SpecialUuids::loop, true},
        {"no tempo, one-shot tag", 0.0, SpecialUuids::oneShot, false},
        // The identifiers the catalogue and the analysis give loops and one-shots.
        {"no tempo, tag 4eb5d41e", 0.0, juce::Uuid ("4eb5d41e-dcc0-438c-ba7c-159d5916cbdf"), true},
        {"no tempo, tag 19cd5f78", 0.0, juce::Uuid ("19cd5f78-5555-4de3-913d-269a02abb1cd"), false},
    };

    for (auto& c : cases)
    {
        const auto row = addFile (c.label, SpecialUuids::rootItem, 0, c.bpm);
        const auto sample = item (row);

        if (!c.tag.isNull())
            sample.getObject()->assignTag (c.tag);

        EXPECT_EQ (sample.isLoop(), c.expected) << c.label;
    }
}

TEST_F (AttributesTest, TotalFileSizeAddsUpEveryFileBelowAFolder)
{
    const auto top = addFolder ("Top", SpecialUuids::rootItem);
    const auto a = addFile ("a.wav", top.uuid);
    // Hidden files take part in the total like any others.
    const auto hidden = addFile ("hidden.wav", top.uuid, CloudItemFlags::hiddenMask);
    const auto sub = addFolder ("Sub", top.uuid);
    const auto b = addFile ("b.wav", sub.uuid);
    const auto deeper = addFolder ("Deeper", sub.uuid);
    const auto c = addFile ("c.wav", deeper.uuid);
    addFolder ("Empty", top.uuid);

    database.setAttributeValue (top.rowId, "file_size", 1000000); // a folder's own figure is not added
    database.setAttributeValue (a.rowId, "file_size", 10);
    database.setAttributeValue (hidden.rowId, "file_size", 20);
    database.setAttributeValue (b.rowId, "file_size", (juce::int64)5000000000);
    database.setAttributeValue (c.rowId, "file_size", 40);

    // 10 + 20 + 5000000000 + 40, from three levels of folders. Had the folder's own 1000000 been
    // added, the total would be larger by that much.
    EXPECT_EQ (item (top).getTotalFileSize(), 5000000070);
    EXPECT_EQ (item (deeper).getTotalFileSize(), 40);
    // For a file the total is its own size.
    EXPECT_EQ (item (b).getTotalFileSize(), 5000000000);
    EXPECT_EQ (CloudItem().getTotalFileSize(), 0);
}

TEST_F (AttributesTest, FastAttributesAndRefreshGoThroughTheRow)
{
    const auto row = addFile ("kick.wav", SpecialUuids::rootItem);
    const auto kick = item (row);

    EXPECT_TRUE (FastAttributes::isAbsent (kick.getFastAttributes()));

    FastAttributes::ValueSet values{};
    values.fill (2.0);
    // Two places differ from the rest, so values that came back in another order would not compare
    // equal.
    values[0] = 3.0;
    values[2] = 0.25;
    kick.setFastAttributes (values);

    EXPECT_EQ (item (row).getFastAttributes(), values);

    {
        StatementResetter resetter (database.getDb(),
                                    "update CLOUDITEMS set name = 'renamed.wav' where rowid = ?");
        resetter->bindInt64 (1, row.rowId);
        ASSERT_TRUE (resetter->step());
    }

    // The name is kept by the item and stays as it was until refresh() reads the row again, unlike
    // the tempo, which is read each time.
    EXPECT_EQ (kick.getName(), "kick.wav");
    kick.refresh();
    EXPECT_EQ (kick.getName(), "renamed.wav");
}

TEST_F (AttributesTest, TheNullItemAnswersNeutralValuesAndWritesNothing)
{
    // An item without a row. The calls below must neither fail nor write, and each read has a
    // neutral answer: an empty text, 0, false, or -1 for the product id.
    const CloudItem none;

    none.setAttribute ("title", "x");
    none.setAttribute ("bpm", "120");
    none.removeAttribute ("title");
    none.setDisplayName ("x");
    none.setFastAttributes (FastAttributes::absentValues());
    none.refresh();

    EXPECT_EQ (none.getAttribute ("title"), "");
    EXPECT_EQ (none.getAttribute ("bpm"), "");
    EXPECT_EQ (none.getAttributeInt ("bpm"), 0);
    EXPECT_EQ (none.getAttributeDouble ("duration"), 0.0);
    EXPECT_EQ (none.getFileSize(), 0);
    EXPECT_FALSE (none.hasStoredAttribute ("title"));
    EXPECT_EQ (none.getDisplayName(), "");
    EXPECT_EQ (none.getProductId(), -1);
    EXPECT_TRUE (none.getRowRecord().uuid.isNull());
    EXPECT_TRUE (none.getRowRecord().attributes.empty());
    EXPECT_TRUE (FastAttributes::isAbsent (none.getFastAttributes()));
    EXPECT_FALSE (none.isRecentlyAdded());
    EXPECT_FALSE (none.isLoop());
    // Shows that no setter above wrote an attribute row, for instance under a row id of 0.
    EXPECT_EQ (countAttributeRows(), 0);
}
} // namespace
