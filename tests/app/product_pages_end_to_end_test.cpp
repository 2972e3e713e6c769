// The product and collection pages of the real program, opened by their addresses as links handed
// to a second start: a pack's page downloaded from the stand-in in its normal, expanded and
// compact forms, its cover's demo button playing the pack's demo song, a tag of its tag bar
// filtering the list, and the demo account's public
// collection with items of its own under the yellow banner; what a pack's page sells (a loop
// alone, a one-shot only with its pack); and the column only the favourites page shows. Pictures
// of each are kept (product_page_*.png in the test output folder).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace productpagestest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String sharedCollection ("c2a95f38-7e16-4b0d-9c43-8f5e21a6d047");

class ProductPagesEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo account: its public collection "Low End" holds two items of its own.
        ASSERT_TRUE (serveTheDemoAccount (true));
    }

    /** Closes the news window that each start shows, so that it covers nothing. */
    void closeNewsWindow (AppProcess& app)
    {
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "the news window stayed open";
    }

    /** An area of the main window (from its top-left corner) on the screen. */
    juce::Rectangle<int> areaOfWindow (juce::Rectangle<int> inWindow) const
    {
        return svtest::screenAreaOfWindow (window, inWindow);
    }

    /** The page below the tab bar, on the screen. */
    juce::Rectangle<int> pageArea() const
    {
        const auto frame = svtest::getWindowGeometry (window);
        return areaOfWindow ({0, 100, frame.getWidth(), juce::jmax (0, frame.getHeight() - 100)});
    }

    /** Waits until the page stays as it is from one picture to the next: a page still laying out
        or loading its pictures does not.
    */
    bool waitForThePageToSettle (AppProcess& app,
                                 const std::function<bool (const juce::Image&)>& shows = svtest::showsDetail)
    {
        return svtest::waitUntilAreaSettles (app, pageArea(), shows);
    }

    /** Hands the address to the running program through a second start. */
    void follow (AppProcess& app, const juce::String& address, const juce::String& runName)
    {
        AppProcess second (data, assets, {address}, folder / (runName + "_second.txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > 0; }))
            << runName << ": the running program never followed " << address;
    }

    /** Starts the program, which signs in with the stored login, and opens the demo pack's page
        (104) through a second start, once the page has downloaded the pack and stays as it is.
    */
    void startAtThePacksPage (std::unique_ptr<AppProcess>& app)
    {
        app = start();
        ASSERT_TRUE (app->started());
        ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the browser did not start";
        closeNewsWindow (*app);
        window = svtest::findAppWindow (*app);
        ASSERT_TRUE (window.isNotEmpty());

        follow (*app, "sonivault://product/104", "product");
        ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/products/104.xml 200") > 0; }))
            << "the page never downloaded the pack";
        ASSERT_TRUE (waitForThePageToSettle (*app)) << "the pack's page showed nothing";
    }

    /** Takes a picture of the display and keeps it in the test output folder under the name. */
    juce::Image keepScreenshot (const juce::String& name)
    {
        const auto picture = svtest::captureScreen();
        EXPECT_TRUE (svtest::showsSomething (picture)) << name << ": the display is blank";
        const auto output = svtest::getTestOutputFolder();
        EXPECT_TRUE (output.createDirectory());
        const auto file = output.getChildFile ("product_page_" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream)) << name;
        return picture;
    }

    /** How many pixels of the picture have exactly the colour. */
    static int countPixels (const juce::Image& picture, juce::Colour colour)
    {
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y).withAlpha (1.0f) == colour)
                    ++count;

        return count;
    }

    /** The banner's yellow. */
    static inline const juce::Colour bannerYellow{0xfffdc12a};

    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click",     "1"};
    }

    /** The list's purchase buttons as drawn: boxes of the row text's colour at a fifth over the
        row's light ground (a price or "BUY PACK" in them), 69 by 22 pixels at the browser's
        scale. Found by the rows that cross a box whole, above and below its text. From the top.
    */
    static std::vector<juce::Rectangle<int>> findPurchaseButtons (const juce::Image& screen,
                                                                  juce::Rectangle<int> area)
    {
        std::vector<juce::Rectangle<int>> boxes;

        if (!screen.isValid())
            return boxes;

        const auto isBoxGrey = [] (juce::Colour c)
        {
            return std::abs (c.getRed() - c.getGreen()) <= 1 && std::abs (c.getGreen() - c.getBlue()) <= 1 &&
                   c.getRed() >= 196 && c.getRed() <= 216;
        };

        std::map<int, std::vector<int>> rowsByLeft;
        area = area.getIntersection (screen.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight();)
            {
                int run = 0;

                while (x + run < area.getRight() && isBoxGrey (screen.getPixelAt (x + run, y)))
                    ++run;

                // At a scale from 0.75 to 1.3.
                if (run >= 52 && run <= 90)
                    rowsByLeft[x].push_back (y);

                x += juce::jmax (1, run);
            }
        }

        for (const auto& [left, ys] : rowsByLeft)
        {
            // The rows of one box lie close together: its text breaks them for a few lines only.
            size_t first = 0;

            for (size_t i = 1; i <= ys.size(); ++i)
            {
                if (i < ys.size() && ys[i] - ys[i - 1] <= 12)
                    continue;

                const auto height = ys[i - 1] + 1 - ys[first];

                if (i - first >= 6 && height >= 15 && height <= 30)
                {
                    int width = 0;

                    while (isBoxGrey (screen.getPixelAt (left + width, ys[first])))
                        ++width;

                    boxes.push_back ({left, ys[first], width, height});
                }

                first = i;
            }
        }

        std::sort (boxes.begin(), boxes.end(),
                   [] (const auto& a, const auto& b) { return a.getY() < b.getY(); });
        return boxes;
    }

    /** The list below the page's header, on the screen. */
    juce::Rectangle<int> listArea() const
    {
        const auto frame = svtest::getWindowGeometry (window);
        return areaOfWindow ({0, 300, frame.getWidth(), juce::jmax (0, frame.getHeight() - 300)});
    }

    /** A click on the list's only purchase button where it shows at the moment of the click: two
        pictures in a row must show it alone at one place.
    */
    svtest::AimedCommands clickOnTheOnlyPurchaseButton() const
    {
        auto previous = std::make_shared<std::optional<juce::Rectangle<int>>>();
        const auto list = listArea();

        return [list, previous]() -> std::optional<std::vector<juce::StringArray>>
        {
            const auto boxes = findPurchaseButtons (svtest::captureScreen(), list);
            const auto place =
                boxes.size() == 1 ? std::optional<juce::Rectangle<int>> (boxes.front()) : std::nullopt;
            const auto settled = place && *previous == place;
            *previous = place;

            if (!settled)
                return std::nullopt;

            const auto centre = place->getCentre();
            return std::vector<juce::StringArray>{
                {"mousemove", "--sync", juce::String (centre.x), juce::String (centre.y), "click", "1"}};
        };
    }

    /** The program's visible window of that width, by its name (empty for the alerts' windows);
        empty when none shows within the limit.
    */
    juce::String findWindowOfWidth (AppProcess& app, const juce::String& name, juce::Range<int> widths,
                                    int limitMs = 20000) const
    {
        juce::String found;
        svtest::pumpMessagesUntil (
            [&]
            {
                const auto search =
                    svtest::runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                         juce::String (app.getPid()), "--name", "^" + name + "$"});

                for (const auto& id : juce::StringArray::fromLines (search.output))
                    if (id.trim().isNotEmpty() &&
                        widths.contains (svtest::getWindowGeometry (id.trim()).getWidth()))
                        found = id.trim();

                return found.isNotEmpty() || !app.isRunning();
            },
            limitMs);
        return found;
    }

    /** The buttons of an offer's alert as drawn, from a picture of its window: stacked along
        its foot, each as wide as the window less 10 pixels a side, the first filled yellow, the
        others outlined. Read down a line a few pixels inside their left edges, left of any text.
    */
    struct OfferButtons
    {
        int filledCentreY = -1; // in the window
        int outlined = 0;
    };

    static OfferButtons readOfferButtons (const juce::Image& offer)
    {
        OfferButtons found;

        if (!offer.isValid())
            return found;

        // The filled button's edges blend its yellow into the ground.
        const auto isYellow = [] (juce::Colour c)
        { return c.getRed() > 120 && c.getBlue() < 90 && c.getRed() > c.getBlue() + 60; };
        const auto isGround = [] (juce::Colour c)
        {
            const auto ground = SvColours::dialogBg;
            return std::abs (c.getRed() - ground.getRed()) <= 8 &&
                   std::abs (c.getGreen() - ground.getGreen()) <= 8 &&
                   std::abs (c.getBlue() - ground.getBlue()) <= 8;
        };

        int filledTop = -1, filledBottom = -1, edges = 0;
        bool inEdge = false;

        // The window's own frame (its first and last lines) is left out.
        for (int y = 2; y < offer.getHeight() - 2; ++y)
        {
            const auto c = offer.getPixelAt (14, y);

            if (isYellow (c))
            {
                filledTop = filledTop < 0 ? y : filledTop;
                filledBottom = y;
                inEdge = false;
                continue;
            }

            // An outlined button's edge: one line across its top and one across its foot.
            const bool edge = !isGround (c);
            edges += edge && !inEdge ? 1 : 0;
            inEdge = edge;
        }

        if (filledTop >= 0)
            found.filledCentreY = (filledTop + filledBottom) / 2;

        found.outlined = edges / 2;
        return found;
    }

    /** The centre of a button filled with the primary buttons' yellow, of a width in the range
        (at the browser's scale), in an area of the screen; nothing when none shows. Found by its
        rows that no text crosses.
    */
    static std::optional<juce::Point<int>>
    findYellowButton (const juce::Image& screen, juce::Rectangle<int> area, juce::Range<int> widths)
    {
        if (!screen.isValid())
            return {};

        std::optional<juce::Rectangle<int>> rows;
        area = area.getIntersection (screen.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight();)
            {
                int run = 0;

                while (x + run < area.getRight() &&
                       screen.getPixelAt (x + run, y) == SvColours::buttonPrimaryBg)
                    ++run;

                if (widths.contains (run))
                {
                    const juce::Rectangle<int> line (x, y, run, 1);
                    rows = rows ? rows->getUnion (line) : line;
                }

                x += juce::jmax (1, run);
            }
        }

        if (!rows || rows->getHeight() < 10 || rows->getHeight() > 40)
            return {};

        return rows->getCentre();
    }

    /** The titles the list's column header shows, left to right, as runs of x (in the window)
        that hold dark text in the header's band: the first light lines below the page's dark
        header, read up to the sidebar strip. The titles that show only under the pointer
        (FAVOURITE, MENU, STATE) are not drawn while it is elsewhere.
    */
    std::vector<juce::Range<int>> readHeaderTitles (const juce::Image& screen) const
    {
        std::vector<juce::Range<int>> titles;
        const auto frame = svtest::getWindowGeometry (window);

        if (!screen.isValid() || frame.isEmpty())
            return titles;

        const auto isDark = [] (juce::Colour c)
        { return c.getRed() < 130 && c.getGreen() < 130 && c.getBlue() < 130; };
        const auto isLight = [] (juce::Colour c)
        { return c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230; };
        const int left = frame.getX() + 20;
        int top = -1;
        bool underDarkHeader = false;

        for (int y = frame.getY() + 100; y < frame.getBottom() && top < 0; ++y)
        {
            const auto c = screen.getPixelAt (left, y);
            underDarkHeader = underDarkHeader || isDark (c);
            top = underDarkHeader && isLight (c) ? y : -1;
        }

        if (top < 0)
            return titles;

        std::optional<juce::Range<int>> title;
        int gap = 0;

        for (int x = frame.getX(); x < frame.getRight() - 120; ++x)
        {
            bool ink = false;

            for (int y = top; y < top + 28 && !ink; ++y)
                ink = isDark (screen.getPixelAt (x, y));

            if (ink)
            {
                title = title ? title->withEnd (x - frame.getX() + 1)
                              : juce::Range<int> (x - frame.getX(), x - frame.getX() + 1);
                gap = 0;
            }
            else if (title && ++gap > 14) // wider than the space between words
            {
                titles.push_back (*title);
                title.reset();
            }
        }

        if (title)
            titles.push_back (*title);

        return titles;
    }

    juce::String window;
};
} // namespace productpagestest

