// The loop editor in the real program, driven from outside as a producer would drive it: a demo
// loop of the library opened in the audition player and shown in the editor with its EDIT
// button; its region dragged with the mouse with snapping on and off, split, cut from its menu
// and pasted, drawn with the pencil, dragged out of the window as a file and held at the lane's
// right edge, the ruler zoomed, each gesture undone with Ctrl+Z; a solo that goes with the track
// shown; the demo REX loop as one region that plays; a click on the ruler while stopped, which
// plays from there. What the editor holds is read from the workspace the program saves every
// second (the session goes in with it); what it shows, from pictures of the window, each kept in
// the test output folder.

#include "app_window_driver.h"

#include <common/sv_scoped_environment.h>
#include <common/sv_test_picture.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <utility>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

const juce::String demoLoopUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10");
const juce::String demoLoopName ("Demo Beat Loop 120");
const juce::String demoRexLoopUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e11");
const juce::String demoRexLoopName ("Demo Rex Loop 120");

/** Where the first result row's name lies, from the window's top-left corner. */
const juce::Point<int> editorFirstResultOffset{520, 295};

/** The longest run of pixels of exactly that colour down one column of the picture. */
juce::Range<int> longestRunDown (const juce::Image& picture, int x, juce::Colour colour)
{
    juce::Range<int> longest, run;

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        if (picture.getPixelAt (x, y).getARGB() == colour.getARGB())
            run = run.isEmpty() ? juce::Range<int> (y, y + 1) : run.withEnd (y + 1);
        else
            run = {};

        if (run.getLength() > longest.getLength())
            longest = run;
    }

    return longest;
}

/** Where the player's EDIT button lies in a picture of the window: the fourth of the transport's
    square buttons at the player's left end, in the lighter grey of its kind. The player moves
    up and down as notices come and go at the bottom, never sideways.
*/
juce::Point<int> findEditButton (const juce::Image& window)
{
    const auto run = longestRunDown (window, 186, juce::Colour (0xff4c4c4c));
    return run.getLength() >= 40 ? juce::Point<int> (186, run.getStart() + run.getLength() / 2) : juce::Point<int>();
}

/** The lane's background and the body of an audio region, as the editor draws them. */
const juce::Colour editorLaneColour (0xff3d454f), editorRegionColour (0xff4b4c4d);

/** Whether a pixel is the empty lane's: its blue-grey background or a grid line over it. */
bool isLaneBackground (juce::Colour colour)
{
    return colour.getBlue() >= colour.getRed() + 10 && colour.getPerceivedBrightness() < 0.35f;
}

/** Where the regions of the main lane lie along a row of the window's picture: runs of what is
    not the empty lane, at least 8 pixels long (a cursor's line or a marker's is shorter). Two
    dark pixels side by side are the edge between two regions.
*/
std::vector<juce::Range<int>> findRegionSpans (const juce::Image& window, int y)
{
    std::vector<juce::Range<int>> spans;
    juce::Range<int> run;
    int darkRun = 0;
    const auto darkLimit = editorRegionColour.getPerceivedBrightness() - 0.04f;

    const auto endRun = [&]
    {
        if (run.getLength() >= 8)
            spans.push_back (run);

        run = {};
    };

    for (int x = 0; x < window.getWidth(); ++x)
    {
        const auto colour = window.getPixelAt (x, y);

        if (isLaneBackground (colour))
        {
            endRun();
            darkRun = 0;
            continue;
        }

        darkRun = colour.getPerceivedBrightness() < darkLimit ? darkRun + 1 : 0;

        if (darkRun == 2)
            endRun();

        if (darkRun > 0)
            continue;

        run = run.isEmpty() ? juce::Range<int> (x, x + 1) : run.withEnd (x + 1);
    }

    endRun();
    return spans;
}

/** The sample colours of a small area, to tell whether it changed between two pictures. */
std::vector<juce::uint32> sampleEditorArea (const juce::Image& picture, juce::Rectangle<int> area)
{
    std::vector<juce::uint32> colours;

    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.push_back (picture.getPixelAt (x, y).getARGB());

    return colours;
}

/** Where the editor's parts lie in a picture of the window, found from the EDIT button down:
    the ruler's dark band, the first row of the main lane's regions below the marker bar, and
    the lane's right end.
*/
struct EditorLayout
{
    juce::Point<int> edit;
    int rulerY = -1, laneY = -1, laneRight = -1;

    bool isValid() const { return rulerY > 0 && laneY > rulerY && laneRight > 0; }
};

EditorLayout findEditorLayout (const juce::Image& window)
{
    EditorLayout layout;
    layout.edit = findEditButton (window);

    if (layout.edit == juce::Point<int>())
        return layout;

    // The ruler: the first band of its colour below the toolbar, in the middle of the lane. The
    // play cursor's head crosses the ruler wherever playback has got to, so a column it covers
    // is passed over for another.
    const auto below = window.getClippedImage ({0, layout.edit.y, window.getWidth(), window.getHeight() - layout.edit.y});

    for (const int column : {window.getWidth() / 3, window.getWidth() / 4, window.getWidth() / 2})
    {
        const auto ruler = longestRunDown (below, column, juce::Colour (0xff2a2a2a));

        if (ruler.getLength() >= 8)
        {
            layout.rulerY = layout.edit.y + ruler.getStart() + ruler.getLength() / 2;
            break;
        }
    }

    // Just inside the top of the lane's regions, above their label, where the waveform's peaks
    // seldom reach.
    for (int y = juce::jmax (layout.rulerY, 0) + 1; y < window.getHeight() && layout.rulerY > 0; ++y)
    {
        int body = 0;

        for (int x = 0; x < window.getWidth(); ++x)
            body += window.getPixelAt (x, y) == editorRegionColour ? 1 : 0;

        if (body > window.getWidth() / 20)
        {
            layout.laneY = y + 2;
            break;
        }
    }

    for (int x = window.getWidth() - 1; x >= 0 && layout.laneY > 0; --x)
    {
        if (window.getPixelAt (x, layout.laneY) == editorLaneColour || window.getPixelAt (x, layout.laneY) == editorRegionColour)
        {
            layout.laneRight = x;
            break;
        }
    }

    return layout;
}

