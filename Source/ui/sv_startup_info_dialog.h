#pragma once

#include "sv_app_services.h"
#include "sv_system_context.h"

#include <api/generic_api.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

//==============================================================================
/**
    The news of the web service, shown once at start-up: the current news item of
    /api/cloud/news with the buttons "DO NOT SHOW AGAIN" and "CLOSE".

    The item is fetched on a pool thread; the timer then tells the listeners that there is
    something to show. Either button tells them to go away and waits 12 hours before asking the
    service again; "DO NOT SHOW AGAIN" also tells the service not to offer that item any more.
    Nothing about the choice is stored here.

    This build has no embedded web browser: the dialog shows the item's name in place of its
    page. The page's size still decides the dialog's size (sizeToPage()).
*/
class SvStartupInfoDialog : public juce::Component,
                            private juce::Button::Listener,
                            public juce::Timer
{
public:
    /** Told when there is news to show and when the user is done with it. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A news item is on display: the window should show. */
        virtual void startupInfoReady() = 0;

        /** A button was pressed: the window should go away. */
        virtual void startupInfoClosed() = 0;
    };

    /** The states of the dialog. */
    enum State
    {
        pollingForNews = 0,  // timer at pollInterval, waiting for a valid item
        newsRequested = 1,   // shown to the listeners at the next tick
        newsShown = 2,       // timer stopped
        waitingToRetry = 4   // timer at retryInterval; the next tick fetches again
    };

    /** The largest page side taken from the service; a bigger one is cut to this. */
    static constexpr int maxPageSide = 2048;

    /** Starts the first fetch and the polling timer. The cloud API client is the services'
        `api` (the browser's services only come along for the windows it may open); with none,
        the dialog waits to retry.
    */
    SvStartupInfoDialog (const SystemContext& services, const AppServices& browserServices);
    ~SvStartupInfoDialog() override;

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Gives the dialog the page's width and its height + 44 for the buttons; keeps its place. */
    void sizeToPage();

    /** What a button does, without telling the listeners: waits 12 hours before fetching again.
        The news window's own close button uses it.
    */
    void close();

    /** The state machine, one step a tick. */
    void timerCallback() override;

    //==============================================================================
    int getState() const noexcept { return state.load(); }

    /** A copy of the current news item. */
    GenericApi::NewsImage getNews() const;

    /** An item is shown only with an id of 0 or more, a name, an address and a size. */
    static bool isValid (const GenericApi::NewsImage& item);

    /** Fetches and "do not show again" requests not yet finished. */
    int getNumPendingJobs() const { return pool.getNumJobs(); }

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getDoNotShowAgainButton() noexcept { return doNotShowAgainButton; }

    /** Where the page area and the buttons go in a dialog of the given size. */
    struct Layout
    {
        juce::Rectangle<int> page, closeButton, doNotShowAgainButton;
    };

    static Layout layOut (int width, int height);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Milliseconds between polls for a fetched item. */
    static constexpr int pollInterval = 50;

    /** Milliseconds before asking again after a failure or a button: 12 hours. */
    static constexpr int retryInterval = 43200000;

private:
    //==============================================================================
    class NewsServerJob;

    void buttonClicked (juce::Button* button) override;
    void startFetch();
    void waitToRetry();

    juce::CriticalSection listenerLock;
    juce::ListenerList<Listener> listeners;
    GenericApi* const api;
    juce::CriticalSection lock;
    juce::ThreadPool pool{2};
    std::atomic<int> state{pollingForNews};
    juce::TextButton closeButton{"CLOSE"};
    juce::TextButton doNotShowAgainButton{"DO NOT SHOW AGAIN"};
    GenericApi::NewsImage news;
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStartupInfoDialog)
};
