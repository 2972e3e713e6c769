/*
 * Sorts the MIDI ports and compares them with the last lists seen; a difference can drop the
 * device, reconnect it to the stored ports and notify the listeners. The tempo poll starts with a
 * timer tick on the message thread, which queues a read on the device. The read runs as a device
 * operation and posts its result back to the message thread, where listeners are called and the
 * next interval is set. The unanswered count links the two halves: a tick queues a read only at
 * zero, and only a delivered result or startTempoPoll sets it back to zero.
 */
#include "sv_elektron_device_manager.h"

#include <foundation/sv_log_event.h>
#include <midi/sv_midi_ports.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
constexpr std::uint8_t tempoReadRequestId = 6;

// Gives 0 to 2, one point for each word found: "Elektron Digitakt MIDI" scores 2, "Digitakt" 1 and
// "USB Keyboard" 0.
int portScore (const juce::MidiDeviceInfo& port)
{
    return (port.name.containsIgnoreCase ("Elektron") ? 1 : 0) + (port.name.containsIgnoreCase ("Digitakt") ? 1 : 0);
}

juce::Array<juce::MidiDeviceInfo> sortedPorts (juce::Array<juce::MidiDeviceInfo> ports)
{
    std::sort (ports.begin(), ports.end(), ElektronDeviceManager::elektronPortOrder);
    return ports;
}

bool hasIdentifier (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
{
    return std::any_of (ports.begin(), ports.end(),
                        [&identifier] (const juce::MidiDeviceInfo& port) { return port.identifier == identifier; });
}

/** The selector says which of the three tempi is in force; they are in 1/120 BPM. */
double bpmOf (const elektron::MidiRpcTempoReadResponse::Data& reply)
{
    // The division is done in floating point, so fractions survive: 14400 gives 120.0 and 14430
    // gives 120.25. An unknown selector gives noTempo rather than a guess.
    switch (reply.tempoSelector)
    {
        case 0: return reply.tempoB / 120.0;
        case 1: return reply.tempoA / 120.0;
        case 2: return reply.tempoC / 120.0;
        default: return ElektronDeviceManager::noTempo;
    }
}
} // namespace

//==============================================================================
ElektronDeviceManager::ElektronDeviceManager (juce::AudioDeviceManager* deviceManager)
    : audioDeviceManager (deviceManager)
{
    // No listener can be registered yet, so this scan notifies nobody, but it can already connect
    // the device to the stored ports.
    scanMidiPorts();

    if (audioDeviceManager != nullptr)
        audioDeviceManager->addChangeListener (this);

#if JUCE_LINUX
    // JUCE's ALSA code sends no change message when a MIDI port comes or goes.
    startTimer (portScanTimer, portScanMs);
#endif
}

ElektronDeviceManager::~ElektronDeviceManager()
{
    stopTimer (tempoPollTimer);
    stopTimer (portScanTimer);

    if (audioDeviceManager != nullptr)
        audioDeviceManager->removeChangeListener (this);

    // Work already posted with callAsync may still run after the manager is gone; clearing the
    // master reference makes its weak references return null, so it does nothing. The device is
    // the last member declared and is therefore destroyed before the tempo and the lists it can
    // reach through its manager reference.
    masterReference.clear();
    listeners.clear();
}

//==============================================================================
void ElektronDeviceManager::addListener (ElektronListener* listener)
{
    listeners.add (listener);
}

void ElektronDeviceManager::removeListener (ElektronListener* listener)
{
    listeners.remove (listener);
}

void ElektronDeviceManager::callListeners (const std::function<void (ElektronListener&)>& call)
{
    listeners.call (call);
}

//==============================================================================
bool ElektronDeviceManager::elektronPortOrder (const juce::MidiDeviceInfo& a, const juce::MidiDeviceInfo& b)
{
    const auto scoreA = portScore (a), scoreB = portScore (b);

    if (scoreA != scoreB)
        return scoreA > scoreB;

    // Must stay a strict comparison, because std::sort needs false for equal elements.
    return a.name.compareNatural (b.name) < 0;
}

bool ElektronDeviceManager::elektronPortPresent (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                                 const juce::String& preferredInput)
{
    return std::any_of (inputs.begin(), inputs.end(),
                        [&preferredInput] (const juce::MidiDeviceInfo& port)
                        {
                            return port.name.containsIgnoreCase ("Elektron") || preferredInput.isEmpty()
                                   || port.name.containsIgnoreCase (preferredInput);
                        });
}

