// Downloading and installing the demo account's preset pack in the real program: the library
// shows the pack's presets (opened by a link handed to a second start, as the desktop hands
// one); a click on a row's download button fetches the file into the library and puts the
// Serum-tagged preset into the Serum presets folder under the pack's name, and "Download and
// Install" (Ctrl+I) of the selected preset does the same. Pictures of each step are kept
// (preset_install_*.png).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace presetinstalltest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The stand-in's demo preset pack: its folder and its Serum-tagged preset. */
const juce::String demoLeadUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f21");
const juce::String packName ("Demo Presets"), demoLeadName ("Demo Lead.fxp"), untaggedName ("Untagged Pad.fxp");
const juce::String demoLeadContent ("SVDEMOPRESET\nDemo Lead.fxp\n");

/** From the window's top-left: a line across the results list's horizontal scroll bar (with the
    status panel under the player hidden), and the list's rows.
*/
constexpr int scrollBarLine = 908;
const juce::Rectangle<int> listArea{330, 180, 780, 60};

class PresetInstallEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (serveTheDemoAccount (true));

        // The library's downloads go into the test's folder.
        ASSERT_TRUE (setAppOption ("libraryLocation", library.getFullPathName()));

        // The status panel under the player says "up to date" after the start and hides itself
        // a few seconds later, which makes the results list taller and moves its scroll bar down:
        // on a busy machine the drag would press the list where the thumb was. Hidden from the
        // start, the panel leaves the list one height throughout.
        ASSERT_TRUE (setAppOption ("show_extended_status_bar", "0"));

        // The Serum presets go into a folder of the test's own, as the install locations tab
        // would set it, not into the user's documents. (The options tool takes no key with a
        // dot, as the install folders' keys have.)
        const auto optionsFile = data.getChildFile ("app_options.xml");
        auto options = juce::parseXML (optionsFile);
        ASSERT_NE (options, nullptr);
        options->setAttribute ("Serum.", serumFolder.getFullPathName());
        ASSERT_TRUE (options->writeTo (optionsFile));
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

    /** A preset's downloaded copies in the library folder. */
    juce::Array<juce::File> libraryCopies (const juce::String& name) const
    {
        return library.findChildFiles (juce::File::findFiles, true, name);
    }

    static juce::StringArray moveTo (juce::Point<int> point)
    {
        return {"mousemove", "--sync", juce::String (point.x), juce::String (point.y)};
    }

    /** The centres of the rows' download buttons in the list's area, top first: the button's
        arrow is the one light blue thing in a row.
    */
    static std::vector<juce::Point<int>> findDownloadButtons (const juce::Image& picture, juce::Rectangle<int> area)
    {
        std::vector<juce::Rectangle<int>> found;
        area = area.getIntersection (picture.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);

                if (pixel.getBlue() < 200 || pixel.getRed() > 150)
                    continue;

                const juce::Rectangle<int> dot (x, y, 1, 1);
                auto near = std::find_if (found.begin(), found.end(),
                                          [&] (const juce::Rectangle<int>& r) { return r.expanded (4).intersects (dot); });

                if (near != found.end())
                    *near = near->getUnion (dot);
                else
                    found.push_back (dot);
            }

        std::vector<juce::Point<int>> centres;

        for (const auto& each : found)
            if (each.getWidth() >= 5 && each.getHeight() >= 5)
                centres.push_back (each.getCentre());

        std::sort (centres.begin(), centres.end(), [] (auto a, auto b) { return a.y < b.y; });
        return centres;
    }

    /** The download button on the row that crosses the screen at y (give or take a few pixels);
        nothing when that row shows none.
    */
    static std::optional<juce::Point<int>> findButtonOnRow (const juce::Image& picture,
                                                            juce::Rectangle<int> area, int y)
    {
        for (const auto& button : findDownloadButtons (picture, area))
            if (std::abs (button.y - y) <= 4)
                return button;

        return std::nullopt;
    }

    /** Where the scroll bar's thumb lies across the screen on one of its rows: the longest run of
        its grey (darker while the pointer is over it) on the list's light ground, at least 40
        pixels long; nothing when none shows there.
    */
    static std::optional<juce::Range<int>> findScrollThumb (const juce::Image& picture, int y,
                                                            juce::Range<int> xs)
    {
        if (!picture.isValid() || y < 0 || y >= picture.getHeight())
            return std::nullopt;

        juce::Range<int> longest;

        for (int x = juce::jmax (0, xs.getStart()); x < juce::jmin (xs.getEnd(), picture.getWidth());)
        {
            int end = x;

            for (; end < juce::jmin (xs.getEnd(), picture.getWidth()); ++end)
            {
                const auto pixel = picture.getPixelAt (end, y);
                const auto lightest = juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue());
                const auto darkest = juce::jmin (pixel.getRed(), pixel.getGreen(), pixel.getBlue());

                if (lightest >= 200 || lightest - darkest > 8)
                    break;
            }

            if (end - x > longest.getLength())
                longest = {x, end};

            x = end + 1;
        }

        return longest.getLength() >= 40 ? std::optional<juce::Range<int>> (longest) : std::nullopt;
    }

    juce::File installed() const { return serumFolder.getChildFile (packName).getChildFile (demoLeadName); }

    juce::File serumFolder{folder / "serum-presets"}, library{folder / "library"};
};

