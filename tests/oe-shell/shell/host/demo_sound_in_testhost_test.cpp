// The demo instruments' sound in sonivault-testhost. Their level: a note's velocity sets it (a soft
// hit sounds soft), the host's "dynamics" bends the velocity (soft lifts the light hits, hard holds
// them down, a full hit staying full), and the host's "volume" turns each note's level by what its
// script says (24 dB down at 0 and 6 dB up at 1 from the level the velocity gave); the turns add
// up: neither script replaces what the other gave the note. Their kit, which the windows' combo
// box chooses and the plug-in's state keeps: a state that holds a kit plays it, and is saved with
// it again; the drum edition's demo kit has a sound on every pad.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace oehosttest;

struct VolumeEdition
{
    const char* name;
    const char* bundle;
    int note; // one the demo instrument sounds
};

const VolumeEdition volumeEditions[] = {{"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, 36},
                                        {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, 60}};

/** The note held from 0.5 s to 1.5 s of the timeline (120 BPM, 480 ticks a quarter note); its
    loudest part comes within its first 0.2 s, which a recording of 1.2 s holds. */
juce::MemoryBlock heldNote (int note, int velocity = 100)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity), 480.0);
    track.addEvent (juce::MidiMessage::noteOff (1, note), 1440.0);

    return midiFileOf (track);
}

class DemoVolumeInTestHost : public ::testing::TestWithParam<VolumeEdition>
{
protected:
    /** The peak of the note recorded at the velocity with the host parameters set. */
    float record (const juce::String& name, const juce::StringArray& settings, int velocity = 100)
    {
        const auto take = folder / (name + ".wav");
        const auto midi = folder / (juce::String (velocity) + ".mid");
        const auto notes = heldNote (GetParam().note, velocity);

        if (!midi.existsAsFile() && !midi.replaceWithData (notes.getData(), notes.getSize()))
            return -1.0f;

        auto options = juce::StringArray{"--seconds", "1.2", "--midi", midi.getFullPathName(), "--record",
                                         take.getFullPathName()};

        for (const auto& setting : settings)
            options.addArray ({"--param", setting});

        const auto run = runHost (folder.get(), GetParam().bundle, options);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return peakOf (take);
    }

    svtest::TempFolder folder;
};

