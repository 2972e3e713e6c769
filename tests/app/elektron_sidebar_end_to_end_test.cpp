// The "Elektron" dock in the real program, with a simulated Digitakt holding its demo state in the
// test process: the dock's tab shows once the sampler's ports are seen, its Connection page lists
// them, CONNECT connects, and the Track, RAM and Drive pages show the demo's tracks, slots and
// folders. Pictures of each page are kept.

#include "simulated_sampler_app_fixture.h"

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

namespace elektronsidebar
{
using svtest::SimulatedSamplerAppTest;

/** The "Elektron" tab of the sidebar strip (its last tab), from the window's top-left. */
const juce::Point<int> elektronTabOffset{1170, 311};

/** The bar between the pages and the open dock, from the window's top-left. */
const juce::Point<int> resizerBarOffset{879, 500};

/** In the widened dock, from the window's top-left: its tab buttons and the CONNECT button. */
const juce::Point<int> driveTabOffset{816, 140}, ramTabOffset{889, 140}, connectOffset{950, 274},
    demoFolderArrowOffset{822, 239}, drumsFolderArrowOffset{839, 257};

/** The widened dock, and its drive tree, from the window's top-left. */
const juce::Rectangle<int> dockBounds{792, 90, 300, 780}, treeBounds{812, 230, 270, 400};

/** The colour of the RAM rows' in-use ticks. */
const juce::Colour tickColour (0xffe8c852);

class ElektronSidebarEndToEndTest : public SimulatedSamplerAppTest
{
protected:
    juce::Image keepPicture (const juce::String& name)
    {
        return svtest::keepScreenPicture ("elektron_sidebar_app_" + name + ".png");
    }

