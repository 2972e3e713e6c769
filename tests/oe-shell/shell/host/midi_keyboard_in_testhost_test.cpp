// Sonivault Dadi's on-screen keyboard in sonivault-testhost, as a user meets it: the demo window
// shows its keys in the keyboard's area, and a press on a key with the mouse (xdotool inside the
// host's X server) sounds that key's note until the button is let go.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <cmath>
#include <vector>

namespace
{
using namespace oehosttest;

/** The demo keyboard's area in the window and its measures (interface.yaml). */
constexpr int keyboardX = 20;
constexpr int keyboardY = 460;
constexpr int keyboardWidth = 760;
constexpr int slotStep = 21; // key width 20 + spacing 1
constexpr int lowKey = 48;   // C3
constexpr int blackHeight = 56;

/** The runs of pixels alike the colour along one row of the screenshot, from x to x + width. */
std::vector<juce::Range<int>> runsOf (const juce::Image& shot, juce::Colour colour, int y, int x, int width)
{
    std::vector<juce::Range<int>> runs;

    for (int i = x; i < x + width; ++i)
    {
        if (!alike (shot.getPixelAt (i, y), colour))
            continue;

        if (!runs.empty() && runs.back().getEnd() == i)
            runs.back().setEnd (i + 1);
        else
            runs.push_back ({i, i + 1});
    }

    return runs;
}

/** The power of the samples at the frequency (Goertzel, Hann window). */
double powerAt (const float* samples, int count, double frequency, double rate)
{
    const auto coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / rate);
    double previous = 0.0, beforePrevious = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (count - 1));
        const auto current = samples[i] * window + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

//==============================================================================
// The demo window at the host's content scale 1: in the keyboard's area the three octaves from
// C3, 21 white keys below the black ones (their lower parts sharing each octave as a piano's)
// and 15 black keys over them, each in the keyboard's own colours.
TEST (MidiKeyboardInTestHost, TheDemoWindowShowsTheKeyboardInItsArea)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const svtest::TempFolder folder;
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile ("Sonivault_Dadi_keyboard_in_testhost.png");
    shotFile.deleteFile();

    const auto run = runHost (folder.get(), OE_SHELL_DADI_BUNDLE,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();

    const juce::Colour whiteKey (0xfff5f5f5), blackKey (0xff555555);
    const auto whites = runsOf (shot, whiteKey, keyboardY + 80, keyboardX, keyboardWidth);
    const auto blacks = runsOf (shot, blackKey, keyboardY + 20, keyboardX, keyboardWidth);

    ASSERT_EQ (whites.size(), 21u) << "white keys below the black ones";
    ASSERT_EQ (blacks.size(), 15u) << "black keys";

    // Each octave of 12 slots: C to E over the first 5, F to B over the other 7.
    EXPECT_EQ (whites.front().getStart(), keyboardX);
    EXPECT_NEAR (whites[3].getStart() - keyboardX, 5 * slotStep, 1);
    EXPECT_NEAR (whites[7].getStart() - keyboardX, 12 * slotStep, 1);
    EXPECT_NEAR (whites.back().getEnd() - keyboardX, 36 * slotStep - 1, 1);

    // C#3 in its own slot, up to the black key height, the white keys' notches below it.
    EXPECT_EQ (blacks.front(), juce::Range<int> (keyboardX + slotStep, keyboardX + 2 * slotStep - 1));
    EXPECT_TRUE (alike (shot.getPixelAt (keyboardX + slotStep + 5, keyboardY + blackHeight - 1), blackKey));
    EXPECT_FALSE (alike (shot.getPixelAt (keyboardX + slotStep + 5, keyboardY + blackHeight + 2), blackKey));

    // Nothing of the keyboard beyond its area.
    EXPECT_TRUE (runsOf (shot, whiteKey, keyboardY + 95, keyboardX, keyboardWidth).empty());
}

//==============================================================================
// A press of D4 with the mouse, held for 0.4 s, through the host's window: the recording is
// silent until the press and then sounds D4 (its zone's sample at D4's pitch), not a neighbour's
// pitch, and is silent again after the release.
TEST (MidiKeyboardInTestHost, APressOnAKeySoundsItsNote)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    const svtest::TempFolder folder;
    const auto take = folder.get().getChildFile ("take.wav");

    // The host at the top left of the screen records from its first block; xdotool waits for its
    // window, gives the interface a moment to load and presses the key at a point of the window.
    const char* script = R"script(
        # The editor's picture, written once it has settled: the mouse waits for it, as a
        # press on a window still being drawn may land on nothing.
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 7 --record "$3" >/dev/null &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^Sonivault Dadi\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        xdotool mousemove --window "$window" "$4" "$5"
        sleep 0.2
        xdotool mousedown 1
        sleep 0.4
        xdotool mouseup 1
        wait "$host"
        echo "host exit $?"
    )script";

    // D4 is note 62, slot 14 from C3: a point in its own slot, above the black keys.
    const int note = 62;
    const int x = keyboardX + (note - lowKey) * slotStep + 10;
    const int y = keyboardY + 30;

    const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
    const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                           {"-a", "-s", "-screen 0 1280x1024x24", "/bin/bash", "-c", script,
                                            "bash", OE_SHELL_TESTHOST, OE_SHELL_DADI_BUNDLE,
                                            take.getFullPathName(), juce::String (x), juce::String (y)},
                                           outFile, errFile);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (outFile.loadFileAsString().contains ("host exit 0"))
        << outFile.loadFileAsString() << errFile.loadFileAsString();

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));
    ASSERT_NE (reader, nullptr) << "no recording";
    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    const auto rate = reader->sampleRate;
    const auto* left = samples.getReadPointer (0);
    const auto peak = samples.getMagnitude (0, 0, samples.getNumSamples());
    ASSERT_GT (peak, 0.05f) << "the press sounded nothing";

    int onset = 0;

    while (onset < samples.getNumSamples() && std::abs (left[onset]) < peak * 0.02f)
        ++onset;

    // The window showed for a second and more before the press.
    EXPECT_GT (onset, (int)rate) << "sound before the press";

    const auto length = (int)(0.3 * rate);
    ASSERT_LT (onset + length, samples.getNumSamples());
    const auto played = powerAt (left + onset, length, noteFrequency (note), rate);

    for (const int neighbour : {note - 2, note - 1, note + 1, note + 2})
    {
        SCOPED_TRACE (neighbour);
        EXPECT_GT (played, 20.0 * powerAt (left + onset, length, noteFrequency (neighbour), rate));
    }

    // Released after 0.4 s: the last second of the run is silent again.
    const auto lastSecond = samples.getNumSamples() - (int)rate;
    ASSERT_GT (lastSecond, onset);
    EXPECT_LT (samples.getMagnitude (0, lastSecond, (int)rate), peak * 0.01f) << "the note was not released";
}
