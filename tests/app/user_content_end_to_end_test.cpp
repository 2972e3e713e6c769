// The library page's own and cloud-storage folders in the real program, driven from outside as a
// user would: a click on a cloud-storage file in the library tree, then the Delete key or the
// row's menu ("File" > "Remove from storage"), answered with CANCEL and with OK, and the file is
// gone from the tree and from the service; and a user folder whose drive went away while the
// program ran, which selecting one of its files reports ("Folder Missing") and shows offline,
// and which selecting again after the drive is back brings online; and a folder of the user's
// own samples chosen through the first-run advice ("SELECT FOLDER TO ADD") and the program's
// folder choice, which the library then holds and indexes. What the tree shows is read from
// pictures of the screen, which are kept for a person to look at.

#include "app_window_driver.h"

#include <common/sv_child_program.h>
#include <foundation/sv_notify.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

#include <sqlite3.h>
#include <sys/wait.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The "Library" page's tab and its "filter library" box, from the window's top-left corner. */
const juce::Point<int> libraryTabOffset{378, 73};
const juce::Point<int> libraryFilterBoxOffset{177, 107};

/** The library tree's rows (the plain layout, one folder below the other): the first row's top,
    the height of each, the open arrow's place and the name column, all from the window's corner.
*/
constexpr int treeFirstRowTop = 142;
constexpr int treeRowHeight = 18;
constexpr int treeOpenArrowX = 15;
const juce::Range<int> treeIconColumn{20, 56};
const juce::Range<int> treeNameColumn{56, 330};
constexpr int treeNameClickX = 150;

/** From where the row's menu was opened: its last entry "File", and that submenu's "Remove from
    storage".
*/
const juce::Point<int> menuFileEntryOffset{36, 145};
const juce::Point<int> menuRemoveFromStorageOffset{381, 208};

/** The demo account's cloud-storage folder, as the stand-in seeds it. */
const std::string cloudStorageFolderUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f01");

/** The files another of alice's devices put into cloud storage: they sort in this order. */
const std::string storageKickUuid ("7b1d2e3f-4a5b-4c6d-8e9f-000000000001");
const std::string storageSnareUuid ("7b1d2e3f-4a5b-4c6d-8e9f-000000000002");

/** What one row of the tree shows in its name column: where the text is dark, as a string of
    marks, so two rows compare equal when they show the same name at the same indent.
*/
juce::String readTreeRowText (const juce::Image& screen, juce::Rectangle<int> window, int row)
{
    juce::String marks;
    const auto top = window.getY() + treeFirstRowTop + row * treeRowHeight;

    for (int y = top; y < top + treeRowHeight; ++y)
        for (int x = treeNameColumn.getStart(); x < treeNameColumn.getEnd(); ++x)
            marks << (screen.getPixelAt (window.getX() + x, y).getBrightness() < 0.6f ? '#' : '.');

    return marks;
}

bool rowShowsText (const juce::String& marks)
{
    return marks.retainCharacters ("#").length() >= 40;
}

/** How many rows from the top of the tree show a name, up to the first empty one. */
int countTreeRows (const juce::Image& screen, juce::Rectangle<int> window)
{
    int rows = 0;

    while (rows < 20 && rowShowsText (readTreeRowText (screen, window, rows)))
        ++rows;

    return rows;
}

/** Whether a row shows the open arrow of a folder; a file's row has none. */
bool rowHasOpenArrow (const juce::Image& screen, juce::Rectangle<int> window, int row)
{
    const auto top = window.getY() + treeFirstRowTop + row * treeRowHeight;
    int dark = 0;

    for (int y = top; y < top + treeRowHeight; ++y)
        for (int x = treeOpenArrowX - 6; x <= treeOpenArrowX + 6; ++x)
            if (screen.getPixelAt (window.getX() + x, y).getBrightness() < 0.6f)
                ++dark;

    return dark >= 3;
}

/** The rows the tree shows from the top, "F" for a folder's and "f" for a file's: "FffFF" is an
    opened folder of two files above two closed folders.
*/
juce::String readTreeShape (const juce::Image& screen, juce::Rectangle<int> window)
{
    juce::String shape;

    for (int row = 0; row < countTreeRows (screen, window); ++row)
        shape << (rowHasOpenArrow (screen, window, row) ? "F" : "f");

    return shape;
}

