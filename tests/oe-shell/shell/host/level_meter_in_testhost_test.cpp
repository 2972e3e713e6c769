// The demo windows' level meter in sonivault-testhost, read from outside: the editor's screenshot
// while the recording sounds, and after it fell silent. The meter shows the instrument's output
// (meter.script's "level", which is no host parameter: a reading, not a setting) in decibels, so
// what it fills follows the level the host recorded on the meter's logarithmic scale, which
// spreads the 40 dB below full level over its width.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
using namespace oehosttest;

/** One edition's level meter as its interface.yaml places and colours it. */
struct MeterEdition
{
    const char* name;
    const char* bundle;
    int note; // one the demo instrument sounds
    /** The meter in the window (its page at the settings view's corner, unscrolled). */
    juce::Rectangle<int> meter;
    juce::Colour level;
};

const MeterEdition meterEditions[] = {
    {"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, 36, {310, 510, 220, 16}, juce::Colour (0xff4cc38a)},
    {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, 60, {30, 372, 300, 26}, juce::Colour (0xff40c7b8)},
};

/** `count` notes from the timeline's start, one every `every` seconds, each held for `held`
    seconds (120 BPM, 480 ticks a quarter note: 960 ticks a second). */
juce::MemoryBlock notes (int note, int count, double every, double held)
{
    juce::MidiMessageSequence track;

    for (int i = 0; i < count; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), i * every * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (1, note), (i * every + held) * 960.0);
    }

    track.updateMatchedPairs();
    return midiFileOf (track);
}

/** Where a level (a peak from 0 to 1) fills the meter, a fraction of its width: 0 at silence, a
    quarter at -35 dB, half at -20 dB, three quarters at -10 dB, full from -0.1 dB on (the
    meter's logarithmic mapping with its defaults). */
double shownOnTheMeter (double level)
{
    return level >= 0.989 ? 1.0 : std::log (std::max (level, 0.0) + 0.01) * 0.21714 + 1.0;
}

/** The loudest sample of the recording's last `seconds`; -1 without a recording. */
float lastPeak (const juce::File& take, double seconds)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));

    if (reader == nullptr || reader->lengthInSamples == 0)
        return -1.0f;

    const auto length = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (seconds * reader->sampleRate));
    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)length);
    reader->read (&samples, 0, (int)length, reader->lengthInSamples - length, true, true);
    return samples.getMagnitude (0, samples.getNumSamples());
}

class LevelMeterInTestHost : public ::testing::TestWithParam<MeterEdition>
{
protected:
    svtest::TempFolder folder;
};

// While notes keep sounding the meter fills part of its width, no more than where the recording's
// level at the end of the run (when the screenshot was taken) lies on its scale and no less than
// 20 dB below it, which is far more of its width than that level's share of full level (a meter
// in amplitude would fill no more than that); once the last note has died away it is empty, as
// the recording is silent.
TEST_P (LevelMeterInTestHost, TheMeterFollowsTheRecordedLevel)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto& edition = GetParam();
    const struct
    {
        const char* what;
        int count;
        double every, held;
        bool sounds;
    } cases[] = {
        // A note struck every 50 ms for longer than any run lasts keeps the level near the
        // note's attack whenever the picture is taken: the meter shows the level of the moment,
        // which falls far below the peak in a longer gap between notes.
        {"notes keep sounding", 400, 0.05, 0.05, true},
        {"after the note ended", 1, 0.25, 0.1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto midi = folder / "notes.mid";
        const auto take = folder / "take.wav";
        const auto bytes = notes (edition.note, c.count, c.every, c.held);
        ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));
        take.deleteFile();

        const auto shot = editorScreenshot (folder.get(), edition.bundle, folder / "meter.png",
                                            {"--midi", midi.getFullPathName(), "--record", take.getFullPathName()});
        ASSERT_TRUE (shot.isValid());
        const auto recorded = lastPeak (take, 0.3);
        ASSERT_GE (recorded, 0.0f) << "nothing recorded";

        int lit = 0;

        for (int x = edition.meter.getX(); x < edition.meter.getRight(); ++x)
            lit += alike (shot.getPixelAt (x, edition.meter.getCentreY()), edition.level) ? 1 : 0;

        const double shown = lit / static_cast<double> (edition.meter.getWidth());

        if (c.sounds)
        {
            EXPECT_GT (recorded, 0.05f);
            EXPECT_GT (shown, shownOnTheMeter (0.1 * recorded)) << "the meter shows less than sounds";
            EXPECT_LE (shown, shownOnTheMeter (recorded) + 0.05) << "the meter shows more than sounds";
            EXPECT_GT (shown, recorded + 0.2) << "the meter reads the level as a share, not in decibels";
        }
        else
        {
            EXPECT_LT (recorded, 1.0e-4f);
            EXPECT_EQ (lit, 0) << "the meter still shows a level";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothEditions, LevelMeterInTestHost, ::testing::ValuesIn (meterEditions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
