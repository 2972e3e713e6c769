// A window script that never returns, in sonivault-testhost: the script host stops it, the editor
// opens and says so, the instrument plays the host's notes, and the run ends as told.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
using namespace oehosttest;

struct Edition
{
    const char* name;
    const char* bundle;
    int key; // a key its demo instrument sounds
};

const Edition editions[] = {
    {"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, 36},
    {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, 60},
};

/** A MIDI file holding the key from 100 ms for 400 ms. */
bool writeNote (const juce::File& file, int key)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)110), 96.0);
    track.addEvent (juce::MidiMessage::noteOff (1, key), 480.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480); // at the host's 120 BPM, 960 ticks a second
    midi.addTrack (track);

    juce::MemoryOutputStream bytes;
    return midi.writeTo (bytes, 0) && file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

/** A copy of the edition's demo content whose window script is `script`; the environment that
    makes the plug-in load it. Empty when the copy failed. */
std::map<std::string, std::string> demoWithWindowScript (const juce::File& instruments, const char* product,
                                                         const char* script)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile (product);
    const auto copy = instruments.getChildFile (product);

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy) ||
        !copy.getChildFile ("interface.js").replaceWithText (script))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

class WindowScriptLimitInTestHost : public ::testing::TestWithParam<Edition>
{
protected:
    svtest::TempFolder folder;
};
} // namespace

TEST_P (WindowScriptLimitInTestHost, AWindowScriptThatNeverReturnsIsStoppedAndTheInstrumentPlaysOn)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    // One loops as the window loads; the other in the handler the processor calls once the host
    // has restored a state into the instrument, after the window is up.
    struct Case
    {
        const char* name;
        const char* script;
        bool restoresState;
        const char* stoppedAt;
    };

    const Case cases[] = {
        {"at load", "globalThis.loading = true;\nfor (;;) {}\n", false, "interface.js:2"},
        {"in a callback",
         "const restored = {};\n"
         "_registerTriggerFunction(restored, \"plugin\", \"stateRestored\", function () { for (;;) {} });\n",
         true, "interface.js:2"},
    };

    const auto note = folder / "note.mid";
    ASSERT_TRUE (writeNote (note, GetParam().key));

    // A state of the demo instrument as it starts, for the host to restore.
    const auto state = folder / "fresh.state";
    const auto fresh = runHost (folder.get(), GetParam().bundle,
                                {"--seconds", "0.2", "--state-out", state.getFullPathName()});
    ASSERT_EQ (fresh.exitCode, 0) << fresh.errors;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        const auto instruments = folder / ("instruments" + std::to_string (i));
        const auto content = demoWithWindowScript (instruments, GetParam().name, c.script);
        ASSERT_FALSE (content.empty()) << "the demo content was not copied";

        const auto take = instruments.getChildFile ("take.wav");
        const auto shot = instruments.getChildFile ("editor.png");
        // The stop comes once the loop has run for the limit, which on a loaded machine takes
        // longer by the clock: the run lasts until the stop and the picture are there (or, at
        // worst, its two minutes).
        juce::StringArray options{"--seconds",
                                  "120",
                                  "--midi",
                                  note.getFullPathName(),
                                  "--record",
                                  take.getFullPathName(),
                                  "--editor-screenshot",
                                  shot.getFullPathName()};

        if (c.restoresState)
            options.addArray ({"--state-in", state.getFullPathName()});

        // The run ends in order, with the stop in the host's log (the script's source name is its
        // path as a URL writes it).
        const auto scriptPath =
            instruments.getChildFile (GetParam().name).getFullPathName().replace (" ", "%20");
        const auto stopText = "Script stopped: it ran for longer than 2 s without returning\n" + scriptPath + "/" + c.stoppedAt;
        const auto run = runHost (folder.get(), GetParam().bundle, options, true, content,
                                  [&] (const juce::String& errors)
                                  { return errors.contains (stopText) && shot.existsAsFile(); });
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (run.output, juce::String (GetParam().name) + "\n");
        EXPECT_TRUE (run.errors.contains (stopText)) << run.errors;
        EXPECT_FALSE (run.errors.contains ("did not stop")) << run.errors;

        // The instrument played the note through it all.
        EXPECT_GT (peakOf (take), 0.01f);

        // The editor opened; once the script was stopped before the window showed, the note along
        // its bottom says so, over the window's own background.
        const auto picture = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (picture.isValid()) << "no screenshot";

        if (!c.restoresState)
        {
            const auto noteColour = picture.getPixelAt (picture.getWidth() - 40, picture.getHeight() - 24);
            EXPECT_GT (noteColour.getRed(), 3 * noteColour.getGreen()) << noteColour.toString();
            EXPECT_GT (noteColour.getRed(), 3 * noteColour.getBlue()) << noteColour.toString();

            const auto top = picture.getPixelAt (picture.getWidth() - 40, 24);
            EXPECT_FALSE (alike (top, noteColour)) << "the note covers the window";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothEditions, WindowScriptLimitInTestHost, ::testing::ValuesIn (editions),
                          [] (const auto& edition)
                          { return juce::String (edition.param.name).removeCharacters (" ").toStdString(); });
