/*
 * Checks the conversions between frequencies, note numbers and note names with tables of known
 * values, where 440 Hz is note 69 and is called A3. Going from a name to a frequency works in
 * place: the caller's frequency supplies a missing octave and then receives the result, so each
 * row starts from a fresh copy.
 */
#include <zel/zel_pitch.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double noteInfinity = std::numeric_limits<double>::infinity();
constexpr double noteNaN = std::numeric_limits<double>::quiet_NaN();

TEST (Pitch, FrequenciesGiveNotesOctavesAndCents)
{
    struct Case
    {
        double frequency;
        int note, octave, cents;
    };

    // The octave is note / 12 - 2, so 69 gives 5 - 2 = 3. Cents are signed and count from the
    // nearest note: 1200 * log2 (445 / 440) = 19.6 rounds to 20, and 435 gives -19.8, so -20.
    const Case cases[] = {
        {440.0, 69, 3, 0},     // A3
        {261.6256, 60, 3, 0},  // middle C is C3
        {445.0, 69, 3, 20},    // sharp of A by about 19.6 cents
        {27.5, 21, -1, 0},
        {8.1758, 0, -2, 0},    // note 0
        {435.0, 69, 3, -20},   // flat of A
        {466.1638, 70, 3, 0},  // A#3
        {16744.04, 132, 9, 0}, // above the MIDI range still converts
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        EXPECT_EQ (c.note, zel::frequencyToNote (c.frequency));
        EXPECT_EQ (c.octave, zel::frequencyToOctave (c.frequency));
        EXPECT_EQ (c.cents, zel::frequencyToCents (c.frequency));
    }
}

TEST (Pitch, FrequenciesWithoutANoteGiveZeroInsteadOfAnUndefinedConversion)
{
    for (double frequency : {0.0, -0.0, -440.0, noteInfinity, -noteInfinity, noteNaN})
    {
        SCOPED_TRACE (frequency);
        EXPECT_EQ (0, zel::frequencyToNote (frequency));
        EXPECT_EQ (-2, zel::frequencyToOctave (frequency));
        EXPECT_EQ (0, zel::frequencyToCents (frequency));
    }

    // The exact note is a double and keeps the -infinity of the logarithm; only the whole-number
    // results above replace it with note 0, which lies in octave -2.
    EXPECT_EQ (-noteInfinity, zel::frequencyToExactNote (0.0));
}

TEST (Pitch, NotesHaveSharpNamesWithOctaves)
{
    const std::pair<int, const char*> cases[] = {
        {60, "C3"}, {61, "C#3"}, {69, "A3"},   {12, "C-1"},
        {0, "C-2"}, {127, "G8"}, {-1, "C#-2"}, {-13, "C#-3"},
    };

    for (const auto& [note, name] : cases)
        EXPECT_EQ (juce::String (name), zel::noteToName (note)) << note;
}

TEST (Pitch, NoteNamesGiveFrequencies)
{
    struct Case
    {
        const char* text;
        double startFrequency;
        double expected;
    };

    // The start of 100 Hz lies in octave 1, so a result in another octave proves that the octave
    // was read from the text. 880 Hz lies in octave 4, which is why "A-2" falls back to 880. The
    // long digit string does not fit an int and must count as out of range too.
    const Case cases[] = {
        {"A3", 100.0, 440.0},
        {"a3", 100.0, 440.0},
        {"C3", 100.0, 261.6256},
        {"A-1", 100.0, 27.5},
        {"Db4", 100.0, 554.3653},
        {"C#4", 100.0, 554.3653},
        {"eb", 440.0, 311.1270}, // no octave: that of the start frequency (3)
        {"E", 440.0, 329.6276},
        {"A12", 440.0, 440.0}, // octave out of range: that of the start
                               // frequency
        {"A99999999999", 880.0, 880.0},
        {"A-2", 880.0, 880.0},       // likewise below -1
        {" g 2 !", 100.0, 195.9977}, // other characters are ignored
        {"B9", 100.0, 31608.5313},
        {"E", 0.0, 10.3009}, // a start frequency without a note counts as
                             // note 0, octave -2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double frequency = c.startFrequency;
        EXPECT_TRUE (zel::noteNameToFrequency (frequency, c.text));
        EXPECT_NEAR (c.expected, frequency, 1.0e-3);
    }
}

// A name needs a letter from A to G first and at most one accidental. The exact comparison with
// 123.0 holds because a failed call must not write to the frequency at all.
TEST (Pitch, UnknownNoteNamesLeaveTheFrequencyUnchanged)
{
    for (const char* text : {"H3", "3C", "", "C##3", "X", "-1"})
    {
        SCOPED_TRACE (text);
        double frequency = 123.0;
        EXPECT_FALSE (zel::noteNameToFrequency (frequency, text));
        EXPECT_EQ (123.0, frequency);
    }
}
} // namespace
