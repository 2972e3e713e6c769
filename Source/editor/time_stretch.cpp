#include "time_stretch.h"

juce::String stretchAudio (const juce::AudioBuffer<float>*, double, juce::AudioBuffer<float>&, double, double, double)
{
    return "not built yet";
}
