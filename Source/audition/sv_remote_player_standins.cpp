#include "sv_remote_player_standins.h"

StandInRemotePreviewPlayerManager::StandInRemotePreviewPlayerManager() = default;

StandInRemotePreviewPlayerManager::~StandInRemotePreviewPlayerManager()
{
    // Listeners remove themselves before the manager goes; one left here would dangle.
    jassert (listeners.isEmpty());
}

std::vector<RemotePluginInstance> StandInRemotePreviewPlayerManager::getPlugins() const
{
    return {};
}

int StandInRemotePreviewPlayerManager::getNumPlugins() const
{
    return 0;
}

void StandInRemotePreviewPlayerManager::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StandInRemotePreviewPlayerManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void StandInRemotePreviewPlayerManager::wakeUp()
{
    ++numWakeUps;

    const juce::ScopedLock sl (lock);

    // A listener may remove itself from inside its callback, so the index is checked each time.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->pluginListChanged();
}
