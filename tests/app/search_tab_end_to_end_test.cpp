// A search tab of the real program, driven from outside as a user would drive it: after the
// login, Shift+Ctrl+T opens a search over the store, a typed query fills the list from the
// stand-in service, and a click and the arrow keys choose what the player plays. What was played
// is read from the player's notices in the program's output; a picture of the screen is kept.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String auditionPrefix ("audition: ");
const juce::String playbackRequest ("AuditionPlayer::triggerPlayback");

/** Where the search box and the first row's name lie, from the window's top-left corner: the
    search box runs across the page's header, and the list starts below the source tabs and the
    column headings. The page's header keeps its height, so these hold for any window of at
    least this size.
*/
const juce::Point<int> searchBoxOffset{500, 110};
const juce::Point<int> firstRowNameOffset{520, 295};

/** The first row's STATE cell (its purchase button), from the window's top-left corner. */
const juce::Point<int> firstRowStateOffset{937, 302};

class SearchTabEndToEndTest : public SignedOutAppTest
{
protected:
    /** The player's notices so far, without their prefix, in the order it wrote them. */
    juce::StringArray auditionNotices() const
    {
        juce::StringArray notices;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith (auditionPrefix))
                notices.add (line.substring (auditionPrefix.length()).trim());

        return notices;
    }

    /** The names asked to play from the given notice on: each request is a triggerPlayback
        followed by the playCloudItem that names its item.
    */
    static juce::StringArray requestedNames (const juce::StringArray& notices, int from)
    {
        juce::StringArray names;

        for (int i = juce::jmax (0, from); i + 1 < notices.size(); ++i)
            if (notices[i] == playbackRequest && notices[i + 1].startsWith ("playCloudItem ["))
                names.add (notices[i + 1]
                               .fromFirstOccurrenceOf ("[", false, false)
                               .upToLastOccurrenceOf ("]", false, false));

        return names;
    }

    /** Sends the xdotool commands, then waits for the first playback request they cause and
        gives the name it played; empty when none came. The notice count before the commands
        is kept in mark, so that a later check can see everything the step caused.
    */
    juce::String playAfter (AppProcess& app, std::initializer_list<juce::StringArray> commands, int& mark,
                            bool sendAgainWhenLost = false)
    {
        mark = auditionNotices().size();
        juce::String name;
        const auto played = [&]
        {
            name = requestedNames (auditionNotices(), mark)[0];
            return name.isNotEmpty();
        };

        // A click that played nothing is sent again, as a user would; a key is not, as a second
        // one would move on a row further.
        if (sendAgainWhenLost)
        {
            if (const auto sent = svtest::sendUntil (app, commands, played); !sent)
                ADD_FAILURE() << sent.message();

            return name;
        }

        if (const auto sent = svtest::sendToAppWindow (app, commands); !sent)
        {
            ADD_FAILURE() << sent.message();
            return {};
        }

        waitFor (app, played);
        return name;
    }

    /** The area around a place of the window, on the screen: what a click there aims at. */
    juce::Rectangle<int> areaAround (juce::Point<int> offset, juce::Point<int> size = {240, 20}) const
    {
        return svtest::screenAreaOfWindow (window, {offset.x - 20, offset.y - size.y / 2, size.x, size.y});
    }

    /** A click at an offset from the window's top-left corner, as xdotool commands. */
    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        juce::StringArray command{"mousemove", "--sync", "--window", window};
        command.addArray ({juce::String (offset.x), juce::String (offset.y), "click", "1"});
        return command;
    }

    juce::String window;
};
} // namespace

