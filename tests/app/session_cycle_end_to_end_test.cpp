// The whole session cycle of the real program, driven from outside as a user would drive it:
// the login window, every service launching in order, a logout that stops them in reverse
// order and brings the login window back, a second login, and a quit on SIGTERM. The keys go
// to the window through xdotool; the results are read from the debug logs and from the files
// the services leave in the account folder.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The services in the order they launch when the web service answers at once; they stop in the
    reverse order of their launches.
*/
const juce::StringArray serviceLaunchOrder{"network",
                                           "bridgeway api",
                                           "api",
                                           "tag manager",
                                           "account information",
                                           "tag model",
                                           "link cache",
                                           "preview download agent",
                                           "pack favourites",
                                           "product information database",
                                           "RemotePreviewPlayer Manager",
                                           "archive database",
                                           "backup manager",
                                           "database",
                                           "history",
                                           "collections system",
                                           "advanced product database",
                                           "server queue",
                                           "own content",
                                           "integration",
                                           "waveform preview cache",
                                           "user interface"};

/** "launched <name>" and "stopping <name>", in the order the start-up log holds them; the time
    stamp and the launch duration are left out.
*/
juce::StringArray readServiceEvents (const juce::File& startupLog)
{
    juce::StringArray events;

    for (auto& line : svtest::readLines (startupLog))
    {
        const auto text = line.fromFirstOccurrenceOf (" ", false, false);

        if (text.startsWith ("StartupManager::launched "))
            events.add ("launched " + text.fromFirstOccurrenceOf ("StartupManager::launched ", false, false)
                                          .upToLastOccurrenceOf (" in ", false, false));
        else if (text.startsWith ("StartupManager::stopping "))
            events.add ("stopping " + text.fromFirstOccurrenceOf ("StartupManager::stopping ", false, false));
    }

    return events;
}

/**
    What each service waits for: the services that must have launched before it, as the agents'
    readiness tests ask for them. The cloud client and the tag catalogue get ready on threads of
    their own, and the library waits for the backup manager only, so how the launches interleave
    beyond these follows the timing of the web service; the agents' list decides only among
    services that are ready together.
*/
const std::map<juce::String, juce::StringArray> launchPrerequisites{
    {"api", {"network"}},
    {"tag manager", {"api"}},
    {"account information", {"api"}},
    {"tag model", {"tag manager"}},
    {"link cache", {"api"}},
    {"preview download agent", {"api", "link cache"}},
    {"pack favourites", {"api"}},
    {"product information database", {"api"}},
    {"database", {"backup manager"}},
    {"history", {"tag model", "database"}},
    {"collections system", {"tag manager", "database", "account information"}},
    {"advanced product database", {"product information database", "collections system", "api"}},
    {"server queue",
     {"api", "database", "collections system", "pack favourites", "product information database"}},
    {"own content", {"tag manager", "account information", "database", "archive database", "server queue"}},
    {"waveform preview cache", {"api", "database"}},
    {"user interface",
     {"tag manager", "account information", "tag model", "link cache", "preview download agent",
      "pack favourites", "product information database", "backup manager", "database", "archive database",
      "history", "server queue", "own content", "integration", "waveform preview cache"}},
};

/** Checks one session's launches (names without the verb): every service once, each after the
    services it waits for, the network first and the user interface last.
*/
::testing::AssertionResult launchedInOrder (const juce::StringArray& launched)
{
    auto sorted = launched, expected = serviceLaunchOrder;
    sorted.sort (false);
    expected.sort (false);

    if (sorted != expected)
        return ::testing::AssertionFailure()
               << launched.size() << " launches: " << launched.joinIntoString (", ");

    if (launched[0] != "network" || launched[launched.size() - 1] != "user interface")
        return ::testing::AssertionFailure() << "launched " << launched.joinIntoString (", ");

    for (const auto& [name, prerequisites] : launchPrerequisites)
        for (const auto& prerequisite : prerequisites)
            if (launched.indexOf (prerequisite) > launched.indexOf (name))
                return ::testing::AssertionFailure() << name << " launched before " << prerequisite << ": "
                                                     << launched.joinIntoString (", ");

    return ::testing::AssertionSuccess();
}

class SessionCycleEndToEndTest : public SignedOutAppTest
{
protected:
    /** The service events so far, one a line: as a std::string, a failure shows the lines that differ. */
    std::string serviceEvents() const
    {
        return readServiceEvents (data.getChildFile ("StartupManager.log"))
            .joinIntoString ("\n")
            .toStdString();
    }

    /** The names of the launches logged from the given event on. */
    juce::StringArray launchedNames (int fromEvent) const
    {
        juce::StringArray names;
        const auto events = readServiceEvents (data.getChildFile ("StartupManager.log"));

        for (int i = fromEvent; i < events.size(); ++i)
            if (events[i].startsWith ("launched "))
                names.add (events[i].fromFirstOccurrenceOf ("launched ", false, false));

        return names;
    }

    static juce::StringArray withVerb (const juce::String& verb, const juce::StringArray& names)
    {
        juce::StringArray events;

        for (const auto& name : names)
            events.add (verb + name);

        return events;
    }

    static juce::StringArray reversed (juce::StringArray names)
    {
        std::reverse (names.begin(), names.end());
        return names;
    }

    int countServiceEvents() const
    {
        return readServiceEvents (data.getChildFile ("StartupManager.log")).size();
    }
};
} // namespace

