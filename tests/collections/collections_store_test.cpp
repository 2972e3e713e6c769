/*
 * Exercises the collections store against a real SQLite file on disk: what opening creates, keeps
 * or rebuilds, how rows are read back, and which per-collection database files survive a start.
 * Most tests follow one cycle: fill the store, close it, change the file or its folder from
 * outside, open it again and read through the store's own methods. The order matters, because the
 * schema check and the file cleanup both happen while the store opens. Table layout and version
 * are read over a separate connection, so those expectations do not depend on the store's reading
 * code. Two further groups check the parsing of uuid texts and the choice of the favourites list.
 */
#include "collections_test_store.h"

#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>

#include <gtest/gtest.h>

namespace
{
/** One column of every row of the query, joined by ",". */
juce::String queryColumn (svtest::CollectionsTestStore& store, const juce::String& sql, int column)
{
    juce::StringArray values;
    SqliteDB db;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so do
    // not compile in a function returning a string.
    EXPECT_TRUE (db.open (store.getDatabaseFile().getFullPathName(), 0).wasOk());
    db.execOnMgmntConnection (
        sql,
        [&] (int numColumns, char** row, char**)
        {
            // A NULL still adds an empty entry, so rows keep their places: "a", NULL, "b" gives
            // "a,,b". A column index past the result's width adds nothing.
            if (column < numColumns)
                values.add (row[column] != nullptr ? juce::String::fromUTF8 (row[column]) : juce::String());
            return true;
        });
    return values.joinIntoString (",");
}

// Fixed ids, whose toString() gives 32 hex digits without dashes. That form fits straight into an
// SQLite blob literal, x'...', as the raw SQL below needs.
const juce::Uuid drums{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};
const juce::Uuid bass{"7d1f1b63-95b5-4a9f-8e54-1b5c2d3e4f50"};

/** The store's log channel, written while the test holds the object; deleted before and after. */
class StoreChannel
{
public:
    StoreChannel() { file().deleteFile(); }
    ~StoreChannel() { file().deleteFile(); }

    juce::String text() const { return file().loadFileAsString(); }

private:
    static juce::File file() { return SvDebugLogger::getChannelFile ("SvCollections"); }

    // Members are initialised before the constructor body and destroyed after the destructor body,
    // so the option is held during both deletions of the file.
    const svtest::ScopedAppOption logging{SettingsKeys::debug_logging, true};
};
} // namespace

//==============================================================================
TEST (CollectionsStore, ANewDatabaseGetsTheTableOfTheFullStore)
{
    svtest::CollectionsTestStore store;
    store.close();

    // Column 1 of table_info is the column's name. The order counts as much as the names: the
    // INSERT statements further down give their values by position, without a column list.
    EXPECT_EQ (queryColumn (store, "PRAGMA table_info(COLLECTION)", 1),
               "id,versionNumber,deleted,name,description,author,authorImageUrl,imageUrl,tags,keywords,"
               "userImage,shared,owned,favourited,userFavouritesList,position,forceRefresh");
    EXPECT_EQ (queryColumn (store, "PRAGMA user_version", 0), "6");
    // The whole joined list is compared, so an additional index would fail here too.
    EXPECT_EQ (queryColumn (store, "SELECT name FROM sqlite_master WHERE type = 'index'", 0),
               "COLLECTION_idx_id");
    // sqlite_master keeps the text of the CREATE statement, so the clause has to be its very end
    // and in this spelling.
    EXPECT_TRUE (queryColumn (store, "SELECT sql FROM sqlite_master WHERE name = 'COLLECTION'", 0)
                     .endsWith ("WITHOUT ROWID"));

    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_FALSE (store.get().getCollectionRow (drums).has_value());
}

TEST (CollectionsStore, TheStateTellsWhetherTheTableIsNewOrRebuilt)
{
    // The synchronisation asks the service for every collection while the state is 2.
    svtest::CollectionsTestStore store;
    EXPECT_EQ (store.get().getState(), SvCollections::tableNewOrRebuilt) << "a first start";
    EXPECT_TRUE (store.get().isReady());

    store.putRow (drums, "Drums", 0);
    store.close();
    store.open();
    EXPECT_EQ (store.get().getState(), SvCollections::tableKept);
    EXPECT_EQ (store.get().getAllCollectionRows().size(), 1u);

    store.close();
    // One below the version 6 that a new table gets, which is enough for the next open to discard
    // the table. It is set while the store is closed, because the version is judged on opening.
    store.execute ("PRAGMA user_version=5");
    store.open();
    EXPECT_EQ (store.get().getState(), SvCollections::tableNewOrRebuilt) << "a rebuilt table";
}

