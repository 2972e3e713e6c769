#include "zel_pitch.h"

#include <cmath>

namespace zel
{

namespace
{
const char* const sharpNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Upper case because the name is upper-cased before lookup, which turns the flat sign into B.
const char* const flatNoteNames[] = {"C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"};

bool frequencyHasNote (double frequency)
{
    return std::isfinite (frequency) && frequency > 0.0;
}
} // namespace

double frequencyToExactNote (double frequency)
{
    return 12.0 * std::log2 (frequency / 440.0) + 69.0;
}

int frequencyToNote (double frequency)
{
    if (!frequencyHasNote (frequency))
        return 0;

    // Finite positive doubles stay within about ±13000 semitones of A3, well inside int.
    return (int)std::lround (frequencyToExactNote (frequency));
}

int frequencyToOctave (double frequency)
{
    return frequencyToNote (frequency) / 12 - 2;
}

int frequencyToCents (double frequency)
{
    if (!frequencyHasNote (frequency))
        return 0;

    return (int)std::lround ((frequencyToExactNote (frequency) - frequencyToNote (frequency)) * 100.0);
}

juce::String noteToName (int midiNote)
{
    return juce::String (sharpNoteNames[std::abs (midiNote % 12)]) + juce::String (midiNote / 12 - 2);
}

bool noteNameToFrequency (double& frequency, const juce::String& text)
{
    const auto kept = text.toUpperCase().retainCharacters ("ABCDEFG#b-0123456789");
    const auto octaveText = kept.retainCharacters ("-0123456789");
    // A run of digits too long for an int is out of range anyway; it is not parsed, so that
    // it cannot overflow.
    auto octave = octaveText.retainCharacters ("0123456789").length() > 9 ? 100 : octaveText.getIntValue();

    if (octave < -1 || octave > 9 || !octaveText.containsAnyOf ("0123456789"))
        octave = frequencyToOctave (frequency);

    const auto name = kept.dropLastCharacters (octaveText.length());

    for (int index = 0; index < 12; ++index)
    {
        if (name == sharpNoteNames[index] || name == flatNoteNames[index])
        {
            frequency = 440.0 * std::pow (2.0, (octave * 12 + index + 24 - 69) / 12.0);
            return true;
        }
    }

    return false;
}

} // namespace zel
