#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <utility>

namespace zel
{
/**
    Calls every listener of a juce::ListenerList, the most recently added first, as
    juce::ListenerList::call() does.

    GCC 12 mistakes the list's iterator bookkeeping, which is undone before call() returns, for
    a dangling pointer; this is the one place that says so.
*/
template <typename ListenerListType, typename Callback>
void callListeners (ListenerListType& list, Callback&& callback)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    list.call (std::forward<Callback> (callback));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
} // namespace zel

namespace zel
{
/**
    Calls every listener of a list guarded by a lock, the most recently added first, holding the
    lock only while the list is read, never during a call: a listener may then add or remove
    listeners, from its own thread or another, while it is called. A listener removed before its
    turn is not called.
*/
template <typename ListenerType, typename Callback>
void callListenersUnlocked (const juce::CriticalSection& lock, const juce::Array<ListenerType*>& list,
                            Callback&& callback)
{
    for (int i = std::numeric_limits<int>::max();;)
    {
        ListenerType* listener = nullptr;

        {
            const juce::ScopedLock sl (lock);
            i = juce::jmin (i, list.size()) - 1;

            if (i < 0)
                return;

            listener = list.getUnchecked (i);
        }

        callback (*listener);
    }
}
} // namespace zel
