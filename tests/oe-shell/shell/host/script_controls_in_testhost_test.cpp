// What an instrument's script declares of its controls, and changes while it runs, as a music
// host and the plug-in's window show it: in sonivault-testhost, the test instrument of
// script_controls/ (made into content with the build's tools, its window description beside it).
// Its script names the cutoff and groups it for the host, gives the tone a linear range and hides
// the drive's background; once the host switches the mode on, the script's callback renames the
// cutoff, doubles its range, hides its value, the drive's title, the whole tone and the mode's
// title. The host prints the names and value texts it reads; the editor's picture shows the parts.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <string>

namespace
{
using namespace oehosttest;

constexpr const char* product = "Sonivault Ravu";

/** The instrument of script_controls/ made the product's content in a folder of instruments, with
    its window description beside it; false when a tool failed. */
bool makeScriptControlsContent (const juce::File& instruments)
{
    const juce::File sources (OE_SHELL_SCRIPT_CONTROLS_DIR);
    return makeInstrumentContent (sources, instruments, product,
                                  instruments.getSiblingFile (instruments.getFileName() + " content sources")) &&
           sources.getChildFile ("interface.yaml")
               .copyFileTo (instruments.getChildFile (product).getChildFile ("interface.yaml"));
}

/** The lines of the host's output that begin with the text. */
juce::StringArray linesStartingWith (const juce::String& output, const juce::String& start)
{
    juce::StringArray found;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (start))
            found.add (line);

    return found;
}

/** How many pixels of the area the test holds. */
int countPixels (const juce::Image& shot, juce::Rectangle<int> area,
                 const std::function<bool (juce::Colour)>& test)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (shot.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

const auto windowGrey = juce::Colour (0xff202020);
const auto knobBlue = juce::Colour (0xff2050c0);
const auto labelRed = juce::Colour (0xffc03030);
const auto toggleGreen = juce::Colour (0xff208020);

/** Near white: the texts' pixels (their edges are blended into what lies below). */
bool whitish (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

// The cutoff's knob, the tone's knob, the drive's label and the mode's toggle in the window.
const juce::Rectangle<int> cutoffArea (20, 20, 40, 40), toneArea (80, 20, 40, 40),
    driveArea (140, 20, 160, 30), modeArea (20, 76, 120, 30);

class ScriptControlsInTestHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!svtest::canStartVirtualDisplay())
            GTEST_SKIP() << "Xvfb is not installed";

        ASSERT_TRUE (makeScriptControlsContent (folder / "instruments"));
        content = {{"SONIVAULT_INSTRUMENTS_DIR", (folder / "instruments").getFullPathName().toStdString()}};
    }

    /** Runs the host with the editor, and with the options; the editor's picture is kept. */
    oehosttest::Run runWithEditor (const char* shotName, const juce::StringArray& options, juce::Image& shot)
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (shotName);
        shotFile.getParentDirectory().createDirectory();
        shotFile.deleteFile();

        juce::StringArray arguments{"--seconds", "2", "--texts", "--editor-screenshot",
                                    shotFile.getFullPathName()};
        arguments.addArray (options);
        const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE, arguments, true, content);
        shot = juce::ImageFileFormat::loadFrom (shotFile);
        return run;
    }

    svtest::TempFolder folder;
    std::map<std::string, std::string> content;
};
} // namespace

