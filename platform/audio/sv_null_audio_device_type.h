#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

//==============================================================================
/**
    An audio output that plays into nothing, paced by the clock like a real sound card.

    Machines without a sound card (servers, build machines, some virtual machines) would otherwise
    leave the application without any audio device, so nothing that depends on audio callbacks
    (playback position, meters, the loop editor's transport) would ever move. ALSA's own "null"
    device is no help: it accepts data as fast as it is written, so its callbacks run flat out.

    Owned and started through juce::AudioDeviceManager like any other device; see
    SvNullAudioDeviceType for how it is made.

    The callback runs on the device's own thread ("sv null audio"). Block n is due at the start
    time plus n blocks' worth of samples at the current sample rate; the thread sleeps until then,
    so small lateness never adds up. When the thread falls behind by more than a few blocks
    (a stalled machine, a debugger), it counts an xrun and starts the schedule afresh instead of
    delivering the missed blocks in a burst.
*/
class SvNullAudioDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    /** Creates a closed device. Use SvNullAudioDeviceType::createDevice() rather than this. */
    SvNullAudioDevice();

    /** Stops and closes the device; the callback receives audioDeviceStopped() first if it was
        still running.
    */
    ~SvNullAudioDevice() override;

    //==============================================================================
    /** Two outputs, "Output 1" and "Output 2". */
    juce::StringArray getOutputChannelNames() override;

    /** None: the device has no inputs. */
    juce::StringArray getInputChannelNames() override;

    /** 44100 and 48000. */
    juce::Array<double> getAvailableSampleRates() override;

    /** 256, 512 and 1024 samples. */
    juce::Array<int> getAvailableBufferSizes() override;

    /** 512 samples. */
    int getDefaultBufferSize() override;

    //==============================================================================
    /**
        Opens the device, closing it first if it was open.

        @param inputChannels      ignored: there are no inputs
        @param outputChannels     the outputs to enable; bits beyond the two outputs are ignored
        @param sampleRate         one of getAvailableSampleRates(), or 0 or less for 44100
        @param bufferSizeSamples  one of getAvailableBufferSizes(), or 0 or less for the default
        @returns an empty string on success, else the reason (also kept for getLastError()).
                 Any other rate or size is refused rather than silently changed, so that a
                 caller never runs at a rate it did not ask for.
    */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;

    /** Stops the device if it is playing and releases the buffers. */
    void close() override;

    /** True between a successful open() and close(). */
    bool isOpen() override;

    /**
        Starts calling back on the device thread.

        The callback's audioDeviceAboutToStart() is called on the calling thread before the first
        block. Starting with another callback while playing stops the old one first (it gets
        audioDeviceStopped()). Does nothing when the device is not open or the callback is null.
    */
    void start (juce::AudioIODeviceCallback* callback) override;

    /**
        Stops calling back: waits until the block in progress has returned, then calls the
        callback's audioDeviceStopped() on the calling thread. No callback runs after this returns.
        Never call it from inside the audio callback: it would wait for itself.
    */
    void stop() override;

    /** True while the device thread is delivering blocks. */
    bool isPlaying() override;

    /** The reason the last open() failed, or empty. */
    juce::String getLastError() override;

    /** The block size chosen by open(); 0 while closed. */
    int getCurrentBufferSizeSamples() override;

    /** The sample rate chosen by open(); 0 while closed. */
    double getCurrentSampleRate() override;

    /** 32: the samples stay floating point. */
    int getCurrentBitDepth() override;

    /** The outputs enabled by open(). */
    juce::BigInteger getActiveOutputChannels() const override;

    /** Always empty. */
    juce::BigInteger getActiveInputChannels() const override;

    /** One block, as a sound card that plays each block while the next is made. */
    int getOutputLatencyInSamples() override;

    /** 0: there are no inputs. */
    int getInputLatencyInSamples() override;

    /** How many times the device thread fell too far behind and started its schedule afresh. */
    int getXRunCount() const noexcept override;

private:
    //==============================================================================
    // Written on the controlling (normally the message) thread only while the device thread is
    // stopped; the device thread reads them while it runs.
    juce::HeapBlock<float> outputSamples;
    juce::HeapBlock<float*> outputPointers;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    double currentSampleRate = 0.0;
    int currentBufferSize = 0;
    int numActiveOutputs = 0;
    bool deviceIsOpen = false;
    juce::String lastError;

    // Written by the device thread, read anywhere.
    std::atomic<int> xrunCount{0};

    void run() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvNullAudioDevice)
};

//==============================================================================
/**
    The "Null Audio" device type: one output device, "Null Audio Output", with two channels and
    no inputs.

    Register it with juce::AudioDeviceManager::addAudioDeviceType(). Trap: the manager creates the
    system's device types (ALSA, JACK) only while its list of types is empty, so register this
    one after the first call to getAvailableDeviceTypes(), or the system types never appear.
*/
class SvNullAudioDeviceType : public juce::AudioIODeviceType
{
public:
    /** The type's name as the manager and the saved device set-up know it. */
    static constexpr const char* nullTypeName = "Null Audio";

    /** The name of the single output device. */
    static constexpr const char* nullOutputName = "Null Audio Output";

    /** Creates the type; it owns nothing, and its devices may outlive it. */
    SvNullAudioDeviceType();

    /** Destroys the type. */
    ~SvNullAudioDeviceType() override;

    /** Nothing to scan: the device always exists. */
    void scanForDevices() override;

    /** "Null Audio Output" for outputs, nothing for inputs. */
    juce::StringArray getDeviceNames (bool wantInputNames) const override;

    /** 0 for the output, -1 (none) for the input. */
    int getDefaultDeviceIndex (bool forInput) const override;

    /** 0 for one of this type's devices asked for as an output, else -1. */
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;

    /** False: the single device is chosen as a whole. */
    bool hasSeparateInputsAndOutputs() const override;

    /**
        Creates a closed device (the caller owns it) when the output name is "Null Audio Output"
        or empty and the input name is empty; else returns nullptr, as for an unknown device.
    */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvNullAudioDeviceType)
};
