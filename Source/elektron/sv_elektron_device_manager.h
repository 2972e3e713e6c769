#pragma once

#include "sv_elektron_device.h"

#include <foundation/sv_elektron_listener.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

//==============================================================================
/**
    The application's one owner of Elektron hardware: it owns the ElektronDevice, watches the MIDI
    ports (the platform's port provider: the instrument's ALSA ports and the loopback ports),
    connects by itself to the ports used last, polls the connected device's tempo and keeps the
    listeners that hear of connection changes, port changes and tempo.

    Everything here runs on the message thread, apart from the tempo read, which runs as a device
    operation on the device's worker and reaches the manager only through the atomic tempo and
    work posted back behind a weak reference.

    Timers: tempoPollTimer reads the tempo (2000 ms after connecting, then every 1000 ms, 250 ms
    after a change, giving up after more than 50 ticks without an answer); portScanTimer scans the
    ports every 2 s on Linux, where JUCE's audio device manager announces no port changes.
*/
class ElektronDeviceManager : private juce::ChangeListener, public juce::MultiTimer
{
public:
    using ElektronListener = ElektronDeviceListener;

    enum TimerIds : int
    {
        tempoPollTimer = 0,
        portScanTimer = 1
    };

    static constexpr int firstTempoPollMs = 2000;
    static constexpr int steadyTempoPollMs = 1000;
    static constexpr int changedTempoPollMs = 250;
    static constexpr int maxUnansweredTempoPolls = 50;
    static constexpr int portScanMs = 2000;
    static constexpr double noTempo = 9.0;

    /** Scans the ports once, then listens to the audio device manager's change messages (when
        one is given; it must outlive the manager).
    */
    explicit ElektronDeviceManager (juce::AudioDeviceManager* audioDeviceManager);
    ~ElektronDeviceManager() override;

    //==============================================================================
    /** Each listener once; message thread. A listener removes itself before it is destroyed. */
    void addListener (ElektronListener* listener);
    void removeListener (ElektronListener* listener);

    /** Reads and sorts the port lists; when they changed, disconnects a device whose port went,
        connects to the preferred ports when idle, and tells the listeners.
    */
    void scanMidiPorts();

    /** Asks the device to reconnect to exactly these ports. */
    void connectToPorts (const juce::MidiDeviceInfo& input, const juce::MidiDeviceInfo& output);

    /** Resets the unanswered count and starts the tempo poll at 2000 ms. */
    void startTempoPoll();

    /** tempoPollTimer: one tick of the tempo poll; portScanTimer: a port scan; others nothing. */
    void timerCallback (int timerId) override;

    //==============================================================================
    ElektronDevice& getDevice() noexcept { return device; }
    ElektronDevice::State getState() const noexcept { return device.getState(); }
    const juce::Array<juce::MidiDeviceInfo>& getMidiInputs() const noexcept { return midiInputs; }
    const juce::Array<juce::MidiDeviceInfo>& getMidiOutputs() const noexcept { return midiOutputs; }
    double getTempo() const noexcept { return tempo.load(); }
    int getUnansweredTempoPolls() const noexcept { return unansweredTempoPolls; }

    /** The port order: names with "Elektron" and "Digitakt" (either case) first, then natural
        order of the names. True when a comes before b.
    */
    static bool elektronPortOrder (const juce::MidiDeviceInfo& a, const juce::MidiDeviceInfo& b);

    /** Whether one of these inputs may be the instrument: its name holds "Elektron", or holds the
        preferred input (either case), or no preferred input is stored.
    */
    static bool elektronPortPresent (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                     const juce::String& preferredInput);

    /** Called by the device on the message thread. */
    void callListeners (const std::function<void (ElektronListener&)>& call);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void tempoPollTick();
    static void readDeviceTempo (juce::WeakReference<ElektronDeviceManager> manager, ElektronDevice& device,
                                 SvDebugLogger& logger);

    juce::AudioDeviceManager* audioDeviceManager;
    juce::ListenerList<ElektronListener> listeners;
    juce::Array<juce::MidiDeviceInfo> midiInputs, midiOutputs;
    std::atomic<double> tempo{noTempo};
    int unansweredTempoPolls = 0;
    ElektronDevice device{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDeviceManager)
    JUCE_DECLARE_NON_COPYABLE (ElektronDeviceManager)
};
