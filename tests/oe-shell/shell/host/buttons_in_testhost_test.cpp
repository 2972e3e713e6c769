// The demo windows' push buttons in sonivault-testhost: the Reset button and Sonivault Ravu's pad
// grid as the editor's screenshot shows them, and from outside, through the X server, a click on
// a pad that sounds its note in the recording (and on a pad the kit has no sound for, which
// stays silent).

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <string>

namespace
{
using namespace oehosttest;

bool hasDisplayTools()
{
    return svtest::canStartVirtualDisplay() && juce::File ("/usr/bin/xdotool").existsAsFile();
}

struct DemoButtons
{
    const char* name;
    const char* bundle;
    juce::Colour accent;
    bool hasPads;
};

const DemoButtons demos[] = {
    {"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, juce::Colour (0xfff58c33), true},
    {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, juce::Colour (0xff40c7b8), false},
};

const auto resetBody = juce::Colour (0xff33363f);
const auto padBody = juce::Colour (0xff8a4a1c);

class ButtonsInTestHost : public ::testing::TestWithParam<DemoButtons>
{
protected:
    svtest::TempFolder folder;
};
} // namespace

//==============================================================================
// The Reset button in the top left corner: its border in the edition's accent around its body;
// in Sonivault Ravu the pads below it, each in the kit's orange, as the demo kit has a sound on
// every pad.
TEST_P (ButtonsInTestHost, TheEditorShowsTheResetButtonAndThePads)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile =
        output.getChildFile (juce::String (GetParam().name).replaceCharacter (' ', '_') + "_buttons.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), GetParam().bundle,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();
    const auto at = [&] (int x, int y) { return shot.getPixelAt (x, y); };

    // The button covers (20, 16) to (110, 46); its 2-pixel border, then the body.
    EXPECT_TRUE (alike (at (21, 31), GetParam().accent)) << at (21, 31).toString();
    EXPECT_TRUE (alike (at (108, 31), GetParam().accent)) << at (108, 31).toString();
    EXPECT_TRUE (alike (at (28, 22), resetBody)) << at (28, 22).toString();

    if (!GetParam().hasPads)
        return;

    // Kick 1 (note 36) and the rim (37) in the bottom row, the high tom (50) in the top right
    // corner.
    EXPECT_TRUE (alike (at (95, 280), padBody)) << at (95, 280).toString();
    EXPECT_TRUE (alike (at (162, 280), padBody)) << at (162, 280).toString();
    EXPECT_TRUE (alike (at (229, 79), padBody)) << at (229, 79).toString();
    EXPECT_FALSE (alike (at (83, 280), padBody)) << "the pads stand apart";
}

// Run inside the X server: the host records while xdotool finds its window, presses the mouse
// on a pad and lets go; the recording sounds for a pad, and not for a press between two pads.
TEST_P (ButtonsInTestHost, AClickOnAPadSoundsItsNoteInTheRecording)
{
    if (!GetParam().hasPads)
        GTEST_SKIP() << "no pads in this window";

    if (!hasDisplayTools())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    const char* script = R"script(
        # The editor's picture, written once it has settled: the mouse waits for it, as a
        # press on a window still being drawn may land on nothing.
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 6 --record "$5" >/dev/null &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        xdotool mousemove --window "$window" $4 mousedown 1
        sleep 0.3
        xdotool mouseup 1
        wait "$host"
        echo "host exit $?"
    )script";

    struct Pad
    {
        const char* name;
        const char* position; // inside the window
        bool sounds;
    };

    const Pad pads[] = {
        {"Kick 1 (36)", "116 300", true},
        {"Rim (37)", "183 300", true},
        {"between two pads, no sound", "83 300", false},
    };

    for (const auto& pad : pads)
    {
        SCOPED_TRACE (pad.name);
        const auto take = folder.get().getNonexistentChildFile ("take", ".wav", false);
        const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
        const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
        const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                               {"-a", "-s", "-screen 0 2560x1600x24", "/bin/bash", "-c", script,
                                                "bash", OE_SHELL_TESTHOST, GetParam().bundle, GetParam().name,
                                                pad.position, take.getFullPathName()},
                                               outFile, errFile);
        ASSERT_NE (pid, 0);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);

        const auto output = outFile.loadFileAsString();
        ASSERT_TRUE (output.contains ("host exit 0")) << output << errFile.loadFileAsString();

        const auto peak = peakOf (take);
        ASSERT_GE (peak, 0.0f) << "no recording";

        if (pad.sounds)
            EXPECT_GT (peak, 0.01f);
        else
            EXPECT_LT (peak, 0.0001f);
    }
}

INSTANTIATE_TEST_SUITE_P (BothEditions, ButtonsInTestHost, ::testing::ValuesIn (demos),
                          [] (const auto& testCase)
                          { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });
