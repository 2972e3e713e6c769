#pragma once

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/**
    Where services below the user interface report what they are doing and what went wrong: the
    application's status strip, seen without any of its components.

    A service asks for an item of its own with createItem() and keeps it for as long as it has
    something to say; the item shows a short text, optionally with a progress figure, and hides.
    Errors are reported to the reporter itself.

    The user interface implements it (SvAppStatus): items are entries of the strip and errors
    show in its error indicator. The texts, hide() and reportError() may be called from any
    thread; the implementation takes them to the message thread itself (with queued calls and
    async updates), so a worker never waits for the user interface. Tests use a recording
    substitute.
*/
class SvStatusReporter
{
public:
    //==============================================================================
    /**
        One entry of the status: a short text with an optional progress figure, visible only
        while it has something to say. It starts hidden; the first text shows it.

        The texts and hide() may be called from any thread; changes reach the screen soon after,
        in the order in which they were asked for.
    */
    class Item
    {
    public:
        Item() = default;
        virtual ~Item() = default;

        /** Shows a plain text and drops any progress figure. Setting the text already shown,
            with no progress figure, changes nothing: a hidden item stays hidden. Any thread.
        */
        virtual void setText (const juce::String& newText) = 0;

        /** Shows a text with a progress figure, fraction 0.425 reading "42.5%"; while the
            figure shows the item counts as busy. Any thread.
        */
        virtual void setTextAndProgress (const juce::String& newText, double fraction) = 0;

        /** Hides the item and drops its progress figure; the text is kept. Any thread. */
        virtual void hide() = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE (Item)
    };

    //==============================================================================
    SvStatusReporter() = default;
    virtual ~SvStatusReporter() = default;

    /**
        Makes a new item, hidden and empty, placed after the items made before it.

        Message thread: in the user interface an item is a component. Delete it on the message
        thread too, and before the reporter.
    */
    virtual std::unique_ptr<Item> createItem() = 0;

    /** Reports an error to the user: a short title, and details to be seen on demand.
        Any thread.
    */
    virtual void reportError (const juce::String& title, const juce::String& details) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (SvStatusReporter)
};
