#include "varnholt_audio_processor.h"

VarnholtAudioProcessor::VarnholtAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VarnholtAudioProcessor::~VarnholtAudioProcessor() = default;

bool VarnholtAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1 &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VarnholtAudioProcessor::prepareToPlay (double, int) {}

void VarnholtAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

// The plug-in client's entry point: the wrapper takes ownership of the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VarnholtAudioProcessor();
}
