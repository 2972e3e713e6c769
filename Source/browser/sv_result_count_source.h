#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A page that reports how many results it shows, for the results-count widget of the status
    strip: the text, whether a search is running, and a change notice to its listeners.

    Listeners are called on the message thread, from the most recently added to the first.
*/
class ResultCountSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The source's text or state may have changed. */
        virtual void resultCountChanged (ResultCountSource& source) = 0;
    };

    virtual ~ResultCountSource() = default;

    /** The text shown for the results, e.g. "12 results". */
    virtual juce::String getResultText() = 0;

    /** True while a search is running. */
    virtual bool isSearching() = 0;

    void addResultCountListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeResultCountListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    /** Tells every listener, newest first; one removed by an earlier call is skipped. Message
        thread.
    */
    void notifyListeners()
    {
        const auto snapshot = listeners;

        for (int i = snapshot.size(); --i >= 0;)
            if (listeners.contains (snapshot.getUnchecked (i)))
                snapshot.getUnchecked (i)->resultCountChanged (*this);
    }

private:
    juce::Array<Listener*> listeners;
};
