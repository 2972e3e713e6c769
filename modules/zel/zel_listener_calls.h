#pragma once

#include <juce_core/juce_core.h>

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
