// The demo windows' waveform in sonivault-testhost, as a music host shows the editor: the overview
// of one of the demo instrument's samples that the window's script asks the engine for, drawn in
// the edition's accent on its own panel, with the drag zone's overlay and handle pictures over the
// part of it that its zone plays; a handle dragged with the mouse sets where the zone's sound
// starts, which the host's project keeps.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <cstdlib>
#include <memory>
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
// sample's overview in the drag zone's lighter colour, the zone's overlay between its two handles,
// which stand at the panel's two ends: the zone plays its sample whole. Without the overview the
// panel would show "No sample" and no column.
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

    // The overlay above the waveform from one end to the other, a handle at each end.
    const auto overlaid = panel.overlaidWith (overlay);
    EXPECT_TRUE (near (at (120, 12), overlaid, 4)) << at (120, 12).toString();
    EXPECT_TRUE (near (at (area.getWidth() - 20, 12), overlaid, 4))
        << at (area.getWidth() - 20, 12).toString();
    EXPECT_TRUE (near (at (3, 20), overlaid.overlaidWith (edition.accent.withAlpha (0.85f)), 8))
        << at (3, 20).toString();

    // The overview's columns, all inside the zone: in its lighter colour, none in the accent.
    int accentPixels = 0, zonePixels = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = at (x, y);
            accentPixels += alike (pixel, edition.accent) ? 1 : 0;
            zonePixels += near (pixel, edition.zoneColumns.overlaidWith (overlay), 4) ? 1 : 0;
        }

    EXPECT_LT (accentPixels, 30) << "columns outside the drag zone";
    EXPECT_GT (zonePixels, 300) << "the columns inside the drag zone do not show";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, WaveformInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
/** When the recording falls silent for good (its last sample above a thousandth), in seconds. */
double lastSound (const juce::File& take)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));

    if (reader == nullptr)
        return -1.0;

    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);

    for (int i = samples.getNumSamples(); --i >= 0;)
        for (int c = 0; c < samples.getNumChannels(); ++c)
            if (std::abs (samples.getSample (c, i)) > 1.0e-3f)
                return i / reader->sampleRate;

    return 0.0;
}

// Sonivault Ravu's waveform shows the kick of pad 35 (0.8 s long). The mouse drags the drag zone's
// left handle from the panel's left end a quarter of the way in (120 of its 480 pixels; the first
// step stays on the handle, which is what tells a handle's drag from the zone's): the state
// the host saves keeps that start, a quarter of the sample (8820 of 35280 frames). The pad played
// by a new instance given that state sounds a quarter shorter, its onset 0.2 s into the kick,
// and the new instance's window shows the zone from there on.
TEST (WaveformTrimInTestHost, DraggingAHandleSetsWhereTheZonesSoundStartsAndTheProjectKeepsIt)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    svtest::TempFolder folder;
    const auto saved = folder / "trimmed.state";
    const char* script = R"script(
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 6 --state-out "$3" &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^Sonivault Ravu\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        xdotool mousemove --window "$window" 302 275
        sleep 0.2
        xdotool mousedown 1
        xdotool mousemove --window "$window" 304 275
        for step in $(seq 12); do
            sleep 0.05
            xdotool mousemove --window "$window" $(( 300 + 10 * step )) 275
        done
        sleep 0.2
        xdotool mouseup 1
        wait "$host"
        echo "host exit $?"
    )script";

    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const auto pid =
        svtest::spawnProgram (svtest::virtualDisplayRunner(),
                              {"-a", "-s", "-screen 0 1600x1200x24", "/bin/bash", "-c", script, "bash",
                               OE_SHELL_TESTHOST, OE_SHELL_RAVU_BUNDLE, saved.getFullPathName()},
                              outFile, errFile);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (outFile.loadFileAsString().contains ("host exit 0")) << errFile.loadFileAsString();

    // The waveform script's array "trim" (its range ten million frames): the start, then the end.
    const auto state = saved.loadFileAsString();
    const auto at = state.indexOf ("\"trim\":[");
    ASSERT_GE (at, 0) << state;
    const auto kept = juce::StringArray::fromTokens (
        state.substring (at + 8).upToFirstOccurrenceOf ("]", false, false), ",", "");
    ASSERT_EQ (kept.size(), 2) << state;
    EXPECT_NEAR (kept[0].getDoubleValue() * 1.0e7, 8820.0, 80.0) << state;
    EXPECT_NEAR (kept[1].getDoubleValue() * 1.0e7, 35280.0, 1.0) << state;

    // Pad 35 held from 0.5 s to 1.5 s, the whole kick, and the kick from a quarter on.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 35, (juce::uint8)100), 480.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 35), 1440.0);
    const auto bytes = midiFileOf (track);
    const auto midi = folder / "pad.mid";
    ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto record = [&] (const juce::StringArray& more, const juce::String& name)
    {
        const auto take = folder / (name + ".wav");
        auto options = juce::StringArray{
            "--seconds", "1.6", "--midi", midi.getFullPathName(), "--record", take.getFullPathName()};
        options.addArray (more);
        const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE, options);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        return take;
    };

    const auto whole = lastSound (record ({}, "whole"));
    const auto trimmed = lastSound (record ({"--state-in", saved.getFullPathName()}, "trimmed"));
    EXPECT_NEAR (whole, 0.5 + 0.8, 0.01);
    EXPECT_NEAR (whole - trimmed, 0.2, 0.01) << "the kick does not start a quarter in";

    const auto shot = editorScreenshot (folder.get(), OE_SHELL_RAVU_BUNDLE, folder / "trimmed.png",
                                        {"--state-in", saved.getFullPathName()});
    ASSERT_TRUE (shot.isValid());
    const juce::Colour overlaid = panel.overlaidWith (overlay);
    EXPECT_TRUE (alike (shot.getPixelAt (300 + 60, 224), panel))
        << "the zone still starts at the panel's left end";
    EXPECT_TRUE (near (shot.getPixelAt (300 + 200, 224), overlaid, 4))
        << "the zone does not reach on from its start";
}
} // namespace
