// The browser's workspace, its item menu and its first-run advice in the real program, driven from
// outside as a user would drive it: tabs opened with Shift+Ctrl+T, a right-click on a result, a
// quit or a kill, and the next start. What the program kept is read from the files it leaves in
// the account folder (the workspace saves, the options, the library database); what it showed is
// read from the display, and pictures of the menu and the dialogs are kept.

#include "app_window_driver.h"

#include <common/sv_scoped_environment.h>
#include <common/sv_test_picture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <signal.h>
#include <sqlite3.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String workspaceAuditionPrefix ("audition: ");

/** Where the first result row's name lies, from the window's top-left corner: below the page's
    header, the source tabs and the column headings.
*/
const juce::Point<int> workspaceFirstRowOffset{520, 295};

/** The hidden bit of a library item's stored flags. */
constexpr juce::int64 hiddenItemFlag = 0x20000;

/** Sets one attribute of an options file, keeping the others; a missing file starts empty. */
bool writeWorkspaceTestOption (const juce::File& file, const juce::String& key, const juce::String& value)
{
    auto xml = juce::parseXML (file);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("state");

    xml->setAttribute (key, value);
    return file.getParentDirectory().createDirectory() && xml->writeTo (file);
}

juce::String readWorkspaceTestOption (const juce::File& file, const juce::String& key)
{
    const auto xml = juce::parseXML (file);
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}

/** How many results tabs a workspace file holds; -1 when it is missing or no workspace. */
int countSavedSearchTabs (const juce::File& file)
{
    // The program writes UTF-16 with a byte-order mark, which the string reader follows.
    const auto xml = juce::parseXML (file.loadFileAsString());

    if (xml == nullptr || !xml->hasTagName ("ViewStackData"))
        return -1;

    int count = 0;

    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("SearchPage"))
            ++count;

    return count;
}

/** The stored flags of the library items with the name; the database is read after the run. */
std::vector<juce::int64> readLibraryFlags (const juce::File& database, const juce::String& name)
{
    std::vector<juce::int64> flags;
    sqlite3* db = nullptr;

    if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db, "SELECT syncFlag FROM CLOUDITEMS WHERE name = ?1", -1, &statement, nullptr) ==
            SQLITE_OK)
        {
            sqlite3_bind_text (statement, 1, name.toRawUTF8(), -1, SQLITE_TRANSIENT);

            while (sqlite3_step (statement) == SQLITE_ROW)
                flags.push_back (sqlite3_column_int64 (statement, 0));
        }

        sqlite3_finalize (statement);
    }

    sqlite3_close (db);
    return flags;
}

class WorkspaceEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // A demo account's library holds tagged items from the store's search catalogue, which
        // a new search tab finds among the user's own sounds.
        ASSERT_TRUE (serveTheDemoAccount (false));

        // Stored credentials: every start signs in without the login window.
        ASSERT_TRUE (storeLogin ("alice", password));

        // New search tabs show the library's results, which the item menu can hide.
        ASSERT_TRUE (writeWorkspaceTestOption (appOptionsFile(), "last_search_subpage", "user"));
    }

    // An autosave a second instead of every 15 s: the tests wait for several.
    svtest::ScopedEnvironmentVariable quickAutosave{"SONIVAULT_WORKSPACE_AUTOSAVE_MS", "1000"};

    juce::File appOptionsFile() const { return data.getChildFile ("app_options.xml"); }
    juce::File account() const { return data.getChildFile ("alice/local"); }
    juce::File userOptionsFile() const { return account().getChildFile ("user_options.xml"); }
    juce::File workspaceFile (const juce::String& name) const
    {
        return account().getChildFile ("workspaceState").getChildFile (name);
    }

    /** Starts the program and waits until the browser has gone through its start-up steps, the
        last of which counts the start: the count it stored is given.
    */
    std::unique_ptr<AppProcess> startBrowser (int& startupCount)
    {
        // The log of usage events begins anew with each run; the options file stays.
        const auto countBefore = readWorkspaceTestOption (appOptionsFile(), "startup_count").getIntValue();
        auto app = start();

        if (!app->started())
        {
            ADD_FAILURE() << "the program did not start";
            return app;
        }

        if (!waitFor (*app,
                      [&] {
                          return readWorkspaceTestOption (appOptionsFile(), "startup_count").getIntValue() >
                                 countBefore;
                      }))
            ADD_FAILURE() << "the browser's start-up never counted the start";

        startupCount = readWorkspaceTestOption (appOptionsFile(), "startup_count").getIntValue();
        window = svtest::findAppWindow (*app);

        // What the last step posts is shown a moment later.
        svtest::pumpMessagesFor (1500);
        return app;
    }

    /** Waits for an autosave written after the time that holds the tabs (one comes every
        second, so a tick just before a change is followed by another), and gives the tabs of
        the last one read: -1 when none was written.
    */
    int waitForAutosaveAfter (AppProcess& app, juce::Time since, int expectedTabs)
    {
        const auto file = workspaceFile ("autoSave.svstate");
        int tabs = -1;
        waitFor (app,
                 [&]
                 {
                     if (file.getLastModificationTime() > since)
                         tabs = countSavedSearchTabs (file);

                     return tabs == expectedTabs;
                 });
        return tabs;
    }

    /** Opens a results tab with the key and waits until the browser has logged it. */
    ::testing::AssertionResult openSearchTab (AppProcess& app)
    {
        const auto before = countLines ("alice/local/app.log", "url=sonivault://search");

        // A key lost while the news window goes is sent again.
        if (!svtest::sendUntil (app, {{"key", "ctrl+shift+t"}},
                                [&] { return countLines ("alice/local/app.log", "url=sonivault://search") > before; }))
            return ::testing::AssertionFailure() << "Shift+Ctrl+T opened no search tab";

        return ::testing::AssertionSuccess();
    }

    static void killHard (AppProcess& app)
    {
        if (app.started() && app.isRunning())
            ::kill (app.getPid(), SIGKILL);

        EXPECT_TRUE (app.waitForExit());
        EXPECT_EQ (app.getExitCode(), 128 + SIGKILL);
    }

    static void quitOrderly (AppProcess& app)
    {
        app.terminate();
        ASSERT_TRUE (app.waitForExit()) << "the program did not quit on SIGTERM";
        EXPECT_EQ (app.getExitCode(), 0);
    }

    /** Keys for one window of the program, focused first. */
    static ::testing::AssertionResult sendToWindow (const juce::String& target, const juce::StringArray& keys)
    {
        svtest::pumpMessagesFor (500);
        const auto focused = svtest::runXdotool ({"windowfocus", "--sync", target});

        if (!focused.finished || focused.exitCode != 0)
            return ::testing::AssertionFailure() << "xdotool windowfocus failed: " << focused.output;

        for (auto& key : keys)
            if (const auto sent = svtest::runXdotool ({"key", key}); !sent.finished || sent.exitCode != 0)
                return ::testing::AssertionFailure() << "xdotool key " << key << " failed";

        return ::testing::AssertionSuccess();
    }

    /** Presses the key in the window until the window goes: a window that opens meanwhile (the
        news window) can take the keyboard focus before the key arrives.
    */
    static ::testing::AssertionResult answerWindow (AppProcess& app, const juce::String& window,
                                                    const juce::String& title, const juce::String& key)
    {
        auto target = window;

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            svtest::runXdotool ({"windowraise", target});

            if (auto sent = sendToWindow (target, {key}); !sent)
            {
                // The window may have gone between two calls of xdotool (a key of an earlier
                // attempt arriving late), or come back as another window of the same title.
                target = findProgramWindow (app, title, 0);

                if (target.isEmpty())
                    return ::testing::AssertionSuccess();

                continue;
            }

            if (svtest::pumpMessagesUntil ([&] { return findProgramWindow (app, title, 0).isEmpty(); }, 5000))
                return ::testing::AssertionSuccess();
        }

        return ::testing::AssertionFailure() << "\"" << title << "\" stayed open after " << key;
    }

    /** Takes a picture of the display, keeps it in the test output folder under the name and
        checks that it shows something.
    */
    juce::Image keepScreenshot (const juce::String& name)
    {
        const auto picture = svtest::captureScreen();
        EXPECT_TRUE (svtest::showsSomething (picture)) << name << ": the display is blank";

        const auto output = svtest::getTestOutputFolder();
        EXPECT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream)) << name;
        return picture;
    }

    /** The names the player was asked to play, in order. */
    juce::StringArray playedNames() const
    {
        juce::StringArray names;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith (workspaceAuditionPrefix + "playCloudItem ["))
                names.add (line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));

        return names;
    }

    /** Where the first result row's name is drawn, on the screen. */
    juce::Rectangle<int> firstRowArea() const
    {
        return svtest::screenAreaOfWindow (
            window, {workspaceFirstRowOffset.x - 20, workspaceFirstRowOffset.y - 10, 240, 20});
    }

    /** Clicks at an offset from the main window's top-left corner. */
    juce::StringArray clickAt (juce::Point<int> offset, int button) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click", juce::String (button)};
    }

    /** Closes the news window that each start shows, so that it covers nothing. */
    void closeNewsWindow (AppProcess& app)
    {
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "the news window stayed open";
    }

    juce::String window;
};
} // namespace

