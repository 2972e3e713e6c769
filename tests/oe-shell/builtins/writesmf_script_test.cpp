// The drum edition's scripts write MIDI files through the "writesmf" builtin: a script run by the
// command-line runner saves one into the export folder, and JUCE reads back what it wrote.

#include <common/sv_scoped_environment.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
struct ScriptRun
{
    // Stays at -1 when the runner could not be started, so a test that expects 0 fails instead of
    // taking the run for a success.
    int exitCode = -1;
    juce::String output;
};

// Gives each test a temporary folder that stands in for the user's data folder. The runner is a
// child process and inherits the environment, so what it exports lands under that folder and is
// removed with it.
class WriteSmfScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef OE_SCRIPT_TOOL
        GTEST_SKIP() << "sonivault-script is not built here";
#endif
        folder = juce::File::createTempFile ("writesmf");
        ASSERT_TRUE (folder.createDirectory());
        // Has to be set before the runner starts, since a child process receives its environment
        // at that moment.
        dataHome = std::make_unique<svtest::ScopedEnvironmentVariable> ("XDG_DATA_HOME", folder.getFullPathName());
        // Only names the place where the saved files are looked for; the fixture does not create
        // it.
        exports = folder.getChildFile ("Sonivault Ravu").getChildFile ("exports");
    }

    void TearDown() override
    {
        // The variable's scope ends first, so the environment does not name a folder that is
        // already deleted.
        dataHome.reset();
        folder.deleteRecursively();
    }

    // Writes the source to a file, runs it under the given edition and returns the exit code with
    // what was printed. Where the tool is not built the function returns its defaults, but SetUp
    // has then skipped the test.
    ScriptRun runScript (const juce::String& source, const juce::String& edition)
    {
        ScriptRun run;
#ifdef OE_SCRIPT_TOOL
        const auto script = folder.getChildFile ("script.js");
        script.replaceWithText (source);
        juce::ChildProcess process;

        if (!process.start (juce::StringArray{OE_SCRIPT_TOOL, script.getFullPathName(), "--edition", edition,
                                              "--timeout", "60"}))
            return run;

        // Reading goes on until the runner closes its output, so it comes before the wait: a child
        // that fills the pipe while nobody reads would never finish.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        // The exit code is asked for only after the wait, because a process that is still running
        // has none yet.
        run.exitCode = static_cast<int> (process.getExitCode());
#endif
        return run;
    }

    juce::File folder, exports;
    std::unique_ptr<svtest::ScopedEnvironmentVariable> dataHome;
};

// The script places its events so that each tick can be worked out: at 480 ticks a beat the three
// thirds land on 160, 320 and 480, the step of -50 adds nothing, and 20 more ticks put the program
// change at 500. It prints one JSON object with the four results of save and the kind of error
// that a foreign object caused.
const char* const drumScript = R"(
const { MIDIFile } = process._linkedBinding("writesmf");
const file = new MIDIFile();
file.initFile("Beat", 480);
file.addTempo();                     // 120 bpm, no time signature
file.deltaBeats(0);
file.addTempo(90, 3, 8);
file.addChannelEvent(0x99, 36, 110);
for (let i = 0; i < 3; ++i) {
    file.deltaBeats(1 / 3);
    file.addChannelEvent(0x99, 38, 90 + i);
}
file.deltaTicks(-50);                // counts as no time
file.deltaTicks(20);
file.addChannelEvent(0xC9, 5);
file.addMetaText("x".repeat(200), 1);
file.nextTrack("Second");
file.deltaBeats(1);
file.addRaw([0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7]); // a system exclusive event, as files hold it
const results = [
    file.save("beat.mid"),
    file.save("../escape.mid"),
    file.save("/tmp/escape.mid"),
    file.save("beat.txt"),
];
let refused = "";
try { MIDIFile.prototype.save.call({}, "x.mid"); } catch (e) { refused = e.constructor.name; }
console.log(JSON.stringify({ results, refused }));
)";
} // namespace