TEST_F (SearchTabEndToEndTest, ShiftCtrlTOpensASearchWhoseRowsPlayOnClickAndArrowKeys)
{
    auto app = start();
    ASSERT_TRUE (app->started());

    ASSERT_TRUE (waitFor (*app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
    ASSERT_TRUE (logIn (*app));
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("StartupManager.log", "launched user interface") > 0; }))
        << "the browser never came up";

    // The browser's start-up queue opens its first pages, then notes the welcome windows, and a
    // timer tick (half a second) later brings the launch page to the front: a tab opened before
    // that would be covered.
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }))
        << "the browser's start-up never got to its welcome windows";
    svtest::pumpMessagesFor (1000);

    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (firstRowNameOffset) &&
                 geometry.withZeroOrigin().contains (searchBoxOffset))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";

    const auto searchesBefore = serviceLog.countPath ("/api/cloud_items/search.xml");
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}},
                                    [&] { return countLines ("alice/local/app.log", "url=sonivault://search") > 0; }))
        << "Shift+Ctrl+T opened no search tab";
    ASSERT_TRUE (
        waitFor (*app, [&] { return serviceLog.countPath ("/api/cloud_items/search.xml") > searchesBefore; }))
        << "the new tab never asked the store for items";

    // The service logs a request once it has sent the answer.
    const auto answeredSearches = [this]
    { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto answeredBeforeQuery = answeredSearches();
    const auto rowsBeforeQuery = svtest::captureScreenArea (areaAround (firstRowNameOffset));

    // The click waits for the search box to be drawn; sent again, the query replaces what the
    // box holds.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (searchBoxOffset, {400, 50})))
        << "no search box showed";
    ASSERT_TRUE (svtest::sendUntil (
        *app, {clickAt (searchBoxOffset), {"key", "ctrl+a"}, {"type", "kick"}, {"key", "Return"}},
        [&] { return answeredSearches() > answeredBeforeQuery; }))
        << "the typed query never reached the store";
    EXPECT_EQ (answeredSearches(), serviceLog.countPath ("/api/cloud_items/search.xml"))
        << "every search answered";

    // Nothing tells from outside when the answer is in the list: the click waits until the first
    // row is drawn, stays as it is and no longer shows what it showed before the query (unless
    // the query's first row is the same as before, which the wait gives a while to tell).
    const auto showsNewRow = [&] (const juce::Image& row)
    { return svtest::showsDetail (row) && !svtest::samePicture (row, rowsBeforeQuery); };

    if (!svtest::waitUntilAreaSettles (*app, areaAround (firstRowNameOffset), showsNewRow, 20000))
    {
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (firstRowNameOffset)))
            << "the query showed no rows";
    }

    int clickMark = 0, downMark = 0, upMark = 0, rightMark = 0;

    const auto first = playAfter (*app, {clickAt (firstRowNameOffset)}, clickMark, true);
    ASSERT_TRUE (first.contains ("Kick")) << "the click on row 1 played \"" << first << "\"";

    const auto second = playAfter (*app, {{"key", "Down"}}, downMark);
    ASSERT_TRUE (second.contains ("Kick")) << "Down played \"" << second << "\"";
    EXPECT_NE (second, first) << "Down plays the next row";

    const auto back = playAfter (*app, {{"key", "Up"}}, upMark);
    EXPECT_EQ (back, first) << "Up plays row 1 again";

    const auto replayed = playAfter (*app, {{"key", "Right"}}, rightMark);
    EXPECT_EQ (replayed, first) << "Right plays the last selected row again";

    // The picture shows the list with the query's rows; it also gives a late second request
    // time to show in the notices.
    const auto picture = svtest::captureScreen();
    ASSERT_TRUE (picture.isValid());
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto file = output.getChildFile ("search_tab.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    // Each step asked for one playback, and moving between single rows never cleared the player.
    const auto notices = auditionNotices();
    const auto slice = [&notices] (int from, int to)
    {
        juce::StringArray part;

        for (int i = from; i < juce::jmin (to, notices.size()); ++i)
            part.add (notices[i]);

        return part;
    };

    for (const auto& [step, from, to] : {std::tuple<const char*, int, int>{"click", clickMark, downMark},
                                         {"Down", downMark, upMark},
                                         {"Up", upMark, rightMark},
                                         {"Right", rightMark, notices.size()}})
    {
        SCOPED_TRACE (step);
        const auto part = slice (from, to);
        EXPECT_EQ (part.indexOf ("AuditionPlayer::clear"), -1) << part.joinIntoString (" | ");
        EXPECT_EQ (requestedNames (part, 0).size(), 1) << part.joinIntoString (" | ");
    }

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

TEST_F (SearchTabEndToEndTest, AnAddressHandedToASecondStartOpensItsSearchInTheRunningProgram)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));

    // As the desktop's link handler starts it: the program again, with the address. It hands the
    // address to the running instance and ends; the running browser opens the search.
    AppProcess second (data, assets, {"sonivault://search?text=kick"}, folder / "second.txt");
    ASSERT_TRUE (second.started());
    EXPECT_TRUE (second.waitForExit (60000));

    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "url_search_startup") > 0; }))
        << "the running program never followed the address";
    // Logged when the link is taken up, and again when its search opens.
    EXPECT_EQ (countLines ("alice/local/app.log", "url=sonivault://search?text=kick"), 2);
    EXPECT_EQ (countLines ("alice/local/app.log", "url_search_startup"), 1);
    EXPECT_TRUE (app->isRunning());
}

