#include "sv_selection_manager.h"

#include <zel/zel_listener_calls.h>

#include <algorithm>
#include <utility>

SelectionManager::SelectionManager() = default;

SelectionManager::~SelectionManager()
{
    stopTimer();
    pendingSelection = nullptr;
    pendingPlayback = nullptr;

    // A provider that outlives the manager must not call it afterwards.
    for (auto& provider : registeredWith)
        if (auto* p = provider.get())
            p->removeListener (this);

    const juce::ScopedLock sl (listenerLock);
    listeners.clear();
}

//==============================================================================
void SelectionManager::setSelectionProvider (CloudItemSelectionProvider* provider)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Setting the provider followed already changes nothing. Above all it keeps what that
    // provider has asked for: a listener that sets it again while it hears of the selection
    // would otherwise drop the playback request waiting in the same tick.
    if (provider == current.get())
        return;

    // What another provider asked for no longer belongs to the selection followed.
    pendingSelection = nullptr;
    pendingPlayback = nullptr;

    if (provider != nullptr)
    {
        provider->addListener (this); // held once however often it is set

        registeredWith.erase (std::remove_if (registeredWith.begin(), registeredWith.end(),
                                              [] (const auto& p) { return p.get() == nullptr; }),
                              registeredWith.end());

        if (std::none_of (registeredWith.begin(), registeredWith.end(),
                          [provider] (const auto& p) { return p.get() == provider; }))
            registeredWith.emplace_back (provider);
    }

    // Followed before the listeners hear of it, so that one asking getSelectionProvider() gets
    // the provider it is told about.
    current = provider;
    announceSelection (provider, provider == nullptr || provider->getSelectedItems (0).empty());
}

//==============================================================================
void SelectionManager::addListener (SelectionListener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SelectionManager::removeListener (SelectionListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void SelectionManager::selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty)
{
    if (provider == nullptr || provider != current.get())
        return;

    startTimer (1);
    pendingSelection = [this, isEmpty] { announceSelection (current.get(), isEmpty); };
}

void SelectionManager::itemsTriggered (CloudItemSelectionProvider* provider, ItemReference item,
                                       std::vector<ItemReference> items)
{
    if (provider == nullptr || provider != current.get())
        return;

    startTimer (1);
    pendingPlayback = [this, item = std::move (item), items = std::move (items)]
    {
        // A provider deleted meanwhile has nothing left to play from.
        if (auto* p = current.get())
            callEachListener ([&] (SelectionListener& l) { l.triggerPlayback (p, item, items, false); });
    };
}

void SelectionManager::timerCallback()
{
    stopTimer();

    // Taken out before running: a listener may set another provider, which drops what is pending.
    if (auto selection = std::exchange (pendingSelection, nullptr))
        selection();

    if (auto playback = std::exchange (pendingPlayback, nullptr))
        playback();
}

void SelectionManager::announceSelection (CloudItemSelectionProvider* provider, bool isEmpty)
{
    if (provider == nullptr || isEmpty)
        callEachListener ([] (SelectionListener& l) { l.selectionCleared(); });
    else
        callEachListener ([provider] (SelectionListener& l) { l.selectionChanged (provider); });
}

template <typename Call> void SelectionManager::callEachListener (Call&& call)
{
    // Listeners may add or remove listeners, from this thread or another, while they are called.
    zel::callListenersUnlocked (listenerLock, listeners, std::forward<Call> (call));
}
