#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The listener list of a small control: kept under its own lock so that listeners may be added
    and removed from any thread, and called from the most recently added to the first.

    A call stops as soon as a listener deletes the control (the control is watched through a
    SafePointer), and listeners removed by a callback are skipped.
*/
template <typename ListenerType>
class SvControlListeners
{
public:
    /** Adds a listener once; null is ignored. Any thread. */
    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;

        const juce::ScopedLock sl (lock);
        listeners.addIfNotAlreadyThere (listener);
    }

    /** Removes a listener. Any thread. */
    void remove (ListenerType* listener)
    {
        const juce::ScopedLock sl (lock);
        listeners.removeFirstMatchingValue (listener);
    }

    /** Forgets every listener. Any thread. */
    void clear()
    {
        const juce::ScopedLock sl (lock);
        listeners.clear();
    }

    /**
        Calls the function with each listener, newest first. The lock is not held during a call,
        so a callback may add or remove listeners or delete the control.

        @param control  the control that owns this list; once a callback has deleted it, no
                        further listener is called
    */
    template <typename Function>
    void callNewestFirst (juce::Component& control, Function&& function)
    {
        juce::Component::SafePointer<juce::Component> alive (&control);
        int index;

        {
            const juce::ScopedLock sl (lock);
            index = listeners.size();
        }

        while (--index >= 0)
        {
            ListenerType* listener = nullptr;

            {
                const juce::ScopedLock sl (lock);

                // A callback removed listeners: carry on from the newest of those left below.
                if (index >= listeners.size())
                    index = listeners.size() - 1;

                if (index < 0)
                    return;

                listener = listeners.getUnchecked (index);
            }

            function (*listener);

            if (alive == nullptr)
                return;
        }
    }

private:
    juce::Array<ListenerType*> listeners;
    juce::CriticalSection lock;
};