TEST_F (WorkspaceEndToEndTest, SimpleModeHidesAResultFromItsMenuAndAsksToRecoverAfterAKill)
{
    int startupCount = 0;
    auto app = startBrowser (startupCount);
    ASSERT_TRUE (app->isRunning());
    EXPECT_EQ (startupCount, 1);
    closeNewsWindow (*app);

    const auto tabOpened = juce::Time::getCurrentTime();
    ASSERT_TRUE (openSearchTab (*app));

    // A right-click selects the row under it, which the player then plays, and opens the item
    // menu at the pointer. The tab's rows come from a search of the library: until the first one
    // is drawn the click would land on an empty list.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, firstRowArea())) << "the search tab showed no rows";
    const auto before = svtest::captureScreen();
    const auto playsBefore = playedNames().size();

    // The press comes once the row shows the pointer over it (its hover), so that the list has
    // seen where the pointer is. A right-click that neither selected nor opened a menu is sent
    // again, as a user would.
    const auto origin = svtest::getWindowGeometry (window).getPosition() + workspaceFirstRowOffset;
    const juce::Rectangle<int> menuArea (origin.x + 20, origin.y + 30, 200, 120);
    const auto coversMenuArea = [&] (const juce::Image& shown)
    {
        int changed = 0;

        for (int y = 0; y < menuArea.getHeight(); ++y)
            for (int x = 0; x < menuArea.getWidth(); ++x)
                if (before.getPixelAt (menuArea.getX() + x, menuArea.getY() + y) !=
                    shown.getPixelAt (x + 20, y + 30))
                    ++changed;

        return changed > menuArea.getWidth() * menuArea.getHeight() / 2;
    };
    const auto menuPlace = juce::Rectangle<int> (origin.x, origin.y, 480, 180);
    bool selected = false;

    for (int attempt = 0; attempt < 3 && !selected; ++attempt)
    {
        const auto unhovered = svtest::captureScreenArea (firstRowArea());
        ASSERT_TRUE (svtest::sendToAppWindow (
            *app, {{"mousemove", "--sync", "--window", window, juce::String (workspaceFirstRowOffset.x),
                    juce::String (workspaceFirstRowOffset.y)}}));
        svtest::waitUntilAreaSettles (
            *app, firstRowArea(),
            [&] (const juce::Image& row) { return !svtest::samePicture (row, unhovered); }, 5000);
        ASSERT_EQ (svtest::runXdotool ({"click", "3"}).exitCode, 0);
        selected = svtest::pumpMessagesUntil (
                       [&] { return playedNames().size() > playsBefore || !app->isRunning(); }) &&
                   playedNames().size() > playsBefore;

        if (!selected && coversMenuArea (svtest::captureScreenArea (menuPlace)))
            break;
    }

    if (!selected)
    {
        // What the click met, and what followed it.
        svtest::writeTestPicture (before, "results_right_click_before.png");
        keepScreenshot ("results_right_click_lost");
        FAIL() << "the right-click selected no result";
    }

    const auto hiddenName = playedNames()[playsBefore];

    // The menu covers what lay below and to the right of the pointer; the entry under the pointer
    // opens its submenu beside it a moment later. The keys below go to whatever menu is open then.
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, menuPlace, coversMenuArea))
        << "no menu showed at the pointer";
    keepScreenshot ("results_item_menu");

    // The entry under the pointer opens its submenu, which takes the keys: Left goes back to the
    // menu. Its last two entries are the submenus "View" and "File"; "View" begins with "Hide Item".
    for (auto* key : {"Left", "Up", "Up", "Right", "Return"})
    {
        svtest::pumpMessagesFor (300);
        ASSERT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;
        svtest::pumpMessagesFor (300);
    }

    // The first hiding of a browser explains where hidden items went.
    const auto notice = findProgramWindow (*app, "Hidden Items");
    ASSERT_TRUE (notice.isNotEmpty()) << "\"Hide Item\" showed no notice";
    ASSERT_TRUE (answerWindow (*app, notice, "Hidden Items", "Return"));

    // The list drops the hidden item: its first row now holds another one.
    juce::String firstAfterHiding;

    for (int attempt = 0; attempt < 20 && (firstAfterHiding.isEmpty() || firstAfterHiding == hiddenName);
         ++attempt)
    {
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, firstRowArea()))
            << "the list showed no rows after hiding";
        const auto plays = playedNames().size();
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (workspaceFirstRowOffset, 1)}));
        if (!waitFor (*app, [&] { return playedNames().size() > plays; }))
            break;

        firstAfterHiding = playedNames()[plays];
    }

    EXPECT_TRUE (firstAfterHiding.isNotEmpty());
    EXPECT_NE (firstAfterHiding, hiddenName) << "the hidden item is still the first result";
    keepScreenshot ("results_after_hiding");

    // An autosave with the tab, then the program dies without its orderly exit.
    EXPECT_EQ (waitForAutosaveAfter (*app, tabOpened, 1), 1);
    killHard (*app);

    // The default mode asks whether to recover that autosave; Return answers "Yes".
    const auto secondStart = juce::Time::getCurrentTime();
    app = start();
    ASSERT_TRUE (app->started());
    window = svtest::findAppWindow (*app);

    // The question holds the input: the start-up waits until it is answered, so no news window
    // stands in front of it, and only then does its last step count the start.
    const auto question = findProgramWindow (*app, "Sonivault exited unexpectedly");
    ASSERT_TRUE (question.isNotEmpty()) << "no recovery question after the kill";
    EXPECT_TRUE (findProgramWindow (*app, "Sonivault News", 3000).isEmpty()) << "the news opened over the question";
    EXPECT_EQ (readWorkspaceTestOption (appOptionsFile(), "startup_count").getIntValue(), 1);
    svtest::pumpMessagesFor (500);
    keepScreenshot ("recover_workspace_question");
    ASSERT_TRUE (answerWindow (*app, question, "Sonivault exited unexpectedly", "Return"));
    EXPECT_TRUE (waitFor (*app, [&] { return readWorkspaceTestOption (appOptionsFile(), "startup_count").getIntValue() == 2; }))
        << "the start-up never went on after the answer";
    closeNewsWindow (*app);

    // The recovered tab is open again: the next autosave holds it.
    EXPECT_EQ (waitForAutosaveAfter (*app, secondStart, 1), 1);
    keepScreenshot ("recovered_workspace");
    quitOrderly (*app);
    EXPECT_EQ (countSavedSearchTabs (workspaceFile ("onClose.svstate")), 1);

    // The library keeps the item hidden, and only that one.
    const auto database = account().getChildFile ("local.db");
    const auto hiddenFlags = readLibraryFlags (database, hiddenName);
    ASSERT_EQ (hiddenFlags.size(), 1u) << hiddenName;
    EXPECT_NE (hiddenFlags[0] & hiddenItemFlag, 0) << hiddenName;

    const auto otherFlags = readLibraryFlags (database, firstAfterHiding);
    ASSERT_EQ (otherFlags.size(), 1u) << firstAfterHiding;
    EXPECT_EQ (otherFlags[0] & hiddenItemFlag, 0) << firstAfterHiding;
}

