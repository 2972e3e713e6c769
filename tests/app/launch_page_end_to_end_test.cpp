// The "Search" tab's launch page in the real program, for the demo account: it is in front after
// the start; "Browse Packs" opens the packs grid over the stand-in's catalogue, whose filter
// narrows it and whose demo buttons play each pack's demo song; "Browse Collections" opens the
// collection search over the stand-in's collections, which fetches further pages as it scrolls,
// its first, large tile the user's favourites list with the default cover; every category button
// runs a search that finds sounds of the store, and a new results tab offers the audio filters'
// hint until it is understood. Where the buttons lie is read from the picture (the category
// squares' colours). Pictures of each step are kept (launch_page_*.png).

#include "app_window_driver.h"

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace launchpagetest
{
using svtest::SignedOutAppTest;

/** From the window's top-left corner: the "Search" tab, and the filter field of the packs grid's
    header (which keeps its height).
*/
const juce::Point<int> searchTabOffset{136, 71};
const juce::Point<int> packsFilterOffset{150, 201};

/** From the window's top-left corner: the inside of the collection grid's first, large tile's
    image (two columns and two rows of the grid).
*/
const juce::Rectangle<int> favouritesTileImage{40, 290, 300, 300};

/** From the window's top-left corner: the centre of the packs grid's first cover, and the step
    from one column to the next.
*/
const juce::Point<int> packsGridFirstCoverCentre{122, 373};
constexpr int packsGridColumnStep = 215;

/** A launch button's square, as the picture shows it: its fill is 78 pixels at scale 1 (the 80
    pixel square less its edge), and as high. Searched at a scale between 0.6 and 1.5.
*/
std::optional<juce::Rectangle<int>> findSquare (const juce::Image& screen, juce::Rectangle<int> window,
                                                juce::Colour colour)
{
    if (!screen.isValid())
        return {};

    const auto area = window.getIntersection (screen.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int run = 0;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            run = screen.getPixelAt (x, y) == colour ? run + 1 : 0;

            if (run >= 47 && run <= 117 && (x + 1 >= area.getRight() || screen.getPixelAt (x + 1, y) != colour))
            {
                const auto left = x + 1 - run;
                int height = 0;

                // Down its left edge: the icon in the middle breaks the fill.
                while (y + height < area.getBottom() && screen.getPixelAt (left + 1, y + height) == colour)
                    ++height;

                if (std::abs (height - run) <= 3)
                    return juce::Rectangle<int> (left, y, run, height);
            }
        }
    }

    return {};
}

/** Where the launch page's buttons lie: found from three category squares of colours no other
    button has (the first, "Bass"; the second, "Drums"; the ninth, "String"), which give the
    column step, the row step and the number of columns.
*/
struct LaunchGrid
{
    juce::Rectangle<int> first;
    int columnStep = 0, rowStep = 0, columns = 0;

    /** The centre of the square of the button at that place in the page's order. */
    juce::Point<int> centreOf (int index) const
    {
        return first.getCentre() + juce::Point<int> ((index % columns) * columnStep, (index / columns) * rowStep);
    }
};

std::optional<LaunchGrid> findLaunchGrid (const juce::Image& screen, juce::Rectangle<int> window)
{
    const auto bass = findSquare (screen, window, SvColours::launchPageIconBassBg);
    const auto drums = findSquare (screen, window, SvColours::launchPageIconRavuBg);
    const auto string = findSquare (screen, window, SvColours::launchPageIconStringBg);

    if (!bass || !drums || !string || drums->getX() <= bass->getX())
        return {};

    LaunchGrid grid;
    grid.first = *bass;
    grid.columnStep = drums->getX() - bass->getX();
    grid.rowStep = juce::roundToInt (165.0f * (float)bass->getWidth() / 78.0f);

    // "String" is the ninth button: in row r and column c, so a row holds (8 - c) / r buttons.
    const auto row = juce::roundToInt ((float)(string->getY() - bass->getY()) / (float)grid.rowStep);
    const auto column = juce::roundToInt ((float)(string->getX() - bass->getX()) / (float)grid.columnStep);

    if (row < 1 || column < 0 || (8 - column) % row != 0)
        return {};

    grid.columns = (8 - column) / row;
    return grid;
}

