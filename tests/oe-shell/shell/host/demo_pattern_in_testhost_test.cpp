// Sonivault Ravu's demo kit in time with the host, in sonivault-testhost: the window's pattern
// ("play pattern" on) plays its pad on the bar's sixteenths that are on, at the host's tempo and
// at each step's level; the loop's slices, which the window's slice editor sets, play from their
// keys (C3 up) at the level the editor's lane gives each, and one after the other from the loop's
// pad at the host's tempo.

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

/** A recording's channels, the louder of the two at each frame. */
struct Take : TakeLevel
{
    /** Where the sound rises, in seconds: a block of about a millisecond three times as loud as the
        eight before it, above the floor; rises closer than 20 ms are one. */
    std::vector<double> onsets (float floor = 0.03f) const
    {
        const auto block = (size_t)(rate / 1000.0);
        std::vector<float> envelope;

        for (size_t i = 0; i + block <= level.size(); i += block)
            envelope.push_back (
                *std::max_element (level.begin() + (long)i, level.begin() + (long)(i + block)));

        std::vector<double> found;

        for (size_t k = 8; k < envelope.size(); ++k)
        {
            const auto before =
                *std::max_element (envelope.begin() + (long)(k - 8), envelope.begin() + (long)k);

            const auto seconds = (double)(k * block) / rate;

            if (envelope[k] > floor && envelope[k] > 3.0f * before &&
                (found.empty() || seconds - found.back() > 0.02))
                found.push_back (seconds);
        }

        return found;
    }
};

Take readTake (const juce::File& file)
{
    Take take;
    readTakeLevel (file, take);
    return take;
}

/** The plug-in state that gives the kit script's array "lanes" these values: their number, then
    each slice's level in thousandths (the array's range is 1000). */
std::string lanesState (const std::vector<int>& values)
{
    juce::String list;

    for (int i = 0; i < 128; ++i)
    {
        const auto value =
            i == 0 ? (int)values.size() : (i <= (int)values.size() ? values[(size_t)i - 1] : 0);
        list << (i > 0 ? "," : "") << juce::String (value / 1000.0, 9);
    }

    return "{\"additionalState\":{},\"parameters\":{\"lanes\":[" + list.toStdString() +
           "]},\"midiAssignments\":[]}";
}

/** The demo kit's pattern as its script starts it: the steps on, and each step's level (0 to 8). */
const bool stepsOn[16] = {true, false, false, false, true, false, false, false,
                          true, false, false, false, true, false, true,  false};
const int levels[16] = {8, 2, 4, 2, 6, 2, 4, 3, 8, 1, 5, 2, 7, 3, 5, 4};

/** The level of a hit at the velocity against a full one, as the demo kit routes the velocity:
    with the routing's depth of 95 %, its square, 90.25 % of the level, follows the velocity and
    the rest stays (velocity 1 is 20 dB down). */
double decibelsAtVelocity (int velocity)
{
    return 20.0 * std::log10 (0.0975 + 0.9025 * (velocity - 1) / 126.0);
}

class DemoPatternInTestHost : public ::testing::TestWithParam<double>
{
protected:
    svtest::TempFolder folder;
};