TEST_P (DemoVolumeInTestHost, TheVolumeAndTheDynamicsEachTurnTheNotesPeakAndTogetherAddUp)
{
    const auto own = record ("own", {});
    ASSERT_GT (own, 0.05f) << "the note does not sound";

    const struct
    {
        const char* name;
        juce::StringArray settings;
        double decibels;
    } cases[] = {
        {"volume at its bottom", {"volume=0"}, -24.0},
        {"volume at a tenth", {"volume=0.1"}, -21.0},
        {"volume at its top", {"volume=1"}, 6.0},
        // At velocity 100 the soft curve plays 121, the hard one 78.
        {"soft dynamics", {"dynamics=0"}, 1.5},
        {"hard dynamics", {"dynamics=1"}, -1.9},
        {"volume at its bottom, hard dynamics", {"volume=0", "dynamics=1"}, -25.9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto peak = record (c.name, c.settings);
        ASSERT_GT (peak, 0.0f) << "nothing recorded";
        EXPECT_NEAR (20.0 * std::log10 (peak / own), c.decibels, 0.1);
    }
}

// The same key at each velocity, against the full hit (127) with the medium dynamics: the level
// falls with the velocity, from a slight fall at 120 to about 10 dB below at 30 (the kit routes
// the velocity to the level at a depth of 95 %: its square, 90.25 % of the level, follows the
// velocity and the rest stays, so that velocity 1 is 20 dB down), and the dynamics' curve moves
// the light hit (30 plays as 52 with the soft curve and as 7 with the hard one) but never the
// full one.
TEST_P (DemoVolumeInTestHost, TheVelocitySetsTheLevelAndTheDynamicsBendIt)
{
    const auto full = record ("full", {}, 127);
    ASSERT_GT (full, 0.05f) << "the note does not sound";

    const struct
    {
        const char* name;
        int velocity;
        juce::StringArray settings;
        double decibels;
    } cases[] = {
        {"velocity 120", 120, {}, -0.36},
        {"velocity 30", 30, {}, -10.31},
        {"velocity 30, soft dynamics", 30, {"dynamics=0"}, -6.69},
        {"velocity 30, hard dynamics", 30, {"dynamics=1"}, -17.05},
        {"velocity 127, soft dynamics", 127, {"dynamics=0"}, 0.0},
        {"velocity 127, hard dynamics", 127, {"dynamics=1"}, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto peak = record (c.name, c.settings, c.velocity);
        ASSERT_GT (peak, 0.0f) << "nothing recorded";
        EXPECT_NEAR (20.0 * std::log10 (peak / full), c.decibels, 0.1);
    }

    // What a musician hears first: a soft hit sounds clearly softer than a hard one.
    EXPECT_LT (20.0 * std::log10 (record ("soft hit", {}, 30) / record ("hard hit", {}, 120)), -9.0);
}

/** A recording's channels added up, and its rate. */
struct Take
{
    double rate = 0.0;
    std::vector<float> mono;

    float loudest (double from, double length) const
    {
        float peak = 0.0f;

        for (auto i = (size_t)(from * rate); i < mono.size() && i < (size_t)((from + length) * rate); ++i)
            peak = std::max (peak, std::abs (mono[i]));

        return peak;
    }

    /** How often the sound changes sign in a second, from `from` on for `length` seconds. */
    double crossingsPerSecond (double from, double length) const
    {
        int count = 0;
        float previous = 0.0f;

        for (auto i = (size_t)(from * rate); i < mono.size() && i < (size_t)((from + length) * rate); ++i)
        {
            if (std::abs (mono[i]) > 1.0e-4f)
            {
                count += mono[i] * previous < 0.0f ? 1 : 0;
                previous = mono[i];
            }
        }

        return count / length;
    }
};

Take readTake (const juce::File& file)
{
    Take take;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return take;

    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    take.rate = reader->sampleRate;
    take.mono.assign ((size_t)samples.getNumSamples(), 0.0f);

    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            take.mono[(size_t)i] += samples.getSample (c, i);

    return take;
}

/** The kit as a state gives it: the menu entry's index over the last one's (9). */
std::string kitState (int entry)
{
    return "{\"additionalState\":{},\"parameters\":{\"kit\":" + juce::String (entry / 9.0, 9).toStdString() +
           "},\"midiAssignments\":[]}";
}

class DemoKitInTestHost : public ::testing::Test
{
protected:
    /** The note held from 0.5 s, played by the bundle with the state's kit; the saved state's
        kit comes back in savedKit. */
    Take record (const char* bundle, int note, int entry, double& savedKit)
    {
        const auto name = juce::String (note) + "_" + juce::String (entry);
        const auto midi = folder / (name + ".mid");
        const auto state = folder / (name + ".state");
        const auto saved = folder / (name + ".saved");
        const auto take = folder / (name + ".wav");
        const auto notes = heldNote (note);
        const auto text = kitState (entry);

        if (!midi.replaceWithData (notes.getData(), notes.getSize()) || !state.replaceWithText (text))
            return {};

        const auto run = runHost (folder.get(), bundle,
                                  {"--seconds", "1.2", "--state-in", state.getFullPathName(), "--midi",
                                   midi.getFullPathName(), "--record", take.getFullPathName(), "--state-out",
                                   saved.getFullPathName()});
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

        const auto json = saved.loadFileAsString();
        const auto at = json.indexOf ("\"kit\":");
        savedKit = at >= 0 ? json.substring (at + 6).getDoubleValue() : -1.0;
        return readTake (take);
    }

    svtest::TempFolder folder;
};

// The sixteen pads (35 to 50) in turn, half a second apart: each sounds when it is hit, its onset
// rising well above what the pads before it leave sounding. The other kits put one sound on every
// pad: the kick kit (entry 2) plays its kick on 37 a semitone up, a low tone, where the demo kit
// plays its rim, a high one.
TEST_F (DemoKitInTestHost, TheDemoKitSoundsOnEveryPadAndTheOtherKitsPutOneSoundOnEach)
{
    juce::MidiMessageSequence track;

    for (int pad = 0; pad < 16; ++pad)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 35 + pad, (juce::uint8)100), pad * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 35 + pad), pad * 480.0 + 400.0);
    }

    const auto bytes = midiFileOf (track);
    const auto midi = folder / "pads.mid";
    const auto take = folder / "pads.wav";
    ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto run =
        runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                 {"--seconds", "8.5", "--midi", midi.getFullPathName(), "--record", take.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    const auto pads = readTake (take);
    ASSERT_GT (pads.rate, 0.0) << "no recording";

    for (int pad = 0; pad < 16; ++pad)
    {
        const auto onset = pad * 0.5;
        const auto before = pad == 0 ? 0.0f : pads.loudest (onset - 0.03, 0.03);
        EXPECT_GT (pads.loudest (onset, 0.1), 2.0f * before + 0.02f)
            << "the pad of " << 35 + pad << " is silent";
    }

    double savedKit = -1.0;
    const auto demoKit = record (OE_SHELL_RAVU_BUNDLE, 37, 1, savedKit);
    ASSERT_GT (demoKit.rate, 0.0) << "no recording";
    EXPECT_GT (demoKit.loudest (0.5, 0.1), 0.05f) << "the demo kit's rim does not sound on 37";
    EXPECT_NEAR (savedKit, 1 / 9.0, 1e-6);

    const auto kicks = record (OE_SHELL_RAVU_BUNDLE, 37, 2, savedKit);
    EXPECT_GT (kicks.loudest (0.5, 0.3), 0.05f) << "the kick kit does not sound on 37";
    EXPECT_EQ (kicks.loudest (0.0, 0.49), 0.0f) << "sound before the note";
    EXPECT_GT (demoKit.crossingsPerSecond (0.5, 0.05), 4.0 * kicks.crossingsPerSecond (0.5, 0.05))
        << "the kick kit does not play its kick on 37";
    EXPECT_NEAR (savedKit, 2 / 9.0, 1e-6) << "the state does not keep the kit";
}