/** How many pixels of a row's icon are in clear colour: a user folder online is drawn in the
    accent colour, one offline in a faded one under the row's dimming.
*/
int countColouredIconPixels (const juce::Image& screen, juce::Rectangle<int> window, int row)
{
    const auto top = window.getY() + treeFirstRowTop + row * treeRowHeight;
    int count = 0;

    for (int y = top; y < top + treeRowHeight; ++y)
        for (int x = treeIconColumn.getStart(); x < treeIconColumn.getEnd(); ++x)
        {
            const auto pixel = screen.getPixelAt (window.getX() + x, y);

            if (pixel.getSaturation() > 0.3f && pixel.getBrightness() > 0.4f)
                ++count;
        }

    return count;
}

/** A short WAV file of one click. */
bool writeHitFile (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 4410);
    buffer.clear();
    buffer.setSample (0, 0, 0.9f);

    if (!file.getParentDirectory().createDirectory())
        return false;

    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

//==============================================================================
class UserContentEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // A demo account: its library has a cloud-storage folder.
        ASSERT_TRUE (serveTheDemoAccount (false));

        // The plain tree, which shows files below their folders, rather than the double pane.
        auto appOptions = juce::parseXML (data.getChildFile ("app_options.xml"));
        ASSERT_NE (appOptions, nullptr);
        appOptions->setAttribute ("user_library_dual_view", "0");
        ASSERT_TRUE (appOptions->writeTo (data.getChildFile ("app_options.xml")));
    }

    //==============================================================================
    /** A client of one of the service's HTTPS ports, trusting the test authority. */
    std::unique_ptr<httplib::SSLClient> serviceClient (int port) const
    {
        auto client = std::make_unique<httplib::SSLClient> ("127.0.0.1", port);
        client->set_ca_cert_path (authority.ca.getFullPathName().toRawUTF8());
        client->enable_server_certificate_verification (true);
        client->set_connection_timeout (10);
        client->set_read_timeout (20);
        return client;
    }

    /** Signs alice in as another of her devices would; the token goes into every later request. */
    void signInToTheService()
    {
        const auto answer =
            serviceClient (service.port())
                ->Post ("/oauth/token",
                        "grant_type=password&username=alice&password=" + password.toStdString(),
                        "application/x-www-form-urlencoded");
        ASSERT_TRUE (answer && answer->status == 200);

        const auto& body = answer->body;
        const auto field = body.find ("\"access_token\"");
        ASSERT_NE (field, std::string::npos) << body;
        const auto open = body.find ('"', body.find (':', field) + 1);
        const auto close = body.find ('"', open + 1);
        ASSERT_TRUE (open != std::string::npos && close != std::string::npos) << body;
        serviceHeaders = {{"Authorization", "Token " + body.substr (open + 1, close - open - 1)}};
    }

    /** Puts the two files into alice's cloud storage, as another of her devices would. */
    void fillCloudStorage()
    {
        ASSERT_NO_FATAL_FAILURE (signInToTheService());
        auto api = serviceClient (service.apiPort());

        // The first listing of a library brings its demo folders, cloud storage among them.
        const auto listed = api->Get ("/api/cloud_items.xml", serviceHeaders);
        ASSERT_TRUE (listed && listed->status == 200);

        for (const auto& [uuid, name] : {std::pair{storageKickUuid, "Storage Kick.wav"},
                                         std::pair{storageSnareUuid, "Storage Snare.wav"}})
        {
            const httplib::Params form{{"cloud_item[uuid]", uuid},
                                       {"cloud_item[name]", name},
                                       {"cloud_item[parent_uuid]", cloudStorageFolderUuid},
                                       {"cloud_item[directory]", "0"},
                                       {"cloud_item[format]", "wav"},
                                       {"cloud_item[flags]", juce::String (1 << 15).toStdString()}};
            const auto made = api->Post ("/api/cloud_items.xml", serviceHeaders, form);
            ASSERT_TRUE (made && made->status == 200) << (made ? made->body : std::string ("no answer"));
        }
    }

    /** Whether the service still has the item in alice's library; false also when it cannot tell. */
    bool serviceHasItem (const std::string& uuid) const
    {
        const auto answer =
            serviceClient (service.apiPort())->Get ("/api/cloud_items/" + uuid + ".xml", serviceHeaders);
        return answer && answer->status == 200;
    }

    int countDeletions (const std::string& uuid) const
    {
        return countServiceRequests ("DELETE /api/cloud_items/" + uuid + ".xml 200");
    }

    /** Makes the folder a user folder of alice's library with the index tool, as a user of the
        command line would before the program starts.
    */
    void addUserFolderWithTheIndexTool (const juce::File& userFolder)
    {
        const auto library = data.getChildFile ("alice/local/local.db");
        ASSERT_TRUE (library.getParentDirectory().createDirectory());
        const auto output = folder / "index_output.txt", errors = folder / "index_errors.txt";
        const auto pid = svtest::spawnProgram (
            SV_INDEX_PROGRAM, {"--db", library.getFullPathName(), "--", userFolder.getFullPathName()}, output,
            errors,
            {{"SONIVAULT_ASSETS_DIR", assets.getFullPathName().toStdString()},
             {"SONIVAULT_DATA_DIR", (folder / "index_tool").getFullPathName().toStdString()}});
        ASSERT_NE (pid, 0) << "cannot start " << SV_INDEX_PROGRAM;

        int status = 0;
        ::waitpid (pid, &status, 0);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << errors.loadFileAsString();
        ASSERT_TRUE (output.loadFileAsString().startsWith ("indexed=2 folders=1"))
            << output.loadFileAsString();
    }

    //==============================================================================
    /** A visible window of the program with exactly this title; empty when none shows within the limit. */
    static juce::String findWindowTitled (AppProcess& app, const juce::String& title, int limitMs = 60000)
    {
        juce::String found;
        svtest::pumpMessagesUntil (
            [&]
            {
                const auto search =
                    svtest::runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                         juce::String (app.getPid()), "--name", "^" + title + "$"});
                found = search.exitCode == 0 ? search.output.upToFirstOccurrenceOf ("\n", false, false).trim()
                                             : juce::String();
                return found.isNotEmpty() || !app.isRunning();
            },
            limitMs);
        return found;
    }

    juce::StringArray moveTo (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y)};
    }

    /** Where an offset from the window's top-left corner lies on the screen. */
    juce::Point<int> moveToPoint (juce::Point<int> offset) const { return geometry.getPosition() + offset; }

    static juce::Point<int> treeRowPoint (int row, int x = treeNameClickX)
    {
        return {x, treeFirstRowTop + row * treeRowHeight + treeRowHeight / 2};
    }

    /** Signs in, puts the news away (CLOSE, at its bottom right) and shows the "Library" page. */
    void signInAndOpenTheLibrary (AppProcess& app)
    {
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (signInUntilTheWelcomeWindows (app));

        // CLOSE is clicked again while the window stays (its page may still be loading).
        ASSERT_TRUE (findWindowTitled (app, "Sonivault News").isNotEmpty()) << "the news window never showed";
        ASSERT_TRUE (svtest::closeNewsWindowOnceShown (app)) << "CLOSE left the news window";

        window = svtest::findAppWindow (app);
        ASSERT_TRUE (window.isNotEmpty());
        geometry = svtest::getWindowGeometry (window);
        ASSERT_TRUE (
            geometry.withZeroOrigin().contains (juce::Rectangle<int> (0, 0, treeNameColumn.getEnd(), 400)))
            << "the window (" << geometry.toString() << ") is too small for the places the test looks at";

        // The tab is clicked once drawn, and again while the tree shows no rows.
        ASSERT_TRUE (svtest::waitUntilAreaSettles (
            app, juce::Rectangle<int> (moveToPoint (libraryTabOffset), moveToPoint (libraryTabOffset))
                     .expanded (20, 8)))
            << "the library tab was not drawn";
        ASSERT_TRUE (svtest::sendUntil (app, {moveTo (libraryTabOffset), {"click", "1"}},
                                        [&]
                                        { return countTreeRows (svtest::captureScreen(), geometry) > 0; }))
            << "the library tab showed no tree";
    }

    /** Waits until the tree shows the number of rows; the last picture read stays in screen. */
    bool waitForTreeRows (AppProcess& app, int expected)
    {
        return waitFor (app,
                        [&]
                        {
                            screen = svtest::captureScreen();
                            return countTreeRows (screen, geometry) == expected;
                        });
    }

    /** Answers the question that asks before deleting from cloud storage: OK, the left one of
        its two buttons along the bottom, or CANCEL, the right one.
    */
    void answerTheDeleteQuestion (AppProcess& app, bool ok, const juce::String& pictureName)
    {
        const auto question = findWindowTitled (app, "Delete from cloud storage");
        ASSERT_TRUE (question.isNotEmpty()) << "no question before deleting";
        const auto area = svtest::getWindowGeometry (question);
        EXPECT_EQ (area.getWidth(), SvNotify::defaultWidth);

        // The button is clicked once the question shows it, and again while the question stays.
        const juce::Point<int> button (ok ? 100 : 293, area.getHeight() - 38);
        EXPECT_TRUE (svtest::waitUntilAreaSettles (
            app, juce::Rectangle<int> (button, button).expanded (40, 10) + area.getPosition()))
            << "the question's buttons were not drawn";
        keepPicture (svtest::captureScreen(), pictureName);
        bool answered = false;

        for (int attempt = 0; attempt < 3 && !answered; ++attempt)
        {
            ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", question,
                                            juce::String (button.x), juce::String (button.y), "click", "1"})
                           .exitCode,
                       0);
            answered = svtest::pumpMessagesUntil (
                [&] {
                    return findWindowTitled (app, "Delete from cloud storage", 0).isEmpty() ||
                           !app.isRunning();
                });
        }

        ASSERT_TRUE (answered) << "the question stayed after " << (ok ? "OK" : "CANCEL");
    }

    static void keepPicture (const juce::Image& picture, const juce::String& name)
    {
        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    httplib::Headers serviceHeaders;
    juce::String window;
    juce::Rectangle<int> geometry;
    juce::Image screen;
};
} // namespace

