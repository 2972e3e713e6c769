// Whole-table flag questions of a library database: counts and lists by flag bits, the flag
// replacement run once at the indexer's first start, the indexer's work lists, the number of items
// per tag and whether a tag is used. Rows are written with plain SQL so that each test states the
// exact flag words it relies on.

#include <common/sv_item_change_recorder.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/fake_tag_lineage.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_tag_lineage.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Each mask is one distinct bit of the syncFlag column, so tests can join them with | and compare
// whole words. The last three are cast to juce::int64 before the shift because they lie above bit
// 31, where shifting a plain int would be undefined.
constexpr juce::int64 userContent = 256;
constexpr juce::int64 deferredHash = 8192;
constexpr juce::int64 cloudStorage = 32768;
constexpr juce::int64 hidden = 131072;
constexpr juce::int64 analyseHash = (juce::int64)1 << 32;
constexpr juce::int64 analysePitch = (juce::int64)1 << 38;
constexpr juce::int64 readError = (juce::int64)1 << 48;

using FakeLineage = svtest::FakeTagLineage;

//==============================================================================
class FlagQueriesTest : public ::testing::Test
{
protected:
    // Without the folder figures: their worker tells of an edit's folders when it next wakes,
    // after the library's own notice, and these tests count every notice the notifier delivers.
    FlagQueriesTest()
        : database (juce::File(), juce::File(), nullptr, false, nullptr, &notifier,
                    LocalSampleDatabase::FolderFigures::leftOut)
    {
    }

    // Inserts a row without going through CloudItem. A default-constructed juce::Uuid is random,
    // so one name can be added many times, as the case loops below do. Without a parent argument
    // the row hangs directly below the root.
    juce::Uuid addRow (const juce::String& name, bool isDirectory, juce::int64 flags,
                       const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isDirectory, (juce::uint64)flags);
        return uuid;
    }

    // The tag and attribute tables refer to items by row id, not uuid, so the row must exist
    // before this is called.
    juce::int64 rowIdOf (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid).getRowId(); }

    // Reads the column itself rather than asking a CloudItem, so an expectation covers what was
    // saved and not what a handle remembers. The answer is -1 if there is no such row.
    juce::int64 flagsOf (const juce::Uuid& uuid)
    {
        auto* statement = database.getDb().prepare ("select syncFlag from CLOUDITEMS where itemuuid = ?");
        StatementResetter resetter (statement);
        statement->bindUuid (1, uuid);
        return statement->step() && !statement->done ? statement->getInt64 (0) : -1;
    }

    // Runs one statement to its end and drops any rows. The ASSERT at the end leaves only this
    // helper, not the calling test; the test still fails, but its next lines run.
    void run (const juce::String& sql, const std::vector<juce::var>& values)
    {
        auto* statement = database.getDb().prepare (sql);
        StatementResetter resetter (statement);

        // SQL parameters count from 1 and the vector from 0, so values[0] is bound to the first
        // question mark.
        for (size_t i = 0; i < values.size(); ++i)
            statement->bindVar ((int)i + 1, values[i]);

        while (statement->step() && !statement->done)
        {
        }

        // The loop above can end on an error as well as at the end of the statement, so the
        // failure is looked at separately.
        ASSERT_FALSE (statement->failed) << sql << ": " << statement->errorText;
    }

    // Passing true makes an id for a tag that has none yet. The link is written straight to the
    // table, so CloudItem::assignTag() and its notices play no part in tests that use this.
    void tagItem (const juce::Uuid& item, const juce::Uuid& tag)
    {
        run ("insert into AssignedTags (itemrowid, tagid) values (?, ?)",
             {rowIdOf (item), database.getTagIds().getId (tag, true)});
    }

    // Stores a version directly, so that a test can place an item below or exactly at
    // currentAnalysisVersion.
    void setAnalysisVersion (const juce::Uuid& item, double version)
    {
        run ("insert into audio_attributes (item_row_id, analysisVersion) values (?, ?)",
             {rowIdOf (item), version});
    }

    // Used where the order of a work list is not part of what is expected.
    std::set<juce::Uuid> asSet (const std::vector<juce::Uuid>& uuids) { return {uuids.begin(), uuids.end()}; }

    // A table name cannot be a bound parameter, so it is joined into the SQL; pass a fixed name
    // only. -1 tells a query that gave no row from an empty table, which gives 0.
    juce::int64 countRows (const juce::String& table)
    {
        auto* statement = database.getDb().prepare ("select count(*) from " + table);
        StatementResetter resetter (statement);
        return statement->step() && !statement->done ? statement->getInt64 (0) : -1;
    }

    // The order of these members matters: the recorder and the database are both given the
    // notifier, so it must be built first. Destruction runs backwards, so the notifier also
    // outlives both.
    CloudItemNotifier notifier;
    svtest::ItemChangeRecorder recorder{notifier};
    LocalSampleDatabase database;
};

