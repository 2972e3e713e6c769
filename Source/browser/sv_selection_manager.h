#pragma once

#include "sv_cloud_item_selection_provider.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    Follows the selection of one provider at a time (the current page's, or the history sidebar
    while it has the focus) and passes it on to the parts of the browser that react to the user's
    selection.

    Changes of the followed provider are coalesced: they are kept and delivered by a 1 ms one-shot
    timer, so a burst of changes reaches the listeners once, with the last state; a selection
    change is delivered before a playback request queued with it. A change of provider is
    announced at once. No lock is held while a listener is called.

    The followed provider is held weakly: a provider deleted while followed is simply no longer
    followed. The manager leaves every provider it registered with when it is deleted.

    Message thread, apart from the listener registration.
*/
class SelectionManager : public CloudItemSelectionProvider::Listener, private juce::Timer
{
public:
    /** Told about the selection of the provider the manager follows. */
    class SelectionListener
    {
    public:
        virtual ~SelectionListener() = default;

        /** The provider now has a non-empty selection; ask it for the items. */
        virtual void selectionChanged (CloudItemSelectionProvider* provider) = 0;

        /** Nothing is selected, or no provider is followed. */
        virtual void selectionCleared() = 0;

        /** The provider asked for an item to be played, with the items it belongs to; the flag
            is always false from the selection model.
        */
        virtual void triggerPlayback (CloudItemSelectionProvider* provider, ItemReference item,
                                      std::vector<ItemReference> items, bool flag)
        {
            juce::ignoreUnused (provider, item, items, flag);
        }
    };

    SelectionManager();

    /** Leaves the providers it registered with; pending notices are dropped. */
    ~SelectionManager() override;

    //==============================================================================
    /** Follows another provider (null: none): the notices still pending from the one followed
        before are dropped, and the listeners hear at once whether the new provider has a
        selection. Setting the provider followed already changes nothing, also from inside a
        listener call: its pending notices are delivered once each.
    */
    void setSelectionProvider (CloudItemSelectionProvider* provider);

    /** The provider followed now; null when none (or it was deleted). */
    CloudItemSelectionProvider* getSelectionProvider() const { return current.get(); }

    //==============================================================================
    /** Adds a listener unless it is there already. Any thread. */
    void addListener (SelectionListener* listener);

    /** Removes a listener, also from inside one of its own calls. Any thread. */
    void removeListener (SelectionListener* listener);

    //==============================================================================
    /** @internal */
    void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override;
    /** @internal */
    void itemsTriggered (CloudItemSelectionProvider* provider, ItemReference item,
                         std::vector<ItemReference> items) override;

private:
    void timerCallback() override;
    void announceSelection (CloudItemSelectionProvider* provider, bool isEmpty);
    template <typename Call> void callEachListener (Call&& call);

    std::function<void()> pendingSelection, pendingPlayback;
    juce::CriticalSection listenerLock;
    juce::Array<SelectionListener*> listeners; // guarded by listenerLock
    juce::WeakReference<CloudItemSelectionProvider> current;
    std::vector<juce::WeakReference<CloudItemSelectionProvider>> registeredWith;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionManager)
};
