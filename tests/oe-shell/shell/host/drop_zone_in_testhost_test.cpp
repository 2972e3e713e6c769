// The drop zone in sonivault-testhost, as the host shows it: Sonivault Dadi's demo window holds a
// drop zone for WAV files whose label (the zone itself draws nothing) shows its hint in the
// zone's area, and nothing of it shows outside that area. A WAV file dragged from another program
// and dropped there becomes the sound of the keys of the waveform's zone, and the host's project
// keeps it: a new instance given the saved state plays the file, and names it in the window.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace oehosttest;
using Json = nlohmann::json;

/** The drop zone's area in Sonivault Dadi's demo window. */
const juce::Rectangle<int> dropZoneArea (20, 712, 760, 68);

/** Light pixels, the hint's text and its anti-aliased edges on the label's dark fill. */
int lightPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    return count;
}

class DropZoneInTestHost : public ::testing::Test
{
protected:
    juce::Image screenshot (const juce::String& name, const juce::StringArray& options = {},
                            const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile =
            svtest::getTestOutputFolder().getChildFile ("Sonivault_Dadi_drop_zone_" + name + ".png");
        return editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE, shotFile, options, environment);
    }

    svtest::TempFolder folder;
};

// The demo window against the same window without controls: the zone's label fills its area and
// shows the hint in the middle of it, and a ring of four pixels around the area is the window's
// own.
TEST_F (DropZoneInTestHost, TheDemoDropZoneShowsItsLabelInItsAreaOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = demoWindowWithoutControls (folder / "instruments", "Sonivault Dadi");
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", {}, bare);
    const auto shot = screenshot ("demo");
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    const auto inner = dropZoneArea.reduced (8);
    EXPECT_GT (countDifferingPixels (shot, reference, inner), inner.getWidth() * inner.getHeight() * 3 / 4)
        << "the label's background is not drawn";

    const auto middleRow = dropZoneArea.withSizeKeepingCentre (dropZoneArea.getWidth() - 16, 24);
    EXPECT_GT (lightPixels (shot, middleRow), 40) << "no hint text in the middle of the zone";
    EXPECT_EQ (lightPixels (shot, dropZoneArea.withHeight (20).reduced (8, 4)), 0) << "text above the middle";

    const auto ring = dropZoneArea.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += countDifferingPixels (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the drop zone draws outside its area";
}

//==============================================================================
// The file is dragged from another program: JUCE's X11 file drag does not drop into the process
// that drags.
const char* const dropSourceFileVariable = "SV_DROP_ZONE_SOURCE_FILE";
const char* const dropSourceFolderVariable = "SV_DROP_ZONE_SOURCE_FOLDER";
const juce::Rectangle<int> dropSourceBounds{1750, 100, 300, 200};

/** A window of the child program that starts dragging its file when the mouse drags on it, notes
    in its folder that it is ready ("ready.txt") and that the drag has ended ("ended.txt"). */
struct DropSource : public juce::Component
{
    DropSource (juce::File fileToDrag, juce::File folderToWrite)
        : file (std::move (fileToDrag)), folder (std::move (folderToWrite))
    {
    }

    void mouseDrag (const juce::MouseEvent&) override
    {
        if (started)
            return;

        started = true;
        juce::DragAndDropContainer::performExternalDragDropOfFiles (
            {file.getFullPathName()}, false, this,
            [this]
            {
                ended = true;
                folder.getChildFile ("ended.txt").replaceWithText ("ended");
            });
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::slategrey); }

    const juce::File file, folder;
    bool started = false, ended = false;
};

TEST (DropZoneSourceChild, DragsItsFileOnce)
{
    const juce::File file (juce::SystemStats::getEnvironmentVariable (dropSourceFileVariable, {}));
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (dropSourceFolderVariable, {}));

    if (file == juce::File() || folder == juce::File())
        GTEST_SKIP() << "the drag source of DropZoneInTestHost's drop, started by it";

    DropSource source (file, folder);
    source.setBounds (dropSourceBounds);
    source.addToDesktop (0);
    source.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return source.isShowing(); }));
    ASSERT_TRUE (folder.getChildFile ("ready.txt").replaceWithText ("ready"));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return source.ended; }, 120000));
    source.removeFromDesktop();
}

/** A mono 16-bit WAVE file of a sine at the frequency, a fraction of a second long: short enough
    for the instrument to hold it whole. */
bool writeSine (const juce::File& file, double frequency, double seconds)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> sine (1, (int)(rate * seconds));

    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i,
                        0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples());
}

/** The plug-in's own JSON in a state the host wrote (JUCE's trailer follows it after a zero). */
Json readStateJson (const juce::File& file)
{
    const auto bytes = readBytes (file);
    const auto* text = static_cast<const char*> (bytes.getData());
    return Json::parse (std::string (text, text + strnlen (text, bytes.getSize())), nullptr, false);
}

/** The path the waveform script keeps in its array "dropped" (its length in bytes, then its bytes,
    each saved as its share of the array's range of 1023), read from a saved state. */
std::string keptDroppedPath (const Json& state)
{
    const auto kept = state.value ("parameters", Json::object()).value ("dropped", Json::array());

    if (!kept.is_array() || kept.empty())
        return {};

    const auto length = (size_t)std::lround (kept[0].get<double>() * 1023.0);
    std::string path;

    for (size_t i = 1; i <= length && i < kept.size(); ++i)
        path += (char)std::lround (kept[i].get<double>() * 1023.0);

    return path;
}

/** How often the recording changes sign in a second, from `from` on for `length` seconds: twice
    the frequency of a sine. */
double crossingsPerSecond (const juce::File& take, double from, double length)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));

    if (reader == nullptr)
        return 0.0;

    const auto first = (int)(from * reader->sampleRate);
    const auto count = (int)(length * reader->sampleRate);
    juce::AudioBuffer<float> samples ((int)reader->numChannels, count);
    reader->read (&samples, 0, count, first, true, true);
    int crossings = 0;
    float previous = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto value = samples.getSample (0, i);

        if (std::abs (value) > 1.0e-4f)
        {
            crossings += value * previous < 0.0f ? 1 : 0;
            previous = value;
        }
    }

    return crossings / length;
}

/** C4 (60) from 0.5 s, D4 (62) from 1.5 s, each held for half a second (120 BPM, 480 ticks a
    quarter note). */
juce::MemoryBlock twoKeys()
{
    juce::MidiMessageSequence track;

    for (const auto& [key, start] : {std::pair (60, 480.0), std::pair (62, 1440.0)})
    {
        track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)100), start);
        track.addEvent (juce::MidiMessage::noteOff (1, key), start + 480.0);
    }

    return midiFileOf (track);
}

