#include "sv_startup_info_dialog.h"

#include <network/curl_worker_thread.h>

#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>

#include <foundation/sv_log_event.h>
#include <network/sv_url.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

#include <dlfcn.h>

namespace
{
constexpr int newsButtonRowHeight = 37;
constexpr int newsButtonGap = 7;
constexpr int newsCloseButtonWidth = 70;
constexpr int newsOtherButtonWidth = 145;
constexpr int newsButtonSpacing = 15;
constexpr int newsExtraHeight = 44; // the button row below the page
constexpr int newsJobTimeoutMs = 20000;
constexpr const char* newsLogSource = "sv_startup_info_dialog";

std::function<std::unique_ptr<SvStartupInfoDialog::PageView>()>& newsPageViewMaker()
{
    static std::function<std::unique_ptr<SvStartupInfoDialog::PageView>()> maker;
    return maker;
}

void logRefusedNewsAddress (const juce::String& what, const juce::String& address)
{
    LogEvent ({}, Criticality::warning, "news: " + what + " refused, not an https address", newsLogSource, __LINE__)
        .withAdditionalData (SvURL (address).toLogString())
        .post();
}
} // namespace

//==============================================================================
class SvStartupInfoDialog::WebBrowser : public juce::WebBrowserComponent,
                                        public SvStartupInfoDialog::PageView
{
public:
    // Deleting it never waits for the page: its reading thread hands the page's reports to the
    // message thread without waiting for them to be taken, and a report still on its way when it
    // goes is dropped (our build of JUCE's web browser, cmake/SonivaultJuce.cmake). So it goes
    // with the dialog, whatever the page is doing.
    WebBrowser() = default;

    juce::Component& getComponent() override { return *this; }

    void loadPage (const juce::String& address) override { goToURL (address); }

    bool pageAboutToLoad (const juce::String& address) override
    {
        // Links inside the page lead wherever its author chose: only the same kind of address
        // as the page itself is followed. about:blank is what the view shows before any page.
        if (address == "about:blank" || isAllowedPageAddress (address))
            return true;

        logRefusedNewsAddress ("page", address);
        return false;
    }

    void newWindowAttemptingToLoad (const juce::String& address) override { openInSystemBrowser (address); }
};

//==============================================================================
void SvStartupInfoDialog::setPageViewMakerForTests (std::function<std::unique_ptr<PageView>()> maker)
{
    newsPageViewMaker() = std::move (maker);
}

bool SvStartupInfoDialog::isWebBrowserAvailable()
{
    // In the application JUCE runs WebKit in a fresh start of the program. Anywhere else (a
    // plug-in host, a test program) it would run it in a fork of the running process, threads
    // and all, without starting it afresh, which is not safe.
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        return false;

    // The same libraries the web browser loads when it starts its WebKit process. They stay
    // loaded: WebKit starts threads of its own once loaded, and unloading it under them crashes.
    static const bool available = []
    {
        auto* gtk = ::dlopen ("libgtk-3.so", RTLD_LAZY | RTLD_GLOBAL);
        auto* webkit = gtk != nullptr ? ::dlopen ("libwebkit2gtk-4.0.so", RTLD_LAZY | RTLD_GLOBAL) : nullptr;
        return webkit != nullptr;
    }();

    return available;
}

bool SvStartupInfoDialog::isAllowedPageAddress (const juce::String& address)
{
    const juce::URL url (address.trim());
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain().upToFirstOccurrenceOf (":", false, false).toLowerCase();

    if (address.trim() != address || host.isEmpty() || address.containsAnyOf (" \t\r\n\\"))
        return false;

    if (scheme == "https")
        return address.startsWithIgnoreCase ("https://");

    if (scheme == "http" && address.startsWithIgnoreCase ("http://"))
    {
        // The address after "http://" up to the path: the host, then an optional port.
        const auto authority = address.substring (7).upToFirstOccurrenceOf ("/", false, false);

        if (authority.containsChar ('@'))
            return false;

        return authority == "127.0.0.1" || authority.startsWith ("127.0.0.1:") || authority == "localhost"
               || authority.startsWith ("localhost:") || authority == "[::1]" || authority.startsWith ("[::1]:");
    }

    return false;
}

bool SvStartupInfoDialog::openInSystemBrowser (const juce::String& address)
{
    if (!isAllowedPageAddress (address))
    {
        logRefusedNewsAddress ("new window", address);
        return false;
    }

    return SvURL (address).launchInDefaultBrowser();
}

//==============================================================================
/** Runs one function on the dialog's pool and finishes; the pool deletes it. */
class SvStartupInfoDialog::NewsServerJob : public juce::ThreadPoolJob
{
public:
    explicit NewsServerJob (std::function<void()> workToRun)
        : juce::ThreadPoolJob ("Startup Info"), work (std::move (workToRun))
    {
    }

    JobStatus runJob() override
    {
        work();
        return jobHasFinished;
    }

private:
    std::function<void()> work;
};

//==============================================================================
SvStartupInfoDialog::SvStartupInfoDialog (const SystemContext&, const AppServices& browserServices)
    : api (browserServices.api)
{
    setPrimaryButtonStyle (closeButton);
    doNotShowAgainButton.getProperties().set ("button_type", "svDialog");
    doNotShowAgainButton.getProperties().set ("style", "alternate");

    closeButton.addListener (this);
    doNotShowAgainButton.addListener (this);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (doNotShowAgainButton);

    if (auto& maker = newsPageViewMaker())
        browser = maker();
    else if (isWebBrowserAvailable())
        browser = std::make_unique<WebBrowser>();
    else
        LogEvent ({}, Criticality::warning, "news: no web browser (GTK 3 or WebKitGTK 4.0 missing), no news shown",
                  newsLogSource, __LINE__)
            .post();

    if (browser != nullptr)
        addAndMakeVisible (browser->getComponent());

    startTimer (pollInterval);
    startFetch();
}

