#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/**
    The instrument plug-in's processor, one per instance in the host. Both editions use it; the
    plug-in's build chooses the edition.

    Audio thread: processBlock() only; it never allocates, locks or posts.
*/
class VarnholtAudioProcessor : public juce::AudioProcessor
{
public:
    VarnholtAudioProcessor();
    ~VarnholtAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** The instrument's window is still to come; hosts show their own. */
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** Nothing is saved yet: the block stays empty. */
    void getStateInformation (juce::MemoryBlock&) override {}

    /** Ignores the data. */
    void setStateInformation (const void*, int) override {}

    /** One stereo output; no inputs. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnholtAudioProcessor)
};
