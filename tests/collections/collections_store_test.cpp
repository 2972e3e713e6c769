#include "collections_test_store.h"

#include <gtest/gtest.h>

namespace
{
/** One column of every row of the query, joined by ",". */
juce::String queryColumn (svtest::CollectionsTestStore& store, const juce::String& sql, int column)
{
    juce::StringArray values;
    SqliteDB db;
    EXPECT_TRUE (db.open (store.getDatabaseFile().getFullPathName(), 0).wasOk());
    db.execOnMgmntConnection (
        sql,
        [&] (int numColumns, char** row, char**)
        {
            if (column < numColumns)
                values.add (row[column] != nullptr ? juce::String::fromUTF8 (row[column]) : juce::String());
            return true;
        });
    return values.joinIntoString (",");
}

const juce::Uuid drums{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};
const juce::Uuid bass{"7d1f1b63-95b5-4a9f-8e54-1b5c2d3e4f50"};
} // namespace

//==============================================================================
TEST (CollectionsStore, ANewDatabaseGetsTheTableOfTheFullStore)
{
    svtest::CollectionsTestStore store;
    store.close();

    EXPECT_EQ (queryColumn (store, "PRAGMA table_info(COLLECTION)", 1),
               "id,versionNumber,deleted,name,description,author,authorImageUrl,imageUrl,tags,keywords,"
               "userImage,shared,owned,favourited,userFavouritesList,position,forceRefresh");
    EXPECT_EQ (queryColumn (store, "PRAGMA user_version", 0), "6");
    EXPECT_EQ (queryColumn (store, "SELECT name FROM sqlite_master WHERE type = 'index'", 0),
               "COLLECTION_idx_id");
    EXPECT_TRUE (queryColumn (store, "SELECT sql FROM sqlite_master WHERE name = 'COLLECTION'", 0)
                     .endsWith ("WITHOUT ROWID"));

    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_FALSE (store.get().getCollectionRow (drums).has_value());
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
    EXPECT_EQ (queryColumn (store, "PRAGMA user_version", 0), "6");
}

TEST (CollectionsStore, TheListLeavesOutDeletedRowsWhichTheSingleReadStillFinds)
{
    svtest::CollectionsTestStore store;
    store.putRow (drums, "Drums", 2);
    store.putRow (bass, "Bass", 1, true, true);

    const auto all = store.get().getAllCollectionRows();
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
    store.execute ("INSERT INTO Collection VALUES (x'" + bass.toString() +
                   "', 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, '', 2, 5, 2, 0, 0, 4, NULL)");

    for (const bool single : {false, true})
    {
        SCOPED_TRACE (single ? "getCollectionRow" : "getAllCollectionRows");
        const auto rows = store.get().getAllCollectionRows();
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
    const svtest::RecordingNotify notify; // the failed open is reported to the user
    svtest::CollectionsTestStore store;
    store.putRow (drums, "Drums", 0);
    store.close();

    // A folder where the file should be: SQLite cannot open it.
    const auto file = store.getDatabaseFile();
    ASSERT_TRUE (file.deleteFile());
    file.getSiblingFile ("localCollections.db-wal").deleteFile();
    file.getSiblingFile ("localCollections.db-shm").deleteFile();
    ASSERT_TRUE (file.createDirectory());

    store.open();
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());
    EXPECT_FALSE (store.get().getCollectionRow (drums).has_value());
}

//==============================================================================
TEST (CollectionsStore, ParsesOnlyWholeUuidTexts)
{
    const juce::Uuid expected{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};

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
        {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SvCollections::parseUuid (c.text), c.accepted ? expected : juce::Uuid::null());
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
    store.execute ("UPDATE collection SET userFavouritesList = 1, author = 'someone' WHERE id = x'" +
                   someoneElses.toString() + "'");
    EXPECT_TRUE (store.get().getUserFavouritesCollectionId().isNull());

    store.execute ("UPDATE collection SET userFavouritesList = 1, author = '' WHERE id = x'" +
                   marked.toString() + "'");
    store.execute ("UPDATE collection SET author = '' WHERE id = x'" + unmarked.toString() + "'");
    EXPECT_EQ (store.get().getUserFavouritesCollectionId(), marked);
}
