#pragma once

#include "sv_system_context.h"

#include <api/generic_api.h>
#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/**
    The news of the web service, shown once at start-up: the current news item of
    /api/cloud/news with the buttons "DO NOT SHOW AGAIN" and "CLOSE".

    The item is fetched on a pool thread into a record of the job's own, and only copied into
    the dialog under its lock, so the message thread never waits for the network. The timer (on
    the message thread) then loads the page into the embedded web browser, tells the listeners
    that there is something to show, and moves to the 12-hour wait after a failed fetch. Either
    button tells them to go away and waits 12 hours before asking the service again; "DO NOT SHOW
    AGAIN" also tells the service not to offer that item any more. Nothing about the choice is
    stored here.

    The page address and the addresses the page asks to open in a new window come from the
    service: only https addresses (and plain http to this machine, where the local stand-in of
    the service runs) are loaded or handed to the system's browser; anything else is refused and
    logged. Without a working web browser (WebKitGTK missing) the dialog logs it and shows
    nothing.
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

    //==============================================================================
    /** What shows the page: the embedded web browser, or what a test puts in its place. */
    class PageView
    {
    public:
        virtual ~PageView() = default;

        /** The component to lay out in the page area. */
        virtual juce::Component& getComponent() = 0;

        /** Starts loading an address that isAllowedPageAddress() accepted. */
        virtual void loadPage (const juce::String& address) = 0;
    };

    /** The embedded web browser. A page's request for a new window opens the address in the
        system's browser instead (when it is allowed); navigations to addresses that are not
        allowed are refused.
    */
    class WebBrowser;

    /** Makes the page view; an empty maker restores the web browser. Only tests set it. */
    static void setPageViewMakerForTests (std::function<std::unique_ptr<PageView>()> maker);

    /** True when the system can run the embedded web browser (GTK 3 and WebKitGTK 4.0 load). */
    static bool isWebBrowserAvailable();

    /** https with a host, or http to this machine (127.0.0.1, ::1, localhost) with a host. */
    static bool isAllowedPageAddress (const juce::String& address);

    /** Hands an address from the page to the system's browser when it is allowed, else logs the
        refusal. Returns whether it was handed on.
    */
    static bool openInSystemBrowser (const juce::String& address);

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

    /** The page view; null when there is no web browser. */
    PageView* getPageView() const noexcept { return browser.get(); }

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
    std::atomic<juce::Thread::ThreadID> fetchThread{nullptr}; // the pool thread of a running fetch
    std::atomic<int> state{pollingForNews};
    std::unique_ptr<PageView> browser;
    juce::TextButton closeButton{"CLOSE"};
    juce::TextButton doNotShowAgainButton{"DO NOT SHOW AGAIN"};
    GenericApi::NewsImage news;  // guarded by lock
    bool fetchFailed = false;    // guarded by lock: the last fetch found nothing to show

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStartupInfoDialog)
};
