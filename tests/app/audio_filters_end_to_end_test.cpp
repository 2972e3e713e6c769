// The Audio Filters dock in the real program: after the login, Shift+Ctrl+T opens a search over
// the store, a click on the "Audio Filters" tab of the sidebar strip (the tab that runs "Show
// audio filter sidebar") opens the dock, and the high handle of its "Length" slider is dragged
// left with the mouse, as a user would. Once the button is let go the row narrows the page's
// search to short sounds, the store is asked again, and the list shows only the few results
// whose sound is that short. Both states are read from pictures of the screen and kept.

#include "app_window_driver.h"

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The "Audio Filters" tab, the first of the sidebar strip at the window's right edge: from the
    window's top-right corner.
*/
const juce::Point<int> audioFiltersTabFromTopRight{-50, 107};

/** Where the list's rows may lie: below the page tabs, above the player, left of the strip. */
constexpr int listTop = 140;
constexpr int listBottomMargin = 180;
constexpr int sidebarStripWidth = 110;

/** The same colour, whatever alpha the picture gives it. */
bool isColour (const juce::Image& screen, int x, int y, juce::Colour colour)
{
    if (x < 0 || y < 0 || x >= screen.getWidth() || y >= screen.getHeight())
        return false;

    return screen.getPixelAt (x, y).withAlpha ((juce::uint8)255) == colour.withAlpha ((juce::uint8)255);
}

/** The longest run of a colour on one line of the picture, between two x positions. */
juce::Range<int> longestRun (const juce::Image& screen, int y, juce::Range<int> xs, juce::Colour colour)
{
    juce::Range<int> longest;

    for (int x = xs.getStart(); x < xs.getEnd(); ++x)
    {
        if (!isColour (screen, x, y, colour))
            continue;

        int end = x;

        while (end < xs.getEnd() && isColour (screen, end, y, colour))
            ++end;

        if (end - x > longest.getLength())
            longest = {x, end};

        x = end;
    }

    return longest;
}

/** One slider's selected window as drawn: a band of the highlight colour at least 60 pixels
    wide, a few lines high.
*/
struct DrawnSliderWindow
{
    juce::Rectangle<int> area;

    /** The handles sit on the track's ends, half the band's height inside its rounded ends. */
    int inset() const { return area.getHeight() / 2; }
    int trackLeft() const { return area.getX() + inset(); }
    int trackRight() const { return area.getRight() - inset(); }
    int trackWidth() const { return trackRight() - trackLeft(); }
};

/** The sliders of the dock whose window is filled with the plain highlight colour, from the top:
    the tone row's window is a gradient and the tempo row's has the other highlight, so the first
    is the length row's and the second the stereo width row's.
*/
std::vector<DrawnSliderWindow> findHighlightedSliders (const juce::Image& screen, juce::Rectangle<int> window)
{
    std::vector<DrawnSliderWindow> found;

    if (!screen.isValid())
        return found;

    const auto colour = SvColours::attribSidebarFaderTrackHighlight;
    const juce::Range<int> xs (window.getX(), window.getRight() - sidebarStripWidth);
    std::optional<juce::Rectangle<int>> band;

    for (int y = window.getY() + listTop; y < window.getBottom(); ++y)
    {
        const auto run = longestRun (screen, y, xs, colour);

        if (run.getLength() >= 60)
        {
            const juce::Rectangle<int> line (run.getStart(), y, run.getLength(), 1);
            band = band ? band->getUnion (line) : line;
            continue;
        }

        if (band && band->getHeight() >= 4)
            found.push_back ({*band});

        band.reset();
    }

    return found;
}

