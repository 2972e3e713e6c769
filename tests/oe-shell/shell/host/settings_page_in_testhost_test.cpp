// The demo windows' settings page in sonivault-testhost, as a music host shows the editor: a
// scroll view onto the whole page, the level meter over the instrument's output level under its
// name with its scale in decibels below it, and beside it the dynamics' rows under their name,
// each row inside the view.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <string>

namespace
{
using namespace oehosttest;

/** One edition's settings page as its interface.yaml places and colours it. */
struct SettingsEdition
{
    const char* name;
    const char* bundle;
    /** The scroll view in the window. */
    juce::Rectangle<int> view;
    /** The meter within the page (the page starts at the view's corner, unscrolled), its name's
        label above it, the row of its scale's marks below it, and the dynamics' rows. */
    juce::Rectangle<int> meter, caption, scale, rows;
    juce::Colour accent;
};

const SettingsEdition editions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     {300, 490, 480, 92},
     {10, 20, 220, 16},
     {10, 0, 220, 18},
     {10, 38, 220, 12},
     {250, 20, 210, 66},
     juce::Colour (0xfff58c33)},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     {20, 350, 560, 100},
     {10, 22, 300, 26},
     {10, 2, 300, 18},
     {10, 50, 300, 12},
     {330, 22, 200, 66},
     juce::Colour (0xff40c7b8)},
};

const juce::Colour panel (0xff15161a);

class SettingsPageInTestHost : public ::testing::TestWithParam<SettingsEdition>
{
protected:
    svtest::TempFolder folder;
};

// The screenshot at the window's base size: the meter shows the instrument's output, which is
// silent while no note plays, so its panel shows all along (it used to show a control's value
// instead); its name above it and the marks of its scale below it; the dynamics' three rows of
// 22 pixels, the middle one (the medium dynamics the instrument starts with) in the accent, all
// three inside the view, which needs no scrolling to show them.
TEST_P (SettingsPageInTestHost, TheDemoWindowShowsTheSettingsPageInItsScrollView)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto& edition = GetParam();
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile (juce::String (edition.name).replaceCharacter (' ', '_') +
                                               "_settings_page_in_testhost.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), edition.bundle,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();

    const auto meter = edition.meter + edition.view.getPosition();
    const auto middle = meter.getCentreY();

    for (const auto x : {meter.getX() + 4, meter.getX() + meter.getWidth() / 3, meter.getX() + meter.getWidth() * 4 / 5,
                         meter.getRight() - 4})
        EXPECT_TRUE (alike (shot.getPixelAt (x, middle), panel)) << x << ": " << shot.getPixelAt (x, middle).toString();

    // The meter's name and its scale's marks: light text in their labels' areas, on the dark
    // window (the smoothed edges of small letters have no one colour: any pixel as light as the
    // captions' grey counts).
    const auto textPixels = [&] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = shot.getPixelAt (x, y);
                count += std::min ({pixel.getRed(), pixel.getGreen(), pixel.getBlue()}) >= 0x70 ? 1 : 0;
            }

        return count;
    };

    EXPECT_GT (textPixels (edition.caption + edition.view.getPosition()), 10)
        << "the meter's name is not drawn";
    EXPECT_GT (textPixels (edition.scale + edition.view.getPosition()), 30)
        << "the meter's scale is not drawn";

    const auto rows = edition.rows + edition.view.getPosition();
    ASSERT_TRUE (edition.view.contains (rows)) << "the dynamics' rows lie outside the view";
    const auto row = [&] (int index)
    { return rows.withY (rows.getY() + 22 * index).withHeight (22).reduced (6, 3); };
    int selected = 0;

    for (int y = row (1).getY(); y < row (1).getBottom(); ++y)
        for (int x = row (1).getX(); x < row (1).getRight(); ++x)
            selected += alike (shot.getPixelAt (x, y), edition.accent) ? 1 : 0;

    EXPECT_GT (selected, row (1).getWidth() * row (1).getHeight() / 2)
        << "the medium row is not shown selected";
    EXPECT_GT (textPixels (row (0)), 20) << "the first row's name is not drawn";
    EXPECT_GT (textPixels (row (2)), 20) << "the last row's name is not drawn in the view";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, SettingsPageInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
