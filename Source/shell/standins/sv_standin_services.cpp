#include "sv_standin_services.h"

namespace standins
{
void touchFile (const juce::File& file)
{
    if (file.exists())
        return;

    // Failures show up later, when the real service cannot open its file either.
    file.getParentDirectory().createDirectory();
    file.create();
}
} // namespace standins

//==============================================================================
LocalApi::LocalApi() = default;

void LocalApi::clearSessionList()
{
    const std::lock_guard<std::mutex> sl (lock);
    logger.log ("Clearing session list");
    logger.log ("Session list cleared ok");
}

//==============================================================================
void TagShortcutMap::loadFromValueTree (const juce::ValueTree& tree)
{
    if (!tree.hasType ("shortcuts"))
        return;

    shortcuts.clear();

    for (const auto& child : tree)
    {
        Shortcut shortcut;
        shortcut.keyCode = child.getProperty ("keycode").toString().getIntValue();
        shortcut.modifiers = child.getProperty ("mods").toString().getIntValue();
        shortcut.textCharacter = child.getProperty ("keychar").toString().getIntValue();

        // juce::Uuid reads the hexadecimal digits and skips the dashes; empty gives the null id.
        const auto uuidText = child.getProperty ("uuid").toString();
        shortcut.tag = uuidText.isEmpty() ? juce::Uuid::null() : juce::Uuid (uuidText);
        shortcuts.push_back (shortcut);
    }
}

juce::ValueTree TagShortcutMap::toValueTree() const
{
    juce::ValueTree tree ("shortcuts");

    for (const auto& shortcut : shortcuts)
    {
        juce::ValueTree mapping ("mapping");
        mapping.setProperty ("keycode", shortcut.keyCode, nullptr);
        mapping.setProperty ("mods", shortcut.modifiers, nullptr);
        mapping.setProperty ("keychar", shortcut.textCharacter, nullptr);
        mapping.setProperty ("uuid", shortcut.tag.toDashedString(), nullptr);
        tree.appendChild (mapping, nullptr);
    }

    return tree;
}

void TagShortcutMap::loadFromFile (const juce::File& file)
{
    if (auto xml = juce::parseXML (file))
        loadFromValueTree (juce::ValueTree::fromXml (*xml));
}

bool TagShortcutMap::saveToFile (const juce::File& file) const
{
    // JUCE's default format: the XML header, then lines wrapped at 60 characters.
    const auto text = toValueTree().toXmlString();
    return file.replaceWithText (text, false, false, "\r\n");
}

//==============================================================================
ElektronDeviceManager::ElektronDeviceManager (juce::AudioDeviceManager& deviceManager)
    : audioDeviceManager (deviceManager)
{
    scanMidiDevices();
    audioDeviceManager.addChangeListener (this);
}

ElektronDeviceManager::~ElektronDeviceManager()
{
    audioDeviceManager.removeChangeListener (this);
}

void ElektronDeviceManager::scanMidiDevices()
{
    // The real manager looks for its devices among these; the stand-in only lists them.
    juce::ignoreUnused (juce::MidiInput::getAvailableDevices(), juce::MidiOutput::getAvailableDevices());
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
