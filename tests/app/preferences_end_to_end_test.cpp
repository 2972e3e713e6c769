// The preferences in the real program: Ctrl+, opens them over the browser, every tab shows
// (pictures are kept for a person to look at), ticking "Internal and debug features" adds the
// "Internal" tab, Escape closes them, and a key removed in the shortcuts tab is still removed
// after the program has been started again.

#include "app_window_driver.h"

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

// Where the window puts things, as its layout gives them: the panel of at most 750 x 800 is
// centred in the browser and inset by 10; the tab bar is 30 high at the top of the tabs; the
// pages sit 20 pixels inside the tab below it; the button strip is the bottom 50.
constexpr int panelWidth = 750, panelHeight = 800, tabBarHeight = 30;

// The middle of each tab's button from the left of the tab bar, as the preferences look and
// feel lays out their names.
constexpr int optionsTab = 30, installTab = 120, audioTab = 211, shortcutsTab = 310, internalTab = 412;

// The shortcuts page lists the commands in rows of 20 below their category's row of 22; a row
// shows its key buttons from the right, after the round button that adds a key: the middle of
// the button of a command's only key lies 83 pixels left of the page's right edge.
constexpr int categoryRowHeight = 22, commandRowHeight = 20, onlyKeyFromTheRight = 83;

/** Whether a pixel shows the colour: the renderer may round a channel by one or two. */
bool shows (const juce::Image& screen, int x, int y, juce::Colour colour)
{
    const auto pixel = screen.getPixelAt (x, y);
    return std::abs (pixel.getRed() - colour.getRed()) <= 2 &&
           std::abs (pixel.getGreen() - colour.getGreen()) <= 2 &&
           std::abs (pixel.getBlue() - colour.getBlue()) <= 2;
}

class PreferencesEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (!HasFatalFailure())
        {
            ASSERT_TRUE (storeLogin ("alice", password));
        }
    }

    juce::File shortcutsFile() const { return data.getChildFile ("alice/local/shortcuts.dat"); }

    /** Starts the program with the stored login and waits for the browser and its news window,
        which it then closes.
    */
    std::unique_ptr<AppProcess> startBrowser()
    {
        auto app = start();

        if (!app->started() ||
            !waitFor (*app,
                      [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }))
        {
            ADD_FAILURE() << "the browser never got to its welcome windows";
            return app;
        }

        // The news window may show a while after the browser, over the preferences.
        svtest::closeNewsWindowOnceShown (*app);
        return app;
    }

    /** Where the preferences' tabs lie on the screen, and the window's scale (screen pixels per
        component pixel), which their sizes follow.
    */
    struct Place
    {
        juce::Rectangle<int> tabs;
        float scale = 1.0f;

        bool isEmpty() const { return tabs.isEmpty(); }

        /** A point given in component pixels from the tabs' top left. */
        juce::Point<int> at (float x, float y) const
        {
            return tabs.getPosition() +
                   juce::Point<int> (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
        }
    };

    /** Finds the preferences from their CLOSE button (the only wide block of its colour) and the
        tab area above it, filled in the page colour from edge to edge along its bottom margin;
        empty when the screen does not show them.
    */
    static Place findPreferences (const juce::Image& screen, juce::Rectangle<int> window)
    {
        const auto area = window.getIntersection (screen.getBounds());
        juce::Rectangle<int> button;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            int run = 0;

            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                run = shows (screen, x, y, SvColours::preferencesCloseButtonBg) ? run + 1 : 0;

                if (run == 40)
                    button = button.isEmpty() ? juce::Rectangle<int> (x - 39, y, 40, 1)
                                              : button.getUnion ({x - 39, y, 40, 1});
            }
        }

        if (button.isEmpty())
            return {};

        // Just above the button's top lies the bottom margin of the tab area.
        const auto y = button.getY() - 12;
        int left = button.getRight(), right = button.getRight();

        if (!shows (screen, left, y, SvColours::preferencesBg))
            return {};

        while (left > area.getX() && shows (screen, left - 1, y, SvColours::preferencesBg))
            --left;

        while (right < area.getRight() && shows (screen, right, y, SvColours::preferencesBg))
            ++right;

        Place place;
        place.scale = (float)(right - left) / (float)(panelWidth - 20);
        const auto height = juce::roundToInt ((float)(panelHeight - 70) * place.scale);
        place.tabs = {left, button.getY() - juce::roundToInt (10.0f * place.scale) - height, right - left,
                      height};
        return place;
    }

    /** The tabs of the open preferences, waiting for them to show where they stay: the panel
        may still be growing or moving into place when it is first seen, and a click at where a
        tab was then would be lost.
    */
    Place waitForPreferences (AppProcess& app, juce::Rectangle<int> windowBounds)
    {
        Place place, previous;
        waitFor (app,
                 [&]
                 {
                     previous = place;
                     place = findPreferences (svtest::captureScreen(), windowBounds);
                     return !place.isEmpty() && place.tabs == previous.tabs;
                 });

        if (!place.isEmpty())
            svtest::waitUntilAreaSettles (app, place.tabs, svtest::showsDetail, 20000);

        return place;
    }

    /** Waits until the preferences' tabs stay as they are from one picture to the next (a page
        scrolled, a tab changed), at most a while; gives what they show then.
    */
    juce::Image
    waitForTabsToSettle (AppProcess& app, const Place& place,
                         const std::function<bool (const juce::Image&)>& shows = svtest::showsDetail)
    {
        svtest::waitUntilAreaSettles (app, place.tabs, shows, 20000);
        return svtest::captureScreenArea (place.tabs);
    }

    /** Keeps a picture of the display in the test's output folder and gives it. */
    juce::Image keepPicture (const juce::String& name)
    {
        return svtest::keepScreenPicture ("preferences_app_" + name + ".png");
    }

    static juce::StringArray clickAt (juce::Point<int> p, const juce::String& button = "1")
    {
        return {"mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", button};
    }

    /** Opens the preferences with Ctrl+, and gives their tabs' place on the screen. */
    Place openPreferences (AppProcess& app)
    {
        window = svtest::findAppWindow (app);
        geometry = svtest::getWindowGeometry (window);

        if (auto sent = svtest::sendToAppWindow (app, {{"key", "ctrl+comma"}}); !sent)
        {
            ADD_FAILURE() << sent.message();
            return {};
        }

        const auto place = waitForPreferences (app, geometry);

        if (place.isEmpty())
            keepPicture ("not_shown");

        return place;
    }

    /** The children of the saved key mappings, or -1 when there is no readable file. */
    int countSavedMappingChanges() const
    {
        const auto xml = juce::parseXML (shortcutsFile());
        return xml != nullptr && xml->hasTagName ("KEYMAPPINGS") ? xml->getNumChildElements() : -1;
    }

    juce::String window;
    juce::Rectangle<int> geometry;
};
} // namespace

