#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace sv
{
/** A short sound of the simulated sampler's demo state: its drive path and 16-bit mono samples
    at 48000 Hz.
*/
struct DemoSound
{
    juce::String drivePath;
    std::vector<std::int16_t> samples;
};

/** Kick, snare, hat, bass and pluck, synthesised the same on every call (a seeded generator):
    each under half a second, in "/Demo/Drums" and "/Demo/Synth".
*/
std::vector<DemoSound> makeDemoSounds();
} // namespace sv