/** Sets one attribute of an options file, keeping the others; a missing file starts empty. */
bool writeEditorTestOption (const juce::File& file, const juce::String& key, const juce::String& value)
{
    auto xml = juce::parseXML (file);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("state");

    xml->setAttribute (key, value);
    return file.getParentDirectory().createDirectory() && xml->writeTo (file);
}

struct EditorToolAnswer
{
    int exitCode = -1;
    juce::String output;
};

/** One region of a track as the saved session holds it, in beats. */
struct SavedRegion
{
    double position = 0.0, length = 0.0;
};

//==============================================================================
class LoopEditorEndToEndTest : public SignedOutAppTest
{
protected:
    // An autosave a second instead of every 15 s: the editor's state is read from it.
    svtest::ScopedEnvironmentVariable quickAutosave{"SONIVAULT_WORKSPACE_AUTOSAVE_MS", "1000"};

    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo library (its beat loop and its REX loop have real masters) for alice; stored
        // credentials, so every start signs in without the login window; new search tabs show the
        // library's results.
        ASSERT_TRUE (serveTheDemoAccount (true));

        const auto appOptions = data.getChildFile ("app_options.xml");
        ASSERT_TRUE (writeEditorTestOption (appOptions, "libraryLocation", (folder / "library").getFullPathName()));
        ASSERT_TRUE (writeEditorTestOption (appOptions, "last_search_subpage", "user"));
        ASSERT_TRUE (writeEditorTestOption (appOptions, "show_only_audio_files", "0"));
        // The user content's status panel shows for a few seconds once the start's scan is done,
        // which on a busy machine can be after the test has measured the editor, and moves the
        // editor down under the clicks when it goes.
        ASSERT_TRUE (writeEditorTestOption (appOptions, "show_extended_status_bar", "0"));
    }

    void TearDown() override
    {
        if (HasFailure())
        {
            std::cout << "----- saved session -----\n" << describeSavedSession() << std::endl;
            std::cout << "----- audition lines -----\n" << auditionLines().joinIntoString ("\n") << std::endl;
        }

        SignedOutAppTest::TearDown();
    }

    /** Starts the program and waits until the browser has gone through its start-up steps; the
        news window the start shows is closed.
    */
    std::unique_ptr<AppProcess> startBrowser()
    {
        const auto appOptions = data.getChildFile ("app_options.xml");
        const auto startupCount = [appOptions]
        {
            const auto xml = juce::parseXML (appOptions);
            return xml != nullptr ? xml->getIntAttribute ("startup_count") : 0;
        };
        const auto before = startupCount();
        auto app = start();

        if (!app->started() || !waitWhileStarting (*app, [&] { return startupCount() > before; }))
        {
            ADD_FAILURE() << "the browser's start-up never counted the start";
            return app;
        }

        window = svtest::findAppWindow (*app);
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";
        return app;
    }

    /** Waits for a state as long as the program's start goes on: a start on a busy machine, with
        its first synchronisation, can take longer than any fixed wait, but a start that has noted
        no step for a minute has stopped getting anywhere. Its steps are the lines of the start-up
        agents' log, of the account's own log and of the output; the other logs also note the
        background work that goes on while a start is stuck.
    */
    bool waitWhileStarting (AppProcess& app, const std::function<bool()>& condition)
    {
        const auto written = [this]
        {
            return (folder / "output.txt").getSize() + data.getChildFile ("StartupManager.log").getSize()
                   + data.getChildFile ("alice/local/app.log").getSize();
        };

        auto lastWritten = written();
        auto lastGrowth = juce::Time::getMillisecondCounter();
        auto lastLook = lastGrowth;
        bool met = false;

        svtest::pumpMessagesUntil (
            [&]
            {
                if ((met = condition()) || !app.isRunning())
                    return true;

                const auto now = juce::Time::getMillisecondCounter();

                if (now - lastLook < 500)
                    return false;

                lastLook = now;

                if (const auto bytes = written(); bytes != lastWritten)
                {
                    lastWritten = bytes;
                    lastGrowth = now;
                }

                return now - lastGrowth > 60000;
            },
            24 * 60 * 60 * 1000); // the program's own progress is the limit here
        return met;
    }

    /** One request through sonivault-localapi as the partner client. */
    EditorToolAnswer askLocalApi (AppProcess& app, const juce::String& route)
    {
        juce::ChildProcess tool;
        EditorToolAnswer answer;

        if (tool.start (juce::StringArray{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(),
                                          SV_LOCALAPI_PROGRAM, "--port", juce::String (app.getLocalApiPorts()[0]),
                                          route}))
        {
            answer.output = tool.readAllProcessOutput();

            if (tool.waitForProcessToFinish (60000))
                answer.exitCode = (int)tool.getExitCode();
        }

        return answer;
    }

    /** Waits until the library knows the item and its master is on the disk, so that the player
        loads it at once.
    */
    ::testing::AssertionResult waitForMaster (AppProcess& app, const juce::String& uuid)
    {
        if (!waitFor (app, [&] { return askLocalApi (app, "/api/v1/item/" + uuid + "/info").exitCode == 0; }))
            return ::testing::AssertionFailure() << "the demo library never arrived";

        const auto prefetch = askLocalApi (app, "/api/v1/item/" + uuid + "/prefetch?quality=master&block=true");

        if (prefetch.exitCode != 0)
            return ::testing::AssertionFailure() << "the master was not fetched: " << prefetch.output;

        return ::testing::AssertionSuccess();
    }

    /** Hands an address to a second start, as the desktop would. */
    void follow (const juce::String& address)
    {
        AppProcess second (data, assets, {address}, folder / "second.txt");
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000)) << "the second start did not hand on " << address;
    }

    /** Searches the library for the name and clicks the first result, which the player loads. */
    void openInPlayer (AppProcess& app, const juce::String& uuid, const juce::String& name)
    {
        ASSERT_TRUE (waitForMaster (app, uuid));
        const auto searches = countLines ("alice/local/app.log", "url_search_startup");
        ASSERT_NO_FATAL_FAILURE (follow ("sonivault://search?text=" + juce::URL::addEscapeChars (name, false)));
        ASSERT_TRUE (waitFor (
            app, [&] { return countLines ("alice/local/app.log", "url_search_startup") > searches; }));

        const auto selected = [&]
        {
            for (const auto& line : auditionLines())
                if (line.startsWith ("newCloudItemSelectedInternal") && line.contains (name))
                    return true;

            return false;
        };

        // The click waits until the first result is drawn and stays as it is, and is sent again
        // when it loaded nothing.
        ASSERT_TRUE (svtest::waitUntilAreaSettles (
            app, svtest::screenAreaOfWindow (
                     window, {editorFirstResultOffset.x - 20, editorFirstResultOffset.y - 10, 240, 20})))
            << "the search showed no result";
        ASSERT_TRUE (svtest::sendUntil (app, {clickAt (editorFirstResultOffset)}, selected) &&
                     waitFor (app, selected))
            << "the click on the first result loaded nothing";
    }

    /** Clicks the player's EDIT button until the editor shows: the player leaves its strip at the
        window's bottom for a share of the window, which lifts the button. The notices at the
        bottom come and go, moving the strip: each click looks for the button anew.
    */
    void openEditor (AppProcess& app)
    {
        juce::Image picture;
        auto edit = waitForEditButton (app, picture);

        for (int attempt = 0; attempt < 4; ++attempt)
        {
            svtest::writeTestPicture (picture, "loop_editor_before_edit.png");
            ASSERT_NE (edit, juce::Point<int>()) << "no EDIT button in the player";

            if (findEditorLayout (picture).isValid())
                return;

            // Lifted, the button has opened the editor, which draws its ruler and lane a moment
            // later: it is not clicked again, which would close it.
            if (edit.y >= picture.getHeight() - 180)
            {
                ASSERT_TRUE (svtest::sendToAppWindow (app, {clickAt (edit)}));

                // The editor drawn so far still takes a region's drag for another gesture (the
                // tempo changes instead) for a while after it opens; no sign of that time's end
                // shows in the window, so the editor is given it after the click.
                svtest::pumpMessagesFor (1500);
            }

            // The button lifts as the editor opens, or moves with the notices: either way it is
            // looked at again once it has left the place clicked or the editor is drawn. A click
            // that went nowhere leaves it there, and it is clicked again.
            edit = waitForEditButton (app, picture, edit);
        }

        FAIL() << "EDIT never opened the editor";
    }

    /** Waits until pictures of the window show the player's EDIT button at rest (in the same
        place in two pictures running), somewhere other than the given place or with the editor
        drawn below it, and gives where: the player draws its transport a moment after the item
        loads, later on a busy machine, and moves it as the editor opens. The last picture looked
        at is kept in the image.
    */
    juce::Point<int> waitForEditButton (AppProcess& app, juce::Image& picture, juce::Point<int> notAt = {})
    {
        // A button still at the place clicked is an answer too (the click went nowhere, and the
        // caller clicks again), so a wait that ends without a change is no failure in itself.
        juce::Point<int> edit, before;
        svtest::pumpMessagesUntil (
            [&]
            {
                picture = windowPicture();
                before = std::exchange (edit, findEditButton (picture));
                return !app.isRunning()
                       || (edit != juce::Point<int>() && edit == before
                           && (edit != notAt || findEditorLayout (picture).isValid()));
            },
            60000);
        return edit;
    }

    /** Sends keys or mouse gestures to the window, then moves the pointer off the editor (its
        tooltips would cover the lane) and lets the program settle.
    */
    void send (AppProcess& app, std::initializer_list<juce::StringArray> commands)
    {
        ASSERT_TRUE (svtest::sendToAppWindow (app, commands));
        ASSERT_TRUE (svtest::sendToAppWindow (app, {{"mousemove", "--window", window, "600", "500"}}));
        svtest::pumpMessagesFor (700);
    }

    void undo (AppProcess& app) { send (app, {{"key", "ctrl+z"}}); }

    /** Switches snapping with the first item of the grid button's menu, "Snap to grid". The
        button lies in the toolbar's grid column, level with the EDIT button's lower half.
    */
    void toggleSnap (AppProcess& app, juce::Point<int> edit)
    {
        chooseFirstMenuItem (app, {clickAt ({875, edit.y + 17})});
    }

    /** Opens a menu with the commands and chooses its first item. The keys wait for the menu's
        window, drawn and still: sent before it shows, they go to the editor under it.
    */
    void chooseFirstMenuItem (AppProcess& app, std::initializer_list<juce::StringArray> opening)
    {
        ASSERT_TRUE (svtest::sendToAppWindow (app, opening));
        ASSERT_TRUE (svtest::waitForMenuWindow (app).isNotEmpty()) << "no menu opened";

        for (auto* key : {"Down", "Return"})
            ASSERT_EQ (svtest::runXdotool ({"key", key}).exitCode, 0) << key;

        send (app, {});
    }

    /** xdotool's words for a click at a point of the window. */
    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click", "1"};
    }

    /** xdotool's words for a drag with the left button between two points of the window, in
        small steps as a hand moves, held still at the end for holdMs before the release.
    */
    juce::StringArray dragBetween (juce::Point<int> from, juce::Point<int> to, int holdMs = 0) const
    {
        juce::StringArray words{"mousemove", "--sync", "--window", window, juce::String (from.x), juce::String (from.y),
                                "mousedown", "1"};

        for (int step = 1; step <= 10; ++step)
        {
            const auto at = from + (to - from) * step / 10;
            words.addArray ({"sleep", "0.05", "mousemove", "--sync", "--window", window, juce::String (at.x),
                             juce::String (at.y)});
        }

        if (holdMs > 0)
            words.addArray ({"sleep", juce::String (holdMs / 1000.0)});

        words.addArray ({"sleep", "0.1", "mouseup", "1"});
        return words;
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

    /** The editor session of the last autosave; invalid while there is none. */
    juce::ValueTree savedSession() const
    {
        // The program writes UTF-16 with a byte-order mark, which the string reader follows.
        const auto xml = juce::parseXML (autoSave.loadFileAsString());
        const auto* session = xml != nullptr ? xml->getChildByName ("editorSession") : nullptr;
        return session != nullptr ? juce::ValueTree::fromXml (*session) : juce::ValueTree();
    }

    juce::String describeSavedSession() const
    {
        const auto session = savedSession();
        return session.isValid() ? session.toXmlString() : juce::String ("(none)");
    }

    /** The audio regions of the saved session's track, by position. */
    std::vector<SavedRegion> savedRegions (int track) const
    {
        std::vector<SavedRegion> regions;
        const auto session = savedSession();

        if (!session.isValid() || track >= session.getNumChildren())
            return regions;

        const auto sequence = session.getChild (track).getChildWithName ("sequence");

        for (const auto& region : sequence)
            if (region.hasType ("region"))
                regions.push_back ({(double)region.getProperty ("playbackPosition"), (double)region.getProperty ("length")});

        std::sort (regions.begin(), regions.end(),
                   [] (const SavedRegion& a, const SavedRegion& b) { return a.position < b.position; });
        return regions;
    }

    /** Waits for an autosave written after this moment, then gives the track's regions. */
    std::vector<SavedRegion> regionsAfterNextSave (AppProcess& app, int track)
    {
        const auto now = juce::Time::getCurrentTime();
        EXPECT_TRUE (waitFor (app, [&] { return autoSave.getLastModificationTime() > now; })) << "no autosave";
        svtest::pumpMessagesFor (200);
        return savedRegions (track);
    }

    /** The regions of the first save after now that shows the gesture ended; the last save's
        when none does within the wait. The saves come on a timer, so on a busy machine, where the
        program handles the pointer's last moves and its release some time after they were sent,
        the first save after the sending can still hold the gesture half way.
    */
    std::vector<SavedRegion> regionsOnceSaved (AppProcess& app, int track,
                                               const std::function<bool (const std::vector<SavedRegion>&)>& ended)
    {
        const auto now = juce::Time::getCurrentTime();
        std::vector<SavedRegion> regions;
        bool saved = false;

        waitFor (app,
                 [&]
                 {
                     if (autoSave.getLastModificationTime() <= now)
                         return false;

                     saved = true;
                     regions = savedRegions (track);
                     return ended (regions);
                 });

        EXPECT_TRUE (saved) << "no autosave";
        return regions;
    }

    /** Takes a picture of the display, keeps it in the test output folder, and gives the part of
        it the window covers.
    */
    juce::Image keepWindowPicture (const juce::String& name)
    {
        const auto screen = svtest::captureScreen();
        EXPECT_TRUE (svtest::showsSomething (screen)) << name << ": the display is blank";
        return svtest::writeTestPicture (windowPart (screen), "loop_editor_" + name + ".png");
    }

    /** A picture of the display's part that the window covers (all of it without a window). */
    juce::Image windowPicture() const { return windowPart (svtest::captureScreen()); }

    juce::Image windowPart (const juce::Image& screen) const
    {
        const auto area = svtest::getWindowGeometry (window).getIntersection (screen.getBounds());
        return area.isEmpty() ? screen : screen.getClippedImage (area).createCopy();
    }

    juce::File account{data.getChildFile ("alice/local")};
    juce::File autoSave{account.getChildFile ("workspaceState/autoSave.svstate")};
    juce::String window;
};
} // namespace


