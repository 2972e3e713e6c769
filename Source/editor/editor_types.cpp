/*
 * Converts beats to sample counts and formats a processing spec as text, with no state of its own.
 */
#include "editor_types.h"

#include <cmath>

juce::int64 beatsToSamples (const SessionTimebase& timebase, double beats) noexcept
{
    // Written as a negation so that a NaN rate also returns 0.
    if (! (timebase.sampleRate > 0.0))
        return 0;

    const auto seconds = timebase.tempo > 0.0 ? beats * 60.0 / timebase.tempo : beats;
    return (juce::int64) std::llround (timebase.sampleRate * seconds + 1.5e-8);
}

juce::String AudioProcessingSpec::toString() const
{
    return "{ timebase:{ sampleRate:" + juce::String (timebase.sampleRate) + ", tempo:" + juce::String (timebase.tempo)
         + "}, pitchshift:" + juce::String (pitchshift) + ", reversed:" + (reversed ? "yes" : "no") + "}";
}