TEST_F (SessionCycleEndToEndTest, LogsInOutAndInAgainThenQuitsOnSigtermWithServicesInOrder)
{
    auto app = start();
    ASSERT_TRUE (app->started());

    juce::StringArray expected;
    const auto expectedEvents = [&] { return expected.joinIntoString ("\n").toStdString(); };

    // The stored user name without a password: the login window asks for the password.
    ASSERT_TRUE (waitFor (*app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
    ASSERT_EQ (countStartupsDone(), 0) << "services started without a login";

    ASSERT_TRUE (logIn (*app));
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 1; }))
        << "the first session never came up";

    const auto firstLaunches = launchedNames (0);
    ASSERT_TRUE (launchedInOrder (firstLaunches)) << "first session";
    expected.addArray (withVerb ("launched ", firstLaunches));
    ASSERT_EQ (serviceEvents(), expectedEvents()) << "first session";

    // Logout from the File menu, as a user would choose it: the menu bar lies under the window's
    // title bar (4 px of border, 26 of title), "File" first; the menu opens on the click, and
    // its second entry, after "Your account", is "Logout". The browser makes its menu bar in the
    // first step of its own start-up, after the services are up, and notes its welcome windows
    // after that: on a busy machine a click before them finds no menu bar. The keys wait for the
    // menu's window: keys sent before it shows go to the browser.
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; }))
        << "the browser's start-up never got to its welcome windows";
    const auto loginWindowsBeforeLogout = countLoginWindows();
    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    // The click waits until the menu bar is drawn and stays as it is, and is sent again, as a user
    // would, when no menu opened.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (window, {4, 32, 200, 20})))
        << "the window shows no menu bar";
    ASSERT_TRUE (svtest::sendUntil (*app,
                                    {{"mousemove", "--sync", "--window", window, "18", "42", "click", "1"}},
                                    [&] { return svtest::findProgramWindow (*app, "menu", 0).isNotEmpty(); }))
        << "the click on \"File\" opened no menu";
    ASSERT_TRUE (svtest::waitForMenuWindow (*app).isNotEmpty()) << "the File menu was never drawn";

    for (auto* key : {"Down", "Down", "Return"})
    {
        const auto sent = svtest::runXdotool ({"key", key});
        ASSERT_TRUE (sent.finished && sent.exitCode == 0) << "xdotool key " << key << ": " << sent.output;
    }

    expected.addArray (withVerb ("stopping ", reversed (firstLaunches)));
    ASSERT_TRUE (waitFor (*app,
                          [&] {
                              return countServiceEvents() >= expected.size() &&
                                     countLoginWindows() > loginWindowsBeforeLogout;
                          }))
        << "the logout never brought the login window back";
    ASSERT_EQ (serviceEvents(), expectedEvents()) << "logout";
    ASSERT_EQ (countStartupsDone(), 1);

    ASSERT_TRUE (logIn (*app));
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 2; }))
        << "the second session never came up";

    const auto secondLaunches = launchedNames (expected.size());
    ASSERT_TRUE (launchedInOrder (secondLaunches)) << "second session";
    expected.addArray (withVerb ("launched ", secondLaunches));
    ASSERT_EQ (serviceEvents(), expectedEvents()) << "second session";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);

    expected.addArray (withVerb ("stopping ", reversed (secondLaunches)));
    EXPECT_EQ (serviceEvents(), expectedEvents()) << "quit";
    EXPECT_EQ (countStartupsDone(), 2);

    EXPECT_GT (countLines ("MainContentComponent.log", "showQuitProgressDialog"), 0);
    EXPECT_GT (countLines ("network.log", "*** Blocking all new network connections ***"), 0);

    // What the services of the account leave behind.
    const auto account = data.getChildFile ("alice").getChildFile ("local");

    // (The favourite packs' cache is written only once the set has changed.)
    for (auto* name : {"tags.cache", "local.db", "history51.dat", "localCollections.db", "archive.db",
                       "waveformPreviewCache.db"})
        EXPECT_TRUE (account.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (account.getChildFile ("backups").isDirectory());

    const auto keyMappings = data.getChildFile ("keymappings.dat").loadFileAsString();
    EXPECT_TRUE (keyMappings.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << keyMappings;
    EXPECT_TRUE (keyMappings.contains ("<shortcuts/>")) << keyMappings;
    EXPECT_TRUE (keyMappings.contains ("\r\n")) << keyMappings;
    EXPECT_FALSE (keyMappings.replace ("\r\n", {}).containsAnyOf ("\r\n")) << "every line ends in CR LF";

    // The login is stored, the password only enciphered.
    const auto options = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->getStringAttribute ("username"), "alice");

    const auto storedPassword = options->getStringAttribute ("key1");
    EXPECT_TRUE (storedPassword.isNotEmpty());
    EXPECT_FALSE (storedPassword.contains (password)) << storedPassword;
}

TEST_F (SessionCycleEndToEndTest, CredentialsStoredWithTheOptionsToolSignInWithoutTheLoginWindow)
{
    ASSERT_TRUE (storeLogin ("alice", password));

    const auto stored = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (stored, nullptr);
    EXPECT_FALSE (stored->getStringAttribute ("key1").contains (password)) << "stored only enciphered";
    EXPECT_EQ (stored->getStringAttribute ("server_selection"), "3") << "the other options stay";

    auto app = start();
    ASSERT_TRUE (app->started());
    // Nothing is typed: the session can only come up when no login window stands in the way.
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() == 1; })) << "the session never came up";

    EXPECT_EQ (countServiceRequests ("POST /oauth/token 200"), 1) << "signed in with the stored credentials";
    EXPECT_EQ (countServiceRequests ("GET /api/client_version_check.xml 200"), 1);

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