TEST_F (LoopEditorEndToEndTest, TheDemoLoopsRegionIsDraggedSplitCutPastedAndDrawnAndEachGestureUndoes)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    ASSERT_NO_FATAL_FAILURE (openInPlayer (*app, demoLoopUuid, demoLoopName));
    ASSERT_NO_FATAL_FAILURE (openEditor (*app));

    // The loop's one region, four beats from the first, fills most of the lane.
    auto saved = regionsAfterNextSave (*app, 0);
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved[0].position, 0.0);
    EXPECT_EQ (saved[0].length, 4.0);

    auto picture = keepWindowPicture ("opened");
    const auto layout = findEditorLayout (picture);
    ASSERT_TRUE (layout.isValid()) << "EDIT at " << layout.edit.toString() << ", ruler " << layout.rulerY << ", lane "
                                   << layout.laneY;
    const int y = layout.laneY;
    auto shown = findRegionSpans (picture, y);
    ASSERT_EQ (shown.size(), 1u);
    const auto opened = shown[0];
    EXPECT_GT (opened.getLength(), picture.getWidth() / 2);
    const double pixelsPerBeat = opened.getLength() / 4.0;
    // Moves take the region by its upper part, below its volume line at the top edge; a click
    // in its lower part (below 60 % of its height) places the edit cursor.
    const auto atBeat = [&] (double beat)
    { return juce::Point<int> (opened.getStart() + juce::roundToInt (beat * pixelsPerBeat), y + 20); };
    const auto inLowerPart = [] (juce::Point<int> point) { return point + juce::Point<int> (0, 30); };
    const auto beats = [&] (double count) { return juce::Point<int> (juce::roundToInt (count * pixelsPerBeat), 0); };

    const auto expectShownAt = [&] (const juce::String& name, double position)
    {
        const auto spans = findRegionSpans (keepWindowPicture (name), y);
        ASSERT_FALSE (spans.empty()) << name << ": no region shown";
        // Within the drag's own tolerance in beats (or 3 pixels at a narrow zoom): a selected
        // region's outline and its first transient make an edge a few pixels wide in the picture.
        EXPECT_NEAR (spans[0].getStart(), opened.getStart() + position * pixelsPerBeat,
                     juce::jmax (3.0, 0.02 * pixelsPerBeat))
            << name << " at " << position;
    };

    // Each step ends where the loop opened. A step that needs more than one Ctrl+Z is undone
    // further (at most three times more), so that the steps after it start as they should.
    const auto expectBackAsOpened = [&] (const juce::String& step)
    {
        const auto isAsOpened = [] (const std::vector<SavedRegion>& regions)
        { return regions.size() == 1 && regions[0].position == 0.0 && regions[0].length == 4.0; };

        auto back = regionsAfterNextSave (*app, 0);
        int more = 0;

        for (; more < 3 && !isAsOpened (back); ++more)
        {
            undo (*app);
            back = regionsAfterNextSave (*app, 0);
        }

        EXPECT_EQ (more, 0) << step << " was not undone by one Ctrl+Z";
        ASSERT_TRUE (isAsOpened (back)) << step << " was not undone";
    };

    {
        SCOPED_TRACE ("a drag with snapping on");
        send (*app, {dragBetween (atBeat (1.5), atBeat (1.5) + beats (0.6))});
        saved = regionsOnceSaved (*app, 0, [] (auto& r) { return r.size() == 1 && r[0].position >= 0.4; });
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_GE (saved[0].position, 0.4);
        EXPECT_LE (saved[0].position, 0.8);
        EXPECT_EQ (std::fmod (saved[0].position, 0.25), 0.0) << "off the grid at " << saved[0].position;
        expectShownAt ("dragged_with_snap", saved[0].position);
        undo (*app);
        expectBackAsOpened ("the snapped drag");
    }

    {
        SCOPED_TRACE ("a drag with snapping off");
        const auto gridButton = juce::Rectangle<int> (845, layout.edit.y + 7, 60, 20);
        const auto before = sampleEditorArea (picture, gridButton);
        toggleSnap (*app, layout.edit);
        EXPECT_NE (sampleEditorArea (keepWindowPicture ("snap_off"), gridButton), before) << "the grid button still reads as before";

        send (*app, {dragBetween (atBeat (1.5), atBeat (1.5) + beats (0.41))});
        saved = regionsOnceSaved (*app, 0, [] (auto& r) { return r.size() == 1 && std::abs (r[0].position - 0.41) <= 0.02; });
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_NEAR (saved[0].position, 0.41, 0.02);
        const auto sixteenths = saved[0].position * 4.0;
        EXPECT_GT (std::abs (sixteenths - std::round (sixteenths)), 0.02) << "snapped to " << saved[0].position;
        expectShownAt ("dragged_without_snap", saved[0].position);
        undo (*app);
        expectBackAsOpened ("the free drag");
        toggleSnap (*app, layout.edit);
        EXPECT_EQ (sampleEditorArea (keepWindowPicture ("snap_on"), gridButton), before) << "snapping did not come back";
    }

    {
        SCOPED_TRACE ("the split tool");
        send (*app, {{"key", "alt+2"}, clickAt (atBeat (2.0))});
        saved = regionsAfterNextSave (*app, 0);
        ASSERT_EQ (saved.size(), 2u);
        EXPECT_EQ (saved[0].position, 0.0);
        EXPECT_EQ (saved[0].length, 2.0);
        EXPECT_EQ (saved[1].position, 2.0);
        EXPECT_EQ (saved[1].length, 2.0);
        EXPECT_EQ (findRegionSpans (keepWindowPicture ("split"), y).size(), 2u);
        undo (*app);
        expectBackAsOpened ("the split");
        EXPECT_EQ (findRegionSpans (keepWindowPicture ("split_undone"), y).size(), 1u);
    }

    {
        SCOPED_TRACE ("cut from the region's menu and paste");
        // A click in the lower part of the region selects it and puts the edit cursor there,
        // where the cut region comes back; the region's menu begins with "Cut".
        const auto press = inLowerPart (atBeat (1.0));
        chooseFirstMenuItem (*app, {{"key", "alt+1"},
                                    clickAt (press),
                                    {"mousemove", "--window", window, juce::String (press.x), juce::String (press.y),
                                     "click", "3"}});
        EXPECT_TRUE (findRegionSpans (keepWindowPicture ("cut"), y).empty());
        send (*app, {{"key", "ctrl+v"}});
        saved = regionsAfterNextSave (*app, 0);
        ASSERT_EQ (saved.size(), 1u) << "nothing was pasted";
        EXPECT_EQ (saved[0].position, 1.0);
        EXPECT_EQ (saved[0].length, 4.0);
        expectShownAt ("pasted", saved[0].position);

        undo (*app);
        EXPECT_TRUE (regionsAfterNextSave (*app, 0).empty()) << "the paste was not undone, or the cut left the region";
        EXPECT_TRUE (findRegionSpans (keepWindowPicture ("paste_undone"), y).empty());
        undo (*app);
        expectBackAsOpened ("the cut");
    }

    {
        SCOPED_TRACE ("the pencil");
        send (*app, {clickAt (inLowerPart (atBeat (1.0))), {"key", "ctrl+x"}, {"key", "alt+7"}});
        ASSERT_TRUE (regionsAfterNextSave (*app, 0).empty());
        // From just after the second beat to just before the third (a pixel on a line may hold
        // a time a hair before it), so that the lines on either side are the beats themselves.
        const auto inside = juce::Point<int> (3, 0);
        send (*app, {dragBetween (atBeat (1.0) + inside, atBeat (2.0) - inside)});
        saved = regionsOnceSaved (*app, 0, [] (auto& r) { return r.size() == 1 && r[0].length >= 1.0; });
        ASSERT_EQ (saved.size(), 1u) << "the pencil drew nothing";
        // Snapping is on again: the drawn region starts on the grid line before the press and
        // ends on the one after the release.
        EXPECT_EQ (saved[0].position, 1.0);
        EXPECT_EQ (saved[0].length, 1.0);
        expectShownAt ("drawn", saved[0].position);
        undo (*app);
        EXPECT_TRUE (regionsAfterNextSave (*app, 0).empty()) << "the drawing was not undone";
        undo (*app);
        expectBackAsOpened ("the cut before the drawing");
        send (*app, {{"key", "alt+1"}});
    }

    {
        SCOPED_TRACE ("a region dragged out of the window as a file");
        const auto generated = folder / "library/_generated_";
        const auto exports = [&] { return countLinesOfLogAnywhere ("app.log", "editor_region_drag"); };
        const auto exportsBefore = exports();
        const auto outside = juce::Point<int> (picture.getWidth() + 15, y + 20);
        send (*app, {dragBetween (atBeat (1.0), outside, 500)});
        EXPECT_TRUE (waitFor (*app, [&] { return exports() > exportsBefore; })) << "no file went out";
        keepWindowPicture ("dragged_out");

        const auto files = generated.findChildFiles (juce::File::findFiles, true, "*.wav;*.aif;*.aiff;*.flac");
        ASSERT_FALSE (files.isEmpty()) << "no file in " << generated.getFullPathName();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files.getFirst()));
        ASSERT_NE (reader, nullptr) << files.getFirst().getFullPathName();
        // Four beats at the loop's 120 BPM.
        EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, 2.0, 0.02);
        juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.1f) << "the file is silent";
        expectBackAsOpened ("the drag out");
    }

    {
        SCOPED_TRACE ("the ruler's zoom");
        // A drag down in the ruler narrows the view about the point pressed: the region now
        // reaches past both ends of the lane.
        const juce::Point<int> anchor (opened.getStart() + 80, layout.rulerY);
        send (*app, {dragBetween (anchor, anchor + juce::Point<int> (0, 70))});
        const auto zoomed = findRegionSpans (keepWindowPicture ("zoomed"), y);
        ASSERT_EQ (zoomed.size(), 1u) << "no region shown after the zoom";
        EXPECT_LE (zoomed[0].getStart(), opened.getStart() - 10) << "the view did not narrow";
        EXPECT_GE (zoomed[0].getEnd(), layout.laneRight - 3) << "the view did not narrow";

        // One Ctrl+Z gives back the view of before, and only the view. (The region is selected
        // now: its outline makes it a few pixels wider on the right than at first.)
        undo (*app);
        const auto unzoomed = findRegionSpans (keepWindowPicture ("zoom_undone"), y);
        ASSERT_EQ (unzoomed.size(), 1u);
        EXPECT_NEAR (unzoomed[0].getStart(), opened.getStart(), 1) << "the zoom was not undone";
        EXPECT_NEAR (unzoomed[0].getLength(), opened.getLength(), 6) << "the zoom was not undone";
        expectBackAsOpened ("the zoom's undo");
    }

    {
        SCOPED_TRACE ("a drag held at the lane's right edge");
        // Held at the edge, the view's end moves on to the right under the region: it lands
        // further than the pointer could carry it in the view of before.
        const auto grab = atBeat (1.0);
        const auto edge = juce::Point<int> (layout.laneRight - 2, grab.y);
        const auto reachable = (edge.x - grab.x) / pixelsPerBeat;
        send (*app, {dragBetween (grab, edge, 1500)});
        saved = regionsOnceSaved (*app, 0, [&] (auto& r) { return r.size() == 1 && r[0].position > reachable + 0.25; });
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_GT (saved[0].position, reachable + 0.25) << "the view did not follow the drag";
        keepWindowPicture ("dragged_to_the_edge");

        // The move undoes; the view keeps its new end, so the region, back at the first beat,
        // is drawn narrower than at first.
        undo (*app);
        expectBackAsOpened ("the drag to the edge");
        const auto after = findRegionSpans (keepWindowPicture ("edge_drag_undone"), y);
        ASSERT_EQ (after.size(), 1u);
        EXPECT_NEAR (after[0].getStart(), opened.getStart(), 6) << "the view's start moved";
        EXPECT_LT (after[0].getLength(), opened.getLength() - 20) << "the view's end never moved";
    }
}