// The mouse presses the other program's window, moves a little (its drag starts), goes in steps
// to the middle of the drop zone and lets go there; the state the host saves at the end of the
// run keeps the file's path. A new instance given that state plays the file from the zone's keys
// (its root C4 as sampled, D4 two semitones up) where the demo plays its own tone, and its window
// shows that the file plays, in the label and in the waveform.
TEST_F (DropZoneInTestHost, AWaveFileDroppedOnTheZonePlaysFromItsKeysAndComesBackWithTheProject)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile() ||
        !juce::File ("/usr/bin/xprop").existsAsFile())
        GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";

    const auto wave = folder / "Drop Tone.wav";
    ASSERT_TRUE (writeSine (wave, 880.0, 0.4));
    const auto childFolder = folder / "child";
    ASSERT_TRUE (childFolder.createDirectory());
    const auto saved = folder / "dropped.state";

    // The host's run lasts long enough for the drag; the mouse waits for the window's settled
    // picture, as a press on a window still being drawn may land on nothing. The test host's own
    // window is made to take no drops (its JUCE would take them for itself, for none of its own
    // components), so that the drag reaches the plug-in's window inside it, as in a host that
    // leaves the drops on a plug-in's view to the plug-in.
    const auto script = juce::String (stopChildrenFunction) + R"script(
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 25 --state-out "$3" >/dev/null &
        host=$!
        "$4" --gtest_filter=DropZoneSourceChild.DragsItsFileOnce >/dev/null &
        child=$!
        window="$(timeout 60 xdotool search --sync --onlyvisible --name "^Sonivault Dadi\$" | head -n 1)"
        for i in $(seq 600); do [ -f "$5/ready.txt" ] && [ -s "$settled" ] && break; sleep 0.1; done
        xprop -id "$window" -remove XdndAware
        eval "$(xdotool getwindowgeometry --shell "$window")"
        toX=$(( X + $8 )); toY=$(( Y + $9 ))
        xdotool mousemove --sync "$6" "$7"
        sleep 0.2
        xdotool mousedown 1
        xdotool mousemove --sync $(( $6 - 6 )) "$7"
        for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
            sleep 0.05
            xdotool mousemove --sync $(( $6 + (toX - $6) * step / 12 )) $(( $7 + (toY - $7) * step / 12 ))
        done
        for nudge in $(seq 10); do xdotool mousemove --sync $(( toX + nudge % 2 * 4 )) "$toY"; sleep 0.1; done
        xdotool mouseup 1
        for i in $(seq 300); do [ -f "$5/ended.txt" ] && break; sleep 0.1; done
        wait "$host"
        echo "host exit $?"
        stop_children "$child"
        wait "$child"
        true
    )script";

    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const auto from = dropSourceBounds.getCentre();
    const auto to = dropZoneArea.getCentre();
    const auto pid = svtest::spawnProgram (
        svtest::virtualDisplayRunner(),
        {"-a", "-s", "-screen 0 2560x1600x24", "/bin/bash", "-c", script, "bash", OE_SHELL_TESTHOST,
         OE_SHELL_DADI_BUNDLE, saved.getFullPathName(),
         juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
         childFolder.getFullPathName(), juce::String (from.x), juce::String (from.y), juce::String (to.x),
         juce::String (to.y)},
        outFile, errFile,
        {{dropSourceFileVariable, wave.getFullPathName().toStdString()},
         {dropSourceFolderVariable, childFolder.getFullPathName().toStdString()}});
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (outFile.loadFileAsString().contains ("host exit 0"))
        << outFile.loadFileAsString() << errFile.loadFileAsString();

    auto state = readStateJson (saved);
    ASSERT_FALSE (state.is_discarded()) << "no state saved";
    ASSERT_EQ (keptDroppedPath (state), wave.getFullPathName().toStdString())
        << "the project does not keep the dropped file: " << errFile.loadFileAsString();

    // The keys kit (entry 2 of 9) alone, without the air pad, so that only the zone's sample
    // sounds until the octave's answer 100 ms after each key.
    state["parameters"]["kit"] = 2.0 / 9.0;
    const auto withKeys = folder / "keys.state";
    ASSERT_TRUE (withKeys.replaceWithText (state.dump()));
    const auto demoState = folder / "demo.state";
    ASSERT_TRUE (demoState.replaceWithText (R"({"additionalState":{},"parameters":{"kit":0.222222222},)"
                                            R"("midiAssignments":[]})"));

    const auto midi = folder / "keys.mid";
    const auto notes = twoKeys();
    ASSERT_TRUE (midi.replaceWithData (notes.getData(), notes.getSize()));

    const auto record = [&] (const juce::File& stateIn, const juce::String& name)
    {
        const auto take = folder / (name + ".wav");
        const auto run = runHost (folder.get(), OE_SHELL_DADI_BUNDLE,
                                  {"--seconds", "2.2", "--state-in", stateIn.getFullPathName(), "--midi",
                                   midi.getFullPathName(), "--record", take.getFullPathName()});
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return take;
    };

    const auto dropped = record (withKeys, "dropped");
    const auto demo = record (demoState, "demo");
    EXPECT_NEAR (crossingsPerSecond (dropped, 0.51, 0.08) / 2.0, 880.0, 20.0) << "C4 does not play the file";
    EXPECT_NEAR (crossingsPerSecond (dropped, 1.51, 0.08) / 2.0, 880.0 * std::pow (2.0, 2.0 / 12.0), 20.0)
        << "D4 does not play the file two semitones up";
    EXPECT_LT (crossingsPerSecond (demo, 0.51, 0.08) / 2.0, 700.0) << "the demo plays the file too";
    EXPECT_GT (peakOf (dropped), 0.05f);

    // The window of the new instance: the label names the file (its text differs from the hint,
    // drawn where the demo window draws it), and the waveform draws the file (a sine of one level
    // fills its columns evenly, unlike the demo's dying tone).
    const auto demoShot = screenshot ("hint", {"--state-in", demoState.getFullPathName()});
    const auto droppedShot = screenshot ("dropped", {"--state-in", withKeys.getFullPathName()});
    ASSERT_TRUE (demoShot.isValid() && droppedShot.isValid());
    const auto middleRow = dropZoneArea.withSizeKeepingCentre (dropZoneArea.getWidth() - 16, 24);
    EXPECT_GT (lightPixels (droppedShot, middleRow), 40) << "no text in the drop zone";
    EXPECT_GT (countDifferingPixels (droppedShot, demoShot, middleRow), 40)
        << "the label still shows the hint";

    const juce::Rectangle<int> waveform (20, 220, 560, 110);
    const auto columnHeight = [&] (const juce::Image& shot, int x)
    {
        int lit = 0;

        for (int y = waveform.getY(); y < waveform.getBottom(); ++y)
        {
            const auto pixel = shot.getPixelAt (waveform.getX() + x, y);
            lit += pixel.getBrightness() > 0.75f ? 1 : 0;
        }

        return lit;
    };

    // Near the start and near the end of the sample: the demo's tone dies away, the file's sine
    // keeps its level.
    EXPECT_GT (columnHeight (droppedShot, 500), columnHeight (droppedShot, 60) / 2)
        << "the waveform is not the file's";
    EXPECT_LT (columnHeight (demoShot, 500), columnHeight (demoShot, 60) / 2)
        << "the demo's tone does not die away";
}
} // namespace
