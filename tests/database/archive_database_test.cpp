// The archive of user files' tags and attributes: its file layout, what comes back of what went
// in (attribute texts keep the library's form), how repeated archiving merges, and failed writes.

#include <common/sv_test_support.h>
#include <database/sv_archive_database.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
// Gives each test an archive in a temporary folder of its own. The archive sits behind a pointer
// so that a test can replace it with a second object on the same file and read back what was
// really written there.
class ArchiveDatabaseTest : public ::testing::Test
{
protected:
    // Must stay declared before the archive: the archive's initialiser calls file(), which reads
    // this member. Destruction runs the other way round, so the archive object is gone before the
    // folder object.
    svtest::TempFolder folder;
    std::unique_ptr<ArchiveDatabase> archive = std::make_unique<ArchiveDatabase> (file());

    juce::File file() const { return folder / "archive.db"; }

    /** Archives one record on the calling thread; answers archiveItems()'s result. */
    bool archiveOne (ArchivedItemData record)
    {
        // archiveItems() empties the vector it is given, so the record is moved into a local one
        // that is thrown away afterwards.
        std::vector<ArchivedItemData> records;
        records.push_back (std::move (record));
        return archive->archiveItems (records);
    }

    /** The first column of a query's rows on the management connection, as texts. */
    juce::StringArray query (const juce::String& sql)
    {
        juce::StringArray rows;
        const auto result =
            archive->execOnMgmntConnection (sql,
                                            [&rows] (int, char** values, char**)
                                            {
                                                // A null pointer stands for an SQL NULL and cannot
                                                // become a string, so it is written out as the word
                                                // NULL.
                                                rows.add (values[0] != nullptr ? values[0] : "NULL");
                                                return true;
                                            });
        // A failed query is reported but does not end the test. The rows are then empty or
        // incomplete, and a caller that takes element [0] of an empty StringArray gets an empty
        // string.
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return rows;
    }
};

const juce::Uuid drumsTag ("11111111-2222-3333-4444-555555555555");
const juce::Uuid loopTag ("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
} // namespace

//==============================================================================
TEST_F (ArchiveDatabaseTest, FileHoldsExactlyTheThreeTables)
{
    // SQLite keeps the text of each CREATE TABLE statement, so the layout is compared character by
    // character. One table more or less would change the joined text as well. Both keys contain
    // source, which lets the same attribute or tag of a hash have one row per source.
    EXPECT_EQ (
        query ("select sql from sqlite_master where type = 'table' order by name").joinIntoString ("\n"),
        "CREATE TABLE ARCHIVEDATTRIBS(itemHash TEXT NOT NULL,attribute TEXT NOT NULL,value INTEGER,"
        "source INTEGER NOT NULL,PRIMARY KEY (itemHash, attribute, source),FOREIGN KEY(itemHash) "
        "REFERENCES FILES(hash)) WITHOUT ROWID\n"
        "CREATE TABLE ARCHIVEDTAGS(itemHash TEXT NOT NULL,taguuid BLOB NOT NULL,source INTEGER NOT "
        "NULL,PRIMARY KEY (itemHash, taguuid, source),FOREIGN KEY(itemHash) REFERENCES FILES(hash)) "
        "WITHOUT ROWID\n"
        "CREATE TABLE FILES(hash TEXT PRIMARY KEY NOT NULL,lastTouched INTEGER) WITHOUT ROWID");

    EXPECT_EQ (archive->getUserVersion(), 1);
}

TEST_F (ArchiveDatabaseTest, AttributesReadBackInTheLibrarysForm)
{
    // The value column has integer affinity, so a text comes back as a number where the number
    // reads the same: "120" becomes 120, but "007" would become 7 and therefore stays a text.
    // SQLite stores a NaN as NULL, and that comes back as an empty text.
    const struct
    {
        const char* name;
        juce::var stored;
        juce::var expected;
    } cases[] = {
        {"text_with_leading_zeros", "007", "007"},
        {"text_of_whole_number", "120", (juce::int64)120},
        {"text_of_negative_number", "-3", (juce::int64)-3},
        {"text_of_real", "2.5", 2.5},
        {"text_with_trailing_zero", "1.50", "1.50"},
        {"text_with_exponent", "1e3", "1e3"},
        {"text_with_blank", " 12", " 12"},
        {"text_beyond_64_bits", "99999999999999999999", "99999999999999999999"},
        {"plain_text", "Kick 01", "Kick 01"},
        {"empty_text", "", ""},
        {"int", 7, (juce::int64)7},
        {"int64", (juce::int64)1700000000123, (juce::int64)1700000000123},
        {"double", 0.25, 0.25},
        {"nan", std::numeric_limits<double>::quiet_NaN(), ""},
    };

    std::map<juce::String, juce::var> attributes;

    for (const auto& c : cases)
        attributes[c.name] = c.stored;

    ASSERT_TRUE (archiveOne ({"hash-1", 1, {}, attributes}));

    // A new archive object reads through new connections: nothing is served from a cache.
    archive = std::make_unique<ArchiveDatabase> (file());
    const auto readBack = archive->getArchivedAttributes ("hash-1");
    // Checked before the loop, because at() throws for a name that did not come back.
    ASSERT_EQ (readBack.size(), std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& value = readBack.at (c.name);

        // The text alone would not show a change of kind, since the text "120" and the int64 120
        // both print as 120.
        EXPECT_EQ (value.isString(), c.expected.isString());
        EXPECT_EQ (value.isInt64(), c.expected.isInt64());
        EXPECT_EQ (value.isDouble(), c.expected.isDouble());
        EXPECT_EQ (value.toString(), c.expected.toString());
    }
}

