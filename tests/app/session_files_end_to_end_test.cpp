// Loop editor session files and preview links in the real program, driven from outside as a user
// would drive them: a session file double-clicked in a search tab's results or in the library
// tree, or handed to a second start, opens in the audition player's session, the session comes
// back after a quit and a new start, and a "playpreview" link handed to a second start plays its
// sound. What the program
// did is read from its output (the audition log), from the recent sessions it keeps and from
// its workspace saves.

#include "app_window_driver.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_scoped_environment.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Where the first result row's name lies, from the window's top-left corner: below the page's
    header, the source tabs and the column headings.
*/
const juce::Point<int> sessionFilesFirstResultOffset{520, 295};

/** Where the name of row n of the library page's tree lies, from the window's top-left corner:
    below the page's search box and the tree's column headings. The browser is drawn at a
    reduced scale on the test display: its 20-pixel rows take 18.
*/
juce::Point<int> sessionFilesTreeRowOffset (int row)
{
    return {110, 149 + 18 * row};
}

/** Sets one attribute of an options file, keeping the others; a missing file starts empty. */
bool writeSessionTestOption (const juce::File& file, const juce::String& key, const juce::String& value)
{
    auto xml = juce::parseXML (file);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("state");

    xml->setAttribute (key, value);
    return file.getParentDirectory().createDirectory() && xml->writeTo (file);
}

bool insertSessionLibraryRow (LocalSampleDatabase& library, const juce::Uuid& uuid, const juce::Uuid& parent,
                              const juce::String& name, bool isDirectory)
{
    auto* insert = library.getDb().prepare (
        "insert into CLOUDITEMS (name, parentuuid, itemuuid, isDirectory, syncFlag) values (?, ?, ?, ?, ?)");
    StatementResetter resetter (insert);
    insert->bindText (1, name);
    insert->bindUuid (2, parent);
    insert->bindUuid (3, uuid);
    insert->bindInt (4, isDirectory ? 1 : 0);
    insert->bindInt64 (5, (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED));

    while (insert->step() && !insert->done)
    {
    }

    return !insert->failed;
}

/** The key of the "editorSession" element of a workspace save; empty when it has none. */
juce::String readSavedSessionKey (const juce::File& workspace)
{
    // The program writes UTF-16 with a byte-order mark, which the string reader follows.
    const auto xml = juce::parseXML (workspace.loadFileAsString());
    const auto* session = xml != nullptr ? xml->getChildByName ("editorSession") : nullptr;
    return session != nullptr ? session->getStringAttribute ("key") : juce::String();
}

/** A three-second stereo 440 Hz sine at half scale as a 128 kbit/s MP3 made by lame; empty when
    lame is not installed.
*/
juce::MemoryBlock makeSineMp3 (const juce::File& folder)
{
    const auto wavFile = folder.getChildFile ("sine.wav"), mp3File = folder.getChildFile ("sine.mp3");
    juce::AudioBuffer<float> sine (2, 44100 * 3);

    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            sine.setSample (channel, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float)i / 44100.0f));

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (wavFile), 44100.0, 2, 16, {}, 0));

        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()))
            return {};
    }

    juce::ChildProcess lame;
    juce::MemoryBlock bytes;

    if (lame.start (juce::StringArray{"lame", "--quiet", "-b", "128", wavFile.getFullPathName(), mp3File.getFullPathName()})
        && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0)
        mp3File.loadFileAsData (bytes);

    return bytes;
}

/** A web site on the loopback interface with the test authority's certificate, which the
    program trusts: it serves one MP3 at /demo/sine.mp3 and counts what it sent.
*/
class PreviewSite
{
public:
    PreviewSite (const svtest::TestAuthority& authority, juce::MemoryBlock mp3)
        : server (authority.serverCertificate.getFullPathName().toRawUTF8(),
                  authority.serverKey.getFullPathName().toRawUTF8()),
          sound (std::move (mp3))
    {
        server.Get ("/demo/sine.mp3",
                    [this] (const httplib::Request&, httplib::Response& response)
                    {
                        response.set_content ((const char*)sound.getData(), sound.getSize(), "audio/mpeg");
                        ++requests;
                    });

        port = server.bind_to_any_port ("127.0.0.1");

        if (port > 0)
            thread = std::thread ([this] { server.listen_after_bind(); });
    }

