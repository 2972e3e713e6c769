// The demo windows' knobs and slider in sonivault-testhost: drawn in their own areas only, and,
// dragged with the mouse (xdotool in the X server of the run), turning their instrument
// parameter inside one host gesture while the host records.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace oehosttest;

struct KnobEdition
{
    const char* name;
    const char* bundle;
    /** The areas the window's knobs and sliders keep to, with their names and values. */
    std::vector<juce::Rectangle<int>> areas;
    /** The knobs (and slider) in them, each as the demo places it. */
    std::vector<juce::Rectangle<int>> knobs;
    /** The middle of the knob the drag test turns, and the parameter it is bound to. */
    juce::Point<int> dragged;
    const char* parameter;
    /** Whether the edition wraps the drag in a host gesture: the play edition sends none. */
    bool gestures;
};

const KnobEdition knobEditions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     {{300, 62, 480, 96}},
     {{330, 82, 56, 56}, {420, 82, 56, 56}, {510, 82, 56, 56}},
     {358, 110},
     "volume",
     true},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     {{20, 62, 200, 96}, {508, 54, 88, 120}},
     {{40, 82, 56, 56}, {130, 82, 56, 56}, {544, 90, 32, 80}},
     {68, 110},
     "pan",
     false},
};

class KnobsInTestHost : public ::testing::TestWithParam<KnobEdition>
{
protected:
    juce::Image screenshot (const juce::String& name, const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (
            juce::String (GetParam().name).replaceCharacter (' ', '_') + "_knobs_" + name + ".png");
        return editorScreenshot (folder.get(), GetParam().bundle, shotFile, {}, environment);
    }

    svtest::TempFolder folder;
};

// Against the same window without controls: each knob draws most of its square (the strip's
// frame over the window), and a ring of four pixels around each area is the window as it was.
TEST_P (KnobsInTestHost, TheDemoKnobsDrawInTheirAreasOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = demoWindowWithoutControls (folder / "instruments", GetParam().name);
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", bare);
    const auto shot = screenshot ("demo");
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    for (const auto& knob : GetParam().knobs)
    {
        SCOPED_TRACE (knob.toString());
        EXPECT_GT (countDifferingPixels (shot, reference, knob), knob.getWidth() * knob.getHeight() / 8)
            << "the knob is not drawn";
    }

    for (const auto& area : GetParam().areas)
    {
        SCOPED_TRACE (area.toString());
        const auto ring = area.expanded (4);
        int outside = 0;

        for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                                 ring.withLeft (ring.getRight() - 4)})
            outside += countDifferingPixels (shot, reference, side);

        EXPECT_EQ (outside, 0) << "a knob draws outside its area";
    }
}

// The mouse presses the demo knob, drags it up in small steps and lets go: the host hears the
// knob's parameter rise, every change once and inside one gesture (the play edition sends no
// gestures), and the run records its output.
TEST_P (KnobsInTestHost, ADragOnADemoKnobPrintsItsParameterChangesInsideOneGesture)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    const auto script = juce::String (stopChildrenFunction) + R"script(
        # The editor's picture, written once it has settled: the mouse waits for it, as a
        # press on a window still being drawn may land on nothing.
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 60 --record "$6" &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        xdotool mousemove --window "$window" "$4" "$5"
        sleep 0.2
        xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do
            sleep 0.05
            xdotool mousemove --window "$window" "$4" $(( $5 - 4 * step ))
        done
        sleep 0.2
        xdotool mouseup 1
        sleep 0.5
        stop_children "$host"
        wait "$host"
    )script";

    const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
    const auto take = folder / "take.wav";
    const auto& edition = GetParam();
    const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                           {"-a", "-s", "-screen 0 1600x1200x24", "/bin/bash", "-c", script, "bash",
                                            OE_SHELL_TESTHOST, edition.bundle, edition.name,
                                            juce::String (edition.dragged.x), juce::String (edition.dragged.y),
                                            take.getFullPathName()},
                                           outFile, errFile);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);

    const auto output = outFile.loadFileAsString();
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    const auto quotedName = juce::String ("\"") + edition.parameter + "\"";
    const auto framing = edition.gestures ? 1 : 0;
    ASSERT_GE (lines.size(), 2 + 2 * framing) << output << errFile.loadFileAsString();
    EXPECT_EQ (lines[0], edition.name);

    if (edition.gestures)
    {
        EXPECT_EQ (lines[1], "gesture begin " + quotedName) << output;
        EXPECT_EQ (lines[lines.size() - 1], "gesture end " + quotedName) << output;
    }

    // Rising with the drag, each change once.
    double last = -1.0;

    for (int i = 1 + framing; i < lines.size() - framing; ++i)
    {
        EXPECT_TRUE (lines[i].startsWith ("parameter " + quotedName + " ")) << lines[i];
        const auto value = lines[i].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
        EXPECT_GT (value, last) << output;
        last = value;
    }

    EXPECT_TRUE (take.existsAsFile()) << "the run recorded nothing";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, KnobsInTestHost, ::testing::ValuesIn (knobEditions),
                          [] (const auto& testCase)
                          { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });
} // namespace
