/*
 * Checks the demo instrument's octave script in two ways: added to a ready instrument under each
 * edition, and embedded in an instrument's own text. Both routes end in expectOctaveAnswer, which
 * plays one note and checks the answer's key, start frame, pitch, velocity and release. The
 * edition is a global setting, so a scope guard puts the default back after each pass.
 */
#include "script_fixture.h"

#include <engine/edition.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace script_test;

namespace
{
std::string readAsset (const std::string& relativePath)
{
    // A file that can't be opened gives an empty string, which is why callers assert that the
    // source isn't empty before they compile it.
    std::ifstream file (std::string (OE_INSTRUMENT_ASSETS_DIR) + "/" + relativePath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/** Plays a note 10 frames into a block and checks the answer: the note an octave up, 100 ms
    (4800 frames at 48 kHz) after the note's own frame, at twice the pitch, ending with its note. */
void expectOctaveAnswer (ScriptedInstrument& playing)
{
    playing.instrument->handleMidi (0x90, 48, 90, 10.0f);

    // 80 blocks of 64 frames are 5120 frames, enough to pass the answer's start at frame 4810.
    for (int i = 0; i < 80; ++i)
        playing.block();

    const auto notes = playing.log.notesOn();
    ASSERT_EQ (notes.size(), 2u) << "one answer, which is not answered again";
    EXPECT_EQ (notes[1].note, 60);
    EXPECT_EQ (notes[1].clock, 10u + 4800u) << "100 ms after the note's own frame";

    const auto* answerEvent = playing.runtime().findEvent (notes[1].id);
    const auto* first = playing.runtime().findEvent (notes[0].id)->voices;
    ASSERT_NE (answerEvent, nullptr);
    const auto* answer = answerEvent->voices;
    ASSERT_NE (first, nullptr);
    ASSERT_NE (answer, nullptr);
    EXPECT_NEAR (answer->reader.ratio / first->reader.ratio, 2.0, 1.0e-6) << "twice the pitch";
    // The answer has had 5120 - 4810 = 310 frames to render; a start rounded to a block edge would
    // give another count.
    EXPECT_EQ (playing.frameCounter->framesOf (answer), 80 * 64 - 4810) << "sounding from its frame";
    EXPECT_EQ (answerEvent->value, 90);

    playing.instrument->handleMidi (0x80, 48, 0, 0.0f);
    playing.block();
    // The event is looked up again because the release may already have retired it, in which case
    // the id finds nothing.
    answerEvent = playing.runtime().findEvent (notes[1].id);
    EXPECT_TRUE (answerEvent == nullptr || answerEvent->released) << "the answer ends with its note";
}

/** Sets an edition for a scope; the drum edition, every test's default, comes back after it. */
struct ScopedEdition
{
    explicit ScopedEdition (Edition edition) { setEdition (edition); }
    // This restores the drum edition and not the previous one, so an inner scope would not bring
    // back an outer scope's edition.
    ~ScopedEdition() { setEdition (Edition::drum); }
};

/** The text as a double-quoted state text string. */
std::string quoted (const std::string& text)
{
    std::string out = "\"";

    for (const char c : text)
    {
        // A line break becomes a backslash and an n, while quotes and backslashes gain a
        // backslash, so the script's own quotes can't end the string early.
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else
            out += c;
    }

    return out + "\"";
}
} // namespace

TEST (DemoScript, TheDemoKeysScriptAnswersEachNoteAnOctaveUpAHundredMillisecondsLaterInEitherEdition)
{
    const auto source = readAsset ("Sonivault Dadi/octave.script");
    ASSERT_FALSE (source.empty());

    for (const auto edition : {Edition::play, Edition::drum})
    {
        SCOPED_TRACE (edition == Edition::play ? "play edition" : "drum edition");
        // Set before the instrument exists, so the script compiles against this edition, and
        // destroyed after it, as locals go in reverse order.
        const ScopedEdition scoped (edition);
        ScriptedInstrument playing;
        testing::internal::CaptureStdout();
        // Passing true leaves the fixture's test builtins out, so the script compiles against the
        // edition's own table.
        auto& script = playing.addScript (source, true);
        testing::internal::GetCapturedStdout();
        ASSERT_NE (script.getProgram(), nullptr) << (script.status != nullptr ? script.status : "");

        expectOctaveAnswer (playing);
    }
}

TEST (DemoScript, AnInstrumentTextCarriesTheScriptInItsScriptRow)
{
    const auto source = readAsset ("Sonivault Dadi/octave.script");
    ASSERT_FALSE (source.empty());

    testing::internal::CaptureStdout();
    // Here the script is compiled while the module tree is read, with no addScript call, so its
    // builtins are those a loaded instrument gets.
    ScriptedInstrument playing (
        "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':64}], "
        "'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone', 'Root Key':60, 'Low Key':0, 'High Key':127}]}], "
        "'Scripts':[{'Module':'Script', 'Script Path':'octave.script', 'Script':" +
        quoted (source) + "}]}");
    testing::internal::GetCapturedStdout();
    ASSERT_NE (playing.instrument, nullptr);

    const auto& scripts = playing.instrument->getList (Instrument::List::scripts);
    ASSERT_EQ (scripts.size(), 1);
    ASSERT_NE (static_cast<Script*> (scripts[0])->getProgram(), nullptr);

    expectOctaveAnswer (playing);
}
