#include "script_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace script_test;

namespace
{
std::string readAsset (const std::string& relativePath)
{
    std::ifstream file (std::string (OE_INSTRUMENT_ASSETS_DIR) + "/" + relativePath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

TEST (DemoScript, TheDrumEditionsScriptAnswersEachNoteAnOctaveUpAHundredMillisecondsLater)
{
    const auto source = readAsset ("Sonivault Ravu/octave.script");
    ASSERT_FALSE (source.empty());

    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (source, true);
    testing::internal::GetCapturedStdout();
    ASSERT_NE (script.getProgram(), nullptr) << (script.status != nullptr ? script.status : "");

    // 48 kHz: 100 ms are 4800 frames, 75 blocks; the note comes 10 frames into its block.
    playing.instrument->handleMidi (0x90, 48, 90, 10.0f);

    for (int i = 0; i < 80; ++i)
        playing.block();

    const auto notes = playing.log.notesOn();
    ASSERT_EQ (notes.size(), 2u) << "one answer, which is not answered again";
    EXPECT_EQ (notes[1].note, 60);
    EXPECT_EQ (notes[1].clock, 10u + 4800u) << "100 ms after the note's own frame";

    const auto* first = playing.runtime().findEvent (notes[0].id)->voices;
    const auto* answer = playing.runtime().findEvent (notes[1].id)->voices;
    ASSERT_NE (first, nullptr);
    ASSERT_NE (answer, nullptr);
    EXPECT_NEAR (answer->reader.ratio / first->reader.ratio, 2.0, 1.0e-6) << "twice the pitch";
    EXPECT_EQ (playing.frameCounter->framesOf (answer), 80 * 64 - 4810) << "sounding from its frame";
    EXPECT_EQ (playing.runtime().findEvent (notes[1].id)->value, 90);

    // The answer ends with its note.
    playing.instrument->handleMidi (0x80, 48, 0, 0.0f);
    playing.block();
    auto* answerEvent = playing.runtime().findEvent (notes[1].id);
    EXPECT_TRUE (answerEvent == nullptr || answerEvent->released);
}
