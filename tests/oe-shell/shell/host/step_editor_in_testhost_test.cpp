// The drum edition's demo window in sonivault-testhost, as a music host shows the editor: the row
// of sixteen steps and the row of bars over the demo kit script's two integer arrays, each step
// and bar drawn from the value the instrument holds.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
using namespace oehosttest;

const juce::Rectangle<int> stepRow{20, 350, 760, 50};
const juce::Rectangle<int> barRow{20, 410, 760, 70};
const juce::Colour accent (0xfff58c33);
const juce::Colour off (0xff2a2c33);
const juce::Colour panel (0xff15161a);

/** The middle x of step i of the step row: 42 wide, 4 apart, 12 before each group of four. */
int stepMiddle (int i)
{
    return stepRow.getX() + i * 46 + (i / 4) * 8 + 21;
}

/** The middle x of bar i: 42 wide, 5 apart. */
int barMiddle (int i)
{
    return barRow.getX() + i * 47 + 21;
}

class StepEditorInTestHost : public ::testing::Test
{
protected:
    svtest::TempFolder folder;
};

// The kit's pattern has steps 0, 4, 8, 12 and 14 on; its levels start 8, 2, 4, 2 and bar 9 is 1.
// Without the instrument's arrays every step and bar would show off.
TEST_F (StepEditorInTestHost, TheDemoWindowShowsTheKitPatternAsStepsAndBars)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile ("Sonivault_Ravu_steps_in_testhost.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();

    const auto middleY = stepRow.getCentreY();

    for (int i = 0; i < 16; ++i)
    {
        const bool on = i % 4 == 0 || i == 14;
        const auto pixel = shot.getPixelAt (stepMiddle (i), middleY);
        EXPECT_TRUE (alike (pixel, on ? accent : off)) << "step " << i << ": " << pixel.toString();
    }

    // The wider gap before step 4 shows the row's panel.
    EXPECT_TRUE (alike (shot.getPixelAt (stepMiddle (4) - 21 - 6, middleY), panel));

    // Bars: segment n of eight lies 7 pixels a unit above the foot (the top segment's top 8
    // pixels into the row, the lowest one's 57), each 5 pixels high; above a bar its track.
    const auto segmentY = [] (int n) { return barRow.getY() + 56 - (n - 1) * 7 + 1 + 2; };
    const int levels[] = {8, 2, 4, 2, 6, 2, 4, 3, 8, 1, 5, 2, 7, 3, 5, 4};

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        const auto x = barMiddle (i);
        EXPECT_TRUE (alike (shot.getPixelAt (x, segmentY (levels[i])), accent)) << "the bar's top segment";
        EXPECT_TRUE (alike (shot.getPixelAt (x, segmentY (1)), accent)) << "the bar's foot";

        if (levels[i] < 8)
        {
            EXPECT_TRUE (alike (shot.getPixelAt (x, segmentY (levels[i] + 1)), off)) << "the track above";
        }
    }
}
} // namespace