//==============================================================================
TEST_F (UserContentEndToEndTest, RemovingFromCloudStorageAsksFirstThenTakesTheFileOffTheTreeAndTheService)
{
    ASSERT_NO_FATAL_FAILURE (fillCloudStorage());
    auto app = start();
    ASSERT_NO_FATAL_FAILURE (signInAndOpenTheLibrary (*app));

    // Two top folders, cloud storage first; opened, it shows its two files below it.
    ASSERT_TRUE (waitForTreeRows (*app, 2))
        << "the tree shows " << countTreeRows (screen, geometry) << " rows";
    ASSERT_TRUE (svtest::sendUntil (*app, {moveTo (treeRowPoint (0, treeOpenArrowX)), {"click", "1"}},
                                    [&] { return countTreeRows (svtest::captureScreen(), geometry) == 4; }));
    ASSERT_TRUE (waitForTreeRows (*app, 4))
        << "cloud storage opened to " << countTreeRows (screen, geometry) << " rows";
    keepPicture (screen, "cloud_storage_0_opened.png");
    const auto snareRow = readTreeRowText (screen, geometry, 2);
    const auto demoRow = readTreeRowText (screen, geometry, 3);

    // A click on the kick's row selects it and takes the keys from the filter box that had them:
    // Delete asks first, and CANCEL keeps the file.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (libraryFilterBoxOffset),
                                                 {"click", "1"},
                                                 moveTo (treeRowPoint (1)),
                                                 {"click", "1"},
                                                 {"key", "Delete"}}));
    ASSERT_NO_FATAL_FAILURE (answerTheDeleteQuestion (*app, false, "cloud_storage_1_question.png"));
    svtest::pumpMessagesFor (2000);
    EXPECT_EQ (countLines ("alice/local/app.log", "message=deleting from cloud storage"), 0);
    EXPECT_EQ (countDeletions (storageKickUuid), 0);
    EXPECT_TRUE (serviceHasItem (storageKickUuid));
    EXPECT_EQ (countTreeRows (svtest::captureScreen(), geometry), 4) << "CANCEL took a row away";

    // Again, with OK: the kick goes from the service and from the tree, where the snare's row
    // moves up into its place.
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {moveTo (treeRowPoint (1)), {"click", "1"}, {"key", "Delete"}}));
    ASSERT_NO_FATAL_FAILURE (answerTheDeleteQuestion (*app, true, "cloud_storage_2_question.png"));
    ASSERT_TRUE (waitFor (*app, [&] { return countDeletions (storageKickUuid) == 1; }))
        << "the service was never asked to delete the file";
    EXPECT_FALSE (serviceHasItem (storageKickUuid));
    EXPECT_TRUE (serviceHasItem (storageSnareUuid));
    ASSERT_TRUE (waitForTreeRows (*app, 3))
        << "the tree shows " << countTreeRows (screen, geometry) << " rows";

    // The rows are drawn again as the tree settles (a row that moved up, a folder's figures):
    // what they read is taken once they have.
    waitFor (*app,
             [&]
             {
                 screen = svtest::captureScreen();
                 return countTreeRows (screen, geometry) == 3 && readTreeRowText (screen, geometry, 1) == snareRow &&
                        readTreeRowText (screen, geometry, 2) == demoRow;
             });
    keepPicture (screen, "cloud_storage_3_kick_gone.png");
    EXPECT_EQ (readTreeRowText (screen, geometry, 1), snareRow) << "another row than the kick's went";
    EXPECT_EQ (readTreeRowText (screen, geometry, 2), demoRow);

    // The snare by its row's menu: "File", then "Remove from storage", which asks the same.
    // Each step waits until the screen shows what the last one opened: the menu at the pointer,
    // the submenu beside "File", the entry highlighted under the pointer.
    const auto menuAt = treeRowPoint (1);
    const auto screenAt = [&] (juce::Point<int> offset, int width, int height)
    { return juce::Rectangle<int> (width, height).withPosition (moveToPoint (offset)); };
    const auto changedAndSettled = [&] (juce::Rectangle<int> area, const std::function<void()>& step)
    {
        const auto without = svtest::captureScreenArea (area);
        step();
        return svtest::waitUntilAreaSettles (
            *app, area, [&] (const juce::Image& shown) { return !svtest::samePicture (shown, without); });
    };
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (menuAt)}));
    EXPECT_TRUE (changedAndSettled (screenAt (menuAt + juce::Point<int> (5, 5), 120, 60),
                                    [&] {
                                        svtest::runXdotool ({"click", "3"});
                                    }))
        << "no menu opened on the row";
    EXPECT_TRUE (changedAndSettled (screenAt (menuAt + menuRemoveFromStorageOffset, 60, 10),
                                    [&] { svtest::runXdotool (moveTo (menuAt + menuFileEntryOffset)); }))
        << "\"File\" opened no submenu";
    keepPicture (svtest::captureScreen(), "cloud_storage_4_menu.png");
    EXPECT_TRUE (changedAndSettled (screenAt (menuAt + menuRemoveFromStorageOffset, 60, 10), [&]
                                    { svtest::runXdotool (moveTo (menuAt + menuRemoveFromStorageOffset)); }))
        << "the entry was not highlighted under the pointer";
    ASSERT_EQ (svtest::runXdotool ({"click", "1"}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE (answerTheDeleteQuestion (*app, true, "cloud_storage_5_question.png"));
    ASSERT_TRUE (waitFor (*app, [&] { return countDeletions (storageSnareUuid) == 1; }))
        << "the service was never asked to delete the file";
    EXPECT_FALSE (serviceHasItem (storageSnareUuid));
    ASSERT_TRUE (waitForTreeRows (*app, 2))
        << "the tree still shows " << countTreeRows (screen, geometry) << " rows";
    waitFor (*app,
             [&]
             {
                 screen = svtest::captureScreen();
                 return countTreeRows (screen, geometry) == 2 && readTreeRowText (screen, geometry, 1) == demoRow;
             });
    keepPicture (screen, "cloud_storage_6_snare_gone.png");
    EXPECT_EQ (readTreeRowText (screen, geometry, 1), demoRow);
    EXPECT_EQ (countLines ("alice/local/app.log", "message=deleting from cloud storage"), 2);

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

TEST_F (UserContentEndToEndTest, SelectingAFileOfAFolderWhoseDriveWentAwaySaysSoAndShowsTheFolderOffline)
{
    // A user folder on a "drive", made a library folder before the program starts.
    const auto drive = folder / "drive";
    const auto drumHits = drive.getChildFile ("Drum Hits");
    ASSERT_TRUE (writeHitFile (drumHits.getChildFile ("Hit 1.wav")));
    ASSERT_TRUE (writeHitFile (drumHits.getChildFile ("Hit 2.wav")));
    ASSERT_NO_FATAL_FAILURE (addUserFolderWithTheIndexTool (drumHits));

    auto app = start();
    ASSERT_NO_FATAL_FAILURE (signInAndOpenTheLibrary (*app));
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLines ("UserContent.log", "All rescan instructions issued.") > 0; }))
        << "the start-up pass over the user folders never ended";
    EXPECT_EQ (countLines ("UserContent.log", "Watcher added ok."), 1);

    // The user folder is on top, then the library's two folders from the service. The tree opens
    // a lone top folder by itself: the user folder is open when the tree first showed before the
    // service's folders came in, and closed when they came first. Closed, it is opened here.
    const auto showsTheTopFolders = [&]
    {
        screen = svtest::captureScreen();
        const auto shape = readTreeShape (screen, geometry);
        return shape == "FffFF" || shape == "FFF";
    };
    ASSERT_TRUE (waitFor (*app, showsTheTopFolders))
        << "the tree shows the rows " << readTreeShape (screen, geometry);

    if (readTreeShape (screen, geometry) == "FFF")
    {
        ASSERT_TRUE (
            svtest::sendToAppWindow (*app, {moveTo (treeRowPoint (0, treeOpenArrowX)), {"click", "1"}}));
    }

    // Opened, it shows its two files below it; online, its icon is in colour.
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              screen = svtest::captureScreen();
                              return readTreeShape (screen, geometry) == "FffFF";
                          }))
        << "the tree shows the rows " << readTreeShape (screen, geometry);
    keepPicture (screen, "missing_folder_0_online.png");
    const auto onlineIcon = countColouredIconPixels (screen, geometry, 0);
    EXPECT_GT (onlineIcon, 20) << "the user folder's icon is not in colour";

    // The drive goes away. Nothing tells the program: watchers see nothing of a parent folder.
    const auto unplugged = folder / "drive-unplugged";
    ASSERT_TRUE (drive.moveFileTo (unplugged));
    svtest::pumpMessagesFor (2000);
    EXPECT_TRUE (findWindowTitled (*app, "Folder Missing", 0).isEmpty())
        << "noticed before anything was selected";

    // Selecting one of its files does: the folder cannot be found, and the tree shows it offline.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (treeRowPoint (1)), {"click", "1"}}));
    const auto notice = findWindowTitled (*app, "Folder Missing");
    ASSERT_TRUE (notice.isNotEmpty()) << "no \"Folder Missing\" notice";

    // The line comes from the rescan that the selection asks for, on the scan's own thread: it
    // may reach the log after the notice shows.
    const auto missingLines = [&]
    { return countLines ("UserContent.log", "File " + drumHits.getFullPathName() + " cannot be found"); };
    EXPECT_TRUE (waitFor (*app, [&] { return missingLines() > 0; }));
    EXPECT_EQ (missingLines(), 1);

    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              screen = svtest::captureScreen();
                              return countColouredIconPixels (screen, geometry, 0) < onlineIcon / 4;
                          }))
        << "the user folder's icon still shows it online";
    keepPicture (screen, "missing_folder_1_notice.png");
    EXPECT_FALSE (rowShowsText (readTreeRowText (screen, geometry, 0)))
        << "the offline folder's row is not dimmed";

    // OK puts the notice away; with the drive back, selecting the other file watches the folder
    // again and shows it online.
    const auto noticeArea = svtest::getWindowGeometry (notice);
    ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", notice,
                                    juce::String (noticeArea.getWidth() / 2),
                                    juce::String (noticeArea.getHeight() - 38), "click", "1"})
                   .exitCode,
               0);
    ASSERT_TRUE (waitFor (*app, [&] { return findWindowTitled (*app, "Folder Missing", 0).isEmpty(); }));

    ASSERT_TRUE (unplugged.moveFileTo (drive));
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (treeRowPoint (2)), {"click", "1"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("UserContent.log", "Watcher added ok.") == 2; }))
        << "the folder that came back is not watched again";
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              screen = svtest::captureScreen();
                              return countColouredIconPixels (screen, geometry, 0) > onlineIcon / 2;
                          }))
        << "the user folder's icon does not show it online again";
    keepPicture (screen, "missing_folder_2_back.png");
    EXPECT_TRUE (findWindowTitled (*app, "Folder Missing", 0).isEmpty());

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}

