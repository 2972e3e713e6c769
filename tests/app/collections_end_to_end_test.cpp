// The collections helper in the real program, driven from outside as a user would drive it: a
// result's item menu adds it to a new collection, a row's star marks it as a favourite, and a
// collection's page opens its edit dialog from the header's menu, which shows the collection's
// name and description and saves what is typed into them. What the program did is read from the
// collections database and the collections' item databases it keeps in the account folder;
// pictures of the status strip's sentence and of the dialog are kept.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include <sqlite3.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Where the first result row's name lies, from the window's top-left corner. */
const juce::Point<int> collectionsFirstRowOffset{520, 295};

/** Where the first row's FAVOURITE star lies, from the window's top-left corner. */
const juce::Point<int> starOffset{820, 304};

/** The demo account's private collection of its own, with a description. */
const juce::String demoDrums ("b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25");

/** Where a collection page's header menu ("...") lies, from the window's top-left corner. */
const juce::Point<int> headerMenuOffset{871, 133};

/** Where the edit dialog's description field and "save" lie, from the dialog's top-left corner. */
const juce::Point<int> descriptionFieldOffset{400, 260};
const juce::Point<int> saveButtonOffset{621, 350};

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
        ASSERT_TRUE (serveTheDemoAccount (true));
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

    /** Closes the news window that each start shows, so that it covers nothing. */
    void closeNewsWindow (AppProcess& app)
    {
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "the news window stayed open";
    }

    /** Where the first result row's name is drawn, on the screen. */
    juce::Rectangle<int> firstRowArea() const
    {
        return svtest::screenAreaOfWindow (
            window, {collectionsFirstRowOffset.x - 20, collectionsFirstRowOffset.y - 10, 240, 20});
    }

    /** Opens a new search tab and waits until its first row is drawn and stays as it is: a
        click before that lands on an empty list.
    */
    void openSearchTabWithRows (AppProcess& app)
    {
        const auto tabs = countLines ("alice/local/app.log", "url=sonivault://search");
        ASSERT_TRUE (svtest::sendUntil (app, {{"key", "ctrl+shift+t"}},
                                        [&] { return countLines ("alice/local/app.log", "url=sonivault://search") > tabs; }))
            << "Shift+Ctrl+T opened no search tab";
        ASSERT_TRUE (svtest::waitUntilAreaSettles (app, firstRowArea())) << "the search tab showed no rows";
    }

    /** Waits until an area of the main window (from its top-left corner) stays as it is, then
        until a menu's window shows after a click there.
    */
    ::testing::AssertionResult openMenuAt (AppProcess& app, juce::Point<int> offset, int button)
    {
        if (!svtest::waitUntilAreaSettles (
                app, svtest::screenAreaOfWindow (window, {offset.x - 30, offset.y - 10, 60, 20})))
            return ::testing::AssertionFailure() << "nothing settled under " << offset.toString();

        return svtest::sendUntil (app, {clickAt (offset, button)},
                                  [&] { return svtest::findProgramWindow (app, "menu", 0).isNotEmpty(); });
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

    /** "name|description" of a collection, named by its dashed id. */
    juce::String nameAndDescriptionOf (const juce::String& dashedId) const
    {
        return queryDatabase (collectionsDatabase(),
                              "SELECT name, description FROM collection WHERE hex(id) = ?1",
                              dashedId.removeCharacters ("-").toUpperCase())[0];
    }

    /** Hands an address to the running program through a second start, as a link a web
        browser opens, and waits until the program has followed it.
    */
    void follow (AppProcess& app, const juce::String& address)
    {
        AppProcess second (data, assets, {address}, folder / "second.txt");
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > 0; }))
            << "the running program never followed " << address;
    }

    /** Gives a window of the program the keyboard focus and runs the xdotool commands. */
    static ::testing::AssertionResult sendToWindow (const juce::String& target,
                                                    std::initializer_list<juce::StringArray> commands)
    {
        svtest::pumpMessagesFor (300);

        if (const auto focused = svtest::runXdotool ({"windowfocus", "--sync", target});
            !focused.finished || focused.exitCode != 0)
            return ::testing::AssertionFailure() << "xdotool windowfocus failed: " << focused.output;

        for (auto& command : commands)
            if (const auto sent = svtest::runXdotool (command); !sent.finished || sent.exitCode != 0)
                return ::testing::AssertionFailure()
                       << "xdotool " << command.joinIntoString (" ") << " failed: " << sent.output;

        return ::testing::AssertionSuccess();
    }

    /** What the program holds on the clipboard, read with xclip; empty when it holds nothing. */
    static juce::String readClipboard()
    {
        juce::ChildProcess xclip;

        if (!xclip.start (juce::StringArray{"xclip", "-o", "-selection", "clipboard"}))
            return {};

        const auto text = xclip.readAllProcessOutput();
        return xclip.waitForProcessToFinish (5000) && xclip.getExitCode() == 0 ? text : juce::String();
    }

    juce::String window;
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
    openSearchTabWithRows (*app);

    if (HasFatalFailure())
        return;

    // A right-click selects and plays the row under it and opens the item menu, whose first
    // entry ("Add to collection") lies under the pointer and opens its submenu; Left goes back
    // to the menu, Right into the submenu at its first entry, "Add to New Collection". The press
    // comes once the row shows the pointer over it, so that the list has seen where it is; one
    // that neither selected nor opened a menu is sent again, as a user would.
    const auto playsBefore = playedNames().size();
    bool selected = false;

    for (int attempt = 0; attempt < 3 && !selected; ++attempt)
    {
        const auto unhovered = svtest::captureScreenArea (firstRowArea());
        ASSERT_TRUE (svtest::sendToAppWindow (
            *app, {{"mousemove", "--sync", "--window", window, juce::String (collectionsFirstRowOffset.x),
                    juce::String (collectionsFirstRowOffset.y)}}));
        svtest::waitUntilAreaSettles (
            *app, firstRowArea(),
            [&] (const juce::Image& row) { return !svtest::samePicture (row, unhovered); }, 5000);
        ASSERT_EQ (svtest::runXdotool ({"click", "3"}).exitCode, 0);
        selected = svtest::pumpMessagesUntil (
                       [&] { return playedNames().size() > playsBefore || !app->isRunning(); }) &&
                   playedNames().size() > playsBefore;

        if (!selected && svtest::findProgramWindow (*app, "menu", 0).isNotEmpty())
            break;
    }

    if (!selected)
        keepScreenshot ("collections_right_click_lost");

    ASSERT_TRUE (selected) << "the right-click selected no result";
    const auto itemName = playedNames()[playsBefore];

    // The keys go to the menu once its window shows; the entry under the pointer opens its
    // submenu a moment later, which the first key leaves again.
    ASSERT_TRUE (svtest::waitForMenuWindow (*app).isNotEmpty()) << "the right-click opened no menu";

    for (auto* key : {"Left", "Right", "Return"})
    {
        svtest::pumpMessagesFor (300);
        ASSERT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;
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
    openSearchTabWithRows (*app);

    if (HasFatalFailure())
        return;

    const auto starArea = svtest::screenAreaOfWindow (window, {starOffset.x - 12, starOffset.y - 12, 24, 24});
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, starArea)) << "the first row shows no star";
    const auto favourites = favouritesListId();
    ASSERT_TRUE (favourites.isNotEmpty());
    const auto favouritesBefore = itemNames (favourites);
    const auto starBefore = svtest::captureScreenArea (starArea);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (starOffset, 1)}));
    EXPECT_TRUE (waitFor (
        *app, [&] { return std::abs (itemNames (favourites).size() - favouritesBefore.size()) == 1; }))
        << "the star changed no favourite";
    svtest::waitUntilAreaSettles (
        *app, starArea, [&] (const juce::Image& star) { return !svtest::samePicture (star, starBefore); },
        10000);
    keepScreenshot ("collections_favourite_star");

    // The demo collection's page, opened by its link: the header's menu opens the edit dialog
    // ("Edit Collection", its first entry), in a window of its own above the program's.
    const auto before = nameAndDescriptionOf (demoDrums);
    ASSERT_EQ (before, "Demo Drums|Kicks and snares for a start");
    follow (*app, "sonivault://collection/" + demoDrums);
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (window, {20, 100, 880, 200})))
        << "the collection's page showed nothing";
    keepScreenshot ("collection_page");
    ASSERT_TRUE (openMenuAt (*app, headerMenuOffset, 1)) << "the header's menu did not open";
    ASSERT_TRUE (svtest::waitForMenuWindow (*app).isNotEmpty()) << "the header's menu was never drawn";

    for (auto* key : {"Down", "Return"})
        ASSERT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;

    const auto dialog = findProgramWindow (*app, "Edit Collection", 20000);
    ASSERT_TRUE (dialog.isNotEmpty()) << "the header's menu opened no edit dialog";
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (dialog, {0, 0, 696, 400})))
        << "the edit dialog showed nothing";

    // It shows the collection: the name field has the focus with the name selected, so a copy
    // takes the name; the dialog's ground and its yellow "save" are where the window is.
    const auto place = svtest::getWindowGeometry (dialog);
    ASSERT_EQ (place.getWidth(), 696);
    ASSERT_EQ (place.getHeight(), 400);
    ASSERT_TRUE (sendToWindow (dialog, {{"key", "ctrl+c"}}));
    waitFor (*app, [&] { return readClipboard().isNotEmpty(); });
    EXPECT_EQ (readClipboard(), "Demo Drums") << "the name field holds the collection's name, selected";

    const auto picture = svtest::captureScreen();
    keepScreenshot ("collection_edit_dialog");
    EXPECT_EQ (picture.getPixelAt (place.getX() + 12, place.getY() + 150), juce::Colour (0xff3d454f))
        << "the dialog's ground";
    EXPECT_EQ (picture.getPixelAt (place.getX() + saveButtonOffset.x + 30, place.getY() + saveButtonOffset.y),
               juce::Colour (0xffffcf00))
        << "the save button";

    // Typing replaces the selected name; the description gets a few words at its end; "save"
    // stores both and closes the dialog.
    const auto inDialog = [&] (juce::Point<int> offset)
    {
        return juce::StringArray{
            "mousemove", "--sync", "--window", dialog, juce::String (offset.x), juce::String (offset.y),
            "click",     "1"};
    };
    ASSERT_TRUE (sendToWindow (dialog, {{"type", "Drum Basics"},
                                        inDialog (descriptionFieldOffset),
                                        {"key", "ctrl+End"},
                                        {"type", " and more"},
                                        inDialog (saveButtonOffset)}));

    EXPECT_TRUE (waitFor (
        *app, [&]
        { return nameAndDescriptionOf (demoDrums) == "Drum Basics|Kicks and snares for a start and more"; }))
        << "saved: " << nameAndDescriptionOf (demoDrums);
    EXPECT_TRUE (waitFor (*app, [&] { return findProgramWindow (*app, "Edit Collection", 0).isEmpty(); }))
        << "the dialog stayed open";
    EXPECT_TRUE (app->isRunning());
}