//==============================================================================
TEST_F (FlagQueriesTest, CountsAndListsItemsByFlag)
{
    const auto userFolder = addRow ("mine", true, userContent);
    const auto userFile = addRow ("a.wav", false, userContent | hidden, userFolder);
    addRow ("b.wav", false, userContent, userFolder);
    addRow ("catalogue.wav", false, 0);
    addRow ("cloud.wav", false, cloudStorage);

    EXPECT_EQ (database.countItemsWithFlag (userContent, LibraryFlagQueries::files), 2);
    EXPECT_EQ (database.countItemsWithFlag (userContent, LibraryFlagQueries::folders), 1);
    EXPECT_EQ (database.countItemsWithFlag (userContent, LibraryFlagQueries::foldersAndFiles), 3);
    // A file counts only if it has none of the bits in the mask. That leaves catalogue.wav; if
    // lacking just one of the two bits were enough, all four files would count.
    EXPECT_EQ (database.countFilesWithoutFlag (userContent | cloudStorage), 1);
    EXPECT_EQ (database.countHiddenItems(), 1);

    // The second argument limits the list: 0 gives nothing, 2 cuts the three matches to two, and
    // -1 gives all of them, the folder included.
    EXPECT_EQ (database.getItemsWithFlag (userContent, 0).size(), 0u);
    EXPECT_EQ (database.getItemsWithFlag (userContent, 2).size(), 2u);
    EXPECT_EQ (database.getItemsWithFlag (userContent, -1).size(), 3u);
    EXPECT_EQ (database.getItemsWithFlag (hidden, -1), std::vector<juce::Uuid> ({userFile}));
}

TEST_F (FlagQueriesTest, FindsTheCloudStorageFolderOnlyDirectlyBelowTheRoot)
{
    const auto plain = addRow ("plain", true, 0);
    // This folder has the flag but its parent is a plain folder, so the search must still answer
    // null.
    addRow ("nested cloud", true, cloudStorage, plain);
    EXPECT_TRUE (database.findCloudStorageFolder().isNull());

    // The extra userContent bit shows that the flag is tested as a bit and not as the whole word.
    const auto cloud = addRow ("cloud", true, cloudStorage | userContent);
    EXPECT_EQ (database.findCloudStorageFolder(), cloud);
}

TEST_F (FlagQueriesTest, ReplacesFlagsOnFilesThatHaveAllOldBits)
{
    const auto deferred = addRow ("deferred.wav", false, deferredHash | 1);
    // The new bit is already set here. Adding the masks as numbers would carry (2^32 + 2^32 =
    // 2^33) and lose it; the result must be analyseHash alone.
    const auto both = addRow ("both.wav", false, deferredHash | analyseHash);
    const auto folder = addRow ("folder", true, deferredHash);
    const auto other = addRow ("other.wav", false, 1);

    EXPECT_TRUE (database.hasFilesWithAllFlags (deferredHash));
    // Every bit of the mask has to be present: the rows have 8192 but none has 2 as well.
    EXPECT_FALSE (database.hasFilesWithAllFlags (deferredHash | 2));

    database.replaceFlagsOnFiles (deferredHash, analyseHash);

    EXPECT_EQ (flagsOf (deferred), analyseHash | 1);
    EXPECT_EQ (flagsOf (both), analyseHash);
    EXPECT_EQ (flagsOf (folder), deferredHash);
    EXPECT_EQ (flagsOf (other), 1);
    EXPECT_FALSE (database.hasFilesWithAllFlags (deferredHash));

    // A new mask that repeats an old bit keeps it: subtracting the old mask after adding the new
    // one would clear it.
    database.replaceFlagsOnFiles (analyseHash | 1, 1);
    EXPECT_EQ (flagsOf (deferred), 1);
    // This row has analyseHash but not bit 0, so it lacks part of the old mask and is left alone.
    EXPECT_EQ (flagsOf (both), analyseHash);
}

