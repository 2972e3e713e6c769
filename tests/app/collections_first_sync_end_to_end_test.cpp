// The demo account's first start brings its collections in: the real program signs in against the
// stand-in service, and once its first synchronisation has filled the collections store, the files
// it leaves in the account folder are read as they are: the rows of "localCollections.db", one item
// database per collection in "collectionDbs", and the database search of sonivault-search, which
// finds a collection's items by name.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <map>

#include <sqlite3.h>

namespace collectionsfirstsync
{
using svtest::SignedOutAppTest;

/** The demo account's collections as the stand-in seeds them: uuid and name. */
const std::map<juce::String, juce::String> demoCollections{
    {"3f6d2b1e-9a4c-4e57-8b21-6c0d4a9e7f13", "Favourites"},
    {"b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25", "Demo Drums"},
    {"c2a95f38-7e16-4b0d-9c43-8f5e21a6d047", "Low End"},
    {"d71c0a94-3b28-4e6f-b5d9-2a4e63c18f59", "Evening Pads"},
};

/** The text of each row the query gives, its columns joined by a tab; nothing when the file
    cannot be read (yet). The file is opened read-only, so the running program keeps it as it is.
*/
juce::StringArray readRows (const juce::File& database, const char* query)
{
    juce::StringArray rows;
    sqlite3* db = nullptr;

    if (database.existsAsFile() && sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db,
                                                    SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout (db, 5000);
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db, query, -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step (statement) == SQLITE_ROW)
            {
                juce::StringArray columns;

                for (int i = 0; i < sqlite3_column_count (statement); ++i)
                    columns.add (juce::String::fromUTF8 ((const char*)sqlite3_column_text (statement, i)));

                rows.add (columns.joinIntoString ("\t"));
            }
        }

        sqlite3_finalize (statement);
    }

    sqlite3_close (db);
    return rows;
}

class CollectionsFirstSyncEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // A demo account has collections of its own, one it follows and a favourites list.
        ASSERT_TRUE (serveTheDemoAccount (true));
    }

    juce::File account() const { return data.getChildFile ("alice/local"); }
    juce::File collectionsDatabase() const { return account().getChildFile ("localCollections.db"); }

    juce::File itemDatabase (const juce::String& collection) const
    {
        return account().getChildFile ("collectionDbs").getChildFile (collection + ".db");
    }

    /** The live collections of the store: dashed uuid to name. */
    std::map<juce::String, juce::String> storedCollections() const
    {
        std::map<juce::String, juce::String> collections;

        for (const auto& row :
             readRows (collectionsDatabase(), "SELECT hex(id), name FROM Collection WHERE deleted = 0"))
            collections[juce::Uuid (row.upToFirstOccurrenceOf ("\t", false, false)).toDashedString()] =
                row.fromFirstOccurrenceOf ("\t", false, false);

        return collections;
    }

    /** The names of the files a collection's item database holds, sorted. */
    juce::StringArray itemNames (const juce::String& collection) const
    {
        auto names =
            readRows (itemDatabase (collection), "SELECT name FROM CLOUDITEMS WHERE isDirectory = 0");
        names.sort (false);
        return names;
    }

    /** Whether every demo collection has its row and a database with items in it. */
    bool collectionsArrived() const
    {
        const auto stored = storedCollections();

        for (const auto& [uuid, name] : demoCollections)
            if (stored.count (uuid) == 0 || itemNames (uuid).isEmpty())
                return false;

        return true;
    }

    /** The lines sonivault-search prints for the word over the database; empty when it failed. */
    static juce::StringArray search (const juce::File& database, const juce::String& word)
    {
        juce::ChildProcess tool;

        if (!tool.start (
                juce::StringArray{SV_SEARCH_PROGRAM, "--db", database.getFullPathName(), "--", word}))
            return {};

        const auto output = tool.readAllProcessOutput();

        if (!tool.waitForProcessToFinish (60000) || tool.getExitCode() != 0)
        {
            ADD_FAILURE() << "sonivault-search failed: " << output;
            return {};
        }

        return juce::StringArray::fromLines (output.trimEnd());
    }
};

TEST_F (CollectionsFirstSyncEndToEndTest,
        TheFirstSyncFillsTheStoreAndTheSearchFindsEachCollectionsItemsByName)
{
    auto app = start();
    ASSERT_TRUE (app->started());

    // The library, the collections and their items all come with the first synchronisation.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return collectionsArrived() || !app->isRunning(); }, 180000) &&
        collectionsArrived())
        << "the first sync did not fill the collections store";

    // Read once the program has quit, so that what it wrote last is in the files.
    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);

    EXPECT_EQ (storedCollections(), demoCollections) << "the account's collections, and no others";

    for (const auto& [uuid, name] : demoCollections)
    {
        SCOPED_TRACE (name);
        const auto names = itemNames (uuid);
        ASSERT_FALSE (names.isEmpty());

        // A word of one item's name finds that item in the collection's database.
        const auto item = names[0];
        const auto word = juce::StringArray::fromTokens (item, " ", "")[0];
        const auto lines = search (itemDatabase (uuid), word);
        EXPECT_TRUE (lines.contains (item)) << "\"" << word << "\" gave:\n" << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("found=")) << lines.joinIntoString ("\n");
    }
}
} // namespace collectionsfirstsync
