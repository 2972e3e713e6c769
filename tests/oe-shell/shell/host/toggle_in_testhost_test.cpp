// The demo windows' toggles in sonivault-testhost, as a music host shows the editor: the radio
// group over an instrument value and the filmstrip switch.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <map>
#include <string>

namespace
{
using namespace oehosttest;

/** The built-in filmstrip of the toggles: two frames of 32 x 32, on above off. */
juce::Image toggleStrip()
{
    return juce::ImageFileFormat::loadFrom (juce::File (OE_SHELL_DEMO_SOURCES_DIR)
                                                .getParentDirectory()
                                                .getChildFile ("instrument_ui/toggle_switch_2_way.png"));
}

/** The share of the frame's opaque pixels that the screenshot shows at the position. */
double shareShowingFrame (const juce::Image& shot, juce::Point<int> at, const juce::Image& strip, int frame)
{
    int opaque = 0, same = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (const auto pixel = strip.getPixelAt (x, y + 32 * frame); pixel.getAlpha() == 255)
            {
                ++opaque;
                same += alike (shot.getPixelAt (at.x + x, at.y + y), pixel) ? 1 : 0;
            }

    return opaque > 0 ? (double)same / opaque : 0.0;
}

/** One edition's toggles as its interface.yaml places and colours them. */
struct ToggleEdition
{
    const char* name;
    const char* bundle;
    juce::Rectangle<int> area;
    juce::Colour accent;
    juce::Point<int> firstRadio; // the top left of the first of the three
    juce::Point<int> filmstrip;  // the top left of the filmstrip switch
};

const ToggleEdition editions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     {300, 160, 480, 50},
     juce::Colour (0xfff58c33),
     {310, 170},
     {650, 169}},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     {20, 160, 500, 50},
     juce::Colour (0xff40c7b8),
     {30, 170},
     {370, 169}},
};

const juce::Colour offFill (0xff2a2c33);

class ToggleInTestHost : public ::testing::TestWithParam<ToggleEdition>
{
protected:
    svtest::TempFolder folder;
};

// The screenshot of the demo window at its base size: of the radio group over the instrument
// value, the middle toggle (the value the instrument starts with) is filled in the accent and
// the two beside it in the off fill, each with its label; the switch shows its strip's off frame
// (the instrument starts unmuted).
TEST_P (ToggleInTestHost, TheDemoWindowShowsTheRadioGroupAndTheFilmstripSwitch)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto& edition = GetParam();
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile (juce::String (edition.name).replaceCharacter (' ', '_') +
                                               "_toggles_in_testhost.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), edition.bundle,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto topLeft = edition.firstRadio + juce::Point<int> (110 * i, 0);
        const auto fill = i == 1 ? edition.accent : offFill;

        // The fill near the right end, clear of the label; the label's ink in the middle.
        const auto filled = shot.getPixelAt (topLeft.x + 94, topLeft.y + 15);
        EXPECT_TRUE (alike (filled, fill)) << filled.toString();

        int ink = 0;

        for (int y = 8; y < 22; ++y)
            for (int x = 30; x < 90; ++x)
                ink += alike (shot.getPixelAt (topLeft.x + x, topLeft.y + y), fill) ? 0 : 1;

        EXPECT_GT (ink, 10) << "no label";
    }

    const auto strip = toggleStrip();
    ASSERT_TRUE (strip.isValid());
    EXPECT_GT (shareShowingFrame (shot, edition.filmstrip, strip, 1), 0.95);
    EXPECT_LT (shareShowingFrame (shot, edition.filmstrip, strip, 0), 0.9);
}

INSTANTIATE_TEST_SUITE_P (BothEditions, ToggleInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