    ~PreviewSite()
    {
        server.stop();

        if (thread.joinable())
            thread.join();
    }

    juce::String getAddress() const { return "https://127.0.0.1:" + juce::String (port) + "/demo/sine.mp3"; }

    httplib::SSLServer server;
    juce::MemoryBlock sound;
    int port = -1;
    std::atomic<int> requests{0};
    std::thread thread;
};

//==============================================================================
class SessionFilesEndToEndTest : public SignedOutAppTest
{
protected:
    // An autosave a second instead of every 15 s: the restart waits for one.
    svtest::ScopedEnvironmentVariable quickAutosave{"SONIVAULT_WORKSPACE_AUTOSAVE_MS", "1000"};

    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // Stored credentials: every start signs in without the login window. New search tabs
        // show the library's results, in which session files count as much as sounds; the tree
        // shows files among its folders; the workspace comes back at each start.
        ASSERT_TRUE (storeLogin ("alice", password));


        const auto appOptions = data.getChildFile ("app_options.xml");
        ASSERT_TRUE (writeSessionTestOption (appOptions, "last_search_subpage", "user"));
        ASSERT_TRUE (writeSessionTestOption (appOptions, "libraryLocation", libraryFolder.getFullPathName()));
        ASSERT_TRUE (writeSessionTestOption (appOptions, "show_only_audio_files", "0"));
        ASSERT_TRUE (writeSessionTestOption (appOptions, "user_library_dual_view", "0"));
        ASSERT_TRUE (writeSessionTestOption (account.getChildFile ("user_options.xml"), "show_layout_on_startup",
                                             "reload"));

