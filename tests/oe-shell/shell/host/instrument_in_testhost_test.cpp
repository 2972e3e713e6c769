// Both instrument plug-ins in sonivault-testhost, as a music host meets them: their state saved
// after a run and given back at the next start (learned controllers included, and acting on what
// the instrument plays), states from outside that they must refuse, their editors in a window of
// the host's at its content scale 1 and 2, and host parameters through the instrument's script.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace oehosttest;
using Json = nlohmann::json;

/** One edition: its plug-in, and the controllers its test state assigns. */
struct Edition
{
    const char* name; // the product name, the bundle's and the content's
    const char* bundle;
    /** Two rows of its demo instrument a learned controller may take, with their controllers. */
    std::vector<std::pair<std::string, int>> learned;
    /** The learned controllers that, at 0, silence every group its test note sounds in. */
    std::vector<int> silencing;
    /** The key its test note plays. */
    int key;
};

const Edition editions[] = {
    {"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, {{"Groups/0/Volume", 7}, {"Groups/0/Pan", 10}}, {7}, 36},
    {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, {{"Groups/0/Volume", 7}, {"Groups/1/Volume", 11}}, {7, 11}, 60},
};

/** The plug-in's own JSON in a state the host wrote: JUCE's plug-in code appends its trailer
    after it, which begins with zero bytes. Null when there is no JSON object. */
Json readStateJson (const juce::File& file)
{
    const auto bytes = readBytes (file);
    const auto* text = static_cast<const char*> (bytes.getData());
    const std::string json (text, text + strnlen (text, bytes.getSize()));
    return Json::parse (json, nullptr, false);
}

bool writeText (const juce::File& file, const std::string& text)
{
    return file.replaceWithData (text.data(), text.size());
}

/** A MIDI file: the controllers set to 0 at 50 ms, then the key held from 300 ms for 200 ms. */
juce::MemoryBlock makeMidi (const std::vector<int>& controllersAtZero, int key)
{
    juce::MidiMessageSequence track;

    // 120 BPM, 480 ticks a quarter note: 960 ticks a second.
    for (const auto controller : controllersAtZero)
        track.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 48.0);

    track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)110), 288.0);
    track.addEvent (juce::MidiMessage::noteOff (1, key), 480.0);

    return midiFileOf (track);
}

//==============================================================================
class InstrumentInTestHost : public ::testing::TestWithParam<Edition>
{
protected:
    /** Runs the host, which must end cleanly, naming the plug-in and reporting no error. */
    void runCleanly (const juce::StringArray& options)
    {
        const auto run = runHost (folder.get(), GetParam().bundle, options);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (run.output, juce::String (GetParam().name) + "\n");
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
    }

    /** The state of a fresh start, and the same state with the edition's two learned controllers. */
    void makeStates()
    {
        ASSERT_NO_FATAL_FAILURE (runCleanly ({"--seconds", "0.3", "--state-out", fresh.getFullPathName()}));
        auto json = readStateJson (fresh);
        ASSERT_TRUE (json.is_object()) << "no JSON state";
        ASSERT_EQ (json["midiAssignments"], Json::array()) << "a fresh start has learned nothing";

        for (const auto& [path, cc] : GetParam().learned)
            json["midiAssignments"].push_back ({{"path", path}, {"cc", cc}});

        learnedJson = json;
        ASSERT_TRUE (writeText (learned, json.dump()));
    }

    svtest::TempFolder folder;
    const juce::File fresh{folder / "fresh.state"};
    const juce::File learned{folder / "learned.state"};
    Json learnedJson;
};

// A state given before the start is the instrument's: its learned controllers act on the notes
// the host plays (at 0 the learned volumes silence the note that sounds without them), the state
// written after that run holds them, and saving the state loaded from it gives the same bytes.
TEST_P (InstrumentInTestHost, AStateWithTwoLearnedControllersSurvivesTheRoundTripAndTheControllersAct)
{
    ASSERT_NO_FATAL_FAILURE (makeStates());

    const auto midi = folder / "notes.mid";
    const auto notes = makeMidi (GetParam().silencing, GetParam().key);
    ASSERT_TRUE (midi.replaceWithData (notes.getData(), notes.getSize()));

    const auto plain = folder / "plain.wav";
    const auto silenced = folder / "silenced.wav";
    const auto saved = folder / "saved.state";
    const auto savedAgain = folder / "saved again.state";

    // The note lies well inside the runs, whose seconds the clock measures.
    ASSERT_NO_FATAL_FAILURE (runCleanly ({"--seconds", "1.5", "--midi", midi.getFullPathName(), "--record",
                                          plain.getFullPathName()}));
    ASSERT_NO_FATAL_FAILURE (runCleanly ({"--seconds", "1.5", "--state-in", learned.getFullPathName(), "--midi",
                                          midi.getFullPathName(), "--record", silenced.getFullPathName(),
                                          "--state-out", saved.getFullPathName()}));

    const auto plainPeak = peakOf (plain);
    EXPECT_GT (plainPeak, 0.05f) << "the note did not sound without the learned controllers";
    EXPECT_LT (peakOf (silenced), plainPeak * 0.1f) << "the learned controllers did not turn the note down";
    EXPECT_GE (peakOf (silenced), 0.0f) << "no recording";

    // The controllers are saved in their order, the values they set with the rows.
    EXPECT_EQ (readStateJson (saved)["midiAssignments"], learnedJson["midiAssignments"]);

    ASSERT_NO_FATAL_FAILURE (runCleanly ({"--seconds", "0.3", "--state-in", saved.getFullPathName(), "--state-out",
                                          savedAgain.getFullPathName()}));
    EXPECT_EQ (readBytes (savedAgain), readBytes (saved)) << "save, load and save gave other bytes";
}

/** The state in zlib's format with base64, as "data" holds it. */
std::string deflateToBase64 (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream deflated;

    {
        juce::GZIPCompressorOutputStream zlib (deflated, 9);
        zlib.write (bytes.getData(), bytes.getSize());
    }

    return juce::Base64::toBase64 (deflated.getData(), deflated.getDataSize()).toStdString();
}

/** One state from outside that the plug-in must refuse. */
struct BadState
{
    const char* name;
    std::function<std::string (Json)> make; // from the state with the learned controllers
};

// The host hands the plug-in whatever a session file holds. Each of these is refused whole, with
// the reason on the error output, and the instrument stays as it started: the state saved after
// the run is that of a fresh start, without even the sound learned controllers of the bad state.
TEST_P (InstrumentInTestHost, MalformedAndOversizedStatesAreRefusedAndTheInstrumentIsKept)
{
    ASSERT_NO_FATAL_FAILURE (makeStates());

    const auto withEngineState = [] (Json size, std::string data)
    {
        return [size, data] (Json state)
        {
            state["additionalState"] = {{"ondrelEngine", {{"uncompressedSize", size}, {"data", data}}}};
            return state.dump();
        };
    };

    // A megabyte of zeros that inflates far beyond what it claims.
    juce::MemoryBlock zeros (1024 * 1024, true);
    const auto bomb = deflateToBase64 (zeros);

    std::string deep = "1";

    for (int i = 0; i < 17; ++i)
        deep = "[" + deep + "]";

    const BadState cases[] = {
        {"cut short", [] (Json state) { const auto text = state.dump(); return text.substr (0, text.size() / 2); }},
        {"an array", [] (Json state) { return Json::array ({state}).dump(); }},
        {"a NUL byte in it", [] (Json state) { auto text = state.dump(); text.insert (1, 1, '\0'); return text; }},
        {"nested deeper than 16", [deep] (Json state) { return state.dump().insert (1, "\"deep\":" + deep + ","); }},
        {"a controller above 119", [] (Json state) { state["midiAssignments"].push_back ({{"path", "Groups/0/Tune"}, {"cc", 120}}); return state.dump(); }},
        {"parameters not an object", [] (Json state) { state["parameters"] = Json::array(); return state.dump(); }},
        {"data that is no base64", withEngineState (16, "not base64!")},
        {"a size above 32 MiB", withEngineState (32 * 1024 * 1024 + 1, bomb)},
        {"inflating beyond its size", withEngineState (16, bomb)},
        {"larger than 64 MiB", [] (Json state) { state["padding"] = std::string (65 * 1024 * 1024, ' '); return state.dump(); }},
    };

    const auto freshBytes = readBytes (fresh);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bad = folder.get().getNonexistentChildFile ("bad", ".state", false);
        const auto after = folder.get().getNonexistentChildFile ("after", ".state", false);
        ASSERT_TRUE (writeText (bad, c.make (learnedJson)));

        const auto run = runHost (folder.get(), GetParam().bundle,
                                  {"--seconds", "0.3", "--state-in", bad.getFullPathName(), "--state-out",
                                   after.getFullPathName()});
        bad.deleteFile();

        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.contains ("plug-in state refused")) << run.errors;
        EXPECT_EQ (readBytes (after), freshBytes) << "the refused state changed the instrument";
    }
}

/** The demo window's background as each edition's interface.yaml gives it: the fill and the
    border's accent. */
struct DemoWindowLook
{
    juce::Colour fill, border;
};

DemoWindowLook demoWindowLook (const std::string& product)
{
    return {juce::Colour (0xff1e1f24), juce::Colour (product == "Sonivault Ravu" ? 0xfff58c33 : 0xff40c7b8)};
}

/** The share of the area's pixels in which the screenshot shows the picture over the fill. */
double shareShowingPicture (const juce::Image& shot, const juce::Image& picture, juce::Colour fill,
                            juce::Rectangle<int> area, juce::Rectangle<int> leftOut)
{
    int same = 0, all = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!leftOut.contains (x, y))
            {
                ++all;
                same += alike (shot.getPixelAt (x, y), fill.overlaidWith (picture.getPixelAt (x, y))) ? 1 : 0;
            }

    return all > 0 ? (double)same / all : 0.0;
}

// The host's window holds the plug-in's native view; its screenshot, read from the X server,
// shows the demo instrument's window (its description without its controls and its script
// beside its content) at its base size with the window's own background: black beyond its rounded corners, the border in
// the edition's accent, the fill in the panel picture's clear margin and the panel picture over
// the fill (at content scale 2 its "@2x" variant pixel for pixel); no text that no window model
// exists, and the resize corner that its scale range gives at the bottom right, which the
// bottom left corner, alike but for it, shows as a mirror. The pictures are kept in the test
// output folder.
TEST_P (InstrumentInTestHost, TheEditorShowsTheDemoWindowAtTheHostsContentScale)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto assets = juce::File (OE_SHELL_DEMO_SOURCES_DIR).getChildFile (GetParam().name).getChildFile ("assets");
    const auto output = svtest::getTestOutputFolder();
    const auto look = demoWindowLook (GetParam().name);
    ASSERT_TRUE (output.createDirectory());
    const auto content = demoWindowWithoutControls (folder / "instruments", GetParam().name);
    ASSERT_FALSE (content.empty()) << "the demo content was not copied";

    for (const auto scale : {1, 2})
    {
        SCOPED_TRACE (scale);
        const auto shotFile = output.getChildFile (juce::String (GetParam().name).replaceCharacter (' ', '_') +
                                                   "_in_testhost_x" + juce::String (scale) + ".png");
        shotFile.deleteFile();

        const auto run = runHost (folder.get(), GetParam().bundle,
                                  {"--seconds", "0.3", "--editor-scale", juce::String (scale), "--editor-screenshot",
                                   shotFile.getFullPathName()},
                                  true, content);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (run.output, juce::String (GetParam().name) + "\n");
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

        const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
        const auto picture = juce::ImageFileFormat::loadFrom (
            assets.getChildFile (scale == 2 ? "window_panel@2x.png" : "window_panel.png"));
        ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();
        ASSERT_TRUE (picture.isValid());
        ASSERT_EQ (shot.getBounds(), picture.getBounds()) << "the window is not the demo window's size at scale " << scale;

        const auto at = [&] (int x, int y) { return shot.getPixelAt (x * scale, y * scale); };
        EXPECT_TRUE (alike (at (0, 0), juce::Colours::black)) << at (0, 0).toString();
        EXPECT_TRUE (alike (at (1, 200), look.border)) << at (1, 200).toString();
        EXPECT_TRUE (alike (at (300, 1), look.border)) << at (300, 1).toString();
        EXPECT_TRUE (alike (at (6, 200), look.fill)) << at (6, 200).toString();

        // Inside the border: the picture over the fill, the resize corner aside.
        const auto corner = shot.getBounds().removeFromRight (16 * scale).removeFromBottom (16 * scale);
        const auto inside = shot.getBounds().reduced (12 * scale);
        EXPECT_GT (shareShowingPicture (shot, picture, look.fill, inside, corner), 0.999)
            << "the window shows more than its background";

        int differingInCorner = 0;

        for (int y = corner.getY(); y < corner.getBottom(); ++y)
            for (int x = corner.getX(); x < corner.getRight(); ++x)
                differingInCorner += alike (shot.getPixelAt (x, y), shot.getPixelAt (shot.getWidth() - 1 - x, y)) ? 0 : 1;

        EXPECT_GT (differingInCorner, 4 * scale) << "no resize corner";

        // At scale 2 the picture is the "@2x" one, not the plain one drawn twice as large.
        if (scale == 2)
        {
            const auto plain = juce::ImageFileFormat::loadFrom (assets.getChildFile ("window_panel.png"))
                                   .rescaled (picture.getWidth(), picture.getHeight(), juce::Graphics::lowResamplingQuality);
            EXPECT_GT (shareShowingPicture (shot, picture, look.fill, inside, corner),
                       shareShowingPicture (shot, plain, look.fill, inside, corner));
        }
    }
}

