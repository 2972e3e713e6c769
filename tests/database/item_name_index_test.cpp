// The trigram index of item names: made and filled for the program's own library, kept in step
// by its triggers whoever writes, found out of step and filled again, and never made by a user
// of the file that only reads.

#include "library_test_rows.h"

#include "common/sv_test_support.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_item_name_index.h>

#include <gtest/gtest.h>

namespace
{

// Each test opens a LocalSampleDatabase on the same file in a temporary folder, writes rows
// through addFile or run, and asks the index what it finds through namesFoundFor. The
// isMainLibrary flag decides whether opening makes the index. A main library may become usable
// some time after its constructor returns, so those tests pump messages until isUsable() turns
// true before they query or count on the triggers. Tests that open the file twice put the first
// library in its own scope, so it is closed before the next user looks.
class ItemNameIndexTest : public ::testing::Test
{
protected:
    std::unique_ptr<LocalSampleDatabase> openLibrary (bool isMainLibrary)
    {
        return std::make_unique<LocalSampleDatabase> (libraryFile, folder / "child_info_cache.db", nullptr,
                                                      isMainLibrary, nullptr, &notifier);
    }

    juce::Uuid addFile (LocalSampleDatabase& library, const juce::String& name)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false);
        return uuid;
    }

    /** The names the index finds for a word, sorted and joined with "|". */
    static juce::String namesFoundFor (LocalSampleDatabase& library, const juce::String& word)
    {
        // rowsWithNameLike serves as a subquery that yields rowids and takes one parameter. The
        // outer select turns them into names, so an index entry whose row is gone does not show up
        // here; checkInStep() covers that side.
        auto* select = library.getDb().prepare ("SELECT name FROM CLOUDITEMS WHERE rowid IN (" +
                                                juce::String (ItemNameIndex::rowsWithNameLike) + ")");
        StatementResetter resetter (select);
        select->bindText (1, "%" + word + "%");

        juce::StringArray names;

        // Reaching the end also counts as a successful step, so done is tested before a name is
        // read.
        while (select->step() && !select->done)
            names.add (select->getText (0));

        // The query has no ORDER BY, so sorting is what gives the joined text a fixed order.
        names.sort (false);
        return names.joinIntoString ("|");
    }

    // ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not the
    // test that called it.
    static void run (LocalSampleDatabase& library, const juce::String& sql)
    {
        ASSERT_TRUE (library.getDb().execOnMgmntConnection (sql).wasOk()) << sql;
    }

    svtest::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    const juce::File libraryFile = folder / "local.db";
    CloudItemNotifier notifier;
};

} // namespace

//==============================================================================
TEST_F (ItemNameIndexTest, TheMainLibraryMakesItAndEveryWriteKeepsItInStep)
{
    {
        // Rows from before the index existed are taken in when it is made.
        auto library = openLibrary (false);
        addFile (*library, "Kick Punchy 01.wav");
        EXPECT_FALSE (library->getNameIndex().isUsable());
    }

    auto library = openLibrary (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->getNameIndex().isUsable(); }));
    EXPECT_EQ (namesFoundFor (*library, "punchy"), "Kick Punchy 01.wav");

    // The program's own writes and plain SQL of anyone else's alike.
    addFile (*library, "Snare Dry.aif");
    addFile (*library, "Snare Wet.aif");
    // A rename has to take out the old trigrams as well as add the new ones: "snare" must stop
    // finding this row and "dry" must find it under its new name.
    run (*library, "UPDATE CLOUDITEMS SET name = 'Clap Dry.aif' WHERE name = 'Snare Dry.aif'");
    run (*library, "UPDATE CLOUDITEMS SET syncFlag = 3 WHERE name = 'Snare Wet.aif'");
    run (*library, "DELETE FROM CLOUDITEMS WHERE name = 'Kick Punchy 01.wav'");

    EXPECT_EQ (namesFoundFor (*library, "snare"), "Snare Wet.aif");
    // The word is in capitals and the name is not, so this also checks that case is ignored.
    EXPECT_EQ (namesFoundFor (*library, "DRY"), "Clap Dry.aif");
    EXPECT_EQ (namesFoundFor (*library, "punchy"), "");
    EXPECT_TRUE (library->getNameIndex().checkInStep());
}