TEST_F (FlagQueriesTest, AddAnalysisFlagsKeepsOnlyAnalysisBitsAndNotifies)
{
    const auto file = addRow ("a.wav", false, userContent);

    recorder.watch (file);

    struct Step
    {
        juce::Uuid item;
        juce::int64 flags;
        juce::int64 flagsAfter;
        bool told;
    };

    // The steps share one row and build on each other, so their order matters. 8 is dropped as no
    // analysis bit, yet the item is still told; in the second step hidden is dropped while 2 and
    // analysePitch stay. A notice therefore follows a non-zero request for a real item, not a
    // changed word. A null item or a zero request changes and tells nothing.
    const Step steps[] = {
        {file, 8, userContent, true},
        {file, analysePitch | hidden | 2, userContent | analysePitch | 2, true},
        {juce::Uuid::null(), analysePitch, userContent | analysePitch | 2, false},
        {file, 0, userContent | analysePitch | 2, false},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.flags);
        recorder.clear();
        database.addAnalysisFlags (step.item, step.flags);
        // Delivers the queued notices now, so that each step is judged by its own.
        notifier.handlePendingChanges();

        EXPECT_EQ (flagsOf (file), step.flagsAfter);
        EXPECT_EQ (recorder.flagsFor (file), step.told ? 1 : 0);
        EXPECT_EQ (recorder.nothingTold(), !step.told);
    }
}

//==============================================================================
TEST_F (FlagQueriesTest, ListsUserFilesWithoutFingerprint)
{
    EXPECT_TRUE (database.getUserFilesWithoutFingerprint (nullptr).empty());

    const auto missing = addRow ("missing.wav", false, userContent);
    const auto empty = addRow ("empty.wav", false, userContent);
    const auto hashed = addRow ("hashed.wav", false, userContent);
    addRow ("pending.wav", false, userContent | analyseHash);
    addRow ("catalogue.wav", false, 0);
    addRow ("folder", true, userContent);

    // An empty fingerprint counts as none, so this file is listed beside the one that has no such
    // attribute. pending.wav is left out because its hash is already requested.
    database.setAttributeValue (rowIdOf (empty), DatabaseIds::fingerprint, "");
    database.setAttributeValue (rowIdOf (hashed), DatabaseIds::fingerprint, "0123456789abcdef");

    EXPECT_EQ (asSet (database.getUserFilesWithoutFingerprint (nullptr)),
               (std::set<juce::Uuid>{missing, empty}));
}

TEST_F (FlagQueriesTest, ListsUserFilesNeedingAnalysis)
{
    const auto neverAnalysed = addRow ("never.wav", false, userContent);
    // The capitals show that extensions match whatever their case, since the query below asks for
    // "aiff".
    const auto old = addRow ("old.AIFF", false, userContent);
    const auto current = addRow ("current.wav", false, userContent);
    addRow ("pending.wav", false, userContent | analysePitch);
    addRow ("unreadable.wav", false, userContent | readError);
    addRow ("notes.txt", false, userContent);
    addRow ("catalogue.wav", false, 0);

    setAnalysisVersion (old, 0.2);
    // A version equal to the current one is up to date; only a lower one, such as 0.2, is listed
    // again.
    setAnalysisVersion (current, LibraryFlagQueries::currentAnalysisVersion);

    EXPECT_EQ (asSet (database.getUserFilesNeedingAnalysis ({"wav", "aiff"}, nullptr)),
               (std::set<juce::Uuid>{neverAnalysed, old}));
    // No extensions means no files, not files of every kind.
    EXPECT_TRUE (database.getUserFilesNeedingAnalysis ({}, nullptr).empty());
}