/** How many pixels of the area (every second one each way) are strongly coloured: the stand-in's
    covers, on the pages' grey. The default cover a tile shows until its cover has arrived is
    strongly coloured too, in the default artwork's colour: that is not counted.
*/
int countCoverPixels (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto artwork = SvColours::defaultArtworkFg;
    const auto farFromArtwork = [artwork] (juce::Colour c)
    {
        return std::abs (c.getRed() - artwork.getRed()) + std::abs (c.getGreen() - artwork.getGreen()) +
                   std::abs (c.getBlue() - artwork.getBlue()) >
               90;
    };

    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (const auto c = picture.getPixelAt (x, y);
                c.getSaturation() > 0.35f && c.getBrightness() > 0.3f && farFromArtwork (c))
                ++count;

    return count;
}

/** The audio filters' hint as drawn: a bubble of the dialog colour round its 400 by 200 panel
    (4.5 pixels more each way, corners rounded by 10), at the browser's scale, with an arrow out of
    one side. Found by the rows that cross it whole, wherever no text or button interrupts them:
    they share their left edge and their width (the arrow's rows reach further), and together keep
    the bubble's proportions less its corners. Text and buttons lie inside, so the bubble's centre
    is the panel's.
*/
struct DrawnHint
{
    static constexpr float bubbleWidth = 409.0f, bubbleHeight = 209.0f, cornerSize = 10.0f;

    juce::Rectangle<int> straightRows; // the rows the bubble's sides bound, between its corners

    /** Where a point of the 400 by 200 panel (from its top-left corner) lies on the display. */
    juce::Point<int> pointOf (juce::Point<float> inPanel) const
    {
        const auto scale = (float)straightRows.getWidth() / bubbleWidth;
        return straightRows.getCentre() +
               ((inPanel - juce::Point<float> (200.0f, 100.0f)) * scale).roundToInt();
    }

    /** The centres of its "GOT IT" (left) and "READ LATER" (right) buttons, 130 by 30 each. */
    juce::Point<int> gotIt() const { return pointOf ({75.0f, 175.0f}); }
    juce::Point<int> readLater() const { return pointOf ({325.0f, 175.0f}); }
};

std::optional<DrawnHint> findAudioFiltersHint (const juce::Image& screen)
{
    if (!screen.isValid())
        return {};

    // The bubble's fill, within a step of rounding where it crosses what lies below it.
    const auto fill = SvColours::dialogBg;
    const auto isFill = [&screen, fill] (int x, int y)
    {
        const auto c = screen.getPixelAt (x, y);
        return std::abs (c.getRed() - fill.getRed()) <= 2 && std::abs (c.getGreen() - fill.getGreen()) <= 2 &&
               std::abs (c.getBlue() - fill.getBlue()) <= 2;
    };

    std::map<int, std::map<int, std::vector<int>>> rowsByLeftAndWidth;

    for (int y = 0; y < screen.getHeight(); ++y)
    {
        for (int x = 0; x < screen.getWidth();)
        {
            int run = 0;

            while (x + run < screen.getWidth() && isFill (x + run, y))
                ++run;

            // At a scale from 0.6 to 1.5.
            if (run >= (int)(DrawnHint::bubbleWidth * 0.6f) && run <= (int)(DrawnHint::bubbleWidth * 1.5f))
                rowsByLeftAndWidth[x][run].push_back (y);

            x += juce::jmax (1, run);
        }
    }

    for (const auto& [left, byWidth] : rowsByLeftAndWidth)
    {
        // The width most rows share: the straight rows'.
        const auto common = std::max_element (byWidth.begin(), byWidth.end(),
                                              [] (const auto& a, const auto& b)
                                              { return a.second.size() < b.second.size(); });
        const auto width = common->first;
        const auto& ys = common->second;
        const juce::Rectangle<int> rows (left, ys.front(), width, ys.back() + 1 - ys.front());
        const auto expected =
            (float)width * (DrawnHint::bubbleHeight - 2.0f * DrawnHint::cornerSize) / DrawnHint::bubbleWidth;

        if (ys.size() >= 20 && std::abs ((float)rows.getHeight() - expected) <= expected * 0.1f)
            return DrawnHint{rows};
    }

    return {};
}

