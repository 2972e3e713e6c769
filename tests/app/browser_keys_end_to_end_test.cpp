// The browser's page keys and clipboard copy in the real program, driven from outside as a user
// would: Shift+Ctrl+T, Shift+Ctrl+R, Shift+Ctrl+} and Ctrl+W open, step through and close the
// tabs, and Shift+Ctrl+Left and Shift+Ctrl+H go back and home, read back from pictures of the
// tab strip; the results list's menu, opened with Alt held, copies the chosen item's uuid, read
// back from the X clipboard.

#include "app_window_driver.h"

#include <devserver/demo_catalogue.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Places from the window's top-left corner, as the search tab's own test finds them: the
    search box in the page's header and the first row's name.
*/
const juce::Point<int> keysSearchBoxOffset{500, 110};
const juce::Point<int> keysFirstRowOffset{520, 295};

/** The results menu opens with its top-left corner at the pointer. Its first entry, "Add to
    collection", lies under the pointer; for the first row, a store loop sold alone, a separator,
    "Buy..." and "Show pack", then another separator and "Copy UUID to clipboard" follow.
*/
const juce::Point<int> copyUuidEntryFromPointer{60, 112};

/** The tab strip's rows, and where its tabs may lie across (right of the logo, left of the
    "more tabs" button), from the window's top-left corner.
*/
const juce::Range<int> tabStripRows{56, 86};
constexpr int tabStripLeft = 60;
constexpr int tabStripRightMargin = 40;

/** What a picture shows of the tab strip. The tabs share the strip's background and differ only
    in their labels: the current tab's label is drawn in a dark grey, the others in a mid grey
    that even its edges never darken below. So the darkest label marks the current tab, and the
    rightmost label pixel tells how far the row of tabs reaches.
*/
struct TabStripReading
{
    int labelsStart = -1;        // the leftmost label pixel, from the window's left
    int labelsEnd = -1;          // one past the rightmost label pixel, from the window's left
    juce::Range<int> currentTab; // the columns of the current tab's label

    bool isFirstTabCurrent() const { return isValid() && currentTab.getStart() <= labelsStart + 2; }

    bool isValid() const { return labelsEnd > 0 && !currentTab.isEmpty(); }

    juce::String describe() const
    {
        return "labels end at " + juce::String (labelsEnd) + ", current label at " +
               juce::String (currentTab.getStart()) + ".." + juce::String (currentTab.getEnd());
    }
};

TabStripReading readTabStrip (const juce::Image& screen, juce::Rectangle<int> window)
{
    TabStripReading reading;

    if (!screen.isValid() || window.getWidth() <= tabStripLeft + tabStripRightMargin)
        return reading;

    const auto background =
        screen.getPixelAt (window.getX() + tabStripLeft, window.getY() + tabStripRows.getStart());
    int darkStart = -1, darkEnd = -1;

    for (int x = tabStripLeft; x < window.getWidth() - tabStripRightMargin; ++x)
    {
        bool ink = false, dark = false;

        for (int y = tabStripRows.getStart(); y < tabStripRows.getEnd(); ++y)
        {
            const auto pixel = screen.getPixelAt (window.getX() + x, window.getY() + y);
            const auto darkest = juce::jmin (pixel.getRed(), pixel.getGreen(), pixel.getBlue());

            // The rounded tab corners differ from the strip by one step; labels by far more.
            ink = ink || std::abs ((int)pixel.getRed() - (int)background.getRed()) > 24 ||
                  std::abs ((int)pixel.getGreen() - (int)background.getGreen()) > 24 ||
                  std::abs ((int)pixel.getBlue() - (int)background.getBlue()) > 24;
            dark = dark || darkest < 100;
        }

        if (ink)
        {
            reading.labelsStart = reading.labelsStart < 0 ? x : reading.labelsStart;
            reading.labelsEnd = x + 1;
        }

        if (dark)
        {
            darkStart = darkStart < 0 ? x : darkStart;
            darkEnd = x + 1;
        }
    }

    if (darkStart >= 0)
        reading.currentTab = {darkStart, darkEnd};

    return reading;
}