SvStartupInfoDialog::~SvStartupInfoDialog()
{
    closeButton.removeListener (this);
    doNotShowAgainButton.removeListener (this);

    // A running fetch writes into this object: it must be over before anything goes. It only
    // asks for news, so its request is cut off rather than waited for, again on every round in
    // case it had not begun yet. The read mark of "DO NOT SHOW AGAIN" is waited for (at most as
    // long as before), since the user asked for it; it holds nothing of this window.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32)newsJobTimeoutMs;

    while (!pool.removeAllJobs (true, 50))
    {
        if (const auto id = fetchThread.load(); id != nullptr)
            if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
                transfers->cancelRequestsFor (id);

        if (juce::Time::getMillisecondCounter() > giveUpAt)
            break;
    }

    stopTimer();
    browser.reset();
}

//==============================================================================
void SvStartupInfoDialog::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
}

void SvStartupInfoDialog::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.remove (listener);
}

//==============================================================================
bool SvStartupInfoDialog::isValid (const GenericApi::NewsImage& item)
{
    return item.id >= 0 && item.name.isNotEmpty() && item.url.isNotEmpty() && item.width > 0 && item.height > 0;
}

GenericApi::NewsImage SvStartupInfoDialog::getNews() const
{
    const juce::ScopedLock sl (lock);
    return news;
}

void SvStartupInfoDialog::startFetch()
{
    // Without a client there is nothing to ask, and without a web browser nothing to show.
    if (api == nullptr || browser == nullptr)
    {
        waitToRetry();
        return;
    }

    pool.addJob (new NewsServerJob (
                     [this]
                     {
                         // The request runs without the lock: the timer reads the item under it
                         // every 50 ms on the message thread.
                         GenericApi::NewsImage fetched;
                         fetchThread = juce::Thread::getCurrentThreadId();
                         const auto outcome = api->getNewsImage (fetched);
                         fetchThread = nullptr;
                         const auto usable = outcome == ServerOutcome::success && isValid (fetched);

                         if (usable && !isAllowedPageAddress (fetched.url))
                             logRefusedNewsAddress ("page", fetched.url);

                         const juce::ScopedLock sl (lock);
                         news = usable ? fetched : GenericApi::NewsImage();
                         fetchFailed = !usable || !isAllowedPageAddress (fetched.url);
                     }),
                 true);
}

void SvStartupInfoDialog::waitToRetry()
{
    state = waitingToRetry;
    startTimer (retryInterval);
}

void SvStartupInfoDialog::close()
{
    waitToRetry();
}

//==============================================================================
void SvStartupInfoDialog::timerCallback()
{
    switch (state.load())
    {
        case pollingForNews:
        {
            GenericApi::NewsImage item;
            bool failed = false;

            {
                const juce::ScopedLock sl (lock);
                item = news;
                failed = fetchFailed;
            }

            if (failed)
            {
                waitToRetry();
            }
            else if (isValid (item) && browser != nullptr)
            {
                browser->loadPage (item.url);
                state = newsRequested;
            }

            break;
        }

        case newsRequested:
        {
            stopTimer();
            state = newsShown;
            const juce::ScopedLock sl (listenerLock);
            listeners.call ([] (Listener& l) { l.startupInfoReady(); });
            break;
        }

        case waitingToRetry:
        {
            {
                const juce::ScopedLock sl (lock);
                news = {};
                fetchFailed = false;
            }

            state = pollingForNews;
            startTimer (pollInterval);
            startFetch();
            break;
        }

        default:
            break;
    }
}

void SvStartupInfoDialog::buttonClicked (juce::Button* button)
{
    waitToRetry();

    if (button == &doNotShowAgainButton && api != nullptr)
    {
        const auto item = getNews();

        // The answer is not looked at: the service simply stops offering the item or it doesn't.
        if (isValid (item))
            pool.addJob (new NewsServerJob ([client = api, id = item.id] { client->markNewsItemRead (id); }), true);
    }

    const juce::ScopedLock sl (listenerLock);
    listeners.call ([] (Listener& l) { l.startupInfoClosed(); });
}

//==============================================================================
void SvStartupInfoDialog::sizeToPage()
{
    const auto item = getNews();

    // The size comes from the service: a page larger than any screen is cut down.
    const auto width = juce::jlimit (1, maxPageSide, item.width);
    const auto height = juce::jlimit (1, maxPageSide, item.height);
    setSize (width, height + newsExtraHeight);
}

SvStartupInfoDialog::Layout SvStartupInfoDialog::layOut (int width, int height)
{
    auto area = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    auto row = area.removeFromBottom (juce::jmin (area.getHeight(), newsButtonRowHeight));
    area.removeFromBottom (juce::jmin (area.getHeight(), newsButtonGap));

    const auto buttonHeight = juce::jmax (row.getHeight() - newsButtonGap, 0);
    auto buttons = row.removeFromTop (buttonHeight);
    buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsButtonGap));

    Layout result;
    result.page = area;
    result.closeButton = buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsCloseButtonWidth));
    buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsButtonSpacing));
    result.doNotShowAgainButton = buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsOtherButtonWidth));
    return result;
}

void SvStartupInfoDialog::resized()
{
    const auto layout = layOut (getWidth(), getHeight());
    closeButton.setBounds (layout.closeButton);
    doNotShowAgainButton.setBounds (layout.doNotShowAgainButton);

    if (browser != nullptr)
        browser->getComponent().setBounds (layout.page);
}

void SvStartupInfoDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.5f));
    g.fillAll (SvColours::dialogBg);
}