// What a store row offers is what the service's answer says: a loop sold alone has its price
// button, whose click buys it alone; a one-shot sold only with its pack has "BUY PACK", whose click
// asks the pack's price to offer the whole pack and buys nothing alone. Each query finds one row.
// Pictures of both rows are kept (search_tab_sold_alone.png, search_tab_pack_only.png).
TEST_F (SearchTabEndToEndTest, AStoreRowOffersAnItemSoldAloneAtItsPriceAndAPackOnlyItemsPack)
{
    // The demo account, signed in: it has points to spend.
    ASSERT_TRUE (serveTheDemoAccount (true));
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the browser did not start";
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }));
    svtest::closeNewsWindowOnceShown (*app);
    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());

    // Each query in a new search tab, of words that name no tag (the search box takes those as
    // tags).
    const auto searchFor = [&] (const char* words)
    {
        const auto tabs = countLines ("alice/local/app.log", "url=sonivault://search");
        ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}},
                                        [&] { return countLines ("alice/local/app.log", "url=sonivault://search") > tabs; }))
            << "Shift+Ctrl+T opened no search tab";

        const auto matchedOne = [this]
        {
            return serviceLog.count ([] (const std::string& line) { return line == "store search matched 1"; });
        };
        const auto before = matchedOne();
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (searchBoxOffset), {"type", words}, {"key", "Return"}}));
        ASSERT_TRUE (waitFor (*app, [&] { return matchedOne() > before; })) << words << " found no single item";
        svtest::pumpMessagesFor (2000);
    };

    // "Harbour House Snare D 123 Loop 02": sold alone, for 15 of the 1250 points.
    ASSERT_NO_FATAL_FAILURE (searchFor ("Harbour 123 02"));
    svtest::keepScreenPicture ("search_tab_sold_alone.png");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (firstRowStateOffset)}));
    EXPECT_TRUE (waitFor (*app, [&] { return countServiceRequests ("POST /api/shop/buy.xml 200") == 1; }))
        << "the row's price button bought nothing";

    // "Harbour House Pad E Shot 09": only with its pack, whose price the button asks for.
    ASSERT_NO_FATAL_FAILURE (searchFor ("Harbour Shot 09"));
    svtest::keepScreenPicture ("search_tab_pack_only.png");
    const auto pricesBefore = countServiceRequests ("GET /api/products/price.xml 200");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (firstRowStateOffset)}));
    EXPECT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/products/price.xml 200") > pricesBefore; }))
        << "BUY PACK never asked for the pack's price";
    svtest::pumpMessagesFor (1500);
    svtest::keepScreenPicture ("search_tab_pack_only_offer.png");
    EXPECT_EQ (countServiceRequests ("POST /api/shop/buy.xml"), 1) << "the pack-only item was bought alone";

    app->terminate();
    EXPECT_TRUE (app->waitForExit());
}
