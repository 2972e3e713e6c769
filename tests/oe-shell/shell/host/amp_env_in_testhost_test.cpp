// The envelope editor of Sonivault Dadi's demo window in sonivault-testhost: drawn in its own area
// only, its handles placed by the instrument values it is bound to (the sustain level 700 of
// 1000 puts the sustain handle 30 % down its column), the curve in the edition's accent; and its
// attack handle, dragged with the mouse (xdotool in the X server of the run), moving the host's
// "amp attack" by the handle's own travel; and the stages' times and sustain level, in
// milliseconds and decibels, beside it.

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

const juce::Rectangle<int> envelopeArea (600, 70, 180, 140);
const juce::Colour accent (0xff40c7b8);
const juce::Colour panel (0xff15161a);

/** A copy of Dadi's demo content whose description stops before the window's controls; the
    environment that makes the plug-in load it. Empty when the copy failed. */
std::map<std::string, std::string> windowWithoutControls (const juce::File& instruments)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile ("Sonivault Dadi");
    const auto copy = instruments.getChildFile ("Sonivault Dadi");

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy))
        return {};

    const auto description = copy.getChildFile ("interface.yaml");
    const auto text = description.loadFileAsString();
    const auto controls = text.indexOf ("\n  children:");

    if (controls < 0 || !description.replaceWithText (text.substring (0, controls + 1)))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

int pixelsAlike (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (shot.getPixelAt (x, y), colour) ? 1 : 0;

    return count;
}

int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;

    return count;
}

class AmpEnvInTestHost : public ::testing::Test
{
protected:
    juce::Image screenshot (const juce::String& name, const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile ("Sonivault_Dadi_envelope_" + name + ".png");
        shotFile.deleteFile();

        const auto run = runHost (folder.get(), OE_SHELL_DADI_BUNDLE,
                                  {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true,
                                  environment);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return juce::ImageFileFormat::loadFrom (shotFile);
    }

    svtest::TempFolder folder;
};

TEST_F (AmpEnvInTestHost, TheDemoEnvelopeDrawsInItsAreaWithHandlesAtItsBoundValues)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = windowWithoutControls (folder / "instruments");
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", bare);
    const auto shot = screenshot ("demo");
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    // The panel fills most of the area, and nothing around it changed.
    EXPECT_GT (pixelsAlike (shot, envelopeArea, panel), envelopeArea.getWidth() * envelopeArea.getHeight() / 2);
    const auto ring = envelopeArea.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += pixelsDiffering (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the envelope draws outside its area";

    // Five columns of 36 with hold shown: the sustain handle (10 square, accent) at the right of
    // the fourth column, 0.3 of the height down (q = 42 − 10); the curve's line level with it
    // reaches left to the decay handle.
    const juce::Rectangle<int> sustainHandle (600 + 108 + 26, 70 + 32, 10, 10);
    EXPECT_GT (pixelsAlike (shot, sustainHandle, accent), 20) << "the sustain handle is not where its value puts it";
    EXPECT_GT (pixelsAlike (shot, {660, 105, 60, 4}, accent), 40) << "the curve does not run at the sustain level";
    EXPECT_EQ (pixelsAlike (shot, {700, 150, 30, 30}, accent), 0) << "accent off the curve and the handles";
}

// The attack handle (10 square at the top-left corner: the attack is 0.002) pressed and dragged
// 32 pixels to the right in small steps: 300 pixels cover the stage, so the host hears
// "amp attack" rise, each change once and without gestures (the edition sends none), to the
// handle's new place, 0.002 + 32 / 300.
TEST_F (AmpEnvInTestHost, DraggingTheAttackHandleMovesTheHostsAttackByItsTravel)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    const auto script = juce::String (stopChildrenFunction) + R"script(
        # The editor's picture, written once it has settled: the mouse waits for it, as a
        # press on a window still being drawn may land on nothing.
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 60 &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^Sonivault Dadi\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        xdotool mousemove --window "$window" 604 75
        sleep 0.2
        xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do
            sleep 0.05
            xdotool mousemove --window "$window" $(( 604 + 4 * step )) 75
        done
        sleep 0.2
        xdotool mouseup 1
        sleep 0.5
        stop_children "$host"
        wait "$host"
    )script";

    const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
    const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                           {"-a", "-s", "-screen 0 1600x1200x24", "/bin/bash", "-c", script, "bash",
                                            OE_SHELL_TESTHOST, OE_SHELL_DADI_BUNDLE},
                                           outFile, errFile);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);

    const auto output = outFile.loadFileAsString();
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    ASSERT_GE (lines.size(), 2) << output << errFile.loadFileAsString();
    EXPECT_EQ (lines[0], "Sonivault Dadi");

    double last = -1.0;

    for (int i = 1; i < lines.size(); ++i)
    {
        EXPECT_TRUE (lines[i].startsWith ("parameter \"amp attack\" ")) << lines[i];
        const auto value = lines[i].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
        EXPECT_GT (value, last) << output;
        last = value;
    }

    EXPECT_NEAR (last, 0.002 + 32.0 / 300.0, 0.005) << output;
}
// The window's labels under the combo box name each stage's time and the sustain's level as the
// envelope's rows read them: the demo's own 2 ms attack, no hold, a decay of 385 ms to -9.3 dB
// and, the host having set "amp release" to 0.6 (from its 0.25, 59.8 ms), a release of 812 ms.
// A script appended to the window's prints what they show; the screenshot shows their text.
TEST_F (AmpEnvInTestHost, TheStagesShowTheirTimesAndTheSustainsLevelInTheirUnits)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto environment = demoWithWindowScript (
        folder / "instruments", "Sonivault Dadi",
        "setInterval(function () {\n"
        "    const stages = ['attack', 'hold', 'decay', 'sustain', 'release'];\n"
        "    console.log('stages: ' + stages.map(function (stage) {\n"
        "        return OndrelEngine.UI.getControlById('envelope_' + stage + '_value').text;\n"
        "    }).join(' | '));\n"
        "}, 200);");
    ASSERT_FALSE (environment.empty()) << "the demo content was not copied";

    const auto shotFile = svtest::getTestOutputFolder().getChildFile ("Sonivault_Dadi_envelope_stages.png");
    ASSERT_TRUE (shotFile.getParentDirectory().createDirectory());
    shotFile.deleteFile();
    const auto run = runHost (
        folder.get(), OE_SHELL_DADI_BUNDLE,
        {"--seconds", "1.5", "--param", "amp release=0.6", "--editor-screenshot", shotFile.getFullPathName()},
        true, environment);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (lastLineAfter (run.output, "stages: "), "2.0 ms | 0.0 ms | 385 ms | -9.3 dB | 812 ms")
        << run.output;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid());

    for (int row = 0; row < 5; ++row)
    {
        int light = 0;

        for (int y = 256 + 14 * row; y < 270 + 14 * row; ++y)
            for (int x = 684; x < 776; ++x)
                light += shot.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

        EXPECT_GT (light, 10) << "no value in row " << row;
    }
}
} // namespace