TEST_F (LoopEditorEndToEndTest, ASoloMovesToTheTrackShownWhenTheTracksSwitch)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    ASSERT_NO_FATAL_FAILURE (openInPlayer (*app, demoLoopUuid, demoLoopName));
    ASSERT_NO_FATAL_FAILURE (openEditor (*app));

    // The rows of the first two tracks lie side by side below the lane; a row's "S" button sits
    // below its number, right of "M", once the track holds a sound, and lights up light blue
    // while the track is soloed.
    auto picture = keepWindowPicture ("solo_one_track");
    const auto layout = findEditorLayout (picture);
    ASSERT_TRUE (layout.isValid());
    const auto firstSolo = juce::Rectangle<int> (72, layout.edit.y + 171, 12, 10);
    const auto secondSolo = firstSolo.translated (244, 0);

    const auto soloShown = [] (const juce::Image& shot, juce::Rectangle<int> button)
    {
        int lit = 0;

        for (auto colour : sampleEditorArea (shot, button))
            lit += (juce::Colour (colour).getBlue() > juce::Colour (colour).getRed() + 60
                    && juce::Colour (colour).getBrightness() > 0.6f)
                       ? 1
                       : 0;

        return lit * 2 > (int)sampleEditorArea (shot, button).size();
    };

    // The second track, chosen by its row, takes the next sound clicked in the results.
    send (*app, {clickAt ({373, layout.edit.y + 169})});
    send (*app, {clickAt (editorFirstResultOffset)});
    EXPECT_TRUE (waitFor (*app, [&] { return savedSession().getChild (1).getChildWithName ("sequence").getNumChildren() > 0; }))
        << "the second track never took the sound";
    picture = keepWindowPicture ("solo_two_tracks");
    EXPECT_FALSE (soloShown (picture, firstSolo));
    EXPECT_FALSE (soloShown (picture, secondSolo));

    // Soloed, the second track's button lights up.
    send (*app, {{"key", "alt+s"}});
    picture = keepWindowPicture ("solo_second_track");
    EXPECT_TRUE (soloShown (picture, secondSolo)) << "the solo button does not show the solo";
    EXPECT_FALSE (soloShown (picture, firstSolo));

    // While a solo is on, it goes with the track shown, alone: to the previous track, and back.
    send (*app, {{"key", "ctrl+bracketleft"}});
    picture = keepWindowPicture ("solo_moved_to_the_first_track");
    EXPECT_TRUE (soloShown (picture, firstSolo)) << "the track shown is not soloed";
    EXPECT_FALSE (soloShown (picture, secondSolo)) << "the track left kept its solo";

    send (*app, {{"key", "ctrl+bracketright"}});
    picture = keepWindowPicture ("solo_moved_back");
    EXPECT_TRUE (soloShown (picture, secondSolo)) << "the solo did not come back with the track";
    EXPECT_FALSE (soloShown (picture, firstSolo));
}