/** A click on one of the hint's buttons where the hint shows at the moment of the click: two
    pictures in a row must show it at one place.
*/
svtest::AimedCommands clickOnTheHint (bool gotIt)
{
    auto previous = std::make_shared<std::optional<juce::Rectangle<int>>>();

    return [gotIt, previous]() -> std::optional<std::vector<juce::StringArray>>
    {
        const auto hint = findAudioFiltersHint (svtest::captureScreen());
        const auto place = hint ? std::optional<juce::Rectangle<int>> (hint->straightRows) : std::nullopt;
        const auto settled = place && *previous == place;
        *previous = place;

        if (!settled)
            return std::nullopt;

        const auto point = gotIt ? hint->gotIt() : hint->readLater();
        return std::vector<juce::StringArray>{
            {"mousemove", "--sync", juce::String (point.x), juce::String (point.y), "click", "1"}};
    };
}

class LaunchPageEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // A demo account makes the service seed the other authors' public collections.
        ASSERT_TRUE (serveTheDemoAccount (false));
    }

    /** Keeps a picture of the display in the test's output folder and gives it. */
    juce::Image keepPicture (const juce::String& name)
    {
        return svtest::keepScreenPicture ("launch_page_" + name + ".png");
    }

    static juce::StringArray moveTo (juce::Point<int> screenPoint)
    {
        return {"mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y)};
    }

    /** Starts the program, signs it in until its welcome windows and, once its news window has
        gone, gives where the main window lies on the screen; an empty area, with the failure
        added, when a step failed.
    */
    juce::Rectangle<int> startAtTheLaunchPage (std::unique_ptr<AppProcess>& app)
    {
        app = start();

        if (!app->started())
        {
            ADD_FAILURE() << "the program did not start";
            return {};
        }

        if (const auto signedIn = signInUntilTheWelcomeWindows (*app); !signedIn)
        {
            ADD_FAILURE() << signedIn.message();
            return {};
        }

        const auto window = svtest::findAppWindow (*app);

        if (window.isEmpty())
        {
            ADD_FAILURE() << "the program showed no window";
            return {};
        }

        const auto geometry = svtest::getWindowGeometry (window);
        svtest::closeNewsWindowOnceShown (*app);
        return geometry;
    }

    /** A point of the window away from the launch page's buttons, whose squares grow under the
        pointer.
    */
    static juce::Point<int> awayFromTheButtons (juce::Rectangle<int> geometry)
    {
        return geometry.getPosition() + juce::Point<int> (20, geometry.getHeight() - 20);
    }

    /** Waits until the launch page's buttons show at the same place in two pictures in a row (the
        page recentres while a status panel below it opens or closes, and a click at where a
        button was a moment before is lost); gives them, and the last picture taken.
    */
    std::optional<LaunchGrid> waitForSettledButtons (AppProcess& app, juce::Rectangle<int> geometry,
                                                     juce::Image* picture = nullptr)
    {
        std::optional<LaunchGrid> buttons, previous;
        juce::Image shown;
        const auto settled = waitFor (app,
                                      [&]
                                      {
                                          previous = buttons;
                                          shown = svtest::captureScreen();
                                          buttons = findLaunchGrid (shown, geometry);
                                          return buttons && previous && buttons->first == previous->first;
                                      });

        if (picture != nullptr)
            *picture = shown;

        return settled ? buttons : std::nullopt;
    }

    /** A click on the button at that place in the page's order, aimed at where the page shows it
        at the moment of the click: the page centres its buttons, and they move whenever a status
        panel below the page opens or closes. The buttons count as found once two pictures in a
        row show them at the same place. The pointer then moves away, as the squares grow under it.
    */
    static svtest::AimedCommands clickOnButton (juce::Rectangle<int> geometry, int index)
    {
        auto previous = std::make_shared<std::optional<LaunchGrid>>();

        return [geometry, index, previous]() -> std::optional<std::vector<juce::StringArray>>
        {
            const auto buttons = findLaunchGrid (svtest::captureScreen(), geometry);
            const auto settled = buttons && *previous && (*previous)->first == buttons->first;
            *previous = buttons;

            if (!settled)
                return std::nullopt;

            return std::vector<juce::StringArray>{
                moveTo (buttons->centreOf (index)), {"click", "1"}, moveTo (awayFromTheButtons (geometry))};
        };
    }

    /** Where the tab bar lies on the screen, from the "Search" tab rightwards. */
    static juce::Rectangle<int> tabBarArea (juce::Rectangle<int> geometry)
    {
        const auto tab = geometry.getPosition() + searchTabOffset;
        return {tab.x - 60, tab.y - 10, juce::jmin (600, geometry.getRight() - (tab.x - 60)), 20};
    }

    /** Clicks the "Search" tab once the tab bar shows it and stays as it is, until the launch page
        shows its buttons: a click while the tab bar is still changing (a tab just closed) can
        land on the tab that was there.
    */
    std::optional<LaunchGrid> clickTheSearchTab (AppProcess& app, juce::Rectangle<int> geometry)
    {
        if (!svtest::waitUntilAreaSettles (app, tabBarArea (geometry)))
        {
            ADD_FAILURE() << "the tab bar never settled";
            return {};
        }

        const auto away = awayFromTheButtons (geometry);

        if (const auto clicked = svtest::sendUntil (
                app, {moveTo (geometry.getPosition() + searchTabOffset), {"click", "1"}, moveTo (away)},
                [&] { return findLaunchGrid (svtest::captureScreen(), geometry).has_value(); });
            !clicked)
        {
            ADD_FAILURE() << "the \"Search\" tab did not come to the front: " << clicked.message();
            return {};
        }

        return waitForSettledButtons (app, geometry);
    }

    /** How many navigations to the address the program logged. */
    int countNavigations (const juce::String& address) const
    {
        return countLines ("alice/local/app.log", "url=" + address);
    }

    /** The audition player's notices so far, without their prefix, in the order it wrote them. */
    juce::StringArray auditionNotices() const
    {
        const juce::String prefix ("audition: ");
        juce::StringArray notices;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith (prefix))
                notices.add (line.substring (prefix.length()).trim());

        return notices;
    }

    /** What the store searches the service answered found, in order (its "store search matched"
        lines).
    */
    std::vector<int> storeSearchMatches() const
    {
        static const std::string prefix = "store search matched ";
        std::vector<int> matches;

        for (const auto& line : serviceLog.getLines())
            if (line.rfind (prefix, 0) == 0)
                matches.push_back (std::atoi (line.c_str() + prefix.size()));

        return matches;
    }
};
} // namespace launchpagetest

