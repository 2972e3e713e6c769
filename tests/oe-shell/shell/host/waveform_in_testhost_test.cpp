// The demo windows' waveform in sonivault-testhost, as a music host shows the editor: the overview
// of one of the demo instrument's samples that the window's script asks the engine for, drawn in
// the edition's accent on its own panel, with the drag zone's overlay and handle pictures over it.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace oehosttest;

/** One edition's waveform as its interface.yaml places and colours it. */
struct WaveformEdition
{
    const char* name;
    const char* bundle;
    juce::Rectangle<int> area;
    juce::Colour accent, zoneColumns;
};

const WaveformEdition editions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     {300, 220, 480, 110},
     juce::Colour (0xfff58c33),
     juce::Colour (0xffffc48a)},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     {20, 220, 560, 110},
     juce::Colour (0xff40c7b8),
     juce::Colour (0xffa8f0e8)},
};

const juce::Colour panel (0xff15161a);
const juce::Colour overlay (0x30ffffff);

/** Whether two colours differ by at most `tolerance` in each channel (blending and the way to the
    screen round differently). */
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

class WaveformInTestHost : public ::testing::TestWithParam<WaveformEdition>
{
protected:
    svtest::TempFolder folder;
};

// The screenshot of the demo window at its base size: the waveform's panel, columns of the
// sample's overview in the accent (a lighter one inside the drag zone), the zone's overlay
// between its two handles. Without the overview the panel would show "No sample" and no column.
TEST_P (WaveformInTestHost, TheDemoWindowShowsTheSampleOverviewWithItsDragZone)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto& edition = GetParam();
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile (juce::String (edition.name).replaceCharacter (' ', '_') +
                                               "_waveform_in_testhost.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), edition.bundle,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();

    const auto area = edition.area;
    const auto at = [&] (int x, int y) { return shot.getPixelAt (area.getX() + x, area.getY() + y); };

    // The panel beyond the zone, the overlay inside it above the waveform, a handle at its left.
    EXPECT_TRUE (alike (at (area.getWidth() - 12, 12), panel)) << at (area.getWidth() - 12, 12).toString();
    const auto overlaid = panel.overlaidWith (overlay);
    EXPECT_TRUE (near (at (120, 12), overlaid, 4)) << at (120, 12).toString();
    EXPECT_TRUE (near (at (43, 20), overlaid.overlaidWith (edition.accent.withAlpha (0.85f)), 8))
        << at (43, 20).toString();

    // The overview's columns: in the accent left and right of the zone, lighter inside it.
    int accentPixels = 0, zonePixels = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = at (x, y);
            accentPixels += alike (pixel, edition.accent) ? 1 : 0;
            zonePixels += near (pixel, edition.zoneColumns.overlaidWith (overlay), 4) ? 1 : 0;
        }

    EXPECT_GT (accentPixels, 300) << "the overview's columns do not show";
    EXPECT_GT (zonePixels, 300) << "the columns inside the drag zone do not show";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, WaveformInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