TEST_F (FlagQueriesTest, ExtensionsAreMatchedLiterally)
{
    const auto wav = addRow ("kick.wav", false, userContent);
    // In an SQL LIKE pattern an underscore stands for any one character, so "w_v" would also find
    // kick.wxv. Only the file with a real underscore may match; likewise "%" and text with quotes
    // must find nothing.
    const auto oddName = addRow ("kick.w_v", false, userContent);
    addRow ("kick.wxv", false, userContent);

    const struct
    {
        juce::String extension;
        std::set<juce::Uuid> expected;
    } cases[] = {
        {"wav", {wav}}, {"w_v", {oddName}}, {"%", {}}, {"wav' OR 1=1 --", {}}, {"wav')) OR ((1=1", {}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (asSet (database.getUserFilesNeedingAnalysis ({c.extension}, nullptr)), c.expected)
            << c.extension;
}

TEST_F (FlagQueriesTest, WorkListsAreDroppedWhenTheThreadIsAskedToStop)
{
    for (int i = 0; i < 3; ++i)
        addRow ("file" + juce::String (i) + ".wav", false, userContent);

    // Makes the attribute's id although no item has a value for it, so all three files lack a
    // fingerprint.
    database.getAttributeIds().getId (DatabaseIds::fingerprint.toString(), true);

    // The thread is never started; asking it to exit only sets the flag that threadShouldExit()
    // reports, which is enough for the queries.
    struct IdleThread : public juce::Thread
    {
        IdleThread() : juce::Thread ("stopping") {}
        void run() override {}
    } stopping;
    stopping.signalThreadShouldExit();

    // A stopped query gives an empty list rather than a partial one. The last line repeats one
    // query without a thread, to show that there were three files to find.
    EXPECT_TRUE (database.getUserFilesNeedingAnalysis ({"wav"}, &stopping).empty());
    EXPECT_TRUE (database.getUserFilesWithoutFingerprint (&stopping).empty());
    EXPECT_EQ (database.getUserFilesWithoutFingerprint (nullptr).size(), 3u);
}

//==============================================================================
TEST_F (FlagQueriesTest, CountsEachTagAndItsAncestorsOncePerItem)
{
    FakeLineage tags;
    const auto genre = tags.add ("genre");
    const auto house = tags.add ("house", genre);
    const auto techno = tags.add ("techno", genre);
    const auto drums = tags.add ("drums");

    const auto a = addRow ("a.wav", false, 0);
    const auto b = addRow ("b.wav", false, 0);
    // Item a has two tags below genre but may add only one to genre's count. With techno on b,
    // genre comes to 2, not 3, though it is assigned to no item itself.
    tagItem (a, house);
    tagItem (a, techno);
    tagItem (b, techno);
    tagItem (b, drums);

    const auto counts = database.getTagIdsForItems (tags, false);
    const TagCountMap expected{{genre, 2}, {house, 1}, {techno, 2}, {drums, 1}};
    EXPECT_EQ (counts, expected);
}

TEST_F (FlagQueriesTest, WavOnlyCountsTheOtherTagsOfWavItems)
{
    FakeLineage tags;
    const auto drums = tags.add ("drums");
    const auto bass = tags.add ("bass");
    const auto a = addRow ("a.wav", false, 0);
    const auto b = addRow ("b.aif", false, 0);
    tagItem (a, drums);
    tagItem (b, bass);

    // The file name a.wav is not enough: until an item has the wav tag, the wav-only count is
    // empty.
    EXPECT_TRUE (database.getTagIdsForItems (tags, true).empty());

    const auto wav = tags.add ("wav");
    tagItem (a, wav);
    // Only a has the wav tag, so drums counts once, b's bass is left out, and the wav tag does not
    // count itself.
    const TagCountMap expected{{drums, 1}};
    EXPECT_EQ (database.getTagIdsForItems (tags, true), expected);
}

TEST_F (FlagQueriesTest, TagUseIsReadWithoutMakingIds)
{
    // Each default-constructed uuid is a new random one, so these are three different tags: one
    // assigned, one with an id only, one without even an id.
    const juce::Uuid used, unused, neverSeen;
    tagItem (addRow ("a.wav", false, 0), used);
    database.getTagIds().getId (unused, true);

    EXPECT_TRUE (database.isTagUsed (used));
    EXPECT_FALSE (database.isTagUsed (unused));
    EXPECT_FALSE (database.isTagUsed (neverSeen));
    // Passing false only looks an id up. -1 shows that the question above did not make one.
    EXPECT_EQ (database.getTagIds().getId (neverSeen, false), -1);
}

//==============================================================================
TEST_F (FlagQueriesTest, DownloadStateIsWrittenAndAlwaysNotified)
{
    const auto file = addRow ("a.wav", false, userContent | 1);

    const juce::Uuid noRow;
    recorder.watch (file);
    recorder.watch (noRow);

    // Delivered after each write, so that every write's own notice shows.
    const auto setAndDeliver = [&] (const juce::Uuid& item, int state)
    {
        CloudItemSharedObject::setDownloadState (database, item, state);
        notifier.handlePendingChanges();
    };

    setAndDeliver (file, 3);
    // The state lies in the bits from 9 up, just above userContent (bit 8): 3 sets bits 9 and 10,
    // and 0 clears both again without touching the bits below.
    EXPECT_EQ (flagsOf (file), userContent | 1 | (3 << 9));

    setAndDeliver (file, 3);
    setAndDeliver (file, 0);
    EXPECT_EQ (flagsOf (file), userContent | 1);

    // A uuid without a row has nothing to write, but its watchers are still told.
    setAndDeliver (noRow, 1);

    EXPECT_EQ (recorder.callsFor (file), 3) << "told even when the state stays";
    EXPECT_EQ (recorder.flagsFor (file), 1);
    EXPECT_EQ (recorder.callsFor (noRow), 1);
}
} // namespace

namespace
{
using ItemTagsTest = FlagQueriesTest;

TEST_F (ItemTagsTest, TagEditsWriteRowsAndNotifyOnlyOnChange)
{
    const auto file = addRow ("a.wav", false, userContent);
    const auto item = CloudItem::forUuid (database, file);
    const juce::Uuid kept, dropped, both, neverSeen;

    EXPECT_TRUE (item.assignTag (kept));
    EXPECT_FALSE (item.assignTag (kept));
    EXPECT_TRUE (item.assignTag (both));
    // Removing a tag the database has never seen returns false and must not make an id for it.
    EXPECT_FALSE (item.removeTag (neverSeen));
    EXPECT_EQ (database.getTagIds().getId (neverSeen, false), -1);

    // The first list is added and the second removed. A tag in both ends up removed, so only kept
    // and dropped remain.
    item.updateTags ({dropped, both}, {both});
    EXPECT_EQ (asSet (item.getTagUuids()), (std::set<juce::Uuid>{kept, dropped}));
}

TEST_F (ItemTagsTest, ATagWhoseIdCannotBeMadeWritesNothing)
{
    const auto file = addRow ("a.wav", false, userContent);
    const auto item = CloudItem::forUuid (database, file);
    // The trigger makes every insert into TagIdMap fail, so no id can be made for a new tag.
    run ("CREATE TRIGGER refuse_tag_ids BEFORE INSERT ON TagIdMap BEGIN SELECT RAISE(ABORT, 'refused'); END",
         {});
    recorder.watch (file);
    // Delivers and forgets whatever the set-up queued, so that the check at the end covers
    // assignTag() alone.
    notifier.handlePendingChanges();
    recorder.clear();

    const juce::Uuid unknown;
    EXPECT_FALSE (item.assignTag (unknown));
    EXPECT_TRUE (item.getTagUuids().empty());
    // Looks at the table itself, because a link stored with an id that belongs to no tag might not
    // show up in getTagUuids().
    EXPECT_EQ (countRows ("AssignedTags"), 0);
    notifier.handlePendingChanges();
    EXPECT_TRUE (recorder.nothingTold()) << "nothing changed, nobody is told";
}

TEST_F (ItemTagsTest, HashAndAnalysisRequests)
{
    const auto file = addRow ("a.wav", false, userContent | analyseHash | analysePitch);
    const auto item = CloudItem::forUuid (database, file);

    // The calls from here on work on the same row, each starting from the word the last one left.
    // Storing a hash clears only the hash request; the pitch request stays.
    item.setHash ("abc123", 1234, true);
    EXPECT_EQ (item.getHash(), "abc123");
    EXPECT_EQ (flagsOf (file), userContent | analysePitch);
    // A file that does not exist is not reported as modified.
    EXPECT_FALSE (item.isModifiedSinceHashed ("/no/such/file.wav"));

    item.finishAnalysis (true);
    EXPECT_EQ (flagsOf (file), userContent | readError);

    // Deferring adds its bit and keeps the recorded read error; requestHash() then exchanges that
    // bit for analyseHash.
    item.deferAnalysis();
    EXPECT_EQ (flagsOf (file), userContent | readError | deferredHash);

    item.requestHash();
    EXPECT_EQ (flagsOf (file), userContent | readError | analyseHash);
}

TEST_F (ItemTagsTest, FinishingAnAnalysisClearsTheRequestsAndRecordsTheOutcome)
{
    constexpr juce::int64 bit1 = 2;
    constexpr juce::int64 previewAi = (juce::int64)1 << 43;
    constexpr juce::int64 requests = bit1 | analyseHash | analysePitch | previewAi;
    // Bits right next to ones that finishAnalysis() changes: 31 below analyseHash (32), 44 above
    // previewAi (43) and 47 below readError (48). A mask that is one bit too wide would show here.
    constexpr juce::int64 neighbours =
        ((juce::int64)1 << 31) | ((juce::int64)1 << 44) | ((juce::int64)1 << 47);

    struct Case
    {
        const char* name;
        juce::int64 before;
        bool failed;
        juce::int64 after;
    };

    // The result is the word before, less all request bits and readError, plus readError if the
    // analysis failed. So a success wipes an earlier failure, and the last two cases end with the
    // word they began with.
    const Case cases[] = {
        {"succeeded", userContent | requests, false, userContent},
        {"failed", userContent | requests, true, userContent | readError},
        {"success clears an earlier failure", userContent | readError | analyseHash, false, userContent},
        {"bits beside the set are kept", cloudStorage | deferredHash | neighbours | requests, true,
         cloudStorage | deferredHash | neighbours | readError},
        {"nothing to do", userContent, false, userContent},
        {"already failed", userContent | readError, true, userContent | readError},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = addRow ("a.wav", false, c.before);
        const auto item = CloudItem::forUuid (database, file);
        recorder.watch (file);
        notifier.handlePendingChanges();
        recorder.clear();

        item.finishAnalysis (c.failed);

        EXPECT_EQ (flagsOf (file), c.after);
        // The handle must hold the new word as well, not only the row.
        EXPECT_EQ ((juce::int64)item.getSyncFlag(), c.after);
        notifier.handlePendingChanges();
        EXPECT_EQ (recorder.flagsFor (file), c.before == c.after ? 0 : 1)
            << "saved and told only on a change";
        EXPECT_EQ (recorder.nothingTold(), c.before == c.after);
    }
}

TEST_F (ItemTagsTest, FinishingTheAnalysisOfARemovedItemWritesNothing)
{
    const auto file = addRow ("a.wav", false, userContent | analyseHash);
    // The handle is loaded before the row is removed, so it keeps the old flags in memory.
    const auto item = CloudItem::forUuid (database, file);
    item.deleteFromDatabase();
    // The removal's own notice, the only one it sends in a library without folder figures.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            notifier.handlePendingChanges();
            return !recorder.nothingTold();
        }));
    recorder.clear();

    item.finishAnalysis (true);
    // An item without a database must also take the call quietly.
    CloudItem().finishAnalysis (true);

    EXPECT_FALSE (database.containsItem (file));
    // With no row to save to, the handle keeps its word as well: readError is not set and the hash
    // request is not cleared.
    EXPECT_EQ ((juce::int64)item.getSyncFlag(), userContent | analyseHash);
    notifier.handlePendingChanges();
    EXPECT_TRUE (recorder.nothingTold());
}
} // namespace