TEST_F (WriteSmfScript, TheDrumEditionWritesAFileThatJuceReadsBack)
{
    const auto run = runScript (drumScript, "drum");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Parsing starts at the first brace, which is kept, so text that the runner prints before the
    // object does no harm.
    const auto answer = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false));
    const auto* results = answer["results"].getArray();
    // getArray gives null if the output held no such list, for instance after a script error. The
    // test then stops and shows the output.
    ASSERT_NE (results, nullptr) << run.output;
    ASSERT_EQ (results->size(), 4);
    const auto file = exports.getChildFile ("beat.mid");
    // A successful save returns the number of bytes, so it must agree with the size on disk; the
    // three refused names return 0.
    EXPECT_EQ (static_cast<juce::int64> ((*results)[0]), file.getSize()) << "the bytes written";
    EXPECT_EQ (static_cast<int> ((*results)[1]), 0) << "a name above the folder";
    EXPECT_EQ (static_cast<int> ((*results)[2]), 0) << "an absolute path elsewhere";
    EXPECT_EQ (static_cast<int> ((*results)[3]), 0) << "no MIDI file name";
    EXPECT_EQ (answer["refused"].toString(), "TypeError") << "a method on an object that is no MIDIFile";
    // From the exports folder "../escape.mid" would land here, one level up.
    EXPECT_FALSE (folder.getChildFile ("Sonivault Ravu").getChildFile ("escape.mid").exists());

    juce::FileInputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (stream, false));
    // A positive time format is the number of ticks per quarter note. The timestamps below stay in
    // ticks, because the test does not ask JUCE to convert them to seconds.
    EXPECT_EQ (midi.getTimeFormat(), 480);
    ASSERT_EQ (midi.getNumTracks(), 2);

    // tempo, signature and events at their ticks, as the script placed them
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 2);
    EXPECT_DOUBLE_EQ (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);
    // 60 / 90 seconds are 666666.67 microseconds, but the file holds whole ones, so the comparison
    // allows for one microsecond.
    EXPECT_NEAR (tempos.getEventPointer (1)->message.getTempoSecondsPerQuarterNote(), 60.0 / 90.0, 1e-6);

    juce::MidiMessageSequence signatures;
    midi.findAllTimeSigEvents (signatures);
    // There were two tempo calls, but the one without arguments writes no signature.
    ASSERT_EQ (signatures.getNumEvents(), 1);
    int numerator = 0, denominator = 0;
    signatures.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 3);
    EXPECT_EQ (denominator, 8);

    struct Expected
    {
        double tick;
        int note, velocity;
    };

    const Expected notes[] = {{0, 36, 110}, {160, 38, 90}, {320, 38, 91}, {480, 38, 92}};
    const auto* first = midi.getTrack (0);
    int noteIndex = 0;
    bool sawProgram = false, sawText = false;

    for (const auto* event : *first)
    {
        const auto& m = event->message;

        if (m.isNoteOn())
        {
            // Guards the table of four: a fifth note-on fails here instead of reading past its
            // end.
            ASSERT_LT (noteIndex, 4);
            const auto& e = notes[noteIndex++];
            EXPECT_EQ (m.getTimeStamp(), e.tick) << "note " << noteIndex;
            // The status 0x99 has 9 in its low half, and JUCE counts channels from 1.
            EXPECT_EQ (m.getChannel(), 10);
            EXPECT_EQ (m.getNoteNumber(), e.note);
            EXPECT_EQ (m.getVelocity(), e.velocity);
        }
        else if (m.isProgramChange())
        {
            sawProgram = true;
            EXPECT_EQ (m.getProgramChangeNumber(), 5);
            EXPECT_EQ (m.getTimeStamp(), 500.0);
        }
        else if (m.isTextMetaEvent() && m.getMetaEventType() == 1)
        {
            // The track name is a text event for JUCE as well, so the branch also asks for type 1.
            // With 200 characters the length takes two bytes in the file, which a reader has to
            // put together before it finds the text.
            sawText = true;
            EXPECT_EQ (m.getTextFromTextMetaEvent(), juce::String::repeatedString ("x", 200));
        }
        else if (m.isTrackNameEvent())
        {
            EXPECT_EQ (m.getTextFromTextMetaEvent(), "Beat");
        }
    }

    // The checks inside the loop run only for events that are there, so a missing event shows up
    // only in this count and the two flags.
    EXPECT_EQ (noteIndex, 4);
    EXPECT_TRUE (sawProgram);
    EXPECT_TRUE (sawText);

    const auto* second = midi.getTrack (1);
    bool sawSysEx = false;

    for (const auto* event : *second)
    {
        if (event->message.isSysEx())
        {
            sawSysEx = true;
            // Time starts again at 0 in each track, so the one beat before the event gives 480,
            // whatever the first track's length.
            EXPECT_EQ (event->message.getTimeStamp(), 480.0) << "the second track's beat";
            // JUCE leaves the F0 and the F7 out of the count, and the length byte belongs to the
            // file only, so 7E 7F 09 01 remain.
            EXPECT_EQ (event->message.getSysExDataSize(), 4);
        }
        else if (event->message.isTrackNameEvent())
        {
            EXPECT_EQ (event->message.getTextFromTextMetaEvent(), "Second");
        }
    }

    EXPECT_TRUE (sawSysEx);
}

