#pragma once

#include <engine/oe_pub.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace OndrelEngine
{
class NodeContainer;
}

//==============================================================================
/**
    The instrument plug-in's processor, one per instance in the host. Both editions use it; the
    plug-in's build chooses the edition, which the engine is set to before the processor makes
    its engine instance.

    It holds one engine instance, which is the active one from the start: the processor listens
    to its parameter changes, prepares it when the host prepares the plug-in, and renders it from
    the host's audio callback (HostBlockRenderer) with the host's transport.

    It also holds the instance's script host, whose default script opens the product's content
    ("<product name>_part1.blob" in the resource folder) into this engine instance and loads its
    first instrument. A content that does not open is described on stderr; the instance then
    plays the default instrument.

    Threads:
    - the host's set-up thread runs the constructor, prepareToPlay() and the destructor, never
      while the audio thread processes this instance;
    - the audio thread runs processBlock() only, which never allocates, waits or does I/O: while
      a load holds the instance's render lock the engine renders silence by itself.
*/
class VarnholtAudioProcessor : public juce::AudioProcessor,
                               private OndrelEngine::OEPub::ParameterChangeListener
{
public:
    /** Sets the engine to this plug-in's edition, makes the engine instance and starts its script
        host, then waits (bounded) until the default script has run, so that its load is done
        before the host prepares the instance. */
    VarnholtAudioProcessor();

    /** Stops the script host and listening to the engine instance, then destroys it. */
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

    /** Prepares the engine instance for the host's rate: tells the instrument's scripts that
        outputs 1 to 16 changed, lays its one stereo bus on the host's buffers, preloads the
        samples, prepares the instrument and releases the render lock a load kept. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /** Hands the host's transport to the engine, then renders the block in engine-sized slices
        with each MIDI event at its frame. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    /** The processor's engine instance. */
    OndrelEngine::OEPub& getEngine() noexcept { return *engine; }

private:
    /** A published parameter changed inside the engine (a learned controller, a script), on the
        audio thread or the script host's. The shell binds no host parameters yet, so there is
        nothing to follow it to. */
    void parameterChanged (OndrelEngine::OEParameter*) override {}

    /** The host's play head as the engine takes it; what the host leaves out stays as it was. */
    void readTransport() noexcept;

    std::unique_ptr<OndrelEngine::OEPub> engine;

    // After the engine: it loads into the engine, so it stops first.
    std::unique_ptr<OndrelEngine::NodeContainer> scriptHost;

    // Audio thread only.
    OndrelEngine::TransportInfo transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnholtAudioProcessor)
};
