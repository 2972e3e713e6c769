// The Collections dock in the real program, for the demo account: its "Collections" tab in the
// sidebar strip opens the dock with the account's collections after the "Create new
// collection..." card, the "Favourite Packs" tab shows the packs the service holds, a card's
// right click offers its menu, dragging a card over another shows the drop bar, and "Edit..."
// opens the edit dialog. Pictures of each step are kept; where the dock lies is read from the
// picture (the create card's grey square).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

namespace favouritesdock
{
using svtest::SignedOutAppTest;

/** The "Collections" tab of the sidebar strip (the second tab), from the window's top-left. */
const juce::Point<int> collectionsTabOffset{1170, 136};

const juce::Colour cardColour (0xff191c1f), createSquareColour (0xff424242), dialogColour (0xff3d454f);

/** One live collection of the store, as the dock orders them. */
struct StoredCollection
{
    juce::Uuid id;
    juce::String name;
    int position = 0;
    bool owned = false, favouritesList = false;
};

std::vector<StoredCollection> readCollections (const juce::File& database)
{
    std::vector<StoredCollection> rows;
    sqlite3* db = nullptr;

    if (database.existsAsFile() && sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db,
                                                    SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout (db, 5000);
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db,
                                "SELECT hex(id), name, position, owned, userFavouritesList FROM Collection "
                                "WHERE deleted = 0",
                                -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step (statement) == SQLITE_ROW)
            {
                StoredCollection row;
                row.id =
                    juce::Uuid (juce::String::fromUTF8 ((const char*)sqlite3_column_text (statement, 0)));
                row.name = juce::String::fromUTF8 ((const char*)sqlite3_column_text (statement, 1));
                row.position = sqlite3_column_int (statement, 2);
                row.owned = sqlite3_column_int (statement, 3) != 0;
                row.favouritesList = sqlite3_column_int (statement, 4) != 0;
                rows.push_back (row);
            }
        }

        sqlite3_finalize (statement);
    }

    sqlite3_close (db);
    std::sort (rows.begin(), rows.end(),
               [] (const StoredCollection& a, const StoredCollection& b)
               {
                   if (a.position != b.position)
                       return a.position < b.position;

                   if (a.name != b.name)
                       return a.name < b.name;

                   return a.id.toString() < b.id.toString();
               });
    return rows;
}

/** Where the dock's list lies on the screen: the top left of its first row, its width and the
    window's scale (screen pixels per component pixel), which the card's sizes follow.
*/
struct DockPlace
{
    juce::Point<int> listTopLeft;
    int width = 0;
    float scale = 1.0f;

    int scaled (float length) const { return juce::roundToInt (length * scale); }
    int rowHeight() const { return scaled (100.0f); }

    juce::Point<int> rowCentre (int row) const
    {
        return listTopLeft + juce::Point<int> (width / 2, row * rowHeight() + rowHeight() / 2);
    }

    juce::Rectangle<int> rowArea (int row) const
    {
        return {listTopLeft.x, listTopLeft.y + row * rowHeight() + scaled (5.0f), width,
                rowHeight() - scaled (5.0f)};
    }
};