TEST_F (ArchiveDatabaseTest, RecordsComeBackWholeAndEmptyOnesAsTheEmptyRecord)
{
    std::vector<ArchivedItemData> records;
    // Goes in with kind 3 so that the kind 1 expected below cannot simply be the record's own
    // value.
    records.emplace_back ("with-data", 3, std::set<juce::Uuid>{drumsTag, loopTag},
                          std::map<juce::String, juce::var>{{"bpm", 120}});
    records.emplace_back ("tags-only", 1, std::set<juce::Uuid>{loopTag}, std::map<juce::String, juce::var>{});
    records.emplace_back ("nothing", 1, std::set<juce::Uuid>{}, std::map<juce::String, juce::var>{});

    ASSERT_TRUE (archive->archiveItems (records));
    // The vector is used up by the call, so a caller that still needs its records has to copy them
    // first.
    EXPECT_TRUE (records.empty());

    const auto withData = archive->getArchivedData ("with-data");
    EXPECT_EQ (withData.hash, "with-data");
    EXPECT_EQ (withData.kind, 1) << "the archive's kind, whatever the record had";
    EXPECT_EQ (withData.tags, (std::set<juce::Uuid>{drumsTag, loopTag}));
    EXPECT_EQ (withData.attributes.at ("bpm").toString(), "120");

    const auto tagsOnly = archive->getArchivedData ("tags-only");
    EXPECT_EQ (tagsOnly.hash, "tags-only");
    EXPECT_EQ (tagsOnly.tags, std::set<juce::Uuid>{loopTag});
    EXPECT_TRUE (tagsOnly.attributes.empty());

    // Its FILES row exists, yet it answers like a hash that was never archived.
    EXPECT_EQ (query ("select count(*) from FILES where hash = 'nothing'")[0], "1");

    for (const auto* hash : {"nothing", "never-archived"})
    {
        SCOPED_TRACE (hash);
        const auto data = archive->getArchivedData (hash);
        // A hash archived without tags and attributes gives the same answer as an unknown one, so
        // a caller cannot tell the two apart from the record.
        EXPECT_EQ (data.hash, "NULL HASH");
        EXPECT_EQ (data.kind, 1);
        EXPECT_TRUE (data.tags.empty());
        EXPECT_TRUE (data.attributes.empty());
    }

    std::vector<ArchivedItemData> none;
    EXPECT_TRUE (archive->archiveItems (none));
    // Still the three records of the first call: an empty list succeeds and adds no row.
    EXPECT_EQ (query ("select count(*) from FILES")[0], "3");
}

TEST_F (ArchiveDatabaseTest, ArchivingAgainReplacesSameKeysAndKeepsTheRest)
{
    ASSERT_TRUE (archiveOne ({"h", 1, {drumsTag}, {{"bpm", 120}, {"key", "C"}}}));
    // Puts the time far into the past, so that the second archiving must raise it however quickly
    // it follows.
    query ("update FILES set lastTouched = 5");

    // Tags add up to a union, since the new tag has a key of its own. The new bpm has the key of
    // the old one and replaces it, while "key" is not mentioned and keeps its "C".
    ASSERT_TRUE (archiveOne ({"h", 1, {loopTag}, {{"bpm", "007"}}}));

    const auto touched = query ("select lastTouched from FILES");
    ASSERT_EQ (touched.size(), 1);
    EXPECT_GT (touched[0].getLargeIntValue(), 5);

    const auto data = archive->getArchivedData ("h");
    EXPECT_EQ (data.tags, (std::set<juce::Uuid>{drumsTag, loopTag}));
    EXPECT_EQ (data.attributes.size(), 2);
    EXPECT_EQ (data.attributes.at ("bpm").toString(), "007");
    EXPECT_EQ (data.attributes.at ("key").toString(), "C");
}