using launchpagetest::LaunchPageEndToEndTest;

TEST_F (LaunchPageEndToEndTest, BrowseButtonsOpenThePacksAndCollectionsAndACategoryRunsItsSearch)
{
    using namespace launchpagetest;

    std::unique_ptr<AppProcess> app;
    const auto geometry = startAtTheLaunchPage (app);
    ASSERT_FALSE (geometry.isEmpty());

    // The launch page is in front: its category squares are on the screen. The pointer stays
    // away from the buttons, whose squares grow under it.
    const auto away = awayFromTheButtons (geometry);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (away)}));
    juce::Image picture;
    auto buttons = waitForSettledButtons (*app, geometry, &picture);
    keepPicture ("search");
    ASSERT_TRUE (buttons) << "the launch page's buttons are not on the screen";

    // "Browse Packs" (the thirteenth button) opens the packs grid over the catalogue, each tile
    // loading its cover from the service.
    const auto coversBefore = countServiceRequests ("GET /images/products/");
    ASSERT_TRUE (svtest::sendUntil (*app, clickOnButton (geometry, 12),
                                    [&] { return countNavigations ("sonivault://products") > 0; }))
        << "\"Browse Packs\" followed no address";
    EXPECT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /images/products/") >= coversBefore + 4; }))
        << "the pack tiles did not load their covers";

    // The grid below the page's header, left of the sidebar strip: the covers are squares of
    // strong colours (the stand-in draws them) over the page's grey. They arrive one by one (the
    // grid may lay out again in between), so the test waits for most of the visible tiles' covers,
    // not for the first few, before it compares the filtered grid with it.
    const auto grid = geometry.withTrimmedTop (260).withTrimmedBottom (120).withTrimmedRight (130);
    int allPacks = 0;
    EXPECT_TRUE (waitFor (*app,
                          [&]
                          {
                              picture = svtest::captureScreen();
                              allPacks = countCoverPixels (picture, grid);
                              return allPacks > 50000;
                          }))
        << "no covers in the packs grid (" << allPacks << " coloured pixels)";
    keepPicture ("packs");

    // A word in the filter and Return narrow the grid to the two packs with "Tape" in their title.
    // The click goes into the filter once the header shows it and stays as it is. On a busy
    // display the click can still come before the field takes keys: the word is typed again
    // (over what the field holds) until the grid narrows.
    const auto filter = geometry.getPosition() + packsFilterOffset;
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, {filter.x - 100, filter.y - 12, 300, 24}))
        << "the packs grid's header showed no filter";
    int tapePacks = 0;
    bool narrowed = false;

    for (int attempt = 0; attempt < 3 && !narrowed; ++attempt)
    {
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (filter),
                                                     {"click", "1"},
                                                     {"key", "ctrl+a"},
                                                     {"type", "Tape"},
                                                     {"key", "Return"},
                                                     moveTo (away)}));
        narrowed = svtest::pumpMessagesUntil (
            [&]
            {
                picture = svtest::captureScreen();
                tapePacks = countCoverPixels (picture, grid);
                return (tapePacks > 0 && tapePacks < allPacks / 2) || !app->isRunning();
            },
            20000) && app->isRunning();
    }

    EXPECT_TRUE (narrowed) << "the filter did not narrow the grid (" << tapePacks << " of " << allPacks
                           << " coloured pixels)";
    keepPicture ("packs_filtered");

    // Back on the "Search" tab, "Browse Collections" (the fourteenth button) opens the collection
    // search, which asks the service for its first page and loads the covers of the tiles.
    const auto isCover = [] (const std::string& line)
    { return line.rfind ("GET /api/collections/", 0) == 0 && line.find ("/image.jpg 200") != std::string::npos; };
    ASSERT_TRUE (clickTheSearchTab (*app, geometry));
    keepPicture ("search_again");
    const auto collectionsOpened = [&] { return countNavigations ("sonivault://collections") > 0; };
    ASSERT_TRUE (svtest::sendUntil (*app, clickOnButton (geometry, 13), collectionsOpened));
    ASSERT_TRUE (waitFor (*app, collectionsOpened)) << "\"Browse Collections\" followed no address";
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /api/collections/search.xml 200") > 0; }))
        << "the collections were never searched";
    EXPECT_TRUE (waitFor (*app, [&] { return serviceLog.count (isCover) >= 8; }))
        << "the collection tiles did not load their covers";

    // The first, large tile is the user's favourites list, which has no cover of its own: its
    // image box shows the default cover (the artwork's two flat colours), not the page's ground.
    // The grid is compared with the scrolled one below once it stays as it is.
    const auto favouritesImage = favouritesTileImage + geometry.getPosition();
    const auto countDefaultCoverPixels = [&] (const juce::Image& shown)
    {
        int count = 0;

        for (int y = 0; y < shown.getHeight(); y += 2)
            for (int x = 0; x < shown.getWidth(); x += 2)
                if (const auto c = shown.getPixelAt (x, y);
                    c == SvColours::defaultArtworkBg || c == SvColours::defaultArtworkFg)
                    ++count;

        return count;
    };
    const auto showsTheDefaultCover = [&] (const juce::Image& shown)
    {
        return countDefaultCoverPixels (shown) >
               favouritesImage.getWidth() * favouritesImage.getHeight() / 4 / 2;
    };
    svtest::waitUntilAreaSettles (*app, favouritesImage, showsTheDefaultCover, 20000);
    svtest::waitUntilAreaSettles (*app, grid);
    const auto collections = keepPicture ("collections");
    EXPECT_TRUE (showsTheDefaultCover (collections.getClippedImage (favouritesImage)))
        << "the favourites tile shows no cover";

    // The wheel scrolls the grid down to its last results; every page the search asked for on
    // the way was answered.
    const auto gridBefore = collections.getClippedImage (grid);
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {moveTo (grid.getCentre()), {"click", "--repeat", "12", "--delay", "80", "5"}}));
    svtest::waitUntilAreaSettles (
        *app, grid, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, gridBefore); },
        20000);
    const auto scrolled = keepPicture ("collections_scrolled");
    EXPECT_TRUE (waitFor (*app,
                          [&]
                          {
                              return countServiceRequests ("GET /api/collections/search.xml 200") ==
                                     serviceLog.countPath ("/api/collections/search.xml");
                          }))
        << countServiceRequests ("GET /api/collections/search.xml 200") << " of "
        << serviceLog.countPath ("/api/collections/search.xml") << " pages of the search answered";

    int changed = 0;

    for (int y = grid.getY(); y < grid.getBottom(); y += 2)
        for (int x = grid.getX(); x < grid.getRight(); x += 2)
            if (collections.getPixelAt (x, y) != scrolled.getPixelAt (x, y))
                ++changed;

    EXPECT_GT (changed, grid.getWidth() * grid.getHeight() / 40) << "the grid did not scroll";

    // "Bass" puts its instrument into the browser's query, which opens a search of the store.
    const auto searchesBefore = countServiceRequests ("POST /api/cloud_items/search.xml 200");
    const auto navigationsBefore = countNavigations ("sonivault://search");
    buttons = clickTheSearchTab (*app, geometry);
    ASSERT_TRUE (buttons) << "the \"Search\" tab did not come to the front again";
    EXPECT_TRUE (svtest::sendUntil (*app, clickOnButton (geometry, 0),
                                    [&] { return countNavigations ("sonivault://search") > navigationsBefore; }))
        << "\"Bass\" opened no search";
    EXPECT_TRUE (waitFor (
        *app, [&] { return countServiceRequests ("POST /api/cloud_items/search.xml 200") > searchesBefore; }))
        << "the search never reached the store";
    svtest::pumpMessagesFor (1500);
    keepPicture ("bass_search");

    app->terminate();
    EXPECT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

