// What a user sets in a demo instrument comes back with the host's project, in sonivault-testhost:
// three controls set through the host's parameters and two with the mouse in the editor (xdotool
// in the X server of the run), the state written, and that state given to a new instance. The
// new instance's state, its editor's picture and its sound are those of the instance that saved
// it, and differ from a new instance's where the user changed something. What the window alone
// sets (no host parameter shows it) comes back the same way, in the state and in the window.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace oehosttest;
using Json = nlohmann::json;

struct StateEdition
{
    const char* name;
    const char* bundle;
    /** Three host parameters the host sets, "NAME=VALUE". */
    std::vector<const char*> hostSettings;
    /** xdotool commands on "$window" that change two controls. */
    const char* mouse;
    /** The keys of what the mouse changes. */
    std::vector<const char*> mouseKeys;
    /** Where the window shows the controls set (by the host and by the mouse). */
    std::vector<juce::Rectangle<int>> changedAreas;
    /** Where the window shows an array no host parameter can set (empty for none). */
    juce::Rectangle<int> arrayArea;
    /** The key its test notes play. */
    int key;
    /** The keys of the saved values a host parameter shows. */
    std::vector<std::string> shownKeys;
};

const StateEdition stateEditions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     {"pan=0.25", "dynamics=0", "volume=0.5"},
     // The tune knob dragged up; the second step of the pattern switched on.
     R"(xdotool mousemove --window "$window" 538 110; sleep 0.2; xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do sleep 0.05; xdotool mousemove --window "$window" 538 $(( 110 - 4 * step )); done
        sleep 0.2; xdotool mouseup 1; sleep 0.3
        xdotool mousemove --window "$window" 87 375; sleep 0.2; xdotool click 1)",
     {"tune", "steps"},
     {{330, 82, 56, 56}, {420, 82, 56, 56}, {510, 82, 56, 56}, {310, 170, 100, 30}},
     {66, 358, 42, 34},
     36,
     {"play_pattern", "pattern_pad", "volume", "pan", "tune", "mute", "dynamics"}},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     {"amp release=0.6", "tune=0.75", "volume=0.5"},
     // The pan knob dragged up; the dynamics' "Hard" toggle clicked.
     R"(xdotool mousemove --window "$window" 68 110; sleep 0.2; xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do sleep 0.05; xdotool mousemove --window "$window" 68 $(( 110 - 4 * step )); done
        sleep 0.2; xdotool mouseup 1; sleep 0.3
        xdotool mousemove --window "$window" 300 185; sleep 0.2; xdotool click 1)",
     {"pan", "dynamics"},
     {{40, 82, 56, 56}, {130, 82, 56, 56}, {544, 90, 32, 80}, {250, 170, 100, 30}},
     {},
     60,
     {"pan", "tune", "volume", "mute", "dynamics", "amp_attack", "amp_hold", "amp_decay", "amp_sustain",
      "amp_release"}},
};

/** The plug-in's own JSON in a state the host wrote (JUCE's trailer follows it after a zero). */
Json readStateJson (const juce::File& file)
{
    const auto bytes = readBytes (file);
    const auto* text = static_cast<const char*> (bytes.getData());
    return Json::parse (std::string (text, text + strnlen (text, bytes.getSize())), nullptr, false);
}

/** Two notes of the key, at 0.5 s and 1.5 s of the timeline, each held for half a second. */
juce::MemoryBlock twoNotes (int key)
{
    juce::MidiMessageSequence track;

    for (const double start : {480.0, 1440.0})
    {
        track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)110), start);
        track.addEvent (juce::MidiMessage::noteOff (1, key), start + 480.0);
    }

    return midiFileOf (track);
}

/** A recording's samples, both channels one after the other. */
std::vector<float> samplesOf (const juce::File& take)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> samples;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        samples.insert (samples.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return samples;
}

/** The largest difference of two recordings, sample by sample over the shorter. */
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));

    return largest;
}

float peak (const std::vector<float>& samples)
{
    float largest = 0.0f;

    for (const auto sample : samples)
        largest = std::max (largest, std::abs (sample));

    return largest;
}