using productpagestest::ProductPagesEndToEndTest;
using productpagestest::sharedCollection;

TEST_F (ProductPagesEndToEndTest, APacksAndACollectionsPagesShowTheirHeadersListsTagsAndBanner)
{
    // A pack's page: its items come from the stand-in's product listing.
    std::unique_ptr<AppProcess> app;
    startAtThePacksPage (app);

    if (HasFatalFailure())
        return;
    const auto normal = keepScreenshot ("normal");
    EXPECT_EQ (countPixels (normal, bannerYellow), 0) << "a pack's page has no banner";
    const auto frame = svtest::getWindowGeometry (window);
    ASSERT_FALSE (frame.isEmpty());
    // From the window's top-left corner: the mini search (right of its tags), and "More" left of the
    // buy panel.
    const juce::Point<int> miniSearch{600, 222}, moreButton{frame.getWidth() - 361, 220};
    const juce::Point<int> headerCover{95, 187};

    // Over the pack's cover its demo button shows, alone in its middle; it plays the pack's demo
    // song.
    const auto auditionPlayed = [this] (const juce::String& notice)
    {
        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: ") && line.contains (notice))
                return true;

        return false;
    };
    const auto coverArea = areaOfWindow ({headerCover.x - 50, headerCover.y - 50, 100, 100});
    const auto unhovered = svtest::captureScreenArea (coverArea);
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window,
                                         juce::String (headerCover.x), juce::String (headerCover.y)}}));
    EXPECT_TRUE (svtest::waitUntilAreaSettles (
        *app, coverArea, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, unhovered); }))
        << "no demo button showed over the cover";
    keepScreenshot ("demo_button");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (headerCover)}));
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("/audio/demo-songs/104.ogg"); }))
        << "the header's demo button played nothing";
    EXPECT_TRUE (waitFor (*app, [&] { return auditionPlayed ("lightweight player playing"); }))
        << "the demo song never played";
    keepScreenshot ("demo_playing");

    // The mini search filters the page by a tag: "Kick" typed and taken. The click goes in once
    // the field is drawn and stays as it is.
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, areaOfWindow ({miniSearch.x - 60, miniSearch.y - 12, 120, 24})))
        << "the mini search is not there";
    const auto unfiltered = svtest::captureScreenArea (pageArea());
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {clickAt (miniSearch), {"type", "--delay", "60", "Kick"}, {"key", "Return"}}));
    waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                            { return !svtest::samePicture (shown, unfiltered); });
    keepScreenshot ("tag_filtered");

    // A window too low for the tall header: the compact one. Each size is waited for, then the
    // page laid out again at it.
    const auto resizeTo = [&] (int height)
    {
        return svtest::sendToAppWindow (
                   *app, {{"windowsize", window, juce::String (frame.getWidth()), juce::String (height)}}) &&
               waitFor (*app, [&] { return svtest::getWindowGeometry (window).getHeight() == height; }) &&
               waitForThePageToSettle (*app);
    };
    ASSERT_TRUE (resizeTo (560)) << "the window did not take the lower size";
    keepScreenshot ("compact");
    ASSERT_TRUE (resizeTo (frame.getHeight())) << "the window did not take its size back";

    // "More": the expanded header takes the page. The click waits until the button is drawn.
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, areaOfWindow ({moreButton.x - 30, moreButton.y - 12, 60, 24})))
        << "no \"More\" button";
    const auto collapsed = svtest::captureScreenArea (pageArea());
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (moreButton)}));
    EXPECT_TRUE (waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                                         { return !svtest::samePicture (shown, collapsed); }))
        << "\"More\" changed nothing";
    keepScreenshot ("expanded");

    // The demo account's public collection with items of its own: the banner.
    follow (*app, "sonivault://collection/" + sharedCollection, "collection");
    waitForThePageToSettle (*app, [&] (const juce::Image& shown)
                            { return countPixels (shown, bannerYellow) > 20 * 500; });
    const auto banner = keepScreenshot ("collection_banner");
    EXPECT_GT (countPixels (banner, bannerYellow), 20 * 500) << "the banner: a 20-pixel band across the page";
    EXPECT_GE (countServiceRequests ("GET /api/collections/" + sharedCollection.toStdString() + "/items.xml"), 1)
        << "the collection's items came from the service";
}

// What a pack's page sells, as its list shows it: a loop sold alone has its price, and a click
// on it buys it alone; a one-shot sold only with its pack has "BUY PACK", whose click asks the
// pack's price and offers the whole pack, with "CANCEL" beside the offer as the page is the
// pack's own; taken, the offer buys the pack. The mini search narrows the page to one row each
// time. Pictures are kept (product_page_sold_alone*.png, product_page_pack_only*.png).
TEST_F (ProductPagesEndToEndTest, APacksPageSellsALoopAloneAndAOneShotOnlyWithItsPack)
{
    std::unique_ptr<AppProcess> app;
    startAtThePacksPage (app);

    if (HasFatalFailure())
        return;

    // The mini search (right of its tags) narrows the list to the row the words name: typed over
    // what it holds, until the list offers one purchase button and stays as it is.
    const juce::Point<int> miniSearch{600, 222};
    const auto oneButton = [&]
    { return findPurchaseButtons (svtest::captureScreen(), listArea()).size() == 1; };
    const auto narrowTo = [&] (const char* words)
    {
        return svtest::sendUntil (
            *app, {clickAt (miniSearch), {"key", "ctrl+a"}, {"type", words}, {"key", "Return"}},
            [&] { return oneButton() && waitForThePageToSettle (*app); });
    };
    const auto bought = [this] { return countServiceRequests ("POST /api/shop/buy.xml 200"); };
    const auto ordersListed = [this] { return countServiceRequests ("GET /api/shop/order.xml 200"); };

    // "Harbour House Snare D 123 Loop 02": sold alone, for 15 of the 1250 points.
    ASSERT_TRUE (narrowTo ("Harbour 123 02")) << "the mini search did not narrow the page to the loop";
    keepScreenshot ("sold_alone");
    ASSERT_TRUE (svtest::sendUntil (*app, clickOnTheOnlyPurchaseButton(), [&] { return bought() == 1; }))
        << "the loop's price bought nothing";
    EXPECT_TRUE (
        waitFor (*app, [&] { return findPurchaseButtons (svtest::captureScreen(), listArea()).empty(); }))
        << "the bought loop is still offered";
    keepScreenshot ("sold_alone_bought");
    EXPECT_EQ (ordersListed(), 0) << "a pack was bought with the loop";

    // "Harbour House Pad E Shot 09": only with its pack, whose price the button asks for.
    ASSERT_TRUE (narrowTo ("Harbour Shot 09")) << "the mini search did not narrow the page to the one-shot";
    keepScreenshot ("pack_only");
    const auto pricesBefore = countServiceRequests ("GET /api/products/price.xml 200");
    ASSERT_TRUE (svtest::sendUntil (
        *app, clickOnTheOnlyPurchaseButton(),
        [&] { return countServiceRequests ("GET /api/products/price.xml 200") > pricesBefore; }))
        << "BUY PACK never asked for the pack's price";

    // The offer: an alert of its own, 400 wide, its buttons stacked along its foot: the whole
    // pack, then CANCEL, and no "View Pack" on the pack's own page.
    const auto offer = findWindowOfWidth (*app, "", {300, 500});
    ASSERT_TRUE (offer.isNotEmpty()) << "the pack was not offered; "
                                     << svtest::keepFailureEvidence ("no-offer");
    const auto offerArea = svtest::getWindowGeometry (offer);
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, offerArea)) << "the offer showed nothing";
    keepScreenshot ("pack_only_offer");
    const auto buttons = readOfferButtons (svtest::captureScreenArea (offerArea));
    ASSERT_GT (buttons.filledCentreY, 0) << "no button to buy the pack";
    EXPECT_EQ (buttons.outlined, 1) << "besides the pack, CANCEL alone";
    EXPECT_EQ (bought(), 1) << "the one-shot was bought alone";

    // Taken, it asks to confirm the pack's price (a dialog over the page, with ACCEPT in yellow,
    // 265 pixels wide at full scale), and then buys the pack.
    const auto frame = svtest::getWindowGeometry (window);
    const auto accept = [&frame] { return findYellowButton (svtest::captureScreen(), frame, {200, 330}); };
    ASSERT_TRUE (svtest::sendUntil (
        *app,
        {{"mousemove", "--sync", "--window", offer, juce::String (offerArea.getWidth() / 2),
          juce::String (buttons.filledCentreY), "click", "1"}},
        [&] { return accept().has_value(); }))
        << "taking the offer asked nothing";
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, frame)) << "the confirmation never stayed as it is";
    keepScreenshot ("pack_only_confirmation");
    EXPECT_EQ (bought(), 1) << "bought before it was confirmed";

    const auto previous = std::make_shared<std::optional<juce::Point<int>>>();
    EXPECT_TRUE (svtest::sendUntil (
        *app,
        [&]() -> std::optional<std::vector<juce::StringArray>>
        {
            // Clicked where two pictures in a row show it.
            const auto place = accept();
            const auto settled = place && *previous == place;
            *previous = place;

            if (!settled)
                return std::nullopt;

            return std::vector<juce::StringArray>{
                {"mousemove", "--sync", juce::String (place->x), juce::String (place->y), "click", "1"}};
        },
        [&] { return bought() == 2; }))
        << "ACCEPT bought nothing";
    EXPECT_TRUE (waitFor (*app, [&] { return ordersListed() > 0; }))
        << "what was bought is not the pack's order";
    keepScreenshot ("pack_only_bought");
}