TEST (CollectionsStore, RowsOfTheCurrentSchemaSurviveAReopenAndAnOlderTableIsRebuiltEmpty)
{
    svtest::CollectionsTestStore store;
    store.putRow (drums, "Drums", 0);
    store.close();
    store.open();
    ASSERT_EQ (store.get().getAllCollectionRows().size(), 1u);

    store.close();
    store.execute ("PRAGMA user_version=5");
    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_FALSE (store.get().getCollectionRow (drums).has_value());

    store.close();
    // The rebuild also writes the current version back. Were it still 5, the next open would throw
    // the rows away again.
    EXPECT_EQ (queryColumn (store, "PRAGMA user_version", 0), "6");
}

TEST (CollectionsStore, TheListLeavesOutDeletedRowsWhichTheSingleReadStillFinds)
{
    svtest::CollectionsTestStore store;
    store.putRow (drums, "Drums", 2);
    // This row is marked deleted and has the lower position, 1 against 2.
    store.putRow (bass, "Bass", 1, true, true);

    const auto all = store.get().getAllCollectionRows();
    // Fatal, because the lines below index the first element.
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].id, drums);
    EXPECT_EQ (all[0].name, "Drums");
    EXPECT_EQ (all[0].position, 2);
    EXPECT_TRUE (all[0].owned);
    EXPECT_FALSE (all[0].deleted);

    const auto deleted = store.get().getCollectionRow (bass);
    ASSERT_TRUE (deleted.has_value());
    EXPECT_TRUE (deleted->deleted);
    EXPECT_EQ (deleted->name, "Bass");

    // A default-constructed juce::Uuid is a new random id, not the null one, so this asks for an
    // id that no row has.
    EXPECT_FALSE (store.get().getCollectionRow (juce::Uuid()).has_value());
}

TEST (CollectionsStore, BothReadsTurnColumnsIntoFieldsByTheSameRules)
{
    svtest::CollectionsTestStore store;
    const juce::Uuid tag{"0123456789abcdef0123456789abcdef"};

    // One row with every column set, one with the unusual values a table may hold.
    store.execute ("INSERT INTO Collection VALUES (x'" + drums.toString() +
                   "', 42, 0, 'Drums', 'Kicks and snares', 'ana', 'https://x/a.png', 'ab12', '" +
                   tag.toString() + ";not a uuid', 'dry;punchy', 1, 2, 1, 1, 1, 7, 1)");
    // By position: the texts from name to tags are NULL, keywords is empty, userImage and owned
    // are 2, shared is 5 and forceRefresh is NULL. These probe the conversion where a value is
    // neither 0 nor 1, out of range or absent.
    store.execute ("INSERT INTO Collection VALUES (x'" + bass.toString() +
                   "', 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, '', 2, 5, 2, 0, 0, 4, NULL)");

    // The same expectations run once per way of reading, so a rule changed in only one of the two
    // reads fails in one pass and SCOPED_TRACE names which.
    for (const bool single : {false, true})
    {
        SCOPED_TRACE (single ? "getCollectionRow" : "getAllCollectionRows");
        const auto rows = store.get().getAllCollectionRows();
        // Must hold before find runs, which dereferences the search result without comparing it to
        // end().
        ASSERT_EQ (rows.size(), 2u);
        const auto find = [&] (const juce::Uuid& id)
        {
            if (single)
                return *store.get().getCollectionRow (id);

            return *std::find_if (rows.begin(), rows.end(), [&] (const auto& row) { return row.id == id; });
        };

        const auto full = find (drums);
        EXPECT_EQ (full.versionNumber, 42);
        EXPECT_EQ (full.name, "Drums");
        EXPECT_EQ (full.description, "Kicks and snares");
        EXPECT_EQ (full.author, "ana");
        EXPECT_EQ (full.authorImageUrl, "https://x/a.png");
        EXPECT_EQ (full.imageUrl.get(), "ab12");
        // The unreadable second entry becomes a null uuid instead of being dropped, so "tag;not a
        // uuid" yields two elements.
        EXPECT_EQ (full.tags, (std::vector<juce::Uuid>{tag, juce::Uuid::null()}));
        EXPECT_EQ (full.keywords.joinIntoString (";"), "dry;punchy");
        EXPECT_TRUE (full.userImage && full.owned && full.favourited && full.userFavouritesList &&
                     full.forceRefresh);
        EXPECT_EQ (full.shared, SvCollectionRow::curatedVisibility);
        EXPECT_EQ (full.position, 7);

        const auto odd = find (bass);
        EXPECT_TRUE (odd.name.isEmpty());
        EXPECT_TRUE (odd.tags.empty());
        EXPECT_TRUE (odd.keywords.isEmpty());
        EXPECT_FALSE (odd.userImage) << "only 1 sets a flag";
        EXPECT_FALSE (odd.owned);
        EXPECT_EQ (odd.shared, SvCollectionRow::publicVisibility) << "an unknown visibility reads as public";
        EXPECT_FALSE (odd.forceRefresh);
    }
}