TEST_F (UserContentEndToEndTest, TheAdvicesSelectFolderToAddOpensTheFolderChoiceAndTheChosenFolderIsIndexed)
{
    // Two starts were counted before: this third one suggests adding the user's own samples.
    auto appOptions = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (appOptions, nullptr);
    appOptions->setAttribute ("startup_count", "2");
    ASSERT_TRUE (appOptions->writeTo (data.getChildFile ("app_options.xml")));

    const auto samples = folder / "My Samples";
    ASSERT_TRUE (writeHitFile (samples.getChildFile ("Own Kick.wav")));
    ASSERT_TRUE (writeHitFile (samples.getChildFile ("Own Snare.wav")));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    ASSERT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";
    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());

    std::optional<juce::Rectangle<int>> panel;
    ASSERT_TRUE (waitFor (*app, [&] { return (panel = svtest::findAdvicePanel (screen = svtest::captureScreen())).has_value(); }))
        << "no advice on the third start";
    keepPicture (screen, "advice_0_add_your_own_samples.png");

    // "SELECT FOLDER TO ADD" takes the rest of the panel's foot, right of the other two buttons;
    // it is clicked again while it did not reach the folder choice.
    ASSERT_TRUE (svtest::sendUntil (
        *app, svtest::clickOnTheAdvicePanel ({7 + 110 + 9 + 130 + 9 + 114, svtest::advicePanelHeight - 43 + 7 + 14}),
        [&]
        {
            return countLines ("UserContent.log", "AddRoot creating FileChooser") > 0 ||
                   findWindowTitled (*app, "Select Folder", 0).isNotEmpty();
        }))
        << "SELECT FOLDER TO ADD was not taken";

    // The dialog closes and the folder choice opens.
    const auto chooser = svtest::findProgramWindow (*app, "Select Folder");
    ASSERT_TRUE (chooser.isNotEmpty()) << "SELECT FOLDER TO ADD opened no folder choice";
    // The main window is drawn again without the advice a moment after the chooser opens, later
    // on a busy machine.
    EXPECT_TRUE (waitFor (*app, [] { return !svtest::findAdvicePanel (svtest::captureScreen()).has_value(); }))
        << "the advice stayed open";
    EXPECT_EQ (countLines ("UserContent.log", "AddRoot creating FileChooser"), 1);

    // The chooser's file name box runs along the foot of its file list, above its buttons; the
    // folder typed there is what "Open", at the right of the buttons, chooses.
    const auto area = svtest::getWindowGeometry (chooser);
    ASSERT_GE (area.getWidth(), 300);
    ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", chooser, juce::String (area.getWidth() / 2),
                                    juce::String (area.getHeight() - 62), "click", "1"})
                   .exitCode,
               0);
    ASSERT_EQ (svtest::runXdotool ({"key", "ctrl+a"}).exitCode, 0);
    ASSERT_EQ (svtest::runXdotool ({"type", "--delay", "20", samples.getFullPathName()}).exitCode, 0);
    svtest::pumpMessagesFor (500);
    keepPicture (svtest::captureScreen(), "advice_1_folder_choice.png");
    ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", chooser, juce::String (area.getWidth() - 52),
                                    juce::String (area.getHeight() - 23), "click", "1"})
                   .exitCode,
               0);
    ASSERT_TRUE (waitFor (*app, [&] { return findWindowTitled (*app, "Select Folder", 0).isEmpty(); }))
        << "Open left the folder choice open";

    // The folder becomes a folder of the library, and its two files are indexed into it.
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("UserContent.log", "AddRoot completed") > 0; }))
        << "the chosen folder was not added";
    const auto library = data.getChildFile ("alice/local/local.db");
    const auto indexedNames = [&]
    {
        juce::StringArray names;
        sqlite3* db = nullptr;

        if (sqlite3_open_v2 (library.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            const auto* sql = "SELECT child.name FROM CLOUDITEMS child JOIN CLOUDITEMS parent "
                              "ON child.parentuuid = parent.itemuuid WHERE parent.name = 'My Samples' "
                              "ORDER BY child.name";

            if (sqlite3_prepare_v2 (db, sql, -1, &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step (statement) == SQLITE_ROW)
                    names.add (juce::String::fromUTF8 ((const char*)sqlite3_column_text (statement, 0)));

            sqlite3_finalize (statement);
        }

        sqlite3_close (db);
        return names.joinIntoString ("|");
    };
    EXPECT_TRUE (waitFor (*app, [&] { return indexedNames() == "Own Kick.wav|Own Snare.wav"; }))
        << "the library holds " << indexedNames().quoted() << " in the chosen folder";

    // The library page lists the folder above the library's two, cloud storage and the demo's.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (libraryTabOffset), {"click", "1"}}));
    geometry = svtest::getWindowGeometry (window);
    EXPECT_TRUE (waitFor (*app,
                          [&]
                          {
                              screen = svtest::captureScreen();
                              return countTreeRows (screen, geometry) == 3;
                          }))
        << "the tree shows " << countTreeRows (screen, geometry) << " rows";
    keepPicture (screen, "advice_2_folder_in_the_library.png");

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
