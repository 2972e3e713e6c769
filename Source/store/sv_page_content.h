#pragma once

#include "sv_page_description.h"
#include "sv_viewport_with_listener.h"

#include <api/generic_api.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_thread_pool.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class RemoteImageCache;
class SvPageDynamicSidebar;

//==============================================================================
/**
    One page laid out by the web service: the layout named by the page name is fetched and read
    on the pool, and the rows of its "main" column become widgets stacked from the top, 29 pixels
    in from the left.

    While no description is shown the page says why in one line: "Loading...", "Offline", "There's
    a problem, trying again shortly." (a retry is due) or "Sorry, could not load page." (given
    up). A failed load is tried again 5 s later, three times, then after 60 s; while the service is
    reachable a page makes at most five loads, while it is offline the retries are not counted.
    The page loads again once a day, and when the service comes back while nothing is shown. A
    page name the client refuses to ask for is not tried again.

    A linked sidebar (not owned) receives every loaded description before the page shows it. The
    title target (not owned), when there is one, takes the description's title as its name, and
    the tab bar is told on the bus (message 7).

    Message thread only, except the job's download and parsing.
*/
class SvPageContent : public juce::Component,
                      public juce::MultiTimer,
                      private juce::ComponentListener,
                      private GenericApi::Listener,
                      private juce::AsyncUpdater
{
public:
    class Job;

    /** The timers: the daily reload (started at construction) and the retry. */
    enum TimerId : int
    {
        dailyTimer = 0,
        retryTimer = 1
    };

    static constexpr int dailyReloadMs = 86400000;
    static constexpr int shortRetryMs = 5000;
    static constexpr int longRetryMs = 60000;

    /** The left inset of the rows. */
    static constexpr int rowInset = 29;

    /** Starts the first load at once.
        @param titleTarget  takes the title as its name; may be null
        @param viewport     the viewport that shows this page, for its visible size and as the
                            rows' host; may be null
    */
    SvPageContent (const AppServices& services, const juce::String& pageName, juce::Component* titleTarget,
                   Sv::ViewportWithListener* viewport);

    /** Cancels the running download, removes the jobs and stops following the service. */
    ~SvPageContent() override;

    /** Starts a load unless one is under way (or the pool has been shut down). */
    void reload();

    /** Shows a description in place of the rows shown; a null one empties the page. */
    void setContent (std::shared_ptr<const SvPageDescription> description);

    /** The sidebar that receives every loaded description; not owned, may be null. */
    void setLinkedSidebar (SvPageDynamicSidebar* sidebar);

    /** Told, before the linked sidebar, of the sidebar layout each loaded description names in
        its sidebar column (empty when it names none), so that the page can show that layout in
        a sidebar of its own.
    */
    std::function<void (const juce::String& sidebarLayout)> onSidebarLayout;

    /** Starts the retry timer unless it runs: 5 s while fewer than three retries were counted,
        else 60 s.
    */
    void startRetryTimer();

    //==============================================================================
    const juce::String& getPageName() const noexcept { return pageName; }
    std::shared_ptr<const SvPageDescription> getContent() const { return description; }
    bool isLoading() const noexcept { return loading; }
    int getRetryCount() const noexcept { return retryCount; }
    int getNumRows() const noexcept { return rows.size(); }
    juce::Component* getRow (int index) const noexcept { return rows[index]; }

    /** The line painted while nothing is shown; empty once a description is shown. */
    juce::String getStatusText() const;

    //==============================================================================
    /** Prepares a layout answer for reading: a "Header" row goes first into the "main" column
        ("Explore" with both show-all links; on a page whose name contains "label" the layout's
        own title and no links), and a "Separator" row between every two rows that came with
        the layout. A layout without a "main" column is left as it is.
    */
    static void rewriteLayout (juce::XmlElement& root, const juce::String& pageName);

    /** "sidebar.version" in the account data folder. */
    static juce::File getSidebarVersionFile();

    /** Keeps the file at the highest sidebar version seen: the version is written (decimal, CR LF)
        only when it is above the number the file holds (0 when missing or empty).
    */
    static void recordSidebarVersion (const juce::File& file, int version);

    //==============================================================================
    /** @internal */
    void timerCallback (int timerId) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    /** The pool thread of the running download, so that a page going away can end it. */
    struct Transfer
    {
        juce::CriticalSection lock;
        juce::Thread::ThreadID thread = nullptr;
    };

    void loadFinished (std::shared_ptr<const SvPageDescription> loaded, bool refused);
    void deleteRows();
    int layOutRows (int width);
    void cancelTransfer();

    void onlineStateChanged (bool online) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;

    const AppServices services;
    const juce::String pageName;
    juce::Component::SafePointer<juce::Component> titleTarget;
    juce::Component::SafePointer<Sv::ViewportWithListener> viewport;
    juce::Component::SafePointer<SvPageDynamicSidebar> linkedSidebar;

    bool loading = false;
    int retryCount = 0;
    bool resizing = false;
    std::shared_ptr<const SvPageDescription> description;
    juce::OwnedArray<juce::Component> rows;
    const std::shared_ptr<Transfer> transfer = std::make_shared<Transfer>();

    // Held while the page lives: when its rows are replaced, the last image of the old rows
    // would otherwise take the shared image cache down (stopping its download threads) and the
    // first of the new ones build it again (sweeping its folder), on the message thread.
    std::unique_ptr<juce::SharedResourcePointer<RemoteImageCache>> imageCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPageContent)
};

//==============================================================================
/**
    One load of a page: the layout download, its rewrite and reading on a pool thread; the hand-
    over on the message thread while the page exists. Making the job marks the page as loading.
*/
class SvPageContent::Job : public SvThreadPool::Job<juce::Component, juce::Component>
{
public:
    Job (SvPageContent& page, const AppServices& services, const juce::String& pageName);

    JobStatus run() override;
    void finished (juce::Component& page) override;

private:
    const AppServices services;
    const juce::String pageName;
    const juce::File sidebarVersionFile;
    const std::shared_ptr<Transfer> transfer;

    std::shared_ptr<const SvPageDescription> result;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
};
