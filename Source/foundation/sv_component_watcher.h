#pragma once

#include <functional>

namespace juce
{
class Component;
}

//==============================================================================
/**
    Tells code below the user interface when a component it keeps a pointer to is deleted.

    Services such as the preview link cache remember which component shows which item, using the
    component's address as a key; they must hear of its deletion, yet they are built and tested
    without the user-interface headers. They are given a watcher instead: the user interface
    makes the real one (SvComponentDeletionWatcher), which listens to the components.

    The component is only ever passed back, never dereferenced, by the code that asked.
*/
class SvComponentWatcher
{
public:
    /** Called on the message thread while the component is being deleted. */
    using DeletionCallback = std::function<void (juce::Component&)>;

    virtual ~SvComponentWatcher() = default;

    /** Calls onDeleted once, when the component is deleted, unless stopWatching() comes first.
        Watching a component that is already watched keeps the first callback. The component
        must be alive. Message thread.
    */
    virtual void watch (juce::Component& component, DeletionCallback onDeleted) = 0;

    /** Forgets the component; it must still be alive. Message thread. */
    virtual void stopWatching (juce::Component& component) = 0;
};