// The host shows the name and the value texts the script declared; when the script renames the
// cutoff and doubles its range in its callback, the host hears that its name changed and reads
// the same 50 Hz at a quarter of the new range; the tone's texts run straight from 0 to 500.
TEST_F (ScriptControlsInTestHost, TheHostShowsTheNamesAndRangesTheScriptDeclaresAndChanges)
{
    juce::Image before, after;
    const auto declared = runWithEditor ("script_controls_declared.png", {}, before);
    ASSERT_EQ (declared.exitCode, 0) << declared.errors;

    EXPECT_EQ (linesStartingWith (declared.output, "parameter \"Filter Cutoff\" text"),
               juce::StringArray ("parameter \"Filter Cutoff\" text \"50 Hz\" from \"0 Hz\" to \"100 Hz\""))
        << declared.output;
    EXPECT_EQ (linesStartingWith (declared.output, "parameter \"tone\" text"),
               juce::StringArray ("parameter \"tone\" text \"250.00\" from \"0.00\" to \"500.00\""))
        << declared.output;

    const auto changed = runWithEditor ("script_controls_changed.png", {"--param", "mode=1"}, after);
    ASSERT_EQ (changed.exitCode, 0) << changed.errors;
    EXPECT_EQ (linesStartingWith (changed.output, "parameter \"Filter Cutoff\" renamed"),
               juce::StringArray ("parameter \"Filter Cutoff\" renamed \"Brightness\""))
        << changed.output;
    EXPECT_EQ (linesStartingWith (changed.output, "parameter \"Brightness\" text"),
               juce::StringArray ("parameter \"Brightness\" text \"50 Hz\" from \"0 Hz\" to \"200 Hz\""))
        << changed.output;
    // The value's move reaches the host under either name, as the rename and the move may come in
    // either order.
    EXPECT_TRUE (changed.output.contains ("parameter \"Brightness\" 0.250000") ||
                 changed.output.contains ("parameter \"Filter Cutoff\" 0.250000"))
        << changed.output;
}

// The window leaves out what the script hid: at load the drive's background; after the callback
// the cutoff's value (its blue background stays), the drive's title (its value stays, on its
// background again), the whole tone and the mode's title (its green fill stays).
TEST_F (ScriptControlsInTestHost, TheWindowLeavesOutThePartsTheScriptHides)
{
    juce::Image before, after;
    const auto loaded = runWithEditor ("script_controls_window_loaded.png", {}, before);
    ASSERT_EQ (loaded.exitCode, 0) << loaded.errors;
    const auto changed = runWithEditor ("script_controls_window_changed.png", {"--param", "mode=1"}, after);
    ASSERT_EQ (changed.exitCode, 0) << changed.errors;
    ASSERT_TRUE (before.isValid() && after.isValid());
    EXPECT_EQ (before.getBounds(), juce::Rectangle<int> (0, 0, 320, 120));

    const auto like = [] (juce::Colour colour)
    { return [colour] (juce::Colour c) { return alike (c, colour); }; };
    const auto unlike = [] (juce::Colour colour)
    { return [colour] (juce::Colour c) { return !alike (c, colour); }; };

    // At load: both knobs draw their strips, the drive's text stands on the window without its
    // background, the mode's toggle shows its title.
    EXPECT_GT (countPixels (before, cutoffArea, unlike (knobBlue)), 200);
    EXPECT_GT (countPixels (before, toneArea, unlike (windowGrey)), 200);
    EXPECT_EQ (countPixels (before, driveArea, like (labelRed)), 0);
    const auto driveText = countPixels (before, driveArea, whitish);
    EXPECT_GT (driveText, 30);
    EXPECT_GT (countPixels (before, modeArea, whitish), 30);

    // After the callback.
    EXPECT_EQ (countPixels (after, cutoffArea, unlike (knobBlue)), 0) << "the cutoff's value is hidden";
    EXPECT_EQ (countPixels (after, toneArea, unlike (windowGrey)), 0) << "the tone is hidden whole";
    EXPECT_GT (countPixels (after, driveArea, like (labelRed)), 160 * 30 / 2) << "the drive's background";
    const auto valueText = countPixels (after, driveArea, whitish);
    EXPECT_GT (valueText, 5) << "the drive's value";
    EXPECT_LT (valueText, driveText / 2) << "without its words";
    EXPECT_EQ (countPixels (after, modeArea, whitish), 0) << "the mode's title is hidden";
    EXPECT_GT (countPixels (after, modeArea, like (toggleGreen)), 120 * 30 / 2) << "its state shows";
}