TEST (CollectionsStore, ADatabaseThatCannotBeOpenedAnswersNothing)
{
    // Declared before the store so that it outlives it; locals are destroyed in reverse order.
    const svtest::RecordingNotify notify; // the failed open is reported to the user
    svtest::CollectionsTestStore store;
    store.putRow (drums, "Drums", 0);
    store.close();

    // A folder where the file should be: SQLite cannot open it.
    const auto file = store.getDatabaseFile();
    ASSERT_TRUE (file.deleteFile());
    // SQLite's write-ahead log and shared-memory files belong to the database just deleted. They
    // may already be gone after the close, so the results are not checked.
    file.getSiblingFile ("localCollections.db-wal").deleteFile();
    file.getSiblingFile ("localCollections.db-shm").deleteFile();
    ASSERT_TRUE (file.createDirectory());

    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_FALSE (store.get().getCollectionRow (drums).has_value());
}

TEST (CollectionsStore, AFileInPlaceOfTheDatabaseFolderIsMovedAsideAndTheFolderMade)
{
    const svtest::RecordingNotify notify; // the error events are shown
    svtest::TempFolder logFolder;
    // Built after the folder it logs to and before the store, so it exists during the open that
    // reports the event and is gone before the folder is.
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};

    // Passing false leaves the store closed, which gives the test time to put a file at the
    // folder's path before the first open.
    svtest::CollectionsTestStore store (false);
    const auto folder = svtest::CollectionsTestStore::getCollectionFolder();
    ASSERT_TRUE (folder.replaceWithText ("someone's notes"));

    store.open();
    EXPECT_TRUE (folder.isDirectory());

    juce::StringArray movedAside;

    // Only files are searched, so the newly made folder of the same name does not appear in the
    // list.
    for (const auto& file : folder.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        if (file.getFileName().startsWith ("collectionDbs"))
            movedAside.add (file.getFileName() + ": " + file.loadFileAsString());

    // Exactly one file is expected, with its text intact: the user's content is renamed, never
    // overwritten.
    EXPECT_EQ (movedAside.joinIntoString (" / "), "collectionDbs(2): someone's notes");
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "collections directory was a file").size(), 1);
    EXPECT_TRUE (svtest::usageLogLinesWith (logFolder.get(), "could not be renamed").isEmpty());

    // The folder works: a collection's database opens in it.
    store.putRow (drums, "Drums", 0);
    const SvCollections::CollectionDatabaseLease lease (store.get(), drums);
    EXPECT_NE (lease.getDatabase(), nullptr);
    EXPECT_TRUE (getCollectionDatabaseFile (drums).existsAsFile());
}

TEST (CollectionsStore, AtStartOnlyUuidNamedDatabasesWithoutARowAreDeleted)
{
    // Comes before the store so that logging is already on when the cleanup runs.
    const StoreChannel channel;
    svtest::CollectionsTestStore store;
    // Three different random ids. Only the last two get a row.
    const juce::Uuid unknown, softDeleted, kept;
    store.putRow (softDeleted, "Old", 0, true, true);
    store.putRow (kept, "Kept", 1);
    store.close();

    const auto folder = svtest::CollectionsTestStore::getCollectionFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const struct
    {
        const char* what;
        juce::String name;
        bool stays;
    } files[] = {
        {"a database no row names", unknown.toDashedString() + ".db", false},
        {"its child counts", unknown.toDashedString() + ".childinfo", false},
        {"its journal", unknown.toDashedString() + ".db-wal", false},
        {"the database of a soft-deleted row", softDeleted.toDashedString() + ".db", true},
        {"its child counts", softDeleted.toDashedString() + ".childinfo", true},
        {"the database of a row", kept.toDashedString() + ".db", true},
        {"a name that is no uuid", "notes.db", true},
        {"an upper-case uuid", unknown.toDashedString().toUpperCase() + ".db", true},
        {"a uuid without the extension", juce::Uuid().toDashedString(), true},
        {"child counts without a database", juce::Uuid().toDashedString() + ".childinfo", true},
    };

    // The content is a single letter, not a database, so the outcome rests on the file names and
    // the table's rows alone.
    for (const auto& f : files)
        ASSERT_TRUE (folder.getChildFile (f.name).replaceWithText ("x"));

    // A folder with a database's name is not a file of the store.
    const auto folderNamedLikeADatabase = folder.getChildFile (juce::Uuid().toDashedString() + ".db");
    ASSERT_TRUE (folderNamedLikeADatabase.createDirectory().wasOk());

    store.open();

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what + juce::String (": ") + f.name);
        EXPECT_EQ (folder.getChildFile (f.name).existsAsFile(), f.stays);
    }

    EXPECT_TRUE (folderNamedLikeADatabase.isDirectory());

    const auto text = channel.text();
    EXPECT_TRUE (text.contains (folder.getChildFile (unknown.toDashedString() + ".db").getFullPathName() +
                                " deleted as no longer used locally."));
    // The count is of databases, not files: the unknown id loses its .db, .childinfo and .db-wal,
    // yet that is 1.
    EXPECT_TRUE (text.contains ("Cleaned up 1 collection item DB Files"));
    EXPECT_TRUE (text.contains ("unexpected file found"));
}

