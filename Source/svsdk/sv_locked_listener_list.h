#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    A list of listeners that any thread may change while another thread calls them.

    The lock guards the list only: calls are made without it, so a listener may add or remove
    listeners (itself included) from its call. A listener removed before its turn is skipped.

    @code
    svsdk::LockedListenerList<Listener> listeners;
    listeners.callLastToFirst ([] (Listener& l) { l.tagsChanged(); });
    @endcode
*/
template <typename ListenerType>
class LockedListenerList
{
public:
    /** Appends a listener; null and one already there are ignored. Any thread. */
    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;

        const juce::ScopedLock sl (lock);

        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    /** Removes a listener; a call in progress skips it from then on. Any thread. */
    void remove (ListenerType* listener)
    {
        const juce::ScopedLock sl (lock);
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    /** Calls the function on every listener, the most recently added first. */
    template <typename Callback>
    void callLastToFirst (Callback&& callback)
    {
        std::vector<ListenerType*> snapshot;

        {
            const juce::ScopedLock sl (lock);
            snapshot = listeners;
        }

        for (auto i = snapshot.rbegin(); i != snapshot.rend(); ++i)
        {
            {
                const juce::ScopedLock sl (lock);

                if (std::find (listeners.begin(), listeners.end(), *i) == listeners.end())
                    continue;
            }

            callback (**i);
        }
    }

    /** The number of listeners. */
    int size() const
    {
        const juce::ScopedLock sl (lock);
        return (int)listeners.size();
    }

private:
    juce::CriticalSection lock;
    std::vector<ListenerType*> listeners; // guarded by lock
};

} // namespace svsdk
