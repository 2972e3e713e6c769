/*
 * Lists the MIDI ports at construction and again on each change from the audio device manager, and
 * passes tempo events on to listeners. A listener joins two lists, and the three send methods call
 * the tempo list alone.
 */
#include "sv_standin_services.h"

//==============================================================================
ElektronDeviceManager::ElektronDeviceManager (juce::AudioDeviceManager& deviceManager)
    : audioDeviceManager (deviceManager)
{
    scanMidiDevices();
    audioDeviceManager.addChangeListener (this);
}

ElektronDeviceManager::~ElektronDeviceManager()
{
    // The audio device manager is held by reference and must outlive this object.
    audioDeviceManager.removeChangeListener (this);
}

void ElektronDeviceManager::scanMidiDevices()
{
    // The real manager looks for its devices among these; the stand-in only lists them.
    juce::ignoreUnused (juce::MidiInput::getAvailableDevices(), juce::MidiOutput::getAvailableDevices());
    // Counts completed scans, the one in the constructor included, so it is at least 1 once
    // construction ends.
    ++numScans;
}

void ElektronDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    scanMidiDevices();
}

void ElektronDeviceManager::addListener (ElektronListener* listener)
{
    listeners.add (listener);
    tempoListeners.add (listener);
}

void ElektronDeviceManager::removeListener (ElektronListener* listener)
{
    // Both lists must drop the listener, or tempo calls would still reach it after removal.
    listeners.remove (listener);
    tempoListeners.remove (listener);
}

void ElektronDeviceManager::sendTempoAvailable()
{
    tempoListeners.call ([] (ElektronTempoListener& l) { l.elektronTempoAvailable(); });
}

void ElektronDeviceManager::sendTempoGone()
{
    tempoListeners.call ([] (ElektronTempoListener& l) { l.elektronTempoGone(); });
}

void ElektronDeviceManager::sendTempoMessage (bool hasTempo, double bpm)
{
    tempoListeners.call ([hasTempo, bpm] (ElektronTempoListener& l) { l.elektronTempoMessage (hasTempo, bpm); });
}