class BrowserKeysEndToEndTest : public SignedOutAppTest
{
protected:
    /** Reads the tab strip from fresh pictures of the screen until one satisfies the condition
        (the program may still be painting what a key changed); the last picture is kept.
    */
    bool waitForTabs (AppProcess& app, const std::function<bool (const TabStripReading&)>& condition)
    {
        return waitFor (app,
                        [&]
                        {
                            lastPicture = svtest::captureScreen();
                            lastReading = readTabStrip (lastPicture, geometry);
                            return lastReading.isValid() && condition (lastReading);
                        });
    }

    /** Keeps the last picture in the test's output folder, so that a person can look at it. */
    void keepLastPicture (const juce::String& name)
    {
        ASSERT_TRUE (lastPicture.isValid());
        EXPECT_TRUE (svtest::showsSomething (lastPicture)) << name << " is blank";

        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile ("browser_keys_" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (lastPicture, stream));
    }

    /** The area around a place of the window, on the screen: what a click there aims at. */
    juce::Rectangle<int> areaAround (juce::Point<int> offset, juce::Point<int> size = {240, 20}) const
    {
        return svtest::screenAreaOfWindow (window, {offset.x - 20, offset.y - size.y / 2, size.x, size.y});
    }

    /** An xdotool command that moves the pointer to an offset from the window's corner. */
    juce::StringArray moveTo (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y)};
    }

    /** The name in the player's last "playCloudItem [name]" notice; empty before the first. */
    juce::String lastPlayedName() const
    {
        const juce::String notice ("audition: playCloudItem [");
        juce::String name;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith (notice))
                name = line.substring (notice.length()).upToLastOccurrenceOf ("]", false, false);

        return name;
    }

    /** What the X clipboard holds, as xclip reads it; empty when nothing owns it. */
    static juce::String readClipboard()
    {
        juce::ChildProcess xclip;

        if (!xclip.start (juce::StringArray{svtest::findProgram ("xclip").getFullPathName(), "-o",
                                            "-selection", "clipboard"}))
            return {};

        // The program answers at once; the limit only keeps a stuck display from hanging the test.
        if (!xclip.waitForProcessToFinish (20000))
        {
            xclip.kill();
            return {};
        }

        const auto text = xclip.readAllProcessOutput();
        return xclip.getExitCode() == 0 ? text.trim() : juce::String();
    }

    juce::String window;
    juce::Rectangle<int> geometry;
    juce::Image lastPicture;
    TabStripReading lastReading;
};
} // namespace

