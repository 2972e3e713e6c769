// The amplitude envelope of Sonivault Dadi's demo instrument in sonivault-testhost: the instrument
// values the window's envelope editor is bound to shape what a note sounds like. One held note is
// recorded at the instrument's own settings and with the host's automation of "amp attack" and
// "amp release"; the recordings' level curves, measured on the host's timeline, show a slow
// attack where the attack is long and a ringing tail where the release is, each value moving its
// own part of the note only.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace oehosttest;

// 120 BPM, 480 ticks a quarter note: the note sounds from 0.5 s to 1.5 s of the timeline.
constexpr double noteOn = 0.5, noteOff = 1.5;

juce::MemoryBlock heldNote()
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)110), 480.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 1440.0);

    return midiFileOf (track);
}

/** A recording's level curve: the loudest channel's magnitude frame by frame. */
struct Take : TakeLevel
{
    /** How far the note has risen a moment after its start, as a share of its loudest while held. */
    float risen (double after) const { return loudest (noteOn + after, 0.005) / loudest (noteOn, noteOff - noteOn); }

    /** What is left of the note a moment after its end, as a share of its level just before. */
    float left (double after) const { return loudest (noteOff + after, 0.005) / loudest (noteOff - 0.01, 0.005); }
};

Take readTake (const juce::File& file)
{
    Take take;
    readTakeLevel (file, take);
    return take;
}

class AmpEnvSoundInTestHost : public ::testing::Test
{
protected:
    /** The held note recorded with the host parameters set before it starts. */
    Take record (const juce::String& name, const juce::StringArray& settings)
    {
        const auto take = folder / (name + ".wav");
        auto options = juce::StringArray{"--seconds", "3", "--midi", midi.getFullPathName(), "--record",
                                         take.getFullPathName()};

        for (const auto& setting : settings)
            options.addArray ({"--param", setting});

        const auto run = runHost (folder.get(), OE_SHELL_DADI_BUNDLE, options);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return readTake (take);
    }

    void SetUp() override
    {
        const auto notes = heldNote();
        ASSERT_TRUE (midi.replaceWithData (notes.getData(), notes.getSize()));
    }

    svtest::TempFolder folder;
    juce::File midi{folder / "note.mid"};
};

TEST_F (AmpEnvSoundInTestHost, TheEnvelopeValuesShapeTheNotesOnsetAndTail)
{
    // The instrument's own envelope: a 2 ms attack and a short release (0.002 and 0.25); a long
    // attack (0.5) and a long release (0.6) of the same rows, each alone.
    const auto own = record ("own", {});
    const auto slowAttack = record ("slow attack", {"amp attack=0.5"});
    const auto longRelease = record ("long release", {"amp release=0.6"});

    for (const auto* take : {&own, &slowAttack, &longRelease})
    {
        ASSERT_GT (take->rate, 0.0) << "no recording";
        ASSERT_GE (take->level.size(), (size_t)(2.5 * take->rate)) << "the recording is short";
        EXPECT_EQ (take->loudest (0.0, noteOn), 0.0f) << "sound before the note";
        EXPECT_GT (take->loudest (noteOn, noteOff - noteOn), 0.05f) << "the note did not sound";
    }

    // The onset: at once near its full level, or a slow rise from almost nothing.
    EXPECT_GT (own.risen (0.01), 0.5f);
    EXPECT_LT (slowAttack.risen (0.01), 0.1f);
    EXPECT_LT (slowAttack.risen (0.05), slowAttack.risen (0.2)) << "the long attack does not rise";

    // The tail: gone a tenth of a second after the note off, or still ringing and fading.
    EXPECT_LT (own.left (0.1), 0.01f);
    EXPECT_GT (longRelease.left (0.1), 0.2f);
    EXPECT_GT (longRelease.left (0.1), longRelease.left (0.3)) << "the long release does not fade";

    // Each value moves its own part of the note: the attack leaves the tail, the release the onset.
    EXPECT_NEAR (slowAttack.left (0.1), own.left (0.1), 0.01f);
    EXPECT_NEAR (longRelease.risen (0.01), own.risen (0.01), 0.01f);
}
} // namespace