/** Finds the create card's grey square in the window's picture (its top edge: the first run of
    its colour as long as the square's 75 pixels at a scale between 0.6 and 1.5), and from it the
    list and the window's scale.
*/
std::optional<DockPlace> findDock (const juce::Image& screen, juce::Rectangle<int> window)
{
    if (!screen.isValid())
        return {};

    std::optional<juce::Point<int>> squareTopLeft;
    int squareSide = 0;
    const auto right = juce::jmin (window.getRight(), screen.getWidth());

    for (int y = window.getY(); y < juce::jmin (window.getBottom(), screen.getHeight()) && !squareTopLeft;
         ++y)
    {
        int run = 0;

        for (int x = window.getX() + window.getWidth() / 3; x < right; ++x)
        {
            run = screen.getPixelAt (x, y) == createSquareColour ? run + 1 : 0;

            if (run >= 45 && run <= 112 &&
                (x + 1 >= right || screen.getPixelAt (x + 1, y) != createSquareColour))
            {
                squareTopLeft = juce::Point<int> (x + 1 - run, y);
                squareSide = run;
                break;
            }
        }
    }

    if (!squareTopLeft)
        return {};

    const juce::Rectangle<int> square (squareTopLeft->x, squareTopLeft->y, squareSide, squareSide);
    DockPlace place;
    place.scale = (float)squareSide / 75.0f;
    place.listTopLeft = square.getPosition() - juce::Point<int> (place.scaled (20.0f), place.scaled (15.0f));

    // The create card's top strip, above the square, runs to 10 pixels short of the list's edge.
    int cardRight = square.getRight();

    while (cardRight < screen.getWidth() &&
           screen.getPixelAt (cardRight, place.listTopLeft.y + place.scaled (10.0f)) == cardColour)
        ++cardRight;

    place.width = cardRight - place.listTopLeft.x + place.scaled (10.0f);
    return place;
}

int countColour (const juce::Image& screen, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (screen.getPixelAt (x, y) == colour)
                ++count;

    return count;
}

class FavouritesDockEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // A demo account has collections of its own, one it follows, a favourites list and
        // three favourite packs.
        ASSERT_TRUE (serveTheDemoAccount (false));
    }

    juce::File collectionsDatabase() const { return data.getChildFile ("alice/local/localCollections.db"); }

    /** Keeps a picture of the display in the test's output folder and gives it. */
    juce::Image keepPicture (const juce::String& name)
    {
        return svtest::keepScreenPicture ("favourites_dock_app_" + name + ".png");
    }

    juce::StringArray moveTo (juce::Point<int> screenPoint) const
    {
        return {"mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y)};
    }
};