/** Runs the host with the editor open: it sets the parameters ("--param" options) while xdotool
    runs the commands on "$window" in it; the state is written when the run ends. */
void editInTheEditorAndSave (const juce::File& folder, const char* name, const char* bundle,
                             const juce::StringArray& settings, const juce::String& mouse, const juce::File& state)
{
    const juce::String script = juce::String (stopChildrenFunction) + R"script(
        # The editor's picture, written once it has settled: the mouse waits for it, as a
        # press on a window still being drawn may land on nothing.
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 60 --state-out "$4" $5 &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
    )script" + mouse + R"script(
        sleep 0.5
        stop_children "$host"
        wait "$host"
    )script";

    const auto outFile = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = folder.getNonexistentChildFile ("stderr", ".txt", false);
    const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                           {"-a", "-s", "-screen 0 1600x1200x24", "/bin/bash", "-c",
                                            script.replace ("$5", settings.joinIntoString (" ")), "bash",
                                            OE_SHELL_TESTHOST, bundle, name, state.getFullPathName()},
                                           outFile, errFile);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (state.existsAsFile()) << outFile.loadFileAsString() << errFile.loadFileAsString();
}

class StateInTestHost : public ::testing::TestWithParam<StateEdition>
{
protected:
    void SetUp() override
    {
        const auto notes = twoNotes (GetParam().key);
        ASSERT_TRUE (midi.replaceWithData (notes.getData(), notes.getSize()));
    }

    /** The host sets its three parameters while xdotool changes two controls in the open editor;
        the state is written when the run ends. */
    void editAndSave (const juce::File& state)
    {
        juce::StringArray settings;

        for (const auto* setting : GetParam().hostSettings)
            settings.add ("--param '" + juce::String (setting) + "'");

        editInTheEditorAndSave (folder.get(), GetParam().name, GetParam().bundle, settings, GetParam().mouse, state);
    }

    /** The options that set every saved value a host parameter shows as the host would. */
    static juce::StringArray asHostParameters (const Json& parameters)
    {
        juce::StringArray options;
        const auto& shown = GetParam().shownKeys;

        for (const auto& [key, value] : parameters.items())
            if (value.is_number() && std::find (shown.begin(), shown.end(), key) != shown.end())
                options.addArray ({"--param", juce::String (key).replaceCharacter ('_', ' ') + "=" +
                                                  juce::String (value.get<double>(), 9)});

        return options;
    }

    juce::Image screenshot (const juce::String& name, const juce::StringArray& options)
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (
            juce::String (GetParam().name).replaceCharacter (' ', '_') + "_state_" + name + ".png");
        return editorScreenshot (folder.get(), GetParam().bundle, shotFile, options);
    }

    std::vector<float> record (const juce::String& name, juce::StringArray options)
    {
        const auto take = folder / (name + ".wav");
        // Rendered as a host's bounce: a recording in real time on a busy machine can fall behind
        // (a late block of a streamed sample), which would read as a different sound.
        options.addArray ({"--seconds", "3", "--offline", "--midi", midi.getFullPathName(), "--record",
                           take.getFullPathName()});
        const auto run = runHost (folder.get(), GetParam().bundle, options);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return samplesOf (take);
    }

    svtest::TempFolder folder;
    juce::File midi{folder / "notes.mid"};
};