TEST_F (DemoKitInTestHost, TheKeysKitsPickTheLayersAndTheOctave)
{
    double savedKit = -1.0;
    const auto both = record (OE_SHELL_DADI_BUNDLE, 60, 1, savedKit);
    ASSERT_GT (both.rate, 0.0) << "no recording";
    const auto full = both.loudest (0.5, 0.6);
    ASSERT_GT (full, 0.05f) << "the note does not sound";

    // The air pad alone (entry 7) swells in over its first 0.3 s; the keys start at once.
    const auto air = record (OE_SHELL_DADI_BUNDLE, 60, 7, savedKit);
    EXPECT_GT (both.loudest (0.5, 0.02), 0.5f * full);
    EXPECT_LT (air.loudest (0.5, 0.02), 0.2f * air.loudest (0.5, 0.6)) << "the air kit starts at once";
    EXPECT_NEAR (savedKit, 7 / 9.0, 1e-6);

    // An octave up (entry 9): the same sound at twice the pitch, its sign changing twice as often.
    const auto up = record (OE_SHELL_DADI_BUNDLE, 60, 9, savedKit);
    EXPECT_NEAR (up.crossingsPerSecond (0.52, 0.05) / both.crossingsPerSecond (0.52, 0.05), 2.0, 0.2);
    EXPECT_NEAR (savedKit, 9 / 9.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (BothEditions, DemoVolumeInTestHost, ::testing::ValuesIn (volumeEditions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
