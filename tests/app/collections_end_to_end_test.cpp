// The collections helper in the real program, driven from outside as a user would drive it: a
// result's item menu adds it to a new collection, a row's star marks it as a favourite, and the
// edit dialog of a collection opens through the running browser's helper. What the program did
// is read from the collections database and the collections' item databases it keeps in the
// account folder; pictures of the status strip's sentence and of the dialog are kept.

#include "app_window_driver.h"

#include <common/sv_scoped_environment.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sqlite3.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Where the first result row's name lies, from the window's top-left corner. */
const juce::Point<int> collectionsFirstRowOffset{520, 295};

/** Where the first row's FAVOURITE star lies, from the window's top-left corner. */
const juce::Point<int> starOffset{820, 304};

/** The rows of a read-only query of a database file, each row's columns joined by "|". */
juce::StringArray queryDatabase (const juce::File& file, const juce::String& sql,
                                 const juce::String& parameter = {})
{
    juce::StringArray rows;
    sqlite3* db = nullptr;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout (db, 2000);
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db, sql.toRawUTF8(), -1, &statement, nullptr) == SQLITE_OK)
        {
            if (sqlite3_bind_parameter_count (statement) > 0)
                sqlite3_bind_text (statement, 1, parameter.toRawUTF8(), -1, SQLITE_TRANSIENT);

            while (sqlite3_step (statement) == SQLITE_ROW)
            {
                juce::StringArray columns;

                for (int i = 0; i < sqlite3_column_count (statement); ++i)
                    columns.add (juce::String::fromUTF8 ((const char*)sqlite3_column_text (statement, i)));

                rows.add (columns.joinIntoString ("|"));
            }
        }

        sqlite3_finalize (statement);
    }

    sqlite3_close (db);
    return rows;
}

class CollectionsEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo account has collections of its own, a favourites list and a library of
        // catalogue items, which a new search tab shows.
        service.stop();
        ASSERT_TRUE (startService ([] (auto& options) { options.demoAccounts = {"alice"}; }));
        ASSERT_TRUE (storeLogin ("alice", password));
        ASSERT_TRUE (setAppOption ("last_search_subpage", "user"));
    }

    juce::File account() const { return data.getChildFile ("alice/local"); }
    juce::File collectionsDatabase() const { return account().getChildFile ("localCollections.db"); }

    /** The item database of a collection named by its id as the table stores it (hex). */
    juce::File collectionItems (const juce::String& hexId) const
    {
        return account()
            .getChildFile ("collectionDbs")
            .getChildFile (juce::Uuid (hexId).toDashedString() + ".db");
    }

    /** The names of the collection's items (its own root left out). */
    juce::StringArray itemNames (const juce::String& hexId) const
    {
        return queryDatabase (collectionItems (hexId),
                              "SELECT name FROM CLOUDITEMS WHERE parentuuid IS NOT NULL");
    }

    /** "hex id|name" of the user's collections whose name begins with the text. */
    juce::StringArray collectionsNamed (const juce::String& start) const
    {
        return queryDatabase (collectionsDatabase(),
                              "SELECT hex(id), name FROM collection WHERE deleted = 0 AND owned = 1 AND "
                              "substr(name, 1, length(?1)) = ?1",
                              start);
    }

    juce::String favouritesListId() const
    {
        return queryDatabase (collectionsDatabase(),
                              "SELECT hex(id) FROM collection WHERE userFavouritesList = 1")[0];
    }

    /** The names the player was asked to play, in order. */
    juce::StringArray playedNames() const
    {
        juce::StringArray names;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: playCloudItem ["))
                names.add (
                    line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));

        return names;
    }

    /** A visible window of the program with exactly this title; empty when none shows. */
    static juce::String findProgramWindow (AppProcess& app, const juce::String& title, int limitMs)
    {
        juce::String found;
        svtest::pumpMessagesUntil (
            [&]
            {
                const auto search =
                    svtest::runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                         juce::String (app.getPid()), "--name", "^" + title + "$"});
                found = search.exitCode == 0 ? search.output.upToFirstOccurrenceOf ("\n", false, false).trim()
                                             : juce::String();
                return found.isNotEmpty() || !app.isRunning();
            },
            limitMs);
        return found;
    }

    /** Closes the news window that each start shows, by its "CLOSE" button. */
    void closeNewsWindow (AppProcess& app)
    {
        const auto news = findProgramWindow (app, "Sonivault News", 30000);

        for (int attempt = 0; attempt < 5 && news.isNotEmpty(); ++attempt)
        {
            const auto size = svtest::getWindowGeometry (news);
            svtest::runXdotool ({"mousemove", "--sync", "--window", news, juce::String (size.getWidth() - 45),
                                 juce::String (size.getHeight() - 24), "click", "1"});

            if (svtest::pumpMessagesUntil (
                    [&] { return findProgramWindow (app, "Sonivault News", 0).isEmpty(); }, 6000))
                return;
        }
    }

    /** Takes a picture of the display and keeps it in the test output folder under the name. */
    void keepScreenshot (const juce::String& name)
    {
        const auto picture = svtest::captureScreen();
        EXPECT_TRUE (svtest::showsSomething (picture)) << name << ": the display is blank";
        const auto output = svtest::getTestOutputFolder();
        EXPECT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream))
            << name;
    }

    juce::StringArray clickAt (juce::Point<int> offset, int button) const
    {
        return {"mousemove",
                "--sync",
                "--window",
                window,
                juce::String (offset.x),
                juce::String (offset.y),
                "click",
                juce::String (button)};
    }

    juce::String window;
    const juce::File editorRequest{folder / "open-collection-editor"};
    const svtest::ScopedEnvironmentVariable editorHook{"SONIVAULT_TEST_OPEN_COLLECTION_EDITOR",
                                                       editorRequest.getFullPathName()};
};
} // namespace

