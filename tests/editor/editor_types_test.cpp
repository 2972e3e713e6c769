/*
 * Checks how beats turn into samples over a table of rates and tempos, and how a processing spec
 * is written as text and compared.
 */
#include <editor/editor_types.h>

#include <gtest/gtest.h>

namespace
{
struct BeatsCase
{
    double sampleRate, tempo, beats;
    juce::int64 expected;
};

TEST (EditorTypes, BeatsBecomeSamples)
{
    // Four beats at 120 bpm last 4 * 60 / 120 = 2 s, which is 88200 samples at 44.1 kHz. The last
    // row is about 0.23 of a sample and gives 0.
    const BeatsCase cases[] = {
        { 44100.0, 120.0, 4.0, 88200 },
        { 44100.0, 0.0, 2.0, 88200 },   // no tempo: beats are seconds
        { 44100.0, -5.0, 1.0, 44100 },
        { 0.0, 120.0, 4.0, 0 },         // unknown rate
        { -1.0, 120.0, 4.0, 0 },
        { 48000.0, 100.0, 0.5, 14400 },
        { 44100.0, 120.0, 1.0 / 96000.0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (beatsToSamples ({ c.sampleRate, c.tempo }, c.beats), c.expected)
            << c.sampleRate << " Hz, " << c.tempo << " bpm, " << c.beats << " beats";
}

TEST (EditorTypes, SpecTextAndEquality)
{
    AudioProcessingSpec spec { { 44100.0, 120.0 }, 0.0, false };
    EXPECT_EQ (spec.toString(), "{ timebase:{ sampleRate:44100, tempo:120}, pitchshift:0, reversed:no}");

    auto other = spec;
    EXPECT_EQ (other, spec);
    other.reversed = true;
    EXPECT_NE (other, spec);
    EXPECT_TRUE (other.toString().endsWith ("reversed:yes}"));
}
} // namespace