// A newcomer's first click: each category button of the launch page, one after the other, runs
// a search of the store that finds sounds (the service's answer is read from its log) in a tab
// of its own, which is closed again to go back to the launch page for the next one. A picture of
// each search is kept (launch_page_category_<n>.png).
TEST_F (LaunchPageEndToEndTest, EveryCategoryButtonFindsSoundsInTheStore)
{
    using namespace launchpagetest;

    std::unique_ptr<AppProcess> app;
    const auto geometry = startAtTheLaunchPage (app);
    ASSERT_FALSE (geometry.isEmpty());
    const auto away = awayFromTheButtons (geometry);

    const char* const categories[] = {"Bass",     "Drums",   "Percussion", "Guitar",         "Synth",  "Vocal",
                                      "Keyboard", "Effects", "String",     "Wind and Brass", "Mallet", "Mixed"};

    for (int index = 0; index < (int)std::size (categories); ++index)
    {
        SCOPED_TRACE (categories[index]);

        // On a busy display a click can go by before the button takes it: it is sent again
        // when it ran no search, aimed at where the button is then.
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (away)}));
        const auto searchesBefore = storeSearchMatches().size();
        ASSERT_TRUE (svtest::sendUntil (*app, clickOnButton (geometry, index),
                                        [&] { return storeSearchMatches().size() > searchesBefore; }))
            << "the button ran no search of the store";
        EXPECT_GT (storeSearchMatches().back(), 0) << "the store found nothing";

        // The search opened a tab of its own, in front (the tab bar changes as it comes): closed,
        // and the "Search" tab shows the launch page again for the next button. Each key and click
        // waits until the tab bar shows what it acts on.
        svtest::waitUntilAreaSettles (*app, geometry.withTrimmedTop (120));
        keepPicture ("category_" + juce::String (index));
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, tabBarArea (geometry)));
        const auto withTheSearchsTab = svtest::captureScreenArea (tabBarArea (geometry));
        // A key lost on a busy display is sent again, once the window is still and the tab
        // still there.
        ASSERT_TRUE (svtest::sendUntil (
            *app, {{"key", "ctrl+w"}},
            [&] { return !svtest::samePicture (svtest::captureScreenArea (tabBarArea (geometry)), withTheSearchsTab); }))
            << "ctrl+w closed no tab";
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, tabBarArea (geometry)));
        ASSERT_TRUE (clickTheSearchTab (*app, geometry));
    }

    app->terminate();
    EXPECT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

