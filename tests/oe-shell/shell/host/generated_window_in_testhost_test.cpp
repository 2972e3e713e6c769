// The window an instrument without a description of its own gets, in sonivault-testhost as a
// music host shows the editor: one control per parameter the host shows on the grid, and its
// generated toggle, which a click from outside switches.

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

//==============================================================================
/** Makes the test content of generated_window/ (or of the sources given) the product's content
    in a folder of instruments, with the build's tools, as the build makes the demo content (no
    window description beside it); false when a tool failed. */
bool makeGeneratedWindowContent (const juce::File& instruments, const char* product,
                                 const juce::File& sources = juce::File (OE_SHELL_GENERATED_WINDOW_DIR))
{
    return makeInstrumentContent (sources, instruments, product,
                                  instruments.getSiblingFile (instruments.getFileName() + " content sources"));
}

class GeneratedWindowInTestHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!svtest::canStartVirtualDisplay())
            GTEST_SKIP() << "Xvfb is not installed";

        ASSERT_TRUE (makeGeneratedWindowContent (folder / "instruments", "Sonivault Ravu"));
        content = {{"SONIVAULT_INSTRUMENTS_DIR", (folder / "instruments").getFullPathName().toStdString()}};
    }

    svtest::TempFolder folder;
    std::map<std::string, std::string> content;
};

// The instrument publishes a switch, a fader level and a knob, and has no window description:
// the editor is the generated window of three cells of 64 x 64, the switch's toggle showing its
// strip's off frame in the first, the slider's and the knob's strips drawn in the others.
TEST_F (GeneratedWindowInTestHost, TheEditorShowsOneControlPerParameterOnTheGrid)
{
    const auto shotFile = svtest::getTestOutputFolder().getChildFile ("generated_window_in_testhost.png");
    ASSERT_TRUE (shotFile.getParentDirectory().createDirectory());
    shotFile.deleteFile();

    const auto run =
        runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                 {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true, content);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();
    EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 192, 64));

    const auto strip = toggleStrip();
    ASSERT_TRUE (strip.isValid());
    EXPECT_GT (shareShowingFrame (shot, {16, 16}, strip, 1), 0.95);

    // The slider's strip (16 x 40 at 88, 12) and the knob's (40 x 40 at 140, 12) put colour on
    // the black window; their cells' margins stay black.
    const auto inkIn = [&] (juce::Rectangle<int> area)
    {
        int ink = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += alike (shot.getPixelAt (x, y), juce::Colours::black) ? 0 : 1;

        return ink;
    };

    EXPECT_GT (inkIn ({88, 12, 16, 40}), 100);
    EXPECT_GT (inkIn ({140, 12, 40, 40}), 200);
    EXPECT_EQ (inkIn ({64, 0, 64, 10}) + inkIn ({128, 0, 64, 10}) + inkIn ({0, 56, 192, 8}), 0);
}

/** The count of pixels in the area that are not the window's black. */
int inkIn (const juce::Image& shot, juce::Rectangle<int> area)
{
    int ink = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += alike (shot.getPixelAt (x, y), juce::Colours::black) ? 0 : 1;

    return ink;
}

// The same instrument whose script hides the level's whole control (hide_part with
// HIDE_WHOLE_CONTROL): the editor draws two cells, the switch's toggle and then the knob, and no
// slider anywhere.
TEST_F (GeneratedWindowInTestHost, AControlTheScriptHidesIsNotDrawn)
{
    const auto sources = folder / "hidden sources";
    ASSERT_TRUE (juce::File (OE_SHELL_GENERATED_WINDOW_DIR).copyDirectoryTo (sources));
    const auto script = sources.getChildFile ("controls.script");
    const auto text = script.loadFileAsString();
    const juce::String knob ("    ui_knob(cutoff, 0, 1000, 1)\n");
    ASSERT_TRUE (text.contains (knob));
    ASSERT_TRUE (script.replaceWithText (text.replace (knob, knob + "    hide_part(level, HIDE_WHOLE_CONTROL)\n")));
    ASSERT_TRUE (makeGeneratedWindowContent (folder / "hidden", "Sonivault Ravu", sources));
    content = {{"SONIVAULT_INSTRUMENTS_DIR", (folder / "hidden").getFullPathName().toStdString()}};

    const auto shotFile = svtest::getTestOutputFolder().getChildFile ("generated_window_hidden_in_testhost.png");
    ASSERT_TRUE (shotFile.getParentDirectory().createDirectory());
    shotFile.deleteFile();

    const auto run =
        runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                 {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true, content);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();
    EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 128, 64)) << "two cells";

    const auto strip = toggleStrip();
    ASSERT_TRUE (strip.isValid());
    EXPECT_GT (shareShowingFrame (shot, {16, 16}, strip, 1), 0.95);

    // The knob's strip (40 x 40) in the second cell, at 76, 12; where the slider stood in the
    // three-cell window (16 x 40 at 88, 12) the knob shows instead, and the margins stay black.
    EXPECT_GT (inkIn (shot, {76, 12, 40, 40}), 200);
    EXPECT_EQ (inkIn (shot, {64, 0, 64, 10}) + inkIn (shot, {0, 56, 128, 8}) + inkIn (shot, {64, 0, 10, 64}), 0);
}

// A click from outside (xdotool, in the window the host opens) on the generated toggle switches
// the switch: the host hears the plug-in set it to 1.
TEST_F (GeneratedWindowInTestHost, AClickOnTheGeneratedToggleSwitchesItsParameter)
{
    if (!juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";

    // Inside the X server: the host in the background, xdotool waiting for its window to take
    // the generated window's size, a click on the toggle's middle, then the host's report of the
    // parameter awaited before the host is stopped.
    const auto script = juce::String (stopChildrenFunction) + R"script(
        "$1" "$2" --editor --seconds 60 >"$4" &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)"
        timeout 30 sh -c "until xdotool getwindowgeometry '$window' | grep -q 'Geometry: 192x64'; do sleep 0.05; done"
        xdotool mousemove --window "$window" 32 32 click 1
        timeout 30 sh -c "until grep -q 'parameter \"mute\"' '$4'; do sleep 0.05; done"
        stop_children "$host"
        wait "$host"
        echo "host exit $?"
    )script";

    const auto hostOutput = folder / "host output.txt";
    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                           {"-a", "-s", "-screen 0 1280x800x24", "/bin/bash", "-c", script,
                                            "bash", OE_SHELL_TESTHOST, OE_SHELL_RAVU_BUNDLE, "Sonivault Ravu",
                                            hostOutput.getFullPathName()},
                                           outFile, errFile, content);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);

    EXPECT_TRUE (outFile.loadFileAsString().contains ("host exit 0")) << errFile.loadFileAsString();
    EXPECT_TRUE (hostOutput.loadFileAsString().contains ("parameter \"mute\" 1.000000"))
        << hostOutput.loadFileAsString() << errFile.loadFileAsString();
}
} // namespace