// The user's favourites collection shows when each of its items was added ("ADDED TO COLLECTION
// AT", a column between the names and the tempo); another collection of the user's does not. The
// column is read from the titles the list's header draws. Pictures of both are kept
// (product_page_favourites.png, product_page_other_collection.png).
TEST_F (ProductPagesEndToEndTest, OnlyTheFavouritesPageShowsWhenItsItemsWereAdded)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the browser did not start";
    closeNewsWindow (*app);
    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto frame = svtest::getWindowGeometry (window);

    const struct
    {
        const char* collection;
        const char* picture;
        size_t titles; // WAVEFORM, NAME, (ADDED TO COLLECTION AT,) BPM, KEY
    } pages[] = {
        {"3f6d2b1e-9a4c-4e57-8b21-6c0d4a9e7f13", "favourites", 5},       // the demo account's favourites
        {"b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25", "other_collection", 4}, // its "Demo Drums"
    };

    std::vector<std::vector<juce::Range<int>>> read;

    for (const auto& page : pages)
    {
        SCOPED_TRACE (page.picture);
        // The pointer away from the header, whose hover titles would show; the page read once
        // it took the place of the one before and stays as it is.
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window, "20",
                                                      juce::String (frame.getHeight() - 20)}}));
        const auto before = svtest::captureScreenArea (pageArea());
        follow (*app, juce::String ("sonivault://collection/") + page.collection, page.picture);
        ASSERT_TRUE (waitForThePageToSettle (
            *app, [&] (const juce::Image& shown)
            { return svtest::showsDetail (shown) && !svtest::samePicture (shown, before); }))
            << "the collection's page never showed";
        const auto picture = keepScreenshot (page.picture);
        read.push_back (readHeaderTitles (picture));
        EXPECT_EQ (read.back().size(), page.titles);
    }

    // The extra column lies between NAME and BPM: the tempo's title moves right by its width.
    ASSERT_EQ (read.size(), 2u);

    if (read[0].size() == 5 && read[1].size() == 4)
    {
        EXPECT_EQ (read[0][1], read[1][1]) << "NAME stays";
        EXPECT_GT (read[0][3].getStart() - read[1][2].getStart(), 50) << "BPM after the column";
    }
}