        ASSERT_NO_FATAL_FAILURE (makeLibrary());
    }

    /** The account's library as an earlier run left it: a pack "A Sessions" holding two saved
        sessions, each with a key of its own, whose files are where the library keeps them. The
        pack's name puts it first in the tree, above whatever the synchronisation brings.
    */
    void makeLibrary()
    {
        const svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.getFullPathName()};
        ASSERT_TRUE (account.createDirectory());
        CloudItemNotifier notifier;
        LocalSampleDatabase library (account.getChildFile ("local.db"), account.getChildFile ("child_info_cache.db"),
                                     nullptr, true, nullptr, &notifier);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library.isReady(); }));

        ASSERT_TRUE (insertSessionLibraryRow (library, pack, SpecialUuids::rootItem, "A Sessions", true));

        for (auto [uuid, name, key] : {std::tuple<juce::Uuid, juce::String, juce::String>{groove, "Groove.svsession", "E"},
                                       {breakbeat, "Break.svsession", "G"}})
        {
            ASSERT_TRUE (insertSessionLibraryRow (library, uuid, pack, name, false));
            const auto file = CloudItem::forUuid (library, uuid).getFile();
            ASSERT_TRUE (file.isAChildOf (libraryFolder)) << file.getFullPathName();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<editorSession tempo=\"93\" key=\"" +
                                               key + "\"/>\r\n"));
            sessionFiles[name] = file;
        }
    }

    /** Starts the program and waits until the browser has gone through its start-up steps; the
        news window each start shows is closed.
    */
    std::unique_ptr<AppProcess> startBrowser()
    {
        // The last start-up step counts the start in the options, which outlive the run.
        const auto appOptions = data.getChildFile ("app_options.xml");
        const auto startupCount = [appOptions]
        {
            const auto xml = juce::parseXML (appOptions);
            return xml != nullptr ? xml->getIntAttribute ("startup_count") : 0;
        };
        const auto before = startupCount();
        auto app = start();

        if (!app->started() || !waitFor (*app, [&] { return startupCount() > before; }))
        {
            ADD_FAILURE() << "the browser's start-up never counted the start";
            return app;
        }

        window = svtest::findAppWindow (*app);
        closeNewsWindow (*app);
        return app;
    }

    /** Hands an address or a file to a second start, as the desktop would. */
    void follow (const juce::String& address)
    {
        AppProcess second (data, assets, {address}, folder / "second.txt");
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000)) << "the second start did not hand on " << address;
    }

    /** The recent sessions the program keeps, most recent first. */
    juce::StringArray recentSessions() const
    {
        return svtest::readLines (account.getChildFile ("recentSessions.txt"));
    }

    /** Waits until the file is the most recent session. */
    bool waitForOpenedSession (AppProcess& app, const juce::File& file)
    {
        return waitFor (app, [&] { return recentSessions()[0] == file.getFullPathName(); });
    }

    /** The audition log lines of the program's output, without their prefix. */
    juce::StringArray auditionLines() const
    {
        juce::StringArray lines;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: "))
                lines.add (line.fromFirstOccurrenceOf ("audition: ", false, false));

        return lines;
    }

    juce::StringArray doubleClickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click", "--repeat", "2", "--delay", "120", "1"};
    }

    /** Double-clicks at the place until the file is the most recent session. On a busy machine
        the two clicks can reach the program further apart than its double-click interval, or the
        first before the row is there: they are then two single clicks, which only select the
        row, and the double-click is sent again.
    */
    ::testing::AssertionResult doubleClickUntilOpened (AppProcess& app, juce::Point<int> offset, const juce::File& file)
    {
        const auto opened = [&] { return recentSessions()[0] == file.getFullPathName(); };

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (auto sent = svtest::sendToAppWindow (app, {doubleClickAt (offset)}); !sent)
                return sent;

            if (svtest::pumpMessagesUntil ([&] { return opened() || !app.isRunning(); }, 15000))
                break;
        }

        if (waitForOpenedSession (app, file))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << recentSessions().joinIntoString (", ");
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
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream)) << name;
    }

    /** Closes the news window that each start shows, so that it covers nothing. */
    void closeNewsWindow (AppProcess& app)
    {
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "the news window stayed open";
    }

    /** Waits until the row at the place (from the window's top-left corner) is drawn and stays
        as it is, and differs from what the place showed before (the page before): a click on
        it sooner lands on the page that was there or on a list still filling.
    */
    ::testing::AssertionResult waitForRowAt (AppProcess& app, juce::Rectangle<int> area,
                                             const juce::Image& before)
    {
        const auto showsNewRow = [&] (const juce::Image& row)
        { return svtest::showsDetail (row) && !svtest::samePicture (row, before); };

        if (svtest::waitUntilAreaSettles (app, area, showsNewRow, 20000) ||
            svtest::waitUntilAreaSettles (app, area))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "no row in " << area.toString();
    }

    /** The first result row on the screen, from the name column's start (a short name ends well
        before the point clicked) to the columns after it.
    */
    juce::Rectangle<int> firstResultArea() const
    {
        const auto offset = sessionFilesFirstResultOffset;
        return svtest::screenAreaOfWindow (window, {offset.x - 160, offset.y - 10, 400, 20});
    }

    /** A row of the library page's tree on the screen, from its name on. */
    juce::Rectangle<int> treeRowArea (int row) const
    {
        const auto offset = sessionFilesTreeRowOffset (row);
        return svtest::screenAreaOfWindow (window, {offset.x - 20, offset.y - 8, 240, 16});
    }

    static void quitOrderly (AppProcess& app)
    {
        app.terminate();
        ASSERT_TRUE (app.waitForExit()) << "the program did not quit on SIGTERM";
        EXPECT_EQ (app.getExitCode(), 0);
    }

    juce::File account{data.getChildFile ("alice/local")};
    juce::File libraryFolder{folder / "library"};
    const juce::Uuid pack, groove, breakbeat;
    std::map<juce::String, juce::File> sessionFiles;
    juce::String window;
};
} // namespace