TEST_F (FavouritesDockEndToEndTest, TheDockShowsTheDemoCollectionsAndPacksAndOffersTheirCommands)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));

    // The first synchronisation brings the four collections and the favourite packs.
    std::vector<StoredCollection> collections;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              collections = readCollections (collectionsDatabase());
                              return collections.size() == 4 &&
                                     countServiceRequests ("GET /api/products/favourites.xml 200") > 0;
                          }))
        << "the collections or the favourite packs never arrived (" << collections.size() << " collections)";

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (collectionsTabOffset))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";

    svtest::closeNewsWindowOnceShown (*app);

    // The pointer leaves the tab again, so that no tooltip covers the dock.
    // The collections: the create card, then one card per collection. A click on the tab that
    // opened nothing is sent again once the strip shows the tab.
    const auto away = geometry.getPosition() + juce::Point<int> (200, 600);
    std::optional<DockPlace> dock;
    juce::Image picture;
    const auto showsCards = [&]
    {
        picture = svtest::captureScreen();
        dock = findDock (picture, geometry);
        return dock.has_value() && countColour (picture, dock->rowArea (1), cardColour) > 3000;
    };
    EXPECT_TRUE (svtest::waitUntilAreaSettles (
        *app,
        svtest::screenAreaOfWindow (
            window, juce::Rectangle<int> (collectionsTabOffset, collectionsTabOffset).expanded (20, 8))))
        << "the sidebar strip's tab was not drawn";
    const auto cardsShown =
        svtest::sendUntil (*app,
                           {{"mousemove", "--sync", "--window", window, juce::String (collectionsTabOffset.x),
                             juce::String (collectionsTabOffset.y)},
                            {"click", "1"},
                            moveTo (away)},
                           showsCards) &&
        waitFor (*app, showsCards);

    if (!cardsShown)
        keepPicture ("no_dock");

    ASSERT_TRUE (cardsShown) << "the dock never showed its cards";

    // The covers load in the background: the picture is taken once the cards stay as they are.
    const auto cards = dock->rowArea (1).getUnion (dock->rowArea (4));
    const auto anything = [] (const juce::Image&) { return true; };
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, cards, anything)) << "the cards never stopped changing";
    picture = keepPicture ("collections");
    EXPECT_GT (dock->width, 150);

    for (int row = 1; row <= 4; ++row)
        EXPECT_GT (countColour (picture, dock->rowArea (row), cardColour), 3000) << "no card in row " << row;

    // A right click on an own collection offers its menu; Escape closes it.
    const auto ownIndex =
        (int)(std::find_if (collections.begin(), collections.end(),
                            [] (const StoredCollection& c) { return c.owned && !c.favouritesList; }) -
              collections.begin());
    ASSERT_LT (ownIndex, 4);
    const auto ownCard = dock->rowCentre (ownIndex + 1);

    // The menu opens at the pointer, to its right or, near the screen's edge, to its left.
    const auto menuPlace = [&] (juce::Point<int> pointer)
    { return juce::Rectangle<int> (pointer.x - 150, pointer.y - 10, 300, 150); };
    const auto waitForMenuAt = [&] (juce::Point<int> pointer, const juce::Image& without)
    {
        return svtest::waitUntilAreaSettles (*app, menuPlace (pointer),
                                             [&] (const juce::Image& shown)
                                             { return !svtest::samePicture (shown, without); });
    };
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (ownCard)}));
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, menuPlace (ownCard), anything));
    const auto withoutMenu = svtest::captureScreenArea (menuPlace (ownCard));
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"click", "3"}}));
    EXPECT_TRUE (waitForMenuAt (ownCard, withoutMenu)) << "no menu opened on the card";
    const auto menuPicture = keepPicture ("card_menu");
    EXPECT_NE (menuPicture.getClippedImage (geometry).getPixelAt (1, 1).getARGB(), 0u);
    const auto withMenu = svtest::captureScreenArea (menuPlace (ownCard));

    // Escape goes to the menu once it is drawn, without focusing the main window first.
    ASSERT_TRUE (svtest::waitForMenuWindow (*app).isNotEmpty()) << "the card's menu was never drawn";
    ASSERT_EQ (svtest::runXdotool ({"key", "Escape"}).exitCode, 0);
    EXPECT_TRUE (waitForMenuAt (ownCard, withMenu)) << "Escape left the menu open";

    // Dragging the third card over the upper half of the first shows the bar above the first.
    const auto third = dock->rowCentre (3),
               firstUpper = dock->rowCentre (1) - juce::Point<int> (0, dock->scaled (30.0f));
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (third),
                                                 {"mousedown", "1"},
                                                 moveTo (third + juce::Point<int> (0, -10)),
                                                 moveTo (third + juce::Point<int> (0, -60)),
                                                 moveTo (third + juce::Point<int> (0, -120)),
                                                 moveTo (firstUpper + juce::Point<int> (0, 10)),
                                                 moveTo (firstUpper)}));

    // The bar lies along the first card's top edge, under the dragged card's translucent
    // picture: it is much lighter than the cards and the background around it. The button is let
    // go once the bar shows (or the wait gives up).
    const juce::Rectangle<int> bar (dock->listTopLeft.x + dock->scaled (14.0f),
                                    dock->listTopLeft.y + dock->rowHeight() - 1,
                                    dock->width - dock->scaled (28.0f), 4);
    int lightPixels = 0;
    const auto showsBar = [&]
    {
        const auto shown = svtest::captureScreenArea (bar);
        lightPixels = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y).getBrightness() > 0.6f)
                    ++lightPixels;

        return lightPixels > bar.getWidth() / 2;
    };
    waitFor (*app, showsBar);
    keepPicture ("drop_bar");
    EXPECT_GT (lightPixels, bar.getWidth() / 2) << "no drop bar over the first card";
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"mouseup", "1"}}));

    // The dropped collection is the first now, in the store too.
    const auto dragged = collections[2].id;
    EXPECT_TRUE (
        waitFor (*app, [&] { return readCollections (collectionsDatabase()).front().id == dragged; }))
        << "the dragged collection did not become the first";

    // The packs tab: three packs, the newest first.
    const auto tabsWidth = dock->width - dock->scaled (22.0f);
    const juce::Point<int> packsTab (dock->listTopLeft.x + dock->scaled (10.0f) + tabsWidth * 3 / 4,
                                     dock->listTopLeft.y - dock->scaled (17.0f));
    const auto showsThreePacks = [&]
    {
        const auto shown = svtest::captureScreen();
        return countColour (shown, dock->rowArea (2), cardColour) > 2000 &&
               countColour (shown, dock->rowArea (3), cardColour) < 500;
    };
    EXPECT_TRUE (
        svtest::sendUntil (*app, {moveTo (packsTab), {"click", "1"}, moveTo (away)}, showsThreePacks))
        << "the packs tab showed no packs";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, cards, anything)) << "the cards never stopped changing";
    const auto packsPicture = keepPicture ("packs");

    for (int row = 0; row < 3; ++row)
        EXPECT_GT (countColour (packsPicture, dock->rowArea (row), cardColour), 2000)
            << "no pack card in row " << row;

    EXPECT_LT (countColour (packsPicture, dock->rowArea (3), cardColour), 500) << "a fourth pack card";

    // Back to the collections, where "Edit..." of an own collection's menu opens the edit dialog.
    const juce::Point<int> collectionsTab (dock->listTopLeft.x + dock->scaled (10.0f) + tabsWidth / 4,
                                           dock->listTopLeft.y - dock->scaled (17.0f));
    const auto ownNow = readCollections (collectionsDatabase());
    const auto ownNowIndex =
        (int)(std::find_if (ownNow.begin(), ownNow.end(),
                            [] (const StoredCollection& c) { return c.owned && !c.favouritesList; }) -
              ownNow.begin());
    EXPECT_TRUE (svtest::sendUntil (
        *app, {moveTo (collectionsTab), {"click", "1"}, moveTo (away)},
        [&] { return countColour (svtest::captureScreen(), dock->rowArea (4), cardColour) > 3000; }))
        << "the collections tab showed no collections again";
    const auto ownNowCard = dock->rowCentre (ownNowIndex + 1);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (ownNowCard)}));
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, menuPlace (ownNowCard), anything));
    const auto withoutSecondMenu = svtest::captureScreenArea (menuPlace (ownNowCard));
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"click", "3"}}));
    EXPECT_TRUE (waitForMenuAt (ownNowCard, withoutSecondMenu)) << "no menu opened on the card";

    // The keys count entries from the top only while none is lit: the menu lights the entry under
    // the pointer a moment after it opens, so the pointer leaves the menu, which then lights none.
    // They go to the menu as it is, without focusing the main window first.
    const auto menu = svtest::waitForMenuWindow (*app);
    ASSERT_TRUE (menu.isNotEmpty()) << "the card's menu was never drawn";
    const auto menuArea = svtest::getWindowGeometry (menu);
    ASSERT_FALSE (menuArea.contains (away));
    ASSERT_EQ (svtest::runXdotool (moveTo (away)).exitCode, 0);
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, menuArea, anything));

    for (auto* key : {"Down", "Down", "Return"})
        ASSERT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;
    waitFor (*app, [&] { return countColour (svtest::captureScreen(), geometry, dialogColour) > 20000; });
    const auto dialogPicture = keepPicture ("edit_dialog");

    // The entry reaches the browser's collections helper, which opens the dialog over the window.
    EXPECT_TRUE (waitFor (*app,
                          [&] { return countColour (svtest::captureScreen(), geometry, dialogColour) > 20000; }))
        << "\"Edit...\" reached no edit dialog (" << countColour (dialogPicture, geometry, dialogColour)
        << " pixels of its colour)";

    app->terminate();
    EXPECT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
} // namespace favouritesdock