TEST_F (WorkspaceEndToEndTest, ReloadModeBringsTabsBackAfterAQuitAndAKillAndTheThirdStartAdvises)
{
    ASSERT_TRUE (writeWorkspaceTestOption (userOptionsFile(), "show_layout_on_startup", "reload"));

    // The first start: two results tabs, then an orderly quit, which saves them.
    int startupCount = 0;
    auto app = startBrowser (startupCount);
    ASSERT_TRUE (app->isRunning());
    EXPECT_EQ (startupCount, 1);
    closeNewsWindow (*app);
    EXPECT_FALSE (svtest::findAdvicePanel (svtest::captureScreen()).has_value()) << "advice on the first start";

    ASSERT_TRUE (openSearchTab (*app));
    ASSERT_TRUE (openSearchTab (*app));
    quitOrderly (*app);
    ASSERT_EQ (countSavedSearchTabs (workspaceFile ("onClose.svstate")), 2);

    // The second start reopens both without asking; its autosave holds them again.
    const auto secondStart = juce::Time::getCurrentTime();
    app = startBrowser (startupCount);
    ASSERT_TRUE (app->isRunning());
    EXPECT_EQ (startupCount, 2);
    EXPECT_TRUE (findProgramWindow (*app, "Sonivault exited unexpectedly", 0).isEmpty())
        << "asked after an orderly quit";
    closeNewsWindow (*app);
    EXPECT_FALSE (svtest::findAdvicePanel (svtest::captureScreen()).has_value()) << "advice on the second start";

    EXPECT_EQ (waitForAutosaveAfter (*app, secondStart, 2), 2);
    keepScreenshot ("reload_after_quit");
    killHard (*app);

    // The third start follows the kill: the autosave comes back, again unasked, and the browser
    // suggests adding the user's own samples.
    const auto thirdStart = juce::Time::getCurrentTime();
    app = startBrowser (startupCount);
    ASSERT_TRUE (app->isRunning());
    EXPECT_EQ (startupCount, 3);
    EXPECT_TRUE (findProgramWindow (*app, "Sonivault exited unexpectedly", 0).isEmpty()) << "asked after the kill";
    closeNewsWindow (*app);

    const auto panel = svtest::findAdvicePanel (keepScreenshot ("advice_dialog"));
    ASSERT_TRUE (panel.has_value()) << "no advice on the third start";
    EXPECT_EQ (waitForAutosaveAfter (*app, thirdStart, 2), 2);

    // "DO NOT SHOW AGAIN" is the second of the buttons along the panel's foot.
    EXPECT_TRUE (svtest::sendUntil (
        *app, svtest::clickOnTheAdvicePanel ({7 + 110 + 9 + 65, svtest::advicePanelHeight - 43 + 7 + 14}),
        [&] { return readWorkspaceTestOption (appOptionsFile(), "advice_window_dismissed") == "1"; }))
        << "the advice was not dismissed for good";
    EXPECT_FALSE (svtest::findAdvicePanel (svtest::captureScreen()).has_value()) << "the advice stayed open";

    quitOrderly (*app);
    EXPECT_EQ (countSavedSearchTabs (workspaceFile ("onClose.svstate")), 2);
}