// The packs grid's demo buttons: over a pack's cover, "Play pack demo" plays the pack's demo song,
// which the stand-in serves; the audition player plays it, for each of the first three packs.
// Pictures of the grid with the button shown and of each song playing are kept
// (launch_page_pack_demo_<n>.png).
TEST_F (LaunchPageEndToEndTest, APacksDemoButtonInThePacksGridPlaysItsDemoSong)
{
    using namespace launchpagetest;

    std::unique_ptr<AppProcess> app;
    const auto geometry = startAtTheLaunchPage (app);
    ASSERT_FALSE (geometry.isEmpty());
    const auto away = awayFromTheButtons (geometry);

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (away)}));

    // "Browse Packs" opens the grid; its covers come from the service.
    const auto coversBefore = countServiceRequests ("GET /images/products/");
    const auto packsOpenedBefore = countNavigations ("sonivault://products");
    ASSERT_TRUE (svtest::sendUntil (*app, clickOnButton (geometry, 12),
                                    [&] { return countNavigations ("sonivault://products") > packsOpenedBefore; }))
        << "\"Browse Packs\" followed no address";
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /images/products/") >= coversBefore + 4; }))
        << "the pack tiles did not load their covers";

    // The covers the pointer goes over are drawn and stay as they are.
    const auto coverArea = [&] (int tile)
    {
        const auto centre = geometry.getPosition() + packsGridFirstCoverCentre +
                            juce::Point<int> (tile * packsGridColumnStep, 0);
        return juce::Rectangle<int> (centre.x - 60, centre.y - 40, 120, 80);
    };
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, coverArea (0).getUnion (coverArea (2))))
        << "the packs grid showed no covers";
    keepPicture ("pack_demo_grid");

    for (int tile = 0; tile < 3; ++tile)
    {
        SCOPED_TRACE (tile);
        const auto cover = geometry.getPosition() + packsGridFirstCoverCentre + juce::Point<int> (tile * packsGridColumnStep, 0);
        const auto noticesBefore = auditionNotices().size();

        // The buttons show while the pointer is over the cover; the demo one is right of the
        // pack one. It is clicked once they are drawn.
        const auto unhovered = svtest::captureScreenArea (coverArea (tile));
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (cover)}));
        EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, coverArea (tile),
                                                   [&] (const juce::Image& shown)
                                                   { return !svtest::samePicture (shown, unhovered); }))
            << "the cover showed no buttons under the pointer";
        keepPicture ("pack_demo_" + juce::String (tile) + "_buttons");
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (cover + juce::Point<int> (33, 0)), {"click", "1"}}));

        juce::String played;
        EXPECT_TRUE (waitFor (*app,
                              [&]
                              {
                                  const auto notices = auditionNotices();

                                  for (int i = noticesBefore; i < notices.size(); ++i)
                                      if (notices[i].startsWith ("playUrl ") && notices[i].contains ("/audio/demo-songs/"))
                                          played = notices[i];

                                  return played.isNotEmpty();
                              }))
            << "the demo button played nothing: " << auditionNotices().joinIntoString ("\n");
        EXPECT_TRUE (waitFor (*app,
                              [&]
                              {
                                  const auto notices = auditionNotices();

                                  for (int i = noticesBefore; i < notices.size(); ++i)
                                      if (notices[i] == "lightweight player playing")
                                          return true;

                                  return false;
                              }))
            << "the demo song never played";
        keepPicture ("pack_demo_" + juce::String (tile));
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (away)}));
    }

    EXPECT_GE (countServiceRequests ("GET /audio/demo-songs/"), 3);
    EXPECT_EQ (countLines ("alice/local/app.log", "preview not played"), 0);

    app->terminate();
    EXPECT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