/** How many result rows the list shows: each row's first tag chip is its content type ("Loop"
    or "One Shot"), a box of that category's colour at least 20 pixels wide. The suggestions
    above the list lead that group with a bar only 4 pixels wide. The chip's text breaks its
    lines into shorter runs, so only a gap longer than a chip's height starts the next row.
*/
int countShownResultRows (const juce::Image& screen, juce::Rectangle<int> window, int listRight)
{
    if (!screen.isValid())
        return 0;

    const juce::Range<int> xs (window.getX(), listRight);
    int rows = 0, gap = 1000;

    for (int y = window.getY() + listTop; y < window.getBottom() - listBottomMargin; ++y)
    {
        if (longestRun (screen, y, xs, SvColours::tagContentType).getLength() >= 20)
        {
            if (gap > 24)
                ++rows;

            gap = 0;
        }
        else
        {
            ++gap;
        }
    }

    return rows;
}

class AudioFiltersEndToEndTest : public SignedOutAppTest
{
protected:
    static void keep (const juce::Image& picture, const juce::String& name)
    {
        ASSERT_TRUE (picture.isValid()) << name;
        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }
};
} // namespace

TEST_F (AudioFiltersEndToEndTest, DraggingTheLengthHandleLeftNarrowsTheResultsToShortSounds)
{
    // The status panel under the player says "up to date" after the start and hides itself a few
    // seconds later, which makes the dock taller, takes away its scroll bar and widens the
    // sliders: a drag aimed from a picture taken before would press the track beside the handle.
    // With the panel hidden from the start, the layout the test measures is the one it drags on.
    ASSERT_TRUE (setAppOption ("show_extended_status_bar", "0"));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    // The news window covers the middle of the list.
    ASSERT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);

    const auto answeredSearches = [this] { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto answeredBeforeTab = answeredSearches();
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}}, [&] { return answeredSearches() > answeredBeforeTab; }))
        << "the new tab never got the store's items";

    const auto tab = juce::Point<int> (geometry.getWidth(), 0) + audioFiltersTabFromTopRight;
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, svtest::screenAreaOfWindow (window, juce::Rectangle<int> (tab, tab).expanded (20, 8))))
        << "the sidebar strip's tab was not drawn";

    // The dock opens beside the list. The previews' waveforms come in a little later: the picture
    // the drag starts from is taken once they are in, just before the drag.
    juce::Image before;
    std::vector<DrawnSliderWindow> sliders;
    int rowsBefore = 0;
    const auto readBefore = [&]
    {
        before = svtest::captureScreen();
        sliders = findHighlightedSliders (before, geometry);
        rowsBefore = sliders.empty() ? 0 : countShownResultRows (before, geometry, sliders.front().area.getX() - 20);
        return sliders.size() >= 2 && rowsBefore >= 6;
    };
    // The tab shows and hides the dock: a second click while the first is still on its way on a
    // starved machine closes the dock it opened. The first is given a minute to show it, and
    // only a click that showed nothing in that time is sent again.
    EXPECT_TRUE (svtest::sendUntil (
        *app,
        {{"mousemove", "--sync", "--window", window, juce::String (tab.x), juce::String (tab.y)},
         {"click", "1"}},
        [&] { return findHighlightedSliders (svtest::captureScreen(), geometry).size() >= 2; }, 2, 60000))
        << "the tab opened no dock";
    EXPECT_TRUE (waitFor (*app, readBefore)) << sliders.size() << " highlighted sliders, " << rowsBefore << " result rows";

    // The pointer leaves the tab, whose tooltip would cover the dock, for the empty strip below
    // the tabs.
    ASSERT_TRUE (svtest::runXdotool ({"mousemove", "--sync", "--window", window, juce::String (tab.x),
                                      juce::String (geometry.getHeight() / 2)})
                     .exitCode
                 == 0);
    waitFor (*app, [&] { return countServiceRequests ("GET /api/cloud_data/waveform.xml 200") > 0; });

    // The window takes the keyboard focus (and a news window that showed late is closed) before
    // the picture the drag is aimed from, so that nothing is waited for between that picture and
    // the drag.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {}));
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, geometry, [] (const juce::Image&) { return true; }))
        << "the window never stopped changing";
    readBefore();
    keep (before, "audio_filters_app_before.png");
    ASSERT_GE (sliders.size(), 2u) << "the dock's length and stereo width sliders were not found";

    const auto length = sliders.front();
    const auto listRight = length.area.getX() - 20;
    ASSERT_TRUE (geometry.contains (length.area));
    ASSERT_GT (length.trackWidth(), 50) << length.area.toString();
    ASSERT_GE (rowsBefore, 6) << "the list should be full of the store's 70 items";

    // The high handle sits on the track's right end, drawn only while the pointer is over the
    // slider. Dragged to a seventh of the track, the window ends at about a third of a second:
    // only the demo's kick one-shots sound that briefly.
    const int y = length.area.getCentreY();
    const int from = length.trackRight();
    const int to = length.trackLeft() + length.trackWidth() / 7;
    const auto answeredBeforeDrag = answeredSearches();

    std::vector<juce::StringArray> drag{{"mousemove", "--sync", juce::String (from), juce::String (y)},
                                        {"mousedown", "1"}};

    for (int step = 1; step <= 10; ++step)
        drag.push_back ({"mousemove", "--sync", juce::String (from + (to - from) * step / 10), juce::String (y)});

    drag.push_back ({"mouseup", "1"});

    // The moves are slower than the row's write delay, but the row writes nothing while the
    // button is held: no search is answered until it is let go.
    int answeredWhileHeld = 0;

    const auto sliderBeforeHover = svtest::captureScreenArea (length.area);
    const auto anything = [] (const juce::Image&) { return true; };

    for (auto& command : drag)
    {
        // The handle is there only once the program has seen the pointer over the slider: a
        // press that comes before that (a busy machine) would grab the track instead.
        if (command[0] == "mousedown")
        {
            EXPECT_TRUE (svtest::waitUntilAreaSettles (
                *app, length.area,
                [&] (const juce::Image& shown) { return !svtest::samePicture (shown, sliderBeforeHover); }))
                << "the slider never drew its handle under the pointer";
        }

        // The release comes once the slider has followed the last move.
        if (command[0] == "mouseup")
        {
            EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, length.area, anything));
            answeredWhileHeld = answeredSearches() - answeredBeforeDrag;
        }

        const auto sent = svtest::runXdotool (command);
        ASSERT_TRUE (sent.finished && sent.exitCode == 0) << command.joinIntoString (" ") << ": " << sent.output;
        svtest::pumpMessagesFor (50);
    }

    EXPECT_EQ (answeredWhileHeld, 0) << "the row wrote to the search while the button was held";

    EXPECT_TRUE (waitFor (*app, [&] { return answeredSearches() > answeredBeforeDrag; }))
        << "letting go of the handle started no search";

    juce::Image after;
    int rowsAfter = 0;
    waitFor (*app,
             [&]
             {
                 after = svtest::captureScreen();
                 rowsAfter = countShownResultRows (after, geometry, listRight);
                 return rowsAfter > 0 && rowsAfter < rowsBefore;
             });
    // The previews' waveforms come in a little later.
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, geometry, anything))
        << "the window never stopped changing";
    after = svtest::captureScreen();
    rowsAfter = countShownResultRows (after, geometry, listRight);
    keep (after, "audio_filters_app_after.png");

    EXPECT_LT (rowsAfter, rowsBefore) << "the list shows as many rows as before";
    EXPECT_EQ (rowsAfter, 4) << "the demo's four kick one-shots are the only sounds that short";

    // The slider keeps the window it was dragged to: the high handle's end of the band moved left.
    const auto band = longestRun (after, y, {length.area.getX() - 5, length.area.getRight() + 5},
                                  SvColours::attribSidebarFaderTrackHighlight);
    EXPECT_GT (band.getLength(), 0);
    EXPECT_LT (band.getEnd(), length.area.getCentreX()) << band.getStart() << " to " << band.getEnd();

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
