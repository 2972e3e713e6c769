// A VST3 plug-in made for sonivault-testhost's tests, which answers the host as a plug-in whose
// editor links two knobs would: it has the parameters "Level" and "Echo", and each time the host
// sets Level it moves Echo to the same value within a gesture of its own, as a user dragging the
// linked knob. Its state is the two values as floats (8 bytes); its output is silence.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace
{
class EchoingProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorParameter::Listener,
                         private juce::AsyncUpdater
{
public:
    EchoingProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // The processor owns its parameters once added.
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID{"level", 1}, "Level", 0.0f, 1.0f, 0.5f));
        addParameter (echo = new juce::AudioParameterFloat (juce::ParameterID{"echo", 1}, "Echo", 0.0f, 1.0f, 0.5f));
        level->addListener (this);
    }

    ~EchoingProcessor() override
    {
        level->removeListener (this);
        cancelPendingUpdate();
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        destData.reset();
        juce::MemoryOutputStream out (destData, false);
        out.writeFloat (level->get());
        out.writeFloat (echo->get());
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (sizeInBytes != 8)
            return;

        // The values a state restores are not the host's changes: Echo stays as the state has it.
        const juce::ScopedValueSetter<bool> restoring (loadingState, true);
        juce::MemoryInputStream in (data, (size_t)sizeInBytes, false);
        *level = in.readFloat();
        *echo = in.readFloat();
    }

private:
    void parameterValueChanged (int, float newValue) override
    {
        if (loadingState)
            return;

        // From the thread the host set it on; the gesture goes to the host from the message thread.
        levelToEcho = newValue;
        triggerAsyncUpdate();
    }

    void parameterGestureChanged (int, bool) override {}

    void handleAsyncUpdate() override
    {
        echo->beginChangeGesture();
        echo->setValueNotifyingHost (levelToEcho.load());
        echo->endChangeGesture();
    }

    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterFloat* echo = nullptr;
    std::atomic<float> levelToEcho{0.0f};
    bool loadingState = false; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoingProcessor)
};
} // namespace

// The plug-in client's entry point: the wrapper takes ownership of the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EchoingProcessor();
}
