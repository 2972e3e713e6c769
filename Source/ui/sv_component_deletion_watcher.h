#pragma once

#include <foundation/sv_component_watcher.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

//==============================================================================
/**
    The user interface's SvComponentWatcher: listens to each watched component and calls its
    callback from componentBeingDeleted(). On destruction it stops listening to the components
    still watched, so none of them calls into a deleted watcher. Message thread only.
*/
class SvComponentDeletionWatcher : public SvComponentWatcher, private juce::ComponentListener
{
public:
    SvComponentDeletionWatcher() = default;
    ~SvComponentDeletionWatcher() override;

    void watch (juce::Component& component, DeletionCallback onDeleted) override;
    void stopWatching (juce::Component& component) override;

    /** The number of components watched now. */
    int getNumWatched() const noexcept { return (int)watched.size(); }

private:
    void componentBeingDeleted (juce::Component& component) override;

    std::map<juce::Component*, DeletionCallback> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvComponentDeletionWatcher)
};
