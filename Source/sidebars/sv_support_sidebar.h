#pragma once

#include <store/sv_page_dynamic_sidebar.h>

#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_thread_pool.h>

#include <memory>

//==============================================================================
/**
    The "Support" dock: help links laid out by the web service.

    It shows the layout shipped in the asset folder "help" ("default_support.xml") at once, then
    asks the service for the current one on a pool job. A layout that arrives is kept as
    "support_sidebar.xml" in the account's data folder and shown; without an answer the job
    reads that copy instead, so the dock also works offline. The links go to the browser's
    address handling through launchCustomUrl(); nothing is opened here.

    It is deleted through the garbage collector (use Dock, which does that): closing it tells its
    jobs to stop, and it goes only once the pool holds none of them, dropping their results.
    Message thread only, apart from the jobs' work.
*/
class SupportSidebar : public SvPageDynamicSidebar, public LazyDelete
{
public:
    /** The service's layout on a pool thread, written to the cache or read from it. */
    class Job : public SvThreadPool::Job<juce::Component, juce::Component>
    {
    public:
        Job (SupportSidebar& owner, const AppServices& services);
        ~Job() override;

        /** Pool thread: touches only the job's fields, the cache file and the API client. */
        JobStatus run() override;

        /** Message thread, live owner only: the result replaces the content, unless the
            sidebar is being closed.
        */
        void finished (juce::Component& owner) override;

        const juce::File& getCacheFile() const noexcept { return cacheFile; }

    private:
        const AppServices services;
        const juce::File cacheFile;
        std::shared_ptr<SvPageDescription> result;
        std::shared_ptr<juce::Array<Job*>> ownersJobs; // the owner's list of its jobs not yet deleted

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    //==============================================================================
    /**
        The sidebar's place in the browser: a component that holds one sidebar filling it, and
        hands it to the garbage collector when it goes itself.
    */
    class Dock : public juce::Component
    {
    public:
        explicit Dock (const AppServices& services);
        ~Dock() override;

        SupportSidebar& getSidebar() noexcept { return *sidebar; }

        /** @internal */
        void resized() override;

    private:
        std::unique_ptr<SupportSidebar> sidebar;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dock)
    };

    //==============================================================================
    /** The cache's file name in the account's data folder. */
    static constexpr const char* cacheFileName = "support_sidebar.xml";

    /** Shows the shipped layout and starts the first job. */
    explicit SupportSidebar (const AppServices& services);

    /** Removes and deletes its jobs still listed in the pool, waiting for a running one. */
    ~SupportSidebar() override;

    /** Starts another job, unless the pool is shutting down or the sidebar is being closed. */
    void reloadContent();

    /** The cache file as the jobs use it: "support_sidebar.xml" in the account's data folder. */
    static juce::File getCacheFile();

    /** Its jobs not yet delivered (or, when never run, not yet deleted). */
    int getNumPendingJobs() const noexcept { return jobs->size(); }

    /** Tells every job of this sidebar to stop. */
    void prepareForDeletion() override;

    /** True once none of its jobs is queued or running in the pool. */
    bool canBeDeleted() override;

private:
    void startJob();

    std::shared_ptr<juce::Array<Job*>> jobs = std::make_shared<juce::Array<Job*>>(); // message thread
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SupportSidebar)
};