TEST_F (LoopEditorEndToEndTest, TheDemoRexLoopOpensAsOneRegionOfItsFullLengthThatPlays)
{
    // The preference "Analyse REX files" makes REX loops audio files of the library.
    ASSERT_TRUE (writeEditorTestOption (data.getChildFile ("app_options.xml"), "analyse_rex_files", "1"));
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    ASSERT_NO_FATAL_FAILURE (openInPlayer (*app, demoRexLoopUuid, demoRexLoopName));
    ASSERT_NO_FATAL_FAILURE (openEditor (*app));

    // Two bars of 4/4, rendered as one piece of audio: one region over all eight beats.
    waitFor (*app, [&] { return !savedRegions (0).empty(); });
    const auto saved = regionsAfterNextSave (*app, 0);
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved[0].position, 0.0);
    EXPECT_NEAR (saved[0].length, 8.0, 0.001);

    const auto picture = keepWindowPicture ("rex_opened");
    const auto layout = findEditorLayout (picture);
    ASSERT_TRUE (layout.isValid());
    const auto shown = findRegionSpans (picture, layout.laneY);
    ASSERT_EQ (shown.size(), 1u) << "the lane does not show the loop as one region";
    EXPECT_GT (shown[0].getLength(), picture.getWidth() / 2);

    // What the region plays, dragged out of the window as a file: the whole loop, each of its
    // eight slices sounding on its beat.
    const auto generated = folder / "library/_generated_";
    const auto exports = [&] { return countLinesOfLogAnywhere ("app.log", "editor_region_drag"); };
    const auto exportsBefore = exports();
    const juce::Point<int> grab (shown[0].getStart() + shown[0].getLength() / 8, layout.laneY + 20);
    send (*app, {dragBetween (grab, {picture.getWidth() + 15, grab.y}, 500)});
    ASSERT_TRUE (waitFor (*app, [&] { return exports() > exportsBefore; })) << "no file went out";
    keepWindowPicture ("rex_dragged_out");

    const auto files = generated.findChildFiles (juce::File::findFiles, true, "*.wav;*.aif;*.aiff;*.flac");
    ASSERT_FALSE (files.isEmpty()) << "no file in " << generated.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files.getFirst()));
    ASSERT_NE (reader, nullptr) << files.getFirst().getFullPathName();
    // Eight beats at the loop's 120 BPM.
    EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, 4.0, 0.02);
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto samplesPerBeat = (int)(reader->sampleRate * 0.5);

    for (int beat = 0; beat < 8; ++beat)
    {
        const auto start = beat * samplesPerBeat;
        const auto onset = juce::jmin (samplesPerBeat / 10, audio.getNumSamples() - start);
        ASSERT_GT (onset, 0) << "the file ends before beat " << beat;
        EXPECT_GT (audio.getMagnitude (start, onset), 0.1f) << "the slice on beat " << beat << " is silent";
    }
}