TEST (CollectionsStore, ATableThatCannotBeReadDeletesNoCollectionDatabase)
{
    // Without the table no file can be told unused: all of them stay.
    const svtest::RecordingNotify notify;
    svtest::CollectionsTestStore store (false);
    ASSERT_TRUE (store.getDatabaseFile().createDirectory().wasOk());

    // No row names this id, so with a readable, empty table the file would be deleted, as the
    // previous test shows. Its survival therefore comes from the failed read.
    const auto database = getCollectionDatabaseFile (drums);
    ASSERT_TRUE (database.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (database.replaceWithText ("x"));

    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_TRUE (database.existsAsFile());
}

//==============================================================================
TEST (CollectionsStore, ParsesOnlyWholeUuidTexts)
{
    const juce::Uuid expected{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};

    // Accepted are 32 hex digits, or 36 characters with dashes after digits 8, 12, 16 and 20, in
    // either case. One rejected text has the right length and four dashes, but in the wrong
    // places. juce::Uuid's own string constructor skips characters that are not hex digits and
    // would take braces or a leading space, so it cannot do this check alone.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        {"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f", true},
        {"5C0E0A52-84A4-4F8E-9D43-0A4B1C2D3E4F", true},
        {"5c0e0a5284a44f8e9d430a4b1c2d3e4f", true},
        {"{5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f}", false},
        {" 5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f", false},
        {"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f.db", false},
        {"5c0e0a5284a4-4f8e-9d43-0a4b1c2d-3e4f", false},
        {"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4g", false},
        {"5c0e0a5284a44f8e9d430a4b1c2d3e4", false},
        {"collection 5c0e0a5284a44f8e9d430a4b1c2d3e4f", false},
        {"5c0e0a5284a44f8e9d430a4b1c2d3e4\xc3\xa9", false}, // 32 characters, one of them not a digit
        {"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e\xc3\xa9\xc3\xa9", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A refused text gives the null uuid. Decoding as UTF-8 makes each é one character, so
        // those cases reach the full length of 32 or 36 and fail on the digit itself.
        EXPECT_EQ (SvCollections::parseUuid (juce::String::fromUTF8 (c.text)),
                   c.accepted ? expected : juce::Uuid::null());
    }
}

TEST (CollectionsStore, TheFavouritesListIsTheMarkedCollectionOfTheSignedInUser)
{
    svtest::CollectionsTestStore store;
    EXPECT_TRUE (store.get().getUserFavouritesCollectionId().isNull()) << "an empty table";

    // Without an account record the user name reads empty: only a list of that author counts.
    const juce::Uuid someoneElses, marked, unmarked;
    store.putRow (someoneElses, "Favourites", 0);
    store.putRow (marked, "Favourites", 1);
    store.putRow (unmarked, "Other", 2);
    // Marked as a favourites list, but its author is not the empty user name, so the mark alone
    // must not select it.
    store.execute ("UPDATE collection SET userFavouritesList = 1, author = 'someone' WHERE id = x'" +
                   someoneElses.toString() + "'");
    EXPECT_TRUE (store.get().getUserFavouritesCollectionId().isNull());

    store.execute ("UPDATE collection SET userFavouritesList = 1, author = '' WHERE id = x'" +
                   marked.toString() + "'");
    // The opposite half: the author matches but the mark is missing. Of the three rows only one
    // meets both conditions.
    store.execute ("UPDATE collection SET author = '' WHERE id = x'" + unmarked.toString() + "'");
    EXPECT_EQ (store.get().getUserFavouritesCollectionId(), marked);
}