TEST_F (WriteSmfScript, ThePlayEditionHasNoWriter)
{
    // The script catches the refusal itself and ends normally, so the exit code is 0 in both
    // outcomes and only the printed answer tells them apart.
    const auto run = runScript (R"(
let answer = "linked";
try { process._linkedBinding("writesmf"); } catch (e) { answer = "not linked"; }
console.log(answer);
)",
                                "play");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("not linked")) << run.output;
}

TEST_F (WriteSmfScript, NumbersOutsideTheirRangeThrowARangeError)
{
    // The pairs sit on both sides of each limit: 64 passes and 63 throws, 32767 passes and 32768
    // throws. -0.5 is refused and not cut to 0. The name that throws is paired with a division of
    // 0, which shows that the name is converted before the division is checked.
    struct Case
    {
        const char* call; // on a fresh writer f, or the constructor itself
        const char* expected;
    };

    // A number left out counts as NaN where the argument has no default, which no range holds;
    // an argument whose conversion throws passes its own exception on, with no range error.
    const Case cases[] = {
        {"new MIDIFile(64)", "ok"},
        {"new MIDIFile(64 * 1024 * 1024)", "ok"},
        {"new MIDIFile(63)", "RangeError: MIDIFile: the buffer size lies between 64 bytes and 64 MiB"},
        {"new MIDIFile(64 * 1024 * 1024 + 1)",
         "RangeError: MIDIFile: the buffer size lies between 64 bytes and 64 MiB"},
        {"new MIDIFile(NaN)", "RangeError: MIDIFile: the buffer size lies between 64 bytes and 64 MiB"},
        {"new MIDIFile({ valueOf() { throw new Error('size'); } })", "Error: size"},
        {"f.initFile('a', 1); f.initFile('a', 32767)", "ok"},
        {"f.initFile('a', 0)", "RangeError: initFile: ticks per quarter note (1 to 32767) expected"},
        {"f.initFile('a', 32768)", "RangeError: initFile: ticks per quarter note (1 to 32767) expected"},
        {"f.initFile('a')", "RangeError: initFile: ticks per quarter note (1 to 32767) expected"},
        {"f.initFile({ toString() { throw new Error('name'); } }, 0)", "Error: name"},
        {"f.initFile('a', 480); f.addMetaText('x', 0); f.addMetaText('x', 127)", "ok"},
        {"f.initFile('a', 480); f.addMetaText('x', 128)",
         "RangeError: addMetaText: a meta event type (0 to 127) expected"},
        {"f.initFile('a', 480); f.addMetaText('x', -0.5)",
         "RangeError: addMetaText: a meta event type (0 to 127) expected"},
        {"f.initFile('a', 480); f.addMetaText('x')",
         "RangeError: addMetaText: a meta event type (0 to 127) expected"},
        {"f.initFile('a', 480); f.addMetaText('x', { valueOf() { throw new Error('type'); } })",
         "Error: type"},
    };

    juce::String script = "const { MIDIFile } = process._linkedBinding('writesmf');\nconst answers = [];\n";

    // Each case gets its own try block and its own writer, so an exception in one does not keep
    // the others from running. One answer is pushed per case whatever happens, which keeps the
    // answers in the order of the table.
    for (const auto& c : cases)
        script
            << "try { const f = new MIDIFile(); " << c.call
            << "; answers.push('ok'); } catch (e) { answers.push(e.constructor.name + ': ' + e.message); }\n";

    script << "console.log(JSON.stringify({ answers }));\n";

    const auto run = runScript (script, "drum");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto answer = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false));
    const auto* answers = answer["answers"].getArray();
    ASSERT_NE (answers, nullptr) << run.output;
    // The sizes must match before the answers are read by index.
    ASSERT_EQ (answers->size(), static_cast<int> (std::size (cases))) << run.output;

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ ((*answers)[static_cast<int> (i)].toString(), cases[i].expected) << cases[i].call;
}
