#pragma once

#include "sv_page_description.h"
#include "sv_viewport_with_listener.h"

#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_thread_pool.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The scrolling content of a dynamic sidebar: its widgets stacked from the top, each as wide as
    the content less the margins on both sides, at its own height. The content's height follows
    the stack, and a widget that changes its size has the stack laid out again.
*/
class ScrollingSidebar : public juce::Component, private juce::ComponentListener
{
public:
    ScrollingSidebar (int horizontalInset, int verticalInset);
    ~ScrollingSidebar() override;

    /** Takes a widget over, appends it at the content's width and makes it visible. */
    void addWidget (std::unique_ptr<juce::Component> widget);

    /** Deletes every widget. */
    void clearWidgets();

    int getNumWidgets() const noexcept { return widgets.size(); }
    juce::Component* getWidget (int index) const noexcept { return widgets[index]; }

    /** Places the widgets and sets the content's height from them. */
    void layoutWidgets();

    /** @internal */
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    const int horizontalInset, verticalInset;
    bool layingOut = false;
    juce::OwnedArray<juce::Component> widgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingSidebar)
};

//==============================================================================
/**
    A narrow scrolling panel that shows the "sidebar" column of a page description, one widget
    per row with a 10-pixel spacer after each (also after a row whose widget could not be made).

    While it shows no widget it paints "Loading...". A description without a "sidebar" column
    hides the panel; one with such a column fills it but leaves its visibility alone, so a panel
    hidden that way stays hidden until its owner shows it. The scroll bars follow the option
    "scrollbar_style". Message thread only.
*/
class SvPageDynamicSidebar : public Sv::ViewportWithListener,
                             private juce::Timer,
                             private zel::AppOptions::Listener
{
public:
    /** The empty 10-pixel component that follows every row. */
    class Spacing : public juce::Component
    {
    public:
        Spacing() { setSize (0, 10); }
    };

    explicit SvPageDynamicSidebar (const AppServices& services);
    ~SvPageDynamicSidebar() override;

    /** Shows a description: nothing happens for a null one; without a "sidebar" column the
        panel hides; otherwise its widgets replace the ones shown (visibility unchanged).
    */
    virtual void setContent (std::shared_ptr<const SvPageDescription> description);

    /** Deletes the widgets shown; the panel shows "Loading..." until the next description. */
    void clearContent();

    /** The description last given (also one that hid the panel); null before the first. */
    std::shared_ptr<const SvPageDescription> getContent() const { return content; }

    ScrollingSidebar& getScrollingSidebar() noexcept { return *scrollingSidebar; }

    /** Applies the option "scrollbar_style" to the scroll bars. */
    void applyScrollbarStyle();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** Stops following "scrollbar_style", for a sidebar that may outlive the options store
        once it is closed. Also done by the destructor.
    */
    void stopFollowingOptions();

    const AppServices services;

private:
    void timerCallback() override;
    void optionsChanged (const juce::Identifier& key) override;

    std::unique_ptr<ScrollingSidebar> scrollingSidebar;
    std::shared_ptr<const SvPageDescription> content;
    bool followingOptions = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPageDynamicSidebar)
};

//==============================================================================
/**
    A dynamic sidebar that fetches its own layout: the named sidebar layout of the web service,
    loaded and read by a pool job of its own, then shown.

    It is deleted through the garbage collector (GarbageCollector::deleteWhenSafe()): handing it
    over tells its jobs to stop and cancels the transfer a job waits on, and it goes only once the
    pool runs none of its jobs; what they found is then dropped. Deleting it directly removes its
    jobs from the pool, waiting for a running one. Message thread only, apart from the jobs' work.
*/
class SvPageApiDynamicSidebar : public SvPageDynamicSidebar, public LazyDelete
{
public:
    /** Fetches and reads the sidebar's layout on a pool thread. */
    class Job : public SvThreadPool::Job<juce::Component, juce::Component>, private juce::Thread::Listener
    {
    public:
        Job (SvPageApiDynamicSidebar& owner, const AppServices& services, const juce::String& sidebarName);
        ~Job() override;

        /** Pool thread: touches only the job's fields and the API client. */
        JobStatus run() override;

        /** Message thread, live owner only: the layout replaces the content, unless the sidebar
            is being deleted.
        */
        void finished (juce::Component& owner) override;

        /** Cancels the transfer the job waits on, if any; any thread. */
        void cancelTransfers();

    private:
        void exitSignalSent() override;

        const AppServices services;
        const juce::String sidebarName;
        std::shared_ptr<SvPageDescription> result;
        std::shared_ptr<juce::Array<Job*>> ownersJobs; // the owner's list of its jobs not yet deleted

        juce::CriticalSection runningLock;
        juce::Thread::ThreadID runningOn = nullptr; // the pool thread while run() works

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    /** Starts loading the named sidebar layout at once. */
    SvPageApiDynamicSidebar (const AppServices& services, const juce::String& sidebarName);

    /** Removes its jobs from the pool, waiting for a running one (see SvThreadPool). */
    ~SvPageApiDynamicSidebar() override;

    /** Loads the layout again, unless the pool is shutting down or the sidebar is going. */
    void reloadContent();

    const juce::String& getSidebarName() const noexcept { return sidebarName; }

    /** Its jobs not yet delivered (or, when never run, not yet deleted). */
    int getNumPendingJobs() const noexcept { return jobs->size(); }

    /** Tells every job of this sidebar to stop, cancelling their transfers. */
    void prepareForDeletion() override;

    /** True once none of its jobs is queued or running in the pool. */
    bool canBeDeleted() override;

private:
    void startJob();

    const juce::String sidebarName;
    std::shared_ptr<juce::Array<Job*>> jobs = std::make_shared<juce::Array<Job*>>(); // message thread
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPageApiDynamicSidebar)
};