TEST_F (ArchiveDatabaseTest, OnlyRowsOfTheProgramsOwnSourceAreRead)
{
    ASSERT_TRUE (archiveOne ({"h", 1, {}, {{"bpm", 90}}}));
    // Fits beside the row with 90 because source is part of the primary key. Reading 90 below
    // shows that source 2 is left out.
    query ("insert into ARCHIVEDATTRIBS values ('h', 'bpm', 140, 2)");
    query ("insert into ARCHIVEDTAGS values ('h', x'0102', 1)"); // not 16 bytes
    // A group size of 0 gives hex digits without blanks, as the x'...' literal needs. The tag is
    // well formed, so its absence below is due to its source alone.
    query ("insert into ARCHIVEDTAGS values ('h', x'" +
           juce::String::toHexString (drumsTag.getRawData(), 16, 0) + "', 2)");

    const auto data = archive->getArchivedData ("h");
    EXPECT_EQ (data.attributes.at ("bpm").toString(), "90");
    EXPECT_EQ (data.tags, std::set<juce::Uuid>{juce::Uuid::null()}) << "a tag that is not 16 bytes";
}

TEST_F (ArchiveDatabaseTest, AFailedWriteAnswersFalseAndUsesUpTheRecords)
{
    // Lets the FILES and attribute rows through and refuses just the tags, so the call fails part
    // of the way. ABORT takes back the refused statement but leaves the surrounding transaction
    // open.
    query (
        "create trigger refuse_tags before insert on ARCHIVEDTAGS begin select raise(ABORT, 'refused'); end");

    std::vector<ArchivedItemData> records;
    records.emplace_back ("h", 1, std::set<juce::Uuid>{drumsTag},
                          std::map<juce::String, juce::var>{{"bpm", 1}});
    records.emplace_back ("i", 1, std::set<juce::Uuid>{}, std::map<juce::String, juce::var>{});

    // The caller's transaction decides what stays of a failed call.
    ASSERT_TRUE (archive->beginTransaction());
    EXPECT_FALSE (archive->archiveItems (records));
    EXPECT_TRUE (records.empty());
    // Ending with true takes back what the failed call had already written, which is why FILES is
    // empty below.
    EXPECT_TRUE (archive->endTransaction (true).wasOk());

    EXPECT_EQ (query ("select count(*) from FILES")[0], "0");
}

TEST_F (ArchiveDatabaseTest, WritesOfManyThreadsAllArrive)
{
    // Four threads with fifty records each make 200 different hashes, from t0-0 to t3-49, so no
    // record can merge with another.
    constexpr int numThreads = 4, recordsPerThread = 50;
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [this, t]
            {
                std::vector<ArchivedItemData> records;

                for (int i = 0; i < recordsPerThread; ++i)
                    records.emplace_back ("t" + juce::String (t) + "-" + juce::String (i), 1,
                                          std::set<juce::Uuid>{drumsTag},
                                          std::map<juce::String, juce::var>{{"n", i}});

                // Plain std::threads share no connection with anyone; each retires its own.
                ConnectionRetirer retirer (*archive);
                // The answer is kept because only a thread whose transaction really began may end
                // one.
                const bool began = archive->beginTransaction();
                EXPECT_TRUE (archive->archiveItems (records));

                if (began)
                {
                    EXPECT_TRUE (archive->endTransaction().wasOk());
                }
            });

    // The threads use the fixture through this, so they must be finished before the counts are
    // read and before the fixture goes away.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (query ("select count(*) from FILES")[0], juce::String (numThreads * recordsPerThread));
    EXPECT_EQ (archive->getArchivedData ("t3-49").attributes.at ("n").toString(), "49");
}

TEST (ArchiveDatabaseWithoutFile, FindsNothingArchivesNothingAndComplainsOnlyOnce)
{
    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    // A plain file stands where the archive's folder would have to be, so the database below it
    // cannot be opened.
    ASSERT_TRUE ((folder / "not a folder").replaceWithText ("x"));

    ArchiveDatabase archive ((folder / "not a folder").getChildFile ("archive.db"));
    svtest::deliverPendingMessages();
    // Counted after the pending messages are delivered, so that a complaint about the opening is
    // not mistaken for one about the calls below.
    const auto complaintsOfOpening = notifications.shown.size();

    std::vector<ArchivedItemData> records;
    records.emplace_back ("h", 1, std::set<juce::Uuid>{drumsTag},
                          std::map<juce::String, juce::var>{{"bpm", 1}});

    EXPECT_FALSE (archive.archiveItems (records));
    // The records are used up even though nothing could be written.
    EXPECT_TRUE (records.empty());
    EXPECT_EQ (archive.getArchivedData ("h").hash, "NULL HASH");

    svtest::deliverPendingMessages();
    EXPECT_EQ (notifications.shown.size(), complaintsOfOpening) << "one failure to open is enough to show";
}