TEST_P (StateInTestHost, WhatTheHostAndTheMouseSetComesBackInTheStateThePictureAndTheSound)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto& edition = GetParam();
    const auto saved = folder / "saved.state";
    const auto fresh = folder / "fresh.state";
    const auto again = folder / "again.state";
    ASSERT_NO_FATAL_FAILURE (editAndSave (saved));
    ASSERT_EQ (runHost (folder.get(), edition.bundle, {"--seconds", "0.5", "--state-out", fresh.getFullPathName()}).exitCode, 0);

    // The state holds what the host set and what the mouse moved.
    const auto parameters = readStateJson (saved)["parameters"];
    const auto defaults = readStateJson (fresh)["parameters"];
    ASSERT_TRUE (parameters.is_object() && defaults.is_object()) << readStateJson (saved).dump();

    for (const juce::String setting : edition.hostSettings)
    {
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false).replaceCharacter (' ', '_').toStdString();
        ASSERT_TRUE (parameters.contains (key)) << key;
        EXPECT_NEAR (parameters[key].get<double>(), setting.fromFirstOccurrenceOf ("=", false, false).getDoubleValue(),
                     1e-6)
            << key;
    }

    for (const auto* key : edition.mouseKeys)
    {
        ASSERT_TRUE (parameters.contains (key)) << key;
        EXPECT_NE (parameters[key], defaults[key]) << key << " did not move";
    }

    // A new instance given the state saves it again as it was.
    const auto reload = runHost (folder.get(), edition.bundle,
                                 {"--seconds", "0.5", "--state-in", saved.getFullPathName(), "--state-out",
                                  again.getFullPathName()});
    EXPECT_EQ (reload.exitCode, 0) << reload.errors;
    EXPECT_TRUE (reload.errors.isEmpty()) << reload.errors;
    EXPECT_EQ (readStateJson (again), readStateJson (saved));

    // The window of the restored instance: as an instance whose host parameters hold the saved
    // values shows it, and where the user changed something unlike a new instance's. An array
    // no host parameter reaches shows in the restored window alone.
    const auto restoredShot = screenshot ("restored", {"--state-in", saved.getFullPathName()});
    const auto asSavedShot = screenshot ("as_saved", asHostParameters (parameters));
    const auto freshShot = screenshot ("new", {});
    ASSERT_TRUE (restoredShot.isValid() && asSavedShot.isValid() && freshShot.isValid());

    for (const auto& area : edition.changedAreas)
    {
        SCOPED_TRACE (area.toString());
        EXPECT_EQ (countDifferingPixels (restoredShot, asSavedShot, area), 0);
        EXPECT_GT (countDifferingPixels (restoredShot, freshShot, area), 0) << "the control shows its default";
    }

    if (!edition.arrayArea.isEmpty())
    {
        EXPECT_GT (countDifferingPixels (restoredShot, freshShot, edition.arrayArea), 0);
        EXPECT_EQ (countDifferingPixels (asSavedShot, freshShot, edition.arrayArea), 0);
    }

    // The sound: the restored instance plays as the saved values make it play, not as a new one.
    const auto restored = record ("restored", {"--state-in", saved.getFullPathName()});
    const auto asSaved = record ("as saved", asHostParameters (parameters));
    const auto unchanged = record ("new", {});
    ASSERT_FALSE (restored.empty() || asSaved.empty() || unchanged.empty());
    const auto loudest = peak (asSaved);
    ASSERT_GT (loudest, 0.05f) << "the notes did not sound";

    EXPECT_LT (largestDifference (restored, asSaved), 0.01f * loudest);
    EXPECT_GT (largestDifference (restored, unchanged), 0.1f * loudest);
}

INSTANTIATE_TEST_SUITE_P (BothEditions, StateInTestHost, ::testing::ValuesIn (stateEditions),
                          [] (const auto& testCase)
                          { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });

//==============================================================================
/** What only the window sets in an edition: values that no control binds to a host parameter,
    which the window's script keeps in a script's arrays. */
struct WindowStateEdition
{
    const char* name;
    const char* bundle;
    /** xdotool commands on "$window" that change them. */
    const char* mouse;
    /** The keys of the arrays that keep them. */
    std::vector<const char*> keys;
    /** Where the window shows each change. */
    std::vector<juce::Rectangle<int>> changedAreas;
};