TEST_F (SessionFilesEndToEndTest, SessionsOpenInThePlayerFromTheResultsTheTreeAndASecondStartAndComeBackAfterARestart)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());

    // A search tab for the session's name lists it first; a double-click on it opens it.
    const auto resultBefore = svtest::captureScreenArea (firstResultArea());
    ASSERT_NO_FATAL_FAILURE (follow ("sonivault://search?text=Groove"));
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "url_search_startup") > 0; }));
    ASSERT_TRUE (waitForRowAt (*app, firstResultArea(), resultBefore));
    EXPECT_TRUE (doubleClickUntilOpened (*app, sessionFilesFirstResultOffset, sessionFiles["Groove.svsession"]))
        << "the double-click in the results opened nothing";
    keepScreenshot ("session_opened_from_results");

    // The library page, with the other session revealed in its tree: its pack opens, its row
    // (the pack's first) is selected, and a double-click on it opens it.
    const auto treeRowBefore = svtest::captureScreenArea (treeRowArea (1));
    ASSERT_NO_FATAL_FAILURE (follow ("sonivault://library/" + breakbeat.toDashedString()));
    ASSERT_TRUE (waitForRowAt (*app, treeRowArea (1), treeRowBefore));
    keepScreenshot ("session_revealed_in_the_tree");
    EXPECT_TRUE (doubleClickUntilOpened (*app, sessionFilesTreeRowOffset (1), sessionFiles["Break.svsession"]))
        << "the double-click in the tree opened nothing";
    keepScreenshot ("session_opened_from_the_tree");

    // A session file opened with the program (a file manager's "Open with") goes to the running
    // one, which opens it.
    ASSERT_NO_FATAL_FAILURE (follow (sessionFiles["Groove.svsession"].getFullPathName()));
    EXPECT_TRUE (waitForOpenedSession (*app, sessionFiles["Groove.svsession"]))
        << "the file handed to a second start was not opened: " << recentSessions().joinIntoString (", ");

    // The orderly quit keeps the open session with the workspace, and the next start restores it:
    // its first autosave holds the session again.
    quitOrderly (*app);
    EXPECT_EQ (readSavedSessionKey (account.getChildFile ("workspaceState/onClose.svstate")), "E");

    const auto restart = juce::Time::getCurrentTime();
    app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    const auto autoSave = account.getChildFile ("workspaceState/autoSave.svstate");
    EXPECT_TRUE (waitFor (*app, [&] { return autoSave.getLastModificationTime() > restart; }))
        << "no autosave after the restart";
    EXPECT_EQ (readSavedSessionKey (autoSave), "E") << "the session did not come back";
    quitOrderly (*app);
}

TEST_F (SessionFilesEndToEndTest, APreviewLinkPlaysItsSoundThroughThePlayer)
{
    const auto mp3 = makeSineMp3 (folder.get());
    ASSERT_GT (mp3.getSize(), 20000u) << "lame did not make the preview (Debian package lame)";
    PreviewSite site (authority, mp3);
    ASSERT_GT (site.port, 0);

    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());

    ASSERT_NO_FATAL_FAILURE (follow ("sonivault://playpreview/" + site.getAddress()));
    EXPECT_TRUE (waitFor (*app, [&] { return auditionLines().contains ("playUrl " + site.getAddress()); }))
        << auditionLines().joinIntoString ("\n");
    EXPECT_TRUE (waitFor (*app, [&] { return auditionLines().contains ("lightweight player playing"); }))
        << "the preview never played: " << auditionLines().joinIntoString ("\n");
    keepScreenshot ("preview_playing");

    // Three seconds of sound, played to the end through the audio device.
    EXPECT_TRUE (waitFor (*app, [&] { return auditionLines().contains ("lightweight player stopped"); }))
        << "the preview never ended: " << auditionLines().joinIntoString ("\n");
    EXPECT_EQ (site.requests.load(), 1);
    quitOrderly (*app);
}