TEST_F (PresetInstallEndToEndTest, TheRowsDownloadButtonAndDownloadAndInstallPutThePresetIntoItsSynthsFolder)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the start-up never ended";
    svtest::closeNewsWindowOnceShown (*app);

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (listArea.getBottomRight()))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";

    // The link shows the preset in its folder: the pack's two presets, neither downloaded.
    ASSERT_NO_FATAL_FAILURE (follow (*app, "sonivault://library/" + demoLeadUuid, "library"));
    svtest::pumpMessagesFor (3000);
    svtest::keepScreenPicture ("preset_install_library.png");
    EXPECT_TRUE (libraryCopies (demoLeadName).isEmpty()) << "downloaded before any click";

    // The rows' state cells lie beyond the columns in view: the list is scrolled to its right end
    // by its scroll bar's thumb. On a busy machine the rows may come after the first drag, so the
    // drag is repeated until both buttons are in view; each starts where the thumb shows at that
    // moment, since a drag before the rows may have moved it, and a press beside it would page the
    // list back instead.
    const auto list = listArea + geometry.getPosition();
    const auto thumbRow = geometry.getY() + scrollBarLine;
    const auto away = geometry.getPosition() + juce::Point<int> (600, 600);
    std::optional<juce::Range<int>> thumbSeen;
    const auto dragTheThumbRight = [&]() -> std::optional<std::vector<juce::StringArray>>
    {
        const auto thumb = findScrollThumb (svtest::captureScreen(), thumbRow, list.getHorizontalRange());
        const auto settled = thumb.has_value() && thumb == thumbSeen;
        thumbSeen = settled ? std::nullopt : thumb;

        if (!settled)
            return std::nullopt;

        const juce::Point<int> from (thumb->getStart() + thumb->getLength() / 2, thumbRow);
        return std::vector<juce::StringArray>{moveTo (from),
                                              {"mousedown", "1"},
                                              moveTo (from + juce::Point<int> (300, 0)),
                                              moveTo (from + juce::Point<int> (700, 0)),
                                              {"mouseup", "1"},
                                              moveTo (away)};
    };
    ASSERT_TRUE (svtest::sendUntil (
        *app, dragTheThumbRight,
        [&] { return findDownloadButtons (svtest::captureScreen(), list).size() == 2u; }, 5))
        << "the drags of the scroll bar's thumb brought no download buttons into view";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, list, [] (const juce::Image&) { return true; }))
        << "the list never stopped changing";
    const auto buttons =
        findDownloadButtons (svtest::keepScreenPicture ("preset_install_download_buttons.png"), list);
    ASSERT_EQ (buttons.size(), 2u) << "a download button on each of the two rows";

    // A click on each row's button (the list's order is its own) downloads both presets into
    // the library, and installs the one an install rule covers, the Serum-tagged "Demo Lead":
    // into the Serum presets folder, under the pack's name. No rule covers the untagged one.
    // Each button is looked for again on its row just before its click: the first download
    // redraws the list under the second.
    for (const auto& seen : buttons)
    {
        std::optional<juce::Point<int>> button, lastSeen;
        ASSERT_TRUE (waitFor (*app,
                              [&]
                              {
                                  const auto found = findButtonOnRow (svtest::captureScreen(), list, seen.y);
                                  const auto settled = found.has_value() && found == lastSeen;
                                  lastSeen = found;
                                  button = settled ? found : std::nullopt;
                                  return settled;
                              }))
            << "the download button of the row at " << seen.y << " went";
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (*button), {"click", "1"}}));
    }

    ASSERT_TRUE (waitFor (*app, [&] { return installed().existsAsFile(); }))
        << "the rows' downloads installed nothing; the library holds " << libraryCopies (demoLeadName).size()
        << " copies";
    ASSERT_TRUE (waitFor (*app, [&] { return libraryCopies (untaggedName).size() == 1; }))
        << "the untagged preset's download fetched nothing";
    EXPECT_EQ (installed().loadFileAsString(), demoLeadContent);
    ASSERT_EQ (libraryCopies (demoLeadName).size(), 1);
    EXPECT_EQ (libraryCopies (demoLeadName)[0].loadFileAsString(), demoLeadContent);
    svtest::pumpMessagesFor (1000);
    EXPECT_EQ (serumFolder.findChildFiles (juce::File::findFiles, true).size(), 1) << "only the tagged preset";
    svtest::keepScreenPicture ("preset_install_downloaded.png");

    // "Download and Install" (Ctrl+I) of the preset, selected again by its link, with neither
    // copy there any more: it is fetched again and installed again.
    ASSERT_TRUE (installed().deleteFile());
    ASSERT_TRUE (libraryCopies (demoLeadName)[0].deleteFile());
    ASSERT_NO_FATAL_FAILURE (follow (*app, "sonivault://library/" + demoLeadUuid, "again"));

    // The key acts on the selection the link makes: sent before that, it does nothing, and it is
    // sent again.
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+i"}}, [&] { return installed().existsAsFile(); }))
        << "Ctrl+I installed nothing";
    EXPECT_EQ (installed().loadFileAsString(), demoLeadContent);
    EXPECT_EQ (libraryCopies (demoLeadName).size(), 1);

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
} // namespace presetinstalltest