const WindowStateEdition windowStateEditions[] = {
    {"Sonivault Ravu",
     OE_SHELL_RAVU_BUNDLE,
     // The slice editor's third slice line (at a quarter of the loop, a pixel under the pointer
     // there) dragged 40 pixels right; the lane drawn up on the sixth slice.
     R"(xdotool mousemove --window "$window" 210 680; sleep 0.2; xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do sleep 0.05; xdotool mousemove --window "$window" $(( 210 + 5 * step )) 680; done
        sleep 0.2; xdotool mouseup 1; sleep 0.3
        xdotool mousemove --window "$window" 540 740; sleep 0.2; xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8; do sleep 0.05; xdotool mousemove --window "$window" 540 $(( 740 - 15 * step )); done
        sleep 0.2; xdotool mouseup 1)",
     {"slices", "lanes"},
     // The line's old place and its new one; the top of the sixth slice's lane.
     {{206, 610, 8, 100}, {246, 610, 8, 100}, {500, 610, 80, 20}}},
    {"Sonivault Dadi",
     OE_SHELL_DADI_BUNDLE,
     // The tag browser's "Keys" picked off, "Low" and "Bright" picked (no kit has all the tags
     // then picked, so the kit stays the first).
     R"(xdotool mousemove --window "$window" 43 635; sleep 0.2; xdotool click 1; sleep 0.3
        xdotool mousemove --window "$window" 167 635; sleep 0.2; xdotool click 1; sleep 0.3
        xdotool mousemove --window "$window" 298 635; sleep 0.2; xdotool click 1)",
     {"tag_picks"},
     {{22, 626, 40, 20}, {148, 626, 38, 20}, {275, 626, 46, 20}}},
};

class WindowStateInTestHost : public ::testing::TestWithParam<WindowStateEdition>
{
protected:
    juce::Image screenshot (const juce::String& name, const juce::StringArray& options)
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (
            juce::String (GetParam().name).replaceCharacter (' ', '_') + "_window_state_" + name + ".png");
        return editorScreenshot (folder.get(), GetParam().bundle, shotFile, options);
    }

    svtest::TempFolder folder;
};

// What the user changes in the window alone (the slice points and the lane of Ravu's slice
// editor, the picks of Dadi's tag browser) is in the saved state, comes back whole in a new
// instance given it (which saves it again as it was: a window that did not take it up would hand
// its own defaults over), and shows in that instance's window where a new instance's shows its
// defaults.
TEST_P (WindowStateInTestHost, WhatTheWindowAloneSetsComesBackWithTheState)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto& edition = GetParam();
    const auto saved = folder / "saved.state";
    const auto fresh = folder / "fresh.state";
    const auto again = folder / "again.state";
    ASSERT_NO_FATAL_FAILURE (
        editInTheEditorAndSave (folder.get(), edition.name, edition.bundle, {}, edition.mouse, saved));
    ASSERT_EQ (runHost (folder.get(), edition.bundle, {"--seconds", "0.5", "--state-out", fresh.getFullPathName()},
                        true)
                   .exitCode,
               0);

    const auto parameters = readStateJson (saved)["parameters"];
    const auto defaults = readStateJson (fresh)["parameters"];
    ASSERT_TRUE (parameters.is_object() && defaults.is_object()) << readStateJson (saved).dump();

    for (const auto* key : edition.keys)
    {
        ASSERT_TRUE (parameters.contains (key)) << key;
        EXPECT_NE (parameters[key], defaults[key]) << key << " did not change";
    }

    const auto reload = runHost (folder.get(), edition.bundle,
                                 {"--seconds", "0.5", "--state-in", saved.getFullPathName(), "--state-out",
                                  again.getFullPathName()},
                                 true);
    EXPECT_EQ (reload.exitCode, 0) << reload.errors;
    EXPECT_TRUE (reload.errors.isEmpty()) << reload.errors;

    for (const auto* key : edition.keys)
        EXPECT_EQ (readStateJson (again)["parameters"][key], parameters[key]) << key;

    const auto restoredShot = screenshot ("restored", {"--state-in", saved.getFullPathName()});
    const auto freshShot = screenshot ("new", {});
    ASSERT_TRUE (restoredShot.isValid() && freshShot.isValid());

    for (const auto& area : edition.changedAreas)
        EXPECT_GT (countDifferingPixels (restoredShot, freshShot, area), 0)
            << area.toString() << ": the window shows its default";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, WindowStateInTestHost, ::testing::ValuesIn (windowStateEditions),
                          [] (const auto& testCase)
                          { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });
} // namespace