    static juce::StringArray moveTo (juce::Point<int> screenPoint)
    {
        return {"mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y)};
    }

    static juce::StringArray clickAt (juce::Rectangle<int> window, juce::Point<int> offset)
    {
        const auto point = window.getPosition() + offset;
        return {"mousemove", "--sync", juce::String (point.x), juce::String (point.y), "click", "1"};
    }

    static int countColour (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        area = area.getIntersection (picture.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += picture.getPixelAt (x, y) == colour ? 1 : 0;

        return count;
    }

    /** Pixels of the area that differ between two pictures of the display. */
    static int countChangedPixels (const juce::Image& before, const juce::Image& after,
                                   juce::Rectangle<int> area)
    {
        int count = 0;
        area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
};

TEST_F (ElektronSidebarEndToEndTest, ConnectsByClicksAndShowsTheDemoTracksSlotsAndFolders)
{
    ASSERT_TRUE (startSampler (/* demo */ true));

    const auto demoSlots = sampler.getRamSlots();
    ASSERT_GE (demoSlots.size(), 4u);
    ASSERT_TRUE (demoSlots[0].used && demoSlots[3].used && !demoSlots[4].used) << "the demo's four samples";

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::closeNewsWindowOnceShown (*app);

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (elektronTabOffset))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";
    const auto away = geometry.getPosition() + juce::Point<int> (200, 600);
    const auto dockArea = dockBounds + geometry.getPosition();
    const auto treeArea = treeBounds + geometry.getPosition();

    // The sampler's ports were seen, so the strip has the dock's tab; no port was stored, so
    // nothing connects by itself.
    // The tab is clicked once drawn, and again when no dock opened; every later step waits until
    // the dock stays as it is.
    const auto anything = [] (const juce::Image&) { return true; };
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, juce::Rectangle<int> (elektronTabOffset, elektronTabOffset).expanded (20, 8) +
                  geometry.getPosition()))
        << "the sidebar strip's tab was not drawn";
    const auto withoutDock = svtest::captureScreenArea (dockArea);
    ASSERT_TRUE (svtest::sendUntil (
        *app, {clickAt (geometry, elektronTabOffset), moveTo (away)},
        [&] { return !svtest::samePicture (svtest::captureScreenArea (dockArea), withoutDock); }))
        << "the tab opened no dock";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, dockArea, anything))
        << "the dock never stopped changing";

    // The dock is widened to its widest (the bar is dragged past it), so that the RAM rows have
    // room for their sizes.
    const auto bar = geometry.getPosition() + resizerBarOffset;
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (bar),
                                                 {"mousedown", "1"},
                                                 moveTo (bar - juce::Point<int> (100, 0)),
                                                 moveTo (bar - juce::Point<int> (200, 0)),
                                                 moveTo (bar - juce::Point<int> (300, 0)),
                                                 {"mouseup", "1"},
                                                 moveTo (away)}));
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, dockArea, anything))
        << "the dock never stopped changing";
    const auto connection = keepPicture ("connection");
    EXPECT_EQ (countColour (connection, dockArea, tickColour), 0) << "no RAM page yet";
    ASSERT_EQ (countLinesOfLogAnywhere ("Elektron.log", "ElektronDevice state -> kConnected"), 0);

    // CONNECT connects to the ports the boxes show: the sampler's.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (geometry, connectOffset), moveTo (away)}));
    ASSERT_TRUE (waitFor (
        *app,
        [&] { return countLinesOfLogAnywhere ("Elektron.log", "ElektronDevice state -> kConnected") > 0; }))
        << "CONNECT did not connect";
    EXPECT_EQ (countLinesOfLogAnywhere ("Elektron.log",
                                        "Input Device: [ Elektron Digitakt] [Elektron Digitakt.in ]"),
               1);

    // Connected, the dock turns to the Track page and reads the device.
    const juce::String refreshed ("ElektronDeviceListModel::refreshAllData() refreshCompleted");
    ASSERT_TRUE (waitFor (*app, [&] { return countLinesOfLogAnywhere ("Elektron.log", refreshed) > 0; }))
        << "the track list was never read";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, dockArea, anything))
        << "the dock never stopped changing";
    const auto tracks = keepPicture ("tracks");
    EXPECT_EQ (countColour (tracks, dockArea, tickColour), 0) << "tracks have no in-use ticks";

    // The RAM page: the four demo samples with their sizes and in-use ticks.
    const auto readsBefore = countLinesOfLogAnywhere ("Elektron.log", refreshed);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (geometry, ramTabOffset), moveTo (away)}));
    ASSERT_TRUE (
        waitFor (*app, [&] { return countLinesOfLogAnywhere ("Elektron.log", refreshed) > readsBefore; }))
        << "the RAM page did not read the device";
    juce::Image ram;
    const auto ticked = waitFor (*app,
                                 [&]
                                 {
                                     ram = svtest::captureScreen();
                                     return countColour (ram, dockArea, tickColour) > 0;
                                 });
    ram = keepPicture ("ram");
    EXPECT_TRUE (ticked) << "the RAM page shows no in-use ticks";

    // The Drive page lists the top level; opening "Demo" and then "Drums" shows their folders
    // and samples.
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (geometry, driveTabOffset), moveTo (away)}));
    EXPECT_TRUE (
        waitFor (*app, [&] { return countColour (svtest::captureScreen(), dockArea, tickColour) == 0; }))
        << "the RAM page is gone";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, dockArea, anything))
        << "the dock never stopped changing";

    for (const auto& arrow : {demoFolderArrowOffset, drumsFolderArrowOffset})
    {
        EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, treeArea, anything))
            << "the tree never stopped changing";
        const auto closed = svtest::captureScreen();
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (geometry, arrow), moveTo (away)}));
        EXPECT_TRUE (waitFor (
            *app, [&] { return countChangedPixels (closed, svtest::captureScreen(), treeArea) > 100; }))
            << "the folder at " << arrow.toString() << " did not open";
    }

    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, dockArea, anything))
        << "the dock never stopped changing";
    keepPicture ("drive");
}
} // namespace elektronsidebar