// A newcomer who has understood the suggested tags' hint, but not yet seen the audio filters':
// each new results tab offers it at the Audio Filters dock, which opens beside it. A category
// button's search offers it, and so does Shift+Ctrl+T's tab (logged as a visit of the search page
// as the button's is); "READ LATER" lets it come again, "GOT IT" ends it, and the program keeps
// that. Pictures of both hints are kept (launch_page_audio_filters_hint_<n>.png).
TEST_F (LaunchPageEndToEndTest, ANewResultsTabOffersTheAudioFiltersHintUntilItIsUnderstood)
{
    using namespace launchpagetest;

    ASSERT_TRUE (setAppOption ("optionHasShownHelpDialogAudioFilters", "0"));
    std::unique_ptr<AppProcess> app;
    const auto geometry = startAtTheLaunchPage (app);
    ASSERT_FALSE (geometry.isEmpty());
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (awayFromTheButtons (geometry))}));
    ASSERT_TRUE (waitForSettledButtons (*app, geometry)) << "the launch page's buttons are not on the screen";
    EXPECT_FALSE (findAudioFiltersHint (svtest::captureScreen())) << "a hint before any search";

    const auto tabVisits = [this]
    { return countLines ("alice/local/app.log", "additional_data=fake_url_search_startup"); };
    const auto sliderPixels = [&geometry]
    {
        const auto screen = svtest::captureScreen();
        const auto area = geometry.getIntersection (screen.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += screen.getPixelAt (x, y) == SvColours::attribSidebarFaderTrackHighlight ? 1 : 0;

        return count;
    };

    // Shown until its button is clicked, aimed at where it is then.
    const auto answer = [&] (bool gotIt)
    {
        return svtest::sendUntil (*app, clickOnTheHint (gotIt),
                                  [] { return !findAudioFiltersHint (svtest::captureScreen()); });
    };

    const std::function<::testing::AssertionResult()> opens[] = {
        [&] // "Bass" puts its instrument into the browser's query
        {
            const auto before = tabVisits();
            return svtest::sendUntil (*app, clickOnButton (geometry, 0),
                                      [&] { return tabVisits() > before; });
        },
        [&]
        {
            const auto before = tabVisits();
            return svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}}, [&] { return tabVisits() > before; });
        }};

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i == 0 ? "a category button" : "Shift+Ctrl+T");
        ASSERT_TRUE (opens[i]()) << "no new results tab";
        std::optional<DrawnHint> hint;
        EXPECT_TRUE (waitFor (
            *app, [&] { return (hint = findAudioFiltersHint (svtest::captureScreen())).has_value(); }))
            << "the new tab offered no audio filters hint";
        EXPECT_TRUE (waitFor (*app, [&] { return sliderPixels() > 2 * 60 * 4; }))
            << "the Audio Filters dock did not open";
        keepPicture ("audio_filters_hint_" + juce::String (i));

        if (hint)
        {
            EXPECT_TRUE (geometry.contains (hint->straightRows)) << hint->straightRows.toString();
        }

        ASSERT_TRUE (answer (i == 1)) << (i == 0 ? "READ LATER" : "GOT IT") << " did not close the hint";
    }

    const auto visits = svtest::readLines (data.getChildFile ("alice/local/app.log"));
    int searchPageVisits = 0;

    for (const auto& line : visits)
        if (line.contains ("message=navigation;; url=sonivault://search;; ") &&
            line.contains (";; source_description=searchQueryChanged;; user_action_count=") &&
            line.trimEnd().endsWith (";; additional_data=fake_url_search_startup"))
            ++searchPageVisits;

    EXPECT_EQ (searchPageVisits, 2)
        << "the button's and the shortcut's tabs, each a visit of the search page";

    // Understood: the next tab offers nothing. It is in front once its searches were answered and
    // its page stays as it is.
    const auto searchesBefore = countServiceRequests ("POST /api/cloud_items/search.xml 200");
    ASSERT_TRUE (opens[1]()) << "no third results tab";
    EXPECT_TRUE (
        waitFor (*app, [&]
                 { return countServiceRequests ("POST /api/cloud_items/search.xml 200") > searchesBefore; }));
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, geometry, [] (const juce::Image&) { return true; }));
    EXPECT_FALSE (findAudioFiltersHint (svtest::captureScreen())) << "the understood hint came again";
    keepPicture ("audio_filters_hint_understood");

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    const auto options = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (options, nullptr);
    EXPECT_TRUE (options->getBoolAttribute ("optionHasShownHelpDialogAudioFilters")) << options->toString();
}