TEST_F (PreferencesEndToEndTest, CtrlCommaOpensEveryTabEscapeClosesAndARemovedKeyStaysRemoved)
{
    juce::String removed;

    {
        auto app = startBrowser();
        ASSERT_FALSE (HasFailure());

        const auto place = openPreferences (*app);
        ASSERT_FALSE (place.isEmpty()) << "Ctrl+, showed no preferences";

        const auto tab = [&] (int x) { return place.at ((float)x, tabBarHeight / 2.0f); };
        const auto pageWidth = (float)(panelWidth - 20 - 40), pageBottom = (float)(panelHeight - 70 - 20);
        const auto page = [&] (float x, float y) { return place.at (20.0f + x, tabBarHeight + 20.0f + y); };

        keepPicture ("options");

        // The wheel over the page scrolls it; at its end the ADVANCED section shows its five
        // rows, "Internal and debug features" first. The tick is clicked once the page has
        // moved and stays where it stopped: the wheel's steps may still be arriving.
        const auto unscrolled = svtest::captureScreenArea (place.tabs);
        const auto movedFrom = [] (const juce::Image& before)
        { return [before] (const juce::Image& shown) { return !svtest::samePicture (shown, before); }; };
        ASSERT_TRUE (svtest::sendToAppWindow (
            *app, {clickAt (page (pageWidth / 2, 300.0f), "5"), {"click", "--repeat", "4", "5"}}));
        const auto scrolled = waitForTabsToSettle (*app, place, movedFrom (unscrolled));
        keepPicture ("options_scrolled");
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"click", "--repeat", "40", "5"}}));
        waitForTabsToSettle (*app, place, movedFrom (scrolled));
        const auto internalRow = place.at (20.0f + 362.0f, pageBottom - 4 * 31 - 15);
        keepPicture ("options_end");
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (internalRow)}));
        EXPECT_TRUE (waitFor (*app,
                              [&] {
                                  return data.getChildFile ("app_options.xml")
                                      .loadFileAsString()
                                      .contains ("internal_features=\"1\"");
                              }))
            << "the tick did not reach the options";

        // The fifth tab takes its place in the bar, after the others.
        const auto fifthTabShown =
            waitFor (*app,
                     [&]
                     {
                         const auto screen = svtest::captureScreen();
                         return !shows (screen, tab (internalTab).x, tab (internalTab).y,
                                        SvColours::preferencesOuterBg);
                     });
        EXPECT_TRUE (fifthTabShown) << "no \"Internal\" tab";

        // Each tab is clicked once the one before has been drawn and stays as it is.
        for (auto [name, x] :
             {std::pair{"install_directories", installTab}, std::pair{"audio", audioTab},
              std::pair{"internal", internalTab}, std::pair{"keyboard_shortcuts", shortcutsTab}})
        {
            const auto before = waitForTabsToSettle (*app, place);
            ASSERT_TRUE (
                svtest::sendToAppWindow (*app, {clickAt (tab (x)), {"mousemove", "--sync", "5", "5"}}));
            waitForTabsToSettle (*app, place, movedFrom (before));
            keepPicture (name);
        }

        // "Export to chosen location" (ctrl + E) is the sixth row of the first category: its key's
        // button offers "Remove this key-mapping" second, below a separator. The keys wait for
        // the menu's window: sent before it shows, they would go to the preferences.
        const auto keyButton = page (pageWidth - onlyKeyFromTheRight,
                                     categoryRowHeight + 5 * commandRowHeight + commandRowHeight / 2.0f);
        ASSERT_TRUE (svtest::sendUntil (*app, {clickAt (keyButton)},
                                        [&]
                                        { return svtest::findProgramWindow (*app, "menu", 0).isNotEmpty(); }))
            << "the key's button opened no menu";
        ASSERT_TRUE (svtest::waitForMenuWindow (*app).isNotEmpty()) << "the key's menu was never drawn";
        keepPicture ("key_menu");
        for (auto* key : {"Down", "Down", "Return"})
            ASSERT_TRUE (svtest::runXdotool ({"key", key}).finished);

        keepPicture ("key_removed");

        // Escape closes the window; its shortcuts tab writes the change as it goes.
        const auto written = shortcutsFile().getLastModificationTime();
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "Escape"}}));
        EXPECT_TRUE (
            waitFor (*app, [&] { return findPreferences (svtest::captureScreen(), geometry).isEmpty(); }))
            << "Escape did not close the preferences";
        EXPECT_TRUE (waitFor (*app,
                              [&] {
                                  return shortcutsFile().getLastModificationTime() > written &&
                                         countSavedMappingChanges() == 1;
                              }));
        keepPicture ("closed");

        if (const auto xml = juce::parseXML (shortcutsFile());
            xml != nullptr && xml->getNumChildElements() == 1)
        {
            EXPECT_EQ (xml->getChildElement (0)->getTagName(), "UNMAPPING");
            removed = xml->getChildElement (0)->getStringAttribute ("key");
        }

        app->terminate();
        ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    }

    ASSERT_TRUE (removed.isNotEmpty()) << "no key was removed: " << shortcutsFile().loadFileAsString();

    // The next start restores the change; closing the preferences writes it again from what the
    // program holds, so the file still has it only when it was restored.
    auto app = startBrowser();
    ASSERT_FALSE (HasFailure());
    const auto place = openPreferences (*app);
    ASSERT_FALSE (place.isEmpty()) << "Ctrl+, showed no preferences after the restart";
    const auto optionsShown = waitForTabsToSettle (*app, place);
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {clickAt (place.at (shortcutsTab, tabBarHeight / 2.0f)), {"mousemove", "--sync", "5", "5"}}));
    waitForTabsToSettle (
        *app, place, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, optionsShown); });
    keepPicture ("keyboard_shortcuts_restarted");

    const auto written = shortcutsFile().getLastModificationTime();
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "Escape"}}));
    EXPECT_TRUE (waitFor (*app, [&] { return shortcutsFile().getLastModificationTime() > written; }));

    const auto xml = juce::parseXML (shortcutsFile());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1) << shortcutsFile().loadFileAsString();
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "UNMAPPING");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("key"), removed);

    app->terminate();
    EXPECT_TRUE (app->waitForExit());
}