TEST_F (CollectionsEndToEndTest, AResultGoesIntoANewCollectionAStarMarksAFavouriteAndTheEditDialogOpens)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0 && collectionsNamed ("").size() > 0; }))
        << "the browser did not start, or the demo collections never arrived";
    window = svtest::findAppWindow (*app);
    closeNewsWindow (*app);

    const auto existingNew = collectionsNamed ("New Collection #").size();
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+t"}}));
    svtest::pumpMessagesFor (2500);

    // A right-click selects and plays the row under it and opens the item menu, whose first
    // entry ("Add to collection") lies under the pointer and opens its submenu; Left goes back
    // to the menu, Right into the submenu at its first entry, "Add to New Collection".
    const auto playsBefore = playedNames().size();
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (collectionsFirstRowOffset, 3)}));
    ASSERT_TRUE (waitFor (*app, [&] { return playedNames().size() > playsBefore; }))
        << "the right-click selected no result";
    const auto itemName = playedNames()[playsBefore];

    for (auto* key : {"Left", "Right", "Return"})
    {
        svtest::pumpMessagesFor (400);
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", key}})) << key;
    }

    juce::String made;
    ASSERT_TRUE (
        waitFor (*app,
                 [&]
                 {
                     const auto rows = collectionsNamed ("New Collection #");

                     if (rows.size() <= existingNew)
                         return false;

                     for (const auto& row : rows)
                         if (itemNames (row.upToFirstOccurrenceOf ("|", false, false)).contains (itemName))
                             made = row;

                     return made.isNotEmpty();
                 }))
        << "no new collection holds " << itemName;

    // The sentence stays five seconds in the status strip.
    svtest::pumpMessagesFor (500);
    keepScreenshot ("collections_status_text");
    EXPECT_TRUE (made.fromFirstOccurrenceOf ("|", false, false).startsWith ("New Collection #")) << made;

    // The first row's star adds its item to the favourites list (or takes it out): the list
    // changes by one item. The new collection opened its own page in front of the results, so
    // a new search tab brings the results back first.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+t"}}));
    svtest::pumpMessagesFor (2500);
    const auto favourites = favouritesListId();
    ASSERT_TRUE (favourites.isNotEmpty());
    const auto favouritesBefore = itemNames (favourites);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (starOffset, 1)}));
    EXPECT_TRUE (waitFor (
        *app, [&] { return std::abs (itemNames (favourites).size() - favouritesBefore.size()) == 1; }))
        << "the star changed no favourite";
    svtest::pumpMessagesFor (800);
    keepScreenshot ("collections_favourite_star");

    // The running browser's helper opens the edit dialog of a collection; the pointer leaves
    // the star first, so that its tooltip covers nothing.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window, "600", "820"}}));
    ASSERT_TRUE (editorRequest.replaceWithText ("open"));
    svtest::pumpMessagesFor (2500);
    keepScreenshot ("collection_edit_dialog");
    EXPECT_TRUE (app->isRunning());
}
