/*
 * Keeps the listeners of a selection view and hands its selected items to the background operation
 * manager. Both kinds of notice go through one walk that tolerates listeners changing the list or
 * deleting the provider. The operation starters fetch the selection at the moment of the call, and
 * an analysis request comes back to the same walk when it completes.
 */
#include "sv_cloud_item_selection_provider.h"

#include <database/sv_analysis_request.h>

CloudItemSelectionProvider::CloudItemSelectionProvider (SvItemsBackgroundOperationManager* operationManager)
    : operations (operationManager)
{
}

CloudItemSelectionProvider::~CloudItemSelectionProvider()
{
    // Cleared first, so that a walk further up the call stack finds its weak reference null and
    // stops. The lock is re-entrant, so taking it below works when a listener deletes the provider
    // from inside its callback.
    masterReference.clear();
    const juce::ScopedLock sl (listenerState->lock);
    listenerState->listeners.clear();
}

//==============================================================================
void CloudItemSelectionProvider::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerState->lock);
    listenerState->listeners.addIfNotAlreadyThere (listener);
}

void CloudItemSelectionProvider::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerState->lock);
    listenerState->listeners.removeFirstMatchingValue (listener);
}

template <typename Call> void CloudItemSelectionProvider::callEachListener (Call&& call)
{
    const juce::WeakReference<CloudItemSelectionProvider> self (this);

    // Held here, the lock and the list outlive a provider deleted by one of the calls.
    const auto state = listenerState;
    // Declared after state, so it is released before state lets go of the lock's owner.
    const juce::ScopedLock sl (state->lock);
    auto& listeners = state->listeners;

    // The count is read again after every call: a listener may have removed itself or others.
    for (int i = listeners.size(); --i >= 0;)
    {
        call (*listeners.getUnchecked (i));

        // From here on the provider may be gone, so neither this nor its members are touched after
        // a call; state and listeners remain valid.
        if (self == nullptr)
            return;

        // Keeps the next index inside a list that has shrunk. If the call at index 2 empties the
        // list, i becomes 0 and the loop ends instead of reading index 1.
        i = juce::jmin (i, listeners.size());
    }
}

void CloudItemSelectionProvider::callListeners (bool isEmpty)
{
    callEachListener ([this, isEmpty] (Listener& l) { l.selectionChanged (this, isEmpty); });
}

void CloudItemSelectionProvider::callItemListeners (const ItemReference& item,
                                                    const std::vector<ItemReference>& items)
{
    callEachListener ([&] (Listener& l) { l.itemsTriggered (this, item, items); });
}

//==============================================================================
bool CloudItemSelectionProvider::startOperationOnSelection (SvItemsBackgroundOperation::Callbacks callbacks,
                                                            int flags)
{
    if (operations == nullptr)
        return false;

    // The same flags choose the items and go to the operation; -1 sets no item limit.
    return operations->startOperation (std::move (callbacks), flags, getSelectedItems (flags), -1);
}

bool CloudItemSelectionProvider::startItemsBackgroundOperation (std::function<void (CloudItem*)> perItem,
                                                                std::function<void()> onComplete, int flags,
                                                                int limit)
{
    if (operations == nullptr)
        return false;

    SvItemsBackgroundOperation::Callbacks callbacks;
    callbacks.perItem = std::move (perItem);
    callbacks.onComplete = std::move (onComplete);
    return operations->startOperation (std::move (callbacks), flags, getSelectedItems (flags), limit);
}

bool CloudItemSelectionProvider::requestAnalysis (const SvAnalysisRequest& request,
                                                  AnalysisTagServiceInterface& tagService)
{
    SvItemsBackgroundOperation::Callbacks callbacks;
    // The request is copied into the callback, so the caller's object may go before the items are
    // processed; the tag service is held only by reference.
    callbacks.perItem = [request, &tagService] (CloudItem* item) { request.applyTo (*item, tagService); };
    // The provider may be deleted while the operation runs, hence the weak reference. The
    // selection is read again on completion, so listeners hear whether it is empty then, not when
    // the request was made.
    callbacks.onComplete = [self = juce::WeakReference<CloudItemSelectionProvider> (this)]
    {
        if (self != nullptr)
            self->callListeners (self->getSelectedItems (0).empty());
    };

    return startOperationOnSelection (std::move (callbacks), SvItemsBackgroundOperation::callerFlag);
}
