// The demo windows' settings page in sonivault-testhost, as a music host shows the editor: a
// scroll view onto a page taller than itself, with its vertical bar in the edition's accent, and
// the level meter over the instrument's output level under its name.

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
    /** The meter within the page (the page starts at the view's corner, unscrolled), and its
        name's label above it. */
    juce::Rectangle<int> meter, caption;
    juce::Colour thumb;
};

const SettingsEdition editions[] = {
    {"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, {300, 490, 480, 64}, {10, 22, 440, 16}, {10, 2, 440, 20},
     juce::Colour (0xfff58c33)},
    {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, {20, 350, 560, 100}, {10, 26, 520, 40}, {10, 4, 520, 20},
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
// instead); its name above it, and the vertical bar's thumb at the view's right edge, which shows
// only because the page is taller than the view.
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

    // The meter's name: light text in its label's area, on the dark window (the smoothed edges of
    // small letters have no one colour: any pixel as light as the captions' grey counts).
    const auto caption = edition.caption + edition.view.getPosition();
    int captionPixels = 0;

    for (int y = caption.getY(); y < caption.getBottom(); ++y)
        for (int x = caption.getX(); x < caption.getRight(); ++x)
        {
            const auto pixel = shot.getPixelAt (x, y);
            captionPixels += std::min ({pixel.getRed(), pixel.getGreen(), pixel.getBlue()}) >= 0x70 ? 1 : 0;
        }

    EXPECT_GT (captionPixels, 10) << "the meter's name is not drawn";

    int thumbPixels = 0;

    for (int y = edition.view.getY(); y < edition.view.getBottom(); ++y)
        for (int x = edition.view.getRight() - 8; x < edition.view.getRight(); ++x)
            thumbPixels += alike (shot.getPixelAt (x, y), edition.thumb) ? 1 : 0;

    EXPECT_GT (thumbPixels, 20) << "no vertical scrollbar: the page does not reach below the view";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, SettingsPageInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