TEST_F (LoopEditorEndToEndTest, AClickOnTheRulerWhileStoppedPlaysFromThere)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    ASSERT_NO_FATAL_FAILURE (openInPlayer (*app, demoLoopUuid, demoLoopName));
    ASSERT_NO_FATAL_FAILURE (openEditor (*app));

    auto picture = keepWindowPicture ("ruler_click_opened");
    const auto layout = findEditorLayout (picture);
    ASSERT_TRUE (layout.isValid());
    const auto shown = findRegionSpans (picture, layout.laneY);
    ASSERT_EQ (shown.size(), 1u);
    const double pixelsPerBeat = shown[0].getLength() / 4.0;

    // The play cursor is a thin light line down the editor, drawn between pixels: across the top
    // of the region, above the waveform's peaks, it is the one light pixel between the loop's
    // boundary lines at either end.
    const int cursorRow = layout.laneY + 8;
    const auto findPlayCursor = [&] (const juce::Image& shot)
    {
        for (int x = shown[0].getStart() + 6; x < juce::jmin (shot.getWidth(), shown[0].getEnd() - 6); ++x)
            if (shot.getPixelAt (x, cursorRow).getBrightness() > 0.7f)
                return x;

        return -1;
    };

    // Stop twice: playback ends, and the next Play would start from the beginning.
    const auto stopsBefore = countLinesOfLogAnywhere ("audition_player.log", "EditorRenderThread::stop");
    send (*app, {{"key", "period"}, {"sleep", "0.3", "key", "period"}});
    ASSERT_TRUE (waitFor (*app, [&] {
        return countLinesOfLogAnywhere ("audition_player.log", "EditorRenderThread::stop") >= stopsBefore + 2;
    })) << "Stop did not reach the player";

    // Stopped, the play cursor stays where it is.
    int still = -1;
    ASSERT_TRUE (waitFor (*app, [&] {
        const auto before = findPlayCursor (windowPicture());
        svtest::pumpMessagesFor (400);
        still = findPlayCursor (windowPicture());
        return before == still;
    })) << "the play cursor kept moving after Stop";
    keepWindowPicture ("ruler_click_stopped");

    // A click on the ruler above the loop's second beat asks the player to play from that beat.
    const auto jumps = [&]
    {
        juce::StringArray found;

        for (const auto& line : auditionLines())
            if (line.startsWith ("jumpToTime "))
                found.add (line.fromFirstOccurrenceOf ("jumpToTime ", false, false));

        return found;
    };
    const auto jumpsBefore = jumps().size();
    const auto clickX = shown[0].getStart() + juce::roundToInt (pixelsPerBeat);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt ({clickX, layout.rulerY})}));
    ASSERT_TRUE (waitFor (*app, [&] { return jumps().size() > jumpsBefore; })) << "the click played nothing";

    // The loop's 120 BPM: a beat is half a second, a pixel a little of it.
    const auto asked = jumps()[jumpsBefore].getDoubleValue();
    EXPECT_NEAR (asked, 0.5, 1.5 * 0.5 / pixelsPerBeat) << "asked to play from " << asked << " s";

    // It plays: the cursor moves on from the clicked beat through the loop.
    int first = -1, later = -1;
    EXPECT_TRUE (waitFor (*app, [&] {
        first = findPlayCursor (windowPicture());
        svtest::pumpMessagesFor (200);
        later = findPlayCursor (windowPicture());
        return first >= 0 && later >= 0 && first != later;
    })) << "the play cursor does not move: it stays at " << first;
    keepWindowPicture ("ruler_click_playing");
}