// With --editor the window is there for xdotool while the plug-in runs: found by the plug-in's
// name, shown, as large as the editor at the host's scale; and the run still ends cleanly on
// SIGTERM with the window open.
TEST_P (InstrumentInTestHost, TheEditorsWindowIsFoundByItsNameWhileThePluginRuns)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    // Run inside the X server: the host in the background, xdotool waiting for its window.
    const auto script = juce::String (stopChildrenFunction) + R"script(
        "$1" "$2" --editor --editor-scale "$4" --seconds 60 >/dev/null &
        host=$!
        # The window opens at the editor's first size and takes the demo window's once the
        # script has loaded it (a window found early may also be gone by the next call): wait
        # for the size expected, then print what the last look found.
        for attempt in $(seq 150); do
            window="$(xdotool search --onlyvisible --name "^$3\$" 2>/dev/null | head -n 1)"
            geometry="$(xdotool getwindowgeometry "$window" 2>/dev/null)"
            case "$geometry" in *"Geometry: $5"*) break ;; esac
            sleep 0.2
        done
        echo "$geometry"
        stop_children "$host"
        wait "$host"
        echo "host exit $?"
    )script";

    for (const auto scale : {1, 2})
    {
        SCOPED_TRACE (scale);
        const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
        const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
        const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                               {"-a", "-s", "-screen 0 2560x2048x24", "/bin/bash", "-c", script,
                                                "bash", OE_SHELL_TESTHOST, GetParam().bundle, GetParam().name,
                                                juce::String (scale),
                                                juce::String (demoWindowBounds.getWidth() * scale) + "x" + juce::String (demoWindowBounds.getHeight() * scale)},
                                               outFile, errFile);
        ASSERT_NE (pid, 0);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);

        const auto output = outFile.loadFileAsString();
        EXPECT_TRUE (output.contains ("Geometry: " + juce::String (demoWindowBounds.getWidth() * scale) + "x" + juce::String (demoWindowBounds.getHeight() * scale)))
            << output << errFile.loadFileAsString();
        EXPECT_TRUE (output.contains ("host exit 0")) << output << errFile.loadFileAsString();
    }
}

/** Makes the test content of linked_knobs/ the edition's content in a folder of instruments,
    with the build's tools, as the build makes the demo content; false when a tool failed. */
bool makeLinkedKnobsContent (const juce::File& instruments, const char* product)
{
    return makeInstrumentContent (juce::File (OE_SHELL_LINKED_KNOBS_DIR), instruments, product,
                                  instruments.getSiblingFile ("linked knobs sources"));
}

// An instrument whose script links two knobs: the host sets "level", the script's answer to it
// moves "echo" to the same place, and the host sees that as the plug-in's own change, inside a
// gesture; the state written after the run holds both values, and its round trip gives the same
// bytes.
TEST_P (InstrumentInTestHost, AHostParameterReachesTheScriptWhoseChangeTheHostSeesAsGestureAndValue)
{
    const auto instruments = folder / "instruments";
    ASSERT_TRUE (makeLinkedKnobsContent (instruments, GetParam().name));

    const auto saved = folder / "linked.state";
    const auto savedAgain = folder / "linked again.state";
    const std::map<std::string, std::string> content{{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};

    const auto run = runHost (folder.get(), GetParam().bundle,
                              {"--seconds", "1", "--param", "level=0.25", "--state-out", saved.getFullPathName()},
                              false, content);

    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.output, juce::String (GetParam().name) + "\n"
                                                            "gesture begin \"echo\"\n"
                                                            "parameter \"echo\" 0.250000\n"
                                                            "gesture end \"echo\"\n");
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
    EXPECT_EQ (readStateJson (saved)["parameters"], Json::parse (R"({"level":0.25,"echo":0.25})"));

    const auto again = runHost (folder.get(), GetParam().bundle,
                                {"--seconds", "0.5", "--state-in", saved.getFullPathName(), "--state-out",
                                 savedAgain.getFullPathName()},
                                false, content);
    EXPECT_EQ (again.exitCode, 0) << again.errors;
    EXPECT_EQ (again.output, juce::String (GetParam().name) + "\n") << "a restored value is no change of the plug-in's";
    EXPECT_EQ (readBytes (savedAgain), readBytes (saved));
}

INSTANTIATE_TEST_SUITE_P (BothEditions, InstrumentInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& testCase) { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });
} // namespace
