#pragma once

#include <juce_core/juce_core.h>

namespace zel
{

/*  Conversions between frequencies in hertz, MIDI note numbers and note names.

    A above middle C is 440 Hz and MIDI note 69; middle C is MIDI note 60 and is named "C3"
    (octave = note / 12 - 2).

    A frequency that is zero, negative or not finite has no note. The functions returning an
    int give 0 for it (note 0, octave -2, 0 cents) rather than converting an infinity or a NaN
    to an integer, which C++ leaves undefined.
*/

/** Returns 12 * log2 (frequency / 440) + 69: the MIDI note with its fraction. Minus infinity
    for 0 Hz and NaN for negative frequencies; callers that need an int use frequencyToNote().
*/
double frequencyToExactNote (double frequency);

/** Returns the nearest MIDI note (halves away from zero), or 0 when the frequency is not
    positive and finite.
*/
int frequencyToNote (double frequency);

/** Returns the octave number of the nearest note: frequencyToNote() / 12 (truncating) - 2. */
int frequencyToOctave (double frequency);

/** Returns the distance from the nearest note in cents, -50 to 50 (halves away from zero), or
    0 when the frequency is not positive and finite.
*/
int frequencyToCents (double frequency);

/** Returns the sharp name of a MIDI note followed by its octave: 60 gives "C3", 61 "C#3",
    12 "C-1". The pitch class of a negative note is that of its absolute value modulo 12.
*/
juce::String noteToName (int midiNote);

/** Reads a note name such as "A3", "c#4", "Db-1" or "E" and replaces the frequency with that
    note's.

    Case does not matter and characters that cannot belong to a note name are ignored. A name
    without an octave, or with one outside -1 to 9, takes the octave of the given frequency, so
    "E" applied to 440 Hz gives E3.

    @returns true when the name was recognised; false leaves the frequency unchanged
*/
bool noteNameToFrequency (double& frequency, const juce::String& text);

} // namespace zel
