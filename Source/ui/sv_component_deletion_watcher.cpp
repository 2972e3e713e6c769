/*
 * Pairs one map entry with one listener registration per component, so that its callback runs once
 * when the component is deleted. A second watch() of the same component keeps the first callback
 * and adds no listener.
 */
#include "sv_component_deletion_watcher.h"

SvComponentDeletionWatcher::~SvComponentDeletionWatcher()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& [component, callback] : watched)
        component->removeComponentListener (this);
}

void SvComponentDeletionWatcher::watch (juce::Component& component, DeletionCallback onDeleted)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (watched.emplace (&component, std::move (onDeleted)).second)
        component.addComponentListener (this);
}

void SvComponentDeletionWatcher::stopWatching (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (watched.erase (&component) > 0)
        component.removeComponentListener (this);
}

void SvComponentDeletionWatcher::componentBeingDeleted (juce::Component& component)
{
    const auto found = watched.find (&component);

    if (found == watched.end())
        return;

    // Taken out first: the callback may well ask to stop watching the component.
    auto callback = std::move (found->second);
    // Without this the destructor would later call removeComponentListener() on a component that
    // no longer exists.
    watched.erase (found);

    if (callback)
        callback (component);
}