TEST_F (ItemNameIndexTest, AnIndexOutOfStepIsNotUsedUntilItIsFilledAgain)
{
    auto library = openLibrary (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->getNameIndex().isUsable(); }));

    // A writer that went round the triggers: the index misses a row.
    run (*library, "DROP TRIGGER CLOUDITEMS_name_trigrams_insert");
    addFile (*library, "Hidden From The Index.wav");
    EXPECT_FALSE (library->getNameIndex().checkInStep());
    EXPECT_FALSE (library->getNameIndex().isUsable());

    // One call both takes in the missed row and restores the dropped trigger, and the index is
    // usable at once, without pumping messages.
    ASSERT_TRUE (library->getNameIndex().bringInStep().wasOk());
    EXPECT_TRUE (library->getNameIndex().isUsable());
    EXPECT_EQ (namesFoundFor (*library, "hidden"), "Hidden From The Index.wav");

    // The trigger is back too, so later rows are found.
    addFile (*library, "Found Later.wav");
    EXPECT_TRUE (library->getNameIndex().checkInStep());
    EXPECT_EQ (namesFoundFor (*library, "later"), "Found Later.wav");
}

TEST_F (ItemNameIndexTest, OtherUsersOfTheFileOnlyLook)
{
    {
        auto library = openLibrary (false);
        addFile (*library, "Kick.wav");
        EXPECT_FALSE (library->getNameIndex().isUsable());
    }

    // A bare SqliteDB looks at the file, so the check itself cannot make the index.
    SqliteDB file;
    ASSERT_TRUE (file.open (libraryFile.getFullPathName(), 1).wasOk());
    // Starts at -1 so that a query whose callback does not run fails the comparison with 0.
    juce::int64 count = -1;
    file.execOnMgmntConnection (
        "SELECT count(*) FROM sqlite_master WHERE name LIKE 'CLOUDITEMS_name_trigrams%'",
        [&] (int, char** values, char**)
        {
            count = juce::String (values[0]).getLargeIntValue();
            return true;
        });
    EXPECT_EQ (count, 0);
}

TEST_F (ItemNameIndexTest, AnotherUserFindsAnIndexInStepAndUsesIt)
{
    {
        auto library = openLibrary (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->getNameIndex().isUsable(); }));
        addFile (*library, "Kick.wav");
    }

    EXPECT_TRUE (openLibrary (false)->getNameIndex().isUsable());
}

TEST (ItemNameIndex, WordsItCanFind)
{
    EXPECT_TRUE (ItemNameIndex::canFindWord ("kick"));
    EXPECT_TRUE (ItemNameIndex::canFindWord ("808"));
    // Two characters hold no trigram to look up.
    EXPECT_FALSE (ItemNameIndex::canFindWord ("ki"));
    // These last words are long enough, so their characters rule them out: % and _ are LIKE
    // wildcards, and a backslash is refused too.
    EXPECT_FALSE (ItemNameIndex::canFindWord ("100%"));
    EXPECT_FALSE (ItemNameIndex::canFindWord ("a_b_c"));
    EXPECT_FALSE (ItemNameIndex::canFindWord ("c:\\x"));
}

TEST_F (ItemNameIndexTest, ARowThatAReplacePushesOutLeavesTheIndexToo)
{
    auto library = openLibrary (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library->getNameIndex().isUsable(); }));

    const auto uuid = addFile (*library, "Old Name.wav");
    // The repeated itemuuid makes SQLite remove the old row within the insert. It fires delete
    // triggers for such a row only with recursive triggers on, so a plain DELETE would not test
    // this path.
    auto* replace = library->getDb().prepare (
        "INSERT OR REPLACE INTO CLOUDITEMS (name, itemuuid, isDirectory) VALUES ('New Name.wav', ?, 0)");
    StatementResetter resetter (replace);
    replace->bindUuid (1, uuid);
    ASSERT_TRUE (replace->step());

    EXPECT_EQ (namesFoundFor (*library, "old"), "");
    EXPECT_EQ (namesFoundFor (*library, "new"), "New Name.wav");
    EXPECT_TRUE (library->getNameIndex().checkInStep());
}