TEST_F (BrowserKeysEndToEndTest, PageKeysOpenStepAndCloseTabsAndTheResultsMenuCopiesTheItemsUuid)
{
    ASSERT_TRUE (svtest::findProgram ("xclip").existsAsFile())
        << "xclip is not installed: this test reads the clipboard with it (Debian package xclip)";

    auto app = start();
    ASSERT_TRUE (app->started());

    // As in the search tab's test: once the welcome windows are noted, the launch page comes to
    // the front on the next timer tick, and a tab opened before would be covered.
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::pumpMessagesFor (1000);

    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (keysFirstRowOffset + copyUuidEntryFromPointer))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";

    // The launch page's tab, the first, is current (the browser starts on Explore and brings the
    // launch page forward on a later tick, which a loaded machine may not have reached yet), and
    // the home and library tabs follow it: a strip still being painted can read as one tab.
    ASSERT_TRUE (waitForTabs (*app, [] (const TabStripReading& tabs)
                              { return tabs.isFirstTabCurrent() && tabs.currentTab.getEnd() < tabs.labelsEnd; }))
        << "the launch page's tab never became current: " << lastReading.describe();
    const auto atStart = lastReading;
    keepLastPicture ("0_start");

    // "New search tab": a new tab at the end of the strip, and current.
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}},
                                    [&] { return countLines ("alice/local/app.log", "url=sonivault://search") > 0; }))
        << "Shift+Ctrl+T opened no search tab";
    EXPECT_TRUE (waitForTabs (
        *app, [&] (const TabStripReading& tabs)
        { return tabs.labelsEnd > atStart.labelsEnd && tabs.currentTab.getStart() >= atStart.labelsEnd; }))
        << "after Shift+Ctrl+T " << lastReading.describe() << "; at the start " << atStart.describe();
    keepLastPicture ("1_new_search_tab");

    // A query fills the list; a click selects (and plays) the first row. Only loops are sold
    // alone, and a one-shot's menu is shorter: the query asks for kick loops alone, so that the
    // copy entry lies where the menu's place for it says.
    const auto answeredSearches = [this]
    { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto answeredBefore = answeredSearches();
    const auto rowBeforeQuery = svtest::captureScreenArea (areaAround (keysFirstRowOffset));

    // Each click waits for what it aims at to be drawn; a click that did nothing is sent again
    // (the query then replaces what the box holds).
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (keysSearchBoxOffset, {400, 50})))
        << "no search box showed";
    ASSERT_TRUE (svtest::sendUntil (*app,
                                    {moveTo (keysSearchBoxOffset),
                                     {"click", "1"},
                                     {"key", "ctrl+a"},
                                     {"type", "kick loop"},
                                     {"key", "Return"}},
                                    [&] { return answeredSearches() > answeredBefore; }))
        << "the typed query never reached the store";

    // Nothing tells from outside when the answer is in the list: the first row is drawn, stays
    // as it is, and no longer shows what it showed before the query (unless the query's first row
    // is the same, which the wait gives a while to tell).
    if (!svtest::waitUntilAreaSettles (
            *app, areaAround (keysFirstRowOffset),
            [&] (const juce::Image& row)
            { return svtest::showsDetail (row) && !svtest::samePicture (row, rowBeforeQuery); },
            20000))
    {
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (keysFirstRowOffset)))
            << "the query showed no rows";
    }

    juce::String selectedName;
    ASSERT_TRUE (svtest::sendUntil (*app, {moveTo (keysFirstRowOffset), {"click", "1"}},
                                    [&]
                                    {
                                        selectedName = lastPlayedName();
                                        return selectedName.isNotEmpty();
                                    }))
        << "the click on the first row selected nothing";
    ASSERT_TRUE (selectedName.contains ("Loop")) << "the first row is no loop: " << selectedName;

    // The query renamed the search tab; it stays the last one, and current.
    ASSERT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.currentTab.getStart() >= atStart.labelsEnd; }));
    const auto searchTab = lastReading;

    // The copy commands are offered only when Alt is held as the menu opens.
    const auto clipboardBefore = readClipboard();
    const auto menuArea = svtest::screenAreaOfWindow (
        window, juce::Rectangle<int> (keysFirstRowOffset, keysFirstRowOffset + copyUuidEntryFromPointer)
                    .expanded (10));
    const auto beforeMenu = svtest::captureScreenArea (menuArea);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"keydown", "alt"}, {"click", "3"}, {"keyup", "alt"}}));

    // The entry is clicked once the menu has come and stays as it is.
    EXPECT_TRUE (svtest::waitUntilAreaSettles (
        *app, menuArea, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, beforeMenu); }))
        << "no menu opened at the pointer";
    lastPicture = svtest::captureScreen();
    keepLastPicture ("2_results_menu");
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {{"mousemove_relative", "--sync", juce::String (copyUuidEntryFromPointer.x),
                juce::String (copyUuidEntryFromPointer.y)},
               {"click", "1"}}));

    juce::String copied;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              copied = readClipboard();
                              return copied.isNotEmpty() && copied != clipboardBefore;
                          }))
        << "\"Copy UUID to clipboard\" left the clipboard as it was (\"" << clipboardBefore << "\")";

    // The dashed uuid of the selected row's catalogue item, as the store gave it.
    EXPECT_TRUE (juce::Uuid (copied).toDashedString() == copied) << copied;
    const auto* item = DemoCatalogue::findByUuid (copied.toLowerCase());
    ASSERT_NE (item, nullptr) << "the clipboard holds \"" << copied << "\", no item of the store";
    EXPECT_EQ (item->name, selectedName);

    // "Show complete product list": the store's packs in a new tab at the end, current.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+r"}}));
    EXPECT_TRUE (waitForTabs (*app,
                              [&] (const TabStripReading& tabs) {
                                  return tabs.labelsEnd > searchTab.labelsEnd &&
                                         tabs.currentTab.getStart() >= searchTab.labelsEnd;
                              }))
        << "after Shift+Ctrl+R " << lastReading.describe() << "; before " << searchTab.describe();
    const auto withProducts = lastReading;
    keepLastPicture ("3_product_list");

    // "Next tab" from the last tab wraps around to the first; no tab comes or goes.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+braceright"}}));
    EXPECT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.currentTab == atStart.currentTab; }))
        << "after Shift+Ctrl+} " << lastReading.describe() << "; at the start " << atStart.describe();
    EXPECT_EQ (lastReading.labelsEnd, withProducts.labelsEnd);
    keepLastPicture ("4_next_tab_wraps");

    // Three more steps reach the search tab, which "Close tab" closes: the strip ends sooner,
    // and the tab left of it becomes current.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+braceright"},
                                                 {"key", "ctrl+shift+braceright"},
                                                 {"key", "ctrl+shift+braceright"}}));
    ASSERT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.currentTab == searchTab.currentTab; }))
        << "three times Shift+Ctrl+} from the first tab " << lastReading.describe() << "; the search tab "
        << searchTab.describe();

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+w"}}));
    EXPECT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.labelsEnd < withProducts.labelsEnd; }))
        << "after Ctrl+W " << lastReading.describe() << "; before " << withProducts.describe();
    EXPECT_LE (lastReading.currentTab.getEnd(), searchTab.currentTab.getStart()) << lastReading.describe();
    EXPECT_GT (lastReading.currentTab.getStart(), atStart.currentTab.getEnd()) << lastReading.describe();
    keepLastPicture ("5_close_tab");
    const auto afterClose = lastReading;

    // "Go back one page" goes to the pages left before, the latest first. The tab Ctrl+W showed
    // was never left, so the first step goes to the page current before it: "Explore", between
    // the launch page's tab and the library's.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+Left"}}));
    EXPECT_TRUE (waitForTabs (*app,
                              [&] (const TabStripReading& tabs)
                              {
                                  return tabs.currentTab.getStart() > atStart.currentTab.getEnd() &&
                                         tabs.currentTab.getEnd() < afterClose.currentTab.getStart();
                              }))
        << "after Shift+Ctrl+Left " << lastReading.describe() << "; after Ctrl+W " << afterClose.describe();
    EXPECT_EQ (lastReading.labelsEnd, afterClose.labelsEnd) << "no tab comes or goes";
    const auto explore = lastReading;
    keepLastPicture ("6_back");

    // Once more: the launch page, left before "Explore".
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+Left"}}));
    EXPECT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.currentTab == atStart.currentTab; }))
        << "after Shift+Ctrl+Left twice " << lastReading.describe() << "; at the start "
        << atStart.describe();
    keepLastPicture ("7_back_again");

    // "Return to home page": "Explore" again, from the launch page.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+h"}}));
    EXPECT_TRUE (waitForTabs (*app, [&] (const TabStripReading& tabs)
                              { return tabs.currentTab == explore.currentTab; }))
        << "after Shift+Ctrl+H " << lastReading.describe() << "; Explore " << explore.describe();
    EXPECT_TRUE (waitFor (*app,
                          [this]
                          {
                              return countLines ("alice/local/app.log", "value=go_to_home") == 1 &&
                                     countLines ("alice/local/app.log", "value=go_back") == 2;
                          }))
        << "each key's usage record, once";
    keepLastPicture ("8_home");

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
