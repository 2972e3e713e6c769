#pragma once

#include "sv_items_background_operation.h"

#include <audition/sv_item_reference.h>
#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class AnalysisTagServiceInterface;
class SvAnalysisRequest;

//==============================================================================
/**
    Base of every view that offers a selection of items (results pages, the library tree, the
    history sidebar): it tells its listeners when the selection changes or an item is to be played,
    and hands its selected items to the browser's background operations.

    Message thread, apart from where a member says otherwise.
*/
class CloudItemSelectionProvider
{
public:
    /** Told about a provider's selection. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The provider's selection changed; isEmpty when nothing is selected now. */
        virtual void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) = 0;

        /** The user asked for an item to be played (double-click, Enter), among the items it is
            shown with.
        */
        virtual void itemsTriggered (CloudItemSelectionProvider* provider, ItemReference item,
                                     std::vector<ItemReference> items) = 0;
    };

    /** @param operations   the browser's background operations, which must outlive the provider;
                            null for a view whose items cannot be worked on (every start refused)
    */
    explicit CloudItemSelectionProvider (SvItemsBackgroundOperationManager* operations);

    /** Clears the weak-reference anchor; a listener iteration running at that moment stops. */
    virtual ~CloudItemSelectionProvider();

    //==============================================================================
    /** The tempo of the selection; -1 when nothing is selected. */
    virtual double getSelectedBpm() = 0;

    /** Selects the shown item with the uuid; false when it is not shown. */
    virtual bool selectItem (const juce::Uuid& uuid, int flags) = 0;

    /** The selected items, for an operation given the flags. */
    virtual std::vector<CloudItem> getSelectedItems (int flags) = 0;

    //==============================================================================
    /** Registers a listener; one registration per listener. Any thread. */
    void addListener (Listener* listener);

    /** Unregisters a listener, also from inside one of its own callbacks. Any thread. */
    void removeListener (Listener* listener);

    /** Calls selectionChanged on every listener, from the last registered to the first, under the
        provider's lock; listeners may remove themselves or others during the call, or delete the
        provider, which ends the walk.
    */
    void callListeners (bool isEmpty);

    /** Calls itemsTriggered on every listener in the same way, each with its own copies. */
    void callItemListeners (const ItemReference& item, const std::vector<ItemReference>& items);

    //==============================================================================
    /** Starts a background operation over the selected items with the callbacks and flags; false
        when it was refused (another operation runs, or there is no operation manager).
    */
    bool startOperationOnSelection (SvItemsBackgroundOperation::Callbacks callbacks, int flags);

    /** The common form: a per-item step and a completion over the selected items, the flags and
        the item limit (-1 for none); false when refused.
    */
    bool startItemsBackgroundOperation (std::function<void (CloudItem*)> perItem,
                                        std::function<void()> onComplete, int flags, int limit);

    /** Marks the selected items for a new analysis on the background thread (flags 1); the
        completion tells the listeners, as the items' flags changed. The tag service must outlive
        the operation: the browser keeps it for its own lifetime. False when refused.
    */
    bool requestAnalysis (const SvAnalysisRequest& request, AnalysisTagServiceInterface& tagService);

private:
    template <typename Call> void callEachListener (Call&& call);

    /** Shared with a listener walk in progress, so that a listener may delete the provider
        while the walk still holds the lock.
    */
    struct ListenerState
    {
        juce::CriticalSection lock;
        juce::Array<Listener*> listeners; // guarded by lock
    };

    SvItemsBackgroundOperationManager* const operations;
    const std::shared_ptr<ListenerState> listenerState = std::make_shared<ListenerState>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (CloudItemSelectionProvider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemSelectionProvider)
};