// The host plays at the tempo with "play pattern" on and the closed hat (entry 7 of the pad menu's
// 15) as the pattern's pad, a sound shorter than a step: from the second bar on, the hat comes
// exactly on the sixteenths that are on (none on the others), each at its step's level against
// the bar's first, full one.
TEST_P (DemoPatternInTestHost, ThePatternPlaysItsPadOnTheStepsThatAreOnAtTheHostsTempoAndTheStepsLevels)
{
    const auto tempo = GetParam();
    const auto take = folder / "pattern.wav";
    const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                              {"--seconds", "6", "--tempo", juce::String (tempo), "--playing", "--param",
                               "play pattern=1", "--param", "pattern pad=" + juce::String (7.0 / 15.0, 9),
                               "--record", take.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    const auto heard = readTake (take);
    ASSERT_GT (heard.rate, 0.0) << "no recording";
    const auto sixteenth = 60.0 / tempo / 4.0;
    const auto bar = 16 * sixteenth;
    std::vector<double> expected;

    for (int k = 16; (k + 1) * sixteenth < 5.8; ++k)
        if (stepsOn[k % 16])
            expected.push_back (k * sixteenth);

    std::vector<double> onsets;

    for (const auto t : heard.onsets())
        if (t > bar - 0.01 && t < expected.back() + 0.01)
            onsets.push_back (t);

    ASSERT_EQ (onsets.size(), expected.size()) << ::testing::PrintToString (onsets);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (onsets[i], expected[i], 0.003) << "hit " << i;

    const auto first = heard.loudest (bar, 0.02);
    ASSERT_GT (first, 0.05f) << "the bar's first step does not sound";

    for (int step = 0; step < 16; ++step)
    {
        if (!stepsOn[step])
            continue;

        SCOPED_TRACE (step);
        const auto velocity = std::max (1, levels[step] * 127 / 8);
        const auto peak = heard.loudest (bar + step * sixteenth, 0.02);
        EXPECT_NEAR (20.0 * std::log10 (peak / first), decibelsAtVelocity (velocity), 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P (TwoTempos, DemoPatternInTestHost, ::testing::Values (100.0, 140.0),
                          [] (const auto& testCase) { return "Bpm" + std::to_string ((int)testCase.param); });

class DemoSlicesInTestHost : public ::testing::Test
{
protected:
    /** The recording of the MIDI notes, the plug-in given the state first (none when empty). */
    Take record (const juce::String& name, const juce::MidiMessageSequence& notes, double seconds,
                 const std::string& state = {}, double tempo = 120.0)
    {
        const auto midi = folder / (name + ".mid");
        const auto take = folder / (name + ".wav");
        const auto bytes = midiFileOf (notes);

        if (!midi.replaceWithData (bytes.getData(), bytes.getSize()))
            return {};

        auto options =
            juce::StringArray{"--seconds", juce::String (seconds), "--tempo",  juce::String (tempo),
                              "--midi",    midi.getFullPathName(), "--record", take.getFullPathName()};

        if (!state.empty())
        {
            const auto stateFile = folder / (name + ".state");

            if (!stateFile.replaceWithText (state))
                return {};

            options.addArray ({"--state-in", stateFile.getFullPathName()});
        }

        const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE, options);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return readTake (take);
    }

    svtest::TempFolder folder;
};

// The window's slice editor puts a slice on each of the loop's eight steps (a quarter of a second
// each). Their keys, C3 (60) to G3 (67), half a second apart and held longer than a slice: each
// plays its slice and falls silent at its end. Given a project whose lane draws slice 4 at half
// its level (0.45 where the editor draws 0.9), that slice sounds 6 dB softer and the others as
// they did.
TEST_F (DemoSlicesInTestHost, EachSlicePlaysFromItsKeyUntilItsEndAtItsLanesLevel)
{
    juce::MidiMessageSequence keys;

    for (int slice = 0; slice < 8; ++slice)
    {
        keys.addEvent (juce::MidiMessage::noteOn (1, 60 + slice, (juce::uint8)127), 480.0 + slice * 480.0);
        keys.addEvent (juce::MidiMessage::noteOff (1, 60 + slice), 480.0 + slice * 480.0 + 400.0);
    }

    const std::vector<int> drawn{200, 500, 800, 400, 900, 300, 600, 700};
    auto halved = drawn;
    halved[4] = 450;
    const auto asDrawn = record ("drawn", keys, 4.7, lanesState (drawn));
    const auto softer = record ("halved", keys, 4.7, lanesState (halved));
    ASSERT_GT (asDrawn.rate, 0.0);
    ASSERT_GT (softer.rate, 0.0);

    for (int slice = 0; slice < 8; ++slice)
    {
        SCOPED_TRACE (slice);
        const auto onset = 0.5 + slice * 0.5;
        const auto peak = asDrawn.loudest (onset, 0.25);
        ASSERT_GT (peak, 0.01f) << "the slice's key plays nothing";
        EXPECT_EQ (asDrawn.loudest (onset + 0.256, 0.2), 0.0f) << "the slice plays on past its end";
        EXPECT_NEAR (20.0 * std::log10 (softer.loudest (onset, 0.25) / peak), slice == 4 ? -6.02 : 0.0, 0.05);
    }
}

// The loop's pad (C2, 48) held for the whole bar, the lane drawing the even slices at their full
// level and the odd ones at 0: the even slices one after the other, each on its eighth of the bar
// at the host's tempo (a quarter of a second apart at 120 BPM, 0.3 s at 100), where the loop as
// sampled would keep its own, and silence where the odd ones would play.
TEST_F (DemoSlicesInTestHost, TheLoopsPadPlaysTheSlicesInTurnAtTheHostsTempo)
{
    juce::MidiMessageSequence pad;
    pad.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8)127), 480.0);
    pad.addEvent (juce::MidiMessage::noteOff (1, 48), 480.0 + 2400.0);
    const auto evenSlices = lanesState ({1000, 0, 1000, 0, 1000, 0, 1000, 0});

    for (const auto tempo : {120.0, 100.0})
    {
        SCOPED_TRACE (tempo);
        // The pad at 0.5 s (the MIDI file's ticks at its own 120 BPM).
        const auto start = 0.5;
        const auto eighth = 60.0 / tempo / 2.0;
        const auto heard =
            record ("loop" + juce::String ((int)tempo), pad, start + 8 * eighth + 0.3, evenSlices, tempo);
        ASSERT_GT (heard.rate, 0.0);
        std::vector<double> onsets;

        for (const auto t : heard.onsets())
            if (t > start - 0.01 && t < start + 8 * eighth - 0.02)
                onsets.push_back (t);

        ASSERT_EQ (onsets.size(), 4u) << ::testing::PrintToString (onsets);

        for (size_t i = 0; i < onsets.size(); ++i)
        {
            EXPECT_NEAR (onsets[i], start + 2.0 * (double)i * eighth, 0.003) << "slice " << 2 * i;
            EXPECT_EQ (heard.loudest (start + (2.0 * (double)i + 1.0) * eighth + 0.002, eighth - 0.004), 0.0f)
                << "slice " << 2 * i + 1 << " sounds";
        }
    }
}
} // namespace