void ElektronDeviceManager::scanMidiPorts()
{
    auto inputs = sortedPorts (sv::MidiPorts::getAvailableInputs());
    auto outputs = sortedPorts (sv::MidiPorts::getAvailableOutputs());

    // Both sides are sorted, so ports that are merely enumerated in another order do not count as
    // a change.
    if (inputs == midiInputs && outputs == midiOutputs)
        return;

    midiInputs = std::move (inputs);
    midiOutputs = std::move (outputs);

    // Losing either port ends the connection. This comes before the state is read below, so the
    // same scan can connect again if the stored ports are present.
    if (device.getState() == ElektronDevice::kConnected
        && (!hasIdentifier (midiInputs, device.getInputPort().identifier)
            || !hasIdentifier (midiOutputs, device.getOutputPort().identifier)))
        device.disconnect();

    // Becomes true only when this scan itself asked for a connection; it stays false while a
    // device is already starting or connected.
    bool preferredPortsFound = false;
    const auto stateNow = device.getState();
    auto* options = zel::getAppOptions();
    const auto preferredInput = options->getValue (SettingsKeys::elektron_preferred_input).toString();

    if (stateNow != ElektronDevice::kStarting && stateNow != ElektronDevice::kConnected)
    {
        const auto preferredOutput = options->getValue (SettingsKeys::elektron_preferred_output).toString();
        const auto input = std::find_if (midiInputs.begin(), midiInputs.end(),
                                         [&] (const juce::MidiDeviceInfo& p) { return p.identifier == preferredInput; });
        const auto output = std::find_if (midiOutputs.begin(), midiOutputs.end(), [&] (const juce::MidiDeviceInfo& p)
                                          { return p.identifier == preferredOutput; });

        // Both ports must be found before the iterators may be dereferenced. The tests for empty
        // settings keep an unset preference from matching a port whose identifier is empty.
        if (input != midiInputs.end() && output != midiOutputs.end() && preferredInput.isNotEmpty()
            && preferredOutput.isNotEmpty())
        {
            connectToPorts (*input, *output);
            preferredPortsFound = true;
        }
    }

    const bool portPresent = elektronPortPresent (midiInputs, preferredInput);
    // Read afresh, since connectToPorts may have changed the state since stateNow was taken.
    const bool connected = device.getState() == ElektronDevice::kConnected;
    callListeners ([&] (ElektronListener& l) { l.elektronMidiPortsChanged (portPresent, connected, preferredPortsFound); });
}

void ElektronDeviceManager::connectToPorts (const juce::MidiDeviceInfo& input, const juce::MidiDeviceInfo& output)
{
    device.reconnect (input, output);
}

void ElektronDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    scanMidiPorts();
}

//==============================================================================
void ElektronDeviceManager::startTempoPoll()
{
    unansweredTempoPolls = 0;
    startTimer (tempoPollTimer, firstTempoPollMs);
}

void ElektronDeviceManager::timerCallback (int timerId)
{
    if (timerId == tempoPollTimer)
        tempoPollTick();
    else if (timerId == portScanTimer)
        scanMidiPorts();
}

void ElektronDeviceManager::tempoPollTick()
{
    if (device.getState() != ElektronDevice::kConnected)
    {
        stopTimer (tempoPollTimer);
        return;
    }

    // At most one read is awaited at a time; while it is, ticks only count. The weak reference is
    // created here, on the message thread, and travels with the operation.
    if (unansweredTempoPolls == 0)
    {
        device.addBackgroundOperation ([weak = juce::WeakReference<ElektronDeviceManager> (this)] (
                                           ElektronDevice& d, SvDebugLogger& log) { readDeviceTempo (weak, d, log); });
    }
    else
    {
        startTimer (tempoPollTimer, steadyTempoPollMs);
    }

    // The tick that queues the read counts as 1, so the 51st tick gives up. After startTempoPoll
    // the ticks come at 2 s and 4 s and then each second, which puts the error about 53 s after
    // the start.
    if (++unansweredTempoPolls > maxUnansweredTempoPolls)
    {
        LogEvent ({}, Criticality::error, "Could not read tempo from Elektron device, please reconnect.", __FILE__,
                  __LINE__)
            .post();
        stopTimer (tempoPollTimer);
    }
}

void ElektronDeviceManager::readDeviceTempo (juce::WeakReference<ElektronDeviceManager> weak, ElektronDevice& device,
                                             SvDebugLogger& logger)
{
    auto& manager = device.getManager();
    auto* rpc = device.getRpcDevice();

    if (rpc == nullptr)
        return;

    // Storing noTempo here means that the first real tempo read later, from a device that supports
    // it, differs from the stored value and is announced.
    if (!rpc->supportsRequest (tempoReadRequestId))
    {
        manager.tempo = noTempo;
        logger.log ("Device does not support tempo. Stopping tempo poll timer.");
        juce::MessageManager::callAsync (
            [weak]
            {
                if (auto* self = weak.get())
                {
                    self->callListeners ([] (ElektronListener& l) { l.elektronTempoChanged (false, noTempo); });
                    self->stopTimer (tempoPollTimer);
                    self->unansweredTempoPolls = 0;
                }
            });
        return;
    }

    elektron::MidiRpcTempoReadResponse::Data reply;

    // A read that got no answer stays unanswered: the ticks count it and give up in the end,
    // rather than taking the empty record for a tempo of 0.
    if (!rpc->tempoRead (reply).success)
    {
        logger.log ("Tempo read failed.");
        return;
    }

    const auto bpm = bpmOf (reply);

    // This comparison only decides about the log line. The one that counts is repeated on the
    // message thread, where the tempo is stored and listeners are told.
    if (bpm != manager.tempo.load())
        logger.log ("Tempo changed to " + juce::String (bpm));

    juce::MessageManager::callAsync (
        [weak, bpm]
        {
            auto* self = weak.get();

            if (self == nullptr)
                return;

            if (bpm != self->tempo.load())
            {
                self->tempo = bpm;
                self->callListeners ([bpm] (ElektronListener& l) { l.elektronTempoChanged (true, bpm); });
                // A tempo that just moved is read again after 250 ms, so a turning knob is
                // followed closely; the first unchanged reading returns to 1000 ms.
                self->startTimer (tempoPollTimer, changedTempoPollMs);
            }
            else
            {
                self->startTimer (tempoPollTimer, steadyTempoPollMs);
            }

            // Lets the next tick queue a new read.
            self->unansweredTempoPolls = 0;
        });
}
